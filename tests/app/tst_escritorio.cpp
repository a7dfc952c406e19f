// The windows on a desktop with a real window manager (openbox on a virtual
// 1366x768 display, started by con-openbox.sh): placement by the outer frame,
// the minimised filter window brought back by "Filtrar <SQL>", and modal
// windows in front of the filter window, which stays on top of the others.
#include "app/aplicacion.h"
#include "app/startup.h"
#include "app/tfbase.h"
#include "common/recordingui.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "ui/ventanas.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace cribanel;

namespace {

// What the window manager says, read with xprop.
QString xprop(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Client windows from bottom to top, as the window manager stacks them.
QList<WId> apilamiento()
{
    QList<WId> out;
    const QString s = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(s); it.hasNext();)
        out.append(WId(it.next().captured().toULongLong(nullptr, 16)));
    return out;
}

// True when the window manager stacks `arriba` above `abajo`.
bool encimaDe(const QWidget* arriba, const QWidget* abajo)
{
    const QList<WId> pila = apilamiento();
    const qsizetype a = pila.indexOf(arriba->winId()), b = pila.indexOf(abajo->winId());
    return a >= 0 && b >= 0 && a > b;
}

// The ICCCM state the window manager gives the window: "Normal" or "Iconic".
QString estadoWm(const QWidget* w)
{
    const QString s = xprop({QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("WM_STATE")});
    static const QRegularExpression re(QStringLiteral("window state: (\\w+)"));
    return re.match(s).captured(1);
}

// How long to wait for the window manager on a busy machine; each wait ends
// as soon as its condition holds.
constexpr int kEspera = 20000;

}  // namespace

class TstEscritorio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void colocacionPorMarco();
    void restaurarFiltroMinimizado();
    void modalesDelanteDelFiltro_data();
    void modalesDelanteDelFiltro();

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<test::RecordingUi> m_ui;
    std::unique_ptr<Ventanas> m_ventanas;
};

void TstEscritorio::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display with a window manager (run through con-openbox.sh)");
    if (xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).indexOf(QLatin1String("window id")) < 0)
        QSKIP("no window manager runs on this display");
    QVERIFY(m_tmp.isValid());
    prepararAplicacion();
}

void TstEscritorio::init()
{
    // No velt.ini: the filter window says so (recorded) and starts without a catalogue.
    m_ventanas.reset();
    m_ui.reset();
    m_ui = std::make_unique<test::RecordingUi>();
    m_ventanas = crearVentanas(m_tmp.path());
    m_ventanas->FBase->show();
    m_ventanas->FFiltro->raise();
    QVERIFY(QTest::qWaitForWindowExposed(m_ventanas->FBase.get(), kEspera));
    QVERIFY(QTest::qWaitForWindowExposed(m_ventanas->FFiltro.get(), kEspera));
}

void TstEscritorio::cleanup()
{
    m_ventanas.reset();
    m_ui.reset();
}

void TstEscritorio::colocacionPorMarco()
{
    TFBase& base = *m_ventanas->FBase;
    TFFiltro& filtro = *m_ventanas->FFiltro;
    const QRect area = base.screen()->availableGeometry();
    QCOMPARE(base.screen()->geometry().size(), QSize(1366, 768));

    // The frame is the window manager's: caption bar and borders.
    QTRY_VERIFY_WITH_TIMEOUT(margenesMarco(&base).top() > 0, kEspera);
    QTRY_VERIFY_WITH_TIMEOUT(margenesMarco(&filtro).top() > 0, kEspera);

    QTRY_COMPARE_WITH_TIMEOUT(base.frameGeometry(), QRect(area.left() + 2, area.top() + 20, area.width() - 1, area.height() - 20), kEspera);
    const int anchoFiltro = filtro.frameGeometry().width();
    QCOMPARE(anchoFiltro, 428 + margenesMarco(&filtro).left() + margenesMarco(&filtro).right());
    QTRY_COMPARE_WITH_TIMEOUT(filtro.frameGeometry().topLeft(), QPoint(area.right() + 1 - anchoFiltro - 100, area.top() + 50), kEspera);
    QCOMPARE(filtro.size(), QSize(428, 386));

    // The navigator under the student grid and the progress bar's place are on the screen.
    const QPoint pieGrid = base.cxGrid1->mapToGlobal(QPoint(0, base.cxGrid1->height()));
    QVERIFY2(pieGrid.y() <= area.bottom() + 1, qPrintable(QStringLiteral("grid ends at %1").arg(pieGrid.y())));
    QVERIFY(base.frameGeometry().bottom() <= area.bottom());
}

void TstEscritorio::restaurarFiltroMinimizado()
{
    TFBase& base = *m_ventanas->FBase;
    TFFiltro& filtro = *m_ventanas->FFiltro;
    QTRY_COMPARE_WITH_TIMEOUT(estadoWm(&filtro), QStringLiteral("Normal"), kEspera);

    filtro.showMinimized();
    QTRY_COMPARE_WITH_TIMEOUT(estadoWm(&filtro), QStringLiteral("Iconic"), kEspera);
    base.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &base, kEspera);

    base.SpeedButton4->click();
    QTRY_COMPARE_WITH_TIMEOUT(estadoWm(&filtro), QStringLiteral("Normal"), kEspera);
    QVERIFY(!filtro.isMinimized());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &filtro, kEspera);
    QVERIFY(encimaDe(&filtro, &base));

    // Closed with its close button, it comes back the same way, where it was.
    const QPoint donde = filtro.frameGeometry().topLeft();
    filtro.close();
    QTRY_VERIFY_WITH_TIMEOUT(estadoWm(&filtro) != QStringLiteral("Normal"), kEspera);
    base.SpeedButton4->click();
    QTRY_COMPARE_WITH_TIMEOUT(estadoWm(&filtro), QStringLiteral("Normal"), kEspera);
    QTRY_COMPARE_WITH_TIMEOUT(filtro.frameGeometry().topLeft(), donde, kEspera);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &filtro, kEspera);
}

void TstEscritorio::modalesDelanteDelFiltro_data()
{
    QTest::addColumn<QString>("ventana");
    QTest::newRow("mensaje") << "mensaje";
    QTest::newRow("guardar") << "guardar";
    QTest::newRow("vista previa") << "vista previa";
}

void TstEscritorio::modalesDelanteDelFiltro()
{
    QFETCH(QString, ventana);
    TFBase& base = *m_ventanas->FBase;
    TFFiltro& filtro = *m_ventanas->FFiltro;
    QTRY_VERIFY_WITH_TIMEOUT(encimaDe(&filtro, &base), kEspera);

    std::unique_ptr<QDialog> modal;
    if (ventana == QLatin1String("mensaje")) {
        modal = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Cribanel"),
                                              QStringLiteral("Un mensaje"), QMessageBox::Ok, &base);
    } else if (ventana == QLatin1String("guardar")) {
        auto* d = new QFileDialog(&base);
        d->setOption(QFileDialog::DontUseNativeDialog, true);
        d->setAcceptMode(QFileDialog::AcceptSave);
        modal.reset(d);
    } else {
        modal = std::make_unique<QPrintPreviewDialog>(&base);
    }
    // Modal as exec() makes it, without a nested event loop.
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    QVERIFY(QTest::qWaitForWindowExposed(modal.get(), kEspera));
    QTRY_VERIFY_WITH_TIMEOUT(encimaDe(modal.get(), &filtro), kEspera);
    QVERIFY(!filtro.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(filtro.isVisible());

    // Closed, the filter window is on top again, and stays there.
    modal->hide();
    QVERIFY(filtro.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QTRY_VERIFY_WITH_TIMEOUT(encimaDe(&filtro, &base), kEspera);
    base.activateWindow();
    base.raise();
    QTest::qWait(100);
    QTRY_VERIFY_WITH_TIMEOUT(encimaDe(&filtro, &base), kEspera);
}

QTEST_MAIN(TstEscritorio)
#include "tst_escritorio.moc"
