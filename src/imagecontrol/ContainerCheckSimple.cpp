// Formats with one short header (PNM, XPM, XBM, TGA, WBMP) and the ICNS icon container:
// the pixels a header declares must fit in the bytes that follow it.
#include "imagecontrol/ContainerWalk.h"

#include <QByteArray>
#include <QList>

namespace ContainerWalk
{
namespace
{
constexpr int64_t kTextHead = 65536; // text headers are read from this much of the file

// The format name, upper-cased, heads the message.
QString Damaged(const QByteArray& format, const QString& what)
{
    return QStringLiteral("The %1 file is damaged: %2.").arg(QString::fromLatin1(format.toUpper()), what);
}
QString TooShort(const QByteArray& format)
{
    return Damaged(format, QStringLiteral("its pixels are longer than the file"));
}

// Reads at most `bytes` from the start, fewer for a smaller file. A failed read returns an empty
// array, which the text parsers treat as an unreadable header.
QByteArray Head(CWindowReader& r, int64_t bytes)
{
    QByteArray head(int(std::min(bytes, r.Size())), Qt::Uninitialized);
    if (!r.Read(0, head.data(), head.size())) head.clear();
    return head;
}

// The numbers of a PNM header after its magic, skipping white space and comments; *end is
// where the pixels start.
bool PnmNumbers(const QByteArray& head, int wanted, int64_t* values, int64_t* end)
{
    // Parsing starts after the two-byte magic such as "P6". For "P5 640 480 255\n" the numbers are
    // 640, 480 and 255, and *end points past the newline.
    qsizetype i = 2;
    for (int k = 0; k < wanted; ++k)
    {
        for (;;)
        {
            if (i >= head.size()) return false;
            const char c = head[i];
            // A comment runs to the end of its line and counts as white space between numbers.
            if (c == '#')
                while (i < head.size() && head[i] != '\n' && head[i] != '\r')
                    ++i;
            else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
                ++i;
            else
                break;
        }
        int64_t v = 0;
        int digits = 0;
        // At most ten digits are taken per number, so each value stays below 10^10.
        while (i < head.size() && head[i] >= '0' && head[i] <= '9' && digits < 10)
            v = v * 10 + (head[i++] - '0'), ++digits;
        if (!digits) return false;
        values[k] = v;
    }
    *end = int64_t(i) + 1; // one white-space byte ends the header
    return true;
}

ContainerCheck CheckPnm(CWindowReader& r, const QByteArray& format)
{
    const QByteArray head = Head(r, kTextHead);
    if (head.size() < 3) return Refuse(Damaged(format, QStringLiteral("its header is too short")));
    // The digit after 'P' picks the variant: 1 to 3 are text and 4 to 6 binary. Variants 1 and 4
    // are bitmaps with no maximum value, so v[2] keeps its default of 1.
    const int kind = head[1] - '0';
    const bool bitmap = kind == 1 || kind == 4;
    int64_t v[3] = {0, 0, 1}, start = 0;
    if (!PnmNumbers(head, bitmap ? 2 : 3, v, &start))
        return Refuse(Damaged(format, QStringLiteral("its header cannot be read")));
    if (const QString p = SizeProblem(v[0], v[1]); !p.isEmpty()) return Refuse(p);
    if (v[2] < 1 || v[2] > 65535)
        return Refuse(Damaged(format, QStringLiteral("its largest value is %1").arg(v[2])));
    // Variants 3 and 6 carry three samples per pixel.
    const int64_t samples = v[0] * v[1] * (kind == 3 || kind == 6 ? 3 : 1);
    int64_t need;
    // Packed bitmap rows are padded to whole bytes, so width 10 and height 4 need 8 bytes. Binary
    // samples take two bytes when the maximum exceeds 255.
    if (kind == 4)
        need = (v[0] + 7) / 8 * v[1];
    else if (kind >= 5)
        need = samples * (v[2] > 255 ? 2 : 1);
    else
        need = samples; // text: at least one character per value
    if (!r.Fits(start, need)) return Refuse(TooShort(format));
    return Accept(format, QSize(int(v[0]), int(v[1])), 1);
}

ContainerCheck CheckXpm(CWindowReader& r)
{
    const QByteArray head = Head(r, kTextHead);
    // The values line is the first quoted string, holding width, height, colour count and
    // characters per pixel.
    const int quote = head.indexOf('"');
    if (quote < 0) return Refuse(Damaged("xpm", QStringLiteral("its header cannot be read")));
    // At most 200 bytes after the quote are taken; the text up to the next quote is split at
    // single spaces once white space is simplified.
    const QList<QByteArray> parts = head.mid(quote + 1, 200).split('"').value(0).simplified().split(' ');
    bool ok[4] = {};
    const int64_t w = parts.value(0).toLongLong(&ok[0]), h = parts.value(1).toLongLong(&ok[1]);
    const int64_t colours = parts.value(2).toLongLong(&ok[2]), cpp = parts.value(3).toLongLong(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || cpp < 1 || cpp > 15 || colours < 1)
        return Refuse(Damaged("xpm", QStringLiteral("its header cannot be read")));
    // The test below divides the file size rather than multiplying, so it cannot overflow. At 2
    // characters per pixel, a 1000 × 1000 image needs a file of at least 2000000 bytes.
    if (const QString p = SizeProblem(w, h); !p.isEmpty()) return Refuse(p);
    // Each colour and each pixel takes at least its characters in the file.
    if (colours > r.Size() / cpp || w * h > r.Size() / cpp) return Refuse(TooShort("xpm"));
    return Accept("xpm", QSize(int(w), int(h)), 1);
}

ContainerCheck CheckXbm(CWindowReader& r)
{
    const QByteArray head = Head(r, kTextHead);
    int64_t size[2] = {0, 0};
    const char* keys[2] = {"_width", "_height"};
    for (int k = 0; k < 2; ++k)
    {
        // The first occurrence of each suffix in the header is used; its value is the first word
        // of the 24 bytes after it.
        const int at = head.indexOf(keys[k]);
        if (at < 0) return Refuse(Damaged("xbm", QStringLiteral("its header cannot be read")));
        bool ok = false;
        size[k] = head.mid(at + int(qstrlen(keys[k])), 24).simplified().split(' ').value(0).toLongLong(&ok);
        if (!ok) return Refuse(Damaged("xbm", QStringLiteral("its header cannot be read")));
    }
    // Width 16 and height 16 make 32 pixel bytes, so the file needs at least 96 bytes.
    if (const QString p = SizeProblem(size[0], size[1]); !p.isEmpty()) return Refuse(p);
    // Every byte of pixels is written as "0x" and at least one digit.
    if ((size[0] + 7) / 8 * size[1] > r.Size() / 3) return Refuse(TooShort("xbm"));
    return Accept("xbm", QSize(int(size[0]), int(size[1])), 1);
}

ContainerCheck CheckTga(CWindowReader& r)
{
    uint8_t h[18];
    if (!r.Read(0, h, 18)) return Refuse(Damaged("tga", QStringLiteral("its header is too short")));
    const int type = h[2];
    // A colour map is counted only when byte 1 is set: the entry count at byte 5 times the bytes
    // per entry rounded up from the bits at byte 7.
    const int64_t mapBytes = h[1] ? int64_t(Le16(h + 5)) * ((h[7] + 7) / 8) : 0;
    const int64_t w = Le16(h + 12), hh = Le16(h + 14);
    const int bytesPerPixel = (h[16] + 7) / 8;
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        return Refuse(Damaged("tga", QStringLiteral("it has %1 bits per pixel").arg(h[16])));
    if (const QString p = SizeProblem(w, hh); !p.isEmpty()) return Refuse(p);
    // Pixels start after the 18-byte header, the image id whose length is byte 0, and the colour
    // map.
    const int64_t start = 18 + h[0] + mapBytes;
    // Types 1 to 3 are uncompressed, so every pixel's bytes must be there. For types 9 to 11 only
    // one byte per 128 pixels is required.
    if (type == 1 || type == 2 || type == 3)
    {
        if (!r.Fits(start, w * hh * bytesPerPixel)) return Refuse(TooShort("tga"));
    }
    else if (type == 9 || type == 10 || type == 11)
    {
        // A run packet holds at most 128 pixels.
        if (!r.Fits(start, 0) || w * hh / 128 > r.Size() - start) return Refuse(TooShort("tga"));
    }
    else
        return Refuse(Damaged("tga", QStringLiteral("its image type %1 is not known").arg(type)));
    return Accept("targa", QSize(int(w), int(hh)), 1); // our reader: Qt's refuses grey, mapped and RLE files
}

ContainerCheck CheckWbmp(CWindowReader& r)
{
    int64_t off = 0;
    // Reads a multi-byte integer at off and advances off: 7 bits per byte, high bit set while more
    // bytes follow, at most 5 bytes. The bytes 0x81 0x00 give 128.
    const auto number = [&](int64_t* out)
    {
        *out = 0;
        for (int i = 0; i < 5; ++i)
        {
            uint8_t b;
            if (!r.Read(off++, &b, 1)) return false;
            *out = (*out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    int64_t type = 0, w = 0, h = 0;
    uint8_t fixed = 0;
    // The header holds the type (which must be 0), one fixed-header byte, the width and the
    // height; pixels follow at off.
    if (!number(&type) || type != 0 || !r.Read(off++, &fixed, 1) || !number(&w) || !number(&h))
        return Refuse(Damaged("wbmp", QStringLiteral("its header cannot be read")));
    if (const QString p = SizeProblem(w, h); !p.isEmpty()) return Refuse(p);
    // One bit per pixel, with rows padded to whole bytes.
    if (!r.Fits(off, (w + 7) / 8 * h)) return Refuse(TooShort("wbmp"));
    return Accept("wbmp", QSize(int(w), int(h)), 1);
}

ContainerCheck CheckIcns(CWindowReader& r)
{
    uint8_t h[8];
    if (!r.Read(0, h, 8)) return Refuse(Damaged("icns", QStringLiteral("its header is too short")));
    // The big-endian length at byte 4 covers the whole container, header included; entries are
    // walked up to it, not to the end of the file.
    const int64_t total = Be32(h + 4);
    if (total < 8 || !r.Fits(0, total))
        return Refuse(
            Damaged("icns", QStringLiteral("it declares %1 bytes, more than the file holds").arg(total)));
    int count = 0;
    for (int64_t off = 8; off + 8 <= total;)
    {
        uint8_t e[16];
        if (!r.Read(off, e, 8)) break;
        // Each entry's length includes its own 8-byte type and length, so a length of 8 or more
        // keeps the walk advancing.
        const int64_t len = Be32(e + 4);
        if (len < 8 || off + len > total)
            return Refuse(Damaged(
                "icns", QStringLiteral("the entry at byte %1 declares %2 bytes, more than the file holds")
                            .arg(off)
                            .arg(len)));
        // Qt's reader trusts the table of contents for the sizes of the entries it reads.
        if (std::memcmp(e, "TOC ", 4) == 0)
            for (int64_t at = off + 8; at + 8 <= off + len; at += 8)
            {
                uint8_t t[8];
                if (!r.Read(at, t, 8)) return Refuse(TooShort("icns"));
                // Each table record is a type and a big-endian length; the listed length is
                // bounded by the container size less its header.
                const int64_t listed = Be32(t + 4);
                if (listed < 8 || listed > total - 8)
                    return Refuse(Damaged(
                        "icns", QStringLiteral("its table of contents lists %1 bytes for an entry, more than the file holds").arg(listed)));
            }
        static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        // An entry whose data begins with the PNG signature is checked as a PNG within the entry's
        // bounds.
        if (len >= 16 && r.Read(off + 8, e + 8, 8) && std::memcmp(e + 8, png, 8) == 0)
        {
            const ContainerCheck inner = CheckPng(r, off + 8, off + len, false);
            if (!inner.ok) return inner;
        }
        ++count;
        off += len;
    }
    // No canvas is reported; the number of entries walked, at least 1, is given as the frame
    // count.
    return Accept("icns", QSize(), std::max(count, 1));
}
} // namespace

// Dispatches on the reader name; any name not listed is refused.
ContainerCheck CheckSimple(CWindowReader& r, const QByteArray& format)
{
    if (format == "pbm" || format == "pgm" || format == "ppm") return CheckPnm(r, format);
    if (format == "xpm") return CheckXpm(r);
    if (format == "xbm") return CheckXbm(r);
    if (format == "tga") return CheckTga(r);
    if (format == "wbmp") return CheckWbmp(r);
    if (format == "icns") return CheckIcns(r);
    return Refuse(QStringLiteral("The file is not an image of a known type."));
}
} // namespace ContainerWalk
