#include "localsql.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace cribanel::sql {

// ---------------------------------------------------------------------------
// Dates

QDate parseDateConstant(const QString& textIn, bool* wellFormed)
{
    const QString text = textIn.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})([/.-])(\\d{1,2})\\2(\\d{2}|\\d{4})$"));
    int y = 0, m = 0, d = 0;
    if (const auto mi = iso.match(text); mi.hasMatch()) {
        y = mi.captured(1).toInt();
        m = mi.captured(2).toInt();
        d = mi.captured(3).toInt();
    } else if (const auto mm = mdy.match(text); mm.hasMatch()) {
        m = mm.captured(1).toInt();
        d = mm.captured(3).toInt();
        y = mm.captured(4).toInt();
        if (mm.captured(4).size() == 2)
            y += (y < 50) ? 2000 : 1900;
    } else {
        if (wellFormed)
            *wellFormed = false;
        return QDate();
    }
    if (wellFormed)
        *wellFormed = true;
    return QDate(y, m, d);  // invalid for month 13, 30 February, ...
}

static QTime parseTimeConstant(const QString& textIn)
{
    const QString text = textIn.trimmed();
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return QTime();
    int ms = 0;
    if (m.capturedLength(4) > 0) {
        QString frac = m.captured(4);
        while (frac.size() < 3)
            frac += QLatin1Char('0');
        ms = frac.toInt();
    }
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(),
                 m.capturedLength(3) ? m.captured(3).toInt() : 0, ms);
}

static QDateTime parseTimestampConstant(const QString& textIn)
{
    QString text = textIn.trimmed();
    int sep = text.indexOf(QLatin1Char(' '));
    if (sep < 0)
        sep = text.indexOf(QLatin1Char('T'));
    const QDate d = parseDateConstant(sep < 0 ? text : text.left(sep));
    if (!d.isValid())
        return QDateTime();
    QTime t(0, 0);
    if (sep >= 0) {
        t = parseTimeConstant(text.mid(sep + 1));
        if (!t.isValid())
            return QDateTime();
    }
    return QDateTime(d, t, Qt::UTC);
}

qint64 dateToStore(const QDate& d) { return d.toJulianDay(); }
QDate dateFromStore(qint64 v) { return QDate::fromJulianDay(v); }
qint64 timeToStore(const QTime& t) { return t.msecsSinceStartOfDay(); }
QTime timeFromStore(qint64 v) { return QTime::fromMSecsSinceStartOfDay(int(v)); }
qint64 timestampToStore(const QDateTime& t)
{
    return t.date().toJulianDay() * 86400000LL + t.time().msecsSinceStartOfDay();
}
QDateTime timestampFromStore(qint64 v)
{
    qint64 day = v / 86400000LL, ms = v % 86400000LL;
    if (ms < 0) {
        ms += 86400000LL;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)),
                     Qt::UTC);
}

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

// ---------------------------------------------------------------------------
// Errors

QString where(int line, int col)
{
    return QStringLiteral(" (línea %1, columna %2)").arg(line).arg(col);
}

[[noreturn]] void semantic(const QString& msg, int line, int col)
{
    throw Error(msg + where(line, col), line, col);
}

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
// Tokenizer

enum class Tok { Ident, DQ, SQ, Num, Op, End };

struct Token {
    Tok kind = Tok::End;
    QString text;  // identifier, unquoted constant, number or operator
    int line = 1, col = 1;
    int begin = 0, end = 0;  // offsets in the source text
};

[[noreturn]] void syntaxAt(int line, int col, const QString& what)
{
    throw Error(QStringLiteral("Error de sintaxis en la línea %1, columna %2: %3")
                    .arg(line)
                    .arg(col)
                    .arg(what),
                line, col);
}

std::vector<Token> tokenize(const QString& src)
{
    std::vector<Token> out;
    int i = 0, line = 1, lineStart = 0;
    const int n = src.size();
    auto colOf = [&](int pos) { return pos - lineStart + 1; };
    while (true) {
        // Blanks and comments.
        while (i < n) {
            const QChar c = src[i];
            if (c == QLatin1Char('\n')) {
                ++i;
                ++line;
                lineStart = i;
            } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
                       || c == QLatin1Char('\f') || c == QChar(0xA0)) {
                ++i;
            } else if (c == QLatin1Char('-') && i + 1 < n && src[i + 1] == QLatin1Char('-')) {
                while (i < n && src[i] != QLatin1Char('\n'))
                    ++i;
            } else if (c == QLatin1Char('/') && i + 1 < n && src[i + 1] == QLatin1Char('*')) {
                const int sl = line, sc = colOf(i);
                i += 2;
                bool closed = false;
                while (i < n) {
                    if (src[i] == QLatin1Char('*') && i + 1 < n && src[i + 1] == QLatin1Char('/')) {
                        i += 2;
                        closed = true;
                        break;
                    }
                    if (src[i] == QLatin1Char('\n')) {
                        ++line;
                        lineStart = i + 1;
                    }
                    ++i;
                }
                if (!closed)
                    syntaxAt(sl, sc, QStringLiteral("comentario sin cerrar"));
            } else {
                break;
            }
        }
        Token t;
        t.line = line;
        t.col = colOf(i);
        t.begin = i;
        if (i >= n) {
            t.kind = Tok::End;
            t.end = i;
            out.push_back(t);
            return out;
        }
        const QChar c = src[i];
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && (src[j].isLetterOrNumber() || src[j] == QLatin1Char('_')
                             || src[j] == QLatin1Char('$') || src[j] == QLatin1Char('#')))
                ++j;
            t.kind = Tok::Ident;
            t.text = src.mid(i, j - i);
            i = j;
        } else if ((c.isDigit() && c.unicode() < 128)
                   || (c == QLatin1Char('.') && i + 1 < n && src[i + 1].isDigit()
                       && src[i + 1].unicode() < 128)) {
            int j = i;
            auto digit = [&](int k) { return k < n && src[k].unicode() >= '0' && src[k].unicode() <= '9'; };
            while (digit(j))
                ++j;
            if (j < n && src[j] == QLatin1Char('.')) {
                ++j;
                while (digit(j))
                    ++j;
            }
            if (j < n && (src[j] == QLatin1Char('e') || src[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (src[k] == QLatin1Char('+') || src[k] == QLatin1Char('-')))
                    ++k;
                if (digit(k)) {
                    j = k;
                    while (digit(j))
                        ++j;
                }
            }
            if (j < n && (src[j].isLetter() || src[j] == QLatin1Char('_')))
                syntaxAt(line, colOf(i), QStringLiteral("número mal escrito"));
            t.kind = Tok::Num;
            t.text = src.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            int j = i + 1;
            QString value;
            bool closed = false;
            while (j < n) {
                if (src[j] == q) {
                    if (j + 1 < n && src[j + 1] == q) {
                        value += q;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                if (src[j] == QLatin1Char('\n')) {
                    ++line;
                    lineStart = j + 1;
                }
                if (src[j].unicode() == 0)
                    syntaxAt(t.line, t.col, QStringLiteral("carácter no válido en el texto"));
                value += src[j];
                ++j;
            }
            if (!closed)
                syntaxAt(t.line, t.col, QStringLiteral("falta cerrar la comilla"));
            t.kind = (q == QLatin1Char('"')) ? Tok::DQ : Tok::SQ;
            t.text = value;
            i = j;
        } else {
            static const char* two[] = {"<>", "!=", "<=", ">=", "||"};
            t.kind = Tok::Op;
            bool done = false;
            for (const char* op : two) {
                if (i + 1 < n && src[i] == QLatin1Char(op[0]) && src[i + 1] == QLatin1Char(op[1])) {
                    t.text = QString::fromLatin1(op, 2);
                    i += 2;
                    done = true;
                    break;
                }
            }
            if (!done) {
                if (QStringLiteral("(),.;*+-/=<>").contains(c)) {
                    t.text = QString(c);
                    ++i;
                } else {
                    const QString shown = c.isPrint() ? QString(c)
                                                      : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                    syntaxAt(t.line, t.col, QStringLiteral("carácter inesperado '%1'").arg(shown));
                }
            }
        }
        t.end = i;
        out.push_back(t);
    }
}

// ---------------------------------------------------------------------------
// Syntax tree

struct Select;

enum class NK {
    Column, Str, Num, Bool, Null, Neg, Not, Bin, Between, InList, InSub, Like, IsNull, Func,
    Agg, Cast, Extract, Trim, Exists, ScalarSub, Quant
};

struct Node;
using NodeP = std::unique_ptr<Node>;

struct Node {
    NK k;
    int line = 0, col = 0;
    QString a, b;       // see the parser for each kind
    bool flag = false;  // negation, DISTINCT, qualifier written as a path, boolean value
    int n1 = 0;         // CAST size
    std::vector<NodeP> kids;
    std::unique_ptr<Select> sub;
};

struct TableRefAst {
    QString path;
    QString alias;
    int line = 0, col = 0;
};

enum class JoinKind { First, Comma, Inner, Left, Right, Full };

struct FromItem {
    TableRefAst table;
    JoinKind kind = JoinKind::First;
    NodeP on;
};

struct SelItem {
    NodeP expr;         // null for * and t.*
    QString starQual;   // for t.*
    bool starQualIsPath = false;
    QString alias;
    QString source;     // the item's text, for a name when there is no alias
    int line = 0, col = 0;
};

struct OrderItem {
    NodeP expr;
    bool desc = false;
};

struct Select {
    bool distinct = false;
    std::vector<SelItem> items;
    std::vector<FromItem> from;
    NodeP where;
    std::vector<NodeP> groupBy;
    NodeP having;
    std::vector<OrderItem> orderBy;
    int line = 0, col = 0;
};

struct Statement {
    std::vector<std::unique_ptr<Select>> selects;
    std::vector<bool> unionAll;
    std::vector<std::pair<int, int>> unionPos;
};

// ---------------------------------------------------------------------------
// Parser

class Parser {
public:
    Parser(const QString& src, std::vector<Token> toks) : m_src(src), m_t(std::move(toks)) {}

    Statement parseStatement()
    {
        Statement st;
        if (cur().kind == Tok::End)
            throw Error(QStringLiteral("La consulta está vacía"), 1, 1);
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
        if (isOp(cur(), ";"))
            advance();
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
    size_t m_p = 0;
    int m_depth = 0;

    const Token& cur() const { return m_t[m_p]; }
    const Token& peek(int k = 1) const { return m_t[std::min(m_p + k, m_t.size() - 1)]; }
    void advance()
    {
        if (m_p + 1 < m_t.size())
            ++m_p;
    }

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

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& pp) : p(pp)
        {
            if (++p.m_depth > 200)
                syntaxAt(p.cur().line, p.cur().col, QStringLiteral("expresión demasiado anidada"));
        }
        ~DepthGuard() { --p.m_depth; }
    };

    NodeP node(NK k, const Token& at)
    {
        auto n = std::make_unique<Node>();
        n->k = k;
        n->line = at.line;
        n->col = at.col;
        return n;
    }

    std::unique_ptr<Select> parseSelect(bool allowOrder)
    {
        DepthGuard g(*this);
        auto s = std::make_unique<Select>();
        s->line = cur().line;
        s->col = cur().col;
        expectKw("SELECT");
        if (isKw(cur(), "DISTINCT")) {
            s->distinct = true;
            advance();
        } else if (isKw(cur(), "ALL")) {
            advance();
        }
        // Items.
        while (true) {
            SelItem it;
            const Token start = cur();
            it.line = start.line;
            it.col = start.col;
            if (isOp(cur(), "*")) {
                advance();
                s->items.push_back(std::move(it));
            } else if ((cur().kind == Tok::Ident || cur().kind == Tok::DQ) && isOp(peek(), ".")
                       && isOp(peek(2), "*") && !(cur().kind == Tok::Ident && isReserved(cur()))) {
                it.starQual = cur().text;
                it.starQualIsPath = cur().kind == Tok::DQ;
                advance();
                advance();
                advance();
                s->items.push_back(std::move(it));
            } else {
                it.expr = parseExpr();
                it.source = m_src.mid(start.begin, m_t[m_p - 1].end - start.begin).simplified();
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

    // Expressions, lowest precedence first.
    NodeP parseExpr()
    {
        DepthGuard g(*this);
        return parseOr();
    }

    NodeP parseOr()
    {
        NodeP l = parseAnd();
        while (isKw(cur(), "OR")) {
            auto n = node(NK::Bin, cur());
            n->a = QStringLiteral("OR");
            advance();
            n->kids.push_back(std::move(l));
            n->kids.push_back(parseAnd());
            l = std::move(n);
        }
        return l;
    }

    NodeP parseAnd()
    {
        NodeP l = parseNot();
        while (isKw(cur(), "AND")) {
            auto n = node(NK::Bin, cur());
            n->a = QStringLiteral("AND");
            advance();
            n->kids.push_back(std::move(l));
            n->kids.push_back(parseNot());
            l = std::move(n);
        }
        return l;
    }

    NodeP parseNot()
    {
        DepthGuard g(*this);
        if (isKw(cur(), "NOT")) {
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

    NodeP parsePredicate()
    {
        NodeP l = parseAdditive();
        while (true) {
            if (isCompOp(cur())) {
                const Token opTok = cur();
                advance();
                QString op = opTok.text == QLatin1String("!=") ? QStringLiteral("<>") : opTok.text;
                if (isKw(cur(), "ANY") || isKw(cur(), "SOME") || isKw(cur(), "ALL")) {
                    auto n = node(NK::Quant, opTok);
                    n->a = op;
                    n->b = isKw(cur(), "ALL") ? QStringLiteral("ALL") : QStringLiteral("ANY");
                    advance();
                    expectOp("(");
                    if (!isKw(cur(), "SELECT"))
                        syntax(cur(), QStringLiteral("se esperaba SELECT"));
                    n->sub = parseSelect(false);
                    expectOp(")");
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
            if (isKw(cur(), "NOT") && (isKw(peek(), "BETWEEN") || isKw(peek(), "IN") || isKw(peek(), "LIKE"))) {
                neg = true;
                advance();
            }
            if (isKw(cur(), "BETWEEN")) {
                auto n = node(NK::Between, at);
                n->flag = neg;
                advance();
                n->kids.push_back(std::move(l));
                n->kids.push_back(parseAdditive());
                expectKw("AND");
                n->kids.push_back(parseAdditive());
                l = std::move(n);
                continue;
            }
            if (isKw(cur(), "IN")) {
                const Token inTok = cur();
                advance();
                expectOp("(");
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
                auto n = node(NK::Like, neg ? at : cur());
                n->flag = neg;
                advance();
                n->kids.push_back(std::move(l));
                n->kids.push_back(parseAdditive());
                if (isKw(cur(), "ESCAPE")) {
                    advance();
                    n->kids.push_back(parseAdditive());
                }
                l = std::move(n);
                continue;
            }
            if (isKw(cur(), "IS")) {
                auto n = node(NK::IsNull, cur());
                advance();
                if (isKw(cur(), "NOT")) {
                    n->flag = true;
                    advance();
                }
                expectKw("NULL");
                n->kids.push_back(std::move(l));
                l = std::move(n);
                continue;
            }
            return l;
        }
    }

    NodeP parseAdditive()
    {
        NodeP l = parseMult();
        while (isOp(cur(), "+") || isOp(cur(), "-") || isOp(cur(), "||")) {
            auto n = node(NK::Bin, cur());
            n->a = cur().text;
            advance();
            n->kids.push_back(std::move(l));
            n->kids.push_back(parseMult());
            l = std::move(n);
        }
        return l;
    }

    NodeP parseMult()
    {
        NodeP l = parseUnary();
        while (isOp(cur(), "*") || isOp(cur(), "/")) {
            auto n = node(NK::Bin, cur());
            n->a = cur().text;
            advance();
            n->kids.push_back(std::move(l));
            n->kids.push_back(parseUnary());
            l = std::move(n);
        }
        return l;
    }

    NodeP parseUnary()
    {
        DepthGuard g(*this);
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
        const Token t = cur();
        switch (t.kind) {
        case Tok::Num: {
            auto n = node(NK::Num, t);
            n->a = t.text;
            advance();
            return n;
        }
        case Tok::SQ: {
            auto n = node(NK::Str, t);
            n->a = t.text;
            advance();
            return n;
        }
        case Tok::DQ: {
            if (isOp(peek(), ".")) {
                // "path".column or "path"."column"
                advance();
                advance();
                auto n = node(NK::Column, t);
                n->a = t.text;
                n->flag = true;
                if (cur().kind == Tok::Ident || cur().kind == Tok::DQ) {
                    n->b = cur().text;
                    advance();
                } else {
                    syntax(cur(), QStringLiteral("se esperaba un nombre de columna"));
                }
                return n;
            }
            auto n = node(NK::Str, t);
            n->a = t.text;
            advance();
            return n;
        }
        case Tok::Op:
            if (isOp(t, "(")) {
                advance();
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
            syntax(t, QStringLiteral("se esperaba una expresión"));
        case Tok::End:
            syntax(t, QStringLiteral("se esperaba una expresión"));
        case Tok::Ident:
            break;
        }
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
            expectOp("(");
            if (!isKw(cur(), "SELECT"))
                syntax(cur(), QStringLiteral("se esperaba SELECT"));
            n->sub = parseSelect(false);
            expectOp(")");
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
            if (up == QLatin1String("COUNT") && isOp(cur(), "*")) {
                advance();
            } else {
                if (isKw(cur(), "DISTINCT")) {
                    n->flag = true;
                    advance();
                } else if (isKw(cur(), "ALL")) {
                    advance();
                }
                n->kids.push_back(parseExpr());
            }
            expectOp(")");
            return n;
        }
        if (isReserved(t))
            syntax(t, QStringLiteral("se esperaba una expresión"));
        if (isOp(peek(), "(")) {
            throw Error(QStringLiteral("Función desconocida: %1").arg(t.text) + where(t.line, t.col),
                        t.line, t.col);
        }
        // Column: name, or qualifier.name, or qualifier."name".
        auto n = node(NK::Column, t);
        advance();
        if (isOp(cur(), ".")) {
            advance();
            n->a = t.text;
            if (cur().kind == Tok::Ident || cur().kind == Tok::DQ) {
                n->b = cur().text;
                advance();
            } else {
                syntax(cur(), QStringLiteral("se esperaba un nombre de columna"));
            }
        } else {
            n->b = t.text;
        }
        return n;
    }
};

// ---------------------------------------------------------------------------
// Translator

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
    QString chain;  // "AND" / "OR" when sql is a flat chain of that operator
};

enum class Cat { Text, Number, Bool, Date, Time, Binary };

Cat catOf(FieldType t)
{
    switch (t) {
    case FieldType::Text:
    case FieldType::Memo: return Cat::Text;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Currency: return Cat::Number;
    case FieldType::Boolean: return Cat::Bool;
    case FieldType::Date:
    case FieldType::Timestamp: return Cat::Date;
    case FieldType::Time: return Cat::Time;
    case FieldType::Binary: return Cat::Binary;
    }
    return Cat::Text;
}

bool isIntType(FieldType t) { return t == FieldType::SmallInt || t == FieldType::Integer; }

QString sqlString(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

int typeCode(FieldType t) { return int(t); }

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

QString normPath(QString p)
{
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.toLower();
}

QString bareName(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    QString name = slash >= 0 ? p.mid(slash + 1) : p;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name = name.left(dot);
    return name;
}

// SQLite's parser has a fixed stack: deeper nesting than this is refused
// with a message instead of reaching it.
constexpr int kMaxParenDepth = 30;

int parenDepth(const QString& sql)
{
    int depth = 0, maxDepth = 0;
    bool inString = false;
    for (const QChar c : sql) {
        if (c == QLatin1Char('\'')) {
            inString = !inString;  // '' inside a constant toggles twice
        } else if (!inString) {
            if (c == QLatin1Char('(')) {
                maxDepth = std::max(maxDepth, ++depth);
            } else if (c == QLatin1Char(')')) {
                --depth;
            }
        }
    }
    return maxDepth;
}

// Columns "aN.fK" of `sql` that stand outside an aggregate function call.
QStringList bareColumns(const QString& sql)
{
    static const QRegularExpression agg(QStringLiteral("\\b(count|sum|avg|min|max)\\($"));
    static const QRegularExpression col(QStringLiteral("^a(\\d+)\\.f(\\d+)"));
    QStringList out;
    bool inString = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == QLatin1Char('(') && agg.match(sql.left(i + 1).right(7)).hasMatch()) {
            // Skip the aggregate's argument.
            int depth = 1;
            bool str = false;
            while (++i < sql.size() && depth > 0) {
                if (sql[i] == QLatin1Char('\''))
                    str = !str;
                else if (!str && sql[i] == QLatin1Char('('))
                    ++depth;
                else if (!str && sql[i] == QLatin1Char(')'))
                    --depth;
            }
            --i;
            continue;
        }
        if (c == QLatin1Char('a') && (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_')))) {
            const auto m = col.match(QStringView(sql).mid(i, 24));
            if (m.hasMatch()) {
                out << m.captured(0);
                i += int(m.capturedLength(0)) - 1;
            }
        }
    }
    return out;
}

class Translator {
public:
    explicit Translator(TableResolver& r) : m_resolver(r) {}

    Translation run(const Statement& st)
    {
        Translation tr;
        for (size_t i = 0; i < st.selects.size(); ++i) {
            TranslatedSelect ts = translateSelect(*st.selects[i], nullptr, true);
            if (parenDepth(ts.sql) > kMaxParenDepth)
                semantic(QStringLiteral("La consulta es demasiado compleja: tiene expresiones anidadas en más "
                                        "de %1 niveles")
                             .arg(kMaxParenDepth),
                         ts.line, ts.column);
            if (i > 0) {
                if (ts.columns.size() != tr.columns.size()) {
                    const auto [l, c] = st.unionPos[i - 1];
                    semantic(QStringLiteral("Las consultas unidas con UNION deben tener el mismo "
                                            "número de columnas (%1 y %2)")
                                 .arg(tr.columns.size())
                                 .arg(ts.columns.size()),
                             l, c);
                }
                tr.unionAll << st.unionAll[i - 1];
            } else {
                tr.columns = ts.columns;
            }
            tr.selects << ts;
        }
        tr.indexHints = QList<QPair<QString, int>>(m_indexHints.begin(), m_indexHints.end());
        std::sort(tr.indexHints.begin(), tr.indexHints.end());
        return tr;
    }

private:
    TableResolver& m_resolver;
    QSet<QPair<QString, int>> m_indexHints;
    int m_aliasCounter = 0;
    int m_aggDepth = 0;      // inside an aggregate's argument
    bool m_aggAllowed = false;
    QString m_aggForbiddenWhere;
    Scope* m_scope = nullptr;

    // ---- names
    const ScopeTable* findTable(Scope* sc, const QString& qual, bool isPath) const
    {
        for (Scope* s = sc; s; s = s->outer) {
            const int n = s->visible;
            for (int i = 0; i < n; ++i) {
                const ScopeTable& t = s->tables[size_t(i)];
                if (t.corr.compare(qual, Qt::CaseInsensitive) == 0)
                    return &t;
            }
            if (isPath) {
                for (int i = 0; i < n; ++i) {
                    const ScopeTable& t = s->tables[size_t(i)];
                    if (normPath(t.pathWritten) == normPath(qual))
                        return &t;
                }
            }
        }
        return nullptr;
    }

    static int fieldOf(const ResolvedTable& rt, const QString& name)
    {
        for (int i = 0; i < rt.fields.size(); ++i)
            if (rt.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        // Paradox field names may carry trailing blanks.
        for (int i = 0; i < rt.fields.size(); ++i)
            if (rt.fields[i].name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    Ex columnEx(const ScopeTable& t, int f, int line, int col)
    {
        Ex e;
        e.sql = QStringLiteral("%1.f%2").arg(t.alias, QString::number(f));
        e.t = t.rt.fields[f].type;
        e.size = t.rt.fields[f].size;
        e.line = line;
        e.col = col;
        e.table = t.rt.sqliteName;
        e.field = f;
        return e;
    }

    Ex resolveColumn(const Node& n)
    {
        if (!n.a.isEmpty()) {
            const ScopeTable* t = findTable(m_scope, n.a, n.flag);
            if (!t)
                semantic(QStringLiteral("Tabla desconocida: %1").arg(n.a), n.line, n.col);
            const int f = fieldOf(t->rt, n.b);
            if (f < 0)
                semantic(QStringLiteral("Columna desconocida: %1.%2").arg(n.a, n.b), n.line, n.col);
            return columnEx(*t, f, n.line, n.col);
        }
        for (Scope* s = m_scope; s; s = s->outer) {
            const ScopeTable* found = nullptr;
            int foundField = -1;
            for (int i = 0; i < s->visible; ++i) {
                const ScopeTable& t = s->tables[size_t(i)];
                const int f = fieldOf(t.rt, n.b);
                if (f >= 0) {
                    if (found)
                        semantic(QStringLiteral("Columna ambigua: %1 (está en %2 y en %3)")
                                     .arg(n.b, found->corr, t.corr),
                                 n.line, n.col);
                    found = &t;
                    foundField = f;
                }
            }
            if (found)
                return columnEx(*found, foundField, n.line, n.col);
        }
        semantic(QStringLiteral("Columna desconocida: %1").arg(n.b), n.line, n.col);
    }

    // ---- constants and coercion
    static Ex literalNumber(const QString& text, int line, int col)
    {
        Ex e;
        e.line = line;
        e.col = col;
        e.lit = Lit::Num;
        e.litText = text;
        bool isInt = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))
                     && !text.contains(QLatin1Char('E'));
        if (isInt) {
            bool ok = false;
            const qint64 v = text.toLongLong(&ok);
            if (ok && v <= 2147483647LL * 2147483647LL) {
                e.t = FieldType::Integer;
                e.sql = QString::number(v);
                return e;
            }
        }
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            semantic(QStringLiteral("Número fuera de rango: %1").arg(text), line, col);
        e.t = FieldType::Float;
        e.sql = QString::number(d, 'g', 17);
        if (!e.sql.contains(QLatin1Char('.')) && !e.sql.contains(QLatin1Char('e')))
            e.sql += QStringLiteral(".0");
        return e;
    }

    void coerce(Ex& e, FieldType target)
    {
        if (e.lit == Lit::Str) {
            const QString s = e.litText;
            switch (catOf(target)) {
            case Cat::Date:
                if (target == FieldType::Date) {
                    const QDate d = parseDateConstant(s);
                    if (!d.isValid())
                        semantic(QStringLiteral("Fecha no válida: '%1'").arg(s), e.line, e.col);
                    e.sql = QString::number(dateToStore(d));
                    e.t = FieldType::Date;
                } else {
                    const QDateTime dt = parseTimestampConstant(s);
                    if (!dt.isValid())
                        semantic(QStringLiteral("Fecha y hora no válida: '%1'").arg(s), e.line, e.col);
                    e.sql = QString::number(timestampToStore(dt));
                    e.t = FieldType::Timestamp;
                }
                e.lit = Lit::None;
                return;
            case Cat::Time: {
                const QTime t = parseTimeConstant(s);
                if (!t.isValid())
                    semantic(QStringLiteral("Hora no válida: '%1'").arg(s), e.line, e.col);
                e.sql = QString::number(timeToStore(t));
                e.t = FieldType::Time;
                e.lit = Lit::None;
                return;
            }
            case Cat::Number: {
                static const QRegularExpression num(
                    QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
                const QString tr = s.trimmed();
                if (!num.match(tr).hasMatch())
                    semantic(QStringLiteral("No es un número: '%1'").arg(s), e.line, e.col);
                const bool neg = tr.startsWith(QLatin1Char('-'));
                QString digits = tr;
                if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
                    digits = digits.mid(1);
                Ex n = literalNumber(digits, e.line, e.col);
                e.sql = neg ? QStringLiteral("(-%1)").arg(n.sql) : n.sql;
                e.t = n.t;
                e.lit = Lit::None;
                return;
            }
            case Cat::Bool: {
                const QString up = s.trimmed().toUpper();
                if (up == QLatin1String("TRUE") || up == QLatin1String("T"))
                    e.sql = QStringLiteral("1");
                else if (up == QLatin1String("FALSE") || up == QLatin1String("F"))
                    e.sql = QStringLiteral("0");
                else
                    semantic(QStringLiteral("No es un valor lógico: '%1'").arg(s), e.line, e.col);
                e.t = FieldType::Boolean;
                e.lit = Lit::None;
                return;
            }
            case Cat::Text:
            case Cat::Binary: return;
            }
        }
        if (e.lit == Lit::Num && catOf(target) == Cat::Text) {
            e.sql = sqlString(e.litText);
            e.t = FieldType::Text;
            e.lit = Lit::Str;
            return;
        }
    }

    // Value of a date-like operand in timestamp units.
    static QString asTimestampSql(const Ex& e)
    {
        if (e.t == FieldType::Date)
            return QStringLiteral("(%1 * 86400000)").arg(e.sql);
        return e.sql;
    }

    static QString catName(FieldType t) { return fieldTypeName(t); }

    // Makes both sides of a comparison comparable; returns the SQL of each.
    void unify(Ex& a, Ex& b, int line, int col)
    {
        if (a.lit == Lit::Null || b.lit == Lit::Null)
            return;
        if (a.lit == Lit::Str && b.lit != Lit::Str)
            coerce(a, b.t);
        else if (b.lit == Lit::Str && a.lit != Lit::Str)
            coerce(b, a.t);
        if (a.lit == Lit::Num && catOf(b.t) == Cat::Text && b.lit != Lit::Num)
            coerce(a, b.t);
        else if (b.lit == Lit::Num && catOf(a.t) == Cat::Text && a.lit != Lit::Num)
            coerce(b, a.t);
        Cat ca = catOf(a.t), cb = catOf(b.t);
        if (ca == Cat::Bool && cb == Cat::Number)
            ca = Cat::Number;
        if (cb == Cat::Bool && ca == Cat::Number)
            cb = Cat::Number;
        if (ca != cb)
            semantic(QStringLiteral("Tipos incompatibles en la comparación: %1 y %2")
                         .arg(catName(a.t), catName(b.t)),
                     line, col);
        if (ca == Cat::Date && a.t != b.t) {
            a.sql = asTimestampSql(a);
            b.sql = asTimestampSql(b);
            a.t = b.t = FieldType::Timestamp;
        }
    }

    QString textSql(Ex e)
    {
        if (e.lit == Lit::Null)
            return QStringLiteral("NULL");
        if (e.lit == Lit::Num)
            return sqlString(e.litText);
        if (catOf(e.t) == Cat::Text)
            return e.sql;
        return QStringLiteral("cb_text(%1, %2)").arg(e.sql, QString::number(typeCode(e.t)));
    }

    void requireCondition(const Ex& e)
    {
        if (e.lit == Lit::Null || e.t == FieldType::Boolean)
            return;
        semantic(QStringLiteral("Se esperaba una condición"), e.line, e.col);
    }

    void requireNumber(Ex& e, const QString& what)
    {
        if (e.lit == Lit::Str)
            coerce(e, FieldType::Float);
        if (e.lit == Lit::Null)
            return;
        if (catOf(e.t) != Cat::Number && e.t != FieldType::Boolean)
            semantic(QStringLiteral("%1 necesita un valor numérico, no %2").arg(what, fieldTypeName(e.t)),
                     e.line, e.col);
    }

    static FieldType numResult(FieldType a, FieldType b)
    {
        if (a == FieldType::Currency || b == FieldType::Currency)
            return FieldType::Currency;
        if (a == FieldType::Float || b == FieldType::Float)
            return FieldType::Float;
        return FieldType::Integer;
    }

    Ex arith(const Node& n, Ex a, Ex b)
    {
        const QString op = n.a;
        Ex r;
        r.line = a.line;
        r.col = a.col;
        r.agg = a.agg || b.agg;
        if (op == QLatin1String("||")) {
            r.sql = QStringLiteral("(%1 || %2)").arg(textSql(a), textSql(b));
            r.t = FieldType::Text;
            return r;
        }
        // Date arithmetic: a string constant next to a date is a date.
        const bool aDate = catOf(a.t) == Cat::Date && a.lit == Lit::None;
        const bool bDate = catOf(b.t) == Cat::Date && b.lit == Lit::None;
        const bool aTime = a.t == FieldType::Time && a.lit == Lit::None;
        const bool bTime = b.t == FieldType::Time && b.lit == Lit::None;
        if (op == QLatin1String("-") && (aDate || bDate) && (a.lit == Lit::Str || b.lit == Lit::Str)) {
            if (a.lit == Lit::Str)
                coerce(a, b.t);
            else
                coerce(b, a.t);
        }
        if (op == QLatin1String("-") && (aTime || bTime) && (a.lit == Lit::Str || b.lit == Lit::Str)) {
            if (a.lit == Lit::Str)
                coerce(a, b.t);
            else
                coerce(b, a.t);
        }
        const Cat ca = catOf(a.t), cb = catOf(b.t);
        const bool aNull = a.lit == Lit::Null, bNull = b.lit == Lit::Null;
        if ((op == QLatin1String("+") || op == QLatin1String("-")) && (ca == Cat::Date || cb == Cat::Date)
            && !(aNull && bNull)) {
            if (ca == Cat::Date && cb == Cat::Date && op == QLatin1String("-")) {
                if (a.t == FieldType::Date && b.t == FieldType::Date) {
                    r.sql = QStringLiteral("(%1 - %2)").arg(a.sql, b.sql);
                    r.t = FieldType::Integer;
                } else {
                    r.sql = QStringLiteral("((%1 - %2) / 86400000.0)").arg(asTimestampSql(a), asTimestampSql(b));
                    r.t = FieldType::Float;
                }
                return r;
            }
            Ex& d = (ca == Cat::Date) ? a : b;
            Ex& k = (ca == Cat::Date) ? b : a;
            if (&d == &b && op == QLatin1String("-"))
                semantic(QStringLiteral("No se puede restar una fecha de un número"), n.line, n.col);
            requireNumber(k, QStringLiteral("La suma de días a una fecha"));
            if (d.t == FieldType::Date)
                r.sql = QStringLiteral("(%1 %2 CAST(%3 AS INTEGER))").arg(d.sql, op, k.sql);
            else
                r.sql = QStringLiteral("(%1 %2 CAST(round(%3 * 86400000) AS INTEGER))").arg(d.sql, op, k.sql);
            r.t = d.t;
            return r;
        }
        if ((op == QLatin1String("+") || op == QLatin1String("-")) && (ca == Cat::Time || cb == Cat::Time)
            && !(aNull && bNull)) {
            if (ca == Cat::Time && cb == Cat::Time && op == QLatin1String("-")) {
                r.sql = QStringLiteral("((%1 - %2) / 1000.0)").arg(a.sql, b.sql);
                r.t = FieldType::Float;
                return r;
            }
            Ex& d = (ca == Cat::Time) ? a : b;
            Ex& k = (ca == Cat::Time) ? b : a;
            if (&d == &b && op == QLatin1String("-"))
                semantic(QStringLiteral("No se puede restar una hora de un número"), n.line, n.col);
            requireNumber(k, QStringLiteral("La suma de segundos a una hora"));
            r.sql = QStringLiteral("(((%1 %2 CAST(round(%3 * 1000) AS INTEGER)) %% 86400000 + 86400000) %% 86400000)")
                        .arg(d.sql, op, k.sql);
            r.sql.replace(QStringLiteral("%%"), QStringLiteral("%"));
            r.t = FieldType::Time;
            return r;
        }
        requireNumber(a, QStringLiteral("El operador %1").arg(op));
        requireNumber(b, QStringLiteral("El operador %1").arg(op));
        if (op == QLatin1String("/")) {
            r.sql = QStringLiteral("(CAST(%1 AS REAL) / %2)").arg(a.sql, b.sql);
            r.t = FieldType::Float;
            return r;
        }
        r.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, op, b.sql);
        r.t = numResult(a.lit == Lit::Null ? b.t : a.t, b.lit == Lit::Null ? a.t : b.t);
        return r;
    }

    Ex subqueryColumn(const Select& s, Scope* outer, QString& sqlOut, int line, int col)
    {
        TranslatedSelect ts = translateSelect(s, outer, false);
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
        case NK::Column: return resolveColumn(n);
        case NK::Str:
            r.lit = Lit::Str;
            r.litText = n.a;
            r.sql = sqlString(n.a);
            r.t = FieldType::Text;
            r.size = int(n.a.size());
            return r;
        case NK::Num: return literalNumber(n.a, n.line, n.col);
        case NK::Bool:
            r.sql = n.flag ? QStringLiteral("1") : QStringLiteral("0");
            r.t = FieldType::Boolean;
            return r;
        case NK::Null:
            r.sql = QStringLiteral("NULL");
            r.lit = Lit::Null;
            return r;
        case NK::Neg: {
            Ex a = expr(*n.kids[0]);
            if (a.lit == Lit::Num) {
                a.litText = QLatin1Char('-') + a.litText;
                a.sql = QStringLiteral("(-%1)").arg(a.sql);
                return a;
            }
            requireNumber(a, QStringLiteral("El signo menos"));
            r.sql = QStringLiteral("(-%1)").arg(a.sql);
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
        case NK::Bin: {
            Ex a = expr(*n.kids[0]);
            Ex b = expr(*n.kids[1]);
            const QString& op = n.a;
            if (op == QLatin1String("AND") || op == QLatin1String("OR")) {
                requireCondition(a);
                requireCondition(b);
                // A chain of the same operator stays flat: "(x OR y OR z)".
                const QString left = a.chain == op ? a.sql.mid(1, a.sql.size() - 2) : a.sql;
                r.sql = QStringLiteral("(%1 %2 %3)").arg(left, op, b.sql);
                r.chain = op;
                r.t = FieldType::Boolean;
                r.agg = a.agg || b.agg;
                return r;
            }
            if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*")
                || op == QLatin1String("/") || op == QLatin1String("||"))
                return arith(n, a, b);
            if (op == QLatin1String("=") && a.field >= 0 && b.field >= 0) {
                // Column = column: worth an index on both sides.
                m_indexHints.insert({a.table, a.field});
                m_indexHints.insert({b.table, b.field});
            }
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
            Ex x2 = x;
            unify(x, lo, n.line, n.col);
            unify(x2, hi, n.line, n.col);
            r.sql = QStringLiteral("(%1 %2BETWEEN %3 AND %4)")
                        .arg(x.sql, n.flag ? QStringLiteral("NOT ") : QString(), lo.sql, hi.sql);
            if (x.sql != x2.sql)  // date against timestamp on one side only
                r.sql = QStringLiteral("(%1(%2 >= %3 AND %4 <= %5))")
                            .arg(n.flag ? QStringLiteral("NOT ") : QString(), x.sql, lo.sql, x2.sql, hi.sql);
            r.t = FieldType::Boolean;
            r.agg = x.agg || lo.agg || hi.agg;
            return r;
        }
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
                        .arg(xs, n.flag ? QStringLiteral("NOT ") : QString(), items.join(QStringLiteral(", ")));
            r.t = FieldType::Boolean;
            r.agg = agg;
            return r;
        }
        case NK::InSub: {
            Ex x = expr(*n.kids[0]);
            QString subSql;
            Ex c = subqueryColumn(*n.sub, m_scope, subSql, n.line, n.col);
            Ex cc = c;
            cc.sql = QStringLiteral("c0");
            unify(x, cc, n.line, n.col);
            if (cc.sql != QLatin1String("c0"))
                subSql = QStringLiteral("SELECT %1 FROM (%2)").arg(cc.sql, subSql);
            r.sql = QStringLiteral("(%1 %2IN (%3))").arg(x.sql, n.flag ? QStringLiteral("NOT ") : QString(), subSql);
            r.t = FieldType::Boolean;
            r.agg = x.agg;
            return r;
        }
        case NK::Quant: {
            Ex x = expr(*n.kids[0]);
            QString subSql;
            Ex c = subqueryColumn(*n.sub, m_scope, subSql, n.line, n.col);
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
            TranslatedSelect ts = translateSelect(*n.sub, m_scope, false);
            r.sql = QStringLiteral("(EXISTS (%1))").arg(ts.sql);
            r.t = FieldType::Boolean;
            return r;
        }
        case NK::ScalarSub: {
            QString subSql;
            Ex c = subqueryColumn(*n.sub, m_scope, subSql, n.line, n.col);
            const QString q = QStringLiteral("q%1").arg(m_aliasCounter++);
            c.sql = QStringLiteral("(SELECT cb_single(%1.c0) FROM (%2) AS %1)").arg(q, subSql);
            return c;
        }
        case NK::Like: {
            Ex x = expr(*n.kids[0]);
            Ex p = expr(*n.kids[1]);
            QString esc = QStringLiteral("NULL");
            if (n.kids.size() > 2) {
                Ex e = expr(*n.kids[2]);
                if (e.lit != Lit::Str || e.litText.size() != 1)
                    semantic(QStringLiteral("ESCAPE necesita un solo carácter entre comillas"), e.line, e.col);
                esc = e.sql;
            }
            r.sql = QStringLiteral("(%1cb_like(%2, %3, %4))")
                        .arg(n.flag ? QStringLiteral("NOT ") : QString(), textSql(x), textSql(p), esc);
            r.t = FieldType::Boolean;
            r.agg = x.agg || p.agg;
            return r;
        }
        case NK::IsNull: {
            Ex x = expr(*n.kids[0]);
            r.sql = QStringLiteral("(%1 IS %2NULL)").arg(x.sql, n.flag ? QStringLiteral("NOT ") : QString());
            r.t = FieldType::Boolean;
            r.agg = x.agg;
            return r;
        }
        case NK::Func: {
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
            QString chars = QStringLiteral("' '");
            bool agg = x.agg;
            if (n.kids.size() > 1) {
                Ex c = expr(*n.kids[1]);
                chars = textSql(c);
                agg = agg || c.agg;
            }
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
            const bool datePart = n.a == QLatin1String("YEAR") || n.a == QLatin1String("MONTH")
                                  || n.a == QLatin1String("DAY");
            if (x.lit == Lit::Str)
                coerce(x, datePart ? FieldType::Date : FieldType::Time);
            const Cat c = catOf(x.t);
            if (x.lit != Lit::Null && !(c == Cat::Date || c == Cat::Time) )
                semantic(QStringLiteral("EXTRACT necesita una fecha o una hora, no %1").arg(fieldTypeName(x.t)),
                         x.line, x.col);
            if (x.lit != Lit::Null && ((datePart && x.t == FieldType::Time) || (!datePart && x.t == FieldType::Date)))
                semantic(QStringLiteral("EXTRACT(%1) no se aplica a un valor de tipo %2").arg(n.a, fieldTypeName(x.t)),
                         x.line, x.col);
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
        if (x.lit == Lit::Null) {
            r.sql = QStringLiteral("NULL");
            return r;
        }
        if (target == FieldType::Text) {
            r.sql = textSql(x);
            if (n.n1 > 0) {
                r.sql = QStringLiteral("substr(%1, 1, %2)").arg(r.sql, QString::number(n.n1));
                r.size = n.n1;
            }
            return r;
        }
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
        if (from == Cat::Text) {
            r.sql = QStringLiteral("cb_cast(%1, %2)").arg(x.sql, QString::number(typeCode(target)));
            return r;
        }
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
            r.sql = QStringLiteral("(%1 <> 0)").arg(x.sql);
            return r;
        }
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
        if (!m_aggForbiddenWhere.isEmpty())
            semantic(QStringLiteral("No se permite %1 en %2").arg(n.a, m_aggForbiddenWhere), n.line, n.col);
        if (m_aggDepth > 0)
            semantic(QStringLiteral("No se permite una función de agregado dentro de otra"), n.line, n.col);
        Ex r;
        r.line = n.line;
        r.col = n.col;
        r.agg = true;
        if (n.kids.empty()) {
            r.sql = QStringLiteral("count(*)");
            r.t = FieldType::Integer;
            return r;
        }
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
            if (n.a == QLatin1String("SUM")) {
                r.sql = QStringLiteral("sum(%1%2)").arg(d, x.sql);
                r.t = (x.lit == Lit::Null || x.t == FieldType::Boolean) ? FieldType::Integer
                      : isIntType(x.t)                                  ? FieldType::Integer
                                                                        : x.t;
            } else {
                r.sql = QStringLiteral("avg(%1%2)").arg(d, x.sql);
                r.t = x.t == FieldType::Currency ? FieldType::Currency : FieldType::Float;
            }
            return r;
        }
        if (x.lit == Lit::Num && catOf(x.t) != Cat::Text) {
            // keep number
        }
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
            st.rt = m_resolver.resolve(t.path);
        } catch (const Error& e) {
            throw Error(e.message() + where(t.line, t.col), t.line, t.col);
        }
        st.pathWritten = t.path;
        st.corr = t.alias.isEmpty() ? bareName(t.path) : t.alias;
        st.alias = QStringLiteral("a%1").arg(m_aliasCounter++);
        return st;
    }

    TranslatedSelect translateSelect(const Select& s, Scope* outer, bool top)
    {
        Scope scope;
        scope.outer = outer;
        Scope* savedScope = m_scope;
        const int savedAggDepth = m_aggDepth;
        const QString savedForbidden = m_aggForbiddenWhere;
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

        for (const FromItem& fi : s.from) {
            ScopeTable st = resolveTable(fi.table);
            for (const ScopeTable& o : scope.tables)
                if (o.corr.compare(st.corr, Qt::CaseInsensitive) == 0)
                    semantic(QStringLiteral("Nombre de tabla repetido en la consulta: %1").arg(st.corr),
                             fi.table.line, fi.table.col);
            scope.tables.push_back(std::move(st));
        }
        m_scope = &scope;

        // FROM clause, each ON seeing the tables to its left and its own.
        QString fromSql;
        for (size_t i = 0; i < s.from.size(); ++i) {
            const FromItem& fi = s.from[i];
            const ScopeTable& st = scope.tables[i];
            const QString ref = QStringLiteral("%1 AS %2").arg(st.rt.sqliteName, st.alias);
            switch (fi.kind) {
            case JoinKind::First: fromSql = ref; break;
            case JoinKind::Comma: fromSql += QStringLiteral(", ") + ref; break;
            case JoinKind::Inner: fromSql += QStringLiteral(" JOIN ") + ref; break;
            case JoinKind::Left: fromSql += QStringLiteral(" LEFT JOIN ") + ref; break;
            case JoinKind::Right: fromSql += QStringLiteral(" RIGHT JOIN ") + ref; break;
            case JoinKind::Full: fromSql += QStringLiteral(" FULL JOIN ") + ref; break;
            }
            if (fi.on) {
                scope.visible = int(i) + 1;
                m_aggForbiddenWhere = QStringLiteral("ON");
                Ex on = expr(*fi.on);
                requireCondition(on);
                fromSql += QStringLiteral(" ON ") + on.sql;
            }
        }
        scope.visible = int(scope.tables.size());
        m_aggForbiddenWhere.clear();

        // Items.
        TranslatedSelect ts;
        ts.line = s.line;
        ts.column = s.col;
        QStringList itemSql;
        QList<Ex> itemEx;
        bool anyAgg = false;
        for (const SelItem& it : s.items) {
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
                        itemEx << e;
                        ts.columns << FieldDef{st.rt.fields[f].name, e.t, e.size};
                    }
                }
                if (!matched)
                    semantic(QStringLiteral("Tabla desconocida: %1").arg(it.starQual), it.line, it.col);
                continue;
            }
            Ex e = expr(*it.expr);
            if (e.lit == Lit::Null)
                e.t = FieldType::Text;
            anyAgg = anyAgg || e.agg;
            QString name = it.alias;
            if (name.isEmpty())
                name = (it.expr->k == NK::Column) ? columnRealName(*it.expr) : it.source;
            if (e.lit == Lit::Num && e.t == FieldType::Text)
                e.t = FieldType::Text;
            itemEx << e;
            ts.columns << FieldDef{name, e.t, e.size};
        }
        if (!top && false)
            anyAgg = anyAgg;
        for (int i = 0; i < itemEx.size(); ++i)
            itemSql << QStringLiteral("%1 AS c%2").arg(itemEx[i].sql, QString::number(i));

        QString sql = QStringLiteral("SELECT ");
        if (s.distinct)
            sql += QStringLiteral("DISTINCT ");
        sql += itemSql.join(QStringLiteral(", "));
        sql += QStringLiteral(" FROM ") + fromSql;
        if (s.where) {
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
                if (gn->k == NK::Num) {
                    bool ok = false;
                    const int pos = gn->a.toInt(&ok);
                    if (!ok || pos < 1 || pos > itemEx.size())
                        semantic(QStringLiteral("Posición fuera de rango en GROUP BY: %1").arg(gn->a), gn->line,
                                 gn->col);
                    if (itemEx[pos - 1].agg)
                        semantic(QStringLiteral("No se puede agrupar por una función de agregado"), gn->line,
                                 gn->col);
                    g << itemEx[pos - 1].sql;
                    continue;
                }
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
            groupSql = QSet<QString>(g.begin(), g.end());
        }
        Ex havingEx;
        if (s.having) {
            havingEx = expr(*s.having);
            requireCondition(havingEx);
            sql += QStringLiteral(" HAVING ") + havingEx.sql;
        }
        // A grouped SELECT may show, outside aggregates, only what it groups by.
        const bool grouped = !s.groupBy.empty() || anyAgg || havingEx.agg;
        auto checkGrouped = [&](const Ex& e, int line, int col) {
            if (!grouped || groupSql.contains(e.sql))
                return;
            for (const QString& c : bareColumns(e.sql)) {
                if (groupSql.contains(c))
                    continue;
                const int dot = c.indexOf(QLatin1Char('.'));
                const QString alias = c.left(dot);
                const int f = c.mid(dot + 2).toInt();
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
                    bool ok = false;
                    const int pos = on.a.toInt(&ok);
                    if (!ok || pos < 1 || pos > itemEx.size())
                        semantic(QStringLiteral("Posición fuera de rango en ORDER BY: %1").arg(on.a), on.line,
                                 on.col);
                    term = resultTerm(pos - 1);
                } else if (on.k == NK::Column && on.a.isEmpty() && outputIndex(ts.columns, on.b) >= 0) {
                    term = resultTerm(outputIndex(ts.columns, on.b));
                } else if (on.k == NK::Str && outputIndex(ts.columns, on.a) >= 0) {
                    term = resultTerm(outputIndex(ts.columns, on.a));
                } else {
                    Ex e = expr(on);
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

    static int outputIndex(const QList<FieldDef>& cols, const QString& name)
    {
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    QString columnRealName(const Node& n)
    {
        // The real field name as the table spells it.
        const Ex e = resolveColumn(n);
        const int dot = e.sql.indexOf(QLatin1String(".f"));
        const QString alias = e.sql.left(dot);
        const int f = e.sql.mid(dot + 2).toInt();
        for (Scope* s = m_scope; s; s = s->outer)
            for (const ScopeTable& t : s->tables)
                if (t.alias == alias)
                    return t.rt.fields[f].name;
        return n.b;
    }
};

}  // namespace

Translation translate(const QString& text, TableResolver& resolver)
{
    std::vector<Token> toks = tokenize(text);
    Parser p(text, std::move(toks));
    const Statement st = p.parseStatement();
    Translator tr(resolver);
    return tr.run(st);
}

}  // namespace cribanel::sql
