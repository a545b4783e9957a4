// vevpreviewbench WORKDIR
// The preview pane against the image face and djpeg on 24-megapixel JPEGs:
//  - one selection change to the painted preview (~300-pixel pane) beside the image face's
//    fitted open of the same file;
//  - 60 selection changes at 30 per second through 60 distinct files (nothing decoded before):
//    decodes run and dropped, the time from the last change to the right preview painted, the
//    longest the GUI thread was busy at once;
//  - the process's peak memory over those runs (fixtures are made by a child process).
#include "imagecontrol/DecoderPool.h"
#include "BenchSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/MessageBox.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ZoomMath.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSplitter>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace
{
constexpr int kFiles = 60;
constexpr int kSingles = 6; // files timed one selection change at a time

long PeakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

QString Folder(const QString& work) { return work + "/preview24mp"; }
QString FileName(int i) { return QStringLiteral("p%1.jpg").arg(i); }

int MakeFixtures(const QString& work)
{
    QDir().mkpath(Folder(work));
    for (int i = 0; i < kFiles; ++i)
    {
        const QString path = Folder(work) + "/" + FileName(i);
        if (QFileInfo::exists(path)) continue;
        // Photo-like: gradients with noise, so the JPEG's size and decode cost are realistic.
        QImage img(6000, 4000, QImage::Format_RGB32);
        QRandomGenerator rng(20 + i);
        for (int y = 0; y < img.height(); ++y)
        {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
            {
                const int n = int(rng.generate() & 31);
                line[x] = qRgb((x * 255 / 6000 + n + i * 40) & 255, (y * 255 / 4000 + n) & 255, ((x + y) / 8 + n) & 255);
            }
        }
        QImageWriter w(path, "jpeg");
        w.setQuality(90);
        if (!w.write(img)) return 1;
    }
    return 0;
}

int RowOf(CCustomListCtrl* list, const QString& name)
{
    for (int r = 0; r < list->GetItemCount(); ++r)
        if (list->GetItemData(r)->name == name) return r;
    return -1;
}

// Runs the event loop until the preview shows `path` painted; returns the longest single
// stretch the loop was busy.
double WaitPainted(CPreviewFormEx* preview, const QString& path, bool* ok)
{
    double longest = 0;
    QString shown;
    auto c = QObject::connect(preview, &CPreviewFormEx::PreviewShown, [&](const QString& p) { shown = p; });
    QElapsedTimer limit;
    limit.start();
    while (shown != path && limit.elapsed() < 20000)
    {
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, Ms(t));
        if (shown != path) QThread::usleep(200);
    }
    QObject::disconnect(c);
    QElapsedTimer t;
    t.start();
    preview->ImageControl()->viewport()->repaint(); // the paint of what arrived
    longest = std::max(longest, Ms(t));
    *ok = shown == path;
    return longest;
}
} // namespace

int main(int argc, char** argv)
{
    // Images decode in decoder processes, as in the program (VEVIVEDUDI_SANDBOX=0: here).
    CDecoderPool::StartZygote();
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vevpreviewbench WORKDIR\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    if (argc > 2 && QByteArray(argv[2]) == "make") return MakeFixtures(work);
    // Fixtures are made by a child, so this process's peak memory is the preview's own.
    if (QProcess::execute(QString::fromLocal8Bit(argv[0]), {work, "make"}) != 0)
    {
        std::fprintf(stderr, "the fixtures could not be written under %s\n", argv[1]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VEVIVEDUDI_CONFIG_HOME")) qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(work + "/config"));
    int one = 1;
    CLumetraAppApp app(one, argv);
    CPrompts::SetAnswerer([](const PromptRecord&) { return int(IDOK); });
    app.InitInstance({});
    CMainFrame* frame = app.MainFrame();
    CLumetraAppView* view = frame->GetAppView();
    frame->resize(1600, 1000);
    frame->show();
    view->SetListFolder(Folder(work));
    view->ShowList(true);
    if (auto* columns = frame->findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly))
        columns->setSizes({300, 1300});
    else if (auto* any = frame->centralWidget() ? frame->centralWidget()->findChild<QSplitter*>() : nullptr)
        any->setSizes({300, 1300});
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    CPreviewFormEx* preview = frame->GetLeftView()->Preview();
    CCustomListCtrl* list = view->ListControl();
    const QString folder = Folder(work);
    std::printf("preview pane %dx%d, %d rows\n", preview->width(), preview->height(), list->GetItemCount());

    // 1. One selection change to the painted preview, each file once (best and mean).
    double best = 1e9, sum = 0;
    bool ok = true;
    for (int i = 0; i < kSingles; ++i)
    {
        CImageLoader::Instance().Clear();
        QElapsedTimer t;
        t.start();
        list->SelectRow(RowOf(list, FileName(i)));
        bool painted = false;
        WaitPainted(preview, folder + "/" + FileName(i), &painted);
        ok = ok && painted;
        best = std::min(best, Ms(t));
        sum += Ms(t);
    }
    const int zoom = preview->ImageControl()->GetZoom();

    // 2. 60 selection changes at 30 per second, each to a file not decoded before.
    CImageLoader::Instance().Clear();
    const int requestsBefore = preview->RequestCount(), shownBefore = preview->ShownCount();
    const int decodesBefore = CImageLoader::Instance().DecodeCount(), droppedBefore = CImageLoader::Instance().DroppedCount();
    double longest = 0;
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    int row = RowOf(list, FileName(kSingles - 1));
    QString last;
    while (changes < 60)
    {
        if (clock.elapsed() >= changes * 1000 / 30)
        {
            row = (row + 1) % list->GetItemCount();
            QElapsedTimer t;
            t.start();
            list->SelectRow(row);
            longest = std::max(longest, Ms(t));
            last = folder + "/" + list->GetItemData(row)->name;
            ++changes;
            continue;
        }
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, Ms(t));
        QThread::usleep(200);
    }
    QElapsedTimer settle;
    settle.start();
    bool lastPainted = false;
    longest = std::max(longest, WaitPainted(preview, last, &lastPainted));
    const double lastToPainted = Ms(settle);
    const int requested = preview->RequestCount() - requestsBefore, shownCount = preview->ShownCount() - shownBefore;
    const int decodes = CImageLoader::Instance().DecodeCount() - decodesBefore;
    const int dropped = CImageLoader::Instance().DroppedCount() - droppedBefore;
    const long peak = PeakRssMB();

    // 3. The image face's fitted open of the same file, and djpeg.
    const QString file = folder + "/" + FileName(1);
    double face = 1e9;
    {
        CVevivedUdi ctrl;
        ctrl.resize(1300, 940);
        ctrl.show();
        QCoreApplication::processEvents();
        face = BestFittedOpenMs(ctrl, file);
    }
    // The parts: the selection's work on the GUI thread (the header, the ask), the decode alone.
    double header = 1e9, decode = 1e9;
    const int den = CImageSource::DenominatorFor(ZoomMath::BestFit(QSize(6000, 4000), preview->ImageControl()->viewport()->size()) / 100.0);
    for (int round = 0; round < 3; ++round)
    {
        CImageLoader::Instance().Clear();
        QElapsedTimer t;
        t.start();
        preview->ShowPreview(file);
        header = std::min(header, Ms(t));
        preview->ImageControl();
        CImageLoader::Instance().Clear();
        t.restart();
        CImageLoader::Instance().Load(file, 1, den, false);
        decode = std::min(decode, Ms(t));
    }
    const double djpegFull = Djpeg(file, {});
    const double djpeg8 = Djpeg(file, {"-scale", "1/8"});

    std::printf("selection change to painted preview, 6000x4000 JPEG (zoom %d%%): best %.1f ms, mean %.1f ms%s\n", zoom, best,
                sum / kSingles, ok ? "" : " (NOT ALL SHOWN)");
    std::printf("  image face fitted open into 1300x940: %.1f ms -> preview/face ratio %.2f (target <= 0.3)\n", face, best / face);
    std::printf("  djpeg full: %.1f ms   djpeg -scale 1/8: %.1f ms (preview / djpeg 1/8: %.2f)\n", djpegFull, djpeg8, best / djpeg8);
    std::printf("  parts: selection on the GUI thread (header, ask) %.2f ms, decode alone at 1/%d %.1f ms (/ djpeg 1/8: %.2f)\n",
                header, den, decode, decode / djpeg8);
    std::printf("60 changes at 30/s over 60 files: requested %d, decodes run %d, stopped or dropped %d, shown %d; last change to "
                "right preview painted %.1f ms%s (target < 150); longest GUI stretch %.1f ms (target < 20)\n",
                requested, decodes, dropped, shownCount, lastToPainted, lastPainted ? "" : " (NOT SHOWN)", longest);
    std::printf("peak RSS after the preview runs: %ld MB; after the image face: %ld MB\n", peak, PeakRssMB());
    frame->close();
    app.ExitInstance();
    return 0;
}
