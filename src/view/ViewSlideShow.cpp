// The slide show: the navigation folder's images one after another on a timer, each decoded
// while the one before it is shown.
#include "view/CLumetraAppView.h"

#include "frame/CLeftView.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/WaitCursor.h"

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

void CLumetraAppView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_slideTimer.timerId() && !m_navigationList.isEmpty())
    {
        m_nNavigationPosition = (m_nNavigationPosition + 1) % int(m_navigationList.size());
        {
            CWaitCursor wait;
            m_wndImage->LoadImage(SlidePath(m_nNavigationPosition));
        }
        PrefetchNextSlide();
    }
    QWidget::timerEvent(event);
}
