/*
 * Builds test colour profiles with Little CMS and JPEGs with libjpeg. SwappingProfile fills a
 * colour lookup table by calling Sample at each grid point; Sample turns the device values into
 * RGB, swaps red and green, and gets the Lab output from an sRGB-to-Lab transform carried in
 * Cargo. RgbJpeg and CmykJpeg share Start and Finish, which set up an in-memory destination and
 * return the finished bytes; any profile is written between the two, before the first scanline.
 */
#include "ProfileFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#ifdef VEV_HAVE_LCMS
#include <lcms2.h>
#endif

namespace
{
#ifdef VEV_HAVE_LCMS
struct Cargo
{
    // sRGB-to-Lab transform, made and deleted by SwappingProfile around the table sampling.
    cmsHTRANSFORM toLab;
    // 3 for RGB input, 4 for CMYK; picks the conversion in Sample.
    int channels;
};

// Device values to Lab: the colour with red and green swapped (CMYK by plain arithmetic first).
int Sample(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const auto* c = static_cast<const Cargo*>(cargo);
    double r, g, b;
    if (c->channels == 3)
        r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    else
    {
        // CMYK to RGB as (1 - ink) * (1 - black): cyan 0, full magenta and yellow, black 0 give
        // red 1, green 0, blue 0, which the swap below makes green.
        const double k = 1 - in[3] / 65535.0;
        r = (1 - in[0] / 65535.0) * k, g = (1 - in[1] / 65535.0) * k, b = (1 - in[2] / 65535.0) * k;
    }
    // Green goes into the red slot and red into the green; adding 0.5 rounds to the nearest value.
    const cmsUInt16Number rgb[3] = {cmsUInt16Number(g * 65535 + 0.5), cmsUInt16Number(r * 65535 + 0.5),
                                    cmsUInt16Number(b * 65535 + 0.5)};
    cmsDoTransform(c->toLab, rgb, out, 1);
    // A non-zero return lets the sampling go on through the grid.
    return TRUE;
}
#endif

// The destination's buffer moves as it grows: read it once the file is complete.
QByteArray Finish(jpeg_compress_struct& info, unsigned char** buffer, unsigned long* size)
{
    // Finishing writes the remaining data and the end marker; only after it are *buffer and *size
    // final.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(*buffer), int(*size));
    // The memory destination's buffer is freed here, once its bytes are copied.
    std::free(*buffer);
    return out;
}

void Start(jpeg_compress_struct& info, jpeg_error_mgr& errors, unsigned char** buffer, unsigned long* size,
           int w, int h, bool cmyk)
{
    // The error manager is set before the struct is created.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Defaults come after the colour space is set, since they are chosen from it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
}
} // namespace

QByteArray SwappingProfile(int channels)
{
#ifdef VEV_HAVE_LCMS
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Cargo cargo{cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0), channels};
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetColorSpace(p, channels == 3 ? cmsSigRgbData : cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, cmsUInt32Number(channels), 3);
    cmsStage* clut =
        cmsStageAllocCLut16bit(nullptr, channels == 3 ? 17 : 9, cmsUInt32Number(channels), 3, nullptr);
    cmsStageSampleCLut16bit(clut, Sample, &cargo, 0);
    // The A curves, the table, the B curves: the shape a version 4 LUT profile stores.
    cmsPipelineInsertStage(lut, cmsAT_END,
                           cmsStageAllocToneCurves(nullptr, cmsUInt32Number(channels), nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(p, cmsSigAToB0Tag, lut);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "red and green swapped");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsUInt32Number bytes = 0;
    // Called first with no buffer only to learn the size, then again to write into an array of
    // that size.
    cmsSaveProfileToMem(p, nullptr, &bytes);
    QByteArray out(int(bytes), '\0');
    cmsSaveProfileToMem(p, out.data(), &bytes);
    // Freed after the save, together with the transform and profiles Sample used.
    cmsMLUfree(text);
    cmsPipelineFree(lut);
    cmsCloseProfile(p);
    cmsDeleteTransform(cargo.toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return out;
#else
    (void)channels;
    return {};
#endif
}

QByteArray RgbJpeg(int w, int h, QColor colour, const QByteArray& icc)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Start(info, errors, &buffer, &size, w, h, false);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    std::vector<JSAMPLE> row(size_t(w) * 3);
    // Every pixel of the row has the same colour, so one row is written h times.
    for (int x = 0; x < w; ++x)
        row[size_t(x) * 3] = JSAMPLE(colour.red()), row[size_t(x) * 3 + 1] = JSAMPLE(colour.green()),
                        row[size_t(x) * 3 + 2] = JSAMPLE(colour.blue());
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < h; ++y)
        jpeg_write_scanlines(&info, rows, 1);
    return Finish(info, &buffer, &size);
}

QByteArray CmykJpeg(int w, int h, const int ink[4], const QByteArray& icc)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Start(info, errors, &buffer, &size, w, h, true);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    std::vector<JSAMPLE> row(size_t(w) * 4);
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c)
            row[size_t(x) * 4 + c] = JSAMPLE(255 - ink[c]);
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < h; ++y)
        jpeg_write_scanlines(&info, rows, 1);
    return Finish(info, &buffer, &size);
}
