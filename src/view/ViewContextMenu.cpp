// The view's context menu, from the mouse or the keyboard (Menu, Shift+F10).
#include "view/CLumetraAppView.h"

#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "frame/CommandTable.h"
#include "imagecontrol/CVevivedUdi.h"
#include "view/CCustomListCtrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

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
        const FileItemData* item = List()->GetItemData(List()->GetSelectedRow());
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
        at = IsListVisible() ? List()->SelectedRowMenuPoint()
                             : m_wndImage->viewport()->mapToGlobal(m_wndImage->viewport()->rect().center());
    menu->exec(at);
    menu->deleteLater();
}
