// The command line of cribanel-informe.
#include "informe/argumentos.h"

#include <QtTest>

using namespace cribanel;

// Table-driven tests of leerArgumentosInforme. Each accepted line is checked on one field rendered
// as a string, each rejected line on a part of its message, and a line with no optional settings
// is checked against the filter window's starting values.
class TestArgumentos : public QObject {
    Q_OBJECT
private slots:
    void aceptadas_data();
    void aceptadas();
    void rechazadas_data();
    void rechazadas();
    void omisionesDeLaVentana();
};

// A fixed "today" for the parser, so --mes-anterior gives a known month: 2019-03-15 yields
// 2019-02-01..2019-02-28.
static const QDate kHoy(2019, 3, 15);

// Texts of the entries whose marcado flag is set, in list order, so the checked states or statuses
// compare as one joined string.
static QStringList marcados(const QList<ElementoLista>& l)
{
    QStringList out;
    for (const ElementoLista& e : l)
        if (e.marcado)
            out << e.texto;
    return out;
}

void TestArgumentos::aceptadas_data()
{
    QTest::addColumn<QString>("linea");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("esperado");
    const QString base = QStringLiteral("--todos --mes-anterior --salida i.xlsx ");
    // The tag contains "enero", so aceptadas parses with 2019-01-10 as today and the previous
    // month crosses into December 2018.
    QTest::newRow("mes anterior") << base << "periodo" << "2019-02-01..2019-02-28";
    QTest::newRow("mes anterior en enero") << base << "periodo" << "2018-12-01..2018-12-31";
    // The separate-value form and the "--hasta=value" form are both accepted on the same line.
    QTest::newRow("periodo") << "--todos --desde 2018-02-01 --hasta=2018-02-28 --salida i.xlsx" << "periodo"
                             << "2018-02-01..2018-02-28";
    // The empty key between the two commas is dropped, and "ixtl" keeps its lower case.
    QTest::newRow("planteles") << "--planteles UVHG,,ixtl --mes-anterior --salida i.xlsx" << "planteles" << "UVHG|ixtl";
    QTest::newRow("todos") << base << "planteles" << "*";
    // "011" shows that the flags given replace the starting set: inscritos is 0 because it was not
    // named.
    QTest::newRow("alumnos: solo los dados") << base + "--acreditados --atendidos" << "alumnos" << "011";
    // "activo" is accepted although the expected checked text is "ACTIVO".
    QTest::newRow("estados") << base + "--estados activo,CANCELADO" << "estados" << "ACTIVO|CANCELADO";
    // The quoted value reaches the parser as one argument through partes.
    QTest::newRow("status") << base + "--status \"NO ACREDITADO\"" << "status" << "NO ACREDITADO";
    QTest::newRow("origen y destino") << base + "--origen 1001,1002 --destino 1003" << "origen" << "1001,1002/1003";
    // Age base by name: "termino" gives 1 and "HOY" gives 2, so the name is matched regardless of
    // case.
    QTest::newRow("edad termino") << base + "--edad termino" << "edad" << "1";
    QTest::newRow("edad hoy") << base + "--edad HOY" << "edad" << "2";
    QTest::newRow("db y clave") << base + "--db /datos/Servidor --clave UVHG --pdf i.pdf" << "fuente"
                                << "/datos/Servidor|UVHG||i.xlsx|i.pdf";
    QTest::newRow("ini") << base + "--ini velt.ini" << "fuente" << "||velt.ini|i.xlsx|";
    // Help wins: the unknown --bogus gives no error when -h is also present, and no other option
    // is required.
    QTest::newRow("ayuda gana") << "--bogus -h" << "ayuda" << "1";
}

// Splits a test line at blanks, keeping "quoted parts" together.
static QStringList partes(const QString& linea)
{
    QStringList out;
    // Group 1 matches the text inside a pair of quotes, group 2 any run of non-blanks; for
    // `--status "NO ACREDITADO"` the result is ["--status", "NO ACREDITADO"].
    const QRegularExpression re(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    for (auto it = re.globalMatch(linea); it.hasNext();) {
        const auto m = it.next();
        // capturedStart(1) is -1 when the quoted alternative did not match, which tells the two
        // alternatives apart.
        out << (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    }
    return out;
}

void TestArgumentos::aceptadas()
{
    QFETCH(QString, linea);
    QFETCH(QString, campo);
    QFETCH(QString, esperado);
    // Only rows whose tag mentions "enero" use a January date, so the previous month wraps into
    // the prior year.
    const QDate hoy = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("enero")) ? QDate(2019, 1, 10)
                                                                                                  : kHoy;
    ArgumentosInforme a;
    // An empty string means the line was accepted; any message fails the row.
    QCOMPARE(leerArgumentosInforme(partes(linea), hoy, a), QString());
    const AjustesFiltro& f = a.peticion.ajustes;
    QString visto;
    if (campo == QLatin1String("periodo"))
        visto = f.desde.toString(Qt::ISODate) + QStringLiteral("..") + f.hasta.toString(Qt::ISODate);
    else if (campo == QLatin1String("planteles"))
        visto = a.peticion.todos ? QStringLiteral("*") : a.peticion.planteles.join(QLatin1Char('|'));
    else if (campo == QLatin1String("alumnos"))
        visto = QString::number(f.inscritos) + QString::number(f.acreditados) + QString::number(f.atendidos);
    else if (campo == QLatin1String("estados"))
        visto = marcados(f.estados).join(QLatin1Char('|'));
    else if (campo == QLatin1String("status"))
        visto = marcados(f.status).join(QLatin1Char('|'));
    else if (campo == QLatin1String("origen"))
        visto = a.peticion.origen.join(QLatin1Char(',')) + QLatin1Char('/') + a.peticion.destino.join(QLatin1Char(','));
    else if (campo == QLatin1String("edad"))
        visto = QString::number(f.edadBase);
    else if (campo == QLatin1String("fuente"))
        visto = QStringList{a.db, a.clave, a.ini, a.salida, a.pdf}.join(QLatin1Char('|'));
    else if (campo == QLatin1String("ayuda"))
        visto = QString::number(a.ayuda);
    QCOMPARE(visto, esperado);
}

// The expected messages are substrings, checked with contains, so one row can match a longer
// message.
void TestArgumentos::rechazadas_data()
{
    QTest::addColumn<QString>("linea");
    QTest::addColumn<QString>("mensaje");
    const QString base = QStringLiteral("--todos --mes-anterior --salida i.xlsx ");
    QTest::newRow("desconocida") << base + "--bogus" << "Opción desconocida: --bogus";
    QTest::newRow("suelto") << base + "extra" << "Argumento inesperado: extra";
    QTest::newRow("sin valor") << "--todos --mes-anterior --salida" << "Falta el valor de la opción --salida.";
    // A following word that starts with "--" is not taken as the missing value.
    QTest::newRow("valor que es opción") << "--todos --salida --mes-anterior" << "Falta el valor de la opción --salida.";
    QTest::newRow("repetida") << base + "--todos" << "La opción --todos aparece más de una vez.";
    QTest::newRow("flag con valor") << base + "--inscritos=1" << "La opción --inscritos no lleva valor.";
    QTest::newRow("ni planteles ni todos") << "--mes-anterior --salida i.xlsx" << "Indique los planteles";
    QTest::newRow("planteles y todos") << base + "--planteles UVHG" << "Indique los planteles";
    QTest::newRow("planteles vacío") << "--planteles , --mes-anterior --salida i.xlsx" << "al menos una clave";
    QTest::newRow("sin periodo") << "--todos --salida i.xlsx" << "Indique el periodo";
    // An explicit period together with --mes-anterior is rejected as well.
    QTest::newRow("periodo y mes") << base + "--desde 2018-01-01 --hasta 2018-01-31" << "Indique el periodo";
    QTest::newRow("solo desde") << "--todos --desde 2018-01-01 --salida i.xlsx" << "van juntas";
    // 2018-02-30 does not exist, so the date is refused and quoted in the message.
    QTest::newRow("fecha mala") << "--todos --desde 2018-02-30 --hasta 2018-03-01 --salida i.xlsx"
                                << "Fecha no válida en --desde: \"2018-02-30\"";
    QTest::newRow("fecha al revés") << "--todos --desde 2018-03-01 --hasta 2018-02-01 --salida i.xlsx"
                                    << "posterior";
    QTest::newRow("estado desconocido") << base + "--estados ACTIVO,PAUSADO" << "Valor no válido en --estados: \"PAUSADO\"";
    QTest::newRow("status vacío") << base + "--status ," << "al menos un valor";
    QTest::newRow("edad") << base + "--edad ayer" << "Valor no válido en --edad";
    QTest::newRow("ini y db") << base + "--ini v.ini --db d --clave UVHG" << "no ambos";
    QTest::newRow("db sin clave") << base + "--db d" << "van juntas";
    QTest::newRow("sin salida") << "--todos --mes-anterior" << "Falta la opción --salida";
}

void TestArgumentos::rechazadas()
{
    QFETCH(QString, linea);
    QFETCH(QString, mensaje);
    ArgumentosInforme a;
    // A marker value: after any rejected line the output structure must still hold it, so a
    // failing parse writes nothing to it.
    a.salida = QStringLiteral("sin tocar");
    const QString e = leerArgumentosInforme(partes(linea), kHoy, a);
    QVERIFY2(e.contains(mensaje), qPrintable(e));
    QCOMPARE(a.salida, QStringLiteral("sin tocar"));
}

// Options not given keep what the filter window starts with.
void TestArgumentos::omisionesDeLaVentana()
{
    ArgumentosInforme a;
    QCOMPARE(leerArgumentosInforme({"--todos", "--mes-anterior", "--salida", "i.xlsx"}, kHoy, a), QString());
    // The window's starting settings at noon of the same day, so defaults that depend on the date
    // match.
    const AjustesFiltro inicio = ajustesIniciales(QDateTime(kHoy, QTime(12, 0)));
    const AjustesFiltro& f = a.peticion.ajustes;
    QCOMPARE(marcados(f.estados), marcados(inicio.estados));
    QCOMPARE(marcados(f.status), marcados(inicio.status));
    QCOMPARE(f.inscritos, inicio.inscritos);
    QCOMPARE(f.acreditados, inicio.acreditados);
    QCOMPARE(f.atendidos, inicio.atendidos);
    QCOMPARE(f.edadBase, inicio.edadBase);
    // The parser takes kHoy as the filter's today.
    QCOMPARE(f.hoy, kHoy);
    QVERIFY(a.peticion.origen.isEmpty() && a.peticion.destino.isEmpty());
}

// No window is created here, so the test needs no GUI application.
QTEST_GUILESS_MAIN(TestArgumentos)
#include "tst_argumentos.moc"
