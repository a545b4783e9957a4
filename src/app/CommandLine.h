// The command line: which face a start runs, its arguments, and the usage text that --help,
// the manual page and every usage error share.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine
{
    enum class Face { Gui, List, Info, Status, Screenshot, FileCommand, Wallpaper, SaveAs, Help, Version, Error };
    enum class FileCommand { None, CopyTo, MoveTo, Delete };

    Face face = Face::Gui;
    FileCommand fileCommand = FileCommand::None;
    QString out;       // --screenshot's picture, --copy-to's and --move-to's folder
    QString select;    // --select FILE
    QString styleName; // --wallpaper's style
    QStringList rest;  // names (after "--" also "--" itself), and --save-as's own arguments
    QString error;     // why the command line was refused (Face::Error)

    // Reads argv as the program gets it; names keep their own bytes (NativeName).
    static CommandLine Parse(int argc, const char* const* argv);
    static QString Usage();
    static QString Version();
};
