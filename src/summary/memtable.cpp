/*
 * Keeps a table in memory column by column. Its Text, SmallInt and Integer fields are declared
 * while it is closed, and integers are stored as qint32 within their field's range. Rows change
 * through a cursor protocol: append or edit, then the set calls, then post or cancel. An edit
 * records each written column's former value once, which lets cancel restore it and lets post move
 * the row to its new key. Locate goes through hash indexes keyed by field lists; each is built on
 * first use, kept current at every post, and answers with the lowest row holding a key.
 */
#include "memtable.h"

#include <QVarLengthArray>
#include <cmath>
#include <limits>

namespace cribanel {

// ---------------------------------------------------------------------------
// Storage: one vector per field. Text fields use `text`, integer fields `num`;
// `set` tells a NULL (0) from an assigned value (1).

struct MemTable::Column {
    FieldDef def;
    // The integer field's range, set by addField; it stays zero and unused for text fields.
    qint64 min = 0;
    qint64 max = 0;
    // Only the vector matching the field type grows with the rows, while set has one entry per row
    // in every column.
    std::vector<QString> text;
    std::vector<qint32> num;
    std::vector<quint8> set;

    bool isText() const { return def.type == FieldType::Text; }
    void clear()
    {
        text.clear();
        num.clear();
        set.clear();
        // Shrinking gives the memory back, so closing or emptying a large table frees it.
        text.shrink_to_fit();
        num.shrink_to_fit();
        set.shrink_to_fit();
    }
};

// The former value of a field changed while a row is being edited.
struct MemTable::Undo {
    // beforeWrite keeps at most one entry per column, holding the value from before the edit.
    int column = -1;
    bool wasSet = false;
    QString text;
    qint32 num = 0;
};

// A hash index over some key fields: open addressing, linear probing. One slot
// per distinct key value, holding the first row (lowest number) with that key.
struct MemTable::Index {
    struct Slot {
        quint64 hash = 0;
        // A deleted slot stays distinct from an empty one, so probes carry on past it to later
        // entries of the same chain.
        int row = -1;  // -1 empty, -2 deleted
    };
    // Several name lists that resolve to the same columns share one index; each list is kept here.
    QList<QStringList> names;  // the name lists this index answers to
    std::vector<int> cols;
    // Stays false until the first locate through this index builds it from all rows.
    bool built = false;
    // Its size is zero or a power of two, so a hash is reduced to a slot index with a mask.
    std::vector<Slot> table;
    qsizetype count = 0;
    // Tombstones; together with count they decide when the table is rebuilt.
    qsizetype deleted = 0;
};

// Key values being looked for, already converted to the key fields' types.
struct MemTable::Probe {
    struct Part {
        QString text;
        qint64 num = 0;
        bool null = false;
    };
    QVarLengthArray<Part, 3> parts;
    quint64 hash = 0;
};

namespace {

constexpr quint64 kFnvPrime = 0x100000001b3ULL;

// One FNV-1a step: xor the value in, then multiply by the prime.
inline quint64 mix(quint64 h, quint64 v)
{
    h ^= v;
    h *= kFnvPrime;
    return h;
}

inline quint64 finish(quint64 h)
{
    return mixHash(h);
}

// Hash of a text folded the way QString::compare(..., Qt::CaseInsensitive)
// folds it (code point by code point), so equal-ignoring-case texts hash alike.
quint64 hashFolded(quint64 h, const QString& s)
{
    // Walks the UTF-16 units and joins a surrogate pair into one code point before folding, so
    // characters beyond the BMP fold as a whole.
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* end = p + s.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::toCaseFolded(QChar::surrogateToUcs4(char16_t(c), *p++));
        } else {
            c = QChar::toCaseFolded(c);
        }
        h = mix(h, c);
    }
    // The separator is above every code point, so the key parts ("ab", "c") and ("a", "bc") hash
    // differently.
    return mix(h, 0x110000);  // separator after each text
}

}  // namespace

bool parseDecimalInteger(QStringView s, qint64& out, bool& overflow)
{
    overflow = false;
    // Surrounding spaces and one sign are allowed, then at least one ASCII digit; anything else
    // fails, including a lone sign or an empty text.
    s = s.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i >= s.size())
        return false;
    quint64 v = 0;
    // A negative number may reach one past qint64's maximum, so -9223372036854775808 parses.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        // After an overflow the remaining characters are still checked, so a later non-digit still
        // makes the text invalid instead of overflowing.
        if (!overflow) {
            const quint64 d = c - u'0';
            // Tests v*10+d > limit without overflowing: with v = 922337203685477580, d = 7 still
            // fits the positive limit, but d = 8 overflows.
            if (v > (limit - d) / 10)
                overflow = true;
            else
                v = v * 10 + d;
        }
    }
    // On overflow `out` is left untouched and the caller decides what to do.
    if (overflow)
        return true;
    // Negating in unsigned arithmetic maps the magnitude 2^63 to qint64's minimum.
    out = negative ? qint64(0 - v) : qint64(v);
    return true;
}

namespace {

inline bool parseDecimal(QStringView s, qint64& out, bool& overflow)
{
    return parseDecimalInteger(s, out, overflow);
}

// Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (its floor,
// -3, is odd).
double roundHalfEven(double v)
{
    const double f = std::floor(v);
    const double d = v - f;
    if (d > 0.5)
        return f + 1.0;
    if (d < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

QString doubleText(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// ---------------------------------------------------------------------------

MemTable::MemTable(const QString& name, QObject* parent) : DataSet(parent)
{
    setObjectName(name);
}

MemTable::~MemTable() = default;

void MemTable::addField(const QString& name, FieldType type, int size)
{
    // Fields are fixed while the table is open, since every column's vectors must keep one entry
    // per row.
    if (m_open)
        throw Error(QStringLiteral("No se pueden declarar campos en la tabla abierta %1").arg(objectName()));
    if (name.isEmpty())
        throw Error(QStringLiteral("Un campo de la tabla %1 no tiene nombre").arg(objectName()));
    if (fieldIndex(name) >= 0)
        throw Error(QStringLiteral("El campo %1 ya está declarado en la tabla %2").arg(name, objectName()));
    Column c;
    c.def.name = name;
    c.def.type = type;
    switch (type) {
    case FieldType::Text:
        // A negative width becomes 0, which cutToWidth treats as no limit.
        c.def.size = qMax(0, size);
        break;
    case FieldType::SmallInt:
        c.min = std::numeric_limits<qint16>::min();
        c.max = std::numeric_limits<qint16>::max();
        break;
    case FieldType::Integer:
        c.min = std::numeric_limits<qint32>::min();
        c.max = std::numeric_limits<qint32>::max();
        break;
    default:
        throw Error(QStringLiteral("El campo %1 es de tipo %2, que la tabla %3 no admite")
                        .arg(name, fieldTypeName(type), objectName()));
    }
    m_columns.push_back(std::move(c));
}

void MemTable::open()
{
    // Opening an open table keeps its rows.
    if (m_open)
        return;
    m_open = true;
    m_rows = 0;
    m_state = State::Browse;
    m_undo.clear();
    setCursor(0);
    clearIndexes();
    notifyReset();
}

void MemTable::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_rows = 0;
    m_state = State::Browse;
    m_editRow = -1;
    m_undo.clear();
    // The field definitions stay; only the data is released.
    for (auto& c : m_columns)
        c.clear();
    clearIndexes();
    setCursor(0);
    notifyReset();
}

bool MemTable::isOpen() const { return m_open; }
int MemTable::fieldCount() const { return int(m_columns.size()); }

FieldDef MemTable::field(int index) const
{
    if (index < 0 || index >= int(m_columns.size()))
        return FieldDef();
    return m_columns[size_t(index)].def;
}

// A closed table reports no rows. value() checks this itself, but isNull, textAt and integerAt
// expect a row and column already known to be valid.
int MemTable::rowCount() const { return m_open ? m_rows : 0; }

QVariant MemTable::value(int row, int column) const
{
    if (!m_open || row < 0 || row >= m_rows || column < 0 || column >= int(m_columns.size()))
        return QVariant();
    const Column& c = m_columns[size_t(column)];
    // A NULL reads as an invalid QVariant, and integers come out as qint64 whatever the field's
    // width.
    if (!c.set[size_t(row)])
        return QVariant();
    if (c.isText())
        return QVariant(c.text[size_t(row)]);
    return QVariant(qint64(c.num[size_t(row)]));
}

bool MemTable::isNull(int row, int column) const
{
    return !m_columns[size_t(column)].set[size_t(row)];
}

QString MemTable::textAt(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    if (!c.set[size_t(row)])
        return QString();
    return c.isText() ? c.text[size_t(row)] : QString::number(c.num[size_t(row)]);
}

qint64 MemTable::integerAt(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    // A NULL reads as 0, as does a blank text; a text that is not an integer, or that overflows
    // qint64, throws.
    if (!c.set[size_t(row)])
        return 0;
    if (!c.isText())
        return c.num[size_t(row)];
    qint64 v = 0;
    bool overflow = false;
    const QString& s = c.text[size_t(row)];
    if (s.trimmed().isEmpty())
        return 0;
    if (!parseDecimal(s, v, overflow) || overflow)
        throw Error(QStringLiteral("'%1' no es un valor entero válido").arg(s));
    return v;
}

// ---------------------------------------------------------------------------
// States

void MemTable::requireOpen(const char* what) const
{
    if (!m_open)
        throw Error(QStringLiteral("La tabla %1 no está abierta: no se puede %2.")
                        .arg(objectName(), QString::fromUtf8(what)));
}

void MemTable::requireEditing() const
{
    // Both Insert and Edit count as editing.
    if (m_state == State::Browse)
        throw Error(QStringLiteral("La tabla %1 no está en modo de edición").arg(objectName()));
}

void MemTable::emptyTable()
{
    // Works like close, except that the table stays open: a pending edit is dropped without
    // posting, and each index becomes empty and built.
    requireOpen("vaciar");
    m_state = State::Browse;
    m_editRow = -1;
    m_undo.clear();
    for (auto& c : m_columns)
        c.clear();
    m_rows = 0;
    setCursor(0);
    clearIndexes();
    notifyReset();
}

void MemTable::append()
{
    requireOpen("agregar un registro");
    // A pending insert or edit is posted first, so its row enters the indexes before the new row
    // exists.
    if (m_state != State::Browse)
        post();
    if (m_rows == std::numeric_limits<int>::max())
        throw Error(QStringLiteral("La tabla %1 está llena").arg(objectName()));
    for (auto& c : m_columns) {
        if (c.isText())
            c.text.emplace_back();
        else
            c.num.push_back(0);
        c.set.push_back(0);
    }
    m_editRow = m_rows++;
    // The new row, all NULL, stays out of every index until post, so cancel can drop it without
    // touching them.
    m_state = State::Insert;
    setCursor(m_editRow);
    notifyRowsAppended(m_editRow, m_editRow);
}

void MemTable::edit()
{
    requireOpen("modificar un registro");
    // Editing the row that is already being edited keeps its undo list, so cancel still restores
    // the values from before the first edit.
    if (m_state == State::Edit && m_editRow == recNo())
        return;
    if (m_state != State::Browse)
        post();
    if (recNo() < 0 || recNo() >= m_rows)
        throw Error(QStringLiteral("No hay un registro actual en la tabla %1").arg(objectName()));
    m_editRow = recNo();
    m_state = State::Edit;
    m_undo.clear();
}

void MemTable::post()
{
    if (m_state == State::Browse)
        return;
    const int row = m_editRow;
    // Only built indexes are updated; an unbuilt one reads the row when it is built.
    if (m_state == State::Insert) {
        for (auto& ix : m_indexes) {
            if (!ix->built)
                continue;
            Probe p;
            probeFromRow(*ix, row, p);
            indexInsert(*ix, row, p);
        }
    } else if (!m_undo.empty()) {
        reindexEditedRow(row);
    }
    m_state = State::Browse;
    m_editRow = -1;
    m_undo.clear();
    notifyRowChanged(row);
}

void MemTable::cancel()
{
    if (m_state == State::Browse)
        return;
    // Indexes hold only posted values, so neither way out of an edit needs to touch them.
    if (m_state == State::Insert) {
        // The appended row is the last one and is not in any index yet.
        for (auto& c : m_columns) {
            if (c.isText())
                c.text.pop_back();
            else
                c.num.pop_back();
            c.set.pop_back();
        }
        --m_rows;
        m_state = State::Browse;
        m_editRow = -1;
        // Keeps the cursor on a real row, or at 0 when the table is now empty (qMin gives -1
        // there).
        setCursor(qMax(0, qMin(recNo(), m_rows - 1)));
        notifyReset();
        return;
    }
    const int row = m_editRow;
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
        Column& c = m_columns[size_t(it->column)];
        c.set[size_t(row)] = it->wasSet ? 1 : 0;
        if (c.isText())
            c.text[size_t(row)] = it->text;
        else
            c.num[size_t(row)] = it->num;
    }
    m_undo.clear();
    m_state = State::Browse;
    m_editRow = -1;
    notifyRowChanged(row);
}

// ---------------------------------------------------------------------------
// Writing

MemTable::Column& MemTable::checkedColumn(int column)
{
    requireEditing();
    if (column < 0 || column >= int(m_columns.size()))
        throw Error(QStringLiteral("La tabla %1 no tiene el campo número %2").arg(objectName()).arg(column));
    return m_columns[size_t(column)];
}

void MemTable::beforeWrite(Column& c, int column)
{
    // Insert rows keep no undo, because cancel removes the whole row.
    if (m_state != State::Edit)
        return;
    // Only the first write to a column is saved: setting 5 and then 7 still keeps the value from
    // before both.
    for (const Undo& u : m_undo)
        if (u.column == column)
            return;
    Undo u;
    u.column = column;
    u.wasSet = c.set[size_t(m_editRow)] != 0;
    if (c.isText())
        u.text = c.text[size_t(m_editRow)];
    else
        u.num = c.num[size_t(m_editRow)];
    m_undo.push_back(std::move(u));
}

void MemTable::throwRange(const Column& c, const QString& valueText) const
{
    throw Error(QStringLiteral("El valor %1 está fuera del rango del campo %2").arg(valueText, c.def.name));
}

void MemTable::writeNull(Column& c, int column)
{
    beforeWrite(c, column);
    c.set[size_t(m_editRow)] = 0;
    if (c.isText())
        c.text[size_t(m_editRow)] = QString();
    else
        c.num[size_t(m_editRow)] = 0;
}

// Width counts UTF-16 units, and 0 or less means no limit.
static QString cutToWidth(const QString& text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    qsizetype n = width;
    // With width 3, the text 'a', 'b' plus one surrogate pair (4 units) becomes "ab" rather than
    // keeping half the pair.
    if (text.at(n - 1).isHighSurrogate())
        --n;  // never split a character in two
    return text.left(n);
}

// Gives the text a field would store after cutting, without writing anything; integer fields and
// unknown columns get it back unchanged.
QString MemTable::storedText(int column, const QString& text) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return text;
    const Column& c = m_columns[size_t(column)];
    return c.isText() ? cutToWidth(text, c.def.size) : text;
}

void MemTable::writeText(Column& c, int column, const QString& text)
{
    if (!c.isText()) {
        // On an integer field a blank text stores NULL and a decimal integer goes on to
        // writeInteger's range check; anything else throws. For example, "70000" on a SmallInt
        // field fails that check.
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.isEmpty()) {
            writeNull(c, column);
            return;
        }
        qint64 v = 0;
        bool overflow = false;
        if (!parseDecimal(trimmed, v, overflow))
            throw Error(QStringLiteral("'%1' no es un valor entero válido para el campo %2").arg(text, c.def.name));
        if (overflow)
            throwRange(c, trimmed.toString());
        writeInteger(c, column, v);
        return;
    }
    beforeWrite(c, column);
    c.text[size_t(m_editRow)] = cutToWidth(text, c.def.size);
    c.set[size_t(m_editRow)] = 1;
}

void MemTable::writeInteger(Column& c, int column, qint64 value)
{
    if (c.isText()) {
        // On a text field the number is stored as decimal text, cut to the field width like any
        // other text.
        writeText(c, column, QString::number(value));
        return;
    }
    // The value is checked against the field's own range before the qint32 store, so a SmallInt
    // field refuses 40000.
    if (value < c.min || value > c.max)
        throwRange(c, QString::number(value));
    beforeWrite(c, column);
    c.num[size_t(m_editRow)] = qint32(value);
    c.set[size_t(m_editRow)] = 1;
}

void MemTable::setText(int column, const QString& text)
{
    Column& c = checkedColumn(column);
    writeText(c, column, text);
}

void MemTable::setInteger(int column, qint64 value)
{
    Column& c = checkedColumn(column);
    writeInteger(c, column, value);
}

void MemTable::setDouble(int column, double value)
{
    Column& c = checkedColumn(column);
    if (c.isText()) {
        writeText(c, column, doubleText(value));
        return;
    }
    if (!std::isfinite(value))
        throw Error(QStringLiteral("El valor %1 no es un número válido para el campo %2")
                        .arg(doubleText(value), c.def.name));
    // The value is rounded half to even, then range-checked as a double before conversion, so huge
    // values throw instead of being converted: 2.5 stores 2, 3.5 stores 4.
    const double r = roundHalfEven(value);
    if (r < double(c.min) || r > double(c.max))
        throwRange(c, doubleText(value));
    writeInteger(c, column, qint64(r));
}

void MemTable::clearField(int column)
{
    Column& c = checkedColumn(column);
    writeNull(c, column);
}

void MemTable::setField(const QString& name, const QVariant& value)
{
    // This check comes before the name lookup, so outside an edit the error is about the mode,
    // even for an unknown name.
    requireEditing();
    setField(fieldIndexOrThrow(name), value);
}

void MemTable::setField(int column, const QVariant& value)
{
    Column& c = checkedColumn(column);
    if (!value.isValid()) {
        writeNull(c, column);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        setDouble(column, value.toDouble());
        return;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        writeInteger(c, column, value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong u = value.toULongLong();
        // Unsigned values above qint64's maximum can still be stored as text; an integer field
        // rejects them.
        if (u > qulonglong(std::numeric_limits<qint64>::max())) {
            if (c.isText())
                writeText(c, column, QString::number(u));
            else
                throwRange(c, QString::number(u));
            return;
        }
        writeInteger(c, column, qint64(u));
        return;
    }
    case QMetaType::Bool:
        // Booleans become "True" or "False" on text fields and 1 or 0 on integer fields.
        if (c.isText())
            writeText(c, column, value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        else
            writeInteger(c, column, value.toBool() ? 1 : 0);
        return;
    default:
        // Every other type goes through its string form, so a QString on an integer field is
        // parsed by writeText.
        writeText(c, column, value.toString());
        return;
    }
}

// ---------------------------------------------------------------------------
// Indexes and locate

void MemTable::clearIndexes()
{
    for (auto& ix : m_indexes) {
        ix->table.clear();
        ix->table.shrink_to_fit();
        ix->count = 0;
        ix->deleted = 0;
        ix->built = true;  // an empty table has an empty, valid index
    }
}

void MemTable::probeFromRow(const Index& ix, int row, Probe& p) const
{
    p.parts.resize(qsizetype(ix.cols.size()));
    quint64 h = 0xcbf29ce484222325ULL;
    for (size_t k = 0; k < ix.cols.size(); ++k) {
        const Column& c = m_columns[size_t(ix.cols[k])];
        Probe::Part& part = p.parts[qsizetype(k)];
        const bool set = c.set[size_t(row)] != 0;
        if (c.isText()) {
            // A NULL text keys like "", so locating "" also finds NULL rows; an integer NULL has
            // its own marker, apart from 0.
            part.text = set ? c.text[size_t(row)] : QString();
            part.null = false;
            h = hashFolded(h, part.text);
        } else {
            part.null = !set;
            part.num = set ? c.num[size_t(row)] : 0;
            // Set values are offset by 2^32, which keeps every qint32 away from the NULL marker.
            // probeFromValues and reindexEditedRow hash the same way, or equal keys would miss
            // each other.
            h = part.null ? mix(h, 0x7fffffffffffULL) : mix(h, quint64(part.num) + 0x100000000ULL);
        }
    }
    p.hash = finish(h);
}

bool MemTable::probeFromValues(const Index& ix, const QVariantList& values, Probe& p) const
{
    // Returns false when a value cannot equal any stored key, so locate reports no match instead
    // of throwing.
    p.parts.resize(qsizetype(ix.cols.size()));
    quint64 h = 0xcbf29ce484222325ULL;
    for (size_t k = 0; k < ix.cols.size(); ++k) {
        const Column& c = m_columns[size_t(ix.cols[k])];
        const QVariant& v = values[qsizetype(k)];
        Probe::Part& part = p.parts[qsizetype(k)];
        if (c.isText()) {
            part.null = false;
            part.text = v.isValid() ? v.toString() : QString();
            h = hashFolded(h, part.text);
            continue;
        }
        part.null = false;
        if (!v.isValid()) {
            part.null = true;
        } else {
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                // Only whole finite numbers qualify: 3.0 looks for 3, while 3.5 matches nothing.
                // The field's range check below narrows this further.
                if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 4e9)
                    return false;
                part.num = qint64(d);
                break;
            }
            case QMetaType::QString: {
                const QString s = v.toString();
                // A blank string looks for NULL, the same value a blank setText would store.
                if (QStringView(s).trimmed().isEmpty()) {
                    part.null = true;
                    break;
                }
                bool overflow = false;
                if (!parseDecimal(s, part.num, overflow) || overflow)
                    return false;
                break;
            }
            case QMetaType::Bool:
                part.num = v.toBool() ? 1 : 0;
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                if (v.toULongLong() > quint64(std::numeric_limits<qint32>::max()))
                    return false;
                part.num = v.toLongLong();
                break;
            default: {
                bool ok = false;
                part.num = v.toLongLong(&ok);
                if (!ok)
                    return false;
            }
            }
            if (!part.null && (part.num < c.min || part.num > c.max))
                return false;  // no stored value can equal it
        }
        h = part.null ? mix(h, 0x7fffffffffffULL) : mix(h, quint64(part.num) + 0x100000000ULL);
    }
    p.hash = finish(h);
    return true;
}

bool MemTable::rowMatches(const Index& ix, int row, const Probe& p) const
{
    for (size_t k = 0; k < ix.cols.size(); ++k) {
        const Column& c = m_columns[size_t(ix.cols[k])];
        const Probe::Part& part = p.parts[qsizetype(k)];
        const bool set = c.set[size_t(row)] != 0;
        if (c.isText()) {
            if (!set) {
                if (!part.text.isEmpty())
                    return false;  // a NULL text equals only ""
            } else if (c.text[size_t(row)].compare(part.text, Qt::CaseInsensitive) != 0) {
                return false;
            }
        } else if (part.null) {
            if (set)
                return false;
        } else if (!set || c.num[size_t(row)] != part.num) {
            return false;
        }
    }
    return true;
}

bool MemTable::probesEqual(const Index& ix, const Probe& a, const Probe& b) const
{
    // Compares a row's key before and after an edit; different hashes already prove the keys
    // differ.
    if (a.hash != b.hash)
        return false;
    for (size_t k = 0; k < ix.cols.size(); ++k) {
        const Probe::Part& x = a.parts[qsizetype(k)];
        const Probe::Part& y = b.parts[qsizetype(k)];
        if (m_columns[size_t(ix.cols[k])].isText()) {
            if (x.text.compare(y.text, Qt::CaseInsensitive) != 0)
                return false;
        } else if (x.null != y.null || (!x.null && x.num != y.num)) {
            return false;
        }
    }
    return true;
}

qsizetype MemTable::findSlot(const Index& ix, const Probe& p) const
{
    if (ix.table.empty())
        return -1;
    const size_t mask = ix.table.size() - 1;
    size_t i = size_t(p.hash) & mask;
    for (;;) {
        const Index::Slot& s = ix.table[i];
        // An empty slot ends the chain, and tombstones are stepped over. The load limit in
        // indexInsert always leaves an empty slot, so the loop ends.
        if (s.row == -1)
            return -1;
        if (s.row >= 0 && s.hash == p.hash && rowMatches(ix, s.row, p))
            return qsizetype(i);
        i = (i + 1) & mask;
    }
}

void MemTable::indexInsert(Index& ix, int row, const Probe& p)
{
    // Live entries plus tombstones stay at or below half the slots. When an insert would pass
    // that, the table is rebuilt without tombstones at the smallest power of two, from 16 up, that
    // is at least four times the live count plus one. With 8 live entries in 16 slots, the next
    // insert rebuilds at 64.
    if (size_t(ix.count + ix.deleted + 1) * 2 > ix.table.size()) {
        // Grow (or just sweep the deleted table) and re-place the live entries.
        size_t capacity = 16;
        while (capacity < size_t(ix.count + 1) * 4)
            capacity *= 2;
        std::vector<Index::Slot> old;
        old.swap(ix.table);
        ix.table.assign(capacity, Index::Slot());
        const size_t mask = capacity - 1;
        // The entries are distinct keys, so each is re-placed by its stored hash with no
        // comparison.
        for (const Index::Slot& s : old) {
            if (s.row < 0)
                continue;
            size_t i = size_t(s.hash) & mask;
            while (ix.table[i].row != -1)
                i = (i + 1) & mask;
            ix.table[i] = s;
        }
        ix.deleted = 0;
    }
    const size_t mask = ix.table.size() - 1;
    size_t i = size_t(p.hash) & mask;
    qsizetype firstDeleted = -1;
    for (;;) {
        Index::Slot& s = ix.table[i];
        if (s.row == -1)
            break;
        // The first tombstone is remembered, but the search goes on to an empty slot, since the
        // key may sit further along the chain.
        if (s.row == -2) {
            if (firstDeleted < 0)
                firstDeleted = qsizetype(i);
        } else if (s.hash == p.hash && rowMatches(ix, s.row, p)) {
            // When the key is already indexed, only the lower row is kept; this is how each key
            // answers with its first row.
            if (row < s.row)
                s.row = row;  // the index keeps the first row of each key
            return;
        }
        i = (i + 1) & mask;
    }
    if (firstDeleted >= 0) {
        i = size_t(firstDeleted);
        --ix.deleted;
    }
    ix.table[i].hash = p.hash;
    ix.table[i].row = row;
    ++ix.count;
}

void MemTable::indexRemoveSlot(Index& ix, qsizetype slot)
{
    ix.table[size_t(slot)].row = -2;
    --ix.count;
    ++ix.deleted;
}

void MemTable::buildIndex(Index& ix) const
{
    Index& w = const_cast<Index&>(ix);
    w.table.clear();
    w.count = 0;
    w.deleted = 0;
    Probe p;
    // Rows go in ascending order, so each key ends with its lowest row.
    for (int r = 0; r < m_rows; ++r) {
        if (m_state == State::Insert && r == m_editRow)
            continue;  // indexed when it is posted
        probeFromRow(w, r, p);
        const_cast<MemTable*>(this)->indexInsert(w, r, p);
    }
    w.built = true;
}

void MemTable::reindexEditedRow(int row)
{
    for (auto& ixp : m_indexes) {
        Index& ix = *ixp;
        if (!ix.built)
            continue;
        // Only an index with a key column that was written can have changed.
        bool touched = false;
        for (const Undo& u : m_undo)
            for (int col : ix.cols)
                touched = touched || u.column == col;
        if (!touched)
            continue;
        Probe now;
        probeFromRow(ix, row, now);
        // The key as it was before the edit: the current one with the former values.
        Probe before = now;
        quint64 h = 0xcbf29ce484222325ULL;
        for (size_t k = 0; k < ix.cols.size(); ++k) {
            const Column& c = m_columns[size_t(ix.cols[k])];
            Probe::Part& part = before.parts[qsizetype(k)];
            for (const Undo& u : m_undo) {
                if (u.column != ix.cols[k])
                    continue;
                if (c.isText()) {
                    part.text = u.wasSet ? u.text : QString();
                } else {
                    part.null = !u.wasSet;
                    part.num = u.wasSet ? u.num : 0;
                }
            }
            if (c.isText())
                h = hashFolded(h, part.text);
            else
                h = part.null ? mix(h, 0x7fffffffffffULL) : mix(h, quint64(part.num) + 0x100000000ULL);
        }
        before.hash = finish(h);
        // Writes that leave the key equal, such as changing only the case of a text, need no index
        // change.
        if (probesEqual(ix, before, now))
            continue;
        // If this row stood for its former key, hand that key to the next row holding it.
        if (!ix.table.empty()) {
            const size_t mask = ix.table.size() - 1;
            size_t i = size_t(before.hash) & mask;
            while (ix.table[i].row != -1) {
                // Finding this row under its former hash means it was that key's first row, so the
                // next holder is searched from row + 1 on. With rows 2 and 5 keyed "X" and row 2
                // changed to "Y", "X" now answers row 5.
                if (ix.table[i].row == row && ix.table[i].hash == before.hash) {
                    indexRemoveSlot(ix, qsizetype(i));
                    for (int r = row + 1; r < m_rows; ++r) {
                        if (rowMatches(ix, r, before)) {
                            indexInsert(ix, r, before);
                            break;
                        }
                    }
                    break;
                }
                i = (i + 1) & mask;
            }
        }
        // If another row already holds the new key, the lower of the two rows stays.
        indexInsert(ix, row, now);
    }
}

int MemTable::keyHandle(const QStringList& keyFields)
{
    // A name list seen before gets its handle back at once.
    for (size_t i = 0; i < m_indexes.size(); ++i)
        for (const QStringList& n : m_indexes[i]->names)
            if (n == keyFields)
                return int(i);
    if (keyFields.isEmpty())
        throw Error(QStringLiteral("No se indicaron campos para buscar en la tabla %1").arg(objectName()));
    std::vector<int> cols;
    for (const QString& name : keyFields) {
        const int col = fieldIndex(name);
        if (col < 0)
            throw Error(QStringLiteral("La tabla %1 no tiene el campo %2").arg(objectName(), name));
        cols.push_back(col);
    }
    // A different list naming the same columns reuses that index and is added to its names.
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        if (m_indexes[i]->cols == cols) {
            m_indexes[i]->names.append(keyFields);
            return int(i);
        }
    }
    auto ix = std::make_unique<Index>();
    ix->names.append(keyFields);
    ix->cols = std::move(cols);
    ix->built = false;
    m_indexes.push_back(std::move(ix));
    return int(m_indexes.size()) - 1;
}

bool MemTable::locate(const QStringList& keyFields, const QVariantList& values)
{
    return locate(keyHandle(keyFields), values);
}

bool MemTable::locate(int handle, const QVariantList& values)
{
    requireOpen("buscar");
    if (handle < 0 || handle >= int(m_indexes.size()))
        throw Error(QStringLiteral("Búsqueda no válida en la tabla %1").arg(objectName()));
    // A pending edit is posted first, so the index sees the current values.
    if (m_state != State::Browse)
        post();
    Index& ix = *m_indexes[size_t(handle)];
    if (qsizetype(ix.cols.size()) != values.size())
        throw Error(QStringLiteral("La búsqueda en la tabla %1 espera %2 valores y recibió %3")
                        .arg(objectName())
                        .arg(ix.cols.size())
                        .arg(values.size()));
    if (!ix.built)
        buildIndex(ix);
    Probe p;
    if (!probeFromValues(ix, values, p))
        return false;
    const qsizetype slot = findSlot(ix, p);
    if (slot < 0)
        return false;
    // The cursor moves to the lowest row holding the key.
    setCursor(ix.table[size_t(slot)].row);
    return true;
}

}  // namespace cribanel
