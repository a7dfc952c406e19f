/*
 * Builds the fixed-size print-options dialog: two radio groups for orientation and paper, a
 * fit-to-width check, and a key-column repeat with its count. opciones() and setOpciones() move
 * the choices to and from an OpcionesImpresion. Each change of the radio groups, check boxes or
 * spin box calls actualizarEscala. Only while the dialog is visible, it asks the function given to
 * setCalculoEscala for the scale text and shows it in LblEscala.
 */
#include "preimpresionvista.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace cribanel {
namespace {

// Each button's id is its item index, and its object name is the group's name plus that index, as
// in RGOri_0. The button group is a child of the box, and the first item starts checked.
QGroupBox* radioGroup(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
                      QButtonGroup*& group)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    group = new QButtonGroup(box);
    group->setExclusive(true);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(12, 6, 8, 6);
    for (int i = 0; i < items.size(); ++i) {
        auto* rb = new QRadioButton(items.at(i), box);
        rb->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        group->addButton(rb, i);
        lay->addWidget(rb);
    }
    lay->addStretch(1);
    group->button(0)->setChecked(true);
    return box;
}

}  // namespace

TFPreImpresionVista::TFPreImpresionVista(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FPreImpresionVista"));
    setWindowTitle(QStringLiteral("Pre impresion Vista"));
    // Single border with only the close icon.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // The dialog has a fixed 313 by 202 size, and the children below are placed by absolute
    // geometry without a layout.
    setFixedSize(313, 202);
    setModal(true);

    RGOri = radioGroup(this, QStringLiteral("RGOri"), QStringLiteral("&Orientacion"),
                       {QStringLiteral("Horizontal"), QStringLiteral("Vertical")}, m_ori);
    RGOri->setGeometry(16, 8, 129, 76);
    RGTam = radioGroup(this, QStringLiteral("RGTam"), QStringLiteral("&Tamaño"),
                       {QStringLiteral("Carta"), QStringLiteral("Oficio")}, m_tam);
    RGTam->setGeometry(168, 8, 129, 76);

    ChkAjustar = new QCheckBox(QStringLiteral("&Ajustar al ancho de la página"), this);
    ChkAjustar->setObjectName(QStringLiteral("ChkAjustar"));
    ChkAjustar->setGeometry(16, 88, 281, 20);
    LblEscala = new QLabel(this);
    LblEscala->setObjectName(QStringLiteral("LblEscala"));
    LblEscala->setGeometry(36, 107, 261, 16);
    ChkRepetir = new QCheckBox(QStringLiteral("&Repetir columnas clave:"), this);
    ChkRepetir->setObjectName(QStringLiteral("ChkRepetir"));
    ChkRepetir->setGeometry(16, 126, 180, 20);
    SpnClaves = new QSpinBox(this);
    SpnClaves->setObjectName(QStringLiteral("SpnClaves"));
    SpnClaves->setGeometry(200, 125, 56, 22);
    SpnClaves->setRange(1, 99);
    SpnClaves->setValue(1);
    SpnClaves->setEnabled(false);
    SpnClaves->setToolTip(QStringLiteral("Cuántas de las primeras columnas se repiten en las páginas de la derecha"));
    // The count can be changed only while key columns are to be repeated.
    connect(ChkRepetir, &QCheckBox::toggled, SpnClaves, &QWidget::setEnabled);
    // idToggled fires for the button turned off as well as the one turned on, so acting only on
    // "on" recomputes once per switch.
    connect(m_ori, &QButtonGroup::idToggled, this, [this](int, bool on) { if (on) actualizarEscala(); });
    connect(m_tam, &QButtonGroup::idToggled, this, [this](int, bool on) { if (on) actualizarEscala(); });
    connect(ChkAjustar, &QCheckBox::toggled, this, [this] { actualizarEscala(); });
    connect(ChkRepetir, &QCheckBox::toggled, this, [this] { actualizarEscala(); });
    connect(SpnClaves, &QSpinBox::valueChanged, this, [this] { actualizarEscala(); });

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Panel1 is the bottom 49-pixel strip that holds the two buttons, painted in a fixed grey.
    Panel1->setGeometry(0, 202 - 49, 313, 49);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(160, 160, 164));
    Panel1->setPalette(pal);

    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Aceptar"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(128, 12, 81, 25);
    BitBtn2->setDefault(true);
    BitBtn2->setAutoDefault(true);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);

    // Escape rejects a QDialog, as does its close icon.
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancelar"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(216, 12, 81, 25);
    // Only Aceptar is the default button, so Enter accepts the dialog.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    // Keyboard focus follows the on-screen order, from the top left to the bottom right.
    setTabOrder(RGOri, RGTam);
    setTabOrder(RGTam, ChkAjustar);
    setTabOrder(ChkAjustar, ChkRepetir);
    setTabOrder(ChkRepetir, SpnClaves);
    setTabOrder(SpnClaves, BitBtn2);
    setTabOrder(BitBtn2, BitBtn1);
}

void TFPreImpresionVista::showEvent(QShowEvent* event)
{
    // Centred on the screen, not on the main window.
    if (const QScreen* s = screen()) {
        // The frame geometry, title bar included, is centred on the screen's available area.
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
    // The text is refreshed once the dialog is visible, because changes made while it is hidden,
    // such as setOpciones or setCalculoEscala before showing, are not computed.
    actualizarEscala();
}

void TFPreImpresionVista::actualizarEscala()
{
    // Worked out only while the dialog is on screen: it reads the grid.
    if (!isVisible() || !m_calculo)
        return;
    LblEscala->setText(m_calculo(opciones()));
}

void TFPreImpresionVista::setCalculoEscala(std::function<QString(const OpcionesImpresion&)> calculo)
{
    // The text refreshes at once when the dialog is already showing.
    m_calculo = std::move(calculo);
    actualizarEscala();
}

OpcionesImpresion TFPreImpresionVista::opciones() const
{
    OpcionesImpresion o;
    o.orientacion = orientacionElegida();
    o.tamano = tamanoElegido();
    o.ajustar = ChkAjustar->isChecked();
    o.repetirClaves = ChkRepetir->isChecked();
    o.columnasClave = SpnClaves->value();
    return o;
}

void TFPreImpresionVista::setOpciones(const OpcionesImpresion& o)
{
    // Each setter fires the controls' signals, so while the dialog is visible the scale text may
    // be recomputed several times. The spin box clamps columnasClave to 1–99.
    setOrientacionElegida(o.orientacion);
    setTamanoElegido(o.tamano);
    ChkAjustar->setChecked(o.ajustar);
    ChkRepetir->setChecked(o.repetirClaves);
    SpnClaves->setValue(o.columnasClave);
}

int TFPreImpresionVista::orientacionElegida() const { return m_ori->checkedId(); }
int TFPreImpresionVista::tamanoElegido() const { return m_tam->checkedId(); }

// An item with no button, such as -1 or 2, leaves the choice unchanged.
void TFPreImpresionVista::setOrientacionElegida(int item)
{
    if (auto* b = m_ori->button(item))
        b->setChecked(true);
}

void TFPreImpresionVista::setTamanoElegido(int item)
{
    if (auto* b = m_tam->button(item))
        b->setChecked(true);
}

}  // namespace cribanel
