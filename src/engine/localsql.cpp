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

namespace {

// Every table reference of the statement: each SELECT's own tables, then
// those of its subqueries. Walked without recursion (the tree may be deep).
QStringList tableReferences(const detail::Statement& st)
{
    using detail::Node;
    using detail::Select;
    QStringList out;
    std::vector<const Select*> selects;
    for (auto it = st.selects.rbegin(); it != st.selects.rend(); ++it)
        selects.push_back(it->get());
    std::vector<const Node*> nodes;
    while (!selects.empty()) {
        const Select* s = selects.back();
        selects.pop_back();
        for (const detail::FromItem& f : s->from)
            out << f.table.path;
        auto add = [&nodes](const detail::NodeP& n) {
            if (n)
                nodes.push_back(n.get());
        };
        for (const detail::SelItem& i : s->items)
            add(i.expr);
        for (const detail::FromItem& f : s->from)
            add(f.on);
        add(s->where);
        for (const detail::NodeP& g : s->groupBy)
            add(g);
        add(s->having);
        for (const detail::OrderItem& o : s->orderBy)
            add(o.expr);
        std::vector<const Select*> subs;
        while (!nodes.empty()) {
            const Node* n = nodes.back();
            nodes.pop_back();
            if (n->sub)
                subs.push_back(n->sub.get());
            for (const detail::NodeP& k : n->kids)
                add(k);
        }
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            selects.push_back(*it);
    }
    return out;
}

}  // namespace

Translation translate(const QString& text, TableResolver& resolver)
{
    const detail::Statement st = detail::parse(text);
    resolver.expect(tableReferences(st));
    return detail::translateStatement(st, resolver);
}

}  // namespace cribanel::sql
