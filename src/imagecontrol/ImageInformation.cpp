#include "imagecontrol/ImageInformation.h"

#include "imagecontrol/ContainerCheck.h"
#include "imagecontrol/HeaderProbe.h"
#include "platform/FileOperations.h"
#include "platform/NativeName.h"

#include <QColorSpace>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#ifdef VEV_HAVE_EXIV2
#include "imagecontrol/Exiv2SetUp.h"

#include <exiv2/exiv2.hpp>
#endif

#include <cmath>
#include <sys/stat.h>

namespace
{
// The whole file, read into memory: a mapping would fault if another program cut the file
// short while it is read. Files beyond the bound are described without their contents.
class CFileBytes
{
  public:
    static constexpr qint64 kMaxBytes = qint64(1) << 30;

    bool Open(const QByteArray& path, QString* error)
    {
        struct stat st;
        const FileOpResult read = FileOps::ReadRegularFile(path, kMaxBytes, &m_bytes, &st);
        if (!read)
        {
            *error = read.error ? read.message : QStringLiteral("Not a regular file.");
            return false;
        }
        m_mtime = st.st_mtime;
        m_fileSize = qint64(st.st_size);
        return true;
    }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_bytes.constData()); }
    size_t Size() const { return size_t(m_bytes.size()); }
    qint64 FileSize() const { return m_fileSize; }
    bool Complete() const { return m_fileSize <= kMaxBytes; }
    time_t Modified() const { return m_mtime; }

  private:
    QByteArray m_bytes;
    qint64 m_fileSize = 0;
    time_t m_mtime = 0;
};

QString FormatName(const QByteArray& reader)
{
    if (reader == "jpeg") return QStringLiteral("JPEG");
    if (reader == "heif") return QStringLiteral("HEIF");
    if (reader == "jxl") return QStringLiteral("JPEG XL");
    return QString::fromLatin1(reader).toUpper();
}

#ifdef VEV_HAVE_EXIV2
QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()).trimmed(); }

QString Printed(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) return QString();
    return Text(it->print(&exif));
}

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
    double v = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    const std::string side = ref != exif.end() ? ref->toString() : std::string();
    if (side == "S" || side == "W") v = -v;
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

void ReadMetadata(const CFileBytes& file, ImageInformation* info)
{
    SetUpExiv2();
    int before = -1; // fields before the photo's own
    auto add = [info](const char* name, const QString& value) {
        if (!value.isEmpty()) info->fields.append({QStringLiteral("Photo"), QString::fromLatin1(name), value});
    };
    try
    {
        // A format Exiv2 does not know carries nothing it could read.
        Exiv2::Image::AutoPtr image;
        if (Exiv2::ImageFactory::getType(file.Data(), long(file.Size())) != Exiv2::ImageType::none)
            image = Exiv2::ImageFactory::open(file.Data(), long(file.Size()));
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
            profile = space.isValid() && !space.description().isEmpty() ? space.description()
                                                                        : QStringLiteral("embedded (%1 bytes)").arg(icc->size_);
        }
        info->fields.append({QStringLiteral("Image"), QStringLiteral("Colour profile"), profile});
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::IptcData& iptc = image->iptcData();
        const Exiv2::XmpData& xmp = image->xmpData();
        before = int(info->fields.size());
        add("Camera make", Printed(exif, "Exif.Image.Make"));
        add("Camera model", Printed(exif, "Exif.Image.Model"));
        QString lens = Printed(exif, "Exif.Photo.LensModel");
        if (lens.isEmpty())
        {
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
        if (Coordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", &latitude) &&
            Coordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", &longitude) &&
            std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180)
        {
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
        if (keywords.isEmpty()) keywords = XmpText(xmp, "Xmp.dc.subject");
        add("Keywords", keywords);
    }
    catch (const std::exception& e)
    {
        info->fields.append({QStringLiteral("Photo"), QStringLiteral("Metadata"),
                             QStringLiteral("The metadata could not be read: ") + QString::fromUtf8(e.what())});
        return;
    }
    if (before < 0 || int(info->fields.size()) == before)
        info->fields.append({QStringLiteral("Photo"), QStringLiteral("Metadata"), QString::fromLatin1(ImageInfo::kNoMetadata)});
}
#endif
} // namespace

QString ImageInformation::Value(const QString& name) const
{
    for (const InfoField& f : fields)
        if (f.name == name) return f.value;
    return QString();
}

QStringList ImageInformation::Lines() const
{
    QStringList lines;
    for (const InfoField& f : fields)
    {
        QString value = f.value;
        value.replace(u'\n', u' ');
        lines << f.name + QStringLiteral(": ") + value;
    }
    return lines;
}

namespace ImageInfo
{
bool ReadsMetadata()
{
#ifdef VEV_HAVE_EXIV2
    return true;
#else
    return false;
#endif
}

ImageInformation Read(const QString& path)
{
    ImageInformation info;
    const QFileInfo fi(path);
    const QByteArray native = NativeName::FromText(fi.absoluteFilePath());
    CFileBytes file;
    if (!file.Open(native, &info.error)) return info;
    info.ok = true;
    const QString folder = fi.absolutePath();
    info.fields.append({QStringLiteral("File"), QStringLiteral("Name"), NativeName::Shown(fi.fileName())});
    info.fields.append({QStringLiteral("File"), QStringLiteral("Folder"), NativeName::Shown(folder)});
    const QLocale c = QLocale::c();
    info.fields.append({QStringLiteral("File"), QStringLiteral("Size"),
                        c.formattedDataSize(file.FileSize(), 1, QLocale::DataSizeTraditionalFormat) +
                            QStringLiteral(" (%1 bytes)").arg(c.toString(qulonglong(file.FileSize())))});
    info.fields.append({QStringLiteral("File"), QStringLiteral("Modified"),
                        QDateTime::fromSecsSinceEpoch(qint64(file.Modified())).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});

    if (!file.Complete())
    {
        info.fields.append({QStringLiteral("Image"), QStringLiteral("Image"),
                            QStringLiteral("The file is too large to be described.")});
        return info;
    }
    const CMemorySource bytes(file.Data(), file.Size());
    const ContainerCheck check = CheckImageContainer(bytes, fi.suffix().toLower().toLatin1());
    const ImageHeader header = ProbeImageNative(native, true);
    if (!check.ok || !header.isImage)
    {
        info.fields.append({QStringLiteral("Image"), QStringLiteral("Image"),
                            check.reason.isEmpty() ? QStringLiteral("Not an image this program reads.") : check.reason});
        return info;
    }
    info.fields.append({QStringLiteral("Image"), QStringLiteral("Format"), FormatName(check.format)});
    info.fields.append({QStringLiteral("Image"), QStringLiteral("Dimensions"),
                        QStringLiteral("%1 x %2").arg(header.width).arg(header.height)});
    if (const int bits = BitsPerPixelOf(header.pixelFormat))
        info.fields.append({QStringLiteral("Image"), QStringLiteral("Bits per pixel"), QString::number(bits)});
    info.fields.append({QStringLiteral("Image"), QStringLiteral("Pages"), QString::number(std::max(1, check.frames))});
#ifdef VEV_HAVE_EXIV2
    ReadMetadata(file, &info);
#endif
    return info;
}
} // namespace ImageInfo
