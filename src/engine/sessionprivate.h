#pragma once
// Engine-internal state of a session: the SQLite connection that holds the
// tables read so far, and what is known about each table's files.
#include "localsql.h"
#include "paradox.h"
#include "session.h"
#include "tablestore.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

struct sqlite3;

namespace cribanel {

struct Session::Private {
    Private();
    ~Private();

    struct Entry {
        QString sqliteName;
        QList<FieldDef> fields;
        paradox::FileStamp db, mb;  // as they were before the read that filled it
        qint64 rows = 0;
        QString written;        // how the query that loaded it named it
        QSet<int> blobFields;   // fields kept in the .MB (memo, graphic, binary, ...)
        QSet<int> loaded;       // fields whose values were read; queries read no others
        std::shared_ptr<engine::StoredTable> data;
    };

    sqlite3* db = nullptr;
    QHash<QString, Entry> tables;  // read so far, by absolute file path
    // Tables named by the query being translated that are not read yet:
    // their fields are known, their rows are read once the query tells
    // which fields it needs (see loadFor()).
    QList<QPair<QString, Entry>> pending;
    QHash<QString, std::shared_ptr<const engine::StoredTable>> stored;  // by SQLite name
    engine::StoredTableLookup lookup;
    int counter = 0;
    int loads = 0;  // tables read from their files so far (for tests and tools)
    // Bytes of blob values that one table may hold (all its rows together).
    qint64 blobBudget = 0;

    // Further connections holding the same tables, for running the SELECTs
    // of a UNION on several cores at once.
    struct Helper {
        sqlite3* db = nullptr;
        QHash<QString, const engine::StoredTable*> tables;  // its virtual tables, by SQLite name
    };
    std::vector<Helper> helpers;

    sqlite3* connection();
    // The connection and, for a statement of several SELECTs on a machine
    // with several cores, helper connections with every table read so far.
    std::vector<sqlite3*> connectionsFor(const sql::Translation& tr);
    void closeConnection();

    // The table at `absPath` for the translation of a query (`written`: how
    // the query names it): a table read before and unchanged since, or one
    // whose header has just been read (its rows come with loadFor()).
    sql::ResolvedTable resolve(Session& session, const QString& absPath, const QString& written);
    // Reads what `tr` needs: the tables named but not read yet, and tables
    // read before without some field it uses; only the fields queries use are
    // read. Several tables are read at once, on every core. Builds the
    // indexes the translation asks for. On any error nothing of this read is
    // kept; an error is the one the first table (in the query's order) met.
    void loadFor(Session& session, const sql::Translation& tr);
    // Forgets the tables resolved for a translation that will not run.
    void dropPending() { pending.clear(); }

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
