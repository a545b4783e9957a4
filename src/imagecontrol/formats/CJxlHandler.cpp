/*
 * Decodes JPEG XL through libjxl behind QImageIOHandler. ReadHeader parses the header once with
 * the project's own reader and rewinds the device. read checks the size limits, loads the rest of
 * the file into memory and runs libjxl's event loop. That loop reports the basic info first, where
 * the output QImage is made. It then reports the colour encoding, which becomes a QColorSpace or
 * raw ICC bytes. Last comes the request for a pixel buffer, answered with the QImage's own memory.
 */
#include "imagecontrol/formats/CJxlHandler.h"

#include "imagecontrol/ColourProfile.h"
#include "imagecontrol/ImageLimits.h"
#include "imagecontrol/formats/DeviceSource.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QThread>
#include <QVariant>

#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <cstring>

bool CJxlHandler::CanRead(QIODevice* device)
{
    // Two signatures are accepted: the two-byte start of a bare codestream and the 12-byte
    // container signature box. peek leaves the position unchanged.
    const QByteArray h = device ? device->peek(12) : QByteArray();
    return (h.size() >= 2 && uint8_t(h[0]) == 0xFF && uint8_t(h[1]) == 0x0A) ||
           (h.size() >= 12 && std::memcmp(h.constData(), "\0\0\0\x0CJXL \r\n\x87\n", 12) == 0);
}

bool CJxlHandler::canRead() const
{
    return device() && CanRead(device());
}

bool CJxlHandler::ReadHeader() const
{
    // -1 is set first so that any failure below is final.
    if (m_nHeader) return m_nHeader > 0;
    m_nHeader = -1;
    QIODevice* dev = device();
    if (!dev || !CanRead(dev)) return false;
    const qint64 start = dev->pos();
    CDeviceSource source(dev, start);
    ContainerWalk::CWindowReader r(source);
    const bool ok = ReadJxlHeader(r, &m_header).isEmpty();
    // Rewound so read() and Qt see the file from its start again.
    dev->seek(start);
    if (ok) m_nHeader = 1;
    return ok;
}

bool CJxlHandler::read(QImage* image)
{
    if (!ReadHeader()) return false;
    const qint64 pixels = qint64(m_header.width) * m_header.height;
    // pixels * 8 is the size of a four-channel 16-bit buffer. A deep image too large for the
    // memory limit is decoded at 8 bits instead.
    const bool deep = m_header.bitsPerSample > 8 && pixels * 8 <= ImageLimits::kMaxDecodeBytes;
    // Zero or negative sizes and images beyond the pixel limit are refused before the file is
    // read.
    if (pixels <= 0 || pixels > ImageLimits::kMaxImagePixels) return false;
    // Reads from the position ReadHeader restored, the start of the image.
    const QByteArray data = device()->readAll();
    if (data.isEmpty()) return false;

    JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    // The processors this process may run on (libjxl's own count reads /sys, which a sandboxed
    // decoder cannot).
    JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, size_t(std::max(1, QThread::idealThreadCount())));
    if (!dec || !runner ||
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
        return false;
    JxlDecoderSetInput(dec.get(), reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    // Closing the input tells libjxl the whole file is present, so running out of data ends in an
    // error rather than a request for more.
    JxlDecoderCloseInput(dec.get());
    // Always four channels in machine byte order, matching the four-channel QImage formats chosen
    // below.
    const JxlPixelFormat format{4, deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage out;
    QColorSpace colourSpace;
    QByteArray unreadProfile; // a profile Qt cannot read
    for (;;)
    {
        const JxlDecoderStatus s = JxlDecoderProcessInput(dec.get());
        if (s == JXL_DEC_BASIC_INFO)
        {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) return false;
            // Orientations from transpose onward swap width and height, because the decoder hands
            // out upright pixels: a 4000x3000 image with orientation 6 becomes 3000x4000.
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const int w = int(turned ? info.ysize : info.xsize), h = int(turned ? info.xsize : info.ysize);
            // The header read by the check is the one decoded.
            if (w != m_header.width || h != m_header.height) return false;
            const bool alpha = info.alpha_bits != 0;
            out = QImage(w, h,
                         deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                              : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888));
            if (out.isNull()) return false;
        }
        else if (s == JXL_DEC_COLOR_ENCODING)
        {
            size_t size = 0;
            // TARGET_DATA asks for the profile of the pixels being returned. Profiles of 16 MiB or
            // more are ignored.
            if (JxlDecoderGetICCProfileSize(dec.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) ==
                    JXL_DEC_SUCCESS &&
                size > 0 && size < (16u << 20))
            {
                QByteArray icc(int(size), Qt::Uninitialized);
                if (JxlDecoderGetColorAsICCProfile(dec.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<uint8_t*>(icc.data()), size) == JXL_DEC_SUCCESS)
                {
                    colourSpace = QColorSpace::fromIccProfile(icc);
                    if (!colourSpace.isValid()) unreadProfile = icc;
                }
            }
        }
        else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER)
        {
            size_t size = 0;
            // A null out means no basic info has arrived yet. libjxl's size must equal the
            // QImage's byte count exactly. With four channels of 1 or 2 bytes, each row is a
            // multiple of 4 bytes and Qt adds no padding: 3x2 at 8 bits is 24 bytes on both sides.
            if (out.isNull() || JxlDecoderImageOutBufferSize(dec.get(), &format, &size) != JXL_DEC_SUCCESS ||
                size != size_t(out.sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(dec.get(), &format, out.bits(), size) != JXL_DEC_SUCCESS)
                return false;
        }
        else if (s == JXL_DEC_FULL_IMAGE || s == JXL_DEC_SUCCESS)
            break; // the first frame is the image
        else
            return false; // an error, or the file ends early
    }
    // out is still null if the loop ended before the basic info arrived.
    if (out.isNull()) return false;
    if (colourSpace.isValid()) out.setColorSpace(colourSpace);
    // A profile beyond Qt (LUT-based, say) is applied here, through Little CMS.
    else if (!unreadProfile.isEmpty()) out = ColourProfile::ToDisplay(out, unreadProfile);
    *image = out;
    return true;
}

bool CJxlHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat;
}

QVariant CJxlHandler::option(ImageOption option) const
{
    // Answers come from the cached header alone, without decoding.
    if (!ReadHeader()) return QVariant();
    if (option == Size) return QSize(m_header.width, m_header.height);
    if (option == ImageFormat)
    {
        const bool deep = m_header.bitsPerSample > 8;
        // Depth here follows the header alone, without the memory check that read applies.
        return deep ? (m_header.alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                    : (m_header.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    }
    return QVariant();
}
