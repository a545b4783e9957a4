// BMP decoded by our own reader, behind the container check: every header version (OS/2 1.x
// and Windows 3 to 5), palettes of 1 to 8 bits (short ones too), 16 and 32 bits with any channel
// masks (each channel scaled to 8 bits, not shifted), 24 bits, RLE4 and RLE8 with their jumps,
// top-down rows, alpha masks and embedded colour profiles. Rows go straight into the final
// 32-bit buffer, a band at a time, with the cancel flag looked at between bands.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

namespace BmpDecode
{
enum class Outcome
{
    Decoded,
    Cancelled,
    Failed
};

// Decodes the BMP the descriptor `fd` holds (`size` bytes, read with pread). The image is
// RGB32, or ARGB32 when the file has alpha or an RLE file leaves pixels out (they stay
// transparent). An embedded ICC profile is handed back in *icc for the caller to convert.
Outcome Decode(int fd, qint64 size, const std::atomic<bool>* cancel, QImage* out, QString* error,
               QByteArray* icc = nullptr);
} // namespace BmpDecode
