#pragma once
// Index arrays behind a grid view over a large data set: dense sort ranks of a
// field and its folded display text for the filter row. They read the data set
// once and never copy its rows.
#include "engine/dataset.h"

#include <QLocale>
#include <cstdint>
#include <string>
#include <vector>

namespace cribanel::gridindex {

// Rows grouped and ordered by one field: rank[row] is 0 for the smallest value
// (empty cells first), equal values share a rank. Text is ordered without
// regard to case or accents (ñ after n), numbers, dates and times by value,
// false before true.
struct Ranking {
    std::vector<uint32_t> rank;
    uint32_t count = 0;          // number of distinct ranks
    std::vector<int> firstRow;   // the first row (in data order) of each rank
    std::vector<uint32_t> size;  // rows per rank
};

Ranking rankRows(const DataSet& ds, int field, FieldType type, int rowCount);

// All rows ordered by rank, rows of equal rank in data order (a stable sort).
std::vector<int> orderByRank(const Ranking& ranking, bool descending);

// The folded display text of every row of a field, back to back, each row
// followed by a 0 unit.
struct FoldedColumn {
    std::u16string text;
    std::vector<int64_t> start;  // rowCount + 1 entries
};

FoldedColumn foldColumn(const DataSet& ds, int field, FieldType type, const QLocale& locale, int rowCount);

// mask[row] = 1 where the row's folded text contains `needle` (folded, not empty), else 0.
void containsMask(const FoldedColumn& column, const std::u16string& needle, std::vector<uint8_t>& mask);

}  // namespace cribanel::gridindex
