/*
 * Builds the four in-memory tables of the summary window and gives the column widths of two of its
 * grids. crearTablasResumen creates the tables under one owner and passes them to
 * declararTablasResumen. That function declares the fields of every table, then opens three of
 * them. anchosColumnas is separate from that path: it chooses a width list by table name.
 */
#include "tablasresumen.h"

namespace cribanel {

// Fields are added in the order the grid shows them. Text fields carry a maximum length and
// numeric fields carry none.
void declararTablaAutorizaciones(MemTable& t)
{
    t.addField(QStringLiteral("Autorizacion"), FieldType::Text, 10);
    t.addField(QStringLiteral("CCurso"), FieldType::Text, 20);
    t.addField(QStringLiteral("TipoCurso"), FieldType::SmallInt);
    t.addField(QStringLiteral("NHoras"), FieldType::SmallInt);
    t.addField(QStringLiteral("Curso"), FieldType::Text, 100);
    t.addField(QStringLiteral("Especialidad"), FieldType::Text, 50);
    t.addField(QStringLiteral("CEspecialidad"), FieldType::Text, 15);
    t.addField(QStringLiteral("Area"), FieldType::Text, 40);
    t.addField(QStringLiteral("Nalumnos"), FieldType::SmallInt);
    t.addField(QStringLiteral("ClaveCorta"), FieldType::Text, 4);
    t.addField(QStringLiteral("TipoServicio"), FieldType::SmallInt);
    t.addField(QStringLiteral("acreditados"), FieldType::Integer);
    t.addField(QStringLiteral("NoAcreditados"), FieldType::Integer);
    t.addField(QStringLiteral("Baja"), FieldType::Integer);
    t.addField(QStringLiteral("EnCurso"), FieldType::Integer);
    t.addField(QStringLiteral("COrigen"), FieldType::Text, 20);
    t.addField(QStringLiteral("CDestino"), FieldType::Text, 20);
}

// One row per service type and course. The seven age-band fields at the end, 18oMenos to 65oMas,
// follow the order of the band index 0..6 that bandaEdadServicios returns, so keep them in that
// order.
void declararTablaServicios(MemTable& t)
{
    t.addField(QStringLiteral("TipoCurso"), FieldType::SmallInt);
    t.addField(QStringLiteral("TipoServicio"), FieldType::Integer);
    t.addField(QStringLiteral("Servicio"), FieldType::Text, 20);
    t.addField(QStringLiteral("CCurso"), FieldType::Text, 20);
    t.addField(QStringLiteral("Curso"), FieldType::Text, 100);
    t.addField(QStringLiteral("Area"), FieldType::Text, 40);
    t.addField(QStringLiteral("CEspecialidad"), FieldType::Text, 15);
    t.addField(QStringLiteral("Especialidad"), FieldType::Text, 50);
    t.addField(QStringLiteral("Grupos"), FieldType::Integer);
    t.addField(QStringLiteral("NAlumnos"), FieldType::Integer);
    t.addField(QStringLiteral("Hombres"), FieldType::Integer);
    t.addField(QStringLiteral("Mujeres"), FieldType::Integer);
    t.addField(QStringLiteral("18oMenos"), FieldType::Integer);
    t.addField(QStringLiteral("19-24"), FieldType::Integer);
    t.addField(QStringLiteral("25-34"), FieldType::Integer);
    t.addField(QStringLiteral("35-44"), FieldType::Integer);
    t.addField(QStringLiteral("45-54"), FieldType::Integer);
    t.addField(QStringLiteral("55-64"), FieldType::Integer);
    t.addField(QStringLiteral("65oMas"), FieldType::Integer);
}

void declararTablaResumen(MemTable& t)
{
    t.addField(QStringLiteral("TipoCurso"), FieldType::SmallInt);
    t.addField(QStringLiteral("CCurso"), FieldType::Text, 20);
    t.addField(QStringLiteral("Curso"), FieldType::Text, 100);
    t.addField(QStringLiteral("Area"), FieldType::Text, 40);
    t.addField(QStringLiteral("CEspecialidad"), FieldType::Text, 15);
    t.addField(QStringLiteral("Especialidad"), FieldType::Text, 50);
    t.addField(QStringLiteral("Servicio"), FieldType::Text, 20);
}

// One text column followed by six pairs of integer columns, each pair with its _F column before
// its _M column, twelve in all.
void declararTablaEdadEscolaridad(MemTable& t)
{
    t.addField(QStringLiteral("Caracteristicas"), FieldType::Text, 20);
    for (const char* name : {"Insc_F", "Insc_M", "Curso_F", "Curso_M", "Acre_F", "Acre_M", "NoAcre_F",
                             "NoAcre_M", "Baja_F", "Baja_M", "Beca_F", "Beca_M"})
        t.addField(QString::fromLatin1(name), FieldType::Integer);
}

// All four declarations must come before any open, because a table's fields are declared while it
// is closed and empty. TablaResumen is closed explicitly so that it stays unopened even though it
// has fields.
void declararTablasResumen(const TablasResumen& tablas)
{
    declararTablaAutorizaciones(*tablas.TablaAutorizaciones);
    declararTablaServicios(*tablas.TablaServicios);
    declararTablaResumen(*tablas.TablaResumen);
    declararTablaEdadEscolaridad(*tablas.TablaEdadEscolaridad);
    tablas.TablaAutorizaciones->open();
    tablas.TablaServicios->open();
    tablas.TablaEdadEscolaridad->open();
    tablas.TablaResumen->close();
}

// The tables are allocated with `owner` as their parent, so the owner's destruction frees them.
// The returned struct holds only pointers, so every copy of it, such as the one a Resumidor keeps,
// refers to the same four tables.
TablasResumen crearTablasResumen(QObject* owner)
{
    TablasResumen t;
    t.TablaAutorizaciones = new MemTable(QStringLiteral("TablaAutorizaciones"), owner);
    t.TablaServicios = new MemTable(QStringLiteral("TablaServicios"), owner);
    t.TablaResumen = new MemTable(QStringLiteral("TablaResumen"), owner);
    t.TablaEdadEscolaridad = new MemTable(QStringLiteral("TablaEdadEscolaridad"), owner);
    declararTablasResumen(t);
    return t;
}

QList<AnchoColumna> anchosColumnasAutorizaciones()
{
    return {{QStringLiteral("Curso"), 265},
            {QStringLiteral("Especialidad"), 213},
            {QStringLiteral("Area"), 178},
            {QStringLiteral("ClaveCorta"), 69},
            {QStringLiteral("TipoServicio"), 69}};
}

QList<AnchoColumna> anchosColumnasServicios()
{
    return {{QStringLiteral("Curso"), 259}, {QStringLiteral("Area"), 172}, {QStringLiteral("Especialidad"), 212}};
}

// The name is compared without regard to case, so "tablaservicios" also matches. TablaResumen,
// TablaEdadEscolaridad and any other name get an empty list, and their grids keep the default
// widths.
QList<AnchoColumna> anchosColumnas(const QString& nombreTabla)
{
    if (nombreTabla.compare(QLatin1String("TablaAutorizaciones"), Qt::CaseInsensitive) == 0)
        return anchosColumnasAutorizaciones();
    if (nombreTabla.compare(QLatin1String("TablaServicios"), Qt::CaseInsensitive) == 0)
        return anchosColumnasServicios();
    return {};
}

}  // namespace cribanel
