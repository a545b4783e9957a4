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
    void OnInitialUpdate();
    // Expands the branches down to a file-system folder and selects it, without asking the
    // view to list it again; a folder the tree does not show (a hidden one) leaves its
    // nearest shown ancestor selected. False when not even that was found.
    bool SelectFolder(const QString& path);
    CShellTreeCtrl* Tree() const { return m_tree; }

    // A person who clicks a folder expects to see its files at once.
    bool m_bListOnSelect = true;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelChanged(QTreeWidgetItem* item);
    QTreeWidgetItem* ChildFor(QTreeWidgetItem* item, const QByteArray& element) const;
    // The open items of a folder.
    QList<QTreeWidgetItem*> OpenItemsFor(const QString& path) const;
    void OnFolderChanged(const QString& path);

    CShellTreeCtrl* m_tree = nullptr;
    CLumetraAppView* m_pView = nullptr;
    bool m_bFollowing = false; // the selection moves to follow the view, not the user
    CFolderWatch* m_pWatch = nullptr; // the folders of the open branches
};
