// Printing the four grids of a demo run (make-demo-db, every campus over
// 2016-2018, "filtrar", "Resumir") through the main window's print command:
// pages across and down for each paper, orientation and choice of the two
// fitting options, and the PDF read back with poppler: every row and column
// on the page it belongs to, once.
#include "common/demosession.h"
#include "common/recordingui.h"
#include "output/pdftext.h"
#include "grid/datagrid.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"
#include "output/print.h"
#include "output/printreport.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace cribanel;

namespace {

// Bit flags that the data table combines with "|". Fit sets the options dialog's ajustar and Keys
// sets repetirClaves, so Fit | Keys is 3 and turns both on, while Plain turns neither on.
enum Options { Plain = 0, Fit = 1, Keys = 2 };

}  // namespace

// Each test drives the main window's print command on one demo session, which initTestCase builds
// once and every case then shares.
class PrintDemoTest : public QObject {
    Q_OBJECT
private slots:
    // Builds the demo database in the temporary directory. A skip here skips every test of the
    // class, because none can run without the demo windows.
    void initTestCase();
    void cleanupTestCase();
    void pagesAcrossAndDown_data();
    void pagesAcrossAndDown();
    void edadFitsOneLetterLandscapePage();

private:
    // What the print command showed: the scale text of the print-options
    // dialog and, from the preview, the layout's figures and its PDF.
    struct Printed {
        // The scale label's text, read while the options dialog is on screen.
        QString scaleShown;
        // The layout's scale as a fraction, so 52 % is 0.52.
        double scale = 0;
        // Bands of columns, rows of pages and total pages, which the tests expect to satisfy pages
        // = across × down.
        int across = 0, down = 0, pages = 0;
        // True only when a PDF path was given and savePdfTo succeeded.
        bool saved = false;
    };
    // Answers the two dialogs of one print run and returns what they showed. An empty pdf path
    // means nothing is saved.
    Printed print(int tab, int ori, int tam, int options, const QString& pdf);

    // Its onDialog callback is replaced on each print call and decides how every dialog opened by
    // the print command is answered.
    test::RecordingUi m_ui;
    // Holds the demo database and grid.pdf. Each read-back case overwrites that file.
    QTemporaryDir m_dir;
    // The demo session's windows, freed in cleanupTestCase.
    std::unique_ptr<Ventanas> m_windows;
};

void PrintDemoTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The generator's path comes from the build's CRIBANEL_BIN_DIR.
    test::DemoRun run = test::startDemoRun(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"), m_dir.path());
    if (!run.skip.isEmpty())
        QSKIP(qPrintable(run.skip));
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    m_windows = std::move(run.windows);
    TFBase& base = *m_windows->FBase;
    // These minimum row counts make sure the grids span many pages, so the page figures in the
    // data table are meaningful.
    QVERIFY(base.cxGrid1->viewRowCount() > 5000);
    QVERIFY(base.cxGrid3->viewRowCount() > 100);
    QVERIFY(base.cxGrid5->viewRowCount() > 10);
}

void PrintDemoTest::cleanupTestCase()
{
    m_windows.reset();
    // Removes the table password variable from the process environment once every test has run.
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
}

PrintDemoTest::Printed PrintDemoTest::print(int tab, int ori, int tam, int options, const QString& pdf)
{
    Printed out;
    // The lambda captures locals by reference, so it may only be called while this print call is
    // still running.
    m_ui.onDialog = [&](QDialog* d) {
        // For the options dialog, the callback fills in the case's choices. columnasClave = 1
        // makes key repetition carry the first column, which is why pagesAcrossAndDown expects
        // column 0 first on the later top-row pages.
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            OpcionesImpresion o;
            o.orientacion = ori;
            o.tamano = tam;
            o.ajustar = options & Fit;
            o.repetirClaves = options & Keys;
            o.columnasClave = 1;
            opts->setOpciones(o);
            opts->show();  // the scale is worked out for the dialog on screen
            out.scaleShown = opts->LblEscala->text();
            opts->hide();
            // Accepting lets the print command go on to the preview.
            return int(QDialog::Accepted);
        }
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            out.scale = preview->layout().scale();
            out.across = preview->layout().bandCount();
            out.down = preview->layout().pageRowCount();
            out.pages = preview->pageCount();
            // The file is written only for the read-back cases.
            if (!pdf.isEmpty())
                out.saved = preview->savePdfTo(pdf);
            return int(QDialog::Accepted);
        }
        // Any other dialog is declined.
        return int(QDialog::Rejected);
    };
    // The tab index picks the grid to print. The data table uses tabs 0, 1, 2 and 4.
    m_windows->FBase->PageControl1->setCurrentIndex(tab);
    m_windows->FBase->Imprimir1Click();
    return out;
}

void PrintDemoTest::pagesAcrossAndDown_data()
{
    // The table has 64 cases: four grids, two orientations, two papers and four option sets. Each
    // case gives the expected scale percentage and the pages across and down. For example, Alumnos
    // on Carta horizontal with Fit expects 52 %, 1 across and 133 down, which is 133 pages.
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("ori");  // 0 Horizontal, 1 Vertical
    QTest::addColumn<int>("tam");  // 0 Carta, 1 Oficio
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("scale");  // percent
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");
    // tab, orientation, paper, options: scale %, pages across, pages down.
    struct Case {
        const char* name;
        int tab, ori, tam, options, scale, across, down;
    };
    const Case cases[] = {
        {"Alumnos Carta horizontal, sin opciones", 0, 0, 0, Plain, 100, 2, 262},
        {"Alumnos Carta horizontal, ajustar", 0, 0, 0, Fit, 52, 1, 133},
        {"Alumnos Carta horizontal, claves", 0, 0, 0, Keys, 100, 3, 262},
        {"Alumnos Carta horizontal, ajustar y claves", 0, 0, 0, Fit | Keys, 52, 1, 133},
        {"Alumnos Carta vertical, sin opciones", 0, 1, 0, Plain, 100, 3, 188},
        {"Alumnos Carta vertical, ajustar", 0, 1, 0, Fit, 50, 2, 93},
        {"Alumnos Carta vertical, claves", 0, 1, 0, Keys, 100, 3, 188},
        {"Alumnos Carta vertical, ajustar y claves", 0, 1, 0, Fit | Keys, 50, 2, 93},
        {"Alumnos Oficio horizontal, sin opciones", 0, 0, 1, Plain, 100, 2, 262},
        {"Alumnos Oficio horizontal, ajustar", 0, 0, 1, Fit, 68, 1, 175},
        {"Alumnos Oficio horizontal, claves", 0, 0, 1, Keys, 100, 2, 262},
        {"Alumnos Oficio horizontal, ajustar y claves", 0, 0, 1, Fit | Keys, 68, 1, 175},
        {"Alumnos Oficio vertical, sin opciones", 0, 1, 1, Plain, 100, 3, 141},
        {"Alumnos Oficio vertical, ajustar", 0, 1, 1, Fit, 50, 2, 70},
        {"Alumnos Oficio vertical, claves", 0, 1, 1, Keys, 100, 3, 141},
        {"Alumnos Oficio vertical, ajustar y claves", 0, 1, 1, Fit | Keys, 50, 2, 70},
        {"Autorizaciones Carta horizontal, sin opciones", 1, 0, 0, Plain, 100, 2, 16},
        {"Autorizaciones Carta horizontal, ajustar", 1, 0, 0, Fit, 62, 1, 10},
        {"Autorizaciones Carta horizontal, claves", 1, 0, 0, Keys, 100, 2, 16},
        {"Autorizaciones Carta horizontal, ajustar y claves", 1, 0, 0, Fit | Keys, 62, 1, 10},
        {"Autorizaciones Carta vertical, sin opciones", 1, 1, 0, Plain, 100, 3, 11},
        {"Autorizaciones Carta vertical, ajustar", 1, 1, 0, Fit, 50, 2, 6},
        {"Autorizaciones Carta vertical, claves", 1, 1, 0, Keys, 100, 3, 11},
        {"Autorizaciones Carta vertical, ajustar y claves", 1, 1, 0, Fit | Keys, 50, 2, 6},
        {"Autorizaciones Oficio horizontal, sin opciones", 1, 0, 1, Plain, 100, 2, 16},
        {"Autorizaciones Oficio horizontal, ajustar", 1, 0, 1, Fit, 81, 1, 12},
        {"Autorizaciones Oficio horizontal, claves", 1, 0, 1, Keys, 100, 2, 16},
        {"Autorizaciones Oficio horizontal, ajustar y claves", 1, 0, 1, Fit | Keys, 81, 1, 12},
        {"Autorizaciones Oficio vertical, sin opciones", 1, 1, 1, Plain, 100, 3, 9},
        {"Autorizaciones Oficio vertical, ajustar", 1, 1, 1, Fit, 50, 2, 5},
        {"Autorizaciones Oficio vertical, claves", 1, 1, 1, Keys, 100, 3, 9},
        {"Autorizaciones Oficio vertical, ajustar y claves", 1, 1, 1, Fit | Keys, 50, 2, 5},
        {"Servicios Carta horizontal, sin opciones", 2, 0, 0, Plain, 100, 2, 8},
        {"Servicios Carta horizontal, ajustar", 2, 0, 0, Fit, 64, 1, 5},
        {"Servicios Carta horizontal, claves", 2, 0, 0, Keys, 100, 2, 8},
        {"Servicios Carta horizontal, ajustar y claves", 2, 0, 0, Fit | Keys, 64, 1, 5},
        {"Servicios Carta vertical, sin opciones", 2, 1, 0, Plain, 100, 3, 6},
        {"Servicios Carta vertical, ajustar", 2, 1, 0, Fit, 50, 2, 3},
        {"Servicios Carta vertical, claves", 2, 1, 0, Keys, 100, 3, 6},
        {"Servicios Carta vertical, ajustar y claves", 2, 1, 0, Fit | Keys, 50, 2, 3},
        {"Servicios Oficio horizontal, sin opciones", 2, 0, 1, Plain, 100, 2, 8},
        {"Servicios Oficio horizontal, ajustar", 2, 0, 1, Fit, 83, 1, 6},
        {"Servicios Oficio horizontal, claves", 2, 0, 1, Keys, 100, 2, 8},
        {"Servicios Oficio horizontal, ajustar y claves", 2, 0, 1, Fit | Keys, 83, 1, 6},
        {"Servicios Oficio vertical, sin opciones", 2, 1, 1, Plain, 100, 3, 4},
        {"Servicios Oficio vertical, ajustar", 2, 1, 1, Fit, 50, 2, 2},
        {"Servicios Oficio vertical, claves", 2, 1, 1, Keys, 100, 3, 4},
        {"Servicios Oficio vertical, ajustar y claves", 2, 1, 1, Fit | Keys, 50, 2, 2},
        {"Edad Carta horizontal, sin opciones", 4, 0, 0, Plain, 100, 1, 1},
        {"Edad Carta horizontal, ajustar", 4, 0, 0, Fit, 100, 1, 1},
        {"Edad Carta horizontal, claves", 4, 0, 0, Keys, 100, 1, 1},
        {"Edad Carta horizontal, ajustar y claves", 4, 0, 0, Fit | Keys, 100, 1, 1},
        {"Edad Carta vertical, sin opciones", 4, 1, 0, Plain, 100, 1, 1},
        {"Edad Carta vertical, ajustar", 4, 1, 0, Fit, 100, 1, 1},
        {"Edad Carta vertical, claves", 4, 1, 0, Keys, 100, 1, 1},
        {"Edad Carta vertical, ajustar y claves", 4, 1, 0, Fit | Keys, 100, 1, 1},
        {"Edad Oficio horizontal, sin opciones", 4, 0, 1, Plain, 100, 1, 1},
        {"Edad Oficio horizontal, ajustar", 4, 0, 1, Fit, 100, 1, 1},
        {"Edad Oficio horizontal, claves", 4, 0, 1, Keys, 100, 1, 1},
        {"Edad Oficio horizontal, ajustar y claves", 4, 0, 1, Fit | Keys, 100, 1, 1},
        {"Edad Oficio vertical, sin opciones", 4, 1, 1, Plain, 100, 1, 1},
        {"Edad Oficio vertical, ajustar", 4, 1, 1, Fit, 100, 1, 1},
        {"Edad Oficio vertical, claves", 4, 1, 1, Keys, 100, 1, 1},
        {"Edad Oficio vertical, ajustar y claves", 4, 1, 1, Fit | Keys, 100, 1, 1},
    };
    for (const Case& c : cases)
        QTest::newRow(c.name) << c.tab << c.ori << c.tam << c.options << c.scale << c.across << c.down;
}

void PrintDemoTest::pagesAcrossAndDown()
{
    QFETCH(int, tab);
    QFETCH(int, ori);
    QFETCH(int, tam);
    QFETCH(int, options);
    QFETCH(int, scale);
    QFETCH(int, across);
    QFETCH(int, down);
    // The student grid's hundreds of pages are read back in one case only.
    const bool readBack = test::havePoppler() && (tab != 0 || (ori == 0 && tam == 0 && options == (Fit | Keys)));
    const QString pdf = readBack ? m_dir.filePath(QStringLiteral("grid.pdf")) : QString();
    const Printed p = print(tab, ori, tam, options, pdf);
    // Comparing one joined string reports scale, across and down together on failure. For example,
    // qRound(0.52 * 100) gives "52 1 x 133".
    QCOMPARE(QStringLiteral("%1 %2 x %3").arg(qRound(p.scale * 100)).arg(p.across).arg(p.down),
             QStringLiteral("%1 %2 x %3").arg(scale).arg(across).arg(down));
    QCOMPARE(p.pages, across * down);
    // The dialog showed the scale the report uses.
    QVERIFY2(p.scaleShown.startsWith(QStringLiteral("Escala: %1 %").arg(scale)), qPrintable(p.scaleShown));
    if (!readBack)
        return;
    QVERIFY(p.saved);

    // The same layout again, to know which rows and columns each page holds.
    TFBase& base = *m_windows->FBase;
    // rows is declared before layout, so it outlives the layout that holds its raw pointer.
    const std::unique_ptr<RowSource> rows = base.gridOfPage(tab)->viewRows();
    // Rebuilds the layout from the settings the print run left behind, so each page's rows and
    // columns can be worked out.
    const ReportLayout layout(base.dxPrinter1Link1.settings, rows.get());
    QCOMPARE(layout.pageCount(), p.pages);
    // Expects one entry per page, because pdfLines drops the empty entry after the final form
    // feed.
    const QList<QStringList> pages = test::pdfLines(pdf);
    QCOMPARE(pages.size(), p.pages);
    QList<int> printedColumns;
    // Counts how many times each row of the view is printed in the first band of columns.
    QVector<int> rowsPrinted(rows->rowCount(), 0);
    for (int page = 0; page < p.pages; ++page) {
        // Title on the top row of pages only, then the headers, the rows and the footer.
        QStringList lines = pages.at(page);
        QVERIFY(!lines.isEmpty());
        // The footer is the last non-empty line. isFooter takes a 1-based page, so page 0 is
        // checked as "1/N".
        const QString footer = lines.takeLast();
        QVERIFY2(test::isFooter(footer, page + 1, p.pages), qPrintable(footer));
        QCOMPARE(lines, test::expectedPageLines(layout, *rows, page));
        // Rows are counted only on pages whose index is a multiple of across. With 2 across, that
        // means pages 0, 2, 4 and so on, so each row is counted once per row of pages and not once
        // per band.
        if (page % p.across == 0) {
            const auto [first, count] = layout.rowsOfPage(page);
            for (int r = first; r < first + count; ++r)
                ++rowsPrinted[r];
        }
        // Only the first `across` pages, the top row, contribute columns. The rows of pages below
        // repeat the same bands.
        if (page >= p.across)
            continue;
        // The pages to the right start with the key column when asked to.
        QList<int> columns = layout.columnsOfPage(page);
        // With Keys, each band after the first repeats column 0. It is dropped here so the column
        // check sees every column only once.
        if (page > 0 && (options & Keys)) {
            QCOMPARE(columns.constFirst(), 0);
            columns.removeFirst();
        }
        printedColumns << columns;
    }
    // Every row once in each band of columns, every column once across.
    QCOMPARE(rowsPrinted, QVector<int>(rows->rowCount(), 1));
    QList<int> all;
    for (int c = 0; c < rows->columns().size(); ++c)
        all << c;
    // The bands, concatenated, must give 0 to n−1 in order, so they are contiguous and never
    // overlap.
    QCOMPARE(printedColumns, all);
}

// This test checks a single print of the age grid and the printer settings it leaves behind.
void PrintDemoTest::edadFitsOneLetterLandscapePage()
{
    // "Horizontal", "Carta", "Ajustar al ancho de la página": one sheet for
    // the signatures, at the scale the dialog shows.
    const Printed p = print(4, 0, 0, Fit, QString());
    QCOMPARE(p.pages, 1);
    // Unlike the prefix check in pagesAcrossAndDown, the whole label must match the layout's
    // rounded scale.
    QCOMPARE(p.scaleShown, QStringLiteral("Escala: %1 %").arg(qRound(p.scale * 100)));
    // The choices made in the dialog must persist in the printer link's settings after printing.
    QCOMPARE(m_windows->FBase->dxPrinter1Link1.settings.page.paperCode, kPaperLetter);
    QCOMPARE(m_windows->FBase->dxPrinter1Link1.settings.page.orientation, QPageLayout::Landscape);
    QVERIFY(m_windows->FBase->dxPrinter1Link1.settings.page.fitToWidth);
}

QTEST_MAIN(PrintDemoTest)
#include "printdemo_test.moc"
