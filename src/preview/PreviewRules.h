// The preview pane's rules: when an image is fitted, and its caption.
#pragma once

#include <QSize>
#include <QString>

namespace PreviewRules
{
// The pane's fit rule: an image wider or higher than the pane (caption included) is fitted.
bool NeedsFit(QSize image, QSize pane);
// The caption: "Preview", or "Preview (640x480x24b)" for an image.
QString Caption(int width, int height, int bitsPerPixel);
QString Caption();
} // namespace PreviewRules
