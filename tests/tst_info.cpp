// Image Information: the fields read from files whose metadata the test writes with Exiv2's
// own tool, files without metadata or that are not images, and the panel in the window.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CImageInfoPanel.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/ImageInformation.h"
#include "view/CLumetraAppView.h"

#include <QStandardPaths>
#include <QTextBrowser>
#include <QtTest>

#include <sys/stat.h>

namespace
{
// Writes metadata into `path` with the exiv2 tool: each of `sets` is "Key value".
bool Exiv2Set(const QString& path, const QStringList& sets)
{
    // Each entry becomes one "-M" argument: entries already starting with "add " pass as they are,
    // so a repeated key such as IPTC Keywords gains one value per entry, and any other entry gets
    // "set " in front, so "Exif.Image.Make Canon" becomes "-Mset Exif.Image.Make Canon".
    QStringList args;
    for (const QString& s : sets) args << QStringLiteral("-M") + (s.startsWith(QLatin1String("add ")) ? s : "set " + s);
    args << path;
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("exiv2")), args);
    // Success needs the tool to finish within 30 seconds, exit normally and return code zero; a
    // timeout, crash or missing executable gives false.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

class TestInfo : public AppTestCase
{
    Q_OBJECT

    QString Photo(const QString& name, int w = 60, int h = 40)
    {
        // Writes a JPEG with no metadata, replacing any file of the same name, so each
        // cameraFields row starts from a fresh camera.jpg.
        return WriteFile(m_dir.path() + "/" + name, Encode(TestImage(w, h, QImage::Format_RGB32), "jpeg"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both checks come before the fixture starts, so without the library or the tool the whole
        // class is skipped rather than failed.
        if (!ImageInfo::ReadsMetadata()) QSKIP("built without Exiv2");
        if (QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty()) QSKIP("the exiv2 tool is not installed");
        QVERIFY(m_fx.Start());
    }

    // Each row pairs exiv2 commands with lines the reader must produce; the GPS rows check the
    // degree conversion, e.g. 48 + 51/60 + 29.64/3600 = 48.858233, and 2 + 17/60 + 40.33/3600 =
    // 2.294536.
    void cameraFields_data()
    {
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QStringList>("expected"); // "Name: value" lines that must be there
        QTest::newRow("camera and exposure")
            << QStringList{"Exif.Image.Make Canon", "Exif.Image.Model Canon EOS 5D", "Exif.Photo.LensModel EF50mm f/1.8 STM",
                           "Exif.Photo.ExposureTime 1/200", "Exif.Photo.FNumber 28/10", "Exif.Photo.ISOSpeedRatings 400",
                           "Exif.Photo.FocalLength 50/1", "Exif.Photo.Flash 16", "Exif.Photo.DateTimeOriginal 2024:05:01 12:30:00"}
            << QStringList{"Camera make: Canon", "Camera model: Canon EOS 5D", "Lens: EF50mm f/1.8 STM",
                           "Exposure time: 1/200 s", "Aperture: F2.8", "ISO: 400", "Focal length: 50.0 mm",
                           "Flash: No, compulsory", "Date taken: 2024-05-01 12:30:00"};
        QTest::newRow("north and east")
            << QStringList{"Exif.GPSInfo.GPSLatitude 48/1 51/1 2964/100", "Exif.GPSInfo.GPSLatitudeRef N",
                           "Exif.GPSInfo.GPSLongitude 2/1 17/1 4033/100", "Exif.GPSInfo.GPSLongitudeRef E"}
            << QStringList{"GPS position: 48.858233, 2.294536"};
        // S and W make the values negative: 33 + 52/60 = 33.866667 becomes -33.866667.
        QTest::newRow("south and west")
            << QStringList{"Exif.GPSInfo.GPSLatitude 33/1 52/1 0/1", "Exif.GPSInfo.GPSLatitudeRef S",
                           "Exif.GPSInfo.GPSLongitude 151/1 12/1 36/1", "Exif.GPSInfo.GPSLongitudeRef W"}
            << QStringList{"GPS position: -33.866667, -151.210000"};
        QTest::newRow("people and words")
            << QStringList{"Exif.Image.Artist Ada Lovelace", "Exif.Image.Copyright (c) 2024 Ada", "add Iptc.Application2.Keywords tower",
                           "add Iptc.Application2.Keywords paris"}
            << QStringList{"Author: Ada Lovelace", "Copyright: (c) 2024 Ada", "Keywords: tower, paris"};
        // Orientation 6 turns the image a quarter, so the 60 by 40 photo is reported as 40 x 60.
        QTest::newRow("author from XMP, turned photo")
            << QStringList{"Xmp.dc.creator Grace Hopper", "Exif.Image.Orientation 6"}
            << QStringList{"Author: Grace Hopper", "Orientation: right, top", "Dimensions: 40 x 60"};
    }

    void cameraFields()
    {
        QFETCH(QStringList, sets);
        QFETCH(QStringList, expected);
        const QString path = Photo(QStringLiteral("camera.jpg"));
        QVERIFY(Exiv2Set(path, sets));
        const ImageInformation info = ImageInfo::Read(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        const QStringList lines = info.Lines();
        for (const QString& e : expected) QVERIFY2(lines.contains(e), qPrintable(e + " not in:\n" + lines.join('\n')));
        QVERIFY(lines.contains("Format: JPEG"));
        // A file that carries metadata must not also get the no-metadata line.
        QVERIFY(!lines.contains(QStringLiteral("Metadata: ") + ImageInfo::kNoMetadata));
        // Map links exist only when a GPS position was read; without one the map link stays empty.
        if (lines.join('\n').contains("GPS position"))
        {
            QVERIFY(info.mapLink.startsWith("geo:"));
            QVERIFY(info.webMapLink.startsWith("https://www.openstreetmap.org/?mlat="));
        }
        else
            QVERIFY(info.mapLink.isEmpty());
    }

    void filesWithoutMetadataOrNotImages()
    {
        const ImageInformation plain = ImageInfo::Read(Photo(QStringLiteral("plain.jpg"), 30, 20));
        QVERIFY(plain.ok);
        QCOMPARE(plain.Value("Metadata"), QString(ImageInfo::kNoMetadata));
        QCOMPARE(plain.Value("Dimensions"), QString("30 x 20"));
        QCOMPARE(plain.Value("Name"), QString("plain.jpg"));
        QCOMPARE(plain.Value("Folder"), m_dir.path());
        // The size text ends with the exact byte count taken from the file on disk.
        QVERIFY(plain.Value("Size").endsWith(QStringLiteral(" (%1 bytes)").arg(QFileInfo(m_dir.path() + "/plain.jpg").size())));

        // A format Exiv2 does not know, a text file, a missing file, a FIFO (never waited for).
        const ImageInformation bmp = ImageInfo::Read(WriteFile(m_dir.path() + "/a.bmp", MakeBmp(8, 4, 24)));
        QCOMPARE(bmp.Value("Metadata"), QString(ImageInfo::kNoMetadata));
        QCOMPARE(bmp.Value("Format"), QString("BMP"));
        // A text file with a .jpg name still reads as ok: the Image field has text, but no camera
        // field is filled.
        const ImageInformation text = ImageInfo::Read(WriteFile(m_dir.path() + "/notes.jpg", "just words"));
        QVERIFY(text.ok);
        QVERIFY(!text.Value("Image").isEmpty());
        QVERIFY(text.Value("Camera make").isEmpty());
        QVERIFY(!ImageInfo::Read(m_dir.path() + "/missing.jpg").ok);
        const QString fifo = m_dir.path() + "/pipe.jpg";
        // A FIFO opened for reading would wait for a writer, so Read has to reject it as not a
        // regular file instead of blocking the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const ImageInformation pipe = ImageInfo::Read(fifo);
        QVERIFY(!pipe.ok);
        QCOMPARE(pipe.error, QString("Not a regular file."));
    }

    void thePanelFollowsTheImage()
    {
        const QString a = Photo(QStringLiteral("p1.jpg"));
        // The value holds markup characters to check that the panel shows them literally.
        QVERIFY(Exiv2Set(a, {"Exif.Image.Make <b>Bold</b> & Co"}));
        Photo(QStringLiteral("p2.jpg"), 20, 10);
        Open(a);
        m_view->ShowList(false);
        QVERIFY(m_frame->RouteUpdate(ID_IMAGE_INFO).m_bEnabled);
        m_frame->RouteCommand(ID_IMAGE_INFO);
        CImageInfoPanel* panel = m_frame->InfoPanel();
        QVERIFY(panel && panel->isVisible());
        // QTRY because the panel may fill in after the command returns.
        QTRY_COMPARE(panel->Shown().Value("Name"), QString("p1.jpg"));
        QVERIFY(m_frame->RouteUpdate(ID_IMAGE_INFO).m_bChecked);
        // The file's own text is shown as text, not as markup.
        QVERIFY(panel->Browser()->toPlainText().contains("<b>Bold</b> & Co"));

        // Stepping to the next image moves the panel with it, including the second photo's own
        // dimensions.
        m_frame->RouteCommand(ID_NEXT_IMAGE);
        QTRY_COMPARE(m_view->CurrentImagePath(), m_dir.path() + "/p2.jpg");
        QTRY_COMPARE(panel->Shown().Value("Name"), QString("p2.jpg"));
        QCOMPARE(panel->Shown().Value("Dimensions"), QString("20 x 10"));

        // ID_IMAGE_INFO toggles: a second command hides the panel and clears the check mark.
        m_frame->RouteCommand(ID_IMAGE_INFO); // again: the panel closes
        QVERIFY(!panel->isVisible());
        QVERIFY(!m_frame->RouteUpdate(ID_IMAGE_INFO).m_bChecked);
    }
};

VEV_APP_TEST_MAIN(TestInfo)
#include "tst_info.moc"
