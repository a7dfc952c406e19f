/*
 * Writes a Paradox table as a .DB file, plus a .MB file for long memo texts, streaming rows to
 * disk. The constructor sizes records and blocks, reserves space for the header and opens the
 * file. add packs each row into m_block. Each full block waits in m_pending until the next block
 * exists, so its next-block link can be filled in. close writes the last block with a zero link,
 * then seeks back and overwrites the reserved zeros with the real header, which holds the row and
 * block counts.
 */
#include "demodb_writer.h"

#include "engine/paradox_codepages.h"
#include "engine/paradox_crypt.h"

#include <QFileInfo>

#include <cstring>
#include <stdexcept>

namespace demodb {

namespace {

// Little-endian, low 16 bits of v; higher bits are dropped.
void put16(uchar* p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

void put32(uchar* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
}

// Big-endian with the sign bit flipped, as Paradox stores integers.
void putFlipped(uchar* p, qint64 v, int bytes)
{
    quint64 u = quint64(v);
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = uchar(u);
        u >>= 8;
    }
    // Flipping the top bit makes unsigned byte order match signed order: 1 in two bytes becomes 80
    // 01, and -1 becomes 7F FF.
    p[0] ^= 0x80;
}

void putDouble(uchar* p, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 7; i >= 0; --i) {
        p[i] = uchar(bits);
        bits >>= 8;
    }
    // Positives get the sign bit set and negatives have every byte inverted, so the bytes sort
    // like the numbers: 1.0 starts BF F0 and -1.0 starts 40 0F.
    if (d >= 0) {
        p[0] |= 0x80;
    } else {
        for (int i = 0; i < 8; ++i)
            p[i] = uchar(~p[i]);
    }
}

// Alpha and Memo take their declared size; every other kind has a fixed width.
int bytesOf(const Column& c)
{
    switch (c.kind) {
    case Kind::Alpha: return c.size;
    case Kind::Short: return 2;
    case Kind::Date:
    case Kind::Long: return 4;
    case Kind::Currency:
    case Kind::Number: return 8;
    case Kind::Logical: return 1;
    case Kind::Memo: return c.size;
    }
    return 0;
}

constexpr int kMbBlock = 4096;

[[noreturn]] void ioError(const QFile& f)
{
    throw std::runtime_error(QStringLiteral("No se pudo escribir \"%1\": %2")
                                 .arg(f.fileName(), f.errorString())
                                 .toStdString());
}

}  // namespace

QByteArray toCp1252(const QString& s)
{
    // Built once. Every UTF-16 code unit maps to '?', except ASCII, which maps to itself, and the
    // characters of the code page's upper half, which map back to their byte.
    static const std::vector<uchar> reverse = [] {
        std::vector<uchar> r(65536, '?');
        for (int b = 0; b < 0x80; ++b)
            r[size_t(b)] = uchar(b);
        const char16_t* upper = cribanel::paradox::singleByteTable(1252);
        for (int b = 0x80; b < 0x100; ++b)
            r[upper[b - 0x80]] = uchar(b);
        return r;
    }();
    // One byte per UTF-16 code unit, so a character outside the BMP becomes two '?'.
    QByteArray out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = char(reverse[s.at(i).unicode()]);
    return out;
}

PxWriter::PxWriter(const QString& path, std::vector<Column> columns, const QString& password, int blockKiB)
    : m_file(path), m_columns(std::move(columns))
{
    m_tableName = QFileInfo(path).fileName();
    for (const Column& c : m_columns) {
        m_offsets.push_back(m_recordSize);
        m_recordSize += bytesOf(c);
    }
    m_blockSize = blockKiB * 1024;
    // Each block starts with a 6-byte header, so 4 KiB blocks with 100-byte records hold (4096 -
    // 6) / 100 = 40 records.
    m_perBlock = (m_blockSize - 6) / m_recordSize;
    // Everywhere in this class, a zero key means no encryption.
    m_key = password.isEmpty() ? 0 : cribanel::paradox::passwordChecksum(toCp1252(password));
    // Grows the reserved area in 2048-byte steps until descriptors and names fit. The counts
    // written later have a fixed width, so this size still holds at close.
    while (header().size() > m_headerSize)
        m_headerSize += 2048;
    m_block.assign(size_t(m_blockSize), 0);
    m_pending.assign(size_t(m_blockSize), 0);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ioError(m_file);
    // Room for the header; it is written last, when the counts are known.
    if (m_file.write(QByteArray(m_headerSize, '\0')) != m_headerSize)
        ioError(m_file);
}

PxWriter::~PxWriter()
{
    // Errors here are swallowed; call close explicitly to see them.
    if (!m_closed) {
        try {
            close();
        } catch (...) {
        }
    }
}

void PxWriter::putField(uchar* at, const Column& c, const Value& v)
{
    const int n = bytesOf(c);
    // NULL values and unused bytes stay zero. Alpha text is zero-padded, or cut to n bytes if it
    // is longer.
    std::memset(at, 0, size_t(n));
    if (std::holds_alternative<std::monostate>(v))
        return;
    switch (c.kind) {
    case Kind::Alpha: {
        const QByteArray b = toCp1252(std::get<QString>(v)).left(n);
        std::memcpy(at, b.constData(), size_t(b.size()));
        break;
    }
    case Kind::Short: putFlipped(at, std::get<qint64>(v), 2); break;
    case Kind::Long: putFlipped(at, std::get<qint64>(v), 4); break;
    // Stored as a day count from a fixed Julian day, in the same flipped big-endian form as Long.
    case Kind::Date: putFlipped(at, std::get<QDate>(v).toJulianDay() - 1721425, 4); break;
    case Kind::Number:
    case Kind::Currency: putDouble(at, std::get<double>(v)); break;
    case Kind::Logical: at[0] = std::get<bool>(v) ? 0x81 : 0x80; break;
    case Kind::Memo: {
        // The leader holds the start of the text; then offset in the .MB,
        // length and modification number.
        const QByteArray b = toCp1252(std::get<QString>(v));
        // The last 10 bytes hold the .MB offset (4 bytes), the length (4 bytes) and the
        // modification number (2 bytes).
        const int leader = n - 10;
        std::memcpy(at, b.constData(), size_t(qMin<qsizetype>(leader, b.size())));
        // Text that fits the leader gets no blob, and its offset stays zero. Blob offsets are
        // multiples of 4096, so OR-ing in 0xFF only fills the low byte.
        if (b.size() > leader)
            put32(at + leader, putBlob(b) | 0xFFu);
        // Length of the whole text, even when only its start is in the record.
        put32(at + leader + 4, quint32(b.size()));
        put16(at + leader + 8, 1);
        break;
    }
    }
}

quint32 PxWriter::putBlob(const QByteArray& text)
{
    // The .MB is created beside the .DB, with the same base name, when the first memo overflows
    // its leader.
    if (!m_mb.isOpen()) {
        const QFileInfo fi(m_file.fileName());
        m_mb.setFileName(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".MB"));
        if (!m_mb.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ioError(m_mb);
        QByteArray head(kMbBlock, '\0');  // header block: type 0, one block
        head[1] = 1;
        if (m_mb.write(head) != head.size())
            ioError(m_mb);
    }
    // A run of blocks of its own: type 2, blocks in the run, length,
    // modification number, then the text.
    const qint64 at = m_mb.pos();
    // The 9-byte run header plus the text, rounded up to whole blocks: 5000 bytes need (9 + 5000 +
    // 4095) / 4096 = 2 blocks.
    const int blocks = int((9 + text.size() + kMbBlock - 1) / kMbBlock);
    QByteArray run(qsizetype(blocks) * kMbBlock, '\0');
    auto* p = reinterpret_cast<uchar*>(run.data());
    p[0] = 2;
    put16(p + 1, quint32(blocks));
    put32(p + 3, quint32(text.size()));
    put16(p + 7, 1);
    std::memcpy(p + 9, text.constData(), size_t(text.size()));
    if (m_key)
        cribanel::paradox::encryptMbData(p, run.size(), m_key);
    if (m_mb.write(run) != run.size())
        ioError(m_mb);
    return quint32(at);
}

void PxWriter::add(const std::vector<Value>& row)
{
    uchar* rec = m_block.data() + 6 + qsizetype(m_inBlock) * m_recordSize;
    for (size_t i = 0; i < m_columns.size(); ++i)
        putField(rec + m_offsets[i], m_columns[i], i < row.size() ? row[i] : Value());
    ++m_rows;
    if (++m_inBlock == m_perBlock)
        flushBlock();
}

void PxWriter::flushBlock()
{
    // A full block waits in m_pending until it is known whether another follows.
    if (m_inBlock == 0)
        return;
    // The earlier block can now be written with more = true, because another block follows it.
    if (m_hasPending)
        writePending(true);
    // Swapping avoids a copy. The freed buffer is cleared below and reused for the next rows.
    m_pending.swap(m_block);
    m_pendingCount = m_inBlock;
    m_hasPending = true;
    std::memset(m_block.data(), 0, size_t(m_blockSize));
    m_inBlock = 0;
}

void PxWriter::writePending(bool more)
{
    if (m_blocks == 65535)
        throw std::runtime_error(QStringLiteral("\"%1\" no cabe en los 65535 bloques de una tabla Paradox")
                                     .arg(m_file.fileName())
                                     .toStdString());
    const int number = ++m_blocks;
    uchar* b = m_pending.data();
    // Blocks are numbered from 1. The next link is 0 on the last block, and the previous link is 0
    // on the first.
    put16(b, more ? quint32(number + 1) : 0);
    put16(b + 2, quint32(number - 1));
    // Offset of the last record in the block: 40 records of 100 bytes give 3900.
    put16(b + 4, quint32((m_pendingCount - 1) * m_recordSize));
    // The cipher depends on the block's number.
    if (m_key)
        cribanel::paradox::encryptDbBlock(b, m_blockSize, m_key, quint32(number));
    if (m_file.write(reinterpret_cast<const char*>(b), m_blockSize) != m_blockSize)
        ioError(m_file);
    m_hasPending = false;
}

QByteArray PxWriter::header() const
{
    // Starts at the reserved size. The descriptor tail goes at 0x78 and grows the array only if it
    // does not fit.
    const int nf = int(m_columns.size());
    QByteArray h(m_headerSize, '\0');
    auto* p = reinterpret_cast<uchar*>(h.data());
    put16(p + 0x00, quint32(m_recordSize));
    put16(p + 0x02, quint32(m_headerSize));
    p[0x04] = 2;  // table without key
    p[0x05] = uchar(m_blockSize / 1024);
    put32(p + 0x06, quint32(m_rows));
    put16(p + 0x0A, quint32(m_blocks));
    put16(p + 0x0C, quint32(m_blocks));
    put16(p + 0x0E, m_blocks ? 1 : 0);
    put16(p + 0x10, quint32(m_blocks));
    put16(p + 0x21, quint32(nf));
    put32(p + 0x25, 0xFF00FF00u);  // key in the extended header
    p[0x2D] = 2;
    p[0x2E] = 1;
    p[0x39] = 0x0C;  // Paradox 7
    put16(p + 0x3A, quint32(m_blocks));
    p[0x3E] = 0x1F;
    p[0x3F] = 0x0F;
    p[0x56] = 0x20;
    put16(p + 0x58, 0x010C);
    put16(p + 0x5A, 0x010C);
    put32(p + 0x5C, m_key);
    put16(p + 0x64, quint32(nf + 1));
    put16(p + 0x6A, 1252);
    p[0x6C] = 1;
    p[0x6D] = 1;
    QByteArray tail;
    for (const Column& c : m_columns) {
        tail.append(char(c.kind));
        // Type byte, then width: characters for Alpha, record bytes for the other kinds.
        tail.append(char(c.kind == Kind::Alpha ? c.size : bytesOf(c)));
    }
    tail.append(4 + 4 * nf, '\0');  // pointers, unused by readers
    QByteArray name = toCp1252(m_tableName).left(260);
    // The name is cut to 260 bytes, then padded to a fixed 261.
    name.append(261 - name.size(), '\0');
    tail.append(name);
    for (const Column& c : m_columns) {
        tail.append(toCp1252(c.name));
        tail.append('\0');
    }
    // Field numbers 1..nf as 16-bit little-endian values.
    for (int i = 1; i <= nf; ++i) {
        tail.append(char(i));
        tail.append(char(i >> 8));
    }
    tail.append("ANSIINTL", 9);  // sort order, with its NUL
    if (0x78 + tail.size() > h.size())
        h.resize(0x78 + tail.size());
    std::memcpy(h.data() + 0x78, tail.constData(), size_t(tail.size()));
    return h;
}

void PxWriter::close()
{
    if (m_closed)
        return;
    // Set before any write, so a throw below does not make the destructor repeat the work.
    m_closed = true;
    // Moves a partial last block into m_pending, writing any earlier pending block with a link to
    // it.
    flushBlock();
    if (m_hasPending)
        writePending(false);
    // Built now, when m_rows and m_blocks are final; it fills exactly the space reserved in the
    // constructor.
    const QByteArray h = header();
    if (!m_file.seek(0) || m_file.write(h) != h.size())
        ioError(m_file);
    m_file.close();
    // Errors from writing out buffered data on close surface only here.
    if (m_file.error() != QFileDevice::NoError)
        ioError(m_file);
    if (m_mb.isOpen()) {
        m_mb.close();
        if (m_mb.error() != QFileDevice::NoError)
            ioError(m_mb);
    }
}

}  // namespace demodb
