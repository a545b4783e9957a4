// A wallpaper composed at the screen's size in a style, for desktops that take an image but
// no style (the freedesktop portal).
#pragma once

#include "platform/WallpaperDesktop.h"

#include <QImage>
#include <QSize>

namespace Wallpaper
{
// Centred on black (cropped when larger than the screen), tiled from the top left, or
// stretched over the whole screen. A null image or an empty screen gives a null image.
QImage Compose(const QImage& image, QSize screen, WallpaperStyle style);
} // namespace Wallpaper
