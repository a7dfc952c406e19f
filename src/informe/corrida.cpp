/*
 * Runs the monthly report without windows, using a private session whose network and private
 * directories are the given work directory. The run opens the campus catalogue, checks the
 * requested campuses and keys against it, builds the student query with the filter window's
 * generator and opens it, then summarises the rows into the tables created in the constructor.
 * consultar opens the catalogue itself, so a caller only needs consultar followed by resumir.
 * Every failure reaches the caller as an Error with a Spanish message.
 */
#include "corrida.h"

#include "engine/types.h"

#include <QUuid>

namespace cribanel {

CorridaInforme::CorridaInforme(const QString& workDir)
    : m_session(QStringLiteral("Informe-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_session.setNetFileDir(workDir);
    m_session.setPrivateDir(workDir);
    // The summary tables are created once per run, with m_dueno passed as their owner, and resumir
    // fills the same tables on every call.
    m_tablas = crearTablasResumen(&m_dueno);
}

CorridaInforme::~CorridaInforme() = default;

void CorridaInforme::abrirCatalogo(const PeticionInforme& p)
{
    // The session is opened only on the first call, so a second abrirCatalogo reuses it together
    // with the passwords already added.
    if (!m_session.isOpen())
        m_session.open();
    if (!p.password.isEmpty())
        m_session.addPassword(p.password);
    // Nothing can be asked interactively, so a table that needs a password not added above fails
    // at once with a message naming both places a password can be given.
    m_session.setPasswordProvider([](const QString& tabla, int) -> QString {
        throw Error(QStringLiteral("La tabla \"%1\" está protegida con contraseña; dela en la variable "
                                   "CRIBANEL_TABLE_PASSWORD o en la clave passwordTablas de velt.ini.")
                        .arg(tabla));
    });
    // Closing first lets a repeated call reopen the catalogue with the new request's directory and
    // default campus.
    m_catalogo.close();
    m_catalogo.setSessionName(m_session.name());
    m_catalogo.setDatabaseName(p.dirServidor);
    m_catalogo.setSql(consultaCatalogo(p.claveDefault));
    m_catalogo.open();
    // Both lists are rebuilt row by row and kept parallel, so index r in each refers to the same
    // catalogue row.
    m_clavesCortas.clear();
    m_claves.clear();
    const int cc = m_catalogo.fieldIndexOrThrow(QStringLiteral("ClaveCorta"));
    const int cl = m_catalogo.fieldIndexOrThrow(QStringLiteral("clave"));
    for (int r = 0; r < m_catalogo.rowCount(); ++r) {
        m_clavesCortas << m_catalogo.value(r, cc).toString();
        m_claves << m_catalogo.value(r, cl).toString();
    }
}

void CorridaInforme::consultar(const PeticionInforme& p)
{
    abrirCatalogo(p);
    QStringList elegidas;
    if (p.todos) {
        elegidas = m_clavesCortas;
    } else {
        // Codes are compared case-insensitively, and a single unknown code fails the whole run.
        // The list is then rebuilt in catalogue order and spelling: asking for {"b","A"} against a
        // catalogue A, B, C gives {A, B}.
        for (const QString& c : p.planteles)
            if (!m_clavesCortas.contains(c, Qt::CaseInsensitive))
                throw Error(QStringLiteral("El plantel %1 no está en el catálogo de planteles.").arg(c));
        for (const QString& c : std::as_const(m_clavesCortas))
            if (p.planteles.contains(c, Qt::CaseInsensitive))
                elegidas << c;
    }
    AjustesFiltro a = p.ajustes;
    // Fills a settings list with one entry per catalogue key, in catalogue order, ticked when that
    // key was requested. An unknown requested key throws before the list is filled.
    auto marcar = [this](const QStringList& pedidas, QList<ElementoLista>& lista) {
        lista.clear();
        for (const QString& c : pedidas)
            if (!m_claves.contains(c, Qt::CaseInsensitive))
                throw Error(QStringLiteral("La clave de plantel %1 no está en el catálogo de planteles.").arg(c));
        for (const QString& c : std::as_const(m_claves))
            lista.append({c, pedidas.contains(c, Qt::CaseInsensitive)});
    };
    marcar(p.origen, a.origen);
    marcar(p.destino, a.destino);
    // An empty request leaves "Elegir:" off, which means any campus.
    a.origenElegir = !p.origen.isEmpty();
    a.destinoElegir = !p.destino.isEmpty();

    QStringList mensajes;
    m_sql.clear();
    // The generator can fail, produce no text, or succeed with messages. All three end the run,
    // and the generic kMsgSinCodigo is used only when the generator said nothing.
    if (!GenerarSQLPlanteles(a, elegidas, m_catalogo.isOpen(), m_sql, m_titulo, mensajes) || m_sql.isEmpty())
        throw Error(mensajes.isEmpty() ? kMsgSinCodigo : mensajes.join(QLatin1Char('\n')));
    if (!mensajes.isEmpty())
        throw Error(mensajes.join(QLatin1Char('\n')));
    m_alumnos.close();
    m_alumnos.setSessionName(m_session.name());
    m_alumnos.setDatabaseName(m_catalogo.databaseName());
    // Joining and re-splitting gives one list entry per text line, even when a generated entry
    // itself contains line breaks.
    m_alumnos.setSql(m_sql.join(QLatin1Char('\n')).split(QLatin1Char('\n')));
    m_alumnos.open();
}

void CorridaInforme::resumir(const std::function<void(int, int)>& progreso)
{
    Resumidor r(m_tablas, m_matriz);
    ResumirHooks h;
    // The total comes from progressMaximum and is held here so that each position callback can
    // report it. The hooks are installed only when a callback is given.
    int maximo = 0;
    if (progreso) {
        h.progressMaximum = [&maximo](int n) { maximo = n; };
        h.progressPosition = [&maximo, &progreso](int n) { progreso(n, maximo); };
    }
    if (r.Resumir(m_alumnos, h) != Resumidor::Resultado::Terminado)
        throw Error(QStringLiteral("No se pudo resumir: la consulta de alumnos no está abierta."));
}

}  // namespace cribanel
