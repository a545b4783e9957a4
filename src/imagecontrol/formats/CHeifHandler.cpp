/*
 * Decodes HEIF-family files through libheif behind Qt's QImageIOHandler interface. Parse runs once
 * per handler. It checks the signature and walks the boxes with the project's own reader to vet
 * sizes. It then lets libheif read the device through the DeviceReader callbacks and keeps the
 * context, the walked layout and the list of top-level image IDs with the primary image first.
 * read, option, imageCount and jumpToImage all go through Parse and index that ID list with
 * m_nIndex. Decoded pixels are copied into a QImage of 8 or 16 bits a channel, with a colour space
 * taken from ICC or CICP data.
 */
#include "imagecontrol/formats/CHeifHandler.h"

#include "imagecontrol/formats/HeifBoxes.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/formats/Cicp.h"
#include "imagecontrol/formats/DeviceSource.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QVariant>

#include <libheif/heif.h>

#include <cstring>
#include <mutex>

namespace
{

// State handed to libheif as the user pointer of every kReader callback. Positions libheif sees
// are relative to start, and size is the byte count from start to the device's end.
struct DeviceReader
{
    QIODevice* device;
    qint64 start;
    qint64 size;
    bool failed = false; // a read came short (a cancelled decode, an I/O error)
};

// Reports the position relative to where the HEIF data began: data starting at device offset 100
// with the device at 140 answers 40.
int64_t GetPosition(void* user)
{
    auto* d = static_cast<DeviceReader*>(user);
    return d->device->pos() - d->start;
}

// Once failed is set, no later read touches the device and every later buffer is all zeros.
// Returning 0 tells libheif the read worked, so callers must test failed after each libheif call.
// Example: asking for 16 bytes and getting 10 leaves the last 6 zeroed.
int ReadBytes(void* data, size_t size, void* user)
{
    // libheif 1.15 aborts the process (an assertion) when a read of item data fails. A short read
    // is filled with zeros and remembered instead; the decode is then failed by us.
    auto* d = static_cast<DeviceReader*>(user);
    const qint64 got = d->failed ? -1 : d->device->read(static_cast<char*>(data), qint64(size));
    if (got == qint64(size)) return 0;
    d->failed = true;
    std::memset(static_cast<char*>(data) + std::max<qint64>(0, got), 0, size - size_t(std::max<qint64>(0, got)));
    return 0;
}

// Returns 0 on success. It returns 1 when the target is negative, past size, or refused by the
// device. A position equal to size, the very end, is allowed.
int SeekTo(int64_t position, void* user)
{
    auto* d = static_cast<DeviceReader*>(user);
    return position >= 0 && position <= d->size && d->device->seek(d->start + position) ? 0 : 1;
}

// The whole file is already on the device, so nothing is waited for: a target within size is
// reached at once, and anything beyond is past the end.
heif_reader_grow_status WaitForSize(int64_t target, void* user)
{
    auto* d = static_cast<DeviceReader*>(user);
    return target <= d->size ? heif_reader_grow_status_size_reached : heif_reader_grow_status_size_beyond_eof;
}

// Reader interface version 1 with the four callbacks above; one shared table serves every handler,
// since each handler's state comes through the user pointer.
const heif_reader kReader = {1, GetPosition, ReadBytes, SeekTo, WaitForSize};

// The colour space of the image; a profile Qt cannot read is handed back in *icc instead.
QColorSpace ColourSpaceOf(const heif_image_handle* handle, QByteArray* unread)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // An embedded ICC profile wins over NCLX data. When its size is zero or its bytes cannot be
    // fetched, the NCLX path is tried instead.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC)
    {
        QByteArray icc(int(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
        {
            const QColorSpace space = QColorSpace::fromIccProfile(icc);
            // The invalid space is still returned, so the caller tests validity before falling
            // back to the raw bytes.
            if (!space.isValid()) *unread = icc;
            return space;
        }
    }
    heif_color_profile_nclx* nclx = nullptr;
    // Without ICC, the CICP primaries and transfer codes are mapped through ColourSpaceOfCicp. The
    // profile libheif allocated is freed before returning.
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx)
    {
        const QColorSpace cs = ColourSpaceOfCicp(int(nclx->color_primaries), int(nclx->transfer_characteristics));
        heif_nclx_color_profile_free(nclx);
        return cs;
    }
    // No profile at all gives an invalid space, which read leaves off the image.
    return QColorSpace();
}

} // namespace

// Everything Parse learns, gathered so it is installed in one move and only after parsing fully
// succeeds. The destructor frees the libheif context.
struct CHeifHandler::Context
{
    DeviceReader reader{};
    heif_context* ctx = nullptr;
    std::vector<heif_item_id> ids;
    heif_item_id primary = 0;
    HeifLayout layout;
    ~Context()
    {
        if (ctx) heif_context_free(ctx);
    }
};

void CHeifHandler::InitLibrary()
{
    // call_once makes concurrent first callers wait for a single heif_init, so handlers on several
    // threads can start together.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

CHeifHandler::CHeifHandler() = default;
CHeifHandler::~CHeifHandler() = default;

bool CHeifHandler::CanRead(QIODevice* device)
{
    // peek leaves the device position unchanged. With fewer than 16 bytes available,
    // IsHeifSignature just gets a shorter buffer.
    const QByteArray head = device ? device->peek(16) : QByteArray();
    return IsHeifSignature(reinterpret_cast<const uint8_t*>(head.constData()), head.size());
}

bool CHeifHandler::canRead() const
{
    // Once parsed the device has moved on: its signature is no longer where the reader is.
    if (m_nParsed > 0) return true;
    if (!device() || !CanRead(device())) return false;
    // The name is "heif" for every signature IsHeifSignature accepts, AVIF included.
    setFormat("heif");
    return true;
}

bool CHeifHandler::Parse() const
{
    if (m_nParsed) return m_nParsed > 0;
    // -1 is set before any check, so every early return below leaves the handler failed for good
    // and a bad file is never parsed twice.
    m_nParsed = -1;
    QIODevice* dev = device();
    if (!dev || !CanRead(dev)) return false;
    InitLibrary();
    auto c = std::make_unique<Context>();
    // Offsets are taken from the current position, so HEIF data that starts partway into the
    // device is read correctly.
    c->reader = {dev, dev->pos(), dev->size() - dev->pos()};
    {
        // Our own walk first: sizes and locations checked before libheif allocates for them.
        CDeviceSource source(dev, c->reader.start);
        ContainerWalk::CWindowReader r(source);
        if (!ReadHeifLayout(r, &c->layout, false).isEmpty()) return false;
    }
    // The walk moved the device, and libheif must start from the same point it did.
    dev->seek(c->reader.start);
    c->ctx = heif_context_alloc();
    if (!c->ctx) return false;
    // Wider or taller than any image the pixel limit admits.
    heif_context_set_maximum_image_size_limit(c->ctx, 1 << 20);
    // ReadBytes hides short reads from libheif, so reader.failed is tested alongside the error
    // code.
    if (heif_context_read_from_reader(c->ctx, &kReader, &c->reader, nullptr).code != heif_error_Ok || c->reader.failed) return false;
    const int n = heif_context_get_number_of_top_level_images(c->ctx);
    if (n <= 0) return false;
    c->ids.resize(size_t(n));
    // Shrunk to the number of IDs libheif actually wrote, which may be fewer than the count asked
    // for.
    c->ids.resize(size_t(heif_context_get_list_of_top_level_image_IDs(c->ctx, c->ids.data(), n)));
    if (c->ids.empty() || heif_context_get_primary_image_ID(c->ctx, &c->primary).code != heif_error_Ok) return false;
    // The primary image is the first page.
    for (size_t i = 1; i < c->ids.size(); ++i)
        if (c->ids[i] == c->primary) std::swap(c->ids[0], c->ids[i]);
    // Installed only now that the loop above has moved the primary ID to index 0. The primary's
    // old slot takes the former first ID: ids {5, 7, 9} with primary 9 become {9, 7, 5}.
    m_pContext = std::move(c);
    m_nParsed = 1;
    return true;
}

// Returns 1 for any page but the first and when parsing fails. option() turns the value into a Qt
// transformation.
int CHeifHandler::ExifOrientation() const
{
    // Read by our own walk; it counts only for the primary image without irot and imir.
    return Parse() && m_nIndex == 0 ? m_pContext->layout.orientation() : 1;
}

bool CHeifHandler::read(QImage* image)
{
    // The current page's handle is fetched fresh on each call and released on every path below.
    if (!Parse() || m_nIndex < 0 || size_t(m_nIndex) >= m_pContext->ids.size()) return false;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_image_handle(m_pContext->ctx, m_pContext->ids[size_t(m_nIndex)], &handle).code != heif_error_Ok)
        return false;
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    const qint64 pixels = qint64(width) * height;
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    // Deep images give 16 bits a channel while that stays within the memory limit.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 && pixels * 8 <= ImageLimits::kMaxDecodeBytes;
    // Checked after the handle is open so that it can be released. Zero or negative sizes and
    // images over the pixel limit are refused before any decode.
    if (width <= 0 || height <= 0 || pixels > ImageLimits::kMaxImagePixels)
    {
        heif_image_handle_release(handle);
        return false;
    }
    // In 8-bit mode RGBA is requested even without alpha, and the RGBX view below ignores the
    // fourth byte. The deep layouts are little-endian 16-bit samples, three or four a pixel.
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : heif_chroma_interleaved_RGBA; // four bytes a pixel draw fastest
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = deep ? 0 : 1;
    heif_image* decoded = nullptr;
    const heif_error err = heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, options);
    heif_decoding_options_free(options);
    QByteArray unreadProfile;
    // Read before the handle is released, since the profile comes from the handle, not from the
    // decoded image.
    const QColorSpace colourSpace = ColourSpaceOf(handle, &unreadProfile);
    heif_image_handle_release(handle);
    // A short read during decoding left zero-filled data behind, so the result is thrown away even
    // when libheif reported success.
    if (m_pContext->reader.failed)
    {
        if (decoded) heif_image_release(decoded);
        return false;
    }
    if (err.code != heif_error_Ok || !decoded) return false;
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    // Rows of the interleaved plane are stride bytes apart, which may be more than the width in
    // bytes.
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    QImage out;
    if (plane && w > 0 && h > 0)
    {
        if (!deep)
        {
            const QImage view(plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
            // copy() moves the pixels out of libheif's buffer, which is released below.
            out = view.copy();
        }
        else
        {
            out = QImage(w, h, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
            // The stored sample depth, held to 9..16 so the shifts below stay in range.
            const int bits = std::clamp(heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved), 9, 16);
            const int in = alpha ? 4 : 3;
            // A null out (the allocation was refused) skips the loop and is caught after the
            // release.
            for (int y = 0; !out.isNull() && y < h; ++y)
            {
                const auto* src = reinterpret_cast<const uint16_t*>(plane + qint64(y) * stride);
                auto* dst = reinterpret_cast<uint16_t*>(out.scanLine(y));
                for (int x = 0; x < w; ++x, src += in, dst += 4)
                {
                    // Stretched to 16 bits: the top bits repeated into the bottom ones.
                    for (int k = 0; k < in; ++k)
                    {
                        // Samples above the declared range are clamped so the shift cannot carry
                        // bits past 16.
                        const uint32_t v = std::min<uint32_t>(src[k], (1u << bits) - 1);
                        // At 10 bits, v = 1023 gives 65472 | 63 = 65535 and v = 512 gives 32768 |
                        // 32 = 32800. At 16 bits the second term is v >> 16 = 0, so v passes
                        // unchanged.
                        dst[k] = uint16_t((v << (16 - bits)) | (v >> (2 * bits - 16)));
                    }
                    // RGBX64 still stores a fourth channel, which is filled opaque.
                    if (!alpha) dst[3] = 0xFFFF;
                }
            }
        }
    }
    heif_image_release(decoded);
    if (out.isNull()) return false;
    // A valid colour space is attached as metadata only; the pixels stay as decoded.
    if (colourSpace.isValid()) out.setColorSpace(colourSpace);
    // A profile beyond Qt (LUT-based, say) is applied here, through Little CMS.
    else if (!unreadProfile.isEmpty()) out = ColourProfile::ToDisplay(out, unreadProfile);
    *image = out;
    return true;
}

int CHeifHandler::imageCount() const
{
    // 0 when the file cannot be parsed.
    return Parse() ? int(m_pContext->ids.size()) : 0;
}

int CHeifHandler::currentImageNumber() const
{
    return m_nIndex;
}

bool CHeifHandler::jumpToImage(int imageNumber)
{
    // Only moves the index; decoding waits for read.
    if (!Parse() || imageNumber < 0 || size_t(imageNumber) >= m_pContext->ids.size()) return false;
    m_nIndex = imageNumber;
    return true;
}

bool CHeifHandler::jumpToNextImage()
{
    return jumpToImage(m_nIndex + 1);
}

bool CHeifHandler::supportsOption(ImageOption option) const
{
    // Size and ImageFormat describe the current page; ImageTransformation carries the orientation
    // from the walked layout.
    return option == Size || option == ImageTransformation || option == ImageFormat;
}

QVariant CHeifHandler::option(ImageOption option) const
{
    if (!Parse()) return QVariant();
    heif_image_handle* handle = nullptr;
    switch (option)
    {
    case Size:
    case ImageFormat:
    {
        // Size and format come from the handle alone, without decoding.
        if (heif_context_get_image_handle(m_pContext->ctx, m_pContext->ids[size_t(m_nIndex)], &handle).code !=
            heif_error_Ok)
            return QVariant();
        const QSize size(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
        const bool alpha = heif_image_handle_has_alpha_channel(handle);
        const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        heif_image_handle_release(handle);
        if (option == Size) return size;
        // The format follows luma depth alone, without the memory check that read applies.
        return deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                    : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    }
    case ImageTransformation: return int(TransformationOfOrientation(ExifOrientation()));
    default: return QVariant();
    }
}
