/*
 * Turns the filled summary tables into the four charts' data. The per-sex charts read fixed line
 * ranges of TablaEdadEscolaridad through columnaLineas and etiquetasLineas, and porSexo joins them
 * into two series. The status chart sums every row of TablaAutorizaciones per service type, with
 * labels from TablaServicios. A closed table reads as having no rows, so its charts hold zeros and
 * default labels. The fields must still be declared, because each one is looked up with
 * fieldIndexOrThrow before any row is read.
 */
#include "datosgraficas.h"

#include <map>

namespace cribanel {
namespace {

// Counts of `campo` on `lineas` lines of the matrix table from `primera`;
// zeros for the lines the table does not have.
QList<qint64> columnaLineas(const MemTable& t, const QString& campo, int primera, int lineas)
{
    const int c = t.fieldIndexOrThrow(campo);
    QList<qint64> out;
    for (int l = primera; l < primera + lineas; ++l)
        out.append(t.isOpen() && l < t.rowCount() ? t.integerAt(l, c) : 0);
    return out;
}

QStringList etiquetasLineas(const MemTable& t, int primera, int lineas, const QStringList& omision)
{
    QStringList out;
    const int c = t.fieldIndexOrThrow(QStringLiteral("Caracteristicas"));
    // A missing line takes the default label at the same position; QList::value gives an empty
    // text once the defaults run out.
    for (int l = primera; l < primera + lineas; ++l)
        out.append(t.isOpen() && l < t.rowCount() ? t.textAt(l, c) : omision.value(l - primera));
    return out;
}

// Fallback labels, used only for lines the table lacks; they are the same texts the
// age-and-schooling grid writes.
const QStringList kEtiquetasEdad{QStringLiteral("<14"), QStringLiteral("15-18"), QStringLiteral("19-24"),
                                 QStringLiteral("25-34"), QStringLiteral("35>")};
const QStringList kEtiquetasEscolaridad{QStringLiteral("Prim I"),   QStringLiteral("Prim C"),  QStringLiteral("Secun I"),
                                        QStringLiteral("Secun C"),  QStringLiteral("MedSup I"), QStringLiteral("MEdSup C"),
                                        QStringLiteral("Super I"),  QStringLiteral("Super C"), QStringLiteral("Posgrado")};

// Both series read the same lines, so their values line up with categorias index by index.
DatosGrafica porSexo(const MemTable& t, const QString& campoF, const QString& campoM, int primera, int lineas,
                     const QStringList& omision)
{
    DatosGrafica d;
    d.categorias = etiquetasLineas(t, primera, lineas, omision);
    d.primeraLinea = primera;
    d.ejeValores = QStringLiteral("Alumnos");
    d.series = {{Categoria::Mujeres, QStringLiteral("Mujeres"), campoF, columnaLineas(t, campoF, primera, lineas)},
                {Categoria::Hombres, QStringLiteral("Hombres"), campoM, columnaLineas(t, campoM, primera, lineas)}};
    return d;
}

}  // namespace

qint64 DatosGrafica::total() const
{
    qint64 n = 0;
    for (const SerieGrafica& s : series)
        for (qint64 v : s.valores)
            n += v;
    return n;
}

DatosGrafica datosPiramideEdad(const MemTable& t)
{
    // Reads table rows 0 to 4 (the age lines, without their total), then sets the pyramid type and
    // replaces porSexo's value-axis title.
    DatosGrafica d = porSexo(t, QStringLiteral("Insc_F"), QStringLiteral("Insc_M"), kPrimeraLineaEdad, kLineasEdad,
                             kEtiquetasEdad);
    d.tipo = DatosGrafica::Tipo::Piramide;
    d.nombre = QStringLiteral("Pirámide de edades");
    d.ejeCategorias = QStringLiteral("Grupo de edad");
    d.ejeValores = QStringLiteral("Alumnos inscritos");
    return d;
}

DatosGrafica datosEscolaridadSexo(const MemTable& t)
{
    // Schooling starts at row 6, skipping the age total on row 5, and keeps the default bar type.
    DatosGrafica d = porSexo(t, QStringLiteral("Insc_F"), QStringLiteral("Insc_M"), kPrimeraLineaEscolaridad,
                             kLineasEscolaridad, kEtiquetasEscolaridad);
    d.nombre = QStringLiteral("Escolaridad por sexo");
    d.ejeCategorias = QStringLiteral("Escolaridad");
    d.ejeValores = QStringLiteral("Alumnos inscritos");
    return d;
}

DatosGrafica datosBecariosSexo(const MemTable& t)
{
    DatosGrafica d = porSexo(t, QStringLiteral("Beca_F"), QStringLiteral("Beca_M"), kPrimeraLineaEdad, kLineasEdad,
                             kEtiquetasEdad);
    d.nombre = QStringLiteral("Becarios por sexo");
    d.ejeCategorias = QStringLiteral("Grupo de edad");
    d.ejeValores = QStringLiteral("Alumnos becados");
    return d;
}

QList<TipoServicioGrafica> tiposServicio(const MemTable& a, const MemTable& s)
{
    // The std::map keeps each code once and in ascending order, which becomes the category order:
    // codes 3, 1, 3 give categories for 1, then 3.
    std::map<qint64, QString> tipos;
    if (a.isOpen()) {
        const int c = a.fieldIndexOrThrow(QStringLiteral("TipoServicio"));
        for (int r = 0; r < a.rowCount(); ++r)
            tipos.emplace(a.integerAt(r, c), QString());
    }
    if (s.isOpen()) {
        const int c = s.fieldIndexOrThrow(QStringLiteral("TipoServicio"));
        const int e = s.fieldIndexOrThrow(QStringLiteral("Servicio"));
        for (int r = 0; r < s.rowCount(); ++r) {
            auto it = tipos.find(s.integerAt(r, c));
            // Only codes seen in TablaAutorizaciones get a label. The first non-blank Servicio
            // wins, because a label is set only while it is still empty.
            if (it != tipos.end() && it->second.isEmpty())
                it->second = s.textAt(r, e).trimmed();
        }
    }
    QList<TipoServicioGrafica> out;
    // A code with no label shows as its number.
    for (const auto& [codigo, etiqueta] : tipos)
        out.append({codigo, etiqueta.isEmpty() ? QString::number(codigo) : etiqueta});
    return out;
}

DatosGrafica datosStatusServicio(const MemTable& a, const MemTable& s)
{
    DatosGrafica d;
    d.tipo = DatosGrafica::Tipo::BarrasApiladas;
    d.nombre = QStringLiteral("Estado por tipo de servicio");
    d.ejeCategorias = QStringLiteral("Tipo de servicio");
    d.ejeValores = QStringLiteral("Alumnos");
    const QList<TipoServicioGrafica> tipos = tiposServicio(a, s);
    QHash<qint64, int> posicion;
    for (const TipoServicioGrafica& t : tipos) {
        posicion.insert(t.codigo, int(d.categorias.size()));
        d.categorias.append(t.etiqueta);
    }
    // The third member of each series is the TablaAutorizaciones field summed for it.
    d.series = {{Categoria::EnCurso, QStringLiteral("En curso"), QStringLiteral("EnCurso"), {}},
                {Categoria::Acreditados, QStringLiteral("Acreditados"), QStringLiteral("acreditados"), {}},
                {Categoria::NoAcreditados, QStringLiteral("No acreditados"), QStringLiteral("NoAcreditados"), {}},
                {Categoria::Baja, QStringLiteral("Baja"), QStringLiteral("Baja"), {}}};
    for (SerieGrafica& serie : d.series) {
        // Sizes each series to one zero per category before summing, so a closed table still gives
        // a full row of zeros.
        serie.valores.fill(0, d.categorias.size());
        if (!a.isOpen())
            continue;
        const int tipo = a.fieldIndexOrThrow(QStringLiteral("TipoServicio"));
        const int c = a.fieldIndexOrThrow(serie.campo);
        // Every code met here is in posicion, since the categories were built from this same
        // table.
        for (int r = 0; r < a.rowCount(); ++r)
            serie.valores[posicion.value(a.integerAt(r, tipo))] += a.integerAt(r, c);
    }
    return d;
}

QList<DatosGrafica> datosGraficas(const TablasResumen& t)
{
    // Dereferences all three table pointers of TablasResumen, so each must be set.
    return {datosPiramideEdad(*t.TablaEdadEscolaridad), datosEscolaridadSexo(*t.TablaEdadEscolaridad),
            datosStatusServicio(*t.TablaAutorizaciones, *t.TablaServicios), datosBecariosSexo(*t.TablaEdadEscolaridad)};
}

}  // namespace cribanel
