#pragma once
// A table read into memory for queries: the values of the fields that
// queries read, column by column, in the form SQLite compares and computes
// with (64-bit integers, doubles, UTF-8 text, bytes). SQLite reads them in
// place through a virtual table (see registerStoredTables); equality lookups
// on join keys go through a hash index built once per column.
#include "types.h"

#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct sqlite3;

namespace cribanel::engine {

class StoredTable {
public:
    // How a field's values are kept (and handed to SQLite).
    enum class Kind : uint8_t { Integer, Real, Text, Blob };
    static Kind kindOf(FieldType t);

    // `types`: every field of the table in order; only the fields whose
    // `loaded` entry is true keep values. `name` names the table in messages.
    StoredTable(const QString& name, const std::vector<FieldType>& types, const std::vector<bool>& loaded);
    ~StoredTable();
    StoredTable(const StoredTable&) = delete;
    StoredTable& operator=(const StoredTable&) = delete;

    // Appends one record as the reader returns it (one value per field; the
    // fields not loaded are ignored). Throws Error when the tables in memory
    // would pass the engine's budget.
    void append(const std::vector<QVariant>& row);
    // Gives back spare capacity; called after the last append.
    void finish();

    int rows() const { return m_rows; }
    int fieldCount() const { return int(m_columns.size()); }
    bool isLoaded(int field) const { return m_columns[size_t(field)].loaded; }
    Kind kind(int field) const { return m_columns[size_t(field)].kind; }
    // Bytes of memory the values and indexes take.
    qint64 bytes() const;
    // Bytes of the values themselves: 8 per number, the text and blob bytes.
    qint64 valueBytes() const { return m_valueBytes; }

    bool isNull(int field, int row) const
    {
        const Column& c = m_columns[size_t(field)];
        return (c.nulls[size_t(row) >> 6] >> (row & 63)) & 1;
    }
    qint64 integer(int field, int row) const
    {
        const Column& c = m_columns[size_t(field)];
        return c.wide ? c.ints[size_t(row)] : c.narrow[size_t(row)];
    }
    double real(int field, int row) const { return m_columns[size_t(field)].reals[size_t(row)]; }
    std::string_view bytesAt(int field, int row) const
    {
        const Column& c = m_columns[size_t(field)];
        const uint32_t b = c.offsets[size_t(row)], e = c.offsets[size_t(row) + 1];
        return c.arena.empty() ? std::string_view("", 0) : std::string_view(c.arena.data() + b, e - b);
    }

    // A value looked up through an index, as SQLite holds it.
    struct Key {
        enum Type : uint8_t { Null, Number, Text, Blob } type = Null;
        bool isInteger = false;  // Number: `i` holds it; otherwise `d`
        qint64 i = 0;
        double d = 0;
        std::string_view bytes;
    };

    // Fields whose equality lookups go through an index (join keys): the
    // index is built the first time a lookup needs it (see find()).
    void allowIndex(int field);
    bool indexAllowed(int field) const { return m_columns[size_t(field)].indexAllowed; }
    // Whether a lookup of `key` in `field` finds every row whose value SQLite
    // would find equal to it without a conversion: the key's storage class is
    // the field's. A key of another class can only be matched by scanning.
    bool canLookUp(int field, const Key& key) const;
    // The first row (in table order) whose value in `field` equals `key`, or
    // -1; nextEqual() gives the following ones, -1 after the last. Builds the
    // field's index first when it has none (Error when memory runs out).
    int find(int field, const Key& key) const;
    int nextEqual(int field, int row) const
    {
        const HashIndex& ix = *m_columns[size_t(field)].index;
        return ix.next.empty() ? -1 : ix.next[size_t(row)];
    }
    // Bytes the indexes built so far take.
    qint64 indexBytes() const;

    // Bytes held by every stored table of the program together.
    static qint64 totalBytes();

private:
    struct HashIndex {
        std::vector<int32_t> heads;  // first row of each value; -1 empty
        std::vector<int32_t> next;   // per row: the next row with the same value (empty: all values differ)
        uint64_t mask = 0;
    };
    struct Column {
        FieldType type = FieldType::Text;
        Kind kind = Kind::Integer;
        bool loaded = false;
        bool indexAllowed = false;
        bool wide = false;               // Integer: values kept in `ints` rather than `narrow`
        std::vector<uint64_t> nulls;     // one bit per row
        std::vector<int32_t> narrow;     // Integer, while every value fits in 32 bits
        std::vector<qint64> ints;        // Integer, once one does not
        std::vector<double> reals;       // Real
        std::vector<uint32_t> offsets;   // Text, Blob: rows + 1 offsets into arena
        std::vector<char> arena;
        mutable std::unique_ptr<HashIndex> index;
    };

    void setNull(Column& c, bool null);
    void appendInteger(Column& c, qint64 v);
    void appendBytes(Column& c, const char* data, size_t n);
    void appendUtf16(Column& c, const QString& s);
    Key keyAt(const Column& c, int row) const;
    static uint64_t hashKey(const Key& k);
    static bool sameKey(const Key& a, const Key& b);
    void buildIndex(const Column& c) const;
    void account() const;

    QString m_name;
    std::vector<Column> m_columns;
    int m_rows = 0;
    qint64 m_valueBytes = 0;
    mutable qint64 m_accounted = 0;  // bytes counted in the program's total
};

// Makes the tables of `lookup` readable by SQL on `db`:
//   CREATE VIRTUAL TABLE name USING cribanel_tabla
// serves lookup(name). Its columns are f0, f1, ... (every field of the
// table); reading a field that was not loaded is an error, never a NULL.
// `lookup` must outlive the connection.
using StoredTableLookup = std::function<std::shared_ptr<const StoredTable>(const QString& name)>;
void registerStoredTables(sqlite3* db, const StoredTableLookup* lookup);

}  // namespace cribanel::engine
