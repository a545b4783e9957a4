#include "platform/ShellOpen.h"

#include "platform/MessageBox.h"
#include "platform/NativeName.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

void ShowLastError(QWidget* owner, const QString& errorText)
{
    CPrompts::MessageBox(owner, errorText, MB_ICONERROR, QStringLiteral("Error"));
}

bool ShellOpen(const QString& path, const QString& parameters, bool explore)
{
    Q_UNUSED(parameters); // the desktop's opener takes no arguments
    if (path.isNull()) return false;
    // Asked by the file system's own bytes: a name that is not valid UTF-8 names its own file.
    struct stat st;
    if (::stat(NativeName::FromText(path).constData(), &st) != 0)
    {
        ShowLastError(QApplication::activeWindow(), QStringLiteral("The system cannot find the file specified.\n%1").arg(NativeName::Shown(path)));
        return false;
    }
    const QFileInfo info(path); // names only, no file system access
    const QString target = explore && !S_ISDIR(st.st_mode) ? info.absolutePath() : info.absoluteFilePath();
    if (CPrompts::IsAnswered())
    {
        CPrompts::Record(PromptRecord{QStringLiteral("shell-open"), target, QString(), explore ? 1u : 0u});
        return true;
    }
    const QUrl url = QUrl::fromEncoded("file://" + NativeName::FromText(target).toPercentEncoding("/"));
    if (!QDesktopServices::openUrl(url))
    {
        ShowLastError(QApplication::activeWindow(), QStringLiteral("No application is associated with this file.\n%1").arg(NativeName::Shown(target)));
        return false;
    }
    return true;
}
