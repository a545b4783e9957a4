#include "platform/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace
{
// Only a window on screen shows a cursor: one shown but not yet mapped (the start) would pay
// the cursor theme's files and the server's round trips for nothing.
bool AnyWindowOnScreen()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
    });
}
} // namespace

CWaitCursor::CWaitCursor() : m_bShown(AnyWindowOnScreen())
{
    if (m_bShown) QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor()
{
    if (m_bShown) QApplication::restoreOverrideCursor();
}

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
