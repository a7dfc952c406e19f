// HTML page with one table.
#include "output/export/exportutil.h"
#include "output/export/writers.h"

#include <QFileInfo>

namespace cribanel {

// Runs the text through cleanText first, so only characters HTML can carry reach the switch, which
// then escapes the four markup characters and turns line breaks into <br>.
void exportutil::appendHtmlText(QString& out, const QString& text)
{
    const QString clean = cleanText(text);
    const qsizetype n = clean.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = clean.at(i);
        switch (c.unicode()) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'"': out.append(QLatin1String("&quot;")); break;
        // A CR directly followed by LF is one break: "a\r\nb" skips the LF and gives "a<br>b"; a
        // lone CR or a lone LF also gives one <br>.
        case u'\r':
            if (i + 1 < n && clean.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(QLatin1String("<br>"));
            break;
        case u'\n': out.append(QLatin1String("<br>")); break;
        default: out.append(c);
        }
    }
}

void writeHtml(const RowSource& rows, const QString& path)
{
    exportutil::OutputFile out(path);
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    const int rowCount = rows.rowCount();

    // The page is built as UTF-16 text and converted to UTF-8 in pieces of about 64 Ki characters
    // (1 << 16), so memory does not grow with the number of rows.
    QString buffer;
    constexpr qsizetype flushAt = 1 << 16;
    buffer.reserve(flushAt + 4096);
    auto flush = [&] {
        out.write(buffer.toUtf8());
        buffer.resize(0);
    };

    buffer.append(QLatin1String("<!DOCTYPE html>\r\n<html lang=\"es\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>"));
    // The title is the file name without its directory and last extension: "datos.marzo.html"
    // gives "datos.marzo".
    exportutil::appendHtmlText(buffer, QFileInfo(path).completeBaseName());
    buffer.append(QLatin1String(
        "</title>\r\n<style>\r\n"
        "table{border-collapse:collapse;font-family:Tahoma,Arial,sans-serif;font-size:10pt}\r\n"
        "th,td{border:1px solid #a0a0a0;padding:2px 4px;vertical-align:top}\r\n"
        "th{background:#e4e4e4;text-align:left}\r\n"
        "td.n{text-align:right}\r\n"
        "</style>\r\n</head>\r\n<body>\r\n<table>\r\n<thead>\r\n<tr>"));
    // Caches per column whether its type is numeric; those cells get class "n", which the style
    // above aligns right.
    QList<bool> numeric;
    for (int c = 0; c < columnCount; ++c) {
        buffer.append(QLatin1String("<th>"));
        exportutil::appendHtmlText(buffer, columns.at(c).caption);
        buffer.append(QLatin1String("</th>"));
        numeric.append(isNumeric(columns.at(c).type));
    }
    buffer.append(QLatin1String("</tr>\r\n</thead>\r\n<tbody>\r\n"));
    for (int r = 0; r < rowCount; ++r) {
        buffer.append(QLatin1String("<tr>"));
        for (int c = 0; c < columnCount; ++c) {
            buffer.append(numeric.at(c) ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>"));
            exportutil::appendHtmlText(buffer, rows.text(r, c));
            buffer.append(QLatin1String("</td>"));
        }
        buffer.append(QLatin1String("</tr>\r\n"));
        // Checked only after whole rows, so a flush never splits a row.
        if (buffer.size() >= flushAt)
            flush();
    }
    buffer.append(QLatin1String("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n"));
    // This last flush also writes a buffer shorter than flushAt; a throw before commit() leaves an
    // earlier file of that name as it was.
    flush();
    out.commit();
}

}  // namespace cribanel
