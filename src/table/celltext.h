#pragma once
// The text a grid shows for one typed value.
#include "engine/types.h"

#include <QLocale>
#include <QVariant>

namespace cribanel {

// Dates DD/MM/YYYY, times HH:MM:SS, timestamps DD/MM/YYYY HH:MM:SS; numbers with
// the locale's decimal separator and no group separators (Float with its
// significant decimals, Currency with two); Boolean "Verdadero"/"Falso";
// NULL and binary values as an empty text.
QString cellText(const QVariant& value, FieldType type, const QLocale& locale = QLocale());

// Whether the grid right-aligns values of this type.
bool alignsRight(FieldType type);

}  // namespace cribanel
