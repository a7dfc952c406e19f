#include "sqlexec.h"

#include "runcontrol.h"
#include "memorybudget.h"
#include "sqllexer.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <QTimeZone>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstring>
#include <vector>

namespace cribanel::sql {

namespace {

QString fromUtf8(const unsigned char* p, int n)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(p), n);
}

QString argText(sqlite3_value* v)
{
    return fromUtf8(sqlite3_value_text(v), sqlite3_value_bytes(v));
}

void resultQString(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// An error of one of our functions: Spanish, and where in the query the
// call stands (its last two arguments are that line and column).
void resultError(sqlite3_context* ctx, const QString& s, int argc, sqlite3_value** argv)
{
    const QByteArray b =
        (s + detail::where(sqlite3_value_int(argv[argc - 2]), sqlite3_value_int(argv[argc - 1]))).toUtf8();
    sqlite3_result_error(ctx, b.constData(), int(b.size()));
}

// Case-sensitive LIKE over whole characters, with an optional escape
// character. Without recursion: the pattern is read into literal characters,
// "_" and "%" (runs of "%" as one), then matched from left to right; on a
// mismatch the last "%" takes one more character and the match resumes after
// it. At most `budget` steps; budget < 0 afterwards tells that it gave up.
bool likeMatch(const QString& s, const QString& p, QChar esc, bool hasEsc, qint64& budget)
{
    enum Kind : char { Char, One, Any };
    struct Item {
        Kind kind;
        QChar c;
    };
    std::vector<Item> pat;
    pat.reserve(size_t(p.size()));
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar pc = p[i];
        if (hasEsc && pc == esc && i + 1 < p.size())
            pat.push_back({Char, p[++i]});
        else if (pc == QLatin1Char('%')) {
            if (pat.empty() || pat.back().kind != Any)
                pat.push_back({Any, QChar()});
        } else if (pc == QLatin1Char('_'))
            pat.push_back({One, QChar()});
        else
            pat.push_back({Char, pc});
    }
    const size_t n = size_t(s.size()), m = pat.size();
    size_t si = 0, pi = 0;
    size_t star = m, resume = 0;  // the last "%" passed, and where its match ends
    while (si < n) {
        if (--budget < 0)
            return false;
        if (pi < m && (pat[pi].kind == One || (pat[pi].kind == Char && pat[pi].c == s[qsizetype(si)]))) {
            ++si;
            ++pi;
        } else if (pi < m && pat[pi].kind == Any) {
            star = pi++;
            resume = si;
        } else if (star < m) {
            pi = star + 1;
            si = ++resume;
        } else {
            return false;
        }
    }
    while (pi < m && pat[pi].kind == Any)
        ++pi;
    return pi == m;
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    const QString p = argText(argv[1]);
    bool hasEsc = sqlite3_value_type(argv[2]) != SQLITE_NULL;
    QChar esc;
    if (hasEsc) {
        const QString e = argText(argv[2]);
        hasEsc = !e.isEmpty();
        if (hasEsc)
            esc = e[0];
    }
    qint64 budget = 10'000'000;
    const bool m = likeMatch(s, p, esc, hasEsc, budget);
    if (budget < 0) {
        resultError(ctx, QStringLiteral("El patrón de LIKE es demasiado complejo"), argc, argv);
        return;
    }
    sqlite3_result_int(ctx, m ? 1 : 0);
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultQString(ctx, argText(argv[0]).toUpper());
}

void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultQString(ctx, argText(argv[0]).toLower());
}

// A number in plain decimals: up to 15 significant digits, no exponent, no
// trailing zeros (2.5, 3, 70000, 0.001).
QString plainNumber(double d)
{
    if (!std::isfinite(d))
        return QString::number(d);
    if (d == 0.0)
        return QStringLiteral("0");
    const int magnitude = int(std::floor(std::log10(std::fabs(d)))) + 1;
    QString s = QString::number(d, 'f', std::clamp(15 - magnitude, 0, 15));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// Times with their milliseconds only when they have some.
QString timeText(const QTime& t)
{
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

// A value of type t as text: dates YYYY-MM-DD, logicals True/False, numbers
// in plain decimals. Concatenation and UNION columns of text write values so.
QString valueText(sqlite3_value* v, FieldType t)
{
    switch (t) {
    case FieldType::Date: return dateFromStore(sqlite3_value_int64(v)).toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Time: return timeText(timeFromStore(sqlite3_value_int64(v)));
    case FieldType::Timestamp: {
        const QDateTime ts = timestampFromStore(sqlite3_value_int64(v));
        return ts.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeText(ts.time());
    }
    case FieldType::Boolean: return sqlite3_value_int64(v) ? QStringLiteral("True") : QStringLiteral("False");
    default:
        if (sqlite3_value_type(v) == SQLITE_INTEGER)
            return QString::number(sqlite3_value_int64(v));
        if (sqlite3_value_type(v) == SQLITE_FLOAT)
            return plainNumber(sqlite3_value_double(v));
        return argText(v);
    }
}

void fnText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultQString(ctx, valueText(argv[0], FieldType(sqlite3_value_int(argv[1]))));
}

void fnExtract(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString part = argText(argv[0]);
    const FieldType t = FieldType(sqlite3_value_int(argv[2]));
    const qint64 v = sqlite3_value_int64(argv[1]);
    QDate d;
    QTime tm(0, 0);
    if (t == FieldType::Date) {
        d = dateFromStore(v);
    } else if (t == FieldType::Timestamp) {
        const QDateTime dt = timestampFromStore(v);
        d = dt.date();
        tm = dt.time();
    } else {
        tm = timeFromStore(v);
    }
    qint64 r = 0;
    if (part == QLatin1String("YEAR"))
        r = d.year();
    else if (part == QLatin1String("MONTH"))
        r = d.month();
    else if (part == QLatin1String("DAY"))
        r = d.day();
    else if (part == QLatin1String("HOUR"))
        r = tm.hour();
    else if (part == QLatin1String("MINUTE"))
        r = tm.minute();
    else
        r = tm.second();
    sqlite3_result_int64(ctx, r);
}

// CAST of a text value.
void fnCast(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString s = argText(argv[0]).trimmed();
    const FieldType t = FieldType(sqlite3_value_int(argv[1]));
    auto fail = [&](const QString& what) {
        resultError(ctx, QStringLiteral("No se puede convertir '%1' a %2").arg(s, what), argc, argv);
    };
    bool ok = false;
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const qint64 v = s.toLongLong(&ok);
        if (ok)
            return sqlite3_result_int64(ctx, v);
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return sqlite3_result_int64(ctx, qint64(d));
        return fail(fieldTypeName(t));
    }
    case FieldType::Float:
    case FieldType::Currency: {
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d))
            return sqlite3_result_double(ctx, d);
        return fail(fieldTypeName(t));
    }
    case FieldType::Date: {
        const QDate d = parseDateConstant(s);
        if (!d.isValid())
            return fail(fieldTypeName(t));
        return sqlite3_result_int64(ctx, dateToStore(d));
    }
    case FieldType::Time: {
        QTime tm = QTime::fromString(s, QStringLiteral("H:mm:ss"));
        if (!tm.isValid())
            tm = QTime::fromString(s, QStringLiteral("H:mm"));
        if (!tm.isValid())
            return fail(fieldTypeName(t));
        return sqlite3_result_int64(ctx, timeToStore(tm));
    }
    case FieldType::Timestamp: {
        const int sp = s.indexOf(QLatin1Char(' '));
        const QDate d = parseDateConstant(sp < 0 ? s : s.left(sp));
        QTime tm(0, 0);
        if (sp >= 0) {
            tm = QTime::fromString(s.mid(sp + 1).trimmed(), QStringLiteral("H:mm:ss"));
            if (!tm.isValid())
                tm = QTime::fromString(s.mid(sp + 1).trimmed(), QStringLiteral("H:mm"));
        }
        if (!d.isValid() || !tm.isValid())
            return fail(fieldTypeName(t));
        return sqlite3_result_int64(ctx, timestampToStore(QDateTime(d, tm, Qt::UTC)));
    }
    case FieldType::Boolean: {
        const QString up = s.toUpper();
        if (up == QLatin1String("TRUE") || up == QLatin1String("T"))
            return sqlite3_result_int(ctx, 1);
        if (up == QLatin1String("FALSE") || up == QLatin1String("F"))
            return sqlite3_result_int(ctx, 0);
        return fail(fieldTypeName(t));
    }
    default: return resultQString(ctx, s);
    }
}

// Aggregate for a scalar subquery: its one value, NULL for no row, an error
// for more than one. Arguments: the value, and the line and column of the
// subquery.
struct Single {
    sqlite3_value* value;
    qint64 count;
    int line, col;
};

void singleStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, sizeof(Single)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    if (++s->count == 1) {
        s->value = sqlite3_value_dup(argv[0]);
        s->line = sqlite3_value_int(argv[1]);
        s->col = sqlite3_value_int(argv[2]);
    }
}

void singleFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->count == 0)
        return sqlite3_result_null(ctx);
    if (s->count > 1) {
        const QByteArray b = (QStringLiteral("No se puede usar una subconsulta que devuelve más de un registro "
                                             "como un valor")
                              + detail::where(s->line, s->col))
                                 .toUtf8();
        sqlite3_result_error(ctx, b.constData(), int(b.size()));
    }
    else if (s->value)
        sqlite3_result_value(ctx, s->value);
    sqlite3_value_free(s->value);
}

const QSet<QByteArray>& allowedFunctions()
{
    static const QSet<QByteArray> s{"count", "sum", "avg", "min", "max", "substr", "trim", "ltrim",
                                    "rtrim", "round", "cb_like", "cb_upper", "cb_lower", "cb_text",
                                    "cb_extract", "cb_cast", "cb_single"};
    return s;
}

int authorizer(void*, int action, const char* a, const char* b, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT: return SQLITE_OK;
    case SQLITE_READ: return SQLITE_OK;
    case SQLITE_FUNCTION: {
        const QByteArray name = QByteArray(b ? b : (a ? a : "")).toLower();
        return allowedFunctions().contains(name) ? SQLITE_OK : SQLITE_DENY;
    }
    default: return SQLITE_DENY;
    }
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

[[noreturn]] void fail(sqlite3* db, const TranslatedSelect& sel)
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    // Errors of our own functions are Spanish already and say where.
    static const QRegularExpression own(QStringLiteral("\\(línea (\\d+), columna (\\d+)\\)$"));
    if (const auto m = own.match(msg); m.hasMatch())
        throw Error(msg, m.captured(1).toInt(), m.captured(2).toInt());
    const SqliteFailure f = describeSqliteFailure(sqlite3_errcode(db), msg);
    throw Error(QStringLiteral("%1 (consulta de la línea %2) [%3]").arg(f.text, QString::number(sel.line), msg),
                sel.line, sel.column);
}

bool isTextType(FieldType t) { return t == FieldType::Text || t == FieldType::Memo; }

// How a SELECT's column goes into the result column: as it is, a date into a
// timestamp column, or any other kind into a text column as its text
// (integers straight from their value: the result writes them in decimals).
enum class Conversion { None, DateToTimestamp, IntegerToText, ToText };

Conversion conversion(FieldType from, FieldType to)
{
    if (isTextType(to) && (from == FieldType::SmallInt || from == FieldType::Integer))
        return Conversion::IntegerToText;
    if (isTextType(to) && !isTextType(from))
        return Conversion::ToText;
    if (from == FieldType::Date && to == FieldType::Timestamp)
        return Conversion::DateToTimestamp;
    return Conversion::None;
}

void appendValue(ResultSet& out, int c, sqlite3_stmt* st, FieldType from, Conversion conv)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: out.addNull(c); return;
    case SQLITE_INTEGER: {
        if (conv == Conversion::ToText)
            break;
        const qint64 v = sqlite3_column_int64(st, c);
        out.addInt(c, conv == Conversion::DateToTimestamp ? v * 86400000LL : v);
        return;
    }
    case SQLITE_FLOAT:
        if (conv == Conversion::ToText || conv == Conversion::IntegerToText)
            break;
        out.addDouble(c, sqlite3_column_double(st, c));
        return;
    case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        out.addText(c, std::string_view(p, size_t(sqlite3_column_bytes(st, c))));
        return;
    }
    case SQLITE_BLOB: out.addBlob(c, sqlite3_column_blob(st, c), sqlite3_column_bytes(st, c)); return;
    }
    const QByteArray text = valueText(sqlite3_column_value(st, c), from).toUtf8();
    out.addText(c, std::string_view(text.constData(), size_t(text.size())));
}

}  // namespace

namespace {
// Virtual machine steps between two looks at the clock and the cancel request.
constexpr int kProgressSteps = 100000;

// Outside execute(), only a cancelled run stops a statement (an index being built).
int cancelOnly(void*)
{
    const RunControl* rc = RunControl::current();
    return rc && rc->cancelled() ? 1 : 0;
}
}  // namespace

SqliteFailure describeSqliteFailure(int resultCode, const QString& message)
{
    struct Known {
        const char* english;  // part of SQLite's message
        const char* spanish;
    };
    static const Known known[] = {
        {"parser stack overflow",
         "La consulta es demasiado compleja para el motor de consultas: anida demasiados paréntesis, "
         "funciones o subconsultas"},
        {"Expression tree is too large",
         "La consulta es demasiado compleja para el motor de consultas: una expresión pasa de 1000 niveles "
         "(por ejemplo, una suma o resta de más de unos 900 términos)"},
        {"too many columns", "La consulta tiene demasiadas columnas: el motor de consultas admite hasta 2000"},
        {"tables in a join", "La consulta une demasiadas tablas: el motor de consultas admite hasta 64"},
        {"too many FROM clause terms", "La consulta tiene demasiadas tablas en FROM"},
        {"too many terms", "La consulta tiene demasiados términos en una lista (columnas, ORDER BY o GROUP BY)"},
    };
    SqliteFailure f;
    f.limit = true;
    for (const Known& k : known) {
        if (message.contains(QLatin1String(k.english), Qt::CaseInsensitive)) {
            f.text = QString::fromUtf8(k.spanish);
            break;
        }
    }
    if (f.text.isEmpty()) {
        switch (resultCode & 0xFF) {
        case SQLITE_NOMEM: {
            const qint64 limit = sqlite3_hard_heap_limit64(-1);
            f.text = limit > 0 ? QStringLiteral("No hay memoria suficiente: la consulta necesita más de los %1 MB "
                                                "que el programa le permite usar; agregue condiciones o use menos "
                                                "tablas")
                                     .arg(limit >> 20)
                               : QStringLiteral("No hay memoria suficiente para la consulta: agregue condiciones o "
                                                "use menos tablas");
            break;
        }
        case SQLITE_FULL:
            f.text = QStringLiteral("No queda espacio en el disco para los datos temporales de la consulta");
            break;
        case SQLITE_TOOBIG:
            f.text = QStringLiteral("Un texto o un valor binario de la consulta pasa del tamaño que admite el motor "
                                    "de consultas");
            break;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            f.text = QStringLiteral("No se pudieron leer o escribir los datos temporales de la consulta");
            break;
        case SQLITE_INTERRUPT:
            f.text = QStringLiteral("La consulta se interrumpió");
            break;
        case SQLITE_AUTH: f.text = QStringLiteral("La consulta intentó una operación no permitida"); break;
        default:
            f.limit = false;
            f.text = QStringLiteral("Error del motor de consultas");
            break;
        }
    }
    return f;
}

void configureConnection(sqlite3* db)
{
    // A cancelled run also stops what runs outside execute() (building an index).
    sqlite3_progress_handler(db, kProgressSteps, cancelOnly, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 2000);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "cb_like", 5, flags, nullptr, fnLike, nullptr, nullptr);
    sqlite3_create_function(db, "cb_upper", 1, flags, nullptr, fnUpper, nullptr, nullptr);
    sqlite3_create_function(db, "cb_lower", 1, flags, nullptr, fnLower, nullptr, nullptr);
    sqlite3_create_function(db, "cb_text", 2, flags, nullptr, fnText, nullptr, nullptr);
    sqlite3_create_function(db, "cb_extract", 3, flags, nullptr, fnExtract, nullptr, nullptr);
    sqlite3_create_function(db, "cb_cast", 4, flags, nullptr, fnCast, nullptr, nullptr);
    sqlite3_create_function(db, "cb_single", 3, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr, singleStep,
                            singleFinal);
}

namespace {
// SQLite's optimisation of constant propagation (SQLITE_PropagateConst in
// its sources), as sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS)
// disables it. Disabling an optimisation never changes a result.
constexpr int kPropagateConstants = 0x00008000;

// Limits that keep a hand-written runaway query (a cross join of large
// tables, say) from freezing the program or exhausting memory.
constexpr int kMaxRows = 20'000'000;

struct Watch {
    QElapsedTimer timer;
    qint64 maxMillis = 0;
    bool expired = false;
    // SELECTs shared among connections: this one's number in their queue
    // (it stops once an earlier one failed).
    const WorkQueue* queue = nullptr;
    int select = 0;
};

int progress(void* p)
{
    if (cancelOnly(nullptr))
        return 1;
    auto* w = static_cast<Watch*>(p);
    if (w->queue && w->queue->abandoned(w->select))
        return 1;
    if (w->timer.elapsed() > w->maxMillis) {
        w->expired = true;
        return 1;
    }
    return 0;
}
}  // namespace

namespace {

[[noreturn]] void tooManyRows()
{
    throw Error(QStringLiteral("El resultado pasa de %1 registros: agregue condiciones a la consulta")
                    .arg(QLocale(QLocale::Spanish).toString(kMaxRows)));
}

[[noreturn]] void tooMuchPayload(qint64 maxPayload)
{
    throw Error(QStringLiteral("Los textos y datos binarios del resultado pasan de %1 MB en memoria: "
                               "agregue condiciones a la consulta o quite columnas")
                    .arg(maxPayload >> 20));
}

// Runs one SELECT on `db` and appends its rows to `out` (whose columns are
// the result's), checking the limits on `out` as it grows.
void runSelect(sqlite3* db, const Translation& tr, const TranslatedSelect& sel, ResultSet& out, Watch& watch,
               qint64 maxMillis, qint64 maxPayload)
{
    const int ncol = int(tr.columns.size());
    const QByteArray sql = sel.sql.toUtf8();
    Stmt st;
    sqlite3_set_authorizer(db, authorizer, nullptr);
    int rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), 0, &st.s, nullptr);
    if (rc != SQLITE_OK && std::strstr(sqlite3_errmsg(db), "Expression tree is too large")) {
        // SQLite's propagation of constants nests a long chain of
        // "column = constant" conditions of a join as deep as it is
        // long; without it (a matter of speed only) the chain passes.
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kPropagateConstants);
        rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), 0, &st.s, nullptr);
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, 0);
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK || !st.s)
        fail(db, sel);
    if (sqlite3_column_count(st.s) != ncol || sel.columns.size() != ncol)
        throw Error(QStringLiteral("Error interno: número de columnas inesperado"));
    std::vector<Conversion> conv(size_t(ncol), Conversion::None);
    for (int c = 0; c < ncol; ++c)
        conv[size_t(c)] = conversion(sel.columns[c].type, tr.columns[c].type);
    int step;
    while ((step = sqlite3_step(st.s)) == SQLITE_ROW) {
        for (int c = 0; c < ncol; ++c)
            appendValue(out, c, st.s, sel.columns[c].type, conv[size_t(c)]);
        out.endRow();
        if (out.rowCount() >= kMaxRows)
            tooManyRows();
        if (qint64(out.payloadBytes()) > maxPayload)
            tooMuchPayload(maxPayload);
    }
    if (step != SQLITE_DONE) {
        RunControl::throwIfCancelled();
        if (watch.expired)
            throw Error(QStringLiteral("La consulta se canceló porque tardó más de %1 segundos").arg(maxMillis / 1000));
        fail(db, sel);
    }
}

// While it lives, `db` stops when the run is cancelled or `watch` runs out.
struct Watched {
    sqlite3* db;
    Watched(sqlite3* d, Watch& watch) : db(d) { sqlite3_progress_handler(db, kProgressSteps, progress, &watch); }
    ~Watched() { sqlite3_progress_handler(db, kProgressSteps, cancelOnly, nullptr); }
};

}  // namespace

void execute(sqlite3* db, const Translation& tr, ResultSet& out, qint64 maxMillis, qint64 maxPayload)
{
    execute(std::vector<sqlite3*>{db}, tr, out, maxMillis, maxPayload);
}

void execute(const std::vector<sqlite3*>& dbs, const Translation& tr, ResultSet& out, qint64 maxMillis,
             qint64 maxPayload)
{
    out.setColumns(tr.columns);
    if (maxPayload < 0)
        maxPayload = engine::resultBudget();
    const int n = int(tr.selects.size());
    // The rows so far, once a SELECT's rows are in: UNION (not ALL) after
    // SELECT i drops the repeats.
    int dedupedUpTo = 0;
    auto afterSelect = [&](int i) {
        RunControl::throwIfCancelled();
        if (i > 0 && !tr.unionAll[i - 1]) {
            out.removeDuplicatesFrom(dedupedUpTo);
            dedupedUpTo = out.rowCount();
        }
    };
    if (dbs.size() < 2 || n < 2) {
        Watch watch;
        watch.maxMillis = maxMillis;
        watch.timer.start();
        const Watched watched(dbs.front(), watch);
        for (int i = 0; i < n; ++i) {
            runSelect(dbs.front(), tr, tr.selects[i], out, watch, maxMillis, maxPayload);
            afterSelect(i);
        }
        return;
    }

    // The SELECTs of a UNION are shared among the connections, one thread
    // each; each gives its rows to a result of its own, which joins `out` in
    // the SELECTs' order. The error told is the first SELECT's that fails,
    // as when they run one by one (see WorkQueue).
    struct Part {
        std::unique_ptr<ResultSet> rows;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Part> parts(static_cast<size_t>(n));
    std::mutex lock;
    std::condition_variable doneChanged;
    WorkQueue queue(n);
    QElapsedTimer started;
    started.start();
    // The parts join the result in order, each once it is done: `wait` says
    // whether to wait for the next one or to leave it for later.
    int merged = 0;
    auto mergeDone = [&](bool wait) {
        while (merged < n) {
            Part& part = parts[size_t(merged)];
            {
                std::unique_lock guard(lock);
                if (wait)
                    doneChanged.wait(guard, [&] { return part.done || queue.abandoned(merged); });
                if (!part.done)
                    return;  // not yet, or left after an earlier failure
            }
            if (part.error)
                std::rethrow_exception(part.error);
            out.appendRows(*part.rows);
            part.rows.reset();
            if (out.rowCount() >= kMaxRows)
                tooManyRows();
            if (qint64(out.payloadBytes()) > maxPayload)
                tooMuchPayload(maxPayload);
            afterSelect(merged);
            ++merged;
        }
    };
    // Runs SELECTs on `db` while there are any; the calling thread joins the
    // parts done between two of its own.
    auto work = [&](sqlite3* db, bool joins) {
        Watch watch;
        watch.maxMillis = maxMillis;
        watch.timer = started;
        watch.queue = &queue;
        const Watched watched(db, watch);
        for (int k = queue.take(); k >= 0; k = queue.take()) {
            watch.select = k;
            std::unique_ptr<ResultSet> rows;
            std::exception_ptr error;
            try {
                rows = std::make_unique<ResultSet>();
                rows->setColumns(tr.columns);
                runSelect(db, tr, tr.selects[k], *rows, watch, maxMillis, maxPayload);
            } catch (...) {
                error = std::current_exception();
                rows.reset();
                queue.failed(k);
            }
            {
                const std::lock_guard guard(lock);
                parts[size_t(k)].rows = std::move(rows);
                parts[size_t(k)].error = error;
                parts[size_t(k)].done = true;
            }
            doneChanged.notify_all();
            if (joins)
                mergeDone(false);
        }
    };
    runOnThreads(int(dbs.size()) - 1, [&](int i) {
        if (i > 0) {
            work(dbs[size_t(i)], false);
            return;
        }
        try {
            work(dbs.front(), true);
            mergeDone(true);
        } catch (...) {
            queue.stop();  // the other connections stop too
            throw;
        }
    });
    RunControl::throwIfCancelled();
}

}  // namespace cribanel::sql
