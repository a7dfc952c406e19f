// Translation of a Local SQL syntax tree to SQLite (see sqltranslate.h).
#include "sqltranslate.h"

#include "sqllexer.h"
#include "sqlresolve.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace cribanel::sql::detail {

namespace {

// Columns "aN.fK" of `sql` that stand outside an aggregate function call.
QStringList bareColumns(const QString& sql)
{
    // Matches an aggregate name directly followed by "(" at the end of the text it is given. The
    // caller passes up to seven characters ending at the "(", which leaves room for "count(" plus
    // one character before it, so that \b can reject a longer word such as "xcount(". The match is
    // case-sensitive, and aggregate() writes these names in lower case.
    static const QRegularExpression agg(QStringLiteral("\\b(count|sum|avg|min|max)\\($"));
    // Anchored at the start: it reads a generated column reference such as "a3.f12" from the
    // position being examined.
    static const QRegularExpression col(QStringLiteral("^a(\\d+)\\.f(\\d+)"));
    QStringList out;
    // Each quote flips the state. A doubled quote inside a constant flips it twice, so the text
    // after it is still read as inside the string.
    bool inString = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            inString = !inString;
            continue;
        }
        if (inString)
            continue;
        // A "(" that closes an aggregate name opens an argument whose columns are aggregated, so
        // none of them are reported.
        if (c == QLatin1Char('(') && agg.match(QStringView(sql).mid(std::max(0, i - 6), std::min(7, i + 1))).hasMatch()) {
            // Skip the aggregate's argument.
            int depth = 1;
            bool str = false;
            // Counts nested parentheses, ignoring those inside string constants. The loop stops
            // one character past the matching ")", or at the end of the text.
            while (++i < sql.size() && depth > 0) {
                if (sql[i] == QLatin1Char('\''))
                    str = !str;
                else if (!str && sql[i] == QLatin1Char('('))
                    ++depth;
                else if (!str && sql[i] == QLatin1Char(')'))
                    --depth;
            }
            // Steps back so that the for loop's own ++i lands just past the ")".
            --i;
            continue;
        }
        // Only an "a" that does not continue a word, number or underscore can start an alias, so
        // text such as "data1.f2" is not taken for "a1.f2".
        if (c == QLatin1Char('a') && (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_')))) {
            // The regex is anchored, so it reads only what starts at i, within the next 24
            // characters.
            const auto m = col.match(QStringView(sql).mid(i, 24));
            if (m.hasMatch()) {
                out << m.captured(0);
                // Jumps over the whole reference, so its digits are not examined again.
                i += int(m.capturedLength(0)) - 1;
            }
        }
    }
    return out;
}

// The line and column of `n` as the last arguments of a function whose
// errors say where they happened ("3, 14").
QString position(const Node& n) { return QStringLiteral("%1, %2").arg(n.line).arg(n.col); }

// "NOT " before a negated predicate's keyword.
QString notIf(bool negated) { return negated ? QStringLiteral("NOT ") : QString(); }

// A position "1".."count" of the select list in GROUP BY or ORDER BY.
int itemPosition(const Node& n, int count, const char* clause)
{
    // n.a is the numeral as written. A text that is not a whole number leaves ok false.
    bool ok = false;
    const int pos = n.a.toInt(&ok);
    // With three select items, "0" and "4" are rejected and "1" to "3" pass.
    if (!ok || pos < 1 || pos > count)
        semantic(QStringLiteral("Posición fuera de rango en %1: %2").arg(QLatin1String(clause), n.a), n.line, n.col);
    return pos;
}

// The type of a UNION column whose members so far have type `a` and whose
// next member has type `b`, so that no value is lost; false when no type holds
// both (a date with a number, say).
bool unionType(FieldType a, FieldType b, FieldType& common)
{
    // Examples: Text with Integer gives Text, Memo with SmallInt gives Memo, SmallInt with Float
    // gives Float, Currency with Float gives Currency, and SmallInt with Integer gives Integer.
    // Binary joins only itself.
    const Cat ca = catOf(a), cb = catOf(b);
    if (a == b)
        common = a;
    else if ((ca == Cat::Text || cb == Cat::Text) && ca != Cat::Binary && cb != Cat::Binary)
        common = (a == FieldType::Memo || b == FieldType::Memo) ? FieldType::Memo : FieldType::Text;
    else if (ca == Cat::Number && cb == Cat::Number)
        common = (a == FieldType::Currency || b == FieldType::Currency) ? FieldType::Currency
                 : (a == FieldType::Float || b == FieldType::Float)     ? FieldType::Float
                                                                          : FieldType::Integer;
    else if (ca == Cat::Date && cb == Cat::Date)
        common = FieldType::Timestamp;
    else
        return false;
    return true;
}

// Characters a value of this column takes as text (0: not known).
int textWidth(const FieldDef& f)
{
    // Text uses its declared size. The other types use a fixed width. Memo and Binary return 0,
    // which makes joinColumn drop the width of the combined column.
    switch (f.type) {
    case FieldType::Text: return f.size;
    case FieldType::SmallInt: return 6;
    case FieldType::Integer: return 20;
    case FieldType::Float:
    case FieldType::Currency: return 24;
    case FieldType::Boolean: return 5;
    case FieldType::Date: return 10;
    case FieldType::Time: return 12;
    case FieldType::Timestamp: return 23;
    case FieldType::Memo:
    case FieldType::Binary: return 0;
    }
    return 0;
}

// Holds the state of one statement: alias numbering, index hints, used columns and used tables.
// That state is shared by every SELECT of a UNION and by every subquery, so each generated aN or
// qN name is unique in the whole statement.
class Translator {
public:
    // Keeps only a reference, so the resolver must outlive the Translator.
    explicit Translator(TableResolver& r) : m_resolver(r) {}

    // The first SELECT fixes the column names and starting types. Each later SELECT must have the
    // same column count, and it widens the column types through joinColumn.
    Translation run(const Statement& st)
    {
        Translation tr;
        // Holds false while every SELECT so far gave only NULL in that column.
        QList<bool> typed;  // per result column: a SELECT gave it more than NULL
        for (size_t i = 0; i < st.selects.size(); ++i) {
            // Each member of a UNION is a top-level query, so it gets no outer scope.
            TranslatedSelect ts = translateSelect(*st.selects[i], nullptr);
            if (i > 0) {
                // unionPos[i - 1] is where the UNION before member i was written. Errors about
                // joining that member point there.
                const auto [l, c] = st.unionPos[i - 1];
                if (ts.columns.size() != tr.columns.size())
                    semantic(QStringLiteral("Las consultas unidas con UNION deben tener el mismo "
                                            "número de columnas (%1 y %2)")
                                 .arg(tr.columns.size())
                                 .arg(ts.columns.size()),
                             l, c);
                // A NULL constant fits any type, so it neither widens a column nor fixes its type.
                for (int k = 0; k < ts.columns.size(); ++k)
                    if (!ts.nullConstant[k])
                        joinColumn(tr.columns[k], typed[k], ts.columns[k], k, l, c);
                // One flag for each UNION between two members.
                tr.unionAll << st.unionAll[i - 1];
            } else {
                // The column names come from the first SELECT only. Later members contribute types
                // and sizes.
                tr.columns = ts.columns;
                for (const bool isNull : ts.nullConstant)
                    typed << !isNull;
            }
            tr.selects << ts;
        }
        // The sets are turned into sorted lists, so the result does not depend on QSet's hash
        // order.
        tr.indexHints = QList<QPair<QString, int>>(m_indexHints.begin(), m_indexHints.end());
        std::sort(tr.indexHints.begin(), tr.indexHints.end());
        tr.columnsUsed = QList<QPair<QString, int>>(m_columnsUsed.begin(), m_columnsUsed.end());
        std::sort(tr.columnsUsed.begin(), tr.columnsUsed.end());
        // Tables appear in the order resolveTable first met them, each once.
        tr.tablesUsed = m_tablesUsed;
        return tr;
    }

private:
    // Widens the UNION column `into` so that it also holds the values of
    // column k of the next SELECT (`next`); refuses kinds that no type holds
    // together. `typed` is false while only NULL constants stood in it.
    static void joinColumn(FieldDef& into, bool& typed, const FieldDef& next, int k, int line, int col)
    {
        // The first member with a typed value sets the column outright. In "SELECT NULL ... UNION
        // SELECT price", the column takes price's type and size.
        if (!typed) {
            into.type = next.type;
            into.size = next.size;
            typed = true;
            return;
        }
        FieldType common;
        // unionType reports when no common type exists, for instance Binary with Text.
        if (!unionType(into.type, next.type, common))
            semantic(QStringLiteral("UNION no puede juntar %1 con %2 en la columna %3 (%4)")
                         .arg(fieldTypeName(into.type), fieldTypeName(next.type), QString::number(k + 1), into.name),
                     line, col);
        // Only a Text column keeps a width. Text(8) joined with an Integer column becomes Text
        // with width max(8, 20) = 20.
        if (common == FieldType::Text) {
            const int a = textWidth(into), b = textWidth(next);
            // If either side's width is unknown (0, as for Memo or Binary), the combined width is
            // unknown too.
            into.size = a > 0 && b > 0 ? std::max(a, b) : 0;
        } else {
            // Non-text types carry no size.
            into.size = 0;
        }
        into.type = common;
    }

    TableResolver& m_resolver;
    // Pairs of SQLite table and field index, for columns compared with "=" against another column.
    QSet<QPair<QString, int>> m_indexHints;
    // Every (SQLite table, field) pair that any expression or star item referred to.
    QSet<QPair<QString, int>> m_columnsUsed;
    // One entry for each distinct SQLite table, with the position where it first appeared.
    QList<Translation::TableUse> m_tablesUsed;
    // A single counter numbers both table aliases ("aN") and subquery aliases ("qN").
    int m_aliasCounter = 0;
    // Nonzero while an aggregate's argument is being translated. aggregate() uses it to refuse
    // nested aggregates.
    int m_aggDepth = 0;      // inside an aggregate's argument
    // The clause where aggregates are refused ("ON", "WHERE", "GROUP BY"), used in the error text.
    // Empty means aggregates are allowed.
    QString m_aggForbiddenWhere;
    // The scope of the SELECT being translated. Column names resolve against it. translateSelect
    // replaces it and restores it afterwards.
    Scope* m_scope = nullptr;

    // The SQL of `e` where it is an operand: an open chain ("x + y") gets
    // its parentheses.
    static QString closed(const Ex& e, bool open) { return open ? QLatin1Char('(') + e.sql + QLatin1Char(')') : e.sql; }

    // One step of a chain of + - * /: `a` (the operands so far, its SQL
    // "open" when it is a chain without its parentheses) joined with `b`.
    // Where SQLite reads the result from left to right as written, the step
    // appends to `a` and leaves the result open, so that a long chain is not
    // nested in as many parentheses as it has operands.
    Ex arith(const Node::ChainOp& o, Ex a, bool aOpen, Ex b, bool& open)
    {
        // op is one of + - * /. AND, OR and || never reach here, because chain() handles them.
        const QString& op = o.op;
        Ex r;
        // The result is reported at the left operand's position.
        r.line = a.line;
        r.col = a.col;
        r.agg = a.agg || b.agg;
        // The result is closed unless a branch below appends left to right.
        open = false;
        // Date and time arithmetic: a string constant next to a date is a date,
        // next to a time a time.
        const bool aDate = catOf(a.t) == Cat::Date && a.lit == Lit::None;
        // Only non-constant operands count as dates or times. A string constant is the operand
        // that gets converted to them.
        const bool bDate = catOf(b.t) == Cat::Date && b.lit == Lit::None;
        const bool aTime = a.t == FieldType::Time && a.lit == Lit::None;
        const bool bTime = b.t == FieldType::Time && b.lit == Lit::None;
        // Only for subtraction: in "hired - '…'", the string is converted to the other side's
        // type, so the step becomes date minus date. With +, the string stays text, and
        // requireNumber below refuses it.
        if (op == QLatin1String("-") && (aDate || bDate || aTime || bTime) && (a.lit == Lit::Str || b.lit == Lit::Str)) {
            if (a.lit == Lit::Str)
                coerce(a, b.t);
            else
                coerce(b, a.t);
        }
        const Cat ca = catOf(a.t), cb = catOf(b.t);
        const bool aNull = a.lit == Lit::Null, bNull = b.lit == Lit::Null;
        // Adding to or subtracting from a date-category value. NULL with NULL falls through to
        // plain arithmetic.
        if ((op == QLatin1String("+") || op == QLatin1String("-")) && (ca == Cat::Date || cb == Cat::Date)
            && !(aNull && bNull)) {
            if (ca == Cat::Date && cb == Cat::Date && op == QLatin1String("-")) {
                // Two Date values subtract directly, and the result is an Integer count of days.
                // Appending leaves the result open.
                if (a.t == FieldType::Date && b.t == FieldType::Date) {
                    r.sql = QStringLiteral("%1 - %2").arg(a.sql, b.sql);
                    open = true;
                    r.t = FieldType::Integer;
                } else {
                    // When at least one side is a timestamp, both are measured in timestamp units,
                    // and the difference is divided by 86400000.0 units per day. A difference of
                    // 43200000 gives 0.5 days. The left side is closed first, because
                    // asTimestampSql may wrap it.
                    a.sql = closed(a, aOpen);
                    r.sql = QStringLiteral("((%1 - %2) / 86400000.0)").arg(asTimestampSql(a), asTimestampSql(b));
                    r.t = FieldType::Float;
                }
                return r;
            }
            const bool dateFirst = ca == Cat::Date;
            Ex& d = dateFirst ? a : b;
            Ex& k = dateFirst ? b : a;
            // Refuses "number - date". "number + date" is accepted and written with the date
            // first.
            if (!dateFirst && op == QLatin1String("-"))
                semantic(QStringLiteral("No se puede restar una fecha de un número"), o.line, o.col);
            // The other operand counts days and must be numeric.
            requireNumber(k, QStringLiteral("La suma de días a una fecha"));
            // A Date adds whole days. A timestamp adds fractional days converted to units and
            // rounded: adding 1.5 adds 129600000.
            const QString days = d.t == FieldType::Date ? QStringLiteral("CAST(%1 AS INTEGER)")
                                                        : QStringLiteral("CAST(round(%1 * 86400000) AS INTEGER)");
            // With the date first, the step appends, which matches left-to-right reading. With the
            // number first, it is parenthesised, and the number is the accumulated left side, so
            // it is closed using aOpen.
            if (dateFirst) {
                r.sql = QStringLiteral("%1 %2 %3").arg(d.sql, op, days.arg(k.sql));
                open = true;
            } else {
                r.sql = QStringLiteral("(%1 %2 %3)").arg(d.sql, op, days.arg(closed(k, aOpen)));
            }
            // The result keeps the date operand's type, Date or Timestamp.
            r.t = d.t;
            return r;
        }
        if ((op == QLatin1String("+") || op == QLatin1String("-")) && (ca == Cat::Time || cb == Cat::Time)
            && !(aNull && bNull)) {
            // The left side is closed, because it is placed inside parentheses or next to a
            // modulo.
            a.sql = closed(a, aOpen);
            if (ca == Cat::Time && cb == Cat::Time && op == QLatin1String("-")) {
                // Two times subtract to seconds as a real number: a difference of 90000 units
                // gives 90.0.
                r.sql = QStringLiteral("((%1 - %2) / 1000.0)").arg(a.sql, b.sql);
                r.t = FieldType::Float;
                return r;
            }
            Ex& d = (ca == Cat::Time) ? a : b;
            Ex& k = (ca == Cat::Time) ? b : a;
            // d is b only when the time is on the right, so this refuses "number - time".
            if (&d == &b && op == QLatin1String("-"))
                semantic(QStringLiteral("No se puede restar una hora de un número"), o.line, o.col);
            requireNumber(k, QStringLiteral("La suma de segundos a una hora"));
            // One pass of arg() puts the operands in; their text (constants
            // included) is never searched or replaced afterwards.
            r.sql = QStringLiteral("(((%1 %2 CAST(round(%3 * 1000) AS INTEGER)) % 86400000 + 86400000) % 86400000)")
                        .arg(d.sql, op, k.sql);
            r.t = FieldType::Time;
            return r;
        }
        // Plain arithmetic needs numbers on both sides.
        requireNumber(a, QStringLiteral("El operador %1").arg(op));
        requireNumber(b, QStringLiteral("El operador %1").arg(op));
        // Appended to what it follows: a + b - c, a * b / CAST(c AS REAL).
        open = true;
        if (op == QLatin1String("/")) {
            // Always a division of real numbers.
            r.sql = QStringLiteral("%1 / CAST(%2 AS REAL)").arg(a.sql, b.sql);
            r.t = FieldType::Float;
            return r;
        }
        r.sql = QStringLiteral("%1 %2 %3").arg(a.sql, op, b.sql);
        // A NULL constant takes the type of the other side, so "x + NULL" has x's type.
        r.t = numResult(a.lit == Lit::Null ? b.t : a.t, b.lit == Lit::Null ? a.t : b.t);
        return r;
    }

    // `terms` joined by AND, OR or || as a balanced tree of parenthesised
    // pairs: SQLite nests it log2(n) levels deep, not n.
    static QString balanced(QStringList terms, const QString& op)
    {
        // Each pass pairs neighbours and carries an odd last term over. [a, b, c, d, e] becomes
        // [(a AND b), (c AND d), e], then [((a AND b) AND (c AND d)), e], then one term. The
        // operators are associative, so the regrouping keeps the meaning. Callers pass at least
        // one term.
        const QString sep = QLatin1Char(' ') + op + QLatin1Char(' ');
        while (terms.size() > 1) {
            QStringList next;
            next.reserve((terms.size() + 1) / 2);
            for (qsizetype i = 0; i + 1 < terms.size(); i += 2)
                next << QLatin1Char('(') + terms[i] + sep + terms[i + 1] + QLatin1Char(')');
            if (terms.size() % 2)
                next << terms.last();
            terms = std::move(next);
        }
        return terms.first();
    }

    // A Chain node, operand after operand: runs of AND, OR or || become
    // balanced trees, + - * / steps of arith().
    Ex chain(const Node& n)
    {
        // open records whether acc.sql is a chain still without its outer parentheses.
        Ex acc = expr(*n.kids[0]);
        bool open = false;
        size_t i = 0;
        while (i < n.ops.size()) {
            const QString& op = n.ops[i].op;
            // A run of the same logical or concatenation operator is collected whole and joined in
            // one balanced tree.
            if (op == QLatin1String("AND") || op == QLatin1String("OR") || op == QLatin1String("||")) {
                const bool text = op == QLatin1String("||");
                QStringList terms;
                // Used for AND and OR only. "x || x" is not x, so concatenation keeps repeated
                // terms.
                QSet<QString> seen;  // x AND x is x, x OR x is x
                bool agg = acc.agg;
                // Each term is closed before joining. For AND and OR it must be a condition, and
                // for || it is converted to text.
                auto add = [&](const Ex& e, bool eOpen) {
                    if (!text)
                        requireCondition(e);
                    Ex c = e;
                    c.sql = closed(e, eOpen);
                    if (text)
                        terms << textSql(c);
                    else if (!seen.contains(c.sql)) {
                        seen.insert(c.sql);
                        terms << c.sql;
                    }
                    agg = agg || e.agg;
                };
                // The first term goes in unconditionally, so terms is never empty.
                add(acc, open);
                // The run stops at the first different operator. Its result becomes the left
                // operand of whatever follows.
                while (i < n.ops.size() && n.ops[i].op == op)
                    add(expr(*n.kids[++i]), false);
                Ex r;
                r.line = acc.line;
                r.col = acc.col;
                r.sql = balanced(std::move(terms), op);
                r.t = text ? FieldType::Text : FieldType::Boolean;
                r.agg = agg;
                acc = std::move(r);
                // balanced() parenthesises any tree of two or more terms, and a single term was
                // closed in add, so the result is closed.
                open = false;
                continue;
            }
            // Operator i sits between kids[i] and kids[i + 1].
            Ex b = expr(*n.kids[i + 1]);
            bool stepOpen = false;
            acc = arith(n.ops[i], std::move(acc), open, std::move(b), stepOpen);
            open = stepOpen;
            ++i;
        }
        // The whole chain is closed at the end, so callers get a self-contained operand.
        acc.sql = closed(acc, open);
        return acc;
    }

    // Translates the subquery with the current scope as its outer scope, so correlated names
    // resolve. The returned Ex carries only the single column's type, size and position. Its sql
    // is left for the caller, because each caller refers to the column differently (c0 or qN.c0).
    Ex subqueryColumn(const Select& s, Scope* outer, QString& sqlOut, int line, int col)
    {
        TranslatedSelect ts = translateSelect(s, outer);
        if (ts.columns.size() != 1)
            semantic(QStringLiteral("La subconsulta debe devolver una sola columna"), line, col);
        sqlOut = ts.sql;
        Ex e;
        e.t = ts.columns[0].type;
        e.size = ts.columns[0].size;
        e.line = line;
        e.col = col;
        return e;
    }

    Ex expr(const Node& n)
    {
        Ex r;
        r.line = n.line;
        r.col = n.col;
        switch (n.k) {
        case NK::Column: {
            Ex e = resolveColumn(n, m_scope);
            // Recorded even when the column belongs to an outer query, since the pair names its
            // own table.
            m_columnsUsed.insert({e.table, e.field});
            return e;
        }
        case NK::Str:
            // litText keeps the unquoted text, so coerce() can later check and convert the
            // constant.
            r.lit = Lit::Str;
            r.litText = n.a;
            r.sql = sqlString(n.a);
            r.t = FieldType::Text;
            r.size = int(n.a.size());
            return r;
        case NK::Num: return literalNumber(n.a, n.line, n.col);
        // Booleans are written as 1 and 0.
        case NK::Bool:
            r.sql = n.flag ? QStringLiteral("1") : QStringLiteral("0");
            r.t = FieldType::Boolean;
            return r;
        // The type stays the default Text. Lit::Null lets unify and arith treat the constant as
        // typeless.
        case NK::Null:
            r.sql = QStringLiteral("NULL");
            r.lit = Lit::Null;
            return r;
        case NK::Neg: {
            Ex a = expr(*n.kids[0]);
            // A numeric constant stays a constant: "-5" gets litText "-5", so later coercion sees
            // the sign.
            if (a.lit == Lit::Num) {
                a.litText = QLatin1Char('-') + a.litText;
                a.sql = QStringLiteral("(-%1)").arg(a.sql);
                return a;
            }
            requireNumber(a, QStringLiteral("El signo menos"));
            r.sql = QStringLiteral("(-%1)").arg(a.sql);
            // Negated NULL is typed Integer.
            r.t = a.lit == Lit::Null ? FieldType::Integer : a.t;
            r.agg = a.agg;
            return r;
        }
        case NK::Not: {
            Ex a = expr(*n.kids[0]);
            requireCondition(a);
            r.sql = QStringLiteral("(NOT %1)").arg(a.sql);
            r.t = FieldType::Boolean;
            r.agg = a.agg;
            return r;
        }
        case NK::Chain: return chain(n);
        case NK::Bin: {  // a comparison
            Ex a = expr(*n.kids[0]);
            Ex b = expr(*n.kids[1]);
            const QString& op = n.a;
            // Only column = column is recorded, and before unify, which may rewrite either side's
            // SQL.
            if (op == QLatin1String("=") && a.field >= 0 && b.field >= 0) {
                // Column = column: worth an index on both sides.
                m_indexHints.insert({a.table, a.field});
                m_indexHints.insert({b.table, b.field});
            }
            // unify converts constants and aligns date kinds, rewriting a.sql and b.sql in place.
            unify(a, b, n.line, n.col);
            r.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, op, b.sql);
            r.t = FieldType::Boolean;
            r.agg = a.agg || b.agg;
            return r;
        }
        case NK::Between: {
            Ex x = expr(*n.kids[0]);
            Ex lo = expr(*n.kids[1]);
            Ex hi = expr(*n.kids[2]);
            // x is unified separately against each bound, so a copy keeps the second unification
            // from seeing the first one's rewrite.
            Ex x2 = x;
            unify(x, lo, n.line, n.col);
            unify(x2, hi, n.line, n.col);
            r.sql = QStringLiteral("(%1 %2BETWEEN %3 AND %4)")
                        .arg(x.sql, notIf(n.flag), lo.sql, hi.sql);
            if (x.sql != x2.sql)  // date against timestamp on one side only
                r.sql = QStringLiteral("(%1(%2 >= %3 AND %4 <= %5))")
                            .arg(notIf(n.flag), x.sql, lo.sql, x2.sql, hi.sql);
            r.t = FieldType::Boolean;
            r.agg = x.agg || lo.agg || hi.agg;
            return r;
        }
        // Each item is unified against a fresh copy of x, so one item's conversion does not carry
        // into the next. xs takes the rewritten x when an item forces one.
        case NK::InList: {
            Ex x = expr(*n.kids[0]);
            QStringList items;
            bool agg = x.agg;
            QString xs = x.sql;
            for (size_t i = 1; i < n.kids.size(); ++i) {
                Ex xi = x;
                Ex it = expr(*n.kids[i]);
                unify(xi, it, it.line, it.col);
                if (xi.sql != x.sql)
                    xs = xi.sql;  // date promoted to timestamp
                items << it.sql;
                agg = agg || it.agg;
            }
            r.sql = QStringLiteral("(%1 %2IN (%3))")
                        .arg(xs, notIf(n.flag), items.join(QStringLiteral(", ")));
            r.t = FieldType::Boolean;
            r.agg = agg;
            return r;
        }
        case NK::InSub: {
            Ex x = expr(*n.kids[0]);
            QString subSql;
            Ex c = subqueryColumn(*n.sub, m_scope, subSql, n.line, n.col);
            Ex cc = c;
            // translateSelect names result columns c0, c1…, so the subquery's single column is c0.
            cc.sql = QStringLiteral("c0");
            unify(x, cc, n.line, n.col);
            // When unify rewrote c0, for instance to compare in timestamp units, the subquery is
            // wrapped in a SELECT that applies the rewrite over its rows.
            if (cc.sql != QLatin1String("c0"))
                subSql = QStringLiteral("SELECT %1 FROM (%2)").arg(cc.sql, subSql);
            r.sql = QStringLiteral("(%1 %2IN (%3))").arg(x.sql, notIf(n.flag), subSql);
            r.t = FieldType::Boolean;
            r.agg = x.agg;
            return r;
        }
        // n.a is the comparison operator and n.b the quantifier. ANY holds when some row satisfies
        // the comparison. Any other quantifier is written as "no row for which the comparison is
        // not true", so a row that compares to NULL also makes it false.
        case NK::Quant: {
            Ex x = expr(*n.kids[0]);
            QString subSql;
            Ex c = subqueryColumn(*n.sub, m_scope, subSql, n.line, n.col);
            // The counter shared with table aliases makes the qN name unique in the statement.
            const QString q = QStringLiteral("q%1").arg(m_aliasCounter++);
            c.sql = q + QStringLiteral(".c0");
            unify(x, c, n.line, n.col);
            if (n.b == QLatin1String("ANY"))
                r.sql = QStringLiteral("(EXISTS (SELECT 1 FROM (%1) AS %2 WHERE %3 %4 %5))")
                            .arg(subSql, q, x.sql, n.a, c.sql);
            else
                r.sql = QStringLiteral("(NOT EXISTS (SELECT 1 FROM (%1) AS %2 WHERE (%3 %4 %5) IS NOT 1))")
                            .arg(subSql, q, x.sql, n.a, c.sql);
            r.t = FieldType::Boolean;
            r.agg = x.agg;
            return r;
        }
        case NK::Exists: {
            // Only whether rows exist matters, so the column count and types are not checked.
            TranslatedSelect ts = translateSelect(*n.sub, m_scope);
            r.sql = QStringLiteral("(EXISTS (%1))").arg(ts.sql);
            r.t = FieldType::Boolean;
            return r;
        }
        case NK::ScalarSub: {
            QString subSql;
            Ex c = subqueryColumn(*n.sub, m_scope, subSql, n.line, n.col);
            const QString q = QStringLiteral("q%1").arg(m_aliasCounter++);
            // The result keeps the subquery column's type and size from subqueryColumn. %3 is
            // filled before %2 is expanded in order, and position(n) passes where the subquery was
            // written.
            c.sql = QStringLiteral("(SELECT cb_single(%1.c0, %3) FROM (%2) AS %1)").arg(q, subSql, position(n));
            return c;
        }
        case NK::Like: {
            Ex x = expr(*n.kids[0]);
            Ex p = expr(*n.kids[1]);
            QString esc = QStringLiteral("NULL");
            // An ESCAPE operand must be a string constant of exactly one character. Without
            // ESCAPE, NULL is passed.
            if (n.kids.size() > 2) {
                Ex e = expr(*n.kids[2]);
                if (e.lit != Lit::Str || e.litText.size() != 1)
                    semantic(QStringLiteral("ESCAPE necesita un solo carácter entre comillas"), e.line, e.col);
                esc = e.sql;
            }
            r.sql = QStringLiteral("(%1cb_like(%2, %3, %4, %5))")
                        .arg(notIf(n.flag), textSql(x), textSql(p), esc, position(n));
            r.t = FieldType::Boolean;
            r.agg = x.agg || p.agg;
            return r;
        }
        case NK::IsNull: {
            Ex x = expr(*n.kids[0]);
            // IS NULL compares with no type, so the operand needs no unification.
            r.sql = QStringLiteral("(%1 IS %2NULL)").arg(x.sql, notIf(n.flag));
            r.t = FieldType::Boolean;
            r.agg = x.agg;
            return r;
        }
        case NK::Func: {
            // UPPER and LOWER become cb_upper and cb_lower over the text form. A Memo stays Memo,
            // and the size carries over.
            if (n.a == QLatin1String("UPPER") || n.a == QLatin1String("LOWER")) {
                Ex x = expr(*n.kids[0]);
                r.sql = QStringLiteral("cb_%1(%2)").arg(n.a.toLower(), textSql(x));
                r.t = x.t == FieldType::Memo ? FieldType::Memo : FieldType::Text;
                r.size = x.size;
                r.agg = x.agg;
                return r;
            }
            // SUBSTRING
            Ex x = expr(*n.kids[0]);
            Ex from = expr(*n.kids[1]);
            // SUBSTRING's start and length must be numbers and are cast to integers. FROM 2.7
            // becomes CAST(2.7 AS INTEGER), which is 2, for SQLite's 1-based substr.
            requireNumber(from, QStringLiteral("SUBSTRING"));
            QString forSql;
            bool agg = x.agg || from.agg;
            if (n.kids.size() > 2) {
                Ex len = expr(*n.kids[2]);
                requireNumber(len, QStringLiteral("SUBSTRING"));
                forSql = QStringLiteral(", CAST(%1 AS INTEGER)").arg(len.sql);
                agg = agg || len.agg;
            }
            r.sql = QStringLiteral("substr(%1, CAST(%2 AS INTEGER)%3)").arg(textSql(x), from.sql, forSql);
            r.t = FieldType::Text;
            r.agg = agg;
            return r;
        }
        case NK::Trim: {
            Ex x = expr(*n.kids[0]);
            // Without a character list, only spaces are trimmed.
            QString chars = QStringLiteral("' '");
            bool agg = x.agg;
            if (n.kids.size() > 1) {
                Ex c = expr(*n.kids[1]);
                chars = textSql(c);
                agg = agg || c.agg;
            }
            // LEADING and TRAILING choose ltrim and rtrim. Anything else trims both ends.
            const QString fn = n.a == QLatin1String("LEADING")    ? QStringLiteral("ltrim")
                               : n.a == QLatin1String("TRAILING") ? QStringLiteral("rtrim")
                                                                  : QStringLiteral("trim");
            r.sql = QStringLiteral("%1(%2, %3)").arg(fn, textSql(x), chars);
            r.t = FieldType::Text;
            r.agg = agg;
            return r;
        }
        case NK::Extract: {
            Ex x = expr(*n.kids[0]);
            // YEAR, MONTH and DAY are date parts. Every other field name is taken as a time part.
            const bool datePart = n.a == QLatin1String("YEAR") || n.a == QLatin1String("MONTH")
                                  || n.a == QLatin1String("DAY");
            // A string constant is read as a date or a time, depending on the part asked for.
            if (x.lit == Lit::Str)
                coerce(x, datePart ? FieldType::Date : FieldType::Time);
            const Cat c = catOf(x.t);
            if (x.lit != Lit::Null && !(c == Cat::Date || c == Cat::Time) )
                semantic(QStringLiteral("EXTRACT necesita una fecha o una hora, no %1").arg(fieldTypeName(x.t)),
                         x.line, x.col);
            // A Time operand refuses date parts, and a Date operand refuses time parts. Other
            // date-category types, such as Timestamp, pass both checks.
            if (x.lit != Lit::Null && ((datePart && x.t == FieldType::Time) || (!datePart && x.t == FieldType::Date)))
                semantic(QStringLiteral("EXTRACT(%1) no se aplica a un valor de tipo %2").arg(n.a, fieldTypeName(x.t)),
                         x.line, x.col);
            // cb_extract receives the part name as text and the operand's type code, and returns
            // an Integer.
            r.sql = QStringLiteral("cb_extract(%1, %2, %3)").arg(sqlString(n.a), x.sql, QString::number(typeCode(x.t)));
            r.t = FieldType::Integer;
            r.agg = x.agg;
            return r;
        }
        case NK::Cast: return castEx(n);
        case NK::Agg: return aggregate(n);
        }
        return r;
    }

    Ex castEx(const Node& n)
    {
        Ex x = expr(*n.kids[0]);
        Ex r;
        r.line = n.line;
        r.col = n.col;
        r.agg = x.agg;
        // n.a is the type name as written. Any name not listed below gives Boolean.
        const QString& ty = n.a;
        FieldType target;
        if (ty == QLatin1String("CHAR") || ty == QLatin1String("VARCHAR") || ty == QLatin1String("CHARACTER"))
            target = FieldType::Text;
        else if (ty == QLatin1String("SMALLINT"))
            target = FieldType::SmallInt;
        else if (ty == QLatin1String("INTEGER") || ty == QLatin1String("INT"))
            target = FieldType::Integer;
        else if (ty == QLatin1String("MONEY"))
            target = FieldType::Currency;
        else if (ty == QLatin1String("NUMERIC") || ty == QLatin1String("DECIMAL") || ty == QLatin1String("FLOAT"))
            target = FieldType::Float;
        else if (ty == QLatin1String("DATE"))
            target = FieldType::Date;
        else if (ty == QLatin1String("TIME"))
            target = FieldType::Time;
        else if (ty == QLatin1String("TIMESTAMP"))
            target = FieldType::Timestamp;
        else
            target = FieldType::Boolean;
        r.t = target;
        // CAST(NULL AS t) stays NULL, but typed as the target.
        if (x.lit == Lit::Null) {
            r.sql = QStringLiteral("NULL");
            return r;
        }
        if (target == FieldType::Text) {
            r.sql = textSql(x);
            // A length truncates at translation: CAST(x AS CHAR(3)) becomes substr(text, 1, 3)
            // with size 3. A length of 0 or less leaves the text whole.
            if (n.n1 > 0) {
                r.sql = QStringLiteral("substr(%1, 1, %2)").arg(r.sql, QString::number(n.n1));
                r.size = n.n1;
            }
            return r;
        }
        // A string constant is checked and converted here through coerce. A CAST is added only
        // when the converted type still differs from an integer target, or is not Float for a real
        // target.
        if (x.lit == Lit::Str) {
            Ex c = x;
            coerce(c, target);
            r.sql = c.sql;
            if (isIntType(target) && c.t != target)
                r.sql = QStringLiteral("CAST(%1 AS INTEGER)").arg(c.sql);
            if ((target == FieldType::Float || target == FieldType::Currency) && c.t != FieldType::Float)
                r.sql = QStringLiteral("CAST(%1 AS REAL)").arg(c.sql);
            return r;
        }
        const Cat from = catOf(x.t);
        // Text from a column or expression is converted by cb_cast, which receives the target's
        // type code and the position for its errors.
        if (from == Cat::Text) {
            r.sql = QStringLiteral("cb_cast(%1, %2, %3)").arg(x.sql, QString::number(typeCode(target)), position(n));
            return r;
        }
        // Remaining targets are handled in order: number, Boolean, Date, Timestamp, and last Time,
        // which accepts Time unchanged or a timestamp modulo 86400000 (90000000 gives 3600000).
        const Cat to = catOf(target);
        auto bad = [&]() {
            semantic(QStringLiteral("No se puede convertir %1 a %2").arg(fieldTypeName(x.t), fieldTypeName(target)),
                     n.line, n.col);
        };
        if (to == Cat::Number) {
            if (from != Cat::Number && from != Cat::Bool)
                bad();
            r.sql = isIntType(target) ? QStringLiteral("CAST(%1 AS INTEGER)").arg(x.sql)
                                      : QStringLiteral("CAST(%1 AS REAL)").arg(x.sql);
            return r;
        }
        if (to == Cat::Bool) {
            if (from != Cat::Number && from != Cat::Bool)
                bad();
            // Nonzero means true.
            r.sql = QStringLiteral("(%1 <> 0)").arg(x.sql);
            return r;
        }
        // A timestamp divided by 86400000 with integer division gives its day: 172800000 gives 2.
        if (target == FieldType::Date) {
            if (x.t == FieldType::Date)
                r.sql = x.sql;
            else if (x.t == FieldType::Timestamp)
                r.sql = QStringLiteral("(%1 / 86400000)").arg(x.sql);
            else
                bad();
            return r;
        }
        if (target == FieldType::Timestamp) {
            if (from != Cat::Date)
                bad();
            r.sql = asTimestampSql(x);
            return r;
        }
        // TIME
        if (x.t == FieldType::Time)
            r.sql = x.sql;
        else if (x.t == FieldType::Timestamp)
            r.sql = QStringLiteral("(%1 % 86400000)").arg(x.sql);
        else
            bad();
        return r;
    }

    Ex aggregate(const Node& n)
    {
        // The clause check comes first, so "COUNT in WHERE" is reported as such even inside
        // another aggregate.
        if (!m_aggForbiddenWhere.isEmpty())
            semantic(QStringLiteral("No se permite %1 en %2").arg(n.a, m_aggForbiddenWhere), n.line, n.col);
        if (m_aggDepth > 0)
            semantic(QStringLiteral("No se permite una función de agregado dentro de otra"), n.line, n.col);
        Ex r;
        r.line = n.line;
        r.col = n.col;
        r.agg = true;
        // A node with no argument is COUNT(*).
        if (n.kids.empty()) {
            r.sql = QStringLiteral("count(*)");
            r.t = FieldType::Integer;
            return r;
        }
        // The depth is raised only around the argument, so a second aggregate inside it is
        // refused. Aggregates in a subquery of the argument start from zero, because
        // translateSelect resets the depth.
        ++m_aggDepth;
        Ex x = expr(*n.kids[0]);
        --m_aggDepth;
        const QString d = n.flag ? QStringLiteral("DISTINCT ") : QString();
        if (n.a == QLatin1String("COUNT")) {
            r.sql = QStringLiteral("count(%1%2)").arg(d, x.sql);
            r.t = FieldType::Integer;
            return r;
        }
        if (n.a == QLatin1String("SUM") || n.a == QLatin1String("AVG")) {
            requireNumber(x, n.a);
            // SUM of integers, Booleans or NULL is Integer. Float and Currency sums keep their
            // type.
            if (n.a == QLatin1String("SUM")) {
                r.sql = QStringLiteral("sum(%1%2)").arg(d, x.sql);
                r.t = (x.lit == Lit::Null || x.t == FieldType::Boolean) ? FieldType::Integer
                      : isIntType(x.t)                                  ? FieldType::Integer
                                                                        : x.t;
            } else {
                r.sql = QStringLiteral("avg(%1%2)").arg(d, x.sql);
                // AVG keeps Currency, and every other numeric input gives Float.
                r.t = x.t == FieldType::Currency ? FieldType::Currency : FieldType::Float;
            }
            return r;
        }
        // Any other aggregate (MIN, MAX) is written in lower case, as bareColumns expects. It
        // keeps the argument's type and size, with Text for a NULL argument.
        r.sql = QStringLiteral("%1(%2%3)").arg(n.a.toLower(), d, x.sql);
        r.t = x.lit == Lit::Null ? FieldType::Text : x.t;
        r.size = x.size;
        return r;
    }

    // ---- SELECT
    ScopeTable resolveTable(const TableRefAst& t)
    {
        ScopeTable st;
        try {
            // Resolver errors get the table reference's position appended. A PasswordError passes
            // through unchanged.
            st.rt = m_resolver.resolve(t.path);
        } catch (const PasswordError&) {
            throw;  // about the table's data, not about this place in the text
        } catch (const Error& e) {
            throw Error(e.message() + where(t.line, t.col), t.line, t.col);
        }
        // Each SQLite table is listed once, with the position of its first reference.
        if (std::none_of(m_tablesUsed.cbegin(), m_tablesUsed.cend(),
                         [&](const Translation::TableUse& u) { return u.sqliteName == st.rt.sqliteName; }))
            m_tablesUsed.append({st.rt.sqliteName, t.line, t.col});
        st.pathWritten = t.path;
        // The correlation name is the alias when one is written, else the bare table name from the
        // path.
        st.corr = t.alias.isEmpty() ? bareName(t.path) : t.alias;
        st.alias = QStringLiteral("a%1").arg(m_aliasCounter++);
        return st;
    }

    // ---- outer joins the WHERE clause undoes
    //
    // "A LEFT JOIN B ON p" keeps the rows of A without a partner in B, with
    // B's columns NULL. When a condition ANDed into the WHERE clause compares
    // a column of B ("B.x >= 5"), those rows never pass it, and the join is
    // an inner join: it is written as one. An inner join that only refers to
    // tables before a run of LEFT JOINs is then written before that run
    // ("(A LEFT JOIN L ON p) JOIN B ON q" is "(A JOIN B ON q) LEFT JOIN L ON
    // p" when q does not name L), so that SQLite may start from B when that is
    // cheaper: it does not move a table served from memory past a LEFT JOIN.
    // The rows are the same either way; the order of the items in `kinds` is
    // what the result gives (the FROM items in the order to write them).

    // The FROM item of `scope` a column node names, or -1 (a column of an
    // outer query, or a name that does not resolve: left to the translation).
    static int localTable(const Node& column, Scope& scope)
    {
        // Identifies the table by the "aN." prefix of the resolved SQL. The dot keeps alias a1
        // from matching "a10.f2". A resolution error is swallowed and gives -1.
        try {
            const Ex e = resolveColumn(column, &scope);
            for (size_t i = 0; i < scope.tables.size(); ++i)
                if (e.sql.startsWith(scope.tables[i].alias + QLatin1Char('.')))
                    return int(i);
        } catch (const Error&) {
        }
        return -1;
    }

    // The FROM items named by the columns of `n` (ON sees up to `visible`);
    // false when `n` holds a subquery (it may name anything).
    static bool tablesNamed(const Node& n, Scope& scope, int visible, QSet<int>& out)
    {
        // visible is narrowed for the walk and restored afterwards, so an ON condition is checked
        // against only the tables it can see.
        const int saved = scope.visible;
        scope.visible = visible;
        bool ok = true;
        std::vector<const Node*> todo{&n};
        while (ok && !todo.empty()) {
            const Node* x = todo.back();
            todo.pop_back();
            // Any subquery makes the answer unknown, and the walk stops.
            if (x->sub) {
                ok = false;
                break;
            }
            if (x->k == NK::Column) {
                const int t = localTable(*x, scope);
                if (t < 0)
                    ok = false;
                out.insert(t);
            }
            for (const NodeP& k : x->kids)
                if (k)
                    todo.push_back(k.get());
        }
        scope.visible = saved;
        return ok;
    }

    static std::vector<size_t> joinOrder(const Select& s, Scope& scope, std::vector<JoinKind>& kinds)
    {
        // Starts from the order as written. Only the moves below change it.
        const size_t n = s.from.size();
        std::vector<size_t> order;
        for (size_t i = 0; i < n; ++i)
            order.push_back(i);
        // Without a WHERE clause nothing is undone. RIGHT and FULL joins keep the order and kinds
        // untouched.
        if (!s.where || std::any_of(kinds.cbegin(), kinds.cend(), [](JoinKind k) {
                return k == JoinKind::Right || k == JoinKind::Full;
            }))
            return order;
        // Conditions ANDed at the top of the WHERE clause.
        std::vector<const Node*> conds, todo{s.where.get()};
        while (!todo.empty()) {
            const Node* x = todo.back();
            todo.pop_back();
            // Only chains made purely of AND are split into their operands. A chain with OR or
            // mixed operators counts as one condition, so "B.x >= 5 OR …" converts nothing.
            const bool allAnd = x->k == NK::Chain && std::all_of(x->ops.cbegin(), x->ops.cend(), [](const Node::ChainOp& o) {
                                    return o.op == QLatin1String("AND");
                                });
            if (allAnd) {
                for (const NodeP& k : x->kids)
                    todo.push_back(k.get());
            } else {
                conds.push_back(x);
            }
        }
        // A comparison (=, <>, <, <=, >, >=) with a bare column is never true
        // while that column is NULL.
        std::vector<bool> rejectsNull(n, false);
        for (const Node* c : conds) {
            // Only a comparison with a column as a direct operand marks that column's table. A
            // column inside a function or arithmetic does not.
            if (c->k != NK::Bin || c->sub)
                continue;
            for (const NodeP& k : c->kids)
                if (k && k->k == NK::Column)
                    if (const int t = localTable(*k, scope); t >= 0)
                        rejectsNull[size_t(t)] = true;
        }
        for (size_t i = 0; i < n; ++i) {
            if (kinds[i] != JoinKind::Left || !rejectsNull[i])
                continue;
            // The LEFT JOIN is written as an inner join even when its ON cannot be examined and it
            // stays in place.
            kinds[i] = JoinKind::Inner;
            // Before the LEFT JOINs just before it that its ON does not name.
            QSet<int> named;
            // The ON sees tables 0..i, so the tables it names are collected with visible = i + 1.
            if (!s.from[i].on || !tablesNamed(*s.from[i].on, scope, int(i) + 1, named))
                continue;
            auto at = std::find(order.begin(), order.end(), i);
            // Steps back over LEFT items that the ON does not name. Item 0 is never passed, since
            // only LEFT items are stepped over. For [A first, L left, B now inner] with B's ON
            // naming only A, the order becomes A, B, L.
            while (at != order.begin() && kinds[*(at - 1)] == JoinKind::Left && !named.contains(int(*(at - 1)))) {
                std::iter_swap(at - 1, at);
                --at;
            }
        }
        return order;
    }

    // Runs for the top-level query and, recursively, for each subquery. The outer SELECT's scope,
    // aggregate depth and forbidden clause are kept aside and restored by Restore's destructor,
    // which also runs when an error leaves this function.
    TranslatedSelect translateSelect(const Select& s, Scope* outer)
    {
        Scope scope;
        scope.outer = outer;
        Scope* savedScope = m_scope;
        const int savedAggDepth = m_aggDepth;
        const QString savedForbidden = m_aggForbiddenWhere;
        // A subquery starts fresh, so it may use aggregates in its own items even inside a WHERE
        // or an aggregate argument.
        m_aggDepth = 0;
        m_aggForbiddenWhere.clear();
        struct Restore {
            Translator& t;
            Scope* sc;
            int depth;
            QString forb;
            ~Restore()
            {
                t.m_scope = sc;
                t.m_aggDepth = depth;
                t.m_aggForbiddenWhere = forb;
            }
        } restore{*this, savedScope, savedAggDepth, savedForbidden};

        // All tables are resolved, and their aliases numbered, in FROM order before any condition
        // is translated.
        for (const FromItem& fi : s.from) {
            ScopeTable st = resolveTable(fi.table);
            // Correlation names must differ regardless of case, so "Alumnos" and an alias
            // "alumnos" clash.
            for (const ScopeTable& o : scope.tables)
                if (o.corr.compare(st.corr, Qt::CaseInsensitive) == 0)
                    semantic(QStringLiteral("Nombre de tabla repetido en la consulta: %1").arg(st.corr),
                             fi.table.line, fi.table.col);
            scope.tables.push_back(std::move(st));
        }
        m_scope = &scope;

        // FROM clause, each ON seeing the tables to its left and its own.
        std::vector<QString> onSql(s.from.size());
        // Each ON is translated in written order with only the tables up to its own visible, and
        // aggregates refused, before joinOrder decides where to write it.
        for (size_t i = 0; i < s.from.size(); ++i) {
            if (s.from[i].on) {
                scope.visible = int(i) + 1;
                m_aggForbiddenWhere = QStringLiteral("ON");
                Ex on = expr(*s.from[i].on);
                requireCondition(on);
                onSql[i] = on.sql;
            }
        }
        // WHERE and the rest of the SELECT see every table in the FROM clause.
        scope.visible = int(scope.tables.size());
        m_aggForbiddenWhere.clear();
        std::vector<JoinKind> kinds;
        for (const FromItem& fi : s.from)
            kinds.push_back(fi.kind);
        // May turn LEFT kinds into Inner and reorder the items. The ON text goes with its item.
        const std::vector<size_t> order = joinOrder(s, scope, kinds);
        QString fromSql;
        for (const size_t i : order) {
            const ScopeTable& st = scope.tables[i];
            const QString ref = QStringLiteral("%1 AS %2").arg(st.rt.sqliteName, st.alias);
            switch (kinds[i]) {
            case JoinKind::First: fromSql = ref; break;
            case JoinKind::Comma: fromSql += QStringLiteral(", ") + ref; break;
            case JoinKind::Inner: fromSql += QStringLiteral(" JOIN ") + ref; break;
            case JoinKind::Left: fromSql += QStringLiteral(" LEFT JOIN ") + ref; break;
            case JoinKind::Right: fromSql += QStringLiteral(" RIGHT JOIN ") + ref; break;
            case JoinKind::Full: fromSql += QStringLiteral(" FULL JOIN ") + ref; break;
            }
            if (s.from[i].on)
                fromSql += QStringLiteral(" ON ") + onSql[i];
        }

        // Items.
        TranslatedSelect ts;
        ts.line = s.line;
        ts.column = s.col;
        QStringList itemSql;
        QList<Ex> itemEx;
        bool anyAgg = false;
        for (const SelItem& it : s.items) {
            // A star item adds every field of every table, or only of the table its qualifier
            // names. findTable's result is compared by address with each scope entry.
            if (!it.expr) {
                bool matched = it.starQual.isEmpty();
                for (const ScopeTable& st : scope.tables) {
                    if (!it.starQual.isEmpty()) {
                        if (&st != findTable(&scope, it.starQual, it.starQualIsPath))
                            continue;
                        matched = true;
                    }
                    for (int f = 0; f < st.rt.fields.size(); ++f) {
                        Ex e = columnEx(st, f, it.line, it.col);
                        m_columnsUsed.insert({e.table, e.field});
                        itemEx << e;
                        // A star column takes the field name as the table spells it.
                        ts.columns << FieldDef{st.rt.fields[f].name, e.t, e.size};
                        ts.nullConstant << false;
                    }
                }
                if (!matched)
                    semantic(QStringLiteral("Tabla desconocida: %1").arg(it.starQual), it.line, it.col);
                continue;
            }
            Ex e = expr(*it.expr);
            // A NULL item is flagged for UNION typing, then given Text so the column still has a
            // type.
            ts.nullConstant << (e.lit == Lit::Null);
            if (e.lit == Lit::Null)
                e.t = FieldType::Text;
            anyAgg = anyAgg || e.agg;
            QString name = it.alias;
            // Without an alias, a column keeps its real field name, and any other expression takes
            // its source text.
            if (name.isEmpty())
                name = (it.expr->k == NK::Column) ? columnRealName(*it.expr, m_scope) : it.source;
            itemEx << e;
            ts.columns << FieldDef{name, e.t, e.size};
        }
        for (int i = 0; i < itemEx.size(); ++i)
            itemSql << QStringLiteral("%1 AS c%2").arg(itemEx[i].sql, QString::number(i));

        QString sql = QStringLiteral("SELECT ");
        if (s.distinct)
            sql += QStringLiteral("DISTINCT ");
        sql += itemSql.join(QStringLiteral(", "));
        sql += QStringLiteral(" FROM ") + fromSql;
        if (s.where) {
            // Aggregates are refused while WHERE is translated.
            m_aggForbiddenWhere = QStringLiteral("WHERE");
            Ex w = expr(*s.where);
            requireCondition(w);
            m_aggForbiddenWhere.clear();
            sql += QStringLiteral(" WHERE ") + w.sql;
        }
        QSet<QString> groupSql;
        if (!s.groupBy.empty()) {
            QStringList g;
            m_aggForbiddenWhere = QStringLiteral("GROUP BY");
            for (const NodeP& gn : s.groupBy) {
                // A number picks a select item by position and reuses its SQL. An aggregate item
                // cannot be a group.
                if (gn->k == NK::Num) {
                    const int pos = itemPosition(*gn, int(itemEx.size()), "GROUP BY");
                    if (itemEx[pos - 1].agg)
                        semantic(QStringLiteral("No se puede agrupar por una función de agregado"), gn->line,
                                 gn->col);
                    g << itemEx[pos - 1].sql;
                    continue;
                }
                // An unqualified name is tried first as a table column. If it does not resolve, it
                // may name a non-aggregate output column. Otherwise the original error is
                // rethrown.
                if (gn->k == NK::Column && gn->a.isEmpty()) {
                    try {
                        g << expr(*gn).sql;
                    } catch (const Error&) {
                        const int idx = outputIndex(ts.columns, gn->b);
                        if (idx < 0 || itemEx[idx].agg)
                            throw;
                        g << itemEx[idx].sql;
                    }
                    continue;
                }
                g << expr(*gn).sql;
            }
            m_aggForbiddenWhere.clear();
            sql += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
            // The group terms as SQL text, compared by checkGrouped.
            groupSql = QSet<QString>(g.begin(), g.end());
        }
        Ex havingEx;
        if (s.having) {
            // HAVING may use aggregates, because the forbidden clause was cleared after GROUP BY.
            havingEx = expr(*s.having);
            requireCondition(havingEx);
            // Without GROUP BY, HAVING filters the one group of an aggregate query.
            if (s.groupBy.empty() && !anyAgg && !havingEx.agg)
                semantic(QStringLiteral("HAVING sin GROUP BY necesita una función de agregado (COUNT, SUM, AVG, MIN "
                                        "o MAX)"),
                         s.having->line, s.having->col);
            sql += QStringLiteral(" HAVING ") + havingEx.sql;
        }
        // A grouped SELECT may show, outside aggregates, only what it groups by.
        const bool grouped = !s.groupBy.empty() || anyAgg || havingEx.agg;
        auto checkGrouped = [&](const Ex& e, int line, int col) {
            // An expression equal to a whole GROUP BY term passes. Otherwise each column outside
            // an aggregate must itself be a group term. With GROUP BY a0.f1, "a0.f1 + 1" passes,
            // and "a0.f2" is refused.
            if (!grouped || groupSql.contains(e.sql))
                return;
            for (const QString& c : bareColumns(e.sql)) {
                if (groupSql.contains(c))
                    continue;
                const int dot = c.indexOf(QLatin1Char('.'));
                const QString alias = c.left(dot);
                // Reads K from "aN.fK": the field index starts two characters after the dot.
                const int f = c.mid(dot + 2).toInt();
                // Only this SELECT's aliases are checked, so a column of an outer query used in a
                // subquery is never refused here.
                for (const ScopeTable& t : scope.tables)
                    if (t.alias == alias)
                        semantic(QStringLiteral("La columna %1.%2 debe estar en GROUP BY o dentro de una función "
                                                "de agregado")
                                     .arg(t.corr, t.rt.fields[f].name),
                                 line, col);
            }
        };
        for (int i = 0; i < itemEx.size(); ++i)
            checkGrouped(itemEx[i], itemEx[i].line, itemEx[i].col);
        if (s.having)
            checkGrouped(havingEx, havingEx.line, havingEx.col);
        if (!s.orderBy.empty()) {
            QStringList o;
            for (const OrderItem& oi : s.orderBy) {
                const Node& on = *oi.expr;
                QString term;
                if (on.k == NK::Num) {
                    const int pos = itemPosition(on, int(itemEx.size()), "ORDER BY");
                    term = resultTerm(pos - 1);
                } else if (on.k == NK::Column && on.a.isEmpty() && outputIndex(ts.columns, on.b) >= 0) {
                    term = resultTerm(outputIndex(ts.columns, on.b));
                } else if (on.k == NK::Str && outputIndex(ts.columns, on.a) >= 0) {
                    term = resultTerm(outputIndex(ts.columns, on.a));
                } else {
                    Ex e = expr(on);
                    // Any other constant, a number included, would order nothing, so it is
                    // refused.
                    if (e.lit != Lit::None)
                        semantic(QStringLiteral("ORDER BY necesita una columna, un nombre o una posición"), on.line,
                                 on.col);
                    checkGrouped(e, on.line, on.col);
                    term = e.sql;
                }
                o << term + (oi.desc ? QStringLiteral(" DESC") : QString());
            }
            sql += QStringLiteral(" ORDER BY ") + o.join(QStringLiteral(", "));
        }
        ts.sql = sql;
        return ts;
    }

    // A result column in ORDER BY. The unary plus keeps SQLite from walking a
    // join-key index in that order instead of starting from the filtered table.
    static QString resultTerm(int index) { return QStringLiteral("+c%1").arg(index); }

    // Returns the first column whose name matches regardless of case, or -1. With duplicate names,
    // the earliest wins.
    static int outputIndex(const QList<FieldDef>& cols, const QString& name)
    {
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

}  // namespace

Translation translateStatement(const Statement& st, TableResolver& resolver)
{
    // A fresh Translator per statement, so alias numbers and the collected sets start empty.
    Translator tr(resolver);
    return tr.run(st);
}

}  // namespace cribanel::sql::detail
