#include "gridindex.h"

#include "celltext.h"
#include "textfold.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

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
        TextKeys keys;
        keys.start.resize(n + 1);
        keys.units.reserve(n * 8);
        for (size_t r = 0; r < n; ++r) {
            keys.start[r] = int64_t(keys.units.size());
            if (type != FieldType::Binary) {
                const QVariant v = ds.value(int(r), field);
                if (v.isValid() && !v.isNull())
                    fold::appendSortKey(keys.units, v.toString());
            }
        }
        keys.start[n] = int64_t(keys.units.size());
        std::vector<uint32_t> rows(n);
        for (size_t r = 0; r < n; ++r)
            rows[r] = uint32_t(r);
        rankText(keys, std::move(rows), out);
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
    const auto searcher = std::boyer_moore_horspool_searcher(needle.begin(), needle.end());
    auto it = hay.begin();
    size_t row = 0;
    while (it != hay.end()) {
        const auto found = std::search(it, hay.end(), searcher);
        if (found == hay.end())
            break;
        const int64_t p = int64_t(found - hay.begin());
        // Rows are searched in order, so the row holding p is at or after `row`.
        while (column.start[row + 1] <= p)
            ++row;
        mask[row] = 1;
        it = hay.begin() + column.start[row + 1];
        ++row;
        if (row >= n)
            break;
    }
}

}  // namespace cribanel::gridindex
