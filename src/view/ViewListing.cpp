// The folder listing, the switch between list and image, and the list's own events.
#include "view/CLumetraAppView.h"

#include "foldertree/ShellText.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/ShellNamespace.h"
#include "platform/ShellOpen.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

namespace
{
int g_nSortDirection = -1;

// A network folder that does not answer must not hold the program: read it on a worker and
// give up after a while (the worker finishes on its own).
bool ReadFolderBounded(const QString& folder, QRgb window, FileItemList* out)
{
    if (CShellNamespace::DriveType(NativeName::FromText(folder)) != DRIVE_REMOTE)
        return Listing::ReadFolder(folder, window, g_strDateTimeFormat, out);
    static QThreadPool* pool = new QThreadPool;
    auto result = std::make_shared<FileItemList>();
    const QString pattern = g_strDateTimeFormat;
    auto future = QtConcurrent::run(pool, [folder, window, pattern, result] {
        return Listing::ReadFolder(folder, window, pattern, result.get());
    });
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < 5000) QThread::msleep(5);
    if (!future.isFinished()) return false;
    *out = std::move(*result);
    return future.result();
}

bool Exists(const QByteArray& native)
{
    struct stat st;
    return ::lstat(native.constData(), &st) == 0;
}
} // namespace

int CLumetraAppView::ListFolder()
{
    if (m_strListFolder.isEmpty() && m_pLeftPane) m_strListFolder = m_pLeftPane->GetSelectedFolder();
    if (m_strListFolder.isEmpty()) return 0;
    CWaitCursor wait;
    m_bListingComplete = false;
    m_wndList->DeleteAllItems();
    m_records.clear();
    m_nLastSelectedRow = -1;
    const QRgb window = m_wndList->palette().color(QPalette::Base).rgb();
    ReadFolderBounded(m_strListFolder, window, &m_records);
    std::vector<FileItemData*> rows;
    rows.reserve(m_records.size());
    for (const auto& r : m_records) rows.push_back(r.get());
    m_wndList->SetItems(std::move(rows));
    m_bListingComplete = true;
    return int(m_records.size());
}

void CLumetraAppView::ShowList(bool list)
{
    FlushPendingNavigation();
    if (list)
    {
        ListFolder();
        if (m_pFrame) m_pFrame->SetLeftPaneHidden(false);
        m_wndList->show();
        m_wndImage->hide();
        SelectCurrentImageRow();
        return;
    }
    ShowImageFace();
    m_wndImage->SetZoom(100);
    if (!m_strCurrentImagePath.isEmpty()) UpdateStatusLine(LoadImageFile(m_strCurrentImagePath));
}

void CLumetraAppView::ShowImageFace()
{
    if (m_pFrame) m_pFrame->SetLeftPaneHidden(true);
    m_wndList->hide();
    m_wndImage->show();
    // The splitter lays out the freed column later; the view takes its new size now.
    if (parentWidget()) QCoreApplication::sendPostedEvents(parentWidget(), QEvent::LayoutRequest);
}

void CLumetraAppView::SelectCurrentImageRow()
{
    // Back from an image of this folder, the list shows where the user was.
    if (m_strCurrentImagePath.isEmpty()) return;
    const QByteArray current = NativeName::FromText(m_strCurrentImagePath);
    for (int row = 0; row < m_wndList->GetItemCount(); ++row)
        if (const FileItemData* item = m_wndList->GetItemData(row);
            item && item->isImage && Listing::NativePath(m_strListFolder, *item) == current)
        {
            m_wndList->SelectRow(row);
            m_wndList->scrollTo(m_wndList->Model()->index(row, 0));
            return;
        }
}

bool CLumetraAppView::SelectFileInList(const QString& path)
{
    if (!NativeName::Exists(path)) return false;
    const int slash = path.lastIndexOf(u'/');
    m_strListFolder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    m_strCurrentImagePath = path;
    ShowList(true); // an image's row is selected and previewed here
    const QByteArray wanted = NativeName::FromText(path);
    const int selected = m_wndList->GetSelectedRow();
    if (const FileItemData* item = selected >= 0 ? m_wndList->GetItemData(selected) : nullptr;
        item && Listing::NativePath(m_strListFolder, *item) == wanted)
        return true;
    for (int row = 0; row < m_wndList->GetItemCount(); ++row)
        if (const FileItemData* item = m_wndList->GetItemData(row); item && Listing::NativePath(m_strListFolder, *item) == wanted)
        {
            m_wndList->SelectRow(row);
            m_wndList->scrollTo(m_wndList->Model()->index(row, 0));
            return true;
        }
    return false;
}

void CLumetraAppView::ShowFaces(bool list)
{
    m_wndList->setVisible(list);
    m_wndImage->setVisible(!list);
}

void CLumetraAppView::OnListDblClk()
{
    const int row = m_wndList->GetSelectedRow();
    if (row < 0) return;
    const FileItemData* item = m_wndList->GetItemData(row);
    if (!item) return;
    const QByteArray native = Listing::NativePath(m_strListFolder, *item);
    if (!Exists(native))
    {
        CPrompts::MessageBox(this, QStringLiteral("The file does not exists."), MB_ICONEXCLAMATION);
        m_wndList->DeleteItem(row); // its record lives until the next listing
        return;
    }
    // The path carries the entry's own bytes, also when they are not valid UTF-8.
    const QString path = NativeName::ToText(native);
    if (!item->isImage)
    {
        ShellOpen(path, QString(), false);
        return;
    }
    m_strCurrentImagePath = path;
    ShowList(false);
}

void CLumetraAppView::OnListItemChanged(int row)
{
    CWaitCursor wait;
    if (!m_bListingComplete) return;
    if (row >= 0 && row < m_wndList->GetItemCount() && row != m_nLastSelectedRow)
    {
        const FileItemData* item = m_wndList->GetItemData(row);
        if (item && !item->isImage)
        {
            m_strCurrentImagePath.clear();
            if (m_pPreviewPane)
            {
                ShowRowStatus(row, false);
                m_pPreviewPane->ShowPreview(QString());
            }
        }
        else if (item && m_pPreviewPane)
        {
            const QByteArray native = Listing::NativePath(m_strListFolder, *item);
            if (Exists(native))
            {
                const QString path = NativeName::ToText(native);
                m_pPreviewPane->ShowPreview(path);
                m_strCurrentImagePath = path;
                ShowRowStatus(row, true);
            }
        }
    }
    m_nLastSelectedRow = row;
}

void CLumetraAppView::ShowRowStatus(int row, bool isImage)
{
    if (!m_pFrame) return;
    const FileItemData* item = m_wndList->GetItemData(row);
    if (!item || !isImage)
    {
        m_pFrame->SetStatusText(QString());
        return;
    }
    const QString name = m_bShowFullPath ? NativeName::Shown(NativeName::ToText(Listing::NativePath(m_strListFolder, *item))) : item->name;
    m_pFrame->SetStatusText(QStringLiteral("%1 | %2 | %3 | %4")
                                .arg(name, FormatFileSize(item->size, 1), item->properties, item->typeName));
}

void CLumetraAppView::OnListColumnClick(int column)
{
    g_nSortDirection = column == m_nSortColumn ? -g_nSortDirection : -1;
    m_nSortColumn = column;
    m_wndList->ShowSortMark(column, g_nSortDirection);
    m_wndList->Model()->SortRows(column, g_nSortDirection);
}
