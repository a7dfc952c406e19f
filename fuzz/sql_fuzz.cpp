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
#include <cstring>
#include <iterator>
#include <random>
#include <string>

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

#ifdef CRIBANEL_LIBFUZZER
// libFuzzer's own mutations seldom make a chain of thousands of operators
// or a deep nesting; one input in four is instead a generated query: a long
// flat chain (AND, OR, ||, + - * /, IN lists, LIKE with many % groups) or
// a deep nesting (parentheses, functions, NOT, signs, subqueries), around
// the input's own text where there is one.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng(seed);
    if (rng() % 4 != 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    struct Chain {
        const char* first;
        const char* next;
    };
    static const Chain flat[] = {
        {"a.i = 1", " AND a.i = 1"}, {"a.t = 'x'", " OR a.t = 'y'"}, {"'x'", " || a.t"},  {"1", " + 1"},
        {"a.i", " - 1 + a.f"},       {"a.f", " * 2 / 3"},           {"a.d", " + 1"},       {"1", ", 2"},
        {"a.l", " = a.l"},           {"a.i", " IS NULL"},          {"a.t LIKE '%", "a%"}, {"a.ts", " - 1"},
    };
    struct Nest {
        const char* open;
        const char* core;
        const char* close;
    };
    static const Nest nests[] = {
        {"(", "a.i", ")"},       {"upper(", "a.t", ")"},        {"NOT ", "a.l", ""},
        {"- ", "a.i", ""},       {"(a.i + ", "1", ")"},         {"cast(", "a.i", " AS INTEGER)"},
        {"(SELECT ", "a.i", " FROM b)"}, {"extract(day FROM a.d + ", "1", ")"}, {"a.i IN (SELECT ", "b.i", " FROM b)"},
    };
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t count = size_t(1) << (rng() % 15);  // 1 .. 16384
    std::string body;
    if (rng() % 2 == 0) {
        const Chain& c = flat[rng() % std::size(flat)];
        body = c.first;
        for (size_t i = 1; i < count && body.size() < maxSize; ++i)
            body += c.next;
        if (std::strchr(c.first, '\''))  // a LIKE pattern: its closing quote
            body += "'";
    } else {
        const Nest& n = nests[rng() % std::size(nests)];
        std::string open, close;
        for (size_t i = 0; i < count && open.size() + close.size() < maxSize; ++i) {
            open += n.open;
            close = n.close + close;
        }
        body = open + n.core + close;
    }
    std::string out;
    switch (rng() % 4) {
    case 0: out = "SELECT " + body + " FROM a"; break;
    case 1: out = "SELECT a.i FROM a WHERE " + body; break;
    case 2: out = "SELECT a.i FROM a JOIN b ON " + body + " ORDER BY 1"; break;
    default: {
        // Into the input, at a random place.
        const size_t at = input.empty() ? 0 : rng() % (input.size() + 1);
        out = input.substr(0, at) + body + input.substr(at);
        break;
    }
    }
    if (out.size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
#endif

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
