// When a step through the images loads its image. A step that comes while the user steps now
// and then loads at once; steps that come faster than images load (a held key, a spun wheel,
// presses queued behind a slow load) only move the position, and the image the user stops on
// is loaded once no step has come for a moment.
#pragma once

#include <QtGlobal>

class CNavigationPacer
{
public:
    // A step arrives at `now` (milliseconds on a monotonic clock): true when it is to load at
    // once, false when its load waits for the steps to settle.
    bool LoadAtOnce(qint64 now) const;
    // The work of a step (its load, or only its bookkeeping) ended at `now`.
    void StepDone(qint64 now) { m_nLastStepEnd = now; }
    void Reset() { m_nLastStepEnd = -1; }

    // A step closer than this to the end of the previous one belongs to a burst.
    inline static constexpr int kBurstMs = 150;
    // A deferred load runs after this long without a further step...
    inline static constexpr int kSettleMs = 110;
    // ...or this long after the navigation key was let go.
    inline static constexpr int kReleaseSettleMs = 10;

private:
    qint64 m_nLastStepEnd = -1;
};
