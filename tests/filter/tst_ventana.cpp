// The filter window with a main window of its own: configuration, catalogue,
// campus selection, period boxes, lists, collapse, "Nerds" and execution.
#include "common/recordingui.h"
#include "engine/query.h"
#include "filter/controles.h"
#include "filter/fechas.h"
#include "filter/filtrohost.h"
#include "filter/ufiltro.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

using namespace cribanel;
using test::RecordingUi;

namespace {

// The main window as the filter window sees it.
class HostFalso : public FiltroHost {
public:
    // Starts as "Cribanel" so a test can tell whether the window ever set a caption;
    // titulosPuestos counts the calls.
    QString titulo = QStringLiteral("Cribanel");
    QStringList codigo;
    // Counters for captions set, queries run and about boxes asked for; lineaError and
    // columnaError keep the place named by the last engine error.
    int titulosPuestos = 0, ejecuciones = 0, acercaDe = 0;
    int lineaError = 0, columnaError = 0;
    Query alumnos;

    void setCaption(const QString& c) override { titulo = c; ++titulosPuestos; }
    QString caption() const override { return titulo; }
    void setCodigo(const QStringList& lineas) override { codigo = lineas; }
    // Runs the code the window handed over with setCodigo, joined and split again on newlines so
    // an entry holding several lines becomes several lines of the query.
    void AbrirQuery() override
    {
        ++ejecuciones;
        alumnos.setSql({});
        alumnos.setSql(codigo.join(QLatin1Char('\n')).split(QLatin1Char('\n')));
        // The error's line and column are recorded for filtrarDesdeCodigo, then the exception is
        // rethrown so the window handles it itself.
        try {
            alumnos.open();
        } catch (const Error& e) {
            lineaError = e.line();
            columnaError = e.column();
            throw;
        }
    }
    Query& QAlumnos() override { return alumnos; }
    void showAboutBox() override { ++acercaDe; }
};

// QVERIFY here returns only from this helper; the failure is still recorded against the running
// test.
void escribir(const QString& ruta, const QByteArray& contenido)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

// Item texts in list order.
QStringList textos(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// How many items are ticked.
int marcados(const QListWidget* l)
{
    int n = 0;
    for (int i = 0; i < l->count(); ++i)
        n += l->item(i)->checkState() == Qt::Checked;
    return n;
}

// Rows of one CSV table written by the demo generator (RFC 4180), found
// without regard to the letter case of its name; each row maps column -> text.
QList<QHash<QString, QString>> leerCsv(const QString& dir, const QString& tabla)
{
    // Looks for a file whose name without extension matches tabla ignoring case; if several do,
    // the last listed wins, and with none the empty path fails to open and the result is empty.
    QString ruta;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files))
        if (fi.completeBaseName().compare(tabla, Qt::CaseInsensitive) == 0)
            ruta = fi.filePath();
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Parsed as a whole text because quoted fields may hold commas and line breaks.
    const QString texto = QString::fromUtf8(f.readAll());
    QList<QStringList> filas;
    QStringList fila;
    QString campo;
    bool comillas = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (comillas) {
            // Inside quotes a doubled quote stands for one quote character; a single one ends the
            // quoted part.
            if (c == u'"' && i + 1 < texto.size() && texto.at(i + 1) == u'"') {
                campo += c;
                ++i;
            } else if (c == u'"') {
                comillas = false;
            } else {
                campo += c;
            }
        } else if (c == u'"') {
            comillas = true;
        } else if (c == u',') {
            fila << campo;
            campo.clear();
        } else if (c == u'\n') {
            fila << campo;
            campo.clear();
            filas << fila;
            fila.clear();
        } else if (c != u'\r') {
            campo += c;
        }
    }
    // A last row without a final newline is still kept: "a,b" with no line end leaves fila {"a"}
    // and campo "b", giving the row {"a", "b"}.
    if (!campo.isEmpty() || !fila.isEmpty())
        filas << (fila << campo);
    QList<QHash<QString, QString>> out;
    // Row 0 is the header; keys keep their case, so callers ask for "Status", "Finicio" and so on
    // exactly as the generator wrote them.
    for (int r = 1; r < filas.size(); ++r) {
        QHash<QString, QString> h;
        for (int c = 0; c < filas[0].size() && c < filas[r].size(); ++c)
            h.insert(filas[0][c], filas[r][c]);
        out << h;
    }
    return out;
}

// The messages the window shows when there is no query text to run and when no campus is selected.
const QString kSinCodigo = QStringLiteral("No se ha generado el código SQL");
const QString kSinPlanteles = QStringLiteral("No se seleccionaron planteles. Selecciona uno o varios Planteles para continuar con el filtro.");

}  // namespace

// Skips a test that needs the demo database when initTestCase could not build it; the do/while
// makes it one statement that takes a semicolon.
#define REQUIERE_DEMO()                                                           \
    do {                                                                          \
        if (m_servidor.isEmpty())                                                 \
            QSKIP("make-demo-db is not built; the catalogue tests need it");     \
    } while (false)

class TstVentana : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sinIni();
    void sesionFallida();
    void resaltado_data();
    void resaltado();
    void iniSinClaveCorta();
    void arranque();
    void rutas_data();
    void rutas();
    void cargaFallida();
    void recargaYSeleccion();
    void claveDefaultMala();
    void passwordPreguntada();
    void passwordIncorrecta_data();
    void passwordIncorrecta();
    void pintaSeleccion();
    void periodo_data();
    void periodo();
    void listasOrigenDestino();
    void clavesCompletas();
    void contraerExpandir();
    void acercaDe();
    void generarCodigo();
    void editar();
    void filtrarDesdeCodigo();
    void filtrar();
    void capturas();

private:
    // A program directory with a velt.ini of these lines (none when empty).
    QString programa(const QByteArray& ini);
    // Each call uses a fresh program directory, so no test sees another's velt.ini.
    std::unique_ptr<TFFiltro> abrir(const QByteArray& ini);
    // Clears the grid's selection first, then selects each given catalogue row whole.
    void seleccionar(TFFiltro& f, const QList<int>& filas);

    QTemporaryDir m_tmp;
    QString m_servidor;   // the demo database (server directory, with a trailing '/')
    // The table password read from the generator's .password file.
    QString m_password;
    QString m_csv;        // the generator's own data, as CSV
    // Numbers the program directories made by programa.
    int m_programas = 0;
    // Replaced for each test function, see init.
    std::unique_ptr<RecordingUi> m_ui;
    std::unique_ptr<HostFalso> m_host;
};

// The password variable is cleared so sessions read it from velt.ini or ask unless a test sets it;
// "now" and the separator are fixed so the start-up period is 28/02/2018 to 31/03/2018, as sinIni
// and filtrar expect.
void TstVentana::initTestCase()
{
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
    fechas::fijarAhora(QDateTime(QDate(2018, 3, 31), QTime(10, 30)));
    fechas::fijarSeparador(QStringLiteral("/"));
    QVERIFY(m_tmp.isValid());
    const QString gen = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
    // Without the generator m_servidor stays empty and REQUIERE_DEMO skips the tests that need
    // data.
    if (!QFileInfo(gen).isExecutable())
        return;
    const QString dir = m_tmp.filePath(QStringLiteral("Servidor"));
    QProcess p;
    m_csv = m_tmp.filePath(QStringLiteral("csv"));
    // Three campuses and 300 enrolments dated up to the end of 2018, with CSV copies for checking
    // the engine's results against.
    p.start(gen, {dir, QStringLiteral("--campuses"), QStringLiteral("3"), QStringLiteral("--enrolments"), QStringLiteral("300"),
                  QStringLiteral("--csv"), m_csv, QStringLiteral("--today"), QStringLiteral("2018-12-31")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile pw(dir + QStringLiteral("/.password"));
    QVERIFY(pw.open(QIODevice::ReadOnly));
    // Trimmed so a line end after the password is not taken as part of it.
    m_password = QString::fromUtf8(pw.readAll()).trimmed();
    // With the trailing slash this is exactly what the window shows in Edit1 and gives the student
    // query, see arranque.
    m_servidor = dir + QLatin1Char('/');
}

// Each test function starts with no recorded messages or queued answers and a host with zeroed
// counters.
void TstVentana::init()
{
    m_ui = std::make_unique<RecordingUi>();
    m_host = std::make_unique<HostFalso>();
}

void TstVentana::cleanup()
{
    m_host.reset();
    m_ui.reset();
}


QString TstVentana::programa(const QByteArray& ini)
{
    // The counter makes names prog1, prog2 and so on; the third call makes prog3.
    const QString dir = m_tmp.filePath(QStringLiteral("prog%1").arg(++m_programas));
    QDir().mkpath(dir);
    // With empty contents no velt.ini is written, which sinIni relies on.
    if (!ini.isEmpty())
        escribir(dir + QStringLiteral("/velt.ini"), ini);
    return dir;
}

std::unique_ptr<TFFiltro> TstVentana::abrir(const QByteArray& ini)
{
    return std::make_unique<TFFiltro>(*m_host, programa(ini));
}

void TstVentana::seleccionar(TFFiltro& f, const QList<int>& filas)
{
    QItemSelectionModel* sm = f.DBGrid1->selectionModel();
    sm->clearSelection();
    for (int r : filas)
        sm->select(f.DBGrid1->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QByteArray iniDemo(const QString& path, const QString& clave, const QString& password)
{
    // A [conf11] section with CRLF line ends; passwordTablas is written only for a non-empty
    // password, leaving the session to ask or use the environment.
    QByteArray s = "[conf11]\r\npathdbServidor=" + path.toUtf8() + "\r\nclavecorta=" + clave.toUtf8() + "\r\n";
    if (!password.isEmpty())
        s += "passwordTablas=" + password.toUtf8() + "\r\n";
    return s;
}

// No velt.ini at all: two messages, the second naming no path; the window falls back to defaults
// and still opens its session.
void TstVentana::sinIni()
{
    const QString dir = programa({});
    TFFiltro f(*m_host, dir);
    const QString ruta = QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("velt.ini")));
    QCOMPARE(m_ui->texts(), (QStringList{QStringLiteral(" no se encuentra el archivo de configuración.\n") + ruta,
                                         QStringLiteral("No se encuentra el archivo ini en :\n")}));
    QCOMPARE(f.G_ArchivoIni, QString());
    QCOMPARE(f.Edit1->text(), QString());
    // The campus key defaults to UVHG and both lists hold seven placeholder entries, "plantel 1"
    // to "plantel 7", until a catalogue loads.
    QCOMPARE(f.Edit2->text(), QStringLiteral("UVHG"));
    QCOMPARE(textos(f.CheckListBoxOrigen).size(), 7);
    QCOMPARE(textos(f.CheckListBoxDestino).constLast(), QStringLiteral("plantel 7"));
    QVERIFY(!f.QPLanteles.isOpen());
    QVERIFY(f.Session1.isOpen());
    // Start-up values that do not depend on the file.
    QCOMPARE(f.DateTimePicker1->dateTime(), QDateTime(QDate(2018, 2, 28), QTime(10, 30)));
    // DateTimePicker1 starts one month before the fixed now, at the same time of day, and
    // DateTimePicker2 at now itself.
    QCOMPARE(f.DateTimePicker2->dateTime(), QDateTime(QDate(2018, 3, 31), QTime(10, 30)));
    // The first three states ticked and CANCELADO not; all four statuses ticked; among the period
    // boxes only Inscritos.
    QCOMPARE(marcados(f.CheckListBox1), 3);
    QVERIFY(f.CheckListBox1->item(3)->checkState() == Qt::Unchecked);
    QCOMPARE(marcados(f.CheckListBox2), 4);
    QVERIFY(f.CheckBox1->isChecked() && !f.CheckBox2->isChecked() && !f.CheckBox3->isChecked());
    QCOMPARE(f.PageControl1->currentIndex(), 0);
    QVERIFY(f.G_SQL.isEmpty());
    // Placed 50 pixels from the top and 100 from the right edge of the primary screen, measured on
    // the outer frame.
    QCOMPARE(f.y(), 50);
    QCOMPARE(f.x(), QGuiApplication::primaryScreen()->geometry().width() - f.frameGeometry().width() - 100);
    QCOMPARE(f.size(), QSize(428, 386));
    QCOMPARE(f.windowTitle(), QStringLiteral("Filtro"));
    QVERIFY(f.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(f.isVisible());

    // "..." then loads with "UVHG" as the default code.
    if (!m_servidor.isEmpty()) {
        m_ui->clear();
        // No password configured: the session asks for it.
        m_ui->passwordAnswers.enqueue(m_password);
        // The open dialog answers with Planteles.DB of the demo server; the session then asks for
        // the password once and takes the queued answer.
        m_ui->openAnswers.enqueue(m_servidor + QStringLiteral("Planteles.DB"));
        f.Button1->click();
        QVERIFY(m_ui->passwordAnswers.isEmpty());
        QCOMPARE(m_ui->texts().join(" | "), QString());
        QVERIFY(f.QPLanteles.isOpen());
        // Edit1 shows the chosen file path as it was picked.
        QCOMPARE(f.Edit1->text(), m_servidor + QStringLiteral("Planteles.DB"));
    }
}

void TstVentana::sesionFallida()
{
    // A program directory that is not a directory: the session cannot open.
    const QString archivo = m_tmp.filePath(QStringLiteral("no-es-directorio"));
    escribir(archivo, "x");
    TFFiltro f(*m_host, archivo);
    // Three messages, the last an error; no password is kept since the session never opened, yet
    // dates and ticks are still set up and the window is shown.
    QCOMPARE(m_ui->shown.size(), 3);
    QCOMPARE(m_ui->shown[2].kind, QStringLiteral("error"));
    QVERIFY(!f.Session1.isOpen());
    QVERIFY(f.Session1.passwords().isEmpty());
    QCOMPARE(f.DateTimePicker2->date(), QDate(2018, 3, 31));
    QCOMPARE(marcados(f.CheckListBox2), 4);
    QVERIFY(f.isVisible());
}

void TstVentana::resaltado_data()
{
    QTest::addColumn<QString>("linea");
    QTest::addColumn<int>("posicion");
    QTest::addColumn<QString>("clase");  // clave, texto, numero, comentario, nada
    // Offsets in l: 0 is in "select", 7 the "a" of a column name, 13 inside 12.5, 21 the second
    // quote of the doubled pair inside 'x''y', 26 inside "from", 33 inside the double-quoted path.
    const QString l = QStringLiteral("select a.b, 12.5, 'x''y' from \"UVHG\\T\" -- fin");
    QTest::newRow("palabra clave") << l << 0 << "clave";
    QTest::newRow("columna") << l << 7 << "nada";
    QTest::newRow("numero") << l << 13 << "numero";
    QTest::newRow("texto con comilla doble") << l << 21 << "texto";
    QTest::newRow("from") << l << 26 << "clave";
    QTest::newRow("ruta") << l << 33 << "texto";
    QTest::newRow("comentario") << l << int(l.indexOf("fin")) << "comentario";
    // The block comment opens in the first text block and closes in the second; offset 9 is the
    // "d" of "dos", still comment, and 16 the "w" of "where", after the close.
    QTest::newRow("bloque abierto") << QStringLiteral("a /* uno\ndos */ where") << 9 << "comentario";
    QTest::newRow("tras el bloque") << QStringLiteral("a /* uno\ndos */ where") << 16 << "clave";
    // Offset 8 is the digit of T2: digits inside a name do not make a number.
    QTest::newRow("digitos en nombre") << QStringLiteral("select T2.x") << 8 << "nada";
}

void TstVentana::resaltado()
{
    QFETCH(QString, linea);
    QFETCH(int, posicion);
    QFETCH(QString, clase);
    auto f = abrir({});
    f->RichEdit1->setPlainText(linea);
    // Offsets are document-wide while format ranges count from their block's start, so the search
    // uses the offset within the block.
    const QTextBlock b = f->RichEdit1->document()->findBlock(posicion);
    const int enBloque = posicion - b.position();
    QTextCharFormat hallado;
    // A character covered by no format range keeps the default format, which is what "nada"
    // expects.
    for (const auto& r : b.layout()->formats())
        if (enBloque >= r.start && enBloque < r.start + r.length)
            hallado = r.format;
    const ResaltadorSQL* h = f->resaltador();
    const QTextCharFormat esperado = clase == "clave" ? h->formatoPalabraClave()
        : clase == "texto"                             ? h->formatoTexto()
        : clase == "numero"                            ? h->formatoNumero()
        : clase == "comentario"                        ? h->formatoComentario()
                                                       : QTextCharFormat();
    // Only the foreground colour is compared.
    QCOMPARE(hallado.foreground().color(), esperado.foreground().color());
}

void TstVentana::iniSinClaveCorta()
{
    // pathdbServidor without clavecorta: no message, the path kept as written, the key box still
    // showing UVHG and the catalogue left closed.
    auto f = abrir("[conf11]\npathdbServidor=/srv/velt/Servidor/\n");
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(f->G_PathDBServidor, QStringLiteral("/srv/velt/Servidor/"));
    QCOMPARE(f->G_ClaveCorta, QString());
    QCOMPARE(f->Edit1->text(), QString());
    QCOMPARE(f->Edit2->text(), QStringLiteral("UVHG"));
    QCOMPARE(textos(f->CheckListBoxOrigen).constFirst(), QStringLiteral("plantel 1"));
    QVERIFY(!f->QPLanteles.isOpen());
}

void TstVentana::arranque()
{
    REQUIERE_DEMO();
    // Set beforehand so the check below shows that loading the catalogue replaces it with the
    // server directory.
    m_host->alumnos.setDatabaseName(QStringLiteral("/antes"));
    // The key is given in lower case: the box shows it as written, while the catalogue row found
    // is UVHG.
    auto f = abrir(iniDemo(m_servidor, QStringLiteral("uvhg"), m_password));
    QCOMPARE(m_ui->texts(), QStringList());
    QVERIFY(f->QPLanteles.isOpen());
    QCOMPARE(f->Edit1->text(), m_servidor);
    QCOMPARE(f->Edit2->text(), QStringLiteral("uvhg"));
    QCOMPARE(f->QPLanteles.rowCount(), 3);
    // The grid shows the four catalogue columns, Municipio last.
    QCOMPARE(f->DBGrid1->model()->columnCount(), 4);
    QCOMPARE(f->DBGrid1->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Municipio"));
    // Lists: every Clave in catalogue order, none ticked.
    QStringList claves;
    for (int r = 0; r < 3; ++r)
        claves << f->QPLanteles.value(r, f->QPLanteles.fieldIndex(QStringLiteral("Clave"))).toString();
    // The catalogue query orders by Clave and both lists follow that order.
    QVERIFY(std::is_sorted(claves.begin(), claves.end()));
    QCOMPARE(textos(f->CheckListBoxOrigen), claves);
    QCOMPARE(textos(f->CheckListBoxDestino), claves);
    QCOMPARE(marcados(f->CheckListBoxOrigen), 0);
    // The default campus is the current row, but nothing is selected.
    QCOMPARE(f->QPLanteles.asString(QStringLiteral("ClaveCorta")), QStringLiteral("UVHG"));
    // The default campus is only the current row; filasSeleccionadas reports selected rows, of
    // which there are none.
    QCOMPARE(f->DBGrid1->currentIndex().row(), f->QPLanteles.recNo());
    QVERIFY(f->filasSeleccionadas().isEmpty());
    // The student query follows the catalogue's session and directory.
    QCOMPARE(m_host->alumnos.sessionName(), QStringLiteral("MiSesion"));
    QCOMPARE(m_host->alumnos.databaseName(), m_servidor);
    // "filtrar" at once: nothing selected.
    f->Button2->click();
    QCOMPARE(m_ui->texts(), (QStringList{kSinPlanteles, kSinCodigo}));
    QCOMPARE(m_host->titulosPuestos, 0);
}

void TstVentana::rutas_data()
{
    QTest::addColumn<QString>("sufijo");  // appended to the server directory's parent
    QTest::addColumn<bool>("carga");
    // A path ending in '/' is a directory; one without is taken as a file and its parent used, so
    // "Servidor/UVHG" leads to Servidor, which holds Planteles, while "Servidor" leads to the
    // temporary directory and one warning.
    QTest::newRow("directorio con barra") << "Servidor/" << true;
    QTest::newRow("archivo dentro") << "Servidor/Planteles.DB" << true;
    QTest::newRow("subdirectorio sin barra: su padre") << "Servidor/UVHG" << true;
    QTest::newRow("directorio sin barra: el padre") << "Servidor" << false;
}

void TstVentana::rutas()
{
    REQUIERE_DEMO();
    QFETCH(QString, sufijo);
    QFETCH(bool, carga);
    const QString path = QDir(m_tmp.path()).filePath(sufijo);
    // The password from the environment this time.
    qputenv("CRIBANEL_TABLE_PASSWORD", m_password.toUtf8());
    auto f = abrir(iniDemo(path, QStringLiteral("UVHG"), {}));
    // Cleared at once so later tests do not receive the password.
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
    QCOMPARE(f->QPLanteles.isOpen(), carga);
    // The catalogue's directory is the one directorioDe derives from the configured path, whether
    // it loaded or not.
    QCOMPARE(f->QPLanteles.databaseName(), directorioDe(path));
    QCOMPARE(m_ui->texts(QStringLiteral("warning")).size(), carga ? 0 : 1);
}

void TstVentana::cargaFallida()
{
    REQUIERE_DEMO();
    // pathdbServidor missing: the catalogue is opened with an empty directory.
    for (const QByteArray& ini : {QByteArray("[conf11]\nclavecorta=UVHG\n"), iniDemo(m_tmp.path() + "/nada/", "UVHG", {})}) {
        m_ui->clear();
        auto f = abrir(ini);
        const QString dir = directorioDe(f->Edit1->text());
        // A warning that starts with the fixed prefix and the directory and goes on with the
        // engine's text, then an error from looking up the default key in the closed catalogue.
        QCOMPARE(m_ui->shown.size(), 2);
        QCOMPARE(m_ui->shown[0].kind, QStringLiteral("warning"));
        const QString prefijo = QStringLiteral("EDatabaseError\n Ocurrio un error al tratar de abrir planteles en ") + dir + QLatin1Char('\n');
        QVERIFY2(m_ui->shown[0].text.startsWith(prefijo), qPrintable(m_ui->shown[0].text));
        QVERIFY(m_ui->shown[0].text.size() > prefijo.size());  // the engine's own message follows
        QCOMPARE(m_ui->shown[1].kind, QStringLiteral("error"));  // the search on the closed catalogue
        QVERIFY(!f->QPLanteles.isOpen());
        // After a failed load the lists are empty, not filled with placeholders.
        QCOMPARE(f->CheckListBoxOrigen->count(), 0);
        QCOMPARE(f->CheckListBoxDestino->count(), 0);
        QCOMPARE(m_host->alumnos.sessionName(), QString());  // untouched
        // The window stays usable: "filtrar" explains what is missing.
        m_ui->clear();
        f->Button2->click();
        QCOMPARE(m_ui->texts(), (QStringList{kSinPlanteles, kSinCodigo}));
    }
}

void TstVentana::recargaYSeleccion()
{
    REQUIERE_DEMO();
    auto f = abrir(iniDemo(m_servidor, QStringLiteral("UVHG"), m_password));
    // Ctrl-click two rows in reverse order: the list keeps catalogue order.
    const QRect r2 = f->DBGrid1->visualRect(f->DBGrid1->model()->index(2, 1));
    const QRect r0 = f->DBGrid1->visualRect(f->DBGrid1->model()->index(0, 1));
    QTest::mouseClick(f->DBGrid1->viewport(), Qt::LeftButton, {}, r2.center());
    QTest::mouseClick(f->DBGrid1->viewport(), Qt::LeftButton, Qt::ControlModifier, r0.center());
    // Rows come back ascending, whatever the click order.
    QCOMPARE(f->filasSeleccionadas(), (QList<int>{0, 2}));
    // Elegir for origin with one key ticked; generation still gives one query per selected campus.
    f->RadioButton2->click();
    f->CheckListBoxOrigen->item(1)->setCheckState(Qt::Checked);
    f->BitBtn2->click();
    QCOMPARE(f->G_SQL.count(QStringLiteral("UNION")), 1);
    const QString c0 = f->QPLanteles.value(0, 0).toString(), c2 = f->QPLanteles.value(2, 0).toString();
    // Index 20 is the plantel column of the first query, which belongs to row 0.
    QCOMPARE(f->G_SQL.at(20), QStringLiteral(",\"%1\" as plantel").arg(c0));
    QVERIFY(f->G_SQL.contains(QStringLiteral(",\"%1\" as plantel").arg(c2)));
    // Generation walks the selected rows in catalogue order and leaves the catalogue on the last
    // of them, though row 0 was clicked last.
    QCOMPARE(f->QPLanteles.asString(QStringLiteral("ClaveCorta")), c2);  // the last selected is current

    // Run once so that the student query is open, then reload with "...".
    f->Button2->click();
    QVERIFY(m_host->alumnos.isOpen());
    m_ui->clear();
    // An empty answer is a cancelled dialog: selection and the student query stay as they were.
    m_ui->openAnswers.enqueue(QString());  // cancelled: nothing changes
    f->Button1->click();
    QCOMPARE(f->filasSeleccionadas().size(), 2);
    QVERIFY(m_host->alumnos.isOpen());
    // A real reload clears the selection, closes the student query and rebuilds the lists with no
    // ticks.
    m_ui->openAnswers.enqueue(m_servidor + QStringLiteral("Planteles.DB"));
    f->Button1->click();
    QCOMPARE(m_ui->texts(), QStringList());
    QVERIFY(f->filasSeleccionadas().isEmpty());
    QVERIFY(!m_host->alumnos.isOpen());
    QCOMPARE(marcados(f->CheckListBoxOrigen), 0);
    QCOMPARE(f->CheckListBoxOrigen->count(), 3);
    // A failed reload empties the selection too.
    seleccionar(*f, {1});
    // A file in a missing directory: the load fails with one warning and the selection is emptied
    // as well.
    m_ui->openAnswers.enqueue(m_tmp.path() + QStringLiteral("/nada/x.db"));
    f->Button1->click();
    QVERIFY(f->filasSeleccionadas().isEmpty());
    QCOMPARE(m_ui->texts(QStringLiteral("warning")).size(), 1);
}

void TstVentana::claveDefaultMala()
{
    REQUIERE_DEMO();
    // ".." as the default key: one warning ending with the usual rejection message, and the
    // catalogue stays closed.
    auto f = abrir(iniDemo(m_servidor, QStringLiteral(".."), m_password));
    QCOMPARE(m_ui->texts(QStringLiteral("warning")).size(), 1);
    QVERIFY(m_ui->texts(QStringLiteral("warning")).constFirst().endsWith(
        QStringLiteral("La clave corta \"..\" no es un nombre de carpeta válido; no se genera la consulta de ese plantel.")));
    QVERIFY(!f->QPLanteles.isOpen());
}

void TstVentana::passwordPreguntada()
{
    REQUIERE_DEMO();
    // One answer queued and no password in velt.ini.
    m_ui->passwordAnswers.enqueue(m_password);
    auto f = abrir(iniDemo(m_servidor, QStringLiteral("UVHG"), {}));
    QCOMPARE(m_ui->texts(), QStringList());
    QVERIFY(f->QPLanteles.isOpen());
    // Asked once; a run over every campus needs no other prompt.
    seleccionar(*f, {0, 1, 2});
    // A period wide enough to take rows from the demo data, which runs to the end of 2018.
    f->DateTimePicker1->setDate(QDate(2016, 1, 1));
    f->DateTimePicker2->setDate(QDate(2018, 12, 31));
    f->Button2->click();
    QCOMPARE(m_ui->texts(), QStringList());
    QVERIFY(m_host->alumnos.isOpen());
    QVERIFY(m_host->alumnos.rowCount() > 0);
    // The single answer served the catalogue and every campus's tables: the queue is empty and
    // nothing more was asked.
    QVERIFY(m_ui->passwordAnswers.isEmpty());
}

void TstVentana::passwordIncorrecta_data()
{
    QTest::addColumn<QStringList>("escritas");  // "" cancels; "*" is the right password
    QTest::addColumn<bool>("abre");
    QTest::addColumn<QString>("mensaje");       // the end of the warning box, "" for none
    // In the second row the fourth answer, the right one, is never asked for, since three attempts
    // are the limit.
    QTest::newRow("correcta al tercer intento") << QStringList{"mala1", "mala2", "*"} << true << QString();
    QTest::newRow("tres incorrectas") << QStringList{"mala1", "mala2", "mala3", "*"} << false
                                      << QStringLiteral("La contraseña de la tabla \"Planteles\" no es correcta.");
    QTest::newRow("incorrecta y cancelada") << QStringList{"mala1", ""} << false
                                            << QStringLiteral("La contraseña de la tabla \"Planteles\" no es correcta.");
    QTest::newRow("cancelada") << QStringList{""} << false
                               << QStringLiteral("La tabla \"Planteles\" está protegida con contraseña");
}

void TstVentana::passwordIncorrecta()
{
    REQUIERE_DEMO();
    QFETCH(QStringList, escritas);
    QFETCH(bool, abre);
    QFETCH(QString, mensaje);
    for (const QString& e : std::as_const(escritas))
        m_ui->passwordAnswers.enqueue(e == QLatin1String("*") ? m_password : e);
    auto f = abrir(iniDemo(m_servidor, QStringLiteral("UVHG"), {}));
    QCOMPARE(f->QPLanteles.isOpen(), abre);

    // Asked again after each wrong password, saying so, three times at most.
    const QStringList& preguntas = m_ui->passwordPrompts;
    // One prompt per answer given, at most three.
    QCOMPARE(preguntas.size(), qMin(int(escritas.size()), 3));
    QVERIFY(preguntas.constFirst().startsWith(QStringLiteral("La tabla \"Planteles\" está protegida con contraseña.")));
    // Later prompts say the password was wrong and count the attempt; the second one reads
    // "intento 2 de 3".
    for (int i = 1; i < preguntas.size(); ++i)
        QCOMPARE(preguntas[i], QStringLiteral("La contraseña no es correcta.\nEscriba de nuevo la contraseña de la "
                                              "tabla \"Planteles\" (intento %1 de 3):").arg(i + 1));
    const QStringList avisos = m_ui->texts(QStringLiteral("warning"));
    if (mensaje.isEmpty()) {
        QCOMPARE(m_ui->texts(), QStringList());
    } else {
        QCOMPARE(avisos.size(), 1);
        // The warning ends with the reason after a newline and shows neither a line reference nor
        // the password.
        QVERIFY2(avisos.constFirst().endsWith(QLatin1Char('\n') + mensaje), qPrintable(avisos.constFirst()));
        QVERIFY(!avisos.constFirst().contains(QStringLiteral("línea")));
        QVERIFY(!avisos.constFirst().contains(m_password));
    }
    // The session keeps a password only when the catalogue opened.
    QVERIFY(f->Session1.passwords().isEmpty() != abre);
}

void TstVentana::pintaSeleccion()
{
    REQUIERE_DEMO();
    auto f = abrir(iniDemo(m_servidor, QStringLiteral("UVHG"), m_password));
    seleccionar(*f, {1});
    // repaint paints now, so the grab below shows the selection.
    f->DBGrid1->viewport()->repaint();
    const QImage img = f->DBGrid1->viewport()->grab().toImage();
    const QRect sel = f->DBGrid1->visualRect(f->DBGrid1->model()->index(1, 0));
    const QRect otra = f->DBGrid1->visualRect(f->DBGrid1->model()->index(0, 0));
    // A selected row is painted with the palette's ToolTipBase colour; a pixel just inside each
    // cell's top-left corner is compared.
    const QColor fondo = QApplication::palette().color(QPalette::ToolTipBase);
    QCOMPARE(img.pixelColor(sel.left() + 1, sel.top() + 1), fondo);
    QVERIFY(img.pixelColor(otra.left() + 1, otra.top() + 1) != fondo);
}

void TstVentana::periodo_data()
{
    // Clicks in order (1, 2, 3 = the boxes), then the ticks and the bars shown.
    QTest::addColumn<QList<int>>("clics");
    QTest::addColumn<QString>("marcas");   // "ias": Inscritos, Acreditados, Atendidos ('-' = unticked)
    QTest::addColumn<QString>("barras");   // bars 1..4 shown ('-' = hidden)
    // Bar 1 shows when any box is ticked, bars 2, 3 and 4 with Inscritos, Acreditados and
    // Atendidos; e.g. Acreditados alone gives "1-3-".
    QTest::newRow("inicio") << QList<int>{} << "i--" << "12--";
    QTest::newRow("ninguno") << QList<int>{1} << "---" << "----";
    QTest::newRow("acreditados") << QList<int>{1, 2} << "-a-" << "1-3-";
    QTest::newRow("ambos") << QList<int>{2} << "ia-" << "123-";
    // Ticking Atendidos ticks the other two; unticking either of those unticks Atendidos, as the
    // next two rows show.
    QTest::newRow("atendidos marca los otros") << QList<int>{1, 3} << "ias" << "1234";
    QTest::newRow("quitar inscritos quita atendidos") << QList<int>{3, 1} << "-a-" << "1-3-";
    QTest::newRow("quitar acreditados quita atendidos") << QList<int>{3, 2} << "i--" << "12--";
    QTest::newRow("quitar atendidos") << QList<int>{3, 3} << "ia-" << "123-";
}

void TstVentana::periodo()
{
    QFETCH(QList<int>, clics);
    QFETCH(QString, marcas);
    QFETCH(QString, barras);
    auto f = abrir({});
    QCheckBox* cajas[] = {f->CheckBox1, f->CheckBox2, f->CheckBox3};
    // Clicks land 6 pixels in, at mid height, on the box itself.
    for (int c : clics)
        QTest::mouseClick(cajas[c - 1], Qt::LeftButton, {}, QPoint(6, cajas[c - 1]->height() / 2));
    QString m, b;
    m += f->CheckBox1->isChecked() ? 'i' : '-';
    m += f->CheckBox2->isChecked() ? 'a' : '-';
    m += f->CheckBox3->isChecked() ? 's' : '-';
    const Forma* formas[] = {f->Shapecurso1, f->Shapecurso2, f->Shapecurso3, f->Shapecurso4};
    for (int i = 0; i < 4; ++i)
        b += !formas[i]->isHidden() ? QChar('1' + i) : QChar('-');
    QCOMPARE(m, marcas);
    QCOMPARE(b, barras);
    // The three background shapes stay visible whatever is ticked.
    for (const Forma* fondo : {f->Shapeback1, f->Shapeback2, f->Shapeback3})
        QVERIFY(!fondo->isHidden());
    // A tick changed by code runs the handlers just as a click.
    f->CheckBox3->setChecked(true);
    QVERIFY(f->CheckBox1->isChecked() && f->CheckBox2->isChecked() && !f->Shapecurso4->isHidden());
}

void TstVentana::listasOrigenDestino()
{
    auto f = abrir({});
    // Both lists start disabled, under "Cualquiera".
    QVERIFY(!f->CheckListBoxOrigen->isEnabled() && !f->CheckListBoxDestino->isEnabled());
    // RadioButton1 and 2 choose "Cualquiera" or "Elegir" for origin, 3 and 4 for destination; each
    // pair enables only its own list.
    QTest::mouseClick(f->RadioButton2, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(f->CheckListBoxOrigen->isEnabled());
    QVERIFY(!f->CheckListBoxDestino->isEnabled());
    f->CheckListBoxOrigen->item(2)->setCheckState(Qt::Checked);
    QTest::mouseClick(f->RadioButton4, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(f->CheckListBoxDestino->isEnabled());
    QTest::mouseClick(f->RadioButton1, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!f->CheckListBoxOrigen->isEnabled());
    QCOMPARE(marcados(f->CheckListBoxOrigen), 1);  // the tick stays, ignored while disabled
    QVERIFY(!f->ajustes().origenElegir);
    QTest::mouseClick(f->RadioButton3, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!f->CheckListBoxDestino->isEnabled());
    // Back to "Elegir", the earlier tick counts again.
    f->RadioButton2->click();
    QVERIFY(f->ajustes().origenElegir && f->ajustes().origen.at(2).marcado);
}

void TstVentana::clavesCompletas()
{
    REQUIERE_DEMO();
    // Six campuses: more keys than the lists show at once, so they scroll.
    const QString dir = m_tmp.filePath(QStringLiteral("Seis"));
    QProcess p;
    // No --csv and no --today: only the keys matter here.
    p.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"),
            {dir, QStringLiteral("--campuses"), QStringLiteral("6"), QStringLiteral("--enrolments"), QStringLiteral("20")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile pw(dir + QStringLiteral("/.password"));
    QVERIFY(pw.open(QIODevice::ReadOnly));
    auto f = abrir(iniDemo(dir + QLatin1Char('/'), QStringLiteral("UVHG"), QString::fromUtf8(pw.readAll()).trimmed()));
    f->PageControl1->setCurrentWidget(f->Filtro);
    // Waiting until the window is shown lets the lists lay out, so scroll bar visibility and item
    // rectangles are real.
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    for (QListWidget* lista : {f->CheckListBoxOrigen, f->CheckListBoxDestino}) {
        QCOMPARE(lista->count(), 6);
        QVERIFY(lista->verticalScrollBar()->isVisible());
        // The text room the style gives each item, as it lays out the item to draw it.
        for (int i = 0; i < lista->count(); ++i) {
            QListWidgetItem* it = lista->item(i);
            QStyleOptionViewItem opt;
            opt.initFrom(lista);
            opt.rect = lista->visualItemRect(it);
            opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            opt.checkState = it->checkState();
            opt.text = it->text();
            opt.font = lista->font();
            opt.fontMetrics = QFontMetrics(lista->font());
            // The room the style leaves for the text beside the check indicator.
            const QRect texto = lista->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, lista);
            const int margen = lista->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lista) + 1;
            // The whole key must fit in that room less the focus margin on each side.
            QVERIFY2(opt.fontMetrics.horizontalAdvance(it->text()) <= texto.width() - 2 * margen,
                     qPrintable(QStringLiteral("%1 is cut").arg(it->text())));
            // Each item is 13 pixels high, which is why six of them overflow the list.
            QCOMPARE(opt.rect.height(), 13);
        }
        // Within its group, clear of the radio buttons.
        QCOMPARE(lista->geometry().right(), 188);
        QVERIFY(lista->geometry().left() > f->RadioButton1->geometry().right());
    }
}

void TstVentana::contraerExpandir()
{
    auto f = abrir({});
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    const QPoint pos = f->pos();
    // Height of the frame decoration, so the client height for an outer 45 is 45 minus this.
    const int marco = f->frameGeometry().height() - f->height();
    auto exterior = [&] { return f->frameGeometry().height(); };
    // The expanded outer height is 415; on a system where the window comes up at another height
    // the first click only sets 415 and does not collapse.
    const bool ya415 = exterior() == 415;
    if (!ya415) {
        // First click on a system whose expanded height is not 415: only sets it.
        QTest::mouseClick(f->Panel3, Qt::LeftButton);
        QCOMPARE(exterior(), 415);
        QCOMPARE(f->Panel3->text(), QStringLiteral("contraer"));
        QCOMPARE(f->windowOpacity(), 1.0);
    }
    QTest::mouseClick(f->Panel3, Qt::LeftButton);
    // Collapsed: 45 pixels outer, width and position kept, opacity 200 of 255, and Panel3 still
    // visible at the top so it can expand again.
    QCOMPARE(exterior(), 45);
    QCOMPARE(f->height(), 45 - marco);
    QCOMPARE(f->Panel3->text(), QStringLiteral("expandir"));
    QCOMPARE(qRound(f->windowOpacity() * 255), 200);
    QCOMPARE(f->width(), 428);
    QCOMPARE(f->pos(), pos);
    QVERIFY(f->Panel3->isVisible() && f->Panel3->geometry().top() == 0);
    QTest::mouseClick(f->Panel3, Qt::LeftButton);
    QCOMPARE(exterior(), 415);
    QCOMPARE(f->Panel3->text(), QStringLiteral("contraer"));
    QCOMPARE(f->windowOpacity(), 1.0);
    // Expanded again, Panel1 reaches the bottom of the client area.
    QCOMPARE(f->Panel1->geometry().bottom(), f->height() - 1);
}

void TstVentana::acercaDe()
{
    auto f = abrir({});
    // Both Label7 and a click near the right end of Panel1 ask the host for the about box.
    QTest::mouseClick(f->Label7, Qt::LeftButton);
    QCOMPARE(m_host->acercaDe, 1);
    QTest::mouseClick(f->Panel1, Qt::LeftButton, {}, QPoint(400, 8));
    QCOMPARE(m_host->acercaDe, 2);
    QVERIFY(!f->Label7->text().isEmpty());
}

void TstVentana::generarCodigo()
{
    auto f = abrir({});
    // Generating while on Nerds with nothing selected: the message, a switch back to the first
    // tab, and an empty editor.
    f->PageControl1->setCurrentWidget(f->Nerds);
    m_ui->clear();
    f->BitBtn2->click();
    QCOMPARE(m_ui->texts(), QStringList{kSinPlanteles});
    QCOMPARE(f->PageControl1->currentIndex(), 0);
    QCOMPARE(f->RichEdit1->toPlainText(), QString());
    if (m_servidor.isEmpty())
        return;
    f.reset();  // one session "MiSesion" at a time, as in the program
    auto g = abrir(iniDemo(m_servidor, QStringLiteral("UVHG"), m_password));
    seleccionar(*g, {1});
    // The editor shows G_SQL joined with newlines; generating runs nothing and sets no caption.
    g->BitBtn2->click();
    const QString texto = g->G_SQL.join(QLatin1Char('\n'));
    QCOMPARE(g->RichEdit1->toPlainText(), texto);
    QCOMPARE(g->G_SQL.constLast(), QStringLiteral("Order by Autorizacion"));
    QCOMPARE(m_host->ejecuciones, 0);  // nothing run
    QCOMPARE(m_host->titulosPuestos, 0);
    // Without selection afterwards: the message, and the last text stays.
    g->DBGrid1->clearSelection();
    m_ui->clear();
    g->BitBtn2->click();
    QCOMPARE(m_ui->texts(), QStringList{kSinPlanteles});
    QCOMPARE(g->RichEdit1->toPlainText(), texto);
}

void TstVentana::editar()
{
    auto f = abrir({});
    // The editor starts read-only and BitBtn1 disabled; CheckBox4 toggles both together, and text
    // typed meanwhile survives locking again.
    QVERIFY(f->RichEdit1->isReadOnly());
    QVERIFY(!f->BitBtn1->isEnabled());
    QTest::mouseClick(f->CheckBox4, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!f->RichEdit1->isReadOnly());
    QVERIFY(f->BitBtn1->isEnabled());
    f->RichEdit1->setFocus();
    QTest::keyClicks(f->RichEdit1, QStringLiteral("Select 1"));
    QTest::mouseClick(f->CheckBox4, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(f->RichEdit1->isReadOnly());
    QVERIFY(!f->BitBtn1->isEnabled());
    QCOMPARE(f->RichEdit1->toPlainText(), QStringLiteral("Select 1"));
}

void TstVentana::filtrarDesdeCodigo()
{
    // Works with or without the demo, since the empty-editor part needs no data.
    auto f = abrir(m_servidor.isEmpty() ? QByteArray() : iniDemo(m_servidor, QStringLiteral("UVHG"), m_password));
    f->CheckBox4->click();
    // Empty editor.
    m_ui->clear();
    f->BitBtn1->click();
    QCOMPARE(m_ui->texts(), QStringList{kSinCodigo});
    // The custom title is stored but, with no code to run, not passed to the host.
    QCOMPARE(f->G_paramTitulo, QStringLiteral("Personalizado"));
    QCOMPARE(m_host->titulo, QStringLiteral("Cribanel"));
    QCOMPARE(m_host->titulosPuestos, 0);
    REQUIERE_DEMO();

    // A valid text.
    const QString valido = QStringLiteral(
        "Select AlumnosCursos.Status, AlumnosCursos.Autorizacion\n"
        "From \"UVHG\\AlumnosCursos\"\n"
        "where AlumnosCursos.Status = \"BAJA\"\n");
    f->RichEdit1->setPlainText(valido);
    m_ui->clear();
    f->BitBtn1->click();
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(m_host->titulo, QStringLiteral("Personalizado"));
    // The text ends with a newline, so its split has an empty fourth piece; the window passes on
    // only the three lines.
    const QStringList lineas = valido.split(QLatin1Char('\n')).mid(0, 3);
    QCOMPARE(m_host->codigo, lineas);
    QCOMPARE(f->G_SQL, lineas);
    QVERIFY(m_host->alumnos.isOpen());
    int bajas = 0;
    // Expected rows: UVHG enrolments with status BAJA in the generator's CSV.
    for (const auto& r : leerCsv(m_csv + QStringLiteral("/UVHG"), QStringLiteral("AlumnosCursos")))
        bajas += r.value(QStringLiteral("Status")) == QStringLiteral("BAJA");
    QVERIFY(bajas > 0);
    QCOMPARE(m_host->alumnos.rowCount(), bajas);

    // A broken text: the engine's message, then the place it names selected.
    f->RichEdit1->setPlainText(QStringLiteral("Select AlumnosCursos.Status\nFrom \"UVHG\\AlumnosCursos\"\nwhere AlumnosCursos.Status = = 3\n"));
    m_ui->clear();
    f->BitBtn1->click();
    QCOMPARE(m_ui->shown.size(), 1);
    QCOMPARE(m_ui->shown[0].kind, QStringLiteral("error"));
    // Both are 1-based.
    QVERIFY(m_host->lineaError >= 1);
    QVERIFY(m_host->columnaError >= 1);
    const QTextCursor c = f->RichEdit1->textCursor();
    QVERIFY(c.hasSelection());
    const QTextBlock b = f->RichEdit1->document()->findBlock(c.selectionStart());
    // The editor selection starts at the engine's line and column, converted from the 0-based
    // block number and offset.
    QCOMPARE(b.blockNumber() + 1, m_host->lineaError);
    QCOMPARE(c.selectionStart() - b.position() + 1, m_host->columnaError);
    QCOMPARE(m_host->titulo, QStringLiteral("Personalizado"));
    // The failed run leaves the student query closed and the title as before.
    QVERIFY(!m_host->alumnos.isOpen());
}

void TstVentana::filtrar()
{
    REQUIERE_DEMO();
    auto f = abrir(iniDemo(m_servidor, QStringLiteral("UVHG"), m_password));
    seleccionar(*f, {0, 2});
    f->Button2->click();
    QCOMPARE(m_ui->texts(), QStringList());
    // The caption joins the period box title with the start-up period from the fixed now.
    QCOMPARE(m_host->titulo, QStringLiteral("Inscritos en 28/02/2018-31/03/2018"));
    QCOMPARE(m_host->codigo, f->G_SQL);
    QCOMPARE(f->G_SQL.count(QStringLiteral("UNION")), 1);
    QVERIFY(m_host->alumnos.isOpen());
    // The twenty columns of the select list.
    QCOMPARE(m_host->alumnos.fieldCount(), 20);

    // A wider period, against the generator's own data: enrolments whose
    // course started in the period, in the first three states.
    f->DateTimePicker1->setDate(QDate(2017, 1, 1));
    f->DateTimePicker2->setDate(QDate(2017, 6, 30));
    f->Button2->click();
    QCOMPARE(m_ui->texts(), QStringList());
    // Rows that differ in any column stay apart (UNION removes only rows
    // equal in every column): count them by student, course, status and schooling.
    QMap<QString, int> esperadas, obtenidas;
    // Rows 0 and 2 are the selected campuses; their CSV copies give the expected rows.
    for (int fila : {0, 2}) {
        const QString plantel = f->QPLanteles.value(fila, 0).toString();
        const QString dir = m_csv + QLatin1Char('/') + plantel;
        QHash<QString, QHash<QString, QString>> autorizaciones;
        for (const auto& a : leerCsv(dir, QStringLiteral("Autorizaciones")))
            autorizaciones.insert(a.value(QStringLiteral("Autorizacion")), a);
        QSet<QString> vistas;
        for (const auto& r : leerCsv(dir, QStringLiteral("AlumnosCursos"))) {
            const auto a = autorizaciones.value(r.value(QStringLiteral("Autorizacion")));
            const QDate inicio = QDate::fromString(a.value(QStringLiteral("Finicio")), Qt::ISODate);
            // Inclusive at both ends, as Finicio >= and <= in the query.
            if (inicio < QDate(2017, 1, 1) || inicio > QDate(2017, 6, 30))
                continue;
            // The three states and four statuses ticked by default.
            if (!QStringList({"APARTADO", "ACTIVO", "TERMINADO"}).contains(a.value(QStringLiteral("Estado"))))
                continue;
            if (!QStringList({"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"}).contains(r.value(QStringLiteral("Status"))))
                continue;
            const QString clave = plantel + '|' + r.value(QStringLiteral("RegistroAlumno")) + '|' + r.value(QStringLiteral("Autorizacion"))
                + '|' + r.value(QStringLiteral("Status")) + '|' + r.value(QStringLiteral("CEscolaridad"));
            // An enrolment repeated with the same prospect counts once, as UNION merges such rows;
            // with another prospect it counts again.
            if (!vistas.contains(clave + '|' + r.value(QStringLiteral("RegistroProspecto")))) {
                vistas.insert(clave + '|' + r.value(QStringLiteral("RegistroProspecto")));
                ++esperadas[clave];
            }
        }
    }
    const Query& q = m_host->alumnos;
    for (int r = 0; r < q.rowCount(); ++r) {
        // The same key built from the result's columns, where "plantel" holds the campus key.
        QString clave;
        for (const char* c : {"plantel", "registroAlumno", "Autorizacion", "Status", "CEscolaridad"})
            clave += (clave.isEmpty() ? QString() : QStringLiteral("|")) + q.value(r, q.fieldIndex(QLatin1String(c))).toString();
        ++obtenidas[clave];
    }
    // More than ten keys, so the comparison covers a real spread of data.
    QVERIFY(esperadas.size() > 10);
    QCOMPARE(obtenidas, esperadas);
    // Back to the start-up period before checking that a second run repeats the text.
    f->DateTimePicker1->setDate(QDate(2018, 2, 28));
    f->DateTimePicker2->setDate(QDate(2018, 3, 31));
    f->Button2->click();
    // The same press again gives the same text.
    const QStringList antes = f->G_SQL;
    f->Button2->click();
    QCOMPARE(f->G_SQL, antes);
    // No selection: the previous text runs again under the previous title.
    f->DBGrid1->clearSelection();
    m_ui->clear();
    // Cleared so the check below shows that the caption is set again.
    m_host->titulo.clear();
    f->Button2->click();
    QCOMPARE(m_ui->texts(), QStringList{kSinPlanteles});
    // No selection: the message, yet the previous text runs again under the previous title.
    QCOMPARE(m_host->titulo, QStringLiteral("Inscritos en 28/02/2018-31/03/2018"));
    QCOMPARE(m_host->codigo, antes);
}

void TstVentana::capturas()
{
    // Pictures of the "Filtro" tab for each reachable period combination and
    // of "Nerds" with an error selected, when a directory is given for them.
    const QString dir = qEnvironmentVariable("CRIBANEL_FILTER_SHOTS");
    // Writes nothing unless the variable names a directory.
    if (dir.isEmpty())
        QSKIP("set CRIBANEL_FILTER_SHOTS to a directory to write the screenshots");
    QDir().mkpath(dir);
    auto f = abrir(m_servidor.isEmpty() ? QByteArray() : iniDemo(m_servidor, QStringLiteral("UVHG"), m_password));
    f->PageControl1->setCurrentWidget(f->Filtro);
    const struct { const char* nombre; bool i, a, s; } combos[] = {
        {"ninguno", false, false, false}, {"inscritos", true, false, false}, {"acreditados", false, true, false},
        {"ambos", true, true, false}, {"todos", true, true, true}};
    for (const auto& c : combos) {
        // Atendidos is unticked first so the next two ticks stay as set; setting it last then
        // ticks the others as a click would.
        f->CheckBox3->setChecked(false);
        f->CheckBox1->setChecked(c.i);
        f->CheckBox2->setChecked(c.a);
        f->CheckBox3->setChecked(c.s);
        QVERIFY(f->grab().save(dir + QStringLiteral("/filtro-%1.png").arg(QLatin1String(c.nombre))));
    }
    f->RadioButton2->click();
    f->CheckListBoxOrigen->item(1)->setCheckState(Qt::Checked);
    f->RadioGroup1Items->button(2)->click();
    QVERIFY(f->grab().save(dir + QStringLiteral("/filtro-elegir.png")));
    f->PageControl1->setCurrentWidget(f->TabSheet1);
    if (!m_servidor.isEmpty())
        seleccionar(*f, {0, 2});
    QVERIFY(f->grab().save(dir + QStringLiteral("/bases.png")));
    f->PageControl1->setCurrentWidget(f->Nerds);
    f->CheckBox4->click();
    f->RichEdit1->setPlainText(QStringLiteral("-- consulta a mano\nSelect AlumnosCursos.Status, 12.5 as x\nFrom \"UVHG\\AlumnosCursos\"\n"
                                              "where AlumnosCursos.Status = = 'BAJA'\nOrder by Autorizacion"));
    if (!m_servidor.isEmpty())
        f->BitBtn1->click();
    else
        f->seleccionarEnEditor(4, 30);
    QVERIFY(f->grab().save(dir + QStringLiteral("/nerds-error.png")));
    f->Panel3Click();
    // The first Panel3Click may only set the expanded height, so a second one collapses the
    // window.
    if (f->frameGeometry().height() != 45)
        f->Panel3Click();
    QVERIFY(f->grab().save(dir + QStringLiteral("/contraida.png")));
}

QTEST_MAIN(TstVentana)
#include "tst_ventana.moc"
