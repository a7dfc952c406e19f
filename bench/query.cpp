// bench-query: the student query of every campus (start-up filter settings)
// on a large demo database, cold and warm, against the same translated SQL run
// by the sqlite3 command-line program on a file holding the same tables.
//
//   bench-query [--db DIR] [--sqlite3 PROGRAM] [--from YYYY-MM-DD --to YYYY-MM-DD]
//
// DIR defaults to bench-data/demo50 in the build directory; when it holds no
// database yet, make-demo-db writes one there (--campuses 50 --enrolments
// 1000000). Its .password file gives the table password.
#include "filter/generador.h"
#include "engine/paradox.h"
#include "engine/query.h"
#include "engine/session.h"
#include "engine/sessionprivate.h"
#include "engine/tablestore.h"
#include "processusage.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace cribanel;
using namespace cribanel::bench;

namespace {

// The text the filter window writes with its start-up settings: "Inscritos",
// states APARTADO, ACTIVO and TERMINADO, all four statuses, any origin and
// destination, the age at the start of the course.
QStringList studentQuery(const QStringList& campuses, const QDate& from, const QDate& to)
{
    cribanel::AjustesFiltro a;
    a.desde = from;
    a.hasta = to;
    a.hoy = to;
    a.estados = {{QStringLiteral("APARTADO"), true}, {QStringLiteral("ACTIVO"), true},
                 {QStringLiteral("TERMINADO"), true}, {QStringLiteral("CANCELADO"), false}};
    for (const char* s : {"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"})
        a.status.append({QString::fromLatin1(s), true});
    QStringList sql, mensajes;
    QString titulo;
    cribanel::GenerarSQLPlanteles(a, campuses, true, sql, titulo, mensajes);
    return sql;
}

double childCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double g_lastChildCpu = 0;

double runSqlite3(const QString& program, const QString& dbFile, const QString& script)
{
    const double c0 = childCpuMs();
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, {dbFile});
    p.waitForStarted();
    p.write((".output /dev/null\n" + script).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    g_lastChildCpu = childCpuMs() - c0;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString dir = QStringLiteral(CRIBANEL_BENCH_DATA_DIR "/demo50");
    QString sqlite3 = QStringLiteral("sqlite3");
    // The start-up filter covers the month before "today"; the demo data spans
    // 2016..2018, so "today" is taken inside it.
    QDate to(2017, 6, 13), from = to.addMonths(-1);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db")
            dir = args[i + 1];
        else if (args[i] == "--sqlite3")
            sqlite3 = args[i + 1];
        else if (args[i] == "--from")
            from = QDate::fromString(args[i + 1], Qt::ISODate);
        else if (args[i] == "--to")
            to = QDate::fromString(args[i + 1], Qt::ISODate);
    }
    QFile pw(dir + "/.password");
    if (!pw.exists()) {
        std::printf("no demo database at %s: writing one with make-demo-db ...\n", qPrintable(dir));
        std::fflush(stdout);
        QProcess gen;
        gen.setProcessChannelMode(QProcess::ForwardedChannels);
        gen.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"),
                  {dir, QStringLiteral("--campuses"), QStringLiteral("50"), QStringLiteral("--enrolments"),
                   QStringLiteral("1000000"), QStringLiteral("--today"), QStringLiteral("2018-12-31")});
        if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
            std::fprintf(stderr, "make-demo-db failed\n");
            return 1;
        }
    }
    if (!pw.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no demo database at %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("database: %s\n", qPrintable(QDir(dir).absolutePath()));
    const QString password = QString::fromUtf8(pw.readAll()).trimmed();
    QTemporaryDir tmp;
    try {
        // Campus list from the catalogue, in its own session so that the
        // student query starts cold.
        QStringList campuses;
        {
            Session cat("Catalogo");
            cat.open();
            cat.addPassword(password);
            Query q;
            q.setSessionName("Catalogo");
            q.setDatabaseName(dir);
            q.setSql({"select ClaveCorta from Planteles order by Clave"});
            q.open();
            for (q.first(); !q.eof(); q.next())
                campuses << q.asString("ClaveCorta");
        }
        const QStringList text = studentQuery(campuses, from, to);

        // Decoding alone: every table the query reads, through the reader.
        QElapsedTimer t;
        t.start();
        double c0 = cpuMs();
        qint64 decodedRows = 0;
        for (const QString& c : campuses)
            for (const char* name : {"AlumnosCursos", "Prospectos", "Alumnos", "Autorizaciones", "Cursos",
                                     "Especialidades", "Areas"}) {
                const QString path = engine::resolveTablePath(dir, c + "\\" + name);
                auto table = paradox::Table::open(path, {password});
                std::vector<QVariant> row;
                while (table->readNext(row))
                    ++decodedRows;
            }
        const double decodeMs = double(t.nsecsElapsed()) / 1e6;
        const double decodeCpu = cpuMs() - c0;

        // The first "filtrar" of a session: every table read, then the query.
        struct Cold {
            double ms = 0, cpu = 0;
            int rows = 0;
        };
        auto coldRun = [&](Session& session, Query& query, const QStringList& sql) {
            query.setSessionName(session.name());
            query.setDatabaseName(dir);
            query.setSql(sql);
            QElapsedTimer timer;
            timer.start();
            const double cpu0 = cpuMs();
            query.open();
            return Cold{double(timer.nsecsElapsed()) / 1e6, cpuMs() - cpu0, query.rowCount()};
        };

        Session s("MiSesion");
        s.setPrivateDir(tmp.path());
        s.open();
        s.addPassword(password);
        Query q;
        const Cold cold = coldRun(s, q, text);
        const int rows = cold.rows;
        const int columns = q.fieldCount();
        double warmMs = 1e300, warmCpu = 1e300;
        const int warmRuns = qEnvironmentVariableIsSet("WARMLOOPS") ? qEnvironmentVariableIntValue("WARMLOOPS") : 3;
        for (int i = 0; i < warmRuns; ++i) {
            q.close();
            t.restart();
            c0 = cpuMs();
            q.open();
            warmMs = std::min(warmMs, double(t.nsecsElapsed()) / 1e6);
            warmCpu = std::min(warmCpu, cpuMs() - c0);
        }
        // A full walk reading every value, as the summary run does.
        t.restart();
        double sink = 0;
        for (int r = 0; r < q.rowCount(); ++r)
            for (int c = 0; c < q.fieldCount(); ++c)
                sink += q.value(r, c).isValid() ? 1 : 0;
        const double walkMs = double(t.nsecsElapsed()) / 1e6;
        // The tables in memory against the bytes of their values.
        qint64 tableBytes = 0, valueBytes = 0;
        for (const auto& entry : std::as_const(s.d()->tables)) {
            tableBytes += entry.data->bytes();
            valueBytes += entry.data->valueBytes();
        }

        // Floor: the same statements in the sqlite3 program over a file with the
        // same tables; once with the join indexes the engine made, once without.
        auto floorOf = [&](Session& session, const QString& script, bool withIndexes, int runs) {
            const QString file = tmp.filePath(withIndexes ? "with-indexes.sqlite" : "tables.sqlite");
            session.d()->exportTo(file, withIndexes);
            runSqlite3(sqlite3, file, script);  // warms the file cache
            double best = 1e300, bestCpu = 1e300;
            for (int i = 0; i < runs; ++i) {
                best = std::min(best, runSqlite3(sqlite3, file, script));
                bestCpu = std::min(bestCpu, g_lastChildCpu);
            }
            QFile::remove(file);
            return std::pair(best, bestCpu);
        };
        const auto [floorIdxMs, floorIdxCpu] = floorOf(s, q.translatedSql() + "\n", true, 3);
        const auto [floorMs, floorCpu] = floorOf(s, q.translatedSql() + "\n", false, 3);
        q.close();
        s.close();

        // A three-year period, cold in a session of its own.
        const QDate longFrom = to.addYears(-3);
        Session s3("Periodo3");
        s3.setPrivateDir(tmp.path());
        s3.open();
        s3.addPassword(password);
        Query q3;
        const Cold cold3 = coldRun(s3, q3, studentQuery(campuses, longFrom, to));
        q3.close();
        t.restart();
        c0 = cpuMs();
        q3.open();
        const double warm3Ms = double(t.nsecsElapsed()) / 1e6, warm3Cpu = cpuMs() - c0;
        const auto [floor3Ms, floor3Cpu] = floorOf(s3, q3.translatedSql() + "\n", true, 1);
        q3.close();
        s3.close();
        const double rss = bench::peakRssMb();

        std::printf("bench-query: %lld campuses, %lld rows decoded from %s\n", (long long)campuses.size(),
                    (long long)decodedRows, qPrintable(dir));
        std::printf("(the machine may be shared: CPU time of this process in brackets; both cores count)\n");
        std::printf("decode only (reader, one thread, every field) %9.1f ms  [cpu %.1f ms]\n", decodeMs, decodeCpu);
        std::printf("period %s .. %s: %d result rows x %d columns\n", qPrintable(from.toString(Qt::ISODate)),
                    qPrintable(to.toString(Qt::ISODate)), rows, columns);
        auto verdict = [](bool ok) { return ok ? "met" : "NOT MET"; };
        std::printf("  cold (first filtrar)    %9.1f ms  [cpu %.1f ms]  %.2f x decode   goal <= 2000 ms and <= 1.7 x "
                    "decode: %s\n",
                    cold.ms, cold.cpu, cold.ms / decodeMs, verdict(cold.ms <= 2000 && cold.ms <= 1.7 * decodeMs));
        std::printf("  warm (best of 3)        %9.1f ms  [cpu %.1f ms]  %.2f x floor    goal <= 1.05 x floor with "
                    "join indexes: %s\n",
                    warmMs, warmCpu, warmMs / floorIdxMs, verdict(warmMs <= 1.05 * floorIdxMs));
        std::printf("  floor with join indexes %9.1f ms  [cpu %.1f ms]  (sqlite3, same statements and tables, best of 3)\n",
                    floorIdxMs, floorIdxCpu);
        std::printf("  floor without indexes   %9.1f ms  [cpu %.1f ms]\n", floorMs, floorCpu);
        std::printf("  walk of every value     %9.1f ms  (%.0f values)\n", walkMs, sink);
        std::printf("period %s .. %s: %d result rows\n", qPrintable(longFrom.toString(Qt::ISODate)),
                    qPrintable(to.toString(Qt::ISODate)), cold3.rows);
        std::printf("  cold (first filtrar)    %9.1f ms  [cpu %.1f ms]  %.2f x decode   goal <= 1.7 x decode: %s\n",
                    cold3.ms, cold3.cpu, cold3.ms / decodeMs, verdict(cold3.ms <= 1.7 * decodeMs));
        std::printf("  of which the query      %9.1f ms  [cpu %.1f ms]  (run again on the tables read)\n", warm3Ms,
                    warm3Cpu);
        std::printf("  floor with join indexes %9.1f ms  [cpu %.1f ms]  (sqlite3, same statements and tables)\n",
                    floor3Ms, floor3Cpu);
        std::printf("tables in memory          %9.1f MB for %.1f MB of values: %.2f x   goal <= 1.5 x: %s\n",
                    tableBytes / 1048576.0, valueBytes / 1048576.0, double(tableBytes) / double(valueBytes),
                    verdict(tableBytes <= 1.5 * valueBytes));
        std::printf("peak memory (RSS)         %9.0f MB\n", rss);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
