#pragma once
// The one source of "now" and of the regional date separator for the filter,
// so that tests can fix both; and the directory part of a configured path.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace cribanel::fechas {

// The current date and time, or the one fixed by fijarAhora().
QDateTime ahora();
// Fixes "now" (an invalid value restores the system clock).
void fijarAhora(const QDateTime& momento);

// The date separator of the user's regional settings: the first separator of
// the system's short date format. The query dialect reads dates with "/", "-"
// or "."; any other system separator gives "/".
QString separador();
// Fixes the separator (an empty text restores the system's).
void fijarSeparador(const QString& sep);
// The separator found in a short date pattern such as "dd/MM/yyyy"; "/" when
// it has none of "/", "-", ".".
QString separadorDeFormato(const QString& formato);

// The same moment one calendar month earlier: the same day of the previous
// month, or that month's last day when it is shorter.
QDateTime unMesAntes(const QDateTime& momento);

// "MM/DD/YYYY" and "DD/MM/YYYY" with each "/" replaced by `sep`.
QString textoSQL(const QDate& fecha, const QString& sep);
QString textoTitulo(const QDate& fecha, const QString& sep);

}  // namespace cribanel::fechas

namespace cribanel {
// Everything up to and including the last '\', '/' or ':'; "" when there is none.
QString directorioDe(const QString& ruta);
}  // namespace cribanel
