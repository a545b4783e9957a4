// Windows metafiles: every record of a WMF or EMF file is walked before a drawing library
// sees it. Records must chain to the end-of-file record inside the file, and the arrays and
// bitmaps a record declares must lie inside that record.
#include "imagecontrol/ContainerWalk.h"
#include "imagecontrol/formats/PhotoFormats.h"

namespace ContainerWalk
{
namespace
{
QString Damaged(const char* format, const QString& what)
{
    return QStringLiteral("The %1 file is damaged: %2.").arg(QLatin1String(format), what);
}

// Message for a format whose drawing library this build leaves out; it is returned before the file
// is read.
QString NotOffered(const char* format, const char* library)
{
    return QStringLiteral("%1 images cannot be shown: this program was built without %2.")
        .arg(QLatin1String(format), QLatin1String(library));
}

// A device-independent bitmap inside a record: its header at `bmi` (`bmiBytes` long when
// known), its pixels `bitsBytes` long (at `bits`, or right after the header and its colours
// when `bits` is negative). Empty when it fits; else what is wrong.
QString CheckDib(CWindowReader& r, int64_t bmi, int64_t bmiBytes, int64_t bits, int64_t bitsBytes,
                 int64_t recordEnd)
{
    // Enough for a 40-byte info header; a 12-byte core header uses its first 12 bytes.
    uint8_t h[40];
    // Four bytes are read first to learn the header's size, which decides the layout of the fields
    // read next.
    if (!r.Read(bmi, h, 4) || bmi + 4 > recordEnd)
        return QStringLiteral("a bitmap header lies outside its record");
    const uint32_t size = Le32(h);
    int64_t width, height;
    int bpp;
    uint32_t compression = 0, colours = 0;
    if (size == 12)
    {
        if (bmi + 12 > recordEnd || !r.Read(bmi, h, 12))
            return QStringLiteral("a bitmap header lies outside its record");
        // The core header has 16-bit width and height, no compression field and 3-byte palette
        // entries.
        width = Le16(h + 4), height = Le16(h + 6), bpp = Le16(h + 10);
    }
    else if (size >= 40 && size <= 124)
    {
        // The whole declared header must lie in the record, though only its first 40 bytes are
        // read.
        if (bmi + size > recordEnd || !r.Read(bmi, h, 40))
            return QStringLiteral("a bitmap header lies outside its record");
        width = int32_t(Le32(h + 4)), height = int32_t(Le32(h + 8)), bpp = Le16(h + 14);
        compression = Le32(h + 16), colours = Le32(h + 32);
        if (height < 0) height = -height;
    }
    else
        return QStringLiteral("a bitmap has an unknown header");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return QStringLiteral("a bitmap has %1 bits per pixel").arg(bpp);
    if (const QString p = SizeProblem(width, height); !p.isEmpty()) return p;
    if (colours > 256 || (bpp > 8 && colours > 0x10000))
        return QStringLiteral("a bitmap declares too many colours");
    int64_t headerEnd = bmi + size + (compression == 3 && size == 40 ? 12 : 0);
    // A colour count of zero means 2^bpp entries; for example, 8 bits with a 40-byte header puts
    // the derived pixel start 40 + 1024 bytes after bmi.
    if (bpp <= 8) headerEnd += int64_t(colours ? colours : (1u << bpp)) * (size == 12 ? 3 : 4);
    // When the caller knows the header's length, as in EMF records, that length must also end
    // inside the record.
    if (bmiBytes >= 0 && bmi + bmiBytes > recordEnd)
        return QStringLiteral("a bitmap header lies outside its record");
    // WMF callers pass a negative bits, so the pixels are taken to start after the palette and run
    // to the end of the record.
    if (bits < 0)
    {
        bits = headerEnd;
        bitsBytes = recordEnd - bits;
    }
    if (bits < 0 || bitsBytes < 0 || bits + bitsBytes > recordEnd)
        return QStringLiteral("a bitmap lies outside its record");
    // Compressed pixels are read within their declared length by the libraries; plain rows must all be there.
    if ((compression == 0 || compression == 3) && ((width * bpp + 31) / 32) * 4 * height > bitsBytes)
        return QStringLiteral("a bitmap is longer than its record");
    // An empty result means the bitmap fits; callers wrap any other text in the file's damage
    // message.
    return QString();
}
} // namespace

ContainerCheck CheckWmf(CWindowReader& r, bool placeable)
{
    if (!PhotoFormats::Offered(PhotoFormats::Kind::Wmf)) return Refuse(NotOffered("WMF", "libwmf"));
    int64_t off = 0;
    QSize canvas;
    uint8_t h[22];
    if (placeable)
    {
        // The placeable header is 22 bytes, with a bounding box of four signed 16-bit values at
        // byte 6 and units per inch at byte 14.
        if (!r.Read(0, h, 22)) return Refuse(Damaged("WMF", QStringLiteral("its header is too short")));
        // Right minus left and bottom minus top are taken as signed values, so an inverted box
        // gives a negative size for SizeProblem to judge.
        const int64_t w = int64_t(int16_t(Le16(h + 10))) - int16_t(Le16(h + 6));
        const int64_t hh = int64_t(int16_t(Le16(h + 12))) - int16_t(Le16(h + 8));
        const int64_t inch = Le16(h + 14);
        if (inch == 0) return Refuse(Damaged("WMF", QStringLiteral("its header gives no scale")));
        // The box is scaled to 96 dots per inch: 1440 units at 1440 units per inch give 96 pixels.
        if (const QString p = SizeProblem(w * 96 / inch, hh * 96 / inch); !p.isEmpty()) return Refuse(p);
        canvas = QSize(int(w * 96 / inch), int(hh * 96 / inch));
        off = 22;
    }
    // The standard 18-byte header follows; its type must be 1 or 2 and its header size 9 16-bit
    // words.
    if (!r.Read(off, h, 18)) return Refuse(Damaged("WMF", QStringLiteral("its header is too short")));
    if ((Le16(h) != 1 && Le16(h) != 2) || Le16(h + 2) != 9)
        return Refuse(Damaged("WMF", QStringLiteral("its header is invalid")));
    // The drawing library allocates a buffer of the largest record the header declares.
    const int64_t maxRecord = int64_t(Le32(h + 12)) * 2;
    // The header's largest record is given in 16-bit words, hence the doubling; any record needs
    // at least 6 bytes for its size and function.
    if (maxRecord < 6 || !r.Fits(off + 18, maxRecord))
        return Refuse(Damaged("WMF", QStringLiteral("its header declares a record longer than the file")));
    off += 18;
    // Records follow one another until function 0. A record running past the file or past the
    // header's maximum refuses the file, so the walk stays inside it.
    for (int64_t index = 1;; ++index)
    {
        uint8_t rec[6];
        if (!r.Read(off, rec, 6))
            return Refuse(Damaged("WMF", QStringLiteral("it ends before its last record")));
        // Each record starts with its size in 16-bit words (4 bytes) and its function (2 bytes);
        // the parameters follow.
        const int64_t bytes = int64_t(Le32(rec)) * 2;
        const int function = Le16(rec + 4);
        if (bytes < 6 || !r.Fits(off, bytes))
            return Refuse(
                Damaged("WMF", QStringLiteral("record %1 declares %2 bytes, more than the file holds")
                                   .arg(index)
                                   .arg(bytes)));
        if (bytes > maxRecord)
            return Refuse(Damaged("WMF", QStringLiteral("record %1 is longer than its header allows").arg(index)));
        // The end record stops the walk; its length was checked but its parameters are not.
        if (function == 0) break;
        // needs(n) tells whether the first n parameter bytes lie inside the record.
        const int64_t p = off + 6, end = off + bytes, params = bytes - 6;
        uint8_t v[8];
        QString problem;
        const auto needs = [&](int64_t n) { return n <= params; };
        switch (function)
        {
        case 0x0324: // polygon
        case 0x0325: // polyline
            // A 16-bit point count is followed by points of two 16-bit coordinates each; 3 points
            // need 2 + 12 bytes.
            if (!needs(2) || !r.Read(p, v, 2) || !needs(2 + int64_t(Le16(v)) * 4))
                problem = QStringLiteral("a line lists more points than its record holds");
            break;
        case 0x0538: // poly-polygon
        {
            if (!needs(2) || !r.Read(p, v, 2))
            {
                problem = QStringLiteral("a shape is cut short");
                break;
            }
            // The parameters are the polygon count, one 16-bit point count per polygon, then all
            // the points.
            const int64_t polys = Le16(v);
            // The table of counts is bounded before it is read, so the loop below reads only
            // inside the record.
            if (!needs(2 + polys * 2))
            {
                problem = QStringLiteral("a shape lists more parts than its record holds");
                break;
            }
            int64_t points = 0;
            for (int64_t i = 0; i < polys && problem.isEmpty(); ++i)
            {
                if (!r.Read(p + 2 + i * 2, v, 2)) problem = QStringLiteral("a shape is cut short");
                points += Le16(v);
            }
            // For example, 2 polygons of 3 and 4 points need 2 + 4 + 28 = 34 parameter bytes.
            if (problem.isEmpty() && !needs(2 + polys * 2 + points * 4))
                problem = QStringLiteral("a shape lists more points than its record holds");
            break;
        }
        case 0x0521: // text out
            // The string length is rounded up to even and two 16-bit coordinates follow it: a
            // length of 5 needs 2 + 6 + 4 = 12 bytes.
            if (!needs(2) || !r.Read(p, v, 2) || !needs(2 + ((int64_t(Le16(v)) + 1) & ~int64_t(1)) + 4))
                problem = QStringLiteral("a text is longer than its record");
            break;
        case 0x0A32: // extended text out
        {
            if (!needs(8) || !r.Read(p, v, 8))
            {
                problem = QStringLiteral("a text is cut short");
                break;
            }
            // The first 8 parameter bytes hold two coordinates, the character count and the
            // options. If either option bit in 0x0006 is set, an 8-byte rectangle is counted
            // before the string.
            const int64_t count = Le16(v + 4);
            const int64_t rect = (Le16(v + 6) & 0x0006) ? 8 : 0;
            if (!needs(8 + rect + count)) problem = QStringLiteral("a text is longer than its record");
            break;
        }
        case 0x00F7: // create palette
        case 0x0037: // set palette entries
            // The entry count is the second 16-bit value; each entry takes 4 bytes.
            if (!needs(4) || !r.Read(p, v, 4) || !needs(4 + int64_t(Le16(v + 2)) * 4))
                problem = QStringLiteral("a palette is longer than its record");
            break;
        case 0x0F43: // stretch DIB
            // In these bitmap records the bitmap begins after a fixed run of parameter bytes (22,
            // 20, 16, 18 or 4) and is checked from there to the end of the record.
            if (!needs(22))
                problem = QStringLiteral("a bitmap record is cut short");
            else
                problem = CheckDib(r, p + 22, -1, -1, 0, end);
            break;
        case 0x0B41: // DIB stretch blit
            // This record's bitmap is checked only when its parameters exceed 22 bytes; shorter
            // records pass without one.
            if (params > 22) problem = CheckDib(r, p + 20, -1, -1, 0, end);
            break;
        case 0x0940: // DIB blit
            if (params > 18) problem = CheckDib(r, p + 16, -1, -1, 0, end);
            break;
        case 0x0D33: // set DIB bits to device
            if (!needs(18))
                problem = QStringLiteral("a bitmap record is cut short");
            else
                problem = CheckDib(r, p + 18, -1, -1, 0, end);
            break;
        case 0x0142: // DIB pattern brush
            // The style in the first parameter is read; a style of 3, or a style that cannot be
            // read, leaves the bitmap unchecked. Otherwise the bitmap starts 4 bytes in.
            if (!needs(4))
                problem = QStringLiteral("a brush record is cut short");
            else if (r.Read(p, v, 2) && Le16(v) != 3)
                problem = CheckDib(r, p + 4, -1, -1, 0, end);
            break;
        default:
            break;
        }
        if (!problem.isEmpty())
            return Refuse(Damaged("WMF", QStringLiteral("record %1: %2").arg(index).arg(problem)));
        // The next record starts right after this one; each record is at least 6 bytes, so off
        // always grows.
        off = end;
    }
    return Accept("wmf", canvas, 1);
}

ContainerCheck CheckEmf(CWindowReader& r)
{
    if (!PhotoFormats::Offered(PhotoFormats::Kind::Emf)) return Refuse(NotOffered("EMF", "libemf2svg"));
    uint8_t h[88];
    // The first record is the 88-byte header, with its length at byte 4 and an inclusive rectangle
    // of signed 32-bit bounds at bytes 8 to 23.
    if (!r.Read(0, h, 88)) return Refuse(Damaged("EMF", QStringLiteral("its header is too short")));
    const int64_t headerBytes = Le32(h + 4);
    // Inclusive bounds add one: left 0 and right 99 give a width of 100.
    const int64_t w = int64_t(int32_t(Le32(h + 16))) - int32_t(Le32(h + 8)) + 1;
    const int64_t hh = int64_t(int32_t(Le32(h + 20))) - int32_t(Le32(h + 12)) + 1;
    // The header length must be a multiple of 4, at least 88 and inside the file; the records
    // start right after it.
    if (headerBytes < 88 || (headerBytes & 3) || !r.Fits(0, headerBytes))
        return Refuse(Damaged("EMF", QStringLiteral("its header is invalid")));
    if (const QString p = SizeProblem(w, hh); !p.isEmpty()) return Refuse(p);
    int64_t off = headerBytes;
    // Numbering starts at 2 because the header counts as record 1.
    for (int64_t index = 2;; ++index)
    {
        uint8_t rec[8];
        if (!r.Read(off, rec, 8))
            return Refuse(Damaged("EMF", QStringLiteral("it ends before its last record")));
        const uint32_t type = Le32(rec);
        const int64_t bytes = Le32(rec + 4);
        // Each size includes the record's 8-byte type and size fields and must be a multiple of 4
        // inside the file, so the walk always advances and stays in the file.
        if (bytes < 8 || (bytes & 3) || !r.Fits(off, bytes))
            return Refuse(
                Damaged("EMF", QStringLiteral("record %1 declares %2 bytes, more than the file holds")
                                   .arg(index)
                                   .arg(bytes)));
        // Types outside 1 to 122 refuse the file, and type 14 ends the walk.
        if (type == 0 || type > 122)
            return Refuse(Damaged("EMF", QStringLiteral("record %1 has an unknown type").arg(index)));
        if (type == 14) break; // end of file
        const int64_t end = off + bytes;
        // Where the bitmaps of the bitmap records are described: header offset, header bytes,
        // pixel offset, pixel bytes, each relative to the record.
        int at[2] = {-1, -1};
        // Each slot is the record offset of the four bitmap fields; -1 marks no bitmap, and only
        // the mask and parallelogram blits have a second one.
        switch (type)
        {
        case 80:
        case 81:
            at[0] = 48;
            break; // set DIB bits, stretch DIB bits
        case 76:
        case 77:
        case 114:
        case 116:
            at[0] = 84;
            break; // blits, alpha blend, transparent blit
        case 78:
            at[0] = 84;
            at[1] = 112;
            break; // mask blit
        case 79:
            at[0] = 96;
            at[1] = 124;
            break; // parallelogram blit
        case 93:
        case 94:
            at[0] = 16;
            break; // mono and DIB pattern brushes
        default:
            break;
        }
        for (int slot : at)
        {
            if (slot < 0) continue;
            uint8_t d[16];
            // The four 32-bit fields must lie within the record.
            if (slot + 16 > bytes || !r.Read(off + slot, d, 16))
                return Refuse(Damaged("EMF", QStringLiteral("record %1 is cut short").arg(index)));
            const int64_t bmiOff = Le32(d), bmiBytes = Le32(d + 4), bitsOff = Le32(d + 8),
                          bitsBytes = Le32(d + 12);
            if (bmiBytes == 0) continue; // no bitmap: a plain fill
            // Each offset and length is bounded by the record length before being added to the
            // record start; CheckDib then checks both ranges against the record end.
            if (bmiOff > bytes || bitsOff > bytes || bitsBytes > bytes)
                return Refuse(
                    Damaged("EMF", QStringLiteral("record %1: a bitmap lies outside its record").arg(index)));
            if (const QString p = CheckDib(r, off + bmiOff, bmiBytes, off + bitsOff, bitsBytes, end);
                !p.isEmpty())
                return Refuse(Damaged("EMF", QStringLiteral("record %1: %2").arg(index).arg(p)));
        }
        off = end;
    }
    // The canvas comes from the header's bounds, not from what the records draw.
    return Accept("emf", QSize(int(w), int(hh)), 1);
}
} // namespace ContainerWalk
