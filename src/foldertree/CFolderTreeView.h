// The upper pane of the left pane: the folder tree. Every folder chosen in it goes to the
// image view to be listed.
#pragma once

#include <QWidget>

class CShellTreeCtrl;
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
    CShellTreeCtrl* Tree() const { return m_tree; }

    // A person who clicks a folder expects to see its files at once.
    bool m_bListOnSelect = true;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelChanged(QTreeWidgetItem* item);

    CShellTreeCtrl* m_tree = nullptr;
    CLumetraAppView* m_pView = nullptr;
};
