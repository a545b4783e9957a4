// The image control playing an animation: frames are read on the loader's workers and shown
// at their own times; a frame not read yet is shown as soon as it is.
#include "imagecontrol/CVevivedUdi.h"

#include <QCoreApplication>
#include <QPointer>

void CVevivedUdi::StartAnimation()
{
    QPointer<CVevivedUdi> self = this;
    m_anim.Start(m_source.Shared(), m_source.PageCount(), [self] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self] { if (self) self->OnFrameArrived(); }, Qt::QueuedConnection);
    });
    if (!m_anim.IsOpen()) return;
    // Until the first frame is read the image shows its first page, which is that frame.
    m_bPlaying = true;
    ShowFrame(0, false);
}

void CVevivedUdi::StopAnimation()
{
    m_animTimer.stop();
    m_anim.Close();
    m_animImage = QImage();
    m_nAnimFrame = 0;
    m_bPlaying = false;
    m_nWaitFrame = -1;
    m_bWaitReports = false;
}

void CVevivedUdi::ShowFrame(int index, bool report)
{
    QImage frame;
    int delay = 100;
    QString error;
    switch (m_anim.Frame(index, &frame, &delay, &error))
    {
    case CAnimationFrames::Outcome::Ready:
        m_nWaitFrame = -1;
        m_animImage = frame;
        m_nAnimFrame = index;
        m_nAnimDelay = delay;
        DropCache();
        viewport()->update();
        if (m_bPlaying) m_animTimer.start(m_nAnimDelay);
        return;
    case CAnimationFrames::Outcome::Pending:
        m_nWaitFrame = index;
        m_bWaitReports = report;
        return;
    case CAnimationFrames::Outcome::Failed:
        // A frame that cannot be read ends the playing; the last good frame stays, and an
        // animation whose first frame cannot be read is shown as its first page.
        m_nWaitFrame = -1;
        if (m_animImage.isNull()) StopAnimation();
        m_bPlaying = false;
        m_animTimer.stop();
        if (report) ReportError(2, QStringLiteral("Unable to read the frame."));
        return;
    }
}

void CVevivedUdi::OnFrameArrived()
{
    if (m_anim.IsOpen() && m_nWaitFrame >= 0) ShowFrame(m_nWaitFrame, m_bWaitReports);
}

void CVevivedUdi::FinishFrame()
{
    if (!m_anim.IsOpen() || m_nWaitFrame < 0 || !m_bWaitReports) return;
    m_anim.Wait(m_nWaitFrame);
    ShowFrame(m_nWaitFrame, true);
}

void CVevivedUdi::OnAnimationTimer()
{
    if (m_anim.IsOpen() && m_bPlaying) ShowFrame((m_nAnimFrame + 1) % m_anim.FrameCount(), false);
}

void CVevivedUdi::SetPlaying(bool play)
{
    if (!m_anim.IsOpen() || play == m_bPlaying) return;
    m_bPlaying = play;
    if (!play) m_animTimer.stop();
    else if (m_nWaitFrame < 0) m_animTimer.start(m_nAnimDelay);
}
