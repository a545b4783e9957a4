#include "imagecontrol/AnimationFrames.h"

#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageSource.h"

bool CAnimationFrames::IsAnimated(const QString& path)
{
    CImageFile file;
    if (!file.Open(path, nullptr)) return false;
    QImageReader* reader = file.Reader();
    return reader->supportsAnimation() && reader->imageCount() > 1;
}

bool CAnimationFrames::Open(const QString& path, QString* error)
{
    Close();
    if (!m_file.Open(path, error)) return false;
    if (!Restart(error))
    {
        Close();
        return false;
    }
    // Every frame is composed over the whole canvas: as many as the page limit allows.
    const QSize canvas = m_file.Check().canvas.isValid() ? m_file.Check().canvas : m_reader->size();
    const int count = std::min(m_reader->imageCount(), CImageSource::MaxPages(canvas));
    if (count < 1 || !m_reader->supportsAnimation())
    {
        if (error) *error = QStringLiteral("The image is not an animation.");
        Close();
        return false;
    }
    if (!Restart(error)) // counting may have moved the reader
    {
        Close();
        return false;
    }
    m_nCount = count;
    m_frames.resize(count);
    m_delays.fill(0, count);
    return true;
}

void CAnimationFrames::Close()
{
    m_reader = nullptr;
    m_file.Close();
    m_nNext = 0;
    m_nCount = 0;
    m_frames.clear();
    m_delays.clear();
    m_nCachedBytes = 0;
}

bool CAnimationFrames::Restart(QString* error)
{
    m_reader = m_file.Reader(); // a fresh reader from the first byte
    m_nNext = 0;
    if (!m_reader->canRead())
    {
        if (error) *error = m_reader->errorString();
        return false;
    }
    const QSize size = m_reader->size();
    if (size.isValid() && qint64(size.width()) * size.height() > ImageLimits::kMaxImagePixels)
    {
        if (error) *error = QStringLiteral("The image is too large.");
        return false;
    }
    return true;
}

QImage CAnimationFrames::Frame(int index, int* delayMs, QString* error)
{
    if (index < 0 || index >= m_nCount) return QImage();
    if (!m_frames[index].isNull())
    {
        if (delayMs) *delayMs = m_delays[index];
        return m_frames[index];
    }
    // Frames build on the ones before them: an earlier frame means reading from the start.
    if (index < m_nNext && !Restart(error)) return QImage();
    QImage image;
    while (m_nNext <= index)
    {
        image = ColourProfile::ToDisplay(m_reader->read());
        if (image.isNull())
        {
            if (error) *error = m_reader->errorString();
            return QImage();
        }
        if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        const int at = m_nNext++;
        m_delays[at] = EffectiveDelay(m_reader->nextImageDelay());
        if (m_frames[at].isNull() && m_nCachedBytes + image.sizeInBytes() <= kCacheBytes)
        {
            m_frames[at] = image;
            m_nCachedBytes += image.sizeInBytes();
        }
    }
    if (delayMs) *delayMs = m_delays[index];
    return image;
}
