// The metadata module: Exiv2 and libjpeg-turbo behind IMetadataModule, loaded on first use.
#include "imagecontrol/ImageInformation.h"
#include "imagecontrol/Metadata.h"
#include "imagecontrol/Exiv2SetUp.h"

#include <QColorSpace>
#include <QObject>

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#ifdef VEV_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include <cmath>

namespace
{
// The bytes are read as UTF-8 and surrounding whitespace is trimmed, so values padded by cameras
// compare as empty when blank.
QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()).trimmed(); }

// Exiv2's print is given the whole EXIF data so it can format the value in context. An absent or
// zero-count tag gives an empty string.
QString Printed(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) return QString();
    return Text(it->print(&exif));
}

// An IPTC key can repeat. Every value is collected, empty ones are dropped, and the rest are
// joined with commas.
QString Joined(const Exiv2::IptcData& iptc, const char* key)
{
    QStringList values;
    for (const Exiv2::Iptcdatum& d : iptc)
        if (d.key() == key) values << Text(d.toString());
    values.removeAll(QString());
    return values.join(QStringLiteral(", "));
}

QString XmpText(const Exiv2::XmpData& xmp, const char* key)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end()) return QString();
    // Language alternatives print as 'lang="x-default" text': the text is what people read.
    QString s = Text(it->toString());
    if (s.startsWith(QLatin1String("lang=")))
    {
        const int space = s.indexOf(u' ');
        // For example, 'lang="x-default" Sunset' becomes "Sunset". A value with no space after the
        // prefix becomes empty.
        s = space < 0 ? QString() : s.mid(space + 1);
    }
    return s;
}

// Degrees of a GPS coordinate (three rationals), negative to the south or the west.
bool Coordinate(const Exiv2::ExifData& exif, const char* key, const char* refKey, double* out)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (it == exif.end() || it->count() != 3) return false;
    double parts[3];
    for (long i = 0; i < 3; ++i)
    {
        const Exiv2::Rational r = it->toRational(i);
        if (r.second == 0) return false;
        parts[i] = double(r.first) / double(r.second);
    }
    // Degrees, minutes and seconds are combined. 48/1, 30/1 and 36/1 give 48 + 0.5 + 0.01 = 48.51,
    // and a reference of "S" gives -48.51.
    double v = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    const std::string side = ref != exif.end() ? ref->toString() : std::string();
    if (side == "S" || side == "W") v = -v;
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

void ReadMetadata(const uint8_t* data, size_t size, ImageInformation* info)
{
    SetUpExiv2();
    int before = -1; // fields before the photo's own
    // Empty values are skipped, so tags the file lacks add no row. Every added row goes under
    // "Photo".
    auto add = [info](const char* name, const QString& value) {
        if (!value.isEmpty()) info->fields.append({QStringLiteral("Photo"), QString::fromLatin1(name), value});
    };
    try
    {
        // A format Exiv2 does not know carries nothing it could read.
        Exiv2::Image::AutoPtr image;
        // Only a format Exiv2 recognises is opened. Anything else gets a single "no metadata" row
        // and an early return, without a colour profile row.
        if (Exiv2::ImageFactory::getType(data, long(size)) != Exiv2::ImageType::none)
            image = Exiv2::ImageFactory::open(data, long(size));
        if (!image.get())
        {
            add("Metadata", QString::fromLatin1(ImageInfo::kNoMetadata));
            return;
        }
        image->readMetadata();
        QString profile = QStringLiteral("none");
        if (image->iccProfileDefined())
        {
            const Exiv2::DataBuf* icc = image->iccProfile();
            const QColorSpace space =
                QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(icc->pData_), int(icc->size_)));
            // The profile's description is used when Qt can parse it; otherwise the row shows the
            // embedded byte count. "none" means no profile.
            profile = space.isValid() && !space.description().isEmpty() ? space.description()
                                                                        : QStringLiteral("embedded (%1 bytes)").arg(icc->size_);
        }
        info->fields.append({QStringLiteral("Image"), QStringLiteral("Colour profile"), profile});
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::IptcData& iptc = image->iptcData();
        const Exiv2::XmpData& xmp = image->xmpData();
        // The row count after the colour profile row marks where the photo's own rows start, for
        // the check after the try block.
        before = int(info->fields.size());
        add("Camera make", Printed(exif, "Exif.Image.Make"));
        add("Camera model", Printed(exif, "Exif.Image.Model"));
        QString lens = Printed(exif, "Exif.Photo.LensModel");
        if (lens.isEmpty())
        {
            // When the EXIF lens model tag is empty, Exiv2's lensName lookup is tried instead.
            const auto it = Exiv2::lensName(exif);
            if (it != exif.end()) lens = Text(it->print(&exif));
        }
        add("Lens", lens);
        add("Exposure time", Printed(exif, "Exif.Photo.ExposureTime"));
        add("Aperture", Printed(exif, "Exif.Photo.FNumber"));
        if (const auto it = Exiv2::isoSpeed(exif); it != exif.end()) add("ISO", Text(it->print(&exif)));
        add("Focal length", Printed(exif, "Exif.Photo.FocalLength"));
        add("Flash", Printed(exif, "Exif.Photo.Flash"));
        QString taken = Printed(exif, "Exif.Photo.DateTimeOriginal");
        // EXIF writes "2024:05:01 12:30:00"; the date reads better with dashes.
        if (taken.size() >= 10 && taken[4] == u':' && taken[7] == u':') taken[4] = taken[7] = u'-';
        add("Date taken", taken);
        add("Orientation", Printed(exif, "Exif.Image.Orientation"));
        double latitude = 0, longitude = 0;
        // Both coordinates must parse and fall within ±90 and ±180, or no position or links are
        // added.
        if (Coordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", &latitude) &&
            Coordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", &longitude) &&
            std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180)
        {
            // Six decimals are used, and the same strings feed the shown row, the geo: URI and the
            // web map link, so all three agree.
            const QString lat = QString::number(latitude, 'f', 6), lon = QString::number(longitude, 'f', 6);
            add("GPS position", lat + QStringLiteral(", ") + lon);
            info->mapLink = QStringLiteral("geo:%1,%2").arg(lat, lon);
            info->webMapLink =
                QStringLiteral("https://www.openstreetmap.org/?mlat=%1&mlon=%2#map=15/%1/%2").arg(lat, lon);
        }
        QString author = Printed(exif, "Exif.Image.Artist");
        if (author.isEmpty()) author = XmpText(xmp, "Xmp.dc.creator");
        if (author.isEmpty()) author = Joined(iptc, "Iptc.Application2.Byline");
        add("Author", author);
        QString copyright = Printed(exif, "Exif.Image.Copyright");
        if (copyright.isEmpty()) copyright = XmpText(xmp, "Xmp.dc.rights");
        if (copyright.isEmpty()) copyright = Joined(iptc, "Iptc.Application2.Copyright");
        add("Copyright", copyright);
        QString keywords = Joined(iptc, "Iptc.Application2.Keywords");
        // Keywords prefer IPTC, which can hold several values, and fall back to XMP dc.subject.
        if (keywords.isEmpty()) keywords = XmpText(xmp, "Xmp.dc.subject");
        add("Keywords", keywords);
    }
    catch (const std::exception& e)
    {
        // The rows added before the exception stay. The return skips the "no metadata" check
        // below.
        info->fields.append({QStringLiteral("Photo"), QStringLiteral("Metadata"),
                             QStringLiteral("The metadata could not be read: ") + QString::fromUtf8(e.what())});
        return;
    }
    // This adds the placeholder row when no photo field was added after the colour profile row.
    if (before < 0 || int(info->fields.size()) == before)
        info->fields.append({QStringLiteral("Photo"), QStringLiteral("Metadata"), QString::fromLatin1(ImageInfo::kNoMetadata)});
}

// The formats whose orientation tag viewers read and Exiv2 writes. Camera raw files read as
// TIFF too, but a raw file is the photographer's original: it is not rewritten.
bool TagWritable(int type, const QString& suffix)
{
    // The suffix is compared as given, in lower case only, so any other TIFF-typed file, raw ones
    // included, counts as not writable.
    if (type == Exiv2::ImageType::tiff) return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    return type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::webp;
}

int OrientationOf(const Exiv2::ExifData& exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0) return 1;
    const long o = it->toLong();
    // A missing tag or a value outside 1 to 8 counts as 1, the upright default.
    return o >= 1 && o <= 8 ? int(o) : 1;
}

// The file's bytes with the orientation tag set to `orientation`.
bool RewriteTag(QByteArray* bytes, int orientation, QString* error)
{
    try
    {
        // The edit happens in memory: Exiv2 writes the changed metadata into this MemIo, which is
        // then reopened and read whole.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(bytes->constData()), long(bytes->size())));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get()) return false;
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& out = image->io();
        if (out.open() != 0) return false;
        const long size = out.size();
        Exiv2::DataBuf buf = out.read(size);
        out.close();
        // A short read counts as failure, so *bytes is replaced only with the complete rewritten
        // file.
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
#ifdef VEV_HAVE_TURBOJPEG
// The JPEG's stored blocks turned to show as `orientation` shows them, markers kept; false
// when the picture is not whole blocks (the turn would cut its edge) or cannot be read.
bool TurnPixels(QByteArray* bytes, int orientation)
{
    // The table is indexed by the orientation value 1 to 8; index 0 is filler. Value 6 maps to
    // ROT90, 8 to ROT270 and 3 to ROT180.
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
    // The input is replaced only on success. The output buffer is freed whether or not the
    // transform succeeded.
    if (ok) *bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize));
    tjFree(out);
    tjDestroy(handle);
    return ok;
}
#endif
} // namespace

// A Qt plugin that implements IMetadataModule. Each entry point runs SetUpExiv2 before it touches
// Exiv2, except TurnJpegBlocks, which uses only libjpeg-turbo.
class CMetadataModule : public QObject, public IMetadataModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VEV_METADATA_MODULE_IID)
    Q_INTERFACES(IMetadataModule)

  public:
    void ReadPhotoFields(const uint8_t* data, size_t size, ImageInformation* info) override { ReadMetadata(data, size, info); }

    bool OrientationWritable(const QByteArray& nativePath, const QString& suffix) override
    {
        SetUpExiv2();
        int type = Exiv2::ImageType::none;
        try
        {
            // The type is read from the file on disk. An exception leaves the type as none, which
            // TagWritable reports as not writable.
            type = Exiv2::ImageFactory::getType(std::string(nativePath.constData()));
        }
        catch (const std::exception&)
        {
        }
        return TagWritable(type, suffix);
    }

    int Orientation(const QByteArray& bytes, bool* hasTag) override
    {
        SetUpExiv2();
        *hasTag = false;
        try
        {
            Exiv2::Image::AutoPtr image =
                Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
            image->readMetadata();
            *hasTag = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != image->exifData().end();
            return OrientationOf(image->exifData());
        }
        catch (const std::exception&)
        {
            return 1;
        }
    }

    bool WriteOrientation(QByteArray* bytes, int orientation, QString* error) override
    {
        SetUpExiv2();
        return RewriteTag(bytes, orientation, error);
    }

    bool TurnJpegBlocks(QByteArray* bytes, int orientation) override
    {
#ifdef VEV_HAVE_TURBOJPEG
        // The range check guards the table lookup in TurnPixels. Without libjpeg-turbo, the result
        // is always false.
        return orientation >= 1 && orientation <= 8 && TurnPixels(bytes, orientation);
#else
        (void)bytes;
        (void)orientation;
        return false;
#endif
    }
};

#include "CMetadataModule.moc"
