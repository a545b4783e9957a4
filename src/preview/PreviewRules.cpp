/*
 * Fit test and caption strings for the preview pane; an 800x600 image in a 1024x500 pane is
 * fitted, since 600 exceeds 500.
 */
#include "preview/PreviewRules.h"

namespace PreviewRules
{
bool NeedsFit(QSize image, QSize pane) { return image.width() > pane.width() || image.height() > pane.height(); }

QString Caption(int width, int height, int bitsPerPixel)
{
    return QStringLiteral("Preview (%1x%2x%3b)").arg(width).arg(height).arg(bitsPerPixel);
}

QString Caption() { return QStringLiteral("Preview"); }
} // namespace PreviewRules
