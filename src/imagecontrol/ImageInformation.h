// What the Image Information panel and --info tell about an image file: the file, the image as
// its header gives it, and the photo's metadata read through Exiv2. Our container check walks
// the file first; Exiv2 only sees files it accepted, from the bytes that were checked.
// Reading may take a while on a large raw file: call it off the window thread.
#pragma once

#include <QList>
#include <QString>

struct InfoField
{
    QString section; // "File", "Image" or "Photo"
    QString name;
    QString value;
};

struct ImageInformation
{
    bool ok = false;   // the file could be read (it need not be an image)
    QString error;     // why not
    QList<InfoField> fields;
    QString mapLink;   // a geo: URI of the photo's GPS position, empty without one
    QString webMapLink; // the same place on a web map, for a desktop without a map application

    QString Value(const QString& name) const;
    // One "name: value" line a field.
    QStringList Lines() const;
};

namespace ImageInfo
{
inline constexpr const char* kNoMetadata = "This file carries no photo metadata.";
ImageInformation Read(const QString& path);
// Whether this build reads photo metadata (Exiv2).
bool ReadsMetadata();
} // namespace ImageInfo
