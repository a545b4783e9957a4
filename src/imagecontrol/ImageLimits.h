#pragma once

namespace ImageLimits
{
// Largest image decoded at full size: 400 megapixels (1.6 GB at 32 bits per pixel) admits
// large photos and stitched panoramas; anything larger fails like an unreadable file.
#ifdef VEV_MAX_IMAGE_PIXELS
inline constexpr long long kMaxImagePixels = VEV_MAX_IMAGE_PIXELS; // lowered for fuzzing
#else
inline constexpr long long kMaxImagePixels = 400LL * 1000 * 1000;
#endif
// Memory a decoder may need for one image, its working buffers included (a progressive
// JPEG keeps every coefficient): the memory of the largest image admitted.
inline constexpr long long kMaxDecodeBytes = kMaxImagePixels * 4;
// Pixels composed while stepping to the last frame of an animation (each frame is drawn
// over the whole canvas); frames past this count are not offered as pages.
inline constexpr long long kMaxFramePixels = 4 * kMaxImagePixels;
// Qt's reader refuses allocations above this many megabytes.
inline constexpr int kAllocationLimitMB = 2048;
} // namespace ImageLimits
