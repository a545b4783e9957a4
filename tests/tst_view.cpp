// The image view: status texts, navigation, zoom steps and window growth, reload, face rules.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/AppEvents.h"
#include "app/CLumetraAppDoc.h"
#include "foldertree/ShellText.h"
#include "frame/CMainFrame.h"
#include "frame/ScreenMetrics.h"
#include "platform/MessageBox.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "view/CLumetraAppView.h"
#include "view/NavigationList.h"
#include "view/StatusLine.h"
#include "view/ZoomSteps.h"

#include <QClipboard>
#include <QScreen>
#include <QtTest>

// Drives the application that the base fixture starts, through its frame and view. Qt Test runs
// the slots in declaration order and they all share one running program, so each test sees the
// image, face and zoom that earlier tests left behind; failedLoadNamesTheFile relies on this for
// its navigation list.
class TestView : public AppTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. The wait for exposure matters because later tests read the
    // frame's geometry and its screen, which only hold real values once the window is shown.
    void initTestCase()
    {
        QVERIFY(m_fx.Start());
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // 1572864 bytes is 1.5 × 1048576, so with one decimal the size reads "1.5 MB" in every row
        // that uses it.
        const QString size = FormatFileSize(1572864, 1);
        // Prefix ends with " |" and the zoom text is appended without a space, which is why each
        // expected line ends in "|100%".
        QTest::newRow("three pages") << StatusLine::Prefix(4, 12, StatusLine::PageText(1, 3), "scan.tif", size, 2480, 3508, 1) + StatusLine::ZoomAfterLoad(100)
                                     << "4/12 | Page 1/3 | scan.tif | 1.5 MB | 2480x3508x1b |100%";
        // With a single page the page field is dropped altogether, so this line has one separator
        // fewer than the three-page row.
        QTest::newRow("one page") << StatusLine::Prefix(4, 12, StatusLine::PageText(1, 1), "scan.tif", size, 2480, 3508, 1) + StatusLine::ZoomAfterLoad(100)
                                  << "4/12 | scan.tif | 1.5 MB | 2480x3508x1b |100%";
        // An empty page text leaves no page field. After a zoom command the size at that zoom
        // follows in parentheses: 2480 × 0.5 = 1240 and 3508 × 0.5 = 1754.
        QTest::newRow("zoom 50") << StatusLine::Prefix(4, 12, "", "scan.tif", size, 2480, 3508, 1) + StatusLine::ZoomAfterCommand(50, 2480, 3508)
                                 << "4/12 | scan.tif | 1.5 MB | 2480x3508x1b |50% (1240x1754)";
        // At exactly 100% no size is appended.
        QTest::newRow("fit to 100") << StatusLine::ZoomAfterCommand(100, 333, 10) << "100%";
        // 333 × 1.5 = 499.5 is expected as 499, so the zoomed size is truncated, while 10 × 1.5
        // gives an exact 15.
        QTest::newRow("150 of 333") << StatusLine::ZoomAfterCommand(150, 333, 10) << "150% (499x15)";
        // The % in the name must come through unchanged rather than be read as a format marker,
        // and a total of 0 is printed as given.
        QTest::newRow("percent in a name") << StatusLine::Prefix(1, 0, "", "100%6.jpg", "1 KB", 1, 2, 24)
                                           << "1/0 | 100%6.jpg | 1 KB | 1x2x24b |";
        // The failure line takes the path as passed, here a full one, and puts a fixed reason
        // where the dimensions would be.
        QTest::newRow("not recognised") << StatusLine::NotRecognised(2, 3, "/p/x.png", "0 bytes")
                                        << "2/3 | /p/x.png | 0 bytes | Unable to recognize the image file header |";
    }
    // Each row's line is already built in the data function, so this only compares the two
    // strings.
    void statusTexts()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(line, expected);
    }

    // Uses three files of different formats in a new folder. The expected list puts b.bmp before
    // a.jpg, so the order is not by file name. Positions are zero-based, while the status line
    // counts from one.
    void navigationOrderAndLimits()
    {
        const QString f = Folder("nav");
        // The format given to Encode comes from the name: "jpeg" for .jpg, otherwise the last
        // three characters, so "b.bmp" gives "bmp".
        for (const char* n : {"a.jpg", "b.bmp", "c.png"})
            WriteFile(f + "/" + n, Encode(TestImage(40, 30, QImage::Format_RGB32), QByteArray(n).endsWith("jpg") ? "jpeg" : QByteArray(n).right(3).constData()));
        Open(f + "/a.jpg");
        QCOMPARE(m_view->NavigationList(), QStringList({"b.bmp", "a.jpg", "c.png"}));
        QCOMPARE(m_view->NavigationPosition(), 1);
        QVERIFY(m_frame->StatusText().startsWith("2/3 | a.jpg | "));
        // From index 1, Next goes to index 2, and the document's path and title are expected to
        // follow the view's current image.
        m_view->OnNextImage();
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.png");
        QCOMPARE(m_app->Document()->GetImagePath(), f + "/c.png");
        QCOMPARE(m_app->Document()->GetTitle(), QString("c.png"));
        QVERIFY(!m_view->CanGoNext());
        m_view->OnNextImage(); // no wrap-around
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.png");
        // Two steps back from index 2 land on index 0, b.bmp, where Previous is no longer allowed.
        m_view->OnPreviousImage();
        m_view->OnPreviousImage();
        QCOMPARE(m_view->CurrentImagePath(), f + "/b.bmp");
        QVERIFY(m_frame->StatusText().startsWith("1/3 | b.bmp | "));
        QVERIFY(!m_view->CanGoPrevious());
        // Previous at the first entry leaves the position at 0, matching the lack of wrap-around
        // at the end.
        m_view->OnPreviousImage();
        QCOMPARE(m_view->NavigationPosition(), 0);

        // A file that vanished is stepped onto; nothing is loaded.
        QFile::remove(f + "/a.jpg");
        const QString before = m_frame->StatusText();
        m_view->OnNextImage();
        // The list is not rebuilt after the removal, so index 1 still names a.jpg. The position
        // moves, while the shown path and the status line stay those of b.bmp.
        QCOMPARE(m_view->NavigationPosition(), 1);
        QCOMPARE(m_view->CurrentImagePath(), f + "/b.bmp");
        QCOMPARE(m_frame->StatusText(), before);
    }

    // The files hold only "x" because BuildNames is checked on names alone. u.txt and s.jpgx must
    // be left out, so the whole extension after the dot must match, in any letter case.
    void extensionMatching()
    {
        const QString f = Folder("cases");
        for (const char* n : {"z.Tiff", "y.jpeg", "X.JPG", "w.jpe", "v.gif", "u.txt", "t.webp", "s.jpgx"}) WriteFile(f + "/" + n, "x");
        QCOMPARE(Navigation::BuildNames(f), QStringList({"w.jpe", "X.JPG", "y.jpeg", "v.gif", "z.Tiff", "t.webp"}));
        QVERIFY(Navigation::MatchesExtension("A.TIF", "tif"));
        // Without a dot before them, trailing extension letters do not match.
        QVERIFY(!Navigation::MatchesExtension("atif", "tif"));
        // A name without a slash has an empty folder and is its own name.
        QCOMPARE(Navigation::FolderOf("noslash.jpg"), QString());
        QCOMPARE(Navigation::NameOf("noslash.jpg"), QString("noslash.jpg"));
    }

    // The content "not a png at all" is 16 bytes, the size the failure line must report next to
    // the full path.
    void failedLoadNamesTheFile()
    {
        const QString f = Folder("broken");
        const QString bad = WriteFile(f + "/bad.png", "not a png at all");
        m_frame->SetLeftPaneHidden(false);
        Open(bad);
        QVERIFY(!m_view->IsImageLoaded());
        // The navigation list stays the last folder's: a failed load adopts no folder.
        // The line gives the size of the file that failed.
        QVERIFY(m_frame->StatusText().endsWith(QString(" | %1 | 16 bytes | Unable to recognize the image file header |").arg(bad)));
        QVERIFY(!m_frame->IsLeftPaneShown());
        QVERIFY(!m_view->IsListVisible());
    }

    // Sets the view's flag directly. The folder holds a single file, so the count reads 1/1. The
    // flag is turned back off because later tests expect bare names in the status line.
    void showFullPath()
    {
        const QString f = Folder("full");
        const QString p = WriteFile(f + "/one.png", Encode(TestImage(10, 10, QImage::Format_RGB32), "png"));
        m_view->m_bShowFullPath = true;
        Open(p);
        QVERIFY(m_frame->StatusText().startsWith("1/1 | " + p + " | "));
        m_view->m_bShowFullPath = false;
    }

    // The in and out columns are the targets of one zoom-in or zoom-out step from the given zoom.
    // 5 and 5000 are the ends: stepping past them yields nothing.
    void zoomSteps_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("in");  // -1: nothing happens
        QTest::addColumn<int>("out");
        QTest::newRow("120") << 120 << 150 << 100;
        QTest::newRow("100") << 100 << 150 << 70;
        QTest::newRow("5000") << 5000 << -1 << 3000;
        QTest::newRow("5") << 5 << 10 << -1;
        // Off the table, a zoom of 6000 is expected to go to 6000 on zoom-in and 5000 on zoom-out,
        // and a zoom of 3 to go to 5 on zoom-in and stay at 3 on zoom-out.
        QTest::newRow("above 5000") << 6000 << 6000 << 5000;
        QTest::newRow("below 5") << 3 << 5 << 3;
    }
    void zoomSteps()
    {
        QFETCH(int, zoom);
        QFETCH(int, in);
        QFETCH(int, out);
        // value_or(-1) turns an empty result into the -1 that the table uses for "no step".
        QCOMPARE(ZoomSteps::ZoomInTarget(zoom).value_or(-1), in);
        QCOMPARE(ZoomSteps::ZoomOutTarget(zoom).value_or(-1), out);
    }

    // Frame minus client gives the decoration, 200x150 in the first row. A zoomed width of 600
    // therefore needs a frame 800 wide, while the height of 450 fits in 500 and the frame keeps
    // 650. Centred, x = (1600 - 800) / 2 = 400 and y = (1000 - 650) / 2 = 175.
    void windowGrowth_data()
    {
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QSize>("zoomed");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("expected"); // null: the frame stays
        // Screen 1600x1000, initial client size 500x400.
        QTest::newRow("grows in width only") << true << QSize(500, 500) << QSize(600, 450) << QSize(700, 650)
                                             << QRect((1600 - 800) / 2, (1000 - 650) / 2, 800, 650);
        // 400x300 fits inside the 500x500 client, so no new placement is expected.
        QTest::newRow("fits: stays") << true << QSize(500, 500) << QSize(400, 300) << QSize(700, 650) << QRect();
        // 1700 plus the decoration exceeds the screen width, so the frame is expected to cover the
        // whole screen.
        QTest::newRow("wider than screen") << true << QSize(500, 500) << QSize(1700, 300) << QSize(700, 650) << QRect(0, 0, 1600, 1000);
        // The decoration here is 200x200, so a 700x600 zoom gives a 900x800 frame, centred at
        // (350, 100).
        QTest::newRow("shrinks") << false << QSize(900, 800) << QSize(700, 600) << QSize(1100, 1000)
                                 << QRect((1600 - 900) / 2, (1000 - 800) / 2, 900, 800);
        // A width of 300 is under the initial 500, so the expected rect is the initial 500x400
        // size, centred at (550, 300).
        QTest::newRow("below initial: restore") << false << QSize(900, 800) << QSize(300, 600) << QSize(1100, 1000)
                                                << QRect((1600 - 500) / 2, (1000 - 400) / 2, 500, 400);
        // 1000x900 is larger than the 900x800 client, so shrinking leaves the frame as it is.
        QTest::newRow("still covers: stays") << false << QSize(900, 800) << QSize(1000, 900) << QSize(1100, 1000) << QRect();
    }
    void windowGrowth()
    {
        QFETCH(bool, zoomIn);
        QFETCH(QSize, client);
        QFETCH(QSize, zoomed);
        QFETCH(QSize, frame);
        QFETCH(QRect, expected);
        // Growing needs only the screen size. Shrinking also takes the initial client size of
        // 500x400, which the restore row falls back to.
        const FrameFit fit = zoomIn ? GrowFrameForZoom(client, zoomed, QSize(1600, 1000), frame)
                                    : ShrinkFrameForZoom(client, zoomed, QSize(500, 400), QSize(1600, 1000), frame);
        // A null expected rect means any result other than Place; otherwise the placed rect must
        // match exactly.
        QCOMPARE(fit.kind == FrameFit::Place, !expected.isNull());
        if (!expected.isNull()) QCOMPARE(fit.rect, expected);
    }

    // The fitted rect is taken relative to the available area and the window decoration. In the
    // first row the client lands at x = 0 + 2 + 100 = 102 and y = 30 + 24 + 50 = 104.
    void frameInsideTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("fitted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("decoration");
        QTest::addColumn<QRect>("expected");
        // A panel of 30 pixels at the top, a title bar of 24 and borders of 2.
        const QRect avail(0, 30, 1600, 970);
        const QMargins deco(2, 24, 2, 2);
        QTest::newRow("fits: moved below the panel and the title bar") << QRect(100, 50, 800, 600) << avail << deco
                                                                       << QRect(102, 30 + 24 + 50, 800, 600);
        // 1596x944 is the available 1600x970 less borders of 2 + 2 across and 24 + 2 down, so the
        // client fills the area exactly from (2, 54).
        QTest::newRow("whole screen: the frame fills the area") << QRect(0, 0, 1596, 944) << avail << deco
                                                                << QRect(2, 54, 1596, 944);
        // A height of 1050 is cut to the 944 available and the top moves to 54, while x keeps its
        // offset by the left border: 300 + 2.
        QTest::newRow("taller than the area: cut and centred") << QRect(300, -25, 1000, 1050) << avail << deco
                                                               << QRect(302, 54, 1000, 944);
        // With no panel and no decoration the rect passes through unchanged.
        QTest::newRow("no decoration, no panel") << QRect(0, 0, 1600, 1000) << QRect(0, 0, 1600, 1000) << QMargins()
                                                 << QRect(0, 0, 1600, 1000);
        // The offsets apply from the second screen's origin: 1600 + 2 + 10 = 1612 and 0 + 24 + 10
        // = 34.
        QTest::newRow("second screen") << QRect(10, 10, 400, 300) << QRect(1600, 0, 1280, 1024) << deco
                                       << QRect(1612, 34, 400, 300);
    }
    void frameInsideTheAvailableArea()
    {
        QFETCH(QRect, fitted);
        QFETCH(QRect, available);
        QFETCH(QMargins, decoration);
        QFETCH(QRect, expected);
        const QRect client = PlaceFrameInside(fitted, available, decoration);
        QCOMPARE(client, expected);
        // Besides matching the exact rect, each row's client with its decoration added must stay
        // inside the available area.
        QVERIFY(available.contains(client.marginsAdded(decoration)));
    }

    // Checks the frame after each zoom step against the screen's available area rather than
    // against fixed numbers, so the test holds on any screen.
    void zoomingKeepsTheFrameOnTheScreen()
    {
        const QRect available = m_frame->screen()->availableGeometry();
        auto frameText = [this] {
            const QRect f = m_frame->frameGeometry();
            return QString("frame %1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
        };
        // Zoomed a little lower than the screen: the bars around the image would push the
        // grown frame past the screen's edges.
        const int tall = (available.height() - 30) * 2 / 3;
        // With an available height of 970, tall = 940 * 2 / 3 = 626, and 150% makes it 939, just
        // under the area; the bars around the image would then push the frame over the edge.
        Open(WriteFile(Folder("zoomframe") + "/tall.png", Encode(TestImage(200, tall, QImage::Format_RGB32), "png")));
        // The frame is returned to its normal state before the resize so it starts small. Actual
        // Size then sets 100%, so the single step goes to 150.
        m_frame->showNormal();
        m_frame->resize(600, 400);
        m_view->OnActualSize();
        m_view->OnZoomIn();
        QCOMPARE(int(m_view->ImageControl()->GetZoom()), 150);
        QVERIFY2(available.contains(m_frame->frameGeometry()), qPrintable(frameText()));
        // Zoomed to the largest step: the frame never leaves the screen's free area.
        Open(WriteFile(Folder("zoomframe") + "/big.png", Encode(TestImage(900, 700, QImage::Format_RGB32), "png")));
        m_frame->showNormal();
        m_frame->resize(700, 500);
        m_view->OnActualSize();
        // Zoom-in steps end at 5000, as zoomSteps expects, so the loop stops there; the frame is
        // checked after every step.
        while (m_view->ImageControl()->GetZoom() < 5000)
        {
            m_view->OnZoomIn();
            QVERIFY2(available.contains(m_frame->frameGeometry()),
                     qPrintable(QString("zoom %1: frame %2,%3 %4x%5").arg(m_view->ImageControl()->GetZoom())
                                    .arg(m_frame->frameGeometry().x()).arg(m_frame->frameGeometry().y())
                                    .arg(m_frame->frameGeometry().width()).arg(m_frame->frameGeometry().height())));
        }
        // Returns to 100% so the following tests start from actual size.
        m_view->OnActualSize();
    }

    void zoomCommandsInTheView()
    {
        const QString f = Folder("zoom");
        Open(WriteFile(f + "/z.png", Encode(TestImage(400, 300, QImage::Format_RGB32), "png")));
        m_frame->showNormal();
        m_frame->resize(900, 700);
        // The screen metrics globals are set large for this test and are not restored afterwards.
        g_nScreenWidth = 3000;
        g_nScreenHeight = 2000;
        // Setting 120 directly puts the zoom between steps. One zoom-in moves it to 150, and the
        // status shows 400 × 1.5 by 300 × 1.5.
        m_view->ImageControl()->SetZoom(120);
        m_view->OnZoomIn();
        QCOMPARE(int(m_view->ImageControl()->GetZoom()), 150);
        QVERIFY(m_frame->StatusText().endsWith("|150% (600x450)"));
        // At 5000 zoom-in has no target, so the view must not even rewrite the status line.
        m_view->ImageControl()->SetZoom(5000);
        const QString before = m_frame->StatusText();
        m_view->OnZoomIn(); // at the largest step nothing happens, not even the status
        QCOMPARE(m_frame->StatusText(), before);
        m_view->OnActualSize();
        QVERIFY(m_frame->StatusText().endsWith("|100%"));
        // At 5 zoom-out has no target, and the zoom stays put.
        m_view->ImageControl()->SetZoom(5);
        m_view->OnZoomOut();
        QCOMPARE(int(m_view->ImageControl()->GetZoom()), 5);
    }

    void reloadStartsAtPageOne()
    {
        const QString f = Folder("pages");
        // Three pages of 16x12; page numbers start at 1.
        const QString tif = WriteFile(f + "/pages.tif", MultiPageTiff(16, 12, 3));
        Open(tif);
        QVERIFY(m_frame->StatusText().contains("| Page 1/3 |"));
        m_view->ImageControl()->SetPage(3);
        QCOMPARE(m_view->ImageControl()->GetPage(), short(3));
        // Reload must reset to page 1 and rebuild the page field rather than keep page 3.
        m_view->OnReload();
        QCOMPARE(m_view->ImageControl()->GetPage(), short(1));
        QVERIFY(m_frame->StatusText().contains("| Page 1/3 |"));
    }

    void rotateAndCopyFollowTheFace()
    {
        const QString f = Folder("faces");
        Open(WriteFile(f + "/r.png", Encode(TestImage(30, 20, QImage::Format_RGB32), "png")));
        // Starts in the image face so the rotation applies.
        m_view->ShowList(false);
        m_view->OnRotateRight();
        QCOMPARE(m_view->ImageControl()->QuarterTurns(), 1);
        QGuiApplication::clipboard()->clear();
        // After one quarter turn the 30x20 image is copied as 20x30: the clipboard gets the image
        // as shown, not as stored.
        m_view->OnCopyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(20, 30));
        // The list is pointed at the folder holding r.png before it is shown, so its preview has a
        // file.
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        QVERIFY(m_view->IsListVisible());
        m_view->OnRotateLeft(); // nothing in the list face
        QCOMPARE(m_view->ImageControl()->QuarterTurns(), 1);
        QGuiApplication::clipboard()->clear();
        m_view->OnCopyToClipboard(); // the preview's image: the selected row's file as stored
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(30, 20));
        // Fit To Window in the list face fits the hidden image; Best Fit shows it.
        m_view->OnFitToWindow();
        QVERIFY(m_view->IsListVisible());
        m_view->OnBestFit();
        QVERIFY(!m_view->IsListVisible());
    }

    void neighboursArePreparedButNeverStale()
    {
        const QString f = Folder("prefetch");
        for (const char* n : {"a.png", "b.png", "c.png"})
            WriteFile(f + "/" + n, Encode(TestImage(40, 30, QImage::Format_RGB32), "png"));
        m_view->ShowList(false);
        Open(f + "/b.png");
        // Opening the middle file queues both neighbours, the next one before the previous one.
        QCOMPARE(CImageLoader::Instance().Pending(), QStringList({f + "/c.png", f + "/a.png"}));
        // The file changes after it was prepared: Next shows what is on disk now.
        QTest::qWait(50);
        WriteFile(f + "/c.png", Encode(TestImage(64, 20, QImage::Format_RGB32), "png"));
        // The wait, and a modification time moved 5 s ahead, make the rewritten file's time differ
        // from the time of the prepared copy even where timestamps are coarse.
        QFile touched(f + "/c.png");
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        touched.close();
        m_view->OnNextImage();
        // The shown 64x20 size proves the prepared 40x30 copy was dropped in favour of the file
        // now on disk.
        QCOMPARE(m_view->ImageControl()->ShownImage().size(), QSize(64, 20));
        // After the move, prefetching must stay within kMaxPrefetch entries.
        QVERIFY(CImageLoader::Instance().Pending().size() <= CImageLoader::kMaxPrefetch);
    }

    void doubleClickOnTheImage()
    {
        const QString f = Folder("dbl");
        Open(WriteFile(f + "/d.png", Encode(TestImage(30, 20, QImage::Format_RGB32), "png")));
        m_view->ShowList(false);
        Q_EMIT m_view->ImageControl()->Event3(1); // toggles the face
        QVERIFY(m_view->IsListVisible());
        QCoreApplication::postEvent(m_view, new QEvent(kToggleFaceEvent)); // the preview's request
        QVERIFY(m_view->IsListVisible());                                  // posted: nothing yet
        // Delivering the view's posted events runs the toggle, which switches back to the image
        // face.
        QCoreApplication::sendPostedEvents(m_view);
        QVERIFY(!m_view->IsListVisible());
        // In full screen the same signal is expected to leave full screen and leave the face
        // alone.
        m_frame->ToggleFullScreen();
        Q_EMIT m_view->ImageControl()->Event3(1); // in full screen it leaves full screen
        QVERIFY(!m_frame->IsFullScreen());
        QVERIFY(!m_view->IsListVisible());
    }
};

VEV_APP_TEST_MAIN(TestView)
#include "tst_view.moc"
