// The left pane: the folder tree over the preview, with stored row heights and a square preview.
// The tree and the preview are made when the pane is first shown: a start on a photo, with the
// pane hidden, makes neither.
#pragma once

#include <QWidget>

class CFolderTreeView;
class CPreviewFormEx;
class CLumetraAppView;
class QSplitter;

class CLeftView : public QWidget
{
    Q_OBJECT
public:
    explicit CLeftView(QWidget* parent = nullptr);
    ~CLeftView() override;

    int OnCreate();
    bool HasPanes() const { return m_wndSplitter != nullptr; }
    void OnInitialUpdate();
    void OnDestroy();
    void SetAppView(CLumetraAppView* view);
    QString GetSelectedFolder() const;
    bool SelectFolder(const QString& path);
    void setVisible(bool visible) override;

    CFolderTreeView* FolderTree() const { return m_pTree; }
    CPreviewFormEx* Preview() const { return m_pPreview; }
    QSplitter* Splitter() const { return m_wndSplitter; }
    int TopPaneHeight() const { return m_nTopPaneHeight; }
    QList<QWidget*> Panes() const;
    void ApplyPendingRows();
    QWidget* PaneOf(QWidget* w) const;
    QWidget* ActivePaneWidget() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceSplitter(const QSize& pane);

    int m_nTopPaneHeight = 200;
    QSplitter* m_wndSplitter = nullptr;
    CLumetraAppView* m_pAppView = nullptr;
    CFolderTreeView* m_pTree = nullptr;
    CPreviewFormEx* m_pPreview = nullptr;
    bool m_bDestroyed = false;
    bool m_bInitialUpdate = false; // the frame's initial update came before the panes
    QString m_strPendingFolder;    // selected before the tree was made
    QList<int> m_pendingRows; // stored heights waiting for the first layout
};
