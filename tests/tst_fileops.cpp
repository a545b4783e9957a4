// Delete, Copy to and Move to: the file engine that never loses data, the copy/move dialog
// and the view's commands in both faces.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "app/SettingsTable.h"
#include "dialogs/CDlgFileOper.h"
#include "frame/CFlatButton.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageWriter.h"
#include "platform/FileOperations.h"
#include "platform/MessageBox.h"
#include "platform/TempOutput.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include "WithoutDacOverride.h"
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Converts a path to the bytes the file system uses, through Qt's local file name encoding; the
// FileOps calls take these byte paths, so names that are not text can be passed as they are.
QByteArray N(const QString& path) { return QFile::encodeName(path); }

// Reads a whole file. A file that cannot be opened reads as "<missing>", so a comparison with real
// contents fails visibly instead of quietly matching an empty file.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Names in a folder that a copy left behind.
QStringList Leftovers(const QString& folder)
{
    QStringList out;
    // Hidden entries are listed because temporaries such as ".a.png.vev-Ab12Cd" begin with a dot.
    // Any name containing ".vev-" counts, whatever follows the marker.
    for (const QString& n : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (n.contains(".vev-")) out << n;
    return out;
}

// A file size limit for this process: writing beyond it fails with EFBIG as a full disk would.
class CFileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered: with its default action, writing past
    // RLIMIT_FSIZE kills the process, while ignored it makes the write fail with EFBIG. Only the
    // soft limit changes; the hard limit is kept, so the destructor can raise the soft one back.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the saved limit and then the SIGXFSZ action that was in force before the
    // constructor.
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    // The previous SIGXFSZ action, as returned by std::signal.
    void (*m_oldHandler)(int) = nullptr;
};

// The result of chmod is not looked at; the callers check the outcome of the operations that
// depend on the mode instead.
void SetMode(const QString& path, mode_t mode) { ::chmod(N(path).constData(), mode); }
} // namespace

// QTest::qExec in main runs each private slot as one case. initTestCase runs before all of them,
// cleanup after each one and cleanupTestCase at the end.
class TestFileOps : public AppTestCase
{
    Q_OBJECT

    QString m_tiny; // a 64 KiB tmpfs in a private mount namespace, when one can be had


    // Writes a solid w×h picture encoded in the format its lower-cased suffix names, for example
    // "Photo.PNG" as "png"; "jpg" is mapped to Qt's format name "jpeg". Callers use the returned
    // value as the path.
    QString Image(const QString& path, QRgb colour = qRgb(200, 40, 40), int w = 24, int h = 16)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
        return WriteFile(path, Encode(image, format == "jpg" ? "jpeg" : format.constData()));
    }

    // Answers the copy/move dialog with `fill` and then OK, and each message box in turn
    // with the next of `answers` (OK when none is left).
    void Script(QList<int> answers, std::function<void(CDlgFileOper*)> fill)
    {
        // The queue is held by a shared pointer, so every copy of the answerer takes answers from
        // the same list, in order.
        auto queue = std::make_shared<QList<int>>(std::move(answers));
        CLumetraAppView* view = m_view;
        // A prompt of kind "dialog" is answered by driving the real dialog. It is found among the
        // view's children, initialised, filled and accepted, and its own result is returned.
        // Without a dialog the answer is IDCANCEL.
        CPrompts::SetAnswerer([queue, fill, view](const PromptRecord& r) {
            if (r.kind == "dialog")
            {
                auto* dialog = view->findChild<CDlgFileOper*>();
                if (!dialog) return int(IDCANCEL);
                dialog->OnInitDialog();
                fill(dialog);
                // OnOK runs the dialog's checks, and any message box they raise is answered from
                // the queue below.
                dialog->OnOK();
                return dialog->result();
            }
            // Message boxes take the queued answers first in, first out. Any other prompt, or a
            // message once the queue is empty, gets IDOK.
            if (r.kind == "message" && !queue->isEmpty()) return queue->takeFirst();
            return int(IDOK);
        });
    }

    // Control 1013 is the folder field and 1012 the name field. A null name leaves the name the
    // dialog proposed, which the view tests rely on when they pass only a folder.
    static void Fill(CDlgFileOper* d, const QString& folder, const QString& name = QString())
    {
        static_cast<QLineEdit*>(d->Control(1013))->setText(folder);
        if (!name.isNull()) static_cast<QLineEdit*>(d->Control(1012))->setText(name);
    }

    static QString StoredFolder()
    {
        CSettingsKey key;
        return key.ReadString(Settings::kCopyFolder).value_or(QStringLiteral("<none>"));
    }

    void OpenFolderList(const QString& folder)
    {
        // Points the list at the folder, then switches the view to its list face; rows are then
        // chosen through RowOf.
        m_view->SetListFolder(folder);
        m_view->ShowList(true);
    }

    int RowOf(const QString& name) const
    {
        // Scans every row and compares its item name. The result is -1 when no row has that name,
        // which the cases use to prove a row was removed.
        for (int r = 0; r < m_view->ListControl()->GetItemCount(); ++r)
            if (m_view->ListControl()->GetItemData(r)->name == name) return r;
        return -1;
    }

private Q_SLOTS:
    // unshare(CLONE_NEWNS) needs privilege. If it, the private remount or the tmpfs mount fails,
    // m_tiny stays empty and every case that needs a full disk skips. The recursive MS_PRIVATE
    // remount of "/" keeps the tiny mount inside this process's mount namespace.
    void initTestCase()
    {
        // A private mount namespace lets the test mount a tiny file system that fills up.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        {
            const QString tiny = Folder("tiny");
            // size=64k caps the tmpfs at 64 KiB, so the 200 KiB sources used below cannot fit in
            // it.
            if (::mount("tmpfs", N(tiny).constData(), "tmpfs", 0, "size=64k") == 0) m_tiny = tiny;
        }
        QVERIFY(m_fx.Start());
    }

    void cleanupTestCase()
    {
        // MNT_DETACH unmounts lazily, so the call succeeds even while something inside is still
        // open.
        if (!m_tiny.isEmpty()) ::umount2(N(m_tiny).constData(), MNT_DETACH);
    }

    // Every case ends by answering all prompts with IDOK again, so a scripted answerer never
    // carries into the next case.
    void cleanup() { AnswerPrompts(IDOK); }

    // ---- the engine

    void copyKeepsContentsModeAndTimes()
    {
        const QString f = Folder("copy");
        // 3 << 20 is 3145728 bytes of 'x', and "end" adds 3, for 3145731. A copy cut short
        // anywhere would not compare equal to the source.
        const QString src = WriteFile(f + "/src.jpg", QByteArray(3 << 20, 'x') + "end");
        SetMode(src, 0640);
        // The access time and the modification time; the modification time has a nanosecond part,
        // so the checks below prove times are kept to the nanosecond.
        const struct timespec times[2] = {{1000000000, 5}, {1000000007, 123456789}};
        ::utimensat(AT_FDCWD, N(src).constData(), times, 0);
        // The third argument allows replacing an existing destination; none exists yet at this
        // point.
        const FileOpResult r = FileOps::Copy(N(src), N(f + "/dst.jpg"), true);
        QVERIFY2(r, qPrintable(r.Text()));
        QCOMPARE(Read(f + "/dst.jpg"), Read(src));
        struct stat st;
        QCOMPARE(::stat(N(f + "/dst.jpg").constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0640);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1000000007));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(123456789));
        // A successful copy must leave no ".vev-" name behind in the folder.
        QVERIFY(Leftovers(f).isEmpty());

        // Onto an existing file: replaced only when allowed, and then as a new file.
        const QString old = WriteFile(f + "/old.jpg", "old");
        struct stat before;
        ::stat(N(old).constData(), &before);
        // With replacing not allowed, an existing destination is refused with EEXIST, and its
        // contents stay as they were.
        const FileOpResult refused = FileOps::Copy(N(src), N(old), false);
        QVERIFY(!refused);
        QCOMPARE(refused.error, EEXIST);
        QCOMPARE(Read(old), QByteArray("old"));
        QVERIFY(FileOps::Copy(N(src), N(old), true));
        QCOMPARE(Read(old), Read(src));
        ::stat(N(old).constData(), &st);
        QVERIFY(st.st_ino != before.st_ino); // renamed into place, never written over
    }

    void sameFileRefused_data()
    {
        // Each row names a second path, relative to m_dir, that reaches the same file as
        // "same/a.png". Seven spellings for copy and the same seven for move make 14 rows.
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("move");
        for (bool move : {false, true})
        {
            const char* op = move ? "move" : "copy";
            QTest::addRow("%s: same path", op) << "same/a.png" << move;
            QTest::addRow("%s: dot in the path", op) << "same/./a.png" << move;
            QTest::addRow("%s: double separator", op) << "same//a.png" << move;
            QTest::addRow("%s: through the parent", op) << "same/../same/a.png" << move;
            QTest::addRow("%s: symlink to it", op) << "same/link.png" << move;
            QTest::addRow("%s: hard link", op) << "same/hard.png" << move;
            // "samelink" is a symbolic link to the whole "same" folder, made by the case itself.
            QTest::addRow("%s: through a linked folder", op) << "samelink/a.png" << move;
        }
    }
    void sameFileRefused()
    {
        QFETCH(QString, other);
        QFETCH(bool, move);
        const QString f = Folder("same");
        const QString a = WriteFile(f + "/a.png", "precious");
        // Links left by the previous row are removed first, because every row reuses the same
        // folder and QFile::link refuses an existing name.
        QFile::remove(f + "/link.png");
        QFile::remove(f + "/hard.png");
        QFile::remove(m_dir.path() + "/samelink");
        QVERIFY(QFile::link(a, f + "/link.png"));
        // A hard link shares the inode, so comparing path text alone cannot tell that it is the
        // same file.
        QCOMPARE(::link(N(a).constData(), N(f + "/hard.png").constData()), 0);
        QVERIFY(QFile::link(f, m_dir.path() + "/samelink"));
        // The rows rely on Folder("same") lying directly under m_dir.
        const QByteArray dst = N(m_dir.path() + "/" + other);
        const FileOpResult r = move ? FileOps::Move(N(a), dst) : FileOps::Copy(N(a), dst, true);
        QVERIFY(!r);
        // Every spelling must fail with the same message, and neither the file nor the symbolic
        // link beside it may be touched.
        QCOMPARE(r.message, QString(FileOps::kSameFile));
        QCOMPARE(Read(a), QByteArray("precious"));
        QVERIFY(QFileInfo(f + "/link.png").isSymLink());
        QVERIFY(Leftovers(f).isEmpty());
    }

    void destinationsThatAreNotFiles()
    {
        const QString f = Folder("special");
        const QString src = WriteFile(f + "/src.png", "data");
        QDir().mkpath(f + "/folder.png");
        QCOMPARE(::mkfifo(N(f + "/fifo.png").constData(), 0644), 0);
        QVERIFY(QFile::link(f + "/folder.png", f + "/dirlink.png"));
        // What each destination must give: an error number, and a message where the failure is not
        // a plain errno. A null message skips the message check.
        struct Case
        {
            QString dest;
            int error;
            const char* message;
        } cases[] = {
            {f + "/folder.png", EISDIR, nullptr},
            {f + "/dirlink.png", EISDIR, nullptr},
            {f + "/fifo.png", 0, FileOps::kSpecialDestination},
            {"/dev/null", 0, FileOps::kSpecialDestination},
        };
        // Each destination is tried with Copy, replacing allowed, and then with Move. Both must
        // fail.
        for (const Case& c : cases)
        {
            const FileOpResult r = FileOps::Copy(N(src), N(c.dest), true);
            QVERIFY2(!r, qPrintable(c.dest));
            QCOMPARE(r.error, c.error);
            if (c.message) QCOMPARE(r.message, QString(c.message));
            QVERIFY(!FileOps::Move(N(src), N(c.dest)));
        }
        // The refused destinations must still be a folder and a symbolic link, not files written
        // in their place.
        QVERIFY(QFileInfo(f + "/folder.png").isDir());
        QVERIFY(QFileInfo(f + "/dirlink.png").isSymLink());
        QCOMPARE(Read(src), QByteArray("data"));
        // A pipe or a folder as the source is refused without blocking.
        QCOMPARE(FileOps::Copy(N(f + "/fifo.png"), N(f + "/x.png"), true).message, QString(FileOps::kNotRegularSource));
        QCOMPARE(FileOps::Move(N(f + "/folder.png"), N(f + "/x.png")).message, QString(FileOps::kNotRegularSource));
        // Neither refused source may have produced x.png.
        QVERIFY(!QFileInfo::exists(f + "/x.png"));
        QVERIFY(Leftovers(f).isEmpty());
    }

    void failuresLeaveSourceAndDestination()
    {
        const QString f = Folder("fail");
        // 200 * 1024 is 204800 bytes. That is more than the 65536 bytes CFileSizeLimit allows
        // below, and more than the tiny tmpfs holds.
        const QString src = WriteFile(f + "/src.png", QByteArray(200 * 1024, 's'));
        const QString ro = Folder("fail/readonly");
        const QString old = WriteFile(ro + "/old.png", "old contents");
        // At 0555 nothing can be created or renamed in the folder, so replacing old.png must fail
        // with EACCES even though old.png itself exists.
        SetMode(ro, 0555);
        {
            // Inside this scope, the operations on the read-only folder are expected to fail with
            // EACCES.
            CWithoutDacOverride asUser;
            const FileOpResult r = FileOps::Copy(N(src), N(old), true);
            QVERIFY(!r);
            QCOMPARE(r.error, EACCES);
            QCOMPARE(r.message, QString::fromLocal8Bit(strerror(EACCES)));
            // Text() holds the system's message and then, on a line of its own, the path that
            // failed; here that is the destination.
            QVERIFY(r.Text().endsWith("\n" + old));
            // A move to a new name in the same folder is refused the same way.
            const FileOpResult m = FileOps::Move(N(src), N(ro + "/new.png"));
            QCOMPARE(m.error, EACCES);
        }
        // The mode is restored before the contents are read, so the checks below see the folder as
        // it was.
        SetMode(ro, 0755);
        QCOMPARE(Read(old), QByteArray("old contents"));
        QVERIFY(!QFileInfo::exists(ro + "/new.png"));

        // A full disk, as a file size limit.
        {
            // The soft limit is 65536 bytes, and the 204800-byte copy passes it. With SIGXFSZ
            // ignored, the write fails with EFBIG instead of the process ending.
            CFileSizeLimit limit(64 * 1024);
            const FileOpResult r = FileOps::Copy(N(src), N(old), true);
            QVERIFY(!r);
            QCOMPARE(r.error, EFBIG);
        }
        QCOMPARE(Read(old), QByteArray("old contents"));
        // The failed copy must not leave a temporary in the destination folder.
        QVERIFY(Leftovers(ro).isEmpty());

        // A source that vanished.
        const FileOpResult gone = FileOps::Copy(N(f + "/gone.png"), N(old), true);
        QCOMPARE(gone.error, ENOENT);
        // For a source that does not exist, the path on the second line of Text() is the source,
        // not the destination.
        QVERIFY(gone.Text().endsWith("\n" + f + "/gone.png"));
        QCOMPARE(Read(old), QByteArray("old contents"));
        QCOMPARE(Read(src), QByteArray(200 * 1024, 's'));
    }

    void fullFileSystem()
    {
        if (m_tiny.isEmpty()) QSKIP("no tmpfs can be mounted here");
        // The source lies outside the tmpfs, and at 204800 bytes it cannot fit in 64 KiB.
        const QString src = WriteFile(m_dir.path() + "/big.png", QByteArray(200 * 1024, 'b'));
        const QString old = WriteFile(m_tiny + "/old.png", "old");
        // Replacing old.png on the full tmpfs must fail with ENOSPC while old.png keeps its three
        // bytes.
        const FileOpResult r = FileOps::Copy(N(src), N(old), true);
        QVERIFY(!r);
        QCOMPARE(r.error, ENOSPC);
        QCOMPARE(Read(old), QByteArray("old"));
        // Moving there fails as a whole: the source stays, nothing arrives.
        const FileOpResult m = FileOps::Move(N(src), N(m_tiny + "/big.png"));
        // Across file systems Move has to copy, so it meets ENOSPC too. The source must stay
        // complete, and no partial destination may remain.
        QCOMPARE(m.error, ENOSPC);
        QCOMPARE(Read(src), QByteArray(200 * 1024, 'b'));
        QVERIFY(!QFileInfo::exists(m_tiny + "/big.png"));
        QVERIFY(Leftovers(m_tiny).isEmpty());
    }

    void saveOntoAFullDiskSaysWhy()
    {
        if (m_tiny.isEmpty()) QSKIP("no tmpfs can be mounted here");
        QString error;
        // The image is saved through the image writer onto the full tmpfs. The save must fail, and
        // it reports the reason through its last argument.
        QVERIFY(!WriteImageFile(TestImage(200, 200, QImage::Format_RGB32), m_tiny + "/full.bmp", SaveBmp, -1, &error));
        QCOMPARE(error, QString("No space left on device")); // the system's reason, never "Unknown error"
        // Neither the target nor any temporary beside it may remain after the failed save.
        QVERIFY(!QFileInfo::exists(m_tiny + "/full.bmp"));
        QVERIFY(Leftovers(m_tiny).isEmpty());
    }

    void interruptedCopyLeavesNothing_data()
    {
        QTest::addColumn<bool>("unnamed"); // as where the file system has unnamed temporaries (O_TMPFILE)
        // The signal sent to the child copy. There are four rows: SIGKILL, which cannot be caught
        // or ignored, and SIGTERM with an unnamed temporary; SIGTERM and SIGINT with a named one.
        QTest::addColumn<int>("sig");
        QTest::newRow("killed, unnamed temporary") << true << int(SIGKILL);
        QTest::newRow("stopped as at logout, unnamed temporary") << true << int(SIGTERM);
        QTest::newRow("stopped as at logout, named temporary") << false << int(SIGTERM);
        QTest::newRow("interrupted, named temporary") << false << int(SIGINT);
    }
    void interruptedCopyLeavesNothing()
    {
        QFETCH(bool, unnamed);
        QFETCH(int, sig);
        const QString folder = Folder("interrupted");
        const QString src = m_dir.path() + "/large.bin";
        {
            QFile big(src);
            // Resizing the new file to 256 << 20 = 268435456 bytes writes no data, which is what
            // makes it sparse.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(256) << 20)); // sparse: quick to read
        }
        const QString dst = folder + "/large-copy.bin";
        QProcess child;
        // The child is this same binary. main sees --copy or --copy-named with two paths and
        // performs a single copy that does not replace.
        child.start(QCoreApplication::applicationFilePath(), {unnamed ? "--copy" : "--copy-named", src, dst});
        // Waits up to 30 s for the child's "started" line, so the signal cannot arrive before the
        // copy has begun.
        QVERIFY(child.waitForReadyRead(30000));
        // The hidden temporary, where there is one, is stopped while it is being written.
        bool sawTemporary = unnamed;
        // Polls at most 200000 times, sleeping 50 µs after each miss, until a ".vev-" name appears
        // or the child is no longer running.
        for (int i = 0; !sawTemporary && i < 200000 && child.state() == QProcess::Running; ++i)
        {
            sawTemporary = !Leftovers(folder).isEmpty();
            if (!sawTemporary) ::usleep(50);
        }
        ::kill(pid_t(child.processId()), sig);
        QVERIFY(child.waitForFinished(30000));
        // If a named temporary never appeared, the copy ended before it could be stopped, and the
        // row is skipped. With an unnamed temporary sawTemporary is already true, so those rows
        // never skip.
        if (!sawTemporary) QSKIP("the copy finished before it could be stopped");
        QVERIFY(Leftovers(folder).isEmpty());
        // The destination must be absent only when the signal ended the child, which QProcess
        // reports as CrashExit.
        if (child.exitStatus() == QProcess::CrashExit) QVERIFY(!QFileInfo::exists(dst));
        // Both files are removed, so the next row starts with an empty folder and builds a fresh
        // source.
        QFile::remove(dst);
        QFile::remove(src);
    }

    void staleTemporariesAreSwept()
    {
        // Where named temporaries are used, the next write into the folder removes those whose
        // writer is gone, and only those.
        const QString sweep = Folder("sweep");
        const QString stale = WriteFile(sweep + "/.a.png.vev-Ab12Cd", "left by a killed copy");
        const QString live = WriteFile(sweep + "/.b.png.vev-Zz98Yy", "being written");
        const QString foreign = WriteFile(sweep + "/.c.png.vev-notours", "someone else's");
        // The live temporary is opened and held with an exclusive flock. While that lock is held,
        // the sweep is expected to leave this file alone.
        const int held = ::open(N(live).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        const QString src = WriteFile(m_dir.path() + "/sweep.png", "new");
        // Named temporaries are forced for this one copy, and unnamed ones are allowed again
        // straight after, so later cases are unaffected.
        CTempOutput::SetUnnamedAllowed(false);
        // A copy to a new name, replacing not allowed. The sweep is expected to happen during this
        // write into the folder.
        const FileOpResult copied = FileOps::Copy(N(src), N(sweep + "/sweep.png"), false);
        CTempOutput::SetUnnamedAllowed(true);
        QVERIFY(copied);
        ::close(held);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(live));
        // The third name, with "notours" after the marker, must be kept as well.
        QVERIFY(QFileInfo::exists(foreign));
        QCOMPARE(Read(sweep + "/sweep.png"), QByteArray("new"));
        // What the sweep kept, and the copy, are removed again.
        for (const QString& f : {live, foreign, sweep + "/sweep.png"}) QFile::remove(f);
    }

    void moveRenamesOrCopiesAcross()
    {
        const QString f = Folder("move");
        const QString a = WriteFile(f + "/a.png", "first");
        struct stat before, after;
        ::stat(N(a).constData(), &before);
        // A move within one folder.
        QVERIFY(FileOps::Move(N(a), N(f + "/b.png")));
        ::stat(N(f + "/b.png").constData(), &after);
        QCOMPARE(after.st_ino, before.st_ino); // a rename on one file system
        QVERIFY(!QFileInfo::exists(a));

        // Onto an existing file it fails with the system's text; both stay.
        WriteFile(f + "/c.png", "third");
        // Move never replaces. Onto the existing c.png it fails with EEXIST and the system's own
        // text for it.
        const FileOpResult exists = FileOps::Move(N(f + "/b.png"), N(f + "/c.png"));
        QCOMPARE(exists.error, EEXIST);
        QCOMPARE(exists.message, QString::fromLocal8Bit(strerror(EEXIST)));
        QCOMPARE(Read(f + "/b.png"), QByteArray("first"));
        QCOMPARE(Read(f + "/c.png"), QByteArray("third"));

        // Across file systems: copied, verified, then the source removed.
        QString other = m_tiny;
        // The second file system is the tiny tmpfs when it was mounted. Otherwise it is /dev/shm,
        // if that exists on another device than the folder; failing both, the rest of the case is
        // skipped.
        struct stat shm, tmp;
        if (other.isEmpty() && ::stat("/dev/shm", &shm) == 0 && ::stat(N(f).constData(), &tmp) == 0 && shm.st_dev != tmp.st_dev)
            other = "/dev/shm";
        if (other.isEmpty()) QSKIP("no second file system");
        // QTemporaryDir replaces the trailing XXXXXX with a unique suffix, and removes the folder
        // when it goes out of scope.
        QTemporaryDir there(other + "/vev-move-XXXXXX");
        // 40 * 1024 is 40960 bytes, small enough for the 64 KiB tmpfs.
        const QString big = WriteFile(f + "/big.png", QByteArray(40 * 1024, 'm'));
        SetMode(big, 0604);
        // The modification time carries 42 nanoseconds, which the checks below expect to survive
        // the copy across devices.
        const struct timespec times[2] = {{1200000000, 0}, {1200000000, 42}};
        ::utimensat(AT_FDCWD, N(big).constData(), times, 0);
        const FileOpResult r = FileOps::Move(N(big), N(there.path() + "/big.png"));
        QVERIFY2(r, qPrintable(r.Text()));
        QVERIFY(!QFileInfo::exists(big));
        QCOMPARE(Read(there.path() + "/big.png"), QByteArray(40 * 1024, 'm'));
        ::stat(N(there.path() + "/big.png").constData(), &after);
        QCOMPARE(int(after.st_mode & 0777), 0604);
        QCOMPARE(qint64(after.st_mtim.tv_nsec), qint64(42));

        // When the source cannot be removed, the copy goes again and the source stays.
        const QString locked = WriteFile(f + "/locked.png", "locked");
        // With f at 0555 the source cannot be unlinked. Move must then fail with EACCES, take back
        // what it placed at the destination, and keep the source.
        SetMode(f, 0555);
        FileOpResult kept;
        {
            CWithoutDacOverride asUser;
            kept = FileOps::Move(N(locked), N(there.path() + "/locked.png"));
        }
        SetMode(f, 0755);
        QCOMPARE(kept.error, EACCES);
        // The path reported on the second line is the source that could not be removed.
        QVERIFY(kept.Text().endsWith("\n" + locked));
        QCOMPARE(Read(locked), QByteArray("locked"));
        QVERIFY(!QFileInfo::exists(there.path() + "/locked.png"));
        QVERIFY(Leftovers(there.path()).isEmpty());
    }

    void namesThatAreNotText()
    {
        const QString f = Folder("bytes");
        const QByteArray folder = N(f);
        // Both names go straight to ::open as bytes and never pass through QString.
        const QByteArray bad = folder + "/\xff\xfe.png";
        const QByteArray lookalike = folder + "/\xef\xbf\xbd\xef\xbf\xbd.png"; // the replacement characters spelled out
        for (const QByteArray& p : {bad, lookalike})
        {
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            // Each file's contents are the last six bytes of its own path.
            QCOMPARE(::write(fd, p.constData() + p.size() - 6, 6), ssize_t(6));
            ::close(fd);
        }
        // Copy, Move, Exists and Delete all take byte paths, so the name that is not text is used
        // unchanged at every step.
        QVERIFY(FileOps::Copy(bad, folder + "/copy\xff.png", true));
        QVERIFY(FileOps::Move(folder + "/copy\xff.png", folder + "/moved\xff.png"));
        QVERIFY(FileOps::Exists(folder + "/moved\xff.png"));
        QVERIFY(FileOps::Delete(folder + "/moved\xff.png"));
        QVERIFY(FileOps::Delete(bad));
        QVERIFY(!FileOps::Exists(bad));
        QVERIFY(FileOps::Exists(lookalike)); // the other file was never touched
    }

    void deleteAndCreateFolder()
    {
        const QString f = Folder("del");
        const QString target = WriteFile(f + "/target.png", "t");
        QVERIFY(QFile::link(target, f + "/link.png"));
        QVERIFY(FileOps::Delete(N(f + "/link.png")));
        QVERIFY(QFileInfo::exists(target)); // a link goes, not what it points to
        // Delete removes files and links only. A folder gives EISDIR and a missing name gives
        // ENOENT.
        QCOMPARE(FileOps::Delete(N(f)).error, EISDIR);
        QCOMPARE(FileOps::Delete(N(f + "/none.png")).error, ENOENT);

        // A doubled separator and a trailing one are accepted, and every missing level is created.
        QVERIFY(FileOps::CreateFolder(N(f + "/a/b//c/")));
        QVERIFY(QFileInfo(f + "/a/b/c").isDir());
        // Asking for a folder that already exists counts as success.
        QVERIFY(FileOps::CreateFolder(N(f + "/a/b")));
        // target is a regular file, so a folder below it fails with ENOTDIR.
        const FileOpResult underFile = FileOps::CreateFolder(N(target + "/sub"));
        QCOMPARE(underFile.error, ENOTDIR);
        // JoinPath adds a separator only when the folder does not already end with one, so "/" and
        // "x.png" give "/x.png", not "//x.png".
        QCOMPARE(FileOps::JoinPath("/", "x.png"), QString("/x.png"));
        QCOMPARE(FileOps::JoinPath("/p/", "x.png"), QString("/p/x.png"));
        QCOMPARE(FileOps::JoinPath("/p", "x.png"), QString("/p/x.png"));
    }

    // ---- the dialog

    void dialogStart()
    {
        {
            CSettingsKey key;
            // An empty stored folder, so the dialog has to choose its own default.
            key.WriteString(Settings::kCopyFolder, QString());
        }
        // The prompt and file name are set before OnInitDialog, which puts them into the label
        // (1024) and the name field (1012).
        CDlgFileOper copy;
        copy.m_strPrompt = "Copy the 'IMG_0001.JPG' to:";
        copy.m_strFileName = "IMG_0001.JPG";
        copy.OnInitDialog();
        QCOMPARE(copy.windowTitle(), QString("Copy to..."));
        QCOMPARE(static_cast<QLabel*>(copy.Control(1024))->text(), QString("Copy the 'IMG_0001.JPG' to:"));
        auto* name = static_cast<QLineEdit*>(copy.Control(1012));
        // The name keeps its case: another case would be another file here.
        QCOMPARE(name->text(), QString("IMG_0001.JPG"));
        // The whole name is selected, so typing replaces it.
        QCOMPARE(name->selectedText(), QString("IMG_0001.JPG"));
        // Nothing stored: the documents folder where it exists, else the listed folder, else home.
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Whether the documents folder already existed decides which default is expected, because
        // the case creates that folder itself further down.
        const bool hadDocs = QFileInfo(docs).isDir();
        QCOMPARE(static_cast<QLineEdit*>(copy.Control(1013))->text(), hadDocs ? docs : QDir::homePath());
        {
            CDlgFileOper listed;
            // The listed folder is the next choice after the documents folder, ahead of home.
            listed.m_strListedFolder = m_dir.path();
            listed.OnInitDialog();
            QCOMPARE(static_cast<QLineEdit*>(listed.Control(1013))->text(), hadDocs ? docs : m_dir.path());
            // Once the documents folder exists it is preferred over the listed folder. It is
            // removed again afterwards if it had not existed before.
            QVERIFY(QDir().mkpath(docs));
            CDlgFileOper withDocs;
            withDocs.m_strListedFolder = m_dir.path();
            withDocs.OnInitDialog();
            QCOMPARE(static_cast<QLineEdit*>(withDocs.Control(1013))->text(), docs);
            if (!hadDocs) QDir().rmdir(docs);
        }
        // Control 1014 is the browse button, a flat button with a 16×16 icon and a "Browse"
        // tooltip.
        QCOMPARE(static_cast<QWidget*>(copy.m_btnBrowse), copy.Control(1014));
        QCOMPARE(copy.m_btnBrowse->toolTip(), QString("Browse"));
        QCOMPARE(copy.m_btnBrowse->IconSize(), QSize(16, 16));
        QVERIFY(copy.m_btnBrowse->IsFlat());
        QVERIFY(!copy.m_hIcon.isNull());
        // The check box (1015) starts unchecked.
        QVERIFY(!static_cast<QCheckBox*>(copy.Control(1015))->isChecked());

        CDlgFileOper move;
        // m_bCopy set to false turns the dialog into Move to, as the title checked below shows.
        move.m_bCopy = false;
        {
            CSettingsKey key;
            // A stored folder wins over every default.
            key.WriteString(Settings::kCopyFolder, m_dir.path());
        }
        move.OnInitDialog();
        QCOMPARE(move.windowTitle(), QString("Move to..."));
        QCOMPARE(static_cast<QLineEdit*>(move.Control(1013))->text(), m_dir.path());

        // Browse offers the folder dialog with the operation in its title.
        ClearPrompts();
        // SetNextFile supplies the folder chooser's answer. The click records a prompt of kind
        // "folder" whose caption names the operation.
        CPrompts::SetNextFile(m_dir.path() + "/chosen");
        move.m_btnBrowse->click();
        QCOMPARE(CPrompts::Recorded().last().kind, QString("folder"));
        QCOMPARE(CPrompts::Recorded().last().caption, QString("Select a folder you would like to move the file to"));
        QCOMPARE(static_cast<QLineEdit*>(move.Control(1013))->text(), m_dir.path() + "/chosen");
        // With the chooser cancelled, OnBrowse leaves the folder field as it was.
        AnswerPrompts(IDCANCEL);
        move.OnBrowse();
        QCOMPARE(static_cast<QLineEdit*>(move.Control(1013))->text(), m_dir.path() + "/chosen");
    }

    void dialogChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); // relative to the test's folder; "" stays empty
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("dest"); // empty: the dialog stays open
        // The control expected to hold focus afterwards; 0 skips that check.
        QTest::addColumn<int>("focus");
        // The two questions, compared character for character with what the dialog shows.
        const QString exists = "The file 'x.png' has already exists. Would you like to replace the existing file?";
        const QString create = "The folder does not exists. Would you like to create it?";
        // A row with an empty field keeps the dialog open and moves focus to that field: 1012 for
        // the name, 1013 for the folder. With both empty, only the name is reported.
        QTest::newRow("empty name") << "" << "chk" << QList<int>{} << QStringList{"The file name cannot be empty."} << "" << 1012;
        QTest::newRow("empty folder") << "x.png" << "" << QList<int>{} << QStringList{"The folder path cannot be empty."} << "" << 1013;
        QTest::newRow("empty both") << "" << "" << QList<int>{} << QStringList{"The file name cannot be empty."} << "" << 1012;
        QTest::newRow("new file") << "new.png" << "chk" << QList<int>{} << QStringList{} << "chk/new.png" << 0;
        // A trailing separator on the folder does not double the separator in the destination
        // path.
        QTest::newRow("trailing separator") << "new.png" << "chk/" << QList<int>{} << QStringList{} << "chk/new.png" << 0;
        // IDNO to the replace question keeps the dialog open; IDYES closes it with the existing
        // file as the destination.
        QTest::newRow("existing, keep") << "x.png" << "chk" << QList<int>{IDNO} << QStringList{exists} << "" << 0;
        QTest::newRow("existing, replace") << "x.png" << "chk" << QList<int>{IDYES} << QStringList{exists} << "chk/x.png" << 0;
        // m1 and m2 are separate, so each row's folder is new. After No nothing is created, and
        // after Yes the whole chain is.
        QTest::newRow("missing, not created") << "x.png" << "chk/m1/deep" << QList<int>{IDNO} << QStringList{create} << "" << 0;
        QTest::newRow("missing, created with parents") << "x.png" << "chk/m2/deep" << QList<int>{IDYES} << QStringList{create} << "chk/m2/deep/x.png" << 0;
        // chk/x.png is a file, so a folder cannot be created below it. A second message follows
        // with ENOTDIR's text, and %1 in it is filled in with the base folder.
        QTest::newRow("cannot be created") << "x.png" << "chk/x.png/sub" << QList<int>{IDYES}
                                           << QStringList{create, "Failed to create the folder '%1/chk/x.png/sub'\n" + QString::fromLocal8Bit(strerror(ENOTDIR))} << "" << 0;
        QTest::newRow("folder names a file") << "y.png" << "chk/x.png" << QList<int>{} << QStringList{} << "chk/x.png/y.png" << 0;
    }
    void dialogChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, messages);
        QFETCH(QString, dest);
        QFETCH(int, focus);
        // base is the parent of Folder("chk"): section('/', 0, -2) drops the last component, so
        // "/t/chk" becomes "/t".
        const QString base = Folder("chk").section('/', 0, -2);
        // chk/x.png is the existing file that the replace rows and the rows using it as a folder
        // rely on.
        WriteFile(base + "/chk/x.png", "x");
        auto queue = std::make_shared<QList<int>>(answers);
        // Each prompt takes the next queued answer, and IDOK once the queue is empty.
        CPrompts::SetAnswerer([queue](const PromptRecord&) { return queue->isEmpty() ? int(IDOK) : queue->takeFirst(); });
        ClearPrompts();
        CDlgFileOper dialog;
        // The dialog is really shown and exposed, so the focus and visibility checks below mean
        // something.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // An empty folder column passes QString(), which clears the folder field.
        Fill(&dialog, folder.isEmpty() ? QString() : base + "/" + folder, name);
        // Focus starts on the check box, so the focus check proves that OnOK moved it.
        dialog.Control(1015)->setFocus();
        dialog.OnOK();
        QStringList shown;
        for (const PromptRecord& r : CPrompts::Recorded()) shown << r.text;
        QStringList expected;
        for (const QString& m : messages) expected << QString(m).replace("%1", base);
        QCOMPARE(shown, expected);
        for (const PromptRecord& r : CPrompts::Recorded())
        {
            QCOMPARE(r.caption, QCoreApplication::applicationName()); // no caption of its own
            // The expected box type follows from the text. A question ending in '?' is Yes/No with
            // the information icon, a text starting with "Failed" gets the hand icon, and any
            // other gets the exclamation icon.
            const unsigned type = r.text.endsWith('?') ? unsigned(MB_YESNO | MB_ICONINFORMATION)
                                  : r.text.startsWith("Failed") ? unsigned(MB_ICONHAND)
                                                                : unsigned(MB_ICONEXCLAMATION);
            QCOMPARE(r.type, type);
        }
        // The dialog closes only when a destination was accepted.
        QCOMPARE(dialog.isVisible(), dest.isEmpty());
        // m_strDestPath stays empty while the dialog stays open.
        QCOMPARE(dialog.m_strDestPath, dest.isEmpty() ? QString() : base + "/" + dest);
        if (focus) QCOMPARE(QApplication::focusWidget(), dialog.Control(focus));
        // After Yes the deep folder exists, and after No not even its first missing parent was
        // made.
        if (folder.startsWith("chk/m2")) QVERIFY(QFileInfo(base + "/" + folder).isDir());
        if (folder.startsWith("chk/m1")) QVERIFY(!QFileInfo::exists(base + "/chk/m1"));
        dialog.close();
    }

    void dialogStoresTheFolderWhateverTheEnd()
    {
        CDlgFileOper dialog;
        dialog.OnInitDialog();
        Fill(&dialog, m_dir.path() + "/typed then cancelled");
        // reject stores the typed folder, just as accepting does.
        dialog.reject();
        QCOMPARE(StoredFolder(), m_dir.path() + "/typed then cancelled");
        {
            CDlgFileOper again;
            again.OnInitDialog();
            QCOMPARE(static_cast<QLineEdit*>(again.Control(1013))->text(), m_dir.path() + "/typed then cancelled");
            // This dialog is destroyed at the end of the scope without any button being pressed.
            Fill(&again, m_dir.path() + "/closed");
        } // gone without a button: still stored
        QCOMPARE(StoredFolder(), m_dir.path() + "/closed");
        {
            CDlgFileOper never; // never shown: nothing to store
        }
        QCOMPARE(StoredFolder(), m_dir.path() + "/closed");
    }

    void dialogResizes()
    {
        CDlgFileOper dialog;
        dialog.m_strPrompt = "Copy the 'a.png' to:";
        dialog.m_strFileName = "a.png";
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QMap<int, QRect> before;
        // Geometry of OK (1), Cancel (2), the name and folder fields, browse, the check box and
        // the prompt label before the resize.
        for (int id : {1, 2, 1012, 1013, 1014, 1015, 1024}) before[id] = dialog.Control(id)->geometry();
        // Buttons and fields stay inside the template, the browse button beside the folder.
        QVERIFY(before[2].right() < dialog.width() && before[2].bottom() < dialog.height());
        QVERIFY(before[1014].left() > before[1013].right());
        // 120 wider and 60 taller. OK and Cancel follow the bottom-right corner, browse follows
        // the right edge, both fields stretch in width, and the check box and label stay where
        // they were.
        dialog.resize(dialog.size() + QSize(120, 60));
        QCOMPARE(dialog.Control(1)->geometry(), before[1].translated(120, 60));
        QCOMPARE(dialog.Control(2)->geometry(), before[2].translated(120, 60));
        QCOMPARE(dialog.Control(1014)->geometry(), before[1014].translated(120, 0));
        QCOMPARE(dialog.Control(1012)->geometry(), before[1012].adjusted(0, 0, 120, 0));
        QCOMPARE(dialog.Control(1013)->geometry(), before[1013].adjusted(0, 0, 120, 0));
        QCOMPARE(dialog.Control(1015)->geometry(), before[1015]);
        QCOMPARE(dialog.Control(1024)->geometry(), before[1024]);
        // Tab order of the template: name, folder, browse, OK, Cancel, the check box.
        QWidget* w = dialog.Control(1012);
        // Walks the focus chain from the name field, skipping widgets that take no focus, and
        // compares each stop with the next expected control.
        for (int id : {1013, 1014, 1, 2, 1015})
        {
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
            QCOMPARE(w, dialog.Control(id));
        }
        // Back to the template size, then a screenshot is saved in the current directory; the save
        // must succeed.
        dialog.resize(dialog.TemplateSize());
        QVERIFY(dialog.grab().save(QDir::currentPath() + "/copy-to-dialog.png"));
        dialog.close();
    }

    // ---- the view's commands

    void deleteInImageFace()
    {
        const QString f = Folder("delimg");
        for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) Image(f + "/" + n);
        Open(f + "/b.bmp");
        m_view->ShowList(false);
        // Refused: nothing changes.
        AnswerPrompts(IDNO);
        ClearPrompts();
        m_frame->RouteCommand(ID_DELETE);
        // The question names the file on a line of its own.
        QCOMPARE(LastPromptText(), QString("Are you sure you want to delete this image from the disk?\nb.bmp"));
        QCOMPARE(CPrompts::Recorded().last().type, unsigned(MB_YESNO | MB_ICONINFORMATION));
        QVERIFY(QFileInfo::exists(f + "/b.bmp"));

        AnswerPrompts(IDYES);
        m_frame->RouteCommand(ID_DELETE);
        QVERIFY(!QFileInfo::exists(f + "/b.bmp"));
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.bmp"); // the next one
        QCOMPARE(m_view->NavigationList(), QStringList({"a.bmp", "c.bmp"}));
        // The status line starts with position/count and the file name.
        QVERIFY(m_frame->StatusText().startsWith("2/2 | c.bmp | "));
        // c.bmp is last in the navigation list, so there is no next image.
        QVERIFY(!m_view->CanGoNext());

        m_frame->RouteCommand(ID_DELETE); // the last one: the previous one shows
        QCOMPARE(m_view->CurrentImagePath(), f + "/a.bmp");
        QVERIFY(m_frame->StatusText().startsWith("1/1 | a.bmp | "));
        QCOMPARE(m_app->Document()->GetImagePath(), f + "/a.bmp");

        // Still answering Yes, this removes a.bmp, the only image left.
        m_frame->RouteCommand(ID_DELETE); // nothing left
        QVERIFY(!QFileInfo::exists(f + "/a.bmp"));
        QVERIFY(!m_view->IsImageLoaded());
        QVERIFY(!m_view->ImageControl()->HasImage());
        // With no image left, Delete, Copy to and Move to are all disabled.
        for (int id : {ID_DELETE, ID_COPY_TO, ID_MOVE_TO}) QVERIFY(!m_frame->RouteUpdate(id).m_bEnabled);

        // A file that cannot be deleted: the box, and the view as it was.
        Image(f + "/d.bmp");
        Open(f + "/d.bmp");
        // The file is removed without the view knowing, so Delete fails with ENOENT.
        QFile::remove(f + "/d.bmp");
        ClearPrompts();
        m_view->OnDelete();
        QCOMPARE(LastPromptText(), "Unable to delete the file.\n" + QString::fromLocal8Bit(strerror(ENOENT)));
        QCOMPARE(CPrompts::Recorded().last().type, unsigned(MB_ICONHAND));
        // After the failure the view keeps the same current path.
        QCOMPARE(m_view->CurrentImagePath(), f + "/d.bmp");
    }

    void deleteInListFace()
    {
        const QString f = Folder("dellist");
        for (const char* n : {"a.png", "b.png", "c.png"}) Image(f + "/" + n);
        // The sub folder adds a row that is not an image. After the three images are deleted, rows
        // - 3 rows remain, and the list stays shown.
        QDir().mkpath(f + "/sub");
        OpenFolderList(f);
        const int rows = m_view->ListControl()->GetItemCount();
        const size_t records = m_view->Records().size();
        // Selecting a row makes its image the current one.
        m_view->ListControl()->SelectRow(RowOf("b.png"));
        QCOMPARE(m_view->CurrentImagePath(), f + "/b.png");
        AnswerPrompts(IDYES);
        m_view->OnDelete();
        QVERIFY(!QFileInfo::exists(f + "/b.png"));
        QCOMPARE(m_view->ListControl()->GetItemCount(), rows - 1);
        QCOMPARE(m_view->Records().size(), records - 1);
        QCOMPARE(RowOf("b.png"), -1);
        // The selection moves on to the next image, which becomes the current one.
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), RowOf("c.png"));
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.png");
        m_view->OnDelete(); // the last image row: back to the one before
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), RowOf("a.png"));
        QCOMPARE(m_view->CurrentImagePath(), f + "/a.png");
        m_view->OnDelete(); // no image row left
        QVERIFY(!m_view->IsImageLoaded());
        QCOMPARE(m_view->ListControl()->GetItemCount(), rows - 3);
        QVERIFY(m_view->IsListVisible());

        // No row highlighted, the current image from another folder: nothing unseen is deleted,
        // and the file commands are disabled.
        const QString other = Image(Folder("dellist-other") + "/x.png");
        Image(f + "/keep.png");
        OpenFolderList(f);
        // The current image now comes from another folder, and no list row is selected.
        m_view->SetCurrentImagePath(other);
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), -1);
        const int before = m_view->ListControl()->GetItemCount();
        // The commands are checked with the view as the active pane.
        m_frame->SetActivePane(m_view);
        for (int id : {ID_DELETE, ID_COPY_TO, ID_MOVE_TO, ID_SAVE_AS}) QVERIFY(!m_frame->RouteUpdate(id).m_bEnabled);
        ClearPrompts();
        m_view->OnDelete();
        // No confirmation may even be asked.
        QCOMPARE(PromptCount(), 0);
        QVERIFY(QFileInfo::exists(other));
        QCOMPARE(m_view->ListControl()->GetItemCount(), before);
    }

    void copyToReplacesAfterTheQuestion()
    {
        const QString f = Folder("cpview");
        const QString src = Image(f + "/Photo.PNG", qRgb(10, 200, 10));
        const QString dest = Folder("cpview-dest");
        // Two files whose names differ only in case; only the one spelt like the source may be
        // replaced.
        WriteFile(dest + "/photo.png", "an older photo");
        WriteFile(dest + "/Photo.PNG", "an older Photo");
        Open(src);
        m_view->ShowList(false);
        // The replace question is answered IDYES. The fill checks the title and the prompt, then
        // ticks the check box (1015).
        Script({IDYES}, [dest](CDlgFileOper* d) {
            QCOMPARE(d->windowTitle(), QString("Copy to..."));
            QCOMPARE(d->m_strPrompt, QString("Copy the 'Photo.PNG' to:"));
            Fill(d, dest);
            static_cast<QCheckBox*>(d->Control(1015))->setChecked(true);
        });
        ClearPrompts();
        // Routed through the frame, as a menu command would be.
        m_frame->RouteCommand(ID_COPY_TO);
        QCOMPARE(PromptCount(), 1);
        // The dialog's own record comes first, so the replace question is expected second.
        QCOMPARE(CPrompts::Recorded().at(1).text,
                 QString("The file 'Photo.PNG' has already exists. Would you like to replace the existing file?"));
        QCOMPARE(Read(dest + "/Photo.PNG"), Read(src));
        QCOMPARE(Read(dest + "/photo.png"), QByteArray("an older photo")); // another name here
        QCOMPARE(m_view->CurrentImagePath(), src); // a copy changes nothing shown
        // The folder used for the copy is stored.
        QCOMPARE(StoredFolder(), dest);
        // "Open containing folder" shows the folder in the file manager.
        QCOMPARE(CPrompts::Recorded().last().kind, QString("shell-open"));
        QCOMPARE(CPrompts::Recorded().last().text, dest);

        // A destination folder that refuses: the system's text in the "Error" box.
        SetMode(dest, 0555);
        {
            CWithoutDacOverride asUser;
            Script({IDYES}, [dest](CDlgFileOper* d) { Fill(d, dest, "other.png"); });
            ClearPrompts();
            m_view->OnCopyTo();
        }
        SetMode(dest, 0755);
        const PromptRecord error = CPrompts::Recorded().last();
        QCOMPARE(error.caption, QString("Error"));
        QCOMPARE(error.type, unsigned(MB_ICONHAND));
        // The "Error" box shows the system's text, then the destination path on a line of its own.
        QCOMPARE(error.text, QString::fromLocal8Bit(strerror(EACCES)) + "\n" + dest + "/other.png");

        // Cancelled: nothing copied, the folder field still remembered.
        CPrompts::SetAnswerer([this](const PromptRecord& r) {
            // This answerer fills in a folder and then rejects the dialog instead of accepting it.
            if (auto* d = m_view->findChild<CDlgFileOper*>(); d && r.kind == "dialog")
            {
                d->OnInitDialog();
                Fill(d, m_dir.path() + "/after-cancel");
                d->reject();
                // The rejected result is returned, so OnCopyTo sees a cancel.
                return d->result();
            }
            return int(IDOK);
        });
        m_view->OnCopyTo();
        // The typed folder is stored even after a cancel, and no folder is created for it.
        QCOMPARE(StoredFolder(), m_dir.path() + "/after-cancel");
        QVERIFY(!QFileInfo::exists(m_dir.path() + "/after-cancel"));
    }

    void moveReplacesAfterTheQuestion()
    {
        // Same file system: after Yes the file is renamed over the old one.
        const QString f = Folder("mvreplace");
        const QString src = Image(f + "/a.png", qRgb(1, 2, 3));
        // The source bytes, to compare with kept.png once the move has happened.
        const QByteArray moving = Read(src);
        WriteFile(f + "/kept.png", "kept");
        Open(src);
        m_view->ShowList(false);
        Script({IDNO}, [f](CDlgFileOper* d) { Fill(d, f, "kept.png"); }); // No: the dialog stays
        m_frame->RouteCommand(ID_MOVE_TO);
        QCOMPARE(Read(f + "/kept.png"), QByteArray("kept"));
        QCOMPARE(Read(src), moving);
        // The same move again, now answering Yes to the replace question.
        Script({IDYES}, [f](CDlgFileOper* d) { Fill(d, f, "kept.png"); });
        ClearPrompts();
        m_frame->RouteCommand(ID_MOVE_TO);
        QCOMPARE(CPrompts::Recorded().last().text,
                 QString("The file 'kept.png' has already exists. Would you like to replace the existing file?"));
        QCOMPARE(Read(f + "/kept.png"), moving);
        QVERIFY(!QFileInfo::exists(src));
        // The rename over kept.png leaves no temporary behind.
        QVERIFY(Leftovers(f).isEmpty());

        // Onto itself by another spelling: refused, nothing changes.
        const QString self = Image(f + "/self.png", qRgb(4, 5, 6));
        Open(self);
        // f + "/./" names the same folder again. The error text keeps the path exactly as typed.
        Script({IDYES}, [f](CDlgFileOper* d) { Fill(d, f + "/./", "self.png"); });
        ClearPrompts();
        m_view->OnMoveTo();
        QCOMPARE(CPrompts::Recorded().last().text, QString(FileOps::kSameFile) + "\n" + f + "/./self.png");
        QVERIFY(QFileInfo::exists(self));
    }

    void moveReplacingAcrossFileSystems()
    {
        const QString f = Folder("mvreplace-x");
        // The tiny tmpfs when it was mounted; otherwise /dev/shm if it lies on another device;
        // failing both, the case is skipped.
        QString other = m_tiny;
        struct stat shm, here;
        if (other.isEmpty() && ::stat("/dev/shm", &shm) == 0 && ::stat(N(f).constData(), &here) == 0 && shm.st_dev != here.st_dev)
            other = "/dev/shm";
        if (other.isEmpty()) QSKIP("no second file system");
        QTemporaryDir there(other + "/vev-replace-XXXXXX");
        // b.png on the other file system, filled with "old b" below.
        const QString dest = there.path() + "/b.png";

        // The view's Move after Yes: copied, verified, renamed over, then the source removed.
        const QString src = Image(f + "/b.png", qRgb(7, 8, 9));
        const QByteArray moving = Read(src);
        WriteFile(dest, "old b");
        Open(src);
        m_view->ShowList(false);
        // The fill gives only the folder, so the name stays b.png. there is captured by reference
        // and is still alive while RouteCommand runs the lambda.
        Script({IDYES}, [&](CDlgFileOper* d) { Fill(d, there.path()); });
        m_frame->RouteCommand(ID_MOVE_TO);
        QCOMPARE(Read(dest), moving);
        QVERIFY(!QFileInfo::exists(src));
        QVERIFY(Leftovers(there.path()).isEmpty());
        QVERIFY(Leftovers(f).isEmpty());

        // The source cannot be removed: nothing is replaced, both files stay byte for byte.
        const QString locked = WriteFile(f + "/locked.png", "locked");
        WriteFile(there.path() + "/locked.png", "old locked");
        // f at 0555, so the source cannot be removed.
        SetMode(f, 0555);
        FileOpResult kept;
        {
            CWithoutDacOverride asUser;
            // MoveReplacing may replace an existing destination. Here it must fail with EACCES and
            // leave the old destination byte for byte.
            kept = FileOps::MoveReplacing(N(locked), N(there.path() + "/locked.png"));
        }
        SetMode(f, 0755);
        QVERIFY(!kept);
        QCOMPARE(kept.error, EACCES);
        QCOMPARE(Read(locked), QByteArray("locked"));
        QCOMPARE(Read(there.path() + "/locked.png"), QByteArray("old locked"));
        QVERIFY(Leftovers(there.path()).isEmpty());
        QVERIFY(Leftovers(f).isEmpty());

        // The destination's folder refuses: the source stays, the old file too.
        SetMode(there.path(), 0555);
        {
            CWithoutDacOverride asUser;
            // This time the destination's folder is at 0555, and the move must be refused with
            // both files unchanged.
            kept = FileOps::MoveReplacing(N(locked), N(there.path() + "/locked.png"));
        }
        SetMode(there.path(), 0755);
        QVERIFY(!kept);
        QCOMPARE(Read(locked), QByteArray("locked"));
        QCOMPARE(Read(there.path() + "/locked.png"), QByteArray("old locked"));
        QVERIFY(Leftovers(there.path()).isEmpty());

        // Without consent Move still refuses an existing destination.
        const FileOpResult refused = FileOps::Move(N(locked), N(there.path() + "/locked.png"));
        // Move without consent refuses the existing destination with EEXIST.
        QCOMPARE(refused.error, EEXIST);
        QCOMPARE(Read(there.path() + "/locked.png"), QByteArray("old locked"));
    }

    void moveToShowsTheNextImage()
    {
        const QString f = Folder("mvnext");
        for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) Image(f + "/" + n);
        const QString dest = Folder("mvnext-dest");
        Open(f + "/b.bmp");
        m_view->ShowList(false);
        // No answers are queued: the destination folder exists and is empty, so no question is
        // expected.
        Script({}, [dest](CDlgFileOper* d) {
            QCOMPARE(d->windowTitle(), QString("Move to..."));
            QCOMPARE(d->m_strPrompt.left(10), QString("Move the '"));
            Fill(d, dest);
        });
        m_frame->RouteCommand(ID_MOVE_TO);
        QVERIFY(!QFileInfo::exists(f + "/b.bmp"));
        QVERIFY(QFileInfo::exists(dest + "/b.bmp"));
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.bmp");
        QCOMPARE(m_view->NavigationList(), QStringList({"a.bmp", "c.bmp"}));
        m_view->OnMoveTo(); // the last one: the previous one shows
        QCOMPARE(m_view->CurrentImagePath(), f + "/a.bmp");

        // In the list face the moved file's row goes and the next image row is selected.
        Image(f + "/d.bmp");
        // The list is reopened so that the new d.bmp gets a row.
        OpenFolderList(f);
        m_view->ListControl()->SelectRow(RowOf("a.bmp"));
        m_view->OnMoveTo();
        QVERIFY(QFileInfo::exists(dest + "/a.bmp"));
        QCOMPARE(RowOf("a.bmp"), -1);
        // After a.bmp's row goes, the next image row, d.bmp, is selected and current.
        QCOMPARE(m_view->CurrentImagePath(), f + "/d.bmp");
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), RowOf("d.bmp"));
    }

    void namesThatAreNotTextInTheView()
    {
        const QString f = Folder("bytesview");
        const QString dest = Folder("bytesview-dest");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray png = Encode(image, "png");
        const QByteArray bad = N(f) + "/\xff.png", lookalike = N(f) + "/\xef\xbf\xbd.png";
        for (const QByteArray& p : {bad, lookalike})
        {
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            // Both files hold the same valid PNG, so both are listed as images.
            QCOMPARE(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
            ::close(fd);
        }
        OpenFolderList(f);
        int row = -1;
        // Rows are matched on nativeName, the bytes on disk, because the displayed names of the
        // two files cannot tell them apart.
        for (int r = 0; r < m_view->ListControl()->GetItemCount(); ++r)
            if (m_view->ListControl()->GetItemData(r)->nativeName == "\xff.png") row = r;
        QVERIFY(row >= 0);
        m_view->ListControl()->SelectRow(row);
        QVERIFY(m_view->IsImageLoaded());
        Script({}, [dest](CDlgFileOper* d) {
            // The name field shows the replacement character, yet the copy must be made under the
            // original bytes, as the checks after OnCopyTo show.
            QCOMPARE(static_cast<QLineEdit*>(d->Control(1012))->text(), QString(QChar::ReplacementCharacter) + ".png");
            Fill(d, dest);
        });
        m_view->OnCopyTo();
        QVERIFY(FileOps::Exists(N(dest) + "/\xff.png"));
        QVERIFY(!FileOps::Exists(N(dest) + "/\xef\xbf\xbd.png"));
        AnswerPrompts(IDYES);
        // Delete removes the selected file, found by its bytes, and the lookalike must survive.
        m_view->OnDelete();
        QVERIFY(!FileOps::Exists(bad));
        QVERIFY(FileOps::Exists(lookalike));
        QVERIFY(FileOps::Delete(N(dest) + "/\xff.png")); // Qt's own removal cannot name it
    }

    void commandsNeedAnImage()
    {
        Image(m_dir.path() + "/cmd.png");
        Open(m_dir.path() + "/cmd.png");
        // The first of the left view's panes.
        QWidget* tree = m_frame->GetLeftView()->Panes().first();
        for (QWidget* pane : {static_cast<QWidget*>(m_view), tree})
        {
            m_frame->SetActivePane(pane);
            for (int id : {ID_DELETE, ID_COPY_TO, ID_MOVE_TO}) QVERIFY(m_frame->RouteUpdate(id).m_bEnabled);
        }
        // With no current path, every file command is disabled, and routing one returns false
        // without asking anything.
        m_view->SetCurrentImagePath(QString());
        for (int id : {ID_DELETE, ID_COPY_TO, ID_MOVE_TO})
        {
            QVERIFY(!m_frame->RouteUpdate(id).m_bEnabled);
            ClearPrompts();
            QVERIFY(!m_frame->RouteCommand(id));
            QCOMPARE(CPrompts::Recorded().size(), 0);
        }
        // With a pane of the left pane active the frame forwards to the view.
        m_frame->SetActivePane(tree);
        // Reopening makes the image current again. Delete is then routed with the tree pane
        // active.
        Open(m_dir.path() + "/cmd.png");
        AnswerPrompts(IDYES);
        QVERIFY(m_frame->RouteCommand(ID_DELETE));
        QVERIFY(!QFileInfo::exists(m_dir.path() + "/cmd.png"));
    }

    void headlessFileCommands()
    {
        const QString f = Folder("headless");
        const QString src = Image(f + "/Shot.PNG");
        // Starts the program named by VEVIVEDUDI_EXE and waits up to 60 s, keeping its standard
        // error in err. The result is the exit code, or -1 when the program did not exit normally.
        auto run = [](const QStringList& args, QString* err) {
            QProcess p;
            p.start(QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")), args);
            p.waitForFinished(60000);
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString err;
        QCOMPARE(run({"--copy-to", f + "/new/sub", src}, &err), 0); // the folder is created
        QCOMPARE(Read(f + "/new/sub/Shot.PNG"), Read(src));
        // An existing file is kept, and the run fails saying why.
        QCOMPARE(run({"--copy-to", f + "/new/sub", src}, &err), 1);
        QVERIFY2(err.contains("The file 'Shot.PNG' has already exists."), qPrintable(err));
        QCOMPARE(run({"--move-to", f + "/moved", f + "/new/sub/Shot.PNG"}, &err), 0);
        QVERIFY(QFileInfo::exists(f + "/moved/Shot.PNG"));
        QVERIFY(!QFileInfo::exists(f + "/new/sub/Shot.PNG"));
        QCOMPARE(run({"--move-to", f + "/moved", src}, &err), 1); // onto an existing file: both kept
        QVERIFY(QFileInfo::exists(src));
        QCOMPARE(run({"--delete", f + "/moved/Shot.PNG"}, &err), 0);
        // In this mode the delete confirmation text is written to standard error.
        QVERIFY2(err.contains("Are you sure you want to delete this image from the disk?\nShot.PNG"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(f + "/moved/Shot.PNG"));
        // Deleting a file that does not exist exits with 1.
        QCOMPARE(run({"--delete", f + "/moved/none.png"}, &err), 1);
        QVERIFY(QFileInfo::exists(src));
    }

    void deletedImageNeverComesBack()
    {
        // b is decoded ahead while a is shown; b is deleted in the list, and a new file of the
        // same size and time takes its name: Next shows the new one.
        const QString f = Folder("prefetch");
        Image(f + "/a.bmp", qRgb(0, 0, 255), 64, 48);
        // The same 64×48 size as a.bmp; the replacement b.bmp below is made at this size too.
        const QString b = Image(f + "/b.bmp", qRgb(255, 0, 0), 64, 48);
        // Keeps b.bmp's times, so the replacement can be given exactly the same ones.
        struct stat old;
        ::stat(N(b).constData(), &old);
        Open(f + "/a.bmp");
        // b must really be decoded ahead before it is deleted, or the case proves nothing.
        QTRY_VERIFY(CImageLoader::Instance().StateOf(b) == CImageLoader::State::Full);
        // Waits up to 5 s for the loader to have no work left, so nothing is still decoding when b
        // is deleted.
        QVERIFY(CImageLoader::Instance().WaitForIdle(5000));
        m_view->ShowList(false);
        OpenFolderList(f);
        m_view->ListControl()->SelectRow(RowOf("b.bmp"));
        AnswerPrompts(IDYES);
        m_view->OnDelete();
        // A green b.bmp of the same dimensions, then the deleted file's access and modification
        // times put back on it.
        Image(b, qRgb(0, 255, 0), 64, 48);
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        ::utimensat(AT_FDCWD, N(b).constData(), times, 0);
        m_view->ListControl()->SelectRow(RowOf("a.bmp"));
        m_view->ShowList(false);
        QCOMPARE(m_view->CurrentImagePath(), f + "/a.bmp");
        // The navigation list is rebuilt, so the new b.bmp is in it.
        m_view->BuildNavigationList(true);
        m_view->OnNextImage();
        QCOMPARE(m_view->CurrentImagePath(), b);
        // A busy machine may still be decoding it: what matters is what is shown once it is.
        QTRY_VERIFY(!m_view->ImageControl()->IsDecodePending());
        const QImage shown = m_view->ImageControl()->grab().toImage();
        // A green centre pixel proves that the new file is shown, not the red picture decoded
        // before the delete.
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2).rgb(), qRgb(0, 255, 0));
    }

    // ---- what is seen is what the commands act on

    void slideOnScreenIsTheCurrentImage()
    {
        const QString f = Folder("slides");
        for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) Image(f + "/" + n);
        Open(f + "/a.bmp");
        m_view->ShowList(false);
        m_frame->SetActivePane(m_view);
        // 150 ms between slides keeps the case short; the value is set back to 5000 at the end.
        m_view->m_nSlideShowInterval = 150;
        // Starts the show if it is not running, then waits until the zero-based navigation
        // position equals position; QTRY_COMPARE gives up after its default timeout.
        auto slideTo = [&](int position) {
            if (!m_view->IsSlideShowRunning()) m_frame->RouteCommand(ID_SLIDE_SHOW);
            QTRY_COMPARE(m_view->NavigationPosition(), position);
        };
        // Two slides on: the third image is the current one everywhere.
        slideTo(2);
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.bmp");
        QCOMPARE(m_view->ImageControl()->ImagePath(), f + "/c.bmp");
        QVERIFY2(m_frame->StatusText().startsWith("3/4 | c.bmp | "), qPrintable(m_frame->StatusText()));
        QCOMPARE(m_app->Document()->GetImagePath(), f + "/c.bmp");
        QCOMPARE(m_app->Document()->GetTitle(), QString("c.bmp"));

        // Move to names the slide and stops the show first (cancelled here).
        QString prompt;
        // Records the dialog's prompt and cancels.
        CPrompts::SetAnswerer([&](const PromptRecord& r) {
            if (auto* d = m_view->findChild<CDlgFileOper*>(); d && r.kind == "dialog") prompt = d->m_strPrompt;
            return int(IDCANCEL);
        });
        m_frame->RouteCommand(ID_MOVE_TO);
        QCOMPARE(prompt, QString("Move the 'c.bmp' to:"));
        // Opening Move to stopped the show.
        QVERIFY(!m_view->IsSlideShowRunning());

        // Save As proposes the slide's copy name.
        slideTo(3);
        QString proposed;
        // Records the file name the Save As dialog proposes, then cancels.
        CPrompts::SetAnswerer([&](const PromptRecord& r) {
            if (r.kind == "dialog" && r.text == "save-as")
                if (auto* d = m_view->findChild<QFileDialog*>()) proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
            return int(IDCANCEL);
        });
        m_frame->RouteCommand(ID_SAVE_AS);
        QTRY_COMPARE(proposed, QString("d_Copy.bmp")); // Save As is posted to the view
        QVERIFY(!m_view->IsSlideShowRunning());

        // Delete with the show running removes the slide on screen, and only it.
        slideTo(1);
        AnswerPrompts(IDYES);
        ClearPrompts();
        // Delete is routed while the show is running, at position 1.
        m_frame->RouteCommand(ID_DELETE);
        QVERIFY(!m_view->IsSlideShowRunning());
        QCOMPARE(LastPromptText(), QString("Are you sure you want to delete this image from the disk?\nb.bmp"));
        QVERIFY(!QFileInfo::exists(f + "/b.bmp"));
        for (const char* n : {"a.bmp", "c.bmp", "d.bmp"}) QVERIFY(QFileInfo::exists(f + "/" + n));
        // After b.bmp is deleted, the next image, c.bmp, is the current one.
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.bmp");
        m_view->m_nSlideShowInterval = 5000;
    }

    void backOnTheListTheShownImageIsHighlighted()
    {
        const QString f = Folder("backtolist");
        for (const char* n : {"a.png", "b.png", "c.png", "d.png"}) Image(f + "/" + n);
        // The left view's preview; the checks below compare its shown path with the list's
        // highlighted row.
        CPreviewFormEx* preview = m_frame->GetLeftView()->Preview();
        OpenFolderList(f);
        m_view->ListControl()->SelectRow(RowOf("a.png"));
        // Double-clicking the selected row shows a.png in the image face.
        m_view->OnListDblClk(); // a in the image face
        QVERIFY(!m_view->IsListVisible());
        // Two Next steps from a.png reach c.png.
        m_view->OnNextImage();
        m_view->OnNextImage();
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.png");

        // F9: the list highlights, shows and previews c, and Delete removes c alone.
        m_frame->SetActivePane(m_view);
        m_frame->RouteCommand(ID_FOLDER_TREE);
        QVERIFY(m_view->IsListVisible());
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), RowOf("c.png"));
        QCOMPARE(preview->ImageControl()->ImagePath(), f + "/c.png");
        // FileCommandTarget is what Delete acts on, and it has to be the highlighted c.png.
        QCOMPARE(m_view->FileCommandTarget(), f + "/c.png");
        AnswerPrompts(IDYES);
        m_frame->RouteCommand(ID_DELETE);
        QVERIFY(!QFileInfo::exists(f + "/c.png"));
        for (const char* n : {"a.png", "b.png", "d.png"}) QVERIFY(QFileInfo::exists(f + "/" + n));
        QCOMPARE(RowOf("c.png"), -1);
        // After the delete, the selection moves on to the next row, d.png.
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), RowOf("d.png"));

        // F9 back to the image face shows the highlighted row's image.
        m_frame->RouteCommand(ID_FOLDER_TREE);
        QVERIFY(!m_view->IsListVisible());
        QCOMPARE(m_view->ImageControl()->ImagePath(), f + "/d.png");
        QVERIFY2(m_frame->StatusText().contains("| d.png |"), qPrintable(m_frame->StatusText()));

        // A double click on the image returns to the list the same way.
        m_view->OnPreviousImage();
        // From d.png, Previous passes over the deleted c.png to b.png.
        QCOMPARE(m_view->CurrentImagePath(), f + "/b.png");
        // A double click on the image's viewport returns to the list.
        QTest::mouseDClick(m_view->ImageControl()->viewport(), Qt::LeftButton);
        QVERIFY(m_view->IsListVisible());
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), RowOf("b.png"));
        QCOMPARE(preview->ImageControl()->ImagePath(), f + "/b.png");

        // No row highlighted: the file commands are disabled and the status line names the folder.
        m_view->ListControl()->clearSelection();
        // Clearing the selection also empties the preview.
        QVERIFY(preview->ImageControl()->ImagePath().isEmpty());
        for (int id : {ID_DELETE, ID_COPY_TO, ID_MOVE_TO, ID_SAVE_AS, ID_FILE_PRINT, ID_SET_WALLPAPER})
            QVERIFY(!m_frame->RouteUpdate(id).m_bEnabled);
        ClearPrompts();
        // Del with no row highlighted asks nothing, and b.png stays.
        QTest::keyClick(m_view->ListControl(), Qt::Key_Delete);
        QCOMPARE(PromptCount(), 0);
        QVERIFY(QFileInfo::exists(f + "/b.png"));
        // With no row highlighted, the status line is just the folder path.
        QCOMPARE(m_frame->StatusText(), f);

        // Back to the list from an image of another folder: that folder, with its row.
        const QString other = Image(Folder("backtolist-other") + "/x.png");
        m_view->SetCurrentImagePath(other);
        m_view->ShowList(false);
        // Toggling the list from the image face lists the folder of the current image, with that
        // image as the command target.
        m_view->OnToggleList();
        QCOMPARE(m_view->ListFolderPath(), Folder("backtolist-other"));
        QCOMPARE(m_view->FileCommandTarget(), other);
        // The tree lists another folder: nothing there is highlighted, pane 0 names the folder.
        m_view->SetListFolder(f);
        // The list shows f while the current image lies in another folder, so no row is selected.
        m_view->ShowList(true);
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), -1);
        QCOMPARE(m_frame->StatusText(), f);
        QVERIFY(!m_view->HasFileCommandTarget());
    }

    void delKeyDeletesInBothFaces()
    {
        const QString f = Folder("delkey");
        for (const char* n : {"a.png", "b.png"}) Image(f + "/" + n);
        Open(f + "/a.png");
        m_view->ShowList(false);
        // Focus on the image control, so the key press goes there.
        m_view->ImageControl()->setFocus();
        AnswerPrompts(IDNO);
        ClearPrompts();
        // Del in the image face asks once, and No keeps the file.
        QTest::keyClick(m_view->ImageControl(), Qt::Key_Delete);
        QCOMPARE(PromptCount(), 1);
        QCOMPARE(LastPromptText(), QString("Are you sure you want to delete this image from the disk?\na.png"));
        QVERIFY(QFileInfo::exists(f + "/a.png"));

        OpenFolderList(f);
        m_view->ListControl()->SelectRow(RowOf("b.png"));
        m_view->ListControl()->setFocus();
        AnswerPrompts(IDYES);
        // Del in the list face deletes the highlighted b.png and leaves a.png.
        QTest::keyClick(m_view->ListControl(), Qt::Key_Delete);
        QVERIFY(!QFileInfo::exists(f + "/b.png"));
        QVERIFY(QFileInfo::exists(f + "/a.png"));
        // The Delete action shows Del as its shortcut after a tab.
        QCOMPARE(m_frame->Action(ID_DELETE)->text(), QString("Delete\tDel"));
    }
};

int main(int argc, char** argv)
{
    // A second process of this test: one copy, announced before it starts.
    if (argc == 4 && (qstrcmp(argv[1], "--copy") == 0 || qstrcmp(argv[1], "--copy-named") == 0))
    {
        // --copy allows unnamed temporaries and --copy-named forbids them.
        CTempOutput::SetUnnamedAllowed(qstrcmp(argv[1], "--copy") == 0);
        // The line is flushed at once because standard output to a pipe is block-buffered; the
        // parent is waiting for it with waitForReadyRead.
        std::fputs("started\n", stdout);
        std::fflush(stdout);
        // Replacing is not allowed; the exit status is 0 on success and 1 on failure.
        return FileOps::Copy(argv[2], argv[3], false) ? 0 : 1;
    }
    // Called before the application object is constructed.
    UsePrivateHome();
    UsePrivateSettings();
    CLumetraAppApp app(argc, argv);
    TestFileOps test;
    // qExec runs every slot, and its result becomes the process exit code.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fileops.moc"
