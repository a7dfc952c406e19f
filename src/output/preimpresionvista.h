#pragma once
// The print-options dialog: orientation and paper of the next printout.
#include <QDialog>

class QRadioButton;
class QGroupBox;
class QButtonGroup;
class QPushButton;
class QFrame;

namespace cribanel {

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

    QGroupBox* RGOri = nullptr;
    QGroupBox* RGTam = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // Aceptar
    QPushButton* BitBtn1 = nullptr;  // Cancelar

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_ori = nullptr;
    QButtonGroup* m_tam = nullptr;
};

}  // namespace cribanel
