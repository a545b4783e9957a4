// Decoders checked as pairs of input and expected pixels, one table per format, on small files
// made here: metafiles drawn at the size shown, and damaged ones refused by the record walk.
#include "MetafileFixtures.h"
#include "PngFixtures.h"
#include "ProfileFixtures.h"
#include "TestSupport.h"

#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/ContainerCheck.h"
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/PngDecode.h"
#include "imagecontrol/formats/PhotoFormats.h"

#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
// Compares red, green and blue channel by channel within the tolerance; alpha is ignored.
bool Near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels near `colour` inside a rectangle.
int CountNear(const QImage& image, QRect area, QColor colour, int tolerance)
{
    // Counts matching pixels over the rectangle, edges included, since QRect's right and bottom
    // are inclusive. This catches thin or smoothed marks that a single sampled point could miss.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += Near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

// 64x48, a red square at the top left over grey: shows where the top left went.
QImage Marked()
{
    // The red square covers x and y 0 to 15 of a 64x48 grey image. After any turn or mirror, the
    // red corner and the grey opposite corner show where the stored top left ended up.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

// Appends v in little-endian byte order, the order in which RIFF, BMP and TGA fields are stored.
void Put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// An extended WebP: the lossless image Qt writes, with an EXIF chunk holding `orientation`.
QByteArray WebpWithOrientation(const QImage& image, int orientation)
{
    // Skips the 12 bytes of "RIFF", the size and "WEBP", keeping Qt's image chunk with its own
    // header and padding.
    const QByteArray plain = Encode(image, "webp", 100);
    const QByteArray chunk = plain.mid(12); // VP8L or VP8 chunk as it is
    // A little-endian TIFF header whose first directory starts at offset 8.
    QByteArray exif("II*\0", 4);
    Put32(exif, 8);
    exif.append(char(1)).append(char(0));                                          // one entry
    exif.append(QByteArray::fromHex("12010300010000000000000000000000").left(12)); // orientation, SHORT, 1
    // Byte 18 is the directory start (8), plus its 2-byte entry count, plus the 8 bytes of tag,
    // type and count. That makes it the low byte of the SHORT value, where orientations 1 to 8
    // fit.
    exif[8 + 2 + 8] = char(orientation);
    // A next-directory offset of 0 ends the directory chain.
    Put32(exif, 0);
    QByteArray vp8x("VP8X", 4);
    // VP8X carries 10 bytes: flags, 3 reserved bytes, then canvas width and height, each minus one
    // in 24 bits. A 64x48 image is stored as 63 and 47.
    Put32(vp8x, 10);
    vp8x.append(char(0x08)).append(QByteArray(3, '\0'));
    for (const int v : {image.width() - 1, image.height() - 1})
        vp8x.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF));
    QByteArray exifChunk("EXIF", 4);
    Put32(exifChunk, quint32(exif.size()));
    exifChunk += exif;
    // RIFF chunks are padded to an even length, while the size field keeps the unpadded count.
    if (exif.size() & 1) exifChunk.append('\0');
    const QByteArray body = QByteArray("WEBP") + vp8x + chunk + exifChunk;
    QByteArray out("RIFF", 4);
    // The RIFF size counts everything after it, the WEBP form type included.
    Put32(out, quint32(body.size()));
    return out + body;
}

// A BMP: header of `dib` bytes (12, 40, 56 or 124), masks (after a 40-byte header, inside a
// larger one), palette, stored rows as given, and for version 5 an embedded profile.
QByteArray BuildBmp(int dib, int w, int h, int bpp, int compression, const QList<quint32>& masks,
                    const QList<QRgb>& palette, const QByteArray& rows,
                    const QByteArray& profile = QByteArray())
{
    // Header fields are little-endian. The 12-byte OS/2 header has 16-bit width and height and no
    // compression fields; the others use 32-bit fields. rows.size() is written as the image size
    // and palette.size() as the colours-used count.
    QByteArray header;
    const auto u16 = [](QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [](QByteArray& b, quint32 v) { Put32(b, v); };
    if (dib == 12)
    {
        u32(header, 12), u16(header, w), u16(header, h), u16(header, 1), u16(header, bpp);
    }
    else
    {
        u32(header, quint32(dib)), u32(header, quint32(w)), u32(header, quint32(h)), u16(header, 1),
            u16(header, bpp);
        u32(header, quint32(compression)), u32(header, quint32(rows.size())), u32(header, 2835),
            u32(header, 2835);
        u32(header, quint32(palette.size())), u32(header, 0);
        // Above 40 bytes the four masks live inside the header: 40 + 16 = 56 ends the 56-byte
        // header right after them.
        if (dib > 40)
            for (int i = 0; i < 4; ++i)
                u32(header, i < masks.size() ? masks[i] : 0);
        // Version 5 fills the remaining 68 bytes, so 56 + 68 = 124. The profile offset counts from
        // the start of this header and points past the palette and rows, where the profile is
        // appended.
        if (dib == 124)
        {
            u32(header, profile.isEmpty() ? 0x73524742u : 0x4D424544u); // sRGB or embedded
            header.append(QByteArray(36 + 12, '\0'));                   // end points, gammas
            u32(header, 4);                                             // intent
            const int tableBytes = int(palette.size()) * 4;
            u32(header, profile.isEmpty() ? 0 : quint32(124 + tableBytes + rows.size()));
            u32(header, quint32(profile.size()));
            u32(header, 0);
        }
    }
    QByteArray after;
    // A 40-byte header keeps its masks after itself: three for compression 3, four for 6.
    if (dib == 40 && (compression == 3 || compression == 6))
        for (int i = 0; i < (compression == 6 ? 4 : 3); ++i)
            u32(after, masks.value(i));
    for (QRgb c : palette)
    {
        after.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        // OS/2 palette entries are 3 bytes; the others are 4 with a zero pad.
        if (dib != 12) after.append('\0');
    }
    QByteArray file("BM");
    // Pixel data starts after the 14-byte file header, the info header, any masks and the palette.
    // The file size then adds the rows and the profile.
    const int offset = 14 + int(header.size() + after.size());
    u32(file, quint32(offset + rows.size() + profile.size())), u32(file, 0), u32(file, quint32(offset));
    return file + header + after + rows + profile;
}

QByteArray Bytes(std::initializer_list<int> values)
{
    // Each value is cut to its low byte, so callers pass 0..255.
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A TGA file: header, ID field, colour map, pixels as stored; with `attributes` >= 0 a TGA 2.0
// extension area and footer naming what the alpha bits are.
QByteArray BuildTga(int type, int w, int h, int depth, int descriptor, const QByteArray& pixels,
                    const QByteArray& id = QByteArray(), int mapFirst = 0, int mapBits = 0,
                    const QByteArray& map = QByteArray(), int attributes = -1)
{
    // Entries are counted from the map's bytes: a 24-bit map of 6 bytes has 2 entries.
    const int mapEntries = mapBits ? int(map.size()) / ((mapBits + 7) / 8) : 0;
    // The 18-byte header holds ID length, map present, image type, first map index, entry count
    // and bits, a zero origin, then width, height, depth and descriptor. Its 16-bit fields are
    // little-endian.
    QByteArray b =
        Bytes({int(id.size()), mapBits ? 1 : 0, type, mapFirst & 0xFF, mapFirst >> 8, mapEntries & 0xFF,
               mapEntries >> 8, mapBits, 0, 0, 0, 0, w & 0xFF, w >> 8, h & 0xFF, h >> 8, depth, descriptor});
    b += id + map + pixels;
    if (attributes >= 0)
    {
        // The footer points back to where the extension area starts.
        const int ext = int(b.size());
        QByteArray area(495, '\0');
        // The area's first 16-bit field is its own size, 495. Its last byte is the attributes
        // type, which the reader consults for alpha.
        area[0] = char(495 & 0xFF), area[1] = char(495 >> 8), area[494] = char(attributes);
        b += area;
        Put32(b, quint32(ext));
        Put32(b, 0);
        // The footer is the extension offset, a zero developer-directory offset, and the 18-byte
        // signature including its terminating zero.
        b += QByteArray("TRUEVISION-XFILE.\0", 18);
    }
    return b;
}

ContainerCheck CheckBytes(const QByteArray& bytes, const QByteArray& suffix)
{
    // Runs the container check on bytes held in memory, so the damaged cases need no file on disk.
    return CheckImageContainer(
        CMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), suffix);
}
} // namespace

class TestDecoders : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

    // Opens `path` as the window does and compares its pixels, top row first, within `tolerance`
    // per channel; a fully transparent expected pixel only asks for transparency.
    void ComparePixels(const QString& path, const QSize& size, const QList<QRgb>& expected, int tolerance)
    {
        // Opens the file through CImageSource and decodes at scale 1. The size must match before
        // any pixel is compared.
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        int den = 0;
        QImage image = source.ImageForScale(1.0, &den, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), size);
        // Converting to ARGB32 makes pixel() return straight rather than premultiplied alpha, to
        // compare against the qRgba values.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int i = 0; i < expected.size(); ++i)
        {
            // Expected entry i is pixel (i % width, i / width). With a width of 4, entry 5 is x 1
            // on row 1.
            const QRgb got = image.pixel(i % size.width(), i / size.width()), want = expected[i];
            const bool same = qAlpha(want) == 0 ? qAlpha(got) == 0
                                                : std::abs(qAlpha(got) - qAlpha(want)) <= tolerance &&
                                                      std::abs(qRed(got) - qRed(want)) <= tolerance &&
                                                      std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
                                                      std::abs(qBlue(got) - qBlue(want)) <= tolerance;
            QVERIFY2(same,
                     qPrintable(
                         QStringLiteral("pixel %1: %2 expected %3").arg(i).arg(got, 8, 16).arg(want, 8, 16)));
        }
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The drawing at its own size and enlarged: each part where it belongs, edges sharp.
    void metafile_data()
    {
        // Each row carries the format kind, so the test can skip formats this build cannot draw.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::newRow("wmf") << "draw.wmf" << DrawingWmf() << int(PhotoFormats::Kind::Wmf);
        QTest::newRow("emf") << "draw.emf" << DrawingEmf() << int(PhotoFormats::Kind::Emf);
    }

    void metafile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        if (!PhotoFormats::Offered(PhotoFormats::Kind(kind)))
            QSKIP("this build has no library for the format");
        WriteFile(Path(name), bytes);
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(Path(name), 1, &error), qPrintable(error));
        QCOMPARE(source.UprightSize(), QSize(200, 100));
        // At 4x the drawing must come out at 800x400, sampled at the same drawing coordinates
        // times the scale.
        for (const double scale : {1.0, 4.0})
        {
            int den = 0;
            const QImage image = source.ImageForScale(scale, &den, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            QCOMPARE(image.size(), QSize(int(200 * scale), int(100 * scale)));
            // at() takes drawing coordinates: at 4x, (50, 30) reads pixel (200, 120).
            const auto at = [&](double x, double y)
            { return image.pixelColor(int(x * scale), int(y * scale)); };
            QVERIFY(Near(at(5, 5), Qt::white, 8));
            QVERIFY(Near(at(50, 30), Qt::red, 8));
            // The line, however thin, is blue across y = 90.
            QVERIFY(CountNear(image, QRect(int(100 * scale), int(88 * scale), 1, int(4 * scale)), Qt::blue,
                              140) > 0);
            // Drawing point (100, 70) is expected to be background white.
            QVERIFY(Near(at(100, 70), Qt::white, 8));
            // The bitmap's checker: black top left, yellow beside it.
            QVERIFY(Near(at(155, 15), Qt::black, 30));
            // Yellow lies both beside and below the black cell, so the checker alternates in both
            // directions.
            QVERIFY(Near(at(165, 15), Qt::yellow, 30));
            QVERIFY(Near(at(155, 25), Qt::yellow, 30));
            // The text is drawn in green right of the rectangle.
            QVERIFY(CountNear(image,
                              QRect(int(105 * scale), int(55 * scale), int(40 * scale), int(30 * scale)),
                              QColor(0, 128, 0), 40) > 5);
            if (scale > 1)
            {
                // Drawn at this size, not enlarged: the red edge is one step from red to white.
                QVERIFY(Near(at(50, 8.5), Qt::white, 8));
                // At 4x, y 8.5 reads pixel row 34 and y 11 reads row 44, on either side of the
                // rectangle's top edge.
                QVERIFY(Near(at(50, 11), Qt::red, 8));
                // Counts pixels in column 200, rows 32 to 47, that are neither white nor red. A 1x
                // raster enlarged four times would smear the edge over several of them; a drawing
                // made at 4x leaves at most one.
                int blurred = 0;
                for (int y = int(8 * scale); y < int(12 * scale); ++y)
                {
                    const QColor c = image.pixelColor(int(50 * scale), y);
                    blurred += !Near(c, Qt::white, 8) && !Near(c, Qt::red, 8);
                }
                QVERIFY(blurred <= 1);
            }
        }
    }

    // A WMF without a placeable header has no size of its own: it comes out at the size of its
    // window (the library's default resolution), with the drawing's proportions.
    void metafileWithoutSize()
    {
        // Skipped when the build cannot draw WMF at all.
        if (!PhotoFormats::Offered(PhotoFormats::Kind::Wmf)) QSKIP("this build has no library for WMF");
        WriteFile(Path("bare.wmf"), DrawingBareWmf());
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(Path("bare.wmf"), 1, &error), qPrintable(error));
        const QSize size = source.UprightSize();
        // The bare drawing keeps its 2:1 proportions: the width is twice the height, within 2
        // pixels.
        QVERIFY(size.width() > 0 && std::abs(size.width() - 2 * size.height()) <= 2);
        int den = 0;
        const QImage image = source.ImageForScale(1.0, &den, &error);
        // A quarter across and three tenths down is (50, 30) in 200x100 terms, inside the red
        // rectangle whatever size the window gives.
        QVERIFY(Near(image.pixelColor(size.width() / 4, size.height() * 3 / 10), Qt::red, 8));
    }

    // A WebP's EXIF orientation turns it, in the decode and in the header the listing shows.
    void webpOrientation_data()
    {
        // Each row gives the upright size and where the red square of Marked's 64x48 lands.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red"); // a pixel of the red square once upright
        QTest::newRow("1 as stored") << 1 << QSize(64, 48) << QPoint(4, 4);
        // Mirroring sends x 4 to 63 - 4 = 59. Quarter turns swap the size to 48x64, so turning
        // right puts the square top right, at 47 - 4 = 43.
        QTest::newRow("2 mirrored") << 2 << QSize(64, 48) << QPoint(59, 4);
        QTest::newRow("3 half turn") << 3 << QSize(64, 48) << QPoint(59, 43);
        QTest::newRow("4 flipped") << 4 << QSize(64, 48) << QPoint(4, 43);
        QTest::newRow("5 transposed") << 5 << QSize(48, 64) << QPoint(4, 4);
        QTest::newRow("6 quarter right") << 6 << QSize(48, 64) << QPoint(43, 4);
        QTest::newRow("7 transversed") << 7 << QSize(48, 64) << QPoint(43, 59);
        QTest::newRow("8 quarter left") << 8 << QSize(48, 64) << QPoint(4, 59);
    }

    void webpOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QPoint, red);
        const QString path = Path(QStringLiteral("turned%1.webp").arg(orientation));
        WriteFile(path, WebpWithOrientation(Marked(), orientation));
        // The probe must already report the upright size and the orientation it read.
        const ImageHeader header = ProbeImageFile(path);
        QVERIFY(header.isImage);
        QCOMPARE(QSize(header.width, header.height), size);
        QCOMPARE(header.orientation, orientation);
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        QCOMPARE(source.UprightSize(), size);
        int den = 0;
        const QImage image = source.ImageForScale(1.0, &den, &error);
        QCOMPARE(image.size(), size);
        QVERIFY(Near(image.pixelColor(red), Qt::red, 30));
        // The opposite corner is grey.
        QVERIFY(Near(image.pixelColor(size.width() - 1 - red.x(), size.height() - 1 - red.y()),
                     QColor(128, 128, 128), 30));
    }

    // PNG layouts read through libpng: each pixel as the file means it, alpha included.
    void png_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QRgb>>("expected"); // ARGB, row by row
        PngLayout rgb16;
        rgb16.width = 4, rgb16.depth = 16, rgb16.colourType = 2;
        // The transparent colour, one differing only in its low byte, then two plain colours.
        rgb16.samples = {0xFFFF, 0, 0, 0xFF00, 0, 0, 0, 0xFFFF, 0, 0x1234, 0x5678, 0x9ABC};
        // The second pixel, 0xFF00 0 0, matches the transparent colour only in its high byte. A
        // decoder that cut samples to 8 bits before checking tRNS would make it transparent too.
        rgb16.transparent = {0xFFFF, 0, 0};
        QTest::newRow("16-bit rgb, tRNS") << WritePng(rgb16)
                                          << QList<QRgb>{qRgba(255, 0, 0, 0), qRgba(255, 0, 0, 255),
                                                         qRgba(0, 255, 0, 255), qRgba(0x12, 0x56, 0x9A, 255)};
        PngLayout grey16 = rgb16;
        // The same check for grey: 0x80FF shares its high byte with the transparent 0x8080 and
        // must stay opaque.
        grey16.colourType = 0, grey16.samples = {0x8080, 0x80FF, 0, 0xFFFF}, grey16.transparent = {0x8080};
        QTest::newRow("16-bit grey, tRNS") << WritePng(grey16)
                                           << QList<QRgb>{qRgba(128, 128, 128, 0), qRgba(128, 128, 128, 255),
                                                          qRgb(0, 0, 0), qRgb(255, 255, 255)};
        PngLayout grey1;
        // At 1 bit, sample 1 is full white.
        grey1.width = 4, grey1.depth = 1, grey1.colourType = 0, grey1.samples = {1, 0, 0, 1};
        QTest::newRow("1-bit grey") << WritePng(grey1)
                                    << QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 0),
                                                   qRgb(255, 255, 255)};
        PngLayout grey4 = grey1;
        // 4-bit samples scale by 255/15 = 17, so 5 becomes 85 and 10 becomes 170.
        grey4.depth = 4, grey4.samples = {0, 5, 10, 15};
        QTest::newRow("4-bit grey") << WritePng(grey4)
                                    << QList<QRgb>{qRgb(0, 0, 0), qRgb(85, 85, 85), qRgb(170, 170, 170),
                                                   qRgb(255, 255, 255)};
        PngLayout palette = grey1;
        palette.depth = 2, palette.colourType = 3, palette.samples = {0, 1, 2, 3};
        palette.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
        // Only the first two palette entries have alpha. Entries past the list are opaque, as the
        // third and fourth pixels expect.
        palette.paletteAlpha = {0, 128};
        QTest::newRow("2-bit palette, alpha")
            << WritePng(palette)
            << QList<QRgb>{qRgba(255, 0, 0, 0), qRgba(0, 255, 0, 128), qRgb(0, 0, 255), qRgb(16, 32, 48)};
        PngLayout greyAlpha = grey1;
        // Samples come in grey-and-alpha pairs. (20, 0) is a fully transparent pixel whose grey
        // does not matter.
        greyAlpha.depth = 8, greyAlpha.colourType = 4, greyAlpha.samples = {10, 255, 20, 0, 30, 100, 40, 255};
        QTest::newRow("grey and alpha") << WritePng(greyAlpha)
                                        << QList<QRgb>{qRgba(10, 10, 10, 255), qRgba(20, 20, 20, 0),
                                                       qRgba(30, 30, 30, 100), qRgb(40, 40, 40)};
        PngLayout rgba16 = rgb16;
        rgba16.colourType = 6, rgba16.transparent.clear();
        // 16-bit alpha scales to 8 bits: 0x8000 gives 128, and 0x4040 gives 64 in each colour.
        rgba16.samples = {0xFFFF, 0, 0,      0xFFFF, 0,      0xFFFF, 0,      0x8000,
                          0,      0, 0xFFFF, 0,      0x4040, 0x4040, 0x4040, 0xFFFF};
        QTest::newRow("16-bit rgba") << WritePng(rgba16)
                                     << QList<QRgb>{qRgb(255, 0, 0), qRgba(0, 255, 0, 128),
                                                    qRgba(0, 0, 255, 0), qRgb(64, 64, 64)};
        // Interlaced: 9x9, every pixel its own colour, so a row from the wrong pass shows.
        PngLayout laced;
        // 9x9 is larger than the 8x8 interlace block, so the last row and column fall in a partial
        // block.
        laced.width = 9, laced.height = 9, laced.interlaced = true;
        QList<QRgb> all;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
            {
                // Colours grow by 28 per step along x and y, so no two pixels match. The largest
                // value, 8 * 28 = 224, still fits a byte.
                laced.samples.insert(laced.samples.end(),
                                     {unsigned(x * 28), unsigned(y * 28), unsigned((x + y) * 14)});
                all.append(qRgb(x * 28, y * 28, (x + y) * 14));
            }
        QTest::newRow("interlaced") << WritePng(laced) << all;
    }

    void png()
    {
        // Skipped without PngDecode, since these rows test that decoder and not Qt's.
        if (!PngDecode::Available()) QSKIP("this build reads PNG through Qt");
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QRgb>, expected);
        QVERIFY(!bytes.isEmpty());
        const QString path = Path("case.png");
        WriteFile(path, bytes);
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        int den = 0;
        QImage image = source.ImageForScale(1.0, &den, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        image = image.convertToFormat(QImage::Format_ARGB32);
        // Only the pixel count is compared; the row width is taken from the image.
        QCOMPARE(image.width() * image.height(), int(expected.size()));
        for (int i = 0; i < expected.size(); ++i)
        {
            const QRgb got = image.pixel(i % image.width(), i / image.width());
            const QRgb want = expected[i];
            // A fully transparent pixel's colour does not show.
            const bool same = qAlpha(want) == 0 ? qAlpha(got) == 0
                                                : std::abs(qAlpha(got) - qAlpha(want)) <= 1 &&
                                                      std::abs(qRed(got) - qRed(want)) <= 1 &&
                                                      std::abs(qGreen(got) - qGreen(want)) <= 1 &&
                                                      std::abs(qBlue(got) - qBlue(want)) <= 1;
            QVERIFY2(same,
                     qPrintable(
                         QStringLiteral("pixel %1: %2 expected %3").arg(i).arg(got, 8, 16).arg(want, 8, 16)));
        }
    }

    // Reduced, a PNG is averaged block by block: the size and the colours of a fitted view.
    void pngReduced()
    {
        // Alternate columns of (0, 0, 100) and (200, 0, 0).
        if (!PngDecode::Available()) QSKIP("this build reads PNG through Qt");
        QImage stripes(64, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                stripes.setPixel(x, y, x % 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 100));
        WriteFile(Path("stripes.png"), Encode(stripes, "png"));
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(Path("stripes.png"), 1, &error), qPrintable(error));
        int den = 0;
        const QImage image = source.ImageForScale(0.25, &den, &error);
        // Scale 0.25 is asked for, and den reports the reduction used, 4, so 64x32 becomes 16x8.
        QCOMPARE(den, 4);
        QCOMPARE(image.size(), QSize(16, 8));
        // Each 4x4 block holds two columns of each colour, giving red (0+200)/2 = 100 and blue
        // (100+0)/2 = 50.
        QVERIFY(Near(image.pixelColor(5, 5), QColor(100, 0, 50), 1));
        // After the reduced decode, the full image is still the stored 64x32.
        QCOMPARE(source.FullImage(&error).size(), QSize(64, 32));
    }

    // A stale decode stops within a band of rows once its flag is set, as for JPEG.
    void pngCancelledMidFile()
    {
        if (!PngDecode::Available()) QSKIP("this build reads PNG through Qt");
        // Pixels from a linear congruential sequence hardly compress, so the file is large and
        // decoding its 1500 rows lasts long enough to cancel partway.
        QImage noise(2000, 1500, QImage::Format_RGB32);
        quint32 v = 1;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, v = v * 1664525u + 1013904223u);
        const QString path = Path("noise.png");
        WriteFile(path, Encode(noise, "png"));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        std::atomic<bool> cancel{false}, done{false};
        // RowsDecoded is a running count across decodes, so progress is measured from this
        // starting value.
        const qint64 start = PngDecode::RowsDecoded();
        std::thread stopper(
            [&]
            {
                // The helper waits for 64 more rows, then raises the flag. done lets it leave the
                // loop if the decode ends on its own first.
                while (PngDecode::RowsDecoded() < start + 64 && !done)
                    std::this_thread::yield();
                cancel = true;
            });
        QImage image;
        QString error;
        const PngDecode::Outcome outcome =
            PngDecode::Decode(fd, QFileInfo(path).size(), 1, &cancel, &image, &error);
        // Set before join, so the helper's loop can end.
        done = true;
        stopper.join();
        ::close(fd);
        QCOMPARE(int(outcome), int(PngDecode::Outcome::Cancelled));
        QVERIFY(image.isNull());
        // Fewer than all 1500 rows were decoded, so the decode stopped partway.
        QVERIFY(PngDecode::RowsDecoded() - start < 1500);
    }

    // A decode through Qt's readers that is cancelled mid-file sees the file end there: libtiff,
    // told of a failed read, cleared memory from one byte before its buffer.
    void readerCancelledMidFile()
    {
        // A single 2000x1000 TIFF opened through CImageFile, with a cancel flag attached before
        // the reader is taken.
        const QString path = Path("large.tif");
        WriteFile(path, MultiPageTiff(2000, 1000, 1));
        CImageFile file;
        QString error;
        QVERIFY2(file.Open(path, &error), qPrintable(error));
        std::atomic<bool> cancel{false};
        file.SetCancel(&cancel);
        QImageReader* reader = file.Reader();
        // size() needs only the header, so it succeeds before the flag is raised; the read after
        // it must return nothing.
        QCOMPARE(reader->size(), QSize(2000, 1000)); // the header is read
        cancel = true;
        QVERIFY(reader->read().isNull());
    }

    // AVIF and HEIF transfer curves: samples stored under gamma 2.2 or 2.8 are shown in sRGB.
    void cicpTransfer_data()
    {
        // Each row names the file, the transfer code given to the encoder, the stored grey, and
        // the grey expected on screen.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        // 20 under gamma 2.2 is linear 0.0037, sRGB 12; 128 under gamma 2.8 is linear 0.145, sRGB 106.
        QTest::newRow("avif gamma 2.2") << "g22.avif" << 4 << 20 << 12;
        QTest::newRow("avif gamma 2.8") << "g28.avif" << 5 << 128 << 106;
        // The sRGB curve needs no conversion, so 128 stays 128.
        QTest::newRow("avif sRGB") << "srgb.avif" << 13 << 128 << 128;
        // Curves Qt cannot name, through a tabulated profile: PQ and HLG with their white at 203 cd/m².
        if (ColourProfile::UsesLittleCms())
        {
            // These curves go through a tabulated profile, so their rows exist only when Little
            // CMS is in use.
            QTest::newRow("avif PQ") << "pq.avif" << 16 << 128 << 181;
            QTest::newRow("avif HLG") << "hlg.avif" << 18 << 128 << 138;
            QTest::newRow("avif log 100:1") << "log.avif" << 9 << 180 << 139;
        }
    }

    void cicpTransfer()
    {
        QFETCH(QString, name);
        QFETCH(int, transfer);
        QFETCH(int, stored);
        QFETCH(int, shown);
        // The suffix chooses both the reader to require and the encoder to run.
        const bool avif = name.endsWith(".avif");
        if (!PhotoFormats::Offered(avif ? PhotoFormats::Kind::Avif : PhotoFormats::Kind::Heif))
            QSKIP("no reader for the format");
        const QString program = avif ? "avifenc" : "heif-enc";
        if (QStandardPaths::findExecutable(program).isEmpty()) QSKIP("the encoder is not installed");
        QImage grey(32, 32, QImage::Format_RGB32);
        grey.fill(QColor(stored, stored, stored));
        const QString png = Path(name + ".png"), out = Path(name);
        QVERIFY(grey.save(png));
        // Both encoders write lossless output with primaries 1 and matrix 0 beside the transfer
        // code under test.
        const QStringList args =
            avif ? QStringList{"-l", "--cicp", QStringLiteral("1/%1/0").arg(transfer), png, out}
                 : QStringList{"-L",
                               "--colour_primaries",
                               "1",
                               "--transfer_characteristic",
                               QString::number(transfer),
                               "--matrix_coefficients",
                               "0",
                               "-o",
                               out,
                               png};
        QProcess p;
        p.start(program, args);
        QVERIFY(p.waitForFinished(60000));
        // An encoder that refuses a transfer code skips the row, with its error output, rather
        // than failing it.
        if (p.exitCode() != 0)
            QSKIP(qPrintable(program +
                             " cannot write this: " + QString::fromLocal8Bit(p.readAllStandardError())));
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(out, 1, &error), qPrintable(error));
        int den = 0;
        const QImage image = source.ImageForScale(1.0, &den, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        const QColor got = image.pixelColor(16, 16);
        QVERIFY2(Near(got, QColor(shown, shown, shown), 2), qPrintable(got.name()));
    }

    // BMP layouts read by our own reader, each pixel exactly as the file means it.
    void bmp_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRgb>>("expected"); // ARGB, top row first; alpha 0 = left out
        QTest::addColumn<int>("tolerance");
        // none marks a pixel the file leaves out. In the 5-6-5 row below, 0x8410 has red 16 of 31,
        // green 32 of 63 and blue 16 of 31, which scale to 132, 130 and 132; shifting would give
        // 128 for each.
        const QRgb none = qRgba(0, 0, 0, 0);
        // 5-6-5: all ones are white, not 248; the middle values scale, not shift.
        QTest::newRow("16-bit 5-6-5 masks")
            << BuildBmp(40, 4, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {},
                        Bytes({0xFF, 0xFF, 0x00, 0xF8, 0x10, 0x84, 0, 0}))
            << QSize(4, 1)
            << QList<QRgb>{qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(132, 130, 132), qRgb(0, 0, 0)} << 0;
        // In 5-5-5, 0x7FFF is all ones and 0x001F is full blue; the top bit is unused.
        QTest::newRow("16-bit 5-5-5 plain")
            << BuildBmp(40, 2, 1, 16, 0, {}, {}, Bytes({0xFF, 0x7F, 0x1F, 0x00})) << QSize(2, 1)
            << QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 255)} << 0;
        QByteArray deep;
        Put32(deep, 0x3FFFFFFF);
        // Red 512 and green 1023 of 10 bits: 512 * 255 / 1023 rounds to 128.
        Put32(deep, (512u << 20) | (1023u << 10));
        QTest::newRow("32-bit 10-10-10 masks")
            << BuildBmp(56, 2, 1, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, {}, deep) << QSize(2, 1)
            << QList<QRgb>{qRgb(255, 255, 255), qRgb(128, 255, 0)} << 0;
        QByteArray alpha;
        Put32(alpha, 0x80FF0000);
        // Through the fourth mask, the first pixel's top byte 0x80 becomes alpha 128.
        Put32(alpha, 0xFF0000FF);
        QTest::newRow("32-bit with alpha mask, version 5")
            << BuildBmp(124, 2, 1, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}, alpha)
            << QSize(2, 1) << QList<QRgb>{qRgba(255, 0, 0, 128), qRgb(0, 0, 255)} << 0;
        // 0xA0 has bits 1, 0, 1, 0, so the pixels alternate palette entries 1 and 0, and each row
        // pads to 4 bytes. In the OS/2 row next, the fourth byte is that padding and index 5 lies
        // past the two-entry palette.
        QTest::newRow("1-bit palette")
            << BuildBmp(40, 4, 1, 1, 0, {}, {qRgb(10, 20, 30), qRgb(200, 100, 50)}, Bytes({0xA0, 0, 0, 0}))
            << QSize(4, 1)
            << QList<QRgb>{qRgb(200, 100, 50), qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(10, 20, 30)} << 0;
        // OS/2: three-byte colours, and a palette shorter than 8 bits declare; index 5 has no colour.
        QTest::newRow("OS/2, short palette")
            << BuildBmp(12, 3, 1, 8, 0, {}, {qRgb(1, 2, 3), qRgb(250, 0, 5)}, Bytes({0, 1, 5, 0}))
            << QSize(3, 1) << QList<QRgb>{qRgb(1, 2, 3), qRgb(250, 0, 5), qRgb(0, 0, 0)} << 0;
        // Rows are stored bottom first: the first row is the bottom one; a jump leaves pixels out.
        QTest::newRow("RLE8 with a jump")
            << BuildBmp(40, 4, 2, 8, 1, {}, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)},
                        Bytes({2, 1, 0, 2, 1, 1, 1, 2, 0, 1}))
            << QSize(4, 2)
            << QList<QRgb>{none, none, none, qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(255, 0, 0), none, none}
            << 0;
        // In the RLE8 row above, 2,1 paints two red pixels on the bottom row, 0,2,1,1 moves one
        // right and one up, 1,2 paints green at x 3 of the top row, and 0,1 ends the bitmap;
        // skipped pixels stay transparent. Here, 3,0x12 gives entries 1, 2, 1, then an absolute
        // run of three nibbles 2, 1, 0 meets only two pixels left in the row.
        QTest::newRow("RLE4") << BuildBmp(40, 5, 1, 4, 2, {},
                                          {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)},
                                          Bytes({3, 0x12, 0, 3, 0x21, 0x00, 0, 1}))
                              << QSize(5, 1)
                              << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0),
                                             qRgb(0, 0, 255), qRgb(255, 0, 0)}
                              << 0;
        // A height of -2 is written as its two's complement, marking the rows top first. Each
        // one-pixel row is 3 bytes of blue, green and red plus one pad.
        QTest::newRow("24-bit top-down")
            << BuildBmp(40, 1, -2, 24, 0, {}, {}, Bytes({0, 0, 255, 0, 255, 0, 0, 0})) << QSize(1, 2)
            << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 255)} << 0;
        // This case exists only with Little CMS. The pixel is stored as blue 20, green 40, red 230
        // and expected as (40, 230, 20), within 12.
        if (ColourProfile::UsesLittleCms())
            QTest::newRow("version 5 with a LUT profile")
                << BuildBmp(124, 1, 1, 24, 0, {}, {}, Bytes({20, 40, 230, 0}), SwappingProfile(3))
                << QSize(1, 1) << QList<QRgb>{qRgb(40, 230, 20)} << 12;
    }

    void bmp()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QList<QRgb>, expected);
        QFETCH(int, tolerance);
        const QString path = Path("case.bmp");
        WriteFile(path, bytes);
        ComparePixels(path, size, expected, tolerance);
    }

    // TGA read by our own reader: every image type and origin, alpha as the file declares it.
    void tga_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRgb>>("expected"); // ARGB, top row first
        const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
                   white = qRgb(255, 255, 255);
        // Bytes are stored blue, green, red: rgRow is red then green, and bwRow is blue then
        // white.
        const QByteArray rgRow = Bytes({0, 0, 255, 0, 255, 0}), bwRow = Bytes({255, 0, 0, 255, 255, 255});
        // Descriptor 0 keeps the bottom-first origin, so the second stored row, blue and white,
        // becomes the top one.
        QTest::newRow("24-bit, bottom first")
            << BuildTga(2, 2, 2, 24, 0, rgRow + bwRow) << QSize(2, 2) << QList<QRgb>{blue, white, red, green};
        // Bit 0x20 puts the origin at the top, and the 5-byte ID field must be skipped before the
        // pixels.
        QTest::newRow("24-bit, top first, ID field") << BuildTga(2, 2, 2, 24, 0x20, rgRow + bwRow, "hello")
                                                     << QSize(2, 2) << QList<QRgb>{red, green, blue, white};
        // 0x10 adds right-to-left order, so the stored red, green shows as green, red.
        QTest::newRow("24-bit, right to left")
            << BuildTga(2, 2, 1, 24, 0x30, rgRow) << QSize(2, 1) << QList<QRgb>{green, red};
        // The low four descriptor bits count alpha bits. 0xFC00 is the alpha bit plus red 31;
        // 0x03E0 is green 31 with the alpha bit clear, so it is transparent.
        QTest::newRow("16-bit with an alpha bit")
            << BuildTga(2, 2, 1, 16, 0x21, Bytes({0x00, 0xFC, 0xE0, 0x03})) << QSize(2, 1)
            << QList<QRgb>{red, qRgba(0, 255, 0, 0)};
        // In 15-bit words, 0x001F is blue 31, and 0x4210 is 16 in each channel, which scales to
        // 132.
        QTest::newRow("15-bit") << BuildTga(2, 2, 1, 15, 0x20, Bytes({0x1F, 0x00, 0x10, 0x42})) << QSize(2, 1)
                                << QList<QRgb>{blue, qRgb(132, 132, 132)};
        // Packet 0x82 has the run bit set and repeats the next value 3 times; 0x00 is a raw packet
        // of one value.
        QTest::newRow("grey, run-length")
            << BuildTga(11, 4, 1, 8, 0x20, Bytes({0x82, 100, 0x00, 200})) << QSize(4, 1)
            << QList<QRgb>{qRgb(100, 100, 100), qRgb(100, 100, 100), qRgb(100, 100, 100),
                           qRgb(200, 200, 200)};
        // Descriptor 0x28 declares 8 alpha bits, so pixels come as grey-and-alpha pairs and 60
        // with alpha 0 is transparent.
        QTest::newRow("grey with alpha")
            << BuildTga(3, 2, 1, 16, 0x28, Bytes({50, 255, 60, 0})) << QSize(2, 1)
            << QList<QRgb>{qRgb(50, 50, 50), qRgba(60, 60, 60, 0)};
        // With a first map index of 2, indexes 2 and 3 pick the map's first and second entries.
        QTest::newRow("colour-mapped, first entry 2")
            << BuildTga(1, 2, 1, 8, 0x20, Bytes({2, 3}), QByteArray(), 2, 24, Bytes({0, 0, 255, 255, 0, 0}))
            << QSize(2, 1) << QList<QRgb>{red, blue};
        // A run of 3 red crosses from the first row into the second, and the raw pixel after it
        // ends the image.
        QTest::newRow("colour, runs across rows")
            << BuildTga(10, 2, 2, 24, 0x20, Bytes({0x82, 0, 0, 255, 0x00, 255, 0, 0})) << QSize(2, 2)
            << QList<QRgb>{red, red, red, blue};
        const QByteArray bgra = Bytes({0, 0, 255, 128, 255, 0, 0, 255});
        // These two rows differ only in the extension area's attributes byte: with 3 the alpha of
        // 128 is kept, with 0 it is dropped.
        QTest::newRow("32-bit, TGA 2.0 says alpha")
            << BuildTga(2, 2, 1, 32, 0x28, bgra, {}, 0, 0, {}, 3) << QSize(2, 1)
            << QList<QRgb>{qRgba(255, 0, 0, 128), blue};
        QTest::newRow("32-bit, TGA 2.0 says no alpha")
            << BuildTga(2, 2, 1, 32, 0x28, bgra, {}, 0, 0, {}, 0) << QSize(2, 1) << QList<QRgb>{red, blue};
    }

    void tga()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QList<QRgb>, expected);
        const QString path = Path("case.tga");
        WriteFile(path, bytes);
        // The probe reads the size from the header alone, and it must agree with the decode.
        const ImageHeader header = ProbeImageFile(path);
        QVERIFY(header.isImage);
        QCOMPARE(QSize(header.width, header.height), size);
        ComparePixels(path, size, expected, 0);
    }

    // A clean aperture (clap) cuts the picture: in the probe the listing shows and in the decode.
    void cleanAperture_data()
    {
        // Each row gives the cut size and two pixels on either side of the square's edge after the
        // cut.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red");  // last red pixel of the square's top row
        QTest::addColumn<QPoint>("grey"); // the pixel right of it
        QTest::newRow("heic") << "clap.heic" << QSize(62, 46) << QPoint(6, 0) << QPoint(7, 0);
        QTest::newRow("avif") << "clap.avif" << QSize(60, 44) << QPoint(13, 13) << QPoint(14, 14);
    }

    void cleanAperture()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QPoint, red);
        QFETCH(QPoint, grey);
        const bool avif = name.endsWith(".avif");
        if (!PhotoFormats::Offered(avif ? PhotoFormats::Kind::Avif : PhotoFormats::Kind::Heif))
            QSKIP("no reader for the format");
        QString path = Path(name);
        if (avif)
        {
            if (QStandardPaths::findExecutable("avifenc").isEmpty()) QSKIP("avifenc is not installed");
            QVERIFY(Marked().save(Path("marked.png")));
            QProcess p;
            // Cropping 2 pixels off the left and top of the 64x48 image leaves 60x44 with red at
            // 0..13, so (13, 13) is red and (14, 14) grey.
            p.start("avifenc", {"-s", "9", "-l", "--crop", "2,2,60,44", Path("marked.png"), path});
            QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        }
        else
            path = QFINDTESTDATA("data/clap.heic");
        const ImageHeader header = ProbeImageFile(path);
        QVERIFY(header.isImage);
        QCOMPARE(QSize(header.width, header.height), size);
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        QCOMPARE(source.UprightSize(), size);
        int den = 0;
        const QImage image = source.ImageForScale(1.0, &den, &error);
        QCOMPARE(image.size(), size);
        QVERIFY(Near(image.pixelColor(red), Qt::red, 40));
        QVERIFY(Near(image.pixelColor(grey), QColor(128, 128, 128), 40));
    }

    // A LUT profile in HEIF or AVIF, which Qt cannot read, reaches the screen through Little CMS.
    void photoLutProfile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("avif") << "lut.avif";
    }

    void photoLutProfile()
    {
        QFETCH(QString, name);
        // Needs Little CMS as well as an AVIF reader and encoder.
        if (!ColourProfile::UsesLittleCms()) QSKIP("this build converts profiles through Qt only");
        if (!PhotoFormats::Offered(PhotoFormats::Kind::Avif) || QStandardPaths::findExecutable("avifenc").isEmpty())
            QSKIP("no AVIF reader or encoder");
        QImage flat(32, 32, QImage::Format_RGB32);
        flat.fill(QColor(230, 40, 20));
        QVERIFY(flat.save(Path("flat.png")));
        WriteFile(Path("lut.icc"), SwappingProfile(3));
        QProcess p;
        // The flat (230, 40, 20) image is encoded with the test profile attached, and its centre
        // is expected to show as (40, 230, 20).
        p.start("avifenc", {"-s", "9", "-l", "--icc", Path("lut.icc"), Path("flat.png"), Path(name)});
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(Path(name), 1, &error), qPrintable(error));
        int den = 0;
        const QImage image = source.ImageForScale(1.0, &den, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        const QColor got = image.pixelColor(16, 16);
        QVERIFY2(Near(got, QColor(40, 230, 20), 12), qPrintable(got.name()));
    }

    // The record walk refuses what would lead a library outside the file or a record.
    void metafileDamaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("suffix");
        QByteArray wmf = DrawingWmf();
        // Losing the last 10 bytes leaves the final record reaching past the end of the file.
        QTest::newRow("wmf cut short") << wmf.left(wmf.size() - 10) << QByteArray("wmf");
        // The 22-byte placeable header and 18-byte WMF header come first, so byte 40 is the first
        // record's size field, counted in 16-bit words.
        QByteArray big = wmf;
        qToLittleEndian<quint32>(0x100000, big.data() + 22 + 18); // first record claims 2 MB
        QTest::newRow("wmf record longer than the file") << big << QByteArray("wmf");
        QByteArray maxRecord = wmf;
        qToLittleEndian<quint32>(0x676E694D, maxRecord.data() + 22 + 12); // found by fuzzing: a 3.4 GB buffer
        QTest::newRow("wmf largest record beyond the file") << maxRecord << QByteArray("wmf");
        QByteArray smallMax = wmf;
        // Byte 12 of the WMF header holds the largest record size, and 3 words is smaller than the
        // records that follow.
        qToLittleEndian<quint32>(3, smallMax.data() + 22 + 12);
        QTest::newRow("wmf record longer than the header's largest") << smallMax << QByteArray("wmf");
        QByteArray tiny = wmf;
        // A size of 2 words, 4 bytes, is shorter than the 6-byte head of size and function that
        // every record carries.
        qToLittleEndian<quint32>(2, tiny.data() + 22 + 18);
        QTest::newRow("wmf record shorter than its head") << tiny << QByteArray("wmf");
        // The bitmap of the stretch record claims 400x400 pixels inside a few dozen bytes.
        QByteArray bitmap = wmf;
        // Finds the stretch record's bitmap header by its bytes, then overwrites the 32-bit fields
        // 4 and 8 bytes into it with 400.
        const int dib = bitmap.indexOf(QByteArray::fromHex("28000000040000000400000001001800"));
        QVERIFY(dib > 0);
        qToLittleEndian<quint32>(400, bitmap.data() + dib + 4);
        qToLittleEndian<quint32>(400, bitmap.data() + dib + 8);
        QTest::newRow("wmf bitmap larger than its record") << bitmap << QByteArray("wmf");
        QByteArray text = wmf;
        const int textAt = text.indexOf(QByteArray::fromHex("210502004869"));
        QVERIFY(textAt > 0);
        // The 16-bit field two bytes into the found text record becomes 900, more than the record
        // holds.
        qToLittleEndian<quint16>(900, text.data() + textAt + 2);
        QTest::newRow("wmf text longer than its record") << text << QByteArray("wmf");
        QByteArray emf = DrawingEmf();
        QTest::newRow("emf cut short") << emf.left(emf.size() - 12) << QByteArray("emf");
        QByteArray emfBig = emf;
        // Sets the size field of the record starting at byte 108 to nearly 2 GB.
        qToLittleEndian<quint32>(0x7FFFFFF0, emfBig.data() + 108 + 4);
        QTest::newRow("emf record longer than the file") << emfBig << QByteArray("emf");
        QByteArray emfBits = emf;
        const int blit = emfBits.indexOf(QByteArray::fromHex("51000000"));
        QVERIFY(blit > 0);
        qToLittleEndian<quint32>(0x10000, emfBits.data() + blit + 56); // pixels far past the record
        QTest::newRow("emf bitmap outside its record") << emfBits << QByteArray("emf");
        QByteArray huge = emf;
        // Bytes 16 and 20 of the EMF header are the right and bottom of its bounds; at 400000
        // each, the picture is too large to draw.
        qToLittleEndian<quint32>(400000, huge.data() + 16);
        qToLittleEndian<quint32>(400000, huge.data() + 20);
        QTest::newRow("emf too large") << huge << QByteArray("emf");
    }

    // Embedded profiles reach the screen through Little CMS, LUT-based and CMYK ones included.
    void colourProfile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("expected");
        // Without Little CMS no rows are added, and colourProfile skips on the same condition.
        if (!ColourProfile::UsesLittleCms()) return;
        const QByteArray swapRgb = SwappingProfile(3), swapCmyk = SwappingProfile(4);
        const int red[4] = {0, 255, 255, 0}, grey[4] = {0, 0, 0, 128};
        QTest::newRow("rgb, LUT profile")
            << RgbJpeg(64, 32, QColor(230, 40, 20), swapRgb) << QColor(40, 230, 20);
        QTest::newRow("rgb, LUT profile, grey stays grey")
            << RgbJpeg(64, 32, QColor(128, 128, 128), swapRgb) << QColor(128, 128, 128);
        QTest::newRow("rgb, no profile")
            << RgbJpeg(64, 32, QColor(230, 40, 20), QByteArray()) << QColor(230, 40, 20);
        QTest::newRow("cmyk, profile") << CmykJpeg(64, 32, red, swapCmyk) << QColor(0, 255, 0);
        QTest::newRow("cmyk, no profile") << CmykJpeg(64, 32, red, QByteArray()) << QColor(255, 0, 0);
        // With no profile, the 128 of the last ink leaves 255 - 128 = 127 in each channel.
        QTest::newRow("cmyk black ink, no profile")
            << CmykJpeg(64, 32, grey, QByteArray()) << QColor(127, 127, 127);
    }

    void colourProfile()
    {
        if (!ColourProfile::UsesLittleCms()) QSKIP("this build converts profiles through Qt only");
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, expected);
        const QString path = Path("profile.jpg");
        WriteFile(path, bytes);
        // Decoded at full size and at a quarter, so the profile must also apply on the reduced
        // decode; each scale opens the source anew.
        for (const double scale : {1.0, 0.25})
        {
            CImageSource source;
            QString error;
            QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
            int den = 0;
            const QImage image = source.ImageForScale(scale, &den, &error);
            QVERIFY2(!image.isNull(), qPrintable(error));
            const QColor got = image.pixelColor(image.width() / 2, image.height() / 2);
            QVERIFY2(Near(got, expected, 12), qPrintable(got.name() + " expected " + expected.name()));
        }
    }

    void metafileDamaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, suffix);
        // The check works on bytes alone; each damaged file must be refused and give a reason.
        const ContainerCheck check = CheckBytes(bytes, suffix);
        QVERIFY(!check.ok);
        QVERIFY(!check.reason.isEmpty());
    }
};

VEV_TEST_MAIN(TestDecoders)
#include "tst_decoders.moc"
