/*
 * Helpers for the tests: redirection of settings and home to temporary folders, hand-written image
 * files (BMP, multi-page TIFF, WMF and EMF headers, EXIF segments) built with the little-endian
 * Put16 and Put32, files from Qt's writer and giflib, control of the recorded message-box prompts,
 * and an AppFixture that starts the application and opens files. The builders return bytes only;
 * WriteFile puts them on disk. AppFixture::Start must run before Open, which uses the application
 * Start stores.
 */
#include "TestSupport.h"

#include "imagecontrol/ImageWriter.h"
#include "platform/MessageBox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <gif_lib.h>

QString UsePrivateSettings()
{
    // Static, so the folder is made once and lives until the process ends; later calls return the
    // same path.
    static QTemporaryDir dir;
    qputenv("VEVIVEDUDI_CONFIG_HOME", QFile::encodeName(dir.path()));
    return dir.path();
}

void UsePrivateHome()
{
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    // Cleared so those locations follow the new HOME.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DESKTOP_DIR");
}

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open is not reported; the path is returned either way.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

QImage TestImage(int w, int h, QImage::Format format)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x + y) % 256, 255));
    return img.convertToFormat(format);
}

QByteArray NoiseJpeg(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same bytes on every run.
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
    {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    return Encode(img, "jpeg", 95);
}

namespace
{
// Little-endian writers; values are cut to 16 or 32 bits.
void Put16(QByteArray& b, int v)
{
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}
void Put32(QByteArray& b, qint64 v)
{
    char c[4];
    qToLittleEndian<quint32>(quint32(v), c);
    b.append(c, 4);
}
} // namespace

QByteArray MakeBmp(int w, int h, int bpp)
{
    const int colours = bpp <= 8 ? (1 << bpp) : 0;
    // Rows are padded to four bytes: w = 3 at 24 bpp gives (72 + 31) / 32 * 4 = 12.
    const int stride = ((w * bpp + 31) / 32) * 4;
    // File header 14, info header 40, 4 bytes per palette colour, and for 16 bpp three colour
    // masks of 4 bytes.
    const int headerSize = 14 + 40 + colours * 4 + (bpp == 16 ? 12 : 0);
    QByteArray b("BM");
    Put32(b, headerSize + stride * h);
    Put32(b, 0);
    Put32(b, headerSize);
    Put32(b, 40);
    Put32(b, w);
    // A positive height stores the rows bottom-up.
    Put32(b, h);
    Put16(b, 1);
    Put16(b, bpp);
    // Compression field: 3 with the masks below for 16 bpp, 0 otherwise.
    Put32(b, bpp == 16 ? 3 : 0);
    Put32(b, stride * h);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, colours);
    Put32(b, 0);
    if (bpp == 16)
    {
        Put32(b, 0xF800);
        Put32(b, 0x07E0);
        Put32(b, 0x001F);
    }
    for (int i = 0; i < colours; ++i)
    {
        // Grey ramp from 0 to 255: entries 0 and 255 for 1 bpp, steps of 17 for 4 bpp.
        const int v = colours > 1 ? i * 255 / (colours - 1) : 0;
        b.append(char(v)).append(char(v)).append(char(v)).append(char(0));
    }
    for (int y = 0; y < h; ++y)
    {
        QByteArray row(stride, 0);
        for (int x = 0; x < w; ++x)
        {
            const int v = (x + y) % 256;
            if (bpp == 24) { row[x * 3] = char(v); row[x * 3 + 1] = char(255 - v); row[x * 3 + 2] = char(v / 2); }
            else if (bpp == 32) { row[x * 4] = char(v); row[x * 4 + 1] = char(v); row[x * 4 + 2] = char(v); row[x * 4 + 3] = char(255); }
            else if (bpp == 16) { row[x * 2] = char(v); row[x * 2 + 1] = char(v); }
            else if (bpp == 8) row[x] = char(v);
            else if (bpp == 4) row[x / 2] = char(row[x / 2] | ((v & 15) << ((x & 1) ? 0 : 4)));
            else if (bpp == 1 && (v & 1)) row[x / 8] = char(row[x / 8] | (0x80 >> (x & 7)));
        }
        b.append(row);
    }
    return b;
}

QByteArray Encode(const QImage& image, const char* format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's default.
    if (quality >= 0) writer.setQuality(quality);
    writer.write(image);
    return out;
}

QByteArray JpegWithOrientation(int w, int h, int orientation)
{
    return WithExifOrientation(Encode(TestImage(w, h, QImage::Format_RGB32), "jpeg", 90), orientation);
}

QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation)
{
    // APP1 "Exif" with a little-endian TIFF holding one tag: 0x0112 orientation.
    QByteArray tiff("II*\0", 4);
    Put32(tiff, 8);
    Put16(tiff, 1);
    Put16(tiff, 0x0112);
    Put16(tiff, 3);
    Put32(tiff, 1);
    Put16(tiff, orientation);
    // The SHORT value fills half of its 4-byte slot, padded with zero, and a 0 next-directory
    // offset ends the TIFF.
    Put16(tiff, 0);
    Put32(tiff, 0);
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xFF\xE1", 2);
    // The big-endian length counts its own two bytes: 26 bytes of TIFF plus the 6-byte Exif prefix
    // give 32, so 34 is written.
    seg.append(char((app1.size() + 2) >> 8)).append(char((app1.size() + 2) & 0xFF));
    seg += app1;
    // Inserted right after the first two bytes, the start-of-image marker.
    return jpeg.left(2) + seg + jpeg.mid(2);
}

namespace
{
int AppendGif(GifFileType* gif, const GifByteType* data, int len)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), len);
    // Returning len tells giflib every byte was written.
    return len;
}
} // namespace

QByteArray MultiFrameGif(int w, int h, int frames, int delayCs)
{
    QByteArray out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &err);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = GifColorType{GifByteType(i), GifByteType(255 - i), GifByteType(i / 2)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // One 256-entry global map serves all frames; colour resolution 8, background index 0.
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    std::vector<GifByteType> line(size_t(w), 0);
    if (delayCs > 0)
    {
        // Loop for ever (NETSCAPE2.0), each frame shown for delayCs hundredths of a second.
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // Sub-block 1 followed by a little-endian loop count of 0.
        const GifByteType loop[] = {1, 0, 0};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, sizeof app, app);
        EGifPutExtensionBlock(gif, sizeof loop, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (int f = 0; f < frames; ++f)
    {
        if (delayCs > 0)
        {
            // No flags, so no transparency; the delay is little-endian, then a transparent index
            // of 0.
            const GifByteType control[] = {0, GifByteType(delayCs & 0xFF), GifByteType(delayCs >> 8), 0};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
        }
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
        for (int y = 0; y < h; ++y)
        {
            // Shifted by 40 per frame so each frame differs from the one before.
            for (int x = 0; x < w; ++x) line[size_t(x)] = GifByteType((x + y + f * 40) % 256);
            EGifPutLine(gif, line.data(), w);
        }
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &err);
    return out;
}

QByteArray MakeWmf(int w, int h)
{
    // Header fields in order: key, handle, bounding box 0,0 to w,h, units per inch, a reserved
    // word, the checksum word; 22 bytes followed by 64 zero bytes.
    QByteArray b;
    Put32(b, 0x9AC6CDD7);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, w);
    Put16(b, h);
    Put16(b, 96); // units per inch
    Put32(b, 0);
    Put16(b, 0);
    b.append(QByteArray(64, 0));
    return b;
}

QByteArray MakeEmf(int w, int h)
{
    QByteArray b;
    // Header record: type 1, size 108, bounds 0,0 to w-1,h-1, frame 0,0 to w*26,h*26, then the
    // signature at byte 40; the rest up to 108 is zero.
    Put32(b, 1);
    Put32(b, 108);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, w - 1);
    Put32(b, h - 1);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, w * 26);
    Put32(b, h * 26);
    b.append(" EMF");
    b.append(QByteArray(108 - b.size(), 0));
    return b;
}

void AnswerPrompts(int answer)
{
    // Replaces any earlier answerer; every later prompt returns `answer`.
    CPrompts::SetAnswerer([answer](const PromptRecord&) { return answer; });
}

int PromptCount(const QString& kind)
{
    int n = 0;
    // The bool comparison adds 1 for each record of that kind.
    for (const PromptRecord& r : CPrompts::Recorded()) n += r.kind == kind;
    return n;
}

QString LastPromptText() { return CPrompts::Recorded().isEmpty() ? QString() : CPrompts::Recorded().last().text; }
void ClearPrompts() { CPrompts::Recorded().clear(); }

QByteArray MultiPageTiff(int w, int h, int pages)
{
    // Layout: header, then per page the pixels followed by its directory.
    QByteArray b("II*\0", 4);
    Put32(b, 0); // first directory offset, patched below
    int patchAt = 4;
    for (int p = 0; p < pages; ++p)
    {
        const int pixels = b.size();
        // Page p is filled with shade 40 + 60p: 40, 100 and 160 for three pages.
        b.append(QByteArray(w * h, char(40 + p * 60)));
        // Keeps each directory on an even offset.
        if (b.size() % 2) b.append('\0');
        const int ifd = b.size();
        char c[4];
        qToLittleEndian<quint32>(quint32(ifd), c);
        // The previous next-directory slot, or the header's for the first page, now points here;
        // the last page's slot stays 0.
        b.replace(patchAt, 4, QByteArray(c, 4));
        // Must equal the number of entry calls below, which are in ascending tag order.
        const int entries = 9;
        Put16(b, entries);
        auto entry = [&](int tag, int type, int count, qint64 value) {
            Put16(b, tag);
            Put16(b, type);
            Put32(b, count);
            // SHORT values fill the first two bytes of the slot, the other two zero.
            if (type == 3) { Put16(b, int(value)); Put16(b, 0); }
            else Put32(b, value);
        };
        entry(256, 3, 1, w);
        entry(257, 3, 1, h);
        entry(258, 3, 1, 8);
        entry(259, 3, 1, 1);
        entry(262, 3, 1, 1);
        entry(273, 4, 1, pixels);
        entry(277, 3, 1, 1);
        entry(278, 3, 1, h);
        entry(279, 4, 1, w * h);
        patchAt = b.size();
        Put32(b, 0);
    }
    return b;
}

#include "app/CLumetraAppApp.h"
#include "frame/CMainFrame.h"

bool AppFixture::Start()
{
    app = CLumetraAppApp::Instance();
    // Set before InitInstance so prompts during startup are answered too.
    AnswerPrompts(IDOK);
    if (!app || !app->InitInstance({})) return false;
    frame = app->MainFrame();
    view = frame->GetAppView();
    return true;
}

bool AppFixture::Open(const QString& path)
{
    if (!app->OpenDocumentFile(path)) return false;
    QCoreApplication::sendPostedEvents(); // the frame passes the event on
    QCoreApplication::sendPostedEvents(); // the view reloads
    return true;
}
