// print-demo DBDIR OUTDIR: the program's windows on a demo database (made by
// make-demo-db), every campus selected over the whole period, "filtrar" and
// "Resumir" pressed, then the "Servicios" and "Edad y Escolaridad" tabs printed
// through the print command; the preview saves each report as PDF in OUTDIR.
#include "app/startup.h"
#include "app/tfbase.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "ui/uiservices.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"
#include "output/print.h"
#include "summary/resumir.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>

using namespace cribanel;

namespace {

// Answers every prompt without a user. Messages go to stdout, questions answer yes, and file and
// password prompts return nothing. Only the print options dialog and the preview are accepted.
class DemoUi : public UiServices {
public:
    // main sets pdf and orientation before each print command, and the next dialogs use them.
    QString pdf;
    int orientation = 0;
    void message(QWidget*, const QString& t) override { std::printf("message: %s\n", qPrintable(t)); }
    void warning(QWidget*, const QString& t) override { std::printf("warning: %s\n", qPrintable(t)); }
    void error(QWidget*, const QString& t) override { std::printf("error: %s\n", qPrintable(t)); }
    bool question(QWidget*, const QString&) override { return true; }
    QString openFile(QWidget*, const QString&) override { return QString(); }
    bool saveFile(QWidget*, SaveRequest&) override { return false; }
    QString password(QWidget*, const QString&) override { return QString(); }
    // The print options dialog is accepted with the chosen orientation. The preview prints its
    // page count and saves its pages to pdf. Any other dialog is rejected.
    int execDialog(QDialog* d) override
    {
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            opts->setOrientacionElegida(orientation);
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
    const QString db = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The table password in the database's .password file reaches the engine through an
    // environment variable. Without the file, none is set.
    QFile pw(db + QStringLiteral("/.password"));
    if (pw.open(QIODevice::ReadOnly))
        qputenv("CRIBANEL_TABLE_PASSWORD", pw.readAll().trimmed());
    QTemporaryDir programDir;
    QFile ini(programDir.filePath(QStringLiteral("velt.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // Writes a small ini in CRLF lines, with the server database path set to db plus a trailing
    // slash. The windows are created from programDir, where it lies.
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n").arg(db).toUtf8());
    ini.close();

    DemoUi ui;
    // This must be set before the windows are created so that every dialog they open goes through
    // ui. It is cleared only after the block that owns the windows ends.
    setUi(&ui);
    int rc = 0;
    {
        const auto v = crearVentanas(programDir.path());
        TFBase& base = *v->FBase;
        TFFiltro& filtro = *v->FFiltro;
        // Every campus row is selected and the period set before Button2 is clicked, the "filtrar"
        // step named in the header.
        filtro.DBGrid1->selectAll();
        filtro.DateTimePicker1->setDate(QDate(2016, 1, 1));
        filtro.DateTimePicker2->setDate(QDate(2018, 12, 31));
        filtro.Button2->click();
        std::printf("caption: %s, %d student rows\n", qPrintable(base.windowTitle()), base.cxGrid1->viewRowCount());
        // "Resumir", as the main window runs it.
        const TablasResumen tablas{&base.TablaAutorizaciones, &base.TablaServicios, &base.TablaResumen,
                                   &base.TablaEdadEscolaridad};
        GridEdadEscolaridad matriz;
        Resumidor resumidor(tablas, matriz);
        // A failed summary sets status 1, but the three print commands still run.
        if (!guarded(&base, [&] { resumidor.Resumir(base.QAlumnos(), ResumirHooks()); }))
            rc = 1;
        std::printf("Servicios: %d rows, Edad y Escolaridad: %d rows\n", base.cxGrid3->viewRowCount(),
                    base.cxGrid5->viewRowCount());
        ReportLink link;
        const GridRows rows = filasDeGrids([&base](int page) { return base.gridOfPage(page); });
        ui.pdf = out.filePath(QStringLiteral("demo-servicios.pdf"));
        // Tab index 2 is Servicios and 4 is Edad y Escolaridad. Orientation 1 applies only to the
        // second and is reset to 0 for the student grid at index 0.
        Imprimir1Click(&base, link, 2, base.windowTitle(), rows);
        ui.pdf = out.filePath(QStringLiteral("demo-edad.pdf"));
        ui.orientation = 1;
        Imprimir1Click(&base, link, 4, base.windowTitle(), rows);
        ui.pdf = out.filePath(QStringLiteral("demo-alumnos.pdf"));
        ui.orientation = 0;
        Imprimir1Click(&base, link, 0, base.windowTitle(), rows);
    }
    setUi(nullptr);
    return rc;
}
