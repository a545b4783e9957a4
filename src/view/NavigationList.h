// The images of one folder in extension order, as Next and Previous step through them.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace Navigation
{
// Searched in this order; the formats after "exf" are further ones the image control reads.
// The photo formats among them are skipped when this build has no reader for them.
inline constexpr const char* kExtensions[] = {"bmp", "jpg", "gif", "png", "wmf", "ico", "tif", "exf",
                                              "webp", "tga", "pbm", "pgm", "ppm", "svg", "heic", "heif",
                                              "avif", "jxl", "cr2", "cr3", "nef", "arw", "dng", "orf",
                                              "rw2", "raf", "pef"};
// The extensions of kExtensions this build reads, with the "jpg" and "tif" variants.
QList<QByteArray> ShownExtensions();

// Case-insensitive; "jpg" also matches .jpeg and .jpe, "tif" also .tiff.
bool MatchesExtension(const QString& name, const char* extension);
// Every name of the folder matching each extension in turn; within one extension in name
// order (case-insensitive, then exact).
QStringList BuildNames(const QString& folder);
// Index of a name in the list: the exact name, else one differing only in case; -1 if none.
int IndexOf(const QStringList& names, const QString& name);
// Folder part of a path (text before its last separator), empty when there is none.
QString FolderOf(const QString& path);
// Name part of a path (text after its last separator), the whole path when there is none.
QString NameOf(const QString& path);
} // namespace Navigation
