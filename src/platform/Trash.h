// The freedesktop.org trash: a file moved there can be restored to its place. A file on the
// home file system goes to $XDG_DATA_HOME/Trash; one on another volume to that volume's
// .Trash/$uid (when the administrator made .Trash, sticky) or .Trash-$uid, never across file
// systems. The .trashinfo file is written first and reserves the name; the file is renamed
// after it, so a failure at any step leaves the file where it was.
#pragma once

#include "platform/FileOperations.h"

#include <QByteArray>

struct TrashedFile
{
    QByteArray original; // where the file was (absolute)
    QByteArray file;     // the file in the trash's files/
    QByteArray info;     // its .trashinfo in the trash's info/
};

namespace Trash
{
// $XDG_DATA_HOME/Trash (~/.local/share/Trash when the variable is unset or relative).
QByteArray HomeTrash();
// Moves `path` (a file or a link, not a folder) into the trash of its file system.
FileOpResult MoveToTrash(const QByteArray& path, TrashedFile* out);
// Puts a trashed file back at its original place and removes its .trashinfo; refuses when
// something is at that place again, and leaves the file in the trash.
FileOpResult Restore(const TrashedFile& item);
// The text of a .trashinfo for `path` (absolute, or relative to a volume's top folder).
QByteArray InfoText(const QByteArray& path, const QByteArray& deletionDate);
} // namespace Trash
