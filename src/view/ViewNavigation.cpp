// Next and Previous through the images of the current image's folder.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppDoc.h"
#include "foldertree/ShellText.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageFile.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"
#include "view/NavigationList.h"
#include "view/StatusLine.h"

#include <QFileInfo>

bool CLumetraAppView::AdoptNavigationFolder(const QString& path)
{
    const QString folder = Navigation::FolderOf(path);
    if (folder == m_strNavigationFolder) return false; // paths compare exactly
    m_strNavigationFolder = folder;
    return true;
}

int CLumetraAppView::BuildNavigationList(bool selectCurrent)
{
    m_navigationList.clear();
    m_nNavigationPosition = 0;
    if (m_strNavigationFolder.isEmpty()) return 0;
    m_navigationList = Navigation::BuildNames(m_strNavigationFolder);
    if (selectCurrent)
    {
        const int at = Navigation::IndexOf(m_navigationList, Navigation::NameOf(m_strCurrentImagePath));
        if (at >= 0) m_nNavigationPosition = at;
    }
    return int(m_navigationList.size());
}

bool CLumetraAppView::CanGoNext() const { return m_nNavigationPosition < int(m_navigationList.size()) - 1; }
bool CLumetraAppView::CanGoPrevious() const { return m_nNavigationPosition > 0 && !m_navigationList.isEmpty(); }

namespace
{
QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}
} // namespace

void CLumetraAppView::OnNextImage() { Step(+1, false); }
void CLumetraAppView::OnPreviousImage() { Step(-1, false); }
void CLumetraAppView::OnStepCommand(int delta) { Step(delta, true); }

void CLumetraAppView::Step(int delta, bool paced)
{
    const int position = m_nNavigationPosition + delta;
    if (m_navigationList.isEmpty() || position < 0 || position >= int(m_navigationList.size())) return;
    ShowNavigationPosition(position, paced);
}

void CLumetraAppView::ShowNavigationPosition(int position, bool paced)
{
    const bool atOnce = !paced || (!IsNavigationPending() && m_navPacer.LoadAtOnce(m_navClock.elapsed()));
    if (!atOnce && !IsNavigationPending())
    {
        // What was shown before the steps, should they end where nothing is to be loaded.
        m_strStatusBeforeSteps = m_pFrame ? m_pFrame->StatusText() : QString();
        m_strDocumentBeforeSteps = m_pDocument ? m_pDocument->GetImagePath() : QString();
    }
    m_nNavigationPosition = position;
    const QString name = m_navigationList[position];
    const QString path = Join(m_strNavigationFolder, name);
    // A file that is gone is stepped onto and nothing more happens; stepping back onto the
    // shown image loads nothing either.
    if (path.isEmpty() || !CRemoteReads::Exists(path) || path == m_strCurrentImagePath)
    {
        if (IsNavigationPending()) CancelPendingNavigation(true);
        m_navPacer.StepDone(m_navClock.elapsed());
        return;
    }
    if (atOnce)
    {
        UpdateStatusLine(LoadImageFile(path)); // the document follows the shown image
        m_navPacer.StepDone(m_navClock.elapsed());
        return;
    }
    // Steps come faster than images load: the position, the status line and the title move
    // now, the image once the steps settle.
    StartSlideShow(false);
    m_strPendingPath = path;
    ShowSteppingStatus(path);
    AdoptAsDocument(path);
    m_navTimer.start(CNavigationPacer::kSettleMs);
    m_navPacer.StepDone(m_navClock.elapsed());
}

void CLumetraAppView::ShowSteppingStatus(const QString& path)
{
    if (!m_pFrame) return;
    // From the header alone: nothing is decoded for an image that may be passed at once.
    // A file on a network mount is read on the mount's own thread.
    using Described = std::pair<ImageHeader, qint64>;
    const Described described = CRemoteReads::Bounded<Described>(NativeName::FromText(path), [path] {
        FileStamp stamp;
        return Described(ProbeImageFile(path), StampOfFile(path, &stamp) ? std::max<qint64>(0, stamp.size) : 0);
    }, Described(ImageHeader(), 0));
    const ImageHeader& header = described.first;
    const QString size = FormatFileSize(quint64(described.second), 1);
    const int position1 = m_nNavigationPosition + 1;
    const int count = int(m_navigationList.size());
    const QString name = NameForStatus(path);
    m_pFrame->SetStatusText(header.isImage ? StatusLine::Prefix(position1, count, QString(), name, size, header.width,
                                                                header.height, BitsPerPixelOf(header.pixelFormat))
                                           : QStringLiteral("%1/%2 | %3 | %4 |").arg(QString::number(position1),
                                                                                     QString::number(count), name, size));
}

bool CLumetraAppView::IsNavigationPending() const { return !m_strPendingPath.isEmpty(); }

void CLumetraAppView::FlushPendingNavigation()
{
    if (!IsNavigationPending()) return;
    const QString path = m_strPendingPath;
    m_strPendingPath.clear();
    m_navTimer.stop();
    UpdateStatusLine(LoadImageFile(path));
    m_navPacer.StepDone(m_navClock.elapsed());
}

void CLumetraAppView::SettlePendingNavigationSoon()
{
    // The navigation key was let go: the user has stopped.
    if (IsNavigationPending()) m_navTimer.start(CNavigationPacer::kReleaseSettleMs);
}

void CLumetraAppView::CancelPendingNavigation(bool restore)
{
    if (!IsNavigationPending()) return;
    m_strPendingPath.clear();
    m_navTimer.stop();
    if (!restore) return;
    if (m_pFrame) m_pFrame->SetStatusText(m_strStatusBeforeSteps);
    AdoptAsDocument(m_strDocumentBeforeSteps);
}
