// The main window: creation, layout, the help text, the About box and AbrirQuery.
#include "app/tfaboutbox.h"
#include "app/tfbase.h"
#include "common/recordingui.h"
#include "engine/query.h"
#include "engine/session.h"
#include "engine/types.h"
#include "grid/datagrid.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace cribanel;

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formCreate();
    void tabs_data();
    void tabs();
    void panelButtons();
    void commandsFollowActiveTab_data();
    void commandsFollowActiveTab();
    void panel1Resize_data();
    void panel1Resize();
    void helpText();
    void summaryGrids();

    void aboutTexts();
    void aboutSameInstance();
    void aboutEscapeDoesNotClose();

    void abrirQueryNoRows();
    void abrirQueryFails_data();
    void abrirQueryFails();

private:
    // Skips the calling test when initTestCase generated no database, which shows as an empty
    // m_dbDir.
    void requireDatabase();
    QStringList columnCaptions(const DataGrid* grid) const;

    // Holds the generated database and the session's folders for the whole run.
    QTemporaryDir m_tmp;
    QString m_dbDir;
    QString m_password;
    // Opened once in initTestCase and closed in cleanupTestCase. The query tests reach it through
    // the name "MiSesion" set on QAlumnos.
    std::unique_ptr<Session> m_session;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // A small generated database for the query tests.
    const QString tool = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
    // Returning without QSKIP leaves m_dbDir empty. Only the query tests skip then, and the layout
    // and About tests still run.
    if (!QFile::exists(tool))
        return;  // the query tests skip, saying so
    m_dbDir = m_tmp.filePath(QStringLiteral("db"));
    QProcess p;
    p.start(tool, {m_dbDir, QStringLiteral("--campuses"), QStringLiteral("1"), QStringLiteral("--enrolments"), QStringLiteral("40"),
                   QStringLiteral("--today"), QStringLiteral("2018-12-31")});
    // A tool that has not finished within 60 seconds, or that exits with a code other than 0,
    // fails the whole setup.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile pw(m_dbDir + QStringLiteral("/.password"));
    QVERIFY(pw.open(QIODevice::ReadOnly));
    // The tool leaves the password in .password inside the database folder. trimmed() drops any
    // trailing newline before the password is given to the session.
    m_password = QString::fromUtf8(pw.readAll()).trimmed();

    m_session = std::make_unique<Session>(QStringLiteral("MiSesion"));
    m_session->setNetFileDir(m_tmp.path());
    m_session->setPrivateDir(m_tmp.path());
    m_session->open();
    m_session->addPassword(m_password);
}

void TestMainWindow::cleanupTestCase()
{
    // The session is null when make-demo-db was missing, since setup returned before creating it.
    if (m_session)
        m_session->close();
}

void TestMainWindow::requireDatabase()
{
    if (m_dbDir.isEmpty())
        QSKIP("make-demo-db is not built: no database for the query tests");
}

QStringList TestMainWindow::columnCaptions(const DataGrid* grid) const
{
    QStringList out;
    for (int i = 0; i < grid->columnCount(); ++i)
        out << grid->columnCaption(i);
    return out;
}

void TestMainWindow::formCreate()
{
    TFBase w;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QCOMPARE(w.pos(), QPoint(2, 20));
    // Example: on a 1920x1080 screen the window must measure 1919x1060, that is one pixel narrower
    // and 20 pixels shorter than the screen.
    QCOMPARE(w.size(), QSize(screen.width() - 1, screen.height() - 20));
    QCOMPARE(w.windowTitle(), QStringLiteral("Cribanel"));
    QCOMPARE(w.minimumWidth(), 500);
    QCOMPARE(w.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(w.font().pointSize(), 8);

    // Narrower than 500 is refused.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A width of 300 is clamped to minimumWidth, so the window stays 500 wide. The height is not
    // checked.
    w.resize(300, 400);
    QCOMPARE(w.width(), 500);

    QVERIFY(w.ProgressBar1->isHidden());
    QCOMPARE(w.ProgressBar1->height(), 17);
    QCOMPARE(w.Panel1->height(), 49);
    QCOMPARE(w.Panel1->width(), w.width());
    QCOMPARE(w.PageControl1->currentIndex(), 0);
    QVERIFY(w.Memo1->toPlainText().isEmpty());
    // Before any query runs, QAlumnos is closed and the main grid has no columns.
    QVERIFY(!w.QAlumnos().isOpen());
    QCOMPARE(w.cxGrid1->columnCount(), 0);
}

// Columns are the page index, its object name, tab caption, visibility and grid name. An empty
// grid name marks the pages without a grid.
void TestMainWindow::tabs_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("grid");
    QTest::newRow("0") << 0 << "TabSheet2" << "Alumnos" << true << "cxGrid1";
    QTest::newRow("1") << 1 << "TabSheet3" << "Autorizaciones" << true << "cxGrid2";
    QTest::newRow("2") << 2 << "TabSheet5" << "Servicios" << true << "cxGrid3";
    // Resumen is hidden but keeps index 3, so the later pages keep indexes 4 to 6.
    QTest::newRow("3 hidden") << 3 << "TabSheet4" << "Resumen" << false << "cxGrid4";
    QTest::newRow("4") << 4 << "TabSheet6" << "Edad y Escolaridad" << true << "cxGrid5";
    QTest::newRow("5") << 5 << "TabSheet1" << "Codigo" << true << "";
    QTest::newRow("6") << 6 << "TabSheet7" << "?" << true << "";
}

void TestMainWindow::tabs()
{
    QFETCH(int, index);
    QFETCH(QString, sheet);
    QFETCH(QString, caption);
    QFETCH(bool, visible);
    QFETCH(QString, grid);
    TFBase w;
    QCOMPARE(w.PageControl1->count(), 7);
    QCOMPARE(w.PageControl1->widget(index)->objectName(), sheet);
    QCOMPARE(w.PageControl1->tabText(index), caption);
    QCOMPARE(w.PageControl1->isTabVisible(index), visible);
    // gridOfPage gives null for pages that have no grid, which the empty grid name expects.
    DataGrid* g = w.gridOfPage(index);
    if (grid.isEmpty()) {
        QVERIFY(!g);
    } else {
        QVERIFY(g);
        QCOMPARE(g->objectName(), grid);
        QVERIFY(w.PageControl1->widget(index)->isAncestorOf(g));
        // Each grid must sit inside its own page and share PopGrid as its context menu.
        QCOMPARE(g->contextMenu(), w.PopGrid);
    }
    // Choosing the page keeps its index although the tab before it is hidden.
    w.PageControl1->setCurrentIndex(index);
    // For the hidden tab, the current index after choosing it is not checked.
    if (visible)
        QCOMPARE(w.PageControl1->currentIndex(), index);
}

void TestMainWindow::panelButtons()
{
    TFBase w;
    QCOMPARE(w.SpeedButton4->geometry(), QRect(8, 7, 41, 36));
    QCOMPARE(w.SpeedButton4->toolTip(), QStringLiteral("Filtrar <SQL>"));
    // Icon-only means either an empty text or the icon-only style. The icon itself must be
    // present.
    QVERIFY(w.SpeedButton4->text().isEmpty() || w.SpeedButton4->toolButtonStyle() == Qt::ToolButtonIconOnly);
    QVERIFY(!w.SpeedButton4->icon().isNull());
    QCOMPARE(w.SpeedButton3->geometry(), QRect(55, 7, 38, 36));
    QCOMPARE(w.SpeedButton3->toolTip(), QStringLiteral("Resumir"));
    QVERIFY(!w.SpeedButton3->icon().isNull());
    QCOMPARE(w.BitBtn1->text(), QStringLiteral("Acerca de..."));
    QCOMPARE(w.BitBtn1->size(), QSize(73, 35));
    QCOMPARE(w.BitBtn1->y(), 8);

    QCOMPARE(w.ListaICO16.size(), 3);
    for (QToolButton* b : {w.ToolButton1, w.ToolButton2, w.ToolButton3}) {
        QVERIFY(!b->icon().isNull());
        QVERIFY(b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly);
    }
    QCOMPARE(w.ToolButton1->toolTip(), QStringLiteral("Copiar las filas seleccionadas"));
    QCOMPARE(w.ToolButton2->toolTip(), QStringLiteral("Guardar en un archivo"));
    QCOMPARE(w.ToolButton3->toolTip(), QStringLiteral("Imprimir"));
    QCOMPARE(w.ToolButton2->menu(), w.PopupMenu_guardar);

    // The menus, item by item.
    QStringList guardar;
    for (QAction* a : w.PopupMenu_guardar->actions())
        guardar << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(guardar, QStringList({"Guardarvista1=Guardar vista", "GuardarSeleccin1=Guardar Selección"}));
    QStringList pop;
    for (QAction* a : w.PopGrid->actions())
        pop << (a->menu() ? a->menu()->objectName() : a->objectName()) + QLatin1Char('=') + a->text();
    QCOMPARE(pop, QStringList({"Copiar1=Copiar", "Guardar1=Guardar", "Imprimir1=Imprimir"}));
    QStringList sub;
    // Guardar1 is the submenu reached from the popup. Its own two entries must differ in name and
    // case from the toolbar menu's entries.
    for (QAction* a : w.Guardar1->actions())
        sub << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(sub, QStringList({"Guardarvista2=Guardar vista", "Guardarseleccin2=Guardar selección"}));
}

// The hidden Resumen page, index 3, has no row here.
void TestMainWindow::commandsFollowActiveTab_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("saveAndPrint");
    QTest::newRow("Alumnos") << 0 << true;
    QTest::newRow("Autorizaciones") << 1 << true;
    QTest::newRow("Servicios") << 2 << true;
    QTest::newRow("Edad y Escolaridad") << 4 << true;
    QTest::newRow("Codigo") << 5 << false;
    QTest::newRow("?") << 6 << false;
}

void TestMainWindow::commandsFollowActiveTab()
{
    // Save and print need the grid of the active tab; copy and the summary are
    // always offered (copy does nothing where there is no grid).
    QFETCH(int, page);
    QFETCH(bool, saveAndPrint);
    TFBase w;
    // Only the tab change drives the enabling. No query is run.
    w.PageControl1->setCurrentIndex(page);
    QCOMPARE(w.PageControl1->currentIndex(), page);
    for (QWidget* b : std::initializer_list<QWidget*>{w.ToolButton2, w.ToolButton3})
        QVERIFY2(b->isEnabled() == saveAndPrint, qPrintable(b->objectName()));
    for (QAction* a : {w.Guardarvista1, w.GuardarSeleccin1, w.Guardarvista2, w.Guardarseleccin2, w.Imprimir1})
        QVERIFY2(a->isEnabled() == saveAndPrint, qPrintable(a->objectName()));
    for (QWidget* b : std::initializer_list<QWidget*>{w.SpeedButton3, w.SpeedButton4, w.ToolButton1, w.BitBtn1})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(w.Copiar1->isEnabled());
}

void TestMainWindow::panel1Resize_data()
{
    QTest::addColumn<int>("width");
    // Covers the design width, the minimum width and a wider window.
    QTest::newRow("design width") << 912;
    QTest::newRow("narrowest") << 500;
    QTest::newRow("wide") << 1300;
}

void TestMainWindow::panel1Resize()
{
    QFETCH(int, width);
    TFBase w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(width, 400);
    // QTRY waits for Panel1 to follow the window's new width through the event loop.
    QTRY_COMPARE(w.Panel1->width(), width);
    // Example at 912: x = 912 - 88 = 824. Adding the button's width of 73 gives a right edge at
    // 897, which is 15 pixels from the panel's right edge at 912.
    QCOMPARE(w.BitBtn1->x(), width - 88);
    // Its right edge stays 15 pixels from the panel's.
    QCOMPARE(w.Panel1->width() - (w.BitBtn1->x() + w.BitBtn1->width()), 15);
}

void TestMainWindow::helpText()
{
    // The 14th line is a single space, not empty. An exact comparison means trimming it would
    // fail.
    const QStringList expected = {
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
    TFBase w;
    // Splitting on '\n' keeps empty lines, which is what lets the count reach 23.
    const QStringList lines = w.RichEdit1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 23);
    QCOMPARE(lines, expected);
    QVERIFY(w.RichEdit1->isReadOnly());
    QCOMPARE(w.RichEdit1->font().pointSize(), 8);
    QVERIFY(w.Memo1->isReadOnly());
    QCOMPARE(w.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(w.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestMainWindow::summaryGrids()
{
    TFBase w;
    // The three summary tables are open as soon as the window exists. TablaResumen stays closed,
    // which is why cxGrid4 has no columns.
    QVERIFY(w.TablaAutorizaciones.isOpen());
    QVERIFY(w.TablaServicios.isOpen());
    QVERIFY(w.TablaEdadEscolaridad.isOpen());
    QVERIFY(!w.TablaResumen.isOpen());
    QCOMPARE(w.cxGrid2->dataSet(), &w.TablaAutorizaciones);
    QCOMPARE(w.cxGrid3->dataSet(), &w.TablaServicios);
    QCOMPARE(w.cxGrid4->dataSet(), &w.TablaResumen);
    QCOMPARE(w.cxGrid5->dataSet(), &w.TablaEdadEscolaridad);
    QCOMPARE(w.cxGrid1->dataSet(), &w.QAlumnos());

    // Every field as a column, in the table's order, headed by its name.
    auto names = [](const DataSet& t) {
        QStringList out;
        for (const FieldDef& f : t.fields())
            out << f.name;
        return out;
    };
    QCOMPARE(columnCaptions(w.cxGrid2), names(w.TablaAutorizaciones));
    QCOMPARE(columnCaptions(w.cxGrid3), names(w.TablaServicios));
    QCOMPARE(columnCaptions(w.cxGrid5), names(w.TablaEdadEscolaridad));
    QCOMPARE(w.cxGrid4->columnCount(), 0);
    // The column counts of the three open tables: 17, 19 and 13.
    QCOMPARE(w.cxGrid2->columnCount(), 17);
    QCOMPARE(w.cxGrid3->columnCount(), 19);
    QCOMPARE(w.cxGrid5->columnCount(), 13);

    // The widths of the layout.
    auto width = [](const DataGrid* g, const QString& caption) {
        for (int i = 0; i < g->columnCount(); ++i)
            if (g->columnCaption(i) == caption)
                return g->tableView()->columnWidth(i);
        return -1;
    };
    QCOMPARE(width(w.cxGrid2, "Curso"), 265);
    QCOMPARE(width(w.cxGrid2, "Especialidad"), 213);
    QCOMPARE(width(w.cxGrid2, "Area"), 178);
    QCOMPARE(width(w.cxGrid2, "ClaveCorta"), 69);
    QCOMPARE(width(w.cxGrid2, "TipoServicio"), 69);
    QCOMPARE(width(w.cxGrid3, "Curso"), 259);
    QCOMPARE(width(w.cxGrid3, "Area"), 172);
    QCOMPARE(width(w.cxGrid3, "Especialidad"), 212);
}

void TestMainWindow::aboutTexts()
{
    TFAboutBox a;
    QCOMPARE(a.G_Nombre, QStringLiteral("Cribanel 2"));
    QCOMPARE(a.G_VersionSt, QStringLiteral("02.00.00 BETA"));
    QCOMPARE(a.G_VersionInt, 20000);
    QCOMPARE(a.ProductName->text(), QStringLiteral("Cribanel 2"));
    QCOMPARE(a.Version->text(), QStringLiteral("Ver 02.00.00 BETA"));
    QVERIFY(!a.G_Autoria.isEmpty());
    QVERIFY(!a.G_Comentario.isEmpty());
    QCOMPARE(a.AuthorLine->text(), a.G_Autoria);
    QCOMPARE(a.Label7->text(), a.G_VersionInfo);
    QVERIFY(a.G_VersionInfo.contains(QStringLiteral("Cribanel developers")));
    QCOMPARE(a.windowTitle(), QStringLiteral("Acerca de"));
    QCOMPARE(a.size(), QSize(412, 246));
    // Equal minimum and maximum sizes make the box non-resizable at 412x246.
    QCOMPARE(a.minimumSize(), a.maximumSize());
    QCOMPARE(a.palette().color(QPalette::Window), QColor(166, 202, 240));
    // The opacity is a fraction, compared on a 0 to 255 scale after rounding. Example: 200/255 ≈
    // 0.784 rounds back to 200.
    QCOMPARE(qRound(a.windowOpacity() * 255), 200);

    QCOMPARE(a.ProgramIcon->geometry(), QRect(7, 8, 150, 168));
    QCOMPARE(a.ProgramIcon->pixmap().size(), QSize(150, 168));
    QCOMPARE(a.Panel1->geometry(), QRect(163, 8, 238, 81));
    QCOMPARE(a.ProductName->parentWidget(), a.Panel1);
    // ProductName is a child of Panel1, so (16, 8) is relative to the panel and not to the box.
    QCOMPARE(a.ProductName->pos(), QPoint(16, 8));
    QCOMPARE(a.Version->pos(), QPoint(16, 34));
    QCOMPARE(a.AuthorLine->pos(), QPoint(155, 133));
    QCOMPARE(a.Label7->geometry(), QRect(7, 182, 402, 10));
    QVERIFY(a.Label7->font().bold());
    QCOMPARE(a.OKButton->geometry(), QRect(320, 211, 89, 24));
    QCOMPARE(a.OKButton->text(), QStringLiteral("OK"));
    QVERIFY(a.OKButton->isDefault());
}

void TestMainWindow::aboutSameInstance()
{
    test::RecordingUi ui;
    TFBase w;
    TFAboutBox about;
    w.setAboutBox(&about);
    QStringList seen;
    // No dialog is shown on screen. Each request is answered with Accepted, and the version text
    // is recorded if the dialog is the About box.
    ui.onDialog = [&](QDialog* d) {
        auto* box = qobject_cast<TFAboutBox*>(d);
        seen << (box ? box->Version->text() : QString());
        return int(QDialog::Accepted);
    };
    w.BitBtn1->click();                               // "Acerca de..."
    // The cast calls showAboutBox through the FiltroHost interface that TFBase implements.
    static_cast<FiltroHost&>(w).showAboutBox();       // the filter window's banner
    w.BitBtn1->click();
    QCOMPARE(ui.dialogsShown.size(), 3);
    // All three showings must reuse the injected box and never create a new one.
    for (QDialog* d : ui.dialogsShown)
        QCOMPARE(d, static_cast<QDialog*>(&about));
    QCOMPARE(seen, QStringList(3, QStringLiteral("Ver 02.00.00 BETA")));
    // No message, error or question text reached the recorder during the three showings.
    QVERIFY(ui.texts().isEmpty());
}

void TestMainWindow::aboutEscapeDoesNotClose()
{
    TFAboutBox a;
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    // Escape must leave the box open. Return then acts through the default OK button.
    QTest::keyClick(&a, Qt::Key_Escape);
    QVERIFY(a.isVisible());
    QTest::keyClick(&a, Qt::Key_Return);  // "OK" is the default button
    QVERIFY(!a.isVisible());
    QCOMPARE(a.result(), int(QDialog::Accepted));
    // The same box can be shown again after it was accepted. Clicking OK closes it and leaves the
    // version text unchanged.
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    a.OKButton->click();
    QVERIFY(!a.isVisible());
    QCOMPARE(a.Version->text(), QStringLiteral("Ver 02.00.00 BETA"));
}

void TestMainWindow::abrirQueryNoRows()
{
    requireDatabase();
    TFBase w;
    // The session name and the database folder are set on QAlumnos before AbrirQuery runs.
    w.QAlumnos().setSessionName(QStringLiteral("MiSesion"));
    w.QAlumnos().setDatabaseName(m_dbDir);
    // The WHERE matches no campus, so the query opens with its three columns and zero rows.
    w.setCodigo({"Select ClaveCorta, Clave, CTipo", "From Planteles", "Where ClaveCorta = \"NINGUNO\""});
    w.AbrirQuery();
    QVERIFY(w.QAlumnos().isOpen());
    QCOMPARE(w.QAlumnos().rowCount(), 0);
    QCOMPARE(columnCaptions(w.cxGrid1), QStringList({"ClaveCorta", "Clave", "CTipo"}));
    QCOMPARE(w.cxGrid1->viewRowCount(), 0);  // the grid paints "<Sin datos>"
    QCOMPARE(w.cxGrid1->tableView()->model()->rowCount(), 0);
    // Controls on QAlumnos are enabled again even when the result is empty.
    QVERIFY(!w.QAlumnos().controlsDisabled());
    QCOMPARE(w.QAlumnos().sql(), QStringList({"Select ClaveCorta, Clave, CTipo", "From Planteles", "Where ClaveCorta = \"NINGUNO\""}));
}

void TestMainWindow::abrirQueryFails_data()
{
    QTest::addColumn<QStringList>("text");
    // The four failures are a syntax error, an unknown table, an unknown column, and empty text.
    QTest::newRow("syntax") << QStringList({"Select From Planteles"});
    QTest::newRow("missing table") << QStringList({"Select * From NoExiste"});
    QTest::newRow("missing column") << QStringList({"Select Nada", "From Planteles"});
    QTest::newRow("empty") << QStringList();
}

void TestMainWindow::abrirQueryFails()
{
    QFETCH(QStringList, text);
    requireDatabase();
    TFBase w;
    w.QAlumnos().setSessionName(QStringLiteral("MiSesion"));
    w.QAlumnos().setDatabaseName(m_dbDir);
    w.setCaption(QStringLiteral("Primero"));
    // A first successful run sets up columns and rows. This is the state the failed run must
    // partly keep.
    w.setCodigo({"Select ClaveCorta, Nombre", "From Planteles"});
    w.AbrirQuery();
    QCOMPARE(columnCaptions(w.cxGrid1), QStringList({"ClaveCorta", "Nombre"}));
    QVERIFY(w.cxGrid1->viewRowCount() > 0);

    // What the filter window does: caption, "Codigo", then AbrirQuery.
    w.setCaption(QStringLiteral("Segundo"));
    w.setCodigo(text);
    // The flag makes the test fail when AbrirQuery returns without throwing an Error.
    bool thrown = false;
    try {
        w.AbrirQuery();
    } catch (const Error& e) {
        thrown = true;
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(thrown);
    // After a failure the query is closed and its controls are enabled again. The grid keeps the
    // old captions but shows no rows.
    QVERIFY(!w.QAlumnos().isOpen());
    QVERIFY(!w.QAlumnos().controlsDisabled());
    QCOMPARE(columnCaptions(w.cxGrid1), QStringList({"ClaveCorta", "Nombre"}));  // previous columns
    QCOMPARE(w.cxGrid1->viewRowCount(), 0);                                       // no rows
    // The caption and the query text set before the failed run stay as they were set.
    QCOMPARE(w.windowTitle(), QStringLiteral("Segundo"));
    QCOMPARE(w.codigoLines(), text);

    // A second, valid run rebuilds the columns.
    w.setCodigo({"Select Clave From Planteles"});
    w.AbrirQuery();
    QCOMPARE(columnCaptions(w.cxGrid1), QStringList({"Clave"}));
    QVERIFY(w.cxGrid1->viewRowCount() > 0);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
