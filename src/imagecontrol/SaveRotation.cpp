#include "imagecontrol/SaveRotation.h"

#include "platform/NativeName.h"
#include "platform/TempOutput.h"

#include <QFileInfo>

#ifdef VEV_HAVE_EXIV2
#include "imagecontrol/Exiv2SetUp.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#endif
#ifdef VEV_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What each EXIF orientation shows, as quarter turns clockwise applied after an optional
// left-right mirror of the stored picture.
struct Shown
{
    int turns;
    bool mirrored;
};
constexpr Shown kShown[9] = {{0, false}, {0, false}, {0, true}, {2, false}, {2, true},
                             {3, true},  {1, false}, {1, true}, {3, false}};

// A file's bytes, read whole (a photo's size is bounded by what the window could open).
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

#ifdef VEV_HAVE_EXIV2
// The formats whose orientation tag viewers read and Exiv2 writes. Camera raw files read as
// TIFF too, but a raw file is the photographer's original: it is not rewritten.
bool TagWritable(int type, const QString& suffix)
{
    if (type == Exiv2::ImageType::tiff) return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    return type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::webp;
}

int OrientationOf(const Exiv2::ExifData& exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0) return 1;
    const long o = it->toLong();
    return o >= 1 && o <= 8 ? int(o) : 1;
}

// The file's bytes with the orientation tag set (`turns` added to the one there, or exactly
// `orientation` when turns < 0).
bool RewriteTag(QByteArray* bytes, int turns, int orientation, QString* error)
{
    try
    {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(bytes->constData()), long(bytes->size())));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get()) return false;
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        const int now = turns >= 0 ? SaveRotation::Turned(OrientationOf(exif), turns) : orientation;
        exif["Exif.Image.Orientation"] = uint16_t(now);
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& out = image->io();
        if (out.open() != 0) return false;
        const long size = out.size();
        Exiv2::DataBuf buf = out.read(size);
        out.close();
        if (buf.size_ != size) return false;
        *bytes = QByteArray(reinterpret_cast<const char*>(buf.pData_), int(buf.size_));
        return true;
    }
    catch (const std::exception& e)
    {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}
#endif

#ifdef VEV_HAVE_TURBOJPEG
// The JPEG's stored blocks turned to show as `orientation` shows them, markers kept; false
// when the picture is not whole blocks (the turn would cut its edge) or cannot be read.
bool TurnPixels(QByteArray* bytes, int orientation)
{
    static const int kOps[9] = {TJXOP_NONE, TJXOP_NONE, TJXOP_HFLIP, TJXOP_ROT180, TJXOP_VFLIP,
                                TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};
    tjhandle handle = tjInitTransform();
    if (!handle) return false;
    tjtransform transform{};
    transform.op = kOps[orientation];
    transform.options = TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool ok = tjTransform(handle, reinterpret_cast<const unsigned char*>(bytes->constData()),
                                static_cast<unsigned long>(bytes->size()), 1, &out, &outSize, &transform, 0) == 0;
    if (ok) *bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize));
    tjFree(out);
    tjDestroy(handle);
    return ok;
}
#endif
} // namespace

namespace SaveRotation
{
int Turned(int orientation, int quarterTurns)
{
    if (orientation < 1 || orientation > 8) orientation = 1;
    const Shown was = kShown[orientation];
    const int turns = (was.turns + quarterTurns % 4 + 4) % 4;
    for (int o = 1; o <= 8; ++o)
        if (kShown[o].turns == turns && kShown[o].mirrored == was.mirrored) return o;
    return 1;
}

QString WhyNot(const QString& path)
{
#ifdef VEV_HAVE_EXIV2
    SetUpExiv2();
    int type = Exiv2::ImageType::none;
    try
    {
        type = Exiv2::ImageFactory::getType(std::string(NativeName::FromText(path).constData()));
    }
    catch (const std::exception&)
    {
    }
    if (TagWritable(type, QFileInfo(path).suffix().toLower())) return QString();
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix == QLatin1String("HEIC") || suffix == QLatin1String("HEIF") || suffix == QLatin1String("AVIF"))
        return QStringLiteral("The orientation of a %1 file cannot be written by this program.").arg(suffix);
    return QStringLiteral("This file's format keeps no orientation that viewers read; use Save As to keep the turned image.");
#else
    (void)path;
    return QStringLiteral("This program was built without Exiv2, which writes the orientation.");
#endif
}

QString WhyNotShown(RawFormat format, const QString& suffix)
{
#ifdef VEV_HAVE_EXIV2
    const QString s = suffix.toLower();
    if (format == RawFormat::JPEG || s == QLatin1String("webp") ||
        (format == RawFormat::TIFF && (s == QLatin1String("tif") || s == QLatin1String("tiff"))))
        return QString();
    if (s == QLatin1String("heic") || s == QLatin1String("heif") || s == QLatin1String("avif"))
        return QStringLiteral("The orientation of a %1 file cannot be written by this program.").arg(s.toUpper());
    return QStringLiteral("This file's format keeps no orientation that viewers read; use Save As to keep the turned image.");
#else
    (void)format;
    (void)suffix;
    return QStringLiteral("This program was built without Exiv2, which writes the orientation.");
#endif
}

FileOpResult Save(const QString& path, int quarterTurns, Method method, bool keepModifiedTime)
{
    const QByteArray native = NativeName::FromText(path);
    const QString why = WhyNot(path);
    if (!why.isEmpty()) return FileOpResult::Refusal(why, native);
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    if (quarterTurns == 0) return {};
    QByteArray bytes;
    struct stat st;
    FileOpResult result = FileOps::ReadRegularFile(native, kMaxFileBytes, &bytes, &st);
    if (!result) return result;
    if (st.st_size > kMaxFileBytes)
        return FileOpResult::Refusal(QStringLiteral("The file is too large to be rewritten."), native);
#ifdef VEV_HAVE_EXIV2
    QString error;
    bool done = false;
#ifdef VEV_HAVE_TURBOJPEG
    if (method == Method::Pixels && bytes.startsWith("\xFF\xD8"))
    {
        // The picture's stored blocks turned to show as the tag did after the turn; the tag
        // is then 1, written only where the file has one.
        int orientation = 1;
        bool hasTag = false;
        try
        {
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
                reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
            image->readMetadata();
            orientation = OrientationOf(image->exifData());
            hasTag = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != image->exifData().end();
        }
        catch (const std::exception&)
        {
        }
        QByteArray turned = bytes;
        if (TurnPixels(&turned, Turned(orientation, quarterTurns)) && (!hasTag || RewriteTag(&turned, -1, 1, &error)))
        {
            bytes = turned;
            done = true;
        }
    }
#else
    (void)method;
#endif
    if (!done && !RewriteTag(&bytes, quarterTurns, 0, &error))
        return FileOpResult::Refusal(
            QStringLiteral("The orientation could not be written") + (error.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + error),
            native);
    CTempOutput temporary;
    if (!temporary.Open(native, st.st_mode & 07777, &result) || !temporary.Write(bytes.constData(), size_t(bytes.size()), &result))
        return result;
    if (keepModifiedTime)
    {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(temporary.Fd(), times);
    }
    if (!temporary.Finish(&result)) return result;
    return temporary.Place(native, true);
#else
    (void)method;
    (void)keepModifiedTime;
    return FileOpResult::Refusal(QStringLiteral("This program was built without Exiv2."), native);
#endif
}
} // namespace SaveRotation
