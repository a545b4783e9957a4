// A push button that paints itself: an optional icon beside, above or after its text, a
// flat look that lights up while the mouse is over it, its own colours for the cold and hot
// states and for the border, an optional transparent background and a tooltip. A double
// click acts as two clicks.
#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPushButton>

#include <optional>

class CFlatButton : public QPushButton
{
    Q_OBJECT
public:
    enum IconPlacement { IconLeft = 0, IconAbove = 1, IconRight = 2 };

    explicit CFlatButton(QWidget* parent = nullptr);
    CFlatButton(const QString& text, QWidget* parent = nullptr);
    ~CFlatButton() override;

    // Loads two icon files (or resources) at their own size; an empty cold name uses the hot icon.
    bool LoadIcons(const QString& hotIcon, const QString& coldIcon = QString());
    // Takes the icons (a null cold icon means the hot one) and repaints at once.
    void SetIcons(const QIcon& hot, const QIcon& cold = QIcon(), QSize size = QSize());
    void SetTip(const QString& text, bool activate = true);
    void SetHotBackColor(const QColor& colour, bool repaint = false);
    void SetColdBackColor(const QColor& colour, bool repaint = false);
    void SetHotTextColor(const QColor& colour, bool repaint = false);
    void SetColdTextColor(const QColor& colour, bool repaint = false);
    void SetColdBorderColor(const QColor& colour, bool useBorderColors);
    void SetHotBorderColor(const QColor& colour, bool useBorderColors);
    void SetFlatBorder(bool flatBorder) { m_bFlatBorder = flatBorder; }
    void SetFlat(bool flat);
    void SetFlatFocusRect(bool draw) { m_bFlatFocusRect = draw; }
    void SetDrawText(bool draw) { m_bDrawText = draw; }
    void SetIconPlacement(int placement) { m_nIconPlacement = placement; }
    void SetTransparent(bool transparent, bool repaint = false);
    void SetHoverCursor(const QCursor& cursor) { m_hHoverCursor = cursor; }
    // A default push button: framed in black when not flat.
    void SetDefaultButton(bool isDefault);

    bool IsHot() const { return m_bHot; }
    bool IsFlat() const { return m_bFlat; }
    bool IsTransparent() const { return m_bTransparent; }
    bool IsDefaultButton() const { return m_bDefaultButton; }
    QSize IconSize() const { return QSize(m_nIconWidth, m_nIconHeight); }
    QString Tip() const { return toolTip(); }

    QSize sizeHint() const override;

    bool m_bColdBorder = true; // flat with custom borders: draw the cold border too

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Paints the button into `r` (the whole button) for its state.
    void DrawItem(QPainter& painter, const QRect& r, bool pressed, bool focused, bool disabled);

private:
    void SetHot(bool hot);
    void ResetColours();

    bool m_bHot = false;
    int m_nIconPlacement = IconLeft;
    bool m_bDrawText = true;
    bool m_bFlatBorder = true;
    bool m_bFlat = true;
    bool m_bFlatFocusRect = false;
    bool m_bUseBorderColors = false;
    std::optional<QCursor> m_hHoverCursor;
    QIcon m_hIconHot;
    QIcon m_hIconCold;
    quint8 m_nIconHeight = 0;
    quint8 m_nIconWidth = 0;
    bool m_bTransparent = false;
    bool m_bDefaultButton = false;
    QColor m_clrColdBack;
    QColor m_clrColdText;
    QColor m_clrHotBack;
    QColor m_clrHotText;
    QColor m_clrColdBorder;
    QColor m_clrHotBorder;
};
