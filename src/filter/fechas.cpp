/*
 * Holds two process-wide overrides, a fixed "now" and a fixed date separator, and falls back to
 * the system clock or to the locale's short date format while an override is unset (invalid or
 * empty). The remaining functions format dates with zero-padded fields and cut the directory part
 * out of a path.
 */
#include "fechas.h"

#include <QLocale>

namespace cribanel::fechas {
namespace {
QDateTime g_ahora;
QString g_separador;
}  // namespace

QDateTime ahora() { return g_ahora.isValid() ? g_ahora : QDateTime::currentDateTime(); }
void fijarAhora(const QDateTime& momento) { g_ahora = momento; }

// The first character that is neither a letter nor inside single quotes decides the result. For
// "dd.MM.yyyy" that is ".". For "d MMM yyyy" the space stops the walk, so the result is "/".
// Quoted literals such as 'de' are skipped whole.
QString separadorDeFormato(const QString& formato)
{
    bool enComillas = false;
    for (const QChar c : formato) {
        if (c == u'\'') {
            enComillas = !enComillas;
            continue;
        }
        if (enComillas || c.isLetter())
            continue;
        if (c == u'/' || c == u'-' || c == u'.')
            return QString(c);
        break;
    }
    return QStringLiteral("/");
}

QString separador()
{
    if (!g_separador.isEmpty())
        return g_separador;
    return separadorDeFormato(QLocale::system().dateFormat(QLocale::ShortFormat));
}
void fijarSeparador(const QString& sep) { g_separador = sep; }

QDateTime unMesAntes(const QDateTime& momento)
{
    // QDate::addMonths keeps the day, or takes the month's last day when shorter.
    QDateTime r = momento;
    r.setDate(momento.date().addMonths(-1));
    return r;
}

static QString dosDigitos(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
static QString cuatroDigitos(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

QString textoSQL(const QDate& f, const QString& sep)
{
    return dosDigitos(f.month()) + sep + dosDigitos(f.day()) + sep + cuatroDigitos(f.year());
}

QString textoTitulo(const QDate& f, const QString& sep)
{
    return dosDigitos(f.day()) + sep + dosDigitos(f.month()) + sep + cuatroDigitos(f.year());
}

}  // namespace cribanel::fechas

namespace cribanel {
QString directorioDe(const QString& ruta)
{
    for (qsizetype i = ruta.size() - 1; i >= 0; --i) {
        const QChar c = ruta.at(i);
        if (c == u'\\' || c == u'/' || c == u':')
            return ruta.left(i + 1);
    }
    return QString();
}
}  // namespace cribanel
