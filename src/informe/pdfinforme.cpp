/*
 * Writes the one-file report as a PDF through a QSaveFile. It checks the content, then builds one
 * fit-to-width ReportLayout for the student rows and one for each summary table. It paints those
 * layouts one after another with a QPdfWriter, then adds one landscape Letter page per chart from
 * datosGraficas. The target is replaced only by the final commit, so an Error thrown on the way
 * leaves an earlier file untouched.
 */
#include "pdfinforme.h"

#include "engine/types.h"
#include "graficas.h"
#include "output/printreport.h"
#include "summary/datosgraficas.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace cribanel {

void escribirPdfInforme(const ContenidoInforme& c, const QString& ruta)
{
    const TablasResumen& t = c.tablas;
    // This must run before the tables below are dereferenced, because it throws when the summary
    // tables were not filled.
    comprobarContenidoInforme(c);
    const QString fallo = QStringLiteral("No se pudo escribir el archivo \"%1\".").arg(QDir::toNativeSeparators(ruta));

    // The tables: each one with the sheet's name and the filter's title, fitted to the page width.
    const std::unique_ptr<RowSource> aut = filasTabla(*t.TablaAutorizaciones, anchosColumnas(t.TablaAutorizaciones->objectName()));
    const std::unique_ptr<RowSource> serv = filasTabla(*t.TablaServicios, anchosColumnas(t.TablaServicios->objectName()));
    const std::unique_ptr<RowSource> edad =
        filasTabla(*t.TablaEdadEscolaridad, anchosColumnas(t.TablaEdadEscolaridad->objectName()));
    // The order must match the first four names of hojasInforme(), which title the pages by the
    // same index.
    const QList<const RowSource*> fuentes{c.alumnos, aut.get(), serv.get(), edad.get()};
    const QStringList hojas = hojasInforme();
    std::vector<std::unique_ptr<ReportLayout>> tablas;
    for (int i = 0; i < fuentes.size(); ++i) {
        ReportSettings s;
        s.title.text = hojas[i] + QStringLiteral(": ") + c.titulo;
        s.page.fitToWidth = true;
        tablas.push_back(std::make_unique<ReportLayout>(s, fuentes[i]));
    }

    QSaveFile file(ruta);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(fallo + QLatin1Char('\n') + file.errorString());
    {
        // The writer lives in this block so that it is destroyed, and the PDF finished, before the
        // file is committed.
        QPdfWriter writer(&file);
        // With the resolution equal to the layout's units per inch, layout coordinates and the
        // half-inch chart margin below are device pixels.
        writer.setResolution(int(ReportLayout::kUnitsPerInch));
        writer.setTitle(c.titulo);
        writer.setCreator(QStringLiteral("Cribanel"));
        // This is set before painter.begin(), which opens the first page; each later layout is set
        // before its own newPage().
        writer.setPageLayout(tablas.front()->pageLayout());
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(fallo);
        // An invalid report date falls back to the current date and time; a valid one takes the
        // current time of day.
        const QDateTime ahora = c.fecha.isValid() ? QDateTime(c.fecha, QTime::currentTime()) : QDateTime::currentDateTime();
        bool primera = true;
        for (const auto& l : tablas) {
            if (!primera) {
                writer.setPageLayout(l->pageLayout());
                writer.newPage();
            }
            primera = false;
            paintReport(painter, writer, *l, 0, l->pageCount() - 1, ahora);
        }
        // The charts: a landscape letter page each, half an inch of margin.
        const QPageLayout pagina(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF());
        const double margen = ReportLayout::kUnitsPerInch / 2;
        for (const DatosGrafica& d : datosGraficas(t)) {
            writer.setPageLayout(pagina);
            writer.newPage();
            const QRectF hoja = pagina.fullRectPixels(writer.resolution());
            pintarGrafica(d, c.titulo, painter, hoja.adjusted(margen, margen, -margen, -margen));
        }
        if (!painter.end())
            throw Error(fallo);
    }
    if (!file.commit())
        throw Error(fallo + QLatin1Char('\n') + file.errorString());
}

}  // namespace cribanel
