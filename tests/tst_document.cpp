// Start-up and the document: opening existing and missing files, the posted event, titles,
// the command line, imaging set up once per process.
#include "TestSupport.h"

#include "app/AppEvents.h"
#include "app/CInitImaging.h"
#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "app/SettingsTable.h"
#include "frame/CMainFrame.h"
#include "platform/MessageBox.h"

#include <QDirIterator>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

namespace
{
// Counts only events of the image-opened type that reach the watched object, and returns false so
// each one is still delivered as usual.
class EventCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == kImageFileOpenedEvent) ++count;
        return false;
    }
};

// Path of the program under test, read from the environment, so the command-line tests run it as a
// separate process; an unset variable gives an empty string.
QString Exe() { return QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")); }
} // namespace

// One application instance is shared by all the test functions, which QtTest runs in declaration
// order, so later tests depend on the image written in initTestCase and on documents opened
// earlier.
class TestDocument : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CLumetraAppApp* m_app = nullptr;

private Q_SLOTS:
    // Prompts are answered with OK before InitInstance so that start-up never waits on a dialog,
    // and a 40x30 image with a space in its name is written for the tests that follow.
    void initTestCase()
    {
        m_app = CLumetraAppApp::Instance();
        AnswerPrompts(IDOK);
        QVERIFY(m_app->InitInstance({}));
        WriteFile(m_dir.path() + "/photo one.png", Encode(TestImage(40, 30, QImage::Format_RGB32), "png"));
    }

    void openingExistingFilePostsOnce()
    {
        CLumetraAppDoc* doc = m_app->Document();
        EventCounter counter;
        m_app->MainFrame()->installEventFilter(&counter);
        ClearPrompts();
        // The path goes through "sub/..", and the folder is created before the open, so the ".."
        // step passes through a directory that exists and the long form can collapse it to the
        // plain file name.
        const QString odd = m_dir.path() + "/sub/../photo one.png";
        QDir().mkpath(m_dir.path() + "/sub");
        QVERIFY(m_app->OpenDocumentFile(odd));
        QCOMPARE(doc->GetImagePath(), odd);                                      // exactly as passed in
        QCOMPARE(doc->GetPathName(), m_dir.path() + "/photo one.png");           // the long form
        QCOMPARE(doc->GetTitle(), QString("photo one.png"));
        QCOMPARE(m_app->MainFrame()->windowTitle(), QString("photo one.png - VevivedUdi"));
        // A count of zero right after the open returns shows that the event was queued;
        // QTRY_COMPARE then runs the event loop until it arrives, and it must arrive exactly once.
        QCOMPARE(counter.count, 0); // posted, not sent
        QTRY_COMPARE(counter.count, 1);
        // The recent-files list stores the long form, not the path as it was passed in.
        QCOMPARE(m_app->RecentFiles().Files().value(0), m_dir.path() + "/photo one.png");
        QCOMPARE(PromptCount(), 0);
        m_app->MainFrame()->removeEventFilter(&counter);
    }

    void missingFileShowsOneMessageAndPostsNothing()
    {
        CLumetraAppDoc* doc = m_app->Document();
        const QString before = doc->GetImagePath();
        EventCounter counter;
        m_app->MainFrame()->installEventFilter(&counter);
        ClearPrompts();
        // A missing file, an empty string and a wildcard pattern each fail with one message that
        // quotes the path exactly as passed, so the pattern is never expanded.
        for (const QString& missing : {m_dir.path() + "/nothing.jpg", QString(""), m_dir.path() + "/*.png"})
        {
            QVERIFY(!m_app->OpenDocumentFile(missing));
            QCOMPARE(LastPromptText(), QString("The file '%1' does not exists.").arg(missing));
            // Masking with 0xF0 keeps only the icon bits of the message-box type, which must be
            // the stop icon.
            QCOMPARE(CPrompts::Recorded().last().type & 0xF0, unsigned(MB_ICONHAND));
        }
        QCOMPARE(PromptCount(), 3);
        // A null path, unlike the empty string above, fails silently, so the prompt count stays at
        // 3.
        QVERIFY(!doc->OnOpenDocument(QString())); // a null path: no message
        QCOMPARE(PromptCount(), 3);
        // The short wait lets any wrongly posted event be delivered before the count is checked.
        QTest::qWait(20);
        QCOMPARE(counter.count, 0);
        QCOMPARE(doc->GetImagePath(), before);
        m_app->MainFrame()->removeEventFilter(&counter);
    }

    void fileOpenCancelledChangesNothing()
    {
        const QString before = m_app->Document()->GetImagePath();
        // Cancelling the file dialog must leave the open document as it was; SetNextFile then
        // supplies the name the OK answer picks.
        AnswerPrompts(IDCANCEL);
        m_app->OnFileOpen();
        QCOMPARE(m_app->Document()->GetImagePath(), before);
        AnswerPrompts(IDOK);
        CPrompts::SetNextFile(m_dir.path() + "/photo one.png");
        m_app->OnFileOpen();
        QCOMPARE(m_app->Document()->GetImagePath(), m_dir.path() + "/photo one.png");
        QVERIFY(CLumetraAppApp::OpenFilter().startsWith("All formats (*.*) (*.bmp *.gif *.jpg *.tif *.png *.wmf *.ico *.exf"));
    }

    void imagingStartsOncePerProcess()
    {
        QVERIFY(CInitImaging::IsImagingRunning()); // the application started it
        CInitImaging second;
        second.Initialize();
        // The second object finds imaging already running, so it neither starts it nor, in
        // Deinitialize, stops it.
        QVERIFY(!second.IsStarted()); // found the marker: neither starts nor stops
        second.Deinitialize();
        QVERIFY(CInitImaging::IsImagingRunning());
        // The image reader's allocation limit is given in megabytes, so this requires at least
        // 1024 MB.
        QVERIFY(QImageReader::allocationLimit() >= 1024);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<QString>("stdoutIs");
        // The non-ASCII name checks that the message survives the trip through standard error,
        // which commandLine decodes as UTF-8.
        const QString missing = m_dir.path() + "/gone ä.jpg";
        QTest::newRow("missing file") << QStringList{"--status", missing} << 1
                                      << QString("The file '%1' does not exists.").arg(missing) << QString();
        QTest::newRow("empty path") << QStringList{"--status", ""} << 1 << QString("The file '' does not exists.")
                                    << QString();
        // A 40x30 RGB32 image is reported at 24 bits per pixel, and its size field is built with
        // the same formatter as the expected line.
        QTest::newRow("existing file")
            << QStringList{"--status", m_dir.path() + "/photo one.png"} << 0 << QString()
            << QString("1/1 | photo one.png | %1 | 40x30x24b |100%").arg(FormatSize(m_dir.path() + "/photo one.png"));
        // A relative name is taken from the folder the program starts in; the failure line names it in full.
        QDir().mkpath(m_dir.path() + "/sub");
        WriteFile(m_dir.path() + "/sub/text.png", "not an image");
        // The working directory is m_dir, so the relative name resolves there; the failure line
        // shows it with ".." collapsed, and "not an image" is 12 bytes.
        QTest::newRow("relative, not an image")
            << QStringList{"--status", "sub/../sub/text.png"} << 1 << QString()
            << QString("1/0 | %1/sub/text.png | 12 bytes | Unable to recognize the image file header |").arg(m_dir.path());
        // After "--" a name that starts with a dash is a name.
        QDir().mkpath(m_dir.path() + "/-rf");
        QFile::copy(m_dir.path() + "/photo one.png", m_dir.path() + "/-rf/x.png");
        // Without the "--", "-rf/x.png" would be taken as an option.
        QTest::newRow("a dashed name after --") << QStringList{"--status", "--", "-rf/x.png"} << 0 << QString()
                                                << QString("1/1 | x.png | %1 | 40x30x24b |100%").arg(FormatSize(m_dir.path() + "/photo one.png"));
        QTest::newRow("folder") << QStringList{"--screenshot", m_dir.path() + "/shot.png", m_dir.path()} << 0 << QString()
                                << QString();
        // A screenshot with no output file is a usage error, which exits with 2 rather than the 1
        // that a failed open gives.
        QTest::newRow("screenshot without a file to write") << QStringList{"--screenshot"} << 2
                                                            << QString("usage: vevivedudi --screenshot") << QString();
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        QFETCH(QString, stdoutIs);
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        // A runtime folder as a session has it (private), so that Qt has nothing to say of it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The runtime folder points at the private temporary directory, so Qt writes no warning to
        // standard error that would break the silence check below.
        environment.insert("XDG_RUNTIME_DIR", m_dir.path());
        p.setProcessEnvironment(environment);
        p.start(Exe(), arguments);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString said = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(said.contains(stderrHas), qPrintable(stderrHas));
        // A command that succeeds says nothing there (Qt's offscreen platform's notices included).
        if (exitCode == 0 && stderrHas.isEmpty()) QCOMPARE(said, QString());
        // Output is trimmed before the comparison, and an empty expected string skips the stdout
        // check.
        if (!stdoutIs.isEmpty()) QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), stdoutIs);
    }

    void commandLineFileShowsTheImageAfterAListFaceRun()
    {
        {
            // The inner block ends the key's lifetime before the child process starts.
            CSettingsKey key;
            key.WriteDWORD(Settings::kDisplayType, 2); // the last run ended on the list face
            key.WriteDWORD(Settings::kViewMode, 0);
        }
        QImage red(300, 200, QImage::Format_RGB32);
        red.fill(qRgb(220, 20, 30));
        const QString file = WriteFile(m_dir.path() + "/red.png", Encode(red, "png"));
        const QString shot = m_dir.path() + "/start.png";
        QProcess p;
        p.start(Exe(), {"--screenshot", shot, file});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QImage window(shot);
        QVERIFY(!window.isNull());
        // The centre pixel of the window capture must be the image's own colour, which shows that
        // the image view, not the list, was shown.
        QCOMPARE(QColor(window.pixel(window.width() / 2, window.height() / 2)), QColor(220, 20, 30));
    }

    void headlessRunsLeaveTheSettingsAsTheyWere()
    {
        // A copy of a used config folder, compared byte for byte after every headless run.
        QTemporaryDir config;
        // The test process writes settings and a recent file into a fresh folder, then switches
        // back to private settings, so nothing it writes later can change the copy.
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(config.path()));
        {
            CSettingsKey key;
            key.WriteDWORD(Settings::kDisplayType, 2);
            key.WriteDWORD(Settings::kLeftPanel, 250);
        }
        m_app->AddToRecentFileList(m_dir.path() + "/earlier.png");
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(UsePrivateSettings()));
        const auto snapshot = [&config] {
            QMap<QString, QByteArray> files;
            QDirIterator it(config.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
            {
                QFile f(it.next());
                // An unreadable file is stored as "?" so that it still takes part in the
                // comparison.
                files.insert(f.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
            }
            return files;
        };
        const auto before = snapshot();
        // An empty snapshot would make the comparison prove nothing.
        QVERIFY(!before.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VEVIVEDUDI_CONFIG_HOME", config.path());
        const QString image = m_dir.path() + "/photo one.png";
        const QList<QStringList> runs = {{"--status", image},
                                         {"--screenshot", m_dir.path() + "/s1.png", image},
                                         {"--screenshot", m_dir.path() + "/s2.png", m_dir.path()},
                                         {"--status", m_dir.path() + "/missing.png"}, // a start that fails
                                         {"--list", m_dir.path()}};
        for (const QStringList& arguments : runs)
        {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(Exe(), arguments);
            QVERIFY(p.waitForFinished(60000));
            // QMap equality compares every file name and its bytes; the failure message names the
            // run that changed something.
            QVERIFY2(snapshot() == before, qPrintable(arguments.join(' ')));
        }
    }

    void statusOfALargeImageWithLargeNeighboursEndsCleanly()
    {
        // The neighbours are still being decoded when the face is done: they are stopped and
        // waited for before the program's objects go.
        const QString folder = m_dir.path() + "/large";
        // Three 4000x3000 noise JPEGs with seeds 1 to 3 make neighbours large enough that they are
        // still decoding when the status line is done.
        for (int i = 0; i < 3; ++i) WriteFile(folder + QStringLiteral("/p%1.jpg").arg(i), NoiseJpeg(4000, 3000, quint32(i + 1)));
        // The run is repeated three times because the shutdown race may not show up on every run.
        for (int run = 0; run < 3; ++run)
        {
            QProcess p;
            p.start(Exe(), {"--status", folder + "/p1.jpg"});
            QVERIFY(p.waitForFinished(120000));
            const QString errors = QString::fromUtf8(p.readAllStandardError());
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(errors));
            QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"), qPrintable(errors));
            // p1.jpg is the second of three files in the folder, so the status line starts with
            // "2/3".
            QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith("2/3 | p1.jpg |"));
        }
    }

private:
    static QString FormatSize(const QString& path);
};

#include "foldertree/ShellText.h"
// The byte size goes through the program's own size formatter, so expected lines match its output.
QString TestDocument::FormatSize(const QString& path) { return FormatFileSize(quint64(QFileInfo(path).size()), 1); }

VEV_APP_TEST_MAIN(TestDocument)
#include "tst_document.moc"
