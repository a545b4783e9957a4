// Wallpaper: the desktop settings values, the bitmap as shown, the desktop's tool and its
// arguments per desktop (stand-in tools on PATH record what they are given), failures in
// the status bar within the time limit, and the headless face.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/CWallpaperSetter.h"
#include "platform/DataFolder.h"
#include "platform/RegHive.h"
#include "platform/WallpaperCompose.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"
#include "view/FolderListing.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace
{
// A stand-in for a desktop tool: appends each argument vector to NAME.log (arguments ended
// by NUL, calls by 0x1E), prints NAME.out and NAME.err, exits with NAME.rc, waits when NAME.hang
// exists. Shell built-ins only: PATH holds nothing but the stand-ins.
const char kStandIn[] = "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\000' \"$a\"; done >> \"$0.log\"\n"
                        "printf '\\036' >> \"$0.log\"\n"
                        "[ -f \"$0.out\" ] && while IFS= read -r l; do printf '%s\\n' \"$l\"; done < \"$0.out\"\n"
                        "[ -f \"$0.err\" ] && while IFS= read -r l; do printf '%s\\n' \"$l\" >&2; done < \"$0.err\"\n"
                        "[ -f \"$0.hang\" ] && exec /bin/sleep 60\n"
                        "[ -f \"$0.rc\" ] && { read rc < \"$0.rc\"; exit \"$rc\"; }\n"
                        "exit 0\n";

// Keeps tool scripts in one folder that callers put on PATH. Add writes a script and its control
// files; Calls reads back what the script logged.
struct StandIns
{
    // The folder of scripts, which callers also use as the whole PATH.
    QString bin;
    // Stand-ins kept in `folder`, made here.
    static StandIns In(const QString& folder)
    {
        QDir().mkpath(folder);
        // The folder exists before this returns, so Add can write into it at once.
        return StandIns{folder};
    }
    // Control files are written only for non-default values. With rc 0 no .rc is written and the
    // script exits 0. The .hang file is empty because the script only tests whether it exists.
    void Add(const QString& name, int rc = 0, const QByteArray& out = {}, const QByteArray& err = {}, bool hang = false)
    {
        const QString path = bin + u'/' + name;
        WriteFile(path, kStandIn);
        // The owner execute bit lets the system run the file through its #! line; setPermissions
        // sets exactly these bits.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The number ends in a newline so the script's read takes the whole line.
        if (rc) WriteFile(path + ".rc", QByteArray::number(rc) + '\n');
        if (!out.isEmpty()) WriteFile(path + ".out", out);
        if (!err.isEmpty()) WriteFile(path + ".err", err);
        if (hang) WriteFile(path + ".hang", "");
    }
    // Every call the tool received, each as its argument vector.
    QList<QStringList> Calls(const QString& name) const
    {
        // A missing log means the tool was never run, and gives an empty list.
        QFile log(bin + u'/' + name + ".log");
        QList<QStringList> calls;
        if (!log.open(QIODevice::ReadOnly)) return calls;
        // Each call ends in 0x1E and each argument in NUL. A call with no arguments leaves an
        // empty record, which the next line skips, so such a call is not returned.
        for (const QByteArray& record : log.readAll().split('\x1e'))
        {
            if (record.isEmpty()) continue;
            QStringList args;
            const QList<QByteArray> parts = record.split('\0');
            // i + 1 < size drops the empty piece after the final NUL, so the record "set\0a b\0"
            // yields the two arguments "set" and "a b".
            for (int i = 0; i + 1 < parts.size(); ++i) args << QString::fromUtf8(parts[i]);
            calls << args;
        }
        return calls;
    }
};

// Ends a helper process when the test leaves, however it leaves.
struct ProcessGuard
{
    // Bound by reference, so the guard must not outlive the QProcess it names.
    QProcess& process;
    ~ProcessGuard()
    {
        // Also runs when a QVERIFY returns early. Killing and then waiting up to 5 s leaves no
        // helper process behind for the next row.
        process.kill();
        process.waitForFinished(5000);
    }
};

// A percent-encoded file URL, the form the tests expect in URI arguments and in portal calls.
QString Uri(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

QString HiveString(const char* name)
{
    // Reads one value under the desktop settings key. An absent value becomes "(none)" so tests
    // can compare it as a string.
    const auto v = CRegHive::GetValue(CWallpaperSetter::DesktopKeyPath(), QString::fromLatin1(name));
    return v ? QString::fromUtf8(v->data) : QStringLiteral("(none)");
}
} // namespace

// Runs against the started program and shares its state across slots: an image opened by one test
// stays loaded for the next, which is why several tests open it only when none is loaded. init
// swaps in an empty script folder before each test function and data row.
class TestWallpaper : public AppTestCase
{
    Q_OBJECT

    QString m_strData;   // the program's data folder
    // Red at (0, 0) lets the tests follow that corner through a rotation.
    QString m_strImage;  // a 40x20 image, red at its top left
    // Looked up while PATH still holds the system's folders.
    QString m_strDbusDaemon;
    // Replaced by UseDesktop before each test, so logs never carry over between tests.
    StandIns m_tools;

    // The fixed-name bitmap. The desktop is given the versioned LumetraWallpaper-* copies instead.
    QString Bitmap() const { return m_strData + "/LumetraWallpaper.bmp"; }

    // A fresh folder of stand-ins on PATH and a desktop for the running program.
    void UseDesktop(const QByteArray& desktop)
    {
        // The static counter gives every call a fresh folder (bin1, bin2, ...), so no earlier
        // script, log or control file is found.
        static int n = 0;
        m_tools.bin = m_dir.path() + QStringLiteral("/bin%1").arg(++n);
        QDir().mkpath(m_tools.bin);
        // These change the test process's own environment, which the running program shares. PATH
        // then holds nothing but the new folder.
        qputenv("PATH", QFile::encodeName(m_tools.bin));
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        // With both unset, detection rests on XDG_CURRENT_DESKTOP alone and no session bus can be
        // reached, which failuresInStatusBar expects to see in its status text.
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }

    QStringList VersionedFiles() const
    {
        // The hyphen in the pattern keeps the fixed-name bitmap out, so only the per-attempt
        // copies are counted.
        return QDir(m_strData).entryList({"LumetraWallpaper-*"}, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_strDbusDaemon = QStandardPaths::findExecutable("dbus-daemon"); // before PATH holds only stand-ins
        // Set before ProgramDataFolder runs and before the fixture starts, so the data folder
        // lands inside the test directory, as the comparison checks.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/data"));
        m_strData = ProgramDataFolder();
        QCOMPARE(m_strData, m_dir.path() + "/data/Quorvant/VevivedUdi");
        QImage image = TestImage(40, 20, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 0, 0));
        m_strImage = WriteFile(m_dir.path() + "/wide.png", Encode(image, "png"));
        QVERIFY(m_fx.Start());
    }

    // Qt Test calls init before every test function and every data row, so each one starts on
    // GNOME with an empty script folder.
    void init() { UseDesktop("GNOME"); }

    // Before any image: the three items and Set as Wallpaper are disabled and do nothing.
    void disabledWithoutImage()
    {
        // Relies on running first, before any test opens an image.
        QVERIFY(!m_view->IsImageLoaded());
        m_frame->SetActivePane(m_view);
        m_tools.Add("gsettings");
        for (int id : {ID_WALLPAPER_CENTER, ID_WALLPAPER_TILE, ID_WALLPAPER_STRETCH, ID_SET_WALLPAPER, ID_SET_WALLPAPER_2})
        {
            QVERIFY2(!m_frame->RouteUpdate(id).m_bEnabled, qPrintable(QString::number(id)));
            // Routing a disabled command must do nothing, as the checks below confirm: no bitmap,
            // no tool call and no value written.
            m_frame->RouteCommand(id);
        }
        m_view->OnSetWallpaper(); // even when called directly
        QVERIFY(!QFileInfo::exists(Bitmap()));
        QVERIFY(m_tools.Calls("gsettings").isEmpty());
        QCOMPARE(HiveString("TileWallpaper"), QString("(none)"));
        // The desktop settings key is there from the start, as the system's own would be.
        QVERIFY(CRegHive::KeyExists(CWallpaperSetter::DesktopKeyPath()));
    }

    void enabledWithImage()
    {
        Open(m_strImage);
        QVERIFY(m_view->IsImageLoaded());
        m_frame->SetActivePane(m_view);
        for (int id : {ID_WALLPAPER_CENTER, ID_WALLPAPER_TILE, ID_WALLPAPER_STRETCH, ID_SET_WALLPAPER, ID_SET_WALLPAPER_2})
            QVERIFY2(m_frame->RouteUpdate(id).m_bEnabled, qPrintable(QString::number(id)));
        // With an image loaded all five items are enabled, but Center is not shown as checked.
        QVERIFY(!m_frame->RouteUpdate(ID_WALLPAPER_CENTER).m_bChecked);
        // With a pane of the left pane active only the view's three items go dark.
        m_frame->SetActivePane(m_frame->GetLeftView()->Panes().value(0));
        QVERIFY(!m_frame->RouteUpdate(ID_WALLPAPER_TILE).m_bEnabled);
        QVERIFY(m_frame->RouteUpdate(ID_SET_WALLPAPER).m_bEnabled);
        // Makes the view the active pane again, which later tests expect.
        m_frame->SetActivePane(m_view);
    }

    // The values under "Control Panel\Desktop" after a sequence of commands, and the style
    // the desktop is given (gsettings picture-options).
    void hiveValues_data()
    {
        // Each row gives the commands routed in order, the two desktop values expected afterwards,
        // and the picture-options value of the last command.
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<QString>("wallpaperStyle");
        QTest::addColumn<QString>("tileWallpaper");
        QTest::addColumn<QString>("option");
        // The key starts empty in each row, so Tile alone leaves WallpaperStyle absent. After
        // Stretch, its style of 2 stays and only TileWallpaper changes.
        QTest::newRow("tile first keeps no style") << QList<int>{ID_WALLPAPER_TILE} << "(none)" << "1" << "wallpaper";
        QTest::newRow("center") << QList<int>{ID_WALLPAPER_CENTER} << "1" << "0" << "centered";
        QTest::newRow("stretch") << QList<int>{ID_WALLPAPER_STRETCH} << "2" << "0" << "stretched";
        QTest::newRow("tile after stretch") << QList<int>{ID_WALLPAPER_STRETCH, ID_WALLPAPER_TILE} << "2" << "1" << "wallpaper";
        QTest::newRow("center after tile") << QList<int>{ID_WALLPAPER_TILE, ID_WALLPAPER_CENTER} << "1" << "0" << "centered";
        // Both Set as Wallpaper commands end with the Center values, whatever came before them.
        QTest::newRow("set as wallpaper") << QList<int>{ID_WALLPAPER_STRETCH, ID_SET_WALLPAPER} << "1" << "0" << "centered";
        QTest::newRow("forwarded 32796") << QList<int>{ID_WALLPAPER_TILE, ID_SET_WALLPAPER_2} << "1" << "0" << "centered";
    }
    void hiveValues()
    {
        QFETCH(QList<int>, commands);
        QFETCH(QString, wallpaperStyle);
        QFETCH(QString, tileWallpaper);
        QFETCH(QString, option);
        if (!m_view->IsImageLoaded()) Open(m_strImage);
        // Removing the key's file and providing the key again gives each row an empty key.
        QFile::remove(CRegHive::FileForKey(CWallpaperSetter::DesktopKeyPath()));
        QVERIFY(CWallpaperSetter::ProvideDesktopKey());
        m_tools.Add("gsettings");
        m_frame->SetActivePane(m_view);
        for (int id : commands) QVERIFY(m_frame->RouteCommand(id));
        QCOMPARE(HiveString("WallpaperStyle"), wallpaperStyle);
        QCOMPARE(HiveString("TileWallpaper"), tileWallpaper);
        QVERIFY(m_view->LastWallpaperApplied());
        const QList<QStringList> calls = m_tools.Calls("gsettings");
        // Each command runs gsettings three times, as the GNOME row of toolPerDesktop shows, so
        // the third call from the end is the last command's picture-options. With two commands
        // that is 6 calls and index 3.
        QCOMPARE(calls.size(), 3 * commands.size());
        QCOMPARE(calls.at(calls.size() - 3), (QStringList{"set", "org.gnome.desktop.background", "picture-options", option}));
    }

    void missingKeyChangesNothing()
    {
        if (!m_view->IsImageLoaded()) Open(m_strImage);
        // With both the bitmap and the key removed, the test shows that a missing key stops the
        // command before any file is written or any tool is run.
        QFile::remove(Bitmap());
        QFile::remove(CRegHive::FileForKey(CWallpaperSetter::DesktopKeyPath()));
        m_tools.Add("gsettings");
        const int prompts = PromptCount();
        m_frame->SetActivePane(m_view);
        m_frame->RouteCommand(ID_WALLPAPER_STRETCH);
        QVERIFY(!CRegHive::KeyExists(CWallpaperSetter::DesktopKeyPath())); // opened, never created
        QVERIFY(!QFileInfo::exists(Bitmap()));
        QVERIFY(m_tools.Calls("gsettings").isEmpty());
        QVERIFY(!m_view->LastWallpaperApplied());
        // The reason goes to the status line and names the key, with no message box, as the
        // unchanged prompt count shows.
        QVERIFY2(m_frame->StatusText().contains("Control Panel\\Desktop"), qPrintable(m_frame->StatusText()));
        QCOMPARE(PromptCount(), prompts);
        // Recreates the key for the tests that follow.
        QVERIFY(CWallpaperSetter::ProvideDesktopKey());
    }

    // The bitmap is the image as shown (rotated), also while the list is up; the desktop sees
    // a new name each time and the stale copy goes.
    void bitmapAsShown()
    {
        Open(m_strImage);
        m_view->ShowFaces(false);
        m_frame->SetActivePane(m_view);
        // Rotating right turns the 40x20 image into 20x40, and the red pixel at (0, 0) moves to
        // (19, 0).
        m_frame->RouteCommand(ID_ROTATE_RIGHT);
        m_tools.Add("gsettings");
        // The list face is shown after the rotation, yet the rotated image is still the one saved.
        m_view->ShowList(true);
        QVERIFY(m_frame->RouteCommand(ID_WALLPAPER_CENTER));
        QImage saved(Bitmap());
        QCOMPARE(saved.size(), QSize(20, 40));
        QCOMPARE(saved.pixel(19, 0), qRgb(255, 0, 0)); // the top left corner turned to the top right
        const QStringList first = VersionedFiles();
        QCOMPARE(first.size(), 1);

        // A second apply must leave exactly one copy, with a new name; the earlier copy is
        // removed.
        QVERIFY(m_frame->RouteCommand(ID_WALLPAPER_CENTER));
        const QStringList second = VersionedFiles();
        QCOMPARE(second.size(), 1);
        QVERIFY(second != first);
        const QList<QStringList> calls = m_tools.Calls("gsettings");
        // Two applies at three gsettings calls each; indexes 1 and 4 are the picture-uri calls of
        // the first and second apply.
        QCOMPARE(calls.size(), 6);
        QCOMPARE(calls[1].last(), Uri(m_strData + "/" + first[0]));
        QCOMPARE(calls[4].last(), Uri(m_strData + "/" + second[0]));
        QFile a(Bitmap()), b(m_strData + "/" + second[0]);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The versioned copy holds the same bytes as the fixed-name bitmap.
        QCOMPARE(b.readAll(), a.readAll());
        // Hiding the list and rotating back restore the state that later tests start from.
        m_view->ShowList(false);
        m_frame->RouteCommand(ID_ROTATE_LEFT);
    }

    // In the list face the highlighted row is what is set; with no row highlighted nothing is.
    void listFaceSetsTheHighlightedRow()
    {
        QImage green(12, 30, QImage::Format_RGB32);
        green.fill(qRgb(0, 255, 0));
        // Written beside wide.png so it appears in the same folder's list.
        const QString other = WriteFile(m_dir.path() + "/tall.png", Encode(green, "png"));
        Open(m_strImage);
        m_view->ShowList(false);
        m_view->ShowList(true);
        m_frame->SetActivePane(m_view);
        m_tools.Add("gsettings");
        CCustomListCtrl* list = m_view->ListControl();
        // Selecting by name keeps the test independent of the list's sort order.
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemData(r)->name == "tall.png") list->SelectRow(r);
        QCOMPARE(m_view->FileCommandTarget(), other);
        QVERIFY(m_frame->RouteCommand(ID_WALLPAPER_CENTER));
        const QImage saved(Bitmap());
        QCOMPARE(saved.size(), QSize(12, 30));
        // The saved bitmap is the selected file, 12x30 and green, not the image loaded in the
        // view.
        QCOMPARE(saved.pixel(5, 5), qRgb(0, 255, 0));
        // With no row selected, the four items are disabled.
        list->clearSelection();
        for (int id : {ID_WALLPAPER_CENTER, ID_WALLPAPER_TILE, ID_WALLPAPER_STRETCH, ID_SET_WALLPAPER})
            QVERIFY(!m_frame->RouteUpdate(id).m_bEnabled);
        // Removing the file and reopening wide.png leave the folder and the view as the following
        // tests expect them.
        QFile::remove(other);
        Open(m_strImage); // as the other cases expect it
        m_view->ShowList(false);
    }

    // A tool that fails or hangs: the status bar says why, within the time limit, no box.
    void failuresInStatusBar_data()
    {
        // Each row picks a desktop, the tool to install, its exit code or hang, and text the
        // status must contain. An empty tool installs nothing.
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("rc");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fails") << QByteArray("GNOME") << "gsettings" << 1 << false
                               << "gsettings failed (exit code 1): No such schema \xe2\x80\x9corg.gnome.desktop.background\xe2\x80\x9d";
        QTest::newRow("hangs") << QByteArray("XFCE") << "xfconf-query" << 0 << true << "xfconf-query did not finish within 4 seconds";
        // With no tool installed, the reason lists every name that was looked for.
        QTest::newRow("missing") << QByteArray("KDE") << "" << 0 << false << "qdbus6 or qdbus-qt6 or qdbus or qdbus-qt5 is not installed";
    }
    void failuresInStatusBar()
    {
        QFETCH(QByteArray, desktop);
        QFETCH(QString, tool);
        QFETCH(int, rc);
        QFETCH(bool, hang);
        QFETCH(QString, reason);
        UseDesktop(desktop);
        // Every script gets the same error text; only the failing one's output is expected in the
        // reason.
        if (!tool.isEmpty()) m_tools.Add(tool, rc, {}, "No such schema \xe2\x80\x9corg.gnome.desktop.background\xe2\x80\x9d\n", hang);
        if (!m_view->IsImageLoaded()) Open(m_strImage);
        const QStringList before = VersionedFiles();
        const int prompts = PromptCount();
        m_frame->SetActivePane(m_view);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_frame->RouteCommand(ID_WALLPAPER_TILE));
        // The hanging script sleeps for 60 s, so returning within the limit plus a 2 s margin
        // shows that the program stops waiting.
        QVERIFY(clock.elapsed() < CWallpaperSetter::kTimeLimitMs + 2000);
        QVERIFY(!m_view->LastWallpaperApplied());
        const QString status = m_frame->StatusText();
        QVERIFY2(status.startsWith("The wallpaper could not be set: "), qPrintable(status));
        QVERIFY2(status.contains(reason), qPrintable(status));
        // Without a session bus the portal is not asked; after a hang no time is left for it.
        if (!hang) QVERIFY2(status.contains("the desktop portal cannot be reached without a D-Bus session"), qPrintable(status));
        QCOMPARE(PromptCount(), prompts);
        QCOMPARE(VersionedFiles(), before); // the copy made for the failed attempt is gone
        // A later success gives the status line back to the image.
        UseDesktop("GNOME");
        m_tools.Add("gsettings");
        QVERIFY(m_frame->RouteCommand(ID_WALLPAPER_TILE));
        QVERIFY(m_view->LastWallpaperApplied());
        QVERIFY2(m_frame->StatusText().contains("wide.png"), qPrintable(m_frame->StatusText()));
    }

    // One row per desktop: the tool found on PATH and the argument vectors it is given.
    void toolPerDesktop_data()
    {
        QTest::addColumn<QStringList>("env");   // NAME=value
        QTest::addColumn<QStringList>("tools"); // stand-ins on PATH; the first one is checked
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("expected"); // calls separated by " | ", arguments by spaces
        QTest::addColumn<QString>("suffix");    // of the file the desktop gets
        // The listing has two monitors whose entries come in different orders, plus keys that are
        // not wallpaper settings. Only image-style and last-image are set, in the listing's order,
        // and Center gives an image-style of 1.
        const QString xfceList = "/backdrop/screen0/monitorVGA-1/workspace0/color-style\n"
                                 "/backdrop/screen0/monitorVGA-1/workspace0/image-style\n"
                                 "/backdrop/screen0/monitorVGA-1/workspace0/last-image\n"
                                 "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\n"
                                 "/backdrop/screen0/monitorHDMI-1/workspace1/image-style\n"
                                 "/desktop-icons/style\n";
        QTest::newRow("GNOME") << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME"} << QStringList{"gsettings"} << "center"
                               << "set org.gnome.desktop.background picture-options centered | set org.gnome.desktop.background picture-uri URI"
                                  " | set org.gnome.desktop.background picture-uri-dark URI"
                               << "bmp";
        QTest::newRow("Budgie") << QStringList{"XDG_CURRENT_DESKTOP=Budgie:GNOME"} << QStringList{"gsettings"} << "stretch"
                                << "set org.gnome.desktop.background picture-options stretched | set org.gnome.desktop.background picture-uri URI"
                                   " | set org.gnome.desktop.background picture-uri-dark URI"
                                << "bmp";
        QTest::newRow("Cinnamon") << QStringList{"XDG_CURRENT_DESKTOP=X-Cinnamon"} << QStringList{"gsettings"} << "tile"
                                  << "set org.cinnamon.desktop.background picture-options wallpaper | set org.cinnamon.desktop.background picture-uri URI"
                                  << "bmp";
        QTest::newRow("MATE") << QStringList{"XDG_CURRENT_DESKTOP=MATE"} << QStringList{"gsettings"} << "stretch"
                              << "set org.mate.background picture-options stretched | set org.mate.background picture-filename FILE" << "bmp";
        QTest::newRow("Xfce") << QStringList{"XDG_CURRENT_DESKTOP=XFCE", "XFCONF_OUT=" + xfceList} << QStringList{"xfconf-query"} << "center"
                              << "-c xfce4-desktop -l"
                                 " | -c xfce4-desktop -p /backdrop/screen0/monitorVGA-1/workspace0/image-style -s 1"
                                 " | -c xfce4-desktop -p /backdrop/screen0/monitorVGA-1/workspace0/last-image -s FILE"
                                 " | -c xfce4-desktop -p /backdrop/screen0/monitorHDMI-1/workspace1/last-image -s FILE"
                                 " | -c xfce4-desktop -p /backdrop/screen0/monitorHDMI-1/workspace1/image-style -s 1"
                              << "bmp";
        // With an empty listing, the keys for monitor0/workspace0 are expected to be created with
        // -n and a type, and Stretch gives an image-style of 3.
        QTest::newRow("Xfce, nothing listed") << QStringList{"DESKTOP_SESSION=xfce"} << QStringList{"xfconf-query"} << "stretch"
                                              << "-c xfce4-desktop -l"
                                                 " | -c xfce4-desktop -p /backdrop/screen0/monitor0/workspace0/last-image -n -t string -s FILE"
                                                 " | -c xfce4-desktop -p /backdrop/screen0/monitor0/workspace0/image-style -n -t int -s 3"
                                              << "bmp";
        // Both qdbus and qdbus-qt5 exist; only qdbus is expected to be called.
        QTest::newRow("KDE") << QStringList{"XDG_CURRENT_DESKTOP=KDE"} << QStringList{"qdbus", "qdbus-qt5"} << "tile"
                             << "org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript SCRIPT" << "bmp";
        QTest::newRow("LXQt") << QStringList{"XDG_CURRENT_DESKTOP=LXQt"} << QStringList{"pcmanfm-qt", "pcmanfm"} << "stretch"
                              << "--set-wallpaper=FILE --wallpaper-mode=stretch" << "bmp";
        // With both pcmanfm and feh present, LXDE uses pcmanfm.
        QTest::newRow("LXDE") << QStringList{"DESKTOP_SESSION=LXDE", "DISPLAY=:7"} << QStringList{"pcmanfm", "feh"} << "center"
                              << "--set-wallpaper=FILE --wallpaper-mode=center" << "bmp";
        // Sway gets a PNG copy rather than the bitmap.
        QTest::newRow("Sway") << QStringList{"XDG_CURRENT_DESKTOP=sway", "WAYLAND_DISPLAY=wayland-1"} << QStringList{"swaybg"} << "tile"
                              << "-o * -i FILE -m tile" << "png";
        QTest::newRow("other wlroots") << QStringList{"SWAYSOCK=/run/sway.sock"} << QStringList{"swaybg"} << "stretch"
                                       << "-o * -i FILE -m stretch" << "png";
        // With both feh and xwallpaper present, feh is used.
        QTest::newRow("X11 feh") << QStringList{"DISPLAY=:7"} << QStringList{"feh", "xwallpaper"} << "stretch" << "--bg-scale FILE" << "bmp";
        QTest::newRow("X11 feh tile") << QStringList{"DISPLAY=:7", "XDG_CURRENT_DESKTOP=i3"} << QStringList{"feh"} << "tile"
                                      << "--bg-tile FILE" << "bmp";
        // xwallpaper alone also gets a PNG copy.
        QTest::newRow("X11 xwallpaper") << QStringList{"DISPLAY=:7"} << QStringList{"xwallpaper"} << "center" << "--center FILE" << "png";
    }
    void toolPerDesktop()
    {
        QFETCH(QStringList, env);
        QFETCH(QStringList, tools);
        QFETCH(QString, style);
        QFETCH(QString, expected);
        QFETCH(QString, suffix);
        // Each row uses its own temporary folder, so logs never mix across rows.
        QTemporaryDir dir;
        StandIns standIns = StandIns::In(dir.path() + "/bin");
        // A fresh environment rather than the system's, so only PATH, HOME and the row's own
        // variables reach the setter.
        QProcessEnvironment environment;
        environment.insert("PATH", standIns.bin);
        environment.insert("HOME", dir.path());
        for (const QString& pair : env)
        {
            // XFCONF_OUT is not put into the environment; it becomes the output that every script
            // prints.
            if (pair.startsWith("XFCONF_OUT=")) continue;
            environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        }
        for (const QString& tool : tools)
        {
            QByteArray out;
            for (const QString& pair : env)
                if (pair.startsWith("XFCONF_OUT=")) out = pair.section('=', 1).toUtf8();
            standIns.Add(tool, 0, out);
        }
        // The 30x10 bitmap sits in dir/data, where the versioned copy must appear with the row's
        // suffix.
        const QString bitmap = WriteFile(dir.path() + "/data/LumetraWallpaper.bmp", Encode(TestImage(30, 10, QImage::Format_RGB32), "bmp"));
        WallpaperStyle wallpaperStyle;
        QVERIFY(Wallpaper::StyleFromName(style, &wallpaperStyle));

        CWallpaperSetter setter(environment);
        const WallpaperResult result = setter.Apply(bitmap, wallpaperStyle);
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(result.shownPath.startsWith(dir.path() + "/data/LumetraWallpaper-"));
        QVERIFY(result.shownPath.endsWith("." + suffix));
        // The copy keeps the bitmap's size: nothing is composed for these tools.
        QCOMPARE(QImage(result.shownPath).size(), QSize(30, 10));

        QStringList want;
        // Expected calls are split on spaces before the tokens are replaced, so a path containing
        // spaces still ends up as a single argument.
        for (const QString& call : expected.split(" | "))
        {
            QStringList args = call.split(' ');
            for (QString& a : args)
            {
                // The URI, FILE and SCRIPT tokens become values taken from the result, which are
                // known only after Apply.
                if (a == "SCRIPT") a = Wallpaper::PlasmaScript(result.shownPath, wallpaperStyle);
                a.replace("URI", Uri(result.shownPath));
                a.replace("FILE", result.shownPath);
            }
            // Arguments are joined with 0x1F on both sides, so each call compares as one string.
            want << args.join(QChar(0x1f));
        }
        const auto got = [&] {
            QStringList calls;
            for (const QStringList& c : standIns.Calls(tools.first())) calls << c.join(QChar(0x1f));
            return calls;
        };
        QTRY_COMPARE(got(), want); // swaybg runs detached: its record may come a little later
        // The other scripts on PATH must never be run.
        for (int i = 1; i < tools.size(); ++i) QVERIFY(standIns.Calls(tools[i]).isEmpty());
    }

    // plasmashell and the portal over D-Bus, stood in for on a private session bus.
    void dbusDesktops_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("response"); // of the portal
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("method");   // the call expected, empty when none succeeds
        QTest::addColumn<QString>("reason");
        // The response column is passed to the service program; a reason is expected only where no
        // method succeeds.
        QTest::newRow("KDE in process") << QStringList{"XDG_CURRENT_DESKTOP=KDE"} << "0" << "tile" << "evaluateScript" << "";
        QTest::newRow("portal") << QStringList{"WAYLAND_DISPLAY=wayland-9"} << "0" << "center" << "SetWallpaperURI" << "";
        QTest::newRow("portal when gsettings is missing") << QStringList{"XDG_CURRENT_DESKTOP=GNOME"} << "0" << "stretch"
                                                          << "SetWallpaperURI" << "";
        QTest::newRow("portal fails") << QStringList{"WAYLAND_DISPLAY=wayland-9"} << "2" << "center" << ""
                                      << "the desktop portal could not set the wallpaper";
        QTest::newRow("portal silent") << QStringList{"WAYLAND_DISPLAY=wayland-9"} << "silent" << "center" << ""
                                       << "the desktop portal did not answer within 4 seconds";
    }
    void dbusDesktops()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, response);
        QFETCH(QString, style);
        QFETCH(QString, method);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (m_strDbusDaemon.isEmpty()) QSKIP("dbus-daemon is not installed");
        QProcess daemon;
        // --print-address makes the daemon write its bus address as its first line of output,
        // which is read below.
        daemon.start(m_strDbusDaemon, {"--session", "--nofork", "--print-address"});
        // Declared before stopService, so it is destroyed after it: the service is killed before
        // the daemon.
        ProcessGuard stopDaemon{daemon};
        QVERIFY(daemon.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QProcess service;
        QProcessEnvironment serviceEnv = QProcessEnvironment::systemEnvironment();
        serviceEnv.insert("DBUS_SESSION_BUS_ADDRESS", address);
        service.setProcessEnvironment(serviceEnv);
        const QString log = dir.path() + "/calls.log";
        // The service is given the log path and the response, and prints "ready" before the setter
        // runs.
        service.start(QCoreApplication::applicationDirPath() + "/vev_dbus_standin", {log, response});
        ProcessGuard stopService{service};
        QVERIFY(service.waitForReadyRead(10000));
        QCOMPARE(service.readLine().trimmed(), QByteArray("ready"));

        QProcessEnvironment environment;
        // PATH points to a folder that is never created, so no tool is found and only the D-Bus
        // routes remain; this is why GNOME falls back to the portal.
        environment.insert("PATH", dir.path() + "/nothing");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        for (const QString& pair : env) environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        const QString bitmap = WriteFile(dir.path() + "/data/LumetraWallpaper.bmp", Encode(TestImage(30, 10, QImage::Format_RGB32), "bmp"));
        WallpaperStyle wallpaperStyle;
        QVERIFY(Wallpaper::StyleFromName(style, &wallpaperStyle));
        CWallpaperSetter setter(environment);
        // The portal copy is composed at this size, which is checked below as 64x48.
        setter.SetScreenSize(QSize(64, 48));
        const WallpaperResult result = setter.Apply(bitmap, wallpaperStyle);
        // ok is expected exactly when no reason is given, and an empty reason is contained in any
        // message.
        QCOMPARE(result.ok, reason.isEmpty());
        QVERIFY2(result.message.contains(reason), qPrintable(result.message));

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QStringList> calls;
        for (const QByteArray& record : file.readAll().split('\x1e'))
            if (!record.isEmpty()) calls << QString::fromUtf8(record).split(QChar(0x1f), Qt::SkipEmptyParts);
        // Exactly one call is logged per row, including the rows where the portal fails or stays
        // silent.
        QCOMPARE(calls.size(), 1);
        if (method == "evaluateScript")
            QCOMPARE(calls[0], (QStringList{method, Wallpaper::PlasmaScript(result.shownPath, wallpaperStyle)}));
        else if (!method.isEmpty())
        {
            QCOMPARE(calls[0], (QStringList{method, Uri(result.shownPath), "false", "background"}));
            // The portal has no style: the picture is composed at the screen's size.
            QCOMPARE(QImage(result.shownPath).size(), QSize(64, 48));
        }
        else
            QVERIFY(QDir(dir.path() + "/data").entryList({"LumetraWallpaper-*"}).isEmpty());
    }

    void plasmaScriptQuotesThePath()
    {
        // The space, double quote, backslash and newline are percent-encoded in the file URL,
        // while the single quote is kept; Center gives a FillMode of 6.
        const QString script = Wallpaper::PlasmaScript("/tmp/a \"b\\c\n'd/W.bmp", WallpaperStyle::Center);
        QVERIFY2(script.contains("d.writeConfig(\"Image\", \"file:///tmp/a%20%22b%5Cc%0A'd/W.bmp\");"), qPrintable(script));
        QVERIFY(script.contains("d.writeConfig(\"FillMode\", 6);"));
        // A literal % becomes %25, so "%2" reads "%252", and Tile gives a FillMode of 3.
        QVERIFY(Wallpaper::PlasmaScript("/x%2.bmp", WallpaperStyle::Tile).contains("\"file:///x%252.bmp\");\n    d.writeConfig(\"FillMode\", 3)"));
    }

    void desktopDetection_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("kind");
        // XDG_CURRENT_DESKTOP is a colon-separated list, and the first entry the detector knows
        // decides, so Foo is skipped and KDE wins over GNOME.
        QTest::newRow("ubuntu") << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME"} << int(DesktopKind::Gnome);
        QTest::newRow("pantheon") << QStringList{"XDG_CURRENT_DESKTOP=Pantheon"} << int(DesktopKind::Gnome);
        QTest::newRow("unity") << QStringList{"XDG_CURRENT_DESKTOP=Unity:Unity7:ubuntu"} << int(DesktopKind::Gnome);
        QTest::newRow("first known wins") << QStringList{"XDG_CURRENT_DESKTOP=Foo:KDE:GNOME"} << int(DesktopKind::Kde);
        // DESKTOP_SESSION may hold a path; its last part, plasma, is expected to mean KDE.
        QTest::newRow("session path") << QStringList{"DESKTOP_SESSION=/usr/share/xsessions/plasma"} << int(DesktopKind::Kde);
        QTest::newRow("mate session") << QStringList{"DESKTOP_SESSION=mate", "DISPLAY=:0"} << int(DesktopKind::Mate);
        // An unknown desktop with WAYLAND_DISPLAY set stays Unknown even with DISPLAY present,
        // while i3 with DISPLAY alone counts as X11.
        QTest::newRow("unknown wayland") << QStringList{"XDG_CURRENT_DESKTOP=Weston", "WAYLAND_DISPLAY=w", "DISPLAY=:0"} << int(DesktopKind::Unknown);
        QTest::newRow("plain X11") << QStringList{"XDG_CURRENT_DESKTOP=i3", "DISPLAY=:0"} << int(DesktopKind::X11);
        QTest::newRow("nothing") << QStringList{} << int(DesktopKind::Unknown);
    }
    void desktopDetection()
    {
        QFETCH(QStringList, env);
        QFETCH(int, kind);
        QProcessEnvironment environment;
        for (const QString& pair : env) environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        QCOMPARE(int(Wallpaper::DetectDesktop(environment)), kind);
    }

    // The portal's picture: the style drawn at the screen's size.
    void composedForThePortal()
    {
        // A 4x2 blue image with one red pixel in its corner.
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 255));
        image.setPixel(0, 0, qRgb(255, 0, 0));
        const QImage center = Wallpaper::Compose(image, QSize(10, 6), WallpaperStyle::Center);
        QCOMPARE(center.size(), QSize(10, 6));
        // Centred on 10x6, the image starts at ((10 - 4) / 2, (6 - 2) / 2) = (3, 2), and the rest
        // is black.
        QCOMPARE(center.pixel(3, 2), qRgb(255, 0, 0));
        QCOMPARE(center.pixel(0, 0), qRgb(0, 0, 0));
        const QImage tile = Wallpaper::Compose(image, QSize(10, 6), WallpaperStyle::Tile);
        // Tiles repeat every 4x2, so (8, 4) maps to (0, 0), which is red, and (9, 5) maps to (1,
        // 1), which is blue.
        QCOMPARE(tile.pixel(8, 4), qRgb(255, 0, 0));
        QCOMPARE(tile.pixel(9, 5), qRgb(0, 0, 255));
        // Stretched tenfold, (39, 19) comes from (3, 1), which is blue; at (1, 1) only the red
        // channel is checked.
        const QImage stretch = Wallpaper::Compose(image, QSize(40, 20), WallpaperStyle::Stretch);
        QCOMPARE(stretch.pixel(39, 19), qRgb(0, 0, 255));
        QCOMPARE(qRed(stretch.pixel(1, 1)), 255);
        // A null image composes to a null result.
        QVERIFY(Wallpaper::Compose(QImage(), QSize(10, 6), WallpaperStyle::Center).isNull());
    }

    // vevivedudi --wallpaper FILE STYLE: the same command; non-zero with the reason when it fails.
    void headless_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withFeh");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // IMAGE and TEXT are replaced by real paths before the run. The exit codes are 0 for
        // success, 1 when applying fails and 2 for a usage error.
        QTest::newRow("applied") << QStringList{"--wallpaper", "IMAGE", "tile"} << true << 0 << "";
        // With DISPLAY set and no desktop variables, the plain X11 route needs feh.
        QTest::newRow("no tool") << QStringList{"--wallpaper", "IMAGE", "stretch"} << false << 1 << "feh is not installed";
        QTest::newRow("not an image") << QStringList{"--wallpaper", "TEXT", "center"} << true << 1 << "Unable to recognize";
        QTest::newRow("bad style") << QStringList{"--wallpaper", "IMAGE", "zoom"} << true << 2 << "usage:";
    }
    void headless()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withFeh);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        StandIns standIns = StandIns::In(dir.path() + "/bin");
        if (withFeh) standIns.Add("feh");
        const QString text = WriteFile(dir.path() + "/notes.png", "not an image at all");
        // IMAGE becomes wide.png and TEXT a text file given a .png name.
        for (QString& a : args) a = a == "IMAGE" ? m_strImage : a == "TEXT" ? text : a;
        // Only the desktop's values may change: the program's own settings stay byte for byte.
        const QByteArray settings = "; VevivedUdi settings\n[Software\\Quorvant\\VevivedUdi\\Settings]\nlpanel=dword:00000140\n"
                                    "dtype=dword:00000002\n[Software\\Quorvant\\VevivedUdi\\Recent File List]\nFile1=sz:/photos/a.jpg\n";
        // The program's own settings are written first so their bytes can be compared after the
        // run.
        QDir().mkpath(dir.path() + "/config/Quorvant");
        const QString own = WriteFile(dir.path() + "/config/Quorvant/VevivedUdi.conf", settings);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", standIns.bin);
        env.insert("DISPLAY", ":7");
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("VEVIVEDUDI_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", dir.path());
        // Removing the desktop variables leaves DISPLAY=:7 alone, which desktopDetection
        // classifies as X11.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        QProcess p;
        p.setProcessEnvironment(env);
        // The program under test is found through VEVIVEDUDI_EXE, and waitForFinished allows it 60
        // s.
        p.start(qEnvironmentVariable("VEVIVEDUDI_EXE"), args);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(err.contains(message), qPrintable(err));
        QFile kept(own);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), settings);
        if (exitCode == 0)
        {
            // The desktop values go to a separate file beside the program's own settings.
            QFile desktop(dir.path() + "/config/Quorvant/VevivedUdi-other.conf");
            QVERIFY(desktop.open(QIODevice::ReadOnly));
            QVERIFY(desktop.readAll().contains("TileWallpaper=sz:1\n"));
            const QList<QStringList> calls = standIns.Calls("feh");
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls[0].value(0), QString("--bg-tile"));
            QVERIFY(calls[0].value(1).startsWith(dir.path() + "/data/Quorvant/VevivedUdi/LumetraWallpaper-"));
            // The fixed-name bitmap is the unrotated 40x20 image.
            QCOMPARE(QImage(dir.path() + "/data/Quorvant/VevivedUdi/LumetraWallpaper.bmp").size(), QSize(40, 20));
        }
    }
};

VEV_APP_TEST_MAIN(TestWallpaper)
#include "tst_wallpaper.moc"
