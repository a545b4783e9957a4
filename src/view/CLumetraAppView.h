// The main pane: the file list over the image control, one face at a time in the same place.
// One class spread over files by concern: CLumetraAppView.cpp (structure, layout, events,
// commands), ViewLoading.cpp, ViewNavigation.cpp, ViewZoom.cpp, ViewImageCommands.cpp,
// ViewListing.cpp (listing, list events, faces), ViewFileOperations.cpp, ViewSaveAs.cpp, ViewSlideShow.cpp,
// ViewContextMenu.cpp, ViewHelp.cpp, ViewWallpaper.cpp.
#pragma once

#include "frame/CmdTarget.h"
#include "platform/Trash.h"
#include "view/FolderListing.h"
#include "view/NavigationPacer.h"

#include <QBasicTimer>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CCustomListCtrl;
class CVevivedUdi;
class CLeftView;
class CPreviewFormEx;
class CMainFrame;
class CHelpWindow;
class CFolderWatch;
class CLumetraAppDoc;
class QPagedPaintDevice;
enum class WallpaperStyle;

class CLumetraAppView : public QWidget, public CCmdTarget
{
    Q_OBJECT
public:
    CLumetraAppView(CMainFrame* frame, CLumetraAppDoc* document, QWidget* parent = nullptr);
    ~CLumetraAppView() override;

    // --- structure and lifecycle
    void OnInitialUpdate(bool imageFace = false); // imageFace: whatever face "dtype" names
    static bool StartsOnList(); // the face "dtype" names is the list
    void RefreshInitialClientSize();
    void SetViewMode(int mode) { m_nViewMode = mode; }
    int ViewMode() const { return m_nViewMode; }
    void SetCurrentImagePath(const QString& path) { m_strCurrentImagePath = path; }
    QString CurrentImagePath() const { return m_strCurrentImagePath; }
    bool IsImageLoaded() const { return !m_strCurrentImagePath.isEmpty(); }
    bool IsListVisible() const;
    void FocusFace();
    void SetLeftPane(CLeftView* pane) { m_pLeftPane = pane; }
    void SetPreviewPane(CPreviewFormEx* pane) { m_pPreviewPane = pane; }
    CLumetraAppDoc* GetDocument() const { return m_pDocument; }
    CVevivedUdi* ImageControl() const { return m_wndImage; }
    CCustomListCtrl* ListControl() { return List(); }
    bool HasListControl() const { return m_wndList != nullptr; }
    QSize InitialClientSize() const { return QSize(m_nInitialClientWidth, m_nInitialClientHeight); }
    bool PreTranslateMessage(class QKeyEvent* key);
    // True while a key handed to the list is on its way there: nothing else may act on it.
    bool IsForwardingKey() const { return m_bForwardingKey; }

    // --- loading and status line
    bool LoadImageFile(const QString& path);
    void LoadCurrentImage();
    void UpdateStatusLine(bool loaded);
    void UpdateZoomStatus();

    // --- navigation
    bool AdoptNavigationFolder(const QString& path);
    int BuildNavigationList(bool selectCurrent);
    void OnNextImage();     // loads at once
    void OnPreviousImage();
    // Next (+1) or Previous (-1) as a command from keys, buttons, menus or the wheel: steps that
    // come faster than images load move the position at once and load where they stop.
    void OnStepCommand(int delta);
    bool IsNavigationPending() const;
    QString PendingNavigationPath() const { return m_strPendingPath; }
    // Loads the image the steps stopped on now (before any other command acts on the image).
    void FlushPendingNavigation();
    void SettlePendingNavigationSoon();
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    const QStringList& NavigationList() const { return m_navigationList; }
    int NavigationPosition() const { return m_nNavigationPosition; }

    // --- zoom and fit
    void OnFitToWindow();
    void OnBestFit();
    void OnActualSize();
    void OnZoomIn();
    void OnZoomOut();

    // --- image commands
    void OnRotateLeft();
    void OnRotateRight();
    void OnReload();
    void OnCopyToClipboard();
    // Pages of a multi-page file, frames of an animation.
    void OnNextPage();
    void OnPreviousPage();
    bool CanGoNextPage() const;
    bool CanGoPreviousPage() const;
    void OnPlayAnimation();
    void OnPrintImage();
    void OnFilePrint(); // print dialog first, then the same drawing
    // On the device given (with the reason to give when it cannot be started), else on the default printer.
    void OnPrint(QPagedPaintDevice* device, const QString& failure = QString());

    // --- wallpaper
    void OnWallpaperCenter();
    void OnWallpaperTile();
    void OnWallpaperStretch();
    void OnSetWallpaper();
    void OnUpdateWallpaper(CCmdUI& ui);
    bool ApplyWallpaper();
    // The outcome of the last wallpaper command, for the headless face.
    bool LastWallpaperApplied() const { return m_bWallpaperApplied; }
    QString LastWallpaperError() const { return m_strWallpaperError; }

    // --- listing and list control
    int ListFolder();
    void ShowList(bool list);
    void ShowImageFace(); // hides the list and the left pane without loading
    void SetListFolder(const QString& path) { m_strListFolder = path; }
    QString ListFolderPath() const { return m_strListFolder; }
    QString LastListedFolder() const { return m_strLastListedFolder; }
    bool IsListingComplete() const { return m_bListingComplete; }
    const FileItemList& Records() const { return m_records; }
    void OnListDblClk();
    void OnListItemChanged(int row);
    void SelectCurrentImageRow();
    // Back on the list face: the shown image's folder is listed, its row selected, scrolled to
    // and previewed; with no such row, nothing is highlighted.
    void SelectShownImageRow();
    // Back on the image face: the control shows the current image and the status line describes it.
    void ShowCurrentImage();
    // Lists the file's folder and selects (and previews) its row; false when it is not listed.
    bool SelectFileInList(const QString& path);
    void FollowImageFolder();
    void OnListColumnClick(int column);
    void OnListParentFolder();
    // Brings the rows up to date with the listed folder: only entries that came, went or
    // changed are read; selection and scroll position stay. Returns the entries touched.
    int RefreshListing();
    void ShowRowStatus(int row, bool isImage);

    // --- file operations
    // The file the file commands act on: the current image in the image face; in the list
    // face the highlighted image row and nothing else (empty when no image row is highlighted).
    QString FileCommandTarget() const;
    bool HasFileCommandTarget() const { return !FileCommandTarget().isEmpty(); }
    void OnDelete();
    // Puts the image deleted last into the trash back at its place and shows it.
    void OnUndoDelete();
    bool CanUndoDelete() const { return m_lastTrashed.has_value(); }
    // Writes the user's turn of the shown photo into its file (Tools > Save Rotation).
    void OnSaveRotation();
    // Empty when Save Rotation can act on what is shown; else why not.
    QString SaveRotationWhyNot() const;
    void OnCopyTo();
    void OnMoveTo();
    void OnSaveAs();
    // Runs `work` on a worker thread and waits for it with the window painting; the wait cursor
    // shows, and after kLongCommandMs `what` and a busy bar in the status bar. User input
    // waits until the work is done.
    bool RunLongCommand(const QString& what, const std::function<bool()>& work);
    bool IsLongCommandRunning() const { return m_bLongCommandRunning; }
    inline static constexpr int kLongCommandMs = 200;

    // --- faces, full screen, slide show, help
    void ShowFaces(bool list);
    void OnToggleList();
    void OnFullScreen();
    void OnHelp();
    CHelpWindow* HelpWindow() const;
    void StartSlideShow(bool start);
    bool IsSlideShowRunning() const { return m_bSlideShowStarted; }
    // One tick of the slide show: the next image of the folder becomes the current image.
    void ShowNextSlide();

    // --- command table entries of the view
    bool OnCommand(int id) override;
    bool OnUpdate(CCmdUI& ui) override;
    bool HasCommand(int id) const override;

    bool m_bShowFullPath = false;
    bool m_bDeleteToTrash = false; // "Move deleted images to the trash"
    int m_nSlideShowInterval = 5000;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool AskDestination(class CDlgFileOper& dialog, const QString& path, bool copy);
    void OnFileGone(const QString& path);
    CVevivedUdi* SaveSource();
    CVevivedUdi* ShownImageControl();
    void OnFileRewritten(const QString& path);
    void RemoveListedFile(const QString& path);
    void OnImageEvent3(short button);
    void OnImageEvent1(long code, const QString& text);
    void OnLoadFailed(const QString& path);
    void OnImageFileOpened();
    void Step(int delta, bool paced);
    void ShowPage(int page);
    void ShowNavigationPosition(int position, bool paced);
    void ShowSteppingStatus(const QString& path);
    void CancelPendingNavigation(bool restore);
    void PrefetchNeighbours();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void PrefetchNextSlide();
    QString SlidePath(int position) const;
    void AdoptAsDocument(const QString& path);
    void ToggleFace();
    void ReturnToList();
    void ShowListStatus();
    void LayoutChildren();
    CCustomListCtrl* List();
    // The listed row of the file named by these bytes (image rows only, where asked), or -1.
    int ListedRow(const QByteArray& native, bool imagesOnly);
    // Selects the row (previewed and described) and scrolls it into view.
    void RevealRow(int row);
    void ApplyViewMode();
    void RepaintImageNow();
    QString NameForStatus(const QString& path) const;
    void ZoomStep(bool zoomIn);
    void OnImageZoomChanged();
    void OnWheelZoom(int steps, QPoint anchor);
    void OnWheelStep(int steps);
    void FitFrameAfterZoom(bool zoomIn);
    void SetWallpaper(WallpaperStyle style);
    void ReportWallpaper(bool applied, const QString& reason);

    CMainFrame* m_pFrame;
    CLumetraAppDoc* m_pDocument;
    CCustomListCtrl* m_wndList = nullptr;
    CVevivedUdi* m_wndImage = nullptr;
    int m_nInitialClientWidth = 0;
    int m_nInitialClientHeight = 0;
    bool m_bListingComplete = true;
    int m_nLastSelectedRow = -1;
    int m_nSortColumn = -1;
    int m_nViewMode = 0;
    bool m_bSlideShowStarted = false;
    bool m_bShowingSlide = false;
    bool m_bLongCommandRunning = false; // a slide is loading: the load does not stop the show
    CPreviewFormEx* m_pPreviewPane = nullptr;
    CLeftView* m_pLeftPane = nullptr;
    QString m_strListFolder;
    QString m_strLastListedFolder; // kept in the settings for the next start
    QString m_strRowsFolder; // the folder the list's rows were read from
    QString m_strNavigationFolder;
    QStringList m_navigationList;
    QString m_strCurrentImagePath;
    int m_nNavigationPosition = 0;
    QString m_strStatusPrefix;
    FileItemList m_records;
    bool m_bListSetUp = false;
    bool m_bPrefetchAfterPaint = false; // the window's first paint comes before decoding ahead
    bool m_bForwardingKey = false;
    QBasicTimer m_slideTimer;
    bool m_bWallpaperApplied = false;
    QString m_strWallpaperError;
    QPointer<CHelpWindow> m_pHelpWindow;
    CFolderWatch* m_pFolderWatch = nullptr; // the listed folder
    CNavigationPacer m_navPacer;
    QElapsedTimer m_navClock;
    QTimer m_navTimer;
    QString m_strPendingPath; // the image the steps stopped on, loaded when they settle
    QString m_strStatusBeforeSteps;
    QString m_strDocumentBeforeSteps;
    std::optional<TrashedFile> m_lastTrashed; // what Undo Delete puts back
};
