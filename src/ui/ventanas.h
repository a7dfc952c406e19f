#pragma once
// Top-level windows on a real desktop: placing a window by its outer frame
// (caption bar and borders included), and keeping modal windows in front of
// the windows that stay on top of the others.
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>

class QWidget;

namespace cribanel {

// The frame the window manager draws around `ventana`: none until it has
// reported it (and never on platforms without frames).
QMargins margenesMarco(const QWidget* ventana);

// The screen area that windows may use (without task bars), of the screen the
// window is on.
QRect areaDisponible(const QWidget* ventana);

// Places a window by its outer rectangle. The window manager reports the frame
// only some time after the window is first shown; the placement is made at
// once with the frame known so far, and again on the moves and resizes that
// follow the first show, and on a short timer, until the frame is known and
// the window stands where it should, for at most about ten seconds. Later
// shows keep the place the user left the window at.
class ColocacionPorMarco : public QObject {
    Q_OBJECT
public:
    // `exterior` gives the outer rectangle from the available screen area and
    // the frame's margins.
    using Calculo = std::function<QRect(const QRect& disponible, const QMargins& marco)>;
    ColocacionPorMarco(QWidget* ventana, Calculo exterior);

    // Places the window now, with the frame known so far.
    void colocar();
    // The outer rectangle the window should have now.
    QRect exteriorDeseado() const;
    // True while the placement still waits for the window manager.
    bool pendiente() const { return m_pendiente; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void comprobar();

    QWidget* m_ventana;
    Calculo m_calculo;
    QTimer m_reintento;
    int m_intentos = 0;
    bool m_pendiente = false;
    bool m_mostrada = false;
};

// Keeps modal windows (message boxes, file dialogs, the print preview) in
// front: while one is open, the windows that stay on top of the others are
// lowered to the ordinary layer, and they go back on top when the last modal
// window closes. Watches every window of the application.
class ModalesAlFrente : public QObject {
    Q_OBJECT
public:
    explicit ModalesAlFrente(QObject* parent = nullptr);
    ~ModalesAlFrente() override;

    // The windows lowered now.
    QList<QWidget*> bajadas() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void abierta(QWidget* modal);
    void cerrada(QWidget* modal);
    void destruida(QObject* modal);
    void restaurar();

    QList<QPointer<QWidget>> m_modales;
    QList<QPointer<QWidget>> m_bajadas;
};

// Sets or clears a window's stay-on-top hint without hiding it.
void fijarSiempreEncima(QWidget* ventana, bool encima);

}  // namespace cribanel
