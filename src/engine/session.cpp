#include "session.h"

#include "memorybudget.h"
#include "paradox.h"
#include "runcontrol.h"
#include "sessionprivate.h"
#include "sqlexec.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace cribanel {

namespace {
// Full path of `name` in `dir` found without regard to letter case; empty if absent.
QString findNoCase(const QString& dir, const QString& name)
{
    const QString r = paradox::findFileNoCase(dir, name);
    if (r.isEmpty() || QFileInfo(r).isAbsolute())
        return r;
    return QDir(dir).filePath(r);
}

QList<Session*>& registry()
{
    static QList<Session*> r;
    return r;
}

QString companionMb(const QString& dbPath)
{
    const QFileInfo fi(dbPath);
    const QString found = findNoCase(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".MB"));
    return found;
}

// The last failure on `db`, in Spanish.
[[noreturn]] void storeFailed(sqlite3* db)
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    const sql::SqliteFailure f = sql::describeSqliteFailure(sqlite3_errcode(db), msg);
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
    m_d->blobBudget = engine::blobBudget();
    registry().append(this);
}

Session::~Session()
{
    registry().removeAll(this);
    delete m_d;
}

Session* Session::find(const QString& name)
{
    for (Session* s : registry())
        if (s->isOpen() && s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

void Session::open()
{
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
    m_d->closeConnection();
    m_open = false;
}

void Session::addPassword(const QString& password)
{
    if (!password.isEmpty() && !m_passwords.contains(password))
        m_passwords.append(password);
}

// ---------------------------------------------------------------------------

Session::Private::~Private() { closeConnection(); }

sqlite3* Session::Private::connection()
{
    if (db)
        return db;
    // The tables live in memory, never beside the VELT tables. SQLite may
    // allocate at most the engine's heap limit; a sort or temporary table
    // larger than its cache spills to files in the engine's own temporary
    // folder.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);  // the limit needs it (fails harmlessly once initialised)
        sqlite3_initialize();
        sqlite3_hard_heap_limit64(engine::sqliteHeapLimit());
        const QString dir = engine::temporaryDirectory();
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
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria");
        sqlite3_close(db);
        db = nullptr;
        throw Error(QStringLiteral("No se pudo crear el almacén temporal de tablas: %1").arg(msg));
    }
    exec(db, "PRAGMA temp_store=FILE");
    exec(db, "PRAGMA cache_size=-32768");  // KiB a sort holds in memory before it spills
    exec(db, "PRAGMA journal_mode=MEMORY");  // a load that fails (out of memory, say) is rolled back whole
    exec(db, "PRAGMA synchronous=OFF");
    sql::configureConnection(db);
    return db;
}

void Session::Private::closeConnection()
{
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
    tables.clear();
}

namespace {

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

void bindValue(sqlite3_stmt* st, int i, const QVariant& v, FieldType t)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (t) {
    case FieldType::Text:
    case FieldType::Memo: {
        if (v.typeId() == QMetaType::QString) {
            // The row outlives the step: SQLite may read the text in place.
            const QString& s = *static_cast<const QString*>(v.constData());
            sqlite3_bind_text16(st, i, s.utf16(), int(s.size()) * 2, SQLITE_STATIC);
        } else {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        return;
    }
    case FieldType::SmallInt:
    case FieldType::Integer: sqlite3_bind_int64(st, i, v.toLongLong()); return;
    case FieldType::Float:
    case FieldType::Currency: sqlite3_bind_double(st, i, v.toDouble()); return;
    case FieldType::Boolean: sqlite3_bind_int(st, i, v.toBool() ? 1 : 0); return;
    case FieldType::Date: {
        const QDate d = v.toDate();
        if (!d.isValid())
            sqlite3_bind_null(st, i);
        else
            sqlite3_bind_int64(st, i, sql::dateToStore(d));
        return;
    }
    case FieldType::Time: {
        const QTime tm = v.toTime();
        if (!tm.isValid())
            sqlite3_bind_null(st, i);
        else
            sqlite3_bind_int64(st, i, sql::timeToStore(tm));
        return;
    }
    case FieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            sqlite3_bind_null(st, i);
        else
            sqlite3_bind_int64(st, i, sql::timestampToStore(dt));
        return;
    }
    case FieldType::Binary: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

}  // namespace

sql::ResolvedTable Session::Private::load(Session& session, const QString& absPath, const QString& written)
{
    auto it = tables.find(absPath);
    if (it != tables.end()) {
        if (it->db == paradox::fileStamp(absPath) && it->mb == paradox::fileStamp(companionMb(absPath)))
            return {it->sqliteName, it->fields};
        // Changed since it was read: read it again.
        const QByteArray drop = QStringLiteral("DROP TABLE IF EXISTS %1").arg(it->sqliteName).toUtf8();
        exec(connection(), drop.constData());
        tables.erase(it);
    }

    // A table that changes while it is read (its owner writes it) is read
    // again after a pause, a few times; the stamps kept are those from before
    // the read that succeeded.
    Entry entry;
    paradox::readRetrying([&] { entry = fill(session, absPath, written, {}); });
    ++loads;
    tables.insert(absPath, entry);
    return {entry.sqliteName, entry.fields};
}

void Session::Private::loadBlobs(Session& session, const QList<QPair<QString, int>>& used)
{
    QHash<QString, QSet<int>> wanted;  // by file path
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        QSet<int> w = it->blobsLoaded;
        for (const auto& [name, field] : used)
            if (name == it->sqliteName && it->blobFields.contains(field))
                w.insert(field);
        if (w != it->blobsLoaded)
            wanted.insert(it.key(), w);
    }
    for (auto w = wanted.cbegin(); w != wanted.cend(); ++w) {
        // The table leaves the cache until it has been read again.
        const Entry old = tables.take(w.key());
        const QByteArray drop = QStringLiteral("DROP TABLE IF EXISTS %1").arg(old.sqliteName).toUtf8();
        exec(connection(), drop.constData());
        Entry entry;
        paradox::readRetrying([&] { entry = fill(session, w.key(), old.written, *w, old.sqliteName); });
        ++loads;
        tables.insert(w.key(), entry);
        bool same = entry.fields.size() == old.fields.size();
        for (int i = 0; same && i < entry.fields.size(); ++i)
            same = entry.fields[i].name == old.fields[i].name && entry.fields[i].type == old.fields[i].type;
        if (!same)
            throw Error(QStringLiteral("La tabla \"%1\" cambió mientras se leía; vuelva a intentarlo.").arg(old.written));
    }
}

Session::Private::Entry Session::Private::fill(Session& session, const QString& absPath, const QString& written,
                                               const QSet<int>& blobs, const QString& sqliteName)
{
    Entry entry;
    entry.written = written;
    entry.blobsLoaded = blobs;
    entry.db = paradox::fileStamp(absPath);
    entry.mb = paradox::fileStamp(companionMb(absPath));
    std::unique_ptr<paradox::Table> table;
    try {
        table = paradox::Table::open(absPath, session.passwords());
    } catch (const Error& e) {
        const bool needsPassword = e.message().contains(QStringLiteral("contraseña"))
                                   && paradox::isEncrypted(absPath);
        if (!needsPassword)
            throw;
        bool wrong = false;
        const Session::PasswordProvider& provider = session.passwordProvider();
        for (int attempt = 1; provider && !table && attempt <= Session::kPasswordAttempts; ++attempt) {
            const QString asked = provider(written, attempt);
            if (asked.isEmpty())
                break;  // the user gave up
            QStringList pw = session.passwords();
            pw << asked;
            try {
                table = paradox::Table::open(absPath, pw);
                session.addPassword(asked);
            } catch (const Error&) {
                wrong = true;
            }
        }
        if (!table) {
            if (wrong)
                throw PasswordError(QStringLiteral("La contraseña de la tabla \"%1\" no es correcta.").arg(written));
            throw PasswordError(QStringLiteral("La tabla \"%1\" está protegida con contraseña").arg(written));
        }
    }

    sqlite3* c = connection();
    entry.sqliteName = sqliteName.isEmpty() ? QStringLiteral("t%1").arg(++counter) : sqliteName;
    const auto& fields = table->fields();
    QStringList cols, params;
    std::vector<bool> wanted(fields.size(), true);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (paradox::isBlobType(fields[i].type)) {
            entry.blobFields.insert(int(i));
            wanted[i] = blobs.contains(int(i));
        }
        entry.fields << FieldDef{fields[i].name, fields[i].valueType,
                                 fields[i].valueType == FieldType::Text ? fields[i].size : 0};
        cols << QStringLiteral("f%1").arg(i);
        params << QStringLiteral("?");
    }
    if (fields.empty())
        throw Error(QStringLiteral("La tabla \"%1\" no tiene campos").arg(written));
    const QByteArray create =
        QStringLiteral("CREATE TABLE %1 (%2)").arg(entry.sqliteName, cols.join(QStringLiteral(", "))).toUtf8();
    exec(c, create.constData());
    try {
        exec(c, "BEGIN");
        // Rows go in batches: one statement per batch keeps SQLite's
        // per-statement work off each row. The batch's rows stay alive until
        // its step, so texts are bound in place.
        const int ncol = int(fields.size());
        const int batch = std::max(1, std::min(64, 30000 / ncol));
        auto prepareInsert = [&](int rowsInBatch) {
            QStringList groups;
            const QString one = QLatin1Char('(') + params.join(QLatin1Char(',')) + QLatin1Char(')');
            for (int r = 0; r < rowsInBatch; ++r)
                groups << one;
            const QByteArray insert =
                QStringLiteral("INSERT INTO %1 VALUES %2").arg(entry.sqliteName, groups.join(QLatin1Char(','))).toUtf8();
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(c, insert.constData(), -1, &st, nullptr) != SQLITE_OK)
                storeFailed(c);
            return st;
        };
        Stmt full;
        full.s = prepareInsert(batch);
        std::vector<FieldType> types;
        for (const auto& f : fields)
            types.push_back(f.valueType);
        std::vector<std::vector<QVariant>> rows;
        rows.resize(static_cast<size_t>(batch));
        auto flush = [&](sqlite3_stmt* st, int n) {
            for (int r = 0; r < n; ++r) {
                const std::vector<QVariant>& row = rows[size_t(r)];
                for (int i = 0; i < ncol; ++i)
                    bindValue(st, r * ncol + i + 1, size_t(i) < row.size() ? row[size_t(i)] : QVariant(), types[size_t(i)]);
            }
            if (sqlite3_step(st) != SQLITE_DONE) {
                RunControl::throwIfCancelled();
                storeFailed(c);
            }
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        };
        int pending = 0;
        qint64 blobBytes = 0;
        while (table->readNext(rows[size_t(pending)], wanted)) {
            // A cancelled run stops between records: the table is dropped below.
            RunControl::throwIfCancelled();
            ++entry.rows;
            // SQLite keeps a copy of a blob per record, however many records share it.
            for (const int f : blobs) {
                const QVariant& v = rows[size_t(pending)][size_t(f)];
                blobBytes += v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData())->size()
                             : v.typeId() == QMetaType::QByteArray
                                 ? static_cast<const QByteArray*>(v.constData())->size()
                                 : 0;
            }
            if (blobBytes > blobBudget)
                throw Error(QStringLiteral("Los memos y campos binarios de la tabla \"%1\" pasan de %2 MB en memoria: "
                                           "quite esas columnas de la consulta")
                                .arg(written)
                                .arg(blobBudget >> 20));
            if (++pending == batch) {
                flush(full.s, batch);
                pending = 0;
            }
        }
        if (pending > 0) {
            Stmt tail;
            tail.s = prepareInsert(pending);
            flush(tail.s, pending);
        }
        exec(c, "COMMIT");
    } catch (...) {
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        const QByteArray drop = QStringLiteral("DROP TABLE IF EXISTS %1").arg(entry.sqliteName).toUtf8();
        sqlite3_exec(c, drop.constData(), nullptr, nullptr, nullptr);
        throw;
    }
    return entry;
}

void Session::Private::ensureIndex(const QString& sqliteName, int field)
{
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (it->sqliteName != sqliteName)
            continue;
        if (it->indexed.contains(field) || field < 0 || field >= it->fields.size())
            return;
        const QByteArray sql = QStringLiteral("CREATE INDEX ix_%1_f%2 ON %1 (f%2)")
                                   .arg(sqliteName, QString::number(field))
                                   .toUtf8();
        exec(connection(), sql.constData());
        it->indexed.insert(field);
        return;
    }
}

void Session::Private::exportTo(const QString& path, bool withIndexes)
{
    sqlite3* c = connection();
    if (!withIndexes) {
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            for (int f : std::as_const(it->indexed)) {
                const QByteArray drop = QStringLiteral("DROP INDEX ix_%1_f%2").arg(it->sqliteName, QString::number(f)).toUtf8();
                exec(c, drop.constData());
            }
            it->indexed.clear();
        }
        exec(c, "DROP TABLE IF EXISTS sqlite_stat1");
    }
    QFile::remove(path);
    QString p = path;
    p.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QByteArray sql = QStringLiteral("VACUUM INTO '%1'").arg(p).toUtf8();
    // VACUUM INTO attaches the target for a moment; queries never may.
    sqlite3_limit(c, SQLITE_LIMIT_ATTACHED, 1);
    try {
        exec(c, sql.constData());
    } catch (...) {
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
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = QDir::isAbsolutePath(p) || p.startsWith(QLatin1Char('/'))
                          || (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter());
    QString dir;
    QString rest = p;
    if (absolute) {
        if (p.startsWith(QLatin1Char('/'))) {
            dir = QStringLiteral("/");
            rest = p.mid(1);
        } else {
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
    QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw Error(QStringLiteral("No existe la tabla \"%1\" (se buscó en %2)").arg(written, searched));
    QString cur = QDir(dir).absolutePath();
    for (int i = 0; i < parts.size() - 1; ++i) {
        const QString& part = parts[i];
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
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
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".DB");
    const QString found = findNoCase(cur, name);
    if (const QString kind = paradox::specialFileKind(found); !kind.isEmpty())
        throw Error(QStringLiteral("No se puede leer la tabla \"%1\": %2 es %3, no un archivo normal")
                        .arg(written, QDir::toNativeSeparators(found), kind));
    if (found.isEmpty() || !QFileInfo(found).isFile())
        throw Error(QStringLiteral("No existe la tabla \"%1\" (se buscó en %2)")
                        .arg(written, QDir::toNativeSeparators(cur)));
    return QFileInfo(found).absoluteFilePath();
}

}  // namespace engine

}  // namespace cribanel
