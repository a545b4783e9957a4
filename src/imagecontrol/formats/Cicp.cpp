#include "imagecontrol/formats/Cicp.h"

#include <QPointF>

QColorSpace ColourSpaceOfCicp(int primaries, int transfer)
{
    QColorSpace::TransferFunction function;
    switch (transfer)
    {
    case 1:  // BT.709
    case 2:  // unspecified
    case 6:  // BT.601
    case 13: // sRGB
    case 14: // BT.2020 10-bit
    case 15: // BT.2020 12-bit
        function = QColorSpace::TransferFunction::SRgb;
        break;
    case 8: function = QColorSpace::TransferFunction::Linear; break;
    default: return QColorSpace(); // PQ and HLG have no Qt counterpart
    }
    switch (primaries)
    {
    case 12: return QColorSpace(QColorSpace::Primaries::DciP3D65, function); // Display P3
    case 9: // BT.2020
        return QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797), QPointF(0.131, 0.046),
                           function);
    case 1: // BT.709, the sRGB primaries
        return function == QColorSpace::TransferFunction::SRgb ? QColorSpace()
                                                                : QColorSpace(QColorSpace::Primaries::SRgb, function);
    default: return QColorSpace();
    }
}
