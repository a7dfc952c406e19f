#include "print.h"

#include "ui/uiservices.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"
#include "output/printreport.h"

namespace cribanel {

bool tieneGrid(int pageIndex) { return pageIndex >= 0 && pageIndex <= 4; }

QString prefijoTitulo(int pageIndex)
{
    switch (pageIndex) {
    case 0: return QStringLiteral("Alumnos ");
    case 1: return QStringLiteral("Autorizaciones ");
    case 2: return QStringLiteral("Servicios ");
    case 3: return QStringLiteral("Resumen ");
    case 4: return QStringLiteral("Edad y escolaridad ");
    default: return QString();
    }
}

namespace {

// What every print sets on the link: title, orientation, margins and paper.
void prepararLink(ReportLink& link, int activePage, const QString& caption, TOrientacion orientacion, TTamHoja tam)
{
    link.setOrientation(orientacion == OHVertical ? QPageLayout::Portrait : QPageLayout::Landscape);
    link.setMargin(3, 12700);
    link.setMargin(0, 12700);
    link.setMargin(2, 12700);
    link.setMargin(1, 30000);
    link.setPaper(tam == THCarta ? kPaperLetter : kPaperLegal);
    link.setTitleText(prefijoTitulo(activePage) + caption);
}

TOrientacion orientacionDe(const OpcionesImpresion& o) { return o.orientacion == 0 ? OHHorizontal : OHVertical; }
TTamHoja tamanoDe(const OpcionesImpresion& o) { return o.tamano == 0 ? THCarta : THOficio; }

void guardarOpciones(PageSetup& page, const OpcionesImpresion& o)
{
    page.fitToWidth = o.ajustar;
    page.repeatKeyColumns = o.repetirClaves;
    page.keyColumns = o.columnasClave;
}

void mostrarReporte(QWidget* parent, ReportLink& link, int activePage, const QString& caption,
                    std::shared_ptr<const RowSource> rows, TOrientacion orientacion, TTamHoja tam)
{
    link.setComponent(std::move(rows));
    prepararLink(link, activePage, caption, orientacion, tam);
    {
        TReportPreview preview(link, parent);
        ui().execDialog(&preview);
    }
    // The rows were taken for this print only; the next print takes them again.
    link.setComponent(nullptr);
}

}  // namespace

bool imprimirGrid(QWidget* parent, ReportLink& link, int activePage, const QString& caption, const GridRows& rows,
                  TOrientacion orientacion, TTamHoja tam)
{
    // The tabs without a grid have nothing to print; the command is disabled there.
    if (!tieneGrid(activePage))
        return false;
    mostrarReporte(parent, link, activePage, caption, std::shared_ptr<const RowSource>(rows ? rows(activePage) : nullptr),
                   orientacion, tam);
    return true;
}

void Imprimir1Click(QWidget* parent, ReportLink& link, int activePage, const QString& caption, const GridRows& rows)
{
    if (!tieneGrid(activePage))
        return;
    // The grid's rows are read once: when the dialog first shows the scale, or to print.
    std::shared_ptr<const RowSource> filas;
    bool leidas = false;
    const auto filasDelGrid = [&] {
        if (!leidas) {
            filas = std::shared_ptr<const RowSource>(rows ? rows(activePage) : nullptr);
            leidas = true;
        }
        return filas;
    };
    auto dialog = std::make_unique<TFPreImpresionVista>(parent);
    // Orientation and paper open as "Horizontal" and "Carta"; the fit and the
    // key columns as the last print left them.
    OpcionesImpresion inicial;
    inicial.ajustar = link.settings.page.fitToWidth;
    inicial.repetirClaves = link.settings.page.repeatKeyColumns;
    inicial.columnasClave = link.settings.page.keyColumns;
    dialog->setOpciones(inicial);
    dialog->setCalculoEscala([&](const OpcionesImpresion& o) {
        ReportLink prueba = link;
        prepararLink(prueba, activePage, caption, orientacionDe(o), tamanoDe(o));
        guardarOpciones(prueba.settings.page, o);
        const std::shared_ptr<const RowSource> f = filasDelGrid();
        return scaleDescription(ReportLayout(prueba.settings, f.get()));
    });
    if (ui().execDialog(dialog.get()) == QDialog::Accepted) {
        const OpcionesImpresion o = dialog->opciones();
        guardarOpciones(link.settings.page, o);
        mostrarReporte(parent, link, activePage, caption, filasDelGrid(), orientacionDe(o), tamanoDe(o));
    }
}

}  // namespace cribanel
