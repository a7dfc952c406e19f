/*
 * Supplies a DataSet whose fields and rows are plain public lists, filled by the two free
 * functions below. declararColumnasAlumno must run first, because agregarAlumno walks ds.defs to
 * decide which cells a row gets and in what order. Each Alumno becomes one QVariantList matched
 * column by column on the lower-cased field name, so a new row has exactly as many cells as there
 * are declared fields. Clearing abierto makes the data set report no rows and invalid values
 * without dropping what it holds.
 */
#pragma once
// Small student-row fixtures for the summary tests: a plain data set over
// rows of QVariants, and a builder that lays the sixteen columns the run
// reads in an order and letter case of its own, with a few extra columns.
#include "engine/dataset.h"

#include <QList>
#include <QVariantList>

namespace cribanel::test {

class FilasDataSet : public DataSet {
public:
    QList<FieldDef> defs;
    QList<QVariantList> rows;
    // When false, rowCount reports 0 and value returns an invalid QVariant, but fieldCount and
    // field still report the declared columns.
    bool abierto = true;

    bool isOpen() const override { return abierto; }
    int fieldCount() const override { return int(defs.size()); }
    // An index out of range gives a default FieldDef instead of failing.
    FieldDef field(int i) const override { return (i >= 0 && i < defs.size()) ? defs[i] : FieldDef(); }
    int rowCount() const override { return abierto ? int(rows.size()) : 0; }
    QVariant value(int r, int c) const override
    {
        // The last check also covers a row shorter than defs, as happens when columns are
        // redeclared after rows were appended; such a cell reads as NULL.
        if (!abierto || r < 0 || r >= rows.size() || c < 0 || c >= rows[r].size())
            return QVariant();
        return rows[r][c];
    }
};

// One student row; a QVariant left invalid is a NULL.
struct Alumno {
    // agregarAlumno stores a null QString as NULL, while an empty but non-null string stays a
    // value.
    QString autorizacion;
    QString ccurso;
    QVariant tipoCurso;
    QVariant nhoras;
    QString status;
    QVariant edad;
    QVariant cEscolaridad;
    QVariant beca;
    QVariant sexo;
    // The text members from here down start non-empty, so a test sets only the columns it cares
    // about; assigning QString() to one of them makes that cell NULL.
    QString curso = QStringLiteral("Curso");
    QString especialidad = QStringLiteral("Especialidad");
    QString claveEspecialidad = QStringLiteral("ESP");
    QString area = QStringLiteral("Area");
    QString plantel = QStringLiteral("UVHG");
    QVariant cOrigen;
    QVariant cDestino;
};

// The columns as a hand-edited query might return them: another order, other
// letter case, and columns the summary does not read.
inline void declararColumnasAlumno(FilasDataSet& ds, const QStringList& sin = {})
{
    // Eighteen entries: the columns the summary reads plus registroAlumno and especialidades. The
    // widths travel in each FieldDef, but FilasDataSet never cuts values to them.
    const QList<FieldDef> todas = {
        {QStringLiteral("registroAlumno"), FieldType::Integer, 0},
        {QStringLiteral("SEXO"), FieldType::Text, 1},
        {QStringLiteral("edad"), FieldType::Float, 0},
        {QStringLiteral("Status"), FieldType::Text, 15},
        {QStringLiteral("cescolaridad"), FieldType::Text, 2},
        {QStringLiteral("AUTORIZACION"), FieldType::Text, 10},
        {QStringLiteral("ccurso"), FieldType::Text, 20},
        {QStringLiteral("TipoCurso"), FieldType::SmallInt, 0},
        {QStringLiteral("COrigen"), FieldType::Text, 10},
        {QStringLiteral("CDestino"), FieldType::Text, 10},
        {QStringLiteral("NHoras"), FieldType::Float, 0},
        {QStringLiteral("BECA"), FieldType::SmallInt, 0},
        {QStringLiteral("Curso"), FieldType::Text, 100},
        {QStringLiteral("especialidades"), FieldType::Text, 50},  // not read
        {QStringLiteral("Especialidad"), FieldType::Text, 50},
        {QStringLiteral("claveespecialidad"), FieldType::Text, 15},
        {QStringLiteral("Area"), FieldType::Text, 40},
        {QStringLiteral("PLANTEL"), FieldType::Text, 4},
    };
    // Clearing first lets a test redeclare with another omission list; rows already in ds.rows are
    // not rebuilt.
    ds.defs.clear();
    for (const FieldDef& f : todas) {
        bool omitir = false;
        // Names in sin match without regard to case, so sin = {"beca"} drops the "BECA" column and
        // rows appended afterwards have 17 cells.
        for (const QString& s : sin)
            omitir = omitir || f.name.compare(s, Qt::CaseInsensitive) == 0;
        if (!omitir)
            ds.defs.append(f);
    }
}

inline void agregarAlumno(FilasDataSet& ds, const Alumno& a)
{
    QVariantList row;
    for (const FieldDef& f : ds.defs) {
        // Matching on the lower-cased name finds a column whatever letter case the declaration
        // used.
        const QString n = f.name.toLower();
        // Turns a null QString into an invalid QVariant so a text column can hold NULL. The
        // QVariant members of Alumno pass through unchanged.
        auto texto = [](const QString& s) { return s.isNull() ? QVariant() : QVariant(s); };
        // Numbers rows from 1 by counting the rows already present, so the third appended row gets
        // 3.
        if (n == u"registroalumno") row << QVariant(qint64(ds.rows.size() + 1));
        else if (n == u"sexo") row << a.sexo;
        else if (n == u"edad") row << a.edad;
        else if (n == u"status") row << texto(a.status);
        else if (n == u"cescolaridad") row << a.cEscolaridad;
        else if (n == u"autorizacion") row << texto(a.autorizacion);
        else if (n == u"ccurso") row << texto(a.ccurso);
        else if (n == u"tipocurso") row << a.tipoCurso;
        else if (n == u"corigen") row << a.cOrigen;
        else if (n == u"cdestino") row << a.cDestino;
        else if (n == u"nhoras") row << a.nhoras;
        else if (n == u"beca") row << a.beca;
        else if (n == u"curso") row << texto(a.curso);
        else if (n == u"especialidades") row << QVariant(QStringLiteral("no se lee"));
        else if (n == u"especialidad") row << texto(a.especialidad);
        else if (n == u"claveespecialidad") row << texto(a.claveEspecialidad);
        else if (n == u"area") row << texto(a.area);
        else if (n == u"plantel") row << texto(a.plantel);
        else row << QVariant();
    }
    // The row is stored as built; changing defs later does not reshape it.
    ds.rows.append(row);
}

}  // namespace cribanel::test
