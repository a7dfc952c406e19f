#include "datagrid.h"

#include "datagrid_p.h"
#include "table/celltext.h"
#include "table/datasetmodel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionHeaderV2>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cribanel {

namespace {

const char* const kEmptyText = "<Sin datos>";
const char* const kEmptyCells = "(Vacías)";
const char* const kAllValues = "(Todos)";
constexpr int kDebounceMs = 300;

QIcon dropDownIcon()
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(2, 4);
    path.lineTo(10, 4);
    path.lineTo(6, 9);
    path.closeSubpath();
    p.fillPath(path, QColor(70, 70, 70));
    return QIcon(pm);
}

class GridRowSource : public RowSource {
public:
    QPointer<DataSet> ds;
    QLocale locale;
    QList<ExportColumn> cols;
    std::vector<int> fields;
    std::vector<int> rows;

    QList<ExportColumn> columns() const override { return cols; }
    int rowCount() const override { return int(rows.size()); }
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
    QString text(int row, int column) const override
    {
        if (column < 0 || column >= cols.size())
            return QString();
        return cellText(value(row, column), cols.at(column).type, locale);
    }
};

}  // namespace

// ---------------------------------------------------------------- GridModel

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(d->view.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(d->cols.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(d->view.size()) || index.column() >= int(d->cols.size()))
        return QVariant();
    const GridColumn& c = d->cols[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: return d->text(d->view[size_t(index.row())], index.column());
    case DataSetModel::ValueRole: return d->cell(d->view[size_t(index.row())], index.column());
    case Qt::TextAlignmentRole:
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
    if (viewRow >= 0 && viewRow < rowCount() && columnCount() > 0)
        emit dataChanged(index(viewRow, 0), index(viewRow, columnCount() - 1));
}

// ---------------------------------------------------------------- FilterHeader

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("filterRow"));
    m_row->setAutoFillBackground(true);
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(true);
    setSortIndicator(-1, Qt::AscendingOrder);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
    connect(this, &QHeaderView::sectionResized, this, &FilterHeader::positionEditors);
    connect(this, &QHeaderView::sectionMoved, this, &FilterHeader::positionEditors);
}

int FilterHeader::filterHeight() const
{
    if (m_filterHeight <= 0) {
        QLineEdit probe;
        probe.setFont(font());
        m_filterHeight = probe.sizeHint().height();
    }
    return m_filterHeight;
}

QSize FilterHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(s.height() + filterHeight());
    return s;
}

void FilterHeader::setEditorCount(int count)
{
    while (m_editors.size() > count)
        delete m_editors.takeLast();
    while (m_editors.size() < count) {
        const int logical = int(m_editors.size());
        auto* e = new QLineEdit(m_row);
        e->setObjectName(QStringLiteral("filter%1").arg(logical));
        e->setClearButtonEnabled(true);
        e->setToolTip(QStringLiteral("Escriba un texto para buscarlo, o un operador (= <> > < >= <=) y un valor"));
        QAction* drop = e->addAction(dropDownIcon(), QLineEdit::TrailingPosition);
        drop->setObjectName(QStringLiteral("dropDown"));
        drop->setToolTip(QStringLiteral("Valores de la columna"));
        connect(drop, &QAction::triggered, this, [this, e] {
            emit dropDownRequested(int(m_editors.indexOf(e)));
        });
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& t) {
            emit filterEdited(int(m_editors.indexOf(e)), t);
        });
        connect(e, &QLineEdit::returnPressed, this, &FilterHeader::filterCommitted);
        e->installEventFilter(this);
        m_editors.append(e);
        e->show();
    }
    positionEditors();
}

QLineEdit* FilterHeader::editor(int logical) const
{
    return logical >= 0 && logical < m_editors.size() ? m_editors.at(logical) : nullptr;
}

void FilterHeader::positionEditors()
{
    const int fh = filterHeight();
    m_row->setGeometry(0, height() - fh, width(), fh);
    for (int i = 0; i < m_editors.size(); ++i) {
        QLineEdit* e = m_editors.at(i);
        if (i >= count() || isSectionHidden(i)) {
            e->hide();
            continue;
        }
        e->setGeometry(sectionViewportPosition(i), 0, sectionSize(i), fh);
        e->show();
    }
}

void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Drawn here rather than by QHeaderView, which asks the selection model
    // whether each whole column is selected: a walk over every row.
    QRect top = rect;
    top.setHeight(std::max(0, rect.height() - filterHeight()));
    if (!top.isValid() || !model())
        return;
    QStyleOptionHeaderV2 opt;
    initStyleOption(&opt);
    opt.rect = top;
    opt.section = logicalIndex;
    opt.state = QStyle::State_Raised | QStyle::State_Horizontal;
    if (isEnabled())
        opt.state |= QStyle::State_Enabled;
    if (window()->isActiveWindow())
        opt.state |= QStyle::State_Active;
    opt.text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    opt.textAlignment = defaultAlignment();
    opt.iconAlignment = Qt::AlignVCenter;
    opt.textElideMode = Qt::ElideRight;
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        opt.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                      : QStyleOptionHeader::SortUp;
    int firstVisible = -1, lastVisible = -1;
    for (int v = 0; v < count(); ++v)
        if (!isSectionHidden(QHeaderView::logicalIndex(v))) {
            if (firstVisible < 0)
                firstVisible = v;
            lastVisible = v;
        }
    const int visual = visualIndex(logicalIndex);
    if (firstVisible == lastVisible)
        opt.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == firstVisible)
        opt.position = QStyleOptionHeader::Beginning;
    else if (visual == lastVisible)
        opt.position = QStyleOptionHeader::End;
    else
        opt.position = QStyleOptionHeader::Middle;
    opt.selectedPosition = QStyleOptionHeader::NotAdjacent;
    const QPointF oldOrigin = painter->brushOrigin();
    painter->setBrushOrigin(opt.rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->setBrushOrigin(oldOrigin);
}

void FilterHeader::updateGeometries()
{
    QHeaderView::updateGeometries();
    positionEditors();
}

bool FilterHeader::eventFilter(QObject* watched, QEvent* e)
{
    // Alt+Down or F4 in an editor opens its column's values.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const int i = int(m_editors.indexOf(static_cast<QLineEdit*>(watched)));
        if (i >= 0 && ((ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier)) || ke->key() == Qt::Key_F4)) {
            emit dropDownRequested(i);
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, e);
}

bool FilterHeader::event(QEvent* e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        m_filterHeight = 0;
    const bool r = QHeaderView::event(e);
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::FontChange
        || e->type() == QEvent::StyleChange)
        positionEditors();
    return r;
}

// ---------------------------------------------------------------- GridTableView

GridTableView::GridTableView(DataGrid::Private* p, QWidget* parent) : QTableView(parent), d(p) {}

void GridTableView::paintEvent(QPaintEvent* e)
{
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
    return QTableView::event(e);
}

void GridTableView::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        e->ignore();
        return;
    }
    QTableView::keyPressEvent(e);
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        d->header->positionEditors();
}

void GridTableView::contextMenuEvent(QContextMenuEvent* e)
{
    if (!d->menu)
        return;
    const QModelIndex idx = indexAt(e->pos());
    if (idx.isValid() && !selectionModel()->isRowSelected(idx.row(), QModelIndex())) {
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    d->menu->popup(e->globalPos());
    e->accept();
}

void GridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    d->updateInfo();
}

void RowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
}

// ---------------------------------------------------------------- drop-down

FilterValuesModel::FilterValuesModel(const DataGrid::Private* p, int col, DistinctValues values, QObject* parent)
    : QAbstractListModel(parent), d(p), m_col(col), m_values(std::move(values))
{
}

int FilterValuesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_values.firstRow.size()) + 1;
}

QVariant FilterValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    if (index.row() == 0)
        return QString::fromUtf8(kAllValues);
    const size_t i = size_t(index.row() - 1);
    if (i >= m_values.firstRow.size())
        return QVariant();
    const DataGrid::FilterValue v = d->valueEntry(m_values, i, m_col);
    return QStringLiteral("%1  (%2)").arg(v.text, d->q->locale().toString(v.count));
}

QString FilterValuesModel::filterText(int row) const
{
    if (row <= 0 || size_t(row - 1) >= m_values.firstRow.size())
        return QString();
    return d->valueEntry(m_values, size_t(row - 1), m_col).filterText;
}

FilterPopup::FilterPopup(FilterValuesModel* model, QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("filterValues"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    m_list = new QListView(this);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model->setParent(m_list);
    m_list->setModel(model);
    lay->addWidget(m_list);
    auto choose = [this, model](const QModelIndex& idx) {
        if (!idx.isValid())
            return;
        const QString t = model->filterText(idx.row());
        close();
        emit chosen(t);
    };
    connect(m_list, &QListView::clicked, this, choose);
    connect(m_list, &QListView::activated, this, choose);
}

// ---------------------------------------------------------------- Private

bool DataGrid::Private::anyFilter() const
{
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
    if (!dataUsable() || c.field < 0 || c.field >= ds->fieldCount() || dataRow < 0 || dataRow >= ds->rowCount())
        return QVariant();
    return ds->value(dataRow, c.field);
}

QString DataGrid::Private::text(int dataRow, int col) const
{
    if (col < 0 || col >= int(cols.size()))
        return QString();
    return cellText(cell(dataRow, col), cols[size_t(col)].type, q->locale());
}

void DataGrid::Private::resolveFields()
{
    for (GridColumn& c : cols) {
        const int f = ds ? ds->fieldIndex(c.fieldName) : -1;
        c.field = f;
        if (f >= 0) {
            const FieldDef def = ds->field(f);
            c.type = def.type;
            c.size = def.size;
        }
        c.filterDirty = true;
        c.maskValid = false;
    }
}

int DataGrid::Private::defaultWidth(const GridColumn& c) const
{
    const QFontMetrics fm(table->font());
    const QFontMetrics hfm(header->font());
    int chars = 10;
    const int size = c.field >= 0 ? c.size : 0;
    switch (c.type) {
    case FieldType::Text: chars = size > 0 ? std::clamp(size, 4, 40) : 20; break;
    case FieldType::Memo: chars = 40; break;
    case FieldType::SmallInt: chars = 6; break;
    case FieldType::Integer: chars = 10; break;
    case FieldType::Float:
    case FieldType::Currency: chars = 12; break;
    case FieldType::Boolean: chars = 9; break;
    case FieldType::Date: chars = 10; break;
    case FieldType::Time: chars = 8; break;
    case FieldType::Timestamp: chars = 19; break;
    case FieldType::Binary: chars = 8; break;
    }
    // Room for the cell text, and in the filter editor for an operator and the
    // two buttons (clear, drop-down).
    const int byData = fm.horizontalAdvance(QLatin1Char('0')) * chars + 12;
    const int byEditor = fm.horizontalAdvance(QStringLiteral("<>Falso")) + 64;
    const int byCaption = hfm.horizontalAdvance(c.fieldName) + 28;  // room for the sort arrow
    return std::clamp(std::max({byData, byEditor, byCaption}), 40, 320);
}

void DataGrid::Private::applyColumnWidths()
{
    for (size_t i = 0; i < cols.size(); ++i)
        header->resizeSection(int(i), cols[i].width > 0 ? cols[i].width : defaultWidth(cols[i]));
}

void DataGrid::Private::closePopups()
{
    // A drop-down list refers to the columns and rows it was made from.
    for (FilterPopup* p : q->findChildren<FilterPopup*>())
        p->close();
}

void DataGrid::Private::rebuildColumns(std::vector<GridColumn>&& newCols)
{
    closePopups();
    debounce.stop();
    pendingData = false;
    caches.clear();
    sortCol = -1;
    sorted.clear();
    sortedValid = false;
    model->beginReset();
    cols = std::move(newCols);
    rows = dataUsable() ? ds->rowCount() : 0;
    resolveFields();
    for (GridColumn& c : cols)
        c.filterDirty = false;
    view.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        view[size_t(r)] = r;
    model->endReset();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setEditorCount(int(cols.size()));
    applyColumnWidths();
    updateEditors();
    if (!view.empty() && !cols.empty())
        table->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);
    updateInfo();
}

void DataGrid::Private::dataReset()
{
    closePopups();
    debounce.stop();
    pendingData = false;
    caches.clear();
    rows = dataUsable() ? ds->rowCount() : 0;
    std::vector<std::pair<FieldType, int>> before;
    for (const GridColumn& c : cols)
        before.emplace_back(c.type, c.size);
    resolveFields();
    // Columns declared before their table was bound take the default width of
    // their field once they know it.
    for (size_t i = 0; i < cols.size(); ++i) {
        const GridColumn& c = cols[i];
        if (c.width == 0 && c.field >= 0 && std::make_pair(c.type, c.size) != before[i])
            header->resizeSection(int(i), defaultWidth(c));
    }
    sortedValid = false;
    rebuild(false);
}

void DataGrid::Private::dataChangedLater()
{
    caches.clear();
    for (GridColumn& c : cols)
        c.maskValid = false;
    sortedValid = false;
    if (pendingData)
        return;
    pendingData = true;
    QTimer::singleShot(0, q, [this] {
        if (pendingData) {
            pendingData = false;
            rebuild(true);
        }
    });
}

void DataGrid::Private::computeMask(GridColumn& c)
{
    const int n = rows;
    const FilterCondition& cond = c.condition;
    if (!cond.isValid()) {
        c.mask.assign(size_t(n), 0);
    } else if (c.field < 0 || !dataUsable()) {
        const bool pass = cond.matches(QVariant(), q->locale());
        c.mask.assign(size_t(n), pass ? 1 : 0);
    } else if (cond.op() == FilterCondition::Op::Contains) {
        gridindex::containsMask(folded(int(&c - cols.data())), cond.foldedText(), c.mask);
    } else {
        c.mask.resize(size_t(n));
        for (int r = 0; r < n; ++r)
            c.mask[size_t(r)] = cond.compare(ds->value(r, c.field)) ? 1 : 0;
    }
    c.maskValid = true;
}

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

const gridindex::FoldedColumn& DataGrid::Private::folded(int col)
{
    const GridColumn& c = cols[size_t(col)];
    FieldCache& fc = caches[c.field];
    if (!fc.folded)
        fc.folded = gridindex::foldColumn(*ds, c.field, c.type, q->locale(), rows);
    return *fc.folded;
}

void DataGrid::Private::rebuild(bool keepSelection)
{
    // The selection and the current row follow their data rows.
    std::vector<uint8_t> selected;
    const int oldRows = rows;
    int currentData = -1;
    QItemSelectionModel* sm = table->selectionModel();
    if (keepSelection) {
        const QModelIndex cur = sm->currentIndex();
        if (cur.isValid() && size_t(cur.row()) < view.size())
            currentData = view[size_t(cur.row())];
        const QItemSelection sel = sm->selection();
        if (!sel.isEmpty()) {
            selected.assign(size_t(oldRows), 0);
            for (const QItemSelectionRange& range : sel)
                for (int r = range.top(); r <= range.bottom(); ++r)
                    if (size_t(r) < view.size() && view[size_t(r)] < oldRows)
                        selected[size_t(view[size_t(r)])] = 1;
        }
    }
    // A data set changed while its notifications were suspended.
    const int actual = dataUsable() ? ds->rowCount() : 0;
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
        sorted = gridindex::orderByRank(ranking(sortCol), sortOrder == Qt::DescendingOrder);
        sortedValid = true;
    }

    std::vector<int> fresh;
    fresh.reserve(size_t(rows));
    if (sortCol >= 0 && sortedValid) {
        for (int r : sorted)
            if (passes(r))
                fresh.push_back(r);
    } else {
        for (int r = 0; r < rows; ++r)
            if (passes(r))
                fresh.push_back(r);
    }
    model->replaceRows(std::move(fresh));

    const int lastCol = int(cols.size()) - 1;
    if (!view.empty() && lastCol >= 0) {
        int currentView = -1;
        QItemSelection sel;
        int runStart = -1;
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
        sm->setCurrentIndex(model->index(std::max(currentView, 0), 0), QItemSelectionModel::NoUpdate);
        if (!sel.isEmpty())
            sm->select(sel, QItemSelectionModel::Select);
    }
    updateEditors();
    updateInfo();
    table->viewport()->update();
}

DistinctValues DataGrid::Private::distinct(int col)
{
    DistinctValues out;
    if (col < 0 || col >= int(cols.size()))
        return out;
    const gridindex::Ranking& rk = ranking(col);
    std::vector<const uint8_t*> masks;
    for (size_t i = 0; i < cols.size(); ++i)
        if (int(i) != col && cols[i].condition.isActive() && cols[i].mask.size() == size_t(rows))
            masks.push_back(cols[i].mask.data());
    std::vector<int> counts(rk.count, 0);
    for (int r = 0; r < rows; ++r) {
        bool pass = true;
        for (const uint8_t* m : masks)
            if (!m[r]) {
                pass = false;
                break;
            }
        if (pass)
            ++counts[rk.rank[size_t(r)]];
    }
    const GridColumn& c = cols[size_t(col)];
    for (uint32_t k = 0; k < rk.count; ++k) {
        if (!counts[k])
            continue;
        out.firstRow.push_back(rk.firstRow[k]);
        out.count.push_back(counts[k]);
        out.empty.push_back(FilterCondition::isEmptyValue(cell(rk.firstRow[k], col), c.type));
    }
    return out;
}

DataGrid::FilterValue DataGrid::Private::valueEntry(const DistinctValues& dv, size_t i, int col) const
{
    FilterValue v;
    v.count = dv.count[i];
    if (dv.empty[i]) {
        v.text = QString::fromUtf8(kEmptyCells);
        v.filterText = QStringLiteral("=");
    } else {
        v.text = text(dv.firstRow[i], col);
        v.filterText = QStringLiteral("=") + v.text.trimmed();
    }
    return v;
}

void DataGrid::Private::updateInfo()
{
    if (!info)
        return;
    const QLocale loc = q->locale();
    const QModelIndex cur = table->selectionModel() ? table->selectionModel()->currentIndex() : QModelIndex();
    const int m = int(view.size());
    const int n = m == 0 ? 0 : (cur.isValid() ? cur.row() + 1 : 0);
    info->setText(QStringLiteral("Registro %1 de %2").arg(loc.toString(n), loc.toString(m)));
    for (const char* name : {"navFirst", "navPrior", "navNext", "navLast"})
        if (auto* b = navigator->findChild<QToolButton*>(QLatin1String(name)))
            b->setEnabled(m > 0);
    clearButton->setEnabled(std::any_of(cols.begin(), cols.end(),
                                        [](const GridColumn& c) { return !c.filterText.trimmed().isEmpty(); }));
}

void DataGrid::Private::updateEditors()
{
    for (size_t i = 0; i < cols.size(); ++i) {
        QLineEdit* e = header->editor(int(i));
        if (!e)
            continue;
        if (e->text() != cols[i].filterText) {
            e->setText(cols[i].filterText);
            e->setCursorPosition(0);  // show a condition set from code from its start
        }
        const GridColumn& c = cols[i];
        const bool invalid = !c.filterDirty && !c.condition.isValid();
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, invalid ? QColor(255, 214, 214) : q->palette().color(QPalette::Base));
        e->setPalette(pal);
        e->setToolTip(invalid ? c.condition.errorMessage()
                              : QStringLiteral("Escriba un texto para buscarlo, o un operador (= <> > < >= <=) y un valor"));
    }
}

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

void DataGrid::Private::moveTo(int viewRow)
{
    if (view.empty() || cols.empty())
        return;
    viewRow = std::clamp(viewRow, 0, int(view.size()) - 1);
    const QModelIndex cur = table->currentIndex();
    const QModelIndex idx = model->index(viewRow, cur.isValid() ? cur.column() : 0);
    table->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(idx);
}

// ---------------------------------------------------------------- DataGrid

DataGrid::DataGrid(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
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

    // Navigator bar.
    d->navigator = new QWidget(this);
    d->navigator->setObjectName(QStringLiteral("navigator"));
    auto* nav = new QHBoxLayout(d->navigator);
    nav->setContentsMargins(2, 1, 2, 1);
    nav->setSpacing(1);
    auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(d->navigator);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        nav->addWidget(b);
        return b;
    };
    QToolButton* first = button("navFirst", QStringLiteral("|◀"), QStringLiteral("Primer registro"));
    QToolButton* prior = button("navPrior", QStringLiteral("◀"), QStringLiteral("Registro anterior"));
    QToolButton* next = button("navNext", QStringLiteral("▶"), QStringLiteral("Registro siguiente"));
    QToolButton* last = button("navLast", QStringLiteral("▶|"), QStringLiteral("Último registro"));
    QToolButton* append = button("navAppend", QStringLiteral("+"), QStringLiteral("Agregar"));
    append->setEnabled(false);
    struct Hidden { const char* name; const char* text; const char* tip; };
    for (const Hidden& h : {Hidden{"navInsert", "Ins", "Insertar"}, Hidden{"navDelete", "−", "Eliminar"},
                            Hidden{"navEdit", "✎", "Editar"}, Hidden{"navPost", "✓", "Guardar"},
                            Hidden{"navCancel", "✕", "Cancelar"}}) {
        QToolButton* b = button(h.name, QString::fromUtf8(h.text), QString::fromUtf8(h.tip));
        b->setEnabled(false);
        b->setVisible(false);
    }
    d->info = new QLabel(d->navigator);
    d->info->setObjectName(QStringLiteral("recordInfo"));
    nav->addSpacing(8);
    nav->addWidget(d->info);
    nav->addStretch(1);
    d->clearButton = new QToolButton(d->navigator);
    d->clearButton->setObjectName(QStringLiteral("clearFilters"));
    d->clearButton->setText(QStringLiteral("Quitar filtros"));
    d->clearButton->setToolTip(QStringLiteral("Borra todas las condiciones de la fila de filtro"));
    d->clearButton->setAutoRaise(true);
    nav->addWidget(d->clearButton);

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
    lay->addWidget(d->table, 1);
    lay->addWidget(d->footer);
    lay->addWidget(d->navigator);

    d->debounce.setSingleShot(true);
    d->debounce.setInterval(kDebounceMs);
    connect(&d->debounce, &QTimer::timeout, this, &DataGrid::applyFiltersNow);

    connect(first, &QToolButton::clicked, this, [this] { d->moveTo(0); });
    connect(last, &QToolButton::clicked, this, [this] { d->moveTo(int(d->view.size()) - 1); });
    connect(prior, &QToolButton::clicked, this, [this] {
        const QModelIndex c = d->table->currentIndex();
        d->moveTo(c.isValid() ? c.row() - 1 : 0);
    });
    connect(next, &QToolButton::clicked, this, [this] {
        const QModelIndex c = d->table->currentIndex();
        d->moveTo(c.isValid() ? c.row() + 1 : 0);
    });
    connect(d->clearButton, &QToolButton::clicked, this, &DataGrid::clearFilters);
    connect(d->header, &FilterHeader::filterEdited, this, [this](int col, const QString& text) {
        if (col < 0 || col >= int(d->cols.size()))
            return;
        d->cols[size_t(col)].filterText = text;
        d->cols[size_t(col)].filterDirty = true;
        d->debounce.start();
    });
    connect(d->header, &FilterHeader::dropDownRequested, this, &DataGrid::showFilterValues);
    connect(d->header, &FilterHeader::filterCommitted, this, &DataGrid::applyFiltersNow);
    connect(d->header, &QHeaderView::sectionClicked, this, [this](int logical) {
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
    if (d->ds == dataSet)
        return;
    if (d->ds)
        disconnect(d->ds, nullptr, this, nullptr);
    d->ds = dataSet;
    if (dataSet) {
        connect(dataSet, &DataSet::reset, this, [this] { d->dataReset(); });
        connect(dataSet, &DataSet::rowsAppended, this, [this](int first, int last) {
            const bool plain = d->sortCol < 0 && !d->anyFilter() && !d->pendingData;
            if (plain && first == d->rows && last >= first && d->dataUsable() && last < d->ds->rowCount()) {
                d->caches.clear();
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
            d->caches.clear();
            if (d->sortCol < 0 && !d->anyFilter() && !d->pendingData && row >= 0 && row < d->rows)
                d->model->rowUpdated(row);
            else
                d->dataChangedLater();
        });
        connect(dataSet, &QObject::destroyed, this, [this] { d->dataReset(); });
    }
    d->dataReset();
}

DataSet* DataGrid::dataSet() const { return d->ds; }

void DataGrid::setColumns(const QList<Column>& columns)
{
    std::vector<GridColumn> cols;
    for (const Column& c : columns) {
        GridColumn g;
        g.fieldName = c.fieldName;
        g.width = std::max(0, c.width);
        cols.push_back(std::move(g));
    }
    d->rebuildColumns(std::move(cols));
}

void DataGrid::clearColumns() { setColumns({}); }

void DataGrid::createColumnsFromFields()
{
    QList<Column> cols;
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
    return column >= 0 && column < int(d->cols.size()) ? d->cols[size_t(column)].type : FieldType::Text;
}

void DataGrid::setFilterText(int column, const QString& text)
{
    if (column < 0 || column >= int(d->cols.size()))
        return;
    GridColumn& c = d->cols[size_t(column)];
    c.filterText = text;
    c.filterDirty = true;
    if (QLineEdit* e = d->header->editor(column); e && e->text() != text) {
        e->setText(text);
        e->setCursorPosition(0);
    }
    d->updateInfo();
    d->debounce.start();
}

QString DataGrid::filterText(int column) const
{
    return column >= 0 && column < int(d->cols.size()) ? d->cols[size_t(column)].filterText : QString();
}

void DataGrid::clearFilters()
{
    for (GridColumn& c : d->cols) {
        if (!c.filterText.isEmpty() || c.condition.isActive()) {
            c.filterText.clear();
            c.filterDirty = true;
        }
    }
    applyFiltersNow();
}

void DataGrid::applyFiltersNow()
{
    d->debounce.stop();
    const bool data = d->pendingData;
    d->pendingData = false;
    if (data)
        d->rows = d->dataUsable() ? d->ds->rowCount() : 0;
    d->rebuild(true);
}

QList<DataGrid::FilterValue> DataGrid::filterValues(int column) const
{
    QList<FilterValue> out;
    if (column < 0 || column >= int(d->cols.size()))
        return out;
    if (d->debounce.isActive() || d->pendingData)
        const_cast<DataGrid*>(this)->applyFiltersNow();
    const DistinctValues dv = d->distinct(column);
    for (size_t i = 0; i < dv.firstRow.size(); ++i)
        out.append(d->valueEntry(dv, i, column));
    return out;
}

void DataGrid::showFilterValues(int column)
{
    if (column < 0 || column >= int(d->cols.size()))
        return;
    applyFiltersNow();
    auto* model = new FilterValuesModel(d.get(), column, d->distinct(column), nullptr);
    auto* popup = new FilterPopup(model, this);
    connect(popup, &FilterPopup::chosen, this, [this, column](const QString& t) {
        setFilterText(column, t);
        applyFiltersNow();
    });
    QLineEdit* e = d->header->editor(column);
    const QPoint at = e ? e->mapToGlobal(QPoint(0, e->height())) : mapToGlobal(QPoint(0, 0));
    const int w = std::max(e ? e->width() : 0, 220);
    const int rowH = popup->list()->sizeHintForRow(0) > 0 ? popup->list()->sizeHintForRow(0) : 18;
    const int h = std::min(model->rowCount(), 16) * rowH + 6;
    popup->setGeometry(at.x(), at.y(), w, h);
    popup->show();
    popup->list()->setFocus();
}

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

std::optional<Qt::SortOrder> DataGrid::sortOrder() const
{
    if (d->sortCol < 0)
        return std::nullopt;
    return d->sortOrder;
}

void DataGrid::selectAllRows()
{
    if (d->view.empty() || d->cols.empty())
        return;
    QItemSelection sel(d->model->index(0, 0), d->model->index(int(d->view.size()) - 1, int(d->cols.size()) - 1));
    d->table->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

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

int DataGrid::dataRow(int viewRow) const
{
    return viewRow >= 0 && viewRow < int(d->view.size()) ? d->view[size_t(viewRow)] : -1;
}

QString DataGrid::recordInfo() const { return d->info->text(); }

void DataGrid::setContextMenu(QMenu* menu) { d->menu = menu; }

QMenu* DataGrid::contextMenu() const { return d->menu; }

std::unique_ptr<RowSource> DataGrid::viewRows() const { return d->makeSource(d->view); }

std::unique_ptr<RowSource> DataGrid::selectedRows() const
{
    std::vector<int> rows;
    for (int r : selectedViewRows())
        rows.push_back(d->view[size_t(r)]);
    return d->makeSource(std::move(rows));
}

QTableView* DataGrid::tableView() const { return d->table; }

void DataGrid::refresh() { d->dataReset(); }

QString DataGrid::displayText(const QVariant& value, FieldType type, const QLocale& locale)
{
    return cellText(value, type, locale);
}

void DataGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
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
