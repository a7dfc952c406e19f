// The summary tables, the age-and-schooling matrix and the run "Resumir".
#include "common/matrizinvariantes.h"
#include "filasalumnos.h"
#include "summary/resumir.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace cribanel;
using namespace cribanel::test;

namespace {

using Cuentas = QList<int>;  // columns 1 to 12 of one matrix line

// Records what the run asks of the window.
struct Ventana {
    // Ordered log of the layout and progress hooks as short tags. Runs are checked by comparing
    // this whole list, so one extra or missing hook call fails the check.
    QStringList eventos;
    // Texts the run passed to the message hook, in order. This is kept apart from eventos so the
    // messages can be compared on their own.
    QStringList mensajes;
    // When set, processEvents calls back into user code while a run is under way. noReentrante
    // uses it to start a second Resumir in the middle of the first.
    std::function<void()> alProcesar;  // run inside processEvents
    // Each callback captures this, not a copy. A Ventana that is replaced by assignment (e.ventana
    // = Ventana()) keeps its address, so hooks built later still log into the new, empty lists.
    ResumirHooks hooks()
    {
        ResumirHooks h;
        // The numbers are part of each tag. A run over seven rows logs "max 7" and then "pos 7",
        // so position values can be compared as plain text.
        h.progressMaximum = [this](int n) { eventos << QStringLiteral("max %1").arg(n); };
        h.progressPosition = [this](int n) { eventos << QStringLiteral("pos %1").arg(n); };
        h.progressVisible = [this](bool v) { eventos << (v ? QStringLiteral("visible") : QStringLiteral("oculta")); };
        // The "eventos" tag is logged before alProcesar runs. In the log, each call therefore
        // shows up even when the callback itself starts a nested run.
        h.processEvents = [this] {
            eventos << QStringLiteral("eventos");
            if (alProcesar)
                alProcesar();
        };
        h.detachStudentGrid = [this] { eventos << QStringLiteral("separa"); };
        h.attachStudentGrid = [this] { eventos << QStringLiteral("une"); };
        h.selectFirstPage = [this] { eventos << QStringLiteral("pagina 0"); };
        h.showFilterWindow = [this] { eventos << QStringLiteral("filtro"); };
        h.message = [this](const QString& m) { mensajes << m; };
        return h;
    }
};

// Members are built in declaration order. owner must exist before crearTablasResumen(&owner), and
// tablas and grid must exist before resumidor, which is constructed from them; reordering these
// fields would break that.
struct Entorno {
    QObject owner;
    TablasResumen tablas = crearTablasResumen(&owner);
    GridEdadEscolaridad grid;
    Resumidor resumidor{tablas, grid};
    FilasDataSet alumnos;
    Ventana ventana;
    // Declares the full set of student columns, so agregarAlumno can add rows and a run finds
    // every column it needs.
    Entorno() { declararColumnasAlumno(alumnos); }
    // Builds a fresh hook set from the current ventana on every call. This lets a check reset
    // ventana between runs and see only the second run's calls.
    Resumidor::Resultado correr() { return resumidor.Resumir(alumnos, ventana.hooks()); }
};

// Every cell of a table as text, NULL shown as "-" so that it differs from "".
QStringList volcar(const MemTable& t)
{
    QStringList out;
    // Produces one string per row with cells joined by '|'. For example, a row with "A", NULL and
    // "" becomes "A|-|".
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList celdas;
        for (int c = 0; c < t.fieldCount(); ++c)
            celdas << (t.isNull(r, c) ? QStringLiteral("-") : t.textAt(r, c));
        out << celdas.join(u'|');
    }
    return out;
}

// Takes the course type, hours, age, schooling, scholarship and sex as QVariant. A row can then
// carry NULL (N), a double such as 40.0 for hours, or a text where a number is expected, as the
// error checks do.
Alumno alumno(const QString& aut, const QString& ccurso, QVariant tipo, QVariant horas, const QString& status,
              QVariant edad, QVariant esco, QVariant beca, QVariant sexo)
{
    Alumno a;
    a.autorizacion = aut;
    a.ccurso = ccurso;
    a.tipoCurso = tipo;
    a.nhoras = horas;
    a.status = status;
    a.edad = edad;
    a.cEscolaridad = esco;
    a.beca = beca;
    a.sexo = sexo;
    return a;
}

// Passed where a column must hold no value. The run then has to treat it like an empty text, for
// example an empty schooling field or a missing sex.
const QVariant N;  // NULL

// True if any of the five datasets still has its controls disabled. Every ending of a run, whether
// finished or failed, must leave them all re-enabled.
bool controlesSuspendidos(const Entorno& e)
{
    return e.alumnos.controlsDisabled() || e.tablas.TablaAutorizaciones->controlsDisabled()
           || e.tablas.TablaServicios->controlsDisabled() || e.tablas.TablaResumen->controlsDisabled()
           || e.tablas.TablaEdadEscolaridad->controlsDisabled();
}

}  // namespace

// Each slot builds its own tables, grid or Entorno. No state carries over from one check to the
// next.
class TstResumir : public QObject {
    Q_OBJECT
private slots:
    void tableDeclarations();
    void clasificacion_data();
    void clasificacion();
    void normalizaciones();
    void matrizPreparada();
    void matrizAlta_data();
    void matrizAlta();
    void matrizTotalesYTabla();
    void corrida();
    void sinFilas();
    void dosCorridasIguales();
    void consultaCerrada();
    void columnasFaltantes();
    void fallas_data();
    void fallas();
    void alumnosDeMasPorAutorizacion();
    void clavesLargas();
    void noReentrante();
    void autorizacionSinServicio();
    void invariantes();
    void ordenDeLasFilas();
};

void TstResumir::tableDeclarations()
{
    QObject owner;
    const TablasResumen t = crearTablasResumen(&owner);
    // Renders the declared fields as "name type". Text fields become A plus their size, SmallInt
    // becomes S, and any other type becomes I; for example, "Autorizacion A10" is a text field of
    // 10 characters.
    auto firma = [](const MemTable& m) {
        QStringList out;
        for (const FieldDef& f : m.fields()) {
            const QString tipo = f.type == FieldType::Text       ? QStringLiteral("A%1").arg(f.size)
                                 : f.type == FieldType::SmallInt ? QStringLiteral("S")
                                                                 : QStringLiteral("I");
            out << f.name + u' ' + tipo;
        }
        return out.join(u',');
    };
    QCOMPARE(firma(*t.TablaAutorizaciones),
             QStringLiteral("Autorizacion A10,CCurso A20,TipoCurso S,NHoras S,Curso A100,Especialidad A50,"
                            "CEspecialidad A15,Area A40,Nalumnos S,ClaveCorta A4,TipoServicio S,acreditados I,"
                            "NoAcreditados I,Baja I,EnCurso I,COrigen A20,CDestino A20"));
    QCOMPARE(firma(*t.TablaServicios),
             QStringLiteral("TipoCurso S,TipoServicio I,Servicio A20,CCurso A20,Curso A100,Area A40,"
                            "CEspecialidad A15,Especialidad A50,Grupos I,NAlumnos I,Hombres I,Mujeres I,"
                            "18oMenos I,19-24 I,25-34 I,35-44 I,45-54 I,55-64 I,65oMas I"));
    QCOMPARE(firma(*t.TablaResumen),
             QStringLiteral("TipoCurso S,CCurso A20,Curso A100,Area A40,CEspecialidad A15,Especialidad A50,"
                            "Servicio A20"));
    QCOMPARE(firma(*t.TablaEdadEscolaridad),
             QStringLiteral("Caracteristicas A20,Insc_F I,Insc_M I,Curso_F I,Curso_M I,Acre_F I,Acre_M I,"
                            "NoAcre_F I,NoAcre_M I,Baja_F I,Baja_M I,Beca_F I,Beca_M I"));
    // The three tables a run fills are created open and empty. TablaResumen is created closed, and
    // a run leaves it that way (see corrida).
    QVERIFY(t.TablaAutorizaciones->isOpen());
    QVERIFY(t.TablaServicios->isOpen());
    QVERIFY(t.TablaEdadEscolaridad->isOpen());
    QVERIFY(!t.TablaResumen->isOpen());
    QCOMPARE(t.TablaAutorizaciones->rowCount(), 0);
    QCOMPARE(t.TablaAutorizaciones->objectName(), QStringLiteral("TablaAutorizaciones"));

    // Lists the configured column widths as "campo ancho". The order is kept, so a reordered width
    // table is caught too.
    auto anchos = [](const QList<AnchoColumna>& l) {
        QStringList out;
        for (const auto& a : l)
            out << QStringLiteral("%1 %2").arg(a.campo).arg(a.ancho);
        return out.join(u',');
    };
    QCOMPARE(anchos(anchosColumnas(QStringLiteral("TablaAutorizaciones"))),
             QStringLiteral("Curso 265,Especialidad 213,Area 178,ClaveCorta 69,TipoServicio 69"));
    QCOMPARE(anchos(anchosColumnas(QStringLiteral("TablaServicios"))),
             QStringLiteral("Curso 259,Area 172,Especialidad 212"));
    // A table with no width entries gives an empty list rather than an error.
    QVERIFY(anchosColumnas(QStringLiteral("TablaEdadEscolaridad")).isEmpty());
    // Every width names a declared field.
    for (const auto& a : anchosColumnasAutorizaciones())
        QVERIFY(t.TablaAutorizaciones->fieldIndex(a.campo) >= 0);
    for (const auto& a : anchosColumnasServicios())
        QVERIFY(t.TablaServicios->fieldIndex(a.campo) >= 0);
}

// The rows pin the service rule. For type 2, an upper-case "CCO" anywhere gives 1 and "EBC" gives
// 2, with CCO winning when both appear. Type 4 gives 3 and 4 by the same test, type 1 always gives
// 5, and everything else gives 6, "CE". Lower-case "cco" does not count as CCO.
void TstResumir::clasificacion_data()
{
    QTest::addColumn<int>("tipoCurso");
    QTest::addColumn<QString>("ccurso");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("CCO type 2") << 2 << "CCO-SOL-101" << 1 << "TRADICIONAL";
    QTest::newRow("EBC type 2") << 2 << "EBC-COC-204" << 2 << "EBC";
    QTest::newRow("CCO before EBC") << 2 << "EBC-CCO-1" << 1 << "TRADICIONAL";
    QTest::newRow("CCO anywhere") << 2 << "X-1CCO" << 1 << "TRADICIONAL";
    QTest::newRow("lower-case cco") << 2 << "cco-sol-101" << 6 << "CE";
    QTest::newRow("lower-case cco with EBC") << 2 << "cco-EBC" << 2 << "EBC";
    QTest::newRow("CCO type 4") << 4 << "CCO-SOL-101" << 3 << "ROCOTRAD";
    QTest::newRow("EBC type 4") << 4 << "EBC-COC-204" << 4 << "ROCBOEBC";
    QTest::newRow("both type 4") << 4 << "CCOEBC" << 3 << "ROCOTRAD";
    QTest::newRow("type 1 CCO") << 1 << "CCO-SOL-101" << 5 << "CAE";
    QTest::newRow("type 1 other") << 1 << "XYZ" << 5 << "CAE";
    QTest::newRow("type 3") << 3 << "CCO-SOL-101" << 6 << "CE";
    QTest::newRow("type 5") << 5 << "EBC-1" << 6 << "CE";
    QTest::newRow("type 2 neither") << 2 << "ABC-1" << 6 << "CE";
    QTest::newRow("type 0 empty") << 0 << "" << 6 << "CE";
}

void TstResumir::clasificacion()
{
    QFETCH(int, tipoCurso);
    QFETCH(QString, ccurso);
    QFETCH(int, codigo);
    QFETCH(QString, etiqueta);
    const TipoServicio s = clasificarServicio(tipoCurso, ccurso);
    QCOMPARE(s.codigo, codigo);
    QCOMPARE(s.etiqueta, etiqueta);
}

void TstResumir::normalizaciones()
{
    struct E { double in; int out; };
    // edadEntera truncates toward zero: 18.9 gives 18, -0.5 gives 0 and -3.7 gives -3. A NaN age
    // throws Error instead of producing a number.
    for (const E& e : {E{18.9, 18}, E{19.0, 19}, E{-0.5, 0}, E{64.99, 64}, E{65, 65}, E{-3.7, -3}})
        QCOMPARE(edadEntera(e.in), e.out);
    QVERIFY_THROWS_EXCEPTION(Error, edadEntera(std::nan("")));

    struct T { const char* in; const char* out; };
    // Empty text and negative values become "0", and values above 8 become "8". This includes a
    // number too large for any integer type, which gives "8". A text already in range is returned
    // as written, so "03" keeps its leading zero.
    for (const T& t : {T{"", "0"}, T{"12", "8"}, T{"9", "8"}, T{"8", "8"}, T{"-3", "0"}, T{"03", "03"},
                       T{"5", "5"}, T{"0", "0"}, T{"99999999999999999999", "8"}})
        QCOMPARE(normalizarEscolaridad(QString::fromLatin1(t.in)), QString::fromLatin1(t.out));
    // The scholarship is clamped to 0..100 in the same way. Empty gives "0", 150 gives 100, and
    // "050" is returned unchanged.
    for (const T& t : {T{"", "0"}, T{"-5", "0"}, T{"150", "100"}, T{"100", "100"}, T{"25", "25"}, T{"0", "0"},
                       T{"050", "050"}})
        QCOMPARE(normalizarBeca(QString::fromLatin1(t.in)), QString::fromLatin1(t.out));
    // The table fixes the cases. "m" and "M" give "M", and "f", "X", "", " M" and "h" give "F".
    // "MX" is kept as it stands, and "mujer" is only upper-cased.
    for (const T& t : {T{"m", "M"}, T{"M", "M"}, T{"f", "F"}, T{"X", "F"}, T{"", "F"}, T{"MX", "MX"},
                       T{"mujer", "MUJER"}, T{" M", "F"}, T{"h", "F"}})
        QCOMPARE(normalizarSexo(QString::fromLatin1(t.in)), QString::fromLatin1(t.out));
    // The exact wording of the error is compared, because the run adds the authorization to this
    // same text (see fallas_data).
    try {
        normalizarEscolaridad(QStringLiteral("x"));
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.message(), QStringLiteral("El valor 'x' de CEscolaridad no es un número entero"));
    }
    // A decimal scholarship is rejected rather than truncated.
    QVERIFY_THROWS_EXCEPTION(Error, normalizarBeca(QStringLiteral("1.5")));

    struct B { int edad; int banda; };
    // The bands match the TablaServicios columns 18oMenos to 65oMas. Ages of 18 or less, negatives
    // included, fall in band 0, and band 6 has no upper limit.
    for (const B& b : {B{-3, 0}, B{0, 0}, B{18, 0}, B{19, 1}, B{24, 1}, B{25, 2}, B{34, 2}, B{35, 3}, B{44, 3},
                       B{45, 4}, B{54, 4}, B{55, 5}, B{64, 5}, B{65, 6}, B{80, 6}})
        QCOMPARE(bandaEdadServicios(b.edad), b.banda);
}

void TstResumir::matrizPreparada()
{
    GridEdadEscolaridad g;
    // A row is counted before the grid is prepared. The zero check at the end therefore shows that
    // PreparaGridEdadEscolaridad also clears earlier counts, not just the labels.
    g.AltaGridEdadEscolaridad(40, QStringLiteral("0"), QStringLiteral("BAJA"), QStringLiteral("0"), QStringLiteral("F"));
    g.PreparaGridEdadEscolaridad();
    QStringList etiquetas, encabezados;
    for (int l = 0; l < GridEdadEscolaridad::Filas; ++l)
        etiquetas << g.cell(0, l);
    for (int c = 1; c < GridEdadEscolaridad::Columnas; ++c)
        encabezados << g.cell(c, 0);
    QCOMPARE(etiquetas.join(u','), QStringLiteral("Gpo Edad,<14,15-18,19-24,25-34,35>,TOTAL,Prim I,Prim C,Secun I,"
                                                  "Secun C,MedSup I,MEdSup C,Super I,Super C,Posgrado,TOTAL"));
    QCOMPARE(encabezados.join(u','), QStringLiteral("Insc F,Insc M,Curso F,Curso M,Acre F,Acre M,No Acre F,"
                                                    "No Acre M,Baja F,Baja M,Beca F,Beca M"));
    for (int l = 1; l < GridEdadEscolaridad::Filas; ++l)
        for (int c = 1; c < GridEdadEscolaridad::Columnas; ++c)
            QCOMPARE(g.cell(c, l), QStringLiteral("0"));
}

void TstResumir::matrizAlta_data()
{
    QTest::addColumn<int>("edad");
    QTest::addColumn<QString>("esco");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("beca");
    QTest::addColumn<QString>("sexo");
    QTest::addColumn<QStringList>("celdas");  // "(column,line)" that hold 1; all others 0

    QTest::newRow("female 40 BAJA") << 40 << "0" << "BAJA" << "0" << "F"
                                    << QStringList{"1,5", "9,5", "1,7", "9,7"};
    QTest::newRow("male 20 CURSO beca") << 20 << "3" << "CURSO" << "50" << "M"
                                        << QStringList{"2,3", "4,3", "12,3", "2,10", "4,10", "12,10"};
    QTest::newRow("age 14") << 14 << "1" << "ACREDITADO" << "0" << "F" << QStringList{"1,1", "5,1", "1,8", "5,8"};
    QTest::newRow("age 0") << 0 << "1" << "ACREDITADO" << "0" << "F" << QStringList{"1,1", "5,1", "1,8", "5,8"};
    QTest::newRow("age -5") << -5 << "1" << "ACREDITADO" << "0" << "F" << QStringList{"1,1", "5,1", "1,8", "5,8"};
    QTest::newRow("age 15") << 15 << "2" << "NO ACREDITADO" << "0" << "M"
                            << QStringList{"2,2", "8,2", "2,9", "8,9"};
    QTest::newRow("age 18") << 18 << "4" << "CURSO" << "0" << "F" << QStringList{"1,2", "3,2", "1,11", "3,11"};
    QTest::newRow("age 19") << 19 << "5" << "CURSO" << "0" << "F" << QStringList{"1,3", "3,3", "1,12", "3,12"};
    QTest::newRow("age 24") << 24 << "6" << "CURSO" << "0" << "F" << QStringList{"1,3", "3,3", "1,13", "3,13"};
    QTest::newRow("age 25") << 25 << "7" << "CURSO" << "0" << "F" << QStringList{"1,4", "3,4", "1,14", "3,14"};
    QTest::newRow("age 34") << 34 << "8" << "CURSO" << "0" << "F" << QStringList{"1,4", "3,4", "1,15", "3,15"};
    QTest::newRow("age 35") << 35 << "8" << "BAJA" << "100" << "M"
                            << QStringList{"2,5", "10,5", "12,5", "2,15", "10,15", "12,15"};
    // In AltaGridEdadEscolaridad itself, only an exact "M" counts as male. "MX" and "m" go to the
    // F columns, unlike normalizarSexo.
    QTest::newRow("MX is female") << 30 << "2" << "ACREDITADO" << "0" << "MX"
                                  << QStringList{"1,4", "5,4", "1,9", "5,9"};
    QTest::newRow("lower m is female here") << 30 << "2" << "ACREDITADO" << "0" << "m"
                                            << QStringList{"1,4", "5,4", "1,9", "5,9"};
    // The status is matched with its exact letter case. "Baja" fills no status column, so the row
    // counts only as enrolled.
    QTest::newRow("status other case") << 30 << "2" << "Baja" << "0" << "F" << QStringList{"1,4", "1,9"};
    // An unknown status still counts as enrolled, and a positive scholarship still counts in Beca.
    QTest::newRow("status other, beca") << 30 << "2" << "PENDIENTE" << "10" << "M"
                                        << QStringList{"2,4", "12,4", "2,9", "12,9"};
    // A schooling text other than "0" to "8" counts in the line of its value,
    // its status too.
    QTest::newRow("schooling 03") << 30 << "03" << "BAJA" << "0" << "F"
                                  << QStringList{"1,4", "9,4", "1,10", "9,10"};
    QTest::newRow("schooling +8, beca") << 50 << "+8" << "CURSO" << "5" << "F"
                                        << QStringList{"1,5", "3,5", "11,5", "1,15", "3,15", "11,15"};
    QTest::newRow("schooling 05, male") << 20 << "05" << "NO ACREDITADO" << "0" << "M"
                                        << QStringList{"2,3", "8,3", "2,12", "8,12"};
    QTest::newRow("schooling 00, other status") << 16 << "00" << "PENDIENTE" << "0" << "M"
                                                << QStringList{"2,2", "2,7"};
}

void TstResumir::matrizAlta()
{
    QFETCH(int, edad);
    QFETCH(QString, esco);
    QFETCH(QString, status);
    QFETCH(QString, beca);
    QFETCH(QString, sexo);
    QFETCH(QStringList, celdas);
    GridEdadEscolaridad g;
    g.PreparaGridEdadEscolaridad();
    g.AltaGridEdadEscolaridad(edad, esco, status, beca, sexo);
    QStringList unos;
    for (int l = 1; l < GridEdadEscolaridad::Filas; ++l)
        for (int c = 1; c < GridEdadEscolaridad::Columnas; ++c) {
            // A single Alta must never add more than 1 to any cell. A row counted twice in one
            // column would show up here.
            QVERIFY(g.count(c, l) == 0 || g.count(c, l) == 1);
            if (g.count(c, l))
                unos << QStringLiteral("%1,%2").arg(c).arg(l);
        }
    // Both lists are sorted because unos is collected line by line, while the expected cells are
    // written in any order.
    std::sort(celdas.begin(), celdas.end());
    std::sort(unos.begin(), unos.end());
    QCOMPARE(unos, celdas);
}

void TstResumir::matrizTotalesYTabla()
{
    GridEdadEscolaridad g;
    g.PreparaGridEdadEscolaridad();
    g.AltaGridEdadEscolaridad(40, "0", "BAJA", "0", "F");
    g.AltaGridEdadEscolaridad(20, "3", "CURSO", "50", "M");
    g.AltaGridEdadEscolaridad(12, "8", "ACREDITADO", "100", "F");
    g.AltaGridEdadEscolaridad(70, "03", "Baja", "0", "M");
    // The counting never touches the total lines.
    for (int c = 1; c < 13; ++c) {
        QCOMPARE(g.count(c, 6), 0);
        QCOMPARE(g.count(c, 16), 0);
    }
    g.TotalesGridEdadEscolaridad();
    const Cuentas total{2, 2, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1};
    for (int c = 1; c < 13; ++c) {
        QCOMPARE(g.count(c, 6), total[c - 1]);
        QCOMPARE(g.count(c, 16), total[c - 1]);
    }
    // Enrolment of both sexes on the total line equals the four rows counted.
    QCOMPARE(g.count(1, 6) + g.count(2, 6), 4);

    QObject owner;
    const TablasResumen t = crearTablasResumen(&owner);
    g.GridEdadEscolaridadATabla(*t.TablaEdadEscolaridad);
    const MemTable& e = *t.TablaEdadEscolaridad;
    QCOMPARE(e.rowCount(), 16);
    QCOMPARE(e.textAt(0, 0), QStringLiteral("<14"));
    QCOMPARE(e.textAt(5, 0), QStringLiteral("TOTAL"));
    QCOMPARE(e.textAt(11, 0), QStringLiteral("MEdSup C"));
    QCOMPARE(e.textAt(15, 0), QStringLiteral("TOTAL"));
    for (int r = 0; r < 16; ++r)
        for (int c = 1; c < 13; ++c)
            QCOMPARE(e.value(r, c), QVariant(qint64(g.count(c, r + 1))));
}

void TstResumir::corrida()
{
    Entorno e;
    auto& al = e.alumnos;
    // "UVHG-001" and "uvhg-001" differ only in case and must merge into one authorization. The
    // other rows cover ages on band edges, schooling above 8 or negative, scholarships above 100
    // or negative, NULL sex or scholarship, and "Baja" in mixed case.
    agregarAlumno(al, alumno("UVHG-001", "CCO-SOL-101", 2, 40.0, "ACREDITADO", 18.9, "3", 0, "F"));
    agregarAlumno(al, alumno("uvhg-001", "CCO-SOL-101", 2, 40.0, "BAJA", 19.0, "12", 50, "M"));
    agregarAlumno(al, alumno("UVHG-002", "cco-sol-101", 2, 120.5, "CURSO", 64.99, "", N, "m"));
    agregarAlumno(al, alumno("UVHG-003", "CCO-SOL-101", 2, 37.5, "NO ACREDITADO", 65, "03", 150, "X"));
    agregarAlumno(al, alumno("UVHG-004", "EBC-COC-204", 4, 8.5, "Baja", 30.2, "-3", -5, N));
    agregarAlumno(al, alumno("UVHG-005", "XYZ-1", 1, 10, "PENDIENTE", 45.0, "8", 100, "MX"));
    agregarAlumno(al, alumno("UVHG-004", "EBC-COC-204", 4, 8.5, "ACREDITADO", 14.0, "0", 25, "M"));
    // Only the first row of UVHG-001 gets an origin. The expected authorization row carries it, so
    // the first row of each key supplies these columns.
    al.rows[0][al.fieldIndex("COrigen")] = QStringLiteral("21UVH0001");
    // Area is declared A40, so this text is stored cut to its first 40 characters (area40) in both
    // TablaAutorizaciones and TablaServicios.
    al.rows[0][al.fieldIndex("Area")] = QStringLiteral("Área de una descripción más larga que cuarenta caracteres");

    // Counts per-row and whole-table notifications from one of the result tables. The run is
    // expected to send only whole-table resets.
    QSignalSpy agregadas(e.tablas.TablaAutorizaciones, &DataSet::rowsAppended);
    QSignalSpy reinicios(e.tablas.TablaAutorizaciones, &DataSet::reset);
    // A current row other than the first is set so the end of the run can show that it is
    // restored.
    al.moveTo(3);
    // In the authorization rows below, hours are rounded with halves going to the even neighbour:
    // 120.5 gives 120, 37.5 gives 38 and 8.5 gives 8. Zero counters are left NULL ("-"), and the
    // merged key keeps the letter case of its first row.
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);

    // Autorizacion|CCurso|TipoCurso|NHoras|Curso|Especialidad|CEspecialidad|Area|Nalumnos|ClaveCorta|
    // TipoServicio|acreditados|NoAcreditados|Baja|EnCurso|COrigen|CDestino
    const QString area40 = QStringLiteral("Área de una descripción más larga que cu");
    QCOMPARE(volcar(*e.tablas.TablaAutorizaciones),
             QStringList({"UVHG-001|CCO-SOL-101|2|40|Curso|Especialidad|ESP|" + area40 + "|2|UVHG|1|1|-|1|-|21UVH0001|",
                          "UVHG-002|cco-sol-101|2|120|Curso|Especialidad|ESP|Area|1|UVHG|6|-|-|-|1||",
                          "UVHG-003|CCO-SOL-101|2|38|Curso|Especialidad|ESP|Area|1|UVHG|1|-|1|-|-||",
                          "UVHG-004|EBC-COC-204|4|8|Curso|Especialidad|ESP|Area|2|UVHG|4|1|-|-|-||",
                          "UVHG-005|XYZ-1|1|10|Curso|Especialidad|ESP|Area|1|UVHG|5|-|-|-|-||"}));
    // TipoCurso|TipoServicio|Servicio|CCurso|Curso|Area|CEspecialidad|Especialidad|Grupos|NAlumnos|
    // Hombres|Mujeres|18oMenos|19-24|25-34|35-44|45-54|55-64|65oMas
    QCOMPARE(volcar(*e.tablas.TablaServicios),
             QStringList({"2|1|TRADICIONAL|CCO-SOL-101|Curso|" + area40 + "|ESP|Especialidad|2|3|1|2|1|1|-|-|-|-|1",
                          "2|6|CE|cco-sol-101|Curso|Area|ESP|Especialidad|1|1|-|1|-|-|-|-|-|1|-",
                          "4|4|ROCBOEBC|EBC-COC-204|Curso|Area|ESP|Especialidad|1|2|1|1|1|-|1|-|-|-|-",
                          "1|5|CAE|XYZ-1|Curso|Area|ESP|Especialidad|1|1|-|1|-|-|-|-|1|-|-"}));
    // Caracteristicas|Insc_F|Insc_M|Curso_F|Curso_M|Acre_F|Acre_M|NoAcre_F|NoAcre_M|Baja_F|Baja_M|Beca_F|Beca_M
    QCOMPARE(volcar(*e.tablas.TablaEdadEscolaridad),
             QStringList({"<14|0|1|0|0|0|1|0|0|0|0|0|1",
                          "15-18|1|0|0|0|1|0|0|0|0|0|0|0",
                          "19-24|0|1|0|0|0|0|0|0|0|1|0|1",
                          "25-34|1|0|0|0|0|0|0|0|0|0|0|0",
                          "35>|2|1|0|1|0|0|1|0|0|0|2|0",
                          "TOTAL|4|3|0|1|1|1|1|0|0|1|2|2",
                          "Prim I|1|2|0|1|0|1|0|0|0|0|0|1",
                          "Prim C|0|0|0|0|0|0|0|0|0|0|0|0",
                          "Secun I|0|0|0|0|0|0|0|0|0|0|0|0",
                          "Secun C|2|0|0|0|1|0|1|0|0|0|1|0",
                          "MedSup I|0|0|0|0|0|0|0|0|0|0|0|0",
                          "MEdSup C|0|0|0|0|0|0|0|0|0|0|0|0",
                          "Super I|0|0|0|0|0|0|0|0|0|0|0|0",
                          "Super C|0|0|0|0|0|0|0|0|0|0|0|0",
                          "Posgrado|1|1|0|0|0|0|0|0|0|1|1|1",
                          "TOTAL|4|3|0|1|1|1|1|0|0|1|2|2"}));
    // reglasMatriz returns an empty string when the matrix agrees with the authorization table.
    // Otherwise it returns a description, printed here on failure.
    const QString reglas = reglasMatriz(*e.tablas.TablaAutorizaciones, *e.tablas.TablaEdadEscolaridad);
    QVERIFY2(reglas.isEmpty(), qPrintable(reglas));

    // What the window was asked to do, in order.
    QCOMPARE(e.ventana.eventos,
             QStringList({"pagina 0", "separa", "max 7", "pos 0", "visible", "pos 7", "eventos", "pos 7", "eventos",
                          "pos 7", "eventos", "pos 7", "eventos", "pos 7", "eventos", "oculta", "une"}));
    QCOMPARE(e.ventana.mensajes, QStringList({"Terminó el proceso de resumen."}));
    // The grids were not told row by row: one refresh when emptied, one when the run ended.
    QCOMPARE(agregadas.count(), 0);
    QCOMPARE(reinicios.count(), 2);
    QVERIFY(!controlesSuspendidos(e));
    QVERIFY(!e.resumidor.isRunning());
    // The run moves through the student rows but puts the cursor back at row 3.
    QCOMPARE(al.recNo(), 3);  // the student grid's current row is kept
    QCOMPARE(e.tablas.TablaResumen->rowCount(), 0);
    QVERIFY(!e.tablas.TablaResumen->isOpen());
}

void TstResumir::sinFilas()
{
    Entorno e;
    // An empty query still completes and reports success.
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    QCOMPARE(e.tablas.TablaAutorizaciones->rowCount(), 0);
    QCOMPARE(e.tablas.TablaServicios->rowCount(), 0);
    const QStringList m = volcar(*e.tablas.TablaEdadEscolaridad);
    QCOMPARE(m.size(), 16);
    const QStringList etiquetas{"<14", "15-18", "19-24", "25-34", "35>", "TOTAL", "Prim I", "Prim C",
                                "Secun I", "Secun C", "MedSup I", "MEdSup C", "Super I", "Super C", "Posgrado", "TOTAL"};
    for (int r = 0; r < 16; ++r)
        QCOMPARE(m[r], etiquetas[r] + QStringLiteral("|0|0|0|0|0|0|0|0|0|0|0|0"));
    QCOMPARE(e.ventana.mensajes, QStringList({"Terminó el proceso de resumen."}));
    // With no rows there are no progress steps or processEvents calls. Only the setup and the
    // teardown hooks appear.
    QCOMPARE(e.ventana.eventos, QStringList({"pagina 0", "separa", "max 0", "pos 0", "visible", "oculta", "une"}));
}

void TstResumir::dosCorridasIguales()
{
    Entorno e;
    agregarAlumno(e.alumnos, alumno("A1", "CCO-1", 2, 40, "ACREDITADO", 20.5, "3", 0, "F"));
    agregarAlumno(e.alumnos, alumno("A2", "EBC-1", 4, 30, "BAJA", 33.0, "1", 50, "M"));
    // "a1" merges with "A1", so the first run produces two authorization rows.
    agregarAlumno(e.alumnos, alumno("a1", "CCO-1", 2, 40, "CURSO", 70.0, "", N, "m"));
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    const QStringList a = volcar(*e.tablas.TablaAutorizaciones), s = volcar(*e.tablas.TablaServicios),
                      m = volcar(*e.tablas.TablaEdadEscolaridad);
    QCOMPARE(a.size(), 2);
    // A second run on the same tables must first empty them. The results are then equal to the
    // first run's, not doubled.
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    QCOMPARE(volcar(*e.tablas.TablaAutorizaciones), a);
    QCOMPARE(volcar(*e.tablas.TablaServicios), s);
    QCOMPARE(volcar(*e.tablas.TablaEdadEscolaridad), m);
}

void TstResumir::consultaCerrada()
{
    Entorno e;
    agregarAlumno(e.alumnos, alumno("A1", "CCO-1", 2, 40, "ACREDITADO", 20.5, "3", 0, "F"));
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    const QStringList antes = volcar(*e.tablas.TablaAutorizaciones);
    // A fresh Ventana, so that only the refused run's hook calls are compared.
    e.ventana = Ventana();
    // A query that is not open makes Resumir refuse the run. It asks for the filter window and a
    // message, and leaves the earlier results as they were.
    e.alumnos.abierto = false;
    QCOMPARE(e.correr(), Resumidor::Resultado::SinConsulta);
    QCOMPARE(e.ventana.mensajes, QStringList({"Genera un filtro primero."}));
    QCOMPARE(e.ventana.eventos, QStringList({"filtro"}));
    QCOMPARE(volcar(*e.tablas.TablaAutorizaciones), antes);
    QCOMPARE(e.tablas.TablaEdadEscolaridad->rowCount(), 16);
}

void TstResumir::columnasFaltantes()
{
    Entorno e;
    agregarAlumno(e.alumnos, alumno("A1", "CCO-1", 2, 40, "ACREDITADO", 20.5, "3", 0, "F"));
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    const QStringList antes = volcar(*e.tablas.TablaServicios);

    struct Caso { QStringList sin; QString mensaje; };
    for (const Caso& c : {Caso{{"Edad", "sexo"}, "No se puede resumir: a la consulta le faltan las columnas Edad, Sexo."},
                          Caso{{"Plantel"}, "No se puede resumir: a la consulta le falta la columna Plantel."}}) {
        // Redeclares the student columns without the listed ones and clears the rows. One row is
        // then added, so the run has data but is missing columns.
        declararColumnasAlumno(e.alumnos, c.sin);
        e.alumnos.rows.clear();
        agregarAlumno(e.alumnos, alumno("A9", "CCO-9", 2, 40, "BAJA", 20.5, "3", 0, "F"));
        // columnasFaltantes reports exactly the removed columns. Its count is compared with the
        // list given.
        QCOMPARE(cribanel::columnasFaltantes(e.alumnos).size(), c.sin.size());
        e.ventana = Ventana();
        QString mensaje;
        try {
            e.correr();
        } catch (const Error& err) {
            mensaje = err.message();
        }
        // With two missing columns, the message uses the plural and lists them separated by
        // commas. With one, it uses the singular.
        QCOMPARE(mensaje, c.mensaje);
        // The missing columns are detected before any hook is called. No layout or progress change
        // happens, and the previous run's tables stay intact.
        QVERIFY(e.ventana.eventos.isEmpty());
        QVERIFY(e.ventana.mensajes.isEmpty());
        QCOMPARE(volcar(*e.tablas.TablaServicios), antes);
        QCOMPARE(e.tablas.TablaEdadEscolaridad->rowCount(), 16);
        QVERIFY(!e.resumidor.isRunning());
    }
}

void TstResumir::fallas_data()
{
    QTest::addColumn<QVariantList>("campo");   // {column name, value} set on the third row
    QTest::addColumn<QString>("mensaje");
    // Each failure is placed on the third row, authorization A3. Every message ends with that
    // authorization in parentheses.
    QTest::newRow("schooling not an integer")
        << QVariantList{"CEscolaridad", "x"} << "El valor 'x' de CEscolaridad no es un número entero (autorización A3).";
    QTest::newRow("schooling decimal")
        << QVariantList{"CEscolaridad", "1.5"} << "El valor '1.5' de CEscolaridad no es un número entero (autorización A3).";
    QTest::newRow("scholarship text") << QVariantList{"beca", "abc"}
                                      << "El valor 'abc' de beca no es un número entero (autorización A3).";
    // 40000 hours and course type 70000 do not fit the SmallInt fields NHoras and TipoCurso, so
    // storing them fails.
    QTest::newRow("hours out of range") << QVariantList{"NHoras", 40000.0}
                                        << "El valor 40000 está fuera del rango del campo NHoras (autorización A3).";
    QTest::newRow("course type out of range")
        << QVariantList{"TipoCurso", 70000} << "El valor 70000 está fuera del rango del campo TipoCurso (autorización A3).";
    QTest::newRow("age not a number") << QVariantList{"Edad", "veinte"}
                                      << "El valor 'veinte' de Edad no es un número (autorización A3).";
}

void TstResumir::fallas()
{
    QFETCH(QVariantList, campo);
    QFETCH(QString, mensaje);
    Entorno e;
    // A previous completed run, so that emptying is visible.
    agregarAlumno(e.alumnos, alumno("A0", "CCO-0", 2, 40, "BAJA", 20, "1", 0, "F"));
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    e.alumnos.rows.clear();
    e.ventana = Ventana();

    agregarAlumno(e.alumnos, alumno("A1", "CCO-1", 2, 40, "ACREDITADO", 20.5, "3", 0, "F"));
    agregarAlumno(e.alumnos, alumno("A2", "EBC-1", 4, 30, "BAJA", 33.0, "1", 50, "M"));
    agregarAlumno(e.alumnos, alumno("A3", "CCO-1", 2, 40, "CURSO", 70.0, "2", 0, "M"));
    // Overwrites one column of row A3 with the bad value. campo[0] is the column name and campo[1]
    // the value.
    e.alumnos.rows[2][e.alumnos.fieldIndex(campo[0].toString())] = campo[1];

    QString visto;
    try {
        e.correr();
    } catch (const Error& err) {
        visto = err.message();
    }
    QCOMPARE(visto, mensaje);
    // The rows made before the failing one stay; nothing of the failing row.
    QCOMPARE(e.tablas.TablaAutorizaciones->rowCount(), 2);
    QCOMPARE(e.tablas.TablaAutorizaciones->textAt(1, 0), QStringLiteral("A2"));
    QCOMPARE(e.tablas.TablaServicios->rowCount(), 2);
    // Field 8 is Grupos. It stays NULL because the group-counting pass runs only after every row
    // has been read.
    QVERIFY(e.tablas.TablaServicios->isNull(0, 8));  // Grupos: no second pass
    // The matrix table was emptied when the run started and is written only at its end, so a
    // failed run leaves it with no rows.
    QCOMPARE(e.tablas.TablaEdadEscolaridad->rowCount(), 0);
    QVERIFY(e.ventana.mensajes.isEmpty());
    // The clean-up ran.
    QCOMPARE(e.ventana.eventos, QStringList({"pagina 0", "separa", "max 3", "pos 0", "visible", "oculta", "une"}));
    QVERIFY(!controlesSuspendidos(e));
    QVERIFY(!e.resumidor.isRunning());
    // No append or edit is left pending on the table after the failure.
    QCOMPARE(e.tablas.TablaAutorizaciones->state(), MemTable::State::Browse);
}

void TstResumir::alumnosDeMasPorAutorizacion()
{
    // Nalumnos is a 16-bit field: the 32768th row of one authorization stops the run.
    Entorno e;
    // B0 comes first so the large authorization starts on the second table row. GRANDE then gets
    // 32768 rows, and its count reaches 32767 before the next increment overflows.
    agregarAlumno(e.alumnos, alumno("B0", "CCO-1", 2, 40, "BAJA", 20, "1", 0, "F"));
    for (int i = 0; i < 32768; ++i)
        agregarAlumno(e.alumnos, alumno("GRANDE", "CCO-1", 2, 40, "ACREDITADO", 20, "1", 0, "F"));
    QString visto;
    try {
        e.correr();
    } catch (const Error& err) {
        visto = err.message();
    }
    QCOMPARE(visto, QStringLiteral("El valor 32768 está fuera del rango del campo Nalumnos (autorización GRANDE)."));
    const MemTable& a = *e.tablas.TablaAutorizaciones;
    QCOMPARE(a.rowCount(), 2);
    QCOMPARE(a.textAt(1, a.fieldIndex("Nalumnos")), QStringLiteral("32767"));
    // acreditados is also 32767 rather than 32768. The failing row added to no counter.
    QCOMPARE(a.textAt(1, a.fieldIndex("acreditados")), QStringLiteral("32767"));  // the failed edit was undone
    QCOMPARE(e.tablas.TablaEdadEscolaridad->rowCount(), 0);
}

void TstResumir::clavesLargas()
{
    // Keys longer than their fields (a hand-edited query) are stored cut and
    // looked for as stored, so the rows of one key still meet in one row.
    Entorno e;
    const QString curso25 = QStringLiteral("CCO-CURSO-CON-CLAVE-LARGA");
    // The authorization has 14 characters and is cut to its first 10, "UVHG-00012". "UVHG-0001299"
    // cuts to the same key, so all three rows meet in one authorization. The 25-character course
    // code is cut to 20 in the same way.
    agregarAlumno(e.alumnos, alumno("UVHG-000123456", curso25, 2, 40, "BAJA", 20, "1", 0, "F"));
    agregarAlumno(e.alumnos, alumno("uvhg-000123456", curso25, 2, 40, "BAJA", 20, "1", 0, "M"));
    // The lower-case course code still joins the same authorization row. It is classified as CE,
    // though, so it makes a second service row.
    agregarAlumno(e.alumnos, alumno("UVHG-0001299", curso25.toLower(), 2, 40, "CURSO", 30, "1", 0, "M"));
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    const MemTable& a = *e.tablas.TablaAutorizaciones;
    QCOMPARE(a.rowCount(), 1);
    QCOMPARE(a.textAt(0, 0), QStringLiteral("UVHG-00012"));
    QCOMPARE(a.textAt(0, 1), QStringLiteral("CCO-CURSO-CON-CLAVE-"));
    QCOMPARE(a.textAt(0, a.fieldIndex("Nalumnos")), QStringLiteral("3"));
    const MemTable& s = *e.tablas.TablaServicios;
    QCOMPARE(volcar(s).size(), 2);  // TRADICIONAL and, for the lower-case code, CE
    // The TRADICIONAL row counts the authorization once, with all three of its students. Its sexes
    // come from the two upper-case rows only: one F and one M.
    QCOMPARE(s.textAt(0, s.fieldIndex("Grupos")), QStringLiteral("1"));
    QCOMPARE(s.textAt(0, s.fieldIndex("NAlumnos")), QStringLiteral("3"));
    QCOMPARE(s.textAt(0, s.fieldIndex("Hombres")) + u'/' + s.textAt(0, s.fieldIndex("Mujeres")), QStringLiteral("1/1"));
    QVERIFY(s.isNull(1, s.fieldIndex("Grupos")));  // no authorization of its own
    QVERIFY(e.ventana.mensajes.contains(QStringLiteral("Terminó el proceso de resumen.")));
}

void TstResumir::noReentrante()
{
    Entorno e;
    agregarAlumno(e.alumnos, alumno("A1", "CCO-1", 2, 40, "ACREDITADO", 20.5, "3", 0, "F"));
    agregarAlumno(e.alumnos, alumno("A2", "CCO-1", 2, 40, "ACREDITADO", 20.5, "3", 0, "F"));
    QList<Resumidor::Resultado> anidadas;
    QList<bool> enCurso;
    // Calls Resumir again from inside processEvents. The nested call must return Ignorado and
    // leave the tables alone, while isRunning reports true.
    e.ventana.alProcesar = [&] {
        enCurso << e.resumidor.isRunning();
        anidadas << e.resumidor.Resumir(e.alumnos, ResumirHooks());
    };
    QVERIFY(!e.resumidor.isRunning());
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    QCOMPARE(anidadas, QList<Resumidor::Resultado>({Resumidor::Resultado::Ignorado, Resumidor::Resultado::Ignorado}));
    QCOMPARE(enCurso, QList<bool>({true, true}));
    QVERIFY(!e.resumidor.isRunning());
    // A1 and A2 share type 2 and code CCO-1, so one service row counts both authorizations. A
    // nested call that recounted would raise this above 2.
    QCOMPARE(e.tablas.TablaServicios->textAt(0, 8), QStringLiteral("2"));  // Grupos counted once per authorization
}

void TstResumir::autorizacionSinServicio()
{
    // In a run every authorization finds its service row: the first pass makes
    // the pair from the authorization's own first row. The message can only be
    // reached with tables made by hand, as here.
    QObject owner;
    const TablasResumen t = crearTablasResumen(&owner);
    GridEdadEscolaridad g;
    Resumidor r(t, g);
    MemTable& a = *t.TablaAutorizaciones;
    MemTable& s = *t.TablaServicios;
    // Builds authorization rows with only the fields contarGruposPorServicio reads: key, service
    // type, course code and student count.
    auto autorizacion = [&](const char* clave, int servicio, const char* curso, int n) {
        a.append();
        a.setField("Autorizacion", clave);
        a.setField("TipoServicio", servicio);
        a.setField("CCurso", curso);
        a.setField("Nalumnos", n);
        a.post();
    };
    autorizacion("A1", 1, "CCO-1", 3);
    autorizacion("A2", 2, "CCO-1", 4);  // no (2, CCO-1) row
    // "cco-1" matches the service row "CCO-1" regardless of case. Grupos becomes 2 (A1 and A3) and
    // NAlumnos becomes 3 + 5 = 8.
    autorizacion("A3", 1, "cco-1", 5);
    s.append();
    s.setField("TipoServicio", 1);
    s.setField("CCurso", "CCO-1");
    s.post();

    Ventana v;
    // The second argument is the progress position sent before each authorization. Every one of
    // the three authorizations logs "pos 9", including the one whose service row is missing.
    r.contarGruposPorServicio(v.hooks(), 9);
    QCOMPARE(v.mensajes, QStringList({"No se encontró la autorización A2"}));
    QCOMPARE(s.value(0, s.fieldIndex("Grupos")), QVariant(qint64(2)));
    QCOMPARE(s.value(0, s.fieldIndex("NAlumnos")), QVariant(qint64(8)));
    QCOMPARE(v.eventos, QStringList({"pos 9", "eventos", "pos 9", "eventos", "pos 9", "eventos"}));
}

void TstResumir::invariantes()
{
    // A seeded random fixture with the demo database's kinds of values.
    Entorno e;
    // A fixed seed gives the same rows on every run, so expected totals such as 250 authorizations
    // hold.
    QRandomGenerator rng(7);
    const QStringList status{"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO", "Baja", "PENDIENTE", ""};
    const QStringList escos{"0", "1", "2", "3", "4", "5", "6", "7", "8", "", "03", "12", "+5", "00"};
    const int nivel[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 3, 8, 5, 0};  // the schooling line of each, 0 to 8
    const QList<QVariant> becas{0, 0, 0, 25, 50, 100, 150, -5, QVariant()};
    const QList<QVariant> sexos{"F", "M", "F", "M", "m", "X", QVariant()};
    // In a run, "m" counts as male in the matrix, as corrida shows on its "35>" line. "X" and NULL
    // count as female. These entries follow the order of sexos.
    const bool varon[] = {false, true, false, true, true, false, false};
    // Rows of a status other than the four, per line of the matrix and sex.
    SinStatus sinStatus{};
    // Returns the grid's age line minus 1 (0 to 4). An age of 14.99 becomes 14 and falls on the
    // first line, as in the grid.
    auto lineaEdad = [](double edad) {
        const int e = int(edad);
        return e <= 14 ? 0 : e <= 18 ? 1 : e <= 24 ? 2 : e <= 34 ? 3 : 4;
    };
    const QStringList cursos{"CCO-SOL-101", "EBC-COC-204", "cco-sol-101", "XYZ-9", "CCO-EBC-7"};
    const int filas = 3000;
    for (int i = 0; i < filas; ++i) {
        const int aut = int(rng.bounded(250));
        QString clave = QStringLiteral("UVHG-%1").arg(aut, 5, 10, QLatin1Char('0'));
        if (rng.bounded(4) == 0)
            clave = clave.toLower();
        // The course and type are chosen from the authorization number. All rows of one key,
        // whatever their letter case, therefore share one course and one service.
        const int tipos[] = {1, 2, 4, 2, 4, 3, 5};
        const int st = int(rng.bounded(status.size()));
        // Ages run from 12.00 to 79.99 in steps of 0.01, so every age band and the fractional
        // edges appear.
        const double edad = 12 + rng.bounded(6800) / 100.0;
        const int es = int(rng.bounded(escos.size()));
        const int sx = int(rng.bounded(sexos.size()));
        Alumno a = alumno(clave, cursos[aut % cursos.size()], tipos[aut % 7], 40 + aut % 3 * 0.5, status[st], edad,
                          escos[es], becas[int(rng.bounded(becas.size()))], sexos[sx]);
        agregarAlumno(e.alumnos, a);
        // Statuses 4 to 6 ("Baja", "PENDIENTE" and "") fill no status column. They are tallied by
        // sex on their age line and on their schooling line (6 + level), for the rules to allow
        // for.
        if (st >= 4) {
            ++sinStatus[size_t(lineaEdad(edad))][varon[sx]];
            ++sinStatus[size_t(6 + nivel[es])][varon[sx]];
        }
    }
    QCOMPARE(e.correr(), Resumidor::Resultado::Terminado);
    const MemTable& A = *e.tablas.TablaAutorizaciones;
    const MemTable& S = *e.tablas.TablaServicios;
    const MemTable& E = *e.tablas.TablaEdadEscolaridad;
    // Every one of the 250 drawn authorization numbers is expected to appear at least once among
    // 3000 rows. Keys differing only in case must have merged.
    QCOMPARE(A.rowCount(), 250);
    qint64 suma = 0;
    for (int r = 0; r < A.rowCount(); ++r)
        suma += A.integerAt(r, A.fieldIndex("Nalumnos"));
    QCOMPARE(suma, filas);
    // Grupos and NAlumnos of each service row, recounted from the authorizations.
    qint64 alumnosServicios = 0, sexosServicios = 0, bandas = 0;
    // Each service row is checked against the authorizations with the same type and, ignoring
    // case, the same course code.
    for (int s = 0; s < S.rowCount(); ++s) {
        int grupos = 0;
        qint64 alumnos = 0;
        for (int r = 0; r < A.rowCount(); ++r)
            if (A.integerAt(r, A.fieldIndex("TipoServicio")) == S.integerAt(s, S.fieldIndex("TipoServicio"))
                && A.textAt(r, A.fieldIndex("CCurso")).compare(S.textAt(s, S.fieldIndex("CCurso")),
                                                                Qt::CaseInsensitive) == 0) {
                ++grupos;
                alumnos += A.integerAt(r, A.fieldIndex("Nalumnos"));
            }
        QCOMPARE(S.integerAt(s, S.fieldIndex("Grupos")), grupos);
        QCOMPARE(S.integerAt(s, S.fieldIndex("NAlumnos")), alumnos);
        alumnosServicios += alumnos;
        sexosServicios += S.integerAt(s, S.fieldIndex("Hombres")) + S.integerAt(s, S.fieldIndex("Mujeres"));
        for (int b = S.fieldIndex("18oMenos"); b <= S.fieldIndex("65oMas"); ++b)
            bandas += S.integerAt(s, b);
    }
    // Students, sexes and age bands each add up to the row count. So each row counts in exactly
    // one sex column and one band.
    QCOMPARE(alumnosServicios, filas);
    QCOMPARE(sexosServicios, filas);
    QCOMPARE(bandas, filas);
    // The two total lines agree in every column, and enrolment adds up to the rows.
    for (int c = 1; c < 13; ++c)
        QCOMPARE(E.integerAt(5, c), E.integerAt(15, c));
    QCOMPARE(E.integerAt(5, 1) + E.integerAt(5, 2), filas);
    // On every line Insc = Curso + Acre + NoAcre + Baja + rows of another
    // status, and the status totals are those of TablaAutorizaciones.
    for (int s = 0; s < 2; ++s) {
        for (int r = 0; r < 5; ++r)
            sinStatus[5][s] += sinStatus[size_t(r)][s];
        for (int r = 6; r < 15; ++r)
            sinStatus[15][s] += sinStatus[size_t(r)][s];
    }
    const QString reglas = reglasMatriz(A, E, &sinStatus);
    QVERIFY2(reglas.isEmpty(), qPrintable(reglas));
}

// The counters of each key (letter case ignored), the columns `contadores` of
// `t` keyed by the columns `llave`: they do not depend on the order of the rows.
static QMap<QString, QString> cuentasPorLlave(const MemTable& t, const QStringList& llave, const QStringList& contadores)
{
    QMap<QString, QString> out;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList k, v;
        for (const QString& c : llave)
            k << t.textAt(r, t.fieldIndex(c)).toUpper();
        for (const QString& c : contadores)
            v << t.textAt(r, t.fieldIndex(c));
        out.insert(k.join(u'|'), v.join(u'|'));
    }
    return out;
}

void TstResumir::ordenDeLasFilas()
{
    // The query gives the rows ordered by authorization, so that most rows
    // meet the row before's keys; some authorizations here also hold rows of
    // another course code or type (and keys that differ in letter case only).
    // The counters must be those of the same rows in random order.
    QRandomGenerator rng(11);
    const QStringList cursos{"CCO-SOL-101", "EBC-COC-204", "cco-sol-101", "XYZ-9", "CCO-EBC-7"};
    const QStringList status{"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO", "PENDIENTE"};
    QList<Alumno> filas;
    for (int i = 0; i < 800; ++i) {
        const int aut = int(rng.bounded(60));
        QString clave = QStringLiteral("UVHG-%1").arg(aut, 5, 10, QLatin1Char('0'));
        if (rng.bounded(5) == 0)
            clave = clave.toLower();
        // One row in six gets a random course and type. Some authorizations therefore hold rows
        // for several service pairs.
        const bool otro = rng.bounded(6) == 0;
        const int curso = otro ? int(rng.bounded(cursos.size())) : aut % int(cursos.size());
        const int tipo = otro ? int(1 + rng.bounded(5)) : 1 + aut % 5;
        filas << alumno(clave, cursos[curso], tipo, 40, status[int(rng.bounded(status.size()))],
                        double(12 + rng.bounded(60)), QString::number(rng.bounded(9)), 25 * int(rng.bounded(3)),
                        rng.bounded(2) ? "F" : "M");
    }
    QList<Alumno> ordenadas = filas;
    // A stable, case-insensitive sort brings each authorization's rows together and keeps their
    // relative order.
    std::stable_sort(ordenadas.begin(), ordenadas.end(), [](const Alumno& a, const Alumno& b) {
        return a.autorizacion.compare(b.autorizacion, Qt::CaseInsensitive) < 0;
    });
    Entorno azar, orden;
    for (const Alumno& a : filas)
        agregarAlumno(azar.alumnos, a);
    for (const Alumno& a : ordenadas)
        agregarAlumno(orden.alumnos, a);
    QCOMPARE(azar.correr(), Resumidor::Resultado::Terminado);
    QCOMPARE(orden.correr(), Resumidor::Resultado::Terminado);

    const QStringList contadoresA{"Nalumnos", "Acreditados", "Noacreditados", "Baja", "EnCurso"};
    const QStringList contadoresS{"hombres", "Mujeres", "18oMenos", "19-24", "25-34", "35-44", "45-54", "55-64", "65oMas"};
    const auto a1 = cuentasPorLlave(*azar.tablas.TablaAutorizaciones, {"Autorizacion"}, contadoresA);
    // All 60 authorization numbers occur among the 800 rows, and case variants merge into one row
    // each.
    QCOMPARE(a1.size(), 60);
    QCOMPARE(cuentasPorLlave(*orden.tablas.TablaAutorizaciones, {"Autorizacion"}, contadoresA), a1);
    const auto s1 = cuentasPorLlave(*azar.tablas.TablaServicios, {"TipoServicio", "CCurso"}, contadoresS);
    // More than six service pairs show that the mixed rows produced extra service rows.
    QVERIFY(s1.size() > 6);
    QCOMPARE(cuentasPorLlave(*orden.tablas.TablaServicios, {"TipoServicio", "CCurso"}, contadoresS), s1);
    // The matrix does not depend on row order, so it is compared whole.
    QCOMPARE(volcar(*orden.tablas.TablaEdadEscolaridad), volcar(*azar.tablas.TablaEdadEscolaridad));
}

// Runs the slots without a GUI application. The hooks replace every window call.
QTEST_GUILESS_MAIN(TstResumir)
#include "tst_resumir.moc"
