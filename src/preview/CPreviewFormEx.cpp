#include "preview/CPreviewFormEx.h"

#include <QPainter>
#include <QResizeEvent>

CPreviewFormEx::CPreviewFormEx(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CPreviewFormEx"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(1);
}

void CPreviewFormEx::ShowPreview(const QString& path) { Q_UNUSED(path); }

void CPreviewFormEx::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_nPaneWidth = event->size().width();
}

void CPreviewFormEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(rect().adjusted(0, 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Preview"));
}
