// Times the Compare menu's ".. Matching CRC32" over two folders shown in two
// shell lists, against `cmp -s` of the same pairs in the same run (one cmp
// per pair, as a shell loop runs it) and against `cksum` of each side's files
// in one process, and prints the ratios. The folders hold
// a few large files and many small ones with the same contents on both
// sides, so both read every byte. They are made in a temp folder and removed
// at the end.
//
// usage: bench_compare [MiB in total] [small files] [rounds]

#include "commands/ComparePanels.h"
#include "platform/shell/PTxShItemSearch.h"
#include "platform/shell/PTxShList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kLargeFiles = 3;
constexpr qint64 kSmallBytes = 16 * 1024;

bool WriteBytes(const QString& path, const std::vector<char>& bytes, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    qint64 left = size;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, qint64(bytes.size()));
        if (f.write(bytes.data(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Both folders get the same file names and bytes.
bool MakeFolders(
    const QString& a, const QString& b, qint64 totalBytes, int smallFiles, QStringList* names)
{
    std::vector<char> chunk(8 << 20);
    std::mt19937 rng(42);
    for (char& c : chunk)
        c = char(rng());
    const qint64 perSide = totalBytes / 2;
    const qint64 largeSize = (perSide - smallFiles * kSmallBytes) / kLargeFiles;
    for (int i = 0; i < kLargeFiles + smallFiles; ++i) {
        const bool large = i < kLargeFiles;
        const QString name = large ? QStringLiteral("large-%1.bin").arg(i)
                                   : QStringLiteral("small-%1.dat").arg(i, 5, 10, QLatin1Char('0'));
        // Small files differ from one another: each starts elsewhere in the chunk.
        std::rotate(chunk.begin(), chunk.begin() + 4099, chunk.end());
        const qint64 size = large ? largeSize : kSmallBytes;
        for (const QString& dir : { a, b }) {
            if (!WriteBytes(dir + QLatin1Char('/') + name, chunk, size))
                return false;
        }
        *names << name;
    }
    return true;
}

double TimeCompare(PTxShList* active, PTxShList* other, int* selected, bool byExistence = false)
{
    for (int i = 0; i < active->Items().Count(); ++i)
        active->Items().Item(i).setSelected(false);
    QElapsedTimer t;
    t.start();
    QString error;
    const CompareOutcome outcome = CompareLists(active, other, { byExistence, true, true }, &error);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!error.isEmpty())
        std::fprintf(stderr, "CRC library: %s\n", qPrintable(error));
    *selected = outcome.changed;
    return seconds;
}

// cmp of every pair, one process each, as `for f in *; do cmp ...; done`.
double TimeCmp(const QString& a, const QString& b, int* same)
{
    QProcess p;
    p.setWorkingDirectory(a);
    // The folders go in as arguments, never into the command text.
    p.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("n=0; for f in *; do cmp -s -- \"$f\" \"$1/$f\" && n=$((n+1)); done; "
                           "echo $n"),
            QStringLiteral("sh"), b });
    QElapsedTimer t;
    t.start();
    p.waitForFinished(-1);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    *same = p.readAllStandardOutput().trimmed().toInt();
    return seconds;
}

// cksum of every file of a side in one process, one side after the other:
// the same reads without a process per pair. `same` counts the names whose
// sums agree on both sides.
double TimeCksum(const QString& a, const QString& b, const QStringList& names, int* same)
{
    QElapsedTimer t;
    t.start();
    QList<QByteArray> sums[2];
    const QString sides[2] = { a, b };
    for (int s = 0; s < 2; ++s) {
        QProcess p;
        p.setWorkingDirectory(sides[s]);
        p.start(QStringLiteral("cksum"), QStringList { QStringLiteral("--") } + names);
        p.waitForFinished(-1);
        sums[s] = p.readAllStandardOutput().split('\n');
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    *same = 0;
    for (qsizetype i = 0; i < names.size() && i < sums[0].size() && i < sums[1].size(); ++i)
        *same += !sums[0].at(i).isEmpty() && sums[0].at(i) == sums[1].at(i);
    return seconds;
}

double TimeCmpLarge(const QString& a, const QString& b)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kLargeFiles; ++i) {
        const QString name = QStringLiteral("/large-%1.bin").arg(i);
        QProcess::execute(QStringLiteral("cmp"), { QStringLiteral("-s"), a + name, b + name });
    }
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 mib = argc > 1 ? std::max(8, std::atoi(argv[1])) : 1024;
    const int smallFiles = argc > 2 ? std::max(0, std::atoi(argv[2])) : 2000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (QStandardPaths::findExecutable(QStringLiteral("cmp")).isEmpty()) {
        std::printf("cmp (diffutils) is not installed; nothing measured\n");
        return 0;
    }

    QTemporaryDir tmp;
    const QString a = tmp.path() + QStringLiteral("/a");
    const QString b = tmp.path() + QStringLiteral("/b");
    QStringList names;
    if (!tmp.isValid() || !QDir().mkpath(a) || !QDir().mkpath(b)
        || !MakeFolders(a, b, mib << 20, smallFiles, &names)) {
        std::printf("cannot make the folders in %s\n", qPrintable(tmp.path()));
        return 1;
    }
    PTxShList active, other;
    if (!active.Folder()->setPathName(a) || !other.Folder()->setPathName(b))
        return 1;
    std::printf("%lld MiB in total, %d large and %d small files per side, best of %d rounds\n", mib,
        kLargeFiles, smallFiles, rounds);

    const bool haveCksum = !QStandardPaths::findExecutable(QStringLiteral("cksum")).isEmpty();

    // Warm the page cache for both sides alike.
    int selected = 0, same = 0, summed = int(names.size());
    TimeCompare(&active, &other, &selected);
    double tOurs = 1e300, tCmp = 1e300, tCmpLarge = 1e300, tCksum = 1e300;
    for (int i = 0; i < rounds; ++i) {
        // Take turns going first.
        if (i % 2) {
            tCmp = std::min(tCmp, TimeCmp(a, b, &same));
            if (haveCksum)
                tCksum = std::min(tCksum, TimeCksum(a, b, names, &summed));
            tOurs = std::min(tOurs, TimeCompare(&active, &other, &selected));
        } else {
            tOurs = std::min(tOurs, TimeCompare(&active, &other, &selected));
            if (haveCksum)
                tCksum = std::min(tCksum, TimeCksum(a, b, names, &summed));
            tCmp = std::min(tCmp, TimeCmp(a, b, &same));
        }
        tCmpLarge = std::min(tCmpLarge, TimeCmpLarge(a, b));
    }
    int existing = 0;
    const double tExistence = TimeCompare(&active, &other, &existing, true);
    if (selected != names.size() || same != names.size() || existing != names.size()
        || summed != names.size()) {
        std::printf("MISMATCH: %d selected, cmp found %d equal, cksum %d, %lld pairs\n", selected,
            same, summed, qint64(names.size()));
        return 1;
    }
    std::printf("CRC compare        %8.3f s\n", tOurs);
    std::printf("by existence       %8.3f s (the lists' part of the compare)\n", tExistence);
    std::printf("cmp of every pair  %8.3f s\n", tCmp);
    std::printf("cmp of the large   %8.3f s\n", tCmpLarge);
    std::printf("ratio compare / cmp = %.2f (target <= 1.20)\n", tOurs / tCmp);
    if (haveCksum) {
        std::printf("cksum of each side %8.3f s (one process per side)\n", tCksum);
        std::printf("ratio compare/cksum: %.2f (target at most 1.00)\n", tOurs / tCksum);
    } else {
        std::printf("cksum (coreutils) is not installed; no cksum ratio\n");
    }
    return 0;
}
