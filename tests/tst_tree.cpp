// The folder tree: identifier lists and paths, children and their order, the expand button
// rules, the left pane's row heights, and start-up.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/CCEReg.h"
#include "app/SettingsTable.h"
#include "foldertree/CFolderTreeView.h"
#include "foldertree/CLazyTreeCtrl.h"
#include "foldertree/CShellTreeCtrl.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/LeftPaneLayout.h"
#include "platform/MessageBox.h"
#include "platform/ShellNamespace.h"
#include "view/CLumetraAppView.h"

#include <QScrollBar>
#include <QSplitter>
#include <QtTest>

namespace
{
// Points at the temporary home made in main before any test runs; every path the tests use is
// built from it.
QTemporaryDir* g_home = nullptr;

// A lazy tree whose loads find nothing and answer as told.
class CStubTree : public CLazyTreeCtrl
{
public:
    // What each LoadChildren call returns: true marks the load as done, while false leaves the
    // item to be loaded again on its next expansion, as buttonRules checks.
    bool answer = true;
    int loads = 0;
    // Set if any load found the item already holding a child when it was asked to fill it.
    bool sawPlaceholder = false;

protected:
    bool LoadChildren(QTreeWidgetItem* item) override
    {
        ++loads;
        sawPlaceholder = sawPlaceholder || (item->childCount() > 0);
        return answer;
    }
};

// Column-0 texts of the direct children in tree order, so order checks can compare whole lists.
QStringList ChildTexts(QTreeWidgetItem* item)
{
    QStringList t;
    for (int i = 0; i < item->childCount(); ++i) t << item->child(i)->text(0);
    return t;
}

// First direct child with this text, or nullptr; callers that expect a match use the result at
// once.
QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& text)
{
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == text) return item->child(i);
    return nullptr;
}
} // namespace

class TestTree : public QObject
{
    Q_OBJECT
    AppFixture m_fx;
    CMainFrame* m_frame = nullptr;
    CShellTreeCtrl* m_tree = nullptr;
    QString m_desktop;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fx.Start());
        m_frame = m_fx.frame;
        // A start on the image face makes the left pane only when it is first shown.
        QVERIFY(!m_frame->GetLeftView()->HasPanes());
        m_frame->GetLeftView()->OnCreate(); // as a start on the list makes it
        // Valid only after the OnCreate call above has made the panes.
        m_tree = m_frame->GetLeftView()->FolderTree()->Tree();
        m_desktop = g_home->path() + "/Desktop";
    }

    void identifierListsRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("desktop") << g_home->path() + "/Desktop";
        QTest::newRow("desktop folder") << g_home->path() + "/Desktop/A/inner";
        QTest::newRow("home") << g_home->path();
        QTest::newRow("root") << "/";
        QTest::newRow("elsewhere") << "/usr/share";
        QTest::newRow("non-ASCII") << g_home->path() + QString::fromUtf8("/Desktop/Bilder ü");
    }
    // Each path must survive a trip to an identifier list and back unchanged, including the root,
    // a folder outside the home and a non-ASCII name.
    void identifierListsRoundTrip()
    {
        QFETCH(QString, path);
        CShellPidl pidl(CShellNamespace::IDListFromPath(path));
        QVERIFY(pidl.Get());
        QCOMPARE(pidl.GetPath(), path);
        CShellPidl computer(PidlFromElement("C"));
        QCOMPARE(computer.GetPath(), QString()); // "Computer" has no path
    }

    // Relies on the folders built in main: the Desktop root is expanded and current from start-up,
    // and the list shows the same folder.
    void startUpSelectsTheDesktop()
    {
        QTreeWidgetItem* root = m_tree->topLevelItem(0);
        QVERIFY(root);
        QCOMPARE(root->text(0), QString("Desktop"));
        QVERIFY(root->isExpanded());
        QCOMPARE(m_tree->currentItem(), root);
        QCOMPARE(m_frame->GetLeftView()->GetSelectedFolder(), m_desktop);
        QCOMPARE(m_frame->GetAppView()->ListFolderPath(), m_desktop);
        // Desktop's own folders in natural order after Home and Computer; no files, no hidden ones.
        QCOMPARE(ChildTexts(root), QStringList({"Home", "Computer", "A", "a2", "a10", "b", QString::fromUtf8("Bilder ü"), "c", "linked"}));
        // "A" holds "inner", so it has a button before it is loaded; "b" was made empty and shows
        // none.
        QCOMPARE(Child(root, "A")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(Child(root, "b")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        QVERIFY(!Child(root, "linked")->toolTip(0).isEmpty()); // a link to a folder
    }

    void expandingLoadsOnceAndFollowsWhatWasFound()
    {
        QTreeWidgetItem* root = m_tree->topLevelItem(0);
        QTreeWidgetItem* a = Child(root, "A");
        // Collapsing and expanding again keeps the very same child object, which shows the folder
        // was loaded only once.
        a->setExpanded(true);
        QCOMPARE(ChildTexts(a), QStringList({"inner"}));
        QTreeWidgetItem* inner = a->child(0);
        a->setExpanded(false);
        a->setExpanded(true);
        QCOMPARE(a->child(0), inner); // not loaded again

        // A folder that lost its sub-folders loses its button once expanded (fixed media).
        QTreeWidgetItem* c = Child(root, "c");
        // "c" still has the button from start-up, when "x" existed; removing "x" before the
        // expansion leaves the load empty.
        QCOMPARE(c->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QVERIFY(QDir(m_desktop + "/c/x").removeRecursively());
        c->setExpanded(true);
        QCOMPARE(c->childCount(), 0);
        QCOMPARE(c->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

        // A folder that vanished while shown: nothing found, no harm.
        QTreeWidgetItem* b = Child(root, "b");
        // The folder is removed while its item is on screen; expanding it must simply find
        // nothing.
        QVERIFY(QDir(m_desktop + "/b").removeRecursively());
        b->setExpanded(true);
        QCOMPARE(b->childCount(), 0);

        // A link that leads back to its own parent can be opened level after level.
        QTreeWidgetItem* link = Child(root, "linked");
        // "linked" leads back to the Desktop, so each level again holds a "linked" child, and the
        // item must still be found four levels down.
        for (int level = 0; level < 4 && link; ++level)
        {
            link->setExpanded(true);
            link = Child(link, "linked");
        }
        QVERIFY(link);
    }

    void computerHoldsTheFileSystem()
    {
        QTreeWidgetItem* computer = Child(m_tree->topLevelItem(0), "Computer");
        computer->setExpanded(true);
        // The first child is the root of the file system, whose path is "/".
        QVERIFY(computer->childCount() >= 1);
        QCOMPARE(computer->child(0)->text(0), QString("File System"));
        QCOMPARE(m_tree->GetItemPidl(computer->child(0)).GetPath(), QString("/"));
        // Selecting the computer keeps the view's folder.
        const QString before = m_frame->GetAppView()->ListFolderPath();
        // The computer has no path, as identifierListsRoundTrip checks, so the list keeps the
        // folder it already had.
        m_tree->setCurrentItem(computer);
        QCOMPARE(m_frame->GetAppView()->ListFolderPath(), before);
        m_tree->setCurrentItem(Child(m_tree->topLevelItem(0), "A"));
        QCOMPARE(m_frame->GetAppView()->ListFolderPath(), m_desktop + "/A");
        QVERIFY(m_frame->GetAppView()->IsListVisible()); // a chosen folder is listed at once
    }

    void aHugeFolderIsPaintedOnce()
    {
        const QString many = g_home->path() + "/many";
        // 20000 empty sub-folders of "many" inside the temporary home.
        for (int i = 0; i < 20000; ++i) QDir().mkpath(many + QStringLiteral("/f%1").arg(i));
        m_frame->SetLeftPaneHidden(false);
        QTreeWidgetItem* home = Child(m_tree->topLevelItem(0), "Home");
        home->setExpanded(true);
        QTreeWidgetItem* item = Child(home, "many");
        QVERIFY(item);
        // Counts paint events that reach the viewport without consuming them.
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        m_tree->viewport()->installEventFilter(&counter);
        item->setExpanded(true); // the whole load happens with drawing off
        // Checked right after the synchronous expansion: no paint was delivered while the 20000
        // items were added.
        QCOMPARE(counter.paints, 0);
        QCOMPARE(item->childCount(), 20000);
        // Natural order puts f19999 last, where plain text order would end with f9999.
        QCOMPARE(item->child(0)->text(0), QString("f0"));
        QCOMPARE(item->child(19999)->text(0), QString("f19999"));
        // The repaint comes later through the event loop, so the check waits for it.
        QTRY_VERIFY(counter.paints >= 1);
        m_tree->viewport()->removeEventFilter(&counter);
        // Removed so that later tests start without it; branchesAreReadOnlyOnceTheTreeIsShown
        // makes "many" again.
        QVERIFY(QDir(many).removeRecursively());
    }

    void buttonRules_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("keepsButton");
        QTest::newRow("TRUE with nothing found loses the button") << true << false;
        QTest::newRow("FALSE keeps it for another try") << false << true;
    }
    // Drives the base class's expand handling through the stub, on a fresh item that has no real
    // children but is forced to show a button.
    void buttonRules()
    {
        QFETCH(bool, answer);
        QFETCH(bool, keepsButton);
        CStubTree tree;
        tree.answer = answer;
        auto* item = new QTreeWidgetItem(&tree, QStringList("removable"));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->setExpanded(true);
        QCOMPARE(tree.loads, 1);
        QVERIFY(!tree.sawPlaceholder); // the placeholder is gone before the load
        QCOMPARE(item->childCount(), 0);
        // With nothing loaded, the item does not stay expanded, whatever the answer was.
        QVERIFY(!item->isExpanded());
        QCOMPARE(item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator, keepsButton);
        // Drawing is switched back on after the load, for both answers.
        QVERIFY(tree.updatesEnabled());
        if (keepsButton)
        {
            // The false answer left the item unloaded, so a second expansion calls LoadChildren
            // again.
            item->setExpanded(true); // expanded again: loaded again
            QCOMPARE(tree.loads, 2);
        }
    }

    void leftPaneHeights_data()
    {
        QTest::addColumn<qint64>("fpanel");
        QTest::addColumn<qint64>("ppanel");
        QTest::addColumn<int>("treeRow");
        // A -1 fpanel deletes the stored tree height, and a -1 ppanel leaves the preview height
        // unwritten; a missing value and 250 both give a 400-pixel tree row, while 600 is taken as
        // it is.
        QTest::newRow("absent") << qint64(-1) << qint64(-1) << 400;
        QTest::newRow("250 still 400") << qint64(250) << qint64(0) << 400;
        QTest::newRow("600") << qint64(600) << qint64(0) << 600;
    }
    void leftPaneHeights()
    {
        QFETCH(qint64, fpanel);
        QFETCH(qint64, ppanel);
        QFETCH(int, treeRow);
        {
            // The scope closes the key before the pane reads the settings.
            CCEReg reg;
            HKEY k = reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, true);
            if (fpanel < 0) CRegHive::DeleteValue(k->path, Settings::kFolderPanel);
            else reg.SetDWORD(k, Settings::kFolderPanel, DWORD(fpanel));
            if (ppanel >= 0) reg.SetDWORD(k, Settings::kPreviewPanel, DWORD(ppanel));
            reg.CloseKey(k);
        }
        // Built on its own and 1200 pixels tall, so every stored height fits.
        CLeftView pane;
        pane.resize(250, 1200);
        pane.OnInitialUpdate();
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.TopPaneHeight(), treeRow);
        QCOMPARE(pane.Splitter()->sizes().value(0), treeRow);
        // The splitter may scale 500 and 300 to its own height, so the saved values are compared
        // with its actual sizes and not with these numbers.
        pane.Splitter()->setSizes({500, 300});
        // OnDestroy writes both splitter rows back to the settings.
        pane.OnDestroy();
        CSettingsKey key;
        QCOMPARE(int(key.ReadDWORDOr0(Settings::kFolderPanel)), pane.Splitter()->sizes().value(0));
        QCOMPARE(int(key.ReadDWORDOr0(Settings::kPreviewPanel)), pane.Splitter()->sizes().value(1));
    }

    void squarePreview_data()
    {
        QTest::addColumn<int>("oldHeight");
        QTest::addColumn<int>("cy");
        QTest::addColumn<int>("treeRow");
        QTest::addColumn<int>("previewWidth");
        QTest::addColumn<int>("newTree"); // -1: rows unchanged
        // A result sets the tree row to cy minus previewWidth and the preview row to previewWidth,
        // so the preview is square: 800 - 200 = 600 and 600 - 250 = 350.
        QTest::newRow("grows") << 602 << 800 << 400 << 200 << 600;
        QTest::newRow("shrinks") << 802 << 600 << 500 << 250 << 350;
        // There is no result when the tree would fall under 200 (380 - 250 = 130), when the tree
        // row or the pane is at most 200, or when the height has not changed, as 602 against 600
        // counts here.
        QTest::newRow("tree would be under 200") << 602 << 380 << 300 << 250 << -1;
        QTest::newRow("tree row at most 200") << 602 << 800 << 200 << 200 << -1;
        QTest::newRow("pane at most 200") << 602 << 200 << 300 << 100 << -1;
        QTest::newRow("height unchanged") << 602 << 600 << 400 << 200 << -1;
    }
    void squarePreview()
    {
        QFETCH(int, oldHeight);
        QFETCH(int, cy);
        QFETCH(int, treeRow);
        QFETCH(int, previewWidth);
        QFETCH(int, newTree);
        // The result is an optional pair of row heights, and nullopt means the rows stay as they
        // are.
        const auto rows = LeftPaneLayout::SquarePreviewRows(oldHeight, cy, treeRow, previewWidth);
        QCOMPARE(rows.has_value(), newTree >= 0);
        if (rows)
        {
            QCOMPARE(rows->first, newTree);
            QCOMPARE(rows->second, previewWidth);
        }
    }

    void deepSelectionScrollsToItsText()
    {
        // The 200-pixel pane: a folder four levels down shows its name, scrolled sideways;
        // back at the Desktop the tree is fully left again.
        const QString deep = m_desktop + "/c/a folder with a long name/another folder with a long name/the folder at the end";
        // The chain is made under "c", whose "x" was removed in
        // expandingLoadsOnceAndFollowsWhatWasFound.
        QDir().mkpath(deep);
        m_frame->show();
        m_frame->SetLeftPaneHidden(false);
        // setFixedWidth pins both the minimum and the maximum width, and the end of the test lifts
        // both so that later tests get a free pane.
        m_frame->GetLeftView()->setFixedWidth(200);
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        QVERIFY(m_frame->GetLeftView()->FolderTree()->SelectFolder(deep));
        QTreeWidgetItem* item = m_tree->currentItem();
        QCOMPARE(item->text(0), QString("the folder at the end"));
        // Estimates the right edge of the text from the cell's left edge, the icon width, a fixed
        // gap and the text's advance in the tree font, and requires the whole span to lie inside
        // the viewport.
        auto textInView = [&] {
            const QRect cell = m_tree->visualItemRect(item);
            const int right = cell.left() + m_tree->iconSize().width() + 8 + m_tree->fontMetrics().horizontalAdvance(item->text(0));
            return cell.left() >= 0 && right <= m_tree->viewport()->width();
        };

        // The sideways scroll follows the selection later, so the check waits for it.
        QTRY_VERIFY(m_tree->horizontalScrollBar()->value() > 0);
        QVERIFY(textInView());
        QVERIFY(m_frame->GetLeftView()->FolderTree()->SelectFolder(m_desktop));
        QTRY_COMPARE(m_tree->horizontalScrollBar()->value(), 0);
        m_frame->GetLeftView()->setMinimumWidth(0);
        m_frame->GetLeftView()->setMaximumWidth(QWIDGETSIZE_MAX);
    }

    void branchesAreReadOnlyOnceTheTreeIsShown()
    {
        // A folder whose parent holds many others, each with a folder of its own to look into.
        const QString parent = g_home->path() + "/many";
        // There are 40 siblings, each with an "in" folder, so every one of them must be looked
        // into to decide its button.
        for (int i = 0; i < 40; ++i) QDir().mkpath(parent + QString("/sibling %1/in").arg(i));
        const QString start = parent + "/sibling 7";
        // Makes a fresh frame on the shared document that lists start; with imageFace set, the
        // left pane is hidden right after show, as when starting on a photo.
        auto openedAt = [&](bool imageFace) {
            auto* frame = new CMainFrame(m_fx.app->Document());
            frame->Create();
            frame->GetAppView()->SetListFolder(start);
            frame->InitialUpdate();
            frame->show();
            if (imageFace) frame->SetLeftPaneHidden(true); // a start on a photo
            return frame;
        };
        // Expects a filled tree whose current item is start, with all 40 siblings loaded, every
        // ancestor expanded, and the list showing start.
        auto shownAsBefore = [&](CMainFrame* frame) {
            CFolderTreeView* pane = frame->GetLeftView()->FolderTree();
            QVERIFY(pane->IsFilled());
            CShellTreeCtrl* tree = pane->Tree();
            QTreeWidgetItem* item = tree->currentItem();
            QVERIFY(item);
            QCOMPARE(tree->GetItemPidl(item).GetPath(), start);
            QCOMPARE(item->parent()->childCount(), 40);
            for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) QVERIFY(p->isExpanded());
            QCOMPARE(frame->GetAppView()->ListFolderPath(), start);
        };

        // On the photo the tree is hidden: nothing of it is read, however long the window is up.
        CMainFrame* frame = openedAt(true);
        CFolderTreeView* pane = frame->GetLeftView()->FolderTree();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // Gives queued work time to run; the tree must still be unfilled after it.
        QTest::qWait(50);
        QVERIFY(!pane->IsFilled());
        // The selected path is already known before any branch has been read.
        QCOMPARE(pane->GetSelectedPath(), start);
        // The tree brought back is filled before it is painted.
        frame->SetLeftPaneHidden(false);
        // Checked with no wait: showing the pane fills it at once.
        QVERIFY(pane->IsFilled());
        shownAsBefore(frame);
        delete frame;

        // On the list the window is painted first, the branches read right after.
        frame = openedAt(false);
        pane = frame->GetLeftView()->FolderTree();
        // Checked before the window is exposed, because filling waits until the window has been
        // painted.
        QVERIFY(!pane->IsFilled());
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // After that the tree fills on its own through the event loop.
        QTRY_VERIFY(pane->IsFilled());
        shownAsBefore(frame);
        delete frame;
    }

    void screenshotOfTheTree()
    {
        m_frame->SetLeftPaneHidden(false);
        m_frame->resize(900, 600);
        // Lets the resize and repaint settle before the grab; the image is saved in the working
        // folder.
        QTest::qWait(30);
        QVERIFY(m_frame->grab().save(QDir::currentPath() + "/tree-screenshot.png"));
    }
};

// Everything the tests expect on disk is built here before the app is made, because the tree is
// read at start-up.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    g_home = &home;
    // HOME points at the temporary folder, and XDG_CONFIG_HOME is unset so that config paths fall
    // back on that HOME.
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    const QString d = home.path() + "/Desktop";
    // ".hidden" and "file.txt" must never appear among the Desktop's children, which
    // startUpSelectsTheDesktop checks.
    for (const QString& sub : QStringList{"/A/inner", "/a2", "/a10", "/b", "/c/x", "/.hidden/y", QString::fromUtf8("/Bilder ü")})
        QDir().mkpath(d + sub);
    WriteFile(d + "/file.txt", "not a folder");
    // This link to the Desktop inside the Desktop gives the endless chain that
    // expandingLoadsOnceAndFollowsWhatWasFound walks down.
    QFile::link(d, d + "/linked"); // leads back to the desktop itself
    UsePrivateSettings();
    CLumetraAppApp app(argc, argv);
    TestTree test;
    // All slots run in the order they are declared, on one shared frame, so later tests see what
    // earlier ones changed on disk.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tree.moc"
