#pragma once
// A generated demo database for the report tests: three campuses, a few
// hundred enrolments, its table password in the environment, and the
// request that takes every campus over the whole period of the data.
#include "informe/corrida.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

struct DemoInforme {
    QTemporaryDir tmp;
    QString dbDir, programDir, password;

    // Empty on success, else why the database could not be made.
    QString crear(int campuses = 3, int enrolments = 400)
    {
        const QString tool = QStringLiteral(CRIBANEL_BIN_DIR "/make-demo-db");
        if (!QFile::exists(tool))
            return QStringLiteral("make-demo-db is not built");
        dbDir = tmp.filePath(QStringLiteral("Servidor"));
        programDir = tmp.filePath(QStringLiteral("programa"));
        QDir().mkpath(programDir);
        QProcess p;
        p.start(tool, {dbDir, QStringLiteral("--campuses"), QString::number(campuses), QStringLiteral("--enrolments"),
                       QString::number(enrolments), QStringLiteral("--today"), QStringLiteral("2018-12-31")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return QStringLiteral("make-demo-db failed");
        QFile pw(dbDir + QStringLiteral("/.password"));
        if (!pw.open(QIODevice::ReadOnly))
            return QStringLiteral("no password file");
        password = QString::fromUtf8(pw.readAll().trimmed());
        return QString();
    }

    cribanel::PeticionInforme peticion() const
    {
        cribanel::PeticionInforme p;
        p.dirServidor = dbDir;
        p.claveDefault = QStringLiteral("UVHG");
        p.password = password;
        p.todos = true;
        p.ajustes = cribanel::ajustesIniciales(QDateTime(QDate(2019, 1, 31), QTime(12, 0)));
        p.ajustes.desde = QDate(2000, 1, 1);
        return p;
    }
};
