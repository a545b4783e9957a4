// Checks of the photo formats our plugins read: HEIF/AVIF, JPEG XL and camera raw files, and
// SVG drawings (read by Qt's own plugin).
#include "imagecontrol/ContainerWalk.h"
#include "imagecontrol/formats/HeifBoxes.h"
#include "imagecontrol/formats/SvgSize.h"
#include "imagecontrol/formats/PhotoFormats.h"

#ifdef VEV_HAVE_HEIF
#include <libheif/heif.h>
#endif
#ifdef VEV_HAVE_JXL
#include "imagecontrol/formats/JxlInfo.h"
#endif
#ifdef VEV_HAVE_RAW
#include "imagecontrol/formats/RawFile.h"
#endif

namespace ContainerWalk
{
namespace
{
[[maybe_unused]] QString NotOffered(const char* format, const char* library)
{
    return QStringLiteral("%1 images cannot be shown: this program was built without %2.")
        .arg(QLatin1String(format), QLatin1String(library));
}

// What Qt's SVG reader takes in at once.
constexpr int64_t kMaxSvgBytes = 64LL << 20;
} // namespace

ContainerCheck CheckHeif(CWindowReader& r)
{
    HeifLayout layout;
    if (const QString p = ReadHeifLayout(r, &layout, true); !p.isEmpty()) return Refuse(p);
    if (layout.avif && PhotoFormats::AvifByLibavif()) return Accept("avif", QSize(layout.width, layout.height), 0);
#ifdef VEV_HAVE_HEIF
    if (!heif_have_decoder_for_format(layout.avif ? heif_compression_AV1 : heif_compression_HEVC))
        return Refuse(layout.avif ? QStringLiteral("AVIF images cannot be shown: libheif has no AV1 decoder here.")
                                  : QStringLiteral("HEIC images cannot be shown: libheif has no HEVC decoder here."));
    return Accept("heif", QSize(layout.width, layout.height), 0);
#else
    return Refuse(NotOffered(layout.avif ? "AVIF" : "HEIF", layout.avif ? "libavif and libheif" : "libheif"));
#endif
}

ContainerCheck CheckJxl(CWindowReader& r)
{
#ifdef VEV_HAVE_JXL
    JxlHeader header;
    if (const QString p = ReadJxlHeader(r, &header); !p.isEmpty()) return Refuse(p);
    if (const QString p = SizeProblem(header.width, header.height); !p.isEmpty()) return Refuse(p);
    return Accept("jxl", QSize(header.width, header.height), 1);
#else
    (void)r;
    return Refuse(NotOffered("JPEG XL", "libjxl"));
#endif
}

ContainerCheck CheckRaw(const CByteSource& source)
{
#ifdef VEV_HAVE_RAW
    RawHeader header;
    if (const QString p = ReadRawHeader(source, &header); !p.isEmpty()) return Refuse(p);
    return Accept("raw", QSize(header.width, header.height), 1);
#else
    (void)source;
    return Refuse(NotOffered("Camera raw", "LibRaw"));
#endif
}

ContainerCheck CheckSvg(CWindowReader& r)
{
    if (r.Size() > kMaxSvgBytes) return Refuse(QStringLiteral("The SVG file is too large."));
    QSize size;
    if (const QString p = ReadSvgSize(r, &size); !p.isEmpty()) return Refuse(p);
    if (const QString p = SizeProblem(size.width(), size.height()); !p.isEmpty()) return Refuse(p);
    return Accept("svg", size, 1);
}
} // namespace ContainerWalk
