// Save As without widgets: the proposed name of the copy and the save format of a chosen name.
#pragma once

#include <QString>

namespace SaveAs
{
// The file name with "_Copy" before its first period ("photo.jpg" -> "photo_Copy.jpg",
// "a.b.png" -> "a_Copy.b.png"); a name without a period is returned unchanged.
QString CopyName(const QString& fileName);
// The extension of a path's file name part (after its last period), empty when it has none.
QString ExtensionOf(const QString& path);
// The image control's save type (SaveFormatCode) for an extension, compared without regard
// to case; -1 when the extension names no format we write. "jpeg"/"jpe" are JPEG and "tiff"
// is TIFF, like "jpg" and "tif".
int SaveTypeFor(const QString& extension);

inline constexpr const char* kSaved = "The file has been saved successfully.";
inline constexpr const char* kFailed = "Failed to save the file.";
} // namespace SaveAs
