#include "dialogs/ImageSizeMath.h"

#include <algorithm>

namespace ImageSizeMath
{
int Proportional(int now, int editedPair, int otherPair, int other)
{
    if (editedPair <= 0 || otherPair <= 0) return std::clamp(other, 1, kMaxSide);
    // Whole numbers only: now * otherPair / editedPair, rounded half up.
    const long long scaled = (2LL * now * otherPair + editedPair) / (2LL * editedPair);
    return int(std::clamp<long long>(scaled, 1, kMaxSide));
}
} // namespace ImageSizeMath
