#pragma once

namespace ImageLimits
{
// Largest image decoded at full size: 400 megapixels (1.6 GB at 32 bits per pixel) admits
// large photos and stitched panoramas; anything larger fails like an unreadable file.
inline constexpr long long kMaxImagePixels = 400LL * 1000 * 1000;
// Qt's reader refuses allocations above this many megabytes.
inline constexpr int kAllocationLimitMB = 2048;
} // namespace ImageLimits
