/*
 * Builds, on first use, a table that maps every 16-bit unit to its case-folded base letter, or to
 * 0 for a non-spacing mark, and serves both folding and sort keys from it. appendFolded writes
 * each table entry and moves the write pointer only past nonzero ones, so marks vanish without a
 * second pass. appendSortKey trims the text, skips marks and passes each folded unit through
 * sortUnit, which keeps every key unit above 0 and puts ñ right after n.
 */
#include "textfold.h"

#include <QChar>
#include <array>
#include <memory>

namespace cribanel::fold {

namespace {

using Table = std::array<char16_t, 0x10000>;

char16_t computeFold(char16_t c)
{
    if (QChar::isSurrogate(c))
        return c;
    if (QChar::category(char32_t(c)) == QChar::Mark_NonSpacing)
        return 0;
    char32_t base = c;
    // Follow canonical decompositions down to the base letter (é -> e, ǘ -> ü -> u).
    for (int guard = 0; guard < 4; ++guard) {
        if (QChar::decompositionTag(base) != QChar::Canonical)
            break;
        const QString dec = QChar::decomposition(base);
        if (dec.isEmpty() || dec.at(0).isSurrogate())
            break;
        base = dec.at(0).unicode();
    }
    const char32_t folded = QChar::toCaseFolded(base);
    // A fold that lands outside the 16-bit range keeps the original unit, since each table entry
    // holds one unit.
    return folded > 0xFFFF ? c : char16_t(folded);
}

const Table& table()
{
    // C++ runs this initializer once, even with concurrent first callers, and later calls only
    // read the table.
    static const std::unique_ptr<Table> t = [] {
        auto tab = std::make_unique<Table>();
        for (uint c = 0; c < 0x10000; ++c)
            (*tab)[c] = computeFold(char16_t(c));
        return tab;
    }();
    return *t;
}

inline char16_t sortUnit(char16_t original, char16_t f)
{
    // Units start at 1 so that the end of a key sorts before any character;
    // ñ gets the slot right after n.
    if (original == u'\u00F1' || original == u'\u00D1')
        return char16_t(u'n' + 2);
    if (f <= u'n')
        return char16_t(f + 1);
    // Worked values: 'a' (0x61) becomes 0x62, 'n' (0x6E) 0x6F, ñ 0x70, 'o' (0x6F) 0x71. Units from
    // 0xFFFD up all become 0xFFFF, so adding 2 never wraps to 0 or 1.
    return f >= 0xFFFD ? char16_t(0xFFFF) : char16_t(f + 2);
}

}  // namespace

char16_t foldChar(char16_t c) { return table()[c]; }

void appendFolded(std::u16string& out, QStringView s)
{
    const Table& t = table();
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const size_t old = out.size();
    // The string is grown to the longest possible result first and cut back once the dropped marks
    // are known.
    out.resize(old + size_t(n));
    char16_t* w = out.data() + old;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t f = t[p[i]];
        *w = f;
        w += f != 0;  // combining marks are dropped
    }
    out.resize(size_t(w - out.data()));
}

std::u16string folded(QStringView s)
{
    std::u16string out;
    out.reserve(size_t(s.size()));
    appendFolded(out, s);
    return out;
}

void appendSortKey(std::u16string& out, QStringView s)
{
    s = s.trimmed();
    const Table& t = table();
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t f = t[p[i]];
        if (f)
            out.push_back(sortUnit(p[i], f));
    }
}

std::u16string sortKey(QStringView s)
{
    std::u16string out;
    out.reserve(size_t(s.size()));
    appendSortKey(out, s);
    return out;
}

}  // namespace cribanel::fold
