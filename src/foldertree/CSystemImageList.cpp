#include "foldertree/CSystemImageList.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>

namespace
{
QIcon Fallback(const QString& name)
{
    QStyle* style = QApplication::style();
    if (name.startsWith(QLatin1String("folder-open"))) return style->standardIcon(QStyle::SP_DirOpenIcon);
    if (name.startsWith(QLatin1String("folder")) || name == QLatin1String("user-home") ||
        name == QLatin1String("user-desktop"))
        return style->standardIcon(name == QLatin1String("user-desktop") ? QStyle::SP_DesktopIcon : QStyle::SP_DirIcon);
    if (name == QLatin1String("computer")) return style->standardIcon(QStyle::SP_ComputerIcon);
    if (name.startsWith(QLatin1String("drive-removable"))) return style->standardIcon(QStyle::SP_DriveFDIcon);
    if (name.startsWith(QLatin1String("drive"))) return style->standardIcon(QStyle::SP_DriveHDIcon);
    return style->standardIcon(QStyle::SP_FileIcon);
}
} // namespace

QIcon CSystemImageList::Icon(const QString& names)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(names);
    if (it != cache.constEnd()) return *it;
    QIcon icon;
    const QStringList list = names.split(u'|', Qt::SkipEmptyParts);
    for (const QString& n : list)
        if (QIcon::hasThemeIcon(n))
        {
            icon = QIcon::fromTheme(n);
            break;
        }
    if (icon.isNull()) icon = Fallback(list.value(0));
    cache.insert(names, icon);
    return icon;
}

QIcon CSystemImageList::FolderIcon(const QString& closedNames, const QString& openNames, int overlay)
{
    static QHash<QString, QIcon> cache;
    const QString key = closedNames + u'/' + openNames + u'/' + QString::number(overlay);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QPixmap closed = Icon(closedNames).pixmap(16, 16);
    QPixmap open = Icon(openNames).pixmap(16, 16);
    if (overlay)
    {
        for (QPixmap* pm : {&closed, &open})
        {
            QPainter p(pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::white);
            p.setPen(QPen(QColor(30, 30, 30), 1));
            p.drawRect(QRectF(0.5, 8.5, 7, 7));
            p.drawLine(QPointF(2, 14), QPointF(6, 10));
            p.drawLine(QPointF(6, 10), QPointF(3.5, 10));
            p.drawLine(QPointF(6, 10), QPointF(6, 12.5));
        }
    }
    QIcon icon;
    icon.addPixmap(closed, QIcon::Normal);
    icon.addPixmap(open, QIcon::Selected);
    cache.insert(key, icon);
    return icon;
}
