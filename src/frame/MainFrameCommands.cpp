// Command routing, accelerators, full screen, always on top, Options and dropped files.
#include "frame/CMainFrame.h"

#include "app/AppEvents.h"
#include "app/CLumetraAppApp.h"
#include "dialogs/CDlgOptions.h"
#include "frame/CImageInfoPanel.h"
#include "frame/CLeftView.h"
#include "frame/CommandIds.h"
#include "frame/CommandTable.h"
#include "imagecontrol/CVevivedUdi.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "view/CLumetraAppView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace
{
// Commands the frame carries itself (or forwards to the image view).
const int kFrameCommands[] = {
    ID_FILE_PRINT,      ID_COPY_TO_CLIPBOARD,  ID_PREVIOUS_IMAGE, ID_NEXT_IMAGE,     ID_PREVIOUS_IMAGE_KEY,
    ID_NEXT_IMAGE_KEY,  ID_RELOAD,             ID_FULL_SCREEN,    ID_VIEW_TOOLBAR,   ID_VIEW_STATUS_BAR,
    ID_FOLDER_TREE,     ID_ROTATE_LEFT,        ID_ROTATE_RIGHT,   ID_OPTIONS,        ID_ZOOM_IN_KEY,
    ID_ZOOM_OUT_KEY,    ID_BEST_FIT,           ID_FIT_TO_WINDOW,  ID_ACTUAL_SIZE,    ID_ACTUAL_SIZE_2,
    ID_SLIDE_SHOW,      ID_HELP,               ID_NEXT_PANE,      ID_PREV_PANE,
    ID_DELETE,          ID_COPY_TO,            ID_MOVE_TO,        ID_NEXT_PAGE,      ID_PREVIOUS_PAGE,
    ID_UNDO_DELETE,     ID_SAVE_ROTATION,
    ID_SET_WALLPAPER,   ID_SET_WALLPAPER_2,    ID_PLAY_ANIMATION,
    ID_SAVE_AS,         ID_FILE_SAVE,
};
} // namespace

// Answers from kFrameCommands alone. RouteUpdate uses it to enable ids that no OnUpdate rule
// covers, and OnCommand uses it to pick the ids it forwards to the view.
bool CMainFrame::HasCommand(int id) const
{
    for (int c : kFrameCommands)
        if (c == id) return true;
    return false;
}

bool CMainFrame::OnCommand(int id)
{
    CLumetraAppView* view = GetAppView();
    switch (id)
    {
    // setVisible(isHidden()) flips the bar: a hidden bar is shown and a shown one is hidden.
    case ID_VIEW_TOOLBAR: m_wndToolBar->setVisible(m_wndToolBar->isHidden()); return true;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(statusBar()->isHidden()); return true;
    case ID_FOLDER_TREE: OnFolderTree(); return true;
    case ID_OPTIONS: OnOptions(); return true;
    case ID_IMAGE_INFO: OnImageInformation(); return true;
    case ID_FULL_SCREEN: ToggleFullScreen(); return true;
    case ID_NEXT_PANE: CyclePane(true); return true;
    case ID_PREV_PANE: CyclePane(false); return true;
    default: break;
    }
    // The first switch above handles its ids whether or not they are listed, such as
    // ID_IMAGE_INFO. Any other unlisted id returns false, so the road moves on to the application.
    if (!HasCommand(id)) return false;
    // Returning true still claims the command, so it does not fall through to the application.
    if (!view) return true; // forwarding does nothing without the image view
    switch (id)
    {
    case ID_FILE_PRINT: view->OnFilePrint(); break;
    case ID_COPY_TO_CLIPBOARD: view->OnCopyToClipboard(); break;
    case ID_PREVIOUS_IMAGE:
    case ID_PREVIOUS_IMAGE_KEY: view->OnStepCommand(-1); break;
    case ID_NEXT_IMAGE:
    case ID_NEXT_IMAGE_KEY: view->OnStepCommand(+1); break;
    case ID_RELOAD: view->OnReload(); break;
    case ID_ROTATE_LEFT: view->OnRotateLeft(); break;
    case ID_ROTATE_RIGHT: view->OnRotateRight(); break;
    // The zoom keys have no OnUpdate rule and stay enabled through HasCommand, so the loaded check
    // is made here instead.
    case ID_ZOOM_IN_KEY:
        if (view->IsImageLoaded()) view->OnZoomIn();
        break;
    case ID_ZOOM_OUT_KEY:
        if (view->IsImageLoaded()) view->OnZoomOut();
        break;
    case ID_BEST_FIT: view->OnBestFit(); break;
    case ID_FIT_TO_WINDOW: view->OnFitToWindow(); break;
    case ID_ACTUAL_SIZE:
    case ID_ACTUAL_SIZE_2: view->OnActualSize(); break;
    // One id both starts and stops the slide show, depending on whether one is running.
    case ID_SLIDE_SHOW: view->StartSlideShow(!view->IsSlideShowRunning()); break;
    case ID_HELP: view->OnHelp(); break;
    case ID_DELETE: view->OnDelete(); break;
    case ID_UNDO_DELETE: view->OnUndoDelete(); break;
    case ID_SAVE_ROTATION: view->OnSaveRotation(); break;
    case ID_COPY_TO: view->OnCopyTo(); break;
    case ID_MOVE_TO: view->OnMoveTo(); break;
    case ID_SET_WALLPAPER:
    case ID_SET_WALLPAPER_2: view->OnSetWallpaper(); break;
    case ID_NEXT_PAGE: view->OnNextPage(); break;
    case ID_PREVIOUS_PAGE: view->OnPreviousPage(); break;
    case ID_PLAY_ANIMATION: view->OnPlayAnimation(); break;
    // Posted to the view, as a command it then handles itself.
    case ID_SAVE_AS: QMetaObject::invokeMethod(view, [view] { view->OnCommand(ID_SAVE_AS); }, Qt::QueuedConnection); break;
    case ID_FILE_SAVE: view->OnSaveAs(); break;
    default: break;
    }
    return true;
}

// Returning true means a rule was applied, and RouteUpdate then asks no one else. Ids not named
// here return false and fall to the HasCommand check; that is how the step and zoom key ids stay
// enabled.
bool CMainFrame::OnUpdate(CCmdUI& ui)
{
    const CLumetraAppView* view = GetAppView();
    // loaded is only true when a view exists, so the cases below that test loaded first use view
    // without a null check.
    const bool loaded = view && view->IsImageLoaded();
    switch (ui.m_nID)
    {
    case ID_COPY_TO_CLIPBOARD:
    case ID_RELOAD:
    case ID_BEST_FIT:
    case ID_FIT_TO_WINDOW:
    case ID_ACTUAL_SIZE:
    case ID_ACTUAL_SIZE_2: ui.Enable(loaded); return true;
    // The file commands act on what is seen: in the list face only on a highlighted image row.
    case ID_FILE_PRINT:
    case ID_DELETE:
    case ID_COPY_TO:
    case ID_MOVE_TO:
    case ID_SET_WALLPAPER:
    case ID_SET_WALLPAPER_2:
    case ID_SAVE_AS:
    case ID_FILE_SAVE: ui.Enable(view && view->HasFileCommandTarget()); return true;
    case ID_UNDO_DELETE: ui.Enable(view && view->CanUndoDelete()); return true;
    case ID_SAVE_ROTATION: ui.Enable(view && view->SaveRotationWhyNot().isEmpty()); return true;
    case ID_IMAGE_INFO:
        // Enabled while the panel is visible even with no file target, so the same command can
        // hide the panel again.
        ui.Enable((view && view->HasFileCommandTarget()) || (m_pInfoPanel && m_pInfoPanel->isVisible()));
        ui.SetCheck(m_pInfoPanel && m_pInfoPanel->isVisible());
        return true;
    case ID_PREVIOUS_IMAGE: ui.Enable(view && view->CanGoPrevious()); return true;
    case ID_NEXT_IMAGE: ui.Enable(view && view->CanGoNext()); return true;
    case ID_FULL_SCREEN:
        ui.Enable(loaded);
        ui.SetCheck(loaded && m_bFullScreen);
        return true;
    case ID_VIEW_TOOLBAR:
        ui.Enable();
        // Before the bars are built the item reads as checked, and the short circuit keeps the
        // toolbar from being asked.
        ui.SetCheck(!m_bBarsBuilt || !m_wndToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        ui.Enable();
        ui.SetCheck(!m_bBarsBuilt || !statusBar()->isHidden());
        return true;
    case ID_FOLDER_TREE:
        ui.Enable();
        ui.SetCheck(IsLeftPaneShown());
        return true;
    case ID_ROTATE_LEFT:
    case ID_ROTATE_RIGHT: ui.Enable(loaded && !view->IsListVisible()); return true;
    case ID_SLIDE_SHOW:
        ui.Enable();
        ui.SetCheck(view && view->IsSlideShowRunning());
        return true;
    case ID_NEXT_PAGE: ui.Enable(view && view->CanGoNextPage()); return true;
    case ID_PREVIOUS_PAGE: ui.Enable(view && view->CanGoPreviousPage()); return true;
    case ID_PLAY_ANIMATION:
    {
        const bool animated = loaded && !view->IsListVisible() && view->ImageControl()->IsAnimated();
        ui.Enable(animated);
        ui.SetCheck(animated && view->ImageControl()->IsPlaying());
        return true;
    }
    default: return false;
    }
}

bool CMainFrame::RouteCommand(int id)
{
    EnsureBars(); // commands may show, hide or report on the bars
    // Every command but a step acts on the image the steps stopped on: it is loaded first.
    const bool step = id == ID_NEXT_IMAGE || id == ID_PREVIOUS_IMAGE || id == ID_NEXT_IMAGE_KEY || id == ID_PREVIOUS_IMAGE_KEY;
    if (CLumetraAppView* view = GetAppView(); view && !step) view->FlushPendingNavigation();
    // Disabled commands do nothing, whoever issues them.
    if (!RouteUpdate(id).m_bEnabled) return false;
    // Stepping by hand ends a slide show, even where there is no further image to step to.
    if (id == ID_NEXT_IMAGE || id == ID_PREVIOUS_IMAGE || id == ID_NEXT_IMAGE_KEY || id == ID_PREVIOUS_IMAGE_KEY)
        if (CLumetraAppView* view = GetAppView()) view->StartSlideShow(false);
    // The order is active view, then frame, then application. The view takes slot 0 only while it
    // is the active pane; otherwise the frame's OnCommand still reaches it by forwarding.
    CCmdTarget* road[3] = {nullptr, this, CLumetraAppApp::Instance()};
    if (m_pActivePane && m_pActivePane == GetAppView()) road[0] = GetAppView();
    // The toolbar shows the new states as soon as the command is done.
    QTimer::singleShot(0, this, &CMainFrame::UpdateCommandUI);
    // The zero-delay timer queued above fires only after control returns to the event loop, so the
    // refresh sees the states the command left behind.
    for (CCmdTarget* t : road)
        if (t && t->OnCommand(id)) return true;
    // Reached when no target claims an enabled id.
    return false;
}

CCmdUI CMainFrame::RouteUpdate(int id)
{
    // CCmdUI starts disabled, so the result stays disabled unless a rule or a handler enables it.
    CCmdUI ui(id);
    CCmdTarget* road[3] = {nullptr, this, CLumetraAppApp::Instance()};
    if (m_pActivePane && m_pActivePane == GetAppView()) road[0] = GetAppView();
    // The first target with a rule decides, even when it leaves the command disabled.
    for (CCmdTarget* t : road)
        if (t && t->OnUpdate(ui)) return ui;
    // No rule: enabled exactly when someone on the road handles the command.
    for (CCmdTarget* t : road)
        if (t && t->HasCommand(id))
        {
            ui.Enable();
            return ui;
        }
    ui.Enable(false);
    return ui;
}

void CMainFrame::UpdateCommandUI()
{
    UpdateSaveRotationTip();
    const QList<QAction*> toolbarActions = m_wndToolBar ? m_wndToolBar->actions() : QList<QAction*>();
    for (QAction* a : toolbarActions)
    {
        const int id = a->data().toInt();
        // An action whose data is not a positive id, such as one with no data (toInt gives 0), is
        // left untouched.
        if (id > 0) a->setEnabled(RouteUpdate(id).m_bEnabled);
    }
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
    {
        const CCmdUI ui = RouteUpdate(it.key());
        it.value()->setEnabled(ui.m_bEnabled);
        // Only checkable actions take the checked state.
        if (it.value()->isCheckable()) it.value()->setChecked(ui.m_bChecked);
    }
}

void CMainFrame::SetActivePane(QWidget* pane) { m_pActivePane = pane; }

void CMainFrame::OnFocusChanged(QWidget*, QWidget* now)
{
    // The active pane follows the focus.
    if (!now || now->window() != this) return;
    if (CLumetraAppView* view = GetAppView(); view && (view == now || view->isAncestorOf(now)))
        m_pActivePane = view;
    else if (m_pLeftView && m_pLeftView->isAncestorOf(now))
        m_pActivePane = m_pLeftView->PaneOf(now);
}

void CMainFrame::CyclePane(bool forward)
{
    QList<QWidget*> panes;
    if (IsLeftPaneShown()) panes = m_pLeftView->Panes();
    panes.append(GetAppView());
    int at = panes.indexOf(m_pActivePane);
    // An active pane not in the list restarts at index 0. Going backward adds size-1 so the modulo
    // never goes negative: with 3 panes and at 0, backward gives (0+2)%3 = 2, the image view.
    at = at < 0 ? 0 : (at + (forward ? 1 : panes.size() - 1)) % panes.size();
    QWidget* next = panes.value(at);
    // A null entry, which GetAppView can append, ends the cycle without changing the active pane.
    if (!next) return;
    m_pActivePane = next;
    if (auto* view = qobject_cast<CLumetraAppView*>(next)) view->FocusFace();
    else next->setFocus(Qt::OtherFocusReason);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Bars that wait for the first paint are built once it has been sent to the screen.
    if (m_bBarsPending && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
    {
        // The flag is cleared first so later paints queue no second build. The zero-delay timer
        // builds the bars only after this paint has been handled.
        m_bBarsPending = false;
        QTimer::singleShot(0, this, &CMainFrame::EnsureBars);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys in other windows, or while a popup or modal dialog is open, follow their normal path.
    if (!widget || widget->window() != this || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return QMainWindow::eventFilter(watched, event);
    // Key events reach the filter once per widget on their way; handle them at the focus only.
    if (widget != QApplication::focusWidget() && QApplication::focusWidget())
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    CLumetraAppView* view = GetAppView();
    if (view && view->IsForwardingKey()) return QMainWindow::eventFilter(watched, event);
    // Keys inside the view go to PreTranslateMessage first, and a true result consumes them.
    if (view && (view == widget || view->isAncestorOf(widget)) && view->PreTranslateMessage(key)) return true;
    // Only a real release of PageDown or PageUp, not an auto-repeat one, asks the view to settle
    // pending navigation.
    if (event->type() == QEvent::KeyRelease && view && !key->isAutoRepeat() &&
        (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp))
        view->SettlePendingNavigationSoon();
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    // Escape stops a slide show first.
    if (view && view->IsSlideShowRunning() && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
    {
        view->StartSlideShow(false);
        // Refreshes at once so the Slide Show check clears without waiting for the next command.
        UpdateCommandUI();
        return true;
    }
    // Escape leaves full screen: with the bars hidden it is the one way out that needs no menu.
    if (m_bFullScreen && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
    {
        // Tested after the slide-show case, so in a full-screen slide show the first Escape stops
        // the show and a second one leaves full screen.
        ToggleFullScreen();
        return true;
    }
    const int id = CommandTable::MatchAccelerator(key->key(), key->modifiers(), key->text());
    if (!id) return QMainWindow::eventFilter(watched, event);
    // The key is consumed even when RouteCommand refuses a disabled command, so a matched
    // accelerator never reaches the focused widget.
    RouteCommand(id);
    return true;
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == kImageFileOpenedEvent)
    {
        // Passed on to the pane of the splitter's last column when it is the image view.
        if (CLumetraAppView* view = GetAppView())
            QCoreApplication::postEvent(view, new QEvent(kImageFileOpenedEvent));
        // True with or without a view, so QMainWindow never sees this event; the view receives a
        // fresh event of the same type through its own queue.
        return true;
    }
    if (event->type() == QEvent::Show) m_bWasShown = true; // only a window the user saw stores its layout
    return QMainWindow::event(event);
}

void CMainFrame::ToggleFullScreen()
{
    // Runs first because both branches end by setting the bars' visibility.
    EnsureBars();
    if (!m_bFullScreen)
    {
        m_bFullScreen = true;
        // The state saved before full screen decides on the way out whether the window returns
        // maximized or normal.
        m_dwSavedStyle = windowState();
        activateWindow();
        showFullScreen();
        // m_bCursorHidden pairs each Hide with one later Show, so Show never runs without a Hide.
        if (m_bHideMouse && !m_bCursorHidden)
        {
            CBlankCursor::Hide();
            m_bCursorHidden = true;
        }
    }
    else
    {
        if (m_dwSavedStyle & Qt::WindowMaximized) showMaximized();
        else showNormal();
        m_bFullScreen = false;
        if (m_bCursorHidden)
        {
            CBlankCursor::Show();
            m_bCursorHidden = false;
        }
    }
    // Leaving shows every bar again, whatever was hidden before.
    m_wndToolBar->setVisible(!m_bFullScreen);
    statusBar()->setVisible(!m_bFullScreen);
    menuBar()->setVisible(!m_bFullScreen);
}

void CMainFrame::OnFolderTree()
{
    CLumetraAppView* view = GetAppView();
    if (!IsLeftPaneShown())
    {
        m_pLeftView->show();
        m_bLeftPaneHidden = false;
        if (view)
        {
            view->ShowFaces(true);
            view->SelectShownImageRow();
        }
    }
    else
    {
        m_pLeftView->hide();
        m_bLeftPaneHidden = true;
        if (view)
        {
            view->ShowFaces(false);
            view->ShowCurrentImage();
        }
    }
}

void CMainFrame::RereadInfoPanel()
{
    // A hidden or never-created panel is not asked to reread.
    if (m_pInfoPanel && m_pInfoPanel->isVisible()) m_pInfoPanel->Reread();
}

void CMainFrame::FollowWithInfoPanel()
{
    // The information panel follows what the file commands would act on.
    if (m_pInfoPanel && m_pInfoPanel->isVisible())
        if (const CLumetraAppView* view = GetAppView()) m_pInfoPanel->Follow(view->FileCommandTarget());
}

void CMainFrame::UpdateSaveRotationTip()
{
    QAction* a = m_actions.value(ID_SAVE_ROTATION);
    if (!a) return;
    const QString why = GetAppView() ? GetAppView()->SaveRotationWhyNot() : QString();
    // While the view gives a reason, that reason replaces both the tooltip and the status tip. An
    // empty reason restores the table's texts. UpdateCommandUI calls this on every refresh.
    a->setToolTip(why.isEmpty() ? CommandTable::Tooltip(ID_SAVE_ROTATION) : why);
    a->setStatusTip(why.isEmpty() ? CommandTable::StatusPrompt(ID_SAVE_ROTATION) : why);
}

void CMainFrame::OnImageInformation()
{
    // A second call hides a visible panel. Otherwise the panel is created on first use, docked on
    // the right, shown, and pointed at the current file target.
    if (m_pInfoPanel && m_pInfoPanel->isVisible())
    {
        m_pInfoPanel->hide();
        return;
    }
    if (!m_pInfoPanel)
    {
        m_pInfoPanel = new CImageInfoPanel(this);
        addDockWidget(Qt::RightDockWidgetArea, m_pInfoPanel);
    }
    m_pInfoPanel->show();
    FollowWithInfoPanel();
}

void CMainFrame::OnOptions()
{
    CDlgOptions dialog(this);
    const bool wasOnTop = m_bOnTop;
    dialog.m_bCurrentlyOnTop = wasOnTop;
    CLumetraAppApp* app = CLumetraAppApp::Instance();
    if (app) dialog.m_nCurrentOneWindow = app->IsOneWindow() ? 1 : 0;
    if (CLumetraAppView* view = GetAppView()) dialog.m_nCurrentTrash = view->m_bDeleteToTrash ? 1 : 0;
    // The dialog was seeded with the current values; cancelling returns before any of them is
    // applied.
    if (CPrompts::Exec(&dialog, QStringLiteral("options")) != QDialog::Accepted) return;
    if (app) app->SetOneWindow(dialog.m_bOneWindow);
    m_bOnTop = dialog.m_bOnTop;
    if (m_bOnTop != wasOnTop)
    {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, m_bOnTop);
        // Changing this flag also hides a shown window, so the window is shown again only if it
        // was visible before.
        if (visible) show(); // changing the flag re-creates the native window
    }
    // Set before the toggle below, so entering full screen from here already uses the new setting.
    m_bHideMouse = dialog.m_bHideMouse;
    if (dialog.m_bFullScreen) ToggleFullScreen();
    if (CLumetraAppView* view = GetAppView())
    {
        view->m_bShowFullPath = dialog.m_bShowFullPath;
        view->m_bDeleteToTrash = dialog.m_bTrash;
        const int mode = dialog.m_nViewMode;
        // A mode outside 0 to 2 falls back to 0, so a value of 5 sets mode 0.
        view->SetViewMode(mode >= 0 && mode <= 2 ? mode : 0);
    }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted; only on drop are non-local ones skipped.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    activateWindow();
    CLumetraAppApp* app = CLumetraAppApp::Instance();
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && app) app->OpenDocumentFile(url.toLocalFile());
    event->acceptProposedAction();
}
