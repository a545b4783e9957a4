// The preview pane: caption texts and the fit rule, layout, a stale decode never shown, the
// list's selection and Copy to clipboard, event 3 toggling the face, and --select.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "foldertree/CFolderTreeView.h"
#include "frame/CCaptionButton.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CPreviewCaption.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ZoomMath.h"
#include "imagecontrol/ImageLoader.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"

#include <QClipboard>
#include <QProcess>
#include <QtTest>

namespace
{
// Read from the environment on each call, so headlessSelect starts whichever program
// VEVIVEDUDI_EXE names when it runs.
QString Exe() { return QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")); }

// A photo-like JPEG big enough that decoding it takes a while.
QByteArray BigJpeg(int w, int h)
{
    // Every pixel is set from its coordinates so the image has detail everywhere; saved at quality
    // 90 the JPEG stays large instead of compressing to almost nothing.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
    {
        // Format_RGB32 rows are arrays of QRgb, so writing through scanLine is valid and avoids a
        // setPixel call for each of the 12 million pixels of a 4000x3000 image.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each & 255 keeps a channel in 0..255; for x = 100, y = 5 red is 705 & 255 = 193, green
        // 100 ^ 5 = 97 and blue 15.
        for (int x = 0; x < w; ++x) line[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255);
    }
    return Encode(image, "jpeg", 90);
}
} // namespace

// m_dir, m_fx, m_frame and m_view come from AppTestCase; the tests use both the frame's own
// preview and the separate pane below.
class TestPreview : public AppTestCase
{
    Q_OBJECT
    CPreviewFormEx* m_pane = nullptr; // a pane of its own, 300x300

    // Writes the bytes into the test's temporary folder and returns the path that ShowPreview is
    // given.
    QString File(const QString& name, const QByteArray& bytes) { return WriteFile(m_dir.path() + "/" + name, bytes); }

    // After the pane stops waiting for a decode, one more pass of the event loop runs whatever was
    // queued as the pixels arrived, before the caller checks the result.
    void WaitShown(CPreviewFormEx* pane)
    {
        QTRY_VERIFY(!pane->IsPending());
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fx.Start());
        m_frame->GetLeftView()->OnCreate(); // as a start on the list makes it
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        // This pane has no parent and sits outside the frame, so layout and captionAndFit can
        // resize it without disturbing the frame's preview; it is shown so geometry and grabs are
        // real.
        m_pane = new CPreviewFormEx;
        m_pane->OnInitialUpdate();
        m_pane->resize(300, 300);
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane));
    }
    // Deleted by hand because no parent owns it.
    void cleanupTestCase() { delete m_pane; }

    void layout()
    {
        // The caption takes the top 19 pixels and the image control starts at y 20, both as wide
        // as the pane; at 300x300 the control is 281 high, the figure the fit cases divide by.
        m_pane->resize(260, 240);
        QCOMPARE(m_pane->Caption()->geometry(), QRect(0, 0, 260, 19));
        QCOMPARE(m_pane->ImageControl()->geometry(), QRect(0, 20, 260, 240 - 19));
        QCOMPARE(m_pane->GetPaneWidth(), 260);
        QVERIFY(!m_pane->Caption()->CloseButton()->isVisible());
        m_pane->resize(300, 300);
        QCOMPARE(m_pane->Caption()->geometry(), QRect(0, 0, 300, 19));
        QCOMPARE(m_pane->ImageControl()->geometry(), QRect(0, 20, 300, 281));
    }

    void captionAndFit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // zoom is the percentage the control settles on, truncated to an int; 100 means the image
        // already fits and is shown at actual size.
        QTest::addColumn<int>("zoom");
        QTest::newRow("640x480 fitted") << Encode(TestImage(640, 480, QImage::Format_RGB32), "jpeg") << "wide.jpg"
                                        << "Preview (640x480x24b)" << 46; // 300/640, truncated
        QTest::newRow("tall fitted by height") << Encode(TestImage(100, 600, QImage::Format_RGB32), "png") << "tall.png"
                                               << "Preview (100x600x24b)" << 46; // 281/600
        QTest::newRow("smaller, not fitted") << Encode(TestImage(200, 150, QImage::Format_RGB32), "jpeg") << "small.jpg"
                                             << "Preview (200x150x24b)" << 100;
        QTest::newRow("as high as the pane, not fitted") << MakeBmp(120, 300, 8) << "pane.bmp" << "Preview (120x300x8b)" << 100;
        // The caption ends with the bit depth from the file's header, so the 8-bit and 1-bit BMPs
        // read 8b and 1b where the encoded images read 24b.
        QTest::newRow("one bit") << MakeBmp(40, 30, 1) << "mono.bmp" << "Preview (40x30x1b)" << 100;
    }
    void captionAndFit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, zoom);
        const QString path = File(name, bytes);
        QVERIFY(m_pane->ShowPreview(path));
        QCOMPARE(m_pane->CaptionText(), caption); // at once, from the header
        // Checked again after the pixels arrive: the decode must not change the text the header
        // gave.
        WaitShown(m_pane);
        QCOMPARE(m_pane->CaptionText(), caption);
        QCOMPARE(int(m_pane->ImageControl()->GetZoom()), zoom);
    }

    // A fitted preview follows its pane: shown while the pane is narrow (as before the first
    // layout), it is fitted again, and sharp enough, once the pane has its size.
    void fittedPreviewFollowsThePane()
    {
        const QString path = File("follow.png", Encode(TestImage(1600, 1200, QImage::Format_RGB32), "png"));
        // At 40 pixels wide the first fit gives a small zoom; after the resize the zoom must be
        // recomputed for the control's new size without another ShowPreview call.
        m_pane->resize(40, 300);
        QVERIFY(m_pane->ShowPreview(path));
        WaitShown(m_pane);
        CVevivedUdi* control = m_pane->ImageControl();
        QCOMPARE(int(control->GetZoom()), ZoomMath::BestFit(QSize(1600, 1200), control->size()));
        m_pane->resize(300, 300);
        QCOMPARE(int(control->GetZoom()), ZoomMath::BestFit(QSize(1600, 1200), control->size()));
        const QImage painted = control->viewport()->grab().toImage();
        int coloured = 0;
        // Counts non-white pixels along the middle row; on the white background that is the drawn
        // width, e.g. a zoom of 18 gives 1600 * 18 / 100 = 288.
        for (int x = 0; x < painted.width(); ++x) coloured += painted.pixel(x, painted.height() / 2) != qRgb(255, 255, 255);
        QCOMPARE(coloured, 1600 * control->GetZoom() / 100); // the image is drawn at the new size
    }

    void failuresSayPreview_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.path() + "/none.jpg";
        QTest::newRow("not an image") << File("text.jpg", "no image here");
        QTest::newRow("folder") << m_dir.path();
        QTest::newRow("empty path") << QString();
    }
    void failuresSayPreview()
    {
        QFETCH(QString, path);
        // A good image is shown first, so each failure must also clear what was on screen and
        // leave no decode pending.
        QVERIFY(m_pane->ShowPreview(File("ok.png", Encode(TestImage(50, 40, QImage::Format_RGB32), "png"))));
        QVERIFY(!m_pane->ShowPreview(path));
        QCOMPARE(m_pane->CaptionText(), QStringLiteral("Preview"));
        QVERIFY(!m_pane->ImageControl()->HasImage());
        QVERIFY(!m_pane->IsPending());
    }

    void staleDecodeNeverShown()
    {
        const QString big = File("big.jpg", BigJpeg(4000, 3000));
        const QString last = File("last.png", Encode(TestImage(64, 48, QImage::Format_RGB32), "png"));
        CVevivedUdi* control = m_pane->ImageControl(); // asking for it later would wait for the decode
        QSignalSpy shown(m_pane, &CPreviewFormEx::PreviewShown);
        // Baselines for the deltas below: eleven ShowPreview calls must make eleven requests but
        // at most three decodes.
        const int requests = m_pane->RequestCount();
        const int decodes = CImageLoader::Instance().DecodeCount();
        // A burst of selections, as a held arrow key gives: only the last may reach the screen.
        for (int i = 0; i < 10; ++i)
        {
            QVERIFY(m_pane->ShowPreview(big));
            QCOMPARE(control->ImageWidth(), 4000); // the header at once
            // Letting events run inside the burst gives earlier decodes the chance to deliver
            // mid-burst, which is when a stale image could reach the screen.
            QCoreApplication::processEvents();
        }
        QVERIFY(m_pane->ShowPreview(last));
        QCOMPARE(control->ImageWidth(), 64); // nothing of the earlier file stays on screen
        QTRY_VERIFY(!m_pane->IsPending());
        QVERIFY(CImageLoader::Instance().WaitForIdle(20000));
        QCoreApplication::processEvents();
        // Only the final PreviewShown may carry the last file's path, and it must; any earlier
        // emission naming it, or a later one naming another file, fails.
        for (const QList<QVariant>& call : shown)
            QCOMPARE(call.at(0).toString() == last, call == shown.last());
        QCOMPARE(shown.last().at(0).toString(), last);
        QCOMPARE(m_pane->ImageControl()->ImageWidth(), 64);
        QCOMPARE(m_pane->CaptionText(), QStringLiteral("Preview (64x48x24b)"));
        QCOMPARE(m_pane->RequestCount() - requests, 11);
        // The same file asked again is the decode already under way, and the stale one stopped.
        QVERIFY2(CImageLoader::Instance().DecodeCount() - decodes <= 3,
                 qPrintable(QString::number(CImageLoader::Instance().DecodeCount() - decodes)));
    }

    void bigJpegDecodedReduced()
    {
        const QString big = File("big2.jpg", BigJpeg(4000, 3000));
        QVERIFY(m_pane->ShowPreview(big));
        // A caller that needs the image at once gets it.
        CVevivedUdi* control = m_pane->ImageControl();
        // Fetching the control above waited for the decode, so the pane is no longer pending here.
        QVERIFY(!m_pane->IsPending());
        QCOMPARE(control->ImageWidth(), 4000);
        // The width limits the fit: the 281-high control would allow 281/3000, about 9 %, but
        // 300/4000 allows only 7.
        QCOMPARE(int(control->GetZoom()), 7); // 300/4000
        QCOMPARE(m_pane->CaptionText(), QStringLiteral("Preview (4000x3000x24b)"));
        // The whole image is still there for saving and the clipboard.
        QCOMPARE(control->ShownImage().size(), QSize(4000, 3000));
    }

    void listSelectionPreviewsAndCopies()
    {
        const QString folder = m_dir.path() + "/list";
        QDir().mkpath(folder);
        WriteFile(folder + "/a.png", Encode(TestImage(640, 480, QImage::Format_RGB32), "png"));
        WriteFile(folder + "/notes.txt", "text");
        CPreviewFormEx* preview = m_frame->GetLeftView()->Preview();
        m_view->SetListFolder(folder);
        m_view->ShowList(true);
        CCustomListCtrl* list = m_view->ListControl();
        QCOMPARE(list->GetItemCount(), 2);
        // The list's row order is not assumed: row 0 is tested by name, and the other row is
        // notes.txt.
        const int imageRow = list->GetItemData(0)->name == "a.png" ? 0 : 1;
        list->SelectRow(imageRow);
        // The caption is set from the header as soon as the row is selected; the pixels come after
        // WaitShown.
        QCOMPARE(preview->CaptionText(), QStringLiteral("Preview (640x480x24b)"));
        WaitShown(preview);
        QVERIFY(preview->ImageControl()->HasImage());

        QGuiApplication::clipboard()->clear();
        m_view->OnCopyToClipboard();
        // Copy takes the whole 640x480 image, not the fitted size the preview shows.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(640, 480));

        // The left pane with its preview: white around the fitted image, the caption above.
        const QImage shot = m_frame->GetLeftView()->grab().toImage();
        const QPoint origin = preview->mapTo(m_frame->GetLeftView(), QPoint(0, 0));
        // The image area starts 20 pixels below the pane's top, as in layout; shown is the fitted
        // size from the truncated zoom.
        const QRect area(origin + QPoint(0, 20), preview->ImageControl()->size());
        const int zoom = preview->ImageControl()->GetZoom();
        const QSize shown(640 * zoom / 100, 480 * zoom / 100);
        const QPoint centre = area.center();
        QVERIFY(QColor(shot.pixel(centre)) != QColor(Qt::white));
        // Only checked when the control is more than 4 pixels taller than the image, so a fit that
        // fills the height cannot put image pixels at the top row.
        if (area.height() > shown.height() + 4) QCOMPARE(QColor(shot.pixel(centre.x(), area.top() + 1)), QColor(Qt::white));
        QVERIFY(QColor(shot.pixel(origin + QPoint(2, 2))) != QColor(Qt::white)); // the caption bar

        // Selecting the text file clears the caption back to "Preview" and removes the image.
        list->SelectRow(1 - imageRow);
        QCOMPARE(preview->CaptionText(), QStringLiteral("Preview"));
        QVERIFY(!preview->ImageControl()->HasImage());
    }

    void event3TogglesTheFace()
    {
        CPreviewFormEx* preview = m_frame->GetLeftView()->Preview();
        m_view->ShowList(true);
        QVERIFY(m_view->IsListVisible());
        Q_EMIT preview->ImageControl()->Event3(1);
        QVERIFY(m_view->IsListVisible()); // posted, never direct
        // Once handled, the list is hidden and the folder tree becomes the active pane; a second
        // Event3 brings the list back.
        QTRY_VERIFY(!m_view->IsListVisible());
        QCOMPARE(m_frame->ActivePane(), static_cast<QWidget*>(m_frame->GetLeftView()->FolderTree()));
        Q_EMIT preview->ImageControl()->Event3(1);
        QTRY_VERIFY(m_view->IsListVisible());
    }

    void headlessSelect()
    {
        const QString folder = m_dir.path() + "/headless";
        QDir().mkpath(folder);
        const QString image = WriteFile(folder + "/pic.jpg", Encode(TestImage(640, 480, QImage::Format_RGB32), "jpeg"));
        const QString shotPath = m_dir.path() + "/shot.png";
        QProcess p;
        // An existing file passed to --select must exit with 0 and leave a screenshot that loads
        // as an image.
        p.start(Exe(), {"--screenshot", shotPath, "--select", image});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QImage(shotPath).isNull());

        // A missing file must exit with 1 and report "does not exist" on standard error.
        p.start(Exe(), {"--screenshot", shotPath, "--select", folder + "/missing.jpg"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("does not exist"));
    }
};

VEV_APP_TEST_MAIN(TestPreview)
#include "tst_preview.moc"
