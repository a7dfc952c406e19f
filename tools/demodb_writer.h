#pragma once
// A small writer of Paradox 7 tables (.DB without key, code page 1252,
// optionally encrypted), streaming: rows go to disk block by block, so
// memory does not grow with the table. Memo texts longer than their leader go
// to the table's .MB, one blob per block. For the demo-database tool and the
// tests' fixtures.
#include <QDate>
#include <QFile>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace demodb {

enum class Kind : uint8_t { Alpha = 0x01, Date = 0x02, Short = 0x03, Long = 0x04, Currency = 0x05,
                            Number = 0x06, Logical = 0x09, Memo = 0x0C };

struct Column {
    QString name;
    Kind kind;
    int size = 0;  // characters, for Alpha; bytes in the record (leader + 10), for Memo
};

// NULL, text, integer (Short/Long), double (Number/Currency), date, logical.
using Value = std::variant<std::monostate, QString, qint64, double, QDate, bool>;

class PxWriter {
public:
    // Creates `path` (overwriting it). An empty password writes a plain table.
    // Throws std::runtime_error on an I/O error.
    PxWriter(const QString& path, std::vector<Column> columns, const QString& password, int blockKiB = 4);
    ~PxWriter();

    void add(const std::vector<Value>& row);
    // Writes the last block and the header; the table is complete after this.
    void close();

    qint64 rows() const { return m_rows; }

private:
    void flushBlock();
    void writePending(bool more);
    void putField(uchar* at, const Column& c, const Value& v);
    QByteArray header() const;

    // Writes `text` to the .MB (opened on first use); returns its offset.
    quint32 putBlob(const QByteArray& text);

    QFile m_file;
    QFile m_mb;
    QString m_tableName;
    std::vector<Column> m_columns;
    std::vector<int> m_offsets;
    int m_recordSize = 0;
    int m_blockSize = 0;
    int m_perBlock = 0;
    int m_headerSize = 2048;
    quint32 m_key = 0;
    std::vector<uchar> m_block;
    std::vector<uchar> m_pending;
    int m_pendingCount = 0;
    bool m_hasPending = false;
    int m_inBlock = 0;
    int m_blocks = 0;
    qint64 m_rows = 0;
    bool m_closed = false;
};

// Text in code page 1252 (unrepresentable characters become '?').
QByteArray toCp1252(const QString& s);

}  // namespace demodb
