/*
 * Writes an OLE2 compound file around a single stream in one forward pass. It first computes how
 * many sectors the data, mini FAT, directory, FAT and DIFAT take, so every sector number is known
 * before anything is written. It then writes the header, stream, mini FAT, directory, FAT and
 * DIFAT in that order. The stream comes from the caller's writeStream callback and is never
 * buffered here; streams under kMiniCutoff bytes become the mini stream, chained through a
 * one-sector mini FAT.
 */
#include "output/export/compoundfile.h"

#include <QtEndian>

namespace cribanel::exportutil {
namespace {

constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint32 kSector = 512;
constexpr quint32 kMiniSector = 64;
constexpr quint32 kMiniCutoff = 4096;
constexpr quint32 kIdsPerSector = kSector / 4;
constexpr quint32 kHeaderDifat = 109;

void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Builds one 128-byte directory entry. The name is stored as UTF-16, cut to 31 characters so the
// terminating null still fits. Its byte length counts that null ("Root Entry" gives 22), both
// sibling links are empty, and the child, first sector and size are the ones given.
QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e(128, '\0');
    const QString n = name.left(31);
    for (int i = 0; i < n.size(); ++i)
        put16(e, 2 * i, n.at(i).unicode());
    put16(e, 64, quint16(n.isEmpty() ? 0 : 2 * (n.size() + 1)));
    e[66] = char(type);
    e[67] = char(type == 0 ? 0 : 1);  // black
    put32(e, 68, kNoStream);
    put32(e, 72, kNoStream);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

}  // namespace

void writeCompoundFile(OutputFile& out, const QString& streamName, quint64 streamSize,
                       const std::function<void()>& writeStream)
{
    if (streamSize > kMaxCompoundStream)
        out.fail(QStringLiteral("el libro pasaría de 2 GB, el máximo del formato XLS"));
    // Example: 1000 bytes give 16 mini sectors, or 1024 bytes, padded to 2 sectors. The sectors
    // are then 0-1 for the mini stream, 2 for the mini FAT, 3 for the directory and 4 for the FAT.
    const bool mini = streamSize < kMiniCutoff;
    const quint32 miniSectors = mini ? quint32((streamSize + kMiniSector - 1) / kMiniSector) : 0;
    const quint64 bytesInSectors = mini ? quint64(miniSectors) * kMiniSector : streamSize;
    const quint32 dataSectors = quint32((bytesInSectors + kSector - 1) / kSector);
    const quint32 miniFatSectors = mini ? 1 : 0;  // 64 mini sectors at most: 256 bytes
    const quint32 dirSectors = 1;

    const quint32 fixed = dataSectors + miniFatSectors + dirSectors;
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    // Finds the fewest FAT sectors whose 128 entries each cover every sector, the FAT and DIFAT
    // sectors included; each DIFAT sector holds 127 FAT sector numbers and a link. Example:
    // 1,000,000 bytes take 1954 data sectors plus the directory, 1955 in all; 15 FAT sectors give
    // 1920 entries, fewer than 1970, while 16 give 2048, enough for 1971.
    for (;;) {
        difatSectors = fatSectors > kHeaderDifat ? (fatSectors - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (quint64(fatSectors) * kIdsPerSector >= quint64(fixed) + fatSectors + difatSectors)
            break;
        ++fatSectors;
    }
    const quint32 miniFatStart = dataSectors;
    const quint32 dirStart = dataSectors + miniFatSectors;
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + fatSectors;
    const quint32 totalSectors = difatStart + difatSectors;

    // Header.
    QByteArray header(kSector, '\0');
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    memcpy(header.data(), signature, 8);
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, fatSectors);
    put32(header, 48, dirStart);
    put32(header, 56, kMiniCutoff);
    put32(header, 60, mini ? miniFatStart : kEndOfChain);
    put32(header, 64, miniFatSectors);
    put32(header, 68, difatSectors ? difatStart : kEndOfChain);
    put32(header, 72, difatSectors);
    // The header lists the first 109 FAT sectors; the DIFAT sectors written last list the rest.
    for (quint32 i = 0; i < kHeaderDifat; ++i)
        put32(header, 76 + 4 * int(i), i < fatSectors ? fatStart + i : kFreeSect);
    out.write(header);

    // The stream (or the mini stream holding it), padded to whole sectors.
    const qint64 before = out.device()->pos();
    writeStream();
    // The layout was fixed from streamSize, so any other byte count from the callback aborts the
    // write.
    if (quint64(out.device()->pos() - before) != streamSize)
        out.fail(QStringLiteral("tamaño de flujo inesperado"));
    // In the mini case the padding also fills the last mini sector: 2 * 512 - 1000 = 24 bytes in
    // the example above.
    const quint64 padding = quint64(dataSectors) * kSector - streamSize;
    if (padding > 0)
        out.write(QByteArray(int(padding), '\0'));

    // Mini FAT: one chain through the mini sectors.
    if (mini) {
        // Unused entries keep the fill value, which equals kFreeSect.
        QByteArray miniFat(kSector, '\xFF');
        for (quint32 i = 0; i < miniSectors; ++i)
            put32(miniFat, 4 * int(i), i + 1 == miniSectors ? kEndOfChain : i + 1);
        out.write(miniFat);
    }

    // Directory: the root and the stream.
    QByteArray dir;
    // The root's child is the stream entry at index 1; in the mini case the root holds the mini
    // stream, starting at sector 0.
    dir += directoryEntry(QStringLiteral("Root Entry"), 5, 1, mini ? 0 : kEndOfChain,
                          mini ? miniSectors * kMiniSector : 0);
    dir += directoryEntry(streamName, 2, kNoStream, 0, quint32(streamSize));
    // Two empty entries fill the rest of the directory's single 512-byte sector.
    dir += directoryEntry(QString(), 0, kNoStream, 0, 0);
    dir += directoryEntry(QString(), 0, kNoStream, 0, 0);
    out.write(dir);

    // FAT, one sector at a time.
    QByteArray sector(kSector, '\0');
    for (quint32 f = 0; f < fatSectors; ++f) {
        for (quint32 k = 0; k < kIdsPerSector; ++k) {
            const quint32 i = f * kIdsPerSector + k;
            quint32 v = kFreeSect;
            // The data sectors form one chain ending in kEndOfChain; in the mini case that chain
            // is the root's mini stream.
            if (i < dataSectors)
                v = i + 1 == dataSectors ? kEndOfChain : i + 1;
            else if (i < dirStart)
                v = kEndOfChain;  // the mini FAT's single sector
            else if (i < fatStart)
                v = kEndOfChain;  // the directory's single sector
            else if (i < difatStart)
                v = kFatSect;
            else if (i < totalSectors)
                v = kDifSect;
            put32(sector, 4 * int(k), v);
        }
        out.write(sector);
    }

    // DIFAT sectors for the FAT sectors beyond the header's 109.
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 k = 0; k + 1 < kIdsPerSector; ++k) {
            const quint32 n = kHeaderDifat + d * (kIdsPerSector - 1) + k;
            put32(sector, 4 * int(k), n < fatSectors ? fatStart + n : kFreeSect);
        }
        // The last slot of each DIFAT sector links to the next one, or ends the chain.
        put32(sector, 4 * int(kIdsPerSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
        out.write(sector);
    }
}

}  // namespace cribanel::exportutil
