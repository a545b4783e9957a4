// Help Topics: the help window of our own.
#include "view/CLumetraAppView.h"

#include "dialogs/CHelpWindow.h"

void CLumetraAppView::OnHelp()
{
    // Our own window over the shipped pages: no browser needed.
    if (!m_pHelpWindow) m_pHelpWindow = new CHelpWindow(window());
    m_pHelpWindow->ShowTopic();
}

CHelpWindow* CLumetraAppView::HelpWindow() const { return m_pHelpWindow; }
