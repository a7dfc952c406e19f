/*
 * Places top-level windows by their outer frame and keeps modal windows above stay-on-top windows.
 * ColocacionPorMarco filters its window's events: the first Show places the window at once and
 * starts a retry timer, then every Move, Resize and timer tick calls comprobar. comprobar places
 * the window again until the frame margins look valid and the frame equals exteriorDeseado, or
 * until the tries run out. ModalesAlFrente filters every event in the application: a modal's Show
 * lowers the visible stay-on-top windows and records them, and the Hide or destruction of the last
 * recorded modal puts them back on top.
 */
#include "ventanas.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace cribanel {
namespace {

constexpr int kIntervaloReintento = 50;  // ms
constexpr int kReintentos = 200;         // about ten seconds in all

}  // namespace

QMargins margenesMarco(const QWidget* ventana)
{
    // Example: inside (10,40) 800x600 and frame (2,10) 816x638 give left 8, top 30, right 817-809
    // = 8, bottom 647-639 = 8.
    const QRect interior = ventana->geometry();
    const QRect exterior = ventana->frameGeometry();
    return QMargins(interior.left() - exterior.left(), interior.top() - exterior.top(),
                    exterior.right() - interior.right(), exterior.bottom() - interior.bottom());
}

QRect areaDisponible(const QWidget* ventana)
{
    QScreen* pantalla = ventana->screen();
    if (!pantalla)
        pantalla = QGuiApplication::primaryScreen();
    // With no screen at all, a fixed 1024x768 area at the origin is used.
    return pantalla ? pantalla->availableGeometry() : QRect(0, 0, 1024, 768);
}

// ---------------------------------------------------------------------------

ColocacionPorMarco::ColocacionPorMarco(QWidget* ventana, Calculo exterior)
    : QObject(ventana), m_ventana(ventana), m_calculo(std::move(exterior))
{
    // 50 ms × 200 ticks is about ten seconds. After the last tick m_pendiente is cleared, so later
    // Move and Resize events no longer place the window.
    m_reintento.setInterval(kIntervaloReintento);
    connect(&m_reintento, &QTimer::timeout, this, [this] {
        comprobar();
        if (++m_intentos >= kReintentos) {
            m_reintento.stop();
            m_pendiente = false;
        }
    });
    // The object is the window's child, so it is destroyed with the window.
    ventana->installEventFilter(this);
}

QRect ColocacionPorMarco::exteriorDeseado() const
{
    return m_calculo(areaDisponible(m_ventana), margenesMarco(m_ventana));
}

void ColocacionPorMarco::colocar()
{
    const QMargins marco = margenesMarco(m_ventana);
    const QRect exterior = m_calculo(areaDisponible(m_ventana), marco);
    // A window's position is that of its frame; its size is that of its inside.
    m_ventana->move(exterior.topLeft());
    // Example: an outer 816x638 with margins 8,30,8,8 resizes the inside to 800x600.
    m_ventana->resize(exterior.size().shrunkBy(marco));
}

void ColocacionPorMarco::comprobar()
{
    if (!m_pendiente)
        return;
    // While the window manager is still building the frame, the frame Qt sees
    // may be none, or smaller than the window (negative margins): not known yet.
    const QMargins marco = margenesMarco(m_ventana);
    if (marco.isNull() || marco.left() < 0 || marco.top() < 0 || marco.right() < 0 || marco.bottom() < 0)
        return;
    // The target is computed again on each check, so a change of screen area or margins is picked
    // up.
    if (m_ventana->frameGeometry() == exteriorDeseado()) {
        m_pendiente = false;
        m_reintento.stop();
        return;
    }
    colocar();
}

bool ColocacionPorMarco::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ventana) {
        switch (event->type()) {
        case QEvent::Show:
            // Only the first Show starts a placement; later shows keep the place the user left the
            // window at.
            if (!m_mostrada) {
                m_mostrada = true;
                m_pendiente = true;
                m_intentos = 0;
                colocar();
                m_reintento.start();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            comprobar();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void fijarSiempreEncima(QWidget* ventana, bool encima)
{
    Qt::WindowFlags flags = ventana->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == encima)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, encima);
    // setWindowFlags() would hide the window; tell the window system directly.
    ventana->overrideWindowFlags(flags);
    // A window not yet created has no handle; then only the widget's flags change.
    if (QWindow* w = ventana->windowHandle())
        w->setFlags(flags);
}

ModalesAlFrente::ModalesAlFrente(QObject* parent) : QObject(parent)
{
    // A filter on the application receives the events of every object, so modals created later are
    // seen too.
    qApp->installEventFilter(this);
}

ModalesAlFrente::~ModalesAlFrente()
{
    // qApp may already be destroyed at this point. Restoring last puts any still-lowered windows
    // back on top.
    if (qApp)
        qApp->removeEventFilter(this);
    restaurar();
}

QList<QWidget*> ModalesAlFrente::bajadas() const
{
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : m_bajadas)
        if (w)
            out.append(w);
    return out;
}

bool ModalesAlFrente::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if ((t == QEvent::Show || t == QEvent::Hide) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Hide is passed on for every top-level window. cerrada ignores windows that are not in
        // m_modales.
        if (w->isWindow()) {
            if (t == QEvent::Show && w->isModal())
                abierta(w);
            else if (t == QEvent::Hide)
                cerrada(w);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalesAlFrente::abierta(QWidget* modal)
{
    if (m_modales.contains(modal))
        return;
    m_modales.append(modal);
    // UniqueConnection keeps a modal that is shown again from connecting destroyed twice.
    connect(modal, &QObject::destroyed, this, &ModalesAlFrente::destruida, Qt::UniqueConnection);
    // The Show event comes before the modal window is mapped: the windows
    // that stay on top are already ordinary windows when it appears above them.
    const QWidgetList ventanas = QApplication::topLevelWidgets();
    for (QWidget* w : ventanas) {
        // While a first modal is open, the windows it lowered no longer carry the hint, so a
        // second modal records nothing twice.
        if (w == modal || !w->isVisible() || w->isModal() || !w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        fijarSiempreEncima(w, false);
        m_bajadas.append(w);
    }
}

void ModalesAlFrente::cerrada(QWidget* modal)
{
    // The pointer may be dangling: compare it, never use it.
    const auto antes = m_modales.size();
    // Null entries are removed too, so modals destroyed without a Hide do not keep the list
    // non-empty.
    m_modales.removeIf([modal](const QPointer<QWidget>& p) { return !p || p.data() == modal; });
    // Windows are restored only when this call removed an entry and none remain, so the Hide of an
    // unrelated window never restores them.
    if (m_modales.size() != antes && m_modales.isEmpty())
        restaurar();
}

void ModalesAlFrente::destruida(QObject* modal)
{
    cerrada(static_cast<QWidget*>(modal));
}

void ModalesAlFrente::restaurar()
{
    // The list is emptied before restoring, so a later call, such as the one in the destructor,
    // does nothing.
    const auto bajadas = std::exchange(m_bajadas, {});
    for (const QPointer<QWidget>& w : bajadas)
        if (w)
            fijarSiempreEncima(w, true);
}

}  // namespace cribanel
