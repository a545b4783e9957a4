// The program's own data folder, standing in for the Windows directory: files the program
// writes for the desktop (the wallpaper bitmap) live here.
#pragma once

#include <QString>

// $XDG_DATA_HOME/Quorvant/VevivedUdi (else ~/.local/share/...), created when missing;
// empty when it cannot be created.
QString ProgramDataFolder();
