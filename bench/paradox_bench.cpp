// bench-paradox: rows per second decoding a wide Paradox table (20 fields,
// 1,000,000 rows by default, written by make-demo-db --wide), our reader
// against pxlib on the same file in the same run, with peak memory.
//
//   bench-paradox [--rows N] [--table FILE.DB --password P]
#include "engine/paradox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

#ifdef CRIBANEL_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

using namespace cribanel;

namespace {

// Peak resident memory of this process so far, in MiB (Linux).
double peakMiB()
{
    // VmHWM in /proc/self/status is given in KiB, so dividing by 1024 gives MiB. For example,
    // "VmHWM:   204800 kB" is trimmed to "204800 kB", and its first word gives 200.0. Without the
    // file, or without such a line, the result is -1, and the report prints it as is.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Wall-clock and processor time: on a loaded machine the second is the fairer.
struct Run {
    // Counts the rows the reader actually returned, not the record count the table declares.
    qint64 rows = 0;
    double seconds = 0;
    double cpu = 0;
    // Both rates return 0 for a zero duration, so a run that read nothing reports 0 rather than
    // dividing by zero.
    double rate() const { return seconds > 0 ? rows / seconds : 0; }
    double cpuRate() const { return cpu > 0 ? rows / cpu : 0; }
};

// Both clocks start at construction, so a Clock must be made right before the work it measures.
// stop() only fills in the Run, so a const Clock can call it.
struct Clock {
    QElapsedTimer wall;
    std::clock_t cpu0 = std::clock();
    Clock() { wall.start(); }
    void stop(Run& r) const
    {
        r.seconds = wall.nsecsElapsed() / 1e9;
        // std::clock counts processor time for the whole process, so work done on any thread
        // during the run adds to it.
        r.cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    }
};

void print(const char* what, const Run& r)
{
    std::printf("%-28s: %9lld filas en %6.2f s (%6.2f s de CPU) = %9.0f filas/s (%9.0f por s de CPU)\n", what,
                static_cast<long long>(r.rows), r.seconds, r.cpu, r.rate(), r.cpuRate());
}

// Every field of every row decoded to its value (QVariant), as the engine reads.
Run oursAll(const QString& path, const QString& password, double* hwmAtTenth)
{
    Run r;
    const Clock t;
    auto table = paradox::Table::open(path, {password});
    // This is ten percent of the declared record count. With 1,000,000 rows, the memory peak is
    // sampled once, right after row 100,000. With fewer than ten records, tenth is 0 and ++r.rows
    // never equals it, so *hwmAtTenth keeps the caller's value.
    const qint64 tenth = table->info().recordCount / 10;
    // One buffer is reused for every row, and readNext refills it with one value per field.
    std::vector<QVariant> row;
    while (table->readNext(row)) {
        if (++r.rows == tenth && hwmAtTenth)
            *hwmAtTenth = peakMiB();
    }
    t.stop(r);
    return r;
}

// Only the fields a query needs (3 of 20), decoded lazily.
Run oursLazy(const QString& path, const QString& password)
{
    Run r;
    const Clock t;
    auto table = paradox::Table::open(path, {password});
    qint64 sum = 0;
    // next() only advances. value() and isNull() decode just fields 0, 13 and 6, so the other
    // seventeen fields are never turned into values.
    while (table->next()) {
        sum += table->value(0).toLongLong();
        sum += table->value(13).toString().size();
        sum += table->isNull(6) ? 0 : 1;
        ++r.rows;
    }
    t.stop(r);
    // Testing sum gives the reads that feed it an observable use, so they cannot be dropped as
    // having no effect. The printed space itself means nothing.
    if (sum == 42)
        std::printf(" ");
    return r;
}

#ifdef CRIBANEL_HAVE_PXLIB
Run pxlibAll(const QString& path, qint64 maxRows)
{
    Run r;
    const Clock t;
    pxdoc_t* px = PX_new();
    // If the file cannot be opened, the Run comes back with zero rows and zero times, and main
    // then skips the ratio line because rate() is 0.
    if (PX_open_file(px, QFile::encodeName(path).constData()) < 0) {
        std::fprintf(stderr, "pxlib no pudo abrir %s\n", qPrintable(path));
        return r;
    }
    const int nf = PX_get_num_fields(px);
    const int nr = PX_get_num_records(px);
    // maxRows is the --rows value, so pxlib reads at most that many records even when a --table
    // file holds more.
    for (int i = 0; i < nr && i < maxRows; ++i) {
        pxval_t** vals = PX_retrieve_record(px, i);
        if (!vals)
            break;
        for (int f = 0; f < nf; ++f) {
            // Only non-null Alpha values whose string pointer is set have that string released
            // before the value itself. Every value, and then the array, is freed on each row.
            if (!vals[f]->isnull && vals[f]->type == pxfAlpha && vals[f]->value.str.val)
                px->free(px, vals[f]->value.str.val);
            px->free(px, vals[f]);
        }
        px->free(px, vals);
        ++r.rows;
    }
    t.stop(r);
    PX_close(px);
    PX_delete(px);
    return r;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    qint64 rows = 1000000;
    QString table, password = QStringLiteral("tavrin7");
    // Arguments are read in pairs, so an unknown flag also consumes the word after it, and a final
    // flag with no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--table"))
            table = args[i + 1];
        else if (args[i] == QLatin1String("--password"))
            password = args[i + 1];
    }

    // The directory is created in every case so that a generated table lives until main returns.
    // It is removed with its contents at scope exit.
    QTemporaryDir tmp;
    if (table.isEmpty()) {
        std::printf("Generando tabla de %lld filas y 20 campos con make-demo-db --wide ...\n", static_cast<long long>(rows));
        std::fflush(stdout);
        QProcess gen;
        gen.setProcessChannelMode(QProcess::ForwardedChannels);
        gen.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"),
                  {tmp.path(), QStringLiteral("--wide"), QString::number(rows), QStringLiteral("--password"), password,
                   QStringLiteral("--today"), QStringLiteral("2018-12-31")});
        // waitForFinished(-1) waits without a timeout. A generator that fails to finish or exits
        // non-zero ends the benchmark with status 1.
        if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
            std::fprintf(stderr, "make-demo-db falló\n");
            return 1;
        }
        // This is the file name make-demo-db gives the wide table inside the directory.
        table = tmp.filePath(QStringLiteral("Ancha.DB"));
    }
    std::printf("Tabla: %s (%.1f MiB)\n", qPrintable(table), QFile(table).size() / 1048576.0);

    try {
        // Warm the page cache so that both readers see the same file state.
        {
            QFile f(table);
            if (f.open(QIODevice::ReadOnly))
                while (!f.read(1 << 20).isEmpty()) {
                }
        }
        // This baseline is taken before any decoding. afterAll is read before the lazy pass, so it
        // reflects the full decode alone.
        const double before = peakMiB();
        double atTenth = 0;
        const Run all = oursAll(table, password, &atTenth);
        const double afterAll = peakMiB();
        // This runs after the full decode, so its file reads find the data already cached by that
        // pass.
        const Run lazy = oursLazy(table, password);
        print("Cribanel, todos los campos", all);
        print("Cribanel, 3 campos (lazy)", lazy);
        std::printf("Memoria pico (VmHWM): antes %.1f MiB, tras 10%% de las filas %.1f MiB, tras todas %.1f MiB\n",
                    before, atTenth, afterAll);
#ifdef CRIBANEL_HAVE_PXLIB
        const Run px = pxlibAll(table, rows);
        print("pxlib, todos los campos", px);
        std::printf("Memoria pico tras pxlib: %.1f MiB\n", peakMiB());
        // The ratio needs both pxlib rates to be non-zero. That fails when pxlib could not open
        // the file or read no rows.
        if (px.rate() > 0 && px.cpuRate() > 0)
            std::printf("Cribanel / pxlib, todos los campos: %.1f veces (reloj), %.1f veces (CPU); "
                        "3 campos: %.1f veces (reloj), %.1f veces (CPU)\n",
                        all.rate() / px.rate(), all.cpuRate() / px.cpuRate(), lazy.rate() / px.rate(),
                        lazy.cpuRate() / px.cpuRate());
#else
        std::printf("pxlib no está disponible: sin comparación.\n");
#endif
    } catch (const Error& e) {
        // Errors from either of our reader's passes end with status 1. The pxlib path reports
        // failure through return codes instead.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
