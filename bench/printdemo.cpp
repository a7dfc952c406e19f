// print-demo DBDIR OUTDIR: the program's windows on a demo database (made by
// make-demo-db), every campus selected over the whole period, "filtrar" and
// "Resumir" pressed, then the "Servicios", "Edad y Escolaridad" and "Alumnos"
// tabs printed through the print command, as they open and fitted to the page
// width; the preview saves each report as PDF in OUTDIR.
#include "common/demosession.h"
#include "grid/datagrid.h"
#include "ui/uiservices.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"
#include "output/print.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

using namespace cribanel;

namespace {

class DemoUi : public UiServices {
public:
    QString pdf;
    int orientation = 0;
    bool fit = false;
    void message(QWidget*, const QString& t) override { std::printf("message: %s\n", qPrintable(t)); }
    void warning(QWidget*, const QString& t) override { std::printf("warning: %s\n", qPrintable(t)); }
    void error(QWidget*, const QString& t) override { std::printf("error: %s\n", qPrintable(t)); }
    bool question(QWidget*, const QString&) override { return true; }
    QString openFile(QWidget*, const QString&) override { return QString(); }
    bool saveFile(QWidget*, SaveRequest&) override { return false; }
    QString password(QWidget*, const QString&) override { return QString(); }
    int execDialog(QDialog* d) override
    {
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            opts->setOrientacionElegida(orientation);
            opts->ChkAjustar->setChecked(fit);
            opts->ChkRepetir->setChecked(fit);
            return QDialog::Accepted;
        }
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            std::printf("%s: %d pages\n", qPrintable(pdf), preview->pageCount());
            preview->savePdfTo(pdf);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: print-demo DIRECTORIO_BD DIRECTORIO_SALIDA\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir programDir;
    const QString problem = test::prepareProgramDir(QString::fromLocal8Bit(argv[1]), programDir.path());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }

    DemoUi ui;
    setUi(&ui);
    int rc = 0;
    {
        const auto v = crearVentanas(programDir.path());
        TFBase& base = *v->FBase;
        if (!test::filterAndSummarise(*v))
            rc = 1;
        std::printf("caption: %s, %d student rows\n", qPrintable(base.windowTitle()), base.cxGrid1->viewRowCount());
        std::printf("Servicios: %d rows, Edad y Escolaridad: %d rows\n", base.cxGrid3->viewRowCount(),
                    base.cxGrid5->viewRowCount());
        ReportLink link;
        const GridRows rows = filasDeGrids([&base](int page) { return base.gridOfPage(page); });
        ui.pdf = out.filePath(QStringLiteral("demo-servicios.pdf"));
        Imprimir1Click(&base, link, 2, base.windowTitle(), rows);
        ui.pdf = out.filePath(QStringLiteral("demo-edad.pdf"));
        ui.orientation = 1;
        Imprimir1Click(&base, link, 4, base.windowTitle(), rows);
        ui.pdf = out.filePath(QStringLiteral("demo-alumnos.pdf"));
        ui.orientation = 0;
        Imprimir1Click(&base, link, 0, base.windowTitle(), rows);
        // Fitted to the page width, the key column repeated where columns still flow.
        ui.fit = true;
        ui.pdf = out.filePath(QStringLiteral("demo-servicios-ajustado.pdf"));
        Imprimir1Click(&base, link, 2, base.windowTitle(), rows);
        ui.pdf = out.filePath(QStringLiteral("demo-alumnos-ajustado.pdf"));
        ui.orientation = 1;
        Imprimir1Click(&base, link, 0, base.windowTitle(), rows);
    }
    setUi(nullptr);
    return rc;
}
