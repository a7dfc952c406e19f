// The SQLite side of the tables held in memory: a read-only virtual table
// module whose rows are a StoredTable's, read in place.
#include "tablestore.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace cribanel::engine {

namespace {

// The base struct comes first so the sqlite3_vtab pointer SQLite holds can be cast back; the
// shared pointer keeps the StoredTable alive while the virtual table is connected, which is what
// lets column() hand out bytes without copying.
struct VTab : sqlite3_vtab {
    std::shared_ptr<const StoredTable> table;
};

// The cursor borrows the table from its VTab; row is 0-based, and in a key walk -1 marks the end.
struct Cursor : sqlite3_vtab_cursor {
    const StoredTable* table = nullptr;
    int row = 0;
    int field = -1;  // >= 0: walking the rows equal to a key in this field
};

// The message is copied into sqlite3_mprintf memory so SQLite can release it with sqlite3_free, as
// zErrMsg and *err require; passing it through "%s" keeps a % in the text from being read as a
// format.
char* errorText(const QString& text)
{
    return sqlite3_mprintf("%s", text.toUtf8().constData());
}

// aux is the lookup pointer given at registration; argv[2] is the table name written in CREATE
// VIRTUAL TABLE, and an unknown name fails the statement with a message.
int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    const auto* lookup = static_cast<const StoredTableLookup*>(aux);
    const QString name = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    std::shared_ptr<const StoredTable> table = lookup && *lookup ? (*lookup)(name) : nullptr;
    if (!table) {
        *err = errorText(QStringLiteral("La tabla %1 no está en memoria").arg(name));
        return SQLITE_ERROR;
    }
    // Columns have no declared type: a table of three fields declares "CREATE TABLE x(f0,f1,f2)".
    QByteArray schema("CREATE TABLE x(");
    for (int f = 0; f < table->fieldCount(); ++f) {
        if (f > 0)
            schema += ',';
        schema += 'f' + QByteArray::number(f);
    }
    schema += ')';
    // A declaration needs at least one column; with zero fields, reading f0 still fails in
    // column() because f is not below fieldCount().
    if (table->fieldCount() == 0)
        schema = "CREATE TABLE x(f0)";
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK)
        return rc;
    // Marks the table as free of side effects, so SQLite accepts it in views and triggers under
    // its stricter schema setting.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto* v = new VTab;
    // Zeroing the base leaves zErrMsg null, which matters because bestIndex() and filter() free it
    // before writing a new message.
    std::memset(static_cast<sqlite3_vtab*>(v), 0, sizeof(sqlite3_vtab));
    v->table = std::move(table);
    *out = v;
    return SQLITE_OK;
}

// Nothing is kept outside memory, so creating and reconnecting both only look the table up.
int create(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    return connect(db, aux, argc, argv, out, err);
}

// Deleting the VTab drops its share of the table; xDestroy uses this too.
int disconnect(sqlite3_vtab* vtab)
{
    delete static_cast<VTab*>(vtab);
    return SQLITE_OK;
}

// Bit f of colUsed marks column f as read; SQLite folds every column from 63 on into bit 63, so
// those fields are refused only later, in column().
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    const StoredTable& t = *static_cast<VTab*>(vtab)->table;
    // A field that was not read may never be used: refusing here keeps a
    // missing column from reading as NULL.
    for (int f = 0; f < t.fieldCount() && f < 63; ++f)
        if ((info->colUsed >> f) & 1 && !t.isLoaded(f)) {
            sqlite3_free(vtab->zErrMsg);
            vtab->zErrMsg = errorText(QStringLiteral("El campo %1 de la tabla no se leyó").arg(f + 1));
            return SQLITE_ERROR;
        }
    // At least 1, so the costs stay positive for an empty table.
    const double rows = std::max(1, t.rows());
    int best = -1;
    // The first usable equality on an index-allowed field is taken, and only under BINARY
    // collation: under NOCASE, for instance, the exact-byte hash would miss rows SQLite counts as
    // equal.
    for (int i = 0; i < info->nConstraint && best < 0; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0 || c.iColumn >= t.fieldCount()
            || !t.indexAllowed(c.iColumn))
            continue;
        const char* coll = sqlite3_vtab_collation(info, i);
        if (!coll || sqlite3_stricmp(coll, "BINARY") == 0)
            best = i;
    }
    // No usable constraint: a full scan costs one unit per row.
    if (best < 0) {
        info->idxNum = 0;
        info->estimatedCost = rows;
        info->estimatedRows = sqlite3_int64(rows);
        return SQLITE_OK;
    }
    // Rows per value are guessed as SQLite guesses them for an index it has
    // no statistics for.
    const double perKey = std::min(rows, 10.0);
    // The field is stored plus one so that 0 keeps meaning a scan; filter() subtracts it again.
    info->idxNum = info->aConstraint[best].iColumn + 1;
    // SQLite checks the constraint again on every row handed out: a key of
    // another storage class is answered by a scan (see filter()).
    info->aConstraintUsage[best].argvIndex = 1;
    info->aConstraintUsage[best].omit = 0;
    info->estimatedRows = sqlite3_int64(perKey);
    info->estimatedCost = std::log2(rows + 1) + perKey;
    return SQLITE_OK;
}

// The cursor takes the raw pointer from the VTab's shared pointer.
int open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    auto* c = new Cursor;
    std::memset(static_cast<sqlite3_vtab_cursor*>(c), 0, sizeof(sqlite3_vtab_cursor));
    c->table = static_cast<VTab*>(vtab)->table.get();
    *out = c;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cur)
{
    delete static_cast<Cursor*>(cur);
    return SQLITE_OK;
}

// The cursor is reset to a scan from row 0 first, so every call starts afresh even on a reused
// cursor; argv[0] is then turned into a Key by its storage class, its bytes pointing into SQLite's
// value for the length of find().
int filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = static_cast<Cursor*>(cur);
    c->field = -1;
    c->row = 0;
    if (idxNum <= 0 || argc < 1)
        return SQLITE_OK;
    const int field = idxNum - 1;
    sqlite3_value* v = argv[0];
    StoredTable::Key key;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: key.type = StoredTable::Key::Null; break;
    case SQLITE_INTEGER:
        key.type = StoredTable::Key::Number;
        key.isInteger = true;
        key.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        key.type = StoredTable::Key::Number;
        key.d = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT: {
        key.type = StoredTable::Key::Text;
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        key.bytes = std::string_view(p ? p : "", size_t(sqlite3_value_bytes(v)));
        break;
    }
    // Any type not matched above is SQLITE_BLOB.
    default: {
        key.type = StoredTable::Key::Blob;
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        // A zero-length blob can come back as a null pointer, so an empty view is used instead.
        key.bytes = std::string_view(p ? p : "", size_t(sqlite3_value_bytes(v)));
        break;
    }
    }
    if (!c->table->canLookUp(field, key))
        return SQLITE_OK;  // a scan: SQLite compares every row itself
    try {
        // -1 when no row matches, which eof() takes as the end at once.
        c->row = c->table->find(field, key);  // builds the index the first time
    } catch (const Error& e) {
        // The earlier message is freed before it is replaced, so none is leaked.
        sqlite3_free(cur->pVtab->zErrMsg);
        cur->pVtab->zErrMsg = errorText(e.message());
        return SQLITE_ERROR;
    }
    // field is set only after a successful lookup, so next() follows the chain of equal rows
    // rather than stepping.
    c->field = field;
    return SQLITE_OK;
}

// In a key walk the rows come from nextEqual(), ending at -1; in a scan they run up to rows().
int next(sqlite3_vtab_cursor* cur)
{
    auto* c = static_cast<Cursor*>(cur);
    if (c->field >= 0)
        c->row = c->table->nextEqual(c->field, c->row);
    else
        ++c->row;
    return SQLITE_OK;
}

// True for both ends: -1 from a key walk, or past the last row of a scan.
int eof(sqlite3_vtab_cursor* cur)
{
    const auto* c = static_cast<Cursor*>(cur);
    return c->row < 0 || c->row >= c->table->rows();
}

// Checks f again, because bestIndex() does not see fields from 63 on, nor the f0 declared for a
// table with no fields.
int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int f)
{
    const auto* c = static_cast<Cursor*>(cur);
    const StoredTable& t = *c->table;
    if (f < 0 || f >= t.fieldCount() || !t.isLoaded(f)) {
        sqlite3_result_error(ctx, "campo de la tabla no leído", -1);
        return SQLITE_ERROR;
    }
    if (t.isNull(f, c->row)) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    switch (t.kind(f)) {
    case StoredTable::Kind::Integer: sqlite3_result_int64(ctx, t.integer(f, c->row)); break;
    case StoredTable::Kind::Real: sqlite3_result_double(ctx, t.real(f, c->row)); break;
    case StoredTable::Kind::Text: {
        // The table outlives every statement that reads it: no copy.
        const std::string_view s = t.bytesAt(f, c->row);
        sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_STATIC);
        break;
    }
    case StoredTable::Kind::Blob: {
        const std::string_view s = t.bytesAt(f, c->row);
        sqlite3_result_blob(ctx, s.data(), int(s.size()), SQLITE_STATIC);
        break;
    }
    }
    return SQLITE_OK;
}

// Rowids run from 1: row 0 has rowid 1.
int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out)
{
    *out = static_cast<Cursor*>(cur)->row + 1;
    return SQLITE_OK;
}

// With iVersion 0, SQLite ignores the savepoint and shadow-name slots; a null xUpdate makes any
// write to the table fail.
const sqlite3_module kModule = {
    /* iVersion */ 0,
    create,
    connect,
    bestIndex,
    disconnect,
    disconnect,  // xDestroy: nothing outside memory to remove
    open,
    close,
    filter,
    next,
    eof,
    column,
    rowid,
    nullptr,  // xUpdate: read-only
    nullptr,  // xBegin
    nullptr,  // xSync
    nullptr,  // xCommit
    nullptr,  // xRollback
    nullptr,  // xFindFunction
    nullptr,  // xRename
    nullptr,  // xSavepoint
    nullptr,  // xRelease
    nullptr,  // xRollbackTo
    nullptr,  // xShadowName
};

}  // namespace

// The lookup pointer is handed to SQLite as is, with no destructor, so the caller keeps owning it;
// the const_cast only fits the void* parameter, and connect() casts it back to const.
void registerStoredTables(sqlite3* db, const StoredTableLookup* lookup)
{
    sqlite3_create_module_v2(db, "cribanel_tabla", &kModule, const_cast<StoredTableLookup*>(lookup), nullptr);
}

}  // namespace cribanel::engine
