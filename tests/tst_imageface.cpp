// The image face as a daily viewer: opening shows the image, the document follows what is
// shown, fit modes follow the window, zoom keys and the wheel, stepping that keeps up with a
// held key, pages and animation, printing without a printer, the empty face.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/MessageBox.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"
#include "view/NavigationPacer.h"

#include <QClipboard>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QSplitter>
#include <QtTest>

class TestImageFace : public AppTestCase
{
    Q_OBJECT

    QString Png(const QString& folder, const QString& name, QSize size)
    {
        return WriteFile(folder + "/" + name, Encode(TestImage(size.width(), size.height(), QImage::Format_RGB32), "png"));
    }
    void ShowImageFace()
    {
        m_view->ShowList(false);
        m_view->ImageControl()->setFocus();
        m_frame->SetActivePane(m_view);
    }
    void Key(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text, bool repeat = false,
             QEvent::Type type = QEvent::KeyPress)
    {
        QKeyEvent e(type, key, mods, text, repeat);
        QCoreApplication::sendEvent(target, &e);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fx.Start());
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        m_frame->showNormal();
        m_frame->resize(1000, 700);
    }

    // Opening a file shows it; the list face gives way.
    void openShowsTheImageFace()
    {
        const QString f = Folder("open");
        const QString p = Png(f, "k.png", QSize(12, 12));
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        QVERIFY(m_frame->IsLeftPaneShown());
        Open(p);
        QVERIFY(!m_view->IsListVisible());
        QVERIFY(m_view->ImageControl()->isVisible());
        QVERIFY(!m_frame->IsLeftPaneShown());
        QCOMPARE(m_view->CurrentImagePath(), p);
        QCOMPARE(m_frame->windowTitle(), QString("k.png - VevivedUdi"));
    }

    // Opening a document is the view's next initial update: Zoom Out returns to the size at
    // the open, not to the size at start-up.
    void initialClientSizeFollowsAnOpen()
    {
        const QString f = Folder("initial");
        const QString a = Png(f, "a.png", QSize(50, 40));
        m_frame->resize(900, 650);
        Open(a);
        QCOMPARE(m_view->InitialClientSize(), m_view->size());
        m_frame->resize(1100, 760);
        QCoreApplication::processEvents();
        QVERIFY(m_view->InitialClientSize() != m_view->size());
        Open(a);
        QCOMPARE(m_view->InitialClientSize(), m_view->size());
    }

    // A row double-clicked becomes the document: title and Reload follow it; a row only
    // selected changes neither.
    void doubleClickedRowBecomesTheDocument()
    {
        const QString f = Folder("rows");
        const QString a = Png(f, "a.png", QSize(20, 10));
        const QString b = Png(f, "b.png", QSize(30, 10));
        Open(a);
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        CCustomListCtrl* list = m_view->ListControl();
        int rowB = -1;
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemData(r)->name == "b.png") rowB = r;
        QVERIFY(rowB >= 0);
        list->SelectRow(rowB);
        QCOMPARE(m_app->Document()->GetTitle(), QString("a.png"));
        QCOMPARE(m_app->Document()->GetImagePath(), a);
        m_view->OnListDblClk();
        QVERIFY(!m_view->IsListVisible());
        QCOMPARE(m_view->CurrentImagePath(), b);
        QCOMPARE(m_frame->windowTitle(), QString("b.png - VevivedUdi"));
        QCOMPARE(m_app->Document()->GetImagePath(), b);
        m_frame->RouteCommand(ID_RELOAD);
        QCOMPARE(m_view->CurrentImagePath(), b);
        QCOMPARE(int(m_view->ImageControl()->GetImageWidth()), 30);
    }

    // Best Fit and Fit to Window hold until the user zooms: every resize and rotation fits
    // again, and the status line's zoom follows.
    void fitFollowsTheWindow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("control");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("rotatedZoom");
        QTest::newRow("best fit, smaller") << 1 << QSize(400, 300) << QSize(800, 600) << 100 << 100;
        QTest::newRow("best fit, larger") << 1 << QSize(400, 300) << QSize(200, 300) << 50 << 66;
        QTest::newRow("best fit, taller") << 1 << QSize(400, 300) << QSize(400, 150) << 50 << 37;
        QTest::newRow("fit to window, enlarges") << 2 << QSize(400, 300) << QSize(800, 900) << 200 << 225;
        QTest::newRow("fit to window, shrinks") << 2 << QSize(400, 300) << QSize(100, 100) << 25 << 25;
    }
    void fitFollowsTheWindow()
    {
        QFETCH(int, mode);
        QFETCH(QSize, image);
        QFETCH(QSize, control);
        QFETCH(int, zoom);
        QFETCH(int, rotatedZoom);
        CVevivedUdi ctrl;
        ctrl.resize(640, 480);
        ctrl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ctrl));
        QVERIFY(ctrl.LoadImage(Png(Folder("fit"), "fit.png", image)));
        if (mode == 1) ctrl.BestFit();
        else ctrl.FitToWindow();
        QSignalSpy changed(&ctrl, &CVevivedUdi::ZoomChanged);
        ctrl.resize(control);
        QTRY_COMPARE(ctrl.viewport()->size(), control); // fitted: no scroll bars
        QCOMPARE(int(ctrl.GetZoom()), zoom);
        ctrl.RotateRight();
        QCOMPARE(int(ctrl.GetZoom()), rotatedZoom);
        QCOMPARE(changed.isEmpty(), rotatedZoom == 100 && zoom == 100);
        if (!changed.isEmpty()) QCOMPARE(changed.last().at(0).value<short>(), short(rotatedZoom));
        // A new image in a fitted control is fitted too; the user's zoom ends the fitting.
        QVERIFY(ctrl.LoadImage(Png(Folder("fit"), "fit2.png", image * 2)));
        QCOMPARE(ctrl.GetFitMode(), mode == 1 ? CVevivedUdi::FitBest : CVevivedUdi::FitWindow);
        ctrl.SetZoom(100);
        ctrl.resize(control + QSize(50, 50));
        QCoreApplication::processEvents();
        QCOMPARE(int(ctrl.GetZoom()), 100);
    }

    // In the view, the status line's zoom follows a re-fit.
    void statusFollowsTheFit()
    {
        ShowImageFace();
        Open(Png(Folder("fitview"), "wide.png", QSize(3000, 2000)));
        m_view->OnBestFit();
        const int before = m_view->ImageControl()->GetZoom();
        m_frame->resize(m_frame->size() - QSize(200, 100));
        QTRY_VERIFY(m_view->ImageControl()->GetZoom() < before);
        QVERIFY2(m_frame->StatusText().endsWith(QStringLiteral("|%1% (").arg(m_view->ImageControl()->GetZoom()) +
                                                QStringLiteral("%1x%2)").arg(3000 * m_view->ImageControl()->GetZoom() / 100)
                                                    .arg(2000 * m_view->ImageControl()->GetZoom() / 100)),
                 qPrintable(m_frame->StatusText()));
        m_frame->resize(1000, 700);
    }

    // "+" as the menu says, Ctrl+= / Ctrl+- / Ctrl+0, Ctrl+wheel around the pointer, and the
    // wheel stepping through images that have nothing to scroll.
    void zoomKeysAndWheel()
    {
        const QString f = Folder("wheel");
        const QString a = Png(f, "a.png", QSize(400, 300));
        const QString b = Png(f, "b.png", QSize(40, 30));
        m_frame->showMaximized(); // a maximized window does not grow with the zoom
        ShowImageFace();
        Open(a);
        CVevivedUdi* ctrl = m_view->ImageControl();
        m_view->OnActualSize();
        Key(ctrl, Qt::Key_Plus, Qt::ShiftModifier, "+");
        QCOMPARE(int(ctrl->GetZoom()), 150);
        Key(ctrl, Qt::Key_Equal, Qt::ControlModifier, QString());
        QCOMPARE(int(ctrl->GetZoom()), 200);
        Key(ctrl, Qt::Key_Minus, Qt::ControlModifier, QString());
        QCOMPARE(int(ctrl->GetZoom()), 150);
        Key(ctrl, Qt::Key_0, Qt::ControlModifier, QString());
        QCOMPARE(int(ctrl->GetZoom()), 100);
        QVERIFY(m_frame->StatusText().endsWith("|100%"));

        // Ctrl+wheel at 1000%: the image point under the pointer stays under it.
        ctrl->SetZoom(1000);
        ctrl->horizontalScrollBar()->setValue(700);
        ctrl->verticalScrollBar()->setValue(500);
        const QPoint at(100, 80);
        const QPointF imageAt((700 + at.x()) / 10.0, (500 + at.y()) / 10.0);
        QWheelEvent up(at, ctrl->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ctrl->viewport(), &up);
        QCOMPARE(int(ctrl->GetZoom()), 2000);
        QVERIFY(m_frame->StatusText().endsWith("|2000% (8000x6000)"));
        const QPointF after((ctrl->horizontalScrollBar()->value() + at.x()) / 20.0,
                            (ctrl->verticalScrollBar()->value() + at.y()) / 20.0);
        QVERIFY2(std::abs(after.x() - imageAt.x()) < 1 && std::abs(after.y() - imageAt.y()) < 1,
                 qPrintable(QString("%1,%2").arg(after.x()).arg(after.y())));

        // Fitted, nothing scrolls: the wheel goes to the next image and back.
        m_view->OnBestFit();
        QWheelEvent down(at, ctrl->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ctrl->viewport(), &down);
        QTRY_COMPARE(m_view->CurrentImagePath(), b);
        QWheelEvent back(at, ctrl->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QTest::qWait(CNavigationPacer::kBurstMs); // a lone notch, not a burst
        QCoreApplication::sendEvent(ctrl->viewport(), &back);
        QCOMPARE(m_view->CurrentImagePath(), a);
        m_frame->showNormal();
        m_frame->resize(1000, 700);
    }

    void pacing_data()
    {
        QTest::addColumn<QList<int>>("gaps"); // ms from the end of one step to the next
        QTest::addColumn<QList<bool>>("atOnce");
        QTest::newRow("now and then") << QList<int>{1000, 400, 151} << QList<bool>{true, true, true};
        QTest::newRow("held key") << QList<int>{1000, 33, 33, 0} << QList<bool>{true, false, false, false};
    }
    void pacing()
    {
        QFETCH(QList<int>, gaps);
        QFETCH(QList<bool>, atOnce);
        CNavigationPacer pacer;
        QVERIFY(pacer.LoadAtOnce(0));
        qint64 now = 0;
        for (int i = 0; i < gaps.size(); ++i)
        {
            now += gaps[i];
            QCOMPARE(pacer.LoadAtOnce(now), atOnce[i]);
            pacer.StepDone(now);
        }
    }

    // Steps faster than images load: the position, status line and title move at once, only
    // the image stopped on is loaded, and any other command first loads it.
    void steppingKeepsUp()
    {
        const QString f = Folder("steps");
        QStringList paths;
        for (int i = 0; i < 12; ++i) paths << Png(f, QStringLiteral("p%1.png").arg(i, 2, 10, QChar('0')), QSize(64 + i, 48));
        ShowImageFace();
        Open(paths[0]);
        CVevivedUdi* ctrl = m_view->ImageControl();
        QTest::qWait(CNavigationPacer::kBurstMs);
        const int loadsBefore = ctrl->LoadCount();
        // A held Page Down: the first press, then repeats queued behind it.
        QCoreApplication::postEvent(ctrl, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
        for (int i = 0; i < 9; ++i)
            QCoreApplication::postEvent(ctrl, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), true));
        QCoreApplication::sendPostedEvents(ctrl);
        QCOMPARE(m_view->NavigationPosition(), 10);
        QVERIFY2(m_frame->StatusText().startsWith("11/12 | p10.png | "), qPrintable(m_frame->StatusText()));
        QCOMPARE(m_frame->windowTitle(), QString("p10.png - VevivedUdi"));
        QCOMPARE(m_app->Document()->GetImagePath(), paths[10]);
        QVERIFY(m_view->IsNavigationPending());
        QCOMPARE(ctrl->LoadCount() - loadsBefore, 1); // the first press only
        // The key is let go: the image stopped on is loaded, once.
        Key(ctrl, Qt::Key_PageDown, Qt::NoModifier, QString(), false, QEvent::KeyRelease);
        QTRY_COMPARE(m_view->CurrentImagePath(), paths[10]);
        QCOMPARE(ctrl->LoadCount() - loadsBefore, 2);
        QCOMPARE(int(ctrl->GetImageWidth()), 74);
        QVERIFY(m_frame->StatusText().startsWith("11/12 | p10.png | "));

        // Another command while the load waits acts on the image stepped to.
        m_frame->RouteCommand(ID_NEXT_IMAGE);
        m_frame->RouteCommand(ID_NEXT_IMAGE);
        QVERIFY(m_view->IsNavigationPending());
        m_frame->RouteCommand(ID_ROTATE_RIGHT);
        QVERIFY(!m_view->IsNavigationPending());
        QCOMPARE(m_view->CurrentImagePath(), paths[11]);
        QCOMPARE(ctrl->QuarterTurns(), 1);

        // Stepping back onto the shown image loads nothing and restores its line.
        const QString line = m_frame->StatusText();
        const int loads = ctrl->LoadCount();
        m_frame->RouteCommand(ID_PREVIOUS_IMAGE);
        m_frame->RouteCommand(ID_PREVIOUS_IMAGE);
        m_frame->RouteCommand(ID_NEXT_IMAGE);
        m_frame->RouteCommand(ID_NEXT_IMAGE);
        QVERIFY(!m_view->IsNavigationPending());
        QCOMPARE(m_frame->StatusText(), line);
        QCOMPARE(m_frame->windowTitle(), QString("p11.png - VevivedUdi"));
        QCOMPARE(ctrl->LoadCount(), loads);
    }

    // At actual size a large photo decodes on the loader's worker: the load returns with the
    // status line and title, a coarse version shows, the sharp one follows, and a command that
    // needs the pixels gets the sharp ones.
    void largePhotoDecodesBesideTheWindow()
    {
        const QString f = Folder("large");
        const QString a = WriteFile(f + "/a.jpg", NoiseJpeg(3000, 2000, 4));
        ShowImageFace();
        const int mode = m_view->ViewMode();
        m_view->SetViewMode(0);
        CVevivedUdi* ctrl = m_view->ImageControl();
        const int before = CImageLoader::Instance().DecodeCount();
        m_view->SetCurrentImagePath(a);
        m_view->LoadCurrentImage();
        QVERIFY2(m_frame->StatusText().startsWith("1/1 | a.jpg | "), qPrintable(m_frame->StatusText()));
        QCOMPARE(m_frame->windowTitle(), QString("a.jpg - VevivedUdi"));
        QTRY_VERIFY(!ctrl->IsDecodePending() && ctrl->PaintedImage());
        // Coarse and sharp, once each at most (on a busy machine the sharp one may come first
        // and the coarse one is then not needed).
        const int decodes = CImageLoader::Instance().DecodeCount() - before;
        QVERIFY2(decodes >= 1 && decodes <= 2, qPrintable(QString::number(decodes)));
        QCOMPARE(ctrl->ShownImage().size(), QSize(3000, 2000));

        CImageLoader::Instance().Clear();
        m_view->LoadCurrentImage();
        QVERIFY(ctrl->CopyToClipboard()); // at once, before the worker is done
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(3000, 2000));
        m_view->SetViewMode(mode);
    }

    // Pages through the command table, with their rules; the page text follows.
    void pageCommands()
    {
        const QString tif = WriteFile(Folder("pages") + "/pages.tif", MultiPageTiff(16, 12, 3));
        ShowImageFace();
        Open(tif);
        const auto enabled = [this](int id) { return m_frame->RouteUpdate(id).m_bEnabled; };
        QVERIFY(!enabled(ID_PREVIOUS_PAGE));
        QVERIFY(enabled(ID_NEXT_PAGE));
        QVERIFY(!enabled(ID_PLAY_ANIMATION));
        Key(m_view->ImageControl(), Qt::Key_PageDown, Qt::ControlModifier, QString());
        QCOMPARE(int(m_view->ImageControl()->GetPage()), 2);
        QVERIFY(m_frame->StatusText().contains("| Page 2/3 |"));
        QVERIFY(m_frame->RouteCommand(ID_NEXT_PAGE));
        QVERIFY(m_frame->StatusText().contains("| Page 3/3 |"));
        QVERIFY(!enabled(ID_NEXT_PAGE));
        QVERIFY(!m_frame->RouteCommand(ID_NEXT_PAGE));
        QVERIFY(enabled(ID_PREVIOUS_PAGE));
        QVERIFY(m_frame->RouteCommand(ID_PREVIOUS_PAGE));
        QCOMPARE(int(m_view->ImageControl()->GetPage()), 2);
        // A one-page image and the list face have no pages to step.
        Open(Png(Folder("pages"), "one.png", QSize(8, 8)));
        QVERIFY(!enabled(ID_NEXT_PAGE) && !enabled(ID_PREVIOUS_PAGE));
        Open(tif);
        m_view->SetListFolder(Folder("pages"));
        m_view->ShowList(true);
        QVERIFY(!enabled(ID_NEXT_PAGE));
        ShowImageFace();
    }

    // An animated GIF plays at its own frame times; paused, the page commands step frames;
    // the preview shows the first frame only.
    void animationPlays()
    {
        const QString gif = WriteFile(Folder("anim") + "/anim.gif", MultiFrameGif(30, 20, 4, 5));
        ShowImageFace();
        Open(gif);
        CVevivedUdi* ctrl = m_view->ImageControl();
        QVERIFY(ctrl->IsAnimated());
        QVERIFY(ctrl->IsPlaying());
        QVERIFY(m_frame->RouteUpdate(ID_PLAY_ANIMATION).m_bChecked);
        QSignalSpy painted(ctrl, &CVevivedUdi::ZoomChanged); // unused: frames do not change the zoom
        const QImage first = ctrl->ShownImage();
        QTRY_VERIFY(ctrl->GetPage() > 1);
        QTRY_COMPARE(int(ctrl->GetPage()), 1); // round and round
        QVERIFY(m_frame->RouteCommand(ID_PLAY_ANIMATION));
        QVERIFY(!ctrl->IsPlaying());
        const int page = ctrl->GetPage();
        QTest::qWait(120);
        QCOMPARE(int(ctrl->GetPage()), page);
        m_view->OnNextPage();
        QCOMPARE(int(ctrl->GetPage()), page % 4 + 1);
        QVERIFY(m_frame->StatusText().contains(QStringLiteral("| Page %1/4 |").arg(page % 4 + 1)));
        ctrl->SetPage(1);
        QCOMPARE(ctrl->ShownImage(), first);
        ctrl->SetPage(3);
        QVERIFY(ctrl->ShownImage() != first);
        QVERIFY(painted.isEmpty());

        CVevivedUdi preview;
        preview.ApplyPreviewSetting(0);
        QVERIFY(preview.LoadImage(gif));
        QVERIFY(!preview.IsAnimated());
        QCOMPARE(preview.ShownImage(), first);
    }

    // Printing without a printer says so; the print dialog offers a PDF file.
    void printingWithoutAPrinter()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty()) QSKIP("a printer is installed here");
        const QString f = Folder("print");
        const QString p = Png(f, "doc.png", QSize(60, 40));
        ShowImageFace();
        Open(p);
        QVERIFY(m_frame->RouteCommand(ID_FILE_PRINT)); // the view prints directly
        QCOMPARE(m_frame->StatusText(), QString("No printer is installed."));
        m_view->OnFilePrint(); // the print dialog, answered OK
        QVERIFY(QFileInfo(f + "/doc.pdf").size() > 0);
    }

    // The empty image face says how to begin.
    void emptyFaceHint()
    {
        CVevivedUdi ctrl;
        ctrl.resize(600, 300);
        const QImage bare = ctrl.grab().toImage();
        ctrl.SetEmptyHint("Open an image");
        const QImage hinted = ctrl.grab().toImage();
        QVERIFY(hinted != bare);
        QVERIFY(ctrl.LoadImage(Png(Folder("hint"), "h.png", QSize(4, 4))));
        ctrl.ClearImage();
        QCOMPARE(ctrl.grab().toImage(), hinted);
    }
};

VEV_APP_TEST_MAIN(TestImageFace)
#include "tst_imageface.moc"
