#include "columnwidth.h"

#include <QFontMetricsF>
#include <algorithm>
#include <memory>
#include <vector>

namespace cribanel {

double fitColumnWidth(double captionWidth, double widestValue, const ColumnWidthRule& rule)
{
    double w = std::max(std::max(captionWidth + rule.captionExtra, widestValue) + rule.padding, rule.minimum);
    if (rule.maximum > 0)
        w = std::min(w, rule.maximum);
    return w;
}

double widestText(int rowCount, const std::function<QString(int row)>& text, const TextMeasure& measure)
{
    double widest = 0;
    const auto scan = [&](int from, int to) {
        for (int r = from; r < to; ++r) {
            const QString t = text(r);
            if (!t.isEmpty())
                widest = std::max(widest, measure(t));
        }
    };
    if (rowCount <= kWidthScanRows) {
        scan(0, rowCount);
    } else {
        scan(0, kWidthScanRows / 2);
        scan(rowCount - kWidthScanRows / 2, rowCount);
    }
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
