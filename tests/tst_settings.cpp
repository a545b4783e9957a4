// The settings store: the hive, CCEReg's operations and failures, and the table's rules.
#include "TestSupport.h"

#include "app/CCEReg.h"
#include "app/Profile.h"
#include "app/SettingsTable.h"

#include <QFile>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT
    QString m_root;

private Q_SLOTS:
    void initTestCase() { m_root = UsePrivateSettings(); }
    void init()
    {
        QFile::remove(m_root + "/Quorvant/VevivedUdi.conf");
        QFile::remove(m_root + "/Quorvant/VevivedUdi-other.conf");
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(m_root));
    }

    void absentValuesKeepDefaults()
    {
        CSettingsKey key;
        QVERIFY(key.IsOpen()); // created on demand
        QVERIFY(!key.ReadDWORD(Settings::kViewMode));
        QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(0));
        QVERIFY(!key.ReadString(Settings::kCopyFolder));
        CCEReg reg;
        HKEY k = reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, false);
        QVERIFY(k);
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
            CSettingsKey key;
            QVERIFY(key.WriteDWORD(Settings::kLeftPanel, 320));
            QVERIFY(key.WriteDWORD(Settings::kOnTop, 0xFFFFFFFF));
            QVERIFY(key.WriteString(Settings::kCopyFolder, QString::fromUtf8("/home/ü/Bilder = [neu]\nx")));
        }
        CSettingsKey again;
        QCOMPARE(*again.ReadDWORD(Settings::kLeftPanel), DWORD(320));
        QVERIFY(Settings::Flag(*again.ReadDWORD(Settings::kOnTop))); // all bits set counts as on
        QCOMPARE(*again.ReadString(Settings::kCopyFolder), QString::fromUtf8("/home/ü/Bilder = [neu]\nx"));
    }

    void tableRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("lpanel 50") << "lpanel" << qint64(50) << 200;
        QTest::newRow("lpanel 320") << "lpanel" << qint64(320) << 320;
        QTest::newRow("lpanel negative") << "lpanel" << qint64(0xFFFFFF9C) << 200;
        QTest::newRow("lpanel absent") << "lpanel" << qint64(0) << 200;
        QTest::newRow("iqdef 0") << "iqdef" << qint64(0) << 1;
        QTest::newRow("iqdef 250") << "iqdef" << qint64(250) << 100;
        QTest::newRow("iqdef 55") << "iqdef" << qint64(55) << 55;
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
        QCOMPARE(v, DWORD('A' | ('B' << 8)));
        QVERIFY(!reg.GetDWORD(k, "long", v)); // longer than the 4-byte buffer: the read fails
        QCOMPARE(v, DWORD(0));
        reg.CloseKey(k);
    }

    void corruptStoreGivesDefaultsAndStaysUsable()
    {
        static const char raw[] = "\x00\xff\n[Software\\Quorvant\\VevivedUdi\\Settings]\nvi=dword:zz\n"
                                  "lpanel=dword:00000140\ngarbage line\n\xfe\xfe=sz\nfpanel=hex:0g\n[unterminated\n";
        const QByteArray junk(raw, sizeof raw - 1);
        WriteFile(m_root + "/Quorvant/VevivedUdi.conf", junk);
        {
            CSettingsKey key;
            QVERIFY(key.IsOpen());
            QVERIFY(!key.ReadDWORD(Settings::kViewMode));
            QCOMPARE(key.ReadDWORDOr0(Settings::kLeftPanel), DWORD(320)); // what survived is read
            QVERIFY(key.WriteDWORD(Settings::kViewMode, 2));
        }
        CSettingsKey again;
        QCOMPARE(*again.ReadDWORD(Settings::kViewMode), DWORD(2));
        QCOMPARE(again.ReadDWORDOr0(Settings::kLeftPanel), DWORD(320));

        // A truncated file (cut in the middle of a line) still yields what is complete.
        WriteFile(m_root + "/Quorvant/VevivedUdi.conf",
                  "[Software\\Quorvant\\VevivedUdi\\Settings]\nlpanel=dword:00000140\nvi=dwo");
        CSettingsKey cut;
        QCOMPARE(cut.ReadDWORDOr0(Settings::kLeftPanel), DWORD(320));
        QVERIFY(!cut.ReadDWORD(Settings::kViewMode));
    }

    void unwritableStoreDropsWritesQuietly()
    {
        // The store's folder cannot be created: a file stands where it should be.
        const QString blocked = m_root + "/blocked";
        WriteFile(blocked, "not a folder");
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(blocked));
        CCEReg reg;
        QVERIFY(!reg.OpenKey(HKEY_CURRENT_USER, Settings::kSettingsKey, true)); // null key
        CSettingsKey key;
        QVERIFY(!key.IsOpen());
        QVERIFY(!key.WriteDWORD(Settings::kViewMode, 1));
        QVERIFY(!key.ReadDWORD(Settings::kViewMode));
    }

    void locationFollowsXdgConfigHome()
    {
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
        HKEY desk = reg.OpenKey(HKEY_CURRENT_USER, "Control Panel\\Desktop", true);
        QVERIFY(reg.SetString(desk, "WallpaperStyle", "2"));
        reg.CloseKey(desk);
        QVERIFY(QFile::exists(xdg.path() + "/Quorvant/VevivedUdi-other.conf"));
        qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(m_root));
    }

    void recentFileListKeepsFourNewestFirst()
    {
        CRecentFileList list(4);
        for (const char* f : {"/a.jpg", "/b.jpg", "/c.jpg", "/A.jpg", "/e.jpg", "/b.jpg"}) list.Add(f);
        list.WriteList();
        CRecentFileList read(4);
        read.ReadList();
        QCOMPARE(read.Files(), QStringList({"/b.jpg", "/e.jpg", "/A.jpg", "/c.jpg"}));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
