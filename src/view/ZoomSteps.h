// The zoom step table and how zooming grows or shrinks the main window.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

namespace ZoomSteps
{
inline constexpr int kSteps[17] = {5, 10, 15, 20, 30, 50, 70, 100, 150, 200, 300, 500, 700, 1000, 2000, 3000, 5000};
inline constexpr int kSmallest = 5;
inline constexpr int kLargest = 5000;

bool IsStep(int zoom);
// The zoom Zoom In moves to; nullopt when it must do nothing at all.
std::optional<int> ZoomInTarget(int zoom);
std::optional<int> ZoomOutTarget(int zoom);
} // namespace ZoomSteps

struct FrameFit
{
    enum Kind { Keep, Place } kind = Keep;
    QRect rect; // new frame geometry when kind is Place
};

// After Zoom In: grow the frame by what the zoomed image lacks, centred; the whole screen when
// the image is at least as large as the screen.
FrameFit GrowFrameForZoom(QSize client, QSize zoomed, QSize screen, QSize frame);
// After Zoom Out: shrink the frame by what the image leaves free, centred; the view's initial
// client size when the image becomes smaller than that.
FrameFit ShrinkFrameForZoom(QSize client, QSize zoomed, QSize initialClient, QSize screen, QSize frame);

// Where the frame's client area goes so that the whole frame, its title bar and borders
// (`decoration`) included, lies inside `available` (the screen less its panels). `fitted` is
// a client rectangle from the two functions above, computed for an area as large as
// `available` less the decoration; a size too large for it is cut to it and centred.
QRect PlaceFrameInside(QRect fitted, QRect available, QMargins decoration);
