/*
 * Holds query rows column by column, choosing each column's storage from its field type. Integers
 * use a sentinel for NULL, doubles keep a separate null flag, and text and blobs are 32-bit
 * references into shared pools, with 0 meaning NULL. Texts are interned through an open-addressing
 * table, so equal texts share one id and rows can be hashed and compared by cell keys. Cells are
 * added through add* methods that convert values between storages, and other sets with the same
 * columns can be appended. Duplicate rows are removed incrementally with a second table of row
 * indices.
 */
#include "resultset.h"

#include "localsql.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <charconv>
#include <functional>
#include <cmath>
#include <cstring>

namespace cribanel::sql {

// Boolean, date, time and timestamp fields are kept as 64-bit integers and converted back in
// value(). A type outside the switch falls back to text.
ResultSet::Storage ResultSet::storageOf(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Boolean:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: return Storage::Int;
    case FieldType::Float:
    case FieldType::Currency: return Storage::Double;
    case FieldType::Binary: return Storage::Blob;
    case FieldType::Text:
    case FieldType::Memo: return Storage::Text;
    }
    return Storage::Text;
}

void ResultSet::clear()
{
    m_fields.clear();
    m_cols.clear();
    m_rows = 0;
    m_textBytes.clear();
    // Keeps a leading 0, so the bytes of text i lie between entries i and i+1. The slot tables
    // start empty and are rebuilt on the next insert.
    m_textStart.assign(1, 0);
    m_textHash.clear();
    m_textSlots.clear();
    m_texts.clear();
    m_blobs.clear();
    m_payload = 0;
    m_slots.clear();
    m_slotHash.clear();
    m_seenCount = 0;
    m_seenUpTo = 0;
}

void ResultSet::setColumns(const QList<FieldDef>& columns)
{
    // Clears first, so any earlier rows and pooled texts are dropped along with the old columns.
    clear();
    m_fields = columns;
    m_cols.resize(size_t(columns.size()));
    for (int i = 0; i < columns.size(); ++i)
        m_cols[size_t(i)].storage = storageOf(columns[i].type);
}

void ResultSet::addNull(int c)
{
    Column& col = m_cols[size_t(c)];
    switch (col.storage) {
    case Storage::Int: col.ints.push_back(kNullInt); break;
    case Storage::Double:
        col.doubles.push_back(0.0);
        col.doubleNull.push_back(true);
        break;
    case Storage::Text:
    case Storage::Blob: col.refs.push_back(0); break;
    }
}

void ResultSet::addInt(int c, qint64 v)
{
    Column& col = m_cols[size_t(c)];
    if (col.storage == Storage::Int) {
        // A real value equal to the NULL sentinel is shifted by one so that it is not read back as
        // NULL.
        col.ints.push_back(v == kNullInt ? v + 1 : v);
    } else if (col.storage == Storage::Double) {
        col.doubles.push_back(double(v));
        col.doubleNull.push_back(false);
    } else {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        addText(c, std::string_view(digits, size_t(end - digits)));
    }
}

void ResultSet::addDouble(int c, double v)
{
    Column& col = m_cols[size_t(c)];
    if (col.storage == Storage::Double) {
        col.doubles.push_back(v);
        col.doubleNull.push_back(false);
    } else if (col.storage == Storage::Int) {
        // Values that are not finite or lie beyond about ±9.2e18 do not fit in 64 bits and become
        // NULL. Other values are rounded with nearbyint, so 2.5 becomes 2 under the default
        // rounding mode.
        if (!std::isfinite(v) || v > 9.2e18 || v < -9.2e18)
            col.ints.push_back(kNullInt);
        else
            col.ints.push_back(qint64(std::nearbyint(v)));
    } else {
        // Formatted with 15 significant digits, so 0.1 is stored as the text 0.1.
        const QByteArray s = QByteArray::number(v, 'g', 15);
        addText(c, std::string_view(s.constData(), size_t(s.size())));
    }
}

// The number of the text with these bytes, added when new.
quint32 ResultSet::internText(std::string_view utf8)
{
    const quint32 h = quint32(std::hash<std::string_view>{}(utf8));
    // Example: with 32 texts in 64 slots, 64 is less than 66, so the table grows to 128 and every
    // text is placed again by its stored hash. The size stays a power of two, which lets the mask
    // replace a modulo.
    if (m_textSlots.size() < 2 * (m_texts.size() + 1)) {
        // Kept at most half full: grows to twice the size and places every text again.
        m_textSlots.assign(std::max<size_t>(64, m_textSlots.size() * 2), 0);
        const size_t mask = m_textSlots.size() - 1;
        for (quint32 id = 0; id < m_texts.size(); ++id) {
            size_t s = m_textHash[id] & mask;
            while (m_textSlots[s] != 0)
                s = (s + 1) & mask;
            m_textSlots[s] = id + 1;
        }
    }
    const size_t mask = m_textSlots.size() - 1;
    size_t s = h & mask;
    // Linear probing: a slot holds id+1, and 0 ends the search. The hashes are compared before the
    // bytes so that most collisions cost no byte comparison.
    for (; m_textSlots[s] != 0; s = (s + 1) & mask) {
        const quint32 id = m_textSlots[s] - 1;
        if (m_textHash[id] == h && textBytes(id) == utf8)
            return id;
    }
    const quint32 id = quint32(m_texts.size());
    m_textBytes.insert(m_textBytes.end(), utf8.begin(), utf8.end());
    m_textStart.push_back(m_textBytes.size());
    m_textHash.push_back(h);
    m_texts.push_back(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    m_textSlots[s] = id + 1;
    m_payload += 3 * utf8.size();  // its bytes, and its text
    return id;
}

void ResultSet::addText(int c, std::string_view utf8)
{
    Column& col = m_cols[size_t(c)];
    if (col.storage == Storage::Text) {
        // Repeats of the column's previous text skip the hash lookup.
        if (col.lastText != 0 && textBytes(col.lastText - 1) == utf8) {
            col.refs.push_back(col.lastText);
            return;
        }
        const quint32 id = internText(utf8);
        col.refs.push_back(id + 1);
        col.lastText = id + 1;
    } else if (col.storage == Storage::Blob) {
        addBlob(c, utf8.data(), int(utf8.size()));
    } else {
        // Text into a number column: parse it, NULL when it is no number.
        const QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).trimmed();
        bool ok = false;
        // Example: " 12 " trims and parses as 12. "1.5" fails as an integer, so it is read as a
        // double and rounded by addDouble to 2. "abc" becomes NULL.
        if (col.storage == Storage::Int) {
            const qint64 v = s.toLongLong(&ok);
            if (ok)
                addInt(c, v);
            else if (const double d = s.toDouble(&ok); ok)
                addDouble(c, d);
            else
                addNull(c);
        } else {
            const double d = s.toDouble(&ok);
            if (ok)
                addDouble(c, d);
            else
                addNull(c);
        }
    }
}

void ResultSet::addBlob(int c, const void* data, int size)
{
    Column& col = m_cols[size_t(c)];
    if (col.storage != Storage::Blob) {
        // Bytes given to a non-blob column are treated as UTF-8 text and converted from there.
        addText(c, std::string_view(static_cast<const char*>(data), size_t(size)));
        return;
    }
    m_blobs.emplace_back(static_cast<const char*>(data), size);
    m_payload += size_t(size);
    // Blob references are 1-based positions in m_blobs, so each blob gets its own reference even
    // when its bytes repeat.
    col.refs.push_back(quint32(m_blobs.size()));
}

void ResultSet::appendRows(const ResultSet& other)
{
    // The columns must match this set's columns. Each distinct text of the other set is interned
    // here once, the first time a cell uses it, and later cells reuse the mapped id.
    std::vector<quint32> textId(other.m_texts.size(), 0);  // other's text + 1 -> ours + 1
    for (size_t c = 0; c < m_cols.size(); ++c) {
        Column& col = m_cols[c];
        const Column& from = other.m_cols[c];
        switch (col.storage) {
        case Storage::Int: col.ints.insert(col.ints.end(), from.ints.begin(), from.ints.end()); break;
        case Storage::Double:
            col.doubles.insert(col.doubles.end(), from.doubles.begin(), from.doubles.end());
            col.doubleNull.insert(col.doubleNull.end(), from.doubleNull.begin(), from.doubleNull.end());
            break;
        case Storage::Text:
            for (const quint32 r : from.refs) {
                if (r != 0 && textId[r - 1] == 0)
                    textId[r - 1] = internText(other.textBytes(r - 1)) + 1;
                col.refs.push_back(r == 0 ? 0 : textId[r - 1]);
                if (r != 0)
                    col.lastText = textId[r - 1];
            }
            break;
        case Storage::Blob:
            for (const quint32 r : from.refs) {
                if (r == 0) {
                    col.refs.push_back(0);
                    continue;
                }
                m_blobs.push_back(other.m_blobs[r - 1]);
                m_payload += size_t(m_blobs.back().size());
                col.refs.push_back(quint32(m_blobs.size()));
            }
            break;
        }
    }
    m_rows += other.m_rows;
}

// Out-of-range rows or columns give an invalid QVariant, the same as a NULL cell.
QVariant ResultSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= int(m_cols.size()))
        return QVariant();
    const Column& col = m_cols[size_t(column)];
    const FieldType t = m_fields[column].type;
    switch (col.storage) {
    case Storage::Int: {
        const qint64 v = col.ints[size_t(row)];
        if (v == kNullInt)
            return QVariant();
        switch (t) {
        case FieldType::Boolean: return QVariant(v != 0);
        case FieldType::Date: return QVariant(dateFromStore(v));
        case FieldType::Time: return QVariant(timeFromStore(v));
        case FieldType::Timestamp: return QVariant(timestampFromStore(v));
        default: return QVariant(v);
        }
    }
    case Storage::Double:
        if (col.doubleNull[size_t(row)])
            return QVariant();
        return QVariant(col.doubles[size_t(row)]);
    case Storage::Text: {
        const quint32 r = col.refs[size_t(row)];
        if (r == 0)
            return QVariant();
        return QVariant(m_texts[r - 1]);
    }
    case Storage::Blob: {
        const quint32 r = col.refs[size_t(row)];
        if (r == 0)
            return QVariant();
        return QVariant(m_blobs[r - 1]);
    }
    }
    return QVariant();
}

// Gives one number per cell so that rows can be hashed and compared. Equal ints, doubles and
// interned texts give equal keys. Blob keys only identify the stored blob, so callers compare blob
// bytes separately.
quint64 ResultSet::cellKey(int column, int row) const
{
    const Column& col = m_cols[size_t(column)];
    switch (col.storage) {
    case Storage::Int: return quint64(col.ints[size_t(row)]);
    case Storage::Double: {
        if (col.doubleNull[size_t(row)])
            return 0x7ff8dead0000beefULL;
        double d = col.doubles[size_t(row)];
        if (d == 0.0)
            d = 0.0;  // -0 equals 0
        quint64 k;
        std::memcpy(&k, &d, sizeof k);
        return k;
    }
    case Storage::Text: return col.refs[size_t(row)];
    case Storage::Blob: return col.refs[size_t(row)];
    }
    return 0;
}

void ResultSet::moveRow(int from, int to)
{
    for (Column& col : m_cols) {
        switch (col.storage) {
        // Copies one cell per column; removeDuplicatesFrom() uses it to pack kept rows toward the
        // front.
        case Storage::Int: col.ints[size_t(to)] = col.ints[size_t(from)]; break;
        case Storage::Double:
            col.doubles[size_t(to)] = col.doubles[size_t(from)];
            col.doubleNull[size_t(to)] = col.doubleNull[size_t(from)];
            break;
        case Storage::Text:
        case Storage::Blob: col.refs[size_t(to)] = col.refs[size_t(from)]; break;
        }
    }
}

void ResultSet::truncate(int rows)
{
    for (Column& col : m_cols) {
        // Only the vector that matches the column's storage keeps rows; the others stay empty.
        col.ints.resize(col.storage == Storage::Int ? size_t(rows) : 0);
        col.doubles.resize(col.storage == Storage::Double ? size_t(rows) : 0);
        col.doubleNull.resize(col.storage == Storage::Double ? size_t(rows) : 0);
        col.refs.resize(col.storage == Storage::Text || col.storage == Storage::Blob ? size_t(rows) : 0);
    }
    m_rows = rows;
}

quint64 ResultSet::rowHash(int r) const
{
    const int ncol = columnCount();
    quint64 h = 1469598103934665603ULL;
    for (int c = 0; c < ncol; ++c) {
        quint64 k = cellKey(c, r);
        if (m_cols[size_t(c)].storage == Storage::Blob && k != 0)
            k = qHash(m_blobs[k - 1]);
        k *= 0x9e3779b97f4a7c15ULL;
        h = (h ^ (k >> 29) ^ k) * 0xbf58476d1ce4e5b9ULL;
    }
    return h ^ (h >> 31);
}

bool ResultSet::rowsEqual(int a, int b) const
{
    const int ncol = columnCount();
    for (int c = 0; c < ncol; ++c) {
        const quint64 ka = cellKey(c, a), kb = cellKey(c, b);
        if (m_cols[size_t(c)].storage == Storage::Blob) {
            if ((ka == 0) != (kb == 0))
                return false;
            if (ka != 0 && m_blobs[ka - 1] != m_blobs[kb - 1])
                return false;
        } else if (ka != kb) {
            return false;
        }
    }
    return true;
}

void ResultSet::growSeen()
{
    // Starts at 1024 slots and doubles. A slot holds a row index or -1, with the row's hash beside
    // it, so entries are placed again without hashing rows anew.
    const size_t size = m_slots.empty() ? 1024 : m_slots.size() * 2;
    std::vector<int> table(size, -1);
    std::vector<quint64> hashes(size, 0);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i] < 0)
            continue;
        size_t j = size_t(m_slotHash[i]) & (size - 1);
        while (table[j] >= 0)
            j = (j + 1) & (size - 1);
        table[j] = m_slots[i];
        hashes[j] = m_slotHash[i];
    }
    m_slots.swap(table);
    m_slotHash.swap(hashes);
}

void ResultSet::removeDuplicatesFrom(int from)
{
    // Returns true when row r (hash h) is new, and remembers it as row `as`.
    auto insertIfNew = [&](int r, quint64 h, int as) {
        // Keeps the table at most half full.
        if ((m_seenCount + 1) * 2 > m_slots.size())
            growSeen();
        const size_t mask = m_slots.size() - 1;
        size_t j = size_t(h) & mask;
        while (m_slots[j] >= 0) {
            if (m_slotHash[j] == h && rowsEqual(m_slots[j], r))
                return false;
            j = (j + 1) & mask;
        }
        m_slots[j] = as;
        m_slotHash[j] = h;
        ++m_seenCount;
        return true;
    };
    // Rows between m_seenUpTo and from are only remembered; the result is ignored, so all of them
    // are kept even when they repeat one another.
    for (int r = m_seenUpTo; r < from; ++r)
        insertIfNew(r, rowHash(r), r);
    int w = from;
    // Example with rows A,B,A,C and from 0: A and B are kept, and w reaches 2. The second A is
    // moved to row 2 and found, so w stays 2. C is moved to row 2 and kept, and truncate(3) leaves
    // A,B,C.
    for (int r = from; r < m_rows; ++r) {
        // Compare against kept rows only: row r is moved to w before it is remembered.
        const quint64 h = rowHash(r);
        if (w != r)
            moveRow(r, w);
        if (insertIfNew(w, h, w))
            ++w;
    }
    truncate(w);
    // Later calls start from here, so rows already kept are not hashed again.
    m_seenUpTo = w;
}

size_t ResultSet::memoryBytes() const
{
    // An estimate made from vector capacities, counting one bit per null flag. Each text adds a
    // fixed 48 bytes and each blob a fixed 32 bytes for its object.
    size_t n = 0;
    for (const Column& c : m_cols)
        n += c.ints.capacity() * 8 + c.doubles.capacity() * 8 + c.doubleNull.capacity() / 8
             + c.refs.capacity() * 4;
    n += m_textBytes.capacity() + m_textStart.capacity() * sizeof(size_t) + m_textHash.capacity() * 4
         + m_textSlots.capacity() * 4 + m_texts.size() * 48;
    for (const QByteArray& b : m_blobs)
        n += size_t(b.size()) + 32;
    return n;
}

}  // namespace cribanel::sql
