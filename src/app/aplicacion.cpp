/*
 * Gives the application its display name, installs Qt's translations and creates a ModalesAlFrente
 * parented to qApp.
 */
#include "aplicacion.h"

#include "ui/idioma.h"
#include "ui/ventanas.h"

#include <QApplication>

namespace cribanel {

void prepararAplicacion()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Cribanel"));
    instalarTraduccionesQt();
    new ModalesAlFrente(qApp);
}

}  // namespace cribanel
