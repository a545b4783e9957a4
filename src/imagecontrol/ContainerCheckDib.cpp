// BMP files and ICO/CUR directories (whose images are device-independent bitmaps or PNG).
#include "imagecontrol/ContainerWalk.h"

#include <algorithm>
#include <set>

#include <cstdlib>

namespace ContainerWalk
{
namespace
{
QString Damaged(const char* format, const QString& what)
{
    return QStringLiteral("The %1 file is damaged: %2.").arg(QLatin1String(format), what);
}

bool DepthKnown(int bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

int64_t RowBytes(int64_t width, int bpp)
{
    return ((width * bpp + 31) / 32) * 4;
}
} // namespace

ContainerCheck CheckBmp(CWindowReader& r)
{
    // Room for the 14-byte file header plus the largest info header accepted (124 bytes); the
    // first read takes 18 bytes, enough to reach the info header's size field.
    uint8_t h[14 + 124];
    if (!r.Read(0, h, 18)) return Refuse(Damaged("BMP", QStringLiteral("its header is too short")));
    const int64_t dataOffset = Le32(h + 10);
    const uint32_t dib = Le32(h + 14);
    // 12 is the short core header with 16-bit fields; 40 to 124 cover the longer headers, whose
    // fields read below all lie within their first 40 bytes.
    if (dib != 12 && (dib < 40 || dib > 124))
        return Refuse(Damaged("BMP", QStringLiteral("its header has an unknown size")));
    if (!r.Read(14, h + 14, dib))
        return Refuse(Damaged("BMP", QStringLiteral("its header is longer than the file")));
    int64_t width, height;
    int bpp;
    uint32_t compression = 0, coloursUsed = 0;
    int paletteEntry = 4;
    if (dib == 12)
    {
        width = Le16(h + 18);
        height = Le16(h + 20);
        bpp = Le16(h + 24);
        paletteEntry = 3;
    }
    else
    {
        width = int32_t(Le32(h + 18));
        height = int32_t(Le32(h + 22));
        bpp = Le16(h + 28);
        compression = Le32(h + 30);
        coloursUsed = Le32(h + 46);
    }
    height = std::llabs(height); // negative: stored top-down
    if (!DepthKnown(bpp)) return Refuse(Damaged("BMP", QStringLiteral("it has %1 bits per pixel").arg(bpp)));
    // Run-length compression is accepted only with the depth it is defined for: method 1 with 8
    // bits, method 2 with 4 bits.
    const bool rle = (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4);
    // 3: colour masks; 6: colour and alpha masks.
    if (compression != 0 && compression != 3 && compression != 6 && !rle)
        return Refuse(Damaged("BMP", QStringLiteral("its compression is not supported")));
    if (const QString p = SizeProblem(width, height); !p.isEmpty()) return Refuse(p);
    int64_t headerEnd = 14 + dib;
    // Only the 40-byte header keeps its masks outside itself: three 4-byte masks for compression
    // 3, four for compression 6. Longer headers hold them inside.
    if (dib == 40 && (compression == 3 || compression == 6)) headerEnd += compression == 6 ? 16 : 12; // masks follow the header
    if (bpp <= 8)
    {
        // A colour count of zero means the full palette of the depth, 2^bpp entries.
        int64_t colours = coloursUsed ? coloursUsed : (int64_t(1) << bpp);
        if (colours > 256)
            return Refuse(Damaged("BMP", QStringLiteral("its palette declares %1 colours").arg(colours)));
        // A palette shorter than its depth declares ends where the pixels begin (old OS/2 files).
        if (dataOffset > headerEnd) colours = std::min(colours, (dataOffset - headerEnd) / paletteEntry);
        // With a 40-byte header, 8 bits and a data offset of 566, (566 - 54) / 4 = 128 colours
        // fit, so 512 palette bytes are counted, not 1024.
        headerEnd += colours * paletteEntry;
    }
    if (!r.Fits(0, headerEnd))
        return Refuse(Damaged("BMP", QStringLiteral("its palette is longer than the file")));
    // An offset of zero is taken to mean the pixels follow the palette directly.
    const int64_t data = dataOffset ? dataOffset : headerEnd;
    if (!r.Fits(data, 1))
        return Refuse(Damaged("BMP", QStringLiteral("its pixels start beyond the end of the file")));
    // Compressed pixels have no fixed length, so only plain pixels are measured.
    if (!rle)
    {
        // The last row may lack its padding; every other row must be there.
        const int64_t need = (height - 1) * RowBytes(width, bpp) + (width * bpp + 7) / 8;
        // Width 10 at 24 bits and height 3 needs 2 × 32 + 30 = 94 bytes from the data offset,
        // since RowBytes pads each full row to 32.
        if (!r.Fits(data, need))
            return Refuse(Damaged("BMP", QStringLiteral("its pixels are longer than the file")));
    }
    // The height was made positive above, so the size is the stored one whichever row order the
    // file uses.
    return Accept("bmp", QSize(int(width), int(height)), 1);
}

ContainerCheck CheckIco(CWindowReader& r)
{
    uint8_t h[6];
    // The 6-byte directory header ends with the entry count at byte 4; each 16-byte entry follows
    // it.
    if (!r.Read(0, h, 6)) return Refuse(Damaged("icon", QStringLiteral("its header is too short")));
    const int count = Le16(h + 4);
    if (count == 0) return Refuse(Damaged("icon", QStringLiteral("it holds no image")));
    // The whole directory is bounded before any entry is read, so even a count of 65535 keeps
    // every entry read inside the file.
    if (!r.Fits(6, int64_t(count) * 16))
        return Refuse(Damaged("icon", QStringLiteral("its directory is longer than the file")));
    QSize first;
    std::set<std::pair<int64_t, int64_t>> walked; // images several entries share are checked once
    for (int i = 0; i < count; ++i)
    {
        uint8_t e[16];
        if (!r.Read(6 + int64_t(i) * 16, e, 16))
            return Refuse(Damaged("icon", QStringLiteral("its directory is longer than the file")));
        // Each entry gives its image's length at byte 8 and its offset from the start of the file
        // at byte 12.
        const int64_t bytes = Le32(e + 8), offset = Le32(e + 12);
        if (bytes < 8 || !r.Fits(offset, bytes))
            return Refuse(Damaged("icon", QStringLiteral("image %1 lies outside the file").arg(i + 1)));
        // A repeated (offset, length) pair skips the walk, though it was bounded above; it still
        // counts toward the frames reported.
        if (!walked.insert({offset, bytes}).second) continue;
        uint8_t d[40];
        if (!r.Read(offset, d, 8))
            return Refuse(Damaged("icon", QStringLiteral("image %1 lies outside the file").arg(i + 1)));
        static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (std::memcmp(d, png, 8) == 0)
        {
            // An embedded PNG is checked only within its entry's bounds; the first image walked,
            // PNG or bitmap, sets the reported canvas.
            const ContainerCheck inner = CheckPng(r, offset, offset + bytes, false);
            if (!inner.ok) return inner;
            if (!first.isValid()) first = inner.canvas;
            continue;
        }
        if (!r.Read(offset, d, 40))
            return Refuse(Damaged("icon", QStringLiteral("image %1 lies outside the file").arg(i + 1)));
        const uint32_t headerSize = Le32(d);
        // The height in an icon's bitmap header covers the image and its mask stacked, so half of
        // it is the image's height.
        const int64_t width = int32_t(Le32(d + 4)), height = std::llabs(int64_t(int32_t(Le32(d + 8)))) / 2;
        const int bpp = Le16(d + 14);
        const uint32_t coloursUsed = Le32(d + 32);
        if (headerSize < 40 || headerSize > 124)
            return Refuse(Damaged("icon", QStringLiteral("image %1 has an unknown header").arg(i + 1)));
        if (!DepthKnown(bpp))
            return Refuse(
                Damaged("icon", QStringLiteral("image %1 has %2 bits per pixel").arg(i + 1).arg(bpp)));
        if (const QString p = SizeProblem(width, height); !p.isEmpty()) return Refuse(p);
        // The header, the padded colour rows and the palette are counted from the entry's offset;
        // for example, 32×32 at 32 bits with a 40-byte header needs 40 + 128 × 32 = 4136 bytes.
        int64_t need = headerSize + RowBytes(width, bpp) * height;
        if (bpp <= 8)
        {
            const int64_t colours = coloursUsed ? coloursUsed : (int64_t(1) << bpp);
            if (colours > 256)
                return Refuse(
                    Damaged("icon", QStringLiteral("image %1 declares %2 colours").arg(i + 1).arg(colours)));
            need += colours * 4;
        }
        if (!r.Fits(offset, need))
            return Refuse(Damaged(
                "icon", QStringLiteral("the pixels of image %1 are longer than the file").arg(i + 1)));
        if (!first.isValid()) first = QSize(int(width), int(height));
    }
    // The frame count is the directory's count, shared entries included.
    return Accept("ico", first, count);
}
} // namespace ContainerWalk
