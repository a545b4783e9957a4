#include "platform/FileOperations.h"

#include "platform/NativeName.h"
#include "platform/TempOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kChunk = 1 << 20;

// Closes its descriptor when it goes out of scope.
class CFd
{
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports whether the close itself succeeded (NFS reports late errors here).
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

QByteArray FolderOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void SyncFolder(const QByteArray& folder)
{
    // A rename is only durable once its folder is; a failure here changes nothing already done.
    const CFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// Reads up to `size` bytes, retrying short reads; -1 on error.
ssize_t ReadFull(int fd, char* data, size_t size)
{
    size_t got = 0;
    while (got < size)
    {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// Opens a regular file for reading without ever blocking on a pipe or device.
int OpenSource(const QByteArray& source, struct stat* st, FileOpResult* result)
{
    const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        *result = FileOpResult::Failure(errno, source);
        return -1;
    }
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode))
    {
        const int e = errno;
        const bool regular = S_ISREG(st->st_mode);
        ::close(fd);
        *result = regular ? FileOpResult::Failure(e, source) : FileOpResult::Refusal(QString::fromLatin1(FileOps::kNotRegularSource), source);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Whether the destination may be written: not the source itself, not a folder, pipe or
// device, and absent unless it may be replaced.
bool CheckDestination(const QByteArray& destination, const struct stat& source, bool replace, FileOpResult* result)
{
    struct stat link;
    if (::lstat(destination.constData(), &link) != 0)
    {
        if (errno == ENOENT) return true;
        *result = FileOpResult::Failure(errno, destination);
        return false;
    }
    struct stat target;
    const bool resolves = ::stat(destination.constData(), &target) == 0;
    if (resolves && SameInode(target, source))
    {
        *result = FileOpResult::Refusal(QString::fromLatin1(FileOps::kSameFile), destination);
        return false;
    }
    const mode_t mode = resolves ? target.st_mode : link.st_mode;
    if (S_ISDIR(mode))
    {
        *result = FileOpResult::Failure(EISDIR, destination);
        return false;
    }
    if (!S_ISREG(mode) && !S_ISLNK(mode))
    {
        *result = FileOpResult::Refusal(QString::fromLatin1(FileOps::kSpecialDestination), destination);
        return false;
    }
    if (!replace)
    {
        *result = FileOpResult::Failure(EEXIST, destination);
        return false;
    }
    return true;
}

// Writes the source's contents, mode and times to a new temporary file beside the
// destination, flushed to the disk. On failure nothing of it is left.
bool WriteTemporary(int in, const struct stat& source, const QByteArray& sourcePath, const QByteArray& destination,
                    CTempOutput* out, FileOpResult* result)
{
    if (!out->Open(destination, 0600, result)) return false;
    std::vector<char> buffer(kChunk);
    if (::lseek(in, 0, SEEK_SET) != 0)
    {
        *result = FileOpResult::Failure(errno, sourcePath);
        out->Discard();
        return false;
    }
    for (;;)
    {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0)
        {
            if (errno == EINTR) continue;
            *result = FileOpResult::Failure(errno, sourcePath);
            out->Discard();
            return false;
        }
        if (n == 0) break;
        if (!out->Write(buffer.data(), size_t(n), result))
        {
            out->Discard();
            return false;
        }
    }
    // Permission bits and times as the source's; set-id bits are not carried over. A file
    // system without modes (FAT) keeps its own.
    ::fchmod(out->Fd(), source.st_mode & 0777);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(out->Fd(), times);
    if (!out->Finish(result))
    {
        out->Discard();
        return false;
    }
    return true;
}

// Reads both files again and compares them byte for byte.
bool SameContents(int source, const QByteArray& copy, FileOpResult* result)
{
    const CFd other(::open(copy.constData(), O_RDONLY | O_CLOEXEC));
    if (other.get() < 0 || ::lseek(source, 0, SEEK_SET) != 0)
    {
        *result = FileOpResult::Failure(errno, copy);
        return false;
    }
    std::vector<char> a(kChunk), b(kChunk);
    for (;;)
    {
        const ssize_t na = ReadFull(source, a.data(), a.size());
        const ssize_t nb = ReadFull(other.get(), b.data(), b.size());
        if (na < 0 || nb < 0)
        {
            *result = FileOpResult::Failure(errno, copy);
            return false;
        }
        if (na != nb || std::memcmp(a.data(), b.data(), size_t(na)) != 0)
        {
            *result = FileOpResult::Refusal(QString::fromLatin1(FileOps::kVerifyFailed), copy);
            return false;
        }
        if (na == 0) return true;
    }
}

// Renames without replacing anything that exists at the destination.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on an existing name by itself.
    if (::link(from.constData(), to.constData()) == 0)
    {
        if (::unlink(from.constData()) == 0) return 0;
        // The source stays: the new name goes again, and the move failed.
        const int e = errno;
        ::unlink(to.constData());
        return e;
    }
    if (errno == EEXIST || errno == EXDEV) return errno;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Which of the two folders a refused rename concerns.
QByteArray BlamedPath(int error, const QByteArray& source, const QByteArray& destination)
{
    if (error == ENOENT && ::access(source.constData(), F_OK) != 0) return source;
    if ((error == EACCES || error == EPERM || error == EROFS) && ::access(FolderOf(destination).constData(), W_OK) == 0)
        return source;
    return destination;
}
} // namespace

QString FileOpResult::Text() const
{
    return path.isEmpty() ? message : message + u'\n' + NativeName::Shown(NativeName::ToText(path));
}

FileOpResult FileOpResult::Failure(int error, const QByteArray& path)
{
    char buffer[256];
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return FileOpResult{false, error, QString::fromLocal8Bit(text), path};
}

FileOpResult FileOpResult::Refusal(const QString& message, const QByteArray& path)
{
    return FileOpResult{false, 0, message, path};
}

namespace FileOps
{
bool SameFile(const QByteArray& a, const QByteArray& b)
{
    struct stat sa, sb;
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 && SameInode(sa, sb);
}

bool Exists(const QByteArray& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(path.constData(), &st) == 0;
}

bool AttributesReadable(const QByteArray& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0;
}

FileOpResult ReadRegularFile(const QByteArray& path, qint64 maxBytes, QByteArray* bytes, struct stat* st)
{
    bytes->clear();
    FileOpResult result;
    const CFd fd(OpenSource(path, st, &result));
    if (fd.get() < 0) return result;
    if (st->st_size > maxBytes) return {};
    bytes->resize(qsizetype(st->st_size));
    const ssize_t got = ReadFull(fd.get(), bytes->data(), size_t(bytes->size()));
    if (got < 0) return FileOpResult::Failure(errno, path);
    bytes->truncate(got); // cut short meanwhile: what is there
    return {};
}

int RenameWithoutReplacing(const QByteArray& from, const QByteArray& to) { return RenameNoReplace(from, to); }

void SyncFolderOf(const QByteArray& path) { SyncFolder(FolderOf(path)); }

FileOpResult Delete(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return FileOpResult::Failure(errno, path);
    if (S_ISDIR(st.st_mode)) return FileOpResult::Failure(EISDIR, path);
    if (::unlink(path.constData()) != 0) return FileOpResult::Failure(errno, path);
    SyncFolder(FolderOf(path));
    return {};
}

FileOpResult Copy(const QByteArray& source, const QByteArray& destination, bool replace)
{
    FileOpResult result;
    struct stat st;
    const CFd in(OpenSource(source, &st, &result));
    if (in.get() < 0) return result;
    if (!CheckDestination(destination, st, replace, &result)) return result;
    CTempOutput temporary;
    if (!WriteTemporary(in.get(), st, source, destination, &temporary, &result)) return result;
    result = temporary.Place(destination, replace);
    if (!result) return result;
    SyncFolder(FolderOf(destination));
    return {};
}

// A complete copy of `source` in a temporary beside `destination`, compared byte for byte with
// the source, which must not have changed meanwhile; false with *result set otherwise.
static bool VerifiedCopyBeside(const QByteArray& source, const QByteArray& destination, CTempOutput* temporary, FileOpResult* result)
{
    struct stat opened;
    const CFd in(OpenSource(source, &opened, result));
    if (in.get() < 0) return false;
    if (!WriteTemporary(in.get(), opened, source, destination, temporary, result)) return false;
    struct stat after;
    if (::fstat(in.get(), &after) != 0 || after.st_size != opened.st_size || after.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)
    {
        *result = FileOpResult::Refusal(QString::fromLatin1(kSourceChanged), source);
        return false;
    }
    return SameContents(in.get(), temporary->ReadablePath(), result);
}

FileOpResult Move(const QByteArray& source, const QByteArray& destination)
{
    FileOpResult result;
    struct stat link, st;
    if (::lstat(source.constData(), &link) != 0 || ::stat(source.constData(), &st) != 0)
        return FileOpResult::Failure(errno, source);
    if (!S_ISREG(st.st_mode)) return FileOpResult::Refusal(QString::fromLatin1(kNotRegularSource), source);
    if (!CheckDestination(destination, st, false, &result)) return result;

    const int renamed = RenameNoReplace(source, destination);
    if (renamed == 0)
    {
        SyncFolder(FolderOf(destination));
        SyncFolder(FolderOf(source));
        return {};
    }
    if (renamed != EXDEV) return FileOpResult::Failure(renamed, BlamedPath(renamed, source, destination));

    // Another file system: a complete, verified copy first; the source goes only after it.
    CTempOutput temporary;
    if (!VerifiedCopyBeside(source, destination, &temporary, &result)) return result;
    result = temporary.Place(destination, false);
    if (!result) return result; // the temporary goes with `temporary`
    SyncFolder(FolderOf(destination));
    if (::unlink(source.constData()) != 0)
    {
        // The source stays where it was, so the new copy goes again.
        const int e = errno;
        ::unlink(destination.constData());
        SyncFolder(FolderOf(destination));
        return FileOpResult::Failure(e, source);
    }
    SyncFolder(FolderOf(source));
    return {};
}

FileOpResult MoveReplacing(const QByteArray& source, const QByteArray& destination)
{
    FileOpResult result;
    struct stat link, st;
    if (::lstat(source.constData(), &link) != 0 || ::stat(source.constData(), &st) != 0)
        return FileOpResult::Failure(errno, source);
    if (!S_ISREG(st.st_mode)) return FileOpResult::Refusal(QString::fromLatin1(kNotRegularSource), source);
    if (!CheckDestination(destination, st, true, &result)) return result;

    if (::rename(source.constData(), destination.constData()) == 0)
    {
        SyncFolder(FolderOf(destination));
        SyncFolder(FolderOf(source));
        return {};
    }
    if (errno != EXDEV)
    {
        const int e = errno;
        return FileOpResult::Failure(e, BlamedPath(e, source, destination));
    }

    // Another file system: a complete, verified copy waits beside the destination.
    CTempOutput temporary;
    VerifiedCopyBeside(source, destination, &temporary, &result);
    // The source is set aside in its own folder before anything is replaced: a source that
    // cannot be removed stops the move while the old destination is still there. (Not named
    // like a write's temporary, which a later write into the folder may sweep away.)
    QByteArray aside = FolderOf(source) + "/." + NameOfPath(source).left(64) + ".vev-aside-XXXXXX";
    if (result)
    {
        const CFd reserved(::mkostemp(aside.data(), O_CLOEXEC));
        if (reserved.get() < 0 || ::rename(source.constData(), aside.constData()) != 0)
        {
            result = FileOpResult::Failure(errno, source);
            if (reserved.get() >= 0) ::unlink(aside.constData());
        }
        else if (!(result = temporary.Place(destination, true)))
            ::rename(aside.constData(), source.constData()); // the source back under its name
    }
    if (!result) return result; // the temporary goes with `temporary`
    SyncFolder(FolderOf(destination));
    ::unlink(aside.constData());
    SyncFolder(FolderOf(source));
    return {};
}

FileOpResult CreateFolder(const QByteArray& path)
{
    if (path.isEmpty()) return FileOpResult::Failure(ENOENT, path);
    for (int at = 1; at <= path.size(); ++at)
    {
        if (at < path.size() && path[at] != '/') continue;
        const QByteArray prefix = path.left(at);
        if (prefix.endsWith('/')) continue; // "//" inside the path
        if (::mkdir(prefix.constData(), 0777) == 0) continue;
        const int e = errno;
        struct stat st;
        if (::stat(prefix.constData(), &st) == 0)
        {
            if (S_ISDIR(st.st_mode)) continue;
            return FileOpResult::Failure(ENOTDIR, prefix);
        }
        return FileOpResult::Failure(e, prefix);
    }
    return {};
}

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}
} // namespace FileOps
