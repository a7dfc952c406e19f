// Printing through a real print queue: the "Servicios" tab of a demo run,
// fitted to the page width, printed from the preview's "Imprimir..." to a CUPS
// queue chosen by its name in the print dialog. The queue (cups-pdf) writes a
// PDF, read back here: pages, paper and text.
//
// cups_queue.sh runs it with a private cupsd holding the queue, and sets
// CUPS_SERVER, CRIBANEL_CUPS_QUEUE (the queue's name) and CRIBANEL_CUPS_OUT
// (the folder the queue writes to).
#include "common/demosession.h"
#include "common/recordingui.h"
#include "grid/datagrid.h"
#include "output/pdftext.h"
#include "output/preimpresionvista.h"
#include "output/previewdialog.h"
#include "output/printreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace cribanel;

class PrintQueueTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void printsThroughTheQueue();

private:
    test::RecordingUi m_ui;
    QTemporaryDir m_dir;
    std::unique_ptr<Ventanas> m_windows;
    QString m_queue, m_out;
};

void PrintQueueTest::initTestCase()
{
    m_queue = qEnvironmentVariable("CRIBANEL_CUPS_QUEUE");
    m_out = qEnvironmentVariable("CRIBANEL_CUPS_OUT");
    if (m_queue.isEmpty() || m_out.isEmpty())
        QSKIP("no print queue given: cups_queue.sh runs this test with a private cupsd");
    if (!test::havePoppler())
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QVERIFY(m_dir.isValid());
    test::DemoRun run = test::startDemoRun(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"), m_dir.path());
    if (!run.skip.isEmpty())
        QSKIP(qPrintable(run.skip));
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    m_windows = std::move(run.windows);
}

void PrintQueueTest::cleanupTestCase()
{
    m_windows.reset();
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
}

void PrintQueueTest::printsThroughTheQueue()
{
    // The system's printers, as the print dialog lists them.
    QStringList names;
    for (const QPrinterInfo& p : QPrinterInfo::availablePrinters())
        names << p.printerName();
    QVERIFY2(names.contains(m_queue), qPrintable(names.join(QLatin1Char(','))));

    std::unique_ptr<ReportLayout> layout;
    std::unique_ptr<RowSource> rows;
    bool printed = false;
    QString chosen;
    m_ui.onDialog = [&](QDialog* d) {
        if (auto* opts = qobject_cast<TFPreImpresionVista*>(d)) {
            opts->ChkAjustar->setChecked(true);  // "Horizontal", "Carta" as it opens
            return int(QDialog::Accepted);
        }
        if (auto* preview = qobject_cast<TReportPreview*>(d)) {
            rows = m_windows->FBase->gridOfPage(2)->viewRows();
            layout = std::make_unique<ReportLayout>(preview->layout().settings(), rows.get());
            printed = preview->printPages();
            return int(QDialog::Accepted);
        }
        if (auto* dialog = qobject_cast<QPrintDialog*>(d)) {
            // The user picks the queue by its name and presses "Imprimir".
            auto* list = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            if (!list || list->findText(m_queue) < 0)
                return int(QDialog::Rejected);
            list->setCurrentIndex(list->findText(m_queue));
            dialog->accept();
            chosen = dialog->printer()->printerName();
            return dialog->result();
        }
        return int(QDialog::Rejected);
    };
    m_windows->FBase->PageControl1->setCurrentIndex(2);
    m_windows->FBase->Imprimir1Click();
    QCOMPARE(chosen, m_queue);
    QVERIFY(printed);
    QVERIFY(layout);
    QCOMPARE(m_ui.texts(QStringLiteral("error")), QStringList());

    // The queue converts the job and writes its PDF; the job leaves the queue when done.
    QString pdf;
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        const QStringList files = QDir(m_out).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        const bool queueEmpty = test::run(QStringLiteral("lpstat"), {QStringLiteral("-o"), m_queue}).trimmed().isEmpty();
        if (!files.isEmpty() && queueEmpty) {
            QCOMPARE(files.size(), 1);
            pdf = QDir(m_out).filePath(files.constFirst());
            break;
        }
        QThread::msleep(200);
    }
    QVERIFY2(!pdf.isEmpty(), "the queue wrote no PDF within two minutes");

    const test::PdfInfo info = test::pdfInfo(pdf);
    QCOMPARE(info.pages, layout->pageCount());
    QVERIFY(layout->scale() < 1);
    // Letter paper: a printer takes it portrait and turns the landscape pages on it.
    const QSizeF points = info.size.width() < info.size.height() ? info.size : info.size.transposed();
    QVERIFY2(qAbs(points.width() - 612) < 1 && qAbs(points.height() - 792) < 1,
             qPrintable(QStringLiteral("%1 x %2, rotated %3").arg(info.size.width()).arg(info.size.height()).arg(info.rotation)));
    // Landscape pages: the text runs along the long side of the sheet.
    const auto words = test::pdfWords(pdf);
    const test::Word* title = words.isEmpty() ? nullptr : test::findWord(words.constFirst(), QStringLiteral("Servicios"));
    QVERIFY(title);
    QVERIFY2((info.size.width() > info.size.height()) == (title->box.width() > title->box.height()),
             qPrintable(QStringLiteral("title box %1 x %2").arg(title->box.width()).arg(title->box.height())));
    // Every page's text as the report laid it out.
    const QList<QStringList> pages = test::pdfLines(pdf);
    QCOMPARE(pages.size(), layout->pageCount());
    for (int page = 0; page < pages.size(); ++page) {
        QStringList lines = pages.at(page);
        QVERIFY(!lines.isEmpty());
        const QString footer = lines.takeLast();
        QVERIFY2(test::isFooter(footer, page + 1, layout->pageCount()), qPrintable(footer));
        QCOMPARE(lines, test::expectedPageLines(*layout, *rows, page));
    }
}

QTEST_MAIN(PrintQueueTest)
#include "printqueue_test.moc"
