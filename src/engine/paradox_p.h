#pragma once
// Private to the Paradox reader: the table reader class and the byte helpers its files share.
#include "paradox.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace cribanel::paradox::detail {

constexpr int kBlockHeader = 6;
constexpr quint32 kKeyInExtendedHeader = 0xFF00FF00u;
constexpr qint64 kJulianDayOfDayZero = 1721425;  // day 1 of a Paradox date is 0001-01-01
constexpr qint64 kMaxDateDays = 3652059;          // 9999-12-31; as far back for years BC
constexpr int kMbBlock = 4096;
constexpr int kVerifyChunk = 1 << 16;  // bytes read at once when blocks are read again
constexpr qint64 kQuietMs = 250;       // files untouched this long hold a finished version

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

inline QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] inline void corrupt(const QString& path, const QString& detail)
{
    throw Error(QStringLiteral("La tabla \"%1\" está dañada o no es una tabla Paradox válida: %2.")
                    .arg(shown(path), detail));
}

inline bool allZero(const uchar* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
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

std::unique_ptr<Source> openFileSource(const QString& path);
std::unique_ptr<Source> bufferSource(const QByteArray& data);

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

    // What a read of the files on disk saw (see the top of paradox.cpp).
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

}  // namespace cribanel::paradox::detail
