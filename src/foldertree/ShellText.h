// File size and file date texts shared by the listing, the status line and the tree.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// "%d bytes", "%d KB"/"%.1f KB", "%d MB"/"%.1f MB"; single-precision rounding as the listing shows it.
QString FormatFileSize(quint64 size, int decimals);

// Pattern for file dates, built once from the locale's picture by MakeDateTimeFormat.
extern QString g_strDateTimeFormat;

// Turns a Windows date/time picture ("M/d/yyyy h:mm:ss tt") into a strftime-like pattern
// ("%#m/%#d/%Y %I:%M:%S %p") and stores it in g_strDateTimeFormat; returns it too.
QString MakeDateTimeFormat(const QString& picture);
// Helpers of MakeDateTimeFormat, exposed for the tests.
int ReplaceMinutes(QString& text);
bool ReplaceFirstUnescaped(QString& text, QChar what, const QString& with);

// The locale's short date and time pictures, as Windows picture letters, joined by a blank.
QString LocaleDateTimePicture(const QLocale& locale);

// Formats a time with a pattern made by MakeDateTimeFormat (%#d and %#m without leading zero).
QString FormatDateTime(const QDateTime& time, const QString& pattern, const QLocale& locale = QLocale::system());
