// Comma-separated text.
#include "output/export/exportutil.h"
#include "output/export/writers.h"

namespace cribanel {
namespace {

// True for a comma, a double quote, CR or LF, the characters that would otherwise split a field or
// end the line.
bool needsQuotes(const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

// A quoted value has each inner quote doubled, so a"b becomes "a""b"; nothing else is changed or
// cleaned.
void appendValue(QString& line, const QString& value)
{
    if (!needsQuotes(value)) {
        line.append(value);
        return;
    }
    line.append(QLatin1Char('"'));
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            line.append(QLatin1Char('"'));
        line.append(c);
    }
    line.append(QLatin1Char('"'));
}

}  // namespace

void writeText(const RowSource& rows, const QString& path)
{
    exportutil::OutputFile out(path);
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    const int rowCount = rows.rowCount();

    constexpr qsizetype flushAt = 1 << 16;
    QString buffer;
    buffer.reserve(flushAt + 4096);
    auto flush = [&] {
        out.write(buffer.toUtf8());
        buffer.resize(0);
    };

    // The byte-order mark goes straight to the file while the buffer is still empty, so it
    // precedes the caption line.
    out.write("\xEF\xBB\xBF", 3);
    for (int c = 0; c < columnCount; ++c) {
        if (c > 0)
            buffer.append(QLatin1Char(','));
        appendValue(buffer, columns.at(c).caption);
    }
    buffer.append(QLatin1String("\r\n"));
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                buffer.append(QLatin1Char(','));
            appendValue(buffer, rows.text(r, c));
        }
        buffer.append(QLatin1String("\r\n"));
        // Flushes only between rows, once about 64 Ki characters (1 << 16) have built up.
        if (buffer.size() >= flushAt)
            flush();
    }
    flush();
    out.commit();
}

}  // namespace cribanel
