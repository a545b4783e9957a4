// Fit modes and the zoom steps, with the main window following the zoomed image.
#include "view/CLumetraAppView.h"

#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "frame/ScreenMetrics.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ZoomMath.h"
#include "platform/WaitCursor.h"
#include "view/ZoomSteps.h"

#include <QScreen>

void CLumetraAppView::OnFitToWindow()
{
    if (!IsImageLoaded()) return;
    CWaitCursor wait;
    m_wndImage->FitToWindow(); // in the list face the hidden image is fitted
    UpdateZoomStatus();
}

void CLumetraAppView::OnBestFit()
{
    if (!IsImageLoaded()) return;
    CWaitCursor wait;
    if (IsListVisible()) ShowList(false);
    m_wndImage->BestFit();
    UpdateZoomStatus();
}

void CLumetraAppView::OnActualSize()
{
    if (!IsImageLoaded()) return;
    CWaitCursor wait;
    if (IsListVisible()) ShowList(false);
    m_wndImage->SetZoom(100);
    RepaintImageNow();
    UpdateZoomStatus();
}

void CLumetraAppView::OnZoomIn() { ZoomStep(true); }
void CLumetraAppView::OnZoomOut() { ZoomStep(false); }

void CLumetraAppView::ZoomStep(bool zoomIn)
{
    if (!IsImageLoaded()) return;
    const int zoom = m_wndImage->GetZoom();
    const std::optional<int> target = zoomIn ? ZoomSteps::ZoomInTarget(zoom) : ZoomSteps::ZoomOutTarget(zoom);
    if (!target) return; // at the end of the table nothing happens, not even the status line
    if (IsListVisible()) ShowList(false);
    m_wndImage->SetZoom(short(*target));
    FitFrameAfterZoom(zoomIn);
    UpdateZoomStatus();
    repaint();
}

void CLumetraAppView::FitFrameAfterZoom(bool zoomIn)
{
    QWidget* frame = window();
    // A maximized or full-screen window already shows all it can.
    if (!frame || frame == this || frame->isFullScreen() || frame->isMaximized()) return;
    const QSize zoomed = ZoomMath::Scaled(QSize(m_wndImage->ImageWidth(), m_wndImage->ImageHeight()), m_wndImage->GetZoom());
    // The whole frame, title bar included, stays in the screen's area that panels leave free.
    const QScreen* screen = frame->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, g_nScreenWidth, g_nScreenHeight);
    const QRect outer = frame->frameGeometry(), inner = frame->geometry();
    const QMargins decoration(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
    const QSize area(available.width() - decoration.left() - decoration.right(),
                     available.height() - decoration.top() - decoration.bottom());
    const FrameFit fit = zoomIn ? GrowFrameForZoom(size(), zoomed, area, frame->size())
                                : ShrinkFrameForZoom(size(), zoomed, InitialClientSize(), area, frame->size());
    if (fit.kind != FrameFit::Place) return;
    frame->setGeometry(PlaceFrameInside(fit.rect, available, decoration));
    frame->show();
    frame->raise();
}

void CLumetraAppView::OnImageZoomChanged()
{
    // The control fitted the image again (resize, rotation): the status line's zoom follows.
    if (IsImageLoaded() && !IsListVisible()) UpdateZoomStatus();
}

void CLumetraAppView::OnWheelZoom(int steps, QPoint anchor)
{
    FlushPendingNavigation();
    if (!IsImageLoaded() || IsListVisible()) return;
    int zoom = m_wndImage->GetZoom();
    for (int i = 0; i < std::abs(steps); ++i)
        if (const std::optional<int> next = steps > 0 ? ZoomSteps::ZoomInTarget(zoom) : ZoomSteps::ZoomOutTarget(zoom))
            zoom = *next;
    if (zoom == m_wndImage->GetZoom()) return;
    // Around the pointer, inside the window as it is: the wheel does not resize the frame.
    m_wndImage->ZoomAround(short(zoom), anchor);
    UpdateZoomStatus();
}

void CLumetraAppView::OnWheelStep(int steps)
{
    // Wheel up goes back, wheel down forward, through the commands and their rules.
    if (!m_pFrame || IsListVisible()) return;
    for (int i = 0; i < std::abs(steps); ++i) m_pFrame->RouteCommand(steps > 0 ? ID_PREVIOUS_IMAGE : ID_NEXT_IMAGE);
}
