// Printing: the print-options dialog, the print command, the report link and
// the report itself, checked in the PDF that the preview writes (poppler-utils).
#include "common/recordingui.h"
#include "output/pdftext.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"
#include "output/previewsetup.h"
#include "output/print.h"
#include "output/printreport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>

using namespace cribanel;
using cribanel::test::havePoppler;
using cribanel::test::pdfInfo;
using cribanel::test::PdfInfo;
using cribanel::test::run;
using cribanel::test::Word;
using cribanel::test::pdfWords;
using cribanel::test::findWord;

namespace {

// A grid of `rows` rows whose cell (r, c) reads "r<r>c<c>".
class FakeRows : public RowSource {
public:
    // Names each column "Col" plus a two-digit index, so "Col01" can never match inside "Col10" or
    // "Col11" when the tests search the PDF text. Column 1 is typed Integer and the rest Text.
    // Every column gets the same `width`; 0 gives it none, so the layout sizes it from the
    // content. For example, FakeRows(3, 2, 80) gives Col00 Text 80, Col01 Integer 80 and Col02
    // Text 80.
    FakeRows(int columns, int rows, int width = 0) : m_rows(rows)
    {
        for (int c = 0; c < columns; ++c)
            m_columns.append({QStringLiteral("Col%1").arg(c, 2, 10, QLatin1Char('0')),
                              c == 1 ? FieldType::Integer : FieldType::Text, width});
    }
    QList<ExportColumn> columns() const override { return m_columns; }
    int rowCount() const override { return m_rows; }
    // Every read goes through here and is counted in textCalls, so a test can bound how many cells
    // the layout touched. A set `generate` replaces the default "r<row>c<column>" text.
    QString text(int row, int column) const override
    {
        ++textCalls;
        return generate ? generate(row, column) : QStringLiteral("r%1c%2").arg(row).arg(column);
    }
    // Optional override for cell texts; tests set it to plant long values or line breaks in chosen
    // cells.
    std::function<QString(int, int)> generate;
    // Returns the text even for the Integer column, and counts as one more text() call.
    QVariant value(int row, int column) const override { return text(row, column); }
    // Mutable because text() is const. Tests reset it to 0 before the step they want to measure.
    mutable qint64 textCalls = 0;

private:
    QList<ExportColumn> m_columns;
    int m_rows;
};

// The callback ignores the tab index it is given and builds a fresh FakeRows on each call. It
// captures by value, so it stays usable after gridOf returns.
GridRows gridOf(int columns, int rows, int width = 0)
{
    return [=](int) { return std::make_unique<FakeRows>(columns, rows, width); };
}

// The text of every page, laid out.
QStringList pdfPages(const QString& path)
{
    // With "-" as the output, pdftotext writes the text to stdout. "-layout" keeps each line's
    // columns apart with spaces, and a form feed ends each page.
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // The form feed after the last page leaves one blank piece at the end. Dropping it makes the
    // list length equal the page count: "a\fb\f" gives "a", "b", "".
    if (!pages.isEmpty() && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// How many times each word occurs in the whole PDF.
QHash<QString, int> pdfWordCounts(const QString& path)
{
    QHash<QString, int> counts;
    // No "-layout" here, so the text is read in reading order only. Each cell name such as "r3c4"
    // is one word, so its count is how many times that cell was printed.
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const QString& w : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++counts[w];
    return counts;
}


// 72 points per inch over 25.4 mm per inch, about 2.835. For example, the 12.7 mm default margin
// is 36 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// What the preview saw when the print command opened it.
struct PreviewSeen {
    // Number of times a preview dialog opened during the command.
    int shown = 0;
    int pages = 0;
    // A copy of the link's settings taken when the preview opened, after the print command had
    // written its choices into the link.
    ReportSettings settings;
    // Result of savePdfTo; stays false when no path was given.
    bool pdfSaved = false;
};

// Answers the print-options dialog with `ori`/`tam` (or cancels when ori < 0)
// and, in the preview, saves the PDF to `pdf` (when not empty).
void answer(test::RecordingUi& ui, ReportLink& link, PreviewSeen& seen, int ori, int tam, const QString& pdf)
{
    // link and seen are captured by reference, so the caller must keep both alive for as long as
    // ui.onDialog can run. The choices and the path are copied.
    ui.onDialog = [&link, &seen, ori, tam, pdf](QDialog* d) {
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            // A negative orientation cancels the options dialog, so the command must stop before
            // any preview opens.
            if (ori < 0)
                return int(QDialog::Rejected);
            // Item indices as in paperAndOrientation_data: orientation 0 Horizontal, 1 Vertical;
            // size 0 Carta (Letter), 1 Oficio (Legal).
            opts->setOrientacionElegida(ori);
            opts->setTamanoElegido(tam);
            return int(QDialog::Accepted);
        }
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            ++seen.shown;
            seen.pages = preview->pageCount();
            // Read from the link, not the preview, to check what the print command stored there.
            seen.settings = link.settings;
            if (!pdf.isEmpty())
                seen.pdfSaved = preview->savePdfTo(pdf);
            return int(QDialog::Accepted);
        }
        // Any other dialog, such as a print or page-setup dialog, is rejected.
        return int(QDialog::Rejected);
    };
}

}  // namespace

class PrintTest : public QObject {
    Q_OBJECT
private slots:
    // Every PDF the tests write goes into this directory through path(), so a directory that
    // failed to be created fails the whole run here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void dialogLayoutAndDefaults();
    void titlePerTab_data();
    void titlePerTab();
    void cancelLeavesLinkAsItWas();
    void pageSetupPersistsExceptWhatEachPrintSets();
    void pageSetupRefusesUnprintableMargins();
    void paperAndOrientation_data();
    void paperAndOrientation();
    void pagesAcrossAndDown();
    void marginsAndBands();
    void longTextIsCutAtItsColumn();
    void paginationReadsOnlyWhatItShows_data();
    void paginationReadsOnlyWhatItShows();
    void emptyGridAndNoColumns();
    void grayShading();
    void previewNavigatesAndZooms();
    void savePdfAddsSuffixAndReportsErrors();
    void printerPathPrintsARange();
    void noPrinterSaysSo();
    void columnsFlowAndKeysRepeat_data();
    void columnsFlowAndKeysRepeat();
    void fitToWidthScaleShownIsUsed_data();
    void fitToWidthScaleShownIsUsed();
    void widthsFollowTheContent();
    void fitAndKeysPersistInTheLink();
    void bandFieldsSpanishAndWhole_data();
    void bandFieldsSpanishAndWhole();

private:
    // Joins a file name into the temporary directory, which is removed with all its files when the
    // test object is destroyed.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void PrintTest::dialogLayoutAndDefaults()
{
    test::RecordingUi ui;
    ReportLink link;
    // The orientation and size items each options dialog opened with, in order of opening.
    QList<std::pair<int, int>> seenChoices;
    int opened = 0;
    // First command: the user picks "Vertical" and "Oficio"; the second must
    // open with "Horizontal" and "Carta" again, in a new dialog.
    ui.onDialog = [&](QDialog* d) {
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            ++opened;
            seenChoices.append({opts->orientacionElegida(), opts->tamanoElegido()});
            // The checks run inside an immediately invoked void lambda. A failing QCOMPARE does a
            // plain `return;`, which would not compile in this int-returning handler.
            if (opened == 1) {
                [&] {
                    QCOMPARE(opts->windowTitle(), QStringLiteral("Pre impresion Vista"));
                    // Equal minimum and maximum sizes mean the dialog cannot be resized.
                    QCOMPARE(opts->size(), QSize(313, 202));
                    QCOMPARE(opts->minimumSize(), opts->maximumSize());
                    QCOMPARE(opts->font().family(), QStringLiteral("Tahoma"));
                    auto* ori = opts->findChild<QGroupBox*>(QStringLiteral("RGOri"));
                    auto* tam = opts->findChild<QGroupBox*>(QStringLiteral("RGTam"));
                    QVERIFY(ori && tam);
                    QCOMPARE(ori->title(), QStringLiteral("&Orientacion"));
                    QCOMPARE(tam->title(), QStringLiteral("&Tamaño"));
                    QStringList items;
                    for (auto* rb : ori->findChildren<QRadioButton*>())
                        items << rb->text();
                    for (auto* rb : tam->findChildren<QRadioButton*>())
                        items << rb->text();
                    QCOMPARE(items, (QStringList{"Horizontal", "Vertical", "Carta", "Oficio"}));
                    auto* panel = opts->findChild<QWidget*>(QStringLiteral("Panel1"));
                    QVERIFY(panel);
                    QCOMPARE(panel->height(), 49);
                    // A bottom edge of 201 in a 202-pixel-high dialog puts the 49-pixel panel
                    // flush with the bottom.
                    QCOMPARE(panel->geometry().bottom(), 201);
                    QCOMPARE(panel->palette().color(QPalette::Window), QColor(160, 160, 164));
                    auto* ok = panel->findChild<QPushButton*>(QStringLiteral("BitBtn2"));
                    auto* cancel = panel->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
                    QVERIFY(ok && cancel);
                    QCOMPARE(ok->text(), QStringLiteral("Aceptar"));
                    QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
                    QVERIFY(ok->isDefault());
                    // Escape rejects, like the close icon.
                    QTest::keyClick(opts, Qt::Key_Escape);
                    QCOMPARE(opts->result(), int(QDialog::Rejected));
                }();
                // Vertical and Oficio, which the first command must store as portrait Legal.
                opts->setOrientacionElegida(1);
                opts->setTamanoElegido(1);
                return int(QDialog::Accepted);
            }
            // Enter presses "Aceptar", the default button.
            opts->show();
            QTest::keyClick(opts, Qt::Key_Return);
            [&] { QCOMPARE(opts->result(), int(QDialog::Accepted)); }();
            // Returns the dialog's own Accepted result with the choices left untouched.
            return opts->result();  // the defaults
        }
        if (qobject_cast<TReportPreview*>(d))
            return int(QDialog::Accepted);
        return int(QDialog::Rejected);
    };
    // Tab index 2 with three columns and five rows; the parent is null.
    Imprimir1Click(nullptr, link, 2, QStringLiteral("Cribanel"), gridOf(3, 5));
    QCOMPARE(link.settings.page.orientation, QPageLayout::Portrait);
    QCOMPARE(link.settings.page.paperCode, kPaperLegal);
    Imprimir1Click(nullptr, link, 2, QStringLiteral("Cribanel"), gridOf(3, 5));
    QCOMPARE(opened, 2);
    // Both dialogs opened at (0, 0), so the Vertical/Oficio choice from the first command did not
    // carry into the second.
    QCOMPARE(seenChoices, (QList<std::pair<int, int>>{{0, 0}, {0, 0}}));
    // Accepting the defaults gives a landscape Letter page.
    QCOMPARE(link.settings.page.orientation, QPageLayout::Landscape);
    QCOMPARE(link.settings.page.paperCode, kPaperLetter);
    // Every dialog of the command is gone afterwards.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void PrintTest::titlePerTab_data()
{
    // Tabs 0 to 4 have a grid and a title prefix. Tabs 5 and 6 have neither, so the expected title
    // is empty there.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");  // empty: no preview opens
    const QString filter = QStringLiteral("Inscritos en 01/02/2018-28/02/2018");
    QTest::newRow("Alumnos") << 0 << filter << "Alumnos " + filter;
    QTest::newRow("Autorizaciones") << 1 << filter << "Autorizaciones " + filter;
    QTest::newRow("Servicios") << 2 << filter << "Servicios " + filter;
    QTest::newRow("Resumen") << 3 << filter << "Resumen " + filter;
    // The tab's label has a capital E, but the title uses a lower-case "escolaridad".
    QTest::newRow("Edad y Escolaridad, lower-case e") << 4 << filter << "Edad y escolaridad " + filter;
    // Before any filter has run, the caption is a plain word, and it is appended to the prefix as
    // it is.
    QTest::newRow("before any filter run") << 0 << QStringLiteral("Cribanel") << QStringLiteral("Alumnos Cribanel");
    QTest::newRow("Codigo") << 5 << filter << QString();
    QTest::newRow("?") << 6 << filter << QString();
}

void PrintTest::titlePerTab()
{
    QFETCH(int, page);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    test::RecordingUi ui;
    ReportLink link;
    const ReportSettings before = link.settings;
    PreviewSeen seen;
    answer(ui, link, seen, 0, 0, QString());
    int asked = -1;
    // Records which tab the command asked rows for, so a tab without a grid is seen never to ask.
    Imprimir1Click(nullptr, link, page, caption, [&](int p) {
        asked = p;
        return std::make_unique<FakeRows>(2, 3);
    });
    // prefijoTitulo and tieneGrid must agree with the expected title: no prefix, no grid.
    QCOMPARE(prefijoTitulo(page).isEmpty(), title.isEmpty());
    QCOMPARE(tieneGrid(page), !title.isEmpty());
    if (title.isEmpty()) {
        // No grid on these tabs: nothing opens and nothing changes.
        QCOMPARE(ui.dialogsShown.size(), 0);
        QCOMPARE(asked, -1);
        QCOMPARE(link.settings, before);
        // Even called directly with Vertical and Oficio, imprimirGrid returns false on these tabs
        // and leaves the settings as they were.
        QVERIFY(!imprimirGrid(nullptr, link, page, caption, gridOf(2, 3), OHVertical, THOficio));
        QCOMPARE(link.settings, before);
        return;
    }
    QCOMPARE(seen.shown, 1);
    QCOMPARE(asked, page);
    QCOMPARE(seen.settings.title.text, title);
}

void PrintTest::cancelLeavesLinkAsItWas()
{
    test::RecordingUi ui;
    ReportLink link;
    // A 5 mm top margin, in thousandths of a millimetre as the page-setup test shows (10.0 mm
    // stores 10000). An A4 paper and a custom footer make any overwrite visible.
    link.settings.page.marginTop = 5000;
    link.settings.page.paperCode = kPaperA4;
    link.settings.page.footerCenter = QStringLiteral("otro pie");
    link.settings.title.text = QStringLiteral("Anterior");
    auto rows = std::make_shared<FakeRows>(2, 2);
    // The link already holds a grid, which a cancelled command must leave attached.
    link.setComponent(rows);
    const ReportSettings before = link.settings;
    PreviewSeen seen;
    answer(ui, link, seen, -1, 0, QString());
    bool asked = false;
    Imprimir1Click(nullptr, link, 1, QStringLiteral("Cribanel"), [&](int) {
        asked = true;
        return std::make_unique<FakeRows>(1, 1);
    });
    // Only the options dialog was shown; the preview and the rows callback were never reached.
    QCOMPARE(ui.dialogsShown.size(), 1);
    QCOMPARE(seen.shown, 0);
    QVERIFY(!asked);
    QCOMPARE(link.settings, before);
    // Same pointer: the component was not replaced by a new row source.
    QCOMPARE(link.component(), rows.get());
}

void PrintTest::pageSetupPersistsExceptWhatEachPrintSets()
{
    test::RecordingUi ui;
    ReportLink link;
    bool setupDone = false;
    ui.onDialog = [&](QDialog* d) {
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            // Runs page setup only the first time a preview opens.
            if (!setupDone) {
                setupDone = true;
                const int pagesBefore = preview->pageCount();
                [&] { QVERIFY(preview->pageSetup()); }();
                // Legal portrait with small margins holds more rows per page.
                [&] { QVERIFY(preview->pageCount() < pagesBefore); }();
            }
            return int(QDialog::Accepted);
        }
        if (auto* setup = qobject_cast<TPageSetupDialog*>(d)) {
            // The paper combo holds each paper code as item data.
            setup->paper->setCurrentIndex(setup->paper->findData(kPaperLegal));
            setup->portrait->setChecked(true);
            setup->marginTop->setValue(10.0);
            setup->marginLeft->setValue(5.0);
            setup->footerCenter->setText(QStringLiteral("Producto [Page #]"));
            setup->title->setText(QStringLiteral("Otro título"));
            setup->grayShading->setChecked(false);
            // Accepting through accept() lets the dialog's own margin checks decide the result
            // returned.
            setup->accept();
            return setup->result();
        }
        return int(QDialog::Rejected);
    };
    // Calls imprimirGrid directly with Horizontal and Carta, skipping the options dialog.
    imprimirGrid(nullptr, link, 0, QStringLiteral("Cribanel"), gridOf(3, 400), OHHorizontal, THCarta);
    QVERIFY(setupDone);
    QCOMPARE(link.settings.page.paperCode, kPaperLegal);
    // 10.0 mm in the spin box is stored as 10000 thousandths.
    QCOMPARE(link.settings.page.marginTop, 10000);
    QCOMPARE(link.settings.page.footerCenter, QStringLiteral("Producto [Page #]"));
    QCOMPARE(link.settings.title.text, QStringLiteral("Otro título"));
    QVERIFY(!link.settings.page.grayShading);

    // The next print sets rows, orientation, margins, paper and title again;
    // footer texts and shading stay as the user left them.
    PreviewSeen seen;
    // Vertical and Oficio for the second print.
    answer(ui, link, seen, 1, 1, QString());
    Imprimir1Click(nullptr, link, 2, QStringLiteral("Cribanel"), gridOf(3, 4));
    QCOMPARE(seen.shown, 1);
    const PageSetup& ps = seen.settings.page;
    QCOMPARE(ps.orientation, QPageLayout::Portrait);
    QCOMPARE(ps.paperCode, kPaperLegal);
    // Each print resets the margins to 12.7 mm on the left, right and bottom, 30 mm on top, and
    // 6.35 mm header and footer distances. The setup's 5 mm left and 10 mm top are therefore gone.
    QCOMPARE(ps.marginLeft, 12700);
    QCOMPARE(ps.marginRight, 12700);
    QCOMPARE(ps.marginBottom, 12700);
    QCOMPARE(ps.marginTop, 30000);
    QCOMPARE(ps.headerDistance, 6350);
    QCOMPARE(ps.footerDistance, 6350);
    QCOMPARE(ps.footerCenter, QStringLiteral("Producto [Page #]"));
    QVERIFY(!ps.grayShading);
    // Rebuilt from tab 2's prefix and the new caption, replacing the title typed in page setup.
    QCOMPARE(seen.settings.title.text, QStringLiteral("Servicios Cribanel"));
}

void PrintTest::pageSetupRefusesUnprintableMargins()
{
    test::RecordingUi ui;
    ReportSettings s;
    TPageSetupDialog dlg(s);
    // 150 plus 120 mm of side margins together; the dialog refuses to accept and warns once about
    // the margins.
    dlg.marginLeft->setValue(150.0);
    dlg.marginRight->setValue(120.0);
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(ui.texts(QStringLiteral("warning")).size(), 1);
    QVERIFY(ui.texts().constFirst().contains(QStringLiteral("márgenes")));
    dlg.marginLeft->setValue(20.0);
    dlg.marginRight->setValue(20.0);
    // A header distance 1 mm past the top margin would put the header inside the body, so accept
    // is refused with a message about the header.
    dlg.headerDistance->setValue(dlg.marginTop->value() + 1);
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(ui.texts().constLast().contains(QStringLiteral("encabezado")));
    // 5 mm lies under the top margin, so the dialog now accepts.
    dlg.headerDistance->setValue(5.0);
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The accepted 20 mm left margin comes back as 20000.
    QCOMPARE(dlg.settings().page.marginLeft, 20000);
}

void PrintTest::paperAndOrientation_data()
{
    QTest::addColumn<int>("ori");  // RGOri item
    QTest::addColumn<int>("tam");  // RGTam item
    QTest::addColumn<QSizeF>("points");
    // Letter is 612 x 792 points and Legal is 612 x 1008; landscape swaps the two sides.
    QTest::newRow("Horizontal Carta") << 0 << 0 << QSizeF(792, 612);
    QTest::newRow("Vertical Carta") << 1 << 0 << QSizeF(612, 792);
    QTest::newRow("Horizontal Oficio") << 0 << 1 << QSizeF(1008, 612);
    QTest::newRow("Vertical Oficio") << 1 << 1 << QSizeF(612, 1008);
}

void PrintTest::paperAndOrientation()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QFETCH(int, ori);
    QFETCH(int, tam);
    QFETCH(QSizeF, points);
    test::RecordingUi ui;
    ReportLink link;
    // A previous preview left other margins and paper: every print sets them again.
    link.settings.page.marginTop = 2000;
    link.settings.page.marginLeft = 40000;
    link.settings.page.paperCode = kPaperA4;
    const QString pdf = path(QStringLiteral("size-%1-%2.pdf").arg(ori).arg(tam));
    PreviewSeen seen;
    answer(ui, link, seen, ori, tam, pdf);
    // Four columns and 30 rows on tab 2, so the title starts with "Servicios".
    Imprimir1Click(nullptr, link, 2, QStringLiteral("Inscritos"), gridOf(4, 30));
    QVERIFY(seen.pdfSaved);
    QCOMPARE(seen.settings.page.paperCode, tam == 0 ? kPaperLetter : kPaperLegal);
    const PdfInfo info = pdfInfo(pdf);
    QCOMPARE(info.pages, seen.pages);
    // pdfinfo's page size must match within half a point.
    QVERIFY2(qAbs(info.size.width() - points.width()) < 0.5 && qAbs(info.size.height() - points.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(info.size.width()).arg(info.size.height())));

    // The title's top edge sits on the 30 mm top margin, the text's left edge
    // on the 12.7 mm margin, the page numbers in the 6.35 mm footer band.
    const auto words = pdfWords(pdf);
    // pdfWords returns one word list per page.
    QCOMPARE(words.size(), info.pages);
    const Word* title = findWord(words.at(0), QStringLiteral("Servicios"));
    QVERIFY(title);
    // 30 mm is about 85.04 points and 12.7 mm is 36 points. The title's top must fall within 12
    // points below the margin and its left within 5 points right of it.
    const double top = 30.0 * kPointsPerMm, left = 12.7 * kPointsPerMm;
    QVERIFY2(title->box.top() > top && title->box.top() < top + 12, qPrintable(QString::number(title->box.top())));
    QVERIFY2(title->box.left() > left && title->box.left() < left + 5, qPrintable(QString::number(title->box.left())));
    const Word* cell = findWord(words.at(0), QStringLiteral("r0c0"));
    QVERIFY(cell);
    QVERIFY2(cell->box.left() > left && cell->box.left() < left + 5, qPrintable(QString::number(cell->box.left())));
    QVERIFY(cell->box.top() > title->box.bottom());
    // The footer's page number reads "1/N" on the first page.
    const Word* number = findWord(words.at(0), QStringLiteral("1/%1").arg(info.pages));
    QVERIFY(number);
    // The footer band runs from the 12.7 mm bottom margin down to the 6.35 mm footer distance. On
    // portrait Letter that is 756 to 774 points.
    const double bandTop = points.height() - 12.7 * kPointsPerMm, bandBottom = points.height() - 6.35 * kPointsPerMm;
    QVERIFY2(number->box.top() >= bandTop - 0.5 && number->box.bottom() <= bandBottom + 0.5,
             qPrintable(QStringLiteral("%1..%2").arg(number->box.top()).arg(number->box.bottom())));
    // The number ends at the right margin, right-aligned within the last 20 points before it.
    QVERIFY(number->box.right() <= points.width() - left + 0.5);
    QVERIFY(number->box.right() > points.width() - left - 20);
}

void PrintTest::pagesAcrossAndDown()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    test::RecordingUi ui;
    ReportLink link;
    const QString pdf = path(QStringLiteral("wide.pdf"));
    PreviewSeen seen;
    answer(ui, link, seen, 1, 0, pdf);  // portrait Letter: 720 pixels across
    // Twelve columns of 150 pixels: four per page, three pages across.
    Imprimir1Click(nullptr, link, 1, QStringLiteral("Ancho"), gridOf(12, 130, 150));
    QVERIFY(seen.pdfSaved);

    FakeRows rows(12, 130, 150);
    const ReportLayout layout(seen.settings, &rows);
    // One band per page across; the same three bands repeat on each row of pages.
    QCOMPARE(layout.bandCount(), 3);
    QVERIFY(layout.pageRowCount() >= 3);
    QCOMPARE(layout.pageCount(), seen.pages);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), layout.pageCount());
    QCOMPARE(pdfInfo(pdf).pages, layout.pageCount());
    // Pages run across first, then down: page p shows band p % 3 of row of pages p / 3.
    const int total = layout.pageCount();
    int rowsSeen = 0;
    for (int p = 0; p < total; ++p) {
        const QString& text = pages.at(p);
        const QString where = QStringLiteral("page %1").arg(p + 1);
        // Title only on the top row of pages (page 1 and the ones to its right).
        QCOMPARE(text.contains(QStringLiteral("Autorizaciones Ancho")), p < layout.bandCount());
        // Footer: the product line and "N/M".
        QVERIFY2(text.contains(QStringLiteral("TaVrin-FiltroVELT 1.01")), qPrintable(where));
        // Anchored to the end of the page text, so "1/9" cannot match inside "11/9" or "1/90".
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\s%1/%2\\s*$").arg(p + 1).arg(total))),
                 qPrintable(where));
        // Headers of this page's columns on every page, and no others.
        const QList<int> cols = layout.columnsOfPage(p);
        QCOMPARE(cols.size(), 4);
        QCOMPARE(cols.constFirst(), 4 * (p % 3));
        for (int c = 0; c < 12; ++c)
            QCOMPARE(text.contains(QStringLiteral("Col%1").arg(c, 2, 10, QLatin1Char('0'))), cols.contains(c));
        // Its rows, in order.
        const auto [first, count] = layout.rowsOfPage(p);
        if (count > 0) {
            // The trailing space ends the match at the cell's edge, so "r1c1" is never found as
            // the start of "r1c10".
            const int a = int(text.indexOf(QStringLiteral("r%1c%2 ").arg(first).arg(cols.constFirst())));
            const int b = int(text.indexOf(QStringLiteral("r%1c%2 ").arg(first + count - 1).arg(cols.constFirst())));
            QVERIFY2(a >= 0 && b >= a, qPrintable(where));
            // The row after this page's last row must not be on this page.
            QVERIFY(!text.contains(QStringLiteral("r%1c").arg(first + count)));
        }
        // Rows are counted on the first band only, so each row of pages is counted once.
        if (p % 3 == 0)
            rowsSeen += count;
    }
    QCOMPARE(rowsSeen, 130);
    // The last page shows the last row's last columns.
    QVERIFY(pages.constLast().contains(QStringLiteral("r129c11")));
}

void PrintTest::marginsAndBands()
{
    // Header and footer texts live in their bands, whatever the margins.
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    // Unusual 40 mm top and 25 mm bottom margins test that the bands follow the margins, not fixed
    // offsets.
    ReportSettings s;
    s.page.paperCode = kPaperLetter;
    s.page.orientation = QPageLayout::Portrait;
    s.page.marginTop = 40000;
    s.page.marginBottom = 25000;
    s.page.headerCenter = QStringLiteral("Encabezado");
    s.page.footerLeft = QStringLiteral("Pie");
    s.title.text = QStringLiteral("Titulo");
    FakeRows rows(3, 10);
    const ReportLayout layout(s, &rows);
    const QString pdf = path(QStringLiteral("bands.pdf"));
    // writeReportPdf returns an empty string on success, otherwise its error text.
    QCOMPARE(writeReportPdf(layout, pdf), QString());
    const auto words = pdfWords(pdf);
    QCOMPARE(words.size(), 1);
    const Word* header = findWord(words.at(0), QStringLiteral("Encabezado"));
    const Word* footer = findWord(words.at(0), QStringLiteral("Pie"));
    const Word* title = findWord(words.at(0), QStringLiteral("Titulo"));
    QVERIFY(header && footer && title);
    // The header sits between the 6.35 mm header distance and the 40 mm top margin, with half a
    // point of slack.
    QVERIFY(header->box.top() >= 6.35 * kPointsPerMm - 0.5 && header->box.bottom() <= 40.0 * kPointsPerMm + 0.5);
    QVERIFY(title->box.top() >= 40.0 * kPointsPerMm);
    // On a 792-point page, the footer sits between 792 - 25 mm and 792 - 6.35 mm from the top.
    QVERIFY(footer->box.top() >= 792 - 25.0 * kPointsPerMm - 0.5 && footer->box.bottom() <= 792 - 6.35 * kPointsPerMm + 0.5);
    // 306 points is half of Letter's 612-point width.
    QVERIFY(qAbs(header->box.center().x() - 306) < 2);  // centred
}

void PrintTest::longTextIsCutAtItsColumn()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    ReportSettings s;
    FakeRows rows(3, 2, 80);  // 80 pixels: 60 points per column
    rows.generate = [](int r, int c) {
        if (c == 0)
            return r == 0 ? QStringLiteral("INSTALACIONES ELÉCTRICAS RESIDENCIALES") : QStringLiteral("línea\nuno");
        return QStringLiteral("r%1c%2").arg(r).arg(c);
    };
    const QString pdf = path(QStringLiteral("long.pdf"));
    QCOMPARE(writeReportPdf(ReportLayout(s, &rows), pdf), QString());
    const auto words = pdfWords(pdf);
    QCOMPARE(words.size(), 1);
    const Word* next = findWord(words.at(0), QStringLiteral("r0c1"));
    QVERIFY(next);
    // The first column's right edge is 36 + 60 = 96 points.
    const double columnRight = 12.7 * kPointsPerMm + 60;
    QVERIFY(next->box.left() > columnRight);
    bool cut = false;
    for (const Word& w : words.at(0)) {
        // Words on the same line as "r0c1" and left of the column edge belong to the first cell.
        // Each must end within it, and one must end in an ellipsis (U+2026).
        if (w.box.top() > next->box.top() - 1 && w.box.bottom() < next->box.bottom() + 1 && w.box.left() < columnRight) {
            QVERIFY2(w.box.right() <= columnRight, qPrintable(w.text));
            cut = cut || w.text.endsWith(QChar(0x2026));
        }
    }
    QVERIFY(cut);
    // A line break in a cell prints as a blank: rows keep one line each.
    QVERIFY(pdfPages(pdf).constFirst().contains(QStringLiteral("línea uno")));
}

void PrintTest::paginationReadsOnlyWhatItShows_data()
{
    QTest::addColumn<int>("rows");
    // Zero rows checks the empty grid; 100,000 rows checks that layout cost does not grow with the
    // row count.
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("some") << 77;
    QTest::newRow("many") << 100000;
}

void PrintTest::paginationReadsOnlyWhatItShows()
{
    QFETCH(int, rows);
    ReportSettings s;
    s.page.paperCode = kPaperLetter;
    s.page.marginTop = 30000;
    s.title.text = QStringLiteral("Alumnos Cribanel");
    FakeRows src(5, rows);
    const ReportLayout layout(s, &src);
    QVERIFY(src.textCalls <= 5 * 50);  // a sample for the column widths, no more
    // The rows of pages tile the grid: contiguous, in order, none twice.
    int next = 0;
    // rowsOfPage(vr * bandCount) is the first page of row of pages vr, which gives each row of
    // pages' row range once.
    for (int vr = 0; vr < layout.pageRowCount(); ++vr) {
        const auto [first, count] = layout.rowsOfPage(vr * layout.bandCount());
        QCOMPARE(first, next);
        QVERIFY(count >= 0);
        // Only the last row of pages may be empty, as with zero rows, where the one page has a
        // count of 0.
        if (vr < layout.pageRowCount() - 1)
            QVERIFY(count > 0);
        next += count;
    }
    QCOMPARE(next, rows);
    // Drawing a page reads only that page's cells.
    const int last = layout.pageCount() - 1;
    src.textCalls = 0;
    // Rendering at 48 dots per inch keeps the image small; only the read count matters here.
    const QImage image = renderPageImage(layout, last, 48, QDateTime::currentDateTime());
    QVERIFY(!image.isNull());
    // Exactly rows × columns of that page: for 77 rows on one band, the last page's row count
    // times 5.
    QCOMPARE(src.textCalls, qint64(layout.rowsOfPage(last).second) * layout.columnsOfPage(last).size());
}

void PrintTest::emptyGridAndNoColumns()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    ReportSettings s;
    s.title.text = QStringLiteral("Vacio");
    FakeRows empty(3, 0);
    // With zero rows the page still carries the header row, shown by "Col00", and the footer
    // "1/1".
    QCOMPARE(writeReportPdf(ReportLayout(s, &empty), path(QStringLiteral("empty.pdf"))), QString());
    QStringList pages = pdfPages(path(QStringLiteral("empty.pdf")));
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.at(0).contains(QStringLiteral("Col00")));
    QVERIFY(pages.at(0).contains(QStringLiteral("1/1")));
    // No grid linked at all: the title and footer only.
    QCOMPARE(writeReportPdf(ReportLayout(s, nullptr), path(QStringLiteral("none.pdf"))), QString());
    pages = pdfPages(path(QStringLiteral("none.pdf")));
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.at(0).contains(QStringLiteral("Vacio")));
}

void PrintTest::grayShading()
{
    ReportSettings s;
    s.title.text = QStringLiteral("T");
    s.title.color = QColor(255, 0, 0);
    FakeRows rows(2, 3);
    // A point inside the title band, right of its one-letter text.
    const double dpi = 72;
    // At 72 dots per inch, 100 mm and 14 mm round to pixel (283, 40): 100 × 72 / 25.4 ≈ 283.46 and
    // 14 × 72 / 25.4 ≈ 39.69.
    const QPoint probe(qRound(100 * dpi / 25.4), qRound(14 * dpi / 25.4));
    // Gray shading is on by default and turns the red title background into a gray, with equal
    // channels below 250.
    const QColor gray = renderPageImage(ReportLayout(s, &rows), 0, dpi, {}).pixelColor(probe);
    QCOMPARE(gray.red(), gray.green());
    QCOMPARE(gray.green(), gray.blue());
    QVERIFY(gray.red() < 250);
    s.page.grayShading = false;
    const QColor color = renderPageImage(ReportLayout(s, &rows), 0, dpi, {}).pixelColor(probe);
    // With shading off, the exact red shows through.
    QCOMPARE(color, QColor(255, 0, 0));
    // The default title background is silver.
    s = ReportSettings();
    s.title.text = QStringLiteral("T");
    // A fresh ReportSettings without a set color gives a silver (192, 192, 192) title band.
    QCOMPARE(renderPageImage(ReportLayout(s, &rows), 0, dpi, {}).pixelColor(probe), QColor(192, 192, 192));
}

void PrintTest::previewNavigatesAndZooms()
{
    test::RecordingUi ui;
    ReportLink link;
    link.settings.title.text = QStringLiteral("Alumnos Cribanel");
    // 12 columns of 150 pixels and 300 rows make more than 6 pages.
    link.setComponent(std::make_shared<FakeRows>(12, 300, 150));
    TReportPreview preview(link);
    preview.resize(800, 600);
    const int pages = preview.pageCount();
    QCOMPARE(pages, preview.layout().pageCount());
    QVERIFY(pages > 6);
    QCOMPARE(preview.currentPage(), 0);
    const QImage first = preview.pageImage();
    preview.lastPage();
    QCOMPARE(preview.currentPage(), pages - 1);
    QVERIFY(preview.pageImage() != first);
    // nextPage on the last page leaves the current page unchanged.
    preview.nextPage();  // stays on the last page
    QCOMPARE(preview.currentPage(), pages - 1);
    preview.setCurrentPage(2);
    // From page 2, previousPage goes to page 1.
    preview.previousPage();
    QCOMPARE(preview.currentPage(), 1);
    preview.firstPage();
    QCOMPARE(preview.currentPage(), 0);
    // 100 % is the page at 96 dots per inch; zooms stay within 10 % to 300 %.
    preview.setZoom(100);
    // Dividing by 12.5 takes the layout's page size to the 100 % image size described above. The
    // width is compared within 2 pixels.
    const QSizeF page = preview.layout().pageSize() / 12.5;
    QVERIFY(qAbs(preview.pageImage().deviceIndependentSize().width() - page.width()) < 2);
    // Zoom is clamped: 1000 becomes 300.
    preview.setZoom(1000);
    QCOMPARE(preview.zoom(), 300);
    // The whole-page zoom fits the page within the 600-pixel-high preview.
    preview.setZoom(TReportPreview::ZoomWholePage);
    QVERIFY(preview.pageImage().deviceIndependentSize().height() < 600);
    // Navigation and zoom show no messages.
    QCOMPARE(ui.shown.size(), 0);
}

void PrintTest::savePdfAddsSuffixAndReportsErrors()
{
    test::RecordingUi ui;
    ReportLink link;
    link.setComponent(std::make_shared<FakeRows>(2, 5));
    link.settings.title.text = QStringLiteral("Servicios Inscritos en 01/02/2018");
    TReportPreview preview(link);
    QString proposed;
    // The save callback sees the name the preview proposes and can replace it; returning true
    // means the user confirmed.
    ui.onSave = [&](SaveRequest& r) {
        proposed = r.fileName;
        r.fileName = path(QStringLiteral("sin-extension"));
        return true;
    };
    QVERIFY(preview.savePdf());
    // The slashes of the date become hyphens and ".pdf" is appended.
    QCOMPARE(proposed, QStringLiteral("Servicios Inscritos en 01-02-2018.pdf"));
    // A name without a suffix is saved with ".pdf" added.
    QVERIFY(QFile::exists(path(QStringLiteral("sin-extension.pdf"))));
    QCOMPARE(ui.shown.size(), 0);
    // Cancelled: nothing written, nothing said.
    ui.onSave = [](SaveRequest&) { return false; };
    QVERIFY(!preview.savePdf());
    QCOMPARE(ui.shown.size(), 0);
    // A folder that does not exist: a clear message, and the preview stays usable.
    QVERIFY(!preview.savePdfTo(path(QStringLiteral("no/existe/reporte.pdf"))));
    QCOMPARE(ui.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(ui.texts().constFirst().startsWith(QStringLiteral("No se pudo escribir el archivo")));
    // Two columns and five rows make one page, so nextPage stays on page 0.
    preview.nextPage();
    QCOMPARE(preview.currentPage(), 0);
    preview.setZoom(200);
    QCOMPARE(preview.zoom(), 200);
    // At 200 % the rendered page is more than 1500 pixels wide.
    QVERIFY(preview.pageImage().width() > 1500);
}

void PrintTest::printerPathPrintsARange()
{
    // The printer's own path, with Qt's PDF output standing in for a printer.
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    ReportSettings s;
    s.page.paperCode = kPaperLegal;
    s.page.orientation = QPageLayout::Portrait;
    s.title.text = QStringLiteral("Impreso");
    FakeRows rows(2, 200);
    const ReportLayout layout(s, &rows);
    // 200 rows on portrait Legal give at least 3 pages, so a range can start past the first one.
    QVERIFY(layout.pageCount() >= 3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path(QStringLiteral("printer.pdf")));
    // setupPrinter takes paper and orientation from the layout and sets grayscale color mode.
    setupPrinter(printer, layout);
    QCOMPARE(printer.colorMode(), QPrinter::GrayScale);
    // Printing from index 1 writes two pages, so the PDF's first page is the report's page 2.
    QCOMPARE(printReport(printer, layout, 1, 2), QString());
    const PdfInfo info = pdfInfo(path(QStringLiteral("printer.pdf")));
    QCOMPARE(info.pages, 2);
    QVERIFY(qAbs(info.size.width() - 612) < 0.5 && qAbs(info.size.height() - 1008) < 0.5);
    const QStringList pages = pdfPages(path(QStringLiteral("printer.pdf")));
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages.at(0).contains(QStringLiteral("2/%1").arg(layout.pageCount())));
    // The title prints only on the report's first page, which is outside the range.
    QVERIFY(!pages.at(0).contains(QStringLiteral("Impreso")));
    QVERIFY(pages.at(0).contains(QStringLiteral("r%1c0").arg(layout.rowsOfPage(1).first)));
    // The same place on the sheet as in the preview and the PDF: the full page, margins of our own.
    const auto words = pdfWords(path(QStringLiteral("printer.pdf")));
    // value(0) yields an empty list instead of indexing past the end when the PDF has no text.
    const Word* cell = findWord(words.value(0), QStringLiteral("r%1c0").arg(layout.rowsOfPage(1).first));
    QVERIFY(cell);
    const double left = 12.7 * kPointsPerMm;
    // The cell starts within 5 points right of the 36-point margin, as on the preview's PDF.
    QVERIFY2(cell->box.left() > left && cell->box.left() < left + 5, qPrintable(QString::number(cell->box.left())));
}

void PrintTest::noPrinterSaysSo()
{
    // Runs only where no printer is installed.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("a printer is installed here");
    test::RecordingUi ui;
    ReportLink link;
    link.setComponent(std::make_shared<FakeRows>(2, 5));
    TReportPreview preview(link);
    // printPages returns false, shows one warning that names PDF saving as the way out, and opens
    // no print dialog.
    QVERIFY(!preview.printPages());
    QCOMPARE(ui.texts(QStringLiteral("warning")).size(), 1);
    QVERIFY(ui.texts().constFirst().contains(QStringLiteral("No hay ninguna impresora instalada")));
    QVERIFY(ui.texts().constFirst().contains(QStringLiteral("PDF")));
    QCOMPARE(ui.dialogsShown.size(), 0);
}

void PrintTest::columnsFlowAndKeysRepeat_data()
{
    // Twelve columns of 150 pixels on portrait Letter (720 pixels across).
    QTest::addColumn<int>("keys");  // 0: not repeated
    QTest::addColumn<QList<QList<int>>>("bands");
    // Without keys: 4 columns of 150 pixels (600) per page, 3 bands.
    QTest::newRow("no key columns") << 0 << QList<QList<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
    // One key column plus 3 more per page: 0 repeats on bands 2 to 4, and the last band holds only
    // 0, 10 and 11.
    QTest::newRow("one key column")
        << 1 << QList<QList<int>>{{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 10, 11}};
    // Two keys plus 2 more columns per band, so columns 2 to 11 need five bands.
    QTest::newRow("two key columns")
        << 2 << QList<QList<int>>{{0, 1, 2, 3}, {0, 1, 4, 5}, {0, 1, 6, 7}, {0, 1, 8, 9}, {0, 1, 10, 11}};
    // Keys as wide as the page: as many repeat as leave room for one more column.
    QTest::newRow("keys filling the page")
        << 4 << QList<QList<int>>{{0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2, 5}, {0, 1, 2, 6}, {0, 1, 2, 7},
                                  {0, 1, 2, 8}, {0, 1, 2, 9}, {0, 1, 2, 10}, {0, 1, 2, 11}};
}

void PrintTest::columnsFlowAndKeysRepeat()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QFETCH(int, keys);
    QFETCH(QList<QList<int>>, bands);
    ReportSettings s;
    s.page.paperCode = kPaperLetter;
    s.page.orientation = QPageLayout::Portrait;
    // keyColumns is at least 1 even when repeating is off, since a data value of 0 only means no
    // repetition.
    s.page.repeatKeyColumns = keys > 0;
    s.page.keyColumns = qMax(1, keys);
    s.title.text = QStringLiteral("Claves");
    FakeRows rows(12, 90, 150);
    const ReportLayout layout(s, &rows);
    QCOMPARE(layout.bandCount(), bands.size());
    for (int b = 0; b < layout.bandCount(); ++b)
        QCOMPARE(layout.columnsOfPage(b), bands.at(b));
    QVERIFY(layout.pageRowCount() >= 2);
    // On paper: every cell once per band it belongs to, headers on every page.
    const QString pdf = path(QStringLiteral("keys-%1.pdf").arg(keys));
    QCOMPARE(writeReportPdf(layout, pdf), QString());
    const QHash<QString, int> counts = pdfWordCounts(pdf);
    // A header prints on every page of each band holding its column. For one key, Col00 is in 4
    // bands, so it prints 4 × pageRowCount times. Each cell prints once per band.
    for (int c = 0; c < 12; ++c) {
        int inBands = 0;
        for (const QList<int>& band : bands)
            inBands += band.count(c);
        QCOMPARE(counts.value(QStringLiteral("Col%1").arg(c, 2, 10, QLatin1Char('0'))),
                 inBands * layout.pageRowCount());
        for (int r = 0; r < 90; ++r)
            QCOMPARE(counts.value(QStringLiteral("r%1c%2").arg(r).arg(c)), inBands);
    }
    // The title on the top row of pages only.
    QCOMPARE(counts.value(QStringLiteral("Claves")), layout.bandCount());
}

void PrintTest::fitToWidthScaleShownIsUsed_data()
{
    QTest::addColumn<int>("columns");  // of 150 pixels, on landscape Letter (960 pixels across)
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("across");
    // 6 × 150 = 900 pixels fit 960, so the scale stays at 100 %.
    QTest::newRow("fits as it is") << 6 << QStringLiteral("Escala: 100 %") << 1;
    // 12 × 150 = 1,800 pixels; 960 / 1,800 ≈ 0.533, shown as 53 %.
    QTest::newRow("shrinks to fit") << 12 << QStringLiteral("Escala: 53 %") << 1;
    // 4,500 pixels would need 21 %: half size, and the columns go on to the right.
    QTest::newRow("below the minimum") << 30 << QStringLiteral("Escala: 50 %; 3 páginas a lo ancho") << 3;
}

void PrintTest::fitToWidthScaleShownIsUsed()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QFETCH(int, columns);
    QFETCH(QString, shown);
    QFETCH(int, across);
    test::RecordingUi ui;
    ReportLink link;
    QString label;
    double used = 0;
    int bands = 0, pageRows = 0;
    const QString pdf = path(QStringLiteral("fit-%1.pdf").arg(columns));
    ui.onDialog = [&](QDialog* d) {
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            opts->show();
            opts->ChkAjustar->setChecked(true);  // "Horizontal", "Carta" as it opens
            // The label reads the scale computed once ChkAjustar is ticked.
            label = opts->LblEscala->text();
            opts->hide();
            return int(QDialog::Accepted);
        }
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            used = preview->layout().scale();
            bands = preview->layout().bandCount();
            pageRows = preview->layout().pageRowCount();
            preview->savePdfTo(pdf);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    Imprimir1Click(nullptr, link, 2, QStringLiteral("Ajuste"), gridOf(columns, 120, 150));
    QCOMPARE(label, shown);
    // The rounded scale the layout used matches the label's text before any ";".
    QCOMPARE(QStringLiteral("Escala: %1 %").arg(qRound(used * 100)), shown.section(QLatin1Char(';'), 0, 0));
    QCOMPARE(bands, across);

    // The scale on paper: the columns' headers are that much closer together
    // than at full size (150 pixels = 112.5 points), and more rows fit a page.
    link.settings.page.fitToWidth = false;
    FakeRows rows(columns, 120, 150);
    const ReportLayout full(link.settings, &rows);
    QVERIFY(pageRows <= full.pageRowCount());
    const auto words = pdfWords(pdf);
    // One word list per page: bands across times rows of pages.
    QCOMPARE(words.size(), bands * pageRows);
    const Word* first = findWord(words.at(0), QStringLiteral("Col02"));
    const Word* second = findWord(words.at(0), QStringLiteral("Col03"));
    QVERIFY(first && second);
    // Header starts are 112.5 points times the scale apart; at 53 % that is about 60 points.
    QVERIFY2(qAbs((second->box.left() - first->box.left()) - 112.5 * used) < 0.5,
             qPrintable(QString::number(second->box.left() - first->box.left())));
    // Every column of the first band ends inside the right margin.
    const QString last = QStringLiteral("Col%1").arg(columns / across - 1, 2, 10, QLatin1Char('0'));
    const Word* right = findWord(words.at(0), last);
    QVERIFY(right);
    // Landscape Letter is 792 points wide and the right margin 36, so the column must end before
    // 756 points.
    QVERIFY(right->box.right() < 792 - 12.7 * kPointsPerMm);
}

void PrintTest::widthsFollowTheContent()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    // Ten short columns without a width of their own fit portrait Letter,
    // where a minimum of 64 pixels would have sent them on to a second page;
    // the widest value decides, even in the last row (a total).
    ReportSettings s;
    s.page.paperCode = kPaperLetter;
    s.page.orientation = QPageLayout::Portrait;
    FakeRows rows(10, 300);
    const QString total = QStringLiteral("TOTAL GENERAL DE LA COLUMNA");
    // Only row 299, the last one, holds the long total, in column 3.
    rows.generate = [&](int r, int c) { return r == 299 && c == 3 ? total : QStringLiteral("r%1c%2").arg(r).arg(c); };
    const ReportLayout layout(s, &rows);
    // Ten content-sized columns fit portrait Letter as one band.
    QCOMPARE(layout.bandCount(), 1);
    const QString pdf = path(QStringLiteral("content.pdf"));
    QCOMPARE(writeReportPdf(layout, pdf), QString());
    // The total is printed on the last page.
    QVERIFY(pdfPages(pdf).constLast().contains(total));
    const auto words = pdfWords(pdf);
    // The next column starts right after the widest value of the one before.
    const Word* c0 = findWord(words.at(0), QStringLiteral("Col05"));
    const Word* c1 = findWord(words.at(0), QStringLiteral("Col06"));
    const Word* value = findWord(words.at(0), QStringLiteral("r0c5"));
    QVERIFY(c0 && c1 && value);
    const double width = c1->box.left() - c0->box.left();  // 64 pixels would be 48 points
    // The column is narrower than 40 points yet wider than both its header and its first value.
    QVERIFY2(width < 40 && width > qMax(c0->box.width(), value->box.width()), qPrintable(QString::number(width)));
    const Word* col4 = findWord(words.constLast(), QStringLiteral("r299c4"));
    const Word* tail = findWord(words.constLast(), QStringLiteral("COLUMNA"));
    QVERIFY(col4 && tail);
    // The total's last word ends before column 4 starts, so column 3 was sized to the total.
    QVERIFY(tail->box.right() < col4->box.left());
}

void PrintTest::fitAndKeysPersistInTheLink()
{
    test::RecordingUi ui;
    ReportLink link;
    QList<OpcionesImpresion> opened;
    double setupScale = -1, previewScale = -1;
    QString setupLabel;
    bool inSetup = false;
    ui.onDialog = [&](QDialog* d) {
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            // Snapshot of the options each dialog opened with.
            opened.append(opts->opciones());
            // The first command ticks fit and key repetition, sets 2 key columns and picks
            // Vertical.
            if (opened.size() == 1) {
                opts->ChkAjustar->setChecked(true);
                opts->ChkRepetir->setChecked(true);
                opts->SpnClaves->setValue(2);
                opts->setOrientacionElegida(1);
            }
            return int(QDialog::Accepted);
        }
        if (auto* setup = qobject_cast<TPageSetupDialog*>(d)) {
            // "Configurar página" shows the options and the scale they give.
            [&] {
                QVERIFY(setup->fitToWidth->isChecked());
                QVERIFY(setup->repeatKeys->isChecked());
                QCOMPARE(setup->keyColumns->value(), 2);
                // The key-column box is enabled because repetition is ticked.
                QVERIFY(setup->keyColumns->isEnabled());
            }();
            // Page setup turns repetition off and switches to Legal before accepting.
            setup->repeatKeys->setChecked(false);
            setup->paper->setCurrentIndex(setup->paper->findData(kPaperLegal));
            setupLabel = setup->scale->text();
            setup->accept();
            return setup->result();
        }
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            // Only the first preview opens page setup and records the scales before and after.
            if (!inSetup) {
                inSetup = true;
                setupScale = preview->layout().scale();
                [&] { QVERIFY(preview->pageSetup()); }();
                previewScale = preview->layout().scale();
            }
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    // 12 columns of 150 pixels with 50 rows on tab 2.
    Imprimir1Click(nullptr, link, 2, QStringLiteral("Cribanel"), gridOf(12, 50, 150));
    // Portrait Letter: 720 of 1,800 pixels would be 40 %, so half size.
    QCOMPARE(setupScale, 0.5);
    // Portrait Legal is as wide: the same scale, shown in "Configurar página".
    QCOMPARE(previewScale, 0.5);
    // At 50 % the 1,800 pixels become 900, more than portrait's 720, hence 2 pages across.
    QCOMPARE(setupLabel, QStringLiteral("Escala: 50 %; 2 páginas a lo ancho"));
    // The link keeps the fit and the 2 key columns and stores repetition as off, as page setup
    // left it.
    QVERIFY(link.settings.page.fitToWidth);
    QVERIFY(!link.settings.page.repeatKeyColumns);
    QCOMPARE(link.settings.page.keyColumns, 2);

    // The next print opens with "Horizontal" and "Carta" again, and the fit
    // and the key columns as the user left them.
    Imprimir1Click(nullptr, link, 2, QStringLiteral("Cribanel"), gridOf(12, 50, 150));
    QCOMPARE(opened.size(), 2);
    // The first dialog opened with the defaults: no fit, no repetition, 1 key column.
    QCOMPARE(opened.at(0).ajustar, false);
    QCOMPARE(opened.at(0).repetirClaves, false);
    QCOMPARE(opened.at(0).columnasClave, 1);
    // Orientation and size return to Horizontal and Carta on each command, while fit and keys come
    // from the link.
    QCOMPARE(opened.at(1).orientacion, 0);
    QCOMPARE(opened.at(1).tamano, 0);
    QCOMPARE(opened.at(1).ajustar, true);
    QCOMPARE(opened.at(1).repetirClaves, false);
    QCOMPARE(opened.at(1).columnasClave, 2);
    // The Carta default brings the paper back to Letter after page setup's Legal.
    QCOMPARE(link.settings.page.paperCode, kPaperLetter);
}

void PrintTest::bandFieldsSpanishAndWhole_data()
{
    QTest::addColumn<QString>("footerLeft");
    QTest::addColumn<QString>("footerRight");
    QTest::addColumn<QString>("shownLeft");
    QTest::addColumn<QString>("shownRight");
    // A default PageSetup's footer texts, which the dialog must show with Spanish field names.
    const PageSetup defaults;
    QTest::newRow("defaults") << defaults.footerLeft << defaults.footerRight
                              << QStringLiteral("[Fecha y hora de impresión]")
                              << QStringLiteral("[Página #]/[Total de páginas]");
    // A link set up by an earlier version keeps working and shows Spanish names.
    QTest::newRow("earlier link") << QStringLiteral("Impreso [Date Printed] [Time Printed]")
                                  << QStringLiteral("[Page #] de [Total Pages]")
                                  << QStringLiteral("Impreso [Fecha de impresión] [Hora de impresión]")
                                  << QStringLiteral("[Página #] de [Total de páginas]");
}

void PrintTest::bandFieldsSpanishAndWhole()
{
    QFETCH(QString, footerLeft);
    QFETCH(QString, footerRight);
    QFETCH(QString, shownLeft);
    QFETCH(QString, shownRight);
    ReportSettings s;
    s.page.footerLeft = footerLeft;
    s.page.footerRight = footerRight;
    // The dialog is filled from the given settings.
    TPageSetupDialog dlg(s);
    dlg.show();
    // Waiting for exposure gives the line edits their real geometry before measuring.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.footerLeft->text(), shownLeft);
    QCOMPARE(dlg.footerRight->text(), shownRight);
    auto* hint = dlg.findChild<QLabel*>(QStringLiteral("fieldsHint"));
    QVERIFY(hint);
    // The hint lists only Spanish field names.
    QVERIFY(!hint->text().contains(QLatin1String("Page")));
    QVERIFY(hint->text().contains(QStringLiteral("[Fecha y hora de impresión]")));

    // Each text box shows its text whole, and any placeholder typed in it too
    // (the room QLineEdit leaves for text: contents minus its 2-pixel margins).
    for (QLineEdit* e : {dlg.headerLeft, dlg.headerCenter, dlg.headerRight, dlg.footerLeft, dlg.footerCenter,
                         dlg.footerRight}) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
        const QRect contents =
            e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
        // Four pixels less: the 2-pixel margin QLineEdit keeps on each side of its text.
        const int room = contents.width() - 4;
        // Every placeholder the dialog offers must fit each box, as well as the box's current
        // text.
        QStringList texts = headerFooterPlaceholders();
        texts << e->text();
        for (const QString& t : texts)
            QVERIFY2(e->fontMetrics().horizontalAdvance(t) <= room,
                     qPrintable(e->objectName() + QStringLiteral(": ") + t));
    }

    // The old and the new names print the same.
    const QDateTime at(QDate(2018, 5, 4), QTime(9, 30));
    // Page 3 of 7: the stored English names and the shown Spanish names expand to the same string.
    QCOMPARE(ReportLayout::expand(footerLeft, 3, 7, at), ReportLayout::expand(shownLeft, 3, 7, at));
    QCOMPARE(ReportLayout::expand(shownRight, 3, 7, at), ReportLayout::expand(footerRight, 3, 7, at));
    // The right footer expands to the page number first and includes the total, 7.
    QVERIFY(ReportLayout::expand(shownRight, 3, 7, at).startsWith(QLatin1String("3")));
    QVERIFY(ReportLayout::expand(shownRight, 3, 7, at).contains(QLatin1String("7")));
    // No bracket left means every field in the left footer was replaced.
    QVERIFY(!ReportLayout::expand(shownLeft, 3, 7, at).contains(QLatin1Char('[')));
}

QTEST_MAIN(PrintTest)
#include "printtest.moc"
