// Which of the photo formats read through our own plugins this build offers (each needs its
// library at build time), and the file extensions that name them.
#pragma once

#include <QByteArray>
#include <QString>

namespace PhotoFormats
{
enum class Kind { Heif, Avif, Jxl, Raw, Svg, Wmf, Emf };
// AVIF is read by libavif, else by libheif.
bool AvifByLibavif();

bool Offered(Kind kind);
// Camera raw files are told apart by extension: most of them are TIFF inside.
inline constexpr const char* kRawExtensions[] = {"cr2", "cr3", "nef", "arw", "dng", "orf", "rw2", "raf", "pef"};
bool IsRawSuffix(const QByteArray& lowerSuffix);
// A path naming a camera raw file this build reads (it decodes reduced, like JPEG).
bool IsReadableRaw(const QString& path);
// False for an extension of a photo format this build cannot read; true for every other.
bool ExtensionOffered(const char* extension);
} // namespace PhotoFormats
