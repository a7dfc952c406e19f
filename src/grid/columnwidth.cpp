/*
 * Computes column widths that follow the content. widestText or widthSampleRows chooses the rows
 * to read, a TextMeasure such as quickMeasure measures each text, and fitColumnWidth combines the
 * caption width with the widest value under a ColumnWidthRule.
 */
#include "columnwidth.h"

#include <QFontMetricsF>
#include <algorithm>
#include <memory>
#include <vector>

namespace cribanel {

double fitColumnWidth(double captionWidth, double widestValue, const ColumnWidthRule& rule)
{
    // Example: caption 40, captionExtra 12, widest value 60, padding 8: max(52, 60) + 8 = 68,
    // raised to minimum or cut to a nonzero maximum.
    double w = std::max(std::max(captionWidth + rule.captionExtra, widestValue) + rule.padding, rule.minimum);
    if (rule.maximum > 0)
        w = std::min(w, rule.maximum);
    return w;
}

double widestText(int rowCount, const std::function<QString(int row)>& text, const TextMeasure& measure,
                  int maxRows)
{
    double widest = 0;
    const auto take = [&](int r) {
        const QString t = text(r);
        if (!t.isEmpty())
            widest = std::max(widest, measure(t));
    };
    if (rowCount <= maxRows) {
        for (int r = 0; r < rowCount; ++r)
            take(r);
        return widest;
    }
    // Example: 50000 rows, maxRows 20000: edge 5000, middle 10000, step 4, giving rows 0..4999,
    // then 5000, 5004, … 44996, then 45000..49999.
    const int edge = maxRows / 4;
    for (int r = 0; r < edge; ++r)
        take(r);
    const int middle = maxRows - 2 * edge;
    const double step = double(rowCount - 2 * edge) / middle;
    for (int i = 0; i < middle; ++i)
        take(edge + int(i * step));
    for (int r = rowCount - edge; r < rowCount; ++r)
        take(r);
    return widest;
}

QList<int> widthSampleRows(int rowCount)
{
    QList<int> rows;
    if (rowCount <= 0)
        return rows;
    if (rowCount <= kWidthSampleRows) {
        rows.reserve(rowCount);
        for (int r = 0; r < rowCount; ++r)
            rows.append(r);
        return rows;
    }
    constexpr int kLast = 10;
    rows.reserve(kWidthSampleRows);
    // The first 40 rows and the last 10.
    for (int r = 0; r < kWidthSampleRows - kLast; ++r)
        rows.append(r);
    for (int r = rowCount - kLast; r < rowCount; ++r)
        rows.append(r);
    return rows;
}

TextMeasure quickMeasure(const QFont& font)
{
    struct Table {
        QFontMetricsF fm;
        std::vector<float> advance = std::vector<float>(0x10000, -1.0f);
    };
    // The returned function and its copies share one cache, so a character is measured once for
    // all of them; its 65536 entries cover every UTF-16 code unit, and -1 marks one not yet
    // measured.
    auto table = std::make_shared<Table>(Table{QFontMetricsF(font)});
    return [table](const QString& s) {
        double w = 0;
        for (const QChar ch : s) {
            float& a = table->advance[ch.unicode()];
            if (a < 0)
                a = float(table->fm.horizontalAdvance(ch));
            w += a;
        }
        return w;
    };
}

}  // namespace cribanel
