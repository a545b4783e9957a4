/*
 * Decodes TGA files held whole in memory into QImage. ParseHeader checks the 18-byte header and
 * gates all three entry points. AlphaCounts decides whether stored alpha is kept, which chooses
 * ARGB32 or RGB32. Decode then reads the optional colour map and passes each file pixel through
 * pixelAt and store, which flip columns and rows by the descriptor's origin bits.
 */
#include "imagecontrol/formats/TgaImage.h"

#include "imagecontrol/ImageLimits.h"

#include <cstring>
#include <vector>

namespace
{
// Little-endian 16-bit value; p must have two readable bytes.
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

struct Header
{
    int idLength = 0, mapType = 0, type = 0;
    int mapFirst = 0, mapLength = 0, mapEntryBits = 0;
    int width = 0, height = 0, depth = 0, descriptor = 0;
    int alphaBits() const { return descriptor & 15; }
    bool rightToLeft() const { return descriptor & 0x10; }
    bool topDown() const { return descriptor & 0x20; }
    int kind() const { return type & 7; } // 1 mapped, 2 true colour, 3 grey
    bool rle() const { return type & 8; }
};

bool ParseHeader(const uint8_t* h, int64_t size, Header* out)
{
    if (size < 18) return false;
    Header x;
    x.idLength = h[0], x.mapType = h[1], x.type = h[2];
    x.mapFirst = Le16(h + 3), x.mapLength = Le16(h + 5), x.mapEntryBits = h[7];
    x.width = Le16(h + 12), x.height = Le16(h + 14), x.depth = h[16], x.descriptor = h[17];
    const int kind = x.kind();
    // Masking with ~11 allows only bits 0, 1 and 3, so types 1, 2 and 3 and their run-length forms
    // 9, 10 and 11 pass. Kind 0, with no image data, is refused.
    if (x.mapType > 1 || (x.type & ~int(11)) || kind == 0) return false;
    if (kind == 1 && (x.mapType != 1 || (x.depth != 8 && x.depth != 16))) return false;
    if (x.mapType == 1 && x.mapEntryBits != 15 && x.mapEntryBits != 16 && x.mapEntryBits != 24 &&
        x.mapEntryBits != 32)
        return false;
    if (kind == 2 && x.depth != 15 && x.depth != 16 && x.depth != 24 && x.depth != 32) return false;
    if (kind == 3 && x.depth != 8 && x.depth != 16) return false;
    // A zero side is refused, which keeps the divisions by width in Decode well defined.
    if (x.width == 0 || x.height == 0) return false;
    *out = x;
    return true;
}

// Whether the file's alpha counts: TGA 2.0's extension area says so, else the descriptor's alpha bits.
bool AlphaCounts(const uint8_t* d, int64_t size, const Header& h)
{
    // Without alpha bits there is nothing to keep, except for 16-bit grey, whose second byte
    // pixelAt reads as alpha.
    if (h.alphaBits() == 0 && !(h.kind() == 3 && h.depth == 16)) return false;
    // The last 26 bytes of a TGA 2.0 file are its footer: the extension-area offset at size-26
    // (four bytes, little-endian), the developer offset, then the 18-byte signature with its
    // terminating NUL.
    if (size >= 18 + 26 && std::memcmp(d + size - 18, "TRUEVISION-XFILE.\0", 18) == 0)
    {
        // The offset must lie past the header and leave the whole 495-byte area, whose size field
        // is checked, before the footer. Its attributes type sits at byte 494.
        const int64_t ext = int64_t(d[size - 26]) | (int64_t(d[size - 25]) << 8) |
                            (int64_t(d[size - 24]) << 16) | (int64_t(d[size - 23]) << 24);
        // The attributes type: 3 alpha, 4 premultiplied alpha; 0 to 2 mean the bits are not alpha.
        if (ext >= 18 && ext + 495 <= size - 26 && Le16(d + ext) >= 495) return d[ext + 494] >= 3;
    }
    // A file without a usable extension area trusts the descriptor.
    return true;
}

inline uint8_t Five(int v)
{
    // Widens a 5-bit channel to 8 bits with rounding: 31 gives (7905 + 15) / 31 = 255, and 16
    // gives (4080 + 15) / 31 = 132.
    return uint8_t((v * 255 + 15) / 31);
}

// One stored pixel (or colour-map entry) of `bits` to ARGB.
inline QRgb Colour(const uint8_t* p, int bits, bool alpha)
{
    // 15 and 16 bits pack 1-5-5-5 from the high bit down, and the top bit is alpha only for 16
    // bits with alpha kept. Wider pixels store blue, green, red, then alpha for 32 bits.
    switch (bits)
    {
    case 15:
    case 16:
    {
        const int v = Le16(p);
        return qRgba(Five((v >> 10) & 31), Five((v >> 5) & 31), Five(v & 31),
                     (alpha && bits == 16) ? ((v & 0x8000) ? 255 : 0) : 255);
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
}
} // namespace

namespace TgaImage
{
QSize SizeOf(const QByteArray& head)
{
    Header h;
    // Only the header is needed, so a head of 18 bytes is enough.
    if (!ParseHeader(reinterpret_cast<const uint8_t*>(head.constData()), head.size(), &h)) return QSize();
    return QSize(h.width, h.height);
}

bool HasAlpha(const QByteArray& file)
{
    Header h;
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    return ParseHeader(d, file.size(), &h) && AlphaCounts(d, file.size(), h);
}

QImage Decode(const QByteArray& file, QString* error)
{
    const auto fail = [&](const QString& why)
    {
        if (error) *error = why;
        return QImage();
    };
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    const int64_t size = file.size();
    Header h;
    if (!ParseHeader(d, size, &h)) return fail(QStringLiteral("The TGA file has an unknown header."));
    // Checked before any allocation; 65535 × 65535 fits in 64 bits, so the product cannot
    // overflow.
    if (qint64(h.width) * h.height > ImageLimits::kMaxImagePixels)
        return fail(QStringLiteral("The image is too large."));
    const bool alpha = AlphaCounts(d, size, h);
    // The colour map or pixel data follows the header and the ID field, which is skipped.
    int64_t off = 18 + h.idLength;
    std::vector<QRgb> map;
    if (h.mapType == 1)
    {
        // Entries take whole bytes: 15 or 16 bits take 2, 24 take 3 and 32 take 4.
        const int entry = (h.mapEntryBits + 7) / 8;
        if (off + int64_t(h.mapLength) * entry > size)
            return fail(QStringLiteral("The TGA file ends in its colour map."));
        for (int i = 0; i < h.mapLength; ++i)
            map.push_back(Colour(d + off + int64_t(i) * entry, h.mapEntryBits, alpha));
        off += int64_t(h.mapLength) * entry;
    }
    const int bytes = (h.depth + 7) / 8;
    const auto pixelAt = [&](const uint8_t* p) -> QRgb
    {
        switch (h.kind())
        {
        case 1:
        {
            // File indices count from the header's first map entry. An index outside the map gives
            // black rather than a read past it.
            const int index = (h.depth == 8 ? p[0] : Le16(p)) - h.mapFirst;
            return index >= 0 && index < int(map.size()) ? map[size_t(index)] : qRgb(0, 0, 0);
        }
        case 3:
            return qRgba(p[0], p[0], p[0], h.depth == 16 && alpha ? p[1] : 255);
        default:
            return Colour(p, h.depth, alpha);
        }
    };
    // The alpha decision picks the format, and the fill gives any pixel the run-length loop never
    // reaches a defined colour.
    QImage image(h.width, h.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return fail(QStringLiteral("Not enough memory to decode the image."));
    image.fill(alpha ? Qt::transparent : Qt::black);
    const int64_t total = int64_t(h.width) * h.height;
    const auto store = [&](int64_t i, QRgb c)
    {
        // Pixel i counts in file order from the origin. With width 4 and height 3, i = 9 gives sx
        // = 1 and sy = 2, which lands on y = 0 bottom-up, y = 2 top-down, and x = 2 right-to-left.
        const int64_t sx = i % h.width, sy = i / h.width;
        const int x = int(h.rightToLeft() ? h.width - 1 - sx : sx);
        const int y = int(h.topDown() ? sy : h.height - 1 - sy);
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = c;
    };
    if (!h.rle())
    {
        // Uncompressed data must be complete; a short file is refused rather than shown in part.
        if (off + total * bytes > size) return fail(QStringLiteral("The TGA file ends before its pixels."));
        for (int64_t i = 0; i < total; ++i)
            store(i, pixelAt(d + off + i * bytes));
        return image;
    }
    // Run-length packets: a run repeats one pixel, a raw packet lists its pixels; 1 to 128 each.
    int64_t i = 0;
    while (i < total)
    {
        if (off >= size) break; // what is missing stays empty, as a cut-short file shows
        // The high bit marks a run, and the low seven bits are one less than the count: 0x83
        // repeats the next pixel 4 times, and 0x05 lists 6 pixels.
        const int packet = d[off++];
        const int count = (packet & 0x7F) + 1;
        if (packet & 0x80)
        {
            if (off + bytes > size) break;
            const QRgb c = pixelAt(d + off);
            off += bytes;
            // Counts are clamped to the pixels left, so a packet that overruns the image writes
            // nothing beyond it.
            for (int k = 0; k < count && i < total; ++k)
                store(i++, c);
        }
        else
        {
            // A raw packet cut off by the end of the file is dropped whole, leaving its pixels at
            // the fill colour.
            if (off + int64_t(count) * bytes > size) break;
            for (int k = 0; k < count && i < total; ++k, off += bytes)
                store(i++, pixelAt(d + off));
        }
    }
    return image;
}
} // namespace TgaImage
