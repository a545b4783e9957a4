#include "platform/ShellOpen.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void ShowLastError(QWidget* owner, const QString& errorText)
{
    CPrompts::MessageBox(owner, errorText, MB_ICONERROR, QStringLiteral("Error"));
}

bool ShellOpen(const QString& path, const QString& parameters, bool explore)
{
    Q_UNUSED(parameters); // the desktop's opener takes no arguments
    if (path.isNull()) return false;
    const QFileInfo info(path);
    if (!info.exists())
    {
        ShowLastError(QApplication::activeWindow(), QStringLiteral("The system cannot find the file specified.\n%1").arg(path));
        return false;
    }
    const QString target = explore && !info.isDir() ? info.absolutePath() : info.absoluteFilePath();
    if (CPrompts::IsAnswered())
    {
        CPrompts::Recorded().append(PromptRecord{QStringLiteral("shell-open"), target, QString(), explore ? 1u : 0u});
        return true;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
    {
        ShowLastError(QApplication::activeWindow(), QStringLiteral("No application is associated with this file.\n%1").arg(target));
        return false;
    }
    return true;
}
