// A tree that loads an item's children the first time it is expanded. While a subclass loads
// them, a "Loading..." placeholder keeps the item expandable and drawing is off, so a large
// folder is painted once; afterwards the expand button follows what was found.
#pragma once

#include <QTreeWidget>

class CLazyTreeCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CLazyTreeCtrl(QWidget* parent = nullptr);
    ~CLazyTreeCtrl() override;

    void SetLoadCount(int n) { m_nLoadCount = n; }
    void AddLoadCount(int n) { m_nLoadCount += n; }
    int GetLoadCount() const { return m_nLoadCount; }
    void DeleteChildItems(QTreeWidgetItem* item);
    // Scrolls sideways so that the selected item's text is in view (fully left when it fits).
    void KeepCurrentTextInView();

protected:
    // True when an item's children are thrown away and loaded again on every expansion.
    virtual bool NeedsReload(QTreeWidgetItem* item);
    // Inserts the real children; true lets the expand button follow what was found.
    virtual bool LoadChildren(QTreeWidgetItem* item) = 0;
    // A branch loaded before is opened again: the subclass may bring it up to date.
    virtual void OnExpandedAgain(QTreeWidgetItem* item);

    void OnItemExpanding(QTreeWidgetItem* item);
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnItemCollapsed(QTreeWidgetItem* item);
    // A tree that was hidden or narrower when its selection was set shows the text now.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BeginExpand(QTreeWidgetItem* item);
    void FinishExpand(QTreeWidgetItem* item);
    void TakeSnapshot();
    void DropSnapshot();
    void QueueKeepTextInView(); // once the pending layout is done

    bool m_bSnapshot = false;
    QString m_strLoadingText;
    int m_nLoadCount = 0;
    QTreeWidgetItem* m_hPlaceholder = nullptr;
    QTreeWidgetItem* m_hLoadingItem = nullptr;
    bool m_bCorrecting = false;
};
