#pragma once
// The program on a demo database made by make-demo-db: its windows started
// offscreen, every campus selected over the whole period, "filtrar" and
// "Resumir" pressed, as a user does before printing the summary tabs.
// Shared by the printing tests and print-demo.
#include "app/startup.h"
#include "app/tfbase.h"
#include "filter/ufiltro.h"
#include "ui/uiservices.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace cribanel::test {

// Makes the demo database (make-demo-db with its default size) in `dbDir`,
// dated as on 31 December 2018 so that the courses run 2016 to 2018.
// Empty on success, else what failed.
inline QString makeDemoDb(const QString& tool, const QString& dbDir)
{
    QProcess p;
    p.start(tool, {dbDir, QStringLiteral("--today"), QStringLiteral("2018-12-31")});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("make-demo-db failed: %1").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return QString();
}

// Puts a velt.ini for the database `dbDir` into `programDir` and sets the
// table password of the demo. Empty on success, else what failed.
inline QString prepareProgramDir(const QString& dbDir, const QString& programDir)
{
    const QString db = QDir(dbDir).absolutePath();
    QFile pw(db + QStringLiteral("/.password"));
    if (pw.open(QIODevice::ReadOnly))
        qputenv("CRIBANEL_TABLE_PASSWORD", pw.readAll().trimmed());
    QFile ini(QDir(programDir).filePath(QStringLiteral("velt.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(ini.fileName());
    ini.write(QStringLiteral("[conf11]\r\npathdbServidor=%1/\r\nclavecorta=UVHG\r\n").arg(db).toUtf8());
    return QString();
}

// Every campus over 2016-2018, "filtrar", then "Resumir" (its closing message
// goes to the UiServices in place). False when "Resumir" failed.
inline bool filterAndSummarise(Ventanas& v)
{
    TFFiltro& filtro = *v.FFiltro;
    v.FBase->esperarTrabajo();  // the campus catalogue
    filtro.DBGrid1->selectAll();
    filtro.DateTimePicker1->setDate(QDate(2016, 1, 1));
    filtro.DateTimePicker2->setDate(QDate(2018, 12, 31));
    filtro.Button2->click();
    v.FBase->esperarTrabajo();
    return guarded(v.FBase.get(), [&] { v.FBase->SpeedButton3Click(); });
}

// The windows of a demo run, started in `dir` (a demo database made by the
// make-demo-db at `tool`, velt.ini, then filterAndSummarise). `skip` says why
// it cannot run here (make-demo-db not built); `error` what went wrong.
struct DemoRun {
    std::unique_ptr<Ventanas> windows;
    QString skip, error;
};

inline DemoRun startDemoRun(const QString& tool, const QString& dir)
{
    DemoRun run;
    const QString db = QDir(dir).filePath(QStringLiteral("demo"));
    if (!QFile::exists(tool)) {
        run.skip = QStringLiteral("make-demo-db is not built");
        return run;
    }
    run.error = makeDemoDb(tool, db);
    if (run.error.isEmpty())
        run.error = prepareProgramDir(db, dir);
    if (!run.error.isEmpty())
        return run;
    run.windows = crearVentanas(dir);
    if (!filterAndSummarise(*run.windows))
        run.error = QStringLiteral("\"Resumir\" failed");
    return run;
}

}  // namespace cribanel::test
