/*
 * Holds a loaded table in packed rows and counts its memory against a budget the whole program
 * shares. The constructor lays out each row once from the field types: a null bitmap, then fixed
 * slots for the loaded fields, then the bytes of texts and blobs. append fills one scratch record
 * per row, copies it onto m_data and records where the next row starts. finish releases the
 * scratch buffers. find builds a hash index of a field on its first call, under a lock, then looks
 * up keys that keyAt, hashKey and sameKey compare the way SQLite compares values.
 */
#include "tablestore.h"

#include "localsql.h"
#include "memorybudget.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

namespace cribanel::engine {

namespace {
// Sum of the bytes every StoredTable has reported through account(); each table adds only the
// change since its last report, and the destructor takes its share back out.
std::atomic<qint64> g_totalBytes{0};

template <typename V>
qint64 capacityBytes(const std::vector<V>& v)
{
    // Counts capacity rather than size, so memory reserved but not yet filled is charged too.
    return qint64(v.capacity() * sizeof(V));
}

// A double as SQLite compares it with integers: an integral value within
// the 64-bit range is the same as that integer.
StoredTable::Key numberKey(double d)
{
    StoredTable::Key k;
    k.type = StoredTable::Key::Number;
    // Both bounds are powers of two that a double holds exactly; the upper one is excluded because
    // 2^63 is past qint64. So 3.0 becomes integer 3, 3.5 stays a double, and NaN or infinity fail
    // the test and stay doubles.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::floor(d) == d) {
        k.isInteger = true;
        k.i = qint64(d);
    } else {
        k.d = d;
    }
    return k;
}

// Raised when a row's offsets into m_data would no longer fit in 32 bits.
[[noreturn]] void tooMuchData(const QString& name)
{
    throw Error(QStringLiteral("La tabla \"%1\" tiene demasiados datos para leerla (más de 4 GB)").arg(name));
}
}  // namespace

// The return after the switch covers a value outside the enumerators.
StoredTable::Kind StoredTable::kindOf(FieldType t)
{
    switch (t) {
    case FieldType::Text:
    case FieldType::Memo: return Kind::Text;
    case FieldType::Float:
    case FieldType::Currency: return Kind::Real;
    case FieldType::Binary: return Kind::Blob;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Boolean:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: return Kind::Integer;
    }
    return Kind::Text;
}

// Fields past the end of loaded, or marked false there, get no slot or offset and take no space in
// a row.
StoredTable::StoredTable(const QString& name, const std::vector<FieldType>& types, const std::vector<bool>& loaded)
    : m_name(name), m_fields(types.size())
{
    int loadedCount = 0;
    for (size_t i = 0; i < types.size(); ++i)
        if (i < loaded.size() && loaded[i])
            ++loadedCount;
    // One null bit per loaded field, rounded up: 9 loaded fields take 2 bytes.
    m_nullBytes = size_t(loadedCount + 7) / 8;
    size_t offset = m_nullBytes;
    // Each text or blob keeps the list of earlier ones, since their lengths give where its bytes
    // start. The pointers stay valid because m_fields is sized before this loop and never resized
    // here.
    std::vector<const Field*> withBytes;  // the texts and blobs so far
    int slot = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        Field& f = m_fields[i];
        f.type = types[i];
        f.kind = kindOf(types[i]);
        if (i >= loaded.size() || !loaded[i])
            continue;
        f.slot = slot++;
        f.offset = int(offset);
        if (f.kind == Kind::Text || f.kind == Kind::Blob) {
            f.bytesBefore = withBytes;
            withBytes.push_back(&f);
            // An Alpha field holds at most 255 characters: 765 bytes of UTF-8.
            f.lengthBytes = f.type == FieldType::Text ? 2 : 4;
            offset += size_t(f.lengthBytes);
        } else {
            // Reals and timestamps take 8 bytes; the other integer types take 4.
            f.wide = f.kind == Kind::Real || f.type == FieldType::Timestamp;
            // A date is kept as the days from 1 January of year 1, as the
            // table holds it in 32 bits.
            if (f.type == FieldType::Date)
                f.bias = sql::dateToStore(QDate(1, 1, 1));
            offset += f.wide ? 8 : 4;
        }
    }
    m_fixedBytes = offset;
    // Row r spans m_rowStart[r] to m_rowStart[r + 1], so the list starts with 0 and gains one
    // entry per row.
    m_rowStart.push_back(0);
}

StoredTable::~StoredTable()
{
    g_totalBytes.fetch_sub(m_accounted, std::memory_order_relaxed);
}

qint64 StoredTable::totalBytes()
{
    return g_totalBytes.load(std::memory_order_relaxed);
}

qint64 StoredTable::bytes() const
{
    return capacityBytes(m_data) + capacityBytes(m_rowStart) + capacityBytes(m_record) + capacityBytes(m_bytes)
           + indexBytes();
}

qint64 StoredTable::indexBytes() const
{
    qint64 n = 0;
    for (const Field& f : m_fields)
        if (f.index)
            n += capacityBytes(f.index->heads) + capacityBytes(f.index->next);
    return n;
}

// Brings the program's total up to date and refuses to grow past the budget.
void StoredTable::account() const
{
    const qint64 now = bytes();
    // fetch_add returns the total before the change, so the change is added again to get the new
    // total. For example, with 100 accounted and 150 now, 50 is added.
    const qint64 total = g_totalBytes.fetch_add(now - m_accounted, std::memory_order_relaxed) + (now - m_accounted);
    m_accounted = now;
    // A table now holding no bytes never throws, even when the total is already over the budget.
    if (now > 0 && total > tableBudget())
        throw Error(QStringLiteral("No hay memoria suficiente para leer la tabla \"%1\": las tablas leídas pasarían "
                                   "de los %2 MB que el programa les permite usar; agregue condiciones o use menos "
                                   "tablas")
                        .arg(m_name)
                        .arg(tableBudget() >> 20));
}

// UTF-16 to UTF-8 as SQLite itself converts text bound in UTF-16: pairs of
// surrogates make one character, a lone surrogate is kept as its own code.
void StoredTable::appendUtf16(const QString& s)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    const size_t start = m_bytes.size();
    // Each UTF-16 unit gives at most 3 bytes, and a surrogate pair gives 4 for its 2 units, so n *
    // 3 is enough; the excess is cut at the end.
    m_bytes.resize(start + size_t(n) * 3);
    char* out = m_bytes.data() + start;
    char* o = out;
    for (qsizetype i = 0; i < n; ++i) {
        uint32_t u = p[i];
        if (u < 0x80) {
            *o++ = char(u);
            continue;
        }
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x1F600. Any other surrogate falls through and is written as three bytes.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(p[i + 1]) - 0xDC00);
            ++i;
        }
        if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    m_bytes.resize(start + size_t(o - out));
}

void StoredTable::append(const std::vector<QVariant>& row)
{
    // Keeps the row count, and the m_rowStart entry after the last row, within int32.
    if (m_rows == std::numeric_limits<int32_t>::max() - 1)
        throw Error(QStringLiteral("La tabla \"%1\" tiene demasiados registros").arg(m_name));
    static const QVariant empty;
    // The record starts zeroed so the null bitmap is clear and null values read as 0.
    m_record.assign(m_fixedBytes, 0);
    m_bytes.clear();
    char* rec = m_record.data();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (f.slot < 0)
            continue;
        // A row shorter than the fields leaves the missing values NULL.
        const QVariant& v = i < row.size() ? row[i] : empty;
        const int type = v.typeId();
        bool null = type == QMetaType::UnknownType || v.isNull();
        switch (f.type) {
        case FieldType::Text:
        case FieldType::Memo:
        case FieldType::Binary: {
            const size_t before = m_bytes.size();
            if (!null) {
                if (f.type == FieldType::Binary) {
                    const QByteArray b = v.toByteArray();
                    m_bytes.insert(m_bytes.end(), b.constData(), b.constData() + b.size());
                } else {
                    // A QString is read in place, avoiding the copy that toString() makes.
                    appendUtf16(type == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : v.toString());
                }
            }
            const size_t n = m_bytes.size() - before;
            // Text lengths have only 2 bytes, so a value over 65535 bytes of UTF-8 is refused; the
            // error gives the field counting from 1.
            if (f.lengthBytes == 2) {
                if (n > std::numeric_limits<uint16_t>::max())
                    throw Error(QStringLiteral("La tabla \"%1\" tiene un texto demasiado largo en el campo %2")
                                    .arg(m_name)
                                    .arg(i + 1));
                const uint16_t n16 = uint16_t(n);
                std::memcpy(rec + f.offset, &n16, 2);
            } else {
                if (n > std::numeric_limits<uint32_t>::max())
                    tooMuchData(m_name);
                const uint32_t n32 = uint32_t(n);
                std::memcpy(rec + f.offset, &n32, 4);
            }
            m_valueBytes += qint64(n);
            break;
        }
        case FieldType::Float:
        case FieldType::Currency: {
            const double d = null ? 0 : type == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble();
            // A null real is stored as 0 and marked only in the bitmap.
            if (std::isnan(d))
                null = true;  // SQLite holds no NaN: it reads as NULL
            const double stored = null ? 0 : d;
            std::memcpy(rec + f.offset, &stored, 8);
            m_valueBytes += 8;
            break;
        }
        default: {
            qint64 x = 0;
            if (!null) {
                switch (f.type) {
                case FieldType::Boolean: x = v.toBool() ? 1 : 0; break;
                case FieldType::Date: {
                    const QDate d = type == QMetaType::QDate ? *static_cast<const QDate*>(v.constData()) : v.toDate();
                    // A value that does not convert to a valid date is stored as NULL instead of
                    // raising an error.
                    null = !d.isValid();
                    x = null ? 0 : sql::dateToStore(d);
                    break;
                }
                case FieldType::Time: {
                    const QTime t = v.toTime();
                    null = !t.isValid();
                    x = null ? 0 : sql::timeToStore(t);
                    break;
                }
                case FieldType::Timestamp: {
                    const QDateTime t = v.toDateTime();
                    null = !t.isValid();
                    x = null ? 0 : sql::timestampToStore(t);
                    break;
                }
                default:
                    x = type == QMetaType::LongLong ? *static_cast<const qint64*>(v.constData()) : v.toLongLong();
                    break;
                }
            }
            if (f.wide) {
                std::memcpy(rec + f.offset, &x, 8);
            } else {
                // Subtracting the bias makes a date count days from 1 January of year 1, which is
                // what lets it fit in 32 bits; any value still outside int32 is refused.
                x -= f.bias;
                if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
                    throw Error(QStringLiteral("La tabla \"%1\" tiene un valor fuera de rango en el campo %2")
                                    .arg(m_name)
                                    .arg(i + 1));
                const int32_t x32 = int32_t(x);
                std::memcpy(rec + f.offset, &x32, 4);
            }
            m_valueBytes += 8;
            break;
        }
        }
        // The slot indexes the bitmap at the front of the record: slot 10 sets bit 2 of byte 1.
        if (null)
            rec[f.slot >> 3] = char(rec[f.slot >> 3] | (1 << (f.slot & 7)));
    }
    // Offsets in m_rowStart are 32-bit, so the whole buffer must stay within 4 GB.
    if (m_data.size() + m_record.size() + m_bytes.size() > std::numeric_limits<uint32_t>::max())
        tooMuchData(m_name);
    // A row is its fixed record followed by the bytes of its texts and blobs, in field order.
    m_data.insert(m_data.end(), m_record.begin(), m_record.end());
    m_data.insert(m_data.end(), m_bytes.begin(), m_bytes.end());
    m_rowStart.push_back(uint32_t(m_data.size()));
    ++m_rows;
    // Reporting every 4096 rows keeps the shared atomic quiet while still checking the budget as
    // the table grows.
    if ((m_rows & 4095) == 0)
        account();
}

void StoredTable::finish()
{
    // Scratch buffers are released here, and the final account() charges only the trimmed storage.
    m_data.shrink_to_fit();
    m_rowStart.shrink_to_fit();
    m_record = std::vector<char>();
    m_bytes = std::vector<char>();
    account();
}

StoredTable::Key StoredTable::keyAt(const Field& f, int field, int row) const
{
    Key k;
    switch (f.kind) {
    case Kind::Integer:
        k.type = Key::Number;
        k.isInteger = true;
        k.i = integer(field, row);
        break;
    // Reals go through numberKey, so a stored 3.0 gives the same key as an integer 3.
    case Kind::Real: k = numberKey(real(field, row)); break;
    case Kind::Text:
    case Kind::Blob:
        k.type = f.kind == Kind::Text ? Key::Text : Key::Blob;
        k.bytes = bytesAt(field, row);
        break;
    }
    return k;
}

uint64_t StoredTable::hashKey(const Key& k)
{
    switch (k.type) {
    case Key::Null: return 0;
    case Key::Number:
        // Because numberKey turns every integral double into an integer, only non-integral doubles
        // hash their bits. The XOR keeps them apart from integers that have the same bit pattern.
        return k.isInteger ? mixHash(quint64(k.i)) : mixHash(std::bit_cast<quint64>(k.d) ^ 0x9e3779b97f4a7c15ULL);
    case Key::Text:
    case Key::Blob: return mixHash(std::hash<std::string_view>{}(k.bytes));
    }
    return 0;
}

bool StoredTable::sameKey(const Key& a, const Key& b)
{
    // Text never equals blob, and number never equals text, as in SQLite comparisons without
    // affinity.
    if (a.type != b.type)
        return false;
    if (a.type == Key::Number)
        return a.isInteger == b.isInteger && (a.isInteger ? a.i == b.i : a.d == b.d);
    return a.bytes == b.bytes;
}

void StoredTable::allowIndex(int field)
{
    Field& f = m_fields[size_t(field)];
    // Only a loaded field can be marked indexable.
    f.indexAllowed = f.slot >= 0;
}

void StoredTable::buildIndex(int field) const
{
    const Field& f = m_fields[size_t(field)];
    auto ix = std::make_unique<HashIndex>();
    // The table is a power of two at most three quarters full: 100 rows need at least 133 entries,
    // so capacity is 256.
    size_t capacity = 16;
    while (capacity < size_t(m_rows) + size_t(m_rows) / 3)  // at most three quarters full
        capacity <<= 1;
    ix->heads.assign(capacity, -1);
    ix->mask = capacity - 1;
    // Rows go in from the last to the first, each in front of its chain, so
    // that a chain lists its rows in table order.
    for (int row = m_rows - 1; row >= 0; --row) {
        if (isNull(field, row))
            continue;
        const Key k = keyAt(f, field, row);
        uint64_t s = hashKey(k) & ix->mask;
        // Linear probing: each distinct key owns one slot, and heads holds the first row having
        // that key.
        while (ix->heads[s] >= 0 && !sameKey(keyAt(f, field, ix->heads[s]), k))
            s = (s + 1) & ix->mask;
        if (ix->heads[s] >= 0) {
            // next is allocated only when a key repeats, so a field with unique keys pays for
            // heads alone.
            if (ix->next.empty())
                ix->next.assign(size_t(m_rows), -1);
            ix->next[size_t(row)] = ix->heads[s];
        }
        ix->heads[s] = row;
    }
    f.index = std::move(ix);
    // If the index breaks the budget, it is dropped and the total brought back down before the
    // error goes on. indexReady then stays false, so a later find tries again.
    try {
        account();
    } catch (...) {
        f.index.reset();
        account();
        throw;
    }
}

bool StoredTable::canLookUp(int field, const Key& key) const
{
    const Field& f = m_fields[size_t(field)];
    switch (key.type) {
    // A NULL key is accepted for every field; find then answers -1 without probing.
    case Key::Null: return true;  // "=" finds no NULL
    case Key::Number: return f.kind == Kind::Integer || f.kind == Kind::Real;
    case Key::Text: return f.kind == Kind::Text;
    case Key::Blob: return f.kind == Kind::Blob;
    }
    return false;
}

int StoredTable::find(int field, const Key& key) const
{
    const Field& f = m_fields[size_t(field)];
    // Double-checked build: the acquire load pairs with the release store below, so a thread that
    // sees the flag also sees the finished index.
    if (!f.indexReady.load(std::memory_order_acquire)) {
        const std::lock_guard guard(m_indexLock);
        if (!f.index)
            buildIndex(field);
        f.indexReady.store(true, std::memory_order_release);
    }
    if (key.type == Key::Null)
        return -1;
    Key k = key;
    if (k.type == Key::Number && !k.isInteger) {
        if (std::isnan(k.d))
            return -1;
        k = numberKey(k.d);
    }
    const HashIndex& ix = *f.index;
    // Probing stops at the first empty slot. A hit returns the first row in table order with the
    // key, and the chain in next lists the rows after it.
    for (uint64_t s = hashKey(k) & ix.mask; ix.heads[s] >= 0; s = (s + 1) & ix.mask)
        if (sameKey(keyAt(f, field, ix.heads[s]), k))
            return ix.heads[s];
    return -1;
}

}  // namespace cribanel::engine
