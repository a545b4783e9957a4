/*
 * Maps a shell-style namespace onto the Linux file system. Item ID lists made of elements tagged
 * by their first byte (home, computer, root, volume, folder) are turned into native paths and
 * back, and CShellFolder and CEnumIDList browse that namespace. Mount data comes from
 * /proc/self/mountinfo and is cached for a second. DriveType classifies a path by resolving its
 * symlinks one component at a time without stepping onto a network or automounted file system.
 * Listings on remote mounts go through CRemoteReads so that a server which stops answering only
 * costs a bounded wait.
 */
#include "platform/ShellNamespace.h"

#include "platform/RemoteReads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QMutex>

#include <cstring>
#include <memory>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>

namespace
{
// Each element's first byte is one of these tags; the rest is a mount point for kVolume, a single
// folder name for kFolder, and empty for the others.
const char kHome = 'H', kComputer = 'C', kRoot = 'R', kVolume = 'V', kFolder = 'F';

QByteArray HomeNative() { return QFile::encodeName(QDir::homePath()); }

// Matched by the exact type name mountinfo reports, e.g. fuse.sshfs for sshfs running through
// FUSE.
bool IsNetworkFs(const QByteArray& t)
{
    static const char* net[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p",
                                "afs", "ncpfs", "fuse.rclone", "fuse.s3fs", "fuse.gvfsd-fuse", "davfs", "fuse.davfs2"};
    for (const char* n : net)
        if (t == n) return true;
    return false;
}

// Types UserVolumes never offers as volumes.
bool IsPseudoFs(const QByteArray& t)
{
    static const char* pseudo[] = {"proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2",
                                   "securityfs", "pstore", "debugfs", "tracefs", "configfs", "fusectl",
                                   "mqueue", "hugetlbfs", "bpf", "autofs", "binfmt_misc", "efivarfs",
                                   "overlay", "squashfs", "nsfs", "ramfs", "rpc_pipefs", "selinuxfs"};
    for (const char* n : pseudo)
        if (t == n) return true;
    return false;
}

// mountinfo writes space, tab, newline and backslash as a backslash and three octal digits. For
// example, /mnt/my\040disk becomes /mnt/my disk.
QByteArray Unoctal(const QByteArray& s)
{
    QByteArray out;
    for (int i = 0; i < s.size(); ++i)
    {
        if (s[i] == '\\' && i + 3 < s.size())
        {
            out += char(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
        }
        else
            out += s[i];
    }
    return out;
}

// Avoids a double slash when folder is the root: Join("/", "usr") gives /usr.
QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool IsDirectory(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads folder names; runs on the caller's thread, or on a remote read's own thread (`onWorker`).
// Off a worker, a link into a network mount is not followed: it counts as a folder.
bool ReadSubFolders(const QByteArray& path, QList<QByteArray>* names, bool stopAtFirst, bool onWorker = false)
{
    DIR* dir = ::opendir(path.constData());
    if (!dir) return false;
    while (dirent* e = ::readdir(dir))
    {
        if (e->d_name[0] == '.') continue; // ".", ".." and hidden entries
        bool isDir = e->d_type == DT_DIR;
        // Links, and entries whose type readdir does not report, need a further look to learn
        // whether they lead to a folder.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
        {
            const QByteArray full = Join(path, e->d_name);
            // On a worker the mount is already known to be remote and the stat may block there.
            // Off a worker, a target on a network mount counts as a folder without being touched.
            isDir = (!onWorker && CShellNamespace::DriveType(full) == DRIVE_REMOTE) || IsDirectory(full);
        }
        if (!isDir) continue;
        if (names) names->append(QByteArray(e->d_name));
        // With stopAtFirst the scan ends at the first folder, since the caller only needs to know
        // that one exists.
        if (stopAtFirst) break;
    }
    ::closedir(dir);
    // True means the folder could be opened, even if it holds no sub-folders.
    return true;
}

// Natural order: runs of digits compare by value, everything else case-insensitively.
int NaturalCompare(const QString& a, const QString& b)
{
    // For example, file9 against file10: the letters match, then the digit runs 9 and 10 differ in
    // length, so file9 sorts first.
    int i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (a[i].isDigit() && b[j].isDigit())
        {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da[0] == u'0') da = da.mid(1);
            while (db.size() > 1 && db[0] == u'0') db = db.mid(1);
            // Without leading zeros, a longer run is the larger number, so length decides first
            // and runs of equal length compare digit by digit.
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db)) return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When all compared characters match, the name with less left over sorts first.
    const qsizetype restA = a.size() - i, restB = b.size() - j;
    return restA == restB ? 0 : (restA < restB ? -1 : 1);
}
} // namespace

namespace
{
// Entries a test adds ahead of the real mount table.
QList<MountEntry>& TestMounts()
{
    static QList<MountEntry> mounts;
    return mounts;
}
// Guards the test mounts and the cache age; Mounts also holds it while it rebuilds its cache.
QMutex g_mountsMutex;
QElapsedTimer g_mountsAge;
} // namespace

void CShellNamespace::SetTestMounts(const QList<MountEntry>& mounts)
{
    QMutexLocker lock(&g_mountsMutex);
    TestMounts() = mounts;
    // Invalidating the age makes the next Mounts call reread, so tests see their mounts at once.
    g_mountsAge.invalidate();
}

QByteArray CShellNamespace::DesktopNativePath()
{
    // Falls back to the home folder when there is no desktop folder or it is the home folder
    // itself.
    const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desk.isEmpty() && QFileInfo(desk).isDir() && QDir(desk) != QDir::home())
        return QFile::encodeName(QDir::cleanPath(desk));
    return HomeNative();
}

QList<MountEntry> CShellNamespace::Mounts()
{
    // Read at most once a second: a tree of thousands of folders asks for every one of them.
    static QList<MountEntry> cached;
    QElapsedTimer& age = g_mountsAge;
    QMutexLocker lock(&g_mountsMutex);
    // While the cache is under a second old the same list is returned, and it keeps the same
    // shared data; DriveType relies on that to notice a new table.
    if (age.isValid() && age.elapsed() < 1000) return cached;
    // Test entries come first. If mountinfo cannot be opened they are returned alone and nothing
    // is cached, so the next call tries again.
    QList<MountEntry> out = TestMounts();
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
    {
        // In mountinfo, field 4 is the mount point, and the file system type and the mount source
        // follow the lone "-". The optional fields before "-" vary in number, which is why the
        // separator is searched for.
        const QList<QByteArray> parts = line.split(' ');
        const int sep = parts.indexOf("-");
        // Short or malformed lines are skipped, including the empty one after the final newline.
        if (parts.size() < 5 || sep < 0 || sep + 2 >= parts.size()) continue;
        out.append(MountEntry{Unoctal(parts[4]), parts[sep + 1], Unoctal(parts[sep + 2])});
    }
    cached = out;
    age.start();
    return out;
}

// Keeps mounts a user would see as volumes: those under /media, /run/media or /mnt, network types,
// and any FUSE mount, without the root and pseudo file systems. A mount point listed twice appears
// once, as its first entry.
QList<MountEntry> CShellNamespace::UserVolumes()
{
    QList<MountEntry> out;
    for (const MountEntry& m : Mounts())
    {
        if (m.mountPoint == "/" || IsPseudoFs(m.fsType)) continue;
        const bool userPlace = m.mountPoint.startsWith("/media/") || m.mountPoint.startsWith("/run/media/") ||
                               m.mountPoint.startsWith("/mnt/");
        if (userPlace || IsNetworkFs(m.fsType) || m.fsType.startsWith("fuse."))
        {
            bool seen = false;
            for (const MountEntry& o : out) seen = seen || o.mountPoint == m.mountPoint;
            if (!seen) out.append(m);
        }
    }
    return out;
}

namespace
{
bool IsRemoteFs(const QByteArray& t)
{
    // An automount point mounts on first access: that access must not happen on the caller's thread.
    return IsNetworkFs(t) || t == "autofs" || (t.startsWith("fuse.") && t != "fuse.portal");
}

// The mount holding `path` by its text alone; remote when any file system mounted at that point is.
MountEntry MountOf(const QByteArray& path, const QList<MountEntry>& mounts, bool* remote)
{
    // The longest mount point containing the path wins; >= lets a later entry at the same point
    // replace an earlier one.
    MountEntry best;
    for (const MountEntry& m : mounts)
    {
        // Requiring the slash after the mount point keeps /mnt/data from matching a path under
        // /mnt/database.
        const bool under = path == m.mountPoint || m.mountPoint == "/" || path.startsWith(m.mountPoint + '/');
        if (under && m.mountPoint.size() >= best.mountPoint.size()) best = m;
    }
    *remote = false;
    // One remote file system among several mounted at the same point is enough to mark the point
    // remote.
    for (const MountEntry& m : mounts)
        if (m.mountPoint == best.mountPoint && IsRemoteFs(m.fsType)) *remote = true;
    return best;
}

// Parent("/usr") and Parent("/") both give /, so .. never climbs above the root.
QByteArray Parent(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

struct DriveAnswer
{
    // Stays DRIVE_NO_ROOT_DIR when no mount covers the path.
    int type = DRIVE_NO_ROOT_DIR;
    QByteArray mountPoint;
};

// Follows symlinks one component at a time and stops before touching anything on a network or
// automounted file system, so the answer never waits on a mount that does not respond.
DriveAnswer ResolveDrive(const QByteArray& nativePath, const QList<MountEntry>& mounts)
{
    DriveAnswer answer;
    QByteArray resolved = "/";
    // Components are taken from the front; a symlink's target is spliced in ahead of what is left,
    // so resolution continues through it.
    QList<QByteArray> rest = nativePath.split('/');
    int links = 0;
    bool remote = false;
    // The root is checked first, so a remote root stops before any lstat.
    MountEntry mount = MountOf(resolved, mounts, &remote);
    while (!remote && !rest.isEmpty())
    {
        const QByteArray part = rest.takeFirst();
        if (part.isEmpty() || part == ".") continue;
        if (part == "..")
        {
            resolved = Parent(resolved);
            continue;
        }
        const QByteArray next = Join(resolved, part);
        // The mount is decided from the joined text before the lstat, so a component lying on a
        // network or automounted file system is never touched.
        mount = MountOf(next, mounts, &remote);
        if (remote) break;
        struct stat st;
        // At most 40 links are followed, so a loop of links ends; after that, further links are
        // kept as plain components.
        if (links < 40 && ::lstat(next.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        {
            // A target of 4096 bytes or more is not followed, since a full buffer may have cut it
            // short.
            QByteArray target(4096, 0);
            const ssize_t n = ::readlink(next.constData(), target.data(), size_t(target.size()));
            if (n > 0 && n < target.size())
            {
                ++links;
                target.truncate(n);
                // For example, at /a with b -> x/y and c still to come, rest becomes x, y, c and
                // resolution goes on from /a; an absolute target restarts from /.
                rest = target.split('/') + rest;
                if (target.startsWith('/')) resolved = "/";
                continue;
            }
        }
        resolved = next;
    }
    // Empty only when no mount covers the path, e.g. when the mount table could not be read.
    if (mount.mountPoint.isEmpty()) return answer;
    answer.mountPoint = mount.mountPoint;
    // Mounts under /media or /run/media count as removable by their place; other mounts are judged
    // by their block device's sysfs flag.
    if (remote) answer.type = DRIVE_REMOTE;
    else if (mount.mountPoint.startsWith("/media/") || mount.mountPoint.startsWith("/run/media/"))
        answer.type = DRIVE_REMOVABLE;
    else if (mount.device.startsWith("/dev/") && CShellNamespace::IsRemovableDevice(mount.device))
        answer.type = DRIVE_REMOVABLE;
    else
        answer.type = DRIVE_FIXED;
    return answer;
}
} // namespace

int CShellNamespace::DriveType(const QByteArray& nativePath, QByteArray* mountPoint)
{
    // Cleared first so the early return never leaves an earlier value in mountPoint.
    if (mountPoint) mountPoint->clear();
    if (nativePath.isEmpty() || !nativePath.startsWith('/')) return DRIVE_NO_ROOT_DIR;
    // Asked for every folder of a tree: answers are kept for as long as the mount table.
    static QMutex mutex;
    static QHash<QByteArray, DriveAnswer> known;
    static QList<MountEntry> knownFor;
    const QList<MountEntry> mounts = Mounts();
    QMutexLocker lock(&mutex);
    // A fresh table from Mounts has a different data pointer, so comparing pointers detects a
    // reread without comparing entries; every kept answer is then dropped.
    if (knownFor.constData() != mounts.constData() || knownFor.size() != mounts.size())
    {
        known.clear();
        knownFor = mounts;
    }
    auto it = known.constFind(nativePath);
    if (it == known.constEnd())
    {
        // Past 20000 paths the whole cache starts over, which bounds its memory.
        if (known.size() > 20000) known.clear();
        it = known.insert(nativePath, ResolveDrive(nativePath, mounts));
    }
    if (mountPoint) *mountPoint = it->mountPoint;
    return it->type;
}

bool CShellNamespace::IsRemovableDevice(const QByteArray& device)
{
    // Asked for every folder of a tree: the answer is kept per device for as long as the mount table.
    static QMutex mutex;
    static QHash<QByteArray, bool> known;
    static QElapsedTimer age;
    QMutexLocker lock(&mutex);
    // Answers expire every second, on their own timer, separate from the mount table's cache.
    if (!age.isValid() || age.elapsed() >= 1000)
    {
        known.clear();
        age.start();
    }
    if (const auto it = known.constFind(device); it != known.constEnd()) return it.value();
    // Drops the "/dev/" prefix; DriveType only passes devices that start with it.
    QByteArray dev = device.mid(5);
    // sda1 -> sda, mmcblk0p1 -> mmcblk0, nvme0n1p2 -> nvme0n1: strip until a block device matches
    while (!dev.isEmpty() && !QFileInfo::exists(QStringLiteral("/sys/block/") + QString::fromLatin1(dev)))
        dev.chop(1);
    // If no prefix matched a block device, dev is empty and the device counts as not removable.
    QFile flag(QStringLiteral("/sys/block/") + QString::fromLatin1(dev) + QStringLiteral("/removable"));
    // The kernel writes 1 into removable for removable media.
    const bool removable = !dev.isEmpty() && flag.open(QIODevice::ReadOnly) && flag.read(1) == "1";
    known.insert(device, removable);
    return removable;
}

// On a local mount the listing runs inline with no bound. On a network mount it goes through
// CRemoteReads::Run and returns false with names empty when it times out or the mount is stuck.
bool CShellNamespace::ListSubFolders(const QByteArray& nativePath, QList<QByteArray>& names, int timeoutMs)
{
    names.clear();
    QByteArray mount;
    if (DriveType(nativePath, &mount) != DRIVE_REMOTE)
        return ReadSubFolders(nativePath, &names, false);
    // A network mount that does not answer would block here: read on the mount's own thread.
    struct Result
    {
        QList<QByteArray> names;
        bool ok = false;
    };
    // Shared with the task so it stays valid if the read finishes after this call has given up.
    auto result = std::make_shared<Result>();
    if (!CRemoteReads::Run(mount, [nativePath, result] { result->ok = ReadSubFolders(nativePath, &result->names, false, true); },
                           timeoutMs))
        return false;
    // Read only after Run returned true, when the task has finished writing it.
    names = result->names;
    return result->ok;
}

// Reads on the caller's thread whatever the mount; GetAttributesOf calls it only for paths that
// are not on a network mount.
bool CShellNamespace::HasSubFolder(const QByteArray& nativePath)
{
    QList<QByteArray> names;
    return ReadSubFolders(nativePath, &names, true) && !names.isEmpty();
}

int CShellNamespace::CompareNames(const QString& a, const QString& b)
{
    // Names that are equal in natural order, e.g. "a" and "A" or "7" and "07", fall back to plain
    // comparison so that distinct names never tie.
    const int c = NaturalCompare(a, b);
    return c != 0 ? c : QString::compare(a, b);
}

// Walks the elements from the desktop: home, root and volume elements reset the path, folder
// elements append a name, and computer leaves no path until a root or volume follows. For example,
// Computer, Volume /mnt/usb, Folder docs gives /mnt/usb/docs, while Computer alone gives an empty
// result.
QByteArray CShellNamespace::NativePathFromIDList(LPCITEMIDLIST absolute)
{
    QByteArray path = DesktopNativePath();
    bool valid = true;
    for (const QByteArray& e : PidlElements(absolute))
    {
        // An empty element is malformed, so the whole list maps to no path.
        if (e.isEmpty()) return QByteArray();
        switch (e[0])
        {
        case kHome: path = HomeNative(); valid = true; break;
        case kComputer: path.clear(); valid = false; break;
        case kRoot: path = "/"; valid = true; break;
        case kVolume: path = e.mid(1); valid = true; break;
        case kFolder:
            if (!valid) return QByteArray();
            path = Join(path, e.mid(1));
            break;
        default: return QByteArray();
        }
    }
    return valid ? path : QByteArray();
}

QString CShellNamespace::PathFromIDList(LPCITEMIDLIST absolute)
{
    if (!absolute) return QString();
    return QFile::decodeName(NativePathFromIDList(absolute));
}

LPITEMIDLIST CShellNamespace::IDListFromPath(const QString& path)
{
    // The path is made absolute and cleaned first, so relative forms and .. parts map to the same
    // list.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QByteArray desk = DesktopNativePath();
    QList<QByteArray> elements;
    QByteArray rest;
    // Paths under the desktop folder become folder elements directly beneath the desktop; all
    // others go through Computer.
    if (native == desk || native.startsWith(desk + '/'))
        rest = native.mid(desk.size());
    else
    {
        elements.append(QByteArray(1, kComputer));
        QByteArray volume;
        // The longest user volume containing the path is chosen, e.g. /media/u/disk/x lands under
        // /media/u/disk and not under the root.
        for (const MountEntry& m : UserVolumes())
            if ((native == m.mountPoint || native.startsWith(m.mountPoint + '/')) && m.mountPoint.size() > volume.size())
                volume = m.mountPoint;
        if (volume.isEmpty())
        {
            elements.append(QByteArray(1, kRoot));
            rest = native;
        }
        else
        {
            elements.append(kVolume + volume);
            rest = native.mid(volume.size());
        }
    }
    // Empty parts from leading or doubled slashes are skipped.
    for (const QByteArray& part : rest.split('/'))
        if (!part.isEmpty()) elements.append(kFolder + part);
    CShellAllocator::Acquire();
    // Two zero bytes form the empty list that each element is joined onto.
    LPITEMIDLIST list = static_cast<LPITEMIDLIST>(CShellAllocator::Alloc(2));
    CShellAllocator::Release();
    if (!list) return nullptr;
    std::memset(list, 0, 2);
    for (const QByteArray& e : elements)
    {
        // Each pass builds a new list from the old one and the element; the CShellPidl wrappers
        // free the element and the previous list at the end of the pass, leaving only joined.
        CShellPidl element(PidlFromElement(e));
        LPITEMIDLIST joined = PidlConcat(list, element.Get());
        CShellPidl old(list);
        list = joined;
    }
    return list;
}

// --- CShellFolder ---------------------------------------------------------------------

namespace
{
// The single shared desktop folder; Desktop hands out references to it, and Release clears this
// when the last reference goes.
CShellFolder* g_pDesktopFolder = nullptr;

QString NameOf(const QByteArray& e)
{
    if (e.isEmpty()) return QString();
    switch (e[0])
    {
    // A volume shows the last component of its mount point, e.g. /media/u/USB shows as USB.
    case kHome: return QStringLiteral("Home");
    case kComputer: return QStringLiteral("Computer");
    case kRoot: return QStringLiteral("File System");
    case kVolume:
    {
        const QByteArray mp = e.mid(1);
        return QFile::decodeName(mp.mid(mp.lastIndexOf('/') + 1));
    }
    case kFolder: return QFile::decodeName(e.mid(1));
    default: return QString();
    }
}

// Sort groups for CompareIDs: home, computer, root, volumes, then folders; an empty element sorts
// last.
int RankOf(const QByteArray& e)
{
    if (e.isEmpty()) return 9;
    switch (e[0])
    {
    case kHome: return 0;
    case kComputer: return 1;
    case kRoot: return 2;
    case kVolume: return 3;
    default: return 4;
    }
}
} // namespace

CShellFolder* CShellFolder::Desktop()
{
    // Every call returns a reference that the caller must Release.
    if (g_pDesktopFolder)
        g_pDesktopFolder->AddRef();
    else
    {
        CShellAllocator::Acquire();
        auto* empty = static_cast<LPITEMIDLIST>(CShellAllocator::Alloc(2));
        CShellAllocator::Release();
        std::memset(empty, 0, 2);
        g_pDesktopFolder = new CShellFolder(empty);
    }
    return g_pDesktopFolder;
}

int CShellFolder::Release()
{
    const int left = --m_nRefs;
    if (left == 0)
    {
        if (this == g_pDesktopFolder) g_pDesktopFolder = nullptr;
        delete this;
    }
    return left;
}

CShellFolder* CShellFolder::BindToObject(LPCITEMIDLIST relative)
{
    // abs belongs to this function until it is handed to the new folder; on refusal it is freed
    // through CShellPidl.
    LPITEMIDLIST abs = PidlConcat(m_pidl.Get(), relative);
    if (!abs) return nullptr;
    const QList<QByteArray> els = PidlElements(abs);
    // Only folders can be bound: the computer, or something with a directory behind it.
    // Network folders are not touched here: a mount that does not answer would block.
    const bool computer = !els.isEmpty() && els.last() == QByteArray(1, kComputer);
    const QByteArray path = CShellNamespace::NativePathFromIDList(abs);
    // Remote paths are bound without a stat, so a folder on a mount that does not answer can still
    // be opened; its listing is bounded later by ListSubFolders.
    if (!computer && CShellNamespace::DriveType(path) != DRIVE_REMOTE && !IsDirectory(path))
    {
        CShellPidl drop(abs);
        return nullptr;
    }
    return new CShellFolder(abs);
}

CEnumIDList* CShellFolder::EnumObjects()
{
    QList<QByteArray> payloads;
    const QList<QByteArray> els = PidlElements(m_pidl.Get());
    // The computer lists the root and each user volume, read from the mount table without touching
    // any mount.
    if (!els.isEmpty() && els.last() == QByteArray(1, kComputer))
    {
        payloads.append(QByteArray(1, kRoot));
        for (const MountEntry& m : CShellNamespace::UserVolumes()) payloads.append(kVolume + m.mountPoint);
        return new CEnumIDList(payloads);
    }
    const QByteArray path = CShellNamespace::NativePathFromIDList(m_pidl.Get());
    QList<QByteArray> names;
    // A failed or timed-out listing yields no enumerator at all, not an empty one.
    if (!CShellNamespace::ListSubFolders(path, names)) return nullptr;
    // Only the desktop, whose list is empty, puts Home and Computer ahead of its own sub-folders.
    if (els.isEmpty())
    {
        payloads.append(QByteArray(1, kHome));
        payloads.append(QByteArray(1, kComputer));
    }
    for (const QByteArray& n : names) payloads.append(kFolder + n);
    return new CEnumIDList(payloads);
}

bool CShellFolder::GetDisplayNameOf(LPCITEMIDLIST relative, unsigned, STRRET* name)
{
    const QList<QByteArray> els = PidlElements(relative);
    QString text;
    // An empty relative list names the folder itself, and only the desktop has a name that way.
    if (els.isEmpty())
        text = PidlElements(m_pidl.Get()).isEmpty() ? QStringLiteral("Desktop") : QString();
    else
        text = NameOf(els.last());
    if (text.isEmpty()) return false;
    SetStrRet(name, text);
    return true;
}

bool CShellFolder::GetAttributesOf(LPCITEMIDLIST relative, unsigned* attributes)
{
    if (!attributes) return false;
    // On entry, attributes holds the bits asked for, and only those bits are written back.
    const unsigned ask = *attributes;
    unsigned out = 0;
    LPITEMIDLIST abs = PidlConcat(m_pidl.Get(), relative);
    CShellPidl owner(abs);
    const QList<QByteArray> els = PidlElements(abs);
    const QByteArray last = els.isEmpty() ? QByteArray() : els.last();
    if (!last.isEmpty() && last[0] == kComputer)
        out |= SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
    else if (const QByteArray path = CShellNamespace::NativePathFromIDList(abs);
             !path.isEmpty() && CShellNamespace::DriveType(path) == DRIVE_REMOTE)
    {
        // Network media: nothing is asked of the mount; it counts as a folder that may hold more.
        out |= SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        if (!last.isEmpty() && last[0] == kVolume) out |= SFGAO_REMOVABLE;
    }
    else
    {
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder and the lstat below then
        // marks it as a link.
        if (!path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        {
            out |= SFGAO_FOLDER;
            struct stat lst;
            if (::lstat(path.constData(), &lst) == 0 && S_ISLNK(lst.st_mode)) out |= SFGAO_LINK;
            // Folders this process cannot both list and enter are shown as ghosted.
            if (::access(path.constData(), R_OK | X_OK) != 0) out |= SFGAO_GHOSTED;
            const int drive = CShellNamespace::DriveType(path);
            const bool volume = !last.isEmpty() && last[0] == kVolume;
            if (volume && (drive == DRIVE_REMOVABLE || drive == DRIVE_REMOTE)) out |= SFGAO_REMOVABLE;
            // Sub-folders are only looked for when asked and never on network media.
            if ((ask & SFGAO_HASSUBFOLDER) && !(out & SFGAO_REMOVABLE))
            {
                if (drive == DRIVE_REMOTE || CShellNamespace::HasSubFolder(path)) out |= SFGAO_HASSUBFOLDER;
            }
        }
    }
    *attributes = out & ask;
    return true;
}

int CShellFolder::CompareIDs(int, LPCITEMIDLIST relative1, LPCITEMIDLIST relative2)
{
    const QList<QByteArray> a = PidlElements(relative1), b = PidlElements(relative2);
    const QByteArray ea = a.isEmpty() ? QByteArray() : a.last();
    const QByteArray eb = b.isEmpty() ? QByteArray() : b.last();
    // Rank decides first, so Home sorts before Computer, and both before any folder, whatever
    // their names.
    const int ra = RankOf(ea), rb = RankOf(eb);
    if (ra != rb) return ra < rb ? -1 : 1;
    const int c = CShellNamespace::CompareNames(NameOf(ea), NameOf(eb));
    // The result is clamped to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CShellFolder::SortRankOf(LPCITEMIDLIST relative) const
{
    const QList<QByteArray> els = PidlElements(relative);
    return RankOf(els.isEmpty() ? QByteArray() : els.last());
}

QString CShellFolder::IconNameOf(LPCITEMIDLIST relative, bool open)
{
    const QList<QByteArray> els = PidlElements(relative);
    if (els.isEmpty() && PidlElements(m_pidl.Get()).isEmpty()) return QStringLiteral("user-desktop");
    const QByteArray last = els.isEmpty() ? QByteArray() : els.last();
    if (!last.isEmpty())
    {
        if (last[0] == kHome) return QStringLiteral("user-home");
        if (last[0] == kComputer) return QStringLiteral("computer");
        if (last[0] == kRoot) return QStringLiteral("drive-harddisk");
        if (last[0] == kVolume)
        {
            // The volume's own mount point picks the icon through DriveType, which is cached and
            // does not touch network mounts.
            const int t = CShellNamespace::DriveType(last.mid(1));
            return t == DRIVE_REMOTE ? QStringLiteral("folder-remote")
                                     : (t == DRIVE_REMOVABLE ? QStringLiteral("drive-removable-media")
                                                             : QStringLiteral("drive-harddisk"));
        }
    }
    return open ? QStringLiteral("folder-open") : QStringLiteral("folder");
}

bool CEnumIDList::Next(LPITEMIDLIST* item)
{
    // m_nNext only moves forward, so each payload is handed out once, as a newly built ID list.
    if (!item || m_nNext >= m_payloads.size()) return false;
    *item = PidlFromElement(m_payloads[m_nNext++]);
    return *item != nullptr;
}
