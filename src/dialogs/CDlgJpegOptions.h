// JPEG Options: the quality (1 to 100) for saving a JPEG, by slider or by number, and whether
// to keep it as the default ("iqdef") that the dialog shows the next time it opens.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSlider;
class CUpDownSpin;

class CDlgJpegOptions : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgJpegOptions(QWidget* parent = nullptr);

    QSlider* m_sliderQuality;
    CUpDownSpin* m_spinQuality;
    bool m_bSetDefault = false;
    int m_nQuality = -1; // set by OK only

    bool OnInitDialog();
    void OnOK();
    // The slider let go of the mouse: its position becomes the spin's.
    void OnReleasedCaptureSlider();
    void OnChangeEditQuality();

    QWidget* Control(int id) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_pSetDefault;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
    bool m_bInitialised = false;
};
