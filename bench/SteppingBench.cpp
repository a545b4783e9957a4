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
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"
#include "view/CLumetraAppView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMap>
#include <QProcess>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr int kSteps = 40;
constexpr int kIntervalMs = 33; // 30 per second

QString StepName(const QString& folder, int i, const QString& ext)
{
    return folder + QStringLiteral("/s%1.").arg(i, 2, 10, QChar('0')) + ext;
}

// One photo in a format: Qt's writer where it has one, else the format's own encoder from a PNG.
bool WritePhoto(const QString& path, QSize size, quint32 seed, const QString& ext)
{
    const QImage photo = PhotoLike(size.width(), size.height(), seed);
    const QMap<QString, QStringList> tools{{"heic", {"heif-enc", "-q", "80", "-o", path}},
                                           {"avif", {"avifenc", "-s", "8", "-j", "all"}},
                                           {"jxl", {"cjxl"}}};
    if (!tools.contains(ext))
    {
        QImageWriter w(path, ext == "jpg" ? "jpeg" : ext.toLatin1());
        w.setQuality(90);
        return w.write(photo);
    }
    const QString png = path + ".png";
    if (!photo.save(png, "png", 1)) return false;
    QStringList args = tools[ext].mid(1);
    if (ext == "heic") args << png;
    else if (ext == "avif") args << png << path;
    else args << png << path << "-d" << "1";
    QProcess p;
    p.start(tools[ext].first(), args);
    const bool ok = p.waitForFinished(-1) && p.exitCode() == 0;
    QFile::remove(png);
    return ok && QFileInfo::exists(path);
}

// kSteps + 1 photos: four distinct files, the rest hard links to them (the pixels decoded
// are the same work; the disk holds four files). Empty when the format cannot be written here.
QString Folder(const QString& work, QSize size, const QString& ext = QStringLiteral("jpg"))
{
    const QString f = work + QStringLiteral("/steps%1x%2").arg(size.width()).arg(size.height()) + (ext == "jpg" ? "" : "-" + ext);
    QDir().mkpath(f);
    for (int i = 0; i <= kSteps; ++i)
    {
        const QString p = StepName(f, i, ext);
        if (QFileInfo::exists(p)) continue;
        if (i < 4)
        {
            if (!WritePhoto(p, size, quint32(20 + i), ext)) return QString();
        }
        else
            ::link(QFile::encodeName(StepName(f, i % 4, ext)).constData(), QFile::encodeName(p).constData());
    }
    return f;
}

struct Result
{
    double afterLast = 0; // ms from the last command to the right image painted (maybe coarse)
    double afterLastFull = 0; // ... painted at the quality it is shown with
    double stall = 0;     // longest gap between ticks of a 5 ms timer
    double openStall = 0; // the longest single open on the GUI thread (header, ask, first paint)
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

Result Run(CMainFrame* frame, const QString& folder, bool paced, const QString& ext = QStringLiteral("jpg"))
{
    CLumetraAppView* view = frame->GetAppView();
    CVevivedUdi* ctrl = view->ImageControl();
    const QString first = StepName(folder, 0, ext);
    const QString last = StepName(folder, kSteps, ext);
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
        r.openStall = std::max(r.openStall, Ms(clock) - lastCommand);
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
double FittedOpen(CMainFrame* frame, const QString& folder, const QString& ext = QStringLiteral("jpg"))
{
    CLumetraAppView* view = frame->GetAppView();
    const int mode = view->ViewMode();
    view->SetViewMode(1);
    view->ShowList(false);
    QCoreApplication::processEvents(); // shown and laid out: the open paints what it loads
    double best = 1e9;
    for (int i = 1; i <= 3; ++i)
    {
        view->SetCurrentImagePath(StepName(folder, i, ext));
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

void BenchSteppingFormats(CLumetraAppApp& app, const QString& work)
{
    CMainFrame* frame = app.MainFrame();
    frame->showNormal();
    frame->resize(1600, 1000);
    struct Kind
    {
        QString ext;
        QSize size;
    };
    const Kind kinds[] = {{"heic", {4000, 3000}}, {"avif", {4000, 3000}}, {"jxl", {4000, 3000}}, {"tif", {6000, 4000}},
                          {"png", {6000, 4000}},  {"webp", {6000, 4000}}, {"jpg", {6000, 4000}}};
    for (const Kind& kind : kinds)
    {
        const QString folder = Folder(work, kind.size, kind.ext);
        // Asked as the program opens a file: a photo format's reader is a module loaded on demand.
        CImageSource probe;
        QString why;
        if (folder.isEmpty() || !probe.Open(StepName(folder, 0, kind.ext), 1, &why))
        {
            std::printf("stepping %s: no fixture or no reader here, skipped\n", qPrintable(kind.ext));
            continue;
        }
        const double open = FittedOpen(frame, folder, kind.ext);
        for (const int mode : {1, 0})
        {
            frame->GetAppView()->SetViewMode(mode);
            const Result r = Run(frame, folder, true, kind.ext);
            std::printf("stepping %s %d MP %s, %d Next at 30/s: longest GUI stall %.0f ms (longest single step %.0f ms); "
                        "right image painted sharp %.0f ms after the last command (%.2f x one fitted open of %.0f ms); %d loads, "
                        "%d decodes\n",
                        qPrintable(kind.ext), kind.size.width() * kind.size.height() / 1000000, mode ? "fitted" : "at 100%", kSteps,
                        r.stall, r.openStall, r.afterLastFull, r.afterLastFull / open, open, r.loads, r.decodes);
            std::fflush(stdout);
        }
    }
}

void BenchHeaderParts(const QString& work)
{
    // What the window thread does when it opens each kind: the container check, our header probe,
    // the reader's header, and the whole open (best of 5; files of the stepping runs).
    const std::pair<const char*, QSize> kinds[] = {{"heic", {4000, 3000}}, {"avif", {4000, 3000}}, {"jxl", {4000, 3000}},
                                                   {"tif", {6000, 4000}},  {"png", {6000, 4000}},  {"webp", {6000, 4000}},
                                                   {"jpg", {6000, 4000}}};
    for (const auto& [ext, size] : kinds)
    {
        const QString folder = Folder(work, size, ext);
        const QString path = folder.isEmpty() ? QString() : StepName(folder, 0, ext);
        if (!QFileInfo::exists(path)) continue;
        double best[4] = {1e9, 1e9, 1e9, 1e9};
        for (int i = 0; i < 5; ++i)
        {
            QElapsedTimer t;
            t.start();
            CImageFile file;
            QString error;
            file.Open(path, &error);
            best[0] = std::min(best[0], Ms(t));
            t.restart();
            ProbeImageFile(path);
            best[1] = std::min(best[1], Ms(t));
            t.restart();
            if (QImageReader* reader = file.Reader()) reader->size();
            best[2] = std::min(best[2], Ms(t));
            t.restart();
            CImageSource source;
            source.SetDecodeOnWorker(true);
            source.Open(path, 1, &error);
            best[3] = std::min(best[3], Ms(t));
        }
        std::printf("header %s: container check %.1f ms, probe %.1f ms, reader's header %.1f ms, whole open %.1f ms\n", ext,
                    best[0], best[1], best[2], best[3]);
    }
    std::fflush(stdout);
}

