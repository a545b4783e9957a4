/*
 * Benchmarks the newer photo formats against their reference tools. It covers a fitted open of 12
 * MP HEIC, AVIF and JPEG XL files, a raw DNG shown through its embedded preview and decoded in
 * full, and header probing over a folder of 1,000 mixed files. Whole-process figures run the
 * program with --status under a private settings store and the offscreen platform, beside the
 * tools' own command lines. In-process figures drive the image source from a cleared loader.
 * Fixtures are encoded once into the work folder and reused, and formats PhotoFormats does not
 * offer are skipped.
 */
#include "PhotoFormatsBench.h"

#include "BenchSupport.h"

#include "../tests/PhotoFixtures.h"
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/formats/PhotoFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Wall time of a whole process, best of `rounds`; -1 when it fails.
double ProcessMs(const QString& program, const QStringList& args, int rounds = 3,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    // -1 stays the answer until a round succeeds; a round that times out, crashes or exits
    // non-zero returns -1 at once, dropping any earlier best.
    double best = -1;
    for (int i = 0; i < rounds; ++i)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        // Both output streams go to the null device, so the tools' output is discarded and never
        // read.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        // 300000 ms gives each process up to five minutes.
        if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
        const double ms = Ms(t);
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

bool Encode(const QString& program, const QStringList& args)
{
    // A program not found on the path fails at once without starting a process; otherwise its
    // single round must exit cleanly.
    return !QStandardPaths::findExecutable(program).isEmpty() && ProcessMs(program, args, 1) >= 0;
}

// The program with a settings store of its own, fitting images to the window (view mode 1).
QProcessEnvironment FittedEnvironment(const QString& work)
{
    const QString config = work + "/config-fitted";
    QDir().mkpath(config + "/Quorvant");
    QFile conf(config + "/Quorvant/VevivedUdi.conf");
    // The store is rewritten on every call, so each run starts from the same single setting.
    if (conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        conf.write("[Software\\Quorvant\\VevivedUdi\\Settings]\nvi=dword:00000001\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEVIVEDUDI_CONFIG_HOME", config);
    // The offscreen platform lets the program paint without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QString Exe()
{
    return qEnvironmentVariableIsEmpty("VEVIVEDUDI_EXE") ? QCoreApplication::applicationDirPath() + "/../src/vevivedudi"
                                                         : qEnvironmentVariable("VEVIVEDUDI_EXE");
}

// stat + a 4 KiB read of every file: the physical floor of a listing that reads headers.
double WalkMs(const QString& folder)
{
    QElapsedTimer t;
    t.start();
    const QByteArray base = QFile::encodeName(folder) + '/';
    DIR* dir = ::opendir(base.constData());
    char buf[4096];
    while (dirent* e = dir ? ::readdir(dir) : nullptr)
    {
        // Skips ., .. and hidden names, so only the fixtures are walked.
        if (e->d_name[0] == '.') continue;
        const QByteArray path = base + e->d_name;
        struct stat st;
        if (::stat(path.constData(), &st) != 0) continue;
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0) continue;
        (void)!::read(fd, buf, sizeof buf);
        ::close(fd);
    }
    if (dir) ::closedir(dir);
    return Ms(t);
}

void FittedOpen(const QString& work)
{
    const QString png = work + "/photo12mp.png";
    // 4000 x 3000 is the 12 MP source every encoder below starts from.
    if (!QFileInfo::exists(png)) PhotoLike(4000, 3000, 12).save(png);
    const QString out = work + "/decoded";
    const QProcessEnvironment env = FittedEnvironment(work);
    struct Row
    {
        const char* name;
        PhotoFormats::Kind kind;
        QString file, encoder;
        QStringList encode;
        QString peer;
        QStringList peerArgs;
    };
    const QList<Row> rows = {
        {"HEIC", PhotoFormats::Kind::Heif, work + "/photo12mp.heic", "heif-enc", {"-q", "80", "-o", work + "/photo12mp.heic", png},
         "heif-convert", {work + "/photo12mp.heic", out + ".y4m"}},
        {"AVIF", PhotoFormats::Kind::Heif, work + "/photo12mp.avif", "avifenc", {"-s", "8", "-j", "all", png, work + "/photo12mp.avif"},
         "avifdec", {work + "/photo12mp.avif", out + ".y4m"}},
        {"JXL", PhotoFormats::Kind::Jxl, work + "/photo12mp.jxl", "cjxl", {png, work + "/photo12mp.jxl", "-d", "1"},
         "djxl", {work + "/photo12mp.jxl", out + ".ppm"}},
    };
    // What starting the program and painting a tiny image costs, for reading the figures below.
    const QString tiny = work + "/alone-png/tiny.png";
    QDir().mkpath(work + "/alone-png");
    if (!QFileInfo::exists(tiny)) PhotoLike(16, 16, 1).save(tiny);
    // Startup baseline: the same environment on a 16x16 image, so the row figures can be read net
    // of it.
    const double startup = ProcessMs(Exe(), {"--status", tiny}, 3, env);
    for (const Row& r : rows)
    {
        if (!PhotoFormats::Offered(r.kind)) continue;
        if (!QFileInfo::exists(r.file) && !Encode(r.encoder, r.encode))
        {
            std::printf("%s: %s is missing, skipped\n", r.name, qPrintable(r.encoder));
            continue;
        }
        // Alone in a folder: nothing else is prepared ahead while it opens.
        const QString alone = work + "/alone-" + QFileInfo(r.file).suffix() + "/" + QFileInfo(r.file).fileName();
        QDir().mkpath(QFileInfo(alone).path());
        // Each format gets its own alone-<suffix> folder, for example alone-heic, holding only its
        // copy.
        if (!QFileInfo::exists(alone)) QFile::copy(r.file, alone);
        const double peer = ProcessMs(r.peer, r.peerArgs);
        const double ours = ProcessMs(Exe(), {"--status", alone}, 3, env);
        // The decode alone, in this process: open, check, decode at full size (as the face does).
        double decode = 1e9;
        for (int i = 0; i < 3; ++i)
        {
            CImageLoader::Instance().Clear();
            CImageSource source;
            QString error;
            QElapsedTimer t;
            t.start();
            // Only rounds whose open succeeds count; if all three fail, the column prints
            // 1000000000.0.
            if (source.Open(r.file, 1, &error)) decode = std::min(decode, Ms(t));
        }
        // Both ratios divide by the peer tool's whole-process time and read 0 when that tool
        // failed.
        std::printf("open 12 MP %s fitted, whole process to the image painted: %.1f ms (the program's own start: %.1f ms)   "
                    "decode in process: %.1f ms   %s to a raw file, whole process: %.1f ms   ratio whole %.2f, decode %.2f\n",
                    r.name, ours, startup, decode, qPrintable(r.peer), peer, peer > 0 ? ours / peer : 0.0,
                    peer > 0 ? decode / peer : 0.0);
    }
}

void Raw(const QString& work)
{
    if (!PhotoFormats::Offered(PhotoFormats::Kind::Raw)) return;
    // 24 MP of sensor data with the 1620x1080 JPEG preview a camera embeds.
    const QString dng = work + "/photo24mp.dng";
    if (!QFileInfo::exists(dng))
    {
        const QImage picture = PhotoLike(6000, 4000, 24);
        QFile f(dng);
        if (!f.open(QIODevice::WriteOnly)) return;
        // Written once; the 6000 x 4000 picture is scaled to a 1620 x 1080 preview with the aspect
        // ignored, though both are 3:2 anyway.
        f.write(MakeDng(picture, 1, picture.scaled(1620, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), true));
    }
    const QProcessEnvironment env = FittedEnvironment(work);
    const QString alone = work + "/alone-dng/photo24mp.dng";
    QDir().mkpath(work + "/alone-dng");
    // The whole-process run opens this lone copy, while the in-process timings use the original.
    if (!QFileInfo::exists(alone)) QFile::copy(dng, alone);
    const double ours = ProcessMs(Exe(), {"--status", alone}, 3, env);
    // simple_dcraw -e writes the embedded preview beside the file.
    const double thumb = ProcessMs("simple_dcraw", {"-e", dng});
    // In process: open and the preview decoded at a fitted size (1/4), as the face asks.
    double preview = 1e9;
    for (int i = 0; i < 3; ++i)
    {
        CImageLoader::Instance().Clear();
        CImageSource source;
        QString error;
        int den = 0;
        QElapsedTimer t;
        t.start();
        // 0.2 asks for a fitted size; den receives whatever ImageForScale sets and is not read
        // afterwards.
        if (source.Open(dng, 1, &error) && !source.ImageForScale(0.2, &den, &error).isNull())
            preview = std::min(preview, Ms(t));
    }
    std::printf("raw 24 MP fitted (embedded preview), whole process to the image painted: %.1f ms   in process: %.1f ms   "
                "simple_dcraw -e, whole process: %.1f ms   ratio whole %.2f, in process %.2f\n",
                ours, preview, thumb, thumb > 0 ? ours / thumb : 0.0, thumb > 0 ? preview / thumb : 0.0);
    // Cleared again, so the full decode is not served from what the preview loop left in the
    // loader.
    CImageLoader::Instance().Clear();
    CImageSource source;
    QString error;
    QElapsedTimer t;
    t.start();
    if (!source.Open(dng, 1, &error)) return;
    const QImage full = source.FullImage(&error);
    const double decode = Ms(t);
    // Timed once; a failed run gives -1, printed with a ratio of 0.
    const double dcraw = ProcessMs("dcraw_emu", {"-w", "-Z", "-", dng}, 1);
    std::printf("raw 24 MP full decode (zoomed past the preview), in process: %.1f ms   dcraw_emu -w, whole process: %.1f ms   "
                "ratio %.2f%s\n",
                decode, dcraw, dcraw > 0 ? decode / dcraw : 0.0, full.isNull() ? "   (failed)" : "");
}

void Listing(const QString& work)
{
    // 1,000 files: HEIC, AVIF, JXL, DNG and SVG, 200 of each, copies of 1 MP sources.
    const QString folder = work + "/photos1000";
    // f0999.svg is the last file written, so its presence means the folder is complete: index 999
    // takes ext[999 % 5], which is svg.
    if (!QFileInfo::exists(folder + "/f0999.svg"))
    {
        QDir().mkpath(folder);
        const QString png = work + "/photo1mp.png";
        PhotoLike(1200, 800, 1).save(png);
        QByteArray seeds[5];
        const QString seedBase = work + "/seed1mp";
        // A missing encoder leaves its seed empty unless an earlier run left the seed file, and
        // that format's 200 files are then written with no bytes.
        Encode("heif-enc", {"-q", "80", "-o", seedBase + ".heic", png});
        Encode("avifenc", {"-s", "8", png, seedBase + ".avif"});
        Encode("cjxl", {png, seedBase + ".jxl", "-d", "1"});
        const QImage picture = PhotoLike(1200, 800, 1);
        // The DNG and SVG seeds are built here in memory; the other three are read back from the
        // encoders' output below.
        seeds[3] = MakeDng(picture, 1, picture.scaled(300, 200), true);
        seeds[4] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"800\"><rect width=\"1200\" "
                   "height=\"800\" fill=\"teal\"/></svg>";
        const char* ext[5] = {"heic", "avif", "jxl", "dng", "svg"};
        for (int k = 0; k < 3; ++k)
        {
            QFile f(seedBase + "." + ext[k]);
            if (f.open(QIODevice::ReadOnly)) seeds[k] = f.readAll();
        }
        for (int i = 0; i < 1000; ++i)
        {
            // Formats rotate by index: f0000.heic, f0001.avif, f0002.jxl, f0003.dng, f0004.svg,
            // then heic again.
            QFile f(folder + QStringLiteral("/f%1.%2").arg(i, 4, 10, QChar('0')).arg(ext[i % 5]));
            if (f.open(QIODevice::WriteOnly)) f.write(seeds[i % 5]);
        }
    }
    // One untimed walk first, so every round meets files already in the page cache.
    WalkMs(folder); // warm the cache
    double walk = 1e9, probe = 1e9;
    int images = 0;
    for (int round = 0; round < 3; ++round)
    {
        walk = std::min(walk, WalkMs(folder));
        QElapsedTimer t;
        t.start();
        const QByteArray base = QFile::encodeName(folder) + '/';
        DIR* dir = ::opendir(base.constData());
        images = 0;
        // Counts the files the probe takes as images; names starting with '.' are skipped, as in
        // WalkMs.
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') images += ProbeImageNative(base + e->d_name, true).isImage;
        ::closedir(dir);
        probe = std::min(probe, Ms(t));
    }
    // probe is in milliseconds over 1,000 files, which equals microseconds per file, so the same
    // value is printed twice.
    std::printf("probe 1000 photo-format files (%d images): %.1f ms (%.1f us/file)   walk stat+4KiB: %.1f ms   ratio %.2f\n",
                images, probe, probe, walk, probe / walk);
    // Each format on its own: where the time goes.
    for (const char* ext : {"heic", "avif", "jxl", "dng", "svg"})
    {
        QElapsedTimer t;
        t.start();
        const int first = int(QList<QByteArray>{"heic", "avif", "jxl", "dng", "svg"}.indexOf(ext));
        // Starting at the format's index and stepping by 5 visits its 200 files, so jxl reads
        // f0002, f0007 and on to f0997; ms * 1000 / 200 then gives microseconds per file.
        for (int i = first; i < 1000; i += 5)
            ProbeImageNative(QFile::encodeName(folder + QStringLiteral("/f%1.%2").arg(i, 4, 10, QChar('0')).arg(ext)), true);
        std::printf("  %s: %.1f us/file\n", ext, Ms(t) * 1000 / 200);
    }
}
} // namespace

void BenchPhotoFormats(const QString& work, const QString& what)
{
    // "formats" runs all three parts in order; each other value runs only the part it names.
    QDir().mkpath(work);
    if (what == "formats" || what == "formats-open") FittedOpen(work);
    if (what == "formats" || what == "formats-raw") Raw(work);
    if (what == "formats" || what == "formats-listing") Listing(work);
}
