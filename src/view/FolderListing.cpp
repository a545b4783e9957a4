#include "view/FolderListing.h"

#include "foldertree/ShellText.h"
#include "platform/FileTypes.h"
#include "platform/NativeName.h"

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
        auto item = std::make_unique<FileItemData>();
        item->nativeName = QByteArray(e->d_name);
        item->name = QFile::decodeName(item->nativeName);
        item->rowColour = windowColour;
        struct stat st;
        // Follows a symlink once; a dangling or looping link is described by the link itself.
        if (::fstatat(dirFd, e->d_name, &st, 0) != 0 && ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            std::memset(&st, 0, sizeof st);
        item->isFolder = S_ISDIR(st.st_mode);
        // Folders have no size of their own to show.
        item->size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? quint64(st.st_size) : 0;
        item->modified = qint64(st.st_mtim.tv_sec);
        item->isImage = S_ISREG(st.st_mode); // probed below
        out->push_back(std::move(item));
    }
    ::closedir(dir);

    QByteArray prefix = base;
    if (!prefix.endsWith('/')) prefix += '/';
    // Headers are read in parallel; everything the rows show is filled in here too.
    std::vector<FileItemData*> all;
    all.reserve(out->size());
    for (auto& p : *out) all.push_back(p.get());
    const QLocale locale = QLocale::system();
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
        const FileTypeInfo type = CFileTypes::Lookup(item->name, item->isFolder);
        item->typeName = type.typeName;
        item->iconName = type.iconName;
        item->sizeText = FormatFileSize(item->size, 1);
        item->modifiedText = FormatDateTime(QDateTime::fromSecsSinceEpoch(item->modified), datePattern, locale);
    });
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
