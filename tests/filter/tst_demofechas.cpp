// The demo database is dated up to the day it is made (make-demo-db --today):
// the filter's start-up period, the last month, finds courses and enrolments
// on every campus, and nothing begins or is signed up for after that day.
#include "filter/fechas.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace cribanel;

namespace {

// Rows of a CSV the generator wrote (no quoted commas in these tables), by header name.
QList<QHash<QString, QString>> readCsv(const QString& path)
{
    // Returns an empty list when the file cannot be opened, which is also what an empty path from
    // tableCsv gives; the caller's non-empty check then fails and names the campus.
    QList<QHash<QString, QString>> rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    // The header is trimmed to drop its line end, and each name is lower-cased below, so lookups
    // use keys such as "finicio" whatever case the generator wrote.
    const QStringList head = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char(','));
    while (!f.atEnd()) {
        // chopped(1) drops the newline left by readLine; Text mode has already turned a CRLF into
        // a single newline.
        const QStringList cells = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char(','));
        QHash<QString, QString> row;
        // A row shorter than the header just lacks the trailing keys, so value() on them yields an
        // empty string.
        for (int i = 0; i < head.size() && i < cells.size(); ++i)
            row.insert(head[i].toLower(), cells[i]);
        rows.append(row);
    }
    return rows;
}

// A campus table's CSV, whatever the case of its name.
QString tableCsv(const QDir& campus, const QString& table)
{
    // The first file whose name matches ignoring case wins, e.g. "autorizaciones.csv" for
    // "Autorizaciones"; with no match the empty path makes readCsv return no rows.
    for (const QString& f : campus.entryList({QStringLiteral("*.csv")}, QDir::Files))
        if (f.compare(table + QStringLiteral(".csv"), Qt::CaseInsensitive) == 0)
            return campus.filePath(f);
    return QString();
}

// Runs the generator for three campuses and 1500 enrolments dated up to today, adding --csv only
// when a directory is given; returns an empty string on success, otherwise a message carrying the
// tool's standard error.
QString makeDb(const QString& dir, const QString& today, const QString& csv = QString())
{
    const QString tool = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
    QStringList args{dir, QStringLiteral("--campuses"), QStringLiteral("3"), QStringLiteral("--enrolments"),
                     QStringLiteral("1500"), QStringLiteral("--today"), today};
    if (!csv.isEmpty())
        args << QStringLiteral("--csv") << csv;
    QProcess p;
    p.start(tool, args);
    // A timeout after two minutes, a crash and a non-zero exit all count as failure;
    // refusesABadDate reads the returned standard error for the option name.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("make-demo-db falló: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

// SHA-256 over every .db or .DB file under dir, each preceded by its path relative to dir, so two
// trees with equal files at equal places hash alike although their roots differ; returns an empty
// array if a file cannot be read.
QByteArray digestOf(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.DB"), QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(dir.size());
    // Sorting fixes the order, which QDirIterator does not guarantee, so the digest depends only
    // on names and contents.
    files.sort();
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& f : files) {
        QFile file(dir + f);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        h.addData(f.toUtf8());
        h.addData(file.readAll());
    }
    return h.result();
}

}  // namespace

class TstDemoFechas : public QObject {
    Q_OBJECT
private slots:
    // Without the built generator no test here has data, so the whole case is skipped.
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db")))
            QSKIP("make-demo-db is not built");
    }
    void startUpPeriodHoldsRows_data();
    void startUpPeriodHoldsRows();
    void sameSeedAndDaySameData();
    void refusesABadDate();
};

void TstDemoFechas::startUpPeriodHoldsRows_data()
{
    QTest::addColumn<QDate>("today");
    // Three years back from 2024-02-29 is 2021-02-28, since QDate::addYears moves a day that does
    // not exist to the month's last day, so the first allowed day below becomes 2021-03-01.
    QTest::newRow("end of 2018") << QDate(2018, 12, 31);
    QTest::newRow("leap day") << QDate(2024, 2, 29);
    QTest::newRow("mid-month") << QDate(2026, 12, 13);
}

void TstDemoFechas::startUpPeriodHoldsRows()
{
    QFETCH(QDate, today);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString err = makeDb(tmp.filePath(QStringLiteral("db")), today.toString(Qt::ISODate),
                               tmp.filePath(QStringLiteral("csv")));
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // The period the filter window starts with when "now" is that day.
    const QDate from = fechas::unMesAntes(QDateTime(today, QTime(10, 0))).date();
    // The oldest allowed date, three years back plus one day: for 2018-12-31 it is 2016-01-01.
    const QDate firstDay = today.addYears(-3).addDays(1);

    const QDir csv(tmp.filePath(QStringLiteral("csv")));
    const QStringList campuses = csv.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One directory per campus, matching --campuses 3.
    QCOMPARE(campuses.size(), 3);
    for (const QString& name : campuses) {
        const QDir campus(csv.filePath(name));
        const auto groups = readCsv(tableCsv(campus, QStringLiteral("Autorizaciones")));
        const auto enrolments = readCsv(tableCsv(campus, QStringLiteral("AlumnosCursos")));
        QVERIFY2(!groups.isEmpty() && !enrolments.isEmpty(), qPrintable(name));
        QSet<QString> recent;
        QDate earliest = today, latest;
        for (const auto& g : groups) {
            const QDate start = QDate::fromString(g.value(QStringLiteral("finicio")), Qt::ISODate);
            QVERIFY2(start.isValid(), qPrintable(name + QStringLiteral(": ") + g.value(QStringLiteral("autorizacion"))));
            earliest = std::min(earliest, start);
            latest = std::max(latest, start);
            // A course counts as recent when it began in the inclusive range from..today.
            if (start >= from && start <= today)
                recent.insert(g.value(QStringLiteral("autorizacion")));
        }
        QVERIFY2(earliest >= firstDay, qPrintable(name + earliest.toString(Qt::ISODate)));
        QVERIFY2(latest <= today, qPrintable(name + latest.toString(Qt::ISODate)));
        int inPeriod = 0;
        for (const auto& e : enrolments) {
            const QString signedUp = e.value(QStringLiteral("finscripcion"));
            const QDate d = QDate::fromString(signedUp, Qt::ISODate);
            // An enrolment may have no sign-up date; one that has must lie between firstDay and
            // today inclusive.
            QVERIFY2(signedUp.isEmpty() || (d.isValid() && d >= firstDay && d <= today),
                     qPrintable(name + QStringLiteral(": ") + signedUp));
            if (recent.contains(e.value(QStringLiteral("autorizacion"))))
                ++inPeriod;
        }
        // Each campus must have at least one enrolment in a course begun within the period, so the
        // filter's first view finds rows on every campus.
        QVERIFY2(inPeriod > 0, qPrintable(name + QStringLiteral(": no enrolment in courses begun since ")
                                          + from.toString(Qt::ISODate)));
    }
}

// Two runs with the same day must write byte-identical .db files, and a run dated one day later
// must differ.
void TstDemoFechas::sameSeedAndDaySameData()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString a = tmp.filePath(QStringLiteral("a")), b = tmp.filePath(QStringLiteral("b")),
                  c = tmp.filePath(QStringLiteral("c"));
    QCOMPARE(makeDb(a, QStringLiteral("2025-06-30")), QString());
    QCOMPARE(makeDb(b, QStringLiteral("2025-06-30")), QString());
    QCOMPARE(makeDb(c, QStringLiteral("2025-07-01")), QString());
    // Guards against both digests being empty through an unreadable file, which would let the
    // equality below pass.
    QVERIFY(!digestOf(a).isEmpty());
    QCOMPARE(digestOf(a), digestOf(b));
    QVERIFY(digestOf(a) != digestOf(c));
}

void TstDemoFechas::refusesABadDate()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // An impossible day, a day-first layout and a word; each must fail with standard error naming
    // --today.
    for (const QString& bad : {QStringLiteral("2018-02-30"), QStringLiteral("31/12/2018"), QStringLiteral("hoy")}) {
        const QString err = makeDb(tmp.filePath(QStringLiteral("db")), bad);
        QVERIFY2(err.contains(QStringLiteral("--today")), qPrintable(bad + QStringLiteral(": ") + err));
    }
}

QTEST_GUILESS_MAIN(TstDemoFechas)
#include "tst_demofechas.moc"
