// The settings store: the hive, CCEReg's operations and failures, and the table's rules.
#include "TestSupport.h"

#include "app/CCEReg.h"
#include "app/Profile.h"
#include "app/SettingsTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "platform/NativeName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The section name of the program's settings as it appears in the store file; tests write it as
// "[" + kKey + "]" to build files by hand and pass it to CRegHive to read values directly.
const QString kKey = QStringLiteral("Software\\Quorvant\\VevivedUdi\\Settings");

// A second process of this test: writes `count` values named after `prefix`.
int WriteKeys(const QString& prefix, int count)
{
    // Writes the values prefix0 to prefix(count-1), each a DWORD of four bytes all equal to
    // char(i); with prefix "a" and count 150 that is a0 to a149. It returns 1 at the first refused
    // SetValue, so the parent sees a nonzero exit code rather than a missing value alone.
    for (int i = 0; i < count; ++i)
    {
        RegValue v;
        v.type = RegValue::DWord;
        v.data = QByteArray(4, char(i));
        if (!CRegHive::SetValue(kKey, prefix + QString::number(i), v)) return 1;
    }
    return 0;
}

// A second process of this test: adds a file to the recent-file list.
int AddRecent(const QString& path)
{
    // The list is read before the add so the new path is merged with what is stored; the exit code
    // is 0 only if the path ends up first.
    CRecentFileList list(4);
    list.ReadList();
    list.Add(path);
    return list.Files().value(0) == path ? 0 : 1;
}

// An unreadable file yields a marker text instead of an empty array, so a comparison with expected
// content fails rather than matching by accident.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}
} // namespace

// Runs against a private settings folder; main also uses this binary as the helper process for the
// two-writer and recent-file tests.
class TestSettings : public QObject
{
    Q_OBJECT
    QString m_root;

private Q_SLOTS:
    // m_root is the folder UsePrivateSettings returns; every store path below is built under it,
    // as <root>/Quorvant/VevivedUdi.conf for the program's own keys and VevivedUdi-other.conf for
    // the rest.
    void initTestCase() { m_root = UsePrivateSettings(); }
    // Runs before each test function and each data row: both store files are removed so no value
    // leaks from an earlier test, and the config home is set back to m_root because some tests
    // point it elsewhere and a failed check returns before they restore it.
    void init()
    {
        QFile::remove(m_root + "/Quorvant/VevivedUdi.conf");
        QFile::remove(m_root + "/Quorvant/VevivedUdi-other.conf");
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(m_root));
    }

    void absentValuesKeepDefaults()
    {
        CSettingsKey key;
        // init removed the file, yet the key counts as open.
        QVERIFY(key.IsOpen()); // created on demand
        QVERIFY(!key.ReadDWORD(Settings::kViewMode));
        QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(0));
        QVERIFY(!key.ReadString(Settings::kCopyFolder));
        CCEReg reg;
        HKEY k = reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, false);
        QVERIFY(k);
        // v and s start with other values so the checks prove a failed read clears them to 0 and
        // empty instead of leaving them as they were.
        DWORD v = 77;
        QVERIFY(!reg.GetDWORD(k, "nothing", v));
        QCOMPARE(v, DWORD(0)); // a failed read yields 0
        QString s = "x";
        QVERIFY(!reg.GetString(k, "nothing", s));
        QVERIFY(s.isEmpty());
        reg.CloseKey(k);
    }

    void valuesRoundTripAndPersist()
    {
        {
            // The writes happen in an inner scope, so this key is gone before a new one reads; the
            // values must come from the store, not from the object.
            CSettingsKey key;
            QVERIFY(key.WriteDWORD(Settings::kLeftPanel, 320));
            // 0xFFFFFFFF is the top of the DWORD range and must come back whole.
            QVERIFY(key.WriteDWORD(Settings::kOnTop, 0xFFFFFFFF));
            // The text holds non-ASCII letters, '=', brackets and a newline, the characters the
            // store's name=type:value and [section] lines are built from.
            QVERIFY(key.WriteString(Settings::kCopyFolder, QString::fromUtf8("/home/ü/Bilder = [neu]\nx")));
        }
        CSettingsKey again;
        QCOMPARE(*again.ReadDWORD(Settings::kLeftPanel), DWORD(320));
        QVERIFY(Settings::Flag(*again.ReadDWORD(Settings::kOnTop))); // all bits set counts as on
        QCOMPARE(*again.ReadString(Settings::kCopyFolder), QString::fromUtf8("/home/ü/Bilder = [neu]\nx"));
    }

    // stored is a qint64 so a value such as 0xFFFFFF9C fits as written; tableRules casts it to a
    // DWORD.
    void tableRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("lpanel 50") << "lpanel" << qint64(50) << 200;
        QTest::newRow("lpanel 320") << "lpanel" << qint64(320) << 320;
        // 0xFFFFFF9C is -100 as a signed 32-bit number; the expected 200 shows it is not taken as
        // the huge unsigned value, which AtLeast would otherwise pass.
        QTest::newRow("lpanel negative") << "lpanel" << qint64(0xFFFFFF9C) << 200;
        QTest::newRow("lpanel absent") << "lpanel" << qint64(0) << 200;
        // These rows give 0 to 1, 250 to 100 and 55 to 55: the quality is held within 1 to 100.
        QTest::newRow("iqdef 0") << "iqdef" << qint64(0) << 1;
        QTest::newRow("iqdef 250") << "iqdef" << qint64(250) << 100;
        QTest::newRow("iqdef 55") << "iqdef" << qint64(55) << 55;
        // vi 7 falls back to 0 while 2 is kept; dtype 0 becomes 1 while 1 and 2 are kept.
        QTest::newRow("vi 7") << "vi" << qint64(7) << 0;
        QTest::newRow("vi 2") << "vi" << qint64(2) << 2;
        QTest::newRow("dtype 2") << "dtype" << qint64(2) << 2;
        QTest::newRow("dtype 0") << "dtype" << qint64(0) << 1;
        QTest::newRow("dtype 1") << "dtype" << qint64(1) << 1;
    }
    void tableRules()
    {
        QFETCH(QString, rule);
        QFETCH(qint64, stored);
        QFETCH(int, expected);
        // got starts at -1 so a rule name none of the branches knows fails the comparison.
        const DWORD v = DWORD(stored);
        int got = -1;
        if (rule == "lpanel") got = Settings::AtLeast(Settings::kMinLeftPaneWidth, v);
        else if (rule == "iqdef") got = Settings::JpegQualityOf(v);
        else if (rule == "vi") got = Settings::ViewModeOf(v);
        else if (rule == "dtype") got = Settings::DisplayTypeOf(v);
        QCOMPARE(got, expected);
    }

    void wrongTypesUseFirstFourBytes()
    {
        CCEReg reg;
        HKEY k = reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, true);
        QVERIFY(reg.SetString(k, "short", "AB"));
        QVERIFY(reg.SetString(k, "long", "a long text"));
        DWORD v = 0;
        QVERIFY(reg.GetDWORD(k, "short", v));
        // The text "AB" is read as its bytes 0x41 0x42 in little-endian order, giving 0x4241.
        QCOMPARE(v, DWORD('A' | ('B' << 8)));
        QVERIFY(!reg.GetDWORD(k, "long", v)); // longer than the 4-byte buffer: the read fails
        QCOMPARE(v, DWORD(0));
        reg.CloseKey(k);
    }

    void corruptStoreGivesDefaultsAndStaysUsable()
    {
        // The text holds a NUL byte, so its length is taken from sizeof less the terminator; a
        // C-string length would stop at the first byte.
        static const char raw[] = "\x00\xff\n[Software\\Quorvant\\VevivedUdi\\Settings]\nvi=dword:zz\n"
                                  "lpanel=dword:00000140\ngarbage line\n\xfe\xfe=sz\nfpanel=hex:0g\n[unterminated\n";
        const QByteArray junk(raw, sizeof raw - 1);
        WriteFile(m_root + "/Quorvant/VevivedUdi.conf", junk);
        {
            CSettingsKey key;
            QVERIFY(key.IsOpen());
            QVERIFY(!key.ReadDWORD(Settings::kViewMode));
            // 00000140 is hex for 320; the valid line survives the junk around it.
            QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(320)); // what survived is read
            // A write into the damaged store must work and be readable by a new key afterwards.
            QVERIFY(key.WriteDWORD(Settings::kViewMode, 2));
        }
        CSettingsKey again;
        QCOMPARE(*again.ReadDWORD(Settings::kViewMode), DWORD(2));
        QCOMPARE(again.ReadDWORDOr0(Settings::kLeftPanel), DWORD(320));

        // A truncated file (cut in the middle of a line) still yields what is complete.
        WriteFile(m_root + "/Quorvant/VevivedUdi.conf",
                  "[Software\\Quorvant\\VevivedUdi\\Settings]\nlpanel=dword:00000140\nvi=dwo");
        // The file ends in the middle of "vi=dwo": the complete lpanel line still reads as 320 and
        // the cut value reads as absent.
        CSettingsKey cut;
        QCOMPARE(cut.ReadDWORDOr0(Settings::kLeftPanel), DWORD(320));
        QVERIFY(!cut.ReadDWORD(Settings::kViewMode));
    }

    void unwritableStoreDropsWritesQuietly()
    {
        // The store's folder cannot be created: a file stands where it should be.
        const QString blocked = m_root + "/blocked";
        // A regular file at the config home makes the Quorvant folder impossible to create.
        WriteFile(blocked, "not a folder");
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(blocked));
        CCEReg reg;
        // init sets the config home back for the next test.
        QVERIFY(!reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, true)); // null key
        CSettingsKey key;
        QVERIFY(!key.IsOpen());
        QVERIFY(!key.WriteDWORD(Settings::kViewMode, 1));
        QVERIFY(!key.ReadDWORD(Settings::kViewMode));
    }

    void twoProcessesKeepEachOthersValues()
    {
        const int n = 150;
        QProcess a, b;
        // The test binary starts itself twice; main sends --write-keys to WriteKeys. Both write
        // 150 values into one section at once, and all 300 must be present afterwards, so neither
        // writer's save may drop the other's values.
        a.start(QCoreApplication::applicationFilePath(), {"--write-keys", "a", QString::number(n)});
        b.start(QCoreApplication::applicationFilePath(), {"--write-keys", "b", QString::number(n)});
        QVERIFY(a.waitForFinished(120000) && b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        for (const char* prefix : {"a", "b"})
            for (int i = 0; i < n; ++i)
                QVERIFY2(CRegHive::GetValue(kKey, prefix + QString::number(i)), qPrintable(prefix + QString::number(i)));
    }

    // Two files that cannot be opened for reading: mode 0200 allows only writing by the owner, and
    // a symbolic link to itself cannot be followed.
    void storeThatCannotBeReadIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("mode 0200") << "mode";
        QTest::newRow("a link to itself") << "loop";
    }
    void storeThatCannotBeReadIsLeftAsItWas()
    {
        QFETCH(QString, how);
        const QString file = m_root + "/Quorvant/VevivedUdi.conf";
        const QByteArray stored = "[Software\\Quorvant\\VevivedUdi\\Settings]\nlpanel=dword:00000140\n";
        if (how == "mode")
        {
            // Permission bits do not stop root from reading, so the case would not hold there.
            if (::geteuid() == 0) QSKIP("root reads a file of mode 0200");
            WriteFile(file, stored);
            QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
        }
        else
        {
            QDir().mkpath(m_root + "/Quorvant");
            // Creates a symbolic link at file whose target is file.
            QVERIFY(QFile::link(file, file));
        }
        {
            // Three ways of writing are each refused: through CSettingsKey, CRegHive::SetValue and
            // CRegHive::CreateKey.
            CSettingsKey key;
            QVERIFY(!key.WriteDWORD(Settings::kViewMode, 1));
        }
        RegValue v;
        v.type = RegValue::DWord;
        v.data = QByteArray(4, 0);
        QVERIFY(!CRegHive::SetValue(kKey, "vi", v));
        QVERIFY(!CRegHive::CreateKey(kKey + "\\More"));
        if (how == "mode")
        {
            // Reading is allowed again only so Bytes can compare; the content must be what was
            // written before.
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(Bytes(file), stored);
        }
        else
            QCOMPARE(QFileInfo(file).symLinkTarget(), file);
    }

    void largeStoresAndValuesKeepEveryByte()
    {
        // A store larger than any read limit keeps what lies beyond it when one value changes.
        const QString file = m_root + "/Quorvant/VevivedUdi.conf";
        // 9 << 20 is 9437184 bytes of 'x'; in hex that is 18874368 characters on one line.
        const QByteArray blob = QByteArray(9 << 20, 'x').toHex();
        WriteFile(file, "[" + kKey.toUtf8() + "]\nblob=hex:" + blob + "\ntail=sz:kept\n");
        RegValue v;
        v.type = RegValue::DWord;
        v.data = QByteArray(4, 7);
        // Writing one new value rewrites the store; the long line and the one after it must still
        // be there byte for byte.
        QVERIFY(CRegHive::SetValue(kKey, "after", v));
        const QByteArray stored = Bytes(file);
        QVERIFY(stored.contains("blob=hex:" + blob + "\n"));
        QVERIFY(stored.contains("\ntail=sz:kept\n"));

        // Texts with leading and trailing spaces come back as they were written.
        QFile::remove(file);
        CCEReg reg;
        HKEY k = reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, true);
        QVERIFY(k);
        // Value names and texts with leading and trailing spaces or a tab must not be trimmed by
        // the line format.
        QVERIFY(reg.SetString(k, "trailing", "/photos/name ends in a space "));
        QVERIFY(reg.SetString(k, " leading", "\t two  "));
        QString text;
        QVERIFY(reg.GetString(k, "trailing", text));
        QCOMPARE(text, QString("/photos/name ends in a space "));
        QVERIFY(reg.GetString(k, " leading", text));
        QCOMPARE(text, QString("\t two  "));
        reg.CloseKey(k);
    }

    void locationFollowsXdgConfigHome()
    {
        // Without the program's own override, the store is placed under XDG_CONFIG_HOME.
        qunsetenv("VEVIVEDUDI_CONFIG_HOME");
        QTemporaryDir xdg;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.path()));
        {
            CSettingsKey key;
            QVERIFY(key.WriteDWORD(Settings::kDisplayType, 2));
        }
        QVERIFY(QFile::exists(xdg.path() + "/Quorvant/VevivedUdi.conf"));
        // Keys outside the program's own go to a file of their own.
        CCEReg reg;
        // A key outside the program's section goes to the -other file beside the main one.
        HKEY desk = reg.OpenKey(HKEY_CURRENT_USER, "Control Panel\\Desktop", true);
        QVERIFY(reg.SetString(desk, "WallpaperStyle", "2"));
        reg.CloseKey(desk);
        QVERIFY(QFile::exists(xdg.path() + "/Quorvant/VevivedUdi-other.conf"));
        // The override is restored for later tests; the temporary folder is deleted when xdg
        // leaves scope.
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(m_root));
    }

    void unusableStoreGivesDefaultsAndIsNeverWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "fifo";
        QTest::newRow("link to /dev/zero") << "/dev/zero";
        QTest::newRow("link to /dev/urandom") << "/dev/urandom";
        QTest::newRow("larger than the limit") << "huge";
    }
    void unusableStoreGivesDefaultsAndIsNeverWritten()
    {
        QFETCH(QString, kind);
        const QString file = m_root + "/Quorvant/VevivedUdi.conf";
        const QByteArray native = QFile::encodeName(file);
        QDir().mkpath(m_root + "/Quorvant");
        // A reader opening a FIFO with no writer could wait forever, so this row checks that reads
        // return at once.
        if (kind == "fifo") QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (kind == "huge")
        {
            // Sparse: a valid start, then more than the limit of nothing.
            WriteFile(file, "[" + kKey.toUtf8() + "]\nlpanel=dword:00000140\n");
            // truncate extends the file sparsely, one byte past kMaxFileBytes: a valid start
            // followed by zeros.
            QCOMPARE(::truncate(native.constData(), CRegHive::kMaxFileBytes + 1), 0);
        }
        else QVERIFY(QFile::link(kind, file));
        // lstat looks at the entry itself, not where a link points, so comparing inode, mode and
        // size shows the path was not replaced.
        struct stat before;
        QCOMPARE(::lstat(native.constData(), &before), 0);
        {
            // Reads return at once with nothing; writes are refused.
            CSettingsKey key;
            QVERIFY(!key.ReadDWORD(Settings::kLeftPanel));
            QVERIFY(!key.WriteDWORD(Settings::kViewMode, 1));
        }
        // The recent list still works in memory while its store cannot be used.
        CRecentFileList recent(4);
        recent.ReadList();
        recent.Add("/photos/a.jpg"); // the menu still follows
        QCOMPARE(recent.Files(), QStringList{"/photos/a.jpg"});
        struct stat after;
        QCOMPARE(::lstat(native.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        const QStringList problems = CRegHive::Problems();
        // Each row must be reported once in Problems with the file's path and its reason, however
        // many reads and writes happened.
        const QString why = kind == "huge" ? "is larger than 64 MiB" : "is not a regular file";
        QVERIFY2(std::count_if(problems.begin(), problems.end(),
                               [&](const QString& p) { return p.contains(file) && p.contains(why); }) == 1,
                 qPrintable(problems.join('\n')));
        // The entry is removed so the next row can create its own at the same path.
        QFile::remove(file);
    }

    void startUpWithAnUnusableStoreSaysSoOnce()
    {
        // The program itself: a pipe as its settings file neither stops nor is replaced.
        const QString file = m_root + "/Quorvant/VevivedUdi.conf";
        QDir().mkpath(m_root + "/Quorvant");
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        const QString image = m_root + "/shown.png";
        QImage pixels(8, 8, QImage::Format_RGB32);
        pixels.fill(Qt::red);
        QVERIFY(pixels.save(image));
        QProcess p;
        // The program's path comes from VEVIVEDUDI_EXE; it must start, show the image and exit
        // with 0 although its settings file is a pipe.
        p.start(qEnvironmentVariable("VEVIVEDUDI_EXE"), {"--status", image});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Exactly one report on stderr, however many times the store is touched.
        QCOMPARE(err.count("is not a regular file"), 1);
        // The path still exists and is still not a regular file: the pipe was left in place.
        QVERIFY(QFileInfo(file).isFile() == false && QFileInfo(file).exists());
        QFile::remove(file);
    }

    void valuesAndUnknownLinesSurviveASave()
    {
        const QString file = m_root + "/Quorvant/VevivedUdi.conf";
        // The file mixes a line outside any section, raw non-UTF-8 bytes 0xE9 and 0xFF, an escaped
        // \x5b, a comment line, a line the program cannot parse, a bad DWORD and a second section.
        const QByteArray stored = "stray line before any key\n"
                                  "[" + kKey.toUtf8() + "]\n"
                                  "folder=sz:/photos/caf\xe9 \xff\\x5b\n"
                                  "; a note of the user's\n"
                                  "  odd = line \xfe the program does not know\n"
                                  "vi=dword:nothex\n"
                                  "[Software\\Quorvant\\VevivedUdi\\Other]\n"
                                  "kept=sz:\xc3\xbc\n";
        WriteFile(file, stored);
        CCEReg reg;
        HKEY k = reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, false);
        QVERIFY(k);
        QString text;
        QVERIFY(reg.GetString(k, Settings::kCopyFolder, text));
        // FromText gives back the file's own bytes, with the escaped \x5b read as '['.
        QCOMPARE(NativeName::FromText(text), QByteArray("/photos/caf\xe9 \xff["));
        QVERIFY(reg.SetDWORD(k, Settings::kLeftPanel, 300));
        QVERIFY(reg.SetString(k, "written", text)); // written back as the same bytes
        reg.CloseKey(k);
        const QByteArray after = Bytes(file);
        for (const QByteArray& line : {QByteArray("stray line before any key\n"), QByteArray("; a note of the user's\n"),
                                       QByteArray("  odd = line \xfe the program does not know\n"), QByteArray("vi=dword:nothex\n"),
                                       QByteArray("kept=sz:\xc3\xbc\n")})
            QVERIFY2(after.contains(line), after.constData());
        // 300 is stored as the eight hex digits 0000012c.
        QVERIFY2(after.contains("lpanel=dword:0000012c\n"), after.constData());
        const auto written = CRegHive::GetValue(kKey, "written");
        QVERIFY(written);
        QCOMPARE(written->data, QByteArray("/photos/caf\xe9 \xff["));
        QCOMPARE(CRegHive::GetValue(kKey, Settings::kCopyFolder)->data, written->data);
        const auto kept = CRegHive::GetValue("Software\\Quorvant\\VevivedUdi\\Other", "kept");
        QVERIFY(kept);
        QCOMPARE(kept->data, QByteArray("\xc3\xbc"));
    }

    void storeInAFolderWhoseNameIsNotText()
    {
        // The settings folder named by bytes that are not UTF-8, beside its look-alike.
        const QByteArray base = QFile::encodeName(m_root);
        // 0xFF alone is not valid UTF-8; twin is the UTF-8 of the replacement character, the name
        // a lossy conversion of that byte would give. The store must land in real and nothing in
        // twin.
        const QByteArray real = base + "/cfg-\xff", twin = base + "/cfg-\xef\xbf\xbd";
        QCOMPARE(::mkdir(real.constData(), 0700), 0);
        QCOMPARE(::mkdir(twin.constData(), 0700), 0);
        qputenv("VEVIVEDUDI_CONFIG_HOME", real);
        {
            CSettingsKey key;
            QVERIFY(key.WriteDWORD(Settings::kLeftPanel, 333));
            QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(333));
        }
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(m_root));
        struct stat st;
        QCOMPARE(::stat(real + "/Quorvant/VevivedUdi.conf", &st), 0);
        QVERIFY(::stat(twin + "/Quorvant", &st) != 0);
    }

    void storeChangedByAnotherWriterIsReadAgain()
    {
        // Parsed once per state of the file: a change made behind the program's back counts.
        CSettingsKey key;
        // 300 is 0x12c in the file.
        QVERIFY(key.WriteDWORD(Settings::kLeftPanel, 300));
        QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(300));
        const QString file = m_root + "/Quorvant/VevivedUdi.conf";
        QByteArray text = Bytes(file);
        // 0x12d is 301 with the same length, and the file is written in place, so size and inode
        // stay and only the modified time can show the change.
        text.replace("lpanel=dword:0000012c", "lpanel=dword:0000012d"); // same size, same inode
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(text), text.size());
        // As an editor saving a moment later would leave it (the clock's tick may not have passed).
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(301));
    }

    void recentFilesOfTwoWindowsAreMerged()
    {
        // Both windows read the list at start; each adds its own file.
        CRecentFileList first(4), second(4);
        first.ReadList();
        second.ReadList();
        first.Add("/photos/first.jpg");
        second.Add("/photos/second.jpg");
        // second read the list before first added, yet shows first.jpg, so Add merges with what is
        // stored, not only with its own copy.
        QCOMPARE(second.Files(), QStringList({"/photos/second.jpg", "/photos/first.jpg"}));
        // Another process adds while this list is stale.
        QProcess other;
        // The other process adds its file while first's copy is stale.
        other.start(QCoreApplication::applicationFilePath(), {"--add-recent", "/photos/other process.jpg"});
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);
        first.Add("/photos/third.jpg");
        // first adds third.jpg and removes its own entry; the stored list keeps the other
        // process's entry, giving third, other, second.
        first.Remove(first.Files().indexOf("/photos/first.jpg"));
        CRecentFileList read(4);
        read.ReadList();
        QCOMPARE(read.Files(), QStringList({"/photos/third.jpg", "/photos/other process.jpg", "/photos/second.jpg"}));
        QCOMPARE(first.Files(), read.Files());
    }

    void unchangedWritesLeaveTheFileAlone()
    {
        // Every write replaces the file (a new inode): one that changes nothing must not, as a
        // start on the file listed first and an exit with nothing changed do not.
        const QByteArray file = QFile::encodeName(m_root + "/Quorvant/VevivedUdi.conf");
        auto inode = [&] {
            struct stat st{};
            return ::stat(file.constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        RegValue v{RegValue::DWord, QByteArray("\x01\0\0\0", 4)};
        // The first value and the first recent entry create the file whose inode is taken as the
        // baseline.
        QVERIFY(CRegHive::SetValue(kKey, "Same", v));
        CRecentFileList list(4);
        list.Add("/photos/a.jpg");
        const ino_t written = inode();
        QVERIFY(written != 0);
        // The same value and the same recent entry at the top again change nothing, so the inode
        // must stay.
        QVERIFY(CRegHive::SetValue(kKey, "Same", v));
        list.Add("/photos/a.jpg");
        QCOMPARE(inode(), written);
        // A changed value and a new recent entry each rewrite the file, giving a new inode.
        v.data[0] = 2;
        QVERIFY(CRegHive::SetValue(kKey, "Same", v));
        QVERIFY(inode() != written);
        const ino_t second = inode();
        list.Add("/photos/b.jpg");
        QVERIFY(inode() != second);
        CRecentFileList read(4);
        read.ReadList();
        QCOMPARE(read.Files(), QStringList({"/photos/b.jpg", "/photos/a.jpg"}));
        QCOMPARE(CRegHive::GetValue(kKey, "Same")->data, QByteArray("\x02\0\0\0", 4));
    }

    void recentFileListKeepsFourNewestFirst()
    {
        CRecentFileList list(4);
        // Six adds into room for four, with "/A.jpg" a different entry from "/a.jpg": a; b,a;
        // c,b,a; A,c,b,a; e,A,c,b with a dropped; then b moves to the front, giving b,e,A,c.
        for (const char* f : {"/a.jpg", "/b.jpg", "/c.jpg", "/A.jpg", "/e.jpg", "/b.jpg"}) list.Add(f);
        // The list is written explicitly before a new list reads it back.
        list.WriteList();
        CRecentFileList read(4);
        read.ReadList();
        QCOMPARE(read.Files(), QStringList({"/b.jpg", "/e.jpg", "/A.jpg", "/c.jpg"}));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The helper modes are checked before the test runs, so a child started with --write-keys or
    // --add-recent only does that work and returns its result as the exit code.
    if (argc == 4 && qstrcmp(argv[1], "--write-keys") == 0) return WriteKeys(QString::fromLatin1(argv[2]), atoi(argv[3]));
    if (argc == 3 && qstrcmp(argv[1], "--add-recent") == 0) return AddRecent(QString::fromUtf8(argv[2]));
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings.moc"
