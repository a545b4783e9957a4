#include "imagecontrol/PixelDecode.h"

#include "imagecontrol/BmpDecode.h"
#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageMemory.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/JpegDecode.h"
#include "imagecontrol/PngDecode.h"
#include "imagecontrol/formats/HeifBoxes.h"

#include <QFileInfo>

#include <cstring>

#include <unistd.h>

namespace
{
// The pixel format the reader announces; Invalid when it is none. Qt's JPEG reader leaves it
// unset for a header it could not read, so the value is taken as a number and checked.
QImage::Format AnnouncedFormat(QImageReader& reader)
{
    const QImage::Format announced = reader.imageFormat();
    int value = 0;
    std::memcpy(&value, &announced, sizeof value);
    return value > int(QImage::Format_Invalid) && value < int(QImage::NImageFormats) ? QImage::Format(value)
                                                                                     : QImage::Format_Invalid;
}

// Large pixels go to memory the kernel may back with huge pages (see ImageMemory), filled by
// the reader when it decodes to that size and format; else it makes its own.
QImage ReadIntoHugePages(QImageReader& reader)
{
    const QSize size = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    QImage image = ImageMemory::Allocate(size, AnnouncedFormat(reader), true);
    if (image.isNull()) return reader.read();
    return reader.read(&image) ? image : QImage();
}

// Every decode for showing: its pixels, in sRGB when the file carries another colour space.
QImage ReadPixels(QImageReader& reader) { return ColourProfile::ToDisplay(ReadIntoHugePages(reader)); }

void ReduceBy(QImageReader& reader, int denominator)
{
    if (denominator <= 1) return;
    const QSize stored = reader.size();
    reader.setScaledSize(QSize(std::max(1, stored.width() / denominator), std::max(1, stored.height() / denominator)));
}


} // namespace

namespace PixelDecode
{
void SkipToPage(QImageReader& reader, int page)
{
    if (page <= 1 || reader.jumpToImage(page - 1)) return;
    for (int i = 1; i < page; ++i)
        if (reader.read().isNull()) break;
}

QImage Upright(const QImage& image, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone) return image;
    QImage out = image.mirrored(turn & QImageIOHandler::TransformationMirror, turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90) out = out.transformed(QTransform().rotate(90));
    return out;
}

QImage Decode(CImageFile& file, QImageReader& reader, int page, int denominator, QString* error,
                    QSize render)
{
    if (render.isValid() && CImageSource::IsDrawing(reader.format()))
    {
        reader.setScaledSize(render);
        QImage image = ReadPixels(reader);
        if (image.isNull() && error) *error = reader.errorString();
        return image;
    }
    if (render.isValid())
    {
        // Decoded whole by its own reader, then scaled down smoothly to the upright size asked.
        QImage image = Decode(file, reader, page, 1, error);
        if (image.isNull() || image.size() == render) return image;
        return image.scaled(render, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (reader.format() == "jpeg" && page <= 1 && file.Handle() >= 0)
    {
        QImage image;
        QString why;
        QByteArray icc;
        switch (JpegDecode::Decode(file.Handle(), file.Size(), denominator, file.Cancel(), &image, &why, &icc))
        {
        case JpegDecode::Outcome::Decoded:
            return ColourProfile::ToDisplay(Upright(image, reader.transformation()), icc);
        case JpegDecode::Outcome::Cancelled:
            if (error) *error = QStringLiteral("The decode was cancelled.");
            return QImage();
        case JpegDecode::Outcome::Failed:
            if (error) *error = why;
            return QImage();
        case JpegDecode::Outcome::NotHandled:
            break;
        }
    }
    if (reader.format() == "png" && page <= 1 && file.Handle() >= 0 && PngDecode::Available())
    {
        QImage image;
        QString why;
        QByteArray icc;
        switch (PngDecode::Decode(file.Handle(), file.Size(), denominator, file.Cancel(), &image, &why, &icc))
        {
        case PngDecode::Outcome::Decoded:
            // Stale meanwhile: Qt's reader, asked for the orientation, would read a device that
            // now refuses and complain on stderr.
            if (file.Cancel() && file.Cancel()->load())
            {
                if (error) *error = QStringLiteral("The decode was cancelled.");
                return QImage();
            }
            return ColourProfile::ToDisplay(Upright(image, reader.transformation()), icc);
        case PngDecode::Outcome::Cancelled:
            if (error) *error = QStringLiteral("The decode was cancelled.");
            return QImage();
        case PngDecode::Outcome::Failed:
            if (error) *error = why;
            return QImage();
        }
    }
    if (reader.format() == "bmp" && page <= 1 && file.Handle() >= 0)
    {
        QImage image;
        QString why;
        QByteArray icc;
        switch (BmpDecode::Decode(file.Handle(), file.Size(), file.Cancel(), &image, &why, &icc))
        {
        case BmpDecode::Outcome::Decoded:
            return ColourProfile::ToDisplay(image, icc);
        case BmpDecode::Outcome::Cancelled:
            if (error) *error = QStringLiteral("The decode was cancelled.");
            return QImage();
        case BmpDecode::Outcome::Failed:
            if (error) *error = why;
            return QImage();
        }
    }
    ReduceBy(reader, denominator);
    QImage image = ReadPixels(reader);
    // A read that failed on the way ended the file for the reader: what it made is not the image.
    if (!file.ReadFailure().isEmpty())
    {
        if (error) *error = QStringLiteral("The file could not be read: ") + file.ReadFailure();
        return QImage();
    }
    if (image.isNull() && error) *error = reader.errorString();
    // libwmf reads no drawing at all without the fonts it was built to find.
    if (image.isNull() && error && reader.format() == "wmf" && !QFileInfo::exists(QStringLiteral("/usr/share/fonts/type1/urw-base35")))
        *error = QStringLiteral("WMF drawings need the URW base-35 fonts (the package fonts-urw-base35), which are not installed.");
    // Qt's WebP reader ignores the file's EXIF orientation: turned here as for JPEG.
    if (!image.isNull() && reader.format() == "webp" && reader.transformation() == QImageIOHandler::TransformationNone &&
        file.Handle() >= 0)
        image = Upright(image, TransformationOfOrientation(WebpOrientation(CDescriptorSource(file.Handle(), file.Size()))));
    return image;
}

QImage DecodePage(CImageFile& file, int page, int denominator, QSize render, QString* error)
{
    QImageReader* reader = file.Reader();
    if (!reader)
    {
        if (error) *error = QStringLiteral("No image file is open.");
        return QImage();
    }
    SkipToPage(*reader, page);
    const QSize stored = reader->size();
    if (stored.isValid() && qint64(stored.width()) * stored.height() > ImageLimits::kMaxImagePixels)
    {
        if (error) *error = QStringLiteral("The image is too large.");
        return QImage();
    }
    return Decode(file, *reader, page, denominator, error, render);
}

ReaderHeader ReadHeader(CImageFile& file)
{
    ReaderHeader h;
    // Asked first: Qt's TIFF reader counts one page once the size has been read. The rest is
    // read from a fresh reader, but for the formats whose header costs a parse of the whole
    // file: their reader parses once for both (and stays the file's reader for a decode).
    QImageReader* first = file.Reader();
    if (!first)
    {
        h.error = QStringLiteral("No image file is open.");
        return h;
    }
    h.pages = first->imageCount();
    static const QByteArrayList kParsedOnce = {"heif", "avif", "jxl", "webp"};
    QImageReader& reader = kParsedOnce.contains(first->format()) ? *first : *file.Reader();
    if (!reader.canRead())
    {
        h.error = reader.errorString();
        return h;
    }
    h.readable = true;
    h.format = reader.format();
    h.size = reader.size();
    h.transformation = int(reader.transformation());
    h.animation = reader.supportsAnimation();
    h.stored = AnnouncedFormat(reader);
    return h;
}

QImage NextFrame(CImageFile& file, QImageReader** reader, int* delayMs, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        *reader = nullptr; // read from the start when asked again
        return QImage();
    };
    if (!*reader)
    {
        *reader = file.Reader();
        if (!*reader || !(*reader)->canRead()) return fail(*reader ? (*reader)->errorString() : QString());
        const QSize size = (*reader)->size();
        if (size.isValid() && qint64(size.width()) * size.height() > ImageLimits::kMaxImagePixels)
            return fail(QStringLiteral("The image is too large."));
    }
    QImage image = ColourProfile::ToDisplay((*reader)->read());
    if (image.isNull()) return fail((*reader)->errorString());
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    *delayMs = (*reader)->nextImageDelay();
    return image;
}
} // namespace PixelDecode
