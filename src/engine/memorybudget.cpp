/*
 * Derives the engine's memory limits from the machine's physical memory and provides its spill
 * folder. sqliteHeapLimit is the base: the blob and result budgets are fractions of it. The table
 * budget falls back to it unless setTableBudget stored a positive value. That value sits in an
 * atomic, so any thread may read or set it.
 */
#include "memorybudget.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cribanel::engine {

qint64 physicalMemory()
{
    // 4 shifted left by 30 bits is 4 GiB.
    constexpr qint64 kUnknown = qint64(4) << 30;
#if defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys > 0)
        return qint64(status.ullTotalPhys);
    return kUnknown;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * pageSize;
    return kUnknown;
#endif
}

qint64 sqliteHeapLimit()
{
    // For example, 16 GiB gives 8 GiB, and 1.5 GiB gives 1 GiB because half would be only 768 MiB.
    return std::max(physicalMemory() / 2, qint64(1) << 30);
}

namespace {
std::atomic<qint64> g_tableBudget{0};
}

qint64 tableBudget()
{
    const qint64 set = g_tableBudget.load(std::memory_order_relaxed);
    return set > 0 ? set : sqliteHeapLimit();
}

void setTableBudget(qint64 bytes)
{
    // Negative sizes are stored as 0, which makes tableBudget fall back to the default.
    g_tableBudget.store(std::max<qint64>(bytes, 0), std::memory_order_relaxed);
}

qint64 blobBudget()
{
    return sqliteHeapLimit() / 4;
}

qint64 resultBudget()
{
    return sqliteHeapLimit() / 2;
}

QString temporaryDirectory()
{
    // A function-local static, so it is made on the first call only, with thread-safe
    // initialisation. QTemporaryDir removes the folder when it is destroyed at program exit.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cribanel-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

}  // namespace cribanel::engine
