// Paradox reader: functions on table files (stamps, sort orders, special files, encryption, names in any case).
#include "paradox.h"

#include "paradox_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <filesystem>

namespace cribanel::paradox {

using detail::kKeyInExtendedHeader;
using detail::le32;
using detail::shown;

// Case-insensitive; the first rule that matches wins. The DOS pages match anywhere in the name, so
// "intl850" gives 850 and "DB437US0" gives 437.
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

// Any failure leaves size -1 and modified 0. Two failed stamps therefore compare equal, while a
// file that appears or vanishes compares different.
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
    // The raw tick count of the file clock, comparable only with other stamps from it.
    s.modified = qint64(modified.time_since_epoch().count());
    return s;
}

void readRetrying(const std::function<void()>& read)
{
    for (int attempt = 1;; ++attempt) {
        try {
            // Only TableChanged is retried; any other exception goes straight to the caller.
            read();
            return;
        } catch (const TableChanged&) {
            if (attempt >= kReadAttempts)
                throw;
        }
        // attempt counts from 1, so the pauses are 100, 200 and 400 ms before attempts 2 to 4.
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

// Never throws. A special file, one that cannot be opened or a header shorter than 0x58 bytes
// counts as not encrypted.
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

namespace {
// Points at the innermost live ListingScope's cache on this thread; null means every listing reads
// the folder again.
thread_local QHash<QString, QStringList>* t_listings = nullptr;

QStringList listing(const QDir& d)
{
    if (t_listings) {
        const auto it = t_listings->constFind(d.path());
        if (it != t_listings->cend())
            return *it;
    }
    // Folders and hidden and system entries are listed too, so every part of a path can be
    // matched.
    const QStringList entries = d.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (t_listings)
        t_listings->insert(d.path(), entries);
    return entries;
}
}  // namespace

// Saves the outer scope's pointer so nested scopes restore it when destroyed; scopes must end in
// the reverse order of their creation.
ListingScope::ListingScope() : m_saved(t_listings) { t_listings = &m_listings; }
ListingScope::~ListingScope() { t_listings = m_saved; }

QString findFileNoCase(const QString& dir, const QString& name)
{
    QString current = dir;
    // The name may hold folders with either slash. For example, "Datos\\CLIENTES.db" is matched
    // part by part; empty parts are dropped, so an empty name gives an empty result.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString& part : parts) {
        const QDir d(current);
        const QStringList entries = listing(d);
        QString match;
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) != 0)
                continue;
            // The whole listing is scanned even after a match, so two names differing only in case
            // are always reported.
            if (!match.isEmpty())
                throw Error(QStringLiteral("Hay dos archivos cuyo nombre solo difiere en mayúsculas y "
                                           "minúsculas: \"%1\" y \"%2\". Deje solo uno.")
                                .arg(shown(d.filePath(match)), shown(d.filePath(e))));
            match = e;
        }
        if (match.isEmpty())
            return QString();
        // Each step joins the entry's actual spelling, so the result carries the names as they are
        // on disk.
        current = d.filePath(match);
    }
    return current;
}

}  // namespace cribanel::paradox
