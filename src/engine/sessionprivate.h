#pragma once
// Engine-internal state of a session: the SQLite connection that holds the
// tables read so far, and what is known about each table's files.
#include "localsql.h"
#include "paradox.h"
#include "session.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

struct sqlite3;

namespace cribanel {

struct Session::Private {
    ~Private();

    struct Entry {
        QString sqliteName;
        QList<FieldDef> fields;
        paradox::FileStamp db, mb;  // as they were before the read that filled it
        qint64 rows = 0;
        QSet<int> indexed;
    };

    sqlite3* db = nullptr;
    QHash<QString, Entry> tables;  // by absolute file path
    int counter = 0;
    int loads = 0;  // tables read from their files so far (for tests and tools)

    sqlite3* connection();
    void closeConnection();

    // Loads (or reuses) the table at `absPath`; `written` is how the query named it.
    sql::ResolvedTable load(Session& session, const QString& absPath, const QString& written);
    // One read of the table at `absPath` into a new SQLite table; on any
    // error (TableChanged included) nothing of it is left behind.
    Entry fill(Session& session, const QString& absPath, const QString& written);

    // Creates (once) an index on column `field` of the loaded table `sqliteName`.
    void ensureIndex(const QString& sqliteName, int field);

    // Writes every loaded table to a new SQLite database file (for comparisons).
    // Without `withIndexes`, the indexes made for joins are left out.
    void exportTo(const QString& path, bool withIndexes = true);
};

namespace engine {
// Resolves a table reference below `dbDir` (case-insensitive, '\' or '/',
// ".DB" implied). Throws Error naming the table as written.
QString resolveTablePath(const QString& dbDir, const QString& written);
}

}  // namespace cribanel
