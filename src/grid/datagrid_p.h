#pragma once
// Inner parts of DataGrid (not for use outside src/grid).
#include "datagrid.h"
#include "filtercondition.h"
#include "gridindex.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QFrame>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace cribanel {

class GridModel;
class FilterHeader;
class GridTableView;

struct GridColumn {
    QString fieldName;
    int width = 0;
    int field = -1;                  // index in the data set; -1 while unbound
    FieldType type = FieldType::Text;
    int size = 0;                    // the field's declared size
    QString filterText;
    bool filterDirty = false;        // text changed since the last application
    FilterCondition condition;
    std::vector<uint8_t> mask;       // rows passing this column's condition
    bool maskValid = false;
};

// Distinct values of a column among the rows passing the other columns' filters.
struct DistinctValues {
    std::vector<int> firstRow;  // a row holding each value, in sort order
    std::vector<int> count;
    std::vector<bool> empty;
};

struct DataGrid::Private {
    explicit Private(DataGrid* owner) : q(owner) {}

    DataGrid* q;
    QPointer<DataSet> ds;
    int rows = 0;  // data-set rows seen at the last rebuild
    std::vector<GridColumn> cols;

    struct FieldCache {
        std::optional<gridindex::FoldedColumn> folded;
        std::optional<gridindex::Ranking> ranking;
    };
    std::map<int, FieldCache> caches;  // by field index

    int sortCol = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    std::vector<int> sorted;  // all rows in sort order, when sortCol >= 0
    bool sortedValid = false;

    std::vector<int> view;  // data rows shown, in view order
    bool pendingData = false;

    GridModel* model = nullptr;
    GridTableView* table = nullptr;
    FilterHeader* header = nullptr;
    QWidget* navigator = nullptr;
    QLabel* info = nullptr;
    QToolButton* clearButton = nullptr;
    QWidget* footer = nullptr;
    QPointer<QMenu> menu;
    QTimer debounce;

    bool dataUsable() const { return ds && ds->isOpen(); }
    bool anyFilter() const;
    QVariant cell(int dataRow, int col) const;
    QString text(int dataRow, int col) const;

    void resolveFields();
    void rebuildColumns(std::vector<GridColumn>&& newCols);
    void dataReset();       // wholesale change: selection dropped
    void closePopups();
    void dataChangedLater();
    void rebuild(bool keepSelection);
    void computeMask(GridColumn& c);
    const gridindex::Ranking& ranking(int col);
    const gridindex::FoldedColumn& folded(int col);
    DistinctValues distinct(int col);
    FilterValue valueEntry(const DistinctValues& dv, size_t i, int col) const;
    void buildNavigator();  // the navigator bar under the rows
    void updateInfo();
    void updateEditors();
    void applyColumnWidths();
    int defaultWidth(const GridColumn& c) const;
    QList<int> visibleColumnsInOrder() const;
    std::unique_ptr<RowSource> makeSource(std::vector<int> rows) const;
    void moveTo(int viewRow);
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(DataGrid::Private* p, QObject* parent) : QAbstractTableModel(parent), d(p) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void beginAppend(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
    void endAppend() { endInsertRows(); }
    void rowUpdated(int viewRow);
    // Replaces the shown rows (d->view) with `rows`.
    void replaceRows(std::vector<int>&& rows);

private:
    DataGrid::Private* d;
};

// Horizontal header with the filter row under the captions.
class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget* parent);
    void setEditorCount(int count);
    QLineEdit* editor(int logical) const;
    QWidget* filterRow() const { return m_row; }
    int filterHeight() const;
    void positionEditors();
    QSize sizeHint() const override;

signals:
    void filterEdited(int logical, const QString& text);
    void dropDownRequested(int logical);
    void filterCommitted();  // Enter in an editor: apply without waiting

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void updateGeometries() override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_row;
    QList<QLineEdit*> m_editors;
    mutable int m_filterHeight = 0;
};

class GridTableView : public QTableView {
    Q_OBJECT
public:
    explicit GridTableView(DataGrid::Private* p, QWidget* parent);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    DataGrid::Private* d;
};

// Draws cells without the focus frame: the grid selects whole rows only.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The drop-down list of a column's values.
class FilterValuesModel : public QAbstractListModel {
public:
    FilterValuesModel(const DataGrid::Private* p, int col, DistinctValues values, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QString filterText(int row) const;

private:
    const DataGrid::Private* d;
    int m_col;
    DistinctValues m_values;
};

class FilterPopup : public QFrame {
    Q_OBJECT
public:
    FilterPopup(FilterValuesModel* model, QWidget* parent);
    QListView* list() const { return m_list; }

signals:
    void chosen(const QString& filterText);

private:
    QListView* m_list;
};

}  // namespace cribanel
