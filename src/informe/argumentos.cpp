/*
 * Turns the report tool's command-line words into an ArgumentosInforme. A first pass collects each
 * option and its value, written as "--opt value" or "--opt=value", into a map, rejecting unknown,
 * repeated or misplaced ones. A second pass checks which options go together and fills the
 * request, starting from ajustesIniciales and overriding only what the options name. Each failure
 * returns a message in Spanish and leaves `out` untouched; an empty string means success.
 */
#include "argumentos.h"

#include "filter/generador.h"

#include <QHash>
#include <QSet>

namespace cribanel {

// The option names listed here match the sets conValor and sinValor in leerArgumentosInforme; an
// option added to one belongs in the others too.
QString ayudaInforme()
{
    return QStringLiteral(
        "Uso: cribanel-informe [--ini velt.ini | --db DIR --clave CLAVE]\n"
        "                      (--planteles UVHG,IXTL | --todos)\n"
        "                      (--desde AAAA-MM-DD --hasta AAAA-MM-DD | --mes-anterior)\n"
        "                      [--inscritos] [--acreditados] [--atendidos]\n"
        "                      [--estados LISTA] [--status LISTA] [--origen LISTA] [--destino LISTA]\n"
        "                      [--edad inicio|termino|hoy] --salida informe.xlsx [--pdf informe.pdf]\n"
        "\n"
        "Escribe el informe mensual (alumnos, autorizaciones, servicios, edad y escolaridad,\n"
        "y sus gráficas) sin abrir ninguna ventana.\n"
        "\n"
        "  --ini ARCHIVO       velt.ini del que se leen la base de datos del servidor, la clave\n"
        "                      corta del plantel y la contraseña de las tablas (si no se da ni\n"
        "                      --ini ni --db: el velt.ini de la carpeta del programa)\n"
        "  --db DIR            carpeta de la base de datos del servidor (con Planteles)\n"
        "  --clave CLAVE       clave corta del plantel predeterminado\n"
        "  --planteles LISTA   claves cortas de los planteles, separadas por comas\n"
        "  --todos             todos los planteles del catálogo\n"
        "  --desde, --hasta    periodo del filtro\n"
        "  --mes-anterior      el mes de calendario anterior al de hoy\n"
        "  --inscritos, --acreditados, --atendidos\n"
        "                      qué alumnos se cuentan (sin ninguna: solo inscritos)\n"
        "  --estados LISTA     estados de la autorización (APARTADO, ACTIVO, TERMINADO,\n"
        "                      CANCELADO; sin la opción: los tres primeros)\n"
        "  --status LISTA      status del alumno (ACREDITADO, NO ACREDITADO, BAJA, CURSO;\n"
        "                      sin la opción: todos)\n"
        "  --origen LISTA      claves de plantel de origen (sin la opción: cualquiera)\n"
        "  --destino LISTA     claves de plantel de destino (sin la opción: cualquiera)\n"
        "  --edad BASE         edad al inicio del curso (inicio, predeterminada), al\n"
        "                      término (termino) u hoy (hoy)\n"
        "  --salida ARCHIVO    libro XLSX del informe\n"
        "  --pdf ARCHIVO       además, el informe en PDF\n"
        "  --help              muestra esta ayuda\n"
        "\n"
        "La contraseña de las tablas se toma de la variable CRIBANEL_TABLE_PASSWORD o de la\n"
        "clave passwordTablas de velt.ini.\n"
        "Códigos de salida: 0 informe escrito, 1 error de datos o de la consulta,\n"
        "2 línea de órdenes incorrecta.\n");
}

namespace {

// Splits on commas, trims each part and drops blank ones: " UVHG, ,IXTL " gives UVHG and IXTL; an
// empty value gives an empty list.
QStringList lista(const QString& valor)
{
    QStringList out;
    for (const QString& parte : valor.split(QLatin1Char(',')))
        if (!parte.trimmed().isEmpty())
            out << parte.trimmed();
    return out;
}

// Ticks the items of `elementos` named in `valor`; "" or why it cannot.
QString marcar(const QString& opcion, const QString& valor, QList<ElementoLista>& elementos)
{
    const QStringList pedidos = lista(valor);
    if (pedidos.isEmpty())
        return QStringLiteral("La opción %1 necesita al menos un valor.").arg(opcion);
    // Every requested name must match some item's text, ignoring case; the first unknown one stops
    // with a message listing all valid texts, before any item is changed.
    for (const QString& p : pedidos) {
        bool existe = false;
        for (const ElementoLista& e : std::as_const(elementos))
            existe = existe || e.texto.compare(p, Qt::CaseInsensitive) == 0;
        if (!existe) {
            QStringList validos;
            for (const ElementoLista& e : std::as_const(elementos))
                validos << e.texto;
            return QStringLiteral("Valor no válido en %1: \"%2\" (valores válidos: %3).")
                .arg(opcion, p, validos.join(QStringLiteral(", ")));
        }
    }
    // Each item is reset: those named are ticked and all others unticked, so the option replaces
    // the default ticks instead of adding to them.
    for (ElementoLista& e : elementos)
        e.marcado = pedidos.contains(e.texto, Qt::CaseInsensitive);
    return QString();
}

QString leerFecha(const QString& opcion, const QString& valor, QDate& fecha)
{
    // Accepts only four-digit year, month and day joined by hyphens; a wrong shape or an
    // impossible day yields an invalid date.
    fecha = QDate::fromString(valor, QStringLiteral("yyyy-MM-dd"));
    if (!fecha.isValid())
        return QStringLiteral("Fecha no válida en %1: \"%2\" (se espera AAAA-MM-DD).").arg(opcion, valor);
    return QString();
}

}  // namespace

QString leerArgumentosInforme(const QStringList& args, const QDate& hoy, ArgumentosInforme& out)
{
    static const QSet<QString> conValor = {
        QStringLiteral("--ini"),     QStringLiteral("--db"),     QStringLiteral("--clave"),   QStringLiteral("--planteles"),
        QStringLiteral("--desde"),   QStringLiteral("--hasta"),  QStringLiteral("--estados"), QStringLiteral("--status"),
        QStringLiteral("--origen"),  QStringLiteral("--destino"), QStringLiteral("--edad"),   QStringLiteral("--salida"),
        QStringLiteral("--pdf")};
    static const QSet<QString> sinValor = {QStringLiteral("--todos"), QStringLiteral("--mes-anterior"),
                                           QStringLiteral("--inscritos"), QStringLiteral("--acreditados"),
                                           QStringLiteral("--atendidos")};
    // Help is looked for in all words before parsing, so it wins even when other words are wrong;
    // `out` gets a default object with only ayuda set.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        ArgumentosInforme ayuda;
        ayuda.ayuda = true;
        out = ayuda;
        return QString();
    }
    QHash<QString, QString> v;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString opcion = args.at(i);
        QString valor;
        bool conIgual = false;
        // The split is at the first '=', so the value may itself contain '='; conIgual records
        // that the value came inline.
        if (opcion.startsWith(QLatin1String("--")) && opcion.contains(QLatin1Char('='))) {
            valor = opcion.mid(opcion.indexOf(QLatin1Char('=')) + 1);
            opcion = opcion.left(opcion.indexOf(QLatin1Char('=')));
            conIgual = true;
        }
        // A word starting with '-' is reported as an unknown option, any other as a stray
        // positional argument.
        if (!conValor.contains(opcion) && !sinValor.contains(opcion))
            return opcion.startsWith(QLatin1Char('-')) ? QStringLiteral("Opción desconocida: %1").arg(opcion)
                                                       : QStringLiteral("Argumento inesperado: %1").arg(opcion);
        // The map is keyed by option name alone, so "--db=x" followed by "--db y" counts as a
        // repeat.
        if (v.contains(opcion))
            return QStringLiteral("La opción %1 aparece más de una vez.").arg(opcion);
        if (conValor.contains(opcion) && !conIgual) {
            // A next word that starts with "--" is taken as the next option, not a value; such a
            // value can only be passed with '='.
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
                return QStringLiteral("Falta el valor de la opción %1.").arg(opcion);
            valor = args.at(++i);
        } else if (sinValor.contains(opcion) && conIgual) {
            return QStringLiteral("La opción %1 no lleva valor.").arg(opcion);
        }
        // Also rejects blank inline values such as "--salida=".
        if (conValor.contains(opcion) && valor.trimmed().isEmpty())
            return QStringLiteral("Falta el valor de la opción %1.").arg(opcion);
        v.insert(opcion, valor);
    }
    auto tiene = [&v](const char* o) { return v.contains(QLatin1String(o)); };
    auto valor = [&v](const char* o) { return v.value(QLatin1String(o)); };

    ArgumentosInforme r;
    // The database comes from --ini alone or from --db with --clave; with neither, ini, db and
    // clave stay empty.
    if (tiene("--ini") && (tiene("--db") || tiene("--clave")))
        return QStringLiteral("Use --ini o bien --db y --clave, no ambos.");
    if (tiene("--db") != tiene("--clave"))
        return QStringLiteral("Las opciones --db y --clave van juntas.");
    r.ini = valor("--ini");
    r.db = valor("--db");
    r.clave = valor("--clave");

    if (tiene("--todos") == tiene("--planteles"))
        return QStringLiteral("Indique los planteles con --planteles o elija --todos (una de las dos).");
    r.peticion.todos = tiene("--todos");
    r.peticion.planteles = lista(valor("--planteles"));
    if (tiene("--planteles") && r.peticion.planteles.isEmpty())
        return QStringLiteral("La opción --planteles necesita al menos una clave.");

    AjustesFiltro& a = r.peticion.ajustes;
    // Defaults are taken at noon of `hoy`; the options below change only the fields they name.
    a = ajustesIniciales(QDateTime(hoy, QTime(12, 0)));
    const bool periodo = tiene("--desde") || tiene("--hasta");
    // Exactly one way of giving the period is required: the explicit dates or --mes-anterior.
    if (periodo == tiene("--mes-anterior"))
        return QStringLiteral("Indique el periodo con --desde y --hasta o elija --mes-anterior (una de las dos).");
    if (periodo) {
        if (!tiene("--desde") || !tiene("--hasta"))
            return QStringLiteral("Las opciones --desde y --hasta van juntas.");
        if (QString e = leerFecha(QStringLiteral("--desde"), valor("--desde"), a.desde); !e.isEmpty())
            return e;
        if (QString e = leerFecha(QStringLiteral("--hasta"), valor("--hasta"), a.hasta); !e.isEmpty())
            return e;
        // Equal dates pass, giving a one-day period.
        if (a.desde > a.hasta)
            return QStringLiteral("La fecha --desde es posterior a --hasta.");
    } else {
        // Today in March gives desde 1 February and hasta the last day of February; in January,
        // addMonths(-1) reaches December of the year before.
        const QDate primeroDelMes(hoy.year(), hoy.month(), 1);
        a.desde = primeroDelMes.addMonths(-1);
        a.hasta = primeroDelMes.addDays(-1);
    }

    // Naming any of the three replaces all three, so those not named become false; naming none
    // keeps the defaults.
    if (tiene("--inscritos") || tiene("--acreditados") || tiene("--atendidos")) {
        a.inscritos = tiene("--inscritos");
        a.acreditados = tiene("--acreditados");
        a.atendidos = tiene("--atendidos");
    }
    if (tiene("--estados"))
        if (QString e = marcar(QStringLiteral("--estados"), valor("--estados"), a.estados); !e.isEmpty())
            return e;
    if (tiene("--status"))
        if (QString e = marcar(QStringLiteral("--status"), valor("--status"), a.status); !e.isEmpty())
            return e;
    // An absent option yields an empty list, which the request treats as no restriction.
    r.peticion.origen = lista(valor("--origen"));
    r.peticion.destino = lista(valor("--destino"));
    if ((tiene("--origen") && r.peticion.origen.isEmpty()) || (tiene("--destino") && r.peticion.destino.isEmpty()))
        return QStringLiteral("Las opciones --origen y --destino necesitan al menos una clave.");
    if (tiene("--edad")) {
        const QStringList bases = {QStringLiteral("inicio"), QStringLiteral("termino"), QStringLiteral("hoy")};
        // The position in bases becomes edadBase: inicio 0, termino 1, hoy 2; lowering the case
        // lets "HOY" match.
        const qsizetype i = bases.indexOf(valor("--edad").toLower());
        if (i < 0)
            return QStringLiteral("Valor no válido en --edad: \"%1\" (inicio, termino u hoy).").arg(valor("--edad"));
        a.edadBase = int(i);
    }
    // --salida is checked last, so any earlier error is reported first; --pdf stays empty when not
    // given.
    if (!tiene("--salida"))
        return QStringLiteral("Falta la opción --salida con el libro XLSX del informe.");
    r.salida = valor("--salida");
    r.pdf = valor("--pdf");
    out = r;
    return QString();
}

}  // namespace cribanel
