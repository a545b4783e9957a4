// Work of a command that may take long (encoding and writing a large image, telling the desktop
// about a wallpaper) runs on a worker thread while the window goes on painting; the command
// still returns only when the work is done, so its effects come in their order.
#include "view/CLumetraAppView.h"

#include "frame/CMainFrame.h"
#include "platform/WaitCursor.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <algorithm>

bool CLumetraAppView::RunLongCommand(const QString& what, const std::function<bool()>& work)
{
    CWaitCursor wait;
    bool result = false;
    QEventLoop loop;
    QThread* worker = QThread::create([&result, &work] { result = work(); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Progress shows only when the work is not over at once: what runs, and a busy bar, on the
    // right of the status bar (pane 0 keeps the image's line).
    QPointer<QWidget> progress;
    QTimer later;
    later.setSingleShot(true);
    connect(&later, &QTimer::timeout, this, [this, &progress, what] {
        if (!m_pFrame) return;
        m_pFrame->EnsureBars();
        progress = new QWidget(m_pFrame->statusBar());
        progress->setObjectName(QStringLiteral("long-command-progress"));
        auto* layout = new QHBoxLayout(progress);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(what, progress);
        text->setObjectName(QStringLiteral("long-command-text"));
        auto* bar = new QProgressBar(progress);
        bar->setRange(0, 0); // busy: the encoders tell no fraction
        bar->setTextVisible(false);
        bar->setMaximumWidth(120);
        bar->setMaximumHeight(std::max(8, m_pFrame->statusBar()->height() - 6));
        layout->addWidget(text);
        layout->addWidget(bar);
        m_pFrame->statusBar()->addPermanentWidget(progress);
        progress->show();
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
    if (progress)
    {
        m_pFrame->statusBar()->removeWidget(progress);
        delete progress;
    }
    return result;
}
