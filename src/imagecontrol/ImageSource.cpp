#include "imagecontrol/ImageSource.h"

#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/DecoderPool.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/PixelDecode.h"
#include "imagecontrol/ZoomMath.h"
#include "imagecontrol/formats/HeifBoxes.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"

#include <QImageReader>

#include <cmath>

namespace
{
int BitsOfImage(const QImage& image)
{
    if (image.isNull()) return 0;
    if (image.format() == QImage::Format_Indexed8)
    {
        const int n = image.colorCount();
        return n <= 2 ? 1 : (n <= 16 ? 4 : 8);
    }
    return image.depth();
}
} // namespace

int CImageSource::MaxPages(QSize canvas)
{
    // Stepping to page n of an animation composes n frames over the whole canvas.
    const qint64 pixels = canvas.isValid() ? std::max<qint64>(1, qint64(canvas.width()) * canvas.height()) : 1;
    return int(std::clamp<qint64>(ImageLimits::kMaxFramePixels / pixels, 1, 32767));
}

int CImageSource::DenominatorFor(double scale)
{
    if (scale <= 0.125) return 8;
    if (scale <= 0.25) return 4;
    if (scale <= 0.5) return 2;
    return 1;
}

namespace
{
// What opening a file tells before any of its pixels: read wherever the file may be touched
// (on a network mount's own thread, so a server that stopped answering holds nothing else).
struct OpenedHeader
{
    std::shared_ptr<CImageFile> file = std::make_shared<CImageFile>();
    bool opened = false;
    bool readable = false;
    bool changed = false;
    QString error;
    ImageHeader header;
    int pages = 0;
    QByteArray format;
    QSize size; // upright
    bool animation = false;
    QImage::Format stored = QImage::Format_Invalid;
};

// True when our probe read the very container the reader would: a JPEG, PNG or BMP, one page.
bool ProbeSuffices(const OpenedHeader& o)
{
    const QByteArray& format = o.file->Check().format;
    return (format == "jpeg" && o.header.format == RawFormat::JPEG) || (format == "png" && o.header.format == RawFormat::PNG) ||
           (format == "bmp" && o.header.format == RawFormat::BMP);
}

// What Qt's reader would say of such a file: one page, a JPEG turned as its EXIF says.
PixelDecode::ReaderHeader ProbedHeader(const ImageHeader& probe, const QByteArray& format)
{
    PixelDecode::ReaderHeader h;
    h.readable = true;
    h.format = format;
    h.pages = 1;
    h.size = QSize(probe.width, probe.height);
    if (format == "jpeg")
    {
        h.transformation = int(TransformationOfOrientation(probe.orientation));
        if (h.transformation & QImageIOHandler::TransformationRotate90) h.size.transpose(); // as stored
        h.stored = probe.pixelFormat == PixelFormat::Indexed8 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    }
    return h;
}

void ReadOpenedHeader(const QString& path, OpenedHeader* o)
{
    if (!o->file->Open(path, &o->error)) return;
    o->opened = true;
    o->header = ProbeImageFile(path);
    // The reader's part in a decoder process when the sandbox is on: it parses the file. The
    // header of a JPEG, PNG or BMP is our probe's own (the window need not wait for a decoder).
    const PixelDecode::ReaderHeader h = CDecoderPool::Instance().Enabled() && o->header.isImage && ProbeSuffices(*o)
                                            ? ProbedHeader(o->header, o->file->Check().format)
                                            : CDecoderPool::HeaderOf(*o->file);
    o->pages = h.pages;
    if (!h.readable)
    {
        o->error = h.error;
        return;
    }
    o->readable = true;
    o->format = h.format;
    o->size = h.size;
    // A WebP's EXIF orientation is applied by our decode, not by Qt's reader.
    const bool turned = (h.transformation & QImageIOHandler::TransformationRotate90) ||
                        (h.format == "webp" && h.transformation == QImageIOHandler::TransformationNone &&
                         o->header.orientation >= 5);
    if (o->size.isValid() && turned) o->size.transpose();
    o->animation = h.animation;
    o->stored = h.stored;
    o->changed = o->file->Changed();
}
} // namespace

bool CImageSource::Open(const QString& path, int page, QString* error)
{
    Close();
    // A file that fails to decode still reports its size, so the failure line describes it.
    const auto fail = [&](const QString& text) {
        const qint64 size = std::max<qint64>(0, m_file->Size());
        Close();
        m_nFileSize = size;
        if (error) *error = text;
        return false;
    };
    auto opened = std::make_shared<OpenedHeader>();
    if (!CRemoteReads::RunFor(NativeName::FromText(path), [opened, path] { ReadOpenedHeader(path, opened.get()); }))
        return fail(QStringLiteral("The network drive does not answer."));
    m_file = opened->file;
    m_file->SetCancel(m_pCancel);
    if (!opened->opened || !opened->readable) return fail(opened->error);
    m_header = opened->header;
    m_format = opened->format;
    const QSize size = opened->size;
    if (size.isValid() && qint64(size.width()) * size.height() > ImageLimits::kMaxImagePixels)
        return fail(QStringLiteral("The image is too large."));
    m_strPath = path;
    m_nFileSize = m_file->Size();
    m_nPages = std::clamp(opened->pages, 1, MaxPages(m_file->Check().canvas.isValid() ? m_file->Check().canvas : size));
    m_nPage = std::clamp(page, 1, m_nPages);
    m_size = size;
    m_bReducible = DecodesReduced(m_format) && m_nPages == 1 && size.isValid();
    m_bAnimation = m_nPages > 1 && opened->animation;
    m_nBitsPerPixel = m_header.isImage ? BitsPerPixelOf(m_header.pixelFormat) : 0;
    QString decodeError;
    // A header without a size cannot place the image before its pixels: decoded now.
    const bool later = m_bReducible || (m_bOnWorker && size.isValid());
    // The status line describes the image before its pixels come: the reader's header tells
    // the depth where the probe did not (a palette's depth waits for its colours).
    const QImage::Format stored = opened->stored;
    if (later && !m_nBitsPerPixel && stored != QImage::Format_Invalid && stored != QImage::Format_Indexed8)
        m_nBitsPerPixel = QImage::toPixelFormat(stored).bitsPerPixel();
    if (!later && !Decode(1, &decodeError)) return fail(decodeError);
    if (later ? opened->changed : m_file->Changed()) return fail(QStringLiteral("The file changed while it was being read."));
    return true;
}

void CImageSource::Close()
{
    m_strPath.clear();
    m_file = std::make_shared<CImageFile>();
    m_file->SetCancel(m_pCancel);
    m_shared.reset();
    m_format.clear();
    m_header = ImageHeader();
    m_nPages = 0;
    m_nPage = 1;
    m_size = QSize();
    m_nBitsPerPixel = 0;
    m_nFileSize = 0;
    m_bReducible = false;
    m_bAnimation = false;
    m_image = QImage();
    m_nDenominator = 0;
    m_rendered = QImage();
    m_bRenderFailed = false;
}

bool CImageSource::SetPage(int page, QString* error)
{
    if (!IsOpen()) return false;
    const int wanted = std::clamp(page, 1, m_nPages);
    if (wanted == m_nPage) return true; // decoded when first shown, if not yet
    m_nPage = wanted;
    if (m_bOnWorker)
    {
        // The page decodes on the worker when it is first painted.
        m_image = QImage();
        m_nDenominator = 0;
        m_rendered = QImage();
        return true;
    }
    return Decode(1, error);
}

bool CImageSource::Decode(int denominator, QString* error, bool keep)
{
    const CImageLoader::Result r =
        CImageLoader::Instance().Load(m_strPath, m_nPage, m_bReducible ? denominator : 1, keep, m_file.get(), m_consumer);
    if (r.image.isNull())
    {
        if (error) *error = r.error;
        return false;
    }
    return Accept(r.image, r.denominator, error);
}

bool CImageSource::Accept(QImage image, int denominator, QString* error)
{
    if (qint64(image.width()) * image.height() > ImageLimits::kMaxImagePixels)
    {
        if (error) *error = QStringLiteral("The image is too large.");
        return false;
    }
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
    {
        if (!m_nBitsPerPixel) m_nBitsPerPixel = BitsOfImage(image);
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    else if (!m_nBitsPerPixel)
        m_nBitsPerPixel = BitsOfImage(image);
    if (denominator == 1 || !m_size.isValid()) m_size = image.size();
    m_image = image;
    m_nDenominator = denominator;
    return true;
}

QSize CImageSource::ReducedSize(QSize upright, int zoom)
{
    const QSize s = ZoomMath::Scaled(upright, zoom);
    return QSize(std::max(1, s.width()), std::max(1, s.height()));
}

QSize CImageSource::RenderTarget(double scale) const
{
    if (!m_size.isValid()) return QSize();
    if (!IsDrawing(m_format))
    {
        // Shown reduced, a format that cannot decode reduced is scaled down on the worker: the
        // window never scales a whole large image. Once decoded whole, the window scales that.
        const int zoom = int(std::lround(scale * 100));
        if (!m_bOnWorker || m_bReducible || zoom >= 100 || m_nDenominator == 1) return QSize();
        return ReducedSize(m_size, zoom);
    }
    if (m_nPages != 1) return QSize();
    QSize target(std::max(1, int(std::lround(m_size.width() * scale))), std::max(1, int(std::lround(m_size.height() * scale))));
    // Past this many pixels a zoomed drawing is enlarged from a smaller rendering instead.
    constexpr double kMaxRenderedPixels = 32e6;
    const double pixels = double(target.width()) * target.height();
    if (pixels > kMaxRenderedPixels)
        target = m_size.scaled(QSize(int(target.width() * std::sqrt(kMaxRenderedPixels / pixels)),
                                     int(target.height() * std::sqrt(kMaxRenderedPixels / pixels))),
                               Qt::KeepAspectRatio);
    return target == m_size ? QSize() : target;
}

const QImage* CImageSource::RenderedForScale(double scale)
{
    const QSize target = m_nDenominator == 1 ? RenderTarget(scale) : QSize();
    if (!target.isValid()) return nullptr;
    if (m_rendered.size() == target) return &m_rendered;
    const QImage rendered = CDecoderPool::DecodeFile(*m_file, 1, 1, target, nullptr);
    if (rendered.isNull()) return nullptr;
    m_rendered = rendered;
    return &m_rendered;
}

const QImage& CImageSource::ImageForScale(double scale, int* denominator, QString* error)
{
    if (const QImage* rendered = RenderedForScale(scale))
    {
        if (denominator) *denominator = 1;
        return *rendered;
    }
    const int wanted = m_bReducible ? DenominatorFor(scale) : 1;
    // Keep what is decoded when it is at least as sharp as needed.
    if (m_nDenominator == 0 || m_nDenominator > wanted)
    {
        if (!Decode(wanted, error)) m_image = QImage(), m_nDenominator = 0;
    }
    if (denominator) *denominator = m_nDenominator ? m_nDenominator : 1;
    return m_image;
}

const QImage& CImageSource::ImageSoon(double scale, int* denominator, bool* pending, QString* error,
                                      std::function<void()> ready)
{
    *pending = false;
    if (!m_bOnWorker && !m_bReducible) return ImageForScale(scale, denominator, error);
    if (const QImage* rendered = m_bOnWorker ? RenderSoon(scale, pending, ready) : nullptr)
    {
        if (denominator) *denominator = 1;
        return *rendered;
    }
    if (*pending) return m_image; // nothing to show until the rendering comes
    const int wanted = m_bReducible ? DenominatorFor(scale) : 1;
    if (m_nDenominator == 0 || m_nDenominator > wanted)
    {
        CImageLoader& loader = CImageLoader::Instance();
        const FileStamp stamp = m_file->Stamp();
        CImageLoader::Result r;
        if (loader.TryLoad(m_strPath, m_nPage, wanted, stamp, &r, m_consumer))
        {
            if (r.image.isNull() || !Accept(r.image, r.denominator, error))
            {
                if (error && error->isEmpty()) *error = r.error;
                m_image = QImage();
                m_nDenominator = 0;
            }
        }
        else
        {
            // A version ready now, however coarse, is shown meanwhile.
            if (m_bReducible && m_nDenominator == 0 && loader.TryLoad(m_strPath, m_nPage, 8, stamp, &r, m_consumer) &&
                !r.image.isNull())
                Accept(r.image, r.denominator, nullptr);
            // Shown whole at full size a large image takes several times a reduced decode: a
            // coarse version comes first. Reduced, or from a PNG, the coarse one would cost as much.
            const bool large = qint64(m_size.width()) * m_size.height() > kCoarseFirstPixels && ReducesCheaply(m_format);
            if (!m_shared) m_shared = m_file->Share();
            loader.Ask(m_strPath, m_nPage, stamp, wanted, m_nDenominator == 0 && large && wanted == 1 ? 8 : 0, std::move(ready),
                       m_shared, m_consumer);
            *pending = true;
        }
    }
    if (denominator) *denominator = m_nDenominator ? m_nDenominator : 1;
    return m_image;
}

const QImage* CImageSource::RenderSoon(double scale, bool* pending, const std::function<void()>& ready)
{
    const QSize target = m_bRenderFailed ? QSize() : RenderTarget(scale);
    if (!target.isValid()) return nullptr;
    if (m_rendered.size() == target) return &m_rendered;
    CImageLoader& loader = CImageLoader::Instance();
    CImageLoader::Result r;
    if (loader.TryLoad(m_strPath, m_nPage, 1, m_file->Stamp(), &r, m_consumer, target))
    {
        // A drawing that cannot be rendered at this size is shown from its own size.
        if (r.image.isNull()) m_bRenderFailed = true;
        else m_rendered = r.image;
        return r.image.isNull() ? nullptr : &m_rendered;
    }
    if (!m_shared) m_shared = m_file->Share();
    loader.Ask(m_strPath, m_nPage, m_file->Stamp(), 1, 0, ready, m_shared, m_consumer, target);
    *pending = true;
    // Meanwhile the rendering at the former size, or the drawing at its own size, stands in.
    return m_rendered.isNull() ? nullptr : &m_rendered;
}

QImage CImageSource::FullImage(QString* error)
{
    if (!IsOpen()) return QImage();
    if (m_nDenominator != 1)
    {
        // Decoded for the full size only for this use; the reduced pixels stay for showing.
        const QImage keep = m_image;
        const int keepDen = m_nDenominator;
        if (!Decode(1, error, keepDen == 0)) return QImage();
        QImage full = m_image;
        if (keepDen > 1)
        {
            m_image = keep;
            m_nDenominator = keepDen;
        }
        return full;
    }
    return m_image;
}

std::shared_ptr<const SharedOpen> CImageSource::Shared()
{
    if (IsOpen() && !m_shared) m_shared = m_file->Share();
    return m_shared;
}

std::function<QImage(QString*)> CImageSource::FullImageJob()
{
    if (!IsOpen()) return {};
    if (m_nDenominator == 1 && !m_image.isNull())
    {
        const QImage ready = m_image;
        return [ready](QString*) { return ready; };
    }
    if (!m_shared) m_shared = m_file->Share();
    if (!m_shared) return {};
    return [shared = m_shared, page = m_nPage, consumer = m_consumer](QString* error) {
        CImageFile file;
        if (!file.Open(*shared, error)) return QImage();
        const CImageLoader::Result r = CImageLoader::Instance().Load(shared->path, page, 1, false, &file, consumer);
        if (r.image.isNull() && error) *error = r.error.isEmpty() ? QStringLiteral("Unable to decode the image.") : r.error;
        return r.image;
    };
}
