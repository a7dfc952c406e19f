#pragma once
// The command line of cribanel-informe, read into a report request.
#include "informe/corrida.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace cribanel {

struct ArgumentosInforme {
    bool ayuda = false;         // --help: print the usage and stop
    QString ini;                // --ini (empty: velt.ini beside the program, unless --db)
    QString db, clave;          // --db DIR --clave CODE
    QString salida, pdf;        // --salida, --pdf
    PeticionInforme peticion;   // dirServidor, claveDefault and password are left to the caller
};

// The usage text printed by --help (Spanish).
QString ayudaInforme();

// Reads `args` (without the program name). `hoy` is the current date: the
// unticked options keep the filter window's start-up settings at that date,
// and --mes-anterior is the calendar month before it. Returns "" or the
// Spanish reason the command line is wrong (nothing else is set then).
QString leerArgumentosInforme(const QStringList& args, const QDate& hoy, ArgumentosInforme& out);

}  // namespace cribanel
