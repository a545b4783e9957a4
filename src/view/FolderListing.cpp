#include "view/FolderListing.h"

#include "foldertree/ShellText.h"
#include "platform/FileTypes.h"
#include "platform/NativeName.h"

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
// The entry's kind, size and stamps; symlinks are followed once, and a dangling or looping
// link is described by the link itself.
std::unique_ptr<FileItemData> StatEntry(int dirFd, const QByteArray& name, QRgb windowColour, bool* exists = nullptr)
{
    auto item = std::make_unique<FileItemData>();
    item->nativeName = name;
    item->name = QFile::decodeName(name);
    item->rowColour = windowColour;
    struct stat st;
    const bool found = ::fstatat(dirFd, name.constData(), &st, 0) == 0 ||
                       ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found) std::memset(&st, 0, sizeof st);
    if (exists) *exists = found;
    item->isFolder = S_ISDIR(st.st_mode);
    // Folders have no size of their own to show.
    item->size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? quint64(st.st_size) : 0;
    item->modified = qint64(st.st_mtim.tv_sec);
    item->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    item->inode = quint64(st.st_ino);
    item->isImage = S_ISREG(st.st_mode); // probed by DescribeEntries
    return item;
}

// Reads the headers (in parallel) and fills in everything the rows show; sorts by name.
void DescribeEntries(const QByteArray& base, const QString& datePattern, FileItemList* out)
{
    QByteArray prefix = base;
    if (!prefix.endsWith('/')) prefix += '/';
    std::vector<FileItemData*> all;
    all.reserve(out->size());
    for (auto& p : *out) all.push_back(p.get());
    const QLocale locale = QLocale::system();
    // The local zone is resolved once: asking for it per row re-reads the zone file every time.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QtConcurrent::blockingMap(all, [&](FileItemData* item) {
        if (item->isImage)
        {
            const ImageHeader h = ProbeImageNative(prefix + item->nativeName, true);
            item->isImage = h.isImage;
            if (h.isImage)
            {
                item->format = h.format;
                QRgb c;
                if (RowColourOf(h.format, &c)) item->rowColour = c;
                item->properties = QStringLiteral("%1x%2x%3b")
                                       .arg(QString::number(h.width), QString::number(h.height),
                                            QString::number(BitsPerPixelOf(h.pixelFormat)));
            }
        }
        const FileTypeInfo& type = CFileTypes::Lookup(item->name, item->isFolder);
        item->typeName = type.typeName;
        item->iconName = type.iconName;
        item->sizeText = FormatFileSize(item->size, 1);
        const QDateTime when = zone.isValid() ? QDateTime::fromSecsSinceEpoch(item->modified, zone)
                                              : QDateTime::fromSecsSinceEpoch(item->modified);
        item->modifiedText = FormatDateTime(when, datePattern, locale);
    });
    std::sort(all.begin(), all.end(), NameLess);
    for (auto& owned : *out) owned.release(); // ownership moves to the sorted list below
    FileItemList sorted;
    sorted.reserve(all.size());
    for (FileItemData* p : all) sorted.emplace_back(p);
    *out = std::move(sorted);
}
} // namespace

bool ReadFolder(const QString& folder, QRgb windowColour, const QString& datePattern, FileItemList* out)
{
    out->clear();
    const QByteArray base = NativeName::FromText(folder);
    DIR* dir = ::opendir(base.constData());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir))
    {
        if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
        out->push_back(StatEntry(dirFd, QByteArray(e->d_name), windowColour));
    }
    ::closedir(dir);
    DescribeEntries(base, datePattern, out);
    return true;
}

bool ReadEntries(const QString& folder, const QList<QByteArray>& names, QRgb windowColour, const QString& datePattern,
                 FileItemList* out)
{
    out->clear();
    const QByteArray base = NativeName::FromText(folder);
    const int dirFd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    for (const QByteArray& name : names)
    {
        bool exists = false;
        auto item = StatEntry(dirFd, name, windowColour, &exists);
        if (exists) out->push_back(std::move(item));
    }
    ::close(dirFd);
    DescribeEntries(base, datePattern, out);
    return true;
}

bool CompareFolder(const QString& folder, const std::vector<FileItemData*>& rows, FolderChanges* out)
{
    *out = FolderChanges();
    const QByteArray base = NativeName::FromText(folder);
    DIR* dir = ::opendir(base.constData());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    QHash<QByteArray, const FileItemData*> listed;
    for (const FileItemData* row : rows) listed.insert(row->nativeName, row);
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
        const FileItemData* row = it.value();
        listed.erase(it);
        const auto now = StatEntry(dirFd, name, 0);
        if (now->mtimeNs != row->mtimeNs || now->inode != row->inode || now->size != row->size || now->isFolder != row->isFolder)
            out->changed.append(name);
    }
    ::closedir(dir);
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) out->removed.append(it.key());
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
