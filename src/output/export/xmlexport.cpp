// XML document: <Registros><Registro><Campo>texto</Campo>...</Registro>...</Registros>
#include "output/export/exportutil.h"
#include "output/export/writers.h"

#include <QSet>
#include <QXmlStreamWriter>

namespace cribanel {
namespace {

bool isNameStart(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'_'
           || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
           || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
           || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

QString xmlElementName(const QString& caption)
{
    QString name;
    const QString clean = exportutil::cleanText(caption).trimmed();
    for (qsizetype i = 0; i < clean.size(); ++i) {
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
    if (name.isEmpty())
        return QStringLiteral("Campo");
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

    // Element names, made unique within a row.
    QStringList names;
    QSet<QString> taken;
    for (const ExportColumn& column : columns) {
        const QString base = xmlElementName(column.caption);
        QString name = base;
        for (int n = 2; taken.contains(name); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        taken.insert(name);
        names.append(name);
    }

    // The writer fills a text buffer that goes to the file in large UTF-8 pieces.
    QString buffer;
    constexpr qsizetype flushAt = 1 << 16;
    buffer.reserve(flushAt + 4096);
    auto flush = [&] {
        out.write(buffer.toUtf8());
        buffer.resize(0);
    };
    out.write(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartElement(QStringLiteral("Registros"));
    const QString rowElement = QStringLiteral("Registro");
    for (int r = 0; r < rowCount; ++r) {
        xml.writeStartElement(rowElement);
        for (int c = 0; c < columnCount; ++c) {
            const QString text = exportutil::cleanText(rows.text(r, c));
            if (!text.contains(QLatin1Char('\r'))) {
                xml.writeTextElement(names.at(c), text);
                continue;
            }
            // A reader turns a literal CR into LF; as a character reference it stays CR.
            xml.writeStartElement(names.at(c));
            const QStringList parts = text.split(QLatin1Char('\r'));
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    xml.writeEntityReference(QStringLiteral("#13"));
                if (!parts.at(i).isEmpty())
                    xml.writeCharacters(parts.at(i));
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        if (buffer.size() >= flushAt)
            flush();
    }
    xml.writeEndElement();
    buffer.append(QLatin1Char('\n'));
    if (xml.hasError())
        out.fail(QStringLiteral("XML no válido"));
    flush();
    out.commit();
}

}  // namespace cribanel
