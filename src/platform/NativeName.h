// File names as the file system holds them (bytes) and as the program carries them (text).
// A name in valid UTF-8 is its own text; every byte that is not valid UTF-8 is carried as a
// lone surrogate U+DC80..U+DCFF, so each name becomes text and back into exactly its own
// bytes, and two different names never become the same text.
#pragma once

#include <QByteArray>
#include <QString>

namespace NativeName
{
QString ToText(const QByteArray& native);
QByteArray FromText(const QString& text);
// For showing: the carried bytes appear as replacement characters.
QString Shown(const QString& text);
// True when the text carries bytes that are not valid UTF-8 (Qt's own file functions would
// turn it into a different name, so only functions that take FromText() may use it).
bool CarriesBytes(const QString& text);
// Length of the valid UTF-8 sequence that starts at p (n bytes left); 0 when it is not valid.
int Utf8SequenceLength(const char* p, qsizetype n);

// The file system asked by the path's own bytes: is there an entry (a dangling link counts
// when followLinks is false), is it a folder?
bool Exists(const QString& path, bool followLinks = true);
bool IsFolder(const QString& path);
} // namespace NativeName
