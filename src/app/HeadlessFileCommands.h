// --copy-to FOLDER FILE, --move-to FOLDER FILE and --delete FILE: the view's own commands on the
// opened image, with the dialog filled in and each question answered as the command line asked
// (a missing folder is created, an existing file is kept). 0 when the file was copied, moved or
// deleted; every message goes to stderr.
#pragma once

#include <QString>

class CMainFrame;

int RunFileCommand(CMainFrame* frame, int id, const QString& folder);
