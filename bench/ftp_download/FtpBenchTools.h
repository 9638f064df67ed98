#pragma once
// What the FTP benchmarks share besides the engine: generated source files,
// byte comparison, the peer programs (curl, lftp) run as child processes, the
// loopback site in the registry and the printed numbers.

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

class FtpServerFixture;

namespace ftpbench {

// Fills `path` with `size` bytes of a fixed pseudo-random sequence (seeded by
// `seed`), so a byte that lands at the wrong offset shows in the comparison.
bool MakeSourceFile(const QString& path, qint64 size, quint64 seed, QString* error);

// True when both files have the same size and the same bytes; otherwise the
// first difference in *why.
bool FilesEqual(const QString& a, const QString& b, QString* why);

// Full path of a program on PATH, empty when there is none.
QString FindProgram(const QString& name);

// A password for this run only (the site lives in a temp registry).
QString RandomPassword();

// The site "Bench" on 127.0.0.1:port in the current registry, with the
// defaults a fresh installation seeds and these values of its own.
struct SiteSettings {
    quint16 port = 0;
    QString user;
    QString password;
    int maxWorkers = 1;
    bool passive = true;
};
inline const QString kBenchSite = QStringLiteral("Bench");
bool SeedSite(const SiteSettings& site, QString* error);

// Runs a peer program to its end (bounded), with HOME pointed at `home` so
// no rc file of the user changes what it does.
struct PeerRun {
    bool ok = false;
    int exitCode = -1;
    double wallSeconds = 0;
    QString out;
    QString error;
};
// `whileRunning`, when given, is called about every 50 ms until the program ends.
PeerRun RunPeer(const QString& program, const QStringList& args, const QString& home, int timeoutMs,
    const std::function<void()>& whileRunning = {});

// curl with "-w" giving its own phase times.
struct CurlTimes {
    bool ok = false;
    double pretransfer = 0; // just before RETR/STOR goes out
    double total = 0;
    double wall = 0;
    QString error;
};
CurlTimes RunCurl(const QString& curl, const QStringList& args, const QString& home, int timeoutMs,
    const std::function<void()>& whileRunning = {});

// Writes dirty pages back, so that one side's writes are not paid for by
// the side measured next.
void Settle();

// CPU seconds (user and system) used so far by this process, or by its
// children that have ended. Unlike wall time this barely moves with the
// machine's load.
double CpuSeconds(bool children);
// `rounds` rounds of both sides, which take turns going first so that neither
// always meets the other's after-effects (write-back, a warm cache). False at
// the first run that fails.
bool RunRoundsInTurn(
    int rounds, const std::function<bool(int)>& peer, const std::function<bool(int)>& engine);
// CPU seconds (user and system) another process has used so far; 0 when unknown.
double ProcessCpuSeconds(qint64 pid);
// CPU seconds used by the members of a process group (a server that forks a
// process per session, which may end unwaited for, its time lost to the
// leader's count): each member's time when last sampled, members that ended
// since included. Sample often while short-lived members run.
class GroupCpuWatch {
public:
    explicit GroupCpuWatch(qint64 pgid)
        : m_pgid(pgid)
    {
    }
    void sample();
    double seconds() const;

private:
    qint64 m_pgid;
    QHash<qint64, double> m_seen;
};

// 10^6 bytes per second.
double MBps(qint64 bytes, double seconds);

// "ratio <label>: 0.87 (target 0.80: met)"
void PrintRatio(const char* label, double ratio, double target);

// The event loop's longest stall: the largest gap between two ticks of a
// 1 ms timer, and the largest once the time the thread waited for a CPU is
// taken out (a busy machine delays the loop; the engine's own stalls remain).
struct Stall {
    double ms = 0;
    double ownMs = 0;
    // What ran longest in the engine's own longest stall: the event, its
    // receiver and the first log line it raised.
    QString cause;
    void add(const Stall& s)
    {
        ms = std::max(ms, s.ms);
        if (s.ownMs > ownMs) {
            ownMs = s.ownMs;
            cause = s.cause;
        }
    }
};
// Nanoseconds this thread has waited for a CPU while runnable (0 when the
// system does not tell).
qint64 ThreadCpuWaitNs();
// "longest event-loop stall ...: 61.0 ms, 12.3 ms of the engine's own (target ...: met)"
inline constexpr double kStallTargetMs = 16; // a frame
void PrintStall(const Stall& longest);

// Parses "--name N" (or "--name=N") from the arguments; `fallback` when absent.
// Sets *bad when the value is not a positive number.
qint64 NumberOption(const QStringList& args, const QString& name, qint64 fallback, bool* bad);
bool FlagOption(const QStringList& args, const QString& name);
// "--name WORD" (or "--name=WORD"); `fallback` when absent. Sets *bad when
// the value is none of `choices`.
QString ChoiceOption(const QStringList& args, const QString& name, const QStringList& choices,
    const QString& fallback, bool* bad);
// The first argument that is none of these options (empty when all are known).
QString UnknownOption(const QStringList& args, const QStringList& valued, const QStringList& flags);

// Whether the test FTP server can run here (Debian's python3 with pyftpdlib).
bool HaveTestServer(QString* why);

// Prints a line on stdout at once (the runs are long; show progress).
void Say(const QString& line);

// The peer program's path when it and the test server can run here; else
// empty, after saying why nothing is measured.
QString FindPeerAndServer(const QString& bench, const QString& peer);

// Starts the test server on `root` with the user "bench" and a password of
// this run, and seeds the site "Bench" for it. Returns the site's
// ftp://user:password@127.0.0.1:port/ address, empty after saying why not.
QString StartBenchSite(FtpServerFixture& server, const QString& root, int maxWorkers, bool passive);

} // namespace ftpbench
