/*
 * In-memory DataSet for the grid tests that holds its fields and rows in lists. Each mutator
 * changes the stored data first and then sends the matching DataSet notification, so an attached
 * model reads the new state. Closing hides the rows but keeps the fields.
 */
#pragma once
// A small data set over vectors of values, for the grid tests.
#include "engine/dataset.h"

#include <QList>
#include <QVariantList>

namespace cribanel::test {

class VectorDataSet : public DataSet {
    Q_OBJECT
public:
    explicit VectorDataSet(QList<FieldDef> fields = {}, QList<QVariantList> rows = {}, QObject* parent = nullptr)
        : DataSet(parent), m_fields(std::move(fields)), m_rows(std::move(rows))
    {
    }

    bool isOpen() const override { return m_open; }
    int fieldCount() const override { return int(m_fields.size()); }
    FieldDef field(int index) const override { return m_fields.at(index); }
    // While closed this reports zero rows, although value() still reads the stored rows.
    int rowCount() const override { return m_open ? int(m_rows.size()) : 0; }
    // QList::value returns an invalid QVariant for a column past the end of a short row; the row
    // index must be in range.
    QVariant value(int row, int column) const override { return m_rows.at(row).value(column); }

    void replace(QList<FieldDef> fields, QList<QVariantList> rows)
    {
        m_fields = std::move(fields);
        m_rows = std::move(rows);
        m_open = true;
        notifyReset();
    }
    void close()
    {
        m_open = false;
        notifyReset();
    }
    void appendRow(const QVariantList& row)
    {
        m_rows.append(row);
        // The single new row's index is passed as both the first and the last row.
        notifyRowsAppended(int(m_rows.size()) - 1, int(m_rows.size()) - 1);
    }
    void setValue(int row, int column, const QVariant& v)
    {
        m_rows[row][column] = v;
        notifyRowChanged(row);
    }

private:
    QList<FieldDef> m_fields;
    QList<QVariantList> m_rows;
    bool m_open = true;
};

}  // namespace cribanel::test
