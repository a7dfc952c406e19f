/*
 * Qt table model that shows a DataSet in a view. It caches the field list and the row count. Reset
 * and destroyed notifications rebuild that cache, appended rows extend it, and a changed row
 * refreshes its cells. Cell values are read from the data set on demand and turned into text by
 * cellText with the model's locale.
 */
#include "datasetmodel.h"

#include "celltext.h"

namespace cribanel {

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent)
{
    setDataSet(dataSet);
}

void DataSetModel::setDataSet(DataSet* dataSet)
{
    // Setting the same data set again returns early, which avoids connecting each signal a second
    // time.
    if (m_ds == dataSet)
        return;
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataSet;
    if (m_ds) {
        connect(m_ds, &DataSet::reset, this, &DataSetModel::reload);
        connect(m_ds, &DataSet::rowsAppended, this, &DataSetModel::onRowsAppended);
        connect(m_ds, &DataSet::rowChanged, this, &DataSetModel::onRowChanged);
        connect(m_ds, &QObject::destroyed, this, &DataSetModel::reload);
    }
    reload();
}

void DataSetModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    // Only the displayed text depends on the locale, so every cell is refreshed for DisplayRole
    // alone.
    if (m_rows > 0 && !m_fields.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_fields.size()) - 1), {Qt::DisplayRole});
}

void DataSetModel::reload()
{
    beginResetModel();
    const bool open = m_ds && m_ds->isOpen();
    // The fields are taken even when the data set is closed, so the columns stay visible while the
    // row count is zero.
    m_fields = m_ds ? m_ds->fields() : QList<FieldDef>();
    m_rows = open ? m_ds->rowCount() : 0;
    endResetModel();
}

void DataSetModel::onRowsAppended(int first, int last)
{
    // Rows are inserted one by one only when the new range begins exactly at the cached end and
    // lies inside the data set. Example: with 10 cached rows, rows 10..12 are inserted and the
    // count becomes 13. A range starting at 11 causes a full reload.
    if (!m_ds || !m_ds->isOpen() || first != m_rows || last < first || last >= m_ds->rowCount()) {
        reload();
        return;
    }
    beginInsertRows(QModelIndex(), first, last);
    m_rows = last + 1;
    endInsertRows();
}

void DataSetModel::onRowChanged(int row)
{
    // A row beyond the cached count is ignored, since the view does not know about it yet.
    if (row >= 0 && row < m_rows && !m_fields.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
}

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_fields.size())
        return QVariant();
    const FieldType type = m_fields.at(index.column()).type;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    // ValueRole returns the raw stored value; display and tooltip return the formatted text.
    case ValueRole: {
        // The data set may have changed under a suspended notification.
        if (!m_ds || !m_ds->isOpen() || index.row() >= m_ds->rowCount()
            || index.column() >= m_ds->fieldCount())
            return role == ValueRole ? QVariant() : QVariant(QString());
        const QVariant v = m_ds->value(index.row(), index.column());
        if (role == ValueRole)
            return v;
        return cellText(v, type, m_locale);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((alignsRight(type) ? Qt::AlignRight : Qt::AlignLeft)
                                                 | Qt::AlignVCenter));
    case FieldTypeRole: return int(type);
    default: return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_fields.size()) {
        if (role == Qt::DisplayRole)
            return m_fields.at(section).name;
        if (role == FieldTypeRole)
            return int(m_fields.at(section).type);
    }
    // Row headers count from 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 && section < m_rows)
        return section + 1;
    return QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable flag is set, so views cannot edit cells through this model.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace cribanel
