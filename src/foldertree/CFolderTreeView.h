// The upper pane of the left pane: the folder tree. Every folder chosen in it goes to the
// image view to be listed.
#pragma once

#include <QWidget>

class CShellTreeCtrl;
class CFolderWatch;
class CLumetraAppView;
class QTreeWidgetItem;

class CFolderTreeView : public QWidget
{
    Q_OBJECT
public:
    explicit CFolderTreeView(QWidget* parent = nullptr);
    ~CFolderTreeView() override;

    void SetView(CLumetraAppView* view) { m_pView = view; }
    QString GetSelectedPath() const;
    // Picks the starting folder. Reading the branches down to it waits until the window has
    // been painted and the tree is shown: every expanded level reads its sub-folders and
    // looks into each of them, which a start on a photo with the tree hidden never needs.
    void OnInitialUpdate();
    // Expands the branches down to a file-system folder and selects it, without asking the
    // view to list it again; a folder the tree does not show (a hidden one) leaves its
    // nearest shown ancestor selected. False when not even that was found. Before the
    // branches are read the folder is only noted.
    bool SelectFolder(const QString& path);
    // The tree control, its branches read first.
    CShellTreeCtrl* Tree()
    {
        FillTree();
        return m_tree;
    }
    // True once the branches down to the starting folder have been read.
    bool IsFilled() const { return !m_bDeferred; }
    void FillTree();

    // A person who clicks a folder expects to see its files at once.
    bool m_bListOnSelect = true;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsWindowPainted() const;
    void OnSelChanged(QTreeWidgetItem* item);
    QTreeWidgetItem* ChildFor(QTreeWidgetItem* item, const QByteArray& element) const;
    // The open items of a folder.
    QList<QTreeWidgetItem*> OpenItemsFor(const QString& path) const;
    void OnFolderChanged(const QString& path);

    CShellTreeCtrl* m_tree = nullptr;
    CLumetraAppView* m_pView = nullptr;
    bool m_bFollowing = false; // the selection moves to follow the view, not the user
    CFolderWatch* m_pWatch = nullptr; // the folders of the open branches
    bool m_bDeferred = false;         // the branches wait for the first paint
    bool m_bFillQueued = false;
    QString m_strPending;             // the folder to select once they are read
};
