/*
 * Loads vevprint.so and returns it as its IPrintModule interface.
 */
#include "view/Printing.h"

#include "imagecontrol/formats/FormatModule.h"

namespace Printing
{
IPrintModule* Module(QString* error)
{
    return FormatModules::LoadAs<IPrintModule>(QStringLiteral("vevprint.so"), QStringLiteral("Printing"), error);
}
} // namespace Printing
