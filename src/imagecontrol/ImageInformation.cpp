/*
 * Builds the description of one file for ImageInformation. CFileBytes reads the whole file into
 * memory, and the file fields (name, folder, size, modified) are listed first. Only when the file
 * fits the bound do the container check and the header probe add format, dimensions, bits per
 * pixel and pages. With Exiv2 built in, the photo fields come from those same checked bytes. Value
 * and Lines read the collected fields back in the order they were added.
 */
#include "imagecontrol/ImageInformation.h"

#include "imagecontrol/ContainerCheck.h"
#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/Metadata.h"
#include "platform/FileOperations.h"
#include "platform/NativeName.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <sys/stat.h>

namespace
{
// The whole file, read into memory: a mapping would fault if another program cut the file
// short while it is read. Files beyond the bound are described without their contents.
class CFileBytes
{
  public:
    // 2^30 bytes, one gibibyte.
    static constexpr qint64 kMaxBytes = qint64(1) << 30;

    bool Open(const QByteArray& path, QString* error)
    {
        struct stat st;
        // st describes the file itself, so FileSize and Complete reflect its real size even when
        // m_bytes was not filled in full.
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
    // A file of exactly 2^30 bytes is complete; one byte more is not, and Read then describes only
    // the file.
    bool Complete() const { return m_fileSize <= kMaxBytes; }
    time_t Modified() const { return m_mtime; }

  private:
    QByteArray m_bytes;
    qint64 m_fileSize = 0;
    time_t m_mtime = 0;
};

// Most reader names are simply uppercased ("png" becomes "PNG"); only these three read
// differently.
QString FormatName(const QByteArray& reader)
{
    if (reader == "jpeg") return QStringLiteral("JPEG");
    if (reader == "heif") return QStringLiteral("HEIF");
    if (reader == "jxl") return QStringLiteral("JPEG XL");
    return QString::fromLatin1(reader).toUpper();
}

} // namespace

QString ImageInformation::Value(const QString& name) const
{
    // The first field with that name wins; an empty string when none matches.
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
        // Newlines become spaces so each field stays on its one line.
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
    // The file system's own bytes, so a name that is not valid UTF-8 still opens the file it
    // names.
    const QByteArray native = NativeName::FromText(fi.absoluteFilePath());
    CFileBytes file;
    if (!file.Open(native, &info.error)) return info;
    // Set once the file is read, before it is known to be an image.
    info.ok = true;
    const QString folder = fi.absolutePath();
    info.fields.append({QStringLiteral("File"), QStringLiteral("Name"), NativeName::Shown(fi.fileName())});
    info.fields.append({QStringLiteral("File"), QStringLiteral("Folder"), NativeName::Shown(folder)});
    const QLocale c = QLocale::c();
    // The C locale keeps the text the same whatever the user's locale is.
    info.fields.append({QStringLiteral("File"), QStringLiteral("Size"),
                        c.formattedDataSize(file.FileSize(), 1, QLocale::DataSizeTraditionalFormat) +
                            QStringLiteral(" (%1 bytes)").arg(c.toString(qulonglong(file.FileSize())))});
    info.fields.append({QStringLiteral("File"), QStringLiteral("Modified"),
                        QDateTime::fromSecsSinceEpoch(qint64(file.Modified())).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});

    // Past the bound, the contents are never checked or probed.
    if (!file.Complete())
    {
        info.fields.append({QStringLiteral("Image"), QStringLiteral("Image"),
                            QStringLiteral("The file is too large to be described.")});
        return info;
    }
    const CMemorySource bytes(file.Data(), file.Size());
    // The suffix is lowercased, so ".JPG" and ".jpg" are checked alike.
    const ContainerCheck check = CheckImageContainer(bytes, fi.suffix().toLower().toLatin1());
    // The header is probed from the file by its native name, separately from the bytes in memory.
    const ImageHeader header = ProbeImageNative(native, true);
    // Both must agree; the generic text is used when the check gave no reason, such as when only
    // the probe refused.
    if (!check.ok || !header.isImage)
    {
        info.fields.append({QStringLiteral("Image"), QStringLiteral("Image"),
                            check.reason.isEmpty() ? QStringLiteral("Not an image this program reads.") : check.reason});
        return info;
    }
    info.fields.append({QStringLiteral("Image"), QStringLiteral("Format"), FormatName(check.format)});
    info.fields.append({QStringLiteral("Image"), QStringLiteral("Dimensions"),
                        QStringLiteral("%1 x %2").arg(header.width).arg(header.height)});
    // Omitted when the pixel format yields no bit count (zero).
    if (const int bits = BitsPerPixelOf(header.pixelFormat))
        info.fields.append({QStringLiteral("Image"), QStringLiteral("Bits per pixel"), QString::number(bits)});
    // At least one, so a check reporting zero frames still shows one page.
    info.fields.append({QStringLiteral("Image"), QStringLiteral("Pages"), QString::number(std::max(1, check.frames))});
#ifdef VEV_HAVE_EXIV2
    QString problem;
    // Exiv2 parses only the bytes the container check accepted; without the module, the reason it
    // is missing is shown instead.
    if (IMetadataModule* metadata = Metadata::Module(&problem))
        metadata->ReadPhotoFields(file.Data(), file.Size(), &info);
    else
        info.fields.append({QStringLiteral("Photo"), QStringLiteral("Metadata"), problem});
#endif
    return info;
}
} // namespace ImageInfo
