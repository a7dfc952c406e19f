#pragma once
// The filter window: configuration, campus catalogue, the filter settings,
// the generated query text and the hand-edited text ("Nerds").
#include "engine/query.h"
#include "engine/session.h"
#include "filter/filtrohost.h"
#include "filter/generador.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTabWidget;
class QTableView;

namespace cribanel {

class ColocacionPorMarco;
class DataSetModel;
class Forma;
class ResaltadorSQL;
class TiraClic;

class TFFiltro : public QWidget {
    Q_OBJECT
public:
    // `programDir` is the program's directory: velt.ini is read from it and
    // the session keeps its control and temporary files there.
    TFFiltro(FiltroHost& host, const QString& programDir, QWidget* parent = nullptr);
    ~TFFiltro() override;

    // Configuration and query text.
    QString G_ArchivoIni;
    QString G_PathDBServidor;
    QString G_ClaveCorta;
    QStringList G_SQL;
    QString G_paramTitulo;

    // The database session "MiSesion" and the campus catalogue query.
    Session Session1{QStringLiteral("MiSesion")};
    Query QPLanteles;

    // Controls, named as in the window's design.
    TiraClic* Panel3 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* Filtro = nullptr;
    QWidget* Nerds = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QDateTimeEdit* DateTimePicker1 = nullptr;
    QDateTimeEdit* DateTimePicker2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    Forma* Shapeback1 = nullptr;
    Forma* Shapeback2 = nullptr;
    Forma* Shapeback3 = nullptr;
    Forma* Shapecurso1 = nullptr;
    Forma* Shapecurso2 = nullptr;
    Forma* Shapecurso3 = nullptr;
    Forma* Shapecurso4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QListWidget* CheckListBox2 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* RadioGroup1Items = nullptr;  // its three items, ids 0..2
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QListWidget* CheckListBoxOrigen = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QListWidget* CheckListBoxDestino = nullptr;
    QFrame* Panel4 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* Button2 = nullptr;
    TiraClic* Panel1 = nullptr;
    TiraClic* Label7 = nullptr;

    // Creation sequence and catalogue.
    void FormCreate();
    void leerIni();
    void Button1Click();
    // Reads the catalogue of `V_DirPlanteles` through the host's engine work;
    // when it ends (read or failed, not cancelled) calls `alLeer`, installs
    // it or warns, then calls `despues`.
    void CargarPlanteles(const QString& V_DirPlanteles, const std::function<void()>& despues = {},
                         const std::function<void()>& alLeer = {});
    void CargarOrigenDestino();

    // Query text and its execution. GenerarSQLPlanteles lets engine errors
    // through to the handler that called it; EjecutarFiltro hands the run's
    // outcome to `alTerminar` when the host's run ends.
    void Button2Click();
    void GenerarSQLPlanteles();
    void FiltroBasico(const QString& L_ClaveCorta);
    void EjecutarFiltro(const QStringList& V_SQL, const FiltroHost::QueryDone& alTerminar);
    // "filtrar", "filtrar desde codigo" and "..." by their own rules, all off
    // while the host runs engine work.
    Q_INVOKABLE void actualizarComandos();

    // Behaviour of the window.
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void mostrarlineascurso();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void Panel3Click();
    void Label7Click();
    void Panel1Click();
    void CheckBox4Click();
    void BitBtn2Click();
    void BitBtn1Click();

    // The settings the generator reads, taken from the controls.
    AjustesFiltro ajustes() const;
    // Selected rows of the campus grid, in catalogue order.
    QList<int> filasSeleccionadas() const;
    // The configuration file's path (program directory + "velt.ini").
    QString rutaConfiguracion() const;
    ResaltadorSQL* resaltador() const { return m_resaltador; }
    DataSetModel* modeloPlanteles() const { return m_modelo; }
    // The outer rectangle (frame included) of the window at start, near the
    // top right corner of the available screen area, for its outer size.
    static QRect exteriorInicial(const QRect& disponible, const QSize& exterior);
    // Selects in the editor the place an engine error names (1-based line and column).
    void seleccionarEnEditor(int linea, int columna);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void construir();
    void situar();
    void buscarPlantelDefault();
    void ajustarListasCampus();
    void mostrarFilaActual();
    QString pedirPassword(const QString& tabla, int intento);

    FiltroHost& m_host;
    QString m_programDir;
    QString m_archivoDialogo;       // the open dialog's file name
    QString m_passwordIni;          // conf11/passwordTablas, kept in memory only
    DataSetModel* m_modelo = nullptr;
    ColocacionPorMarco* m_colocacion = nullptr;
    ResaltadorSQL* m_resaltador = nullptr;
};

// The banner of the filter window (product, version, authors and dates).
extern const QString kBannerFiltro;

}  // namespace cribanel
