// Copy to / Move to: asks for a file name and a folder, offers to create a missing folder and
// to replace an existing file, and hands back the full destination path. The folder field is
// remembered in the settings ("folder") whenever the dialog closes.
#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QRect>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CFlatButton;

class CDlgFileOper : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgFileOper(QWidget* parent = nullptr);
    ~CDlgFileOper() override;

    CFlatButton* m_btnBrowse;
    QString m_strFileName;
    QString m_strFolder;
    bool m_bOpenFolder = false;
    QString m_strPrompt;
    QString m_strDestPath;
    // Offered when no folder is stored and the documents folder does not exist (the folder
    // the user is looking at); else the home folder.
    QString m_strListedFolder;
    bool m_bCopy = true;
    bool m_bReplace = false; // the user agreed to replace the file at the destination
    QIcon m_hIcon;

    bool OnInitDialog();
    // Fills the controls from the members, or (save) the members from the controls.
    void DoDataExchange(bool save);
    void OnBrowse();
    void OnOK();
    void OnDestroy();

    // A control by its template id (1, 2, 1012 to 1015, 1024, 1025).
    QWidget* Control(int id) const;

    // Share of the dialog's change in width and height that moves each edge of a control.
    struct Anchor
    {
        int id;
        double left, top, right, bottom;
    };
    static const Anchor kAnchors[5];

    // Size of the template (265 x 99 dialog units) in this font's pixels.
    QSize TemplateSize() const { return m_baseSize; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    QRect DialogUnits(int x, int y, int w, int h) const;
    void Place(QWidget* control, const QRect& rect);
    void ApplyAnchors();

    QLabel* m_pPrompt;
    QLineEdit* m_pFileName;
    QLineEdit* m_pFolder;
    QCheckBox* m_pOpenFolder;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
    QLabel* m_pIconMark;
    QString m_strProposedName;
    QHash<QWidget*, QRect> m_baseRects;
    QSize m_baseSize;
    bool m_bInitialised = false;
    bool m_bDestroyed = false;
};
