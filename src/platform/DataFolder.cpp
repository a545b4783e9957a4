#include "platform/DataFolder.h"

#include "platform/FileOperations.h"
#include "platform/NativeName.h"

#include <QDir>
#include <QFile>

QString ProgramDataFolder()
{
    QString base = NativeName::ToText(qgetenv("XDG_DATA_HOME")); // the folder's own bytes
    // A relative XDG_DATA_HOME is not to be used; fall back to the default.
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QLatin1String("/.local/share");
    const QString folder = QDir::cleanPath(base + QLatin1String("/Quorvant/VevivedUdi"));
    return FileOps::CreateFolder(NativeName::FromText(folder)) ? folder : QString();
}
