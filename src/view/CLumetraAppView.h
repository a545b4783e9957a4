// The main pane: the file list over the image control, one face at a time in the same place.
// One class spread over files by concern: CLumetraAppView.cpp (structure, layout, events,
// commands), ViewLoading.cpp, ViewNavigation.cpp, ViewZoom.cpp, ViewImageCommands.cpp,
// ViewListing.cpp, ViewFileOperations.cpp, ViewSaveAs.cpp, ViewSlideShow.cpp, ViewWallpaper.cpp.
#pragma once

#include "frame/CmdTarget.h"
#include "view/FolderListing.h"

#include <QBasicTimer>
#include <QSize>
#include <QStringList>
#include <QWidget>

class CCustomListCtrl;
class CVevivedUdi;
class CLeftView;
class CPreviewFormEx;
class CMainFrame;
class CLumetraAppDoc;
class QPrinter;
enum class WallpaperStyle;

class CLumetraAppView : public QWidget, public CCmdTarget
{
    Q_OBJECT
public:
    CLumetraAppView(CMainFrame* frame, CLumetraAppDoc* document, QWidget* parent = nullptr);
    ~CLumetraAppView() override;

    // --- structure and lifecycle
    void OnInitialUpdate();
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
    CCustomListCtrl* ListControl() const { return m_wndList; }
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
    void OnNextImage();
    void OnPreviousImage();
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
    void OnPrintImage();
    void OnFilePrint(); // print dialog first, then the same drawing
    void OnPrint(QPrinter* printer);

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
    void SetListFolder(const QString& path) { m_strListFolder = path; }
    QString ListFolderPath() const { return m_strListFolder; }
    bool IsListingComplete() const { return m_bListingComplete; }
    const FileItemList& Records() const { return m_records; }
    void OnListDblClk();
    void OnListItemChanged(int row);
    void SelectCurrentImageRow();
    // Lists the file's folder and selects (and previews) its row; false when it is not listed.
    bool SelectFileInList(const QString& path);
    void OnListColumnClick(int column);
    void ShowRowStatus(int row, bool isImage);

    // --- file operations
    void OnDelete();
    void OnCopyTo();
    void OnMoveTo();
    void OnSaveAs();

    // --- faces, slide show, full screen, help
    void ShowFaces(bool list);
    void OnToggleList();
    void OnFullScreen();
    void OnHelp();
    void StartSlideShow(bool start);
    bool IsSlideShowRunning() const { return m_bSlideShowStarted; }

    // --- command table entries of the view
    bool OnCommand(int id) override;
    bool OnUpdate(CCmdUI& ui) override;
    bool HasCommand(int id) const override;

    bool m_bShowFullPath = false;
    int m_nSlideShowInterval = 5000;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool AskDestination(class CDlgFileOper& dialog, bool copy);
    void OnFileGone(const QString& path);
    CVevivedUdi* SaveSource();
    void OnFileRewritten(const QString& path);
    void RemoveListedFile(const QString& path);
    void OnImageEvent3(short button);
    void ShowNavigationPosition(int position);
    void PrefetchNeighbours();
    void ToggleFace();
    void LayoutChildren();
    void ApplyViewMode();
    void RepaintImageNow();
    QString NameForStatus(const QString& path) const;
    void ZoomStep(bool zoomIn);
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
    CPreviewFormEx* m_pPreviewPane = nullptr;
    CLeftView* m_pLeftPane = nullptr;
    QString m_strListFolder;
    QString m_strNavigationFolder;
    QStringList m_navigationList;
    QString m_strCurrentImagePath;
    int m_nNavigationPosition = 0;
    QString m_strStatusPrefix;
    FileItemList m_records;
    bool m_bListSetUp = false;
    bool m_bForwardingKey = false;
    QBasicTimer m_slideTimer;
    bool m_bWallpaperApplied = false;
    QString m_strWallpaperError;
};
