// bench-responsive: the program's windows (offscreen) on a 20-campus,
// 300,000-enrolment demo database, every campus selected over three years.
// A 10 ms timer ticks in the GUI thread; for "filtrar", for "Guardar vista"
// of the student grid to XLSX and for "Resumir" the longest gap between two
// ticks is printed (the time the window could not repaint or take input),
// with the time to the result. The same steps on the synchronous path (the
// query opened in the click handler, the file written there) give the
// comparison. Then "Cancelar" pressed while the tables are read, while the
// query runs and while the file is written: the time until the run stopped.
//
//   bench-responsive [--db DIR] [--runs N]
//
// Times are wall-clock and processor time of the whole program (both
// threads): on a loaded machine the processor time compares better.
//
// Without --db the database is build/demo-responsive, made with make-demo-db
// when missing (a few minutes). Medians over N runs (default 3), each on
// fresh windows (the tables are read again; the files are in the system's
// cache after the first warm-up run).
#include "app/startup.h"
#include "app/tfbase.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "output/guardar.h"
#include "ui/uiservices.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace cribanel;

namespace {

class BenchUi : public UiServices {
public:
    QString savePath;
    int saveFormat = 5;
    void message(QWidget*, const QString&) override {}
    void warning(QWidget*, const QString& t) override { std::printf("aviso: %s\n", qPrintable(t)); }
    void error(QWidget*, const QString& t) override { std::printf("error: %s\n", qPrintable(t)); }
    bool question(QWidget*, const QString&) override { return true; }
    QString openFile(QWidget*, const QString&) override { return QString(); }
    bool saveFile(QWidget*, SaveRequest& r) override
    {
        r.fileName = savePath;
        r.filterIndex = saveFormat;
        return true;
    }
    QString password(QWidget*, const QString&) override { return QString(); }
    int execDialog(QDialog*) override { return 0; }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ticks every 10 ms in the GUI thread and keeps the longest gap between two.
class Ticker {
public:
    Ticker()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_maxGap = std::max(m_maxGap, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_maxGap = 0;
        m_timer.start();
    }
    double stopMaxGapMs()
    {
        m_timer.stop();
        const qint64 now = m_clock.nsecsElapsed();
        return std::max(m_maxGap, now - m_last) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_maxGap = 0;
};

// Runs the event loop until `done` holds (checked after each event batch).
void runUntil(const std::function<bool()>& done)
{
    QTimer wake;  // conditions on time are looked at again at least this often
    wake.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    runUntil([&] { return t.elapsed() >= ms; });
}

struct Step {
    double gapMs = 0;     // longest gap between ticks
    double resultMs = 0;  // from the click to the result shown
    double cpuMs = 0;     // processor time of the whole program meanwhile
};

double cpuNow() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

// `action` is clicked from the event loop with the ticker running; the step
// ends when `finished` holds.
Step measure(const std::function<void()>& action, const std::function<bool()>& finished)
{
    Ticker ticker;
    ticker.start();
    settle(30);
    QElapsedTimer clock;
    double cpu0 = 0;
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        cpu0 = cpuNow();
        clock.start();
        action();
        clicked = true;
    });
    runUntil([&] { return clicked && finished(); });
    Step s;
    s.resultMs = clock.nsecsElapsed() / 1e6;
    s.cpuMs = cpuNow() - cpu0;
    s.gapMs = ticker.stopMaxGapMs();
    return s;
}

struct Windows {
    std::unique_ptr<Ventanas> v;
    TFBase* base = nullptr;
    TFFiltro* filtro = nullptr;
};

Windows open(const QString& programDir)
{
    Windows w;
    w.v = crearVentanas(programDir);
    w.base = w.v->FBase.get();
    w.filtro = w.v->FFiltro.get();
    w.base->show();
    w.base->esperarTrabajo();
    w.filtro->DBGrid1->selectAll();
    w.filtro->DateTimePicker1->setDate(QDate(2016, 1, 1));
    w.filtro->DateTimePicker2->setDate(QDate(2018, 12, 31));
    return w;
}

// "filtrar" as the click handler ran it before the worker: the text
// generated, caption and "Codigo" set, the query opened, all in the handler.
void filtrarSincrono(Windows& w)
{
    guarded(w.filtro, [&] {
        w.filtro->GenerarSQLPlanteles();
        w.base->setCaption(w.filtro->G_paramTitulo);
        w.base->setCodigo(w.filtro->G_SQL);
        w.base->AbrirQuery();
    });
}

// Presses "Cancelar" once `ready` holds, and returns the time until the run stopped.
double cancelLatency(Windows& w, const std::function<void()>& start, const std::function<bool()>& ready)
{
    bool stopped = false;
    QElapsedTimer clock;
    QMetaObject::Connection c = QObject::connect(w.base->runner(), &EngineRunner::finished, [&] { stopped = true; });
    start();
    runUntil([&] { return ready() || !w.base->engineBusy(); });
    if (!w.base->engineBusy()) {
        QObject::disconnect(c);
        return -1;  // ended before it could be cancelled
    }
    clock.start();
    w.base->BotonCancelar->click();
    runUntil([&] { return stopped; });
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString db = QStringLiteral(CRIBANEL_BUILD_DIR "/demo-responsive");
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            db = args[++i];
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "uso: bench-responsive [--db DIR] [--runs N]\n");
            return 2;
        }
    }
    if (!QFileInfo::exists(db + QStringLiteral("/Planteles.DB"))) {
        std::printf("Generando la base de demostración (20 planteles, 300.000 inscripciones) en %s ...\n",
                    qPrintable(db));
        std::fflush(stdout);
        QProcess gen;
        gen.setProcessChannelMode(QProcess::ForwardedChannels);
        gen.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"),
                  {db, QStringLiteral("--campuses"), QStringLiteral("20"), QStringLiteral("--enrolments"),
                   QStringLiteral("300000"), QStringLiteral("--today"), QStringLiteral("2018-12-31")});
        if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
            std::fprintf(stderr, "make-demo-db falló\n");
            return 1;
        }
    }
    QFile pw(db + QStringLiteral("/.password"));
    if (pw.open(QIODevice::ReadOnly))
        qputenv("CRIBANEL_TABLE_PASSWORD", pw.readAll().trimmed());
    QTemporaryDir programDir;
    QFile ini(programDir.filePath(QStringLiteral("velt.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n").arg(db).toUtf8());
    ini.close();

    BenchUi ui;
    setUi(&ui);
    ui.savePath = programDir.filePath(QStringLiteral("alumnos.xlsx"));

    int rows = 0;
    {
        // Warm-up: the files come into the system's cache.
        Windows w = open(programDir.path());
        filtrarSincrono(w);
        rows = w.base->QAlumnos().rowCount();
    }
    std::printf("%d planteles, %d filas de alumnos (01/01/2016-31/12/2018), %d corridas\n\n", 20, rows, runs);

    std::vector<double> fGap, fMs, fCpu, fSyncGap, fSyncMs, fSyncCpu, xGap, xMs, xCpu, xSyncMs, xSyncCpu, rGap, rMs;
    std::vector<double> cRead, cRun, cWrite;
    for (int r = 0; r < runs; ++r) {
        {
            // "filtrar" on the worker, cold session; then the export and the summary.
            Windows w = open(programDir.path());
            const Step f = measure([&] { w.filtro->Button2->click(); }, [&] { return !w.base->engineBusy(); });
            fGap.push_back(f.gapMs);
            fMs.push_back(f.resultMs);
            fCpu.push_back(f.cpuMs);
            if (w.base->QAlumnos().rowCount() != rows)
                std::printf("¡filas distintas! %d\n", w.base->QAlumnos().rowCount());
            QFile::remove(ui.savePath);
            const Step x = measure([&] { w.base->Guardarvista1->trigger(); }, [&] { return !w.base->engineBusy(); });
            xGap.push_back(x.gapMs);
            xMs.push_back(x.resultMs);
            xCpu.push_back(x.cpuMs);
            if (!QFileInfo::exists(ui.savePath))
                std::printf("¡no se escribió el archivo!\n");
            QFile::remove(ui.savePath);
            QElapsedTimer t;
            t.start();
            const double cpu0 = cpuNow();
            GuardarRegistrosDxDbGrid(w.base, w.base->cxGrid1, QStringLiteral("todo.xls"), true);
            xSyncMs.push_back(t.nsecsElapsed() / 1e6);
            xSyncCpu.push_back(cpuNow() - cpu0);
            QFile::remove(ui.savePath);
            const Step s = measure([&] { w.base->SpeedButton3->click(); }, [&] { return !w.base->resumenEnCurso(); });
            rGap.push_back(s.gapMs);
            rMs.push_back(s.resultMs);

            // Cancel while the query runs (tables already read), and while the file is written.
            w.filtro->DateTimePicker1->setDate(QDate(2016, 1, 2));
            const double run = cancelLatency(w, [&] { w.filtro->Button2->click(); }, [&] {
                return w.base->LabelProgreso->text().startsWith(QStringLiteral("Ejecutando"));
            });
            if (run >= 0)
                cRun.push_back(run);
            QElapsedTimer started;
            const double write = cancelLatency(w, [&] {
                started.start();
                w.base->Guardarvista1->trigger();
            }, [&] { return started.elapsed() >= 300; });
            if (write >= 0)
                cWrite.push_back(write);
            if (QFileInfo::exists(ui.savePath) || QDir(programDir.path()).entryList(QDir::Files).size() != 1)
                std::printf("¡la exportación cancelada dejó archivos!\n");
        }
        {
            // The synchronous path, cold session.
            Windows w = open(programDir.path());
            const Step f = measure([&] { filtrarSincrono(w); }, [] { return true; });
            fSyncGap.push_back(f.gapMs);
            fSyncMs.push_back(f.resultMs);
            fSyncCpu.push_back(f.cpuMs);
        }
        {
            // Cancel while the tables are read (cold session), at the third table.
            Windows w = open(programDir.path());
            const double read = cancelLatency(w, [&] { w.filtro->Button2->click(); }, [&] {
                return w.base->LabelProgreso->text().contains(QStringLiteral("… 3 de"));
            });
            if (read >= 0)
                cRead.push_back(read);
        }
    }
    setUi(nullptr);

    auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("  %-52s %9.1f ms\n", what, median(v));
    };
    // The worker against the synchronous path: both figures and the difference.
    auto compare = [&line](const char* what, const std::vector<double>& worker, const std::vector<double>& sync) {
        line(qPrintable(QStringLiteral("%1, con el worker").arg(QString::fromUtf8(what))), worker);
        line(qPrintable(QStringLiteral("%1, síncrono (antes)").arg(QString::fromUtf8(what))), sync);
        std::printf("  %-52s %+8.1f %%\n", "diferencia", (median(worker) / median(sync) - 1) * 100);
    };
    std::printf("\"filtrar\" (todos los planteles, sesión nueva):\n");
    compare("mayor pausa del hilo de la ventana", fGap, fSyncGap);
    compare("tiempo al resultado", fMs, fSyncMs);
    compare("tiempo de procesador", fCpu, fSyncCpu);
    std::printf("\"Guardar vista\" de la rejilla de alumnos a XLSX (síncrono: la pausa es todo el tiempo):\n");
    line("mayor pausa del hilo de la ventana, con el worker", xGap);
    compare("tiempo al archivo escrito", xMs, xSyncMs);
    compare("tiempo de procesador", xCpu, xSyncCpu);
    std::printf("\"Resumir\" (en el hilo de la ventana, procesa eventos):\n");
    line("mayor pausa del hilo de la ventana", rGap);
    line("tiempo al resultado", rMs);
    std::printf("\"Cancelar\": tiempo hasta que el trabajo se detuvo\n");
    line("leyendo tablas (en la tercera)", cRead);
    line("ejecutando la consulta", cRun);
    line("escribiendo el XLSX (a los 300 ms)", cWrite);
    std::printf("  (corridas canceladas a tiempo: %zu, %zu y %zu de %d)\n", cRead.size(), cRun.size(), cWrite.size(), runs);
    return 0;
}
