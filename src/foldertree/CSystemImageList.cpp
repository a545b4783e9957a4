/*
 * Turns lists of theme icon names into QIcons. Icon tries each '|'-separated theme name in turn,
 * falls back to a style icon chosen from the first name, and caches the result by the whole string
 * for the rest of the process. FolderIcon hands out icons backed by an engine that composes a
 * 16-pixel pixmap only when first drawn, one for closed and one for open, optionally marked with a
 * boxed arrow; these icons are cached per closed names, open names and overlay. The engine calls
 * Icon, so both caches fill as trees are drawn.
 */
#include "foldertree/CSystemImageList.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace
{
QIcon Fallback(const QString& name)
{
    QStyle* style = QApplication::style();
    // Order matters: "folder-open" is tested before "folder" and "drive-removable" before "drive";
    // anything unmatched, an empty name included, gets the file icon.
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
    // Empty parts are skipped, so "a||b" tries a then b; an empty string gives an empty list and
    // list.value(0) an empty name.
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

namespace
{
// A folder's icon, made from the theme's icons when it is first drawn: a tree holds many and
// shows few, and a hidden tree draws none (reading a theme's image loads Qt's image plugins).
class CFolderIconEngine : public QIconEngine
{
  public:
    CFolderIconEngine(const QString& closedNames, const QString& openNames, int overlay)
        : m_closedNames(closedNames), m_openNames(openNames), m_nOverlay(overlay)
    {
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // The open pixmap is used for the Selected mode; the icon state is ignored. Each pixmap is
        // composed at most once per engine.
        const bool open = mode == QIcon::Selected;
        QPixmap& made = open ? m_open : m_closed;
        if (made.isNull()) made = Compose(open ? m_openNames : m_closedNames);
        QPixmap shown = made;
        // The disabled look is generated again on every call from the cached pixmap.
        if (mode == QIcon::Disabled)
        {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            shown = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        }
        // Only scales down; a request larger than 16 pixels gets the 16-pixel pixmap as is, which
        // paint then centres in the rect.
        return shown.width() > size.width() || shown.height() > size.height()
                   ? shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   : shown;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap pm = pixmap(rect.size(), mode, state);
        painter->drawPixmap(rect.x() + (rect.width() - pm.width()) / 2, rect.y() + (rect.height() - pm.height()) / 2, pm);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Caps each side at 16, for example 32x20 gives 16x16 and 12x40 gives 12x16.
        return QSize(std::min(size.width(), kSide), std::min(size.height(), kSide));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(kSide, kSide)}; }
    QIconEngine* clone() const override { return new CFolderIconEngine(*this); }
    QString key() const override { return QStringLiteral("CFolderIconEngine"); }

  private:
    static constexpr int kSide = 16;

    QPixmap Compose(const QString& names) const
    {
        QPixmap pm = CSystemImageList::Icon(names).pixmap(kSide, kSide);
        // Any non-zero overlay draws the same mark, a 7-pixel white box in the lower-left corner
        // with an arrow to its upper right.
        if (m_nOverlay && !pm.isNull())
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::white);
            p.setPen(QPen(QColor(30, 30, 30), 1));
            p.drawRect(QRectF(0.5, 8.5, 7, 7));
            p.drawLine(QPointF(2, 14), QPointF(6, 10));
            p.drawLine(QPointF(6, 10), QPointF(3.5, 10));
            p.drawLine(QPointF(6, 10), QPointF(6, 12.5));
        }
        return pm;
    }

    QString m_closedNames;
    QString m_openNames;
    int m_nOverlay = 0;
    QPixmap m_closed;
    QPixmap m_open;
};
} // namespace

QIcon CSystemImageList::FolderIcon(const QString& closedNames, const QString& openNames, int overlay)
{
    static QHash<QString, QIcon> cache;
    // Both name lists and the overlay are in the key, so the same folder names with a different
    // overlay get a separate icon.
    const QString key = closedNames + u'/' + openNames + u'/' + QString::number(overlay);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const QIcon icon(new CFolderIconEngine(closedNames, openNames, overlay));
    cache.insert(key, icon);
    return icon;
}
