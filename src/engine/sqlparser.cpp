// Local SQL parser: query text in, syntax tree out (see sqlparser.h).
#include "sqlparser.h"

#include "sqllexer.h"

#include <QSet>
#include <algorithm>

namespace cribanel::sql::detail {

namespace {

// These words name statements other than a query. They are refused at the start of the statement,
// after it, and wherever a syntax error falls on one. WITH is among them, so common table
// expressions are refused as well.
const QSet<QString>& forbiddenWords()
{
    static const QSet<QString> s{
        QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),   QStringLiteral("DELETE"),
        QStringLiteral("CREATE"),  QStringLiteral("ALTER"),    QStringLiteral("DROP"),
        QStringLiteral("ATTACH"),  QStringLiteral("DETACH"),   QStringLiteral("PRAGMA"),
        QStringLiteral("VACUUM"),  QStringLiteral("REPLACE"),  QStringLiteral("GRANT"),
        QStringLiteral("REVOKE"),  QStringLiteral("TRUNCATE"), QStringLiteral("MERGE"),
        QStringLiteral("EXEC"),    QStringLiteral("EXECUTE"),  QStringLiteral("COMMIT"),
        QStringLiteral("ROLLBACK"), QStringLiteral("BEGIN"),   QStringLiteral("REINDEX"),
        QStringLiteral("ANALYZE"), QStringLiteral("WITH"),     QStringLiteral("SAVEPOINT"),
        QStringLiteral("RELEASE")};
    return s;
}

// Neither these nor the refused words can be table names, correlation names, aliases without AS,
// or bare column names. They are compared in upper case.
const QSet<QString>& reservedWords()
{
    static const QSet<QString> s{
        QStringLiteral("SELECT"),   QStringLiteral("FROM"),      QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),    QStringLiteral("BY"),        QStringLiteral("HAVING"),
        QStringLiteral("ORDER"),    QStringLiteral("UNION"),     QStringLiteral("ALL"),
        QStringLiteral("DISTINCT"), QStringLiteral("AS"),        QStringLiteral("ON"),
        QStringLiteral("JOIN"),     QStringLiteral("INNER"),     QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),    QStringLiteral("FULL"),      QStringLiteral("OUTER"),
        QStringLiteral("AND"),      QStringLiteral("OR"),        QStringLiteral("NOT"),
        QStringLiteral("IN"),       QStringLiteral("IS"),        QStringLiteral("NULL"),
        QStringLiteral("LIKE"),     QStringLiteral("BETWEEN"),   QStringLiteral("EXISTS"),
        QStringLiteral("ANY"),      QStringLiteral("SOME"),      QStringLiteral("ESCAPE"),
        QStringLiteral("ASC"),      QStringLiteral("DESC"),      QStringLiteral("ASCENDING"),
        QStringLiteral("DESCENDING"), QStringLiteral("TRUE"),    QStringLiteral("FALSE"),
        QStringLiteral("CAST"),     QStringLiteral("EXTRACT"),   QStringLiteral("TRIM"),
        QStringLiteral("SUBSTRING"), QStringLiteral("INTO"),     QStringLiteral("VALUES"),
        QStringLiteral("SET"),      QStringLiteral("CROSS"),     QStringLiteral("NATURAL")};
    return s;
}

// ---------------------------------------------------------------------------
// Parser

class Parser {
public:
    // m_src is a reference, so the text must outlive the Parser; parse keeps it alive for the
    // whole call.
    Parser(const QString& src, std::vector<Token> toks) : m_src(src), m_t(std::move(toks)) {}

    Statement parseStatement()
    {
        // The statement is one SELECT followed by any number of UNION [ALL] SELECT. unionAll[i]
        // and unionPos[i] describe the operator between selects[i] and selects[i+1], and each
        // SELECT may have its own ORDER BY.
        Statement st;
        // Text holding only blanks and comments tokenizes to a lone End token.
        if (cur().kind == Tok::End)
            throw Error(QStringLiteral("La consulta está vacía"), 1, 1);
        // Checking for a refused word before demanding SELECT makes "DELETE FROM t" report "No se
        // permite DELETE" rather than a plain syntax error.
        checkRefused(cur());
        if (!isKw(cur(), "SELECT"))
            syntax(cur(), QStringLiteral("se esperaba SELECT"));
        st.selects.push_back(parseSelect(true));
        while (isKw(cur(), "UNION")) {
            st.unionPos.emplace_back(cur().line, cur().col);
            advance();
            bool all = false;
            if (isKw(cur(), "ALL")) {
                all = true;
                advance();
            }
            if (!isKw(cur(), "SELECT"))
                syntax(cur(), QStringLiteral("se esperaba SELECT después de UNION"));
            st.unionAll.push_back(all);
            st.selects.push_back(parseSelect(true));
        }
        // One trailing semicolon is allowed.
        if (isOp(cur(), ";"))
            advance();
        // For leftover tokens, a refused word is reported first, then a second SELECT as a second
        // statement (as in "SELECT a FROM t; SELECT b FROM t"), and anything else as a syntax
        // error.
        if (cur().kind != Tok::End) {
            const Token& t = cur();
            checkRefused(t);
            if (isKw(t, "SELECT"))
                throw Error(QStringLiteral("Solo se permite una sentencia: se encontró SELECT en la "
                                           "línea %1, columna %2")
                                .arg(t.line)
                                .arg(t.col),
                            t.line, t.col);
            if (isOp(t, ";"))
                syntax(t, QStringLiteral("se esperaba el final de la consulta"));
            syntax(t, QStringLiteral("se esperaba el final de la consulta"));
        }
        return st;
    }

private:
    const QString& m_src;
    std::vector<Token> m_t;
    // m_p never passes the last token, which is End, because advance stops there; so cur() is
    // always valid. m_depth is the nesting now entered, checked against kMaxNesting.
    size_t m_p = 0;
    int m_depth = 0;

    const Token& cur() const { return m_t[m_p]; }
    // Looking past the end returns the End token.
    const Token& peek(int k = 1) const { return m_t[std::min(m_p + k, m_t.size() - 1)]; }
    void advance()
    {
        if (m_p + 1 < m_t.size())
            ++m_p;
    }

    // Only identifiers match, so a double-quoted "SELECT" is never a keyword.
    static bool isKw(const Token& t, const char* kw)
    {
        return t.kind == Tok::Ident && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    static bool isOp(const Token& t, const char* op)
    {
        return t.kind == Tok::Op && t.text == QLatin1String(op);
    }
    static bool isReserved(const Token& t)
    {
        return t.kind == Tok::Ident
               && (reservedWords().contains(t.text.toUpper()) || forbiddenWords().contains(t.text.toUpper()));
    }

    static void checkRefused(const Token& t)
    {
        if (t.kind == Tok::Ident && forbiddenWords().contains(t.text.toUpper()))
            throw Error(QStringLiteral("No se permite %1 en la línea %2, columna %3: solo se "
                                       "ejecutan consultas SELECT")
                            .arg(t.text.toUpper())
                            .arg(t.line)
                            .arg(t.col),
                        t.line, t.col);
    }

    [[noreturn]] void syntax(const Token& t, const QString& what)
    {
        // An unexpected INSERT or DROP anywhere is reported as a refused statement rather than as
        // a generic syntax error.
        checkRefused(t);
        syntaxAt(t.line, t.col, what);
    }

    void expectKw(const char* kw)
    {
        if (!isKw(cur(), kw))
            syntax(cur(), QStringLiteral("se esperaba %1").arg(QLatin1String(kw)));
        advance();
    }
    void expectOp(const char* op)
    {
        if (!isOp(cur(), op))
            syntax(cur(), QStringLiteral("se esperaba '%1'").arg(QLatin1String(op)));
        advance();
    }

    // Levels of nesting entered, for as long as it lives (see kMaxNesting).
    struct Level {
        Parser& p;
        int n = 0;
        // Level adds to m_depth on each add() and subtracts its own count when destroyed, so the
        // depth comes back both on return and when an error unwinds. A single Level may add
        // several times, as in parsePredicate.
        explicit Level(Parser& pp, bool enter = true) : p(pp)
        {
            if (enter)
                add();
        }
        void add()
        {
            ++n;
            if (++p.m_depth > kMaxNesting)
                semantic(QStringLiteral("La consulta es demasiado compleja: anida más de %1 niveles de "
                                        "paréntesis, subconsultas, funciones, NOT, signos o "
                                        "comparaciones")
                             .arg(kMaxNesting),
                         p.cur().line, p.cur().col);
        }
        ~Level() { p.m_depth -= n; }
    };

    NodeP node(NK k, const Token& at)
    {
        // The node keeps the token's place for later error messages.
        auto n = std::make_unique<Node>();
        n->k = k;
        n->line = at.line;
        n->col = at.col;
        return n;
    }

    // A constant as written: the current token.
    NodeP constant(NK k)
    {
        auto n = node(k, cur());
        // For NK::Num, a holds the digits as written. For NK::Str, it holds the unquoted value.
        n->a = cur().text;
        advance();
        return n;
    }

    // An optional DISTINCT or ALL; true for DISTINCT.
    bool parseDistinct()
    {
        if (isKw(cur(), "DISTINCT")) {
            advance();
            return true;
        }
        // ALL is accepted and means the same as no word.
        if (isKw(cur(), "ALL"))
            advance();
        return false;
    }

    // "(SELECT ...)" of EXISTS and of a comparison with ANY, SOME or ALL.
    std::unique_ptr<Select> parseParenSelect()
    {
        expectOp("(");
        if (!isKw(cur(), "SELECT"))
            syntax(cur(), QStringLiteral("se esperaba SELECT"));
        auto sub = parseSelect(false);
        expectOp(")");
        return sub;
    }

    // The column name after "qualifier.".
    QString parseColumnName()
    {
        // Reserved words are not checked here, so t.count or t.order is accepted as a qualified
        // column.
        if (cur().kind != Tok::Ident && cur().kind != Tok::DQ)
            syntax(cur(), QStringLiteral("se esperaba un nombre de columna"));
        const QString name = cur().text;
        advance();
        return name;
    }

    // allowOrder is true only for the SELECTs of the statement itself. Subqueries pass false, and
    // any ORDER BY in them is refused.
    std::unique_ptr<Select> parseSelect(bool allowOrder)
    {
        auto s = std::make_unique<Select>();
        s->line = cur().line;
        s->col = cur().col;
        expectKw("SELECT");
        s->distinct = parseDistinct();
        // Items.
        while (true) {
            SelItem it;
            const Token start = cur();
            it.line = start.line;
            it.col = start.col;
            // Each item is "*", "qualifier.*", or an expression with an optional alias.
            if (isOp(cur(), "*")) {
                advance();
                s->items.push_back(std::move(it));
            } else if ((cur().kind == Tok::Ident || cur().kind == Tok::DQ) && isOp(peek(), ".")
                       && isOp(peek(2), "*") && !(cur().kind == Tok::Ident && isReserved(cur()))) {
                // "qualifier.*" takes three tokens. starQualIsPath marks a double-quoted
                // qualifier, which is a table path rather than a correlation name.
                it.starQual = cur().text;
                it.starQualIsPath = cur().kind == Tok::DQ;
                advance();
                advance();
                advance();
                s->items.push_back(std::move(it));
            } else {
                it.expr = parseExpr();
                // source is the item as typed, from its first token to the end of the last token
                // parseExpr consumed, with blanks collapsed. For example, "a  +\n b" becomes "a +
                // b".
                it.source = m_src.mid(start.begin, m_t[m_p - 1].end - start.begin).simplified();
                // After AS, the alias may be a non-reserved identifier or either quoted form.
                // Without AS, only a non-reserved identifier is an alias, so FROM ends the item
                // list.
                if (isKw(cur(), "AS")) {
                    advance();
                    if (cur().kind == Tok::Ident && !isReserved(cur())) {
                        it.alias = cur().text;
                    } else if (cur().kind == Tok::DQ || cur().kind == Tok::SQ) {
                        it.alias = cur().text;
                    } else {
                        syntax(cur(), QStringLiteral("se esperaba un nombre de columna después de AS"));
                    }
                    advance();
                } else if (cur().kind == Tok::Ident && !isReserved(cur())) {
                    it.alias = cur().text;
                    advance();
                }
                s->items.push_back(std::move(it));
            }
            if (isOp(cur(), ",")) {
                advance();
                continue;
            }
            break;
        }
        expectKw("FROM");
        {
            // The first table has kind First. It is followed by comma tables, which take no ON,
            // and by explicit joins, which need ON.
            FromItem fi;
            fi.kind = JoinKind::First;
            fi.table = parseTableRef();
            s->from.push_back(std::move(fi));
        }
        while (true) {
            FromItem fi;
            if (isOp(cur(), ",")) {
                advance();
                fi.kind = JoinKind::Comma;
                fi.table = parseTableRef();
                s->from.push_back(std::move(fi));
                continue;
            }
            // A bare JOIN is an inner join. OUTER is optional after LEFT, RIGHT or FULL.
            if (isKw(cur(), "JOIN")) {
                fi.kind = JoinKind::Inner;
                advance();
            } else if (isKw(cur(), "INNER")) {
                advance();
                expectKw("JOIN");
                fi.kind = JoinKind::Inner;
            } else if (isKw(cur(), "LEFT") || isKw(cur(), "RIGHT") || isKw(cur(), "FULL")) {
                fi.kind = isKw(cur(), "LEFT") ? JoinKind::Left
                          : isKw(cur(), "RIGHT") ? JoinKind::Right
                                                 : JoinKind::Full;
                advance();
                if (isKw(cur(), "OUTER"))
                    advance();
                expectKw("JOIN");
            } else {
                break;
            }
            fi.table = parseTableRef();
            expectKw("ON");
            fi.on = parseExpr();
            s->from.push_back(std::move(fi));
        }
        // The clauses are read only in the order WHERE, GROUP BY, HAVING, ORDER BY. A clause out
        // of place is left unread, and the caller then reports it.
        if (isKw(cur(), "WHERE")) {
            advance();
            s->where = parseExpr();
        }
        if (isKw(cur(), "GROUP")) {
            advance();
            expectKw("BY");
            while (true) {
                s->groupBy.push_back(parseExpr());
                if (!isOp(cur(), ","))
                    break;
                advance();
            }
        }
        if (isKw(cur(), "HAVING")) {
            advance();
            s->having = parseExpr();
        }
        if (isKw(cur(), "ORDER")) {
            if (!allowOrder)
                syntax(cur(), QStringLiteral("no se admite ORDER BY en una subconsulta"));
            advance();
            expectKw("BY");
            while (true) {
                OrderItem oi;
                oi.expr = parseExpr();
                if (isKw(cur(), "ASC") || isKw(cur(), "ASCENDING")) {
                    advance();
                } else if (isKw(cur(), "DESC") || isKw(cur(), "DESCENDING")) {
                    oi.desc = true;
                    advance();
                }
                s->orderBy.push_back(std::move(oi));
                if (!isOp(cur(), ","))
                    break;
                advance();
            }
        }
        return s;
    }

    TableRefAst parseTableRef()
    {
        TableRefAst t;
        t.line = cur().line;
        t.col = cur().col;
        // A table named in either quote form is a path, and an empty or blank one is refused. An
        // unquoted name must be a non-reserved identifier, so sub/table must be quoted.
        if (cur().kind == Tok::DQ || cur().kind == Tok::SQ) {
            if (cur().text.trimmed().isEmpty())
                syntax(cur(), QStringLiteral("se esperaba el nombre de una tabla"));
            t.path = cur().text;
            advance();
        } else if (cur().kind == Tok::Ident && !isReserved(cur())) {
            t.path = cur().text;
            advance();
            // Unquoted paths like sub/table or sub\table are not accepted: quote them.
        } else {
            syntax(cur(), QStringLiteral("se esperaba el nombre de una tabla"));
        }
        // The correlation name must be a plain non-reserved identifier: unlike column aliases,
        // quoted names are refused.
        if (isKw(cur(), "AS")) {
            advance();
            if (cur().kind != Tok::Ident || isReserved(cur()))
                syntax(cur(), QStringLiteral("se esperaba un nombre de correlación después de AS"));
            t.alias = cur().text;
            advance();
        } else if (cur().kind == Tok::Ident && !isReserved(cur())) {
            t.alias = cur().text;
            advance();
        }
        return t;
    }

    // One level of left-associative binary operators: operands parsed by
    // `operand`, joined while the current token is one of `ops` into one Chain
    // node (a single operand comes back as it is). Operators other than AND,
    // OR and || may join at most kMaxChainTerms operands.
    NodeP binaryLevel(NodeP (Parser::*operand)(), std::initializer_list<const char*> ops)
    {
        // An entry of ops matches either a keyword, case-insensitively, or the operator text.
        auto isOneOf = [&](const Token& t) {
            return std::any_of(ops.begin(), ops.end(), [&](const char* o) { return isKw(t, o) || isOp(t, o); });
        };
        NodeP first = (this->*operand)();
        if (!isOneOf(cur()))
            return first;
        // The chain keeps its operands in kids and the n-1 operators in ops, left to right. For
        // example, "a - b + c" gives kids a, b, c with ops "-", "+".
        auto n = node(NK::Chain, cur());
        n->kids.push_back(std::move(first));
        // Only arithmetic operators are counted. Because ++nested >= kMaxChainTerms fails, the
        // error comes at the operator that would bring in operand kMaxChainTerms + 1.
        int nested = 0;  // operators that SQLite nests
        while (isOneOf(cur())) {
            const Token& t = cur();
            // Keyword operators are upper-cased, so "or" and "OR" give the same op.
            Node::ChainOp op{t.kind == Tok::Ident ? t.text.toUpper() : t.text, t.line, t.col};
            if (op.op != QLatin1String("AND") && op.op != QLatin1String("OR") && op.op != QLatin1String("||")
                && ++nested >= kMaxChainTerms)
                semantic(QStringLiteral("La consulta es demasiado compleja: una expresión encadena más de %1 "
                                        "términos con +, -, * o /")
                             .arg(kMaxChainTerms),
                         t.line, t.col);
            n->ops.push_back(std::move(op));
            advance();
            n->kids.push_back((this->*operand)());
        }
        return n;
    }

    // Expressions, lowest precedence first.
    NodeP parseExpr() { return parseOr(); }

    NodeP parseOr() { return binaryLevel(&Parser::parseAnd, {"OR"}); }

    NodeP parseAnd() { return binaryLevel(&Parser::parseNot, {"AND"}); }

    NodeP parseNot()
    {
        // NOT binds more loosely than predicates: "NOT a = b" is NOT (a = b). Each NOT in a row
        // adds one level.
        if (isKw(cur(), "NOT")) {
            Level level(*this);
            auto n = node(NK::Not, cur());
            advance();
            n->kids.push_back(parseNot());
            return n;
        }
        return parsePredicate();
    }

    static bool isCompOp(const Token& t)
    {
        return t.kind == Tok::Op
               && (t.text == QLatin1String("=") || t.text == QLatin1String("<>")
                   || t.text == QLatin1String("!=") || t.text == QLatin1String("<")
                   || t.text == QLatin1String(">") || t.text == QLatin1String("<=")
                   || t.text == QLatin1String(">="));
    }

    // An operand and the predicates applied to it, one after another; each
    // one is a level of nesting.
    NodeP parsePredicate()
    {
        // Predicates apply left to right to the growing operand, so "a = b IS NULL" is (a = b) IS
        // NULL. Each one adds a level, held until this call returns.
        NodeP l = parseAdditive();
        Level levels(*this, false);
        while (true) {
            if (isCompOp(cur())) {
                levels.add();
                const Token opTok = cur();
                advance();
                // "!=" is turned into "<>", so later stages see only one spelling.
                QString op = opTok.text == QLatin1String("!=") ? QStringLiteral("<>") : opTok.text;
                // This handles "x > ALL (SELECT ...)". SOME is stored as ANY, and the subquery
                // goes into sub, not kids.
                if (isKw(cur(), "ANY") || isKw(cur(), "SOME") || isKw(cur(), "ALL")) {
                    auto n = node(NK::Quant, opTok);
                    n->a = op;
                    n->b = isKw(cur(), "ALL") ? QStringLiteral("ALL") : QStringLiteral("ANY");
                    advance();
                    n->sub = parseParenSelect();
                    n->kids.push_back(std::move(l));
                    l = std::move(n);
                } else {
                    auto n = node(NK::Bin, opTok);
                    n->a = op;
                    n->kids.push_back(std::move(l));
                    n->kids.push_back(parseAdditive());
                    l = std::move(n);
                }
                continue;
            }
            bool neg = false;
            const Token at = cur();
            // NOT is taken here only before BETWEEN, IN or LIKE. The node's place is then the NOT
            // token.
            if (isKw(cur(), "NOT") && (isKw(peek(), "BETWEEN") || isKw(peek(), "IN") || isKw(peek(), "LIKE"))) {
                neg = true;
                advance();
            }
            if (isKw(cur(), "BETWEEN")) {
                levels.add();
                auto n = node(NK::Between, at);
                n->flag = neg;
                advance();
                n->kids.push_back(std::move(l));
                n->kids.push_back(parseAdditive());
                // The bounds are parsed below the AND level. So in "a BETWEEN 1 AND 2 AND b", 2 is
                // the upper bound and the second AND is left to parseAnd.
                expectKw("AND");
                n->kids.push_back(parseAdditive());
                l = std::move(n);
                continue;
            }
            if (isKw(cur(), "IN")) {
                levels.add();
                const Token inTok = cur();
                advance();
                expectOp("(");
                // kids[0] is always the tested operand. A list has at least one item after it,
                // while a subquery goes into sub.
                if (isKw(cur(), "SELECT")) {
                    auto n = node(NK::InSub, neg ? at : inTok);
                    n->flag = neg;
                    n->sub = parseSelect(false);
                    expectOp(")");
                    n->kids.push_back(std::move(l));
                    l = std::move(n);
                } else {
                    auto n = node(NK::InList, neg ? at : inTok);
                    n->flag = neg;
                    n->kids.push_back(std::move(l));
                    while (true) {
                        n->kids.push_back(parseAdditive());
                        if (!isOp(cur(), ","))
                            break;
                        advance();
                    }
                    expectOp(")");
                    l = std::move(n);
                }
                continue;
            }
            if (isKw(cur(), "LIKE")) {
                levels.add();
                auto n = node(NK::Like, neg ? at : cur());
                n->flag = neg;
                advance();
                n->kids.push_back(std::move(l));
                n->kids.push_back(parseAdditive());
                if (isKw(cur(), "ESCAPE")) {
                    advance();
                    // The optional ESCAPE expression becomes the third kid.
                    n->kids.push_back(parseAdditive());
                }
                l = std::move(n);
                continue;
            }
            if (isKw(cur(), "IS")) {
                levels.add();
                auto n = node(NK::IsNull, cur());
                advance();
                if (isKw(cur(), "NOT")) {
                    n->flag = true;
                    advance();
                }
                // Only NULL may follow IS or IS NOT.
                expectKw("NULL");
                n->kids.push_back(std::move(l));
                l = std::move(n);
                continue;
            }
            return l;
        }
    }

    // "||" shares the level of + and -, and it is not counted against kMaxChainTerms.
    NodeP parseAdditive() { return binaryLevel(&Parser::parseMult, {"+", "-", "||"}); }

    NodeP parseMult() { return binaryLevel(&Parser::parseUnary, {"*", "/"}); }

    NodeP parseUnary()
    {
        // Only a signed operand counts as a level, and each sign in a row adds one through
        // recursion. A unary + leaves no node.
        Level level(*this, isOp(cur(), "-") || isOp(cur(), "+"));
        if (isOp(cur(), "-")) {
            auto n = node(NK::Neg, cur());
            advance();
            n->kids.push_back(parseUnary());
            return n;
        }
        if (isOp(cur(), "+")) {
            advance();
            return parseUnary();
        }
        return parsePrimary();
    }

    NodeP parsePrimary()
    {
        // This is a copy, because advance changes what cur() refers to.
        const Token t = cur();
        // A parenthesis, a subquery or a function call.
        Level level(*this, isOp(t, "(") || (t.kind == Tok::Ident && isOp(peek(), "(")) || isKw(t, "EXISTS"));
        switch (t.kind) {
        case Tok::Num: return constant(NK::Num);
        case Tok::SQ: return constant(NK::Str);
        case Tok::DQ: {
            // A double-quoted name followed by '.' is a path qualifier, marked by flag. Otherwise
            // a double-quoted constant is a string, just like a single-quoted one.
            if (isOp(peek(), ".")) {
                // "path".column or "path"."column"
                advance();
                advance();
                auto n = node(NK::Column, t);
                n->a = t.text;
                n->flag = true;
                n->b = parseColumnName();
                return n;
            }
            return constant(NK::Str);
        }
        case Tok::Op:
            if (isOp(t, "(")) {
                advance();
                // "(SELECT ...)" is a scalar subquery. Other parentheses only group and leave no
                // node of their own.
                if (isKw(cur(), "SELECT")) {
                    auto n = node(NK::ScalarSub, t);
                    n->sub = parseSelect(false);
                    expectOp(")");
                    return n;
                }
                NodeP e = parseExpr();
                expectOp(")");
                return e;
            }
            // syntax never returns, so control does not fall into the next case.
            syntax(t, QStringLiteral("se esperaba una expresión"));
        case Tok::End:
            syntax(t, QStringLiteral("se esperaba una expresión"));
        case Tok::Ident:
            break;
        }
        // The remaining identifier forms are tried in order: literals, EXISTS, functions with
        // special syntax, aggregates, the reserved check, unknown functions, and finally columns.
        const QString up = t.text.toUpper();
        if (up == QLatin1String("TRUE") || up == QLatin1String("FALSE")) {
            auto n = node(NK::Bool, t);
            n->flag = up == QLatin1String("TRUE");
            advance();
            return n;
        }
        if (up == QLatin1String("NULL")) {
            advance();
            return node(NK::Null, t);
        }
        if (up == QLatin1String("EXISTS")) {
            auto n = node(NK::Exists, t);
            advance();
            n->sub = parseParenSelect();
            return n;
        }
        if (up == QLatin1String("CAST") && isOp(peek(), "(")) {
            auto n = node(NK::Cast, t);
            advance();
            advance();
            n->kids.push_back(parseExpr());
            expectKw("AS");
            if (cur().kind != Tok::Ident)
                syntax(cur(), QStringLiteral("se esperaba un tipo"));
            static const QSet<QString> types{
                QStringLiteral("CHAR"),    QStringLiteral("VARCHAR"), QStringLiteral("CHARACTER"),
                QStringLiteral("SMALLINT"), QStringLiteral("INTEGER"), QStringLiteral("INT"),
                QStringLiteral("NUMERIC"), QStringLiteral("DECIMAL"), QStringLiteral("FLOAT"),
                QStringLiteral("MONEY"),   QStringLiteral("DATE"),    QStringLiteral("TIME"),
                QStringLiteral("TIMESTAMP"), QStringLiteral("BOOLEAN")};
            // The type is stored upper-cased in a. A size must be a whole number from 1 to
            // 1000000. For NUMERIC(p, s), only p goes into n1.
            n->a = cur().text.toUpper();
            if (!types.contains(n->a))
                syntax(cur(), QStringLiteral("tipo desconocido: %1").arg(cur().text));
            advance();
            if (isOp(cur(), "(")) {
                advance();
                if (cur().kind != Tok::Num)
                    syntax(cur(), QStringLiteral("se esperaba un número"));
                bool ok = false;
                n->n1 = cur().text.toInt(&ok);
                // toInt fails on "1.5" or "1e3", so such sizes are refused.
                if (!ok || n->n1 <= 0 || n->n1 > 1000000)
                    syntax(cur(), QStringLiteral("tamaño no válido"));
                advance();
                if (isOp(cur(), ",")) {  // NUMERIC(p, s)
                    advance();
                    if (cur().kind != Tok::Num)
                        syntax(cur(), QStringLiteral("se esperaba un número"));
                    advance();
                }
                expectOp(")");
            }
            expectOp(")");
            return n;
        }
        if (up == QLatin1String("EXTRACT") && isOp(peek(), "(")) {
            auto n = node(NK::Extract, t);
            advance();
            advance();
            static const QSet<QString> parts{QStringLiteral("YEAR"),   QStringLiteral("MONTH"),
                                             QStringLiteral("DAY"),    QStringLiteral("HOUR"),
                                             QStringLiteral("MINUTE"), QStringLiteral("SECOND")};
            if (cur().kind != Tok::Ident || !parts.contains(cur().text.toUpper()))
                syntax(cur(), QStringLiteral("se esperaba YEAR, MONTH, DAY, HOUR, MINUTE o SECOND"));
            // The part is stored upper-cased in a, and kids[0] is the source expression.
            n->a = cur().text.toUpper();
            advance();
            expectKw("FROM");
            n->kids.push_back(parseExpr());
            expectOp(")");
            return n;
        }
        if (up == QLatin1String("TRIM") && isOp(peek(), "(")) {
            auto n = node(NK::Trim, t);
            advance();
            advance();
            // kids[0] is always the string to trim, and kids[1], when present, the characters to
            // remove. The mode defaults to BOTH, and a given mode requires FROM, so "TRIM(LEADING
            // x)" is refused.
            n->a = QStringLiteral("BOTH");
            bool modeGiven = false;
            if (isKw(cur(), "LEADING") || isKw(cur(), "TRAILING") || isKw(cur(), "BOTH")) {
                n->a = cur().text.toUpper();
                modeGiven = true;
                advance();
            }
            if (isKw(cur(), "FROM")) {
                advance();
                n->kids.push_back(parseExpr());
            } else {
                NodeP first = parseExpr();
                if (isKw(cur(), "FROM")) {
                    advance();
                    n->kids.push_back(parseExpr());
                    n->kids.push_back(std::move(first));  // the characters to remove
                } else {
                    if (modeGiven)
                        syntax(cur(), QStringLiteral("se esperaba FROM"));
                    n->kids.push_back(std::move(first));
                }
            }
            expectOp(")");
            return n;
        }
        if (up == QLatin1String("SUBSTRING") && isOp(peek(), "(")) {
            // The form "x FROM start FOR length" and the comma form give the same kids: string,
            // start and an optional length.
            auto n = node(NK::Func, t);
            n->a = QStringLiteral("SUBSTRING");
            advance();
            advance();
            n->kids.push_back(parseExpr());
            if (isKw(cur(), "FROM")) {
                advance();
                n->kids.push_back(parseExpr());
                if (isKw(cur(), "FOR")) {
                    advance();
                    n->kids.push_back(parseExpr());
                }
            } else if (isOp(cur(), ",")) {
                advance();
                n->kids.push_back(parseExpr());
                if (isOp(cur(), ",")) {
                    advance();
                    n->kids.push_back(parseExpr());
                }
            } else {
                syntax(cur(), QStringLiteral("se esperaba FROM"));
            }
            expectOp(")");
            return n;
        }
        // UPPER and LOWER are not reserved, so without "(" they fall through and become column
        // names.
        if ((up == QLatin1String("UPPER") || up == QLatin1String("LOWER")) && isOp(peek(), "(")) {
            auto n = node(NK::Func, t);
            n->a = up;
            advance();
            advance();
            n->kids.push_back(parseExpr());
            expectOp(")");
            return n;
        }
        if ((up == QLatin1String("COUNT") || up == QLatin1String("SUM") || up == QLatin1String("AVG")
             || up == QLatin1String("MIN") || up == QLatin1String("MAX"))
            && isOp(peek(), "(")) {
            auto n = node(NK::Agg, t);
            n->a = up;
            advance();
            advance();
            // COUNT(*) has no kids. In every other case, flag marks DISTINCT and kids[0] is the
            // argument.
            if (up == QLatin1String("COUNT") && isOp(cur(), "*")) {
                advance();
            } else {
                n->flag = parseDistinct();
                n->kids.push_back(parseExpr());
            }
            expectOp(")");
            return n;
        }
        // A reserved word such as FROM, found where an expression belongs, is a syntax error here.
        // CAST, EXTRACT, TRIM and SUBSTRING without "(" also end up here.
        if (isReserved(t))
            syntax(t, QStringLiteral("se esperaba una expresión"));
        // Any other name followed by "(" is an unknown function, reported with its place.
        if (isOp(peek(), "(")) {
            throw Error(QStringLiteral("Función desconocida: %1").arg(t.text) + where(t.line, t.col),
                        t.line, t.col);
        }
        // Column: name, or qualifier.name, or qualifier."name".
        auto n = node(NK::Column, t);
        advance();
        // For "t.col", a holds the qualifier and flag stays false, unlike the double-quoted path
        // form. An unqualified name leaves a empty.
        if (isOp(cur(), ".")) {
            advance();
            n->a = t.text;
            n->b = parseColumnName();
        } else {
            n->b = t.text;
        }
        return n;
    }
};

}  // namespace

Statement parse(const QString& text)
{
    // The whole text is tokenized first, so a lexical error is raised before any syntax error,
    // even when it comes later in the text.
    std::vector<Token> toks = tokenize(text);
    // text outlives p, as the reference m_src requires.
    Parser p(text, std::move(toks));
    return p.parseStatement();
}

}  // namespace cribanel::sql::detail
