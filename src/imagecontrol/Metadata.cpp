#include "imagecontrol/Metadata.h"

#include "imagecontrol/formats/FormatModule.h"

namespace Metadata
{
IMetadataModule* Module(QString* error)
{
    QString why;
    auto* module = qobject_cast<IMetadataModule*>(FormatModules::Load(QStringLiteral("vevmetadata.so"), &why));
    if (!module && error) *error = QStringLiteral("The photo metadata reader could not be loaded: %1").arg(why);
    return module;
}
} // namespace Metadata
