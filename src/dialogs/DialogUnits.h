// Dialog units of a font: a quarter of the average character width, an eighth of its height.
#pragma once

#include <QFontMetrics>
#include <QRect>

inline QRect DialogUnitsRect(const QFont& font, int x, int y, int w, int h)
{
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int bx = (width / 26 + 1) / 2, by = fm.height();
    auto px = [](int units, int b, int d) { return (units * b + d / 2) / d; };
    return QRect(px(x, bx, 4), px(y, by, 8), px(w, bx, 4), px(h, by, 8));
}
