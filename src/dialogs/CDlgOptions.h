#pragma once

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QPushButton;

// Options: how new images are shown, full screen, always on top, hidden cursor, full path and
// "Use one window" and "Move deleted images to the trash".
// Shows the stored defaults; "Set as default" stores the shown values; OK applies them only
// after the user has clicked an option.
class CDlgOptions : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgOptions(QWidget* parent = nullptr);

    int m_nViewMode = -1;
    bool m_bFullScreen = false;
    bool m_bOnTop = false;
    bool m_bHideMouse = false;
    bool m_bShowFullPath = false;
    bool m_bOneWindow = false;
    bool m_bTrash = false;
    bool m_bCurrentlyOnTop = false;
    int m_nCurrentOneWindow = -1; // the window's own state (0, 1); -1: the stored one
    int m_nCurrentTrash = -1;     // the same for the trash option
    bool m_bChanged = false;

    bool OnInitDialog();
    void UpdateData(bool save);
    void OnSetAsDefault();
    void OnOptionClicked();
    void OnOK();

    QPushButton* DefaultButton() const { return m_pSetDefault; }
    QAbstractButton* Control(int id) const;
    QCheckBox* OneWindowBox() const { return m_pOneWindow; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_pViewGroup;
    QCheckBox* m_pFullScreen;
    QCheckBox* m_pOnTop;
    QCheckBox* m_pHideMouse;
    QCheckBox* m_pShowFullPath;
    QCheckBox* m_pOneWindow;
    QCheckBox* m_pTrash;
    QPushButton* m_pSetDefault;
    QPushButton* m_pOK;
    bool m_bInitialised = false;
};
