/*
 * Loads the metadata reader as a format module on demand, returning null with the reason when it
 * cannot be loaded.
 */
#include "imagecontrol/Metadata.h"

#include "imagecontrol/formats/FormatModule.h"

namespace Metadata
{
IMetadataModule* Module(QString* error)
{
    return FormatModules::LoadAs<IMetadataModule>(QStringLiteral("vevmetadata.so"), QStringLiteral("The photo metadata reader"), error);
}
} // namespace Metadata
