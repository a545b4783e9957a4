// TGA (Truevision) images read by our own bounded reader: true colour of 15, 16, 24 and 32
// bits, grey with or without alpha, colour-mapped, each plain or run-length encoded, with the
// ID field skipped, every origin (bottom or top, left or right) and the alpha the file declares
// (TGA 2.0's extension area decides whether the fourth byte is alpha).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace TgaImage
{
// The size the header declares; invalid when the header is not a TGA one we read.
QSize SizeOf(const QByteArray& head);
// True when the header declares alpha that the pixels carry.
bool HasAlpha(const QByteArray& file);
// The whole file decoded; null with the reason in *error.
QImage Decode(const QByteArray& file, QString* error);
} // namespace TgaImage
