// Type names and theme icon names of files, looked up once per type.
#pragma once

#include <QString>

struct FileTypeInfo
{
    QString typeName; // "JPEG image", "Folder", ...
    QString iconName; // theme icon name
};

class CFileTypes
{
public:
    // By name only (extension); folders by kind. Cached per lower-case extension; returned as a
    // copy, since the listing's workers look up while others add to the cache.
    static FileTypeInfo Lookup(const QString& fileName, bool isFolder);
};
