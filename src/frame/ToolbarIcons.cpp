#include "frame/ToolbarIcons.h"

#include "frame/CommandIds.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QString ToolbarImagePath(int id)
{
    const char* name = nullptr;
    switch (id)
    {
    case ID_FILE_OPEN: name = "open"; break;
    case ID_SAVE_AS: name = "save-as"; break;
    case ID_ROTATE_LEFT: name = "rotate-left"; break;
    case ID_ROTATE_RIGHT: name = "rotate-right"; break;
    case ID_FILE_PRINT: name = "print"; break;
    case ID_ZOOM_IN: name = "zoom-in"; break;
    case ID_ZOOM_OUT: name = "zoom-out"; break;
    case ID_ACTUAL_SIZE: name = "actual-size"; break;
    case ID_BEST_FIT: name = "best-fit"; break;
    case ID_DELETE: name = "delete"; break;
    case ID_PREVIOUS_IMAGE: name = "previous"; break;
    case ID_NEXT_IMAGE: name = "next"; break;
    case ID_RELOAD: name = "reload"; break;
    case ID_HELP: name = "help"; break;
    default: return QString();
    }
    return QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(name));
}

QImage DisabledLook(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
        {
            // Lightened grey, so the shape stays readable but plainly inactive.
            const int grey = 96 + qGray(line[x]) * 5 / 8;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
        }
    }
    return out;
}

QIcon MakeToolbarIcon(int id)
{
    const QString path = ToolbarImagePath(id);
    if (path.isEmpty()) return QIcon();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return QIcon();
    QIcon icon;
    for (int side : {16, 32})
    {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(DisabledLook(image)), QIcon::Disabled);
    }
    return icon;
}
