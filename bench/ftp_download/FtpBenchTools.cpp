/*
 * Supplies what the FTP benchmarks share: test data, site settings, timed runs of other programs,
 * CPU accounting, option parsing and printed results. A benchmark first finds its peer program and
 * the test server, then starts the server, which also stores the site's settings and yields a URL
 * for the peer. RunPeer() is the base for running outside programs; RunCurl() and the server check
 * are built on it. CPU figures come from getrusage() and from Linux's /proc. Most failures are
 * returned as false or an empty text together with a message, so a caller can stop without further
 * checks.
 */
#include "bench/ftp_download/FtpBenchTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "ftpengine/SkelvoTypes.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsStore.h"
#include "tests/support/FtpServerFixture.h"

namespace ftpbench {

namespace {
// 4 MiB, the unit for writing and comparing files. It must stay a multiple of 8, because
// MakeSourceFile() fills it with 64-bit words.
constexpr qint64 kChunk = 4 << 20;

const QString kSkelvoDefaultKey = QStringLiteral("Software\\Bellwick\\Skelvo\\Default");
// Ends in a separator because the site's name is appended directly.
const QString kSitesKey = QStringLiteral("Software\\Bellwick\\Skelvo\\Ftp Settings\\");
} // namespace

// The content depends only on the seed and the size, so a file can be made again. The generator's
// state carries over from chunk to chunk, so the chunks differ. A size of 0 gives an empty file.
bool MakeSourceFile(const QString& path, qint64 size, quint64 seed, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    std::vector<quint64> words(size_t(kChunk / 8));
    // Xorshift never leaves zero, so the lowest bit is forced on. Seeds 6 and 7 therefore both
    // start from 7.
    quint64 x = seed | 1;
    for (qint64 done = 0; done < size;) {
        for (quint64& w : words) { // xorshift64: fast and never all zero
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        // The last chunk is cut to fit: 5 MiB is written as 4 MiB and then 1 MiB.
        const qint64 n = qMin(kChunk, size - done);
        if (file.write(reinterpret_cast<const char*>(words.data()), n) != n) {
            *error = path + QStringLiteral(": ") + file.errorString();
            return false;
        }
        done += n;
    }
    // Buffered data may fail only when it reaches the disk, and the destructor could not report
    // that.
    if (!file.flush()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// `why` is set only when the result is false, which covers unreadable files as well as different
// ones.
bool FilesEqual(const QString& a, const QString& b, QString* why)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly)) {
        *why = a + QStringLiteral(": ") + fa.errorString();
        return false;
    }
    if (!fb.open(QIODevice::ReadOnly)) {
        *why = b + QStringLiteral(": ") + fb.errorString();
        return false;
    }
    if (fa.size() != fb.size()) {
        *why = QStringLiteral("sizes differ: %1 and %2").arg(fa.size()).arg(fb.size());
        return false;
    }
    QByteArray ba(kChunk, Qt::Uninitialized);
    QByteArray bb(kChunk, Qt::Uninitialized);
    for (qint64 pos = 0; pos < fa.size();) {
        const qint64 na = fa.read(ba.data(), kChunk);
        const qint64 nb = fb.read(bb.data(), kChunk);
        // The sizes matched, so a short or uneven read means that a file changed or could not be
        // read.
        if (na <= 0 || na != nb) {
            *why = QStringLiteral("read failed at byte %1").arg(pos);
            return false;
        }
        if (memcmp(ba.constData(), bb.constData(), size_t(na)) != 0) {
            qint64 i = 0;
            // Needs no bound, as memcmp() has just shown that a differing byte lies within this
            // chunk.
            while (ba[i] == bb[i])
                ++i;
            *why = QStringLiteral("first difference at byte %1").arg(pos + i);
            return false;
        }
        pos += na;
    }
    return true;
}

// Searches the PATH and returns an empty text when the program is not found, which
// FindPeerAndServer() relies on.
QString FindProgram(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// Letters and digits only, so the password can stand in the URL of StartBenchSite() without
// escaping. Look-alikes such as l, I, O, 0 and 1 are left out.
QString RandomPassword()
{
    static const char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 20; ++i)
        out += QLatin1Char(
            kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))]);
    return out;
}

// Both protected values are prepared before the first write, so a missing key leaves the settings
// untouched. A failed write stops at once and keeps what was already written.
bool SeedSite(const SiteSettings& site, QString* error)
{
    bool ownOk = false;
    const QString password = platform::ProtectText(site.password, &ownOk);
    // The default site as a fresh FTP panel seeds it.
    bool defaultsOk = false;
    const QList<std::pair<QString, QString>> defaults = SiteSettingDefaults(&defaultsOk);
    if (!ownOk || !defaultsOk) {
        *error = QStringLiteral("no key for protecting the site password");
        return false;
    }
    const QString key = kSitesKey + kBenchSite;
    // The entry with the empty name is the key's default value and holds the host address.
    const QList<QPair<QString, QString>> own = {
        { QString(), QStringLiteral("127.0.0.1") },
        { SiteSettingName(SlotPort), QString::number(site.port) },
        { SiteSettingName(SlotUser), site.user },
        { SiteSettingName(SlotPassword), password },
        { SiteSettingName(SlotMaxWorkers), QString::number(site.maxWorkers) },
        { SiteSettingName(SlotPasvMode), site.passive ? QStringLiteral("1") : QStringLiteral("0") },
    };
    for (const auto& [name, value] : defaults) {
        if (RegWriteValue(HKEY_CURRENT_USER, kSkelvoDefaultKey, name, value, false) != 0) {
            *error = QStringLiteral("cannot write the default site (") + name + QLatin1Char(')');
            return false;
        }
    }
    for (const auto& [name, value] : own) {
        if (RegWriteValue(HKEY_CURRENT_USER, key, name, value, false) != 0) {
            *error = QStringLiteral("cannot write the bench site (") + name + QLatin1Char(')');
            return false;
        }
    }
    return true;
}

// Blocks until the program ends or the time is up. The measured time includes starting the
// process, and a non-zero exit code or a crash counts as failure.
PeerRun RunPeer(const QString& program, const QStringList& args, const QString& home, int timeoutMs,
    const std::function<void()>& whileRunning)
{
    PeerRun run;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A home folder of its own keeps the user's personal configuration from changing the result.
    env.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        run.error = program + QStringLiteral(" did not start: ") + process.errorString();
        return run;
    }
    bool finished = false;
    if (whileRunning) {
        while (!finished && clock.elapsed() < timeoutMs) {
            whileRunning();
            // Waits in slices of at most 50 ms so that the callback runs regularly: with 900 ms
            // left it waits 50, with 20 ms left it waits 20. The lower limit of 1 matters because
            // a negative timeout would wait forever.
            finished = process.waitForFinished(
                int(std::clamp<qint64>(timeoutMs - clock.elapsed(), 1, 50)));
        }
    } else {
        finished = process.waitForFinished(timeoutMs);
    }
    if (!finished) {
        process.kill();
        // Waiting after the kill collects the process before QProcess is destroyed.
        process.waitForFinished(5000);
        run.error = program + QStringLiteral(" did not finish in %1 s").arg(timeoutMs / 1000);
        return run;
    }
    run.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    run.ok = process.exitStatus() == QProcess::NormalExit && run.exitCode == 0;
    if (!run.ok)
        run.error = program + QStringLiteral(" failed (exit %1): ").arg(run.exitCode) + err;
    return run;
}

// The two times are read from standard output, so `args` must send downloaded data elsewhere.
CurlTimes RunCurl(const QString& curl, const QStringList& args, const QString& home, int timeoutMs,
    const std::function<void()>& whileRunning)
{
    CurlTimes times;
    // -q first: no .curlrc of anybody's.
    QStringList all { QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("-S"),
        QStringLiteral("-w"), QStringLiteral("%{time_pretransfer} %{time_total}\n") };
    all << args;
    const PeerRun run = RunPeer(curl, all, home, timeoutMs, whileRunning);
    times.wall = run.wallSeconds;
    if (!run.ok) {
        times.error = run.error;
        return times;
    }
    const QStringList fields = run.out.trimmed().split(QLatin1Char(' '));
    bool ok1 = false;
    bool ok2 = false;
    // An output such as "0.012 1.534" gives exactly two fields; anything else leaves both flags
    // false and ends in the error below.
    if (fields.size() == 2) {
        // curl writes its times with a decimal point whatever the locale.
        times.pretransfer
            = QString(fields[0]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok1);
        times.total = QString(fields[1]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok2);
    }
    if (!ok1 || !ok2) {
        times.error = QStringLiteral("cannot read curl's times: ") + run.out;
        return times;
    }
    times.ok = true;
    return times;
}

// Writes out cached file data, so that one run's pending disk writes do not burden the next.
void Settle()
{
    ::sync();
}

// User and system time together. For children, only those that have ended and been waited for are
// counted.
double CpuSeconds(bool children)
{
    rusage usage {};
    if (getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds
        = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Swaps the order every round, so that neither side always gains from going second: three rounds
// run peer-engine, engine-peer, peer-engine. The first failure ends the whole series.
bool RunRoundsInTurn(
    int rounds, const std::function<bool(int)>& peer, const std::function<bool(int)>& engine)
{
    for (int round = 1; round <= rounds; ++round) {
        const bool ok
            = round % 2 == 1 ? peer(round) && engine(round) : engine(round) && peer(round);
        if (!ok)
            return false;
    }
    return true;
}

namespace {
// The fields of /proc/<pid>/stat after the command's closing parenthesis
// (the state is the first); empty when the process is gone.
QList<QByteArray> StatFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.read(4096);
    // The command may itself hold spaces and parentheses, so the last one is the reliable mark.
    // "42 (a) b) S 1 42" yields the fields S, 1 and 42.
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 ? QList<QByteArray>() : text.mid(paren + 2).split(' ');
}

// Sums the fields from `first` to `last`, both included, and converts clock ticks to seconds: 250
// ticks at 100 per second are 2.5. Too few fields, as for a process that is gone, give 0.
double Ticks(const QList<QByteArray>& fields, int first, int last)
{
    if (fields.size() <= last)
        return 0;
    qint64 sum = 0;
    for (int i = first; i <= last; ++i)
        sum += fields[i].toLongLong();
    return double(sum) / double(sysconf(_SC_CLK_TCK));
}
} // namespace

// Gives 0 once the process has gone, so it has to be read while the process lives.
double ProcessCpuSeconds(qint64 pid)
{
    // utime is the 12th field after the parenthesis, stime the 13th.
    return Ticks(StatFields(pid), 11, 12);
}

// Meant to be called repeatedly while the group runs. The highest value for each process is kept,
// so one that has ended still counts, though only up to its last sample.
void GroupCpuWatch::sample()
{
    if (m_pgid <= 0)
        return;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // /proc also holds entries that are not processes; only the numeric names are.
        if (!ok)
            continue;
        const QList<QByteArray> fields = StatFields(pid);
        // The group is the 3rd field after the parenthesis.
        if (fields.size() > 12 && fields[2].toLongLong() == m_pgid)
            m_seen[pid] = std::max(m_seen.value(pid), Ticks(fields, 11, 12));
    }
}

double GroupCpuWatch::seconds() const
{
    double sum = 0;
    for (const double s : m_seen)
        sum += s;
    return sum;
}

// Uses decimal megabytes: 50,000,000 bytes in 2 s are 25. A time of zero gives 0 instead of a
// division by zero.
double MBps(qint64 bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / seconds / 1e6 : 0;
}

// Higher is better here, and a ratio equal to the target counts as met.
void PrintRatio(const char* label, double ratio, double target)
{
    std::printf("ratio %s: %.3f (target %.2f: %s)\n", label, ratio, target,
        ratio >= target ? "met" : "not met");
    std::fflush(stdout);
}

// Returns a running total, so callers subtract two readings. The file is opened once and stays
// tied to the thread that made the first call. When it cannot be read the result is 0, and a stall
// then counts wholly as the engine's own.
qint64 ThreadCpuWaitNs()
{
    // "time on a CPU, time waiting for one, time slices", in nanoseconds.
    static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96];
    // Reading at offset 0 fetches fresh figures each time without reopening the file.
    const ssize_t n = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (n <= 0)
        return 0;
    text[n] = 0;
    char* rest = nullptr;
    // The first number is parsed only to move `rest` to the second: "8123456 4500 77" gives 4500.
    std::strtoll(text, &rest, 10);
    return std::strtoll(rest, nullptr, 10);
}

// The verdict uses only the engine's own share, so a busy machine alone does not miss the target.
void PrintStall(const Stall& longest)
{
    std::printf("longest event-loop stall during the engine's runs: %.1f ms, %.1f ms of it the "
                "engine's own, the rest waiting for a CPU (target under %.0f ms: %s)\n",
        longest.ms, longest.ownMs, kStallTargetMs,
        longest.ownMs < kStallTargetMs ? "met" : "not met");
    if (!longest.cause.isEmpty())
        std::printf("  its cause: %s\n", qPrintable(longest.cause));
    std::fflush(stdout);
}

namespace {

// The first value given to --name, as "--name value" or "--name=value".
std::optional<QString> OptionText(const QStringList& args, const QString& name)
{
    const QString flag = QStringLiteral("--") + name;
    for (qsizetype i = 1; i < args.size(); ++i) {
        // A flag in last place has no value and is treated as not given.
        if (args[i] == flag && i + 1 < args.size())
            return args[i + 1];
        // The equals sign is part of the match, so --size does not pick up --sizes=3.
        if (args[i].startsWith(flag + QLatin1Char('=')))
            return args[i].mid(flag.size() + 1);
    }
    return std::nullopt;
}

} // namespace

// `bad` is only ever set to true, so one variable, false at the start, can gather the result of
// several options. Zero and negative numbers are refused too.
qint64 NumberOption(const QStringList& args, const QString& name, qint64 fallback, bool* bad)
{
    const std::optional<QString> text = OptionText(args, name);
    if (!text)
        return fallback;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok || value <= 0) {
        *bad = true;
        return fallback;
    }
    return value;
}

// Returns the first argument that is not understood, or an empty text when all are. Words without
// leading dashes count as unknown, unless they are the value of an option.
QString UnknownOption(const QStringList& args, const QStringList& valued, const QStringList& flags)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString name = a.startsWith(QLatin1String("--"))
            ? a.mid(2).section(QLatin1Char('='), 0, 0)
            : QString();
        // A plain flag takes no value, so --log=1 is not accepted as the flag --log.
        if (flags.contains(name) && !a.contains(QLatin1Char('=')))
            continue;
        if (valued.contains(name)) {
            if (!a.contains(QLatin1Char('=')))
                ++i; // its value
            // If the value is missing, the index now lies past the end and the option itself is
            // reported; `a` still refers to it.
            if (i < args.size())
                continue;
        }
        return a;
    }
    return QString();
}

// Actually importing the module proves that this very interpreter can load it, which a look for
// installed files would not.
bool HaveTestServer(QString* why)
{
    const QString python = FtpServerFixture::pythonPath();
    if (!QFileInfo(python).isExecutable()) {
        *why = python + QStringLiteral(" is missing");
        return false;
    }
    const PeerRun run = RunPeer(python,
        { QStringLiteral("-c"), QStringLiteral("import pyftpdlib") }, QDir::tempPath(), 20000);
    if (!run.ok) {
        *why = QStringLiteral("pyftpdlib is missing for ") + python;
        return false;
    }
    return true;
}

// Matches the whole argument only, in line with how UnknownOption() treats flags.
bool FlagOption(const QStringList& args, const QString& name)
{
    return args.contains(QStringLiteral("--") + name);
}

// Like NumberOption(), it gives the fallback both for an absent option and for a wrong one; only
// `bad` tells them apart.
QString ChoiceOption(const QStringList& args, const QString& name, const QStringList& choices,
    const QString& fallback, bool* bad)
{
    const std::optional<QString> text = OptionText(args, name);
    if (!text)
        return fallback;
    if (!choices.contains(*text)) {
        *bad = true;
        return fallback;
    }
    return *text;
}

void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// An empty result means that nothing can be measured; the reason has already been printed, so the
// caller need only leave.
QString FindPeerAndServer(const QString& bench, const QString& peer)
{
    const QString program = FindProgram(peer);
    if (program.isEmpty()) {
        Say(bench + QStringLiteral(": ") + peer
            + QStringLiteral(" is not installed, nothing measured (apt-get install ") + peer
            + QStringLiteral("; see bench/README.md)"));
        return {};
    }
    QString missing;
    if (!HaveTestServer(&missing)) {
        Say(bench + QStringLiteral(": the test FTP server cannot run (") + missing
            + QStringLiteral("), nothing measured (apt-get install python3-pyftpdlib)"));
        return {};
    }
    return program;
}

// The order matters: the user is added before the server starts, and the settings are written
// afterwards because they need its port. The password is new for each call and shared by the
// server, the stored site and the returned URL.
QString StartBenchSite(FtpServerFixture& server, const QString& root, int maxWorkers, bool passive)
{
    server.setRoot(root);
    const QString password = RandomPassword();
    server.addUser(QStringLiteral("bench"), password);
    if (!server.start()) {
        Say(QStringLiteral("the test FTP server did not start: ") + server.errorText());
        return {};
    }
    QString error;
    if (!SeedSite(
            { server.port(), QStringLiteral("bench"), password, maxWorkers, passive }, &error)) {
        Say(error);
        return {};
    }
    return QStringLiteral("ftp://bench:%1@127.0.0.1:%2/").arg(password).arg(server.port());
}

} // namespace ftpbench
