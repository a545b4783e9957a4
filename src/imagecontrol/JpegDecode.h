// JPEG decoded through libjpeg-turbo directly: scanlines straight into the final 32-bit (or
// grey) buffer, reduced by DCT scaling, and a cancel flag looked at between bands of rows and
// at every read, so a decode that became stale stops within milliseconds.
#pragma once

#include <QImage>
#include <QString>

#include <atomic>

namespace JpegDecode
{
enum class Outcome { Decoded, Cancelled, Failed, NotHandled };

// Decodes the JPEG the descriptor `fd` holds (`size` bytes, read with pread from 0) at
// 1/denominator (1, 2, 4 or 8), as stored: the caller turns it upright. An embedded ICC
// profile is handed back in *icc (and becomes the image's colour space where Qt reads it),
// for the caller to convert. CMYK and YCCK files come out as RGB32, converted through their
// profile here already (*icc is then empty).
Outcome Decode(int fd, qint64 size, int denominator, const std::atomic<bool>* cancel, QImage* out, QString* error,
               QByteArray* icc = nullptr);

// Rows decoded so far by every call, on any thread (tests prove a stale decode stopped early).
qint64 RowsDecoded();
} // namespace JpegDecode
