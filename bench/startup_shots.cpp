// startup-shots: starts the program's windows as the program does, selects
// campuses, presses "filtrar" and saves pictures of the screen and of each
// window, for looking at the layout (run under xvfb-run or offscreen).
//
//   startup-shots PROGRAMDIR OUTDIR [CAMPUS ...]
//
// PROGRAMDIR holds velt.ini; the table password comes from
// CRIBANEL_TABLE_PASSWORD as for the program. Without campuses it selects the
// first two of the catalogue.
#include "app/startup.h"
#include "app/tfaboutbox.h"
#include "app/tfbase.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "ui/uiservices.h"
#include "output/export/writers.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {
// Message boxes go to stderr so that nothing modal stops the pictures.
class ConsoleUi : public cribanel::UiServices {
public:
    void message(QWidget*, const QString& t) override { say("mensaje", t); }
    void warning(QWidget*, const QString& t) override { say("aviso", t); }
    void error(QWidget*, const QString& t) override { say("error", t); }
    bool question(QWidget*, const QString& t) override { say("pregunta", t); return false; }
    QString openFile(QWidget*, const QString&) override { return QString(); }
    bool saveFile(QWidget*, cribanel::SaveRequest&) override { return false; }
    QString password(QWidget*, const QString&) override { return QString(); }
    int execDialog(QDialog*) override { return 0; }

private:
    static void say(const char* kind, const QString& t) { std::fprintf(stderr, "[%s] %s\n", kind, qPrintable(t)); }
};
}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "uso: startup-shots PROGRAMDIR OUTDIR [CAMPUS ...]\n");
        return 1;
    }
    const QString outDir = args[2];
    QDir().mkpath(outDir);
    QStringList campuses = args.mid(3);

    auto v = cribanel::crearVentanas(args[1]);
    v->FBase->show();
    v->FFiltro->raise();

    auto save = [&](const QString& name) {
        QApplication::processEvents();
        if (QScreen* s = QGuiApplication::primaryScreen())
            s->grabWindow(0).save(QDir(outDir).filePath(name + QStringLiteral("-screen.png")));
        v->FBase->grab().save(QDir(outDir).filePath(name + QStringLiteral("-main.png")));
        v->FFiltro->grab().save(QDir(outDir).filePath(name + QStringLiteral("-filter.png")));
    };

    QTimer::singleShot(300, &app, [&] {
        save(QStringLiteral("1-start"));
        cribanel::TFFiltro& f = *v->FFiltro;
        const int col = f.QPLanteles.fieldIndex(QStringLiteral("ClaveCorta"));
        if (campuses.isEmpty())
            for (int r = 0; r < qMin(2, f.QPLanteles.rowCount()); ++r)
                campuses << f.QPLanteles.value(r, col).toString();
        for (int r = 0; r < f.QPLanteles.rowCount(); ++r)
            if (campuses.contains(f.QPLanteles.value(r, col).toString()))
                f.DBGrid1->selectionModel()->select(f.DBGrid1->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The demo data spans 2016 to 2018: a period that holds rows.
        f.DateTimePicker1->setDate(QDate(2017, 1, 1));
        f.DateTimePicker2->setDate(QDate(2017, 6, 30));
        f.Button2->click();
        save(QStringLiteral("2-filtered"));
        v->FBase->PageControl1->setCurrentIndex(cribanel::TFBase::PageCodigo);
        save(QStringLiteral("3-codigo"));
        v->FBase->PageControl1->setCurrentIndex(cribanel::TFBase::PageAyuda);
        save(QStringLiteral("4-ayuda"));
        v->FBase->PageControl1->setCurrentIndex(cribanel::TFBase::PageAutorizaciones);
        save(QStringLiteral("5-autorizaciones"));
        // The summary over the same rows, and its three tabs.
        ConsoleUi console;
        cribanel::setUi(&console);
        v->FBase->SpeedButton3->click();
        cribanel::setUi(nullptr);
        // The three tables also as text, for checking numbers by hand.
        cribanel::writeText(*v->FBase->cxGrid2->viewRows(), QDir(outDir).filePath(QStringLiteral("autorizaciones.txt")));
        cribanel::writeText(*v->FBase->cxGrid3->viewRows(), QDir(outDir).filePath(QStringLiteral("servicios.txt")));
        cribanel::writeText(*v->FBase->cxGrid5->viewRows(), QDir(outDir).filePath(QStringLiteral("edad.txt")));
        v->FBase->PageControl1->setCurrentIndex(cribanel::TFBase::PageAutorizaciones);
        save(QStringLiteral("7-resumen-autorizaciones"));
        v->FBase->PageControl1->setCurrentIndex(cribanel::TFBase::PageServicios);
        save(QStringLiteral("8-resumen-servicios"));
        v->FBase->PageControl1->setCurrentIndex(cribanel::TFBase::PageEdadEscolaridad);
        save(QStringLiteral("9-resumen-edad"));
        v->FAboutBox->show();
        QApplication::processEvents();
        v->FAboutBox->grab().save(QDir(outDir).filePath(QStringLiteral("6-about.png")));
        if (QScreen* s = QGuiApplication::primaryScreen())
            s->grabWindow(0).save(QDir(outDir).filePath(QStringLiteral("6-about-screen.png")));
        app.quit();
    });
    return app.exec();
}
