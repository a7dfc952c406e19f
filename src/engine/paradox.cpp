// Reader of Paradox data files (.DB, versions 3.0 to 7.x) and their blob files (.MB).
//
// Layout, as far as this reader uses it (all header integers little-endian):
//   header   0x00 u16 record size, 0x02 u16 header size, 0x04 u8 file type
//            (0 indexed table, 2 table without key), 0x05 u8 block size in KiB,
//            0x06 u32 records, 0x0E u16 first data block, 0x21 u16 fields,
//            0x25 u32 encryption key (0xFF00FF00: see 0x5C), 0x39 u8 version id,
//            from version 4.0 on: 0x5C u32 encryption key, 0x6A u16 code page,
//            field descriptors (type, size) at 0x78 (0x58 before 4.0), then a
//            pointer, one pointer per field, the table name (79 bytes, 261 in
//            7.x) and the field names, each ended by a NUL.
//   blocks   numbered from 1 at `header size`, each with u16 next, u16 previous,
//            i16 offset of its last record (negative: no records), then the
//            records. Tables are read in the order of this chain.
//   values   big-endian, sign bit flipped so that bytes sort like values; all
//            zero bytes mean NULL (blank).
//   blobs    the last 10 bytes of a memo/blob field are u32 offset in the .MB
//            (low byte: slot in a block of small blobs, 0xFF: a block of its
//            own), u32 length, u16 modification number; the bytes before them
//            hold the start of the value ("leader").
//   names    (4.0 on) after the field names: one u16 per field, then the sort
//            order name, ended by a NUL.
//
// A table on disk may be rewritten in place by its owner while we read it.
// A read therefore keeps, from before its first byte, the size and
// modification time of the .DB (and of the .MB once a blob is read), their
// headers, and a hash of every block and .MB range it read; at its end it
// reads all of them again and takes the stamps again. Only when everything
// is equal did its rows come from one version of the files. And a writer that
// pauses halfway through an update leaves files that read the same twice but
// hold half of it, so only files left alone for a moment (kQuietMs) count as
// a finished version: most were written long before; for the others the read
// waits out the rest of that moment and checks everything once more.
#include "paradox.h"

#include "paradox_codepages.h"
#include "paradox_crypt.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

namespace cribanel::paradox {

Table::~Table() = default;

namespace {

constexpr int kBlockHeader = 6;
constexpr quint32 kKeyInExtendedHeader = 0xFF00FF00u;
constexpr qint64 kJulianDayOfDayZero = 1721425;  // day 1 of a Paradox date is 0001-01-01
constexpr qint64 kMaxDateDays = 3652059;          // 9999-12-31; as far back for years BC
constexpr int kMbBlock = 4096;
constexpr int kVerifyChunk = 1 << 16;  // bytes read at once when blocks are read again
constexpr qint64 kQuietMs = 250;       // files untouched this long hold a finished version

// Last modification of a stamped file, in milliseconds since 1970 (UTC).
qint64 modifiedMs(const FileStamp& s)
{
    using FileTime = std::filesystem::file_time_type;
    const auto sys = std::chrono::file_clock::to_sys(FileTime(FileTime::duration(s.modified)));
    return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

// Hash of bytes read from a file, to compare them with the same bytes read again.
inline quint64 bytesHash(const void* p, qint64 n)
{
    return quint64(qHashBits(p, size_t(n), 0x5EED)) ^ quint64(n);
}

inline quint16 le16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
inline quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void corrupt(const QString& path, const QString& detail)
{
    throw Error(QStringLiteral("La tabla \"%1\" está dañada o no es una tabla Paradox válida: %2.")
                    .arg(shown(path), detail));
}

bool allZero(const uchar* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

FieldType valueTypeOf(PxType t)
{
    switch (t) {
    case PxType::Alpha: return FieldType::Text;
    case PxType::Date: return FieldType::Date;
    case PxType::Short: return FieldType::SmallInt;
    case PxType::Long:
    case PxType::AutoInc: return FieldType::Integer;
    case PxType::Currency: return FieldType::Currency;
    case PxType::Number:
    case PxType::Bcd: return FieldType::Float;
    case PxType::Logical: return FieldType::Boolean;
    case PxType::Memo:
    case PxType::FormattedMemo: return FieldType::Memo;
    case PxType::Binary:
    case PxType::Ole:
    case PxType::Graphic:
    case PxType::Bytes: return FieldType::Binary;
    case PxType::Time: return FieldType::Time;
    case PxType::Timestamp: return FieldType::Timestamp;
    }
    return FieldType::Text;
}

// Size in the record of a field described by (type code, size byte), or -1
// when the pair is not a valid Paradox field.
int recordBytes(quint8 type, quint8 size)
{
    switch (type) {
    case 0x01: return size >= 1 ? size : -1;                  // Alpha
    case 0x02: case 0x04: case 0x14: case 0x16:               // Date, Long, Time, AutoInc
        return size == 4 ? 4 : -1;
    case 0x03: return size == 2 ? 2 : -1;                     // Short
    case 0x05: case 0x06: case 0x15: return size == 8 ? 8 : -1;  // Currency, Number, Timestamp
    case 0x09: return size == 1 ? 1 : -1;                     // Logical
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10:    // blobs: leader + 10
        return size >= 10 ? size : -1;
    case 0x17: return size <= 32 ? 17 : -1;                   // BCD: size is the decimals
    case 0x18: return size >= 1 ? size : -1;                  // Bytes
    default: return -1;
    }
}

// Sign-flipped big-endian integers: high bit set for zero and positives.
inline qint64 flippedInt(const uchar* p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    const quint64 sign = quint64(1) << (8 * n - 1);
    v ^= sign;
    // sign-extend
    if (v & sign)
        return qint64(v) - qint64(sign << 1);
    return qint64(v);
}

inline double flippedDouble(const uchar* p)
{
    uchar b[8];
    if (p[0] & 0x80) {
        std::memcpy(b, p, 8);
        b[0] &= 0x7F;
    } else {
        for (int i = 0; i < 8; ++i)
            b[i] = uchar(~p[i]);
    }
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | b[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// A byte source: a read-only file or a buffer.
struct Source {
    std::unique_ptr<QIODevice> dev;
    qint64 size = 0;

    // Reads up to `len` bytes at `pos`; returns how many were read.
    qint64 readAt(qint64 pos, void* buf, qint64 len) const
    {
        if (pos < 0 || pos >= size || len <= 0)
            return 0;
        if (!dev->seek(pos))
            return 0;
        qint64 done = 0;
        while (done < len) {
            const qint64 got = dev->read(static_cast<char*>(buf) + done, len - done);
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }
};

std::unique_ptr<Source> openFileSource(const QString& path)
{
    // Read-only and unbuffered: whole blocks are read at once, and the file is
    // neither locked nor touched.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    auto src = std::make_unique<Source>();
    src->size = file->size();
    src->dev = std::move(file);
    return src;
}

std::unique_ptr<Source> bufferSource(const QByteArray& data)
{
    auto buf = std::make_unique<QBuffer>();
    buf->setData(data);
    buf->open(QIODevice::ReadOnly);
    auto src = std::make_unique<Source>();
    src->size = data.size();
    src->dev = std::move(buf);
    return src;
}

struct Layout {
    int offset = 0;
    int size = 0;
    PxType type = PxType::Alpha;
    int decimals = 0;  // BCD
};

class TableImpl final : public Table {
public:
    // `stamp`: of the file at `path`, taken before it was opened; none for a buffer.
    TableImpl(std::unique_ptr<Source> db, QString path, std::optional<QByteArray> mbData,
              const QStringList& passwords, std::optional<FileStamp> stamp)
        : m_db(std::move(db)), m_path(std::move(path)), m_mbData(std::move(mbData)),
          m_onDisk(stamp.has_value()), m_dbStamp(stamp.value_or(FileStamp()))
    {
        m_info.path = m_path;
        m_opened.start();
        try {
            readHeader(passwords);
        } catch (const Error&) {
            std::rethrow_exception(explained(std::current_exception()));
        }
        rewind();
    }

    const TableInfo& info() const override { return m_info; }
    const std::vector<PxField>& fields() const override { return m_fields; }

    bool readNext(std::vector<QVariant>& row) override { return readNext(row, {}); }

    bool readNext(std::vector<QVariant>& row, const std::vector<bool>& wanted) override
    {
        if (!next())
            return false;
        const int n = int(m_layout.size());
        if (int(row.size()) != n)
            row.resize(size_t(n));
        try {
            for (int i = 0; i < n; ++i) {
                if (size_t(i) < wanted.size() && !wanted[size_t(i)])
                    row[size_t(i)].clear();
                else
                    decodeInto(i, row[size_t(i)]);
            }
        } catch (const Error&) {
            std::rethrow_exception(explained(std::current_exception()));
        }
        return true;
    }

    void rewind() override
    {
        m_visited.assign(size_t(m_blocksInFile / 64 + 1), 0);
        m_nextBlock = m_firstBlock;
        m_recInBlock = 0;
        m_recCount = 0;
        m_rec = nullptr;
        m_rowsRead = 0;
        m_atEnd = false;
        m_failure = nullptr;
        m_mbRanges.clear();
        m_mbDigest = 0;
        m_blobCache.clear();
        m_blobCacheBytes = 0;
    }

    bool next() override
    {
        // A damaged table stays failed: the same Error again, never rows past it.
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_atEnd)
            return false;
        try {
            while (m_recInBlock + 1 >= m_recCount) {
                if (m_nextBlock == 0) {
                    finish();
                    return false;
                }
                loadBlock(m_nextBlock);
            }
        } catch (const Error&) {
            m_failure = explained(std::current_exception());
            m_rec = nullptr;
            std::rethrow_exception(m_failure);
        }
        ++m_recInBlock;
        m_rec = m_block.data() + kBlockHeader + qsizetype(m_recInBlock) * m_info.recordSize;
        ++m_rowsRead;
        return true;
    }

    bool isNull(int field) const override
    {
        const Layout& f = checkedField(field);
        const uchar* p = m_rec + f.offset;
        switch (f.type) {
        case PxType::Alpha:
            return p[0] == 0;
        case PxType::Bcd:
            return bcdIsNull(p);
        case PxType::Memo:
        case PxType::Binary:
        case PxType::FormattedMemo:
        case PxType::Ole:
        case PxType::Graphic:
            return le32(p + f.size - 6) == 0;
        default:
            return allZero(p, f.size);
        }
    }

    QVariant value(int field) const override
    {
        QVariant v;
        try {
            decodeInto(field, v);
        } catch (const Error&) {
            std::rethrow_exception(explained(std::current_exception()));
        }
        return v;
    }

    // Decodes field `field` of the current record into `out`, reusing its
    // storage when it already holds a value of that type (readNext() fills
    // the same row vector again and again).
    void decodeInto(int field, QVariant& out) const
    {
        const Layout& f = checkedField(field);
        const uchar* p = m_rec + f.offset;
        switch (f.type) {
        case PxType::Alpha:
            if (p[0] == 0)
                return out.clear();
            return out.setValue(cachedText(field, p, f.size));
        case PxType::Short:
            if (p[0] == 0 && p[1] == 0)
                return out.clear();
            return out.setValue(qint64(flippedInt(p, 2)));
        case PxType::Long:
        case PxType::AutoInc:
            if (le32(p) == 0)
                return out.clear();
            return out.setValue(qint64(flippedInt(p, 4)));
        case PxType::Number:
        case PxType::Currency:
            if (allZero(p, 8))
                return out.clear();
            return out.setValue(flippedDouble(p));
        case PxType::Logical:
            if (p[0] == 0)
                return out.clear();
            return out.setValue(bool(p[0] & 0x7F));
        case PxType::Date: {
            if (le32(p) == 0)
                return out.clear();
            const qint64 days = flippedInt(p, 4);
            if (days < -kMaxDateDays || days > kMaxDateDays)
                badValue(field, QStringLiteral("fecha"));
            return out.setValue(QDate::fromJulianDay(days + kJulianDayOfDayZero));
        }
        case PxType::Time: {
            if (le32(p) == 0)
                return out.clear();
            const qint64 ms = flippedInt(p, 4);
            if (ms < 0 || ms >= 86400000)
                badValue(field, QStringLiteral("hora"));
            return out.setValue(QTime::fromMSecsSinceStartOfDay(int(ms)));
        }
        case PxType::Timestamp: {
            if (allZero(p, 8))
                return out.clear();
            const double ms = flippedDouble(p);
            // Milliseconds since the start of day 0 (the day before 0001-01-01).
            constexpr double kLimit = double(kMaxDateDays + 1) * 86400000.0;
            if (!std::isfinite(ms) || ms <= -kLimit || ms >= kLimit)
                badValue(field, QStringLiteral("fecha y hora"));
            const qint64 total = qint64(std::llround(ms));
            qint64 days = total / 86400000;
            if (total % 86400000 < 0)
                --days;
            const int inDay = int(total - days * 86400000);
            return out.setValue(QDateTime(QDate::fromJulianDay(days + kJulianDayOfDayZero),
                                          QTime::fromMSecsSinceStartOfDay(inDay), Qt::UTC));
        }
        case PxType::Bcd:
            if (bcdIsNull(p))
                return out.clear();
            return out.setValue(bcd(p, f.decimals, field));
        case PxType::Bytes:
            if (allZero(p, f.size))
                return out.clear();
            return out.setValue(QByteArray(reinterpret_cast<const char*>(p), f.size));
        case PxType::Memo:
        case PxType::FormattedMemo:
        case PxType::Binary:
        case PxType::Ole:
        case PxType::Graphic:
            out = blob(f, p, field);
            return;
        }
        out.clear();
    }

    void readHeader(const QStringList& passwords);

private:
    const Layout& checkedField(int field) const
    {
        if (!m_rec || field < 0 || field >= int(m_layout.size()))
            throw Error(QStringLiteral("Campo %1 inexistente o sin registro actual en la tabla \"%2\".")
                            .arg(field)
                            .arg(shown(m_path)));
        return m_layout[size_t(field)];
    }

    [[noreturn]] void badValue(int field, const QString& what) const
    {
        corrupt(m_path, QStringLiteral("el registro %1 tiene un valor de %2 imposible en el campo \"%3\"")
                            .arg(m_rowsRead)
                            .arg(what, m_fields[size_t(field)].name));
    }

    // Text fields repeat a lot (states, statuses, keys of other tables): a
    // small cache per field, by the raw bytes, hands out the same shared
    // QString instead of decoding and allocating again. Bounded: 64 entries.
    struct TextCache {
        static constexpr int kSlots = 64;
        int width = 0;
        std::vector<uchar> raw;    // kSlots * width bytes
        std::vector<int> length;   // -1: empty slot
        std::vector<QString> text;
    };

    QString cachedText(int field, const uchar* p, int n) const
    {
        const void* nul = std::memchr(p, 0, size_t(n));
        if (nul)
            n = int(static_cast<const uchar*>(nul) - p);
        TextCache& c = m_textCache[size_t(field)];
        if (c.width == 0) {
            c.width = m_layout[size_t(field)].size;
            c.raw.assign(size_t(TextCache::kSlots) * size_t(c.width), 0);
            c.length.assign(TextCache::kSlots, -1);
            c.text.resize(TextCache::kSlots);
        }
        quint32 h = 2166136261u;
        for (int i = 0; i < n; ++i)
            h = (h ^ p[i]) * 16777619u;
        const int slot = int((h ^ (h >> 15)) & (TextCache::kSlots - 1));
        uchar* stored = c.raw.data() + qsizetype(slot) * c.width;
        if (c.length[size_t(slot)] == n && std::memcmp(stored, p, size_t(n)) == 0)
            return c.text[size_t(slot)];
        QString s = decode(p, n);
        std::memcpy(stored, p, size_t(n));
        c.length[size_t(slot)] = n;
        c.text[size_t(slot)] = s;
        return s;
    }

    QString text(const uchar* p, int n) const
    {
        const void* nul = std::memchr(p, 0, size_t(n));
        if (nul)
            n = int(static_cast<const uchar*>(nul) - p);
        return decode(p, n);
    }

    QString decode(const uchar* p, qsizetype n) const
    {
        if (m_table) {
            QString s(n, Qt::Uninitialized);
            auto* out = reinterpret_cast<char16_t*>(s.data());
            for (qsizetype i = 0; i < n; ++i) {
                const uchar b = p[i];
                out[i] = b < 0x80 ? char16_t(b) : m_table[b - 0x80];
            }
            return s;
        }
        m_decoder->resetState();
        return m_decoder->decode(QByteArrayView(reinterpret_cast<const char*>(p), n));
    }

    // Blank: no header byte, or (as some writers leave it) the decimals with
    // the sign of a negative number but no inverted digits.
    static bool bcdIsNull(const uchar* p) { return p[0] == 0 || (!(p[0] & 0x80) && allZero(p + 1, 16)); }

    double bcd(const uchar* p, int decimals, int field) const
    {
        // 34 nibbles: the first byte holds the sign (bit 7 set: positive) and the
        // number of decimals; nibbles 2..33 are the digits, the last `decimals`
        // of them after the point. Negative numbers store every nibble inverted.
        if ((p[0] & 0x3F) != decimals)
            badValue(field, QStringLiteral("BCD"));
        const bool negative = !(p[0] & 0x80);
        const uchar flip = negative ? 0x0F : 0x00;
        char digits[40];
        int n = 0;
        if (negative)
            digits[n++] = '-';
        for (int i = 2; i < 34; ++i) {
            if (i == 34 - decimals)
                digits[n++] = '.';
            const uchar nib = ((i & 1) ? p[i / 2] : (p[i / 2] >> 4)) & 0x0F;
            const uchar d = nib ^ flip;
            if (d > 9) {
                // Some writers leave noise in the last decimals, past what a
                // double holds; the value ends there. In the integer part it is damage.
                if (i < 34 - decimals)
                    badValue(field, QStringLiteral("BCD"));
                break;
            }
            digits[n++] = char('0' + d);
        }
        // Locale-independent (strtod would follow a ',' decimal separator).
        return QByteArrayView(digits, n).toDouble();
    }

    QVariant blob(const Layout& f, const uchar* p, int field) const;
    QVariant decodeBlob(const Layout& f, QByteArray data, int field) const;
    QByteArray readBlobData(const Layout& f, quint32 pointer, quint32 length, int field) const;
    const Source& mbSource() const;
    QByteArray mbRead(qint64 pos, qint64 len) const;
    QString formattedMemoText(const QByteArray& data, int field) const;

    void loadBlock(int number);
    void finish();

    // True when the files differ from what this read saw: stamps, headers,
    // or any block or .MB range read. Reads all of those again.
    bool changedSinceOpen() const;
    bool blocksChanged() const;
    bool mbChanged() const;
    TableChanged changedError() const
    {
        return TableChanged(QStringLiteral("La tabla \"%1\" cambió mientras se leía; vuelva a intentarlo.")
                                .arg(shown(m_path)));
    }
    // The error to report for a read that failed with `e`: TableChanged when
    // the files changed under the reader (torn bytes only look damaged).
    std::exception_ptr explained(std::exception_ptr e) const
    {
        try {
            std::rethrow_exception(e);
        } catch (const TableChanged&) {
            return e;
        } catch (const Error&) {
            if (m_onDisk && changedSinceOpen())
                return std::make_exception_ptr(changedError());
            return e;
        }
    }

    std::unique_ptr<Source> m_db;
    QString m_path;
    std::optional<QByteArray> m_mbData;  // blob file held in memory (openBuffer)
    mutable std::unique_ptr<Source> m_mb;
    mutable bool m_mbLooked = false;

    // What a read of the files on disk saw (see the top of this file).
    bool m_onDisk = false;
    QElapsedTimer m_opened;
    FileStamp m_dbStamp;
    QByteArray m_header;                 // as read at open
    std::vector<quint64> m_blockHash;    // by block number, for the blocks visited
    mutable QString m_mbPath;
    mutable FileStamp m_mbStamp;
    mutable QByteArray m_mbHead;         // its first block, as first read
    struct Range {
        qint64 pos;
        qint64 len;
    };
    mutable std::vector<Range> m_mbRanges;  // .MB bytes read, in order
    mutable quint64 m_mbDigest = 0;         // of those bytes

    // Blobs decoded in this read, by field and place in the .MB (offset and
    // length), up to kBlobCacheBytes in all.
    mutable QHash<QPair<int, quint64>, QVariant> m_blobCache;
    mutable qint64 m_blobCacheBytes = 0;

    TableInfo m_info;
    std::vector<PxField> m_fields;
    std::vector<Layout> m_layout;
    quint32 m_key = 0;
    int m_headerSize = 0;
    int m_firstBlock = 0;
    qint64 m_blocksInFile = 0;
    const char16_t* m_table = nullptr;
    mutable std::optional<QStringDecoder> m_decoder;
    mutable std::vector<TextCache> m_textCache;

    std::vector<uchar> m_block;
    std::vector<quint64> m_visited;
    int m_nextBlock = 0;
    int m_recInBlock = 0;
    int m_recCount = 0;
    const uchar* m_rec = nullptr;
    qint64 m_rowsRead = 0;
    bool m_atEnd = false;
    std::exception_ptr m_failure;
};

void TableImpl::readHeader(const QStringList& passwords)
{
    const qint64 fileSize = m_db->size;
    if (fileSize == 0)
        corrupt(m_path, QStringLiteral("el archivo está vacío"));
    if (fileSize < 0x58)
        corrupt(m_path, QStringLiteral("el archivo es demasiado corto para tener un encabezado"));

    uchar fixed[0x78] = {};
    const qint64 got = m_db->readAt(0, fixed, qMin<qint64>(fileSize, 0x78));
    m_header = QByteArray(reinterpret_cast<const char*>(fixed), got);
    if (got < 0x58)
        corrupt(m_path, QStringLiteral("no se pudo leer el encabezado"));

    const int recordSize = le16(fixed + 0x00);
    m_headerSize = le16(fixed + 0x02);
    const int fileType = fixed[0x04];
    const int blockK = fixed[0x05];
    const quint32 numRecords = le32(fixed + 0x06);
    m_firstBlock = le16(fixed + 0x0E);
    const int numFields = le16(fixed + 0x21);
    const int versionId = fixed[0x39];

    if (fileType == 1 || (fileType >= 3 && fileType <= 8))
        throw Error(QStringLiteral("El archivo \"%1\" es un índice de Paradox, no una tabla de datos.")
                        .arg(shown(m_path)));
    if (fileType != 0 && fileType != 2)
        corrupt(m_path, QStringLiteral("tipo de archivo desconocido (%1)").arg(fileType));
    if (versionId < 3 || versionId > 15)
        corrupt(m_path, QStringLiteral("versión de formato desconocida (%1)").arg(versionId));
    if (blockK < 1 || blockK > 32)
        corrupt(m_path, QStringLiteral("tamaño de bloque imposible (%1 KiB)").arg(blockK));
    const int blockSize = blockK * 1024;
    if (recordSize < 1 || recordSize > blockSize - kBlockHeader)
        corrupt(m_path, QStringLiteral("tamaño de registro imposible (%1 bytes)").arg(recordSize));
    if (m_headerSize < 0x58 || m_headerSize > fileSize)
        corrupt(m_path, QStringLiteral("tamaño de encabezado imposible (%1 bytes)").arg(m_headerSize));
    if (numFields < 1)
        corrupt(m_path, QStringLiteral("la tabla no tiene campos"));

    int version = 70;
    if (versionId == 3)
        version = 30;
    else if (versionId == 4)
        version = 35;
    else if (versionId <= 9)
        version = 40;
    else if (versionId <= 11)
        version = 50;
    const bool extended = version >= 40;
    if (extended && m_headerSize < 0x78)
        corrupt(m_path, QStringLiteral("tamaño de encabezado imposible (%1 bytes)").arg(m_headerSize));

    QByteArray header(m_headerSize, '\0');
    if (m_db->readAt(0, header.data(), m_headerSize) != m_headerSize)
        corrupt(m_path, QStringLiteral("no se pudo leer el encabezado"));
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    m_header = header;

    m_key = le32(h + 0x25);
    if (m_key == kKeyInExtendedHeader)
        m_key = extended ? le32(h + 0x5C) : 0;
    m_info.codePage = extended ? le16(h + 0x6A) : 0;

    // Field descriptors, then (skipped) pointers and the table name, then names.
    const int descStart = extended ? 0x78 : 0x58;
    const int nameLen = version >= 70 ? 261 : 79;
    qint64 pos = descStart + 2LL * numFields + 4 + 4LL * numFields + nameLen;
    if (pos > m_headerSize)
        corrupt(m_path, QStringLiteral("el encabezado no alcanza para %1 campos").arg(numFields));
    std::vector<QByteArrayView> names;
    names.reserve(size_t(numFields));
    for (int i = 0; i < numFields; ++i) {
        const uchar* name = h + pos;
        const void* end = std::memchr(name, 0, size_t(m_headerSize - pos));
        if (!end)
            corrupt(m_path, QStringLiteral("faltan nombres de campo en el encabezado"));
        const qsizetype len = static_cast<const uchar*>(end) - name;
        names.emplace_back(name, len);
        pos += len + 1;
    }
    // The sort order name; a header that ends before it simply has none.
    pos += 2LL * numFields;
    if (extended && pos < m_headerSize) {
        const uchar* name = h + pos;
        const void* end = std::memchr(name, 0, size_t(qMin<qint64>(m_headerSize - pos, 64)));
        if (end)
            m_info.sortOrder = QString::fromLatin1(reinterpret_cast<const char*>(name),
                                                   static_cast<const uchar*>(end) - name);
    }

    // Text decoding: a table of the single-byte code pages, else the converters
    // Qt knows (e.g. 932, 936 with ICU), else the fallback page. Without a code
    // page in the header, the sort order may name the character set.
    int cp = m_info.codePage;
    if (!cp)
        cp = codePageOfSortOrder(m_info.sortOrder);
    if (!cp)
        cp = kFallbackCodePage;
    m_table = singleByteTable(cp);
    if (!m_table) {
        for (const QString& name : {QStringLiteral("windows-%1").arg(cp), QStringLiteral("cp%1").arg(cp),
                                    QStringLiteral("IBM%1").arg(cp)}) {
            QStringDecoder d(name.toLatin1().constData());
            if (d.isValid()) {
                m_decoder.emplace(std::move(d));
                break;
            }
        }
        if (!m_decoder)
            m_table = singleByteTable(1252);
    }

    int offset = 0;
    m_fields.reserve(size_t(numFields));
    m_layout.reserve(size_t(numFields));
    for (int i = 0; i < numFields; ++i) {
        const quint8 type = h[descStart + 2 * i];
        const quint8 size = h[descStart + 2 * i + 1];
        const int bytes = recordBytes(type, size);
        if (bytes < 0)
            corrupt(m_path, QStringLiteral("el campo %1 tiene un tipo o tamaño desconocido (%2, %3)")
                                .arg(i + 1)
                                .arg(type)
                                .arg(size));
        Layout l;
        l.offset = offset;
        l.size = bytes;
        l.type = PxType(type);
        l.decimals = type == 0x17 ? size : 0;
        offset += bytes;
        if (offset > recordSize)
            corrupt(m_path, QStringLiteral("los campos no caben en el registro"));
        m_layout.push_back(l);

        PxField f;
        f.name = decode(reinterpret_cast<const uchar*>(names[size_t(i)].data()), names[size_t(i)].size());
        f.type = l.type;
        f.size = size;
        f.valueType = valueTypeOf(l.type);
        m_fields.push_back(std::move(f));
    }
    m_textCache.resize(m_layout.size());
    if (offset != recordSize)
        corrupt(m_path, QStringLiteral("el tamaño de registro (%1) no cuadra con sus campos (%2)")
                            .arg(recordSize)
                            .arg(offset));

    m_blocksInFile = (fileSize - m_headerSize + blockSize - 1) / blockSize;
    m_blocksInFile = qMin<qint64>(m_blocksInFile, 65535);
    const qint64 perBlock = (blockSize - kBlockHeader) / recordSize;
    if (qint64(numRecords) > m_blocksInFile * perBlock)
        corrupt(m_path, QStringLiteral("dice tener %1 registros, más de los que caben en el archivo")
                            .arg(numRecords));
    if (m_firstBlock > m_blocksInFile || (m_firstBlock == 0 && numRecords != 0))
        corrupt(m_path, QStringLiteral("el primer bloque (%1) está fuera del archivo").arg(m_firstBlock));

    m_info.fileVersion = version;
    m_info.recordSize = recordSize;
    m_info.blockSize = blockSize;
    m_info.recordCount = numRecords;
    m_info.encrypted = m_key != 0;
    m_block.assign(size_t(blockSize), 0);
    if (m_onDisk)
        m_blockHash.assign(size_t(m_blocksInFile + 1), 0);

    if (m_info.encrypted) {
        bool ok = false;
        for (const QString& pw : passwords) {
            if (!pw.isEmpty() && passwordChecksum(pw.toLatin1()) == m_key) {
                ok = true;
                break;
            }
        }
        if (!ok)
            throw Error(QStringLiteral("La tabla \"%1\" está protegida con contraseña").arg(shown(m_path)));
    }
}

void TableImpl::loadBlock(int number)
{
    if (number < 1 || number > m_blocksInFile)
        corrupt(m_path, QStringLiteral("la cadena de bloques apunta al bloque %1, fuera del archivo").arg(number));
    quint64& word = m_visited[size_t(number / 64)];
    const quint64 bit = quint64(1) << (number % 64);
    if (word & bit)
        corrupt(m_path, QStringLiteral("la cadena de bloques forma un ciclo en el bloque %1").arg(number));
    word |= bit;

    const int blockSize = m_info.blockSize;
    const qint64 at = m_headerSize + qint64(number - 1) * blockSize;
    qint64 valid = m_db->readAt(at, m_block.data(), blockSize);
    if (m_onDisk)
        m_blockHash[size_t(number)] = bytesHash(m_block.data(), valid);
    if (valid < kBlockHeader)
        corrupt(m_path, QStringLiteral("el bloque %1 está truncado").arg(number));
    if (valid < blockSize)
        std::memset(m_block.data() + valid, 0, size_t(blockSize - valid));
    if (m_key) {
        valid = valid / 256 * 256;  // scrambling works on whole 256-byte chunks
        decryptDbBlock(m_block.data(), valid, m_key, quint32(number));
        if (valid < kBlockHeader)
            corrupt(m_path, QStringLiteral("el bloque %1 está truncado").arg(number));
    }

    const uchar* b = m_block.data();
    const int nextBlock = le16(b);
    const auto lastOffset = qint16(le16(b + 4));
    int count = 0;
    if (lastOffset >= 0) {
        if (lastOffset % m_info.recordSize != 0)
            corrupt(m_path, QStringLiteral("el bloque %1 tiene un tamaño de datos imposible").arg(number));
        count = lastOffset / m_info.recordSize + 1;
        if (kBlockHeader + qint64(count) * m_info.recordSize > blockSize)
            corrupt(m_path, QStringLiteral("el bloque %1 dice tener más registros de los que caben").arg(number));
        if (kBlockHeader + qint64(count) * m_info.recordSize > valid)
            corrupt(m_path, QStringLiteral("el bloque %1 está truncado").arg(number));
    }
    if (m_rowsRead + count > qint64(m_info.recordCount))
        corrupt(m_path, QStringLiteral("los bloques tienen más registros (%1 o más) que los %2 que dice el encabezado; "
                                       "si otro programa la está modificando, vuelva a intentarlo")
                            .arg(m_rowsRead + count)
                            .arg(m_info.recordCount));
    m_nextBlock = nextBlock;
    m_recCount = count;
    m_recInBlock = -1;
}

void TableImpl::finish()
{
    m_atEnd = true;
    m_rec = nullptr;
    if (m_onDisk) {
        if (changedSinceOpen())
            throw changedError();
        // Unchanged since before the read began, and since the last write
        // by the file system's clock (another machine's, for a shared folder).
        qint64 lastWrite = modifiedMs(m_dbStamp);
        if (m_mb)
            lastWrite = qMax(lastWrite, modifiedMs(m_mbStamp));
        const qint64 quiet = qMax(m_opened.elapsed(), QDateTime::currentMSecsSinceEpoch() - lastWrite);
        if (quiet < kQuietMs) {
            QThread::msleep(static_cast<unsigned long>(kQuietMs - quiet));
            if (changedSinceOpen())
                throw changedError();
        }
    }
    if (m_rowsRead != m_info.recordCount)
        corrupt(m_path, QStringLiteral("los bloques tienen %1 registros y el encabezado dice %2; "
                                       "si otro programa la está modificando, vuelva a intentarlo")
                            .arg(m_rowsRead)
                            .arg(m_info.recordCount));
}

bool TableImpl::changedSinceOpen() const
{
    // The bytes first, the stamps last: stamps equal to those taken before
    // the first byte was read cover both readings.
    QByteArray now(m_header.size(), Qt::Uninitialized);
    if (m_db->readAt(0, now.data(), now.size()) != now.size() || now != m_header)
        return true;
    if (blocksChanged())
        return true;
    if (m_mb && mbChanged())
        return true;
    if (fileStamp(m_path) != m_dbStamp)
        return true;
    return m_mb && fileStamp(m_mbPath) != m_mbStamp;
}

bool TableImpl::blocksChanged() const
{
    // The file is read again in large pieces; each visited block is compared.
    if (m_visited.empty())  // failed before the first block
        return false;
    const int blockSize = m_info.blockSize;
    const qint64 perChunk = qMax(1, kVerifyChunk / blockSize);
    std::vector<uchar> buf;
    for (qint64 first = 1; first <= m_blocksInFile; first += perChunk) {
        const qint64 last = qMin(first + perChunk - 1, m_blocksInFile);
        bool any = false;
        for (qint64 b = first; b <= last && !any; ++b)
            any = m_visited[size_t(b / 64)] & (quint64(1) << (b % 64));
        if (!any)
            continue;
        buf.resize(size_t((last - first + 1) * blockSize));
        const qint64 got = m_db->readAt(m_headerSize + (first - 1) * blockSize, buf.data(), qint64(buf.size()));
        for (qint64 b = first; b <= last; ++b) {
            if (!(m_visited[size_t(b / 64)] & (quint64(1) << (b % 64))))
                continue;
            const qint64 off = (b - first) * blockSize;
            const qint64 valid = qBound<qint64>(0, got - off, qint64(blockSize));
            if (bytesHash(buf.data() + off, valid) != m_blockHash[size_t(b)])
                return true;
        }
    }
    return false;
}

bool TableImpl::mbChanged() const
{
    QByteArray now(m_mbHead.size(), Qt::Uninitialized);
    if (m_mb->readAt(0, now.data(), now.size()) != now.size() || now != m_mbHead)
        return true;
    quint64 digest = 0;
    QByteArray buf;
    for (const Range& r : m_mbRanges) {
        buf.resize(r.len);
        const qint64 got = m_mb->readAt(r.pos, buf.data(), r.len);
        digest = digest * 0x100000001B3ull + bytesHash(buf.constData(), got);
    }
    return digest != m_mbDigest;
}

const Source& TableImpl::mbSource() const
{
    if (!m_mbLooked) {
        if (m_mbData) {
            if (!m_mbData->isEmpty())
                m_mb = bufferSource(*m_mbData);
        } else {
            const QFileInfo fi(m_path);
            const QString found = findFileNoCase(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".MB"));
            if (const QString kind = specialFileKind(found); !kind.isEmpty())
                throw Error(QStringLiteral("No se puede leer el archivo de memos \"%1\" de la tabla \"%2\": es %3, no "
                                           "un archivo normal.")
                                .arg(shown(found), shown(m_path), kind));
            if (!found.isEmpty()) {
                // Stamped before its first byte is read, like the table.
                m_mbPath = found;
                m_mbStamp = fileStamp(found);
                m_mb = openFileSource(found);
                if (m_mb) {
                    m_mbHead.resize(qMin<qint64>(m_mb->size, kMbBlock));
                    m_mbHead.resize(m_mb->readAt(0, m_mbHead.data(), m_mbHead.size()));
                }
            }
        }
        m_mbLooked = true;
    }
    if (!m_mb) {
        const QFileInfo fi(m_path);
        throw Error(QStringLiteral("No se encontró o no se pudo abrir el archivo de memos \"%1\" de la tabla \"%2\".")
                        .arg(fi.completeBaseName() + QStringLiteral(".MB"), shown(m_path)));
    }
    return *m_mb;
}

QByteArray TableImpl::mbRead(qint64 pos, qint64 len) const
{
    const Source& mb = mbSource();
    if (pos < 0 || len < 0 || pos + len > mb.size)
        corrupt(m_path, QStringLiteral("un memo apunta fuera de su archivo .MB"));
    // Reads [at, at + n) and notes it, to be read again at the end.
    auto readNoted = [&](qint64 at, char* out, qint64 n) {
        const qint64 got = mb.readAt(at, out, n);
        if (m_onDisk) {
            m_mbRanges.push_back({at, n});
            m_mbDigest = m_mbDigest * 0x100000001B3ull + bytesHash(out, got);
        }
        if (got != n)
            corrupt(m_path, QStringLiteral("no se pudo leer un memo de su archivo .MB"));
    };
    if (!m_key) {
        QByteArray out(len, Qt::Uninitialized);
        readNoted(pos, out.data(), len);
        return out;
    }
    const qint64 start = pos / 256 * 256;
    const qint64 end = qMin(mb.size, (pos + len + 255) / 256 * 256);
    QByteArray raw(end - start, Qt::Uninitialized);
    readNoted(start, raw.data(), raw.size());
    decryptMbData(reinterpret_cast<uchar*>(raw.data()), raw.size() / 256 * 256, m_key);
    return raw.mid(pos - start, len);
}

QByteArray TableImpl::readBlobData(const Layout& f, quint32 pointer, quint32 length, int field) const
{
    const int leader = f.size - 10;
    const uchar* p = m_rec + f.offset;
    if (length <= quint32(leader))
        return QByteArray(reinterpret_cast<const char*>(p), length);

    const qint64 blockAt = pointer & 0xFFFFFF00u;
    const int slot = int(pointer & 0xFF);
    if (blockAt == 0)
        badValue(field, QStringLiteral("memo"));
    const Source& mb = mbSource();
    if (length > quint64(mb.size) || length > 0x7FFFFFF0u)
        corrupt(m_path, QStringLiteral("un memo dice medir más que su archivo .MB"));
    if (qint64(length) > kMaxBlobBytes)
        throw Error(QStringLiteral("La tabla \"%1\" tiene un memo o campo binario de %2 MB; se leen hasta %3 MB.")
                        .arg(shown(m_path))
                        .arg(qint64(length) >> 20)
                        .arg(kMaxBlobBytes >> 20));

    const QByteArray head = mbRead(blockAt, 12);
    const auto* hb = reinterpret_cast<const uchar*>(head.constData());
    if (hb[0] == 2) {  // a block (or run of blocks) holding one blob
        if (slot != 0xFF || le32(hb + 3) != length
            || qint64(le16(hb + 1)) * kMbBlock < 9 + qint64(length))
            badValue(field, QStringLiteral("memo"));
        return mbRead(blockAt + 9, length);
    }
    if (hb[0] == 3) {  // a block of small blobs, 64 slots of 5 bytes from offset 12
        if (slot >= 64)
            badValue(field, QStringLiteral("memo"));
        const QByteArray entry = mbRead(blockAt + 12 + slot * 5, 5);
        const auto* e = reinterpret_cast<const uchar*>(entry.constData());
        const qint64 dataAt = qint64(e[0]) * 16;
        const qint64 stored = (qint64(e[1]) - 1) * 16 + e[4];
        if (e[1] == 0 || stored != qint64(length) || dataAt < 12 + 64 * 5 || dataAt + stored > kMbBlock)
            badValue(field, QStringLiteral("memo"));
        return mbRead(blockAt + dataAt, stored);
    }
    badValue(field, QStringLiteral("memo"));
}

QString TableImpl::formattedMemoText(const QByteArray& data, int field) const
{
    // A formatted memo is a directory of sections (u16 count, then per section
    // u16 kind and u32 size) followed by the sections in that order; kind 0 is
    // the plain text, ended by a NUL; the others hold the formatting.
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    const qint64 n = data.size();
    if (n < 2)
        badValue(field, QStringLiteral("memo con formato"));
    const int count = le16(d);
    qint64 at = 2 + qint64(count) * 6;
    if (count == 0 || at > n)
        badValue(field, QStringLiteral("memo con formato"));
    for (int i = 0; i < count; ++i) {
        const int kind = le16(d + 2 + i * 6);
        const qint64 size = le32(d + 4 + i * 6);
        if (size > n - at)
            badValue(field, QStringLiteral("memo con formato"));
        if (kind == 0)
            return text(d + at, int(size));
        at += size;
    }
    return QString();
}

QVariant TableImpl::blob(const Layout& f, const uchar* p, int field) const
{
    const int leader = f.size - 10;
    const quint32 pointer = le32(p + leader);
    const quint32 length = le32(p + leader + 4);
    if (length == 0)
        return {};
    const QPair<int, quint64> key(field, quint64(pointer) << 32 | length);
    if (length > quint32(leader)) {
        const auto hit = m_blobCache.constFind(key);
        if (hit != m_blobCache.constEnd())
            return *hit;
    }
    QVariant v = decodeBlob(f, readBlobData(f, pointer, length, field), field);
    if (length > quint32(leader)) {
        // The last blob is kept however long it is.
        if (m_blobCacheBytes + length > kBlobCacheBytes) {
            m_blobCache.clear();
            m_blobCacheBytes = 0;
        }
        m_blobCache.insert(key, v);
        m_blobCacheBytes += length;
    }
    return v;
}

QVariant TableImpl::decodeBlob(const Layout& f, QByteArray data, int field) const
{
    switch (f.type) {
    case PxType::Memo:
        return text(reinterpret_cast<const uchar*>(data.constData()), int(data.size()));
    case PxType::FormattedMemo:
        return formattedMemoText(data, field);
    case PxType::Graphic:
    case PxType::Ole:
        // Stored with an 8-byte prefix (a kind word and the size of what follows).
        if (data.size() >= 8 && le32(reinterpret_cast<const uchar*>(data.constData()) + 4) == quint32(data.size() - 8))
            data.remove(0, 8);
        return data;
    default:
        return data;
    }
}

}  // namespace

std::unique_ptr<Table> Table::open(const QString& path, const QStringList& passwords)
{
    if (const QString kind = specialFileKind(path); !kind.isEmpty())
        throw Error(QStringLiteral("No se puede leer la tabla \"%1\": es %2, no un archivo normal.").arg(shown(path), kind));
    const FileStamp stamp = fileStamp(path);
    auto src = openFileSource(path);
    if (!src) {
        if (!QFileInfo::exists(path))
            throw Error(QStringLiteral("No existe la tabla \"%1\".").arg(shown(path)));
        throw Error(QStringLiteral("No se pudo abrir la tabla \"%1\" para leerla (¿permisos?).").arg(shown(path)));
    }
    return std::make_unique<TableImpl>(std::move(src), path, std::nullopt, passwords, stamp);
}

std::unique_ptr<Table> Table::openBuffer(const QByteArray& db, const QByteArray& mb, const QString& name,
                                         const QStringList& passwords)
{
    return std::make_unique<TableImpl>(bufferSource(db), name, std::optional<QByteArray>(mb), passwords,
                                       std::nullopt);
}

int codePageOfSortOrder(const QString& name)
{
    const QString n = name.toUpper();
    if (n.startsWith(QLatin1String("BLROM8")))
        return 1051;  // HP Roman-8
    if (n.startsWith(QLatin1String("BLLT1")))
        return 28591;  // ISO 8859-1
    if (n.startsWith(QLatin1String("ANSI")) || n.startsWith(QLatin1String("DBWIN")))
        return 1252;
    for (const int cp : {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869})
        if (n.contains(QString::number(cp)))
            return cp;
    return 0;
}

FileStamp fileStamp(const QString& path)
{
    FileStamp s;
    if (path.isEmpty())
        return s;
    const std::filesystem::path p = QFileInfo(path).filesystemFilePath();
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return s;
    const auto modified = std::filesystem::last_write_time(p, ec);
    if (ec)
        return s;
    s.size = qint64(size);
    s.modified = qint64(modified.time_since_epoch().count());
    return s;
}

void readRetrying(const std::function<void()>& read)
{
    for (int attempt = 1;; ++attempt) {
        try {
            read();
            return;
        } catch (const TableChanged&) {
            if (attempt >= kReadAttempts)
                throw;
        }
        QThread::msleep(50UL << attempt);  // 100, 200, 400 ms: the writer may be done by then
    }
}

QString specialFileKind(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isFile())
        return QString();
    if (fi.isDir())
        return QStringLiteral("una carpeta");
    return QStringLiteral("un dispositivo, una tubería u otro archivo especial");
}

bool isBlobType(PxType t)
{
    switch (t) {
    case PxType::Memo:
    case PxType::Binary:
    case PxType::FormattedMemo:
    case PxType::Ole:
    case PxType::Graphic: return true;
    default: return false;
    }
}

bool isEncrypted(const QString& path)
{
    if (!specialFileKind(path).isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray h = f.read(0x60);
    if (h.size() < 0x58)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(h.constData());
    quint32 key = le32(p + 0x25);
    if (key == kKeyInExtendedHeader)
        key = (p[0x39] >= 5 && h.size() >= 0x60) ? le32(p + 0x5C) : 0;
    return key != 0;
}

QString findFileNoCase(const QString& dir, const QString& name)
{
    QString current = dir;
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString& part : parts) {
        const QDir d(current);
        const QStringList entries =
            d.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        QString match;
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) != 0)
                continue;
            if (!match.isEmpty())
                throw Error(QStringLiteral("Hay dos archivos cuyo nombre solo difiere en mayúsculas y "
                                           "minúsculas: \"%1\" y \"%2\". Deje solo uno.")
                                .arg(shown(d.filePath(match)), shown(d.filePath(e))));
            match = e;
        }
        if (match.isEmpty())
            return QString();
        current = d.filePath(match);
    }
    return current;
}

}  // namespace cribanel::paradox
