// Hostile files: containers that declare more than they hold, decompression bombs, files
// that are not files, names that are not text, and folders full of broken images. Each
// fails with its reason, quickly (measured by the benchmark), and never acts on another file.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/ContainerCheck.h"
#include "imagecontrol/CVevivedUdi.h"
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
QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    // The checker does not verify CRCs (the decoder does); zeros keep the fixtures short.
    return Be32(quint32(data.size())) + QByteArray(type, 4) + data + Be32(0);
}
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
QByteArray Ihdr(quint32 w, quint32 h) { return PngChunk("IHDR", Be32(w) + Be32(h) + QByteArray("\x08\x06\x00\x00\x00", 5)); }

// The file from the report: a 16x16 header, then a text chunk declaring 2 GiB, 71 bytes in all.
QByteArray PngDeclaring2GiB()
{
    QByteArray b = kPngSignature + Ihdr(16, 16) + Be32(0x7FFFFFFF) + "tEXt";
    return b + QByteArray(71 - b.size(), 'A');
}

QByteArray JpegSegments(const QByteArray& segments) { return QByteArray("\xFF\xD8", 2) + segments; }
QByteArray Sof(char marker, int w, int h)
{
    QByteArray s("\xFF", 1);
    s += marker;
    s += QByteArray("\x00\x11\x08", 3);
    s += char(h >> 8), s += char(h & 255), s += char(w >> 8), s += char(w & 255);
    s += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return s;
}
const QByteArray kSos("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\x00\x00\x00\x00", 18);

QByteArray Tiff(quint32 ifd, const QList<QByteArray>& entries, quint32 next = 0)
{
    QByteArray b = QByteArray("II*\0", 4) + Le32(ifd);
    while (quint32(b.size()) < ifd) b += '\0';
    b += Le16(quint16(entries.size()));
    for (const QByteArray& e : entries) b += e;
    return b + Le32(next);
}
QByteArray TiffEntry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    return Le16(tag) + Le16(type) + Le32(count) + Le32(value);
}

QByteArray BmpHeader(qint32 w, qint32 h, quint16 bpp, quint32 colours)
{
    return QByteArray("BM", 2) + Le32(0) + Le32(0) + Le32(54 + colours * 4) + Le32(40) + Le32(quint32(w)) + Le32(quint32(h)) +
           Le16(1) + Le16(bpp) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(colours) + Le32(0);
}

QByteArray Riff(quint32 size, const QByteArray& body) { return QByteArray("RIFF", 4) + Le32(size) + "WEBP" + body; }

// Writes a file whose name is given in the file system's own bytes.
bool WriteNative(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}
} // namespace

class TestHostile : public AppTestCase
{
    Q_OBJECT

    QString Put(const QString& name, const QByteArray& bytes) { return WriteFile(m_dir.path() + "/" + name, bytes); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fx.Start()); }

    void containersThatDoNotFit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray png = Encode(TestImage(40, 30, QImage::Format_RGB32), "png");
        QTest::newRow("png chunk of 2 GiB") << "evil.png" << PngDeclaring2GiB() << "declares 2147483647 bytes";
        QTest::newRow("png without its end") << "cut.png" << png.left(png.size() - 12) << "ends before its last chunk";
        QTest::newRow("png 20000x20000 from 100 bytes")
            << "bomb.png" << kPngSignature + Ihdr(20000, 20000) + PngChunk("IDAT", QByteArray(40, 'x')) + PngChunk("IEND", {})
            << "too short for its size";
        QTest::newRow("png of 900 megapixels") << "huge.png" << kPngSignature + Ihdr(30000, 30000) + PngChunk("IEND", {}) << "too large";
        QTest::newRow("png without a header chunk") << "nohdr.png" << kPngSignature + PngChunk("IEND", {}) << "header chunk";
        QTest::newRow("jpeg segment past the end")
            << "seg.jpg" << JpegSegments(QByteArray("\xFF\xE1\xFF\xFF", 4) + QByteArray(20, 'e')) << "declares 65535 bytes";
        QTest::newRow("jpeg without a scan") << "noscan.jpg" << JpegSegments(Sof('\xC0', 64, 64)) << "ends before its image data";
        QTest::newRow("progressive jpeg bomb") << "prog.jpg" << JpegSegments(Sof('\xC2', 20000, 20000) + kSos) << "more memory";
        QTest::newRow("jpeg of 4 gigapixels") << "wide.jpg" << JpegSegments(Sof('\xC0', 65535, 65535) + kSos) << "too large";
        QTest::newRow("gif colour table past the end") << "table.gif" << QByteArray("GIF89a\x10\x00\x10\x00\xF7\x00\x00", 13) << "colour table";
        QTest::newRow("gif image cut short")
            << "cut.gif" << QByteArray("GIF89a\x10\x00\x10\x00\x00\x00\x00,\x00\x00\x00\x00\x10\x00\x10\x00\x00\x08\xFF\x01", 25)
            << "before its first image is complete";
        QTest::newRow("gif screen of 4 gigapixels")
            << "screen.gif" << QByteArray("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00,\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x08\x01\x00\x00;", 27)
            << "too large";
        QTest::newRow("tiff directory past the end") << "ifd.tif" << QByteArray("II*\0\x00\x10\x00\x00", 8) << "directory 1 lies outside";
        QTest::newRow("tiff strip past the end")
            << "strip.tif"
            << Tiff(8, {TiffEntry(256, 3, 1, 64), TiffEntry(257, 3, 1, 64), TiffEntry(273, 4, 1, 1000), TiffEntry(279, 4, 1, 4096)})
            << "strip 1 of page 1 lies outside";
        QTest::newRow("tiff strip table of 1 G entries")
            << "table.tif"
            << Tiff(8, {TiffEntry(256, 3, 1, 64), TiffEntry(257, 3, 1, 64), TiffEntry(273, 4, 0x40000000, 8), TiffEntry(279, 4, 1, 8)})
            << "declares more data than the file holds";
        QTest::newRow("tiff second page past the end")
            << "pages.tif"
            << Tiff(8, {TiffEntry(256, 3, 1, 1), TiffEntry(257, 3, 1, 1), TiffEntry(273, 4, 1, 8), TiffEntry(279, 4, 1, 1)}, 0x7FFFFFF0)
            << "directory 2 lies outside";
        QTest::newRow("ico image past the end")
            << "icon.ico" << QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x20\0", 8) + Le32(0x10000000) + Le32(22)
            << "image 1 lies outside";
        QTest::newRow("ico holding the evil png")
            << "evil.ico"
            << QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x20\0", 8) + Le32(71) + Le32(22) + PngDeclaring2GiB()
            << "declares 2147483647 bytes";
        QTest::newRow("bmp pixels past the end") << "big.bmp" << BmpHeader(20000, 20000, 24, 0) + QByteArray(64, 'p') << "pixels are longer";
        QTest::newRow("bmp palette of 100000 colours") << "pal.bmp" << BmpHeader(4, 4, 8, 100000) << "palette declares";
        QTest::newRow("webp riff past the end") << "riff.webp" << Riff(0x7FFFFFF0, QByteArray("VP8L", 4) + Le32(4) + "abcd") << "more than the file holds";
        QTest::newRow("webp chunk past the riff") << "chunk.webp" << Riff(16, QByteArray("VP8L", 4) + Le32(0x10000000) + "abcd") << "chunk at byte 12";
        QTest::newRow("ppm 20000x20000 in 20 bytes") << "bomb.ppm" << QByteArray("P6 20000 20000 255\n\x01", 20) << "pixels are longer";
        QTest::newRow("tga 60000x60000 header") << "bomb.tga" << QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0\x60\xEA\x60\xEA\x20\0", 18) << "too large";
        QTest::newRow("empty file") << "empty.jpg" << QByteArray() << "The file is empty.";
        QTest::newRow("text named jpg") << "text.jpg" << QByteArray("hello, world\n") << "not an image of a known type";
    }
    void containersThatDoNotFit()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = Put(name, bytes);
        CImageSource source;
        QString error;
        QVERIFY(!source.Open(path, 1, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(source.FileSize(), qint64(bytes.size())); // the failure still describes the file
        // The control reports the same reason with its load-error event.
        CVevivedUdi* control = m_view->ImageControl();
        QVERIFY(!control->LoadImage(path));
        QCOMPARE(control->LastError(), error);
    }

    void validFilesStillOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pages");
        const QImage img = TestImage(48, 32, QImage::Format_ARGB32);
        for (const char* f : {"png", "jpeg", "bmp", "tiff", "ico", "webp", "ppm", "pgm", "pbm", "xpm", "xbm", "wbmp"})
            QTest::addRow("%s", f) << QString("x.") + f << Encode(img, f) << 1;
        // Qt reads TGA but does not write it: 2x2 pixels of 24 bits, by hand.
        QTest::newRow("tga") << "x.tga" << QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\x20", 18) + QByteArray(12, '\x7F') +
                                QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18) << 1;
        QTest::newRow("gif of 3 frames") << "anim.gif" << MultiFrameGif(20, 10, 3) << 3;
        QTest::newRow("tiff of 4 pages") << "pages.tif" << MultiPageTiff(8, 8, 4) << 4;
        QTest::newRow("bmp of 1 bit") << "mono.bmp" << MakeBmp(9, 5, 1) << 1;
        QTest::newRow("photo named png") << "photo.png" << Encode(img, "jpeg") << 1;
    }
    void validFilesStillOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, pages);
        QVERIFY(!bytes.isEmpty());
        CImageSource source;
        QString error;
        QVERIFY2(source.Open(Put(name, bytes), 1, &error), qPrintable(error));
        QCOMPARE(source.PageCount(), pages);
        QVERIFY(!source.FullImage().isNull());
        if (pages > 1) QVERIFY(source.SetPage(pages, &error));
    }

    void animationsOfHugeCanvasesOfferFewerPages()
    {
        // Each page of an animation is composed over the whole canvas: 4 gigapixels of work at most.
        QCOMPARE(CImageSource::MaxPages(QSize(20000, 20000)), 4);
        QCOMPARE(CImageSource::MaxPages(QSize(640, 480)), 5208);
        QCOMPARE(CImageSource::MaxPages(QSize(16, 16)), 32767);
    }

    void filesThatAreNotFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << "fifo" << "Not a regular file.";
        QTest::newRow("device") << "device" << "Not a regular file.";
        QTest::newRow("folder") << "folder" << "Not a regular file.";
        QTest::newRow("symlink loop") << "loop" << "loop of symbolic links";
        QTest::newRow("vanished") << "vanished" << "The file does not exist.";
        QTest::newRow("unreadable") << "unreadable" << "cannot be opened";
    }
    void filesThatAreNotFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString dir = m_dir.path() + "/odd-" + kind;
        QDir().mkpath(dir);
        const QString path = dir + "/x.jpg";
        const QByteArray native = NativeName::FromText(path);
        if (kind == "fifo") QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        if (kind == "device") QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
        if (kind == "folder") QVERIFY(QDir().mkpath(path));
        if (kind == "loop")
        {
            QCOMPARE(::symlink(NativeName::FromText(dir + "/y.jpg").constData(), native.constData()), 0);
            QCOMPARE(::symlink(native.constData(), NativeName::FromText(dir + "/y.jpg").constData()), 0);
        }
        if (kind == "unreadable")
        {
            if (::geteuid() == 0) QSKIP("root reads every file");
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
        QCOMPARE(::truncate(NativeName::FromText(path).constData(), 200), 0);
        QVERIFY(file.Changed());
        if (!source.SetPage(3, &error)) QVERIFY(!error.isEmpty());
        // Opened again, the cut file is refused by its container.
        QVERIFY(!source.Open(path, 1, &error));
        QVERIFY2(error.contains("TIFF"), qPrintable(error));
    }

    void theReportedPngFailsFastFromTheCommandLine()
    {
        const QString path = Put("report.png", PngDeclaring2GiB());
        QProcess p;
        p.start(QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")), {"--status", path});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains("| report.png |") || out.contains(path), qPrintable(out));
        QVERIFY(out.contains("Unable to recognize the image file header"));
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("declares 2147483647 bytes"));
    }

    void namesThatAreNotTextAreOpenedByTheirBytes()
    {
        const QString folder = m_dir.path() + "/bytes";
        QDir().mkpath(folder);
        const QByteArray raw = NativeName::FromText(folder) + "/b-caf\xe9.png";
        const auto removeRaw = qScopeGuard([raw] { ::unlink(raw.constData()); });
        QVERIFY(WriteNative(raw, Encode(TestImage(7, 3, QImage::Format_RGB32), "png")));
        // The file whose name reads the same as text: never to be shown instead.
        WriteFile(folder + QString::fromUtf8("/b-caf\uFFFD.png"), Encode(TestImage(50, 50, QImage::Format_RGB32), "png"));
        WriteFile(folder + "/a.png", Encode(TestImage(11, 11, QImage::Format_RGB32), "png"));
        const QString text = NativeName::ToText(raw);
        QVERIFY(NativeName::CarriesBytes(text));
        QCOMPARE(NativeName::FromText(text), raw);
        QCOMPARE(NativeName::Shown(text), folder + QString::fromUtf8("/b-caf\uFFFD.png"));

        // Opened, stepped to and stepped back over, always as itself.
        Open(folder + "/a.png");
        QCOMPARE(m_view->ImageControl()->ImageWidth(), 11);
        int steps = 0;
        while (m_view->ImageControl()->ImageWidth() != 7 && steps++ < 3) m_view->OnNextImage();
        QCOMPARE(m_view->ImageControl()->ImageWidth(), 7);
        QCOMPARE(NativeName::FromText(m_view->CurrentImagePath()), raw);
        QVERIFY(m_frame->StatusText().contains(QString::fromUtf8("b-caf\uFFFD.png")));
        QVERIFY(!m_frame->StatusText().contains(QChar(0xDCE9)));

        // From the command line too (through a shell: QProcess passes arguments only as text).
        QProcess p;
        p.start("/bin/sh", {"-c", "exec \"$VEVIVEDUDI_EXE\" --status \"$1/b-caf$(printf '\\351').png\"", "sh", folder});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("7x3x"));
    }

    void tenThousandBrokenImagesAreListedAndSteppedThrough()
    {
        const QString folder = m_dir.path() + "/broken";
        QDir().mkpath(folder);
        const QByteArray bad = PngDeclaring2GiB();
        for (int i = 0; i < 10000; ++i) WriteFile(folder + QString("/%1.png").arg(i, 5, 10, QChar('0')), bad);
        WriteFile(folder + "/0.png", Encode(TestImage(8, 8, QImage::Format_RGB32), "png")); // sorts first
        m_view->SetListFolder(folder);
        m_view->ShowList(true);
        QCOMPARE(m_view->ListControl()->GetItemCount(), 10001);
        Open(folder + "/0.png");
        QCOMPARE(m_view->NavigationPosition(), 0);
        // Every step fails on its own and returns; the last one names the last file.
        for (int i = 0; i < 10000; ++i) m_view->OnNextImage();
        QCOMPARE(m_view->NavigationPosition(), 10000);
        QVERIFY(!m_view->IsImageLoaded());
        QVERIFY2(m_frame->StatusText().startsWith("10001/10001 | "), qPrintable(m_frame->StatusText()));
        QVERIFY(m_frame->StatusText().contains("09999.png"));
        QVERIFY(m_frame->StatusText().contains("Unable to recognize the image file header"));
    }
};

VEV_APP_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
