#include "imagecontrol/ColourProfile.h"

#include <QColorSpace>

#include <cmath>

namespace ColourProfile
{
bool NeedsConversion(const QImage& image)
{
    if (image.isNull()) return false;
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return false;
    // A PNG's plain gAMA of 1/2.2 beside sRGB primaries is how most tools mark ordinary sRGB pixels.
    if (space.primaries() == QColorSpace::Primaries::SRgb && space.transferFunction() == QColorSpace::TransferFunction::Gamma &&
        std::fabs(space.gamma() - 2.2f) < 0.05f)
        return false;
    return true;
}

QImage ToDisplay(QImage image)
{
    if (!NeedsConversion(image)) return image;
    image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}
} // namespace ColourProfile
