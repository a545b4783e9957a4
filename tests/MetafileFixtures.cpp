/*
 * Builds in-memory WMF and EMF files of one 200x100 drawing: a white page, a red rectangle, a blue
 * line, green text and a 4x4 checker bitmap, with brush, pen and font slots numbered in the order
 * the records create them. Bytes appends little-endian fields. WmfRecords assembles the records
 * and reports the largest one, WmfHeaderAndRecords puts the metafile header in front, and
 * DrawingWmf adds a placeable header with its checksum. DrawingEmf writes the same picture as EMF
 * records behind a 108-byte header.
 */
#include "MetafileFixtures.h"

#include <QtEndian>

#include <cstring>
#include <vector>

namespace
{
struct Bytes
{
    QByteArray b;
    // Each writer appends little-endian bytes and returns *this so that fields chain. u32 takes
    // qint64, so negative values and constants above INT_MAX keep their low 32 bits.
    Bytes& u16(int v)
    {
        char c[2];
        qToLittleEndian<quint16>(quint16(v), c);
        b.append(c, 2);
        return *this;
    }
    Bytes& u32(qint64 v)
    {
        char c[4];
        qToLittleEndian<quint32>(quint32(v), c);
        b.append(c, 4);
        return *this;
    }
    Bytes& f32(float v)
    {
        quint32 u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    Bytes& raw(const QByteArray& d)
    {
        b.append(d);
        return *this;
    }
};

constexpr quint32 Rgb(int r, int g, int b)
{
    // Red in the low byte, then green, then blue.
    return quint32(r | (g << 8) | (b << 16));
}

// A 4x4 24-bit bottom-up DIB: black where x + y is even, else yellow. Header, then pixels.
QByteArray Dib(QByteArray* bits)
{
    Bytes px;
    // Bottom-up rows, so y = 3 comes first. Each row is 4 x 3 = 12 bytes, already a multiple of
    // four, so no padding is added and bits holds 48 bytes.
    for (int y = 3; y >= 0; --y)
        for (int x = 0; x < 4; ++x)
        {
            const bool black = (x + y) % 2 == 0;
            px.b.append(char(0)).append(char(black ? 0 : 255)).append(char(black ? 0 : 255)); // B G R
        }
    *bits = px.b;
    Bytes h;
    // The 40-byte info header: size, width, height 4 (positive, so bottom-up), one plane, 24 bits,
    // no compression, the pixel byte count, then four zeros.
    h.u32(40).u32(4).u32(4).u16(1).u16(24).u32(0).u32(bits->size()).u32(0).u32(0).u32(0).u32(0);
    return h.b;
}

QByteArray WmfRecords(int* maxRecord)
{
    std::vector<QByteArray> recs;
    const auto rec = [&](int function, const Bytes& params)
    {
        Bytes r;
        // The record size is counted in 16-bit words and includes the 6-byte header; window
        // origin, with 4 parameter bytes, takes (6 + 4) / 2 = 5 words.
        r.u32((6 + params.b.size()) / 2).u16(function).raw(params.b);
        recs.push_back(r.b);
    };
    rec(0x020B, Bytes().u16(0).u16(0));                         // window origin
    rec(0x020C, Bytes().u16(100).u16(200));                     // window extent
    rec(0x02FC, Bytes().u16(0).u32(Rgb(255, 255, 255)).u16(0)); // white brush: 0
    rec(0x012D, Bytes().u16(0));
    rec(0x02FA, Bytes().u16(5).u16(0).u16(0).u32(0)); // null pen: 1
    rec(0x012D, Bytes().u16(1));
    rec(0x041B, Bytes().u16(100).u16(200).u16(0).u16(0)); // the page
    rec(0x01F0, Bytes().u16(0));
    rec(0x02FC, Bytes().u16(0).u32(Rgb(255, 0, 0)).u16(0)); // red brush: 0
    rec(0x012D, Bytes().u16(0));
    rec(0x041B, Bytes().u16(50).u16(90).u16(10).u16(10));
    rec(0x01F0, Bytes().u16(1));
    rec(0x02FA, Bytes().u16(0).u16(3).u16(0).u32(Rgb(0, 0, 255))); // blue pen: 1
    rec(0x012D, Bytes().u16(1));
    rec(0x0214, Bytes().u16(90).u16(10));
    rec(0x0213, Bytes().u16(90).u16(190));
    rec(0x0209, Bytes().u32(Rgb(0, 128, 0)));
    rec(0x0102, Bytes().u16(1)); // transparent text
    QByteArray face("DejaVu Sans");
    face.resize(32, '\0');
    rec(0x02FB,
        Bytes().u16(quint16(-20)).u16(0).u16(0).u16(0).u16(700).raw(QByteArray(8, '\0')).raw(face)); // font:
                                                                                                     // 2
    rec(0x012D, Bytes().u16(2));
    rec(0x0521, Bytes().u16(2).raw("Hi").u16(60).u16(110));
    QByteArray bits;
    const QByteArray header = Dib(&bits);
    // The largest record: 22 bytes of fields, the 40-byte header and 48 bytes of pixels make 6 +
    // 110 = 116 bytes, or 58 words, which becomes maxRecord.
    rec(0x0F43, Bytes()
                    .u32(0x00CC0020)
                    .u16(0)
                    .u16(4)
                    .u16(4)
                    .u16(0)
                    .u16(0)
                    .u16(40)
                    .u16(40)
                    .u16(10)
                    .u16(150)
                    .raw(header)
                    .raw(bits));
    // Function 0 with no parameters, 3 words long, ends the list.
    rec(0x0000, Bytes());
    QByteArray all;
    *maxRecord = 0;
    for (const QByteArray& r : recs)
    {
        all += r;
        *maxRecord = std::max(*maxRecord, int(r.size() / 2));
    }
    return all;
}

QByteArray WmfHeaderAndRecords()
{
    int maxRecord = 0;
    const QByteArray body = WmfRecords(&maxRecord);
    Bytes meta;
    // The header is 18 bytes (9 words): type, header size, version, total size in words, 3 object
    // slots (0 to 2, as the comments number them), the largest record, then 0.
    meta.u16(1).u16(9).u16(0x0300).u32((18 + body.size()) / 2).u16(3).u32(maxRecord).u16(0);
    return meta.b + body;
}
} // namespace

QByteArray DrawingBareWmf()
{
    return WmfHeaderAndRecords();
}

QByteArray DrawingWmf()
{
    Bytes ph;
    // Key, handle, bounds 0,0 to 200,100, 96 units per inch and a reserved value make 20 bytes.
    // The checksum is the XOR of those ten 16-bit words.
    ph.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(200).u16(100).u16(96).u32(0);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= qFromLittleEndian<quint16>(ph.b.constData() + i);
    ph.u16(sum);
    return ph.b + WmfHeaderAndRecords();
}

QByteArray DrawingEmf()
{
    std::vector<QByteArray> recs;
    // Type, then the byte size including the 8-byte header, then the parameters.
    const auto rec = [&](int type, const Bytes& params)
    {
        Bytes r;
        r.u32(type).u32(8 + params.b.size()).raw(params.b);
        recs.push_back(r.b);
    };
    const auto rect = [](int l, int t, int r, int b) { return Bytes().u32(l).u32(t).u32(r).u32(b); };
    rec(39, Bytes().u32(1).u32(0).u32(Rgb(255, 255, 255)).u32(0)); // white brush: 1
    rec(37, Bytes().u32(1));
    rec(37, Bytes().u32(0x80000008)); // the stock null pen
    rec(43, rect(0, 0, 200, 100));
    rec(39, Bytes().u32(2).u32(0).u32(Rgb(255, 0, 0)).u32(0)); // red brush: 2
    rec(37, Bytes().u32(2));
    rec(43, rect(10, 10, 90, 50));
    rec(38, Bytes().u32(3).u32(0).u32(3).u32(0).u32(Rgb(0, 0, 255))); // blue pen: 3
    rec(37, Bytes().u32(3));
    rec(27, Bytes().u32(10).u32(90));
    rec(54, Bytes().u32(190).u32(90));
    rec(24, Bytes().u32(Rgb(0, 128, 0)));
    rec(18, Bytes().u32(1));
    QByteArray face = QByteArray("D\0e\0j\0a\0V\0u\0 \0S\0a\0n\0s\0", 22);
    face.resize(64, '\0');
    Bytes font;
    font.u32(4).u32(quint32(-20)).u32(0).u32(0).u32(0).u32(700).raw(QByteArray(8, '\0')).raw(face);
    rec(82, font); // font: 4
    rec(37, Bytes().u32(4));
    // Text: bounds, graphics mode, scales, then the text record with its string and advances.
    const int stringAt = 8 + 16 + 12 + 40;
    rec(84, Bytes()
                .raw(rect(0, 0, -1, -1).b)
                .u32(1)
                .f32(0)
                .f32(0)
                .u32(110)
                .u32(60)
                .u32(2)
                .u32(stringAt)
                .u32(0)
                .raw(rect(0, 0, -1, -1).b)
                .u32(stringAt + 4)
                .raw(QByteArray("H\0i\0", 4))
                .u32(12)
                .u32(12));
    QByteArray bits;
    const QByteArray header = Dib(&bits);
    // 80 is the offset of the bitmap header inside this record: 8 header bytes, 16 bounds, then
    // fourteen 4-byte fields (positions, source size, the four offset and size fields, usage,
    // raster operation, the 40x40 destination).
    rec(81, Bytes()
                .raw(rect(150, 10, 189, 49).b)
                .u32(150)
                .u32(10)
                .u32(0)
                .u32(0)
                .u32(4)
                .u32(4)
                .u32(80)
                .u32(header.size())
                .u32(80 + header.size())
                .u32(bits.size())
                .u32(0)
                .u32(0x00CC0020)
                .u32(40)
                .u32(40)
                .raw(header)
                .raw(bits));
    // No palette entries, a palette offset of 16, and the record size 20 repeated last.
    rec(14, Bytes().u32(0).u32(16).u32(20));
    QByteArray body;
    for (const QByteArray& r : recs)
        body += r;
    // A 108-byte header. The frame is in hundredths of a millimetre: 199 * 2540 / 96 = 5265 and 99
    // * 2540 / 96 = 2619 after integer division. The record count adds 1 for the header itself,
    // and 5 handles cover objects 1 to 4 plus slot 0.
    const int headerSize = 108;
    Bytes h;
    h.u32(1)
        .u32(headerSize)
        .raw(rect(0, 0, 199, 99).b)
        .raw(rect(0, 0, 199 * 2540 / 96, 99 * 2540 / 96).b)
        .u32(0x464D4520)
        .u32(0x10000)
        .u32(headerSize + body.size())
        .u32(qint64(recs.size()) + 1)
        .u16(5)
        .u16(0)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(1920)
        .u32(1080)
        .u32(508)
        .u32(286)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(508000)
        .u32(286000);
    return h.b + body;
}
