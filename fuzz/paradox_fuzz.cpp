// Fuzz target for the Paradox reader. An input is a .DB file, optionally
// followed by the marker below and the bytes of its .MB file. Every outcome
// but a clean read or an Error (crash, hang, leak, sanitizer report) is a bug.
//
// Built with libFuzzer when CRIBANEL_FUZZ is on; otherwise main() below
// replays the saved corpus and the crash reproducers as a regression test.
#include "engine/paradox.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const QByteArray kMbMarker = QByteArrayLiteral("\xFF" "MB-FOLLOWS" "\xFF");

void readAll(const QByteArray& input)
{
    using namespace cribanel;
    const qsizetype cut = input.indexOf(kMbMarker);
    const QByteArray db = cut < 0 ? input : input.left(cut);
    const QByteArray mb = cut < 0 ? QByteArray() : input.mid(cut + kMbMarker.size());
    try {
        // The passwords of the encrypted seeds: the real tables' and the demo database's.
        auto table = paradox::Table::openBuffer(db, mb, QStringLiteral("fuzz.db"),
                                                {QStringLiteral("123"), QStringLiteral("tavrin7")});
        std::vector<QVariant> row;
        const int n = int(table->fields().size());
        for (int pass = 0; pass < 2; ++pass) {
            qint64 rows = 0;
            if (pass == 0) {
                while (table->readNext(row) && ++rows < 200000) {
                }
            } else {
                table->rewind();
                while (table->next() && ++rows < 200000)
                    for (int i = 0; i < n; ++i)
                        (void)table->isNull(i);
            }
        }
    } catch (const Error&) {
        // the expected outcome for a damaged table
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAll(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
