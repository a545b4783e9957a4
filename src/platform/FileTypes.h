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
    // By name only (extension); folders by kind. Cached per lower-case extension.
    static const FileTypeInfo& Lookup(const QString& fileName, bool isFolder);
};
