#pragma once
// Paradox table encryption: the block scrambling of .DB and .MB files and the
// checksum of a password that the header keeps.
#include <QByteArray>
#include <QtGlobal>

namespace cribanel::paradox {

// Decrypts / encrypts `size` bytes (a multiple of 256) of data block `blockNo`
// (1-based) of a .DB file in place.
void decryptDbBlock(uchar* data, qsizetype size, quint32 key, quint32 blockNo);
void encryptDbBlock(uchar* data, qsizetype size, quint32 key, quint32 blockNo);

// Decrypts / encrypts `size` bytes (a multiple of 256, starting at a multiple of
// 256 in the file) of a .MB file in place.
void decryptMbData(uchar* data, qsizetype size, quint32 key);
void encryptMbData(uchar* data, qsizetype size, quint32 key);

// The 32-bit value the header stores for a table encrypted with `password`
// (its bytes as written in the table's code page). 0 for an empty password
// or one longer than 255 bytes.
quint32 passwordChecksum(const QByteArray& password);

}  // namespace cribanel::paradox
