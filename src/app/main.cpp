// Start-up: the four windows in their order, then the event loop until the
// main window is closed.
#include "app/startup.h"
#include "app/tfbase.h"
#include "filter/ufiltro.h"
#include "ui/uiservices.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int result = 1;
    // No exception may leave main(): a failure while the windows are created
    // is shown in the standard error box and ends the program.
    cribanel::guarded(nullptr, [&] {
        const auto ventanas = cribanel::crearVentanas(QCoreApplication::applicationDirPath());
        // The main window appears when the loop starts, under the filter window.
        ventanas->FBase->show();
        ventanas->FFiltro->raise();
        result = app.exec();
    });
    return result;
}
