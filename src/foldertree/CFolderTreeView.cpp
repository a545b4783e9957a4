#include "foldertree/CFolderTreeView.h"

#include "app/SettingsTable.h"
#include "foldertree/CShellTreeCtrl.h"
#include "platform/ShellNamespace.h"
#include "view/CFolderWatch.h"
#include "view/CLumetraAppView.h"

#include <QFileInfo>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

CFolderTreeView::CFolderTreeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CFolderTreeView"));
    m_tree = new CShellTreeCtrl(this);
    m_tree->setObjectName(QStringLiteral("9000"));
    m_tree->SetShellImageList();
    m_tree->LoadRoot();
    setFocusProxy(m_tree);
    m_tree->viewport()->installEventFilter(this);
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
    // The folder the view was given before it came up (a command-line argument), else the
    // folder listed last time; the Desktop when there is neither.
    QString start = m_pView ? m_pView->ListFolderPath() : QString();
    if (start.isEmpty())
    {
        CSettingsKey key;
        start = key.ReadString(Settings::kLastFolder).value_or(QString());
        if (!start.isEmpty() && !QFileInfo(start).isDir()) start.clear();
    }
    if (start.isEmpty() || !CShellPidl(CShellNamespace::IDListFromPath(start)).Get())
        start = m_tree->GetItemPidl(root).GetPath();
    if (m_pView) m_pView->SetListFolder(start);
    m_strPending = start;
    m_bDeferred = true;
    // Something is current from the start, so that focus coming to the tree picks nothing.
    m_bFollowing = true;
    m_tree->setCurrentItem(root);
    m_bFollowing = false;
    // A window already on screen shows the branches at once.
    if (IsWindowPainted() && isVisible()) FillTree();
}

bool CFolderTreeView::IsWindowPainted() const
{
    const QWindow* handle = window()->windowHandle();
    return handle && handle->isExposed();
}

void CFolderTreeView::FillTree()
{
    if (!m_bDeferred) return;
    m_bDeferred = false;
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    const QString start = std::exchange(m_strPending, QString());
    if (!root) return;
    // The view lists the starting folder already: nothing here goes back to it.
    m_bFollowing = true;
    root->setExpanded(true);
    if (start.isEmpty() || !SelectFolder(start)) m_tree->setCurrentItem(root);
    m_bFollowing = false;
    // A pane shown again is laid out after this: the selected folder is brought into view then.
    QTimer::singleShot(0, m_tree, [tree = m_tree] {
        if (QTreeWidgetItem* current = tree->currentItem()) tree->scrollToItem(current);
    });
}

void CFolderTreeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown in a window that is on screen already (the left pane brought back): read now, so
    // that the first paint of the tree is the filled one.
    if (m_bDeferred && IsWindowPainted()) FillTree();
}

bool CFolderTreeView::eventFilter(QObject* watched, QEvent* event)
{
    // The window's first paint goes out with the tree empty; the branches are read right after.
    if (m_bDeferred && !m_bFillQueued && watched == m_tree->viewport() && event->type() == QEvent::Paint)
    {
        m_bFillQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_bFillQueued = false;
            if (isVisible()) FillTree();
        });
    }
    return QWidget::eventFilter(watched, event);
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
    if (m_bDeferred)
    {
        m_strPending = path;
        return true;
    }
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
    const bool following = std::exchange(m_bFollowing, true);
    m_tree->setCurrentItem(item);
    m_bFollowing = following;
    m_tree->scrollToItem(item);
    return true;
}

QString CFolderTreeView::GetSelectedPath() const
{
    if (m_bDeferred) return m_strPending;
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
