#pragma once
// The summary's charts drawn with Qt Charts from the chart numbers, and their
// images: PNG, SVG, PDF (vectors) and printing. Every chart carries the
// filter's title, Spanish axis titles and the number of each bar, and each
// category keeps one colour in every chart, light and dark enough to tell
// apart in grey print.
#include "summary/datosgraficas.h"

#include <QColor>
#include <QImage>
#include <QSize>

class QChart;
class QPainter;
class QPrinter;

namespace cribanel {

QColor colorCategoria(Categoria c);

// A new chart (the caller owns it); `titulo` is the filter's title.
QChart* crearGrafica(const DatosGrafica& datos, const QString& titulo);

// Size at which the files are drawn.
constexpr QSize kTamanoGrafica(960, 600);

// Draws the chart into `destino` on an active painter (vectors on vector devices).
void pintarGrafica(const DatosGrafica& datos, const QString& titulo, QPainter& painter, const QRectF& destino);
QImage imagenGrafica(const DatosGrafica& datos, const QString& titulo, QSize tamano = kTamanoGrafica);

// Write the chart to a file; throw Error with a Spanish message on failure.
void guardarGraficaPng(const DatosGrafica& datos, const QString& titulo, const QString& ruta);
void guardarGraficaSvg(const DatosGrafica& datos, const QString& titulo, const QString& ruta);
void guardarGraficaPdf(const DatosGrafica& datos, const QString& titulo, const QString& ruta);
// By the file's extension (png, svg, pdf); anything else is refused.
void guardarGrafica(const DatosGrafica& datos, const QString& titulo, const QString& ruta);
// One page per chart on a prepared printer (or PDF writer).
void imprimirGraficas(const QList<DatosGrafica>& graficas, const QString& titulo, QPrinter& printer);

}  // namespace cribanel
