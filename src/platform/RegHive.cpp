/*
 * Implements a registry-like settings store in text hive files, mapping each key path to one of
 * two files under the config root. Reads go through a per-file cache of parsed snapshots keyed by
 * a stat stamp, so a file is parsed again only after it changes on disk. Writes go through Update,
 * which takes a cross-process flock on a sibling .lock file, re-reads the current snapshot,
 * applies a change function, rewrites the whole file and caches what it wrote. In volatile mode
 * changes go to an in-memory copy of each file instead, except for the one file kept writable.
 */
#include "platform/RegHive.h"

#include "platform/FileOperations.h"
#include "platform/HiveText.h"
#include "platform/NativeName.h"
#include "platform/TempOutput.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QVector>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HiveText;

namespace
{
// Identity and version of a file as stat sees it. mtime and ctime are compared to the nanosecond
// to catch rewrites within one second, and the inode catches a file replaced by rename.
struct Stamp
{
    int error = 0; // errno of stat(), 0 when it exists
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {0, 0}, ctime = {0, 0};
    mode_t mode = 0;

    bool operator==(const Stamp& o) const
    {
        return error == o.error && dev == o.dev && ino == o.ino && size == o.size && mode == o.mode &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp StampOf(const struct stat& st)
{
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    s.mode = st.st_mode;
    return s;
}

Stamp StampOf(const QByteArray& native)
{
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
    {
        Stamp s;
        // A missing file still gets a stamp (its errno), so a cached snapshot of an absent file
        // stays valid until the file appears.
        s.error = errno;
        return s;
    }
    return StampOf(st);
}

// One reading of a file: what it holds, and whether it may be written over.
struct Snapshot
{
    Stamp stamp;
    HiveFile hive;
    // False when the file exists but could not be read whole; Update refuses to write over such a
    // file.
    bool usable = true;
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

QMutex g_problemMutex;
QStringList g_problems;

void Report(const QString& file, const QString& what)
{
    const QString text = QStringLiteral("The settings file '%1' %2: the program uses its defaults and leaves the file as it is.")
                             .arg(NativeName::Shown(file), what);
    QMutexLocker lock(&g_problemMutex);
    // Each distinct message is printed and kept once, however often the changed file is loaded
    // again.
    if (g_problems.contains(text)) return;
    g_problems.append(text);
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QString SystemText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

// Reads a file without ever waiting on a pipe or device or reading without end.
SnapshotPtr Load(const QString& file)
{
    auto snap = std::make_shared<Snapshot>();
    const QByteArray native = NativeName::FromText(file);
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; O_NOCTTY keeps a terminal
    // from becoming the controlling terminal.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        const int e = errno;
        struct stat link;
        snap->stamp.error = e;
        // Nothing there is an empty hive; a dangling link or a loop is not.
        if (e == ENOENT && ::lstat(native.constData(), &link) != 0) return snap;
        snap->usable = false;
        Report(file, QStringLiteral("cannot be read (%1)").arg(SystemText(e)));
        return snap;
    }
    struct stat st;
    // fstat on the open descriptor checks the very file that will be read, not whatever the name
    // points to by then.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > CRegHive::kMaxFileBytes)
    {
        const int e = errno;
        snap->usable = false;
        snap->stamp = StampOf(st);
        ::close(fd);
        if (!S_ISREG(st.st_mode)) Report(file, QStringLiteral("is not a regular file"));
        else if (st.st_size > CRegHive::kMaxFileBytes) Report(file, QStringLiteral("is larger than %1 MiB").arg(CRegHive::kMaxFileBytes >> 20));
        else Report(file, QStringLiteral("cannot be read (%1)").arg(SystemText(e)));
        return snap;
    }
    snap->stamp = StampOf(st);
    // One byte more than stat reports, so the buffer fills only if the file grew. Then it doubles,
    // capped just past kMaxFileBytes. Example: size 100 gives 101 bytes, read returns 100 and then
    // 0, and got stays 100.
    QByteArray raw(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;)
    {
        if (got == raw.size())
        {
            // A full buffer already past the limit holds more than kMaxFileBytes, so reading stops
            // and the check below rejects the file.
            if (raw.size() > CRegHive::kMaxFileBytes) break;
            raw.resize(std::min<qsizetype>(raw.size() * 2, CRegHive::kMaxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, raw.data() + got, size_t(raw.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
        {
            const int e = errno;
            ::close(fd);
            snap->usable = false;
            Report(file, QStringLiteral("cannot be read (%1)").arg(SystemText(e)));
            return snap;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    if (got > CRegHive::kMaxFileBytes)
    {
        snap->usable = false;
        Report(file, QStringLiteral("is larger than %1 MiB").arg(CRegHive::kMaxFileBytes >> 20));
        return snap;
    }
    raw.truncate(got);
    snap->hive = Parse(raw);
    return snap;
}

QMutex g_cacheMutex;
QHash<QString, SnapshotPtr> g_cache;

// The file as it is now: parsed again only when its stamp changed.
SnapshotPtr Current(const QString& file)
{
    const Stamp now = StampOf(NativeName::FromText(file));
    {
        QMutexLocker lock(&g_cacheMutex);
        // The stamp is taken before locking. On a miss the file is loaded outside the lock, so two
        // threads may both load it, and the later insert wins.
        if (const auto it = g_cache.constFind(file); it != g_cache.constEnd() && (*it)->stamp == now) return *it;
    }
    SnapshotPtr snap = Load(file);
    QMutexLocker lock(&g_cacheMutex);
    g_cache.insert(file, snap);
    return snap;
}

// A lock shared by every process writing the file: flock() on "FILE.lock", released by the
// system whatever way a holder ends.
class CHiveLock
{
public:
    explicit CHiveLock(const QByteArray& path)
    {
        // O_NOFOLLOW and the regular-file check keep the lock from following a link or opening a
        // FIFO or device at that name; 0600 keeps it to the user.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        struct stat st;
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)))
        {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CHiveLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Polls a non-blocking flock every 5 ms so the wait is bounded: with 5000 ms it tries about a
    // thousand times before giving up.
    bool Acquire(int timeoutMs)
    {
        if (m_fd < 0) return false;
        for (int waited = 0;; waited += 5)
        {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (waited >= timeoutMs) return false;
            QThread::msleep(5);
        }
    }

private:
    int m_fd = -1;
};

// The file written for a hive file: a link is followed to the file it names, which is
// replaced (a settings file kept elsewhere and linked stays where it is).
QByteArray WriteTarget(const QByteArray& native)
{
    struct stat st;
    // Only a symbolic link is resolved; when realpath fails, as for a dangling link, the link's
    // own path is returned.
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return native;
    char resolved[PATH_MAX];
    return ::realpath(native.constData(), resolved) ? QByteArray(resolved) : native;
}
} // namespace

QString CRegHive::ConfigRoot()
{
    // The program's own variable wins over XDG_CONFIG_HOME; both are environment bytes, turned
    // into text by ToText so a name that is not UTF-8 survives.
    const QByteArray own = qgetenv("VEVIVEDUDI_CONFIG_HOME");
    if (!own.isEmpty())
        return NativeName::ToText(own);
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return NativeName::ToText(xdg);
    return QDir::homePath() + QLatin1String("/.config");
}

QString CRegHive::Normalize(const QString& keyPath)
{
    QString p = keyPath;
    // Example: "/Software//Settings/" becomes "Software\Settings". Slashes turn into backslashes,
    // runs of separators collapse to one, and leading and trailing ones go.
    p.replace(u'/', u'\\');
    while (p.contains(QLatin1String("\\\\"))) p.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    while (p.startsWith(u'\\')) p.remove(0, 1);
    while (p.endsWith(u'\\')) p.chop(1);
    return p;
}

QString CRegHive::FileForKey(const QString& keyPath)
{
    static const QString own = QStringLiteral("Software\\Quorvant\\VevivedUdi");
    const QString p = Normalize(keyPath);
    // Matching ignores case, and the prefix test adds a separator, so a sibling whose name merely
    // starts the same way goes to the other file.
    const bool mine = p.compare(own, Qt::CaseInsensitive) == 0 ||
                      p.startsWith(own + u'\\', Qt::CaseInsensitive);
    return ConfigRoot() + (mine ? QLatin1String("/Quorvant/VevivedUdi.conf")
                                : QLatin1String("/Quorvant/VevivedUdi-other.conf"));
}

namespace
{
bool g_bVolatile = false;
QString g_writableFile; // written even while volatile
QMutex g_memoryMutex;
QHash<QString, HiveFile> g_memory; // volatile: the files as this process changed them

bool IsVolatileFile(const QString& file) { return g_bVolatile && file != g_writableFile; }

// In volatile mode a file this process has changed is read from memory; one it never changed still
// comes from disk through the cache.
HiveFile Read(const QString& file)
{
    if (IsVolatileFile(file))
    {
        QMutexLocker lock(&g_memoryMutex);
        if (const auto it = g_memory.constFind(file); it != g_memory.constEnd()) return *it;
    }
    return Current(file)->hive;
}

// What a change function asks for: Fail makes Update return false, None returns true without
// writing, Write rewrites the file.
enum class Change { Fail, None, Write };

bool SameValue(const RegValue& a, const RegValue& b) { return a.type == b.type && a.data == b.data; }

// One read-modify-write of a hive file: under a lock shared with every other process, on what
// is in the file now, and only over a file that was read completely or does not exist.
template <class F> bool Update(const QString& file, F change)
{
    if (IsVolatileFile(file))
    {
        QMutexLocker lock(&g_memoryMutex);
        auto it = g_memory.find(file);
        // The in-memory copy starts from what the disk holds now, so keys this process does not
        // touch keep their stored values.
        if (it == g_memory.end()) it = g_memory.insert(file, Current(file)->hive);
        return change(*it) != Change::Fail;
    }
    const QByteArray native = NativeName::FromText(file);
    // The folder must exist first because the lock file lives beside the hive file.
    if (!FileOps::CreateFolder(FileOps::FolderOfPath(native))) return false;
    CHiveLock lock(native + ".lock");
    if (!lock.Acquire(5000)) return false;
    const SnapshotPtr snap = Current(file);
    // Read again under the lock, so whatever another process wrote before the lock was taken is in
    // this snapshot and is kept.
    if (!snap->usable) return false;
    HiveFile hive = snap->hive;
    switch (change(hive))
    {
    case Change::Fail: return false;
    case Change::None: return true;
    case Change::Write: break;
    }
    // A symbolic link is resolved so the file it names is rewritten, while the lock stays on the
    // link's own name.
    if (!FileOps::WriteWholeFile(WriteTarget(native), Serialize(hive))) return false;
    auto written = std::make_shared<Snapshot>();
    // Stamped after the write, so the next Current call finds the stamp unchanged and reuses this
    // hive without reading the file again.
    written->stamp = StampOf(native);
    written->hive = std::move(hive);
    QMutexLocker cache(&g_cacheMutex);
    g_cache.insert(file, std::move(written));
    return true;
}
} // namespace

void CRegHive::SetVolatile(bool on, const QString& writableKey)
{
    QMutexLocker lock(&g_memoryMutex);
    g_bVolatile = on;
    // Switching volatile mode on or off drops every in-memory change made so far.
    g_writableFile = on && !writableKey.isEmpty() ? FileForKey(writableKey) : QString();
    g_memory.clear();
}

bool CRegHive::IsVolatile() { return g_bVolatile; }

QStringList CRegHive::Problems()
{
    QMutexLocker lock(&g_problemMutex);
    return g_problems;
}

bool CRegHive::KeyExists(const QString& keyPath)
{
    const QString p = Normalize(keyPath);
    // The empty path is the root, which always exists; CreateKey treats it the same way.
    if (p.isEmpty()) return true;
    // A key exists when it or one of its sub-keys is stored.
    return Read(FileForKey(p)).keys.contains(Fold(p));
}

bool CRegHive::CreateKey(const QString& keyPath)
{
    const QString p = Normalize(keyPath);
    if (p.isEmpty()) return true;
    return Update(FileForKey(p), [&](HiveFile& hive) {
        if (hive.Find(p) >= 0) return Change::None;
        hive.Get(p);
        return Change::Write;
    });
}

bool CRegHive::SetValue(const QString& keyPath, const QString& name, const RegValue& value)
{
    const QString p = Normalize(keyPath);
    return Update(FileForKey(p), [&](HiveFile& hive) {
        // The same value again leaves the file alone (no write, no sync).
        if (const int idx = hive.Find(p); idx >= 0)
            if (const int at = hive.sections[idx].Find(name); at >= 0 && SameValue(hive.sections[idx].lines[at].value, value))
                return Change::None;
        hive.Get(p).Set(name, value);
        return Change::Write;
    });
}

std::optional<RegValue> CRegHive::GetValue(const QString& keyPath, const QString& name)
{
    const QString p = Normalize(keyPath);
    const HiveFile hive = Read(FileForKey(p));
    const int idx = hive.Find(p);
    if (idx < 0) return std::nullopt;
    const Section& section = hive.sections[idx];
    const int at = section.Find(name);
    if (at < 0) return std::nullopt;
    return section.lines[at].value;
}

bool CRegHive::DeleteValue(const QString& keyPath, const QString& name)
{
    const QString p = Normalize(keyPath);
    return Update(FileForKey(p), [&](HiveFile& hive) {
        const int idx = hive.Find(p);
        // Deleting from a missing key, or deleting a missing value, fails and leaves the file
        // unwritten.
        if (idx < 0) return Change::Fail;
        const int at = hive.sections[idx].Find(name);
        if (at < 0) return Change::Fail;
        hive.sections[idx].Remove(at);
        return Change::Write;
    });
}

bool CRegHive::Modify(const QString& keyPath, const std::function<void(QMap<QString, RegValue>&)>& change)
{
    const QString p = Normalize(keyPath);
    return Update(FileForKey(p), [&](HiveFile& hive) {
        QMap<QString, RegValue> values;
        const int idx = hive.Find(p);
        if (idx >= 0)
            for (const Line& line : hive.sections[idx].lines)
                if (line.isValue) values.insert(line.name, line.value);
        // Keeping the values from before the change lets the code below tell whether anything
        // changed and which names were removed.
        const QMap<QString, RegValue> before = values;
        change(values);
        // Nothing changed (a start on the file listed first): the file is left alone.
        if (idx >= 0 && values.size() == before.size() &&
            std::equal(values.constKeyValueBegin(), values.constKeyValueEnd(), before.constKeyValueBegin(),
                       [](const auto& a, const auto& b) { return a.first == b.first && SameValue(a.second, b.second); }))
            return Change::None;
        // Also reached when the key did not exist and change added nothing, so the key is created
        // anyway.
        Section& section = hive.Get(p);
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            if (const int at = section.Find(it.key()); at >= 0 && !values.contains(it.key())) section.Remove(at);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) section.Set(it.key(), it.value());
        return Change::Write;
    });
}

// The result is only whether the key exists, so flushing a key that was never stored gives false.
bool CRegHive::Flush(const QString& keyPath)
{
    // Every write has already been committed to disk.
    return KeyExists(keyPath);
}
