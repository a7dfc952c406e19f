#pragma once
// The one-file report as a workbook: the student rows, the three summary
// tables, and native charts drawn from the tables' cells.
#include "summary/tablasresumen.h"
#include "table/rowsource.h"

#include <QDate>
#include <QString>
#include <memory>

namespace cribanel {

// Every field of a table in its order, the widths of the layout (by field
// name) on the columns it sets, cells as the grids display them.
std::unique_ptr<RowSource> filasTabla(const DataSet& tabla, const QList<AnchoColumna>& anchos = {});

struct ContenidoInforme {
    QString titulo;                      // the filter's title
    QDate fecha;                         // the report's date
    const RowSource* alumnos = nullptr;  // the student rows
    TablasResumen tablas;                // after a completed "Resumir"
};

// Throws Error when there is nothing to report (no student rows given, or
// the summary tables not filled by a completed "Resumir").
void comprobarContenidoInforme(const ContenidoInforme& c);

// Names of the sheets, in their order.
QStringList hojasInforme();

// Writes the workbook: sheets "Alumnos", "Autorizaciones", "Servicios" and
// "Edad y Escolaridad" (the title and the date on the first row, the captions
// on the second, frozen, typed cells as the XLSX export writes them), and
// "Gráficas": each chart's numbers as formulas over those sheets' cells
// beside the chart drawn from them, so that they follow edits. Throws Error.
void escribirLibroInforme(const ContenidoInforme& c, const QString& ruta);

}  // namespace cribanel
