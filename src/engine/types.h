#pragma once
// Types shared by the engine, the in-memory tables, the grid and the exporters.
#include <QString>
#include <QVariant>
#include <QByteArray>
#include <exception>

namespace cribanel {

// Spreads the bits of a 64-bit hash over all of them (MurmurHash3's
// finaliser), for open-addressing tables indexed by the low bits.
inline quint64 mixHash(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Type of a data-set field. Values travel as QVariant:
//   Text, Memo -> QString; SmallInt, Integer -> qint64; Float, Currency -> double;
//   Boolean -> bool; Date -> QDate; Time -> QTime; Timestamp -> QDateTime;
//   Binary -> QByteArray.  A NULL (blank) value is an invalid QVariant().
enum class FieldType { Text, SmallInt, Integer, Float, Currency, Boolean, Date, Time, Timestamp, Memo, Binary };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;  // characters for Text; 0 where it does not apply
};

bool isNumeric(FieldType t);
QString fieldTypeName(FieldType t);  // Spanish name, for messages

// An error meant for the user: a Spanish message, and where the input was
// wrong when it is known (1-based line and column of a query text; 0 if none).
class Error : public std::exception {
public:
    explicit Error(QString message, int line = 0, int column = 0);
    const QString& message() const { return m_message; }
    int line() const { return m_line; }
    int column() const { return m_column; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_line;
    int m_column;
};

// A table's password is missing or wrong. It concerns the data, not the query
// text, so it names no place in the query.
class PasswordError : public Error {
public:
    using Error::Error;
};

}  // namespace cribanel
