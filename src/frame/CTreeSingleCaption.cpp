/*
 * Draws a pane's caption strip: a button-coloured background, a bottom line, an optional 16-pixel
 * icon and one line of text. A close button sits at the right end and is hidden whenever it would
 * reach the end of the text. UpdateCaption measures where the text ends, so OnSize can place the
 * button before the first paint; painting measures it again. Clicking the button calls the virtual
 * OnCloseButton.
 */
#include "frame/CTreeSingleCaption.h"

#include "frame/CCaptionButton.h"

#include <QPainter>
#include <QResizeEvent>

CTreeSingleCaption::CTreeSingleCaption(QWidget* parent) : QWidget(parent) { OnCreate(); }

CTreeSingleCaption::~CTreeSingleCaption() = default;

bool CTreeSingleCaption::Create(QWidget* parent, const QString& text, const QRect& rect, int id)
{
    // Reparents only when the parent differs.
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    UpdateCaption(text);
    setGeometry(rect);
    show();
    return true;
}

int CTreeSingleCaption::OnCreate()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_btnClose = new CCaptionButton(this);
    m_btnClose->setObjectName(QString::number(kCloseButtonId));
    m_btnClose->setFocusPolicy(Qt::NoFocus);
    // Stays hidden until OnSize finds room for it.
    m_btnClose->hide();
    const QFont captionFont = font();
    m_btnClose->SetupCaptionButton(&captionFont);
    m_btnClose->SetIcons(MakeCloseIcon(), QIcon(), QSize(16, 16));
    m_btnClose->SetTransparent(true);
    m_btnClose->m_bColdBorder = false;
    m_btnClose->SetTip(QStringLiteral("Close"));
    // Goes through the virtual call, so a subclass override such as a do-nothing handler takes
    // effect.
    connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnCloseButton(); });
    return 0;
}

void CTreeSingleCaption::UpdateCaption(const QString& text, const QIcon& icon)
{
    m_strText = text;
    m_icon = icon;
    MeasureText();
    update();
}

void CTreeSingleCaption::MeasureText()
{
    // Where the text drawing will end, known before the first paint too.
    const int left = kTextIndent + (m_icon.isNull() ? 0 : 16 + 4);
    // Text that is 60 pixels wide beside an icon ends at kTextIndent + 20 + 60 + 10.
    m_nTextRight = left + fontMetrics().horizontalAdvance(m_strText) + 10;
}

void CTreeSingleCaption::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize();
}

void CTreeSingleCaption::OnSize()
{
    if (!m_btnClose) return;
    if (!m_bShowCloseButton)
    {
        m_btnClose->hide();
        return;
    }
    const QRect r = rect();
    // 16 pixels wide, 4 in from the right end, 2 from the top and bottom.
    m_rcButton = QRect(QPoint(r.right() + 1 - 20, r.top() + 2), QPoint(r.right() - 4, r.bottom() - 2));
    // The button is hidden when its left edge is at or before the end of the text.
    if (m_rcButton.left() <= m_nTextRight)
    {
        m_btnClose->setUpdatesEnabled(false);
        m_btnClose->hide();
    }
    else
    {
        m_btnClose->setUpdatesEnabled(true);
        m_btnClose->setGeometry(m_rcButton);
        m_btnClose->show();
    }
    m_btnClose->update();
}

void CTreeSingleCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
    QRect textRect = rect();
    if (!m_icon.isNull())
    {
        const QRect iconRect(kTextIndent, (height() - 16) / 2, 16, 16);
        m_icon.paint(&p, iconRect);
        // DrawCaptionText adds kTextIndent again, which puts the text 4 pixels after the icon,
        // matching MeasureText.
        textRect.setLeft(iconRect.right() + 1 + 4 - kTextIndent);
    }
    DrawCaptionText(p, textRect);
}

void CTreeSingleCaption::DrawCaptionText(QPainter& p, QRect rect)
{
    p.save();
    p.setPen(QColor(0, 0, 0));
    p.setFont(font());
    rect.setLeft(rect.left() + kTextIndent);
    // Measured again with the painter's font, so OnSize uses what was really drawn.
    m_nTextRight = rect.left() + p.fontMetrics().horizontalAdvance(m_strText) + 10;
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strText);
    p.restore();
}
