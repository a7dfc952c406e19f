// The grid's navigator bar: first, prior, next and last record, the
// "Registro N de M" counter and the button that clears the filter row.
#include "datagrid.h"

#include "datagrid_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

namespace cribanel {

// Builds the bar left to right in creation order: four move buttons, a disabled append button,
// five hidden buttons, the record counter, then a stretch that pushes the clear-filters button to
// the right edge. The move buttons only call moveTo, which clamps the row, and updateInfo later
// finds them again by object name to enable or disable them.
void DataGrid::Private::buildNavigator()
{
    navigator = new QWidget(q);
    navigator->setObjectName(QStringLiteral("navigator"));
    auto* nav = new QHBoxLayout(navigator);
    nav->setContentsMargins(2, 1, 2, 1);
    nav->setSpacing(1);
    // Each button is parented to the bar and added to the layout at once, so layout order equals
    // call order; the pointer is returned so the caller can connect it.
    auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(navigator);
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
    // These five are created disabled and hidden, so they take no room in the layout but can still
    // be found by object name.
    struct Hidden { const char* name; const char* text; const char* tip; };
    for (const Hidden& h : {Hidden{"navInsert", "Ins", "Insertar"}, Hidden{"navDelete", "−", "Eliminar"},
                            Hidden{"navEdit", "✎", "Editar"}, Hidden{"navPost", "✓", "Guardar"},
                            Hidden{"navCancel", "✕", "Cancelar"}}) {
        QToolButton* b = button(h.name, QString::fromUtf8(h.text), QString::fromUtf8(h.tip));
        b->setEnabled(false);
        b->setVisible(false);
    }
    // Counter text is filled by updateInfo; until then the label is empty.
    info = new QLabel(navigator);
    info->setObjectName(QStringLiteral("recordInfo"));
    nav->addSpacing(8);
    nav->addWidget(info);
    nav->addStretch(1);
    clearButton = new QToolButton(navigator);
    clearButton->setObjectName(QStringLiteral("clearFilters"));
    clearButton->setText(QStringLiteral("Quitar filtros"));
    clearButton->setToolTip(QStringLiteral("Borra todas las condiciones de la fila de filtro"));
    clearButton->setAutoRaise(true);
    nav->addWidget(clearButton);

    // The last-row lambda passes -1 on an empty view, which is harmless because moveTo returns
    // early when the view is empty.
    QObject::connect(first, &QToolButton::clicked, q, [this] { moveTo(0); });
    QObject::connect(last, &QToolButton::clicked, q, [this] { moveTo(int(view.size()) - 1); });
    // With no current index both prior and next go to row 0; at the ends moveTo clamps, so prior
    // on row 0 stays on row 0 and next on the last row stays there.
    QObject::connect(prior, &QToolButton::clicked, q, [this] {
        const QModelIndex c = table->currentIndex();
        moveTo(c.isValid() ? c.row() - 1 : 0);
    });
    QObject::connect(next, &QToolButton::clicked, q, [this] {
        const QModelIndex c = table->currentIndex();
        moveTo(c.isValid() ? c.row() + 1 : 0);
    });
    QObject::connect(clearButton, &QToolButton::clicked, q, &DataGrid::clearFilters);
}

// Shows the 1-based current row and the view size in the grid's locale, e.g. current row 4 of 120
// gives "Registro 5 de 120". With no rows, or no current row, N is 0. The move buttons are enabled
// only when the view has rows. The clear button is enabled when any column's filter text is
// non-blank after trimming.
void DataGrid::Private::updateInfo()
{
    // Returns early when the bar has not been built yet; buildNavigator sets info together with
    // navigator and clearButton, so those are non-null once this passes.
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

// Makes viewRow current and selects its whole row, keeping the current column, then scrolls to it.
// Out-of-range rows are clamped, e.g. moveTo(12) on a 10-row view lands on row 9.
void DataGrid::Private::moveTo(int viewRow)
{
    // Needed before std::clamp: with an empty view the upper bound would be -1, below the lower
    // bound 0, which std::clamp does not allow.
    if (view.empty() || cols.empty())
        return;
    viewRow = std::clamp(viewRow, 0, int(view.size()) - 1);
    const QModelIndex cur = table->currentIndex();
    const QModelIndex idx = model->index(viewRow, cur.isValid() ? cur.column() : 0);
    table->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(idx);
}

}  // namespace cribanel
