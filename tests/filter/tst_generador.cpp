// The generated query text, line by line, and the filter titles.
#include "filter/fechas.h"
#include "filter/generador.h"
#include "engine/types.h"

#include <QtTest>

using namespace cribanel;

namespace {

// The fixed lines 1..28 of one campus, written out by hand; `edad` is line 7.
QStringList cabecera(const QString& c, const QString& edad = QStringLiteral(",(autorizaciones.Finicio-Alumnos.fnacimiento)/365 as Edad"))
{
    // The expected text of one campus before any where clause: twenty selected columns ending with
    // the campus key as a literal "plantel" column, then From and six left joins, each table path
    // quoted as "key\Table". Callers pass the key in its quoted form, e.g. UV""H.
    return {
        "Select",
        "AlumnosCursos.registroAlumno",
        ",AlumnosCursos.Status",
        ",AlumnosCursos.CEscolaridad",
        ",AlumnosCursos.Autorizacion",
        ",Alumnos.fnacimiento",
        edad,
        ",Alumnos.Sexo",
        ",autorizaciones.CCurso",
        ",autorizaciones.Finicio",
        ",autorizaciones.FFin",
        ",autorizaciones.TipoCurso",
        ",autorizaciones.COrigen",
        ",autorizaciones.CDestino",
        ",autorizaciones.NHoras",
        ",Prospectos.beca",
        ",Cursos.Curso",
        ",especialidades.Especialidad",
        ",Especialidades.Clave As ClaveEspecialidad",
        ",Areas.Area",
        ",\"" + c + "\" as plantel",
        "From \"" + c + "\\AlumnosCursos\"",
        "left join \"" + c + "\\Prospectos\" on Prospectos.RegistroProspecto = AlumnosCursos.RegistroProspecto",
        "left join \"" + c + "\\Alumnos\" on Alumnos.Registro = AlumnosCursos.RegistroAlumno",
        "left join \"" + c + "\\Autorizaciones\" on AlumnosCursos.Autorizacion=Autorizaciones.Autorizacion",
        "left join \"" + c + "\\Cursos\" on Autorizaciones.CCurso=Cursos.Clave",
        "left join \"" + c + "\\Especialidades\" on Cursos.CEspecialidad=Especialidades.Clave",
        "left join \"" + c + "\\Areas\" on Especialidades.CArea=Areas.Clave",
    };
}

// Expected period clauses for 1..28 February 2018 with "/" as separator, dates month first and
// quoted: kInscritos takes courses that start in the period, kAcreditados those that end in it,
// and kAtendidos those that start before it and end after it, with strict comparisons.
const QString kInscritos = "( (Autorizaciones.Finicio >='02/01/2018') and (Autorizaciones.Finicio <='02/28/2018') )";
const QString kAcreditados = "( (Autorizaciones.FFin >='02/01/2018') and (Autorizaciones.FFin <='02/28/2018') )";
const QString kAtendidos = "( (Autorizaciones.Finicio <'02/01/2018') and (Autorizaciones.FFin >'02/28/2018') )";
// The state clause for ticks on the first three of the four states, as inicio() sets them.
const QString kEstados3 = "( Autorizaciones.Estado in ( \"APARTADO\", \"ACTIVO\", \"TERMINADO\") )";
const QString kStatus4 = "( AlumnosCursos.Status in (\"ACREDITADO\", \"NO ACREDITADO\", \"BAJA\", \"CURSO\") )";
// The title writes the same period day first, unlike the query text.
const QString kTituloFechas = " en 01/02/2018-28/02/2018";

// Builds a tick list from texts and the indexes to tick; e.g. lista({"A", "B"}, {1}) gives A
// unticked and B ticked, and an index outside textos has no effect.
QList<ElementoLista> lista(const QStringList& textos, const QList<int>& marcados)
{
    QList<ElementoLista> l;
    for (int i = 0; i < textos.size(); ++i)
        l.append({textos[i], marcados.contains(i)});
    return l;
}

// The filter window's start-up settings, for the period 1..28 February 2018.
AjustesFiltro inicio()
{
    // hoy only shows up in the query when edadBase is 2, as the "separador guion, hoy" row shows;
    // with 0 the age is measured from the course start. Origin and destination lists start with
    // nothing ticked.
    AjustesFiltro a;
    a.desde = QDate(2018, 2, 1);
    a.hasta = QDate(2018, 2, 28);
    a.hoy = QDate(2018, 3, 15);
    a.separador = "/";
    a.inscritos = true;
    a.acreditados = a.atendidos = false;
    a.edadBase = 0;
    a.estados = lista({"APARTADO", "ACTIVO", "TERMINADO", "CANCELADO"}, {0, 1, 2});
    a.status = lista({"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"}, {0, 1, 2, 3});
    const QStringList claves{"21UVH0001", "21TLA0002", "21MOR0003"};
    a.origen = lista(claves, {});
    a.destino = lista(claves, {});
    return a;
}

// With no period box and no state or status ticked, the generated text has no where clause at all.
AjustesFiltro sinCondiciones()
{
    AjustesFiltro a = inicio();
    a.inscritos = false;
    a.estados = lista({"APARTADO", "ACTIVO", "TERMINADO", "CANCELADO"}, {});
    a.status = lista({"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"}, {});
    return a;
}

// Every campus query, not only the last, ends with this line.
QStringList conOrden(QStringList l)
{
    l << "Order by Autorizacion";
    return l;
}

// Blank line, UNION, blank line: what goes between two campus queries, and nothing after the last
// one.
const QStringList kUnion{"", "UNION", ""};

}  // namespace

// Needed so QTest data columns can hold AjustesFiltro values.
Q_DECLARE_METATYPE(AjustesFiltro)

class TstGenerador : public QObject {
    Q_OBJECT
private slots:
    void texto_data();
    void texto();
    void sinSeleccion();
    void repetirNoAcumula();
    void titulos_data();
    void titulos();
    void catalogo();
    void catalogoRechaza_data();
    void catalogoRechaza();
};

void TstGenerador::texto_data()
{
    QTest::addColumn<AjustesFiltro>("ajustes");
    QTest::addColumn<QStringList>("claves");
    QTest::addColumn<bool>("catalogoAbierto");
    QTest::addColumn<QStringList>("esperado");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QStringList>("mensajes");

    const QString tituloIns = "Inscritos" + kTituloFechas;
    // The period clause is wrapped as "( ... ) " with a trailing space, and the clauses are joined
    // by separate " and " lines.
    const QStringList whereInicio{"where", "( " + kInscritos + " ) ", " and ", kEstados3, " and ", kStatus4};

    QTest::newRow("inicio, un plantel") << inicio() << QStringList{"UVHG"} << true
                                        << conOrden(cabecera("UVHG") + whereInicio) << tituloIns << QStringList{};

    // Campuses appear in the order of the key list, each a complete query with its own Order by.
    QTest::newRow("tres planteles") << inicio() << QStringList{"UVHG", "TLAX", "MORE"} << true
                                    << conOrden(cabecera("UVHG") + whereInicio) + kUnion
                                           + conOrden(cabecera("TLAX") + whereInicio) + kUnion
                                           + conOrden(cabecera("MORE") + whereInicio)
                                    << tituloIns << QStringList{};

    // With no period box ticked the title is only the date part, which starts with a space.
    QTest::newRow("sin condiciones: sin where") << sinCondiciones() << QStringList{"UVHG"} << true
                                                << conOrden(cabecera("UVHG")) << kTituloFechas << QStringList{};

    {
        AjustesFiltro a = sinCondiciones();
        a.origenElegir = true;
        // Ticks at 0 and 2 give one or-ed clause of equality tests in list order; the unticked
        // middle key is left out.
        a.origen[0].marcado = a.origen[2].marcado = true;
        QTest::newRow("solo origen") << a << QStringList{"UVHG"} << true
                                     << conOrden(cabecera("UVHG")
                                                 + QStringList{"where", "( (autorizaciones.COrigen=\"21UVH0001\")or(autorizaciones.COrigen=\"21MOR0003\") )"})
                                     << kTituloFechas << QStringList{};
        // The same settings plus a destination tick: the destination clause follows the origin
        // clause after " and ".
        a.destinoElegir = true;
        a.destino[1].marcado = true;
        QTest::newRow("origen y destino") << a << QStringList{"UVHG"} << true
                                          << conOrden(cabecera("UVHG")
                                                      + QStringList{"where", "( (autorizaciones.COrigen=\"21UVH0001\")or(autorizaciones.COrigen=\"21MOR0003\") )",
                                                                    " and ", "( (autorizaciones.CDestino=\"21TLA0002\") )"})
                                          << kTituloFechas << QStringList{};
    }
    {
        AjustesFiltro a = sinCondiciones();
        a.origenElegir = true;  // "Elegir:" with nothing ticked
        a.destino[0].marcado = true;  // ticks left in a list under "Cualquiera"
        // "Elegir" with no tick adds no clause, and ticks in a list left under "Cualquiera" are
        // ignored, so the result equals the plain query.
        QTest::newRow("elegir sin marcas y marcas ignoradas") << a << QStringList{"UVHG"} << true
                                                             << conOrden(cabecera("UVHG")) << kTituloFechas << QStringList{};
    }
    {
        AjustesFiltro a = sinCondiciones();
        a.acreditados = true;
        // Acreditados alone gives a title with a leading space, " Acreditados en ...".
        QTest::newRow("solo acreditados") << a << QStringList{"UVHG"} << true
                                          << conOrden(cabecera("UVHG") + QStringList{"where", "( " + kAcreditados + " ) "})
                                          << " Acreditados" + kTituloFechas << QStringList{};
    }
    {
        AjustesFiltro a = inicio();
        // With Atendidos ticked the three period clauses are or-ed together inside one outer pair
        // and the title reads only "Atendidos".
        a.acreditados = a.atendidos = true;
        const QString todos = "( ( (Autorizaciones.Finicio >='02/01/2018') and (Autorizaciones.Finicio <='02/28/2018') ) or "
                              "( (Autorizaciones.FFin >='02/01/2018') and (Autorizaciones.FFin <='02/28/2018') ) or "
                              "( (Autorizaciones.Finicio <'02/01/2018') and (Autorizaciones.FFin >'02/28/2018') ) ) ";
        // Checks that the three constants, joined this way, give exactly the literal above.
        QCOMPARE("( " + kInscritos + " or " + kAcreditados + " or " + kAtendidos + " ) ", todos);
        QTest::newRow("los tres periodos") << a << QStringList{"UVHG"} << true
                                           << conOrden(cabecera("UVHG") + QStringList{"where", todos, " and ", kEstados3, " and ", kStatus4})
                                           << "Atendidos" + kTituloFechas << QStringList{};
    }
    {
        AjustesFiltro a = inicio();
        a.acreditados = true;
        a.separador = "-";
        // edadBase 2 takes hoy as the age reference, written month first with the same separator,
        // e.g. '03-15-2018'; the title's dates use that separator too.
        a.edadBase = 2;
        // Only CANCELADO and only NO ACREDITADO ticked, so each in-list holds just that value.
        a.estados = lista({"APARTADO", "ACTIVO", "TERMINADO", "CANCELADO"}, {3});
        a.status = lista({"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"}, {1});
        QTest::newRow("separador guion, hoy") << a << QStringList{"UVHG"} << true
            << conOrden(cabecera("UVHG", ",('03-15-2018'-Alumnos.fnacimiento)/365 as Edad")
                        + QStringList{"where",
                                      "( ( (Autorizaciones.Finicio >='02-01-2018') and (Autorizaciones.Finicio <='02-28-2018') ) or "
                                      "( (Autorizaciones.FFin >='02-01-2018') and (Autorizaciones.FFin <='02-28-2018') ) ) ",
                                      " and ", "( Autorizaciones.Estado in ( \"CANCELADO\") )",
                                      " and ", "( AlumnosCursos.Status in (\"NO ACREDITADO\") )"})
            << "Inscritos y Acreditados en 01-02-2018-28-02-2018" << QStringList{};
        a.hoy = QDate(2019, 12, 31);
        a.separador = ".";
        // The same lists with no period box: where starts directly with the state clause, and the
        // new hoy is not used since edadBase stays 2 only for the age column.
        a.inscritos = a.acreditados = false;
        QTest::newRow("hoy otro dia, separador punto") << a << QStringList{"UVHG"} << true
            << conOrden(cabecera("UVHG", ",('12.31.2019'-Alumnos.fnacimiento)/365 as Edad")
                        + QStringList{"where", "( Autorizaciones.Estado in ( \"CANCELADO\") )",
                                      " and ", "( AlumnosCursos.Status in (\"NO ACREDITADO\") )"})
            << " en 01.02.2018-28.02.2018" << QStringList{};
    }
    {
        AjustesFiltro a = sinCondiciones();
        // edadBase 1 measures age at the course end, FFin.
        a.edadBase = 1;
        QTest::newRow("termino del curso") << a << QStringList{"UVHG"} << true
            << conOrden(cabecera("UVHG", ",(autorizaciones.FFin-Alumnos.fnacimiento)/365 as Edad")) << kTituloFechas << QStringList{};
    }
    {
        AjustesFiltro a = sinCondiciones();
        // Every double quote inside a value or key is doubled in the text: ACRE"DITADO becomes
        // ACRE""DITADO, and the key UV"H becomes UV""H in the table paths and the plantel column.
        a.status = lista({"ACRE\"DITADO", "BAJA"}, {0, 1});
        a.origenElegir = true;
        a.origen = lista({"21\"X"}, {0});
        QTest::newRow("comillas duplicadas") << a << QStringList{"UV\"H"} << true
            << QStringList{"Select"} + cabecera("UV\"\"H").mid(1)
                   + QStringList{"where", "( AlumnosCursos.Status in (\"ACRE\"\"DITADO\", \"BAJA\") )",
                                 " and ", "( (autorizaciones.COrigen=\"21\"\"X\") )", "Order by Autorizacion"}
            << kTituloFechas << QStringList{};
    }

    // The warning for one rejected key.
    const auto malo = [](const QString& c) {
        return QStringLiteral("La clave corta \"%1\" no es un nombre de carpeta válido; no se genera la consulta de ese plantel.").arg(c);
    };
    // Bad keys are reported in input order and skipped while good ones still produce queries; the
    // empty key gets kMsgSinClaveCorta instead, and the newline in "MO\nRE" shows as '?' in its
    // message.
    QTest::newRow("claves malas entre buenas") << sinCondiciones()
        << QStringList{"..", "UVHG", "", "a\\b", "TLAX", "c:", "x/y", ".", "MO\nRE"} << true
        << conOrden(cabecera("UVHG")) + kUnion + conOrden(cabecera("TLAX")) << kTituloFechas
        << QStringList{malo(".."), kMsgSinClaveCorta, malo("a\\b"), malo("c:"), malo("x/y"), malo("."), malo("MO?RE")};
    // A rejected last key must not leave a UNION after the last query.
    QTest::newRow("ultima vacia: sin UNION colgando") << sinCondiciones() << QStringList{"UVHG", ""} << true
        << conOrden(cabecera("UVHG")) << kTituloFechas << QStringList{kMsgSinClaveCorta};
    // With every key rejected the call still succeeds, the text ends up empty and the title keeps
    // its earlier value.
    QTest::newRow("todas malas") << sinCondiciones() << QStringList{"", "../X"} << true << QStringList{} << "previo"
                                 << QStringList{kMsgSinClaveCorta, malo("../X")};
    // A closed catalogue gives one kMsgSinBasesDatos per key, no text, and the title untouched.
    QTest::newRow("catalogo cerrado") << inicio() << QStringList{"UVHG", "TLAX"} << false << QStringList{} << "previo"
                                      << QStringList{kMsgSinBasesDatos, kMsgSinBasesDatos};
}

void TstGenerador::texto()
{
    QFETCH(AjustesFiltro, ajustes);
    QFETCH(QStringList, claves);
    QFETCH(bool, catalogoAbierto);
    QFETCH(QStringList, esperado);
    QFETCH(QString, titulo);
    QFETCH(QStringList, mensajes);

    // Both outputs start with content so the test shows that the text is replaced and when the
    // title is kept.
    QStringList sql{"texto anterior"};
    QString tit = "previo";
    QStringList msgs;
    QVERIFY(GenerarSQLPlanteles(ajustes, claves, catalogoAbierto, sql, tit, msgs));
    // Line by line first so a failure names the first differing line; the size check then catches
    // missing or extra lines.
    for (int i = 0; i < qMin(sql.size(), esperado.size()); ++i)
        QVERIFY2(sql[i] == esperado[i], qPrintable(QStringLiteral("línea %1:\n  %2\n  %3").arg(i + 1).arg(sql[i], esperado[i])));
    QCOMPARE(sql.size(), esperado.size());
    QCOMPARE(tit, titulo);
    QCOMPARE(msgs, mensajes);
}

// No campus keys: the call returns false, leaves text and title as they were, and gives a single
// message.
void TstGenerador::sinSeleccion()
{
    QStringList sql{"a", "b"};
    QString tit = "Inscritos en x";
    QStringList msgs;
    QVERIFY(!GenerarSQLPlanteles(inicio(), {}, true, sql, tit, msgs));
    QCOMPARE(sql, (QStringList{"a", "b"}));
    QCOMPARE(tit, QString("Inscritos en x"));
    QCOMPARE(msgs, QStringList{"No se seleccionaron planteles. Selecciona uno o varios Planteles para continuar con el filtro."});
    QCOMPARE(kMsgSinBasesDatos,
             QString("No se definieron las Bases de Datos. Seleccione el directorio donde se encuentran los planteles "
                     "(regularmente \"<instalacion>\\tavrin\\velt\\datos\\DB\\Servidor\\\")."));
}

// Calling twice into the same list must replace its content: two campuses give exactly one UNION,
// not two.
void TstGenerador::repetirNoAcumula()
{
    QStringList sql;
    QString tit;
    QStringList msgs;
    GenerarSQLPlanteles(inicio(), {"UVHG", "TLAX"}, true, sql, tit, msgs);
    const QStringList primera = sql;
    GenerarSQLPlanteles(inicio(), {"UVHG", "TLAX"}, true, sql, tit, msgs);
    QCOMPARE(sql, primera);
    QCOMPARE(sql.count("UNION"), 1);
}

void TstGenerador::titulos_data()
{
    QTest::addColumn<bool>("ins");
    QTest::addColumn<bool>("acr");
    QTest::addColumn<bool>("ate");
    QTest::addColumn<QString>("titulo");
    // Title rules: Atendidos wins over the others; Inscritos and Acreditados together are joined
    // with " y "; Acreditados alone keeps a leading space.
    QTest::newRow("ninguno") << false << false << false << " en 01/02/2018-28/02/2018";
    QTest::newRow("inscritos") << true << false << false << "Inscritos en 01/02/2018-28/02/2018";
    QTest::newRow("acreditados") << false << true << false << " Acreditados en 01/02/2018-28/02/2018";
    QTest::newRow("ambos") << true << true << false << "Inscritos y Acreditados en 01/02/2018-28/02/2018";
    QTest::newRow("atendidos solo") << false << false << true << "Atendidos en 01/02/2018-28/02/2018";
    QTest::newRow("los tres") << true << true << true << "Atendidos en 01/02/2018-28/02/2018";
}

void TstGenerador::titulos()
{
    QFETCH(bool, ins);
    QFETCH(bool, acr);
    QFETCH(bool, ate);
    QFETCH(QString, titulo);
    AjustesFiltro a = inicio();
    a.inscritos = ins;
    a.acreditados = acr;
    a.atendidos = ate;
    QCOMPARE(tituloFiltro(a), titulo);
}

void TstGenerador::catalogo()
{
    // The catalogue reads Planteles with no campus prefix and takes municipality names from that
    // campus's Municipios table.
    QCOMPARE(consultaCatalogo("UVHG"),
             (QStringList{"Select", " Planteles.ClaveCorta ", ",Planteles.Clave", ",Planteles.CTipo", ",Municipios.Municipio",
                          "From Planteles",
                          "Left Join \"UVHG\\Municipios\" on (Planteles.CEstado=Municipios.CEstado)and(Planteles.CMunicipio=Municipios.Clave)",
                          "Order By Clave"}));
    // Element 6 is the join line; its quoted key must have the quote doubled.
    QCOMPARE(consultaCatalogo("U\"V").at(6).left(18), QString("Left Join \"U\"\"V\\Mu"));
}

void TstGenerador::catalogoRechaza_data()
{
    // Keys that cannot name a folder: empty, parent, holding a backslash, or a drive;
    // consultaCatalogo must throw Error for each.
    QTest::addColumn<QString>("clave");
    QTest::newRow("vacia") << "";
    QTest::newRow("padre") << "..";
    QTest::newRow("barra") << "A\\B";
    QTest::newRow("unidad") << "C:";
}

void TstGenerador::catalogoRechaza()
{
    QFETCH(QString, clave);
    QVERIFY_THROWS_EXCEPTION(Error, consultaCatalogo(clave));
}

QTEST_APPLESS_MAIN(TstGenerador)
#include "tst_generador.moc"
