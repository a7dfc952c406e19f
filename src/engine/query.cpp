#include "query.h"

#include "localsql.h"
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
    static Session* s = [] {
        auto* session = new Session(QStringLiteral("Default"));
        session->setPrivateDir(QDir::tempPath());
        return session;
    }();
    if (!s->isOpen())
        s->open();
    return s;
}

class SessionResolver : public sql::TableResolver {
public:
    SessionResolver(Session& s, QString dir) : m_session(s), m_dir(std::move(dir)) {}
    void expect(const QStringList& written) override
    {
        for (const QString& w : written)
            if (!m_expected.contains(key(w)))
                m_expected << key(w);
    }
    sql::ResolvedTable resolve(const QString& written) override
    {
        const QString k = key(written);
        if (!m_seen.contains(k)) {
            m_seen << k;
            const qsizetype total = std::max(m_seen.size(), m_expected.size());
            RunControl::report(QStringLiteral("Leyendo %1… %2 de %3 %4")
                                   .arg(written.trimmed())
                                   .arg(m_seen.size())
                                   .arg(total)
                                   .arg(total == 1 ? QStringLiteral("tabla") : QStringLiteral("tablas")));
        }
        const QString path = engine::resolveTablePath(m_dir, written);
        return m_session.d()->load(m_session, path, written);
    }

private:
    // The same table written with other letter case or separators counts once.
    static QString key(const QString& written)
    {
        QString k = written.trimmed().toLower();
        k.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return k;
    }

    Session& m_session;
    QString m_dir;
    QStringList m_expected, m_seen;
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
    if (!d->session)
        throw Error(QStringLiteral("La sesión \"%1\" no existe o no está abierta").arg(d->sessionName));
    Session& session = *d->session;
    const QString text = d->sql.join(QLatin1Char('\n'));
    SessionResolver resolver(session, d->databaseName);
    sql::Translation tr = sql::translate(text, resolver);
    d->translated = tr.text();
    RunControl::report(QStringLiteral("Ejecutando la consulta…"));
    try {
        session.d()->loadBlobs(session, tr.columnsUsed);
        for (const auto& [table, field] : std::as_const(tr.indexHints))
            session.d()->ensureIndex(table, field);
        sql::execute(session.d()->connection(), tr, d->result);
    } catch (...) {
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
    run->d->session = d->sessionName.isEmpty() ? defaultSession() : Session::find(d->sessionName);
    run->d->databaseName = d->databaseName;
    run->d->sql = lines;
    return run;
}

void Query::adopt(QueryRun& run)
{
    close();
    d->sql = run.d->sql;
    d->result = std::move(run.d->result);
    d->translated = run.d->translated;
    d->open = true;
    setCursor(0);
    notifyReset();
}

void Query::close()
{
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

bool Query::locate(const QString& fieldName, const QVariant& value)
{
    if (!d->open)
        return false;
    const int col = fieldIndex(fieldName);
    if (col < 0)
        throw Error(QStringLiteral("No se encontró el campo %1").arg(fieldName));
    const FieldType t = field(col).type;
    const bool nullWanted = !value.isValid() || value.isNull();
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
