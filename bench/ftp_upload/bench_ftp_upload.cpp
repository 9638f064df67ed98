// Uploads one large file to the test FTP server on loopback through the
// engine (one transfer worker) and, in the same run, with curl; checks both
// uploaded copies byte for byte and prints the throughput of each and their
// ratio.
//
// usage: bench_ftp_upload [--mib N] [--rounds N] [--active] [--log]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include "bench/ftp_download/FtpBenchEngine.h"
#include "bench/ftp_download/FtpBenchTools.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace ftpbench;

namespace {
constexpr double kTarget = 1.0;
const QString kFileName = QStringLiteral("big.bin");
const QString kCurlName = QStringLiteral("big-curl.bin");

int Usage()
{
    std::fprintf(stderr, "usage: bench_ftp_upload [--mib N] [--rounds N] [--active] [--log]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool bad = false;
    const qint64 mib = NumberOption(args, QStringLiteral("mib"), 1024, &bad);
    const int rounds = int(NumberOption(args, QStringLiteral("rounds"), 3, &bad));
    const bool active = FlagOption(args, QStringLiteral("active"));
    const bool showLog = FlagOption(args, QStringLiteral("log"));
    if (!UnknownOption(args, { QStringLiteral("mib"), QStringLiteral("rounds") },
            { QStringLiteral("active"), QStringLiteral("log") })
             .isEmpty())
        bad = true;
    if (bad)
        return Usage();
    const qint64 size = mib << 20;

    const QString curl
        = FindPeerAndServer(QStringLiteral("bench_ftp_upload"), QStringLiteral("curl"));
    if (curl.isEmpty())
        return 0;

    TestEnvironment env;
    if (!env.isValid()) {
        Say(QStringLiteral("bench_ftp_upload: no temp folder"));
        return 1;
    }
    const QString serveRoot = env.folder(QStringLiteral("serve"));
    const QString localFolder = env.folder(QStringLiteral("local"));
    const QString source = localFolder + QLatin1Char('/') + kFileName;
    QString error;
    Say(QStringLiteral("bench_ftp_upload: %1 MiB, %2 round(s), %3 mode")
            .arg(mib)
            .arg(rounds)
            .arg(active ? QStringLiteral("active") : QStringLiteral("passive")));
    if (!MakeSourceFile(source, size, 0x5eed0002, &error)) {
        Say(QStringLiteral("cannot make the source file: ") + error);
        return 1;
    }

    FtpServerFixture server;
    const QString url = StartBenchSite(server, serveRoot, 1, !active);
    if (url.isEmpty())
        return 1;
    const int peerTimeoutMs = int(qMin<qint64>(3600000, 60000 + size / 5000));

    EngineDriver engine(env.folder(QStringLiteral("home")));
    if (!engine.connectSite(20000, &error)) {
        Say(error);
        return 1;
    }

    double bestCurlData = 1e300, bestCurlJob = 1e300;
    double bestEngineData = 1e300, bestEngineJob = 1e300;
    double bestCurlCpu = 1e300, bestEngineCpu = 1e300;
    // The server's own CPU while each side uploads: on loopback it is the
    // receiver, and what it pays per GiB bounds the data phase.
    double bestCurlServerCpu = 1e300, bestEngineServerCpu = 1e300;
    const qint64 serverPid = server.processId();
    Stall longestStall;
    // One run of each side; false ends the benchmark (the reason is printed).
    const auto runCurl = [&](int round) {
        const QString curlCopy = serveRoot + QLatin1Char('/') + kCurlName;
        QFile::remove(curlCopy);
        QStringList curlArgs { QStringLiteral("-T"), source };
        if (active)
            curlArgs << QStringLiteral("--ftp-port") << QStringLiteral("127.0.0.1");
        curlArgs << url + kCurlName;
        Settle();
        const double cpu0 = CpuSeconds(true);
        const double serverCpu0 = ProcessCpuSeconds(serverPid);
        const CurlTimes c = RunCurl(curl, curlArgs, env.path(), peerTimeoutMs);
        const double cpu = CpuSeconds(true) - cpu0;
        bestCurlServerCpu = std::min(bestCurlServerCpu, ProcessCpuSeconds(serverPid) - serverCpu0);
        if (!c.ok) {
            Say(QStringLiteral("curl: ") + c.error);
            return false;
        }
        if (!FilesEqual(source, curlCopy, &error)) {
            Say(QStringLiteral("curl's upload differs: ") + error);
            return false;
        }
        QFile::remove(curlCopy);
        const double curlData = c.total - c.pretransfer;
        bestCurlData = std::min(bestCurlData, curlData);
        bestCurlJob = std::min(bestCurlJob, c.wall);
        bestCurlCpu = std::min(bestCurlCpu, cpu);
        std::printf("round %d: curl   %.3f s data, %.3f s whole run %8.1f MB/s, %.2f s CPU  "
                    "(upload verified)\n",
            round, curlData, c.wall, MBps(size, curlData), cpu);
        std::fflush(stdout);
        return true;
    };
    const auto runEngine = [&](int round) {
        const QString engineCopy = serveRoot + QLatin1Char('/') + kFileName;
        QFile::remove(engineCopy);
        engine.clearCompletions();
        Settle();
        const double cpu0 = CpuSeconds(false);
        const double serverCpu0 = ProcessCpuSeconds(serverPid);
        const double t0 = engine.now();
        if (!engine.queue(QStringLiteral("upload"), QString(), localFolder, kFileName, size, 1,
                false, &error)) {
            Say(QStringLiteral("cannot queue the upload: ") + error);
            return false;
        }
        engine.startStallWatch(); // from the queue file written
        if (!engine.waitForCompletions(1, 120000 + size / 10000, 30000, &error)) {
            Say(QStringLiteral("engine: ") + error);
            return false;
        }
        const double cpu = CpuSeconds(false) - cpu0;
        bestEngineServerCpu
            = std::min(bestEngineServerCpu, ProcessCpuSeconds(serverPid) - serverCpu0);
        const double tComplete = engine.completionTimes().first();
        // The server's 226 ends the upload for the engine; let it come (and
        // the follow-up LIST run) within the stall watch.
        if (!engine.waitForQuiet(30000)) {
            Say(QStringLiteral("engine: the worker did not come to rest after the upload\n")
                + engine.tail(20));
            return false;
        }
        const Stall stall = engine.stopStallWatch();
        longestStall.add(stall);
        // The end of the data: the server's time stamp of its last write, read
        // from outside the engine's thread, so a pause of that thread cannot
        // make the upload look longer than it was.
        if (!engine.waitUntil([&] { return QFileInfo(engineCopy).size() >= size; }, 30000)) {
            Say(QStringLiteral("the engine's upload did not reach its size at the server"));
            return false;
        }
        const double tArrived = engine.lastWrittenTime(engineCopy);
        if (!FilesEqual(source, engineCopy, &error)) {
            Say(QStringLiteral("the engine's upload differs: ") + error + QStringLiteral("\n")
                + engine.tail(20));
            return false;
        }
        const double tStor = engine.firstLogTime(QStringLiteral(".STOR "), t0);
        const double t226 = engine.firstLogTime(QStringLiteral("226"), tStor >= 0 ? tStor : t0);
        const double engineData = tStor >= 0 ? tArrived - tStor : tComplete - t0;
        const double engineJob = std::max(tComplete, tArrived) - t0;
        bestEngineData = std::min(bestEngineData, engineData);
        bestEngineJob = std::min(bestEngineJob, engineJob);
        bestEngineCpu = std::min(bestEngineCpu, cpu);
        std::printf("round %d: engine %.3f s data (226 seen %.3f s after STOR), %.3f s queue file "
                    "to TransferComplete %8.1f MB/s, %.2f s CPU, longest stall %.1f ms (%.1f ms "
                    "own)  (upload "
                    "verified)\n",
            round, engineData, tStor >= 0 && t226 >= 0 ? t226 - tStor : -1.0, engineJob,
            MBps(size, engineData), cpu, stall.ms, stall.ownMs);
        std::fflush(stdout);
        QFile::remove(engineCopy);
        return true;
    };
    if (!RunRoundsInTurn(rounds, runCurl, runEngine)) {
        if (showLog)
            engine.dumpLog();
        return 1;
    }

    std::printf("best of %d: curl %.1f MB/s, engine %.1f MB/s (data phase: STOR sent to the "
                "last byte at the server)\n",
        rounds, MBps(size, bestCurlData), MBps(size, bestEngineData));
    PrintRatio("engine/curl, data phase", bestCurlData / bestEngineData, kTarget);
    std::printf("CPU seconds per GiB: curl %.2f, engine %.2f (engine/curl %.2f; engine's run "
                "includes its share of the event loop, curl's the whole process)\n",
        bestCurlCpu * double(1 << 30) / double(size),
        bestEngineCpu * double(1 << 30) / double(size), bestEngineCpu / bestCurlCpu);
    std::printf("CPU target: the engine's at most curl's: %s\n",
        bestEngineCpu <= bestCurlCpu ? "met" : "not met");
    std::printf("the server's CPU seconds per GiB while each uploaded: curl's %.2f, the engine's "
                "%.2f\n",
        bestCurlServerCpu * double(1 << 30) / double(size),
        bestEngineServerCpu * double(1 << 30) / double(size));
    std::printf("ratio engine/curl, whole job (queue file in to TransferComplete, against curl's "
                "whole run): %.2f\n",
        bestCurlJob / bestEngineJob);
    PrintStall(longestStall);
    if (showLog)
        engine.dumpLog();
    return 0;
}
