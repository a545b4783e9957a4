/*
 * Builds the malformed image files of the tests in memory, byte by byte, with small endian writers
 * and per-format builders for PNG chunks, JPEG frame headers, TIFF directories, BMP headers, RIFF
 * containers, boxes and icon directories. HostileFixtures pairs each file with the words its
 * refusal must contain. UndecodableFixtures re-encodes a real image with Qt and then damages only
 * its pixel data, keeping checksums true, so the headers pass and decoding fails. SlowWalkFixtures
 * builds files whose records point again and again at shared bytes. Each call builds its list
 * afresh.
 */
#include "HostileFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

namespace
{
// Writes v as four big-endian bytes, the order of PNG chunk lengths and box sizes; Le16 and Le32
// serve the little-endian formats.
QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    // The checker does not verify CRCs (the decoder does); zeros keep the fixtures short.
    return Be32(quint32(data.size())) + QByteArray(type, 4) + data + Be32(0);
}
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
QByteArray Ihdr(quint32 w, quint32 h)
{
    // The 13-byte header: width and height as big-endian 32-bit values, then five one-byte fields
    // given as fixed bytes.
    return PngChunk("IHDR", Be32(w) + Be32(h) + QByteArray("\x08\x06\x00\x00\x00", 5));
}

QByteArray Png(int w, int h)
{
    // A genuine PNG written by Qt, so that cutting it damages an otherwise well-formed file.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return buffer.data();
}
} // namespace

QByteArray PngDeclaring2GiB()
{
    // The signature (8 bytes) and the IHDR chunk (4 + 4 + 13 + 4 = 25) make 33 bytes. The length
    // 0x7FFFFFFF and the type tEXt bring that to 41, and 30 'A's pad it to 71, far short of the
    // declared length.
    QByteArray b = kPngSignature + Ihdr(16, 16) + Be32(0x7FFFFFFF) + "tEXt";
    return b + QByteArray(71 - b.size(), 'A');
}

namespace
{

QByteArray JpegSegments(const QByteArray& segments)
{
    return QByteArray("\xFF\xD8", 2) + segments;
}
// A frame header whose marker byte the caller chooses. Height and then width are written as
// big-endian 16-bit values, so 8000 becomes 0x1F, 0x40; the bytes around them are fixed.
QByteArray Sof(char marker, int w, int h)
{
    QByteArray s("\xFF", 1);
    s += marker;
    s += QByteArray("\x00\x11\x08", 3);
    s += char(h >> 8), s += char(h & 255), s += char(w >> 8), s += char(w & 255);
    s += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return s;
}
// A fixed scan header, appended after a frame header so that only the declared size is at fault.
const QByteArray kSos("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\x00\x00\x00\x00", 18);

// Little-endian TIFF: a header holding the directory offset, zeros up to that offset, the entry
// count, the entries, then the next-directory offset, where 0 ends the chain. With ifd 8 no
// padding is added, since the header is already 8 bytes long.
QByteArray Tiff(quint32 ifd, const QList<QByteArray>& entries, quint32 next = 0)
{
    QByteArray b = QByteArray("II*\0", 4) + Le32(ifd);
    while (quint32(b.size()) < ifd)
        b += '\0';
    b += Le16(quint16(entries.size()));
    for (const QByteArray& e : entries)
        b += e;
    return b + Le32(next);
}
// One 12-byte directory entry: tag, type, count and a four-byte value.
QByteArray TiffEntry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    return Le16(tag) + Le16(type) + Le32(count) + Le32(value);
}

// A 14-byte file header (magic, file size 0, reserved 0, pixel offset past the palette), then the
// 40-byte info header: width, height, one plane, bit depth, four zeros, the palette count and a
// final zero. For 100000 colours the pixel offset is 54 + 400000 = 400054.
QByteArray BmpHeader(qint32 w, qint32 h, quint16 bpp, quint32 colours)
{
    return QByteArray("BM", 2) + Le32(0) + Le32(0) + Le32(54 + colours * 4) + Le32(40) + Le32(quint32(w)) +
           Le32(quint32(h)) + Le16(1) + Le16(bpp) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(colours) +
           Le32(0);
}

// The size is written as given, so it can disagree with the body.
QByteArray Riff(quint32 size, const QByteArray& body)
{
    return QByteArray("RIFF", 4) + Le32(size) + "WEBP" + body;
}

} // namespace

QList<HostileFixture> HostileFixtures()
{
    QList<HostileFixture> out;
    const QByteArray png = Png(40, 30);
    out.append({"png chunk of 2 GiB", "evil.png", PngDeclaring2GiB(), "declares 2147483647 bytes"});
    // The last 12 bytes of a PNG are its IEND chunk (length, type and CRC, with no data), so this
    // file stops just before it.
    out.append({"png without its end", "cut.png", png.left(png.size() - 12), "ends before its last chunk"});
    {
        // Found by the load fuzzer: Qt's reader took the size of an entry from the table of
        // contents and asked for 4 GiB at once.
        QByteArray icns = QByteArray("icns") + QByteArray("\0\0\0\x28", 4) + QByteArray("TOC ") +
                          QByteArray("\0\0\0\x10", 4) + QByteArray("icp4") + QByteArray("\xff\xfb\0\xb3", 4) +
                          QByteArray("icp4") + QByteArray("\0\0\0\x10", 4) + QByteArray(8, '\x0b');
        out.append({"icns table of contents of 4 GiB", "toc.icns", icns, "table of contents"});
    }
    // Declares 20000x20000 pixels but carries only 40 bytes of compressed data.
    out.append(
        {"png 20000x20000 from 100 bytes", "bomb.png",
         kPngSignature + Ihdr(20000, 20000) + PngChunk("IDAT", QByteArray(40, 'x')) + PngChunk("IEND", {}),
         "too short for its size"});
    // 30000 x 30000 = 900,000,000 pixels and no pixel data at all, so the declared size alone has
    // to refuse it.
    out.append({"png of 900 megapixels", "huge.png",
                kPngSignature + Ihdr(30000, 30000) + PngChunk("IEND", {}), "too large"});
    out.append(
        {"png without a header chunk", "nohdr.png", kPngSignature + PngChunk("IEND", {}), "header chunk"});
    out.append({"jpeg segment past the end", "seg.jpg",
                JpegSegments(QByteArray("\xFF\xE1\xFF\xFF", 4) + QByteArray(20, 'e')),
                "declares 65535 bytes"});
    // A frame header and no scan, so the file ends where its image data would start.
    out.append({"jpeg without a scan", "noscan.jpg", JpegSegments(Sof('\xC0', 64, 64)),
                "ends before its image data"});
    out.append(
        {"progressive jpeg bomb", "prog.jpg", JpegSegments(Sof('\xC2', 20000, 20000) + kSos), "more memory"});
    out.append({"jpeg 8000x8000 from 60 bytes", "grey.jpg", JpegSegments(Sof('\xC0', 8000, 8000) + kSos),
                "too short for its size"});
    // 65535 x 65535 is about 4.29 billion pixels.
    out.append(
        {"jpeg of 4 gigapixels", "wide.jpg", JpegSegments(Sof('\xC0', 65535, 65535) + kSos), "too large"});
    out.append({"gif colour table past the end", "table.gif",
                QByteArray("GIF89a\x10\x00\x10\x00\xF7\x00\x00", 13), "colour table"});
    out.append(
        {"gif image cut short", "cut.gif",
         QByteArray("GIF89a\x10\x00\x10\x00\x00\x00\x00,\x00\x00\x00\x00\x10\x00\x10\x00\x00\x08\xFF\x01",
                    25),
         "before its first image is complete"});
    out.append(
        {"gif 4000x4000 from one byte", "bomb.gif",
         QByteArray(
             "GIF89a\xA0\x0F\xA0\x0F\x00\x00\x00,\x00\x00\x00\x00\xA0\x0F\xA0\x0F\x00\x08\x01\x00\x00;", 27),
         "too short for its size"});
    out.append(
        {"gif screen of 4 gigapixels", "screen.gif",
         QByteArray(
             "GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00,\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x08\x01\x00\x00;", 27),
         "too large"});
    // Only the 8-byte header exists, and its directory offset points beyond it.
    out.append({"tiff directory past the end", "ifd.tif", QByteArray("II*\0\x00\x10\x00\x00", 8),
                "directory 1 lies outside"});
    // Tags 256 and 257 make the image 64x64, tag 273 puts its one strip at offset 1000 and tag 279
    // makes that strip 4096 bytes long. The whole file is 8 + 2 + 4 * 12 + 4 = 62 bytes.
    out.append({"tiff strip past the end", "strip.tif",
                Tiff(8, {TiffEntry(256, 3, 1, 64), TiffEntry(257, 3, 1, 64), TiffEntry(273, 4, 1, 1000),
                         TiffEntry(279, 4, 1, 4096)}),
                "strip 1 of page 1 lies outside"});
    // 0x40000000 strip offsets of type 4, four bytes each, would take 4 GiB, stored from offset 8
    // of a 62-byte file.
    out.append({"tiff strip table of 1 G entries", "table.tif",
                Tiff(8, {TiffEntry(256, 3, 1, 64), TiffEntry(257, 3, 1, 64), TiffEntry(273, 4, 0x40000000, 8),
                         TiffEntry(279, 4, 1, 8)}),
                "declares more data than the file holds"});
    // A 1x1 first page whose next-directory offset, 0x7FFFFFF0, lies far past the end of the file.
    out.append({"tiff second page past the end", "pages.tif",
                Tiff(8,
                     {TiffEntry(256, 3, 1, 1), TiffEntry(257, 3, 1, 1), TiffEntry(273, 4, 1, 8),
                      TiffEntry(279, 4, 1, 1)},
                     0x7FFFFFF0),
                "directory 2 lies outside"});
    out.append({"tiff tiles of 65536x65536", "tiles.tif",
                Tiff(8, {TiffEntry(256, 3, 1, 64), TiffEntry(257, 3, 1, 64), TiffEntry(322, 4, 1, 65536),
                         TiffEntry(323, 4, 1, 65536), TiffEntry(324, 4, 1, 8), TiffEntry(325, 4, 1, 8)}),
                "tiles of page 1 are 65536x65536"});
    out.append({"tiff of 65535 samples a pixel", "samples.tif",
                Tiff(8, {TiffEntry(256, 3, 1, 64), TiffEntry(257, 3, 1, 64), TiffEntry(277, 3, 1, 65535),
                         TiffEntry(273, 4, 1, 8), TiffEntry(279, 4, 1, 8)}),
                "more memory"});
    // The first six bytes match what IcoDirectory writes for one entry. The entry claims
    // 0x10000000 bytes starting at offset 22, which is exactly the end of this 22-byte file.
    out.append({"ico image past the end", "icon.ico",
                QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x20\0", 8) + Le32(0x10000000) +
                    Le32(22),
                "image 1 lies outside"});
    // The same directory, now with a size of 71 (the length of PngDeclaring2GiB), which follows at
    // offset 22, so the refusal comes from the embedded PNG.
    out.append({"ico holding the evil png", "evil.ico",
                QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x20\0", 8) + Le32(71) +
                    Le32(22) + PngDeclaring2GiB(),
                "declares 2147483647 bytes"});
    // 20000 x 20000 pixels at 24 bits need 1.2 billion bytes, yet only 64 follow the 54-byte
    // header.
    out.append({"bmp pixels past the end", "big.bmp", BmpHeader(20000, 20000, 24, 0) + QByteArray(64, 'p'),
                "pixels are longer"});
    // 100000 colours at 4 bytes each need 400,000 bytes of palette, and the file ends with its
    // header.
    out.append({"bmp palette of 100000 colours", "pal.bmp", BmpHeader(4, 4, 8, 100000), "palette declares"});
    // The RIFF size claims 0x7FFFFFF0 bytes while the body holds 12.
    out.append({"webp riff past the end", "riff.webp",
                Riff(0x7FFFFFF0, QByteArray("VP8L", 4) + Le32(4) + "abcd"), "more than the file holds"});
    // A RIFF size of 16 covers WEBP and the 12 bytes of the chunk, but the VP8L chunk at byte 12
    // declares 0x10000000 bytes.
    out.append({"webp chunk past the riff", "chunk.webp",
                Riff(16, QByteArray("VP8L", 4) + Le32(0x10000000) + "abcd"), "chunk at byte 12"});
    // Declares 20000 x 20000 x 3 = 1.2 billion bytes of pixels, with one byte present.
    out.append({"ppm 20000x20000 in 20 bytes", "bomb.ppm", QByteArray("P6 20000 20000 255\n\x01", 20),
                "pixels are longer"});
    out.append({"tga 60000x60000 header", "bomb.tga",
                QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0\x60\xEA\x60\xEA\x20\0", 18), "too large"});
    out.append({"empty file", "empty.jpg", QByteArray(), "The file is empty."});
    out.append({"text named jpg", "text.jpg", QByteArray("hello, world\n"), "not an image of a known type"});
    return out;
}

namespace
{
// A chunk with its true CRC, so that only its contents are at fault.
QByteArray PngChunkWithCrc(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : body)
    {
        crc ^= uchar(c);
        // A bitwise reflected CRC-32, as PNG defines it, run over type and data. 0u - (crc & 1u)
        // is all ones when the low bit is set and zero otherwise, so the polynomial is applied
        // without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return Be32(quint32(data.size())) + body + Be32(~crc);
}
} // namespace

QList<HostileFixture> UndecodableFixtures()
{
    QList<HostileFixture> out;
    QImage image(64, 48, QImage::Format_RGB32);
    // A gradient rather than a flat fill, so the compressed stream is long enough to damage in
    // many places.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    const QByteArray png = buffer.data();
    // The compressed pixels of the one IDAT chunk.
    const int idat = int(png.indexOf("IDAT"));
    // A chunk's length is the four big-endian bytes just before its type.
    const int length = int(qFromBigEndian<quint32>(png.constData() + idat - 4));
    const QByteArray pixels = png.mid(idat + 4, length);
    const QByteArray head = png.left(idat - 4); // signature and IHDR
    QByteArray damaged = pixels;
    // XORs every third byte from index 2. The first two bytes, the zlib header, stay as written,
    // so the stream starts well and fails later.
    for (int i = 2; i < damaged.size(); i += 3) damaged[i] = char(damaged[i] ^ 0x5A);
    const QByteArray end = PngChunkWithCrc("IEND", {});
    out.append({"png with damaged pixels", "broken.png", head + PngChunkWithCrc("IDAT", damaged) + end, QString()});
    // One third of the compressed data, under a correct CRC, so the stream ends too early.
    out.append({"png whose pixels stop short", "short.png", head + PngChunkWithCrc("IDAT", pixels.left(pixels.size() / 3)) + end,
                QString()});
    // A JPEG without its quantisation tables (DQT segments) decodes nothing.
    QBuffer jpegBuffer;
    jpegBuffer.open(QIODevice::WriteOnly);
    QImageWriter(&jpegBuffer, "jpeg").write(image);
    const QByteArray jpeg = jpegBuffer.data();
    // Keeps the two-byte start marker, then walks the segments. Each is 0xFF, a marker byte and a
    // big-endian length that counts itself, so a segment takes 2 + length bytes.
    QByteArray stripped = jpeg.left(2);
    for (int at = 2; at + 4 <= jpeg.size();)
    {
        const uchar marker = uchar(jpeg[at + 1]);
        const int segment = 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
        // Entropy-coded data after the start of scan carries no lengths, so everything from there
        // on is copied whole.
        if (marker == 0xDA)
        {
            stripped += jpeg.mid(at); // the scan and what follows
            break;
        }
        if (marker != 0xDB) stripped += jpeg.mid(at, segment);
        at += segment;
    }
    out.append({"jpeg without its tables", "notables.jpg", stripped, QString()});
    return out;
}

namespace
{
QByteArray Be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A 32-bit big-endian size that includes the 8-byte header, followed by the type and the body.
QByteArray Box(const char* type, const QByteArray& body) { return Be32(quint32(body.size() + 8)) + QByteArray(type, 4) + body; }

// An icon directory of `offsets.size()` entries, the images given as [offset, bytes).
QByteArray IcoDirectory(const QList<QPair<quint32, quint32>>& entries)
{
    // Reserved 0, type 1 and the entry count; each entry is 16 bytes, so n entries take 6 + 16n
    // bytes.
    QByteArray b = Le16(0) + Le16(1) + Le16(quint16(entries.size()));
    for (const auto& [offset, bytes] : entries)
        b += QByteArray("\x10\x10\x00\x00\x01\x00\x20\x00", 8) + Le32(bytes) + Le32(offset);
    return b;
}
} // namespace

QList<HostileFixture> SlowWalkFixtures()
{
    QList<HostileFixture> list;
    {
        // Item locations whose offset, length and index take no bytes: 65535 items of 65535
        // extents that read nothing.
        QByteArray iloc = QByteArray("\x00\x00\x00\x00\x00\x00", 6) + Be16(65535);
        // Each item writes its id, a zero and an extent count of 65535, and nothing more, since
        // its extents take no room.
        for (int i = 1; i <= 65535; ++i) iloc += Be16(quint16(i)) + Be16(0) + Be16(65535);
        // meta is a full box, with four bytes of version and flags before its children.
        const QByteArray meta = Box("meta", QByteArray(4, '\0') + Box("iprp", Box("ipco", {}) + Box("ipma", QByteArray(8, '\0'))) +
                                                Box("iloc", iloc));
        list.append({"heif extents that take no room", "extents.heic", Box("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16)) + meta,
                     "declares more extents than its locations hold"});
    }
    // A 12-byte chunk with no data and a zero CRC.
    const QByteArray empty = PngChunk("emTy", {});
    {
        // 65535 entries naming one PNG of 80,000 empty chunks that never ends: walked once.
        const quint32 at = 6 + 65535 * 16;
        // 33 bytes of signature and header, then 80000 x 12 = 960,000 bytes of empty chunks and no
        // IEND. All entries point at 6 + 65535 * 16 = 1,048,566, just past the directory.
        QByteArray png = kPngSignature + Ihdr(1, 1);
        for (int i = 0; i < 80000; ++i) png += empty;
        list.append({"icon entries sharing one image", "shared.ico",
                     IcoDirectory(QList<QPair<quint32, quint32>>(65535, {at, quint32(png.size())})) + png, "it ends before its last chunk"});
    }
    {
        // 4096 PNG headers one after the other, each with a chunk that skips over the later
        // ones to one shared tail of 80,000 empty chunks (all the skips share one CRC).
        const int n = 4096;
        // first = 6 + 4096 * 16 = 65542. Each head is the 8-byte signature, the 25-byte IHDR chunk
        // and the length and type of its skip chunk: 41 bytes.
        const quint32 first = 6 + n * 16, headBytes = 8 + 25 + 8;
        // The extra 4 is the Be32(0) appended after the heads. Every skip chunk's data ends just
        // before it, so those four bytes are the CRC of each one, and the tail begins at 65542 +
        // 4096 * 41 + 4 = 233,482.
        const quint32 tail = first + n * headBytes + 4;
        QByteArray rest;
        for (int i = 0; i < 80000; ++i) rest += empty;
        // A one-byte IDAT and an IEND close the shared tail.
        rest += PngChunk("IDAT", QByteArray(1, '\0')) + PngChunk("IEND", {});
        const quint32 end = tail + quint32(rest.size());
        QList<QPair<quint32, quint32>> entries;
        QByteArray heads;
        for (int k = 0; k < n; ++k)
        {
            const quint32 at = first + quint32(k) * headBytes;
            // The skip reaches from the end of head k to four bytes before the tail: 167,895 bytes
            // for k = 0, and 0 for the last head.
            heads += kPngSignature + Ihdr(1, 1) + Be32(tail - 4 - (at + headBytes)) + "skIp";
            // Each image runs from its head to the end of the file, so all 4096 images share the
            // tail.
            entries.append({at, end - at});
        }
        list.append({"icon images sharing one tail", "tails.ico", IcoDirectory(entries) + heads + Be32(0) + rest,
                     "takes more work than a file of its size can need"});
    }
    return list;
}
