// paradox-rewriter: rewrites files in place, over and over, the way the owner
// of a Paradox table updates it while others read it: the same size and the
// same header, two versions in turn, written in small pieces, front to back,
// back to front, or each way in turn. For the tests of reads of tables that
// are being written (Linux only).
//
//   paradox-rewriter forward|backward|both TARGET A B [TARGET A B ...]
//
// Each TARGET starts as a copy of its A; the first pass writes the B files over
// the targets (a piece every 20 µs or so), the next the A files, and so on; between passes the files stay
// whole for up to 0.6 s. It runs until it is killed, or its parent ends.
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr qint64 kPiece = 512;  // not a multiple of a record: records are torn too

struct Target {
    std::unique_ptr<QFile> file;
    QByteArray version[2];
};

QByteArray readAll(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}  // namespace

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "uso: paradox-rewriter forward|backward|both DESTINO A B [DESTINO A B ...]\n");
        return 2;
    }
    const QByteArray order(argv[1]);
    if (order != "forward" && order != "backward" && order != "both") {
        std::fprintf(stderr, "orden desconocido: %s\n", argv[1]);
        return 2;
    }
    std::vector<Target> targets;
    for (int i = 2; i + 2 < argc; i += 3) {
        Target t;
        t.file = std::make_unique<QFile>(QString::fromLocal8Bit(argv[i]));
        t.version[0] = readAll(argv[i + 1]);
        t.version[1] = readAll(argv[i + 2]);
        if (t.version[0].isEmpty() || t.version[0].size() != t.version[1].size()) {
            std::fprintf(stderr, "%s y %s deben existir y medir lo mismo\n", argv[i + 1], argv[i + 2]);
            return 2;
        }
        // In place: no truncation, no new file.
        if (!t.file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "no se pudo abrir %s\n", argv[i]);
            return 2;
        }
        targets.push_back(std::move(t));
    }

    QRandomGenerator rng(12345);
    for (quint64 pass = 0;; ++pass) {
        const QByteArray::size_type v = (pass + 1) % 2;
        const bool backward = order == "backward" || (order == "both" && pass % 2 == 1);
        for (Target& t : targets) {
            const QByteArray& data = t.version[v];
            const qint64 pieces = (data.size() + kPiece - 1) / kPiece;
            for (qint64 i = 0; i < pieces; ++i) {
                const qint64 at = (backward ? pieces - 1 - i : i) * kPiece;
                const qint64 n = qMin(kPiece, data.size() - at);
                if (!t.file->seek(at) || t.file->write(data.constData() + at, n) != n) {
                    std::fprintf(stderr, "no se pudo escribir %s\n", qPrintable(t.file->fileName()));
                    return 1;
                }
                QThread::usleep(20);  // a pass takes a while: readers meet it halfway
            }
        }
        QThread::usleep(rng.bounded(600000));
    }
}
