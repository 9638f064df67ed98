// The engine under injected faults: downloads from the test FTP server on
// loopback in its seeded fault mode (data connections cut, replies stalled or
// cut, 421 and close, PORT refused, hostile names in listings) through a pool
// of transfer workers. Each transfer must end: byte-equal with its source, or
// reported incomplete, in which case it is queued again as the user would.
// At the end nothing may be lost (a queued record without its end, a queue
// file left behind), corrupted (reported complete but different) or outside
// (a file written anywhere but the transfer's own target folder).
//
// Most records go straight into the transfer list (the queue file moved to
// FtpTmpC as the intake would), a share goes through FtpTmpB and the intake
// at its pace, and some are whole folders the engine lists and queues itself.
//
// usage: bench_ftp_faults [--transfers N] [--workers N] [--seed N] [--rate PERCENT]
//                         [--folders N] [--log]

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>

#include "bench/ftp_download/FtpBenchEngine.h"
#include "bench/ftp_download/FtpBenchTools.h"
#include "ftpengine/CTransfers.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/registry/SettingsStore.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace ftpbench;

namespace {

constexpr int kFilesPerFolder = 5;
constexpr int kMaxAttempts = 25;
constexpr qint64 kRunBoundMs = 30 * 60 * 1000;
constexpr qint64 kQuietBoundMs = 120 * 1000;
const QString kSite = QStringLiteral("Bench");

struct Expected {
    QString remoteFolder;
    QString name;
    QString localFolder;
    QString source;
    qint64 size = 0;
    int attempts = 0;
    bool done = false;
};

int Usage()
{
    std::fprintf(stderr,
        "usage: bench_ftp_faults [--transfers N] [--workers N] [--seed N] [--rate PERCENT] "
        "[--folders N] [--log]\n");
    return 2;
}

// Files below `folder`, as paths relative to it.
QStringList FilesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool bad = false;
    const int transfers = int(NumberOption(args, QStringLiteral("transfers"), 500, &bad));
    const int workers = int(NumberOption(args, QStringLiteral("workers"), 3, &bad));
    const int seed = int(NumberOption(args, QStringLiteral("seed"), 1, &bad));
    const int ratePercent = int(NumberOption(args, QStringLiteral("rate"), 4, &bad));
    const int folders = int(NumberOption(args, QStringLiteral("folders"), 10, &bad));
    const bool showLog = FlagOption(args, QStringLiteral("log"));
    if (bad
        || !UnknownOption(args,
            { QStringLiteral("transfers"), QStringLiteral("workers"), QStringLiteral("seed"),
                QStringLiteral("rate"), QStringLiteral("folders") },
            { QStringLiteral("log") })
                .isEmpty()
        || folders * kFilesPerFolder >= transfers)
        return Usage();
    QString why;
    if (!HaveTestServer(&why)) {
        Say(QStringLiteral("bench_ftp_faults: ") + why + QStringLiteral("; nothing run"));
        return 0;
    }

    TestEnvironment env; // registry, home and folders of this run only
    const QString serverRoot = env.folder(QStringLiteral("server"));
    const QString localRoot = env.folder(QStringLiteral("local"));
    const QString appPath = env.folder(QStringLiteral("app"));
    const QString elsewhere = env.folder(QStringLiteral("elsewhere"));

    // The files: single ones in /pub/single, the rest in folders of five.
    QRandomGenerator sizes(quint32(seed) * 7919u + 1);
    QList<Expected> expected;
    const int singles = transfers - folders * kFilesPerFolder;
    const auto addFile = [&](const QString& remoteFolder, const QString& localFolder, int i) {
        Expected e;
        e.remoteFolder = remoteFolder;
        e.name = QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
        e.localFolder = localFolder;
        e.source = serverRoot + remoteFolder + QLatin1Char('/') + e.name;
        e.size = 1 + sizes.bounded(24 * 1024);
        QDir().mkpath(serverRoot + remoteFolder);
        if (!MakeSourceFile(e.source, e.size, quint64(seed) * 1000003u + quint64(i), &why)) {
            Say(why);
            return false;
        }
        expected.append(e);
        return true;
    };
    for (int i = 0; i < singles; ++i) {
        if (!addFile(QStringLiteral("/pub/single"), localRoot + QStringLiteral("/single"), i))
            return 1;
    }
    for (int f = 0; f < folders; ++f) {
        const QString dir = QStringLiteral("/pub/dir%1").arg(f, 2, 10, QLatin1Char('0'));
        for (int k = 0; k < kFilesPerFolder; ++k) {
            if (!addFile(dir, localRoot + dir.mid(4), singles + f * kFilesPerFolder + k))
                return 1;
        }
    }

    FtpServerFixture server;
    server.setChaos(seed, ratePercent / 100.0);
    if (StartBenchSite(server, serverRoot, workers, true).isEmpty())
        return 1;
    // No resume probe (it would make worker 0 a transferring session), and
    // time-outs short enough for a stalled reply to run into them.
    const QString siteKey = QStringLiteral("Software\\Bellwick\\Skelvo\\Ftp Settings\\") + kSite;
    RegWriteValue(
        HKEY_CURRENT_USER, siteKey, QStringLiteral("15Resume Mode"), QStringLiteral("1"), false);
    RegWriteValue(HKEY_CURRENT_USER, siteKey, QStringLiteral("39Command Timeout"),
        QStringLiteral("5"), false);
    RegWriteValue(HKEY_CURRENT_USER, siteKey, QStringLiteral("46Worker Timeout"),
        QStringLiteral("10"), false);
    RegWriteValue(
        HKEY_CURRENT_USER, siteKey, QStringLiteral("42Retry Delay"), QStringLiteral("1"), false);

    EngineDriver driver(appPath);
    QElapsedTimer clock;
    clock.start();
    if (!driver.connectSite(30000, &why)) {
        Say(why);
        return 1;
    }

    // Reports per file name, from the engine's log: the last one counts.
    enum class Report { None, Complete, Incomplete };
    QHash<QString, Report> report;
    int incompleteReports = 0;
    int completions = 0;
    QSet<QString> open; // queue files handed in whose end has not come
    // The keep-alive logs now and then for ever: only a record taken or ended
    // counts as the engine moving.
    qint64 lastMoveMs = 0;
    QObject scope; // the engine's reports stop reaching these locals before they end
    QObject::connect(&driver.pool(), &CWorkers::AddToLog, &scope,
        [&](qint16, const QString& text, qint32 colour) {
            // "<name> n/n Date: ..." in teal: the engine says the file is whole.
            if (colour == LogColour::Teal && text.contains(QStringLiteral(" Date: "))) {
                report[text.section(QLatin1Char(' '), 0, 0)] = Report::Complete;
            } else if (text.startsWith(QStringLiteral("ws20_Close: "))
                && text.contains(QStringLiteral(" Only "))) {
                const QString path = text.mid(12).section(QStringLiteral(" Only "), 0, 0);
                report[QFileInfo(path).fileName()] = Report::Incomplete;
                ++incompleteReports;
            }
        });
    QObject::connect(
        &driver.pool(), &CWorkers::TransferComplete, &scope, [&](qint16, const QString& path) {
            lastMoveMs = clock.elapsed();
            ++completions;
            open.remove(path);
        });
    QObject::connect(
        &driver.pool(), &CWorkers::FtpEvent, &scope, [&](qint16, qint32 code, const QString& text) {
            if (code == FtpEventQueueChanged
                && text.contains(QLatin1Char('/') + WorkingFolderName(WorkingFolder::FtpTmpC)
                    + QLatin1Char('/'))) {
                lastMoveMs = clock.elapsed();
                open.insert(text);
            }
        });

    // Round 1: every single file and every folder; later rounds queue again,
    // one by one, what did not arrive whole.
    int counter = 100000;
    int queued = 0;
    const auto queueFile = [&](Expected& e, bool direct) {
        ++e.attempts;
        ++queued;
        QDir().mkpath(e.localFolder);
        return driver.queue(QStringLiteral("download"), e.remoteFolder, e.localFolder, e.name,
            e.size, counter++, direct, &why);
    };
    for (int i = 0; i < singles; ++i) {
        // One in five through the waiting folder and the intake.
        if (!queueFile(expected[i], i % 5 != 0)) {
            Say(why);
            return 1;
        }
    }
    for (int f = 0; f < folders; ++f) {
        const QString dir = QStringLiteral("/pub/dir%1").arg(f, 2, 10, QLatin1Char('0'));
        ++queued;
        if (!driver.queue(QStringLiteral("download"), dir, localRoot + dir.mid(4),
                QStringLiteral("*"), 0, 10 + f, true, &why)) {
            Say(why);
            return 1;
        }
        for (int k = 0; k < kFilesPerFolder; ++k)
            ++expected[singles + f * kFilesPerFolder + k].attempts;
    }

    int round = 0;
    bool bounded = true;
    for (;;) {
        ++round;
        // Until nothing is queued, waiting, taken or being worked, bounded.
        bool stuck = false;
        const bool quiet = driver.waitUntil(
            [&] {
                // An engine that stops moving with work left never ends by itself.
                if (clock.elapsed() - lastMoveMs > kQuietBoundMs) {
                    stuck = true;
                    return true;
                }
                const QDir b(WorkingFolderIn(appPath, WorkingFolder::FtpTmpB));
                const QDir c(WorkingFolderIn(appPath, WorkingFolder::FtpTmpC));
                if (!b.isEmpty(QDir::Files) || !c.isEmpty(QDir::Files)
                    || driver.pool().Transfers()->Count() != 0)
                    return false;
                return driver.waitForQuiet(0);
            },
            qMax<qint64>(1000, kRunBoundMs - clock.elapsed()));
        if (!quiet || stuck) {
            Say(QStringLiteral("the engine did not finish; its last log lines:\n")
                + driver.tail(30));
            bounded = false;
            break;
        }
        int again = 0;
        for (Expected& e : expected) {
            if (e.done)
                continue;
            QString diff;
            if (FilesEqual(e.source, e.localFolder + QLatin1Char('/') + e.name, &diff)) {
                e.done = true;
                continue;
            }
            if (e.attempts >= kMaxAttempts)
                continue;
            if (!queueFile(e, true)) {
                Say(why);
                return 1;
            }
            ++again;
        }
        Say(QStringLiteral("round %1: %2 s, %3 queued again")
                .arg(round)
                .arg(clock.elapsed() / 1000)
                .arg(again));
        if (again == 0)
            break;
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    if (showLog)
        driver.dumpLog();

    // The counts.
    int equal = 0;
    int lost = 0;
    int corrupted = 0;
    QStringList problems;
    for (const Expected& e : expected) {
        const QString local = e.localFolder + QLatin1Char('/') + e.name;
        QString diff;
        if (FilesEqual(e.source, local, &diff)) {
            ++equal;
            continue;
        }
        if (report.value(e.name) == Report::Complete) {
            ++corrupted;
            problems.append(QStringLiteral("corrupted: ") + local + QStringLiteral(": ") + diff);
        } else {
            ++lost;
            problems.append(QStringLiteral("lost: ") + local + QStringLiteral(": ") + diff);
        }
    }
    // Queue files left behind, or handed in and never ended.
    const QStringList strandedB
        = QDir(WorkingFolderIn(appPath, WorkingFolder::FtpTmpB)).entryList(QDir::Files);
    const QStringList strandedC
        = QDir(WorkingFolderIn(appPath, WorkingFolder::FtpTmpC)).entryList(QDir::Files);
    lost += int(strandedB.size() + strandedC.size());
    for (const QString& f : strandedB + strandedC)
        problems.append(QStringLiteral("queue file left: ") + f);
    for (const QString& f : open) {
        if (!QFileInfo::exists(f))
            continue; // ended without its event would show as a stranded file
        problems.append(QStringLiteral("no end for: ") + f);
    }
    // Anything outside the targets: every local file must lie in a target
    // folder (a hostile listed name may add a cleaned name there), and
    // nothing may appear in the folders no transfer names.
    QSet<QString> targets;
    for (const Expected& e : expected)
        targets.insert(QDir(localRoot).relativeFilePath(e.localFolder));
    int outside = 0;
    for (const QString& rel : FilesBelow(localRoot)) {
        if (!targets.contains(QFileInfo(rel).path())) {
            ++outside;
            problems.append(QStringLiteral("outside: ") + rel);
        }
    }
    for (const QString& rel : FilesBelow(elsewhere)) {
        ++outside;
        problems.append(QStringLiteral("outside: ") + rel);
    }
    const QStringList top = QDir(env.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : top) {
        // The run's own folders and the test environment's (working folder,
        // XDG folders, the key of the stored passwords).
        static const QStringList known = { "server", "local", "app", "elsewhere", "home", "config",
            "data", "corvane", "dataprotect.key" };
        if (!known.contains(name) && !name.startsWith(QStringLiteral("registry.sqlite"))) {
            ++outside;
            problems.append(QStringLiteral("outside: ") + name);
        }
    }

    for (const QString& p : problems.mid(0, 40))
        Say(QStringLiteral("  ") + p);
    Say(QStringLiteral("fault injection, seed %1, rate %2%, %3 workers: %4 s, %5 rounds, "
                       "%6 records queued, %7 completions, %8 reported incomplete")
            .arg(seed)
            .arg(ratePercent)
            .arg(workers)
            .arg(seconds, 0, 'f', 1)
            .arg(round)
            .arg(queued)
            .arg(completions)
            .arg(incompleteReports));
    Say(QStringLiteral("%1 transfers: %2 byte-equal, %3 lost, %4 corrupted, %5 outside%6")
            .arg(transfers)
            .arg(equal)
            .arg(lost)
            .arg(corrupted)
            .arg(outside)
            .arg(bounded ? QString() : QStringLiteral(" (not done within the bound)")));
    return lost == 0 && corrupted == 0 && outside == 0 && bounded ? 0 : 1;
}
