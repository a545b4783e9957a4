#include "imagecontrol/ImageMemory.h"

#include "imagecontrol/ImageLimits.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace
{
constexpr qint64 kHugePage = qint64(2) << 20;
std::atomic<bool> g_shared{false};

// Shared pixels: the memory, its descriptor, and the thread that fills its pages ahead of the
// decoder (shared memory gets no huge pages; faulting them in one by one as rows are written
// would cost a third of a large JPEG's decode, overlapped so on a second core).
struct SharedBlock
{
    int fd = -1;
    void* data = nullptr;
    qint64 bytes = 0;
    std::atomic<bool> stop{false};
    std::thread filler;
    ~SharedBlock()
    {
        stop = true;
        if (filler.joinable()) filler.join();
        if (data) ::munmap(data, size_t(bytes));
        if (fd >= 0) ::close(fd);
    }
};
QMutex g_mutex;
QHash<const void*, SharedBlock*> g_blocks;

void Fill(SharedBlock* block)
{
    constexpr qint64 kStep = qint64(4) << 20;
    for (qint64 at = 0; at < block->bytes && !block->stop; at += kStep)
    {
        char* p = static_cast<char*>(block->data) + at;
        const qint64 n = std::min(kStep, block->bytes - at);
        if (::madvise(p, size_t(n), MADV_POPULATE_WRITE) != 0)
            for (qint64 i = 0; i < n; i += 4096) reinterpret_cast<volatile char*>(p)[i] = 0;
    }
}

QImage AllocateShared(QSize size, QImage::Format format, qint64 bpl, bool fillAhead)
{
    auto block = std::make_unique<SharedBlock>();
    block->bytes = bpl * size.height();
    block->fd = ::memfd_create("vevivedudi-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (block->fd < 0 || ::ftruncate(block->fd, block->bytes) != 0) return QImage();
    void* data = ::mmap(nullptr, size_t(block->bytes), PROT_READ | PROT_WRITE, MAP_SHARED, block->fd, 0);
    if (data == MAP_FAILED) return QImage();
    block->data = data;
    SharedBlock* raw = block.release();
    if (fillAhead) raw->filler = std::thread(Fill, raw);
    {
        QMutexLocker lock(&g_mutex);
        g_blocks.insert(data, raw);
    }
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bpl), format,
                  [](void* b) {
                      auto* shared = static_cast<SharedBlock*>(b);
                      {
                          QMutexLocker lock(&g_mutex);
                          g_blocks.remove(shared->data);
                      }
                      delete shared;
                  },
                  raw);
}
} // namespace

namespace ImageMemory
{
QImage Allocate(QSize size, QImage::Format format, bool largeOnly)
{
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid ||
        qint64(size.width()) * size.height() > ImageLimits::kMaxImagePixels)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bpl = (qint64(size.width()) * depth + 31) / 32 * 4;
    if (depth <= 0) return QImage();
    const bool small = bpl * size.height() < 4 * kHugePage;
    if (small && largeOnly) return QImage();
    // A decoder's pixels reach the window through shared memory; made there from the start they
    // need no copy into it. A small image's pages need no filling ahead.
    if (g_shared)
        if (QImage shared = AllocateShared(size, format, bpl, !small); !shared.isNull()) return shared;
    if (small) return QImage(size, format);
    const qint64 bytes = (bpl * size.height() + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(size_t(kHugePage), size_t(bytes));
    if (!data) return QImage();
    ::madvise(data, size_t(bytes), MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bpl), format, [](void* d) { std::free(d); },
                  data);
}

void UseSharedMemory() { g_shared = true; }

int SharedDescriptor(const QImage& image, qint64* bytes)
{
    QMutexLocker lock(&g_mutex);
    SharedBlock* block = g_blocks.value(image.constBits());
    if (!block || qint64(image.bytesPerLine()) * image.height() > block->bytes) return -1;
    block->stop = true;
    if (block->filler.joinable()) block->filler.join();
    *bytes = block->bytes;
    return ::fcntl(block->fd, F_DUPFD_CLOEXEC, 0);
}
} // namespace ImageMemory
