#include "tablestore.h"

#include "localsql.h"
#include "memorybudget.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace cribanel::engine {

namespace {
std::atomic<qint64> g_totalBytes{0};

template <typename V>
qint64 capacityBytes(const std::vector<V>& v)
{
    return qint64(v.capacity() * sizeof(V));
}

uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// A double as SQLite compares it with integers: an integral value within
// the 64-bit range is the same as that integer.
StoredTable::Key numberKey(double d)
{
    StoredTable::Key k;
    k.type = StoredTable::Key::Number;
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::floor(d) == d) {
        k.isInteger = true;
        k.i = qint64(d);
    } else {
        k.d = d;
    }
    return k;
}
}  // namespace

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

StoredTable::StoredTable(const QString& name, const std::vector<FieldType>& types, const std::vector<bool>& loaded)
    : m_name(name), m_columns(types.size())
{
    for (size_t i = 0; i < types.size(); ++i) {
        m_columns[i].type = types[i];
        m_columns[i].kind = kindOf(types[i]);
        m_columns[i].loaded = i < loaded.size() && loaded[i];
        if (m_columns[i].loaded && (m_columns[i].kind == Kind::Text || m_columns[i].kind == Kind::Blob))
            m_columns[i].offsets.push_back(0);
    }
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
    qint64 n = 0;
    for (const Column& c : m_columns)
        n += capacityBytes(c.nulls) + capacityBytes(c.narrow) + capacityBytes(c.ints) + capacityBytes(c.reals)
             + capacityBytes(c.offsets) + capacityBytes(c.arena);
    return n + indexBytes();
}

qint64 StoredTable::indexBytes() const
{
    qint64 n = 0;
    for (const Column& c : m_columns)
        if (c.index)
            n += capacityBytes(c.index->heads) + capacityBytes(c.index->next);
    return n;
}

// Brings the program's total up to date and refuses to grow past the budget.
void StoredTable::account() const
{
    const qint64 now = bytes();
    const qint64 total = g_totalBytes.fetch_add(now - m_accounted, std::memory_order_relaxed) + (now - m_accounted);
    m_accounted = now;
    if (now > 0 && total > tableBudget())
        throw Error(QStringLiteral("No hay memoria suficiente para leer la tabla \"%1\": las tablas leídas pasarían "
                                   "de los %2 MB que el programa les permite usar; agregue condiciones o use menos "
                                   "tablas")
                        .arg(m_name)
                        .arg(tableBudget() >> 20));
}

void StoredTable::setNull(Column& c, bool null)
{
    const size_t row = size_t(m_rows);
    if ((row & 63) == 0)
        c.nulls.push_back(0);
    if (null)
        c.nulls.back() |= uint64_t(1) << (row & 63);
}

void StoredTable::appendBytes(Column& c, const char* data, size_t n)
{
    if (c.arena.size() + n > std::numeric_limits<uint32_t>::max())
        throw Error(QStringLiteral("La tabla \"%1\" tiene demasiados datos en una columna (más de 4 GB)").arg(m_name));
    c.arena.insert(c.arena.end(), data, data + n);
    m_valueBytes += qint64(n);
}

// UTF-16 to UTF-8 as SQLite itself converts text bound in UTF-16: pairs of
// surrogates make one character, a lone surrogate is kept as its own code.
void StoredTable::appendUtf16(Column& c, const QString& s)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    // Short texts are converted on the stack, longer ones in a buffer of their own.
    char small[768];
    std::string large;
    char* out = small;
    if (size_t(n) * 3 > sizeof(small)) {
        large.resize(size_t(n) * 3);
        out = large.data();
    }
    char* o = out;
    for (qsizetype i = 0; i < n; ++i) {
        uint32_t u = p[i];
        if (u < 0x80) {
            *o++ = char(u);
            continue;
        }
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
    appendBytes(c, out, size_t(o - out));
}

// Integers are kept in 32 bits while they fit, in 64 from the first that does not.
void StoredTable::appendInteger(Column& c, qint64 v)
{
    if (!c.wide && (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())) {
        c.ints.assign(c.narrow.begin(), c.narrow.end());
        c.narrow = std::vector<int32_t>();
        c.wide = true;
    }
    if (c.wide)
        c.ints.push_back(v);
    else
        c.narrow.push_back(int32_t(v));
    m_valueBytes += 8;
}

void StoredTable::append(const std::vector<QVariant>& row)
{
    if (m_rows == std::numeric_limits<int32_t>::max() - 1)
        throw Error(QStringLiteral("La tabla \"%1\" tiene demasiados registros").arg(m_name));
    static const QVariant empty;
    for (size_t f = 0; f < m_columns.size(); ++f) {
        Column& c = m_columns[f];
        if (!c.loaded)
            continue;
        const QVariant& v = f < row.size() ? row[f] : empty;
        const int type = v.typeId();
        bool null = type == QMetaType::UnknownType || v.isNull();
        switch (c.type) {
        case FieldType::Text:
        case FieldType::Memo:
            if (!null)
                appendUtf16(c, type == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : v.toString());
            c.offsets.push_back(uint32_t(c.arena.size()));
            break;
        case FieldType::Binary: {
            if (!null) {
                const QByteArray b = v.toByteArray();
                appendBytes(c, b.constData(), size_t(b.size()));
            }
            c.offsets.push_back(uint32_t(c.arena.size()));
            break;
        }
        case FieldType::Float:
        case FieldType::Currency: {
            const double d = null ? 0 : type == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble();
            if (std::isnan(d))
                null = true;  // SQLite holds no NaN: it reads as NULL
            c.reals.push_back(null ? 0 : d);
            m_valueBytes += 8;
            break;
        }
        default: {
            qint64 x = 0;
            if (!null) {
                switch (c.type) {
                case FieldType::Boolean: x = v.toBool() ? 1 : 0; break;
                case FieldType::Date: {
                    const QDate d = type == QMetaType::QDate ? *static_cast<const QDate*>(v.constData()) : v.toDate();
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
            appendInteger(c, x);
            break;
        }
        }
        setNull(c, null);
    }
    ++m_rows;
    if ((m_rows & 4095) == 0)
        account();
}

void StoredTable::finish()
{
    for (Column& c : m_columns) {
        c.nulls.shrink_to_fit();
        c.narrow.shrink_to_fit();
        c.ints.shrink_to_fit();
        c.reals.shrink_to_fit();
        c.offsets.shrink_to_fit();
        c.arena.shrink_to_fit();
    }
    account();
}

StoredTable::Key StoredTable::keyAt(const Column& c, int row) const
{
    Key k;
    switch (c.kind) {
    case Kind::Integer:
        k.type = Key::Number;
        k.isInteger = true;
        k.i = c.wide ? c.ints[size_t(row)] : c.narrow[size_t(row)];
        break;
    case Kind::Real: k = numberKey(c.reals[size_t(row)]); break;
    case Kind::Text:
    case Kind::Blob: {
        k.type = c.kind == Kind::Text ? Key::Text : Key::Blob;
        const uint32_t b = c.offsets[size_t(row)], e = c.offsets[size_t(row) + 1];
        k.bytes = c.arena.empty() ? std::string_view("", 0) : std::string_view(c.arena.data() + b, e - b);
        break;
    }
    }
    return k;
}

uint64_t StoredTable::hashKey(const Key& k)
{
    switch (k.type) {
    case Key::Null: return 0;
    case Key::Number:
        return k.isInteger ? mix(uint64_t(k.i)) : mix(std::bit_cast<uint64_t>(k.d) ^ 0x9e3779b97f4a7c15ULL);
    case Key::Text:
    case Key::Blob: return mix(std::hash<std::string_view>{}(k.bytes));
    }
    return 0;
}

bool StoredTable::sameKey(const Key& a, const Key& b)
{
    if (a.type != b.type)
        return false;
    if (a.type == Key::Number)
        return a.isInteger == b.isInteger && (a.isInteger ? a.i == b.i : a.d == b.d);
    return a.bytes == b.bytes;
}

void StoredTable::allowIndex(int field)
{
    Column& c = m_columns[size_t(field)];
    c.indexAllowed = c.loaded;
}

void StoredTable::buildIndex(const Column& c) const
{
    const int field = int(&c - m_columns.data());
    auto ix = std::make_unique<HashIndex>();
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
        const Key k = keyAt(c, row);
        uint64_t s = hashKey(k) & ix->mask;
        while (ix->heads[s] >= 0 && !sameKey(keyAt(c, ix->heads[s]), k))
            s = (s + 1) & ix->mask;
        if (ix->heads[s] >= 0) {
            if (ix->next.empty())
                ix->next.assign(size_t(m_rows), -1);
            ix->next[size_t(row)] = ix->heads[s];
        }
        ix->heads[s] = row;
    }
    c.index = std::move(ix);
    try {
        account();
    } catch (...) {
        c.index.reset();
        account();
        throw;
    }
}

bool StoredTable::canLookUp(int field, const Key& key) const
{
    const Column& c = m_columns[size_t(field)];
    switch (key.type) {
    case Key::Null: return true;  // "=" finds no NULL
    case Key::Number: return c.kind == Kind::Integer || c.kind == Kind::Real;
    case Key::Text: return c.kind == Kind::Text;
    case Key::Blob: return c.kind == Kind::Blob;
    }
    return false;
}

int StoredTable::find(int field, const Key& key) const
{
    const Column& c = m_columns[size_t(field)];
    if (!c.index)
        buildIndex(c);
    if (key.type == Key::Null)
        return -1;
    Key k = key;
    if (k.type == Key::Number && !k.isInteger) {
        if (std::isnan(k.d))
            return -1;
        k = numberKey(k.d);
    }
    const HashIndex& ix = *c.index;
    for (uint64_t s = hashKey(k) & ix.mask; ix.heads[s] >= 0; s = (s + 1) & ix.mask)
        if (sameKey(keyAt(c, ix.heads[s]), k))
            return ix.heads[s];
    return -1;
}

}  // namespace cribanel::engine
