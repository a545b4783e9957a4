#include "platform/Trash.h"

#include <QDateTime>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each attempt at a free name in the trash; a trash with this many of one name is not normal.
constexpr int kMaxNameTries = 1000;

QByteArray ParentOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash <= 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray NameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The device of the path, or of its nearest folder that exists.
bool DeviceOf(QByteArray path, dev_t* device)
{
    struct stat st;
    while (::stat(path.constData(), &st) != 0)
    {
        if (errno != ENOENT || path == "/") return false;
        path = ParentOf(path);
    }
    *device = st.st_dev;
    return true;
}

// A folder of ours for the trash: made with 0700 when missing; an existing one must be a real
// folder (not a link) that belongs to us.
bool OwnFolder(const QByteArray& path, int* error)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    {
        *error = errno;
        return false;
    }
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
    {
        *error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    {
        *error = EPERM;
        return false;
    }
    return true;
}

// Makes the folders of `path` that are missing, each private to the user.
bool MakeParents(const QByteArray& path, int* error)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0) return true;
    if (errno != ENOENT || path == "/")
    {
        *error = errno;
        return false;
    }
    if (!MakeParents(ParentOf(path), error)) return false;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    {
        *error = errno;
        return false;
    }
    return true;
}

bool MakeTrashFolders(const QByteArray& trash, int* error)
{
    return OwnFolder(trash, error) && OwnFolder(trash + "/files", error) && OwnFolder(trash + "/info", error);
}

// The top folder of the volume that holds `folder` (an absolute path without links).
QByteArray TopFolderOf(const QByteArray& folder, dev_t device)
{
    QByteArray top = folder;
    while (top != "/")
    {
        const QByteArray up = ParentOf(top);
        struct stat st;
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// "photo.jpg" -> "photo.2.jpg" for the second try, and so on; a name without an extension
// (or a hidden one) takes the number at its end.
QByteArray NumberedName(const QByteArray& name, int n)
{
    if (n == 1) return name;
    const int dot = name.lastIndexOf('.');
    const QByteArray number = '.' + QByteArray::number(n);
    if (dot <= 0) return name + number;
    return name.left(dot) + number + name.mid(dot);
}

// Writes the whole text and flushes it to the disk.
bool WriteAll(int fd, const QByteArray& text)
{
    qsizetype done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

// A trash of `path`'s volume, and how the .trashinfo names the path there.
struct Place
{
    QByteArray trash;
    QByteArray infoPath;
};

bool FindTrash(const QByteArray& absolute, FileOpResult* result, Place* place)
{
    const QByteArray folder = ParentOf(absolute);
    struct stat st;
    if (::stat(folder.constData(), &st) != 0)
    {
        *result = FileOpResult::Failure(errno, folder);
        return false;
    }
    int error = 0;
    const QByteArray home = Trash::HomeTrash();
    dev_t homeDevice = 0;
    if (DeviceOf(home, &homeDevice) && homeDevice == st.st_dev)
    {
        // A new account may not have its data folder yet: made private, as it would be.
        if (!MakeParents(ParentOf(home), &error) || !MakeTrashFolders(home, &error))
        {
            *result = FileOpResult::Failure(error, home);
            return false;
        }
        *place = {home, absolute};
        return true;
    }
    // Another volume: its own trash, named relative to its top folder.
    const QByteArray top = TopFolderOf(folder, st.st_dev);
    const QByteArray relative = top == "/" ? absolute.mid(1) : absolute.mid(top.size() + 1);
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray shared = Join(top, ".Trash");
    struct stat sharedStat;
    if (::lstat(shared.constData(), &sharedStat) == 0 && S_ISDIR(sharedStat.st_mode) && (sharedStat.st_mode & S_ISVTX))
    {
        const QByteArray mine = shared + '/' + uid;
        if (MakeTrashFolders(mine, &error))
        {
            *place = {mine, relative};
            return true;
        }
    }
    const QByteArray own = Join(top, ".Trash-" + uid);
    if (!MakeTrashFolders(own, &error))
    {
        *result = FileOpResult::Refusal(
            QStringLiteral("This volume has no trash that can be used (%1); the file was not deleted.")
                .arg(QString::fromLocal8Bit(::strerror(error))),
            own);
        return false;
    }
    *place = {own, relative};
    return true;
}
} // namespace

namespace Trash
{
QByteArray HomeTrash()
{
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (!data.startsWith('/')) data = qgetenv("HOME") + "/.local/share";
    return Join(data, "Trash");
}

QByteArray InfoText(const QByteArray& path, const QByteArray& deletionDate)
{
    return "[Trash Info]\nPath=" + path.toPercentEncoding("/") +
           "\nDeletionDate=" + deletionDate + '\n';
}

FileOpResult MoveToTrash(const QByteArray& path, TrashedFile* out)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return FileOpResult::Failure(errno, path);
    if (S_ISDIR(st.st_mode)) return FileOpResult::Failure(EISDIR, path);
    // The folder is named without links, so the place to restore to and the volume are exact.
    char resolved[PATH_MAX];
    if (!::realpath(ParentOf(path).constData(), resolved)) return FileOpResult::Failure(errno, path);
    const QByteArray absolute = Join(QByteArray(resolved), NameOf(path));
    FileOpResult result;
    Place place;
    if (!FindTrash(absolute, &result, &place)) return result;
    const QByteArray info = InfoText(place.infoPath, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1());
    const QByteArray name = NameOf(absolute);
    for (int n = 1; n <= kMaxNameTries; ++n)
    {
        const QByteArray trashName = NumberedName(name, n);
        const QByteArray infoFile = place.trash + "/info/" + trashName + ".trashinfo";
        const QByteArray trashed = place.trash + "/files/" + trashName;
        // The .trashinfo reserves the name: made exclusively, written and flushed first.
        const int fd = ::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST) continue;
            return FileOpResult::Failure(errno, infoFile);
        }
        const bool written = WriteAll(fd, info);
        const int writeError = errno;
        ::close(fd);
        if (!written)
        {
            ::unlink(infoFile.constData());
            return FileOpResult::Failure(writeError, infoFile);
        }
        const int error = FileOps::RenameWithoutReplacing(absolute, trashed);
        if (error == EEXIST)
        {
            ::unlink(infoFile.constData()); // a file without its .trashinfo holds the name
            continue;
        }
        if (error != 0)
        {
            ::unlink(infoFile.constData());
            return FileOpResult::Failure(error, path);
        }
        FileOps::SyncFolderOf(trashed);
        FileOps::SyncFolderOf(absolute);
        if (out) *out = {absolute, trashed, infoFile};
        return {};
    }
    return FileOpResult::Failure(EEXIST, place.trash);
}

FileOpResult Restore(const TrashedFile& item)
{
    struct stat st;
    if (::lstat(item.file.constData(), &st) != 0)
        return FileOpResult::Refusal(QStringLiteral("The image is no longer in the trash."), item.file);
    const int error = FileOps::RenameWithoutReplacing(item.file, item.original);
    if (error == EEXIST)
        return FileOpResult::Refusal(
            QStringLiteral("A file of that name is in its place again; the image stays in the trash."), item.original);
    if (error != 0) return FileOpResult::Failure(error, item.original);
    ::unlink(item.info.constData());
    FileOps::SyncFolderOf(item.original);
    FileOps::SyncFolderOf(item.info);
    return {};
}
} // namespace Trash
