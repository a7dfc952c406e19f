// Paradox reader: reading blobs from the .MB file, and checking that a read saw one version of the files.
#include "paradox_crypt.h"
#include "paradox_p.h"

#include <QFileInfo>

namespace cribanel::paradox::detail {

// Returns true at the first difference found. A file now shorter than the saved header gives a
// short readAt and counts as changed, and so does any change in its bytes. The .MB is checked only
// if this read opened it.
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

// Reads the .DB again only in chunks that hold at least one visited block, so a read that stopped
// early costs little. Block numbers are 1-based and block b starts at m_headerSize + (b - 1) *
// blockSize.
bool TableImpl::blocksChanged() const
{
    // The file is read again in large pieces; each visited block is compared.
    if (m_visited.empty())  // failed before the first block
        return false;
    const int blockSize = m_info.blockSize;
    // For example, a 2048-byte block gives 32 blocks per 64 KiB chunk. qMax keeps at least one
    // block when a block is larger than kVerifyChunk.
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
            // Only the bytes actually read are hashed. bytesHash mixes in the length, so a file
            // truncated since the first read gives a different hash.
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
    // Folds the ranges in the order mbRead noted them, with the same multiplier, so the digest
    // matches only if every range reads back the same bytes.
    quint64 digest = 0;
    QByteArray buf;
    for (const Range& r : m_mbRanges) {
        buf.resize(r.len);
        const qint64 got = m_mb->readAt(r.pos, buf.data(), r.len);
        digest = digest * 0x100000001B3ull + bytesHash(buf.constData(), got);
    }
    return digest != m_mbDigest;
}

// Looks for the blob file only once per table. If the lookup throws, m_mbLooked stays false and
// the next call tries again. After a lookup that found nothing, every call throws the error below.
const Source& TableImpl::mbSource() const
{
    if (!m_mbLooked) {
        if (m_mbData) {
            if (!m_mbData->isEmpty())
                m_mb = bufferSource(*m_mbData);
        } else {
            const QFileInfo fi(m_path);
            // The blob file is the table's base name with .MB, in the same folder, whatever the
            // letter case.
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
                    // Keeps the first block, or less when the file is shorter, trimmed to what was
                    // actually read; mbChanged compares it again at the end.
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
    // Checks the range before any read, so a pointer past the end is reported as damage and not as
    // a short read.
    if (pos < 0 || len < 0 || pos + len > mb.size)
        corrupt(m_path, QStringLiteral("un memo apunta fuera de su archivo .MB"));
    // Reads [at, at + n) and notes it, to be read again at the end.
    auto readNoted = [&](qint64 at, char* out, qint64 n) {
        const qint64 got = mb.readAt(at, out, n);
        if (m_onDisk) {
            // The range is noted before the short-read check, so a torn read is also read again at
            // the end and shows up as a change.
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
    // Encrypted .MB data is decrypted in whole 256-byte units aligned in the file. For example,
    // pos 300 and len 20 read [256, 512) and return bytes 44 to 63 of it.
    const qint64 start = pos / 256 * 256;
    const qint64 end = qMin(mb.size, (pos + len + 255) / 256 * 256);
    QByteArray raw(end - start, Qt::Uninitialized);
    readNoted(start, raw.data(), raw.size());
    decryptMbData(reinterpret_cast<uchar*>(raw.data()), raw.size() / 256 * 256, m_key);
    return raw.mid(pos - start, len);
}

QByteArray TableImpl::readBlobData(const Layout& f, quint32 pointer, quint32 length, int field) const
{
    // The last 10 bytes of a blob field hold the pointer and the length. The bytes before them
    // keep the start of the blob, and all of it when it fits.
    const int leader = f.size - 10;
    const uchar* p = m_rec + f.offset;
    if (length <= quint32(leader))
        return QByteArray(reinterpret_cast<const char*>(p), length);

    // The pointer's high 24 bits give the block's offset in the .MB, and its low byte gives the
    // slot.
    const qint64 blockAt = pointer & 0xFFFFFF00u;
    const int slot = int(pointer & 0xFF);
    if (blockAt == 0)
        badValue(field, QStringLiteral("memo"));
    const Source& mb = mbSource();
    // The length is checked against the file and the limits before anything is read from the .MB.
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
        // A single-blob block holds a u16 count of 4 KiB blocks at byte 1, a u32 length at byte 3
        // and the data from byte 9. For example, 5000 bytes need 5009, so at least 2 blocks.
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
        // Each slot entry gives the data's offset in 16-byte units (e[0]), its count of 16-byte
        // units (e[1]) and the bytes used in the last one (e[4]). For example, e[1] 3 and e[4] 5
        // give 37 bytes.
        const qint64 stored = (qint64(e[1]) - 1) * 16 + e[4];
        // The data must lie past the 332-byte slot directory and within its 4096-byte block.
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
    // For example, count 2 puts the first section at offset 14, after 2 + 2 * 6 bytes of
    // directory.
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
    // A memo with no text section gives an empty string, not NULL.
    return QString();
}

QVariant TableImpl::blob(const Layout& f, const uchar* p, int field) const
{
    const int leader = f.size - 10;
    const quint32 pointer = le32(p + leader);
    const quint32 length = le32(p + leader + 4);
    // A length of 0 is NULL, as isNull() reports.
    if (length == 0)
        return {};
    // The cache key joins the field number with the pointer and length, because the same bytes
    // decode differently by field type.
    const QPair<int, quint64> key(field, quint64(pointer) << 32 | length);
    // Blobs kept inside the record are never cached; only those read from the .MB are.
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

// `data` is taken by value, so removing the prefix leaves the caller's bytes and the cache
// untouched.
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

}  // namespace cribanel::paradox::detail
