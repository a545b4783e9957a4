// PNG decoded through libpng directly: rows straight into the final 32-bit (or 64-bit for
// 16-bit files) buffer, reduced by averaging blocks of rows as they arrive, and a cancel flag
// looked at between bands of rows and at every read, so a decode that became stale stops
// within milliseconds.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

namespace PngDecode
{
enum class Outcome
{
    Decoded,
    Cancelled,
    Failed
};

// True when this build decodes PNG through libpng itself.
bool Available();

// Decodes the PNG the descriptor `fd` holds (`size` bytes, read with pread from 0) at
// 1/denominator of its size (each pixel the average of a block). 8-bit files come out as
// RGB32 or ARGB32, 16-bit ones as RGBX64 or RGBA64. An embedded ICC profile is handed back in
// *icc for the caller to convert; a gamma without a profile becomes the image's colour space.
Outcome Decode(int fd, qint64 size, int denominator, const std::atomic<bool>* cancel, QImage* out,
               QString* error, QByteArray* icc = nullptr);

// Rows decoded so far by every call, on any thread (tests prove a stale decode stopped early).
qint64 RowsDecoded();
} // namespace PngDecode
