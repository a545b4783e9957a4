// File size and date texts, and identifier-list arithmetic.
#include "TestSupport.h"

#include "platform/ShellPidl.h"
#include "foldertree/ShellText.h"

#include <QtTest>

class TestShellText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Whole multiples of 1024 print without decimals and anything else with one, so 1024 gives "1
    // KB" but 1025 gives "1.0 KB"; 1048575 is just under 1 MiB, so it stays in KB and is rounded
    // to 1024.0.
    void formatFileSize_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << quint64(0) << "0 bytes";
        QTest::newRow("1023") << quint64(1023) << "1023 bytes";
        QTest::newRow("1024") << quint64(1024) << "1 KB";
        QTest::newRow("1025") << quint64(1025) << "1.0 KB";
        QTest::newRow("1536") << quint64(1536) << "1.5 KB";
        QTest::newRow("1048575") << quint64(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << quint64(1048576) << "1 MB";
        QTest::newRow("1572864") << quint64(1572864) << "1.5 MB";
        // MB is the largest unit used here: 4 GiB minus one byte prints as 4096.0 MB, not in a
        // larger unit.
        QTest::newRow("4294967295") << quint64(4294967295ULL) << "4096.0 MB";
        QTest::newRow("4 GiB exactly") << quint64(4294967296ULL) << "4096 MB";
        // The extra byte is lost once the size is held in single precision, so 6 GiB + 1 reads as
        // a whole 6144 MB, while the extra KiB on the last row survives and brings back the
        // decimal.
        QTest::newRow("6 GiB + 1 rounds in single precision") << quint64(6442450945ULL) << "6144 MB";
        QTest::newRow("6.5 GiB") << quint64(6979321856ULL) << "6656 MB";
        QTest::newRow("6.5 GiB + 1 KiB") << quint64(6979322880ULL) << "6656.0 MB";
    }
    void formatFileSize()
    {
        QFETCH(quint64, size);
        QFETCH(QString, text);
        // The second argument stays 1 in every row.
        QCOMPARE(FormatFileSize(size, 1), text);
    }

    void makeDateTimeFormat_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("US") << "M/d/yyyy h:mm:ss tt" << "%#m/%#d/%Y %I:%M:%S %p";
        QTest::newRow("German") << "dd.MM.yyyy HH:mm:ss" << "%d.%m.%Y %H:%M:%S";
        QTest::newRow("only first day form") << "dddd dd" << "%A dd";
        QTest::newRow("month names") << "d MMMM yy" << "%#d %B %y";
        QTest::newRow("short month") << "dd-MMM-yyyy H:mm" << "%d-%b-%Y %H:%M";
        QTest::newRow("m at end") << "yyyy h:m" << "%Y %I:%M";
        QTest::newRow("m at start") << "m yyyy" << "%M %Y";
        QTest::newRow("lone m in the middle stops minutes") << "h:m:ss" << "%I:m:%S";
    }
    void makeDateTimeFormat()
    {
        QFETCH(QString, picture);
        QFETCH(QString, pattern);
        QCOMPARE(MakeDateTimeFormat(picture), pattern);
        // The built pattern is also left in g_strDateTimeFormat, so each row overwrites the one
        // before.
        QCOMPARE(g_strDateTimeFormat, pattern);
    }

    void formatDateTime()
    {
        const QDateTime t(QDate(2024, 3, 7), QTime(15, 4, 9));
        const QLocale c = QLocale::c();
        QCOMPARE(FormatDateTime(t, "%#m/%#d/%Y %I:%M:%S %p", c), QString("3/7/2024 03:04:09 PM"));
        QCOMPARE(FormatDateTime(t, "%d.%m.%y %H:%M", c), QString("07.03.24 15:04"));
        QCOMPARE(FormatDateTime(t, "%A %b 100%%", c), QString("Thursday Mar 100%"));
        QVERIFY(!LocaleDateTimePicture(QLocale(QLocale::English, QLocale::UnitedStates)).contains("AP"));
    }

    void pidlArithmetic()
    {
        CShellPidl a(PidlFromElement("Fone"));
        CShellPidl b(PidlFromElement("Ftwo!"));
        // PidlSize counts each element as its bytes plus 2 and leaves out the closing terminator:
        // "Fone" gives 4 + 2 = 6, and adding "Ftwo!" (5 + 2) gives 13.
        QCOMPARE(PidlSize(a.Get()), 6u);
        QCOMPARE(PidlSize(nullptr), 0u);
        CShellPidl ab(PidlConcat(a.Get(), b.Get()));
        QCOMPARE(PidlSize(ab.Get()), 13u);
        QCOMPARE(PidlElements(ab.Get()), QList<QByteArray>({"Fone", "Ftwo!"}));
        QCOMPARE(PidlElements(PidlLast(ab.Get())), QList<QByteArray>({"Ftwo!"}));
        QCOMPARE(PidlElements(PidlNext(ab.Get())), QList<QByteArray>({"Ftwo!"}));
        QVERIFY(!PidlNext(b.Get()));
        QCOMPARE(PidlLast(a.Get()), a.Get()); // no second element: the list itself
        QVERIFY(!PidlConcat(nullptr, nullptr));
        // A NULL tail from PidlLast joined to a NULL head gives NULL rather than an allocation.
        CShellPidl empty(PidlConcat(nullptr, PidlLast(nullptr)));
        QVERIFY(!empty.Get());
        // NULL and an empty list give a new empty list of 2 bytes.
        CShellPidl made(PidlConcat(nullptr, PidlNext(ab.Get())));
        // Only the copied tail is counted: 5 + 2 = 7 bytes.
        QCOMPARE(PidlSize(made.Get()), 7u);
        CShellPidl emptyList(static_cast<LPITEMIDLIST>(CShellAllocator::Alloc(2)));
        std::memset(emptyList.Get(), 0, 2);
        CShellPidl fromEmpty(PidlConcat(nullptr, emptyList.Get()));
        QVERIFY(fromEmpty.Get());
        QCOMPARE(PidlSize(fromEmpty.Get()), 0u);
        // The 2 allocated bytes are the terminator that PidlSize leaves out.
        QCOMPARE(CShellAllocator::GetSize(fromEmpty.Get()), size_t(2));
        QVERIFY(!PidlNext(emptyList.Get()));
        QCOMPARE(PidlLast(emptyList.Get()), emptyList.Get());
        // Copies own their bytes; the allocator is held only around each use.
        CShellPidl copy = ab;
        QVERIFY(copy.Get() != ab.Get());
        QCOMPARE(PidlElements(copy.Get()), PidlElements(ab.Get()));
        QCOMPARE(CShellAllocator::RefCount(), 0);
    }

    void shellString()
    {
        CShellString s;
        CShellPidl rel(PidlFromElement(QByteArray("F") + "name"));
        STRRET* r = s.PrepareStrRet(rel.Get(), STRRET_WSTR);
        SetStrRet(r, QString::fromUtf8("Bilder ü"));
        QCOMPARE(s.ToString(), QString::fromUtf8("Bilder ü"));
        // The offset counts from the start of rel's bytes: the 2 bytes the element adds, plus the
        // "F", make 3.
        r = s.PrepareStrRet(rel.Get(), STRRET_OFFSET);
        r->uOffset = 3; // points at "name" inside the kept list
        QCOMPARE(s.ToString(), QString("name"));
        // Type 9 is neither of the two kinds used above, and it gives an empty string.
        r = s.PrepareStrRet(rel.Get(), 9);
        QCOMPARE(s.ToString(), QString());
    }
};

VEV_GUILESS_TEST_MAIN(TestShellText)
#include "tst_shelltext.moc"
