// Holding Page Down through a folder of large photos: 40 Next commands at 30 per second, as a
// held key sends them, then the key let go. Measured beside one fitted open of the same kind
// of file: the time from the last command to the right image painted, the longest time the
// GUI thread did not answer, and how many images were loaded. The same run with every step
// loading at once (what the program did before) shows what the pacing saves.
#include "SteppingBench.h"

#include "BenchSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "view/CLumetraAppView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr int kSteps = 40;
constexpr int kIntervalMs = 33; // 30 per second

// kSteps + 1 photos: four distinct files, the rest hard links to them (the pixels decoded
// are the same work; the disk holds four files).
QString Folder(const QString& work, QSize size)
{
    const QString f = work + QStringLiteral("/steps%1x%2").arg(size.width()).arg(size.height());
    QDir().mkpath(f);
    for (int i = 0; i <= kSteps; ++i)
    {
        const QString p = f + QStringLiteral("/s%1.jpg").arg(i, 2, 10, QChar('0'));
        if (QFileInfo::exists(p)) continue;
        if (i < 4)
        {
            QImageWriter w(p, "jpeg");
            w.setQuality(90);
            w.write(PhotoLike(size.width(), size.height(), 20 + i));
        }
        else
            ::link(QFile::encodeName(f + QStringLiteral("/s%1.jpg").arg(i % 4, 2, 10, QChar('0'))).constData(),
                   QFile::encodeName(p).constData());
    }
    return f;
}

struct Result
{
    double afterLast = 0; // ms from the last command to the right image painted (maybe coarse)
    double afterLastFull = 0; // ... painted at the quality it is shown with
    double stall = 0;     // longest gap between ticks of a 5 ms timer
    int loads = 0;
    int decodes = 0;
};

// Paints of the image control's viewport, timed from a clock.
class CPaintWatch : public QObject
{
public:
    CPaintWatch(QWidget* viewport, const QElapsedTimer* clock) : m_pClock(clock) { viewport->installEventFilter(this); }
    double lastPaint = -1;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) lastPaint = Ms(*m_pClock);
        return false;
    }

private:
    const QElapsedTimer* m_pClock;
};

Result Run(CMainFrame* frame, const QString& folder, bool paced)
{
    CLumetraAppView* view = frame->GetAppView();
    CVevivedUdi* ctrl = view->ImageControl();
    const QString first = folder + QStringLiteral("/s00.jpg");
    const QString last = folder + QStringLiteral("/s%1.jpg").arg(kSteps, 2, 10, QChar('0'));
    view->SetCurrentImagePath(first);
    view->ShowList(false);
    view->LoadCurrentImage();
    ctrl->setFocus();
    frame->SetActivePane(view);
    QEventLoop settle;
    QTimer::singleShot(800, &settle, &QEventLoop::quit); // the neighbours are prepared meanwhile
    settle.exec();

    ctrl->FinishDecoding();
    CImageLoader::Instance().WaitForIdle();

    QElapsedTimer clock;
    clock.start();
    CPaintWatch watch(ctrl->viewport(), &clock);
    double paintedAt = -1, fullAt = -1;
    Result r;
    const int loadsBefore = ctrl->LoadCount();
    const int decodesBefore = CImageLoader::Instance().DecodeCount();
    double lastTick = 0, lastCommand = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = Ms(clock);
        r.stall = std::max(r.stall, now - lastTick);
        lastTick = now;
    });
    ticker.start(5);
    int sent = 0;
    QTimer keys;
    QEventLoop loop;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        if (sent == kSteps) return;
        lastCommand = Ms(clock);
        if (paced)
        {
            // What a held key sends: a press, repeats, and the release after the last one.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), sent > 0);
            QCoreApplication::sendEvent(ctrl, &press);
            if (sent == kSteps - 1)
            {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
                QCoreApplication::sendEvent(ctrl, &release);
            }
        }
        else
            view->OnNextImage(); // each step loads at once
        ++sent;
    });
    keys.start(kIntervalMs);
    QTimer poll;
    // A load paints the control before it returns (what is ready of the image); the rest
    // is painted when the worker has decoded it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sent < kSteps || view->CurrentImagePath() != last || view->IsNavigationPending()) return;
        if (paintedAt < 0 && watch.lastPaint >= 0 && ctrl->PaintedImage()) paintedAt = watch.lastPaint;
        if (paintedAt >= 0 && !ctrl->IsDecodePending() && !CImageLoader::Instance().IsAsking() &&
            watch.lastPaint >= paintedAt)
        {
            fullAt = watch.lastPaint;
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    // From when the last command was due (a late timer in the loading-at-once run is the
    // backlog a real key queue would hold).
    const double due = std::max(lastCommand, (kSteps - 1) * double(kIntervalMs));
    r.afterLast = paintedAt - due;
    r.afterLastFull = fullAt - due;
    r.loads = ctrl->LoadCount() - loadsBefore;
    r.decodes = CImageLoader::Instance().DecodeCount() - decodesBefore;
    return r;
}

// One fitted open of the same kind of file, nothing prepared ahead: load, fit, first paint.
double FittedOpen(CMainFrame* frame, const QString& folder)
{
    CLumetraAppView* view = frame->GetAppView();
    const int mode = view->ViewMode();
    view->SetViewMode(1);
    view->ShowList(false);
    QCoreApplication::processEvents(); // shown and laid out: the open paints what it loads
    double best = 1e9;
    for (int i = 1; i <= 3; ++i)
    {
        view->SetCurrentImagePath(folder + QStringLiteral("/s%1.jpg").arg(i, 2, 10, QChar('0')));
        CImageLoader::Instance().Clear();
        QElapsedTimer t;
        t.start();
        view->LoadCurrentImage();
        view->ImageControl()->FinishDecoding(); // painted complete
        best = std::min(best, Ms(t));
    }
    view->SetViewMode(mode);
    return best;
}
} // namespace

void BenchStepping(CLumetraAppApp& app, const QString& work)
{
    CMainFrame* frame = app.MainFrame();
    frame->showNormal();
    frame->resize(1600, 1000);
    for (const QSize size : {QSize(4000, 3000), QSize(6000, 4000)})
    {
        const QString folder = Folder(work, size);
        const double open = FittedOpen(frame, folder);
        for (const int mode : {1, 0})
        {
            frame->GetAppView()->SetViewMode(mode);
            const Result paced = Run(frame, folder, true);
            const Result direct = Run(frame, folder, false);
            std::printf("stepping %d MP %s, %d Next at 30/s: last command -> right image painted %.0f ms, at full quality "
                        "%.0f ms (%.2f x one fitted open of %.0f ms), longest GUI stall %.0f ms, %d images loaded, %d decodes"
                        " | every step loading at once: %.0f ms after the last command, stall %.0f ms, %d loaded, %d decodes\n",
                        size.width() * size.height() / 1000000, mode ? "fitted" : "at 100%", kSteps, paced.afterLast,
                        paced.afterLastFull, paced.afterLastFull / open, open, paced.stall, paced.loads, paced.decodes,
                        direct.afterLastFull, direct.stall, direct.loads, direct.decodes);
            std::fflush(stdout);
        }
    }
}
