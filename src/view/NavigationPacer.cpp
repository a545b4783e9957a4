/*
 * A step loads at once unless it closely follows the last step's end.
 */
#include "view/NavigationPacer.h"

bool CNavigationPacer::LoadAtOnce(qint64 now) const
{
    return m_nLastStepEnd < 0 || now - m_nLastStepEnd >= kBurstMs;
}
