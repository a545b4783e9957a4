// The format modules, linked into the fuzzer instead of loaded from their folder: Qt finds
// their readers as static plugins, and the few questions the container check asks go to them.
#include "imagecontrol/formats/FormatModule.h"

#include <QPluginLoader>
#include <QtPlugin>

#ifdef VEV_HAVE_HEIF
// Each module is imported only when the build defines its flag, so Get finds only the modules
// built in.
Q_IMPORT_PLUGIN(CHeifPlugin)
#endif
#ifdef VEV_HAVE_AVIF
Q_IMPORT_PLUGIN(CAvifPlugin)
#endif
#ifdef VEV_HAVE_JXL
Q_IMPORT_PLUGIN(CJxlPlugin)
#endif
#ifdef VEV_HAVE_RAW
Q_IMPORT_PLUGIN(CRawPlugin)
#endif
#ifdef VEV_HAVE_METAFILE
Q_IMPORT_PLUGIN(CMetafilePlugin)
#endif

namespace
{
// Maps a kind to a plugin's class name. AVIF goes to the HEIF plugin unless libavif reads it. Svg
// and any unlisted kind give "", which matches no class, so Get reports an error.
const char* PluginOf(PhotoFormats::Kind kind)
{
    using PhotoFormats::Kind;
    switch (kind)
    {
    case Kind::Heif: return "CHeifPlugin";
    case Kind::Avif: return PhotoFormats::AvifByLibavif() ? "CAvifPlugin" : "CHeifPlugin";
    case Kind::Jxl: return "CJxlPlugin";
    case Kind::Raw: return "CRawPlugin";
    case Kind::Wmf:
    case Kind::Emf: return "CMetafilePlugin";
    case Kind::Svg: break;
    }
    return "";
}
} // namespace

namespace FormatModules
{
// Empty, since the modules are linked in and there is no folder to load from.
QString Folder() { return QString(); }

IFormatModule* Get(PhotoFormats::Kind kind, QString* error)
{
    const QByteArray name = PluginOf(kind);
    for (QObject* plugin : QPluginLoader::staticInstances())
        if (name == plugin->metaObject()->className()) return qobject_cast<IFormatModule*>(plugin);
    if (error) *error = QStringLiteral("This program was built without a reader for the format.");
    return nullptr;
}

void PrepareReader(const QByteArray& format, bool library)
{
    if (!library) return;
    using PhotoFormats::Kind;
    // Only HEIF and AVIF readers are prepared, and only when the library flag is set.
    if (format != "heif" && format != "avif") return;
    if (IFormatModule* module = Get(format == "heif" ? Kind::Heif : Kind::Avif, nullptr)) module->PrepareLibrary();
}

QString ReadHeader(PhotoFormats::Kind kind, ContainerWalk::CWindowReader& r, const CByteSource& source, ModuleHeader* header)
{
    QString problem;
    // With no module, the error text from Get is returned as the problem.
    if (IFormatModule* module = Get(kind, &problem)) problem = module->ReadHeader(r, source, header);
    return problem;
}
} // namespace FormatModules
