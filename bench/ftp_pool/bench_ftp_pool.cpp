// Downloads a folder of many small files from the test FTP server on loopback
// through a pool of transfer workers and, in the same run, with
// "lftp mirror --parallel"; checks every copy byte for byte and prints the
// times and the throughput ratio engine/lftp.
//
// The engine gets one queue file per file, as a drop of the selected files
// writes them. With --direct the records go straight into the transfer list
// (the files moved to FtpTmpC as the intake would), which leaves the intake's
// pace of one queue file per poll tick out of the measurement. With --folder
// one record names the whole folder ("*"): the engine lists it and queues a
// file per entry itself, as lftp's mirror lists it.
//
// usage: bench_ftp_pool [--files N] [--kib N] [--workers N] [--rounds N] [--active]
//                       [--direct] [--folder] [--log]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/ftp_download/FtpBenchEngine.h"
#include "bench/ftp_download/FtpBenchTools.h"
#include "ftpengine/CWorkers.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace ftpbench;

namespace {
constexpr double kTarget = 0.7;
const QString kRemoteFolder = QStringLiteral("/pool");

int Usage()
{
    std::fprintf(stderr,
        "usage: bench_ftp_pool [--files N] [--kib N] [--workers N] "
        "[--rounds N] [--active] [--direct] [--folder] [--log]\n");
    return 2;
}

// Three digits up to 999 files, five up to 99,999.
int gNameDigits = 3;

QString FileName(int i)
{
    return QStringLiteral("f%1.bin").arg(i, gNameDigits, 10, QLatin1Char('0'));
}

// The design's paces alone for a run, in seconds: the pool's 500 ms tick
// takes in one queue file (all of them at once with `direct`) and adds a
// worker when records wait, at once and then every eleventh tick; each
// worker's 50 ms dispatcher tick picks up a record and sends one command per
// tick after the last reply, and a download's close is followed by a 200 ms
// pause. No data moves and no reply takes time: the floor under any network.
// `present` workers are logged in already (from an earlier round).
double DesignFloorSeconds(int files, int workers, int present, double commandsPerFile, bool direct)
{
    constexpr int kStepMs = 50;
    constexpr int kPoolTickSteps = 10;
    constexpr int kGrowthTicks = 10;
    constexpr int kClosePauseMs = 200;
    const qint64 perFileMs = qint64(std::ceil(commandsPerFile)) * kStepMs + kClosePauseMs;
    QList<qint64> busyUntil(std::min(present, workers), 0); // per worker
    int intake = direct ? files : 0;
    int waiting = intake;
    int taken = 0;
    int countdown = 0;
    qint64 end = 0;
    for (qint64 step = 0; taken < files; ++step) {
        const qint64 now = step * kStepMs;
        if (step % kPoolTickSteps == 0) {
            if (waiting > 0 && busyUntil.size() < workers) {
                if (countdown == 0) {
                    busyUntil.append(now);
                    countdown = kGrowthTicks;
                } else {
                    --countdown;
                }
            } else if (waiting == 0) {
                countdown = 0;
            }
            if (intake < files) {
                ++intake;
                ++waiting;
            }
        }
        for (qint64& until : busyUntil) {
            if (waiting > 0 && until <= now) {
                until = now + perFileMs;
                end = std::max(end, until);
                --waiting;
                ++taken;
            }
        }
    }
    return double(end) / 1000;
}

bool AllEqual(const QString& sourceFolder, const QString& copyFolder, int files, QString* error)
{
    for (int i = 0; i < files; ++i) {
        QString why;
        if (!FilesEqual(sourceFolder + QLatin1Char('/') + FileName(i),
                copyFolder + QLatin1Char('/') + FileName(i), &why)) {
            *error = FileName(i) + QStringLiteral(": ") + why;
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool bad = false;
    const int files = int(NumberOption(args, QStringLiteral("files"), 200, &bad));
    const qint64 kib = NumberOption(args, QStringLiteral("kib"), 1024, &bad);
    const int workers = int(NumberOption(args, QStringLiteral("workers"), 4, &bad));
    const int rounds = int(NumberOption(args, QStringLiteral("rounds"), 1, &bad));
    const bool active = FlagOption(args, QStringLiteral("active"));
    const bool showLog = FlagOption(args, QStringLiteral("log"));
    const bool direct = FlagOption(args, QStringLiteral("direct"));
    const bool folder = FlagOption(args, QStringLiteral("folder"));
    if (!UnknownOption(args,
            { QStringLiteral("files"), QStringLiteral("kib"), QStringLiteral("workers"),
                QStringLiteral("rounds") },
            { QStringLiteral("active"), QStringLiteral("direct"), QStringLiteral("folder"),
                QStringLiteral("log") })
             .isEmpty())
        bad = true;
    if (bad || files > 99999 || workers > 6)
        return Usage();
    gNameDigits = files > 999 ? 5 : 3;
    const qint64 fileSize = kib << 10;
    const qint64 total = fileSize * files;

    const QString lftp
        = FindPeerAndServer(QStringLiteral("bench_ftp_pool"), QStringLiteral("lftp"));
    if (lftp.isEmpty())
        return 0;

    TestEnvironment env;
    if (!env.isValid()) {
        Say(QStringLiteral("bench_ftp_pool: no temp folder"));
        return 1;
    }
    const QString serveRoot = env.folder(QStringLiteral("serve"));
    const QString sourceFolder = serveRoot + kRemoteFolder;
    QString error;
    Say(QStringLiteral("bench_ftp_pool: %1 files of %2 KiB, %3 workers, %4 round(s), %5 mode%6")
            .arg(files)
            .arg(kib)
            .arg(workers)
            .arg(rounds)
            .arg(active ? QStringLiteral("active") : QStringLiteral("passive"))
            .arg(folder      ? QStringLiteral(", one folder record")
                    : direct ? QStringLiteral(", records straight into the transfer list")
                             : QStringLiteral(", one queue file per file")));
    for (int i = 0; i < files; ++i) {
        if (!MakeSourceFile(sourceFolder + QLatin1Char('/') + FileName(i), fileSize,
                0x5eed1000 + quint64(i), &error)) {
            Say(QStringLiteral("cannot make the source files: ") + error);
            return 1;
        }
    }

    FtpServerFixture server;
    const QUrl site(StartBenchSite(server, serveRoot, workers, !active));
    if (site.isEmpty())
        return 1;
    const QString password = site.password();
    const int peerTimeoutMs = int(qMin<qint64>(3600000, 120000 + total / 5000));

    EngineDriver engine(env.folder(QStringLiteral("home")));
    if (!engine.connectSite(20000, &error)) {
        Say(error);
        return 1;
    }

    double bestLftp = 1e300, bestEngine = 1e300, bestOneStream = 1e300;
    qint64 engineCommands = 0; // sent by the engine in its best round
    int presentWorkers = 0; // transfer workers alive when its best round began
    Stall longestStall;
    // One run of each side; false ends the benchmark (the reason is printed).
    const auto runLftp = [&](int round) {
        const QString lftpFolder = env.path() + QStringLiteral("/lftp");
        QDir(lftpFolder).removeRecursively();
        const QString script = QStringLiteral(
            "set cmd:fail-exit yes; set ftp:passive-mode %1; set net:max-retries 2; "
            "set net:timeout 30; open -u bench,%2 -p %3 127.0.0.1; "
            "mirror --parallel=%4 \"%5\" \"%6\"")
                                   .arg(active ? QStringLiteral("false") : QStringLiteral("true"))
                                   .arg(password)
                                   .arg(server.port())
                                   .arg(workers)
                                   .arg(kRemoteFolder, lftpFolder);
        Settle();
        const PeerRun l
            = RunPeer(lftp, { QStringLiteral("-c"), script }, env.path(), peerTimeoutMs);
        if (!l.ok) {
            Say(QStringLiteral("lftp: ") + l.error);
            return false;
        }
        if (!AllEqual(sourceFolder, lftpFolder, files, &error)) {
            Say(QStringLiteral("lftp's copy differs: ") + error);
            return false;
        }
        QDir(lftpFolder).removeRecursively();
        bestLftp = std::min(bestLftp, l.wallSeconds);
        std::printf("round %d: lftp   %.3f s %8.1f MB/s  (copies verified)\n", round, l.wallSeconds,
            MBps(total, l.wallSeconds));
        // The same files over one connection: one stream's data time.
        QString one = script;
        one.replace(QStringLiteral("--parallel=%1").arg(workers), QStringLiteral("--parallel=1"));
        Settle();
        const PeerRun s = RunPeer(lftp, { QStringLiteral("-c"), one }, env.path(), peerTimeoutMs);
        if (!s.ok || !AllEqual(sourceFolder, lftpFolder, files, &error)) {
            Say(QStringLiteral("lftp, one stream: ") + (s.ok ? error : s.error));
            return false;
        }
        QDir(lftpFolder).removeRecursively();
        bestOneStream = std::min(bestOneStream, s.wallSeconds);
        std::printf("round %d: lftp, one stream %.3f s %8.1f MB/s\n", round, s.wallSeconds,
            MBps(total, s.wallSeconds));
        std::fflush(stdout);
        return true;
    };
    const auto runEngine = [&](int round) {
        const QString engineFolder = env.path() + QStringLiteral("/engine");
        QDir(engineFolder).removeRecursively();
        QDir().mkpath(engineFolder);
        engine.clearCompletions();
        Settle();
        const qsizetype linesBefore = server.transcript().size();
        int present = 0;
        for (qint16 i = 1; i <= workers; ++i)
            present += engine.pool().Worker(i) != nullptr;
        const double t0 = engine.now();
        const int records = folder ? 1 : files;
        for (int i = 0; i < records; ++i) {
            const QString name = folder ? QStringLiteral("*") : FileName(i);
            if (!engine.queue(QStringLiteral("download"), kRemoteFolder, engineFolder, name,
                    folder ? 0 : fileSize, i + 1, direct, &error)) {
                Say(QStringLiteral("cannot queue the downloads: ") + error);
                return false;
            }
        }
        // Writing the queue files is the panel's drop, not the engine: the
        // watch starts once they are written, and the drop's own time is
        // printed beside it (one handler in the panel).
        const double dropMs = (engine.now() - t0) * 1000.0;
        std::printf(
            "round %d: the drop wrote %d queue file(s) in %.1f ms\n", round, records, dropMs);
        engine.startStallWatch();
        // The intake takes one queue file per 500 ms tick. A folder record
        // completes when its listing has become one queue file per file.
        const qint64 boundMs = 120000 + qint64(files) * 1000 + total / 10000;
        if (!engine.waitForCompletions(folder ? files + 1 : files, boundMs, 30000, &error)) {
            Say(QStringLiteral("engine: ") + error);
            return false;
        }
        const Stall stall = engine.stopStallWatch();
        longestStall.add(stall);
        const double tEnd = engine.completionTimes().last();
        if (!AllEqual(sourceFolder, engineFolder, files, &error)) {
            Say(QStringLiteral("the engine's copy differs: ") + error);
            return false;
        }
        const double engineSeconds = tEnd - t0;
        if (engineSeconds < bestEngine) {
            engineCommands = server.transcript().size() - linesBefore;
            presentWorkers = present;
        }
        bestEngine = std::min(bestEngine, engineSeconds);

        QStringList starts;
        for (const auto& [worker, at] : engine.workerStarts())
            starts.append(QStringLiteral("w%1 %2 s").arg(worker).arg(at - t0, 0, 'f', 1));
        std::printf(
            "round %d: engine %.3f s %8.1f MB/s, longest stall %.1f ms (%.1f ms own)  (copies "
            "verified); workers took their first record at: %s\n",
            round, engineSeconds, MBps(total, engineSeconds), stall.ms, stall.ownMs,
            qPrintable(starts.join(", ")));
        std::fflush(stdout);
        QDir(engineFolder).removeRecursively();
        return true;
    };
    if (!RunRoundsInTurn(rounds, runLftp, runEngine)) {
        if (showLog)
            engine.dumpLog();
        return 1;
    }

    std::printf("best of %d: lftp %.3f s, engine %.3f s for %d files, %.1f MiB\n", rounds, bestLftp,
        bestEngine, files, double(total) / (1 << 20));
    PrintRatio("engine/lftp (lftp time / engine time)", bestLftp / bestEngine, kTarget);
    // What the design's paces and one stream's data rate allow together.
    const double commandsPerFile = double(engineCommands) / files;
    const double floor
        = DesignFloorSeconds(files, workers, presentWorkers, commandsPerFile, direct);
    const double allowed = floor + bestOneStream;
    std::printf(
        "design floor %.3f s (the paces alone: %.1f commands per file at one per 50 ms "
        "tick, 200 ms after each close, intake %s, %d worker(s) present, one more every 11th "
        "500 ms tick) + "
        "one stream's data time %.3f s (lftp, one connection) = %.3f s\n",
        floor, commandsPerFile, direct ? "all at once" : "one per 500 ms tick", presentWorkers,
        bestOneStream, allowed);
    std::printf("ratio engine/(floor + data): %.3f (target at most 1.10: %s), the engine's own "
                "%.3f s over that sum\n",
        bestEngine / allowed, bestEngine <= 1.10 * allowed ? "met" : "not met",
        bestEngine - allowed);
    PrintStall(longestStall);
    const QStringList slow = engine.slowHandlers();
    std::printf("stalls of the engine's own of %.0f ms or more, by the handler that held the "
                "thread:%s\n",
        kStallTargetMs, slow.isEmpty() ? " none" : "");
    for (const QString& line : slow)
        std::printf("  %s\n", qPrintable(line));
    if (showLog)
        engine.dumpLog();
    return 0;
}
