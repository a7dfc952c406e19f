// bench-print: pagination, preview and PDF rendering of a large grid report.
//   bench-print                 runs 10,000 and 100,000 rows, each in its own process
//   bench-print --rows N [--pdf FILE]
// Prints pages, seconds per 1,000 pages and the peak memory (VmHWM), so the
// memory can be compared across row counts. Linux only (reads /proc).
#include "output/printlink.h"
#include "output/printreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace cribanel;

namespace {

// Twenty columns shaped like the student grid; text made on demand.
class BenchRows : public RowSource {
public:
    // Twenty Text columns of width 0 are built first, then five are retyped and one widened. The
    // order of names fixes the column indices that text() switches on.
    explicit BenchRows(int rows) : m_rows(rows)
    {
        const char* names[] = {"Plantel", "Autorizacion", "CCurso", "Curso", "tipoCurso", "Nhoras", "Especialidad",
                               "ClaveEspecialidad", "Area", "RegistroAlumno", "Nombre", "APaterno", "AMaterno",
                               "Sexo", "Edad", "Status", "CEscolaridad", "FInscripcion", "COrigen", "CDestino"};
        for (const char* n : names)
            m_columns.append({QString::fromLatin1(n), FieldType::Text, 0});
        // Column 3 holds the long course name and is the only column given an explicit width.
        m_columns[3].width = 220;
        m_columns[4].type = FieldType::SmallInt;
        m_columns[5].type = FieldType::Float;
        m_columns[9].type = FieldType::Integer;
        m_columns[14].type = FieldType::Float;
    }
    QList<ExportColumn> columns() const override { return m_columns; }
    int rowCount() const override { return m_rows; }
    // Every cell is computed on each call, so no per-row storage grows with the row count. For
    // example, row 52, column 1 gives "UVHG-00002", because 52 / 25 is 2, padded to five digits.
    QString text(int r, int c) const override
    {
        static const QStringList apellidos = {QStringLiteral("GARCÍA"), QStringLiteral("HERNÁNDEZ"),
                                              QStringLiteral("LÓPEZ"), QStringLiteral("MARTÍNEZ"),
                                              QStringLiteral("PÉREZ"), QStringLiteral("SÁNCHEZ")};
        switch (c) {
        case 0: return QStringLiteral("UVHG");
        case 1: return QStringLiteral("UVHG-%1").arg(r / 25, 5, 10, QLatin1Char('0'));
        case 2: return QStringLiteral("CCO-SOL-%1").arg(100 + r % 90);
        case 3: return QStringLiteral("SOLDADURA POR ARCO ELÉCTRICO NIVEL %1").arg(r % 3 + 1);
        case 4: return QString::number(r % 2 ? 2 : 4);
        case 5: return QString::number(40 + r % 80);
        case 10: return QStringLiteral("MARÍA JOSÉ");
        case 11: return apellidos.at(r % 6);
        case 12: return apellidos.at((r / 6) % 6);
        case 13: return r % 3 ? QStringLiteral("F") : QStringLiteral("M");
        // For example, r = 3 gives 15 + 3 + 0.25 = 18.25, printed with two decimals as "18.25".
        case 14: return QString::number(15 + r % 50 + 0.25, 'f', 2);
        case 15: return QStringLiteral("ACREDITADO");
        case 17: return QStringLiteral("%1/03/2018").arg(1 + r % 28, 2, 10, QLatin1Char('0'));
        // Columns without their own case, such as 6 or 16, get r * 7 + c. For example, row 2,
        // column 6 gives "20".
        default: return QStringLiteral("%1").arg(r * 7 + c);
        }
    }
    // value returns the text, so every column reaches the report as a string whatever type it
    // declares.
    QVariant value(int r, int c) const override { return text(r, c); }

private:
    QList<ExportColumn> m_columns;
    int m_rows;
};

// This parses the same VmHWM line but keeps KiB. value(0) yields an empty array when nothing
// follows the prefix, and toLong() then gives 0.
long vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// pdf is taken by value so that an empty path can be replaced with a file in tmp. That file is
// removed when the function returns.
int runOne(int rows, QString pdf)
{
    QTemporaryDir tmp;
    if (pdf.isEmpty())
        pdf = tmp.filePath(QStringLiteral("bench.pdf"));
    BenchRows source(rows);
    ReportSettings s;
    s.page.paperCode = kPaperLetter;
    s.page.orientation = QPageLayout::Landscape;
    s.page.marginTop = 30000;
    s.title.text = QStringLiteral("Alumnos Inscritos en 01/02/2018-28/02/2018");
    // This baseline precedes building the layout, so the later readings show what pagination,
    // preview and PDF writing add.
    const long hwmStart = vmHwmKb();

    QElapsedTimer t;
    t.start();
    // Constructing the layout is the pagination step, timed on its own before any page is drawn.
    const ReportLayout layout(s, &source);
    const double paginate = t.nsecsElapsed() / 1e9;
    const int pages = layout.pageCount();

    // Preview: the pages a user pages through (first, middle, last), at 100 %.
    const int previewPages = qMin(pages, 30);
    t.restart();
    for (int i = 0; i < previewPages; ++i) {
        // Indices 0–9 map to the first ten pages, 10–19 to pages/2+10 onward, and 20–29 count down
        // from the last page. For example, with 100 pages: 0–9, 60–69, then 99 down to 90. With
        // few pages, indices can pass the end; qBound clamps them, so some pages are drawn twice.
        const int page = i < 10 ? i : i < 20 ? pages / 2 + i : pages - 1 - (i - 20);
        const QImage img = renderPageImage(layout, qBound(0, page, pages - 1), 96, QDateTime::currentDateTime());
        // The image is discarded, so only the rendering time counts.
        Q_UNUSED(img);
    }
    const double preview = t.nsecsElapsed() / 1e9;
    const long hwmPreview = vmHwmKb();

    t.restart();
    // Processor time is measured only for the PDF step; pagination and preview report wall time
    // alone.
    const std::clock_t cpu0 = std::clock();
    const QString error = writeReportPdf(layout, pdf);
    const double pdfSeconds = t.nsecsElapsed() / 1e9;
    const double pdfCpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    // On a write error only the message is printed, and the process exits with 1, which the parent
    // folds into its status.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const long hwmEnd = vmHwmKb();
    std::printf("rows %d: %d pages (%d across x %d down), PDF %.1f MB\n", rows, pages, layout.bandCount(),
                layout.pageRowCount(), QFile(pdf).size() / 1048576.0);
    // Per-page figures are scaled to 1,000 pages. For example, 0.05 s for 500 pages prints 0.1 s
    // per 1,000 pages.
    std::printf("  pagination:      %.4f s (%.4f s per 1,000 pages)\n", paginate, paginate * 1000.0 / pages);
    std::printf("  preview pages:   %.3f s for %d pages (%.3f s per 1,000 pages)\n", preview, previewPages,
                preview * 1000.0 / previewPages);
    std::printf("  PDF rendering:   %.2f s wall, %.2f s CPU (%.3f s wall, %.3f s CPU per 1,000 pages)\n", pdfSeconds,
                pdfCpu, pdfSeconds * 1000.0 / pages, pdfCpu * 1000.0 / pages);
    std::printf("  VmHWM: start %ld KiB, after preview %ld KiB, after PDF %ld KiB\n", hwmStart, hwmPreview, hwmEnd);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets rendering run without a display. A value already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // indexOf gives -1 when the flag is absent. Requiring more than 0 also rules out index 0, the
    // program name.
    const int rowsAt = int(args.indexOf(QStringLiteral("--rows")));
    if (rowsAt > 0 && rowsAt + 1 < args.size()) {
        const int pdfAt = int(args.indexOf(QStringLiteral("--pdf")));
        // If --pdf has no following word, value() returns an empty string, and runOne then writes
        // to a temporary file.
        return runOne(args.at(rowsAt + 1).toInt(), pdfAt > 0 ? args.value(pdfAt + 1) : QString());
    }
    int rc = 0;
    // Each size runs in a fresh process because VmHWM only rises. This way the larger run's peak
    // is not mixed with the smaller one's.
    for (int rows : {10000, 100000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--rows"), QString::number(rows)});
        child.waitForFinished(-1);
        // Exit codes are ORed, so any failing child makes the overall status non-zero.
        rc |= child.exitCode();
    }
    return rc;
}
