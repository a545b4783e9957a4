/*
 * Identifies an image file's format, pixel-format code, upright size and EXIF orientation by
 * reading only header bytes, never pixels. ProbeImageSource reads up to the first 4096 bytes into
 * a Head and picks one parser by the first byte. Parsers that need bytes past the head, such as
 * JPEG segments, TIFF entries and WebP chunks, read them through the CByteSource, with fixed caps
 * on loops and buffers. ProbeImageNative opens a path and tries, in turn, the raw-photo prober,
 * TGA or the built-in parsers, the photo prober, and Qt's readers chosen by extension. A parser
 * whose check fails returns an empty ImageHeader with isImage false.
 */
#include "imagecontrol/HeaderProbe.h"

#include "imagecontrol/formats/TgaImage.h"

#include "imagecontrol/DecoderPool.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/PixelDecode.h"
#include "imagecontrol/formats/PhotoProbe.h"
#include "imagecontrol/formats/PhotoFormats.h"
#include "platform/NativeName.h"

#include <QImageReader>

#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Bytes read up front; BMP, PNG, GIF, ICO, WMF, EMF and WebP's first chunk are parsed from these
// alone.
constexpr int64_t kHeadBytes = 4096;
// Caps that bound the work a malformed or looping file can cause: segments walked in a JPEG, IFD
// entries read in TIFF or EXIF, chunks in WebP, and EXIF bytes copied from a WebP chunk.
constexpr int kMaxJpegSegments = 4096;
constexpr int kMaxTiffEntries = 4096;
constexpr int kMaxWebpChunks = 256;
constexpr int64_t kMaxExifBytes = 64 * 1024;

// Callers must already know that the 2 or 4 bytes at p lie inside their buffer; these readers do
// no bounds check.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }

// The first bytes of the source; size is below kHeadBytes for short files, so each parser calls
// Has before reading a fixed offset.
struct Head
{
    uint8_t bytes[kHeadBytes];
    int64_t size = 0; // bytes valid in the buffer
    // Whole source length, used by ProbeIco to refuse an image offset past the end.
    int64_t fileSize = 0;
    bool Has(int64_t n) const { return size >= n; }
};

// ImageHeader stores sizes as int, so both must be positive and fit in 31 bits; a BMP width read
// as -5 or a TIFF width left at 0 fails here.
bool Sane(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF; }

// Shared by every parser: when Sane fails the header stays empty, so a recognised format with a
// bad size is still not an image.
ImageHeader Make(RawFormat f, uint32_t pf, int64_t w, int64_t h)
{
    ImageHeader r;
    if (!Sane(w, h)) return r;
    r.isImage = true;
    r.format = f;
    r.pixelFormat = pf;
    r.width = int(w);
    r.height = int(h);
    return r;
}

ImageHeader ProbeBmp(const Head& h)
{
    // The DIB header at offset 14 starts with its own length: length 12 has 16-bit fields, lengths
    // 40 to 124 have signed 32-bit fields plus a compression value at offset 30.
    if (!h.Has(30) || h.bytes[0] != 'B' || h.bytes[1] != 'M') return {};
    const uint32_t dib = Le32(h.bytes + 14);
    int64_t w, hh;
    int bpp;
    uint32_t compression = 0;
    if (dib == 12)
    {
        w = Le16(h.bytes + 18);
        hh = Le16(h.bytes + 20);
        bpp = Le16(h.bytes + 24);
    }
    else if (dib >= 40 && dib <= 124 && h.Has(34))
    {
        w = int32_t(Le32(h.bytes + 18));
        hh = int32_t(Le32(h.bytes + 22));
        bpp = Le16(h.bytes + 28);
        compression = Le32(h.bytes + 30);
    }
    else
        return {};
    // A negative height marks rows stored top-down; only its magnitude is the size.
    if (hh < 0) hh = -hh; // top-down
    uint32_t pf = 0;
    switch (bpp)
    {
    case 1: pf = PixelFormat::Indexed1; break;
    case 4: pf = PixelFormat::Indexed4; break;
    case 8: pf = PixelFormat::Indexed8; break;
    case 16:
        pf = PixelFormat::RGB555;
        // With compression 3, the 32-bit value at offset 58 picks between the two 16-bit codes:
        // 0x07E0 gives RGB565, anything else keeps RGB555.
        if (compression == 3 && h.Has(14 + 40 + 8) && Le32(h.bytes + 14 + 40 + 4) == 0x07E0) pf = PixelFormat::RGB565;
        break;
    case 24: pf = PixelFormat::RGB24; break;
    case 32:
        pf = PixelFormat::RGB32;
        // Headers of 56 bytes or more have a 32-bit value at offset 66; non-zero there reports
        // 32-bit pixels with alpha.
        if (dib >= 56 && h.Has(14 + 56) && Le32(h.bytes + 14 + 52) != 0) pf = PixelFormat::ARGB32;
        break;
    case 64: pf = PixelFormat::ARGB64; break;
    // Any other bit depth means the file is not reported as an image.
    default: return {};
    }
    return Make(RawFormat::BMP, pf, w, hh);
}

ImageHeader ProbePng(const Head& h)
{
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature must be followed by the IHDR chunk at offset 12; width and height are
    // big-endian at 16 and 20, depth at 24 and colour type at 25.
    if (!h.Has(33) || std::memcmp(h.bytes, sig, 8) != 0 || std::memcmp(h.bytes + 12, "IHDR", 4) != 0) return {};
    const uint32_t w = Be32(h.bytes + 16), hh = Be32(h.bytes + 20);
    const int depth = h.bytes[24], type = h.bytes[25];
    uint32_t pf = 0;
    switch (type)
    {
    case 0: // grey
        // Grey is reported with the indexed codes by depth; 16-bit grey maps to RGB48.
        pf = depth == 1 ? PixelFormat::Indexed1 : depth <= 4 ? PixelFormat::Indexed4 : depth == 8 ? PixelFormat::Indexed8 : PixelFormat::RGB48;
        break;
    case 2: pf = depth == 16 ? PixelFormat::RGB48 : PixelFormat::RGB24; break;
    case 3: pf = depth == 1 ? PixelFormat::Indexed1 : depth <= 4 ? PixelFormat::Indexed4 : PixelFormat::Indexed8; break;
    case 4:
    // Types 4 and 6 both carry alpha; only depth 16 selects the 64-bit code.
    case 6: pf = depth == 16 ? PixelFormat::ARGB64 : PixelFormat::ARGB32; break;
    default: return {};
    }
    return Make(RawFormat::PNG, pf, w, hh);
}

ImageHeader ProbeGif(const Head& h)
{
    // Only the two six-byte versions are accepted; the screen size follows as little-endian 16-bit
    // values and is always reported as 8-bit indexed.
    if (!h.Has(10) || (std::memcmp(h.bytes, "GIF87a", 6) != 0 && std::memcmp(h.bytes, "GIF89a", 6) != 0)) return {};
    return Make(RawFormat::GIF, PixelFormat::Indexed8, Le16(h.bytes + 6), Le16(h.bytes + 8));
}

ImageHeader ProbeIco(const Head& h)
{
    // The directory must start with 0 and 1 and list at least one entry; only the first entry is
    // read.
    if (!h.Has(22) || Le16(h.bytes) != 0 || Le16(h.bytes + 2) != 1) return {};
    const int count = Le16(h.bytes + 4);
    if (count == 0) return {};
    // A size byte of 0 stands for 256, so an entry stored as 0 by 0 gives 256 by 256.
    const int64_t w = h.bytes[6] ? h.bytes[6] : 256, hh = h.bytes[7] ? h.bytes[7] : 256;
    const uint32_t offset = Le32(h.bytes + 18);
    // The first entry's data must start past the directory (6 bytes plus 16 per entry, 22 for one
    // image) and inside the file.
    if (offset < 6u + 16u * unsigned(count) || offset >= uint64_t(h.fileSize)) return {};
    return Make(RawFormat::Icon, PixelFormat::ARGB32, w, hh);
}

ImageHeader ProbeWmf(const Head& h)
{
    if (!h.Has(22) || Le32(h.bytes) != 0x9AC6CDD7u) return {};
    const int64_t left = int16_t(Le16(h.bytes + 6)), top = int16_t(Le16(h.bytes + 8));
    const int64_t right = int16_t(Le16(h.bytes + 10)), bottom = int16_t(Le16(h.bytes + 12));
    const int64_t inch = Le16(h.bytes + 14);
    // A zero units-per-inch value would divide by zero, so the file is refused.
    if (inch == 0) return {};
    // Bounds are signed 16-bit units scaled to 96 per inch: a box 1440 units wide at 1440 units
    // per inch gives 96 pixels; reversed bounds give a negative size that Make refuses.
    return Make(RawFormat::WMF, PixelFormat::RGB32, (right - left) * 96 / inch, (bottom - top) * 96 / inch);
}

ImageHeader ProbeEmf(const Head& h)
{
    if (!h.Has(88) || Le32(h.bytes) != 1 || std::memcmp(h.bytes + 40, " EMF", 4) != 0) return {};
    const int64_t l = int32_t(Le32(h.bytes + 8)), t = int32_t(Le32(h.bytes + 12));
    const int64_t r = int32_t(Le32(h.bytes + 16)), b = int32_t(Le32(h.bytes + 20));
    // The bounds are inclusive, hence the +1: left 0 and right 99 give 100 pixels.
    return Make(RawFormat::EMF, PixelFormat::RGB32, r - l + 1, b - t + 1);
}

// EXIF orientation from an APP1 segment held in memory.
int ExifOrientation(const uint8_t* p, int64_t n)
{
    // Anything unreadable gives 1, so callers treat malformed EXIF as upright; after the six-byte
    // mark comes a TIFF header whose first two bytes give the byte order and whose offset at 4,
    // relative to that header, points to the first IFD.
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* t = p + 6;
    const int64_t tn = n - 6;
    const bool le = t[0] == 'I' && t[1] == 'I';
    if (!le && !(t[0] == 'M' && t[1] == 'M')) return 1;
    auto u16 = [&](int64_t o) { return le ? Le16(t + o) : Be16(t + o); };
    auto u32 = [&](int64_t o) { return le ? Le32(t + o) : Be32(t + o); };
    const int64_t ifd = u32(4);
    // The entry count must lie within the n bytes; each 12-byte entry is checked again before it
    // is read.
    if (ifd < 8 || ifd + 2 > tn) return 1;
    const int count = u16(ifd);
    for (int i = 0; i < count && i < kMaxTiffEntries; ++i)
    {
        const int64_t e = ifd + 2 + int64_t(i) * 12;
        if (e + 12 > tn) break;
        // The orientation tag holds a short at entry offset 8; values outside 1 to 8 read as 1.
        if (u16(e) == 0x0112)
        {
            const int v = u16(e + 8);
            return (v >= 1 && v <= 8) ? v : 1;
        }
    }
    return 1;
}

// TGA has no signature: asked only for files named .tga, as the container check does.
ImageHeader ProbeTga(const CByteSource& src)
{
    uint8_t h[18];
    if (src.Read(0, h, 18) != 18) return {};
    const QSize size = TgaImage::SizeOf(QByteArray(reinterpret_cast<const char*>(h), 18));
    if (!size.isValid()) return {};
    // The low three bits of byte 2 give the kind and byte 16 the depth; alpha is reported when the
    // low four bits of byte 17 are non-zero, or for kind 3 at 16 bits.
    const int depth = h[16], kind = h[2] & 7;
    const bool alpha = (h[17] & 15) != 0 || (kind == 3 && depth == 16);
    uint32_t pf = PixelFormat::RGB24;
    // Kind 1, or kind 3 at 8 bits, gives Indexed8; other kind 3 depths give ARGB32; depths up to
    // 16 give a 16-bit code; 32 bits give a 32-bit code; anything else stays RGB24.
    if (kind == 1 || (kind == 3 && depth == 8)) pf = PixelFormat::Indexed8;
    else if (kind == 3) pf = PixelFormat::ARGB32;
    else if (depth <= 16) pf = alpha && depth == 16 ? PixelFormat::ARGB1555 : PixelFormat::RGB555;
    else if (depth == 32) pf = alpha ? PixelFormat::ARGB32 : PixelFormat::RGB32;
    // Reported as Other, since RawFormat has no value of its own for TGA.
    return Make(RawFormat::Other, pf, size.width(), size.height());
}
} // namespace

int WebpOrientation(const CByteSource& src)
{
    uint8_t h[12];
    // Returns 1 unless an EXIF chunk is found and parsed; a failed read or reaching the chunk cap
    // also gives 1.
    if (src.Read(0, h, 12) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0) return 1;
    // The walk ends at the RIFF size plus its 8-byte header, or at the source size if that is
    // smaller.
    const int64_t end = std::min<int64_t>(src.Size(), 8 + int64_t(Le32(h + 4)));
    int64_t off = 12;
    for (int chunk = 0; chunk < kMaxWebpChunks && off + 8 <= end; ++chunk)
    {
        uint8_t c[8];
        if (src.Read(off, c, 8) != 8) return 1;
        const int64_t len = Le32(c + 4);
        if (std::memcmp(c, "EXIF", 4) == 0)
        {
            // The chunk holds the TIFF structure itself; some writers put JPEG's "Exif" mark first.
            std::vector<uint8_t> exif(size_t(std::min<int64_t>(len, kMaxExifBytes)) + 6);
            std::memcpy(exif.data(), "Exif\0\0", 6);
            // The buffer holds a prepended mark followed by up to the capped chunk length, so
            // ExifOrientation can parse it either way; n counts only the chunk bytes read.
            const int64_t n = src.Read(off + 8, exif.data() + 6, int64_t(exif.size()) - 6);
            // When the chunk brings its own mark, the prepended copy is skipped and the chunk
            // bytes are parsed directly.
            if (n >= 6 && std::memcmp(exif.data() + 6, "Exif\0\0", 6) == 0) return ExifOrientation(exif.data() + 6, n);
            return ExifOrientation(exif.data(), n + 6);
        }
        // Chunk data is padded to an even length: a chunk of length 5 moves off by 8 + 5 + 1 = 14.
        off += 8 + len + (len & 1);
    }
    return 1;
}

namespace
{
ImageHeader ProbeJpeg(const CByteSource& src, const Head& h)
{
    // Markers are read from the source, not the head, so a frame header past the first 4096 bytes
    // is still found.
    if (!h.Has(4) || h.bytes[0] != 0xFF || h.bytes[1] != 0xD8 || h.bytes[2] != 0xFF) return {};
    int64_t off = 2;
    int orientation = 1;
    for (int seg = 0; seg < kMaxJpegSegments; ++seg)
    {
        uint8_t m[4];
        if (src.Read(off, m, 4) != 4) return {};
        if (m[0] != 0xFF) return {};
        // Extra 0xFF bytes before a marker are skipped one at a time.
        if (m[1] == 0xFF) { ++off; continue; } // fill byte
        const int marker = m[1];
        // These markers have no length field and are stepped over by two bytes.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { off += 2; continue; }
        if (marker == 0xD9 || marker == 0xDA) return {}; // no frame header before the scan
        const int len = Be16(m + 2);
        // The length counts its own two bytes, so a value below 2 cannot be valid.
        if (len < 2) return {};
        // Frame markers are C0 to CF except C4, C8 and CC; their header stores the height before
        // the width.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof)
        {
            uint8_t f[6];
            if (len < 8 || src.Read(off + 4, f, 6) != 6) return {};
            int64_t hh = Be16(f + 1), w = Be16(f + 3);
            const int comps = f[5];
            // Counts other than 1, 3 or 4 give code 0, which Make still accepts, so BitsPerPixelOf
            // later returns 0 for such a file.
            uint32_t pf = comps == 1 ? PixelFormat::Indexed8 : comps == 3 ? PixelFormat::RGB24 : comps == 4 ? PixelFormat::CMYK32 : 0;
            // Orientations 5 to 8 include a quarter turn, so stored width and height swap to give
            // the upright size.
            if (orientation >= 5) std::swap(w, hh);
            ImageHeader r = Make(RawFormat::JPEG, pf, w, hh);
            r.orientation = orientation;
            return r;
        }
        // Only APP1 segments seen while the orientation is still 1 are parsed; at most 4096 bytes
        // are read into a stack buffer, and a short read passes its true count on.
        if (marker == 0xE1 && orientation == 1)
        {
            uint8_t app[4096];
            const int64_t want = std::min<int64_t>(len - 2, sizeof app);
            const int64_t got = src.Read(off + 4, app, want);
            orientation = ExifOrientation(app, got);
        }
        // The next marker follows the two marker bytes and the segment: a segment of length 16
        // moves off by 18.
        off += 2 + len;
    }
    return {};
}

ImageHeader ProbeTiff(const CByteSource& src, const Head& h)
{
    // Reads the first IFD entry by entry from the source, up to kMaxTiffEntries; a failed read
    // stops the walk and keeps what was found so far.
    if (!h.Has(8)) return {};
    const bool le = h.bytes[0] == 'I' && h.bytes[1] == 'I';
    if (!le && !(h.bytes[0] == 'M' && h.bytes[1] == 'M')) return {};
    auto u16 = [le](const uint8_t* p) { return le ? Le16(p) : Be16(p); };
    auto u32 = [le](const uint8_t* p) { return le ? Le32(p) : Be32(p); };
    if (u16(h.bytes + 2) != 42) return {};
    const int64_t ifd = u32(h.bytes + 4);
    uint8_t cnt[2];
    if (ifd < 8 || src.Read(ifd, cnt, 2) != 2) return {};
    const int count = std::min<int>(u16(cnt), kMaxTiffEntries);
    int64_t w = 0, hh = 0;
    int spp = 1, photometric = -1, extra = 0, orientation = 1;
    int bits[4] = {1, 1, 1, 1};
    for (int i = 0; i < count; ++i)
    {
        uint8_t e[12];
        if (src.Read(ifd + 2 + int64_t(i) * 12, e, 12) != 12) break;
        const int tag = u16(e), type = u16(e + 2);
        const uint32_t n = u32(e + 4);
        // Short values sit in the first two bytes of the value field; other types are read as 32
        // bits, which includes offsets to out-of-line data.
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        switch (tag)
        {
        case 256: w = value; break;
        case 257: hh = value; break;
        // Bits per sample come as one value, two shorts inline, or more shorts at an offset, of
        // which up to four are read; only bits[0] decides the code below.
        case 258:
            if (n == 1) bits[0] = int(value);
            else if (type == 3 && n <= 2) { bits[0] = u16(e + 8); bits[1] = u16(e + 10); }
            else if (type == 3)
            {
                uint8_t b[8];
                const int64_t got = src.Read(u32(e + 8), b, 8);
                for (int k = 0; k < 4 && k * 2 + 2 <= got; ++k) bits[k] = u16(b + k * 2);
            }
            break;
        case 262: photometric = int(value); break;
        case 274: orientation = (value >= 1 && value <= 8) ? int(value) : 1; break;
        case 277: spp = int(value); break;
        // The number of extra samples, not their kind, is what counts as channels beyond colour.
        case 338: extra = int(n); break;
        default: break;
        }
    }
    uint32_t pf = 0;
    const int b = bits[0];
    // One sample maps its depth to an indexed or Gray16 code; photometric 5 with four samples
    // gives CMYK32; three give RGB; four, or more with extra samples, give ARGB; two give ARGB32;
    // any other shape leaves 0.
    if (spp == 1)
        pf = b == 1 ? PixelFormat::Indexed1 : b == 4 ? PixelFormat::Indexed4 : b == 8 ? PixelFormat::Indexed8 : b == 16 ? PixelFormat::Gray16 : 0;
    else if (photometric == 5 && spp == 4)
        pf = PixelFormat::CMYK32;
    else if (spp == 3)
        pf = b == 16 ? PixelFormat::RGB48 : PixelFormat::RGB24;
    else if (spp == 4 || (spp > 3 && extra > 0))
        pf = b == 16 ? PixelFormat::ARGB64 : PixelFormat::ARGB32;
    else if (spp == 2)
        pf = PixelFormat::ARGB32;
    if (orientation >= 5) std::swap(w, hh);
    // A width or height missing from the IFD stays 0, so Make returns an empty header.
    ImageHeader r = Make(RawFormat::TIFF, pf, w, hh);
    r.orientation = orientation;
    return r;
}

// WebP: the RIFF container with a lossy (VP8), lossless (VP8L) or extended (VP8X) image.
ImageHeader ProbeWebp(const CByteSource& src, const Head& h)
{
    // The first chunk header starts at 12 and its data at 20; every offset the three variants read
    // lies below 30.
    if (!h.Has(30) || std::memcmp(h.bytes, "RIFF", 4) != 0 || std::memcmp(h.bytes + 8, "WEBP", 4) != 0) return {};
    const uint8_t* c = h.bytes + 12;
    int64_t w = 0, hh = 0;
    bool alpha = false;
    if (std::memcmp(c, "VP8X", 4) == 0)
    {
        alpha = (h.bytes[20] & 0x10) != 0;
        // VP8X stores width and height minus one as 24-bit little-endian values; bytes 01 00 00
        // give 2. Bit 0x10 of byte 20 marks alpha.
        w = 1 + (int64_t(h.bytes[24]) | (int64_t(h.bytes[25]) << 8) | (int64_t(h.bytes[26]) << 16));
        hh = 1 + (int64_t(h.bytes[27]) | (int64_t(h.bytes[28]) << 8) | (int64_t(h.bytes[29]) << 16));
    }
    else if (std::memcmp(c, "VP8 ", 4) == 0)
    {
        // A lossy frame must show its three start bytes at 23; the 14-bit sizes follow, with the
        // top two bits of each 16-bit field masked off.
        if (h.bytes[23] != 0x9D || h.bytes[24] != 0x01 || h.bytes[25] != 0x2A) return {};
        w = Le16(h.bytes + 26) & 0x3FFF;
        hh = Le16(h.bytes + 28) & 0x3FFF;
    }
    else if (std::memcmp(c, "VP8L", 4) == 0)
    {
        if (h.bytes[20] != 0x2F) return {};
        // The lossless header packs width minus one in bits 0 to 13, height minus one in bits 14
        // to 27, and the alpha hint in bit 28.
        const uint32_t bits = Le32(h.bytes + 21);
        w = 1 + (bits & 0x3FFF);
        hh = 1 + ((bits >> 14) & 0x3FFF);
        alpha = (bits >> 28) & 1;
    }
    else
        return {};
    // The EXIF chunk may lie past the head, so the orientation takes a second walk through the
    // source.
    const int orientation = WebpOrientation(src);
    if (orientation >= 5) std::swap(w, hh);
    ImageHeader r = Make(RawFormat::Other, alpha ? PixelFormat::ARGB32 : PixelFormat::RGB24, w, hh);
    r.orientation = orientation;
    return r;
}


uint32_t PixelFormatOfQt(QImage::Format f)
{
    // Maps Qt storage formats to codes by depth and channels only, so RGB888 and BGR888 share
    // RGB24; unlisted formats give 0.
    switch (f)
    {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return PixelFormat::Indexed1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return PixelFormat::Indexed8;
    case QImage::Format_Grayscale16: return PixelFormat::Gray16;
    case QImage::Format_RGB16: return PixelFormat::RGB565;
    case QImage::Format_RGB555: return PixelFormat::RGB555;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return PixelFormat::RGB24;
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888: return PixelFormat::RGB32;
    case QImage::Format_ARGB32:
    case QImage::Format_RGBA8888: return PixelFormat::ARGB32;
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied: return PixelFormat::PARGB32;
    case QImage::Format_RGBX64: return PixelFormat::RGB48;
    case QImage::Format_RGBA64: return PixelFormat::ARGB64;
    case QImage::Format_RGBA64_Premultiplied: return PixelFormat::PARGB64;
    default: return 0;
    }
}

// Qt's readers for the further formats it knows, chosen by the file's extension only, so a
// text file is never mistaken for an image with a weak signature.
ImageHeader ProbeWithQt(const QString& path)
{
    // Extensions the built-in parsers handle are left out, so a file they refused is not handed to
    // Qt.
    static const QList<QByteArray> ours = {"bmp", "dib", "jpg", "jpeg", "jpe", "png", "gif", "tif", "tiff", "ico", "wmf", "emf", "webp"};
    const int dot = path.lastIndexOf(u'.');
    // The dot must come after the last slash, so a dot in a directory name gives no suffix.
    const QByteArray suffix = dot > path.lastIndexOf(u'/') ? path.mid(dot + 1).toLower().toLatin1() : QByteArray();
    if (suffix.isEmpty() || ours.contains(suffix)) return {};
    // Asked only here: the list loads every image plugin there is.
    static const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    if (!supported.contains(suffix)) return {};
    CImageFile file;
    // Opening through CImageFile applies its regular-file and container checks before any reader
    // sees the bytes.
    if (!file.Open(path, nullptr)) return {};
    // The reader parses the file: in a decoder process when the sandbox is on.
    const PixelDecode::ReaderHeader h = CDecoderPool::HeaderOf(file);
    if (!h.readable) return {};
    QSize s = h.size;
    if (!s.isValid()) return {};
    // A reader that reports a quarter turn gets its size transposed, matching the upright sizes of
    // the other parsers.
    if (h.transformation & QImageIOHandler::TransformationRotate90) s.transpose();
    // Readers that cannot tell the pixel format before decoding give 32-bit ARGB pixels.
    const QImage::Format f = h.stored;
    return Make(RawFormat::Other, f == QImage::Format_Invalid ? PixelFormat::ARGB32 : PixelFormatOfQt(f), s.width(), s.height());
}
} // namespace

int64_t CMemorySource::Read(int64_t off, void* buf, int64_t len) const
{
    // Copies at most the bytes left after off: 100 bytes at offset 90 of a 120-byte buffer gives
    // 30; negative or past-the-end offsets and non-positive lengths give 0.
    if (off < 0 || off >= m_nSize || len <= 0) return 0;
    const int64_t n = std::min(len, m_nSize - off);
    std::memcpy(buf, m_pData + off, size_t(n));
    return n;
}

ImageHeader ProbeImageSource(const CByteSource& source)
{
    Head h;
    h.fileSize = source.Size();
    h.size = source.Read(0, h.bytes, kHeadBytes);
    // A source under four bytes is never an image; otherwise the first byte chooses one parser and
    // that parser's own checks decide. TGA and the Qt formats are not tried here.
    if (h.size < 4) return {};
    switch (h.bytes[0])
    {
    case 'B': return ProbeBmp(h);
    case 'R': return ProbeWebp(source, h);
    case 0x89: return ProbePng(h);
    case 'G': return ProbeGif(h);
    case 0xFF: return ProbeJpeg(source, h);
    case 'I':
    case 'M': return ProbeTiff(source, h);
    case 0xD7: return ProbeWmf(h);
    case 0x00: return ProbeIco(h);
    case 0x01: return ProbeEmf(h);
    default: return {};
    }
}

// Converts the text path to the file system's bytes and allows the Qt fallback.
ImageHeader ProbeImageFile(const QString& path) { return ProbeImageNative(NativeName::FromText(path), true); }

ImageHeader ProbeImageNative(const QByteArray& native, bool allowQt)
{
    // Non-blocking open: a FIFO or device must never stall the caller.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st;
    // Only regular files are probed; the descriptor is closed on every return path.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return {};
    }
    // The size is taken once from fstat, so reads stop at the length the file had when it was
    // opened.
    const CDescriptorSource source(fd, int64_t(st.st_size));
    const int dot = native.lastIndexOf('.');
    const QByteArray suffix = dot > native.lastIndexOf('/') ? native.mid(dot + 1).toLower() : QByteArray();
    // Camera raw files are TIFF inside: their own reader decides, as it does for decoding.
    const bool raw = PhotoFormats::IsRawSuffix(suffix) && PhotoFormats::Offered(PhotoFormats::Kind::Raw);
    ImageHeader r = raw ? ProbePhotoSource(source, suffix) : suffix == "tga" ? ProbeTga(source) : ProbeImageSource(source);
    // When the built-in parsers fail on a non-raw suffix, the photo prober gets a turn with the
    // same source.
    if (!r.isImage && !raw) r = ProbePhotoSource(source, suffix);
    ::close(fd);
    // The descriptor is already closed here; the Qt path opens the file again by name through
    // CImageFile.
    if (!r.isImage && allowQt) r = ProbeWithQt(NativeName::ToText(native));
    return r;
}

int BitsPerPixelOf(uint32_t pf)
{
    // Gray16 and the three 16-bit colour codes share 16 bits; premultiplied codes have the width
    // of their straight forms.
    switch (pf)
    {
    case PixelFormat::Indexed1: return 1;
    case PixelFormat::Indexed4: return 4;
    case PixelFormat::Indexed8: return 8;
    case PixelFormat::Gray16:
    case PixelFormat::RGB555:
    case PixelFormat::RGB565:
    case PixelFormat::ARGB1555: return 16;
    case PixelFormat::RGB24: return 24;
    case PixelFormat::RGB32:
    case PixelFormat::PARGB32:
    case PixelFormat::ARGB32: return 32;
    case PixelFormat::RGB48: return 48;
    case PixelFormat::PARGB64:
    case PixelFormat::ARGB64: return 64;
    default: return 0;
    }
}

bool RowColourOf(RawFormat format, QRgb* colour)
{
    // None and Other return false and leave colour untouched; a null colour only asks whether the
    // format has one.
    QRgb c;
    switch (format)
    {
    case RawFormat::BMP: c = qRgb(230, 230, 250); break;
    case RawFormat::EMF: c = qRgb(208, 192, 192); break;
    case RawFormat::WMF: c = qRgb(192, 240, 192); break;
    case RawFormat::JPEG: c = qRgb(255, 228, 225); break;
    case RawFormat::PNG: c = qRgb(176, 224, 230); break;
    case RawFormat::GIF: c = qRgb(224, 255, 255); break;
    case RawFormat::TIFF: c = qRgb(238, 232, 170); break;
    case RawFormat::Icon: c = qRgb(200, 255, 255); break;
    default: return false;
    }
    if (colour) *colour = c;
    return true;
}

const char* RawFormatName(RawFormat format)
{
    // Other is named in lower case, and any other value, None included, gives "none".
    switch (format)
    {
    case RawFormat::BMP: return "BMP";
    case RawFormat::EMF: return "EMF";
    case RawFormat::WMF: return "WMF";
    case RawFormat::JPEG: return "JPEG";
    case RawFormat::PNG: return "PNG";
    case RawFormat::GIF: return "GIF";
    case RawFormat::TIFF: return "TIFF";
    case RawFormat::Icon: return "Icon";
    case RawFormat::Other: return "other";
    default: return "none";
    }
}
