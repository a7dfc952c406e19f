#pragma once
// A data set: named, typed fields over ordered rows, with a cursor, as the grid,
// the summary and the exporters see both the query result and the in-memory
// tables. Rows are addressed 0..rowCount()-1; the cursor is one of them (or
// rowCount() when past the end).
#include "types.h"

#include <QObject>
#include <QList>

namespace cribanel {

class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    virtual bool isOpen() const = 0;
    virtual int fieldCount() const = 0;
    virtual FieldDef field(int index) const = 0;
    virtual int rowCount() const = 0;
    // Typed value of one cell; QVariant() for NULL / never assigned.
    virtual QVariant value(int row, int column) const = 0;

    QList<FieldDef> fields() const;
    // Index of the field whose name equals `name` without regard to letter case; -1 if none.
    virtual int fieldIndex(const QString& name) const;
    // Same, but throws Error("No se encontró el campo ...") when there is none.
    int fieldIndexOrThrow(const QString& name) const;

    // Cursor.
    int recNo() const { return m_cursor; }
    void first();
    void next();
    bool eof() const;
    void moveTo(int row);

    // Reading the current row by field name (case-insensitive). A NULL reads as
    // "", 0 and 0.0. asInteger() throws Error for text that is not an integer.
    QVariant fieldValue(const QString& name) const;
    QString asString(const QString& name) const;
    qint64 asInteger(const QString& name) const;
    double asFloat(const QString& name) const;

    // Text of a value as the program reads it (dates DD/MM/YYYY, numbers with
    // a point, booleans "True"/"False", NULL as "").
    static QString valueToText(const QVariant& v, FieldType type);

    // Suspend / resume the notifications to bound controls (nestable). While
    // suspended, changes are remembered; the last enableControls() sends one reset.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

signals:
    // Fields or rows changed wholesale (open, close, empty, refresh): re-read everything.
    void reset();
    // Rows first..last were appended at the end.
    void rowsAppended(int first, int last);
    // The values of one row changed.
    void rowChanged(int row);

protected:
    void notifyReset();
    void notifyRowsAppended(int first, int last);
    void notifyRowChanged(int row);
    void setCursor(int row) { m_cursor = row; }

private:
    int m_cursor = 0;
    int m_disableCount = 0;
    bool m_pendingReset = false;
};

}  // namespace cribanel
