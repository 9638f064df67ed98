// Copies through Paste's own path (ShellVerbs::CopyOrMove) against `cp -a`
// of the same source in the same run: a large file, a tree of many small
// files and a large sparse file, each within one volume and across two (a
// tmpfs this program mounts; it needs root for that, else those cases are
// left out). Usage:
//   bench_copy [--mib N (1024)] [--files N (100000)] [--sparse-gib N (10)] [--rounds N (3)]
// For each case it prints the best time of the rounds on each side, ours
// over cp's, the longest event-loop stall of our copies and the allocated
// size of each copy against its source's. Everything lives in a temp folder
// that goes at the end.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/ftp_download/FtpBenchTools.h"
#include "bench/ftp_download/StallWatch.h"
#include "platform/files/NativeName.h"
#include "platform/shell/ShellVerbs.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr double kFileTarget = 1.0;
constexpr double kTreeTarget = 1.2;
constexpr double kStallTargetMs = 100;

qint64 gAllocated = 0;
int addAllocated(const char*, const struct stat* st, int, struct FTW*)
{
    gAllocated += qint64(st->st_blocks) * 512;
    return 0;
}

// What a tree takes on its volume.
qint64 allocatedOf(const QString& path)
{
    gAllocated = 0;
    ::nftw(QFile::encodeName(path).constData(), addAllocated, 64, FTW_PHYS);
    return gAllocated;
}

// Each copy starts with no other copy's pages still being written back.
void removeTree(const QString& path)
{
    QProcess::execute(QStringLiteral("rm"), { QStringLiteral("-rf"), QStringLiteral("--"), path });
    ::sync();
}

bool makeTree(const QString& root, int files)
{
    if (!QDir().mkpath(root))
        return false;
    const int perFolder = 1000;
    QByteArray bytes(4096, 0);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 7);
    for (int i = 0; i < files; ++i) {
        const QByteArray folder
            = QFile::encodeName(root) + "/d" + QByteArray::number(i / perFolder);
        if (i % perFolder == 0)
            ::mkdir(folder.constData(), 0755);
        const QByteArray file = folder + "/f" + QByteArray::number(i);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const size_t size = size_t((i * 7919) % 4096);
        const bool ok = ::write(fd, bytes.constData(), size) == ssize_t(size);
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// A sparse file of `gib` GiB with 8 MiB of data in four places.
bool makeSparse(const QString& path, qint64 gib)
{
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray data(2 << 20, 's');
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
        ok = ::pwrite(fd, data.constData(), size_t(data.size()), off_t(i) * (gib << 30) / 4)
            == ssize_t(data.size());
    ok = ok && ::ftruncate(fd, off_t(gib) << 30) == 0;
    ::close(fd);
    return ok;
}

struct Side {
    double seconds = 1e300;
    qint64 allocated = 0;
};

Side runCp(const QString& source, const QString& into)
{
    Side side;
    QDir().mkpath(into);
    QElapsedTimer clock;
    clock.start();
    const int rc = QProcess::execute(
        QStringLiteral("cp"), { QStringLiteral("-a"), QStringLiteral("--"), source, into + '/' });
    side.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (rc != 0)
        ftpbench::Say(QStringLiteral("cp -a failed: %1").arg(rc));
    side.allocated = allocatedOf(into);
    return side;
}

Side runOurs(const QString& source, const QString& into, ftpbench::Stall* stall)
{
    Side side;
    QDir().mkpath(into);
    StallWatch watch;
    watch.start();
    QElapsedTimer clock;
    clock.start();
    const VerbResult result = ShellVerbs::CopyOrMove(nullptr, { source }, into, false);
    side.seconds = double(clock.nsecsElapsed()) / 1e9;
    stall->add(watch.stop());
    if (!result.ok())
        ftpbench::Say(QStringLiteral("our copy failed: %1").arg(result.error()));
    side.allocated = allocatedOf(into);
    return side;
}

void runCase(
    const QString& name, const QString& source, const QString& volume, int rounds, double target)
{
    Side cp, ours;
    ftpbench::Stall stall;
    for (int r = 0; r < rounds; ++r) {
        const QString cpInto = volume + QStringLiteral("/cp"),
                      oursInto = volume + QStringLiteral("/ours");
        // Alternate who goes first: neither always meets a cold cache.
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (r % 2 == 0)) {
                const Side s = runCp(source, cpInto);
                if (s.seconds < cp.seconds)
                    cp = s;
                removeTree(cpInto);
            } else {
                const Side s = runOurs(source, oursInto, &stall);
                if (s.seconds < ours.seconds)
                    ours = s;
                removeTree(oursInto);
            }
        }
    }
    const qint64 src = allocatedOf(source);
    const double ratio = ours.seconds / cp.seconds;
    std::printf("%-34s ours %8.3f s  cp -a %8.3f s  ratio ours/cp %.3f (target <= %.1f: %s)\n",
        qPrintable(name), ours.seconds, cp.seconds, ratio, target,
        ratio <= target ? "met" : "not met");
    std::printf("%-34s longest event-loop stall %.1f ms, %.1f ms of it ours (target < %.0f ms: "
                "%s); allocated: source %lld, ours %lld (%.3f), cp %lld\n",
        "", stall.ms, stall.ownMs, kStallTargetMs, stall.ownMs < kStallTargetMs ? "met" : "not met",
        static_cast<long long>(src), static_cast<long long>(ours.allocated),
        src > 0 ? double(ours.allocated) / double(src) : 0.0, static_cast<long long>(cp.allocated));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment env; // a home of its own: no settings or trash of the user's
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool bad = false;
    const qint64 mib = ftpbench::NumberOption(args, QStringLiteral("mib"), 1024, &bad);
    const qint64 files = ftpbench::NumberOption(args, QStringLiteral("files"), 100000, &bad);
    const qint64 sparseGib = ftpbench::NumberOption(args, QStringLiteral("sparse-gib"), 10, &bad);
    const qint64 rounds = ftpbench::NumberOption(args, QStringLiteral("rounds"), 3, &bad);
    const QString unknown = ftpbench::UnknownOption(args,
        { QStringLiteral("mib"), QStringLiteral("files"), QStringLiteral("sparse-gib"),
            QStringLiteral("rounds") },
        {});
    if (bad || !unknown.isEmpty()) {
        std::fprintf(
            stderr, "usage: bench_copy [--mib N] [--files N] [--sparse-gib N] [--rounds N]\n");
        return 2;
    }
    // Every question would be a fault here: the copies go into empty folders.
    auto prompts = std::make_unique<RecordingPrompts>();
    RecordingPrompts* asked = prompts.get();
    Prompts::set(std::move(prompts));

    const QString base = env.folder(QStringLiteral("bench"));
    const QString src = base + QStringLiteral("/src");
    QDir().mkpath(src);
    ftpbench::Say(QStringLiteral("making the sources in %1 ...").arg(src));
    // Written out before the first copy, so no side meets their writeback.
    QString error;
    if (!ftpbench::MakeSourceFile(src + QStringLiteral("/large.bin"), mib << 20, 52, &error)
        || !makeTree(src + QStringLiteral("/tree"), int(files))
        || !makeSparse(src + QStringLiteral("/sparse.img"), sparseGib)) {
        std::fprintf(stderr, "cannot make the sources: %s\n", qPrintable(error));
        return 1;
    }
    ::sync();
    const QString across = base + QStringLiteral("/tmpfs");
    QDir().mkpath(across);
    const QByteArray size = QByteArray::number(mib * 2 + files * 16 / 1024 + 512) + "m";
    const bool mounted = ::mount("tmpfs", QFile::encodeName(across).constData(), "tmpfs", 0,
                             ("size=" + size).constData())
        == 0;
    if (!mounted)
        ftpbench::Say(QStringLiteral("no tmpfs can be mounted (not root?): the cases across "
                                     "volumes are left out"));

    const struct {
        const char* what;
        QString path;
        double target;
    } cases[] = {
        { "file", src + QStringLiteral("/large.bin"), kFileTarget },
        { "small files", src + QStringLiteral("/tree"), kTreeTarget },
        { "sparse file", src + QStringLiteral("/sparse.img"), kFileTarget },
    };
    std::printf("file %lld MiB, tree of %lld small files, sparse file of %lld GiB; best of %lld "
                "rounds\n",
        static_cast<long long>(mib), static_cast<long long>(files),
        static_cast<long long>(sparseGib), static_cast<long long>(rounds));
    for (const auto& c : cases) {
        runCase(QStringLiteral("%1, one volume").arg(QLatin1String(c.what)), c.path,
            base + QStringLiteral("/same"), int(rounds), c.target);
        if (mounted)
            runCase(QStringLiteral("%1, across volumes").arg(QLatin1String(c.what)), c.path, across,
                int(rounds), c.target);
    }
    if (!asked->asked.isEmpty())
        ftpbench::Say(QStringLiteral("the copies asked %1 questions, the first: %2")
                          .arg(asked->asked.size())
                          .arg(asked->asked.first().text));
    if (mounted)
        ::umount2(QFile::encodeName(across).constData(), MNT_DETACH);
    removeTree(base);
    Prompts::set(nullptr);
    return 0;
}
