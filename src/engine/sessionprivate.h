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
        QString written;        // how the query that loaded it named it
        QSet<int> blobFields;   // fields kept in the .MB (memo, graphic, binary, ...)
        QSet<int> blobsLoaded;  // those filled in; the others stay NULL until a query reads them
    };

    sqlite3* db = nullptr;
    QHash<QString, Entry> tables;  // by absolute file path
    int counter = 0;
    int loads = 0;  // tables read from their files so far (for tests and tools)
    // Bytes of blob values that one table may hold (all its rows together).
    qint64 blobBudget = 0;

    sqlite3* connection();
    void closeConnection();

    // Loads (or reuses) the table at `absPath`; `written` is how the query
    // named it. Blob fields are left NULL: see loadBlobs().
    sql::ResolvedTable load(Session& session, const QString& absPath, const QString& written);
    // Fills in the blob fields among `used` (SQLite table and field, as a
    // translation lists the columns it reads) that are not loaded yet: their
    // tables are read again, under the same SQLite names.
    void loadBlobs(Session& session, const QList<QPair<QString, int>>& used);
    // One read of the table at `absPath` into the SQLite table `sqliteName`
    // (a new name when empty), with the blob fields `blobs` and no other;
    // on any error (TableChanged included) nothing of it is left behind.
    Entry fill(Session& session, const QString& absPath, const QString& written, const QSet<int>& blobs,
               const QString& sqliteName = QString());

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
