// print-sample OUTDIR: renders the "Servicios" and "Edad y Escolaridad" reports
// of made-up summary rows through the print command (dialog answered with the
// defaults, preview saved as PDF), for a look at the printed pages.
#include "ui/uiservices.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"
#include "output/print.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

using namespace cribanel;

namespace {

// Keeps every row as strings in memory. text uses value(c), so a row shorter than the column list
// yields empty text for the missing cells.
class TableRows : public RowSource {
public:
    QList<ExportColumn> cols;
    QList<QStringList> rows;
    QList<ExportColumn> columns() const override { return cols; }
    int rowCount() const override { return int(rows.size()); }
    QString text(int r, int c) const override { return rows.at(r).value(c); }
    QVariant value(int r, int c) const override { return text(r, c); }
};

// Builds 19 columns and 70 rows: twelve fixed cells per row followed by seven age bands.
std::unique_ptr<RowSource> servicios()
{
    auto t = std::make_unique<TableRows>();
    const QStringList names = {"TipoCurso", "TipoServicio", "Servicio", "CCurso", "Curso", "Area", "CEspecialidad",
                               "Especialidad", "Grupos", "NAlumnos", "Hombres", "Mujeres", "18oMenos", "19-24",
                               "25-34", "35-44", "45-54", "55-64", "65oMas"};
    for (const QString& n : names) {
        // A column is Integer when its name starts with a digit, as the age bands "18oMenos" to
        // "55-64" do, or is one of the listed count and type columns. "65oMas" has to be named
        // because it starts with a letter.
        ExportColumn c{n, n.at(0).isDigit() || n == "Grupos" || n == "NAlumnos" || n == "Hombres" || n == "Mujeres"
                              || n == "TipoCurso" || n == "TipoServicio" || n == "65oMas"
                          ? FieldType::Integer
                          : FieldType::Text,
                       0};
        if (n == "Curso") c.width = 259;
        if (n == "Area") c.width = 172;
        if (n == "Especialidad") c.width = 212;
        t->cols.append(c);
    }
    const QStringList servicio = {"TRADICIONAL", "EBC", "ROCOTRAD", "ROCBOEBC", "CAE", "CE"};
    const QStringList cursos = {"SOLDADURA POR ARCO ELÉCTRICO", "COCINA MEXICANA TRADICIONAL",
                                "INSTALACIONES ELÉCTRICAS RESIDENCIALES", "CORTE Y CONFECCIÓN DE PRENDAS DE VESTIR",
                                "MANTENIMIENTO DE EQUIPO DE CÓMPUTO", "ESTILISMO Y BIENESTAR PERSONAL",
                                "ASISTENCIA EJECUTIVA", "CARPINTERÍA Y EBANISTERÍA"};
    const QStringList areas = {"METALMECÁNICA", "ALIMENTOS Y BEBIDAS", "ELECTRICIDAD", "VESTIDO Y TEXTIL",
                               "INFORMÁTICA", "SERVICIOS PERSONALES", "ADMINISTRACIÓN", "MADERA"};
    // The course data cycles every 8 rows and the service type every 6. For example, i = 9 gives k
    // = 1 and tipo = 3, so TipoCurso is 4, TipoServicio 4, Servicio ROCBOEBC and CCurso
    // "EBC-ALI-110".
    for (int i = 0; i < 70; ++i) {
        const int k = i % 8, tipo = i % 6;
        QStringList r;
        r << QString::number(tipo < 2 ? 2 : tipo < 4 ? 4 : 1) << QString::number(tipo + 1) << servicio.at(tipo)
          << QStringLiteral("%1-%2-%3").arg(tipo % 2 ? "EBC" : "CCO").arg(areas.at(k).left(3)).arg(101 + i)
          << cursos.at(k) << areas.at(k) << QStringLiteral("ESP%1").arg(10 + k) << QStringLiteral("TÉCNICO EN ") + areas.at(k)
          << QString::number(1 + i % 4) << QString::number(12 + i % 20) << QString::number(4 + i % 9)
          << QString::number(8 + i % 11);
        // A cell is left empty when (i + b) is a multiple of 5; otherwise it gets (i * (b + 3)) %
        // 9. For example, i = 1, b = 0 gives 3.
        for (int b = 0; b < 7; ++b)
            r << ((i + b) % 5 ? QString::number((i * (b + 3)) % 9) : QString());
        t->rows.append(r);
    }
    return t;
}

// One Text label column plus twelve Integer columns, in female and male pairs, over sixteen rows.
std::unique_ptr<RowSource> edadEscolaridad()
{
    auto t = std::make_unique<TableRows>();
    t->cols.append({QStringLiteral("Caracteristicas"), FieldType::Text, 0});
    for (const char* n : {"Insc_F", "Insc_M", "Curso_F", "Curso_M", "Acre_F", "Acre_M", "NoAcre_F", "NoAcre_M",
                          "Baja_F", "Baja_M", "Beca_F", "Beca_M"})
        t->cols.append({QString::fromLatin1(n), FieldType::Integer, 0});
    const QStringList labels = {"<14", "15-18", "19-24", "25-34", "35>", "TOTAL", "Prim I", "Prim C",
                                "Secun I", "Secun C", "MedSup I", "MEdSup C", "Super I", "Super C", "Posgrado", "TOTAL"};
    for (int i = 0; i < labels.size(); ++i) {
        QStringList r{labels.at(i)};
        for (int c = 1; c <= 12; ++c)
            r << QString::number(labels.at(i) == "TOTAL" ? 400 + c * 13 : (i * 17 + c * 5) % 60);
        t->rows.append(r);
    }
    return t;
}

// options and paper start at -1, which leaves the dialog's own defaults. main sets options before
// the second print only.
class SavingUi : public UiServices {
public:
    QString pdf;
    int options = -1, paper = -1;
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
            // Each choice is applied only when set, so the first report prints with whatever the
            // dialog chose itself.
            if (options >= 0) opts->setOrientacionElegida(options);
            if (paper >= 0) opts->setTamanoElegido(paper);
            return QDialog::Accepted;
        }
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            std::printf("%s: %d pages\n", qPrintable(pdf), preview->pageCount());
            preview->savePdfTo(pdf);
            // The page as the preview shows it on screen.
            preview->setZoom(100);
            // The image is written next to the PDF, with "-preview.png" in place of ".pdf" in the
            // name.
            preview->pageImage().save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral("-preview.png")));
            // The whole preview window, at "page width".
            preview->setZoom(TReportPreview::ZoomPageWidth);
            preview->resize(1000, 700);
            // The window is shown and events processed so that the page-width layout is done
            // before grab(). It is hidden again before the dialog counts as accepted.
            preview->show();
            QApplication::processEvents();
            preview->grab().save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral("-window.png")));
            preview->hide();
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
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    SavingUi ui;
    setUi(&ui);
    ReportLink link;
    const QString caption = QStringLiteral("Inscritos en 01/02/2018-28/02/2018");
    // Page 2 gets the Servicios rows and any other page, such as 4, the age table. Each call
    // builds a new source.
    const GridRows rows = [](int page) { return page == 2 ? servicios() : edadEscolaridad(); };
    ui.pdf = out.filePath(QStringLiteral("servicios.pdf"));
    // There is no main window here, so the print command gets no parent widget.
    Imprimir1Click(nullptr, link, 2, caption, rows);
    ui.pdf = out.filePath(QStringLiteral("edad.pdf"));
    ui.options = 1;  // Vertical
    Imprimir1Click(nullptr, link, 4, caption, rows);
    setUi(nullptr);
    return 0;
}
