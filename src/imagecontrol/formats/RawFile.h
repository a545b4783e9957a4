// What LibRaw tells of a camera raw file from its metadata alone, within our pixel limit.
#pragma once

#include "imagecontrol/HeaderProbe.h"

#include <QString>

class LibRaw;

struct RawHeader
{
    int width = 0;  // upright, as the decoded image comes out
    int height = 0;
    int previewWidth = 0; // the embedded preview, upright; 0 when there is none
    int previewHeight = 0;
    int flip = 0; // LibRaw's flip code: 0 none, 3 half turn, 5 quarter left, 6 quarter right
};

// Opens `raw` on `stream`'s file and reads its metadata; empty on success, else the reason.
QString OpenRaw(LibRaw& raw, class CRawStream& stream, RawHeader* header);
// The same for a caller that only needs the header.
QString ReadRawHeader(const CByteSource& source, RawHeader* header);
