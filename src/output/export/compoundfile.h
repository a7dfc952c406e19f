#pragma once
// A minimal writer of OLE2 compound files (version 3, 512-byte sectors) that
// hold a single stream, as the Excel 97-2003 workbooks need.
#include "output/export/exportutil.h"

#include <functional>

namespace cribanel::exportutil {

// Largest stream a version 3 compound file can hold.
constexpr quint64 kMaxCompoundStream = 0x7FFFFE00;

// Writes to `out` a compound file whose root holds one stream named
// `streamName` of `streamSize` bytes; `writeStream` is called once and must
// write exactly those bytes to `out`. Small streams go to the mini stream, as
// readers expect. Memory use does not depend on the stream's size.
void writeCompoundFile(OutputFile& out, const QString& streamName, quint64 streamSize,
                       const std::function<void()>& writeStream);

}  // namespace cribanel::exportutil
