// An edit with its up-down: digits only, no thousands separator, and an acceleration table of
// one entry (after holding an arrow for a while, each step moves by a larger amount).
#pragma once

#include <QElapsedTimer>
#include <QSpinBox>

class CUpDownSpin : public QSpinBox
{
    Q_OBJECT
public:
    explicit CUpDownSpin(QWidget* parent = nullptr);

    // After `afterMs` of holding, every step moves by `step`.
    void SetAccel(int afterMs, int step);
    // The number in the edit as it stands (0 when it holds none), read again like the
    // up-down's own position.
    int GetPos() const;
    void SetPos(int position) { setValue(position); }
    // The buddy edit.
    QLineEdit* Edit() const { return lineEdit(); }

    void stepBy(int steps) override;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QElapsedTimer m_held; // since the first step of the current press
    int m_nAccelAfterMs = 1000;
    int m_nAccelStep = 1;
};
