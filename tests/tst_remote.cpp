// Network mounts that stop answering. Stand-ins: folders listed as network mounts, and a test hook
// that blocks the reads of one of them the way a dead server blocks read(). What must hold: links
// and automounts are recognised without touching the mount, a dead mount costs its time bound once
// and then fails at once, other mounts and the shared thread pool go on, and the program ends
// while a read is still blocked.
#include "TestSupport.h"

#include "imagecontrol/ImageSource.h"
#include "platform/RemoteReads.h"
#include "platform/ShellNamespace.h"
#include "view/CFolderWatch.h"
#include "view/FolderListing.h"
#include "view/NavigationList.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

namespace
{
QAtomicInt g_deadReads;  // reads that reached the dead mount
QAtomicInt g_slowReads;
QAtomicInt g_liveReads;
QSemaphore* g_pSlowGate = new QSemaphore; // never destroyed: a blocked read may outlive the test
QSemaphore* g_pDeadGate = new QSemaphore; // never released
} // namespace

class TestRemote : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_dead, m_slow, m_live, m_auto;

    QByteArray Path(const QString& rel) const { return QFile::encodeName(m_dir.path() + "/" + rel); }
    void Link(const QString& target, const QString& at) { QVERIFY(QFile::link(target, m_dir.path() + "/" + at)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_dead = Path("dead");
        m_slow = Path("slow");
        m_live = Path("live");
        m_auto = Path("auto");
        for (const QByteArray& m : {m_dead, m_slow, m_live, m_auto})
        {
            QDir().mkpath(QFile::decodeName(m) + "/sub");
            WriteFile(QFile::decodeName(m) + "/img.png", Encode(TestImage(40, 30, QImage::Format_RGB32), "png"));
        }
        CShellNamespace::SetTestMounts({{m_dead, "fuse.sshfs", "host:/dead"},
                                        {m_slow, "cifs", "//host/slow"},
                                        {m_live, "nfs4", "host:/live"},
                                        {m_auto, "autofs", "systemd-1"}});
        const QByteArray dead = m_dead, slow = m_slow, live = m_live;
        CRemoteReads::SetTestHook([dead, slow, live](const QByteArray& mount) {
            if (mount == live) g_liveReads.ref();
            if (mount == dead)
            {
                g_deadReads.ref();
                g_pDeadGate->acquire();
            }
            else if (mount == slow)
            {
                g_slowReads.ref();
                g_pSlowGate->acquire();
            }
        });
    }

    void linksAndAutomountsAreRemoteWithoutTouchingThem_data()
    {
        QTest::addColumn<QString>("link");   // created under the test folder, empty for none
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("asked");  // relative to the test folder
        QTest::addColumn<int>("type");
        QTest::newRow("the mount") << "" << "" << "dead/sub" << int(DRIVE_REMOTE);
        QTest::newRow("absolute link") << "nas" << m_dir.path() + "/dead" << "nas/sub/deeper" << int(DRIVE_REMOTE);
        QTest::newRow("relative link") << "rel" << "dead/sub" << "rel" << int(DRIVE_REMOTE);
        QTest::newRow("link to a link") << "twice" << m_dir.path() + "/nas" << "twice/x" << int(DRIVE_REMOTE);
        QTest::newRow("under an automount") << "" << "" << "auto/sub" << int(DRIVE_REMOTE);
        QTest::newRow("link out of a folder") << "up" << "../" + QFileInfo(m_dir.path()).fileName() + "/dead" << "up"
                                              << int(DRIVE_REMOTE);
        QTest::newRow("local link") << "here" << m_dir.path() + "/plain" << "here/x" << -1;
        QTest::newRow("link loop") << "loop" << m_dir.path() + "/loop" << "loop/x" << -1;
    }
    void linksAndAutomountsAreRemoteWithoutTouchingThem()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, asked);
        QFETCH(int, type);
        if (!link.isEmpty()) Link(target, link);
        const int found = CShellNamespace::DriveType(Path(asked));
        if (type < 0) QVERIFY(found != DRIVE_REMOTE);
        else QCOMPARE(found, type);
        QCOMPARE(g_deadReads.loadRelaxed(), 0);
    }

    void aDeadMountCostsItsBoundOnceThenFailsAtOnce()
    {
        QList<QByteArray> names;
        QVERIFY(!CShellNamespace::ListSubFolders(m_dead, names, 300));
        QCOMPARE(g_deadReads.loadRelaxed(), 1);
        QVERIFY(CRemoteReads::IsStuck(m_dead));
        // Later reads of it, the tree's and the list's, never queue behind the stuck one.
        QVERIFY(!CShellNamespace::ListSubFolders(m_dead + "/sub", names, 60000));
        FileItemList items;
        QVERIFY(!Listing::ReadFolder(QFile::decodeName(m_dead), 0, QString(), &items, 60000));
        QVERIFY(!CShellNamespace::ListSubFolders(Path("nas"), names, 60000));
        QCOMPARE(g_deadReads.loadRelaxed(), 1);
        // Other mounts answer, and the shared pool was never used for the dead one.
        QVERIFY(CShellNamespace::ListSubFolders(m_live, names, 10000));
        QCOMPARE(names, QList<QByteArray>{"sub"});
        QVERIFY(Listing::ReadFolder(QFile::decodeName(m_live), 0, QString(), &items, 10000));
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0]->name, QString("img.png"));
        QVERIFY(items[0]->isImage);
        QCOMPARE(items[0]->properties, QString("40x30x24b"));
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    // What the window itself reads of a network file goes through the mount's thread: opening
    // an image, stepping onto one, the stepping list, the refresh and the watch. A mount known
    // stuck costs nothing more; a live one shows its images.
    void theWindowsReadsOfNetworkFiles()
    {
        QList<QByteArray> names;
        CShellNamespace::ListSubFolders(m_dead, names, 300);
        QVERIFY(CRemoteReads::IsStuck(m_dead));
        const int deadReads = g_deadReads.loadRelaxed();
        const QString dead = QFile::decodeName(m_dead), live = QFile::decodeName(m_live);
        CImageSource source;
        source.SetDecodeOnWorker(true);
        QString error;
        QVERIFY(!source.Open(dead + "/img.png", 1, &error));
        QCOMPARE(error, QString("The network drive does not answer."));
        QVERIFY(Navigation::BuildNames(dead).isEmpty());
        QVERIFY(!CRemoteReads::Exists(dead + "/img.png"));
        Listing::FolderChanges changes;
        QVERIFY(!Listing::CompareFolder(dead, {}, &changes));
        FileItemList items;
        QVERIFY(!Listing::ReadEntries(dead, {"img.png"}, 0, QString(), &items));
        CFolderWatch watch;
        watch.SetFolders({dead});
        QVERIFY(watch.Folders().isEmpty());
        QCOMPARE(g_deadReads.loadRelaxed(), deadReads);

        const int liveReads = g_liveReads.loadRelaxed();
        QVERIFY2(source.Open(live + "/img.png", 1, &error), qPrintable(error));
        QCOMPARE(source.UprightSize(), QSize(40, 30));
        QCOMPARE(source.FullImage(&error).size(), QSize(40, 30));
        QCOMPARE(Navigation::BuildNames(live), QStringList{"img.png"});
        QVERIFY(CRemoteReads::Exists(live + "/img.png"));
        QVERIFY(Listing::CompareFolder(live, {}, &changes));
        QCOMPARE(changes.added.size(), 2);
        QVERIFY(Listing::ReadEntries(live, {"img.png"}, 0, QString(), &items));
        QCOMPARE(items.size(), size_t(1));
        QVERIFY(items[0]->isImage);
        watch.SetFolders({live});
        QCOMPARE(watch.Folders(), QStringList{live});
        QCOMPARE(g_liveReads.loadRelaxed(), liveReads + 6); // each of the six above
    }

    void aLocalFolderWithALinkIntoTheDeadMount()
    {
        const QString local = m_dir.path() + "/local";
        WriteFile(local + "/a.png", Encode(TestImage(10, 10, QImage::Format_RGB32), "png"));
        QVERIFY(QFile::link(QFile::decodeName(m_dead) + "/img.png", local + "/shortcut.png"));
        QVERIFY(QFile::link(QFile::decodeName(m_live) + "/img.png", local + "/healthy.png"));
        FileItemList items;
        QVERIFY(Listing::ReadFolder(local, 0, QString(), &items));
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(items[0]->name, QString("a.png"));
        QVERIFY(items[0]->isImage);
        QCOMPARE(items[1]->name, QString("healthy.png"));
        QVERIFY(items[1]->isImage); // read on its mount's thread
        QCOMPARE(items[2]->name, QString("shortcut.png"));
        QVERIFY(!items[2]->isImage); // described as the link it is
        QList<QByteArray> names;
        QVERIFY(CShellNamespace::ListSubFolders(QFile::encodeName(m_dir.path()), names));
        QVERIFY(names.contains("nas")); // a link into a network mount counts as a folder, untouched
        QCOMPARE(g_deadReads.loadRelaxed(), 1);
    }

    void aMountThatAnswersAgainIsReadAgain()
    {
        QList<QByteArray> names;
        QVERIFY(!CShellNamespace::ListSubFolders(m_slow, names, 200));
        QVERIFY(CRemoteReads::IsStuck(m_slow));
        g_pSlowGate->release();
        QTRY_VERIFY(!CRemoteReads::IsStuck(m_slow));
        g_pSlowGate->release(); // the next read goes through at once
        QVERIFY(CShellNamespace::ListSubFolders(m_slow, names, 10000));
        QCOMPARE(names, QList<QByteArray>{"sub"});
        QCOMPARE(g_slowReads.loadRelaxed(), 2);
    }
    // The dead mount's first read is still blocked when the test ends: the program ends anyway.
};

VEV_GUILESS_TEST_MAIN(TestRemote)
#include "tst_remote.moc"
