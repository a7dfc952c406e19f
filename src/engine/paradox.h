#pragma once
// Read-only reader of Paradox data files (.DB) and their blob files (.MB).
// Every byte of the files is treated as untrusted: a corrupt, truncated or
// hostile file ends in an Error with a Spanish message naming the file.
#include "types.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace cribanel::paradox {

// Paradox field type codes as stored in the header.
enum class PxType : quint8 {
    Alpha = 0x01, Date = 0x02, Short = 0x03, Long = 0x04, Currency = 0x05, Number = 0x06,
    Logical = 0x09, Memo = 0x0C, Binary = 0x0D, FormattedMemo = 0x0E, Ole = 0x0F,
    Graphic = 0x10, Time = 0x14, Timestamp = 0x15, AutoInc = 0x16, Bcd = 0x17, Bytes = 0x18
};

// Values come back as types.h says, with these choices for the Paradox types:
// BCD as Float (a double: the 15 to 17 significant digits it keeps are all
// that tables written through the usual drivers carry; noise that some
// writers leave in the last decimals is ignored); Timestamp as a QDateTime in
// Qt::UTC, holding the table's date and time unchanged (Paradox stores no
// zone); Formatted memo as the text of the memo without its formatting;
// Graphic and OLE as the stored bytes without the 8-byte prefix of the .MB.
// A password matches when its checksum (of its Latin-1 bytes) equals the one
// the table's header keeps; passwords are case-sensitive, as in Paradox.
struct PxField {
    QString name;
    PxType type;
    int size = 0;          // bytes in the record (for BCD: the number of decimals)
    FieldType valueType;   // how its values are returned
};

struct TableInfo {
    QString path;
    int fileVersion = 0;   // 30, 35, 40, 50, 70
    int codePage = 0;      // as the header gives it; 0 when the file carries none
    QString sortOrder;     // the sort order (language driver) name, e.g. "ANSIINTL"; empty if none
    int recordSize = 0;
    int blockSize = 0;     // bytes
    qint64 recordCount = 0;  // as the header says
    bool encrypted = false;
};

// Thrown when a table or its blob file changed while it was being read
// (another program writes it): nothing of that read may be used, and a new
// read may succeed. The message: La tabla "..." cambió mientras se leía;
// vuelva a intentarlo.
class TableChanged : public Error {
public:
    using Error::Error;
};

class Table {
public:
    // Opens `path` read-only. Encrypted tables open only when one of
    // `passwords` matches; otherwise Error("La tabla ... está protegida con contraseña").
    //
    // A table on disk is read as one version of its files or not at all: the
    // size and modification time of the .DB and the .MB, their headers and
    // every byte read from them are checked again when the last record has
    // been read (next() or readNext() returning false); any difference ends the
    // read in TableChanged, and so does an error that turns out to come from a
    // table changing under the reader. Files written less than a quarter of a
    // second before the end (a writer may have paused halfway) are waited for
    // and checked once more. Rows handed out before the end are therefore
    // only good once the end has been reached.
    static std::unique_ptr<Table> open(const QString& path, const QStringList& passwords = {});
    virtual ~Table();

    virtual const TableInfo& info() const = 0;
    virtual const std::vector<PxField>& fields() const = 0;

    // Next record in physical order into `row` (one QVariant per field, NULL as
    // QVariant()); false at the end. Throws Error on a corrupt file.
    virtual bool readNext(std::vector<QVariant>& row) = 0;
    // The same for the fields whose `wanted` entry is true; the others are
    // left NULL and cost nothing (their blobs are not read).
    virtual bool readNext(std::vector<QVariant>& row, const std::vector<bool>& wanted) = 0;
    // Back to the first record (a new read, checked again at its end).
    virtual void rewind() = 0;

    // Lazy access, for callers that need only some fields: next() moves to the
    // next record (false at the end) and value()/isNull() decode one field of
    // it, so fields never asked for cost nothing. Blobs (memo, graphic, ...)
    // are read from the .MB file only when value() asks for them. Each throws
    // Error on a corrupt file, like readNext().
    //
    // Any number of records may point at the same blob: a blob is decoded
    // once and handed out again (the values share their bytes); the blobs
    // kept so take at most kBlobCacheBytes, or the last one alone when it is
    // longer. A blob longer than kMaxBlobBytes is refused with an Error.
    virtual bool next() = 0;
    virtual bool isNull(int field) const = 0;
    virtual QVariant value(int field) const = 0;

    // Opens a table held in memory (`mb`: its blob file, may be empty); `name`
    // stands for the file in messages. For tests and fuzzing.
    static std::unique_ptr<Table> openBuffer(const QByteArray& db, const QByteArray& mb,
                                             const QString& name,
                                             const QStringList& passwords = {});
};

// Limits on blobs (memo, graphic, binary, OLE fields kept in the .MB).
constexpr qint64 kMaxBlobBytes = qint64(256) << 20;
constexpr qint64 kBlobCacheBytes = qint64(64) << 20;

// True for the field types whose values live in the .MB file.
bool isBlobType(PxType t);

// Code page assumed for tables whose header carries none (code page 0, every
// Paradox 3.x table) and whose sort order names no character set: 850, the
// DOS page (Western Europe and Latin America) those tables were written in.
constexpr int kFallbackCodePage = 850;

// The code page a sort order (language driver) name stands for, used where the
// header gives none: the Roman-8 and Latin-1 drivers of SQL Link set-ups
// ("BLROM800": 1051, "BLLT1US0": 28591), the ANSI ones of Windows ("ANSIINTL",
// "DBWINUS0": 1252) and names that carry a DOS code page ("intl850", "DB437US0").
// 0 when the name does not say (e.g. "ascii", used with several DOS pages).
int codePageOfSortOrder(const QString& name);

// Size and last modification time of a file, the time at the full precision
// its file system keeps. Size -1 when the file is missing.
struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;  // ticks of the file system's clock (ns on Linux, 100 ns on Windows)
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const QString& path);

// Runs `read`, a whole read of a table, again while it ends in TableChanged:
// at most kReadAttempts times, with a short pause (longer each time) before
// each new attempt; the last TableChanged goes to the caller.
constexpr int kReadAttempts = 4;
void readRetrying(const std::function<void()>& read);

// What the entry at `path` is when it exists but is no regular file ("una
// carpeta", "un dispositivo, una tubería u otro archivo especial"); empty for a
// regular file or a missing one. Asks the file system for the entry's type
// only, which never waits, whereas opening a pipe may wait for ever. Every
// file the reader opens is checked this way first.
QString specialFileKind(const QString& path);

// True when the file at `path` is an encrypted Paradox table (reads only the header).
bool isEncrypted(const QString& path);

// Finds `name` in `dir` without regard to letter case; empty if absent.
// Throws Error naming both when two entries differ only in case.
QString findFileNoCase(const QString& dir, const QString& name);

// While one lives, findFileNoCase() on this thread lists each folder once:
// for work that looks up many names in the same folders in a moment (the
// tables of one query).
class ListingScope {
public:
    ListingScope();
    ~ListingScope();
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;

private:
    QHash<QString, QStringList> m_listings;
    QHash<QString, QStringList>* m_saved;
};

}  // namespace cribanel::paradox
