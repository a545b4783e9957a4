/*
 * Walks a HEIF/AVIF file's boxes, without decoding anything, to describe its primary image for the
 * container check. ReadHeifLayout finds ftyp and the first top-level meta, then collects pitm,
 * iprp (ipco, ipma), iloc, iinf, iref and idat from it. iinf and idat are read during that walk,
 * before iloc is parsed, so the EXIF item and idat's size are known when extents are walked. Every
 * box header passes through ReadBox, which keeps each box inside its parent. Counts are capped, so
 * a damaged file cannot make loops or tables grow without bound.
 */
#include "imagecontrol/formats/HeifBoxes.h"

#include <cmath>
#include <vector>

using namespace ContainerWalk;

namespace
{
// Caps the top-level, meta and iref walks. Item-level walks and tables use kMaxItems instead.
constexpr int kMaxBoxes = 4096;       // boxes walked in one container
constexpr uint32_t kMaxItems = 65536; // items, properties and associations

// A parsed box header: the type as four chars plus a terminator, then body start and end, both as
// offsets in the reader.
struct Box
{
    char type[5] = {};
    int64_t body = 0; // first byte after the header
    int64_t end = 0;
};

QString Damaged(const QString& what)
{
    return QStringLiteral("The HEIF file is damaged: %1.").arg(what);
}

// Reads the box header at `off` inside [.., limit); empty reason when it fits.
QString ReadBox(CWindowReader& r, int64_t off, int64_t limit, Box* box)
{
    // Sixteen bytes hold the eight-byte header plus the 64-bit size that follows it when the
    // 32-bit size is 1.
    uint8_t h[16];
    if (off + 8 > limit || !r.Read(off, h, 8)) return Damaged(QStringLiteral("a box at byte %1 is cut short").arg(off));
    uint64_t size = Be32(h);
    int64_t header = 8;
    if (size == 1)
    {
        if (off + 16 > limit || !r.Read(off + 8, h + 8, 8))
            return Damaged(QStringLiteral("a box at byte %1 is cut short").arg(off));
        size = Be64(h + 8);
        header = 16;
    }
    else if (size == 0)
        size = uint64_t(limit - off);
    // A size of 0 has already become "up to limit". The box must be at least its own header and
    // stay inside its parent: e.g. off 100, limit 150 and a declared size of 60 are refused, since
    // 60 > 50.
    if (size < uint64_t(header) || size > uint64_t(limit - off))
        return Damaged(QStringLiteral("the box at byte %1 declares %2 bytes, more than it may hold").arg(off).arg(size));
    std::memcpy(box->type, h + 4, 4);
    box->body = off + header;
    box->end = off + int64_t(size);
    return QString();
}

bool Is(const Box& b, const char* type) { return std::memcmp(b.type, type, 4) == 0; }

// Big-endian unsigned of 0, 4 or 8 bytes (iloc fields), advancing *off.
bool ReadSized(CWindowReader& r, int64_t* off, int64_t end, int bytes, uint64_t* value)
{
    *value = 0;
    // A width of 0 reads nothing and yields 0, which is how iloc marks a field as absent.
    if (bytes == 0) return true;
    // Only widths 2, 4 and 8 are read. Any other width, or one that runs past end, fails with
    // *value 0 and *off unchanged.
    if ((bytes != 2 && bytes != 4 && bytes != 8) || *off + bytes > end) return false;
    uint8_t b[8];
    if (!r.Read(*off, b, bytes)) return false;
    *value = bytes == 2 ? Be16(b) : bytes == 4 ? Be32(b) : Be64(b);
    *off += bytes;
    return true;
}

// Only the property's box is kept; its bytes are read again when associations are walked.
struct Property
{
    Box box;
};

// Filled across the whole meta walk. ReadIloc relies on exifItem and idatSize being set before it
// runs.
struct Meta
{
    uint32_t primary = 0;
    std::vector<Property> properties; // ipco, index 1 = [0]
    std::vector<uint16_t> primaryProps;
    std::vector<uint32_t> alphaItems; // items whose auxC names alpha
    // Pairs of item id and 1-based property index, in ipma order. Index 0 is passed over later.
    std::vector<std::pair<uint32_t, uint16_t>> associations;
    // Stays -1 when no idat box was seen; iloc construction method 1 then gets a limit of 0.
    int64_t idatSize = -1;
    uint32_t exifItem = 0;      // the item holding EXIF data, 0 when none
    int64_t exifOffset = -1;    // where it lies in the file
    int64_t exifLength = 0;
};

// Lists ipco's child boxes in order without parsing them, so ipma index k names properties[k-1].
QString ReadIpco(CWindowReader& r, const Box& ipco, Meta* m)
{
    int64_t off = ipco.body;
    for (int n = 0; off < ipco.end; ++n)
    {
        if (n >= int(kMaxItems)) return Damaged(QStringLiteral("it holds too many properties"));
        Box b;
        if (QString p = ReadBox(r, off, ipco.end, &b); !p.isEmpty()) return p;
        m->properties.push_back({b});
        off = b.end;
    }
    return QString();
}

QString ReadIpma(CWindowReader& r, const Box& ipma, Meta* m)
{
    uint8_t h[8];
    if (!r.Read(ipma.body, h, 8) || ipma.body + 8 > ipma.end) return Damaged(QStringLiteral("its property table is cut short"));
    // The header is a version byte, then three flag bytes whose lowest bit widens indexes from 7
    // to 15 bits, then the entry count.
    const int version = h[0];
    const bool wide = h[3] & 1;
    const uint32_t count = Be32(h + 4);
    if (count > kMaxItems) return Damaged(QStringLiteral("it holds too many items"));
    int64_t off = ipma.body + 8;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t e[5];
        // Version 0 uses 16-bit item ids; later versions use 32-bit ones.
        const int idBytes = version < 1 ? 2 : 4;
        if (off + idBytes + 1 > ipma.end || !r.Read(off, e, idBytes + 1))
            return Damaged(QStringLiteral("its property table is cut short"));
        const uint32_t item = idBytes == 2 ? Be16(e) : Be32(e);
        const int n = e[idBytes];
        off += idBytes + 1;
        for (int k = 0; k < n; ++k)
        {
            uint8_t a[2];
            if (off + (wide ? 2 : 1) > ipma.end || !r.Read(off, a, wide ? 2 : 1))
                return Damaged(QStringLiteral("its property table is cut short"));
            // The top bit is the essential flag and is masked away: e.g. wide bytes 0x80 0x05 give
            // index 5.
            const uint16_t index = wide ? (Be16(a) & 0x7FFF) : (a[0] & 0x7F);
            off += wide ? 2 : 1;
            // The cap counts associations over all items together, not per item.
            if (m->associations.size() >= kMaxItems) return Damaged(QStringLiteral("it holds too many properties"));
            m->associations.emplace_back(item, index);
        }
    }
    return QString();
}

QString ReadIloc(CWindowReader& r, const Box& iloc, Meta& m, int64_t fileSize, bool checkExtents)
{
    uint8_t h[8];
    if (iloc.body + 8 > iloc.end || !r.Read(iloc.body, h, 8)) return Damaged(QStringLiteral("its item locations are cut short"));
    const int version = h[0];
    if (version > 2) return Damaged(QStringLiteral("its item locations have an unknown layout"));
    // Field widths come in nibbles: byte 0x44 gives 4-byte offsets and 4-byte lengths. An index
    // field exists only from version 1.
    const int offsetSize = h[4] >> 4, lengthSize = h[4] & 15, baseSize = h[5] >> 4;
    const int indexSize = version >= 1 ? (h[5] & 15) : 0;
    // Skips version/flags and the two width bytes to the item count, which is 16-bit before
    // version 2 and 32-bit from it.
    int64_t off = iloc.body + 6;
    uint64_t count = 0;
    if (!ReadSized(r, &off, iloc.end, version < 2 ? 2 : 4, &count) || count > kMaxItems)
        return Damaged(QStringLiteral("its item locations are cut short"));
    for (uint64_t i = 0; i < count; ++i)
    {
        uint64_t item = 0, method = 0, ref = 0, base = 0, extents = 0;
        bool ok = ReadSized(r, &off, iloc.end, version < 2 ? 2 : 4, &item);
        if (ok && version >= 1) ok = ReadSized(r, &off, iloc.end, 2, &method);
        // Only the low four bits carry the construction method; version 0 leaves it 0, meaning the
        // file itself.
        method &= 15;
        ok = ok && ReadSized(r, &off, iloc.end, 2, &ref) && ReadSized(r, &off, iloc.end, baseSize, &base) &&
             ReadSized(r, &off, iloc.end, 2, &extents);
        if (!ok) return Damaged(QStringLiteral("its item locations are cut short"));
        // Each extent takes room in the box: more than fit, or repeated extents that take none, are refused.
        const int extentBytes = indexSize + offsetSize + lengthSize;
        if (extentBytes == 0 ? extents > 1 : extents > uint64_t(iloc.end - off) / uint64_t(extentBytes))
            return Damaged(QStringLiteral("item %1 declares more extents than its locations hold").arg(item));
        // The reader's budget is charged by the extent count before any extent is read, so a huge
        // count stops with the budget's reason.
        if (!r.Charge(int64_t(extents))) return CWindowReader::OverBudgetReason();
        for (uint64_t e = 0; e < extents; ++e)
        {
            uint64_t index = 0, eoff = 0, elen = 0;
            if (!ReadSized(r, &off, iloc.end, indexSize, &index) || !ReadSized(r, &off, iloc.end, offsetSize, &eoff) ||
                !ReadSized(r, &off, iloc.end, lengthSize, &elen))
                return Damaged(QStringLiteral("its item locations are cut short"));
            // Only the first extent of the EXIF item stored in the file is taken. Base plus offset
            // is checked against the file size by subtracting first, so the sum cannot wrap.
            if (e == 0 && item == m.exifItem && item && method == 0 && base <= uint64_t(fileSize) &&
                eoff <= uint64_t(fileSize) - base)
                m.exifOffset = int64_t(base + eoff), m.exifLength = int64_t(elen);
            // Method 0 extents are bounded by the whole file, method 1 by idat's body size.
            const int64_t limit = method == 0 ? fileSize : method == 1 ? std::max<int64_t>(m.idatSize, 0) : -1;
            // With checkExtents false the walk still runs to find EXIF but refuses nothing. The
            // test below subtracts step by step so no sum wraps: e.g. limit 1000, base 200, offset
            // 700 and length 200 fail, since 200 > 100.
            if (limit < 0 || !checkExtents) continue; // taken from another item: checked where that item lies
            // A zero length means "to the end" (of the file or of idat).
            if (base > uint64_t(limit) || eoff > uint64_t(limit) - base || elen > uint64_t(limit) - base - eoff)
                return Damaged(QStringLiteral("item %1 lies beyond the end of the file").arg(item));
        }
    }
    return QString();
}

// The first item of type Exif.
QString ReadIinf(CWindowReader& r, const Box& iinf, Meta* m)
{
    uint8_t v;
    if (!r.Read(iinf.body, &v, 1)) return Damaged(QStringLiteral("its item list is cut short"));
    // Skips version/flags and the entry count (16-bit in version 0, else 32-bit) to the first
    // infe.
    int64_t off = iinf.body + 4 + (v == 0 ? 2 : 4);
    for (int n = 0; off < iinf.end; ++n)
    {
        if (n >= int(kMaxItems)) return Damaged(QStringLiteral("it holds too many items"));
        Box b;
        if (QString p = ReadBox(r, off, iinf.end, &b); !p.isEmpty()) return p;
        uint8_t e[16];
        // Only infe version 2 or later carries an item type. Version 2 has a 16-bit id with the
        // type at body byte 8; version 3 has a 32-bit id with the type at byte 10.
        if (Is(b, "infe") && b.end - b.body >= 12 && r.Read(b.body, e, 12) && e[0] >= 2)
        {
            const bool wide = e[0] >= 3;
            if (b.end - b.body >= (wide ? 14 : 12) && r.Read(b.body, e, wide ? 14 : 12))
            {
                const uint32_t id = wide ? Be32(e + 4) : Be16(e + 4);
                const uint8_t* type = e + (wide ? 10 : 8);
                // Once exifItem is non-zero it is kept, so the first Exif item wins.
                if (!m->exifItem && std::memcmp(type, "Exif", 4) == 0) m->exifItem = id;
            }
        }
        off = b.end;
    }
    return QString();
}

// EXIF data: four bytes give the offset of the TIFF header after them.
int OrientationOfExif(CWindowReader& r, const Meta& m)
{
    // Yields 1, meaning upright, when no EXIF location was found or its length is under 12 bytes
    // or over 256 KiB; this bound keeps a declared length from forcing a large allocation.
    if (m.exifOffset < 0 || m.exifLength < 12 || m.exifLength > 256 * 1024) return 1;
    std::vector<uint8_t> data(static_cast<size_t>(m.exifLength));
    if (!r.Read(m.exifOffset, data.data(), m.exifLength)) return 1;
    const uint32_t skip = Be32(data.data());
    // The skip must leave the 4-byte prefix inside the data: e.g. length 100 with skip 90 passes
    // and hands on 6 bytes, too few for a TIFF header, so 1 comes back.
    if (skip > uint64_t(m.exifLength) - 4) return 1;
    return HeifExifOrientation(data.data() + 4 + skip, m.exifLength - 4 - skip);
}

// Item ids named by iref references of `type`: the referring item (from) or the referred (to).
QString ReadIref(CWindowReader& r, const Box& iref, std::vector<uint32_t>* hidden)
{
    uint8_t v;
    if (!r.Read(iref.body, &v, 1)) return Damaged(QStringLiteral("its item references are cut short"));
    const int idBytes = v == 0 ? 2 : 4;
    // Skips version and flags to the first reference box; each box's type is the kind of
    // reference.
    int64_t off = iref.body + 4;
    for (int n = 0; off < iref.end; ++n)
    {
        if (n >= kMaxBoxes) return Damaged(QStringLiteral("it holds too many item references"));
        Box b;
        if (QString p = ReadBox(r, off, iref.end, &b); !p.isEmpty()) return p;
        int64_t q = b.body;
        uint64_t from = 0, refs = 0;
        if (!ReadSized(r, &q, b.end, idBytes, &from) || !ReadSized(r, &q, b.end, 2, &refs))
            return Damaged(QStringLiteral("its item references are cut short"));
        // thmb and auxl record the referring item, and dimg records each referred item; other
        // kinds are read past.
        if (Is(b, "thmb") || Is(b, "auxl")) hidden->push_back(uint32_t(from));
        for (uint64_t k = 0; k < refs; ++k)
        {
            uint64_t to = 0;
            if (!ReadSized(r, &q, b.end, idBytes, &to)) return Damaged(QStringLiteral("its item references are cut short"));
            if (Is(b, "dimg")) hidden->push_back(uint32_t(to));
        }
        off = b.end;
    }
    return QString();
}
} // namespace

int HeifExifOrientation(const uint8_t* t, int64_t n)
{
    if (n < 8) return 1;
    // TIFF byte order: II is little-endian, MM big-endian, and anything else yields 1.
    const bool le = t[0] == 'I' && t[1] == 'I';
    if (!le && !(t[0] == 'M' && t[1] == 'M')) return 1;
    const auto u16 = [&](int64_t o) { return le ? Le16(t + o) : Be16(t + o); };
    const auto u32 = [&](int64_t o) { return le ? Le32(t + o) : Be32(t + o); };
    const int64_t ifd = u32(4);
    // The first IFD must start after the 8-byte header and leave room for its 2-byte entry count.
    if (ifd < 8 || ifd + 2 > n) return 1;
    const int count = u16(ifd);
    // Entries are 12 bytes each. The loop ends at the declared count or at the last whole entry
    // within n, whichever comes first.
    for (int i = 0; i < count && ifd + 2 + int64_t(i + 1) * 12 <= n; ++i)
    {
        const int64_t e = ifd + 2 + int64_t(i) * 12;
        // Tag 0x0112 holds orientation as a short at entry byte 8; values outside 1 to 8 count as
        // 1.
        if (u16(e) == 0x0112)
        {
            const int v = u16(e + 8);
            return v >= 1 && v <= 8 ? v : 1;
        }
    }
    return 1;
}

bool IsHeifSignature(const uint8_t* h, int64_t n)
{
    // Only the major brand at bytes 8 to 11 is compared, so a file whose HEIF brand appears only
    // among its compatible brands is not matched.
    if (n < 12 || std::memcmp(h + 4, "ftyp", 4) != 0) return false;
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
    for (const char* b : brands)
        if (std::memcmp(h + 8, b, 4) == 0) return true;
    return false;
}

QString ReadHeifLayout(CWindowReader& r, HeifLayout* layout, bool checkExtents)
{
    Meta m;
    Box ftyp, meta;
    bool haveMeta = false;
    if (QString p = ReadBox(r, 0, r.Size(), &ftyp); !p.isEmpty()) return p;
    // The ftyp body must hold at least the major brand and minor version.
    if (!Is(ftyp, "ftyp") || ftyp.end - ftyp.body < 8) return Damaged(QStringLiteral("it does not start with its file type"));
    // Every 4-byte word of the body is compared, minor version included, so "avif" or "avis"
    // anywhere sets layout->avif.
    for (int64_t off = ftyp.body; off + 4 <= ftyp.end; off += 4)
    {
        uint8_t brand[4];
        if (!r.Read(off, brand, 4)) break;
        if (std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0) layout->avif = true;
    }
    int64_t off = ftyp.end;
    // Only the first meta is used. The walk stops quietly after kMaxBoxes boxes rather than
    // refusing the file.
    for (int n = 0; off < r.Size() && n < kMaxBoxes; ++n)
    {
        Box b;
        if (QString p = ReadBox(r, off, r.Size(), &b); !p.isEmpty()) return p;
        if (Is(b, "meta") && !haveMeta) meta = b, haveMeta = true;
        off = b.end;
    }
    if (!haveMeta) return Damaged(QStringLiteral("it holds no image description"));
    Box ipco, ipma, iloc, iref;
    bool haveIpco = false, haveIpma = false, haveIloc = false, haveIref = false;
    off = meta.body + 4; // version and flags
    for (int n = 0; off < meta.end; ++n)
    {
        if (n >= kMaxBoxes) return Damaged(QStringLiteral("it holds too many boxes"));
        Box b;
        if (QString p = ReadBox(r, off, meta.end, &b); !p.isEmpty()) return p;
        if (Is(b, "pitm"))
        {
            uint8_t p[8];
            if (b.end - b.body < 6 || !r.Read(b.body, p, std::min<int64_t>(8, b.end - b.body)))
                return Damaged(QStringLiteral("its primary item is cut short"));
            // pitm version 0 holds a 16-bit id at body byte 4; later versions hold a 32-bit id,
            // read as 0 when the box is too short for it.
            m.primary = p[0] == 0 ? Be16(p + 4) : (b.end - b.body >= 8 ? Be32(p + 4) : 0);
        }
        else if (Is(b, "iprp"))
        {
            // Only the first ipco and first ipma among iprp's children are kept.
            for (int64_t q = b.body; q < b.end;)
            {
                Box c;
                if (QString p = ReadBox(r, q, b.end, &c); !p.isEmpty()) return p;
                if (Is(c, "ipco") && !haveIpco) ipco = c, haveIpco = true;
                if (Is(c, "ipma") && !haveIpma) ipma = c, haveIpma = true;
                q = c.end;
            }
        }
        else if (Is(b, "iloc"))
            iloc = b, haveIloc = true;
        else if (Is(b, "iinf"))
        {
            if (QString p = ReadIinf(r, b, &m); !p.isEmpty()) return p;
        }
        else if (Is(b, "iref"))
            iref = b, haveIref = true;
        else if (Is(b, "idat"))
            m.idatSize = b.end - b.body;
        off = b.end;
    }
    // iref is optional. Without ipco, ipma or iloc there is no size or location to read, so the
    // file is refused.
    if (!haveIpco || !haveIpma || !haveIloc) return Damaged(QStringLiteral("its image description is incomplete"));
    if (QString p = ReadIpco(r, ipco, &m); !p.isEmpty()) return p;
    if (QString p = ReadIpma(r, ipma, &m); !p.isEmpty()) return p;
    if (QString p = ReadIloc(r, iloc, m, r.Size(), checkExtents); !p.isEmpty()) return p;
    // iref is parsed only when extents are checked, so only then can a damaged iref refuse the
    // file.
    if (checkExtents)
    {
        std::vector<uint32_t> hidden;
        if (haveIref)
            if (QString p = ReadIref(r, iref, &hidden); !p.isEmpty()) return p;
    }
    bool primarySize = false;
    uint8_t clap[32] = {};
    bool haveClap = false;
    // Associations are walked in ipma order. ispe and auxC are examined for every item, the other
    // properties only for the primary item.
    for (const auto& [item, index] : m.associations)
    {
        if (index == 0 || index > m.properties.size()) continue;
        const Box& b = m.properties[index - 1].box;
        uint8_t d[64] = {};
        // At most 64 bytes of each property are read: enough for ispe, pixi's first channel, irot,
        // and clap's 32 bytes.
        const int64_t len = std::min<int64_t>(b.end - b.body, sizeof d);
        if (len > 0 && !r.Read(b.body, d, len)) return Damaged(QStringLiteral("a property is cut short"));
        if (Is(b, "ispe"))
        {
            // ispe holds version/flags, then a 32-bit width and height. Every item's size must
            // pass SizeProblem; for the primary item, the last ispe listed sets the layout.
            if (len < 12) return Damaged(QStringLiteral("an image size is cut short"));
            const int64_t w = Be32(d + 4), h = Be32(d + 8);
            // Every image the file holds (tiles, thumbnails, grids) stays within the limit.
            if (const QString p = SizeProblem(w, h); !p.isEmpty()) return p;
            if (item == m.primary) layout->width = int(w), layout->height = int(h), primarySize = true;
        }
        else if (Is(b, "auxC") && len > 4)
        {
            // auxC holds the auxiliary type URN after version and flags. An item naming alpha
            // marks the image as having alpha.
            const QByteArray urn(reinterpret_cast<const char*>(d + 4), int(len - 4));
            if (urn.contains("auxid:1") || urn.contains(":alpha")) m.alphaItems.push_back(item);
        }
        if (item != m.primary) continue;
        if (Is(b, "pixi") && len >= 5)
        {
            // pixi has its channel count at byte 4, then one bits byte per channel. The count is
            // cut to the bytes read, and only the first channel's depth is kept: e.g. a count of 3
            // with len 8 gives 3 channels.
            const int n = std::min<int>(d[4], int(len) - 5);
            if (n > 0)
            {
                layout->channels = n;
                layout->bitsPerChannel = d[5];
            }
        }
        else if (Is(b, "irot") && len >= 1)
            layout->rotation = d[0] & 3;
        else if (Is(b, "clap") && len >= 32)
            std::memcpy(clap, d, 32), haveClap = true;
        else if (Is(b, "imir"))
            layout->mirrored = true;
    }
    if (!primarySize) return Damaged(QStringLiteral("its primary image declares no size"));
    // An unusable clap leaves an empty rectangle from CleanAperture.
    if (haveClap) layout->clean = CleanAperture(clap, layout->width, layout->height);
    layout->alpha = !m.alphaItems.empty();
    // Read last, since exifOffset comes from ReadIloc.
    layout->exifOrientation = OrientationOfExif(r, m);
    // A pixi giving 0 bits or more than 16 bits per channel refuses the file.
    if (layout->bitsPerChannel < 1 || layout->bitsPerChannel > 16)
        return Damaged(QStringLiteral("its primary image declares %1 bits a channel").arg(layout->bitsPerChannel));
    return QString();
}

QRect CleanAperture(const uint8_t* c, int width, int height)
{
    const auto fraction = [&](int i, bool isSigned) -> double
    {
        const uint32_t n = ContainerWalk::Be32(c + i * 8), d = ContainerWalk::Be32(c + i * 8 + 4);
        // A zero denominator yields -1e9, which fails the tests below, whichever fraction it is.
        if (d == 0) return -1e9;
        return (isSigned ? double(int32_t(n)) : double(n)) / double(d);
    };
    // Width and height are unsigned fractions; the horizontal and vertical offsets are signed.
    const double w = fraction(0, false), h = fraction(1, false), dx = fraction(2, true), dy = fraction(3, true);
    if (w < 1 || h < 1 || w > width || h > height || dx < -width || dy < -height) return QRect();
    // The offsets move the aperture's centre away from the image's centre: e.g. a 100×80 image
    // with a 90×70 aperture and zero offsets gives left 49.5−44.5 = 5 and top 39.5−34.5 = 5.
    const double left = dx + (width - 1) / 2.0 - (w - 1) / 2.0, top = dy + (height - 1) / 2.0 - (h - 1) / 2.0;
    const QRect r(int(std::lround(left)), int(std::lround(top)), int(std::lround(w)), int(std::lround(h)));
    // After rounding, a rectangle reaching outside the image gives an empty rectangle, as do the
    // fractions rejected above.
    return QRect(0, 0, width, height).contains(r) ? r : QRect();
}

