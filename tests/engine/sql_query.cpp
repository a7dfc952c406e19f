// Sessions and queries over real Paradox files: the query component's
// behaviour, table lookup, the table cache, passwords, and queries over the
// real tables of the corpus (expected values read with the Paradox reader).
#include "engine/paradox.h"
#include "engine/query.h"
#include "engine/runcontrol.h"
#include "engine/session.h"
#include "engine/sessionprivate.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

using namespace cribanel;

namespace {

const QString kCorpus = QStringLiteral(CRIBANEL_CORPUS_DIR);

// name -> size and modification time of every file below dir.
QMap<QString, QString> snapshot(const QString& dir)
{
    QMap<QString, QString> m;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        m.insert(it.filePath(), QString::number(it.fileInfo().size()) + "@"
                                    + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch()));
    }
    return m;
}

QList<std::vector<QVariant>> readAll(const QString& path, const QStringList& pw = {})
{
    auto t = paradox::Table::open(path, pw);
    QList<std::vector<QVariant>> rows;
    std::vector<QVariant> row;
    while (t->readNext(row))
        rows << row;
    return rows;
}

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

}  // namespace

class SqlQuery : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_db;
    QString m_password;
    std::unique_ptr<Session> m_session;

    // Builds an unopened query bound to the "Pruebas" session and, by default, to the generated
    // database. The text is split on newlines so that each line becomes one SQL line, which is
    // what gives errors their line numbers.
    std::unique_ptr<Query> query(const QString& text, const QString& dir = QString())
    {
        auto q = std::make_unique<Query>();
        q->setSessionName("Pruebas");
        q->setDatabaseName(dir.isEmpty() ? m_db : dir);
        q->setSql(text.split('\n'));
        return q;
    }

private slots:
    // Runs the generator once for the whole class with fixed campus and enrolment counts and a
    // fixed "today". This is why later tests can expect exact figures, such as three rows in
    // Planteles. If the generator is not built, every test in the class is skipped.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.filePath("db");
        const QString gen = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
        if (!QFile::exists(gen))
            QSKIP("make-demo-db is not built");
        QProcess p;
        p.start(gen, {m_db, "--campuses", "3", "--enrolments", "300", "--today", "2018-12-31"});
        // The generator gets up to two minutes before the test fails.
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QFile pw(m_db + "/.password");
        QVERIFY(pw.open(QIODevice::ReadOnly));
        // The generator writes the password to a hidden file. Trimming drops the trailing newline,
        // which would otherwise make the password wrong.
        m_password = QString::fromUtf8(pw.readAll()).trimmed();
        m_session = std::make_unique<Session>("Pruebas");
        // The private directory is set before open(). sessionsByName shows that opening a session
        // whose private directory does not exist throws.
        m_session->setPrivateDir(m_tmp.path());
        m_session->open();
        m_session->addPassword(m_password);
        m_session->addPassword("123");  // the corpus's encrypted tables
    }

    // Session::find ignores letter case ("pruebas" finds "Pruebas") and finds a session only once
    // it is opened. A query that names a session that is not open fails on open() with a message
    // naming that session, and stays closed.
    void sessionsByName()
    {
        QCOMPARE(Session::find("pruebas"), m_session.get());
        Session closed("Cerrada");
        QCOMPARE(Session::find("Cerrada"), nullptr);
        Session bad("Mala");
        bad.setPrivateDir(m_tmp.filePath("no-existe"));
        QVERIFY_THROWS_EXCEPTION(Error, bad.open());
        Query q;
        q.setSessionName("Cerrada");
        q.setDatabaseName(m_db);
        q.setSql({"select * from Planteles"});
        try {
            q.open();
            QFAIL("opened without a session");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QString("La sesión \"Cerrada\" no existe o no está abierta"));
        }
        QVERIFY(!q.isOpen());
    }

    void cursorFieldsAndNotifications()
    {
        // The computed column x (CMunicipio * 1.5) is typed Float. ClaveCorta is a four-character
        // Text field and CEstado is a SmallInt.
        auto q = query("select ClaveCorta, CEstado, Nombre, CMunicipio * 1.5 as x from Planteles order by ClaveCorta");
        // Counts reset notifications across opens, closes and text changes to check exactly when
        // they fire.
        QSignalSpy resets(q.get(), &DataSet::reset);
        q->open();
        QVERIFY(q->isOpen());
        // One open emits exactly one reset.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(q->rowCount(), 3);
        QCOMPARE(q->fieldCount(), 4);
        QCOMPARE(q->field(0).type, FieldType::Text);
        QCOMPARE(q->field(0).size, 4);
        QCOMPARE(q->field(1).type, FieldType::SmallInt);
        QCOMPARE(q->field(3).type, FieldType::Float);
        QStringList codes;
        // Field names are looked up without regard to letter case, so "claveCORTA" reads
        // ClaveCorta.
        for (q->first(); !q->eof(); q->next())
            codes << q->asString("claveCORTA");
        QCOMPARE(codes.size(), 3);
        QVERIFY(std::is_sorted(codes.begin(), codes.end()));
        q->first();
        QVERIFY(q->asInteger("CEstado") > 0);
        QVERIFY(q->asFloat("x") > 0);
        // locate ignores case; bookmarks come back to a row.
        QVERIFY(q->locate("ClaveCorta", codes[1].toLower()));
        // recNo is zero-based: the second code sits at record 1.
        QCOMPARE(q->recNo(), 1);
        const int mark = q->bookmark();
        q->first();
        q->gotoBookmark(mark);
        QCOMPARE(q->asString("ClaveCorta"), codes[1]);
        // A locate that finds nothing leaves the cursor on the row it was on.
        QVERIFY(!q->locate("ClaveCorta", "NADA"));
        QCOMPARE(q->recNo(), 1);
        // Suspended notifications: one reset when resumed.
        q->disableControls();
        q->close();
        q->setSql({"select ClaveCorta from Planteles"});
        q->open();
        // While controls are disabled, the open emits no reset.
        QCOMPARE(resets.count(), 1);
        q->enableControls();
        // Re-enabling emits a single reset for everything done while controls were suspended.
        QCOMPARE(resets.count(), 2);
        // Changing the text closes the query.
        q->setSql({"select Clave from Planteles"});
        QVERIFY(!q->isOpen());
        // Closing because of the new text emits its own reset, and a closed query reports no rows.
        QCOMPARE(resets.count(), 3);
        QCOMPARE(q->rowCount(), 0);
    }

    void nullsReadAsEmptyZero()
    {
        // The left join null-extends the Prospectos columns of enrolments that have no prospect.
        // The WHERE keeps only those rows, so beca is NULL on every row returned.
        auto q = query("select AlumnosCursos.Status, Prospectos.beca, Alumnos.fnacimiento from \"UVHG\\AlumnosCursos\" "
                       "left join \"UVHG\\Prospectos\" on Prospectos.RegistroProspecto = AlumnosCursos.RegistroProspecto "
                       "left join \"UVHG\\Alumnos\" on Alumnos.Registro = AlumnosCursos.RegistroAlumno "
                       "where Prospectos.beca is null");
        q->open();
        QVERIFY(q->rowCount() > 0);  // the generator leaves some enrolments without a prospect
        q->first();
        // The typed accessors turn NULL into an empty string, 0 and 0.0, while value() still
        // reports the raw NULL (row 0, column 1 is beca).
        QCOMPARE(q->asString("beca"), QString());
        QCOMPARE(q->asInteger("beca"), 0);
        QCOMPARE(q->asFloat("beca"), 0.0);
        QVERIFY(isNull(q->value(0, 1)));
    }

    void invalidTextLeavesQueryClosed()
    {
        auto q = query("select ClaveCorta from Planteles");
        q->open();
        q->setSql({"select", "ClaveCorta c", "Planteles"});
        try {
            q->open();
            QFAIL("accepted");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QString("Error de sintaxis en la línea 3, columna 1: se esperaba FROM"));
            // Line numbers are one-based and count the elements of the list passed to setSql.
            QCOMPARE(e.line(), 3);
        }
        QVERIFY(!q->isOpen());
    }

    // An empty error means the table must open and count(*) must be positive. Otherwise the
    // expected text is only a prefix, because the message goes on to name directories that depend
    // on where the database was generated.
    void tableLookup_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("error");
        // Backslash separates folder and table, and files are found regardless of their letter
        // case.
        QTest::newRow("upper-case files") << "select count(*) from \"tlax\\alumnos\"" << "";
        // Forward slashes and an explicit .db extension are accepted as well.
        QTest::newRow("lower-case files, slash, extension") << "select count(*) from \"more/ALUMNOSCURSOS.db\"" << "";
        QTest::newRow("bare name below the directory") << "select count(*) from planteles" << "";
        QTest::newRow("missing table") << "select * from \"UVHG\\Alumnas\""
                                       << "No existe la tabla \"UVHG\\Alumnas\" (se buscó en ";
        QTest::newRow("missing folder") << "select * from \"XXXX\\Alumnos\""
                                        << "No existe la tabla \"XXXX\\Alumnos\" (no existe la carpeta \"XXXX\" en ";
        // Names are taken exactly as written, letter case aside: a blank
        // before or after a folder or a table name is part of the name.
        QTest::newRow("letter case aside") << "select count(*) from \"uvhg\\aLUMNOS.Db\"" << "";
        QTest::newRow("blank before the folder")
            << "select * from \" UVHG\\Alumnos\""
            << "No existe la tabla \" UVHG\\Alumnos\" (no existe la carpeta \" UVHG\" en ";
        QTest::newRow("blank after the folder")
            << "select * from \"UVHG \\Alumnos\""
            << "No existe la tabla \"UVHG \\Alumnos\" (no existe la carpeta \"UVHG \" en ";
        QTest::newRow("blank before the name") << "select * from \"UVHG\\ Alumnos\""
                                               << "No existe la tabla \"UVHG\\ Alumnos\" (se buscó en ";
        QTest::newRow("blank after the name") << "select * from \"UVHG\\Alumnos \""
                                              << "No existe la tabla \"UVHG\\Alumnos \" (se buscó en ";
        QTest::newRow("blank after the extension") << "select * from \"UVHG\\Alumnos.DB \""
                                                   << "No existe la tabla \"UVHG\\Alumnos.DB \" (se buscó en ";
        QTest::newRow("blank before a bare name") << "select * from \" Planteles\""
                                                  << "No existe la tabla \" Planteles\" (se buscó en ";
        // An absolute path to a table inside the generated database, written without extension.
        const QString absoluta = QDir(m_db).filePath("UVHG/Alumnos");
        QTest::newRow("absolute path") << QString("select count(*) from \"%1\"").arg(absoluta) << "";
        // A blank before an absolute path turns the leading " " into a folder name of its own,
        // which then does not exist.
        QTest::newRow("blank before an absolute path")
            << QString("select * from \" %1\"").arg(absoluta)
            << QString("No existe la tabla \" %1\" (no existe la carpeta \" \" en ").arg(absoluta);
    }

    // Runs one lookup row. An open that succeeds while an error was expected fails with
    // "accepted". An Error thrown when none was expected fails showing the actual message.
    void tableLookup()
    {
        QFETCH(QString, sql);
        QFETCH(QString, error);
        auto q = query(sql);
        try {
            q->open();
            QVERIFY2(error.isEmpty(), "accepted");
            QVERIFY(q->value(0, 0).toLongLong() > 0);
        } catch (const Error& e) {
            QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
        }
    }

    void filesDifferingOnlyInCase()
    {
        // Two copies of the same table whose names differ only in case. A lookup for "dup" must
        // refuse to choose and name both files.
        QTemporaryDir dir;
        const QString src = paradox::findFileNoCase(m_db, "Planteles.DB");
        QVERIFY(QFile::copy(src, dir.filePath("Dup.DB")));
        QVERIFY(QFile::copy(src, dir.filePath("DUP.db")));
        auto q = query("select * from dup", dir.path());
        try {
            q->open();
            QFAIL("accepted");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains("Dup.DB") && e.message().contains("DUP.db"), qPrintable(e.message()));
        }
    }

    // A table is read once and reused while its file is unchanged; a changed
    // file is read again on the next open. Nothing is written beside the tables.
    void cacheAndNoWrites()
    {
        QTemporaryDir dir;
        const QString other = dir.filePath("other");
        QProcess p;
        // A second, one-campus database with its own seed. Its Planteles holds one row instead of
        // three, so a reread of the replaced file shows up in the count.
        p.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"), {other, "--campuses", "1", "--enrolments", "50", "--seed", "7", "--today", "2018-12-31"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString target = dir.filePath("P.DB");
        QVERIFY(QFile::copy(paradox::findFileNoCase(m_db, "Planteles.DB"), target));
        // Taken before any query runs, so the later comparison covers every file the session might
        // have created or touched in the directory.
        const auto before = snapshot(dir.path());

        // A separate session, so that its load counter and cache reflect only the queries run
        // here.
        Session s("Cache");
        s.open();
        s.addPassword(m_password);
        // Each call builds a new Query. Reuse of the table therefore has to come from the
        // session's cache, not from the query.
        auto run = [&]() {
            Query q;
            q.setSessionName("Cache");
            q.setDatabaseName(dir.path());
            q.setSql({"select count(*) from P"});
            q.open();
            return q.value(0, 0).toLongLong();
        };
        QCOMPARE(run(), 3);
        QCOMPARE(s.d()->loads, 1);
        QCOMPARE(run(), 3);
        // The second run finds the table in the cache: still one load.
        QCOMPARE(s.d()->loads, 1);
        QCOMPARE(snapshot(dir.path()), before);

        // Replace the file with the one-campus catalogue.
        QVERIFY(QFile::remove(target));
        QVERIFY(QFile::copy(paradox::findFileNoCase(other, "Planteles.DB"), target));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Moving the modification time a minute ahead makes it differ from the time seen at the
        // first load, whatever time the copy left on the file.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        f.close();
        // The new file holds one campus, and the session loads it a second time.
        QCOMPARE(run(), 1);
        QCOMPARE(s.d()->loads, 2);
    }

    // A cancelled run stops while it reads a table or while SQLite runs the
    // query, leaves no half-read table behind, and the same query then runs
    // in full. The reports say which table is read and when the query runs.
    void cancelStopsTheRun_data()
    {
        QTest::addColumn<QString>("at");  // the report on which the run is cancelled
        QTest::addColumn<int>("loadsAfterCancel");
        // Cancelling while the table is read leaves nothing loaded. Cancelling once SQLite runs
        // comes after the single table was fully loaded.
        QTest::newRow("reading") << "Leyendo" << 0;
        QTest::newRow("running") << "Ejecutando" << 1;
    }
    // The run is cancelled from inside the report callback, at the first report that starts with
    // the row's prefix.
    void cancelStopsTheRun()
    {
        QFETCH(QString, at);
        QFETCH(int, loadsAfterCancel);
        Session s("Cancelable");
        s.open();
        s.addPassword(m_password);
        // A cross join of three copies: millions of steps for SQLite.
        const QString text = "select count(*) from \"UVHG\\AlumnosCursos\" a, \"uvhg/alumnoscursos\" b,\n"
                             "\"UVHG\\AlumnosCursos\" c";
        Query q;
        q.setSessionName("Cancelable");
        q.setDatabaseName(m_db);
        // prepare() yields a run that is executed separately under a RunControl, unlike open().
        std::unique_ptr<QueryRun> run = q.prepare(text.split('\n'));
        RunControl control;
        QStringList reports;
        control.onReport = [&](const QString& r) {
            reports << r;
            if (r.startsWith(at))
                control.cancel();
        };
        {
            // The block ends the scope before the query is opened again, so the later full run is
            // not tied to this control.
            RunScope scope(control);
            QVERIFY_THROWS_EXCEPTION(Cancelled, run->execute());
        }
        QCOMPARE(reports.first(), QStringLiteral("Leyendo UVHG\\AlumnosCursos… 1 de 1 tabla"));
        QVERIFY(reports.last().startsWith(at));
        QCOMPARE(s.d()->loads, loadsAfterCancel);
        // The number of cached tables equals the number of loads. A read that was cancelled leaves
        // no table in the cache.
        QCOMPARE(s.d()->tables.size(), loadsAfterCancel);
        QVERIFY(!q.isOpen());

        const qint64 n = readAll(paradox::findFileNoCase(m_db + "/UVHG", "AlumnosCursos.DB"), {m_password}).size();
        // More than 50 rows makes the cross join long enough to be caught while running. For
        // example, 300 rows give 27,000,000 combinations.
        QVERIFY(n > 50);
        q.setSql(text.split('\n'));
        q.open();
        QCOMPARE(q.value(0, 0).toLongLong(), n * n * n);
        // In the "reading" case the table is loaded now for the first time. In the "running" case
        // the cached copy is reused. Either way the total is one load.
        QCOMPARE(s.d()->loads, 1);
    }

    void passwords()
    {
        const QString enc = QStringLiteral("select count(*) from \"UVHG\\Alumnos\"");
        // A session with no passwords, so every open of the encrypted table goes through the
        // provider.
        Session s("SinClave");
        s.open();
        QStringList answers;   // what the user types, in turn; "" gives up
        QList<int> attempts;   // the attempt numbers the session asked with
        s.setPasswordProvider([&](const QString& table, int attempt) {
            // QCOMPARE returns from the function it sits in on failure. Wrapping it in a lambda
            // that returns void keeps the provider able to return a QString.
            [&] { QCOMPARE(table, QString("UVHG\\Alumnos")); }();
            attempts << attempt;
            // Once the scripted answers run out, the provider returns an empty string, which
            // declines.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
        auto run = [&]() {
            Query q;
            q.setSessionName("SinClave");
            q.setDatabaseName(m_db);
            q.setSql({enc});
            q.open();
            return q.value(0, 0).toLongLong();
        };
        // Declined; wrong three times; wrong then declined. The message tells
        // which, and points at no place in a query the user may never have seen.
        const QString protegida = QStringLiteral("La tabla \"UVHG\\Alumnos\" está protegida con contraseña");
        const QString incorrecta = QStringLiteral("La contraseña de la tabla \"UVHG\\Alumnos\" no es correcta.");
        // Each case gives the answers typed, the attempt numbers the session must ask with, and
        // the resulting message. In the second case the correct fourth answer is never read,
        // because asking stops after attempt 3.
        const struct {
            QStringList typed;
            QList<int> asked;
            QString message;
        } cases[] = {
            {{QString()}, {1}, protegida},
            {{"wrong1", "wrong2", "wrong3", m_password}, {1, 2, 3}, incorrecta},
            {{"wrong1", QString()}, {1, 2}, incorrecta},
        };
        for (const auto& c : cases) {
            answers = c.typed;
            attempts.clear();
            try {
                run();
                QFAIL("opened without the password");
            } catch (const Error& e) {
                QCOMPARE(e.message(), c.message);
                QCOMPARE(e.line(), 0);
                QVERIFY(!e.message().contains(m_password));
            }
            QCOMPARE(attempts, c.asked);
        }
        // Failed or declined attempts add no password to the session.
        QVERIFY(s.passwords().isEmpty());
        // Wrong, then right: the table opens and the password joins the session.
        answers = QStringList{"wrong1", m_password};
        attempts.clear();
        QVERIFY(run() > 0);
        QCOMPARE(attempts, (QList<int>{1, 2}));
        QCOMPARE(s.passwords(), QStringList{m_password});
        // No more asking.
        attempts.clear();
        QVERIFY(run() > 0);
        // The password kept by the session opens the table without asking.
        QVERIFY(attempts.isEmpty());
    }

    // ------------------------------------------------------------ real tables
    void corpusJoins()
    {
        const QString dir = kCorpus + "/paradoxdriver/mtdemo";
        if (!QDir(dir).exists())
            QSKIP("the corpus of real Paradox tables is absent");
        // Expected values come from reading both files directly with the Paradox reader,
        // independent of the SQL engine.
        const auto customers = readAll(paradox::findFileNoCase(dir, "CUSTOMER.DB"));
        const auto rentals = readAll(paradox::findFileNoCase(dir, "RENTAL.DB"));
        // Expected: inner join on the customer number, and customers without rentals.
        QStringList expected;
        QSet<qint64> withRentals;
        for (const auto& r : rentals)
            for (const auto& c : customers)
                if (!isNull(r[1]) && !isNull(c[0]) && r[1].toDouble() == c[0].toDouble()) {
                    expected << c[1].toString() + "|" + r[3].toString();
                    withRentals.insert(c[0].toLongLong());
                }
        // Both lists are sorted because the join has no ORDER BY, so only the set of rows can be
        // compared.
        expected.sort();
        // "./rental" exercises a relative path, in lower case, to RENTAL.DB.
        auto q = query("select c.\"Last Name\", r.\"Film Title\" from CUSTOMER c inner join \"./rental\" r "
                       "on r.\"Customer #\" = c.\"Customer #\"",
                       dir);
        q->open();
        QStringList got;
        for (int i = 0; i < q->rowCount(); ++i)
            got << q->value(i, 0).toString() + "|" + q->value(i, 1).toString();
        got.sort();
        QCOMPARE(got, expected);
        // A non-empty result keeps the comparison from passing on two empty lists.
        QVERIFY(!got.isEmpty());

        // Customers whose number matched no rental. The left join with a NULL film title must
        // count the same rows.
        int lonely = 0;
        for (const auto& c : customers)
            lonely += !withRentals.contains(c[0].toLongLong());
        auto l = query("select count(*) from CUSTOMER left join RENTAL on RENTAL.\"Customer #\" = CUSTOMER.\"Customer #\" "
                       "where RENTAL.\"Film Title\" is null",
                       dir);
        l->open();
        QCOMPARE(l->value(0, 0).toLongLong(), lonely);
    }

    void corpusNulls()
    {
        const QString dir = kCorpus + "/paradoxdriver/fields";
        if (!QDir(dir).exists())
            QSKIP("the corpus of real Paradox tables is absent");
        // Column 1 of long.db is the LONG field counted by the query.
        const auto rows = readAll(paradox::findFileNoCase(dir, "long.db"));
        int nulls = 0;
        for (const auto& r : rows)
            nulls += isNull(r[1]);
        // The table must hold some NULLs, or count(LONG) would not differ from count(*).
        QVERIFY(nulls > 0);
        auto q = query("select count(*), count(LONG), sum(LONG) from long", dir);
        q->open();
        QCOMPARE(q->value(0, 0).toLongLong(), rows.size());
        QCOMPARE(q->value(0, 1).toLongLong(), rows.size() - nulls);
        auto n = query("select Id from long where LONG is null", dir);
        n->open();
        QCOMPARE(n->rowCount(), nulls);
        QVERIFY(isNull(n->value(-1, 0)));
    }

    // Every field type of a table that holds them all, in the result and in WHERE.
    void corpusEveryType()
    {
        const QString dir = kCorpus + "/Rparadox";
        if (!QDir(dir).exists())
            QSKIP("the corpus of real Paradox tables is absent");
        const QString path = paradox::findFileNoCase(dir, "TypSammlung.DB");
        auto table = paradox::Table::open(path);
        const auto fields = table->fields();
        const auto rows = readAll(path);
        for (size_t f = 0; f < fields.size(); ++f) {
            const QString name = fields[f].name;
            QString quotedName = name;
            // Double quotes inside a field name are doubled to fit inside a quoted SQL identifier.
            quotedName.replace('"', "\"\"");
            // Result: the values and the type of the field.
            auto q = query(QString("select T.\"%1\" from TypSammlung T").arg(quotedName), dir);
            q->open();
            // The result column must carry the same type that the reader reports for the field.
            QCOMPARE(q->field(0).type, fields[f].valueType);
            QCOMPARE(q->rowCount(), rows.size());
            for (int r = 0; r < rows.size(); ++r) {
                const QVariant want = rows[r][f], got = q->value(r, 0);
                QCOMPARE(isNull(got), isNull(want));
                if (!isNull(want))
                    QVERIFY2(got == want || got.toString() == want.toString(),
                             qPrintable(name + ": " + got.toString() + " / " + want.toString()));
            }
            // WHERE: equality with a constant of the first non-NULL value.
            int first = -1;
            for (int r = 0; r < rows.size() && first < 0; ++r)
                if (!isNull(rows[r][f]))
                    first = r;
            // Fields with no non-NULL value, and Binary fields, get no WHERE check.
            if (first < 0 || fields[f].valueType == FieldType::Binary)
                continue;
            const QVariant v = rows[first][f];
            QString lit;
            switch (fields[f].valueType) {
            case FieldType::Text:
            // Single quotes are doubled inside SQL string literals.
            case FieldType::Memo: lit = "'" + v.toString().replace("'", "''") + "'"; break;
            case FieldType::SmallInt:
            case FieldType::Integer: lit = QString::number(v.toLongLong()); break;
            case FieldType::Float:
            // Seventeen significant digits are enough for the double to read back exactly.
            case FieldType::Currency: lit = QString::number(v.toDouble(), 'g', 17); break;
            case FieldType::Boolean: lit = v.toBool() ? "TRUE" : "FALSE"; break;
            case FieldType::Date:
                // Dates before year 1 get no literal, and the field is skipped.
                if (v.toDate().year() < 1)
                    continue;
                // For example, 8 February 2018 becomes '02/08/2018'.
                lit = "'" + v.toDate().toString("MM/dd/yyyy") + "'";
                break;
            case FieldType::Time: lit = "'" + v.toTime().toString("HH:mm:ss.zzz") + "'"; break;
            case FieldType::Timestamp:
                if (v.toDateTime().date().year() < 1)
                    continue;
                lit = "'" + v.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz") + "'";
                break;
            case FieldType::Binary: continue;
            }
            int expected = 0;
            for (const auto& r : rows)
                expected += !isNull(r[f]) && r[f] == v;
            auto w = query(QString("select count(*) from TypSammlung T where T.\"%1\" = %2").arg(quotedName, lit), dir);
            try {
                w->open();
            } catch (const Error& e) {
                // A query that fails to open fails the test with the engine's message.
                QFAIL(qPrintable(e.message()));
            }
            QVERIFY2(w->value(0, 0).toLongLong() == expected, qPrintable(name + " = " + lit));
        }
    }

    void corpusEncrypted()
    {
        const QString dir = kCorpus + "/paradoxdriver/encrypt";
        if (!QDir(dir).exists())
            QSKIP("the corpus of real Paradox tables is absent");
        // "123" opens the encrypted table for the reader. The query relies on the same password
        // having been added to the Pruebas session in initTestCase.
        const auto rows = readAll(paradox::findFileNoCase(dir, "encrypted.db"), {"123"});
        auto q = query("select Id, Text from encrypted where Id >= 2 order by Id desc", dir);
        q->open();
        QStringList got, expected;
        for (int r = 0; r < q->rowCount(); ++r)
            got << q->value(r, 0).toString() + "|" + q->value(r, 1).toString();
        for (const auto& r : rows)
            if (r[0].toLongLong() >= 2)
                expected.prepend(r[0].toString() + "|" + r[1].toString());
        QCOMPARE(got, expected);
        // LIKE over a memo field of an encrypted table must still find text.
        auto m = query("select count(*) from encryptedmemo where TEXT like '%PARADOX%'", dir);
        m->open();
        QVERIFY(m->value(0, 0).toLongLong() > 0);
    }
};

// A QCoreApplication without a GUI, which QProcess and QSignalSpy rely on.
QTEST_GUILESS_MAIN(SqlQuery)
#include "sql_query.moc"
