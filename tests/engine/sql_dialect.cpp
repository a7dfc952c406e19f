// The Local SQL dialect, rule by rule, on two small tables held in SQLite.
#include "engine/localsql.h"
#include "engine/resultset.h"
#include "engine/sqlexec.h"

#include <QDate>
#include <QDateTime>
#include <QThread>
#include <QTime>
#include <QtTest>
#include <sqlite3.h>

using namespace cribanel;
using namespace cribanel::sql;

// Registers FieldType with Qt's metatype system so it can serve as a QTest data column and be read
// back with QFETCH in unionCommonType.
Q_DECLARE_METATYPE(cribanel::FieldType)

namespace {

// Tables: "Emp", "Dept" and "Mixta" (one field of each kind, two rows),
// reachable as Emp, "UVHG\Emp", "uvhg/emp.db", ...
class FakeResolver : public TableResolver {
public:
    // Builds three table descriptions and fills matching SQLite tables on the connection passed
    // in. The connection must already be open, because every CREATE and INSERT runs right here.
    // Each description pairs a physical table name with its user-visible fields in physical column
    // order. So field k of a description is stored in column fk of the SQLite table.
    explicit FakeResolver(sqlite3* db) : m_db(db)
    {
        using FT = FieldType;
        // Eleven fields for the eleven columns f0..f10 of t_emp. The third number is non-zero only
        // for text fields. "Emp Code" has a space so the quoted-identifier rules have something to
        // reach.
        m_emp = {QStringLiteral("t_emp"),
                 {{"Id", FT::Integer, 0}, {"Name", FT::Text, 20}, {"Dept", FT::Text, 10},
                  {"Salary", FT::Float, 0}, {"Hired", FT::Date, 0}, {"Active", FT::Boolean, 0},
                  {"Pay", FT::Currency, 0}, {"Start", FT::Time, 0}, {"Stamp", FT::Timestamp, 0},
                  {"Emp Code", FT::SmallInt, 0}, {"Notes", FT::Memo, 0}}};
        // Dept's two fields map to f0 and f1 of t_dept. The Code values are what Emp.Dept joins
        // against.
        m_dept = {QStringLiteral("t_dept"), {{"Code", FT::Text, 10}, {"Title", FT::Text, 30}}};
        // Mixta holds one field of each kind, ten in all, so each UNION type pairing can be tried
        // on the same two rows.
        m_mix = {QStringLiteral("t_mix"),
                 {{"Corto", FT::SmallInt, 0}, {"Largo", FT::Integer, 0}, {"Numero", FT::Float, 0},
                  {"Dinero", FT::Currency, 0}, {"Logico", FT::Boolean, 0}, {"Fecha", FT::Date, 0},
                  {"Hora", FT::Time, 0}, {"Marca", FT::Timestamp, 0}, {"Texto", FT::Text, 2},
                  {"Memo", FT::Memo, 0}}};
        // The columns have no declared type, so SQLite keeps each value in the storage class it
        // was written with. That is why the text '03' in t_mix stays text and is not turned into
        // the number 3.
        exec("CREATE TABLE t_emp (f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10)");
        exec("CREATE TABLE t_dept (f0, f1)");
        exec("CREATE TABLE t_mix (f0, f1, f2, f3, f4, f5, f6, f7, f8, f9)");
        // Dates, times and timestamps are written in the engine's stored numeric form, not as
        // text. Comparisons and arithmetic in the dialect therefore run against the same encoding
        // the engine produces.
        auto d = [](int y, int m, int dd) { return QString::number(dateToStore(QDate(y, m, dd))); };
        auto t = [](int h, int m, int s) { return QString::number(timeToStore(QTime(h, m, s))); };
        auto ts = [](int y, int m, int dd, int h, int mi) {
            // The timestamp is built in UTC, so the stored number and the rendered text do not
            // depend on the machine's time zone.
            return QString::number(timestampToStore(QDateTime(QDate(y, m, dd), QTime(h, mi), Qt::UTC)));
        };
        // Five rows chosen for edge cases. Row 2 has NULL pay, time and stamp. Row 3 has a doubled
        // quote in its name, a NULL salary and Notes 'a_b%c' for LIKE ESCAPE. Row 4 is mostly NULL
        // and has a lower-case name for the case rules. Row 5 has a leap day, non-ASCII letters
        // and 23:59:59.
        const QStringList rows = {
            "1, 'Ana', 'Ventas', 1000.5, " + d(2018, 2, 1) + ", 1, 10.25, " + t(8, 30, 0) + ", "
                + ts(2018, 2, 1, 8, 30) + ", 11, 'nota uno'",
            "2, 'Luis', 'RH', 2000.0, " + d(2017, 12, 31) + ", 0, NULL, NULL, NULL, 12, NULL",
            "3, 'O''Brien', 'Ventas', NULL, " + d(2018, 2, 28) + ", 1, 5.0, " + t(9, 0, 0) + ", "
                + ts(2018, 3, 1, 0, 0) + ", 13, 'a_b%c'",
            "4, 'ana', NULL, 1500.0, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
            "5, 'José Ñúñez', 'Sistemas', 3000.0, " + d(2016, 2, 29) + ", 1, 1.0, " + t(23, 59, 59) + ", "
                + ts(2016, 2, 29, 12, 0) + ", 15, 'x'",
        };
        // One INSERT per row. A failing row is only logged by exec, so it shows up as wrong
        // results later, not as an exception here.
        for (const QString& r : rows)
            exec(("INSERT INTO t_emp VALUES (" + r + ")").toUtf8().constData());
        // Compras has no employee, and Sistemas (row 5) has no Dept row. The joins use this to
        // produce unmatched rows on each side.
        exec("INSERT INTO t_dept VALUES ('Ventas', 'Ventas y mercadeo'), ('RH', 'Recursos humanos'), "
             "('Compras', 'Compras')");
        // The two Mixta rows that the comment above unionCommonType_data lists. The second row's
        // Hora and Memo are NULL, and Texto '03' and '3' differ only as text.
        exec(("INSERT INTO t_mix VALUES (3, 70000, 2.5, 10.25, 1, " + d(2018, 2, 1) + ", " + t(8, 30, 0) + ", "
              + ts(2018, 2, 1, 8, 30) + ", '03', 'nota'), (3, 3, 3.0, 3.0, 0, " + d(2018, 3, 1) + ", NULL, "
              + ts(2018, 3, 1, 0, 0) + ", '3', NULL)")
                 .toUtf8()
                 .constData());
    }

    // Matching ignores case and path. The text is lower-cased, backslashes become slashes, a
    // trailing ".db" is dropped, and only the last path segment is kept. Example: "UVHG\Emp"
    // becomes "uvhg/emp" and then "emp"; "sub/dir/emp.db" becomes "sub/dir/emp" and then "emp".
    // Both resolve to t_emp. Anything else throws an Error without a position. The errors rows
    // show the position being added to that message later.
    ResolvedTable resolve(const QString& written) override
    {
        QString p = written.toLower();
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (p.endsWith(QLatin1String(".db")))
            p.chop(3);
        // section(-1) returns the text after the last slash, or the whole string when there is no
        // slash.
        const QString bare = p.section(QLatin1Char('/'), -1);
        if (bare == QLatin1String("emp") || bare == QLatin1String("employee"))
            return m_emp;
        if (bare == QLatin1String("dept"))
            return m_dept;
        if (bare == QLatin1String("mixta"))
            return m_mix;
        // The message quotes the text as the user wrote it, before lower-casing and slash
        // replacement. The "unknown table" error row expects the original backslash.
        throw Error(QStringLiteral("No existe la tabla \"%1\" (se buscó en /datos)").arg(written));
    }

private:
    // Runs fixture SQL with no callback. On failure the SQLite message is logged and then released
    // with sqlite3_free, which is the required way to free the buffer sqlite3_exec allocates.
    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            qWarning() << err;
            sqlite3_free(err);
        }
    }
    // Not owned: the connection is opened and closed by SqlDialect.
    sqlite3* m_db;
    // Returned by value from resolve.
    ResolvedTable m_emp, m_dept, m_mix;
};

// Formats one cell for comparison. Invalid or NULL values become "-". Each type gets a fixed
// format, so expected strings do not depend on locale. Float and Currency use up to 15 significant
// digits, so 1500.0 prints as "1500" and 1000.5 as "1000.5".
QString cellText(const QVariant& v, FieldType t)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("-");
    switch (t) {
    case FieldType::Date: return v.toDate().toString(Qt::ISODate);
    case FieldType::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Timestamp: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Float:
    case FieldType::Currency: return QString::number(v.toDouble(), 'g', 15);
    // Text, Memo and the integer types use QVariant's own string form. In a UNION typed Text, a
    // logical value therefore shows whatever text the engine produced, such as "True".
    default: return v.toString();
    }
}

// Flattens a result into one string: cells joined by '|' and rows by ';'. A result with no rows
// gives an empty string, which several data rows expect. Each column's declared type, not the
// QVariant's own type, picks the format.
QString render(const ResultSet& rs)
{
    QStringList rows;
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rs.columnCount(); ++c)
            cells << cellText(rs.value(r, c), rs.columns()[c].type);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

}  // namespace

// Runs the Local SQL dialect against the in-memory fixture. The fixture is built once for the
// whole class, and every test shares the same connection and resolver.
class SqlDialect : public QObject {
    Q_OBJECT
    sqlite3* m_db = nullptr;
    // Created after the connection opens, because its constructor writes the tables.
    std::unique_ptr<FakeResolver> m_resolver;

    // Translates the text with the fake resolver and executes it on the shared connection. Errors
    // from either step propagate as Error to the caller.
    ResultSet run(const QString& text)
    {
        Translation tr = translate(text, *m_resolver);
        ResultSet rs;
        execute(m_db, tr, rs);
        return rs;
    }

private slots:
    // The order matters: the database must be open before the resolver creates and fills the
    // tables, and configureConnection runs once, on the filled connection.
    void initTestCase()
    {
        QCOMPARE(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        m_resolver = std::make_unique<FakeResolver>(m_db);
        configureConnection(m_db);
    }
    // Runs after the last test. The resolver still holds the pointer but does not use it again.
    void cleanupTestCase() { sqlite3_close(m_db); }

    // Each row pairs one query with its rendered result, in the form render produces.
    void results_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Lexical rules.
        QTest::newRow("keywords and names ignore case") << "sElEcT nAmE FrOm eMp WhErE iD = 1" << "Ana";
        // Only row 4's lower-case spelling matches; row 1's capitalised name does not.
        QTest::newRow("text comparison is case-sensitive") << "select Id from Emp where Name = 'ana'" << "4";
        // A double-quoted word that names no column is taken as a text constant, so this is Dept
        // IN ('Ventas', 'RH'): rows 1 and 3 are Ventas and row 2 is RH.
        QTest::newRow("double-quoted constants in IN")
            << "select Id from Emp where Dept in (\"Ventas\", \"RH\") order by Id" << "1;2;3";
        QTest::newRow("quoted column after name.") << "select E.\"Emp Code\" from Emp E where E.Id = 2" << "12";
        // The table is written as a quoted path, and its last segment "Emp" then serves as the
        // name used before the dot.
        QTest::newRow("quoted path, bare name as correlation")
            << "Select Emp.Name From \"UVHG\\Emp\" where Emp.Id = 3" << "O'Brien";
        // The quoted path itself may also qualify a column.
        QTest::newRow("quoted path before a dot") << "Select \"UVHG\\Emp\".Name From \"UVHG\\Emp\" where Id=2"
                                                   << "Luis";
        QTest::newRow("quote written twice") << "select Id from Emp where Name = 'O''Brien'" << "3";
        // The outer quotes make a constant, and each doubled quote inside it yields one quote: the
        // value is a "b" with the quotes.
        QTest::newRow("double quote written twice") << "select \"a \"\"b\"\"\" as x from Emp where Id=1"
                                                     << "a \"b\"";
        QTest::newRow("comments") << "select /* block\n comment */ Id -- line comment\n from Emp where Id < 2"
                                  << "1";
        QTest::newRow("trailing semicolon") << "select Id from Emp where Id = 5;" << "5";
        QTest::newRow("TRUE and FALSE") << "select Id from Emp where Active = FALSE" << "2";
        // A number may start with a point; .5 renders as 0.5.
        QTest::newRow("number forms") << "select 12, 12.5, .5 from Emp where Id = 1" << "12|12.5|0.5";
        // The quoted constant is read as a number against the Float field. Rows with 2000 and 3000
        // pass, and row 3's NULL salary never compares true.
        QTest::newRow("quoted number against number field")
            << "select Id from Emp where Salary > '1999' order by Id" << "2;5";
        // The SmallInt field is compared with '13' as a number, which matches row 3's value 13.
        QTest::newRow("number against text field") << "select Id from Emp E where E.\"Emp Code\" = '13'" << "3";
        // Tables.
        QTest::newRow("alias with AS") << "select e.Name from Emp as e where e.Id = 2" << "Luis";
        // Path with slashes and a .db extension; the resolver reduces it to emp.
        QTest::newRow("slash path with extension") << "select x.Id from \"sub/dir/emp.db\" x where x.Id = 1"
                                                   << "1";
        // SELECT.
        QTest::newRow("DISTINCT") << "select distinct Dept from Emp where Dept is not null order by Dept"
                                  << "RH;Sistemas;Ventas";
        QTest::newRow("star") << "select * from Dept where Code = 'RH'" << "RH|Recursos humanos";
        // d.* expands to Dept's two fields in table order, and the constant follows as a third
        // column.
        QTest::newRow("t.star") << "select d.* , 1 from Emp e join Dept d on e.Dept = d.Code where e.Id = 2"
                                << "RH|Recursos humanos|1";
        QTest::newRow("inner join") << "select e.Id, d.Title from Emp e inner join Dept d on e.Dept=d.Code "
                                       "order by e.Id"
                                    << "1|Ventas y mercadeo;2|Recursos humanos;3|Ventas y mercadeo";
        // Row 4 has a NULL Dept and row 5's Sistemas has no Dept row, so both keep a row with NULL
        // Title. "order by 1" sorts by the first column's position.
        QTest::newRow("left join keeps unmatched")
            << "select e.Id, d.Title from Emp e left outer join Dept d on e.Dept=d.Code order by 1"
            << "1|Ventas y mercadeo;2|Recursos humanos;3|Ventas y mercadeo;4|-;5|-";
        // Compras has no employee, so its Id is NULL.
        QTest::newRow("right join") << "select d.Code, e.Id from Emp e right join Dept d on e.Dept=d.Code "
                                       "order by d.Code, e.Id"
                                    << "Compras|-;RH|2;Ventas|1;Ventas|3";
        // The WHERE keeps only rows unmatched on one side: employees 4 and 5 with no department,
        // and Compras with no employee. NULL Code sorts first, so the two rows for employees 4 and
        // 5 come before Compras.
        QTest::newRow("full join") << "select d.Code, e.Id from Emp e full outer join Dept d on e.Dept=d.Code "
                                      "where e.Id is null or d.Code is null order by 1, 2"
                                   << "-|4;-|5;Compras|-";
        QTest::newRow("comma join") << "select e.Id from Emp e, Dept d where e.Dept = d.Code and d.Code = 'RH'"
                                    << "2";
        // Ventas counts rows 1 and 3; the other departments have one row each.
        QTest::newRow("group by name, count") << "select Dept, count(*) from Emp where Dept is not null "
                                                 "group by Dept order by Dept"
                                              << "RH|1;Sistemas|1;Ventas|2";
        // Grouping by position 1 also forms a group for row 4's NULL department with count 1.
        // HAVING > 1 leaves only Ventas.
        QTest::newRow("group by position, having")
            << "select Dept, count(*) as n from Emp group by 1 having count(*) > 1" << "Ventas|2";
        // sum(Id) * 2 per group: RH is 2*2=4, Sistemas is 5*2=10, Ventas is (1+3)*2=8.
        QTest::newRow("grouped expression over grouped columns")
            << "select Dept || '!', sum(Id) * 2 from Emp where Dept is not null group by Dept order by Dept"
            << "RH!|4;Sistemas!|10;Ventas!|8";
        // Hire years: 2016 for row 5, 2017 for row 2, and 2018 for rows 1 and 3, giving a count of
        // 2.
        QTest::newRow("group by expression") << "select extract(year from Hired), count(*) from Emp "
                                                "where Hired is not null group by extract(year from Hired) "
                                                "order by 1"
                                             << "2016|1;2017|1;2018|2";
        // The text order is case-sensitive, with capitals sorting before lower case. Descending
        // therefore puts the lower-case name first and the capitalised 'A' name last.
        QTest::newRow("order by alias descending")
            << "select Name as Nombre from Emp order by Nombre descending" << "ana;O'Brien;Luis;José Ñúñez;Ana";
        // In ascending order NULL sorts first, so row 3 with no salary leads; Id breaks no ties
        // here.
        QTest::newRow("order by position ascending, nulls first")
            << "select Id, Salary from Emp order by 2 ascending, 1" << "3|-;1|1000.5;4|1500;2|2000;5|3000";
        // A column not in the select list can still order rows: 2000 comes before 1000.5.
        QTest::newRow("order by column not selected") << "select Name from Emp where Id < 3 order by Salary desc"
                                                     << "Luis;Ana";
        // Subqueries.
        QTest::newRow("IN subquery") << "select Id from Emp where Dept in (select Code from Dept where "
                                        "Title like 'R%') "
                                     << "2";
        // Employees whose department exists in Dept: 1 and 3 (Ventas) and 2 (RH).
        QTest::newRow("EXISTS correlated") << "select e.Id from Emp e where exists (select * from Dept d where "
                                              "d.Code = e.Dept) order by 1"
                                           << "1;2;3";
        // The subquery returns 2000 and 1500, so > ANY means above 1500. 2000 and 3000 qualify,
        // while 1500 itself and 1000.5 do not.
        QTest::newRow("ANY") << "select Id from Emp where Salary > any (select Salary from Emp where Id in (2, 4)) "
                                "order by Id"
                             << "2;5";
        // SOME works as ANY: equal to 1500 matches only row 4.
        QTest::newRow("SOME") << "select Id from Emp where Salary = some (select Salary from Emp where Id = 4)"
                              << "4";
        // The subquery returns 1000.5 and 2000, so >= ALL needs at least 2000. Rows 2 and 5
        // qualify, and row 3's NULL does not.
        QTest::newRow("ALL") << "select Id from Emp where Salary >= all (select Salary from Emp where Id < 3)"
                             << "2;5";
        // The maximum salary, 3000, belongs to row 5.
        QTest::newRow("scalar subquery") << "select Id from Emp where Salary = (select max(Salary) from Emp)"
                                         << "5";
        // UNION.
        QTest::newRow("UNION keeps each SELECT's order and drops repeats")
            << "select Dept from Emp where Dept is not null order by Dept desc\nUNION\n"
               "select Code from Dept order by Code"
            << "Ventas;Sistemas;RH;Compras";
        // The ORDER BY sorts only the second SELECT, giving 2 then 1, and that comes after the
        // first SELECT's 2.
        QTest::newRow("UNION ALL keeps repeats") << "select Id from Emp where Id = 2 union all select Id from Emp "
                                                    "where Id < 3 order by Id desc"
                                                 << "2;2;1";
        // The first SELECT alone returns Ventas twice (rows 1 and 3), and UNION keeps one.
        QTest::newRow("UNION drops repeats inside the first SELECT too")
            << "select Dept from Emp where Dept = 'Ventas' union select Code from Dept where Code = 'RH'"
            << "Ventas;RH";
        // The Date joined with a Timestamp becomes a Timestamp, so the hire date prints with
        // 00:00:00.
        QTest::newRow("UNION of a date and a timestamp gives timestamps")
            << "select Hired from Emp where Id = 1 union select Stamp from Emp where Id = 5"
            << "2018-02-01 00:00:00;2016-02-29 12:00:00";
        // Expressions.
        QTest::newRow("division is floating point") << "select 7/2 from Emp where Id = 1" << "3.5";
        // From 2018-01-01 to 2018-02-28 is 31 + 27 = 58 days.
        QTest::newRow("date minus date is days") << "select Hired - '01/01/2018' from Emp where Id = 3" << "58";
        // 2016-02-29 to 2018-02-28 is 365 + 365 = 730 days, and 730/365 renders as "2".
        QTest::newRow("constant minus date, then / 365")
            << "select ('02/28/2018' - Hired)/365 from Emp where Id = 5" << QString::number(730.0 / 365, 'g', 15);
        // 2018-02-28 plus 1 is 2018-03-01; minus 29 is 2018-01-30.
        QTest::newRow("date plus and minus n") << "select Hired + 1, Hired - 29 from Emp where Id = 3"
                                               << "2018-03-01|2018-01-30";
        // Month-first constant 2018-02-01. Rows 1 (equal) and 3 (Feb 28) pass, and row 4's NULL
        // date does not.
        QTest::newRow("date compared with / constant") << "select Id from Emp where Hired >= '02/01/2018' order by 1"
                                                        << "1;3";
        QTest::newRow("date compared with - constant") << "select Id from Emp where Hired = '02-28-2018'" << "3";
        QTest::newRow("date compared with . constant") << "select Id from Emp where Hired = '02.28.2018'" << "3";
        // Year-first constants are also accepted.
        QTest::newRow("ISO date constant") << "select Id from Emp where Hired = '2016-02-29'" << "5";
        // Month/day/two-digit-year: 12/31/17 is 2017-12-31, row 2's date.
        QTest::newRow("two-digit year 17 is 2017") << "select Id from Emp where Hired = '12/31/17'" << "2";
        // Year 50 reads as 1950, so every non-NULL hire date, 2016 to 2018, is later.
        QTest::newRow("two-digit year 50 is 1950") << "select Id from Emp where Hired > '01/01/50' order by 1"
                                                   << "1;2;3;5";
        // BETWEEN includes both ends: 2017-12-31 (row 2) and 2018-02-01 (row 1), while Feb 28
        // falls outside.
        QTest::newRow("date BETWEEN constants") << "select Id from Emp where Hired between \"12/31/2017\" and "
                                                   "'02/01/2018' order by 1"
                                                << "1;2";
        // The date constant compares as midnight, and row 3's stamp 2018-03-01 00:00 equals it.
        QTest::newRow("timestamp against date constant")
            << "select Id from Emp where Stamp >= '03/01/2018'" << "3";
        // Row 3's 09:00:00 is not greater than 09:00; only 23:59:59 is.
        QTest::newRow("time against constant") << "select Id from Emp where Start > '09:00' " << "5";
        // Seconds are added modulo a day: 23:59:59 + 2 gives 00:00:01, and 23:59:59 - 30600 (8.5
        // h) gives 15:29:59.
        QTest::newRow("time plus seconds wraps at midnight") << "select Start + 2, Start - 30600 from Emp where Id = 5"
                                                             << "00:00:01|15:29:59";
        // The two percent signs must reach SUBSTRING unchanged. FROM 3 then leaves '10:00:00', and
        // adding 1 second gives 10:00:01.
        QTest::newRow("'%%' stays '%%' inside a time plus seconds")
            << "select CAST(SUBSTRING('%%10:00:00' FROM 3) AS TIME) + 1 from Emp where Id = 1" << "10:00:01";
        // Row 4's NULL Dept makes the whole concatenation NULL, rendered "-".
        QTest::newRow("concatenation, NULL gives NULL")
            << "select Name || '-' || Dept from Emp where Id in (1, 4) order by Id" << "Ana-Ventas;-";
        // -1000.5 * 2 + 1 = -2000, and Id 1 - 1 = 0.
        QTest::newRow("arithmetic") << "select -Salary * 2 + 1, Id - 1 from Emp where Id = 1" << "-2000|0";
        // BETWEEN is inclusive, so 1000.5, 1500 and 2000 are inside. Row 3's NULL is in neither
        // set, which leaves only 3000.
        QTest::newRow("BETWEEN and NOT BETWEEN") << "select Id from Emp where Salary not between 1000 and 2000 "
                                                    "order by 1"
                                                 << "5";
        QTest::newRow("NOT IN") << "select Id from Emp where Id not in (1,2,3)" << "4;5";
        // Case-sensitive: only the lower-case name starts with 'a'.
        QTest::newRow("LIKE is case-sensitive") << "select Id from Emp where Name like 'a%'" << "4";
        QTest::newRow("LIKE with _") << "select Id from Emp where Name like '_uis'" << "2";
        // With '!' as escape, the pattern is: anything, a literal underscore, b, a literal
        // percent, anything. Only row 3's Notes value fits.
        QTest::newRow("LIKE with ESCAPE") << "select Id from Emp where Notes like '%!_b!%%' escape '!'" << "3";
        // Row 4's NULL Dept matches neither LIKE nor NOT LIKE, so only RH and Sistemas remain.
        QTest::newRow("NOT LIKE") << "select Id from Emp where Dept not like 'V%' order by 1" << "2;5";
        QTest::newRow("IS NULL, NOT, OR") << "select Id from Emp where not (Dept is null) and (Id = 1 or Id = 5) "
                                            "order by 1"
                                         << "1;5";
        // Case mapping covers accented and Ñ letters, not only ASCII.
        QTest::newRow("UPPER and LOWER with accents") << "select upper(Name), lower(Name) from Emp where Id = 5"
                                                      << "JOSÉ ÑÚÑEZ|josé ñúñez";
        // With no side or character given, spaces are trimmed from both ends; LEADING and TRAILING
        // trim one side only.
        QTest::newRow("TRIM forms") << "select trim('  a  '), trim(leading 'x' from 'xxaxx'), "
                                       "trim(trailing 'x' from 'xxaxx'), trim(both 'x' from 'xxaxx') "
                                       "from Emp where Id = 1"
                                    << "a|axx|xxa|a";
        // Positions count characters, not UTF-8 bytes: from 2 for 3 of row 5's name gives the
        // three letters after its first.
        QTest::newRow("SUBSTRING") << "select substring(Name from 2 for 3), substring(Name from 3) "
                                      "from Emp where Id = 5"
                                   << "osé|sé Ñúñez";
        // Row 5: hired 2016-02-29, start 23:59:59, stamp 12:00, so minute gives 0 and second gives
        // 59.
        QTest::newRow("EXTRACT") << "select extract(year from Hired), extract(month from Hired), "
                                    "extract(day from Hired), extract(hour from Start), extract(minute from Stamp), "
                                    "extract(second from Start) from Emp where Id = 5"
                                 << "2016|2|29|23|0|59";
        // Row 1 cast by cast: varchar(2) keeps the first two characters of "1000.5". The integer
        // cast drops the fraction, giving 1000. A timestamp without seconds gets :00. Casting the
        // stamp to date drops its 08:30.
        QTest::newRow("CAST to each type")
            << "select cast(Id as char(3)), cast(Salary as varchar(2)), cast('12' as smallint), "
               "cast(Salary as integer), cast('2.5' as numeric), cast(Id as float), cast(Id as money), "
               "cast('02/28/2018' as date), cast('10:11:12' as time), cast('2018-02-28 10:11' as timestamp), "
               "cast(1 as boolean), cast(Stamp as date) from Emp where Id = 1"
            << "1|10|12|1000|2.5|1|1|2018-02-28|10:11:12|2018-02-28 10:11:00|true|2018-02-01";
        // Row 2's Notes is NULL, and the cast of NULL stays NULL.
        QTest::newRow("CAST of a text column") << "select cast(E.Notes as integer) from Emp E where Id = 2" << "-";
        // count(*) is 5 but count(Salary) is 4. The sum is 1000.5+2000+1500+3000 = 7500.5, and the
        // average is 7500.5/4 = 1875.125. Three distinct non-NULL departments are counted.
        QTest::newRow("aggregates skip NULLs")
            << "select count(*), count(Salary), sum(Salary), avg(Salary), min(Salary), max(Hired), "
               "count(distinct Dept) from Emp"
            << "5|4|7500.5|1875.125|1000.5|2018-02-28|3";
        // Summing the Integer Id gives 15 with no fractional part.
        QTest::newRow("sum of integers is an integer") << "select sum(Id) from Emp" << "15";
        // Row 4: only the salary is stored, and the other three columns come back NULL.
        QTest::newRow("a blank stays NULL") << "select Salary, Dept, Hired, Active from Emp where Id = 4"
                                            << "1500|-|-|-";
        // The doubled quote keeps the semicolon and the rest inside one constant. The value comes
        // back unchanged, and t_emp still exists for the rows after this one.
        QTest::newRow("a hostile constant is only text")
            << "select 'x''); drop table t_emp; --' from Emp where Id = 1" << "x'); drop table t_emp; --";
        {
            // 80 copies of "(Id = 1) or " followed by "(Id = 2)" make an 81-term OR.
            QString chain = "select Id from Emp where ";
            for (int i = 0; i < 80; ++i)
                chain += "(Id = 1) or ";
            QTest::newRow("a long OR chain, as with many origins ticked") << chain + "(Id = 2) order by Id" << "1;2";
        }
        // A LEFT JOIN to a quoted path with an ON of two parenthesised conditions joined by "and"
        // with no spaces. The second condition is always true, so only the department match
        // counts.
        QTest::newRow("the catalogue shape: two conditions in ON, parentheses")
            << "Select\n Emp.Name \n,Dept.Title\nFrom Emp\nLeft Join \"UVHG\\Dept\" on "
               "(Emp.Dept=Dept.Code)and(Emp.Id=Emp.Id)\nOrder By Name"
            << "Ana|Ventas y mercadeo;José Ñúñez|-;Luis|Recursos humanos;O'Brien|Ventas y mercadeo;ana|-";
    }

    // Runs one data row. An Error from translation or execution becomes a failure carrying the
    // engine's message.
    void results()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        try {
            QCOMPARE(render(run(sql)), expected);
        } catch (const Error& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Each column of a UNION takes one type from all its members, and no value
    // is lost on the way: the first SELECT's type does not decide alone.
    // Mixta's two rows: Corto 3 and 3, Largo 70000 and 3, Numero 2.5 and 3,
    // Dinero 10.25 and 3, Logico true and false, Fecha 2018-02-01 and
    // 2018-03-01, Hora 08:30 and NULL, Marca 2018-02-01 08:30 and 2018-03-01
    // 00:00, Texto "03" and "3", Memo "nota" and NULL.
    void unionCommonType_data()
    {
        // The first and second fields are each selected from both Mixta rows, so UNION ALL always
        // returns four values. The fields are spliced into the query as written, which lets the
        // literal NULL serve as a column.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QString>("all");       // UNION ALL: the four values
        QTest::addColumn<QString>("distinct");  // UNION: repeats compared in the common type
        using FT = FieldType;
        // Corto and Texto give Text. The four values are 3, 3, '03' and '3'; compared as text,
        // only "3" repeats, so UNION keeps 3 and 03.
        QTest::newRow("Short with Alpha") << "Corto" << "Texto" << FT::Text << "3;3;03;3" << "3;03";
        QTest::newRow("Alpha with Short") << "Texto" << "Corto" << FT::Text << "03;3;3;3" << "03;3";
        // As text, 70000 and '03' differ from every other value, and only the second 3 is a
        // repeat.
        QTest::newRow("Long with Alpha") << "Largo" << "Texto" << FT::Text << "70000;3;03;3" << "70000;3;03";
        QTest::newRow("Number with Alpha") << "Numero" << "Texto" << FT::Text << "2.5;3;03;3" << "2.5;3;03";
        QTest::newRow("Currency with Alpha") << "Dinero" << "Texto" << FT::Text << "10.25;3;03;3" << "10.25;3;03";
        // Dates become their ISO text, so all four values differ.
        QTest::newRow("Date with Alpha") << "Fecha" << "Texto" << FT::Text << "2018-02-01;2018-03-01;03;3"
                                         << "2018-02-01;2018-03-01;03;3";
        // Logical values convert to the words True and False, not to 1 and 0.
        QTest::newRow("Logical with Alpha") << "Logico" << "Texto" << FT::Text << "True;False;03;3"
                                            << "True;False;03;3";
        QTest::newRow("Alpha with Logical") << "Texto" << "Logico" << FT::Text << "03;3;True;False"
                                            << "03;3;True;False";
        // The second row's NULL Hora stays NULL after the conversion to text.
        QTest::newRow("Time with Alpha") << "Hora" << "Texto" << FT::Text << "08:30:00;-;03;3" << "08:30:00;-;03;3";
        QTest::newRow("Timestamp with Alpha") << "Marca" << "Texto" << FT::Text
                                              << "2018-02-01 08:30:00;2018-03-01 00:00:00;03;3"
                                              << "2018-02-01 08:30:00;2018-03-01 00:00:00;03;3";
        // Text with Memo gives Memo, and the NULL Memo from the second row survives both forms.
        QTest::newRow("Alpha with Memo") << "Texto" << "Memo" << FT::Memo << "03;3;nota;-" << "03;3;nota;-";
        // The same field on both sides keeps SmallInt, and UNION reduces the four 3s to one.
        QTest::newRow("Short with Short") << "Corto" << "Corto" << FT::SmallInt << "3;3;3;3" << "3";
        // SmallInt widens to Integer. Of the Largo values, only 70000 is new.
        QTest::newRow("Short with Long") << "Corto" << "Largo" << FT::Integer << "3;3;70000;3" << "3;70000";
        QTest::newRow("Long with Short") << "Largo" << "Corto" << FT::Integer << "70000;3;3;3" << "70000;3";
        // Integer with Float gives Float, and the 3.0 from Numero equals the integer 3.
        QTest::newRow("Long with Number") << "Largo" << "Numero" << FT::Float << "70000;3;2.5;3" << "70000;3;2.5";
        QTest::newRow("Number with Short") << "Numero" << "Corto" << FT::Float << "2.5;3;3;3" << "2.5;3";
        // SmallInt with Currency gives Currency, and Currency with Float also stays Currency.
        QTest::newRow("Short with Currency") << "Corto" << "Dinero" << FT::Currency << "3;3;10.25;3" << "3;10.25";
        QTest::newRow("Currency with Number") << "Dinero" << "Numero" << FT::Currency << "10.25;3;2.5;3"
                                              << "10.25;3;2.5";
        // Dates become midnight timestamps. 2018-03-01 00:00:00 then appears on both sides, and
        // UNION keeps it once.
        QTest::newRow("Date with Timestamp")
            << "Fecha" << "Marca" << FT::Timestamp
            << "2018-02-01 00:00:00;2018-03-01 00:00:00;2018-02-01 08:30:00;2018-03-01 00:00:00"
            << "2018-02-01 00:00:00;2018-03-01 00:00:00;2018-02-01 08:30:00";
        QTest::newRow("Timestamp with Date")
            << "Marca" << "Fecha" << FT::Timestamp
            << "2018-02-01 08:30:00;2018-03-01 00:00:00;2018-02-01 00:00:00;2018-03-01 00:00:00"
            << "2018-02-01 08:30:00;2018-03-01 00:00:00;2018-02-01 00:00:00";
        // A bare NULL takes its type from the other side. Its two NULL rows are repeats of each
        // other, so UNION keeps one.
        QTest::newRow("NULL with Date") << "NULL" << "Fecha" << FT::Date << "-;-;2018-02-01;2018-03-01"
                                        << "-;2018-02-01;2018-03-01";
        QTest::newRow("Date with NULL") << "Fecha" << "NULL" << FT::Date << "2018-02-01;2018-03-01;-;-"
                                        << "2018-02-01;2018-03-01;-";
    }

    // Runs each pair twice, first joined by UNION ALL and then by UNION, on the same fields. Each
    // run checks the column's common type and its rendered values, choosing the expected values by
    // which join was used.
    void unionCommonType()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(FieldType, type);
        QFETCH(QString, all);
        QFETCH(QString, distinct);
        for (const char* join : {"UNION ALL", "UNION"}) {
            const QString sql = QStringLiteral("select %1 from Mixta\n%2\nselect %3 from Mixta").arg(first, join, second);
            try {
                const ResultSet rs = run(sql);
                QCOMPARE(rs.columns()[0].type, type);
                QCOMPARE(render(rs), QString(join) == "UNION" ? distinct : all);
            } catch (const Error& e) {
                QFAIL(qPrintable(e.message()));
            }
        }
    }

    // Each row gives a query, its expected column types as a comma list of FieldType values, and
    // the expected column names.
    void columnTypes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("names");
        using FT = FieldType;
        // Turns a list of FieldType values into their integer values joined by commas, the form
        // columnTypes compares against.
        auto t = [](std::initializer_list<FT> l) {
            QStringList s;
            for (FT x : l)
                s << QString::number(int(x));
            return s.join(',');
        };
        QTest::newRow("fields keep their types")
            << "select Id, Name, Salary, Hired, Active, Pay, Start, Stamp, E.\"Emp Code\", Notes from Emp E"
            << t({FT::Integer, FT::Text, FT::Float, FT::Date, FT::Boolean, FT::Currency, FT::Time, FT::Timestamp,
                  FT::SmallInt, FT::Memo})
            << "Id,Name,Salary,Hired,Active,Pay,Start,Stamp,Emp Code,Notes";
        // Date minus date gives Integer days, and dividing that gives Float. A double-quoted word
        // that names no column is a Text constant. Date plus a number stays Date, and Currency
        // plus a number stays Currency. An expression with no alias is named by its own text, as
        // in "Hired + 1".
        QTest::newRow("expressions")
            << "select Hired - Hired as d, (Hired - Hired)/365 as Edad, \"UVHG\" as plantel, Hired + 1, "
               "count(*) as n, Id * 2 as m, Pay + 1 as p from Emp group by Hired, Id, Pay"
            << t({FT::Integer, FT::Float, FT::Text, FT::Date, FT::Integer, FT::Integer, FT::Currency})
            << "d,Edad,plantel,Hired + 1,n,m,p";
        // The returned names take the table's spelling, not the query's.
        QTest::newRow("names as the table spells them")
            << "select ID, name from emp" << t({FT::Integer, FT::Text}) << "Id,Name";
    }

    // Checks only what translate reports about the columns; nothing runs on SQLite here.
    void columnTypes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, types);
        QFETCH(QString, names);
        const Translation tr = translate(sql, *m_resolver);
        QStringList got, gotNames;
        for (const FieldDef& f : tr.columns) {
            got << QString::number(int(f.type));
            gotNames << f.name;
        }
        QCOMPARE(got.join(','), types);
        QCOMPARE(gotNames.join(','), names);
    }

    // Each row gives the text, the exact message and the 1-based line and column the Error must
    // carry. Most messages repeat the position in Spanish at their end.
    void errors_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::newRow("missing FROM") << "select Id\n  Emp Dept\nwhere" << "Error de sintaxis en la línea 2, columna 7: se esperaba FROM" << 2 << 7;
        QTest::newRow("empty text") << "  \n -- nothing\n" << "La consulta está vacía" << 1 << 1;
        QTest::newRow("unknown column") << "select Id\nfrom Emp\nwhere Emp.Sexso = 1"
                                        << "Columna desconocida: Emp.Sexso (línea 3, columna 7)" << 3 << 7;
        QTest::newRow("unknown bare column") << "select Nombre from Emp"
                                             << "Columna desconocida: Nombre (línea 1, columna 8)" << 1 << 8;
        // The resolver's own message gets the position appended. Column 15 is the opening quote of
        // the path after "select * from ".
        QTest::newRow("unknown table") << "select * from \"UVHG\\Alumnos\""
                                       << "No existe la tabla \"UVHG\\Alumnos\" (se buscó en /datos) (línea 1, columna 15)"
                                       << 1 << 15;
        QTest::newRow("unknown correlation name") << "select X.Id from Emp"
                                                  << "Tabla desconocida: X (línea 1, columna 8)" << 1 << 8;
        // Both tables end in the bare name Emp. Column 20 is the second table, the one that
        // repeats the name.
        QTest::newRow("same correlation name twice")
            << "select * from Emp, \"other\\Emp\"" << "Nombre de tabla repetido en la consulta: Emp (línea 1, columna 20)"
            << 1 << 20;
        QTest::newRow("ambiguous column") << "select Id from Emp a, Emp b"
                                          << "Columna ambigua: Id (está en a y en b) (línea 1, columna 8)" << 1 << 8;
        QTest::newRow("INSERT refused") << "insert into Emp values (1)"
                                        << "No se permite INSERT en la línea 1, columna 1: solo se ejecutan consultas SELECT"
                                        << 1 << 1;
        // The position is that of the keyword itself, after the two leading spaces.
        QTest::newRow("UPDATE refused") << "  update Emp set Id = 2"
                                        << "No se permite UPDATE en la línea 1, columna 3: solo se ejecutan consultas SELECT"
                                        << 1 << 3;
        QTest::newRow("DELETE refused") << "delete from Emp"
                                        << "No se permite DELETE en la línea 1, columna 1: solo se ejecutan consultas SELECT"
                                        << 1 << 1;
        QTest::newRow("CREATE refused") << "create table x (a int)"
                                        << "No se permite CREATE en la línea 1, columna 1: solo se ejecutan consultas SELECT"
                                        << 1 << 1;
        QTest::newRow("ALTER refused") << "ALTER table Emp add x int"
                                       << "No se permite ALTER en la línea 1, columna 1: solo se ejecutan consultas SELECT"
                                       << 1 << 1;
        // The statement after the semicolon is checked too, and it is reported on its own line.
        QTest::newRow("DROP after a SELECT") << "select Id from Emp;\ndrop table Emp"
                                             << "No se permite DROP en la línea 2, columna 1: solo se ejecutan consultas SELECT"
                                             << 2 << 1;
        // Even a second SELECT is refused, because only one statement may be given.
        QTest::newRow("second SELECT") << "select Id from Emp;\n select Id from Emp"
                                       << "Solo se permite una sentencia: se encontró SELECT en la línea 2, columna 2"
                                       << 2 << 2;
        QTest::newRow("ATTACH refused") << "attach database 'x' as y"
                                        << "No se permite ATTACH en la línea 1, columna 1: solo se ejecutan consultas SELECT"
                                        << 1 << 1;
        QTest::newRow("PRAGMA refused") << "pragma writable_schema=1"
                                        << "No se permite PRAGMA en la línea 1, columna 1: solo se ejecutan consultas SELECT"
                                        << 1 << 1;
        QTest::newRow("impossible date") << "select Id from Emp\nwhere Hired = '02/30/2018'"
                                         << "Fecha no válida: '02/30/2018' (línea 2, columna 15)" << 2 << 15;
        // The first number is the month, so 13 cannot be valid. Column 34 is the quote that opens
        // the constant.
        QTest::newRow("month 13") << "select Id from Emp where Hired > '13-01-2018'"
                                  << "Fecha no válida: '13-01-2018' (línea 1, columna 34)" << 1 << 34;
        // On the left of a date subtraction, the text constant must parse as a date.
        QTest::newRow("constant minus date, not a date")
            << "select ('hoy' - Hired) from Emp" << "Fecha no válida: 'hoy' (línea 1, columna 9)" << 1 << 9;
        // Column 8 is the quote that opens the unfinished string.
        QTest::newRow("unterminated string") << "select 'abc from Emp"
                                             << "Error de sintaxis en la línea 1, columna 8: falta cerrar la comilla"
                                             << 1 << 8;
        QTest::newRow("unterminated comment") << "select Id from Emp /* x"
                                              << "Error de sintaxis en la línea 1, columna 20: comentario sin cerrar"
                                              << 1 << 20;
        QTest::newRow("unexpected character") << "select Id from Emp where Id ? 1"
                                              << "Error de sintaxis en la línea 1, columna 29: carácter inesperado '?'"
                                              << 1 << 29;
        // The column counts of both SELECTs are quoted, and the position is that of the UNION
        // keyword.
        QTest::newRow("UNION with other column count")
            << "select Id from Emp\nunion\nselect Id, Name from Emp"
            << "Las consultas unidas con UNION deben tener el mismo número de columnas (1 y 2) (línea 2, columna 1)"
            << 2 << 1;
        QTest::newRow("UNION of a date and a number")
            << "select Fecha from Mixta\nunion all\nselect Largo from Mixta"
            << "UNION no puede juntar fecha con entero en la columna 1 (Fecha) (línea 2, columna 1)" << 2 << 1;
        // Column 33 is the UNION keyword, and the column is named after the first SELECT's field.
        QTest::newRow("UNION of a logical and a number")
            << "select Corto, Logico from Mixta union select Corto, Numero from Mixta"
            << "UNION no puede juntar lógico con número en la columna 2 (Logico) (línea 1, columna 33)" << 1 << 33;
        QTest::newRow("UNION of a time and a timestamp")
            << "select Hora from Mixta union select Marca from Mixta"
            << "UNION no puede juntar hora con fecha y hora en la columna 1 (Hora) (línea 1, columna 24)" << 1 << 24;
        // The first two SELECTs combine Corto and Numero into a number type, and that result
        // clashes with the date. The error is reported at the second UNION, column 56.
        QTest::newRow("UNION: the third SELECT against the type of the first two")
            << "select Corto from Mixta union select Numero from Mixta union select Fecha from Mixta"
            << "UNION no puede juntar número con fecha en la columna 1 (Corto) (línea 1, columna 56)" << 1 << 56;
        QTest::newRow("UNION without SELECT") << "select Id from Emp\n\nUNION\n"
                                              << "Error de sintaxis en la línea 4, columna 1: se esperaba SELECT después de UNION"
                                              << 4 << 1;
        // Column 33 is the '=' between the Float field and the Text field.
        QTest::newRow("text against number column")
            << "select Id from Emp where Salary = Name"
            << "Tipos incompatibles en la comparación: número y texto (línea 1, columna 33)" << 1 << 33;
        // Column 35 is the constant, which must read as a number against the Float field.
        QTest::newRow("not a number in a quoted number")
            << "select Id from Emp where Salary > 'mil'" << "No es un número: 'mil' (línea 1, columna 35)" << 1 << 35;
        QTest::newRow("aggregate in WHERE") << "select Id from Emp where count(*) > 1"
                                            << "No se permite COUNT en WHERE (línea 1, columna 26)" << 1 << 26;
        QTest::newRow("grouped SELECT showing an ungrouped column")
            << "select Dept, Name, count(*) from Emp group by Dept"
            << "La columna Emp.Name debe estar en GROUP BY o dentro de una función de agregado (línea 1, columna 14)"
            << 1 << 14;
        QTest::newRow("aggregate beside a bare column without GROUP BY")
            << "select e.Id, max(Salary) from Emp e"
            << "La columna e.Id debe estar en GROUP BY o dentro de una función de agregado (línea 1, columna 8)" << 1
            << 8;
        QTest::newRow("ORDER BY position out of range") << "select Id from Emp order by 3"
                                                        << "Posición fuera de rango en ORDER BY: 3 (línea 1, columna 29)"
                                                        << 1 << 29;
        QTest::newRow("unknown function") << "select soundex(Name) from Emp"
                                          << "Función desconocida: soundex (línea 1, columna 8)" << 1 << 8;
        QTest::newRow("condition expected") << "select Id from Emp where Name"
                                            << "Se esperaba una condición (línea 1, columna 26)" << 1 << 26;
        QTest::newRow("subquery with two columns")
            << "select Id from Emp where Id in (select Id, Name from Emp)"
            << "La subconsulta debe devolver una sola columna (línea 1, columna 29)" << 1 << 29;
        // 33 opening parentheses start after "select " at column 8. The 33rd is at column 40,
        // which is the one that passes the limit of 32.
        QTest::newRow("nesting beyond the stated depth")
            << "select " + QString("(").repeated(33) + "Id" + QString(")").repeated(33) + " from Emp"
            << "La consulta es demasiado compleja: anida más de 32 niveles de paréntesis, subconsultas, funciones, NOT, "
               "signos o comparaciones (línea 1, columna 40)"
            << 1 << 40;
        QTest::newRow("HAVING without GROUP BY nor aggregate")
            << "select Name from Emp having Id is not null"
            << "HAVING sin GROUP BY necesita una función de agregado (COUNT, SUM, AVG, MIN o MAX) (línea 1, columna 32)"
            << 1 << 32;
        QTest::newRow("text that is no date, at run time")
            << "select Id from Emp\nwhere cast(Name as date) is null" << "No se puede convertir 'Ana' a fecha (línea 2, columna 7)"
            << 2 << 7;
        QTest::newRow("more columns than SQLite returns")
            << "select " + QString("Id, ").repeated(2000) + "Id from Emp"
            << "La consulta tiene demasiadas columnas: el motor de consultas admite hasta 2000 (consulta de la línea 1) "
               "[too many columns in result set]"
            << 1 << 1;
        // 65 comma-joined copies of Emp, one more than the 64 tables SQLite allows in a join.
        QTest::newRow("more tables than SQLite joins") << [] {
            QStringList from;
            for (int i = 0; i < 65; ++i)
                from << QString("Emp e%1").arg(i);
            return "select count(*) from " + from.join(", ");
        }() << "La consulta une demasiadas tablas: el motor de consultas admite hasta 64 (consulta de la línea 1) [at most "
               "64 tables in a join]"
            << 1 << 1;
        // Column 33 is just past the end of the 32-character text.
        QTest::newRow("missing closing parenthesis") << "select Id from Emp where (Id = 1"
                                                     << "Error de sintaxis en la línea 1, columna 33: se esperaba ')'"
                                                     << 1 << 33;
    }

    // Passes only if run throws an Error whose message, line and column all match. Accepted text
    // fails the row.
    void errors()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(int, line);
        QFETCH(int, column);
        try {
            run(sql);
            QFAIL("the text was accepted");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.line(), line);
            QCOMPARE(e.column(), column);
        }
    }

    // The SQLite text carries generated names only: nothing of the user's
    // identifiers, and constants re-written by the translator.
    void translationUsesGeneratedNames()
    {
        // Checks the single generated SELECT. None of the user's table, column or alias names
        // appear, and the physical table is aliased a0.
        const Translation tr = translate("select Emp.Name as Nombre from \"UVHG\\Emp\" where Name <> 'x'", *m_resolver);
        QCOMPARE(tr.selects.size(), 1);
        const QString s = tr.selects[0].sql;
        QVERIFY2(!s.contains("Emp") && !s.contains("Name") && !s.contains("Nombre"), qPrintable(s));
        QVERIFY(s.contains("t_emp AS a0"));
    }

    // The runtime refuses anything but reading, whatever reaches SQLite.
    void authorizerDeniesWrites()
    {
        // Builds a Translation by hand, bypassing translate, so execute alone must refuse the
        // statements. Both the DELETE and the load_extension call throw.
        Translation tr;
        TranslatedSelect sel;
        sel.sql = QStringLiteral("DELETE FROM t_emp");
        tr.selects << sel;
        ResultSet rs;
        QVERIFY_THROWS_EXCEPTION(Error, execute(m_db, tr, rs));
        tr.selects[0].sql = QStringLiteral("SELECT load_extension('x')");
        QVERIFY_THROWS_EXCEPTION(Error, execute(m_db, tr, rs));
        // A plain read goes through. It is given one Integer column, set on both the translation
        // and its select, and returns the five Emp rows.
        tr.selects[0].sql = QStringLiteral("SELECT count(*) AS c0 FROM t_emp");
        tr.columns = {FieldDef{"n", FieldType::Integer, 0}};
        tr.selects[0].columns = tr.columns;
        execute(m_db, tr, rs);
        QCOMPARE(rs.value(0, 0).toLongLong(), 5);
    }

    // A runaway query is cancelled with a message instead of running on.
    void runawayQueryIsCancelled()
    {
        // 14 copies of Emp cross-joined is 5^14, about 6.1 billion rows to count. With the fourth
        // argument at 300, the message reports 0 whole seconds.
        QString from = "Emp e0";
        for (int i = 1; i < 14; ++i)
            from += QString(", Emp e%1").arg(i);
        const Translation tr = translate("select count(*) from " + from, *m_resolver);
        ResultSet rs;
        try {
            execute(m_db, tr, rs, 300);
            QFAIL("ran to the end");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QString("La consulta se canceló porque tardó más de 0 segundos"));
        }
    }

    // A result whose texts pass the memory allowed is refused, not grown.
    void resultPastItsMemoryIsRefused()
    {
        // Each of the five rows carries more than 300 000 characters. Together they pass the 1 <<
        // 20 bytes (1 048 576) given as the last argument. The 60000 in the same position as the
        // earlier 300 leaves time to reach that point.
        const Translation tr = translate("select Name || '" + QString("x").repeated(300000) + "' from Emp", *m_resolver);
        ResultSet rs;
        try {
            execute(m_db, tr, rs, 60000, 1 << 20);
            QFAIL("ran to the end");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QString("Los textos y datos binarios del resultado pasan de 1 MB en memoria: agregue "
                                          "condiciones a la consulta o quite columnas"));
        }
    }

    // With Id > 3, rows 4 and 5 make the subquery return two salaries, which is refused. When the
    // subquery returns no rows, its value is NULL, the comparison is not true, and only Id = 1
    // selects a row.
    void scalarSubqueryOfManyRows()
    {
        try {
            run("select Id from Emp where Salary = (select Salary from Emp where Id > 3)");
            QFAIL("accepted");
        } catch (const Error& e) {
            QVERIFY2(e.message().startsWith("No se puede usar una subconsulta que devuelve más de un registro como un valor"),
                     qPrintable(e.message()));
        }
        QCOMPARE(render(run("select Id from Emp where Salary = (select Salary from Emp where Id > 9) or Id = 1")), QString("1"));
    }

    // Long chains and deep nesting, run on a thread with a 1 MB stack (the
    // main thread's stack on Windows): chains of AND, OR and || of any length
    // and long IN lists run; + - * / chains run up to the depth SQLite
    // allows; beyond, and past the stated nesting, a Spanish refusal.
    void chainsAndNestingOnSmallStack_data()
    {
        // Data rows expect exactly one outcome: a result in rows, or a message in error. An empty
        // rows with an empty error means no rows and no refusal.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("rows");   // when accepted
        QTest::addColumn<QString>("error");  // when refused
        // Repeats next n - 1 times after first, so the text holds n terms; for example chain("1",
        // " + 1", 32) sums to 32.
        auto chain = [](const QString& first, const QString& next, int n) { return first + next.repeated(n - 1); };
        // Fills pattern with 0 to n-1 and joins with sep, so every term differs.
        auto numbered = [](const QString& pattern, const QString& sep, int n) {
            QStringList l;
            for (int i = 0; i < n; ++i)
                l << pattern.arg(i);
            return l.join(sep);
        };
        // The column where the 33rd nested construct starts is filled in per data row.
        const QString deep = "La consulta es demasiado compleja: anida más de 32 niveles de paréntesis, subconsultas, "
                             "funciones, NOT, signos o comparaciones (línea 1, columna %1)";
        // Column 3606 is the 900th '+' in "select 1 + 1 ...": 10 + 4 * 899 = 3606. That is the
        // operator that would make 901 terms, so any longer chain is refused there.
        const QString terms = "La consulta es demasiado compleja: una expresión encadena más de 900 términos con +, -, "
                              "* o / (línea 1, columna 3606)";
        QTest::newRow("AND, 10 000 terms")
            << "select Id from Emp where " + chain("Id > 0", " and Id > 0", 10000) + " order by Id" << "1;2;3;4;5"
            << "";
        QTest::newRow("OR, 10 000 terms")
            << "select Id from Emp where " + numbered("Id = %1", " or ", 10000) + " order by Id" << "1;2;3;4;5" << "";
        // Each term requires a different Id, so nothing can match. The expectation is no rows and
        // no refusal.
        QTest::newRow("AND, 10 000 column = constant terms over a join")
            << "select e.Id from Emp e join Dept d on e.Dept = d.Code where " + numbered("e.Id = %1", " and ", 10000)
            << "" << "";
        QTest::newRow("AND, the same term 10 000 times over a join")
            << "select e.Id from Emp e join Dept d on e.Dept = d.Code where " + chain("e.Id = 1", " and e.Id = 1", 10000)
            << "1" << "";
        // The first condition followed by 2999 always-false alternatives, so the join stays the
        // plain department match.
        QTest::newRow("OR, 3 000 terms in ON")
            << "select e.Id from Emp e join Dept d on " + chain("e.Dept = d.Code", " or 1 = 2", 3000)
                   + " order by e.Id"
            << "1;2;3" << "";
        QTest::newRow("||, 10 000 terms") << "select " + chain("'x'", " || 'x'", 10000) + " from Emp where Id = 1"
                                          << QString("x").repeated(10000) << "";
        QTest::newRow("IN list of 10 000")
            << "select Id from Emp where Id in (" + numbered("%1", ", ", 10000) + ") order by Id" << "1;2;3;4;5"
            << "";
        QTest::newRow("+, 32 terms") << "select " + chain("1", " + 1", 32) + " from Emp where Id = 1" << "32" << "";
        QTest::newRow("+, 900 terms") << "select " + chain("1", " + 1", 900) + " from Emp where Id = 1" << "900"
                                      << "";
        // One Id followed by 449 copies of "- 1 + 1" makes 899 terms with a value of 1.
        QTest::newRow("+ and -, 899 terms")
            << "select " + chain("Id", " - 1 + 1", 450) + " from Emp where Id = 1" << "1" << "";
        QTest::newRow("* and /, 899 terms")
            << "select " + chain("Salary", " * 2 / 2", 450) + " from Emp where Id = 1" << "1000.5" << "";
        // 900 terms: the hire date plus 899 single days.
        QTest::newRow("date + 899 days")
            << "select " + chain("Hired", " + 1", 900) + " from Emp where Id = 1"
            << QDate(2018, 2, 1).addDays(899).toString(Qt::ISODate) << "";
        QTest::newRow("+, 901 terms") << "select " + chain("1", " + 1", 901) + " from Emp" << "" << terms;
        QTest::newRow("+, 3 000 terms") << "select " + chain("1", " + 1", 3000) + " from Emp" << "" << terms;
        // Each sum of 900 terms is under the dialect's own term limit, but together they pass
        // SQLite's expression depth of 1000. The refusal then quotes SQLite's text in brackets.
        QTest::newRow("sum of 900 at the start of a sum of 900")
            << "select (" + chain("1", " + 1", 900) + ")" + QString(" + 1").repeated(899) + " from Emp" << ""
            << "La consulta es demasiado compleja para el motor de consultas: una expresión pasa de 1000 niveles (por "
               "ejemplo, una suma o resta de más de unos 900 términos) (consulta de la línea 1) [Expression tree is "
               "too large (maximum depth 1000)]";
        QTest::newRow("parentheses, 32 levels")
            << "select " + QString("(").repeated(32) + "Id" + QString(")").repeated(32) + " from Emp where Id = 1"
            << "1" << "";
        // The 33rd parenthesis is at column 40. In the NOT, sign, IS NULL and function rows below,
        // 154, 72, 289 and 200 likewise mark where the 33rd repetition starts.
        QTest::newRow("parentheses, 10 000 levels")
            << "select " + QString("(").repeated(10000) + "Id" + QString(")").repeated(10000) + " from Emp" << ""
            << deep.arg(40);
        QTest::newRow("NOT, 10 000 times")
            << "select Id from Emp where " + QString("not ").repeated(10000) + "Active" << "" << deep.arg(154);
        QTest::newRow("signs, 10 000") << "select " + QString("- ").repeated(10000) + "1 from Emp" << ""
                                       << deep.arg(72);
        QTest::newRow("IS NULL, 10 000 times")
            << "select Id from Emp where Active" + QString(" is null").repeated(10000) << "" << deep.arg(289);
        QTest::newRow("functions, 10 000 levels")
            << "select " + QString("upper(").repeated(10000) + "Name" + QString(")").repeated(10000) + " from Emp"
            << "" << deep.arg(200);
        // Twelve nested subqueries stay within the dialect's own limit but not within SQLite's
        // parser stack. The message carries SQLite's text.
        QTest::newRow("subqueries, 12 levels")
            << "select " + QString("(select ").repeated(12) + "Id" + QString(" from Emp x)").repeated(12)
                   + " from Emp"
            << ""
            << "La consulta es demasiado compleja para el motor de consultas: anida demasiados paréntesis, funciones "
               "o subconsultas (consulta de la línea 1) [parser stack overflow]";
        // Every name followed by 100 000 a's fits 100 000 "%a" groups, so all five rows match.
        QTest::newRow("LIKE, 100 000 % groups")
            << "select Id from Emp where Name || '" + QString("a").repeated(100000) + "' like '"
                   + QString("%a").repeated(100000) + "' order by Id"
            << "1;2;3;4;5" << "";
        // The trailing "%b" matches no row. The expectation is an empty result with no refusal.
        QTest::newRow("LIKE, 100 000 % groups, no match")
            << "select Id from Emp where Name || '" + QString("a").repeated(100000) + "' like '"
                   + QString("%a").repeated(100000) + "%b'"
            << "" << "";
    }

    // Runs one row on its own thread with a 1 MB stack. The stack size is set before start, and
    // the test waits for the thread before it compares. The Error is caught inside the thread and
    // stored, because an exception may not leave the thread's function. Both outcomes are
    // compared, so an unexpected refusal or an unexpected result fails the row.
    void chainsAndNestingOnSmallStack()
    {
        QFETCH(QString, sql);
        QFETCH(QString, rows);
        QFETCH(QString, error);
        QString got, refused;
        std::unique_ptr<QThread> t(QThread::create([&] {
            try {
                got = render(run(sql));
            } catch (const Error& e) {
                refused = e.message();
            }
        }));
        t->setStackSize(1024 * 1024);
        t->start();
        t->wait();
        QCOMPARE(refused, error);
        QCOMPARE(got, rows);
    }

    // Each row gives constant text and the date it should parse to. An invalid QDate marks text
    // that must be rejected.
    void dateConstants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("slash") << "02/28/2018" << QDate(2018, 2, 28);
        QTest::newRow("dash") << "02-28-2018" << QDate(2018, 2, 28);
        QTest::newRow("dot") << "02.28.2018" << QDate(2018, 2, 28);
        QTest::newRow("iso") << "2018-02-28" << QDate(2018, 2, 28);
        // Two-digit years up to 49 fall in the 2000s, and 50 already reads as 1950.
        QTest::newRow("short year 49") << "1/2/49" << QDate(2049, 1, 2);
        QTest::newRow("short year 50") << "1/2/50" << QDate(1950, 1, 2);
        // One constant must use a single separator, so mixing '/' and '-' is rejected.
        QTest::newRow("mixed separators") << "02/28-2018" << QDate();
        QTest::newRow("30 February") << "02/30/2018" << QDate();
        QTest::newRow("leap day") << "02/29/2016" << QDate(2016, 2, 29);
    }

    // Calls the date parser directly, with no query around it.
    void dateConstants()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(parseDateConstant(text), date);
    }
};

// Supplies main without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(SqlDialect)
#include "sql_dialect.moc"
