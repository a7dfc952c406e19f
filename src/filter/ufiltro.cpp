/*
 * Runs a tool window that builds and runs the student filter for the host window. The constructor
 * lays out the widgets, then FormCreate reads velt.ini from the program directory and opens the
 * session. When a short code is configured, FormCreate also loads the campus catalogue into
 * QPLanteles, which DBGrid1 shows through a DataSetModel, and fills the origin and destination
 * lists from it. "filtrar" and "Generar código" turn the grid's selected rows into short codes,
 * take a snapshot of the controls as AjustesFiltro and refill G_SQL and G_paramTitulo through the
 * generator. "filtrar" then hands that text to the host, while the "Nerds" tab shows the text and
 * can run an edited version. Event handlers are wrapped in guarded(this, ...).
 */
#include "ufiltro.h"

#include "controles.h"
#include "fechas.h"
#include "filtrohost.h"
#include "table/datasetmodel.h"
#include "ui/uiservices.h"
#include "veltini.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QVBoxLayout>

namespace cribanel {

const QString kBannerFiltro = QStringLiteral("Cribanel 2 ver 02.00.00 BETA - CFT - Cribanel developers - CD 2025-2026");

namespace {

constexpr int kAnchoCliente = 428;
constexpr int kAltoCliente = 386;
// Panel3Click compares the current outer height against these two heights to decide which way to
// toggle.
constexpr int kAltoExpandido = 415;  // outer height, caption bar and borders included
constexpr int kAltoContraido = 45;
const QString kTipoErrorBD = QStringLiteral("EDatabaseError");

// Sizes are given in pixels, matching the fixed pixel geometry used throughout construir().
QFont tahoma(int pixeles, bool negrita = false)
{
    // Tahoma where it exists (Windows); otherwise a face of similar width.
    QFont f(QStringLiteral("Tahoma"));
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Lato"), QStringLiteral("DejaVu Sans Condensed")});
    f.setPixelSize(pixeles);
    f.setBold(negrita);
    return f;
}

template <class W>
W* nombrar(W* w, const char* nombre)
{
    w->setObjectName(QLatin1String(nombre));
    return w;
}

void colorFondo(QWidget* w, const QColor& fondo, const QColor& texto = QColor())
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, fondo);
    if (texto.isValid())
        p.setColor(QPalette::WindowText, texto);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Every item starts unticked and is 13 pixels high, the same height nuevaListaMarcas sizes its
// indicator for.
void llenarLista(QListWidget* lista, const QStringList& textos)
{
    lista->clear();
    for (const QString& t : textos) {
        auto* it = new QListWidgetItem(t, lista);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
        it->setSizeHint(QSize(0, 13));
    }
}

QListWidget* nuevaListaMarcas(QWidget* padre, const char* nombre, const QRect& r)
{
    auto* l = nombrar(new QListWidget(padre), nombre);
    l->setGeometry(r);
    l->setUniformItemSizes(true);
    l->setSpacing(0);
    l->setFont(tahoma(11));
    // Items are 13 pixels high: a check box that fits in them.
    l->setStyleSheet(QStringLiteral("QListWidget::indicator { width: 12px; height: 12px; }"));
    return l;
}

// Keeps the list's order, which is the order the generator writes the items in.
QList<ElementoLista> elementos(const QListWidget* lista)
{
    QList<ElementoLista> out;
    for (int i = 0; i < lista->count(); ++i)
        out.append({lista->item(i)->text(), lista->item(i)->checkState() == Qt::Checked});
    return out;
}

// "dd/MM/yyyy" with the regional separator, for the date pickers.
QString formatoPicker()
{
    const QString s = fechas::separador();
    return QStringLiteral("dd") + s + QStringLiteral("MM") + s + QStringLiteral("yyyy");
}

// An editor text as lines: no lines for an empty text, and a final line
// break does not start a new line.
QStringList lineasDe(const QString& texto)
{
    if (texto.isEmpty())
        return {};
    QStringList l = texto.split(QLatin1Char('\n'));
    if (l.size() > 1 && l.constLast().isEmpty())
        l.removeLast();
    for (QString& s : l)
        if (s.endsWith(QLatin1Char('\r')))
            s.chop(1);
    return l;
}

}  // namespace

// construir() must run before FormCreate(), which writes into the widgets it creates. The session
// name "MiSesion" is the same one CargarPlanteles gives the host's student query.
TFFiltro::TFFiltro(FiltroHost& host, const QString& programDir, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_host(host), m_programDir(programDir)
{
    setObjectName(QStringLiteral("FFiltro"));
    QPLanteles.setObjectName(QStringLiteral("QPLanteles"));
    QPLanteles.setSessionName(QStringLiteral("MiSesion"));
    construir();
    FormCreate();
    show();
    // The frame is known only once the window is shown: place it again by its outer width.
    situar();
}

// Places the window 100 pixels from the right edge of the primary screen and 50 from its top. The
// outer width includes the frame only once the window is shown.
void TFFiltro::situar()
{
    if (QScreen* pantalla = QGuiApplication::primaryScreen())
        move(pantalla->geometry().width() - frameGeometry().width() - 100, 50);
}

// The grid's model is built over QPLanteles, so the grid is detached from it before the query
// closes.
TFFiltro::~TFFiltro()
{
    if (DBGrid1)
        DBGrid1->setModel(nullptr);
    QPLanteles.close();
}

// ---------------------------------------------------------------------------
// Layout

void TFFiltro::construir()
{
    setWindowTitle(QStringLiteral("Filtro"));
    setFont(tahoma(11));
    // This client size gives the expanded outer height kAltoExpandido once the frame is added;
    // Panel3Click depends on that.
    setFixedSize(kAnchoCliente, kAltoCliente);
    setWindowOpacity(1.0);

    // Top strip.
    Panel3 = nombrar(new TiraClic(this), "Panel3");
    Panel3->setText(QStringLiteral("contraer"));
    Panel3->setAlignment(Qt::AlignCenter);
    colorFondo(Panel3, QColor(166, 202, 240), QColor(128, 128, 128));
    connect(Panel3, &TiraClic::clicked, this, &TFFiltro::Panel3Click);

    // Page control with its three tabs.
    PageControl1 = nombrar(new QTabWidget(this), "PageControl1");
    PageControl1->setGeometry(-4, 15, 427, 325);
    TabSheet1 = nombrar(new QWidget, "TabSheet1");
    Filtro = nombrar(new QWidget, "Filtro");
    Nerds = nombrar(new QWidget, "Nerds");
    PageControl1->addTab(TabSheet1, QStringLiteral("Bases de Datos"));
    PageControl1->addTab(Filtro, QStringLiteral("Filtro"));
    PageControl1->addTab(Nerds, QStringLiteral("Nerds"));
    PageControl1->setCurrentIndex(0);

    // "Bases de Datos".
    Label2 = nombrar(new QLabel(QStringLiteral("Default"), TabSheet1), "Label2");
    Label2->move(8, 8);
    Edit2 = nombrar(new QLineEdit(QStringLiteral("UVHG"), TabSheet1), "Edit2");
    Edit2->setGeometry(8, 27, 47, 21);
    Button1 = nombrar(new QPushButton(QStringLiteral("..."), TabSheet1), "Button1");
    Button1->setGeometry(65, 27, 26, 21);
    connect(Button1, &QPushButton::clicked, this, &TFFiltro::Button1Click);
    Edit1 = nombrar(new QLineEdit(TabSheet1), "Edit1");
    Edit1->setGeometry(97, 27, 319, 21);
    DBGrid1 = nombrar(new QTableView(TabSheet1), "DBGrid1");
    DBGrid1->setGeometry(3, 54, 413, 219);
    DBGrid1->setFont(tahoma(9));
    DBGrid1->horizontalHeader()->setFont(tahoma(11));
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(15);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->setShowGrid(false);  // the painter draws the lines between columns only
    DBGrid1->setWordWrap(false);
    DBGrid1->setItemDelegate(new PintorPlanteles(DBGrid1));
    // The model is given a pointer to QPLanteles, so whatever the catalogue query opens is what
    // the grid shows.
    m_modelo = new DataSetModel(&QPLanteles, this);
    DBGrid1->setModel(m_modelo);

    // "Filtro".
    GroupBox2 = nombrar(new QGroupBox(QStringLiteral("Periodo"), Filtro), "GroupBox2");
    GroupBox2->setGeometry(11, 2, 396, 118);
    Label3 = nombrar(new QLabel(QStringLiteral("Desde"), GroupBox2), "Label3");
    Label3->move(123, 11);
    DateTimePicker1 = nombrar(new QDateTimeEdit(GroupBox2), "DateTimePicker1");
    DateTimePicker1->setGeometry(122, 24, 95, 21);
    Label4 = nombrar(new QLabel(QStringLiteral("Hasta"), GroupBox2), "Label4");
    Label4->move(272, 11);
    DateTimePicker2 = nombrar(new QDateTimeEdit(GroupBox2), "DateTimePicker2");
    DateTimePicker2->setGeometry(272, 24, 103, 21);
    // The display format uses the regional separator as it stands at construction time.
    for (QDateTimeEdit* p : {DateTimePicker1, DateTimePicker2}) {
        p->setCalendarPopup(true);
        p->setDisplayFormat(formatoPicker());
    }
    CheckBox1 = nombrar(new QCheckBox(QStringLiteral("Inscritos"), GroupBox2), "CheckBox1");
    CheckBox1->setGeometry(19, 57, 81, 17);
    // The box is ticked before its handler is connected, so this initial tick does not run
    // CheckBox1Click.
    CheckBox1->setChecked(true);
    CheckBox2 = nombrar(new QCheckBox(QStringLiteral("Acreditados"), GroupBox2), "CheckBox2");
    CheckBox2->setGeometry(19, 75, 81, 17);
    CheckBox3 = nombrar(new QCheckBox(QStringLiteral("Atendidos"), GroupBox2), "CheckBox3");
    CheckBox3->setGeometry(19, 93, 81, 17);
    // A tick changed by code runs the handler as a click does, so they cascade.
    connect(CheckBox1, &QCheckBox::toggled, this, &TFFiltro::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TFFiltro::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TFFiltro::CheckBox3Click);

    // The period picture: the band, its end lines over its edges, then the bars.
    const QColor verde(192, 220, 192), teal(0, 128, 128), plata(192, 192, 192);
    auto forma = [this](const char* nombre, const QColor& c, bool redonda, const QRect& r, bool visible) {
        auto* f = nombrar(new Forma(c, redonda, GroupBox2), nombre);
        f->setGeometry(r);
        f->setVisible(visible);
        f->raise();
        return f;
    };
    // The initial visibility, bars 1 and 2 shown and bars 3 and 4 hidden, is the one
    // mostrarlineascurso gives for Inscritos alone.
    Shapeback1 = forma("Shapeback1", verde, false, QRect(171, 50, 146, 60), true);
    Shapeback2 = forma("Shapeback2", teal, false, QRect(166, 50, 6, 60), true);
    Shapeback3 = forma("Shapeback3", teal, false, QRect(316, 50, 6, 60), true);
    Shapecurso1 = forma("Shapecurso1", plata, true, QRect(192, 55, 96, 10), true);
    Shapecurso2 = forma("Shapecurso2", plata, true, QRect(192, 68, 145, 10), true);
    Shapecurso3 = forma("Shapecurso3", plata, true, QRect(143, 81, 145, 10), false);
    Shapecurso4 = forma("Shapecurso4", plata, true, QRect(143, 94, 194, 10), false);

    Label5 = nombrar(new QLabel(QStringLiteral("Autorizaciones"), Filtro), "Label5");
    Label5->move(16, 125);
    Label6 = nombrar(new QLabel(QStringLiteral("Alumno"), Filtro), "Label6");
    Label6->move(138, 125);
    CheckListBox1 = nuevaListaMarcas(Filtro, "CheckListBox1", QRect(11, 138, 117, 64));
    llenarLista(CheckListBox1, {QStringLiteral("APARTADO"), QStringLiteral("ACTIVO"), QStringLiteral("TERMINADO"),
                                QStringLiteral("CANCELADO")});
    CheckListBox2 = nuevaListaMarcas(Filtro, "CheckListBox2", QRect(134, 138, 127, 64));
    llenarLista(CheckListBox2, {QStringLiteral("ACREDITADO"), QStringLiteral("NO ACREDITADO"), QStringLiteral("BAJA"),
                                QStringLiteral("CURSO")});

    RadioGroup1 = nombrar(new QGroupBox(QStringLiteral("Calcular la edad basada en"), Filtro), "RadioGroup1");
    RadioGroup1->setGeometry(264, 132, 143, 71);
    // Button ids 0, 1 and 2 are the values of AjustesFiltro::edadBase.
    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    const QStringList edades{QStringLiteral("Inicio del curso"), QStringLiteral("Termino del curso"), QStringLiteral("Hoy")};
    for (int i = 0; i < edades.size(); ++i) {
        auto* rb = new QRadioButton(edades[i], RadioGroup1);
        rb->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        rb->setGeometry(8, 15 + i * 17, 130, 17);
        RadioGroup1Items->addButton(rb, i);
    }
    RadioGroup1Items->button(0)->setChecked(true);

    auto grupoCampus = [this](const char* nombre, const QString& titulo, int izquierda, QRadioButton*& cualquiera,
                              const char* nCualquiera, QRadioButton*& elegir, const char* nElegir, QListWidget*& lista,
                              const char* nLista) {
        auto* g = nombrar(new QGroupBox(titulo, Filtro), nombre);
        g->setGeometry(izquierda, 209, 190, 82);
        cualquiera = nombrar(new QRadioButton(QStringLiteral("Cualquiera"), g), nCualquiera);
        cualquiera->setGeometry(8, 24, 72, 17);
        cualquiera->setChecked(true);
        elegir = nombrar(new QRadioButton(QStringLiteral("Elegir:"), g), nElegir);
        elegir->setGeometry(8, 47, 56, 17);
        lista = nuevaListaMarcas(g, nLista, QRect(95, 7, 94, 73));
        lista->setFrameShape(QFrame::NoFrame);
        lista->setEnabled(false);
        // These placeholder items stay until CargarOrigenDestino clears them; it refills the lists
        // only when the catalogue is open.
        QStringList marcadores;
        for (int i = 1; i <= 7; ++i)
            marcadores << QStringLiteral("plantel %1").arg(i);
        llenarLista(lista, marcadores);
        return g;
    };
    GroupBox1 = grupoCampus("GroupBox1", QStringLiteral("Origen"), 11, RadioButton1, "RadioButton1", RadioButton2,
                            "RadioButton2", CheckListBoxOrigen, "CheckListBoxOrigen");
    GroupBox3 = grupoCampus("GroupBox3", QStringLiteral("Destino"), 217, RadioButton3, "RadioButton3", RadioButton4,
                            "RadioButton4", CheckListBoxDestino, "CheckListBoxDestino");
    // These connect to clicked rather than toggled, so only user clicks enable or disable the
    // campus lists.
    connect(RadioButton1, &QRadioButton::clicked, this, &TFFiltro::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TFFiltro::RadioButton2Click);
    connect(RadioButton3, &QRadioButton::clicked, this, &TFFiltro::RadioButton3Click);
    connect(RadioButton4, &QRadioButton::clicked, this, &TFFiltro::RadioButton4Click);

    // "Nerds".
    auto* nerdsLayout = new QVBoxLayout(Nerds);
    nerdsLayout->setContentsMargins(0, 0, 0, 0);
    nerdsLayout->setSpacing(0);
    Panel4 = nombrar(new QFrame(Nerds), "Panel4");
    Panel4->setFixedHeight(41);
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Raised);
    nerdsLayout->addWidget(Panel4);
    BitBtn2 = nombrar(new QPushButton(QStringLiteral("Generar código"), Panel4), "BitBtn2");
    BitBtn2->setGeometry(16, 6, 89, 22);
    connect(BitBtn2, &QPushButton::clicked, this, &TFFiltro::BitBtn2Click);
    CheckBox4 = nombrar(new QCheckBox(QStringLiteral("Editar"), Panel4), "CheckBox4");
    CheckBox4->setGeometry(240, 8, 49, 17);
    connect(CheckBox4, &QCheckBox::clicked, this, &TFFiltro::CheckBox4Click);
    BitBtn1 = nombrar(new QPushButton(QStringLiteral("filtrar desde codigo"), Panel4), "BitBtn1");
    BitBtn1->setGeometry(295, 6, 110, 22);
    BitBtn1->setEnabled(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TFFiltro::BitBtn1Click);
    RichEdit1 = nombrar(new QPlainTextEdit(Nerds), "RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(tahoma(11));
    nerdsLayout->addWidget(RichEdit1, 1);
    m_resaltador = new ResaltadorSQL(RichEdit1->document());

    // Bottom bars.
    Panel2 = nombrar(new QFrame(this), "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Button2 = nombrar(new QPushButton(QStringLiteral("filtrar"), Panel2), "Button2");
    Button2->setGeometry(342, 3, 81, 22);
    connect(Button2, &QPushButton::clicked, this, &TFFiltro::Button2Click);
    Panel1 = nombrar(new TiraClic(this), "Panel1");
    colorFondo(Panel1, QColor(192, 192, 192));
    connect(Panel1, &TiraClic::clicked, this, &TFFiltro::Panel1Click);
    Label7 = nombrar(new TiraClic(Panel1), "Label7");
    Label7->setGeometry(8, 3, 370, 10);
    Label7->setFont(tahoma(8));
    QPalette pb = Label7->palette();
    pb.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Label7->setPalette(pb);
    Label7->setText(kBannerFiltro);
    connect(Label7, &TiraClic::clicked, this, &TFFiltro::Label7Click);

    // Places the strips right away; resizeEvent ignores its argument.
    resizeEvent(nullptr);
}

void TFFiltro::resizeEvent(QResizeEvent*)
{
    // Panel3 is aligned to the top; Panel1 to the bottom with Panel2 above it.
    const int w = width(), h = height();
    // Returns while the strips do not exist yet, as when a resize arrives before construir() has
    // created them.
    if (!Panel3)
        return;
    Panel3->setGeometry(0, 0, w, 15);
    Panel1->setGeometry(0, h - 16, w, 16);
    // Panel1 takes the bottom 16 pixels and Panel2 the 28 pixels above it.
    Panel2->setGeometry(0, h - 16 - 28, w, 28);
    Panel3->raise();  // the strip stays reachable when the window is collapsed
}

// ---------------------------------------------------------------------------
// Creation sequence and configuration

QString TFFiltro::rutaConfiguracion() const
{
    return QDir::toNativeSeparators(QDir(m_programDir).filePath(QStringLiteral("velt.ini")));
}

void TFFiltro::FormCreate()
{
    guarded(this, [this] {
        // All three configuration globals are cleared first, so a missing or partial ini leaves
        // them empty rather than stale.
        G_ArchivoIni.clear();
        G_PathDBServidor.clear();
        G_ClaveCorta.clear();
        const QString ruta = rutaConfiguracion();
        // When the file is missing this message appears, and then leerIni shows a second one of
        // its own.
        if (QFileInfo(ruta).isFile())
            G_ArchivoIni = ruta;
        else
            ui().message(this, QStringLiteral(" no se encuentra el archivo de configuración.\n") + ruta);
        leerIni();

        situar();

        const QDateTime ahora = fechas::ahora();
        DateTimePicker1->setDateTime(fechas::unMesAntes(ahora));
        DateTimePicker2->setDateTime(ahora);
        G_SQL.clear();
        for (int i = 0; i < 3; ++i)
            CheckListBox1->item(i)->setCheckState(Qt::Checked);
        for (int i = 0; i < CheckListBox2->count(); ++i)
            CheckListBox2->item(i)->setCheckState(Qt::Checked);

        // The session's working directories are both set to the program directory.
        Session1.setNetFileDir(m_programDir);
        Session1.setPrivateDir(m_programDir);
        Session1.open();
        // The table password: the environment, else velt.ini; a table whose
        // password is still unknown makes the session ask the user once.
        QString password = qEnvironmentVariable("CRIBANEL_TABLE_PASSWORD");
        if (password.isEmpty())
            password = m_passwordIni;
        if (!password.isEmpty())
            Session1.addPassword(password);
        Session1.setPasswordProvider([this](const QString& tabla) { return pedirPassword(tabla); });

        // Without a configured short code the catalogue is not loaded, and the grid and campus
        // lists stay as construir() left them.
        if (G_ClaveCorta.isEmpty())
            return;
        m_archivoDialogo = G_PathDBServidor;
        Edit1->setText(G_PathDBServidor);
        Edit2->setText(G_ClaveCorta);
        // The catalogue database is the directory part of the configured path. For example,
        // "D:\datos\Servidor\x.db" gives "D:\datos\Servidor\".
        CargarPlanteles(directorioDe(Edit1->text()));
        CargarOrigenDestino();
        // Throws when the catalogue failed to open. CargarPlanteles has already shown its own
        // warning by then.
        buscarPlantelDefault();
    });
}

void TFFiltro::leerIni()
{
    if (G_ArchivoIni.isEmpty() || !QFileInfo(G_ArchivoIni).isFile()) {
        ui().message(this, QStringLiteral("No se encuentra el archivo ini en :\n") + G_ArchivoIni);
        return;
    }
    // All three values are read from section "conf11".
    const ArchivoIni ini = ArchivoIni::leer(G_ArchivoIni);
    G_PathDBServidor = ini.leerTexto(QStringLiteral("conf11"), QStringLiteral("pathdbServidor"));
    G_ClaveCorta = ini.leerTexto(QStringLiteral("conf11"), QStringLiteral("clavecorta"));
    m_passwordIni = ini.leerTexto(QStringLiteral("conf11"), QStringLiteral("passwordTablas"));
}

QString TFFiltro::pedirPassword(const QString& tabla)
{
    // Masked input; the session keeps the password in memory once a table
    // opens with it, so the user is asked once. It is never shown or logged.
    return ui().password(this, QStringLiteral("La tabla \"%1\" está protegida con contraseña.\nEscriba la contraseña de las tablas:")
                                   .arg(QDir::toNativeSeparators(tabla)));
}

// ---------------------------------------------------------------------------
// Campus catalogue

void TFFiltro::Button1Click()
{
    guarded(this, [this] {
        // Cancelling the dialog changes nothing. A chosen file becomes the starting point of the
        // next dialog, then the same three loading steps as in FormCreate run.
        const QString elegido = ui().openFile(this, m_archivoDialogo);
        if (elegido.isEmpty())
            return;
        m_archivoDialogo = elegido;
        Edit1->setText(elegido);
        CargarPlanteles(directorioDe(Edit1->text()));
        CargarOrigenDestino();
        buscarPlantelDefault();
    });
}

void TFFiltro::CargarPlanteles(const QString& V_DirPlanteles)
{
    // Every load empties the campus selection, whatever its outcome.
    DBGrid1->clearSelection();
    try {
        if (QPLanteles.isOpen())
            QPLanteles.close();
        DBGrid1->clearSelection();
        QPLanteles.setDatabaseName(V_DirPlanteles);
        // consultaCatalogo throws for an unusable default code, and that is reported through the
        // catch below like an open failure.
        QPLanteles.setSql(consultaCatalogo(Edit2->text()));
        QPLanteles.open();
        // The student query is pointed at the same database directory, so its "<code>\<table>"
        // paths resolve beside the catalogue. When the open fails it is not re-pointed.
        Query& alumnos = m_host.QAlumnos();
        if (alumnos.isOpen())
            alumnos.close();
        alumnos.setSessionName(QStringLiteral("MiSesion"));
        alumnos.setDatabaseName(QPLanteles.databaseName());
    } catch (const std::exception& e) {
        // Engine errors (Error) are labelled with kTipoErrorBD; any other exception is labelled
        // "Exception" and shows its what() text.
        const auto* propio = dynamic_cast<const Error*>(&e);
        const QString tipo = propio ? kTipoErrorBD : QStringLiteral("Exception");
        const QString mensaje = propio ? propio->message() : QString::fromLocal8Bit(e.what());
        ui().warning(this, tipo + QLatin1Char('\n') + QStringLiteral(" Ocurrio un error al tratar de abrir planteles en ")
                               + V_DirPlanteles + QLatin1Char('\n') + mensaje);
    }
    DBGrid1->clearSelection();
}

void TFFiltro::CargarOrigenDestino()
{
    // Clearing both lists before the open check leaves them empty, not stale, after a failed load.
    CheckListBoxOrigen->clear();
    CheckListBoxDestino->clear();
    if (!QPLanteles.isOpen())
        return;
    QStringList claves;
    QPLanteles.first();
    while (!QPLanteles.eof()) {
        // The lists take the catalogue's Clave column, while the campus selection later reads
        // ClaveCorta.
        claves << QPLanteles.asString(QStringLiteral("clave"));
        QPLanteles.next();
    }
    llenarLista(CheckListBoxOrigen, claves);
    llenarLista(CheckListBoxDestino, claves);
    // The walk leaves the catalogue, and the grid, on the last row.
    if (QPLanteles.rowCount() > 0)
        QPLanteles.moveTo(QPLanteles.rowCount() - 1);
    mostrarFilaActual();
}

void TFFiltro::buscarPlantelDefault()
{
    if (!QPLanteles.isOpen())
        throw Error(QStringLiteral("No se puede buscar el plantel predeterminado: el catálogo de planteles no está abierto."));
    // locate moves the catalogue's current row to the default short code; mostrarFilaActual then
    // moves the grid cursor there.
    QPLanteles.locate(QStringLiteral("ClaveCorta"), Edit2->text());
    mostrarFilaActual();
}

void TFFiltro::mostrarFilaActual()
{
    // The grid's cursor follows the catalogue's current row; it does not select it.
    const int filas = QPLanteles.isOpen() ? QPLanteles.rowCount() : 0;
    if (filas == 0 || !DBGrid1->model())
        return;
    // Clamps the current record number into the valid rows before building the index.
    const int fila = qBound(0, QPLanteles.recNo(), filas - 1);
    const QModelIndex idx = DBGrid1->model()->index(fila, 0);
    // NoUpdate moves the cursor without touching the selection, because the selection is the
    // user's campus choice.
    DBGrid1->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    DBGrid1->scrollTo(idx);
}

QList<int> TFFiltro::filasSeleccionadas() const
{
    QList<int> filas;
    if (!DBGrid1->selectionModel())
        return filas;
    for (const QModelIndex& i : DBGrid1->selectionModel()->selectedRows())
        filas << i.row();
    // Sorting and removing duplicates gives each selected row once, ascending, which is catalogue
    // order.
    std::sort(filas.begin(), filas.end());
    filas.erase(std::unique(filas.begin(), filas.end()), filas.end());
    return filas;
}

// ---------------------------------------------------------------------------
// Query text

AjustesFiltro TFFiltro::ajustes() const
{
    AjustesFiltro a;
    a.desde = DateTimePicker1->dateTime().date();
    a.hasta = DateTimePicker2->dateTime().date();
    a.hoy = fechas::ahora().date();
    a.separador = fechas::separador();
    a.inscritos = CheckBox1->isChecked();
    a.acreditados = CheckBox2->isChecked();
    a.atendidos = CheckBox3->isChecked();
    // checkedId() is -1 when no button is checked; that case maps to 0, the start of the course.
    a.edadBase = qMax(0, RadioGroup1Items->checkedId());
    a.estados = elementos(CheckListBox1);
    a.status = elementos(CheckListBox2);
    a.origenElegir = RadioButton2->isChecked();
    a.origen = elementos(CheckListBoxOrigen);
    a.destinoElegir = RadioButton4->isChecked();
    a.destino = elementos(CheckListBoxDestino);
    return a;
}

void TFFiltro::Button2Click()
{
    guarded(this, [this] {
        // EjecutarFiltro runs whatever G_SQL holds afterwards; when it is empty, it shows
        // kMsgSinCodigo.
        GenerarSQLPlanteles();
        EjecutarFiltro(G_SQL);
    });
}

void TFFiltro::GenerarSQLPlanteles()
{
    QStringList claves;
    for (const int fila : filasSeleccionadas()) {
        // Each selected row is visited through the catalogue, so the catalogue ends on the last
        // selected row, and mostrarFilaActual moves the grid cursor to it.
        QPLanteles.gotoBookmark(fila);
        claves << QPLanteles.asString(QStringLiteral("ClaveCorta"));
    }
    if (!claves.isEmpty())
        mostrarFilaActual();
    QStringList mensajes;
    const bool hubo = cribanel::GenerarSQLPlanteles(ajustes(), claves, QPLanteles.isOpen(), G_SQL, G_paramTitulo, mensajes);
    for (const QString& m : std::as_const(mensajes))
        ui().message(this, m);
    if (!hubo)
        PageControl1->setCurrentIndex(0);
}

void TFFiltro::FiltroBasico(const QString& L_ClaveCorta)
{
    // Appends to G_SQL instead of replacing it, and sets the title only when the code is accepted.
    const QString msg = cribanel::FiltroBasico(ajustes(), L_ClaveCorta, QPLanteles.isOpen(), G_SQL, G_paramTitulo);
    if (!msg.isEmpty())
        ui().message(this, msg);
}

void TFFiltro::EjecutarFiltro(const QStringList& V_SQL)
{
    if (G_SQL.isEmpty()) {
        ui().message(this, kMsgSinCodigo);
        return;
    }
    m_host.setCaption(G_paramTitulo);
    // Joining and splitting again gives one entry per line even when an element holds line breaks.
    // For example, ["a\nb", "c"] becomes ["a", "b", "c"].
    m_host.setCodigo(V_SQL.join(QLatin1Char('\n')).split(QLatin1Char('\n')));
    // Errors that AbrirQuery throws pass through to the caller; BitBtn1Click catches Error to
    // select the place it names.
    m_host.AbrirQuery();
}

// ---------------------------------------------------------------------------
// Period boxes

void TFFiltro::CheckBox1Click()
{
    guarded(this, [this] {
        // Atendidos needs both other boxes: unticking Inscritos or Acreditados unticks it. Because
        // setChecked emits toggled, this runs CheckBox3Click, which finds the box unticked and
        // only redraws.
        if (!CheckBox1->isChecked())
            CheckBox3->setChecked(false);
        mostrarlineascurso();
    });
}

void TFFiltro::CheckBox2Click()
{
    guarded(this, [this] {
        if (!CheckBox2->isChecked())
            CheckBox3->setChecked(false);
        mostrarlineascurso();
    });
}

void TFFiltro::CheckBox3Click()
{
    guarded(this, [this] {
        // Ticking Atendidos ticks both other boxes. Their handlers then run and find them ticked,
        // and a box already in the requested state emits nothing, so the cascade stops.
        if (CheckBox3->isChecked()) {
            CheckBox1->setChecked(true);
            CheckBox2->setChecked(true);
        }
        mostrarlineascurso();
    });
}

void TFFiltro::mostrarlineascurso()
{
    // Hides all bars, then shows them by box. Acreditados alone shows bars 1 and 3; adding
    // Atendidos also shows bar 4.
    Shapecurso1->hide();
    Shapecurso2->hide();
    Shapecurso3->hide();
    Shapecurso4->hide();
    if (CheckBox1->isChecked()) {
        Shapecurso1->show();
        Shapecurso2->show();
    }
    if (CheckBox2->isChecked()) {
        Shapecurso1->show();
        Shapecurso3->show();
    }
    if (CheckBox3->isChecked())
        Shapecurso4->show();
}

// ---------------------------------------------------------------------------
// Origin and destination

void TFFiltro::RadioButton1Click() { guarded(this, [this] { CheckListBoxOrigen->setEnabled(false); }); }
void TFFiltro::RadioButton2Click() { guarded(this, [this] { CheckListBoxOrigen->setEnabled(true); }); }
void TFFiltro::RadioButton3Click() { guarded(this, [this] { CheckListBoxDestino->setEnabled(false); }); }
void TFFiltro::RadioButton4Click() { guarded(this, [this] { CheckListBoxDestino->setEnabled(true); }); }

// ---------------------------------------------------------------------------
// Collapse, banner

void TFFiltro::Panel3Click()
{
    guarded(this, [this] {
        const int exterior = frameGeometry().height();
        const int marco = exterior - height();
        // Only an outer height exactly equal to kAltoExpandido collapses; any other height
        // expands. With a 30-pixel frame, collapsing sets the client height to 15. qMax keeps the
        // height at 1 or more when the frame is taller than kAltoContraido.
        const bool contraer = exterior == kAltoExpandido;
        const int nuevoExterior = contraer ? kAltoContraido : kAltoExpandido;
        setFixedSize(width(), qMax(1, nuevoExterior - marco));
        Panel3->setText(contraer ? QStringLiteral("expandir") : QStringLiteral("contraer"));
        // The collapsed window is drawn at 200/255 opacity and the expanded one fully opaque.
        setWindowOpacity(contraer ? 200 / 255.0 : 1.0);
    });
}

void TFFiltro::Label7Click() { guarded(this, [this] { m_host.showAboutBox(); }); }
void TFFiltro::Panel1Click() { guarded(this, [this] { m_host.showAboutBox(); }); }

// ---------------------------------------------------------------------------
// "Nerds"

void TFFiltro::CheckBox4Click()
{
    guarded(this, [this] {
        const bool editar = CheckBox4->isChecked();
        RichEdit1->setReadOnly(!editar);
        // "filtrar desde codigo" is usable only while the editor accepts edits.
        BitBtn1->setEnabled(editar);
    });
}

void TFFiltro::BitBtn2Click()
{
    guarded(this, [this] {
        GenerarSQLPlanteles();
        RichEdit1->clear();
        // Shows the text that G_SQL now holds, one element per line.
        RichEdit1->setPlainText(G_SQL.join(QLatin1Char('\n')));
    });
}

void TFFiltro::BitBtn1Click()
{
    guarded(this, [this] {
        const QStringList lineas = lineasDe(RichEdit1->toPlainText());
        // G_SQL must hold the editor's lines, because EjecutarFiltro checks G_SQL for emptiness.
        // An empty editor therefore gives kMsgSinCodigo.
        G_SQL = lineas;
        G_paramTitulo = QStringLiteral("Personalizado");
        try {
            EjecutarFiltro(lineas);
        } catch (const Error& e) {
            // The engine's message, then the place it names, selected in the editor.
            ui().error(this, e.message());
            // The engine's line and column are taken as 1-based, matching seleccionarEnEditor.
            seleccionarEnEditor(e.line(), e.column());
        }
    });
}

// Selects the word that starts at the given place. On the line "Select Foo", column 8 selects
// "Foo". A non-word character is selected alone, and a column past the line's end leaves an empty
// selection at its end.
void TFFiltro::seleccionarEnEditor(int linea, int columna)
{
    if (linea < 1)
        return;
    QTextDocument* doc = RichEdit1->document();
    const QTextBlock bloque = doc->findBlockByNumber(linea - 1);
    if (!bloque.isValid())
        return;
    const QString texto = bloque.text();
    const int inicio = qBound(0, columna - 1, int(texto.size()));
    int fin = inicio;
    auto dePalabra = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (fin < texto.size() && dePalabra(texto.at(fin)))
        ++fin;
    if (fin == inicio)
        fin = inicio < texto.size() ? inicio + 1 : inicio;
    QTextCursor cursor(doc);
    cursor.setPosition(bloque.position() + inicio);
    cursor.setPosition(bloque.position() + fin, QTextCursor::KeepAnchor);
    RichEdit1->setTextCursor(cursor);
    RichEdit1->ensureCursorVisible();
    // Switches to the "Nerds" tab so that the selection can be seen.
    PageControl1->setCurrentWidget(Nerds);
    RichEdit1->setFocus();
}

}  // namespace cribanel
