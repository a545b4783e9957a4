// libFuzzer target: the header probe must return a defined result for any bytes, quickly,
// without reading out of bounds.
#include "imagecontrol/HeaderProbe.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CMemorySource source(data, size);
    const ImageHeader h = ProbeImageSource(source);
    if (h.isImage && (h.width <= 0 || h.height <= 0)) __builtin_trap();
    (void)BitsPerPixelOf(h.pixelFormat);
    return 0;
}
