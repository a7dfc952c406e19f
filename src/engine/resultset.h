#pragma once
// Column-wise storage of a query result. Integers, dates, times, timestamps and
// logicals are kept as 64-bit integers, numbers as doubles, texts as indexes
// into a pool of distinct strings, blobs as indexes into a list of byte arrays.
#include "types.h"

#include <QList>
#include <QVariant>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace cribanel::sql {

class ResultSet {
public:
    void setColumns(const QList<FieldDef>& columns);
    const QList<FieldDef>& columns() const { return m_fields; }
    int columnCount() const { return int(m_fields.size()); }
    int rowCount() const { return m_rows; }
    QVariant value(int row, int column) const;
    void clear();

    // Builders: call one per column for each row, then endRow().
    void addNull(int column);
    void addInt(int column, qint64 v);
    void addDouble(int column, double v);
    void addText(int column, std::string_view utf8);
    void addBlob(int column, const void* data, int size);
    void endRow() { ++m_rows; }
    // Appends every row of `other`, which has the same columns.
    void appendRows(const ResultSet& other);

    enum class Storage { Int, Double, Text, Blob };
    static Storage storageOf(FieldType t);

    // Drops rows from `from` on that equal an earlier row (at any index) in every
    // column; rows before `from` must already be distinct from each other.
    void removeDuplicatesFrom(int from);

    size_t memoryBytes() const;
    // Bytes of the texts and blobs held, kept up to date as values come in.
    size_t payloadBytes() const { return m_payload; }

private:
    static constexpr qint64 kNullInt = std::numeric_limits<qint64>::min();
    struct Column {
        Storage storage = Storage::Text;
        std::vector<qint64> ints;
        std::vector<double> doubles;
        std::vector<bool> doubleNull;
        std::vector<quint32> refs;  // text / blob index + 1; 0 = NULL
        quint32 lastText = 0;       // the column's last text, often repeated
    };
    QList<FieldDef> m_fields;
    std::vector<Column> m_cols;
    int m_rows = 0;

    // Interned texts: text i is m_texts[i], its UTF-8 bytes are
    // m_textBytes[m_textStart[i], m_textStart[i + 1]); an open-addressing
    // table of text numbers + 1 (0 = empty) finds a text by its bytes.
    std::vector<char> m_textBytes;
    std::vector<size_t> m_textStart{0};
    std::vector<quint32> m_textHash;
    std::vector<quint32> m_textSlots;
    std::vector<QString> m_texts;
    std::string_view textBytes(quint32 id) const
    {
        return std::string_view(m_textBytes.data() + m_textStart[id], m_textStart[id + 1] - m_textStart[id]);
    }
    quint32 internText(std::string_view utf8);
    std::vector<QByteArray> m_blobs;
    size_t m_payload = 0;

    // Rows already known distinct, for UNION: an open-addressing table of
    // row numbers (-1 = empty) with the rows' hashes beside them.
    std::vector<int> m_slots;
    std::vector<quint64> m_slotHash;
    size_t m_seenCount = 0;
    int m_seenUpTo = 0;
    quint64 rowHash(int row) const;
    bool rowsEqual(int a, int b) const;
    void growSeen();

    quint64 cellKey(int column, int row) const;
    void moveRow(int from, int to);
    void truncate(int rows);
};

}  // namespace cribanel::sql
