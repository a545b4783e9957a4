// The basic facts of a JPEG XL file, read by libjxl from the header alone.
#pragma once

#include "imagecontrol/ContainerWalk.h"

#include <QString>

struct JxlHeader
{
    int width = 0;  // upright (the decoder applies the orientation)
    int height = 0;
    int bitsPerSample = 8;
    bool alpha = false;
    bool animated = false;
};

// Empty on success; else the reason for the user.
QString ReadJxlHeader(ContainerWalk::CWindowReader& r, JxlHeader* header);
