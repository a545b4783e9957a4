// Pixel buffers for decoded images. Large ones go to memory the kernel may back with huge
// pages: a 24 MP photo then takes tens of page faults to fill instead of tens of thousands (a
// fifth to a half of its decode time).
#pragma once

#include <QImage>
#include <QSize>

namespace ImageMemory
{
// An uninitialised image of `size` and `format`; null when the size is invalid, over the pixel
// limit or memory is short. With `largeOnly`, null too when the image is small (the caller
// then lets its reader allocate).
QImage Allocate(QSize size, QImage::Format format, bool largeOnly = false);
} // namespace ImageMemory
