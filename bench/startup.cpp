// bench-startup: how long the program takes from its start to a usable main
// window with the campus catalogue loaded, on the demo database, offscreen.
//
//   bench-startup [--db DIR] [--runs N]
//
// Without --db it generates the default demo database (6 campuses) with
// make-demo-db into a temporary directory. Each run starts this program again
// as a fresh process (--child) that does what the real start-up does, then
// prints its own timings; the parent measures the wall time from starting the
// process to the child's report and prints the medians.
#include "app/startup.h"
#include "app/tfbase.h"
#include "filter/ufiltro.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One start-up, as main() does it, with the moment the loop is reached.
int child(int argc, char* argv[], const QString& programDir)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    const qint64 tApp = clock.nsecsElapsed();
    auto v = cribanel::crearVentanas(programDir);
    const qint64 tWindows = clock.nsecsElapsed();
    v->FBase->show();
    v->FFiltro->raise();
    int rows = -1;
    QTimer::singleShot(0, &app, [&] {
        // The loop runs: the windows are shown and painted, input is accepted;
        // the campus catalogue is read on the worker meanwhile.
        v->FBase->esperarTrabajo();
        v->FBase->repaint();
        v->FFiltro->repaint();
        const qint64 tReady = clock.nsecsElapsed();
        rows = v->FFiltro->QPLanteles.isOpen() ? v->FFiltro->QPLanteles.rowCount() : -1;
        std::printf("LISTO %.3f %.3f %.3f %d\n", tApp / 1e6, tWindows / 1e6, tReady / 1e6, rows);
        std::fflush(stdout);
        app.quit();
    });
    app.exec();
    return rows > 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QString db;
    int runs = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            db = args[++i];
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "uso: bench-startup [--db DIR] [--runs N]\n");
            return 1;
        }
    }

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    if (db.isEmpty()) {
        db = tmp.filePath(QStringLiteral("demo-db"));
        QProcess gen;
        gen.start(QCoreApplication::applicationDirPath() + QStringLiteral("/make-demo-db"),
                  {db, QStringLiteral("--today"), QStringLiteral("2018-12-31")});
        if (!gen.waitForFinished(300000) || gen.exitCode() != 0) {
            std::fprintf(stderr, "make-demo-db failed: %s\n", gen.readAllStandardError().constData());
            return 1;
        }
    }
    QFile pw(QDir(db).filePath(QStringLiteral(".password")));
    const QByteArray password = pw.open(QIODevice::ReadOnly) ? pw.readAll().trimmed() : QByteArray();

    const QString programDir = tmp.filePath(QStringLiteral("programa"));
    QDir().mkpath(programDir);
    QFile ini(QDir(programDir).filePath(QStringLiteral("velt.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n").arg(QDir(db).absolutePath()).toUtf8());
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("CRIBANEL_TABLE_PASSWORD"), QString::fromUtf8(password));

    std::vector<double> wall, inApp, windows, ready;
    int campuses = -1;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--child"), programDir});
        QElapsedTimer clock;
        clock.start();
        p.start();
        QByteArray line;
        while (!line.startsWith("LISTO") && p.waitForReadyRead(30000)) {
            while (p.canReadLine() && !line.startsWith("LISTO"))
                line = p.readLine();
        }
        const double w = clock.nsecsElapsed() / 1e6;
        p.waitForFinished(30000);
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() != 5 || p.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed (exit %d): %s %s\n", r + 1, p.exitCode(), line.constData(),
                         p.readAllStandardError().constData());
            return 1;
        }
        wall.push_back(w);
        inApp.push_back(f[1].toDouble());
        windows.push_back(f[2].toDouble());
        ready.push_back(f[3].toDouble());
        campuses = f[4].toInt();
    }

    std::printf("bench-startup: %d runs, offscreen, catalogue of %d campuses (%s)\n", runs, campuses,
                qPrintable(QDir::toNativeSeparators(db)));
    std::printf("  median, inside the process (ms):  QApplication %.1f  windows created %.1f  loop reached %.1f\n",
                median(inApp), median(windows), median(ready));
    std::printf("  median, process start to usable window: %.1f ms (min %.1f, max %.1f)\n", median(wall),
                *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()));
    const bool ok = median(wall) < 500.0;
    std::printf("  goal < 500 ms: %s\n", ok ? "met" : "NOT met");
    return 0;
}
