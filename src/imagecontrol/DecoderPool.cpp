/*
 * Runs each decode in a decoder process and turns its reply into a header or an image. Spawn asks
 * the zygote for a decoder over a packet channel and waits for its note; Acquire gives a session
 * an idle or new decoder; Release and Kill return or end it; MakeSpares keeps fresh decoders ready
 * on a thread of its own once the first decode is done. A CSession sends a Request, with the
 * file's descriptor, and waits for one Reply packet within the time limit. m_mutex guards the idle
 * and busy lists and shutdown; m_zygoteMutex guards the channel, g_spawned, g_nAskedAhead and
 * m_ends.
 */
#include "imagecontrol/DecoderPool.h"

#include "imagecontrol/DecodedPixels.h"
#include "imagecontrol/DecodeWorker.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/formats/FormatModule.h"
#include "platform/Packets.h"

#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace DecodeWire;

// A decoder's pid and its end of the socket. Kill closes the socket and deletes the struct.
struct DecoderProcess
{
    pid_t pid = -1;
    int fd = -1;
    bool sandboxed = false; // it has served a request, so its sandbox is in place
    bool drawing = false;
    QSet<QByteArray> formats; // what it has read
    // Counted up by Release; a decoder that reaches kMaxUses is killed rather than kept idle.
    int uses = 0;
};

// What one request brought back. It owns the shared-memory descriptor until it is destroyed.
struct CDecoderPool::CSession::Outcome
{
    Reply reply;
    QByteArray tail;
    int fd = -1;
    QImage image; // pixels that came in packets
    QString error;
    ~Outcome()
    {
        // Closing this after Map is harmless, because a mapping keeps its own reference to the
        // memory.
        if (fd >= 0) ::close(fd);
    }
    // The texts after the reply.
    QString Error() const
    {
        // The tail holds the colour table (4 bytes an entry), then the ICC profile, then the error
        // text, then the missing text. With 2 colours and 100 ICC bytes, the error starts at byte
        // 108.
        const int at = reply.colours * 4 + reply.iccBytes;
        return QString::fromUtf8(tail.mid(at, reply.errorBytes));
    }
};

namespace
{
int g_zygote = -1;
QList<std::pair<pid_t, int>> g_spawned; // decoders the zygote started, not yet taken (zygote mutex)
int g_nAskedAhead = 0; // decoders asked for at the start and not yet taken (zygote mutex)

// VEVIVEDUDI_SANDBOX=0: every decode in this process, whatever the setting says.
bool SandboxOffInEnvironment()
{
    // Read once. A later change to the environment does not count.
    static const bool off = qgetenv("VEVIVEDUDI_SANDBOX") == "0";
    return off;
}

using DecodedPixels::Malformed;
using DecodedPixels::Unsafe;

// `status` is as waitpid gives it. The signals the sandbox and the limits raise get their own
// texts; any other signal is named by its abbreviation, or "?" when it has none.
QString DescribeEnd(int status)
{
    if (WIFSIGNALED(status))
    {
        const int sig = WTERMSIG(status);
        if (sig == SIGSYS) return QStringLiteral("The decoder was stopped for a system call its sandbox forbids.");
        if (sig == SIGXCPU) return QStringLiteral("The decoder used up its processor time.");
        if (sig == SIGKILL) return QStringLiteral("The decoder was killed.");
        const char* name = ::sigabbrev_np(sig);
        return QStringLiteral("The decoder crashed (SIG%1).").arg(QString::fromLatin1(name ? name : "?"));
    }
    if (WIFEXITED(status)) return QStringLiteral("The decoder ended unexpectedly (exit status %1).").arg(WEXITSTATUS(status));
    return QStringLiteral("The decoder ended unexpectedly.");
}

} // namespace

void CDecoderPool::StartZygote(bool decoderSoon)
{
    // Only the first call forks; later ones do nothing.
    if (g_zygote >= 0) return;
    int pair[2];
    // Sequenced packets keep each note and request one message, so a short read means a broken
    // peer.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    // Flushes stdio first, so the child cannot write the parent's buffered output a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(pair[0]);
        DecodeWorker::RunZygote(pair[1]);
    }
    ::close(pair[1]);
    if (pid < 0)
    {
        ::close(pair[0]);
        return;
    }
    g_zygote = pair[0];
    // Counted in g_nAskedAhead, so the first Spawn takes this decoder without sending kSpawn
    // again.
    if (decoderSoon && !SandboxOffInEnvironment() && Packets::Send(g_zygote, &DecodeWorker::kSpawn, 1)) g_nAskedAhead = 1;
}

CDecoderPool& CDecoderPool::Instance()
{
    // Never destroyed: decoding threads may still hold it while the program ends.
    static CDecoderPool* pool = new CDecoderPool;
    return *pool;
}

CDecoderPool::CDecoderPool() = default;

bool CDecoderPool::Enabled()
{
    return g_zygote >= 0 && !SandboxOffInEnvironment() && m_bEnabled;
}

void CDecoderPool::SetEnabled(bool on) { m_bEnabled = on; }

// Reads at most one note, and the caller holds m_zygoteMutex. A Spawned note brings the decoder's
// socket and is queued in g_spawned. An Ended note's status is kept for EndOf. A zero-length read
// means the zygote has closed its end.
void CDecoderPool::ReadZygoteLocked(int waitMs)
{
    pollfd p{g_zygote, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return;
    DecodeWorker::ZygoteNote note;
    int fd = -1;
    const ssize_t n = Packets::Receive(g_zygote, &note, sizeof(note), &fd);
    if (n != ssize_t(sizeof(note)))
    {
        if (fd >= 0) ::close(fd);
        if (n == 0) m_bZygoteGone = true;
        return;
    }
    if (note.kind == DecodeWorker::ZygoteNote::Spawned) g_spawned.append({note.pid, fd});
    else
    {
        if (fd >= 0) ::close(fd);
        if (m_ends.size() > 4096) m_ends.clear(); // ends nobody asked about (decoders we killed)
        m_ends.insert(note.pid, note.status);
    }
}

// Waits up to 2 seconds for a Spawned note. Ended notes that arrive meanwhile are stored as they
// come, and a decoder queued earlier is taken first.
DecoderProcess* CDecoderPool::Spawn()
{
    QMutexLocker lock(&m_zygoteMutex);
    if (m_bZygoteGone) return nullptr;
    if (g_nAskedAhead > 0) --g_nAskedAhead; // made while the program started
    else if (!Packets::Send(g_zygote, &DecodeWorker::kSpawn, 1)) return nullptr;
    QDeadlineTimer deadline(2000);
    while (g_spawned.isEmpty() && !m_bZygoteGone && !deadline.hasExpired()) ReadZygoteLocked(int(deadline.remainingTime()));
    if (g_spawned.isEmpty()) return nullptr;
    const auto [pid, fd] = g_spawned.takeFirst();
    // A note without a pid or a socket yields no decoder.
    if (pid <= 0 || fd < 0)
    {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    ++m_nStarted;
    auto* decoder = new DecoderProcess;
    decoder->pid = pid;
    decoder->fd = fd;
    return decoder;
}

// Waits up to 500 ms for the zygote's Ended note, since a decoder's socket can close before the
// zygote has reaped it.
QString CDecoderPool::EndOf(int pid)
{
    QMutexLocker lock(&m_zygoteMutex);
    QDeadlineTimer deadline(500);
    while (!m_ends.contains(pid) && !m_bZygoteGone && !deadline.hasExpired()) ReadZygoteLocked(int(deadline.remainingTime()));
    return m_ends.contains(pid) ? DescribeEnd(m_ends.take(pid)) : QStringLiteral("The decoder ended unexpectedly.");
}

// Unless `fresh`, this prefers a sandboxed idle decoder that has already read this format, so the
// reader it loaded serves again; otherwise it takes an unsandboxed one. m_mutex is let go before
// Spawn, which can block for seconds.
DecoderProcess* CDecoderPool::Acquire(const QByteArray& format, bool fresh)
{
    DecoderProcess* pick = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (m_bShutDown) return nullptr;
        if (!fresh)
            for (DecoderProcess* d : std::as_const(m_idle))
                if (d->sandboxed && d->formats.contains(format)) pick = d;
        if (!pick)
            for (DecoderProcess* d : std::as_const(m_idle))
                if (!d->sandboxed) pick = d;
        if (pick) m_idle.removeOne(pick);
    }
    // Wakes the spare maker so the decoder taken here is replaced.
    if (m_bSparing) TopUp(); // a spare for the next one
    if (!pick) pick = Spawn();
    if (!pick) return nullptr;
    QMutexLocker lock(&m_mutex);
    m_busy << pick;
    return pick;
}

// Starts the spare-making thread at most once, then wakes it each time.
void CDecoderPool::TopUp()
{
    QMutexLocker lock(&m_mutex);
    if (m_bShutDown) return;
    // Spares are made on a thread of their own, so no decode waits while one is forked.
    if (!m_bSpareMaker)
    {
        m_bSpareMaker = true;
        std::thread([this] { MakeSpares(); }).detach();
    }
    m_spareWanted.wakeOne();
}

// Sleeps until fewer than kSpare fresh decoders are idle, then forks one outside m_mutex and
// loops. It ends on shutdown or when Spawn fails.
void CDecoderPool::MakeSpares()
{
    for (;;)
    {
        {
            QMutexLocker lock(&m_mutex);
            for (;;)
            {
                int fresh = 0;
                for (const DecoderProcess* d : std::as_const(m_idle)) fresh += !d->sandboxed;
                if (m_bShutDown) return;
                // With kSpare 2 and one fresh idle decoder, this leaves the wait and spawns one
                // more.
                if (fresh < kSpare) break;
                m_spareWanted.wait(&m_mutex);
            }
        }
        DecoderProcess* d = Spawn();
        if (!d) return; // the zygote is gone: decodes fail with the reason
        QMutexLocker lock(&m_mutex);
        if (m_bShutDown)
        {
            lock.unlock();
            Kill(d);
            return;
        }
        // Added at the front, while Release appends, so the search for a sandboxed decoder to drop
        // in Release finds the decoders returned longest ago first.
        m_idle.prepend(d);
    }
}

// exchange hands back the old value, so only the first Release or Kill starts spares.
void CDecoderPool::Release(DecoderProcess* decoder, bool healthy)
{
    if (!m_bSparing.exchange(true)) TopUp(); // the first decode is done
    QMutexLocker lock(&m_mutex);
    m_busy.removeOne(decoder);
    // A decoder returning with uses 63 reaches 64 and is killed.
    if (!healthy || m_bShutDown || ++decoder->uses >= kMaxUses)
    {
        lock.unlock();
        Kill(decoder);
        return;
    }
    m_idle.append(decoder);
    // The decoders that served longest go first when too many are idle.
    DecoderProcess* extra = nullptr;
    // Only sandboxed decoders are dropped, so fresh spares stay and the idle list can hold more
    // than kMaxIdle.
    if (m_idle.size() > kMaxIdle)
        for (DecoderProcess* d : std::as_const(m_idle))
            if (d->sandboxed)
            {
                extra = d;
                break;
            }
    if (extra) m_idle.removeOne(extra);
    lock.unlock();
    if (extra) Kill(extra);
}

// Removes the decoder from whichever list holds it, so this works for idle, busy or just-spawned
// decoders alike. It does not wait: the zygote reports the end.
void CDecoderPool::Kill(DecoderProcess* decoder)
{
    if (!m_bSparing.exchange(true)) TopUp(); // the first decode ended, failed or not
    {
        QMutexLocker lock(&m_mutex);
        m_idle.removeOne(decoder);
        m_busy.removeOne(decoder);
    }
    ::kill(decoder->pid, SIGKILL);
    ::close(decoder->fd);
    delete decoder;
}

// Only the first text is kept and printed, however many replies carry one.
void CDecoderPool::SayMissing(const QString& missing)
{
    QMutexLocker lock(&m_mutex);
    if (m_bSaidMissing) return;
    m_bSaidMissing = true;
    m_strMissing = missing;
    std::fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
}

QString CDecoderPool::MissingLayers()
{
    QMutexLocker lock(&m_mutex);
    return m_strMissing;
}

QList<int> CDecoderPool::DecoderPids()
{
    QMutexLocker lock(&m_mutex);
    QList<int> out;
    for (const QList<DecoderProcess*>* list : {&m_idle, &m_busy})
        for (const DecoderProcess* d : *list) out << d->pid;
    return out;
}

// Busy decoders are only signalled, because their sessions still own them and their sessions' Kill
// frees them.
void CDecoderPool::Shutdown()
{
    QList<DecoderProcess*> idle;
    {
        QMutexLocker lock(&m_mutex);
        m_bShutDown = true;
        m_spareWanted.wakeAll();
        idle.swap(m_idle);
        // A decode in progress sees its decoder end and cleans up after it.
        for (const DecoderProcess* d : std::as_const(m_busy)) ::kill(d->pid, SIGKILL);
    }
    for (DecoderProcess* d : idle) Kill(d);
    if (g_zygote >= 0) ::shutdown(g_zygote, SHUT_RDWR); // the zygote ends with its decoders
}

CDecoderPool::CSession::~CSession() { Close(); }

// Forget tells the decoder to let go of the file. A decoder that cannot take it is killed; one
// that can goes back to the pool as healthy.
void CDecoderPool::CSession::Close()
{
    // The decoder lets go of the file before it waits for other work.
    Request forget;
    forget.ask = Ask::Forget;
    if (m_pDecoder && !Packets::Send(m_pDecoder->fd, &forget, sizeof(forget)))
    {
        Instance().Kill(m_pDecoder);
        m_pDecoder = nullptr;
    }
    if (m_pDecoder) Instance().Release(m_pDecoder, true);
    m_pDecoder = nullptr;
}

// Fills the request from the file's check and stamp, sends it to the session's decoder (acquiring
// one if needed) and reads one reply. It retries with another decoder when a send to an unused one
// fails, and once with a fresh decoder on NeedFresh. On false, out->error holds the reason and the
// decoder is gone.
bool CDecoderPool::CSession::Exchange(Request q, CImageFile* file, const std::atomic<bool>* cancel, Outcome* out,
                                      int descriptor)
{
    CDecoderPool& pool = Instance();
    const QByteArray format = file ? file->Check().format : QByteArray(q.format);
    if (file)
    {
        std::strncpy(q.format, format.constData(), sizeof(q.format) - 1);
        q.frames = file->Check().frames;
        q.canvasWidth = file->Check().canvas.width();
        q.canvasHeight = file->Check().canvas.height();
        const FileStamp& s = file->Stamp();
        q.device = s.device;
        q.inode = s.inode;
        q.size = s.size;
        q.modifiedNs = s.modifiedNs;
        q.changedNs = s.changedNs;
    }
    // A decoder that cannot read the format is replaced by a fresh one once; ones that ended
    // while idle are passed over.
    bool fresh = false;
    // Only decoders found dead before they took the request raise the count, which allows up to
    // kMaxIdle + kSpare + 1 = 7 sends. NeedFresh is bounded by `fresh`.
    for (int dead = 0; dead <= kMaxIdle + kSpare;)
    {
        // Only a decoder this session already holds can reuse a reader; a newly acquired one
        // starts from the file.
        const bool reuse = q.reuse && m_pDecoder;
        if (!m_pDecoder) m_pDecoder = pool.Acquire(format, fresh);
        if (!m_pDecoder)
        {
            out->error = Unsafe(QStringLiteral("No decoder process could be started."));
            return false;
        }
        DecoderProcess* d = m_pDecoder;
        m_nPid = d->pid;
        q.reuse = reuse ? 1 : 0;
        // A new reader gets the file reopened. A reused reader, or a request without a file, gets
        // only a duplicate of `descriptor`, which the caller keeps.
        const int fd = file && !reuse ? file->Reopen() : (descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1);
        if (file && !reuse && fd < 0)
        {
            out->error = QStringLiteral("The file cannot be read again.");
            return false;
        }
        const bool sent = Packets::Send(d->fd, &q, sizeof(q), fd);
        if (fd >= 0) ::close(fd);
        // When a send fails on reuse, `sent` is false, so the wait is skipped and the failure goes
        // through EndOf below.
        if (!sent && !reuse)
        {
            // It ended while it waited for work: another one does it.
            pool.Kill(d);
            m_pDecoder = nullptr;
            ++dead;
            continue;
        }
        // Each attempt gets the full time limit of its own.
        QDeadlineTimer deadline(pool.m_nTimeLimitMs.load());
        QByteArray buffer(kMaxReplyBytes, Qt::Uninitialized);
        ssize_t n = -1;
        int memfd = -1;
        while (sent)
        {
            if (cancel && cancel->load())
            {
                pool.Kill(d);
                m_pDecoder = nullptr;
                out->error = QStringLiteral("The decode was cancelled.");
                return false;
            }
            const qint64 left = deadline.remainingTime();
            // QDeadlineTimer gives 0 once it has expired.
            if (left == 0)
            {
                pool.Kill(d);
                m_pDecoder = nullptr;
                out->error = Unsafe(QStringLiteral("The decoder took longer than %1 seconds.").arg(pool.m_nTimeLimitMs.load() / 1000.0));
                return false;
            }
            // A stale decode is noticed within a couple of milliseconds.
            pollfd p{d->fd, POLLIN, 0};
            // A timeout or an interrupted poll just loops round to the cancel and deadline checks.
            if (::poll(&p, 1, int(std::min<qint64>(cancel ? 2 : 50, left))) <= 0) continue;
            n = Packets::Receive(d->fd, buffer.data(), size_t(buffer.size()), &memfd);
            break;
        }
        // Zero bytes means the decoder closed its socket, so its exit status gives the reason.
        if (n <= 0)
        {
            if (memfd >= 0) ::close(memfd);
            const int pid = d->pid;
            pool.Kill(d);
            m_pDecoder = nullptr;
            out->error = Unsafe(pool.EndOf(pid));
            return false;
        }
        Reply& r = out->reply;
        bool ok = size_t(n) >= sizeof(Reply);
        if (ok) std::memcpy(&r, buffer.constData(), sizeof(Reply));
        // The parts must add up to the packet exactly: 16 colours and 10 error bytes give n =
        // sizeof(Reply) + 74.
        ok = ok && r.magic == Reply().magic && r.colours >= 0 && r.colours <= kMaxColours && r.iccBytes >= 0 &&
             r.iccBytes <= kMaxIccBytes && r.errorBytes >= 0 && r.errorBytes <= kMaxTextBytes && r.missingBytes >= 0 &&
             r.missingBytes <= kMaxTextBytes &&
             qint64(sizeof(Reply)) + r.colours * 4 + r.iccBytes + r.errorBytes + r.missingBytes == n;
        if (!ok)
        {
            if (memfd >= 0) ::close(memfd);
            pool.Kill(d);
            m_pDecoder = nullptr;
            out->error = Malformed();
            return false;
        }
        out->tail = buffer.mid(sizeof(Reply), n - qsizetype(sizeof(Reply)));
        out->fd = memfd;
        // The missing-layers text is last in the tail.
        if (r.missingBytes > 0) pool.SayMissing(QString::fromUtf8(out->tail.right(r.missingBytes)));
        // The first NeedFresh retries with a fresh decoder; a second ends the loop with the
        // failure below.
        if (r.answer == Answer::NeedFresh)
        {
            pool.Kill(d);
            m_pDecoder = nullptr;
            q.reuse = 0;
            if (fresh) break;
            fresh = true;
            continue;
        }
        // Without shared memory, inlineBytes of pixels follow the reply as further packets on the
        // same socket.
        if (r.answer == Answer::Image && memfd < 0 && r.inlineBytes > 0)
        {
            out->image = DecodedPixels::Receive(d->fd, r, out->tail, &out->error);
            if (out->image.isNull())
            {
                pool.Kill(d);
                m_pDecoder = nullptr;
                return false;
            }
        }
        // Having answered, the decoder counts as sandboxed and is not handed out as a spare again.
        d->sandboxed = true;
        if (!format.isEmpty()) d->formats.insert(format);
        return true;
    }
    out->error = Unsafe(QStringLiteral("No decoder could read the format."));
    return false;
}

PixelDecode::ReaderHeader CDecoderPool::CSession::Header(CImageFile& file, const std::atomic<bool>* cancel)
{
    PixelDecode::ReaderHeader h;
    Request q;
    q.ask = Ask::Header;
    Outcome out;
    if (!Exchange(q, &file, cancel, &out))
    {
        h.error = out.error;
        return h;
    }
    const Reply& r = out.reply;
    h.error = out.Error();
    if (r.answer != Answer::Header) return h;
    h.readable = r.readable != 0;
    h.pages = r.pages;
    h.animation = r.animation != 0;
    // A stored format outside Qt's range becomes Invalid rather than a bad enum value.
    h.stored = r.stored > int(QImage::Format_Invalid) && r.stored < int(QImage::NImageFormats) ? QImage::Format(r.stored)
                                                                                              : QImage::Format_Invalid;
    // Only the low three bits are kept, giving 0 to 7.
    h.transformation = r.transformation & 7;
    h.size = QSize(r.storedWidth, r.storedHeight);
    h.format = QByteArray(r.readerFormat, int(qstrnlen(r.readerFormat, sizeof(r.readerFormat))));
    return h;
}

QImage CDecoderPool::CSession::Decode(CImageFile& file, int page, int denominator, QSize render,
                                      const std::atomic<bool>* cancel, QString* error, bool reuse)
{
    Request q;
    q.ask = Ask::Decode;
    q.page = page;
    q.denominator = denominator;
    q.renderWidth = render.width();
    q.renderHeight = render.height();
    q.reuse = reuse;
    Outcome out;
    if (!Exchange(q, &file, cancel, &out))
    {
        if (error) *error = out.error;
        return QImage();
    }
    // Pixels that came as packets are already an image; otherwise the shared memory is mapped.
    if (!out.image.isNull()) return out.image;
    if (out.reply.answer != Answer::Image || out.fd < 0)
    {
        if (error) *error = out.Error().isEmpty() ? QStringLiteral("Unable to decode the image.") : out.Error();
        return QImage();
    }
    return DecodedPixels::Map(out.reply, out.tail, out.fd, error);
}

QImage CDecoderPool::CSession::NextFrame(CImageFile& file, bool restart, const std::atomic<bool>* cancel, int* delayMs,
                                         QString* error)
{
    // Without `restart`, the frames must come from the reader this session still holds; a new
    // decoder would have no place in the animation.
    if (!restart && !m_pDecoder)
    {
        if (error) *error = Unsafe(QStringLiteral("The decoder reading the frames ended."));
        return QImage();
    }
    Request q;
    q.ask = Ask::NextFrame;
    q.reuse = !restart;
    Outcome out;
    if (!Exchange(q, &file, cancel, &out))
    {
        if (error) *error = out.error;
        return QImage();
    }
    if (delayMs) *delayMs = out.reply.delayMs;
    if (!out.image.isNull()) return out.image;
    if (out.reply.answer != Answer::Image || out.fd < 0)
    {
        if (error) *error = out.Error().isEmpty() ? QStringLiteral("Unable to read the frame.") : out.Error();
        return QImage();
    }
    return DecodedPixels::Map(out.reply, out.tail, out.fd, error);
}

QString CDecoderPool::CSession::ModuleHeader(int kind, const QByteArray& format, int fd, ::ModuleHeader* header)
{
    Request q;
    q.ask = Ask::ModuleHeader;
    q.module = kind;
    std::strncpy(q.format, format.constData(), sizeof(q.format) - 1);
    Outcome out;
    // `fd` is only duplicated, so the caller still owns it.
    if (!Exchange(q, nullptr, nullptr, &out, fd)) return out.error;
    const Reply& r = out.reply;
    // A reply that is not a header, or one that marks the file unreadable, fails with the
    // decoder's text when it sent one.
    if (r.answer != Answer::Header || !r.readable)
        return out.Error().isEmpty() ? QStringLiteral("The file's header cannot be read.") : out.Error();
    header->width = r.storedWidth;
    header->height = r.storedHeight;
    header->bitsPerSample = r.bitsPerSample;
    header->alpha = r.alpha != 0;
    return QString();
}

QString CDecoderPool::CSession::Test(Ask ask)
{
    Request q;
    q.ask = ask;
    Outcome out;
    if (Exchange(q, nullptr, nullptr, &out)) return QString();
    return out.error;
}

// The session lasts for one request; its destructor sends Forget and returns the decoder to the
// pool.
PixelDecode::ReaderHeader CDecoderPool::HeaderOf(CImageFile& file)
{
    CDecoderPool& pool = Instance();
    if (!pool.Enabled()) return PixelDecode::ReadHeader(file);
    CSession session;
    return session.Header(file, file.Cancel());
}

QImage CDecoderPool::DecodeFile(CImageFile& file, int page, int denominator, QSize render, QString* error)
{
    CDecoderPool& pool = Instance();
    if (!pool.Enabled()) return PixelDecode::DecodePage(file, page, denominator, render, error);
    CSession session;
    return session.Decode(file, page, denominator, render, file.Cancel(), error);
}
