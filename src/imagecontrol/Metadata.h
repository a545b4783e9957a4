// Photo metadata (through Exiv2) and a JPEG's blocks turned losslessly (through libjpeg-turbo)
// live in a module of their own, vevmetadata.so in the modules' folder, loaded on first use:
// a start maps neither library. Image Information and Save Rotation ask it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtPlugin>

struct ImageInformation;

class IMetadataModule
{
  public:
    virtual ~IMetadataModule() = default;
    // The photo's colour profile and metadata fields from the file's bytes, added to `info`.
    virtual void ReadPhotoFields(const uint8_t* data, size_t size, ImageInformation* info) = 0;
    // Whether the file is, by its contents, a format whose orientation tag viewers read and the
    // module writes (a TIFF only under a TIFF name: camera raw files are left as they are).
    virtual bool OrientationWritable(const QByteArray& nativePath, const QString& suffix) = 0;
    // The orientation tag of the file's bytes (1 without one) and whether it has one.
    virtual int Orientation(const QByteArray& bytes, bool* hasTag) = 0;
    // The bytes with the orientation tag set to `orientation`; false (with the library's reason
    // in *error when it gives one) when they cannot be rewritten.
    virtual bool WriteOrientation(QByteArray* bytes, int orientation, QString* error) = 0;
    // A JPEG's stored blocks turned to show as `orientation` shows them, markers kept; false
    // when the picture is not whole blocks (the turn would cut its edge) or cannot be read.
    virtual bool TurnJpegBlocks(QByteArray* bytes, int orientation) = 0;
};

#define VEV_METADATA_MODULE_IID "io.github.vevivedudi.MetadataModule/1.0"
Q_DECLARE_INTERFACE(IMetadataModule, VEV_METADATA_MODULE_IID)

namespace Metadata
{
// The module, loaded on first use from any thread; null with the reason in *error when it
// cannot be loaded.
IMetadataModule* Module(QString* error);
} // namespace Metadata
