// Loading an image into the control and describing it in the status line.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppDoc.h"
#include "foldertree/ShellText.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/NativeName.h"
#include "platform/WaitCursor.h"
#include "view/CCustomListCtrl.h"
#include "view/NavigationList.h"
#include "view/StatusLine.h"

#include <QTimer>
#include <QWindow>

namespace
{
QString g_strFailedPath; // the file of the last failed load, named by the status line
}

void CLumetraAppView::RepaintImageNow()
{
    m_wndImage->viewport()->update();
    if (m_wndImage->isVisible() && m_wndImage->updatesEnabled()) m_wndImage->viewport()->repaint();
}

void CLumetraAppView::ApplyViewMode()
{
    switch (m_nViewMode)
    {
    case 1: m_wndImage->BestFit(); break;
    case 2: m_wndImage->FitToWindow(); break;
    default: m_wndImage->SetZoom(100); break;
    }
}

bool CLumetraAppView::LoadImageFile(const QString& path)
{
    if (!m_bShowingSlide) StartSlideShow(false);
    // A load replaces whatever the steps through the folder were about to load.
    CancelPendingNavigation(false);
    // Drawing is off while the image loads and fits, so it appears once, already fitted.
    m_wndImage->setUpdatesEnabled(false);
    CWaitCursor wait;
    if (!m_wndImage->LoadImage(path))
    {
        m_wndImage->setUpdatesEnabled(true);
        OnLoadFailed(path);
        return false;
    }
    m_strCurrentImagePath = path;
    if (AdoptNavigationFolder(path))
        BuildNavigationList(true);
    else if (const int at = Navigation::IndexOf(m_navigationList, Navigation::NameOf(path)); at >= 0)
        m_nNavigationPosition = at; // an image of the same folder: Next and Previous step from it
    ApplyViewMode();
    UpdateStatusLine(true);
    AdoptAsDocument(path);
    m_wndImage->setUpdatesEnabled(true);
    RepaintImageNow();
    PrefetchNeighbours();
    return true;
}

void CLumetraAppView::OnLoadFailed(const QString& path)
{
    RepaintImageNow();
    m_strCurrentImagePath.clear();
    g_strFailedPath = path;
    if (m_pFrame)
    {
        m_pFrame->SetStatusText(QString::fromLatin1(StatusLine::kLoadFailed));
        m_pFrame->SetLeftPaneHidden(true);
        if (m_wndList) m_wndList->hide();
        m_wndImage->SetZoom(100);
        m_wndImage->show();
    }
    AdoptAsDocument(path);
}

void CLumetraAppView::OnImageEvent1(long, const QString&)
{
    // The header was read, the pixels then failed to decode: the image is not loaded after
    // all, and the view says so as for any file that cannot be loaded.
    const QString path = m_wndImage->ImagePath();
    if (!m_wndImage->DecodeFailed() || path.isEmpty() || path != m_strCurrentImagePath) return;
    OnLoadFailed(path);
    UpdateStatusLine(false);
    if (m_pFrame) m_pFrame->UpdateCommandUI();
}

void CLumetraAppView::AdoptAsDocument(const QString& path)
{
    // What the image face shows is the document: the title names it and Reload reloads it.
    if (!m_pDocument || path.isEmpty()) return;
    m_pDocument->SetImagePath(path);
    if (m_pDocument->GetTitle() != Navigation::NameOf(path)) m_pDocument->SetTitle(Navigation::NameOf(path));
}

void CLumetraAppView::PrefetchNeighbours()
{
    // At the start the photo is painted first: a neighbour decoded now would share the cores
    // with it. Decoding ahead waits for that paint.
    const QWindow* handle = window()->windowHandle();
    if (!handle || !handle->isExposed())
    {
        if (!m_bPrefetchAfterPaint) m_wndImage->viewport()->installEventFilter(this);
        m_bPrefetchAfterPaint = true;
        return;
    }
    // The images Next and Previous would show, decoded ahead at the size they will have.
    QStringList paths;
    for (int at : {m_nNavigationPosition + 1, m_nNavigationPosition - 1})
        if (at >= 0 && at < int(m_navigationList.size()))
        {
            const QString& name = m_navigationList[at];
            paths << (m_strNavigationFolder.endsWith(u'/') ? m_strNavigationFolder + name : m_strNavigationFolder + u'/' + name);
        }
    CImageLoader::Instance().Prefetch(paths, m_wndImage->viewport()->size(), m_nViewMode);
}

bool CLumetraAppView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_bPrefetchAfterPaint && event->type() == QEvent::Paint && watched == m_wndImage->viewport())
    {
        m_bPrefetchAfterPaint = false;
        m_wndImage->viewport()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { PrefetchNeighbours(); });
    }
    return QWidget::eventFilter(watched, event);
}

void CLumetraAppView::LoadCurrentImage()
{
    if (m_strCurrentImagePath.isEmpty()) return;
    m_wndImage->SetPage(1);
    UpdateStatusLine(LoadImageFile(m_strCurrentImagePath));
}

QString CLumetraAppView::NameForStatus(const QString& path) const
{
    return NativeName::Shown(m_bShowFullPath ? path : Navigation::NameOf(path));
}

void CLumetraAppView::UpdateStatusLine(bool loaded)
{
    if (!m_pFrame) return;
    const int count = int(m_navigationList.size());
    const QString sizeText = FormatFileSize(quint64(std::max<qint64>(0, m_wndImage->FileSize64())), 1);
    if (loaded)
    {
        const QString page = StatusLine::PageText(m_wndImage->GetPage(), m_wndImage->GetPageCount());
        m_strStatusPrefix = StatusLine::Prefix(m_nNavigationPosition + 1, count, page, NameForStatus(m_strCurrentImagePath),
                                               sizeText, m_wndImage->ImageWidth(), m_wndImage->ImageHeight(),
                                               m_wndImage->GetBitsPerPixel());
        m_pFrame->SetStatusText(m_strStatusPrefix + StatusLine::ZoomAfterLoad(m_wndImage->GetZoom()));
        return;
    }
    // The failure line names the file that failed, always with its full path.
    const QString path = m_strCurrentImagePath.isEmpty() ? g_strFailedPath : m_strCurrentImagePath;
    m_pFrame->SetStatusText(StatusLine::NotRecognised(m_nNavigationPosition + 1, count, NativeName::Shown(path), sizeText));
}

void CLumetraAppView::UpdateZoomStatus()
{
    if (!m_pFrame) return;
    m_pFrame->SetStatusText(m_strStatusPrefix + StatusLine::ZoomAfterCommand(m_wndImage->GetZoom(), m_wndImage->ImageWidth(),
                                                                             m_wndImage->ImageHeight()));
}
