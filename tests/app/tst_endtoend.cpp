// End to end: the program's windows started offscreen on a generated database,
// campuses selected with the mouse, "filtrar" pressed, and the student rows
// (and what "Resumir" makes of them) compared with rows computed here from the
// generator's CSV files. The generated campuses keep some columns with other
// types (as campuses on other VELT versions do), so the UNION mixes them.
#include "app/startup.h"
#include "app/tfaboutbox.h"
#include "app/tfbase.h"
#include "common/demotypes.h"
#include "common/matrizinvariantes.h"
#include "common/recordingui.h"
#include "engine/query.h"
#include "filter/fechas.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "summary/memtable.h"
#include "summary/resumir.h"

#include <QClipboard>
#include <QProgressBar>
#include <QGuiApplication>
#include <QPageLayout>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <optional>

using namespace cribanel;

namespace {

using Cell = std::optional<QString>;  // nullopt: NULL (an empty unquoted field)
using Record = QList<Cell>;

// RFC 4180 reader: comma separated, double-quoted fields with doubled quotes.
QList<Record> readCsv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QList<Record> out;
    Record rec;
    QString field;
    bool quoted = false, inQuotes = false, any = false;
    auto endField = [&] {
        rec.append(quoted || !field.isEmpty() ? Cell(field) : Cell());
        field.clear();
        quoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = quoted = any = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (any || !field.isEmpty()) {
                endField();
                out.append(rec);
            }
            rec.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        endField();
        out.append(rec);
    }
    return out;
}

// One table of the CSV truth: rows as maps from the lower-case column name.
using Row = QHash<QString, Cell>;
QList<Row> loadTable(const QString& dir, const QString& name)
{
    // File names differ in letter case from campus to campus.
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.csv")}, QDir::Files);
    QString path;
    for (const QString& f : files)
        if (f.compare(name + QStringLiteral(".csv"), Qt::CaseInsensitive) == 0)
            path = QDir(dir).filePath(f);
    const QList<Record> recs = readCsv(path);
    QList<Row> out;
    if (recs.isEmpty())
        return out;
    QStringList header;
    for (const Cell& c : recs.first())
        header << c.value_or(QString()).toLower();
    for (qsizetype r = 1; r < recs.size(); ++r) {
        Row row;
        for (qsizetype i = 0; i < header.size() && i < recs[r].size(); ++i)
            row.insert(header[i], recs[r][i]);
        out.append(row);
    }
    return out;
}

Cell get(const Row* row, const char* column)
{
    if (!row)
        return Cell();
    const Cell c = row->value(QString::fromLatin1(column).toLower());
    // Paradox keeps no difference between an empty text and a blank one.
    if (c && c->isEmpty())
        return Cell();
    return c;
}

QList<const Row*> matches(const QList<Row>& table, const char* column, const Cell& key)
{
    QList<const Row*> out;
    if (key)
        for (const Row& r : table)
            if (get(&r, column) == key)
                out.append(&r);
    if (out.isEmpty())
        out.append(nullptr);  // left join: one row of NULLs
    return out;
}

// The twenty columns of a student row, in order.
const QStringList kColumns = {
    "registroAlumno", "Status", "CEscolaridad", "Autorizacion", "fnacimiento", "Edad", "Sexo",
    "CCurso", "Finicio", "FFin", "TipoCurso", "COrigen", "CDestino", "NHoras", "beca", "Curso",
    "Especialidad", "ClaveEspecialidad", "Area", "plantel"};

QString canonicalNumber(const QString& s)
{
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? QString::number(v, 'g', 15) : s;
}

struct Period {
    QDate from, to;
};

// A student row as comparable text (all columns but Edad) and its age.
struct Expected {
    QString key;
    QString autorizacion;
    QString plantel;
    double edad = 0;
    bool edadNull = true;
    QList<Cell> cells;  // the twenty columns as the CSV files hold them (Edad: none)
};

// Text of one value of the engine's result, in the same canonical form.
QString canonical(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("\\N");
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QString: return v.toString().isEmpty() ? QStringLiteral("\\N") : v.toString();
    default: return canonicalNumber(v.toString());
    }
}

QString canonical(const Cell& c, bool number = false)
{
    if (!c)
        return QStringLiteral("\\N");
    return number ? canonicalNumber(*c) : *c;
}


// Every student row of one campus as the joins of the generated SELECT give
// it, before any condition, computed from the CSV files.
struct Joined {
    Expected row;
    QDate finicio;  // invalid when NULL
    Cell estado, status;
};

QList<Joined> joinedRows(const QString& csvRoot, const QString& campus)
{
    const QString dir = QDir(csvRoot).filePath(campus);
    const QList<Row> ac = loadTable(dir, "AlumnosCursos");
    const QList<Row> pros = loadTable(dir, "Prospectos");
    const QList<Row> alu = loadTable(dir, "Alumnos");
    const QList<Row> aut = loadTable(dir, "Autorizaciones");
    const QList<Row> cur = loadTable(dir, "Cursos");
    const QList<Row> esp = loadTable(dir, "Especialidades");
    const QList<Row> are = loadTable(dir, "Areas");

    QList<Joined> out;
    for (const Row& a : ac) {
        for (const Row* p : matches(pros, "RegistroProspecto", get(&a, "RegistroProspecto")))
        for (const Row* s : matches(alu, "Registro", get(&a, "RegistroAlumno")))
        for (const Row* z : matches(aut, "Autorizacion", get(&a, "Autorizacion")))
        for (const Row* c : matches(cur, "Clave", get(z, "CCurso")))
        for (const Row* e : matches(esp, "Clave", get(c, "CEspecialidad")))
        for (const Row* r : matches(are, "Clave", get(e, "CArea"))) {
            Joined j;
            if (const Cell fi = get(z, "Finicio"))
                j.finicio = QDate::fromString(*fi, Qt::ISODate);
            j.estado = get(z, "Estado");
            j.status = get(&a, "Status");
            j.row.cells = {get(&a, "RegistroAlumno"), get(&a, "Status"), get(&a, "CEscolaridad"),
                           get(&a, "Autorizacion"), get(s, "fnacimiento"), Cell(), get(s, "Sexo"),
                           get(z, "CCurso"), get(z, "Finicio"), get(z, "FFin"), get(z, "TipoCurso"),
                           get(z, "COrigen"), get(z, "CDestino"), get(z, "NHoras"), get(p, "beca"),
                           get(c, "Curso"), get(e, "Especialidad"), get(e, "Clave"), get(r, "Area"), Cell(campus)};
            const QStringList t = {
                canonical(get(&a, "RegistroAlumno"), true), canonical(get(&a, "Status")),
                canonical(get(&a, "CEscolaridad")), canonical(get(&a, "Autorizacion")),
                canonical(get(s, "fnacimiento")), canonical(get(s, "Sexo")), canonical(get(z, "CCurso")),
                canonical(get(z, "Finicio")), canonical(get(z, "FFin")), canonical(get(z, "TipoCurso"), true),
                canonical(get(z, "COrigen")), canonical(get(z, "CDestino")), canonical(get(z, "NHoras"), true),
                canonical(get(p, "beca"), true), canonical(get(c, "Curso")), canonical(get(e, "Especialidad")),
                canonical(get(e, "Clave")), canonical(get(r, "Area")), campus};
            j.row.key = t.join(QLatin1Char('|'));
            j.row.autorizacion = get(&a, "Autorizacion").value_or(QString());
            j.row.plantel = campus;
            if (const Cell fn = get(s, "fnacimiento"); fn && j.finicio.isValid()) {
                j.row.edad = QDate::fromString(*fn, Qt::ISODate).daysTo(j.finicio) / 365.0;
                j.row.edadNull = false;
            }
            out.append(j);
        }
    }
    return out;
}

// The rows the start-up filter settings keep: the course started within the
// period (both ends included), the authorization's state one of the first
// three, the enrolment's status one of the four; UNION keeps one of rows
// equal in every column.
QList<Expected> expectedRows(const QList<Joined>& joined, const Period& period)
{
    static const QStringList estados = {"APARTADO", "ACTIVO", "TERMINADO"};
    static const QStringList statuses = {"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"};
    QList<Expected> out;
    QSet<QString> seen;
    for (const Joined& j : joined) {
        if (!j.finicio.isValid() || j.finicio < period.from || j.finicio > period.to)
            continue;
        if (!j.estado || !estados.contains(*j.estado) || !j.status || !statuses.contains(*j.status))
            continue;
        if (seen.contains(j.row.key))
            continue;
        seen.insert(j.row.key);
        out.append(j.row);
    }
    return out;
}

// Where each student column comes from (table and field; none for Edad and plantel).
const std::pair<const char*, const char*> kSources[20] = {
    {"AlumnosCursos", "RegistroAlumno"}, {"AlumnosCursos", "Status"}, {"AlumnosCursos", "CEscolaridad"},
    {"AlumnosCursos", "Autorizacion"}, {"Alumnos", "fnacimiento"}, {nullptr, nullptr}, {"Alumnos", "Sexo"},
    {"Autorizaciones", "CCurso"}, {"Autorizaciones", "Finicio"}, {"Autorizaciones", "FFin"},
    {"Autorizaciones", "TipoCurso"}, {"Autorizaciones", "COrigen"}, {"Autorizaciones", "CDestino"},
    {"Autorizaciones", "NHoras"}, {"Prospectos", "beca"}, {"Cursos", "Curso"}, {"Especialidades", "Especialidad"},
    {"Especialidades", "Clave"}, {"Areas", "Area"}, {nullptr, nullptr}};

// The text the grid shows for a value the CSV files hold as text.
QString gridText(const Cell& c, FieldType t, const QLocale& locale)
{
    if (!c)
        return QString();
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer: return DataGrid::displayText(QVariant(c->toLongLong()), t, locale);
    case FieldType::Float:
    case FieldType::Currency: return DataGrid::displayText(QVariant(c->toDouble()), t, locale);
    case FieldType::Date: return DataGrid::displayText(QVariant(QDate::fromString(*c, Qt::ISODate)), t, locale);
    default: return *c;
    }
}

// One calendar month earlier: the same day, or the last day of a shorter month.
QDate monthBefore(const QDate& d)
{
    const int year = d.month() == 1 ? d.year() - 1 : d.year();
    const int month = d.month() == 1 ? 12 : d.month() - 1;
    return QDate(year, month, qMin(d.day(), QDate(year, month, 1).daysInMonth()));
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void filtrarTwoCampuses();
    void filtrarMixedTypes_data();
    void filtrarMixedTypes();

private:
    // Short codes of the campuses in catalogue order (by Clave).
    QStringList campusesByClave() const;
    // Selects these campuses in the filter window's grid with the mouse.
    static void selectCampuses(TFFiltro& filtro, const QStringList& codes);
    // The student rows against the rows computed for the two campuses: the
    // same rows (every column, the age within rounding), the first campus's
    // block first, each block ordered by Autorizacion.
    void compareRows(const Query& q, const QList<Expected>& expFirst, const QList<Expected>& expLast,
                     const QString& first, const QString& last);

    QTemporaryDir m_tmp;
    QString m_dbDir, m_csvDir, m_programDir;
};

void TestEndToEnd::initTestCase()
{
    const QString tool = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
    if (!QFile::exists(tool))
        QSKIP("make-demo-db is not built");
    QVERIFY(m_tmp.isValid());
    m_dbDir = m_tmp.filePath(QStringLiteral("Servidor"));
    m_csvDir = m_tmp.filePath(QStringLiteral("csv"));
    m_programDir = m_tmp.filePath(QStringLiteral("programa"));
    QVERIFY(QDir().mkpath(m_programDir));
    QProcess p;
    p.start(tool, {m_dbDir, "--campuses", "3", "--enrolments", "400", "--csv", m_csvDir, "--today", "2018-12-31"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);

    QFile pw(m_dbDir + QStringLiteral("/.password"));
    QVERIFY(pw.open(QIODevice::ReadOnly));
    qputenv("CRIBANEL_TABLE_PASSWORD", pw.readAll().trimmed());

    QFile ini(QDir(m_programDir).filePath(QStringLiteral("velt.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n").arg(m_dbDir).toUtf8());
}

void TestEndToEnd::cleanupTestCase()
{
    fechas::fijarAhora(QDateTime());
    fechas::fijarSeparador(QString());
    qunsetenv("CRIBANEL_TABLE_PASSWORD");
}

QStringList TestEndToEnd::campusesByClave() const
{
    QList<Row> planteles = loadTable(m_csvDir, "Planteles");
    std::sort(planteles.begin(), planteles.end(), [](const Row& a, const Row& b) {
        return *get(&a, "Clave") < *get(&b, "Clave");
    });
    QStringList out;
    for (const Row& r : planteles)
        out << *get(&r, "ClaveCorta");
    return out;
}

void TestEndToEnd::selectCampuses(TFFiltro& filtro, const QStringList& codes)
{
    filtro.raise();
    QVERIFY(QTest::qWaitForWindowExposed(&filtro));
    const int col = filtro.QPLanteles.fieldIndex(QStringLiteral("ClaveCorta"));
    bool firstClick = true;
    for (const QString& code : codes) {
        int row = -1;
        for (int r = 0; r < filtro.QPLanteles.rowCount(); ++r)
            if (filtro.QPLanteles.value(r, col).toString() == code)
                row = r;
        QVERIFY(row >= 0);
        const QModelIndex idx = filtro.DBGrid1->model()->index(row, 0);
        QTest::mouseClick(filtro.DBGrid1->viewport(), Qt::LeftButton,
                          firstClick ? Qt::NoModifier : Qt::ControlModifier, filtro.DBGrid1->visualRect(idx).center());
        firstClick = false;
    }
    QCOMPARE(filtro.filasSeleccionadas().size(), codes.size());
}

void TestEndToEnd::filtrarTwoCampuses()
{
    // The campuses: the first and the last of the catalogue (by Clave).
    const QStringList byClave = campusesByClave();
    QCOMPARE(byClave.size(), 3);
    const QString first = byClave.first();
    const QString last = byClave.last();

    // "Today" is fixed on a day whose start-up period (one month back to
    // today) holds rows of both campuses.
    const QList<Joined> joinedFirst = joinedRows(m_csvDir, first);
    const QList<Joined> joinedLast = joinedRows(m_csvDir, last);
    QDate today;
    int best = -1;
    for (QDate d(2016, 1, 1); d <= QDate(2019, 1, 31); d = d.addDays(1)) {
        const Period per{monthBefore(d), d};
        const int a = int(expectedRows(joinedFirst, per).size());
        const int b = int(expectedRows(joinedLast, per).size());
        const int score = qMin(a, b) * 10000 + a + b;
        if (score > best) {
            best = score;
            today = d;
        }
    }
    QVERIFY(today.isValid());
    fechas::fijarAhora(QDateTime(today, QTime(10, 30)));
    fechas::fijarSeparador(QStringLiteral("/"));
    const Period period{monthBefore(today), today};

    test::RecordingUi ui;
    const auto v = crearVentanas(m_programDir);
    TFBase& base = *v->FBase;
    TFFiltro& filtro = *v->FFiltro;
    base.show();
    QVERIFY(QTest::qWaitForWindowExposed(&base));
    QVERIFY(filtro.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);  // the campus catalogue is read
    QVERIFY2(ui.texts().isEmpty(), qPrintable(ui.texts().join(" / ")));
    QVERIFY(filtro.QPLanteles.isOpen());
    QCOMPARE(filtro.QPLanteles.rowCount(), 3);
    QCOMPARE(base.QAlumnos().sessionName(), QStringLiteral("MiSesion"));
    QCOMPARE(base.windowTitle(), QStringLiteral("Cribanel"));

    // Select the two campuses with the mouse: the last one first, then the
    // first one with Ctrl.
    selectCampuses(filtro, {last, first});
    if (QTest::currentTestFailed())
        return;

    // "filtrar".
    QTest::mouseClick(filtro.Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QVERIFY2(ui.texts().isEmpty(), qPrintable(ui.texts().join(" / ")));

    // Caption, "Codigo", the twenty columns.
    const QString title = QStringLiteral("Inscritos en %1-%2")
                              .arg(period.from.toString(QStringLiteral("dd/MM/yyyy")), period.to.toString(QStringLiteral("dd/MM/yyyy")));
    QCOMPARE(base.windowTitle(), title);
    QCOMPARE(base.codigoLines(), filtro.G_SQL);
    QCOMPARE(base.codigoLines().count(QStringLiteral("UNION")), 1);
    QStringList captions;
    for (int i = 0; i < base.cxGrid1->columnCount(); ++i)
        captions << base.cxGrid1->columnCaption(i);
    QCOMPARE(captions.size(), 20);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(captions[i].toLower(), kColumns[i].toLower());

    // The rows: per campus, in catalogue order, each campus's block ordered by
    // Autorizacion, the same rows as computed from the CSV files.
    Query& q = base.QAlumnos();
    QVERIFY(q.isOpen());
    const QList<Expected> expFirst = expectedRows(joinedFirst, period);
    const QList<Expected> expLast = expectedRows(joinedLast, period);
    qInfo("today %s: %d rows of %s, %d of %s", qPrintable(today.toString(Qt::ISODate)), int(expFirst.size()),
          qPrintable(first), int(expLast.size()), qPrintable(last));
    QVERIFY(!expFirst.isEmpty());
    QVERIFY(!expLast.isEmpty());
    QCOMPARE(base.cxGrid1->viewRowCount(), q.rowCount());
    compareRows(q, expFirst, expLast, first, last);
    if (QTest::currentTestFailed())
        return;

    // A wider period (the whole three years of the data) through the same
    // controls: more rows, the same comparison.
    const Period wide{QDate(2016, 1, 1), QDate(2018, 12, 31)};
    filtro.DateTimePicker1->setDate(wide.from);
    filtro.DateTimePicker2->setDate(wide.to);
    QTest::mouseClick(filtro.Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QVERIFY2(ui.texts().isEmpty(), qPrintable(ui.texts().join(" / ")));
    const QList<Expected> wideFirst = expectedRows(joinedFirst, wide);
    const QList<Expected> wideLast = expectedRows(joinedLast, wide);
    qInfo("whole period: %d rows of %s, %d of %s", int(wideFirst.size()), qPrintable(first), int(wideLast.size()),
          qPrintable(last));
    QVERIFY(wideFirst.size() > expFirst.size());
    compareRows(q, wideFirst, wideLast, first, last);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(base.cxGrid1->viewRowCount(), q.rowCount());
    QCOMPARE(base.windowTitle(), QStringLiteral("Inscritos en 01/01/2016-31/12/2018"));

    // "Resumir" from the window over these rows: one authorization row per key
    // (letter case ignored, as stored), its student count from the CSV rows,
    // and the run's own invariants.
    ui.clear();
    base.PageControl1->setCurrentIndex(TFBase::PageServicios);
    QTest::mouseClick(base.SpeedButton3, Qt::LeftButton);
    QCOMPARE(ui.texts(), QStringList({QStringLiteral("Terminó el proceso de resumen.")}));
    QCOMPARE(base.PageControl1->currentIndex(), int(TFBase::PageAlumnos));
    QVERIFY(!base.ProgressBar1->isVisible());
    QVERIFY(base.SpeedButton3->isEnabled());
    QVERIFY(filtro.Button2->isEnabled());
    QVERIFY(!filtro.BitBtn1->isEnabled());  // "Editar" is not ticked: it stays as it was
    QCOMPARE(base.cxGrid1->dataSet(), static_cast<DataSet*>(&q));
    QHash<QString, int> porAutorizacion;
    for (const QList<Expected>* list : {&wideFirst, &wideLast})
        for (const Expected& e : *list)
            ++porAutorizacion[e.autorizacion.left(10).toLower()];
    MemTable& aut = base.TablaAutorizaciones;
    MemTable& serv = base.TablaServicios;
    QCOMPARE(aut.rowCount(), int(porAutorizacion.size()));
    int total = 0;
    for (aut.first(); !aut.eof(); aut.next()) {
        const QString key = aut.asString(QStringLiteral("Autorizacion")).toLower();
        QCOMPARE(int(aut.asInteger(QStringLiteral("Nalumnos"))), porAutorizacion.value(key));
        total += int(aut.asInteger(QStringLiteral("Nalumnos")));
    }
    QCOMPARE(total, q.rowCount());
    for (serv.first(); !serv.eof(); serv.next()) {
        int grupos = 0, alumnos = 0;
        for (aut.first(); !aut.eof(); aut.next())
            if (aut.asInteger(QStringLiteral("TipoServicio")) == serv.asInteger(QStringLiteral("TipoServicio"))
                && aut.asString(QStringLiteral("CCurso")).compare(serv.asString(QStringLiteral("CCurso")),
                                                                  Qt::CaseInsensitive) == 0) {
                ++grupos;
                alumnos += int(aut.asInteger(QStringLiteral("Nalumnos")));
            }
        QCOMPARE(int(serv.asInteger(QStringLiteral("Grupos"))), grupos);
        QCOMPARE(int(serv.asInteger(QStringLiteral("NAlumnos"))), alumnos);
    }
    MemTable& edad = base.TablaEdadEscolaridad;
    QCOMPARE(edad.rowCount(), 16);
    edad.moveTo(5);  // the age lines' TOTAL
    QCOMPARE(edad.asString(QStringLiteral("Caracteristicas")), QStringLiteral("TOTAL"));
    QCOMPARE(int(edad.asInteger(QStringLiteral("Insc_F")) + edad.asInteger(QStringLiteral("Insc_M"))), q.rowCount());
    // The filter keeps the four statuses only: on every line of the matrix
    // Insc = Curso + Acre + NoAcre + Baja, and the status totals are those of
    // the authorizations.
    const test::SinStatus ninguno{};
    const QString reglas = test::reglasMatriz(aut, edad, &ninguno);
    QVERIFY2(reglas.isEmpty(), qPrintable(reglas));

    // Copy from the "Autorizaciones" tab: captions and the two selected rows.
    base.PageControl1->setCurrentIndex(TFBase::PageAutorizaciones);
    base.cxGrid2->selectViewRows({0, 1});
    QTest::mouseClick(base.ToolButton1, Qt::LeftButton);
    const QStringList copied = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    QCOMPARE(copied.size(), 3);
    QVERIFY(copied[0].startsWith(QStringLiteral("Autorizacion\tCCurso\t")));

    // "Guardar vista" as comma-separated text: the captions line and every row.
    const QString saved = m_tmp.filePath(QStringLiteral("autorizaciones.xls"));
    ui.onSave = [&](SaveRequest& r) {
        [&] { QCOMPARE(r.fileName, QStringLiteral("todo.xls")); QCOMPARE(r.filterIndex, 3); }();
        r.fileName = saved;
        r.filterIndex = 4;
        return true;
    };
    base.Guardarvista1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QFile txt(m_tmp.filePath(QStringLiteral("autorizaciones.txt")));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    QCOMPARE(int(txt.readAll().count("\r\n")), aut.rowCount() + 1);

    // Print from "Edad y Escolaridad": options accepted, preview closed; the
    // report title is the tab's prefix and the caption.
    base.PageControl1->setCurrentIndex(TFBase::PageEdadEscolaridad);
    ui.clear();
    ui.onDialog = [](QDialog* d) {
        return d->objectName() == QStringLiteral("FPreImpresionVista") || d->inherits("cribanel::TFPreImpresionVista")
                   ? int(QDialog::Accepted)
                   : int(QDialog::Rejected);
    };
    QTest::mouseClick(base.ToolButton3, Qt::LeftButton);
    QCOMPARE(ui.dialogsShown.size(), 2);
    QCOMPARE(base.dxPrinter1Link1.settings.title.text,
             QStringLiteral("Edad y escolaridad Inscritos en 01/01/2016-31/12/2018"));
    QCOMPARE(base.dxPrinter1Link1.settings.page.paperCode, 1);
    QCOMPARE(base.dxPrinter1Link1.settings.page.orientation, QPageLayout::Landscape);
    ui.onDialog = [](QDialog*) { return int(QDialog::Rejected); };
    ui.onSave = [](SaveRequest&) { return false; };
    ui.clear();
    base.PageControl1->setCurrentIndex(TFBase::PageAlumnos);

    // A hand-edited text that the engine rejects: the error box, the new
    // caption and text, the previous columns and no rows.
    filtro.CheckBox4->setChecked(true);
    filtro.CheckBox4Click();
    filtro.RichEdit1->setPlainText(QStringLiteral("Select Nada\nFrom \"%1\\AlumnosCursos\"").arg(first));
    QTest::mouseClick(filtro.BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QCOMPARE(ui.texts(QStringLiteral("error")).size(), 1);
    QCOMPARE(base.windowTitle(), QStringLiteral("Personalizado"));
    QCOMPARE(base.codigoLines(), QStringList({"Select Nada", QStringLiteral("From \"%1\\AlumnosCursos\"").arg(first)}));
    QCOMPARE(base.cxGrid1->columnCount(), 20);
    QCOMPARE(base.cxGrid1->viewRowCount(), 0);
    QVERIFY(!q.isOpen());

    // The filter window hidden with its close button comes back with
    // "Filtrar <SQL>", its settings unchanged.
    const QDate desde = filtro.DateTimePicker1->date();
    filtro.close();
    QVERIFY(!filtro.isVisible());
    QTest::mouseClick(base.SpeedButton4, Qt::LeftButton);
    QVERIFY(filtro.isVisible());
    QCOMPARE(filtro.DateTimePicker1->date(), desde);
    QCOMPARE(filtro.filasSeleccionadas().size(), 2);

    // One About box for both windows.
    ui.clear();
    filtro.Label7Click();
    QTest::mouseClick(base.BitBtn1, Qt::LeftButton);
    QCOMPARE(ui.dialogsShown.size(), 2);
    QCOMPARE(ui.dialogsShown[0], static_cast<QDialog*>(v->FAboutBox.get()));
    QCOMPARE(ui.dialogsShown[1], static_cast<QDialog*>(v->FAboutBox.get()));

    // Closing the main window ends the program, although the filter window
    // is still shown.
    QVERIFY(filtro.isVisible());
    QTimer::singleShot(0, &base, [&] { base.close(); });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });  // safety net
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestEndToEnd::filtrarMixedTypes_data()
{
    QTest::addColumn<QList<int>>("picked");  // positions in catalogue order
    QTest::newRow("two campuses") << QList<int>{0, 2};
    QTest::newRow("three campuses") << QList<int>{0, 1, 2};
}

// Campuses whose tables keep some columns with other types: each column of
// the result takes the common type of its members, every grid cell shows the
// value the CSV files hold, and "Resumir" counts every row.
void TestEndToEnd::filtrarMixedTypes()
{
    QFETCH(QList<int>, picked);
    const QStringList byClave = campusesByClave();
    QCOMPARE(byClave.size(), 3);
    QStringList campuses;
    for (int i : picked)
        campuses << byClave[i];

    // The type each column should take: the common type of its fields in the
    // chosen campuses.
    const QString password = QString::fromUtf8(qgetenv("CRIBANEL_TABLE_PASSWORD"));
    QList<FieldType> types;
    bool mixed = false;
    for (int c = 0; c < 20; ++c) {
        if (!kSources[c].first) {
            types << (c == 5 ? FieldType::Float : FieldType::Text);
            continue;
        }
        std::optional<FieldType> t;
        for (const QString& campus : campuses) {
            const FieldType f = test::storedType(QDir(m_dbDir).filePath(campus), QLatin1String(kSources[c].first),
                                                 QLatin1String(kSources[c].second), password);
            mixed = mixed || (t && *t != f);
            t = t ? test::unionType(*t, f) : f;
        }
        types << *t;
    }
    QVERIFY2(mixed, "the generated campuses should keep some columns with other types");

    fechas::fijarAhora(QDateTime(QDate(2019, 1, 15), QTime(10, 30)));
    fechas::fijarSeparador(QStringLiteral("/"));
    const Period period{QDate(2016, 1, 1), QDate(2018, 12, 31)};
    QList<QList<Expected>> expected;
    int total = 0;
    for (const QString& campus : campuses) {
        expected << expectedRows(joinedRows(m_csvDir, campus), period);
        QVERIFY(!expected.last().isEmpty());
        total += int(expected.last().size());
    }

    test::RecordingUi ui;
    const auto v = crearVentanas(m_programDir);
    TFBase& base = *v->FBase;
    TFFiltro& filtro = *v->FFiltro;
    base.show();
    QVERIFY(QTest::qWaitForWindowExposed(&base));
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);  // the campus catalogue is read
    filtro.DateTimePicker1->setDate(period.from);
    filtro.DateTimePicker2->setDate(period.to);
    selectCampuses(filtro, campuses);
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(filtro.Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!base.engineBusy(), 60000);
    QVERIFY2(ui.texts().isEmpty(), qPrintable(ui.texts().join(" / ")));
    QCOMPARE(base.codigoLines().count(QStringLiteral("UNION")), int(campuses.size()) - 1);

    const DataGrid& grid = *base.cxGrid1;
    QCOMPARE(grid.columnCount(), 20);
    for (int c = 0; c < 20; ++c)
        QVERIFY2(grid.columnType(c) == types[c],
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(kColumns[c], fieldTypeName(grid.columnType(c)), fieldTypeName(types[c]))));

    // Every cell of every row: each row of the grid is one of the rows
    // computed for its campus, the campuses' blocks in catalogue order, each
    // block ordered by Autorizacion.
    const QLocale locale = grid.locale();
    QHash<QString, int> pending;
    for (const QList<Expected>& list : expected)
        for (const Expected& e : list) {
            QStringList t;
            for (int c = 0; c < 20; ++c)
                t << (c != 5 ? gridText(e.cells[c], types[c], locale)
                             : e.edadNull ? QString() : DataGrid::displayText(QVariant(e.edad), FieldType::Float, locale));
            ++pending[t.join(QLatin1Char('|'))];
        }
    QCOMPARE(grid.viewRowCount(), total);
    QStringList typeNames;
    for (const FieldType t : types)
        typeNames << fieldTypeName(t);
    qInfo("%s: %d rows; column types %s", qPrintable(campuses.join(QLatin1Char('+'))), total,
          qPrintable(typeNames.join(QStringLiteral(", "))));
    const QAbstractItemModel* model = grid.tableView()->model();
    int block = 0;
    QString prevAut;
    for (int r = 0; r < grid.viewRowCount(); ++r) {
        QStringList t;
        for (int c = 0; c < 20; ++c)
            t << model->index(r, c).data(Qt::DisplayRole).toString();
        const QString text = t.join(QLatin1Char('|'));
        QVERIFY2(pending.value(text) > 0, qPrintable(QStringLiteral("row %1 not expected: %2").arg(r).arg(text)));
        --pending[text];
        while (block < campuses.size() && t[19] != campuses[block]) {
            ++block;
            prevAut.clear();
        }
        QVERIFY2(block < campuses.size(), qPrintable(QStringLiteral("row %1: campus out of order").arg(r)));
        QVERIFY2(prevAut <= t[3], qPrintable(QStringLiteral("row %1 out of order").arg(r)));
        prevAut = t[3];
    }

    // "Resumir", against counts made here from the same rows.
    struct Aut {
        int alumnos = 0, acreditados = 0, noAcreditados = 0, baja = 0, enCurso = 0;
        qint64 tipoCurso = 0;
        double horas = 0;
        QString claveEspecialidad, plantel;
    };
    struct Serv {
        int grupos = 0, alumnos = 0, hombres = 0, mujeres = 0;
    };
    QHash<QString, Aut> auts;
    QMap<QPair<qint64, QString>, Serv> servs;
    for (const QList<Expected>& list : expected)
        for (const Expected& e : list) {
            Aut& a = auts[e.autorizacion.toLower()];
            const QString ccurso = e.cells[7].value_or(QString());
            const qint64 tipo = e.cells[10].value_or(QStringLiteral("0")).toLongLong();
            Serv& s = servs[{clasificarServicio(tipo, ccurso).codigo, ccurso}];
            if (a.alumnos++ == 0) {
                a.tipoCurso = tipo;
                a.horas = e.cells[13].value_or(QStringLiteral("0")).toDouble();
                a.claveEspecialidad = e.cells[17].value_or(QString());
                a.plantel = e.plantel;
                ++s.grupos;
            }
            ++s.alumnos;
            const QString status = e.cells[1].value_or(QString());
            a.acreditados += status == QLatin1String("ACREDITADO");
            a.noAcreditados += status == QLatin1String("NO ACREDITADO");
            a.baja += status == QLatin1String("BAJA");
            a.enCurso += status == QLatin1String("CURSO");
            (e.cells[6] == QStringLiteral("M") ? s.hombres : s.mujeres) += 1;
        }
    ui.clear();
    base.PageControl1->setCurrentIndex(TFBase::PageServicios);
    QTest::mouseClick(base.SpeedButton3, Qt::LeftButton);
    QCOMPARE(ui.texts(), QStringList({QStringLiteral("Terminó el proceso de resumen.")}));

    MemTable& aut = base.TablaAutorizaciones;
    QCOMPARE(aut.rowCount(), int(auts.size()));
    for (aut.first(); !aut.eof(); aut.next()) {
        const QString key = aut.asString(QStringLiteral("Autorizacion"));
        QVERIFY2(auts.contains(key.toLower()), qPrintable(key));
        const Aut& x = auts[key.toLower()];
        const QList<QPair<QString, qint64>> got = {
            {"Nalumnos", aut.asInteger(QStringLiteral("Nalumnos"))},
            {"acreditados", aut.asInteger(QStringLiteral("acreditados"))},
            {"NoAcreditados", aut.asInteger(QStringLiteral("NoAcreditados"))},
            {"Baja", aut.asInteger(QStringLiteral("Baja"))},
            {"EnCurso", aut.asInteger(QStringLiteral("EnCurso"))},
            {"TipoCurso", aut.asInteger(QStringLiteral("TipoCurso"))},
            {"NHoras", aut.asInteger(QStringLiteral("NHoras"))}};
        const QList<qint64> want = {x.alumnos, x.acreditados, x.noAcreditados, x.baja, x.enCurso, x.tipoCurso,
                                    qint64(std::nearbyint(x.horas))};
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(got[i].second == want[i], qPrintable(QStringLiteral("%1 %2: %3, expected %4")
                                                              .arg(key, got[i].first)
                                                              .arg(got[i].second)
                                                              .arg(want[i])));
        QCOMPARE(aut.asString(QStringLiteral("CEspecialidad")), x.claveEspecialidad);
        QCOMPARE(aut.asString(QStringLiteral("ClaveCorta")), x.plantel);
    }
    MemTable& serv = base.TablaServicios;
    QCOMPARE(serv.rowCount(), int(servs.size()));
    for (serv.first(); !serv.eof(); serv.next()) {
        const QPair<qint64, QString> key{serv.asInteger(QStringLiteral("TipoServicio")),
                                         serv.asString(QStringLiteral("CCurso"))};
        QVERIFY2(servs.contains(key), qPrintable(key.second));
        const Serv& x = servs[key];
        QCOMPARE(int(serv.asInteger(QStringLiteral("Grupos"))), x.grupos);
        QCOMPARE(int(serv.asInteger(QStringLiteral("NAlumnos"))), x.alumnos);
        QCOMPARE(int(serv.asInteger(QStringLiteral("Hombres"))), x.hombres);
        QCOMPARE(int(serv.asInteger(QStringLiteral("Mujeres"))), x.mujeres);
    }
    MemTable& edad = base.TablaEdadEscolaridad;
    edad.moveTo(5);  // the age lines' TOTAL
    QCOMPARE(edad.asString(QStringLiteral("Caracteristicas")), QStringLiteral("TOTAL"));
    QCOMPARE(int(edad.asInteger(QStringLiteral("Insc_F")) + edad.asInteger(QStringLiteral("Insc_M"))), total);
}

void TestEndToEnd::compareRows(const Query& q, const QList<Expected>& expFirst, const QList<Expected>& expLast,
                               const QString& first, const QString& last)
{
    QVERIFY(q.isOpen());
    QCOMPARE(q.rowCount(), int(expFirst.size() + expLast.size()));
    QHash<QString, int> expected;  // key -> count still unmatched
    QHash<QString, const Expected*> byKey;
    for (const QList<Expected>* list : {&expFirst, &expLast})
        for (const Expected& x : *list) {
            expected[x.key] += 1;
            byKey.insert(x.key, &x);
        }
    const int plantelCol = q.fieldIndex(QStringLiteral("plantel"));
    const int autCol = q.fieldIndex(QStringLiteral("Autorizacion"));
    const int edadCol = q.fieldIndex(QStringLiteral("Edad"));
    QString prevCampus, prevAut;
    int firstCount = 0, lastCount = 0;
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList t;
        for (int c = 0; c < q.fieldCount(); ++c)
            if (c != edadCol)
                t << canonical(q.value(r, c));
        const QString key = t.join(QLatin1Char('|'));
        QVERIFY2(expected.value(key) > 0, qPrintable(QStringLiteral("row %1 not expected: %2").arg(r).arg(key)));
        expected[key] -= 1;
        const Expected* x = byKey.value(key);
        if (x->edadNull)
            QVERIFY(!q.value(r, edadCol).isValid());
        else
            QVERIFY2(qAbs(q.value(r, edadCol).toDouble() - x->edad) < 1e-9, qPrintable(key));

        const QString campus = q.value(r, plantelCol).toString();
        const QString aut = q.value(r, autCol).toString();
        if (campus == prevCampus)
            QVERIFY2(prevAut <= aut, qPrintable(QStringLiteral("row %1 out of order").arg(r)));
        prevCampus = campus;
        prevAut = aut;
        if (campus == first) {
            QCOMPARE(lastCount, 0);  // the first campus's block comes first
            ++firstCount;
        } else {
            QCOMPARE(campus, last);
            ++lastCount;
        }
    }
    QCOMPARE(firstCount, int(expFirst.size()));
    QCOMPARE(lastCount, int(expLast.size()));

}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
