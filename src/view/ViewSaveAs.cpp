// Save As: writes the current image in a chosen format, at a chosen size and JPEG quality.
#include "view/CLumetraAppView.h"

#include "dialogs/CImageImportDlg.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "platform/FileOperations.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"
#include "view/ImageSaving.h"
#include "view/NavigationList.h"
#include "view/SaveAsRules.h"

CVevivedUdi* CLumetraAppView::SaveSource()
{
    // While the list is shown, the image is the one the preview shows.
    if (IsListVisible() && m_pPreviewPane) return m_pPreviewPane->ImageControl();
    return m_wndImage;
}

void CLumetraAppView::OnSaveAs()
{
    StartSlideShow(false);
    const QString source = FileCommandTarget();
    if (source.isEmpty()) return;
    CVevivedUdi* control = SaveSource();
    const QString name = Navigation::NameOf(source);
    CImageImportDlg dialog(QStringLiteral("*.bmp"), SaveAs::CopyName(name), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, this);
    dialog.setDirectory(Navigation::FolderOf(source));
    dialog.selectFile(SaveAs::CopyName(name));
    // The size of the image that is saved, which in the list face is the previewed one.
    dialog.m_nWidth = control ? control->ImageWidth() : 0;
    dialog.m_nHeight = control ? control->ImageHeight() : 0;
    if (CPrompts::Exec(&dialog, QStringLiteral("save-as")) != QDialog::Accepted) return;
    const QString path = dialog.GetPathName();
    if (path.isEmpty() || dialog.GetFileExt().isEmpty()) return;

    bool saved = false;
    QString reason;
    {
        CWaitCursor wait;
        // A folder that cannot take the file is found before anything is encoded.
        PreparedSave prepared;
        if (!control)
            reason = QStringLiteral("There is no image to save.");
        else if (DestinationWritable(path, &reason) &&
                 PrepareSave(*control, {path, dialog.m_nJpegQuality, dialog.m_bResize, dialog.m_nWidth, dialog.m_nHeight},
                             &prepared, &reason))
        {
            // Encoding and writing a large image takes seconds: the window paints meanwhile.
            QString error;
            saved = RunLongCommand(QStringLiteral("Saving %1...").arg(NativeName::Shown(Navigation::NameOf(path))),
                                   [&prepared, &error] { return WritePreparedSave(prepared, &error); });
            reason = error;
        }
        if (saved) OnFileRewritten(path);
    }
    if (saved)
        CPrompts::MessageBox(this, QString::fromLatin1(SaveAs::kSaved), MB_ICONINFORMATION);
    else
        CPrompts::MessageBox(this, QString::fromLatin1(SaveAs::kFailed) + (reason.isEmpty() ? QString() : u'\n' + reason),
                             MB_ICONHAND);
}

void CLumetraAppView::OnFileRewritten(const QString& path)
{
    // What was decoded ahead may be the file's old contents.
    CImageLoader::Instance().Clear();
    const QByteArray native = NativeName::FromText(path);
    // Saved onto the file that is shown: show what it holds now.
    if (IsListVisible())
    {
        if (m_pPreviewPane && FileOps::SameFile(native, NativeName::FromText(m_strCurrentImagePath)))
            m_pPreviewPane->ShowPreview(m_strCurrentImagePath);
    }
    else if (FileOps::SameFile(native, NativeName::FromText(m_strCurrentImagePath)))
    {
        setUpdatesEnabled(false);
        UpdateStatusLine(LoadImageFile(m_strCurrentImagePath));
        setUpdatesEnabled(true);
        repaint();
    }
}
