#include "imagecontrol/JpegDecode.h"

#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ImageMemory.h"

#include <QColorSpace>

#include <csetjmp>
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

Outcome Decode(int fd, qint64 size, int denominator, const std::atomic<bool>* cancel, QImage* out, QString* error)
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
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
    {
        jpeg_destroy_decompress(&info);
        return Outcome::NotHandled;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA; // BGRA in memory is QImage's RGB32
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
    JOCTET* icc = nullptr;
    unsigned iccLength = 0;
    if (jpeg_read_icc_profile(&info, &icc, &iccLength) && icc)
    {
        const QColorSpace space = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(icc), int(iccLength)));
        std::free(icc);
        if (space.isValid()) image.setColorSpace(space);
    }
    jpeg_start_decompress(&info);
    JSAMPROW rows[kRowsPerBand];
    while (info.output_scanline < info.output_height)
    {
        if (cancel && cancel->load())
        {
            source->cancelled = true;
            jpeg_destroy_decompress(&info);
            return Outcome::Cancelled;
        }
        // A band at a time: enough rows that the flag costs nothing, few enough to stop at once.
        const int band = int(std::min<JDIMENSION>(kRowsPerBand, info.output_height - info.output_scanline));
        for (int i = 0; i < band; ++i) rows[i] = image.scanLine(int(info.output_scanline) + i);
        JDIMENSION done = 0;
        while (done < JDIMENSION(band)) done += jpeg_read_scanlines(&info, rows + done, JDIMENSION(band) - done);
        g_nRows += done;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *out = image;
    return Outcome::Decoded;
}
} // namespace JpegDecode
