// bench-grid: a DataGrid over 1,000,000 rows x 20 columns of mixed types,
// offscreen. Prints the median time of each step (and the first, cold run
// where caches are built) and the peak memory against the raw data size.
//   bench-grid [rows]
#include "grid/datagrid.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>
#include <random>
#include <vector>

using namespace cribanel;

namespace {

// Columns stored as typed arrays; text back to back in one buffer per column.
class BenchDataSet : public DataSet {
public:
    // All texts of a column sit back to back as UTF-16 in chars, and row r spans start[r] to
    // start[r+1]. Example: "P001" then "F" gives chars "P001F" and start {0, 4, 5}. A null row has
    // equal bounds.
    struct TextCol {
        std::vector<char16_t> chars;
        std::vector<uint32_t> start;  // rows + 1
        // One byte per row, 1 for null, checked before start is read.
        std::vector<uint8_t> null;
    };
    // Every non-text type is stored as a double: Julian day for dates, seconds since the epoch for
    // timestamps, 0 or 1 for booleans.
    struct NumCol {
        std::vector<double> v;
        std::vector<uint8_t> null;
    };
    QList<FieldDef> defs;
    std::vector<int> slot;  // field -> index in texts or nums
    std::vector<TextCol> texts;
    std::vector<NumCol> nums;
    int rows = 0;

    bool isOpen() const override { return true; }
    int fieldCount() const override { return int(defs.size()); }
    FieldDef field(int i) const override { return defs.at(i); }
    int rowCount() const override { return rows; }
    // Decodes by field type through slot. A null returns an invalid QVariant, which is distinct
    // from an empty string.
    QVariant value(int row, int col) const override
    {
        const FieldType t = defs.at(col).type;
        if (t == FieldType::Text) {
            const TextCol& c = texts[size_t(slot[size_t(col)])];
            if (c.null[size_t(row)])
                return QVariant();
            // Copies the row's UTF-16 slice into a new QString.
            return QString(reinterpret_cast<const QChar*>(c.chars.data() + c.start[size_t(row)]),
                           qsizetype(c.start[size_t(row) + 1] - c.start[size_t(row)]));
        }
        const NumCol& c = nums[size_t(slot[size_t(col)])];
        if (c.null[size_t(row)])
            return QVariant();
        const double d = c.v[size_t(row)];
        switch (t) {
        case FieldType::SmallInt:
        // Truncates to an integer; the generators store whole numbers here.
        case FieldType::Integer: return qint64(d);
        case FieldType::Boolean: return d != 0;
        case FieldType::Date: return QDate::fromJulianDay(qint64(d));
        // fromSecsSinceEpoch gives local time, matching toSecsSinceEpoch in makeData.
        case FieldType::Timestamp: return QDateTime::fromSecsSinceEpoch(qint64(d));
        // Float and Currency come back as plain doubles.
        default: return d;
        }
    }
    // Counts element sizes only (2 bytes per char, 4 per offset, 8 per double, 1 per null flag),
    // not vector capacity. Example: a number column of 1,000,000 rows is 9,000,000 bytes.
    size_t rawBytes() const
    {
        size_t b = 0;
        for (const TextCol& c : texts)
            b += c.chars.size() * 2 + c.start.size() * 4 + c.null.size();
        for (const NumCol& c : nums)
            b += c.v.size() * 8 + c.null.size();
        return b;
    }
};

// Builds all columns from one fixed-seed engine, so every run gets the same data.
std::unique_ptr<BenchDataSet> makeData(int rows)
{
    auto ds = std::make_unique<BenchDataSet>();
    ds->rows = rows;
    std::mt19937 rng(12345);
    // Returns 0..n-1. All generators share rng and draw in column order, so reordering columns
    // changes every value.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    const QStringList first = {"José", "María", "Juan", "Ana", "Luis", "Rosa", "Jesús", "Sofía", "Carlos", "Lucía",
                               "Miguel", "Elena", "Ángel", "Patricia", "Jorge", "Verónica", "Raúl", "Mónica",
                               "Iván", "Begoña", "Andrés", "Inés", "Óscar", "Noemí", "Fernando", "Adriana"};
    const QStringList last = {"González", "Hernández", "García", "Martínez", "López", "Pérez", "Rodríguez",
                              "Sánchez", "Ramírez", "Cruz", "Flores", "Gómez", "Morales", "Vázquez", "Jiménez",
                              "Reyes", "Díaz", "Torres", "Gutiérrez", "Ruiz", "Mendoza", "Aguilar", "Ortiz",
                              "Moreno", "Castillo", "Romero", "Álvarez", "Méndez", "Chávez", "Rivera", "Peña",
                              "Núñez", "Muñoz", "Ibáñez", "Castañeda", "Ordóñez"};
    const QStringList status = {"ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"};
    QStringList cursos, areas, especialidades, planteles;
    // 500 course names, cycling through the last names, so the Curso column has 500 distinct
    // values.
    for (int i = 0; i < 500; ++i)
        cursos << QStringLiteral("Curso de %1 nivel %2 (%3)").arg(last[i % last.size()]).arg(i % 7).arg(i);
    for (int i = 0; i < 20; ++i)
        areas << QStringLiteral("Área %1 de formación").arg(i);
    for (int i = 0; i < 60; ++i)
        especialidades << QStringLiteral("Especialidad técnica %1").arg(i);
    for (int i = 0; i < 25; ++i)
        planteles << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));

    // The size is passed as the FieldDef's third member and is 0 for non-text types. gen takes the
    // row index.
    struct ColumnGen { const char* name; FieldType type; int size; std::function<QVariant(int)> gen; };
    const std::vector<ColumnGen> columnGens = {
        {"Plantel", FieldType::Text, 4, [&](int) { return QVariant(planteles[pick(25)]); }},
        {"Autorizacion", FieldType::Text, 10, [&](int r) { return QVariant(QStringLiteral("A%1").arg(r / 20, 8, 10, QLatin1Char('0'))); }},
        {"CCurso", FieldType::Text, 20, [&](int) { return QVariant(QStringLiteral("CCO-%1").arg(pick(500))); }},
        {"Curso", FieldType::Text, 100, [&](int) { return QVariant(cursos[pick(500)]); }},
        {"Especialidad", FieldType::Text, 50, [&](int) { return QVariant(especialidades[pick(60)]); }},
        {"Area", FieldType::Text, 40, [&](int) { return QVariant(areas[pick(20)]); }},
        {"Nombre", FieldType::Text, 60, [&](int) {
             // Three independent draws, so names repeat only occasionally and the sort over Nombre
             // has many distinct values.
             return QVariant(last[pick(last.size())] + QLatin1Char(' ') + last[pick(last.size())] + QLatin1Char(' ')
                             + first[pick(first.size())]); }},
        {"Status", FieldType::Text, 15, [&](int) { return QVariant(status[pick(4)]); }},
        {"Sexo", FieldType::Text, 1, [&](int) { return QVariant(pick(2) ? QStringLiteral("F") : QStringLiteral("M")); }},
        {"COrigen", FieldType::Text, 20, [&](int) { return pick(50) == 0 ? QVariant() : QVariant(planteles[pick(25)]); }},
        {"tipoCurso", FieldType::SmallInt, 0, [&](int) { return QVariant(qint64(1 + pick(4))); }},
        {"Nhoras", FieldType::Float, 0, [&](int) { return QVariant(double(20 + pick(400))); }},
        {"Edad", FieldType::Float, 0, [&](int) { return QVariant(14.0 + pick(600000) / 10000.0); }},
        {"beca", FieldType::Integer, 0, [&](int) { return QVariant(qint64(pick(11) * 10)); }},
        {"Matricula", FieldType::Integer, 0, [&](int r) { return QVariant(qint64(1000000 + r)); }},
        {"FechaInicio", FieldType::Date, 0, [&](int) { return QVariant(QDate(2015, 1, 1).addDays(pick(3000))); }},
        {"FechaFin", FieldType::Date, 0, [&](int) { return pick(30) == 0 ? QVariant() : QVariant(QDate(2015, 3, 1).addDays(pick(3000))); }},
        {"Alta", FieldType::Timestamp, 0, [&](int) { return QVariant(QDateTime::fromSecsSinceEpoch(1420070400 + pick(200000000))); }},
        {"Activo", FieldType::Boolean, 0, [&](int) { return QVariant(pick(3) != 0); }},
        {"Importe", FieldType::Currency, 0, [&](int) { return QVariant(pick(2000000) / 100.0); }},
    };
    // Each column is generated for all rows before the next column starts.
    for (const ColumnGen& s : columnGens) {
        ds->defs.append(FieldDef{QString::fromLatin1(s.name), s.type, s.size});
        if (s.type == FieldType::Text) {
            ds->slot.push_back(int(ds->texts.size()));
            BenchDataSet::TextCol c;
            // Reserved for the rows + 1 bounds, so start never reallocates.
            c.start.reserve(size_t(rows) + 1);
            c.null.resize(size_t(rows));
            for (int r = 0; r < rows; ++r) {
                // The offset is pushed before the null check, so a null row gets the same start as
                // the next row and the slicing stays consistent.
                c.start.push_back(uint32_t(c.chars.size()));
                const QVariant v = s.gen(r);
                if (!v.isValid()) {
                    c.null[size_t(r)] = 1;
                    continue;
                }
                const QString t = v.toString();
                // Appends the string's UTF-16 code units with no separator; the start offsets
                // delimit each row.
                c.chars.insert(c.chars.end(), reinterpret_cast<const char16_t*>(t.utf16()),
                               reinterpret_cast<const char16_t*>(t.utf16()) + t.size());
            }
            // The closing bound of the last row, making start rows + 1 long.
            c.start.push_back(uint32_t(c.chars.size()));
            // Asks to drop spare capacity left by growth, so resident memory is closer to
            // rawBytes.
            c.chars.shrink_to_fit();
            ds->texts.push_back(std::move(c));
        } else {
            ds->slot.push_back(int(ds->nums.size()));
            BenchDataSet::NumCol c;
            c.v.resize(size_t(rows));
            c.null.resize(size_t(rows));
            for (int r = 0; r < rows; ++r) {
                const QVariant v = s.gen(r);
                if (!v.isValid()) {
                    c.null[size_t(r)] = 1;
                    continue;
                }
                switch (s.type) {
                // Dates become Julian day numbers, which QDate::fromJulianDay in value() reverses.
                case FieldType::Date: c.v[size_t(r)] = double(v.toDate().toJulianDay()); break;
                case FieldType::Timestamp: c.v[size_t(r)] = double(v.toDateTime().toSecsSinceEpoch()); break;
                case FieldType::Boolean: c.v[size_t(r)] = v.toBool() ? 1 : 0; break;
                default: c.v[size_t(r)] = v.toDouble();
                }
            }
            ds->nums.push_back(std::move(c));
        }
    }
    return ds;
}

// Same lookup as in the export bench. value(0) yields an empty array and so 0 if the line has no
// number.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Milliseconds from nanoseconds, keeping sub-millisecond precision.
double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of the whole process, all threads included, in milliseconds.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Sample {
    double wall = 0;
    double cpu = 0;
};

// CPU is read before the timer starts and after wall time is read, so the CPU span encloses the
// wall span.
Sample measure(const std::function<void()>& f)
{
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    f();
    return {ms(t), cpuMs() - c0};
}

// Takes a copy to sort. An even count averages the two middle values, e.g. {1,3,5,7} gives 4.
// Empty gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Runs `step` reps + 1 times (`prepare` before each, untimed); the first run is
// reported apart, as it builds the caches that later runs reuse.
void run(const char* name, int reps, const std::function<void(int)>& prepare, const std::function<void(int)>& step)
{
    // With reps = 7 the step runs 8 times: the first alone and the median of the other 7.
    Sample first;
    std::vector<double> wall, cpu;
    for (int i = 0; i <= reps; ++i) {
        // prepare runs outside measure, so its cost is never counted.
        prepare(i);
        const Sample s = measure([&] { step(i); });
        if (i == 0) {
            first = s;
        } else {
            wall.push_back(s.wall);
            cpu.push_back(s.cpu);
        }
    }
    std::printf("%-34s first %7.1f ms (cpu %7.1f)   median %7.1f ms (cpu %7.1f)\n", name, first.wall, first.cpu,
                median(wall), median(cpu));
}

// One timed run. note() is called after timing, so building the note adds no time.
void once(const char* name, const std::function<void()>& step, const std::function<QString()>& note)
{
    const Sample s = measure(step);
    std::printf("%-34s       %7.1f ms (cpu %7.1f)   %s\n", name, s.wall, s.cpu, qPrintable(note()));
}

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a platform is already set, so the bench runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Hides debug and info messages and any containing "propagateSizeHints"; everything else goes
    // to stderr.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication app(argc, argv);
    // At least 1 row. A non-numeric argument gives atoi 0 and so 1 row.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;
    const long baseKb = statusKb("VmRSS:");

    QElapsedTimer t;
    t.start();
    auto ds = makeData(rows);
    const double buildMs = ms(t);
    const size_t raw = ds->rawBytes();
    // The difference from baseKb is what the generated data added to resident memory.
    const long afterDataKb = statusKb("VmRSS:");
    std::printf("bench-grid: %d rows x %d columns; data built in %.0f ms\n", rows, ds->fieldCount(), buildMs);
    std::printf("raw data %.1f MB; process before data %.1f MB, after %.1f MB\n", raw / 1048576.0,
                baseKb / 1024.0, afterDataKb / 1024.0);

    DataGrid grid;
    // The widget size sets how many rows and columns each paint draws.
    grid.resize(1280, 720);
    grid.show();
    // repaint() paints at once; processEvents then handles whatever the paint and the grid posted.
    auto paint = [&] {
        grid.repaint();
        QCoreApplication::processEvents();
    };
    const int reps = 7;
    // Indices into columnGens: Curso is 3, Nombre 6, Edad 12.
    const int colNombre = 6, colEdad = 12, colCurso = 3;

    auto nothing = [](int) {};
    // prepare unbinds and clears the columns, so every timed step binds from scratch.
    run("bind and show", reps, [&](int) {
        grid.setDataSet(nullptr);
        grid.clearColumns();
        paint();
    }, [&](int) {
        grid.setDataSet(ds.get());
        grid.createColumnsFromFields();
        paint();
    });

    // Text filter (contains, case and accents ignored), a new text each time.
    const QStringList needles = {"gonz", "peña", "jose", "ruiz", "ángel", "mar", "ez r", "noemi"};
    // i runs 0..7 over 8 needles, so each needle is used exactly once.
    run("text filter (Nombre contains)", reps, nothing, [&](int i) {
        grid.setFilterText(colNombre, needles[i % needles.size()]);
        grid.applyFiltersNow();
        paint();
    });
    std::printf("    last one keeps %d rows: %s\n", grid.viewRowCount(), qPrintable(grid.recordInfo()));
    grid.clearFilters();

    run("numeric filter (Edad > x)", reps, nothing, [&](int i) {
        // Thresholds 20, 23, …, 41; the last leaves ">41" in place.
        grid.setFilterText(colEdad, QStringLiteral(">%1").arg(20 + i * 3));
        grid.applyFiltersNow();
        paint();
    });
    std::printf("    last one keeps %d rows\n", grid.viewRowCount());

    // The Edad filter ">41" from the loop above is still set, so this applies text and numeric
    // filters together.
    once("text + numeric filter", [&] {
        grid.setFilterText(colNombre, QStringLiteral("gonz"));
        grid.applyFiltersNow();
        paint();
    }, [&] { return QStringLiteral("%1 rows").arg(grid.viewRowCount()); });
    int distinct = 0;
    once("drop-down values (Curso, first)", [&] { distinct = int(grid.filterValues(colCurso).size()); },
         [&] { return QStringLiteral("%1 values").arg(distinct); });
    // The same call as the line above, so the two timings show any cost the first call does not
    // repeat.
    once("drop-down values (Curso, again)", [&] { distinct = int(grid.filterValues(colCurso).size()); },
         [&] { return QStringLiteral("%1 values").arg(distinct); });
    grid.clearFilters();

    // Sorting: the first sort of a column ranks it; later ones reuse the ranks.
    run("sort by Nombre (text, many values)", reps, nothing, [&](int i) {
        // Even i sorts ascending and odd i descending, so each run reverses the order.
        grid.sortByColumn(colNombre, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        paint();
    });
    run("sort by Curso (text, 500 values)", reps, nothing, [&](int i) {
        grid.sortByColumn(colCurso, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        paint();
    });
    run("sort by Edad (float)", reps, nothing, [&](int i) {
        grid.sortByColumn(colEdad, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        paint();
    });

    // prepare clears the selection with an empty list, so each step selects from nothing.
    run("select all", reps, [&](int) {
        grid.selectViewRows({});
        paint();
    }, [&](int) {
        grid.selectAllRows();
        paint();
    });
    int selected = 0;
    once("selectedViewRows()", [&] { selected = int(grid.selectedViewRows().size()); },
         [&] { return QStringLiteral("%1 rows").arg(selected); });

    // The last sort (Edad) and the select-all are still in place when this filter is applied.
    once("filter, sorted, all selected", [&] {
        grid.setFilterText(colNombre, QStringLiteral("peña"));
        grid.applyFiltersNow();
        paint();
    }, [&] { return QStringLiteral("%1 rows, %2 selected").arg(grid.viewRowCount()).arg(grid.selectedViewRows().size()); });

    const long hwm = statusKb("VmHWM:");
    // Both ratios use the VmHWM of the whole process. The second subtracts the resident size
    // measured right after the data was built.
    std::printf("peak memory (VmHWM) %.1f MB = %.2f x raw data; grid and Qt over the data: %.1f MB (%.2f x raw)\n",
                hwm / 1024.0, hwm * 1024.0 / double(raw), (hwm - afterDataKb) / 1024.0,
                (hwm - afterDataKb) * 1024.0 / double(raw));
    std::fflush(stdout);
    return 0;
}
