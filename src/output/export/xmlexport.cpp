// XML document: <Registros><Registro><Campo>texto</Campo>...</Registro>...</Registros>
#include "output/export/exportutil.h"
#include "output/export/writers.h"

#include <QSet>

namespace cribanel {
namespace {

// Tests a code point as the first character of an XML element name. The colon is left out, so
// xmlElementName turns a caption's colon into '_'.
bool isNameStart(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'_'
           || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
           || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
           || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds the characters allowed after the first: hyphen, dot, digits, middle dot and the other
// non-initial ranges.
bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Appends `text` as character data: & < > " escaped, CR as a character
// reference (a reader turns a literal CR into LF), characters XML cannot
// carry removed.
void appendXmlText(QString& out, const QString& text)
{
    const QString clean = exportutil::cleanText(text);
    const qsizetype n = clean.size();
    const QChar* data = clean.constData();
    // Runs of characters that need no escape are appended in one piece each. For example, "a<b"
    // appends "a", then "&lt;", then "b" after the loop.
    qsizetype plain = 0;  // start of the characters not yet copied
    for (qsizetype i = 0; i < n; ++i) {
        QLatin1String escaped;
        switch (data[i].unicode()) {
        case u'&': escaped = QLatin1String("&amp;"); break;
        case u'<': escaped = QLatin1String("&lt;"); break;
        case u'>': escaped = QLatin1String("&gt;"); break;
        case u'"': escaped = QLatin1String("&quot;"); break;
        case u'\r': escaped = QLatin1String("&#13;"); break;
        default: continue;
        }
        out.append(data + plain, i - plain);
        out.append(escaped);
        plain = i + 1;
    }
    out.append(data + plain, n - plain);
}

}  // namespace

QString xmlElementName(const QString& caption)
{
    QString name;
    const QString clean = exportutil::cleanText(caption).trimmed();
    for (qsizetype i = 0; i < clean.size(); ++i) {
        // A surrogate pair is read as one code point but kept as both units, so a supplementary
        // character is tested whole. Any unfit character, a lone surrogate included, becomes '_'.
        char32_t c = clean.at(i).unicode();
        QString chars(clean.at(i));
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size()) {
            c = QChar::surrogateToUcs4(clean.at(i), clean.at(i + 1));
            chars.append(clean.at(++i));
        }
        if (isNameChar(c))
            name.append(chars);
        else
            name.append(QLatin1Char('_'));
    }
    // A caption that cleans down to nothing gets the name Campo.
    if (name.isEmpty())
        return QStringLiteral("Campo");
    // The first character is also checked as a code point. "1er pago" becomes "_1er_pago", and a
    // name starting with xml in any case, such as "XmlId", becomes "_XmlId".
    const QChar first = name.at(0);
    const char32_t firstCode = first.isHighSurrogate() && name.size() > 1
                                   ? QChar::surrogateToUcs4(first, name.at(1)) : first.unicode();
    if (!isNameStart(firstCode) || name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        name.prepend(QLatin1Char('_'));
    return name;
}

void writeXml(const RowSource& rows, const QString& path)
{
    exportutil::OutputFile out(path);
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    const int rowCount = rows.rowCount();

    // Element names, made unique within a row; each column's tags are built once.
    QStringList openTags;
    QStringList closeTags;
    QSet<QString> taken;
    for (const ExportColumn& column : columns) {
        const QString base = xmlElementName(column.caption);
        QString name = base;
        // A repeated name gets the lowest free suffix from 2. Three "Nombre" captions give Nombre,
        // Nombre_2 and Nombre_3, and a suffix already taken by another caption is skipped.
        for (int n = 2; taken.contains(name); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        taken.insert(name);
        openTags.append(QLatin1String("\n  <") + name + QLatin1Char('>'));
        closeTags.append(QLatin1String("</") + name + QLatin1Char('>'));
    }

    // The document goes to a text buffer that goes to the file in large UTF-8 pieces.
    QString buffer;
    // The buffer is only measured after a whole record, so it can pass 64K characters by up to one
    // record. The 4096 extra reserved characters absorb a small overshoot.
    constexpr qsizetype flushAt = 1 << 16;
    buffer.reserve(flushAt + 4096);
    auto flush = [&] {
        out.write(buffer.toUtf8());
        buffer.resize(0);
    };
    buffer.append(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Registros"));
    // With no rows, the root is written self-closing as <Registros/>.
    if (rowCount == 0) {
        buffer.append(QLatin1String("/>\n"));
    } else {
        buffer.append(QLatin1Char('>'));
        for (int r = 0; r < rowCount; ++r) {
            // With no columns, every row is still written, as an empty <Registro/>.
            if (columnCount == 0) {
                buffer.append(QLatin1String("\n <Registro/>"));
                continue;
            }
            buffer.append(QLatin1String("\n <Registro>"));
            for (int c = 0; c < columnCount; ++c) {
                buffer.append(openTags.at(c));
                appendXmlText(buffer, rows.text(r, c));
                buffer.append(closeTags.at(c));
            }
            buffer.append(QLatin1String("\n </Registro>"));
            if (buffer.size() >= flushAt)
                flush();
        }
        buffer.append(QLatin1String("\n</Registros>\n"));
    }
    // The last flush writes whatever remains in the buffer before commit finishes the target.
    flush();
    out.commit();
}

}  // namespace cribanel
