// The image control: loading, pages, zoom and fit, rotation, saving, printing, the clipboard.
#include "TestSupport.h"

#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/ImageWriter.h"
#include "imagecontrol/ZoomMath.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

// One control is shared by all tests, so each load replaces the previous test's image, and a state
// such as the page or rotation carries over unless a test resets it.
class TestImageControl : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Created in initTestCase and deleted in cleanupTestCase.
    CVevivedUdi* m_ctrl = nullptr;

    QString Put(const QString& name, const QByteArray& bytes) { return WriteFile(m_dir.path() + "/" + name, bytes); }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt's allocation limit is given in megabytes and applies to every QImageReader in the
        // process for the rest of the run.
        QImageReader::setAllocationLimit(2048);
        m_ctrl = new CVevivedUdi;
        // Shown and exposed so the viewport has the real size that the fit calculations use.
        m_ctrl->resize(400, 300);
        m_ctrl->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_ctrl));
    }
    void cleanupTestCase() { delete m_ctrl; }

    void zoomArithmetic_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<int>("best");
        QTest::addColumn<int>("fit");
        QTest::newRow("larger") << QSize(800, 600) << QSize(400, 300) << 50 << 50;
        // 100x50 in 400x300: best fit never enlarges, so it stays at 100; fit to window takes
        // min(400/100, 300/50) = 4, which is 400 percent.
        QTest::newRow("smaller") << QSize(100, 50) << QSize(400, 300) << 100 << 400;
        // 300 of 900 in height is a third, so both give 33 after truncation.
        QTest::newRow("tall") << QSize(300, 900) << QSize(400, 300) << 33 << 33;
        QTest::newRow("exact") << QSize(400, 300) << QSize(400, 300) << 100 << 100;
        // One pixel fits 300 times vertically, so fit to window gives 30000 percent.
        QTest::newRow("one pixel") << QSize(1, 1) << QSize(400, 300) << 100 << 30000;
        // 400/60000 is below one percent, and both results are held at 1.
        QTest::newRow("panorama") << QSize(60000, 2000) << QSize(400, 300) << 1 << 1;
    }
    void zoomArithmetic()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, view);
        QFETCH(int, best);
        QFETCH(int, fit);
        QCOMPARE(ZoomMath::BestFit(image, view), best);
        QCOMPARE(ZoomMath::FitToWindow(image, view), fit);
        // 333 at 150 percent is 499.5, and the expected 499 shows the width is truncated.
        QCOMPARE(ZoomMath::Scaled(QSize(333, 10), 150).width(), 499);
    }

    void loadFitRotate()
    {
        const QString path = Put("big.png", Encode(TestImage(800, 600, QImage::Format_RGB32), "png"));
        QVERIFY(m_ctrl->LoadImage(path));
        // The getters return short, so the expected values are cast to match QCompare's types.
        QCOMPARE(m_ctrl->GetImageWidth(), short(800));
        QCOMPARE(m_ctrl->GetImageHeight(), short(600));
        // An RGB32 image is reported as 24 bits per pixel.
        QCOMPARE(m_ctrl->GetBitsPerPixel(), short(24));
        QCOMPARE(m_ctrl->GetFileSize(), long(QFileInfo(path).size()));
        QCOMPARE(m_ctrl->GetPageCount(), short(1));
        const QSize view = m_ctrl->viewport()->size();
        m_ctrl->BestFit();
        // The expected value comes from ZoomMath with the live viewport size, so the test does not
        // depend on window decorations.
        QCOMPARE(int(m_ctrl->GetZoom()), ZoomMath::BestFit(QSize(800, 600), view));
        m_ctrl->SetZoom(100);
        m_ctrl->RotateRight();
        QCOMPARE(m_ctrl->GetImageWidth(), short(600)); // width and height swap
        QCOMPARE(m_ctrl->GetImageHeight(), short(800));
        // Right then left twice nets one quarter turn left, so width and height stay swapped.
        m_ctrl->RotateLeft();
        m_ctrl->RotateLeft();
        QCOMPARE(m_ctrl->GetImageWidth(), short(600));
        QCOMPARE(m_ctrl->ShownImage().size(), QSize(600, 800));
        m_ctrl->SetZoom(5000);
        QCOMPARE(m_ctrl->GetZoom(), short(5000));
        // Grabbing forces a full paint at each extreme zoom.
        m_ctrl->grab(); // paints the visible part only at high zoom
        m_ctrl->SetZoom(5);
        m_ctrl->grab();
        QVERIFY(m_ctrl->ClearImage());
        QVERIFY(!m_ctrl->HasImage());
    }

    void photosAreUpright()
    {
        // Stored 64x48 with EXIF orientation 6 (a quarter turn clockwise), so the reported and
        // shown sizes are 48x64.
        QVERIFY(m_ctrl->LoadImage(Put("exif.jpg", JpegWithOrientation(64, 48, 6))));
        QCOMPARE(m_ctrl->GetImageWidth(), short(48));
        QCOMPARE(m_ctrl->GetImageHeight(), short(64));
        QCOMPARE(m_ctrl->ShownImage().size(), QSize(48, 64));
    }

    void pages()
    {
        const QString gif = Put("frames.gif", MultiFrameGif(30, 20, 3));
        const QString tif = Put("pages.tif", MultiPageTiff(16, 12, 3));
        for (const QString& path : {gif, tif})
        {
            QVERIFY2(m_ctrl->LoadImage(path), qPrintable(m_ctrl->LastError()));
            QCOMPARE(m_ctrl->GetPageCount(), short(3));
            QCOMPARE(m_ctrl->GetPage(), short(1));
            const QImage first = m_ctrl->ShownImage();
            m_ctrl->SetPage(2);
            QCOMPARE(m_ctrl->GetPage(), short(2));
            QVERIFY(m_ctrl->ShownImage() != first);
            // A page past the end is clamped to the last page, 3.
            m_ctrl->SetPage(9); // beyond the last: the last
            QCOMPARE(m_ctrl->GetPage(), short(3));
        }
        // A page set before a load is the page that load opens; the next load starts at 1.
        m_ctrl->ClearImage();
        // With no image loaded, the page is remembered for the next load.
        m_ctrl->SetPage(2);
        QVERIFY(m_ctrl->LoadImage(tif));
        QCOMPARE(m_ctrl->GetPage(), short(2));
        QVERIFY(m_ctrl->LoadImage(gif));
        QCOMPARE(m_ctrl->GetPage(), short(1));
    }

    void reducedDecodeForReducedDisplay()
    {
        const QString path = Put("photo.jpg", Encode(TestImage(2000, 1600, QImage::Format_RGB32), "jpeg", 90));
        CImageSource source;
        QVERIFY(source.Open(path, 1, nullptr));
        int den = 0;
        // Scale 0.2 of 2000 needs 400 pixels; a denominator of 4 gives 500, still enough, while 8
        // would give 250, so 4 is chosen.
        QCOMPARE(source.ImageForScale(0.2, &den).width(), 500);
        QCOMPARE(den, 4);
        // At 0.9 no reduction still covers the width, so the denominator is 1.
        QCOMPARE(source.ImageForScale(0.9, &den).width(), 2000);
        QCOMPARE(den, 1);
        // FullImage ignores the earlier reduced requests.
        QCOMPARE(source.FullImage().size(), QSize(2000, 1600));
    }

    void saveCodesRoundTrip_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("readerFormat");
        QTest::newRow("0 wallpaper bmp") << 0 << "bmp" << QByteArray("bmp");
        QTest::newRow("1 bmp") << 1 << "bmp" << QByteArray("bmp");
        QTest::newRow("2 jpg") << 2 << "jpg" << QByteArray("jpeg");
        QTest::newRow("3 gif") << 3 << "gif" << QByteArray("gif");
        QTest::newRow("4 png") << 4 << "png" << QByteArray("png");
        QTest::newRow("5 tif") << 5 << "tif" << QByteArray("tiff");
        QTest::newRow("6 pdf") << 6 << "pdf" << QByteArray();
    }
    void saveCodesRoundTrip()
    {
        QFETCH(int, code);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, readerFormat);
        QVERIFY(m_ctrl->LoadImage(Put("src.png", Encode(TestImage(90, 60, QImage::Format_ARGB32), "png"))));
        // 90x60 rotated becomes 60x90, which is the size expected back from the file.
        m_ctrl->RotateRight(); // the shown image is what gets saved
        const QString out = m_dir.path() + "/out." + suffix;
        const QString sized = m_dir.path() + "/sized." + suffix;
        QVERIFY(m_ctrl->SaveImage(out, short(code)));
        // The sized save takes its width and height as given: 30x45.
        QVERIFY(m_ctrl->SaveImageSized(sized, short(code), 30, 45));
        // PDF has no Qt reader, so only the file's leading signature is checked.
        if (readerFormat.isEmpty())
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.read(5) == "%PDF-");
            return;
        }
        QImageReader r(out, readerFormat);
        QCOMPARE(r.read().size(), QSize(60, 90));
        QImageReader rs(sized, readerFormat);
        QCOMPARE(rs.read().size(), QSize(30, 45));
        // GIF output must fit a palette of at most 256 colors.
        if (code == 3) QCOMPARE(QImageReader(out).read().colorCount() <= 256, true);
    }

    void jpegQualityChangesOutput()
    {
        QVERIFY(m_ctrl->LoadImage(Put("q.png", Encode(TestImage(256, 256, QImage::Format_RGB32), "png"))));
        const QString low = m_dir.path() + "/low.jpg", high = m_dir.path() + "/high.jpg", zero = m_dir.path() + "/zero.jpg";
        QVERIFY(m_ctrl->SaveJpeg(low, 10));
        QVERIFY(m_ctrl->SaveJpeg(high, 95));
        QVERIFY(m_ctrl->SaveJpeg(zero, 0)); // kept within 1..100
        // The same image at quality 10 must make a smaller file than at quality 95.
        QVERIFY(QFileInfo(low).size() < QFileInfo(high).size());
        QVERIFY(m_ctrl->SaveJpegSized(m_dir.path() + "/small.jpg", 80, 64, 32));
        // QImageReader::size reads only the header, which is enough to check the sized output.
        QCOMPARE(QImageReader(m_dir.path() + "/small.jpg").size(), QSize(64, 32));
    }

    void failedSaveLeavesOldFile()
    {
        QVERIFY(m_ctrl->LoadImage(Put("keep.png", Encode(TestImage(20, 20, QImage::Format_RGB32), "png"))));
        const QString target = Put("existing.bmp", "old contents");
        // Code 9 is not a save format and a zero width cannot be saved, so neither call may touch
        // the existing file.
        QVERIFY(!m_ctrl->SaveImage(target, 9)); // no such format
        QVERIFY(!m_ctrl->SaveImageSized(target, 1, 0, 10));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old contents"));
        // A folder path is refused, and the folder must still be a folder afterwards.
        QVERIFY(!m_ctrl->SaveImage(m_dir.path(), 4)); // a folder is not overwritten
        QVERIFY(!m_ctrl->SaveImage(m_dir.path() + "/no/such/folder/x.png", 4));
        QVERIFY(QFileInfo(m_dir.path()).isDir());
        m_ctrl->ClearImage();
        QVERIFY(!m_ctrl->SaveImage(m_dir.path() + "/nothing.png", 4)); // nothing loaded
    }

    void printingAndClipboard()
    {
        QVERIFY(m_ctrl->LoadImage(Put("p.png", Encode(TestImage(120, 80, QImage::Format_RGB32), "png"))));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.path() + "/print.pdf");
        // Printing into a PDF file checks the print path without a physical printer; more than 500
        // bytes means a page was written.
        QVERIFY(m_ctrl->PrintTo(&printer));
        QVERIFY(QFileInfo(m_dir.path() + "/print.pdf").size() > 500);
        // Only checked when the system has no default printer, where PrintImage must report
        // failure.
        if (QPrinterInfo::defaultPrinter().isNull()) QVERIFY(!m_ctrl->PrintImage()); // no printer: FALSE
        m_ctrl->RotateLeft();
        QVERIFY(m_ctrl->CopyToClipboard());
        // The 120x80 image turned a quarter is copied as 80x120.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(80, 120));
    }

    void events()
    {
        // Event1 carries the error text as its second argument, checked below.
        QSignalSpy errors(m_ctrl, &CVevivedUdi::Event1);
        QVERIFY(!m_ctrl->LoadImage(Put("broken.png", "not an image")));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!errors.first().at(1).toString().isEmpty());
        QVERIFY(m_ctrl->LoadImage(Put("ok.png", Encode(TestImage(20, 20, QImage::Format_RGB32), "png"))));
        QSignalSpy clicks(m_ctrl, &CVevivedUdi::Event3);
        // A double click on the viewport must emit Event3 exactly once.
        QTest::mouseDClick(m_ctrl->viewport(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
    }

    void badInputsFailQuickly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = Encode(TestImage(60, 40, QImage::Format_RGB32), "png");
        // Cuts at 0, 8, 20 and 40 bytes stop the PNG at different points in its header.
        for (int cut : {0, 8, 20, 40}) QTest::addRow("png cut %d", cut) << "cut.png" << png.left(cut);
        QTest::newRow("text named png") << "text.png" << QByteArray("hello\n");
        QByteArray huge = png.left(33);
        // PNG stores the IHDR width at offset 16 and the height at offset 20 as big-endian 32-bit
        // values; 30000 x 20000 is 600 million pixels.
        huge[16] = char(0x00); huge[17] = char(0x00); huge[18] = char(0x75); huge[19] = char(0x30); // 30000 wide
        huge[20] = char(0x00); huge[21] = char(0x00); huge[22] = char(0x4E); huge[23] = char(0x20); // 20000 high
        QTest::newRow("600 megapixels declared") << "huge.png" << huge + png.mid(33);
    }
    void badInputsFailQuickly()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QElapsedTimer t;
        t.start();
        // Every row must fail, leave no image loaded, and finish within five seconds.
        QVERIFY(!m_ctrl->LoadImage(Put(name, bytes)));
        QVERIFY(!m_ctrl->HasImage());
        QVERIFY(t.elapsed() < 5000);
    }

    void fifoAndFoldersAreNotOpened()
    {
        const QString fifo = m_dir.path() + "/pipe.jpg";
        // QFile::encodeName gives the native bytes that mkfifo needs.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!m_ctrl->LoadImage(fifo));
        // The temporary folder itself and a path that does not exist are both refused.
        QVERIFY(!m_ctrl->LoadImage(m_dir.path()));
        QVERIFY(!m_ctrl->LoadImage(m_dir.path() + "/missing.jpg"));
    }
};

VEV_TEST_MAIN(TestImageControl)
#include "tst_imagecontrol.moc"
