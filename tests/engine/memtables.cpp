// Tables held in memory and served to SQLite as virtual tables: equality as
// SQLite itself decides it (checked against ordinary SQLite tables holding the
// same values), only the fields a query uses read, outer joins the WHERE
// clause undoes, and the error kept when several tables fail at once.
#include "demodb_writer.h"
#include "engine/paradox.h"
#include "engine/query.h"
#include "engine/runcontrol.h"
#include "engine/session.h"
#include "engine/sessionprivate.h"
#include "engine/sqlexec.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

#include <cstring>

using namespace cribanel;
using demodb::Kind;
using demodb::Value;

namespace {

using Rows = std::vector<std::vector<Value>>;

// Writes DIR/NAME.DB, its time set an hour back: the reader takes a file
// untouched that long as finished and reads it at once.
void writeTable(const QString& dir, const QString& name, std::vector<demodb::Column> columns, const Rows& rows)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".DB");
    demodb::PxWriter w(path, std::move(columns), QString());
    for (const auto& r : rows)
        w.add(r);
    w.close();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeOld(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

// A Number field as the table stores it (big-endian, sign bit flipped,
// negatives complemented).
QByteArray storedNumber(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    QByteArray b(8, '\0');
    for (int i = 7; i >= 0; --i, bits >>= 8)
        b[i] = char(bits);
    if (d >= 0) {
        b[0] = char(b[0] | 0x80);
    } else {
        for (char& c : b)
            c = char(~c);
    }
    return b;
}

// One value in a form both sides can give: type and value.
QString textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("i:1") : QStringLiteral("i:0");
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong: return QStringLiteral("i:") + QString::number(v.toLongLong());
    case QMetaType::Double: return QStringLiteral("r:") + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QString: return QStringLiteral("t:") + v.toString();
    case QMetaType::QDate: return QStringLiteral("i:") + QString::number(v.toDate().toJulianDay());
    default: return QStringLiteral("?%1:").arg(v.typeName()) + v.toString();
    }
}

QString textOf(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: return QStringLiteral("NULL");
    case SQLITE_INTEGER: return QStringLiteral("i:") + QString::number(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return QStringLiteral("r:") + QString::number(sqlite3_column_double(st, c), 'g', 17);
    case SQLITE_TEXT:
        return QStringLiteral("t:")
               + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    default:
        return QStringLiteral("b:")
               + QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                                sqlite3_column_bytes(st, c))
                                         .toHex());
    }
}

QStringList rowsOf(const Query& q)
{
    QStringList rows;
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.fieldCount(); ++c)
            cells << textOf(q.value(r, c));
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// The rows SQLite gives for `statements` (one per line) over ordinary
// SQLite tables in `file` holding the values the session has read.
QStringList sqliteRows(Session& session, const QString& statements, const QString& file)
{
    session.d()->exportTo(file, true);
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open the copy")};
    }
    sql::configureConnection(db);  // the functions the statements call
    for (const QString& statement : statements.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, statement.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            rows << QStringLiteral("prepare: ") + QString::fromUtf8(sqlite3_errmsg(db));
            break;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells << textOf(st, c);
            rows << cells.join(QStringLiteral(" | "));
        }
        if (rc != SQLITE_DONE)
            rows << QStringLiteral("step: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The FROM clause of a translated SELECT reduced to its aliases and joins,
// e.g. "a0 JOIN a2 LEFT JOIN a1".
QString fromShape(const QString& translated)
{
    QString from = translated.mid(translated.indexOf(QLatin1String(" FROM ")));
    from = from.left(from.indexOf(QLatin1String(" WHERE ")));
    static const QRegularExpression item(QStringLiteral("(FROM|,|(?:LEFT |RIGHT |FULL )?JOIN) t\\d+ AS (a\\d+)"));
    QStringList parts;
    for (auto it = item.globalMatch(from); it.hasNext();) {
        const auto m = it.next();
        parts << (m.captured(1) == QLatin1String("FROM") ? m.captured(2) : m.captured(1) + QLatin1Char(' ') + m.captured(2));
    }
    return parts.join(QLatin1Char(' '));
}

// The error the reader meets in a whole read of the table at `path`.
QString readerError(const QString& path)
{
    try {
        auto t = paradox::Table::open(path);
        std::vector<QVariant> row;
        while (t->readNext(row)) {
        }
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// Line and column (from 1) of the first `name` in `text`.
QPair<int, int> placeOf(const QString& text, const QString& name)
{
    const qsizetype at = text.indexOf(name);
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
    return {int(text.left(at).count(QLatin1Char('\n'))) + 1, int(at - lineStart) + 1};
}

}  // namespace

class SqlMemTables : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_eq, m_fields, m_outer, m_bad;

    static std::unique_ptr<Query> query(const QString& session, const QString& dir, const QString& text)
    {
        auto q = std::make_unique<Query>();
        q->setSessionName(session);
        q->setDatabaseName(dir);
        q->setSql(text.split(QLatin1Char('\n')));
        return q;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        for (QString* dir : {&m_eq, &m_fields, &m_outer, &m_bad}) {
            *dir = m_tmp.filePath(QString::number(dir - &m_eq));
            QVERIFY(QDir().mkpath(*dir));
        }
        const QDate d5(2020, 1, 5), d6(2020, 1, 6), d7(2020, 1, 7), d99(1999, 12, 31);
        const Value null;
        // Uno and Dos: the same fields, values that SQLite tells apart or
        // not ("5", "05", "5.0"; 5, 5.0, 5.5; 0.0 and -0.0), NULLs in every
        // field, duplicates on both sides. Number -1234.5 stands for -0.0,
        // which is patched in below. Dos and Tres get rows that match
        // nothing, enough for SQLite to look their join keys up rather than
        // read them through for every row of Uno.
        Rows fillers;
        for (int i = 100; i < 160; ++i)
            fillers.push_back({qint64(i)});
        const auto padded = [&](Rows rows) {
            rows.insert(rows.end(), fillers.begin(), fillers.end());
            return rows;
        };
        const std::vector<demodb::Column> mixed = {{"Id", Kind::Long},    {"A", Kind::Alpha, 6}, {"S", Kind::Short},
                                                   {"L", Kind::Long},     {"N", Kind::Number},   {"D", Kind::Date},
                                                   {"B", Kind::Logical}};
        writeTable(m_eq, "Uno", mixed,
                   {{qint64(1), QString("5"), qint64(5), qint64(5), 5.0, d5, true},
                    {qint64(2), QString("05"), qint64(5), qint64(5), 5.5, d5, false},
                    {qint64(3), QString("5.0"), qint64(0), qint64(0), -1234.5, d6, true},
                    {qint64(4), QString(""), null, qint64(7), 0.0, null, null},
                    {qint64(5), QString("abc"), qint64(7), null, 7.0, d7, true},
                    {qint64(6), null, qint64(-5), qint64(-5), null, d5, false},
                    {qint64(7), QString("abc"), qint64(1), qint64(1), 1.0, d99, true}});
        writeTable(m_eq, "Dos", mixed,
                   padded({{qint64(1), QString("5"), qint64(5), qint64(5), 5.0, d5, true},
                    {qint64(2), QString("5"), qint64(0), qint64(5), 5.0, d6, false},
                    {qint64(3), QString("abc"), qint64(7), qint64(7), 7.0, null, true},
                    {qint64(4), QString("ABC"), null, qint64(0), 0.0, d7, false},
                    {qint64(5), null, qint64(1), null, -1234.5, d5, null},
                    {qint64(6), QString("5.5"), qint64(5), qint64(-5), 5.5, d99, true}}));
        writeTable(m_eq, "Tres", {{"Id", Kind::Long}, {"A", Kind::Alpha, 4}, {"N", Kind::Number}},
                   padded({{qint64(1), QString("5"), 5.0},
                    {qint64(2), QString("05"), 0.0},
                    {qint64(3), QString("7"), null},
                    {qint64(4), null, 1.5}}));
        for (const char* name : {"Uno.DB", "Dos.DB"}) {
            const QString path = m_eq + QLatin1Char('/') + QLatin1String(name);
            QByteArray bytes = readFile(path);
            QCOMPARE(bytes.count(storedNumber(-1234.5)), 1);
            bytes.replace(storedNumber(-1234.5), QByteArray("\x7f") + QByteArray(7, char(0xFF)));  // -0.0
            writeOld(path, bytes);
        }

        writeTable(m_fields, "Campos",
                   {{"Id", Kind::Long}, {"Nombre", Kind::Alpha, 10}, {"Monto", Kind::Number}, {"Fecha", Kind::Date},
                    {"Otro", Kind::Short}},
                   {{qint64(1), QString("Ana"), 10.5, QDate(2021, 3, 4), qint64(2)},
                    {qint64(2), QString("Beto"), -2.25, QDate(2019, 1, 1), null},
                    {qint64(3), QString("Caro"), null, QDate(2020, 6, 30), qint64(3)}});
        writeTable(m_fields, "Extra", {{"Id", Kind::Long}, {"Nota", Kind::Alpha, 10}},
                   {{qint64(1), QString("uno")}, {qint64(3), QString("tres")}});

        // A with partners in B and L or not; B with a NULL in x.
        writeTable(m_outer, "A", {{"id", Kind::Long}, {"k", Kind::Long}, {"y", Kind::Long}},
                   {{qint64(1), qint64(1), qint64(1)},
                    {qint64(2), qint64(2), qint64(0)},
                    {qint64(3), qint64(3), qint64(0)},
                    {qint64(4), qint64(4), qint64(1)}});
        writeTable(m_outer, "B", {{"k", Kind::Long}, {"x", Kind::Long}},
                   {{qint64(1), qint64(5)}, {qint64(2), null}, {qint64(3), qint64(0)}});
        writeTable(m_outer, "L", {{"k", Kind::Long}, {"z", Kind::Long}},
                   {{qint64(1), qint64(10)}, {qint64(3), qint64(30)}, {qint64(9), qint64(90)}});

        // Grande takes a while to read, Chica none; their damaged copies
        // fail in the last block and in the first; Cabecera fails on its header.
        Rows big;
        for (int i = 1; i <= 20000; ++i)
            big.push_back({qint64(i), QStringLiteral("fila %1").arg(i)});
        writeTable(m_bad, "Grande", {{"Id", Kind::Long}, {"Nombre", Kind::Alpha, 20}}, big);
        writeTable(m_bad, "Chica", {{"Id", Kind::Long}, {"Nombre", Kind::Alpha, 20}},
                   Rows(big.begin(), big.begin() + 10));
        const QByteArray grande = readFile(m_bad + "/Grande.DB");
        const QByteArray chica = readFile(m_bad + "/Chica.DB");
        const auto le16 = [](const QByteArray& b, int at) { return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8; };
        const int header = le16(grande, 2), block = quint8(grande[5]) * 1024;
        QCOMPARE((grande.size() - header) % block, 0);
        QVERIFY((grande.size() - header) / block > 100);
        QByteArray damaged = grande;
        damaged.replace(grande.size() - block + 4, 2, QByteArray("\xF0\x7F", 2));  // records of an impossible size
        writeOld(m_bad + "/GrandeMala.DB", damaged);
        damaged = chica;
        damaged.replace(header, block, QByteArray(block, char(0xAB)));  // the first block: garbage
        writeOld(m_bad + "/ChicaMala.DB", damaged);
        damaged = chica;
        damaged[0x78] = char(0x99);  // the first field's type
        writeOld(m_bad + "/Cabecera.DB", damaged);
        for (const char* name : {"GrandeMala", "ChicaMala", "Cabecera"})
            QVERIFY2(!readerError(m_bad + "/" + name + ".DB").isEmpty(), name);
    }

    // Equality as SQLite decides it between fields of the same and of
    // different kinds, in joins, lookups of join keys and subqueries: the
    // rows of the engine are the rows SQLite gives for the same statements
    // over ordinary tables holding the same values (and indexes on the join
    // keys). The row counts are worked out by hand from the fixture.
    void equalityAsSqlite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows");
        QTest::newRow("Long = Number") << "select U.Id, W.Id, U.L, W.N, W.A, W.D, W.B from Uno U join Dos W on U.L = W.N"
                                       << 7;
        QTest::newRow("Number = Long") << "select U.Id, W.Id, U.N, W.L from Uno U join Dos W on U.N = W.L" << 5;
        QTest::newRow("Short = Long") << "select U.Id, W.Id, U.S from Uno U join Dos W on U.S = W.L" << 7;
        QTest::newRow("Alpha = Alpha") << "select U.Id, W.Id, U.A, W.A from Uno U join Dos W on U.A = W.A" << 4;
        QTest::newRow("Number = Short") << "select U.Id, W.Id, U.N, W.S from Uno U join Dos W on U.N = W.S" << 6;
        QTest::newRow("Number = Number, 0.0 and -0.0")
            << "select U.Id, W.Id, U.N, W.N from Uno U join Dos W on U.N = W.N" << 8;
        QTest::newRow("Date = Date") << "select U.Id, W.Id, U.D from Uno U join Dos W on U.D = W.D" << 9;
        QTest::newRow("Logical = Logical") << "select U.Id, W.Id, U.B from Uno U join Dos W on U.B = W.B" << 16;
        QTest::newRow("Logical = Short") << "select U.Id, W.Id from Uno U join Dos W on U.B = W.S" << 6;
        QTest::newRow("Short = Short, duplicates on both sides")
            << "select U.Id, W.Id from Uno U join Dos W on W.S = U.S" << 7;
        QTest::newRow("Alpha = Long as text") << "select U.Id, W.Id from Uno U join Dos W on U.A = CAST(W.L AS CHAR(6))"
                                              << 2;
        QTest::newRow("Long = Alpha as integer")
            << "select U.Id, T.Id from Uno U join Tres T on U.L = CAST(T.A AS INTEGER)" << 5;
        QTest::newRow("Number = Alpha as float")
            << "select U.Id, T.Id from Uno U join Tres T on U.N = CAST(T.A AS FLOAT)" << 3;
        QTest::newRow("Number key = integer constant")
            << "select U.Id, W.Id from Uno U join Dos W on U.L = W.N where W.N = 5" << 4;
        QTest::newRow("Long key = decimal constant")
            << "select U.Id, W.Id from Uno U join Dos W on U.L = W.L where U.L = 5.0" << 4;
        QTest::newRow("Long key = fraction") << "select U.Id, W.Id from Uno U join Dos W on U.L = W.L where U.L = 5.5"
                                             << 0;
        QTest::newRow("Long key = quoted number")
            << "select U.Id, W.Id from Uno U join Dos W on U.L = W.L where W.L = '05'" << 4;
        QTest::newRow("Number key = quoted fraction")
            << "select U.Id, W.Id from Uno U join Dos W on U.N = W.N where U.N = '5.5'" << 1;
        QTest::newRow("Alpha key = number") << "select U.Id, W.Id from Uno U join Dos W on U.A = W.A where U.A = 5"
                                            << 2;
        QTest::newRow("Long key in a list of mixed numbers")
            << "select U.Id, W.Id from Uno U join Dos W on U.L = W.L where W.L in (7, 0.0)" << 2;
        QTest::newRow("LEFT JOIN Number = Long, rows without partner")
            << "select U.Id, W.Id, W.A, W.N from Uno U left join Dos W on W.N = U.L" << 10;
        QTest::newRow("LEFT JOIN Alpha = Alpha, rows without partner")
            << "select U.Id, W.Id, W.S from Uno U left join Dos W on W.A = U.A" << 8;
        QTest::newRow("three tables, keys of three kinds")
            << "select U.Id, W.Id, T.Id, T.N from Uno U join Dos W on W.L = U.S join Tres T on T.N = W.N" << 5;
        QTest::newRow("same table, Number = Long") << "select a.Id, b.Id from Dos a join Dos b on a.N = b.L" << 7;
        QTest::newRow("correlated subquery on a key")
            << "select U.Id from Uno U where U.N = (select max(W.L) from Dos W where W.S = U.S)" << 2;
        QTest::newRow("Long in the Numbers of a subquery")
            << "select U.Id from Uno U where U.L in (select W.N from Dos W)" << 4;
    }
    void equalityAsSqlite()
    {
        QFETCH(QString, sql);
        QFETCH(int, rows);
        Session s("Igualdad");
        s.open();
        auto q = query("Igualdad", m_eq, sql);
        try {
            q->open();
        } catch (const Error& e) {
            QFAIL(qPrintable(e.message()));
        }
        const QString translated = q->translatedSql();
        QCOMPARE(translated.count(QLatin1Char('\n')), 0);  // one SELECT
        QStringList got = rowsOf(*q);
        QStringList want = sqliteRows(s, translated, m_tmp.filePath("copia.sqlite"));
        got.sort();
        want.sort();
        QCOMPARE(got, want);
        QCOMPARE(got.size(), rows);
    }

    // Only the fields a query uses are read; a later query that needs one
    // more reads the table again, once, with both; one that needs none more
    // reads nothing. Every read is reported.
    void onlyFieldsUsedAreRead()
    {
        const QString ana = "i:1 | t:Ana | r:10.5 | i:" + QString::number(QDate(2021, 3, 4).toJulianDay()) + " | i:2";
        const struct {
            const char* sql;
            int loads;           // tables read so far
            const char* fields;  // fields of Campos read so far
            QString first;       // the first row
        } steps[] = {
            {"select Id from Campos where Id = 1", 1, "0", "i:1"},
            {"select Id from Campos where Id = 1", 1, "0", "i:1"},
            {"select Nombre from Campos where Id = 2", 2, "0,1", "t:Beto"},
            {"select Id, Nombre from Campos order by Id desc", 2, "0,1", "i:3 | t:Caro"},
            {"select count(*) from Campos", 2, "0,1", "i:3"},
            {"select Nombre from Campos order by Fecha", 3, "0,1,3", "t:Beto"},
            {"select e.Nota from Campos c join Extra e on e.Id = c.Id where c.Otro > 2", 5, "0,1,3,4", "t:tres"},
            {"select * from Campos order by Id", 6, "0,1,2,3,4", ana},
            {"select c.Monto from Campos c where c.Otro = (select max(d.Otro) from Campos d)", 6, "0,1,2,3,4",
             "NULL"},
        };
        Session s("Campos");
        s.open();
        const QString campos = QFileInfo(m_fields + "/Campos.DB").absoluteFilePath();
        int step = 0;
        for (const auto& st : steps) {
            const QString where = QStringLiteral("step %1: %2").arg(++step).arg(st.sql);
            const int loadsBefore = s.d()->loads;
            auto q = query("Campos", m_fields, st.sql);
            std::unique_ptr<QueryRun> run = q->prepare(q->sql());
            RunControl control;
            int reads = 0;
            control.onReport = [&](const QString& r) { reads += r.startsWith(QStringLiteral("Leyendo ")); };
            try {
                RunScope scope(control);
                run->execute();
            } catch (const Error& e) {
                QFAIL(qPrintable(where + ": " + e.message()));
            }
            q->adopt(*run);
            QVERIFY2(s.d()->loads == st.loads, qPrintable(where + ": loads " + QString::number(s.d()->loads)));
            QVERIFY2(reads == st.loads - loadsBefore, qPrintable(where + ": reported reads " + QString::number(reads)));
            QStringList fields;
            for (const int f : s.d()->tables.value(campos).loaded)
                fields << QString::number(f);
            fields.sort();
            QVERIFY2(fields.join(',') == QLatin1String(st.fields), qPrintable(where + ": fields " + fields.join(',')));
            QVERIFY2(q->rowCount() > 0, qPrintable(where));
            QVERIFY2(rowsOf(*q).first() == st.first, qPrintable(where + ": " + rowsOf(*q).first()));
        }
    }

    // A LEFT JOIN whose table a top-level AND of the WHERE clause compares
    // is written as an inner join (and before the LEFT JOINs its ON does not
    // name); one the WHERE clause does not undo keeps its rows without
    // partner. Rows worked out by hand.
    void outerJoinsTheWhereUndoes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("from");  // the FROM as written to SQLite
        QTest::addColumn<QStringList>("rows");
        const QString ab = "select A.id, B.x from A left join B on B.k = A.k where ";
        QTest::newRow("compared: inner") << ab + "B.x > 1" << "a0 JOIN a1" << QStringList{"i:1 | i:5"};
        QTest::newRow("compared in an AND") << ab + "A.y >= 0 and (B.x >= 0 and A.id < 4)" << "a0 JOIN a1"
                                            << QStringList{"i:1 | i:5", "i:3 | i:0"};
        QTest::newRow("IS NULL keeps the rows without partner")
            << ab + "B.x is null" << "a0 LEFT JOIN a1" << QStringList{"i:2 | NULL", "i:4 | NULL"};
        QTest::newRow("OR") << ab + "B.x > 1 or A.y = 1" << "a0 LEFT JOIN a1"
                            << QStringList{"i:1 | i:5", "i:4 | NULL"};
        QTest::newRow("inside NOT") << ab + "not (B.x <= 1)" << "a0 LEFT JOIN a1" << QStringList{"i:1 | i:5"};
        QTest::newRow("comparison compared") << ab + "(B.x > 1) = FALSE" << "a0 LEFT JOIN a1"
                                             << QStringList{"i:3 | i:0"};
        QTest::newRow("inside arithmetic") << ab + "B.x + 0 > 1" << "a0 LEFT JOIN a1" << QStringList{"i:1 | i:5"};
        QTest::newRow("correlated subquery naming B")
            << ab + "0 = (select count(*) from L where L.k = B.k)" << "a0 LEFT JOIN a1"
            << QStringList{"i:2 | NULL", "i:4 | NULL"};
        QTest::newRow("B compared with a subquery")
            << ab + "B.x = (select max(L.z) / 2 from L where L.k = A.k)" << "a0 JOIN a1" << QStringList{"i:1 | i:5"};
        QTest::newRow("moved before the LEFT JOIN its ON does not name")
            << "select A.id, L.z, B.x from A left join L on L.k = A.k left join B on B.k = A.k where B.x >= 0"
            << "a0 JOIN a2 LEFT JOIN a1" << QStringList{"i:1 | i:10 | i:5", "i:3 | i:30 | i:0"};
        QTest::newRow("moved, columns of * in the order written")
            << "select * from A left join L on L.k = A.k left join B on B.k = A.k where B.x >= 0"
            << "a0 JOIN a2 LEFT JOIN a1"
            << QStringList{"i:1 | i:1 | i:1 | i:1 | i:10 | i:1 | i:5", "i:3 | i:3 | i:0 | i:3 | i:30 | i:3 | i:0"};
        QTest::newRow("ON names the LEFT JOIN before: not moved")
            << "select A.id, L.z, B.x from A left join L on L.k = A.k left join B on B.k = L.k where B.x > 0"
            << "a0 LEFT JOIN a1 JOIN a2" << QStringList{"i:1 | i:10 | i:5"};
        QTest::newRow("ON names it in a second condition: not moved")
            << "select A.id, L.z, B.x from A left join L on L.k = A.k left join B on B.k = A.k and L.z is null "
               "where B.x >= 0"
            << "a0 LEFT JOIN a1 JOIN a2" << QStringList{};
        QTest::newRow("RIGHT JOIN in the FROM: untouched")
            << "select A.id, L.z from B right join A on A.k = B.k left join L on L.k = A.k where L.z > 10"
            << "a0 RIGHT JOIN a1 LEFT JOIN a2" << QStringList{"i:3 | i:30"};
        QTest::newRow("RIGHT JOIN, rows without partner kept")
            << "select A.id, B.x from B right join A on A.k = B.k where A.y = 1"
            << "a0 RIGHT JOIN a1" << QStringList{"i:1 | i:5", "i:4 | NULL"};
    }
    void outerJoinsTheWhereUndoes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, from);
        QFETCH(QStringList, rows);
        Session s("Externas");
        s.open();
        auto q = query("Externas", m_outer, sql);
        try {
            q->open();
        } catch (const Error& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(fromShape(q->translatedSql()), from);
        QStringList got = rowsOf(*q);
        got.sort();
        rows.sort();
        QCOMPARE(got, rows);
    }

    // The SELECTs of a UNION run on several connections at once: the rows
    // are those of the SELECTs run one by one, in their order, repeats
    // dropped after each UNION (not ALL) as the first of them is kept.
    void unionsSharedAmongThreads_data()
    {
        QTest::addColumn<QStringList>("selects");
        QTest::addColumn<bool>("all");
        const QStringList mixed = {"select Id, A from Uno",       "select Id, A from Dos where Id < 100",
                                   "select Id, A from Tres",      "select Id, A from Uno where A = '5'",
                                   "select Id, A from Dos",       "select Id + 1, A from Uno order by A",
                                   "select Id, A from Tres where Id > 2", "select Id, A from Uno where Id = 2",
                                   "select 7, 'x' from Dos where Id = 1"};
        QTest::newRow("union all") << mixed << true;
        QTest::newRow("union") << mixed << false;
        QTest::newRow("union, one column") << QStringList{"select A from Uno", "select A from Dos", "select A from Tres",
                                                         "select A from Uno", "select A from Dos order by A"}
                                           << false;
    }
    void unionsSharedAmongThreads()
    {
        QFETCH(QStringList, selects);
        QFETCH(bool, all);
        Session s("Uniones");
        s.open();
        QStringList expected;
        for (const QString& one : selects) {
            auto q = query("Uniones", m_eq, one);
            q->open();
            expected << rowsOf(*q);
            if (!all) {
                QStringList kept;
                for (const QString& row : std::as_const(expected))
                    if (!kept.contains(row))
                        kept << row;
                expected = kept;
            }
        }
        const QString text = selects.join(all ? QStringLiteral("\nunion all ") : QStringLiteral("\nunion "));
        for (int i = 0; i < 20; ++i) {
            auto q = query("Uniones", m_eq, text);
            q->open();
            QCOMPARE(rowsOf(*q), expected);
        }

        // A SELECT that fails while it runs: the first one's error, every time.
        const QString failing = QStringLiteral("select Id from Uno\nunion all select cast(A as date) from Uno\n"
                                               "union all select Id from Dos\nunion all select cast(A as date) from Dos");
        for (int i = 0; i < 20; ++i) {
            auto q = query("Uniones", m_eq, failing);
            try {
                q->open();
                QFAIL("no error");
            } catch (const Error& e) {
                QCOMPARE(e.line(), 2);
                QVERIFY2(e.message().contains(QStringLiteral("(línea 2, columna")), qPrintable(e.message()));
            }
        }
    }

    // Several tables read at once, two of them damaged: the error is the
    // one of the first (in the query's order), placed where the query names
    // it, every time; nothing of the failed read stays in the session, which
    // then runs a good query.
    void firstTableErrorWins_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("failing");  // the table whose error is reported
        QTest::newRow("the first fails last") << "select count(*)\nfrom GrandeMala g,\n     ChicaMala c" << "GrandeMala";
        QTest::newRow("the first fails first") << "select count(*)\nfrom ChicaMala c,\n     GrandeMala g" << "ChicaMala";
        QTest::newRow("only a later one") << "select count(*)\nfrom Grande g\n  join ChicaMala c on c.Id = g.Id"
                                          << "ChicaMala";
        QTest::newRow("in a subquery") << "select g.Id from Grande g\nwhere g.Id in (select c.Id from ChicaMala c)"
                                       << "ChicaMala";
        // A damaged header fails while the query is translated, before any
        // rows are read: its error is told even when an earlier table's rows
        // are damaged too.
        QTest::newRow("a later one with a damaged header")
            << "select count(*)\nfrom GrandeMala g,\n     Cabecera c" << "Cabecera";
    }
    void firstTableErrorWins()
    {
        QFETCH(QString, sql);
        QFETCH(QString, failing);
        const auto [line, column] = placeOf(sql, failing);
        const QString path = QFileInfo(m_bad + "/" + failing + ".DB").absoluteFilePath();
        const QString expected = readerError(path) + QStringLiteral(" (línea %1, columna %2)").arg(line).arg(column);
        Session s("Dañadas");
        s.open();
        for (int i = 0; i < 20; ++i) {
            const int loads = s.d()->loads;
            auto q = query("Dañadas", m_bad, sql);
            try {
                q->open();
                QFAIL("a damaged table was read");
            } catch (const Error& e) {
                QCOMPARE(e.message(), expected);
                QCOMPARE(e.line(), line);
                QCOMPARE(e.column(), column);
            }
            QVERIFY(!q->isOpen());
            // Nothing of the failed read is kept.
            QCOMPARE(s.d()->loads, loads);
            QVERIFY(s.d()->pending.isEmpty());
            for (auto it = s.d()->tables.cbegin(); it != s.d()->tables.cend(); ++it) {
                QVERIFY2(it.key().endsWith("/Chica.DB"), qPrintable(it.key()));
                QVERIFY(it->data && it->data->rows() == it->rows && it->rows == 10);
            }
            QVERIFY(s.d()->stored.size() == s.d()->tables.size());
            auto good = query("Dañadas", m_bad, "select count(*), max(Nombre) from Chica");
            good->open();
            QCOMPARE(rowsOf(*good), QStringList{"i:10 | t:fila 9"});
        }
        auto good = query("Dañadas", m_bad, "select count(*) from Grande g join Chica c on c.Id = g.Id");
        good->open();
        QCOMPARE(rowsOf(*good), QStringList{"i:10"});
    }
};

QTEST_GUILESS_MAIN(SqlMemTables)
#include "memtables.moc"
