/*
 * Shared pieces of the export writers. OutputFile wraps a save file that is discarded unless
 * commit() succeeds, and it turns each write failure into an Error with a Spanish message from
 * fileErrorReason. The text helpers remove characters a spreadsheet file cannot hold, while
 * cellKind, spreadsheetSerial and numericValue turn field types and values into spreadsheet cells.
 * The free functions at the end map the export dialog's filter index to an extension and a writer
 * and build valid sheet names.
 */
#include "output/export/exportutil.h"
#include "output/export/writers.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTime>

#include <cmath>

namespace cribanel {
namespace exportutil {

OutputFile::OutputFile(const QString& path) : m_path(path), m_file(path)
{
    // Nothing reaches the target before commit(), even with a direct write fallback.
    m_file.setDirectWriteFallback(false);
    if (!m_file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("No se pudo crear el archivo \"%1\": %2")
                        .arg(QDir::toNativeSeparators(path), fileErrorReason(m_file)));
}

OutputFile::~OutputFile()
{
    // A file still open here never reached commit(), as after an Error, so the partial output is
    // discarded.
    if (m_file.isOpen())
        m_file.cancelWriting();
}

QString writeErrorMessage(const QString& path, const QString& detail)
{
    return QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(QDir::toNativeSeparators(path), detail);
}

// English phrases from the system's message are matched in table order and the first match wins,
// so "File name too long" is tried before the looser "too long". Without a match, the error code
// picks the reason. The system text follows in brackets, so "Permission denied" gives "permiso
// denegado [Permission denied]".
QString fileErrorReason(QFileDevice::FileError error, const QString& text)
{
    // The system's messages (POSIX and Windows) as Qt passes them on.
    struct Known {
        const char* english;
        const char* spanish;
    };
    static const Known known[] = {
        {"Permission denied", "permiso denegado"},
        {"Access is denied", "permiso denegado"},
        {"Is a directory", "es una carpeta"},
        {"refers to a directory", "es una carpeta"},
        {"No such file or directory", "no existe el archivo o la carpeta"},
        {"Not a directory", "una parte de la ruta no es una carpeta"},
        {"cannot find the path", "no existe la carpeta"},
        {"cannot find the file", "no existe el archivo"},
        {"Input/output error", "error de entrada o salida del disco"},
        {"No space left on device", "no queda espacio en el disco"},
        {"not enough space", "no queda espacio en el disco"},
        {"Disk quota exceeded", "se agotó la cuota de disco"},
        {"File too large", "el archivo es demasiado grande"},
        {"Read-only file system", "el disco es de solo lectura"},
        {"write-protected", "el disco está protegido contra escritura"},
        {"File name too long", "el nombre es demasiado largo"},
        {"too long", "el nombre es demasiado largo"},
        {"Too many open files", "hay demasiados archivos abiertos"},
        {"being used by another process", "otro programa tiene abierto el archivo"},
        // Some failed writes (a file over the size limit) come without a reason.
        {"Unknown error", "error de escritura (¿disco lleno?)"},
    };
    QString reason;
    for (const Known& k : known) {
        if (text.contains(QLatin1String(k.english), Qt::CaseInsensitive)) {
            reason = QString::fromUtf8(k.spanish);
            break;
        }
    }
    if (reason.isEmpty()) {
        switch (error) {
        case QFileDevice::ReadError: reason = QStringLiteral("error de lectura"); break;
        case QFileDevice::WriteError: reason = QStringLiteral("error de escritura"); break;
        case QFileDevice::OpenError: reason = QStringLiteral("no se pudo abrir"); break;
        case QFileDevice::ResourceError: reason = QStringLiteral("faltan recursos del sistema (espacio o memoria)"); break;
        case QFileDevice::PermissionsError: reason = QStringLiteral("permiso denegado"); break;
        case QFileDevice::RenameError:
        case QFileDevice::CopyError:
        case QFileDevice::RemoveError: reason = QStringLiteral("no se pudo reemplazar el archivo"); break;
        default: reason = QStringLiteral("error del sistema de archivos"); break;
        }
    }
    return text.isEmpty() ? reason : QStringLiteral("%1 [%2]").arg(reason, text);
}

void OutputFile::fail(const QString& detail) const
{
    throw Error(writeErrorMessage(m_path, detail));
}

void OutputFile::write(const char* data, qint64 size)
{
    // A zero or negative size writes nothing; a short write counts as a failure.
    if (size > 0 && m_file.write(data, size) != size)
        fail(fileErrorReason(m_file));
}

namespace {
QString sourceError(const QIODevice& source)
{
    // File devices report through their own error code; any other device is treated as a read
    // error carrying its error text.
    if (const auto* file = qobject_cast<const QFileDevice*>(&source))
        return fileErrorReason(*file);
    return fileErrorReason(QFileDevice::ReadError, source.errorString());
}
}  // namespace

void OutputFile::copyFrom(QIODevice& source)
{
    // Copies from the start of the source in 1 MiB chunks; a read error fails, and a read of zero
    // bytes ends the loop.
    if (!source.seek(0))
        fail(sourceError(source));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            fail(sourceError(source));
        if (n == 0)
            break;
        write(buffer.constData(), n);
    }
}

void OutputFile::commit()
{
    if (!m_file.commit())
        fail(fileErrorReason(m_file));
}

namespace {
// Rejects control characters other than tab, LF and CR, and the noncharacters U+FFFE and U+FFFF.
inline bool badChar(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}
}  // namespace

// Scans without allocating. Besides the characters badChar rejects, it reports a high surrogate
// without its low half and a low surrogate on its own; a proper pair is skipped as one unit.
bool needsCleaning(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x20) {
            if (badChar(c))
                return true;
        } else if (c >= 0xD800) {
            if (c == 0xFFFE || c == 0xFFFF)
                return true;
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= n || !QChar::isLowSurrogate(p[i + 1]))
                    return true;
                ++i;
            } else if (QChar::isLowSurrogate(c)) {
                return true;
            }
        }
    }
    return false;
}

QString cleanText(const QString& text)
{
    // Text that needs no change is returned as it is.
    if (!needsCleaning(text))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is kept whole, while an unpaired half is dropped along with the
        // characters badChar rejects.
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out.append(c);
                out.append(text.at(++i));
            }
            continue;
        }
        if (c.isLowSurrogate() || badChar(c.unicode()))
            continue;
        out.append(c);
    }
    return out;
}

// Integer and floating types become numbers, currency, dates and timestamps get their own kinds,
// and anything else is text.
CellKind cellKind(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float: return CellKind::Number;
    case FieldType::Currency: return CellKind::Currency;
    case FieldType::Date: return CellKind::Date;
    case FieldType::Timestamp: return CellKind::DateTime;
    default: return CellKind::Text;
    }
}

// Returns false for null values, for types other than QDate and QDateTime, and for dates outside
// 1900-01-01 to 9999-12-31.
bool spreadsheetSerial(const QVariant& value, double& serial)
{
    if (!value.isValid() || value.isNull())
        return false;
    QDate date;
    QTime time;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        date = dt.date();
        time = dt.time();
    } else if (value.typeId() == QMetaType::QDate) {
        date = value.toDate();
    } else {
        return false;
    }
    static const QDate first(1900, 1, 1);
    static const QDate last(9999, 12, 31);
    if (!date.isValid() || date < first || date > last)
        return false;
    // Days count from 30 December 1899. After the correction below, 1900-01-01 is 2 - 1 = 1, 28
    // February 1900 is 59 and 1 March 1900 is 61, which leaves serial 60 for the nonexistent day.
    qint64 days = QDate(1899, 12, 30).daysTo(date);
    // The spreadsheets count a 29 February 1900 that never was: serial 60.
    if (date < QDate(1900, 3, 1))
        days -= 1;
    serial = double(days);
    // The time adds a fraction of a day: 12:00 gives 0.5.
    if (time.isValid())
        serial += time.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

bool numericValue(const QVariant& value, double& number)
{
    if (!value.isValid() || value.isNull())
        return false;
    // Integer and floating types count, as do strings that parse as a number after trimming; any
    // other type gives false, and so does an infinite or NaN result.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: number = value.toDouble(); break;
    case QMetaType::QString: {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return false;
        break;
    }
    default: return false;
    }
    return std::isfinite(number);
}

QString spreadsheetText(const QString& text)
{
    QString s = cleanText(text);
    // CR LF and a lone CR both become LF before the text is cut to 32767 UTF-16 units.
    if (s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return truncated(s, 32767);
}

QString truncated(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // A surrogate pair is never split: with limit 3, "ab" followed by one character outside the
    // Basic Multilingual Plane (four units) keeps "ab".
    int n = limit;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

}  // namespace exportutil

QString exportFilter()
{
    // Description and pattern pairs separated by '|'; the position of each pair, counting from 1,
    // is the filterIndex that exportExtension maps to its extension.
    return QStringLiteral("Hiper Texto HTML|*.html|XML|*.xml|Excel XLS|*.xls|"
                          "Texto (separado por comas)|*.txt|Excel XLSX|*.xlsx");
}

QString exportExtension(int filterIndex)
{
    switch (filterIndex) {
    case 1: return QStringLiteral("html");
    case 2: return QStringLiteral("xml");
    case 3: return QStringLiteral("xls");
    case 4: return QStringLiteral("txt");
    case 5: return QStringLiteral("xlsx");
    default: return QString();
    }
}

// Returns false, writing nothing, for an index with no format.
bool writeExport(int filterIndex, const RowSource& rows, const QString& path, const QString& sheetName)
{
    switch (filterIndex) {
    case int(ExportFormat::Html): writeHtml(rows, path); return true;
    case int(ExportFormat::Xml): writeXml(rows, path); return true;
    case int(ExportFormat::Xls): writeXls(rows, path, sheetName); return true;
    case int(ExportFormat::Text): writeText(rows, path); return true;
    case int(ExportFormat::Xlsx): writeXlsx(rows, path, sheetName); return true;
    default: return false;
    }
}

QString replaceExtension(const QString& fileName, const QString& extension)
{
    if (fileName.isEmpty())
        return fileName;
    // A dot counts only after the last slash or backslash, so "C:\a.b\informe" becomes
    // "C:\a.b\informe.xls" instead of losing "b\informe".
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? fileName.left(dot) : fileName;
    return stem + QLatin1Char('.') + extension;
}

// Example: "Alumnos" with number 2 gives "Alumnos (2)", while a base that is empty after cleaning
// gives "Hoja2".
QString worksheetName(const QString& base, int number)
{
    // Excel: at most 31 characters, none of []:*?/\ and no apostrophe at either end.
    QString name;
    for (const QChar c : exportutil::cleanText(base)) {
        static const QString forbidden = QStringLiteral("[]:*?/\\");
        // cleanText keeps tab, LF and CR, so they are dropped here.
        if (c.unicode() < 0x20)
            continue;  // tab, LF and CR are not allowed either
        name.append(forbidden.contains(c) ? QLatin1Char('_') : c);
    }
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    if (name.isEmpty())
        return QStringLiteral("Hoja%1").arg(number);
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        name.append(QLatin1Char('_'));  // reserved by Excel
    const QString suffix = number > 1 ? QStringLiteral(" (%1)").arg(number) : QString();
    // The name is cut so that the suffix still fits in 31 characters; apostrophes the cut leaves
    // at the end are then removed.
    name = exportutil::truncated(name, 31 - int(suffix.size()));
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("Hoja%1").arg(number);
    return name + suffix;
}

}  // namespace cribanel
