// The grid widget: its construction, its columns and the data set they show,
// and the rebuild of the shown rows. The filter row, the navigator bar, sorting
// and the selection live in datagrid_filterrow, datagrid_navigator,
// datagrid_sort and datagrid_selection.
#include "datagrid.h"

#include "columnwidth.h"
#include "datagrid_p.h"
#include "table/celltext.h"
#include "table/datasetmodel.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QItemSelection>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace cribanel {

namespace {

// Drawn by GridTableView::paintEvent whenever the model has no rows, whether the data set is
// empty, detached, or the filters pass none of its rows.
const char* const kEmptyText = "<Sin datos>";
// Pause after the last filter keystroke before filters are applied; each edit restarts the
// single-shot timer, so typing three letters quickly triggers one rebuild.
constexpr int kDebounceMs = 300;

}  // namespace

// ---------------------------------------------------------------- GridModel

int GridModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat, so only the root has rows; they are the entries of view (data-row numbers
    // that pass the filters, in display order), not the data set's row count.
    return parent.isValid() ? 0 : int(d->view.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(d->cols.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // Indexes outside the current view or columns yield an empty QVariant instead of reading past
    // either vector.
    if (!index.isValid() || index.row() >= int(d->view.size()) || index.column() >= int(d->cols.size()))
        return QVariant();
    const GridColumn& c = d->cols[size_t(index.column())];
    switch (role) {
    // View row is mapped to its data row through view: with view {4,1,7}, view row 1 shows data
    // row 1 and view row 2 shows data row 7.
    case Qt::DisplayRole: return d->text(d->view[size_t(index.row())], index.column());
    case DataSetModel::ValueRole: return d->cell(d->view[size_t(index.row())], index.column());
    case Qt::TextAlignmentRole:
        // Alignment follows the column's field type through alignsRight; captions are always
        // left-aligned (see headerData).
        return QVariant::fromValue(Qt::Alignment((alignsRight(c.type) ? Qt::AlignRight : Qt::AlignLeft)
                                                 | Qt::AlignVCenter));
    default: return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < int(d->cols.size())) {
        const GridColumn& c = d->cols[size_t(section)];
        if (role == Qt::DisplayRole)
            return c.fieldName;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void GridModel::replaceRows(std::vector<int>&& rows)
{
    // Rows are removed and inserted rather than reset, so that the header keeps
    // its column widths and order.
    if (!d->view.empty()) {
        // Each step is skipped when its range is empty, because beginRemoveRows or beginInsertRows
        // with last = -1 would be an invalid range. Replacing 5 rows with 3 removes 0..4 and
        // inserts 0..2.
        beginRemoveRows(QModelIndex(), 0, int(d->view.size()) - 1);
        d->view.clear();
        endRemoveRows();
    }
    if (!rows.empty()) {
        beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
        d->view = std::move(rows);
        endInsertRows();
    }
}

void GridModel::rowUpdated(int viewRow)
{
    // Takes a view row; the callers use it only when view rows equal data rows (unsorted,
    // unfiltered). The whole row is refreshed, from column 0 to the last column.
    if (viewRow >= 0 && viewRow < rowCount() && columnCount() > 0)
        emit dataChanged(index(viewRow, 0), index(viewRow, columnCount() - 1));
}

// ---------------------------------------------------------------- GridTableView

GridTableView::GridTableView(DataGrid::Private* p, QWidget* parent) : QTableView(parent), d(p) {}

void GridTableView::paintEvent(QPaintEvent* e)
{
    // The base table paints first, so the message is drawn over an empty viewport, 8 px below its
    // top and centred, in the disabled text colour.
    QTableView::paintEvent(e);
    if (model() && model()->rowCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        const QRect r = viewport()->rect().adjusted(0, 8, 0, 0);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(kEmptyText));
    }
}

bool GridTableView::event(QEvent* e)
{
    // The program copies the selected rows through its own command; the view's
    // built-in copy of one cell must not take Ctrl+C from it.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy))
        return QAbstractScrollArea::event(e);
    // Every other event, including other shortcut overrides, keeps the normal table handling.
    return QTableView::event(e);
}

void GridTableView::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        // Ignoring Copy lets the key event go on to the parent widgets instead of the item view's
        // own copy handling.
        e->ignore();
        return;
    }
    QTableView::keyPressEvent(e);
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Editors are placed by section viewport position, which only horizontal scrolling changes;
    // vertical scrolling leaves them in place.
    if (dx != 0)
        d->header->positionEditors();
}

void GridTableView::contextMenuEvent(QContextMenuEvent* e)
{
    if (!d->menu)
        return;
    const QModelIndex idx = indexAt(e->pos());
    // A right-click on an unselected row makes it the only selected and current row. A right-click
    // on a row that is already selected keeps the multi-row selection, so the menu acts on all of
    // it. A click outside any row leaves the selection unchanged.
    if (idx.isValid() && !selectionModel()->isRowSelected(idx.row(), QModelIndex())) {
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    d->menu->popup(e->globalPos());
    e->accept();
}

void GridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Keeps the navigator's record text in step with every move of the current row.
    d->updateInfo();
}

void RowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Clearing the focus state stops the current cell from drawing a focus frame inside an
    // otherwise uniformly highlighted row.
    option->state &= ~QStyle::State_HasFocus;
}

// ---------------------------------------------------------------- Private

bool DataGrid::Private::anyFilter() const
{
    // Used by the rowsAppended and rowChanged handlers to decide whether the cheap path applies,
    // which requires that no column filters.
    for (const GridColumn& c : cols)
        if (c.condition.isActive())
            return true;
    return false;
}

QVariant DataGrid::Private::cell(int dataRow, int col) const
{
    if (col < 0 || col >= int(cols.size()))
        return QVariant();
    const GridColumn& c = cols[size_t(col)];
    // Gives an empty QVariant for an unbound column (field -1), an unusable data set, or a row
    // outside the data set, so callers never read out of range.
    if (!dataUsable() || c.field < 0 || c.field >= ds->fieldCount() || dataRow < 0 || dataRow >= ds->rowCount())
        return QVariant();
    return ds->value(dataRow, c.field);
}

QString DataGrid::Private::text(int dataRow, int col) const
{
    if (col < 0 || col >= int(cols.size()))
        return QString();
    // Formatted with the widget's locale, so a locale change (see changeEvent) changes every
    // displayed text.
    return cellText(cell(dataRow, col), cols[size_t(col)].type, q->locale());
}

void DataGrid::Private::resolveFields()
{
    for (GridColumn& c : cols) {
        // Binds each column by name, or to -1 without a data set. An unbound column keeps the type
        // and size it had before.
        const int f = ds ? ds->fieldIndex(c.fieldName) : -1;
        c.field = f;
        if (f >= 0) {
            const FieldDef def = ds->field(f);
            c.type = def.type;
            c.size = def.size;
        }
        // The filter text must be reparsed because its parse depends on the column type, and the
        // row mask must be recomputed.
        c.filterDirty = true;
        c.maskValid = false;
    }
}

int DataGrid::Private::defaultWidth(const GridColumn& c) const
{
    // The widest of the caption (with room for the sort arrow) and the values
    // (of a few thousand rows: columns are sized whenever the rows change).
    const bool bound = dataUsable() && c.field >= 0 && c.field < ds->fieldCount();
    // Values are measured only for bound columns, over at most kScreenWidthRows rows; an unbound
    // column is sized by its caption alone.
    const double values = bound ? widestText(ds->rowCount(), [&](int r) {
        return cellText(ds->value(r, c.field), c.type, q->locale());
    }, quickMeasure(table->font()), kScreenWidthRows) : 0;
    const double caption = QFontMetricsF(header->font()).horizontalAdvance(c.fieldName);
    // fitColumnWidth combines the caption width and the widest value under the given
    // ColumnWidthRule.
    return qRound(fitColumnWidth(caption, values, ColumnWidthRule{12, 16, 40, 320}));
}

void DataGrid::Private::applyColumnWidths()
{
    for (size_t i = 0; i < cols.size(); ++i) {
        // Width 0 means default width. The fitted value is stored so dataReset can later tell
        // whether the user has dragged the section away from it. Widths given in setColumns are
        // applied exactly as given.
        if (cols[i].width == 0)
            cols[i].fitted = defaultWidth(cols[i]);
        header->resizeSection(int(i), cols[i].width > 0 ? cols[i].width : cols[i].fitted);
    }
}

void DataGrid::Private::closePopups()
{
    // A drop-down list refers to the columns and rows it was made from.
    for (FilterPopup* p : q->findChildren<FilterPopup*>())
        p->close();
}

void DataGrid::Private::rebuildColumns(std::vector<GridColumn>&& newCols)
{
    // Popups hold a column index and a pointer into this state, so they are closed before the
    // columns change. The pending timer and queued data rebuild are dropped because a full reset
    // follows. The sort is cleared because sortCol indexed the old columns.
    closePopups();
    debounce.stop();
    pendingData = false;
    caches.clear();
    sortCol = -1;
    sorted.clear();
    sortedValid = false;
    // cols and view are swapped inside one model reset, so the view never sees them out of step.
    model->beginReset();
    cols = std::move(newCols);
    rows = dataUsable() ? ds->rowCount() : 0;
    resolveFields();
    for (GridColumn& c : cols)
        c.filterDirty = false;
    view.resize(size_t(rows));
    // The view starts as the identity over the data: 3 rows give {0,1,2}.
    for (int r = 0; r < rows; ++r)
        view[size_t(r)] = r;
    model->endReset();
    // Section -1 removes the sort arrow.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // The editor count is set before the widths so that applyColumnWidths lays out a matching set
    // of editors.
    header->setEditorCount(int(cols.size()));
    applyColumnWidths();
    updateEditors();
    if (!view.empty() && !cols.empty())
        table->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);
    updateInfo();
}

void DataGrid::Private::dataReset()
{
    // Keeps the columns, their filter texts and the sort column, and re-reads only the rows and
    // field bindings. before records each column's type and size so that a field rebound with a
    // different type can be detected.
    closePopups();
    debounce.stop();
    pendingData = false;
    caches.clear();
    rows = dataUsable() ? ds->rowCount() : 0;
    std::vector<std::pair<FieldType, int>> before;
    for (const GridColumn& c : cols)
        before.emplace_back(c.type, c.size);
    resolveFields();
    // Columns of default width follow their values (and fields bound after the
    // columns were declared), unless the user has set their width.
    for (size_t i = 0; i < cols.size(); ++i) {
        GridColumn& c = cols[i];
        if (c.width == 0 && c.field >= 0
            && (header->sectionSize(int(i)) == c.fitted || std::make_pair(c.type, c.size) != before[i])) {
            c.fitted = defaultWidth(c);
            header->resizeSection(int(i), c.fitted);
        }
    }
    sortedValid = false;
    // The old selection is dropped (false) because after a reset the same data-row numbers may
    // hold other records.
    rebuild(false);
}

void DataGrid::Private::dataChangedLater()
{
    // Invalidation happens on every call, but rebuilds are merged: only the first call before the
    // queued lambda runs schedules one.
    caches.clear();
    for (GridColumn& c : cols)
        c.maskValid = false;
    sortedValid = false;
    if (pendingData)
        return;
    pendingData = true;
    QTimer::singleShot(0, q, [this] {
        // The flag is checked again because applyFiltersNow, rebuildColumns or dataReset may have
        // cleared it and already rebuilt. The lambda's context is q, so it never runs after the
        // widget is gone.
        if (pendingData) {
            pendingData = false;
            rebuild(true);
        }
    });
}

void DataGrid::Private::rebuild(bool keepSelection)
{
    // The selection and the current row follow their data rows.
    std::vector<uint8_t> selected;
    const int oldRows = rows;
    int currentData = -1;
    QItemSelectionModel* sm = table->selectionModel();
    // The selection is saved as one flag per old data row, and the current row as a data row, so
    // both can be found again after filtering and sorting change view positions.
    if (keepSelection) {
        const QModelIndex cur = sm->currentIndex();
        if (cur.isValid() && size_t(cur.row()) < view.size())
            currentData = view[size_t(cur.row())];
        const QItemSelection sel = sm->selection();
        if (!sel.isEmpty()) {
            // With view {4,1,7} and view rows 0..1 selected, selected[4] and selected[1] become 1.
            // Entries at or beyond oldRows are skipped.
            selected.assign(size_t(oldRows), 0);
            for (const QItemSelectionRange& range : sel)
                for (int r = range.top(); r <= range.bottom(); ++r)
                    if (size_t(r) < view.size() && view[size_t(r)] < oldRows)
                        selected[size_t(view[size_t(r)])] = 1;
        }
    }
    // A data set changed while its notifications were suspended.
    const int actual = dataUsable() ? ds->rowCount() : 0;
    // When the row count differs, every derived structure is stale. Flags for rows that no longer
    // exist are cut off so they cannot select rows that replaced them.
    if (actual != rows) {
        rows = actual;
        caches.clear();
        for (GridColumn& c : cols)
            c.maskValid = false;
        sortedValid = false;
        if (selected.size() > size_t(rows))
            selected.resize(size_t(rows));
    }

    for (GridColumn& c : cols) {
        if (c.filterDirty) {
            // Reparsed with the column's current type and the widget locale; a new condition
            // always makes its mask stale.
            c.condition = FilterCondition::parse(c.filterText, c.type, q->locale());
            c.filterDirty = false;
            c.maskValid = false;
        }
        if (c.condition.isActive() && !c.maskValid)
            computeMask(c);
        if (!c.condition.isActive())
            c.mask.clear();
    }

    std::vector<const uint8_t*> masks;
    for (const GridColumn& c : cols)
        if (c.condition.isActive())
            masks.push_back(c.mask.data());
    auto passes = [&](int r) {
        for (const uint8_t* m : masks)
            if (!m[r])
                return false;
        return true;
    };

    if (sortCol >= 0 && sortCol < int(cols.size()) && !sortedValid) {
        // The sort order is computed once and reused until something clears sortedValid.
        sorted = gridindex::orderByRank(ranking(sortCol), sortOrder == Qt::DescendingOrder);
        sortedValid = true;
    }

    std::vector<int> fresh;
    fresh.reserve(size_t(rows));
    // With a valid sort the rows are filtered in sorted order; otherwise they are filtered in data
    // order.
    if (sortCol >= 0 && sortedValid) {
        for (int r : sorted)
            if (passes(r))
                fresh.push_back(r);
    } else {
        for (int r = 0; r < rows; ++r)
            if (passes(r))
                fresh.push_back(r);
    }
    // The rows change under the columns the user is looking at (often while
    // typing in a filter cell): the view keeps its sideways position.
    QScrollBar* sideways = table->horizontalScrollBar();
    // The sideways position is read before replaceRows, whose removal and insertion can move the
    // scroll bar. It is restored at the end, clamped to the new maximum.
    const int sidewaysAt = sideways->value();
    model->replaceRows(std::move(fresh));

    const int lastCol = int(cols.size()) - 1;
    if (!view.empty() && lastCol >= 0) {
        int currentView = -1;
        QItemSelection sel;
        int runStart = -1;
        // The loop runs one step past the end so that a selected run reaching the last row is
        // closed. With 5 rows and rows 2..4 flagged, i=2 opens the run and i=5 closes it as 2..4.
        for (size_t i = 0; i <= view.size(); ++i) {
            const bool on = i < view.size() && size_t(view[i]) < selected.size() && selected[size_t(view[i])];
            if (on && runStart < 0)
                runStart = int(i);
            if (!on && runStart >= 0) {
                sel.select(model->index(runStart, 0), model->index(int(i) - 1, lastCol));
                runStart = -1;
            }
            if (i < view.size() && view[i] == currentData)
                currentView = int(i);
        }
        // When the old current row was filtered out or there was none, currentView stays -1 and
        // the first row becomes current. NoUpdate moves the current row without selecting it; the
        // saved ranges are then added to an empty selection, because replaceRows removed every
        // row.
        sm->setCurrentIndex(model->index(std::max(currentView, 0), 0), QItemSelectionModel::NoUpdate);
        if (!sel.isEmpty())
            sm->select(sel, QItemSelectionModel::Select);
    }
    sideways->setValue(std::min(sidewaysAt, sideways->maximum()));
    updateEditors();
    updateInfo();
    // Repaints so the "<Sin datos>" overlay appears or goes away with the new row count.
    table->viewport()->update();
}

// ---------------------------------------------------------------- DataGrid

DataGrid::DataGrid(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    // Model and view share the Private pointer. The filter header is installed before setModel so
    // that it receives the model through the table.
    d->model = new GridModel(d.get(), this);
    d->table = new GridTableView(d.get(), this);
    d->table->setObjectName(QStringLiteral("rows"));
    d->header = new FilterHeader(d->table);
    d->table->setHorizontalHeader(d->header);
    d->table->setModel(d->model);
    d->table->setItemDelegate(new RowDelegate(d->table));
    d->table->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d->table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->table->setWordWrap(false);
    d->table->setTextElideMode(Qt::ElideRight);
    d->table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    d->table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The grid sorts by itself (header clicks cycle ascending, descending, none);
    // turning the view's own sorting off hides the arrow, so show it again.
    d->table->setSortingEnabled(false);
    // Sorting is handled by the grid itself: a header click goes to sortByColumn through the
    // sectionClicked handler below.
    d->header->setSortIndicatorShown(true);
    d->table->setCornerButtonEnabled(false);
    QHeaderView* vh = d->table->verticalHeader();
    vh->hide();
    vh->setSectionResizeMode(QHeaderView::Fixed);
    vh->setDefaultSectionSize(QFontMetrics(d->table->font()).height() + 6);
    vh->setMinimumSectionSize(1);
    // The selection stays visible when the grid loses the focus.
    QPalette pal = d->table->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    d->table->setPalette(pal);

    // Creates the navigator widget that the layout adds below.
    d->buildNavigator();

    // Footer band: no summaries are defined, so it stays empty.
    d->footer = new QFrame(this);
    d->footer->setObjectName(QStringLiteral("footer"));
    static_cast<QFrame*>(d->footer)->setFrameShape(QFrame::StyledPanel);
    d->footer->setFixedHeight(vh->defaultSectionSize() + 2);
    d->footer->setBackgroundRole(QPalette::Button);
    d->footer->setAutoFillBackground(true);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Stretch 1 gives the table all spare height; the footer and navigator keep their own height.
    lay->addWidget(d->table, 1);
    lay->addWidget(d->footer);
    lay->addWidget(d->navigator);

    d->debounce.setSingleShot(true);
    d->debounce.setInterval(kDebounceMs);
    // The timer is single-shot, so only the last of a burst of edits applies the filters.
    connect(&d->debounce, &QTimer::timeout, this, &DataGrid::applyFiltersNow);

    connect(d->header, &FilterHeader::filterEdited, this, [this](int col, const QString& text) {
        // Editors report their logical column; an index outside the current columns is ignored.
        // Each edit stores the text, marks the column for reparsing and restarts the pause.
        if (col < 0 || col >= int(d->cols.size()))
            return;
        d->cols[size_t(col)].filterText = text;
        d->cols[size_t(col)].filterDirty = true;
        d->debounce.start();
    });
    connect(d->header, &FilterHeader::dropDownRequested, this, &DataGrid::showFilterValues);
    // Enter in an editor skips the pause.
    connect(d->header, &FilterHeader::filterCommitted, this, &DataGrid::applyFiltersNow);
    connect(d->header, &QHeaderView::sectionClicked, this, [this](int logical) {
        // Clicking a new column sorts ascending. Clicking the sorted column again switches
        // ascending to descending, and descending to no sort (nullopt).
        std::optional<Qt::SortOrder> next = Qt::AscendingOrder;
        if (d->sortCol == logical)
            next = d->sortOrder == Qt::AscendingOrder ? std::optional<Qt::SortOrder>(Qt::DescendingOrder)
                                                      : std::nullopt;
        sortByColumn(logical, next);
    });
    d->updateInfo();
}

DataGrid::~DataGrid()
{
    // The data set's signals are cut first so that none of them reaches the inner state while it
    // is taken down.
    if (d->ds)
        disconnect(d->ds, nullptr, this, nullptr);
    d->debounce.stop();
    // The view, its header, the model and the drop-down lists read the inner
    // state: take them down while it still exists.
    for (FilterPopup* p : findChildren<FilterPopup*>())
        delete p;
    delete d->table;
    d->table = nullptr;
    delete d->model;
    d->model = nullptr;
    d->info = nullptr;
}

void DataGrid::setDataSet(DataSet* dataSet)
{
    // Setting the same data set again does nothing. Otherwise the old data set's connections are
    // removed before the new one is connected.
    if (d->ds == dataSet)
        return;
    if (d->ds)
        disconnect(d->ds, nullptr, this, nullptr);
    d->ds = dataSet;
    if (dataSet) {
        connect(dataSet, &DataSet::reset, this, [this] { d->dataReset(); });
        connect(dataSet, &DataSet::rowsAppended, this, [this](int first, int last) {
            // The fast path applies only while view rows equal data rows (no sort, no filter, no
            // queued rebuild), and only when the appended block directly follows the rows already
            // shown and exists in the data set.
            const bool plain = d->sortCol < 0 && !d->anyFilter() && !d->pendingData;
            if (plain && first == d->rows && last >= first && d->dataUsable() && last < d->ds->rowCount()) {
                d->caches.clear();
                // Identity entries are appended: with 10 rows shown, appending 10..12 pushes 10,
                // 11 and 12 and sets rows to 13. Any other case goes through dataChangedLater.
                d->model->beginAppend(int(d->view.size()), int(d->view.size()) + (last - first));
                for (int r = first; r <= last; ++r)
                    d->view.push_back(r);
                d->rows = last + 1;
                d->model->endAppend();
                if (!d->table->currentIndex().isValid() && !d->cols.empty())
                    d->table->selectionModel()->setCurrentIndex(d->model->index(0, 0), QItemSelectionModel::NoUpdate);
                d->updateInfo();
            } else {
                d->dataChangedLater();
            }
        });
        connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
            // Caches are cleared on both paths because they hold the row's old value. The fast
            // path refreshes just that row, since its view row equals its data row.
            d->caches.clear();
            if (d->sortCol < 0 && !d->anyFilter() && !d->pendingData && row >= 0 && row < d->rows)
                d->model->rowUpdated(row);
            else
                d->dataChangedLater();
        });
        connect(dataSet, &QObject::destroyed, this, [this] { d->dataReset(); });
    }
    // Also runs for nullptr, which leaves no rows but keeps the columns.
    d->dataReset();
}

DataSet* DataGrid::dataSet() const { return d->ds; }

void DataGrid::setColumns(const QList<Column>& columns)
{
    std::vector<GridColumn> cols;
    for (const Column& c : columns) {
        GridColumn g;
        g.fieldName = c.fieldName;
        // Negative widths become 0, meaning default width.
        g.width = std::max(0, c.width);
        cols.push_back(std::move(g));
    }
    d->rebuildColumns(std::move(cols));
}

void DataGrid::clearColumns() { setColumns({}); }

void DataGrid::createColumnsFromFields()
{
    QList<Column> cols;
    // Without a data set this yields no columns. Width 0 gives every column its fitted width.
    if (d->ds)
        for (const FieldDef& f : d->ds->fields())
            cols.append(Column{f.name, 0});
    setColumns(cols);
}

int DataGrid::columnCount() const { return int(d->cols.size()); }

QString DataGrid::columnCaption(int column) const
{
    return column >= 0 && column < int(d->cols.size()) ? d->cols[size_t(column)].fieldName : QString();
}

FieldType DataGrid::columnType(int column) const
{
    // Out-of-range columns report Text, as unbound ones do.
    return column >= 0 && column < int(d->cols.size()) ? d->cols[size_t(column)].type : FieldType::Text;
}

QString DataGrid::recordInfo() const { return d->info->text(); }

void DataGrid::setContextMenu(QMenu* menu) { d->menu = menu; }

QMenu* DataGrid::contextMenu() const { return d->menu; }

QTableView* DataGrid::tableView() const { return d->table; }

void DataGrid::refresh() { d->dataReset(); }

QString DataGrid::displayText(const QVariant& value, FieldType type, const QLocale& locale)
{
    return cellText(value, type, locale);
}

void DataGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Formatting and filter parsing depend on the locale, so cached folded text, conditions
    // (reparsed from their text) and the sort order are all rebuilt, keeping the selection.
    if (event->type() == QEvent::LocaleChange) {
        d->caches.clear();
        for (GridColumn& c : d->cols) {
            c.filterDirty = true;
            c.maskValid = false;
        }
        d->sortedValid = false;
        d->rebuild(true);
    }
}

}  // namespace cribanel
