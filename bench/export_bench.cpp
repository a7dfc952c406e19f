// bench-export: writes 1,000,000 rows x 20 columns in each format (65,535 rows
// for XLS) and prints time and peak memory (VmHWM) of each run, with the floors
// measured in the same run: `sqlite3 -csv` writing the same rows from a
// database file (text), and libxlsxwriter writing the same cells with nothing
// in between (XLSX). Each measurement runs in a child process of its own, so
// that its peak memory is its own. Smaller row counts show whether memory
// grows with the rows. Linux only.
//
//   bench-export [--rows N] [--dir DIR]
#include "table/rowsource.h"
#include "output/export/writers.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <sqlite3.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace cribanel;

namespace {

// Each measured run builds one PoolSource with this many columns, so the row source's memory does
// not depend on the row count.
constexpr int kColumns = 20;
// Since 31 and 1009 share no factor, pick's row*31 term visits every pool index once in any 1009
// consecutive rows, so a million rows reuse the same 1009 strings and variants per column.
constexpr int kPool = 1009;  // distinct values per column

// The 20 columns of a student row, roughly: texts, integers, decimals, dates.
const FieldType kTypes[kColumns] = {
    FieldType::Text,    FieldType::Text,    FieldType::Text,    FieldType::Integer, FieldType::Text,
    FieldType::Date,    FieldType::Date,    FieldType::Text,    FieldType::SmallInt, FieldType::Text,
    FieldType::Integer, FieldType::Float,   FieldType::Currency, FieldType::Text,   FieldType::Timestamp,
    FieldType::Text,    FieldType::Integer, FieldType::Text,    FieldType::SmallInt, FieldType::Text};

// Joins two words from the table, chosen by different strides of i and c, and appends i. The words
// carry commas, double quotes and non-ASCII letters into every format. Example with 17 words: c=0,
// i=1 gives words[7] and words[3], i.e. "CRUZ MARTÍNEZ 1".
QString textValue(int c, int i)
{
    static const char* const words[] = {"GARCÍA", "HERNÁNDEZ", "LÓPEZ", "MARTÍNEZ", "PÉREZ", "SÁNCHEZ",
                                        "RAMÍREZ", "CRUZ", "FLORES", "GÓMEZ", "ACREDITADO", "NO ACREDITADO",
                                        "BAJA", "CURSO", "SOLDADURA", "CONTABILIDAD, BÁSICA", "INGLÉS \"A\""};
    // Counts the table's entries from its byte size, so adding words changes the cycle without
    // other edits.
    const int n = int(sizeof(words) / sizeof(*words));
    // The trailing index makes every pool entry of a column distinct even when the two words
    // repeat.
    return QString::fromUtf8(words[(i * 7 + c) % n]) + QLatin1Char(' ') + QString::fromUtf8(words[(i * 3 + c * 5) % n])
           + QStringLiteral(" %1").arg(i);
}

// A grid's rows as the exporters see them: values and displayed texts taken
// from per-column pools, so that building the source costs no memory per row.
class PoolSource : public RowSource {
public:
    // Fills kPool values and their displayed texts for each column once. Memory stays at 20 x 1009
    // entries whatever m_rows is.
    explicit PoolSource(int rows) : m_rows(rows)
    {
        for (int c = 0; c < kColumns; ++c) {
            // Captions run from Columna1 to Columna20, in kTypes order.
            m_cols.append({QStringLiteral("Columna%1").arg(c + 1), kTypes[c], 0});
            std::vector<QVariant> values;
            std::vector<QString> texts;
            for (int i = 0; i < kPool; ++i) {
                QVariant v;
                QString t;
                switch (kTypes[c]) {
                case FieldType::Text: v = textValue(c, i); t = v.toString(); break;
                case FieldType::Integer:
                // Integer and SmallInt pools hold i*37 mod 5000. For example, i=200 gives 7400 %
                // 5000 = 2400, shown as "2400".
                case FieldType::SmallInt: v = qint64(i * 37 % 5000); t = QString::number(v.toLongLong()); break;
                // For example, i=3 gives 0.375, written with up to 15 significant digits.
                case FieldType::Float: v = i / 8.0; t = QString::number(v.toDouble(), 'g', 15); break;
                // For example, i=3 gives 36.75, shown with exactly two decimals as "36.75".
                case FieldType::Currency: v = i * 12.25; t = QString::number(v.toDouble(), 'f', 2); break;
                case FieldType::Date:
                    // One day per pool index from 2020-01-01, so a column spans 1009 consecutive
                    // days.
                    v = QDate(2020, 1, 1).addDays(i);
                    t = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
                    break;
                case FieldType::Timestamp:
                    // Each index adds one day and 61 seconds. QTime::addSecs wraps past midnight,
                    // so the time of day cycles while the date keeps advancing.
                    v = QDateTime(QDate(2021, 6, 1).addDays(i), QTime(8, 30).addSecs(i * 61));
                    t = v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
                    break;
                // Any other field type keeps an invalid value and an empty text.
                default: break;
                }
                // Only columns 1, 5, 9, 13 and 17 get nulls, at pool indices 7, 57, …, 1007 (21 of
                // 1009, about 2%). Value and text are both cleared so the two views agree.
                if (i % 50 == 7 && c % 4 == 1) {  // some NULLs
                    v = QVariant();
                    t.clear();
                }
                values.push_back(v);
                texts.push_back(t);
            }
            m_values.push_back(std::move(values));
            m_texts.push_back(std::move(texts));
        }
    }
    // Row to pool index, computed in 64 bits so row*31 cannot overflow int. Example: row 2, column
    // 3 gives (62 + 21) % 1009 = 83.
    static int pick(int row, int column) { return int((qint64(row) * 31 + column * 7) % kPool); }
    QList<ExportColumn> columns() const override { return m_cols; }
    int rowCount() const override { return m_rows; }
    // text() and value() use the same pick index, so a cell's text is always the display form of
    // its value.
    QString text(int row, int column) const override { return m_texts[size_t(column)][size_t(pick(row, column))]; }
    QVariant value(int row, int column) const override { return m_values[size_t(column)][size_t(pick(row, column))]; }
    // Direct pool access, used by the floor-xlsx run to encode each pool entry once before timing.
    const QString& poolText(int column, int i) const { return m_texts[size_t(column)][size_t(i)]; }
    const QVariant& poolValue(int column, int i) const { return m_values[size_t(column)][size_t(i)]; }

private:
    int m_rows;
    QList<ExportColumn> m_cols;
    std::vector<std::vector<QVariant>> m_values;
    std::vector<std::vector<QString>> m_texts;
};

// Returns the number after `key` on the matching /proc/self/status line, in kB as the kernel
// reports it. For example, "VmHWM:   123456 kB" gives 123456. Returns -1 if the file cannot be
// opened or no line matches. The keys include the colon so that one key does not match a longer
// one.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// User plus system CPU time of this process. The microsecond parts are summed before dividing, so
// together they may exceed one second.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Child: one measured run. Prints "seconds cpu_seconds peak_kb base_kb".
int child(const QString& what, int rows, const QString& path)
{
    // The source is built before base is sampled, so base includes the pools and the writer's own
    // memory is peak minus base.
    PoolSource source(rows);
    const long base = statusKb("VmRSS:");
    // Reset the peak so that it covers the write alone (plus the source).
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    QElapsedTimer timer;
    timer.start();
    double cpuStart = cpuSeconds();
    if (what == QLatin1String("floor-xlsx")) {
        // The same cells through libxlsxwriter with nothing in between: the
        // pools encoded once, before the clock starts.
        std::vector<std::vector<std::string>> utf8(kColumns);
        std::vector<std::vector<double>> numbers(kColumns);
        for (int c = 0; c < kColumns; ++c)
            for (int i = 0; i < kPool; ++i) {
                utf8[size_t(c)].push_back(source.poolText(c, i).toStdString());
                const QVariant& v = source.poolValue(c, i);
                // NaN marks cells to skip: every null and every entry of a text column.
                double n = std::nan("");
                if (v.isValid() && !v.isNull()) {
                    if (kTypes[c] == FieldType::Date)
                        n = double(QDate(1899, 12, 30).daysTo(v.toDate()));
                    else if (kTypes[c] == FieldType::Timestamp)
                        n = double(QDate(1899, 12, 30).daysTo(v.toDateTime().date()))
                            + v.toDateTime().time().msecsSinceStartOfDay() / 86400000.0;
                    else if (kTypes[c] != FieldType::Text)
                        n = v.toDouble();
                }
                numbers[size_t(c)].push_back(n);
            }
        // Restarted so that encoding the pools is left out of both wall and CPU time.
        timer.restart();
        cpuStart = cpuSeconds();
        const QByteArray name = QFile::encodeName(path);
        lxw_workbook_options options{};
        // In constant-memory mode libxlsxwriter streams each finished row to a temporary file, so
        // cells must be written row by row in increasing order, as the loop below does.
        options.constant_memory = LXW_TRUE;
        // Zip64 is turned on only above 16,000,000 cells. The default 1,000,000 x 20 = 20,000,000
        // uses it; the rows/10 run (2,000,000 cells) does not.
        options.use_zip64 = qint64(rows) * kColumns > 16'000'000 ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* wb = workbook_new_opt(name.constData(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Hoja1");
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "DD/MM/YYYY");
        lxw_format* dateTime = workbook_add_format(wb);
        format_set_num_format(dateTime, "DD/MM/YYYY hh:mm:ss");
        lxw_format* money = workbook_add_format(wb);
        format_set_num_format(money, "#,##0.00");
        // Captions go to row 0 in bold, so data row r lands on sheet row r + 1.
        for (int c = 0; c < kColumns; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), source.columns().at(c).caption.toUtf8().constData(), bold);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const int i = PoolSource::pick(r, c);
                if (kTypes[c] == FieldType::Text) {
                    const std::string& s = utf8[size_t(c)][size_t(i)];
                    // An empty string (a null) leaves the cell out instead of writing an empty
                    // string cell.
                    if (!s.empty())
                        worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), s.c_str(), nullptr);
                } else {
                    const double n = numbers[size_t(c)][size_t(i)];
                    if (std::isnan(n))
                        continue;
                    // Dates, timestamps and currency get their number formats; integers and floats
                    // are written unformatted.
                    lxw_format* f = kTypes[c] == FieldType::Date ? date : kTypes[c] == FieldType::Timestamp ? dateTime
                                    : kTypes[c] == FieldType::Currency ? money : nullptr;
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), n, f);
                }
            }
        // Closing writes the file. A failure exits with 2, so measure leaves the Result's times at
        // -1.
        if (workbook_close(wb) != LXW_NO_ERROR)
            return 2;
    } else if (what == QLatin1String("make-db")) {
        // Builds the database for the text floor from the displayed texts. Every column is TEXT,
        // so sqlite3 -csv prints the same strings the text export gets.
        sqlite3* db = nullptr;
        QFile::remove(path);
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
            return 2;
        QString create = QStringLiteral("CREATE TABLE t(");
        QString insert = QStringLiteral("INSERT INTO t VALUES(");
        for (int c = 0; c < kColumns; ++c) {
            // Example: c=0 gives "c0 TEXT" and c=1 gives ",c1 TEXT", ending in c19 TEXT.
            create += QStringLiteral("%1c%2 TEXT").arg(c ? QStringLiteral(",") : QString()).arg(c);
            insert += c ? QStringLiteral(",?") : QStringLiteral("?");
        }
        sqlite3_exec(db, (create + QStringLiteral(")")).toUtf8().constData(), nullptr, nullptr, nullptr);
        // One transaction around all inserts, with the one prepared statement reset after each
        // row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, (insert + QStringLiteral(")")).toUtf8().constData(), -1, &st, nullptr);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const QByteArray t = source.text(r, c).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because t is destroyed at the end
                // of each loop pass.
                sqlite3_bind_text(st, c + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else {
        static const QStringList formats{QStringLiteral("html"), QStringLiteral("xml"), QStringLiteral("xls"),
                                         QStringLiteral("text"), QStringLiteral("xlsx")};
        // indexOf gives -1 for an unknown name, so index becomes 0 and the child exits with 2.
        // Known names map html=1, xml=2, xls=3, text=4, xlsx=5 as writeExport's first argument.
        const int index = int(formats.indexOf(what)) + 1;
        if (index < 1)
            return 2;
        try {
            writeExport(index, source, path);
        } catch (const Error& e) {
            // stderr reaches the terminal because the parent forwards its children's error
            // channel.
            QTextStream(stderr) << e.message() << '\n';
            return 3;
        }
    }
    // The one line measure parses: wall seconds, CPU seconds, VmHWM in kB and base in kB.
    QTextStream(stdout) << timer.elapsed() / 1000.0 << ' ' << cpuSeconds() - cpuStart << ' ' << statusKb("VmHWM:") << ' '
                        << base << '\n';
    return 0;
}

// Any field left at -1 means that measurement was not obtained. bytes is the output file's size.
struct Result {
    double seconds = -1;
    double cpu = -1;
    long peakKb = -1;
    long baseKb = -1;
    qint64 bytes = 0;
};

// Runs this executable again with --child so each measurement has its own process and its own
// VmHWM, waiting with no timeout. If the exit code is nonzero or the line does not have exactly
// four fields, the times and memory stay -1. The file size is read either way (0 if the file is
// missing).
Result measure(const QString& what, int rows, const QString& path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), what, QString::number(rows), path});
    p.waitForFinished(-1);
    Result r;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (p.exitCode() == 0 && parts.size() == 4) {
        r.seconds = parts[0].toDouble();
        r.cpu = parts[1].toDouble();
        r.peakKb = parts[2].toLong();
        r.baseKb = parts[3].toLong();
    }
    r.bytes = QFileInfo(path).size();
    return r;
}

// Runs sqlite3 under /usr/bin/time with format "%M %U %S": peak resident kB, user seconds and
// system seconds. time prints these to stderr after the program's own output, so only the last
// line is parsed. Wall time is taken here around the whole process. baseKb stays -1 and prints as
// "-".
Result measureSqlite(const QString& db, const QString& out)
{
    Result r;
    QProcess p;
    // sqlite3's CSV output goes straight to the file, so its size can be compared with the text
    // export.
    p.setStandardOutputFile(out);
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("%M %U %S"), QStringLiteral("sqlite3"),
                                              QStringLiteral("-csv"), db, QStringLiteral("SELECT * FROM t")});
    p.waitForFinished(-1);
    r.seconds = timer.elapsed() / 1000.0;
    const QList<QByteArray> parts = p.readAllStandardError().trimmed().split('\n').last().split(' ');
    if (parts.size() == 3) {
        r.peakKb = parts[0].toLong();
        r.cpu = parts[1].toDouble() + parts[2].toDouble();
    }
    r.bytes = QFileInfo(out).size();
    return r;
}

// Prints one fixed-width row. The negative width left-aligns the label in 22 characters. kB and
// bytes are converted to MB.
void print(QTextStream& out, const QString& label, int rows, const Result& r)
{
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(label, -22)
               .arg(rows, 9)
               .arg(r.seconds, 8, 'f', 2)
               .arg(r.cpu, 8, 'f', 2)
               .arg(r.peakKb / 1024.0, 9, 'f', 1)
               .arg(r.baseKb < 0 ? QStringLiteral("-") : QString::number(r.baseKb / 1024.0, 'f', 1), 9)
               .arg(r.bytes / 1048576.0, 9, 'f', 1);
    out.flush();
}

}  // namespace

// The child check comes first, so a child process prints only its one result line and never the
// header.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--child"))
        return child(args.at(2), args.at(3).toInt(), args.at(4));

    int rows = 1000000;
    QString dir = QDir::tempPath() + QStringLiteral("/cribanel-bench-export");
    // Options are read in pairs. An option with no value after it is ignored, and a --rows value
    // that is not a number gives 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--rows"))
            rows = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--dir"))
            dir = args.at(i + 1);
    }
    QDir().mkpath(dir);
    QTextStream out(stdout);
    out << "bench-export: " << kColumns << " columns; wall and cpu (user + system) time in seconds, memory in MB\n"
        << "(peak = VmHWM of the run, base = resident memory of the row source before writing), file size in MB.\n"
        << "The goals compare the best of three runs, taken in turns with their floor.\n\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n").arg(QStringLiteral("run"), -22).arg(QStringLiteral("rows"), 9)
               .arg(QStringLiteral("wall"), 8).arg(QStringLiteral("cpu"), 8).arg(QStringLiteral("peak"), 9).arg(QStringLiteral("base"), 9)
               .arg(QStringLiteral("size"), 9);

    const QString db = dir + QStringLiteral("/rows.db");
    auto file = [&](const QString& name) { return dir + QLatin1Char('/') + name; };
    // Each run measures, prints, and then deletes its output so files do not pile up in dir.
    auto run = [&](const QString& what, int n, const QString& name) {
        const Result r = measure(what, n, file(name));
        print(out, what, n, r);
        QFile::remove(file(name));
        return r;
    };

    // Keeps the lowest wall and lowest CPU time independently, so they may come from different
    // runs. Peak and size stay as a holds them, and only the times feed the ratios.
    auto best = [](Result a, const Result& b) {
        if (b.seconds >= 0 && (a.seconds < 0 || b.seconds < a.seconds))
            a.seconds = b.seconds;
        if (b.cpu >= 0 && (a.cpu < 0 || b.cpu < a.cpu))
            a.cpu = b.cpu;
        return a;
    };

    // Text and its floor, in turns.
    measure(QStringLiteral("make-db"), rows, db);
    Result floorText, text;
    // The floor and the export alternate in each of the three turns, so changes in machine load
    // affect both alike.
    for (int i = 0; i < 3; ++i) {
        const Result f = measureSqlite(db, file(QStringLiteral("floor.csv")));
        print(out, QStringLiteral("floor: sqlite3 -csv"), rows, f);
        QFile::remove(file(QStringLiteral("floor.csv")));
        floorText = best(floorText, f);
        text = best(text, run(QStringLiteral("text"), rows, QStringLiteral("t.txt")));
    }
    QFile::remove(db);
    // A tenth of the rows is run to show whether peak memory grows with the row count.
    run(QStringLiteral("text"), rows / 10, QStringLiteral("t.txt"));

    // XLSX and its floor, in turns.
    Result floorXlsx, xlsx;
    for (int i = 0; i < 3; ++i) {
        // Same alternation as for text: floor then export in each of the three turns.
        floorXlsx = best(floorXlsx, run(QStringLiteral("floor-xlsx"), rows, QStringLiteral("floor.xlsx")));
        xlsx = best(xlsx, run(QStringLiteral("xlsx"), rows, QStringLiteral("t.xlsx")));
    }
    run(QStringLiteral("xlsx"), rows / 10, QStringLiteral("t.xlsx"));

    // XLS: one full sheet, a tenth of it, and the whole row count over several sheets.
    run(QStringLiteral("xls"), 65535, QStringLiteral("t.xls"));
    // About a tenth of a full 65535-row sheet, to compare memory with the full sheet.
    run(QStringLiteral("xls"), 6553, QStringLiteral("t.xls"));
    run(QStringLiteral("xls"), rows, QStringLiteral("t.xls"));

    run(QStringLiteral("html"), rows, QStringLiteral("t.html"));
    run(QStringLiteral("html"), rows / 10, QStringLiteral("t.html"));
    run(QStringLiteral("xml"), rows, QStringLiteral("t.xml"));
    run(QStringLiteral("xml"), rows / 10, QStringLiteral("t.xml"));

    // Ratios of the best-of-three times. A Result still at -1 yields a negative ratio.
    out << "\ntext / floor: wall " << QString::number(text.seconds / floorText.seconds, 'f', 2) << ", cpu "
        << QString::number(text.cpu / floorText.cpu, 'f', 2) << " (goal 2.00 or less)\n";
    out << "xlsx / floor: wall " << QString::number(xlsx.seconds / floorXlsx.seconds, 'f', 2) << ", cpu "
        << QString::number(xlsx.cpu / floorXlsx.cpu, 'f', 2) << " (goal 1.30 or less)\n";
    return 0;
}
