#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;

// Tip of the Day: one tip at a time, "Next Tip" steps through them.
class CTipOfTheDayDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CTipOfTheDayDlg(QWidget* parent = nullptr);
    static const QStringList& Tips();
    int CurrentTip() const { return m_nTip; }
    void OnNextTip();

private:
    QLabel* m_pText;
    int m_nTip = 0;
};
