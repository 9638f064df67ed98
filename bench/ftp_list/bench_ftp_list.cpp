// Lists a folder of many entries on the test FTP server on loopback through
// the engine's browsing worker, as the FTP panel's refresh does (the folder's
// cache file goes, then LIST), and, in the same run, with curl of the folder's
// address (the same LIST); checks that both listings name every entry once
// and prints the times, their ratio and the event loop's longest stall.
// Without --entries it runs a folder of 60,000 entries, then one of 1,000,000.
//
// usage: bench_ftp_list [--entries N] [--rounds N] [--active] [--log]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include "bench/ftp_download/FtpBenchEngine.h"
#include "bench/ftp_download/FtpBenchTools.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/propertybag/ListingEntry.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace ftpbench;

namespace {
constexpr double kTarget = 0.9;
const QString kRemoteFolder = QStringLiteral("/big");

int Usage()
{
    std::fprintf(stderr, "usage: bench_ftp_list [--entries N] [--rounds N] [--active] [--log]\n");
    return 2;
}

// One in ten entries a folder, as in a tree of source files.
bool IsFolder(int i)
{
    return i % 10 == 9;
}

// Five digits up to 99,999 entries, seven up to 9,999,999.
int gNameDigits = 5;

QString EntryName(int i)
{
    return IsFolder(i) ? QStringLiteral("dir-%1").arg(i, gNameDigits, 10, QLatin1Char('0'))
                       : QStringLiteral("file-%1.txt").arg(i, gNameDigits, 10, QLatin1Char('0'));
}

bool MakeEntries(const QString& folder, int entries, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make ") + folder;
        return false;
    }
    for (int i = 0; i < entries; ++i) {
        const QString path = folder + QLatin1Char('/') + EntryName(i);
        if (IsFolder(i)) {
            if (!QDir().mkdir(path)) {
                *error = QStringLiteral("cannot make ") + path;
                return false;
            }
            continue;
        }
        // Sizes without data: a million files cost inodes, not disk writes.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(i % 1000)) {
            *error = QStringLiteral("cannot write ") + path;
            return false;
        }
    }
    return true;
}

// Whether `names` (in any order) are exactly the entries, each once.
bool SameEntries(QStringList names, int entries, QString* why)
{
    if (names.size() != entries) {
        *why = QStringLiteral("%1 entries listed, %2 made").arg(names.size()).arg(entries);
        return false;
    }
    names.sort();
    QStringList wanted;
    wanted.reserve(entries);
    for (int i = 0; i < entries; ++i)
        wanted.append(EntryName(i));
    wanted.sort();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i] != wanted[i]) {
            *why = QStringLiteral("listed ") + names[i] + QStringLiteral(", made ") + wanted[i];
            return false;
        }
    }
    return true;
}

// The names in a cache file: name TAB attributes TAB size TAB date, CR LF.
QStringList CacheNames(const QString& path, int* folders)
{
    QFile file(path);
    QStringList names;
    *folders = 0;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() < 2)
            continue;
        names.append(QString::fromUtf8(fields[0]));
        *folders += fields[1].startsWith('d');
    }
    return names;
}

// The names in a raw LIST (ls -l lines: the name is the last field here).
QStringList ListNames(const QString& path)
{
    QFile file(path);
    QStringList names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray text = line.trimmed();
        if (!text.isEmpty())
            names.append(QString::fromUtf8(text.mid(text.lastIndexOf(' ') + 1)));
    }
    return names;
}

// One folder of `entries` entries, listed in turns by curl and the engine.
int RunListing(int entries, int rounds, bool active, bool showLog, const QString& curl)
{
    gNameDigits = entries > 100000 ? 7 : 5;
    int folders = 0;
    for (int i = 0; i < entries; ++i)
        folders += IsFolder(i);

    TestEnvironment env;
    if (!env.isValid()) {
        Say(QStringLiteral("bench_ftp_list: no temp folder"));
        return 1;
    }
    const QString serveRoot = env.folder(QStringLiteral("serve"));
    QString error;
    Say(QStringLiteral("bench_ftp_list: a folder of %1 entries (%2 folders), %3 round(s), %4 mode")
            .arg(entries)
            .arg(folders)
            .arg(rounds)
            .arg(active ? QStringLiteral("active") : QStringLiteral("passive")));
    if (!MakeEntries(serveRoot + kRemoteFolder, entries, &error)) {
        Say(QStringLiteral("cannot make the folder: ") + error);
        return 1;
    }

    FtpServerFixture server;
    const QString site = StartBenchSite(server, serveRoot, 1, !active);
    if (site.isEmpty())
        return 1;
    const int boundMs = 120000 + entries;

    EngineDriver engine(env.folder(QStringLiteral("home")));
    if (!engine.connectSite(20000, &error)) {
        Say(error);
        return 1;
    }
    // Into the folder, as a double click in the panel: its first listing is
    // not counted, and names its cache file.
    const double tCwd = engine.now();
    engine.pool().AddCommand(CmdCwd, kRemoteFolder, 0);
    QString listed;
    if (!engine.waitUntil(
            [&] { return engine.firstEventTime(FtpEventListDone, tCwd, &listed) >= 0; }, boundMs)
        || !engine.waitForQuiet(20000)) {
        Say(QStringLiteral("the engine did not list ") + kRemoteFolder + QStringLiteral(":\n")
            + engine.tail(20));
        return 1;
    }
    const QString cacheFile = WorkingFolderIn(engine.appPath(), WorkingFolder::FtpCache)
        + QLatin1Char('/') + ReadListDoneEventText(listed).value_or(ListingReady {}).cacheName;

    double bestCurlData = 1e300, bestCurlJob = 1e300, bestEngineData = 1e300, bestEngineJob = 1e300;
    Stall longestStall;
    const auto runCurl = [&](int round) {
        const QString out = env.path() + QStringLiteral("/curl-list.txt");
        QStringList curlArgs;
        if (active)
            curlArgs << QStringLiteral("--ftp-port") << QStringLiteral("127.0.0.1");
        // A trailing slash: curl lists the folder (LIST) instead of fetching a file.
        curlArgs << QStringLiteral("-o") << out << site + kRemoteFolder.mid(1) + QLatin1Char('/');
        Settle();
        const CurlTimes c = RunCurl(curl, curlArgs, env.path(), boundMs);
        if (!c.ok) {
            Say(QStringLiteral("curl: ") + c.error);
            return false;
        }
        if (!SameEntries(ListNames(out), entries, &error)) {
            Say(QStringLiteral("curl's listing differs: ") + error);
            return false;
        }
        QFile::remove(out);
        const double data = c.total - c.pretransfer;
        bestCurlData = std::min(bestCurlData, data);
        bestCurlJob = std::min(bestCurlJob, c.wall);
        std::printf("round %d: curl   %.3f s data, %.3f s whole process  (listing verified)\n",
            round, data, c.wall);
        std::fflush(stdout);
        return true;
    };
    const auto runEngine = [&](int round) {
        // The panel's refresh: the folder's cache file goes, then LIST.
        QFile::remove(cacheFile);
        Settle();
        const double t0 = engine.now();
        engine.startStallWatch();
        engine.pool().AddCommand(CmdList, QString(), 0);
        if (!engine.waitUntil(
                [&] { return engine.firstEventTime(FtpEventListDone, t0) >= 0; }, boundMs)) {
            Say(QStringLiteral("engine: no listing within the bound:\n") + engine.tail(20));
            return false;
        }
        const Stall stall = engine.stopStallWatch();
        longestStall.add(stall);
        const double tDone = engine.firstEventTime(FtpEventListDone, t0);
        const double tList = engine.firstLogTime(QStringLiteral(".LIST"), t0);
        if (!engine.waitForQuiet(20000)) {
            Say(QStringLiteral("engine: worker 0 did not become idle:\n") + engine.tail(20));
            return false;
        }
        int cachedFolders = 0;
        if (!SameEntries(CacheNames(cacheFile, &cachedFolders), entries, &error)
            || cachedFolders != folders) {
            Say(QStringLiteral("the engine's listing differs: ")
                + (error.isEmpty() ? QStringLiteral("%1 folders listed").arg(cachedFolders)
                                   : error));
            return false;
        }
        const double data = tList >= 0 ? tDone - tList : tDone - t0;
        bestEngineData = std::min(bestEngineData, data);
        bestEngineJob = std::min(bestEngineJob, tDone - t0);
        std::printf("round %d: engine %.3f s data, %.3f s LIST command to its cache file done, "
                    "longest stall %.1f ms (%.1f ms own)  (listing verified)\n",
            round, data, tDone - t0, stall.ms, stall.ownMs);
        std::fflush(stdout);
        return true;
    };
    if (!RunRoundsInTurn(rounds, runCurl, runEngine)) {
        if (showLog)
            engine.dumpLog();
        return 1;
    }

    std::printf("best of %d: curl %.3f s, engine %.3f s for %d entries (data phase: LIST sent to "
                "the last entry received, for the engine written to the cache file)\n",
        rounds, bestCurlData, bestEngineData, entries);
    PrintRatio("engine/curl, data phase (curl time / engine time)", bestCurlData / bestEngineData,
        kTarget);
    std::printf("ratio engine/curl, whole job (LIST command to the cache file done, against "
                "curl's whole run): %.2f\n",
        bestCurlJob / bestEngineJob);
    PrintStall(longestStall);
    if (showLog)
        engine.dumpLog();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool bad = false;
    const int entries = int(NumberOption(args, QStringLiteral("entries"), 0, &bad));
    const int rounds = int(NumberOption(args, QStringLiteral("rounds"), 3, &bad));
    const bool active = FlagOption(args, QStringLiteral("active"));
    const bool showLog = FlagOption(args, QStringLiteral("log"));
    if (!UnknownOption(args, { QStringLiteral("entries"), QStringLiteral("rounds") },
            { QStringLiteral("active"), QStringLiteral("log") })
             .isEmpty())
        bad = true;
    if (bad || entries > 9999999)
        return Usage();
    const QString curl
        = FindPeerAndServer(QStringLiteral("bench_ftp_list"), QStringLiteral("curl"));
    if (curl.isEmpty())
        return 0;
    const QList<int> sizes = entries > 0 ? QList<int> { entries } : QList<int> { 60000, 1000000 };
    for (const int size : sizes) {
        if (const int status = RunListing(size, rounds, active, showLog, curl); status != 0)
            return status;
    }
    return 0;
}
