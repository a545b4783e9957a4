// Holding Page Down through a folder of large photos: 40 Next commands at 30 per second, as a
// held key sends them, then the key let go. Measured beside one fitted open of the same kind
// of file: the time from the last command to the right image painted, the longest time the
// GUI thread did not answer, and how many images were loaded. The same run with every step
// loading at once (what the program did before) shows what the pacing saves.
#include "SteppingBench.h"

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

QImage Photo(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
        {
            const int n = int(rng.generate() & 31);
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 8 + n) & 255);
        }
    }
    return img;
}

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
            w.write(Photo(size.width(), size.height(), 20 + i));
        }
        else
            ::link(QFile::encodeName(f + QStringLiteral("/s%1.jpg").arg(i % 4, 2, 10, QChar('0'))).constData(),
                   QFile::encodeName(p).constData());
    }
    return f;
}

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

struct Result
{
    double afterLast = 0; // ms from the last command to the right image painted
    double stall = 0;     // longest gap between ticks of a 5 ms timer
    int loads = 0;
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

    QElapsedTimer clock;
    clock.start();
    double paintedAt = -1;
    Result r;
    const int loadsBefore = ctrl->LoadCount();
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
    // A load repaints the control before it returns: once the last image is current and
    // nothing waits, it is on screen.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sent == kSteps && view->CurrentImagePath() == last && !view->IsNavigationPending())
        {
            paintedAt = Ms(clock);
            loop.quit();
        }
    });
    poll.start(2);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    // From when the last command was due (a late timer in the loading-at-once run is the
    // backlog a real key queue would hold).
    r.afterLast = paintedAt - std::max(lastCommand, (kSteps - 1) * double(kIntervalMs));
    r.loads = ctrl->LoadCount() - loadsBefore;
    return r;
}

// One fitted open of the same kind of file, nothing prepared ahead: load, fit, first paint.
double FittedOpen(CMainFrame* frame, const QString& folder)
{
    CLumetraAppView* view = frame->GetAppView();
    const int mode = view->ViewMode();
    view->SetViewMode(1);
    view->ShowList(false);
    double best = 1e9;
    for (int i = 1; i <= 3; ++i)
    {
        view->SetCurrentImagePath(folder + QStringLiteral("/s%1.jpg").arg(i, 2, 10, QChar('0')));
        CImageLoader::Instance().Clear();
        QElapsedTimer t;
        t.start();
        view->LoadCurrentImage(); // repaints the control before it returns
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
            std::printf("stepping %d MP %s, %d Next at 30/s: last command -> right image painted %.0f ms (%.2f x one fitted "
                        "open of %.0f ms), longest GUI stall %.0f ms, %d images loaded | every step loading at once: %.0f ms "
                        "after the last command, stall %.0f ms, %d loaded\n",
                        size.width() * size.height() / 1000000, mode ? "fitted" : "at 100%", kSteps, paced.afterLast,
                        paced.afterLast / open, open, paced.stall, paced.loads, direct.afterLast, direct.stall, direct.loads);
            std::fflush(stdout);
        }
    }
}
