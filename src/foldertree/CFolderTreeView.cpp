#include "foldertree/CFolderTreeView.h"

#include "app/SettingsTable.h"
#include "foldertree/CShellTreeCtrl.h"
#include "platform/ShellNamespace.h"
#include "view/CFolderWatch.h"
#include "view/CLumetraAppView.h"

#include <QFileInfo>
#include <QResizeEvent>

CFolderTreeView::CFolderTreeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CFolderTreeView"));
    m_tree = new CShellTreeCtrl(this);
    m_tree->setObjectName(QStringLiteral("9000"));
    m_tree->SetShellImageList();
    m_tree->LoadRoot();
    setFocusProxy(m_tree);
    // Open branches are watched; a change re-reads that branch alone.
    m_pWatch = new CFolderWatch(this);
    connect(m_pWatch, &CFolderWatch::FolderChanged, this, &CFolderTreeView::OnFolderChanged);
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        m_pWatch->AddFolder(m_tree->GetItemPidl(item).GetPath());
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        m_pWatch->RemoveFolder(m_tree->GetItemPidl(item).GetPath());
    });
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
    // The folder the view was given before it came up (a command-line argument), else the
    // folder listed last time; the Desktop when there is neither.
    QString start = m_pView ? m_pView->ListFolderPath() : QString();
    if (start.isEmpty())
    {
        CSettingsKey key;
        start = key.ReadString(Settings::kLastFolder).value_or(QString());
        if (!start.isEmpty() && !QFileInfo(start).isDir()) start.clear();
    }
    if (!start.isEmpty() && SelectFolder(start))
    {
        if (m_pView) m_pView->SetListFolder(start);
        return;
    }
    m_tree->setCurrentItem(root);
}

QTreeWidgetItem* CFolderTreeView::ChildFor(QTreeWidgetItem* item, const QByteArray& element) const
{
    for (int i = 0; i < item->childCount(); ++i)
        if (const ShellItemRecord* r = CShellTreeCtrl::RecordOf(item->child(i)))
            if (PidlElements(PidlLast(r->pidl.Get())).value(0) == element) return item->child(i);
    return nullptr;
}

QList<QTreeWidgetItem*> CFolderTreeView::OpenItemsFor(const QString& path) const
{
    // Walks the open branches only; a folder may be open twice (under Desktop and under Home).
    QList<QTreeWidgetItem*> found;
    QList<QTreeWidgetItem*> open;
    if (QTreeWidgetItem* root = m_tree->topLevelItem(0); root && root->isExpanded()) open.append(root);
    while (!open.isEmpty())
    {
        QTreeWidgetItem* item = open.takeLast();
        if (m_tree->GetItemPidl(item).GetPath() == path) found.append(item);
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->isExpanded()) open.append(item->child(i));
    }
    return found;
}

void CFolderTreeView::OnFolderChanged(const QString& path)
{
    for (QTreeWidgetItem* item : OpenItemsFor(path)) m_tree->RefreshChildren(item);
}

bool CFolderTreeView::SelectFolder(const QString& path)
{
    if (path.isEmpty()) return false;
    if (GetSelectedPath() == path) return true;
    CShellPidl target(CShellNamespace::IDListFromPath(path));
    QTreeWidgetItem* item = m_tree->topLevelItem(0);
    if (!target.Get() || !item) return false;
    // Down from the Desktop, one element of the list at a time.
    for (const QByteArray& element : PidlElements(target.Get()))
    {
        if (!item->isExpanded()) item->setExpanded(true); // loads the branch the first time
        QTreeWidgetItem* next = ChildFor(item, element);
        if (!next)
        {
            // Made after the branch was loaded: read it again.
            m_tree->RefreshChildren(item);
            next = ChildFor(item, element);
        }
        if (!next) break;
        item = next;
    }
    m_bFollowing = true;
    m_tree->setCurrentItem(item);
    m_bFollowing = false;
    m_tree->scrollToItem(item);
    return true;
}

QString CFolderTreeView::GetSelectedPath() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return QString();
    return m_tree->GetItemPidl(item).GetPath();
}

void CFolderTreeView::OnSelChanged(QTreeWidgetItem* item)
{
    if (!item || m_bFollowing) return;
    const QString path = m_tree->GetItemPidl(item).GetPath();
    // An item outside the file system (the computer) keeps the view's folder.
    if (!path.isEmpty() && m_pView)
    {
        m_pView->SetListFolder(path);
        if (m_bListOnSelect) m_pView->ShowList(true);
    }
}
