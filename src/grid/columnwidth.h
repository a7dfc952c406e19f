#pragma once
// Default column widths that follow the content: the widest of the caption and
// the values, plus a small padding. The screen grid and the printed report use
// the same rule, each measuring with its own fonts.
#include <QList>
#include <QString>
#include <functional>

class QFont;

namespace cribanel {

using TextMeasure = std::function<double(const QString&)>;

struct ColumnWidthRule {
    double padding = 0;       // added to the widest value (both sides together)
    double captionExtra = 0;  // added to the caption on top of the padding (the sort arrow on screen)
    double minimum = 0;
    double maximum = 0;       // a long text is cut here; 0: no limit
};

// The width of a column from the width of its caption and of its widest value.
double fitColumnWidth(double captionWidth, double widestValue, const ColumnWidthRule& rule);

// The width of the widest text of a column: every row, or of a column of more
// than `maxRows` rows that many: the first and the last quarter of them, the
// rest spread evenly in between.
inline constexpr int kWidthScanRows = 20000;
inline constexpr int kScreenWidthRows = 4000;  // what the screen grid reads at every change of rows
double widestText(int rowCount, const std::function<QString(int row)>& text, const TextMeasure& measure,
                  int maxRows = kWidthScanRows);

// Rows read when a column can only be sampled: every row of a short grid; of a
// long one the first rows and the last ones (where totals are).
inline constexpr int kWidthSampleRows = 50;
QList<int> widthSampleRows(int rowCount);

// A quick measure in a font: the sum of the characters' advances, each looked
// up once (no kerning; close enough to size a column).
TextMeasure quickMeasure(const QFont& font);

}  // namespace cribanel
