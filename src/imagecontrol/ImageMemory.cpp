#include "imagecontrol/ImageMemory.h"

#include "imagecontrol/ImageLimits.h"

#include <cstdlib>
#include <sys/mman.h>

namespace ImageMemory
{
QImage Allocate(QSize size, QImage::Format format, bool largeOnly)
{
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid ||
        qint64(size.width()) * size.height() > ImageLimits::kMaxImagePixels)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bpl = (qint64(size.width()) * depth + 31) / 32 * 4;
    constexpr qint64 kHugePage = qint64(2) << 20;
    if (depth <= 0) return QImage();
    if (bpl * size.height() < 4 * kHugePage) return largeOnly ? QImage() : QImage(size, format);
    const qint64 bytes = (bpl * size.height() + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(size_t(kHugePage), size_t(bytes));
    if (!data) return QImage();
    ::madvise(data, size_t(bytes), MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bpl), format, [](void* d) { std::free(d); },
                  data);
}
} // namespace ImageMemory
