/*
 * Builds the query dialect's text for the filter window. The campus catalogue query reads the
 * default campus's Municipios table. Each selected campus gets a SELECT over its own folder of
 * tables, and its WHERE clause is put together from the period, state, status and
 * origin/destination parts of an AjustesFiltro. GenerarSQLPlanteles joins the SELECTs with UNION,
 * and FiltroBasico appends one campus at a time. Short codes become folder names inside quoted
 * table paths, so every code must pass rechazoClaveCorta before it is written. A rejected code
 * yields a message instead of text.
 */
#include "generador.h"

#include "engine/types.h"
#include "fechas.h"

namespace cribanel {

const QString kMsgSinPlanteles = QStringLiteral(
    "No se seleccionaron planteles. Selecciona uno o varios Planteles para continuar con el filtro.");
const QString kMsgSinBasesDatos = QStringLiteral(
    "No se definieron las Bases de Datos. Seleccione el directorio donde se encuentran los planteles "
    "(regularmente \"<instalacion>\\tavrin\\velt\\datos\\DB\\Servidor\\\").");
const QString kMsgSinClaveCorta = QStringLiteral("Sin clave corta para el filtro basico");
const QString kMsgSinCodigo = QStringLiteral("No se ha generado el código SQL");

QStringList estadosAutorizacion()
{
    return {QStringLiteral("APARTADO"), QStringLiteral("ACTIVO"), QStringLiteral("TERMINADO"), QStringLiteral("CANCELADO")};
}

QStringList statusAlumno()
{
    return {QStringLiteral("ACREDITADO"), QStringLiteral("NO ACREDITADO"), QStringLiteral("BAJA"), QStringLiteral("CURSO")};
}

AjustesFiltro ajustesIniciales(const QDateTime& ahora, const QStringList& clavesCatalogo)
{
    AjustesFiltro a;
    a.desde = fechas::unMesAntes(ahora).date();
    a.hasta = ahora.date();
    a.hoy = ahora.date();
    a.separador = fechas::separador();
    const QStringList estados = estadosAutorizacion();
    for (qsizetype i = 0; i < estados.size(); ++i)
        a.estados.append({estados[i], i < 3});
    for (const QString& s : statusAlumno())
        a.status.append({s, true});
    for (const QString& c : clavesCatalogo) {
        a.origen.append({c, false});
        a.destino.append({c, false});
    }
    return a;
}

// Doubles every embedded quote before wrapping the text. For example, ab"c becomes "ab""c".
QString entreComillas(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The inside of a quoted table path: the short code with its quotes doubled.
static QString enRuta(const QString& claveCorta)
{
    QString t = claveCorta;
    return t.replace(QLatin1Char('"'), QLatin1String("\"\""));
}

// Returns "" when the code is acceptable. Any occurrence of ".." rejects the code, so "a..b" is
// refused as well.
QString rechazoClaveCorta(const QString& c)
{
    if (c.isEmpty())
        return kMsgSinClaveCorta;
    bool control = false;
    for (const QChar ch : c)
        control = control || ch.unicode() < 0x20 || ch.unicode() == 0x7F;
    if (control || c.contains(QLatin1Char('\\')) || c.contains(QLatin1Char('/')) || c.contains(QLatin1Char(':'))
        || c.contains(QLatin1String("..")) || c == QLatin1String(".")) {
        // Control characters are shown as '?' so that the message stays printable.
        QString visible = c;
        for (QChar& ch : visible)
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                ch = u'?';
        return QStringLiteral("La clave corta \"%1\" no es un nombre de carpeta válido; "
                              "no se genera la consulta de ese plantel.").arg(visible);
    }
    return QString();
}

QStringList consultaCatalogo(const QString& claveDefault)
{
    // An empty code is checked first so that it gets its own message naming "Default", rather than
    // rechazoClaveCorta's generic one.
    if (claveDefault.isEmpty())
        throw Error(QStringLiteral("Falta la clave corta del plantel predeterminado (\"Default\")."));
    const QString rechazo = rechazoClaveCorta(claveDefault);
    if (!rechazo.isEmpty())
        throw Error(rechazo);
    return {
        QStringLiteral("Select"),
        QStringLiteral(" Planteles.ClaveCorta "),
        QStringLiteral(",Planteles.Clave"),
        QStringLiteral(",Planteles.CTipo"),
        QStringLiteral(",Municipios.Municipio"),
        QStringLiteral("From Planteles"),
        QStringLiteral("Left Join \"") + enRuta(claveDefault)
            + QStringLiteral("\\Municipios\" on (Planteles.CEstado=Municipios.CEstado)and(Planteles.CMunicipio=Municipios.Clave)"),
        QStringLiteral("Order By Clave"),
    };
}

// With Inscritos and Acreditados ticked the title reads "Inscritos y Acreditados en
// 01/02/2018-28/02/2018". A tick on Atendidos replaces whatever words came before it.
QString tituloFiltro(const AjustesFiltro& a)
{
    QString titulo;
    bool hayPeriodo = false;
    if (a.inscritos) {
        titulo = QStringLiteral("Inscritos");
        hayPeriodo = true;
    }
    if (a.acreditados) {
        if (hayPeriodo)
            titulo += QStringLiteral(" y");
        titulo += QStringLiteral(" Acreditados");
        hayPeriodo = true;
    }
    if (a.atendidos)
        titulo = QStringLiteral("Atendidos");
    return titulo + QStringLiteral(" en ") + fechas::textoTitulo(a.desde, a.separador) + QLatin1Char('-')
        + fechas::textoTitulo(a.hasta, a.separador);
}

namespace {

// ORs the parts for the ticked boxes. Inscritos means the course started inside the range,
// Acreditados means it ended inside it, and Atendidos means it started strictly before the range
// and ended strictly after it. The dates are written MM/DD/YYYY with the regional separator. The
// result is "" when no box is ticked, so the period adds no condition.
QString condicionPeriodo(const AjustesFiltro& a)
{
    const QString d1 = fechas::textoSQL(a.desde, a.separador);
    const QString d2 = fechas::textoSQL(a.hasta, a.separador);
    QString c;
    if (a.inscritos)
        c = QStringLiteral("( (Autorizaciones.Finicio >='") + d1 + QStringLiteral("')") + QStringLiteral(" and ")
            + QStringLiteral("(Autorizaciones.Finicio <='") + d2 + QStringLiteral("') )");
    if (a.acreditados) {
        if (!c.isEmpty())
            c += QStringLiteral(" or ");
        c += QStringLiteral("( (Autorizaciones.FFin >='") + d1 + QStringLiteral("')") + QStringLiteral(" and ")
            + QStringLiteral("(Autorizaciones.FFin <='") + d2 + QStringLiteral("') )");
    }
    if (a.atendidos) {
        if (!c.isEmpty())
            c += QStringLiteral(" or ");
        c += QStringLiteral("( (Autorizaciones.Finicio <'") + d1 + QStringLiteral("')") + QStringLiteral(" and ")
            + QStringLiteral("(Autorizaciones.FFin >'") + d2 + QStringLiteral("') )");
    }
    if (!c.isEmpty())
        c = QStringLiteral("( ") + c + QStringLiteral(" ) ");
    return c;
}

// Builds a comma-separated list of the ticked texts in list order, each one quoted. It returns ""
// when nothing is ticked; the caller then drops the whole "in" condition rather than writing an
// empty list.
QString lista(const QList<ElementoLista>& items)
{
    QString r;
    for (const auto& it : items) {
        if (!it.marcado)
            continue;
        if (!r.isEmpty())
            r += QStringLiteral(", ");
        r += entreComillas(it.texto);
    }
    return r;
}

// Two ticked codes A and B give ( (autorizaciones.COrigen="A")or(autorizaciones.COrigen="B") ).
// "Cualquiera", or "Elegir" with nothing ticked, returns "" and so sets no restriction.
QString condicionCampus(bool elegir, const QList<ElementoLista>& items, const QString& columna)
{
    if (!elegir)
        return QString();
    QString r;
    bool primero = true;
    for (const auto& it : items) {
        if (!it.marcado)
            continue;
        if (!primero)
            r += QStringLiteral("or");
        r += QStringLiteral("(autorizaciones.") + columna + QLatin1Char('=') + entreComillas(it.texto) + QLatin1Char(')');
        primero = false;
    }
    if (primero)
        return QString();
    return QStringLiteral("( ") + r + QStringLiteral(" )");
}

// The age is the difference in days divided by 365. Value 2 writes today's date as a literal.
// Every value other than 1 or 2 falls back to the start of the course.
QString lineaEdad(const AjustesFiltro& a)
{
    switch (a.edadBase) {
    case 1:
        return QStringLiteral(",(autorizaciones.FFin-Alumnos.fnacimiento)/365 as Edad");
    case 2:
        return QStringLiteral(",('") + fechas::textoSQL(a.hoy, a.separador) + QStringLiteral("'-Alumnos.fnacimiento)/365 as Edad");
    default:
        return QStringLiteral(",(autorizaciones.Finicio-Alumnos.fnacimiento)/365 as Edad");
    }
}

}  // namespace

QStringList selectPlantel(const AjustesFiltro& a, const QString& claveCorta)
{
    // Each table path is "<code>\<table>" quoted, so the tables are looked up in the campus's own
    // folder. The code is also written out as the constant column "plantel".
    const QString r = enRuta(claveCorta);
    QStringList s{
        QStringLiteral("Select"),
        QStringLiteral("AlumnosCursos.registroAlumno"),
        QStringLiteral(",AlumnosCursos.Status"),
        QStringLiteral(",AlumnosCursos.CEscolaridad"),
        QStringLiteral(",AlumnosCursos.Autorizacion"),
        QStringLiteral(",Alumnos.fnacimiento"),
        lineaEdad(a),
        QStringLiteral(",Alumnos.Sexo"),
        QStringLiteral(",autorizaciones.CCurso"),
        QStringLiteral(",autorizaciones.Finicio"),
        QStringLiteral(",autorizaciones.FFin"),
        QStringLiteral(",autorizaciones.TipoCurso"),
        QStringLiteral(",autorizaciones.COrigen"),
        QStringLiteral(",autorizaciones.CDestino"),
        QStringLiteral(",autorizaciones.NHoras"),
        QStringLiteral(",Prospectos.beca"),
        QStringLiteral(",Cursos.Curso"),
        QStringLiteral(",especialidades.Especialidad"),
        QStringLiteral(",Especialidades.Clave As ClaveEspecialidad"),
        QStringLiteral(",Areas.Area"),
        QStringLiteral(",") + entreComillas(claveCorta) + QStringLiteral(" as plantel"),
        QStringLiteral("From \"") + r + QStringLiteral("\\AlumnosCursos\""),
        QStringLiteral("left join \"") + r + QStringLiteral("\\Prospectos\" on Prospectos.RegistroProspecto = AlumnosCursos.RegistroProspecto"),
        QStringLiteral("left join \"") + r + QStringLiteral("\\Alumnos\" on Alumnos.Registro = AlumnosCursos.RegistroAlumno"),
        QStringLiteral("left join \"") + r + QStringLiteral("\\Autorizaciones\" on AlumnosCursos.Autorizacion=Autorizaciones.Autorizacion"),
        QStringLiteral("left join \"") + r + QStringLiteral("\\Cursos\" on Autorizaciones.CCurso=Cursos.Clave"),
        QStringLiteral("left join \"") + r + QStringLiteral("\\Especialidades\" on Cursos.CEspecialidad=Especialidades.Clave"),
        QStringLiteral("left join \"") + r + QStringLiteral("\\Areas\" on Especialidades.CArea=Areas.Clave"),
    };

    QStringList condiciones;
    condiciones << condicionPeriodo(a);
    const QString estados = lista(a.estados);
    condiciones << (estados.isEmpty() ? QString() : QStringLiteral("( Autorizaciones.Estado in ( ") + estados + QStringLiteral(") )"));
    const QString status = lista(a.status);
    condiciones << (status.isEmpty() ? QString() : QStringLiteral("( AlumnosCursos.Status in (") + status + QStringLiteral(") )"));
    condiciones << condicionCampus(a.origenElegir, a.origen, QStringLiteral("COrigen"));
    condiciones << condicionCampus(a.destinoElegir, a.destino, QStringLiteral("CDestino"));

    // Empty conditions are skipped. The first remaining one is preceded by "where" and each later
    // one by " and ", so no connector is ever left dangling.
    bool alguna = false;
    for (const QString& c : std::as_const(condiciones)) {
        if (c.isEmpty())
            continue;
        s << (alguna ? QStringLiteral(" and ") : QStringLiteral("where"));
        s << c;
        alguna = true;
    }
    s << QStringLiteral("Order by Autorizacion");
    return s;
}

// Refuses in this order: catalogue closed, then unusable code. `titulo` is rewritten on every
// accepted call; since it depends only on `a`, every campus gives the same title.
QString FiltroBasico(const AjustesFiltro& a, const QString& L_ClaveCorta, bool catalogoAbierto,
                     QStringList& sql, QString& titulo)
{
    if (!catalogoAbierto)
        return kMsgSinBasesDatos;
    const QString rechazo = rechazoClaveCorta(L_ClaveCorta);
    if (!rechazo.isEmpty())
        return rechazo;
    titulo = tituloFiltro(a);
    sql << selectPlantel(a, L_ClaveCorta);
    return QString();
}

bool GenerarSQLPlanteles(const AjustesFiltro& a, const QStringList& claves, bool catalogoAbierto,
                         QStringList& sql, QString& titulo, QStringList& mensajes)
{
    // The early return comes before sql.clear(), so an empty selection keeps the previous text.
    if (claves.isEmpty()) {
        mensajes << kMsgSinPlanteles;
        return false;
    }
    sql.clear();
    // For codes A, "", B with the catalogue open: A's SELECT is written, then a message for "",
    // then "", "UNION", "" and B's SELECT. With the catalogue closed, each code adds
    // kMsgSinBasesDatos and sql stays empty, yet the function still returns true.
    for (const QString& clave : claves) {
        // The separator goes only before a campus that yields a SELECT, so the
        // text never holds a UNION that nothing follows.
        if (!sql.isEmpty() && catalogoAbierto && rechazoClaveCorta(clave).isEmpty())
            sql << QString() << QStringLiteral("UNION") << QString();
        const QString msg = FiltroBasico(a, clave, catalogoAbierto, sql, titulo);
        if (!msg.isEmpty())
            mensajes << msg;
    }
    return true;
}

}  // namespace cribanel
