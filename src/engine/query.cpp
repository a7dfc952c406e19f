/*
 * Runs Local SQL text in a session and exposes its result as a DataSet. open() goes through three
 * steps. prepare() copies the session, directory and text into a QueryRun. QueryRun::execute()
 * translates the text with a SessionResolver, loads the tables the translation uses into the
 * session, and runs it into the run's ResultSet. adopt() moves that result into the query, marks
 * it open and puts the cursor on row 0. While the query is closed, every accessor returns zero
 * counts or empty values.
 */
#include "query.h"

#include "localsql.h"
#include "paradox.h"
#include "resultset.h"
#include "runcontrol.h"
#include "session.h"
#include "sessionprivate.h"
#include "sqlexec.h"

#include <QDir>
#include <algorithm>
#include <memory>

namespace cribanel {

namespace {

// Queries without a session name run in this one (its tables live in memory).
Session* defaultSession()
{
    // Built on the first call and kept for the rest of the program. Static initialization runs the
    // lambda once, even when several threads call at the same time.
    static Session* s = [] {
        auto* session = new Session(QStringLiteral("Default"));
        session->setPrivateDir(QDir::tempPath());
        return session;
    }();
    // Reopened on any call that finds it closed, so a session that something else closed is open
    // again before a query uses it.
    if (!s->isOpen())
        s->open();
    return s;
}

// Tables named by a query: their fields for the translation; their rows
// are read once the translation tells which fields it uses.
class SessionResolver : public sql::TableResolver {
public:
    // Holds a reference to the session, so it must not outlive it; execute() creates it on its own
    // stack for the length of one run.
    SessionResolver(Session& s, QString dir) : m_session(s), m_dir(std::move(dir)) {}
    sql::ResolvedTable resolve(const QString& written) override
    {
        // The name as written is turned into a path against the query's directory. The session's
        // private part then receives both the path and the written name.
        const QString path = engine::resolveTablePath(m_dir, written);
        return m_session.d()->resolve(m_session, path, written);
    }

private:
    Session& m_session;
    QString m_dir;
};

}  // namespace

struct Query::Private {
    QString sessionName;
    QString databaseName;
    QStringList sql;
    bool open = false;
    sql::ResultSet result;
    QString translated;
};

// A snapshot of the query's settings taken by prepare(), so execute() reads nothing from the query
// itself.
struct QueryRun::Private {
    Session* session = nullptr;  // nullptr: no open session of that name
    QString sessionName;
    QString databaseName;
    QStringList sql;
    sql::ResultSet result;
    QString translated;
};

QueryRun::QueryRun() : d(std::make_unique<Private>()) {}
QueryRun::~QueryRun() = default;

void QueryRun::execute()
{
    // A name that Session::find() did not match only fails here, when the run is executed, not
    // when it is prepared.
    if (!d->session)
        throw Error(QStringLiteral("La sesión \"%1\" no existe o no está abierta").arg(d->sessionName));
    Session& session = *d->session;
    // Each list entry becomes one line of the text, so line numbers in translation errors count
    // the entries.
    const QString text = d->sql.join(QLatin1Char('\n'));
    SessionResolver resolver(session, d->databaseName);
    try {
        const sql::Translation tr = [&] {
            const paradox::ListingScope listings;  // folders are listed once while the tables are looked up
            return sql::translate(text, resolver);
        }();
        d->translated = tr.text();
        session.d()->loadFor(session, tr);
        RunControl::report(QStringLiteral("Ejecutando la consulta…"));
        sql::execute(session.d()->connectionsFor(tr), tr, d->result);
    } catch (...) {
        // Any failure, Cancelled included, drops the session's pending loads and the partial
        // result before rethrowing, so no half-filled result can be adopted.
        session.d()->dropPending();
        d->result.clear();
        throw;
    }
}

Query::Query(QObject* parent) : DataSet(parent), d(std::make_unique<Private>()) {}
Query::~Query() = default;

void Query::setSessionName(const QString& name) { d->sessionName = name; }
QString Query::sessionName() const { return d->sessionName; }
void Query::setDatabaseName(const QString& dir) { d->databaseName = dir; }
QString Query::databaseName() const { return d->databaseName; }

void Query::setSql(const QStringList& lines)
{
    close();
    d->sql = lines;
}

QStringList Query::sql() const { return d->sql; }

void Query::open()
{
    // An open query is closed first, so a failed run leaves it closed, with its old result already
    // discarded.
    if (d->open)
        close();
    std::unique_ptr<QueryRun> run = prepare(d->sql);
    run->execute();
    adopt(*run);
}

std::unique_ptr<QueryRun> Query::prepare(const QStringList& lines) const
{
    std::unique_ptr<QueryRun> run(new QueryRun);
    run->d->sessionName = d->sessionName;
    // An empty session name selects the in-memory default session. Any other name may yield
    // nullptr, which execute() reports as an error.
    run->d->session = d->sessionName.isEmpty() ? defaultSession() : Session::find(d->sessionName);
    run->d->databaseName = d->databaseName;
    run->d->sql = lines;
    return run;
}

void Query::adopt(QueryRun& run)
{
    close();
    // The run's text replaces the query's SQL, so prepare() with different lines followed by
    // adopt() changes what sql() returns.
    d->sql = run.d->sql;
    d->result = std::move(run.d->result);
    d->translated = run.d->translated;
    d->open = true;
    setCursor(0);
    notifyReset();
}

void Query::close()
{
    // Even a closed query clears its result; only an open one moves the cursor and calls
    // notifyReset().
    if (!d->open) {
        d->result.clear();
        return;
    }
    d->open = false;
    d->result.clear();
    setCursor(0);
    notifyReset();
}

bool Query::isOpen() const { return d->open; }

int Query::fieldCount() const { return d->open ? d->result.columnCount() : 0; }

FieldDef Query::field(int index) const
{
    if (!d->open || index < 0 || index >= d->result.columnCount())
        return FieldDef();
    return d->result.columns()[index];
}

int Query::rowCount() const { return d->open ? d->result.rowCount() : 0; }

QVariant Query::value(int row, int column) const
{
    if (!d->open)
        return QVariant();
    return d->result.value(row, column);
}

// Compares the text forms produced by valueToText() for the field's type. For example, looking up
// 5 in an Integer field compares each cell's text with the text of 5, ignoring case.
bool Query::locate(const QString& fieldName, const QVariant& value)
{
    if (!d->open)
        return false;
    const int col = fieldIndex(fieldName);
    if (col < 0)
        throw Error(QStringLiteral("No se encontró el campo %1").arg(fieldName));
    const FieldType t = field(col).type;
    const bool nullWanted = !value.isValid() || value.isNull();
    // A string is compared as given rather than formatted by the field type; an invalid or null
    // value matches only the first NULL cell.
    const QString wanted = nullWanted                               ? QString()
                           : value.typeId() == QMetaType::QString ? value.toString()
                                                                  : DataSet::valueToText(value, t);
    const int n = rowCount();
    for (int r = 0; r < n; ++r) {
        const QVariant v = d->result.value(r, col);
        const bool isNull = !v.isValid() || v.isNull();
        if (nullWanted ? isNull
                       : (!isNull && DataSet::valueToText(v, t).compare(wanted, Qt::CaseInsensitive) == 0)) {
            setCursor(r);
            return true;
        }
    }
    return false;
}

QString Query::translatedSql() const { return d->translated; }

}  // namespace cribanel
