/*
 * A spin box with its own acceleration: once an arrow has been held for a set time, each step
 * moves by a larger amount, and any release, wheel turn or loss of focus starts the timing again.
 */
#include "dialogs/CUpDownSpin.h"

#include <QKeyEvent>
#include <QLineEdit>

CUpDownSpin::CUpDownSpin(QWidget* parent) : QSpinBox(parent)
{
    setGroupSeparatorShown(false);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

void CUpDownSpin::SetAccel(int afterMs, int step)
{
    m_nAccelAfterMs = afterMs;
    // A step below 1 is raised to 1.
    m_nAccelStep = std::max(1, step);
}

int CUpDownSpin::GetPos() const
{
    bool ok = false;
    const int n = cleanText().toInt(&ok);
    // Text that is not a whole number, such as an empty edit, gives 0.
    return ok ? n : 0;
}

void CUpDownSpin::stepBy(int steps)
{
    if (!m_held.isValid()) m_held.start();
    // With SetAccel(1000, 5), steps taken after a second of holding move by 5; before that each
    // moves by 1.
    const int each = m_held.elapsed() >= m_nAccelAfterMs ? m_nAccelStep : 1;
    QSpinBox::stepBy(steps * each);
}

void CUpDownSpin::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat releases arrive while a key is still held, so only the real release restarts the
    // timing.
    if (!event->isAutoRepeat()) m_held.invalidate();
    QSpinBox::keyReleaseEvent(event);
}

void CUpDownSpin::mouseReleaseEvent(QMouseEvent* event)
{
    m_held.invalidate();
    QSpinBox::mouseReleaseEvent(event);
}

void CUpDownSpin::wheelEvent(QWheelEvent* event)
{
    QSpinBox::wheelEvent(event);
    // Cleared after the base handles the turn, so each wheel turn counts as a fresh first step.
    m_held.invalidate();
}

void CUpDownSpin::focusOutEvent(QFocusEvent* event)
{
    m_held.invalidate();
    QSpinBox::focusOutEvent(event);
}
