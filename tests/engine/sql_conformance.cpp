// The catalogue query and the student query, as the filter window writes them,
// run on a small generated demo database; the expected rows are computed here
// from the generator's CSV files, not from the engine.
#include "common/demotypes.h"
#include "engine/query.h"
#include "engine/session.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <optional>

using namespace cribanel;

namespace {

using Row = QHash<QString, QString>;  // column -> value ("" and null told apart below)
// Parsed CSV: the header names, then one list of field texts per data line, with a parallel flag
// list per line. nulls[r][c] is true exactly when field c of row r was empty and unquoted.
struct CsvTable {
    QStringList header;
    QList<QStringList> rows;
    QList<QList<bool>> nulls;
    // Finds a header name case-insensitively and returns the first matching index, or -1 when no
    // header matches.
    int col(const QString& n) const
    {
        for (int i = 0; i < header.size(); ++i)
            if (header[i].compare(n, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

// RFC 4180, NULL as an empty unquoted field.
CsvTable readCsv(const QString& path)
{
    // Parses character by character with two flags and two closures. An unreadable file ends the
    // whole test run through qFatal rather than failing one test.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    // The whole file is decoded as UTF-8 at once, so fields and offsets are in QChars, not bytes.
    const QString text = QString::fromUtf8(f.readAll());
    CsvTable t;
    QStringList fields;
    QList<bool> nulls;
    QString cur;
    // inQuotes is true only while inside a quoted section. quoted stays true for the rest of the
    // field once any quote was seen, so that "" gives an empty string, not NULL.
    bool quoted = false, inQuotes = false;
    // The first completed line becomes the header; every later line becomes a row.
    bool firstLine = true;
    // For the line `a,,""` the three fields are "a", "" and "", with null flags false, true and
    // false.
    auto endField = [&]() {
        nulls << (!quoted && cur.isEmpty());
        fields << cur;
        cur.clear();
        quoted = false;
    };
    // Rows and their null flags are pushed together so that t.rows[r] and t.nulls[r] always have
    // the same length.
    auto endLine = [&]() {
        endField();
        if (firstLine)
            t.header = fields;
        else {
            t.rows << fields;
            t.nulls << nulls;
        }
        firstLine = false;
        fields.clear();
        nulls.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, every character is kept as it is, including commas and newlines.
        if (inQuotes) {
            if (c == '"') {
                // A doubled quote inside quotes is one literal quote: `"a""b"` gives a"b.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else {
                    // A single quote closes the section. Any characters after it on the same field
                    // are still appended by the unquoted branch.
                    inQuotes = false;
                }
            } else {
                cur += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            quoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            endLine();
        } else if (c != '\r') {
            cur += c;
        }
    }
    // Flushes a last line that lacks a trailing newline. After a final newline, cur and fields are
    // both empty, so no empty row is added.
    if (!cur.isEmpty() || !fields.isEmpty())
        endLine();
    return t;
}

// Returns the path of the first entry, file or directory, whose name equals `name` ignoring case.
// Returns an empty string when there is none.
QString findNoCase(const QString& dir, const QString& name)
{
    const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(dir).filePath(e);
    return QString();
}

// A value from the CSV or from the query, in one comparable spelling.
using Cell = std::optional<QString>;

// Gives 15 significant digits in 'g' form, so engine doubles and CSV text spell numbers alike. For
// example, 40.0 gives "40" and 7300/365.0 gives "20".
QString fmtDouble(double d) { return QString::number(d, 'g', 15); }

// Joins the cells with '|' and writes NULL as "<NULL>". A NULL cell and an empty string therefore
// give different keys.
QString key(const QList<Cell>& row)
{
    QStringList s;
    for (const Cell& c : row)
        s << (c ? *c : QStringLiteral("<NULL>"));
    return s.join(QLatin1Char('|'));
}

// Settings of the filter window. The three period flags are ORed together. sep replaces '/' in
// date literals. ageBasis 0 counts age at Finicio, 1 at FFin, and any other value at today. An
// empty list drops its condition entirely.
struct Options {
    QStringList campuses;
    bool inscritos = true, acreditados = false, atendidos = false;
    QDate from, to;
    QChar sep = '/';
    int ageBasis = 0;
    QStringList states{"APARTADO", "ACTIVO", "TERMINADO"};
    QStringList statuses{"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"};
    QStringList origins, destinations;
};

// Writes month/day/year and then swaps the separator. For example, 2017-06-30 with '-' gives
// "06-30-2017".
QString sqlDate(const QDate& d, QChar sep)
{
    return d.toString(QStringLiteral("MM/dd/yyyy")).replace('/', sep);
}

// The text the filter window writes for these settings.
QStringList studentQueryText(const Options& o, const QDate& today)
{
    // Returns the query as lines. Each campus gets its own complete SELECT, and consecutive
    // SELECTs are separated by "", "UNION", "".
    QStringList out;
    // hoy is only used when ageBasis is neither 0 nor 1.
    const QString d1 = sqlDate(o.from, o.sep), d2 = sqlDate(o.to, o.sep), hoy = sqlDate(today, o.sep);
    for (int i = 0; i < o.campuses.size(); ++i) {
        const QString& c = o.campuses[i];
        if (i > 0)
            out << "" << "UNION" << "";
        QString period;
        // Inscritos: Finicio lies within [from, to], both ends included.
        if (o.inscritos)
            period = "( (Autorizaciones.Finicio >='" + d1 + "')" + " and " + "(Autorizaciones.Finicio <=" + "'" + d2
                     + "'" + ") )";
        // Acreditados: FFin lies within [from, to]. Each clause after the first is joined with "
        // or ".
        if (o.acreditados) {
            if (!period.isEmpty())
                period += " or ";
            period += "( (Autorizaciones.FFin >=" + QString("'") + d1 + "')" + " and " + "(Autorizaciones.FFin <="
                      + "'" + d2 + "'" + ") )";
        }
        // Atendidos: the course started before `from` and ended after `to`, so it spans the whole
        // period.
        if (o.atendidos) {
            if (!period.isEmpty())
                period += " or ";
            period += "( (Autorizaciones.Finicio <" + QString("'") + d1 + "')" + " and " + "(Autorizaciones.FFin >"
                      + "'" + d2 + "'" + ") )";
        }
        // The parentheses make the ORed period clauses bind before the ANDs that join the other
        // conditions.
        if (!period.isEmpty())
            period = "( " + period + " ) ";
        // Edad is a date difference divided by 365. For basis 2, the difference is taken from a
        // quoted literal of today's date.
        const QString age = o.ageBasis == 0   ? ",(autorizaciones.Finicio-Alumnos.fnacimiento)/365 as Edad"
                            : o.ageBasis == 1 ? ",(autorizaciones.FFin-Alumnos.fnacimiento)/365 as Edad"
                                              : ",('" + hoy + "'" + "-Alumnos.fnacimiento)/365 as Edad";
        // Double-quotes each item and joins the items with ", ". An empty list gives an empty
        // string, and the condition is then left out.
        auto list = [](const QStringList& items) {
            QString r;
            for (const QString& s : items) {
                if (!r.isEmpty())
                    r += ", ";
                r += "\"" + s + "\"";
            }
            return r;
        };
        QString states = list(o.states), statuses = list(o.statuses);
        if (!states.isEmpty())
            states = "( Autorizaciones.Estado in ( " + states + ") )";
        if (!statuses.isEmpty())
            statuses = "( AlumnosCursos.Status in (" + statuses + ") )";
        // Builds an OR of equality tests, joined by "or" with no spaces. For origins {A,B} it
        // gives `( (autorizaciones.COrigen="A")or(autorizaciones.COrigen="B") )`.
        auto pick = [](const QStringList& items, const QString& piece) {
            if (items.isEmpty())
                return QString();
            QString r = "( ";
            for (int k = 0; k < items.size(); ++k) {
                if (k)
                    r += "or";
                r += piece + items[k] + "\")";
            }
            return r + " )";
        };
        const QString origin = pick(o.origins, "(autorizaciones.COrigen=\"");
        const QString dest = pick(o.destinations, "(autorizaciones.CDestino=\"");
        // The 20 output columns in the order studentQuery checks by name. The last column is the
        // campus name as the literal column "plantel", and every table is named as "campus\Table".
        out << "Select" << "AlumnosCursos.registroAlumno" << ",AlumnosCursos.Status" << ",AlumnosCursos.CEscolaridad"
            << ",AlumnosCursos.Autorizacion" << ",Alumnos.fnacimiento" << age << ",Alumnos.Sexo"
            << ",autorizaciones.CCurso" << ",autorizaciones.Finicio" << ",autorizaciones.FFin"
            << ",autorizaciones.TipoCurso" << ",autorizaciones.COrigen" << ",autorizaciones.CDestino"
            << ",autorizaciones.NHoras" << ",Prospectos.beca" << ",Cursos.Curso" << ",especialidades.Especialidad"
            << ",Especialidades.Clave As ClaveEspecialidad" << ",Areas.Area" << ",\"" + c + "\" as plantel"
            << "From \"" + c + "\\AlumnosCursos\""
            << "left join \"" + c + "\\Prospectos\" on Prospectos.RegistroProspecto = AlumnosCursos.RegistroProspecto"
            << "left join \"" + c + "\\Alumnos\" on Alumnos.Registro = AlumnosCursos.RegistroAlumno"
            << "left join \"" + c + "\\Autorizaciones\" on AlumnosCursos.Autorizacion=Autorizaciones.Autorizacion"
            << "left join \"" + c + "\\Cursos\" on Autorizaciones.CCurso=Cursos.Clave"
            << "left join \"" + c + "\\Especialidades\" on Cursos.CEspecialidad=Especialidades.Clave"
            << "left join \"" + c + "\\Areas\" on Especialidades.CArea=Areas.Clave";
        // Conditions go in a fixed order and empty ones are skipped. The first gets "where" and
        // each later one " and ", so with none at all there is no WHERE.
        const QStringList conds = QStringList{period, states, statuses, origin, dest};
        bool first = true;
        for (const QString& cond : conds) {
            if (cond.isEmpty())
                continue;
            if (first)
                out << "where";
            else
                out << " and ";
            out << cond;
            first = false;
        }
        // Every SELECT carries its own Order by, including each branch of a UNION.
        out << "Order by Autorizacion";
    }
    return out;
}

// Three-valued logic for the expected WHERE.
enum class TV { F, T, U };
// SQL AND over true, false and unknown: false wins over unknown, so unknown AND false is false.
TV tvAnd(TV a, TV b)
{
    if (a == TV::F || b == TV::F)
        return TV::F;
    if (a == TV::U || b == TV::U)
        return TV::U;
    return TV::T;
}
// SQL OR: true wins over unknown, so unknown OR false stays unknown.
TV tvOr(TV a, TV b)
{
    if (a == TV::T || b == TV::T)
        return TV::T;
    if (a == TV::U || b == TV::U)
        return TV::U;
    return TV::F;
}

}  // namespace

// Registers Options so that it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Options)

class SqlConformance : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    // Generated database directory, directory of the generator's CSV files, and the password read
    // from the database directory.
    QString m_db, m_csv, m_password;
    std::unique_ptr<Session> m_session;
    // Set in initTestCase and passed to both the query text and the expected rows, so both compute
    // age from the same day.
    QDate m_today;

    // An empty campus reads from the CSV root, where the catalogue tables are. Otherwise the
    // campus subdirectory and the file are found ignoring case, and a missing file aborts the run.
    CsvTable table(const QString& campus, const QString& name)
    {
        const QString dir = campus.isEmpty() ? m_csv : findNoCase(m_csv, campus);
        const QString p = findNoCase(dir, name + ".csv");
        if (p.isEmpty())
            qFatal("no CSV for %s/%s", qPrintable(campus), qPrintable(name));
        return readCsv(p);
    }

    // Returns NULL for a field the CSV marked null. An unknown column aborts the run.
    static Cell val(const CsvTable& t, int row, const QString& col)
    {
        const int c = t.col(col);
        if (c < 0)
            qFatal("no column %s", qPrintable(col));
        if (t.nulls[row][c])
            return std::nullopt;
        return t.rows[row][c];
    }

    // Expected rows of one campus, in no particular order.
    QList<QList<Cell>> expectedCampus(const QString& c, const Options& o)
    {
        // Loads the seven tables that the student query joins for this campus.
        const CsvTable ac = table(c, "AlumnosCursos"), pr = table(c, "Prospectos"), al = table(c, "Alumnos"),
                       au = table(c, "Autorizaciones"), cu = table(c, "Cursos"), es = table(c, "Especialidades"),
                       ar = table(c, "Areas");
        // Maps each key value to every row holding it. NULL keys are skipped because a NULL never
        // matches in a join.
        auto index = [](const CsvTable& t, const QString& col) {
            std::multimap<QString, int> m;
            const int k = t.col(col);
            for (int r = 0; r < t.rows.size(); ++r)
                if (!t.nulls[r][k])
                    m.emplace(t.rows[r][k], r);
            return m;
        };
        const auto prI = index(pr, "RegistroProspecto"), alI = index(al, "Registro"),
                   auI = index(au, "Autorizacion"), cuI = index(cu, "Clave"), esI = index(es, "Clave"),
                   arI = index(ar, "Clave");
        // Left join: every match, or one row of NULLs.
        auto matches = [](const std::multimap<QString, int>& idx, const Cell& k) {
            // A NULL key or a key with no match yields the single index -1, which stands for the
            // all-NULL row of a left join.
            QList<int> out;
            if (k) {
                auto range = idx.equal_range(*k);
                for (auto it = range.first; it != range.second; ++it)
                    out << it->second;
            }
            if (out.isEmpty())
                out << -1;
            return out;
        };
        // Row -1 is the unmatched side of a left join, so every column read from it is NULL.
        auto get = [](const CsvTable& t, int r, const QString& col) -> Cell {
            if (r < 0)
                return std::nullopt;
            return val(t, r, col);
        };
        auto date = [](const Cell& c) -> std::optional<QDate> {
            if (!c)
                return std::nullopt;
            return QDate::fromString(*c, Qt::ISODate);
        };
        // A NULL date compared with anything gives unknown, as in SQL.
        auto cmp = [](const std::optional<QDate>& a, const QDate& b, auto op) -> TV {
            if (!a)
                return TV::U;
            return op(*a, b) ? TV::T : TV::F;
        };
        // A NULL value is unknown for IN. Otherwise membership is tested by exact, case-sensitive
        // text.
        auto in = [](const Cell& v, const QStringList& l) -> TV {
            if (!v)
                return TV::U;
            return l.contains(*v) ? TV::T : TV::F;
        };
        QList<QList<Cell>> out;
        // The nested loops form the left joins in the query's order, taking each key from the row
        // chosen one level up. A NULL early in the chain (Autorizaciones, Cursos, Especialidades)
        // therefore gives NULL rows all the way to Areas.
        for (int r = 0; r < ac.rows.size(); ++r)
            for (int p : matches(prI, val(ac, r, "RegistroProspecto")))
                for (int a : matches(alI, val(ac, r, "RegistroAlumno")))
                    for (int z : matches(auI, val(ac, r, "Autorizacion")))
                        for (int k : matches(cuI, get(au, z, "CCurso")))
                            for (int e : matches(esI, get(cu, k, "CEspecialidad")))
                                for (int g : matches(arI, get(es, e, "CArea"))) {
                                    const auto fi = date(get(au, z, "Finicio")), ff = date(get(au, z, "FFin"));
                                    std::optional<TV> w;
                                    // w stays empty when no condition is set, which stands for no
                                    // WHERE clause, and then every joined row is kept.
                                    auto addCond = [&](TV t) { w = w ? tvAnd(*w, t) : t; };
                                    std::optional<TV> period;
                                    // Mirrors the text: the chosen period clauses are ORed, and
                                    // that result is ANDed with the rest.
                                    auto addPeriod = [&](TV t) { period = period ? tvOr(*period, t) : t; };
                                    if (o.inscritos)
                                        addPeriod(tvAnd(cmp(fi, o.from, std::greater_equal<QDate>()),
                                                        cmp(fi, o.to, std::less_equal<QDate>())));
                                    if (o.acreditados)
                                        addPeriod(tvAnd(cmp(ff, o.from, std::greater_equal<QDate>()),
                                                        cmp(ff, o.to, std::less_equal<QDate>())));
                                    if (o.atendidos)
                                        addPeriod(tvAnd(cmp(fi, o.from, std::less<QDate>()),
                                                        cmp(ff, o.to, std::greater<QDate>())));
                                    if (period)
                                        addCond(*period);
                                    if (!o.states.isEmpty())
                                        addCond(in(get(au, z, "Estado"), o.states));
                                    if (!o.statuses.isEmpty())
                                        addCond(in(val(ac, r, "Status"), o.statuses));
                                    if (!o.origins.isEmpty())
                                        addCond(in(get(au, z, "COrigen"), o.origins));
                                    if (!o.destinations.isEmpty())
                                        addCond(in(get(au, z, "CDestino"), o.destinations));
                                    // Only a true WHERE keeps the row; unknown is dropped as in
                                    // SQL. For example, a NULL Finicio makes an Inscritos-only
                                    // period unknown, so the row is dropped.
                                    if (w && *w != TV::T)
                                        continue;
                                    const auto fn = date(get(al, a, "fnacimiento"));
                                    const std::optional<QDate> basis =
                                        o.ageBasis == 0 ? fi : o.ageBasis == 1 ? ff : std::optional<QDate>(m_today);
                                    Cell edad;
                                    // Days divided by 365 as a double, or NULL when either date is
                                    // missing. For example, 7300 days gives "20".
                                    if (fn && basis)
                                        edad = fmtDouble(double(fn->daysTo(*basis)) / 365);
                                    // NHoras is passed through a double so that its text matches
                                    // the engine's number formatting.
                                    Cell horas = get(au, z, "NHoras");
                                    if (horas)
                                        horas = fmtDouble(horas->toDouble());
                                    // One expected row in the same 20-column order as the SELECT;
                                    // the last cell is the campus name for "plantel".
                                    out << QList<Cell>{val(ac, r, "RegistroAlumno"), val(ac, r, "Status"),
                                                       val(ac, r, "CEscolaridad"), val(ac, r, "Autorizacion"),
                                                       get(al, a, "fnacimiento"), edad, get(al, a, "Sexo"),
                                                       get(au, z, "CCurso"), get(au, z, "Finicio"),
                                                       get(au, z, "FFin"), get(au, z, "TipoCurso"),
                                                       get(au, z, "COrigen"), get(au, z, "CDestino"), horas,
                                                       get(pr, p, "beca"), get(cu, k, "Curso"),
                                                       get(es, e, "Especialidad"), get(es, e, "Clave"),
                                                       get(ar, g, "Area"), Cell(c)};
                                }
        return out;
    }

    // Turns an engine value into the CSV's spelling: dates in ISO form, Float and Currency through
    // fmtDouble, anything else via toString. An invalid or null value becomes NULL.
    static Cell queryCell(const Query& q, int r, int c)
    {
        const QVariant v = q.value(r, c);
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        switch (q.field(c).type) {
        case FieldType::Date: return v.toDate().toString(Qt::ISODate);
        case FieldType::Float:
        case FieldType::Currency: return fmtDouble(v.toDouble());
        default: return v.toString();
        }
    }

private slots:
    // Generates three campuses with 600 enrolments plus CSV copies, using a fixed --today. The
    // test is skipped when the generator is not built, and the generator gets up to 120 s.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.filePath("db");
        m_csv = m_tmp.filePath("csv");
        const QString gen = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
        if (!QFile::exists(gen))
            QSKIP("make-demo-db is not built");
        QProcess p;
        p.start(gen, {m_db, "--campuses", "3", "--enrolments", "600", "--csv", m_csv, "--today", "2018-12-31"});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        // The generator leaves the password in a .password file inside the database directory. It
        // is trimmed and added to the session.
        QFile pw(m_db + "/.password");
        QVERIFY(pw.open(QIODevice::ReadOnly));
        // Each Query in this test finds the session through the name "MiSesion". The session's
        // net-file and private directories are the temporary directory.
        m_session = std::make_unique<Session>("MiSesion");
        m_session->setNetFileDir(m_tmp.path());
        m_session->setPrivateDir(m_tmp.path());
        m_session->open();
        m_password = QString::fromUtf8(pw.readAll()).trimmed();
        m_session->addPassword(m_password);
        // The real current date, not the generator's --today.
        m_today = QDate::currentDate();
    }

    void catalogue()
    {
        // Catalogue query: Planteles left-joined to UVHG's Municipios on the two-column key
        // (CEstado, CMunicipio).
        Query q;
        q.setSessionName("MiSesion");
        q.setDatabaseName(m_db);
        q.setSql({"Select", " Planteles.ClaveCorta ", ",Planteles.Clave", ",Planteles.CTipo", ",Municipios.Municipio",
                  "From Planteles",
                  "Left Join \"UVHG\\Municipios\" on (Planteles.CEstado=Municipios.CEstado)and(Planteles.CMunicipio="
                  "Municipios.Clave)",
                  "Order By Clave"});
        q.open();
        // Field names come out without their table prefix.
        QCOMPARE(q.fieldCount(), 4);
        QCOMPARE(q.field(0).name, QString("ClaveCorta"));
        QCOMPARE(q.field(1).name, QString("Clave"));
        QCOMPARE(q.field(2).name, QString("CTipo"));
        QCOMPARE(q.field(3).name, QString("Municipio"));

        // Expected rows come from the CSVs. When several municipalities match, the last match
        // wins; when none matches, the value is "<NULL>".
        const CsvTable pl = table(QString(), "Planteles"), mu = table("UVHG", "Municipios");
        QStringList expected;
        for (int r = 0; r < pl.rows.size(); ++r) {
            QString muni = "<NULL>";
            for (int m = 0; m < mu.rows.size(); ++m)
                if (val(mu, m, "CEstado") == val(pl, r, "CEstado") && val(mu, m, "Clave") == val(pl, r, "CMunicipio"))
                    muni = *val(mu, m, "Municipio");
            // The key starts with Clave, so sorting the expected keys orders them by Clave first.
            expected << *val(pl, r, "Clave") + "|" + *val(pl, r, "ClaveCorta") + "|" + *val(pl, r, "CTipo") + "|" + muni;
        }
        expected.sort();
        QStringList got;
        for (int r = 0; r < q.rowCount(); ++r)
            got << key({queryCell(q, r, 1), queryCell(q, r, 0), queryCell(q, r, 2), queryCell(q, r, 3)});
        QCOMPARE(got, expected);  // one row per campus, ordered by Clave
        QVERIFY(got.join("\n").contains("<NULL>"));  // the campus whose municipality is unknown

        // The walk the filter window makes.
        QStringList claves;
        // The lowercase "clave" relies on field lookup ignoring case.
        for (q.first(); !q.eof(); q.next())
            claves << q.asString("clave");
        QCOMPARE(claves.size(), pl.rows.size());
        // locate must match "UVHG" from "uvhg" and move the current row onto it, which the next
        // asString reads.
        QVERIFY(q.locate("ClaveCorta", "uvhg"));
        QCOMPARE(q.asString("ClaveCorta"), QString("UVHG"));
    }

    void studentQuery_data()
    {
        QTest::addColumn<Options>("o");
        const QStringList all{"UVHG", "MORE", "TLAX"};
        // Campus keys for origin and destination, from the catalogue's CSV.
        const CsvTable pl = table(QString(), "Planteles");
        QStringList claves;
        for (int r = 0; r < pl.rows.size(); ++r)
            claves << *val(pl, r, "Clave");
        claves.sort();
        Options o;
        o.from = QDate(2017, 1, 1);
        o.to = QDate(2017, 6, 30);
        o.campuses = {"UVHG"};
        QTest::newRow("start-up filter, one campus") << o;
        o.campuses = all;
        QTest::newRow("start-up filter, three campuses with UNION") << o;
        // Each variant copies an earlier Options and changes only the fields set below.
        Options a = o;
        a.inscritos = false;
        a.acreditados = true;
        a.ageBasis = 1;
        a.sep = '-';
        a.campuses = {"TLAX", "UVHG"};
        QTest::newRow("Acreditados, age at the end, '-' dates") << a;
        Options t = o;
        t.acreditados = t.atendidos = true;
        t.ageBasis = 2;
        t.sep = '.';
        t.from = QDate(2016, 11, 15);
        t.to = QDate(2017, 2, 14);
        QTest::newRow("Atendidos with the other two, age today, '.' dates") << t;
        Options n = o;
        n.inscritos = false;
        n.states.clear();
        n.statuses.clear();
        n.campuses = {"MORE", "UVHG"};
        // With Inscritos off, both lists empty and no origins or destinations, the query has no
        // WHERE.
        QTest::newRow("no condition at all") << n;
        Options od = o;
        od.inscritos = true;
        od.acreditados = true;
        // The lists include CANCELADO, which is not in the default states.
        od.states = {"CANCELADO", "ACTIVO", "TERMINADO"};
        od.statuses = {"BAJA", "CURSO", "NO ACREDITADO"};
        // Origins are keys 0–1 and destinations keys 1–2, so one key is in both lists.
        od.origins = claves.mid(0, 2);
        od.destinations = claves.mid(1, 2);
        od.from = QDate(2016, 1, 1);
        od.to = QDate(2018, 12, 31);
        QTest::newRow("origin and destination, other lists") << od;
        // Built from the no-condition variant, so the destination test is the only condition.
        Options d = n;
        d.destinations = claves.mid(2, 1);
        d.campuses = all;
        QTest::newRow("destination only") << d;
    }

    void studentQuery()
    {
        QFETCH(Options, o);
        Query q;
        q.setSessionName("MiSesion");
        q.setDatabaseName(m_db);
        // The same m_today feeds the query text and the expected Edad.
        const QStringList lines = studentQueryText(o, m_today);
        q.setSql(lines);
        // A query that fails to open fails the test, reporting the error followed by the whole SQL
        // text.
        try {
            q.open();
        } catch (const Error& e) {
            QFAIL(qPrintable(e.message() + "\n" + lines.join("\n")));
        }
        const QStringList names{"registroAlumno", "Status", "CEscolaridad", "Autorizacion", "fnacimiento", "Edad",
                                "Sexo", "CCurso", "Finicio", "FFin", "TipoCurso", "COrigen", "CDestino", "NHoras",
                                "beca", "Curso", "Especialidad", "ClaveEspecialidad", "Area", "plantel"};
        QCOMPARE(q.fieldCount(), 20);
        // Names are compared ignoring case, because the SELECT spells some of them differently,
        // such as registroAlumno.
        for (int c = 0; c < 20; ++c)
            QCOMPARE(q.field(c).name.toLower(), names[c].toLower());
        QCOMPARE(q.field(4).type, FieldType::Date);
        QCOMPARE(q.field(5).type, FieldType::Float);
        QCOMPARE(q.field(8).type, FieldType::Date);
        QCOMPARE(q.field(19).type, FieldType::Text);
        // Columns whose type differs from campus to campus: the common type of
        // the campuses' fields.
        const std::pair<int, std::pair<const char*, const char*>> varying[] = {
            {0, {"AlumnosCursos", "RegistroAlumno"}}, {2, {"AlumnosCursos", "CEscolaridad"}},
            {10, {"Autorizaciones", "TipoCurso"}}, {13, {"Autorizaciones", "NHoras"}},
            {17, {"Especialidades", "Clave"}}};
        // The expected type folds unionType over the campuses' stored field types in the listed
        // order. The column name is appended so that a failure shows which column differs.
        for (const auto& [column, source] : varying) {
            std::optional<FieldType> t;
            for (const QString& c : o.campuses) {
                const FieldType f = test::storedType(QDir(m_db).filePath(c), QLatin1String(source.first),
                                                     QLatin1String(source.second), m_password);
                t = t ? test::unionType(*t, f) : f;
            }
            QCOMPARE(fieldTypeName(q.field(column).type) + " " + q.field(column).name,
                     fieldTypeName(*t) + " " + q.field(column).name);
        }

        // Per campus, in the order of the text: the rows sorted by Autorizacion,
        // the same multiset as computed from the CSV (without repeats when there is a UNION).
        const bool unionDistinct = o.campuses.size() > 1;
        // r walks the query rows across campuses. Each campus's block is the run of rows whose
        // plantel equals that campus, in the order of o.campuses.
        int r = 0;
        int total = 0;
        for (const QString& c : o.campuses) {
            QList<QList<Cell>> exp = expectedCampus(c, o);
            QStringList expKeys;
            for (const auto& row : exp)
                expKeys << key(row);
            // Duplicates are removed per campus only. Rows from different campuses differ in
            // plantel, so UNION cannot merge them.
            if (unionDistinct)
                expKeys.removeDuplicates();
            expKeys.sort();
            QStringList got;
            QString lastAut;
            while (r < q.rowCount() && q.value(r, 19).toString() == c) {
                QList<Cell> row;
                for (int k = 0; k < 20; ++k)
                    row << queryCell(q, r, k);
                // Autorizacion must not decrease, comparing as text, with NULL taken as an empty
                // string and so allowed only before any other value.
                const QString aut = row[3].value_or(QString());
                QVERIFY2(aut >= lastAut, "rows are not in Autorizacion order");
                lastAut = aut;
                got << key(row);
                ++r;
            }
            got.sort();
            QCOMPARE(got.size(), expKeys.size());
            QCOMPARE(got, expKeys);
            total += got.size();
        }
        // Matching the total proves there are no rows after the last campus block, such as rows
        // with an unexpected plantel.
        QCOMPARE(q.rowCount(), total);
        // Every data row with at least one campus must return some rows from the generated data.
        QVERIFY(total > 0 || o.campuses.isEmpty());
    }
};

// Builds a main that runs the private slots without a GUI application.
QTEST_GUILESS_MAIN(SqlConformance)
#include "sql_conformance.moc"
