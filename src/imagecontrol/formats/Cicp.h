// The colour space that coding-independent code points (an nclx box, an AV1 sequence header)
// name; invalid for sRGB and for what Qt cannot represent, so such images stay untouched.
#pragma once

#include <QColorSpace>

QColorSpace ColourSpaceOfCicp(int primaries, int transfer);
