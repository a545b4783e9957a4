// What the preview pane shows of a file: its header read at once, and its pixels decoded at
// the size the pane shows them (JPEG at 1/2, 1/4 or 1/8 by DCT scaling), on any thread.
#pragma once

#include "imagecontrol/ImageSource.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct PreviewHeader
{
    bool ok = false;
    QString error;
    int width = 0; // upright
    int height = 0;
    int bitsPerPixel = 0; // 0 when only decoding tells
};

struct PreviewImage
{
    bool ok = false;
    bool cancelled = false;
    QString error;
    QString path;
    std::shared_ptr<CImageSource> source = std::make_shared<CImageSource>(); // opened, pixels decoded for `zoom`
    bool fitted = false;  // larger than the pane: shown at the best-fit zoom
    int zoom = 100;
    int denominator = 1;  // reduction of the decoded pixels
    QImage scaled;        // the pixels scaled for `zoom` (null when shown unscaled)
};

namespace PreviewDecode
{
// The pane's fit rule: an image wider or higher than the pane (caption included) is fitted.
bool NeedsFit(QSize image, QSize pane);
// The caption: "Preview", or "Preview (640x480x24b)" for an image.
QString Caption(int width, int height, int bitsPerPixel);
QString Caption();
// Size and depth without decoding pixels; fails like the image control's load for a file that
// is missing, not a regular file, not a readable image or too large.
PreviewHeader ReadHeader(const QString& path);
// Opens and decodes `path` for a pane of `pane` pixels whose image area is `viewport`.
// `cancelled` is asked between the steps; a cancelled decode returns with `cancelled` set.
// Once *stop is set, the decode in progress stops at its next read.
PreviewImage Decode(const QString& path, QSize pane, QSize viewport, const std::function<bool()>& cancelled = {},
                    const std::atomic<bool>* stop = nullptr);
} // namespace PreviewDecode
