// Local SQL front end, entry points. The stages live in their own files:
// sqllexer (text -> tokens), sqlparser and sqlast.h (tokens -> syntax tree),
// sqlresolve (names and types) and sqltranslate (syntax tree -> SQLite).
#include "localsql.h"

#include "sqlparser.h"
#include "sqltranslate.h"

namespace cribanel::sql {

QStringList functionNames()
{
    return {QStringLiteral("cb_like"), QStringLiteral("cb_upper"), QStringLiteral("cb_lower"),
            QStringLiteral("cb_text"), QStringLiteral("cb_extract"), QStringLiteral("cb_cast"),
            QStringLiteral("cb_single")};
}

QString Translation::text() const
{
    QStringList parts;
    for (const auto& s : selects)
        parts << s.sql + QLatin1Char(';');
    return parts.join(QLatin1Char('\n'));
}

Translation translate(const QString& text, TableResolver& resolver)
{
    const detail::Statement st = detail::parse(text);
    return detail::translateStatement(st, resolver);
}

}  // namespace cribanel::sql
