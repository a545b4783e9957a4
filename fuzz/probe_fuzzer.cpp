// libFuzzer target: the header probe (the photo formats' part too) must return a defined result for any bytes, quickly,
// without reading out of bounds.
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/formats/PhotoProbe.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CMemorySource source(data, size);
    const ImageHeader h = ProbeImageSource(source);
    if (h.isImage && (h.width <= 0 || h.height <= 0)) __builtin_trap();
    (void)BitsPerPixelOf(h.pixelFormat);
    // The photo formats' probe, also as a camera raw file (named by its extension).
    for (const char* suffix : {"", "dng"})
    {
        const ImageHeader p = ProbePhotoSource(source, suffix);
        if (p.isImage && (p.width <= 0 || p.height <= 0)) __builtin_trap();
    }
    return 0;
}
