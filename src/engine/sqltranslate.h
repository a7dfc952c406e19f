#pragma once
// Translation of a Local SQL syntax tree to SQLite. In: the parsed statement
// and the resolver that loads its tables. Out: one SQLite SELECT per SELECT of
// the statement, the result columns and the join keys worth an index. The
// text is built from the tree only: nothing of the user's text is copied.
#include "localsql.h"
#include "sqlast.h"

namespace cribanel::sql::detail {

Translation translateStatement(const Statement& st, TableResolver& resolver);

}  // namespace cribanel::sql::detail
