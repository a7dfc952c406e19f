#pragma once
// An in-memory table with declared fields: text of a fixed width, 16-bit and
// 32-bit signed integers. Rows keep the order in which they were appended; a
// cell never assigned since its row was appended holds no value (NULL), which
// reads as "" or 0 but is shown as an empty cell.
//
// Writing follows the usual data-set states: append() or edit() opens a row
// for changes, setField() changes it, post() stores the changes and cancel()
// undoes them (an appended row is removed). locate() finds rows through hash
// indexes built on the key fields it is asked for and kept up to date on every
// post, so that a loop of locate-and-edit over a large table stays linear.
#include "engine/dataset.h"

#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

namespace cribanel {

// Parses a decimal integer (optional sign, blanks around it allowed). Returns
// false for any other text. When the digits do not fit in 64 bits it returns
// true with `overflow` set and `out` unchanged.
bool parseDecimalInteger(QStringView text, qint64& out, bool& overflow);

class MemTable : public DataSet {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };

    explicit MemTable(const QString& name = QString(), QObject* parent = nullptr);
    ~MemTable() override;

    // Declares one more field. Only Text (size = width in characters, 0 for
    // no limit), SmallInt and Integer are supported; names are unique without
    // regard to letter case. Throws Error when the table is open.
    void addField(const QString& name, FieldType type, int size = 0);

    // Opening creates an empty table; closing drops every row (fields stay declared).
    void open();
    void close();
    bool isOpen() const override;

    int fieldCount() const override;
    FieldDef field(int index) const override;
    int rowCount() const override;
    QVariant value(int row, int column) const override;

    // The text as a text field stores it: cut to the field's width.
    QString storedText(int column, const QString& text) const;

    // Fast readers by position (row and column must be valid).
    bool isNull(int row, int column) const;
    QString textAt(int row, int column) const;    // "" for NULL; integers as decimal text
    qint64 integerAt(int row, int column) const;  // 0 for NULL; throws Error for non-numeric text

    State state() const { return m_state; }

    // Removes every row; the table stays open. Pending changes are discarded.
    void emptyTable();
    // Adds a row at the end with every field NULL and makes it the current row,
    // open for changes (pending changes of another row are posted first).
    void append();
    // Opens the current row for changes (pending changes are posted first).
    void edit();
    // Stores the pending changes; does nothing when there are none.
    void post();
    // Undoes the pending changes: an appended row is removed, an edited row
    // gets its former values back.
    void cancel();

    // Sets a field of the row open for changes, converting to the field's type:
    //  - invalid QVariant: NULL;
    //  - text into an integer field: a decimal integer ("" gives NULL), else Error;
    //  - floating point into an integer field: rounded to nearest, halves to even;
    //  - integer fields: Error outside the field's range;
    //  - anything into a text field: its text, cut to the field's width.
    void setField(const QString& name, const QVariant& value);
    void setField(int column, const QVariant& value);
    void setText(int column, const QString& text);
    void setInteger(int column, qint64 value);
    void setDouble(int column, double value);
    void clearField(int column);

    // Makes current the first row whose key fields equal `values`, text
    // compared in full without regard to letter case (a NULL text equals ""),
    // integers by value (a NULL integer equals only a NULL or "" value).
    // Returns false, leaving the cursor, when there is none. Pending changes are
    // posted first. Throws Error for an unknown field name or a count mismatch.
    bool locate(const QStringList& keyFields, const QVariantList& values);
    // Same with the key given by a handle from keyHandle() (resolved once).
    int keyHandle(const QStringList& keyFields);
    bool locate(int handle, const QVariantList& values);

private:
    struct Column;
    struct Index;
    struct Probe;
    struct Undo;

    Column& checkedColumn(int column);
    void requireOpen(const char* what) const;
    void requireEditing() const;
    void beforeWrite(Column& c, int column);
    void writeText(Column& c, int column, const QString& text);
    void writeInteger(Column& c, int column, qint64 value);
    void writeNull(Column& c, int column);
    [[noreturn]] void throwRange(const Column& c, const QString& valueText) const;

    // Indexes.
    void buildIndex(Index& ix) const;
    void probeFromRow(const Index& ix, int row, Probe& p) const;
    bool probeFromValues(const Index& ix, const QVariantList& values, Probe& p) const;
    bool rowMatches(const Index& ix, int row, const Probe& p) const;
    bool probesEqual(const Index& ix, const Probe& a, const Probe& b) const;
    qsizetype findSlot(const Index& ix, const Probe& p) const;
    void indexInsert(Index& ix, int row, const Probe& p);
    void indexRemoveSlot(Index& ix, qsizetype slot);
    void reindexEditedRow(int row);
    void clearIndexes();

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<Index>> m_indexes;
    std::vector<Undo> m_undo;
    int m_rows = 0;
    bool m_open = false;
    State m_state = State::Browse;
    int m_editRow = -1;
};

}  // namespace cribanel
