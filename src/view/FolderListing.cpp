#include "view/FolderListing.h"

#include "foldertree/ShellText.h"
#include "platform/FileTypes.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"
#include "platform/ShellNamespace.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>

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
// What the file system says of one entry: its kind, size, time and, for a file, its header.
// Touches only the file and the item, so it may run on a remote read's own thread.
// `name` is relative to `dirFd`, or a full path with AT_FDCWD.
void ReadEntry(int dirFd, const QByteArray& name, FileItemData* item, bool follow)
{
    struct stat st;
    // Follows a symlink once; a dangling or looping link is described by the link itself.
    if ((!follow || ::fstatat(dirFd, name.constData(), &st, 0) != 0) &&
        ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        std::memset(&st, 0, sizeof st);
    item->isFolder = S_ISDIR(st.st_mode);
    // Folders have no size of their own to show.
    item->size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? quint64(st.st_size) : 0;
    item->modified = qint64(st.st_mtim.tv_sec);
    item->isImage = S_ISREG(st.st_mode);
}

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

// Entries and headers. On a remote read's thread (`onWorker`) everything is read in turn there;
// otherwise headers are read in parallel, and an entry that links into a network mount is read on
// that mount's own thread under a short bound (a dead server leaves it described as the link).
bool ReadEntries(const QByteArray& base, FileItemList* out, bool onWorker)
{
    DIR* dir = ::opendir(base.constData());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    QByteArray prefix = base;
    if (!prefix.endsWith('/')) prefix += '/';
    std::vector<FileItemData*> local;
    while (dirent* e = ::readdir(dir))
    {
        if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
        auto item = std::make_unique<FileItemData>();
        item->nativeName = QByteArray(e->d_name);
        item->name = QFile::decodeName(item->nativeName);
        const QByteArray full = prefix + item->nativeName;
        QByteArray mount;
        const bool mayLink = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        if (!onWorker && mayLink && CShellNamespace::DriveType(full, &mount) == DRIVE_REMOTE)
        {
            ReadEntry(dirFd, item->nativeName, item.get(), false); // the link itself, unless the mount answers
            auto remote = std::make_shared<FileItemData>(*item);
            if (CRemoteReads::Run(mount, [full, remote] {
                    ReadEntry(AT_FDCWD, full, remote.get(), true);
                    ProbeEntry(full, remote.get());
                }, kRemoteEntryTimeoutMs))
                *item = *remote;
        }
        else
        {
            ReadEntry(dirFd, item->nativeName, item.get(), true);
            local.push_back(item.get());
        }
        out->push_back(std::move(item));
    }
    if (onWorker)
        for (FileItemData* item : local) ProbeEntry(prefix + item->nativeName, item);
    else
        QtConcurrent::blockingMap(local, [&prefix](FileItemData* item) { ProbeEntry(prefix + item->nativeName, item); });
    ::closedir(dir);
    return true;
}

// The texts of the five columns and the row colour, on the caller's thread.
void Describe(FileItemList* items, QRgb windowColour, const QString& datePattern)
{
    const QLocale locale = QLocale::system();
    for (auto& p : *items)
    {
        FileItemData* item = p.get();
        item->rowColour = windowColour;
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
        item->modifiedText = FormatDateTime(QDateTime::fromSecsSinceEpoch(item->modified), datePattern, locale);
    }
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
        if (!CRemoteReads::Run(mount, [base, result] { result->ok = ReadEntries(base, &result->items, true); }, timeoutMs) ||
            !result->ok)
            return false;
        *out = std::move(result->items);
    }
    else if (!ReadEntries(base, out, false))
        return false;
    Describe(out, windowColour, datePattern);
    std::vector<FileItemData*> all;
    all.reserve(out->size());
    for (auto& p : *out) all.push_back(p.get());
    std::sort(all.begin(), all.end(), NameLess);
    for (auto& owned : *out) owned.release(); // ownership moves to the sorted list below
    FileItemList sorted;
    sorted.reserve(all.size());
    for (FileItemData* p : all) sorted.emplace_back(p);
    *out = std::move(sorted);
    return true;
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
