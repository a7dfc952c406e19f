// The five file formats, each read back by an independent reader (Python's
// html.parser, xml.etree and csv modules, xlrd and openpyxl).
#include "export_fixture.h"
#include "output/export/exportutil.h"
#include "output/export/writers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace cribanel;
using namespace exporttest;

namespace {

// Each script prints {"sheets": [{"name": ..., "rows": [[cell, ...], ...]}], ...}.
// Cells: a text, null for an empty cell, {"n": number, "f": format} or
// {"d": "YYYY-MM-DDTHH:MM:SS", "f": format}.
const char* const kHtmlReader = R"PY(
import sys, json
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(s):
        super().__init__(convert_charrefs=True); s.rows=[]; s.cell=None; s.meta=False; s.doctype=None; s.tables=0
    def handle_decl(s, d): s.doctype=d
    def handle_starttag(s, tag, attrs):
        if tag=="tr": s.rows.append([])
        elif tag in ("td","th"): s.cell=""
        elif tag=="br" and s.cell is not None: s.cell+="\n"
        elif tag=="meta" and ("charset","utf-8") in attrs: s.meta=True
        elif tag=="table": s.tables+=1
    def handle_endtag(s, tag):
        if tag in ("td","th"): s.rows[-1].append(s.cell); s.cell=None
    def handle_data(s, d):
        if s.cell is not None: s.cell+=d
p=P(); p.feed(open(sys.argv[1], encoding="utf-8").read()); p.close()
print(json.dumps({"doctype": p.doctype, "meta": p.meta, "tables": p.tables,
                  "sheets": [{"name": "", "rows": p.rows}]}))
)PY";

// Each child of the root is taken as a record and each of its children as a field. A field without
// text reads as "". `names` keeps every field's tag per record, and `rowTags` keeps the distinct
// record tags.
const char* const kXmlReader = R"PY(
import sys, json, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
rows = [[f.text or "" for f in rec] for rec in root]
names = [[f.tag for f in rec] for rec in root]
print(json.dumps({"root": root.tag, "rowTags": sorted(set(r.tag for r in root)), "names": names,
                  "sheets": [{"name": "", "rows": rows}]}))
)PY";

// Reads with "utf-8-sig" so a leading BOM is dropped from the first caption. `newline=""` lets the
// csv module keep line breaks inside quoted fields. The raw bytes tell whether the file starts
// with the BOM and ends with CRLF.
const char* const kTextReader = R"PY(
import sys, json, csv
raw = open(sys.argv[1], "rb").read()
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    rows = list(csv.reader(f))
print(json.dumps({"bom": raw.startswith(b"\xef\xbb\xbf"), "crlf": raw.endswith(b"\r\n"),
                  "sheets": [{"name": "", "rows": rows}]}))
)PY";

// `formatting_info=True` is needed to reach each cell's number format string. A date's fraction of
// a day can fall just short of a whole second, so half a second is added and the microseconds are
// dropped. With any second argument, only rows 0, 1 and the last are returned: for 65536 rows,
// that is rows 0, 1 and 65535.
const char* const kXlsReader = R"PY(
import sys, json, datetime, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
def fmt(c):
    return book.format_map[book.xf_list[c.xf_index].format_key].format_str
def cell(c):
    if c.ctype == xlrd.XL_CELL_EMPTY or c.ctype == xlrd.XL_CELL_BLANK: return None
    if c.ctype == xlrd.XL_CELL_TEXT: return c.value
    if c.ctype == xlrd.XL_CELL_NUMBER: return {"n": c.value, "f": fmt(c)}
    if c.ctype == xlrd.XL_CELL_DATE:
        d = xlrd.xldate.xldate_as_datetime(c.value, book.datemode)
        d = (d + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
        return {"d": d.isoformat(), "f": fmt(c)}
    return {"other": repr(c.value)}
out = {"sheets": []}
only_edges = len(sys.argv) > 2
for sh in book.sheets():
    idx = range(sh.nrows)
    if only_edges: idx = sorted(set([0, 1, sh.nrows - 1]) & set(range(sh.nrows)))
    out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
                          "rows": [[cell(c) for c in sh.row(r)] for r in idx]})
print(json.dumps(out))
)PY";

// Python's bool is a subclass of int, so it is excluded before a value is reported as a number.
// Dates are rounded to the second as in the XLS reader.
const char* const kXlsxReader = R"PY(
import sys, json, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def cell(c):
    v = c.value
    if v is None: return None
    if isinstance(v, datetime.datetime):
        v = (v + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
        return {"d": v.isoformat(), "f": c.number_format}
    if isinstance(v, (int, float)) and not isinstance(v, bool): return {"n": v, "f": c.number_format}
    return v
out = {"sheets": []}
for ws in wb.worksheets:
    out["sheets"].append({"name": ws.title, "frozen": ws.freeze_panes,
                          "rows": [[cell(c) for c in row] for row in ws.iter_rows()]})
print(json.dumps(out))
)PY";

// Picks the reader script for a format. It returns nullptr for a value outside the five formats.
const char* readerFor(int format)
{
    switch (ExportFormat(format)) {
    case ExportFormat::Html: return kHtmlReader;
    case ExportFormat::Xml: return kXmlReader;
    case ExportFormat::Xls: return kXlsReader;
    case ExportFormat::Text: return kTextReader;
    case ExportFormat::Xlsx: return kXlsxReader;
    }
    return nullptr;
}

// Only the two spreadsheet formats keep numbers and dates as typed cells; the other three hold
// only the displayed texts.
bool isNative(int format) { return format == int(ExportFormat::Xls) || format == int(ExportFormat::Xlsx); }

// What a reader should find in a cell of `source`.
QJsonValue expectedCell(int format, const TableSource& source, int row, int column)
{
    const FieldType type = source.cols.at(column).type;
    const QVariant v = source.data.at(row).at(column);
    QString text = source.text(row, column);
    text.remove(QChar(0x01));  // control characters are dropped, except in the text file
    if (format == int(ExportFormat::Text))
        text = source.text(row, column);
    if (format == int(ExportFormat::Html))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!isNative(format))
        return text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const bool null = !v.isValid() || v.isNull();
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Currency: {
        // A NULL, NaN or infinite number is expected as an empty cell. In the fixture's fourth
        // row, Promedio is NaN and Pago is infinity, so both are null.
        if (null || !std::isfinite(v.toDouble()))
            return QJsonValue::Null;
        // Currency keeps the "#,##0.00" format and every other numeric type has "General". For
        // example, 1234.5 as Pago gives {"n":1234.5,"f":"#,##0.00"}.
        return QJsonObject{{QStringLiteral("n"), v.toDouble()},
                           {QStringLiteral("f"), type == FieldType::Currency ? QStringLiteral("#,##0.00") : QStringLiteral("General")}};
    }
    case FieldType::Date:
    case FieldType::Timestamp: {
        if (null)
            return QJsonValue::Null;
        // A Date becomes midnight of that day, so 15/03/2024 is expected as "2024-03-15T00:00:00"
        // with format "DD/MM/YYYY".
        const QDateTime dt = type == FieldType::Date ? v.toDate().startOfDay() : v.toDateTime();
        // The fixture's 31/12/1899 is expected as its text "31/12/1899", while 01/01/1900 is still
        // a date cell.
        if (dt.date().year() < 1900)
            return text;  // the spreadsheets hold no dates before 1900
        return QJsonObject{{QStringLiteral("d"), dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
                           {QStringLiteral("f"), type == FieldType::Date ? QStringLiteral("DD/MM/YYYY") : QStringLiteral("DD/MM/YYYY hh:mm:ss")}};
    }
    // Text and Memo cells: an empty text, such as the Memo of the second fixture row, is an empty
    // cell.
    default: return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    }
}

// Builds the whole expected sheet: the caption row, except in XML, then one array per source row.
QJsonArray expectedRows(int format, const TableSource& source)
{
    QJsonArray rows;
    QJsonArray captions;
    for (const ExportColumn& c : source.cols)
        captions.append(c.caption);
    if (format != int(ExportFormat::Xml))  // there the captions are the element names
        rows.append(captions);
    for (int r = 0; r < source.rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < source.cols.size(); ++c)
            row.append(expectedCell(format, source, r, c));
        rows.append(row);
    }
    return rows;
}

// Returns a marker text when the file cannot be opened, so a missing file never compares equal to
// expected bytes, not even to empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no se pudo leer>");
}

// Compares row by row as compact JSON. A differing row is printed in full, actual and expected,
// before QCOMPARE stops.
void compareRows(const QJsonArray& actual, const QJsonArray& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
        const QByteArray a = QJsonDocument(actual.at(r).toArray()).toJson(QJsonDocument::Compact);
        const QByteArray e = QJsonDocument(expected.at(r).toArray()).toJson(QJsonDocument::Compact);
        if (a != e)
            qWarning().noquote() << "row" << r << "\n  actual:  " << a << "\n  expected:" << e;
        QCOMPARE(a, e);
    }
}

// One data row per format. The same five formats appear, in the same order, in the save dialog's
// list.
void addFormats()
{
    QTest::addColumn<int>("format");
    QTest::newRow("html") << int(ExportFormat::Html);
    QTest::newRow("xml") << int(ExportFormat::Xml);
    QTest::newRow("xls") << int(ExportFormat::Xls);
    QTest::newRow("txt") << int(ExportFormat::Text);
    QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
}

}  // namespace

// Writes files with `writeExport` and the single-format writers, then reads them back with the
// Python scripts through `runPython`, comparing the parsed JSON with what the fixture predicts.
class ExportWritersTest : public QObject {
    Q_OBJECT
private slots:
    void readBack_data() { addFormats(); }
    void readBack()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        const TableSource source = sample();
        const QString path = dir.filePath(QStringLiteral("datos.") + exportExtension(format));
        // "Alumnos" is the sheet name, checked below for the two spreadsheet formats.
        QVERIFY(writeExport(format, source, path, QStringLiteral("Alumnos")));
        const QJsonDocument doc = runPython(QString::fromUtf8(readerFor(format)), {path});
        // `runPython` returns an empty document when the script fails or prints no JSON, so this
        // catches a file the reader rejects.
        QVERIFY2(doc.isObject(), "the reader could not read the file");
        const QJsonObject o = doc.object();
        const QJsonArray sheets = o.value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 1);
        compareRows(sheets.at(0).toObject().value(QStringLiteral("rows")).toArray(), expectedRows(format, source));

        switch (ExportFormat(format)) {
        case ExportFormat::Html:
            QCOMPARE(o.value(QStringLiteral("doctype")).toString().toLower(), QStringLiteral("doctype html"));
            QVERIFY(o.value(QStringLiteral("meta")).toBool());
            QCOMPARE(o.value(QStringLiteral("tables")).toInt(), 1);
            // The fixture's "<d>" inside "a, b \"c\" <d> & e" must appear escaped, never as a tag.
            QVERIFY(!readAll(path).contains("<d>"));  // markup in values stays text
            break;
        case ExportFormat::Xml: {
            QCOMPARE(o.value(QStringLiteral("root")).toString(), QStringLiteral("Registros"));
            QCOMPARE(o.value(QStringLiteral("rowTags")).toArray(), QJsonArray{QStringLiteral("Registro")});
            const QJsonArray names = o.value(QStringLiteral("names")).toArray().at(0).toArray();
            // Taken from the first record. A name may not start with a digit, so "18oMenos" and
            // "19-24" get a leading underscore. In "Nota <&>", the space, '<', '&' and '>' each
            // become '_'.
            QCOMPARE(names.at(6).toString(), QStringLiteral("_18oMenos"));
            QCOMPARE(names.at(7).toString(), QStringLiteral("_19-24"));
            QCOMPARE(names.at(8).toString(), QStringLiteral("Nota____"));
            break;
        }
        case ExportFormat::Text:
            QVERIFY(o.value(QStringLiteral("bom")).toBool());
            QVERIFY(o.value(QStringLiteral("crlf")).toBool());
            break;
        case ExportFormat::Xls:
        case ExportFormat::Xlsx:
            QCOMPARE(sheets.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Alumnos"));
            break;
        }
    }

    // Rows without a quoted value are written exactly as displayed; the others
    // are quoted with inner quotes doubled.
    void textBytes()
    {
        // Quoting is decided field by field. "B, C" and "1,5" are quoted for their comma, and
        // "a\nb" for its line break. Inner quotes are doubled, so di "hola" becomes "di ""hola""".
        // An empty value leaves nothing after its comma. Spaces, ';' and the apostrophe stay
        // unquoted, and ñ is written as UTF-8.
        QTemporaryDir dir;
        TableSource t;
        t.cols = {{QStringLiteral("A"), FieldType::Text, 0}, {QStringLiteral("B, C"), FieldType::Text, 0}};
        t.data = {{QStringLiteral("uno"), QStringLiteral("dos")},
                  {QStringLiteral("1,5"), QStringLiteral("di \"hola\"")},
                  {QStringLiteral("a\nb"), QString()},
                  {QStringLiteral(" espacio "), QStringLiteral("ñ;'")}};
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        writeText(t, path);
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF" "A,\"B, C\"\r\n"
                                           "uno,dos\r\n"
                                           "\"1,5\",\"di \"\"hola\"\"\"\r\n"
                                           "\"a\nb\",\r\n"
                                           " espacio ,\xC3\xB1;'\r\n"));
    }

    // A text that a spreadsheet would take for a formula (a student named
    // "=HYPERLINK(...)") is written as a text cell, never as a formula.
    void formulaLikeTextStaysText_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("script");  // prints [[type, value], ...] of the first column
        // `[1:]` skips the caption cell, so only the data cells of the first column are printed.
        QTest::newRow("xls") << int(ExportFormat::Xls) << QStringLiteral(R"PY(
import sys, json, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_ERROR: "error"}
print(json.dumps([[kinds.get(c.ctype, str(c.ctype)), c.value] for c in sh.col(0)[1:]]))
)PY");
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx) << QStringLiteral(R"PY(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
kinds = {"s": "text", "n": "number", "f": "formula"}
print(json.dumps([[kinds.get(c.data_type, c.data_type), c.value] for c in list(ws.iter_cols(max_col=1))[0][1:]]))
)PY");
    }
    // Each value begins with '=', '+', '-' or '@'. Every one must come back as a text cell holding
    // exactly the string written, with nothing added in front.
    void formulaLikeTextStaysText()
    {
        QFETCH(int, format);
        QFETCH(QString, script);
        const QStringList values{QStringLiteral("=HYPERLINK(\"http://ejemplo.com/x\",\"Ana\")"), QStringLiteral("+1+2"),
                                 QStringLiteral("-3+4"), QStringLiteral("@SUM(A1:A2)"), QStringLiteral("=1/0")};
        TableSource t;
        t.cols = {{QStringLiteral("Nombre"), FieldType::Text, 60}};
        for (const QString& v : values)
            t.data.append(QVariantList{v});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("formulas.") + exportExtension(format));
        QVERIFY(writeExport(format, t, path));
        QJsonArray expected;
        for (const QString& v : values)
            expected.append(QJsonArray{QStringLiteral("text"), v});
        QCOMPARE(runPython(script, {path}).array(), expected);
    }

    void emptyTable_data() { addFormats(); }
    // With no data rows, every format except XML still holds the caption row; at(1) is the second
    // caption, "Edad". XML has no record at all.
    void emptyTable()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        TableSource source = sample();
        source.data.clear();
        const QString path = dir.filePath(QStringLiteral("vacio.") + exportExtension(format));
        QVERIFY(writeExport(format, source, path));
        const QJsonDocument doc = runPython(QString::fromUtf8(readerFor(format)), {path});
        QVERIFY(doc.isObject());
        const QJsonArray rows = doc.object().value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("rows")).toArray();
        if (format == int(ExportFormat::Xml)) {
            QCOMPARE(rows.size(), 0);  // the captions are the element names
            return;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toArray().at(1).toString(), QStringLiteral("Edad"));
    }

    // Each character that is invalid in an XML name becomes '_': "Edad (años)" gives
    // "Edad__años_", and accented letters are kept. A leading digit, '.' or '-', and a leading
    // "xml", get '_' in front. Empty and all-blank captions become "Campo", though "%&" gives
    // "__". The character given as a surrogate pair is kept whole.
    void xmlNames_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Nombre" << "Nombre";
        QTest::newRow("accents") << "Año escolar" << "Año_escolar";
        QTest::newRow("digit first") << "18oMenos" << "_18oMenos";
        QTest::newRow("range") << "19-24" << "_19-24";
        QTest::newRow("brackets") << "Edad (años)" << "Edad__años_";
        QTest::newRow("colon") << "a:b" << "a_b";
        QTest::newRow("reserved") << "xmlDatos" << "_xmlDatos";
        QTest::newRow("dot first") << ".x" << "_.x";
        QTest::newRow("hyphen first") << "-1" << "_-1";
        QTest::newRow("empty") << "" << "Campo";
        QTest::newRow("blank") << "  " << "Campo";
        QTest::newRow("symbols") << "%&" << "__";
        QTest::newRow("surrogates") << QString::fromUtf8("\xF0\x9D\x90\x80x") << QString::fromUtf8("\xF0\x9D\x90\x80x");
    }
    void xmlNames()
    {
        QFETCH(QString, caption);
        QFETCH(QString, name);
        QCOMPARE(xmlElementName(caption), name);
    }

    // Captions that give the same name get "_2", "_3", ...
    void xmlDuplicateNames()
    {
        QTemporaryDir dir;
        TableSource t;
        t.cols = {{QStringLiteral("A b"), FieldType::Text, 0}, {QStringLiteral("A_b"), FieldType::Text, 0},
                  {QStringLiteral("A-b"), FieldType::Text, 0}, {QStringLiteral("A?b"), FieldType::Text, 0}};
        t.data = {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}};
        const QString path = dir.filePath(QStringLiteral("d.xml"));
        writeXml(t, path);
        const QJsonDocument doc = runPython(QString::fromUtf8(kXmlReader), {path});
        QCOMPARE(doc.object().value(QStringLiteral("names")).toArray().at(0).toArray(),
                 (QJsonArray{QStringLiteral("A_b"), QStringLiteral("A_b_2"), QStringLiteral("A-b"), QStringLiteral("A_b_3")}));
    }

    void sheetNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("default") << "" << 1 << "Hoja1";
        QTest::newRow("default 2") << "" << 2 << "Hoja2";
        QTest::newRow("plain") << "Alumnos" << 1 << "Alumnos";
        QTest::newRow("second") << "Alumnos" << 2 << "Alumnos (2)";
        QTest::newRow("forbidden") << "a/b\\c[d]:e*f?" << 1 << "a_b_c_d__e_f_";
        QTest::newRow("apostrophes") << "'x'" << 1 << "x";
        QTest::newRow("long") << QString(40, QLatin1Char('z')) << 1 << QString(31, QLatin1Char('z'));
        QTest::newRow("long second") << QString(40, QLatin1Char('z')) << 12 << QString(26, QLatin1Char('z')) + " (12)";
        QTest::newRow("reserved") << "history" << 1 << "history_";
        QTest::newRow("control") << "a\tb" << 1 << "ab";
    }
    void sheetNames()
    {
        QFETCH(QString, base);
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(worksheetName(base, number), name);
        // Every expected name fits the 31-character limit on sheet names.
        QVERIFY(name.size() <= 31);
    }

    // 70,000 rows do not fit one sheet of the older format: two sheets, the
    // captions on both, no row lost. With eight columns the workbook is big
    // enough to need the compound file's extra FAT index sectors.
    void xlsSeveralSheets()
    {
        QTemporaryDir dir;
        TableSource t;
        for (int c = 0; c < 8; ++c)
            t.cols.append({QStringLiteral("C%1").arg(c), c % 2 ? FieldType::Text : FieldType::Integer, 0});
        const int rows = 70000;
        t.data.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            QVariantList row;
            for (int c = 0; c < 8; ++c)
                row.append(c % 2 ? QVariant(QStringLiteral("t%1").arg(r % 5000)) : QVariant(qint64(r) * 8 + c));
            t.data.append(row);
        }
        const QString path = dir.filePath(QStringLiteral("grande.xls"));
        writeXls(t, path);
        // A compound file's header indexes at most 109 FAT sectors, and each 512-byte FAT sector
        // indexes 128 sectors. A file above 109*128*512 = 7,143,424 bytes therefore needs the
        // extra index sectors.
        QVERIFY(QFileInfo(path).size() > 109 * 128 * 512);
        // Any second argument makes the XLS reader return only each sheet's rows 0, 1 and last.
        const QJsonDocument doc = runPython(QString::fromUtf8(kXlsReader), {path, QStringLiteral("edges")});
        const QJsonArray sheets = doc.object().value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.size(), 2);
        const QJsonObject s1 = sheets.at(0).toObject();
        const QJsonObject s2 = sheets.at(1).toObject();
        QCOMPARE(s1.value(QStringLiteral("name")).toString(), QStringLiteral("Hoja1"));
        QCOMPARE(s2.value(QStringLiteral("name")).toString(), QStringLiteral("Hoja2"));
        // 65536 rows per sheet: the caption plus data rows 0..65534. Sheet 2 holds the caption
        // plus the remaining 70000 - 65535 = 4465 rows, which is 4466 in all.
        QCOMPARE(s1.value(QStringLiteral("nrows")).toInt(), 65536);
        QCOMPARE(s2.value(QStringLiteral("nrows")).toInt(), 1 + rows - 65535);
        for (const QJsonObject& s : {s1, s2}) {
            QCOMPARE(s.value(QStringLiteral("ncols")).toInt(), 8);
            const QJsonArray captions = s.value(QStringLiteral("rows")).toArray().at(0).toArray();
            QCOMPARE(captions.first().toString(), QStringLiteral("C0"));
            QCOMPARE(captions.last().toString(), QStringLiteral("C7"));
        }
        // The number in the first cell of returned row i: 0 is the caption, 1 the first data row,
        // 2 the sheet's last row.
        auto firstNumber = [](const QJsonObject& s, int i) {
            return s.value(QStringLiteral("rows")).toArray().at(i).toArray().at(0).toObject().value(QStringLiteral("n")).toDouble();
        };
        QCOMPARE(firstNumber(s1, 1), 0.0);
        QCOMPARE(firstNumber(s1, 2), 65534.0 * 8);  // last row of sheet 1: data row 65,534
        QCOMPARE(firstNumber(s2, 1), 65535.0 * 8);
        QCOMPARE(firstNumber(s2, 2), 69999.0 * 8);
        // Sheet 2's last row is data row 69999, and 69999 % 5000 = 4999, so its second cell is
        // "t4999".
        QCOMPARE(s2.value(QStringLiteral("rows")).toArray().at(2).toArray().at(1).toString(), QStringLiteral("t4999"));
    }

    // Long texts: in XLS they continue over several records of the string
    // table, one- and two-byte characters alike; cells hold at most 32,767.
    void longTexts_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(ExportFormat::Xls);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
    }
    void longTexts()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        TableSource t;
        t.cols = {{QStringLiteral("Texto"), FieldType::Memo, 0}};
        // Each character 0xF1 fits in one byte, while 0x6F22 and 0x2713 need two. The fourth text
        // mixes both kinds. The 40,000 z's exceed the 32,767-character cell limit.
        const QStringList texts{QString(9000, QChar(0xF1)) + QStringLiteral("fin"),
                                QString(5000, QChar(0x6F22)) + QStringLiteral("a"),
                                QStringLiteral("corto"),
                                QString(3, QLatin1Char('x')) + QString(8300, QChar(0x2713)),
                                QString(40000, QLatin1Char('z'))};
        for (const QString& s : texts)
            t.data.append({s});
        const QString path = dir.filePath(QStringLiteral("largo.") + exportExtension(format));
        QVERIFY(writeExport(format, t, path));
        const QJsonDocument doc = runPython(QString::fromUtf8(readerFor(format)), {path});
        const QJsonArray rows = doc.object().value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("rows")).toArray();
        // One caption row plus the five texts.
        QCOMPARE(rows.size(), texts.size() + 1);
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(rows.at(i + 1).toArray().at(0).toString(), texts.at(i).left(32767));
    }

    // A write that fails leaves an earlier file as it was, with no partial or
    // temporary file beside it, and says why in Spanish.
    void failedWrite_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("how");
        // Three ways to fail for each of the five formats give 15 rows, named like "txt source
        // fails".
        const QStringList hows{QStringLiteral("source fails"), QStringLiteral("folder is a file"), QStringLiteral("read-only folder")};
        for (int f = 1; f <= 5; ++f)
            for (const QString& how : hows)
                QTest::newRow(qPrintable(exportExtension(f) + QLatin1Char(' ') + how)) << f << how;
    }
    void failedWrite()
    {
        QFETCH(int, format);
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("salida"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/datos.") + exportExtension(format);
        const QByteArray old("contenido anterior");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        TableSource source = sample();
        QString target = path;
        if (how == QLatin1String("source fails")) {
            // Reading row 2 throws the fixture's "fallo de lectura" after rows 0 and 1 were read,
            // so the writer fails mid-way.
            source.throwAtRow = 2;
        } else if (how == QLatin1String("folder is a file")) {
            // The target lies below the existing file, e.g. ".../datos.txt/otro.txt", so it cannot
            // be created.
            target = path + QStringLiteral("/otro.") + exportExtension(format);
        } else {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            QFile probe(folder + QStringLiteral("/probe"));
            // A user who can still write after write permission was removed cannot produce this
            // failure. The permissions are restored before skipping, so the temporary folder can
            // be deleted.
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("this user writes in read-only folders (root)");
            }
        }
        QString message;
        try {
            writeExport(format, source, target);
        } catch (const Error& e) {
            message = e.message();
        }
        // Restored before any check can return, so QTemporaryDir can delete the folder afterwards.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(!message.isEmpty(), "the failure was not reported");
        // A failing source passes its own message through unchanged. File failures start with the
        // "create" text, followed by ": " and the reason.
        if (how == QLatin1String("source fails"))
            QCOMPARE(message, QStringLiteral("fallo de lectura"));
        else
            QVERIFY2(message.startsWith(QStringLiteral("No se pudo crear el archivo")) && message.contains(QStringLiteral(": ")),
                     qPrintable(message));
        QCOMPARE(readAll(path), old);
        // Hidden and system entries are listed too, so a temporary or partial file beside the
        // original would show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QFileInfo(path).fileName()});
    }

    // The system's reasons for a failed export reach the user in Spanish,
    // the system's own words in brackets.
    void failureReasonsInSpanish_data()
    {
        // The target paths are relative to the temporary folder. With an empty target, the row
        // checks `fileErrorReason` directly, with the given error code and system text.
        QTest::addColumn<QString>("target");  // below the test's folder; "" for the reason alone
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << "solo-lectura/datos.txt" << 0 << QString()
                                          << "permiso denegado [Permission denied]";
        QTest::newRow("target is a folder") << "carpeta" << 0 << QString()
                                            << "es una carpeta [Filename refers to a directory]";
        QTest::newRow("missing folder") << "no-existe/datos.txt" << 0 << QString()
                                        << "no existe el archivo o la carpeta [No such file or directory]";
        QTest::newRow("folder is a file") << "archivo/datos.txt" << 0 << QString()
                                          << "una parte de la ruta no es una carpeta [Not a directory]";
        QTest::newRow("input/output error") << QString() << int(QFileDevice::WriteError) << "Input/output error"
                                            << "error de entrada o salida del disco [Input/output error]";
        QTest::newRow("no reason") << QString() << int(QFileDevice::WriteError) << "Unknown error"
                                   << "error de escritura (¿disco lleno?) [Unknown error]";
        QTest::newRow("unknown reason") << QString() << int(QFileDevice::ResourceError) << "Something else"
                                        << "faltan recursos del sistema (espacio o memoria) [Something else]";
    }
    void failureReasonsInSpanish()
    {
        QFETCH(QString, target);
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // The reason alone: the Spanish wording, then the system's text in brackets. For
        // WriteError with "Unknown error", the wording suggests a full disk.
        if (target.isEmpty()) {
            QCOMPARE(exportutil::fileErrorReason(QFileDevice::FileError(error), text), reason);
            return;
        }
        QTemporaryDir dir;
        // Makes a folder that will be read-only, a folder to target as a file, and a plain file to
        // use as a folder.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("solo-lectura")) && QDir(dir.path()).mkdir(QStringLiteral("carpeta")));
        QFile file(dir.filePath(QStringLiteral("archivo")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFile::setPermissions(dir.filePath(QStringLiteral("solo-lectura")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile probe(dir.filePath(QStringLiteral("solo-lectura/probe")));
        if (target.startsWith(QLatin1String("solo-lectura")) && probe.open(QIODevice::WriteOnly))
            QSKIP("this user writes in read-only folders (root)");
        const QString path = dir.filePath(target);
        QString message;
        try {
            writeExport(int(ExportFormat::Text), sample(), path);
        } catch (const Error& e) {
            message = e.message();
        }
        QFile::setPermissions(dir.filePath(QStringLiteral("solo-lectura")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The full message: the create text, the quoted path with native separators, ": ", then
        // the reason.
        QCOMPARE(message, QStringLiteral("No se pudo crear el archivo \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
    }

    // A full disk, stood in for by a limit on the size of the files this
    // process writes: the failure is reported, an earlier file stays, nothing
    // partial is left. `limit` lies between the compressed size of the XLSX
    // and the size of its sheet data, where a lost write would go unnoticed.
    void diskFull_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("html") << int(ExportFormat::Html) << qint64(200000);
        QTest::newRow("xml") << int(ExportFormat::Xml) << qint64(200000);
        QTest::newRow("xls") << int(ExportFormat::Xls) << qint64(200000);
        QTest::newRow("txt") << int(ExportFormat::Text) << qint64(200000);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx) << qint64(200000);
    }
    void diskFull()
    {
        QFETCH(int, format);
        QFETCH(qint64, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("datos.") + exportExtension(format));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("anterior");
        }
        TableSource source = sample();
        source.data.clear();
        // 6000 rows, cycling through the fixture's first three rows. Each name is prefixed with
        // "fila i ", so i = 4 gives "fila 4 Línea 1\nLínea 2".
        for (int i = 0; i < 6000; ++i) {
            QVariantList row = sample().data.at(i % 3);
            row[0] = QStringLiteral("fila %1 ").arg(i) + row[0].toString();
            source.data.append(row);
        }
        QString message;
        {
            // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of
            // ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            // The previous limit is kept and restored right after the write, so later tests and
            // the Python readers are not limited.
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            small.rlim_cur = rlim_t(limit);
            setrlimit(RLIMIT_FSIZE, &small);
            try {
                writeExport(format, source, path);
            } catch (const Error& e) {
                message = e.message();
            }
            setrlimit(RLIMIT_FSIZE, &old);
        }
        // The failure happens while writing, so the message is the "write" one rather than the
        // "create" one.
        QVERIFY2(message.startsWith(QStringLiteral("No se pudo escribir el archivo")), qPrintable(message));
        QCOMPARE(readAll(path), QByteArray("anterior"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QFileInfo(path).fileName()});
    }

    // Extension of the last path component only.
    void replaceExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("result");
        // No extension gains one. A different one is replaced, and the same one stays. Only the
        // text after the last dot of the last component counts, so "a.b.txt" becomes "a.b.xlsx". A
        // trailing dot is reused rather than doubled. Dots in folders are ignored with '/' or '\'
        // as the separator, and an empty name stays empty.
        QTest::newRow("none") << "informe" << "xls" << "informe.xls";
        QTest::newRow("other") << "datos.txt" << "xls" << "datos.xls";
        QTest::newRow("same") << "todo.xls" << "xls" << "todo.xls";
        QTest::newRow("two dots") << "a.b.txt" << "xlsx" << "a.b.xlsx";
        QTest::newRow("trailing dot") << "informe." << "xml" << "informe.xml";
        QTest::newRow("dotted folder") << "/home/x.y/informe" << "html" << "/home/x.y/informe.html";
        QTest::newRow("windows folder") << "C:\\a.b\\informe" << "txt" << "C:\\a.b\\informe.txt";
        QTest::newRow("empty") << "" << "xls" << "";
    }
    void replaceExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, result);
        QCOMPARE(cribanel::replaceExtension(name, extension), result);
    }
};

// No widget or clipboard is used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(ExportWritersTest)
#include "export_writers_test.moc"
