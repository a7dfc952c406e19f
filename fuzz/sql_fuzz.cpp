// Fuzz target for the Local SQL front end: tokenizer, parser, name resolution,
// type inference and translation. Every accepted text must translate into
// SQLite text that prepares and runs (bounded) without an internal error;
// every refused text must end in a cribanel::Error.
#include "engine/localsql.h"
#include "engine/resultset.h"
#include "engine/sqlexec.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cribanel;

namespace {

class FuzzResolver : public sql::TableResolver {
public:
    sql::ResolvedTable resolve(const QString& written) override
    {
        QString p = written.toLower();
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString bare = p.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        if (bare == QLatin1String("a") || bare == QLatin1String("alumnos"))
            return {QStringLiteral("ta"), fields()};
        if (bare == QLatin1String("b") || bare == QLatin1String("cursos"))
            return {QStringLiteral("tb"), fields()};
        throw Error(QStringLiteral("No existe la tabla \"%1\"").arg(written));
    }
    static QList<FieldDef> fields()
    {
        using FT = FieldType;
        return {{"t", FT::Text, 10},   {"s", FT::SmallInt, 0}, {"i", FT::Integer, 0}, {"f", FT::Float, 0},
                {"m", FT::Currency, 0}, {"l", FT::Boolean, 0},  {"d", FT::Date, 0},    {"h", FT::Time, 0},
                {"ts", FT::Timestamp, 0}, {"memo", FT::Memo, 0}, {"bin", FT::Binary, 0}};
    }
};

sqlite3* database()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        const char* setup =
            "CREATE TABLE ta (f0,f1,f2,f3,f4,f5,f6,f7,f8,f9,f10);"
            "CREATE TABLE tb (f0,f1,f2,f3,f4,f5,f6,f7,f8,f9,f10);"
            "INSERT INTO ta VALUES ('abc',1,2,2.5,3.25,1,2458000,3600000,212300000000000,'memo',x'00ff'),"
            "(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL),"
            "('ABC',-1,7,0.0,0.0,0,2457000,0,212000000000000,'',x'');"
            "INSERT INTO tb SELECT * FROM ta;";
        sqlite3_exec(d, setup, nullptr, nullptr, nullptr);
        sql::configureConnection(d);
        return d;
    }();
    return db;
}

}  // namespace

// Inputs up to 1 MiB: long chains and deep nesting need length.
constexpr size_t kMaxInput = size_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzResolver resolver;
    sql::Translation tr;
    try {
        tr = sql::translate(text, resolver);
    } catch (const Error& e) {
        if (e.message().isEmpty())
            std::abort();
        if (std::getenv("CRIBANEL_FUZZ_VERBOSE"))
            std::fprintf(stderr, "refused: %s\n", e.what());
        return 0;
    }
    sqlite3* db = database();
    // Every generated statement must prepare: a failure is a translator bug,
    // unless it is one of SQLite's limits (nesting, expression depth, ...),
    // which the engine reports in Spanish.
    for (const sql::TranslatedSelect& s : tr.selects) {
        sqlite3_stmt* st = nullptr;
        const QByteArray q = s.sql.toUtf8();
        if (sqlite3_prepare_v2(db, q.constData(), int(q.size()), &st, nullptr) != SQLITE_OK) {
            if (sql::describeSqliteFailure(sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))).limit)
                return 0;
            std::fprintf(stderr, "translation does not prepare: %s\n%s\n", sqlite3_errmsg(db), q.constData());
            std::abort();
        }
        sqlite3_finalize(st);
    }
    sql::ResultSet rs;
    try {
        sql::execute(db, tr, rs, 200);  // bounded work per input
    } catch (const Error&) {
        // Run-time conversion errors and the work bound end here.
    }
    return 0;
}
