/*
 * Gives caption buttons their look on top of CFlatButton and draws the close mark they show.
 */
#include "frame/CCaptionButton.h"

#include <QPainter>

CCaptionButton::CCaptionButton(QWidget* parent) : CFlatButton(parent) {}

bool CCaptionButton::SetupCaptionButton(const QFont* font)
{
    setFont(font ? *font : QFont());
    // A light tint of the selection colour, as toolbars light their buttons.
    QColor hot = palette().color(QPalette::Highlight);
    hot.setAlpha(255);
    // Three quarters white plus a quarter of the highlight: a pure blue highlight gives (0.75,
    // 0.75, 1.0).
    SetHotBackColor(QColor::fromRgbF(0.25f * hot.redF() + 0.75f, 0.25f * hot.greenF() + 0.75f, 0.25f * hot.blueF() + 0.75f));
    SetFlatBorder(true);
    SetHotBorderColor(kHotBorder, true);
    SetColdBorderColor(palette().color(QPalette::Button), true);
    return true;
}

QIcon MakeCloseIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.6));
    // Half-pixel ends keep the antialiased cross symmetric inside the 16x16 pixmap.
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    p.end();
    return QIcon(pm);
}
