// Engine work on the worker thread, seen from the windows: the status line
// and the commands while it runs, "Cancelar" on a query and on an export
// (everything as before the click, files untouched), and closing the main
// window during a run.
#include "app/startup.h"
#include "app/tfbase.h"
#include "common/recordingui.h"
#include "engine/query.h"
#include "engine/runcontrol.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QtTest>

using namespace cribanel;

namespace {

// What a cancel must leave as it was.
struct Estado {
    QString caption;
    QStringList codigo;
    QStringList columnas;
    int filas = -1;
    QStringList primeraFila;
    bool operator==(const Estado&) const = default;
};

char* toString(const Estado& e)
{
    return QTest::toString(QStringList{e.caption, e.codigo.join(QLatin1Char('|')).left(80), e.columnas.join(QLatin1Char(',')),
                                       QString::number(e.filas), e.primeraFila.join(QLatin1Char(','))}
                               .join(QStringLiteral(" / ")));
}

Estado estadoDe(TFBase& base)
{
    Estado e;
    e.caption = base.windowTitle();
    e.codigo = base.codigoLines();
    for (int i = 0; i < base.cxGrid1->columnCount(); ++i)
        e.columnas << base.cxGrid1->columnCaption(i);
    Query& q = base.QAlumnos();
    e.filas = q.isOpen() ? q.rowCount() : -1;
    if (e.filas > 0)
        for (int c = 0; c < q.fieldCount(); ++c)
            e.primeraFila << q.value(0, c).toString();
    return e;
}

// The recorder, also noting the thread that asked for a password.
struct UiConHilo : test::RecordingUi {
    QList<QThread*> hilosPassword;
    QString password(QWidget* parent, const QString& prompt) override
    {
        hilosPassword << QThread::currentThread();
        return RecordingUi::password(parent, prompt);
    }
};

QByteArray leer(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestTrabajo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cancelarConsulta();
    void cancelarExportacion_data();
    void cancelarExportacion();
    void cerrarDuranteConsulta();
    void passwordPreguntadoEnLaVentana();

private:
    // The windows with every campus selected and "filtrar" run over the three years.
    void abrir(std::unique_ptr<Ventanas>& v);
    // The commands that start engine work or read the grids: all off, or each by its own rule.
    void comandosApagados(TFBase& base, TFFiltro& filtro);
    void comandosPropios(TFBase& base, TFFiltro& filtro);

    QTemporaryDir m_tmp;
    QString m_programDir;
    std::unique_ptr<UiConHilo> m_ui;
    QByteArray m_password;
    QStringList m_reports;  // what the last "filtrar" of abrir() said it was doing
};

void TestTrabajo::initTestCase()
{
    const QString tool = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
    if (!QFile::exists(tool))
        QSKIP("make-demo-db is not built");
    QVERIFY(m_tmp.isValid());
    const QString db = m_tmp.filePath(QStringLiteral("Servidor"));
    m_programDir = m_tmp.filePath(QStringLiteral("programa"));
    QVERIFY(QDir().mkpath(m_programDir));
    QProcess p;
    p.start(tool, {db, "--campuses", "3", "--enrolments", "600", "--today", "2018-12-31"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile pw(db + QStringLiteral("/.password"));
    QVERIFY(pw.open(QIODevice::ReadOnly));
    m_password = pw.readAll().trimmed();
    qputenv("CRIBANEL_TABLE_PASSWORD", m_password);
    QFile ini(QDir(m_programDir).filePath(QStringLiteral("velt.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n").arg(db).toUtf8());
    m_ui = std::make_unique<UiConHilo>();
}

void TestTrabajo::cleanupTestCase()
{
    m_ui.reset();
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
}

void TestTrabajo::abrir(std::unique_ptr<Ventanas>& v)
{
    v = crearVentanas(m_programDir);
    TFBase& base = *v->FBase;
    TFFiltro& filtro = *v->FFiltro;
    base.show();
    QVERIFY(QTest::qWaitForWindowExposed(&base));
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    filtro.DBGrid1->selectAll();
    filtro.DateTimePicker1->setDate(QDate(2016, 1, 1));
    filtro.DateTimePicker2->setDate(QDate(2018, 12, 31));
    QSignalSpy reports(base.runner(), &EngineRunner::progress);
    filtro.Button2->click();
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    m_reports.clear();
    for (const QList<QVariant>& r : std::as_const(reports))
        m_reports << r.at(0).toString();
}

void TestTrabajo::comandosApagados(TFBase& base, TFFiltro& filtro)
{
    for (QWidget* w : std::initializer_list<QWidget*>{filtro.Button2, filtro.BitBtn1, filtro.Button1, base.SpeedButton3,
                                                      base.ToolButton2, base.ToolButton3})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    for (QAction* a : {base.Guardarvista1, base.GuardarSeleccin1, base.Imprimir1})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(base.PanelProgreso->isVisible());
    QVERIFY(base.BotonCancelar->isEnabled());
    QCOMPARE(base.cursor().shape(), Qt::WaitCursor);
}

void TestTrabajo::comandosPropios(TFBase& base, TFFiltro& filtro)
{
    for (QWidget* w : std::initializer_list<QWidget*>{filtro.Button2, filtro.Button1, base.SpeedButton3,
                                                      base.ToolButton2, base.ToolButton3})
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(filtro.BitBtn1->isEnabled(), filtro.CheckBox4->isChecked());
    QVERIFY(base.Guardarvista1->isEnabled());
    QVERIFY(!base.PanelProgreso->isVisible());
    QCOMPARE(base.cursor().shape(), Qt::ArrowCursor);
}

void TestTrabajo::cancelarConsulta()
{
    std::unique_ptr<Ventanas> v;
    abrir(v);
    if (QTest::currentTestFailed())
        return;
    TFBase& base = *v->FBase;
    TFFiltro& filtro = *v->FFiltro;
    QVERIFY(base.QAlumnos().rowCount() > 0);
    QCOMPARE(m_ui->texts(), QStringList());
    const Estado antes = estadoDe(base);
    // Each table is read once, counted, then the query runs.
    QVERIFY(m_reports.size() > 3);
    QCOMPARE(m_reports.last(), QStringLiteral("Ejecutando la consulta…"));
    const QRegularExpression leyendo(QStringLiteral("^Leyendo .+… (\\d+) de (\\d+) tablas$"));
    for (int i = 0; i + 1 < m_reports.size(); ++i) {
        const QRegularExpressionMatch m = leyendo.match(m_reports[i]);
        QVERIFY2(m.hasMatch(), qPrintable(m_reports[i]));
        QCOMPARE(m.captured(1).toInt(), i + 1);
        QCOMPARE(m.captured(2).toInt(), int(m_reports.size()) - 1);
    }

    // A narrower period: the run starts, the previous result and caption stay.
    filtro.DateTimePicker1->setDate(QDate(2017, 1, 1));
    filtro.DateTimePicker2->setDate(QDate(2017, 3, 31));
    filtro.Button2->click();
    QVERIFY(base.engineBusy());
    comandosApagados(base, filtro);
    QCOMPARE(estadoDe(base), antes);
    base.BotonCancelar->click();  // at once: no event is processed between the two clicks
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QCOMPARE(estadoDe(base), antes);
    QCOMPARE(m_ui->texts(), QStringList());
    comandosPropios(base, filtro);

    // Hand-edited text, cancelled as well; "filtrar desde codigo" comes back
    // enabled since "Editar" is ticked.
    QTest::mouseClick(filtro.CheckBox4, Qt::LeftButton, {}, QPoint(6, 8));
    filtro.RichEdit1->setPlainText(QStringLiteral("Select Nada From \"UVHG\\AlumnosCursos\""));
    filtro.BitBtn1->click();
    comandosApagados(base, filtro);
    base.cancelarTrabajo();
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QCOMPARE(estadoDe(base), antes);
    QCOMPARE(m_ui->texts(), QStringList());
    comandosPropios(base, filtro);

    // Run to its end, the narrower period gives fewer rows under its title.
    filtro.Button2->click();
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(base.windowTitle(), QStringLiteral("Inscritos en 01/01/2017-31/03/2017"));
    QVERIFY(base.QAlumnos().rowCount() < antes.filas);
    QCOMPARE(base.cxGrid1->viewRowCount(), base.QAlumnos().rowCount());
}

void TestTrabajo::cancelarExportacion_data()
{
    QTest::addColumn<int>("formato");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("xlsx") << 5 << "alumnos.xlsx";
    QTest::newRow("xls") << 3 << "alumnos.xls";
}

void TestTrabajo::cancelarExportacion()
{
    QFETCH(int, formato);
    QFETCH(QString, nombre);
    std::unique_ptr<Ventanas> v;
    abrir(v);
    if (QTest::currentTestFailed())
        return;
    TFBase& base = *v->FBase;
    TFFiltro& filtro = *v->FFiltro;
    QTemporaryDir dir;
    const QString destino = dir.filePath(nombre);
    {
        QFile f(destino);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("archivo anterior");
    }
    m_ui->onSave = [&](SaveRequest& r) {
        r.fileName = destino;
        r.filterIndex = formato;
        return true;
    };
    const int filas = base.cxGrid1->viewRowCount();
    QVERIFY(filas > 0);

    // Cancelled as soon as it starts: the rows were taken, nothing is written.
    QMetaObject::Connection cancelar =
        connect(base.runner(), &EngineRunner::started, &base, [&base] { base.BotonCancelar->click(); });
    base.Guardarvista1->trigger();
    disconnect(cancelar);
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QCOMPARE(leer(destino), QByteArray("archivo anterior"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{nombre});
    QCOMPARE(m_ui->texts(), QStringList());
    comandosPropios(base, filtro);

    // Written to its end; the filter row edited meanwhile changes nothing of it.
    base.Guardarvista1->trigger();
    QVERIFY(base.engineBusy());
    comandosApagados(base, filtro);
    base.cxGrid1->setFilterText(0, QStringLiteral("no hay tal"));
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QCOMPARE(m_ui->texts(), QStringList());
    QVERIFY(leer(destino).size() > 1000);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{nombre});
    comandosPropios(base, filtro);
    m_ui->onSave = [](SaveRequest&) { return false; };
}

void TestTrabajo::cerrarDuranteConsulta()
{
    std::unique_ptr<Ventanas> v;
    abrir(v);
    if (QTest::currentTestFailed())
        return;
    TFBase& base = *v->FBase;
    TFFiltro& filtro = *v->FFiltro;
    const Estado antes = estadoDe(base);
    filtro.DateTimePicker1->setDate(QDate(2018, 1, 1));
    filtro.Button2->click();
    QVERIFY(base.engineBusy());
    QVERIFY(!base.close());  // the run is cancelled first
    QTRY_VERIFY_WITH_TIMEOUT(!base.isVisible(), 60000);
    QVERIFY(!base.engineBusy());
    QCOMPARE(estadoDe(base), antes);
    QCOMPARE(m_ui->texts(), QStringList());
}

// The catalogue is read on the worker; a table password still unknown is
// asked for in the window's thread, once, and the read goes on with it.
void TestTrabajo::passwordPreguntadoEnLaVentana()
{
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
    m_ui->clear();
    m_ui->hilosPassword.clear();
    m_ui->passwordAnswers.enqueue(QString::fromUtf8(m_password));
    const auto v = crearVentanas(m_programDir);
    v->FBase->show();
    QTRY_VERIFY_WITH_TIMEOUT(!v->FBase->engineBusy(), 60000);
    qputenv("CRIBANEL_TABLE_PASSWORD", m_password);
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(m_ui->hilosPassword, QList<QThread*>{qApp->thread()});
    QVERIFY(v->FFiltro->QPLanteles.isOpen());
    QCOMPARE(v->FFiltro->QPLanteles.rowCount(), 3);
}

QTEST_MAIN(TestTrabajo)
#include "tst_trabajo.moc"
