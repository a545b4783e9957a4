#pragma once

#include <QIcon>

// The program's own 16x16 toolbar images, drawn for the commands when the icon theme lacks them.
QIcon MakeToolbarIcon(int commandId);
