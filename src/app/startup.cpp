#include "startup.h"

#include "tfaboutbox.h"
#include "tfbase.h"

#include "filter/ufiltro.h"
#include "output/preimpresionvista.h"

namespace cribanel {

Ventanas::Ventanas() = default;
Ventanas::~Ventanas() = default;

std::unique_ptr<Ventanas> crearVentanas(const QString& programDir)
{
    auto v = std::make_unique<Ventanas>();
    // 1. The main window; the first window created is the application's main
    //    window: closing it ends the program, closing the others does not.
    v->FBase = std::make_unique<TFBase>();
    // 2. The filter window binds the main window's student query, so it comes
    //    second; it shows itself, above the main window.
    v->FFiltro = std::make_unique<TFFiltro>(*v->FBase, programDir);
    v->FFiltro->setAttribute(Qt::WA_QuitOnClose, false);
    v->FBase->setFiltroWindow(v->FFiltro.get());
    // 3. The print-options dialog.
    v->FPreImpresionVista = std::make_unique<TFPreImpresionVista>();
    v->FPreImpresionVista->setAttribute(Qt::WA_QuitOnClose, false);
    // 4. The About box: one instance for the main window and the filter window.
    v->FAboutBox = std::make_unique<TFAboutBox>();
    v->FAboutBox->setAttribute(Qt::WA_QuitOnClose, false);
    v->FBase->setAboutBox(v->FAboutBox.get());
    return v;
}

}  // namespace cribanel
