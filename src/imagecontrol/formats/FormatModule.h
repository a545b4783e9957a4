// The photo formats whose libraries are large (HEIF, AVIF, JPEG XL, camera raw, metafiles) are
// read by modules of their own: Qt image plugins in a folder beside the program's libraries,
// loaded on the first file that needs one, so a start on a JPEG maps none of those libraries.
// Besides the image reader, a module answers the few questions the container check asks of
// its library before a file is decoded.
#pragma once

#include "imagecontrol/ContainerWalk.h"
#include "imagecontrol/formats/PhotoFormats.h"

#include <QString>
#include <QtPlugin>

struct ModuleHeader
{
    int width = 0; // upright, as the decoded image comes out
    int height = 0;
    int bitsPerSample = 8;
    bool alpha = false;
};

class IFormatModule
{
  public:
    virtual ~IFormatModule() = default;
    // The file's size and samples from its header alone; empty on success, else the reason.
    virtual QString ReadHeader(ContainerWalk::CWindowReader& r, const CByteSource& source, ModuleHeader* header)
    {
        (void)r;
        (void)source;
        (void)header;
        return QStringLiteral("The format module reads no headers.");
    }
    // Sets up the library before decoding in a sandbox, where it can no longer read its own
    // files (plugins, data).
    virtual void PrepareLibrary() {}
    // Empty when the library can decode the file's coding here; else the reason.
    virtual QString DecoderProblem(bool avif) const
    {
        (void)avif;
        return QString();
    }
};

#define VEV_FORMAT_MODULE_IID "io.github.vevivedudi.FormatModule/1.0"
Q_DECLARE_INTERFACE(IFormatModule, VEV_FORMAT_MODULE_IID)

namespace FormatModules
{
// The folder that holds the modules' "imageformats" folder (added to Qt's plugin paths when
// the first module is loaded).
QString Folder();
// The module reading `kind`, loaded on first use; null with the reason in *error when this
// build has none or it cannot be loaded.
IFormatModule* Get(PhotoFormats::Kind kind, QString* error);
// A module of this program in Folder() (`file` is its path there), loaded on first use from any
// thread and kept, its root object on the main thread; null with the loader's reason in *error.
QObject* Load(const QString& file, QString* error);
// The module `file` as its interface; null with "<what> could not be loaded: <reason>" in *error.
template <class Interface> Interface* LoadAs(const QString& file, const QString& what, QString* error)
{
    QString why;
    auto* module = qobject_cast<Interface*>(Load(file, &why));
    if (!module && error) *error = QStringLiteral("%1 could not be loaded: %2").arg(what, why);
    return module;
}
// Loads the module of a format Qt's readers name `format` ("heif", "avif", "jxl", "raw", "wmf",
// "emf"); nothing for the others. `library`: its library is set up too (see PrepareLibrary).
void PrepareReader(const QByteArray& format, bool library = false);
// The header through the module of `kind`; empty on success, else the reason.
QString ReadHeader(PhotoFormats::Kind kind, ContainerWalk::CWindowReader& r, const CByteSource& source, ModuleHeader* header);
} // namespace FormatModules
