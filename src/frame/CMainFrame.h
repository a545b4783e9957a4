// The main window: menu bar, toolbar, status bar and a splitter holding the left pane and the
// image view; layout persistence, command routing, full screen and always on top.
#pragma once

#include "frame/CmdTarget.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class CLeftView;
class CLumetraAppView;
class CLumetraAppDoc;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow, public CCmdTarget
{
    Q_OBJECT
public:
    explicit CMainFrame(CLumetraAppDoc* document);
    ~CMainFrame() override;

    // OnCreate and OnCreateClient; a window that starts on a photo starts with the left pane
    // hidden, and its tree and preview are made when it is first shown.
    // A start on a photo may build the menu bar, toolbar and status bar right after the photo's
    // first paint, in the room they took at the last exit.
    bool Create(bool leftPaneShown = true, bool barsAfterFirstPaint = false);
    // Whether the stored layout lets the bars wait for the first paint.
    static bool BarsCanWait();
    int OnCreate();
    bool OnCreateClient(bool leftPaneShown = true);
    void InitialUpdate();
    void RestoreLayout();
    void OnDestroy();
    // Builds the bars if they wait for the first paint (anything about to use them calls it).
    void EnsureBars();
    bool HasBars() const { return m_bBarsBuilt; }
    // A message for the status bar at the start, shown once the bar exists.
    void ShowStartMessage(const QString& text);

    void SetStatusText(const QString& text);
    QString StatusText() const { return m_strStatusText; }
    QString StatusPaneText() const; // what pane 0 shows now
    CLumetraAppView* GetAppView() const;
    CLeftView* GetLeftView() const { return m_pLeftView; }
    CLumetraAppDoc* GetDocument() const { return m_pDocument; }
    void SetLeftPaneHidden(bool hide);
    bool IsLeftPaneShown() const;
    QSplitter* Splitter() const { return m_wndSplitter; }
    QToolBar* ToolBar() const { return m_wndToolBar; }

    void ToggleFullScreen();
    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsOnTop() const { return m_bOnTop; }
    bool IsHideMouse() const { return m_bHideMouse; }
    void OnOptions();
    // Shows or hides the Image Information panel.
    void OnImageInformation();
    // A Save Rotation that cannot act says why in its tooltip and status prompt.
    void UpdateSaveRotationTip();
    void FollowWithInfoPanel();
    // The Image Information panel, when it is shown, reads its file again (rewritten in place).
    void RereadInfoPanel();
    class CImageInfoPanel* InfoPanel() const { return m_pInfoPanel; }
    void OnFolderTree();

    // Routing: active view, then frame, then application.
    bool RouteCommand(int id);
    CCmdUI RouteUpdate(int id);
    void UpdateCommandUI();
    QAction* Action(int id) const { return m_actions.value(id); }
    QWidget* ActivePane() const { return m_pActivePane; }
    void SetActivePane(QWidget* pane);
    void CyclePane(bool forward);
    QMenu* BuildMenu(const struct MenuEntry* entries, QWidget* parent);

    bool OnCommand(int id) override;
    bool OnUpdate(CCmdUI& ui) override;
    bool HasCommand(int id) const override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenuBar();
    void CreateToolBar();
    void CreateStatusBar();
    void RestoreBarState();
    static QMargins StoredBarRoom();
    void RebuildRecentFiles(QMenu* menu);
    void UpdateLockIndicators();
    void OnFocusChanged(QWidget* old, QWidget* now);
    void SaveBarStateAndPlacement();

    CLumetraAppDoc* m_pDocument;
    QSplitter* m_wndSplitter = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QLabel* m_pStatusPane = nullptr;
    QLabel* m_pIndicators[3] = {};
    QString m_strStatusText;
    bool m_bFullScreen = false;
    bool m_bOnTop = false;
    Qt::WindowStates m_dwSavedStyle;
    bool m_bLeftPaneHidden = false;
    int m_nLeftPaneWidth = 200;
    int m_nHiddenLeftPaneWidth = 0;
    bool m_bHideMouse = false;
    bool m_bCursorHidden = false;
    bool m_bDestroyed = false;
    bool m_bWasShown = false;
    bool m_bEnterFullScreenAtStart = false;
    bool m_bBarsBuilt = false;
    bool m_bBarsPending = false;   // built after the first paint
    bool m_bLayoutRestored = false;
    QString m_strStartMessage;
    int m_nViewPanelWidth = 0;
    QHash<int, QAction*> m_actions;
    QList<QAction*> m_recentActions;
    QPointer<QWidget> m_pActivePane;
    CLeftView* m_pLeftView = nullptr;
    CLumetraAppView* m_pAppView = nullptr;
    QTimer* m_pIdleTimer = nullptr;
    class CImageInfoPanel* m_pInfoPanel = nullptr; // made when first asked for
};
