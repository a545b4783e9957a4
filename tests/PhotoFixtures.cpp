/*
 * Builds a little-endian DNG in memory: the picture is sampled into a 16-bit RGGB mosaic, an
 * optional preview is encoded as JPEG or as packed RGB, and TIFF directories are laid out by the
 * directory lambda, which appends any value too long for its four-byte slot after the entries.
 * Value offsets depend on where a directory starts, so each directory is built once only to learn
 * its size, then again with the real offsets. Without a preview a single directory holds the
 * mosaic; with one, the preview directory comes first and points to the mosaic's directory as its
 * sub-directory.
 */
#include "PhotoFixtures.h"

#include <QBuffer>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cmath>

QByteArray MakeDng(const QImage& source, int orientation, const QImage& previewImage, bool jpegPreview)
{
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const int W = picture.width(), H = picture.height();
    const int PW = previewImage.width(), PH = previewImage.height();
    const bool preview = !previewImage.isNull();
    // Two bytes per pixel, little-endian, row after row with no padding, so the mosaic's size is
    // also its strip byte count.
    QByteArray mosaic(qsizetype(W) * H * 2, Qt::Uninitialized);
    auto* m = reinterpret_cast<uchar*>(mosaic.data());
    for (int y = 0; y < H; ++y)
    {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < W; ++x, m += 2)
        {
            const QRgb c = line[x];
            // Red at even row and even column, blue at odd row and odd column, green elsewhere,
            // matching the 0,1,1,2 pattern entry below.
            const int channel = (y % 2 == 0 && x % 2 == 0) ? qRed(c) : (y % 2 && x % 2) ? qBlue(c) : qGreen(c);
            // Scales 0..255 to 0..60000, the white level written below: 255 gives 60000, 128 gives
            // 30117.
            qToLittleEndian(quint16(channel * 60000 / 255), m);
        }
    }
    QByteArray small;
    if (preview && jpegPreview)
    {
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        previewImage.save(&buffer, "jpeg", 85);
    }
    else if (preview)
    {
        const QImage rgb = previewImage.convertToFormat(QImage::Format_RGB888);
        // Rows are copied without their scan-line padding, PW*3 bytes each, so the strip is
        // tightly packed.
        for (int y = 0; y < PH; ++y) small.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), PW * 3);
    }
    struct Entry
    {
        quint16 tag, type;
        quint32 count;
        QByteArray value;
    };
    const auto u16 = [](std::initializer_list<quint16> v) {
        QByteArray b;
        for (quint16 x : v) b.append(char(x & 0xFF)).append(char(x >> 8));
        return b;
    };
    const auto u32 = [](quint32 x) {
        QByteArray b(4, 0);
        qToLittleEndian(x, b.data());
        return b;
    };
    const auto rationals = [&](std::initializer_list<double> v) {
        QByteArray b;
        // Each value becomes a rounded numerator over 10000: -1.5372 gives -15372/10000, the
        // numerator stored as its two's complement.
        for (double x : v) b += u32(quint32(qint32(std::lround(x * 10000)))) + u32(10000);
        return b;
    };
    // Directory at `at`: entries sorted by tag, long values after it.
    const auto directory = [&](QList<Entry> entries, quint32 at) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        QByteArray out = u16({quint16(entries.size())}), data;
        // Long values start after the count (2 bytes), the 12-byte entries and the 4-byte
        // next-directory offset.
        const quint32 base = at + 2 + 12 * quint32(entries.size()) + 4;
        for (const Entry& e : entries)
        {
            out += u16({e.tag, e.type}) + u32(e.count);
            // Values of up to four bytes sit in the entry itself, zero-padded; longer ones go to
            // the data area, which is kept at an even length.
            if (e.value.size() <= 4)
                out += e.value + QByteArray(4 - e.value.size(), 0);
            else
            {
                out += u32(base + quint32(data.size()));
                data += e.value;
                if (data.size() % 2) data += '\0';
            }
        }
        return out + u32(0) + data;
    };
    const auto rawEntries = [&](quint32 dataAt) {
        return QList<Entry>{{254, 4, 1, u32(0)}, {256, 4, 1, u32(W)}, {257, 4, 1, u32(H)}, {258, 3, 1, u16({16})},
                            {259, 3, 1, u16({1})}, {262, 3, 1, u16({32803})}, {273, 4, 1, u32(dataAt)},
                            {277, 3, 1, u16({1})}, {278, 4, 1, u32(H)}, {279, 4, 1, u32(quint32(mosaic.size()))},
                            {284, 3, 1, u16({1})}, {33421, 3, 2, u16({2, 2})}, {33422, 1, 4, QByteArray("\0\1\1\2", 4)},
                            {50717, 4, 1, u32(60000)}};
    };
    const QList<Entry> common = {
        {271, 2, 5, QByteArray("Test", 5)}, {272, 2, 5, QByteArray("Test", 5)}, {274, 3, 1, u16({quint16(orientation)})},
        {50706, 1, 4, QByteArray("\1\4\0\0", 4)}, {50708, 2, 5, QByteArray("Test", 5)},
        // XYZ to linear sRGB: the camera sees as sRGB does.
        {50721, 10, 9, rationals({3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570})},
        {50728, 5, 3, rationals({1, 1, 1})}, {50778, 3, 1, u16({21})}};
    const QByteArray header = QByteArray("II*\0", 4) + u32(8);
    if (!preview)
    {
        // A dry run with offset 0 gives the directory's size, which does not depend on that
        // offset, so the mosaic can follow at 8 + size.
        const int size = directory(rawEntries(0) + common, 8).size();
        return header + directory(rawEntries(8 + size) + common, 8) + mosaic;
    }
    const auto previewEntries = [&](quint32 dataAt, quint32 sub) {
        return QList<Entry>{{254, 4, 1, u32(1)}, {256, 4, 1, u32(PW)}, {257, 4, 1, u32(PH)}, {258, 3, 3, u16({8, 8, 8})},
                            {259, 3, 1, u16({quint16(jpegPreview ? 7 : 1)})}, {262, 3, 1, u16({quint16(jpegPreview ? 6 : 2)})},
                            {273, 4, 1, u32(dataAt)}, {277, 3, 1, u16({3})},
                            {278, 4, 1, u32(PH)}, {279, 4, 1, u32(quint32(small.size()))}, {284, 3, 1, u16({1})},
                            {330, 4, 1, u32(sub)}} +
               common;
    };
    // The preview directory starts at 8, the raw one right after it at sub, and the pixel data
    // after both: preview bytes first, then the mosaic.
    const quint32 sub = 8 + quint32(directory(previewEntries(0, 0), 8).size());
    const quint32 data = sub + quint32(directory(rawEntries(0), sub).size());
    return header + directory(previewEntries(data, sub), 8) + directory(rawEntries(data + quint32(small.size())), sub) +
           small + mosaic;
}
