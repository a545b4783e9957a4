#include "platform/DataFolder.h"

#include <QDir>
#include <QFile>

QString ProgramDataFolder()
{
    QString base = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    // A relative XDG_DATA_HOME is not to be used; fall back to the default.
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QLatin1String("/.local/share");
    const QString folder = QDir::cleanPath(base + QLatin1String("/Quorvant/VevivedUdi"));
    return QDir().mkpath(folder) ? folder : QString();
}
