#include "dialogs/ImageSizeMath.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ImageSizeMath
{
int Constrain(int other, int previous, int now)
{
    if (now == previous) return other;
    if (previous <= 0) return std::clamp(other, 1, kMaxSide);
    const bool shrinking = previous > now;
    const float ratio = shrinking ? 1.0f - float(previous - now) / float(previous) : float(now - previous) / float(previous);
    const float v = float(other) * ratio;
    // The whole part as six decimals print it: a value a hair below a whole number counts as
    // that number, and then has no fraction left to round up.
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(v));
    const long long whole = std::strtoll(text, nullptr, 10);
    const int up = double(v) - double(whole) > 0.5 ? 1 : 0;
    const long long result = (shrinking ? 0 : other) + whole + up;
    return int(std::clamp<long long>(result, 1, kMaxSide));
}
} // namespace ImageSizeMath
