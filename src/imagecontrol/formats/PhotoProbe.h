// The header probe's part for the photo formats our plugins read (HEIF/AVIF from their ispe,
// pixi and irot boxes, JPEG XL from its header, camera raw from LibRaw's metadata) and SVG.
#pragma once

#include "imagecontrol/HeaderProbe.h"

// `suffix` is the file's extension in lower case: camera raw files are known by it.
ImageHeader ProbePhotoSource(const CByteSource& source, const QByteArray& suffix);
