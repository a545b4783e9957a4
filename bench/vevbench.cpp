// vevbench WORKDIR [probe|listing|sort|show|large|next|stepping|stepping-formats|header|tree|hostile|settings|check|colour|info|decoders|open|open-png|formats|all]
// Generates its fixtures under WORKDIR once and prints timings side by side with the
// physical limits they are measured against.
#include "imagecontrol/DecoderPool.h"
#include "BenchSupport.h"
#include "ColourBench.h"
#include "InfoBench.h"
#include "DecoderBench.h"
#include "HostileBench.h"
#include "PhotoFormatsBench.h"
#include "SettingsBench.h"
#include "SteppingBench.h"
#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "foldertree/CFolderTreeView.h"
#include "foldertree/CShellTreeCtrl.h"
#include "foldertree/ShellText.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageWriter.h"
#include "imagecontrol/JpegDecode.h"
#include "platform/MessageBox.h"
#include "platform/ShellNamespace.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"
#include "view/FolderListing.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The work folder named by the first argument; every fixture, marker and settings folder below is
// built under it, and main sets it before any bench runs.
QString g_work;

// Reports the process's high-water mark so far, not its current use, so a later bench's figure
// also covers what earlier benches reached. On Linux ru_maxrss is in kilobytes, so dividing by
// 1024 gives MB.
long PeakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// The result of write is not checked: a format Qt cannot write leaves no file, and nothing here
// notices.
void Save(const QImage& img, const QString& path, const char* format, int quality = 85)
{
    QImageWriter w(path, format);
    w.setQuality(quality);
    w.write(img);
}

// The physical limit of reading headers: stat each file and read its first 4 KiB.
double WalkMs(const QString& folder, int* files)
{
    QElapsedTimer t;
    t.start();
    // Ends in a slash so each entry's name can be appended directly to form its path.
    const QByteArray base = QFile::encodeName(folder) + '/';
    DIR* dir = ::opendir(base.constData());
    char buf[4096];
    int n = 0;
    while (dirent* e = ::readdir(dir))
    {
        // Skips "." and ".." and any hidden name. Every other entry counts as a file, including
        // the "done" marker of a generated folder.
        if (e->d_name[0] == '.') continue;
        const QByteArray p = base + e->d_name;
        struct stat st;
        ::stat(p.constData(), &st);
        const int fd = ::open(p.constData(), O_RDONLY);
        if (fd >= 0)
        {
            // The empty branch only consumes read's return value; a failed read still counts the
            // file.
            if (::read(fd, buf, sizeof buf) < 0) {}
            ::close(fd);
        }
        ++n;
    }
    ::closedir(dir);
    // The count is optional: callers that only want the time pass null.
    if (files) *files = n;
    return Ms(t);
}

// Builds 2000 small images of ten kinds once. i modulo 10 picks the encoding, so i = 13 gives case
// 3 and the file "img00013.bmp" (zero-padded to five digits). The marker is written last, so a run
// that stopped halfway builds the folder again.
QString MixedFolder()
{
    const QString f = g_work + "/mixed2000";
    if (QFileInfo::exists(f + "/done")) return f;
    QDir().mkpath(f);
    const QImage base = PhotoLike(320, 240, 1);
    const QImage small = PhotoLike(64, 48, 2);
    QByteArray gif;
    // The GIF is encoded once into memory, and case 5 writes those same bytes as each GIF file.
    EncodeImage(small, SaveGif, 0, &gif, nullptr);
    for (int i = 0; i < 2000; ++i)
    {
        const QString stem = f + QStringLiteral("/img%1").arg(i, 5, 10, QChar('0'));
        switch (i % 10)
        {
        case 0: Save(base, stem + ".jpg", "jpeg"); break;
        case 1: Save(small.convertToFormat(QImage::Format_Indexed8), stem + ".png", "png"); break;
        case 2: Save(small, stem + ".png", "png"); break;
        case 3: Save(small, stem + ".bmp", "bmp"); break;
        case 4: Save(small.convertToFormat(QImage::Format_Mono), stem + ".bmp", "bmp"); break;
        case 5: { QFile g(stem + ".gif"); g.open(QIODevice::WriteOnly); g.write(gif); break; }
        case 6: Save(small, stem + ".tif", "tiff"); break;
        case 7: Save(small.convertToFormat(QImage::Format_ARGB32), stem + ".ico", "ico"); break;
        case 8: Save(small, stem + ".webp", "webp"); break;
        default: Save(small.convertToFormat(QImage::Format_Grayscale8), stem + ".jpg", "jpeg"); break;
        }
    }
    QFile(f + "/done").open(QIODevice::WriteOnly);
    return f;
}

QString SmallFolder()
{
    const QString f = g_work + "/small10000";
    if (QFileInfo::exists(f + "/done")) return f;
    QDir().mkpath(f);
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        QImageWriter w(&b, "jpeg");
        w.write(PhotoLike(32, 24, 3));
    }
    for (int i = 0; i < 10000; ++i)
    {
        QFile out(f + QStringLiteral("/s%1.jpg").arg(i, 5, 10, QChar('0')));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    }
    QFile(f + "/done").open(QIODevice::WriteOnly);
    return f;
}

QString FoldersFolder()
{
    const QString f = g_work + "/subfolders2000";
    // mkpath runs in index order, so the last folder, d01999, exists only if an earlier run
    // finished the loop.
    if (QFileInfo::exists(f + "/d01999")) return f;
    for (int i = 0; i < 2000; ++i) QDir().mkpath(f + QStringLiteral("/d%1").arg(i, 5, 10, QChar('0')));
    return f;
}

// Qt's own reader of a folder: every entry with its type and modified time.
double QtReaderMs(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    qint64 sum = 0;
    // Hidden and system entries are included, so this covers the same entries that readdir
    // returns.
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        sum += fi.isDir() + fi.lastModified().toSecsSinceEpoch();
    // The check uses the sum, so the loop's work is not dropped as unused.
    if (sum == 42) std::printf(" ");
    return Ms(t);
}

QString BigJpeg(int w, int h, const QString& name, quint32 seed = 7)
{
    const QString path = g_work + "/" + name;
    // An existing file is reused whatever w, h and seed are asked for, so a name must always be
    // paired with the same size.
    if (!QFileInfo::exists(path)) Save(PhotoLike(w, h, seed), path, "jpeg", 90);
    return path;
}

void Probe()
{
    const QString f = MixedFolder();
    int files = 0;
    // The first walk fills the page cache, so all three timed rounds read from memory. It also
    // sets the file count used below.
    WalkMs(f, &files); // warm the cache
    // Starts at 1e9 so the first round's time becomes the minimum; each figure is the best of
    // three rounds.
    double walk = 1e9, probe = 1e9;
    for (int round = 0; round < 3; ++round)
    {
        walk = std::min(walk, WalkMs(f, &files));
        QElapsedTimer t;
        t.start();
        const QByteArray base = QFile::encodeName(f) + '/';
        DIR* dir = ::opendir(base.constData());
        int images = 0;
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') images += ProbeImageNative(base + e->d_name, true).isImage;
        ::closedir(dir);
        probe = std::min(probe, Ms(t));
        if (round == 0) std::printf("  images found: %d of %d files\n", images, files);
    }
    // Per-file cost is ms * 1000 / files; for example, a 30 ms probe over 2001 entries is about 15
    // us per file. The ratio divides probe time by walk time, so 1.00 means the probe costs no
    // more than the raw reads.
    std::printf("probe  2000 mixed: %.1f ms (%.1f us/file)   walk stat+4KiB: %.1f ms (%.1f us/file)   ratio %.2f\n", probe,
                probe * 1000 / files, walk, walk * 1000 / files, probe / walk);
}

double ListOnce(CLumetraAppView* view, const QString& folder)
{
    QElapsedTimer t;
    t.start();
    view->SetListFolder(folder);
    view->ListFolder();
    return Ms(t);
}

void BenchListing(CLumetraAppView* view)
{
    // Three shapes of folder: 2000 mixed images, 10000 tiny JPEGs and 2000 empty sub-folders.
    for (const QString& f : {MixedFolder(), SmallFolder(), FoldersFolder()})
    {
        int files = 0;
        WalkMs(f, &files);
        double walk = 1e9, list = 1e9, qt = 1e9;
        for (int round = 0; round < 3; ++round)
        {
            walk = std::min(walk, WalkMs(f, &files));
            qt = std::min(qt, QtReaderMs(f));
            // Each round lists the folder again through the view, so every time includes replacing
            // the previous listing's rows.
            list = std::min(list, ListOnce(view, f));
        }
        std::printf("listing %5d entries of %s (rows inserted, all columns): %.1f ms   walk: %.1f ms   ratio %.2f   "
                    "Qt's reader: %.1f ms   ratio %.2f\n",
                    files, qPrintable(QFileInfo(f).fileName()), list, walk, list / walk, qt, list / qt);
    }
}

void Sort(CLumetraAppView* view)
{
    // Lists the 10000-file folder first, so each click below sorts 10000 rows.
    view->SetListFolder(SmallFolder());
    view->ListFolder();
    for (int column = 0; column < 5; ++column)
    {
        QElapsedTimer t;
        t.start();
        // Columns 0 to 4 are clicked in order, so each sort starts from the order the previous
        // column left.
        view->OnListColumnClick(column);
        std::printf("sort 10000 rows by column %d: %.1f ms\n", column, Ms(t));
    }
}

void Show(const QString& file, int djpegScaleDen)
{
    CVevivedUdi ctrl;
    ctrl.resize(1600, 1000);
    ctrl.show();
    // Lets the shown control settle at its size before the open is timed.
    QCoreApplication::processEvents();
    const double best = BestFittedOpenMs(ctrl, file);
    const double full = Djpeg(file, {});
    // The denominator keeps djpeg's output near the window: 6000x4000 at 1/4 is 1500x1000, and
    // 12240x8160 at 1/8 is 1530x1020.
    const double scaled = Djpeg(file, {"-scale", QStringLiteral("1/%1").arg(djpegScaleDen)});
    // Read after the open, so this is the opened image's size.
    const QSize s(ctrl.ImageWidth(), ctrl.ImageHeight());
    std::printf("show %dx%d fitted into 1600x1000 (zoom %d%%): %.1f ms   djpeg full: %.1f ms (ratio %.2f)   djpeg -scale 1/%d: %.1f ms "
                "(ratio %.2f)   peak RSS %ld MB\n",
                s.width(), s.height(), ctrl.GetZoom(), best, full, best / full, djpegScaleDen, scaled, best / scaled, PeakRssMB());
}

// The loader's full decode of a JPEG in process beside Qt's reader and a whole djpeg process
// (best of 5 each), and how soon a decode made stale stops once a newer ask replaces it.
void DecodeJpeg(const QString& file)
{
    CImageLoader& loader = CImageLoader::Instance();
    double ours = 1e9, qt = 1e9, djpeg = 1e9, stopWorst = 0, stopSum = 0;
    for (int round = 0; round < 5; ++round)
    {
        // Each round starts with nothing left in the loader from the round before.
        loader.Clear();
        QElapsedTimer t;
        t.start();
        // A file that fails to decode ends the bench without printing a line.
        if (loader.Load(file, 1, 1, false).image.isNull()) return;
        ours = std::min(ours, Ms(t));
        t.restart();
        QImageReader reader(file);
        if (reader.read().isNull()) return;
        qt = std::min(qt, Ms(t));
        djpeg = std::min(djpeg, Djpeg(file, {}));
        // Stopped a quarter of the way in (after 40 ms of rows), timed from the newer ask to idle.
        loader.Clear();
        // Snapshot of the row counter, so the wait below ends only once the new decode has
        // produced a row.
        const qint64 rows = JpegDecode::RowsDecoded();
        loader.Ask(file, 1, FileStamp(), 1, 0, {});
        while (JpegDecode::RowsDecoded() == rows) QThread::yieldCurrentThread();
        QThread::msleep(40);
        t.restart();
        // Clearing makes the running decode stale; the time to idle measures how soon the worker
        // stops it.
        loader.Clear();
        loader.WaitForIdle();
        stopWorst = std::max(stopWorst, Ms(t));
        stopSum += Ms(t);
    }
    std::printf("decode %s in process: %.1f ms   Qt's reader: %.1f ms (ratio %.2f)   djpeg full process: %.1f ms (ratio %.2f)   "
                "stale decode stopped in %.2f ms mean, %.2f ms worst   peak RSS %ld MB\n",
                qPrintable(QFileInfo(file).fileName()), ours, qt, ours / qt, djpeg, ours / djpeg, stopSum / 5, stopWorst, PeakRssMB());
}

void Next(CLumetraAppApp& app)
{
    // Four 6000x4000 JPEGs with seeds 10 to 13, written once and reused by later runs.
    const QString f = g_work + "/photos24mp";
    QDir().mkpath(f);
    for (int i = 0; i < 4; ++i)
    {
        const QString p = f + QStringLiteral("/p%1.jpg").arg(i);
        if (!QFileInfo::exists(p)) Save(PhotoLike(6000, 4000, 10 + i), p, "jpeg", 90);
    }
    CMainFrame* frame = app.MainFrame();
    CLumetraAppView* view = frame->GetAppView();
    frame->resize(1600, 1000);
    view->SetViewMode(1);
    app.OpenDocumentFile(f + "/p0.jpg");
    view->SetCurrentImagePath(f + "/p0.jpg");
    view->ShowList(false); // the image face, whatever the last run left stored
    // Two passes: the document posts kImageFileOpenedEvent to the frame, and the frame posts it on
    // to the view.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Forward with the user looking at each image for a moment (the neighbours are decoded
    // meanwhile), then back again at once (nothing had time to be prepared).
    double looking = 0, hurried = 0;
    // Steps forward p0 to p1, p2 and p3; the printed figure is the mean of the three steps.
    for (int i = 1; i < 4; ++i)
    {
        // Looking at it: the window's events run meanwhile, so the neighbours are prepared as
        // they would be (a plain sleep held back the prepare that follows the first paint).
        QElapsedTimer look;
        look.start();
        while (look.elapsed() < 600)
        {
            // Events run in 10 ms slices for 600 ms, so the view's prefetch work can proceed
            // between steps.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        QElapsedTimer t;
        t.start();
        view->OnNextImage();
        view->ImageControl()->FinishDecoding(); // the pixels decoded on the worker, painted
        frame->grab(); // first paint of the fitted image
        looking += Ms(t);

    }
    // Going back, the loader is cleared before each step, so nothing prepared remains. The steps
    // go p3 to p2, p1 and p0.
    CImageLoader::Instance().Clear();
    for (int i = 0; i < 3; ++i)
    {
        CImageLoader::Instance().Clear();
        QElapsedTimer t;
        t.start();
        view->OnPreviousImage();
        view->ImageControl()->FinishDecoding();
        frame->grab();
        hurried += Ms(t);

    }
    std::printf("next, 0.6 s after the last step (load + fit + first paint): %.1f ms   without prefetch: %.1f ms   "
                "djpeg full: %.1f ms   djpeg -scale 1/4: %.1f ms   peak RSS %ld MB\n",
                looking / 3, hurried / 3, Djpeg(f + "/p1.jpg", {}), Djpeg(f + "/p1.jpg", {"-scale", "1/4"}), PeakRssMB());
}

// One whole process: wall time to its end and its peak resident memory.
struct ProcessRun
{
    // -1 means the run gave no usable result; callers print it as it stands.
    double ms = -1;
    // In MB, taken from the second field the helper prints.
    long peakMB = 0;
};

// Through vevpeak (built beside this program): a child started straight from this large
// process would report this process's high-water mark as its own.
ProcessRun RunProcess(const QStringList& command, const QByteArray& configHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each child gets the given settings folder, so runs do not share stored settings with this
    // process.
    env.insert("VEVIVEDUDI_CONFIG_HOME", QString::fromLocal8Bit(configHome));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/vevpeak", command);
    ProcessRun run;
    // A start failure or a non-zero exit leaves ms at -1.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return run;
    // Expects three space-separated fields: time in ms, peak memory (divided by 1024 for MB), and
    // a third field that must read "0". Any other output leaves ms at -1.
    const QList<QByteArray> fields = p.readAllStandardOutput().simplified().split(' ');
    if (fields.size() == 3 && fields[2] == "0")
    {
        run.ms = fields[0].toDouble();
        run.peakMB = fields[1].toLong() / 1024;
    }
    return run;
}

// Keeps the fastest successful run, and its memory figure too, not the highest one. If every round
// fails, ms stays -1.
ProcessRun BestOf(int rounds, const QStringList& command, const QByteArray& configHome)
{
    ProcessRun best;
    for (int i = 0; i < rounds; ++i)
    {
        const ProcessRun r = RunProcess(command, configHome);
        if (r.ms >= 0 && (best.ms < 0 || r.ms < best.ms)) best = r;
    }
    return best;
}

// Opening a file from the command line to the image painted, whole process (the status face
// paints the window offscreen and ends), beside whole-process peers: a djpeg full decode of a
// JPEG, and Qt's own reader decoding the file whole and fitted into the window's size.
void Open(const QString& file)
{
    // VEVIVEDUDI_EXE overrides the default program path, which is taken relative to this program's
    // folder.
    const QString exe = qEnvironmentVariableIsEmpty("VEVIVEDUDI_EXE")
                            ? QCoreApplication::applicationDirPath() + "/../src/vevivedudi"
                            : qEnvironmentVariable("VEVIVEDUDI_EXE");
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    const QString qtDecode = QCoreApplication::applicationDirPath() + "/vevqtdecode";
    QImageReader reader(file);
    // Only a JPEG gets the djpeg peer; for other files the default run stands and no djpeg figure
    // is printed.
    const bool jpeg = reader.format() == "jpeg";
    const QSize size = reader.size();
    const ProcessRun full = jpeg ? BestOf(3, {djpeg, "-outfile", "/dev/null", file}, QByteArray()) : ProcessRun();
    const ProcessRun qtFull = BestOf(3, {qtDecode, file}, QByteArray());
    // The extra arguments give Qt's reader the window's 1600x1000 to fit into.
    const ProcessRun qtFitted = BestOf(3, {qtDecode, file, "1600", "1000"}, QByteArray());
    // Mode 1 is timed as "fitted" and mode 0 as "100%", in that order.
    for (const auto& [mode, name] : {std::pair{1, "fitted"}, std::pair{0, "100%"}})
    {
        // A settings store of its own, holding the view mode.
        const QString config = g_work + QStringLiteral("/config-open-%1").arg(mode);
        QDir().mkpath(config + "/Quorvant");
        QFile conf(config + "/Quorvant/VevivedUdi.conf");
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The mode is written as eight hex digits: mode 1 gives "vi=dword:00000001". Truncate
        // drops whatever an earlier run left in the file.
        conf.write(QStringLiteral("[Software\\Quorvant\\VevivedUdi\\Settings]\nvi=dword:%1\n").arg(mode, 8, 16, QChar('0')).toUtf8());
        conf.close();
        const ProcessRun open = BestOf(3, {exe, "--status", file}, QFile::encodeName(config));
        // The fitted open is compared with Qt's fitted decode, and the 100% open with Qt's full
        // decode.
        const ProcessRun& qt = mode ? qtFitted : qtFull;
        std::printf("open %s %dx%d %s, whole process to the image painted: %.1f ms, peak RSS %ld MB   ", jpeg ? "JPEG" : "PNG",
                    size.width(), size.height(), name, open.ms, open.peakMB);
        if (jpeg)
            std::printf("djpeg full: %.1f ms (ratio %.2f), %ld MB   ", full.ms, full.ms > 0 ? open.ms / full.ms : 0.0, full.peakMB);
        std::printf("Qt's reader %s: %.1f ms (ratio %.2f), %ld MB   (image at full size %lld MB)\n", mode ? "fitted" : "full",
                    qt.ms, qt.ms > 0 ? open.ms / qt.ms : 0.0, qt.peakMB, qint64(size.width()) * size.height() * 4 >> 20);
        // Flushed after each line, so results appear while the next child processes run.
        std::fflush(stdout);
    }
}

// A large PNG as scans and maps are: smooth areas with a little noise.
QString BigPng(int w, int h, const QString& name)
{
    const QString path = g_work + "/" + name;
    if (QFileInfo::exists(path)) return path;
    QImage img(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same pixels every time the file is built.
    QRandomGenerator rng(5);
    for (int y = 0; y < h; ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
        {
            const int n = int(rng.generate() & 7);
            // Red ramps across the width with 0 to 7 of noise, green ramps down the height, and
            // blue steps every 64 pixels along the diagonal.
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h) & 255, ((x + y) / 64) & 255);
        }
    }
    QImageWriter writer(path, "png");
    writer.setCompression(1);
    writer.write(img);
    return path;
}

void Tree(CLumetraAppApp& app)
{
    const QString f = g_work + "/folders5000";
    // The marker is the last folder, d04999, which exists only once the loop has finished.
    if (!QFileInfo::exists(f + "/d04999"))
        for (int i = 0; i < 5000; ++i) QDir().mkpath(f + QStringLiteral("/d%1").arg(i, 5, 10, QChar('0')));
    CFolderTreeView* pane = app.MainFrame()->GetLeftView()->FolderTree();
    CShellTreeCtrl* tree = pane->Tree();
    // The left pane must be shown for the grab below to paint the tree.
    app.MainFrame()->SetLeftPaneHidden(false);
    // Reached as the program reaches a folder it shows (wherever it lies: a work folder on a
    // mount of its own, such as /tmp, sits under Computer beside File System), then opened
    // as a click opens it.
    QTreeWidgetItem* item = pane->SelectFolder(f) ? tree->currentItem() : nullptr;
    // The selected item must be the folder itself; stopping on an ancestor or another item counts
    // as unreachable.
    if (!item || tree->GetItemPidl(item).GetPath() != f)
    {
        std::printf("tree: the folder was not reachable in the tree\n");
        return;
    }
    QElapsedTimer t;
    t.start();
    item->setExpanded(true);
    // Grabbing the frame forces the expanded tree to paint, so the time covers both filling and
    // painting it.
    app.MainFrame()->grab();
    std::printf("expand a folder of %d sub-folders to the painted tree: %.1f ms\n", item->childCount(), Ms(t));
}
} // namespace

int main(int argc, char** argv)
{
    // Images decode in decoder processes, as in the program (VEVIVEDUDI_SANDBOX=0: here).
    CDecoderPool::StartZygote();
    // Without a work folder, prints the usage and exits with 2.
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vevbench WORKDIR [probe|listing|sort|show|large|next|stepping|stepping-formats|header|tree|hostile|settings|check|colour|info|decoders|open|open-png|decode|formats|all]\n");
        return 2;
    }
    g_work = QString::fromLocal8Bit(argv[1]);
    const QString what = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("all");
    // Set before the application object exists, so Qt picks the offscreen platform when it is
    // built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A settings folder already set in the environment is kept; otherwise settings go under the
    // work folder.
    if (qEnvironmentVariableIsEmpty("VEVIVEDUDI_CONFIG_HOME")) qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(g_work + "/config"));
    QDir().mkpath(g_work);
    // Only argv[0] reaches the application, so the work folder and the bench's name are never
    // taken as a file to open.
    int one = 1;
    CLumetraAppApp app(one, argv);
    // Every prompt is answered with IDOK, so no dialog waits for input.
    CPrompts::SetAnswerer([](const PromptRecord&) { return int(IDOK); });
    app.InitInstance({});
    MakeDateTimeFormat(LocaleDateTimePicture(QLocale::system()));
    CLumetraAppView* view = app.MainFrame()->GetAppView();
    // "all" skips stepping-formats, header, formats and open-png, which run only when named.
    // "open" adds the 100 MP JPEG and the PNG only when it is named.
    const bool all = what == "all";
    if (all || what == "probe") Probe();
    if (all || what == "listing") BenchListing(view);
    if (all || what == "sort") Sort(view);
    if (all || what == "show") Show(BigJpeg(6000, 4000, "photo24mp.jpg"), 4);
    if (all || what == "large") Show(BigJpeg(12240, 8160, "photo100mp.jpg", 9), 8);
    if (all || what == "next") Next(app);
    if (all || what == "decode") DecodeJpeg(BigJpeg(6000, 4000, "photo24mp.jpg"));
    if (all || what == "stepping") BenchStepping(app, g_work);
    if (what == "stepping-formats") BenchSteppingFormats(app, g_work);
    if (what == "header") BenchHeaderParts(g_work);
    if (all || what == "tree") Tree(app);
    if (all || what == "hostile")
    {
        BenchHostile(g_work);
        BenchBrokenFolder(app, g_work);
    }
    if (all || what == "settings") BenchSettingsStartup(g_work);
    // The whole word is passed on, so suffixes after "formats" reach that bench.
    if (what.startsWith("formats")) BenchPhotoFormats(g_work, what);
    if (all || what == "check") BenchCheckCost(g_work, BigJpeg(6000, 4000, "photo24mp.jpg"));
    if (all || what == "colour") BenchColour(g_work, BigJpeg(6000, 4000, "photo24mp.jpg"));
    if (all || what == "info") BenchInfo(g_work, BigJpeg(6000, 4000, "photo24mp.jpg"));
    if (all || what == "decoders") BenchDecoders(g_work);
    if (all || what == "open")
    {
        Open(BigJpeg(6000, 4000, "photo24mp.jpg"));
        if (what == "open")
        {
            Open(BigJpeg(12240, 8160, "photo100mp.jpg", 9));
            Open(BigPng(12240, 8160, "scan100mp.png"));
        }
    }
    if (what == "open-png") Open(BigPng(12240, 8160, "scan100mp.png"));
    return 0;
}
