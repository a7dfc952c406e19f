// The main window's "Guardar informe" button, beside "Gráficas": the one-file report of the rows shown
// and their summary.
#include "tfbase.h"

#include "icons.h"

#include "grid/datagrid.h"
#include "informe/libroinforme.h"
#include "informe/pdfinforme.h"
#include "filter/fechas.h"
#include "output/export/writers.h"
#include "ui/uiservices.h"

#include <QFileInfo>
#include <QFrame>
#include <QToolButton>

namespace cribanel {

// The tool button takes the action through setDefaultAction, so enabling or disabling
// GuardarInforme1 also enables or disables SpeedButton6.
void TFBase::buildInforme()
{
    GuardarInforme1 = new QAction(icons::guardar(), QStringLiteral("Guardar informe"), this);
    GuardarInforme1->setObjectName(QStringLiteral("GuardarInforme1"));
    GuardarInforme1->setToolTip(QStringLiteral("Guardar informe (libro XLSX o PDF con tablas y gráficas)"));
    GuardarInforme1->setEnabled(false);  // until a run completes
    SpeedButton6 = new QToolButton(Panel1);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setGeometry(143, 7, 38, 36);
    SpeedButton6->setIconSize(QSize(32, 32));
    SpeedButton6->setDefaultAction(GuardarInforme1);
    connect(GuardarInforme1, &QAction::triggered, this, [this] { guarded(this, [this] { GuardarInforme1Click(); }); });
    // New rows make the summary tables those of other rows.
    connect(&m_QAlumnos, &DataSet::reset, this, [this] {
        // While resumenEnCurso() is true, resets are ignored. Otherwise the first reset clears the
        // flag and refreshes the commands. Later resets do nothing until graficasTrasResumir sets
        // the flag again.
        if (!resumenEnCurso() && m_informeVigente) {
            m_informeVigente = false;
            actualizarComandos();
        }
    });
}

void TFBase::GuardarInforme1Click()
{
    // Returns quietly when the engine is busy or the summary no longer matches the shown rows.
    if (engineBusy() || !m_informeVigente)
        return;
    SaveRequest r;
    r.fileName = QStringLiteral("informe.xlsx");
    r.filter = QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx|Documento PDF (*.pdf)|*.pdf");
    // Choosing the second filter entry (PDF) gives the proposed name the extension pdf, and any
    // other entry gives xlsx. For example, informe.xlsx becomes informe.pdf.
    r.onTypeChange = [](SaveRequest& q) {
        q.fileName = replaceExtension(q.fileName, q.filterIndex == 2 ? QStringLiteral("pdf") : QStringLiteral("xlsx"));
    };
    if (!ui().saveFile(this, r))
        return;
    // The grid's current view rows; the unique_ptr keeps them alive while the writer runs, since c
    // holds only the raw pointer.
    const std::unique_ptr<RowSource> alumnos = cxGrid1->viewRows();
    const ContenidoInforme c{caption(), fechas::ahora().date(), alumnos.get(),
                             {&TablaAutorizaciones, &TablaServicios, &TablaResumen, &TablaEdadEscolaridad}};
    // The writer is chosen from the suffix of the final name, not from the selected filter, and
    // the comparison ignores case. So "INFORME.PDF" gives a PDF and any other suffix gives a
    // workbook.
    if (QFileInfo(r.fileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        escribirPdfInforme(c, r.fileName);
    else
        escribirLibroInforme(c, r.fileName);
}

}  // namespace cribanel
