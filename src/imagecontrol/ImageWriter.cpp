/*
 * Encodes an image into memory in one of the save formats, then hands the finished bytes to a
 * whole-file write. GIF goes through giflib: the image is flattened onto white, split into colour
 * planes, reduced to a palette and written line by line into a QByteArray. PDF draws the image
 * onto a page sized to fit it. The other formats go through QImageWriter on a buffer; JPEG and BMP
 * lose their alpha first.
 */
#include "imagecontrol/ImageWriter.h"

#include "platform/NativeName.h"
#include "platform/TempOutput.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

#include <gif_lib.h>

#include <vector>

namespace
{
// giflib calls this for its output. UserData is the QByteArray given to EGifOpen, and returning
// len reports every byte as taken.
int WriteToByteArray(GifFileType* gif, const GifByteType* data, int len)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), len);
    return len;
}

bool EncodeGif(const QImage& source, QByteArray* out, QString* error)
{
    // Painting onto opaque white RGB888 turns transparent areas white and leaves three bytes per
    // pixel in R, G, B order, which the split below reads.
    QImage rgb(source.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter p(&rgb);
        p.drawImage(0, 0, source);
    }
    const int w = rgb.width(), h = rgb.height();
    // GIF stores width and height in 16 bits.
    if (w > 65535 || h > 65535)
    {
        if (error) *error = QStringLiteral("The image is too large for GIF.");
        return false;
    }
    const size_t n = size_t(w) * size_t(h);
    std::vector<GifByteType> r(n), g(n), b(n), pixels(n);
    for (int y = 0; y < h; ++y)
    {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x)
        {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            r[i] = line[3 * x];
            g[i] = line[3 * x + 1];
            b[i] = line[3 * x + 2];
        }
    }
    // The count is in and out: at most 256 colours are asked for. The map made below always has
    // 256 entries, whatever count comes back.
    int colours = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(), pixels.data(), palette.data()) == GIF_ERROR)
    {
        if (error) *error = QStringLiteral("The colours could not be reduced for GIF.");
        return false;
    }
    int err = 0;
    GifFileType* gif = EGifOpen(out, WriteToByteArray, &err);
    if (!gif)
    {
        if (error) *error = QString::fromLatin1(GifErrorString(err));
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    // One screen with 8 bits of colour resolution and background index 0, then a single
    // non-interlaced image covering all of it.
    bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    // Stops at the first line that fails. The file is still closed below, which also frees gif.
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, pixels.data() + size_t(y) * size_t(w), w) != GIF_ERROR;
    if (map) GifFreeMapObject(map);
    if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
    if (!ok && error) *error = QStringLiteral("The GIF file could not be written.");
    return ok;
}

bool EncodePdf(const QImage& image, QByteArray* out)
{
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    // At 96 dots per inch, with the page in points (pixels × 72/96), one image pixel fills one
    // device unit. For example, 960×480 pixels gives a 720×360 point page that the image fills
    // edge to edge.
    pdf.setResolution(96);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setPageSize(QPageSize(QSizeF(image.width() * 72.0 / 96.0, image.height() * 72.0 / 96.0), QPageSize::Point));
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    painter.drawImage(QRect(0, 0, image.width(), image.height()), image);
    return painter.end();
}
} // namespace

bool EncodeImage(const QImage& image, int code, int quality, QByteArray* out, QString* error)
{
    if (image.isNull())
    {
        if (error) *error = QStringLiteral("There is no image to save.");
        return false;
    }
    // Every encoder appends to out, so any earlier contents must go first.
    out->clear();
    if (code == SaveGif) return EncodeGif(image, out, error);
    if (code == SavePdf) return EncodePdf(image, out);
    const char* format = nullptr;
    QImage img = image;
    switch (code)
    {
    case SaveWallpaperBmp:
    case SaveBmp: format = "bmp"; break;
    // JPEG has no alpha channel, and RGB32 drops it.
    case SaveJpg: format = "jpeg"; img = image.convertToFormat(QImage::Format_RGB32); break;
    case SavePng: format = "png"; break;
    case SaveTif: format = "tiff"; break;
    default:
        if (error) *error = QStringLiteral("Unknown image format.");
        return false;
    }
    if (code == SaveBmp || code == SaveWallpaperBmp)
    {
        // The alpha is composited onto white rather than dropped, so transparent pixels do not
        // take on arbitrary colours.
        if (img.hasAlphaChannel())
        {
            QImage flat(img.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter(&flat).drawImage(0, 0, img);
            img = flat;
        }
    }
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (code == SaveJpg) writer.setQuality(std::clamp(quality, 1, 100));
    if (code == SaveTif) writer.setCompression(1);
    if (!writer.write(img))
    {
        if (error) *error = writer.errorString();
        return false;
    }
    return true;
}

// The image is encoded completely before anything is written, so a failed encode never touches the
// file on disk.
bool WriteImageFile(const QImage& image, const QString& path, int code, int quality, QString* error)
{
    QByteArray bytes;
    if (!EncodeImage(image, code, quality, &bytes, error)) return false;
    // The name's own bytes; a folder, pipe or device there is refused, a link replaced itself.
    const FileOpResult written = FileOps::WriteWholeFile(NativeName::FromText(path), bytes);
    if (!written && error) *error = written.message;
    return bool(written);
}
