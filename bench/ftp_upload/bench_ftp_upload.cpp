// Uploads one large file to a test FTP server on loopback through the engine
// (one transfer worker) and, in the same run, with curl; checks every
// uploaded copy byte for byte and prints the throughput of each side and
// their ratios. The receiver is the Python test server, pure-ftpd or each in
// turn; the engine's socket sends the file from the page cache, by read +
// send, or each in turn.
//
// usage: bench_ftp_upload [--mib N] [--rounds N] [--server pyftpdlib|pure-ftpd|both]
//                         [--send sendfile|copy|both] [--active] [--log]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/ftp_download/FtpBenchEngine.h"
#include "bench/ftp_download/FtpBenchTools.h"
#include "platform/net/CWinsock.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace ftpbench;

namespace {
constexpr double kTarget = 1.0;
const QString kFileName = QStringLiteral("big.bin");
const QString kCurlName = QStringLiteral("big-curl.bin");

int Usage()
{
    std::fprintf(stderr,
        "usage: bench_ftp_upload [--mib N] [--rounds N] [--server pyftpdlib|pure-ftpd|both] "
        "[--send sendfile|copy|both] [--active] [--log]\n");
    return 2;
}

struct SendPath {
    const char* name;
    CWinsock::FileSendPath path;
};
constexpr SendPath kSendPaths[] = {
    { "sendfile", CWinsock::FileSendPath::PageCache },
    { "copy", CWinsock::FileSendPath::ReadAndSend },
};

struct Receiver {
    const char* name;
    FtpServerFixture::Kind kind;
};
constexpr Receiver kReceivers[] = {
    { "pyftpdlib", FtpServerFixture::Pyftpdlib },
    { "pure-ftpd", FtpServerFixture::PureFtpd },
};

// Best of the rounds for one side against one receiver.
struct Best {
    bool ran = false;
    double data = 1e300; // STOR sent to the last byte at the server
    double job = 1e300;
    double cpu = 1e300; // the side's own
    double serverCpu = 1e300; // the receiver's while the side uploaded
    Stall stall; // the engine's only
    void addTimes(double d, double j)
    {
        ran = true;
        data = std::min(data, d);
        job = std::min(job, j);
    }
    void addCpu(double c, double s)
    {
        cpu = std::min(cpu, c);
        serverCpu = std::min(serverCpu, s);
    }
};

struct ReceiverResult {
    const Receiver* receiver = nullptr;
    Best curl;
    double restCpuPerSecond = 0;
    std::vector<std::pair<const SendPath*, Best>> engine;
};

double PerGiB(double seconds, qint64 size)
{
    return seconds * double(1 << 30) / double(size);
}

struct Options {
    qint64 size = 0;
    int rounds = 3;
    bool active = false;
    bool showLog = false;
    QString curl;
    std::vector<const SendPath*> paths;
};

// All rounds against one receiver; false when a run failed (the reason is
// printed). The sides take turns in order: curl first in odd rounds, last in
// even ones, the send paths reversed with it.
bool MeasureReceiver(const Options& o, TestEnvironment& env, const QString& localFolder,
    const QString& source, ReceiverResult& result)
{
    const Receiver& receiver = *result.receiver;
    const CWinsock::FileSendPath programPath = CWinsock::fileSendPath();
    const QString serveRoot = env.folder(QStringLiteral("serve-") + QLatin1String(receiver.name));
    FtpServerFixture server(receiver.kind);
    const QString url = StartBenchSite(server, serveRoot, 1, !o.active);
    if (url.isEmpty())
        return false;
    const qint64 serverPid = server.processId();
    // pure-ftpd serves each session from a process of its own, in its group;
    // curl's ends with curl, so it is sampled while curl runs.
    const bool forking = receiver.kind == FtpServerFixture::PureFtpd;
    GroupCpuWatch group(serverPid);
    const auto serverCpu = [&] {
        if (!forking)
            return ProcessCpuSeconds(serverPid);
        group.sample();
        return group.seconds();
    };
    const std::function<void()> sampleServer = [&group] { group.sample(); };
    const int peerTimeoutMs = int(qMin<qint64>(3600000, 60000 + o.size / 5000));
    QString error;
    EngineDriver engine(env.folder(QStringLiteral("home-") + QLatin1String(receiver.name)));
    if (!engine.connectSite(20000, &error)) {
        Say(error);
        return false;
    }
    // What the thread costs at rest (the engine's ticks and this bench's
    // 5 ms check while it waits), for reading the CPU of a whole job.
    const double restCpu0 = CpuSeconds(false);
    engine.waitUntil([] { return false; }, 2000);
    result.restCpuPerSecond = (CpuSeconds(false) - restCpu0) / 2;

    const auto runCurl = [&](int round) {
        const QString curlCopy = serveRoot + QLatin1Char('/') + kCurlName;
        QFile::remove(curlCopy);
        QStringList curlArgs { QStringLiteral("-T"), source };
        if (o.active)
            curlArgs << QStringLiteral("--ftp-port") << QStringLiteral("127.0.0.1");
        curlArgs << url + kCurlName;
        Settle();
        const double cpu0 = CpuSeconds(true);
        const double serverCpu0 = serverCpu();
        const CurlTimes c = RunCurl(o.curl, curlArgs, env.path(), peerTimeoutMs,
            forking ? sampleServer : std::function<void()>());
        const double cpu = CpuSeconds(true) - cpu0;
        const double curlServerCpu = serverCpu() - serverCpu0;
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
        result.curl.addTimes(curlData, c.wall);
        result.curl.addCpu(cpu, curlServerCpu);
        std::printf("round %d, %s: curl            %.3f s data, %.3f s whole run %8.1f MB/s, "
                    "%.2f s CPU, server %.2f s CPU  (upload verified)\n",
            round, receiver.name, curlData, c.wall, MBps(o.size, curlData), cpu, curlServerCpu);
        std::fflush(stdout);
        return true;
    };
    // The stall watch's 1 ms timer and event filter run on the engine's
    // thread, and their CPU would count as the engine's: a watched run gives
    // the stall, an unwatched one the CPU, and both the times.
    const auto runEngine = [&](int round, const SendPath& path, Best& best, bool watched) {
        CWinsock::setFileSendPath(path.path); // no transfer runs now
        const QString engineCopy = serveRoot + QLatin1Char('/') + kFileName;
        QFile::remove(engineCopy);
        engine.clearCompletions();
        Settle();
        const double cpu0 = CpuSeconds(false);
        const double serverCpu0 = serverCpu();
        const double t0 = engine.now();
        if (!engine.queue(QStringLiteral("upload"), QString(), localFolder, kFileName, o.size, 1,
                false, &error)) {
            Say(QStringLiteral("cannot queue the upload: ") + error);
            return false;
        }
        if (watched)
            engine.startStallWatch(); // from the queue file written
        if (!engine.waitForCompletions(1, 120000 + o.size / 10000, 30000, &error)) {
            Say(QStringLiteral("engine: ") + error);
            return false;
        }
        const double cpu = CpuSeconds(false) - cpu0;
        const double engineServerCpu = serverCpu() - serverCpu0;
        const double tComplete = engine.completionTimes().first();
        // The server's 226 ends the upload for the engine; let it come (and
        // the follow-up LIST run) within the stall watch.
        if (!engine.waitForQuiet(30000)) {
            Say(QStringLiteral("engine: the worker did not come to rest after the upload\n")
                + engine.tail(20));
            return false;
        }
        Stall stall;
        if (watched) {
            stall = engine.stopStallWatch();
            best.stall.add(stall);
        }
        // The end of the data: the server's time stamp of its last write, read
        // from outside the engine's thread, so a pause of that thread cannot
        // make the upload look longer than it was.
        if (!engine.waitUntil([&] { return QFileInfo(engineCopy).size() >= o.size; }, 30000)) {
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
        best.addTimes(engineData, engineJob);
        if (!watched)
            best.addCpu(cpu, engineServerCpu);
        const QByteArray tail = watched ? QStringLiteral("longest stall %1 ms (%2 ms own)")
                                              .arg(stall.ms, 0, 'f', 1)
                                              .arg(stall.ownMs, 0, 'f', 1)
                                              .toUtf8()
                                        : QStringLiteral("%1 s CPU, server %2 s CPU")
                                              .arg(cpu, 0, 'f', 2)
                                              .arg(engineServerCpu, 0, 'f', 2)
                                              .toUtf8();
        std::printf("round %d, %s: engine %-8s %.3f s data (226 seen %.3f s after STOR), %.3f s "
                    "queue file to TransferComplete %8.1f MB/s, %s  (upload verified)\n",
            round, receiver.name, path.name, engineData,
            tStor >= 0 && t226 >= 0 ? t226 - tStor : -1.0, engineJob, MBps(o.size, engineData),
            tail.constData());
        std::fflush(stdout);
        QFile::remove(engineCopy);
        return true;
    };

    result.engine.clear();
    for (const SendPath* path : o.paths)
        result.engine.push_back({ path, Best() });
    std::vector<std::function<bool(int)>> sides { runCurl };
    for (auto& [path, best] : result.engine) {
        const SendPath* p = path;
        Best* b = &best;
        sides.push_back([&runEngine, p, b](int round) {
            return runEngine(round, *p, *b, round % 2 == 0)
                && runEngine(round, *p, *b, round % 2 == 1);
        });
    }
    bool ok = true;
    for (int round = 1; ok && round <= o.rounds; ++round) {
        if (round % 2 == 1) {
            for (const auto& side : sides)
                ok = ok && side(round);
        } else {
            for (auto side = sides.rbegin(); side != sides.rend(); ++side)
                ok = ok && (*side)(round);
        }
    }
    CWinsock::setFileSendPath(programPath);
    if (o.showLog)
        engine.dumpLog();
    return ok;
}

void PrintReceiver(const ReceiverResult& r, qint64 size, int rounds)
{
    const Best& curl = r.curl;
    std::printf("\n%s, best of %d: curl %.1f MB/s data phase, %.2f s CPU per GiB (the server "
                "%.2f), whole run %.3f s\n",
        r.receiver->name, rounds, MBps(size, curl.data), PerGiB(curl.cpu, size),
        PerGiB(curl.serverCpu, size), curl.job);
    std::printf("  the engine's thread at rest: %.1f ms CPU per second (its ticks and this bench's "
                "checks; a whole job holds about a second of rest)\n",
        r.restCpuPerSecond * 1000);
    for (const auto& [path, best] : r.engine) {
        std::printf("  engine, %s: %.1f MB/s data phase, %.2f s CPU per GiB (the server %.2f), "
                    "queue file to TransferComplete %.3f s\n",
            path->name, MBps(size, best.data), PerGiB(best.cpu, size), PerGiB(best.serverCpu, size),
            best.job);
        const QByteArray label
            = QByteArray("engine/curl, ") + r.receiver->name + ", " + path->name + ", data phase";
        std::printf("  ");
        PrintRatio(label.constData(), curl.data / best.data, kTarget);
        std::printf("  CPU engine/curl, %s, %s: %.2f (target at most 1.00: %s)\n", r.receiver->name,
            path->name, best.cpu / curl.cpu, best.cpu <= curl.cpu ? "met" : "not met");
        std::printf("  ratio engine/curl, %s, %s, whole job (queue file in to TransferComplete, "
                    "against curl's whole run): %.2f\n",
            r.receiver->name, path->name, curl.job / best.job);
        std::printf("  ");
        PrintStall(best.stall);
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool bad = false;
    Options o;
    const qint64 mib = NumberOption(args, QStringLiteral("mib"), 1024, &bad);
    o.rounds = int(NumberOption(args, QStringLiteral("rounds"), 3, &bad));
    o.active = FlagOption(args, QStringLiteral("active"));
    o.showLog = FlagOption(args, QStringLiteral("log"));
    const QString serverChoice = ChoiceOption(args, QStringLiteral("server"),
        { QStringLiteral("pyftpdlib"), QStringLiteral("pure-ftpd"), QStringLiteral("both") },
        QStringLiteral("both"), &bad);
    const QString sendChoice = ChoiceOption(args, QStringLiteral("send"),
        { QStringLiteral("sendfile"), QStringLiteral("copy"), QStringLiteral("both") },
        QStringLiteral("both"), &bad);
    if (!UnknownOption(args,
            { QStringLiteral("mib"), QStringLiteral("rounds"), QStringLiteral("server"),
                QStringLiteral("send") },
            { QStringLiteral("active"), QStringLiteral("log") })
             .isEmpty())
        bad = true;
    if (bad)
        return Usage();
    o.size = mib << 20;
    for (const SendPath& path : kSendPaths)
        if (sendChoice == QLatin1String("both") || sendChoice == QLatin1String(path.name))
            o.paths.push_back(&path);

    o.curl = FindPeerAndServer(QStringLiteral("bench_ftp_upload"), QStringLiteral("curl"));
    if (o.curl.isEmpty())
        return 0;
    std::vector<ReceiverResult> results;
    for (const Receiver& receiver : kReceivers) {
        if (serverChoice != QLatin1String("both") && serverChoice != QLatin1String(receiver.name))
            continue;
        const QString why = FtpServerFixture::unavailable(receiver.kind);
        if (!why.isEmpty()) {
            Say(QStringLiteral("bench_ftp_upload: %1 cannot run (%2), not measured against it")
                    .arg(QLatin1String(receiver.name), why));
            continue;
        }
        ReceiverResult result;
        result.receiver = &receiver;
        results.push_back(result);
    }
    if (results.empty())
        return 0;

    TestEnvironment env;
    if (!env.isValid()) {
        Say(QStringLiteral("bench_ftp_upload: no temp folder"));
        return 1;
    }
    const QString localFolder = env.folder(QStringLiteral("local"));
    const QString source = localFolder + QLatin1Char('/') + kFileName;
    QString error;
    Say(QStringLiteral("bench_ftp_upload: %1 MiB, %2 round(s), %3 mode, the program sends by %4")
            .arg(mib)
            .arg(o.rounds)
            .arg(o.active ? QStringLiteral("active") : QStringLiteral("passive"))
            .arg(CWinsock::fileSendPath() == CWinsock::FileSendPath::PageCache
                    ? QStringLiteral("sendfile")
                    : QStringLiteral("copy")));
    if (!MakeSourceFile(source, o.size, 0x5eed0002, &error)) {
        Say(QStringLiteral("cannot make the source file: ") + error);
        return 1;
    }

    for (ReceiverResult& result : results)
        if (!MeasureReceiver(o, env, localFolder, source, result))
            return 1;

    for (const ReceiverResult& result : results)
        PrintReceiver(result, o.size, o.rounds);
    // The path to keep is the one at or ahead of curl at no more CPU against
    // every receiver.
    std::printf("\n");
    for (const SendPath* path : o.paths) {
        bool all = true;
        QStringList figures;
        for (const ReceiverResult& result : results) {
            for (const auto& [p, best] : result.engine) {
                if (p != path)
                    continue;
                const double data = result.curl.data / best.data;
                const double cpu = best.cpu / result.curl.cpu;
                all = all && data >= kTarget && cpu <= 1.0;
                figures << QStringLiteral("%1 data %2, CPU %3")
                               .arg(QLatin1String(result.receiver->name))
                               .arg(data, 0, 'f', 3)
                               .arg(cpu, 0, 'f', 2);
            }
        }
        std::printf("send path %s against curl: %s; at or ahead of curl at no more CPU against "
                    "every receiver: %s\n",
            path->name, qPrintable(figures.join(QStringLiteral("; "))), all ? "yes" : "no");
    }
    return 0;
}
