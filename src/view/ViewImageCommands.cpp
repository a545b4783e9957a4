// Rotate and Save Rotation, reload, copy to the clipboard and print.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppDoc.h"
#include "app/SettingsTable.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/SaveRotation.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "platform/RegHive.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"
#include "view/NavigationList.h"
#include "view/Printing.h"

#include <QFileInfo>

void CLumetraAppView::OnRotateLeft()
{
    if (IsImageLoaded() && !IsListVisible()) m_wndImage->RotateLeft();
}

void CLumetraAppView::OnRotateRight()
{
    if (IsImageLoaded() && !IsListVisible()) m_wndImage->RotateRight();
}

void CLumetraAppView::OnReload()
{
    if (!m_pDocument) return;
    setUpdatesEnabled(false);
    const QString path = m_pDocument->GetImagePath(); // the document's file, not the list's selection
    m_wndImage->SetPage(1);
    UpdateStatusLine(LoadImageFile(path));
    setUpdatesEnabled(true);
    repaint();
}

bool CLumetraAppView::CanGoNextPage() const
{
    return IsImageLoaded() && !IsListVisible() && m_wndImage->GetPage() < m_wndImage->GetPageCount();
}

bool CLumetraAppView::CanGoPreviousPage() const
{
    return IsImageLoaded() && !IsListVisible() && m_wndImage->GetPage() > 1;
}

void CLumetraAppView::OnNextPage()
{
    if (CanGoNextPage()) ShowPage(m_wndImage->GetPage() + 1);
}

void CLumetraAppView::OnPreviousPage()
{
    if (CanGoPreviousPage()) ShowPage(m_wndImage->GetPage() - 1);
}

void CLumetraAppView::ShowPage(int page)
{
    CWaitCursor wait;
    m_wndImage->SetPage(short(page)); // an animation stops on the frame
    UpdateStatusLine(true);           // the page text follows
}

void CLumetraAppView::OnPlayAnimation()
{
    if (!IsImageLoaded() || IsListVisible() || !m_wndImage->IsAnimated()) return;
    m_wndImage->SetPlaying(!m_wndImage->IsPlaying());
    UpdateStatusLine(true); // paused, the line names the frame shown
}

void CLumetraAppView::OnCopyToClipboard()
{
    if (!IsImageLoaded()) return;
    CWaitCursor wait;
    if (!IsListVisible()) m_wndImage->CopyToClipboard();
    else if (m_pPreviewPane && m_pPreviewPane->ImageControl()) m_pPreviewPane->ImageControl()->CopyToClipboard();
}

void CLumetraAppView::OnPrintImage() { OnPrint(nullptr); }

CVevivedUdi* CLumetraAppView::ShownImageControl()
{
    // The view's control shows the image as the user left it (rotated); in the list face a
    // highlighted row it does not show is printed or set as the preview shows it.
    if (IsListVisible() && m_pPreviewPane && m_wndImage->ImagePath() != FileCommandTarget())
        return m_pPreviewPane->ImageControl();
    return m_wndImage;
}

void CLumetraAppView::OnPrint(QPagedPaintDevice* device, const QString& failure)
{
    CVevivedUdi* source = ShownImageControl();
    if (!source) return;
    // Without a device of the print dialog, the control prints on the default printer.
    const bool ok = device ? source->PrintTo(device, failure) : source->PrintImage();
    // Printing that fails says why, where the user looks after a command.
    if (!ok && m_pFrame && IsImageLoaded())
        m_pFrame->SetStatusText(source->LastError().isEmpty() ? QStringLiteral("The image could not be printed.")
                                                               : source->LastError());
}

void CLumetraAppView::OnFilePrint()
{
    QString error;
    IPrintModule* printing = Printing::Module(&error);
    if (!printing)
    {
        if (m_pFrame) m_pFrame->SetStatusText(error);
        return;
    }
    // Without a printer the dialog offers a PDF file beside the image.
    const QFileInfo image(FileCommandTarget());
    printing->PrintWithDialog(
        this, image.absolutePath() + u'/' + image.completeBaseName() + QStringLiteral(".pdf"),
        [](QDialog* dialog) { return CPrompts::Exec(dialog, QStringLiteral("print")); },
        [this](QPagedPaintDevice* device, const QString& failure) {
            OnPrint(device, failure);
            return true;
        });
}

QString CLumetraAppView::SaveRotationWhyNot() const
{
    if (!IsImageLoaded() || IsListVisible()) return QStringLiteral("Show an image first.");
    if (m_wndImage->QuarterTurns() == 0) return QStringLiteral("Turn the image with Rotate Left or Rotate Right first.");
    return SaveRotation::WhyNotShown(m_wndImage->Source().Format(), QFileInfo(m_strCurrentImagePath).suffix());
}

void CLumetraAppView::OnSaveRotation()
{
    StartSlideShow(false);
    if (!SaveRotationWhyNot().isEmpty()) return;
    const QString path = m_strCurrentImagePath;
    const int turns = m_wndImage->QuarterTurns();
    CSettingsKey key;
    const bool pixels = key.IsOpen() && Settings::Flag(key.ReadDWORDOr0(Settings::kRotationTurnsPixels));
    const bool keepTime = !key.IsOpen() || Settings::Flag(key.ReadDWORD(Settings::kRotationKeepsTime).value_or(1));
    FileOpResult saved;
    RunLongCommand(QStringLiteral("Saving the rotation of %1...").arg(NativeName::Shown(Navigation::NameOf(path))),
                   [&] {
                       saved = SaveRotation::Save(path, turns, pixels ? SaveRotation::Method::Pixels
                                                                      : SaveRotation::Method::Tag, keepTime);
                       return bool(saved);
                   });
    if (!saved)
    {
        CPrompts::MessageBox(this, QStringLiteral("Unable to save the rotation.") + u'\n' + saved.Text(), MB_ICONHAND);
        return;
    }
    // The file is upright now: shown again from it, and its row and preview read again.
    CImageLoader::Instance().Clear();
    OnReload();
    if (m_strRowsFolder == Navigation::FolderOf(path)) RefreshListing();
    if (m_pFrame) m_pFrame->RereadInfoPanel();
}
