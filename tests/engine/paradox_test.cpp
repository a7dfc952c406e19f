// Paradox reader: the real tables of the corpus, the blob files, passwords,
// damaged files, and the demo database written by make-demo-db (checked
// against its CSV truth and against Debian's pxlib).
#include "demodb_writer.h"
#include "engine/paradox.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>

#ifdef CRIBANEL_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

using namespace cribanel;
using cribanel::paradox::Table;

namespace {

// Set by the build; every test that needs the corpus skips itself through REQUIRE_CORPUS when this
// path is not a directory.
const QString kCorpus = QStringLiteral(CRIBANEL_CORPUS_DIR);
// Handed to every corpus open; a table that is not encrypted ignores it, as the "plain, any"
// password row shows with a wrong one.
const QString kCorpusPassword = QStringLiteral("123");  // of the encrypted tables of the corpus

// A macro and not a helper, because QSKIP returns from the function it is written in: inside a
// helper it would end only the helper. The do/while(0) makes it one statement after an if.
#define REQUIRE_CORPUS()                                                                           \
    do {                                                                                           \
        if (!QFileInfo(kCorpus).isDir())                                                           \
            QSKIP("No están las tablas reales de prueba (CRIBANEL_CORPUS_DIR); se omite la prueba."); \
    } while (0)

// Every .DB file below `dir`, sorted.
QStringList tablesUnder(const QString& dir)
{
    // Walks `dir` and its subdirectories; the suffix test ignores case, so "ORDERS.DB" and "A.db"
    // both count and the .MB files never do.
    QStringList out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            out << f;
    }
    // Sorting fixes the order of the data rows and of the loops over the corpus, whatever order
    // the file system gives.
    out.sort();
    return out;
}

// The same list feeds the data rows and the loops that go through the whole corpus.
QStringList corpusTables() { return tablesUnder(kCorpus); }

bool hasBlobFile(const QString& db)
{
    // completeBaseName drops only the last suffix, so "a.b.DB" looks for "a.b.MB". findFileNoCase
    // throws an Error when two names differ only in case, and nothing here catches it.
    const QFileInfo fi(db);
    return !paradox::findFileNoCase(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".MB")).isEmpty();
}

// An unreadable file and an empty one both give an empty array; callers that need the bytes check
// isEmpty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    // Truncates first; true only when every byte was written, so an empty `data` leaves a
    // zero-length file, which the "zero length" damage row needs.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Runs the whole table; returns the rows read, or the Error's message.
struct ReadResult {
    // Rows read before any Error; on a damaged table it can be above zero while `error` is set.
    qint64 rows = 0;
    // Empty only when the whole table was read to its end.
    QString error;
};

// Failures at open and failures halfway through the rows both end in `error`, so a caller cannot
// tell them apart from this result alone.
ReadResult readWhole(const QString& path, const QStringList& passwords = {})
{
    ReadResult r;
    try {
        // Passwords default to none, so encrypted tables fail here unless the caller passes the
        // right one.
        auto t = Table::open(path, passwords);
        std::vector<QVariant> row;
        while (t->readNext(row))
            ++r.rows;
    } catch (const Error& e) {
        // The loop stops at the first Error; rows counted so far stay in the result.
        r.error = e.message();
    }
    return r;
}

// RFC 4180 CSV as written by make-demo-db; an empty unquoted field is NULL.
struct CsvCell {
    // The cell's text with quotes removed and doubled quotes made single.
    QString text;
    // True only for an empty cell that had no quotes, so "" and an empty field differ.
    bool null = false;
};

// A character-by-character state machine. `quoted` means inside quotes; `wasQuoted` remembers that
// the cell had quotes at all. A row is added only at a newline, so the text must end with one.
// Example: a,"",⏎ gives three cells: "a"; an empty text that is not NULL, since it was quoted; and
// an empty NULL cell.
QList<QList<CsvCell>> parseCsv(const QString& text)
{
    QList<QList<CsvCell>> rows;
    QList<CsvCell> row;
    CsvCell cell;
    bool quoted = false, wasQuoted = false;
    // Closes the current cell: computes its NULL flag, appends it and resets both the cell and
    // `wasQuoted` for the next one.
    auto endCell = [&] {
        cell.null = cell.text.isEmpty() && !wasQuoted;
        row << cell;
        cell = CsvCell();
        wasQuoted = false;
    };
    // An index and not a range loop, because a doubled quote needs a look at the next character
    // and must skip it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Inside quotes, "" is one literal quote; a single quote ends the quoted part.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell.text += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell.text += c;
            }
        } else if (c == u'"') {
            // A quote outside quotes opens a quoted part; characters after the closing quote still
            // go into the same cell.
            quoted = wasQuoted = true;
        } else if (c == u',') {
            endCell();
        } else if (c == u'\r') {
        } else if (c == u'\n') {
            // A newline ends the last cell and the row together; '\r' is dropped just above, so
            // CRLF and LF lines give the same rows.
            endCell();
            rows << row;
            row.clear();
        } else {
            cell.text += c;
        }
    }
    return rows;
}

// The CSV form of a value read by our reader.
QString csvForm(const QVariant& v)
{
    // The demo comparison needs these forms to equal the CSV text: dates as ISO yyyy-MM-dd,
    // booleans as true/false, doubles with up to 15 significant digits ("g" drops trailing zeros,
    // so 2.50 prints 2.5), and everything else, integers and strings included, through
    // QVariant::toString.
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

QString sha16(const QByteArray& b)
{
    // The first 16 hex digits of the SHA-256 of `b`, the form stored in the hash column of the
    // blob rows.
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().left(16));
}

// Exact, case-sensitive name match; the first field with that name wins, and -1 means no such
// field.
int fieldIndex(const Table& t, const QString& name)
{
    for (size_t i = 0; i < t.fields().size(); ++i)
        if (t.fields()[i].name == name)
            return int(i);
    return -1;
}

}  // namespace

// One QTest class for the whole reader; each private slot is a test, and a slot named X_data
// supplies the rows of test X.
class TestParadox : public QObject {
    Q_OBJECT

private:
    // One temporary directory for the whole run, removed when the object is destroyed; fixtures
    // put the data tag in their file names so rows do not overwrite each other.
    QTemporaryDir m_tmp;
    // m_demo stays empty until ensureDemo runs, and doubles as the flag that the demo database
    // exists.
    QString m_demo, m_demoCsv;

    // A small demo database, written once for the tests that need one.
    void ensureDemo()
    {
        // The demo is built once per run; m_demo is set before the generator starts, so a later
        // call returns at once even when that run failed.
        if (!m_demo.isEmpty())
            return;
        m_demo = m_tmp.filePath(QStringLiteral("demo"));
        m_demoCsv = m_tmp.filePath(QStringLiteral("demo-csv"));
        QProcess p;
        // Four campuses and fixed --seed and --today values; demoLayout expects 4 rows in
        // Planteles and demoMatchesCsv expects 1 + 4 × 8 tables.
        p.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"),
                {m_demo, QStringLiteral("--campuses"), QStringLiteral("4"), QStringLiteral("--enrolments"),
                 QStringLiteral("900"), QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--csv"), m_demoCsv,
                 QStringLiteral("--today"), QStringLiteral("2018-12-31")});
        // A failed QVERIFY here leaves only ensureDemo; the calling test is already marked failed
        // but goes on.
        QVERIFY2(p.waitForFinished(120000), "make-demo-db no terminó");
        QCOMPARE(p.exitCode(), 0);
    }

    // The demo's .DB files under m_demo, in sorted order.
    QStringList demoTables() { return tablesUnder(m_demo); }

    QString csvOf(const QString& db)
    {
        // Maps the table's path under m_demo to its CSV: UVHG/AlumnosCursos.DB becomes
        // m_demoCsv/UVHG/AlumnosCursos.csv, cutting at the last dot of the relative path.
        const QString rel = QDir(m_demo).relativeFilePath(db);
        return m_demoCsv + QLatin1Char('/') + rel.left(rel.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".csv");
    }

private slots:
    void initTestCase()
    {
        // Every fixture file lives in m_tmp, so nothing can run without it.
        QVERIFY(m_tmp.isValid());
#ifdef CRIBANEL_HAVE_PXLIB
        // pxlib is booted once here, before any test calls PX_new.
        PX_boot();
#endif
    }

    // ------------------------------------------------------------------ corpus
    void corpusReadsCompletely_data()
    {
        // The column is declared even without a corpus; then no rows are added, and the slot's
        // REQUIRE_CORPUS skips as well.
        QTest::addColumn<QString>("path");
        if (!QFileInfo(kCorpus).isDir())
            return;
        // Each row is named by its corpus-relative path, so a failure names the table.
        for (const QString& f : corpusTables())
            QTest::newRow(qPrintable(QDir(kCorpus).relativeFilePath(f))) << f;
    }
    void corpusReadsCompletely()
    {
        REQUIRE_CORPUS();
        QFETCH(QString, path);
        // Every value decoded, blobs included; the row count must be the header's.
        try {
            auto t = Table::open(path, {kCorpusPassword});
            std::vector<QVariant> row;
            qint64 rows = 0;
            while (t->readNext(row)) {
                ++rows;
                // Each row must carry one value per field, blobs included.
                QCOMPARE(row.size(), t->fields().size());
            }
            // The count read must equal the header's recordCount, and a read past the end must
            // keep returning false.
            QCOMPARE(rows, t->info().recordCount);
            QVERIFY(!t->readNext(row));
        } catch (const Error& e) {
            // An Error from open or from any row turns into a failure that carries its message.
            QFAIL(qPrintable(e.message()));
        }
    }

#ifdef CRIBANEL_HAVE_PXLIB
    void corpusMatchesPxlib_data()
    {
        QTest::addColumn<QString>("path");
        if (!QFileInfo(kCorpus).isDir())
            return;
        for (const QString& f : corpusTables())
            if (!hasBlobFile(f))  // pxlib aborts the process on the real .MB files
                QTest::newRow(qPrintable(QDir(kCorpus).relativeFilePath(f))) << f;
    }
    void corpusMatchesPxlib()
    {
        REQUIRE_CORPUS();
        QFETCH(QString, path);
        // The code page is chosen in this order: the header's value, then the one the sort order
        // names, then the reader's fallback, so pxlib's bytes are decoded as our reader decodes
        // them.
        auto ours = Table::open(path, {kCorpusPassword});
        int cp = ours->info().codePage;
        if (!cp)
            cp = paradox::codePageOfSortOrder(ours->info().sortOrder);
        if (!cp)
            cp = paradox::kFallbackCodePage;
        // 936 maps to GBK, 1250 to 1258 to windows-N, all others to IBM followed by the number:
        // 1252 gives "windows-1252", 850 gives "IBM850".
        const QByteArray decoderName = cp == 936 ? QByteArray("GBK") : "IBM" + QByteArray::number(cp);
        QStringDecoder icu(cp >= 1250 && cp <= 1258 ? "windows-" + QByteArray::number(cp) : decoderName);
        // Fails when Qt has no decoder for that name.
        QVERIFY2(icu.isValid(), decoderName.constData());

        // pxlib must agree with us on the field count and on the record count before any value is
        // compared.
        pxdoc_t* px = PX_new();
        QVERIFY(px);
        QVERIFY(PX_open_file(px, QFile::encodeName(path).constData()) == 0);
        const int nf = PX_get_num_fields(px);
        QCOMPARE(nf, int(ours->fields().size()));
        const int nr = PX_get_num_records(px);
        QCOMPARE(qint64(nr), ours->info().recordCount);
        pxfield_t* pf = PX_get_fields(px);
        // One buffer of pxlib's record size, refilled for each record.
        std::vector<char> rec(size_t(PX_get_recordsize(px)));
        std::vector<QVariant> row;
        // Our reader goes forward with readNext while pxlib fetches record r by index, so both
        // stay on the same record.
        for (int r = 0; r < nr; ++r) {
            QVERIFY(ours->readNext(row));
            QVERIFY(PX_get_record(px, r, rec.data()));
            // Fields lie back to back in the record: `off` adds up the lengths, and `data` points
            // at field i.
            int off = 0;
            for (int i = 0; i < nf; ++i) {
                char* data = rec.data() + off;
                off += pf[i].px_flen;
                const QVariant& v = row[size_t(i)];
                // Names the row and field in failure messages.
                const QString where = QStringLiteral("fila %1, campo %2").arg(r).arg(QString::fromLatin1(pf[i].px_fname));
                switch (pf[i].px_ftype) {
                case pxfAlpha: {
                    char* s = nullptr;
                    // pxlib returns more than 0 when the field holds a value; its string is
                    // decoded with the code page chosen above and freed with pxlib's own
                    // allocator.
                    if (PX_get_data_alpha(px, data, pf[i].px_flen, &s) > 0) {
                        QCOMPARE(v.toString(), icu.decode(QByteArray(s)));
                        px->free(px, s);
                    } else {
                        // Where pxlib finds no value, ours must be NULL, an invalid QVariant.
                        QVERIFY2(!v.isValid(), qPrintable(where));
                    }
                    break;
                }
                case pxfShort: {
                    short s = 0;
                    if (PX_get_data_short(px, data, pf[i].px_flen, &s) > 0)
                        QCOMPARE(v.toLongLong(), qint64(s));
                    else
                        QVERIFY2(!v.isValid(), qPrintable(where));
                    break;
                }
                case pxfLong:
                case pxfAutoInc:
                case pxfDate:
                case pxfTime: {
                    long l = 0;
                    // Long, autoincrement, date and time fields all come out of pxlib as a long.
                    const int got = PX_get_data_long(px, data, pf[i].px_flen, &l);
                    if (!v.isValid()) {
                        // pxlib shows a blank as INT_MIN (a known fault of it)
                        QVERIFY2(got <= 0 || l == -2147483648L, qPrintable(where));
                        break;
                    }
                    QVERIFY2(got > 0, qPrintable(where));
                    // Dates compare as day numbers: our QDate's Julian day minus 1721425 must
                    // equal pxlib's long; times compare as milliseconds since midnight.
                    if (pf[i].px_ftype == pxfDate)
                        QCOMPARE(v.toDate().toJulianDay() - 1721425, qint64(l));
                    else if (pf[i].px_ftype == pxfTime)
                        QCOMPARE(qint64(v.toTime().msecsSinceStartOfDay()), qint64(l));
                    else
                        QCOMPARE(v.toLongLong(), qint64(l));
                    break;
                }
                case pxfNumber:
                case pxfCurrency:
                case pxfTimestamp: {
                    double d = 0;
                    const int got = PX_get_data_double(px, data, pf[i].px_flen, &d);
                    if (!v.isValid()) {
                        // A NULL double must also leave pxlib's result at 0.
                        QVERIFY2(got <= 0 && d == 0, qPrintable(where));
                        break;
                    }
                    QVERIFY2(got > 0, qPrintable(where));
                    // Our timestamp is turned back into milliseconds: (Julian day − 1721425) ×
                    // 86400000 plus the time of day, so 01:00:01 adds 3601000. It is compared with
                    // pxlib's double rounded to a whole millisecond.
                    if (pf[i].px_ftype == pxfTimestamp) {
                        const QDateTime ts = v.toDateTime();
                        const double ms = double(ts.date().toJulianDay() - 1721425) * 86400000.0
                                          + ts.time().msecsSinceStartOfDay();
                        QCOMPARE(ms, std::round(d));
                    } else {
                        QCOMPARE(v.toDouble(), d);
                    }
                    break;
                }
                case pxfLogical: {
                    char b = 0;
                    if (PX_get_data_byte(px, data, pf[i].px_flen, &b) > 0)
                        QCOMPARE(v.toBool(), b != 0);
                    else
                        QVERIFY2(!v.isValid(), qPrintable(where));
                    break;
                }
                case pxfBCD: {
                    char* s = nullptr;
                    // px_fdc, the field's decimal count, tells pxlib where the point goes.
                    if (PX_get_data_bcd(px, reinterpret_cast<unsigned char*>(data), pf[i].px_fdc, &s) > 0) {
                        // pxlib prints noise nibbles as characters past '9'; the value ends there.
                        QByteArray digits(s);
                        px->free(px, s);
                        // Keeps the leading run of digits, points and minus signs: "-1.23"
                        // followed by noise becomes "-1.23", which then parses.
                        qsizetype end = 0;
                        while (end < digits.size() && (std::isdigit(uchar(digits[end])) || digits[end] == '.'
                                                       || digits[end] == '-'))
                            ++end;
                        digits.truncate(end);
                        if (!v.isValid()) {
                            // A blank BCD field with decimals set still gives pxlib a string, but
                            // it must parse to 0 while ours is NULL.
                            QVERIFY2(digits.toDouble() == 0, qPrintable(where));  // blank with decimals set
                            break;
                        }
                        // Otherwise both sides must give the same double.
                        QCOMPARE(v.toDouble(), digits.toDouble());
                    } else {
                        QVERIFY2(!v.isValid(), qPrintable(where));
                    }
                    break;
                }
                case pxfBytes:
                    // Bytes fields compare raw; a NULL field must be all zero bytes in the record.
                    if (v.isValid())
                        QCOMPARE(v.toByteArray(), QByteArray(data, pf[i].px_flen));
                    else
                        QVERIFY(QByteArray(data, pf[i].px_flen).count('\0') == pf[i].px_flen);
                    break;
                default:
                    break;  // blobs need the .MB
                }
            }
        }
        // After pxlib's last record our reader must have none left.
        QVERIFY(!ours->readNext(row));
        PX_close(px);
        // Closed and freed before the next data row opens another table.
        PX_delete(px);
    }
#endif

    // ------------------------------------------------------------------ blobs
    void corpusBlobs_data()
    {
        // One row per blob: the table, the 0-based row, the field name, and the expected length
        // and hash of its bytes.
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("hash");  // SHA-256, first 16 hex digits
        // Values measured with our reader and, independently, with a separate
        // extraction of the raw .MB bytes; for graphics the BMP header agrees too.
        QTest::newRow("graphic 1") << "paradoxdriver/fields/graphic.db" << 0 << "Graphic" << 20078 << "6266c028057e1c94";
        QTest::newRow("graphic 2") << "paradoxdriver/fields/graphic.db" << 1 << "Graphic" << 9618 << "dcab90a6a6e2a516";
        QTest::newRow("graphic 2 MB") << "paradoxdriver/fields/graphic.db" << 2 << "Graphic" << 2074678 << "7229a22d9ccf3446";
        QTest::newRow("graphic, leader") << "paradoxdriver/fields/graphic240.db" << 0 << "Graph" << 20078 << "6266c028057e1c94";
        QTest::newRow("ole") << "paradoxdriver/fields/ole.db" << 0 << "OLE" << 365920 << "84eb8bdb3c041143";
        QTest::newRow("memo") << "paradoxdriver/fields/memo.db" << 0 << "MEMO" << 555 << "95e5b336838678df";
        QTest::newRow("memo in leader") << "paradoxdriver/fields/memo.db" << 1 << "MEMO" << 12 << "3ebb6eff8f6865ea";
        QTest::newRow("biolife notes") << "Rparadox/biolife.db" << 0 << "Notes" << 701 << "73b4f04e3bc483b7";
        QTest::newRow("biolife graphic") << "Rparadox/biolife.db" << 27 << "Graphic" << 38878 << "907c7509411ce77b";
        QTest::newRow("BIOLIFE graphic") << "Paradox.pm/BIOLIFE.DB" << 0 << "Graphic" << 38878 << "198ea13abb29f4c2";
        QTest::newRow("mushrooms notes") << "Rparadox/mushrooms.db" << 0 << "Notes" << 208 << "cacc5d820fbf8f16";
        QTest::newRow("mushrooms picture") << "Rparadox/mushrooms.db" << 4 << "Picture" << 230454 << "6c0a4716c35f8c1e";
        QTest::newRow("customer 56 KB memo") << "paradoxdriver/db/CUSTOMER.DB" << 3 << "Comments" << 56864 << "870a9b0d5aa22e96";
        QTest::newRow("customer small memo") << "paradoxdriver/db/CUSTOMER.DB" << 0 << "Comments" << 32 << "971350f80eae16df";
        QTest::newRow("hercules") << "paradoxdriver/db/HERCULES.DB" << 19 << "HTML" << 409 << "fdaf9139380ace84";
        QTest::newRow("TypSammlung memo") << "Rparadox/TypSammlung.DB" << 2 << "Memo" << 40 << "9257623ca09473b7";
    }
    void corpusBlobs()
    {
        REQUIRE_CORPUS();
        QFETCH(QString, table);
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(int, length);
        QFETCH(QString, hash);
        // Opened with no passwords, so every table listed here must open without one.
        auto t = Table::open(kCorpus + QLatin1Char('/') + table);
        // The field is found by name; a missing name fails here and not inside value().
        const int fi = fieldIndex(*t, field);
        QVERIFY(fi >= 0);
        // `row` is 0-based: next() is called row + 1 times, so row 27 means 28 calls.
        for (int r = 0; r <= row; ++r)
            QVERIFY(t->next());
        // value() reads from the row that next() last moved to.
        const QVariant v = t->value(fi);
        // Text memos: their bytes in the table's code page (these hold only
        // characters that code pages 437, 850 and 1252 share with Latin-1).
        const QByteArray bytes = v.typeId() == QMetaType::QString ? v.toString().toLatin1() : v.toByteArray();
        // Length and hash are both checked; the length gives a clearer failure when only the size
        // is wrong.
        QCOMPARE(int(bytes.size()), length);
        QCOMPARE(sha16(bytes), hash);
    }

    // Every graphic of every real .MB comes back whole: a BMP whose header
    // states the length we return.
    void corpusGraphicsAreWholeBitmaps()
    {
        // Walks every row of every corpus table, encrypted ones included, and checks each non-NULL
        // Graphic value.
        REQUIRE_CORPUS();
        int graphics = 0;
        for (const QString& path : corpusTables()) {
            auto t = Table::open(path, {kCorpusPassword});
            std::vector<QVariant> row;
            while (t->readNext(row)) {
                for (size_t i = 0; i < row.size(); ++i) {
                    if (t->fields()[i].type != paradox::PxType::Graphic || !row[i].isValid())
                        continue;
                    // A graphic must start with "BM", and its bytes 2 to 5, little-endian, must
                    // equal the length returned: a 20078-byte bitmap must carry 6E 4E 00 00 there.
                    const QByteArray b = row[i].toByteArray();
                    QVERIFY2(b.startsWith("BM"), qPrintable(path));
                    quint32 declared = 0;
                    std::memcpy(&declared, b.constData() + 2, 4);
                    QCOMPARE(qint64(qFromLittleEndian(declared)), qint64(b.size()));
                    ++graphics;
                }
            }
        }
        // The exact count over the whole corpus, so adding or removing a corpus table that has
        // graphics changes it.
        QCOMPARE(graphics, 65);
    }

    // A formatted memo must come back as its plain text.
    void formattedMemoIsItsText()
    {
        REQUIRE_CORPUS();
        auto t = Table::open(kCorpus + QStringLiteral("/paradoxdriver/fields/fmemo.db"));
        QVERIFY(t->next());
        QCOMPARE(t->value(1).toString(), QStringLiteral("123"));
        QVERIFY(t->next());
        // Eleven digits ten times plus CRLF is 112 characters; five lines make 560 for the second
        // row.
        const QString line = QStringLiteral("01234567890").repeated(10) + QStringLiteral("\r\n");
        QCOMPARE(t->value(1).toString(), line.repeated(5));
    }

    void encryptedMemo()
    {
        REQUIRE_CORPUS();
        // Encrypted table with memos: the memos must be decrypted too, and both are checked by
        // length in characters and the first by its start.
        auto t = Table::open(kCorpus + QStringLiteral("/paradoxdriver/encrypt/encryptedmemo.db"), {kCorpusPassword});
        QVERIFY(t->next());
        const QString memo = t->value(0).toString();
        QCOMPARE(memo.size(), 55855);
        QVERIFY(memo.startsWith(QStringLiteral(" The PARADOX File Structure")));
        QVERIFY(t->next());
        QCOMPARE(t->value(0).toString().size(), 494832);
    }

    // ------------------------------------------------------------ text, types
    void decodedValues_data()
    {
        // Each row names a table, a 0-based row, a field index and the value expected, where an
        // invalid QVariant means NULL.
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("cp866 text") << "Rparadox/of_cp866.db" << 0 << 3 << QVariant(QStringLiteral("АП-Т УЗТ-ПЕРЕНОСНОЙ"));
        QTest::newRow("cp866 name")  << "Rparadox/of_cp866.db" << 1 << 7 << QVariant(QStringLiteral("Принят на баланс 28.06.2001"));
        QTest::newRow("date") << "paradoxdriver/fields/date7.db" << 2 << 0 << QVariant(QDate(2018, 1, 2));
        QTest::newRow("time") << "paradoxdriver/fields/date7.db" << 1 << 1 << QVariant(QTime(10, 30));
        QTest::newRow("null date") << "paradoxdriver/fields/date7.db" << 3 << 0 << QVariant();
        QTest::newRow("null time") << "paradoxdriver/fields/date7.db" << 4 << 1 << QVariant();
        QTest::newRow("timestamp") << "paradoxdriver/fields/timestamp.db" << 1 << 0
                                   << QVariant(QDateTime(QDate(2020, 2, 1), QTime(1, 0, 1), Qt::UTC));
        QTest::newRow("null timestamp") << "paradoxdriver/fields/timestamp.db" << 0 << 0 << QVariant();
        QTest::newRow("bcd") << "paradoxdriver/fields/bcd.db" << 1 << 0 << QVariant(-1.23);
        QTest::newRow("bcd 32 decimals") << "paradoxdriver/fields/bcd.db" << 0 << 2 << QVariant(0.123);
        QTest::newRow("bcd blank") << "Rparadox/TypSammlung.DB" << 1 << 5 << QVariant();
        QTest::newRow("bcd 0") << "Rparadox/TypSammlung.DB" << 3 << 5 << QVariant(0.0);
        QTest::newRow("currency 0 is not NULL") << "Rparadox/TypSammlung.DB" << 3 << 2 << QVariant(0.0);
        QTest::newRow("currency NULL") << "Rparadox/TypSammlung.DB" << 1 << 2 << QVariant();
        QTest::newRow("short 0") << "Rparadox/TypSammlung.DB" << 3 << 3 << QVariant(qint64(0));
        QTest::newRow("long negative") << "Rparadox/TypSammlung.DB" << 4 << 4 << QVariant(qint64(-40));
        QTest::newRow("logical false") << "Rparadox/TypSammlung.DB" << 1 << 10 << QVariant(false);
        QTest::newRow("logical NULL") << "Rparadox/TypSammlung.DB" << 0 << 10 << QVariant();
        QTest::newRow("1252 umlaut") << "Rparadox/TypSammlung.DB" << 2 << 0 << QVariant(QStringLiteral("Fünfter Datensatz"));
        // Code page 0 in the header, sort order "BLROM800" (an SQL Link set-up): Roman-8.
        QTest::newRow("roman-8 sort order") << "paradoxdriver/db/ROMAN8.db" << 0 << 0 << QVariant(QStringLiteral("Š½ƒ¶"));
    }
    void decodedValues()
    {
        REQUIRE_CORPUS();
        QFETCH(QString, table);
        QFETCH(int, row);
        QFETCH(int, field);
        QFETCH(QVariant, expected);
        // Opened without passwords; none of these tables is encrypted.
        auto t = Table::open(kCorpus + QLatin1Char('/') + table);
        // Same 0-based stepping as corpusBlobs.
        for (int r = 0; r <= row; ++r)
            QVERIFY(t->next());
        const QVariant v = t->value(field);
        // value() and isNull() must agree on NULL.
        QCOMPARE(v.isValid(), expected.isValid());
        QCOMPARE(t->isNull(field), !expected.isValid());
        if (expected.isValid()) {
            // Type ids must match exactly, so the "short 0" row requires small integers to come
            // back as qint64 and not int.
            QCOMPARE(v.typeId(), expected.typeId());
            if (expected.typeId() == QMetaType::Double)
                QVERIFY2(std::abs(v.toDouble() - expected.toDouble()) < 1e-12, qPrintable(v.toString()));
            else
                QCOMPARE(v, expected);
        }
    }

    // A header without code page: the sort order names the character set
    // where it can. The fixture: a table of ours with its header's code page
    // set to 0, its sort order renamed and its text written in that set.
    void sortOrderNamesTheCodePage_data()
    {
        // Each row gives a sort order name, the character set the text is encoded in, and the text
        // that must come back.
        QTest::addColumn<QByteArray>("sortOrder");
        QTest::addColumn<QByteArray>("charset");  // what the text is written in
        QTest::addColumn<QString>("text");
        QTest::newRow("Roman-8") << QByteArray("BLROM800") << QByteArray("hp-roman8") << QStringLiteral("Año niño, Núñez, Ávila");
        QTest::newRow("Latin-1") << QByteArray("BLLT1ES0") << QByteArray("ISO-8859-1") << QStringLiteral("Peña Ñandú ¿qué? ½");
        QTest::newRow("ANSI") << QByteArray("ANSIINTL") << QByteArray("windows-1252") << QStringLiteral("Muñoz – 20 € “bien”");
        QTest::newRow("dBASE Windows") << QByteArray("DBWINWE0") << QByteArray("windows-1252") << QStringLiteral("Güémez…");
        QTest::newRow("DOS 437") << QByteArray("DB437US0") << QByteArray("IBM437") << QStringLiteral("Niño ¢ ¥ αΓ ₧");
        QTest::newRow("DOS 850") << QByteArray("intl850") << QByteArray("IBM850") << QStringLiteral("Peña Ø ÿ");
        // A sort order that names no set: text written in IBM850 must still come back, so the
        // reader's default has to decode these characters as code page 850 does.
        QTest::newRow("no character set") << QByteArray("ascii") << QByteArray("IBM850") << QStringLiteral("Peña Ø ÿ");
    }
    void sortOrderNamesTheCodePage()
    {
        QFETCH(QByteArray, sortOrder);
        QFETCH(QByteArray, charset);
        QFETCH(QString, text);
        // Forty '@' characters: the field's width, and a pattern easy to find again in the file's
        // bytes.
        const QByteArray marker("@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@");
        // One file per data tag, so rows do not share a fixture.
        const QString path = m_tmp.filePath(QStringLiteral("orden-%1.DB").arg(QTest::currentDataTag()));
        {
            // Written and closed inside its own block, so the file is complete before it is read
            // back.
            demodb::PxWriter w(path, {{QStringLiteral("Texto"), demodb::Kind::Alpha, int(marker.size())}}, QString());
            w.add({QString::fromLatin1(marker)});
            w.close();
        }
        // Zeroing these two header bytes makes info().codePage read 0, as checked below.
        QByteArray bytes = readFile(path);
        bytes[0x6A] = 0;
        bytes[0x6B] = 0;
        // The writer's sort order name is found with its terminating NUL, 9 bytes, and overwritten
        // with the new name padded with NULs to the same 9 bytes, so the file keeps its length;
        // every name here is 8 characters or fewer.
        const qsizetype at = bytes.indexOf(QByteArray("ANSIINTL", 9));
        QVERIFY(at > 0);
        bytes.replace(at, 9, sortOrder.leftJustified(9, '\0'));
        // The text is encoded in the row's set, must encode without error and must fit in the
        // 40-byte field; it replaces the marker padded with NULs.
        QStringEncoder encode(charset.constData());
        QVERIFY(encode.isValid());
        const QByteArray encoded = encode.encode(text);
        QVERIFY(!encode.hasError());
        QVERIFY(encoded.size() <= marker.size());
        bytes.replace(bytes.indexOf(marker), marker.size(), encoded.leftJustified(marker.size(), '\0'));

        // Opened from memory; the name given is only for messages.
        auto t = Table::openBuffer(bytes, {}, QStringLiteral("orden.DB"));
        QCOMPARE(t->info().codePage, 0);
        QCOMPARE(t->info().sortOrder, QString::fromLatin1(sortOrder));
        QVERIFY(t->next());
        // With code page 0, only the sort order can have chosen the decoding that gives back the
        // text.
        QCOMPARE(t->value(0).toString(), text);
    }

    // On the real tables that carry both, the code page a sort order names is
    // the one their header gives.
    void corpusSortOrdersAgreeWithCodePages()
    {
        // Counts only tables where both the header's code page and the sort order's are known.
        REQUIRE_CORPUS();
        int compared = 0;
        for (const QString& path : corpusTables()) {
            auto t = Table::open(path, {kCorpusPassword});
            const int named = paradox::codePageOfSortOrder(t->info().sortOrder);
            if (named && t->info().codePage) {
                QVERIFY2(named == t->info().codePage, qPrintable(path + QLatin1Char(' ') + t->info().sortOrder));
                ++compared;
            }
        }
        // At least 15 such tables, so the check cannot pass by comparing almost none.
        QVERIFY2(compared >= 15, qPrintable(QString::number(compared)));
    }

    void fieldNamesAndTypes()
    {
        REQUIRE_CORPUS();
        // Version 70, code page 1252, a field name with an umlaut, and the value type of each of
        // its 14 fields in order.
        auto t = Table::open(kCorpus + QStringLiteral("/Rparadox/TypSammlung.DB"));
        QCOMPARE(t->info().fileVersion, 70);
        QCOMPARE(t->info().codePage, 1252);
        QCOMPARE(t->fields()[2].name, QStringLiteral("Währung"));
        const FieldType expected[] = {FieldType::Text, FieldType::Float, FieldType::Currency, FieldType::SmallInt,
                                      FieldType::Integer, FieldType::Float, FieldType::Date, FieldType::Time,
                                      FieldType::Timestamp, FieldType::Memo, FieldType::Boolean, FieldType::Integer,
                                      FieldType::Binary, FieldType::Binary};
        QCOMPARE(t->fields().size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i)
            QCOMPARE(t->fields()[i].valueType, expected[i]);
        // An older table: version 30 with 2048-byte blocks.
        auto v3 = Table::open(kCorpus + QStringLiteral("/paradoxdriver/mtdemo/CUSTOMER.DB"));
        QCOMPARE(v3->info().fileVersion, 30);
        QCOMPARE(v3->info().blockSize, 2048);
    }

    // ------------------------------------------------------------ passwords
    void passwords_data()
    {
        // A "demo:" table is built on demand; any other is looked up in the corpus and skips
        // without one.
        QTest::addColumn<QString>("table");  // corpus-relative, or "demo:" + demo-relative
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<bool>("opens");
        QTest::newRow("5.0 right") << "paradoxdriver/encrypt/encrypted.db" << QStringList{"123"} << true;
        QTest::newRow("5.0 right among others") << "paradoxdriver/encrypt/encrypted.db" << QStringList{"abc", "123"} << true;
        QTest::newRow("5.0 wrong") << "paradoxdriver/encrypt/encrypted.db" << QStringList{"1234"} << false;
        QTest::newRow("5.0 none") << "paradoxdriver/encrypt/encrypted.db" << QStringList{} << false;
        QTest::newRow("3.5 right") << "paradoxdriver/encrypt/encrypted35.db" << QStringList{"123"} << true;
        QTest::newRow("3.5 wrong") << "paradoxdriver/encrypt/encrypted35.db" << QStringList{"12"} << false;
        QTest::newRow("4.0 memo none") << "paradoxdriver/encrypt/encryptedmemo.db" << QStringList{} << false;
        // A table without a password opens whatever passwords are given.
        QTest::newRow("plain, any") << "paradoxdriver/joins/A.db" << QStringList{"zzz"} << true;
        QTest::newRow("demo right") << "demo:Planteles.DB" << QStringList{"tavrin7"} << true;
        QTest::newRow("demo case matters") << "demo:Planteles.DB" << QStringList{"Tavrin7"} << false;
        QTest::newRow("demo wrong") << "demo:UVHG/AlumnosCursos.DB" << QStringList{"tavrin8"} << false;
        QTest::newRow("demo none") << "demo:UVHG/AlumnosCursos.DB" << QStringList{} << false;
    }
    void passwords()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, passwords);
        QFETCH(bool, opens);
        QString path;
        if (table.startsWith(QLatin1String("demo:"))) {
            ensureDemo();
            // mid(5) drops the "demo:" prefix.
            path = m_demo + QLatin1Char('/') + table.mid(5);
        } else {
            REQUIRE_CORPUS();
            path = kCorpus + QLatin1Char('/') + table;
        }
        // Every table listed is encrypted except the one in "joins".
        QCOMPARE(paradox::isEncrypted(path), !table.contains(QLatin1String("joins")));
        const ReadResult r = readWhole(path, passwords);
        // A table that opens must be read to its end with at least one row.
        if (opens) {
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
            QVERIFY(r.rows > 0);
        } else {
            // A table that does not open gives exactly this message, with the path in native
            // separators.
            QCOMPARE(r.error, QStringLiteral("La tabla \"%1\" está protegida con contraseña").arg(QDir::toNativeSeparators(path)));
            // No password tried may appear in the message, neither before a quote nor at its end;
            // with no passwords the loop checks nothing.
            for (const QString& pw : passwords)
                QVERIFY(!r.error.contains(pw + QLatin1Char('"')) && !r.error.endsWith(pw));
        }
    }

    // ------------------------------------------------------------ damage
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("source");  // corpus table to start from
        QTest::addColumn<int>("keep");       // bytes kept (-1: all)
        QTest::addColumn<int>("offset");     // where to patch (-1: nowhere)
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QString>("expected");  // part of the message
        // The ORDERS rows either truncate or patch it; the last row uses bytes that are not a
        // Paradox table at all.
        const QString orders = QStringLiteral("paradoxdriver/db/ORDERS.DB");  // 2 KiB blocks, 8 of them
        const QString plain = QStringLiteral("paradoxdriver/joins/A.db");
        QTest::newRow("zero length") << plain << 0 << -1 << QByteArray() << "vacío";
        QTest::newRow("no header") << plain << 60 << -1 << QByteArray() << "corto";
        QTest::newRow("header cut") << orders << 1000 << -1 << QByteArray() << "encabezado";
        // 2048 + 3 × 2048 + 100 = 8292 bytes: the header and three whole blocks, and part of the
        // fourth.
        QTest::newRow("blocks cut") << orders << 2048 + 3 * 2048 + 100 << -1 << QByteArray() << "registros";
        // 2048 + 8 × 2048 − 100 = 18332 bytes: only the end of the last block is missing.
        QTest::newRow("last block cut") << orders << 2048 + 8 * 2048 - 100 << -1 << QByteArray() << "truncado";
        QTest::newRow("cycle") << orders << -1 << 2048 + 2048 << QByteArray("\x01\x00", 2) << "ciclo";
        QTest::newRow("self loop") << orders << -1 << 2048 << QByteArray("\x01\x00", 2) << "ciclo";
        QTest::newRow("next past end") << orders << -1 << 2048 << QByteArray("\xFF\x7F", 2) << "fuera del archivo";
        QTest::newRow("record size 0") << orders << -1 << 0 << QByteArray("\x00\x00", 2) << "registro";
        QTest::newRow("header size huge") << orders << -1 << 2 << QByteArray("\xFF\xFF", 2) << "encabezado";
        QTest::newRow("block size 0") << orders << -1 << 5 << QByteArray("\x00", 1) << "bloque";
        QTest::newRow("4 G records") << orders << -1 << 6 << QByteArray("\xFF\xFF\xFF\xFF", 4) << "registros";
        QTest::newRow("first block far") << orders << -1 << 14 << QByteArray("\x60\xEA", 2) << "fuera del archivo";
        QTest::newRow("65535 fields") << orders << -1 << 0x21 << QByteArray("\xFF\xFF", 2) << "campos";
        QTest::newRow("unknown field type") << orders << -1 << 0x78 << QByteArray("\x99", 1) << "tipo";
        QTest::newRow("records overflow block") << orders << -1 << 2048 + 4 << QByteArray("\x18\x0B", 2) << "caben";
        QTest::newRow("records not whole") << orders << -1 << 2048 + 4 << QByteArray("\xF0\x7F", 2) << "imposible";
        QTest::newRow("index file") << orders << -1 << 4 << QByteArray("\x01", 1) << "índice";
        QTest::newRow("not paradox") << QString() << -1 << -1 << QByteArray() << "válida";
    }
    void damagedFiles()
    {
        QFETCH(QString, source);
        QFETCH(int, keep);
        QFETCH(int, offset);
        QFETCH(QByteArray, patch);
        QFETCH(QString, expected);
        QByteArray bytes;
        if (source.isEmpty()) {
            // Nineteen bytes of CSV repeated 40 times: 760 bytes that are no Paradox table.
            bytes = QByteArray("Nombre,Clave\nAna,1\n").repeated(40);
        } else {
            REQUIRE_CORPUS();
            bytes = readFile(kCorpus + QLatin1Char('/') + source);
            QVERIFY(!bytes.isEmpty());
        }
        // Truncation comes first, then the patch overwrites patch.size() bytes at `offset`, so the
        // length stays the same.
        if (keep >= 0)
            bytes.truncate(keep);
        if (offset >= 0)
            bytes.replace(offset, patch.size(), patch);
        // One file per data tag; its path must appear in the message.
        const QString path = m_tmp.filePath(QStringLiteral("dañada-%1.db").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, bytes));
        const ReadResult r = readWhole(path);
        // Every row must end in an Error naming the file and holding the row's word.
        QVERIFY2(!r.error.isEmpty(), "a damaged table must end in an Error");
        QVERIFY2(r.error.contains(QDir::toNativeSeparators(path)), qPrintable(r.error));
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));

        // Once failed, a table keeps failing: never rows past the damage.
        if (bytes.size() > 0x58) {
            try {
                // The first Error while reading is swallowed; another readNext must throw again
                // and not return rows.
                auto t = Table::open(path);
                std::vector<QVariant> row;
                try {
                    while (t->readNext(row)) {
                    }
                } catch (const Error&) {
                }
                // An Error at open is also accepted: the outer catch below.
                QVERIFY_THROWS_EXCEPTION(Error, t->readNext(row));
            } catch (const Error&) {
                // failed already at open
            }
        }
    }

    void damagedBlobFile()
    {
        REQUIRE_CORPUS();
        // The memo table with its .MB cut short, and with none at all.
        const QString dir = m_tmp.filePath(QStringLiteral("memos"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::copy(kCorpus + QStringLiteral("/paradoxdriver/fields/memo.db"), dir + QStringLiteral("/memo.db")));
        QByteArray mb = readFile(kCorpus + QStringLiteral("/paradoxdriver/fields/memo.mb"));
        // Kept: 4096 + 100 = 4196 bytes of the blob file.
        mb.truncate(4096 + 100);
        QVERIFY(writeFile(dir + QStringLiteral("/MEMO.MB"), mb));  // found whatever its case
        // The cut .MB must give an Error naming both the .MB and the table.
        ReadResult r = readWhole(dir + QStringLiteral("/memo.db"));
        QVERIFY2(r.error.contains(QStringLiteral(".MB")) && r.error.contains(QStringLiteral("memo.db")), qPrintable(r.error));
        QVERIFY(QFile::remove(dir + QStringLiteral("/MEMO.MB")));
        // With no .MB at all, the message must name the missing "memo.MB", taken from the table's
        // base name.
        r = readWhole(dir + QStringLiteral("/memo.db"));
        QVERIFY2(r.error.contains(QStringLiteral("memo.MB")) && r.error.contains(QStringLiteral("No se encontró")),
                 qPrintable(r.error));
    }

    // A table another program rewrites while we read it: an Error, not mixed rows.
    void tableChangedWhileReading()
    {
        REQUIRE_CORPUS();
        // A copy in the temporary directory, so the corpus file is never changed.
        const QString path = m_tmp.filePath(QStringLiteral("cambiante.DB"));
        QByteArray bytes = readFile(kCorpus + QStringLiteral("/paradoxdriver/db/ORDERS.DB"));
        QVERIFY(writeFile(path, bytes));
        auto t = Table::open(path);
        std::vector<QVariant> row;
        // Ten rows are read first, so the change comes halfway through a read.
        for (int i = 0; i < 10; ++i)
            QVERIFY(t->readNext(row));
        bytes[0x2D] = char(bytes[0x2D] + 1);  // the writer's change counter
        // The whole file is rewritten with only that byte changed.
        QVERIFY(writeFile(path, bytes));
        QString error;
        try {
            // Draining the rest must end in the "changed while being read" Error and not in rows
            // from two versions.
            while (t->readNext(row)) {
            }
        } catch (const Error& e) {
            error = e.message();
        }
        QVERIFY2(error.contains(QStringLiteral("cambió mientras se leía")), qPrintable(error));
    }

    void rewindReadsAgain()
    {
        REQUIRE_CORPUS();
        // Reads the first row, counts all 43185, rewinds, and the first row must equal the one
        // read before.
        auto t = Table::open(kCorpus + QStringLiteral("/paradoxdriver/areas/ZIPCODES.DB"));
        std::vector<QVariant> first, row;
        QVERIFY(t->readNext(first));
        qint64 n = 1;
        while (t->readNext(row))
            ++n;
        t->rewind();
        QVERIFY(t->readNext(row));
        QCOMPARE(row, first);
        QCOMPARE(n, qint64(43185));
    }

    // ------------------------------------------------------------ file names
    void findFileNoCase()
    {
        // Names on disk in two different cases, to look up in yet other cases.
        const QString dir = m_tmp.filePath(QStringLiteral("casos"));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/UVHG")));
        QVERIFY(writeFile(dir + QStringLiteral("/UVHG/ALUMNOSCURSOS.DB"), "x"));
        QVERIFY(writeFile(dir + QStringLiteral("/Planteles.db"), "x"));
        // The lookup ignores case in every path component, accepts '/' and '\\' alike, and returns
        // the names as they are on disk.
        QCOMPARE(paradox::findFileNoCase(dir, QStringLiteral("planteles.DB")), dir + QStringLiteral("/Planteles.db"));
        QCOMPARE(paradox::findFileNoCase(dir, QStringLiteral("uvhg/AlumnosCursos.db")),
                 dir + QStringLiteral("/UVHG/ALUMNOSCURSOS.DB"));
        QCOMPARE(paradox::findFileNoCase(dir, QStringLiteral("uvhg\\alumnoscursos.db")),
                 dir + QStringLiteral("/UVHG/ALUMNOSCURSOS.DB"));
        // A name that matches nothing gives an empty string, not an Error.
        QCOMPARE(paradox::findFileNoCase(dir, QStringLiteral("Alumnos.DB")), QString());
        // A second file whose name differs only in case makes "Planteles.DB" ambiguous.
        QVERIFY(writeFile(dir + QStringLiteral("/PLANTELES.DB"), "x"));
        try {
            paradox::findFileNoCase(dir, QStringLiteral("Planteles.DB"));
            QFAIL("two names that differ only in case must be an Error");
        } catch (const Error& e) {
            // The Error must name both files found.
            QVERIFY2(e.message().contains(QStringLiteral("Planteles.db")) && e.message().contains(QStringLiteral("PLANTELES.DB")),
                     qPrintable(e.message()));
        }
    }

    // ------------------------------------------------------------ demo database
    // What our reader returns equals the generator's CSV truth, table by table.
    void demoMatchesCsv()
    {
        // Each demo table must match its CSV: header, field names, row count and every cell.
        ensureDemo();
        const QStringList tables = demoTables();
        // 1 + 4 × 8 = 33: one table at the top and eight per campus.
        QCOMPARE(tables.size(), 1 + 4 * 8);
        for (const QString& db : tables) {
            QFile csvFile(csvOf(db));
            QVERIFY2(csvFile.open(QIODevice::ReadOnly), qPrintable(csvFile.fileName()));
            const auto csv = parseCsv(QString::fromUtf8(csvFile.readAll()));
            auto t = Table::open(db, {QStringLiteral("tavrin7")});
            QCOMPARE(t->info().fileVersion, 70);
            QCOMPARE(t->info().codePage, 1252);
            // The demo tables use blocks of 4096 bytes or more.
            QVERIFY(t->info().blockSize >= 4096);
            // The CSV's first row holds the field names, so the records are its rows minus one.
            QCOMPARE(csv.size() - 1, t->info().recordCount);
            for (size_t i = 0; i < t->fields().size(); ++i)
                QCOMPARE(t->fields()[i].name, csv[0][qsizetype(i)].text);
            std::vector<QVariant> row;
            for (qsizetype r = 1; r < csv.size(); ++r) {
                QVERIFY(t->readNext(row));
                for (size_t i = 0; i < row.size(); ++i) {
                    const CsvCell& cell = csv[r][qsizetype(i)];
                    // NULL must match the CSV's empty unquoted cells; other values compare through
                    // csvForm.
                    QCOMPARE(!row[i].isValid(), cell.null);
                    if (!cell.null)
                        QCOMPARE(csvForm(row[i]), cell.text);
                }
            }
            // No rows may follow the CSV's last one.
            QVERIFY(!t->readNext(row));
        }
    }

#ifdef CRIBANEL_HAVE_PXLIB
    // Independent check of the writer: pxlib reads the same values.
    void demoReadByPxlib()
    {
        // pxlib reads the demo files without our code, so it checks the writer.
        ensureDemo();
        QStringDecoder cp1252("windows-1252");
        for (const QString& db : demoTables()) {
            QFile csvFile(csvOf(db));
            QVERIFY(csvFile.open(QIODevice::ReadOnly));
            const auto csv = parseCsv(QString::fromUtf8(csvFile.readAll()));
            pxdoc_t* px = PX_new();
            QVERIFY(PX_open_file(px, QFile::encodeName(db).constData()) == 0);
            // Unlike our reader, pxlib opens the demo tables without any password here.
            const int nf = PX_get_num_fields(px);
            QCOMPARE(qint64(PX_get_num_records(px)), qint64(csv.size() - 1));
            pxfield_t* pf = PX_get_fields(px);
            std::vector<char> rec(size_t(PX_get_recordsize(px)));
            // CSV row r is pxlib record r − 1, because CSV row 0 is the header.
            for (qsizetype r = 1; r < csv.size(); ++r) {
                QVERIFY(PX_get_record(px, int(r - 1), rec.data()));
                int off = 0;
                for (int i = 0; i < nf; ++i) {
                    char* data = rec.data() + off;
                    off += pf[i].px_flen;
                    const CsvCell& cell = csv[r][i];
                    QString got;
                    bool null = false;
                    switch (pf[i].px_ftype) {
                    case pxfAlpha: {
                        char* s = nullptr;
                        null = PX_get_data_alpha(px, data, pf[i].px_flen, &s) <= 0;
                        if (!null) {
                            // Demo text is code page 1252, as demoMatchesCsv checks in the header.
                            got = cp1252.decode(QByteArray(s));
                            px->free(px, s);
                        }
                        break;
                    }
                    case pxfShort: {
                        short v = 0;
                        null = PX_get_data_short(px, data, pf[i].px_flen, &v) <= 0;
                        got = QString::number(v);
                        break;
                    }
                    case pxfLong:
                    case pxfDate: {
                        long v = 0;
                        // Four zero bytes mean a blank value; they are tested before pxlib, which
                        // gives INT_MIN for them.
                        const bool blank = QByteArray(data, 4) == QByteArray(4, '\0');  // pxlib shows it as INT_MIN
                        null = blank || PX_get_data_long(px, data, pf[i].px_flen, &v) <= 0;
                        // Dates are turned back into a QDate by adding 1721425 to pxlib's day
                        // number, then ISO text like csvForm's.
                        got = pf[i].px_ftype == pxfDate ? QDate::fromJulianDay(v + 1721425).toString(Qt::ISODate)
                                                        : QString::number(v);
                        break;
                    }
                    case pxfNumber:
                    case pxfCurrency: {
                        double v = 0;
                        null = PX_get_data_double(px, data, pf[i].px_flen, &v) <= 0;
                        // Same 'g', 15 form as csvForm, so the CSV text compares directly.
                        got = QString::number(v, 'g', 15);
                        break;
                    }
                    case pxfLogical: {
                        char v = 0;
                        null = PX_get_data_byte(px, data, pf[i].px_flen, &v) <= 0;
                        got = v ? QStringLiteral("true") : QStringLiteral("false");
                        break;
                    }
                    default:
                        // Any other type fails the test, so demo fields are limited to these
                        // types.
                        QFAIL("the demo database has no other field types");
                    }
                    // NULL must match first; text is compared only for values.
                    QCOMPARE(null, cell.null);
                    if (!null)
                        QCOMPARE(got, cell.text);
                }
            }
            // Each table's document is closed and freed before the next table is opened.
            PX_close(px);
            PX_delete(px);
        }
    }
#endif

    void demoLayout()
    {
        ensureDemo();
        // Mixed letter case across campuses; Planteles not in Clave order;
        // the password file beside the tables.
        QCOMPARE(readFile(m_demo + QStringLiteral("/.password")), QByteArray("tavrin7"));
        QVERIFY(QFile::exists(m_demo + QStringLiteral("/UVHG/AlumnosCursos.DB")));
        QStringList names;
        // For each campus directory, the table's file name as spelled on disk; a directory without
        // the table adds an empty name.
        for (const QString& code : QDir(m_demo).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            names << QFileInfo(paradox::findFileNoCase(m_demo + QLatin1Char('/') + code, QStringLiteral("alumnoscursos.db"))).fileName();
        names.removeDuplicates();
        // At least three different spellings must remain among the campuses.
        QVERIFY2(names.size() >= 3, qPrintable(names.join(QLatin1Char(' '))));
        auto t = Table::open(m_demo + QStringLiteral("/Planteles.DB"), {QStringLiteral("tavrin7")});
        QStringList claves;
        std::vector<QVariant> row;
        while (t->readNext(row))
            claves << row[1].toString();
        QStringList sorted = claves;
        sorted.sort();
        QVERIFY(claves != sorted);
        QCOMPARE(claves.size(), 4);
    }
};

// A QCoreApplication main without GUI, running every private slot of TestParadox.
QTEST_GUILESS_MAIN(TestParadox)
#include "paradox_test.moc"
