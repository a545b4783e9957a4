/*
 * Hands a start's file name to a window that is already running, over a Unix domain socket. A
 * later start calls HandOver: it connects, sends the magic line, a 4-byte length and the name's
 * bytes, and waits for the receipt until a deadline. The running window calls Listen, accepts each
 * connection from the same user as a Caller with its own notifier and timeout, and collects bytes
 * until the request is complete. It then sends the receipt, drops the caller and emits
 * NameReceived through the event queue. The socket path combines the runtime folder, the user id
 * and a hash of the settings folder; Stop removes the socket file only when it is still the one
 * this window made.
 */
#include "app/OneWindow.h"

#include "platform/NativeName.h"
#include "platform/RegHive.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Request: the magic line, the name's length (4 bytes, big endian) and its bytes.
// Receipt: "OK\n" once the window has taken the name.
const QByteArray kMagic = QByteArrayLiteral("VevivedUdi open 1\n");
const QByteArray kReceipt = QByteArrayLiteral("OK\n");
constexpr int kClientTimeoutMs = 5000;

// A path as long as sun_path or longer is refused, so the bytes copied into the zeroed struct are
// always followed by at least one zero byte.
bool AddressOf(const QByteArray& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Waits for `events` on `fd` until the deadline; false when it did not come.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;)
    {
        pollfd p{fd, events, 0};
        // The remaining time is worked out again on each round, so a retry after EINTR never
        // stretches the deadline; a deadline that has passed polls once with 0.
        const int n = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (n < 0 && errno == EINTR) continue;
        // True only when a requested event is set; POLLERR or POLLHUP on its own gives false.
        return n > 0 && (p.revents & events);
    }
}

// A connected socket to the listening window, or -1.
int Connect(const QByteArray& path, const QDeadlineTimer& deadline)
{
    sockaddr_un address;
    if (!AddressOf(path, &address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // The socket does not block: either the connect finishes at once, or the code waits for it to
    // become writable and reads SO_ERROR to learn whether the connect succeeded.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
    if (errno == EAGAIN || errno == EINPROGRESS)
    {
        int error = 0;
        socklen_t size = sizeof(error);
        if (WaitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}
} // namespace

struct COneWindow::Caller
{
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;
    QByteArray received;
};

COneWindow::COneWindow(QObject* parent) : QObject(parent) {}

COneWindow::~COneWindow() { Stop(); }

QString COneWindow::SocketPath()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = NativeName::FromText(QDir::tempPath());
    const QByteArray settings = NativeName::FromText(CRegHive::ConfigRoot());
    // Only the first 12 hex digits of the SHA-1 are used. Starts that share a settings folder get
    // the same path, for example "<runtime>/vevivedudi-1000-<12 hex>.socket" for user 1000.
    const QByteArray tag = QCryptographicHash::hash(settings, QCryptographicHash::Sha1).toHex().left(12);
    return NativeName::ToText(runtime) + QStringLiteral("/vevivedudi-%1-%2.socket").arg(uint(::getuid())).arg(QLatin1String(tag));
}

bool COneWindow::HandOver(const QByteArray& name, int timeoutMs)
{
    // A name over kMaxName (65536 bytes) is never sent, since the window would drop such a
    // request.
    if (name.size() > kMaxName) return false;
    const QDeadlineTimer deadline(timeoutMs);
    const int fd = Connect(NativeName::FromText(SocketPath()), deadline);
    if (fd < 0) return false;
    QByteArray request = kMagic;
    char length[4];
    // Example: a 10-byte name is sent as the magic line, then 00 00 00 0A, then the 10 bytes.
    qToBigEndian(quint32(name.size()), length);
    request.append(length, 4).append(name);
    bool ok = true;
    for (qsizetype sent = 0; ok && sent < request.size();)
    {
        // MSG_NOSIGNAL keeps a window that has closed from raising SIGPIPE in this start; after a
        // short write, sending resumes from `sent`.
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) sent += n;
        else if (n < 0 && errno == EINTR) continue;
        else ok = n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline);
    }
    QByteArray reply;
    // Reads until at least the receipt's 3 bytes have arrived; a peer that closes first (recv
    // returns 0) makes the handover fail.
    while (ok && reply.size() < kReceipt.size())
    {
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) reply.append(buffer, n);
        else if (n < 0 && errno == EINTR) continue;
        else ok = n < 0 && errno == EAGAIN && WaitFor(fd, POLLIN, deadline);
    }
    ::close(fd);
    return ok && reply.startsWith(kReceipt);
}

bool COneWindow::Listen()
{
    if (IsListening()) return true;
    const QByteArray path = NativeName::FromText(SocketPath());
    sockaddr_un address;
    if (!AddressOf(path, &address)) return false;
    // Another window answers there: it is the one window.
    if (const int probe = Connect(path, QDeadlineTimer(500)); probe >= 0)
    {
        ::close(probe);
        return false;
    }
    // What is left there is the socket of a window that ended; anything else is not ours to remove.
    struct stat st;
    if (::lstat(path.constData(), &st) == 0)
    {
        // Only a socket owned by this user is unlinked; a regular file, or a socket owned by
        // another user, makes Listen fail instead.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return false;
        ::unlink(path.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // The permissions are set to 0600 right after bind, and the final lstat records the inode that
    // Stop later compares against.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0 || ::lstat(path.constData(), &st) != 0)
    {
        ::close(fd);
        return false;
    }
    m_nListenFd = fd;
    m_nSocketInode = st.st_ino;
    m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &COneWindow::OnConnection);
    return true;
}

void COneWindow::Stop()
{
    while (!m_callers.isEmpty()) Drop(m_callers.first());
    if (m_nListenFd < 0) return;
    delete m_pNotifier;
    m_pNotifier = nullptr;
    ::close(m_nListenFd);
    m_nListenFd = -1;
    // Only the socket file this window made goes: a later window may have put its own there.
    const QByteArray path = NativeName::FromText(SocketPath());
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_nSocketInode)
        ::unlink(path.constData());
}

bool COneWindow::IsListening() const { return m_nListenFd >= 0; }

void COneWindow::OnConnection()
{
    for (;;)
    {
        // Accepts until accept4 fails, which on this non-blocking socket happens once the backlog
        // is empty, so one activation takes every waiting start.
        const int fd = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Only this user's own starts are heard.
        ucred peer{};
        socklen_t size = sizeof(peer);
        // SO_PEERCRED gives the uid of the connecting process; other users' connections are closed
        // without reading anything.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid())
        {
            ::close(fd);
            continue;
        }
        auto* caller = new Caller;
        caller->fd = fd;
        caller->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(caller->notifier, &QSocketNotifier::activated, this, [this, caller] { OnReadyRead(caller); });
        // A caller that never finishes its request is dropped.
        caller->timer = new QTimer(this);
        caller->timer->setSingleShot(true);
        connect(caller->timer, &QTimer::timeout, this, [this, caller] { Drop(caller); });
        caller->timer->start(kClientTimeoutMs);
        m_callers.append(caller);
    }
}

void COneWindow::Drop(Caller* caller)
{
    // Called from the caller's own notifier or timer: they go once their signal has returned.
    m_callers.removeOne(caller);
    caller->notifier->setEnabled(false);
    caller->notifier->deleteLater();
    caller->timer->stop();
    caller->timer->deleteLater();
    ::close(caller->fd);
    delete caller;
}

void COneWindow::OnReadyRead(Caller* caller)
{
    // Magic line plus the 4 length bytes; the name starts at this offset.
    const qsizetype header = kMagic.size() + 4;
    for (;;)
    {
        char buffer[4096];
        const ssize_t n = ::recv(caller->fd, buffer, sizeof(buffer), 0);
        if (n > 0)
        {
            caller->received.append(buffer, n);
            // Once more than a full maximal request has arrived, reading stops and the length
            // check below drops the caller.
            if (caller->received.size() > header + kMaxName) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        // The caller went away before its request was complete.
        Drop(caller);
        return;
    }
    const QByteArray& got = caller->received;
    // Compares only the prefix received so far, so a wrong first byte drops the caller without
    // waiting for the whole header.
    const qsizetype check = std::min(got.size(), kMagic.size());
    if (got.left(check) != kMagic.left(check))
    {
        Drop(caller);
        return;
    }
    // An incomplete header just waits for the next activation; the caller's timer bounds that wait
    // to kClientTimeoutMs.
    if (got.size() < header) return;
    const quint32 length = qFromBigEndian<quint32>(got.constData() + kMagic.size());
    // Example: a length of 10 needs exactly header+10 bytes; header+11 bytes, or a length over
    // kMaxName, drops the caller.
    if (length > quint32(kMaxName) || got.size() > header + qsizetype(length))
    {
        Drop(caller);
        return;
    }
    if (got.size() < header + qsizetype(length)) return;
    const QByteArray name = got.mid(header, length);
    // The caller is answered first: the window may ask the user something about the name.
    ::send(caller->fd, kReceipt.constData(), size_t(kReceipt.size()), MSG_NOSIGNAL);
    Drop(caller);
    // Queued, so the signal is emitted after this slot has returned; the name is captured by
    // value, because the caller's buffer is already gone.
    QMetaObject::invokeMethod(this, [this, name] { Q_EMIT NameReceived(name); }, Qt::QueuedConnection);
}
