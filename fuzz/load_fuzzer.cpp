// libFuzzer target: any bytes go the whole way the image face takes a file (open with the
// container check, header, decode at each reduction, page change, rotation, scaling for
// display) and must end in a defined result, within the time and memory limits.
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageSource.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
QString g_dir;

// Each input is a file. Its name's extension matters only for the formats that have no
// signature: a TrueVision footer makes it a TGA, two zero bytes and a width a WBMP, a TIFF with
// a DNG version tag a camera raw file.
QString WriteInput(const uint8_t* data, size_t size)
{
    static const char footer[] = "TRUEVISION-XFILE.";
    const char* suffix = "jpg";
    if (size >= sizeof footer && std::memcmp(data + size - sizeof footer, footer, sizeof footer) == 0)
        suffix = "tga";
    else if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] > 2 && (size < 8 || std::memcmp(data + 4, "ftyp", 4) != 0) &&
             (size < 12 || std::memcmp(data + 4, "JXL ", 4) != 0))
        suffix = "wbmp";
    else if (size >= 4 && (std::memcmp(data, "II*", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0) &&
             memmem(data, size, "\x12\xC6\x01\x00", 4))
        suffix = "dng"; // a TIFF with a DNG version tag goes to the camera raw reader
    const QString path = g_dir + "/input." + suffix;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

// What the control does to show a decoded image: turn it, scale it down smoothly, draw it.
void Show(const QImage& image, int turns)
{
    if (image.isNull()) return;
    const QImage turned = turns ? image.transformed(QTransform().rotate(90 * turns)) : image;
    const QSize fitted = turned.size().scaled(QSize(320, 240), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QImage scaled = turned.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage target(64, 64, QImage::Format_RGB32);
    QPainter p(&target);
    p.scale(2, 2);
    p.drawImage(0, 0, scaled, 0, 0, 40, 40);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A GUI application, as in the program: SVG text needs the font database.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // The font database starts once, before any input, not inside the first SVG with text.
    (void)QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("x"));
    static QTemporaryDir dir;
    g_dir = dir.path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteInput(data, size);
    const ImageHeader header = ProbeImageFile(path);
    if (header.isImage && (header.width <= 0 || header.height <= 0)) __builtin_trap();
    CImageSource source;
    QString error;
    if (!source.Open(path, 1, &error))
    {
        if (error.isEmpty()) __builtin_trap(); // a failure always says why
        return 0;
    }
    int turns = 0;
    for (const double scale : {0.1, 0.2, 0.4, 1.0})
    {
        int den = 0;
        Show(source.ImageForScale(scale, &den, &error), turns++ & 3);
    }
    if (source.PageCount() > 1)
    {
        if (source.SetPage(2, &error)) Show(source.FullImage(), 1);
        if (source.SetPage(source.PageCount(), &error)) Show(source.FullImage(), 3);
    }
    return 0;
}
