// Spanish everywhere on a machine whose locale is not Spanish (German here,
// which also writes numbers with a decimal comma): Qt's own dialogs by their
// button texts, the title of the message boxes, the calendar, the printed
// date; numbers keep the user's decimal separator.
#include "app/aplicacion.h"
#include "app/tfbase.h"
#include "common/recordingui.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "ui/idioma.h"
#include "ui/uiservices.h"
#include "output/printlink.h"
#include "output/printreport.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace cribanel;

namespace {

// What leerDialogo saw in the modal dialog: its window title and the texts of the visible buttons
// in every QDialogButtonBox it holds. Both stay empty when no modal dialog appeared in time.
struct Visto {
    QString titulo;
    QStringList botones;  // the texts of the dialog's buttons, without '&'
};

// Runs `abrir`, which opens a modal dialog; reads the dialog once it is shown
// and closes it as cancelled.
Visto leerDialogo(const std::function<void()>& abrir)
{
    Visto visto;
    // Counts the ticks that found no modal dialog. At 20 ms a tick, 500 ticks give up after about
    // ten seconds, so a call that never opens a dialog stops the polling instead of polling
    // forever.
    int intentos = 0;
    QTimer sondeo;
    // The timer starts before abrir() because abrir() blocks inside the dialog's own event loop.
    // The timer's ticks are delivered from that nested loop, which is the only time the open
    // dialog can be read.
    sondeo.setInterval(20);
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
        // A modal widget that is not a QDialog gives null here and counts as a failed attempt.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            if (++intentos > 500)
                sondeo.stop();
            return;
        }
        // Stopped before reading, so a later tick cannot read the dialog again while it closes or
        // read a second dialog.
        sondeo.stop();
        visto.titulo = d->windowTitle();
        // Buttons from all button boxes are collected, with hidden ones skipped. Each '&' is
        // removed so that a mnemonic text such as "&Sí" compares as "Sí".
        for (const QDialogButtonBox* caja : d->findChildren<QDialogButtonBox*>())
            for (const QAbstractButton* b : caja->buttons())
                if (b->isVisible())
                    visto.botones << b->text().remove(QLatin1Char('&'));
        // Closing the dialog as cancelled makes the call inside abrir() return its negative
        // answer: false from question and saveFile, an empty string from openFile. The test checks
        // these answers.
        d->reject();
    });
    sondeo.start();
    abrir();
    return visto;
}

}  // namespace

class TstIdioma : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void dialogos_data();
    void dialogos();
    void calendario();
    void fechaImpresa();
    void numeros();

private:
    // Set to true once either Spanish Qt translation file exists in any folder from
    // carpetasTraducciones(). When it is false, every row of dialogos is skipped.
    bool m_traducciones = false;
};

void TstIdioma::initTestCase()
{
    // German is made the default before prepararAplicacion() runs, so any Spanish text must come
    // from the application and not from the machine. German's decimal comma is also what numeros
    // relies on.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const QString& carpeta : carpetasTraducciones())
        for (const char* nombre : {"qtbase_es.qm", "qt_es.qm"})
            m_traducciones = m_traducciones || QFileInfo::exists(carpeta + QLatin1Char('/') + QLatin1String(nombre));
    prepararAplicacion();
}

// Each row names the dialog to open and the Spanish button texts it must show. dialogos sorts both
// lists, so the order in a row does not matter.
void TstIdioma::dialogos_data()
{
    QTest::addColumn<QString>("dialogo");
    QTest::addColumn<QStringList>("botones");
    QTest::newRow("pregunta") << "pregunta" << QStringList{"Sí", "No"};
    QTest::newRow("mensaje") << "mensaje" << QStringList{"Aceptar"};
    QTest::newRow("error") << "error" << QStringList{"Aceptar"};
    QTest::newRow("guardar") << "guardar" << QStringList{"Guardar", "Cancelar"};
    QTest::newRow("abrir") << "abrir" << QStringList{"Abrir", "Cancelar"};
}

void TstIdioma::dialogos()
{
    QFETCH(QString, dialogo);
    QFETCH(QStringList, botones);
    if (!m_traducciones)
        QSKIP("Qt's Spanish translations (qtbase_es.qm, Debian qt6-translations-l10n) are not installed");
    // A failing QVERIFY inside this lambda returns only from the lambda, but QtTest still records
    // the failure.
    const Visto visto = leerDialogo([&] {
        if (dialogo == QLatin1String("pregunta"))
            QVERIFY(!ui().question(nullptr, QStringLiteral("¿Seguro?")));
        else if (dialogo == QLatin1String("mensaje"))
            ui().message(nullptr, QStringLiteral("Un mensaje"));
        else if (dialogo == QLatin1String("error"))
            ui().error(nullptr, QStringLiteral("Un error"));
        else if (dialogo == QLatin1String("guardar")) {
            SaveRequest r;
            r.fileName = QStringLiteral("todo.xls");
            r.filter = QStringLiteral("Excel|*.xls");
            QVERIFY(!ui().saveFile(nullptr, r));
        } else {
            QVERIFY(ui().openFile(nullptr, QString()).isEmpty());
        }
    });
    // Message boxes carry the application's title, not the executable's name.
    if (dialogo == QLatin1String("pregunta") || dialogo == QLatin1String("mensaje") || dialogo == QLatin1String("error"))
        QCOMPARE(visto.titulo, QStringLiteral("Cribanel"));
    // Both lists are sorted before comparing, so the order in which the dialog lays out its
    // buttons does not matter. A duplicated or missing text still fails.
    QStringList vistos = visto.botones, esperados = botones;
    vistos.sort();
    esperados.sort();
    QCOMPARE(vistos, esperados);
}

void TstIdioma::calendario()
{
    // Declared before the windows, so it is destroyed after them.
    test::RecordingUi registro;  // the filter window starts without velt.ini: its messages go here
    QTemporaryDir dir;
    TFBase base;
    TFFiltro filtro(base, dir.path());
    QCalendarWidget* cal = filtro.DateTimePicker1->calendarWidget();
    // The date is selected and the page is moved to March 2024, so the month button names March.
    cal->setSelectedDate(QDate(2024, 3, 5));
    cal->setCurrentPage(2024, 3);
    auto* mes = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(mes);
    QCOMPARE(mes->text(), QStringLiteral("marzo"));
    auto* vista = cal->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(vista);
    QStringList dias;
    // Row 0 of the calendar view's model is read as the weekday header row. On failure, the
    // message lists every header that was found.
    for (int c = 0; c < vista->model()->columnCount(); ++c)
        dias << vista->model()->index(0, c).data().toString();
    QVERIFY2(dias.contains(QStringLiteral("mié")), qPrintable(dias.join(QLatin1Char(','))));
}

void TstIdioma::fechaImpresa()
{
    // Trace: day 5 becomes "05", March becomes "03" and 2024 becomes "24", giving "05/03/24". The
    // date-time placeholder adds the 24-hour time "15:07".
    const QDateTime momento(QDate(2024, 3, 5), QTime(15, 7));
    QCOMPARE(ReportLayout::expand(QString::fromUtf8(kPhDatePrinted), 1, 1, momento), QStringLiteral("05/03/24"));
    QCOMPARE(ReportLayout::expand(QString::fromUtf8(kPhDateTimePrinted), 1, 1, momento), QStringLiteral("05/03/24 15:07"));
}

void TstIdioma::numeros()
{
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    // With the German default, 1234.5 must show a comma decimal and no group separator: "1234,5".
    QCOMPARE(DataGrid::displayText(QVariant(1234.5), FieldType::Float), QStringLiteral("1234,5"));
}

QTEST_MAIN(TstIdioma)
#include "tst_idioma.moc"
