// The proportion rule of the output size dialog: when one side is edited, the other follows
// the ratio of the previous pair, one change at a time.
#pragma once

namespace ImageSizeMath
{
inline constexpr int kMaxSide = 99999;

// The other side after the edited side went from `previous` to `now`. The ratio is held in
// single precision; the scaled value is truncated and a fraction above one half adds one (a
// fraction of exactly one half does not); the result is at least 1 and at most kMaxSide.
// With `previous` at 0 there is no ratio: the other side stays, but at least 1.
int Constrain(int other, int previous, int now);
} // namespace ImageSizeMath
