#pragma once
// Running translated Local SQL on an SQLite connection.
#include "localsql.h"
#include "resultset.h"

#include <vector>

struct sqlite3;

namespace cribanel::sql {

// An SQLite failure told in Spanish: what it means for the user (callers add
// SQLite's own words in brackets, for support staff). `limit` marks the engine's limits
// (nesting, expression depth, columns, tables in a join, memory, disk space),
// which a query may reach without any fault of the translation.
struct SqliteFailure {
    QString text;
    bool limit = false;
};
SqliteFailure describeSqliteFailure(int resultCode, const QString& message);

// Registers the functions the translation calls and locks the connection down
// (no extension loading, defensive mode, no attached databases).
void configureConnection(sqlite3* db);

// Runs every SELECT of `tr` (each with its own ORDER BY), appends the rows in
// order with each SELECT's values converted to the result columns' common
// types, and drops duplicates for UNION, compared in those types. While the
// statements are prepared an authorizer denies everything but reading tables
// and calling the known functions.
// A query running longer than `maxMillis` is cancelled; a result beyond 20
// million rows, or whose texts and blobs pass `maxPayload` bytes (-1: the
// engine's result budget), is refused. Throws Error.
void execute(sqlite3* db, const Translation& tr, ResultSet& out, qint64 maxMillis = 10 * 60 * 1000,
             qint64 maxPayload = -1);
// The same with the SELECTs of a UNION shared among several connections that
// hold the same tables, one thread each (the calling thread runs dbs[0]);
// the rows, errors and limits are those of one connection.
void execute(const std::vector<sqlite3*>& dbs, const Translation& tr, ResultSet& out,
             qint64 maxMillis = 10 * 60 * 1000, qint64 maxPayload = -1);

}  // namespace cribanel::sql
