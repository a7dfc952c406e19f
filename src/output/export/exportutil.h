#pragma once
// Pieces shared by the file writers.
#include "table/rowsource.h"

#include <QSaveFile>
#include <QString>

namespace cribanel::exportutil {

// A file written through QSaveFile: opened on construction, replaced only by
// commit(). Every failure throws Error with the system's message.
class OutputFile {
public:
    explicit OutputFile(const QString& path);
    ~OutputFile();  // without commit(): the target is left as it was
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    QIODevice* device() { return &m_file; }
    void write(const char* data, qint64 size);
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    // Appends the whole content of `source` (read from its start).
    void copyFrom(QIODevice& source);
    void commit();
    [[noreturn]] void fail(const QString& detail) const;
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QSaveFile m_file;
};

// Message of a failed write to `path`.
QString writeErrorMessage(const QString& path, const QString& detail);

// Why a file operation failed, in Spanish, the system's own words in
// brackets for support staff: "permiso denegado [Permission denied]".
// `error` is the file's error() and `text` its errorString().
QString fileErrorReason(QFileDevice::FileError error, const QString& text);
inline QString fileErrorReason(const QFileDevice& file) { return fileErrorReason(file.error(), file.errorString()); }

// Text without the characters that XML and the spreadsheet formats cannot hold:
// control characters other than tab, LF and CR, lone surrogates, U+FFFE, U+FFFF.
QString cleanText(const QString& text);
bool needsCleaning(const QString& text);

// How a column is stored in the native-format workbooks.
enum class CellKind { Text, Number, Currency, Date, DateTime };
CellKind cellKind(FieldType type);

// The serial number of a date (days since 30/12/1899, with the 1900 leap-year
// convention of the spreadsheets) plus the fraction of the day; false for
// values the spreadsheets cannot hold (before 1900, after 9999, invalid).
bool spreadsheetSerial(const QVariant& value, double& serial);
// The numeric value of a number column; false for NULL, text that is not a
// number, NaN and infinities.
bool numericValue(const QVariant& value, double& number);

// A cell text for the spreadsheet formats: cleaned, line breaks as LF (what
// the spreadsheets use inside a cell), at most 32,767 characters (their limit).
QString spreadsheetText(const QString& text);

// Appends `text` to `out` as HTML character data: & < > " escaped, line breaks
// as <br>, characters HTML cannot carry removed.
void appendHtmlText(QString& out, const QString& text);

// At most `limit` UTF-16 units without splitting a surrogate pair.
QString truncated(const QString& text, int limit);

}  // namespace cribanel::exportutil
