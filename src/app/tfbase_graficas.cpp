// The main window's "Gráficas" button, beside "Resumir", and its window.
#include "tfbase.h"

#include "icons.h"

#include "informe/ventanagraficas.h"
#include "summary/datosgraficas.h"
#include "ui/uiservices.h"

#include <QFrame>
#include <QToolButton>

namespace cribanel {

// Creates the charts window once and the button that shows it, disabled until graficasTrasResumir
// enables it. Because the window is made here and kept, later clicks call show, raise and
// activateWindow, which bring the same window to the front.
void TFBase::buildGraficas()
{
    m_graficas = new VentanaGraficas(this);
    SpeedButton5 = new QToolButton(Panel1);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setGeometry(99, 7, 38, 36);
    SpeedButton5->setIcon(icons::graficas());
    SpeedButton5->setIconSize(QSize(32, 32));
    SpeedButton5->setToolTip(QStringLiteral("Gráficas"));
    SpeedButton5->setEnabled(false);  // until a run completes
    connect(SpeedButton5, &QToolButton::clicked, this, [this] {
        guarded(this, [this] {
            m_graficas->show();
            m_graficas->raise();
            m_graficas->activateWindow();
        });
    });
}

// For a complete run, the window is filled from the four summary tables under the main window's
// caption. Otherwise the window is emptied and hidden. The button and m_informeVigente follow
// completo before actualizarComandos runs, so the commands see the new state.
void TFBase::graficasTrasResumir(bool completo)
{
    if (completo) {
        m_graficas->mostrar(
            datosGraficas({&TablaAutorizaciones, &TablaServicios, &TablaResumen, &TablaEdadEscolaridad}), caption());
    } else {
        m_graficas->limpiar();
        m_graficas->hide();
    }
    SpeedButton5->setEnabled(completo);
    m_informeVigente = completo;
    actualizarComandos();
}

}  // namespace cribanel
