/*
 * Turns one stored value of a given field type into the text a grid shows. Numeric types are
 * formatted through a copy of the locale that has group separators turned off. Floating values go
 * through floatText, which writes at most 15 significant digits and removes trailing zeros. NULL
 * and invalid values give an empty text.
 */
#include "celltext.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace cribanel {

namespace {

// Returns a copy of the locale, so the caller's locale keeps its own number options.
QLocale plainNumbers(const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l;
}

QString floatText(double d, const QLocale& locale)
{
    if (!std::isfinite(d))
        return locale.toString(d);
    // Zero is handled apart because log10(0) is minus infinity.
    if (d == 0.0)
        return locale.toString(0);
    // Up to 15 significant digits, without an exponent and without trailing zeros.
    const int magnitude = int(std::floor(std::log10(std::fabs(d)))) + 1;
    // Example: for 1234.5 the magnitude is 4, so 11 decimals are written, "1234.50000000000",
    // which trims to "1234.5". For 0.00123 the magnitude is -2; its 17 decimals clamp to 15.
    const int decimals = std::clamp(15 - magnitude, 0, 15);
    QString s = locale.toString(d, 'f', decimals);
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        const qsizetype dot = s.lastIndexOf(point);
        if (dot >= 0) {
            qsizetype end = s.size();
            while (end > dot + point.size() && s.at(end - 1) == locale.zeroDigit().at(0))
                --end;
            // If every decimal was a zero, the decimal point is dropped as well, so 3.0 becomes
            // "3".
            if (end == dot + point.size())
                end = dot;
            s.truncate(end);
        }
    }
    // A tiny negative value such as -1e-20 rounds to "-0.000000000000000" and trims to "-0"; this
    // shows it as plain zero.
    if (s == QLatin1String("-0") || s == locale.negativeSign() + locale.zeroDigit())
        s = locale.zeroDigit();
    return s;
}

}  // namespace

QString cellText(const QVariant& value, FieldType type, const QLocale& locale)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: return value.toString();
    case FieldType::SmallInt:
    case FieldType::Integer: {
        // A whole-number field that holds a double is formatted as a float, so its fraction is not
        // cut off by toLongLong.
        if (value.typeId() == QMetaType::Double)
            return floatText(value.toDouble(), plainNumbers(locale));
        return plainNumbers(locale).toString(value.toLongLong());
    }
    case FieldType::Float: return floatText(value.toDouble(), plainNumbers(locale));
    case FieldType::Currency: return plainNumbers(locale).toString(value.toDouble(), 'f', 2);
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    case FieldType::Date: return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Timestamp:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldType::Binary: return QString();
    }
    return value.toString();
}

bool alignsRight(FieldType type) { return isNumeric(type); }

}  // namespace cribanel
