/*
 * The left pane: a vertical splitter with the folder tree above the preview. OnCreate makes the
 * panes on the first show; until then the app view, the folder to select and the initial update
 * are remembered and replayed. Pane heights come from the settings, wait in m_pendingRows until
 * the pane is visible, and are written back once on destroy.
 */
#include "frame/CLeftView.h"

#include "app/SettingsTable.h"
#include "foldertree/CFolderTreeView.h"
#include "frame/LeftPaneLayout.h"
#include "preview/CPreviewFormEx.h"
#include "view/CLumetraAppView.h"

#include <QResizeEvent>
#include <QSplitter>

CLeftView::CLeftView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CLeftView"));
    setMinimumWidth(1);
}

CLeftView::~CLeftView() { OnDestroy(); }

int CLeftView::OnCreate()
{
    // Runs only once; later shows find the splitter already made.
    if (m_wndSplitter) return 0;
    m_wndSplitter = new QSplitter(Qt::Vertical, this);
    m_wndSplitter->setObjectName(QStringLiteral("59648"));
    m_wndSplitter->setChildrenCollapsible(false);
    m_pTree = new CFolderTreeView(m_wndSplitter);
    m_wndSplitter->addWidget(m_pTree);
    m_pPreview = new CPreviewFormEx(m_wndSplitter);
    m_wndSplitter->addWidget(m_pPreview);
    // Extra height goes to the tree, and the preview keeps its height.
    m_wndSplitter->setStretchFactor(0, 1);
    m_wndSplitter->setStretchFactor(1, 0);
    m_nTopPaneHeight = 400;
    PlaceSplitter(size());
    // Hands on a view that was set before the panes existed.
    SetAppView(m_pAppView);
    if (m_bInitialUpdate) OnInitialUpdate();
    if (!m_strPendingFolder.isEmpty()) m_pTree->SelectFolder(m_strPendingFolder);
    m_strPendingFolder.clear();
    return 0;
}

void CLeftView::PlaceSplitter(const QSize& pane)
{
    // The splitter's left and top two pixels lie outside the pane.
    m_wndSplitter->setGeometry(-2, -2, pane.width() + 2, pane.height() + 2);
}

void CLeftView::setVisible(bool visible)
{
    if (visible) OnCreate();
    QWidget::setVisible(visible);
}

void CLeftView::SetAppView(CLumetraAppView* view)
{
    m_pAppView = view;
    if (!m_pTree) return;
    m_pTree->SetView(view);
    if (m_pPreview && view)
    {
        view->SetPreviewPane(m_pPreview);
        m_pPreview->SetAppView(view);
    }
}

QString CLeftView::GetSelectedFolder() const
{
    if (m_pTree) return m_pTree->GetSelectedPath();
    // The tree, once made, starts where the list is.
    if (m_strPendingFolder.isEmpty() && m_pAppView) return m_pAppView->ListFolderPath();
    return m_strPendingFolder;
}

bool CLeftView::SelectFolder(const QString& path)
{
    if (m_pTree) return m_pTree->SelectFolder(path);
    m_strPendingFolder = path;
    // Before the tree exists the path is only kept, so true means a non-empty path was stored, not
    // that the folder exists.
    return !path.isEmpty();
}

void CLeftView::OnInitialUpdate()
{
    m_bInitialUpdate = true;
    if (!m_wndSplitter) return; // done when the panes are made
    if (m_pTree) m_pTree->OnInitialUpdate();
    if (m_pPreview) m_pPreview->OnInitialUpdate();
    CSettingsKey key;
    int previewRow = 0; // 0: the splitter's own height
    if (key.IsOpen())
    {
        m_nTopPaneHeight = Settings::AtLeast(m_nTopPaneHeight, key.ReadDWORDOr0(Settings::kFolderPanel));
        // A stored preview height is capped at 100000.
        previewRow = int(std::min<DWORD>(key.ReadDWORDOr0(Settings::kPreviewPanel), 100000));
    }
    m_pendingRows = {m_nTopPaneHeight, previewRow};
    // Before the pane is on screen the heights wait for it to be shown.
    if (isVisible()) ApplyPendingRows();
}

void CLeftView::ApplyPendingRows()
{
    if (m_pendingRows.size() != 2 || m_wndSplitter->count() < 2) return;
    const int top = m_pendingRows[0];
    const int total = std::max(m_wndSplitter->height(), top + 1);
    // A zero preview height takes what is left: a 600-pixel splitter, a top height of 400 and a
    // 5-pixel handle leave 195.
    const int bottom = m_pendingRows[1] > 0 ? m_pendingRows[1] : std::max(1, total - top - m_wndSplitter->handleWidth());
    // Cleared so that the stored heights are applied only once.
    m_pendingRows.clear();
    m_wndSplitter->setSizes({top, bottom});
}

void CLeftView::OnDestroy()
{
    // Saves only once, and only when the panes were made.
    if (m_bDestroyed || !m_wndSplitter) return;
    m_bDestroyed = true;
    CSettingsKey key;
    if (!key.IsOpen()) return;
    const QList<int> sizes = m_wndSplitter->sizes();
    key.WriteDWORD(Settings::kFolderPanel, DWORD(sizes.value(0)));
    if (m_wndSplitter->count() > 1) key.WriteDWORD(Settings::kPreviewPanel, DWORD(sizes.value(1)));
}

void CLeftView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_wndSplitter) return;
    // Read before the splitter is moved, so the old and new heights can be compared.
    const int oldHeight = m_wndSplitter->height();
    const int cy = event->size().height();
    PlaceSplitter(event->size());
    if (!m_pendingRows.isEmpty()) return; // the stored heights come first
    const QList<int> sizes = m_wndSplitter->sizes();
    if (!m_pPreview || sizes.size() < 2) return;
    // When SquarePreviewRows returns a pair of heights, they replace the current sizes; otherwise
    // the sizes stay.
    if (const auto rows = LeftPaneLayout::SquarePreviewRows(oldHeight, cy, sizes[0], m_pPreview->GetPaneWidth()))
        m_wndSplitter->setSizes({rows->first, rows->second});
}

void CLeftView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplyPendingRows();
}

QList<QWidget*> CLeftView::Panes() const
{
    QList<QWidget*> panes;
    if (m_pTree) panes.append(m_pTree);
    if (m_pPreview) panes.append(m_pPreview);
    return panes;
}

QWidget* CLeftView::PaneOf(QWidget* w) const
{
    for (QWidget* p : Panes())
        if (p == w || p->isAncestorOf(w)) return p;
    // A widget that lies in neither pane counts as the tree's.
    return m_pTree;
}

// The tree is always reported as the active pane, whatever has focus.
QWidget* CLeftView::ActivePaneWidget() const { return m_pTree; }
