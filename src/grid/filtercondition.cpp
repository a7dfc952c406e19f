/*
 * Turns the text typed in a filter-row cell into a condition and tests cell values against it.
 * parse strips an optional leading comparison operator and converts the rest according to the
 * field type (number, date, time, timestamp, yes/no word or text sort key), storing a message
 * instead when the conversion fails. Text with no operator becomes a folded substring search that
 * matches() runs on the cell's displayed text. Every other operator goes through compare(), which
 * reduces cell and operand to a three-way result before applying the operator.
 */
#include "filtercondition.h"

#include "textfold.h"
#include "table/celltext.h"

#include <cmath>

namespace cribanel {

namespace {

// Falls back to the C locale when the grid's locale rejects the text, so a point decimal still
// parses in a comma locale. Infinity and NaN are refused.
bool parseNumber(const QString& s, const QLocale& locale, double& out)
{
    bool ok = false;
    out = locale.toDouble(s, &ok);
    if (!ok)
        out = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(out);
}

// Formats are tried in order and the first valid date wins; one-digit days and months are
// accepted, e.g. "5/3/2020".
QDate parseDate(const QString& s)
{
    static const char* const formats[] = {"d/M/yyyy", "d-M-yyyy", "d.M.yyyy"};
    for (const char* f : formats) {
        const QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return QDate();
}

// Seconds are optional and the hour may have one digit, e.g. "9:05".
QTime parseTime(const QString& s)
{
    static const char* const formats[] = {"H:mm:ss", "H:mm"};
    for (const char* f : formats) {
        const QTime t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return QTime();
}

// Needs only operator<, so it works for doubles, ints, QDate, QTime and QDateTime alike.
template <typename T>
int cmp3(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Drops milliseconds, because filter times are typed to the second; a stored 10:15:30.250 then
// equals "=10:15:30".
QTime toSecond(const QTime& t) { return QTime(t.hour(), t.minute(), t.second()); }
QDateTime toSecond(const QDateTime& dt) { return QDateTime(dt.date(), toSecond(dt.time())); }

}  // namespace

// Invalid and null values are empty for every type; Text and Memo are also empty when only
// whitespace, so "  " is empty for Text while 0 is not empty for Integer.
bool FilterCondition::isEmptyValue(const QVariant& value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (type == FieldType::Text || type == FieldType::Memo)
        return value.toString().trimmed().isEmpty();
    return false;
}

// Blank text returns a condition with only the type set.
FilterCondition FilterCondition::parse(const QString& text, FieldType type, const QLocale& locale)
{
    FilterCondition c;
    c.m_type = type;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return c;

    struct Prefix { const char* text; Op op; };
    // Two-character operators come first so ">=10" is read as GreaterEqual with operand "10", not
    // Greater with "=10".
    static const Prefix prefixes[] = {{">=", Op::GreaterEqual}, {"<=", Op::LessEqual}, {"<>", Op::NotEqual},
                                      {"=", Op::Equal},         {">", Op::Greater},     {"<", Op::Less}};
    Op op = Op::Contains;
    QString operand = t;
    for (const Prefix& p : prefixes) {
        if (t.startsWith(QLatin1String(p.text))) {
            op = p.op;
            operand = t.mid(qsizetype(qstrlen(p.text))).trimmed();
            break;
        }
    }

    // With no operator the folded operand is searched for; if folding leaves nothing, the
    // condition does not filter.
    if (op == Op::Contains) {
        c.m_op = Op::Contains;
        c.m_folded = fold::folded(operand);
        if (c.m_folded.empty())
            c.m_op = Op::None;
        return c;
    }
    if (operand.isEmpty()) {
        // "=" alone keeps the empty cells and "<>" alone the others; an ordering
        // operator without its value does not filter yet.
        c.m_op = op == Op::Equal ? Op::Empty : op == Op::NotEqual ? Op::NotEmpty : Op::None;
        return c;
    }

    c.m_op = op;
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Currency:
        // Currency operands are rounded to cents, e.g. 3.456 becomes 3.46, matching the rounding
        // applied to cells in compare.
        if (!parseNumber(operand, locale, c.m_number))
            c.m_error = QStringLiteral("«%1» no es un número válido.").arg(operand);
        else if (type == FieldType::Currency)
            c.m_number = std::round(c.m_number * 100.0) / 100.0;
        break;
    case FieldType::Date:
        c.m_date = parseDate(operand);
        if (!c.m_date.isValid())
            c.m_error = QStringLiteral("«%1» no es una fecha válida (DD/MM/AAAA).").arg(operand);
        break;
    case FieldType::Time:
        c.m_time = parseTime(operand);
        if (!c.m_time.isValid())
            c.m_error = QStringLiteral("«%1» no es una hora válida (HH:MM:SS).").arg(operand);
        break;
    // Without a space only a date is read and compared against the cell's date part; with a space
    // both a date and a time must parse.
    case FieldType::Timestamp: {
        const qsizetype space = operand.indexOf(QLatin1Char(' '));
        if (space < 0) {
            c.m_date = parseDate(operand);
            c.m_dateOnly = true;
            if (!c.m_date.isValid())
                c.m_error = QStringLiteral("«%1» no es una fecha válida (DD/MM/AAAA HH:MM:SS).").arg(operand);
        } else {
            const QDate d = parseDate(operand.left(space));
            const QTime tm = parseTime(operand.mid(space + 1).trimmed());
            if (!d.isValid() || !tm.isValid())
                c.m_error = QStringLiteral("«%1» no es una fecha válida (DD/MM/AAAA HH:MM:SS).").arg(operand);
            else
                c.m_dateTime = QDateTime(d, tm);
        }
        break;
    }
    // The folded operand must equal a word from either list; anything else is an error.
    case FieldType::Boolean: {
        const std::u16string f = fold::folded(operand);
        static const char16_t* const yes[] = {u"verdadero", u"v", u"si", u"s", u"true", u"1"};
        static const char16_t* const no[] = {u"falso", u"f", u"no", u"n", u"false", u"0"};
        bool found = false;
        for (const char16_t* y : yes)
            if (f == y) { c.m_bool = true; found = true; }
        for (const char16_t* n : no)
            if (f == n) { c.m_bool = false; found = true; }
        if (!found)
            c.m_error = QStringLiteral("«%1» no es un valor lógico válido (Verdadero o Falso).").arg(operand);
        break;
    }
    // Text kinds compare by sort key, so ordering follows the grid's sort rather than raw code
    // points.
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Binary:
        c.m_key = fold::sortKey(operand);
        break;
    }
    return c;
}

// A condition that fails isValid() matches nothing. Contains returns false here because matches()
// handles it before calling compare.
bool FilterCondition::compare(const QVariant& value) const
{
    if (!isValid())
        return false;
    switch (m_op) {
    case Op::None: return true;
    case Op::Contains: return false;  // handled by matches()
    case Op::Empty: return isEmptyValue(value, m_type);
    case Op::NotEmpty: return !isEmptyValue(value, m_type);
    default: break;
    }

    int r = 0;
    if (m_type == FieldType::Text || m_type == FieldType::Memo || m_type == FieldType::Binary) {
        // Blank text sorts first, as in the grid; it is "empty" for "=" and "<>".
        const std::u16string key = (value.isValid() && !value.isNull())
                                       ? fold::sortKey(value.toString()) : std::u16string();
        if (key.empty())
            return m_op == Op::NotEqual;
        // The comparison result is reduced to -1, 0 or 1 before the operator is applied.
        r = key.compare(m_key);
        r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    } else {
        // A null number, date or boolean passes only "<>".
        if (!value.isValid() || value.isNull())
            return m_op == Op::NotEqual;
        switch (m_type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Float: {
            // Example: 0.1+0.2 is 0.30000000000000004, and its gap to 0.3 (about 5.5e-17) is under
            // 1e-14×0.3, so "=0.3" matches.
            const double v = value.toDouble();
            // Cells show at most 15 significant digits: equal within that.
            if (std::fabs(v - m_number) <= 1e-14 * std::max(std::fabs(v), std::fabs(m_number)))
                r = 0;
            else
                r = v < m_number ? -1 : 1;
            break;
        }
        // Both sides are in cents, so a stored 3.455999 equals "=3.46".
        case FieldType::Currency: r = cmp3(std::round(value.toDouble() * 100.0) / 100.0, m_number); break;
        // As integers, false sorts before true.
        case FieldType::Boolean: r = cmp3(int(value.toBool()), int(m_bool)); break;
        case FieldType::Date: r = cmp3(value.toDate(), m_date); break;
        case FieldType::Time: r = cmp3(toSecond(value.toTime()), m_time); break;
        case FieldType::Timestamp:
            if (m_dateOnly)
                r = cmp3(value.toDateTime().date(), m_date);
            else
                r = cmp3(toSecond(value.toDateTime()), m_dateTime);
            break;
        default: break;
        }
    }
    switch (m_op) {
    case Op::Equal: return r == 0;
    case Op::NotEqual: return r != 0;
    case Op::Less: return r < 0;
    case Op::LessEqual: return r <= 0;
    case Op::Greater: return r > 0;
    case Op::GreaterEqual: return r >= 0;
    default: return true;
    }
}

// Contains folds the text as the cell displays it in this locale, so what the user sees is what is
// searched; e.g. "ana" matches "Mariana".
bool FilterCondition::matches(const QVariant& value, const QLocale& locale) const
{
    if (m_op != Op::Contains)
        return compare(value);
    std::u16string f = fold::folded(cellText(value, m_type, locale));
    return f.find(m_folded) != std::u16string::npos;
}

}  // namespace cribanel
