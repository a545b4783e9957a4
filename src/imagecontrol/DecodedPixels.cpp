#include "imagecontrol/DecodedPixels.h"

#include "imagecontrol/ImageLimits.h"
#include "platform/Packets.h"

#include <QColorSpace>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

using namespace DecodeWire;

namespace
{
// What the reply says of the pixels is within bounds; the format, or Invalid when it is not.
QImage::Format CheckedFormat(const Reply& r)
{
    if (r.format <= int(QImage::Format_Invalid) || r.format >= int(QImage::NImageFormats) || r.width <= 0 || r.height <= 0 ||
        qint64(r.width) * r.height > ImageLimits::kMaxImagePixels)
        return QImage::Format_Invalid;
    const QImage::Format format = QImage::Format(r.format);
    const qint64 minLine = (qint64(r.width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    if (r.bytesPerLine < minLine || r.bytesPerLine % 4 != 0 || r.bytesPerLine > minLine + 64) return QImage::Format_Invalid;
    return format;
}

// The colour table and colour space that came after the reply.
QImage Dressed(QImage image, const Reply& r, const QByteArray& tail)
{
    if (r.colours > 0)
    {
        QList<QRgb> table(r.colours);
        std::memcpy(table.data(), tail.constData(), size_t(r.colours) * 4);
        image.setColorTable(table);
    }
    if (r.iccBytes > 0) image.setColorSpace(QColorSpace::fromIccProfile(tail.mid(r.colours * 4, r.iccBytes)));
    return image;
}


} // namespace

namespace DecodedPixels
{
QString Unsafe(const QString& cause) { return QStringLiteral("The image could not be decoded safely. ") + cause; }
QString Malformed() { return Unsafe(QStringLiteral("The decoder's reply was malformed.")); }

// The decoder's pixels as the image's own memory: sealed against shrinking (which would fault
// this process), mapped privately (a change to the image copies the pages it touches).
QImage Map(const Reply& r, const QByteArray& tail, int fd, QString* error)
{
    const QImage::Format format = CheckedFormat(r);
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat st;
    if (format == QImage::Format_Invalid || seals < 0 || !(seals & F_SEAL_SHRINK) || !(seals & F_SEAL_GROW) ||
        ::fstat(fd, &st) != 0 || qint64(r.bytesPerLine) * r.height > qint64(st.st_size))
    {
        if (error) *error = Malformed();
        return QImage();
    }
    void* data = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
    {
        if (error) *error = QStringLiteral("Not enough memory to hold the image.");
        return QImage();
    }
    // Mapped now, on the decoding thread, rather than page by page in the first paint.
    ::madvise(data, size_t(st.st_size), MADV_POPULATE_READ);
    struct Mapping
    {
        void* data;
        size_t bytes;
    };
    auto* mapping = new Mapping{data, size_t(st.st_size)};
    QImage image(static_cast<uchar*>(data), r.width, r.height, qsizetype(r.bytesPerLine), format,
                 [](void* m) {
                     auto* mapped = static_cast<Mapping*>(m);
                     // Unmapping a large image page by page takes milliseconds: not on the
                     // window's thread, which drops the image it no longer shows.
                     const auto unmap = [mapped] {
                         ::munmap(mapped->data, mapped->bytes);
                         delete mapped;
                     };
                     if (mapped->bytes >= (size_t(8) << 20)) std::thread(unmap).detach();
                     else unmap();
                 },
                 mapping);
    return Dressed(image, r, tail);
}

// Pixels that came in packets of their own (no shared memory could be made).
QImage Receive(int socket, const Reply& r, const QByteArray& tail, QString* error)
{
    const QImage::Format format = CheckedFormat(r);
    QImage image = format == QImage::Format_Invalid ? QImage() : QImage(r.width, r.height, format);
    if (image.isNull() || image.bytesPerLine() != r.bytesPerLine || r.inlineBytes != qint64(r.bytesPerLine) * r.height)
    {
        if (error) *error = image.isNull() && format != QImage::Format_Invalid ? QStringLiteral("Not enough memory to hold the image.") : Malformed();
        return QImage();
    }
    char* data = reinterpret_cast<char*>(image.bits());
    for (qint64 at = 0; at < r.inlineBytes;)
    {
        pollfd p{socket, POLLIN, 0};
        int fd = -1;
        const ssize_t n = ::poll(&p, 1, 5000) == 1
                              ? Packets::Receive(socket, data + at, size_t(std::min<qint64>(kInlineChunk, r.inlineBytes - at)), &fd)
                              : -1;
        if (fd >= 0) ::close(fd);
        if (n <= 0)
        {
            if (error) *error = Malformed();
            return QImage();
        }
        at += n;
    }
    return Dressed(image, r, tail);
}
} // namespace DecodedPixels
