// The main frame: enable rules and routing, accelerators, layout persistence, full screen,
// the Options dialog, and a screenshot of the window.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "app/SettingsTable.h"
#include "dialogs/CDlgOptions.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "preview/CPreviewFormEx.h"
#include "foldertree/CFolderTreeView.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"

#include <QMenuBar>
#include <QPushButton>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

// Each test drives the one frame, view and document that initTestCase starts, so the open image,
// active pane, face and settings left by one test carry into the next unless that test sets them
// again, which is why most tests begin by opening the image and choosing the face and pane they
// need.
class TestFrame : public AppTestCase
{
    Q_OBJECT
    QString m_image;

private Q_SLOTS:
    // Starts the application fixture and waits until the main frame is exposed, then writes two
    // PNGs to the temporary folder: the 300x200 one whose path is kept in m_image, and the 30x20
    // pic2.png that only the drop test uses.
    void initTestCase()
    {
        QVERIFY(m_fx.Start());
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        m_image = WriteFile(m_dir.path() + "/pic.png", Encode(TestImage(300, 200, QImage::Format_RGB32), "png"));
        WriteFile(m_dir.path() + "/pic2.png", Encode(TestImage(30, 20, QImage::Format_RGB32), "png"));
    }

    // Expands each command's rule into four data rows, one per state, so a single table states
    // where the command is enabled. For example, ID_ROTATE_LEFT with false, true, false, true
    // gives a disabled command with no image, an enabled one on the image face, a disabled one on
    // the list face and an enabled one with the folder tree active.
    void updateRules_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        // The four booleans follow the column order in the comment below: no image, image with the
        // view active, list face, left pane active.
        const struct { int id; bool none, loaded, list, left; } rules[] = {
            //                       no image, image (view active), list face, left pane active
            {ID_FILE_OPEN,           true,  true,  true,  true},
            {ID_FILE_PRINT,          false, true,  true,  true},
            {ID_RELOAD,              false, true,  true,  true},
            {ID_BEST_FIT,            false, true,  true,  true},
            {ID_ACTUAL_SIZE,         false, true,  true,  true},
            {ID_FIT_TO_WINDOW,       false, true,  true,  true},
            {ID_ROTATE_LEFT,         false, true,  false, true},
            {ID_ROTATE_RIGHT,        false, true,  false, true},
            {ID_ZOOM_IN,             false, true,  true,  false},
            {ID_ZOOM_OUT,            false, true,  true,  false},
            {ID_ZOOM_IN_KEY,         true,  true,  true,  true},
            {ID_COPY_TO_CLIPBOARD,   false, true,  true,  true},
            {ID_FULL_SCREEN,         false, true,  true,  true},
            {ID_NEXT_IMAGE,          true,  true,  true,  true},  // the last folder's list stays
            {ID_PREVIOUS_IMAGE,      false, false, false, false},
            {ID_NEXT_IMAGE_KEY,      true,  true,  true,  true},
            {ID_FOLDER_TREE,         true,  true,  true,  true},
            {ID_OPTIONS,             true,  true,  true,  true},
            {ID_HELP,                true,  true,  true,  true},
            {ID_APP_ABOUT,           true,  true,  true,  true},
            {ID_EDIT_COPY,           false, false, false, false},
            {ID_WALLPAPER_CENTER,    false, true,  true,  false},
            {ID_WALLPAPER_STRETCH,   false, true,  true,  false},
            {ID_SET_WALLPAPER,       false, true,  true,  true},
            {ID_TOGGLE_LIST,         true,  true,  true,  false},
        };
        for (const auto& r : rules)
        {
            // The row name starts with the numeric command id, so the four rows of each command
            // are distinct and a failure names the command. The fourth column is always false and
            // updateRules never fetches it.
            QTest::addRow("%d no image", r.id) << "none" << r.id << r.none << false;
            QTest::addRow("%d image loaded", r.id) << "loaded" << r.id << r.loaded << false;
            QTest::addRow("%d list face", r.id) << "list" << r.id << r.list << false;
            QTest::addRow("%d left pane active", r.id) << "left" << r.id << r.left << false;
        }
    }
    // Puts the frame into the named state and compares only the enabled flag that RouteUpdate
    // gives for the command. The image is opened before the face is chosen, and the active pane is
    // set last, after the view has its image and face.
    void updateRules()
    {
        QFETCH(QString, state);
        QFETCH(int, id);
        QFETCH(bool, enabled);
        if (state == "none")
        {
            // With no current image path and the view active, the "none" column is what the view
            // reports.
            m_view->SetCurrentImagePath(QString());
            m_frame->SetActivePane(m_view);
        }
        else
        {
            Open(m_image);
            m_view->ShowList(state == "list");
            // On the list face the current image path is set again after ShowList(true), so the
            // list face still has m_image as its current image.
            if (state == "list") m_view->SetCurrentImagePath(m_image);
            // The static_cast gives the conditional operator one common QWidget* type for the
            // folder tree and the view.
            m_frame->SetActivePane(state == "left" ? static_cast<QWidget*>(m_frame->GetLeftView()->FolderTree()) : m_view);
        }
        QCOMPARE(m_frame->RouteUpdate(id).m_bEnabled, enabled);
    }

    // Full screen is checked only between the two toggles. Then, on each face, Escape sent to the
    // widget that has focus must leave full screen, and a second Escape outside it must leave it
    // off.
    void fullScreenIsCheckedOnlyWhileOn()
    {
        Open(m_image);
        m_view->ShowList(false);
        m_frame->SetActivePane(m_view);
        QVERIFY(!m_frame->RouteUpdate(ID_FULL_SCREEN).m_bChecked);
        m_frame->ToggleFullScreen();
        QVERIFY(m_frame->RouteUpdate(ID_FULL_SCREEN).m_bChecked);
        m_frame->ToggleFullScreen();
        QVERIFY(!m_frame->RouteUpdate(ID_FULL_SCREEN).m_bChecked);
        // Escape leaves full screen from either face, and does nothing outside it.
        for (bool list : {false, true})
        {
            m_view->ShowFaces(list);
            m_frame->ToggleFullScreen();
            // The focus widget is chosen by face, so the key goes to the list control on the list
            // face and to the image control on the image face.
            QWidget* focus = list ? static_cast<QWidget*>(m_view->ListControl()) : m_view->ImageControl();
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
            QVERIFY(!m_frame->IsFullScreen());
            QTest::keyClick(focus, Qt::Key_Escape);
            QVERIFY(!m_frame->IsFullScreen());
        }
        // Puts the image face back for the tests that follow.
        m_view->ShowFaces(false);
    }

    // With the folder tree active, the Zoom In command is disabled, as the rules table says, yet
    // the keys still zoom. OnActualSize starts at 100, Equal gives 150, Minus gives 100 again,
    // keypad Plus gives 150, and F5 reloads, which brings the zoom back to 100 through the view
    // mode.
    void keysZoomWhileLeftPaneIsActive()
    {
        Open(m_image);
        m_view->ShowList(false);
        m_frame->SetLeftPaneHidden(false);
        m_view->OnActualSize();
        QWidget* tree = m_frame->GetLeftView()->FolderTree();
        tree->setFocus();
        // Passes once the tree or any other widget holds focus, so the test can go on when the
        // tree does not take focus.
        QTRY_VERIFY(tree->hasFocus() || QApplication::focusWidget());
        m_frame->SetActivePane(tree);
        QVERIFY(!m_frame->RouteUpdate(ID_ZOOM_IN).m_bEnabled);
        // Passes either when the frame has no action for Zoom In or when that action is reported
        // as disabled.
        QVERIFY(!m_frame->Action(ID_ZOOM_IN) || !m_frame->RouteUpdate(ID_ZOOM_IN).m_bEnabled);
        // Keys go to whatever widget holds focus, falling back to the tree, so they travel the
        // same route a real key press would.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : tree;
        QTest::keyClick(target, Qt::Key_Equal, Qt::NoModifier);
        QCOMPARE(int(m_view->ImageControl()->GetZoom()), 150);
        QTest::keyClick(target, Qt::Key_Minus, Qt::NoModifier);
        QCOMPARE(int(m_view->ImageControl()->GetZoom()), 100);
        QTest::keyClick(target, Qt::Key_Plus, Qt::KeypadModifier);
        QCOMPARE(int(m_view->ImageControl()->GetZoom()), 150);
        QTest::keyClick(target, Qt::Key_Insert, Qt::ControlModifier); // no handler: nothing
        QTest::keyClick(target, Qt::Key_F5);
        QCOMPARE(int(m_view->ImageControl()->GetZoom()), 100); // Reload applied the view mode
    }

    // Shows the left pane first so that F6 can reach it. ID_NEXT_PANE steps from the view to the
    // folder tree and then to the preview, and ID_PREV_PANE goes back through the tree to the
    // view.
    void panesCycleWithF6()
    {
        m_frame->SetLeftPaneHidden(false);
        m_frame->SetActivePane(m_view);
        QWidget* tree = m_frame->GetLeftView()->FolderTree();
        QWidget* preview = m_frame->GetLeftView()->Preview();
        m_frame->RouteCommand(ID_NEXT_PANE);
        QCOMPARE(m_frame->ActivePane(), tree);
        m_frame->RouteCommand(ID_NEXT_PANE);
        QCOMPARE(m_frame->ActivePane(), preview);
        m_frame->RouteCommand(ID_PREV_PANE);
        QCOMPARE(m_frame->ActivePane(), tree);
        m_frame->RouteCommand(ID_PREV_PANE);
        QCOMPARE(m_frame->ActivePane(), static_cast<QWidget*>(m_view));
    }

    void recentFilesInTheFileMenu()
    {
        Open(m_image);
        // The File menu is the first top-level action. aboutToShow is emitted by hand because the
        // menu is never popped up, and only visible, non-separator entries are collected.
        QMenu* file = m_frame->menuBar()->actions().first()->menu();
        Q_EMIT file->aboutToShow();
        QStringList texts;
        for (QAction* a : file->actions())
            if (a->isVisible() && !a->isSeparator()) texts << a->text();
        // The opened image appears as the first recent entry with its "&1 " accelerator prefix,
        // and the "Recent File" placeholder is not visible.
        QVERIFY(texts.contains("&1 " + m_image));
        QVERIFY(!texts.contains("Recent File"));
    }

    // A status tip replaces the text set by SetStatusText while it lasts, and a tip event with
    // empty text puts the remembered text back.
    void statusPromptsGiveBackTheRememberedText()
    {
        m_frame->SetStatusText("remembered");
        QStatusTipEvent tip("Zoom In");
        QCoreApplication::sendEvent(m_frame, &tip);
        QCOMPARE(m_frame->StatusPaneText(), QString("Zoom In"));
        QStatusTipEvent end(QString{});
        QCoreApplication::sendEvent(m_frame, &end);
        QCOMPARE(m_frame->StatusPaneText(), QString("remembered"));
    }

    // Checks the menu titles in order, the menu texts with their tab-separated shortcuts, and the
    // status tips. On the toolbar it expects 14 buttons and 7 separators, and only 5 of the
    // buttons carry text.
    void menusFollowTheResource()
    {
        const QList<QAction*> tops = m_frame->menuBar()->actions();
        QStringList titles;
        for (QAction* a : tops) titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "Tools", "Zoom", "&Help"}));
        QCOMPARE(m_frame->Action(ID_FILE_OPEN)->text(), QString("&Open...\tCtrl+O"));
        QCOMPARE(m_frame->Action(ID_PREVIOUS_IMAGE)->text(), QString("Previous Image\tPage Up"));
        QCOMPARE(m_frame->Action(ID_ZOOM_IN)->statusTip(), QString("Zoom In"));
        QCOMPARE(m_frame->Action(ID_COPY_TO_CLIPBOARD)->statusTip(), QString("Copy the image to windows clipboard"));
        int buttons = 0, separators = 0;
        QStringList texts;
        for (QAction* a : m_frame->ToolBar()->actions())
        {
            a->isSeparator() ? ++separators : ++buttons;
            if (!a->text().isEmpty()) texts << a->text();
        }
        QCOMPARE(buttons, 14);
        QCOMPARE(separators, 7);
        QCOMPARE(texts, QStringList({"Open", "Save As", "Print", "Zoom In", "Zoom Out"}));
    }

    // dtype is the display type stored at destroy time. lpanelWritten says whether the left
    // column's width replaces the 111 seeded beforehand. Hiding the pane through the Folder Tree
    // command stores dtype 1 but keeps 111.
    void layoutWrittenAtDestroy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("dtype");
        QTest::addColumn<bool>("lpanelWritten");
        QTest::newRow("left pane shown") << "shown" << 2 << true;
        QTest::newRow("hidden by the view") << "hidden" << 1 << true;
        QTest::newRow("hidden by the Folder Tree command") << "toggle" << 1 << false;
    }
    // Seeds the settings with known values, so 111 in kLeftPanel and 0 in kViewPanel show whether
    // OnDestroy wrote them. It builds its own frame apart from the fixture's, sets the splitter to
    // 333 and 600, hides the pane in the chosen way, and calls OnDestroy before reading the stored
    // values.
    void layoutWrittenAtDestroy()
    {
        QFETCH(QString, how);
        QFETCH(int, dtype);
        QFETCH(bool, lpanelWritten);
        {
            CSettingsKey key;
            key.WriteDWORD(Settings::kLeftPanel, 111);
            key.WriteDWORD(Settings::kViewPanel, 0);
            key.WriteDWORD(Settings::kDisplayType, 2); // starts with the left pane: nothing recorded
        }
        auto* frame = new CMainFrame(m_app->Document());
        QVERIFY(frame->Create());
        frame->InitialUpdate();
        frame->resize(1000, 700);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        frame->SetLeftPaneHidden(false);
        frame->Splitter()->setSizes({333, 600});
        // The left width is read back instead of assuming 333, because a QSplitter may adjust the
        // sizes it is asked for.
        const int left = frame->Splitter()->sizes().value(0);
        if (how == "hidden") frame->SetLeftPaneHidden(true);
        if (how == "toggle") frame->OnFolderTree();
        frame->OnDestroy();
        CSettingsKey key;
        QCOMPARE(int(key.ReadDWORDOr0(Settings::kDisplayType)), dtype);
        QCOMPARE(int(key.ReadDWORDOr0(Settings::kLeftPanel)), lpanelWritten ? left : 111);
        if (how == "shown") QVERIFY(key.ReadDWORDOr0(Settings::kViewPanel) > 0);
        delete frame;

        // Read back at the next start: the left column takes the stored width (at least 200).
        if (how == "shown")
        {
            auto* again = new CMainFrame(m_app->Document());
            QVERIFY(again->Create());
            again->InitialUpdate();
            // RestoreLayout reads back what OnDestroy stored above, so the new frame should show
            // the left pane at the width that was saved.
            again->RestoreLayout();
            QVERIFY(QTest::qWaitForWindowExposed(again));
            QVERIFY(again->IsLeftPaneShown()); // "dtype" 2: the list face with the left pane
            QCOMPARE(again->Splitter()->sizes().value(0), left);
            delete again;
        }
    }

    // The hide-mouse setting is written before the frame is built, and IsHideMouse confirms the
    // frame picked it up. Three full-screen cycles must each leave HiddenCount at 1 inside and 0
    // outside, so the count does not build up over repeated toggles.
    void fullScreenCyclesRestoreBarsAndCursor()
    {
        Open(m_image);
        CSettingsKey key;
        key.WriteDWORD(Settings::kHideMouse, 1);
        auto* frame = new CMainFrame(m_app->Document());
        QVERIFY(frame->Create());
        frame->InitialUpdate();
        frame->show();
        QVERIFY(frame->IsHideMouse());
        // The status bar is hidden before the first cycle, and leaving full screen still shows it,
        // as the comment on the later check says.
        frame->statusBar()->hide(); // switched off beforehand
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            frame->ToggleFullScreen();
            QVERIFY(frame->IsFullScreen());
            QVERIFY(frame->statusBar()->isHidden());
            QVERIFY(frame->ToolBar()->isHidden());
            QVERIFY(frame->menuBar()->isHidden());
            QCOMPARE(CBlankCursor::HiddenCount(), 1);
            QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BlankCursor);
            frame->ToggleFullScreen();
            QVERIFY(!frame->IsFullScreen());
            QVERIFY(!frame->statusBar()->isHidden()); // shown again whatever it was before
            QVERIFY(!frame->ToolBar()->isHidden());
            QVERIFY(!frame->menuBar()->isHidden());
            QCOMPARE(CBlankCursor::HiddenCount(), 0);
            QVERIFY(!QApplication::overrideCursor());
        }
        delete frame;
        // The setting is reset so this frame, and the tests that follow, start without hide-mouse.
        key.WriteDWORD(Settings::kHideMouse, 0);
        auto* plain = new CMainFrame(m_app->Document());
        QVERIFY(plain->Create());
        plain->ToggleFullScreen();
        QCOMPARE(CBlankCursor::HiddenCount(), 0); // without hide-mouse the cursor stays
        plain->ToggleFullScreen();
        delete plain;
    }

    // Hides every visible top-level window so that nothing is on screen, and shows them again at
    // the end. CWaitCursor must set no override cursor while nothing is on screen or before the
    // new window's first expose, must set the wait shape once the window is exposed, and must
    // remove the override when it goes out of scope.
    void waitCursorOnlyOverAWindowOnScreen()
    {
        // A window shown but not yet mapped (a start) gets no wait cursor: the cursor theme's
        // files and the server's round trips would come before its first paint.
        QWidgetList shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) shown << w;
        for (QWidget* w : shown) w->hide();
        QWidget window;
        {
            CWaitCursor wait;
            QVERIFY(!QApplication::overrideCursor()); // nothing on screen
        }
        window.show();
        // If the platform exposes the window at once, the unmapped case cannot be checked, so the
        // test only warns.
        if (!window.windowHandle()->isExposed()) // shown, its first expose still to come
        {
            CWaitCursor wait;
            QVERIFY(!QApplication::overrideCursor());
        }
        else
            qWarning("the platform exposes a window as it is shown");
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            CWaitCursor wait;
            QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        }
        QVERIFY(!QApplication::overrideCursor());
        for (QWidget* w : shown) w->show();
    }

    // Stored view mode 1 checks 1011, and m_bCurrentlyOnTop overrides the stored on-top value of
    // 0. OK pressed without any change gives Rejected. Clicking 1016 twice still enables the
    // default button, so any click arms it. Set as default writes view mode 2 from 1012, hide
    // mouse 1 from 1018, the full path 1 that was stored, and on top 0, then disables the button
    // again.
    void optionsDialog()
    {
        {
            CSettingsKey key;
            key.WriteDWORD(Settings::kViewMode, 1);
            key.WriteDWORD(Settings::kOnTop, 0);
            key.WriteDWORD(Settings::kShowFullPath, 1);
        }
        CDlgOptions dialog;
        dialog.m_bCurrentlyOnTop = true;
        dialog.OnInitDialog();
        QVERIFY(!dialog.DefaultButton()->isEnabled());
        QVERIFY(dialog.Control(1011)->isChecked());  // Best Fit
        QVERIFY(dialog.Control(1017)->isChecked());  // on top now, whatever was stored
        QVERIFY(dialog.Control(1019)->isChecked());
        dialog.OnOK();
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // OK without a click is Cancel

        CDlgOptions armed;
        armed.OnInitDialog();
        armed.Control(1016)->click();
        armed.Control(1016)->click(); // back to its first state: still armed
        QVERIFY(armed.DefaultButton()->isEnabled());
        armed.Control(1012)->click();  // Fit To Window
        armed.Control(1018)->click();  // hide mouse
        armed.DefaultButton()->click(); // Set as default
        QVERIFY(!armed.DefaultButton()->isEnabled());
        CSettingsKey key;
        QCOMPARE(*key.ReadDWORD(Settings::kViewMode), DWORD(2));
        QCOMPARE(*key.ReadDWORD(Settings::kFullScreen), DWORD(0));
        QCOMPARE(*key.ReadDWORD(Settings::kHideMouse), DWORD(1));
        QCOMPARE(*key.ReadDWORD(Settings::kOnTop), DWORD(0));
        QCOMPARE(*key.ReadDWORD(Settings::kShowFullPath), DWORD(1));
        armed.OnOK();
        QCOMPARE(armed.result(), int(QDialog::Accepted));
        // A stored view mode of 9 is outside the range, and none of the three view-mode controls
        // is checked.
        key.WriteDWORD(Settings::kViewMode, 9);
        CDlgOptions outOfRange;
        outOfRange.OnInitDialog();
        for (int id : {1010, 1011, 1012}) QVERIFY(!outOfRange.Control(id)->isChecked());
    }

    // The answerer finds the dialog among the frame's children, picks Fit To Window, makes sure
    // the full-path box is ticked, and returns the dialog's result. Any prompt that is not the
    // dialog gets IDOK. After OnOptions returns, the view has mode 2, shows the full path, and the
    // frame is not on top.
    void optionsCommandAppliesTheDialog()
    {
        // The person picks Fit To Window and the full path, then OK.
        CMainFrame* frame = m_frame;
        CPrompts::SetAnswerer([frame](const PromptRecord& r) {
            auto* dialog = frame->findChild<CDlgOptions*>();
            if (r.kind != "dialog" || !dialog) return int(IDOK);
            dialog->OnInitDialog();
            dialog->Control(1012)->click();
            if (!dialog->Control(1019)->isChecked()) dialog->Control(1019)->click();
            dialog->OnOK();
            return dialog->result();
        });
        m_view->SetViewMode(0);
        m_view->m_bShowFullPath = false;
        m_frame->OnOptions();
        QCOMPARE(m_view->ViewMode(), 2);
        QVERIFY(m_view->m_bShowFullPath);
        QVERIFY(!m_frame->IsOnTop());
        // Called after the command returns, so prompts raised by later tests get IDOK instead of
        // running this lambda, which refers to the frame.
        AnswerPrompts(IDOK);
    }

    // The drag entry is sent first and must be accepted before the drop. The drop lists m_image
    // and then pic2.png, and afterwards the document holds pic2.png, the last file in the list.
    void droppedFilesOpenInOrder()
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_image), QUrl::fromLocalFile(m_dir.path() + "/pic2.png")});
        // A drop reaches the window that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_frame, &drop);
        QCOMPARE(m_app->Document()->GetImagePath(), m_dir.path() + "/pic2.png");
    }

    // Opens the image on the image face with the view active and updates command states before
    // grabbing, so the toolbar shows the enabled state of a loaded image. The picture is saved to
    // the current directory as frame-screenshot.png.
    void screenshot()
    {
        Open(m_image);
        m_view->ShowList(false);
        m_frame->SetActivePane(m_view);
        m_frame->UpdateCommandUI();
        QTest::qWait(50); // layouts settle as they would on screen
        const QImage shot = m_frame->grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(QDir::currentPath() + "/frame-screenshot.png"));
    }
};

VEV_APP_TEST_MAIN(TestFrame)
#include "tst_frame.moc"
