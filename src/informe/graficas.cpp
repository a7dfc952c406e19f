/*
 * Turns the summary's chart data into Qt Charts objects and draws them. crearGrafica builds either
 * a horizontal pyramid with the first series to the left, or vertical grouped or stacked bars, and
 * sizes the value axis with pasoRedondo. pintarGrafica lays the chart out at kTamanoGrafica in a
 * scene that exists only for that call, and renders it into whatever painter it is given. The
 * image, SVG, PDF and printer outputs all go through pintarGrafica. The file outputs share a
 * QSaveFile helper, so a failed write leaves any existing file as it was and throws a Spanish
 * Error.
 */
#include "graficas.h"

#include "engine/types.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBarSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalStackedBarSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <cmath>

namespace cribanel {
namespace {

// A round step (1, 2 or 5 times a power of ten) giving at most five ticks up to `maximo`.
qint64 pasoRedondo(qint64 maximo)
{
    // Steps are tried in the order 1, 2, 5, 10, 20, 50 and so on, and the first for which five
    // steps reach maximo is returned. For maximo 37, 5, 10 and 25 fall short and 50 does not, so
    // the step is 10. A value of 0 or less returns 1.
    const qint64 bases[] = {1, 2, 5};
    for (qint64 escala = 1;; escala *= 10)
        for (qint64 b : bases)
            if (maximo <= 5 * b * escala)
                return b * escala;
}

QBarSet* conjunto(const SerieGrafica& s, bool negativo)
{
    // The set is created without a parent and passes to the series it is appended to.
    auto* set = new QBarSet(s.nombre);
    const QColor c = colorCategoria(s.categoria);
    set->setColor(c);
    set->setBorderColor(c.darker(150));
    // Labels are white on dark fills and black on light ones, so they stay readable in every
    // category colour.
    set->setLabelColor(c.lightness() < 128 ? Qt::white : Qt::black);
    for (qint64 v : s.valores)
        set->append(double(negativo ? -v : v));
    return set;
}

// The pyramid's numbers: its bars grow both ways from zero, so the labels are
// placed here, each with the count without its sign, and follow the plot area.
void etiquetarPiramide(QChart* chart, QAbstractBarSeries* serie, const DatosGrafica& d)
{
    QList<QGraphicsSimpleTextItem*> etiquetas;
    QList<QPointF> puntos;
    for (int s = 0; s < d.series.size(); ++s)
        for (int i = 0; i < d.series[s].valores.size(); ++i) {
            const qint64 v = d.series[s].valores[i];
            // Zero counts get no label.
            if (v == 0)
                continue;
            auto* t = new QGraphicsSimpleTextItem(QString::number(v), chart);
            t->setZValue(100);
            etiquetas.append(t);
            // Points are in chart value units, with x as the signed value (negative for the first
            // series) and y as the category index. Each label sits at its own value, measured from
            // zero.
            puntos.append(QPointF(s == 0 ? -double(v) : double(v), i));
        }
    // The lambda captures copies of both lists, so it keeps working after this function returns.
    auto situar = [chart, serie, etiquetas, puntos] {
        for (int k = 0; k < etiquetas.size(); ++k) {
            const QPointF p = chart->mapToPosition(puntos[k], serie);
            const QRectF r = etiquetas[k]->boundingRect();
            // A label sits 3 pixels outside the bar's end, to the left of negative ends and to the
            // right of positive ones.
            const double x = puntos[k].x() < 0 ? p.x() - r.width() - 3 : p.x() + 3;
            etiquetas[k]->setPos(x, p.y() - r.height() / 2);
        }
    };
    // Positions are recomputed every time the plot area changes, so labels follow resizing and
    // layout.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, situar);
}

}  // namespace

QColor colorCategoria(Categoria c)
{
    // Lightness apart, so that grey print keeps them distinct.
    switch (c) {
    case Categoria::Mujeres: return QColor(153, 27, 62);        // dark
    case Categoria::Hombres: return QColor(146, 197, 222);      // light
    case Categoria::EnCurso: return QColor(253, 219, 120);      // lightest
    case Categoria::Acreditados: return QColor(77, 146, 33);    // middle
    case Categoria::NoAcreditados: return QColor(214, 96, 77);  // middle-dark
    case Categoria::Baja: return QColor(45, 45, 45);            // darkest
    }
    // This grey is used for any value outside the switch.
    return Qt::gray;
}

QChart* crearGrafica(const DatosGrafica& d, const QString& titulo)
{
    auto* chart = new QChart;
    chart->setTitle(titulo.isEmpty() ? d.nombre : titulo + QStringLiteral(" — ") + d.nombre);
    QFont f = chart->titleFont();
    f.setBold(true);
    f.setPointSizeF(11);
    chart->setTitleFont(f);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundBrush(Qt::white);

    // The largest single value across all series. It starts at 0, so negative values never raise
    // it.
    qint64 maximo = 0;
    for (const SerieGrafica& s : d.series)
        for (qint64 v : s.valores)
            maximo = std::max(maximo, v);

    auto* categorias = new QBarCategoryAxis;
    categorias->append(d.categorias);
    categorias->setTitleText(d.ejeCategorias);

    if (d.tipo == DatosGrafica::Tipo::Piramide) {
        auto* serie = new QHorizontalStackedBarSeries;
        for (int s = 0; s < d.series.size(); ++s)
            serie->append(conjunto(d.series[s], s == 0));  // women to the left
        serie->setBarWidth(0.9);
        chart->addSeries(serie);
        // Value axis labelled without sign on both sides.
        const qint64 paso = pasoRedondo(std::max<qint64>(maximo, 1));
        const qint64 tope = ((std::max<qint64>(maximo, 1) + paso - 1) / paso) * paso + paso;
        auto* valores = new QCategoryAxis;
        valores->setRange(double(-tope), double(tope));
        valores->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Labels of a category axis must differ: the left side's carry an invisible mark.
        for (qint64 v = -tope; v <= tope; v += paso)
            valores->append(QString::number(std::llabs(v)) + QString(QChar(0x200B)).repeated(v < 0 ? 1 : 0), double(v));
        valores->setTitleText(d.ejeValores + QStringLiteral(" (mujeres ← | → hombres)"));
        chart->addAxis(valores, Qt::AlignBottom);
        chart->addAxis(categorias, Qt::AlignLeft);
        serie->attachAxis(valores);
        serie->attachAxis(categorias);
        etiquetarPiramide(chart, serie, d);
        return chart;
    }

    QAbstractBarSeries* serie = d.tipo == DatosGrafica::Tipo::BarrasApiladas
                                    ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                    : static_cast<QAbstractBarSeries*>(new QBarSeries);
    for (const SerieGrafica& s : d.series)
        serie->append(conjunto(s, false));
    serie->setLabelsVisible(true);
    serie->setLabelsFormat(QStringLiteral("@value"));
    serie->setLabelsPosition(d.tipo == DatosGrafica::Tipo::BarrasApiladas ? QAbstractBarSeries::LabelsCenter
                                                                         : QAbstractBarSeries::LabelsOutsideEnd);
    // A high precision keeps large counts printed as whole numbers instead of being shortened to
    // few significant digits.
    serie->setLabelsPrecision(12);
    chart->addSeries(serie);
    qint64 alto = maximo;
    // In stacked bars the axis has to reach the tallest column, which is the sum per category. A
    // missing value counts as 0 through value(i).
    if (d.tipo == DatosGrafica::Tipo::BarrasApiladas) {
        alto = 0;
        for (int i = 0; i < d.categorias.size(); ++i) {
            qint64 suma = 0;
            for (const SerieGrafica& s : d.series)
                suma += s.valores.value(i);
            alto = std::max(alto, suma);
        }
    }
    auto* valores = new QValueAxis;
    const qint64 paso = pasoRedondo(std::max<qint64>(alto, 1));
    // This adds about 10 % headroom and rounds up past it. For alto 37 with step 10, 37*11/10 = 40
    // and (40+10)/10*10 = 50, so the axis runs from 0 to 50. An empty chart uses alto 1, step 1,
    // and a range of 0 to 2.
    valores->setRange(0, double(((std::max<qint64>(alto, 1) * 11 / 10 + paso) / paso) * paso));
    valores->setLabelFormat(QStringLiteral("%.0f"));
    valores->setTitleText(d.ejeValores);
    chart->addAxis(categorias, Qt::AlignBottom);
    chart->addAxis(valores, Qt::AlignLeft);
    serie->attachAxis(categorias);
    serie->attachAxis(valores);
    return chart;
}

void pintarGrafica(const DatosGrafica& d, const QString& titulo, QPainter& painter, const QRectF& destino)
{
    QGraphicsScene scene;
    QChart* chart = crearGrafica(d, titulo);
    // The chart is deleted together with the stack scene when this function returns.
    scene.addItem(chart);  // the scene owns it
    const QSizeF tamano = kTamanoGrafica;
    chart->setGeometry(QRectF(QPointF(0, 0), tamano));
    // Activating the layout computes the plot area and label positions before rendering. Without
    // it the chart would be drawn unlaid.
    chart->layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), tamano));
    // The chart keeps its 960×600 proportions inside destino and is centred rather than stretched.
    scene.render(&painter, destino, scene.sceneRect(), Qt::KeepAspectRatio);
}

QImage imagenGrafica(const DatosGrafica& d, const QString& titulo, QSize tamano)
{
    QImage img(tamano, QImage::Format_ARGB32_Premultiplied);
    // The fill gives areas the chart does not cover a white background instead of leftover memory.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    pintarGrafica(d, titulo, p, QRectF(QPointF(0, 0), tamano));
    p.end();
    return img;
}

namespace {

[[noreturn]] void falla(const QString& ruta, const QString& detalle)
{
    throw Error(QStringLiteral("No se pudo guardar la gráfica en %1: %2").arg(ruta, detalle));
}

// Writes through a QSaveFile: the file is replaced only when complete.
template <typename F>
void escribir(const QString& ruta, F&& pintar)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. Any failure
    // before that throws, and the unfinished file is discarded.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        falla(ruta, archivo.errorString());
    if (!pintar(archivo))
        falla(ruta, QStringLiteral("no se pudo dibujar"));
    if (!archivo.commit())
        falla(ruta, archivo.errorString());
}

}  // namespace

void guardarGraficaPng(const DatosGrafica& d, const QString& titulo, const QString& ruta)
{
    escribir(ruta, [&](QIODevice& dev) { return imagenGrafica(d, titulo).save(&dev, "PNG"); });
}

void guardarGraficaSvg(const DatosGrafica& d, const QString& titulo, const QString& ruta)
{
    escribir(ruta, [&](QIODevice& dev) {
        QSvgGenerator svg;
        svg.setOutputDevice(&dev);
        // Size and view box match the drawing size, so SVG units equal the chart's layout pixels.
        svg.setSize(kTamanoGrafica);
        svg.setViewBox(QRect(QPoint(0, 0), kTamanoGrafica));
        svg.setTitle(d.nombre);
        QPainter p;
        if (!p.begin(&svg))
            return false;
        pintarGrafica(d, titulo, p, QRectF(QPointF(0, 0), kTamanoGrafica));
        // The painter's end result is reported as success or failure to the save helper.
        return p.end();
    });
}

void guardarGraficaPdf(const DatosGrafica& d, const QString& titulo, const QString& ruta)
{
    escribir(ruta, [&](QIODevice& dev) {
        QPdfWriter pdf(&dev);
        pdf.setTitle(d.nombre);
        pdf.setPageSize(QPageSize(QPageSize::Letter));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        // The destination is the paintable rectangle in device pixels at the writer's resolution,
        // starting at 0,0 because the painter already sits inside the 12.7 mm margins.
        pintarGrafica(d, titulo, p, QRectF(QPointF(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size()));
        return p.end();
    });
}

void guardarGrafica(const DatosGrafica& d, const QString& titulo, const QString& ruta)
{
    // The suffix is lower-cased, so "Chart.PNG" is accepted. A path with no suffix is refused with
    // an empty extension in the message.
    const QString ext = QFileInfo(ruta).suffix().toLower();
    if (ext == QLatin1String("png"))
        guardarGraficaPng(d, titulo, ruta);
    else if (ext == QLatin1String("svg"))
        guardarGraficaSvg(d, titulo, ruta);
    else if (ext == QLatin1String("pdf"))
        guardarGraficaPdf(d, titulo, ruta);
    else
        throw Error(QStringLiteral("No se puede guardar la gráfica como \"%1\": elija PNG, SVG o PDF.").arg(ext));
}

void imprimirGraficas(const QList<DatosGrafica>& graficas, const QString& titulo, QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        throw Error(QStringLiteral("No se pudo iniciar la impresión."));
    // The printable area is read once and used for every page, so the printer must be fully set up
    // before the call.
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    for (qsizetype i = 0; i < graficas.size(); ++i) {
        // A new page is started before every chart except the first, so N charts fill N pages.
        if (i > 0)
            printer.newPage();
        pintarGrafica(graficas[i], titulo, p, QRectF(QPointF(0, 0), area.size()));
    }
    p.end();
}

}  // namespace cribanel
