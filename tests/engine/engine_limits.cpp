// The engine against hostile files: a table or memo file that is a pipe, a
// device or a folder, and blob files whose blobs many records share or that
// claim to be huge. Fixtures are written here, small (sparse where large).
#include "demodb_writer.h"
#include "engine/memorybudget.h"
#include "engine/paradox.h"
#include "engine/query.h"
#include "engine/session.h"
#include "engine/sessionprivate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

#include <sys/stat.h>

using namespace cribanel;

namespace {

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

quint32 le16(const QByteArray& b, qsizetype at) { return quint8(b[at]) | quint32(quint8(b[at + 1])) << 8; }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Writes DIR/Notas.DB: `rows` records of an Id and a memo field (leader 1
// byte); the first record's memo is `memo` (in the .MB when longer than the
// leader), the others are blank.
void writeMemoTable(const QString& dir, int rows, const QString& memo)
{
    demodb::PxWriter w(dir + QStringLiteral("/Notas.DB"),
                       {{QStringLiteral("Id"), demodb::Kind::Long, 0}, {QStringLiteral("Notas"), demodb::Kind::Memo, 11}},
                       QString());
    for (int i = 0; i < rows; ++i)
        w.add({qint64(i + 1), i == 0 ? demodb::Value(memo) : demodb::Value()});
    w.close();
}

// Points the memo field (the last 10 bytes of every record) of every record
// of DIR/Notas.DB at `pointer` and `length`; with `binary`, the field becomes
// a binary one.
void pointEveryRecordAt(const QString& dir, quint32 pointer, quint32 length, bool binary = false)
{
    const QString path = dir + QStringLiteral("/Notas.DB");
    QByteArray db = readFile(path);
    const int recordSize = int(le16(db, 0));
    const int headerSize = int(le16(db, 2));
    const int blockSize = quint8(db[5]) * 1024;
    const int perBlock = (blockSize - 6) / recordSize;
    const qint64 records = quint8(db[6]) | qint64(quint8(db[7])) << 8;
    for (qint64 r = 0; r < records; ++r) {
        const qsizetype rec = headerSize + (r / perBlock) * blockSize + 6 + (r % perBlock) * recordSize;
        put32(db, rec + recordSize - 10, pointer);
        put32(db, rec + recordSize - 6, length);
        db[rec + recordSize - 2] = 1;
    }
    if (binary)
        db[0x78 + 2] = char(0x0D);  // the second field's type
    QVERIFY(writeFile(path, db));
}

// DIR/Notas.MB holding one blob of `length` bytes in its second block, the
// file sparse: only its headers are written.
void writeSparseBlob(const QString& dir, quint32 length)
{
    QFile mb(dir + QStringLiteral("/Notas.MB"));
    QVERIFY(mb.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray head(4096 + 9, '\0');
    head[1] = 1;
    const quint32 blocks = (9 + length + 4095) / 4096;
    head[4096] = 2;
    head[4096 + 1] = char(blocks);
    head[4096 + 2] = char(blocks >> 8);
    put32(head, 4096 + 3, length);
    head[4096 + 7] = 1;
    QVERIFY(mb.write(head) == head.size());
    QVERIFY(mb.resize(4096 + qint64(blocks) * 4096));
}

// Reads every record of DIR/Notas.DB: "rows x size" of its memo or
// binary field, and how many distinct buffers held it ("1 buffer" when the
// reader decoded the blob once and handed it out again).
QString sharedBlobReads(const QString& dir)
{
    auto table = cribanel::paradox::Table::open(dir + QStringLiteral("/Notas.DB"));
    std::vector<QVariant> row;
    QSet<const void*> buffers;
    QSet<qsizetype> sizes;
    int rows = 0;
    while (table->readNext(row)) {
        ++rows;
        const QVariant& v = row[1];
        if (v.typeId() == QMetaType::QString) {
            buffers.insert(static_cast<const QString*>(v.constData())->constData());
            sizes.insert(v.toString().size());
        } else {
            buffers.insert(static_cast<const QByteArray*>(v.constData())->constData());
            sizes.insert(v.toByteArray().size());
        }
    }
    return QStringLiteral("%1 x %2, %3 buffer").arg(rows).arg(sizes.size() == 1 ? *sizes.begin() : -1).arg(buffers.size());
}

}  // namespace

class EngineLimits : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    std::unique_ptr<Session> m_session;
    int m_dirs = 0;

    // A fresh folder for one case.
    QString newDir()
    {
        const QString dir = m_tmp.filePath(QString::number(++m_dirs));
        QDir().mkpath(dir);
        return dir;
    }

    // Runs `sql` over the tables in `dir`: the rows as "a|b;c|d", or the error.
    QString run(const QString& dir, const QString& sql)
    {
        Query q;
        q.setSessionName(m_session->name());
        q.setDatabaseName(dir);
        q.setSql({sql});
        try {
            q.open();
        } catch (const Error& e) {
            return QStringLiteral("error: ") + e.message();
        }
        QStringList rows;
        for (int r = 0; r < q.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < q.fieldCount(); ++c) {
                const QVariant v = q.value(r, c);
                cells << (v.typeId() == QMetaType::QByteArray ? QStringLiteral("%1 bytes").arg(v.toByteArray().size())
                          : v.typeId() == QMetaType::QString && v.toString().size() > 20
                              ? QStringLiteral("%1 caracteres").arg(v.toString().size())
                              : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char(';'));
    }

    // run() with the session's blob budget set to `mb` MB for that query.
    QString runWithBlobBudget(const QString& dir, const QString& sql, int mb)
    {
        const qint64 budget = m_session->d()->blobBudget;
        m_session->d()->blobBudget = qint64(mb) << 20;
        const QString got = run(dir, sql);
        m_session->d()->blobBudget = budget;
        return got;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // The engine makes its temporary folder below this one.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_session = std::make_unique<Session>(QStringLiteral("Limites"));
        m_session->setPrivateDir(m_tmp.path());
        m_session->open();
    }

    // A table or memo file that is no regular file is named as such, and
    // never opened: opening a pipe would wait for ever.
    void filesThatAreNotRegular_data()
    {
        QTest::addColumn<QString>("entry");  // which file is replaced
        QTest::addColumn<QString>("kind");   // by what
        QTest::addColumn<QString>("message");
        const QString special = QStringLiteral("es un dispositivo, una tubería u otro archivo especial, no un archivo normal");
        QTest::newRow("table is a pipe") << "Notas.DB" << "pipe" << special;
        QTest::newRow("table is a device") << "Notas.DB" << "device" << special;
        QTest::newRow("table is a folder") << "Notas.DB" << "folder" << "es una carpeta, no un archivo normal";
        QTest::newRow("memo file is a pipe") << "Notas.MB" << "pipe" << special;
        QTest::newRow("memo file is a folder") << "Notas.MB" << "folder" << "es una carpeta, no un archivo normal";
    }

    void filesThatAreNotRegular()
    {
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString dir = newDir();
        writeMemoTable(dir, 3, QStringLiteral("una nota larga"));
        const QString path = dir + QLatin1Char('/') + entry;
        QVERIFY(QFile::remove(path));
        if (kind == QLatin1String("pipe"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir().mkdir(path));
        const QString got = run(dir, QStringLiteral("select Id, Notas from Notas"));
        QVERIFY2(got.startsWith(QStringLiteral("error: No se puede leer ")) && got.contains(message)
                     && got.contains(entry == QLatin1String("Notas.DB") ? QStringLiteral("la tabla \"Notas\"")
                                                                       : QStringLiteral("el archivo de memos")),
                 qPrintable(got));
    }

    // Blobs are read only by queries that read their fields: with the memo
    // file unreadable, what does not read the memo still runs.
    void blobsReadOnlyWhenAQueryReadsThem()
    {
        const QString dir = newDir();
        writeMemoTable(dir, 3, QStringLiteral("una nota larga"));
        QVERIFY(writeFile(dir + QStringLiteral("/Notas.MB"), QByteArray(100, '\x7F')));  // damaged
        QCOMPARE(run(dir, QStringLiteral("select count(*) from Notas")), QStringLiteral("3"));
        QCOMPARE(run(dir, QStringLiteral("select Id from Notas where Id > 1 order by Id")), QStringLiteral("2;3"));
        QVERIFY(run(dir, QStringLiteral("select Id from Notas where Notas is null")).startsWith("error: "));
        QVERIFY(run(dir, QStringLiteral("select * from Notas")).startsWith("error: "));
        // Once readable, the same session reads the memos it had left out.
        QFile::remove(dir + QStringLiteral("/Notas.MB"));
        writeMemoTable(dir, 3, QStringLiteral("una nota larga"));
        QCOMPARE(run(dir, QStringLiteral("select Id, Notas from Notas order by Id")),
                 QStringLiteral("1|una nota larga;2|;3|"));
    }

    // A 10 KB table whose 544 records all point at one 1 MB memo: the reader
    // decodes it once and hands out the same text; a query that would hold
    // a copy per record past the budget is refused with a message, one that
    // does not read the memo does not read it at all.
    void blobSharedByManyRecords()
    {
        const QString dir = newDir();
        writeMemoTable(dir, 544, QString(1 << 20, QLatin1Char('x')));
        const QByteArray first = readFile(dir + QStringLiteral("/Notas.DB")).mid(2048 + 6 + 4 + 1, 10);
        pointEveryRecordAt(dir, quint8(first[0]) | quint32(quint8(first[1])) << 8 | quint32(quint8(first[2])) << 16
                                    | quint32(quint8(first[3])) << 24,
                           1 << 20);
        QCOMPARE(QFileInfo(dir + QStringLiteral("/Notas.DB")).size(), 10240);

        QCOMPARE(sharedBlobReads(dir), QStringLiteral("544 x 1048576, 1 buffer"));

        QCOMPARE(run(dir, QStringLiteral("select count(*) from Notas")), QStringLiteral("544"));
        QCOMPARE(runWithBlobBudget(dir, QStringLiteral("select * from Notas"), 64), QStringLiteral("error: Los memos y campos binarios de la tabla \"Notas\" pasan de 64 MB en "
                                     "memoria: quite esas columnas de la consulta"));
    }

    // 40 records onto one sparse 100 MB binary blob: decoded once (100 MB,
    // not 4 GB), and a query past the budget refused instead of aborting; a
    // blob that claims more than the reader reads at all is refused.
    void hugeSparseBlob()
    {
        const QString dir = newDir();
        writeMemoTable(dir, 40, QString());
        writeSparseBlob(dir, 100 << 20);
        pointEveryRecordAt(dir, 4096 | 0xFF, 100 << 20, true);

        QCOMPARE(sharedBlobReads(dir), QStringLiteral("40 x 104857600, 1 buffer"));

        QCOMPARE(runWithBlobBudget(dir, QStringLiteral("select Id, Notas from Notas"), 150), QStringLiteral("error: Los memos y campos binarios de la tabla \"Notas\" pasan de 150 MB en "
                                     "memoria: quite esas columnas de la consulta"));

        writeSparseBlob(dir, 300 << 20);
        pointEveryRecordAt(dir, 4096 | 0xFF, 300 << 20, true);
        QCOMPARE(run(dir, QStringLiteral("select count(*) from Notas")), QStringLiteral("40"));
        QCOMPARE(run(dir, QStringLiteral("select Notas from Notas")),
                 QStringLiteral("error: La tabla \"%1\" tiene un memo o campo binario de 300 MB; se leen hasta 256 MB.")
                     .arg(QDir::toNativeSeparators(dir + QStringLiteral("/Notas.DB"))));
    }

    // SQLite allocates at most the engine's heap limit: a sort or a DISTINCT
    // larger than memory spills to the engine's own temporary folder (never
    // the tables' folder), and what does not fit ends in a Spanish message,
    // the session still usable afterwards.
    void heapLimitAndTemporaryStorage()
    {
        m_session->close();  // the tables read so far, and their memory, go
        m_session->open();
        const QString dir = newDir();
        {
            demodb::PxWriter w(dir + QStringLiteral("/Ancha.DB"), {{QStringLiteral("Texto"), demodb::Kind::Alpha, 100}},
                               QString());
            for (int i = 0; i < 3000; ++i)
                w.add({QStringLiteral("%1").arg(i, 100, 10, QLatin1Char('0'))});
            w.close();
        }
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        QCOMPARE(run(dir, QStringLiteral("select count(*) from Ancha")), QStringLiteral("3000"));
        QVERIFY2(engine::temporaryDirectory().startsWith(m_tmp.path() + QStringLiteral("/cribanel-")),
                 qPrintable(engine::temporaryDirectory()));
        QCOMPARE(QString::fromLocal8Bit(sqlite3_temp_directory), engine::temporaryDirectory());

        const qint64 limit = sqlite3_hard_heap_limit64(-1);
        QCOMPARE(limit, engine::sqliteHeapLimit());
        // 8 MB more than SQLite holds now: 300 000 distinct 200-character
        // pairs need several times that, and spill.
        sqlite3_hard_heap_limit64(sqlite3_memory_used() + (qint64(8) << 20));
        const QString spilled = run(dir, QStringLiteral("select count(distinct a.Texto || b.Texto) from Ancha a, Ancha b "
                                                        "where b.Texto < '%1'")
                                             .arg(100, 100, 10, QLatin1Char('0')));
        // The values of the tables read live outside SQLite, in the engine's
        // own budget: a table whose values do not fit in it is refused.
        {
            demodb::PxWriter w(dir + QStringLiteral("/Grande.DB"), {{QStringLiteral("Texto"), demodb::Kind::Alpha, 255}},
                               QString());
            for (int i = 0; i < 200000; ++i)
                w.add({QStringLiteral("%1").arg(i, 255, 10, QLatin1Char('0'))});
            w.close();
        }
        sqlite3_hard_heap_limit64(limit);
        engine::setTableBudget(engine::StoredTable::totalBytes() + (qint64(8) << 20));
        const QString refused = run(dir, QStringLiteral("select max(Texto) from Grande"));
        const QString limitMb = QString::number(engine::tableBudget() >> 20);
        engine::setTableBudget(0);
        QCOMPARE(spilled, QStringLiteral("300000"));
        QCOMPARE(refused, QStringLiteral("error: No hay memoria suficiente para leer la tabla \"Grande\": las tablas leídas "
                                         "pasarían de los %1 MB que el programa les permite usar; agregue condiciones o use "
                                         "menos tablas (línea 1, columna 24)")
                              .arg(limitMb));
        QCOMPARE(run(dir, QStringLiteral("select count(*) from Grande")), QStringLiteral("200000"));
        QStringList after = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        after.removeAll(QStringLiteral("Grande.DB"));
        QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(EngineLimits)
#include "engine_limits.moc"
