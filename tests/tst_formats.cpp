// Photo formats read through our plugins (HEIC, AVIF, JPEG XL, camera raw) and SVG: files made
// here by the libraries' own encoders (a DNG written by hand), checked for size, bits,
// orientation, pages and pixels through the probe, the checked opener and the image source;
// cut-short files of each fail cleanly.
#include "PhotoFixtures.h"
#include "TestSupport.h"

#include "imagecontrol/ContainerCheck.h"
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/formats/PhotoFormats.h"
#include "view/NavigationList.h"

#include <QColorSpace>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <QtTest>

using PhotoFormats::Kind;

namespace
{
// 64x48, a red square at the top left over grey: shows where the top left went.
QImage Marked(QImage::Format format = QImage::Format_RGB32, QColor square = Qt::red)
{
    QImage image(64, 48, format);
    image.fill(QColor(128, 128, 128));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.setPixelColor(x, y, square);
    return image;
}

bool Near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestFormats : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

    // Runs an encoder; false when it is not installed (the row is then skipped).
    bool Run(const QString& program, const QStringList& args, QString* why)
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
        {
            *why = program + " is not installed";
            return false;
        }
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
        {
            *why = program + " failed: " + QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        return true;
    }

    // Makes the file a row names; false (with the reason) when its tool or library is missing.
    bool Make(const QString& name, QString* why)
    {
        const QString out = Path(name);
        if (QFile::exists(out)) return true;
        const QString png = Path("marked.png"), deep = Path("marked16.png"), blue = Path("blue.png");
        if (!QFile::exists(png)) Marked().save(png);
        if (!QFile::exists(deep)) Marked(QImage::Format_RGBX64).save(deep);
        if (!QFile::exists(blue)) Marked(QImage::Format_RGB32, Qt::blue).save(blue);
        if (name.startsWith("big."))
        {
            // Large enough that a decode is still reading when it is dropped.
            const QString noise = Path("noise.png");
            if (!QFile::exists(noise))
            {
                QImage image(1600, 1200, QImage::Format_RGB32);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x ^ y) & 255, (x * y) & 255));
                image.save(noise);
            }
            if (name == "big.heic") return Run("heif-enc", {"-q", "90", "-o", out, noise}, why);
            if (name == "big.avif") return Run("avifenc", {"-s", "9", noise, out}, why);
            if (name == "big.jxl") return Run("cjxl", {noise, out, "-d", "1", "-e", "1"}, why);
        }
        if (name == "plain.heic") return Run("heif-enc", {"-q", "90", "-o", out, png}, why);
        if (name == "deep.heic") return Run("heif-enc", {"-q", "90", "-b", "10", "-o", out, deep}, why);
        // heif-enc keeps a JPEG's EXIF orientation as it is, without irot.
        if (name == "exif.heic")
            return !WriteFile(Path("exif6.jpg"), WithExifOrientation(Encode(Marked(), "jpeg", 95), 6)).isEmpty() &&
                   Run("heif-enc", {"-q", "90", "-o", out, Path("exif6.jpg")}, why);
        if (name == "pages.heic") return Run("heif-enc", {"-q", "90", "-o", out, png, blue}, why);
        if (name == "plain.avif") return Run("avifenc", {"-s", "8", png, out}, why);
        if (name == "turned.avif") return Run("avifenc", {"-s", "8", "--irot", "1", png, out}, why);
        if (name == "mirrored.avif") return Run("avifenc", {"-s", "8", "--imir", "1", png, out}, why);
        if (name == "deep.avif") return Run("avifenc", {"-s", "8", "-d", "12", png, out}, why);
        if (name == "plain.jxl") return Run("cjxl", {png, out, "-d", "0"}, why);
        if (name == "deep.jxl") return Run("cjxl", {deep, out, "-d", "1"}, why);
        if (name == "plain.dng") return !WriteFile(out, MakeDng(Marked(), 1)).isEmpty();
        if (name == "turned.dng") return !WriteFile(out, MakeDng(Marked(), 6, Marked(QImage::Format_RGB32, Qt::green).scaled(32, 24))).isEmpty();
        if (name == "plain.svg")
            return !WriteFile(out, "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" "
                                   "height=\"48\"><rect width=\"64\" height=\"48\" fill=\"#808080\"/>"
                                   "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>\n")
                        .isEmpty();
        if (name == "boxed.svg")
            return !WriteFile(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 24\">"
                                   "<rect width=\"32\" height=\"24\" fill=\"#808080\"/>"
                                   "<rect width=\"8\" height=\"8\" fill=\"red\"/></svg>")
                        .isEmpty();
        *why = "no recipe for " + name;
        return false;
    }

    static Kind KindOf(const QString& name)
    {
        if (name.endsWith(".jxl")) return Kind::Jxl;
        if (name.endsWith(".dng")) return Kind::Raw;
        if (name.endsWith(".svg")) return Kind::Svg;
        if (name.endsWith(".avif")) return Kind::Avif;
        return Kind::Heif;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void decode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QPoint>("red"); // where the red square's middle is shown
        const QPoint topLeft(8, 8);
        QTest::newRow("heic") << "plain.heic" << QSize(64, 48) << 24 << 1 << topLeft;
        QTest::newRow("heic 10-bit") << "deep.heic" << QSize(64, 48) << 48 << 1 << topLeft;
        // EXIF orientation 6 without irot: a quarter turn clockwise puts the top left at the top right.
        QTest::newRow("heic exif orientation") << "exif.heic" << QSize(48, 64) << 24 << 1 << QPoint(40, 8);
        QTest::newRow("heic two pages") << "pages.heic" << QSize(64, 48) << 24 << 2 << topLeft;
        QTest::newRow("avif") << "plain.avif" << QSize(64, 48) << 24 << 1 << topLeft;
        // irot 1: a quarter turn anti-clockwise puts the top left at the bottom left.
        QTest::newRow("avif irot") << "turned.avif" << QSize(48, 64) << 24 << 1 << QPoint(8, 55);
        // imir 1: mirrored left to right.
        QTest::newRow("avif imir") << "mirrored.avif" << QSize(64, 48) << 24 << 1 << QPoint(55, 8);
        QTest::newRow("avif 12-bit") << "deep.avif" << QSize(64, 48) << 48 << 1 << topLeft;
        QTest::newRow("jxl") << "plain.jxl" << QSize(64, 48) << 24 << 1 << topLeft;
        QTest::newRow("jxl 16-bit") << "deep.jxl" << QSize(64, 48) << 48 << 1 << topLeft;
        QTest::newRow("dng") << "plain.dng" << QSize(64, 48) << 48 << 1 << topLeft;
        // Orientation 6: turned a quarter clockwise, the top left goes to the top right.
        QTest::newRow("dng turned with preview") << "turned.dng" << QSize(48, 64) << 48 << 1 << QPoint(40, 8);
        QTest::newRow("svg") << "plain.svg" << QSize(64, 48) << 32 << 1 << topLeft;
        QTest::newRow("svg viewBox only") << "boxed.svg" << QSize(32, 24) << 32 << 1 << QPoint(4, 4);
    }

    // Probe, check, open and decode agree on what the file holds.
    void decode()
    {
        QFETCH(QString, name);
        QFETCH(QSize, upright);
        QFETCH(int, bits);
        QFETCH(int, pages);
        QFETCH(QPoint, red);
        if (!PhotoFormats::Offered(KindOf(name))) QSKIP("this build has no reader for the format");
        QString why;
        if (!Make(name, &why)) QSKIP(qPrintable(why));
        const QString path = Path(name);

        const ImageHeader header = ProbeImageFile(path);
        QVERIFY(header.isImage);
        QCOMPARE(QSize(header.width, header.height), upright);
        QCOMPARE(BitsPerPixelOf(header.pixelFormat), bits);
        QVERIFY2(!RowColourOf(header.format, nullptr), "no row colour of their own");

        CImageSource source;
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        QCOMPARE(source.UprightSize(), upright);
        QCOMPARE(source.PageCount(), pages);
        QCOMPARE(source.BitsPerPixel(), bits);
        const QImage full = source.FullImage(&error);
        QVERIFY2(!full.isNull(), qPrintable(error));
        QCOMPARE(full.size(), upright);
        if (bits >= 48 && !name.endsWith(".dng")) QCOMPARE(full.depth(), 64); // deep pixels kept deep
        QVERIFY2(Near(full.pixelColor(red), Qt::red), qPrintable(full.pixelColor(red).name()));
        // The opposite corner is grey (a raw file's is brightened by its development: neutral only).
        const QPoint far(upright.width() - 1 - red.x(), upright.height() - 1 - red.y());
        const QColor grey = full.pixelColor(far);
        if (name.endsWith(".dng"))
            QVERIFY2(std::abs(grey.red() - grey.green()) < 24 && std::abs(grey.blue() - grey.green()) < 24 &&
                         grey.green() > 96,
                     qPrintable(grey.name()));
        else
            QVERIFY2(Near(grey, QColor(128, 128, 128)), qPrintable(grey.name()));
        if (pages > 1)
        {
            QVERIFY2(source.SetPage(2, &error), qPrintable(error));
            int den = 0;
            const QImage second = source.ImageForScale(1.0, &den, &error);
            QVERIFY2(Near(second.pixelColor(red), Qt::blue), qPrintable(second.pixelColor(red).name()));
        }
    }

    // A raw file whose embedded preview LibRaw would unpack past its buffer (a fuzzer's find:
    // a 32x24 preview declared with more colour layers than allocated) is read from its sensor
    // data or refused, never through that preview; the sanitizer run shows any write past it.
    void rawWithUnsafePreview()
    {
        if (!PhotoFormats::Offered(Kind::Raw)) QSKIP("no raw reader");
        const QString fixture = QFINDTESTDATA("../fuzz/corpus-load/raw-layered-preview.dng");
        QVERIFY(!fixture.isEmpty());
        const QString path = Path("layered.dng");
        QFile::remove(path);
        QVERIFY(QFile::copy(fixture, path));
        CImageSource source;
        QString error;
        if (!source.Open(path, 1, &error)) return; // refused with a reason: as good
        int den = 0;
        source.ImageForScale(0.125, &den, &error); // would take the preview
        source.ImageForScale(1.0, &den, &error);
    }

    // A decode dropped in the middle of its file (the user stepped on) ends quietly whatever the
    // library (libheif aborts the process on a failed read of item data), and the next decode of
    // the file is whole.
    void droppedMidDecode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("heic") << "big.heic";
        QTest::newRow("avif") << "big.avif";
        QTest::newRow("jxl") << "big.jxl";
    }
    void droppedMidDecode()
    {
        QFETCH(QString, name);
        if (!PhotoFormats::Offered(KindOf(name))) QSKIP("this build has no reader for the format");
        QString why;
        if (!Make(name, &why)) QSKIP(qPrintable(why));
        const QString path = Path(name);
        CImageLoader& loader = CImageLoader::Instance();
        for (int i = 0; i < 20; ++i)
        {
            loader.Ask(path, 1, FileStamp(), 1, 0, {});
            QThread::usleep(unsigned(700 * (i % 10))); // dropped at a different point each time
            loader.Clear();
        }
        QVERIFY(loader.WaitForIdle(60000));
        const CImageLoader::Result r = loader.Load(path, 1, 1, false);
        QVERIFY2(!r.image.isNull(), qPrintable(r.error));
        QCOMPARE(r.image.size(), QSize(1600, 1200));
    }

    // Every format cut short at several points fails with a reason, never a crash or a hang.
    void truncated_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* n : {"plain.heic", "pages.heic", "plain.avif", "deep.avif", "plain.jxl", "deep.jxl", "plain.dng",
                              "turned.dng", "plain.svg"})
            QTest::newRow(n) << QString(n);
    }

    void truncated()
    {
        QFETCH(QString, name);
        if (!PhotoFormats::Offered(KindOf(name))) QSKIP("this build has no reader for the format");
        QString why;
        if (!Make(name, &why)) QSKIP(qPrintable(why));
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        for (double part : {0.1, 0.5, 0.9, 0.99})
        {
            const QString cut = Path("cut-" + name);
            WriteFile(cut, whole.left(int(whole.size() * part)));
            ProbeImageFile(cut); // anything, but safely
            CImageSource source;
            QString error;
            if (source.Open(cut, 1, &error))
            {
                // A reader may show what arrived (an SVG cut inside its last element still draws).
                QVERIFY(!source.FullImage(&error).isNull() || !error.isEmpty());
                continue;
            }
            QVERIFY2(!error.isEmpty(), qPrintable(QString("%1 at %2").arg(name).arg(part)));
        }
    }

    // Bytes changed at random places give a picture or a reason, never a crash or a hang.
    void damagedBytes()
    {
        QRandomGenerator rng(17);
        for (const char* n : {"plain.heic", "plain.avif", "plain.jxl", "turned.dng", "plain.svg"})
        {
            const QString name(n);
            QString why;
            if (!PhotoFormats::Offered(KindOf(name)) || !Make(name, &why)) continue;
            QFile f(Path(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray whole = f.readAll();
            for (int round = 0; round < 40; ++round)
            {
                QByteArray bytes = whole;
                for (int k = 0; k < 1 + round % 4; ++k) bytes[int(rng.bounded(quint32(bytes.size())))] = char(rng.bounded(256u));
                const QString path = WriteFile(Path("damaged-" + name), bytes);
                ProbeImageFile(path);
                CImageSource source;
                QString error;
                if (!source.Open(path, 1, &error))
                    QVERIFY2(!error.isEmpty(), qPrintable(name));
                else
                    source.FullImage(&error);
            }
        }
    }

    // Declared sizes beyond the pixel limit are refused before any decoder allocates.
    void hostileSizes()
    {
        if (!PhotoFormats::Offered(Kind::Heif)) QSKIP("no HEIF reader");
        QString why;
        if (!Make("plain.heic", &why)) QSKIP(qPrintable(why));
        QFile f(Path("plain.heic"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        const int ispe = bytes.indexOf("ispe");
        QVERIFY(ispe > 0);
        qToBigEndian<quint32>(100000, bytes.data() + ispe + 8);
        qToBigEndian<quint32>(100000, bytes.data() + ispe + 12);
        const QString path = WriteFile(Path("huge.heic"), bytes);
        {
            CImageSource s;
            QString error;
            QVERIFY2(!s.Open(path, 1, &error), "a 10-gigapixel image must be refused");
            QCOMPARE(error, QStringLiteral("The image is too large."));
        }

        const QString svg = WriteFile(Path("huge.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" "
                                                         "height=\"100000\"/>");
        CImageSource s;
        QString error;
        QVERIFY(!s.Open(svg, 1, &error));
        QCOMPARE(error, QStringLiteral("The image is too large."));
    }

    // A raw file asked for a small size shows its embedded preview; asked for more, the sensor data.
    void rawPreviewOrSensor()
    {
        if (!PhotoFormats::Offered(Kind::Raw)) QSKIP("no raw reader");
        QString why;
        QVERIFY(Make("turned.dng", &why));
        const QString path = Path("turned.dng");
        CImageLoader::Instance().Clear(); // nothing decoded before counts
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        int den = 0;
        const QImage small = source.ImageForScale(0.25, &den, &error);
        QCOMPARE(den, 4);
        QCOMPARE(small.size(), QSize(24, 32)); // the preview, upright, at least as large as asked
        QVERIFY2(Near(small.pixelColor(20, 4), Qt::green), "the preview's square is green, the sensor's red");
        const QImage full = source.ImageForScale(1.0, &den, &error);
        QCOMPARE(den, 1);
        QCOMPARE(full.size(), QSize(48, 64));
        QVERIFY(Near(full.pixelColor(40, 8), Qt::red));
    }

    // A drawing is rendered at the size shown: enlarged it stays sharp, reduced it is drawn small.
    void svgRenderedAtEachZoom()
    {
        QString why;
        QVERIFY(Make("plain.svg", &why));
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(Path("plain.svg"), 1, &error), qPrintable(error));
        int den = 0;
        const QImage big = source.ImageForScale(4.0, &den, &error);
        QCOMPARE(big.size(), QSize(256, 192));
        // The red square's edge falls between two pixels, not smeared over four.
        QVERIFY(Near(big.pixelColor(63, 30), Qt::red, 8));
        QVERIFY(Near(big.pixelColor(64, 30), QColor(128, 128, 128), 8));
        QCOMPARE(source.ImageForScale(0.5, &den, &error).size(), QSize(32, 24));
        QCOMPARE(source.ImageForScale(1.0, &den, &error).size(), QSize(64, 48));
        QCOMPARE(source.FullImage(&error).size(), QSize(64, 48));

        // Shown in a window the rendering comes from the loader's worker, the same pixels.
        CImageSource shown;
        shown.SetDecodeOnWorker(true);
        QVERIFY2(shown.Open(Path("plain.svg"), 1, &error), qPrintable(error));
        QAtomicInt arrived;
        bool pending = false;
        const QImage none = shown.ImageSoon(4.0, &den, &pending, &error, [&] { arrived.ref(); });
        QVERIFY(pending);
        QVERIFY(none.isNull());
        QTRY_VERIFY(arrived.loadRelaxed() > 0);
        const QImage rendered = shown.ImageSoon(4.0, &den, &pending, &error, {});
        QVERIFY(!pending);
        QCOMPARE(rendered, big);
        // At another zoom the former rendering stands in until the new one comes.
        QCOMPARE(shown.ImageSoon(2.0, &den, &pending, &error, [&] { arrived.ref(); }).size(), QSize(256, 192));
        QVERIFY(pending);
        QTRY_COMPARE(shown.ImageSoon(2.0, &den, &pending, &error, {}).size(), QSize(128, 96));
    }

    // An embedded colour profile reaches the decoded image, for the display to convert.
    void embeddedProfile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::newRow("heic") << "p3.heic" << "heif";
        QTest::newRow("avif") << "p3.avif" << "avif";
        QTest::newRow("jxl") << "p3.jxl" << "jxl";
    }

    void embeddedProfile()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        if (!PhotoFormats::Offered(KindOf(name))) QSKIP("this build has no reader for the format");
        const QColorSpace p3(QColorSpace::DisplayP3);
        const QString png = Path("p3.png"), icc = Path("p3.icc");
        QImage marked = Marked();
        marked.setColorSpace(p3);
        QVERIFY(marked.save(png));
        WriteFile(icc, p3.iccProfile());
        QString why;
        const QString out = Path(name);
        const bool made = name.endsWith(".heic")  ? Run("heif-enc", {"-q", "90", "-o", out, png}, &why)
                          : name.endsWith(".avif") ? Run("avifenc", {"-s", "8", "--icc", icc, png, out}, &why)
                                                   : Run("cjxl", {png, out, "-d", "0"}, &why);
        if (!made) QSKIP(qPrintable(why));
        if (!PhotoFormats::AvifByLibavif() && format == "avif") format = "heif";
        QImageReader reader(out, format.toLatin1());
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QVERIFY(image.colorSpace().isValid());
        // The same primaries: a colour inside both gamuts converts to sRGB as from Display P3.
        const QColor colour(180, 120, 60);
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.fill(colour);
        probe.setColorSpace(image.colorSpace());
        probe.convertToColorSpace(QColorSpace::SRgb);
        QImage expected(1, 1, QImage::Format_RGB32);
        expected.fill(colour);
        expected.setColorSpace(p3);
        expected.convertToColorSpace(QColorSpace::SRgb);
        QVERIFY(!Near(expected.pixelColor(0, 0), colour, 6)); // the test tells P3 from sRGB
        QVERIFY2(Near(probe.pixelColor(0, 0), expected.pixelColor(0, 0), 6),
                 qPrintable(probe.pixelColor(0, 0).name() + " " + expected.pixelColor(0, 0).name()));
    }

    // Navigation steps through every format this build reads, and File Open lists them.
    void navigationOffersWhatIsRead()
    {
        const QList<QByteArray> shown = Navigation::ShownExtensions();
        for (const char* e : {"heic", "avif", "jxl", "dng", "nef", "svg"})
            QCOMPARE(shown.contains(e), PhotoFormats::ExtensionOffered(e));
        QVERIFY(shown.contains("jpeg") && shown.contains("tiff"));
    }
};

VEV_TEST_MAIN(TestFormats)
#include "tst_formats.moc"
