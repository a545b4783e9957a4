// Rotate, reload, copy to the clipboard and print.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppDoc.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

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

void CLumetraAppView::OnPrint(QPrinter* printer)
{
    CVevivedUdi* source = ShownImageControl();
    if (!source) return;
    // Without a printer of the framework's printing, the control prints on the default printer.
    const bool ok = printer ? source->PrintTo(printer) : source->PrintImage();
    // Printing that fails says why, where the user looks after a command.
    if (!ok && m_pFrame && IsImageLoaded())
        m_pFrame->SetStatusText(source->LastError().isEmpty() ? QStringLiteral("The image could not be printed.")
                                                               : source->LastError());
}

void CLumetraAppView::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinters().isEmpty())
    {
        // No printer: the dialog offers a PDF file beside the image.
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QFileInfo image(FileCommandTarget());
        printer.setOutputFileName(image.absolutePath() + u'/' + image.completeBaseName() + QStringLiteral(".pdf"));
    }
    QPrintDialog dialog(&printer, this);
    if (CPrompts::Exec(&dialog, QStringLiteral("print")) != QDialog::Accepted) return;
    OnPrint(&printer);
}
