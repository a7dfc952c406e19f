#pragma once
// The file formats a grid can be saved in. Every writer takes the columns and
// rows of a RowSource (captions as the first row) and writes `path` through a
// QSaveFile: either the whole file is written, or an earlier file of that name
// is left as it was and no partial file remains. Failures throw cribanel::Error
// with a Spanish message that carries the system's own text.
#include "table/rowsource.h"

#include <QString>

namespace cribanel {

// HTML page (UTF-8, self-contained) holding one table of the displayed texts.
void writeHtml(const RowSource& rows, const QString& path);

// XML document: one element per row and, inside it, one element per field,
// named after the column caption made a valid XML name (xmlElementName).
void writeXml(const RowSource& rows, const QString& path);

// Excel 97-2003 workbook (BIFF8 inside an OLE2 compound file). Numbers and
// dates are stored as such; over 65,536 rows the rows continue on further
// sheets, each with the captions again. `sheetName` names the first sheet
// (made valid; "Hoja" when empty), the next ones get " (2)", " (3)", ...
void writeXls(const RowSource& rows, const QString& path, const QString& sheetName = QString());

// Office Open XML workbook written with libxlsxwriter in constant-memory mode.
// Same cell rules as writeXls; a sheet holds up to 1,048,576 rows.
void writeXlsx(const RowSource& rows, const QString& path, const QString& sheetName = QString());

// Comma-separated text, UTF-8 (with a byte-order mark, so that spreadsheets
// recognise the encoding), lines ended by CR LF. A value holding a comma, a
// double quote, CR or LF is enclosed in double quotes with inner quotes
// doubled; every other value is written exactly as displayed.
void writeText(const RowSource& rows, const QString& path);

// The formats in the order of the save dialog's type list (1-based index).
enum class ExportFormat { Html = 1, Xml = 2, Xls = 3, Text = 4, Xlsx = 5 };

// The save dialog's type list: "Desc|*.ext|..." with the five formats above.
QString exportFilter();
// Extension without the dot for a 1-based type index ("html", "xml", "xls",
// "txt", "xlsx"); "" for any other index.
QString exportExtension(int filterIndex);
// Writes `rows` to `path` in the format of the 1-based type index. Returns
// false (and writes nothing) for an index outside 1 to 5.
bool writeExport(int filterIndex, const RowSource& rows, const QString& path, const QString& sheetName = QString());

// `fileName` with the extension of its last path component replaced by
// "." + `extension` ("informe" -> "informe.xls", "datos.txt" -> "datos.xls").
// An empty name stays empty.
QString replaceExtension(const QString& fileName, const QString& extension);

// A caption made a valid XML element name (rules in docs/export-xml.md).
QString xmlElementName(const QString& caption);

// A valid worksheet name for the 1-based sheet `number` from `base`.
QString worksheetName(const QString& base, int number);

}  // namespace cribanel
