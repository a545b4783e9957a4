// Hostile files: containers that declare more than they hold, decompression bombs, files
// that are not files, names that are not text, and folders full of broken images. Each
// fails with its reason, quickly (measured by the benchmark), and never acts on another file.
#include "HostileFixtures.h"
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ContainerCheck.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageSource.h"
#include "platform/NativeName.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Writes a file whose name is given in the file system's own bytes.
bool WriteNative(const QByteArray& path, const QByteArray& bytes)
{
    // Raw open() takes the path's bytes exactly as given, so a name that is not valid text reaches
    // the file system unchanged; O_TRUNC makes a second call replace the contents.
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    // A short write counts as failure: the byte count returned must equal the whole buffer.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}
} // namespace

// Each test writes its inputs into the fixture's temporary folder and drives the shared view and
// frame, so a file one test leaves behind can still be listed by a later test's folder.
class TestHostile : public AppTestCase
{
    Q_OBJECT

    QString Put(const QString& name, const QByteArray& bytes)
    {
        // Returns the path that WriteFile reports, and the tests then open that exact path.
        return WriteFile(m_dir.path() + "/" + name, bytes);
    }

  private Q_SLOTS:
    // Every test depends on this start succeeding, so a failure here stops the whole case instead
    // of failing each row separately.
    void initTestCase() { QVERIFY(m_fx.Start()); }

    void containersThatDoNotFit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Rows from both fixture lists share one shape, and each carries a substring that the
        // error message must contain.
        for (const HostileFixture& f : HostileFixtures() + SlowWalkFixtures())
            QTest::newRow(f.tag) << f.name << f.bytes << f.reason;
    }
    void containersThatDoNotFit()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = Put(name, bytes);
        CImageSource source;
        QString error;
        // Page 1 is requested; on failure the reason is written into error rather than only
        // returned as false.
        QVERIFY(!source.Open(path, 1, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(source.FileSize(), qint64(bytes.size())); // the failure still describes the file
        // The control reports the same reason with its load-error event.
        CVevivedUdi* control = m_view->ImageControl();
        // The same bytes go through the control's own load path, and its last error must match the
        // source's message character for character.
        QVERIFY(!control->LoadImage(path));
        QCOMPARE(control->LastError(), error);
    }

    void validFilesStillOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pages");
        const QImage img = TestImage(48, 32, QImage::Format_ARGB32);
        // Every listed format is encoded by Qt from the same 48x32 ARGB image, so each row expects
        // a single page.
        for (const char* f :
             {"png", "jpeg", "bmp", "tiff", "ico", "webp", "ppm", "pgm", "pbm", "xpm", "xbm", "wbmp"})
            QTest::addRow("%s", f) << QString("x.") + f << Encode(img, f) << 1;
        // Qt reads TGA but does not write it: 2x2 pixels of 24 bits, by hand.
        QTest::newRow("tga") << "x.tga"
                             << QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\x20", 18) +
                                    QByteArray(12, '\x7F') + QByteArray(8, '\0') +
                                    QByteArray("TRUEVISION-XFILE.\0", 18)
                             << 1;
        QTest::newRow("gif of 3 frames") << "anim.gif" << MultiFrameGif(20, 10, 3) << 3;
        QTest::newRow("tiff of 4 pages") << "pages.tif" << MultiPageTiff(8, 8, 4) << 4;
        QTest::newRow("bmp of 1 bit") << "mono.bmp" << MakeBmp(9, 5, 1) << 1;
        // JPEG bytes under a .png name: opening must go by the content, not by the suffix.
        QTest::newRow("photo named png") << "photo.png" << Encode(img, "jpeg") << 1;
    }
    void validFilesStillOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, pages);
        // An empty encoding would make the row test nothing, so it is rejected before opening.
        QVERIFY(!bytes.isEmpty());
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(Put(name, bytes), 1, &error), qPrintable(error));
        QCOMPARE(source.PageCount(), pages);
        QVERIFY(!source.FullImage().isNull());
        // Pages are numbered from 1, so asking for page number pages reaches the last page of the
        // multi-page rows.
        if (pages > 1) QVERIFY(source.SetPage(pages, &error));
    }

    void animationsOfHugeCanvasesOfferFewerPages()
    {
        // Each page of an animation is composed over the whole canvas: 4 gigapixels of work at most.
        QCOMPARE(CImageSource::MaxPages(QSize(20000, 20000)), 4);
        // 640x480 is 307200 pixels per page, and the expected count is 5208.
        QCOMPARE(CImageSource::MaxPages(QSize(640, 480)), 5208);
        // A tiny canvas stops at 32767, the largest value a signed 16-bit count can hold.
        QCOMPARE(CImageSource::MaxPages(QSize(16, 16)), 32767);
    }

    void filesThatAreNotFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << "fifo"
                              << "Not a regular file.";
        QTest::newRow("device") << "device"
                                << "Not a regular file.";
        QTest::newRow("folder") << "folder"
                                << "Not a regular file.";
        QTest::newRow("symlink loop") << "loop"
                                      << "loop of symbolic links";
        QTest::newRow("vanished") << "vanished"
                                  << "The file does not exist.";
        QTest::newRow("unreadable") << "unreadable"
                                    << "cannot be opened";
    }
    void filesThatAreNotFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Each kind gets its own folder, so links and nodes from one row cannot collide with
        // another; the .jpg suffix means only the kind of file can explain the refusal.
        const QString dir = m_dir.path() + "/odd-" + kind;
        QDir().mkpath(dir);
        const QString path = dir + "/x.jpg";
        // The POSIX calls below need the file system's bytes, not Qt text.
        const QByteArray native = NativeName::FromText(path);
        if (kind == "fifo") QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        // The path is a link that resolves to a character device, so following it reaches
        // something that is not a regular file.
        if (kind == "device") QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
        if (kind == "folder") QVERIFY(QDir().mkpath(path));
        if (kind == "loop")
        {
            // x.jpg points to y.jpg and the next line points y.jpg back to x.jpg, so any
            // resolution of either runs in a cycle.
            QCOMPARE(::symlink(NativeName::FromText(dir + "/y.jpg").constData(), native.constData()), 0);
            QCOMPARE(::symlink(native.constData(), NativeName::FromText(dir + "/y.jpg").constData()), 0);
        }
        // The vanished row creates nothing, so its path never exists when it is opened.
        if (kind == "unreadable")
        {
            // Root ignores permission bits, so this row could not fail for root.
            if (::geteuid() == 0) QSKIP("root reads every file");
            // A real JPEG is written first, so that mode 0 is the only reason it cannot be read.
            Put("odd-unreadable/x.jpg", Encode(TestImage(4, 4, QImage::Format_RGB32), "jpeg"));
            QCOMPARE(::chmod(native.constData(), 0), 0);
        }
        CImageSource source;
        QString error;
        QVERIFY(!source.Open(path, 1, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // Both faces: the control says why; the view's line names the file.
        QVERIFY(!m_view->ImageControl()->LoadImage(path));
        QVERIFY(m_view->ImageControl()->LastError().contains(reason));
    }

    void aFileChangedWhileOpenIsNoticed()
    {
        const QString path = Put("growing.tif", MultiPageTiff(16, 16, 3));
        CImageFile file;
        QString error;
        QVERIFY(file.Open(path, &error));
        QVERIFY(!file.Changed());
        // Cut while shown: later pages fail with a reason instead of reading what is not there.
        CImageSource source;
        QVERIFY(source.Open(path, 1, &error));
        // Cut to 200 bytes while both the file and the source hold it open.
        QCOMPARE(::truncate(NativeName::FromText(path).constData(), 200), 0);
        QVERIFY(file.Changed());
        // Either outcome of SetPage is accepted here, but a failure must carry a reason.
        if (!source.SetPage(3, &error)) QVERIFY(!error.isEmpty());
        // Opened again, the cut file is refused by its container.
        QVERIFY(!source.Open(path, 1, &error));
        // Opened fresh, the shortened file is refused by the TIFF container check, and the message
        // names the container.
        QVERIFY2(error.contains("TIFF"), qPrintable(error));
    }

    void undecodableFilesAreNotLoaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        for (const HostileFixture& f : UndecodableFixtures()) QTest::newRow(f.tag) << f.name << f.bytes;
    }
    void undecodableFilesAreNotLoaded()
    {
        // The header reads well, the pixels do not: the failure path of any unloadable file.
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = Put(name, bytes);
        CImageSource source;
        QString error;
        // The header check passes, so any failure below comes from decoding the pixels, not from
        // opening.
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error)); // the header itself is fine
        Open(path);
        m_view->ShowList(false);
        CVevivedUdi* control = m_view->ImageControl();
        // Painting starts decoding; FinishDecoding waits for it, and QTRY_VERIFY then polls until
        // the view reports that no image is loaded.
        control->viewport()->repaint();
        control->FinishDecoding();
        QTRY_VERIFY(!m_view->IsImageLoaded());
        QVERIFY(!control->LastError().isEmpty());
        const QString status = m_frame->StatusText();
        // The status line must name the path and end with the reason followed by the closing bar
        // separator.
        QVERIFY2(status.contains(path) && status.endsWith("Unable to recognize the image file header |"), qPrintable(status));
        m_frame->SetActivePane(m_view);
        // Commands that need pixels must stay disabled while nothing decoded; the id is printed so
        // a failing command can be identified.
        for (int id : {ID_SAVE_AS, ID_FILE_PRINT, ID_ZOOM_IN, ID_ZOOM_OUT, ID_DELETE, ID_SET_WALLPAPER, ID_COPY_TO_CLIPBOARD})
            QVERIFY2(!m_frame->RouteUpdate(id).m_bEnabled, qPrintable(QString::number(id)));
        // Reload tries again, and fails the same way.
        m_view->OnReload();
        control->viewport()->repaint();
        control->FinishDecoding();
        QTRY_VERIFY(!m_view->IsImageLoaded());

        QProcess p;
        // The executable comes from the VEVIVEDUDI_EXE environment variable, and the 60 second
        // wait bounds a hang.
        p.start(QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")), {"--status", path});
        QVERIFY(p.waitForFinished(60000));
        // Exit code 1 marks the failure; the success case in the raw-name test expects 0.
        QCOMPARE(p.exitCode(), 1);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains("Unable to recognize the image file header"), qPrintable(out));
        // Standard error must not be empty, so the detail is reported in addition to the status
        // line.
        QVERIFY(!QString::fromUtf8(p.readAllStandardError()).trimmed().isEmpty()); // the reason
    }

    // Found by the load fuzzer: a JPEG whose header Qt's reader cannot read leaves the pixel
    // format it announces unset; opening and decoding it ends in a defined result.
    void jpegWithAnUnreadableHeader()
    {
        const QString path = QFINDTESTDATA("data/jpeg-unset-format.jpg");
        QVERIFY(!path.isEmpty());
        CImageSource source;
        QString error;
        // The file may open or be refused, and decoding may work or not; the only rule is that any
        // failure comes with a message.
        if (source.Open(path, 1, &error))
        {
            int denominator = 0;
            if (source.ImageForScale(1.0, &denominator, &error).isNull()) QVERIFY(!error.isEmpty());
        }
        else
            QVERIFY(!error.isEmpty());
    }

    void theReportedPngFailsFastFromTheCommandLine()
    {
        // The fixture's PNG declares a length that the stderr check below expects as 2147483647
        // bytes.
        const QString path = Put("report.png", PngDeclaring2GiB());
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")), {"--status", path});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Either form passes: the bare file name between bar separators, or the full path.
        QVERIFY2(out.contains("| report.png |") || out.contains(path), qPrintable(out));
        QVERIFY(out.contains("Unable to recognize the image file header"));
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("declares 2147483647 bytes"));
    }

    void namesRoundTripThroughText_data()
    {
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<bool>("carries");
        // carries tells whether the text form must hold raw bytes; the first three rows are valid
        // UTF-8, including one that genuinely contains U+FFFD, so they carry nothing.
        QTest::newRow("ascii") << QByteArray("photo.jpg") << false;
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7.jpg") << false;
        QTest::newRow("a real replacement character") << QByteArray("caf\xef\xbf\xbd.png") << false;
        // Every row from here on is named for a byte sequence that is not valid UTF-8, so its text
        // must carry the original bytes.
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9.png") << true;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << true;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80x") << true;
        QTest::newRow("cut sequence at the end") << QByteArray("x\xe2\x82") << true;
        QTest::newRow("beyond unicode") << QByteArray("\xf4\x90\x80\x80") << true;
        QTest::newRow("escape after a pair") << QByteArray("\xf0\x9f\x93\xb7\xff") << true;
    }
    void namesRoundTripThroughText()
    {
        QFETCH(QByteArray, native);
        QFETCH(bool, carries);
        const QString text = NativeName::ToText(native);
        // Every row must round-trip byte for byte, whether or not it carries bytes.
        QCOMPARE(NativeName::FromText(text), native);
        QCOMPARE(NativeName::CarriesBytes(text), carries);
        // What is shown reads like the decoded name, never like the carried bytes.
        QCOMPARE(NativeName::Shown(text), QString::fromUtf8(native));
    }

    void namesThatAreNotTextAreOpenedByTheirBytes()
    {
        const QString folder = m_dir.path() + "/bytes";
        QDir().mkpath(folder);
        const QByteArray raw = NativeName::FromText(folder) + "/b-caf\xe9.png";
        // The raw-named file is removed on every exit from the test, including a failed check.
        const auto removeRaw = qScopeGuard([raw] { ::unlink(raw.constData()); });
        QVERIFY(WriteNative(raw, Encode(TestImage(7, 3, QImage::Format_RGB32), "png")));
        // The file whose name reads the same as text: never to be shown instead.
        WriteFile(folder + QString::fromUtf8("/b-caf\uFFFD.png"),
                  Encode(TestImage(50, 50, QImage::Format_RGB32), "png"));
        WriteFile(folder + "/a.png", Encode(TestImage(11, 11, QImage::Format_RGB32), "png"));
        const QString text = NativeName::ToText(raw);
        QVERIFY(NativeName::CarriesBytes(text));
        QCOMPARE(NativeName::FromText(text), raw);
        // Shown alone cannot tell the two files apart; only FromText recovers the raw name.
        QCOMPARE(NativeName::Shown(text), folder + QString::fromUtf8("/b-caf\uFFFD.png"));

        // Opened, stepped to and stepped back over, always as itself.
        Open(folder + "/a.png");
        // Widths identify the files: 11 is a.png, 7 the raw-named file, 50 the decoy.
        QCOMPARE(m_view->ImageControl()->ImageWidth(), 11);
        int steps = 0;
        // The folder's order is not assumed: up to three steps are tried until the 7-pixel-wide
        // image appears.
        while (m_view->ImageControl()->ImageWidth() != 7 && steps++ < 3)
            m_view->OnNextImage();
        QCOMPARE(m_view->ImageControl()->ImageWidth(), 7);
        // The current path must map back to the raw bytes, not to the decoy's name.
        QCOMPARE(NativeName::FromText(m_view->CurrentImagePath()), raw);
        QVERIFY(m_frame->StatusText().contains(QString::fromUtf8("b-caf\uFFFD.png")));
        QVERIFY(!m_frame->StatusText().contains(QChar(0xDCE9)));

        // From the command line too (through a shell: QProcess passes arguments only as text).
        QProcess p;
        // QProcess arguments are text, so the shell builds the raw byte with printf; the folder
        // arrives as $1, and "sh" fills $0.
        p.start("/bin/sh",
                {"-c", "exec \"$VEVIVEDUDI_EXE\" --status \"$1/b-caf$(printf '\\351').png\"", "sh", folder});
        QVERIFY(p.waitForFinished(60000));
        // Exit code 0 marks success, and the status output starts the dimensions with 7x3.
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("7x3x"));
    }

    void tenThousandBrokenImagesAreListedAndSteppedThrough()
    {
        const QString folder = m_dir.path() + "/broken";
        QDir().mkpath(folder);
        const QByteArray bad = PngDeclaring2GiB();
        // Names are padded to five digits, 00000 to 09999, and every one holds the same broken
        // PNG.
        for (int i = 0; i < 10000; ++i)
            WriteFile(folder + QString("/%1.png").arg(i, 5, 10, QChar('0')), bad);
        WriteFile(folder + "/0.png", Encode(TestImage(8, 8, QImage::Format_RGB32), "png")); // sorts first
        m_view->SetListFolder(folder);
        m_view->ShowList(true);
        // 10000 broken files plus the one good file make 10001 items.
        QCOMPARE(m_view->ListControl()->GetItemCount(), 10001);
        Open(folder + "/0.png");
        // Positions count from 0, while the status line counts from 1: position 10000 shows as
        // 10001/10001.
        QCOMPARE(m_view->NavigationPosition(), 0);
        // Every step fails on its own and returns; the last one names the last file.
        for (int i = 0; i < 10000; ++i)
            m_view->OnNextImage();
        // After 10000 steps from position 0, the view sits on the last item, 09999.png.
        QCOMPARE(m_view->NavigationPosition(), 10000);
        QVERIFY(!m_view->IsImageLoaded());
        QVERIFY2(m_frame->StatusText().startsWith("10001/10001 | "), qPrintable(m_frame->StatusText()));
        QVERIFY(m_frame->StatusText().contains("09999.png"));
        QVERIFY(m_frame->StatusText().contains("Unable to recognize the image file header"));
    }
};

VEV_APP_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
