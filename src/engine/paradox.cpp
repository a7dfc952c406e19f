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
#include "paradox_p.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <filesystem>

namespace cribanel::paradox {

Table::~Table() = default;

namespace detail {

namespace {

// Last modification of a stamped file, in milliseconds since 1970 (UTC).
qint64 modifiedMs(const FileStamp& s)
{
    using FileTime = std::filesystem::file_time_type;
    const auto sys = std::chrono::file_clock::to_sys(FileTime(FileTime::duration(s.modified)));
    return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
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

}  // namespace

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

}  // namespace detail

using detail::bufferSource;
using detail::openFileSource;
using detail::shown;
using detail::TableImpl;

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

}  // namespace cribanel::paradox
