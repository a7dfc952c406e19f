#pragma once
// The main window: the tool panel, the tool bar, the seven tabs with the
// student grid, the summary grids, the query text and the help text, and the
// student query QAlumnos that the filter window fills.
#include "engine/query.h"
#include "filter/filtrohost.h"
#include "output/printlink.h"
#include "summary/gridedadescolaridad.h"
#include "summary/memtable.h"
#include "summary/resumir.h"

#include <memory>

#include <QMainWindow>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace cribanel {

class ColocacionPorMarco;
class DataGrid;
class TFAboutBox;
class VentanaGraficas;

class TFBase : public QMainWindow, public FiltroHost {
    Q_OBJECT
public:
    explicit TFBase(QWidget* parent = nullptr);
    ~TFBase() override;

    // The windows created after this one (start-up order): the filter window,
    // which "Filtrar <SQL>" shows, and the About box. Not owned.
    void setFiltroWindow(QWidget* filtro) { m_filtro = filtro; }
    QWidget* filtroWindow() const { return m_filtro; }
    void setAboutBox(TFAboutBox* about) { m_about = about; }
    TFAboutBox* aboutBox() const { return m_about; }

    // FiltroHost
    void setCaption(const QString& caption) override;
    QString caption() const override;
    void setCodigo(const QStringList& lines) override;
    void AbrirQuery() override;
    Query& QAlumnos() override { return m_QAlumnos; }
    void showAboutBox() override;
    // The engine's work runs on a worker: the window keeps the previous
    // result and caption meanwhile, shows what is being done and offers
    // "Cancelar"; the commands that start engine work or read the grids
    // (filtrar, filtrar desde codigo, "...", Resumir, save, print) are off.
    void runQuery(const QString& title, const QStringList& lines, const QueryDone& done) override;
    void runEngineWork(const RunWork& work, const RunDone& done) override;
    bool engineBusy() const override;
    void stopEngineWork() override;
    // "Cancelar": the running work stops and everything stays as before it.
    void cancelarTrabajo();
    // The worker of this window (its signals tell when work starts and ends).
    EngineRunner* runner() const { return m_runner; }
    // Runs the event loop until engine work has ended, for programs that
    // drive the windows (demos, benchmarks).
    void esperarTrabajo();

    // The outer rectangle (frame included) the window takes at start within
    // the available screen area: left 2, top 20, one pixel narrower and 20
    // pixels lower than the area.
    static QRect exteriorInicial(const QRect& disponible);

    // The lines of the "Codigo" memo.
    QStringList codigoLines() const;

    // Event handlers.
    void FormCreate();
    void Panel1Resize();
    void SpeedButton4Click();
    void SpeedButton3Click();
    void BitBtn1Click();
    void ToolButton1Click();
    void Copiar1Click();
    void Guardarvista1Click();
    void GuardarSeleccin1Click();
    // "Guardar informe": the workbook of the student grid, the summary tables and their charts.
    void GuardarInforme1Click();
    void Imprimir1Click();
    // The active tab decides which commands apply: save and print need a grid.
    void PageControl1Change();

    // The summary run over the rows of QAlumnos.
    void Resumir();
    bool resumenEnCurso() const { return m_resumidor && m_resumidor->isRunning(); }
    // Copies the selected rows of the active tab's grid to the clipboard.
    void copiar();
    // Asks for a file and saves the active tab's grid: every row or the selected ones.
    void GuardarRegistrosDxDbGrid(const QString& V_archivo, bool V_todos);

    // Page indexes of PageControl1 (the hidden "Resumen" keeps its index).
    enum PageIndex { PageAlumnos = 0, PageAutorizaciones, PageServicios, PageResumen,
                     PageEdadEscolaridad, PageCodigo, PageAyuda };

    // Controls, top to bottom.
    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton4 = nullptr;   // "Filtrar <SQL>"
    QToolButton* SpeedButton3 = nullptr;   // "Resumir"
    QToolButton* SpeedButton5 = nullptr;   // "Gráficas" (after a completed "Resumir")
    QPushButton* BitBtn1 = nullptr;        // "Acerca de..."
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;    // copy
    QToolButton* ToolButton2 = nullptr;    // save (drops down PopupMenu_guardar)
    QToolButton* ToolButton3 = nullptr;    // print
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet2 = nullptr;          // 0 "Alumnos"
    QWidget* TabSheet3 = nullptr;          // 1 "Autorizaciones"
    QWidget* TabSheet5 = nullptr;          // 2 "Servicios"
    QWidget* TabSheet4 = nullptr;          // 3 "Resumen" (hidden)
    QWidget* TabSheet6 = nullptr;          // 4 "Edad y Escolaridad"
    QWidget* TabSheet1 = nullptr;          // 5 "Codigo"
    QWidget* TabSheet7 = nullptr;          // 6 "?"
    DataGrid* cxGrid1 = nullptr;
    DataGrid* cxGrid2 = nullptr;
    DataGrid* cxGrid3 = nullptr;
    DataGrid* cxGrid4 = nullptr;
    DataGrid* cxGrid5 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTextEdit* RichEdit1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // The status line of engine work, shown only while some runs.
    QFrame* PanelProgreso = nullptr;
    QLabel* LabelProgreso = nullptr;
    QPushButton* BotonCancelar = nullptr;

    // The image list of the tool bar: copy, save, print.
    QList<QIcon> ListaICO16;

    // Menus.
    QMenu* PopupMenu_guardar = nullptr;
    QAction* Guardarvista1 = nullptr;
    QAction* GuardarSeleccin1 = nullptr;
    QAction* GuardarInforme1 = nullptr;  // after a completed "Resumir" over the rows shown
    QToolButton* SpeedButton6 = nullptr;   // "Guardar informe" (GuardarInforme1)
    QMenu* PopGrid = nullptr;
    QAction* Copiar1 = nullptr;
    QMenu* Guardar1 = nullptr;
    QAction* Guardarvista2 = nullptr;
    QAction* Guardarseleccin2 = nullptr;
    QAction* Imprimir1 = nullptr;

    // The grid of a page index, or nullptr for the pages without one.
    DataGrid* gridOfPage(int pageIndex) const;

    // The summary tables shown in the tabs 1 to 4: the first, second and
    // fourth open and empty from the start, TablaResumen declared and closed.
    MemTable TablaAutorizaciones{QStringLiteral("TablaAutorizaciones")};
    MemTable TablaServicios{QStringLiteral("TablaServicios")};
    MemTable TablaResumen{QStringLiteral("TablaResumen")};
    MemTable TablaEdadEscolaridad{QStringLiteral("TablaEdadEscolaridad")};

    // The age-and-schooling matrix the summary run fills.
    GridEdadEscolaridad GridEdadEscolaridadMatriz;
    // The print settings that live as long as the window (the report link).
    ReportLink dxPrinter1Link1;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The "Gráficas" button and window (tfbase_graficas.cpp).
    void buildGraficas();
    void graficasTrasResumir(bool completo);
    void buildInforme();
public:
    VentanaGraficas* graficas() const { return m_graficas; }
private:
    void buildPanel();
    void bindSummaryTables();
    void buildToolBar();
    void buildMenus();
    void buildPages();
    void connectCommands();
    void buildProgressPanel();
    ResumirHooks resumirHooks();
    // Enables each command by its own rule, all of them off while engine work
    // or a summary runs; the filter window's commands follow.
    void actualizarComandos();
    void iniciarTrabajo(const RunWork& work, const RunDone& done);
    void trabajoTerminado();
    // A query's text as the "Codigo" memo gives it back.
    static QStringList lineasComoMemo(const QStringList& lines);

    Query m_QAlumnos;
    QWidget* m_filtro = nullptr;
    TFAboutBox* m_about = nullptr;
    ColocacionPorMarco* m_colocacion = nullptr;
    std::unique_ptr<Resumidor> m_resumidor;
    EngineRunner* m_runner = nullptr;
    bool m_resumiendo = false;
    bool m_cerrarAlTerminar = false;
    VentanaGraficas* m_graficas = nullptr;
    bool m_informeVigente = false;  // the summary tables are those of the rows in QAlumnos
};

}  // namespace cribanel
