// Save Rotation: the quarter turns a user gave a photo written into its file without decoding
// it again. By default the EXIF Orientation tag is rewritten (an EXIF block is added where
// there is none); for a JPEG the stored pixels can be turned losslessly instead (libjpeg-turbo's
// transform), which then leaves the tag at 1. The new file is written beside the old one and
// renamed over it, its other metadata kept and, as the setting says, its modified time too.
#pragma once

#include "imagecontrol/HeaderProbe.h"
#include "platform/FileOperations.h"

#include <QString>

namespace SaveRotation
{
enum class Method { Tag, Pixels };

// Empty when the rotation of `path` can be saved; otherwise why not, for the user.
QString WhyNot(const QString& path);
// The same from what the window knows of a shown file (its header's format and its name's
// extension), without reading it.
QString WhyNotShown(RawFormat format, const QString& suffix);
// Turns what `path` shows now by `quarterTurns` clockwise (1 to 3; others change nothing).
// Pixels falls back to the tag for a JPEG whose size is not whole blocks of its coding,
// where a lossless turn would cut its edge.
FileOpResult Save(const QString& path, int quarterTurns, Method method, bool keepModifiedTime);

// The EXIF orientation (1 to 8) that shows as `orientation` turned by `quarterTurns` clockwise.
int Turned(int orientation, int quarterTurns);
} // namespace SaveRotation
