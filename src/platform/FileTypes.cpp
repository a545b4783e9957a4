/*
 * Maps a file name to a type name and theme icon names through the system MIME database, matching
 * by extension only, with one process-wide cache guarded by a mutex so repeated extensions skip
 * the database. Folders are always answered as "Folder" with the "folder" icon.
 */
#include "platform/FileTypes.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>

FileTypeInfo CFileTypes::Lookup(const QString& fileName, bool isFolder)
{
    static QMutex mutex;
    static QHash<QString, FileTypeInfo> cache;
    const int dot = fileName.lastIndexOf(u'.');
    // The cache key is the lower-cased extension, for example "Photo.JPG" gives "jpg". Folders
    // share "/", which no extension can contain. A name without a dot, or whose only dot is its
    // first character such as ".bashrc", gets an empty key and is shown as "File".
    const QString key = isFolder ? QStringLiteral("/") : (dot > 0 ? fileName.mid(dot + 1).toLower() : QString());
    {
        QMutexLocker lock(&mutex);
        auto it = cache.constFind(key);
        if (it != cache.constEnd()) return *it;
    }
    // The database is queried without the lock held, so two threads missing the same key may both
    // query it. Each then inserts an equal result.
    QMimeDatabase db;
    QMimeType mime = isFolder ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                              : db.mimeTypeForFile(QStringLiteral("x.") + key, QMimeDatabase::MatchExtension);
    FileTypeInfo info;
    if (key.isEmpty() && !isFolder)
        info.typeName = QStringLiteral("File");
    else
        info.typeName = mime.isValid() ? mime.comment() : QString();
    if (info.typeName.isEmpty()) info.typeName = isFolder ? QStringLiteral("Folder") : QStringLiteral("File");
    // Folders read "Folder" as a file manager shows them.
    if (isFolder) info.typeName = QStringLiteral("Folder");
    info.iconName = isFolder ? QStringLiteral("folder") : (mime.isValid() ? mime.iconName() : QString());
    // Files carry the specific and the generic icon name joined by '|', which replaces the single
    // name set just above.
    if (!isFolder && mime.isValid()) info.iconName = mime.iconName() + u'|' + mime.genericIconName();
    QMutexLocker lock(&mutex);
    cache.insert(key, info);
    return info;
}
