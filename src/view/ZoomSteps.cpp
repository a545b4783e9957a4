/*
 * Looks up the neighbours of a zoom in the step table and works out the frame geometry a zoom
 * calls for. The grow and shrink functions return either Keep or a Place rectangle, measured from
 * the top-left of an area the size of the usable screen less the window decoration.
 * PlaceFrameInside is then called on that rectangle: it cuts it to the area and moves it into
 * screen coordinates.
 */
#include "view/ZoomSteps.h"

#include <algorithm>

namespace ZoomSteps
{
bool IsStep(int zoom)
{
    for (int s : kSteps)
        if (s == zoom) return true;
    return false;
}

std::optional<int> ZoomInTarget(int zoom)
{
    if (IsStep(zoom) && zoom == kLargest) return std::nullopt;
    // The table ascends, so the first step above zoom wins: 100 gives 150, and 120 gives 150 too.
    for (int s : kSteps)
        if (s > zoom) return s;
    return zoom; // above the table: stays where it is
}

std::optional<int> ZoomOutTarget(int zoom)
{
    if (IsStep(zoom) && zoom == kSmallest) return std::nullopt;
    // Walks down from the last of the 17 steps, so 120 gives 100; a zoom below 5 comes back
    // unchanged.
    for (int i = 16; i >= 0; --i)
        if (kSteps[i] < zoom) return kSteps[i];
    return zoom;
}
} // namespace ZoomSteps

FrameFit GrowFrameForZoom(QSize client, QSize zoomed, QSize screen, QSize frame)
{
    const int cw = client.width(), ch = client.height(), w = zoomed.width(), h = zoomed.height();
    if (w <= cw && h <= ch) return {};
    int dx = 0, dy = 0;
    bool tooBig = false;
    if (w > cw)
    {
        // The test is strictly less, so an image exactly as wide as the area counts as too big.
        // Example: client 800x600, image 1000x500, area 1900x1000 and frame 820x640 give dx 200,
        // dy 0 and a 1020x640 rectangle at ((1900 - 1020) / 2, (1000 - 640) / 2) = (440, 180).
        if (w < screen.width()) dx = w - cw;
        else tooBig = true;
    }
    if (h > ch)
    {
        if (h < screen.height()) dy = h - ch;
        else tooBig = true;
    }
    if (tooBig) return {FrameFit::Place, QRect(0, 0, screen.width(), screen.height())};
    const int nw = frame.width() + dx, nh = frame.height() + dy;
    return {FrameFit::Place, QRect((screen.width() - nw) / 2, (screen.height() - nh) / 2, nw, nh)};
}

FrameFit ShrinkFrameForZoom(QSize client, QSize zoomed, QSize initialClient, QSize screen, QSize frame)
{
    const int cw = client.width(), ch = client.height(), w = zoomed.width(), h = zoomed.height();
    if (w >= cw && h >= ch) return {};
    int dx = 0, dy = 0;
    bool restore = false;
    if (w < cw)
    {
        // One axis at or under its initial size is enough to restore the initial size, whatever
        // the other axis asked for.
        if (w > initialClient.width()) dx = cw - w;
        else restore = true;
    }
    if (h < ch)
    {
        if (h > initialClient.height()) dy = ch - h;
        else restore = true;
    }
    if (restore)
    {
        const int iw = initialClient.width(), ih = initialClient.height();
        return {FrameFit::Place, QRect((screen.width() - iw) / 2, (screen.height() - ih) / 2, iw, ih)};
    }
    const int nw = frame.width() - dx, nh = frame.height() - dy;
    return {FrameFit::Place, QRect((screen.width() - nw) / 2, (screen.height() - nh) / 2, nw, nh)};
}

QRect PlaceFrameInside(QRect fitted, QRect available, QMargins decoration)
{
    // The max(1, ...) keeps the area positive even when the decoration is larger than the
    // available space.
    const QSize area(std::max(1, available.width() - decoration.left() - decoration.right()),
                     std::max(1, available.height() - decoration.top() - decoration.bottom()));
    const QSize size = fitted.size().boundedTo(area).expandedTo(QSize(1, 1));
    QPoint at = fitted.topLeft();
    if (size.width() != fitted.width()) at.setX((area.width() - size.width()) / 2);
    if (size.height() != fitted.height()) at.setY((area.height() - size.height()) / 2);
    at.setX(std::clamp(at.x(), 0, area.width() - size.width()));
    at.setY(std::clamp(at.y(), 0, area.height() - size.height()));
    // Continuing the example, available at (0, 30) with a decoration of left 2 and top 28 puts the
    // rectangle's top-left at (442, 238).
    return QRect(available.topLeft() + QPoint(decoration.left(), decoration.top()) + at, size);
}
