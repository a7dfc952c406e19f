#pragma once
// How much memory the engine lets its tables and queries take, from the
// machine's memory, so that a runaway query ends in a Spanish message
// instead of exhausting the machine; and where SQLite spills what does not
// fit in memory.
#include <QtGlobal>

namespace cribanel::engine {

// The machine's physical memory in bytes (4 GiB when it cannot be told).
qint64 physicalMemory();

// The most the engine's SQLite may allocate (its hard heap limit): half the
// physical memory, at least 1 GiB. SQLite's sorting, temporary tables and
// the result rows live in it.
qint64 sqliteHeapLimit();

// The most the tables read for queries may take in memory, all sessions
// together (they live outside SQLite's heap): half the physical memory, at
// least 1 GiB, unless set otherwise.
qint64 tableBudget();
// Sets the budget of tableBudget(); 0 gives back the default.
void setTableBudget(qint64 bytes);

// The most the blob values (memo, graphic, binary) of one table may take
// in memory, all its rows together: a quarter of the heap limit.
qint64 blobBudget();

// The most the values of one query result may take: half the heap limit.
qint64 resultBudget();

// The engine's own temporary folder, made on first use below the system's
// temporary folder and removed when the program ends: where SQLite spills
// sorts and temporary tables too large for memory. Empty when it cannot be
// made.
QString temporaryDirectory();

}  // namespace cribanel::engine
