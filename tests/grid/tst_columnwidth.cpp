// Default column widths of the grid: the widest of the caption and the values,
// the same rule the printed report sizes its columns by.
#include "grid/columnwidth.h"
#include "grid/datagrid.h"
#include "grid/vectordataset.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QtTest>

using namespace cribanel;
using cribanel::test::VectorDataSet;

namespace {

// 3,000 rows of short values (the screen reads them all), a long one where a
// sample of the first and the last rows would not look, and a total at the end.
QList<QVariantList> rowsWithLongValueAt(int row, const QString& longName)
{
    QList<QVariantList> rows;
    for (int r = 0; r < 3000; ++r)
        rows.append({r == row ? longName : QStringLiteral("Ana"), r == 2999 ? 1234567 : r % 10, QStringLiteral("A1")});
    return rows;
}

const QList<FieldDef> kFields = {{"Nombre", FieldType::Text, 100}, {"N", FieldType::Integer, 0},
                                 {"CodigoDelCurso", FieldType::Text, 40}};

}  // namespace

class TstColumnWidth : public QObject {
    Q_OBJECT
private slots:
    void widestTextReadsEveryRow();
    void defaultWidthsFollowTheValues();
    void userWidthsStay();
};

void TstColumnWidth::widestTextReadsEveryRow()
{
    const TextMeasure length = [](const QString& s) { return double(s.size()); };
    QCOMPARE(widestText(0, [](int) { return QString(); }, length), 0.0);
    QCOMPARE(widestText(3000, [](int r) { return r == 1777 ? QStringLiteral("larguísimo") : QStringLiteral("x"); }, length),
             10.0);
    // A very long column: its first and last rows, and rows spread in between.
    const int n = 1000000;
    QCOMPARE(widestText(n, [n](int r) { return r == n - 1 ? QStringLiteral("TOTAL") : QStringLiteral("1"); }, length), 5.0);
    QSet<int> read;
    widestText(n, [&](int r) { read.insert(r); return QString(); }, length, 400);
    QCOMPARE(read.size(), 400);
    QVERIFY(read.contains(0) && read.contains(99) && read.contains(n - 100) && read.contains(n - 1));
    int middle = 0;
    for (int r : read)
        middle += r > n / 4 && r < 3 * n / 4;
    QVERIFY(middle > 80);
    // Caption, values, padding and the limits.
    QCOMPARE(fitColumnWidth(30, 50, ColumnWidthRule{6, 0, 16, 320}), 56.0);
    QCOMPARE(fitColumnWidth(30, 10, ColumnWidthRule{6, 16, 16, 320}), 52.0);
    QCOMPARE(fitColumnWidth(2, 3, ColumnWidthRule{6, 0, 16, 320}), 16.0);
    QCOMPARE(fitColumnWidth(30, 900, ColumnWidthRule{6, 0, 16, 320}), 320.0);
}

void TstColumnWidth::defaultWidthsFollowTheValues()
{
    const QString longName = QStringLiteral("María de los Ángeles Hernández");
    VectorDataSet ds(kFields, rowsWithLongValueAt(1700, longName));
    DataGrid grid;
    grid.resize(900, 300);
    grid.setDataSet(&ds);
    grid.createColumnsFromFields();
    const QHeaderView* header = grid.tableView()->horizontalHeader();
    const QFontMetricsF cells(grid.tableView()->font());
    const QFontMetricsF captions(header->font());
    // The long name in row 1700 is not cut; the short codes take what their caption needs.
    QVERIFY(header->sectionSize(0) >= cells.horizontalAdvance(longName) + 10);
    QVERIFY(header->sectionSize(0) < cells.horizontalAdvance(longName) + 16);
    QVERIFY(header->sectionSize(1) >= cells.horizontalAdvance(QStringLiteral("1234567")) + 10);
    QCOMPARE(header->sectionSize(2), qRound(captions.horizontalAdvance(QStringLiteral("CodigoDelCurso")) + 28));

    // What print reads: the same columns, sized by the grid (not by the user),
    // and the widest value of a column through every row.
    const auto rows = grid.viewRows();
    for (const ExportColumn& c : rows->columns())
        QVERIFY(c.fitsContent);
    QCOMPARE(rows->widestText(0, [](const QString& s) { return double(s.size()); }), double(longName.size()));

    // New rows: the widths follow them.
    ds.replace(kFields, rowsWithLongValueAt(10, QStringLiteral("Eva")));
    QVERIFY(header->sectionSize(0) < cells.horizontalAdvance(longName));
}

void TstColumnWidth::userWidthsStay()
{
    VectorDataSet ds(kFields, rowsWithLongValueAt(1700, QStringLiteral("María de los Ángeles Hernández")));
    DataGrid grid;
    grid.setDataSet(&ds);
    grid.setColumns({{"Nombre", 0}, {"N", 0}, {"CodigoDelCurso", 90}});
    QHeaderView* header = grid.tableView()->horizontalHeader();
    header->resizeSection(1, 77);
    const int before = header->sectionSize(0);
    ds.replace(kFields, rowsWithLongValueAt(10, QStringLiteral("Eva")));
    QVERIFY(header->sectionSize(0) < before);   // follows the values
    QCOMPARE(header->sectionSize(1), 77);       // set by the user
    QCOMPARE(header->sectionSize(2), 90);       // the layout's
    const auto rows = grid.viewRows();
    QVERIFY(rows->columns().at(0).fitsContent);
    QVERIFY(!rows->columns().at(1).fitsContent);
    QVERIFY(rows->columns().at(2).fitsContent);
}

QTEST_MAIN(TstColumnWidth)
#include "tst_columnwidth.moc"
