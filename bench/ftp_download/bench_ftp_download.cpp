// Downloads one large file from the test FTP server on loopback through the
// engine (one transfer worker) and, in the same run, with curl; checks both
// copies byte for byte and prints the throughput of each and their ratio.
//
// usage: bench_ftp_download [--mib N] [--rounds N] [--active] [--log]

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

#include "bench/ftp_download/FtpBenchEngine.h"
#include "bench/ftp_download/FtpBenchTools.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace ftpbench;

namespace {
constexpr double kTarget = 0.8;
const QString kFileName = QStringLiteral("big.bin");

int Usage()
{
    std::fprintf(stderr, "usage: bench_ftp_download [--mib N] [--rounds N] [--active] [--log]\n");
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
        = FindPeerAndServer(QStringLiteral("bench_ftp_download"), QStringLiteral("curl"));
    if (curl.isEmpty())
        return 0;

    TestEnvironment env;
    if (!env.isValid()) {
        Say(QStringLiteral("bench_ftp_download: no temp folder"));
        return 1;
    }
    const QString serveRoot = env.folder(QStringLiteral("serve"));
    const QString source = serveRoot + QLatin1Char('/') + kFileName;
    QString error;
    Say(QStringLiteral("bench_ftp_download: %1 MiB, %2 round(s), %3 mode")
            .arg(mib)
            .arg(rounds)
            .arg(active ? QStringLiteral("active") : QStringLiteral("passive")));
    if (!MakeSourceFile(source, size, 0x5eed0001, &error)) {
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
    Stall longestStall;
    // One run of each side; false ends the benchmark (the reason is printed).
    const auto runCurl = [&](int round) {
        const QString curlCopy = env.folder(QStringLiteral("curl")) + QLatin1Char('/') + kFileName;
        QFile::remove(curlCopy);
        QStringList curlArgs { QStringLiteral("-o"), curlCopy };
        if (active)
            curlArgs << QStringLiteral("--ftp-port") << QStringLiteral("127.0.0.1");
        curlArgs << url + kFileName;
        Settle();
        const double cpu0 = CpuSeconds(true);
        const CurlTimes c = RunCurl(curl, curlArgs, env.path(), peerTimeoutMs);
        const double cpu = CpuSeconds(true) - cpu0;
        if (!c.ok) {
            Say(QStringLiteral("curl: ") + c.error);
            return false;
        }
        if (!FilesEqual(source, curlCopy, &error)) {
            Say(QStringLiteral("curl's copy differs: ") + error);
            return false;
        }
        QFile::remove(curlCopy);
        const double curlData = c.total - c.pretransfer;
        bestCurlData = std::min(bestCurlData, curlData);
        bestCurlJob = std::min(bestCurlJob, c.wall);
        bestCurlCpu = std::min(bestCurlCpu, cpu);
        std::printf("round %d: curl   %.3f s data, %.3f s whole run %8.1f MB/s, %.2f s CPU  (copy "
                    "verified)\n",
            round, curlData, c.wall, MBps(size, curlData), cpu);
        std::fflush(stdout);
        return true;
    };
    const auto runEngine = [&](int round) {
        const QString localFolder = env.folder(QStringLiteral("engine"));
        const QString engineCopy = localFolder + QLatin1Char('/') + kFileName;
        QFile::remove(engineCopy);
        engine.clearCompletions();
        Settle();
        const double cpu0 = CpuSeconds(false);
        const double t0 = engine.now();
        if (!engine.queue(QStringLiteral("download"), QString(), localFolder, kFileName, size, 1,
                false, &error)) {
            Say(QStringLiteral("cannot queue the download: ") + error);
            return false;
        }
        engine.startStallWatch(); // from the queue file written
        if (!engine.waitForCompletions(1, 120000 + size / 10000, 30000, &error)) {
            Say(QStringLiteral("engine: ") + error);
            return false;
        }
        const Stall stall = engine.stopStallWatch();
        longestStall.add(stall);
        if (!FilesEqual(source, engineCopy, &error)) {
            Say(QStringLiteral("the engine's copy differs: ") + error + QStringLiteral("\n")
                + engine.tail(20));
            return false;
        }
        const double cpu = CpuSeconds(false) - cpu0;
        const double tComplete = engine.completionTimes().first();
        const double tRetr = engine.firstLogTime(QStringLiteral(".RETR "), t0);
        double tDone = engine.firstLogTime(kFileName + QStringLiteral(" Done."), t0);
        if (tDone < 0)
            tDone = engine.lastProgressTime() >= 0 ? engine.lastProgressTime() : tComplete;
        const double engineData = tRetr >= 0 ? tDone - tRetr : tComplete - t0;
        const double engineJob = tComplete - t0;
        bestEngineData = std::min(bestEngineData, engineData);
        bestEngineJob = std::min(bestEngineJob, engineJob);
        bestEngineCpu = std::min(bestEngineCpu, cpu);
        std::printf("round %d: engine %.3f s data, %.3f s queue file to TransferComplete %8.1f "
                    "MB/s, %.2f s CPU, longest stall %.1f ms (%.1f ms own)  (copy verified)\n",
            round, engineData, engineJob, MBps(size, engineData), cpu, stall.ms, stall.ownMs);
        std::fflush(stdout);
        QFile::remove(engineCopy);
        return true;
    };
    if (!RunRoundsInTurn(rounds, runCurl, runEngine)) {
        if (showLog)
            engine.dumpLog();
        return 1;
    }

    std::printf("best of %d: curl %.1f MB/s, engine %.1f MB/s (data phase: RETR sent to last byte "
                "written)\n",
        rounds, MBps(size, bestCurlData), MBps(size, bestEngineData));
    PrintRatio("engine/curl, data phase", bestCurlData / bestEngineData, kTarget);
    std::printf("CPU seconds per GiB: curl %.2f, engine %.2f (engine/curl %.2f; engine's run "
                "includes its share of the event loop, curl's the whole process)\n",
        bestCurlCpu * double(1 << 30) / double(size),
        bestEngineCpu * double(1 << 30) / double(size), bestEngineCpu / bestCurlCpu);
    std::printf("ratio engine/curl, whole job (queue file in to TransferComplete, against curl's "
                "whole run): %.2f\n",
        bestCurlJob / bestEngineJob);
    PrintStall(longestStall);
    if (showLog)
        engine.dumpLog();
    return 0;
}
