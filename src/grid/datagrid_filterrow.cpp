// The grid's filter row: the header that carries an editor under each caption,
// the conditions typed there and the masks of the rows they pass, and the
// drop-down list of a column's values.
#include "datagrid.h"

#include "datagrid_p.h"
#include "table/celltext.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeaderV2>
#include <QVBoxLayout>
#include <algorithm>

namespace cribanel {

namespace {

// Label of the drop-down entry for empty cells; choosing it types "=" into the filter.
const char* const kEmptyCells = "(Vacías)";
// First entry of every drop-down list; it yields empty filter text, which clears the column's
// filter.
const char* const kAllValues = "(Todos)";

QIcon dropDownIcon()
{
    // A 12x12 downward triangle drawn at run time; each editor gets its own icon.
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

}  // namespace

// ---------------------------------------------------------------- FilterHeader

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A strip along the bottom of the header that holds one editor per column; positionEditors
    // keeps it at filterHeight.
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("filterRow"));
    m_row->setAutoFillBackground(true);
    setSectionsClickable(true);
    // Sections can be reordered. Editors stay indexed by logical column and are moved along with
    // their sections.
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
    // 0 means not yet measured; event() resets it on font or style changes. The height is that of
    // a probe QLineEdit using the header's font.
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
    // The header is taller than a caption band by one editor, and paintSection draws the caption
    // only in the band above the strip.
    s.setHeight(s.height() + filterHeight());
    return s;
}

void FilterHeader::setEditorCount(int count)
{
    // Editors are indexed by logical column: surplus ones are deleted from the end and new ones
    // appended.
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
            // The index is looked up when the signal fires, so it is the editor's current logical
            // column, or -1 if it is no longer in the list.
            emit dropDownRequested(int(m_editors.indexOf(e)));
        });
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& t) {
            emit filterEdited(int(m_editors.indexOf(e)), t);
        });
        connect(e, &QLineEdit::returnPressed, this, &FilterHeader::filterCommitted);
        // The filter catches Alt+Down and F4 (see eventFilter).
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
    // The strip spans the header's full width at its bottom.
    m_row->setGeometry(0, height() - fh, width(), fh);
    for (int i = 0; i < m_editors.size(); ++i) {
        QLineEdit* e = m_editors.at(i);
        // Editors for sections beyond count() or for hidden sections are hidden.
        if (i >= count() || isSectionHidden(i)) {
            e->hide();
            continue;
        }
        // Each editor takes its section's viewport position and width, so scrolling, resizing and
        // reordering all carry it along: a section at x 150 and 80 wide gives the rect (150, 0,
        // 80, fh).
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
    // When the filter strip leaves no room for the caption, nothing is drawn.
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
    // The scan runs in visual order and costs one step per column, not per row. Its first and last
    // visible sections let the style draw the header's outer edges.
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
    // The brush origin is set to the section's corner so patterned brushes line up inside each
    // section, then restored.
    painter->setBrushOrigin(opt.rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->setBrushOrigin(oldOrigin);
}

void FilterHeader::updateGeometries()
{
    QHeaderView::updateGeometries();
    // Editors follow every layout pass of the base header.
    positionEditors();
}

bool FilterHeader::eventFilter(QObject* watched, QEvent* e)
{
    // Alt+Down or F4 in an editor opens its column's values.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Objects that are not editors give -1 and are passed on unchanged.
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
    // The cached height is cleared before the base class handles the change, so sizeHint measures
    // again.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        m_filterHeight = 0;
    const bool r = QHeaderView::event(e);
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::FontChange
        || e->type() == QEvent::StyleChange)
        positionEditors();
    return r;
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
    // List row i shows value entry i-1.
    const size_t i = size_t(index.row() - 1);
    if (i >= m_values.firstRow.size())
        return QVariant();
    const DataGrid::FilterValue v = d->valueEntry(m_values, i, m_col);
    // Entries are formatted on demand from each value's first data row. The count uses the grid's
    // locale.
    return QStringLiteral("%1  (%2)").arg(v.text, d->q->locale().toString(v.count));
}

QString FilterValuesModel::filterText(int row) const
{
    if (row <= 0 || size_t(row - 1) >= m_values.firstRow.size())
        return QString();
    // Row 0 and rows out of range give empty text, which clears the filter.
    return d->valueEntry(m_values, size_t(row - 1), m_col).filterText;
}

FilterPopup::FilterPopup(FilterValuesModel* model, QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("filterValues"));
    // As a Qt::Popup it closes on an outside click, and WA_DeleteOnClose then deletes it. The
    // model is reparented to the list, so it goes with it.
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
        // The text is read before close(); chosen is emitted after the popup has closed.
        const QString t = model->filterText(idx.row());
        close();
        emit chosen(t);
    };
    connect(m_list, &QListView::clicked, this, choose);
    connect(m_list, &QListView::activated, this, choose);
}

// ---------------------------------------------------------------- conditions

void DataGrid::Private::computeMask(GridColumn& c)
{
    const int n = rows;
    const FilterCondition& cond = c.condition;
    // An invalid condition passes no row. For an unbound column or unusable data, every row gets
    // the result of matching an empty value.
    if (!cond.isValid()) {
        c.mask.assign(size_t(n), 0);
    } else if (c.field < 0 || !dataUsable()) {
        const bool pass = cond.matches(QVariant(), q->locale());
        c.mask.assign(size_t(n), pass ? 1 : 0);
    } else if (cond.op() == FilterCondition::Op::Contains) {
        // Contains searches the folded text of the column. The pointer difference gives c's index,
        // so c must be an element of cols.
        gridindex::containsMask(folded(int(&c - cols.data())), cond.foldedText(), c.mask);
    } else {
        c.mask.resize(size_t(n));
        for (int r = 0; r < n; ++r)
            c.mask[size_t(r)] = cond.compare(ds->value(r, c.field)) ? 1 : 0;
    }
    c.maskValid = true;
}

const gridindex::FoldedColumn& DataGrid::Private::folded(int col)
{
    const GridColumn& c = cols[size_t(col)];
    // Cached per field, so two columns bound to the same field share one folded copy until caches
    // is cleared. Requires a bound field and a data set.
    FieldCache& fc = caches[c.field];
    if (!fc.folded)
        fc.folded = gridindex::foldColumn(*ds, c.field, c.type, q->locale(), rows);
    return *fc.folded;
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
        // Values that no passing row holds are left out. Each remaining value is represented by
        // its rank's first row.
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
        // A value becomes an equality filter on its trimmed display text, e.g. "=Madrid".
        v.filterText = QStringLiteral("=") + v.text.trimmed();
    }
    return v;
}

void DataGrid::Private::updateEditors()
{
    for (size_t i = 0; i < cols.size(); ++i) {
        QLineEdit* e = header->editor(int(i));
        if (!e)
            continue;
        // Only differing texts are written, so an editor the user is typing in keeps its cursor.
        if (e->text() != cols[i].filterText) {
            e->setText(cols[i].filterText);
            e->setCursorPosition(0);  // show a condition set from code from its start
        }
        const GridColumn& c = cols[i];
        // A condition is flagged only after it has been parsed (not while dirty): the editor turns
        // pink and the tooltip shows the parse error.
        const bool invalid = !c.filterDirty && !c.condition.isValid();
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, invalid ? QColor(255, 214, 214) : q->palette().color(QPalette::Base));
        e->setPalette(pal);
        e->setToolTip(invalid ? c.condition.errorMessage()
                              : QStringLiteral("Escriba un texto para buscarlo, o un operador (= <> > < >= <=) y un valor"));
    }
}

void DataGrid::setFilterText(int column, const QString& text)
{
    if (column < 0 || column >= int(d->cols.size()))
        return;
    GridColumn& c = d->cols[size_t(column)];
    c.filterText = text;
    c.filterDirty = true;
    // setText does not emit textEdited, so this does not loop back into the filterEdited handler.
    if (QLineEdit* e = d->header->editor(column); e && e->text() != text) {
        e->setText(text);
        e->setCursorPosition(0);
    }
    d->updateInfo();
    // Applied after the usual pause, like a typed text.
    d->debounce.start();
}

QString DataGrid::filterText(int column) const
{
    return column >= 0 && column < int(d->cols.size()) ? d->cols[size_t(column)].filterText : QString();
}

void DataGrid::clearFilters()
{
    for (GridColumn& c : d->cols) {
        // Only columns that have text or an active condition are marked for reparsing; the filters
        // are then applied at once.
        if (!c.filterText.isEmpty() || c.condition.isActive()) {
            c.filterText.clear();
            c.filterDirty = true;
        }
    }
    applyFiltersNow();
}

void DataGrid::applyFiltersNow()
{
    // Clearing pendingData cancels the queued data rebuild (its lambda checks the flag); the row
    // count that rebuild would have read is read here instead.
    d->debounce.stop();
    const bool data = d->pendingData;
    d->pendingData = false;
    if (data)
        d->rows = d->dataUsable() ? d->ds->rowCount() : 0;
    // The selection is kept and follows its data rows.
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
    // The model starts without a parent; FilterPopup reparents it to its list.
    auto* model = new FilterValuesModel(d.get(), column, d->distinct(column), nullptr);
    auto* popup = new FilterPopup(model, this);
    connect(popup, &FilterPopup::chosen, this, [this, column](const QString& t) {
        // setFilterText restarts the pause, so the filter is then applied at once.
        setFilterText(column, t);
        applyFiltersNow();
    });
    QLineEdit* e = d->header->editor(column);
    const QPoint at = e ? e->mapToGlobal(QPoint(0, e->height())) : mapToGlobal(QPoint(0, 0));
    const int w = std::max(e ? e->width() : 0, 220);
    const int rowH = popup->list()->sizeHintForRow(0) > 0 ? popup->list()->sizeHintForRow(0) : 18;
    // The popup sits under the editor and is at least 220 px wide. It shows up to 16 rows plus 6
    // px, using 18 px per row when the list gives no row height.
    const int h = std::min(model->rowCount(), 16) * rowH + 6;
    popup->setGeometry(at.x(), at.y(), w, h);
    popup->show();
    // Focus goes to the list so that arrow keys and Enter choose a value.
    popup->list()->setFocus();
}

}  // namespace cribanel
