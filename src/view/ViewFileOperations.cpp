// Delete, Copy to and Move to of the current image file.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppDoc.h"
#include "dialogs/CDlgFileOper.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/FileOperations.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/ShellOpen.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"
#include "view/NavigationList.h"

namespace
{
// A file that was deleted, moved away or replaced must never come back from what was
// decoded ahead.
void ForgetPrefetched(const QString&) { CImageLoader::Instance().Clear(); }
} // namespace

void CLumetraAppView::OnDelete()
{
    if (m_strCurrentImagePath.isEmpty()) return;
    if (CPrompts::MessageBox(this, QStringLiteral("Are you sure you want to delete this image from the disk?"),
                             MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    const QString path = m_strCurrentImagePath;
    const FileOpResult deleted = FileOps::Delete(NativeName::FromText(path));
    if (!deleted)
    {
        CPrompts::MessageBox(this, QStringLiteral("Unable to delete the file.") + u'\n' + deleted.message, MB_ICONHAND);
        return;
    }
    OnFileGone(path);
}

bool CLumetraAppView::AskDestination(CDlgFileOper& dialog, bool copy)
{
    const QString name = Navigation::NameOf(m_strCurrentImagePath);
    dialog.m_bCopy = copy;
    dialog.m_strPrompt = (copy ? QStringLiteral("Copy the '%1' to:") : QStringLiteral("Move the '%1' to:")).arg(NativeName::Shown(name));
    dialog.m_strFileName = name;
    dialog.m_strListedFolder = m_strListFolder.isEmpty() ? Navigation::FolderOf(m_strCurrentImagePath) : m_strListFolder;
    const int result = CPrompts::Exec(&dialog, copy ? QStringLiteral("copy-to") : QStringLiteral("move-to"));
    return result == QDialog::Accepted && !dialog.m_strDestPath.isEmpty();
}

void CLumetraAppView::OnCopyTo()
{
    if (m_strCurrentImagePath.isEmpty()) return;
    CDlgFileOper dialog(this);
    if (!AskDestination(dialog, true)) return;
    FileOpResult copied;
    {
        CWaitCursor wait;
        copied = FileOps::Copy(NativeName::FromText(m_strCurrentImagePath), NativeName::FromText(dialog.m_strDestPath), true);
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
    if (m_strCurrentImagePath.isEmpty()) return;
    CDlgFileOper dialog(this);
    if (!AskDestination(dialog, false)) return;
    const QString source = m_strCurrentImagePath;
    FileOpResult moved;
    {
        CWaitCursor wait;
        moved = FileOps::Move(NativeName::FromText(source), NativeName::FromText(dialog.m_strDestPath));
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
    const QByteArray native = NativeName::FromText(path);
    int row = -1;
    for (int r = 0; r < m_wndList->GetItemCount() && row < 0; ++r)
        if (const FileItemData* item = m_wndList->GetItemData(r); item && Listing::NativePath(m_strListFolder, *item) == native)
            row = r;
    if (row < 0) return;
    const bool wasSelected = m_wndList->GetSelectedRow() == row;
    const FileItemData* item = m_wndList->GetItemData(row);
    m_wndList->DeleteItem(row);
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
        if (it->get() == item)
        {
            m_records.erase(it);
            break;
        }
    if (!wasSelected) return;
    // The selection moves on to the next image row, or back to the one before.
    int next = -1;
    for (int r = row; r < m_wndList->GetItemCount() && next < 0; ++r)
        if (m_wndList->GetItemData(r)->isImage) next = r;
    for (int r = row - 1; r >= 0 && next < 0; --r)
        if (m_wndList->GetItemData(r)->isImage) next = r;
    m_nLastSelectedRow = -1;
    if (next < 0)
    {
        m_wndList->clearSelection();
        return;
    }
    m_wndList->SelectRow(next);
    m_wndList->scrollTo(m_wndList->Model()->index(next, 0));
}
