/*
 * Reads AVIF images for Qt's image reader through libavif. Parse runs once per handler, on the
 * first call of canRead, read, imageCount, jumpToImage or option. It checks the container with its
 * own layout walk, reads the whole device into m_data and parses that from memory, caching success
 * or failure in m_nParsed. read decodes the frame that jumpToImage chose and converts it to RGB.
 * It then crops to the clean aperture, applies the file's rotation and mirror, and attaches or
 * applies its colour.
 */
#include "imagecontrol/formats/CAvifHandler.h"

#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/formats/Cicp.h"
#include "imagecontrol/formats/DeviceSource.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QThread>
#include <QTransform>
#include <QVariant>

#include <avif/avif.h>

CAvifHandler::~CAvifHandler()
{
    // The decoder reads m_data in place, and that buffer lives as long as the handler.
    if (m_pDecoder) avifDecoderDestroy(m_pDecoder);
}

bool CAvifHandler::canRead() const
{
    return Parse();
}

bool CAvifHandler::Parse() const
{
    // m_nParsed is 0 before the first attempt, 1 after success and -1 after failure. Setting -1
    // first turns every early return below into a cached failure, so a bad file is not parsed
    // again.
    if (m_nParsed) return m_nParsed > 0;
    m_nParsed = -1;
    QIODevice* dev = device();
    if (!dev) return false;
    const qint64 start = dev->pos();
    {
        // Our own walk first: sizes and locations checked before libavif allocates for them.
        CDeviceSource source(dev, start);
        ContainerWalk::CWindowReader r(source);
        if (!ReadHeifLayout(r, &m_layout, false).isEmpty() || !m_layout.avif) return false;
    }
    // The walk moved the device; the full read restarts from where the caller left it.
    dev->seek(start);
    m_data = dev->readAll();
    if (m_data.isEmpty()) return false;
    m_pDecoder = avifDecoderCreate();
    if (!m_pDecoder) return false;
    m_pDecoder->maxThreads = std::max(1, QThread::idealThreadCount());
    // libavif refuses to be given more than its own default limit.
    m_pDecoder->imageSizeLimit = uint32_t(std::min<long long>(ImageLimits::kMaxImagePixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    m_pDecoder->imageDimensionLimit = 0; // the pixel limit bounds it
    m_pDecoder->strictFlags = AVIF_STRICT_DISABLED; // as lenient as other viewers with what phones write
    if (avifDecoderSetIOMemory(m_pDecoder, reinterpret_cast<const uint8_t*>(m_data.constData()), size_t(m_data.size())) !=
            AVIF_RESULT_OK ||
        avifDecoderParse(m_pDecoder) != AVIF_RESULT_OK || m_pDecoder->imageCount < 1)
        return false;
    m_nParsed = 1;
    return true;
}

bool CAvifHandler::read(QImage* image)
{
    if (!Parse() || avifDecoderNthImage(m_pDecoder, uint32_t(m_nIndex)) != AVIF_RESULT_OK) return false;
    const avifImage* img = m_pDecoder->image;
    const qint64 pixels = qint64(img->width) * img->height;
    if (pixels <= 0 || pixels > ImageLimits::kMaxImagePixels) return false;
    const bool alpha = img->alphaPlane != nullptr;
    // Sixteen bits a channel only when depth exceeds 8 and eight bytes a pixel stay within the
    // decode byte limit; otherwise a deep file is decoded to 8 bits.
    const bool deep = img->depth > 8 && pixels * 8 <= ImageLimits::kMaxDecodeBytes;
    QImage out(int(img->width), int(img->height),
               deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                    : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888));
    if (out.isNull()) return false;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, img);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = deep ? 16 : 8;
    rgb.pixels = out.bits();
    rgb.rowBytes = uint32_t(out.bytesPerLine());
    if (avifImageYUVToRGB(img, &rgb) != AVIF_RESULT_OK) return false;
    // libavif leaves the clean aperture to its caller: cut before turning, as the file orders them.
    const QSize stored(int(img->width), int(img->height));
    // The crop applies only when the decoded image has the size the walk found, so a rectangle
    // measured for another image is not used.
    if (m_layout.clean.isValid() && stored == QSize(m_layout.width, m_layout.height) && m_layout.clean != out.rect())
        out = out.copy(m_layout.clean);
    // irot and imir, in that order, as the file lists them.
    if (m_layout.transformed())
    {
        if ((img->transformFlags & AVIF_TRANSFORM_IROT) && img->irot.angle % 4)
            out = out.transformed(QTransform().rotate(-90.0 * (img->irot.angle % 4)));
        // Mode 1 mirrors left to right, mode 0 top to bottom.
        if (img->transformFlags & AVIF_TRANSFORM_IMIR) out = out.mirrored(img->imir.mode == 1, img->imir.mode == 0);
    }
    QColorSpace colourSpace;
    QByteArray icc;
    // A profile of 16 MiB or more is ignored and the CICP values are used instead.
    if (img->icc.size > 0 && img->icc.size < (16u << 20))
    {
        icc = QByteArray(reinterpret_cast<const char*>(img->icc.data), int(img->icc.size));
        colourSpace = QColorSpace::fromIccProfile(icc);
    }
    else
        colourSpace = ColourSpaceOfCicp(int(img->colorPrimaries), int(img->transferCharacteristics));
    if (colourSpace.isValid()) out.setColorSpace(colourSpace);
    // A profile beyond Qt (LUT-based, say) is applied here, through Little CMS.
    else if (!icc.isEmpty()) out = ColourProfile::ToDisplay(out, icc);
    *image = out;
    return true;
}

int CAvifHandler::imageCount() const
{
    return Parse() ? m_pDecoder->imageCount : 0;
}

bool CAvifHandler::jumpToImage(int imageNumber)
{
    // Only frames 0 to imageCount - 1 are accepted; read then decodes the chosen one.
    if (!Parse() || imageNumber < 0 || imageNumber >= m_pDecoder->imageCount) return false;
    m_nIndex = imageNumber;
    return true;
}

bool CAvifHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageTransformation || option == ImageFormat;
}

QVariant CAvifHandler::option(ImageOption option) const
{
    if (!Parse()) return QVariant();
    const avifImage* img = m_pDecoder->image;
    switch (option)
    {
    case Size:
    {
        const bool turned = m_layout.transformed() && (img->transformFlags & AVIF_TRANSFORM_IROT) && img->irot.angle % 2;
        QSize size(int(img->width), int(img->height));
        if (m_layout.clean.isValid() && size == QSize(m_layout.width, m_layout.height)) size = m_layout.clean.size();
        // An odd irot count swaps width and height after the clean aperture has been taken from
        // the stored size, the same order read uses.
        return turned ? size.transposed() : size;
    }
    case ImageFormat:
        return img->depth > 8 ? (img->alphaPlane || m_pDecoder->alphaPresent ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                              : (m_pDecoder->alphaPresent ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    case ImageTransformation:
        // The layout's orientation applies only to the first image; the others report no
        // transformation.
        return int(TransformationOfOrientation(m_nIndex == 0 ? m_layout.orientation() : 1));
    default: return QVariant();
    }
}
