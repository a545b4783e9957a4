// The proportion rule of the output size dialog: when one side is edited, the other follows
// the proportion of a fixed pair (the size the dialog opened with, or the size when the
// proportion was last switched on), so typing a number key by key never drifts from it.
#pragma once

namespace ImageSizeMath
{
inline constexpr int kMaxSide = 99999;

// The other side for an edited side of `now`, in the proportion otherPair : editedPair,
// rounded to the nearest pixel (a half rounds up), at least 1 and at most kMaxSide. Without a
// proportion (a side of the pair is 0) the other side stays as `other`, but at least 1.
int Proportional(int now, int editedPair, int otherPair, int other);
} // namespace ImageSizeMath
