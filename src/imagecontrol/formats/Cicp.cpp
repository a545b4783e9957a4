#include "imagecontrol/formats/Cicp.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef VEV_HAVE_LCMS
#include <lcms2.h>
#endif

namespace
{
struct Chromaticities
{
    QPointF white, red, green, blue;
};

const QPointF kD65(0.3127, 0.3290);
const QPointF kIlluminantC(0.310, 0.316);

// The primaries a code point names; false for those without chromaticities of their own.
bool PrimariesOf(int primaries, Chromaticities* c)
{
    switch (primaries)
    {
    case 1: *c = {kD65, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}}; return true;           // BT.709
    case 4: *c = {kIlluminantC, {0.670, 0.330}, {0.210, 0.710}, {0.140, 0.080}}; return true;  // BT.470 M
    case 5: *c = {kD65, {0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}}; return true;           // BT.470 B/G
    case 6:                                                                                       // BT.601 525
    case 7: *c = {kD65, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}}; return true;           // SMPTE 240M
    case 8: *c = {kIlluminantC, {0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}}; return true;  // generic film
    case 9: *c = {kD65, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}; return true;           // BT.2020
    case 11: *c = {{0.314, 0.351}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}; return true; // DCI-P3
    case 12: *c = {kD65, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}; return true;          // Display P3
    case 22: *c = {kD65, {0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}}; return true;          // EBU 3213
    default: return false;
    }
}

// Display light (1 = the white of an SDR display) of a signal under the curves Qt cannot
// name; what lies above that white is clipped. PQ and HLG put it at 203 cd/m² (BT.2408).
double DisplayLight(int transfer, double e)
{
    switch (transfer)
    {
    case 9: return e <= 0 ? 0 : std::pow(10.0, (e - 1) * 2);   // logarithmic, 100:1
    case 10: return e <= 0 ? 0 : std::pow(10.0, (e - 1) * 2.5); // logarithmic, 100·√10:1
    case 16:                                                     // PQ
    {
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(e, 1 / m2);
        return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / 203;
    }
    case 18: // HLG: scene light, then the display's system gamma of 1.2 at 1000 cd/m²
    {
        const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
        const double scene = e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
        return 1000 * std::pow(scene, 1.2) / 203;
    }
    default: return 0;
    }
}

// A colour space with a tabulated curve, carried as the ICC profile Little CMS writes for it
// (the display's conversion then goes through Little CMS too).
QColorSpace TabulatedSpace(const Chromaticities& c, int transfer)
{
#ifdef VEV_HAVE_LCMS
    constexpr int kEntries = 4096;
    std::vector<float> table(kEntries);
    for (int i = 0; i < kEntries; ++i)
        table[size_t(i)] = float(std::clamp(DisplayLight(transfer, double(i) / (kEntries - 1)), 0.0, 1.0));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, kEntries, table.data());
    if (!curve) return QColorSpace();
    const cmsCIExyY white{c.white.x(), c.white.y(), 1.0};
    const cmsCIExyYTRIPLE primaries{{c.red.x(), c.red.y(), 1.0}, {c.green.x(), c.green.y(), 1.0}, {c.blue.x(), c.blue.y(), 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return QColorSpace();
    cmsUInt32Number bytes = 0;
    QByteArray icc;
    if (cmsSaveProfileToMem(profile, nullptr, &bytes) && bytes > 0)
    {
        icc.resize(int(bytes));
        if (!cmsSaveProfileToMem(profile, icc.data(), &bytes)) icc.clear();
    }
    cmsCloseProfile(profile);
    return QColorSpace::fromIccProfile(icc);
#else
    (void)c;
    (void)transfer;
    return QColorSpace();
#endif
}
} // namespace

QColorSpace ColourSpaceOfCicp(int primaries, int transfer)
{
    if (primaries == 2) primaries = 1; // unspecified: as sRGB
    Chromaticities c;
    if (!PrimariesOf(primaries, &c)) return QColorSpace();
    QColorSpace::TransferFunction function = QColorSpace::TransferFunction::Gamma;
    float gamma = 0;
    switch (transfer)
    {
    case 1:  // BT.709
    case 2:  // unspecified
    case 6:  // BT.601
    case 7:  // SMPTE 240M: the same shape within a step of 8 bits
    case 11: // IEC 61966-2-4 (xvYCC): BT.709's curve extended below black
    case 12: // BT.1361: BT.709's curve within the common range
    case 13: // sRGB
    case 14: // BT.2020 10-bit
    case 15: // BT.2020 12-bit
        function = QColorSpace::TransferFunction::SRgb;
        break;
    case 4: gamma = 2.2f; break;  // BT.470 M
    case 5: gamma = 2.8f; break;  // BT.470 B/G
    case 17: gamma = 2.6f; break; // SMPTE ST 428 (cinema)
    case 8: function = QColorSpace::TransferFunction::Linear; break;
    case 9:  // logarithmic, 100:1
    case 10: // logarithmic, 100·√10:1
    case 16: // PQ
    case 18: // HLG
        return TabulatedSpace(c, transfer); // no Qt counterpart: a table of the curve stands in
    default: return QColorSpace();
    }
    if (primaries == 1 && function == QColorSpace::TransferFunction::SRgb) return QColorSpace(); // sRGB itself
    if (primaries == 1) return QColorSpace(QColorSpace::Primaries::SRgb, function, gamma);
    if (primaries == 12) return QColorSpace(QColorSpace::Primaries::DciP3D65, function, gamma);
    return QColorSpace(c.white, c.red, c.green, c.blue, function, gamma);
}
