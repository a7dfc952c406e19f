// Sorting of the grid by one column (header clicks cycle ascending, descending,
// none): dense ranks of the field, read once per data state.
#include "datagrid.h"

#include "datagrid_p.h"

namespace cribanel {

// Computes a field's dense ranks on first request and caches them by field index, so columns
// sharing a field share one ranking; all unbound columns share the entry for -1. Without a bound
// field or usable data, every row gets rank 0 in a single group holding all rows, so the sort
// keeps the data order.
const gridindex::Ranking& DataGrid::Private::ranking(int col)
{
    const GridColumn& c = cols[size_t(col)];
    FieldCache& fc = caches[c.field];
    if (!fc.ranking) {
        if (c.field < 0 || !dataUsable()) {
            gridindex::Ranking r;
            r.rank.assign(size_t(rows), 0);
            if (rows > 0) {
                r.count = 1;
                r.firstRow = {0};
                r.size = {uint32_t(rows)};
            }
            fc.ranking = std::move(r);
        } else {
            fc.ranking = gridindex::rankRows(*ds, c.field, c.type, rows);
        }
    }
    return *fc.ranking;
}

// A missing order or a column out of range turns sorting off. The sorted rows are rebuilt only
// when the column or order really changes. Data changes still waiting on the debounce timer are
// applied at once by rereading the row count, so the rebuild sorts current rows while keeping the
// selection.
void DataGrid::sortByColumn(int column, std::optional<Qt::SortOrder> order)
{
    if (column < 0 || column >= int(d->cols.size()) || !order) {
        d->sortCol = -1;
        d->sorted.clear();
        d->sortedValid = false;
        d->header->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        if (d->sortCol != column || d->sortOrder != *order)
            d->sortedValid = false;
        d->sortCol = column;
        d->sortOrder = *order;
        d->header->setSortIndicator(column, *order);
    }
    d->debounce.stop();
    if (d->pendingData) {
        d->pendingData = false;
        d->rows = d->dataUsable() ? d->ds->rowCount() : 0;
    }
    d->rebuild(true);
}

int DataGrid::sortColumn() const { return d->sortCol; }

// No order is reported while the grid is unsorted, even though sortOrder keeps its last value.
std::optional<Qt::SortOrder> DataGrid::sortOrder() const
{
    if (d->sortCol < 0)
        return std::nullopt;
    return d->sortOrder;
}

}  // namespace cribanel
