/*
 * Implements the shared part of DataSet: field lookup by name, a row cursor, typed reads of the
 * current row, text conversion of values and batching of change notifications. Subclasses supply
 * fields, rows and values through the pure virtuals, and everything here reads through them.
 * Subclasses call the notify helpers when data changes. While disableControls calls are
 * outstanding, those helpers only mark a pending reset, and the outermost enableControls sends a
 * single reset.
 */
#include "dataset.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

namespace cribanel {

DataSet::DataSet(QObject* parent) : QObject(parent) {}
DataSet::~DataSet() = default;

QList<FieldDef> DataSet::fields() const
{
    QList<FieldDef> out;
    const int n = fieldCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(field(i));
    return out;
}

// Linear scan, so each call costs one field() per field. When two names differ only in case, the
// first one wins.
int DataSet::fieldIndex(const QString& name) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (field(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSet::fieldIndexOrThrow(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("No se encontró el campo %1").arg(name));
    return i;
}

void DataSet::first() { m_cursor = 0; }
// Stops at rowCount(), the past-the-end position that eof() tests for.
void DataSet::next()
{
    if (m_cursor < rowCount())
        ++m_cursor;
}
bool DataSet::eof() const { return !isOpen() || m_cursor >= rowCount(); }
// Clamps to 0..rowCount(). For example, moveTo(-3) gives 0, and moveTo(99) on 10 rows gives 10,
// which is eof.
void DataSet::moveTo(int row) { m_cursor = qBound(0, row, rowCount()); }

QVariant DataSet::fieldValue(const QString& name) const
{
    const int col = fieldIndexOrThrow(name);
    // On a closed set or past the end there is no current row, so this throws instead of calling
    // value() out of range.
    if (!isOpen() || m_cursor < 0 || m_cursor >= rowCount())
        throw Error(QStringLiteral("No hay un registro actual para leer el campo %1").arg(name));
    return value(m_cursor, col);
}

QString DataSet::asString(const QString& name) const
{
    const int col = fieldIndexOrThrow(name);
    return valueToText(fieldValue(name), field(col).type);
}

qint64 DataSet::asInteger(const QString& name) const
{
    const QVariant v = fieldValue(name);
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    // Rounds to nearest under the default rounding mode, ties to even: 2.5 gives 2, 3.5 gives 4.
    case QMetaType::Double: return qint64(std::nearbyint(v.toDouble()));
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    // Text is trimmed first, so " 42 " gives 42. Blank text counts as NULL and gives 0.
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return 0;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' no es un valor entero válido").arg(v.toString()));
        return n;
    }
    default: return v.toLongLong();
    }
}

double DataSet::asFloat(const QString& name) const
{
    const QVariant v = fieldValue(name);
    if (!v.isValid() || v.isNull())
        return 0.0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return 0.0;
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' no es un valor numérico válido").arg(v.toString()));
        return d;
    }
    return v.toDouble();
}

QString DataSet::valueToText(const QVariant& v, FieldType type)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (type) {
    case FieldType::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Timestamp:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldType::Float:
    // Up to 15 significant digits, so 0.1 prints as "0.1" rather than its longer binary expansion.
    case FieldType::Currency: return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Binary: return QString();
    default: return v.toString();
    }
}

void DataSet::disableControls() { ++m_disableCount; }

void DataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    // Only the outermost resume notifies. It always sends reset, even if nothing changed, because
    // appends or row changes made while suspended are not replayed individually.
    if (--m_disableCount == 0) {
        m_pendingReset = false;
        emit reset();
    }
}

// While suspended, each of the notify helpers reduces any change to a pending reset.
void DataSet::notifyReset()
{
    if (m_disableCount > 0)
        m_pendingReset = true;
    else
        emit reset();
}

void DataSet::notifyRowsAppended(int first, int last)
{
    if (m_disableCount > 0)
        m_pendingReset = true;
    else
        emit rowsAppended(first, last);
}

void DataSet::notifyRowChanged(int row)
{
    if (m_disableCount > 0)
        m_pendingReset = true;
    else
        emit rowChanged(row);
}

}  // namespace cribanel
