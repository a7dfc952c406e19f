/*
 * Keeps named sessions in a process-wide registry, each with its passwords and a private part that
 * exposes Paradox tables to SQLite as virtual tables over in-memory copies. A table named in a
 * query is first resolved (opened to learn its fields, asking for a password if needed) and left
 * pending. loadFor then reads the pending tables, and those needing more fields, in parallel. It
 * registers them on the main in-memory connection in one transaction. Helper connections for
 * parallel selects mirror the same virtual tables, exportTo copies the loaded columns into a
 * database file, and resolveTablePath turns a written table name into a file path.
 */
#include "session.h"

#include "memorybudget.h"
#include "paradox.h"
#include "runcontrol.h"
#include "sessionprivate.h"
#include "sqlexec.h"
#include "sqllexer.h"

#include <algorithm>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace cribanel {

namespace {
// Full path of `name` in `dir` found without regard to letter case; empty if absent.
QString findNoCase(const QString& dir, const QString& name)
{
    // findFileNoCase may give back either an absolute path or a name relative to `dir`; only the
    // relative kind is joined to `dir` here.
    const QString r = paradox::findFileNoCase(dir, name);
    if (r.isEmpty() || QFileInfo(r).isAbsolute())
        return r;
    return QDir(dir).filePath(r);
}

QList<Session*>& registry()
{
    // One list for the whole process, built on first use; sessions add themselves when constructed
    // and leave when destroyed.
    static QList<Session*> r;
    return r;
}

QString companionMb(const QString& dbPath)
{
    const QFileInfo fi(dbPath);
    // completeBaseName keeps everything up to the last dot, so "a.b.DB" looks for "a.b.MB" in the
    // same folder, in any letter case.
    const QString found = findNoCase(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".MB"));
    return found;
}

// The last failure on `db`, in Spanish.
[[noreturn]] void storeFailed(sqlite3* db)
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    const sql::SqliteFailure f = sql::describeSqliteFailure(sqlite3_errcode(db), msg);
    // A failure that describeSqliteFailure flags as a limit is shown with its own text alone; any
    // other gets the temporary-store prefix. Both end with SQLite's own message in brackets.
    throw Error((f.limit ? QStringLiteral("%1 [%2]") : QStringLiteral("Error del almacén temporal de tablas: %1 [%2]"))
                    .arg(f.text, msg));
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        RunControl::throwIfCancelled();  // interrupted by a cancel, not failed
        storeFailed(db);
    }
}
}  // namespace

// ---------------------------------------------------------------------------

Session::Session(const QString& name) : m_name(name), m_d(new Private)
{
    // The budget is read once, when the session is made; each table read compares its blob total
    // against it.
    m_d->blobBudget = engine::blobBudget();
    registry().append(this);
}

Session::~Session()
{
    // The session leaves the registry before its parts go, so find() never hands out one being
    // destroyed.
    registry().removeAll(this);
    delete m_d;
}

Session* Session::find(const QString& name)
{
    // Only open sessions match, names compared without regard to case; with duplicate names the
    // earliest registered wins.
    for (Session* s : registry())
        if (s->isOpen() && s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

void Session::open()
{
    // A second open does nothing; the private folder is checked only when one was set.
    if (m_open)
        return;
    if (!m_privateDir.isEmpty()) {
        const QFileInfo fi(m_privateDir);
        if (!fi.exists() || !fi.isDir())
            throw Error(QStringLiteral("No existe el directorio privado de la sesión \"%1\": %2")
                            .arg(m_name, QDir::toNativeSeparators(m_privateDir)));
    }
    m_open = true;
}

void Session::close()
{
    // Drops every read table with the connection, so the next query reads its tables again.
    m_d->closeConnection();
    m_open = false;
}

void Session::addPassword(const QString& password)
{
    // Empty passwords and ones already known are ignored; the rest keep the order they were added
    // in.
    if (!password.isEmpty() && !m_passwords.contains(password))
        m_passwords.append(password);
}

// ---------------------------------------------------------------------------

Session::Private::Private()
{
    // The virtual tables find their data through this: a SQLite name gives the table now in
    // `stored`, or an empty pointer once it is forgotten.
    lookup = [this](const QString& name) { return stored.value(name); };
}

// Connections hold the address of `lookup`, so they are closed before it and `stored` are
// destroyed.
Session::Private::~Private() { closeConnection(); }

namespace {
// A new connection for queries: an in-memory database that holds nothing
// but the virtual tables of `lookup`.
sqlite3* openConnection(const engine::StoredTableLookup& lookup)
{
    // Query results and sorts live in SQLite's memory, never beside the VELT
    // tables. SQLite may allocate at most the engine's heap limit; a sort or
    // temporary table larger than its cache spills to files in the engine's
    // own temporary folder. The tables read are served from memory (see
    // tablestore.h).
    static const bool configured = [] {
        // The static lambda makes this once per process; the memory statistics have to be switched
        // on before SQLite initialises for the heap limit to work.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);  // the limit needs it (fails harmlessly once initialised)
        sqlite3_initialize();
        sqlite3_hard_heap_limit64(engine::sqliteHeapLimit());
        const QString dir = engine::temporaryDirectory();
        // A temporary folder already set is left alone; the name is copied with sqlite3_mprintf
        // because SQLite expects that variable to hold memory from its own allocator.
        if (!dir.isEmpty() && !sqlite3_temp_directory) {
#ifdef Q_OS_WIN
            const QByteArray name = QDir::toNativeSeparators(dir).toUtf8();
#else
            const QByteArray name = QFile::encodeName(dir);
#endif
            sqlite3_temp_directory = sqlite3_mprintf("%s", name.constData());
        }
        return true;
    }();
    Q_UNUSED(configured);
    sqlite3* db = nullptr;
    // NOMUTEX: each connection is used by one thread at a time.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // A failed open may still hand back a handle carrying the message; with none, memory ran
        // out. Closing a null handle does nothing.
        const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria");
        sqlite3_close(db);
        throw Error(QStringLiteral("No se pudo crear el almacén temporal de tablas: %1").arg(msg));
    }
    try {
        exec(db, "PRAGMA temp_store=FILE");
        // A negative cache size counts KiB: -32768 is 32 MiB per connection.
        exec(db, "PRAGMA cache_size=-32768");  // KiB a sort holds in memory before it spills
        exec(db, "PRAGMA journal_mode=MEMORY");
        exec(db, "PRAGMA synchronous=OFF");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sql::configureConnection(db);
    // The registration keeps the address of the member `lookup`, not a copy.
    engine::registerStoredTables(db, &lookup);
    return db;
}
}  // namespace

sqlite3* Session::Private::connection()
{
    // Opened on first use; after closeConnection the next call opens a fresh one.
    if (!db)
        db = openConnection(lookup);
    return db;
}

std::vector<sqlite3*> Session::Private::connectionsFor(const sql::Translation& tr)
{
    std::vector<sqlite3*> dbs{connection()};
    // One helper per thread beyond this one: three selects on eight cores give three threads, so
    // two helpers; a single select wants none. Helpers are never closed for being too many, only
    // left out of `dbs`.
    const int wanted = threadsFor(int(tr.selects.size()), 8) - 1;
    while (int(helpers.size()) < wanted)
        helpers.push_back({openConnection(lookup), {}});
    for (size_t i = 0; i < helpers.size(); ++i) {
        Helper& h = helpers[i];
        // The same virtual tables as the connection: a table read again
        // since is made again, one forgotten goes (with its memory) even
        // when this statement needs no helper.
        const bool used = int(i) < wanted;
        // Each helper's table changes run in one transaction, so a failure leaves its tables as
        // they were.
        exec(h.db, "BEGIN");
        try {
            for (auto it = h.tables.begin(); it != h.tables.end();) {
                // A helper table stays only while `stored` still holds the very table it was made
                // for; a table read again has new data and a forgotten one yields null, so either
                // is dropped.
                if (stored.value(it.key()).get() == it.value()) {
                    ++it;
                    continue;
                }
                exec(h.db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(it.key()).toUtf8().constData());
                it = h.tables.erase(it);
            }
            // Only the helpers this statement uses get new tables; unused ones are just pruned.
            for (auto it = stored.cbegin(); used && it != stored.cend(); ++it) {
                if (h.tables.contains(it.key()))
                    continue;
                exec(h.db,
                     QStringLiteral("CREATE VIRTUAL TABLE %1 USING cribanel_tabla").arg(it.key()).toUtf8().constData());
                h.tables.insert(it.key(), it.value().get());
            }
            exec(h.db, "COMMIT");
        } catch (...) {
            // This helper goes; a later statement makes a new one.
            sqlite3_exec(h.db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(h.db);
            // The helper is erased at its index; the throw leaves the loop, so the shifted indexes
            // are never used.
            helpers.erase(helpers.begin() + std::ptrdiff_t(i));
            throw;
        }
        // `dbs` holds the main connection first, then the used helpers in order: wanted + 1
        // handles in all.
        if (used)
            dbs.push_back(h.db);
    }
    return dbs;
}

void Session::Private::closeConnection()
{
    // sqlite3_close_v2 lets a handle with statements still open finish closing itself once they
    // are finalised.
    for (const Helper& h : helpers)
        sqlite3_close_v2(h.db);
    helpers.clear();
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
    // The maps are emptied with the connection so nothing points at tables it held; the next
    // resolve reads every table again.
    tables.clear();
    pending.clear();
    stored.clear();
}

namespace {

// Opens the table at `absPath`, asking the user for its password (a few
// times) when none of the session's opens it.
std::unique_ptr<paradox::Table> openAsking(Session& session, const QString& absPath, const QString& written)
{
    // First try only the passwords the session already knows.
    try {
        return paradox::Table::open(absPath, session.passwords());
    } catch (const Error& e) {
        // Only an error that speaks of a password, on a file that really is encrypted, leads to
        // asking; any other goes on unchanged.
        const bool needsPassword = e.message().contains(QStringLiteral("contraseña"))
                                   && paradox::isEncrypted(absPath);
        if (!needsPassword)
            throw;
    }
    bool wrong = false;
    const Session::PasswordProvider& provider = session.passwordProvider();
    // Without a provider nothing is asked and the table is reported as protected; the attempt
    // number is handed to the provider.
    for (int attempt = 1; provider && attempt <= Session::kPasswordAttempts; ++attempt) {
        const QString asked = provider(written, attempt);
        if (asked.isEmpty())
            break;  // the user gave up
        // The asked password is tried with the known ones and kept in the session only when it
        // opened the table.
        QStringList pw = session.passwords();
        pw << asked;
        try {
            std::unique_ptr<paradox::Table> table = paradox::Table::open(absPath, pw);
            session.addPassword(asked);
            return table;
        } catch (const Error&) {
            wrong = true;
        }
    }
    // `wrong` tells a rejected password from the user giving none at all.
    if (wrong)
        throw PasswordError(QStringLiteral("La contraseña de la tabla \"%1\" no es correcta.").arg(written));
    throw PasswordError(QStringLiteral("La tabla \"%1\" está protegida con contraseña").arg(written));
}

QList<FieldDef> fieldDefs(const paradox::Table& table)
{
    QList<FieldDef> defs;
    for (const paradox::PxField& f : table.fields())
        defs << FieldDef{f.name, f.valueType, f.valueType == FieldType::Text ? f.size : 0};
    return defs;
}

bool sameFields(const QList<FieldDef>& a, const QList<FieldDef>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size)
            return false;
    return true;
}

// One table to read for a query, and what the read gave.
struct ReadJob {
    QString absPath;
    Session::Private::Entry entry;  // fields, SQLite name, how it was written
    bool replaces = false;          // a table read before, read again with more fields
    QSet<int> fields;               // the fields to read
    QSet<int> indexFields;          // join keys: their lookups go through an index
    int line = 0, column = 0;       // where the query names it
    // The read:
    paradox::FileStamp db, mb;
    std::shared_ptr<engine::StoredTable> data;
    std::exception_ptr error;
    bool errorInBlobs = false;  // the table reads well without its blob fields
};

// The abandoned reads of a query whose earlier table failed.
struct Abandoned {};

// One whole read of the job's table (thrown TableChanged is retried by the caller).
void readJob(ReadJob& job, const QStringList& passwords, qint64 blobBudget, const std::function<bool()>& abandoned)
{
    // Cleared first so a retried read starts with no data.
    job.data.reset();
    // The stamps are taken before the file is opened: a write during the read leaves them older
    // than the file, and the next resolve reads it again.
    job.db = paradox::fileStamp(job.absPath);
    job.mb = paradox::fileStamp(companionMb(job.absPath));
    std::unique_ptr<paradox::Table> table = paradox::Table::open(job.absPath, passwords);
    const QString& written = job.entry.written;
    // The field list must still be the one resolve registered, since the virtual table's columns
    // follow it by position.
    if (!sameFields(fieldDefs(*table), job.entry.fields))
        throw Error(QStringLiteral("La tabla \"%1\" cambió mientras se leía; vuelva a intentarlo.").arg(written));
    const auto& fields = table->fields();
    std::vector<bool> wanted(fields.size(), false);
    std::vector<FieldType> types;
    std::vector<int> blobs;
    for (size_t i = 0; i < fields.size(); ++i) {
        // `wanted` marks the fields readNext fills and the stored table keeps; only wanted blob
        // fields count toward the budget.
        wanted[i] = job.fields.contains(int(i));
        types.push_back(fields[i].valueType);
        if (wanted[i] && paradox::isBlobType(fields[i].type))
            blobs.push_back(int(i));
    }
    auto data = std::make_shared<engine::StoredTable>(written, types, wanted);
    std::vector<QVariant> row;
    qint64 blobBytes = 0;
    int n = 0;
    while (table->readNext(row, wanted)) {
        // A cancelled run stops between records; nothing of the read is kept.
        RunControl::throwIfCancelled();
        // Every 1024 records (at n = 1024, 2048, …) the read asks whether an earlier table failed,
        // and then stops without finishing.
        if ((++n & 1023) == 0 && abandoned())
            throw Abandoned{};
        // Each record keeps its own copy of a blob, however many share it.
        for (const int f : blobs) {
            const QVariant& v = row[size_t(f)];
            // A text memo counts its QString length in characters, a binary one its bytes; a null
            // value counts nothing.
            blobBytes += v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData())->size()
                         : v.typeId() == QMetaType::QByteArray
                             ? static_cast<const QByteArray*>(v.constData())->size()
                             : 0;
        }
        // The budget is shown in whole MB: 268435456 bytes >> 20 gives 256.
        if (blobBytes > blobBudget)
            throw Error(QStringLiteral("Los memos y campos binarios de la tabla \"%1\" pasan de %2 MB en memoria: "
                                       "quite esas columnas de la consulta")
                            .arg(written)
                            .arg(blobBudget >> 20));
        data->append(row);
    }
    // The table is finished before any of its fields is allowed an index.
    data->finish();
    // Index hints outside the table's fields are ignored.
    for (const int f : job.indexFields)
        if (f >= 0 && f < data->fieldCount())
            data->allowIndex(f);
    job.data = std::move(data);
}

// Runs every job, on this thread and on one more per further core. Reports
// "Leyendo …" as each job starts. The error kept is the first job's that
// fails, as if they ran one by one (see WorkQueue).
void runJobs(std::vector<ReadJob>& jobs, const QStringList& passwords, qint64 blobBudget)
{
    // Threads in all, this one included: one per core, at most one per job and at most eight.
    const int n = int(jobs.size());
    WorkQueue queue(n);
    std::mutex reportLock;
    runOnThreads(threadsFor(n, 8) - 1, [&](int) {
        for (;;) {
            int k;
            {
                // Taking an item and reporting it share one lock, so the "k of n" reports come out
                // in item order.
                const std::lock_guard lock(reportLock);
                k = queue.take();
                if (k < 0)
                    return;
                RunControl::report(QStringLiteral("Leyendo %1… %2 de %3 %4")
                                       .arg(jobs[size_t(k)].entry.written.trimmed())
                                       .arg(k + 1)
                                       .arg(n)
                                       .arg(n == 1 ? QStringLiteral("tabla") : QStringLiteral("tablas")));
            }
            ReadJob& job = jobs[size_t(k)];
            try {
                // readRetrying repeats the read when the table changed under it; the read checks
                // whether an item before this one has failed.
                paradox::readRetrying([&] { readJob(job, passwords, blobBudget, [&] { return queue.abandoned(k); }); });
            } catch (...) {
                // Whatever the failed read had gathered is dropped.
                job.data.reset();
                job.error = std::current_exception();
                // An error in a table read with blob fields is told apart:
                // when the table reads well without them, it is about the
                // blob values.
                bool failed = false;  // an Error, not a cancel
                // Rethrowing sorts the failure: an Error sets `failed`, while a cancel or an
                // abandoned read leaves it false.
                try {
                    std::rethrow_exception(job.error);
                } catch (const Error&) {
                    failed = true;
                } catch (...) {
                }
                if (failed && job.fields.intersects(job.entry.blobFields)) {
                    // The copy reads the same table without its blob fields and without index
                    // hints, never abandoned, only to learn whether the blobs are to blame; its
                    // data is thrown away.
                    ReadJob plain = job;
                    plain.fields.subtract(job.entry.blobFields);
                    plain.indexFields.clear();
                    try {
                        paradox::readRetrying([&] { readJob(plain, passwords, blobBudget, [] { return false; }); });
                        job.errorInBlobs = true;
                    } catch (...) {
                        // When the table fails even without blobs, that later error replaces the
                        // first.
                        job.error = std::current_exception();
                    }
                }
                // Later items stop being handed out and running ones give up; earlier items go on.
                queue.failed(k);
            }
        }
    });
}

}  // namespace

sql::ResolvedTable Session::Private::resolve(Session& session, const QString& absPath, const QString& written)
{
    // A table read before is reused only while both its .DB and its .MB stamps are unchanged.
    auto it = tables.find(absPath);
    if (it != tables.end()) {
        if (it->db == paradox::fileStamp(absPath) && it->mb == paradox::fileStamp(companionMb(absPath)))
            return {it->sqliteName, it->fields};
        // Changed since it was read: read it again.
        const QByteArray drop = QStringLiteral("DROP TABLE IF EXISTS %1").arg(it->sqliteName).toUtf8();
        exec(connection(), drop.constData());
        stored.remove(it->sqliteName);
        tables.erase(it);
    }
    // Already resolved earlier in this statement and not yet read: the same name serves.
    for (const auto& [path, entry] : std::as_const(pending))
        if (path == absPath)
            return {entry.sqliteName, entry.fields};

    // The table is opened here only to learn its fields and get past its password; its records are
    // read later, in loadFor.
    std::unique_ptr<paradox::Table> table = openAsking(session, absPath, written);
    Entry entry;
    entry.written = written;
    entry.fields = fieldDefs(*table);
    for (size_t i = 0; i < table->fields().size(); ++i)
        if (paradox::isBlobType(table->fields()[i].type))
            entry.blobFields.insert(int(i));
    if (entry.fields.isEmpty())
        throw Error(QStringLiteral("La tabla \"%1\" no tiene campos").arg(written));
    // Names t1, t2, … come from a counter that only grows, so a table read again never reuses an
    // old name.
    entry.sqliteName = QStringLiteral("t%1").arg(++counter);
    pending.append({absPath, entry});
    return {entry.sqliteName, entry.fields};
}

void Session::Private::loadFor(Session& session, const sql::Translation& tr)
{
    // Per SQLite name: the fields the statement uses, and the join keys that get an index.
    QHash<QString, QSet<int>> used, indexed;  // by SQLite name
    for (const auto& [name, field] : tr.columnsUsed)
        used[name].insert(field);
    for (const auto& [name, field] : tr.indexHints)
        indexed[name].insert(field);

    std::vector<ReadJob> jobs;
    // The reverse of `tables`, to reach a loaded table from the name the translation uses.
    QHash<QString, QString> pathOf;  // SQLite name -> file, of the tables read before
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        pathOf.insert(it->sqliteName, it.key());
    for (const sql::Translation::TableUse& use : tr.tablesUsed) {
        ReadJob job;
        job.line = use.line;
        job.column = use.column;
        job.fields = used.value(use.sqliteName);
        job.indexFields = indexed.value(use.sqliteName);
        const auto p = std::find_if(pending.cbegin(), pending.cend(),
                                    [&](const auto& e) { return e.second.sqliteName == use.sqliteName; });
        // A pending table is read for the first time with just the fields this statement uses.
        if (p != pending.cend()) {
            job.absPath = p->first;
            job.entry = p->second;
        } else if (const auto q = pathOf.constFind(use.sqliteName); q != pathOf.cend()) {
            Entry& e = tables[*q];
            // A loaded table already holding every field needed (or one the statement needs no
            // field of) is not read again; only its new index hints are allowed.
            if (job.fields.isEmpty() || e.loaded.contains(job.fields)) {
                for (const int f : std::as_const(job.indexFields))
                    if (f >= 0 && f < e.fields.size())
                        e.data->allowIndex(f);
                continue;
            }
            job.absPath = *q;
            job.entry = e;
            job.replaces = true;
            // The new read also keeps the fields earlier statements loaded.
            job.fields.unite(e.loaded);
        } else {
            // A name neither pending nor loaded gets no read.
            continue;
        }
        jobs.push_back(std::move(job));
    }
    // Pending entries go before reading, so after a failure the next statement resolves its tables
    // again.
    pending.clear();
    if (jobs.empty())
        return;

    runJobs(jobs, session.passwords(), blobBudget);
    // Checked after every thread has ended and before any error is reported: a cancelled run ends
    // as cancelled. Abandoned reads only follow an earlier failed job, which this in-order loop
    // throws first.
    RunControl::throwIfCancelled();
    for (const ReadJob& job : jobs) {
        if (!job.error)
            continue;
        try {
            std::rethrow_exception(job.error);
        } catch (const PasswordError&) {
            throw;  // about the table's data, not about a place in the text
        } catch (const Error& e) {
            if (job.errorInBlobs)
                throw Error(e.message());  // about the blob values, not about a place in the text
            // The place in the query text is added to the message and kept on the error.
            throw Error(e.message() + sql::detail::where(job.line, job.column), job.line, job.column);
        }
    }

    sqlite3* c = connection();
    // All tables of this statement appear on the connection together, or none does.
    exec(c, "BEGIN");
    try {
        for (ReadJob& job : jobs) {
            const QString& name = job.entry.sqliteName;
            if (job.replaces) {
                const QByteArray drop = QStringLiteral("DROP TABLE IF EXISTS %1").arg(name).toUtf8();
                exec(c, drop.constData());
                // The old entry goes before its replacement, read with more fields, is put under
                // the same name.
                tables.remove(job.absPath);
            }
            stored.insert(name, job.data);
            const QByteArray create = QStringLiteral("CREATE VIRTUAL TABLE %1 USING cribanel_tabla").arg(name).toUtf8();
            exec(c, create.constData());
            Entry entry = job.entry;
            entry.db = job.db;
            entry.mb = job.mb;
            entry.rows = job.data->rows();
            entry.loaded = job.fields;
            entry.data = job.data;
            tables.insert(job.absPath, entry);
            ++loads;
        }
        exec(c, "COMMIT");
    } catch (...) {
        // Entries and stored data from this read are taken back; entries holding other data stay.
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        for (const ReadJob& job : jobs) {
            if (tables.value(job.absPath).data == job.data)
                tables.remove(job.absPath);
            if (stored.value(job.entry.sqliteName) == job.data)
                stored.remove(job.entry.sqliteName);
        }
        throw;
    }
}

void Session::Private::exportTo(const QString& path, bool withIndexes)
{
    sqlite3* c = connection();
    // An existing file is removed first so the attach starts a new, empty database.
    QFile::remove(path);
    QString p = path;
    // Single quotes are doubled because the path is written inside a SQL string literal.
    p.replace(QLatin1Char('\''), QStringLiteral("''"));
    // Copying attaches the target for a moment; queries never may.
    sqlite3_limit(c, SQLITE_LIMIT_ATTACHED, 1);
    try {
        exec(c, QStringLiteral("ATTACH '%1' AS copia").arg(p).toUtf8().constData());
        exec(c, "BEGIN");
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            const engine::StoredTable& t = *it->data;
            QStringList cols;
            // Only loaded fields are copied, keeping their column names f0, f1, ….
            for (int f = 0; f < t.fieldCount(); ++f)
                if (t.isLoaded(f))
                    cols << QStringLiteral("f%1").arg(f);
            const QString name = it->sqliteName;
            // A table with no loaded field is still copied as one NULL column, keeping its row
            // count.
            if (cols.isEmpty()) {
                exec(c, QStringLiteral("CREATE TABLE copia.%1 (f0)").arg(name).toUtf8().constData());
                exec(c, QStringLiteral("INSERT INTO copia.%1 SELECT NULL FROM main.%1").arg(name).toUtf8().constData());
            } else {
                exec(c, QStringLiteral("CREATE TABLE copia.%1 AS SELECT %2 FROM main.%1")
                            .arg(name, cols.join(QStringLiteral(", ")))
                            .toUtf8()
                            .constData());
            }
            // Indexes are made only on fields a query allowed one on.
            for (int f = 0; withIndexes && f < t.fieldCount(); ++f)
                if (t.indexAllowed(f))
                    exec(c, QStringLiteral("CREATE INDEX copia.ix_%1_f%2 ON %1 (f%2)")
                                .arg(name, QString::number(f))
                                .toUtf8()
                                .constData());
        }
        exec(c, "COMMIT");
        exec(c, "DETACH copia");
    } catch (...) {
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(c, "DETACH copia", nullptr, nullptr, nullptr);
        sqlite3_limit(c, SQLITE_LIMIT_ATTACHED, 0);
        throw;
    }
    sqlite3_limit(c, SQLITE_LIMIT_ATTACHED, 0);
}

// ---------------------------------------------------------------------------

namespace engine {

QString resolveTablePath(const QString& dbDir, const QString& written)
{
    // The path is taken exactly as written (letter case aside): a blank at
    // either end of a folder or table name is part of that name.
    QString p = written;
    // Backslashes become slashes, so Windows-style names split like the others.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Absolute: anything Qt calls absolute, a leading slash, or a drive letter followed by a
    // colon.
    const bool absolute = QDir::isAbsolutePath(p) || p.startsWith(QLatin1Char('/'))
                          || (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter());
    QString dir;
    QString rest = p;
    if (absolute) {
        if (p.startsWith(QLatin1Char('/'))) {
            dir = QStringLiteral("/");
            rest = p.mid(1);
        } else {
            // "C:/datos/CLIENTES" gives the folder "C:/" and the rest "datos/CLIENTES"; with no
            // slash the whole text is the folder and nothing remains, so the name is reported
            // missing.
            const int slash = p.indexOf(QLatin1Char('/'));
            dir = slash < 0 ? p : p.left(slash + 1);
            rest = slash < 0 ? QString() : p.mid(slash + 1);
        }
    } else {
        dir = dbDir.isEmpty() ? QDir::currentPath() : dbDir;
    }
    const QString searched = QDir::toNativeSeparators(QDir(dir).absolutePath());
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("No existe la tabla \"%1\" (no existe el directorio %2)").arg(written, searched));
    // Doubled slashes give empty parts, which are skipped; blanks inside a part are kept.
    QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw Error(QStringLiteral("No existe la tabla \"%1\" (se buscó en %2)").arg(written, searched));
    QString cur = QDir(dir).absolutePath();
    for (int i = 0; i < parts.size() - 1; ++i) {
        const QString& part = parts[i];
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // ".." climbs to the parent of the folder reached so far.
            cur = QFileInfo(cur).absolutePath();
            continue;
        }
        const QString found = findNoCase(cur, part);
        if (found.isEmpty() || !QFileInfo(found).isDir())
            throw Error(QStringLiteral("No existe la tabla \"%1\" (no existe la carpeta \"%2\" en %3)")
                            .arg(written, part, QDir::toNativeSeparators(cur)));
        cur = QFileInfo(found).absoluteFilePath();
    }
    QString name = parts.last();
    // A name without a dot is looked for as a .DB file: "clientes" finds "CLIENTES.DB"; a name
    // with any dot is taken as written.
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".DB");
    const QString found = findNoCase(cur, name);
    if (const QString kind = paradox::specialFileKind(found); !kind.isEmpty())
        throw Error(QStringLiteral("No se puede leer la tabla \"%1\": %2 es %3, no un archivo normal")
                        .arg(written, QDir::toNativeSeparators(found), kind));
    if (found.isEmpty() || !QFileInfo(found).isFile())
        throw Error(QStringLiteral("No existe la tabla \"%1\" (se buscó en %2)")
                        .arg(written, QDir::toNativeSeparators(cur)));
    // The absolute path is what the session keys its loaded tables by.
    return QFileInfo(found).absoluteFilePath();
}

}  // namespace engine

}  // namespace cribanel
