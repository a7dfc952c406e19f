#pragma once
// Types of the columns of the tables make-demo-db writes, read from the
// tables' headers (campuses on other VELT versions keep some columns with
// other types), and the type a UNION column takes from its members' types.
#include "engine/paradox.h"

#include <QString>
#include <QtGlobal>

namespace cribanel::test {

// The type of `field` in `table` of one campus folder (letter case ignored).
inline FieldType storedType(const QString& campusDir, const QString& table, const QString& field,
                            const QString& password)
{
    const QString path = paradox::findFileNoCase(campusDir, table + QStringLiteral(".DB"));
    const auto t = paradox::Table::open(path, {password});
    for (const paradox::PxField& f : t->fields())
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return f.valueType;
    qFatal("no field %s in %s", qPrintable(field), qPrintable(path));
}

// The type of a UNION column whose members have types a and b, for the kinds
// the generated tables hold (text, short and long integers, numbers, dates).
inline FieldType unionType(FieldType a, FieldType b)
{
    auto integer = [](FieldType t) { return t == FieldType::SmallInt || t == FieldType::Integer; };
    if (a == b)
        return a;
    if (a == FieldType::Text || b == FieldType::Text)
        return FieldType::Text;
    if (integer(a) && integer(b))
        return FieldType::Integer;
    if ((integer(a) || a == FieldType::Float) && (integer(b) || b == FieldType::Float))
        return FieldType::Float;
    qFatal("no common type for %s and %s", qPrintable(fieldTypeName(a)), qPrintable(fieldTypeName(b)));
}

}  // namespace cribanel::test
