#include "imagecontrol/formats/MetafileSvg.h"

#ifdef VEV_HAVE_WMF
#include <libwmf/api.h>
#include <libwmf/svg.h>
#endif
#ifdef VEV_HAVE_EMF
#include <emf2svg.h>
#endif

#include <QRegularExpression>

#include <cstdlib>

namespace
{
[[maybe_unused]] QByteArray MendWmfSvg(QByteArray svg)
{
    // libwmf's root names no namespace, though its images link through xlink.
    const int root = svg.indexOf("<svg ");
    if (root >= 0 && !svg.contains("xmlns=\"http://www.w3.org/2000/svg\""))
        svg.insert(root + 5,
                   "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
    // Its images carry their place twice, in x, y, width and height and again in a matrix that
    // scales by the bitmap's size: the matrix would throw them far off the page.
    static const QRegularExpression imageMatrix(
        QStringLiteral("(<image[^>]*?)\\s+transform=\"matrix\\([^\"]*\\)\""));
    return QString::fromUtf8(svg).replace(imageMatrix, QStringLiteral("\\1")).toUtf8();
}
} // namespace

namespace MetafileSvg
{
QByteArray FromWmf(const QByteArray& wmf, QString* error)
{
#ifdef VEV_HAVE_WMF
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None)
    {
        if (api) wmf_api_destroy(api);
        if (error) *error = QStringLiteral("The WMF drawing library could not start.");
        return {};
    }
    QByteArray svg;
    // The library reads the bytes in place without changing them.
    wmf_error_t err = wmf_mem_open(api, reinterpret_cast<unsigned char*>(const_cast<char*>(wmf.constData())),
                                   long(wmf.size()));
    wmfD_Rect bbox{};
    if (err == wmf_E_None) err = wmf_scan(api, 0, &bbox);
    unsigned int width = 0, height = 0;
    if (err == wmf_E_None) err = wmf_display_size(api, &width, &height, 96, 96);
    if (err == wmf_E_None)
    {
        wmf_svg_t* svgData = WMF_SVG_GetData(api);
        svgData->out = wmf_stream_create(api, nullptr);
        svgData->Description = const_cast<char*>("");
        svgData->bbox = bbox;
        svgData->width = std::max(1u, width);
        svgData->height = std::max(1u, height);
        svgData->flags |= WMF_SVG_INLINE_IMAGES;
        err = wmf_play(api, 0, &bbox);
        char* buffer = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(api, svgData->out, &buffer, &length);
        // The buffer belongs to the library's allocator and goes with the API object.
        if (err == wmf_E_None && buffer) svg = QByteArray(buffer, int(length));
    }
    wmf_api_destroy(api);
    if (svg.isEmpty())
    {
        if (error) *error = QStringLiteral("The WMF drawing could not be read.");
        return svg;
    }
    return MendWmfSvg(svg);
#else
    (void)wmf;
    if (error) *error = QStringLiteral("WMF images cannot be shown: this program was built without libwmf.");
    return {};
#endif
}

QByteArray FromEmf(const QByteArray& emf, QString* error)
{
#ifdef VEV_HAVE_EMF
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t length = 0;
    // The converter reads the bytes without changing them.
    const int ok = emf2svg(const_cast<char*>(emf.constData()), size_t(emf.size()), &out, &length, &options);
    QByteArray svg;
    if (ok && out) svg = QByteArray(out, int(length));
    std::free(out);
    if (svg.isEmpty() && error) *error = QStringLiteral("The EMF drawing could not be read.");
    return svg;
#else
    (void)emf;
    if (error)
        *error = QStringLiteral("EMF images cannot be shown: this program was built without libemf2svg.");
    return {};
#endif
}
} // namespace MetafileSvg
