/*
 * Builds the main window's widgets in a fixed order and wires their commands, then runs engine
 * work (queries, file saves) on an EngineRunner and the summary through a Resumidor. Every
 * command's enabled state comes from actualizarComandos, which reads engineBusy(): the runner is
 * running or m_resumiendo is set. iniciarTrabajo and trabajoTerminado bracket each run with the
 * progress line, the "Cancelar" button and the wait cursor. runQuery executes a prepared QueryRun
 * on the worker and swaps caption, "Codigo" text and grid contents only when the run ends. A close
 * during work is deferred or refused until the work stops.
 */
#include "tfbase.h"

#include "icons.h"
#include "tfaboutbox.h"

#include "grid/datagrid.h"
#include "output/clipboard.h"
#include "output/guardar.h"
#include "output/print.h"
#include "summary/tablasresumen.h"
#include "ui/uiservices.h"
#include "ui/ventanas.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cribanel {
namespace {

// The help text of the "?" tab: how the service types are decided.
const char* const kHelpLines[] = {
    "Los Tipos de Servicios se determinan de acuerdo a los siguientes parametros",
    "",
    "Tipo de servicio es \"TRADICIONAL\" (1) cuando:",
    "* El tipo de curso VELT es Escolarizado (2)",
    "* La clave de curso lleva implicitas las siglas CCO (Criterio de Competencia Ocupacional)",
    "",
    "El Tipo de Servicio es \"EBC\" (Educacion Basada en Competencia) (2) cuando",
    "* El tipo de curso VELT es Escolarizado (2)",
    "* La clave del curso lleva implicitas las siglas EBC (Educacion Basada en Competencias)",
    "",
    "El Tipo de Servicio es \"ROCO TRADICIONAL\" (3) cuando:",
    "* El tipo de curso VELT es ROCO (4)",
    "* La clave de curso lleva implicitas las siglas CCO (Criterio de Competencia Ocupacional)",
    " ",
    "El Tipo de Servicio es \"ROCO EBC\" (4) cuando:",
    "* El tipo de curso VELT es ROCO (4)",
    "* La clave del curso lleva implicitas las siglas EBC (Educacion Basada en Competencias)",
    "",
    "El Tipo de Curso es \"CAE\" (5) cuando:",
    "* El tipo de curso VELT es CAE (1)",
    "",
    "El Tipo de Curso es \"CE\" (Competencia Educacional) (6) cuando",
    "* no es ninguno de los anteriores",
};

// Tahoma 8 pt, set on the whole window and again on the help text.
QFont tahoma8()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    return f;
}

// The layout reparents content into the page with no margins, so it fills the tab. The page itself
// has no parent until addTab takes it.
QWidget* newTab(const char* name, QWidget* content)
{
    auto* tab = new QWidget;
    tab->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return tab;
}

// The grid has no parent until newTab lays it out in its page.
DataGrid* newGrid(const char* name)
{
    auto* grid = new DataGrid;
    grid->setObjectName(QLatin1String(name));
    return grid;
}

}  // namespace

TFBase::TFBase(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FBase"));
    setWindowTitle(QStringLiteral("Cribanel"));
    setFont(tahoma8());
    setMinimumWidth(500);
    resize(912, 547);
    m_QAlumnos.setObjectName(QStringLiteral("QAlumnos"));

    // buildMenus and buildToolBar read indexes 0 to 2 of this list, so it must be filled before
    // they run.
    ListaICO16 = {icons::copiar(), icons::guardar(), icons::imprimir()};

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    // Order matters: the menus exist before the tool bar drops one down, the grids exist before
    // bindSummaryTables binds them, and every control exists before connectCommands connects it.
    buildPanel();
    buildGraficas();
    buildMenus();
    buildInforme();
    buildToolBar();
    buildPages();
    bindSummaryTables();

    // This bar is the summary run's, driven through resumirHooks. It is separate from
    // PanelProgreso, the status line of engine work.
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    buildProgressPanel();

    // Top to bottom. Only the tabs take extra height (stretch 1).
    layout->addWidget(Panel1);
    layout->addWidget(ToolBar1);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(PanelProgreso);

    // The Resumidor holds pointers to the four table members. It is declared after them in the
    // class, so it is destroyed before them.
    m_resumidor = std::make_unique<Resumidor>(
        TablasResumen{&TablaAutorizaciones, &TablaServicios, &TablaResumen, &TablaEdadEscolaridad},
        GridEdadEscolaridadMatriz);
    // Also sets the first enabled state of the commands, through PageControl1Change.
    connectCommands();

    // The placement callback ignores the frame margins: exteriorInicial already describes the
    // outer rectangle, frame included.
    m_colocacion = new ColocacionPorMarco(this, [](const QRect& disponible, const QMargins&) {
        return exteriorInicial(disponible);
    });
    FormCreate();
}

TFBase::~TFBase()
{
    // Work still running reads the data sets below: it stops first.
    delete m_runner;
    // engineBusy tests m_runner for null, so any check made later in the teardown sees no work.
    m_runner = nullptr;
    // The grids die with the window after the data sets they show: unbind them first.
    for (DataGrid* g : {cxGrid1, cxGrid2, cxGrid3, cxGrid4, cxGrid5})
        g->setDataSet(nullptr);
}

// The panel has no layout: its buttons sit at fixed positions. The event filter lets Panel1Resize
// keep "Acerca de..." at the right edge.
void TFBase::buildPanel()
{
    Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(49);
    Panel1->installEventFilter(this);

    SpeedButton4 = new QToolButton(Panel1);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setGeometry(8, 7, 41, 36);
    SpeedButton4->setIcon(icons::filtrar());
    SpeedButton4->setIconSize(QSize(32, 32));
    SpeedButton4->setToolTip(QStringLiteral("Filtrar <SQL>"));
    // The handler runs through guarded, like the commands connected in connectCommands.
    // SpeedButton3 is connected there instead.
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { guarded(this, [this] { SpeedButton4Click(); }); });

    SpeedButton3 = new QToolButton(Panel1);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setGeometry(55, 7, 38, 36);
    SpeedButton3->setIcon(icons::resumir());
    SpeedButton3->setIconSize(QSize(32, 32));
    SpeedButton3->setToolTip(QStringLiteral("Resumir"));

    BitBtn1 = new QPushButton(QStringLiteral("Acerca de..."), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // 912 - 88 = 824 fits the initial window width. After that, Panel1Resize recomputes x from the
    // panel's own width.
    BitBtn1->setGeometry(912 - 88, 8, 73, 35);
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded(this, [this] { BitBtn1Click(); }); });
}

void TFBase::buildProgressPanel()
{
    PanelProgreso = new QFrame;
    PanelProgreso->setObjectName(QStringLiteral("PanelProgreso"));
    PanelProgreso->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(PanelProgreso);
    row->setContentsMargins(6, 2, 2, 2);
    LabelProgreso = new QLabel;
    LabelProgreso->setObjectName(QStringLiteral("LabelProgreso"));
    BotonCancelar = new QPushButton(QStringLiteral("Cancelar"));
    BotonCancelar->setObjectName(QStringLiteral("BotonCancelar"));
    BotonCancelar->setAutoDefault(false);
    BotonCancelar->setCursor(Qt::ArrowCursor);  // the rest of the window shows the wait cursor
    row->addWidget(LabelProgreso, 1);
    row->addWidget(BotonCancelar);
    PanelProgreso->hide();

    // The runner is a child of the window, but the destructor deletes it explicitly so it stops
    // before the data sets go.
    m_runner = new EngineRunner(this);
    // Each progress text replaces the label directly. finished restores the window in
    // trabajoTerminado.
    connect(m_runner, &EngineRunner::progress, LabelProgreso, &QLabel::setText);
    connect(m_runner, &EngineRunner::finished, this, &TFBase::trabajoTerminado);
    connect(BotonCancelar, &QPushButton::clicked, this, &TFBase::cancelarTrabajo);
}

// The two save entries exist twice, in the tool bar's drop-down and in the grids' "Guardar"
// submenu. connectCommands gives each pair the same handler.
void TFBase::buildMenus()
{
    PopupMenu_guardar = new QMenu(this);
    PopupMenu_guardar->setObjectName(QStringLiteral("PopupMenu_guardar"));
    Guardarvista1 = PopupMenu_guardar->addAction(QStringLiteral("Guardar vista"));
    Guardarvista1->setObjectName(QStringLiteral("Guardarvista1"));
    GuardarSeleccin1 = PopupMenu_guardar->addAction(QStringLiteral("Guardar Selección"));
    GuardarSeleccin1->setObjectName(QStringLiteral("GuardarSeleccin1"));

    PopGrid = new QMenu(this);
    PopGrid->setObjectName(QStringLiteral("PopGrid"));
    // Only "Copiar" carries an icon, the one the tool bar's copy button also uses.
    Copiar1 = PopGrid->addAction(ListaICO16.at(0), QStringLiteral("Copiar"));
    Copiar1->setObjectName(QStringLiteral("Copiar1"));
    Guardar1 = PopGrid->addMenu(QStringLiteral("Guardar"));
    Guardar1->setObjectName(QStringLiteral("Guardar1"));
    Guardarvista2 = Guardar1->addAction(QStringLiteral("Guardar vista"));
    Guardarvista2->setObjectName(QStringLiteral("Guardarvista2"));
    Guardarseleccin2 = Guardar1->addAction(QStringLiteral("Guardar selección"));
    Guardarseleccin2->setObjectName(QStringLiteral("Guardarseleccin2"));
    Imprimir1 = PopGrid->addAction(QStringLiteral("Imprimir"));
    Imprimir1->setObjectName(QStringLiteral("Imprimir1"));

}

void TFBase::buildToolBar()
{
    ToolBar1 = new QToolBar;
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(29);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

    // Each button is a 23 px wide, auto-raised, icon-only button already added to ToolBar1. It is
    // returned so the caller can adjust it.
    auto makeButton = [this](const char* name, const QIcon& icon, const QString& hint) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setIcon(icon);
        b->setToolTip(hint);
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        b->setFixedWidth(23);
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton1 = makeButton("ToolButton1", ListaICO16.at(0), QStringLiteral("Copiar las filas seleccionadas"));
    ToolButton2 = makeButton("ToolButton2", ListaICO16.at(1), QStringLiteral("Guardar en un archivo"));
    ToolButton2->setMenu(PopupMenu_guardar);
    // With InstantPopup a click only opens the menu. connectCommands connects no click handler to
    // this button.
    ToolButton2->setPopupMode(QToolButton::InstantPopup);
    ToolButton2->setFixedWidth(23 + 8);  // room for the drop-down arrow
    ToolButton3 = makeButton("ToolButton3", ListaICO16.at(2), QStringLiteral("Imprimir"));
}

void TFBase::buildPages()
{
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    cxGrid1 = newGrid("cxGrid1");
    cxGrid2 = newGrid("cxGrid2");
    cxGrid3 = newGrid("cxGrid3");
    cxGrid4 = newGrid("cxGrid4");
    cxGrid5 = newGrid("cxGrid5");
    // One shared context menu: its actions act on the grid of the current tab, found through
    // gridOfPage.
    for (DataGrid* g : {cxGrid1, cxGrid2, cxGrid3, cxGrid4, cxGrid5})
        g->setContextMenu(PopGrid);
    // Only the student grid is bound here; the summary grids are bound in bindSummaryTables.
    cxGrid1->setDataSet(&m_QAlumnos);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    RichEdit1 = new QTextEdit;
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setFont(tahoma8());
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    // One memo line per entry; the empty entries give the blank lines between paragraphs.
    QStringList help;
    for (const char* line : kHelpLines)
        help << QString::fromUtf8(line);
    RichEdit1->setPlainText(help.join(QLatin1Char('\n')));

    // The tabs are added in PageIndex order (Alumnos 0 to "?" 6), whatever the numbers in the
    // TabSheet names.
    TabSheet2 = newTab("TabSheet2", cxGrid1);
    TabSheet3 = newTab("TabSheet3", cxGrid2);
    TabSheet5 = newTab("TabSheet5", cxGrid3);
    TabSheet4 = newTab("TabSheet4", cxGrid4);
    TabSheet6 = newTab("TabSheet6", cxGrid5);
    TabSheet1 = newTab("TabSheet1", Memo1);
    TabSheet7 = newTab("TabSheet7", RichEdit1);
    PageControl1->addTab(TabSheet2, QStringLiteral("Alumnos"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Autorizaciones"));
    PageControl1->addTab(TabSheet5, QStringLiteral("Servicios"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Resumen"));
    PageControl1->addTab(TabSheet6, QStringLiteral("Edad y Escolaridad"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Codigo"));
    PageControl1->addTab(TabSheet7, QStringLiteral("?"));
    // "Resumen" is disabled here and hidden in FormCreate, but it stays in place, so indexes 4 to
    // 6 keep their values.
    PageControl1->setTabEnabled(PageResumen, false);
    PageControl1->setCurrentIndex(PageAlumnos);
}

void TFBase::bindSummaryTables()
{
    // The tables get their fields first; the column lists below are built from those fields.
    declararTablasResumen({&TablaAutorizaciones, &TablaServicios, &TablaResumen, &TablaEdadEscolaridad});

    // One column per field, in the table's order, with the widths of the layout.
    auto bind = [](DataGrid* grid, MemTable& table) {
        grid->setDataSet(&table);
        const QList<AnchoColumna> widths = anchosColumnas(table.objectName());
        QList<DataGrid::Column> columns;
        for (const FieldDef& f : table.fields()) {
            DataGrid::Column c{f.name, 0};
            for (const AnchoColumna& w : widths)
                if (w.campo.compare(f.name, Qt::CaseInsensitive) == 0)
                    c.width = w.ancho;
            columns.append(c);
        }
        grid->setColumns(columns);
    };
    bind(cxGrid2, TablaAutorizaciones);
    bind(cxGrid3, TablaServicios);
    cxGrid4->setDataSet(&TablaResumen);  // its view declares no columns
    bind(cxGrid5, TablaEdadEscolaridad);
}

// The pages "Codigo" and "?" give nullptr, which copiar, saving and printing then receive.
DataGrid* TFBase::gridOfPage(int pageIndex) const
{
    switch (pageIndex) {
    case PageAlumnos: return cxGrid1;
    case PageAutorizaciones: return cxGrid2;
    case PageServicios: return cxGrid3;
    case PageResumen: return cxGrid4;
    case PageEdadEscolaridad: return cxGrid5;
    default: return nullptr;
    }
}

// Example: an available area of (0, 0, 1920×1040) gives (2, 20, 1919×1020).
QRect TFBase::exteriorInicial(const QRect& disponible)
{
    return QRect(disponible.left() + 2, disponible.top() + 20, disponible.width() - 1, disponible.height() - 20);
}

void TFBase::FormCreate()
{
    PageControl1->setTabVisible(PageResumen, false);
    // By the outer frame, again once the window manager has reported it.
    m_colocacion->colocar();
}

bool TFBase::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of Panel1 are handled; every event still goes on to the base class.
    if (watched == Panel1 && event->type() == QEvent::Resize)
        Panel1Resize();
    return QMainWindow::eventFilter(watched, event);
}

void TFBase::Panel1Resize()
{
    // Keeps a 15 px gap between the button's right edge and the panel's edge: 88 minus the
    // button's 73 px width.
    BitBtn1->move(Panel1->width() - 88, BitBtn1->y());
}

void TFBase::SpeedButton4Click()
{
    // Does nothing until setFiltroWindow has given a window.
    if (!m_filtro)
        return;
    // Shown again after its close button, and restored when minimised.
    m_filtro->showNormal();
    m_filtro->raise();
    m_filtro->activateWindow();
}

void TFBase::BitBtn1Click()
{
    showAboutBox();
}

void TFBase::showAboutBox()
{
    // Does nothing until setAboutBox has given a box.
    if (m_about)
        ui().execDialog(m_about);
}

void TFBase::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

QString TFBase::caption() const
{
    return windowTitle();
}

void TFBase::setCodigo(const QStringList& lines)
{
    Memo1->clear();
    // codigoLines splits this same '\n' join back into lines.
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

QStringList TFBase::codigoLines() const
{
    const QString text = Memo1->toPlainText();
    // An empty memo gives no lines: splitting an empty text would give one empty line.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

QStringList TFBase::lineasComoMemo(const QStringList& lines)
{
    // The memo's document gives its text back with its own conversions
    // (paragraph separators, non-breaking spaces); the query runs what it shows.
    QTextDocument doc;
    doc.setPlainText(lines.join(QLatin1Char('\n')));
    const QString text = doc.toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

// The summary runs on this thread, so the m_resumiendo flag set by Resumir covers it.
bool TFBase::engineBusy() const { return (m_runner && m_runner->isRunning()) || m_resumiendo; }

void TFBase::iniciarTrabajo(const RunWork& work, const RunDone& done)
{
    // One run at a time: every command that starts one is off while one runs.
    if (!m_runner->start(work, done))
        return;
    LabelProgreso->clear();
    // It may still be off from an earlier cancelarTrabajo.
    BotonCancelar->setEnabled(true);
    PanelProgreso->show();
    setCursor(Qt::WaitCursor);
    if (m_filtro)
        m_filtro->setCursor(Qt::WaitCursor);
    // Turns off the commands now that engineBusy() is true.
    actualizarComandos();
}

void TFBase::trabajoTerminado()
{
    PanelProgreso->hide();
    LabelProgreso->clear();
    unsetCursor();
    if (m_filtro)
        m_filtro->unsetCursor();
    actualizarComandos();
    if (m_cerrarAlTerminar) {
        // The flag is reset before close(), so this close triggers no further deferred close.
        m_cerrarAlTerminar = false;
        close();
    }
}

void TFBase::esperarTrabajo()
{
    while (engineBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TFBase::cancelarTrabajo()
{
    if (!m_runner->isRunning())
        return;
    // Off until the next run, so repeated clicks do not cancel twice. iniciarTrabajo turns it back
    // on.
    BotonCancelar->setEnabled(false);
    m_runner->cancel();
}

void TFBase::stopEngineWork()
{
    // Blocks until the work has stopped. Forgetting m_filtro then keeps SpeedButton4Click,
    // actualizarComandos and the cursor code away from the filter window.
    m_runner->cancelAndWait();
    if (m_filtro)
        m_filtro->unsetCursor();
    m_filtro = nullptr;
}

void TFBase::runEngineWork(const RunWork& work, const RunDone& done) { iniciarTrabajo(work, done); }

void TFBase::runQuery(const QString& title, const QStringList& lines, const QueryDone& done)
{
    // The previous result stays under the previous caption until the run
    // ends; then caption, "Codigo" and grid change together. A failed run
    // leaves the new caption and text over the previous columns with no
    // rows; a cancelled one changes nothing.
    std::shared_ptr<QueryRun> run = m_QAlumnos.prepare(lineasComoMemo(lines));
    // Both lambdas share the run, so it lives until the completion has used it, after this
    // function has returned.
    iniciarTrabajo([run] { run->execute(); }, [this, run, title, lines, done](const RunOutcome& outcome) {
        if (outcome.cancelled)
            return;
        // The grid stops following the query while it is replaced, and follows it again before
        // done is called.
        m_QAlumnos.disableControls();
        setCaption(title);
        setCodigo(lines);
        if (outcome.ok()) {
            m_QAlumnos.adopt(*run);
            cxGrid1->clearColumns();
            cxGrid1->createColumnsFromFields();
        } else {
            // On failure the query keeps the text just put into "Codigo", as the memo gives it
            // back.
            m_QAlumnos.setSql(codigoLines());
        }
        m_QAlumnos.enableControls();
        // done hears of successes and failures, never of cancelled runs.
        if (done)
            done(outcome.error);
    });
}

void TFBase::AbrirQuery()
{
    // The grid must not follow the intermediate states (closed, reopened,
    // columns rebuilt); notifications resume in every case and any error of
    // the engine goes on to the caller.
    m_QAlumnos.disableControls();
    // Its destructor resumes notifications even when open() throws; the exception then goes on to
    // the caller.
    struct Resume {
        Query& q;
        ~Resume() { q.enableControls(); }
    } resume{m_QAlumnos};

    m_QAlumnos.setSql({});
    // The text comes from the memo, so what runs is what "Codigo" shows.
    m_QAlumnos.setSql(codigoLines());
    m_QAlumnos.open();
    cxGrid1->clearColumns();
    cxGrid1->createColumnsFromFields();
}

void TFBase::connectCommands()
{
    // Every handler runs guarded: an error ends up in the standard error box.
    auto on = [this](auto* sender, auto signal, void (TFBase::*handler)()) {
        // handler is a member pointer, so one lambda serves every command.
        connect(sender, signal, this, [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    on(SpeedButton3, &QToolButton::clicked, &TFBase::SpeedButton3Click);
    on(ToolButton1, &QToolButton::clicked, &TFBase::ToolButton1Click);
    on(Copiar1, &QAction::triggered, &TFBase::Copiar1Click);
    on(Guardarvista1, &QAction::triggered, &TFBase::Guardarvista1Click);
    on(Guardarvista2, &QAction::triggered, &TFBase::Guardarvista1Click);
    on(GuardarSeleccin1, &QAction::triggered, &TFBase::GuardarSeleccin1Click);
    on(Guardarseleccin2, &QAction::triggered, &TFBase::GuardarSeleccin1Click);
    on(ToolButton3, &QToolButton::clicked, &TFBase::Imprimir1Click);
    on(Imprimir1, &QAction::triggered, &TFBase::Imprimir1Click);
    on(PageControl1, &QTabWidget::currentChanged, &TFBase::PageControl1Change);
    // Sets the enabled state for the tab shown at start.
    PageControl1Change();
}

void TFBase::PageControl1Change() { actualizarComandos(); }

void TFBase::actualizarComandos()
{
    // Copy does nothing on the tabs without a grid; save and print are not
    // offered there. While engine work or a summary runs, the commands that
    // would start more work or read rows being replaced are off.
    const bool ocupado = engineBusy();
    // False on tabs without a grid and during any work. The copy commands are not touched here.
    const bool grid = tieneGrid(PageControl1->currentIndex()) && !ocupado;
    for (QWidget* w : std::initializer_list<QWidget*>{ToolButton2, ToolButton3})
        w->setEnabled(grid);
    for (QAction* a : {Guardarvista1, GuardarSeleccin1, Guardarvista2, Guardarseleccin2, Imprimir1})
        a->setEnabled(grid);
    // The report needs both a current summary and an idle window.
    GuardarInforme1->setEnabled(m_informeVigente && !ocupado);
    SpeedButton3->setEnabled(!ocupado);
    if (m_filtro)
        QMetaObject::invokeMethod(m_filtro, "actualizarComandos", Qt::DirectConnection);
}

void TFBase::SpeedButton3Click() { Resumir(); }

// Lets the Resumidor drive the progress bar, the student grid, the tabs and the messages through
// callbacks, without holding these widgets.
ResumirHooks TFBase::resumirHooks()
{
    ResumirHooks h;
    h.progressMaximum = [this](int n) { ProgressBar1->setMaximum(n); };
    h.progressPosition = [this](int n) { ProgressBar1->setValue(n); };
    h.progressVisible = [this](bool v) { ProgressBar1->setVisible(v); };
    // Events run during the summary, which is why closeEvent refuses to close while it is in
    // progress.
    h.processEvents = [] { QCoreApplication::processEvents(); };
    // The student grid is detached during the run and attached and refreshed afterwards, so it
    // does not follow the rows as they are read.
    h.detachStudentGrid = [this] { cxGrid1->setDataSet(nullptr); };
    h.attachStudentGrid = [this] {
        cxGrid1->setDataSet(&m_QAlumnos);
        cxGrid1->refresh();
    };
    h.selectFirstPage = [this] { PageControl1->setCurrentIndex(PageAlumnos); };
    // click() emits clicked, so the filter window is shown through the guarded SpeedButton4Click.
    h.showFilterWindow = [this] { SpeedButton4->click(); };
    h.message = [this](const QString& text) { ui().message(this, text); };
    return h;
}

void TFBase::Resumir()
{
    if (engineBusy())
        return;
    // The commands that would replace the rows under the summary are off for
    // the run, then back to their own state ("filtrar desde codigo" is
    // enabled only while "Editar" is ticked).
    struct Restore {
        // Its destructor clears the flag and restores the commands on every exit, including an
        // exception.
        TFBase& w;
        ~Restore()
        {
            w.m_resumiendo = false;
            w.actualizarComandos();
        }
    } restore{*this};
    m_resumiendo = true;
    actualizarComandos();
    Resumidor::Resultado r = Resumidor::Resultado::Ignorado;
    try {
        r = m_resumidor->Resumir(m_QAlumnos, resumirHooks());
    } catch (...) {
        // A failed run still tells the charts, before the exception goes on.
        graficasTrasResumir(false);
        throw;
    }
    // Only a completed run updates the charts with its results; any other result leaves them as
    // they were.
    if (r == Resumidor::Resultado::Terminado)
        graficasTrasResumir(true);
}

void TFBase::ToolButton1Click() { copiar(); }
void TFBase::Copiar1Click() { copiar(); }

// On "Codigo" and "?" the grid passed is nullptr.
void TFBase::copiar() { cribanel::copiar(gridOfPage(PageControl1->currentIndex())); }

void TFBase::Guardarvista1Click() { GuardarRegistrosDxDbGrid(QStringLiteral("todo.xls"), true); }
void TFBase::GuardarSeleccin1Click() { GuardarRegistrosDxDbGrid(QStringLiteral("sele.xls"), false); }

void TFBase::GuardarRegistrosDxDbGrid(const QString& V_archivo, bool V_todos)
{
    if (engineBusy())
        return;
    // The rows are taken from the grid now; the file is written on the worker.
    cribanel::GuardarRegistrosDxDbGrid(this, gridOfPage(PageControl1->currentIndex()), V_archivo, V_todos,
                                       [this](const RunWork& work, const RunDone& done) { iniciarTrabajo(work, done); });
}

void TFBase::Imprimir1Click()
{
    if (engineBusy())
        return;
    // The caption is passed as the title, and the callback gives access to the grid of every page.
    cribanel::Imprimir1Click(this, dxPrinter1Link1, PageControl1->currentIndex(), caption(),
                             filasDeGrids([this](int page) { return gridOfPage(page); }));
}

void TFBase::closeEvent(QCloseEvent* event)
{
    // Closing during engine work cancels it; the window closes when it has stopped.
    if (m_runner->isRunning()) {
        // The flag makes trabajoTerminado call close() again once the cancelled work has ended.
        m_cerrarAlTerminar = true;
        cancelarTrabajo();
        event->ignore();
        return;
    }
    // The summary's second pass lets events through; the window must outlive it.
    if (resumenEnCurso()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace cribanel
