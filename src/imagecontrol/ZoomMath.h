// Zoom arithmetic of the image control (percent, 100 = actual size).
#pragma once

#include <QSize>

namespace ZoomMath
{
inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 32767;

int Clamp(int zoom);
// Best Fit: an image that does not fit is shrunk to fit; a smaller one is shown at 100.
int BestFit(QSize image, QSize view);
// Fit To Window: scaled to the window in both directions (up or down).
int FitToWindow(QSize image, QSize view);
// Size of the image shown at a zoom (truncating).
QSize Scaled(QSize image, int zoom);
} // namespace ZoomMath
