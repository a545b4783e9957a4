/*
 * Builds the ordered list of image names in a folder for stepping between files. Names are read
 * through CRemoteReads::Bounded and sorted case-insensitively. They are then grouped by extension
 * in kExtensions order, skipping extensions PhotoFormats does not offer. ShownExtensions gives the
 * same extensions plus the jpeg, jpe and tiff spellings that MatchesExtension accepts. IndexOf,
 * FolderOf and NameOf split paths and locate a name in the list.
 */
#include "view/NavigationList.h"

#include "imagecontrol/formats/PhotoFormats.h"
#include "platform/NativeName.h"
#include "platform/RemoteReads.h"

#include <algorithm>
#include <dirent.h>

namespace Navigation
{
bool MatchesExtension(const QString& name, const char* extension)
{
    // Only the text after the last dot counts, so "a.tar.jpg" yields "jpg", and a name without a
    // dot never matches.
    const int dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    const QString ext = name.mid(dot + 1);
    const QLatin1String want(extension);
    if (ext.compare(want, Qt::CaseInsensitive) == 0) return true;
    if (want == QLatin1String("jpg"))
        return ext.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0 ||
               ext.compare(QLatin1String("jpe"), Qt::CaseInsensitive) == 0;
    if (want == QLatin1String("tif")) return ext.compare(QLatin1String("tiff"), Qt::CaseInsensitive) == 0;
    return false;
}

QStringList BuildNames(const QString& folder)
{
    QStringList all;
    if (folder.isEmpty()) return all;
    // A network folder is read on its mount's own thread, within a bound.
    const QByteArray native = NativeName::FromText(folder);
    all = CRemoteReads::Bounded<QStringList>(native, [native] {
        QStringList names;
        DIR* dir = ::opendir(native.constData());
        if (!dir) return names;
        while (dirent* e = ::readdir(dir))
        {
            if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0) continue;
            names.append(NativeName::ToText(QByteArray(e->d_name)));
        }
        ::closedir(dir);
        return names;
    }, QStringList());
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names equal apart from case fall back to an exact comparison, so "Photo.jpg" sorts
        // before "photo.jpg" and the order is stable across runs.
        return c != 0 ? c < 0 : a < b;
    });
    QStringList ordered;
    // Each group keeps the name order from the sort, so the result reads all offered jpg names
    // first (if jpg comes first in kExtensions), then the next extension's.
    for (const char* ext : kExtensions)
    {
        if (!PhotoFormats::ExtensionOffered(ext)) continue;
        for (const QString& n : all)
            if (MatchesExtension(n, ext)) ordered.append(n);
    }
    return ordered;
}

QList<QByteArray> ShownExtensions()
{
    QList<QByteArray> out;
    for (const char* ext : kExtensions)
    {
        if (!PhotoFormats::ExtensionOffered(ext)) continue;
        out << QByteArray(ext);
        if (qstrcmp(ext, "jpg") == 0) out << "jpeg" << "jpe";
        if (qstrcmp(ext, "tif") == 0) out << "tiff";
    }
    return out;
}

int IndexOf(const QStringList& names, const QString& name)
{
    // An exact match wins; otherwise the first case-insensitive match is used, and -1 means the
    // name is absent.
    const int exact = names.indexOf(name);
    if (exact >= 0) return exact;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString FolderOf(const QString& path)
{
    const int slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    // "/a.jpg" gives "/", while a bare "a.jpg" has no folder and gives an empty string.
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString NameOf(const QString& path)
{
    const int slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}
} // namespace Navigation
