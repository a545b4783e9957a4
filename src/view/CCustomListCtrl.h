// The file list: report rows drawn in their format colours, five columns, single full-row
// selection, grid lines and a sort mark on the sorted column.
#pragma once

#include <QAbstractTableModel>
#include <QSet>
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
    // Inserts a row where the order of a sort column and direction puts it (-1: name order).
    void InsertRowSorted(FileItemData* item, int column, int direction);
    // Removes the rows of these entries (by their own bytes).
    void RemoveRowsNamed(const QSet<QByteArray>& names);
    // Every row's texts may have changed (records updated in place).
    void RowsUpdated();
    // Sorts by a column; selection and current row stay on the same entries.
    void SortRows(int column, int direction);

    static const char* const kHeadings[5];
    static const int kWidths[5]; // pixels of the original's 8-point font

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
    // The column widths for the list's font, scaled as dialog units are, and wide enough for
    // the headings, "10000x10000x24b" and a date in the current date pattern.
    int ScaledColumnWidth(int column) const;
    void ApplyColumnWidths();
    // Where a menu asked for from the keyboard opens: below the selected row, in global coordinates.
    QPoint SelectedRowMenuPoint();

    // The control's palette: row colours of the formats, in palette order.
    static const QRgb kPalette[8];

Q_SIGNALS:
    void RowDoubleClicked();
    void RowChanged(int row);
    void ColumnClicked(int column);
    void ParentFolderRequested();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row) const;
    CFileListModel* m_pModel;
};
