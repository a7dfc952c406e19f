// The selection of whole rows, and the rows the grid hands out to copy,
// export and print (visible columns in display order, view or selected rows).
#include "datagrid.h"

#include "datagrid_p.h"
#include "table/celltext.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <algorithm>

namespace cribanel {

namespace {

// Export snapshot: column captions, types, widths, field indices and data rows are copied at
// creation, while values are read live from the data set on each call. fields runs parallel to
// cols, and a field of -1 yields empty values.
class GridRowSource : public RowSource {
public:
    QPointer<DataSet> ds;
    QLocale locale;
    QList<ExportColumn> cols;
    std::vector<int> fields;
    std::vector<int> rows;

    QList<ExportColumn> columns() const override { return cols; }
    int rowCount() const override { return int(rows.size()); }
    // Returns an invalid QVariant for a row or column out of range, a data set that is gone or
    // closed, an unbound field, or a data row past the data set's current row count.
    QVariant value(int row, int column) const override
    {
        if (row < 0 || row >= int(rows.size()) || column < 0 || column >= int(fields.size()))
            return QVariant();
        const int field = fields[size_t(column)];
        const int dataRow = rows[size_t(row)];
        if (!ds || !ds->isOpen() || field < 0 || field >= ds->fieldCount() || dataRow >= ds->rowCount())
            return QVariant();
        return ds->value(dataRow, field);
    }
    // Formats with the column type and the grid locale captured when the source was made, so the
    // text matches the cell display.
    QString text(int row, int column) const override
    {
        if (column < 0 || column >= cols.size())
            return QString();
        return cellText(value(row, column), cols.at(column).type, locale);
    }
};

}  // namespace

// Walks visual positions and maps each to its logical index, so moved columns come out in display
// order and hidden ones are skipped. Example: three sections with 2 dragged to the front and 1
// hidden give [2, 0].
QList<int> DataGrid::Private::visibleColumnsInOrder() const
{
    QList<int> out;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical >= 0 && !header->isSectionHidden(logical))
            out.append(logical);
    }
    return out;
}

// Logical indices from the header index cols directly, so header sections must match cols one to
// one. When the data set is not usable every field is -1, so the source keeps its columns but
// returns empty values.
std::unique_ptr<RowSource> DataGrid::Private::makeSource(std::vector<int> rowsOut) const
{
    auto src = std::make_unique<GridRowSource>();
    src->ds = ds;
    src->locale = q->locale();
    for (int logical : visibleColumnsInOrder()) {
        const GridColumn& c = cols[size_t(logical)];
        src->cols.append(ExportColumn{c.fieldName, c.type, header->sectionSize(logical)});
        src->fields.push_back(dataUsable() ? c.field : -1);
    }
    src->rows = std::move(rowsOut);
    return src;
}

// One range covers every view row and column; the early return avoids building invalid indices on
// an empty grid.
void DataGrid::selectAllRows()
{
    if (d->view.empty() || d->cols.empty())
        return;
    QItemSelection sel(d->model->index(0, 0), d->model->index(int(d->view.size()) - 1, int(d->cols.size()) - 1));
    d->table->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

// Drops out-of-range rows, sorts and removes duplicates, then merges runs of consecutive rows into
// one range each. Example: [5, 2, 3, 3, 9, -1] becomes [2, 3, 5, 9] and the ranges 2–3, 5 and 9.
// The first row becomes current with NoUpdate so the selection just made is left untouched.
void DataGrid::selectViewRows(const QList<int>& viewRows)
{
    QItemSelectionModel* sm = d->table->selectionModel();
    if (d->cols.empty()) {
        sm->clearSelection();
        return;
    }
    std::vector<int> rows;
    for (int r : viewRows)
        if (r >= 0 && r < int(d->view.size()))
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QItemSelection sel;
    const int lastCol = int(d->cols.size()) - 1;
    size_t i = 0;
    while (i < rows.size()) {
        size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] + 1)
            ++j;
        sel.select(d->model->index(rows[i], 0), d->model->index(rows[j - 1], lastCol));
        i = j;
    }
    sm->select(sel, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty())
        sm->setCurrentIndex(d->model->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

// Ranges can overlap, so they are sorted by top and next tracks the first row not yet emitted.
// Example: (2,5), (4,7), (9,9) yield 2 to 7 once each, then 9.
QList<int> DataGrid::selectedViewRows() const
{
    const QItemSelection sel = d->table->selectionModel()->selection();
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& r : sel)
        ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    QList<int> out;
    int next = 0;
    for (const auto& [top, bottom] : ranges) {
        for (int r = std::max(top, next); r <= bottom; ++r)
            out.append(r);
        next = std::max(next, bottom + 1);
    }
    return out;
}

int DataGrid::viewRowCount() const { return int(d->view.size()); }

// Maps a view row to its data row, or -1 when out of range.
int DataGrid::dataRow(int viewRow) const
{
    return viewRow >= 0 && viewRow < int(d->view.size()) ? d->view[size_t(viewRow)] : -1;
}

std::unique_ptr<RowSource> DataGrid::viewRows() const { return d->makeSource(d->view); }

// Selected rows come in ascending view order and are mapped to data rows before the source is
// built.
std::unique_ptr<RowSource> DataGrid::selectedRows() const
{
    std::vector<int> rows;
    for (int r : selectedViewRows())
        rows.push_back(d->view[size_t(r)]);
    return d->makeSource(std::move(rows));
}

}  // namespace cribanel
