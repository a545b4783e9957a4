#pragma once

#include <QImage>

// Embedded colour profiles: pixels are shown in sRGB.
namespace ColourProfile
{
// True when the image's colour space must be converted before it is shown.
bool NeedsConversion(const QImage& image);

// The image converted to sRGB when it carries another colour space; otherwise the image itself.
QImage ToDisplay(QImage image);
} // namespace ColourProfile
