#pragma once
// A table read into memory for queries: the values of the fields that
// queries read, in the form SQLite compares and computes with (integers,
// doubles, UTF-8 text, bytes), each record's values side by side so that a
// record reached through a join is read from one place. SQLite reads them in
// place through a virtual table (see registerStoredTables); equality lookups
// on join keys go through a hash index built once per field.
#include "types.h"

#include <QVariant>

#include <cstdint>
#include <atomic>
#include <cstring>
#include <mutex>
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
    int fieldCount() const { return int(m_fields.size()); }
    bool isLoaded(int field) const { return m_fields[size_t(field)].slot >= 0; }
    Kind kind(int field) const { return m_fields[size_t(field)].kind; }
    // Bytes of memory the values and indexes take.
    qint64 bytes() const;
    // Bytes of the values themselves: 8 per number, the text and blob bytes.
    qint64 valueBytes() const { return m_valueBytes; }

    // A record is: one bit per loaded field (set: NULL); then per loaded
    // field in order 2 bytes (the length of a text of an Alpha field), 4 (an
    // integer that fits in 32 bits, the length of a memo or blob) or 8
    // (doubles, other integers); then the text and blob bytes, in field order.
    bool isNull(int field, int row) const
    {
        const int slot = m_fields[size_t(field)].slot;
        return (record(row)[slot >> 3] >> (slot & 7)) & 1;
    }
    qint64 integer(int field, int row) const
    {
        const Field& f = m_fields[size_t(field)];
        const char* p = record(row) + f.offset;
        if (f.wide) {
            qint64 v;
            std::memcpy(&v, p, 8);
            return v;
        }
        int32_t v;
        std::memcpy(&v, p, 4);
        return v + f.bias;
    }
    double real(int field, int row) const
    {
        double v;
        std::memcpy(&v, record(row) + m_fields[size_t(field)].offset, 8);
        return v;
    }
    std::string_view bytesAt(int field, int row) const
    {
        const char* p = record(row);
        const Field& f = m_fields[size_t(field)];
        size_t at = m_fixedBytes;
        for (const Field* before : f.bytesBefore)
            at += lengthAt(*before, p);
        return std::string_view(p + at, lengthAt(f, p));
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
    bool indexAllowed(int field) const { return m_fields[size_t(field)].indexAllowed; }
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
        const HashIndex& ix = *m_fields[size_t(field)].index;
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
    struct Field {
        FieldType type = FieldType::Text;
        Kind kind = Kind::Integer;
        int slot = -1;                 // among the loaded fields; -1: not loaded
        int offset = 0;                // of its 2, 4 or 8 bytes in a record
        bool wide = false;             // Integer: 8 bytes rather than 4
        qint64 bias = 0;               // Integer in 4 bytes: added to what is kept
        int lengthBytes = 0;           // Text, Blob: bytes of its length
        bool indexAllowed = false;
        std::vector<const Field*> bytesBefore;  // Text, Blob: the loaded texts and blobs before it
        mutable std::unique_ptr<HashIndex> index;
        mutable std::atomic<bool> indexReady{false};  // `index` is built (lookups may run on several threads)
    };
    static size_t lengthAt(const Field& f, const char* record)
    {
        if (f.lengthBytes == 2) {
            uint16_t n;
            std::memcpy(&n, record + f.offset, 2);
            return n;
        }
        uint32_t n;
        std::memcpy(&n, record + f.offset, 4);
        return n;
    }

    const char* record(int row) const { return m_data.data() + m_rowStart[size_t(row)]; }
    void appendUtf16(const QString& s);
    Key keyAt(const Field& f, int field, int row) const;
    static uint64_t hashKey(const Key& k);
    static bool sameKey(const Key& a, const Key& b);
    void buildIndex(int field) const;
    void account() const;

    QString m_name;
    std::vector<Field> m_fields;
    size_t m_nullBytes = 0;   // the bits of a record's NULLs
    size_t m_fixedBytes = 0;  // where a record's texts and blobs start
    std::vector<char> m_data;
    std::vector<uint32_t> m_rowStart;  // rows + 1 offsets into m_data
    std::vector<char> m_record;        // the record being appended
    std::vector<char> m_bytes;         // its texts and blobs
    int m_rows = 0;
    qint64 m_valueBytes = 0;
    mutable qint64 m_accounted = 0;  // bytes counted in the program's total
    mutable std::mutex m_indexLock;  // one index is built at a time
};

// Makes the tables of `lookup` readable by SQL on `db`:
//   CREATE VIRTUAL TABLE name USING cribanel_tabla
// serves lookup(name). Its columns are f0, f1, ... (every field of the
// table); reading a field that was not loaded is an error, never a NULL.
// `lookup` must outlive the connection.
using StoredTableLookup = std::function<std::shared_ptr<const StoredTable>(const QString& name)>;
void registerStoredTables(sqlite3* db, const StoredTableLookup* lookup);

}  // namespace cribanel::engine
