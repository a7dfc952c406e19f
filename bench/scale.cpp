// bench-scale: the program's windows (offscreen) on a 50-campus demo database
// of many enrolments (10 million by default), driven as a user would: every
// campus selected, the period one full year (2017-01-01 .. 2017-12-31), the
// other filter settings as at start-up; "filtrar", then "Resumir", then the
// student grid shown at its last rows. For each step: wall time, processor
// time of the whole program (all threads), rows, the peak resident memory
// after the step and the resident memory then; at the end the memory of the
// tables the engine loaded.
//
//   bench-scale [DIR] [--enrolments N] [--from YYYY-MM-DD --to YYYY-MM-DD]
//
// DIR defaults to bench-data/demo50x<N> in the build directory; when it holds
// no database yet, make-demo-db writes one there (--campuses 50 --enrolments N
// --today 2018-12-31; about half a minute per 10 million enrolments). Its
// .password file gives the table password. Linux only (getrusage, /proc).
#include "app/startup.h"
#include "app/tfbase.h"
#include "engine/runcontrol.h"
#include "engine/session.h"
#include "engine/sessionprivate.h"
#include "engine/tablestore.h"
#include "filter/ufiltro.h"
#include "grid/datagrid.h"
#include "processusage.h"
#include "recordingui.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

using namespace cribanel;
using namespace cribanel::bench;

namespace {

struct Step {
    const char* name;
    double wallMs = 0, cpuMs = 0, guiCpuMs = 0, peakMb = 0, rssMb = 0;
    qint64 rows = -1;
};

// Runs `action` and then the event loop until `done` holds; the figures of the step.
Step measure(const char* name, const std::function<void()>& action, const std::function<bool()>& done,
             const std::function<qint64()>& rows)
{
    Step s{name};
    QElapsedTimer clock;
    clock.start();
    const double c0 = cpuMs(), g0 = threadCpuMs();
    action();
    QTimer wake;  // `done` is looked at again at least this often
    wake.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();  // what the end of the step posted (repaints, bindings)
    s.wallMs = clock.nsecsElapsed() / 1e6;
    s.cpuMs = cpuMs() - c0;
    s.guiCpuMs = threadCpuMs() - g0;
    s.peakMb = peakRssMb();
    s.rssMb = rssMb();
    s.rows = rows();
    return s;
}

void print(const Step& s)
{
    std::printf("%-34s %10.1f %10.1f %10.1f %10lld %10.0f %10.0f\n", s.name, s.wallMs, s.cpuMs, s.guiCpuMs,
                (long long)s.rows, s.peakMb, s.rssMb);
    std::fflush(stdout);
}

// What the engine holds for the tables it loaded: their rows, the size of
// their .DB files, the memory of the tables against the bytes of their
// values, and SQLite's own memory.
void printTables(const QString& sessionName)
{
    Session* s = Session::find(sessionName);
    if (!s || !s->d()) {
        std::printf("no session \"%s\": table memory unknown\n", qPrintable(sessionName));
        return;
    }
    const Session::Private* d = s->d();
    qint64 rows = 0, fileBytes = 0, tableBytes = 0, valueBytes = 0, indexBytes = 0;
    for (auto it = d->tables.cbegin(); it != d->tables.cend(); ++it) {
        rows += it->rows;
        fileBytes += QFileInfo(it.key()).size();
        tableBytes += it->data->bytes();
        valueBytes += it->data->valueBytes();
        indexBytes += it->data->indexBytes();
    }
    std::printf("\ntables loaded: %lld, %lld rows, %.0f MB of .DB files\n", (long long)d->tables.size(),
                (long long)rows, fileBytes / 1048576.0);
    std::printf("tables in memory: %.0f MB (of which join indexes %.0f MB) for %.0f MB of values: %.2f x "
                "(goal <= 1.5 x)\n",
                tableBytes / 1048576.0, indexBytes / 1048576.0, valueBytes / 1048576.0,
                valueBytes > 0 ? double(tableBytes) / double(valueBytes) : 0.0);
    std::printf("SQLite memory of the process: %.0f MB now, %.0f MB at most\n", sqlite3_memory_used() / 1048576.0,
                sqlite3_memory_highwater(0) / 1048576.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString db;
    qint64 enrolments = 10000000;
    QDate from(2017, 1, 1), to(2017, 12, 31);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--enrolments") && i + 1 < args.size())
            enrolments = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--from") && i + 1 < args.size())
            from = QDate::fromString(args[++i], Qt::ISODate);
        else if (args[i] == QLatin1String("--to") && i + 1 < args.size())
            to = QDate::fromString(args[++i], Qt::ISODate);
        else if (!args[i].startsWith(QLatin1String("--")) && db.isEmpty())
            db = args[i];
        else {
            std::fprintf(stderr, "uso: bench-scale [DIR] [--enrolments N] [--from AAAA-MM-DD --to AAAA-MM-DD]\n");
            return 2;
        }
    }
    if (enrolments <= 0 || !from.isValid() || !to.isValid()) {
        std::fprintf(stderr, "valores no válidos\n");
        return 2;
    }
    if (db.isEmpty())
        db = QStringLiteral(CRIBANEL_BUILD_DIR "/bench-data/demo50x%1").arg(enrolments);
    if (!QFileInfo::exists(db + QStringLiteral("/.password"))) {
        std::printf("no demo database at %s: writing one with make-demo-db (%lld enrolments) ...\n", qPrintable(db),
                    (long long)enrolments);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        QProcess gen;
        gen.setProcessChannelMode(QProcess::ForwardedChannels);
        gen.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"),
                  {db, QStringLiteral("--campuses"), QStringLiteral("50"), QStringLiteral("--enrolments"),
                   QString::number(enrolments), QStringLiteral("--today"), QStringLiteral("2018-12-31")});
        if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
            std::fprintf(stderr, "make-demo-db failed\n");
            return 1;
        }
        std::printf("make-demo-db: %.1f s\n", t.nsecsElapsed() / 1e9);
    }
    QFile pw(db + QStringLiteral("/.password"));
    if (pw.open(QIODevice::ReadOnly))
        qputenv("CRIBANEL_TABLE_PASSWORD", pw.readAll().trimmed());
    QTemporaryDir programDir;
    QFile ini(programDir.filePath(QStringLiteral("velt.ini")));
    if (!programDir.isValid() || !ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n")
                  .arg(QDir(db).absolutePath())
                  .toUtf8());
    ini.close();

    test::RecordingUi ui;
    std::printf("database: %s\n", qPrintable(QDir(db).absolutePath()));
    std::printf("period %s .. %s, every campus, start-up settings otherwise\n", qPrintable(from.toString(Qt::ISODate)),
                qPrintable(to.toString(Qt::ISODate)));
    std::printf("(the machine may be shared: compare the processor times)\n");
    std::printf("(cpu: all threads; gui: the window's thread alone)\n\n");
    std::printf("%-34s %10s %10s %10s %10s %10s %10s\n", "step", "wall ms", "cpu ms", "gui ms", "rows", "peak MB",
                "rss MB");

    std::unique_ptr<Ventanas> v;
    TFBase* base = nullptr;
    TFFiltro* filtro = nullptr;
    const Step start = measure(
        "start-up (catalogue loaded)",
        [&] {
            v = crearVentanas(programDir.path());
            base = v->FBase.get();
            filtro = v->FFiltro.get();
            base->show();
        },
        [&] { return !base->engineBusy(); }, [&] { return qint64(filtro->QPLanteles.rowCount()); });
    print(start);
    filtro->DBGrid1->selectAll();
    filtro->DateTimePicker1->setDate(from);
    filtro->DateTimePicker2->setDate(to);

    // The reading of the tables ends where the engine reports the query running.
    QElapsedTimer filtrarClock;
    double readMs = -1, readCpu = 0, cpuAtClick = 0;
    QObject::connect(base->runner(), &EngineRunner::progress, [&](const QString& text) {
        if (readMs < 0 && text.startsWith(QStringLiteral("Ejecutando"))) {
            readMs = filtrarClock.nsecsElapsed() / 1e6;
            readCpu = cpuMs() - cpuAtClick;
        }
    });
    const Step filtrar = measure(
        "\"filtrar\" (tables read, query)",
        [&] {
            filtrarClock.start();
            cpuAtClick = cpuMs();
            filtro->Button2->click();
        },
        [&] { return !base->engineBusy(); },
        [&] { return qint64(base->QAlumnos().rowCount()); });
    print(filtrar);
    if (readMs >= 0) {
        std::printf("  of which reading the tables    %10.1f %10.1f   (to \"Ejecutando la consulta\")\n", readMs,
                    readCpu);
        std::printf("  of which the query and result  %10.1f %10.1f\n", filtrar.wallMs - readMs,
                    filtrar.cpuMs - readCpu);
    }
    if (filtrar.rows <= 0) {
        std::fprintf(stderr, "\"filtrar\" gave no rows\n");
        for (const auto& s : ui.shown)
            std::fprintf(stderr, "%s: %s\n", qPrintable(s.kind), qPrintable(s.text));
        return 1;
    }
    const Step resumir = measure(
        "\"Resumir\"", [&] { base->SpeedButton3->click(); }, [&] { return !base->resumenEnCurso(); },
        [&] { return qint64(base->QAlumnos().rowCount()); });
    print(resumir);
    QTableView* view = base->cxGrid1->tableView();
    const Step grid = measure(
        "grid: last rows shown",
        [&] {
            base->PageControl1->setCurrentIndex(TFBase::PageAlumnos);
            view->scrollToBottom();
            view->viewport()->repaint();
        },
        [] { return true; }, [&] { return qint64(base->cxGrid1->viewRowCount()); });
    print(grid);
    const double wall = filtrar.wallMs + resumir.wallMs + grid.wallMs;
    const double cpu = filtrar.cpuMs + resumir.cpuMs + grid.cpuMs;
    std::printf("%-34s %10.1f %10.1f %10.1f %10s %10.0f\n", "total (filtrar + Resumir + grid)", wall, cpu,
                filtrar.guiCpuMs + resumir.guiCpuMs + grid.guiCpuMs, "", grid.peakMb);
    std::printf("goal: under 30000 ms and 6144 MB: %s\n", wall < 30000 && grid.peakMb < 6144 ? "met" : "NOT met");
    std::printf("grid: %s, first shown row %d, last %d\n", qPrintable(base->cxGrid1->recordInfo()),
                view->rowAt(0), view->rowAt(view->viewport()->height() - 1));

    printTables(QStringLiteral("MiSesion"));
    for (const auto& s : ui.shown)
        std::printf("%s: %s\n", qPrintable(s.kind), qPrintable(s.text));
    return 0;
}
