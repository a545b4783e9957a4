/*
 * Picks a format from the first 16 bytes and the suffix, then reads only that format's header to
 * fill an ImageHeader through Make. Camera raw is tested first because it is known by extension
 * alone. HEIF and AVIF are read from their file type box. JPEG XL is recognised by its code stream
 * or container signature, and SVG by its suffix or a first byte that can open XML text. An
 * unreadable header, or a format this build does not offer, gives the default header, which is not
 * marked as an image.
 */
#include "imagecontrol/formats/PhotoProbe.h"

#include "imagecontrol/ContainerWalk.h"
#include "imagecontrol/formats/HeifBoxes.h"
#include "imagecontrol/formats/SvgSize.h"
#include "imagecontrol/formats/PhotoFormats.h"

#include "imagecontrol/formats/FormatModule.h"

using PhotoFormats::Kind;
using PhotoFormats::Offered;

namespace
{
// A size outside 1..0x7FFFFFFF leaves the header unmarked: w = 0 returns the default ImageHeader.
ImageHeader Make(uint32_t pixelFormat, int64_t w, int64_t h)
{
    ImageHeader r;
    if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return r;
    r.isImage = true;
    r.format = RawFormat::Other; // no row colour of their own
    r.pixelFormat = pixelFormat;
    r.width = int(w);
    r.height = int(h);
    return r;
}

// Grey with alpha falls to the colour formats. For example, 1 channel at 10 bits gives Gray16, and
// 3 channels at 8 bits with alpha give ARGB32.
uint32_t PixelFormatOf(int channels, int bits, bool alpha)
{
    if (channels == 1 && !alpha) return bits > 8 ? PixelFormat::Gray16 : PixelFormat::Indexed8;
    if (bits > 8) return alpha ? PixelFormat::ARGB64 : PixelFormat::RGB48;
    return alpha ? PixelFormat::ARGB32 : PixelFormat::RGB24;
}
} // namespace

ImageHeader ProbePhotoSource(const CByteSource& source, const QByteArray& suffix)
{
    uint8_t h[16] = {};
    const int64_t n = source.Read(0, h, sizeof h);
    ContainerWalk::CWindowReader r(source);
    if (PhotoFormats::IsRawSuffix(suffix))
    {
        ModuleHeader raw;
        if (Offered(Kind::Raw) && FormatModules::ReadHeader(Kind::Raw, r, source, &raw).isEmpty())
            return Make(PixelFormat::RGB48, raw.width, raw.height);
        return {};
    }
    if (IsHeifSignature(h, n))
    {
        HeifLayout l;
        // Passing false skips the item location check. Whether AVIF or HEIF is offered is known
        // only once the walk has read the brand.
        if (!ReadHeifLayout(r, &l, false).isEmpty() || !Offered(l.avif ? Kind::Avif : Kind::Heif)) return {};
        return Make(PixelFormatOf(l.channels, l.bitsPerChannel, l.alpha), l.uprightWidth(), l.uprightHeight());
    }
    // FF 0A opens a bare code stream; the 12-byte signature opens the box container.
    if ((n >= 2 && h[0] == 0xFF && h[1] == 0x0A) || (n >= 12 && std::memcmp(h, "\0\0\0\x0CJXL \r\n\x87\n", 12) == 0))
    {
        ModuleHeader j;
        if (Offered(Kind::Jxl) && FormatModules::ReadHeader(Kind::Jxl, r, source, &j).isEmpty())
            return Make(PixelFormatOf(3, j.bitsPerSample, j.alpha), j.width, j.height);
        return {};
    }
    // The six bytes are '<', the first byte of a UTF-8 byte order mark, and four whitespace
    // characters.
    if (suffix == "svg" || (n >= 1 && std::memchr("<\xEF \t\r\n", h[0], 6)))
    {
        uint8_t head[4096];
        QSize size;
        if (IsSvgSignature(head, source.Read(0, head, sizeof head)) && ReadSvgSize(r, &size).isEmpty())
            return Make(PixelFormat::ARGB32, size.width(), size.height());
    }
    return {};
}
