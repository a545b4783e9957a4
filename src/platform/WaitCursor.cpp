#include "platform/WaitCursor.h"

#include <QApplication>
#include <QCursor>

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }

namespace
{
int g_nHidden = 0;
}

void CBlankCursor::Hide()
{
    ++g_nHidden;
    QApplication::setOverrideCursor(Qt::BlankCursor);
}

void CBlankCursor::Show()
{
    if (g_nHidden <= 0) return;
    --g_nHidden;
    QApplication::restoreOverrideCursor();
}

int CBlankCursor::HiddenCount() { return g_nHidden; }
