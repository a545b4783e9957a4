// Opening a path with the desktop's default application, and the error box of a failed call.
#pragma once

#include <QString>

class QWidget;

// Box titled "Error" with the failing call's own error text.
void ShowLastError(QWidget* owner, const QString& errorText);
// Opens (or, with explore, shows in the file manager) a path; reports a failure in a box.
bool ShellOpen(const QString& path, const QString& parameters, bool explore);
