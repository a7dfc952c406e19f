#pragma once
// The numbers behind the charts of a summary run, read from the summary
// tables (never recounted from the student rows): an age pyramid and
// schooling by sex from TablaEdadEscolaridad, the statuses per service type
// summed from TablaAutorizaciones, and scholarship holders by sex.
#include "tablasresumen.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cribanel {

// The categories every chart colours alike, whichever chart shows them.
enum class Categoria { Mujeres, Hombres, EnCurso, Acreditados, NoAcreditados, Baja };

struct SerieGrafica {
    Categoria categoria;
    QString nombre;          // legend text
    QString campo;           // the summary table's field the numbers come from
    QList<qint64> valores;   // one per category of the chart
};

struct DatosGrafica {
    enum class Tipo { Piramide, Barras, BarrasApiladas };
    Tipo tipo = Tipo::Barras;
    QString nombre;          // short name: tab, sheet label, file name
    QString ejeCategorias;   // axis titles, Spanish
    QString ejeValores;
    QStringList categorias;
    QList<SerieGrafica> series;
    // The line of TablaEdadEscolaridad the first category is read from (one
    // line per category); -1 when the numbers are sums over TablaAutorizaciones.
    int primeraLinea = -1;

    qint64 total() const;
};

// Lines of TablaEdadEscolaridad (0-based rows): the five age lines, their
// total, the nine schooling lines and their total.
constexpr int kPrimeraLineaEdad = 0;
constexpr int kLineasEdad = 5;
constexpr int kPrimeraLineaEscolaridad = 6;
constexpr int kLineasEscolaridad = 9;

// Age pyramid: enrolled women (Insc_F) and men (Insc_M) per age line.
DatosGrafica datosPiramideEdad(const MemTable& edadEscolaridad);
// Enrolled women and men per schooling line.
DatosGrafica datosEscolaridadSexo(const MemTable& edadEscolaridad);
// Scholarship holders (Beca_F, Beca_M) per age line.
DatosGrafica datosBecariosSexo(const MemTable& edadEscolaridad);

// A service type found in TablaAutorizaciones: its code and label (the
// Servicio of TablaServicios for that code, else the code as text).
struct TipoServicioGrafica {
    qint64 codigo = 0;
    QString etiqueta;
};
QList<TipoServicioGrafica> tiposServicio(const MemTable& autorizaciones, const MemTable& servicios);
// EnCurso, acreditados, NoAcreditados and Baja summed per service type (in
// code order), stacked.
DatosGrafica datosStatusServicio(const MemTable& autorizaciones, const MemTable& servicios);

// The four charts, in the order the windows and the report show them. An
// empty (not yet filled) TablaEdadEscolaridad gives charts of zeros.
QList<DatosGrafica> datosGraficas(const TablasResumen& tablas);

}  // namespace cribanel
