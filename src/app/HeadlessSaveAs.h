// --save-as IN OUT [--size WxH] [--quality N]: loads IN as the image face does and saves it
// through the same format table and save operations as Save As; messages go to stderr.
#pragma once

#include <QStringList>

// Exit code: 0 saved, 1 not saved, 2 wrong arguments.
int RunSaveAs(const QStringList& args);
