/*
 * Decodes BMP files straight from a file descriptor with positioned reads. Parse reads the file
 * and DIB headers into a Layout: size, row order, bit depth, channel masks, palette, pixel-data
 * offset and any embedded profile. It returns an error text, or an empty string on success. Decode
 * then checks that it handles the layout, allocates the target image and fills it. RLE data goes
 * through DecodeRle, with the whole compressed tail read at once; other data goes through
 * ConvertRow, one band of stored rows at a time. Layout is the only state passed between these
 * steps, and nothing is kept between calls.
 */
#include "imagecontrol/BmpDecode.h"

#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace
{
// Rows read per pread in the uncompressed path; the cancel flag is checked once per band.
constexpr int kRowsPerBand = 16;
// Embedded colour profiles larger than 4 MiB are ignored rather than read.
constexpr qint64 kMaxProfileBytes = 4 << 20;

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Loops over short reads and retries when interrupted. End of file (0) or any other error returns
// false. pread leaves the descriptor's file position untouched.
bool ReadAt(int fd, qint64 off, void* buf, qint64 len)
{
    qint64 done = 0;
    while (done < len)
    {
        const ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, size_t(len - done), off + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// One channel of a packed pixel: its mask, where it starts, and its largest value.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (!mask) return;
        // The shift is the count of trailing zero bits. For mask 0x7C00 it is 10, which gives max
        // 31.
        while (!((mask >> shift) & 1))
            ++shift;
        max = mask >> shift;
    }
    // Scaled to 0..255, so 5 bits of all ones are 255, not 248.
    uint8_t Get(uint32_t pixel, uint8_t absent) const
    {
        if (!max) return absent;
        const uint64_t v = (pixel & mask) >> shift;
        // Rounded scaling. For max 31, v = 31 gives (7905 + 15) / 31 = 255 and v = 1 gives 270 /
        // 31 = 8. An empty mask returns `absent`.
        return uint8_t((v * 255 + max / 2) / max);
    }
};

struct Layout
{
    int64_t width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = 0;
    Channel red, green, blue, alpha;
    std::vector<QRgb> palette;
    int64_t dataOffset = 0;
    QByteArray profile;
};

QString Parse(int fd, qint64 size, Layout* l)
{
    // The buffer is zeroed and only min(size, 138) bytes are read, so header fields past the end
    // of a short file read as zero. The 26-byte minimum covers the file header plus the smallest
    // (12-byte) DIB header.
    uint8_t h[14 + 124] = {};
    if (size < 26 || !ReadAt(fd, 0, h, std::min<qint64>(size, sizeof h)))
        return QStringLiteral("The BMP header is too short.");
    const uint32_t dib = Le32(h + 14);
    const uint8_t* d = h + 14;
    int paletteEntry = 4;
    uint32_t coloursUsed = 0;
    if (dib == 12)
    {
        // In the 12-byte header, width and height are 16-bit and the height is signed. Palette
        // entries here are 3 bytes instead of 4.
        l->width = Le16(d + 4), l->height = int16_t(Le16(d + 6)), l->bpp = Le16(d + 10);
        paletteEntry = 3;
    }
    else if (dib >= 40 && dib <= 124 && size >= 14 + int64_t(dib))
    {
        // In the 40 to 124 byte headers, width and height are signed 32-bit. The size check makes
        // sure the whole declared header lies inside the file.
        l->width = int32_t(Le32(d + 4)), l->height = int32_t(Le32(d + 8)), l->bpp = Le16(d + 14);
        l->compression = Le32(d + 16);
        coloursUsed = Le32(d + 32);
    }
    else
        return QStringLiteral("The BMP header has an unknown size.");
    if (l->height < 0) l->topDown = true, l->height = -l->height;
    // The product is taken in 64 bits, so two 32-bit dimensions cannot overflow before they are
    // compared with the pixel limit.
    if (l->width <= 0 || l->height <= 0 || l->width * l->height > ImageLimits::kMaxImagePixels)
        return QStringLiteral("The image is too large.");
    int64_t headerEnd = 14 + dib;
    // Channel masks: in the header from version 2 on, else right after a version 1 header.
    if (l->compression == 3 || l->compression == 6)
    {
        uint8_t m[16] = {};
        // Headers of 52 bytes or more hold the red, green and blue masks at offset 40, and headers
        // from 56 bytes add alpha after them. Shorter headers are followed by 12 mask bytes, or 16
        // for compression 6, and headerEnd moves past those bytes so the palette is looked for
        // after them.
        const bool inHeader = dib >= 52;
        if (!inHeader)
        {
            const int n = l->compression == 6 ? 16 : 12;
            if (!ReadAt(fd, headerEnd, m, n)) return QStringLiteral("The BMP file ends in its colour masks.");
            headerEnd += n;
        }
        const uint8_t* masks = inHeader ? d + 40 : m;
        l->red = Channel(Le32(masks)), l->green = Channel(Le32(masks + 4)),
        l->blue = Channel(Le32(masks + 8));
        if (dib >= 56 || l->compression == 6) l->alpha = Channel(Le32(masks + 12));
    }
    else if (l->bpp == 16)
        l->red = Channel(0x7C00), l->green = Channel(0x03E0), l->blue = Channel(0x001F);
    else if (l->bpp == 32)
        l->red = Channel(0x00FF0000), l->green = Channel(0x0000FF00), l->blue = Channel(0x000000FF);
    // Without masks, 16-bit pixels take 5-5-5 channels and 32-bit pixels take 8-8-8 with no alpha.
    // A zero data offset is resolved below to "just after the header and palette".
    l->dataOffset = Le32(h + 10);
    if (l->bpp <= 8)
    {
        // For example, an 8-bit file with colours-used 0 and its data at 14 + 40 + 256 gets
        // min(256, 256 / 4) = 64 colours.
        int64_t colours = coloursUsed ? coloursUsed : (int64_t(1) << l->bpp);
        colours = std::min<int64_t>(colours, 256);
        // A palette shorter than declared ends where the pixels begin.
        if (l->dataOffset > headerEnd)
            colours = std::min<int64_t>(colours, (l->dataOffset - headerEnd) / paletteEntry);
        // Entries are stored blue, green, red (plus an unused byte when there are 4 per entry),
        // hence the reversed indexes.
        std::vector<uint8_t> p(size_t(colours * paletteEntry));
        if (colours > 0 && !ReadAt(fd, headerEnd, p.data(), int64_t(p.size())))
            return QStringLiteral("The BMP file ends in its palette.");
        for (int64_t i = 0; i < colours; ++i)
            l->palette.push_back(qRgb(p[size_t(i * paletteEntry + 2)], p[size_t(i * paletteEntry + 1)],
                                      p[size_t(i * paletteEntry)]));
        headerEnd += colours * paletteEntry;
    }
    if (!l->dataOffset) l->dataOffset = headerEnd;
    // An embedded profile (version 5): its place counts from the start of the header.
    if (dib >= 124 && Le32(d + 56) == 0x4D424544u)
    {
        // The profile offset counts from the DIB header at byte 14. Both ends must fall inside the
        // file.
        const int64_t at = 14 + int64_t(Le32(d + 112)), bytes = Le32(d + 116);
        if (bytes > 0 && bytes <= kMaxProfileBytes && at >= 14 && at + bytes <= size)
        {
            l->profile.resize(int(bytes));
            // A failed read drops the profile without failing the decode.
            if (!ReadAt(fd, at, l->profile.data(), bytes)) l->profile.clear();
        }
    }
    return QString();
}

inline QRgb FromPalette(const std::vector<QRgb>& palette, unsigned index)
{
    // Indexes past a short palette give opaque black.
    return index < palette.size() ? palette[index] : qRgb(0, 0, 0);
}

// One stored row of uncompressed pixels into 32-bit pixels.
void ConvertRow(const Layout& l, const uint8_t* in, QRgb* out)
{
    const int64_t w = l.width;
    switch (l.bpp)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    {
        const int perByte = 8 / l.bpp;
        const unsigned mask = (1u << l.bpp) - 1;
        for (int64_t x = 0; x < w; ++x)
        {
            // Pixels are packed from the high bits. At 4 bpp, x = 0 uses shift 4 and x = 1 uses
            // shift 0. At 1 bpp, x = 0 uses shift 7.
            const int shift = 8 - l.bpp * int(x % perByte + 1);
            out[x] = FromPalette(l.palette, (in[x / perByte] >> shift) & mask);
        }
        break;
    }
    case 24:
        for (int64_t x = 0; x < w; ++x, in += 3)
            out[x] = qRgb(in[2], in[1], in[0]);
        break;
    case 16:
    case 32:
    {
        // Colour channels with no mask read as 0. Alpha is 255 unless the layout has an alpha
        // mask.
        const bool alpha = l.alpha.max != 0;
        const int step = l.bpp / 8;
        for (int64_t x = 0; x < w; ++x, in += step)
        {
            const uint32_t px = step == 2 ? Le16(in) : Le32(in);
            out[x] = qRgba(l.red.Get(px, 0), l.green.Get(px, 0), l.blue.Get(px, 0),
                           alpha ? l.alpha.Get(px, 255) : 255);
        }
        break;
    }
    default:
        break;
    }
}

// RLE4 or RLE8 into an image already cleared to transparent; rows count from the bottom.
void DecodeRle(const Layout& l, const std::vector<uint8_t>& data, QImage* image)
{
    const bool four = l.bpp == 4;
    int64_t x = 0, y = 0;
    size_t i = 0;
    const auto put = [&](unsigned index)
    {
        // Pixels outside the image are dropped, but x still advances, so runs and jumps past an
        // edge stay in step with the data.
        if (x < l.width && y < l.height)
        {
            const int row = int(l.topDown ? y : l.height - 1 - y);
            reinterpret_cast<QRgb*>(image->scanLine(row))[x] = FromPalette(l.palette, index);
        }
        ++x;
    };
    while (i + 1 < data.size() && y < l.height)
    {
        const unsigned count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0)
        {
            for (unsigned k = 0; k < count; ++k)
                put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) // end of line
            x = 0, ++y;
        else if (value == 1) // end of bitmap
            break;
        else if (value == 2) // jump
        {
            if (i + 1 >= data.size()) break;
            // The two bytes after the escape move right by dx and up by dy. The pixels jumped over
            // keep the transparent fill.
            x += data[i], y += data[i + 1];
            i += 2;
        }
        else // a run of `value` literal pixels, padded to a 16-bit boundary
        {
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (i + bytes > data.size()) break;
            for (unsigned k = 0; k < value; ++k)
                put(four ? ((k & 1) ? data[i + k / 2] & 15 : data[i + k / 2] >> 4) : data[i + k]);
            // The literal bytes are rounded up to even. RLE8 with 3 pixels consumes 4 bytes; RLE4
            // with 3 pixels takes 2 bytes and stays at 2.
            i += (bytes + 1) & ~size_t(1);
        }
    }
}
} // namespace

namespace BmpDecode
{
Outcome Decode(int fd, qint64 size, const std::atomic<bool>* cancel, QImage* out, QString* error,
               QByteArray* icc)
{
    const auto fail = [&](const QString& why)
    {
        if (error) *error = why;
        return Outcome::Failed;
    };
    Layout l;
    if (const QString p = Parse(fd, size, &l); !p.isEmpty()) return fail(p);
    // RLE is accepted only in its matching depth: compression 1 with 8 bits, compression 2 with 4
    // bits.
    const bool rle = (l.compression == 1 && l.bpp == 8) || (l.compression == 2 && l.bpp == 4);
    const bool known =
        l.bpp == 1 || l.bpp == 2 || l.bpp == 4 || l.bpp == 8 || l.bpp == 16 || l.bpp == 24 || l.bpp == 32;
    if (!known || (l.compression != 0 && l.compression != 3 && l.compression != 6 && !rle))
        return fail(QStringLiteral("The BMP file uses a pixel layout that is not supported."));
    // RLE images get alpha so that pixels the data never writes stay transparent.
    const bool alpha = rle || l.alpha.max != 0;
    QImage image = ImageMemory::Allocate(QSize(int(l.width), int(l.height)),
                                         alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return fail(QStringLiteral("Not enough memory to decode the image."));
    if (rle)
    {
        // The RLE path checks cancel only once, before reading and decoding everything.
        if (cancel && cancel->load()) return Outcome::Cancelled;
        image.fill(Qt::transparent);
        // Everything from the data offset to the end of the file is read as the compressed stream.
        std::vector<uint8_t> data(size_t(std::max<qint64>(0, size - l.dataOffset)));
        if (data.empty() || !ReadAt(fd, l.dataOffset, data.data(), qint64(data.size())))
            return fail(QStringLiteral("The BMP file ends before its pixels."));
        DecodeRle(l, data, &image);
    }
    else
    {
        // Rows are padded to 4 bytes. Width 3 at 24 bpp is 9 bytes of pixels, which gives a stride
        // of 12.
        const int64_t stride = ((l.width * l.bpp + 31) / 32) * 4;
        std::vector<uint8_t> band(size_t(stride * kRowsPerBand));
        for (int64_t first = 0; first < l.height; first += kRowsPerBand)
        {
            if (cancel && cancel->load()) return Outcome::Cancelled;
            // Stored rows [first, first + n) from the file's first row; bottom-up files store the last row
            // first.
            const int64_t n = std::min<int64_t>(kRowsPerBand, l.height - first);
            int64_t bytes = n * stride;
            // The very last row may lack its padding.
            bytes = std::min<int64_t>(bytes, size - (l.dataOffset + first * stride));
            // The band must hold every row whole except the last, which needs only its pixel
            // bytes. With width 3 at 24 bpp and n = 16, that is 15 × 12 + 9 = 189 bytes.
            if (bytes < (n - 1) * stride + (l.width * l.bpp + 7) / 8 ||
                !ReadAt(fd, l.dataOffset + first * stride, band.data(), bytes))
                return fail(QStringLiteral("The BMP file ends before its pixels."));
            for (int64_t i = 0; i < n; ++i)
            {
                const int64_t stored = first + i;
                // In a bottom-up file, stored row 0 becomes the image's last row.
                const int row = int(l.topDown ? stored : l.height - 1 - stored);
                ConvertRow(l, band.data() + i * stride, reinterpret_cast<QRgb*>(image.scanLine(row)));
            }
        }
    }
    // The profile and image are handed back only on success, so a failure leaves *out and *icc as
    // the caller had them.
    if (icc) *icc = l.profile;
    *out = image;
    return Outcome::Decoded;
}
} // namespace BmpDecode
