/*
 * Builds the finished wallpaper as one image: a black RGB32 canvas at the screen's size with the
 * picture stretched over it, tiled on it or centred on it.
 */
#include "platform/WallpaperCompose.h"

#include <QPainter>

namespace Wallpaper
{
QImage Compose(const QImage& image, QSize screen, WallpaperStyle style)
{
    if (image.isNull() || screen.isEmpty()) return QImage();
    QImage out(screen, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    switch (style)
    {
    case WallpaperStyle::Stretch:
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), screen), image);
        break;
    case WallpaperStyle::Tile:
        painter.fillRect(QRect(QPoint(0, 0), screen), QBrush(image)); // a texture brush tiles from the origin
        break;
    case WallpaperStyle::Center:
        // Offsets go negative when the image is larger, cropping it evenly: a 3000-wide image on a
        // 1920-wide screen starts at x = (1920 - 3000) / 2 = -540.
        painter.drawImage((screen.width() - image.width()) / 2, (screen.height() - image.height()) / 2, image);
        break;
    }
    return out;
}
} // namespace Wallpaper
