#include "view/FolderListing.h"

#include "foldertree/ShellText.h"
#include "platform/FileTypes.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"
#include "platform/ShellNamespace.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool FileItemData::NameRoundTrips() const { return QFile::encodeName(name) == nativeName; }

namespace Listing
{
QByteArray NativePath(const QString& folder, const FileItemData& item)
{
    QByteArray base = NativeName::FromText(folder);
    if (!base.endsWith('/')) base += '/';
    return base + item.nativeName;
}

namespace
{
// The entry's kind, size and stamps; symlinks are followed once (unless `follow` is false), and
// a dangling or looping link is described by the link itself. Plain file calls only, so it may
// run on a remote read's own thread. `name` is relative to `dirFd`, or a full path with AT_FDCWD.
void StatInto(int dirFd, const QByteArray& name, FileItemData* item, bool follow, bool* exists = nullptr)
{
    struct stat st;
    const bool found = (follow && ::fstatat(dirFd, name.constData(), &st, 0) == 0) ||
                       ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found) std::memset(&st, 0, sizeof st);
    if (exists) *exists = found;
    item->isFolder = S_ISDIR(st.st_mode);
    // Folders have no size of their own to show.
    item->size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? quint64(st.st_size) : 0;
    item->modified = qint64(st.st_mtim.tv_sec);
    item->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    item->inode = quint64(st.st_ino);
    item->isImage = S_ISREG(st.st_mode); // probed by ProbeEntry
}

std::unique_ptr<FileItemData> NewItem(const QByteArray& name, QRgb windowColour)
{
    auto item = std::make_unique<FileItemData>();
    item->nativeName = name;
    item->name = QFile::decodeName(name);
    item->rowColour = windowColour;
    return item;
}

std::unique_ptr<FileItemData> StatEntry(int dirFd, const QByteArray& name, QRgb windowColour, bool* exists = nullptr)
{
    auto item = NewItem(name, windowColour);
    StatInto(dirFd, name, item.get(), true, exists);
    return item;
}

// The header of a regular file; plain file calls only.
void ProbeEntry(const QByteArray& full, FileItemData* item)
{
    if (!item->isImage) return;
    const ImageHeader h = ProbeImageNative(full, true);
    item->isImage = h.isImage;
    if (!h.isImage) return;
    item->format = h.format;
    item->width = h.width;
    item->height = h.height;
    item->bitsPerPixel = BitsPerPixelOf(h.pixelFormat);
}

QByteArray Prefix(const QByteArray& base)
{
    return base.endsWith('/') ? base : base + '/';
}

// Entries of a folder. Off a remote read's thread, an entry that links into a network mount is
// read on that mount's own thread under a short bound (a dead server leaves it described as the
// link itself, not probed); `probe` collects the entries whose headers are still to be read.
bool ReadDirectory(const QByteArray& base, QRgb windowColour, FileItemList* out, std::vector<FileItemData*>* probe,
                   bool onWorker)
{
    DIR* dir = ::opendir(base.constData());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    const QByteArray prefix = Prefix(base);
    while (dirent* e = ::readdir(dir))
    {
        if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
        auto item = NewItem(QByteArray(e->d_name), windowColour);
        const QByteArray full = prefix + item->nativeName;
        QByteArray mount;
        const bool mayLink = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        if (!onWorker && mayLink && CShellNamespace::DriveType(full, &mount) == DRIVE_REMOTE)
        {
            StatInto(dirFd, item->nativeName, item.get(), false); // the link itself, unless the mount answers
            auto remote = std::make_shared<FileItemData>();
            if (CRemoteReads::Run(mount, [full, remote] {
                    StatInto(AT_FDCWD, full, remote.get(), true);
                    ProbeEntry(full, remote.get());
                }, kRemoteEntryTimeoutMs))
            {
                remote->nativeName = item->nativeName;
                remote->name = item->name;
                remote->rowColour = item->rowColour;
                *item = *remote;
            }
            else
                item->isImage = false;
        }
        else
        {
            StatInto(dirFd, item->nativeName, item.get(), true);
            probe->push_back(item.get());
        }
        out->push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}

void ProbeEntries(const QByteArray& base, const std::vector<FileItemData*>& items, bool parallel)
{
    const QByteArray prefix = Prefix(base);
    if (parallel)
        QtConcurrent::blockingMap(items, [&prefix](FileItemData* item) { ProbeEntry(prefix + item->nativeName, item); });
    else
        for (FileItemData* item : items) ProbeEntry(prefix + item->nativeName, item);
}

// Fills in the texts the rows show, on the caller's thread, and sorts by name.
void DescribeEntries(const QString& datePattern, FileItemList* out)
{
    std::vector<FileItemData*> all;
    all.reserve(out->size());
    for (auto& p : *out) all.push_back(p.get());
    const QLocale locale = QLocale::system();
    // The local zone is resolved once: asking for it per row re-reads the zone file every time.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (FileItemData* item : all)
    {
        if (item->isImage)
        {
            QRgb c;
            if (RowColourOf(item->format, &c)) item->rowColour = c;
            item->properties = QStringLiteral("%1x%2x%3b")
                                   .arg(QString::number(item->width), QString::number(item->height),
                                        QString::number(item->bitsPerPixel));
        }
        const FileTypeInfo type = CFileTypes::Lookup(item->name, item->isFolder);
        item->typeName = type.typeName;
        item->iconName = type.iconName;
        item->sizeText = FormatFileSize(item->size, 1);
        const QDateTime when = zone.isValid() ? QDateTime::fromSecsSinceEpoch(item->modified, zone)
                                              : QDateTime::fromSecsSinceEpoch(item->modified);
        item->modifiedText = FormatDateTime(when, datePattern, locale);
    }
    std::sort(all.begin(), all.end(), NameLess);
    for (auto& owned : *out) owned.release(); // ownership moves to the sorted list below
    FileItemList sorted;
    sorted.reserve(all.size());
    for (FileItemData* p : all) sorted.emplace_back(p);
    *out = std::move(sorted);
}
} // namespace

bool ReadFolder(const QString& folder, QRgb windowColour, const QString& datePattern, FileItemList* out, int timeoutMs)
{
    out->clear();
    const QByteArray base = NativeName::FromText(folder);
    QByteArray mount;
    if (CShellNamespace::DriveType(base, &mount) == DRIVE_REMOTE)
    {
        // A network folder is read on its mount's own thread, never on the shared pool; a server
        // that stops answering costs the caller the bound once, and then nothing.
        struct Result
        {
            FileItemList items;
            bool ok = false;
        };
        auto result = std::make_shared<Result>();
        if (!CRemoteReads::Run(mount, [base, windowColour, result] {
                std::vector<FileItemData*> probe;
                result->ok = ReadDirectory(base, windowColour, &result->items, &probe, true);
                ProbeEntries(base, probe, false);
            }, timeoutMs) || !result->ok)
            return false;
        *out = std::move(result->items);
    }
    else
    {
        std::vector<FileItemData*> probe;
        if (!ReadDirectory(base, windowColour, out, &probe, false)) return false;
        ProbeEntries(base, probe, true);
    }
    DescribeEntries(datePattern, out);
    return true;
}

bool ReadEntries(const QString& folder, const QList<QByteArray>& names, QRgb windowColour, const QString& datePattern,
                 FileItemList* out)
{
    out->clear();
    const QByteArray base = NativeName::FromText(folder);
    QByteArray mount;
    const bool remote = CShellNamespace::DriveType(base, &mount) == DRIVE_REMOTE;
    auto result = std::make_shared<std::pair<bool, FileItemList>>(false, FileItemList());
    const auto read = [base, names, windowColour, result, remote] {
        const int dirFd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return;
        std::vector<FileItemData*> probe;
        for (const QByteArray& name : names)
        {
            bool exists = false;
            auto item = StatEntry(dirFd, name, windowColour, &exists);
            if (!exists) continue;
            probe.push_back(item.get());
            result->second.push_back(std::move(item));
        }
        ::close(dirFd);
        // On a network mount's own thread, never on the shared pool.
        ProbeEntries(base, probe, !remote);
        result->first = true;
    };
    if (!remote) read();
    else if (!CRemoteReads::Run(mount, read, kRemoteFolderTimeoutMs)) return false;
    if (!result->first) return false;
    *out = std::move(result->second);
    DescribeEntries(datePattern, out);
    return true;
}

namespace
{
struct ListedStamp
{
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 size = 0;
    bool isFolder = false;
};

bool CompareWith(const QByteArray& base, QHash<QByteArray, ListedStamp> listed, FolderChanges* out)
{
    DIR* dir = ::opendir(base.constData());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir))
    {
        if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
        const QByteArray name(e->d_name);
        const auto it = listed.constFind(name);
        if (it == listed.cend())
        {
            out->added.append(name);
            continue;
        }
        const ListedStamp row = it.value();
        listed.erase(it);
        const auto now = StatEntry(dirFd, name, 0);
        if (now->mtimeNs != row.mtimeNs || now->inode != row.inode || now->size != row.size || now->isFolder != row.isFolder)
            out->changed.append(name);
    }
    ::closedir(dir);
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) out->removed.append(it.key());
    return true;
}
} // namespace

bool CompareFolder(const QString& folder, const std::vector<FileItemData*>& rows, FolderChanges* out)
{
    *out = FolderChanges();
    QHash<QByteArray, ListedStamp> listed;
    for (const FileItemData* row : rows)
        listed.insert(row->nativeName, ListedStamp{row->mtimeNs, row->inode, row->size, row->isFolder});
    // A network folder is read on its mount's own thread, from a copy of what is listed.
    const QByteArray base = NativeName::FromText(folder);
    auto result = std::make_shared<std::pair<bool, FolderChanges>>(false, FolderChanges());
    if (!CRemoteReads::RunFor(base, [base, listed, result] { result->first = CompareWith(base, listed, &result->second); },
                              kRemoteFolderTimeoutMs))
        return false;
    *out = result->second;
    return result->first;
}

bool NameLess(const FileItemData* a, const FileItemData* b)
{
    const int c = a->name.compare(b->name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a->nativeName < b->nativeName;
}

bool GoesAfter(const FileItemData* a, const FileItemData* b, int column, int direction)
{
    if (!a || !b) return false;
    switch (column)
    {
    case 2:
        return direction <= 0 ? a->size > b->size : a->size < b->size;
    case 4:
        return direction <= 0 ? a->modified > b->modified : a->modified < b->modified;
    default:
    {
        const QString& ta = column == 1 ? a->properties : (column == 3 ? a->typeName : a->name);
        const QString& tb = column == 1 ? b->properties : (column == 3 ? b->typeName : b->name);
        const int c = ta.compare(tb, Qt::CaseInsensitive);
        return c * direction < 0;
    }
    }
}

void Sort(std::vector<FileItemData*>& rows, int column, int direction)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [column, direction](const FileItemData* a, const FileItemData* b) {
                         return GoesAfter(b, a, column, direction);
                     });
}

QString Line(const FileItemData& item)
{
    return QStringList{item.name, item.properties, item.sizeText, item.typeName, item.modifiedText,
                       QColor(item.rowColour).name()}
        .join(u'\t');
}
} // namespace Listing
