// The numbers behind the charts against totals counted here from the student
// rows of a generated database, and charts of no rows.
#include "demoinforme.h"
#include "informe/graficas.h"
#include "informe/ventanagraficas.h"
#include "summary/datosgraficas.h"
#include "summary/tablasresumen.h"

#include <QChartView>
#include <QImageReader>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <map>

using namespace cribanel;

// Tests of the chart data built from the summary tables. m_skip holds the reason the demo database
// could not be made; only the cases that need it skip on it, while the empty-table cases always
// run.
class TestGraficas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void numerosDeLasTablas();
    void sinFilas();
    void archivos_data();
    void archivos();
    void ventana();

private:
    QList<DatosGrafica> datosDemo();
    // Receives the chart files written by archivos.
    QTemporaryDir m_out;
    DemoInforme m_demo;
    QString m_skip;
};

void TestGraficas::initTestCase()
{
    // Made once for all cases. A failure is recorded instead of failing, so the cases without rows
    // still run.
    m_skip = m_demo.crear();
}

void TestGraficas::numerosDeLasTablas()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    // The run must query before it summarises, and the summary before tables() is read.
    CorridaInforme corrida(m_demo.programDir);
    corrida.consultar(m_demo.peticion());
    corrida.resumir();
    Query& q = corrida.alumnos();
    // More than 50 rows, so every total below is more than a handful of rows.
    QVERIFY(q.rowCount() > 50);

    // Hand totals, one student row at a time.
    qint64 inscF[5] = {}, inscM[5] = {}, becaF[5] = {}, becaM[5] = {}, escoF[9] = {}, escoM[9] = {};
    // An ordered map: iterating it by ascending code gives the order that the service chart's
    // categories are checked in.
    std::map<qint64, std::map<QString, qint64>> porServicio;  // code -> status -> rows
    const auto col = [&q](const char* n) { return q.fieldIndexOrThrow(QString::fromLatin1(n)); };
    const int cSexo = col("Sexo"), cEdad = col("Edad"), cBeca = col("beca"), cEsco = col("CEscolaridad"),
              cStatus = col("Status"), cTipo = col("tipoCurso"), cCurso = col("CCurso");
    for (int r = 0; r < q.rowCount(); ++r) {
        // Only "M", in either case, counts as a man; any other value falls into the women's
        // series.
        const bool hombre = q.value(r, cSexo).toString().toUpper() == QLatin1String("M");
        const int edad = int(q.value(r, cEdad).toDouble());
        // Truncated age to band: up to 14 gives 0, 15-18 gives 1, 19-24 gives 2, 25-34 gives 3, 35
        // and above gives 4. An age of 18.9 becomes 18, which is band 1.
        const int banda = edad <= 14 ? 0 : edad <= 18 ? 1 : edad <= 24 ? 2 : edad <= 34 ? 3 : 4;
        // Schooling codes outside 0..8, or text that is not a number (toInt gives 0), land in the
        // end bins.
        const int esco = std::clamp(q.value(r, cEsco).toString().trimmed().toInt(), 0, 8);
        const bool beca = q.value(r, cBeca).toString().trimmed().toInt() > 0;
        (hombre ? inscM : inscF)[banda]++;
        (hombre ? escoM : escoF)[esco]++;
        if (beca)
            (hombre ? becaM : becaF)[banda]++;
        // Rows are grouped by the code that clasificarServicio derives from the course type and
        // course key, not by the raw type.
        const qint64 tipo = clasificarServicio(q.value(r, cTipo).toLongLong(), q.value(r, cCurso).toString()).codigo;
        porServicio[tipo][q.value(r, cStatus).toString()]++;
    }

    const QList<DatosGrafica> g = datosGraficas(corrida.tablas());
    // As used below, chart 0 is ages, 1 is schooling, 2 is status by service and 3 is
    // scholarships, with series 0 for women and 1 for men.
    QCOMPARE(g.size(), 4);
    for (int b = 0; b < 5; ++b) {
        QCOMPARE(g[0].series[0].valores[b], inscF[b]);
        QCOMPARE(g[0].series[1].valores[b], inscM[b]);
        QCOMPARE(g[3].series[0].valores[b], becaF[b]);
        QCOMPARE(g[3].series[1].valores[b], becaM[b]);
    }
    for (int e = 0; e < 9; ++e) {
        QCOMPARE(g[1].series[0].valores[e], escoF[e]);
        QCOMPARE(g[1].series[1].valores[e], escoM[e]);
    }
    // Every row falls in exactly one age band, so the age chart's total equals the row count.
    QCOMPARE(g[0].total(), qint64(q.rowCount()));
    QCOMPARE(g[0].categorias, QStringList({"<14", "15-18", "19-24", "25-34", "35>"}));

    const DatosGrafica& s = g[2];
    // One category for each distinct service code found in the rows.
    QCOMPARE(s.categorias.size(), qsizetype(porServicio.size()));
    // The order of these statuses is the order of the service chart's series.
    const QStringList status{"CURSO", "ACREDITADO", "NO ACREDITADO", "BAJA"};
    int i = 0;
    for (const auto& [codigo, cuenta] : porServicio) {
        for (int k = 0; k < 4; ++k)
            QCOMPARE(s.series[k].valores[i], cuenta.count(status[k]) ? cuenta.at(status[k]) : 0);
        ++i;
    }
}

void TestGraficas::sinFilas()
{
    // Owns the empty summary tables and deletes them when the case ends.
    QObject dueno;
    const TablasResumen t = crearTablasResumen(&dueno);
    const QList<DatosGrafica> g = datosGraficas(t);
    QCOMPARE(g.size(), 4);
    for (const DatosGrafica& d : g)
        QCOMPARE(d.total(), qint64(0));
    // The age and schooling categories are fixed (5 and 9) even with no rows, while the service
    // categories come from the data, so there are none.
    QCOMPARE(g[0].categorias.size(), 5);
    QCOMPARE(g[1].categorias.size(), 9);
    QVERIFY(g[2].categorias.isEmpty());
}

// Runs the same pipeline as numerosDeLasTablas for the file cases.
QList<DatosGrafica> TestGraficas::datosDemo()
{
    CorridaInforme corrida(m_demo.programDir);
    corrida.consultar(m_demo.peticion());
    corrida.resumir();
    return datosGraficas(corrida.tablas());
}

void TestGraficas::archivos_data()
{
    QTest::addColumn<bool>("vacia");
    QTest::addColumn<QString>("ext");
    // Six rows: each of png, svg and pdf once with the demo data and once with empty tables.
    for (const char* ext : {"png", "svg", "pdf"}) {
        QTest::addRow("demo %s", ext) << false << QString::fromLatin1(ext);
        QTest::addRow("sin filas %s", ext) << true << QString::fromLatin1(ext);
    }
}

void TestGraficas::archivos()
{
    QFETCH(bool, vacia);
    QFETCH(QString, ext);
    QList<DatosGrafica> graficas;
    QObject dueno;
    if (vacia) {
        graficas = datosGraficas(crearTablasResumen(&dueno));
    } else {
        // Only the demo rows need the database; the empty rows run even when it could not be made.
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        graficas = datosDemo();
    }
    const QString titulo = QStringLiteral("Inscritos en 01/01/2000-31/01/2019");
    for (int i = 0; i < graficas.size(); ++i) {
        // The name carries the chart index and the empty flag, so no row overwrites another row's
        // file.
        const QString ruta = m_out.filePath(QStringLiteral("g%1%2.%3").arg(i).arg(vacia).arg(ext));
        guardarGrafica(graficas[i], titulo, ruta);
        if (ext == QLatin1String("png")) {
            QImageReader r(ruta);
            const QImage img = r.read();
            QVERIFY2(!img.isNull(), qPrintable(r.errorString()));
            QCOMPARE(img.size(), kTamanoGrafica);
            // Something besides white paper: the bars and the text.
            int coloured = 0;
            // Samples every fourth pixel in both directions; more than 200 non-white samples means
            // something besides the background was drawn.
            for (int y = 0; y < img.height(); y += 4)
                for (int x = 0; x < img.width(); x += 4)
                    coloured += img.pixel(x, y) != qRgb(255, 255, 255);
            QVERIFY(coloured > 200);
        } else if (ext == QLatin1String("svg")) {
            QSvgRenderer r(ruta);
            QVERIFY(r.isValid());
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The category axis title must be stored as UTF-8 text in the SVG.
            QVERIFY(f.readAll().contains(graficas[i].ejeCategorias.toUtf8()));
        } else {
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {ruta, QStringLiteral("-")});
            // If pdftotext cannot be started, the case is skipped instead of failed.
            if (!p.waitForStarted())
                QSKIP("pdftotext (poppler) is not installed");
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            const QString texto = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(texto.contains(QStringLiteral("Inscritos en 01/01/2000")), qPrintable(texto));
            // The value axis title must be extractable from the PDF as text.
            QVERIFY2(texto.contains(graficas[i].ejeValores), qPrintable(texto));
            // The bars carry their numbers (the pyramid's without sign).
            if (!vacia)
                for (const SerieGrafica& serie : graficas[i].series)
                    for (qint64 v : serie.valores)
                        if (v > 0)
                            QVERIFY2(texto.contains(QString::number(v)), qPrintable(QString::number(v) + texto));
        }
    }
}

void TestGraficas::ventana()
{
    QObject dueno;
    VentanaGraficas v;
    // Saving stays disabled until charts are shown.
    QVERIFY(!v.botonGuardar->isEnabled());
    v.mostrar(datosGraficas(crearTablasResumen(&dueno)), QStringLiteral("T"));
    QCOMPARE(v.pestanas->count(), 4);
    QVERIFY(v.botonGuardar->isEnabled());
    v.show();
    // The tabs can only be grabbed once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    for (int i = 0; i < 4; ++i) {
        v.pestanas->setCurrentIndex(i);
        QVERIFY(!v.pestanas->currentWidget()->grab().isNull());
    }
    // Clearing removes every tab and disables copying again.
    v.limpiar();
    QCOMPARE(v.pestanas->count(), 0);
    QVERIFY(!v.botonCopiar->isEnabled());
}

QTEST_MAIN(TestGraficas)
#include "tst_graficas.moc"
