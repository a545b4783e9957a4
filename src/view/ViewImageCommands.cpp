// Rotate, reload, copy to the clipboard and print.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppDoc.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "preview/CPreviewFormEx.h"

#include <QPrintDialog>
#include <QPrinter>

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

void CLumetraAppView::OnCopyToClipboard()
{
    if (!IsImageLoaded()) return;
    CWaitCursor wait;
    if (!IsListVisible()) m_wndImage->CopyToClipboard();
    else if (m_pPreviewPane && m_pPreviewPane->ImageControl()) m_pPreviewPane->ImageControl()->CopyToClipboard();
}

void CLumetraAppView::OnPrintImage() { OnPrint(nullptr); }

void CLumetraAppView::OnPrint(QPrinter* printer)
{
    // Without a printer of the framework's printing, the control prints on the default printer.
    if (printer) m_wndImage->PrintTo(printer);
    else m_wndImage->PrintImage();
}

void CLumetraAppView::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (CPrompts::Exec(&dialog, QStringLiteral("print")) != QDialog::Accepted) return;
    OnPrint(&printer);
}
