// The file list: report rows drawn in their format colours, five columns, single full-row
// selection, grid lines and a sort mark on the sorted column.
#pragma once

#include <QAbstractTableModel>
#include <QTreeView>

#include <vector>

struct FileItemData;

class CFileListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(std::vector<FileItemData*> rows);
    const std::vector<FileItemData*>& Rows() const { return m_rows; }
    void RemoveRow(int row);
    // Sorts by a column; selection and current row stay on the same entries.
    void SortRows(int column, int direction);

    static const char* const kHeadings[5];
    static const int kWidths[5];

private:
    std::vector<FileItemData*> m_rows;
};

class CCustomListCtrl : public QTreeView
{
    Q_OBJECT
public:
    explicit CCustomListCtrl(QWidget* parent = nullptr);

    CFileListModel* Model() const { return m_pModel; }
    void SetItems(std::vector<FileItemData*> rows);
    void DeleteAllItems();
    int GetItemCount() const;
    FileItemData* GetItemData(int row) const;
    int GetSelectedRow() const;
    void SelectRow(int row);
    void DeleteItem(int row);
    QString GetItemText(int row, int column) const;
    void ShowSortMark(int column, int direction);

    // The control's palette: row colours of the formats, in palette order.
    static const QRgb kPalette[8];

Q_SIGNALS:
    void RowDoubleClicked();
    void RowChanged(int row);
    void ColumnClicked(int column);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row) const;
    CFileListModel* m_pModel;
};
