#include "imagecontrol/formats/CRawHandler.h"

#include "imagecontrol/ContainerCheck.h"
#include "imagecontrol/formats/DeviceSource.h"
#include "imagecontrol/formats/RawStream.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <QVariant>

#include <libraw/libraw.h>

#include <cmath>
#include <memory>

namespace
{
constexpr unsigned kRawOptions = LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK;

QImage Upright(const QImage& image, int flip)
{
    switch (flip)
    {
    case 3: return image.transformed(QTransform().rotate(180));
    case 5: return image.transformed(QTransform().rotate(270));
    case 6: return image.transformed(QTransform().rotate(90));
    default: return image;
    }
}

// LibRaw, with a look at which of its readers would unpack the embedded preview.
class CGuardedRaw : public LibRaw
{
public:
    explicit CGuardedRaw(unsigned options) : LibRaw(options) {}
    // Only the readers of a JPEG preview and of a plain 8-bit bitmap read exactly the buffer they
    // allocate. Others (layered, 16-bit, raw-coded previews) have written past it on crafted files
    // (seen: a 32x24 preview declared with more colour layers than allocated); those files are
    // shown from their sensor data instead.
    bool PreviewIsSafe() const
    {
        return thumb_load_raw == nullptr && (write_thumb == &CGuardedRaw::jpeg_thumb || write_thumb == &CGuardedRaw::ppm_thumb);
    }
};

// The embedded preview, upright; null when it cannot be read or is not the whole picture.
QImage Preview(CGuardedRaw& raw, const RawHeader& header)
{
    if (!raw.PreviewIsSafe() || raw.unpack_thumb() != LIBRAW_SUCCESS) return QImage();
    const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
    if (!t.thumb || t.tlength == 0) return QImage();
    QImage stored;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG)
    {
        // The preview passes the same check as a JPEG file before Qt's reader sees it.
        const QByteArray bytes = QByteArray::fromRawData(t.thumb, int(t.tlength));
        const ContainerCheck check =
            CheckImageContainer(CMemorySource(reinterpret_cast<const uint8_t*>(t.thumb), t.tlength));
        if (!check.ok || check.format != "jpeg") return QImage();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(false); // the raw file's own orientation is applied below
        stored = reader.read();
    }
    else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.tcolors == 3 &&
             qint64(t.tlength) >= qint64(t.twidth) * t.theight * 3)
        stored = QImage(reinterpret_cast<const uchar*>(t.thumb), t.twidth, t.theight, t.twidth * 3,
                        QImage::Format_RGB888)
                     .copy();
    if (stored.isNull()) return QImage();
    QImage upright = Upright(stored, header.flip);
    // A preview of another shape (cropped or letterboxed) does not stand for the picture.
    const double a = double(upright.width()) / upright.height(), b = double(header.width) / header.height;
    return std::abs(a - b) <= 0.02 * b ? upright : QImage();
}
} // namespace

bool CRawHandler::canRead() const
{
    return ReadHeader();
}

bool CRawHandler::ReadHeader() const
{
    if (m_nHeader) return m_nHeader > 0;
    m_nHeader = -1;
    QIODevice* dev = device();
    if (!dev) return false;
    const qint64 start = dev->pos();
    CDeviceSource source(dev, start);
    const bool ok = ReadRawHeader(source, &m_header).isEmpty();
    dev->seek(start);
    if (ok) m_nHeader = 1;
    return ok;
}

bool CRawHandler::read(QImage* image)
{
    if (!ReadHeader()) return false;
    QIODevice* dev = device();
    CDeviceSource source(dev, dev->pos());
    auto raw = std::make_unique<CGuardedRaw>(kRawOptions);
    CRawStream stream(source, 256 * 1024);
    RawHeader header;
    if (!OpenRaw(*raw, stream, &header).isEmpty()) return false;
    const QSize full(header.width, header.height);
    const bool scaled = m_scaled.isValid() && !m_scaled.isEmpty();
    const QSize target = scaled ? m_scaled : full;
    QImage out;
    if (scaled && header.previewWidth >= target.width() && header.previewHeight >= target.height())
        out = Preview(*raw, header);
    if (out.isNull())
    {
        libraw_output_params_t& p = raw->imgdata.params;
        p.use_camera_wb = 1;
        p.output_bps = 8;
        p.half_size = target.width() * 2 <= full.width() && target.height() * 2 <= full.height();
        if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return false;
        int error = 0;
        libraw_processed_image_t* made = raw->dcraw_make_mem_image(&error);
        if (!made) return false;
        if (made->type == LIBRAW_IMAGE_BITMAP && made->colors == 3 && made->bits == 8 &&
            qint64(made->data_size) >= qint64(made->width) * made->height * 3)
            out = QImage(made->data, made->width, made->height, made->width * 3, QImage::Format_RGB888).copy();
        LibRaw::dcraw_clear_mem(made);
    }
    if (out.isNull()) return false;
    // A preview or half-size decode larger than asked is given as it is: the view scales it once
    // for the screen, and scaling it here first would only cost time and sharpness.
    *image = out;
    return true;
}

bool CRawHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == ImageFormat;
}

QVariant CRawHandler::option(ImageOption option) const
{
    if (option == ScaledSize) return m_scaled;
    if (!ReadHeader()) return QVariant();
    if (option == Size) return QSize(m_header.width, m_header.height);
    if (option == ImageFormat) return QImage::Format_RGB888;
    return QVariant();
}

void CRawHandler::setOption(ImageOption option, const QVariant& value)
{
    if (option == ScaledSize) m_scaled = value.toSize();
}
