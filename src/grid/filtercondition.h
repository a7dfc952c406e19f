#pragma once
// One condition typed in a grid's filter row, parsed for the column's type.
//
//   plain text   the displayed text contains it, without regard to case or accents
//   =            alone: the cell is empty (NULL, or blank text)
//   <>           alone: the cell is not empty
//   = <> > < >= <= value
//                compares by the column's type: numbers as numbers, dates typed
//                DD/MM/YYYY, timestamps DD/MM/YYYY [HH:MM[:SS]] (a date alone
//                compares the day), times HH:MM[:SS], logical values
//                Verdadero/Falso (also Sí/No, 1/0), text without regard to case
//                or accents (ñ is a letter of its own). An empty cell passes "<>"
//                and fails every other comparison.
#include "engine/types.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <string>

namespace cribanel {

class FilterCondition {
public:
    enum class Op { None, Contains, Empty, NotEmpty, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

    FilterCondition() = default;
    static FilterCondition parse(const QString& text, FieldType type, const QLocale& locale = QLocale());

    Op op() const { return m_op; }
    FieldType type() const { return m_type; }
    bool isActive() const { return m_op != Op::None; }
    // False when the value after the operator does not suit the column's type;
    // such a condition lets no row through.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorMessage() const { return m_error; }
    // Folded text searched for by Contains.
    const std::u16string& foldedText() const { return m_folded; }

    // Whether a cell passes. `locale` formats the cell for Contains.
    bool matches(const QVariant& value, const QLocale& locale = QLocale()) const;
    // Whether a cell passes a comparison (op other than None and Contains); for
    // callers that test Contains on text they folded themselves.
    bool compare(const QVariant& value) const;

    static bool isEmptyValue(const QVariant& value, FieldType type);

private:
    Op m_op = Op::None;
    FieldType m_type = FieldType::Text;
    QString m_error;
    std::u16string m_folded;  // Contains
    std::u16string m_key;     // text comparisons
    double m_number = 0;
    bool m_bool = false;
    QDate m_date;
    QTime m_time;
    QDateTime m_dateTime;
    bool m_dateOnly = false;
};

}  // namespace cribanel
