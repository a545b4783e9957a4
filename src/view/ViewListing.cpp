// The folder listing, the switch between list and image, and the list's own events.
#include "view/CLumetraAppView.h"

#include "foldertree/CFolderTreeView.h"
#include "foldertree/ShellText.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"
#include "platform/ShellNamespace.h"
#include "platform/ShellOpen.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"
#include "view/CFolderWatch.h"
#include "view/NavigationList.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

namespace
{
// Sort direction shared across this file: -1 at start and for each newly clicked column, negated
// when the same column is clicked again; InsertRowSorted and SortRows both take it.
int g_nSortDirection = -1;

// True when lstat succeeds on the raw name bytes, so a symbolic link counts even when its target
// is gone.
bool Exists(const QByteArray& native)
{
    struct stat st;
    return ::lstat(native.constData(), &st) == 0;
}
} // namespace

// Rebuilds every row, taking the tree's folder when none is set, and returns the record count (0
// with no folder). m_records owns each item; the list only holds pointers to them.
int CLumetraAppView::ListFolder()
{
    if (m_strListFolder.isEmpty() && m_pLeftPane) m_strListFolder = m_pLeftPane->GetSelectedFolder();
    if (m_strListFolder.isEmpty()) return 0;
    CWaitCursor wait;
    CCustomListCtrl* list = List();
    // While this is false, OnListItemChanged ignores the selection signals raised as rows are
    // replaced.
    m_bListingComplete = false;
    list->DeleteAllItems();
    m_records.clear();
    m_nLastSelectedRow = -1;
    const QRgb window = list->palette().color(QPalette::Base).rgb();
    const bool read = Listing::ReadFolder(m_strListFolder, window, g_strDateTimeFormat, &m_records);
    std::vector<FileItemData*> rows;
    rows.reserve(m_records.size());
    for (const auto& r : m_records) rows.push_back(r.get());
    list->SetItems(std::move(rows));
    // Set even after a failed read, because it names the folder the rows came from;
    // SelectShownImageRow and ShowListStatus rely on it.
    m_strRowsFolder = m_strListFolder;
    m_bListingComplete = true;
    // Only a folder read without failure enables RefreshListing and is watched; a failed read
    // stops the watch.
    if (read) m_strLastListedFolder = m_strListFolder;
    m_pFolderWatch->SetFolders(read ? QStringList{m_strListFolder} : QStringList());
    // The tree shows where the list is.
    if (m_pLeftPane) m_pLeftPane->SelectFolder(m_strListFolder);
    return int(m_records.size());
}

// Brings the rows in line with the folder without a rebuild, keeping the top row and the selected
// entry. Returns how many entries were added, removed or changed, or 0 when nothing was done.
int CLumetraAppView::RefreshListing()
{
    // Only the folder of the last successful ListFolder can be compared; any other leaves the rows
    // untouched.
    if (m_strListFolder.isEmpty() || m_strListFolder != m_strLastListedFolder) return 0;
    CCustomListCtrl* list = List();
    CFileListModel* model = list->Model();
    Listing::FolderChanges changes;
    if (!Listing::CompareFolder(m_strListFolder, model->Rows(), &changes) || changes.IsEmpty()) return 0;
    FileItemList fresh;
    const QRgb window = list->palette().color(QPalette::Base).rgb();
    // Only added and changed entries are read again; removed ones are dropped by name.
    Listing::ReadEntries(m_strListFolder, changes.added + changes.changed, window, g_strDateTimeFormat, &fresh);

    // The row at the viewport's top-left is the first visible one; its item is looked for again
    // after the rows move.
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    const FileItemData* topItem = list->GetItemData(top.isValid() ? top.row() : -1);
    const FileItemData* selected = list->GetItemData(list->GetSelectedRow());
    const QSet<QByteArray> removed(changes.removed.cbegin(), changes.removed.cend());
    // A top item that is about to be removed could not be scrolled back to.
    if (topItem && removed.contains(topItem->nativeName)) topItem = nullptr;
    bool selectedChanged = false;
    // Rows going away or coming are not the user's selection changes.
    m_bListingComplete = false;
    model->RemoveRowsNamed(removed);
    QHash<QByteArray, FileItemData*> shown;
    for (FileItemData* row : model->Rows()) shown.insert(row->nativeName, row);
    // The records of the rows that went are freed now, not at the next listing.
    if (!removed.isEmpty())
    {
        // Every record that no remaining row points to is erased, not only those of this change's
        // removed names.
        QSet<const FileItemData*> live;
        for (const FileItemData* row : model->Rows()) live.insert(row);
        m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                       [&](const std::unique_ptr<FileItemData>& r) { return !live.contains(r.get()); }),
                        m_records.end());
    }
    for (auto& item : fresh)
    {
        // QHash::value gives null for an unknown name, so only names already shown are overwritten
        // in place.
        if (FileItemData* old = shown.value(item->nativeName))
        {
            selectedChanged |= old == selected;
            *old = std::move(*item); // the record stays where rows and selection point to it
            continue;
        }
        FileItemData* added = item.get();
        m_records.push_back(std::move(item));
        model->InsertRowSorted(added, m_nSortColumn, g_nSortDirection);
    }
    model->RowsUpdated();
    m_bListingComplete = true;
    m_nLastSelectedRow = list->GetSelectedRow(); // the same entry, perhaps at another row now
    // Scrolls so the entry that was on top is on top again, wherever it now sits.
    if (topItem)
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemData(row) == topItem)
            {
                list->scrollTo(model->index(row, 0), QAbstractItemView::PositionAtTop);
                break;
            }
    // The selected file itself changed: describe and preview it again.
    if (selectedChanged)
    {
        // Forgetting the last row lets the row != m_nLastSelectedRow test in OnListItemChanged
        // pass for the same row, so its status and preview are rebuilt.
        m_nLastSelectedRow = -1;
        OnListItemChanged(list->GetSelectedRow());
    }
    // For example, 2 added, 1 removed and 1 changed returns 4.
    return int(changes.added.size() + changes.removed.size() + changes.changed.size());
}

// The list face lists the folder afresh on each switch and highlights the current image's row, or
// names the folder when no row is selected. The image face resets zoom to 100% and loads the
// current image again.
void CLumetraAppView::ShowList(bool list)
{
    FlushPendingNavigation();
    if (list)
    {
        ListFolder();
        if (m_pFrame) m_pFrame->SetLeftPaneHidden(false);
        List()->show();
        m_wndImage->hide();
        SelectCurrentImageRow();
        if (List()->GetSelectedRow() < 0) ShowListStatus();
        return;
    }
    ShowImageFace();
    m_wndImage->SetZoom(100);
    if (!m_strCurrentImagePath.isEmpty()) UpdateStatusLine(LoadImageFile(m_strCurrentImagePath));
}

void CLumetraAppView::ShowImageFace()
{
    if (m_pFrame) m_pFrame->SetLeftPaneHidden(true);
    if (m_wndList) m_wndList->hide();
    m_wndImage->show();
    // The splitter lays out the freed column later; the view takes its new size now.
    if (parentWidget()) QCoreApplication::sendPostedEvents(parentWidget(), QEvent::LayoutRequest);
}

// Only a different, non-empty folder changes anything. In the list face it is listed and the
// image's row is shown; otherwise only the tree follows.
void CLumetraAppView::FollowImageFolder()
{
    // An image opened from elsewhere brings the list and the tree to its folder.
    if (m_strCurrentImagePath.isEmpty()) return;
    const QString folder = Navigation::FolderOf(m_strCurrentImagePath);
    if (folder.isEmpty() || folder == m_strListFolder) return;
    m_strListFolder = folder;
    if (IsListVisible())
    {
        ListFolder();
        SelectCurrentImageRow();
    }
    else if (m_pLeftPane)
        m_pLeftPane->SelectFolder(folder);
}

// ShowList already highlights a listed image's row; SelectShownImageRow then also clears the
// selection when the image is not among the rows.
void CLumetraAppView::ReturnToList()
{
    // The list comes back where the image that was shown lives.
    if (!m_strCurrentImagePath.isEmpty()) m_strListFolder = Navigation::FolderOf(m_strCurrentImagePath);
    ShowList(true);
    SelectShownImageRow();
}

// A linear scan that compares each row's full native path with the given bytes, where imagesOnly
// skips non-image rows. The first match wins, and -1 means none.
int CLumetraAppView::ListedRow(const QByteArray& native, bool imagesOnly)
{
    CCustomListCtrl* list = List();
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (const FileItemData* item = list->GetItemData(row);
            item && (item->isImage || !imagesOnly) && Listing::NativePath(m_strListFolder, *item) == native)
            return row;
    return -1;
}

void CLumetraAppView::RevealRow(int row)
{
    CCustomListCtrl* list = List();
    list->SelectRow(row);
    list->scrollTo(list->Model()->index(row, 0));
}

void CLumetraAppView::SelectShownImageRow()
{
    if (!m_strCurrentImagePath.isEmpty()) m_strListFolder = Navigation::FolderOf(m_strCurrentImagePath);
    CCustomListCtrl* list = List();
    // Rows from another folder, or no rows at all, are read again before the shown image's row is
    // looked up.
    if (m_strRowsFolder != m_strListFolder || list->GetItemCount() == 0) ListFolder();
    const QByteArray current = NativeName::FromText(m_strCurrentImagePath);
    if (const int row = current.isEmpty() ? -1 : ListedRow(current, true); row >= 0)
    {
        if (list->GetSelectedRow() != row) list->SelectRow(row); // previewed and described
        else ShowRowStatus(row, true);
        list->scrollTo(list->Model()->index(row, 0));
        return;
    }
    // Nothing shown is listed here: nothing is highlighted, so no file command can reach a
    // row the user did not pick.
    list->clearSelection();
    // clearSelection leaves Qt's current index in place; resetting it as well leaves no row for
    // the keyboard to act on.
    list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_nLastSelectedRow = -1;
    if (m_pPreviewPane) m_pPreviewPane->ShowPreview(QString());
    ShowListStatus();
}

// Loads again only when the control holds a different file from the current one; otherwise only
// the status line is rewritten.
void CLumetraAppView::ShowCurrentImage()
{
    if (m_strCurrentImagePath.isEmpty()) return;
    // The list face may have picked another image than the control last showed.
    if (m_wndImage->ImagePath() != m_strCurrentImagePath)
        UpdateStatusLine(LoadImageFile(m_strCurrentImagePath));
    else
        UpdateStatusLine(true);
}

// The rows' folder is preferred because m_strListFolder can move on without a new listing, as
// FollowImageFolder does in the image face.
void CLumetraAppView::ShowListStatus()
{
    // With no row selected, pane 0 tells which folder is listed.
    if (m_pFrame && IsListVisible() && List()->GetSelectedRow() < 0)
        m_pFrame->SetStatusText(NativeName::Shown(m_strRowsFolder.isEmpty() ? m_strListFolder : m_strRowsFolder));
}

void CLumetraAppView::SelectCurrentImageRow()
{
    // Back from an image of this folder, the list shows where the user was.
    if (m_strCurrentImagePath.isEmpty() || !m_wndList) return;
    if (const int row = ListedRow(NativeName::FromText(m_strCurrentImagePath), true); row >= 0) RevealRow(row);
}

// Lists the file's folder and selects the file's row, image or not. Returns false when the file is
// missing or not among the rows.
bool CLumetraAppView::SelectFileInList(const QString& path)
{
    if (!CRemoteReads::Exists(path)) return false;
    const int slash = path.lastIndexOf(u'/');
    // "/photos/a.jpg" gives "/photos"; "/a.jpg", or a path with no slash, gives "/".
    m_strListFolder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    // Set before ShowList so that its SelectCurrentImageRow highlights this file when it is an
    // image.
    m_strCurrentImagePath = path;
    ShowList(true); // an image's row is selected and previewed here
    const QByteArray wanted = NativeName::FromText(path);
    const int selected = List()->GetSelectedRow();
    if (const FileItemData* item = selected >= 0 ? List()->GetItemData(selected) : nullptr;
        item && Listing::NativePath(m_strListFolder, *item) == wanted)
        return true;
    const int row = ListedRow(wanted, false);
    if (row < 0) return false;
    RevealRow(row);
    return true;
}

void CLumetraAppView::OnToggleList()
{
    if (IsListVisible()) ShowList(false);
    else ReturnToList();
}

// The list widget is only touched when it is to be shown or already exists.
void CLumetraAppView::ShowFaces(bool list)
{
    if (list || m_wndList) List()->setVisible(list);
    m_wndImage->setVisible(!list);
}

void CLumetraAppView::OnListDblClk()
{
    const int row = List()->GetSelectedRow();
    if (row < 0) return;
    const FileItemData* item = List()->GetItemData(row);
    if (!item) return;
    const QByteArray native = Listing::NativePath(m_strListFolder, *item);
    // A vanished entry is reported and its row dropped instead of being opened.
    if (!Exists(native))
    {
        CPrompts::MessageBox(this, QStringLiteral("The file does not exists."), MB_ICONEXCLAMATION);
        List()->DeleteItem(row); // its record lives until the next listing
        return;
    }
    // The path carries the entry's own bytes, also when they are not valid UTF-8.
    const QString path = NativeName::ToText(native);
    // Non-image rows go to ShellOpen; an image becomes current, and the image face loads it.
    if (!item->isImage)
    {
        ShellOpen(path, QString(), false);
        return;
    }
    m_strCurrentImagePath = path;
    ShowList(false);
}

// Follows the list's selection: an image row is previewed, described and made current, and any
// other row clears the current image. Nothing happens while a listing is in progress or when the
// row is the one already handled.
void CLumetraAppView::OnListItemChanged(int row)
{
    CWaitCursor wait;
    if (!m_bListingComplete) return;
    if (row >= 0 && row < List()->GetItemCount() && row != m_nLastSelectedRow)
    {
        const FileItemData* item = List()->GetItemData(row);
        if (item && !item->isImage)
        {
            m_strCurrentImagePath.clear();
            if (m_pPreviewPane)
            {
                ShowRowStatus(row, false);
                m_pPreviewPane->ShowPreview(QString());
            }
        }
        else if (item)
        {
            const QByteArray native = Listing::NativePath(m_strListFolder, *item);
            // An image row whose file has gone changes nothing: the preview, status and current
            // path stay as they were.
            if (Exists(native))
            {
                const QString path = NativeName::ToText(native);
                if (m_pPreviewPane) m_pPreviewPane->ShowPreview(path);
                m_strCurrentImagePath = path;
                ShowRowStatus(row, true);
            }
        }
    }
    // Nothing picked, nothing previewed.
    if (row < 0 && m_nLastSelectedRow >= 0 && m_pPreviewPane) m_pPreviewPane->ShowPreview(QString());
    m_nLastSelectedRow = row;
    if (row < 0) ShowListStatus();
}

// Writes "name | size | properties | type" for an image row, with the full path as the name when
// m_bShowFullPath is set; any other row empties the status.
void CLumetraAppView::ShowRowStatus(int row, bool isImage)
{
    if (!m_pFrame) return;
    const FileItemData* item = List()->GetItemData(row);
    if (!item || !isImage)
    {
        m_pFrame->SetStatusText(QString());
        return;
    }
    const QString name = m_bShowFullPath ? NativeName::Shown(NativeName::ToText(Listing::NativePath(m_strListFolder, *item))) : item->name;
    m_pFrame->SetStatusText(QStringLiteral("%1 | %2 | %3 | %4")
                                .arg(name, FormatFileSize(item->size, 1), item->properties, item->typeName));
}

void CLumetraAppView::OnListParentFolder()
{
    if (m_strListFolder.isEmpty() || m_strListFolder == QLatin1String("/")) return;
    const QString child = m_strListFolder;
    // "/photos/2020" gives "/photos"; "/photos" gives empty text, which becomes "/".
    QString parent = Navigation::FolderOf(child);
    if (parent.isEmpty()) parent = QStringLiteral("/");
    m_strListFolder = parent;
    ListFolder();
    // The folder we came from is the selected row.
    const QString name = Navigation::NameOf(child);
    for (int row = 0; row < List()->GetItemCount(); ++row)
        if (const FileItemData* item = List()->GetItemData(row); item && item->isFolder && item->name == name)
        {
            List()->SelectRow(row);
            List()->scrollTo(List()->Model()->index(row, 0));
            break;
        }
}

void CLumetraAppView::OnListColumnClick(int column)
{
    // Clicking column 2 twice gives -1, then 1; switching to column 3 starts again at -1.
    g_nSortDirection = column == m_nSortColumn ? -g_nSortDirection : -1;
    m_nSortColumn = column;
    List()->ShowSortMark(column, g_nSortDirection);
    List()->Model()->SortRows(column, g_nSortDirection);
}
