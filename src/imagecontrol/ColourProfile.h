#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

// Embedded colour profiles: pixels are shown in sRGB. Profiles go through Little CMS when the
// build has it (every kind of ICC profile: matrix, LUT-based, grey, CMYK), else through Qt's
// colour spaces (matrix profiles only). Transforms are made once per profile and kept.
namespace ColourProfile
{
// True when the image's colour space must be converted before it is shown.
bool NeedsConversion(const QImage& image);

// The image converted to sRGB when it carries another colour space; otherwise the image itself.
QImage ToDisplay(QImage image);
// The same for an image whose profile came from the file as raw ICC bytes, which may describe
// what Qt cannot parse; the image's own colour space is used when `icc` is empty.
QImage ToDisplay(QImage image, const QByteArray& icc);

// CMYK samples (4 bytes a pixel; `inverted` for Adobe's inverted storage) to RGB32 pixels
// through the profile, or by plain arithmetic when there is none or it cannot be used.
void CmykToRgb(const uchar* cmyk, QRgb* out, int pixels, const QByteArray& icc, bool inverted);

// Converts rows of RGB32 pixels in place through one profile; made by RowTransform.
class CRowTransform
{
  public:
    virtual ~CRowTransform() = default;
    virtual void Apply(uchar* row, int pixels) const = 0;
};
// The conversion of RGB32 rows described by `icc` to sRGB, for a decoder to run while it
// decodes; null when the profile is sRGB, unusable, or this build has no Little CMS.
std::shared_ptr<const CRowTransform> RowTransform(const QByteArray& icc);

// True when this build converts through Little CMS.
bool UsesLittleCms();
} // namespace ColourProfile
