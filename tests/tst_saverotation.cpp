// Save Rotation: the orientation tag path, the lossless turn of a JPEG's blocks, what is kept
// of the file, and the command's rule and result in the window.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CImageInfoPanel.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageInformation.h"
#include "imagecontrol/SaveRotation.h"
#include "view/CLumetraAppView.h"

#include <QAction>
#include <QImageReader>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
QImage Decoded(const QString& path, bool upright)
{
    QImageReader reader(path);
    reader.setAutoTransform(upright);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// What the file's EXIF says of its orientation, as Image Information prints it.
QString OrientationText(const QString& path) { return ImageInfo::Read(path).Value("Orientation"); }

// Grey pictures of one size whose levels differ by at most one anywhere.
bool AtMostOneLevelApart(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(a.pixel(x, y)) - qRed(b.pixel(x, y))) > 1) return false;
    return true;
}

qint64 ModifiedNs(const QString& path)
{
    struct stat st;
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void SetOldTime(const QString& path)
{
    const struct timespec times[2] = {{1500000000, 0}, {1500000000, 250}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}
} // namespace

class TestSaveRotation : public AppTestCase
{
    Q_OBJECT

    QString Jpeg(const QString& name, int w, int h, QImage::Format format = QImage::Format_RGB32)
    {
        return WriteFile(m_dir.path() + "/" + name, Encode(TestImage(w, h, format), "jpeg", 90));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!ImageInfo::ReadsMetadata()) QSKIP("built without Exiv2");
        QVERIFY(m_fx.Start());
    }

    void turnedOrientations_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("turns");
        QTest::addColumn<int>("expected");
        QTest::newRow("upright, right") << 1 << 1 << 6;
        QTest::newRow("right, right") << 6 << 1 << 3;
        QTest::newRow("upside down, right") << 3 << 1 << 8;
        QTest::newRow("left, right") << 8 << 1 << 1;
        QTest::newRow("upright, left") << 1 << 3 << 8;
        QTest::newRow("mirrored, right") << 2 << 1 << 7;
        QTest::newRow("transposed, right") << 5 << 1 << 2;
        QTest::newRow("transverse, half") << 7 << 2 << 5;
        QTest::newRow("flipped, half") << 4 << 2 << 2;
        QTest::newRow("out of range reads as upright") << 9 << 1 << 6;
    }

    void turnedOrientations()
    {
        QFETCH(int, orientation);
        QFETCH(int, turns);
        QFETCH(int, expected);
        QCOMPARE(SaveRotation::Turned(orientation, turns), expected);
    }

    // The tag: the coded picture is untouched, the viewer turns it; other metadata and the
    // modified time stay.
    void tagAddsOrTurnsTheOrientation()
    {
        const QString path = Jpeg("tag.jpg", 50, 30);
        const QImage before = Decoded(path, false);
        QVERIFY(!QStandardPaths::findExecutable("exiv2").isEmpty());
        QCOMPARE(QProcess::execute("exiv2", {"-M", "set Exif.Image.Make Testcam", path}), 0);
        SetOldTime(path);
        const qint64 time = ModifiedNs(path);
        FileOpResult r = SaveRotation::Save(path, 1, SaveRotation::Method::Tag, true);
        QVERIFY2(r, qPrintable(r.Text()));
        QCOMPARE(OrientationText(path), QString("right, top"));
        QCOMPARE(Decoded(path, false), before);
        QCOMPARE(Decoded(path, true), before.transformed(QTransform().rotate(90)));
        QCOMPARE(ImageInfo::Read(path).Value("Camera make"), QString("Testcam"));
        QCOMPARE(ModifiedNs(path), time);
        // A second turn adds to the first; without keeping the time the file is new.
        r = SaveRotation::Save(path, 1, SaveRotation::Method::Tag, false);
        QVERIFY(r);
        QCOMPARE(OrientationText(path), QString("bottom, right"));
        QVERIFY(ModifiedNs(path) != time);
        // No temporary is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({"*.vev-*", ".*vev*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The pixels: the blocks are turned without loss and the tag says upright; a size that is
    // not whole blocks keeps its pixels and gets the tag.
    void pixelsTurnLosslessly()
    {
        const QString path = Jpeg("blocks.jpg", 64, 48, QImage::Format_Grayscale8);
        const QImage before = Decoded(path, true);
        const FileOpResult r = SaveRotation::Save(path, 1, SaveRotation::Method::Pixels, true);
        QVERIFY2(r, qPrintable(r.Text()));
        const QImage after = Decoded(path, false);
        QCOMPARE(after.size(), QSize(48, 64));
        // The coded blocks are turned: decoded, the turned picture differs from the original
        // turned only by the decoder's rounding order (at most one level), and turning it on
        // round to where it was gives back the very same picture.
        QVERIFY(AtMostOneLevelApart(after, before.transformed(QTransform().rotate(90))));
        QVERIFY(SaveRotation::Save(path, 3, SaveRotation::Method::Pixels, true));
        QCOMPARE(Decoded(path, false), before);
        const QString orientation = OrientationText(path);
        QVERIFY2(orientation.isEmpty() || orientation == "top, left", qPrintable(orientation));

        // A tag that was there is set to upright once the blocks are turned.
        const QString tagged = Jpeg("tagged.jpg", 64, 48, QImage::Format_Grayscale8);
        QCOMPARE(QProcess::execute("exiv2", {"-M", "set Exif.Image.Orientation 6", tagged}), 0);
        const QImage shown = Decoded(tagged, true);
        QVERIFY(SaveRotation::Save(tagged, 2, SaveRotation::Method::Pixels, true));
        QCOMPARE(OrientationText(tagged), QString("top, left"));
        QVERIFY(AtMostOneLevelApart(Decoded(tagged, false), shown.transformed(QTransform().rotate(180))));

        const QString partial = Jpeg("partial.jpg", 50, 30);
        const QImage stored = Decoded(partial, false);
        QVERIFY(SaveRotation::Save(partial, 3, SaveRotation::Method::Pixels, true));
        QCOMPARE(Decoded(partial, false), stored);
        QCOMPARE(OrientationText(partial), QString("left, bottom"));
    }

    void formatsThatCannotCarryIt()
    {
        const QString png = WriteFile(m_dir.path() + "/a.png", Encode(TestImage(8, 8, QImage::Format_RGB32), "png"));
        const QByteArray bytes = [&] { QFile f(png); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QVERIFY(!SaveRotation::WhyNot(png).isEmpty());
        const FileOpResult r = SaveRotation::Save(png, 1, SaveRotation::Method::Tag, true);
        QVERIFY(!r);
        QCOMPARE(r.message, SaveRotation::WhyNot(png));
        QFile f(png);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(SaveRotation::WhyNotShown(RawFormat::Other, "heic"),
                 QString("The orientation of a HEIC file cannot be written by this program."));
        QVERIFY(SaveRotation::WhyNotShown(RawFormat::JPEG, "jpg").isEmpty());
        QVERIFY(SaveRotation::WhyNotShown(RawFormat::TIFF, "tif").isEmpty());
        QVERIFY(!SaveRotation::WhyNotShown(RawFormat::TIFF, "nef").isEmpty()); // a camera's original stays
    }

    void theCommandInTheWindow()
    {
        const QString png = WriteFile(m_dir.path() + "/w.png", Encode(TestImage(40, 20, QImage::Format_RGB32), "png"));
        Open(png);
        m_view->ShowList(false);
        m_frame->RouteCommand(ID_ROTATE_RIGHT);
        QVERIFY(!m_frame->RouteUpdate(ID_SAVE_ROTATION).m_bEnabled);
        m_frame->UpdateCommandUI();
        QAction* action = nullptr;
        for (QAction* a : m_frame->findChildren<QAction*>())
            if (a->data().toInt() == ID_SAVE_ROTATION) action = a;
        QVERIFY(action);
        QCOMPARE(action->toolTip(), SaveRotation::WhyNotShown(RawFormat::PNG, "png"));

        const QString jpg = Jpeg("w.jpg", 40, 20);
        Open(jpg);
        QVERIFY(!m_frame->RouteUpdate(ID_SAVE_ROTATION).m_bEnabled); // not turned yet
        m_frame->RouteCommand(ID_IMAGE_INFO);
        CImageInfoPanel* panel = m_frame->InfoPanel();
        QVERIFY(panel);
        QTRY_COMPARE(panel->Shown().Value("Name"), QString("w.jpg"));
        QCOMPARE(panel->Shown().Value("Orientation"), QString());
        m_frame->RouteCommand(ID_ROTATE_LEFT);
        QVERIFY(m_frame->RouteUpdate(ID_SAVE_ROTATION).m_bEnabled);
        m_frame->RouteCommand(ID_SAVE_ROTATION);
        QCOMPARE(OrientationText(jpg), QString("left, bottom"));
        // The panel reads the rewritten file again.
        QTRY_COMPARE(panel->Shown().Value("Orientation"), QString("left, bottom"));
        // Shown again from the file: upright by its tag, no turn of the user's left.
        QTRY_COMPARE(m_view->ImageControl()->QuarterTurns(), 0);
        QTRY_COMPARE(m_view->ImageControl()->ShownImage().size(), QSize(20, 40));
        QVERIFY(!m_frame->RouteUpdate(ID_SAVE_ROTATION).m_bEnabled);
    }
};

VEV_APP_TEST_MAIN(TestSaveRotation)
#include "tst_saverotation.moc"
