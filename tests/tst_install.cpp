// What an installation relies on: the command line (--help, --version, usage errors), the manual
// page, the desktop entry and metainfo checked by their validators and against the formats this
// build reads, the program's icon, and "Use one window" handing a later start's name over.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/CommandLine.h"
#include "app/OneWindow.h"
#include "app/SettingsTable.h"
#include "dialogs/CDlgOptions.h"
#include "app/Version.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/formats/FormatModule.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "view/CLumetraAppView.h"
#include "view/NavigationList.h"

#include <QCheckBox>
#include <QImageReader>
#include <QPushButton>
#include <QLocalSocket>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
// Path of the program under test, taken from the environment. If the variable is unset it is
// empty, and every Start then fails.
QString Exe() { return QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")); }
// Reads the path of a generated file (manual page, desktop entry, metainfo) from the named
// environment variable, decoded with the local 8-bit codec.
QString Generated(const char* variable) { return QString::fromLocal8Bit(qgetenv(variable)); }

// What one run of the program left behind: its exit code and everything it wrote to standard
// output and standard error.
struct Run
{
    // Stays -1 when the run did not finish within the wait or ended by crashing, so no comparison
    // with 0 or 2 can pass by accident.
    int code = -1;
    QString out, err;
};

// Runs the program with the given arguments and waits up to 60000 ms (60 s). A run that outlasts
// the wait returns code -1 and empty texts.
Run Start(const QStringList& args)
{
    QProcess p;
    p.start(Exe(), args);
    Run r;
    if (!p.waitForFinished(60000)) return r;
    // The exit code only means something after a normal exit, so a crash is mapped to -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Returns the whole file as UTF-8, or an empty string when it cannot be opened, so a missing file
// fails the callers' checks on emptiness or contents.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The MimeType key of a desktop entry.
QSet<QString> DesktopMimeTypes(const QString& entry)
{
    QSet<QString> types;
    // Every MimeType line counts. mid(9) skips the nine characters of "MimeType=", so
    // "MimeType=image/png;image/gif;" gives {image/png, image/gif}, and the empty piece after the
    // last semicolon is skipped.
    for (const QString& line : entry.split(u'\n'))
        if (line.startsWith(QLatin1String("MimeType=")))
            for (const QString& t : line.mid(9).split(u';', Qt::SkipEmptyParts)) types.insert(t);
    return types;
}

// The types of the extensions this build lists and decodes.
QSet<QString> ReadableMimeTypes()
{
    QSet<QByteArray> decoded;
    QCoreApplication::addLibraryPath(FormatModules::Folder()); // the readers loaded on demand
    // Format keys are lowercased before they are matched against the shown extensions.
    for (const QByteArray& f : QImageReader::supportedImageFormats()) decoded.insert(f.toLower());
    QMimeDatabase db;
    QSet<QString> types;
    // Only extensions that navigation shows and this build can decode count. Each maps to its type
    // by extension alone: "x." + "png" looks up x.png without reading any file.
    for (const QByteArray& ext : Navigation::ShownExtensions())
        if (decoded.contains(ext)) types.insert(db.mimeTypeForFile("x." + QString::fromLatin1(ext), QMimeDatabase::MatchExtension).name());
    return types;
}

// Collects the distinct option names in a text, in order of first appearance, so the help and the
// manual page can be compared.
QStringList OptionsOf(const QString& text)
{
    QStringList options;
    // A match may not start right after a word character or a dash, so the tail of a hyphenated
    // word such as "a-b" is not taken for "-b". Dashes may follow the first letter, so "--save-as"
    // matches whole, and a bare "--" never matches because it needs a letter.
    const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    for (auto it = option.globalMatch(text); it.hasNext();)
    {
        const QString o = it.next().captured();
        if (!options.contains(o)) options << o;
    }
    return options;
}
} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The single application instance, started in initTestCase and shared by every test slot; the
    // slots run in declaration order.
    CLumetraAppApp* m_app = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_app = CLumetraAppApp::Instance();
        // Every prompt raised during start-up is answered with OK, so start-up never waits on a
        // person.
        AnswerPrompts(IDOK);
        // Started with no arguments; the later tests rely on the main frame this creates.
        QVERIFY(m_app->InitInstance({}));
    }

    // Each row gives the arguments after the program name, the face the parser must choose and
    // what it must leave in rest. The rows cover help taking precedence, errors for unknown
    // options or missing values, the end of options at "--", and Qt's own options being consumed
    // together with their values.
    void parsesOptionsAndNames_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("face");
        QTest::addColumn<QStringList>("rest");
        using F = CommandLine::Face;
        QTest::newRow("nothing") << QStringList{} << int(F::Gui) << QStringList{};
        QTest::newRow("file") << QStringList{"a.jpg"} << int(F::Gui) << QStringList{"a.jpg"};
        QTest::newRow("help") << QStringList{"--help"} << int(F::Help) << QStringList{};
        QTest::newRow("-h wins over a face") << QStringList{"--status", "-h"} << int(F::Help) << QStringList{};
        QTest::newRow("version") << QStringList{"a.jpg", "--version"} << int(F::Version) << QStringList{"a.jpg"};
        QTest::newRow("unknown long") << QStringList{"--bogus"} << int(F::Error) << QStringList{};
        QTest::newRow("unknown short") << QStringList{"-x", "a.jpg"} << int(F::Error) << QStringList{};
        // After "--" nothing is parsed as an option, and the "--" itself stays in rest.
        QTest::newRow("options end at --") << QStringList{"--", "--help", "-x"} << int(F::Gui) << QStringList{"--", "--help", "-x"};
        QTest::newRow("lone dash is a name") << QStringList{"-"} << int(F::Gui) << QStringList{"-"};
        QTest::newRow("Qt's options pass") << QStringList{"-style", "fusion", "-reverse", "a.jpg"} << int(F::Gui) << QStringList{"a.jpg"};
        QTest::newRow("Qt option without value") << QStringList{"-style"} << int(F::Error) << QStringList{};
        QTest::newRow("screenshot without picture") << QStringList{"--screenshot"} << int(F::Error) << QStringList{};
        QTest::newRow("select without file") << QStringList{"--select"} << int(F::Error) << QStringList{};
        QTest::newRow("copy-to without folder") << QStringList{"--copy-to"} << int(F::Error) << QStringList{};
        QTest::newRow("wallpaper without style") << QStringList{"--wallpaper", "a.jpg"} << int(F::Error) << QStringList{};
        QTest::newRow("screenshot of a file") << QStringList{"--screenshot", "o.png", "a.jpg"} << int(F::Screenshot) << QStringList{"a.jpg"};
        // Once --save-as is seen, the remaining arguments belong to it, unknown ones included, and
        // none of them is rejected here.
        QTest::newRow("save-as keeps its own options")
            << QStringList{"--save-as", "a.jpg", "b.png", "--size", "2x2", "--bogus"} << int(F::SaveAs)
            << QStringList{"a.jpg", "b.png", "--size", "2x2", "--bogus"};
    }
    void parsesOptionsAndNames()
    {
        QFETCH(QStringList, args);
        QFETCH(int, face);
        QFETCH(QStringList, rest);
        // argv[0] is the program name, as in a real start; the parser judges only what follows it.
        QList<QByteArray> bytes{"vevivedudi"};
        for (const QString& a : args) bytes << a.toUtf8();
        // argv holds pointers into the arrays in bytes, which must stay alive and unchanged until
        // Parse returns.
        std::vector<const char*> argv;
        for (const QByteArray& b : bytes) argv.push_back(b.constData());
        const CommandLine c = CommandLine::Parse(int(argv.size()), argv.data());
        QCOMPARE(int(c.face), face);
        QCOMPARE(c.rest, rest);
        // An error text must be present exactly when the face is Error.
        QCOMPARE(c.error.isEmpty(), face != int(CommandLine::Face::Error));
    }

    void helpVersionAndUsageErrors()
    {
        // Help goes to standard output with exit code 0 and must equal the parser's usage text
        // exactly, so the two cannot drift apart.
        const Run help = Start({"--help"});
        QCOMPARE(help.code, 0);
        QCOMPARE(help.out, CommandLine::Usage());
        QVERIFY(help.err.isEmpty());
        // Lists every option and placeholder the help must mention. "  --  " checks that the
        // end-of-options marker appears, spaced, as its own entry.
        for (const char* o : {"--list", "--status", "--screenshot", "--select", "--copy-to", "--move-to", "--delete", "--save-as",
                              "--size", "--quality", "--wallpaper", "--help", "--version", "FILE", "FOLDER", "  --  "})
            QVERIFY2(help.out.contains(QLatin1String(o)), o);

        const Run version = Start({"--version"});
        QCOMPARE(version.code, 0);
        // The version line is the display name, then the build's version macro, then one newline.
        QCOMPARE(version.out, QStringLiteral("VevivedUdi " VEVIVEDUDI_VERSION "\n"));

        // Each wrong start must exit with 2, write nothing to standard output, and write an error
        // line followed by the full usage to standard error. "--screenshot" alone gets its own
        // usage line instead of the unknown-option text.
        for (const QStringList& wrong : {QStringList{"--bogus"}, QStringList{"-q", "a.jpg"}, QStringList{"--screenshot"}})
        {
            const Run r = Start(wrong);
            QCOMPARE(r.code, 2);
            QVERIFY(r.out.isEmpty());
            QVERIFY2(r.err.endsWith(CommandLine::Usage()), qPrintable(r.err));
            QVERIFY(r.err.startsWith(wrong.first() == "--screenshot" ? "usage: vevivedudi --screenshot OUT.png [FILE|FOLDER]\n" : "Unknown option '" + wrong.first() + "'."));
        }
        // After "--" an option's name is a file's.
        const Run named = Start({"--status", "--", "--help"});
        // The run fails with 1, not the usage-error code 2, and prints no usage, which shows that
        // "--help" after "--" was taken as a name.
        QCOMPARE(named.code, 1);
        QVERIFY(!named.err.contains("Usage:"));
    }

    void manualPageMatchesHelp()
    {
        // An unreadable or missing page gives empty text, which fails the next check.
        const QString page = ReadText(Generated("VEV_MANUAL_FILE"));
        QVERIFY(!page.isEmpty());
        // The title header must name a section 1 page, and the page must carry this build's
        // version.
        QVERIFY(page.contains(".TH VEVIVEDUDI 1") && page.contains("VevivedUdi " VEVIVEDUDI_VERSION));
        QString plain = page;
        // roff writes a hyphen as "\-", so those are replaced before looking for the options taken
        // from the usage text.
        plain.replace(QLatin1String("\\-"), QLatin1String("-"));
        for (const QString& o : OptionsOf(CommandLine::Usage()))
            QVERIFY2(plain.contains(o), qPrintable(o + " is not in the manual page"));
        // The rendering checks need man. Without it the test is skipped here, after the text
        // checks have already passed.
        const QString man = QStandardPaths::findExecutable("man");
        if (man.isEmpty()) QSKIP("man is not installed");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed line width and locale keep the rendered layout independent of the terminal and
        // the user's settings, so "--wallpaper FILE" is looked for on a predictable layout.
        env.insert("MANWIDTH", "100");
        env.insert("LC_ALL", "C.UTF-8");
        p.setProcessEnvironment(env);
        // "-l" makes man read this file instead of searching its installed pages.
        p.start(man, {"-l", Generated("VEV_MANUAL_FILE")});
        QVERIFY(p.waitForFinished(60000));
        const QString shown = QString::fromUtf8(p.readAllStandardOutput());
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 0);
        // Any warning that man or its formatter writes to standard error fails the test.
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QVERIFY2(shown.contains("--save-as") && shown.contains("--wallpaper FILE"), qPrintable(shown));
    }

    void desktopEntryNamesWhatThisBuildReads()
    {
        const QString path = Generated("VEV_DESKTOP_FILE");
        const QString entry = ReadText(path);
        // The entry's icon name and its file name must both equal the application id.
        QVERIFY(entry.contains("\nIcon=" VEVIVEDUDI_APP_ID "\n"));
        QVERIFY(QFileInfo(path).fileName() == VEVIVEDUDI_APP_ID ".desktop");
        QSet<QString> expected = ReadableMimeTypes();
        // A folder argument opens a listing, so the directory type is expected on top of the
        // readable image types.
        expected.insert("inode/directory");
        // Aliases (image/heic for image/heif here) are listed for other versions of the MIME database.
        QMimeDatabase db;
        QSet<QString> listed;
        for (const QString& t : DesktopMimeTypes(entry))
        {
            QVERIFY2(db.mimeTypeForName(t).isValid(), qPrintable(t));
            // Each listed type must be known to the local MIME database. It is compared by its
            // canonical name, so an alias and its canonical type count as one.
            listed.insert(db.mimeTypeForName(t).name());
        }
        // On a mismatch the message lists both the listed types nothing reads and the readable
        // types the entry leaves out.
        QVERIFY2(listed == expected, qPrintable("not read: " + QStringList((listed - expected).values()).join(' ') +
                                                 "; not listed: " + QStringList((expected - listed).values()).join(' ')));
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        if (validate.isEmpty()) QSKIP("desktop-file-validate is not installed");
        QProcess p;
        p.start(validate, {path});
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // Passing needs exit 0 and no output at all, so hints count as failures too.
        QVERIFY2(p.exitCode() == 0 && said.trimmed().isEmpty(), qPrintable(said));
    }

    void metainfoValidatesAndProvidesTheTypes()
    {
        const QString path = Generated("VEV_METAINFO_FILE");
        const QString info = ReadText(path);
        // The id, the launchable desktop file and the release version must match the build's own
        // values.
        QVERIFY(info.contains("<id>" VEVIVEDUDI_APP_ID "</id>"));
        QVERIFY(info.contains("<launchable type=\"desktop-id\">" VEVIVEDUDI_APP_ID ".desktop</launchable>"));
        QVERIFY(info.contains("<release version=\"" VEVIVEDUDI_VERSION "\""));
        QSet<QString> provided;
        const QRegularExpression mediatype(QStringLiteral("<mediatype>([^<]+)</mediatype>"));
        // Group 1 is the text between the mediatype tags; repeated types collapse in the set.
        for (auto it = mediatype.globalMatch(info); it.hasNext();) provided.insert(it.next().captured(1));
        QSet<QString> desktop = DesktopMimeTypes(ReadText(Generated("VEV_DESKTOP_FILE")));
        // The directory type is dropped from the entry's list, then the two sets must match
        // exactly. These names are compared as written, without resolving aliases.
        desktop.remove("inode/directory");
        QCOMPARE(provided, desktop);
        const QString cli = QStandardPaths::findExecutable("appstreamcli");
        if (cli.isEmpty()) QSKIP("appstreamcli is not installed");
        QProcess p;
        // --no-net keeps validation offline. --pedantic adds remarks, which the loop below
        // tolerates.
        p.start(cli, {"validate", "--no-net", "--pedantic", path});
        QVERIFY(p.waitForFinished(120000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(said));
        // Pedantic remarks are allowed; errors and warnings are not.
        for (const QString& line : said.split(u'\n'))
            QVERIFY2(!line.startsWith("E:") && !line.startsWith("W:"), qPrintable(said));
    }

    void iconInEverySizeIsTheWindows()
    {
        // Each size must decode from the resource tree to exactly that square. A missing resource
        // gives a null 0x0 image and fails.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        {
            const QImage image(QStringLiteral(":/appicon/hicolor/%1x%1/apps/" VEVIVEDUDI_APP_ID ".png").arg(size));
            QCOMPARE(image.size(), QSize(size, size));
        }
        QVERIFY(QFile::exists(":/appicon/hicolor/scalable/apps/" VEVIVEDUDI_APP_ID ".svg"));
        // The application's desktop file name must equal the id, so the running window matches its
        // entry.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(VEVIVEDUDI_APP_ID));
        const QIcon icon = m_app->MainFrame()->windowIcon();
        // The window carries the sizes window managers draw; 256 pixels is the installed theme's.
        QVERIFY(icon.availableSizes().contains(QSize(128, 128)) && icon.availableSizes().contains(QSize(16, 16)));
        // Both images are converted to one pixel format because QImage equality also fails when
        // formats differ. The 48-pixel pixmap must equal the 48x48 resource pixel for pixel.
        QCOMPARE(icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 QImage(":/appicon/hicolor/48x48/apps/" VEVIVEDUDI_APP_ID ".png").convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void aLaterStartHandsItsNameToTheWindow()
    {
        // With one window on, this process listens for later starts.
        m_app->SetOneWindow(true);
        QVERIFY(m_app->IsOneWindow());
        // Prompts are cleared so that PromptCount below counts only those raised by the
        // handed-over name.
        ClearPrompts();
        // A name that is not valid UTF-8 arrives with its own bytes.
        const QByteArray folder = QFile::encodeName(m_dir.path()) + "/one window";
        QVERIFY(QDir().mkpath(QString::fromUtf8(folder)));
        // The name holds a byte that is not valid UTF-8, plus a space and a dash, so it must
        // survive the hand-over as raw bytes.
        const QByteArray name = folder + "/caf\xe9 -1.png";
        {
            const QByteArray png = Encode(TestImage(30, 20, QImage::Format_RGB32), "png");
            // Written through fopen on the raw bytes, so the name on disk is exactly name.
            FILE* out = std::fopen(name.constData(), "wb");
            QVERIFY(out);
            // A short write would leave a truncated PNG.
            QCOMPARE(std::fwrite(png.constData(), 1, size_t(png.size()), out), size_t(png.size()));
            std::fclose(out);
        }
        QProcess p;
        p.setWorkingDirectory(QString::fromUtf8(folder));
        // Relative, made absolute by the start; the shell makes the byte QProcess cannot pass.
        p.start("/bin/sh", {"-c", "exec \"$0\" -- \"$(printf 'caf\\351 -1.png')\"", Exe()});
        QVERIFY(p.waitForStarted());
        // The window answers while this test waits: the event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        // The later start exits with 0 after handing its name over, instead of opening a window.
        QCOMPARE(p.exitCode(), 0);
        CLumetraAppView* view = m_app->MainFrame()->GetAppView();
        // The shown path, turned back into native bytes, must equal the absolute name. This shows
        // the relative name was resolved against the later start's working directory and no byte
        // was lost.
        QTRY_COMPARE_WITH_TIMEOUT(NativeName::FromText(view->CurrentImagePath()), name, 10000);
        QVERIFY2(PromptCount() == 0, qPrintable(LastPromptText()));
        // A file opens on the image face, not on the list.
        QVERIFY(!view->IsListVisible());

        // A folder opens listed.
        QProcess q;
        q.start(Exe(), {QString::fromUtf8(folder)});
        QTRY_VERIFY_WITH_TIMEOUT(q.state() == QProcess::NotRunning, 30000);
        QCOMPARE(q.exitCode(), 0);
        // QTRY is used because the list appears only once this window's event loop handles the
        // hand-over.
        QTRY_VERIFY(view->IsListVisible());
        QCOMPARE(view->LastListedFolder(), QString::fromUtf8(folder));
    }

    void optionsSwitchOneWindow()
    {
        // Off unless set: each start opens its own window.
        m_app->SetOneWindow(false);
        {
            // A fresh dialog with the setting off must show the box unticked and labelled.
            CDlgOptions fresh;
            fresh.OnInitDialog();
            QVERIFY(!fresh.OneWindowBox()->isChecked());
            QCOMPARE(fresh.OneWindowBox()->text(), QStringLiteral("Use one window"));
        }
        // The person ticks it, keeps it as the default and presses OK: the window listens.
        auto answer = [this](bool tick, bool setDefault) {
            CMainFrame* frame = m_app->MainFrame();
            // Runs when OnOptions raises its dialog. Other prompts get OK. For the dialog, it is
            // initialised, the box is clicked only if its state differs from tick (a click toggles
            // it), Default is clicked when asked, and OK is pressed; the dialog's result is
            // returned as the answer.
            CPrompts::SetAnswerer([frame, tick, setDefault](const PromptRecord& r) {
                auto* dialog = frame->findChild<CDlgOptions*>();
                if (r.kind != "dialog" || !dialog) return int(IDOK);
                dialog->OnInitDialog();
                if (dialog->OneWindowBox()->isChecked() != tick) dialog->OneWindowBox()->click();
                if (setDefault) dialog->DefaultButton()->click();
                dialog->OnOK();
                return dialog->result();
            });
            frame->OnOptions();
            // Puts back the plain OK answerer, so later prompts do not reach the dialog code
            // above.
            AnswerPrompts(IDOK);
        };
        answer(true, true);
        QVERIFY(m_app->IsOneWindow());
        // Ticking the box and pressing Default stores 1 under the setting and turns listening on
        // for this window.
        QCOMPARE(CSettingsKey().ReadDWORDOr0(Settings::kOneWindow), DWORD(1));
        // OK alone applies it to this window; the stored default stays.
        answer(false, false);
        QVERIFY(!m_app->IsOneWindow());
        // OK without Default changes only this window, so the stored 1 remains.
        QCOMPARE(CSettingsKey().ReadDWORDOr0(Settings::kOneWindow), DWORD(1));
        CDlgOptions shown;
        // The dialog shows this value, set here to the window's current off state.
        shown.m_nCurrentOneWindow = 0;
        shown.OnInitDialog();
        QVERIFY(!shown.OneWindowBox()->isChecked()); // what the window does, not the stored default
        // The stored default is put back to 0 so the setting does not carry over into later
        // starts.
        CSettingsKey().WriteDWORD(Settings::kOneWindow, 0);
    }

    void oneWindowListensAlone()
    {
        // Listening again for the checks below.
        m_app->SetOneWindow(true);
        // While this window listens, no other takes the socket.
        COneWindow other;
        // A second listener cannot take the socket while this window holds it.
        QVERIFY(!other.Listen());
        // A caller that sends something else is dropped; the window keeps listening.
        {
            QLocalSocket junk;
            junk.connectToServer(COneWindow::SocketPath());
            QVERIFY(junk.waitForConnected(5000));
            // 64 bytes of 'x' are not a valid hand-over. The window closes the connection, which
            // shows here as the socket becoming unconnected.
            junk.write(QByteArray(64, 'x'));
            junk.flush();
            QTRY_VERIFY(junk.state() == QLocalSocket::UnconnectedState);
        }
        // Switched off: nobody listens, a later start opens its own window.
        m_app->SetOneWindow(false);
        QVERIFY(!m_app->IsOneWindow());
        // With nobody listening, a hand-over fails, and that is what lets a later start open its
        // own window.
        QVERIFY(!COneWindow::HandOver("/tmp", 2000));
        // A socket a program left behind when it ended is taken over.
        const QByteArray path = NativeName::FromText(COneWindow::SocketPath());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path must fit with room for a terminating zero. addr was zero-filled, so the copied
        // bytes end in one.
        QVERIFY(size_t(path.size()) < sizeof(addr.sun_path));
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        // bind creates the socket file. Closing it without listen leaves a file that nobody
        // answers.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd); // the file stays, nobody answers
        QVERIFY(QFile::exists(COneWindow::SocketPath()));
        // Listen takes the abandoned file over, unlike its failure above while a live window held
        // it.
        QVERIFY(other.Listen());
        other.Stop();
        // Stop removes the socket file.
        QVERIFY(!QFile::exists(COneWindow::SocketPath()));
    }
};

VEV_APP_TEST_MAIN(TestInstall)
#include "tst_install.moc"
