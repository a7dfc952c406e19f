// The cost of the one-file report. In the same run, on the same database:
//   base:    the student query, "Resumir" and the XLSX export of the student grid
//   informe: the student query, "Resumir" and the report workbook (the student
//            rows, the three summary tables and the native charts)
// each the best of --repeat runs; the goal is informe <= 1.3 x base. With
// --pdf the report's PDF is timed too (not part of the ratio).
//
// bench-informe [--db DIR] [--repeat R] [--pdf]
// Without --db the 20-campus, 300,000-enrolment demo database under the build
// folder is used, made by make-demo-db when missing.
#include "informe/corrida.h"
#include "informe/libroinforme.h"
#include "informe/pdfinforme.h"

#include "engine/types.h"
#include "output/export/writers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace cribanel;

namespace {

struct Tiempos {
    double consulta = 0, resumen = 0, escritura = 0;
    double total() const { return consulta + resumen + escritura; }
};

double segundos(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

PeticionInforme peticion(const QString& db, const QString& password)
{
    PeticionInforme p;
    p.dirServidor = db;
    p.claveDefault = QStringLiteral("UVHG");
    p.password = password;
    p.todos = true;
    p.ajustes = ajustesIniciales(QDateTime(QDate(2019, 1, 31), QTime(12, 0)));
    p.ajustes.desde = QDate(2000, 1, 1);
    return p;
}

// One run: query, "Resumir", then `escribir` over the run.
Tiempos correr(const PeticionInforme& p, const QString& trabajo, const std::function<void(CorridaInforme&)>& escribir)
{
    Tiempos t;
    CorridaInforme c(trabajo);
    t.consulta = segundos([&] { c.consultar(p); });
    t.resumen = segundos([&] { c.resumir(); });
    t.escritura = segundos([&] { escribir(c); });
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString db = QStringLiteral(CRIBANEL_BENCH_DEMO_DIR);
    int repeat = 2;
    bool pdf = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            db = args[++i];
        else if (args[i] == QLatin1String("--repeat") && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--pdf"))
            pdf = true;
        else {
            std::fprintf(stderr, "usage: bench-informe [--db DIR] [--repeat R] [--pdf]\n");
            return 2;
        }
    }
    if (!QFileInfo::exists(db + QStringLiteral("/Planteles.DB"))) {
        std::printf("making the demo database (20 campuses, 300,000 enrolments) in %s\n", qPrintable(db));
        std::fflush(stdout);
        QProcess p;
        p.start(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db"),
                {db, QStringLiteral("--campuses"), QStringLiteral("20"), QStringLiteral("--enrolments"), QStringLiteral("300000")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "make-demo-db failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
    }
    QFile pw(db + QStringLiteral("/.password"));
    const QString password = pw.open(QIODevice::ReadOnly) ? QString::fromUtf8(pw.readAll().trimmed()) : QString();
    const PeticionInforme p = peticion(db, password);

    QTemporaryDir tmp;
    int filas = 0;
    Tiempos base, informe;
    double tiempoPdf = 0;
    try {
        for (int r = 0; r < repeat; ++r) {
            const QString destino = tmp.filePath(QStringLiteral("alumnos.xlsx"));
            const Tiempos b = correr(p, tmp.path(), [&](CorridaInforme& c) {
                filas = c.alumnos().rowCount();
                writeXlsx(*filasTabla(c.alumnos()), destino, QStringLiteral("Alumnos"));
            });
            Tiempos i = correr(p, tmp.path(), [&](CorridaInforme& c) {
                const std::unique_ptr<RowSource> alumnos = filasTabla(c.alumnos());
                escribirLibroInforme({c.titulo(), QDate::currentDate(), alumnos.get(), c.tablas()},
                                     tmp.filePath(QStringLiteral("informe.xlsx")));
                if (pdf)
                    tiempoPdf = segundos([&] {
                        escribirPdfInforme({c.titulo(), QDate::currentDate(), alumnos.get(), c.tablas()},
                                           tmp.filePath(QStringLiteral("informe.pdf")));
                    });
            });
            i.escritura -= tiempoPdf;
            std::printf("run %d: base %.2f s (query %.2f, Resumir %.2f, XLSX %.2f); informe %.2f s (query %.2f, "
                        "Resumir %.2f, workbook %.2f)\n",
                        r + 1, b.total(), b.consulta, b.resumen, b.escritura, i.total(), i.consulta, i.resumen,
                        i.escritura);
            std::fflush(stdout);
            if (r == 0 || b.total() < base.total())
                base = b;
            if (r == 0 || i.total() < informe.total())
                informe = i;
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("student rows: %d\n", filas);
    std::printf("base    (query + Resumir + XLSX of the grid): %.2f s\n", base.total());
    std::printf("informe (query + Resumir + report workbook):  %.2f s\n", informe.total());
    if (pdf)
        std::printf("report PDF (last run, not in the ratio):      %.2f s\n", tiempoPdf);
    const double ratio = informe.total() / base.total();
    std::printf("ratio informe / base: %.3f  (goal <= 1.300: %s)\n", ratio, ratio <= 1.3 ? "met" : "NOT met");
    return 0;
}
