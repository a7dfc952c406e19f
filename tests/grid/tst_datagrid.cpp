// The DataGrid widget: filter row, drop-down values, sorting, selection,
// navigator, "<Sin datos>", what copy/export/print read, columns, binding.
#include "grid/datagrid.h"
#include "grid/filtercondition.h"
#include "grid/vectordataset.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QDate>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace cribanel;
using cribanel::test::VectorDataSet;

namespace {

// Logical column indices in field order. Columns come from the fields in the same order, so one
// value addresses both the grid column and the data set column.
enum Col { Nombre, Edad, Alta, Grupo, Activo, Status };

// Six fields, one of each type the grid sorts and filters by (text, float, date, integer,
// boolean), plus a second text column.
QList<FieldDef> studentFields()
{
    return {{"Nombre", FieldType::Text, 30}, {"Edad", FieldType::Float, 0},   {"Alta", FieldType::Date, 0},
            {"Grupo", FieldType::Integer, 0}, {"Activo", FieldType::Boolean, 0}, {"Status", FieldType::Text, 15}};
}

// The eight rows are chosen so that every filter and sort case meets ties, nulls, case and accent
// variants. Row 4 has no name, row 2 no age, row 3 no date, row 5 no boolean, and row 6 an empty
// status and a negative group.
QList<QVariantList> studentRows()
{
    // A default QVariant is invalid, and the grid treats it as a NULL cell. An empty string, as in
    // row 6, is a different value.
    const QVariant null;
    return {
        {"José Pérez", 17.5, QDate(2018, 2, 1), 10, true, "BAJA"},
        {"jose luis", 30.0, QDate(2017, 12, 31), 2, false, "CURSO"},
        {"Ana Núñez", null, QDate(2018, 2, 2), 10, true, "ACREDITADO"},
        {"Peña Ruiz", 45.25, null, 9, false, "BAJA"},
        {null, 19.0, QDate(2018, 5, 5), 100, true, "CURSO"},
        {"ángel", 17.5, QDate(2018, 2, 1), 2, null, "baja"},
        {"Pena Diaz", 64.0, QDate(2019, 1, 1), -1, true, ""},
        {"Óscar", 17.5, QDate(2018, 2, 1), 10, false, "CURSO"},
    };
}

// Each test builds its own Fixture, so filters, sort and selection never leak from one test into
// the next.
struct Fixture {
    // The members are destroyed in reverse order: the tester first, then the grid, then the data
    // set the grid points at.
    VectorDataSet ds{studentFields(), studentRows()};
    DataGrid grid;
    // In QtTest mode any breach of the item-model rules becomes a test failure, checked on every
    // change the test makes.
    QAbstractItemModelTester tester;

    // The tester is attached before the data set and columns are set, so the model's signals
    // during binding are checked too.
    Fixture() : tester(grid.tableView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        // A fixed locale keeps filter texts and number and date parsing independent of the machine
        // running the tests.
        grid.setLocale(QLocale::c());
        grid.resize(900, 400);
        grid.setDataSet(&ds);
        // Without this the bound grid would have no columns to show, filter or sort.
        grid.createColumnsFromFields();
    }
    // Maps each view row to its data set row, so assertions name fixture rows whatever the current
    // sort and filter.
    QList<int> dataRows() const
    {
        QList<int> out;
        for (int i = 0; i < grid.viewRowCount(); ++i)
            out << grid.dataRow(i);
        return out;
    }
    // Clears every filter first, so each call tests one condition alone. applyFiltersNow skips the
    // pause that typed text waits for.
    QList<int> filtered(int col, const QString& text)
    {
        grid.clearFilters();
        grid.setFilterText(col, text);
        grid.applyFiltersNow();
        return dataRows();
    }
    QHeaderView* header() const { return grid.tableView()->horizontalHeader(); }
    // The centre of the row's first cell, in viewport coordinates, which is where mouse events for
    // that row are sent.
    QPoint rowCenter(int viewRow) const
    {
        QTableView* v = grid.tableView();
        return v->visualRect(v->model()->index(viewRow, 0)).center();
    }
};

}  // namespace

// QtTest runs the private slots in declaration order. Each `_data` slot feeds rows to the slot of
// the same name without the suffix.
class TstDataGrid : public QObject {
    Q_OBJECT
private slots:
    void filterRowMatchesEachConditionByType();
    void filtersCombineAndClear();
    void typingFiltersAfterAPause();
    void typingKeepsTheEditedColumnInView_data();
    void typingKeepsTheEditedColumnInView();
    void invalidConditionKeepsNoRowAndSaysWhy();
    void dropDownOffersValuesOfTheOtherFilters();
    void dropDownChoosingAValueFilters();
    void sortsStablyByType_data();
    void sortsStablyByType();
    void headerClicksCycleAscendingDescendingNone();
    void selectionByApi();
    void selectionByMouseAndKeys();
    void selectionFollowsRowsThroughSortAndFilter();
    void navigatorBar();
    void recordCountUsesThousandsSeparators();
    void emptyGridSaysSinDatos();
    void viewRowsAndSelectedRowsForOutput();
    void columnsFromFieldsAndDeclared();
    void detachCloseAndDelete();
    void followsDataSetChanges();
    void contextMenuOnRows();
    void screenshot();
};

// Every filter text is parsed with FilterCondition directly, and the grid's result must equal that
// condition applied row by row.
void TstDataGrid::filterRowMatchesEachConditionByType()
{
    Fixture f;
    const QList<QPair<int, QStringList>> cases = {
        {Nombre, {"jose", "JOSÉ", "=jose luis", "<>jose luis", "=", "<>", ">m", "<=jose", "nunez", "pena", "=PEÑA RUIZ", "ez"}},
        {Edad, {"17", "=17.5", "<>17.5", ">19", ">=19", "<30", "=", "<>", "5"}},
        {Alta, {"2018", "=01/02/2018", ">01/02/2018", "<=31/12/2017", "=", "<>", "02/2018"}},
        {Grupo, {"10", "=10", ">9", "<2", "<>10", "1"}},
        {Activo, {"=Verdadero", "=Falso", "<>Falso", "=", "verd", "fal"}},
        {Status, {"baja", "=BAJA", "=", "<>", "<>baja", ">c"}},
    };
    // This must be the same locale the Fixture gave the grid, or dates like 01/02/2018 could parse
    // differently on the two sides.
    const QLocale c = QLocale::c();
    for (const auto& [col, filters] : cases) {
        for (const QString& text : filters) {
            // The column type decides how the text parses, so ">19" compares numbers on Edad and
            // text on Nombre.
            const FilterCondition cond = FilterCondition::parse(text, f.grid.columnType(col), c);
            QList<int> expected;
            for (int r = 0; r < f.ds.rowCount(); ++r)
                if (cond.matches(f.ds.value(r, col), c))
                    expected << r;
            // Every case keeps some rows and drops others.
            QVERIFY2(expected.size() > 0 && expected.size() < f.ds.rowCount(), qPrintable(text));
            // `filtered` returns data rows in view order. With no sort that is ascending, the same
            // order `expected` was built in.
            QCOMPARE(f.filtered(col, text), expected);
        }
    }
    // A few spelled out.
    QCOMPARE(f.filtered(Nombre, "jose"), (QList<int>{0, 1}));
    // "=" alone matches an empty cell: only row 4 has no name.
    QCOMPARE(f.filtered(Nombre, "="), (QList<int>{4}));
    // Ages above 19 are 30, 45.25 and 64, so rows 1, 3 and 6. Row 4 is exactly 19 and row 2 is
    // NULL.
    QCOMPARE(f.filtered(Edad, ">19"), (QList<int>{1, 3, 6}));
    // Grupo compares as a number: the three 10s and the 100 pass, while 9 and 2 do not.
    QCOMPARE(f.filtered(Grupo, ">9"), (QList<int>{0, 2, 4, 7}));
    // The dates after 1 February 2018 are in rows 2 (2 February), 4 (May) and 6 (2019). Rows 0, 5
    // and 7 are equal to it, not after it.
    QCOMPARE(f.filtered(Alta, ">01/02/2018"), (QList<int>{2, 4, 6}));
    // The match ignores case, so "baja" in row 5 counts along with the two "BAJA".
    QCOMPARE(f.filtered(Status, "=baja"), (QList<int>{0, 3, 5}));
}

// Conditions on several columns must all hold. The clear button is enabled only while some
// condition exists.
void TstDataGrid::filtersCombineAndClear()
{
    Fixture f;
    // Internal widgets are found by object name, so those names are part of what the tests rely
    // on.
    auto* clear = f.grid.findChild<QToolButton*>(QStringLiteral("clearFilters"));
    QVERIFY(clear);
    QVERIFY(!clear->isEnabled());
    f.grid.setFilterText(Status, QStringLiteral("curso"));
    f.grid.setFilterText(Grupo, QStringLiteral(">=10"));
    f.grid.applyFiltersNow();
    // "curso" (contains) keeps rows 1, 4 and 7. ">=10" then drops row 1 (group 2), leaving 4 and
    // 7.
    QCOMPARE(f.dataRows(), (QList<int>{4, 7}));
    QCOMPARE(f.grid.filterText(Grupo), QStringLiteral(">=10"));
    QVERIFY(clear->isEnabled());
    // The editor name carries the column index: filter5 is Status.
    auto* editor = f.grid.findChild<QWidget*>(QStringLiteral("filterRow"))->findChild<QLineEdit*>(QStringLiteral("filter5"));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("curso"));

    // Clicking the button must clear the stored conditions, the editors' text and the button's own
    // enabled state.
    clear->click();
    QCOMPARE(f.grid.viewRowCount(), 8);
    QVERIFY(f.grid.filterText(Status).isEmpty());
    QVERIFY(editor->text().isEmpty());
    QVERIFY(!clear->isEnabled());
}

// Shown and exposed so that geometry, focus and timers behave as they would for a user.
void TstDataGrid::typingFiltersAfterAPause()
{
    Fixture f;
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    QWidget* row = f.grid.findChild<QWidget*>(QStringLiteral("filterRow"));
    QVERIFY(row);
    QList<QLineEdit*> editors = row->findChildren<QLineEdit*>();
    // One editor per column.
    QCOMPARE(editors.size(), 6);
    QLineEdit* nombre = row->findChild<QLineEdit*>(QStringLiteral("filter0"));
    // The editor sits under its column's header.
    QCOMPARE(nombre->mapTo(&f.grid, QPoint(0, 0)).x(),
             f.header()->mapTo(&f.grid, QPoint(f.header()->sectionViewportPosition(0), 0)).x());
    // The editor starts below the top of the header, leaving the caption band above it for sort
    // clicks.
    QVERIFY(nombre->mapTo(f.header(), QPoint(0, 0)).y() > 0);

    QTest::keyClicks(nombre, QStringLiteral("jose"));
    QCOMPARE(f.grid.viewRowCount(), 8);  // not yet: it waits for a pause
    // QTRY_COMPARE polls while the event loop runs, so the delayed filter timer gets to fire.
    QTRY_COMPARE(f.grid.viewRowCount(), 2);
    QCOMPARE(f.grid.filterText(Nombre), QStringLiteral("jose"));
    // Two rows are left, and the current record is the first of them.
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 1 de 2"));

    // Emptying the editor removes the condition.
    nombre->setFocus();
    // Ctrl+A selects the whole text, so the Backspace that follows empties the editor.
    QTest::keyClick(nombre, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(nombre, Qt::Key_Backspace);
    QTRY_COMPARE(f.grid.viewRowCount(), 8);

    // Enter applies at once; Alt+Down opens the column's values.
    QLineEdit* status = row->findChild<QLineEdit*>(QStringLiteral("filter5"));
    QTest::keyClicks(status, QStringLiteral("=curso"));
    QTest::keyClick(status, Qt::Key_Return);
    // Return applies at once, with no QTRY: "=curso" matches rows 1, 4 and 7 exactly, ignoring
    // case.
    QCOMPARE(f.grid.viewRowCount(), 3);
    QTest::keyClick(status, Qt::Key_Down, Qt::AltModifier);
    // The values popup is a child frame named filterValues.
    auto* popup = f.grid.findChild<QFrame*>(QStringLiteral("filterValues"));
    QVERIFY(popup);
    popup->close();

    // The editors follow the columns when the grid scrolls sideways.
    f.grid.resize(300, 300);
    QScrollBar* bar = f.grid.tableView()->horizontalScrollBar();
    // The scroll range is set after layout, so it is polled for.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // Grupo and Status lie at the right end, so they are on screen after scrolling fully right.
    for (int col : {Grupo, Status}) {
        QLineEdit* e = row->findChild<QLineEdit*>(QStringLiteral("filter%1").arg(col));
        // The editor's x in the header equals the section's viewport position, which shifts with
        // the scroll offset.
        QCOMPARE(e->mapTo(f.header(), QPoint(0, 0)).x(), f.header()->sectionViewportPosition(col));
        QCOMPARE(e->width(), f.header()->sectionSize(col));
    }
}

// Each case filters to three rows. "curso" on Status keeps 1, 4 and 7; "=10" on Grupo keeps 0, 2
// and 7.
void TstDataGrid::typingKeepsTheEditedColumnInView_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("last column") << int(Status) << QStringLiteral("curso") << 3;
    QTest::newRow("middle column") << int(Grupo) << QStringLiteral("=10") << 3;
}

void TstDataGrid::typingKeepsTheEditedColumnInView()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(int, rowsLeft);
    Fixture f;
    // A narrow grid, so even the middle column needs a horizontal scroll to reach.
    f.grid.resize(260, 300);
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    QTableView* table = f.grid.tableView();
    QScrollBar* bar = table->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Scrolled right so that the column starts at the left edge of the rows.
    bar->setValue(std::min(bar->maximum(), f.header()->sectionPosition(column)));
    const int scrolled = bar->value();
    // Without a real scroll offset, the checks below could not catch the view jumping back.
    QVERIFY(scrolled > 0);
    QLineEdit* e = f.grid.findChild<QWidget*>(QStringLiteral("filterRow"))
                       ->findChild<QLineEdit*>(QStringLiteral("filter%1").arg(column));
    QVERIFY(e && e->isVisible());
    // Recorded in grid coordinates, so any movement of the editor or the view shows up as a
    // different point.
    const QPoint at = e->mapTo(&f.grid, e->rect().center());

    QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center());
    // One key at a time, with the scroll checked after each key and not only at the end.
    for (const QChar ch : typed) {
        QTest::keyClicks(e, QString(ch));
        QCOMPARE(bar->value(), scrolled);
    }
    QTRY_COMPARE(f.grid.viewRowCount(), rowsLeft);
    // Gives any layout posted after the refilter a chance to run before the final checks.
    QTest::qWait(50);
    // The view and the editor stay where the user was typing.
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(e->isVisible());
    QVERIFY(e->hasFocus());
    QCOMPARE(e->text(), typed);
    // The editor must sit at the same place in the grid as before the rows changed.
    QCOMPARE(e->mapTo(&f.grid, e->rect().center()), at);
    QCOMPARE(e->mapTo(f.header(), QPoint(0, 0)).x(), f.header()->sectionViewportPosition(column));

    // A click right after lands in the intended column: on the editor, and in
    // the rows below it.
    QWidget* hit = f.grid.childAt(at);
    // childAt may return a widget inside the line edit, so descendants count as a hit too.
    QVERIFY(hit == e || e->isAncestorOf(hit));
    // Same x as the editor and the y of the first row, so the click should land in the edited
    // column.
    const QPoint inRows(table->viewport()->mapFrom(&f.grid, at).x(), f.rowCenter(0).y());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, inRows);
    QCOMPARE(table->indexAt(inRows).column(), column);
    QCOMPARE(table->currentIndex().row(), 0);
    QCOMPARE(bar->value(), scrolled);
}

// An unparsable condition matches no row instead of being ignored, and the editor shows the error.
void TstDataGrid::invalidConditionKeepsNoRowAndSaysWhy()
{
    Fixture f;
    f.grid.setFilterText(Edad, QStringLiteral(">abc"));
    f.grid.applyFiltersNow();
    QCOMPARE(f.grid.viewRowCount(), 0);
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 0 de 0"));
    auto* e = f.grid.findChild<QLineEdit*>(QStringLiteral("filter1"));
    QCOMPARE(e->toolTip(), QStringLiteral("«abc» no es un número válido."));
    // A tinted base colour marks the bad editor. It must go away once a valid condition replaces
    // the text.
    QCOMPARE(e->palette().color(QPalette::Base), QColor(255, 214, 214));
    f.grid.setFilterText(Edad, QStringLiteral(">20"));
    f.grid.applyFiltersNow();
    // Ages above 20 are 30, 45.25 and 64.
    QCOMPARE(f.grid.viewRowCount(), 3);
    QVERIFY(e->palette().color(QPalette::Base) != QColor(255, 214, 214));
}

// The drop-down values are counted from the rows that pass every filter except the column's own.
void TstDataGrid::dropDownOffersValuesOfTheOtherFilters()
{
    Fixture f;
    using V = DataGrid::FilterValue;
    // Each value is flattened to "text|filterText|count" so a whole list compares in one step.
    auto summary = [](const QList<V>& values) {
        QStringList out;
        for (const V& v : values)
            out << QStringLiteral("%1|%2|%3").arg(v.text, v.filterText).arg(v.count);
        return out;
    };
    // Case and accents group values; the empty cells come first; sort order of the type.
    QCOMPARE(summary(f.grid.filterValues(Status)),
             (QStringList{"(Vacías)|=|1", "ACREDITADO|=ACREDITADO|1", "BAJA|=BAJA|3", "CURSO|=CURSO|3"}));
    // Groups sort as numbers (-1, 2, 9, 10, 100). 2 has two rows (1, 5) and 10 has three (0, 2,
    // 7).
    QCOMPARE(summary(f.grid.filterValues(Grupo)),
             (QStringList{"-1|=-1|1", "2|=2|2", "9|=9|1", "10|=10|3", "100|=100|1"}));
    // Row 2's NULL age makes "(Vacías)" the first entry, with "=" as its filter.
    QCOMPARE(summary(f.grid.filterValues(Edad)).first(), QStringLiteral("(Vacías)|=|1"));
    // Row 3's NULL date takes slot 0, so the earliest real date, 31/12/2017, is second.
    QCOMPARE(summary(f.grid.filterValues(Alta)).at(1), QStringLiteral("31/12/2017|=31/12/2017|1"));

    // Only rows passing the other columns' filters count; the column's own filter does not.
    f.grid.setFilterText(Activo, QStringLiteral("=Verdadero"));
    f.grid.setFilterText(Status, QStringLiteral("=BAJA"));
    f.grid.applyFiltersNow();
    QCOMPARE(f.dataRows(), (QList<int>{0}));
    // Status values are counted over rows 0, 2, 4 and 6 only. Their statuses BAJA, ACREDITADO,
    // CURSO and "" give one row each.
    QCOMPARE(summary(f.grid.filterValues(Status)),
             (QStringList{"(Vacías)|=|1", "ACREDITADO|=ACREDITADO|1", "BAJA|=BAJA|1", "CURSO|=CURSO|1"}));
    // Activo values are counted over rows 0, 3 and 5 (the BAJA rows). Their true, false and NULL
    // give one each.
    QCOMPARE(summary(f.grid.filterValues(Activo)),
             (QStringList{"(Vacías)|=|1", "Falso|=Falso|1", "Verdadero|=Verdadero|1"}));
}

// Each listed value's filterText, applied alone, must keep exactly the count the list shows.
void TstDataGrid::dropDownChoosingAValueFilters()
{
    Fixture f;
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    // Each value's filter keeps exactly its count of rows.
    for (int col : {Nombre, Edad, Alta, Grupo, Activo, Status}) {
        // Cleared before each column's values are read, since the counts depend on the other
        // columns' filters.
        f.grid.clearFilters();
        for (const DataGrid::FilterValue& v : f.grid.filterValues(col)) {
            QCOMPARE(f.filtered(col, v.filterText).size(), v.count);
        }
    }
    f.grid.clearFilters();

    // Through the drop-down list under the editor.
    f.grid.showFilterValues(Status);
    auto* popup = f.grid.findChild<QFrame*>(QStringLiteral("filterValues"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    QListView* list = popup->findChild<QListView*>();
    QAbstractItemModelTester listTester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list->model()->rowCount(), 5);
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("(Todos)"));
    QCOMPARE(list->model()->index(3, 0).data().toString(), QStringLiteral("BAJA  (3)"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 0)).center());
    QCOMPARE(f.grid.filterText(Status), QStringLiteral("=BAJA"));
    QCOMPARE(f.dataRows(), (QList<int>{0, 3, 5}));
    // After a choice the popup is no longer found under the grid. This is polled because that may
    // not happen at once.
    QTRY_VERIFY(!f.grid.findChild<QFrame*>(QStringLiteral("filterValues")));

    // "(Todos)" removes the column's condition.
    f.grid.showFilterValues(Status);
    popup = f.grid.findChild<QFrame*>(QStringLiteral("filterValues"));
    QVERIFY(popup);
    list = popup->findChild<QListView*>();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(f.grid.viewRowCount(), 8);
}

// Each list is the data rows in view order. Stability shows where values tie.
void TstDataGrid::sortsStablyByType_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("ascending");
    QTest::addColumn<QList<int>>("descending");
    // Empty cells first; equal values keep the data order in both directions.
    QTest::newRow("float") << int(Edad) << QList<int>{2, 0, 5, 7, 4, 1, 3, 6} << QList<int>{6, 3, 1, 4, 0, 5, 7, 2};
    // As numbers 9 comes before 10 and 100 after 10. Ties 2 (rows 1, 5) and 10 (rows 0, 2, 7) stay
    // in data order.
    QTest::newRow("integer as number") << int(Grupo) << QList<int>{6, 1, 5, 3, 0, 2, 7, 4}
                                       << QList<int>{4, 0, 2, 7, 3, 1, 5, 6};
    QTest::newRow("date") << int(Alta) << QList<int>{3, 1, 0, 5, 7, 2, 4, 6} << QList<int>{6, 4, 2, 0, 5, 7, 1, 3};
    // Case and accents ignored, ñ after n.
    QTest::newRow("text") << int(Nombre) << QList<int>{4, 2, 5, 1, 0, 7, 6, 3} << QList<int>{3, 6, 7, 0, 1, 5, 2, 4};
    // Row 6's empty status sorts first. BAJA, BAJA and baja (rows 0, 3, 5) tie, and so do the
    // three CURSO.
    QTest::newRow("text equal ignoring case") << int(Status) << QList<int>{6, 2, 0, 3, 5, 1, 4, 7}
                                              << QList<int>{1, 4, 7, 0, 3, 5, 2, 6};
    // NULL (row 5), then false (1, 3, 7), then true (0, 2, 4, 6).
    QTest::newRow("boolean") << int(Activo) << QList<int>{5, 1, 3, 7, 0, 2, 4, 6} << QList<int>{0, 2, 4, 6, 1, 3, 7, 5};
}

// Checks the sort alone in both directions, then with a filter, then with the sort removed.
void TstDataGrid::sortsStablyByType()
{
    QFETCH(int, column);
    QFETCH(QList<int>, ascending);
    QFETCH(QList<int>, descending);
    Fixture f;
    f.grid.sortByColumn(column, Qt::AscendingOrder);
    QCOMPARE(f.dataRows(), ascending);
    QCOMPARE(f.grid.sortColumn(), column);
    f.grid.sortByColumn(column, Qt::DescendingOrder);
    QCOMPARE(f.dataRows(), descending);
    // Sorted and filtered together.
    f.grid.setFilterText(Activo, QStringLiteral("<>Falso"));
    f.grid.applyFiltersNow();
    QList<int> kept;
    for (int r : descending)
        if (f.ds.value(r, Activo).toBool() || !f.ds.value(r, Activo).isValid())
            kept << r;
    QCOMPARE(f.dataRows(), kept);
    // std::nullopt removes the sort, so rows go back to data order: the kept rows sorted by index.
    f.grid.sortByColumn(column, std::nullopt);
    std::sort(kept.begin(), kept.end());
    QCOMPARE(f.dataRows(), kept);
    QCOMPARE(f.grid.sortColumn(), -1);
}

// Three clicks on one caption cycle through ascending, descending and no sort.
void TstDataGrid::headerClicksCycleAscendingDescendingNone()
{
    Fixture f;
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    QHeaderView* h = f.header();
    // y = 6 hits the caption band at the top of the header, above the filter editor.
    const QPoint onCaption(h->sectionViewportPosition(Grupo) + 10, 6);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, onCaption);
    QCOMPARE(f.grid.sortOrder(), std::optional<Qt::SortOrder>(Qt::AscendingOrder));
    QCOMPARE(h->sortIndicatorSection(), int(Grupo));
    // Ascending by group puts row 6 (group -1) first.
    QCOMPARE(f.grid.dataRow(0), 6);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, onCaption);
    QCOMPARE(f.grid.sortOrder(), std::optional<Qt::SortOrder>(Qt::DescendingOrder));
    // Descending puts row 4 (group 100) first.
    QCOMPARE(f.grid.dataRow(0), 4);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, onCaption);
    QCOMPARE(f.grid.sortOrder(), std::nullopt);
    QCOMPARE(f.dataRows(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Another column starts again at ascending.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, onCaption);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(Edad) + 10, 6));
    QCOMPARE(f.grid.sortColumn(), int(Edad));
    QCOMPARE(f.grid.sortOrder(), std::optional<Qt::SortOrder>(Qt::AscendingOrder));
}

void TstDataGrid::selectionByApi()
{
    Fixture f;
    QVERIFY(f.grid.selectedViewRows().isEmpty());
    QCOMPARE(f.grid.selectedRows()->rowCount(), 0);
    // Duplicates and out-of-range rows (99, -1) are dropped, and the result comes back in
    // ascending view order.
    f.grid.selectViewRows({5, 1, 3, 1, 99, -1});
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{1, 3, 5}));
    // Whole rows are selected.
    QVERIFY(f.grid.tableView()->selectionModel()->isRowSelected(3, QModelIndex()));
    // Rows are selected in whole, and the view does not start editing cells.
    f.grid.selectAllRows();
    QCOMPARE(f.grid.selectedViewRows().size(), 8);
    f.grid.selectViewRows({});
    QVERIFY(f.grid.selectedViewRows().isEmpty());
    QCOMPARE(f.grid.tableView()->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(f.grid.tableView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(f.grid.tableView()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TstDataGrid::selectionByMouseAndKeys()
{
    Fixture f;
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    QWidget* vp = f.grid.tableView()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, f.rowCenter(0));
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{0}));
    // Ctrl+click toggles a row, so the second Ctrl+click on row 0 removes it.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, f.rowCenter(2));
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{0, 2}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, f.rowCenter(0));
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{2}));
    // A plain click on a selected row reduces the selection to that row alone.
    QTest::mouseClick(vp, Qt::LeftButton, {}, f.rowCenter(2));
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{2}));
    // Shift+click extends from the anchor, row 2, to row 4. Row 4 becomes current, hence "Registro
    // 5 de 8".
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, f.rowCenter(4));
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{2, 3, 4}));
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 5 de 8"));
    QTest::keyClick(f.grid.tableView(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{2, 3, 4, 5}));
    // A plain Down moves from row 5 to 6 and replaces the selection.
    QTest::keyClick(f.grid.tableView(), Qt::Key_Down);
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{6}));
    QTest::keyClick(f.grid.tableView(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.grid.selectedViewRows().size(), 8);
    // Ctrl+C is left to the window's copy command (the selected rows), not taken as one cell.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(f.grid.tableView(), &copy);
    // The key event stays unaccepted, so it can travel on to the parent window.
    QVERIFY(!copy.isAccepted());
}

// The selection is held by data row, so sorting and filtering move it to new view positions.
void TstDataGrid::selectionFollowsRowsThroughSortAndFilter()
{
    Fixture f;
    f.grid.selectViewRows({0, 3});
    // Data rows 0 and 3 land at view positions 4 and 1.
    f.grid.sortByColumn(Edad, Qt::DescendingOrder);  // 6, 3, 1, 4, 0, 5, 7, 2
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{1, 4}));
    auto sel = f.grid.selectedRows();
    QCOMPARE(sel->rowCount(), 2);
    // selectedRows lists rows in view order: data row 3 first, then data row 0.
    QCOMPARE(sel->text(0, Nombre), QStringLiteral("Peña Ruiz"));
    QCOMPARE(sel->text(1, Nombre), QStringLiteral("José Pérez"));
    f.grid.setFilterText(Status, QStringLiteral("=baja"));  // keeps 3, 0, 5
    f.grid.applyFiltersNow();
    // 0 and 5 share age 17.5 and keep data order after 3 (45.25). The selected 3 and 0 are now
    // view rows 0 and 1.
    QCOMPARE(f.dataRows(), (QList<int>{3, 0, 5}));
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{0, 1}));
}

// The navigator both moves the current record and selects it.
void TstDataGrid::navigatorBar()
{
    Fixture f;
    QWidget* nav = f.grid.findChild<QWidget*>(QStringLiteral("navigator"));
    QVERIFY(nav);
    auto button = [&](const char* name) { return nav->findChild<QToolButton*>(QLatin1String(name)); };
    // The editing buttons exist but are hidden and disabled. Append is shown but still disabled.
    for (const char* name : {"navInsert", "navDelete", "navEdit", "navPost", "navCancel"}) {
        QVERIFY2(button(name) && button(name)->isHidden() && !button(name)->isEnabled(), name);
    }
    QVERIFY(button("navAppend") && !button("navAppend")->isHidden() && !button("navAppend")->isEnabled());
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 1 de 8"));
    QCOMPARE(nav->findChild<QLabel*>(QStringLiteral("recordInfo"))->text(), f.grid.recordInfo());
    button("navNext")->click();
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 2 de 8"));
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{1}));
    button("navLast")->click();
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 8 de 8"));
    // At the last record, Next does nothing rather than wrap.
    button("navNext")->click();
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 8 de 8"));
    button("navPrior")->click();
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 7 de 8"));
    button("navFirst")->click();
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 1 de 8"));
    // "curso" keeps rows 1, 4 and 7.
    f.grid.setFilterText(Status, QStringLiteral("curso"));
    f.grid.applyFiltersNow();
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 1 de 3"));
    // Nothing to move through.
    QVERIFY(button("navNext")->isEnabled());
    // With no row left, moving is disabled.
    f.grid.setFilterText(Status, QStringLiteral("nadie"));
    f.grid.applyFiltersNow();
    QVERIFY(!button("navNext")->isEnabled());
    QVERIFY(!button("navFirst")->isEnabled());
}

// The record label groups digits by the grid's locale, and it follows a locale change.
void TstDataGrid::recordCountUsesThousandsSeparators()
{
    QList<QVariantList> rows;
    for (int i = 0; i < 1234; ++i)
        rows.append(QVariantList{i});
    VectorDataSet ds({{"N", FieldType::Integer, 0}}, rows);
    DataGrid grid;
    grid.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    grid.setDataSet(&ds);
    grid.createColumnsFromFields();
    QCOMPARE(grid.recordInfo(), QStringLiteral("Registro 1 de 1,234"));
    grid.setLocale(QLocale(QLocale::German, QLocale::Germany));
    grid.selectViewRows({1099});
    // View row 1099 is record 1100. German groups with a dot.
    QCOMPARE(grid.recordInfo(), QStringLiteral("Registro 1.100 de 1.234"));
    // Cells keep numbers without group separators.
    QCOMPARE(grid.viewRows()->text(1099, 0), QStringLiteral("1099"));
}

// Detects the text drawn on an empty grid by counting non-base pixels in a strip 120 px wide at
// the top centre.
void TstDataGrid::emptyGridSaysSinDatos()
{
    Fixture f;
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    QTableView* v = f.grid.tableView();
    auto inkInTopStrip = [&] {
        const QImage img = v->viewport()->grab().toImage();
        const QColor base = v->palette().color(QPalette::Base);
        int ink = 0;
        for (int y = 0; y < 30 && y < img.height(); ++y)
            for (int x = img.width() / 2 - 60; x < img.width() / 2 + 60; ++x)
                if (QColor(img.pixel(x, y)) != base)
                    ++ink;
        return ink;
    };
    // No name contains "no existe", so no row is left.
    f.grid.setFilterText(Nombre, QStringLiteral("no existe"));
    f.grid.applyFiltersNow();
    QCOMPARE(f.grid.viewRowCount(), 0);
    QVERIFY(inkInTopStrip() > 20);
    // The same place is blank when the grid has columns but nothing drew there.
    f.grid.clearColumns();
    f.grid.setDataSet(nullptr);
    f.grid.createColumnsFromFields();
    // With no data set bound, the same strip must still hold drawn text.
    QVERIFY(inkInTopStrip() > 20);
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 0 de 0"));
    // With rows the text is gone: the strip holds the first row's cells only.
    VectorDataSet blank({{"A", FieldType::Text, 5}}, {{QVariant()}, {QVariant()}});
    f.grid.setDataSet(&blank);
    f.grid.createColumnsFromFields();
    // Cleared so that a highlighted current row does not count as ink.
    f.grid.selectViewRows({});
    const QImage img = v->viewport()->grab().toImage();
    int ink = 0;
    // Only dark pixels that are neither base nor mid colour count, so grid lines and light shading
    // are ignored.
    for (int y = 0; y < 30; ++y)
        for (int x = img.width() / 2 - 60; x < img.width() / 2 + 60; ++x)
            if (QColor(img.pixel(x, y)) != v->palette().color(QPalette::Base)
                && QColor(img.pixel(x, y)) != v->palette().color(QPalette::Mid)
                && qGray(img.pixel(x, y)) < 120)
                ++ink;
    QCOMPARE(ink, 0);
}

// viewRows and selectedRows give output the visible columns in display order and the rows in view
// order.
void TstDataGrid::viewRowsAndSelectedRowsForOutput()
{
    Fixture f;
    // The Spanish locale is why the decimal below is written "45,25".
    f.grid.setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    f.grid.setFilterText(Status, QStringLiteral("<>curso"));
    f.grid.applyFiltersNow();
    // "<>curso" keeps 0, 2, 3, 5 and 6. Sorted by age descending, row 2 (NULL) comes last.
    f.grid.sortByColumn(Edad, Qt::DescendingOrder);  // 6, 3, 0, 5, 2
    // Display order: Status moved first; Grupo hidden.
    f.header()->moveSection(f.header()->visualIndex(Status), 0);
    f.header()->hideSection(Grupo);
    f.header()->resizeSection(Nombre, 123);

    // Export column indices follow display order, so Nombre is now 1, Edad 2, Alta 3 and Activo 4.
    auto all = f.grid.viewRows();
    QStringList captions;
    for (const ExportColumn& c : all->columns())
        captions << c.caption;
    QCOMPARE(captions, (QStringList{"Status", "Nombre", "Edad", "Alta", "Activo"}));
    QCOMPARE(all->columns().at(2).type, FieldType::Float);
    // The width the user set on Nombre is carried over.
    QCOMPARE(all->columns().at(1).width, 123);
    QCOMPARE(all->rowCount(), 5);
    // View row 0 is data row 6.
    QCOMPARE(all->text(0, 1), QStringLiteral("Pena Diaz"));
    // Both forms are offered: text formatted by the locale, and the raw value.
    QCOMPARE(all->text(1, 2), QStringLiteral("45,25"));
    QCOMPARE(all->value(1, 2).toDouble(), 45.25);
    QCOMPARE(all->text(2, 3), QStringLiteral("01/02/2018"));
    QCOMPARE(all->value(2, 3).toDate(), QDate(2018, 2, 1));
    QCOMPARE(all->text(2, 4), QStringLiteral("Verdadero"));
    QCOMPARE(all->text(4, 2), QString());  // NULL
    QVERIFY(!all->value(4, 2).isValid());
    QCOMPARE(all->text(0, 0), QString());  // blank status
    QCOMPARE(all->text(9, 0), QString());  // out of range: nothing

    // Selected rows in view order, whatever order they were picked in.
    QCOMPARE(f.grid.selectedRows()->rowCount(), 0);
    // Picked in reverse order but returned in view order: view row 1 (data 3), then view row 4
    // (data 2).
    f.grid.selectViewRows({4, 1});
    auto sel = f.grid.selectedRows();
    QCOMPARE(sel->rowCount(), 2);
    QCOMPARE(sel->columns().size(), 5);
    QCOMPARE(sel->text(0, 1), QStringLiteral("Peña Ruiz"));
    QCOMPARE(sel->text(1, 1), QStringLiteral("Ana Núñez"));
    // A snapshot: later filtering does not change it.
    f.grid.clearFilters();
    QCOMPARE(sel->rowCount(), 2);
    QCOMPARE(sel->text(1, 1), QStringLiteral("Ana Núñez"));
}

// Columns built from fields, then declared by name and bound by name.
void TstDataGrid::columnsFromFieldsAndDeclared()
{
    Fixture f;
    QCOMPARE(f.grid.columnCount(), 6);
    QStringList captions;
    for (int i = 0; i < f.grid.columnCount(); ++i)
        captions << f.grid.columnCaption(i);
    QCOMPARE(captions, (QStringList{"Nombre", "Edad", "Alta", "Grupo", "Activo", "Status"}));
    QCOMPARE(f.grid.tableView()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Alta"));
    QCOMPARE(f.grid.columnType(Alta), FieldType::Date);
    // Numbers are right-aligned.
    QTableView* v = f.grid.tableView();
    // The alignment comes from the model's TextAlignmentRole, and the horizontal part is masked
    // out to compare.
    QCOMPARE(v->model()->index(0, Edad).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    QCOMPARE(v->model()->index(0, Nombre).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
                 & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // Declared columns: bound by name without regard to case, widths kept.
    f.grid.setFilterText(Nombre, QStringLiteral("jose"));
    f.grid.applyFiltersNow();
    // "status" and "EDAD" bind ignoring case. "NoExiste" binds to nothing and shows empty cells. A
    // width of 0 leaves the width to the grid.
    f.grid.setColumns({{"status", 265}, {"EDAD", 0}, {"NoExiste", 80}});
    QCOMPARE(f.grid.columnCount(), 3);
    QCOMPARE(f.grid.columnCaption(0), QStringLiteral("status"));
    QCOMPARE(f.grid.columnCaption(2), QStringLiteral("NoExiste"));
    // Replacing the columns drops the "jose" filter.
    QCOMPARE(f.grid.viewRowCount(), 8);  // new columns, no filters
    QCOMPARE(f.header()->sectionSize(0), 265);
    QCOMPARE(f.header()->sectionSize(2), 80);
    QVERIFY(f.header()->sectionSize(1) >= 40);
    QCOMPARE(f.grid.columnType(1), FieldType::Float);
    QCOMPARE(v->model()->index(0, 0).data().toString(), QStringLiteral("BAJA"));
    QCOMPARE(v->model()->index(0, 1).data().toString(), QStringLiteral("17.5"));
    QCOMPARE(v->model()->index(0, 2).data().toString(), QString());
    // The filter row is rebuilt with one editor per new column.
    QCOMPARE(f.grid.findChild<QWidget*>(QStringLiteral("filterRow"))->findChildren<QLineEdit*>().size(), 3);
    // Widths survive filtering and sorting.
    f.grid.setFilterText(0, QStringLiteral("baja"));
    f.grid.applyFiltersNow();
    f.grid.sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(f.header()->sectionSize(0), 265);
    QCOMPARE(f.grid.viewRowCount(), 3);

    // Declared before the table is bound: default widths follow the fields once bound.
    DataGrid early;
    // Declared with no data set, so column types and default widths are unknown until binding.
    early.setColumns({{"Nombre", 0}, {"Alta", 0}, {"Grupo", 70}});
    const int unboundWidth = early.tableView()->horizontalHeader()->sectionSize(0);
    early.setDataSet(&f.ds);
    QCOMPARE(early.columnType(1), FieldType::Date);
    // Once bound, the Nombre width grows from its unbound default. Grupo keeps its declared 70.
    QVERIFY(early.tableView()->horizontalHeader()->sectionSize(0) > unboundWidth);  // text of 30
    QCOMPARE(early.tableView()->horizontalHeader()->sectionSize(2), 70);

    // Clearing also empties the model, not only the grid's own list.
    f.grid.clearColumns();
    QCOMPARE(f.grid.columnCount(), 0);
    QCOMPARE(v->model()->columnCount(), 0);
    f.grid.createColumnsFromFields();
    QCOMPARE(f.grid.columnCount(), 6);
}

// Unbinding, closing and deleting the data set all leave the declared columns in place, with no
// rows.
void TstDataGrid::detachCloseAndDelete()
{
    Fixture f;
    f.grid.setDataSet(nullptr);
    QVERIFY(f.grid.dataSet() == nullptr);
    QCOMPARE(f.grid.viewRowCount(), 0);
    QCOMPARE(f.grid.columnCount(), 6);
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 0 de 0"));
    QCOMPARE(f.grid.viewRows()->rowCount(), 0);
    QCOMPARE(f.grid.viewRows()->columns().size(), 6);
    f.grid.setDataSet(&f.ds);
    QCOMPARE(f.grid.viewRowCount(), 8);

    // A query that fails to open leaves its grid with the old columns and no rows.
    f.ds.close();
    QCOMPARE(f.grid.viewRowCount(), 0);
    QCOMPARE(f.grid.columnCount(), 6);
    // A new result: the declared columns bind to the new fields; rebuilding makes new ones.
    f.ds.replace({{"Otro", FieldType::Text, 5}, {"nombre", FieldType::Text, 10}}, {{"x", "Eva"}, {"y", "Leo"}});
    QCOMPARE(f.grid.viewRowCount(), 2);
    QCOMPARE(f.grid.viewRows()->text(1, Nombre), QStringLiteral("Leo"));
    QCOMPARE(f.grid.viewRows()->text(1, Edad), QString());
    // Rebuilding drops the old columns for one per new field.
    f.grid.createColumnsFromFields();
    QCOMPARE(f.grid.columnCount(), 2);
    QCOMPARE(f.grid.columnCaption(0), QStringLiteral("Otro"));

    // The data set goes away under the grid.
    auto* temp = new VectorDataSet({{"A", FieldType::Integer, 0}}, {{1}, {2}});
    f.grid.setDataSet(temp);
    f.grid.createColumnsFromFields();
    f.grid.selectAllRows();
    // Deleting the data set unbinds it: no rows, the pointer cleared, and the column kept.
    delete temp;
    QVERIFY(f.grid.dataSet() == nullptr);
    QCOMPARE(f.grid.viewRowCount(), 0);
    QCOMPARE(f.grid.columnCount(), 1);
}

void TstDataGrid::followsDataSetChanges()
{
    Fixture f;
    // Appended rows show at once, and the current record stays the first.
    f.ds.appendRow({"Nuevo", 50.0, QDate(2020, 1, 1), 3, true, "CURSO"});
    QCOMPARE(f.grid.viewRowCount(), 9);
    QCOMPARE(f.grid.recordInfo(), QStringLiteral("Registro 1 de 9"));
    f.ds.setValue(8, Nombre, QStringLiteral("Nueva"));
    QCOMPARE(f.grid.viewRows()->text(8, Nombre), QStringLiteral("Nueva"));

    // With a filter the grid catches up once the change settles.
    f.grid.setFilterText(Status, QStringLiteral("=curso"));
    f.grid.applyFiltersNow();
    // "=curso" keeps rows 1, 4 and 7 plus the new row 8.
    QCOMPARE(f.grid.viewRowCount(), 4);
    f.ds.appendRow({"Otra", 1.0, QVariant(), 1, true, "CURSO"});
    f.ds.setValue(1, Status, QStringLiteral("BAJA"));
    // Row 9 joins and row 1 leaves (now BAJA). QTRY waits, since with a filter active the grid
    // updates later.
    QTRY_COMPARE(f.dataRows(), (QList<int>{4, 7, 8, 9}));
    // Four CURSO rows now pass, and the drop-down count agrees.
    QCOMPARE(f.grid.filterValues(Status).last().count, 4);

    // Suspended notifications: one refresh at the end.
    f.ds.disableControls();
    for (int i = 0; i < 5; ++i)
        f.ds.appendRow({"Lote", 1.0, QVariant(), 1, true, "CURSO"});
    QCOMPARE(f.grid.viewRowCount(), 4);
    f.ds.enableControls();
    // The five new CURSO rows join the four already kept.
    QCOMPARE(f.grid.viewRowCount(), 9);
    QCOMPARE(f.grid.filterText(Status), QStringLiteral("=curso"));  // filters stay
}

// Right-clicking a row decides the selection before the menu opens.
void TstDataGrid::contextMenuOnRows()
{
    Fixture f;
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    QMenu menu;
    menu.addAction(QStringLiteral("Copiar"));
    f.grid.setContextMenu(&menu);
    QCOMPARE(f.grid.contextMenu(), &menu);
    f.grid.selectViewRows({0, 1});
    QWidget* vp = f.grid.tableView()->viewport();
    // On a selected row the selection stays.
    QContextMenuEvent onSelected(QContextMenuEvent::Mouse, f.rowCenter(1), vp->mapToGlobal(f.rowCenter(1)));
    // A context event sent straight to the viewport, at a row's centre, stands in for the right
    // click.
    QApplication::sendEvent(vp, &onSelected);
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{0, 1}));
    menu.hide();
    // On another row that row becomes the selection.
    QContextMenuEvent onOther(QContextMenuEvent::Mouse, f.rowCenter(3), vp->mapToGlobal(f.rowCenter(3)));
    QApplication::sendEvent(vp, &onOther);
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(f.grid.selectedViewRows(), (QList<int>{3}));
    menu.hide();
}

void TstDataGrid::screenshot()
{
    // Set CRIBANEL_GRID_SHOT to a file name to keep a picture of a grid in use.
    Fixture f;
    // The filter, sort and selection below give the picture a sort arrow, filter text and
    // highlighted rows.
    f.grid.resize(760, 300);
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    f.grid.setFilterText(Activo, QStringLiteral("<>Falso"));
    f.grid.applyFiltersNow();
    f.grid.sortByColumn(Edad, Qt::AscendingOrder);
    f.grid.selectViewRows({1, 2});
    const QImage img = f.grid.grab().toImage();
    QVERIFY(!img.isNull());
    const QString file = qEnvironmentVariable("CRIBANEL_GRID_SHOT");
    // Images are written only when the variable is set. The asserts after this block run every
    // time.
    if (!file.isEmpty()) {
        QVERIFY(img.save(file));
        // The header band, four times larger, to check the sort arrow and the editors.
        const int h = f.header()->height();
        // Only the header's height is copied, over the first 420 px.
        QVERIFY(img.copy(0, 0, 420, h).scaled(420 * 4, h * 4).save(file + QStringLiteral(".header.png")));
        // The "nadie" filter leaves no row, for a picture of the empty grid. The filter is removed
        // again afterwards.
        f.grid.setFilterText(Nombre, QStringLiteral("nadie"));
        f.grid.applyFiltersNow();
        QVERIFY(f.grid.grab().save(file + QStringLiteral(".empty.png")));
        f.grid.setFilterText(Nombre, QString());
        f.grid.applyFiltersNow();
    }
    QCOMPARE(f.header()->sortIndicatorSection(), int(Edad));
    QVERIFY(f.header()->isSortIndicatorShown());
    // A condition set from code shows from its start.
    QCOMPARE(f.grid.findChild<QLineEdit*>(QStringLiteral("filter4"))->cursorPosition(), 0);
}

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"
