// Structure, layout, events and the view's entries of the command table.
#include "view/CLumetraAppView.h"

#include "app/AppEvents.h"
#include "app/SettingsTable.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "view/CCustomListCtrl.h"
#include "view/CFolderWatch.h"
#include "view/ZoomSteps.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

// Builds the image control and its connections at once; the list control is made later, on first
// use. The nav timer fires once and loads whatever image the paced steps stopped on.
CLumetraAppView::CLumetraAppView(CMainFrame* frame, CLumetraAppDoc* document, QWidget* parent)
    : QWidget(parent), m_pFrame(frame), m_pDocument(document)
{
    setObjectName(QStringLiteral("CLumetraAppView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumWidth(1);
    m_wndImage = new CVevivedUdi(this);
    // Focus given to the view goes on to the image control.
    m_wndImage->SetDecodeOnWorker(true); // stepping through large photos never stops the window
    m_wndImage->setObjectName(QStringLiteral("1004"));
    setFocusProxy(m_wndImage);
    m_navClock.start();
    m_navTimer.setSingleShot(true);
    connect(&m_navTimer, &QTimer::timeout, this, &CLumetraAppView::FlushPendingNavigation);

    m_wndImage->SetEmptyHint(QStringLiteral("Open an image with File > Open (Ctrl+O), or drop one here.\n"
                                            "Show the folder tree with View > Folder Tree (F9), or double-click here."));
    // A click on the image toggles the face, or only leaves full screen when the frame is in it.
    connect(m_wndImage, &CVevivedUdi::Event3, this, &CLumetraAppView::OnImageEvent3);
    // Raised while the control paints: the view acts once the paint is over.
    connect(m_wndImage, &CVevivedUdi::Event1, this, &CLumetraAppView::OnImageEvent1, Qt::QueuedConnection);
    connect(m_wndImage, &CVevivedUdi::ZoomChanged, this, &CLumetraAppView::OnImageZoomChanged);
    connect(m_wndImage, &CVevivedUdi::WheelZoom, this, &CLumetraAppView::OnWheelZoom);
    connect(m_wndImage, &CVevivedUdi::WheelStep, this, &CLumetraAppView::OnWheelStep);
    // The watch only refreshes when the changed folder is both the folder to list and the folder
    // whose listing is shown and finished, so a change in a folder the rows no longer show, or one
    // arriving mid-listing, is ignored.
    m_pFolderWatch = new CFolderWatch(this);
    connect(m_pFolderWatch, &CFolderWatch::FolderChanged, this, [this](const QString& folder) {
        if (folder == m_strListFolder && folder == m_strLastListedFolder && m_bListingComplete) RefreshListing();
    });
}

// Signals are cut before the rows are deleted, so clearing the list cannot call back into this
// half-destroyed view's slots.
CLumetraAppView::~CLumetraAppView()
{
    if (m_wndList) m_wndList->disconnect(this);
    m_wndImage->disconnect(this);
    if (m_wndList) m_wndList->DeleteAllItems();
    m_records.clear();
}

// The list face is chosen only on the first call (m_bListSetUp guards it); every call, including
// the one made when a document opens, takes the client size afresh. With imageFace true the image
// face stays up whatever "dtype" says.
void CLumetraAppView::OnInitialUpdate(bool imageFace)
{
    if (!m_bListSetUp)
    {
        // One-time list set-up: columns come with the list; the starting face from "dtype".
        m_bListSetUp = true;
        ShowList(!imageFace && StartsOnList());
    }
    RefreshInitialClientSize();
}

// With no settings key the type stays 1; with the key open, a missing value reads as 0. Either way
// DisplayTypeOf decides whether that is the list face.
bool CLumetraAppView::StartsOnList()
{
    DWORD type = 1;
    CSettingsKey key;
    if (key.IsOpen()) type = key.ReadDWORDOr0(Settings::kDisplayType);
    return Settings::DisplayTypeOf(type) == Settings::ListFace;
}

void CLumetraAppView::RefreshInitialClientSize()
{
    m_nInitialClientWidth = width();
    m_nInitialClientHeight = height();
}

bool CLumetraAppView::IsListVisible() const { return m_wndList && !m_wndList->isHidden(); }

// Every caller gets the same control; only the first call creates it, wires its four signals and
// places it.
CCustomListCtrl* CLumetraAppView::List()
{
    // Made when first needed: a start on a photo makes no list.
    if (m_wndList) return m_wndList;
    m_wndList = new CCustomListCtrl(this);
    m_wndList->setObjectName(QStringLiteral("1011"));
    m_wndList->hide(); // made hidden; whoever asked for it picks the face
    // Without this order, focus leaving the hidden image control would not land on the list.
    QWidget::setTabOrder(m_wndImage, m_wndList); // the focus leaves the hidden image control for the list
    connect(m_wndList, &CCustomListCtrl::RowDoubleClicked, this, &CLumetraAppView::OnListDblClk);
    connect(m_wndList, &CCustomListCtrl::RowChanged, this, &CLumetraAppView::OnListItemChanged);
    connect(m_wndList, &CCustomListCtrl::ColumnClicked, this, &CLumetraAppView::OnListColumnClick);
    connect(m_wndList, &CCustomListCtrl::ParentFolderRequested, this, &CLumetraAppView::OnListParentFolder);
    LayoutChildren();
    return m_wndList;
}

void CLumetraAppView::FocusFace()
{
    if (IsListVisible()) List()->setFocus(Qt::OtherFocusReason);
    else m_wndImage->setFocus(Qt::OtherFocusReason);
}

// Both children fill the whole view; which face shows depends only on whether the list is hidden,
// since it is raised above the image.
void CLumetraAppView::LayoutChildren()
{
    const QRect r(0, 0, width(), height());
    m_wndImage->setGeometry(r);
    if (!m_wndList) return;
    m_wndList->setGeometry(r);
    m_wndList->raise(); // the list lies above the image control
}

void CLumetraAppView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

void CLumetraAppView::paintEvent(QPaintEvent*)
{
    // The children cover the view; nothing to draw.
}

// The two custom event types are consumed here; every other event goes to QWidget.
bool CLumetraAppView::event(QEvent* event)
{
    if (event->type() == kImageFileOpenedEvent)
    {
        OnImageFileOpened();
        FollowImageFolder();
        return true;
    }
    if (event->type() == kToggleFaceEvent)
    {
        ToggleFace();
        return true;
    }
    return QWidget::event(event);
}

void CLumetraAppView::OnFullScreen()
{
    if (m_pFrame) m_pFrame->ToggleFullScreen();
}


// Order matters: the face switches first, then the initial client size is taken, then the image is
// reloaded at that size.
void CLumetraAppView::OnImageFileOpened()
{
    // A document the user opened is shown, whatever face was up; opening a document is also
    // the view's next initial update, which takes the client size as it is now.
    if (IsListVisible()) ShowImageFace();
    OnInitialUpdate();
    OnReload();
}

// Pending steps are loaded first, so the list face selects the image the user actually stopped on.
void CLumetraAppView::ToggleFace()
{
    FlushPendingNavigation();
    if (IsListVisible()) ShowList(false);
    else ReturnToList();
}

// In full screen the click only leaves full screen; the face stays.
void CLumetraAppView::OnImageEvent3(short)
{
    if (m_pFrame && m_pFrame->IsFullScreen()) m_pFrame->ToggleFullScreen();
    else ToggleFace();
}

// Returns true when the key was taken. While the list face is up, PageUp, PageDown and keypad +
// and - go to the list. m_bForwardingKey makes a nested call return false at once while the copy
// is being delivered.
bool CLumetraAppView::PreTranslateMessage(QKeyEvent* key)
{
    if (m_bForwardingKey || !IsListVisible()) return false;
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    const int k = key->key();
    const bool handOver = k == Qt::Key_PageUp || k == Qt::Key_PageDown || (keypad && (k == Qt::Key_Plus || k == Qt::Key_Minus));
    if (!handOver) return false;
    // These keys move in the list instead of reaching navigation and zoom.
    m_bForwardingKey = true;
    // sendEvent is synchronous, so the flag is cleared only after the list has handled the key.
    QKeyEvent copy(key->type(), k, key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(List(), &copy);
    m_bForwardingKey = false;
    return true;
}

namespace
{
// HasCommand answers from this table, so every id OnCommand handles must be listed here too.
const int kViewCommands[] = {
    ID_FILE_PRINT,    ID_FILE_PRINT_DIRECT, ID_COPY_TO_CLIPBOARD, ID_PREVIOUS_IMAGE, ID_NEXT_IMAGE,
    ID_RELOAD,        ID_RELOAD_2,          ID_ROTATE_LEFT,       ID_ROTATE_RIGHT,   ID_FIT_TO_WINDOW,
    ID_BEST_FIT,      ID_ACTUAL_SIZE,       ID_ACTUAL_SIZE_2,     ID_ZOOM_IN,        ID_ZOOM_OUT,
    ID_TOGGLE_LIST,   ID_FULL_SCREEN,       ID_HELP,
    ID_DELETE,        ID_COPY_TO,           ID_MOVE_TO,
    ID_WALLPAPER_CENTER, ID_WALLPAPER_TILE, ID_WALLPAPER_STRETCH, ID_SET_WALLPAPER,
    ID_SAVE_AS,
};
} // namespace

bool CLumetraAppView::HasCommand(int id) const
{
    for (int c : kViewCommands)
        if (c == id) return true;
    return false;
}

// Unknown ids return false, leaving them to other command targets.
bool CLumetraAppView::OnCommand(int id)
{
    switch (id)
    {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT: OnPrintImage(); return true;
    case ID_COPY_TO_CLIPBOARD: OnCopyToClipboard(); return true;
    case ID_PREVIOUS_IMAGE: OnStepCommand(-1); return true;
    case ID_NEXT_IMAGE: OnStepCommand(+1); return true;
    case ID_RELOAD:
    case ID_RELOAD_2: OnReload(); return true;
    case ID_ROTATE_LEFT: OnRotateLeft(); return true;
    case ID_ROTATE_RIGHT: OnRotateRight(); return true;
    case ID_FIT_TO_WINDOW: OnFitToWindow(); return true;
    case ID_BEST_FIT: OnBestFit(); return true;
    case ID_ACTUAL_SIZE:
    case ID_ACTUAL_SIZE_2: OnActualSize(); return true;
    case ID_ZOOM_IN: OnZoomIn(); return true;
    case ID_ZOOM_OUT: OnZoomOut(); return true;
    case ID_TOGGLE_LIST: OnToggleList(); return true;
    case ID_FULL_SCREEN: OnFullScreen(); return true;
    case ID_HELP: OnHelp(); return true;
    case ID_DELETE: OnDelete(); return true;
    case ID_COPY_TO: OnCopyTo(); return true;
    case ID_MOVE_TO: OnMoveTo(); return true;
    case ID_WALLPAPER_CENTER: OnWallpaperCenter(); return true;
    case ID_WALLPAPER_TILE: OnWallpaperTile(); return true;
    case ID_WALLPAPER_STRETCH: OnWallpaperStretch(); return true;
    case ID_SET_WALLPAPER: OnSetWallpaper(); return true;
    case ID_SAVE_AS: OnSaveAs(); return true;
    default: return false;
    }
}

// Returning true means the view has set the item's state; any other id returns false and is left
// to other targets. Zoom In is greyed once the control's zoom equals ZoomSteps::kLargest, and Zoom
// Out at kSmallest.
bool CLumetraAppView::OnUpdate(CCmdUI& ui)
{
    switch (ui.m_nID)
    {
    case ID_ZOOM_IN: ui.Enable(IsImageLoaded() && m_wndImage->GetZoom() != ZoomSteps::kLargest); return true;
    case ID_ZOOM_OUT: ui.Enable(IsImageLoaded() && m_wndImage->GetZoom() != ZoomSteps::kSmallest); return true;
    // The view applies the frame's rule to Copy to clipboard as well.
    case ID_COPY_TO_CLIPBOARD: ui.Enable(IsImageLoaded()); return true;
    case ID_WALLPAPER_CENTER:
    case ID_WALLPAPER_TILE:
    // The three wallpaper styles share one update rule.
    case ID_WALLPAPER_STRETCH: OnUpdateWallpaper(ui); return true;
    case ID_TOGGLE_LIST:
        ui.Enable();
        // The Toggle List item is always enabled; it is checked while the list face is up.
        ui.SetCheck(IsListVisible());
        return true;
    default: return false;
    }
}
