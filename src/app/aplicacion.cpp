#include "aplicacion.h"

#include "grid/idioma.h"
#include "grid/ventanas.h"

#include <QApplication>

namespace cribanel {

void prepararAplicacion()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Cribanel"));
    instalarTraduccionesQt();
    new ModalesAlFrente(qApp);
}

}  // namespace cribanel
