/*
 * A top-level window that shows each chart of m_graficas in its own tab as a QChartView, above a
 * row of three buttons. Tabs are added in the order of m_graficas, so the current tab's index also
 * picks the chart that copy, save and print use. mostrar and limpiar keep the list, the title and
 * the tabs in step, then call habilitar, which enables the buttons only while there are charts.
 */
#include "ventanagraficas.h"

#include "graficas.h"
#include "ui/uiservices.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cribanel {

VentanaGraficas::VentanaGraficas(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FGraficas"));
    setWindowTitle(QStringLiteral("Gráficas"));
    resize(900, 620);
    auto* layout = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    // Builds one button on the bar; a click runs the given member function through guarded.
    auto boton = [this, barra](const char* nombre, const QString& texto, void (VentanaGraficas::*accion)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(nombre));
        b->setText(texto);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, accion] { guarded(this, [this, accion] { (this->*accion)(); }); });
        barra->addWidget(b);
        return b;
    };
    botonCopiar = boton("botonCopiar", QStringLiteral("Copiar imagen"), &VentanaGraficas::copiarImagen);
    botonGuardar = boton("botonGuardar", QStringLiteral("Guardar gráfica..."), &VentanaGraficas::guardarGrafica);
    botonImprimir = boton("botonImprimir", QStringLiteral("Imprimir..."), &VentanaGraficas::imprimir);
    barra->addStretch(1);
    layout->addLayout(barra);
    pestanas = new QTabWidget(this);
    pestanas->setObjectName(QStringLiteral("pestanas"));
    layout->addWidget(pestanas, 1);
    habilitar();
}

void VentanaGraficas::mostrar(const QList<DatosGrafica>& graficas, const QString& titulo)
{
    // The current tab is kept across the refresh when it still exists: with tab 2 selected and
    // three new charts, tab 2 stays current; with a single new chart, the first tab added remains
    // current.
    const int actual = pestanas->currentIndex();
    // limpiar empties m_graficas and m_titulo too, so they are set only after it.
    limpiar();
    m_graficas = graficas;
    m_titulo = titulo;
    for (const DatosGrafica& d : graficas) {
        // The view takes the chart built by crearGrafica as its own.
        auto* vista = new QChartView(crearGrafica(d, titulo));
        vista->setRenderHint(QPainter::Antialiasing);
        pestanas->addTab(vista, d.nombre);
    }
    if (actual >= 0 && actual < pestanas->count())
        pestanas->setCurrentIndex(actual);
    habilitar();
}

void VentanaGraficas::limpiar()
{
    while (pestanas->count() > 0) {
        QWidget* w = pestanas->widget(0);
        // removeTab does not delete the page, so the view and its chart are deleted here.
        pestanas->removeTab(0);
        delete w;
    }
    m_graficas.clear();
    m_titulo.clear();
    habilitar();
}

int VentanaGraficas::graficaActual() const
{
    const int i = pestanas->currentIndex();
    // Gives -1 when no tab is selected or the index lies past the list.
    return i >= 0 && i < m_graficas.size() ? i : -1;
}

void VentanaGraficas::habilitar()
{
    const bool hay = !m_graficas.isEmpty();
    for (QToolButton* b : {botonCopiar, botonGuardar, botonImprimir})
        b->setEnabled(hay);
}

void VentanaGraficas::copiarImagen()
{
    const int i = graficaActual();
    if (i < 0)
        return;
    QGuiApplication::clipboard()->setImage(imagenGrafica(m_graficas[i], m_titulo));
}

void VentanaGraficas::guardarGrafica()
{
    const int i = graficaActual();
    if (i < 0)
        return;
    SaveRequest r;
    r.fileName = m_graficas[i].nombre + QStringLiteral(".png");
    r.filter = QStringLiteral("Imagen PNG|*.png|Dibujo SVG|*.svg|Documento PDF|*.pdf");
    r.filterIndex = 1;
    // filterIndex counts from 1 in the order of the filter; a type change swaps the extension, so
    // "Edades.png" with index 2 becomes "Edades.svg", and a name with no dot, or a dot only at its
    // start, gets the extension appended.
    r.onTypeChange = [](SaveRequest& req) {
        const QString ext = QStringList{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("pdf")}.value(req.filterIndex - 1);
        const int punto = req.fileName.lastIndexOf(u'.');
        if (!ext.isEmpty())
            req.fileName = (punto > 0 ? req.fileName.left(punto) : req.fileName) + QLatin1Char('.') + ext;
    };
    // Nothing is saved when the dialog returns false.
    if (!ui().saveFile(this, r))
        return;
    // The qualified name calls the namespace's free function, not this member.
    cribanel::guardarGrafica(m_graficas[i], m_titulo, r.fileName);
}

void VentanaGraficas::imprimir()
{
    if (m_graficas.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    QPrintPreviewDialog vista(&printer, this);
    vista.setWindowTitle(QStringLiteral("Vista preliminar de las gráficas"));
    // The lambda keeps its own copies, since the preview can ask to paint again while the dialog
    // is open.
    const QList<DatosGrafica> graficas = m_graficas;
    const QString titulo = m_titulo;
    connect(&vista, &QPrintPreviewDialog::paintRequested, &vista,
            [graficas, titulo](QPrinter* p) { guarded(nullptr, [&] { imprimirGraficas(graficas, titulo, *p); }); });
    ui().execDialog(&vista);
}

}  // namespace cribanel
