// bench_large_views [--entries LIST] [--mib LIST] [--rounds N] [--only listing|text]
//
// What a panel's viewer costs on very large content, shown the way a click in
// the list shows it (fPanel::ViewFile), each show in a child process of its
// own so that its peak resident memory (VmHWM) is the show's:
//
// 1. A ZIP archive of N entries (1,000 to 1,000,000), written for the run
//    (ZIP64 beyond 65,535 entries), listed in the viewer, beside Debian's
//    `unzip -l` of the same file.
// 2. A log of N MiB (1 to 1,024) shown whole as text (the Text Box Limit
//    raised to the file's size), beside `wc -l` and `less -N +G` (run on a
//    pseudo-terminal of `script` with -E, so that it numbers every line, shows
//    the last screen and ends).
//
// For the viewer it prints the time until the first rows are painted, until
// the whole content is in, the longest stall of the event loop, the peak
// resident memory and the resident memory after Viewer > Clear Active Viewer;
// for the peers their time and peak (GNU time's %M, where /usr/bin/time is
// installed); then the ratios ours/peer. Best of the rounds by total time;
// the peers, quick to run, at least three rounds. Every file is read from
// the page cache: one read of each before the first round.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/viewers/ViewerBenchTools.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextViewer.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/StallWatchdog.h"

extern char** environ;

namespace {

using namespace viewerbench;

// A valid archive of empty stored files, as a zip tool writes it, ZIP64 when
// the entries do not fit the end record's 16-bit counts. Written as it is
// made, so that a million entries never stand in memory twice.
bool writeZip(const QString& path, int entries)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const auto nameOf = [](int i) {
        return QStringLiteral("folder%1/document-%2.txt")
            .arg(i / 100, 4, 10, QLatin1Char('0'))
            .arg(i, 7, 10, QLatin1Char('0'))
            .toLatin1();
    };
    QList<quint32> offsets;
    offsets.reserve(entries);
    QByteArray block;
    quint64 written = 0;
    for (int i = 0; i < entries; ++i) {
        offsets << quint32(written + quint64(block.size()));
        AppendLocalEntry(block, nameOf(i));
        if (block.size() > (1 << 20)) {
            written += quint64(out.write(block));
            block.clear();
        }
    }
    written += quint64(out.write(block));
    block.clear();
    const quint64 centralStart = written;
    for (int i = 0; i < entries; ++i) {
        AppendCentralEntry(block, nameOf(i), offsets[i]);
        if (block.size() > (1 << 20)) {
            written += quint64(out.write(block));
            block.clear();
        }
    }
    written += quint64(out.write(block));
    block.clear();
    const quint64 centralSize = written - centralStart;
    const bool zip64 = entries > 0xFFFF;
    if (zip64) {
        const quint64 record = written;
        block += "PK\x06\x06";
        Put64(block, 44);
        Put16(block, 45);
        Put16(block, 45);
        Put32(block, 0);
        Put32(block, 0);
        Put64(block, quint64(entries));
        Put64(block, quint64(entries));
        Put64(block, centralSize);
        Put64(block, centralStart);
        block += "PK\x06\x07";
        Put32(block, 0);
        Put64(block, record);
        Put32(block, 1);
    }
    AppendEndRecord(
        block, zip64 ? 0xFFFF : quint32(entries), quint32(centralSize), quint32(centralStart));
    return out.write(block) == block.size() && out.flush();
}

// A log of lines of about 70 bytes; returns its line count, -1 on failure.
qint64 writeLog(const QString& path, qint64 bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    QByteArray block;
    qint64 written = 0;
    qint64 lines = 0;
    while (written < bytes) {
        block += LogLine(lines);
        ++lines;
        if (block.size() >= (1 << 20) || written + block.size() >= bytes) {
            if (written + block.size() > bytes) {
                block.truncate(bytes - written);
                block.back() = '\n';
            }
            if (out.write(block) != block.size())
                return -1;
            written += block.size();
            block.clear();
        }
    }
    return out.flush() ? lines : -1;
}

qint64 residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

struct Figures {
    qint64 firstMs = -1;
    qint64 totalMs = -1;
    qint64 stallMs = -1;
    qint64 peakMB = -1;
    qint64 clearedMB = -1;
    qint64 baseMB = -1;
    bool ok = false;
};

// The first paint of the box's visible area while it holds rows.
class FirstRows : public QObject {
public:
    explicit FirstRows(TextViewer* viewer)
        : m_viewer(viewer)
    {
    }
    qint64 at = -1;
    QElapsedTimer clock;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && at < 0 && m_viewer->shownLineCount() > 1)
            at = clock.elapsed();
        return false;
    }

private:
    TextViewer* m_viewer;
};

// In the child: one show, its figures on stdout.
int runChild(const QString& how, const QString& path, qint64 expectLines)
{
    Prompts::set(std::make_unique<RecordingPrompts>());
    RecordingPanelHost host;
    host.textBoxLimit = QString::number(QFile(path).size() + 1);
    QWidget window;
    window.resize(1000, 700);
    auto* panel = new fPanel(&host, &window);
    panel->setTag("1");
    panel->setbFtp(false);
    window.show();
    QCoreApplication::processEvents();
    panel->setGeometry(window.rect());
    panel->picViewer->setGeometry(0, 0, 800, 600);
    panel->picViewer->show();
    QCoreApplication::processEvents();

    Figures f;
    f.baseMB = residentMB();
    FirstRows first(panel->textViewer);
    panel->textViewer->boxViewport()->installEventFilter(&first);
    {
        StallWatchdog stalls(900000);
        first.clock.start();
        panel->ViewFile(path);
        while (panel->textViewer->loading() && first.clock.elapsed() < 900000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        f.totalMs = first.clock.elapsed();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        f.stallMs = stalls.longestMs();
    }
    f.firstMs = first.at < 0 ? f.totalMs : first.at;
    f.peakMB = PeakResidentMB();
    const qint64 lines = panel->textViewer->shownLineCount();
    f.ok = lines == expectLines;
    if (!f.ok)
        std::fprintf(stderr, "%s: %lld lines shown, %lld expected\n", qPrintable(how),
            static_cast<long long>(lines), static_cast<long long>(expectLines));
    panel->ViewerClearAll();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    f.clearedMB = residentMB();
    std::printf("%lld %lld %lld %lld %lld %lld %d\n", static_cast<long long>(f.firstMs),
        static_cast<long long>(f.totalMs), static_cast<long long>(f.stallMs),
        static_cast<long long>(f.peakMB), static_cast<long long>(f.clearedMB),
        static_cast<long long>(f.baseMB), f.ok ? 1 : 0);
    return 0;
}

Figures measure(const QString& how, const QString& path, qint64 expectLines)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--child"), how, QStringLiteral("--lines"), QString::number(expectLines),
            path });
    Figures f;
    if (!child.waitForFinished(1800000) || child.exitCode() != 0)
        return f;
    const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
    if (v.size() == 7) {
        f.firstMs = v[0].toLongLong();
        f.totalMs = v[1].toLongLong();
        f.stallMs = v[2].toLongLong();
        f.peakMB = v[3].toLongLong();
        f.clearedMB = v[4].toLongLong();
        f.baseMB = v[5].toLongLong();
        f.ok = v[6] == "1";
    }
    return f;
}

struct PeerRun {
    qint64 ms = -1;
    qint64 peakMB = -1;
    bool ok = false;
};

// A peer's whole process, its output to a file. Its peak comes from GNU
// time's %M: a child started straight from here would report this process's
// own peak as well (its memory before the exec counts), and time's short
// child does not.
PeerRun runPeer(const QStringList& args, const QString& outputPath)
{
    PeerRun run;
    const QString timeProgram = QStringLiteral("/usr/bin/time");
    const bool timed = QFileInfo(timeProgram).isExecutable();
    const QString peakPath = outputPath + QStringLiteral(".peak");
    QStringList all = args;
    if (timed)
        all = QStringList {
            timeProgram, QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakPath
        } + args;
    QList<QByteArray> bytes;
    for (const QString& a : all)
        bytes << a.toLocal8Bit();
    QList<char*> argv;
    for (QByteArray& b : bytes)
        argv << b.data();
    argv << nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = outputPath.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return run;
    run.ms = clock.elapsed();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (timed) {
        QFile peak(peakPath);
        if (peak.open(QIODevice::ReadOnly))
            run.peakMB = peak.readAll().trimmed().split('\n').last().toLongLong() / 1024;
    }
    return run;
}

PeerRun bestPeer(const QStringList& args, const QString& outputPath, int rounds)
{
    PeerRun best;
    for (int r = 0; r < qMax(rounds, 3); ++r) {
        const PeerRun run = runPeer(args, outputPath);
        if (run.ok && (best.ms < 0 || run.ms < best.ms))
            best = run;
    }
    return best;
}

Figures bestOurs(const QString& how, const QString& path, qint64 expectLines, int rounds)
{
    Figures best;
    for (int r = 0; r < rounds; ++r) {
        const Figures f = measure(how, path, expectLines);
        if (f.ok && (best.totalMs < 0 || f.totalMs < best.totalMs))
            best = f;
    }
    return best;
}

void printOurs(const char* label, const Figures& f)
{
    if (!f.ok) {
        std::printf("%-14s viewer: failed\n", label);
        return;
    }
    // The targets: first rows within 100 ms, no stall of 100 ms or more.
    std::printf("%-14s viewer: first rows %6lld ms, all %7lld ms, longest stall %6lld ms, peak "
                "%5lld MB (%lld at start), %5lld MB after clear%s%s\n",
        label, static_cast<long long>(f.firstMs), static_cast<long long>(f.totalMs),
        static_cast<long long>(f.stallMs), static_cast<long long>(f.peakMB),
        static_cast<long long>(f.baseMB), static_cast<long long>(f.clearedMB),
        f.firstMs > 100 ? " [first rows late]" : "", f.stallMs >= 100 ? " [stalled]" : "");
}

void printPeer(const char* label, const char* peer, const PeerRun& p, const Figures& ours)
{
    if (!p.ok) {
        std::printf("%-14s %s: failed or not installed\n", label, peer);
        return;
    }
    std::printf("%-14s %s: %7lld ms, peak %5lld MB", label, peer, static_cast<long long>(p.ms),
        static_cast<long long>(p.peakMB));
    if (ours.ok) {
        std::printf(
            " | ratio ours/peer: time %.2f", double(ours.totalMs) / double(qMax<qint64>(1, p.ms)));
        if (p.peakMB > 0)
            std::printf(" memory %.2f", double(ours.peakMB) / double(p.peakMB));
    }
    std::printf("\n");
}

void warmCache(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (f.read(block.data(), block.size()) > 0) { }
}

QList<qint64> numbers(const QString& list)
{
    QList<qint64> out;
    for (const QString& n : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << n.toLongLong();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({ "entries", "Archive sizes in entries.", "LIST", "1000,10000,100000,1000000" });
    cli.addOption({ "mib", "Text sizes in MiB.", "LIST", "1,10,100,1024" });
    cli.addOption({ "rounds", "Rounds of each measurement (best is kept).", "N", "2" });
    cli.addOption({ "only", "Only the listings or only the texts.", "listing|text" });
    cli.addOption({ "child", "One show in this process.", "how" });
    cli.addOption({ "lines", "Lines the show must give (with --child).", "N" });
    cli.addPositionalArgument("file", "The file, with --child.");
    cli.process(app);
    if (cli.isSet("child"))
        return runChild(cli.value("child"), cli.positionalArguments().value(0),
            cli.value("lines").toLongLong());

    const int rounds = qMax(1, cli.value("rounds").toInt());
    const QString only = cli.value("only");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString output = dir.filePath(QStringLiteral("peer.out"));
    std::printf("best of %d rounds; %ld processors\n", rounds, ::sysconf(_SC_NPROCESSORS_ONLN));

    if (only.isEmpty() || only == QLatin1String("listing")) {
        const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        for (const qint64 entries : numbers(cli.value("entries"))) {
            if (entries < 1 || entries > 5'000'000)
                continue;
            const QString path = dir.filePath(QStringLiteral("archive.zip"));
            if (!writeZip(path, int(entries))) {
                std::fprintf(stderr, "bench_large_views: cannot write the archive\n");
                return 1;
            }
            warmCache(path);
            const QByteArray label = QByteArray::number(entries) + " entries";
            // The header's two lines, one per entry and the empty one after the last.
            const Figures ours = bestOurs(QStringLiteral("listing"), path, entries + 3, rounds);
            printOurs(label.constData(), ours);
            if (unzip.isEmpty())
                std::printf(
                    "%-14s unzip -l: not installed (apt-get install unzip)\n", label.constData());
            else
                printPeer(label.constData(), "unzip -l",
                    bestPeer({ unzip, QStringLiteral("-l"), path }, output, rounds), ours);
            QFile::remove(path);
        }
    }

    if (only.isEmpty() || only == QLatin1String("text")) {
        const QString less = QStandardPaths::findExecutable(QStringLiteral("less"));
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        for (const qint64 mib : numbers(cli.value("mib"))) {
            if (mib < 1 || mib > 16384)
                continue;
            const QString path = dir.filePath(QStringLiteral("big.log"));
            const qint64 lines = writeLog(path, mib << 20);
            if (lines < 0) {
                std::fprintf(stderr, "bench_large_views: cannot write the text\n");
                return 1;
            }
            warmCache(path);
            const QByteArray label = QByteArray::number(mib) + " MiB text";
            // Every line, and the empty one after the last line end.
            const Figures ours = bestOurs(QStringLiteral("text"), path, lines + 1, rounds);
            printOurs(label.constData(), ours);
            printPeer(label.constData(), "wc -l",
                bestPeer({ QStringLiteral("wc"), QStringLiteral("-l"), path }, output, rounds),
                ours);
            if (less.isEmpty() || script.isEmpty()) {
                std::printf("%-14s less -N +G: less or script not installed\n", label.constData());
            } else {
                const QString command
                    = QStringLiteral("LESS= LESSOPEN= %1 -N -E +G %2").arg(less, path);
                printPeer(label.constData(), "less -N +G",
                    bestPeer(
                        { script, QStringLiteral("-qfc"), command, QStringLiteral("/dev/null") },
                        output, rounds),
                    ours);
            }
            QFile::remove(path);
        }
    }
    return 0;
}
