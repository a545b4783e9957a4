/*
 * A five-column file list. CFileListModel exposes a vector of FileItemData pointers as its rows,
 * and CCustomListCtrl, a QTreeView with single-row selection, paints every row itself through
 * DrawItem. Rows are replaced wholesale by SetRows, inserted at their sorted place, or re-sorted
 * in place with persistent indexes carried along. Column widths are derived from the font and
 * recomputed when it changes. Selection changes, double-clicks, Enter and Backspace become the
 * RowChanged, RowDoubleClicked and ParentFolderRequested signals.
 */
#include "view/CCustomListCtrl.h"

#include "foldertree/CSystemImageList.h"
#include "foldertree/ShellText.h"
#include "view/FolderListing.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Headings and base widths are indexed by column; ScaledColumnWidth scales the widths before they
// are used.
const char* const CFileListModel::kHeadings[5] = {"Name", "Image Properties", "Size", "Type", "Modified"};
const int CFileListModel::kWidths[5] = {200, 100, 100, 120, 130};

const QRgb CCustomListCtrl::kPalette[8] = {qRgb(192, 216, 192), qRgb(208, 192, 192), qRgb(238, 232, 170),
                                           qRgb(176, 224, 230), qRgb(255, 228, 225), qRgb(224, 255, 255),
                                           qRgb(230, 230, 250), qRgb(200, 255, 255)};

int CFileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int CFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give an empty value, which GetItemText turns into an empty string.
    if (!index.isValid() || index.row() >= int(m_rows.size())) return QVariant();
    const FileItemData* d = m_rows[size_t(index.row())];
    // Tooltips repeat the cell's text.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    {
        switch (index.column())
        {
        case 0: return d->name;
        case 1: return d->properties;
        case 2: return d->sizeText;
        case 3: return d->typeName;
        case 4: return d->modifiedText;
        default: return QVariant();
        }
    }
    // Every folder gets the same icon; files use their own iconName.
    if (role == Qt::DecorationRole && index.column() == 0)
        return CSystemImageList::Icon(d->isFolder ? QStringLiteral("folder") : d->iconName);
    // Every column reports the row's colour, though DrawItem paints the fill itself.
    if (role == Qt::BackgroundRole) return QColor(d->rowColour);
    return QVariant();
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
        return QString::fromLatin1(kHeadings[section]);
    // The alignment applies to any section number.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

// A model reset invalidates every persistent index, so the selection and current row are lost.
void CFileListModel::SetRows(std::vector<FileItemData*> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CFileListModel::RemoveRow(int row)
{
    // Out-of-range rows are ignored.
    if (row < 0 || row >= int(m_rows.size())) return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CFileListModel::InsertRowSorted(FileItemData* item, int column, int direction)
{
    // upper_bound needs m_rows already sorted by the same rule. With column -1 it orders by name;
    // otherwise it finds the first row that goes after the new item.
    const auto comes = [column, direction](const FileItemData* a, const FileItemData* b) {
        return column < 0 ? Listing::NameLess(a, b) : Listing::GoesAfter(b, a, column, direction);
    };
    // Example: with names A, C, C, E and a new C, the position is 3, after both existing Cs.
    const int at = int(std::upper_bound(m_rows.begin(), m_rows.end(), item, comes) - m_rows.begin());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, item);
    endInsertRows();
}

void CFileListModel::RemoveRowsNamed(const QSet<QByteArray>& names)
{
    // Walking from the end keeps the rows not yet checked at their indices when one is removed.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row)
        if (names.contains(m_rows[size_t(row)]->nativeName)) RemoveRow(row);
}

void CFileListModel::RowsUpdated()
{
    // One signal covers the whole table; an empty model emits nothing, since index(-1, …) would be
    // invalid.
    if (!m_rows.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CFileListModel::SortRows(int column, int direction)
{
    // A layout change instead of a reset lets the selection and current row follow their items
    // through the sort.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<FileItemData*> items;
    // Records the item each persistent index pointed at before the rows move.
    for (const QModelIndex& i : before) items.push_back(m_rows[size_t(i.row())]);
    Listing::Sort(m_rows, column, direction);
    QHash<const FileItemData*, int> at;
    for (int r = 0; r < int(m_rows.size()); ++r) at.insert(m_rows[size_t(r)], r);
    QModelIndexList after;
    // Example: a selection on row 0 whose item sorts to row 4 is moved to row 4 in the same
    // column.
    for (int k = 0; k < before.size(); ++k) after.append(index(at.value(items[size_t(k)]), before[k].column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

CCustomListCtrl::CCustomListCtrl(QWidget* parent) : QTreeView(parent), m_pModel(new CFileListModel(this))
{
    setModel(m_pModel);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view never sorts by itself; header clicks go to ColumnClicked, and SortRows reorders the
    // rows.
    setSortingEnabled(false);
    setIconSize(QSize(16, 16));
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    // The sort mark stays hidden until ShowSortMark.
    header()->setSortIndicatorShown(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ApplyColumnWidths();
    connect(header(), &QHeaderView::sectionClicked, this, &CCustomListCtrl::ColumnClicked);
    // A row counts once it is selected: taking the focus makes a row current without selecting it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
        // The selection holds one index per column of the new row; the first one's row is
        // reported.
        const QModelIndexList rows = selected.indexes();
        if (!rows.isEmpty()) Q_EMIT RowChanged(rows.first().row());
        else if (GetSelectedRow() < 0) Q_EMIT RowChanged(-1); // nothing is selected any more
    });
}

void CCustomListCtrl::SetItems(std::vector<FileItemData*> rows)
{
    m_pModel->SetRows(std::move(rows));
    // Only columns without a width get the computed one, so widths already set are kept.
    for (int c = 0; c < 5; ++c)
        if (columnWidth(c) <= 0) setColumnWidth(c, ScaledColumnWidth(c));
}

int CCustomListCtrl::ScaledColumnWidth(int column) const
{
    if (column < 0 || column >= 5) return 0;
    // Dialog units: the original's font averaged 6 pixels a character.
    const QFontMetrics fm(font());
    // The average character width is rounded to the nearest pixel: letters totalling 360 px give
    // (360 + 26) / 52 = 7.
    const int average = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52;
    // Rescales the base width from 6 pixels a character to the real average: Name's 200 at 7 gives
    // (1400 + 3) / 6 = 233.
    int width = (CFileListModel::kWidths[column] * average + 3) / 6;
    // Never narrower than what the column must show whole.
    const QFontMetrics headerFm(header()->font());
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    const int mark = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header());
    // The heading, its margins and the sort mark must fit.
    width = std::max(width, headerFm.horizontalAdvance(QString::fromLatin1(CFileListModel::kHeadings[column])) + 4 * margin + mark);
    QString widest;
    if (column == 1) widest = QStringLiteral("10000x10000x24b");
    if (column == 2) widest = QStringLiteral("1023.9 MB");
    if (column == 4) // a date whose every field has two digits, in the afternoon
        widest = FormatDateTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), g_strDateTimeFormat);
    // The 12 matches the 6 pixels DrawItem leaves on each side of a cell; 4 more are spare.
    if (!widest.isEmpty()) width = std::max(width, fm.horizontalAdvance(widest) + 12 + 4);
    return width;
}

void CCustomListCtrl::ApplyColumnWidths()
{
    for (int c = 0; c < 5; ++c) setColumnWidth(c, ScaledColumnWidth(c));
}

void CCustomListCtrl::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    // A font change recomputes every column, replacing widths set by dragging.
    if (event->type() == QEvent::FontChange) ApplyColumnWidths();
}

QPoint CCustomListCtrl::SelectedRowMenuPoint()
{
    const int row = GetSelectedRow();
    // With nothing selected the menu opens at the list's top-left corner.
    if (row < 0) return viewport()->mapToGlobal(QPoint(0, 0));
    const QModelIndex index = m_pModel->index(row, 0);
    scrollTo(index);
    const QRect r = visualRect(index);
    // The row is scrolled into view first; the point lies just right of the icon, on the row's
    // bottom edge.
    return viewport()->mapToGlobal(QPoint(r.left() + iconSize().width() + 8, r.bottom()));
}

void CCustomListCtrl::DeleteAllItems() { m_pModel->SetRows({}); }
int CCustomListCtrl::GetItemCount() const { return m_pModel->rowCount(); }

FileItemData* CCustomListCtrl::GetItemData(int row) const
{
    const auto& rows = m_pModel->Rows();
    return (row >= 0 && row < int(rows.size())) ? rows[size_t(row)] : nullptr;
}

int CCustomListCtrl::GetSelectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    // Selection is single, so at most one row comes back.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void CCustomListCtrl::SelectRow(int row)
{
    const QModelIndex index = m_pModel->index(row, 0);
    // Makes the row current and selected, which fires selectionChanged and so RowChanged.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CCustomListCtrl::DeleteItem(int row) { m_pModel->RemoveRow(row); }

QString CCustomListCtrl::GetItemText(int row, int column) const
{
    return m_pModel->data(m_pModel->index(row, column), Qt::DisplayRole).toString();
}

void CCustomListCtrl::ShowSortMark(int column, int direction)
{
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, direction < 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CCustomListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    // The default handling runs first; only the left button emits the signal.
    if (event->button() == Qt::LeftButton) Q_EMIT RowDoubleClicked();
}

void CCustomListCtrl::keyPressEvent(QKeyEvent* event)
{
    // What the platform's list did by itself: Enter opens, Backspace goes up; typed letters
    // find the next row whose name starts with them (the view's keyboard search).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier))
    {
        // Enter with nothing selected is consumed without opening anything.
        if (GetSelectedRow() >= 0) Q_EMIT RowDoubleClicked();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier)
    {
        Q_EMIT ParentFolderRequested();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CCustomListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Replaces the whole row's painting; QTreeView draws nothing of the row itself.
    DrawItem(painter, option, index.row());
}

void CCustomListCtrl::DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row) const
{
    const FileItemData* d = GetItemData(row);
    const QModelIndex index = m_pModel->index(row, 0);
    const bool selected = selectionModel()->isSelected(index);
    const bool focused = hasFocus();
    const QPalette& pal = palette();
    const QRect bounds = option.rect;
    const int x0 = header()->sectionViewportPosition(0);
    const int iconWidth = iconSize().width() + 4;
    // The icon area is never filled; the fill runs from the label to the right edge.
    const QRect fill(x0 + iconWidth, bounds.top(), bounds.right() - (x0 + iconWidth) + 1, bounds.height());
    QColor text = pal.color(QPalette::Text);
    // Focused selection uses the active highlight, unfocused selection uses Midlight, and other
    // rows use their colour, or Base when the row has no data.
    if (selected && focused)
    {
        painter->fillRect(fill, pal.color(QPalette::Active, QPalette::Highlight));
        text = pal.color(QPalette::Active, QPalette::HighlightedText);
    }
    else if (selected)
        painter->fillRect(fill, pal.color(QPalette::Midlight));
    else
        painter->fillRect(fill, d ? QColor(d->rowColour) : pal.color(QPalette::Base));

    painter->save();
    const QIcon icon = m_pModel->data(index, Qt::DecorationRole).value<QIcon>();
    const QRect iconRect(x0 + 2, bounds.top() + (bounds.height() - iconSize().height()) / 2, iconSize().width(),
                         iconSize().height());
    icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    painter->setPen(text);
    const QFontMetrics fm(font());
    // The label is column 0 less the icon, with 4 pixels kept clear on each side.
    const QRect label(x0 + iconWidth + 4, bounds.top(), header()->sectionSize(0) - iconWidth - 8, bounds.height());
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fm.elidedText(m_pModel->data(index, Qt::DisplayRole).toString(), Qt::ElideRight, label.width()));
    for (int c = 1; c < 5; ++c)
    {
        const QString cell = m_pModel->data(m_pModel->index(row, c), Qt::DisplayRole).toString();
        // Empty cells are skipped.
        if (cell.isEmpty()) continue;
        // Cells are inset 6 pixels on each side and right-aligned.
        const QRect r(header()->sectionViewportPosition(c) + 6, bounds.top(), header()->sectionSize(c) - 12, bounds.height());
        painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          fm.elidedText(cell, Qt::ElideRight, std::max(0, r.width())));
    }
    // Grid lines.
    painter->setPen(pal.color(QPalette::Mid));
    painter->drawLine(bounds.left(), bounds.bottom(), bounds.right(), bounds.bottom());
    for (int c = 0; c < 5; ++c)
    {
        // The vertical grid line sits on each column's last pixel.
        const int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
        painter->drawLine(x, bounds.top(), x, bounds.bottom());
    }
    // The dotted frame marks the current row, which need not be the selected one, and only while
    // the list has focus.
    if (focused && currentIndex().row() == row)
    {
        QPen dotted(pal.color(QPalette::Text), 1, Qt::DotLine);
        painter->setPen(dotted);
        painter->drawRect(fill.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
