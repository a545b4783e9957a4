/*
 * Percent zoom arithmetic: fit factors and shown sizes, with derived zooms kept within kMinZoom to
 * kMaxZoom.
 */
#include "imagecontrol/ZoomMath.h"

#include <algorithm>
#include <cmath>

namespace ZoomMath
{
int Clamp(int zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

int FitToWindow(QSize image, QSize view)
{
    // An empty image or view gives 100. For example, 4000×3000 in 1000×800 gives min(0.25, 0.267),
    // so 25.
    if (image.isEmpty() || view.isEmpty()) return 100;
    const double sx = double(view.width()) / image.width();
    const double sy = double(view.height()) / image.height();
    // Whole percent that still fits; the tiny epsilon keeps exact fits exact.
    return Clamp(int(std::floor(std::min(sx, sy) * 100.0 + 1e-9)));
}

int BestFit(QSize image, QSize view)
{
    if (image.isEmpty() || view.isEmpty()) return 100;
    if (image.width() <= view.width() && image.height() <= view.height()) return 100;
    return std::min(100, FitToWindow(image, view));
}

QSize Scaled(QSize image, int zoom)
{
    // qint64 keeps width times zoom from overflowing int.
    return QSize(int(qint64(image.width()) * zoom / 100), int(qint64(image.height()) * zoom / 100));
}
} // namespace ZoomMath
