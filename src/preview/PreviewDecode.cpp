/*
 * Reads a file's header for the preview at once, and decodes its pixels off the UI thread.
 * ReadHeader gets the upright size from the reader, falling back to a header probe, and refuses
 * oversized images. Decode opens a CImageSource, picks the zoom with NeedsFit and BestFit, asks
 * the source for pixels at that scale and pre-scales them smoothly, checking for cancellation
 * between steps.
 */
#include "preview/PreviewDecode.h"

#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ZoomMath.h"

#include <QImageReader>

namespace PreviewDecode
{
bool NeedsFit(QSize image, QSize pane) { return image.width() > pane.width() || image.height() > pane.height(); }

QString Caption(int width, int height, int bitsPerPixel)
{
    return QStringLiteral("Preview (%1x%2x%3b)").arg(width).arg(height).arg(bitsPerPixel);
}

QString Caption() { return QStringLiteral("Preview"); }

PreviewHeader ReadHeader(const QString& path)
{
    PreviewHeader h;
    CImageFile file;
    if (!file.Open(path, &h.error)) return h;
    const ImageHeader probe = ProbeImageFile(path);
    QImageReader& reader = *file.Reader();
    if (!reader.canRead())
    {
        h.error = reader.errorString();
        return h;
    }
    QSize size = reader.size();
    // A 90° transformation swaps the sides: a 4000x3000 image stored rotated reports 3000x4000.
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90)) size.transpose();
    // When the reader gives no size, the probe's size is used if the probe recognised an image.
    if (!size.isValid() && probe.isImage) size = QSize(probe.width, probe.height);
    // The product is taken in 64 bits; 50000x50000 is 2.5e9 and would overflow an int.
    if (size.isValid() && qint64(size.width()) * size.height() > ImageLimits::kMaxImagePixels)
    {
        h.error = QStringLiteral("The image is too large.");
        return h;
    }
    h.ok = true;
    // With no valid size at all the header still succeeds, with 0x0.
    h.width = std::max(0, size.width());
    h.height = std::max(0, size.height());
    h.bitsPerPixel = probe.isImage ? BitsPerPixelOf(probe.pixelFormat) : 0;
    return h;
}

PreviewImage Decode(const QString& path, QSize pane, QSize viewport, const std::function<bool()>& cancelled,
                    const std::atomic<bool>* stop)
{
    PreviewImage r;
    r.source->SetCancel(stop);
    // The flag belongs to the caller's decode only; the source lives on without it.
    struct Release
    {
        CImageSource& source;
        ~Release() { source.SetCancel(nullptr); }
    } release{*r.source};
    r.path = path;
    // An empty function means the decode is never cancelled by this check.
    const auto stopNow = [&] { return cancelled && cancelled(); };
    r.source->SetConsumer(CImageLoader::Consumer::Preview);
    if (stopNow())
    {
        r.cancelled = true;
        return r;
    }
    // A failed open leaves ok false and cancelled false, with the error Open wrote.
    if (!r.source->Open(path, 1, &r.error)) return r;
    if (stopNow())
    {
        r.cancelled = true;
        return r;
    }
    const QSize upright = r.source->UprightSize();
    r.fitted = NeedsFit(upright, pane);
    r.zoom = r.fitted ? ZoomMath::BestFit(upright, viewport) : 100;
    const double scale = r.zoom / 100.0;
    const QImage& pixels = r.source->ImageForScale(scale, &r.denominator, &r.error);
    if (pixels.isNull())
    {
        if (r.error.isEmpty()) r.error = QStringLiteral("Unable to decode the image.");
        return r;
    }
    if (stopNow())
    {
        r.cancelled = true;
        return r;
    }
    // Scaled here for the zoom, smoothly, so the pane only draws.
    const QSize shown = ZoomMath::Scaled(upright, r.zoom);
    // Only a reduction is done here; otherwise scaled stays null and the source's pixels are drawn
    // as they are.
    if (shown.width() < pixels.width() && !shown.isEmpty())
        r.scaled = pixels.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    r.ok = true;
    return r;
}
} // namespace PreviewDecode
