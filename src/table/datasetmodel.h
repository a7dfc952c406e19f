#pragma once
// A table model that reads a DataSet in place: one row per data-set row, one
// column per field, headers = field names. It follows the data set's reset,
// rowsAppended and rowChanged signals and shows nothing for a null or closed
// data set.
#include "engine/dataset.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>

namespace cribanel {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles {
        ValueRole = Qt::UserRole + 1,  // the typed value (QVariant() for NULL)
        FieldTypeRole,                 // int(FieldType) of the column (data and headerData)
    };

    explicit DataSetModel(QObject* parent = nullptr);
    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_ds; }

    // Locale of the displayed numbers (the default locale unless set).
    void setLocale(const QLocale& locale);
    QLocale locale() const { return m_locale; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void reload();
    void onRowsAppended(int first, int last);
    void onRowChanged(int row);

    QPointer<DataSet> m_ds;
    QLocale m_locale;
    int m_rows = 0;
    QList<FieldDef> m_fields;
};

}  // namespace cribanel
