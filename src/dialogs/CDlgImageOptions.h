// Options of Save As: an output width and height for the saved image. With "Constrian"
// checked, editing one side recomputes the other in the proportion of the pair the dialog
// opened with (or the pair when "Constrian" was last checked).
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class CUpDownSpin;

class CDlgImageOptions : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgImageOptions(QWidget* parent = nullptr);

    CUpDownSpin* m_spinHeight;
    CUpDownSpin* m_spinWidth;
    int m_nHeight = 0;
    int m_nWidth = 0;
    bool m_bSpecifySize = false;
    bool m_bInitializing = true;
    bool m_bUpdating = false;
    int m_nPrevWidth = -1;
    int m_nPrevHeight = -1;
    // The pair whose proportion "Constrian" keeps.
    int m_nRatioWidth = 0;
    int m_nRatioHeight = 0;

    bool OnInitDialog();
    void OnSpecifySize();
    void OnConstrain();
    void OnChangeWidth();
    void OnChangeHeight();
    void OnOK();

    QWidget* Control(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One side was edited; the other follows when "Constrian" is checked.
    void OnChangeSide(CUpDownSpin* edited, CUpDownSpin* other, int& previous, int& otherPrevious, int editedPair,
                      int otherPair);

    QCheckBox* m_pSpecifySize;
    QCheckBox* m_pConstrain;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
    bool m_bInitialised = false;
};
