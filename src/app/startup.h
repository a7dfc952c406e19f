#pragma once
// Start-up of the program: the four windows in their fixed order. The
// program's main(), the start-up benchmark and the end-to-end test share it.
#include <QString>
#include <memory>

namespace cribanel {

class TFAboutBox;
class TFBase;
class TFFiltro;
class TFPreImpresionVista;

struct Ventanas {
    // Declared in creation order, so destroyed in the reverse one.
    std::unique_ptr<TFBase> FBase;
    std::unique_ptr<TFFiltro> FFiltro;
    std::unique_ptr<TFPreImpresionVista> FPreImpresionVista;
    std::unique_ptr<TFAboutBox> FAboutBox;

    Ventanas();
    ~Ventanas();
    Ventanas(const Ventanas&) = delete;
    Ventanas& operator=(const Ventanas&) = delete;
};

// Creates the main window (its FormCreate runs), the filter window (its
// creation sequence reads velt.ini from `programDir`, opens the session, loads
// the campus catalogue, binds the student query and shows the window), the
// print-options dialog and the About box, and ties them together. The main
// window is not shown yet: that is the caller's last step before the loop.
std::unique_ptr<Ventanas> crearVentanas(const QString& programDir);

}  // namespace cribanel
