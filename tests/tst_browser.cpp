// The browser in daily use: the tree follows the listed folder and the next start, the list's
// own keys and column widths, the Open dialog's folder, the bars after a restart, keyboard
// context menus, the slide show and the help window.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "app/Profile.h"
#include "app/SettingsTable.h"
#include "dialogs/CHelpWindow.h"
#include "foldertree/CFolderTreeView.h"
#include "foldertree/CShellTreeCtrl.h"
#include "foldertree/ShellText.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/MessageBox.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"
#include "view/FolderListing.h"

#include <QScreen>
#include <QSplitter>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QtTest>

#include <ctime>

// Calls `painted` on each paint of the widget it watches.
class CPaintWatch : public QObject
{
public:
    explicit CPaintWatch(std::function<void()> painted) : m_painted(std::move(painted)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

class TestBrowser : public AppTestCase
{
    Q_OBJECT
    QString m_start; // the folder named on the command line

    QString Image(const QString& folder, const QString& name, int w = 24)
    {
        return WriteFile(folder + "/" + name, Encode(TestImage(w, w, QImage::Format_RGB32), "png"));
    }
    int RowOf(const QString& name) const
    {
        CCustomListCtrl* list = m_view->ListControl();
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemData(r)->name == name) return r;
        return -1;
    }
    QString SelectedName() const
    {
        const FileItemData* d = m_view->ListControl()->GetItemData(m_view->ListControl()->GetSelectedRow());
        return d ? d->name : QString();
    }
    QString TreeFolder(CMainFrame* frame) const { return frame->GetLeftView()->FolderTree()->GetSelectedPath(); }
    // Shows a context menu from the keyboard and returns where it opened.
    QRect KeyboardMenuAt()
    {
        QRect at;
        QTimer::singleShot(0, this, [&at] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            {
                at = menu->geometry();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QCoreApplication::sendEvent(m_view, &event);
        return at;
    }
    // A menu opens with a corner at its point (which corner depends on the room on screen;
    // the style may set the frame a few pixels off).
    static bool HasCorner(const QRect& menu, const QPoint& p)
    {
        const bool x = qAbs(menu.left() - p.x()) <= 6 || qAbs(menu.right() + 1 - p.x()) <= 6;
        const bool y = qAbs(menu.top() - p.y()) <= 6 || qAbs(menu.bottom() + 1 - p.y()) <= 6;
        return x && y;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started as "vevivedudi FOLDER" would be.
        m_start = Folder("start/inner");
        Image(m_start, "first.png");
        AnswerPrompts(IDOK);
        m_app = CLumetraAppApp::Instance();
        QVERIFY(m_app->InitInstance({m_start}));
        m_frame = m_app->MainFrame();
        m_view = m_frame->GetAppView();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    }

    void treeFollowsTheListedFolder()
    {
        // The command line's folder is listed and selected in the tree.
        QCOMPARE(m_view->ListFolderPath(), m_start);
        QVERIFY(m_view->IsListVisible());
        QCOMPARE(TreeFolder(m_frame), m_start);

        // Any listing, and an image opened from another folder, bring the tree along.
        const QString other = Folder("other/deeper");
        const QString picture = Image(other, "o.png");
        m_view->SetListFolder(m_dir.path() + "/other");
        m_view->ShowList(true);
        QCOMPARE(TreeFolder(m_frame), m_dir.path() + "/other");
        m_view->SetListFolder(m_start);
        m_view->ShowList(true);
        Open(picture);
        QVERIFY(!m_view->IsListVisible()); // an opened file is shown
        QCOMPARE(m_view->ListFolderPath(), other);
        QCOMPARE(TreeFolder(m_frame), other);
        m_view->ShowList(true);
        QCOMPARE(SelectedName(), QString("o.png"));

        // Following the view moves the selection without listing again.
        m_frame->GetLeftView()->FolderTree()->SelectFolder(m_start);
        QCOMPARE(TreeFolder(m_frame), m_start);
        QCOMPARE(m_view->ListFolderPath(), other);
    }

    void nextStartIsInTheLastListedFolder()
    {
        const QString last = Folder("last time");
        Image(last, "l.png");
        {
            CSettingsKey key;
            key.WriteDWORD(Settings::kDisplayType, Settings::ListFace);
        }
        auto* first = new CMainFrame(m_app->Document());
        QVERIFY(first->Create());
        first->InitialUpdate();
        first->GetAppView()->SetListFolder(last);
        first->GetAppView()->ShowList(true);
        first->show(); // a window never shown stores nothing
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->OnDestroy();
        delete first;
        {
            CSettingsKey key;
            QCOMPARE(key.ReadString(Settings::kLastFolder).value_or(QString()), last);
        }

        auto* again = new CMainFrame(m_app->Document());
        QVERIFY(again->Create());
        again->InitialUpdate();
        QCOMPARE(TreeFolder(again), last);
        QCOMPARE(again->GetAppView()->ListFolderPath(), last);
        QCOMPARE(again->GetAppView()->ListControl()->GetItemCount(), 1);
        delete again;

        // A folder that is gone by then starts on the Desktop.
        QDir(last).removeRecursively();
        auto* gone = new CMainFrame(m_app->Document());
        QVERIFY(gone->Create());
        gone->InitialUpdate();
        CShellTreeCtrl* tree = gone->GetLeftView()->FolderTree()->Tree();
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QVERIFY(gone->GetAppView()->ListFolderPath() != last);
        delete gone;
    }

    void aStartOnAPhotoMakesTheTreeAndListWhenFirstShown()
    {
        const QString folder = Folder("photo start");
        const QString photo = Image(folder, "p.png");
        {
            CSettingsKey key;
            key.WriteDWORD(Settings::kLeftPanel, 260);
            key.WriteDWORD(Settings::kFolderPanel, 420);
            key.WriteDWORD(Settings::kDisplayType, Settings::ListFace); // left on the list last time
        }
        // As a start on a photo makes the window: the pane hidden, the list on the photo's folder.
        auto makeFrame = [&] {
            auto* frame = new CMainFrame(m_app->Document());
            frame->Create(false);
            frame->GetAppView()->SetListFolder(folder);
            frame->InitialUpdate();
            frame->RestoreLayout();
            frame->GetAppView()->SetCurrentImagePath(photo);
            frame->GetAppView()->ShowFaces(false);
            frame->GetAppView()->LoadCurrentImage();
            return frame;
        };
        CMainFrame* frame = makeFrame();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        CLeftView* left = frame->GetLeftView();
        QVERIFY(!frame->IsLeftPaneShown());
        QVERIFY(!left->HasPanes() && !left->FolderTree() && !left->Preview());
        QCOMPARE(left->GetSelectedFolder(), folder);
        QTest::qWait(300); // the commands' states are brought up to date meanwhile
        QVERIFY(!frame->GetAppView()->HasListControl());
        // Closed without the pane: its stored sizes stay.
        frame->close();
        delete frame;
        {
            CSettingsKey key;
            QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(260));
            QCOMPARE(key.ReadDWORDOr0(Settings::kFolderPanel), DWORD(420));
        }

        // Folder Tree (F9) makes it, at its stored width, on the photo's folder, with the preview.
        frame = makeFrame();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        left = frame->GetLeftView();
        frame->RouteCommand(ID_FOLDER_TREE);
        QVERIFY(frame->IsLeftPaneShown() && left->HasPanes() && left->Preview());
        QTRY_COMPARE(TreeFolder(frame), folder);
        QTRY_COMPARE(left->width(), 260);
        CShellTreeCtrl* shown = left->FolderTree()->Tree();
        // The selected folder is in view (its row; the tree may be narrower than its indent).
        auto rowShown = [shown] {
            const QRect row = shown->visualItemRect(shown->currentItem());
            return row.top() >= 0 && row.bottom() < shown->viewport()->height();
        };
        QTRY_VERIFY(rowShown());
        QTRY_COMPARE(left->Splitter()->sizes().value(0), 420);
        QCOMPARE(frame->GetAppView()->ListFolderPath(), folder);
        QVERIFY(frame->GetAppView()->IsListVisible());
        QCOMPARE(frame->GetAppView()->ListControl()->GetItemCount(), 1);
        // Hidden and shown again, it is the same pane.
        CFolderTreeView* tree = left->FolderTree();
        frame->RouteCommand(ID_FOLDER_TREE);
        frame->RouteCommand(ID_FOLDER_TREE);
        QCOMPARE(left->FolderTree(), tree);
        frame->close();
        delete frame;
        QFile::remove(photo);
    }

    void aStartOnAPhotoPaintsItBeforeTheBars()
    {
        const QString folder = Folder("bars later");
        const QString photo = Image(folder, "b.png", 64);
        const QString section = QStringLiteral("Control Bar State");
        CProfile::WriteString(section, QStringLiteral("ClientMargins"), QString());
        auto makeFrame = [&] {
            auto* frame = new CMainFrame(m_app->Document());
            frame->Create(false, true);
            frame->GetAppView()->SetListFolder(folder);
            frame->InitialUpdate();
            return frame;
        };
        auto load = [&](CMainFrame* frame) {
            frame->GetAppView()->SetCurrentImagePath(photo);
            frame->GetAppView()->ShowFaces(false);
            frame->GetAppView()->LoadCurrentImage();
        };
        // Nothing stored: the bars are built with the window, as on a first start.
        CMainFrame* frame = makeFrame();
        QVERIFY(frame->HasBars() && frame->ToolBar());
        frame->RestoreLayout();
        load(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const QRect viewAt = frame->centralWidget()->geometry();
        frame->close();
        delete frame;
        const QStringList room = CProfile::GetString(section, QStringLiteral("ClientMargins")).split(u' ');
        QCOMPARE(room.size(), 4);
        QCOMPARE(room.value(1).toInt(), viewAt.top());
        QVERIFY(CMainFrame::BarsCanWait());
        // A window that starts full screen builds them at once (it hides them at its start).
        {
            CSettingsKey key;
            key.WriteDWORD(Settings::kFullScreen, 1);
        }
        QVERIFY(!CMainFrame::BarsCanWait());
        frame = makeFrame();
        QVERIFY(frame->HasBars());
        delete frame;
        {
            CSettingsKey key;
            key.WriteDWORD(Settings::kFullScreen, 0);
        }

        // Stored: the photo is painted first, in the same place, and the bars follow.
        frame = makeFrame();
        QVERIFY(!frame->HasBars() && !frame->ToolBar() && !frame->menuWidget());
        frame->ShowStartMessage(QStringLiteral("The settings file could not be read."));
        QCOMPARE(frame->StatusPaneText(), QStringLiteral("The settings file could not be read."));
        QRect firstPaintAt;
        bool barsAtFirstPaint = true;
        CPaintWatch watch([&] {
            if (!firstPaintAt.isNull()) return;
            firstPaintAt = frame->centralWidget()->geometry();
            barsAtFirstPaint = frame->HasBars();
        });
        frame->GetAppView()->ImageControl()->viewport()->installEventFilter(&watch);
        frame->RestoreLayout();
        load(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTRY_VERIFY(frame->HasBars());
        QVERIFY(!firstPaintAt.isNull() && !barsAtFirstPaint);
        QCOMPARE(firstPaintAt, viewAt);
        QTRY_COMPARE(frame->centralWidget()->geometry(), viewAt);
        QVERIFY(frame->ToolBar()->isVisible() && frame->statusBar()->isVisible() && frame->menuWidget()->isVisible());
        QCOMPARE(frame->statusBar()->currentMessage(), QStringLiteral("The settings file could not be read."));
        QVERIFY(frame->Action(ID_VIEW_TOOLBAR)->isChecked());
        frame->close();
        delete frame;

        // A command before the first paint builds them at once.
        frame = makeFrame();
        frame->RestoreLayout();
        QVERIFY(!frame->HasBars());
        QVERIFY(frame->RouteCommand(ID_VIEW_STATUS_BAR));
        QVERIFY(frame->HasBars() && frame->statusBar()->isHidden());
        QCOMPARE(frame->contentsMargins(), QMargins());
        frame->close();
        delete frame;
        QFile::remove(photo);
    }

    void changesAreFoundWithoutOpeningFiles()
    {
        const QString f = Folder("changes");
        for (const char* name : {"keep.png", "touch.png", "gone.png"}) Image(f, name);
        FileItemList rows;
        QVERIFY(Listing::ReadFolder(f, 0, g_strDateTimeFormat, &rows));
        std::vector<FileItemData*> shown;
        for (const auto& r : rows) shown.push_back(r.get());
        Listing::FolderChanges changes;
        QVERIFY(Listing::CompareFolder(f, shown, &changes));
        QVERIFY(changes.IsEmpty());

        Image(f, "new.png");
        QFile::remove(f + "/gone.png");
        QFile touched(f + "/touch.png");
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(Listing::CompareFolder(f, shown, &changes));
        QCOMPARE(changes.added, QList<QByteArray>{"new.png"});
        QCOMPARE(changes.removed, QList<QByteArray>{"gone.png"});
        QCOMPARE(changes.changed, QList<QByteArray>{"touch.png"}); // "keep.png" is not read again

        // Only the named entries are read; one that went meanwhile is left out.
        FileItemList fresh;
        QVERIFY(Listing::ReadEntries(f, {"touch.png", "new.png", "gone.png"}, 0, g_strDateTimeFormat, &fresh));
        QCOMPARE(int(fresh.size()), 2);
        QCOMPARE(fresh[0]->name, QString("new.png"));
        QCOMPARE(fresh[1]->properties, QString("24x24x24b"));
        QVERIFY(!Listing::CompareFolder(f + "/none", shown, &changes));
    }

    void listedFolderUpdatesInPlace()
    {
        const QString f = Folder("live");
        for (int i = 0; i < 150; ++i) Image(f, QString("p%1.png").arg(i, 3, 10, QChar('0')));
        m_frame->SetLeftPaneHidden(false);
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        CCustomListCtrl* list = m_view->ListControl();
        list->SelectRow(RowOf("p040.png"));
        list->scrollTo(list->Model()->index(RowOf("p030.png"), 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(list->indexAt(QPoint(1, 1)).row(), RowOf("p030.png"));
        const FileItemData* kept = list->GetItemData(RowOf("p041.png"));
        const int count = list->GetItemCount();

        // A file comes (above the visible rows), one goes, one is rewritten larger.
        Image(f, "a-new.png");
        QFile::remove(f + "/p059.png");
        Image(f, "p045.png", 40);
        QTRY_COMPARE(RowOf("a-new.png"), 0);
        QTRY_COMPARE(RowOf("p059.png"), -1);
        QTRY_COMPARE(list->GetItemData(RowOf("p045.png"))->properties, QString("40x40x24b"));
        QCOMPARE(list->GetItemCount(), count);
        QCOMPARE(SelectedName(), QString("p040.png"));
        QCOMPARE(list->GetItemData(RowOf("p041.png")), kept); // untouched rows keep their records
        QCOMPARE(list->indexAt(QPoint(1, 1)).row(), RowOf("p030.png")); // the same rows in view
        QCOMPARE(m_view->RefreshListing(), 0); // nothing left to do
        QCOMPARE(int(m_view->Records().size()), count); // the record of the row that went is freed

        // The rewritten file is the selected one: its description follows.
        list->SelectRow(RowOf("p045.png"));
        Image(f, "p045.png", 50);
        QTRY_VERIFY(m_frame->StatusText().contains("50x50x24b"));
    }

    void newFoldersAppearInOpenBranches()
    {
        const QString f = Folder("branch");
        Folder("branch/first");
        m_frame->SetLeftPaneHidden(false);
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        CShellTreeCtrl* tree = m_frame->GetLeftView()->FolderTree()->Tree();
        QTreeWidgetItem* item = tree->currentItem();
        QCOMPARE(tree->GetItemPidl(item).GetPath(), f);
        item->setExpanded(true);
        QCOMPARE(item->childCount(), 1);

        Folder("branch/second");
        QTRY_COMPARE(item->childCount(), 2);
        QCOMPARE(item->child(1)->text(0), QString("second"));
        QDir(f + "/first").removeRecursively();
        QTRY_COMPARE(item->childCount(), 1);

        // A closed branch is not watched; it is read again when it opens.
        item->setExpanded(false);
        Folder("branch/third");
        item->setExpanded(true);
        QCOMPARE(item->childCount(), 2);
        QCOMPARE(item->child(0)->text(0), QString("second"));
        QCOMPARE(item->child(1)->text(0), QString("third"));
    }

    void columnsFitTheirTexts()
    {
        CCustomListCtrl* list = m_view->ListControl();
        const QFontMetrics fm(list->font());
        const QFontMetrics header(list->header()->font());
        for (int c = 0; c < 5; ++c)
        {
            QVERIFY2(list->columnWidth(c) >= CFileListModel::kWidths[c], qPrintable(QString::number(c)));
            QVERIFY(header.horizontalAdvance(QString::fromLatin1(CFileListModel::kHeadings[c])) < list->columnWidth(c));
        }
        QVERIFY(fm.horizontalAdvance("10000x10000x24b") + 12 <= list->columnWidth(1));
        const QString date = FormatDateTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), g_strDateTimeFormat);
        QVERIFY(!date.isEmpty());
        QVERIFY(fm.horizontalAdvance(date) + 12 <= list->columnWidth(4));

        // A larger font widens the columns as dialog units do.
        const int before = list->columnWidth(0);
        QFont big = list->font();
        big.setPointSizeF(big.pointSizeF() * 2);
        list->setFont(big);
        QVERIFY(list->columnWidth(0) > before * 3 / 2);
        list->setFont(QFont());
        list->setFont(m_view->font());
    }

    void datesInTheLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("New York") << QByteArray("America/New_York");
        QTest::newRow("half-hour daylight saving") << QByteArray("Australia/Lord_Howe");
    }
    void datesInTheLocalZone()
    {
        // The zone is resolved once per listing; every date still reads as local time would.
        QFETCH(QByteArray, zone);
        const QByteArray old = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        const QString f = Folder("dates-" + QString::fromLatin1(zone).replace('/', '-'));
        const qint64 stamps[] = {1700000000, 1720000000, 1711846800, 86400 * 365};
        for (qint64 t : stamps)
        {
            const QString path = Image(f, QString("t%1.png").arg(t));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(t), QFileDevice::FileModificationTime));
        }
        FileItemList rows;
        QVERIFY(Listing::ReadFolder(f, 0, g_strDateTimeFormat, &rows));
        QCOMPARE(int(rows.size()), 4);
        for (const auto& row : rows)
            QCOMPARE(row->modifiedText, FormatDateTime(QDateTime::fromSecsSinceEpoch(row->modified, Qt::LocalTime), g_strDateTimeFormat));
        old.isEmpty() ? qunsetenv("TZ") : qputenv("TZ", old);
        tzset();
    }

    void listKeys()
    {
        const QString f = Folder("keys");
        for (const char* name : {"apple.png", "banana.png", "blueberry.png", "cherry.png"}) Image(f, name);
        Folder("keys/bowl");
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        CCustomListCtrl* list = m_view->ListControl();
        list->setFocus();
        list->SelectRow(RowOf("apple.png"));

        // Typing a name's first letters selects the next row that starts with them.
        QTest::keyClicks(list, "b");
        QCOMPARE(SelectedName(), QString("banana.png"));
        QTest::keyClicks(list, "l");
        QCOMPARE(SelectedName(), QString("blueberry.png"));
        QCOMPARE(m_view->CurrentImagePath(), f + "/blueberry.png"); // selected as a click selects

        // Enter opens the row as a double click does.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!m_view->IsListVisible());
        QCOMPARE(m_view->ImageControl()->GetImageWidth(), short(24));
        m_view->ShowList(true);

        // Backspace lists the parent with the folder we came from selected; at / it stays.
        m_view->SetListFolder(f + "/bowl");
        m_view->ShowList(true);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(m_view->ListFolderPath(), f);
        QCOMPARE(SelectedName(), QString("bowl"));
        QCOMPARE(TreeFolder(m_frame), f);
        m_view->SetListFolder("/");
        m_view->ShowList(true);
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(m_view->ListFolderPath(), QString("/"));
    }

    void typeToFindThroughTheWindow()
    {
        // Keys as a window system delivers them (shortcut override first, then the focus widget),
        // not handed to the list directly.
        const QString f = Folder("typefind");
        for (const char* name : {"apple.png", "beach.png", "holiday.png", "house.png", "zebra.png"}) Image(f, name);
        Folder("typefind/holidays");
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        m_frame->show();
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        CCustomListCtrl* list = m_view->ListControl();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::qWait(QApplication::keyboardInputInterval() + 50); // a fresh search
        for (const char c : QByteArray("hol")) QTest::keyClick(m_frame->windowHandle(), c);
        QCOMPARE(SelectedName(), QString("holiday.png"));
        QCOMPARE(m_view->CurrentImagePath(), f + "/holiday.png");
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        for (const char c : QByteArray("ze")) QTest::keyClick(m_frame->windowHandle(), c);
        QCOMPARE(SelectedName(), QString("zebra.png"));
    }

    void openDialogStartsWhereTheUserIs()
    {
        const QString f = Folder("dialog");
        const QString picture = Image(f, "d.png");
        m_view->SetListFolder(m_start);
        m_view->ShowList(true);
        ClearPrompts();
        m_frame->RouteCommand(ID_FILE_OPEN);
        QCOMPARE(CPrompts::Recorded().last().kind, QString("open-file"));
        QCOMPARE(CPrompts::Recorded().last().folder, m_start);

        // With an image shown, its folder.
        Open(picture);
        m_view->SetListFolder(m_start);
        m_view->ShowList(false);
        m_frame->RouteCommand(ID_FILE_OPEN);
        QCOMPARE(CPrompts::Recorded().last().folder, f);
    }

    void statusBarComesBackAsItWasLeft()
    {
        for (const bool shown : {false, true})
        {
            auto* frame = new CMainFrame(m_app->Document());
            QVERIFY(frame->Create());
            frame->InitialUpdate();
            frame->RestoreLayout();
            QVERIFY(QTest::qWaitForWindowExposed(frame));
            if (frame->statusBar()->isHidden() == shown) frame->RouteCommand(ID_VIEW_STATUS_BAR);
            QCOMPARE(!frame->statusBar()->isHidden(), shown);
            frame->close();
            delete frame;

            auto* again = new CMainFrame(m_app->Document());
            QVERIFY(again->Create());
            again->InitialUpdate();
            again->RestoreLayout();
            QCOMPARE(!again->statusBar()->isHidden(), shown);
            QVERIFY(!again->ToolBar()->isHidden());
            delete again;
        }
    }

    void keyboardMenusOpenWhereTheUserLooks()
    {
        const QString f = Folder("menu");
        for (int i = 0; i < 40; ++i) Image(f, QString("m%1.png").arg(i, 2, 10, QChar('0')));
        m_frame->SetLeftPaneHidden(false);
        m_frame->setGeometry(0, 0, 760, 540); // on the screen, so the menu needs no moving
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        CCustomListCtrl* list = m_view->ListControl();
        list->scrollToTop();
        list->SelectRow(RowOf("m30.png"));
        const QRect atRow = KeyboardMenuAt();
        QVERIFY(atRow.isValid());
        const QRect row = list->visualRect(list->Model()->index(RowOf("m30.png"), 0));
        QVERIFY(list->viewport()->rect().intersects(row)); // scrolled into view
        const QPoint rowBottom = list->viewport()->mapToGlobal(row.bottomLeft());
        // A menu taller than the room below the row is moved up to stay on the screen.
        const QRect screen = list->screen()->availableGeometry();
        const int expectedTop = std::min(rowBottom.y(), screen.bottom() + 1 - atRow.height());
        QVERIFY2(HasCorner(atRow, QPoint(rowBottom.x() + list->iconSize().width() + 8, expectedTop)),
                 qPrintable(QString("menu at %1,%2; row bottom %3,%4").arg(atRow.x()).arg(atRow.y()).arg(rowBottom.x()).arg(rowBottom.y())));

        list->SelectRow(RowOf("m01.png"));
        m_view->OnListDblClk();
        QVERIFY(!m_view->IsListVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the splitter gives the view the width
        const QRect atImage = KeyboardMenuAt();
        QWidget* port = m_view->ImageControl()->viewport();
        const QPoint centre = port->mapToGlobal(port->rect().center());
        QVERIFY2(HasCorner(atImage, centre), qPrintable(QString("menu %1,%2 %3x%4; centre %5,%6").arg(atImage.x()).arg(atImage.y())
                                                      .arg(atImage.width()).arg(atImage.height()).arg(centre.x()).arg(centre.y())));
    }

    void slideShowFromTheMenu()
    {
        const QString f = Folder("slides");
        for (const char* name : {"s1.png", "s2.png", "s3.png"}) Image(f, name);
        Open(f + "/s1.png");
        m_view->ShowList(false);
        QAction* action = m_frame->Action(ID_SLIDE_SHOW);
        QVERIFY(action);
        QVERIFY(action->isCheckable());
        QCOMPARE(action->text(), QString("Slide Show\tF11"));
        QMenu* viewMenu = m_frame->menuBar()->actions().value(2)->menu();
        QVERIFY(viewMenu->actions().contains(action));

        m_view->m_nSlideShowInterval = 300;
        action->trigger();
        QVERIFY(m_view->IsSlideShowRunning());
        m_frame->UpdateCommandUI();
        QVERIFY(action->isChecked());
        // The slide to come is being decoded already.
        QCOMPARE(CImageLoader::Instance().Pending().value(0), f + "/s2.png");
        QTRY_COMPARE(m_view->NavigationPosition(), 2);

        // Escape stops it; F11 starts it again; a step by hand stops it.
        m_view->ImageControl()->setFocus();
        QTest::keyClick(m_view->ImageControl(), Qt::Key_Escape);
        QVERIFY(!m_view->IsSlideShowRunning());
        m_frame->UpdateCommandUI();
        QVERIFY(!action->isChecked());
        QTest::keyClick(m_view->ImageControl(), Qt::Key_F11);
        QVERIFY(m_view->IsSlideShowRunning());
        m_frame->RouteCommand(ID_NEXT_IMAGE_KEY);
        QVERIFY(!m_view->IsSlideShowRunning());
        m_view->m_nSlideShowInterval = 5000;
    }

    void helpWindowWithoutABrowser()
    {
        ClearPrompts();
        m_frame->RouteCommand(ID_HELP);
        CHelpWindow* help = m_view->HelpWindow();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(PromptCount("shell-open"), 0); // nothing is handed to a web browser
        QTextBrowser* browser = help->Browser();
        QCOMPARE(browser->documentTitle(), QString("VevivedUdi help"));
        // Every page of the contents opens, and each names the keys it is about.
        const QStringList pages = {"browsing.html", "viewing.html", "commands.html", "dialogs.html", "settings.html",
                                   "command-line.html"};
        for (const QString& page : pages)
        {
            QVERIFY2(browser->toHtml().contains(page), qPrintable(page));
            browser->setSource(QUrl(page));
            QVERIFY2(!browser->documentTitle().isEmpty(), qPrintable(page));
            QVERIFY(browser->toPlainText().size() > 300);
            browser->backward();
        }
        browser->setSource(QUrl("commands.html"));
        for (const char* text : {"Slide Show", "F11", "Ctrl+O", "Page Down", "Backspace", "Shift+F10", "F6"})
            QVERIFY2(browser->toPlainText().contains(text), text);
        // F1 again brings the same window back on its contents.
        m_frame->RouteCommand(ID_HELP);
        QCOMPARE(m_view->HelpWindow(), help);
        QCOMPARE(browser->documentTitle(), QString("VevivedUdi help"));
        help->resize(640, 520);
        QVERIFY(help->grab().save(QDir::currentPath() + "/help-screenshot.png"));
        help->close();
    }

    void toolbarImagesOfOurOwn()
    {
        for (QAction* a : m_frame->ToolBar()->actions())
        {
            if (a->isSeparator()) continue;
            const QIcon icon = a->icon();
            const QString id = QString::number(a->data().toInt());
            QVERIFY2(!icon.isNull(), qPrintable(id));
            QVERIFY2(icon.availableSizes().contains(QSize(16, 16)) && icon.availableSizes().contains(QSize(32, 32)), qPrintable(id));
            // Enabled and disabled differ plainly: colour and opacity both go.
            const QImage on = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage off = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
            qint64 alphaOn = 0, alphaOff = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                {
                    const QRgb p = on.pixel(x, y), q = off.pixel(x, y);
                    alphaOn += qAlpha(p);
                    alphaOff += qAlpha(q);
                    QCOMPARE(qRed(q), qBlue(q)); // grey
                }
            QVERIFY2(alphaOn > 0 && alphaOff * 2 < alphaOn, qPrintable(id));
        }
        // The list face with its toolbar: most image buttons are disabled without an image.
        m_frame->setGeometry(0, 0, 900, 520);
        m_frame->SetLeftPaneHidden(false);
        m_view->SetListFolder(m_dir.path() + "/keys");
        m_view->ShowList(true);
        m_view->SetCurrentImagePath(QString());
        m_frame->UpdateCommandUI();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(m_frame->grab().save(QDir::currentPath() + "/browser-screenshot.png"));
        // With an image shown, in the middle of its folder: every button is enabled.
        Open(m_dir.path() + "/keys/banana.png");
        m_view->ShowList(false);
        m_frame->SetActivePane(m_view);
        m_frame->UpdateCommandUI();
        QVERIFY(m_frame->ToolBar()->grab().save(QDir::currentPath() + "/toolbar-screenshot.png"));
        // Every image enabled and disabled, at 1x (shown 3 times larger) and at 2x.
        QImage sheet(14 * 40, 4 * 52, QImage::Format_RGB32);
        sheet.fill(m_frame->ToolBar()->palette().color(QPalette::Window));
        QPainter painter(&sheet);
        int column = 0;
        for (QAction* a : m_frame->ToolBar()->actions())
        {
            if (a->isSeparator()) continue;
            for (int row = 0; row < 4; ++row)
            {
                const QIcon::Mode mode = row % 2 ? QIcon::Disabled : QIcon::Normal;
                const QPixmap small = a->icon().pixmap(QSize(16, 16), mode);
                const QPixmap shown = row < 2 ? small.scaled(48, 48) : a->icon().pixmap(QSize(32, 32), mode);
                painter.drawPixmap(column * 40 + (40 - shown.width()) / 2, row * 52 + 2, shown);
            }
            ++column;
        }
        painter.end();
        QVERIFY(sheet.save(QDir::currentPath() + "/toolbar-images.png"));
    }
};

VEV_APP_TEST_MAIN(TestBrowser)
#include "tst_browser.moc"
