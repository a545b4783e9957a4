// Checks of the photo formats our plugins read: HEIF/AVIF, JPEG XL and camera raw files, and
// SVG drawings (read by Qt's own plugin).
#include "imagecontrol/ContainerWalk.h"
#include "imagecontrol/formats/HeifBoxes.h"
#include "imagecontrol/formats/SvgSize.h"
#include "imagecontrol/formats/PhotoFormats.h"

#include "imagecontrol/formats/FormatModule.h"

namespace ContainerWalk
{
namespace
{
// Builds the refusal for a format whose library this build lacks, e.g. NotOffered("JPEG XL",
// "libjxl").
QString NotOffered(const char* format, const char* library)
{
    return QStringLiteral("%1 images cannot be shown: this program was built without %2.")
        .arg(QLatin1String(format), QLatin1String(library));
}

// What Qt's SVG reader takes in at once.
constexpr int64_t kMaxSvgBytes = 64LL << 20;
} // namespace

// The layout is read with extent checks on. With libavif in the build, AVIF is accepted before
// libheif is asked anything, so it needs neither the HEIF offer nor the HEIF module.
ContainerCheck CheckHeif(CWindowReader& r)
{
    HeifLayout layout;
    if (const QString p = ReadHeifLayout(r, &layout, true); !p.isEmpty()) return Refuse(p);
    if (layout.avif && PhotoFormats::AvifByLibavif()) return Accept("avif", QSize(layout.width, layout.height), 0);
    if (!PhotoFormats::Offered(PhotoFormats::Kind::Heif))
        return Refuse(NotOffered(layout.avif ? "AVIF" : "HEIF", layout.avif ? "libavif and libheif" : "libheif"));
    QString problem;
    // problem keeps Get's load failure when no module comes back; otherwise it becomes the
    // module's answer for this coding. Either way, non-empty text refuses the file.
    if (IFormatModule* module = FormatModules::Get(PhotoFormats::Kind::Heif, &problem)) problem = module->DecoderProblem(layout.avif);
    if (!problem.isEmpty()) return Refuse(problem);
    return Accept("heif", QSize(layout.width, layout.height), 0);
}

ContainerCheck CheckJxl(CWindowReader& r)
{
    if (!PhotoFormats::Offered(PhotoFormats::Kind::Jxl)) return Refuse(NotOffered("JPEG XL", "libjxl"));
    ModuleHeader header;
    // The header comes through the module, or through a decoder process when the sandbox is on;
    // then the size limit applies to it.
    if (const QString p = FormatModules::ReadHeader(PhotoFormats::Kind::Jxl, r, r.Source(), &header); !p.isEmpty()) return Refuse(p);
    if (const QString p = SizeProblem(header.width, header.height); !p.isEmpty()) return Refuse(p);
    return Accept("jxl", QSize(header.width, header.height), 1);
}

ContainerCheck CheckRaw(const CByteSource& source)
{
    if (!PhotoFormats::Offered(PhotoFormats::Kind::Raw)) return Refuse(NotOffered("Camera raw", "LibRaw"));
    // Takes a whole source rather than a reader and builds its own window reader over it for the
    // module.
    CWindowReader r(source);
    ModuleHeader header;
    if (const QString p = FormatModules::ReadHeader(PhotoFormats::Kind::Raw, r, source, &header); !p.isEmpty()) return Refuse(p);
    return Accept("raw", QSize(header.width, header.height), 1);
}

ContainerCheck CheckSvg(CWindowReader& r)
{
    // Refused by byte count before any parsing: Qt's SVG reader takes the file in at once, and 64
    // MiB is the most allowed.
    if (r.Size() > kMaxSvgBytes) return Refuse(QStringLiteral("The SVG file is too large."));
    QSize size;
    if (const QString p = ReadSvgSize(r, &size); !p.isEmpty()) return Refuse(p);
    if (const QString p = SizeProblem(size.width(), size.height()); !p.isEmpty()) return Refuse(p);
    return Accept("svg", size, 1);
}
} // namespace ContainerWalk
