// TIFF and BigTIFF: the chain of directories (pages), every tag's data, and the strips or
// tiles each page is made of must lie inside the file.
#include "imagecontrol/ContainerWalk.h"
#include "imagecontrol/ImageLimits.h"

#include <algorithm>
#include <set>

namespace ContainerWalk
{
namespace
{
// Builds the refusal text shared by every damage case, so each message begins with the same
// sentence about the TIFF file.
QString Damaged(const QString& what)
{
    return QStringLiteral("The TIFF file is damaged: %1.").arg(what);
}

// Bytes per value of a field type. It returns 0 for types it does not know, and the directory walk
// skips entries of those types.
int TypeSize(int type)
{
    switch (type)
    {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

// One directory entry as the walk keeps it. A default Field has count 0, so a tag that never
// appeared reads as absent.
struct Field
{
    int type = 0;
    uint64_t count = 0;
    int64_t at = 0; // where the values are: inside the entry or at the offset it names
};

// Reads integers in the file's byte order and counts value reads against its own budget, m_budget.
// That budget is separate from the reader's.
class CTiffWalk
{
  public:
    CTiffWalk(CWindowReader& r, bool le, bool big) : m_r(r), m_le(le), m_big(big) {}

    // Any width other than 1, 2 or 4 is read as 8 bytes.
    uint64_t U(const uint8_t* p, int bytes) const
    {
        switch (bytes)
        {
        case 1:
            return *p;
        case 2:
            return m_le ? Le16(p) : Be16(p);
        case 4:
            return m_le ? Le32(p) : Be32(p);
        default:
            return m_le ? Le64(p) : Be64(p);
        }
    }
    // Value i of an integer field; false when it cannot be read or the work budget is spent.
    bool Value(const Field& f, uint64_t i, uint64_t* out)
    {
        const int size = TypeSize(f.type);
        // Each read value costs one unit of budget before it is read. Once m_budget drops below
        // zero, every later call fails.
        if (size == 0 || size > 8 || i >= f.count || --m_budget < 0) return false;
        uint8_t b[8];
        if (!m_r.Read(f.at + int64_t(i) * size, b, size)) return false;
        *out = U(b, size);
        return true;
    }
    bool BudgetLeft() const { return m_budget >= 0; }

    CWindowReader& m_r;
    bool m_le, m_big;
    int64_t m_budget = 0;
};

// Tags whose whole data block must lie inside the file. The data of other tags is only read value
// by value, and a failed read leaves the default in place.
bool IsLayoutTag(int tag)
{
    switch (tag)
    {
    case 258:
    case 273:
    case 279:
    case 320:
    case 324:
    case 325:
    case 338:
        return true;
    default:
        return false;
    }
}
} // namespace

// Follows the directory chain from the header, checks each page's tags and its strips or tiles,
// and accepts with the first page's size and the page count.
ContainerCheck CheckTiff(CWindowReader& r)
{
    uint8_t h[16];
    if (!r.Read(0, h, 8)) return Refuse(Damaged(QStringLiteral("its header is too short")));
    const bool le = h[0] == 'I';
    // 'I' in the first byte selects little-endian, anything else big-endian. A version of 43
    // selects BigTIFF.
    CTiffWalk w(r, le, (le ? Le16(h + 2) : Be16(h + 2)) == 43);
    // The budget allows at least 2^20 value reads. For a 10 MB file it allows half the file size,
    // about 5 million.
    w.m_budget = std::max<int64_t>(int64_t(1) << 20, r.Size() / 2);
    // A classic entry is a 2-byte tag, 2-byte type, 4-byte count and 4-byte value or offset, 12
    // bytes in all. In BigTIFF the count and the value or offset are 8 bytes each, giving 20.
    const int entrySize = w.m_big ? 20 : 12, countSize = w.m_big ? 8 : 2, offsetSize = w.m_big ? 8 : 4;
    uint64_t next;
    if (w.m_big)
    {
        // The BigTIFF header is 16 bytes. Its offset size at byte 4 must be 8, and the first
        // directory offset follows at byte 8.
        if (!r.Read(0, h, 16) || w.U(h + 4, 2) != 8)
            return Refuse(Damaged(QStringLiteral("its header is invalid")));
        next = w.U(h + 8, 8);
    }
    else
        next = w.U(h + 4, 4);
    std::set<uint64_t> seen;
    int pages = 0;
    QSize first;
    while (next != 0 && pages < 65535)
    {
        // Revisiting an offset ends the walk. The pages counted so far stand.
        if (!seen.insert(next).second) break; // the chain loops; the decoder stops there too
        const int page = pages + 1;
        uint8_t c[8];
        if (next > uint64_t(r.Size()) || !r.Read(int64_t(next), c, countSize))
            return Refuse(Damaged(QStringLiteral("directory %1 lies outside the file").arg(page)));
        const uint64_t n = w.U(c, countSize);
        const int64_t entries = int64_t(next) + countSize;
        // Capping n at the file size divided by the entry size keeps n * entrySize from
        // overflowing before Fits runs.
        if (n == 0 || n > uint64_t(r.Size()) / entrySize ||
            !r.Fits(entries, int64_t(n) * entrySize + offsetSize))
            return Refuse(Damaged(QStringLiteral("directory %1 is longer than the file").arg(page)));
        // When a tag is absent, one sample of one bit is assumed.
        int64_t width = 0, height = 0, tileWidth = 0, tileHeight = 0, samples = 1, bits = 1;
        Field stripOffsets, stripCounts, tileOffsets, tileCounts;
        for (uint64_t i = 0; i < n; ++i)
        {
            uint8_t e[20];
            const int64_t at = entries + int64_t(i) * entrySize;
            if (!r.Read(at, e, entrySize))
                return Refuse(Damaged(QStringLiteral("directory %1 is longer than the file").arg(page)));
            const int tag = int(w.U(e, 2));
            Field f;
            f.type = int(w.U(e + 2, 2));
            f.count = w.U(e + 4, offsetSize);
            const int size = TypeSize(f.type);
            if (size == 0) continue; // the decoder skips tags of unknown types
            // The same cap keeps count * size from overflowing int64.
            if (f.count > uint64_t(r.Size()) / size)
                return Refuse(
                    Damaged(QStringLiteral("tag %1 of page %2 declares more data than the file holds")
                                .arg(tag)
                                .arg(page)));
            const int64_t bytes = int64_t(f.count) * size;
            // Data that fits in the value field stays inside the entry, at byte 8 of a classic
            // entry or byte 12 of a BigTIFF one. For example, two 2-byte values make 4 bytes,
            // which is inline in classic TIFF.
            f.at = bytes <= offsetSize ? at + 4 + offsetSize : int64_t(w.U(e + 4 + offsetSize, offsetSize));
            if (IsLayoutTag(tag) && (f.at < 0 || !r.Fits(f.at, bytes)))
                return Refuse(
                    Damaged(QStringLiteral("tag %1 of page %2 lies outside the file").arg(tag).arg(page)));
            uint64_t v = 0;
            switch (tag)
            {
            case 256:
                if (w.Value(f, 0, &v)) width = int64_t(v);
                break;
            case 257:
                if (w.Value(f, 0, &v)) height = int64_t(v);
                break;
            case 258:
                if (w.Value(f, 0, &v)) bits = int64_t(v);
                break;
            case 277:
                if (w.Value(f, 0, &v)) samples = int64_t(v);
                break;
            case 322:
                if (w.Value(f, 0, &v)) tileWidth = int64_t(v);
                break;
            case 323:
                if (w.Value(f, 0, &v)) tileHeight = int64_t(v);
                break;
            case 273:
                stripOffsets = f;
                break;
            case 279:
                stripCounts = f;
                break;
            case 324:
                tileOffsets = f;
                break;
            case 325:
                tileCounts = f;
                break;
            default:
                break;
            }
        }
        // A row holds width * ceil(samples * bits / 8) bytes. For example, 1000x1000 with 3
        // samples of 8 bits gives 3 bytes per pixel, or 3,000,000 bytes checked against the limit.
        if (const QString p = SizeProblem(width, height); !p.isEmpty()) return Refuse(p);
        // The decoder holds a row or a tile of every sample at once: keep that within the memory limit.
        if (samples < 1 || samples > 64 || bits < 1 || bits > 64 ||
            width * height * ((samples * bits + 7) / 8) > ImageLimits::kMaxDecodeBytes)
            return Refuse(QStringLiteral("The image needs more memory to decode than the limit allows."));
        // Tile offsets decide the layout. Without them the strip fields are used.
        const bool tiled = tileOffsets.count > 0;
        if (tiled &&
            (tileWidth <= 0 || tileHeight <= 0 || tileWidth * tileHeight > ImageLimits::kMaxImagePixels))
            return Refuse(Damaged(QStringLiteral("the tiles of page %1 are %2x%3 pixels")
                                      .arg(page)
                                      .arg(tileWidth)
                                      .arg(tileHeight)));
        const Field& offsets = tiled ? tileOffsets : stripOffsets;
        const Field& counts = tiled ? tileCounts : stripCounts;
        if (offsets.count == 0) return Refuse(Damaged(QStringLiteral("page %1 has no image data").arg(page)));
        // Without byte counts the decoder estimates them within the file itself.
        const uint64_t pieces = counts.count ? std::min(offsets.count, counts.count) : 0;
        for (uint64_t i = 0; i < pieces; ++i)
        {
            uint64_t o = 0, len = 0;
            if (!w.Value(offsets, i, &o) || !w.Value(counts, i, &len))
            {
                // A spent budget is reported apart from an unreadable value, so a huge piece list
                // is not called unreadable.
                if (!w.BudgetLeft())
                    return Refuse(Damaged(QStringLiteral("it has too many strips or tiles to check")));
                return Refuse(Damaged(QStringLiteral("the layout of page %1 cannot be read").arg(page)));
            }
            // Empty pieces are not checked.
            if (len == 0) continue;
            // This is written as len > size - o so that o + len cannot overflow. With a 100-byte
            // file, o = 90 and len = 20 fail, because 20 > 10.
            if (o > uint64_t(r.Size()) || len > uint64_t(r.Size()) - o)
                return Refuse(Damaged(QStringLiteral("%1 %2 of page %3 lies outside the file")
                                          .arg(tiled ? QStringLiteral("tile") : QStringLiteral("strip"))
                                          .arg(i + 1)
                                          .arg(page)));
        }
        // The canvas is the first accepted page's size.
        if (!first.isValid()) first = QSize(int(width), int(height));
        ++pages;
        uint8_t nx[8];
        // The next offset follows the entries, which Fits has already placed inside the file. If
        // this read fails, the walk ends with the pages found so far.
        if (!r.Read(entries + int64_t(n) * entrySize, nx, offsetSize)) break;
        next = w.U(nx, offsetSize);
    }
    if (!pages) return Refuse(Damaged(QStringLiteral("it holds no page")));
    return Accept("tiff", first, pages);
}
} // namespace ContainerWalk
