// The readers of the large photo-format libraries are loaded on the first file that needs one:
// a JPEG shown maps none of those libraries nor Qt's readers of other formats, and each format
// still opens after a JPEG.
#include "PhotoFixtures.h"
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/formats/PhotoFormats.h"
#include "view/CLumetraAppView.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using PhotoFormats::Kind;

namespace
{
// The shared objects of the photo formats and of their codecs (brotli comes with freetype),
// Qt's readers of other formats with theirs (loaded all at once when any image is read without
// naming its format), print support (loaded on the first print), and the photo metadata and
// lossless JPEG turn libraries (loaded when Image Information or Save Rotation first needs them).
const QStringList kPhotoLibraries = {"libheif", "libde265", "libx265", "libavif", "libdav1d", "libaom", "librav1e",
                                     "libgav1", "libjxl", "libhwy", "libraw", "libwmf", "libemf2svg",
                                     "vevformat_", "libqtiff", "libtiff", "libqwebp", "libwebp", "libqsvg",
                                     "libQt6Svg", "libqmng", "libmng", "libqicns", "libqtga", "libQt6PrintSupport", "vevprint",
                                     "libexiv2", "libturbojpeg", "vevmetadata"};

QStringList MappedPhotoLibraries()
{
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return {"(no /proc/self/maps)"};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
    {
        const QString file = QString::fromLocal8Bit(line.mid(line.lastIndexOf('/') + 1));
        for (const QString& lib : kPhotoLibraries)
            if (file.startsWith(lib) && !found.contains(file)) found << file;
    }
    return found;
}
} // namespace

class TestLazyFormats : public AppTestCase
{
    Q_OBJECT

    // Opens a file on the image face and waits for its pixels on screen.
    void Show(const QString& path, QSize size)
    {
        Open(path);
        CVevivedUdi* ctrl = m_view->ImageControl();
        QTRY_VERIFY(!ctrl->IsDecodePending() && ctrl->PaintedImage());
        QCOMPARE(m_view->CurrentImagePath(), path);
        QCOMPARE(ctrl->ShownImage().size(), size);
    }

    bool RunEncoder(const QString& program, const QStringList& args)
    {
        if (QStandardPaths::findExecutable(program).isEmpty()) return false;
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fx.Start());
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    }

    void jpegMapsNoPhotoFormatLibrary()
    {
        const QString f = Folder("photos");
        // Written by cjpeg: Qt's writer would load every image plugin into this process itself.
        const QImage pixels = TestImage(320, 240, QImage::Format_RGB888);
        QByteArray ppm = "P6\n320 240\n255\n";
        for (int y = 0; y < pixels.height(); ++y)
            ppm.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 3);
        WriteFile(f + "/a.ppm", ppm);
        const QString jpeg = f + "/a.jpg";
        if (!RunEncoder("cjpeg", {"-outfile", jpeg, f + "/a.ppm"})) QSKIP("cjpeg is not installed");
        QFile::remove(f + "/a.ppm");
        Show(jpeg, QSize(320, 240));
        m_frame->repaint();
        QCOMPARE(MappedPhotoLibraries(), QStringList());
    }

    void photoFormatsOpenAfterAJpeg_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("library");
        QTest::newRow("heic") << "clap.heic" << int(Kind::Heif) << "vevformat_heif";
        QTest::newRow("raw") << "mosaic.dng" << int(Kind::Raw) << "vevformat_raw";
        QTest::newRow("avif") << "plain.avif" << int(Kind::Avif) << (PhotoFormats::AvifByLibavif() ? "vevformat_avif" : "vevformat_heif");
        QTest::newRow("jxl") << "plain.jxl" << int(Kind::Jxl) << "vevformat_jxl";
    }
    void photoFormatsOpenAfterAJpeg()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, library);
        if (!PhotoFormats::Offered(Kind(kind))) QSKIP("built without this format");
        const QString f = Folder("photos");
        const QString path = f + "/" + name;
        const QString png = f + "/source.png";
        QImage picture = TestImage(64, 48, QImage::Format_RGB32);
        picture.save(png);
        QSize size(64, 48);
        if (name == "clap.heic")
        {
            QVERIFY(QFile::copy(QFINDTESTDATA("data/clap.heic"), path));
            size = QSize(62, 46);
        }
        else if (name == "mosaic.dng")
            WriteFile(path, MakeDng(picture, 1));
        else if (name == "plain.avif" && !RunEncoder("avifenc", {"-s", "8", png, path}))
            QSKIP("avifenc is not installed");
        else if (name == "plain.jxl" && !RunEncoder("cjxl", {png, path, "-d", "1", "-e", "1"}))
            QSKIP("cjxl is not installed");
        Show(path, size);
        QVERIFY2(MappedPhotoLibraries().join(' ').contains(library), qPrintable(MappedPhotoLibraries().join(' ')));
    }
};

VEV_APP_TEST_MAIN(TestLazyFormats)
#include "tst_lazyformats.moc"
