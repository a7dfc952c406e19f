// Names and types of Local SQL expressions (see sqlresolve.h), and the date
// constants and their storage declared in localsql.h.
#include "sqlresolve.h"

#include "sqllexer.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace cribanel::sql {

// ---------------------------------------------------------------------------
// Dates

QDate parseDateConstant(const QString& textIn, bool* wellFormed)
{
    // Accepts either year-month-day or month, day, year joined by one separator; wellFormed
    // reports only whether the text had one of these shapes, so it can be true while the returned
    // date is invalid.
    const QString text = textIn.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // The backreference \2 makes both separators the same, so mixing a slash with a dash fails to
    // match.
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
        // Two-digit years pivot at 50: a year of 49 becomes 2049, and a year of 50 becomes 1950.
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

// Reads H:MM, then optional seconds, then an optional fraction of up to three digits; returns an
// invalid QTime when the shape does not match or a field is out of range (hour 25, minute 61).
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
        // The fraction is right-padded so that it reads as milliseconds: ".5" becomes "500", which
        // is 500 ms, not 5.
        while (frac.size() < 3)
            frac += QLatin1Char('0');
        ms = frac.toInt();
    }
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(),
                 m.capturedLength(3) ? m.captured(3).toInt() : 0, ms);
}

// The date part ends at the first blank, or failing that at the first 'T'; with neither, the whole
// text is a date at midnight. A bad date or time part yields an invalid QDateTime.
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
    // UTC keeps the clock time as written, so timestampToStore sees no local-offset shift.
    return QDateTime(d, t, Qt::UTC);
}

// Stored forms: a date is its Julian day number, a time is milliseconds since midnight, and a
// timestamp is Julian day × 86400000 plus those milliseconds. For example, noon on day J stores as
// J*86400000 + 43200000.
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
    // C++ division truncates toward zero, so a negative v leaves a negative remainder; borrowing
    // one day fixes it. For v = -1: day 0 and ms -1 become day -1 and ms 86399999.
    qint64 day = v / 86400000LL, ms = v % 86400000LL;
    if (ms < 0) {
        ms += 86400000LL;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)),
                     Qt::UTC);
}

}  // namespace cribanel::sql

namespace cribanel::sql::detail {

// Groups field types into the categories that unify compares; the return after the switch covers
// values outside the enumerators.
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

// Doubles embedded quotes before wrapping, so it's becomes 'it''s'.
QString sqlString(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The enum's integer value, handed to cb_text so it knows how to format the stored value.
int typeCode(FieldType t) { return int(t); }

// Backslashes become slashes and the result is lower-cased, so paths that differ only in separator
// or case compare equal.
QString normPath(QString p)
{
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.toLower();
}

// Drops the directory and the last extension, so C:\data\Clientes.DB gives Clientes; dot > 0 keeps
// a name that only starts with a dot whole.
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

// Walks from the innermost scope outward, looking only at each scope's first `visible` tables.
// Correlation names are tried before written paths, and an inner scope shadows an outer one.
const ScopeTable* findTable(Scope* sc, const QString& qual, bool isPath)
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

// An exact case-insensitive match wins over a match that ignores surrounding blanks; -1 means no
// field has that name.
int fieldOf(const ResolvedTable& rt, const QString& name)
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

// The SQL is "alias.fN", with N the field's index in the resolved table; columnRealName parses
// this form back.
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

// A qualified name must find its table and field or it is reported. The code treats a semantic
// call as ending resolution: t is used right after its null check, and the function has no final
// return.
Ex resolveColumn(const Node& n, Scope* scope)
{
    if (!n.a.isEmpty()) {
        const ScopeTable* t = findTable(scope, n.a, n.flag);
        if (!t)
            semantic(QStringLiteral("Tabla desconocida: %1").arg(n.a), n.line, n.col);
        const int f = fieldOf(t->rt, n.b);
        if (f < 0)
            semantic(QStringLiteral("Columna desconocida: %1.%2").arg(n.a, n.b), n.line, n.col);
        return columnEx(*t, f, n.line, n.col);
    }
    // An unqualified name is looked up one scope at a time, from the innermost. Two matches in the
    // same scope are ambiguous, but the first scope with any match wins, so an inner column hides
    // an outer one of the same name.
    for (Scope* s = scope; s; s = s->outer) {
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

// Integer only with no '.', 'e' or 'E', and only if the value parses as a qint64 no larger than
// 2147483647² (4611686014132420609). Anything else becomes a double: "10000000000000000000"
// overflows and becomes 1e+19, while "1e999" is infinite and is refused.
Ex literalNumber(const QString& text, int line, int col)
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
    // Keeps a whole-valued double marked as real: "1e3" prints as "1000" and is sent as "1000.0".
    if (!e.sql.contains(QLatin1Char('.')) && !e.sql.contains(QLatin1Char('e')))
        e.sql += QStringLiteral(".0");
    return e;
}

// Converts a string literal to the stored form of the target's category. Text and binary targets
// leave it as a string. A numeric literal meeting a text target becomes a quoted string of its
// written text.
void coerce(Ex& e, FieldType target)
{
    if (e.lit == Lit::Str) {
        const QString s = e.litText;
        switch (catOf(target)) {
        case Cat::Date:
            // Date-category targets that are not Date are Timestamp, so the text must carry an
            // optional time part.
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
            // The sign is stripped before literalNumber and put back in parentheses: " -1.5 "
            // gives "(-1.5)" as Float, and "7" gives Integer.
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
            // Only TRUE, T, FALSE and F are accepted, in any case, as 1 and 0.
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
        // litText keeps the spelling as written, so 007 compares as '007', not '7'.
        e.sql = sqlString(e.litText);
        e.t = FieldType::Text;
        e.lit = Lit::Str;
        return;
    }
}

// Value of a date-like operand in timestamp units.
QString asTimestampSql(const Ex& e)
{
    // Julian days times 86400000 equal timestampToStore of the same day at midnight.
    if (e.t == FieldType::Date)
        return QStringLiteral("(%1 * 86400000)").arg(e.sql);
    return e.sql;
}

QString catName(FieldType t) { return fieldTypeName(t); }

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

// Numeric literals keep their written spelling; other non-text values go through cb_text with
// their type code.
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

// Only a Boolean value or a NULL literal can stand as a condition.
void requireCondition(const Ex& e)
{
    if (e.lit == Lit::Null || e.t == FieldType::Boolean)
        return;
    semantic(QStringLiteral("Se esperaba una condición"), e.line, e.col);
}

// A string literal is first read as a number, with literalNumber deciding between Integer and
// Float. Booleans pass as numbers, and `what` names the operation in the message.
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

// Currency outranks Float, which outranks everything else; SmallInt and Boolean operands give
// Integer.
FieldType numResult(FieldType a, FieldType b)
{
    if (a == FieldType::Currency || b == FieldType::Currency)
        return FieldType::Currency;
    if (a == FieldType::Float || b == FieldType::Float)
        return FieldType::Float;
    return FieldType::Integer;
}
QString columnRealName(const Node& n, Scope* scope)
{
    // The real field name as the table spells it.
    const Ex e = resolveColumn(n, scope);
    // Splits the "alias.fN" SQL from columnEx back into alias and field index; for "t2.f5" that is
    // t2 and 5.
    const int dot = e.sql.indexOf(QLatin1String(".f"));
    const QString alias = e.sql.left(dot);
    const int f = e.sql.mid(dot + 2).toInt();
    // Searches every table of each scope, not only the visible ones, and falls back to the name as
    // written when no alias matches.
    for (Scope* s = scope; s; s = s->outer)
        for (const ScopeTable& t : s->tables)
            if (t.alias == alias)
                return t.rt.fields[f].name;
    return n.b;
}

}  // namespace cribanel::sql::detail
