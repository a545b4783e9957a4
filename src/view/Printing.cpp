#include "view/Printing.h"

#include "imagecontrol/formats/FormatModule.h"

namespace Printing
{
IPrintModule* Module(QString* error)
{
    QString why;
    auto* module = qobject_cast<IPrintModule*>(FormatModules::Load(QStringLiteral("vevprint.so"), &why));
    if (!module && error) *error = QStringLiteral("Printing could not be loaded: %1").arg(why);
    return module;
}
} // namespace Printing
