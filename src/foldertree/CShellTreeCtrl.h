// The folder namespace from the Desktop down, folders only, loaded on demand. Every item
// carries the folder that contains it and its absolute identifier list.
#pragma once

#include "foldertree/CLazyTreeCtrl.h"
#include "platform/ShellPidl.h"

class CShellFolder;

struct ShellItemRecord
{
    CShellFolder* parentFolder = nullptr; // holds its own reference
    CShellPidl pidl;                      // absolute list
    int sortRank = 0;                     // sort key in the folder's order
    QString sortName;
    ~ShellItemRecord();
};

class CShellTreeCtrl : public CLazyTreeCtrl
{
    Q_OBJECT
public:
    explicit CShellTreeCtrl(QWidget* parent = nullptr);
    ~CShellTreeCtrl() override;

    void SetShellImageList();
    void LoadRoot();
    // A fresh copy of the item's absolute list (empty for an item without a record).
    CShellPidl GetItemPidl(QTreeWidgetItem* item) const;
    static ShellItemRecord* RecordOf(QTreeWidgetItem* item);
    // Brings a loaded branch up to date with its folder: new sub-folders are inserted in the
    // folder's order, vanished ones removed; the others stay as they are, open or closed.
    void RefreshChildren(QTreeWidgetItem* item);

protected:
    bool LoadChildren(QTreeWidgetItem* item) override;
    void OnExpandedAgain(QTreeWidgetItem* item) override { RefreshChildren(item); }

private:
    QTreeWidgetItem* InsertShellItem(QTreeWidgetItem* parentItem, CShellFolder* parentFolder, LPCITEMIDLIST parentList,
                                     LPCITEMIDLIST childList, bool attach = true);
    void FillItemInfo(QTreeWidgetItem* item);
    bool EnumerateChildren(QTreeWidgetItem* parentItem, LPCITEMIDLIST absolute);
    static int CompareShellItems(const ShellItemRecord* a, const ShellItemRecord* b);
    void WidenFor(const QList<QTreeWidgetItem*>& items);

    CShellFolder* m_pDesktop; // shared desktop folder, one reference held per control
};
