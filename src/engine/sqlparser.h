#pragma once
// Local SQL parser. In: the query text. Out: its syntax tree (sqlast.h), one
// or more SELECTs joined by UNION. Refuses anything but a single SELECT
// statement with a Spanish message, line and column (Error).
#include "sqlast.h"

#include <QString>

namespace cribanel::sql::detail {

// What a query may nest: parentheses, subqueries, function calls, NOT, signs
// and predicates applied to predicates, in all. The parser and the translator
// recurse once per level of nesting (never once per operand of a chain), so
// this bounds their stack. SQLite's own parser may refuse some constructs
// (subqueries above all) nested less deeply; the engine says so in Spanish.
constexpr int kMaxNesting = 32;

// Operands of one chain of + - * /: SQLite nests each one a level deeper
// (its limit is 1000 levels). Chains of AND, OR and || have no limit: the
// translator hands them over as balanced trees.
constexpr int kMaxChainTerms = 900;

Statement parse(const QString& text);

}  // namespace cribanel::sql::detail
