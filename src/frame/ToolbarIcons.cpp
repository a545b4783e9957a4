#include "frame/ToolbarIcons.h"

#include "frame/CommandIds.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{
void Arrow(QPainter& p, bool left)
{
    QPainterPath path;
    if (left)
    {
        path.moveTo(13, 8);
        path.lineTo(5, 8);
        p.drawPath(path);
        p.drawLine(5, 8, 8, 5);
        p.drawLine(5, 8, 8, 11);
    }
    else
    {
        p.drawLine(3, 8, 11, 8);
        p.drawLine(11, 8, 8, 5);
        p.drawLine(11, 8, 8, 11);
    }
}

void Magnifier(QPainter& p, bool plus)
{
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
    if (plus) p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
}

void Rotation(QPainter& p, bool left)
{
    p.drawArc(QRectF(3.5, 3.5, 9, 9), left ? 30 * 16 : 150 * 16, left ? 270 * 16 : -270 * 16);
    if (left)
    {
        p.drawLine(QPointF(3.5, 2.5), QPointF(3.5, 6.5));
        p.drawLine(QPointF(3.5, 6.5), QPointF(7.5, 6.5));
    }
    else
    {
        p.drawLine(QPointF(12.5, 2.5), QPointF(12.5, 6.5));
        p.drawLine(QPointF(12.5, 6.5), QPointF(8.5, 6.5));
    }
}
} // namespace

QIcon MakeToolbarIcon(int id)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (id)
    {
    case ID_FILE_OPEN:
        p.setBrush(QColor(240, 200, 90));
        p.drawPolygon(QPolygonF({{1.5, 4.5}, {6.5, 4.5}, {7.5, 5.5}, {13.5, 5.5}, {13.5, 13.5}, {1.5, 13.5}}));
        break;
    case ID_SAVE_AS:
        p.setBrush(QColor(120, 150, 210));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2.5, 7, 4));
        break;
    case ID_ROTATE_LEFT: Rotation(p, true); break;
    case ID_ROTATE_RIGHT: Rotation(p, false); break;
    case ID_FILE_PRINT:
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2.5, 7, 4));
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case ID_ZOOM_IN: Magnifier(p, true); break;
    case ID_ZOOM_OUT: Magnifier(p, false); break;
    case ID_ACTUAL_SIZE:
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 6, QFont::Bold));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.drawText(QRect(1, 2, 14, 12), Qt::AlignCenter, QStringLiteral("1:1"));
        break;
    case ID_BEST_FIT:
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    case ID_DELETE:
        p.setPen(QPen(QColor(190, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    case ID_PREVIOUS_IMAGE: Arrow(p, true); break;
    case ID_NEXT_IMAGE: Arrow(p, false); break;
    case ID_RELOAD:
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 300 * 16);
        p.drawLine(QPointF(11, 1.5), QPointF(11, 5.5));
        p.drawLine(QPointF(11, 5.5), QPointF(7, 5.5));
        break;
    case ID_HELP:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8, QFont::Bold));
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    default:
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        break;
    }
    p.end();
    return QIcon(pm);
}
