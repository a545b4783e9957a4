// Save As: Qt's own file dialog in save mode with the image formats as types, and two buttons
// under its controls: "Options" (an output size) and "Image Quality" (the JPEG quality, shown
// only while the JPG type is chosen). The choices live as long as the dialog object.
#pragma once

#include <QFileDialog>

class QPushButton;

enum OpenFileNameFlags : unsigned
{
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_PATHMUSTEXIST = 0x800,
};

class CImageImportDlg : public QFileDialog
{
    Q_OBJECT
public:
    // The filter in the file dialog's own notation: label|pattern pairs, in the order of the types.
    static constexpr const char* kFilter =
        "BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPG (*.jpg)|*.jpg|TIFF (*.tif)|*.tif|PNG (*.png)|*.png|PDF (*.pdf)|*.pdf||";
    static constexpr int kJpgType = 2;

    CImageImportDlg(const QString& defaultExtension, const QString& fileName, unsigned flags, QWidget* parent);

    int m_nJpegQuality = -1; // -1 until a quality was chosen
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bResize = false; // an output size was asked for in "Options"

    QString GetPathName() const;
    QString GetFileExt() const;
    // Index of the chosen type in the filter (0 = BMP).
    int TypeIndex() const;

    bool OnInitDialog();
    void OnTypeChange();
    void OnOptions();
    void OnImageQuality();

    QPushButton* OptionsButton() const { return m_pOptions; }
    QPushButton* QualityButton() const { return m_pQuality; }

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    unsigned m_nFlags;
    QPushButton* m_pOptions;
    QPushButton* m_pQuality;
    bool m_bInitialised = false;
};
