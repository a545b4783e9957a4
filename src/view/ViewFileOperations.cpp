// Delete (to the trash as an option, with Undo Delete), Copy to and Move to of the current image file.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "dialogs/CDlgFileOper.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/FileOperations.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/ShellOpen.h"
#include "platform/Trash.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"
#include "view/FolderListing.h"
#include "view/NavigationList.h"

namespace
{
// A file that was deleted, moved away or replaced must never come back from what was
// decoded ahead.
void ForgetPrefetched(const QString&) { CImageLoader::Instance().Clear(); }
} // namespace

QString CLumetraAppView::FileCommandTarget() const
{
    if (!IsListVisible()) return m_strCurrentImagePath;
    const FileItemData* item = m_wndList->GetItemData(m_wndList->GetSelectedRow());
    if (!item || !item->isImage) return QString();
    return NativeName::ToText(Listing::NativePath(m_strListFolder, *item));
}

void CLumetraAppView::OnDelete()
{
    StartSlideShow(false); // the slide on screen stays the one asked about
    const QString path = FileCommandTarget();
    if (path.isEmpty()) return;
    const bool toTrash = m_bDeleteToTrash;
    // The question names the file a Yes removes.
    const QString question = toTrash ? QStringLiteral("Are you sure you want to move this image to the trash?")
                                     : QStringLiteral("Are you sure you want to delete this image from the disk?");
    if (CPrompts::MessageBox(this, question + u'\n' + NativeName::Shown(Navigation::NameOf(path)),
                             MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    TrashedFile trashed;
    const FileOpResult deleted = toTrash ? Trash::MoveToTrash(NativeName::FromText(path), &trashed)
                                         : FileOps::Delete(NativeName::FromText(path));
    if (!deleted)
    {
        CPrompts::MessageBox(this,
                             toTrash ? QStringLiteral("Unable to move the file to the trash.") + u'\n' + deleted.Text()
                                     : QStringLiteral("Unable to delete the file.") + u'\n' + deleted.message,
                             MB_ICONHAND);
        return;
    }
    if (toTrash) m_lastTrashed = trashed;
    OnFileGone(path);
}

void CLumetraAppView::OnUndoDelete()
{
    if (!m_lastTrashed) return;
    StartSlideShow(false);
    const FileOpResult restored = Trash::Restore(*m_lastTrashed);
    if (!restored)
    {
        CPrompts::MessageBox(this, QStringLiteral("Unable to undo the delete.") + u'\n' + restored.Text(), MB_ICONHAND);
        // Only a file that is still in the trash can be tried again.
        if (!FileOps::Exists(m_lastTrashed->file)) m_lastTrashed.reset();
        return;
    }
    const QString path = NativeName::ToText(m_lastTrashed->original);
    m_lastTrashed.reset();
    ForgetPrefetched(path);
    if (IsListVisible() && Navigation::FolderOf(path) == m_strListFolder)
    {
        // Back in the listed folder: its row is read again and highlighted.
        RefreshListing();
        if (const int row = ListedRow(NativeName::FromText(path), false); row >= 0) RevealRow(row);
        return;
    }
    // Shown as an opened file is; the folder stepped through is read again to hold it.
    if (Navigation::FolderOf(path) == m_strNavigationFolder) m_strNavigationFolder.clear();
    if (auto* app = CLumetraAppApp::Instance()) app->OpenDocumentFile(path);
}

bool CLumetraAppView::AskDestination(CDlgFileOper& dialog, const QString& path, bool copy)
{
    const QString name = Navigation::NameOf(path);
    dialog.m_bCopy = copy;
    dialog.m_strPrompt = (copy ? QStringLiteral("Copy the '%1' to:") : QStringLiteral("Move the '%1' to:")).arg(NativeName::Shown(name));
    dialog.m_strFileName = name;
    dialog.m_strListedFolder = m_strListFolder.isEmpty() ? Navigation::FolderOf(path) : m_strListFolder;
    const int result = CPrompts::Exec(&dialog, copy ? QStringLiteral("copy-to") : QStringLiteral("move-to"));
    return result == QDialog::Accepted && !dialog.m_strDestPath.isEmpty();
}

void CLumetraAppView::OnCopyTo()
{
    StartSlideShow(false);
    const QString source = FileCommandTarget();
    if (source.isEmpty()) return;
    CDlgFileOper dialog(this);
    if (!AskDestination(dialog, source, true)) return;
    FileOpResult copied;
    {
        CWaitCursor wait;
        copied = FileOps::Copy(NativeName::FromText(source), NativeName::FromText(dialog.m_strDestPath), true);
    }
    if (!copied)
    {
        ShowLastError(this, copied.Text());
        return;
    }
    ForgetPrefetched(dialog.m_strDestPath); // an image it replaced
    if (dialog.m_bOpenFolder) ShellOpen(dialog.m_strFolder, QString(), true);
}

void CLumetraAppView::OnMoveTo()
{
    StartSlideShow(false);
    const QString source = FileCommandTarget();
    if (source.isEmpty()) return;
    CDlgFileOper dialog(this);
    if (!AskDestination(dialog, source, false)) return;
    FileOpResult moved;
    {
        CWaitCursor wait;
        // A file the user agreed to replace is replaced; any other that appeared meanwhile is kept.
        const QByteArray from = NativeName::FromText(source), to = NativeName::FromText(dialog.m_strDestPath);
        moved = dialog.m_bReplace ? FileOps::MoveReplacing(from, to) : FileOps::Move(from, to);
    }
    if (!moved)
    {
        ShowLastError(this, moved.Text());
        return;
    }
    if (dialog.m_bOpenFolder) ShellOpen(dialog.m_strFolder, QString(), true);
    OnFileGone(source);
}

void CLumetraAppView::OnFileGone(const QString& path)
{
    ForgetPrefetched(path);
    // The navigation list loses the name, so counts and positions stay right.
    int removedAt = -1;
    if (Navigation::FolderOf(path) == m_strNavigationFolder)
        removedAt = int(m_navigationList.indexOf(Navigation::NameOf(path)));
    const bool wasCurrent = removedAt >= 0 && removedAt == m_nNavigationPosition;
    if (removedAt >= 0)
    {
        m_navigationList.removeAt(removedAt);
        if (removedAt < m_nNavigationPosition) --m_nNavigationPosition;
        m_nNavigationPosition = std::max(0, std::min(m_nNavigationPosition, int(m_navigationList.size()) - 1));
    }
    if (IsListVisible())
        RemoveListedFile(path);
    else if (wasCurrent)
    {
        // The next image takes its place; after the last one, the one before it.
        if (removedAt < int(m_navigationList.size())) ShowNavigationPosition(removedAt, false);
        else if (removedAt > 0) ShowNavigationPosition(removedAt - 1, false);
    }
    if (m_strCurrentImagePath != path) return;
    // Nothing took its place.
    m_strCurrentImagePath.clear();
    if (m_pDocument) m_pDocument->SetImagePath(QString());
    if (IsListVisible())
    {
        if (m_pPreviewPane) m_pPreviewPane->ShowPreview(QString());
    }
    else
    {
        m_wndImage->ClearImage();
        RepaintImageNow();
    }
    if (m_pFrame) m_pFrame->SetStatusText(QString());
}

void CLumetraAppView::RemoveListedFile(const QString& path)
{
    if (!m_wndList) return; // nothing listed
    const int row = ListedRow(NativeName::FromText(path), false);
    if (row < 0) return;
    CCustomListCtrl* list = List();
    const bool wasSelected = list->GetSelectedRow() == row;
    const FileItemData* item = list->GetItemData(row);
    list->DeleteItem(row);
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
        if (it->get() == item)
        {
            m_records.erase(it);
            break;
        }
    if (!wasSelected) return;
    // The selection moves on to the next image row, or back to the one before.
    int next = -1;
    for (int r = row; r < list->GetItemCount() && next < 0; ++r)
        if (list->GetItemData(r)->isImage) next = r;
    for (int r = row - 1; r >= 0 && next < 0; --r)
        if (list->GetItemData(r)->isImage) next = r;
    m_nLastSelectedRow = -1;
    if (next < 0)
    {
        list->clearSelection();
        return;
    }
    RevealRow(next);
}
