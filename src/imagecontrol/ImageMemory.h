// Pixel buffers for decoded images. Large ones go to memory the kernel may back with huge
// pages: a 24 MP photo then takes tens of page faults to fill instead of tens of thousands (a
// fifth to a half of its decode time). In a decoder process they go to shared memory instead,
// which the window's process maps as its image without a copy.
#pragma once

#include <QImage>
#include <QSize>

namespace ImageMemory
{
// An uninitialised image of `size` and `format`; null when the size is invalid, over the pixel
// limit or memory is short. With `largeOnly`, null too when the image is small (the caller
// then lets its reader allocate).
QImage Allocate(QSize size, QImage::Format format, bool largeOnly = false);

// From now on, large images are allocated in shared memory (memfd), their pages filled ahead
// of the decoder by a thread of their own.
void UseSharedMemory();
// A new descriptor of the shared memory that holds exactly `image`'s pixels, with the pixels'
// byte count in *bytes; -1 when they are elsewhere.
int SharedDescriptor(const QImage& image, qint64* bytes);
} // namespace ImageMemory
