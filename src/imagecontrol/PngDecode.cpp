#include "imagecontrol/PngDecode.h"

#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageMemory.h"

#include <QColorSpace>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#ifdef VEV_HAVE_PNG
#include <png.h>
#endif

namespace
{
std::atomic<qint64> g_nRows{0};
} // namespace

namespace PngDecode
{
qint64 RowsDecoded()
{
    return g_nRows.load();
}

#ifndef VEV_HAVE_PNG
bool Available()
{
    return false;
}

Outcome Decode(int, qint64, int, const std::atomic<bool>*, QImage*, QString* error, QByteArray*)
{
    if (error) *error = QStringLiteral("PNG decoding is not built in.");
    return Outcome::Failed;
}
#else
bool Available()
{
    return true;
}

namespace
{
constexpr int kReadChunk = 64 * 1024;
constexpr int kRowsPerBand = 16;

// Everything the error handler's jump must not lose lives here, not on the stack.
struct State
{
    int fd = -1;
    qint64 size = 0;
    qint64 offset = 0;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
    QString message;
    QImage image;
    QByteArray profile;
    QColorSpace space;
    std::vector<uint8_t> band; // rows of a reduced decode, before they are averaged
    std::vector<png_bytep> bandRows;
    std::vector<uint64_t> sums;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kReadChunk);
    size_t bufferPos = 0, bufferLen = 0;
};

void OnError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    state->message = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep data, size_t length)
{
    auto* s = static_cast<State*>(png_get_io_ptr(png));
    while (length > 0)
    {
        if (s->bufferPos == s->bufferLen)
        {
            if (s->cancel && s->cancel->load())
            {
                s->cancelled = true;
                png_error(png, "cancelled");
            }
            ssize_t n = 0;
            if (s->offset < s->size)
            {
                do
                    n = ::pread(s->fd, s->buffer.data(),
                                size_t(std::min<qint64>(kReadChunk, s->size - s->offset)), s->offset);
                while (n < 0 && errno == EINTR);
            }
            if (n <= 0) png_error(png, "The PNG file ends before its image data is complete.");
            s->offset += n;
            s->bufferPos = 0;
            s->bufferLen = size_t(n);
        }
        const size_t take = std::min(length, s->bufferLen - s->bufferPos);
        std::memcpy(data, s->buffer.data() + s->bufferPos, take);
        s->bufferPos += take;
        data += take;
        length -= take;
    }
}

// Averages `count` rows of 4-channel pixels (`Sample` wide each) into one row of `outWidth`
// pixels, each from a block of `den` columns. The rows are summed column by column first (a
// loop the compiler vectorises), then each block; with alpha the colour is weighted by it.
template <typename Sample>
void AverageRows(const uint8_t* rows, size_t rowBytes, int count, int den, int outWidth, bool alpha,
                 std::vector<uint64_t>& sums, uint8_t* out)
{
    const size_t values = size_t(outWidth) * size_t(den) * 4;
    sums.assign(values, 0);
    uint64_t* acc = sums.data();
    for (int r = 0; r < count; ++r)
    {
        const auto* p = reinterpret_cast<const Sample*>(rows + size_t(r) * rowBytes);
        if (!alpha)
            for (size_t i = 0; i < values; ++i)
                acc[i] += p[i];
        else
            for (size_t i = 0; i < values; i += 4)
            {
                const uint64_t a = p[i + 3];
                acc[i] += p[i] * a, acc[i + 1] += p[i + 1] * a, acc[i + 2] += p[i + 2] * a, acc[i + 3] += a;
            }
    }
    const uint64_t n = uint64_t(count) * uint64_t(den);
    auto* o = reinterpret_cast<Sample*>(out);
    for (int ox = 0; ox < outWidth; ++ox)
    {
        uint64_t t[4] = {0, 0, 0, 0};
        const uint64_t* b = acc + size_t(ox) * size_t(den) * 4;
        for (int i = 0; i < den; ++i, b += 4)
            t[0] += b[0], t[1] += b[1], t[2] += b[2], t[3] += b[3];
        // Without alpha every sample counts once; with it the colour counts as much as it covers.
        const uint64_t weight = alpha ? t[3] : n;
        for (int c = 0; c < 3; ++c)
            o[ox * 4 + c] = weight ? Sample((t[c] + weight / 2) / weight) : Sample(0);
        o[ox * 4 + 3] = Sample((t[3] + n / 2) / n);
    }
}
} // namespace

Outcome Decode(int fd, qint64 size, int denominator, const std::atomic<bool>* cancel, QImage* out,
               QString* error, QByteArray* icc)
{
    auto state = std::make_unique<State>();
    State& s = *state;
    s.fd = fd;
    s.size = size;
    s.cancel = cancel;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
    if (!png)
    {
        if (error) *error = QStringLiteral("Not enough memory to decode the image.");
        return Outcome::Failed;
    }
    png_infop info = png_create_info_struct(png);
    // Nothing on this stack changes between here and a jump back: the state is in *state.
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (s.cancelled) return Outcome::Cancelled;
        if (error)
            *error = s.message.isEmpty() ? QStringLiteral("The PNG file cannot be decoded.") : s.message;
        return Outcome::Failed;
    }
    png_set_read_fn(png, &s, ReadData);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(png, 64u << 20);
    // Pixels count, not checksums of ancillary chunks: a wrong one only loses that chunk.
    png_set_crc_action(png, PNG_CRC_WARN_DISCARD, PNG_CRC_WARN_USE);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (qint64(width) * height > ImageLimits::kMaxImagePixels) png_error(png, "The image is too large.");
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || hasTrns;
    const bool deep = depth == 16;

    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (!(colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (deep)
    {
        // RGBA64 holds native 16-bit words, red first.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) png_set_swap(png);
        if (!alpha) png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
    }
    else
    {
        png_set_bgr(png); // B, G, R, A in memory is QImage's 32-bit layout on little-endian machines
        if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // Colour: a profile is handed back; a plain gamma (with its primaries) is a colour space.
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profileBytes = nullptr;
    png_uint_32 profileLength = 0;
    QColorSpace& space = s.space;
    if (png_get_iCCP(png, info, &name, &compression, &profileBytes, &profileLength) && profileBytes)
        s.profile = QByteArray(reinterpret_cast<const char*>(profileBytes), int(profileLength));
    else if (!png_get_valid(png, info, PNG_INFO_sRGB))
    {
        double gamma = 0;
        if (png_get_gAMA(png, info, &gamma) && gamma > 0.01 && gamma < 10)
        {
            double wx, wy, rx, ry, gx, gy, bx, by;
            if (png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by))
                space = QColorSpace(QPointF(wx, wy), QPointF(rx, ry), QPointF(gx, gy), QPointF(bx, by),
                                    QColorSpace::TransferFunction::Gamma, float(1.0 / gamma));
            if (!space.isValid()) space = QColorSpace(QColorSpace::Primaries::SRgb, float(1.0 / gamma));
            // A gAMA of 1/2.2 beside sRGB primaries is how most tools mark ordinary sRGB pixels.
            if (std::fabs(gamma - 1 / 2.2) < 0.002 && space.primaries() == QColorSpace::Primaries::SRgb)
                space = QColorSpace();
        }
    }

    const int den = std::clamp(denominator, 1, 8);
    const int outW = std::max(1, int(width) / den), outH = std::max(1, int(height) / den);
    const QImage::Format format = deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                       : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Interlaced rows come in passes over the whole image: reduced ones are averaged at the end.
    const bool direct = den == 1 || passes > 1;
    s.image = ImageMemory::Allocate(direct ? QSize(int(width), int(height)) : QSize(outW, outH), format);
    if (s.image.isNull()) png_error(png, "Not enough memory to decode the image.");
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Every layout comes out as four samples a pixel, of one or two bytes.
    if (rowBytes != size_t(width) * (deep ? 8 : 4))
        png_error(png, "The PNG file declares an unknown pixel layout.");

    const auto checkCancel = [&]
    {
        if (cancel && cancel->load())
        {
            s.cancelled = true;
            png_error(png, "cancelled");
        }
    };
    if (direct)
    {
        png_bytep rows[kRowsPerBand];
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height;)
            {
                // A band at a time: enough rows that the flag costs nothing, few enough to stop at once.
                checkCancel();
                const int band = int(std::min<png_uint_32>(kRowsPerBand, height - y));
                for (int i = 0; i < band; ++i)
                    rows[i] = s.image.scanLine(int(y) + i);
                png_read_rows(png, rows, nullptr, png_uint_32(band));
                y += png_uint_32(band);
                g_nRows += band;
            }
    }
    else
    {
        s.band.resize(rowBytes * size_t(den));
        std::vector<png_bytep>& rows = s.bandRows;
        rows.resize(size_t(den));
        for (int oy = 0; oy < outH; ++oy)
        {
            checkCancel();
            for (int i = 0; i < den; ++i)
                rows[size_t(i)] = s.band.data() + size_t(i) * rowBytes;
            png_read_rows(png, rows.data(), nullptr, png_uint_32(den));
            g_nRows += den;
            if (deep)
                AverageRows<uint16_t>(s.band.data(), rowBytes, den, den, outW, alpha, s.sums,
                                      s.image.scanLine(oy));
            else
                AverageRows<uint8_t>(s.band.data(), rowBytes, den, den, outW, alpha, s.sums,
                                     s.image.scanLine(oy));
        }
        // Rows below the last whole block are not shown; the file is not read further.
    }
    // What follows the pixels is not needed: a file cut short after them still shows.
    png_destroy_read_struct(&png, &info, nullptr);
    QImage image = std::move(s.image);
    if (direct && den > 1) image = image.scaled(outW, outH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (s.space.isValid()) image.setColorSpace(s.space);
    if (icc) *icc = s.profile;
    *out = image;
    return Outcome::Decoded;
}
#endif
} // namespace PngDecode
