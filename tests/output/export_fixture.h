#pragma once
// Row sources for the export tests, and running the independent readers.
#include "table/rowsource.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace exporttest {

using cribanel::ExportColumn;
using cribanel::FieldType;

// A table in memory; texts made from the values as a grid would show them.
class TableSource : public cribanel::RowSource {
public:
    QList<ExportColumn> cols;
    QList<QVariantList> data;
    int throwAtRow = -1;  // reading this row throws, as a failing source would

    QList<ExportColumn> columns() const override { return cols; }
    int rowCount() const override { return int(data.size()); }
    QVariant value(int row, int column) const override
    {
        if (row == throwAtRow)
            throw cribanel::Error(QStringLiteral("fallo de lectura"));
        return data.at(row).at(column);
    }
    QString text(int row, int column) const override { return display(value(row, column), cols.at(column).type); }

    static QString display(const QVariant& v, FieldType type)
    {
        if (!v.isValid() || v.isNull())
            return QString();
        switch (type) {
        case FieldType::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        case FieldType::Timestamp: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        case FieldType::Float: return QString::number(v.toDouble(), 'f', 3);
        case FieldType::Currency: return QLocale(QLocale::Spanish, QLocale::Mexico).toString(v.toDouble(), 'f', 2);
        default: return v.toString();
        }
    }
};

// The fixture: text with accents, commas, quotes, markup characters and line
// breaks; integers, decimals, currency, dates, timestamps and NULLs; captions
// that are no valid XML names.
inline TableSource sample()
{
    TableSource t;
    t.cols = {{QStringLiteral("Nombre"), FieldType::Text, 120},
              {QStringLiteral("Edad"), FieldType::Integer, 0},
              {QStringLiteral("Promedio"), FieldType::Float, 0},
              {QStringLiteral("Pago"), FieldType::Currency, 0},
              {QStringLiteral("Alta"), FieldType::Date, 0},
              {QStringLiteral("Registro"), FieldType::Timestamp, 0},
              {QStringLiteral("18oMenos"), FieldType::SmallInt, 0},
              {QStringLiteral("19-24"), FieldType::Integer, 0},
              {QStringLiteral("Nota <&>"), FieldType::Memo, 0}};
    const QVariant null;
    const auto i = [](qint64 v) { return QVariant(v); };
    t.data = {
        {QStringLiteral("José Ñúñez"), i(18), 9.5, 1234.5, QDate(2024, 3, 15), QDateTime(QDate(2024, 1, 2), QTime(13, 45, 30)),
         i(3), i(0), QStringLiteral("a, b \"c\" <d> & e")},
        {QStringLiteral("Línea 1\nLínea 2"), null, null, null, null, null, null, null, QString()},
        {QStringLiteral("Ünïcódé ✓ 漢字"), i(-7), 0.125, 0.0, QDate(1900, 1, 1), null, i(12), i(30000),
         QStringLiteral("x\r\ny\x01z")},
        {QStringLiteral("\"citado\""), i(2147483647), std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<double>::infinity(), QDate(1899, 12, 31), null, i(1), i(-1), QStringLiteral("fin")},
    };
    return t;
}

// Runs /usr/bin/python3 with `script` and `args`; returns its standard output
// parsed as JSON (a failed run fails the test).
inline QJsonDocument runPython(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << QString::fromUtf8(err);
        return QJsonDocument();
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &pe);
    if (pe.error != QJsonParseError::NoError)
        qWarning() << "JSON:" << pe.errorString();
    return doc;
}

}  // namespace exporttest
