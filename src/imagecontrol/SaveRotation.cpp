/*
 * Works out and writes the orientation a photo carries after the user's quarter turns, without
 * decoding its pixels. WhyNot and WhyNotShown give the user a reason when a file cannot take it.
 * Save asks WhyNot first and reads the whole file into memory. The metadata module then either
 * turns a JPEG's stored blocks or rewrites the orientation tag, and the result goes to a temporary
 * file that is placed over the original. Turned maps an EXIF orientation plus clockwise turns to
 * the new orientation through kShown.
 */
#include "imagecontrol/SaveRotation.h"

#include "imagecontrol/Metadata.h"
#include "platform/NativeName.h"
#include "platform/TempOutput.h"

#include <QFileInfo>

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
// Indexed by orientation value; entry 0 only pads the table so an index equals its tag. Each pair
// of turns and mirror appears once among entries 1 to 8, so any combination maps back to exactly
// one orientation.
constexpr Shown kShown[9] = {{0, false}, {0, false}, {0, true}, {2, false}, {2, true},
                             {3, true},  {1, false}, {1, true}, {3, false}};

// A file's bytes, read whole (a photo's size is bounded by what the window could open).
constexpr qint64 kMaxFileBytes = qint64(1) << 30;
} // namespace

namespace SaveRotation
{
int Turned(int orientation, int quarterTurns)
{
    // A missing or invalid tag counts as 1, upright.
    if (orientation < 1 || orientation > 8) orientation = 1;
    const Shown was = kShown[orientation];
    // Negative turns wrap: orientation 6 (one turn) with quarterTurns -1 gives (1 + -1 + 4) % 4 =
    // 0, so orientation 1. The mirror is kept, so orientation 2 turned once becomes 7.
    const int turns = (was.turns + quarterTurns % 4 + 4) % 4;
    for (int o = 1; o <= 8; ++o)
        if (kShown[o].turns == turns && kShown[o].mirrored == was.mirrored) return o;
    return 1;
}

QString WhyNot(const QString& path)
{
#ifdef VEV_HAVE_EXIV2
    QString problem;
    IMetadataModule* metadata = Metadata::Module(&problem);
    if (!metadata) return problem;
    // The module decides from the file itself; the messages below only explain a refusal.
    if (metadata->OrientationWritable(NativeName::FromText(path), QFileInfo(path).suffix().toLower())) return QString();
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
    // JPEG is recognised by its header, WebP by its extension alone, and TIFF needs both.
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
    // Brought into 0 to 3, so -1 becomes 3; a whole number of full turns returns without touching
    // the file.
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    if (quarterTurns == 0) return {};
    QByteArray bytes;
    struct stat st;
    FileOpResult result = FileOps::ReadRegularFile(native, kMaxFileBytes, &bytes, &st);
    if (!result) return result;
    if (st.st_size > kMaxFileBytes)
        return FileOpResult::Refusal(QStringLiteral("The file is too large to be rewritten."), native);
#ifdef VEV_HAVE_EXIV2
    IMetadataModule* metadata = Metadata::Module(nullptr); // loaded: WhyNot asked it
    if (!metadata) return FileOpResult::Refusal(QStringLiteral("The orientation could not be written."), native);
    QString error;
    bool done = false;
#ifdef VEV_HAVE_TURBOJPEG
    // FF D8 is the JPEG start-of-image marker; other files go straight to the tag.
    if (method == Method::Pixels && bytes.startsWith("\xFF\xD8"))
    {
        // The picture's stored blocks turned to show as the tag did after the turn; the tag
        // is then 1, written only where the file has one.
        bool hasTag = false;
        const int orientation = metadata->Orientation(bytes, &hasTag);
        QByteArray turned = bytes;
        // The turn works on a copy, so if it or the tag write fails, bytes is still the original
        // and the tag path below runs on an unchanged file.
        if (metadata->TurnJpegBlocks(&turned, Turned(orientation, quarterTurns)) &&
            (!hasTag || metadata->WriteOrientation(&turned, 1, &error)))
        {
            bytes = turned;
            done = true;
        }
    }
#else
    (void)method;
#endif
    if (!done)
    {
        bool hasTag = false;
        const int orientation = metadata->Orientation(bytes, &hasTag);
        if (!metadata->WriteOrientation(&bytes, Turned(orientation, quarterTurns), &error))
            return FileOpResult::Refusal(QStringLiteral("The orientation could not be written") +
                                             (error.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + error),
                                         native);
    }
    CTempOutput temporary;
    // The temporary takes the original's permission bits, including the set-id and sticky bits.
    if (!temporary.Open(native, st.st_mode & 07777, &result) || !temporary.Write(bytes.constData(), size_t(bytes.size()), &result))
        return result;
    if (keepModifiedTime)
    {
        // Set after the last write so that the write cannot move the restored modified time; the
        // access time is restored too.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(temporary.Fd(), times);
    }
    // Only a finished temporary is placed; on any earlier return the original is not replaced.
    if (!temporary.Finish(&result)) return result;
    return temporary.Place(native, true);
#else
    (void)method;
    (void)keepModifiedTime;
    return FileOpResult::Refusal(QStringLiteral("This program was built without Exiv2."), native);
#endif
}
} // namespace SaveRotation
