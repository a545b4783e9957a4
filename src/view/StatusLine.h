// Texts of the status line that describes the shown image.
#pragma once

#include <QString>

namespace StatusLine
{
// "| Page %d/%d " when the file has more than one page, else empty.
QString PageText(int page, int pageCount);
// "%d/%d %s| %s | %s | %dx%dx%db |"
QString Prefix(int position1, int count, const QString& pageText, const QString& name, const QString& sizeText,
               int width, int height, int bitsPerPixel);
// "%d%%" after a load.
QString ZoomAfterLoad(int zoom);
// "%d%%" at 100, otherwise "%d%% (%dx%d)" with the zoomed size.
QString ZoomAfterCommand(int zoom, int width, int height);
// "%d/%d | %s | %s | %s |" with "Unable to recognize the image file header".
QString NotRecognised(int position1, int count, const QString& path, const QString& sizeText);
inline const char* kLoadFailed = "Failed to load the image.";
} // namespace StatusLine
