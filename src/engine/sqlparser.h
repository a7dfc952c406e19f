#pragma once
// Local SQL parser. In: the query text. Out: its syntax tree (sqlast.h), one
// or more SELECTs joined by UNION. Refuses anything but a single SELECT
// statement with a Spanish message, line and column (Error).
#include "sqlast.h"

#include <QString>

namespace cribanel::sql::detail {

Statement parse(const QString& text);

}  // namespace cribanel::sql::detail
