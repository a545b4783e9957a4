// The header probe: every format and depth it reads, and inputs that must not hurt it.
#include "TestSupport.h"

#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageWriter.h"

#include <QElapsedTimer>
#include <QtTest>

#include <sys/stat.h>

// Registering RawFormat as a metatype lets it serve as a QTest data column type in
// formatsAndDepths_data.
Q_DECLARE_METATYPE(RawFormat)

class TestProbe : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Writes the bytes to a file named name inside the per-test temporary folder and returns
    // whatever WriteFile returns, which the tests hand straight to ProbeImageFile as a path.
    QString Put(const QString& name, const QByteArray& bytes) { return WriteFile(m_dir.path() + "/" + name, bytes); }

private Q_SLOTS:
    void formatsAndDepths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<RawFormat>("format");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // For each BMP depth the expected bit count is the depth itself, so a 4-bit 33x17 BMP must
        // probe as BMP, 4 bits, 33 wide and 17 high.
        for (int bpp : {1, 4, 8, 16, 24, 32})
            QTest::addRow("bmp %d", bpp) << "x.bmp" << MakeBmp(33, 17, bpp) << RawFormat::BMP << bpp << 33 << 17;
        const struct { QImage::Format f; int bits; } pngs[] = {
            {QImage::Format_Mono, 1},     {QImage::Format_Indexed8, 8}, {QImage::Format_Grayscale8, 8},
            {QImage::Format_RGB888, 24},  {QImage::Format_ARGB32, 32},  {QImage::Format_Grayscale16, 48},
            {QImage::Format_RGBX64, 48},  {QImage::Format_RGBA64, 64},
        };
        // Every PNG row shares the 21x12 size, so only the format and the expected bit count vary
        // between rows.
        for (const auto& p : pngs)
            QTest::addRow("png qt format %d", int(p.f)) << "x.png" << Encode(TestImage(21, 12, p.f), "png") << RawFormat::PNG
                                                        << p.bits << 21 << 12;
        QTest::newRow("jpeg rgb") << "x.jpg" << Encode(TestImage(64, 48, QImage::Format_RGB32), "jpeg") << RawFormat::JPEG << 24 << 64 << 48;
        QTest::newRow("jpeg grey") << "x.jpg" << Encode(TestImage(64, 48, QImage::Format_Grayscale8), "jpeg") << RawFormat::JPEG << 8 << 64 << 48;
        // EXIF orientation 6 is a quarter turn, so a 64x48 JPEG must be reported as 48 wide and 64
        // high, the upright size.
        QTest::newRow("jpeg exif upright") << "x.jpg" << JpegWithOrientation(64, 48, 6) << RawFormat::JPEG << 24 << 48 << 64;
        QByteArray gif;
        // A QVERIFY failure in a data function ends the whole data set, so no GIF rows are added
        // if the encoder fails.
        QVERIFY(EncodeImage(TestImage(1, 1, QImage::Format_RGB32), SaveGif, 0, &gif, nullptr));
        QTest::newRow("gif 1x1") << "x.gif" << gif << RawFormat::GIF << 8 << 1 << 1;
        QTest::newRow("gif frames") << "x.gif" << MultiFrameGif(30, 20, 3) << RawFormat::GIF << 8 << 30 << 20;
        const struct { QImage::Format f; int bits; } tifs[] = {
            {QImage::Format_Mono, 1},     {QImage::Format_Grayscale8, 8}, {QImage::Format_Grayscale16, 16},
            {QImage::Format_RGB888, 24},  {QImage::Format_ARGB32, 32},   {QImage::Format_RGBA64, 64},
        };
        for (const auto& t : tifs)
            QTest::addRow("tiff qt format %d", int(t.f)) << "x.tif" << Encode(TestImage(19, 11, t.f), "tiff") << RawFormat::TIFF
                                                         << t.bits << 19 << 11;
        QTest::newRow("ico") << "x.ico" << Encode(TestImage(32, 32, QImage::Format_ARGB32), "ico") << RawFormat::Icon << 32 << 32 << 32;
        QTest::newRow("wmf") << "x.wmf" << MakeWmf(300, 200) << RawFormat::WMF << 32 << 300 << 200;
        QTest::newRow("emf") << "x.emf" << MakeEmf(120, 80) << RawFormat::EMF << 32 << 120 << 80;
        // WebP is reported as RawFormat::Other yet still carries a depth and a size.
        QTest::newRow("webp lossy") << "x.webp" << Encode(TestImage(25, 15, QImage::Format_RGB32), "webp", 80) << RawFormat::Other
                                    << 24 << 25 << 15;
        QImage translucent = TestImage(25, 15, QImage::Format_ARGB32);
        translucent.setPixel(3, 3, qRgba(10, 20, 30, 90));
        // The single pixel with alpha 90 gives the image real transparency, so this row expects 32
        // bits where the opaque lossy row expects 24.
        QTest::newRow("webp lossless with alpha") << "x.webp" << Encode(translucent, "webp", 100) << RawFormat::Other << 32 << 25 << 15;
        QTest::newRow("ppm by Qt") << "x.ppm" << Encode(TestImage(9, 6, QImage::Format_RGB32), "ppm") << RawFormat::Other << 32 << 9 << 6;
    }
    void formatsAndDepths()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(RawFormat, format);
        QFETCH(int, bits);
        QFETCH(int, width);
        QFETCH(int, height);
        // An encoder that produced nothing would otherwise send an empty file to the probe, which
        // is badInputs' concern rather than this test's.
        QVERIFY(!bytes.isEmpty());
        const ImageHeader h = ProbeImageFile(Put(name, bytes));
        QVERIFY(h.isImage);
        // The formats are compared through RawFormatName, so both sides of the check are strings.
        QCOMPARE(RawFormatName(h.format), RawFormatName(format));
        QCOMPARE(BitsPerPixelOf(h.pixelFormat), bits);
        QCOMPARE(h.width, width);
        QCOMPARE(h.height, height);
    }

    void bitsPerPixelTable()
    {
        const QList<QPair<uint32_t, int>> table = {
            {0x00030101, 1},  {0x00030402, 4},  {0x00030803, 8},  {0x00101004, 16}, {0x00021005, 16},
            {0x00021006, 16}, {0x00061007, 16}, {0x00021808, 24}, {0x00022009, 32}, {0x000E200B, 32},
            {0x0026200A, 32}, {0x0010300C, 48}, {0x001C400E, 64}, {0x0034400D, 64}, {0x0000200F, 0},
            {0, 0},           {0xFFFFFFFF, 0},
        };
        // Each code must map to its listed bit count, including the zero, all-ones and other codes
        // the table expects to yield 0.
        for (const auto& [code, bits] : table) QCOMPARE(BitsPerPixelOf(code), bits);
    }

    void badInputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = Encode(TestImage(50, 40, QImage::Format_RGB32), "png");
        const QByteArray jpg = JpegWithOrientation(50, 40, 1);
        const QByteArray tif = Encode(TestImage(10, 10, QImage::Format_RGB888), "tiff");
        // Each cut keeps only the first cut bytes, giving truncated headers of every length up to
        // 32; a cut of 0 gives an empty file.
        for (int cut : {0, 1, 3, 8, 15, 24, 32})
        {
            QTest::addRow("png cut at %d", cut) << "t.png" << png.left(cut);
            QTest::addRow("jpeg cut at %d", cut) << "t.jpg" << jpg.left(cut);
            QTest::addRow("tiff cut at %d", cut) << "t.tif" << tif.left(cut);
        }
        QTest::newRow("zero bytes") << "z.png" << QByteArray();
        QTest::newRow("text named png") << "text.png" << QByteArray("just some words\n");
        QTest::newRow("text named webp") << "text.webp" << QByteArray("RIFF but not really");
        QByteArray huge = png.left(33);
        huge[16] = char(0x7F); huge[17] = huge[18] = huge[19] = char(0xFF); // width 2^31-1
        QTest::newRow("huge declared size") << "huge.png" << huge;
        QByteArray negative = MakeBmp(4, 4, 24);
        negative[18] = negative[19] = negative[20] = negative[21] = char(0xFF); // width -1
        QTest::newRow("negative bmp width") << "neg.bmp" << negative;
        // A TIFF whose first directory points at itself and declares 65535 entries.
        QByteArray loop("II*\0\x08\0\0\0\xFF\xFF", 10);
        // The 64 zero bytes are padding added after the ten header bytes.
        loop += QByteArray(64, '\0');
        QTest::newRow("tiff directory loop") << "loop.tif" << loop;
        QByteArray markers("\xFF\xD8", 2);
        // The 5000 empty APP0 segments make 20000 bytes of markers that the probe must walk
        // through within badInputs' five-second bound without ever finding a frame.
        for (int i = 0; i < 5000; ++i) markers += QByteArray("\xFF\xE0\x00\x02", 4); // empty segments, no frame
        QTest::newRow("jpeg without frame") << "nosof.jpg" << markers;
        QTest::newRow("ico pointing past the end") << "bad.ico" << QByteArray("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x40\0\0\0\xFF\xFF\0\0", 22);
    }
    void badInputs()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QElapsedTimer timer;
        timer.start();
        const ImageHeader h = ProbeImageFile(Put(name, bytes));
        // A probe may reject any of these inputs, but if it does claim an image, both sides must
        // be positive.
        QVERIFY(!h.isImage || (h.width > 0 && h.height > 0));
        // For the forged PNG width, the probe either reports the declared maximum unchanged or
        // rejects the file.
        if (name == "huge.png") QVERIFY(h.width == 0x7FFFFFFF || !h.isImage);
        // The five-second bound turns a directory loop or an endless marker scan into a failure
        // instead of a hung test run.
        QVERIFY(timer.elapsed() < 5000);
    }

    void onlyRegularFilesAreOpened()
    {
        const QString fifo = m_dir.path() + "/pipe.jpg";
        // mkfifo returns 0 on success; a FIFO that is opened for reading waits for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!ProbeImageFile(fifo).isImage); // returns at once: nobody writes to the FIFO
        // A directory, a missing file and /dev/zero, a device that never reaches its end, must all
        // come back as not images.
        QVERIFY(!ProbeImageFile(m_dir.path()).isImage);
        QVERIFY(!ProbeImageFile(m_dir.path() + "/missing.png").isImage);
        QVERIFY(!ProbeImageFile("/dev/zero").isImage);
        const QString link = m_dir.path() + "/loop.png";
        // The link points at itself, so any attempt to follow it fails instead of reaching a file.
        QFile::link(link, link); // a symlink to itself
        QVERIFY(!ProbeImageFile(link).isImage);
    }

    void rowColours()
    {
        const QList<QPair<RawFormat, QRgb>> table = {
            {RawFormat::BMP, qRgb(230, 230, 250)}, {RawFormat::EMF, qRgb(208, 192, 192)}, {RawFormat::WMF, qRgb(192, 240, 192)},
            {RawFormat::JPEG, qRgb(255, 228, 225)}, {RawFormat::PNG, qRgb(176, 224, 230)}, {RawFormat::GIF, qRgb(224, 255, 255)},
            {RawFormat::TIFF, qRgb(238, 232, 170)}, {RawFormat::Icon, qRgb(200, 255, 255)},
        };
        for (const auto& [format, colour] : table)
        {
            QRgb c = 0;
            // Each listed format must return true and write its colour through the pointer.
            QVERIFY(RowColourOf(format, &c));
            QCOMPARE(c, colour);
        }
        // Other and None must return false; passing nullptr also requires that they write nothing.
        QVERIFY(!RowColourOf(RawFormat::Other, nullptr));
        QVERIFY(!RowColourOf(RawFormat::None, nullptr));
    }
};

VEV_GUILESS_TEST_MAIN(TestProbe)
#include "tst_probe.moc"
