#include "imagecontrol/DecodeWorker.h"

#include "imagecontrol/DecodeWire.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageMemory.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/PixelDecode.h"
#include "imagecontrol/formats/FormatModule.h"
#include "platform/Packets.h"
#include "platform/Sandbox.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSet>

#include <climits>
#include <csignal>
#include <limits>
#include <malloc.h>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef F_SEAL_FUTURE_WRITE
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

using namespace DecodeWire;

namespace
{
// Readers loaded in this process (a decoder inherits the zygote's).
QSet<QByteArray>& Prepared()
{
    static QSet<QByteArray> prepared;
    return prepared;
}

// Loads the reader of `format` and what it needs from the file system, before the sandbox
// closes it; false when this build has none.
bool PrepareFormat(const QByteArray& format)
{
    if (Prepared().contains(format)) return true;
    FormatModules::PrepareReader(format, true);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QImageReader reader(&empty, format);
    reader.setAutoDetectImageFormat(false);
    // Loads the plugin; what it says of the empty file is of no interest.
    const QtMessageHandler was = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    reader.canRead();
    qInstallMessageHandler(was);
    // No reader for the format (asking Qt for its formats instead would load every plugin).
    if (reader.error() == QImageReader::UnsupportedFormatError) return false;
    Prepared().insert(format);
    return true;
}

struct Worker
{
    int channel = -1;
    bool sandboxed = false;
    bool drawing = false;
    QString missing; // sandbox layers not in place, said in the first reply
    CImageFile file;
    std::unique_ptr<QGuiApplication> app;
};

void Reply(Worker& w, DecodeWire::Reply r, const QImage* image = nullptr, const QString& error = QString(), int fd = -1)
{
    QByteArray tail;
    if (image)
    {
        const QList<QRgb> table = image->colorTable().mid(0, kMaxColours);
        r.colours = int32_t(table.size());
        tail.append(reinterpret_cast<const char*>(table.constData()), qsizetype(table.size()) * 4);
        QByteArray icc = image->colorSpace().isValid() ? image->colorSpace().iccProfile() : QByteArray();
        if (icc.size() > kMaxIccBytes) icc.clear();
        r.iccBytes = int32_t(icc.size());
        tail += icc;
    }
    const QByteArray text = error.toUtf8().left(kMaxTextBytes);
    r.errorBytes = int32_t(text.size());
    tail += text;
    if (!w.missing.isEmpty())
    {
        const QByteArray missing = w.missing.toUtf8().left(kMaxTextBytes);
        r.missingBytes = int32_t(missing.size());
        tail += missing;
        w.missing.clear();
    }
    QByteArray packet(reinterpret_cast<const char*>(&r), sizeof(r));
    packet += tail;
    Packets::Send(w.channel, packet.constData(), size_t(packet.size()), fd);
}

void ReplyFailed(Worker& w, const QString& error)
{
    DecodeWire::Reply r;
    r.answer = Answer::Failed;
    Reply(w, r, nullptr, error.isEmpty() ? QStringLiteral("Unable to decode the image.") : error);
}

DecodeWire::Reply ImageReply(const QImage& image, int denominator, int delayMs)
{
    DecodeWire::Reply r;
    r.answer = Answer::Image;
    r.width = image.width();
    r.height = image.height();
    r.bytesPerLine = int32_t(image.bytesPerLine());
    r.format = int32_t(image.format());
    r.denominator = denominator;
    r.delayMs = delayMs;
    return r;
}

// The pixels in packets of their own, where no shared memory can hold them.
void ReplyInline(Worker& w, const QImage& image, int denominator, int delayMs)
{
    DecodeWire::Reply r = ImageReply(image, denominator, delayMs);
    r.inlineBytes = qint64(image.bytesPerLine()) * image.height();
    Reply(w, r, &image);
    const char* data = reinterpret_cast<const char*>(image.constBits());
    for (qint64 at = 0; at < r.inlineBytes; at += kInlineChunk)
        if (!Packets::Send(w.channel, data + at, size_t(std::min<qint64>(kInlineChunk, r.inlineBytes - at)))) ::_exit(0);
}

// The pixels in sealed shared memory: the decoder's own when it decoded into it, else a copy.
void ReplyImage(Worker& w, const QImage& image, int denominator, int delayMs)
{
    qint64 bytes = 0;
    int fd = ImageMemory::SharedDescriptor(image, &bytes);
    if (fd < 0)
    {
        bytes = qint64(image.bytesPerLine()) * image.height();
        fd = ::memfd_create("vevivedudi-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        void* data = MAP_FAILED;
        if (fd >= 0 && ::ftruncate(fd, bytes) == 0)
            data = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED)
        {
            if (fd >= 0) ::close(fd);
            ReplyInline(w, image, denominator, delayMs);
            return;
        }
        std::memcpy(data, image.constBits(), size_t(bytes));
        ::munmap(data, size_t(bytes));
    }
    // Neither shrunk nor grown afterwards, so the window may map it safely.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL);
    Reply(w, ImageReply(image, denominator, delayMs), &image, QString(), fd);
    ::close(fd);
}

// What a decoder taken over by a hostile file would try.
[[noreturn]] void RunTest(Ask ask)
{
    switch (ask)
    {
    case Ask::TestOpenFile: ::open("/etc/passwd", O_RDONLY); break;
    case Ask::TestConnect:
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ::close(s);
        break;
    }
    case Ask::TestExec:
    {
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execve("/bin/true", argv, nullptr);
        break;
    }
    case Ask::TestAbort: std::abort();
    case Ask::TestHang:
        for (volatile unsigned long spin = 0;; spin = spin + 1) {} // a decode in an endless loop
    default: break;
    }
    ::_exit(3); // not stopped: the parent reads an exit code
}


// A photo format's size as its library reads it from the header (for the container check and
// the listing, which stay in the window's process).
void ReplyModuleHeader(Worker& w, const Request& q, int fd)
{
    if (fd < 0 || q.module < 0 || q.module > int(PhotoFormats::Kind::Emf))
    {
        if (fd >= 0) ::close(fd);
        ReplyFailed(w, QStringLiteral("No image file is open."));
        return;
    }
    struct stat st;
    const CDescriptorSource source(fd, ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0);
    ContainerWalk::CWindowReader r(source);
    ModuleHeader header;
    const QString problem = FormatModules::ReadHeader(PhotoFormats::Kind(q.module), r, source, &header);
    DecodeWire::Reply reply;
    reply.answer = Answer::Header;
    reply.readable = problem.isEmpty();
    reply.storedWidth = header.width;
    reply.storedHeight = header.height;
    reply.bitsPerSample = header.bitsPerSample;
    reply.alpha = header.alpha;
    ::close(fd);
    Reply(w, reply, nullptr, problem);
}

void EnterSandbox(Worker& w, bool drawing)
{
    // What the C library reads from files on first use, read now (the time zone: a PNG's
    // colour profile is made with a date).
    ::tzset();
    Sandbox::Policy policy;
    policy.readFonts = drawing;
#if !defined(__SANITIZE_ADDRESS__)
    // The largest image admitted, a decoder's working copies of it and the libraries.
    policy.addressSpaceBytes = 3 * ImageLimits::kMaxDecodeBytes + (qint64(2) << 30);
#endif
    policy.cpuSeconds = 120;
    w.missing = Sandbox::Enter(policy).join(u' ');
    w.sandboxed = true;
    w.drawing = drawing;
}

// Drawings render text: an application with the fonts, set up before the sandbox.
void PrepareDrawing(Worker& w)
{
    if (w.app) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vevivedudi-decoder";
    static char* argv[] = {name, nullptr};
    w.app = std::make_unique<QGuiApplication>(argc, argv);
    QImage probe(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&probe);
    painter.drawText(0, 12, QStringLiteral("Ag"));
    // EMF text is UTF-16, converted through the C library's module for it, kept loaded.
    static const iconv_t utf16 = ::iconv_open("UTF-8", "UTF-16LE");
    (void)utf16;
    // Bitmaps inside a drawing are read by these readers; WMF and EMF are drawn through the SVG one.
    for (const char* format : {"png", "jpeg", "gif", "bmp", "svg"}) PrepareFormat(format);
}

void Serve(Worker& w)
{
    QByteArray buffer(int(sizeof(Request)) + 16, Qt::Uninitialized);
    for (;;)
    {
        int fd = -1;
        const ssize_t n = Packets::Receive(w.channel, buffer.data(), size_t(buffer.size()), &fd);
        if (n <= 0) ::_exit(0); // the window's process is gone or done with this decoder
        Request q;
        if (size_t(n) != sizeof(q))
        {
            if (fd >= 0) ::close(fd);
            ::_exit(2);
        }
        std::memcpy(&q, buffer.constData(), sizeof(q));
        q.format[sizeof(q.format) - 1] = 0;
        if (q.magic != Request().magic) ::_exit(2);
        if (q.ask == Ask::Forget)
        {
            if (fd >= 0) ::close(fd);
            w.file.Close();
            continue;
        }
        if (uint32_t(q.ask) >= uint32_t(Ask::TestOpenFile))
        {
            if (!w.sandboxed) EnterSandbox(w, false);
            RunTest(q.ask);
        }
        const QByteArray format(q.format);
        const bool drawing = CImageSource::IsDrawing(format);
        if (!w.sandboxed)
        {
            PrepareFormat(format);
            if (drawing) PrepareDrawing(w);
            EnterSandbox(w, drawing);
        }
        else if (drawing != w.drawing || (!Prepared().contains(format) && !format.isEmpty()))
        {
            if (fd >= 0) ::close(fd);
            DecodeWire::Reply r;
            r.answer = Answer::NeedFresh;
            Reply(w, r);
            continue;
        }
        if (q.ask == Ask::ModuleHeader)
        {
            ReplyModuleHeader(w, q, fd);
            continue;
        }
        if (!q.reuse || fd >= 0)
        {
            FileStamp stamp;
            stamp.device = q.device;
            stamp.inode = q.inode;
            stamp.size = q.size;
            stamp.modifiedNs = q.modifiedNs;
            stamp.changedNs = q.changedNs;
            ContainerCheck check;
            check.ok = true;
            check.format = format;
            check.frames = q.frames;
            check.canvas = QSize(q.canvasWidth, q.canvasHeight);
            QString error;
            if (fd < 0 || !w.file.Adopt(fd, stamp, check, &error))
            {
                ReplyFailed(w, fd < 0 ? QStringLiteral("No image file is open.") : error);
                continue;
            }
        }
        switch (q.ask)
        {
        case Ask::Header:
        {
            const PixelDecode::ReaderHeader h = PixelDecode::ReadHeader(w.file);
            DecodeWire::Reply r;
            r.answer = Answer::Header;
            r.readable = h.readable;
            r.pages = h.pages;
            r.animation = h.animation;
            r.stored = int32_t(h.stored);
            r.transformation = h.transformation;
            r.storedWidth = h.size.width();
            r.storedHeight = h.size.height();
            std::strncpy(r.readerFormat, h.format.constData(), sizeof(r.readerFormat) - 1);
            Reply(w, r, nullptr, h.error);
            break;
        }
        case Ask::Decode:
        {
            const QSize render(q.renderWidth, q.renderHeight);
            QString error;
            QImage image;
            QImageReader* kept = q.reuse ? w.file.CurrentReader() : nullptr;
            if (kept) image = PixelDecode::Decode(w.file, *kept, q.page, q.denominator, &error, render);
            else image = PixelDecode::DecodePage(w.file, q.page, q.denominator, render, &error);
            if (image.isNull()) ReplyFailed(w, error);
            else ReplyImage(w, image, q.denominator, 0);
            break;
        }
        case Ask::NextFrame:
        {
            QImageReader* reader = q.reuse ? w.file.CurrentReader() : nullptr;
            int delay = 0;
            QString error;
            const QImage image = PixelDecode::NextFrame(w.file, &reader, &delay, &error);
            if (image.isNull()) ReplyFailed(w, error);
            else ReplyImage(w, image, 1, delay);
            break;
        }
        default: ReplyFailed(w, QStringLiteral("Unknown request.")); break;
        }
    }
}

[[noreturn]] void RunDecoder(int channel, pid_t zygote)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != zygote) ::_exit(0);
    ::prctl(PR_SET_NAME, "vev-decoder");
    // Nothing of the program's but the standard streams and this channel.
    if (channel != 3)
    {
        ::dup2(channel, 3);
        ::close(channel);
    }
    ::close_range(4, ~0u, 0);
    ImageMemory::UseSharedMemory();
    Worker w;
    w.channel = 3;
    Serve(w);
    ::_exit(0);
}

// The readers of the commonest photos, loaded in the zygote before its first decoders.
void WarmCommon()
{
    for (const char* f : {"jpeg", "png"}) PrepareFormat(f);
}

// Every reader this build has that is not loaded yet: loaded once in the zygote, every decoder
// it forks afterwards starts with them.
QList<QByteArray> Unwarmed()
{
    QCoreApplication::addLibraryPath(FormatModules::Folder());
    QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* f : {"heif", "avif", "jxl", "raw", "wmf", "emf"})
        if (!formats.contains(f)) formats << f;
    QList<QByteArray> out;
    for (const QByteArray& f : formats)
        if (!Prepared().contains(f)) out << f;
    return out;
}
} // namespace

namespace DecodeWorker
{
void RunZygote(int channel)
{
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    ::prctl(PR_SET_NAME, "vev-zygote");
    // Qt SVG's regular expressions without their JIT, which would need executable memory.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
    // The C library would read /proc to decide whether a thread's heap may shrink; it keeps
    // the memory instead (a decoder's large buffers are mapped and unmapped whole anyway).
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child, nullptr);
    const int children = ::signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
    QSet<pid_t> alive;
    bool warmed = false;
    QList<QByteArray> toWarm;
    const pid_t self = ::getpid();
    // Nothing is loaded until the program first needs a decoder (a start without an image
    // costs it nothing); once it has been quiet for a moment after that, every reader is.
    bool served = false;
    for (;;)
    {
        pollfd fds[2] = {{channel, POLLIN, 0}, {children, POLLIN, 0}};
        // Once the program has been quiet for a moment, the remaining readers are loaded one
        // at a time between requests.
        const int ready = ::poll(fds, 2, warmed || !served ? -1 : (toWarm.isEmpty() ? 300 : 0));
        if (ready == 0)
        {
            if (toWarm.isEmpty()) toWarm = Unwarmed();
            if (!toWarm.isEmpty()) PrepareFormat(toWarm.takeFirst());
            warmed = toWarm.isEmpty();
            continue;
        }
        if (fds[1].revents & POLLIN)
        {
            signalfd_siginfo info;
            while (::read(children, &info, sizeof(info)) > 0) {}
            int status = 0;
            pid_t pid;
            while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0)
            {
                alive.remove(pid);
                ZygoteNote note{ZygoteNote::Ended, pid, status};
                Packets::Send(channel, &note, sizeof(note), -1, false);
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char ask = 0;
        int none = -1;
        if (Packets::Receive(channel, &ask, 1, &none) <= 0 || ask != kSpawn)
        {
            // The program ended or closed the channel: its decoders go with it.
            for (const pid_t pid : alive) ::kill(pid, SIGKILL);
            ::_exit(0);
        }
        if (!served) WarmCommon(); // every decoder starts with them
        served = true;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        {
            ZygoteNote note{ZygoteNote::Spawned, -1, 0};
            Packets::Send(channel, &note, sizeof(note));
            continue;
        }
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close(channel);
            ::close(children);
            ::close(pair[0]);
            ::sigprocmask(SIG_UNBLOCK, &child, nullptr);
            RunDecoder(pair[1], self);
        }
        ::close(pair[1]);
        if (pid > 0) alive.insert(pid);
        ZygoteNote note{ZygoteNote::Spawned, pid, 0};
        Packets::Send(channel, &note, sizeof(note), pid > 0 ? pair[0] : -1);
        ::close(pair[0]);
    }
}
} // namespace DecodeWorker
