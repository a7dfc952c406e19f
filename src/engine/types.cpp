/*
 * Implements the numeric test for field types, the Spanish type names used in messages, and the
 * constructor of the user-facing Error.
 */
#include "types.h"

namespace cribanel {

// Only the four number types count; Boolean, the date and time types, Memo and Binary do not.
bool isNumeric(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Float
           || t == FieldType::Currency;
}

QString fieldTypeName(FieldType t)
{
    // The switch names every enumerator, so the empty string after it is returned only for a value
    // outside the enum.
    switch (t) {
    case FieldType::Text: return QStringLiteral("texto");
    case FieldType::SmallInt: return QStringLiteral("entero corto");
    case FieldType::Integer: return QStringLiteral("entero");
    case FieldType::Float: return QStringLiteral("número");
    case FieldType::Currency: return QStringLiteral("moneda");
    case FieldType::Boolean: return QStringLiteral("lógico");
    case FieldType::Date: return QStringLiteral("fecha");
    case FieldType::Time: return QStringLiteral("hora");
    case FieldType::Timestamp: return QStringLiteral("fecha y hora");
    case FieldType::Memo: return QStringLiteral("memo");
    case FieldType::Binary: return QStringLiteral("binario");
    }
    return QString();
}

// The UTF-8 copy is made once so what() can return a pointer that lives as long as the exception;
// m_message is declared before m_utf8, so it is set first and the copy reads a filled string.
Error::Error(QString message, int line, int column)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_line(line), m_column(column)
{
}

}  // namespace cribanel
