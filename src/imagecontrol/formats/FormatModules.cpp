#include "imagecontrol/formats/FormatModule.h"

#include "imagecontrol/DecoderPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPluginLoader>

#include <mutex>

namespace
{
// The module file of a format in this build; empty when the build has none.
QString ModuleName(PhotoFormats::Kind kind)
{
    using PhotoFormats::Kind;
    if (!PhotoFormats::Offered(kind)) return QString();
    switch (kind)
    {
    case Kind::Heif: return QStringLiteral("heif");
    case Kind::Avif: return PhotoFormats::AvifByLibavif() ? QStringLiteral("avif") : QStringLiteral("heif");
    case Kind::Jxl: return QStringLiteral("jxl");
    case Kind::Raw: return QStringLiteral("raw");
    case Kind::Wmf:
    case Kind::Emf: return QStringLiteral("metafile");
    default: return QString();
    }
}
} // namespace

namespace FormatModules
{
QString Folder()
{
    // Found from the program's own place: <prefix>/bin beside <prefix>/<libdir>/vevivedudi,
    // in the build tree as in the installed package.
    static const QString folder = [] {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString bin = exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).path();
        return QDir::cleanPath(bin + QStringLiteral("/../" VEV_MODULE_DIR));
    }();
    return folder;
}

IFormatModule* Get(PhotoFormats::Kind kind, QString* error)
{
    const QString name = ModuleName(kind);
    if (name.isEmpty())
    {
        if (error) *error = QStringLiteral("This program was built without a reader for the format.");
        return nullptr;
    }
    // Qt's image readers learn of the modules now, not at the start: a reader that probes a
    // file by its contents loads every plugin it knows of (an icon's PNG does).
    static std::once_flag known;
    std::call_once(known, [] { QCoreApplication::addLibraryPath(Folder()); });
    return LoadAs<IFormatModule>(QStringLiteral("imageformats/vevformat_") + name + QStringLiteral(".so"),
                                 QStringLiteral("The %1 reader").arg(name), error);
}

QObject* Load(const QString& file, QString* error)
{
    static QMutex mutex;
    static QHash<QString, QObject*> loaded;
    QMutexLocker lock(&mutex);
    if (QObject* root = loaded.value(file)) return root;
    // Loaded once and kept: Qt's image readers hold the same library.
    QPluginLoader loader(Folder() + u'/' + file);
    QObject* root = loader.instance();
    if (!root)
    {
        if (error) *error = loader.errorString();
        return nullptr;
    }
    // Made on a worker thread perhaps: it belongs to the main thread, as Qt's own loader
    // would have it (which cannot move it there later from the main thread).
    if (QCoreApplication::instance() && root->thread() != QCoreApplication::instance()->thread())
        root->moveToThread(QCoreApplication::instance()->thread());
    loaded.insert(file, root);
    return root;
}

void PrepareReader(const QByteArray& format, bool library)
{
    using PhotoFormats::Kind;
    static const QHash<QByteArray, Kind> kinds = {{"heif", Kind::Heif}, {"avif", Kind::Avif}, {"jxl", Kind::Jxl},
                                                 {"raw", Kind::Raw},   {"wmf", Kind::Wmf},   {"emf", Kind::Emf}};
    if (const auto it = kinds.constFind(format); it != kinds.constEnd())
        if (IFormatModule* module = Get(*it, nullptr); module && library) module->PrepareLibrary();
}

QString ReadHeader(PhotoFormats::Kind kind, ContainerWalk::CWindowReader& r, const CByteSource& source, ModuleHeader* header)
{
    // The library parses the file: in a decoder process when the sandbox is on and the bytes
    // are an open file.
    if (source.Descriptor() >= 0 && CDecoderPool::Instance().Enabled())
    {
        const QString name = ModuleName(kind);
        if (name.isEmpty()) return QStringLiteral("This program was built without a reader for the format.");
        static const QHash<PhotoFormats::Kind, QByteArray> readers = {
            {PhotoFormats::Kind::Heif, "heif"}, {PhotoFormats::Kind::Avif, "avif"}, {PhotoFormats::Kind::Jxl, "jxl"},
            {PhotoFormats::Kind::Raw, "raw"},   {PhotoFormats::Kind::Wmf, "wmf"},   {PhotoFormats::Kind::Emf, "emf"}};
        CDecoderPool::CSession session;
        return session.ModuleHeader(int(kind), readers.value(kind), source.Descriptor(), header);
    }
    QString problem;
    if (IFormatModule* module = Get(kind, &problem)) problem = module->ReadHeader(r, source, header);
    return problem;
}
} // namespace FormatModules
