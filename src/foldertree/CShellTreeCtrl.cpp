/*
 * Builds the folder tree from the shell namespace: LoadRoot makes the Desktop item, and each
 * branch is enumerated when the lazy base class asks for its children. Every item is a private
 * item type that owns a record holding a reference to its containing folder and its absolute
 * identifier list, so deleting an item releases its folder. Children are created detached, sorted
 * on keys that FillItemInfo computes once per item, then added together. RefreshChildren later
 * merges a re-read folder into a loaded branch by matching each child's own list element. The
 * column width only ever grows to fit new items.
 */
#include "foldertree/CShellTreeCtrl.h"

#include "foldertree/CSystemImageList.h"
#include "platform/ShellNamespace.h"

#include <QHash>
#include <QHeaderView>

#include <algorithm>

namespace
{
// An item that owns its record: the record goes when the item goes.
class CShellTreeItem : public QTreeWidgetItem
{
public:
    std::unique_ptr<ShellItemRecord> record;
};
} // namespace

// Balances the AddRef in InsertShellItem, one per record.
ShellItemRecord::~ShellItemRecord()
{
    if (parentFolder) parentFolder->Release();
}

CShellTreeCtrl::CShellTreeCtrl(QWidget* parent) : CLazyTreeCtrl(parent), m_pDesktop(CShellFolder::Desktop())
{
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    // The column grows to the widest item as branches load (measuring every item on each
    // layout would cost a large folder dearly).
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(true); // hot-tracked items under the mouse
}

CShellTreeCtrl::~CShellTreeCtrl()
{
    blockSignals(true); // taking the items down is not a selection change
    clear();            // records release their folders before the desktop folder goes
    m_pDesktop->Release();
}

void CShellTreeCtrl::SetShellImageList() { setIconSize(QSize(16, 16)); }

void CShellTreeCtrl::LoadRoot()
{
    CShellAllocator::Acquire();
    // The Desktop's list is only the two zero bytes of its terminator, so its PidlSize is 0, which
    // EnumerateChildren and RefreshChildren test to use m_pDesktop itself instead of binding;
    // `owner` frees this allocation when LoadRoot returns, after InsertShellItem has made the
    // root's own copy.
    auto* desktop = static_cast<LPITEMIDLIST>(CShellAllocator::Alloc(2));
    CShellAllocator::Release();
    std::memset(desktop, 0, 2);
    CShellPidl owner(desktop);
    WidenFor({InsertShellItem(nullptr, m_pDesktop, nullptr, desktop)});
}

ShellItemRecord* CShellTreeCtrl::RecordOf(QTreeWidgetItem* item)
{
    // dynamic_cast yields null for items InsertShellItem did not make, such as the base class's
    // "Loading..." placeholder, so callers must handle a null record.
    auto* shellItem = dynamic_cast<CShellTreeItem*>(item);
    return shellItem ? shellItem->record.get() : nullptr;
}

CShellPidl CShellTreeCtrl::GetItemPidl(QTreeWidgetItem* item) const
{
    const ShellItemRecord* r = RecordOf(item);
    // The copy belongs to the returned CShellPidl; the item's own list stays with the record.
    return r ? CShellPidl(PidlCopy(r->pidl.Get())) : CShellPidl();
}

QTreeWidgetItem* CShellTreeCtrl::InsertShellItem(QTreeWidgetItem* parentItem, CShellFolder* parentFolder,
                                                 LPCITEMIDLIST parentList, LPCITEMIDLIST childList, bool attach)
{
    auto* item = new CShellTreeItem;
    item->record = std::make_unique<ShellItemRecord>();
    // The record keeps the folder alive after the enumeration that produced the item has released
    // its own reference.
    parentFolder->AddRef();
    item->record->parentFolder = parentFolder;
    item->record->pidl.Attach(PidlConcat(parentList, childList)); // the root's list is a copy of the Desktop's
    // Runs before the item joins the tree, so sortRank and sortName are set by the time
    // EnumerateChildren sorts the detached items.
    FillItemInfo(item);
    if (attach)
    {
        if (parentItem) parentItem->addChild(item);
        else addTopLevelItem(item);
    }
    return item;
}

void CShellTreeCtrl::FillItemInfo(QTreeWidgetItem* item)
{
    ShellItemRecord* r = RecordOf(item);
    if (!r) return;
    LPCITEMIDLIST relative = PidlLast(r->pidl.Get());
    CShellString name;
    STRRET* ret = name.PrepareStrRet(relative, STRRET_WSTR);
    QString text;
    // An unreadable name leaves the text empty; a readable one is cut to 259 characters.
    if (r->parentFolder->GetDisplayNameOf(relative, SHGDN_INFOLDER | SHGDN_INCLUDE_NONFILESYS, ret))
        text = name.ToString().left(259);
    item->setText(0, text);

    // One query for everything the item shows; sub-folders are not looked for on removable
    // or network media.
    unsigned attrs = SFGAO_GHOSTED | SFGAO_SHARE | SFGAO_LINK | SFGAO_FOLDER | SFGAO_REMOVABLE | SFGAO_HASSUBFOLDER;
    // attrs goes in with the bits wanted and is read back after the call.
    r->parentFolder->GetAttributesOf(relative, &attrs);
    if (attrs & SFGAO_GHOSTED) item->setForeground(0, QBrush(QColor(128, 128, 128)));
    // Share wins over link: an item with both gets overlay 1.
    const int overlay = (attrs & SFGAO_SHARE) ? 1 : ((attrs & SFGAO_LINK) ? 2 : 0);
    const QString closed = r->parentFolder->IconNameOf(relative, false);
    const QString open = (attrs & SFGAO_FOLDER) ? r->parentFolder->IconNameOf(relative, true) : closed;
    item->setIcon(0, CSystemImageList::FolderIcon(closed, open, overlay));
    if (attrs & SFGAO_LINK) item->setToolTip(0, QStringLiteral("Link to a folder"));
    // Removable media get a button without the sub-folder query counting; for example, an empty
    // folder on a removable stick still shows one.
    const bool children = (attrs & SFGAO_FOLDER) && ((attrs & SFGAO_REMOVABLE) || (attrs & SFGAO_HASSUBFOLDER));
    r->sortRank = r->parentFolder->SortRankOf(relative);
    r->sortName = text;
    item->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Rank first, names only to break ties; the result is always -1, 0 or 1.
int CShellTreeCtrl::CompareShellItems(const ShellItemRecord* a, const ShellItemRecord* b)
{
    // The folder's own order (CShellFolder::CompareIDs), from keys computed once per item.
    if (a->sortRank != b->sortRank) return a->sortRank < b->sortRank ? -1 : 1;
    const int c = CShellNamespace::CompareNames(a->sortName, b->sortName);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool CShellTreeCtrl::EnumerateChildren(QTreeWidgetItem* parentItem, LPCITEMIDLIST absolute)
{
    CShellFolder* folder = nullptr;
    // The Desktop cannot bind to itself; the AddRef makes the single Release at the end balance in
    // both branches.
    if (PidlSize(absolute) == 0)
    {
        folder = m_pDesktop;
        folder->AddRef();
    }
    else
        folder = m_pDesktop->BindToObject(absolute);
    if (!folder) return false;
    // A folder that binds but cannot be enumerated still returns true with nothing added; only a
    // failed bind returns false.
    if (CEnumIDList* list = folder->EnumObjects())
    {
        SetLoadCount(0);
        QList<QTreeWidgetItem*> items;
        LPITEMIDLIST child = nullptr;
        while (list->Next(&child))
        {
            items.append(InsertShellItem(parentItem, folder, absolute, child, false));
            AddLoadCount(1);
            // InsertShellItem concatenated a copy, so `drop` frees the enumerator's list on each
            // pass.
            CShellPidl drop(child);
        }
        list->Release();
        // Children appear in the order the folder defines, inserted in one go.
        if (GetLoadCount() > 0)
            std::stable_sort(items.begin(), items.end(), [](QTreeWidgetItem* x, QTreeWidgetItem* y) {
                return CompareShellItems(RecordOf(x), RecordOf(y)) < 0;
            });
        parentItem->addChildren(items);
        WidenFor(items);
    }
    folder->Release();
    return true;
}

void CShellTreeCtrl::RefreshChildren(QTreeWidgetItem* item)
{
    ShellItemRecord* r = RecordOf(item);
    if (!r) return;
    // The Desktop is not bound; the AddRef below gives it the same single reference a bound folder
    // carries, so either Release balances.
    CShellFolder* folder = PidlSize(r->pidl.Get()) == 0 ? m_pDesktop : m_pDesktop->BindToObject(r->pidl.Get());
    if (!folder) return;
    if (folder == m_pDesktop) folder->AddRef();
    CEnumIDList* list = folder->EnumObjects();
    if (!list)
    {
        folder->Release();
        return;
    }
    QHash<QByteArray, QTreeWidgetItem*> old;
    for (int i = 0; i < item->childCount(); ++i)
        if (const ShellItemRecord* c = RecordOf(item->child(i))) old.insert(PidlElements(PidlLast(c->pidl.Get())).value(0), item->child(i));
    QList<QTreeWidgetItem*> added;
    LPITEMIDLIST child = nullptr;
    while (list->Next(&child))
    {
        CShellPidl drop(child);
        const QByteArray key = PidlElements(child).value(0);
        // A non-zero count from remove means the child is still present; whatever is left in `old`
        // after the loop has vanished.
        if (old.remove(key)) continue; // still there: kept as it is
        added.append(InsertShellItem(item, folder, r->pidl.Get(), child, false));
    }
    list->Release();
    folder->Release();
    for (QTreeWidgetItem* gone : std::as_const(old))
    {
        // The selected folder went away (or one above it): its parent is selected instead.
        for (QTreeWidgetItem* p = currentItem(); p; p = p->parent())
            if (p == gone) setCurrentItem(item);
        delete gone;
    }
    for (QTreeWidgetItem* fresh : std::as_const(added))
    {
        // Linear insertion: the new child goes after every existing child that sorts before or
        // equal to it, so ties land after old items; for ranks 0,1,1,2 and a fresh rank-1 item
        // with an equal name, it goes at index 3. The scan also stops at the first child without a
        // record.
        int at = 0;
        while (at < item->childCount() && RecordOf(item->child(at)) &&
               CompareShellItems(RecordOf(item->child(at)), RecordOf(fresh)) <= 0)
            ++at;
        item->insertChild(at, fresh);
    }
    WidenFor(added);
    // Only ever turns the indicator on; a branch emptied by the refresh keeps its button.
    if (item->childCount() > 0) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void CShellTreeCtrl::WidenFor(const QList<QTreeWidgetItem*>& items)
{
    if (items.isEmpty()) return;
    int depth = 0;
    // Counts ancestors, so top-level items have depth 0; all items are assumed to share the first
    // one's parent.
    for (QTreeWidgetItem* p = items.first()->parent(); p; p = p->parent()) ++depth;
    const QFontMetrics fm(font());
    int widest = 0;
    for (QTreeWidgetItem* item : items) widest = std::max(widest, fm.horizontalAdvance(item->text(0)));
    // For example depth 2, indentation 20, icon 16 and widest text 100 give 3*20+16+100+16 = 192
    // pixels; the column is never narrowed.
    const int needed = (depth + 1) * indentation() + iconSize().width() + widest + 16;
    if (needed > columnWidth(0)) setColumnWidth(0, needed);
}

bool CShellTreeCtrl::LoadChildren(QTreeWidgetItem* item)
{
    ShellItemRecord* r = RecordOf(item);
    if (!r) return true;
    // Returns true when there is no record, the bind fails, or the item has no native path; only
    // items with a native path get the drive-type test.
    if (!EnumerateChildren(item, r->pidl.Get())) return true;
    const QByteArray path = r->pidl.GetNativePath();
    if (path.isEmpty()) return true;
    // Only fixed media let the button follow what was found: an empty folder on removable
    // or network media can be expanded again later.
    return CShellNamespace::DriveType(path) == DRIVE_FIXED;
}
