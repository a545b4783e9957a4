#include "imagecontrol/Metadata.h"

#include "imagecontrol/formats/FormatModule.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPluginLoader>

namespace Metadata
{
IMetadataModule* Module(QString* error)
{
    static QMutex mutex;
    static IMetadataModule* module = nullptr;
    static QString problem;
    QMutexLocker lock(&mutex);
    if (!module && problem.isEmpty())
    {
        // Loaded once and kept.
        QPluginLoader loader(FormatModules::Folder() + QStringLiteral("/vevmetadata.so"));
        QObject* root = loader.instance();
        // Perhaps made on a worker thread: it belongs to the main thread, as Qt's own loader has it.
        if (root && QCoreApplication::instance() && root->thread() != QCoreApplication::instance()->thread())
            root->moveToThread(QCoreApplication::instance()->thread());
        module = qobject_cast<IMetadataModule*>(root);
        if (!module) problem = QStringLiteral("The photo metadata reader could not be loaded: %1").arg(loader.errorString());
    }
    if (!module && error) *error = problem;
    return module;
}
} // namespace Metadata
