#pragma once
// Names and types of Local SQL expressions. In: syntax-tree nodes and the
// tables in scope. Out: typed expressions (Ex) whose SQL refers to the
// generated names (table aliases "aN", fields "fN"); constants are checked and
// converted to the type they are compared or combined with. Errors are Spanish
// messages with line and column.
#include "localsql.h"
#include "sqlast.h"

#include <QString>
#include <vector>

namespace cribanel::sql::detail {

enum class Lit { None, Str, Num, Null };

struct Ex {
    QString sql;
    FieldType t = FieldType::Text;
    Lit lit = Lit::None;
    QString litText;
    bool agg = false;
    int size = 0;
    int line = 0, col = 0;
    QString table;  // for a plain column: its SQLite table and field
    int field = -1;
};

enum class Cat { Text, Number, Bool, Date, Time, Binary };

Cat catOf(FieldType t);
bool isIntType(FieldType t);
// A text constant in SQL, quotes doubled.
QString sqlString(const QString& s);
// The type's number as the cb_ functions receive it.
int typeCode(FieldType t);

struct ScopeTable {
    QString corr;
    QString pathWritten;
    QString alias;  // aN
    ResolvedTable rt;
};

struct Scope {
    std::vector<ScopeTable> tables;
    int visible = 0;  // tables visible to names (ON conditions see those to their left)
    Scope* outer = nullptr;
};

// The table name in a path as written ("datos/Alumnos.db" -> "Alumnos").
QString bareName(const QString& path);

// ---- names
const ScopeTable* findTable(Scope* sc, const QString& qual, bool isPath);
int fieldOf(const ResolvedTable& rt, const QString& name);
Ex columnEx(const ScopeTable& t, int f, int line, int col);
Ex resolveColumn(const Node& n, Scope* scope);
// The real field name as the table spells it.
QString columnRealName(const Node& n, Scope* scope);

// ---- constants and coercion
Ex literalNumber(const QString& text, int line, int col);
void coerce(Ex& e, FieldType target);
// Value of a date-like operand in timestamp units.
QString asTimestampSql(const Ex& e);
// Makes both sides of a comparison comparable; returns the SQL of each.
void unify(Ex& a, Ex& b, int line, int col);
QString textSql(Ex e);
void requireCondition(const Ex& e);
void requireNumber(Ex& e, const QString& what);
FieldType numResult(FieldType a, FieldType b);

}  // namespace cribanel::sql::detail
