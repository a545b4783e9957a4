// The left pane: the folder tree over the preview, with stored row heights and a square preview.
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
    void OnInitialUpdate();
    void OnDestroy();
    void SetAppView(CLumetraAppView* view);
    QString GetSelectedFolder() const;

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
    int m_nTopPaneHeight = 200;
    QSplitter* m_wndSplitter = nullptr;
    CLumetraAppView* m_pAppView = nullptr;
    CFolderTreeView* m_pTree = nullptr;
    CPreviewFormEx* m_pPreview = nullptr;
    bool m_bDestroyed = false;
    QList<int> m_pendingRows; // stored heights waiting for the first layout
};
