#pragma once
// Default column widths that follow the content: the widest of the caption and
// the values, plus a small padding. The screen grid and the printed report use
// the same rule, each measuring with its own fonts.
#include <QList>
#include <QString>
#include <functional>

namespace cribanel {

struct ColumnWidthRule {
    double padding = 0;       // added to the widest value (both sides together)
    double captionExtra = 0;  // added to the caption on top of the padding (the sort arrow on screen)
    double minimum = 0;
    double maximum = 0;       // a long text is cut here; 0: no limit
};

// At most this many rows are read to size a column, however many there are.
inline constexpr int kWidthSampleRows = 50;

// The rows read to size a column of `rowCount` rows: every row of a short
// grid; of a long one the first rows and the last ones (where totals are).
QList<int> widthSampleRows(int rowCount);

// The width of a column: the widest of `caption` (measured by `measureCaption`)
// and the texts of the sampled rows (read by `text`, measured by `measureValue`).
double fitColumnWidth(const QString& caption, int rowCount, const std::function<QString(int row)>& text,
                      const std::function<double(const QString&)>& measureCaption,
                      const std::function<double(const QString&)>& measureValue, const ColumnWidthRule& rule);

}  // namespace cribanel
