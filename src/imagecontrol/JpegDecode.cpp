#include "imagecontrol/JpegDecode.h"

#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageMemory.h"

#include <QColorSpace>

#include <condition_variable>
#include <csetjmp>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdlib>
#include <cerrno>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

namespace
{
std::atomic<qint64> g_nRows{0};

constexpr int kReadChunk = 64 * 1024;
constexpr int kRowsPerBand = 16;

struct Source
{
    jpeg_source_mgr pub{};
    int fd = -1;
    qint64 size = 0;
    qint64 offset = 0;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
    QImage image; // here, not on the stack: it is set after the error handler's setjmp
    QByteArray profile;
    // Rows converted to sRGB beside the decode, on a thread of their own, as bands arrive.
    std::shared_ptr<const ColourProfile::CRowTransform> transform;
    std::thread converter;
    std::mutex mutex;
    std::condition_variable arrived;
    int rowsReady = 0;    // guarded by mutex
    bool ended = false;   // guarded by mutex: no more rows come
    bool abandon = false; // guarded by mutex: stop without converting the rest

    void StartConverting(uchar* bits, qsizetype stride, int width)
    {
        converter = std::thread([this, bits, stride, width] {
            int done = 0;
            for (;;)
            {
                int ready;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    arrived.wait(lock, [&] { return rowsReady > done || ended; });
                    if (abandon || (ended && rowsReady <= done)) return;
                    ready = rowsReady;
                }
                for (; done < ready; ++done) transform->Apply(bits + done * stride, width);
            }
        });
    }
    void RowsReady(int rows)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            rowsReady = rows;
        }
        arrived.notify_one();
    }
    // Waits for the converter; `finish` converts what is left first.
    void StopConverting(bool finish)
    {
        if (!converter.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            abandon = !finish;
        }
        arrived.notify_one();
        converter.join();
    }
    ~Source() { StopConverting(false); }
    std::vector<JSAMPLE> inks; // a band of CMYK rows before conversion
    JOCTET buffer[kReadChunk];
};

struct Errors
{
    jpeg_error_mgr pub{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void ErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void QuietMessage(j_common_ptr) {} // warnings (a truncated file shows grey below) are not printed

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<Source*>(info->src);
    if (src->cancel && src->cancel->load())
    {
        src->cancelled = true;
        info->err->msg_code = JERR_INPUT_EOF;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    ssize_t n = 0;
    if (src->offset < src->size)
    {
        do
            n = ::pread(src->fd, src->buffer, size_t(std::min<qint64>(kReadChunk, src->size - src->offset)), src->offset);
        while (n < 0 && errno == EINTR);
    }
    if (n <= 0)
    {
        // Past the end: an end-of-image marker lets what was read show, as libjpeg's own sources do.
        WARNMS(info, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    else
        src->offset += n;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    auto* src = reinterpret_cast<Source*>(info->src);
    if (count <= 0) return;
    if (size_t(count) <= src->pub.bytes_in_buffer)
    {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    // Skipped past the buffer: the next read starts there.
    src->offset += count - long(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = src->buffer;
}
} // namespace

namespace JpegDecode
{
qint64 RowsDecoded() { return g_nRows.load(); }

Outcome Decode(int fd, qint64 size, int denominator, const std::atomic<bool>* cancel, QImage* out, QString* error,
               QByteArray* icc)
{
    jpeg_decompress_struct info{};
    Errors errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.output_message = QuietMessage;
    auto source = std::make_unique<Source>();
    source->fd = fd;
    source->size = size;
    source->cancel = cancel;
    // Nothing on this stack is changed between here and a jump back: the state is in *source.
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        if (source->cancelled) return Outcome::Cancelled;
        if (error) *error = QString::fromLatin1(errors.message);
        return Outcome::Failed;
    }
    jpeg_create_decompress(&info);
    info.src = &source->pub;
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillInput;
    source->pub.skip_input_data = SkipInput;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // BGRA in memory is QImage's RGB32; CMYK goes through a band buffer and its profile.
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    info.scale_num = 1;
    info.scale_denom = unsigned(std::clamp(denominator, 1, 8));
    info.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&info);
    if (qint64(info.output_width) * info.output_height > ImageLimits::kMaxImagePixels)
    {
        jpeg_destroy_decompress(&info);
        if (error) *error = QStringLiteral("The image is too large.");
        return Outcome::Failed;
    }
    QImage& image = source->image;
    image = ImageMemory::Allocate(QSize(int(info.output_width), int(info.output_height)),
                                  grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
    {
        jpeg_destroy_decompress(&info);
        if (error) *error = QStringLiteral("Not enough memory to decode the image.");
        return Outcome::Failed;
    }
    JOCTET* iccBytes = nullptr;
    unsigned iccLength = 0;
    QByteArray& profile = source->profile;
    if (jpeg_read_icc_profile(&info, &iccBytes, &iccLength) && iccBytes)
    {
        profile = QByteArray(reinterpret_cast<const char*>(iccBytes), int(iccLength));
        std::free(iccBytes);
        const QColorSpace space = QColorSpace::fromIccProfile(profile);
        if (space.isValid() && !cmyk) image.setColorSpace(space);
        // An RGB profile is applied to each band as soon as it is decoded, beside the decode.
        if (!cmyk && !grey && (source->transform = ColourProfile::RowTransform(profile)))
        {
            image.setColorSpace(QColorSpace::SRgb);
            source->StartConverting(image.bits(), image.bytesPerLine(), image.width());
        }
    }
    jpeg_start_decompress(&info);
    JSAMPROW rows[kRowsPerBand];
    std::vector<JSAMPLE>& inks = source->inks;
    if (cmyk) inks.resize(size_t(info.output_width) * 4 * kRowsPerBand);
    while (info.output_scanline < info.output_height)
    {
        if (cancel && cancel->load())
        {
            source->cancelled = true;
            source->StopConverting(false);
            jpeg_destroy_decompress(&info);
            return Outcome::Cancelled;
        }
        // A band at a time: enough rows that the flag costs nothing, few enough to stop at once.
        const int band = int(std::min<JDIMENSION>(kRowsPerBand, info.output_height - info.output_scanline));
        const int first = int(info.output_scanline);
        for (int i = 0; i < band; ++i)
            rows[i] = cmyk ? inks.data() + size_t(i) * info.output_width * 4 : image.scanLine(first + i);
        JDIMENSION done = 0;
        while (done < JDIMENSION(band)) done += jpeg_read_scanlines(&info, rows + done, JDIMENSION(band) - done);
        if (cmyk)
            for (int i = 0; i < band; ++i)
                ColourProfile::CmykToRgb(rows[i], reinterpret_cast<QRgb*>(image.scanLine(first + i)), int(info.output_width),
                                         profile, info.saw_Adobe_marker);
        g_nRows += done;
        if (source->transform) source->RowsReady(int(info.output_scanline));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    source->StopConverting(true);
    if (icc) *icc = cmyk || source->transform ? QByteArray() : profile;
    *out = image;
    return Outcome::Decoded;
}
} // namespace JpegDecode
