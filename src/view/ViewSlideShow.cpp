// Face toggles, the slide show, full screen, help and the context menu.
#include "view/CLumetraAppView.h"

#include "dialogs/CHelpWindow.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "frame/CommandTable.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImagePrefetcher.h"
#include "platform/WaitCursor.h"
#include "view/CCustomListCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTimerEvent>

void CLumetraAppView::OnToggleList() { ShowList(!IsListVisible()); }

void CLumetraAppView::OnFullScreen()
{
    if (m_pFrame) m_pFrame->ToggleFullScreen();
}

void CLumetraAppView::OnHelp()
{
    // Our own window over the shipped pages: no browser needed.
    if (!m_pHelpWindow) m_pHelpWindow = new CHelpWindow(window());
    m_pHelpWindow->ShowTopic();
}

CHelpWindow* CLumetraAppView::HelpWindow() const { return m_pHelpWindow; }

void CLumetraAppView::StartSlideShow(bool start)
{
    if (!start)
    {
        m_slideTimer.stop();
        m_bSlideShowStarted = false;
        return;
    }
    if (m_strNavigationFolder.isEmpty() && m_pLeftPane) m_strNavigationFolder = m_pLeftPane->GetSelectedFolder();
    if (m_strNavigationFolder.isEmpty()) m_strNavigationFolder = QDir::currentPath();
    BuildNavigationList(false);
    ShowList(false);
    m_bSlideShowStarted = true;
    if (!m_navigationList.isEmpty())
    {
        m_slideTimer.start(m_nSlideShowInterval, this);
        PrefetchNextSlide();
    }
}

QString CLumetraAppView::SlidePath(int position) const
{
    const QString& name = m_navigationList[position];
    return m_strNavigationFolder.endsWith(u'/') ? m_strNavigationFolder + name : m_strNavigationFolder + u'/' + name;
}

void CLumetraAppView::PrefetchNextSlide()
{
    // The next slide is decoded while this one is shown, so each tick shows it at once.
    const int next = (m_nNavigationPosition + 1) % int(m_navigationList.size());
    CImagePrefetcher::Instance().Prefetch({SlidePath(next)}, m_wndImage->viewport()->size(), m_nViewMode);
}

void CLumetraAppView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_slideTimer.timerId() && !m_navigationList.isEmpty())
    {
        m_nNavigationPosition = (m_nNavigationPosition + 1) % int(m_navigationList.size());
        {
            CWaitCursor wait;
            m_wndImage->LoadImage(SlidePath(m_nNavigationPosition));
        }
        PrefetchNextSlide();
    }
    QWidget::timerEvent(event);
}

void CLumetraAppView::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 asks for the context menu as the Menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)
    {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menu);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CLumetraAppView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_pFrame) return;
    QMenu* menu = nullptr;
    if (IsListVisible())
    {
        const FileItemData* item = m_wndList->GetItemData(m_wndList->GetSelectedRow());
        if (!item) return; // no row, no menu
        if (!item->isImage)
        {
            menu = new QMenu(this);
            QAction* toggle = menu->addAction(QStringLiteral("Folder Tree"));
            toggle->setCheckable(true);
            toggle->setChecked(true);
            connect(toggle, &QAction::triggered, this, [this] { m_pFrame->RouteCommand(ID_TOGGLE_LIST); });
        }
    }
    if (!menu) menu = m_pFrame->BuildMenu(CommandTable::kContextMenu, this);
    // The view's commands answer first: it owns the menu.
    m_pFrame->SetActivePane(this);
    for (QAction* a : menu->actions())
    {
        const int id = a->data().toInt();
        if (id == ID_TOGGLE_LIST) a->setChecked(IsListVisible());
        if (id == ID_FULL_SCREEN) a->setChecked(m_pFrame->IsFullScreen());
    }
    // A menu asked for from the keyboard opens at the selected row, or at the image's centre.
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard)
        at = IsListVisible() ? m_wndList->SelectedRowMenuPoint()
                             : m_wndImage->viewport()->mapToGlobal(m_wndImage->viewport()->rect().center());
    menu->exec(at);
    menu->deleteLater();
}
