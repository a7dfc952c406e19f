// Excel 97-2003 workbook: BIFF8 records in the "Workbook" stream of an OLE2
// compound file. The sheets and the shared-string table are first written to
// temporary files, so memory use does not grow with the number of rows; the
// workbook globals, which must come first and point at the sheets, are built
// once their sizes are known.
#include "output/export/compoundfile.h"
#include "output/export/exportutil.h"
#include "output/export/writers.h"

#include <QDir>
#include <QHash>
#include <QTemporaryFile>
#include <QtEndian>

#include <cmath>

namespace cribanel {
namespace {

// The caption row counts towards this limit, so each sheet holds at most 65,535 data rows.
constexpr int kMaxRows = 65536;        // rows of one sheet, captions included
constexpr int kMaxColumns = 256;
// A longer body must be split, which is why the string table continues long tables and strings in
// CONTINUE records.
constexpr int kMaxRecord = 8224;       // largest record body

// Record types.
enum : quint16 {
    rEOF = 0x000A, rPRECISION = 0x000E, rPROTECT = 0x0012, rPASSWORD = 0x0013, rWINDOWPROTECT = 0x0019,
    rDATEMODE = 0x0022, rFONT = 0x0031, rWINDOW1 = 0x003D, rCONTINUE = 0x003C, rBACKUP = 0x0040,
    rCODEPAGE = 0x0042, rDEFCOLWIDTH = 0x0055, rWRITEACCESS = 0x005C, rCOLINFO = 0x007D,
    rBOUNDSHEET = 0x0085, rHIDEOBJ = 0x008D, rMMS = 0x00C1, rBOOKBOOL = 0x00DA, rXF = 0x00E0,
    rINTERFACEHDR = 0x00E1, rINTERFACEEND = 0x00E2, rSST = 0x00FC, rLABELSST = 0x00FD, rEXTSST = 0x00FF,
    rTABID = 0x013D, rUSESELFS = 0x0160, rDSF = 0x0161, rPROT4REV = 0x01AF, rREFRESHALL = 0x01B7,
    rPROT4REVPASS = 0x01BC, rDIMENSIONS = 0x0200, rNUMBER = 0x0203, rWINDOW2 = 0x023E, rRK = 0x027E,
    rSTYLE = 0x0293, rFORMAT = 0x041E, rBOF = 0x0809,
};

// Cell formats (XF indexes): 0-14 style XFs, 15 the default cell XF.
constexpr quint16 xfGeneral = 15, xfDate = 16, xfDateTime = 17, xfCurrency = 18, xfCaption = 19;
// Formats 164 and 165 get their format strings from the FORMAT records written in workbookGlobals.
constexpr quint16 fmtDate = 164, fmtDateTime = 165, fmtCurrency = 4;  // 4: built-in "#,##0.00"

// Little-endian byte builder.
struct Bytes {
    // Each method appends its value little-endian and returns the builder, so a body is written as
    // one chain such as Bytes().u16(a).u32(b).
    QByteArray b;
    Bytes& u8(quint8 v) { b.append(char(v)); return *this; }
    Bytes& u16(quint16 v) { char t[2]; qToLittleEndian(v, t); b.append(t, 2); return *this; }
    Bytes& u32(quint32 v) { char t[4]; qToLittleEndian(v, t); b.append(t, 4); return *this; }
    Bytes& f64(double v) { char t[8]; qToLittleEndian(v, t); b.append(t, 8); return *this; }
    Bytes& raw(const QByteArray& v) { b.append(v); return *this; }
};

// True when every UTF-16 unit fits one byte, the condition for storing a string compressed; an
// empty string counts as Latin-1.
bool isLatin1(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Characters of a BIFF8 string: one byte each when all fit, else UTF-16LE.
QByteArray stringChars(const QString& s, bool compressed)
{
    if (compressed)
        return s.toLatin1();
    // Two bytes per UTF-16 unit, so the length written with it counts units: "€" takes two bytes,
    // a surrogate pair four.
    QByteArray out(s.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < s.size(); ++i)
        qToLittleEndian(quint16(s.at(i).unicode()), out.data() + 2 * i);
    return out;
}

// String with an 8-bit (short) or 16-bit length, the option byte and the characters.
QByteArray biffString(const QString& s, bool shortLength)
{
    // The option byte is 0 for one-byte characters and 1 for UTF-16.
    const bool compressed = isLatin1(s);
    Bytes b;
    if (shortLength)
        b.u8(quint8(s.size()));
    else
        b.u16(quint16(s.size()));
    b.u8(compressed ? 0 : 1).raw(stringChars(s, compressed));
    return b.b;
}

// Appends a record: 2-byte type, 2-byte body length, then the body.
void record(QByteArray& out, quint16 type, const QByteArray& body)
{
    Bytes h;
    h.u16(type).u16(quint16(body.size()));
    out.append(h.b).append(body);
}

// Buffered sequential writing to a temporary file.
class Spool {
public:
    // `path` is the target file and serves only in error messages; the temporary file lives in the
    // system temporary directory and is removed with the object.
    explicit Spool(const QString& path) : m_path(path)
    {
        m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/cribanel-xls-XXXXXX"));
        if (!m_file.open())
            fail();
        // A full chunk plus one largest record, since maybeFlush runs only between records and the
        // buffer can pass kChunk by one record.
        m_buffer.reserve(kChunk + kMaxRecord + 16);
    }
    QTemporaryFile& file() { return m_file; }
    // Stream position of the next byte, flushed and buffered bytes together; sheet offsets and
    // string-table bucket positions are taken from it.
    qint64 pos() const { return m_written + m_buffer.size(); }
    QByteArray& buffer() { return m_buffer; }
    // Flushes once 256 KiB (1 << 18) are buffered; it is called only after complete records or
    // rows.
    void maybeFlush()
    {
        if (m_buffer.size() >= kChunk)
            flush();
    }
    void flush()
    {
        if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
            fail();
        m_written += m_buffer.size();
        m_buffer.resize(0);
        // The file's own flush follows, so the data reaches the file before it is read back by
        // copyFrom or rewritten by SharedStrings::finish.
        if (!m_file.flush())
            fail();
    }
    // Every temporary-file failure becomes an Error about the target path, its reason prefixed
    // with "archivo temporal".
    [[noreturn]] void fail() const
    {
        throw Error(exportutil::writeErrorMessage(
            m_path, QStringLiteral("archivo temporal: %1").arg(exportutil::fileErrorReason(m_file))));
    }

private:
    static constexpr qsizetype kChunk = 1 << 18;
    QString m_path;
    QTemporaryFile m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
};

// The shared-string table (SST record and its CONTINUE records), spooled.
// Repeated strings are found through a cache of bounded size; once it is
// full, new strings are added without looking for earlier copies.
class SharedStrings {
public:
    // The 8 placeholder bytes sit right after the first record's 4-byte header, which is why
    // finish() overwrites them at file offset 4.
    explicit SharedStrings(const QString& path) : m_spool(path)
    {
        m_record.reserve(kMaxRecord);
        m_record.append(QByteArray(8, '\0'));  // total and unique counts, filled in by finish()
    }

    // Returns the string's index in the table. m_total counts every call, m_unique every new
    // entry; a cached string reuses its index and adds nothing to the table.
    quint32 add(const QString& s)
    {
        ++m_total;
        if (const auto it = m_cache.constFind(s); it != m_cache.constEnd())
            return *it;
        const quint32 index = m_unique++;
        // Bounded to 200,000 strings and 8 Mi characters; past either bound a repeated string gets
        // a new index and is stored again, so m_unique can exceed the number of distinct strings.
        if (m_cache.size() < kCacheEntries && m_cacheChars + s.size() <= kCacheChars) {
            m_cache.insert(s, index);
            m_cacheChars += s.size();
        }
        // Besides the 3-byte length and option, at least one character must fit in the current
        // record, else a CONTINUE record starts first.
        const bool compressed = isLatin1(s);
        const int charSize = compressed ? 1 : 2;
        // The length and option byte never straddle two records.
        if (m_record.size() + 3 + charSize > kMaxRecord)
            endRecord();
        // Every 8th string (indexes 0, 8, 16, ...) is noted for EXTSST, up to 128 entries: with
        // the spool at 16,448 and 100 bytes in the record, pos is 16,552 and inRecord 104, the 4
        // being the header of the record still being built.
        if (index % kBucket == 0 && m_buckets.size() < kMaxBuckets)
            m_buckets.append({quint32(m_spool.pos() + 4 + m_record.size()), quint16(4 + m_record.size())});
        Bytes h;
        h.u16(quint16(s.size())).u8(compressed ? 0 : 1);
        m_record.append(h.b);
        const QByteArray chars = stringChars(s, compressed);
        qsizetype done = 0;
        while (done < chars.size()) {
            // Rounded down to whole characters so a UTF-16 unit is never split: with 3 free bytes
            // and charSize 2 only 2 bytes are taken.
            const qsizetype room = (kMaxRecord - m_record.size()) / charSize * charSize;
            const qsizetype n = std::min(room, chars.size() - done);
            m_record.append(chars.constData() + done, n);
            done += n;
            // The rest of the string goes into a new CONTINUE record, which does not repeat the
            // length.
            if (done < chars.size()) {
                endRecord();
                m_record.append(char(compressed ? 0 : 1));  // a continued string repeats its option byte
            }
        }
        return index;
    }

    // Called once after the last add(): it emits the record in progress (an empty table still
    // gives an SST with zero counts), flushes, then patches the two counts.
    void finish()
    {
        endRecord();
        m_spool.flush();
        QTemporaryFile& f = m_spool.file();
        Bytes counts;
        counts.u32(m_total).u32(m_unique);
        if (!f.seek(4) || f.write(counts.b) != 8 || !f.flush())
            m_spool.fail();
    }

    QTemporaryFile& file() { return m_spool.file(); }
    // The whole table in bytes, SST and CONTINUE records included, once finish() has run.
    qint64 size() const { return m_spool.pos(); }

    // EXTSST, for a table that starts at `offset` in the stream.
    QByteArray extSst(quint32 offset) const
    {
        // First the bucket size, then per bucket the table-relative position made a stream
        // position by adding `offset`, where the table begins.
        Bytes b;
        b.u16(kBucket);
        for (const Bucket& k : m_buckets)
            b.u32(offset + k.pos).u16(k.inRecord).u16(0);
        QByteArray out;
        record(out, rEXTSST, b.b);
        return out;
    }

private:
    void endRecord()
    {
        // The first record emitted is SST, every later one CONTINUE.
        record(m_spool.buffer(), m_first ? rSST : rCONTINUE, m_record);
        m_first = false;
        m_record.resize(0);
        m_spool.maybeFlush();
    }

    static constexpr quint16 kBucket = 8;
    static constexpr int kMaxBuckets = 128;
    static constexpr int kCacheEntries = 200000;
    static constexpr qint64 kCacheChars = 8 << 20;
    struct Bucket { quint32 pos; quint16 inRecord; };

    Spool m_spool;
    QByteArray m_record;
    bool m_first = true;
    quint32 m_total = 0;
    quint32 m_unique = 0;
    QHash<QString, quint32> m_cache;
    qint64 m_cacheChars = 0;
    QList<Bucket> m_buckets;
};

QByteArray bof(quint16 kind)
{
    Bytes b;
    b.u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(6);
    QByteArray out;
    record(out, rBOF, b.b);
    return out;
}

QByteArray xf(quint16 font, quint16 format, bool style, quint8 used)
{
    Bytes b;
    b.u16(font).u16(format).u16(style ? 0xFFF5 : 0x0001)  // locked; style XFs have no parent
        .u8(0x20)                                         // bottom aligned
        .u8(0).u8(0).u8(used).u32(0).u32(0).u16(0x20C0);  // no borders, default pattern colours
    return b.b;
}

// Called twice by writeXls: first with spool-relative offsets only to learn the size, then with
// absolute ones; each offset is a fixed 4 bytes, so both calls give the same size.
QByteArray workbookGlobals(const QStringList& sheetNames, const QList<quint32>& sheetOffsets)
{
    QByteArray out = bof(0x0005);
    auto rec = [&](quint16 type, const Bytes& body) { record(out, type, body.b); };
    rec(rINTERFACEHDR, Bytes().u16(0x04B0));
    rec(rMMS, Bytes().u16(0));
    rec(rINTERFACEEND, Bytes());
    {
        QByteArray user = biffString(QStringLiteral("Cribanel"), false);
        // The user name is padded with spaces to the 112-byte body of WRITEACCESS.
        user.append(QByteArray(112 - user.size(), ' '));
        record(out, rWRITEACCESS, user);
    }
    rec(rCODEPAGE, Bytes().u16(0x04B0));
    rec(rDSF, Bytes().u16(0));
    {
        Bytes ids;
        // One tab ID per sheet, 1 to n in sheet order.
        for (int i = 0; i < sheetNames.size(); ++i)
            ids.u16(quint16(i + 1));
        rec(rTABID, ids);
    }
    rec(rWINDOWPROTECT, Bytes().u16(0));
    rec(rPROTECT, Bytes().u16(0));
    rec(rPASSWORD, Bytes().u16(0));
    rec(rPROT4REV, Bytes().u16(0));
    rec(rPROT4REVPASS, Bytes().u16(0));
    rec(rBACKUP, Bytes().u16(0));
    rec(rHIDEOBJ, Bytes().u16(0));
    rec(rWINDOW1, Bytes().u16(0x01E0).u16(0x005A).u16(0x3FCF).u16(0x2A4E).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258));
    rec(rDATEMODE, Bytes().u16(0));
    rec(rPRECISION, Bytes().u16(1));
    rec(rREFRESHALL, Bytes().u16(0));
    rec(rBOOKBOOL, Bytes().u16(0));
    // Fonts 0-3 and 5 (index 4 does not exist): Arial 10, the last one bold.
    for (int i = 0; i < 5; ++i) {
        // Height 200 is in twentieths of a point, so 10 pt; the fifth record becomes font index 5,
        // which the caption XF uses.
        Bytes f;
        f.u16(200).u16(0).u16(0x7FFF).u16(i == 4 ? 700 : 400).u16(0).u8(0).u8(0).u8(0).u8(0)
            .raw(biffString(QStringLiteral("Arial"), true));
        rec(rFONT, f);
    }
    record(out, rFORMAT, Bytes().u16(fmtDate).raw(biffString(QStringLiteral("DD/MM/YYYY"), false)).b);
    record(out, rFORMAT, Bytes().u16(fmtDateTime).raw(biffString(QStringLiteral("DD/MM/YYYY hh:mm:ss"), false)).b);
    // Fifteen style XFs fill indexes 0 to 14, so the cell XFs below land on 15 to 19, the values
    // of the xf constants; adding or moving an XF record shifts them.
    for (int i = 0; i < 15; ++i)
        record(out, rXF, xf(0, 0, true, 0xF4));
    record(out, rXF, xf(0, 0, false, 0));                       // 15 general
    record(out, rXF, xf(0, fmtDate, false, 0x04));              // 16 date
    record(out, rXF, xf(0, fmtDateTime, false, 0x04));          // 17 date and time
    record(out, rXF, xf(0, fmtCurrency, false, 0x04));          // 18 currency
    record(out, rXF, xf(5, 0, false, 0x08));                    // 19 captions (bold)
    rec(rSTYLE, Bytes().u16(0x8000).u8(0).u8(0xFF));            // "Normal" on XF 0
    rec(rUSESELFS, Bytes().u16(1));
    // Each BOUNDSHEET holds the stream offset of its sheet's BOF, which is why the offsets must be
    // final when the result is written.
    for (int i = 0; i < sheetNames.size(); ++i) {
        Bytes s;
        s.u32(sheetOffsets.value(i)).u8(0).u8(0).raw(biffString(sheetNames.at(i), true));
        rec(rBOUNDSHEET, s);
    }
    return out;
}

class SheetWriter {
public:
    explicit SheetWriter(Spool& spool) : m_spool(spool) {}

    // `rowsInSheet` includes the caption row and goes into DIMENSIONS as the row after the last;
    // with no columns the sheet is declared empty.
    void begin(const QList<ExportColumn>& columns, int rowsInSheet, bool first)
    {
        QByteArray& out = m_spool.buffer();
        out.append(bof(0x0010));
        record(out, rDEFCOLWIDTH, Bytes().u16(10).b);
        for (int c = 0; c < columns.size(); ++c) {
            const ExportColumn& column = columns.at(c);
            // A set width is divided by 7 and clamped to 2..100 characters (140 gives 20, stored
            // as 20 × 256 = 5120); otherwise the caption length plus 2, clamped to 10..60, so
            // "Importe" gives 10.
            const double chars = column.width > 0 ? std::clamp(column.width / 7.0, 2.0, 100.0)
                                                  : std::clamp(column.caption.size() + 2.0, 10.0, 60.0);
            record(out, rCOLINFO,
                   Bytes().u16(quint16(c)).u16(quint16(c)).u16(quint16(chars * 256)).u16(xfGeneral).u16(0).u16(0).b);
        }
        const bool empty = columns.isEmpty();
        record(out, rDIMENSIONS,
               Bytes().u32(0).u32(empty ? 0 : quint32(rowsInSheet)).u16(0).u16(quint16(columns.size())).u16(0).b);
        // Remembered for end(), where WINDOW2 gets different option flags for the first sheet.
        m_first = first;
    }

    void end()
    {
        QByteArray& out = m_spool.buffer();
        Bytes w;
        w.u16(m_first ? 0x06B6 : 0x00B6).u16(0).u16(0).u32(0x40).u16(0).u16(0).u32(0);
        record(out, rWINDOW2, w.b);
        out.append(QByteArray::fromRawData("\x0A\x00\x00\x00", 4));  // EOF
        m_spool.maybeFlush();
    }

    // The 10-byte cell header, then the 4-byte index into the shared-string table.
    void label(quint16 row, quint16 col, quint16 xfIndex, quint32 sst)
    {
        cell(rLABELSST, 10, row, col, xfIndex);
        char t[4];
        qToLittleEndian(sst, t);
        m_spool.buffer().append(t, 4);
    }

    void number(quint16 row, quint16 col, quint16 xfIndex, double value)
    {
        // Whole numbers of up to 30 bits fit the compact RK form.
        if (value == std::floor(value) && value >= -536870912.0 && value < 536870912.0 && !(value == 0 && std::signbit(value))) {
            // The integer is shifted left two bits and bit 1 set to mark it as an integer: 1234
            // gives 4938. Fractions, larger values and negative zero take the 8-byte NUMBER record
            // below.
            cell(rRK, 10, row, col, xfIndex);
            const quint32 rk = (quint32(qint32(value)) << 2) | 2u;
            char t[4];
            qToLittleEndian(rk, t);
            m_spool.buffer().append(t, 4);
            return;
        }
        cell(rNUMBER, 14, row, col, xfIndex);
        char t[8];
        qToLittleEndian(value, t);
        m_spool.buffer().append(t, 8);
    }

    void endRow() { m_spool.maybeFlush(); }

private:
    // Writes the record header and the row, column and XF fields; `size` is 6 plus the value's
    // bytes: 10 for RK and LABELSST, 14 for NUMBER.
    void cell(quint16 type, quint16 size, quint16 row, quint16 col, quint16 xfIndex)
    {
        char t[10];
        qToLittleEndian(type, t);
        qToLittleEndian(size, t + 2);
        qToLittleEndian(row, t + 4);
        qToLittleEndian(col, t + 6);
        qToLittleEndian(xfIndex, t + 8);
        m_spool.buffer().append(t, 10);
    }

    Spool& m_spool;
    bool m_first = false;
};

}  // namespace

void writeXls(const RowSource& rows, const QString& path, const QString& sheetName)
{
    using exportutil::CellKind;
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    const int rowCount = rows.rowCount();
    // Checked before the output file is opened, so a table that is too wide creates no file.
    if (columnCount > kMaxColumns)
        throw Error(QStringLiteral("El formato XLS admite como máximo %1 columnas y la tabla tiene %2; "
                                   "guarde la tabla como XLSX.")
                        .arg(kMaxColumns).arg(columnCount));

    exportutil::OutputFile out(path);  // fails early when the target cannot be created

    QList<CellKind> kinds;
    for (const ExportColumn& column : columns)
        kinds.append(exportutil::cellKind(column.type));
    auto cellText = [](const QString& text) { return exportutil::spreadsheetText(text); };

    // Strings and sheet records go to separate temporary files: the string table precedes the
    // sheets in the stream but is complete only after the last row.
    SharedStrings strings(path);
    Spool sheets(path);
    SheetWriter sheet(sheets);
    const int dataRowsPerSheet = kMaxRows - 1;
    // Ceiling division with at least one sheet: 0 rows give 1 sheet, 65,535 rows 1, 65,536 rows 2.
    const int sheetCount = std::max(1, (rowCount + dataRowsPerSheet - 1) / dataRowsPerSheet);
    QStringList names;
    QList<quint32> offsets;
    int next = 0;
    for (int s = 1; s <= sheetCount; ++s) {
        names.append(worksheetName(sheetName, s));
        // Offset within the sheet spool, made absolute once the globals' size is known.
        offsets.append(quint32(sheets.pos()));
        const int end = std::min(rowCount, next + dataRowsPerSheet);
        // The caption row plus this sheet's data rows, at most 65,536.
        sheet.begin(columns, 1 + end - next, s == 1);
        for (int c = 0; c < columnCount; ++c) {
            const QString text = cellText(columns.at(c).caption);
            // An empty caption gets no cell.
            if (!text.isEmpty())
                sheet.label(0, quint16(c), xfCaption, strings.add(text));
        }
        // `row` restarts at 1 on each sheet; with at most 65,535 data rows it fits quint16.
        for (quint16 row = 1; next < end; ++next, ++row) {
            for (int c = 0; c < columnCount; ++c) {
                const quint16 col = quint16(c);
                const CellKind kind = kinds.at(c);
                if (kind != CellKind::Text) {
                    const QVariant value = rows.value(next, c);
                    // A NULL or invalid value leaves the cell empty rather than writing its
                    // display text.
                    if (!value.isValid() || value.isNull())
                        continue;
                    double number = 0;
                    const bool date = kind == CellKind::Date || kind == CellKind::DateTime;
                    // Dates become serial numbers with a date or date-and-time format; other kinds
                    // get the currency or general format.
                    if (date ? exportutil::spreadsheetSerial(value, number) : exportutil::numericValue(value, number)) {
                        sheet.number(row, col,
                                     kind == CellKind::Date       ? xfDate
                                     : kind == CellKind::DateTime ? xfDateTime
                                     : kind == CellKind::Currency ? xfCurrency
                                                                  : xfGeneral,
                                     number);
                        continue;
                    }
                    // NaN, infinities: an empty cell. A value that is no
                    // number or date (a date before 1900): its text.
                    if (value.typeId() == QMetaType::Double)
                        continue;
                }
                // Text columns and values that fell through above become shared strings; an empty
                // text leaves the cell empty.
                const QString text = cellText(rows.text(next, c));
                if (!text.isEmpty())
                    sheet.label(row, col, xfGeneral, strings.add(text));
            }
            sheet.endRow();
        }
        sheet.end();
    }
    // Both temporary files must be flushed and the counts patched before their sizes are read and
    // their content copied.
    sheets.flush();
    strings.finish();

    // Globals: the records before the string table, the table, EXTSST and EOF.
    const qint64 headSize = workbookGlobals(names, offsets).size();
    // The string table starts right after the records of workbookGlobals, so headSize is its
    // stream offset.
    const QByteArray tail = strings.extSst(quint32(headSize)) + QByteArray::fromRawData("\x0A\x00\x00\x00", 4);
    // A head of 1,000 bytes, a table of 5,000 and a tail of 30 give 6,030, so a sheet at spool
    // offset 0 starts at stream offset 6,030.
    const quint64 globalsSize = quint64(headSize) + quint64(strings.size()) + quint64(tail.size());
    const quint64 streamSize = globalsSize + quint64(sheets.pos());
    // Checked before anything is written into the compound file.
    if (streamSize > exportutil::kMaxCompoundStream)
        out.fail(QStringLiteral("el libro pasaría de 2 GB, el máximo del formato XLS; guarde la tabla como XLSX o texto"));
    QList<quint32> absolute;
    for (const quint32 o : offsets)
        absolute.append(quint32(globalsSize + o));
    const QByteArray head = workbookGlobals(names, absolute);

    // The callback must write exactly streamSize bytes in the order the offsets assume: globals,
    // string table, EXTSST and EOF, then the sheets.
    exportutil::writeCompoundFile(out, QStringLiteral("Workbook"), streamSize, [&] {
        out.write(head);
        out.copyFrom(strings.file());
        out.write(tail);
        out.copyFrom(sheets.file());
    });
    out.commit();
}

}  // namespace cribanel
