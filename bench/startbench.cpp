// vevstartbench WORKDIR [ROUNDS]: how soon a start is on screen, from exec to the first paint.
//
// In an X display ($DISPLAY, else an Xvfb of its own with openbox when they are installed) each
// program is started on its own, its window found by its process id, and the pixel at the
// window's centre read from the screen until it shows the photo (or, for an empty window,
// anything but the black beneath it). Rounds are interleaved and medians compared with the peers run in
// the same rounds: feh (when installed), a bare Qt QMainWindow program (empty; empty with the bars
// and text of a viewer's empty window; showing the photo: the floors Qt sets) and djpeg. The shared
// objects each viewer has mapped at that moment are counted from /proc/PID/maps.
// Without any display everything runs offscreen: a screenshot of the window (exec to exit)
// against the bare Qt program's, and the headless figures.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <dirent.h>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The photo's colour under mild noise: wherever a viewer puts it, it reads as this colour, and it
// still decodes as a noisy photo would.
constexpr QRgb kPhoto = 0xFF28AA46;

QImage Fixture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            row[x] = qRgb(qRed(kPhoto) + n, qGreen(kPhoto) + n, qBlue(kPhoto) + n);
        }
    }
    return image;
}

pid_t Spawn(const std::vector<std::string>& argv, bool quiet = true)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Exec to exit; -1 when the command fails.
double RunToExit(const std::vector<std::string>& argv)
{
    const double start = Now();
    const pid_t pid = Spawn(argv);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = Now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int SharedObjects(pid_t pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
    if (!f) return -1;
    std::set<std::string> files;
    char line[4096];
    while (std::fgets(line, sizeof line, f))
    {
        const char* path = std::strchr(line, '/');
        if (!path) continue;
        std::string p(path);
        while (!p.empty() && (p.back() == '\n' || p.back() == ' ')) p.pop_back();
        const size_t slash = p.rfind('/');
        if (p.find(".so", slash) != std::string::npos) files.insert(p);
    }
    std::fclose(f);
    return int(files.size());
}

// Proportional memory of `pid` and its descendants (shared pages counted once in all).
long TreePssKB(pid_t pid)
{
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc"))
    {
        while (dirent* e = readdir(proc))
        {
            const pid_t p = pid_t(std::atoi(e->d_name));
            if (p <= 0) continue;
            FILE* f = std::fopen(("/proc/" + std::to_string(p) + "/stat").c_str(), "r");
            if (!f) continue;
            char buf[1024] = {};
            const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            const char* close = std::strrchr(buf, ')');
            if (!n || !close) continue;
            char state = 0;
            int ppid = 0;
            if (std::sscanf(close + 1, " %c %d", &state, &ppid) == 2) parents[p] = pid_t(ppid);
        }
        closedir(proc);
    }
    long total = 0;
    for (const auto& [p, ppid] : parents)
    {
        pid_t up = p;
        for (int depth = 0; depth < 8 && up > 1 && up != pid; ++depth) up = parents.count(up) ? parents[up] : 0;
        if (up != pid) continue;
        FILE* f = std::fopen(("/proc/" + std::to_string(p) + "/smaps_rollup").c_str(), "r");
        if (!f) continue;
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Pss:", 4) == 0) total += std::atol(line + 4);
        std::fclose(f);
    }
    return total;
}

class CScreen
{
  public:
    explicit CScreen(Display* d) : m_d(d), m_root(DefaultRootWindow(d))
    {
        m_pidAtom = XInternAtom(d, "_NET_WM_PID", False);
        XSelectInput(d, m_root, SubstructureNotifyMask);
    }

    struct Result
    {
        double ms = -1;
        int objects = -1;
        long pssKB = -1; // the program and every process it started (decoders), at the paint
    };

    // Starts argv and waits until `painted` holds for the pixel at its window's centre; then
    // stops the program, or with `closeWindow` closes its window as a user would and waits
    // for the program to end.
    Result Measure(const std::vector<std::string>& argv, const std::function<bool(int, int, int)>& painted,
                   bool closeWindow = false)
    {
        while (XPending(m_d))
        {
            XEvent e;
            XNextEvent(m_d, &e);
        }
        Result r;
        const double start = Now();
        const pid_t pid = Spawn(argv);
        if (pid < 0) return r;
        Window client = 0;
        while (Now() - start < 30000)
        {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return r; // ended without a window
            if (!client)
            {
                while (XPending(m_d))
                {
                    XEvent e;
                    XNextEvent(m_d, &e);
                    if (e.type == MapNotify && !client) client = ClientOf(e.xmap.window, pid);
                }
                if (!client)
                {
                    usleep(300);
                    continue;
                }
            }
            int x = 0, y = 0;
            if (CentreOnScreen(client, &x, &y))
            {
                XImage* image = XGetImage(m_d, m_root, x, y, 1, 1, AllPlanes, ZPixmap);
                if (image)
                {
                    const unsigned long p = XGetPixel(image, 0, 0);
                    XDestroyImage(image);
                    if (painted(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)))
                    {
                        r.ms = Now() - start;
                        r.objects = SharedObjects(pid);
                        r.pssKB = TreePssKB(pid);
                        if (closeWindow) Close(client, pid);
                        break;
                    }
                }
            }
            usleep(300);
        }
        Stop(pid);
        return r;
    }

  private:
    void Close(Window client, pid_t pid)
    {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = client;
        e.xclient.message_type = XInternAtom(m_d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(m_d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_d, client, False, NoEventMask, &e);
        XFlush(m_d);
        for (int i = 0; i < 500; ++i)
        {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            usleep(10000);
        }
    }

    // The window of process `pid` at or under `w` (a window manager's frame holds it).
    Window ClientOf(Window w, pid_t pid, int depth = 0)
    {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_d, w, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success && data)
        {
            const long owner = n ? *reinterpret_cast<long*>(data) : 0;
            XFree(data);
            if (owner == pid) return w;
        }
        if (depth > 3) return 0;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_d, w, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) found = ClientOf(children[i], pid, depth + 1);
        if (children) XFree(children);
        return found;
    }

    bool CentreOnScreen(Window w, int* x, int* y)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_d, w, &a) || a.map_state != IsViewable) return false;
        Window child = 0;
        return XTranslateCoordinates(m_d, w, m_root, a.width / 2, a.height / 2, x, y, &child);
    }

    Display* m_d;
    Window m_root;
    Atom m_pidAtom;
};

bool Near(int r, int g, int b, QRgb c) { return std::abs(r - qRed(c)) + std::abs(g - qGreen(c)) + std::abs(b - qBlue(c)) < 45; }

void Line(const char* what, double ours, double peer, const char* peerName, double limit, const char* oursName = "ours")
{
    if (ours < 0 || peer <= 0)
    {
        std::printf("%-44s %s %8.1f ms  %s %8.1f ms  (not measured)\n", what, oursName, ours, peerName, peer);
        return;
    }
    std::printf("%-44s %s %8.1f ms  %s %8.1f ms  ratio %5.2f%s\n", what, oursName, ours, peerName, peer, ours / peer,
                limit > 0 ? (ours / peer <= limit ? "  ok" : "  OVER") : "");
}
// The median of the rounds' own ratios (both starts of a round ran a moment apart, so a load that
// comes and goes over the run weighs on both alike); rounds where either failed are left out.
double PairedRatio(const std::vector<double>& ours, const std::vector<double>& peer)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(ours.size(), peer.size()); ++i)
        if (ours[i] > 0 && peer[i] > 0) ratios.push_back(ours[i] / peer[i]);
    return Median(ratios);
}

void PairedLine(const char* what, const std::vector<double>& ours, const std::vector<double>& peer, double limit)
{
    const double r = PairedRatio(ours, peer);
    if (r < 0) return;
    std::printf("%-44s median of the rounds' ratios %5.2f%s\n", what, r, limit > 0 ? (r <= limit ? "  ok" : "  OVER") : "");
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vevstartbench WORKDIR [ROUNDS]\n");
        return 2;
    }
    const QString work = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QDir().mkpath(work + "/config");
    const QString bin = QCoreApplication::applicationDirPath();
    const std::string ours = qEnvironmentVariableIsSet("VEV_START_OURS") ? qEnvironmentVariable("VEV_START_OURS").toStdString() : QDir::cleanPath(bin + "/../src/vevivedudi").toStdString();
    const std::string bare = (bin + "/vevbareqt").toStdString();
    // Another build of the program (VEV_START_BASELINE=/path/to/vevivedudi), run in the same
    // rounds, to show what a change saved.
    const std::string base = qEnvironmentVariable("VEV_START_BASELINE").toStdString();
    // Each photo alone in its folder: a neighbour would be decoded ahead beside the start.
    QDir().mkpath(work + "/photos/small");
    QDir().mkpath(work + "/photos/big");
    const std::string small = (work + "/photos/small/small.jpg").toStdString();
    const std::string big = (work + "/photos/big/big24mp.jpg").toStdString();
    const std::string png = (work + "/one.png").toStdString();
    if (!QFile::exists(QString::fromStdString(small))) Fixture(800, 600).save(QString::fromStdString(small), "jpeg", 90);
    if (!QFile::exists(QString::fromStdString(big))) Fixture(6000, 4000).save(QString::fromStdString(big), "jpeg", 90);
    if (!QFile::exists(QString::fromStdString(png))) QImage(1, 1, QImage::Format_RGB32).save(QString::fromStdString(png), "png");
    const std::string feh = QStandardPaths::findExecutable("feh").toStdString();
    const std::string eog = QStandardPaths::findExecutable("eog").toStdString();
    const std::string djpeg = QStandardPaths::findExecutable("djpeg").toStdString();
    // Every start of ours sees the same settings, the photo fitted to the window ("Best fit"),
    // as the other viewers show it; nothing stored survives a round (each start is stopped).
    if (QFile conf(work + "/config/Quorvant/VevivedUdi.conf"); QDir().mkpath(work + "/config/Quorvant") && conf.open(QIODevice::WriteOnly))
        conf.write("; VevivedUdi settings\n[Software\\\\Quorvant\\\\VevivedUdi\\\\Settings]\nvi=dword:00000001\n");
    // The same at actual size ("Actual size"), for the 24 MP photo at 100 %.
    if (QFile conf(work + "/config100/Quorvant/VevivedUdi.conf"); QDir().mkpath(work + "/config100/Quorvant") && conf.open(QIODevice::WriteOnly))
        conf.write("; VevivedUdi settings\n[Software\\\\Quorvant\\\\VevivedUdi\\\\Settings]\nvi=dword:00000000\n");
    // A 12 MP HEIC, made once by libheif's encoder when it is installed.
    QDir().mkpath(work + "/photos/heic");
    const std::string heic = (work + "/photos/heic/big12mp.heic").toStdString();
    if (const QString enc = QStandardPaths::findExecutable("heif-enc"); !enc.isEmpty() && !QFile::exists(QString::fromStdString(heic)))
    {
        const std::string source = (work + "/heic-source.jpg").toStdString();
        Fixture(4000, 3000).save(QString::fromStdString(source), "jpeg", 95);
        RunToExit({enc.toStdString(), "-q", "60", "-o", heic, source});
    }
    // The settings a previous session left (made below by a start whose window is closed).
    const QString used = work + "/config-used";
    setenv("VEVIVEDUDI_CONFIG_HOME", (work + "/config").toLocal8Bit().constData(), 1);
    if (!getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", "/tmp", 1);

    // A display: the one given, else an Xvfb of our own.
    pid_t xvfb = -1, wm = -1;
    Display* display = nullptr;
    std::string mode = "offscreen";
    if (getenv("DISPLAY")) display = XOpenDisplay(nullptr);
    const std::string xvfbPath = QStandardPaths::findExecutable("Xvfb").toStdString();
    if (!display && !xvfbPath.empty())
    {
        const std::string name = ":" + std::to_string(70 + getpid() % 20);
        xvfb = Spawn({xvfbPath, name, "-screen", "0", "1600x1000x24", "-br", "-nolisten", "tcp"});
        setenv("DISPLAY", name.c_str(), 1);
        for (int i = 0; i < 100 && !display; ++i)
        {
            usleep(50000);
            display = XOpenDisplay(nullptr);
        }
        const std::string openbox = QStandardPaths::findExecutable("openbox").toStdString();
        if (display && !openbox.empty())
        {
            wm = Spawn({openbox});
            usleep(500000);
        }
    }
    if (display) mode = xvfb > 0 ? "Xvfb (own)" : "X display";
    else unsetenv("DISPLAY");
    std::printf("start-up in %s, %d interleaved rounds, medians\n", mode.c_str(), rounds);

    std::map<std::string, std::vector<double>> t;
    // Each round's time of the small photo's starts, -1 where one failed: for the paired ratios.
    std::map<std::string, std::vector<double>> paired;
    // VEV_START_ONLY=small: the small photo's starts alone (ours, the baseline, feh, bare Qt);
    // VEV_START_ONLY=empty: the empty window's (ours, the baseline, bare Qt). For runs of many
    // rounds that tell small differences apart.
    const bool onlySmall = qEnvironmentVariable("VEV_START_ONLY") == QLatin1String("small");
    const bool onlyEmpty = qEnvironmentVariable("VEV_START_ONLY") == QLatin1String("empty");
    std::map<std::string, int> objects;
    std::map<std::string, std::vector<double>> pss;
    auto photo = [](int r, int g, int b) { return Near(r, g, b, kPhoto); };
    // Before its first paint a window shows the black screen beneath it (Xvfb -br).
    auto light = [](int r, int g, int b) { return r + g + b > 90; };
    if (display)
    {
        // A start as most are: on the settings the last session left at its exit (window place,
        // bars, face), made by one start on the small photo closed as a user closes it.
        QDir(used).removeRecursively();
        QDir().mkpath(used + "/Quorvant");
        QFile::copy(work + "/config/Quorvant/VevivedUdi.conf", used + "/Quorvant/VevivedUdi.conf");
        setenv("VEVIVEDUDI_CONFIG_HOME", used.toLocal8Bit().constData(), 1);
        CScreen(display).Measure({ours, small}, photo, true);
        setenv("VEVIVEDUDI_CONFIG_HOME", (work + "/config").toLocal8Bit().constData(), 1);
    }
    auto withUsedSettings = [&](const std::function<void()>& run) {
        setenv("VEVIVEDUDI_CONFIG_HOME", used.toLocal8Bit().constData(), 1);
        run();
        setenv("VEVIVEDUDI_CONFIG_HOME", (work + "/config").toLocal8Bit().constData(), 1);
    };
    for (int round = 0; round < rounds; ++round)
    {
        if (display)
        {
            CScreen screen(display);
            auto measure = [&](const std::string& key, const std::vector<std::string>& argv, auto painted) {
                const CScreen::Result r = screen.Measure(argv, painted);
                if (r.ms >= 0) t[key].push_back(r.ms);
                if (key.find("small") != std::string::npos || key.find("empty") != std::string::npos) paired[key].push_back(r.ms);
                if (r.objects >= 0) objects[key] = r.objects;
                if (r.pssKB >= 0) pss[key].push_back(double(r.pssKB));
            };
            // The same photo decoded in the program's own process, for the sandbox's cost.
            auto inProcess = [&](const std::string& key, const std::vector<std::string>& argv, auto painted) {
                setenv("VEVIVEDUDI_SANDBOX", "0", 1);
                measure(key, argv, painted);
                unsetenv("VEVIVEDUDI_SANDBOX");
            };
            // Every other round the baseline goes first: neither build always follows the same start.
            const bool baseFirst = !base.empty() && round % 2 == 1;
            if (onlyEmpty)
            {
                if (baseFirst) measure("base empty", {base}, light);
                measure("ours empty", {ours}, light);
                if (!base.empty() && !baseFirst) measure("base empty", {base}, light);
                measure("bare empty", {bare}, light);
                measure("bars empty", {bare, "--bars"}, light);
                continue;
            }
            if (baseFirst) withUsedSettings([&] { measure("base small", {base, small}, photo); });
            withUsedSettings([&] { measure("ours small", {ours, small}, photo); });
            if (!onlySmall) measure("ours first small", {ours, small}, photo);
            if (!onlySmall) withUsedSettings([&] { inProcess("inproc small", {ours, small}, photo); });
            if (!base.empty() && !baseFirst) withUsedSettings([&] { measure("base small", {base, small}, photo); });
            if (!feh.empty()) measure("feh small", {feh, small}, photo);
            measure("bare small", {bare, small}, photo);
            if (onlySmall) continue;
            if (!eog.empty()) measure("eog small", {eog, small}, photo);
            measure("ours big", {ours, big}, photo);
            inProcess("inproc big", {ours, big}, photo);
            if (!feh.empty()) measure("feh big", {feh, big}, photo);
            setenv("VEVIVEDUDI_CONFIG_HOME", (work + "/config100").toLocal8Bit().constData(), 1);
            measure("ours big100", {ours, big}, photo);
            inProcess("inproc big100", {ours, big}, photo);
            setenv("VEVIVEDUDI_CONFIG_HOME", (work + "/config").toLocal8Bit().constData(), 1);
            if (QFile::exists(QString::fromStdString(heic)))
            {
                measure("ours heic", {ours, heic}, photo);
                inProcess("inproc heic", {ours, heic}, photo);
            }
            measure("ours empty", {ours}, light);
            measure("bare empty", {bare}, light);
            measure("bars empty", {bare, "--bars"}, light);
            if (!base.empty()) measure("base empty", {base}, light);
        }
        else
        {
            const std::string shot = (work + "/shot.png").toStdString();
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (const double ms = RunToExit({ours, "--screenshot", shot, small}); ms >= 0) t["ours small"].push_back(ms);
            if (const double ms = RunToExit({ours, "--screenshot", shot}); ms >= 0) t["ours empty"].push_back(ms);
            if (const double ms = RunToExit({bare, "--grab", shot}); ms >= 0) t["bare empty"].push_back(ms);
            unsetenv("QT_QPA_PLATFORM");
        }
        if (const double ms = RunToExit({ours, "--status", png}); ms >= 0) t["ours status"].push_back(ms);
        if (!base.empty())
            if (const double ms = RunToExit({base, "--status", png}); ms >= 0) t["base status"].push_back(ms);
        if (!djpeg.empty())
        {
            if (const double ms = RunToExit({djpeg, "-outfile", "/dev/null", big}); ms >= 0) t["djpeg big"].push_back(ms);
            if (const double ms = RunToExit({djpeg, "-outfile", "/dev/null", small}); ms >= 0) t["djpeg small"].push_back(ms);
        }
    }
    auto m = [&](const char* key) { return Median(t[key]); };
    auto pairedLines = [&] {
        if (!feh.empty()) PairedLine("small JPEG painted / feh (at most 2x)", paired["ours small"], paired["feh small"], 2.0);
        PairedLine("small JPEG painted / bare Qt window", paired["ours small"], paired["bare small"], 0);
        if (!feh.empty()) PairedLine("bare Qt window painting it / feh", paired["bare small"], paired["feh small"], 0);
        if (!base.empty()) PairedLine("small JPEG painted / baseline build", paired["ours small"], paired["base small"], 0);
    };
    auto emptyLines = [&] {
        PairedLine("empty window / bare Qt (at most 1.5x)", paired["ours empty"], paired["bare empty"], 1.5);
        PairedLine("empty window / bare Qt with its bars", paired["ours empty"], paired["bars empty"], 0);
        PairedLine("bare Qt with its bars / bare Qt", paired["bars empty"], paired["bare empty"], 0);
        if (!base.empty()) PairedLine("empty window / baseline build", paired["ours empty"], paired["base empty"], 0);
    };
    if (display && (onlySmall || onlyEmpty))
    {
        if (onlyEmpty)
        {
            Line("empty window (at most 1.5x bare Qt)", m("ours empty"), m("bare empty"), "bare Qt", 1.5);
            Line("empty window vs bare Qt with the same bars", m("ours empty"), m("bars empty"), "bars", 0);
            if (!base.empty()) Line("empty window vs the baseline build", m("ours empty"), m("base empty"), "base", 0);
            emptyLines();
        }
        else
        {
            if (!feh.empty()) Line("small JPEG painted (at most 2x feh)", m("ours small"), m("feh small"), "feh", 2.0);
            Line("small JPEG painted vs a bare Qt window", m("ours small"), m("bare small"), "bare Qt", 0);
            if (!base.empty()) Line("small JPEG painted vs the baseline build", m("ours small"), m("base small"), "base", 0);
            pairedLines();
        }
        XCloseDisplay(display);
        if (wm > 0) Stop(wm);
        if (xvfb > 0) Stop(xvfb);
        return 0;
    }
    if (display)
    {
        if (!feh.empty())
        {
            Line("small JPEG painted (at most 2x feh)", m("ours small"), m("feh small"), "feh", 2.0);
            Line("small JPEG painted, first start (no settings)", m("ours first small"), m("feh small"), "feh", 0);
            Line("small JPEG painted by a bare Qt window", m("bare small"), m("feh small"), "feh", 0, "bare Qt");
            Line("small JPEG painted, sandbox off", m("inproc small"), m("feh small"), "feh", 0);
            Line("24 MP JPEG painted", m("ours big"), m("feh big"), "feh", 0);
        }
        else
            Line("small JPEG painted, feh missing: vs djpeg", m("ours small"), m("djpeg small"), "djpeg", 0);
        Line("24 MP JPEG painted vs djpeg of it", m("ours big"), m("djpeg big"), "djpeg", 0);
        Line("small JPEG painted vs a bare Qt window", m("ours small"), m("bare small"), "bare Qt", 0);
        pairedLines();
        Line("empty window (at most 1.5x bare Qt)", m("ours empty"), m("bare empty"), "bare Qt", 1.5);
        Line("empty window vs bare Qt with the same bars", m("ours empty"), m("bars empty"), "bars", 0);
        emptyLines();
        // Decoding in sandboxed decoder processes against decoding in the program's own.
        Line("24 MP JPEG fitted, sandboxed (at most 1.05x)", m("ours big"), m("inproc big"), "in process", 1.05);
        Line("24 MP JPEG at 100 %, sandboxed (at most 1.05x)", m("ours big100"), m("inproc big100"), "in process", 1.05);
        Line("12 MP HEIC fitted, sandboxed (at most 1.05x)", m("ours heic"), m("inproc heic"), "in process", 1.05);
        auto mb = [&](const char* key) { return Median(pss[key]) / 1024.0; };
        std::printf("memory at the paint (Pss of the program and its decoders), 24 MP fitted: sandboxed %.0f MB, in process %.0f MB;"
                    " at 100 %%: %.0f MB, %.0f MB; HEIC: %.0f MB, %.0f MB\n",
                    mb("ours big"), mb("inproc big"), mb("ours big100"), mb("inproc big100"), mb("ours heic"), mb("inproc heic"));
    }
    else
    {
        Line("screenshot of a small JPEG vs bare Qt's", m("ours small"), m("bare empty"), "bare Qt", 0);
        Line("screenshot of the empty window vs bare Qt's", m("ours empty"), m("bare empty"), "bare Qt", 1.5);
    }
    Line("--status 1x1 PNG (at most 0.5x djpeg 24 MP)", m("ours status"), m("djpeg big"), "djpeg", 0.5);
    if (display)
    {
        std::printf("shared objects mapped at the first paint of the small JPEG: ours %d", objects["ours small"]);
        if (!feh.empty()) std::printf(", feh %d", objects["feh small"]);
        std::printf(", eog %s; empty window: ours %d, bare Qt %d\n", eog.empty() ? "not installed" : std::to_string(objects["eog small"]).c_str(),
                    objects["ours empty"], objects["bare empty"]);
        if (!eog.empty()) Line("small JPEG painted vs eog", m("ours small"), m("eog small"), "eog", 0);
        XCloseDisplay(display);
    }
    if (!base.empty())
    {
        if (display)
        {
            Line("small JPEG painted vs the baseline build", m("ours small"), m("base small"), "base", 0);
            Line("empty window vs the baseline build", m("ours empty"), m("base empty"), "base", 0);
            std::printf("shared objects at the first paint of the small JPEG, baseline build: %d\n", objects["base small"]);
        }
        Line("--status 1x1 PNG vs the baseline build", m("ours status"), m("base status"), "base", 0);
    }
    if (wm > 0) Stop(wm);
    if (xvfb > 0) Stop(xvfb);
    return 0;
}
