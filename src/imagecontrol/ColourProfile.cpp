/*
 * Converts images that carry a non-sRGB colour space to sRGB for display. ToDisplay picks the
 * profile, taking raw ICC bytes first and otherwise the image's own colour space. When the build
 * has Little CMS it tries ConvertWithLcms, and it falls back to Qt's convertToColorSpace. Little
 * CMS transforms come from one process-wide cache keyed by the profile's hash and the pixel
 * layout. They are handed out as shared_ptr, so an entry evicted while a conversion still uses it
 * lives until that conversion ends. RowTransform and CmykToRgb draw on the same cache, and
 * CmykToRgb also has a plain arithmetic path.
 */
#include "imagecontrol/ColourProfile.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#ifdef VEV_HAVE_LCMS
#include <lcms2.h>
#endif

namespace
{
// A space counts as plain sRGB only when it is valid and equals Qt's built-in sRGB; an invalid
// space gives false, so callers must decide separately what to do with it.
bool IsPlainSrgb(const QColorSpace& space)
{
    if (!space.isValid()) return false;
    return space == QColorSpace(QColorSpace::SRgb);
}

#ifdef VEV_HAVE_LCMS
// Pixel layouts handed to Little CMS; each is part of the cache key, so one profile may hold
// several transforms, one per layout.
enum class Input
{
    Bgra,
    BgraPremultiplied,
    Rgba16,
    Grey,
    Cmyk,
    CmykInverted
};

// Transforms kept per profile and input layout; a few profiles are in use at a time.
class CTransformCache
{
  public:
    static CTransformCache& Instance()
    {
        // Allocated once and never deleted, so the cache survives static destruction.
        static CTransformCache* cache = new CTransformCache; // worker threads may convert at exit
        return *cache;
    }

    using Transform = std::shared_ptr<void>; // freed once no conversion holds it

    // Null when the profile cannot be used for this input (then the caller falls back).
    Transform Get(const QByteArray& icc, Input input)
    {
        // The key is the SHA-1 of the profile bytes with one digit for the layout appended, e.g.
        // Input::Grey (value 3) appends '3'; identical profiles from different files share one
        // transform.
        const QByteArray key =
            QCryptographicHash::hash(icc, QCryptographicHash::Sha1) + char('0' + int(input));
        QMutexLocker lock(&m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->key == key)
            {
                // A hit moves its entry to the front, keeping the list in most-recently-used order
                // so that pop_back drops the least recently used.
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->transform;
            }
        Entry e;
        e.key = key;
        // Make runs under the mutex; a null result is stored too, so a profile that cannot serve
        // this layout is not rebuilt until its entry is evicted.
        e.transform = Make(icc, input);
        m_entries.push_front(e);
        // At most kMaxEntries (16) entries; an evicted transform is freed only when the last copy
        // held by a caller goes.
        if (m_entries.size() > kMaxEntries) m_entries.pop_back();
        return e.transform;
    }

  private:
    struct Entry
    {
        QByteArray key;
        Transform transform;
    };
    static constexpr size_t kMaxEntries = 16;

    // Opens the profile, picks Little CMS pixel types for the layout and builds a perceptual
    // transform to a freshly created sRGB profile; both profiles are closed once the transform
    // exists.
    static Transform Make(const QByteArray& icc, Input input)
    {
        cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        if (!from) return nullptr;
        const cmsColorSpaceSignature space = cmsGetColorSpace(from);
        // Output defaults to 8-bit BGRA; only the premultiplied and 16-bit inputs keep their own
        // layout, so those convert in place.
        cmsUInt32Number inType = 0, outType = TYPE_BGRA_8;
        switch (input)
        {
        case Input::Bgra:
            inType = TYPE_BGRA_8;
            break;
        case Input::BgraPremultiplied:
            inType = TYPE_BGRA_8_PREMUL, outType = TYPE_BGRA_8_PREMUL;
            break;
        case Input::Rgba16:
            inType = TYPE_RGBA_16, outType = TYPE_RGBA_16;
            break;
        case Input::Grey:
            inType = TYPE_GRAY_8;
            break;
        case Input::Cmyk:
            inType = TYPE_CMYK_8;
            break;
        case Input::CmykInverted:
            inType = TYPE_CMYK_8_REV;
            break;
        }
        const bool wantsCmyk = input == Input::Cmyk || input == Input::CmykInverted;
        // The profile's colour space must match the layout: CMYK for the CMYK inputs, grey for
        // Grey, RGB for all others; a mismatch yields null and the caller falls back.
        const bool fits = wantsCmyk              ? space == cmsSigCmykData
                          : input == Input::Grey ? space == cmsSigGrayData
                                                 : space == cmsSigRgbData;
        cmsHTRANSFORM t = nullptr;
        if (fits)
        {
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            // Only the colour channels go through: converted in place, alpha stays as it is.
            t = cmsCreateTransform(from, inType, srgb, outType, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
            cmsCloseProfile(srgb);
        }
        cmsCloseProfile(from);
        if (!t) return nullptr;
        // The deleter frees the transform with the last shared_ptr, so holders need no explicit
        // cleanup.
        return Transform(t, [](void* p) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(p)); });
    }

    QMutex m_mutex;
    std::list<Entry> m_entries;
};

// Converts in place; false when the profile cannot be used.
bool ConvertWithLcms(QImage* image, const QByteArray& icc)
{
    Input input;
    // Each Qt format maps to a layout Little CMS reads directly; premultiplied 64-bit and every
    // other format is first converted, e.g. Format_Indexed8 becomes ARGB32 when it has alpha, else
    // RGB32.
    switch (image->format())
    {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        input = Input::Bgra;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        input = Input::BgraPremultiplied;
        break;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        input = Input::Rgba16;
        break;
    case QImage::Format_RGBA64_Premultiplied:
        *image = image->convertToFormat(QImage::Format_RGBA64);
        input = Input::Rgba16;
        break;
    case QImage::Format_Grayscale8:
        input = Input::Grey;
        break;
    default:
        *image =
            image->convertToFormat(image->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        input = Input::Bgra;
        break;
    }
    const CTransformCache::Transform held = CTransformCache::Instance().Get(icc, input);
    cmsHTRANSFORM t = held.get();
    if (!t) return false;
    QImage out;
    // Grey needs a separate output image: one-byte source pixels cannot be overwritten in place
    // with four-byte output pixels.
    if (input == Input::Grey)
    {
        // Grey through its profile comes out as colour pixels (opaque: only colour is written).
        out = QImage(image->size(), QImage::Format_RGB32);
        if (out.isNull()) return false;
        out.fill(Qt::black);
    }
    QImage& target = input == Input::Grey ? out : *image;
    const QImage& source = *image;
    // Rows split among the cores: a large photo converts in a fraction of its decode.
    const int height = source.height();
    // One to eight parts; part p covers rows height*p/parts up to height*(p+1)/parts, e.g. 1000
    // rows in 8 parts give rows 0-124, 125-249 and so on, with no gap or overlap.
    const int parts = std::clamp(QThread::idealThreadCount(), 1, 8);
    // Detached once here: scanLine() on a shared image would copy it in each thread.
    uchar* const to = target.bits();
    const uchar* const from = source.constBits();
    const qsizetype toStride = target.bytesPerLine(), fromStride = source.bytesPerLine();
    const auto convert = [&](int part)
    {
        for (int y = height * part / parts; y < height * (part + 1) / parts; ++y)
            cmsDoTransform(t, from + y * fromStride, to + y * toStride, cmsUInt32Number(source.width()));
    };
    // Under 262144 pixels (1 << 18, e.g. 512 x 512), or with a single part, every part runs in
    // turn on the calling thread.
    if (parts == 1 || qint64(source.width()) * height < (1 << 18))
        for (int part = 0; part < parts; ++part)
            convert(part);
    else
    {
        std::vector<std::thread> threads;
        for (int part = 1; part < parts; ++part)
            threads.emplace_back(convert, part);
        // The calling thread converts part 0 itself while the others run, then joins all of them,
        // so the by-reference captures stay valid for every thread.
        convert(0);
        for (std::thread& thread : threads)
            thread.join();
    }
    // Grey input is replaced by its RGB32 result; other inputs were converted in place.
    if (input == Input::Grey) *image = out;
    return true;
}
#endif
} // namespace

namespace ColourProfile
{
bool UsesLittleCms()
{
#ifdef VEV_HAVE_LCMS
    return true;
#else
    return false;
#endif
}

bool NeedsConversion(const QImage& image)
{
    // An image with no valid colour space is treated as already displayable.
    if (image.isNull()) return false;
    const QColorSpace space = image.colorSpace();
    return space.isValid() && !IsPlainSrgb(space);
}

QImage ToDisplay(QImage image)
{
    return ToDisplay(std::move(image), QByteArray());
}

QImage ToDisplay(QImage image, const QByteArray& icc)
{
    if (image.isNull()) return image;
    const QColorSpace space = icc.isEmpty() ? image.colorSpace() : QColorSpace::fromIccProfile(icc);
    // Returned unchanged when the chosen space is sRGB, or when no bytes were given and the image
    // has no valid space; non-empty bytes that Qt cannot parse go on, since Little CMS may still
    // read them.
    if (IsPlainSrgb(space) || (icc.isEmpty() && !space.isValid())) return image;
#ifdef VEV_HAVE_LCMS
    // Without raw bytes the profile is Qt's serialisation of the space; if that is empty, Little
    // CMS is skipped.
    const QByteArray profile = icc.isEmpty() ? space.iccProfile() : icc;
    if (!profile.isEmpty() && ConvertWithLcms(&image, profile))
    {
        image.setColorSpace(QColorSpace::SRgb);
        return image;
    }
#endif
    // Reached when Little CMS is absent or rejected the profile; Qt converts only spaces it could
    // parse.
    if (space.isValid())
    {
        // The chosen space is set first so Qt converts from it rather than from whatever the image
        // carried.
        image.setColorSpace(space);
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    return image;
}

std::shared_ptr<const CRowTransform> RowTransform(const QByteArray& icc)
{
#ifdef VEV_HAVE_LCMS
    // Empty or sRGB profiles give null.
    if (icc.isEmpty() || IsPlainSrgb(QColorSpace::fromIccProfile(icc))) return nullptr;
    class CLcmsRows : public CRowTransform
    {
      public:
        explicit CLcmsRows(CTransformCache::Transform t) : m_transform(std::move(t)) {}
        // Converts in place through the Bgra-layout transform; the held shared_ptr keeps the
        // transform alive even after the cache evicts it.
        void Apply(uchar* row, int pixels) const override
        {
            cmsDoTransform(m_transform.get(), row, row, cmsUInt32Number(pixels));
        }

      private:
        CTransformCache::Transform m_transform;
    };
    CTransformCache::Transform t = CTransformCache::Instance().Get(icc, Input::Bgra);
    if (!t) return nullptr;
    return std::make_shared<CLcmsRows>(std::move(t));
#else
    (void)icc;
    return nullptr;
#endif
}

void CmykToRgb(const uchar* cmyk, QRgb* out, int pixels, const QByteArray& icc, bool inverted)
{
#ifdef VEV_HAVE_LCMS
    // With a usable profile, Little CMS writes BGRA_8 output straight into the QRgb buffer; alpha
    // is then forced opaque because only the colour channels are written.
    if (!icc.isEmpty())
        if (const CTransformCache::Transform t =
                CTransformCache::Instance().Get(icc, inverted ? Input::CmykInverted : Input::Cmyk))
        {
            cmsDoTransform(t.get(), cmyk, out, cmsUInt32Number(pixels));
            for (int i = 0; i < pixels; ++i)
                out[i] |= 0xFF000000u;
            return;
        }
#else
    (void)icc;
#endif
    // Plain arithmetic: non-inverted samples hold ink and are flipped to 255 - ink first, e.g.
    // c=0, m=255, y=255, k=0 become 255, 0, 0, 255, giving red 255*255/255 = 255, green 0, blue 0.
    for (int i = 0; i < pixels; ++i, cmyk += 4)
    {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Inverted samples hold 255 - ink: the light left by each ink, times the light left by black.
        out[i] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}
} // namespace ColourProfile
