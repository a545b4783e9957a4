// Hostile files and the cost of the container check:
//  - every hostile fixture (and files that are not files): the time of the failed open in
//    this process, and `vevivedudi --status FILE` as a whole (wall time, peak memory) next to
//    the same command on a valid 16x16 PNG, whose figures are the cost of starting at all;
//  - the opener's extra cost (open, stat, container walk) on a valid 24 MP JPEG and a
//    100 MP PNG, as a share of opening and decoding them, with Qt's own reader as the peer.
#include "HostileBench.h"

#include "../tests/HostileFixtures.h"
#include "app/CLumetraAppApp.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"
#include "platform/NativeName.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <typename F> double MedianMs(int runs, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(Ms(t));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString Exe()
{
    const QString env = qEnvironmentVariable("VEVIVEDUDI_EXE");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + "/../src/vevivedudi" : env;
}

struct Run
{
    double ms = 0;
    double cpuMs = 0; // the process's own processor time: what a busy machine does not inflate
    double peakMB = 0;
    int code = -1;
};

// `vevivedudi --status path`, its own wall time and peak resident memory.
Run StatusOnce(const QString& path)
{
    const QByteArray exe = NativeName::FromText(Exe()), arg = NativeName::FromText(path);
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(exe.constData(), exe.constData(), "--status", arg.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Run r;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid)
    {
        r.ms = Ms(t);
        r.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        r.peakMB = usage.ru_maxrss / 1024.0;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

// The median of three runs: starting a program is noisy on a busy machine.
Run Median3(Run runs[3])
{
    std::sort(runs, runs + 3, [](const Run& a, const Run& b) { return a.ms < b.ms; });
    Run r = runs[1];
    double cpu[3] = {runs[0].cpuMs, runs[1].cpuMs, runs[2].cpuMs};
    std::sort(cpu, cpu + 3);
    r.cpuMs = cpu[1];
    return r;
}

Run Status(const QString& path)
{
    Run runs[3] = {StatusOnce(path), StatusOnce(path), StatusOnce(path)};
    return Median3(runs);
}

// A case and the valid peer run in turns, so that both meet the same load.
std::pair<Run, Run> StatusBeside(const QString& path, const QString& peer)
{
    Run a[3], b[3];
    for (int i = 0; i < 3; ++i)
    {
        b[i] = StatusOnce(peer);
        a[i] = StatusOnce(path);
    }
    return {Median3(a), Median3(b)};
}

QString Big100MpPng(const QString& work)
{
    const QString path = work + "/photo100mp.png";
    if (QFile::exists(path)) return path;
    QImage img(10000, 10000, QImage::Format_RGB32);
    QRandomGenerator rng(5);
    for (int y = 0; y < img.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
        {
            const int n = int(rng.generate() & 7);
            line[x] = qRgb((x / 40 + n) & 255, (y / 40 + n) & 255, ((x + y) / 80) & 255);
        }
    }
    QImageWriter w(path, "png");
    w.setQuality(90); // fast compression: the file is made once
    w.write(img);
    return path;
}
} // namespace

void BenchHostile(const QString& work)
{
    const QString dir = work + "/hostile";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    struct Case
    {
        QString tag, path;
    };
    std::vector<Case> cases;
    for (const HostileFixture& f : HostileFixtures() + SlowWalkFixtures())
    {
        QFile file(dir + "/" + f.name);
        if (file.open(QIODevice::WriteOnly)) file.write(f.bytes);
        cases.push_back({QString::fromLatin1(f.tag), file.fileName()});
    }
    const QByteArray base = NativeName::FromText(dir);
    ::mkfifo(base + "/pipe.jpg", 0600);
    ::symlink("/dev/zero", base + "/device.jpg");
    ::symlink(base + "/loop-b.jpg", base + "/loop-a.jpg");
    ::symlink(base + "/loop-a.jpg", base + "/loop-b.jpg");
    cases.push_back({"fifo named .jpg", dir + "/pipe.jpg"});
    cases.push_back({"device named .jpg", dir + "/device.jpg"});
    cases.push_back({"symlink loop", dir + "/loop-a.jpg"});
    cases.push_back({"vanished file", dir + "/gone.jpg"});

    QImage tiny(16, 16, QImage::Format_RGB32);
    tiny.fill(Qt::darkGreen);
    const QString valid = dir + "/valid.png";
    tiny.save(valid, "PNG");
    const Run peer = Status(valid);
    std::printf("--status on a valid 16x16 PNG (the cost of starting): %.0f ms, %.0f MB peak\n", peer.ms,
                peer.peakMB);
    std::printf("%-34s %12s %14s %22s %10s %6s\n", "hostile case", "open (ms)", "--status (ms)",
                "cpu ms (valid beside)", "peak (MB)", "exit");
    double worstOpen = 0, worstExtra = 0, worstPeak = 0;
    for (const Case& c : cases)
    {
        CImageSource source;
        QString error;
        const double open = MedianMs(5, [&] { source.Open(c.path, 1, &error); });
        // Judged by processor time against the valid file run in the same turns: wall times
        // rise and fall with the machine's load.
        const auto [run, beside] = StatusBeside(c.path, valid);
        std::printf("%-34s %12.3f %14.0f %11.0f (%7.0f) %10.0f %6d\n", qPrintable(c.tag), open, run.ms, run.cpuMs,
                    beside.cpuMs, run.peakMB, run.code);
        worstOpen = std::max(worstOpen, open);
        worstExtra = std::max(worstExtra, run.cpuMs - beside.cpuMs);
        worstPeak = std::max(worstPeak, run.peakMB);
    }
    std::printf("worst: open %.3f ms (target < 50), --status %+.0f ms of processor time over the valid PNG, peak %.0f MB "
                "(valid PNG %.0f MB; "
                "target < 100)\n",
                worstOpen, worstExtra, worstPeak, peer.peakMB);
}

void BenchCheckCost(const QString& work, const QString& jpeg24mp)
{
    const QString png = Big100MpPng(work);
    // Wall times on a busy machine include waiting for a core; the processor time each takes
    // (this thread's own) is given beside them.
    std::printf("%-18s %12s %17s %15s %8s %16s %8s\n", "valid file", "opener (ms)", "open+decode (ms)",
                "Qt reader (ms)", "share", "cpu opener/open", "share");
    for (const QString& path : {jpeg24mp, png})
    {
        const double check = MedianMs(5,
                                      [&]
                                      {
                                          CImageFile file;
                                          file.Open(path, nullptr);
                                      });
        // The loader keeps what it decoded: each round starts from an empty cache, so that the
        // file is decoded, not taken from the previous round.
        std::vector<double> opens;
        for (int i = 0; i < 3; ++i)
        {
            CImageLoader::Instance().Clear();
            QElapsedTimer t;
            t.start();
            CImageSource source;
            QString error;
            source.Open(path, 1, &error);
            (void)source.FullImage();
            opens.push_back(Ms(t));
        }
        std::sort(opens.begin(), opens.end());
        const double open = opens[1];
        const double qt = MedianMs(3, [&] { (void)QImageReader(path).read(); });
        double cpu = ThreadCpuMs();
        {
            CImageFile file;
            file.Open(path, nullptr);
        }
        const double cpuCheck = ThreadCpuMs() - cpu;
        CImageLoader::Instance().Clear();
        cpu = ThreadCpuMs();
        {
            CImageSource source;
            QString error;
            source.Open(path, 1, &error);
            (void)source.FullImage();
        }
        const double cpuOpen = ThreadCpuMs() - cpu;
        std::printf("%-18s %12.2f %17.0f %15.0f %7.2f%% %8.1f/%-7.0f %7.2f%%\n",
                    qPrintable(QFileInfo(path).fileName()), check, open, qt, 100.0 * check / open, cpuCheck,
                    cpuOpen, 100.0 * cpuCheck / cpuOpen);
    }
}

void BenchBrokenFolder(CLumetraAppApp& app, const QString& work)
{
    const QString folder = work + "/broken10000";
    if (!QFileInfo::exists(folder + "/09999.png"))
    {
        QDir().mkpath(folder);
        const QByteArray bad = PngDeclaring2GiB();
        for (int i = 0; i < 10000; ++i)
        {
            QFile f(folder + QString("/%1.png").arg(i, 5, 10, QChar('0')));
            if (f.open(QIODevice::WriteOnly)) f.write(bad);
        }
        QImage ok(8, 8, QImage::Format_RGB32);
        ok.fill(Qt::red);
        ok.save(folder + "/0.png", "PNG");
    }
    // The physical limit: stat every file and read its first bytes.
    QElapsedTimer t;
    t.start();
    const QByteArray base = NativeName::FromText(folder) + '/';
    DIR* dir = ::opendir(base.constData());
    char buf[4096];
    while (dirent* e = dir ? ::readdir(dir) : nullptr)
    {
        struct stat st;
        const QByteArray p = base + e->d_name;
        ::stat(p.constData(), &st);
        const int fd = ::open(p.constData(), O_RDONLY);
        if (fd >= 0 && ::read(fd, buf, sizeof buf) >= 0) ::close(fd);
    }
    if (dir) ::closedir(dir);
    const double walk = Ms(t);
    CLumetraAppView* view = app.MainFrame()->GetAppView();
    t.restart();
    view->SetListFolder(folder);
    view->ShowList(true);
    const double list = Ms(t);
    app.OpenDocumentFile(folder + "/0.png");
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    view->SetCurrentImagePath(folder + "/0.png");
    view->ShowList(false);
    t.restart();
    int steps = 0;
    for (; steps < 10000 && view->NavigationPosition() < 10000; ++steps)
        view->OnNextImage();
    const double step = Ms(t) / std::max(1, steps);
    std::printf("10,000 broken PNGs: list %.0f ms (stat+read walk %.0f ms, %.1fx); %d steps through them, "
                "%.3f ms a step\n",
                list, walk, list / std::max(0.001, walk), steps, step);
}
