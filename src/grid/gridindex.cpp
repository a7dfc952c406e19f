#include "gridindex.h"

#include "textfold.h"
#include "table/celltext.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace cribanel::gridindex {

namespace {

struct KeyRow {
    uint64_t key;
    uint32_t row;
};

// Stable LSD radix sort on the 64-bit keys, a byte at a time, skipping the
// bytes that every key shares.
void radixSort(std::vector<KeyRow>& v)
{
    const size_t n = v.size();
    if (n < 2)
        return;
    if (n < 2048) {
        std::stable_sort(v.begin(), v.end(), [](const KeyRow& a, const KeyRow& b) { return a.key < b.key; });
        return;
    }
    std::vector<std::array<uint32_t, 256>> hist(8);
    for (auto& h : hist)
        h.fill(0);
    for (const KeyRow& kr : v)
        for (int d = 0; d < 8; ++d)
            ++hist[d][(kr.key >> (8 * d)) & 0xFF];
    std::vector<KeyRow> tmp(n);
    for (int d = 0; d < 8; ++d) {
        auto& h = hist[d];
        if (h[(v[0].key >> (8 * d)) & 0xFF] == n)
            continue;  // every key has the same byte here
        uint32_t sum = 0;
        for (auto& c : h) {
            const uint32_t c0 = c;
            c = sum;
            sum += c0;
        }
        for (const KeyRow& kr : v)
            tmp[h[(kr.key >> (8 * d)) & 0xFF]++] = kr;
        v.swap(tmp);
    }
}

uint64_t orderedBits(double d)
{
    if (d == 0.0)
        d = 0.0;  // -0 and +0 are one value
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
}

uint64_t orderedBits(qint64 i) { return uint64_t(i) ^ 0x8000000000000000ull; }

bool isTextType(FieldType t) { return t == FieldType::Text || t == FieldType::Memo || t == FieldType::Binary; }

uint64_t scalarKey(const QVariant& v, FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        if (v.typeId() == QMetaType::Double)
            return orderedBits(v.toDouble());
        return orderedBits(double(v.toLongLong()));
    case FieldType::Float: return orderedBits(v.toDouble());
    case FieldType::Currency: return orderedBits(std::round(v.toDouble() * 100.0) / 100.0);
    case FieldType::Boolean: return v.toBool() ? 1 : 0;
    case FieldType::Date: return orderedBits(qint64(v.toDate().toJulianDay()));
    case FieldType::Time: return uint64_t(v.toTime().msecsSinceStartOfDay() / 1000);
    case FieldType::Timestamp: return orderedBits(v.toDateTime().toMSecsSinceEpoch() / 1000);
    default: return 0;
    }
}

// Text keys of all rows, back to back.
struct TextKeys {
    std::u16string units;
    std::vector<int64_t> start;

    size_t length(uint32_t row) const { return size_t(start[row + 1] - start[row]); }
    // Four units from position 4*depth, high unit first, 0 past the end.
    uint64_t chunk(uint32_t row, size_t depth) const
    {
        const int64_t b = start[row] + int64_t(4 * depth);
        const int64_t e = start[row + 1];
        uint64_t k = 0;
        for (int i = 0; i < 4; ++i) {
            k <<= 16;
            if (b + i < e)
                k |= units[size_t(b + i)];
        }
        return k;
    }
    int compare(uint32_t a, uint32_t b) const
    {
        const std::u16string_view va(units.data() + start[a], length(a));
        const std::u16string_view vb(units.data() + start[b], length(b));
        return va.compare(vb);
    }
};

// Asks the processor to start reading the cache line at `p` (a hint only).
inline void prefetch(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Distinct texts of a column, numbered in order of first appearance, kept
// back to back so that looking one up touches little memory. Lookups come in
// batches: prefetchSlot() for every text of a batch first, then idOf() for
// each, so that the slot reads of different rows overlap instead of waiting
// on memory one after the other.
class TextIds {
public:
    TextIds() : m_slots(1024) { m_start.push_back(0); }

    static uint64_t hash(QStringView s)
    {
        const char* p = reinterpret_cast<const char*>(s.utf16());
        size_t bytes = size_t(s.size()) * 2;
        uint64_t h = 0x243F6A8885A308D3ull ^ bytes;
        while (bytes >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
            p += 8;
            bytes -= 8;
        }
        uint64_t w = 0;
        std::memcpy(&w, p, bytes);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        return h;
    }
    // The slot a text of hash `h` is looked for first.
    void prefetchSlot(uint64_t h) const { prefetch(&m_slots[size_t(h) & (m_slots.size() - 1)]); }

    uint32_t idOf(QStringView s) { return idOf(s, hash(s)); }
    uint32_t idOf(QStringView s, uint64_t h)
    {
        const uint32_t tag = uint32_t(h >> 32);
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(h) & mask;
        while (m_slots[i].id) {
            const Slot& slot = m_slots[i];
            if (slot.tag == tag && size_t(s.size()) == m_start[slot.id] - slot.start
                && (s.isEmpty() || std::memcmp(m_units.data() + slot.start, s.utf16(), size_t(s.size()) * 2) == 0))
                return slot.id - 1;
            i = (i + 1) & mask;
        }
        const uint32_t id = uint32_t(m_start.size() - 1);
        m_slots[i] = {id + 1, tag, m_units.size()};
        m_units.insert(m_units.end(), reinterpret_cast<const char16_t*>(s.utf16()),
                       reinterpret_cast<const char16_t*>(s.utf16()) + s.size());
        m_start.push_back(m_units.size());
        if (size_t(id + 1) * 2 > m_slots.size())
            grow();
        return id;
    }
    size_t count() const { return m_start.size() - 1; }
    QStringView text(uint32_t id) const
    {
        return QStringView(m_units.data() + m_start[id], qsizetype(m_start[id + 1] - m_start[id]));
    }

private:
    struct Slot {
        uint32_t id = 0;  // id + 1; 0 = free
        uint32_t tag = 0;
        size_t start = 0;  // where the text begins in m_units
    };
    void grow()
    {
        std::vector<Slot> table(m_slots.size() * 2);
        const size_t mask = table.size() - 1;
        for (const Slot& slot : m_slots) {
            if (!slot.id)
                continue;
            size_t i = size_t(hash(text(slot.id - 1))) & mask;
            while (table[i].id)
                i = (i + 1) & mask;
            table[i] = slot;
        }
        m_slots.swap(table);
    }

    std::vector<Slot> m_slots;
    std::vector<char16_t> m_units;
    std::vector<size_t> m_start;
};

// The text of a cell; empty for NULL. `conv` keeps a converted value alive.
QStringView cellTextView(const QVariant& v, QString& conv)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return *static_cast<const QString*>(v.constData());
    conv = v.toString();
    return conv;
}

class Ranker {
public:
    Ranker(Ranking& out) : r(out) {}

    void assign(const uint32_t* rows, size_t count)
    {
        r.firstRow.push_back(int(rows[0]));
        r.size.push_back(uint32_t(count));
        for (size_t i = 0; i < count; ++i)
            r.rank[rows[i]] = r.count;
        ++r.count;
    }

private:
    Ranking& r;
};

void rankText(const TextKeys& keys, std::vector<uint32_t> rows, Ranking& out)
{
    Ranker ranker(out);
    struct Task { size_t begin, end, depth; bool terminal; };
    std::vector<Task> stack;
    stack.push_back({0, rows.size(), 0, false});
    std::vector<KeyRow> buf;
    std::vector<Task> pending;
    while (!stack.empty()) {
        const Task t = stack.back();
        stack.pop_back();
        const size_t n = t.end - t.begin;
        uint32_t* seg = rows.data() + t.begin;
        if (t.terminal) {
            ranker.assign(seg, n);
            continue;
        }
        if (n == 1) {
            ranker.assign(seg, 1);
            continue;
        }
        pending.clear();
        if (n <= 64) {
            // Small group: compare whole keys, rows in data order within equal keys.
            std::stable_sort(seg, seg + n, [&](uint32_t a, uint32_t b) { return keys.compare(a, b) < 0; });
            size_t i = 0;
            while (i < n) {
                size_t j = i + 1;
                while (j < n && keys.compare(seg[i], seg[j]) == 0)
                    ++j;
                pending.push_back({t.begin + i, t.begin + j, 0, true});
                i = j;
            }
        } else {
            buf.resize(n);
            for (size_t i = 0; i < n; ++i)
                buf[i] = {keys.chunk(seg[i], t.depth), seg[i]};
            radixSort(buf);
            for (size_t i = 0; i < n; ++i)
                seg[i] = buf[i].row;
            size_t i = 0;
            while (i < n) {
                size_t j = i + 1;
                while (j < n && buf[j].key == buf[i].key)
                    ++j;
                // A chunk whose last unit is 0 holds the end of every key in the group.
                const bool ended = (buf[i].key & 0xFFFF) == 0;
                pending.push_back({t.begin + i, t.begin + j, t.depth + 1, ended || j - i == 1});
                i = j;
            }
        }
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            stack.push_back(*it);
    }
}

}  // namespace

Ranking rankRows(const DataSet& ds, int field, FieldType type, int rowCount)
{
    Ranking out;
    const size_t n = size_t(std::max(rowCount, 0));
    out.rank.assign(n, 0);
    if (n == 0)
        return out;

    if (isTextType(type)) {
        // Group the rows by their text first, so that each distinct text is
        // folded and ranked once; then spread the ranks back over the rows.
        TextIds ids;
        std::vector<uint32_t> idOfRow(n, 0);
        ids.idOf(QString());  // id 0: NULL and binary cells, no text
        if (type != FieldType::Binary) {
            constexpr size_t batch = 16;
            std::array<QVariant, batch> values;
            std::array<QString, batch> conv;
            std::array<QStringView, batch> texts;
            std::array<uint64_t, batch> hashes;
            for (size_t r0 = 0; r0 < n; r0 += batch) {
                const size_t m = std::min(batch, n - r0);
                for (size_t i = 0; i < m; ++i) {
                    values[i] = ds.value(int(r0 + i), field);
                    texts[i] = cellTextView(values[i], conv[i]);
                    hashes[i] = TextIds::hash(texts[i]);
                    ids.prefetchSlot(hashes[i]);
                }
                for (size_t i = 0; i < m; ++i)
                    if (!texts[i].isEmpty())
                        idOfRow[r0 + i] = ids.idOf(texts[i], hashes[i]);
            }
        }
        const size_t d = ids.count();
        TextKeys keys;
        keys.start.resize(d + 1);
        for (size_t i = 0; i < d; ++i) {
            keys.start[i] = int64_t(keys.units.size());
            fold::appendSortKey(keys.units, ids.text(uint32_t(i)));
        }
        keys.start[d] = int64_t(keys.units.size());
        std::vector<uint32_t> order(d);
        for (size_t i = 0; i < d; ++i)
            order[i] = uint32_t(i);
        Ranking byText;
        byText.rank.assign(d, 0);
        rankText(keys, std::move(order), byText);
        // Ranks of the rows, and the first row and row count of each rank.
        out.count = byText.count;
        out.firstRow.assign(out.count, -1);
        out.size.assign(out.count, 0);
        for (size_t r = 0; r < n; ++r) {
            const uint32_t k = byText.rank[idOfRow[r]];
            out.rank[r] = k;
            if (out.firstRow[k] < 0)
                out.firstRow[k] = int(r);
            ++out.size[k];
        }
        // Texts that no row holds (the NULL entry when every cell has text) leave gaps.
        uint32_t next = 0;
        std::vector<uint32_t> remap(out.count, 0);
        for (uint32_t k = 0; k < out.count; ++k)
            if (out.size[k] > 0) {
                remap[k] = next;
                out.firstRow[next] = out.firstRow[k];
                out.size[next] = out.size[k];
                ++next;
            }
        if (next != out.count) {
            for (uint32_t& k : out.rank)
                k = remap[k];
            out.count = next;
            out.firstRow.resize(next);
            out.size.resize(next);
        }
        return out;
    }

    // Scalars: empty cells first, then by value.
    std::vector<uint32_t> nulls;
    std::vector<KeyRow> kr;
    kr.reserve(n);
    for (size_t r = 0; r < n; ++r) {
        const QVariant v = ds.value(int(r), field);
        if (!v.isValid() || v.isNull())
            nulls.push_back(uint32_t(r));
        else
            kr.push_back({scalarKey(v, type), uint32_t(r)});
    }
    Ranker ranker(out);
    if (!nulls.empty())
        ranker.assign(nulls.data(), nulls.size());
    radixSort(kr);
    std::vector<uint32_t> group;
    size_t i = 0;
    while (i < kr.size()) {
        size_t j = i + 1;
        while (j < kr.size() && kr[j].key == kr[i].key)
            ++j;
        group.clear();
        for (size_t k = i; k < j; ++k)
            group.push_back(kr[k].row);
        ranker.assign(group.data(), group.size());
        i = j;
    }
    return out;
}

std::vector<int> orderByRank(const Ranking& ranking, bool descending)
{
    const size_t n = ranking.rank.size();
    std::vector<uint32_t> pos(ranking.count + 1, 0);
    // Where each rank's rows begin in the result.
    uint32_t sum = 0;
    for (uint32_t k = 0; k < ranking.count; ++k) {
        const uint32_t rank = descending ? ranking.count - 1 - k : k;
        pos[rank] = sum;
        sum += ranking.size[rank];
    }
    std::vector<int> out(n);
    for (size_t r = 0; r < n; ++r)
        out[pos[ranking.rank[r]]++] = int(r);
    return out;
}

FoldedColumn foldColumn(const DataSet& ds, int field, FieldType type, const QLocale& locale, int rowCount)
{
    FoldedColumn out;
    const size_t n = size_t(std::max(rowCount, 0));
    out.start.resize(n + 1);
    out.text.reserve(n * 12);
    const bool text = type == FieldType::Text || type == FieldType::Memo;
    for (size_t r = 0; r < n; ++r) {
        out.start[r] = int64_t(out.text.size());
        const QVariant v = ds.value(int(r), field);
        if (v.isValid() && !v.isNull()) {
            if (text)
                fold::appendFolded(out.text, v.toString());
            else
                fold::appendFolded(out.text, cellText(v, type, locale));
        }
        out.text.push_back(u'\0');
    }
    out.start[n] = int64_t(out.text.size());
    return out;
}

void containsMask(const FoldedColumn& column, const std::u16string& needle, std::vector<uint8_t>& mask)
{
    const size_t n = column.start.empty() ? 0 : column.start.size() - 1;
    mask.assign(n, 0);
    if (needle.empty() || n == 0)
        return;
    const std::u16string_view hay(column.text);
    const std::u16string_view pattern(needle);
    const char16_t first = pattern.front();
    const std::u16string_view rest = pattern.substr(1);
    const size_t total = hay.size();
    const char16_t* h = hay.data();
    size_t pos = 0;
    size_t row = 0;
    while (pos + pattern.size() <= total) {
        // Scan for the first unit, then compare the rest.
        const char16_t* p = std::find(h + pos, h + total - pattern.size() + 1, first);
        if (p == h + total - pattern.size() + 1)
            break;
        const size_t at = size_t(p - h);
        if (std::u16string_view(p + 1, rest.size()) != rest) {
            pos = at + 1;
            continue;
        }
        // Rows are searched in order, so the row holding `at` is at or after `row`.
        while (column.start[row + 1] <= int64_t(at))
            ++row;
        mask[row] = 1;
        pos = size_t(column.start[row + 1]);
        ++row;
        if (row >= n)
            break;
    }
}

}  // namespace cribanel::gridindex
