// The slide show: the navigation folder's images one after another on a timer, each decoded
// while the one before it is shown.
#include "view/CLumetraAppView.h"

#include "frame/CLeftView.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"

#include <QDir>
#include <QTimerEvent>

void CLumetraAppView::StartSlideShow(bool start)
{
    if (!start)
    {
        m_slideTimer.stop();
        m_bSlideShowStarted = false;
        return;
    }
    if (m_strNavigationFolder.isEmpty() && m_pLeftPane) m_strNavigationFolder = m_pLeftPane->GetSelectedFolder();
    if (m_strNavigationFolder.isEmpty()) m_strNavigationFolder = QDir::currentPath();
    BuildNavigationList(false);
    ShowList(false);
    m_bSlideShowStarted = true;
    if (!m_navigationList.isEmpty())
    {
        m_slideTimer.start(m_nSlideShowInterval, this);
        PrefetchNextSlide();
    }
}

QString CLumetraAppView::SlidePath(int position) const
{
    const QString& name = m_navigationList[position];
    return m_strNavigationFolder.endsWith(u'/') ? m_strNavigationFolder + name : m_strNavigationFolder + u'/' + name;
}

void CLumetraAppView::PrefetchNextSlide()
{
    // The next slide is decoded while this one is shown, so each tick shows it at once.
    const int next = (m_nNavigationPosition + 1) % int(m_navigationList.size());
    CImageLoader::Instance().Prefetch({SlidePath(next)}, m_wndImage->viewport()->size(), m_nViewMode);
}

void CLumetraAppView::ShowNextSlide()
{
    if (m_navigationList.isEmpty()) return;
    // Each slide becomes the current image as Next makes it: path, position, status line and
    // title, so whatever a command does next acts on the slide on screen.
    m_nNavigationPosition = (m_nNavigationPosition + 1) % int(m_navigationList.size());
    const QString path = SlidePath(m_nNavigationPosition);
    if (CRemoteReads::Exists(path) && path != m_strCurrentImagePath)
    {
        m_bShowingSlide = true; // the load keeps the show running
        UpdateStatusLine(LoadImageFile(path));
        m_bShowingSlide = false;
    }
    else if (path == m_strCurrentImagePath)
        UpdateStatusLine(true); // the position moved onto the image shown
    PrefetchNextSlide();
}

void CLumetraAppView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_slideTimer.timerId()) ShowNextSlide();
    QWidget::timerEvent(event);
}
