/*
 * Maps main-window tab indexes to report titles and runs the print flow. Imprimir1Click asks for
 * orientation and paper; imprimirGrid then loads the tab's rows and page settings into the shared
 * ReportLink and shows the preview.
 */
#include "print.h"

#include "ui/uiservices.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"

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

bool imprimirGrid(QWidget* parent, ReportLink& link, int activePage, const QString& caption, const GridRows& rows,
                  TOrientacion orientacion, TTamHoja tam)
{
    // The tabs without a grid have nothing to print; the command is disabled there.
    if (!tieneGrid(activePage))
        return false;
    const QString title = prefijoTitulo(activePage) + caption;
    // An empty GridRows gives no rows; otherwise the tab's row source passes into shared ownership
    // by the link.
    link.setComponent(std::shared_ptr<const RowSource>(rows ? rows(activePage) : nullptr));
    link.setOrientation(orientacion == OHVertical ? QPageLayout::Portrait : QPageLayout::Landscape);
    // Margins are in microns: 12700 is 12.7 mm, and index 1 gets 30000, 30 mm.
    link.setMargin(3, 12700);
    link.setMargin(0, 12700);
    link.setMargin(2, 12700);
    link.setMargin(1, 30000);
    link.setPaper(tam == THCarta ? kPaperLetter : kPaperLegal);
    link.setTitleText(title);

    {
        // Scoped so the preview and its layout are destroyed before the rows are released below.
        TReportPreview preview(link, parent);
        ui().execDialog(&preview);
    }
    // The rows were taken for this print only; the next print takes them again.
    link.setComponent(nullptr);
    return true;
}

void Imprimir1Click(QWidget* parent, ReportLink& link, int activePage, const QString& caption, const GridRows& rows)
{
    if (!tieneGrid(activePage))
        return;
    auto dialog = std::make_unique<TFPreImpresionVista>(parent);
    if (ui().execDialog(dialog.get()) == QDialog::Accepted) {
        // A choice of 0 means landscape or Letter; any other value gives portrait or Legal.
        const TOrientacion orientacion = dialog->orientacionElegida() == 0 ? OHHorizontal : OHVertical;
        const TTamHoja tam = dialog->tamanoElegido() == 0 ? THCarta : THOficio;
        imprimirGrid(parent, link, activePage, caption, rows, orientacion, tam);
    }
}

}  // namespace cribanel
