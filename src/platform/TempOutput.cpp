/*
 * Writes a file's new content beside its destination and puts it in place only once it is
 * complete. CTempOutput::Open first tries an unnamed O_TMPFILE in the destination's folder. Where
 * the file system refuses, it makes a hidden file, records its name in a fixed slot table that a
 * signal handler unlinks from, and locks it so that sweeps by other runs skip it. Write and Finish
 * fill and sync the descriptor, Place links or renames it onto the destination, and Discard
 * unlinks and closes it. WriteWholeFile chains these steps and also keeps an existing regular
 * file's mode.
 */
#include "platform/TempOutput.h"

#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// IsOurTemporary and HiddenName both depend on this text; files made with another marker are no
// longer swept.
constexpr const char kMarker[] = ".vev-";
constexpr int kRandomChars = 6;
constexpr int kNameKept = 64; // of the destination's name in a hidden name: far below NAME_MAX
// Cleared through SetUnnamedAllowed; Open then goes straight to the hidden-file path, as if
// O_TMPFILE had given EOPNOTSUPP.
std::atomic<bool> g_bUnnamedAllowed{true};

// Named temporaries being written, removed by the signal handler. Plain storage only: the
// handler may run at any moment.
constexpr int kSlots = 16;
// A thread claims a slot by moving it from 0 to 1 and writes the name before storing 2, so the
// handler only ever reads complete names.
std::atomic<int> g_slotState[kSlots]; // 0 free, 1 being filled, 2 holds a name
char g_slotName[kSlots][PATH_MAX];

// Unlinks every registered name, then restores the default action and raises the signal again, so
// the process still ends by that signal.
void RemoveNamedAndDie(int sig)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_slotState[i].load() == 2) ::unlink(g_slotName[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Installs the handler at most once per process, and only for signals whose action is still the
// default.
void InstallCleanup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
        {
            struct sigaction old;
            // A disposition someone chose (ignored under nohup, Qt's or a test's own) stays.
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_handler = RemoveNamedAndDie;
            sigemptyset(&sa.sa_mask);
            ::sigaction(sig, &sa, nullptr);
        }
    });
}

// Returns the slot index, or -1 when the name is too long or all 16 slots are busy. The +1 copies
// QByteArray's terminating zero.
int Register(const QByteArray& name)
{
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i)
    {
        int expected = 0;
        if (!g_slotState[i].compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_slotName[i], name.constData(), size_t(name.size()) + 1);
        g_slotState[i].store(2);
        return i;
    }
    return -1; // more at once than slots: swept later instead
}

void Unregister(const QByteArray& name)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_slotState[i].load() == 2 && name == g_slotName[i])
        {
            g_slotState[i].store(0);
            return;
        }
}

// The process's umask, read without changing it (another thread may be creating files).
mode_t Umask()
{
    // Computed once and cached, so later umask changes are not seen. It reads the octal "Umask:"
    // line; "re" opens the file close-on-exec.
    static const mode_t mask = [] {
        if (FILE* status = std::fopen("/proc/self/status", "re"))
        {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(status);
            if (found) return mode_t(value);
        }
        // Fallback: briefly sets 022 and puts the old mask back.
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// ".NAME.vev-" followed by six characters of [A-Za-z0-9].
bool IsOurTemporary(const char* name)
{
    // Needs at least 12 characters (dot, marker, six random characters); ".notes.txt.vev-a1B2c3"
    // passes, and so does a name with the marker but no dot after the first.
    const size_t n = std::strlen(name);
    const size_t marker = sizeof kMarker - 1;
    if (n < 1 + marker + kRandomChars || name[0] != '.') return false;
    if (std::memcmp(name + n - kRandomChars - marker, kMarker, marker) != 0) return false;
    for (size_t i = n - kRandomChars; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Removes hidden temporaries in `folder` whose writer is gone: their lock can be taken.
void SweepStale(const QByteArray& folder)
{
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir)
    {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        if (!IsOurTemporary(entry->d_name)) continue;
        // O_NOFOLLOW makes a symlink with a matching name fail to open, and O_NONBLOCK keeps a
        // FIFO from blocking. The lock succeeds only when no writer holds one.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Keeps at most 64 bytes of the name: "/d/notes.txt" gives "/d/.notes.txt.vev-" followed by
// "XXXXXX" for mkostemp, or by six random letters and digits.
QByteArray HiddenName(const QByteArray& destination, bool withRandom)
{
    QByteArray name = FileOps::FolderOfPath(destination) + "/." + FileOps::NameOfPath(destination).left(kNameKept) + kMarker;
    if (!withRandom) return name + "XXXXXX";
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < kRandomChars; ++i) name += chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))];
    return name;
}

// Gives an unnamed file a name; fails with EEXIST when the name is taken.
int LinkUnnamed(int fd, const QByteArray& name)
{
    // Returns 0 or an errno value. The descriptor-based fallback runs only when the /proc link
    // gave ENOENT and /proc/self/fd does not exist.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return errno;
    // No /proc: the descriptor itself, which needs the right to look up any inode.
    return ::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}
} // namespace

namespace FileOps
{
// "a" gives ".", "/a" gives "/", "/x/a" gives "/x".
QByteArray FolderOfPath(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray NameOfPath(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// With SIGXFSZ ignored, a write past the file-size limit fails with EFBIG instead of ending the
// process.
void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }
} // namespace FileOps

// Discard comes first so that reusing an object drops its earlier temporary. The four errors
// accepted below mean unnamed files are unsupported; any other error is reported.
bool CTempOutput::Open(const QByteArray& destination, mode_t mode, FileOpResult* result)
{
    Discard();
    m_destination = destination;
    const QByteArray folder = FileOps::FolderOfPath(destination);
    m_fd = g_bUnnamedAllowed ? ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode & 0777) : -1;
    if (m_fd >= 0) return true;
    const int e = g_bUnnamedAllowed ? errno : EOPNOTSUPP;
    if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL && e != ENOSYS)
    {
        *result = FileOpResult::Failure(e, destination);
        return false;
    }
    // A file system without unnamed files: a hidden one, cleaned up if we are stopped.
    SweepStale(folder);
    InstallCleanup();
    QByteArray name = HiddenName(destination, false);
    // Made and registered with the cleanup's signals held back, so none can come in between.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, sig);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
    // A failed Register leaves the file out of the signal cleanup; only a later sweep removes it
    // then.
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    const int e2 = errno;
    if (m_fd >= 0) Register(name);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (m_fd < 0)
    {
        *result = FileOpResult::Failure(e2, destination);
        return false;
    }
    m_bNamed = true;
    m_name = name;
    ::flock(m_fd, LOCK_EX | LOCK_NB); // held while written: a sweep leaves it alone
    ::fchmod(m_fd, mode & 0777 & ~Umask());
    return true;
}

// Loops over short writes and retries after EINTR.
bool CTempOutput::Write(const char* data, size_t size, FileOpResult* result)
{
    while (size > 0)
    {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            *result = FileOpResult::Failure(errno, m_destination);
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Synced before Place, so the name never points at content that is not yet on disk.
bool CTempOutput::Finish(FileOpResult* result)
{
    if (::fsync(m_fd) != 0)
    {
        *result = FileOpResult::Failure(errno, m_destination);
        return false;
    }
    return true;
}

QByteArray CTempOutput::ReadablePath() const
{
    return m_bNamed ? m_name : "/proc/self/fd/" + QByteArray::number(m_fd);
}

// Named and replacing: rename. Named and not replacing: renameat2 with RENAME_NOREPLACE, else link
// and unlink. Unnamed and not replacing: link straight to the destination. Unnamed and replacing:
// link to a random hidden name, retried up to 20 times on EEXIST, then rename it over the
// destination.
FileOpResult CTempOutput::Place(const QByteArray& destination, bool replace)
{
    int error = 0;
    if (m_bNamed)
    {
        if (replace)
            error = ::rename(m_name.constData(), destination.constData()) == 0 ? 0 : errno;
        else if (::renameat2(AT_FDCWD, m_name.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
            error = 0;
        else if (errno == EINVAL || errno == ENOSYS)
        {
            // Without the flag a hard link refuses an existing name by itself.
            error = ::link(m_name.constData(), destination.constData()) == 0 ? 0 : errno;
            if (error == 0) ::unlink(m_name.constData());
        }
        else
            error = errno;
        // The temporary's name no longer exists once placed, so neither Discard nor the signal
        // handler may unlink it any more.
        if (error == 0)
        {
            Unregister(m_name);
            m_name.clear();
            m_bNamed = false;
        }
    }
    else if (!replace)
        error = LinkUnnamed(m_fd, destination);
    else
    {
        // A link cannot replace a name: it gets a hidden one, renamed over the destination.
        QByteArray hidden;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            hidden = HiddenName(destination, true);
            error = LinkUnnamed(m_fd, hidden);
            if (error != EEXIST) break;
        }
        if (error == 0 && ::rename(hidden.constData(), destination.constData()) != 0)
        {
            error = errno;
            ::unlink(hidden.constData());
        }
    }
    // A failure removes any hidden name and closes the descriptor; success only closes it.
    if (error != 0)
    {
        Discard();
        return FileOpResult::Failure(error, destination);
    }
    ::close(m_fd);
    m_fd = -1;
    return {};
}

void CTempOutput::SetUnnamedAllowed(bool allowed) { g_bUnnamedAllowed = allowed; }

// Can be repeated: afterwards the descriptor is -1 and no name is held.
void CTempOutput::Discard()
{
    if (m_bNamed)
    {
        ::unlink(m_name.constData());
        Unregister(m_name);
        m_name.clear();
        m_bNamed = false;
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

namespace FileOps
{
// A symlink destination passes the checks, and the rename replaces the link itself. A new file
// starts from 0666 less the umask; an existing regular file keeps its own mode.
FileOpResult WriteWholeFile(const QByteArray& path, const QByteArray& data)
{
    if (path.isEmpty()) return FileOpResult::Failure(ENOENT, path);
    struct stat st;
    mode_t mode = 0666;
    bool keepMode = false;
    if (::lstat(path.constData(), &st) == 0)
    {
        if (S_ISDIR(st.st_mode)) return FileOpResult::Refusal(QString::fromLatin1(kFolderDestination), path);
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return FileOpResult::Refusal(QString::fromLatin1(kSpecialDestination), path);
        if (S_ISREG(st.st_mode))
        {
            mode = st.st_mode & 0777;
            keepMode = true;
        }
    }
    else if (errno != ENOENT)
        return FileOpResult::Failure(errno, path);
    FileOpResult result;
    CTempOutput out;
    if (!out.Open(path, mode, &result)) return result;
    if (keepMode) ::fchmod(out.Fd(), mode); // the replaced file's own, whatever the umask
    if (!out.Write(data.constData(), size_t(data.size()), &result) || !out.Finish(&result)) return result;
    result = out.Place(path, true);
    if (!result) return result;
    // Syncs the folder so that the rename itself lasts; if the folder cannot be opened, this step
    // is skipped.
    const int dirFd = ::open(FolderOfPath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}
} // namespace FileOps
