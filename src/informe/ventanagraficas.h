#pragma once
// The "Gráficas" window: the charts of the last completed "Resumir", one per
// tab, with copy as image, save as PNG, SVG or PDF, and printing through a
// preview.
#include "summary/datosgraficas.h"

#include <QWidget>

class QTabWidget;
class QToolButton;

namespace cribanel {

class VentanaGraficas : public QWidget {
    Q_OBJECT
public:
    explicit VentanaGraficas(QWidget* parent = nullptr);

    // Draws the charts again (after a completed run) or removes them (after a failed one).
    void mostrar(const QList<DatosGrafica>& graficas, const QString& titulo);
    void limpiar();

    const QList<DatosGrafica>& graficas() const { return m_graficas; }
    const QString& titulo() const { return m_titulo; }
    int graficaActual() const;

    // The commands (the buttons call them; errors go to the standard error box).
    void copiarImagen();
    void guardarGrafica();
    void imprimir();

    QTabWidget* pestanas = nullptr;
    QToolButton* botonCopiar = nullptr;
    QToolButton* botonGuardar = nullptr;
    QToolButton* botonImprimir = nullptr;

private:
    void habilitar();

    QList<DatosGrafica> m_graficas;
    QString m_titulo;
};

}  // namespace cribanel
