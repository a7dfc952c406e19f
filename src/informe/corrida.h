#pragma once
// A report run without windows: the campus catalogue, the query text of the
// filter window's generator, the student query, and "Resumir" into the
// summary tables, through the same engine and code as the windows.
#include "engine/query.h"
#include "engine/session.h"
#include "filter/generador.h"
#include "summary/gridedadescolaridad.h"
#include "summary/memtable.h"
#include "summary/resumir.h"

#include <QObject>
#include <functional>
#include <memory>

namespace cribanel {

struct PeticionInforme {
    QString dirServidor;       // the server database directory (holds Planteles)
    QString claveDefault;      // the default campus short code (its Municipios)
    QString password;          // table password; empty when none is known
    bool todos = false;        // every campus of the catalogue
    QStringList planteles;     // else these short codes (any order, catalogue order is used)
    AjustesFiltro ajustes;     // the filter settings
    QStringList origen;        // short codes ticked under "Elegir:" (empty: any)
    QStringList destino;
};

class CorridaInforme {
public:
    explicit CorridaInforme(const QString& workDir);
    ~CorridaInforme();
    CorridaInforme(const CorridaInforme&) = delete;
    CorridaInforme& operator=(const CorridaInforme&) = delete;

    // Opens the catalogue and returns its short codes (ClaveCorta) and keys
    // (clave), in catalogue order. Throws Error with a Spanish message.
    void abrirCatalogo(const PeticionInforme& p);
    QStringList clavesCortas() const { return m_clavesCortas; }
    QStringList clavesCatalogo() const { return m_claves; }

    // Generates the query text and runs it; throws Error (a campus not in
    // the catalogue, nothing generated, the engine's errors).
    void consultar(const PeticionInforme& p);
    // "Resumir" over the rows; throws Error when it does not complete.
    void resumir(const std::function<void(int, int)>& progreso = {});

    const QString& titulo() const { return m_titulo; }
    const QStringList& sql() const { return m_sql; }
    Query& alumnos() { return m_alumnos; }
    const TablasResumen& tablas() const { return m_tablas; }

private:
    QObject m_dueno;
    Session m_session;
    Query m_catalogo;
    Query m_alumnos;
    TablasResumen m_tablas;
    GridEdadEscolaridad m_matriz;
    QStringList m_clavesCortas, m_claves, m_sql;
    QString m_titulo;
};

}  // namespace cribanel
