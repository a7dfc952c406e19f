// The report workbook: written by the main window's "Guardar informe" and by
// cribanel-informe for the same filter on a generated database, read back
// with openpyxl: sheets, frozen captions, totals, chart objects, and the two
// workbooks equal cell for cell.
#include "app/startup.h"
#include "app/tfbase.h"
#include "common/recordingui.h"
#include "demoinforme.h"
#include "filter/fechas.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "informe/libroinforme.h"
#include "summary/datosgraficas.h"

#include <QAction>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace cribanel;

// The charts sheet: it has no frozen caption check, and its cells are compared as a whole, not row
// by row.
static const QString kGraficas = QStringLiteral("Gráficas");

// The report workbook checks share one demo database. ventanaYComando writes the same report from
// the main window and from cribanel-informe and compares them, while the other cases drive only
// the command.
class TestLibroInforme : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ventanaYComando();
    void libreOffice();
    void pdf();
    void comandoErrores_data();
    void comandoErrores();

private:
    // The workbook read back into `out`; skips when python3 or openpyxl is missing.
    void leer(const QString& ruta, QJsonObject& out);
    int comando(const QStringList& args, QString* error = nullptr);

    DemoInforme m_demo;
};

void TestLibroInforme::initTestCase()
{
    const QString e = m_demo.crear();
    if (!e.isEmpty())
        QSKIP(qPrintable(e));
    // The table password goes into the environment, where both the in-process window and the child
    // cribanel-informe processes, which inherit the environment, can read it.
    qputenv("CRIBANEL_TABLE_PASSWORD", m_demo.password.toUtf8());
    QFile ini(QDir(m_demo.programDir).filePath(QStringLiteral("velt.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Written in the program directory, so both crearVentanas(programDir) and "--ini" find the
    // database path and campus key, with CRLF line ends.
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n").arg(m_demo.dbDir).toUtf8());
}

void TestLibroInforme::cleanupTestCase()
{
    // Hands fijarAhora a null date-time after ventanaYComando fixed the clock.
    fechas::fijarAhora(QDateTime());
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
}

void TestLibroInforme::leer(const QString& ruta, QJsonObject& out)
{
    QProcess p;
    // The reader script prints the workbook as one JSON object on stdout.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CRIBANEL_SOURCE_DIR "/tests/informe/leer_libro.py"), ruta});
    if (!p.waitForFinished(120000)) {
        // FailedToStart means python3 could not be run, which is a skip, not a failure.
        if (p.error() == QProcess::FailedToStart)
            QSKIP("python3 is not installed");
        QFAIL("leer_libro.py did not finish");
    }
    // Exit code 77 is the script's signal that openpyxl cannot be imported.
    if (p.exitCode() == 77)
        QSKIP("python3-openpyxl is not installed");
    QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
    out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Returns the command's exit code, or -1 on a crash or a timeout after 120 s; stderr is returned
// only when the caller asks for it.
int TestLibroInforme::comando(const QStringList& args, QString* error)
{
    QProcess p;
    p.start(QStringLiteral(CRIBANEL_BIN_DIR "/cribanel-informe"), args);
    if (!p.waitForFinished(120000))
        return -1;
    if (error)
        *error = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Sums one column over the rows desde up to but not including hasta, stopping at the end of the
// array; a missing cell adds 0.
static double suma(const QJsonArray& filas, int columna, int desde, int hasta)
{
    double s = 0;
    for (int r = desde; r < hasta && r < filas.size(); ++r)
        s += filas[r].toArray()[columna].toDouble();
    return s;
}

void TestLibroInforme::ventanaYComando()
{
    // The clock is fixed at 2019-01-31 10:30, so the titles end at 31/01/2019 and the date cell
    // reads 2019-01-31T00:00:00.
    fechas::fijarAhora(QDateTime(QDate(2019, 1, 31), QTime(10, 30)));
    // Records each message box text and answers save dialogs through onSave instead of showing
    // them.
    test::RecordingUi ui;
    const auto v = crearVentanas(m_demo.programDir);
    TFBase& base = *v->FBase;
    TFFiltro& filtro = *v->FFiltro;
    base.show();
    QVERIFY(QTest::qWaitForWindowExposed(&base));
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    // The demo has three campuses.
    QCOMPARE(filtro.QPLanteles.rowCount(), 3);
    // No report can be saved before a summary exists.
    QVERIFY(!base.GuardarInforme1->isEnabled());

    // Every campus, the whole period of the data, the other settings as the window starts.
    filtro.DBGrid1->selectAll();
    QCOMPARE(filtro.filasSeleccionadas().size(), 3);
    // The start date is moved back to 2000, so every enrolment falls in the period.
    filtro.DateTimePicker1->setDate(QDate(2000, 1, 1));
    // Button2 runs the query; SpeedButton3 below runs the summary.
    QTest::mouseClick(filtro.Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    // The query must show no message.
    QVERIFY2(ui.texts().isEmpty(), qPrintable(ui.texts().join(" / ")));
    QVERIFY(base.QAlumnos().rowCount() > 100);
    QVERIFY(!base.GuardarInforme1->isEnabled());
    QTest::mouseClick(base.SpeedButton3, Qt::LeftButton);
    QCOMPARE(ui.texts(), QStringList({QStringLiteral("Terminó el proceso de resumen.")}));
    // The summary enables the report.
    QVERIFY(base.GuardarInforme1->isEnabled());

    const QString deVentana = m_demo.tmp.filePath(QStringLiteral("ventana.xlsx"));
    ui.onSave = [&](SaveRequest& r) {
        r.fileName = deVentana;
        return true;
    };
    base.GuardarInforme1->trigger();
    // Still only the summary's message, so saving showed no error box.
    QCOMPARE(ui.texts().size(), 1);  // no error box
    QVERIFY(QFile::exists(deVentana));
    // The same report as a PDF, chosen by its type in the dialog.
    const QString pdfVentana = m_demo.tmp.filePath(QStringLiteral("ventana.pdf"));
    // Picks the third file type and reports the change; returning false unless the suggested name
    // became informe.pdf cancels the save, and the PDF checks below then fail.
    ui.onSave = [&](SaveRequest& r) {
        r.filterIndex = 2;
        r.onTypeChange(r);
        if (!r.fileName.endsWith(QLatin1String("informe.pdf")))
            return false;
        r.fileName = pdfVentana;
        return true;
    };
    base.GuardarInforme1->trigger();
    QCOMPARE(ui.texts().size(), 1);
    QFile pdf(pdfVentana);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Every PDF file begins with "%PDF-".
    QCOMPARE(pdf.read(5), QByteArray("%PDF-"));

    const QString deComando = m_demo.tmp.filePath(QStringLiteral("comando.xlsx"));
    QString error;
    // The same filter through the command, reading the same velt.ini.
    QCOMPARE(comando({"--ini", QDir(m_demo.programDir).filePath(QStringLiteral("velt.ini")), "--todos", "--desde",
                      "2000-01-01", "--hasta", "2019-01-31", "--salida", deComando},
                     &error),
             0);
    QCOMPARE(error, QString());

    QJsonObject a, b;
    leer(deVentana, a);
    // A skip inside leer returns only from leer, so the empty object is what stops the case here.
    if (QTest::currentTestFailed() || a.isEmpty())
        return;
    leer(deComando, b);
    if (QTest::currentTestFailed())
        return;

    // The sheets appear in the order hojasInforme gives.
    QCOMPARE(a["hojas"].toArray().toVariantList(), QVariant(hojasInforme()).toList());
    const QString titulo = base.caption();
    QCOMPARE(titulo, QStringLiteral("Inscritos en 01/01/2000-31/01/2019"));
    for (const QString& hoja : hojasInforme()) {
        // Each sheet carries two title cells: the window's caption and the date.
        const QJsonArray t = a["titulo"][hoja].toArray();
        QCOMPARE(t.size(), 2);
        QCOMPARE(t[0].toString(), titulo);
        QCOMPARE(t[1].toString(), QStringLiteral("2019-01-31T00:00:00"));
        if (hoja != kGraficas)
            QCOMPARE(a["congelada"][hoja].toString(), QStringLiteral("A3"));
        QCOMPARE(b["titulo"][hoja].toArray()[0].toString(), titulo);
    }

    // The student rows and the three summary tables, cell for cell, captions included.
    const QJsonObject fa = a["filas"].toObject(), fb = b["filas"].toObject();
    // The first four sheets hold tables; each row is compared whole, and the message gives the
    // sheet row (array index plus 2).
    for (const QString& hoja : hojasInforme().mid(0, 4)) {
        const QJsonArray x = fa[hoja].toArray(), y = fb[hoja].toArray();
        QCOMPARE(x.size(), y.size());
        for (int r = 0; r < x.size(); ++r)
            QVERIFY2(x[r] == y[r], qPrintable(QStringLiteral("%1, fila %2: %3 / %4")
                                                  .arg(hoja).arg(r + 2)
                                                  .arg(QString::fromUtf8(QJsonDocument(x[r].toArray()).toJson(QJsonDocument::Compact)),
                                                       QString::fromUtf8(QJsonDocument(y[r].toArray()).toJson(QJsonDocument::Compact)))));
    }
    QCOMPARE(fa[kGraficas], fb[kGraficas]);

    // Totals against the window's tables.
    const QJsonArray alumnos = fa["Alumnos"].toArray();
    // Row 0 of each sheet's array is the header row, hence the minus one.
    QCOMPARE(alumnos.size() - 1, base.QAlumnos().rowCount());
    QCOMPARE(alumnos[0].toArray().size(), base.cxGrid1->columnCount());
    const MemTable& edad = base.TablaEdadEscolaridad;
    const QJsonArray filasEdad = fa["Edad y Escolaridad"].toArray();
    QCOMPARE(filasEdad.size() - 1, edad.rowCount());
    for (const char* campo : {"Insc_F", "Insc_M", "Beca_F", "Beca_M"}) {
        const int c = edad.fieldIndex(QLatin1String(campo));
        QCOMPARE(filasEdad[0].toArray()[c].toString(), QLatin1String(campo));
        qint64 esperado = 0;
        // Only the age lines count; the +1 below skips the header row to reach table line l.
        for (int l = kPrimeraLineaEdad; l < kPrimeraLineaEdad + kLineasEdad; ++l)
            esperado += edad.integerAt(l, c);
        QCOMPARE(suma(filasEdad, c, 1 + kPrimeraLineaEdad, 1 + kPrimeraLineaEdad + kLineasEdad), double(esperado));
    }
    const MemTable& aut = base.TablaAutorizaciones;
    const QJsonArray filasAut = fa["Autorizaciones"].toArray();
    QCOMPARE(filasAut.size() - 1, aut.rowCount());
    for (const char* campo : {"EnCurso", "acreditados", "NoAcreditados", "Baja"}) {
        const int c = aut.fieldIndex(QLatin1String(campo));
        qint64 esperado = 0;
        for (int r = 0; r < aut.rowCount(); ++r)
            esperado += aut.integerAt(r, c);
        // The authorizations total covers every data row, from 1 to the end.
        QCOMPARE(suma(filasAut, c, 1, int(filasAut.size())), double(esperado));
    }

    // The charts: four native charts, and their numbers (formulas' cached
    // values) those of the windows' charts, women's ages negative for the pyramid.
    const QJsonArray graficas = a["graficas"][kGraficas].toArray();
    QCOMPARE(graficas.size(), 4);
    QCOMPARE(graficas[0]["tipo"].toString(), QStringLiteral("BarChart"));
    // The window's four summary tables in the order datosGraficas takes them.
    const QList<DatosGrafica> datos =
        datosGraficas({&base.TablaAutorizaciones, &base.TablaServicios, &base.TablaResumen, &base.TablaEdadEscolaridad});
    QCOMPARE(graficas.size(), datos.size());
    const QJsonArray numeros = a["numeros"].toArray();
    double totalLibro = 0;
    qint64 totalDatos = 0;
    for (int g = 0; g < datos.size(); ++g) {
        QCOMPARE(graficas[g]["series"].toInt(), int(datos[g].series.size()));
        totalDatos += datos[g].total();
    }
    // Absolute values, since the women's ages are stored negative for the pyramid; the grand sum
    // must equal the sum of every chart's total.
    for (const QJsonValue& fila : numeros)
        for (const QJsonValue& x : fila.toArray())
            if (x.isDouble())
                totalLibro += std::abs(x.toDouble());
    QCOMPARE(totalLibro, double(totalDatos));
    QVERIFY(totalDatos > 0);
    // Row 1, column 1 holds the women's first age band, negated.
    QCOMPARE(numeros[1].toArray()[1].toDouble(), -double(datos[0].series[0].valores[0]));

    // New rows: the summary is no longer theirs, no report until "Resumir" runs again.
    QTest::mouseClick(filtro.Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QVERIFY(!base.GuardarInforme1->isEnabled());
}

// LibreOffice opens the workbook (converted headless to its own format) with
// the five sheets and the four charts as chart objects.
void TestLibroInforme::libreOffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: the conversion check is skipped");
    const QString libro = m_demo.tmp.filePath(QStringLiteral("lo.xlsx"));
    QCOMPARE(comando({"--db", m_demo.dbDir, "--clave", "UVHG", "--todos", "--desde", "2000-01-01", "--hasta",
                      "2019-01-31", "--salida", libro}),
             0);
    const QString dir = m_demo.tmp.filePath(QStringLiteral("lo"));
    QProcess p;
    // A separate LibreOffice profile under the temporary directory, so the conversion does not
    // depend on any existing user profile.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir + QStringLiteral("/perfil")).toString(),
                      "--headless", "--convert-to", "ods", "--outdir", dir, libro});
    QVERIFY(p.waitForFinished(180000));
    QCOMPARE(p.exitCode(), 0);
    const QString ods = dir + QStringLiteral("/lo.ods");
    QVERIFY2(QFile::exists(ods), p.readAllStandardError().constData());
    QProcess py;
    // Counts the embedded objects that hold a chart and the expected sheet names present in
    // content.xml; the expected output is "4 5".
    py.start(QStringLiteral("/usr/bin/python3"),
             {"-c",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "c = z.read('content.xml').decode()\n"
              "graficas = [n for n in z.namelist() if n.startswith('Object ') and n.endswith('/content.xml')\n"
              "            and '<chart:chart' in z.read(n).decode()]\n"
              "hojas = [h for h in sys.argv[2:] if 'table:name=\"%s\"' % h in c]\n"
              "print(len(graficas), len(hojas))\n",
              ods, "Alumnos", "Autorizaciones", "Servicios", "Edad y Escolaridad", kGraficas});
    QVERIFY(py.waitForFinished(60000));
    QCOMPARE(py.readAllStandardOutput().trimmed(), QByteArray("4 5"));
}

// The PDF: each table under its sheet's name and the filter's title, its
// numbers as text, and the four charts drawn as vectors (their texts
// extractable, no picture in the file).
void TestLibroInforme::pdf()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("poppler-utils (pdftotext) is not installed");
    const QString libro = m_demo.tmp.filePath(QStringLiteral("pdf.xlsx"));
    const QString pdf = m_demo.tmp.filePath(QStringLiteral("informe.pdf"));
    QString error;
    QCOMPARE(comando({"--db", m_demo.dbDir, "--clave", "UVHG", "--todos", "--desde", "2000-01-01", "--hasta",
                      "2019-01-31", "--salida", libro, "--pdf", pdf},
                     &error),
             0);
    QCOMPARE(error, QString());
    QProcess p;
    p.start(pdftotext, {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    const QString titulo = QStringLiteral("Inscritos en 01/01/2000-31/01/2019");
    // Each search starts where the previous one ended, so the four tables and then the four chart
    // titles must appear in this order.
    qsizetype donde = 0;
    for (const QString& hoja : hojasInforme().mid(0, 4)) {  // in this order
        donde = texto.indexOf(hoja + QStringLiteral(": ") + titulo, donde);
        QVERIFY2(donde >= 0, qPrintable(hoja));
    }
    for (const char* grafica : {"Pirámide de edades", "Escolaridad por sexo", "Estado por tipo de servicio", "Becarios por sexo"}) {
        donde = texto.indexOf(QString::fromUtf8(grafica), donde);
        QVERIFY2(donde >= 0, grafica);
    }
    // The captions of the age-and-schooling table and its age lines' labels.
    for (const char* t : {"Caracteristicas", "Insc_F", "Insc_M", "15-18", "25-34"})
        QVERIFY2(texto.contains(QLatin1String(t)), t);
    // Optional: with pdfimages present, a listing of just its two heading lines means the PDF
    // holds no images.
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    if (!pdfimages.isEmpty()) {
        QProcess im;
        im.start(pdfimages, {"-list", pdf});
        QVERIFY(im.waitForFinished(60000));
        QCOMPARE(im.readAllStandardOutput().trimmed().split('\n').size(), 2);  // the list's two heading lines
    }
}

void TestLibroInforme::comandoErrores_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("mensaje");
    // Exit code 2 is for a bad command line (here no period); 1 is for errors while running.
    QTest::newRow("línea incorrecta") << QStringList{"--todos"} << 2 << "Use --help";
    QTest::newRow("plantel desconocido") << QStringList{"--planteles", "ZZZZ", "--mes-anterior"} << 1
                                         << "El plantel ZZZZ no está en el catálogo";
    QTest::newRow("sin velt.ini") << QStringList{"--ini", "/nonexistent/velt.ini", "--todos", "--mes-anterior"} << 1
                                  << "No se encuentra el archivo de configuración";
}

void TestLibroInforme::comandoErrores()
{
    QFETCH(QStringList, args);
    QFETCH(int, codigo);
    QFETCH(QString, mensaje);
    // --db and --clave are added only when --ini is absent, since giving both is rejected.
    if (!args.contains(QLatin1String("--ini")))
        args << "--db" << m_demo.dbDir << "--clave" << "UVHG";
    const QString salida = m_demo.tmp.filePath(QStringLiteral("error.xlsx"));
    args << "--salida" << salida;
    QString error;
    QCOMPARE(comando(args, &error), codigo);
    QVERIFY2(error.contains(mensaje), qPrintable(error));
    // On any error no workbook may be left behind.
    QVERIFY(!QFile::exists(salida));
}

QTEST_MAIN(TestLibroInforme)
#include "tst_libroinforme.moc"
