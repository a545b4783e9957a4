#include "view/Printing.h"

#include "imagecontrol/formats/FormatModule.h"

#include <QPluginLoader>

namespace Printing
{
IPrintModule* Module(QString* error)
{
    static IPrintModule* module = nullptr;
    static QString problem;
    if (!module && problem.isEmpty())
    {
        // Loaded once and kept.
        QPluginLoader loader(FormatModules::Folder() + QStringLiteral("/vevprint.so"));
        module = qobject_cast<IPrintModule*>(loader.instance());
        if (!module) problem = QStringLiteral("Printing could not be loaded: %1").arg(loader.errorString());
    }
    if (!module && error) *error = problem;
    return module;
}
} // namespace Printing
