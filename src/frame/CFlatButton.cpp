/*
 * Paints a QPushButton by hand from its own state. Mouse, focus and release events switch the hot
 * flag through SetHot, which repaints. DrawItem then picks the fill, border, icon and text from
 * the hot or pressed state, the flat and transparent flags and the colours given to the setters.
 * The stored icon size also feeds sizeHint.
 */
#include "frame/CFlatButton.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace
{
// A one-pixel 3D edge: `topLeft` on the top and left sides, `bottomRight` on the others.
void Edge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    // The top and left lines stop one pixel short, so the corners take the bottom and right
    // colour.
    p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
    p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void Outline(QPainter& p, const QRect& r, const QColor& colour)
{
    p.setPen(colour);
    p.setBrush(Qt::NoBrush);
    // Shrunk by one because a one-pixel pen draws a rectangle one pixel wider and taller than the
    // one given.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}
} // namespace

CFlatButton::CFlatButton(QWidget* parent) : CFlatButton(QString(), parent) {}

CFlatButton::CFlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Needed so that mouse moves arrive with no button held, which is how the hot state is
    // tracked.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    ResetColours();
}

CFlatButton::~CFlatButton() = default;

void CFlatButton::ResetColours()
{
    const QPalette& pal = palette();
    m_clrColdBack = pal.color(QPalette::Button);
    m_clrColdText = pal.color(QPalette::ButtonText);
    // Hot and cold start out alike, so nothing changes under the mouse until a hot colour is set.
    m_clrHotBack = pal.color(QPalette::Button);
    m_clrHotText = pal.color(QPalette::ButtonText);
    m_clrColdBorder = pal.color(QPalette::Mid);
    m_clrHotBorder = pal.color(QPalette::Dark);
}

bool CFlatButton::LoadIcons(const QString& hotIcon, const QString& coldIcon)
{
    const QPixmap hot(hotIcon);
    // If either file fails to load, the current icons stay as they are and the call returns false.
    if (hot.isNull()) return false;
    QIcon cold;
    if (!coldIcon.isEmpty())
    {
        const QPixmap c(coldIcon);
        if (c.isNull()) return false;
        cold = QIcon(c);
    }
    SetIcons(QIcon(hot), cold, hot.size());
    return true;
}

void CFlatButton::SetIcons(const QIcon& hot, const QIcon& cold, QSize size)
{
    m_hIconHot = hot;
    m_hIconCold = cold.isNull() ? hot : cold;
    // Without a size, the icon's first listed size is used, or 16x16 when it lists none; a null
    // hot icon gets 0x0, so sizeHint and DrawItem leave no room for it.
    if (!size.isValid()) size = hot.availableSizes().value(0, QSize(16, 16));
    if (hot.isNull()) size = QSize(0, 0);
    // The size is stored in bytes, so each side is clamped to 0..255.
    m_nIconWidth = quint8(std::clamp(size.width(), 0, 255));
    m_nIconHeight = quint8(std::clamp(size.height(), 0, 255));
    updateGeometry();
    repaint();
}

void CFlatButton::SetTip(const QString& text, bool activate)
{
    // An empty text leaves the current tooltip in place, and activate false removes the tooltip.
    if (text.isEmpty()) return;
    setToolTip(activate ? text : QString());
}

void CFlatButton::SetHotBackColor(const QColor& colour, bool repaint)
{
    m_clrHotBack = colour;
    if (repaint) update();
}

void CFlatButton::SetColdBackColor(const QColor& colour, bool repaint)
{
    m_clrColdBack = colour;
    if (repaint) update();
}

void CFlatButton::SetHotTextColor(const QColor& colour, bool repaint)
{
    m_clrHotText = colour;
    if (repaint) update();
}

void CFlatButton::SetColdTextColor(const QColor& colour, bool repaint)
{
    m_clrColdText = colour;
    if (repaint) update();
}

void CFlatButton::SetColdBorderColor(const QColor& colour, bool useBorderColors)
{
    m_clrColdBorder = colour;
    // Both border setters write the one flag, so the last call decides whether custom border
    // colours are used; neither setter repaints.
    m_bUseBorderColors = useBorderColors;
}

void CFlatButton::SetHotBorderColor(const QColor& colour, bool useBorderColors)
{
    m_clrHotBorder = colour;
    m_bUseBorderColors = useBorderColors;
}

void CFlatButton::SetFlat(bool flat)
{
    m_bFlat = flat;
    if (!flat) SetHot(false);
    update();
}

void CFlatButton::SetTransparent(bool transparent, bool repaint)
{
    m_bTransparent = transparent;
    // Not filled, the parent's drawing shows through.
    setAttribute(Qt::WA_NoSystemBackground, transparent);
    if (repaint) update();
}

void CFlatButton::SetDefaultButton(bool isDefault)
{
    m_bDefaultButton = isDefault;
    setDefault(isDefault);
    update();
}

void CFlatButton::SetHot(bool hot)
{
    // An unchanged state does nothing, so repeated mouse moves cause no repaints.
    if (m_bHot == hot) return;
    m_bHot = hot;
    if (m_hHoverCursor)
    {
        if (hot) setCursor(*m_hHoverCursor);
        else unsetCursor();
    }
    update();
}

QSize CFlatButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Example: a 40x14 text beside a 16x16 icon gives 40+16+6 = 62 by 16, and with the 12 and 8
    // margins the hint is 74x24.
    const QSize text = m_bDrawText && !this->text().isEmpty() ? fm.size(Qt::TextShowMnemonic, this->text()) : QSize(0, 0);
    const QSize icon = IconSize();
    int w = 0, h = 0;
    if (m_nIconPlacement == IconAbove)
    {
        w = std::max(text.width(), icon.width());
        h = text.height() + icon.height() + (text.isEmpty() || icon.isEmpty() ? 0 : 2);
    }
    else
    {
        w = text.width() + icon.width() + (text.isEmpty() || icon.isEmpty() ? 0 : 6);
        h = std::max(text.height(), icon.height());
    }
    return QSize(w + 12, h + 8);
}

void CFlatButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (!m_bFlat) return;
    // Entered with the button held down elsewhere: stays cold.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && !m_bHot) return;
    SetHot(true);
}

void CFlatButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    SetHot(false);
}

void CFlatButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    if (!m_bFlat) return;
    // While the button holds the mouse, moves outside it still arrive here and turn it cold; it
    // lights again only when no left button is down.
    const bool inside = rect().contains(event->position().toPoint());
    if (!inside) SetHot(false);
    else if (!m_bHot && !(event->buttons() & Qt::LeftButton)) SetHot(true);
}

void CFlatButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    // After a release the button is hot only when the mouse was released over it.
    if (m_bFlat) SetHot(rect().contains(event->position().toPoint()));
}

void CFlatButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first: two clicks in all.
    mousePressEvent(event);
}

void CFlatButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    SetHot(false);
}

void CFlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawItem(painter, rect(), isDown(), hasFocus(), !isEnabled());
}

void CFlatButton::DrawItem(QPainter& p, const QRect& whole, bool pressed, bool focused, bool disabled)
{
    const QPalette& pal = palette();
    const bool lit = m_bHot || pressed;
    QRect r = whole;
    // A black frame marks a focused or default button that is not flat, and the rest is drawn one
    // pixel inside it.
    if (!m_bFlat && (focused || m_bDefaultButton || isDefault()))
    {
        Outline(p, r, Qt::black);
        r.adjust(1, 1, -1, -1);
    }
    if (!m_bTransparent) p.fillRect(r, lit ? m_clrHotBack : m_clrColdBack);

    // Border.
    if (pressed)
    {
        // When pressed, a button that is not flat gets a dark outline; a flat one with a flat
        // border gets the hot border colour or a sunken edge.
        if (!m_bFlat) Outline(p, r, pal.color(QPalette::Dark));
        else if (m_bFlatBorder)
        {
            if (m_bUseBorderColors) Outline(p, r, m_clrHotBorder);
            else Edge(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        }
    }
    else if (!m_bFlat)
    {
        // A raised button: light and shadow on the outside, midlight and dark one pixel in.
        Edge(p, r, pal.color(QPalette::Light), pal.color(QPalette::Shadow));
        Edge(p, r.adjusted(1, 1, -1, -1), pal.color(QPalette::Midlight), pal.color(QPalette::Dark));
    }
    else if (m_bHot && m_bFlatBorder)
    {
        if (m_bUseBorderColors) Outline(p, r, m_clrHotBorder);
        else Edge(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    }
    else if (m_bUseBorderColors && m_bColdBorder)
        Outline(p, r, m_clrColdBorder);

    // Icon, then the text in what is left.
    const QString label = m_bDrawText ? text() : QString();
    const QFontMetrics fm(font());
    const QSize textSize = label.isEmpty() ? QSize(0, 0) : fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, label);
    // The content of a pressed button moves one pixel right and down.
    const QPoint shift = pressed ? QPoint(1, 1) : QPoint(0, 0);
    QRect textRect = r;
    const QIcon& icon = lit ? m_hIconHot : m_hIconCold;
    // The icon is drawn only when a hot icon is set, even if a cold one is.
    if (!m_hIconHot.isNull())
    {
        const QSize is = IconSize();
        QPoint at;
        switch (m_nIconPlacement)
        {
        case IconAbove:
        {
            const int total = is.height() + (label.isEmpty() ? 0 : textSize.height());
            // Example: in a 40-pixel-high rect, a 16-pixel icon and 14-pixel text make a total of
            // 30, so the icon starts 5 pixels down and the text at 21.
            const int top = label.isEmpty() ? r.top() + (r.height() - is.height()) / 2 : r.top() + (r.height() - total) / 2;
            at = QPoint(r.left() + (r.width() - is.width()) / 2, top);
            if (!label.isEmpty()) textRect.setTop(top + is.height());
            break;
        }
        case IconRight:
            // Next to a label the icon sits 3 pixels in from the right edge and the text takes the
            // space to its left; with no label the icon is centred.
            at = QPoint(label.isEmpty() ? r.left() + (r.width() - is.width()) / 2 : r.right() - 3 - is.width() + 1,
                        r.top() + (r.height() - is.height()) / 2);
            if (!label.isEmpty()) textRect.setRight(at.x() - 1);
            break;
        default:
            at = QPoint(label.isEmpty() ? r.left() + (r.width() - is.width()) / 2 : r.left() + 3,
                        r.top() + (r.height() - is.height()) / 2);
            if (!label.isEmpty()) textRect.setLeft(at.x() + is.width());
            break;
        }
        const QPixmap pm = icon.pixmap(is, disabled ? QIcon::Disabled : QIcon::Normal);
        p.drawPixmap(QRect(at + shift, is), pm);
    }
    if (!label.isEmpty())
    {
        const QRect t = textRect.translated(shift);
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        if (disabled)
        {
            // Embossed, as disabled text is drawn.
            p.setPen(pal.color(QPalette::Light));
            // A light copy is drawn one pixel down and right, then the disabled colour is drawn
            // over it.
            p.drawText(t.translated(1, 1), flags, label);
            p.setPen(pal.color(QPalette::Disabled, QPalette::ButtonText));
        }
        else
            p.setPen(lit ? m_clrHotText : m_clrColdText);
        p.drawText(t, flags, label);
    }

    // A flat button shows the focus rectangle only after SetFlatFocusRect(true); the rectangle
    // sits 3 pixels inside the whole button.
    if (focused && (!m_bFlat || m_bFlatFocusRect))
    {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = whole.adjusted(3, 3, -3, -3);
        option.backgroundColor = lit ? m_clrHotBack : m_clrColdBack;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}
