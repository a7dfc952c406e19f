#include "columnwidth.h"

#include <algorithm>

namespace cribanel {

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

double fitColumnWidth(const QString& caption, int rowCount, const std::function<QString(int row)>& text,
                      const std::function<double(const QString&)>& measureCaption,
                      const std::function<double(const QString&)>& measureValue, const ColumnWidthRule& rule)
{
    double widest = measureCaption(caption) + rule.captionExtra;
    for (int r : widthSampleRows(rowCount)) {
        const QString t = text(r);
        if (!t.isEmpty())
            widest = std::max(widest, measureValue(t));
    }
    double w = std::max(widest + rule.padding, rule.minimum);
    if (rule.maximum > 0)
        w = std::min(w, rule.maximum);
    return w;
}

}  // namespace cribanel
