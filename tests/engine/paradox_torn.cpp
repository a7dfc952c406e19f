// Tables rewritten in place while they are read, as VELT does on its shared
// folder. A writer process (paradox-rewriter) turns a copy of a table and its
// .MB from one version into the other and back (same size, same header, in
// small pieces, front to back or back to front) while the reader reads it
// again and again: every read gives one whole version or says that the table
// changed while it was read; never a mix of the two.
#include "demodb_writer.h"
#include "engine/paradox.h"
#include "engine/query.h"
#include "engine/session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace cribanel;
using cribanel::paradox::Table;

namespace {

constexpr int kRows = 2000;
const QString kTable = QStringLiteral("Tabla");

using Rows = QList<std::vector<QVariant>>;

// Row `i` of version `v`: the two versions differ in every text, but not in
// any length, so their files have the same size and the same header. Every
// tenth row has a memo longer than its leader: it lives in the .MB.
QString nameOf(int v, int i)
{
    return (v == 0 ? QStringLiteral("Fernando %1") : QStringLiteral("Francisco %1")).arg(i);
}

QVariant memoOf(int v, int i)
{
    if (i % 10 != 0)
        return {};
    return (nameOf(v, i) + QStringLiteral(", ")).repeated(40).left(300);
}

// The rows of the .DB of version `db` with the .MB of version `mb`.
Rows rowsOf(int db, int mb)
{
    Rows rows;
    for (int i = 0; i < kRows; ++i)
        rows << std::vector<QVariant>{QVariant(qint64(i)), QVariant(nameOf(db, i)), memoOf(mb, i)};
    return rows;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `data` over the file at `path` without truncating it (in place).
bool overwrite(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.write(data) == data.size();
}

bool isChangedMessage(const QString& message)
{
    return message.contains(QStringLiteral("cambió mientras se leía"))
           && message.contains(QStringLiteral("vuelva a intentarlo"));
}

// One whole read of the table at `path`: the rows, or the error's message.
struct Outcome {
    Rows rows;
    QString error;
};

Outcome readOnce(const QString& path)
{
    Outcome o;
    try {
        auto t = Table::open(path);
        std::vector<QVariant> row;
        while (t->readNext(row))
            o.rows << row;
    } catch (const Error& e) {
        o.error = e.message();
        o.rows.clear();
    }
    return o;
}

}  // namespace

class TestTornReads : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_version[2];  // directories holding Tabla.DB and Tabla.MB of each version
    Rows m_rows[2];

    QString dbOf(const QString& dir) const { return dir + QLatin1Char('/') + kTable + QStringLiteral(".DB"); }
    QString mbOf(const QString& dir) const { return dir + QLatin1Char('/') + kTable + QStringLiteral(".MB"); }

    // A fresh copy of version 0, with both files stamped at the same time.
    QString makeTarget(const QString& name)
    {
        const QString dir = m_tmp.filePath(name);
        if (!QDir().mkpath(dir))
            return {};
        for (const QString& f : {dbOf(dir), mbOf(dir)}) {
            const QString from = f == dbOf(dir) ? dbOf(m_version[0]) : mbOf(m_version[0]);
            if (!QFile::copy(from, f) || !QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner))
                return {};
            setModified(f);
        }
        return dir;
    }

    static bool setModified(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadWrite)
               && f.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC), QFileDevice::FileModificationTime);
    }

    void startWriter(QProcess& writer, const QString& order, const QString& dir)
    {
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(CRIBANEL_BIN_DIR "/paradox-rewriter"),
                     {order, dbOf(dir), dbOf(m_version[0]), dbOf(m_version[1]), mbOf(dir), mbOf(m_version[0]),
                      mbOf(m_version[1])});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
    }


private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        for (int v = 0; v < 2; ++v) {
            m_version[v] = m_tmp.filePath(QStringLiteral("version%1").arg(v));
            QVERIFY(QDir().mkpath(m_version[v]));
            demodb::PxWriter w(dbOf(m_version[v]),
                               {{QStringLiteral("Clave"), demodb::Kind::Long},
                                {QStringLiteral("Nombre"), demodb::Kind::Alpha, 24},
                                {QStringLiteral("Nota"), demodb::Kind::Memo, 11}},
                               QString());
            for (int i = 0; i < kRows; ++i) {
                const QVariant memo = memoOf(v, i);
                w.add({qint64(i), nameOf(v, i), memo.isValid() ? demodb::Value(memo.toString()) : demodb::Value()});
            }
            w.close();
            m_rows[v] = rowsOf(v, v);
            // Each version alone reads as itself.
            const Outcome o = readOnce(dbOf(m_version[v]));
            QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
            QCOMPARE(o.rows, m_rows[v]);
        }
        const QByteArray a = readFile(dbOf(m_version[0])), b = readFile(dbOf(m_version[1]));
        QCOMPARE(a.size(), b.size());
        QCOMPARE(a.left(2048), b.left(2048));  // the header
        QVERIFY(a != b);
        QCOMPARE(readFile(mbOf(m_version[0])).size(), readFile(mbOf(m_version[1])).size());
    }

    // The reader reads the table again and again while the writer rewrites it.
    void readsWhileWritten_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("de principio a fin") << "forward";
        QTest::newRow("de fin a principio") << "backward";
        QTest::newRow("en ambos sentidos") << "both";
    }
    void readsWhileWritten()
    {
        QFETCH(QString, order);
        const QString dir = makeTarget(QStringLiteral("lecturas-") + order);
        QVERIFY(!dir.isEmpty());
        QProcess writer;
        const auto stop = qScopeGuard([&] { writer.kill(); writer.waitForFinished(); });
        startWriter(writer, order, dir);
        int whole[2] = {0, 0}, changed = 0, mixed = 0, reads = 0;
        QStringList others;
        // 120 reads for each order, more if the writer has not yet shown both
        // versions and a change under the reader.
        for (; reads < 120 || (reads < 400 && (!whole[0] || !whole[1] || !changed)); ++reads) {
            const Outcome o = readOnce(dbOf(dir));
            if (!o.error.isEmpty()) {
                if (isChangedMessage(o.error))
                    ++changed;
                else
                    others << o.error;
            } else if (o.rows == m_rows[0]) {
                ++whole[0];
            } else if (o.rows == m_rows[1]) {
                ++whole[1];
            } else {
                ++mixed;
            }
        }
        qInfo("%d lecturas: %d de la versión A, %d de la B, %d rechazadas, %d mezcladas", reads, whole[0], whole[1],
              changed, mixed);
        QCOMPARE(mixed, 0);
        QVERIFY2(others.isEmpty(), qPrintable(others.join(QLatin1Char('\n'))));
        // The writer did change the table under the reader, and each version was read whole.
        QVERIFY(changed > 0);
        QVERIFY(whole[0] > 0 && whole[1] > 0);
    }

    // A read that sees the table change is done again, after a pause, a few
    // times; then the message. The files are rewritten in place (same size,
    // same header) after the tenth row; with "same stamp" the modification
    // time is put back too, so that only the bytes tell.
    void readAgainAfterChange_data()
    {
        QTest::addColumn<int>("changes");  // attempts that see a change
        QTest::addColumn<bool>("db");      // the .DB is rewritten
        QTest::addColumn<bool>("mb");      // the .MB is rewritten
        QTest::addColumn<bool>("sameStamp");
        QTest::newRow("la tabla, una vez") << 1 << true << false << false;
        QTest::newRow("el .MB, una vez") << 1 << false << true << false;
        QTest::newRow("la tabla, misma fecha") << 2 << true << false << true;
        QTest::newRow("el .MB, misma fecha") << 1 << false << true << true;
        QTest::newRow("siempre") << paradox::kReadAttempts << true << true << false;
    }
    void readAgainAfterChange()
    {
        QFETCH(int, changes);
        QFETCH(bool, db);
        QFETCH(bool, mb);
        QFETCH(bool, sameStamp);
        const QString dir = makeTarget(QStringLiteral("reintento-%1").arg(QTest::currentDataTag()));
        QVERIFY(!dir.isEmpty());
        const QString path = dbOf(dir);
        int attempts = 0, dbOnDisk = 0, mbOnDisk = 0;
        Rows rows;
        QString error;
        try {
            paradox::readRetrying([&] {
                ++attempts;
                rows.clear();
                auto t = Table::open(path);
                std::vector<QVariant> row;
                while (rows.size() < 10 && t->readNext(row))
                    rows << row;
                if (attempts <= changes) {
                    if (db) {
                        dbOnDisk = 1 - dbOnDisk;
                        QVERIFY(overwrite(path, readFile(dbOf(m_version[dbOnDisk]))));
                    }
                    if (mb) {
                        mbOnDisk = 1 - mbOnDisk;
                        QVERIFY(overwrite(mbOf(dir), readFile(mbOf(m_version[mbOnDisk]))));
                    }
                    if (sameStamp)
                        QVERIFY(setModified(path) && setModified(mbOf(dir)));
                }
                while (t->readNext(row))
                    rows << row;
            });
        } catch (const Error& e) {
            error = e.message();
        }
        if (changes < paradox::kReadAttempts) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(attempts, changes + 1);
            QCOMPARE(rows, rowsOf(dbOnDisk, mbOnDisk));
        } else {
            QCOMPARE(attempts, paradox::kReadAttempts);
            QCOMPARE(error, QStringLiteral("La tabla \"%1\" cambió mientras se leía; vuelva a intentarlo.")
                                .arg(QDir::toNativeSeparators(path)));
        }
    }

    // Through a session, as the program reads: each query shows one whole
    // version, or the message once the table kept changing.
    void queriesWhileWritten()
    {
        const QString dir = makeTarget(QStringLiteral("consultas"));
        QVERIFY(!dir.isEmpty());
        QProcess writer;
        const auto stop = qScopeGuard([&] { writer.kill(); writer.waitForFinished(); });
        startWriter(writer, QStringLiteral("both"), dir);
        Session session(QStringLiteral("Escritura"));
        session.open();
        int whole = 0, changed = 0;
        for (int n = 0; n < 25; ++n) {
            Query q;
            q.setSessionName(QStringLiteral("Escritura"));
            q.setDatabaseName(dir);
            q.setSql({QStringLiteral("select Clave, Nombre, Nota from Tabla")});
            try {
                q.open();
            } catch (const Error& e) {
                QVERIFY2(isChangedMessage(e.message()), qPrintable(e.message()));
                ++changed;
                continue;
            }
            Rows rows;
            for (int r = 0; r < q.rowCount(); ++r)
                rows << std::vector<QVariant>{q.value(r, 0), q.value(r, 1), q.value(r, 2)};
            QVERIFY2(rows == m_rows[0] || rows == m_rows[1], "a query mixed two versions of the table");
            ++whole;
        }
        qInfo("25 consultas: %d de una versión entera, %d con el aviso", whole, changed);
    }
};

QTEST_GUILESS_MAIN(TestTornReads)
#include "paradox_torn.moc"
