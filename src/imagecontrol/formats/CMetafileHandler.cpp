/*
 * Turns WMF and EMF drawings into images by converting them to SVG and drawing that with Qt's SVG
 * reader. Convert runs once per handler and caches the SVG text and the natural size, preferring
 * the size the header probe reports. Each read draws the cached SVG at the size set through
 * ScaledSize, or at the natural size.
 */
#include "imagecontrol/formats/CMetafileHandler.h"

#include "imagecontrol/HeaderProbe.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/formats/MetafileSvg.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QVariant>

#include <cstring>

namespace
{
// What the converters take in at once, as for SVG files.
constexpr qint64 kMaxMetafileBytes = 64LL << 20;
} // namespace

QByteArray CMetafileHandler::FormatOf(QIODevice* device)
{
    // 44 bytes reach the EMF signature at byte 40; the WMF checks need only 4 or 6.
    const QByteArray h = device ? device->peek(44) : QByteArray();
    const auto* b = reinterpret_cast<const uint8_t*>(h.constData());
    if (h.size() >= 4 && b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A) return "wmf";
    if (h.size() >= 6 && (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0 && b[4] == 0 &&
        (b[5] == 1 || b[5] == 3))
        return "wmf";
    if (h.size() >= 44 && b[0] == 1 && b[1] == 0 && b[2] == 0 && b[3] == 0 &&
        std::memcmp(b + 40, " EMF", 4) == 0)
        return "emf";
    return {};
}

bool CMetafileHandler::canRead() const
{
    const QByteArray kind = FormatOf(device());
    if (kind.isEmpty()) return false;
    setFormat(kind);
    return true;
}

bool CMetafileHandler::Convert() const
{
    // -1 is set first, so any failure is final and the conversion never repeats.
    if (m_nState) return m_nState > 0;
    m_nState = -1;
    QIODevice* dev = device();
    const QByteArray kind = FormatOf(dev);
    // Files over 64 MiB are refused by device size before anything is read.
    if (kind.isEmpty() || dev->size() > kMaxMetafileBytes) return false;
    const QByteArray bytes = dev->readAll();
    // The probe runs on the same bytes, so the natural size matches what the header probe reports
    // elsewhere.
    const ImageHeader header = ProbeImageSource(
        CMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    m_svg = kind == "wmf" ? MetafileSvg::FromWmf(bytes, nullptr) : MetafileSvg::FromEmf(bytes, nullptr);
    if (m_svg.isEmpty()) return false;
    if (header.isImage && header.width > 0 && header.height > 0)
        m_size = QSize(header.width, header.height);
    else
    {
        // A metafile without a placeable header: the size the drawing came out at.
        QBuffer buffer(&m_svg);
        buffer.open(QIODevice::ReadOnly);
        // A size the SVG reader cannot determine is invalid and fails the check below.
        m_size = QImageReader(&buffer, "svg").size();
    }
    // A natural size over the pixel limit fails the whole file, even if a smaller ScaledSize would
    // fit.
    if (!m_size.isValid() || qint64(m_size.width()) * m_size.height() > ImageLimits::kMaxImagePixels)
        return false;
    m_nState = 1;
    return true;
}

bool CMetafileHandler::read(QImage* image)
{
    if (!Convert()) return false;
    // An invalid ScaledSize, the default, means the natural size.
    const QSize target = m_scaled.isValid() ? m_scaled : m_size;
    // Checked again because ScaledSize can ask for more pixels than the natural size.
    if (qint64(target.width()) * target.height() > ImageLimits::kMaxImagePixels) return false;
    // A fresh buffer and reader on each call; the SVG text stays cached, so the drawing can be
    // repeated at another size.
    QBuffer buffer(&m_svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(target);
    QImage drawn = reader.read();
    if (drawn.isNull()) return false;
    *image = drawn;
    return true;
}

bool CMetafileHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == ImageFormat;
}

QVariant CMetafileHandler::option(ImageOption option) const
{
    switch (option)
    {
    case Size:
        // Size triggers the conversion, while ScaledSize returns whatever was set, even before any
        // conversion.
        return Convert() ? QVariant(m_size) : QVariant();
    case ScaledSize:
        return m_scaled;
    case ImageFormat:
        return QImage::Format_ARGB32_Premultiplied;
    default:
        return {};
    }
}

void CMetafileHandler::setOption(ImageOption option, const QVariant& value)
{
    // Other options are ignored. An invalid size value sends read back to the natural size.
    if (option == ScaledSize) m_scaled = value.toSize();
}
