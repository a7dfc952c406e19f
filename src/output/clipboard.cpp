/*
 * Renders the rows of a RowSource twice, as tab-separated text and as an HTML table. Each
 * rendering starts with the column captions and follows with one line per row taken from
 * rows.text. clipboardData puts both renderings in one QMimeData, so plain-text and HTML targets
 * each get a form they read.
 */
#include "output/clipboard.h"

#include "output/export/exportutil.h"

#include <QMimeData>

namespace cribanel {

QString clipboardText(const RowSource& rows)
{
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    QString out;
    for (int c = 0; c < columnCount; ++c) {
        if (c > 0)
            out.append(QLatin1Char('\t'));
        out.append(columns.at(c).caption);
    }
    const int rowCount = rows.rowCount();
    for (int r = 0; r < rowCount; ++r) {
        // The line break is written before each row, so none follows the last one and a source
        // with no rows gives the captions alone.
        out.append(QLatin1String("\r\n"));
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                out.append(QLatin1Char('\t'));
            out.append(rows.text(r, c));
        }
    }
    return out;
}

QString clipboardHtml(const RowSource& rows)
{
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    // The charset is declared so that readers take the markup as UTF-8.
    QString out = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>\r\n<table border=\"1\">\r\n<tr>");
    for (int c = 0; c < columnCount; ++c) {
        out.append(QLatin1String("<th>"));
        exportutil::appendHtmlText(out, columns.at(c).caption);
        out.append(QLatin1String("</th>"));
    }
    out.append(QLatin1String("</tr>\r\n"));
    const int rowCount = rows.rowCount();
    for (int r = 0; r < rowCount; ++r) {
        out.append(QLatin1String("<tr>"));
        for (int c = 0; c < columnCount; ++c) {
            out.append(QLatin1String("<td>"));
            exportutil::appendHtmlText(out, rows.text(r, c));
            out.append(QLatin1String("</td>"));
        }
        out.append(QLatin1String("</tr>\r\n"));
    }
    out.append(QLatin1String("</table>\r\n</body></html>"));
    return out;
}

QMimeData* clipboardData(const RowSource& rows)
{
    auto* data = new QMimeData;
    data->setText(clipboardText(rows));
    data->setHtml(clipboardHtml(rows));
    return data;
}

}  // namespace cribanel
