// Work of a command that may take long (encoding and writing a large image, telling the desktop
// about a wallpaper) runs on a worker thread while the window goes on painting; the command
// still returns only when the work is done, so its effects come in their order.
#include "view/CLumetraAppView.h"

#include "frame/CMainFrame.h"
#include "platform/WaitCursor.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

bool CLumetraAppView::RunLongCommand(const QString& what, const std::function<bool()>& work)
{
    CWaitCursor wait;
    bool result = false;
    QEventLoop loop;
    QThread* worker = QThread::create([&result, &work] { result = work(); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Progress shows only when the work is not over at once.
    QPointer<QProgressBar> bar;
    QTimer later;
    later.setSingleShot(true);
    connect(&later, &QTimer::timeout, this, [this, &bar, what] {
        if (!m_pFrame) return;
        bar = new QProgressBar(m_pFrame->statusBar());
        bar->setObjectName(QStringLiteral("long-command-progress"));
        bar->setRange(0, 0); // busy: the encoders tell no fraction
        bar->setMaximumWidth(160);
        bar->setMaximumHeight(m_pFrame->statusBar()->height());
        m_pFrame->statusBar()->addPermanentWidget(bar);
        m_pFrame->statusBar()->showMessage(what);
    });
    later.start(kLongCommandMs);
    m_bLongCommandRunning = true;
    worker->start();
    // Paints, timers and posted work go on; what the user types or clicks waits for the end.
    if (!worker->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    m_bLongCommandRunning = false;
    later.stop();
    if (bar)
    {
        m_pFrame->statusBar()->removeWidget(bar);
        delete bar;
        m_pFrame->statusBar()->clearMessage();
    }
    return result;
}
