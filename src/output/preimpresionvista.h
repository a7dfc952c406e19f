#pragma once
// The print-options dialog: orientation and paper of the next printout, and
// whether the report is fitted to the page width and repeats its key columns.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QRadioButton;
class QGroupBox;
class QButtonGroup;
class QPushButton;
class QFrame;
class QSpinBox;

namespace cribanel {

// The choices of the dialog.
struct OpcionesImpresion {
    int orientacion = 0;  // RGOri item: 0 "Horizontal", 1 "Vertical"
    int tamano = 0;       // RGTam item: 0 "Carta", 1 "Oficio"
    bool ajustar = false;
    bool repetirClaves = false;
    int columnasClave = 1;
};

class TFPreImpresionVista : public QDialog {
    Q_OBJECT
public:
    explicit TFPreImpresionVista(QWidget* parent = nullptr);

    // Index of the chosen item: RGOri 0 "Horizontal", 1 "Vertical";
    // RGTam 0 "Carta", 1 "Oficio".
    int orientacionElegida() const;
    int tamanoElegido() const;
    void setOrientacionElegida(int item);
    void setTamanoElegido(int item);

    OpcionesImpresion opciones() const;
    void setOpciones(const OpcionesImpresion& o);

    // Gives the text that describes the scale the report would print at with
    // some choices; the dialog shows it while it is open.
    void setCalculoEscala(std::function<QString(const OpcionesImpresion&)> calculo);

    QGroupBox* RGOri = nullptr;
    QGroupBox* RGTam = nullptr;
    QCheckBox* ChkAjustar = nullptr;
    QLabel* LblEscala = nullptr;
    QCheckBox* ChkRepetir = nullptr;
    QSpinBox* SpnClaves = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // Aceptar
    QPushButton* BitBtn1 = nullptr;  // Cancelar

protected:
    void showEvent(QShowEvent* event) override;

private:
    void actualizarEscala();

    QButtonGroup* m_ori = nullptr;
    QButtonGroup* m_tam = nullptr;
    std::function<QString(const OpcionesImpresion&)> m_calculo;
};

}  // namespace cribanel
