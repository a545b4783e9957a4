// Face toggles, the slide show, full screen, help and the context menu.
#include "view/CLumetraAppView.h"

#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "frame/CommandTable.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/ShellOpen.h"
#include "platform/WaitCursor.h"
#include "view/CCustomListCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimerEvent>

void CLumetraAppView::OnToggleList() { ShowList(!IsListVisible()); }

void CLumetraAppView::OnFullScreen()
{
    if (m_pFrame) m_pFrame->ToggleFullScreen();
}

void CLumetraAppView::OnHelp()
{
    // Beside the program in a build, in the installed data folder otherwise.
    const QString dir = QApplication::applicationDirPath();
    QString path = dir + QStringLiteral("/help/vevivedudi.html");
    const QString installed = dir + QStringLiteral("/../share/vevivedudi/help/vevivedudi.html");
    if (!QFileInfo::exists(path) && QFileInfo::exists(installed)) path = QDir::cleanPath(installed);
    ShellOpen(path, QString(), false);
}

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
    if (!m_navigationList.isEmpty()) m_slideTimer.start(m_nSlideShowInterval, this);
}

void CLumetraAppView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_slideTimer.timerId() && !m_navigationList.isEmpty())
    {
        m_nNavigationPosition = (m_nNavigationPosition + 1) % int(m_navigationList.size());
        const QString name = m_navigationList[m_nNavigationPosition];
        const QString path = m_strNavigationFolder.endsWith(u'/') ? m_strNavigationFolder + name
                                                                   : m_strNavigationFolder + u'/' + name;
        CWaitCursor wait;
        m_wndImage->LoadImage(path);
    }
    QWidget::timerEvent(event);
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
    // A menu asked for from the keyboard comes at (-1, -1) and is shown there as it is.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, 0)) : event->globalPos();
    menu->exec(at);
    menu->deleteLater();
}
