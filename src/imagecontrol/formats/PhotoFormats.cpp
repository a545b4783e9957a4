#include "imagecontrol/formats/PhotoFormats.h"

#include <QtPlugin>

#include <cstring>

// Linked with this file, which the container check always needs, so every reader of images
// in the program finds it. The readers with large libraries are modules loaded on demand.
Q_IMPORT_PLUGIN(CTgaPlugin)

namespace PhotoFormats
{
bool Offered(Kind kind)
{
    switch (kind)
    {
#ifdef VEV_HAVE_HEIF
    case Kind::Heif: return true;
#endif
#if defined(VEV_HAVE_AVIF) || defined(VEV_HAVE_HEIF)
    case Kind::Avif: return true;
#endif
#ifdef VEV_HAVE_JXL
    case Kind::Jxl: return true;
#endif
#ifdef VEV_HAVE_RAW
    case Kind::Raw: return true;
#endif
#ifdef VEV_HAVE_WMF
    case Kind::Wmf: return true;
#endif
#ifdef VEV_HAVE_EMF
    case Kind::Emf: return true;
#endif
    case Kind::Svg: return true; // Qt's own reader
    default: return false;
    }
}

bool AvifByLibavif()
{
#ifdef VEV_HAVE_AVIF
    return true;
#else
    return false;
#endif
}

bool IsRawSuffix(const QByteArray& suffix)
{
    for (const char* e : kRawExtensions)
        if (suffix == e) return true;
    return false;
}

bool IsReadableRaw(const QString& path)
{
    const int dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') && Offered(Kind::Raw) && IsRawSuffix(path.mid(dot + 1).toLower().toLatin1());
}

bool ExtensionOffered(const char* extension)
{
    const QByteArray e = QByteArray(extension).toLower();
    if (e == "heic" || e == "heif") return Offered(Kind::Heif);
    if (e == "avif") return Offered(Kind::Avif);
    if (e == "jxl") return Offered(Kind::Jxl);
    if (IsRawSuffix(e)) return Offered(Kind::Raw);
    return true;
}
} // namespace PhotoFormats
