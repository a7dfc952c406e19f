#pragma once
// Local SQL front end: tokenizer, parser, name resolution, type inference and
// translation to SQLite. The SQLite text is produced from the syntax tree only:
// names become generated identifiers (tables "tN" aliased "aN", columns "fN",
// result columns "cN") and constants are re-written, so nothing of the user's
// text reaches SQLite verbatim.
#include "types.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace cribanel::sql {

// A table as the translator sees it: its SQLite name and its real fields
// (column i of the SQLite table is named "f<i>").
struct ResolvedTable {
    QString sqliteName;
    QList<FieldDef> fields;
};

// Turns a table reference as written in the query into a table (its fields).
// Throws Error with the Spanish message (the translator adds line and column).
class TableResolver {
public:
    virtual ~TableResolver() = default;
    virtual ResolvedTable resolve(const QString& pathAsWritten) = 0;
};

// One SELECT of the statement, ready to run on SQLite.
struct TranslatedSelect {
    QString sql;
    QList<FieldDef> columns;
    // Columns that are the constant NULL: in a UNION they take their type
    // from the other SELECTs.
    QList<bool> nullConstant;
    int line = 0, column = 0;  // where the SELECT starts
};

struct Translation {
    QList<TranslatedSelect> selects;
    // unionAll[i] tells how select i+1 joins the rows before it (true: UNION ALL).
    QList<bool> unionAll;
    // Result columns: the names of the first SELECT; each type is the common
    // type of that column in every SELECT, into which the engine converts
    // each SELECT's values (integer kinds widen, integer with float gives
    // float, currency with numbers currency, date with timestamp timestamp,
    // any kind with text text; a NULL constant takes the others' type).
    QList<FieldDef> columns;
    // Table columns compared for equality with another column (join keys):
    // the engine may index them before running.
    QList<QPair<QString, int>> indexHints;
    // Table columns the statements read (SQLite table, field), sorted: the
    // engine loads blob fields only for queries that read them.
    QList<QPair<QString, int>> columnsUsed;
    // Every table the statements read (SQLite table), in the order they are
    // first named, with the line and column where that is: errors met while
    // reading a table's rows are placed there.
    struct TableUse {
        QString sqliteName;
        int line = 0, column = 0;
    };
    QList<TableUse> tablesUsed;
    // Every statement, one per line, for tools and tests.
    QString text() const;
};

// Parses and translates `text` (lines joined with '\n'). Throws Error with a
// Spanish message, line and column.
Translation translate(const QString& text, TableResolver& resolver);

// Functions the translation may call; they must be registered on the SQLite
// connection that runs it (see registerFunctions in sqlexec.h).
QStringList functionNames();

// Parses a date constant: MM/DD/YYYY with '/', '-' or '.', or YYYY-MM-DD; a
// two-digit year means 1950..2049. Returns an invalid QDate when it is no date.
QDate parseDateConstant(const QString& text, bool* wellFormed = nullptr);

// Storage of date-like values in SQLite, so that comparison and arithmetic are exact.
qint64 dateToStore(const QDate& d);       // Julian day number
QDate dateFromStore(qint64 v);
qint64 timeToStore(const QTime& t);       // milliseconds since midnight
QTime timeFromStore(qint64 v);
qint64 timestampToStore(const QDateTime& t);  // Julian day * 86400000 + milliseconds
QDateTime timestampFromStore(qint64 v);

}  // namespace cribanel::sql
