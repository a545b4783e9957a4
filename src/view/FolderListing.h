// Reading a folder for the file list: one record per entry with the texts of the five
// columns, the row colour and what the header probe found. Records come sorted by name.
#pragma once

#include "imagecontrol/HeaderProbe.h"

#include <QDateTime>
#include <QRgb>
#include <QString>

#include <memory>
#include <vector>

struct FileItemData
{
    QString name;          // shown name (invalid UTF-8 bytes appear as replacement characters)
    QByteArray nativeName; // the entry's own bytes, used for every operation on it
    QString typeName;
    QString iconName;
    QString properties; // "%dx%dx%db", empty for entries that are not images
    qint64 modified = 0; // seconds since the epoch
    QString modifiedText;
    quint64 size = 0;
    QString sizeText;
    QRgb rowColour = 0;
    bool isImage = false;
    bool isFolder = false;
    RawFormat format = RawFormat::None;
    qint64 mtimeNs = 0; // with the inode, tells a changed entry from one left alone
    quint64 inode = 0;
    int width = 0; // from the header, for the properties text
    int height = 0;
    int bitsPerPixel = 0;

    // False when the name cannot be written as text and back without changing its bytes.
    bool NameRoundTrips() const;
};

using FileItemList = std::vector<std::unique_ptr<FileItemData>>;

namespace Listing
{
// Every entry of the folder but "." and "..", files probed in parallel; false when the folder
// cannot be read. Symlinks are followed once (a loop lists as an entry that is not an image).
// A folder on a network mount is read on that mount's own thread and given up after `timeoutMs`.
inline constexpr int kRemoteFolderTimeoutMs = 5000;
inline constexpr int kRemoteEntryTimeoutMs = 1000; // a link from a local folder into a network mount
bool ReadFolder(const QString& folder, QRgb windowColour, const QString& datePattern, FileItemList* out,
                int timeoutMs = kRemoteFolderTimeoutMs);

// Only the named entries of a folder, described as ReadFolder describes them and sorted by
// name; names no longer there are left out. False when the folder cannot be read.
bool ReadEntries(const QString& folder, const QList<QByteArray>& names, QRgb windowColour, const QString& datePattern,
                 FileItemList* out);

// What differs between listed rows and the folder as it is now, by the entries' own bytes:
// names that came, names that went, and names whose entry changed (size, time or inode).
struct FolderChanges
{
    QList<QByteArray> added, removed, changed;
    bool IsEmpty() const { return added.isEmpty() && removed.isEmpty() && changed.isEmpty(); }
};
// Reads names and stamps only (no file is opened); false when the folder cannot be read.
bool CompareFolder(const QString& folder, const std::vector<FileItemData*>& rows, FolderChanges* out);

// Full path of an entry in the file system's own bytes.
QByteArray NativePath(const QString& folder, const FileItemData& item);

// Does a go after b when sorting by column with direction (-1 first click, +1 reversed)?
bool GoesAfter(const FileItemData* a, const FileItemData* b, int column, int direction);
void Sort(std::vector<FileItemData*>& rows, int column, int direction);
// The name order rows are inserted in: case-insensitive, then exact.
bool NameLess(const FileItemData* a, const FileItemData* b);

// "name\tproperties\tsize\ttype\tmodified\t#rrggbb"
QString Line(const FileItemData& item);
} // namespace Listing
