#include "foldertree/CLazyTreeCtrl.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>

CLazyTreeCtrl::CLazyTreeCtrl(QWidget* parent) : QTreeWidget(parent), m_strLoadingText(QStringLiteral("Loading..."))
{
    connect(this, &QTreeWidget::itemExpanded, this, &CLazyTreeCtrl::OnItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CLazyTreeCtrl::OnItemCollapsed);
    // A deep selection scrolls sideways until its text shows.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { QueueKeepTextInView(); });
}

CLazyTreeCtrl::~CLazyTreeCtrl() = default;

bool CLazyTreeCtrl::NeedsReload(QTreeWidgetItem*) { return false; }
void CLazyTreeCtrl::OnExpandedAgain(QTreeWidgetItem*) {}

void CLazyTreeCtrl::DeleteChildItems(QTreeWidgetItem* item)
{
    if (!item) return;
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    qDeleteAll(children);
}

void CLazyTreeCtrl::OnItemExpanding(QTreeWidgetItem* item) { BeginExpand(item); }

void CLazyTreeCtrl::OnItemExpanded(QTreeWidgetItem* item)
{
    if (m_bCorrecting) return;
    // Qt reports the expansion once it has happened; both halves of the load run here.
    OnItemExpanding(item);
    FinishExpand(item);
    QueueKeepTextInView();
}

void CLazyTreeCtrl::OnItemCollapsed(QTreeWidgetItem* item)
{
    if (m_bCorrecting) return;
    if (NeedsReload(item)) DeleteChildItems(item);
    QueueKeepTextInView();
}

void CLazyTreeCtrl::BeginExpand(QTreeWidgetItem* item)
{
    if (item->childCount() > 0)
    {
        if (!NeedsReload(item))
        {
            m_hLoadingItem = nullptr;
            OnExpandedAgain(item);
            return;
        }
        DeleteChildItems(item);
    }
    m_hLoadingItem = item;
    setUpdatesEnabled(false);
    m_hPlaceholder = new QTreeWidgetItem(item, QStringList(m_strLoadingText));
    m_nLoadCount = 0;
}

void CLazyTreeCtrl::FinishExpand(QTreeWidgetItem* item)
{
    if (!m_hLoadingItem || m_hLoadingItem != item) return;
    setUpdatesEnabled(false);
    TakeSnapshot();
    delete m_hPlaceholder;
    m_hPlaceholder = nullptr;
    const bool ok = LoadChildren(item);
    const bool has = item->childCount() > 0;
    m_bCorrecting = true;
    if (ok)
    {
        item->setChildIndicatorPolicy(has ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        if (!has) item->setExpanded(false);
    }
    else if (!has)
    {
        // Left collapsed with its button, ready to be expanded again.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->setExpanded(false);
    }
    m_bCorrecting = false;
    DropSnapshot();
    setUpdatesEnabled(true);
    // Bring the new children into view, keeping the expanded item itself visible.
    if (has)
    {
        scrollToItem(item->child(item->childCount() - 1), QAbstractItemView::EnsureVisible);
        if (visualItemRect(item).top() < 0) scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

// Qt paints double-buffered: drawing stays off while the branch loads, so nothing blanks.
void CLazyTreeCtrl::TakeSnapshot() { m_bSnapshot = true; }
void CLazyTreeCtrl::DropSnapshot() { m_bSnapshot = false; }

void CLazyTreeCtrl::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    QueueKeepTextInView();
}

void CLazyTreeCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    QueueKeepTextInView();
}

void CLazyTreeCtrl::QueueKeepTextInView()
{
    QTimer::singleShot(0, this, [this] { KeepCurrentTextInView(); });
}

void CLazyTreeCtrl::KeepCurrentTextInView()
{
    // As far left as the selected item's text allows: fully left when it fits, else just far
    // enough for its end to show, never past the item's own start.
    // A column widened by a branch just loaded gives the scroll bar its range first.
    executeDelayedItemsLayout();
    updateGeometries();
    QScrollBar* bar = horizontalScrollBar();
    QTreeWidgetItem* item = currentItem();
    int value = bar->minimum();
    if (item && !item->isHidden())
    {
        const QRect cell = visualItemRect(item).translated(bar->value(), 0);
        const int textRight = cell.left() + iconSize().width() + 8 + fontMetrics().horizontalAdvance(item->text(0));
        if (textRight > viewport()->width())
            value = std::min(textRight - viewport()->width(), std::max(0, cell.left() - indentation()));
    }
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}
