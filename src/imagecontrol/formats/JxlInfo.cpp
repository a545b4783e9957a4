#include "imagecontrol/formats/JxlInfo.h"

#include <jxl/decode_cxx.h>

#include <vector>

QString ReadJxlHeader(ContainerWalk::CWindowReader& r, JxlHeader* header)
{
    // A decoder per thread, reset for each file: making one costs more than reading a header.
    thread_local JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    if (!dec) return QStringLiteral("The JPEG XL decoder cannot be started.");
    // Most headers fit in the first bytes; boxes before the code stream may push it further.
    for (int64_t want = 4096;; want *= 8)
    {
        const int64_t n = std::min(want, r.Size());
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        if (!r.Read(0, bytes.data(), n)) return QStringLiteral("The JPEG XL file cannot be read.");
        JxlDecoderReset(dec.get());
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO);
        JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size());
        if (n == r.Size()) JxlDecoderCloseInput(dec.get());
        const JxlDecoderStatus s = JxlDecoderProcessInput(dec.get());
        if (s == JXL_DEC_BASIC_INFO)
        {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) break;
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            header->width = int(std::min<uint32_t>(turned ? info.ysize : info.xsize, 0x7FFFFFFF));
            header->height = int(std::min<uint32_t>(turned ? info.xsize : info.ysize, 0x7FFFFFFF));
            header->bitsPerSample = int(info.bits_per_sample);
            header->alpha = info.alpha_bits != 0;
            header->animated = info.have_animation;
            JxlDecoderReset(dec.get()); // holds no pointer into `bytes`
            return QString();
        }
        if (s != JXL_DEC_NEED_MORE_INPUT || n == r.Size() || n >= (int64_t(16) << 20)) break;
    }
    JxlDecoderReset(dec.get());
    return QStringLiteral("The JPEG XL file is damaged: its header cannot be read.");
}
