#pragma once
// One grid view bound to a data set: column headers with a filter row under
// them, rows sorted by clicking a header, whole-row multi-selection, a
// navigator bar ("Registro N de M"), an empty footer band and "<Sin datos>"
// when no row passes. Filtering and sorting work on arrays of row numbers over
// the data set, so a million rows stay smooth.
#include "engine/dataset.h"
#include "table/rowsource.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QMenu;
class QTableView;

namespace cribanel {

class DataGrid : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString fieldName;
        int width = 0;  // pixels; 0 = default width
    };
    // One entry of a column's filter drop-down.
    struct FilterValue {
        QString text;        // as displayed; "(Vacías)" for the empty cells
        QString filterText;  // what choosing it types into the filter row
        int count = 0;       // rows with this value among those passing the other columns' filters
    };

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Binding; nullptr detaches (no rows; the columns stay).
    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const;

    // Columns bound to fields by name (letter case ignored), headed by the field name.
    void setColumns(const QList<Column>& columns);
    void clearColumns();
    // One column per field of the data set, in field order.
    void createColumnsFromFields();
    int columnCount() const;
    QString columnCaption(int column) const;
    // The type of the field bound to a column (Text while unbound).
    FieldType columnType(int column) const;

    // Filter row. Texts typed or set are applied after a short pause;
    // applyFiltersNow() applies them at once.
    void setFilterText(int column, const QString& text);
    QString filterText(int column) const;
    void clearFilters();
    void applyFiltersNow();
    // The drop-down of a column: distinct values (in sort order, the empty cells
    // first) among the rows that pass the other columns' filters.
    QList<FilterValue> filterValues(int column) const;
    // Shows the drop-down of a column under its filter editor.
    void showFilterValues(int column);

    // Sorting: ascending, descending or none (data order). Stable, by type.
    void sortByColumn(int column, std::optional<Qt::SortOrder> order);
    int sortColumn() const;                    // -1 when not sorted
    std::optional<Qt::SortOrder> sortOrder() const;

    // Selection of whole rows; view rows are 0-based positions in the grid's order.
    void selectAllRows();
    void selectViewRows(const QList<int>& viewRows);
    QList<int> selectedViewRows() const;

    // Rows passing the filter row, and the data-set row shown at a view row.
    int viewRowCount() const;
    int dataRow(int viewRow) const;

    // "Registro N de M".
    QString recordInfo() const;

    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const;

    // What copy, export and print read: visible columns in display order, and the
    // rows passing the filter row in view order (viewRows) or the selected ones
    // (selectedRows; none when no row is selected).
    std::unique_ptr<RowSource> viewRows() const;
    std::unique_ptr<RowSource> selectedRows() const;

    QTableView* tableView() const;
    // Re-reads the data set (rows, values and field bindings).
    void refresh();

    static QString displayText(const QVariant& value, FieldType type, const QLocale& locale = QLocale());

    struct Private;  // the grid's inner parts (datagrid_p.h)

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Private> d;
    friend struct Private;
};

}  // namespace cribanel
