/*
 * Builds the main window and keeps its layout across runs. Create runs OnCreate (actions, screen
 * tracking, the app-wide event filter, a 250 ms idle timer), then OnCreateClient (a splitter with
 * the left pane and the image view, sized from stored settings). It then either builds the menu,
 * tool and status bars at once or defers them, reserving their stored room with contents margins.
 * RestoreLayout shows the window and restores geometry, bar state, splitter sizes and full screen;
 * closeEvent and OnDestroy write them back. Menu, toolbar and context-menu actions all pass a
 * command id to RouteCommand, and their enabled and checked states come from RouteUpdate.
 */
#include "frame/CMainFrame.h"

#include "app/CLumetraAppApp.h"
#include "app/CLumetraAppDoc.h"
#include "app/Profile.h"
#include "app/SettingsTable.h"
#include "foldertree/ShellText.h"
#include "frame/CLeftView.h"
#include "frame/CommandIds.h"
#include "frame/CommandTable.h"
#include "frame/ScreenMetrics.h"
#include "frame/ToolbarIcons.h"
#include "view/CLumetraAppView.h"

#include <QApplication>
#include <QDir>
#include <QToolButton>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

// Size of the primary screen in pixels. It stays zero until RefreshScreenMetrics first finds a
// primary screen.
int g_nScreenWidth = 0;
int g_nScreenHeight = 0;

// Reads the full geometry, not the available geometry. With no primary screen, the previous values
// are kept.
void RefreshScreenMetrics()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        g_nScreenWidth = screen->geometry().width();
        g_nScreenHeight = screen->geometry().height();
    }
}

namespace
{
// Profile sections: the first holds toolbar state, status bar visibility and client margins; the
// second holds the window geometry.
const QString kBarStateSection = QStringLiteral("Control Bar State");
const QString kPlacementSection = QStringLiteral("Window Position");
} // namespace

// A null document is allowed; the title then stays fixed. Otherwise the document's title is
// followed, with the program suffix appended.
CMainFrame::CMainFrame(CLumetraAppDoc* document) : m_pDocument(document)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Untitled - VevivedUdi"));
    resize(1024, 720);
    if (m_pDocument)
        connect(m_pDocument, &CLumetraAppDoc::TitleChanged, this,
                [this](const QString& title) { setWindowTitle(title + QStringLiteral(" - VevivedUdi")); });
}

CMainFrame::~CMainFrame()
{
    // Nothing outside may call into the frame while its widgets are taken down.
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    if (m_pDocument) disconnect(m_pDocument, nullptr, this, nullptr);
    // OnDestroy is guarded by m_bDestroyed, so reaching it again after an earlier call writes
    // nothing twice.
    OnDestroy();
}

bool CMainFrame::Create(bool leftPaneShown, bool barsAfterFirstPaint)
{
    // OnCreate must come first: it makes the actions that BuildMenu later reuses.
    if (OnCreate() == -1) return false;
    if (!OnCreateClient(leftPaneShown)) return false;
    // The bars can wait for the photo's first paint where the room they took last time is known:
    // the view is laid out in the same place, and the bars fill that room right after it.
    if (barsAfterFirstPaint && BarsCanWait())
    {
        // The margins leave the central widget where it will be once the bars exist. EnsureBars
        // sets the margins back to zero when the bars take that room. With "0 52 0 22" stored, the
        // view starts 52 pixels down and ends 22 pixels above the bottom.
        m_bBarsPending = true;
        setContentsMargins(StoredBarRoom());
    }
    else
    {
        // Used when the caller does not ask to wait, when nothing valid is stored, or when the
        // window starts full screen.
        EnsureBars();
    }
    return true;
}

int CMainFrame::OnCreate()
{
    CreateActions();
    setAcceptDrops(true);
    RefreshScreenMetrics();
    // Keeps g_nScreenWidth and g_nScreenHeight current when the screen is resized, and follows a
    // new primary screen when it changes.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::geometryChanged, this, [] { RefreshScreenMetrics(); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
        RefreshScreenMetrics();
        if (screen) connect(screen, &QScreen::geometryChanged, this, [] { RefreshScreenMetrics(); });
    });
    MakeDateTimeFormat(LocaleDateTimePicture(QLocale::system()));
    // Removed again in the destructor before the widgets go away.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    // Toolbar states and lock indicators are brought up to date while the program is idle.
    m_pIdleTimer = new QTimer(this);
    // At 250 ms the command states and lock lights refresh up to four times a second for as long
    // as the window lives.
    m_pIdleTimer->setInterval(250);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] {
        UpdateCommandUI();
        UpdateLockIndicators();
    });
    m_pIdleTimer->start();
    return 0;
}

bool CMainFrame::OnCreateClient(bool leftPaneShown)
{
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndSplitter->setObjectName(QStringLiteral("59648"));
    // No pane can be dragged down to zero width.
    m_wndSplitter->setChildrenCollapsible(false);
    m_pLeftView = new CLeftView(m_wndSplitter);
    m_pAppView = new CLumetraAppView(this, m_pDocument, m_wndSplitter);
    m_wndSplitter->addWidget(m_pLeftView);
    m_wndSplitter->addWidget(m_pAppView);
    // On resize only the image view grows or shrinks; the left pane keeps its width.
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_wndSplitter);

    m_pLeftView->SetAppView(m_pAppView);
    m_pAppView->SetLeftPane(m_pLeftView);

    // The minimum is used when the settings key cannot be opened. AtLeast raises a stored width
    // below the minimum, or a missing value (read as 0), to the minimum.
    m_nLeftPaneWidth = Settings::kMinLeftPaneWidth;
    CSettingsKey key;
    if (key.IsOpen())
    {
        m_nLeftPaneWidth = Settings::AtLeast(Settings::kMinLeftPaneWidth, key.ReadDWORDOr0(Settings::kLeftPanel));
        // A zero or missing view width stays 0, meaning "unknown". Larger values are capped at
        // 100000.
        if (const DWORD v = key.ReadDWORDOr0(Settings::kViewPanel)) m_nViewPanelWidth = int(std::min<DWORD>(v, 100000));
        if (auto v = key.ReadDWORD(Settings::kViewMode)) m_pAppView->SetViewMode(int(*v));
        if (auto v = key.ReadDWORD(Settings::kFullScreen)) m_bFullScreen = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kHideMouse)) m_bHideMouse = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kOnTop); v && Settings::Flag(*v))
        {
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
            m_bOnTop = true;
        }
        if (auto v = key.ReadDWORD(Settings::kShowFullPath)) m_pAppView->m_bShowFullPath = Settings::Flag(*v);
        if (auto v = key.ReadDWORD(Settings::kDeleteToTrash)) m_pAppView->m_bDeleteToTrash = Settings::Flag(*v);
    }
    // A stored "Fullscreen" takes effect once the window is first shown.
    m_bEnterFullScreenAtStart = m_bFullScreen;
    // Cleared so that ToggleFullScreen in RestoreLayout starts from the normal state and switches
    // full screen on.
    m_bFullScreen = false;
    // With a left width of 250, no stored view width and the constructor's width of 1024, the
    // sizes are {250, 774}.
    m_wndSplitter->setSizes({m_nLeftPaneWidth, m_nViewPanelWidth > 0 ? m_nViewPanelWidth : width() - m_nLeftPaneWidth});
    if (leftPaneShown)
    {
        // Makes the tree and preview now. A hidden pane makes neither, but its width is kept so
        // OnDestroy can write it back unchanged.
        m_pLeftView->OnCreate();
    }
    else
    {
        m_pLeftView->hide();
        m_bLeftPaneHidden = true;
        m_nHiddenLeftPaneWidth = m_nLeftPaneWidth;
    }
    return true;
}

void CMainFrame::InitialUpdate()
{
    m_pLeftView->OnInitialUpdate();
    // A window made with the left pane hidden starts on the image face (the list comes with the pane).
    m_pAppView->OnInitialUpdate(m_bLeftPaneHidden);
    // With the pane hidden, the image view is active; otherwise the left view chooses its own
    // active widget.
    m_pActivePane = m_bLeftPaneHidden ? static_cast<QWidget*>(m_pAppView) : m_pLeftView->ActivePaneWidget();
}

void CMainFrame::EnsureBars()
{
    // Setting the flag first makes any call that comes back here while building return at once.
    if (m_bBarsBuilt) return;
    m_bBarsBuilt = true;
    m_bBarsPending = false;
    CLumetraAppApp::ProvideWindowIcon();
    CreateMenuBar();
    CreateToolBar();
    CreateStatusBar();
    if (m_pStatusPane) m_pStatusPane->setText(m_strStatusText);
    // Bar state is applied only if RestoreLayout has already run; otherwise RestoreLayout applies
    // it when it runs.
    if (m_bLayoutRestored) RestoreBarState();
    // Removes the room reserved in Create, which the bars now fill.
    setContentsMargins(QMargins());
    // The start message is shown once and then dropped.
    if (!m_strStartMessage.isEmpty()) statusBar()->showMessage(m_strStartMessage);
    m_strStartMessage.clear();
    if (m_bLayoutRestored) UpdateCommandUI();
}

void CMainFrame::ShowStartMessage(const QString& text)
{
    // Before the bars exist, only the latest message is kept; EnsureBars shows it.
    if (m_bBarsBuilt) statusBar()->showMessage(text);
    else m_strStartMessage = text;
}

bool CMainFrame::BarsCanWait()
{
    // A window that starts full screen shows no bars, and must not wait to hide them.
    CSettingsKey key;
    if (key.IsOpen())
        if (auto v = key.ReadDWORD(Settings::kFullScreen); v && Settings::Flag(*v)) return false;
    // True only when the stored state is not full screen and four valid margins are stored.
    return StoredBarRoom() != QMargins(-1, -1, -1, -1);
}

QMargins CMainFrame::StoredBarRoom()
{
    // "left top right bottom": where the bars left the view at the last exit.
    const QStringList parts = CProfile::GetString(kBarStateSection, QStringLiteral("ClientMargins")).split(u' ');
    const QMargins none(-1, -1, -1, -1);
    if (parts.size() != 4) return none;
    int v[4];
    for (int i = 0; i < 4; ++i)
    {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        // Each value must be an integer from 0 to 1000. "0 52 0 22" gives QMargins(0, 52, 0, 22);
        // "0 52 0" or "0 x 0 22" gives the (-1, -1, -1, -1) marker.
        if (!ok || v[i] < 0 || v[i] > 1000) return none;
    }
    return QMargins(v[0], v[1], v[2], v[3]);
}

void CMainFrame::RestoreBarState()
{
    const QByteArray state = CProfile::GetBinary(kBarStateSection, QStringLiteral("State"));
    // An empty state leaves the default toolbar layout.
    if (!state.isEmpty()) restoreState(state);
    // The window's own state holds the toolbars only; the status bar is kept beside it.
    const QString statusShown = CProfile::GetString(kBarStateSection, QStringLiteral("StatusBar"));
    // An empty string means nothing was stored, and the default is kept; any value other than "0"
    // shows the bar.
    if (!statusShown.isEmpty()) statusBar()->setVisible(statusShown != QLatin1String("0"));
}

void CMainFrame::RestoreLayout()
{
    // Lets EnsureBars apply the bar state later if the bars are still pending.
    m_bLayoutRestored = true;
    if (m_bBarsBuilt) RestoreBarState();
    const QByteArray placement = CProfile::GetBinary(kPlacementSection, QStringLiteral("Geometry"));
    if (!placement.isEmpty()) restoreGeometry(placement);
    // Showing comes before the splitter sizes are set, so the splitter width is the real one.
    show();
    // Bars that wait for the first paint come right after it (or soon, should none come).
    if (m_bBarsPending) QTimer::singleShot(500, this, &CMainFrame::EnsureBars);
    // The left column keeps its width; the image view takes the rest of the window, as the
    // last column of a splitter does ("vpanel" only sizes it before the window has a size).
    if (!m_bLeftPaneHidden)
        m_wndSplitter->setSizes({m_nLeftPaneWidth, std::max(1, m_wndSplitter->width() - m_nLeftPaneWidth - m_wndSplitter->handleWidth())});
    m_pAppView->RefreshInitialClientSize();
    UpdateCommandUI();
    if (m_bEnterFullScreenAtStart)
    {
        m_bEnterFullScreenAtStart = false;
        // Switches full screen on now that the normal geometry is restored and shown.
        ToggleFullScreen();
    }
}

void CMainFrame::SaveBarStateAndPlacement()
{
    // Full-screen mode is left first, so the next start finds the normal window and bars.
    if (m_bFullScreen) ToggleFullScreen();
    // Bars never made (a window closed before its first paint) leave what was stored.
    if (m_bBarsBuilt)
    {
        CProfile::WriteBinary(kBarStateSection, QStringLiteral("State"), saveState());
        CProfile::WriteString(kBarStateSection, QStringLiteral("StatusBar"),
                              statusBar()->isHidden() ? QStringLiteral("0") : QStringLiteral("1"));
        // Activating the layout first brings the central widget's geometry up to date with the
        // current bars before it is measured.
        if (QLayout* l = layout()) l->activate();
        const QRect view = centralWidget() ? centralWidget()->geometry() : QRect();
        // QRect right and bottom are inclusive, hence the -1. A 1024x720 window with the view from
        // (0,52) to (1023,697) stores "0 52 0 22".
        if (view.isValid())
            CProfile::WriteString(kBarStateSection, QStringLiteral("ClientMargins"),
                                  QStringLiteral("%1 %2 %3 %4").arg(view.left()).arg(view.top())
                                      .arg(width() - view.right() - 1).arg(height() - view.bottom() - 1));
    }
    // Geometry is written even when the bars were never built.
    CProfile::WriteBinary(kPlacementSection, QStringLiteral("Geometry"), saveGeometry());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A window closed before it was ever shown leaves the stored layout alone.
    if (m_bWasShown) SaveBarStateAndPlacement();
    QMainWindow::closeEvent(event);
}

void CMainFrame::OnDestroy()
{
    // Runs once, and only after OnCreateClient has made the splitter.
    if (m_bDestroyed || !m_wndSplitter) return;
    m_bDestroyed = true;
    if (!m_bWasShown) return; // a start that failed before the window appeared changes nothing
    CSettingsKey key;
    if (!key.IsOpen()) return;
    // A visible pane stores the list face and both splitter widths. A hidden pane stores the image
    // face and the width taken when it was hidden; a width of 0 leaves the stored width untouched.
    if (IsLeftPaneShown())
    {
        const QList<int> sizes = m_wndSplitter->sizes();
        key.WriteDWORD(Settings::kDisplayType, Settings::ListFace);
        key.WriteDWORD(Settings::kLeftPanel, DWORD(sizes.value(0)));
        key.WriteDWORD(Settings::kViewPanel, DWORD(sizes.value(1)));
    }
    else
    {
        key.WriteDWORD(Settings::kDisplayType, Settings::ImageFace);
        if (m_nHiddenLeftPaneWidth > 0) key.WriteDWORD(Settings::kLeftPanel, DWORD(m_nHiddenLeftPaneWidth));
    }
    if (m_pAppView && !m_pAppView->LastListedFolder().isEmpty())
        key.WriteString(Settings::kLastFolder, m_pAppView->LastListedFolder());
}

void CMainFrame::SetStatusText(const QString& text)
{
    // Kept even before the bars exist, so EnsureBars can put it into the new pane.
    m_strStatusText = text;
    if (m_pStatusPane)
    {
        m_pStatusPane->setText(text);
        // Repainting at once shows the text even while the event loop is busy with long work.
        if (m_pStatusPane->isVisible()) m_pStatusPane->repaint();
    }
    // The status line changes with what is shown: the information panel follows at once.
    FollowWithInfoPanel();
}

QString CMainFrame::StatusPaneText() const
{
    // Before the bars exist, a pending start message takes precedence over the status text.
    if (!m_bBarsBuilt) return m_strStartMessage.isEmpty() ? m_strStatusText : m_strStartMessage;
    const QString temporary = statusBar()->currentMessage();
    return temporary.isEmpty() ? (m_pStatusPane ? m_pStatusPane->text() : QString()) : temporary;
}

CLumetraAppView* CMainFrame::GetAppView() const { return m_pAppView; }

// Uses isHidden, not isVisible, so a pane in a window that is not yet shown still counts as shown.
bool CMainFrame::IsLeftPaneShown() const { return m_pLeftView && !m_pLeftView->isHidden(); }

void CMainFrame::SetLeftPaneHidden(bool hide)
{
    if (!m_wndSplitter) return;
    if (hide)
    {
        if (!IsLeftPaneShown()) return;
        // The width is taken before hiding, while the splitter still reports it; OnDestroy saves
        // it.
        m_nHiddenLeftPaneWidth = m_wndSplitter->sizes().value(0);
        m_pLeftView->hide();
        m_bLeftPaneHidden = true;
    }
    else if (!IsLeftPaneShown())
    {
        m_pLeftView->show();
        m_bLeftPaneHidden = false;
    }
}

void CMainFrame::CreateMenuBar()
{
    menuBar()->setObjectName(QStringLiteral("59480"));
    // Tables end with an entry whose id is -2. Only the popup whose first entry is File Open gets
    // the recent-files list rebuilt each time it opens.
    for (const MenuEntry* e = CommandTable::kMainMenu; e->id != -2; ++e)
    {
        QMenu* menu = BuildMenu(e->popup, this);
        menu->setTitle(QString::fromLatin1(e->text));
        menuBar()->addMenu(menu);
        if (e->popup[0].id == ID_FILE_OPEN)
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { RebuildRecentFiles(menu); });
    }
}

// Entry ids: -2 ends the table, 0 adds a separator, -1 adds a submenu built recursively,
// ID_FILE_MRU_FIRST adds the disabled recent-files placeholder, and any other id adds a command
// action.
QMenu* CMainFrame::BuildMenu(const MenuEntry* entries, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const MenuEntry* e = entries; e->id != -2; ++e)
    {
        if (e->id == 0)
            menu->addSeparator();
        else if (e->id == -1)
        {
            QMenu* sub = BuildMenu(e->popup, menu);
            sub->setTitle(QString::fromLatin1(e->text));
            menu->addMenu(sub);
        }
        else if (e->id == ID_FILE_MRU_FIRST)
        {
            QAction* placeholder = menu->addAction(QString::fromLatin1(e->text));
            placeholder->setEnabled(false);
            // The object name lets RebuildRecentFiles find this placeholder and insert the recent
            // files above it.
            placeholder->setObjectName(QStringLiteral("recent-placeholder"));
        }
        else
        {
            // Menu 128 shares the frame's actions; a menu with texts of its own (the context
            // menu) gets actions of its own that run the same commands.
            const QString text = CommandTable::ActionText(e->text);
            QAction* action = m_actions.value(e->id);
            // The shared action is reused only when its text matches. Otherwise a new action owned
            // by this menu carries the same id into RouteCommand.
            if (!action || action->text() != text)
            {
                action = new QAction(text, menu);
                action->setData(e->id);
                action->setStatusTip(CommandTable::StatusPrompt(e->id));
                action->setCheckable(e->id == ID_FULL_SCREEN || e->id == ID_TOGGLE_LIST || e->id == ID_PLAY_ANIMATION ||
                                   e->id == ID_IMAGE_INFO);
                const int id = e->id;
                connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
            }
            menu->addAction(action);
        }
    }
    // States are evaluated when the menu opens. Separators, submenus and the placeholder have no
    // positive data id, so they are skipped.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Rules are evaluated when a menu opens.
        for (QAction* a : menu->actions())
        {
            const int id = a->data().toInt();
            if (id <= 0) continue;
            const CCmdUI ui = RouteUpdate(id);
            a->setEnabled(ui.m_bEnabled);
            if (a->isCheckable()) a->setChecked(ui.m_bChecked);
            if (id == ID_SAVE_ROTATION)
            {
                UpdateSaveRotationTip();
                // Tooltips show only while Save Rotation is disabled, so the reason it cannot act
                // appears on hover.
                menu->setToolTipsVisible(!ui.m_bEnabled);
            }
        }
    });
    return menu;
}

void CMainFrame::RebuildRecentFiles(QMenu* menu)
{
    CLumetraAppApp* app = CLumetraAppApp::Instance();
    if (!app) return;
    QAction* placeholder = menu->findChild<QAction*>(QStringLiteral("recent-placeholder"));
    if (!placeholder) return;
    // The previous list is removed each time the menu opens, so entries never pile up.
    for (QAction* a : m_recentActions) menu->removeAction(a), a->deleteLater();
    m_recentActions.clear();
    const QStringList files = app->RecentFiles().Files();
    // The placeholder is visible only when the list is empty.
    placeholder->setVisible(files.isEmpty());
    for (int i = 0; i < files.size(); ++i)
    {
        const int id = ID_FILE_MRU_FIRST + i;
        QString shown = files[i];
        // The ampersand is doubled so it is not read as a mnemonic. "a&b.jpg" becomes "&1
        // a&&b.jpg", shown as "1 a&b.jpg" with 1 as the access key.
        shown.replace(u'&', QLatin1String("&&"));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), menu);
        action->setStatusTip(CommandTable::StatusPrompt(id));
        connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        menu->insertAction(placeholder, action);
        m_recentActions.append(action);
    }
}

void CMainFrame::CreateActions()
{
    // Every command of the table gets its action; menus and toolbar share them.
    auto make = [this](int id, const QString& text, bool checkable) {
        auto* action = new QAction(text, this);
        action->setCheckable(checkable);
        action->setStatusTip(CommandTable::StatusPrompt(id));
        // Falls back to the action text when the table has no tooltip.
        action->setToolTip(CommandTable::Tooltip(id).isEmpty() ? text : CommandTable::Tooltip(id));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        // QHash::insert replaces an earlier action with the same id, so the hash keeps the last
        // one made.
        m_actions.insert(id, action);
    };
    for (const MenuEntry* top = CommandTable::kMainMenu; top->id != -2; ++top)
        for (const MenuEntry* e = top->popup; e->id != -2; ++e)
        {
            // Only one level of submenu is walked: entries inside a -1 entry get their own
            // non-checkable actions.
            if (e->id > 0 && e->id != ID_FILE_MRU_FIRST)
            {
                const bool checkable = e->id == ID_FULL_SCREEN || e->id == ID_VIEW_TOOLBAR ||
                                       e->id == ID_VIEW_STATUS_BAR || e->id == ID_FOLDER_TREE ||
                                       e->id == ID_SLIDE_SHOW || e->id == ID_PLAY_ANIMATION;
                make(e->id, CommandTable::ActionText(e->text), checkable);
            }
            if (e->id == -1)
                for (const MenuEntry* s = e->popup; s->id != -2; ++s) make(s->id, CommandTable::ActionText(s->text), false);
        }
}

void CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("59392"));
    m_wndToolBar->setIconSize(QSize(16, 16));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const ToolbarEntry& b : CommandTable::kToolbar)
    {
        if (!b.id)
        {
            m_wndToolBar->addSeparator();
            continue;
        }
        // Toolbar buttons get their own actions, separate from m_actions, and route the same ids.
        auto* action = new QAction(this);
        action->setIcon(MakeToolbarIcon(b.id));
        action->setToolTip(CommandTable::Tooltip(b.id));
        action->setStatusTip(CommandTable::StatusPrompt(b.id));
        action->setData(b.id);
        action->setText(b.text ? QString::fromLatin1(b.text) : QString());
        const int id = b.id;
        connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        m_wndToolBar->addAction(action);
        if (!b.text)
        {
            // Buttons without text show the icon alone.
            if (QWidget* w = m_wndToolBar->widgetForAction(action))
                if (auto* button = qobject_cast<QToolButton*>(w)) button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

void CMainFrame::CreateStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("59393"));
    m_pStatusPane = new QLabel(statusBar());
    m_pStatusPane->setObjectName(QStringLiteral("status-pane-0"));
    m_pStatusPane->setTextFormat(Qt::PlainText);
    // A minimum width of 1 lets the pane shrink below the width of its text instead of widening
    // the status bar.
    m_pStatusPane->setMinimumWidth(1);
    statusBar()->addWidget(m_pStatusPane, 1);
    const char* texts[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i)
    {
        m_pIndicators[i] = new QLabel(QString::fromLatin1(texts[i]), statusBar());
        m_pIndicators[i]->setObjectName(QString::number(59137 + i));
        m_pIndicators[i]->setFrameShape(QFrame::Panel);
        m_pIndicators[i]->setFrameShadow(QFrame::Sunken);
        m_pIndicators[i]->setEnabled(false);
        statusBar()->addPermanentWidget(m_pIndicators[i]);
    }
    // Sets the indicators' initial state before the first idle tick.
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators()
{
    // The kernel's keyboard LEDs tell the lock states where the platform exposes them.
    static const char* leds[] = {"capslock", "numlock", "scrolllock"};
    for (int i = 0; i < 3; ++i)
    {
        bool on = false;
        // Matches LED names ending in "::capslock" and the like. Without such LEDs a lock reads as
        // off and its indicator stays disabled.
        const QStringList entries = QDir(QStringLiteral("/sys/class/leds")).entryList({QStringLiteral("*::") + QLatin1String(leds[i])});
        for (const QString& e : entries)
        {
            QFile f(QStringLiteral("/sys/class/leds/") + e + QStringLiteral("/brightness"));
            // A lock counts as on when any matching LED's brightness is not "0".
            if (f.open(QIODevice::ReadOnly) && f.read(8).trimmed() != "0") on = true;
        }
        // The idle timer runs before the status bar exists, when the indicators are still null.
        if (m_pIndicators[i]) m_pIndicators[i]->setEnabled(on);
    }
}
