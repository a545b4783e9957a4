#include "foldertree/CFolderTreeView.h"

#include "foldertree/CShellTreeCtrl.h"
#include "view/CLumetraAppView.h"

#include <QResizeEvent>

CFolderTreeView::CFolderTreeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CFolderTreeView"));
    m_tree = new CShellTreeCtrl(this);
    m_tree->setObjectName(QStringLiteral("9000"));
    m_tree->SetShellImageList();
    m_tree->LoadRoot();
    setFocusProxy(m_tree);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) { OnSelChanged(now); });
}

CFolderTreeView::~CFolderTreeView()
{
    // The tree clears itself as it goes; no selection may reach the view from here on.
    m_tree->disconnect(this);
}

void CFolderTreeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_tree->setGeometry(0, 0, event->size().width(), event->size().height());
}

void CFolderTreeView::OnInitialUpdate()
{
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    if (!root) return;
    root->setExpanded(true);
    m_tree->setCurrentItem(root);
}

QString CFolderTreeView::GetSelectedPath() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return QString();
    return m_tree->GetItemPidl(item).GetPath();
}

void CFolderTreeView::OnSelChanged(QTreeWidgetItem* item)
{
    if (!item) return;
    const QString path = m_tree->GetItemPidl(item).GetPath();
    // An item outside the file system (the computer) keeps the view's folder.
    if (!path.isEmpty() && m_pView)
    {
        m_pView->SetListFolder(path);
        if (m_bListOnSelect) m_pView->ShowList(true);
    }
}
