// Delete to the trash: the freedesktop.org trash itself (home trash, a volume's own trash,
// name clashes, restoring) and the option, the question and Undo Delete in the window.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/SettingsTable.h"
#include "dialogs/CDlgOptions.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "platform/MessageBox.h"
#include "platform/RegHive.h"
#include "platform/Trash.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"

#include <QCheckBox>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QByteArray N(const QString& path) { return QFile::encodeName(path); }

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray ReadBytes(const QByteArray& path) { return Read(QFile::decodeName(path)); }

// The .trashinfo's text with its deletion date checked and taken out.
QByteArray InfoWithoutDate(const QByteArray& info)
{
    QByteArray text = ReadBytes(info);
    static const QRegularExpression date(QStringLiteral("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"));
    const QString s = QString::fromLatin1(text);
    const QRegularExpressionMatch m = date.match(s);
    if (!m.hasMatch()) return "no date in: " + text;
    return s.left(m.capturedStart()).toLatin1() + s.mid(m.capturedEnd()).toLatin1();
}
} // namespace

class TestTrash : public AppTestCase
{
    Q_OBJECT

    QString m_home;   // XDG_DATA_HOME of the test
    QString m_volume; // a tmpfs of its own in a private mount namespace, when one can be had

    QByteArray HomeTrash() const { return N(m_home + "/Trash"); }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = m_dir.path() + "/account/.local/share"; // not there yet, as for a new account
        qputenv("XDG_DATA_HOME", N(m_home));
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        {
            const QString volume = Folder("volume");
            if (::mount("tmpfs", N(volume).constData(), "tmpfs", 0, "size=1m") == 0) m_volume = volume;
        }
        QVERIFY(m_fx.Start());
    }

    void cleanupTestCase()
    {
        if (!m_volume.isEmpty()) ::umount2(N(m_volume).constData(), MNT_DETACH);
    }

    void cleanup() { AnswerPrompts(IDOK); }

    // ---- the trash

    void homeTrashInfoFirstThenTheFile()
    {
        const QString f = Folder("photos a");
        const QByteArray name = "caf\xc3\xa9 50%.jpg";
        const QString path = WriteFile(f + "/" + QFile::decodeName(name), "bytes of the photo");
        TrashedFile item;
        const FileOpResult r = Trash::MoveToTrash(N(path), &item);
        QVERIFY2(r, qPrintable(r.Text()));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(item.original, N(path));
        QCOMPARE(item.file, HomeTrash() + "/files/" + name);
        QCOMPARE(item.info, HomeTrash() + "/info/" + name + ".trashinfo");
        QCOMPARE(ReadBytes(item.file), QByteArray("bytes of the photo"));
        // The path, absolute in the home trash and percent-encoded byte by byte.
        QCOMPARE(InfoWithoutDate(item.info),
                 "[Trash Info]\nPath=" + N(f).toPercentEncoding("/") + "/caf%C3%A9%2050%25.jpg\n");
        // The missing data folder was made on the way, private like the trash.
        for (const QString& made : {m_home, m_home + "/Trash"})
        {
            struct stat st;
            QCOMPARE(::stat(N(made).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0700);
        }

        // Back to its place, bytes and name, and its .trashinfo gone.
        const FileOpResult back = Trash::Restore(item);
        QVERIFY2(back, qPrintable(back.Text()));
        QCOMPARE(Read(path), QByteArray("bytes of the photo"));
        QVERIFY(!QFile::exists(QFile::decodeName(item.file)));
        QVERIFY(!QFile::exists(QFile::decodeName(item.info)));
    }

    void aNameClashTakesTheNextFreeName()
    {
        QList<TrashedFile> items;
        for (const char* folder : {"clash1", "clash2", "clash3"})
        {
            const QString path = WriteFile(Folder(folder) + "/same.png", folder);
            TrashedFile item;
            QVERIFY(Trash::MoveToTrash(N(path), &item));
            items << item;
        }
        // A file left in files/ without its .trashinfo also holds its name.
        WriteFile(QFile::decodeName(HomeTrash()) + "/files/other.png", "stray");
        TrashedFile other;
        QVERIFY(Trash::MoveToTrash(N(WriteFile(Folder("clash1") + "/other.png", "mine")), &other));
        QCOMPARE(items[0].file, HomeTrash() + "/files/same.png");
        QCOMPARE(items[1].file, HomeTrash() + "/files/same.2.png");
        QCOMPARE(items[2].file, HomeTrash() + "/files/same.3.png");
        QCOMPARE(items[2].info, HomeTrash() + "/info/same.3.png.trashinfo");
        QCOMPARE(other.file, HomeTrash() + "/files/other.2.png");
        QCOMPARE(ReadBytes(other.file), QByteArray("mine"));
        QVERIFY(!QFile::exists(QFile::decodeName(HomeTrash()) + "/info/other.png.trashinfo"));
        for (int i = 0; i < 3; ++i) QCOMPARE(ReadBytes(items[i].file), QByteArray(i == 0 ? "clash1" : i == 1 ? "clash2" : "clash3"));

        // Something in the old place again: the restore is refused and nothing moves.
        WriteFile(QFile::decodeName(items[1].original), "a new file");
        const FileOpResult refused = Trash::Restore(items[1]);
        QVERIFY(!refused);
        QCOMPARE(refused.message, QString("A file of that name is in its place again; the image stays in the trash."));
        QCOMPARE(Read(QFile::decodeName(items[1].original)), QByteArray("a new file"));
        QCOMPARE(ReadBytes(items[1].file), QByteArray("clash2"));
        QVERIFY(QFile::exists(QFile::decodeName(items[1].info)));
        // Folders are not trashed by this command.
        QVERIFY(!Trash::MoveToTrash(N(Folder("clash3")), nullptr));
        QVERIFY(QFileInfo(Folder("clash3")).isDir());
    }

    void anotherVolumeUsesItsOwnTrash()
    {
        if (m_volume.isEmpty()) QSKIP("no private mount namespace for a second file system here");
        const QByteArray uid = QByteArray::number(::getuid());
        QDir().mkpath(m_volume + "/album");
        const QString path = WriteFile(m_volume + "/album/far.jpg", "far away");
        TrashedFile item;
        const FileOpResult r = Trash::MoveToTrash(N(path), &item);
        QVERIFY2(r, qPrintable(r.Text()));
        // Renamed within its volume, named relative to the volume's top folder.
        QCOMPARE(item.file, N(m_volume) + "/.Trash-" + uid + "/files/far.jpg");
        QCOMPARE(InfoWithoutDate(item.info), QByteArray("[Trash Info]\nPath=album/far.jpg\n"));
        QVERIFY(!QFile::exists(QFile::decodeName(HomeTrash()) + "/files/far.jpg"));
        QVERIFY(Trash::Restore(item));
        QCOMPARE(Read(path), QByteArray("far away"));

        // A shared .Trash with the sticky bit: the user's folder in it.
        QVERIFY(QDir().mkpath(m_volume + "/.Trash"));
        ::chmod(N(m_volume + "/.Trash").constData(), 01777);
        QVERIFY(Trash::MoveToTrash(N(path), &item));
        QCOMPARE(item.file, N(m_volume) + "/.Trash/" + uid + "/files/far.jpg");
        QVERIFY(Trash::Restore(item));
    }

    // ---- the window

    void theOptionIsStoredWithTheOthersAndOffByDefault()
    {
        QVERIFY(!m_view->m_bDeleteToTrash);
        CDlgOptions dialog(m_frame);
        dialog.OnInitDialog();
        auto* box = dialog.findChild<QCheckBox*>("DeleteToTrash");
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Move deleted images to the trash"));
        QVERIFY(!box->isChecked());
        box->click();
        dialog.OnSetAsDefault();
        CSettingsKey key;
        QCOMPARE(key.ReadDWORDOr0(Settings::kDeleteToTrash), DWORD(1));
        key.WriteDWORD(Settings::kDeleteToTrash, 0);
    }

    void deleteToTheTrashAndUndoInBothFaces()
    {
        const QString f = Folder("undo");
        for (const char* n : {"a.png", "b.png", "c.png"})
            WriteFile(f + "/" + n, Encode(TestImage(20, 10, QImage::Format_RGB32), "png"));
        const QByteArray original = Read(f + "/b.png");
        m_view->m_bDeleteToTrash = true;
        Open(f + "/b.png");
        m_view->ShowList(false);
        QVERIFY(!m_frame->RouteUpdate(ID_UNDO_DELETE).m_bEnabled);
        AnswerPrompts(IDYES);
        ClearPrompts();
        m_frame->RouteCommand(ID_DELETE);
        QCOMPARE(LastPromptText(), QString("Are you sure you want to move this image to the trash?\nb.png"));
        QVERIFY(!QFileInfo::exists(f + "/b.png"));
        QCOMPARE(Read(QFile::decodeName(HomeTrash()) + "/files/b.png"), original);
        QCOMPARE(m_view->CurrentImagePath(), f + "/c.png");
        QCOMPARE(m_view->NavigationList(), QStringList({"a.png", "c.png"}));

        // Ctrl+Z puts it back and shows it, at its place in the folder.
        QVERIFY(m_frame->RouteUpdate(ID_UNDO_DELETE).m_bEnabled);
        QTest::keyClick(m_frame, Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(m_view->CurrentImagePath(), f + "/b.png");
        QCOMPARE(Read(f + "/b.png"), original);
        QVERIFY(!QFile::exists(QFile::decodeName(HomeTrash()) + "/info/b.png.trashinfo"));
        QCOMPARE(m_view->NavigationList(), QStringList({"a.png", "b.png", "c.png"}));
        QVERIFY(m_frame->StatusText().startsWith("2/3 | b.png | "));
        QVERIFY(!m_frame->RouteUpdate(ID_UNDO_DELETE).m_bEnabled);

        // The list face: the row goes, and comes back highlighted.
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        auto row = [this](const QString& name) {
            for (int r = 0; r < m_view->ListControl()->GetItemCount(); ++r)
                if (m_view->ListControl()->GetItemData(r)->name == name) return r;
            return -1;
        };
        m_view->ListControl()->SelectRow(row("a.png"));
        m_view->OnDelete();
        QCOMPARE(row("a.png"), -1);
        m_view->OnUndoDelete();
        QVERIFY(row("a.png") >= 0);
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), row("a.png"));
        QVERIFY(QFileInfo::exists(f + "/a.png"));

        // With the option off Delete removes the file and leaves nothing to undo.
        m_view->m_bDeleteToTrash = false;
        ClearPrompts();
        m_view->OnDelete();
        QCOMPARE(LastPromptText(), QString("Are you sure you want to delete this image from the disk?\na.png"));
        QVERIFY(!QFileInfo::exists(f + "/a.png"));
        QVERIFY(!QFile::exists(QFile::decodeName(HomeTrash()) + "/files/a.png"));
        QVERIFY(!m_view->CanUndoDelete());
    }
};

VEV_APP_TEST_MAIN(TestTrash)
#include "tst_trash.moc"
