/*
 * Runs a real FTP server as a child process for a test: either a Python script with switches for
 * odd behaviour, or pure-ftpd with virtual users. The setters only collect settings, which start()
 * turns into a command line, so they have to be called before it. start() ends any earlier server,
 * clears its traces and passes on to the starter for the kind, which sets m_port only when the
 * server has reported or greeted. stop() keeps the error output, and the transcript file stays
 * until the next start(), so both can be read after the server is gone.
 */
#include "tests/support/FtpServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <crypt.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kPureFtpd = QStringLiteral("/usr/sbin/pure-ftpd");
const QString kPurePw = QStringLiteral("/usr/bin/pure-pw");
// pure-ftpd refuses root as a virtual user; the served tree goes to this one.
constexpr uid_t kPureUid = 65534; // nobody
constexpr gid_t kPureGid = 65534; // nogroup

// The processes of the group that still run (one that has ended but is not
// reaped yet no longer holds its sockets).
QList<pid_t> groupMembers(pid_t group)
{
    QList<pid_t> members;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // A process can end between the listing and this open, and some entries of /proc are no
        // processes; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.read(4096);
        // "pid (name) state ppid pgrp ...": the name may hold blanks and ")".
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // For "412 (pure-ftpd) S 1 400 ..." the split begins after the last ")" and its blank, so
        // fields[0] is "S", fields[1] the parent 1 and fields[2] the group 400. Z and X mark
        // processes that have ended.
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z" && fields[0] != "X")
            members.append(pid_t(pid.toInt()));
    }
    return members;
}

bool groupRuns(pid_t group)
{
    return !groupMembers(group).isEmpty();
}

} // namespace

FtpServerFixture::FtpServerFixture(Kind kind)
    : m_kind(kind)
{
    m_root = m_dir.path() + QStringLiteral("/root");
    QDir().mkpath(m_root);
    // Beside the served folder and not in it, so that it appears in no listing.
    m_transcriptPath = m_dir.path() + QStringLiteral("/transcript.txt");
}

// Stops the server here in the body, while the members it relies on still exist.
FtpServerFixture::~FtpServerFixture()
{
    stop();
}

QString FtpServerFixture::scriptPath()
{
    // The build has to define this macro as the script's path.
    return QStringLiteral(CORVANE_FTPSERVER_SCRIPT);
}

// The system's Python: it holds Debian's pyftpdlib, whatever python3 is on PATH.
QString FtpServerFixture::pythonPath()
{
    return QStringLiteral("/usr/bin/python3");
}

// Replaces the default folder made by the constructor. The new one is not created here.
void FtpServerFixture::setRoot(const QString& folder)
{
    m_root = folder;
}

// Users add up over calls. ftpserver.py gets them as "user:password" arguments, pure-ftpd as
// hashed lines of a password file.
void FtpServerFixture::addUser(const QString& user, const QString& password)
{
    m_users.append({ user, password });
}

// False adds nothing and takes back nothing: a switch once added stays for each later start(). The
// other on/off setters that write to m_args work the same way. Any entry in m_args makes pure-ftpd
// refuse to start.
void FtpServerFixture::setAnonymous(bool on)
{
    if (on)
        m_args << QStringLiteral("--anonymous");
}

// A flag and not a switch, so it can be turned off again. It matters only for ftpserver.py, needs
// root, and makes start() change the owner of the served tree.
void FtpServerFixture::setServeAsNobody(bool on)
{
    m_asNobody = on;
}

void FtpServerFixture::setDosListing(bool on)
{
    if (on)
        m_args << QStringLiteral("--dos-listing");
}

// Kept as a number, because the two servers take it in different units. Zero or less means no
// limit.
void FtpServerFixture::setThrottle(qint64 bytesPerSecond)
{
    m_throttle = bytesPerSecond;
}

void FtpServerFixture::setIdleTimeout(int seconds)
{
    m_args << QStringLiteral("--idle-timeout") << QString::number(seconds);
}

void FtpServerFixture::setDropDataAfter(qint64 bytes)
{
    m_args << QStringLiteral("--drop-data-after") << QString::number(bytes);
}

void FtpServerFixture::setSplitReplies(bool on)
{
    if (on)
        m_args << QStringLiteral("--split-replies");
}

void FtpServerFixture::setRefusePort(bool on, int code)
{
    if (on)
        m_args << QStringLiteral("--refuse-port") << QString::number(code);
}

void FtpServerFixture::setRefusePasv(int code)
{
    m_args << QStringLiteral("--refuse-pasv") << QString::number(code);
}

void FtpServerFixture::setResetOn(const QString& verb)
{
    m_args << QStringLiteral("--reset-on") << verb;
}

void FtpServerFixture::setCloseOn(const QString& verb)
{
    m_args << QStringLiteral("--close-on") << verb;
}

void FtpServerFixture::setRefuseRest(bool on)
{
    if (on)
        m_args << QStringLiteral("--refuse-rest");
}

void FtpServerFixture::setSilentGreeting(bool on)
{
    if (on)
        m_args << QStringLiteral("--silent-greeting");
}

void FtpServerFixture::setSilentAfterGreeting(bool on)
{
    if (on)
        m_args << QStringLiteral("--silent-after-greeting");
}

void FtpServerFixture::setEndlessGreeting(bool on)
{
    if (on)
        m_args << QStringLiteral("--endless-greeting");
}

void FtpServerFixture::setLongGreeting(qint64 bytes)
{
    m_args << QStringLiteral("--long-greeting") << QString::number(bytes);
}

void FtpServerFixture::setPasvReply(const QString& text)
{
    m_args << QStringLiteral("--pasv-reply") << text;
}

void FtpServerFixture::setSizeReply(const QString& text)
{
    m_args << QStringLiteral("--size-reply") << text;
}

void FtpServerFixture::setCloseInside226(bool on)
{
    if (on)
        m_args << QStringLiteral("--close-in-226");
}

// Both switches are always passed together, the verb with its delay.
void FtpServerFixture::setStalledReply(const QString& verb, double seconds)
{
    m_args << QStringLiteral("--stall") << verb << QStringLiteral("--stall-seconds")
           << QString::number(seconds);
}

// May be called repeatedly; the lines are passed in the order of the calls, with their escapes
// left as they are.
void FtpServerFixture::addListLine(const QString& escapedLine)
{
    m_args << QStringLiteral("--list-line") << escapedLine;
}

void FtpServerFixture::setLongListLine(qint64 bytes)
{
    m_args << QStringLiteral("--long-list-line") << QString::number(bytes);
}

void FtpServerFixture::setDieInList(qint64 bytes)
{
    m_args << QStringLiteral("--die-in-list") << QString::number(bytes);
}

void FtpServerFixture::setMarkOnConnect(bool on)
{
    if (on)
        m_args << QStringLiteral("--mark-on-connect");
}

void FtpServerFixture::setChaos(int seed, double rate)
{
    m_args << QStringLiteral("--chaos") << QString::number(seed) << QStringLiteral("--chaos-rate")
           << QString::number(rate);
}

// Passes switches on unchanged, for those without a setter of their own.
void FtpServerFixture::addArguments(const QStringList& extra)
{
    m_args << extra;
}

// Returns the reason why this kind cannot run here, or an empty string if nothing speaks against
// it. For ftpserver.py nothing is checked, so a missing Python shows only when start() fails.
QString FtpServerFixture::unavailable(Kind kind)
{
    if (kind != PureFtpd)
        return {};
    if (!QFile::exists(kPureFtpd) || !QFile::exists(kPurePw))
        return QStringLiteral("pure-ftpd is not installed (scripts/deps.sh installs it)");
    if (::geteuid() != 0)
        return QStringLiteral("pure-ftpd serves its virtual users only when started as root");
    return {};
}

bool FtpServerFixture::start(int timeoutMs)
{
    // Comes before the clearing, because stop() appends the old server's last error output to
    // m_stderr.
    stop();
    m_error.clear();
    m_stderr.clear();
    m_port = 0;
    // Otherwise waitForTranscriptLine() could be met by a line of the previous run.
    QFile::remove(m_transcriptPath);
    return m_kind == PureFtpd ? startPureFtpd(timeoutMs) : startPyftpdlib(timeoutMs);
}

// Starts the script and waits for its first line of output, which must name the port: "READY
// 40321" sets m_port to 40321. The script picks the port itself, so none has to be probed
// beforehand.
bool FtpServerFixture::startPyftpdlib(int timeoutMs)
{
    m_process = std::make_unique<QProcess>();
    QStringList args { scriptPath(), QStringLiteral("--root"), m_root,
        QStringLiteral("--transcript"), m_transcriptPath };
    for (const auto& [user, password] : m_users)
        args << QStringLiteral("--user") << user + QLatin1Char(':') + password;
    if (m_throttle > 0)
        args << QStringLiteral("--throttle") << QString::number(m_throttle);
    if (m_asNobody) {
        if (::geteuid() != 0) {
            m_error = QStringLiteral("ftpserver.py serves as nobody only when started as root");
            return false;
        }
        // Nobody passes through the fixture's own folder to the default root.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0711);
        if (!handOverTree(&m_error))
            return false;
        args << QStringLiteral("--as-user") << QStringLiteral("%1:%2").arg(kPureUid).arg(kPureGid);
    }
    args << m_args;
    m_process->start(pythonPath(), args);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("ftpserver.py did not start: ") + m_process->errorString();
        stop();
        return false;
    }

    // A fresh allowance after the wait for the process, so a slow start can take nearly twice
    // timeoutMs in all.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (!deadline.hasExpired()) {
        if (m_process->state() == QProcess::NotRunning)
            break;
        // Waits in slices of at most 200 ms, so that the end of the process and the deadline are
        // both noticed soon.
        m_process->waitForReadyRead(int(qMin<qint64>(200, deadline.remainingTime())));
        out += m_process->readAllStandardOutput();
        const qsizetype lf = out.indexOf('\n');
        // Half a line stays in out and is completed by a later read.
        if (lf < 0)
            continue;
        const QByteArray line = out.left(lf).trimmed();
        if (line.startsWith("READY ")) {
            bool ok = false;
            const uint port = line.mid(6).toUInt(&ok);
            if (ok && port > 0 && port <= 65535) {
                m_port = quint16(port);
                return true;
            }
        }
        // Only the first line counts. Other text, or a port that is no number or out of range such
        // as 0 or 70000, fails at once without waiting for the deadline.
        m_error = QStringLiteral("unexpected output of ftpserver.py: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    m_error = QStringLiteral("ftpserver.py gave no READY line: ")
        + QString::fromUtf8(out + serverLog());
    stop();
    return false;
}

// Writes the users to a text file and has pure-pw compile it to pureftpd.pdb, the database
// startPureFtpd() names on the command line. With no users the file is empty.
bool FtpServerFixture::writePureDb(QString* error) const
{
    // A SHA-512 crypt hash: pure-pw's own default (argon2) costs seconds per
    // login on a loaded machine, and a pool logs in up to seven times.
    QFile passwd(m_dir.filePath(QStringLiteral("pureftpd.passwd")));
    if (!passwd.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = passwd.errorString();
        return false;
    }
    // For pure-ftpd, "/./" marks where the user's root ends: the session is locked into the part
    // before it.
    const QString home = QDir(m_root).absolutePath() + QStringLiteral("/./");
    for (const auto& [user, password] : m_users) {
        // The file's fields are split at ":" and its lines at line ends.
        if (user.contains(QLatin1Char(':')) || user.contains(QLatin1Char('\n'))) {
            *error = QStringLiteral("pure-ftpd takes no user name with \":\" or a line end");
            return false;
        }
        // "$6$" selects SHA-512, and 16 is the longest salt it uses.
        QByteArray salt = "$6$";
        for (int i = 0; i < 16; ++i)
            salt += "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)];
        // The hash returned by crypt_r lies inside this buffer, so it has to be written out before
        // the loop turn ends.
        crypt_data data {};
        const char* hash = crypt_r(password.toUtf8().constData(), salt.constData(), &data);
        // Failure shows either as null or as a string that begins with "*", depending on the
        // library, so both are caught.
        if (!hash || hash[0] != '$') {
            *error = QStringLiteral("crypt_r gave no SHA-512 hash");
            return false;
        }
        // Name, hash, uid, gid, an empty comment, then the home folder, as in
        // "ann:$6$...:65534:65534::/tmp/t/root/./" followed by fields left empty.
        passwd.write(user.toUtf8() + ':' + hash + ':' + QByteArray::number(kPureUid) + ':'
            + QByteArray::number(kPureGid) + "::" + QFile::encodeName(home) + "::::::::::::\n");
    }
    // Closing writes out what is still buffered; pure-pw would otherwise read a file cut short.
    passwd.close();
    QProcess mkdb;
    mkdb.start(kPurePw,
        { QStringLiteral("mkdb"), m_dir.filePath(QStringLiteral("pureftpd.pdb")),
            QStringLiteral("-f"), passwd.fileName() });
    // After a time-out mkdb is still running; the destructor of QProcess kills it on return.
    if (!mkdb.waitForFinished(30000) || mkdb.exitStatus() != QProcess::NormalExit
        || mkdb.exitCode() != 0) {
        *error = QStringLiteral("pure-pw mkdb failed: ")
            + QString::fromLocal8Bit(mkdb.readAllStandardError());
        return false;
    }
    return true;
}

// Gives the served folder and everything below it to nobody, which takes root. Where no server
// runs as nobody it does nothing and returns true. Files added later keep their owner until it is
// called again. error may be null.
bool FtpServerFixture::handOverTree(QString* error) const
{
    if (m_kind != PureFtpd && !m_asNobody)
        return true;
    QString ignored;
    if (!error)
        error = &ignored;
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(m_root).toStdString());
    std::error_code ec;
    // lchown changes a symbolic link itself and not its target, so files outside the tree that a
    // link points to keep their owner.
    if (::lchown(root.c_str(), kPureUid, kPureGid) != 0) {
        *error = QStringLiteral("cannot hand the served folder to nobody: ") + m_root;
        return false;
    }
    // The iterator reports through ec and does not throw. An error ends the loop like the last
    // entry does, so ec has to be looked at afterwards. Links to folders are not followed.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (::lchown(it->path().c_str(), kPureUid, kPureGid) != 0) {
            *error
                = QStringLiteral("cannot hand to nobody: ") + QFile::decodeName(it->path().c_str());
            return false;
        }
    }
    if (ec)
        *error = QString::fromStdString(ec.message());
    return !ec;
}

// Starts pure-ftpd on a probed port and takes it as ready once it sends a 220 greeting, as it
// prints no port of its own to wait for.
bool FtpServerFixture::startPureFtpd(int timeoutMs)
{
    m_error = unavailable(PureFtpd);
    if (!m_error.isEmpty())
        return false;
    // Refused and not ignored: a test that asks for odd behaviour would otherwise run against a
    // server that behaves normally.
    if (!m_args.isEmpty()) {
        m_error = QStringLiteral("only ftpserver.py has these switches: ") + m_args.join(' ');
        return false;
    }
    if (!writePureDb(&m_error) || !handOverTree(&m_error))
        return false;
    // Begins after the database is built, so the time for hashing the passwords is not taken from
    // the server's.
    const QDeadlineTimer deadline(timeoutMs);
    // The port is free when probed, but another process may take it first:
    // the server then ends at once, and a new port is tried.
    for (int attempt = 0; attempt < 5 && !deadline.hasExpired(); ++attempt) {
        const quint16 port = unusedPort();
        // A passive range of its own, below the system's ephemeral ports.
        const int low = 20000 + int(QRandomGenerator::global()->bounded(120)) * 100;
        QStringList args { QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(port),
            QStringLiteral("-l"),
            QStringLiteral("puredb:") + m_dir.filePath(QStringLiteral("pureftpd.pdb")),
            QStringLiteral("-p"), QStringLiteral("%1:%2").arg(low).arg(low + 99),
            QStringLiteral("-P"), QStringLiteral("127.0.0.1"), QStringLiteral("-E"),
            QStringLiteral("-H"), QStringLiteral("-f"), QStringLiteral("none"),
            QStringLiteral("-c"), QStringLiteral("50"), QStringLiteral("-C"),
            QStringLiteral("50") };
        if (m_throttle > 0) {
            // pure-ftpd takes KiB per second: 65536 becomes 64. Anything below 1024 would divide
            // to 0, so it is raised to 1.
            const QString kib = QString::number(qMax<qint64>(1, m_throttle / 1024));
            args << QStringLiteral("-T") << kib + QLatin1Char(':') + kib;
        }
        m_process = std::make_unique<QProcess>();
        // A group of its own: its sessions are processes of their own, and
        // stop() ends them with it.
        m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
        // The modifier runs in the child before the program is loaded, so it has to be set before
        // this call.
        m_process->start(kPureFtpd, args);
        if (!m_process->waitForStarted(int(qMax<qint64>(1, deadline.remainingTime())))) {
            m_error = QStringLiteral("pure-ftpd did not start: ") + m_process->errorString();
            stop();
            return false;
        }
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200)) {
                QByteArray greeting;
                // A greeting may have several lines, "220-Welcome" and then "220 Ready"; only the
                // one with a blank after the code ends it. The size limit stops a peer that keeps
                // sending without such a line.
                while (!greeting.contains("\r\n220 ") && !greeting.startsWith("220 ")
                    && greeting.size() < 4096 && probe.waitForReadyRead(2000))
                    greeting += probe.readAll();
                probe.abort();
                if (greeting.startsWith("220")) {
                    m_port = port;
                    return true;
                }
            }
            // Paces the probing, and also lets QProcess notice that the server has ended, which
            // the loop condition relies on.
            m_process->waitForFinished(50);
        }
        if (m_process->state() == QProcess::Running)
            break; // running, but no greeting
        // Saved before the reset discards the process, so the final message covers the failed
        // attempts too.
        m_stderr += m_process->readAllStandardError();
        m_process.reset();
    }
    m_error = QStringLiteral("pure-ftpd gave no greeting: ") + QString::fromUtf8(serverLog());
    stop();
    return false;
}

// Ends the server and keeps its error output. Without a process it does nothing, so it can be
// called at any time and more than once.
void FtpServerFixture::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        const pid_t pid = pid_t(m_process->processId());
        // Signals the group only when the child really leads one; otherwise just the process
        // itself is killed below.
        if (m_kind == PureFtpd && pid > 0 && ::getpgid(pid) == pid) {
            // Its sessions too, and until they are gone: one may still hold
            // the listening socket.
            ::kill(-pid, SIGKILL);
            m_process->waitForFinished(5000);
            const QDeadlineTimer deadline(5000);
            // The sessions are children of the server and not of the test, so they cannot be
            // waited for; /proc is polled for up to 5 seconds.
            while (groupRuns(pid) && !deadline.hasExpired())
                QThread::msleep(10);
        } else {
            m_process->kill();
        }
        // Meant for the single process killed just above; after the group branch it has normally
        // ended already and this returns at once.
        m_process->waitForFinished(5000);
    }
    m_stderr += m_process->readAllStandardError();
    m_process.reset();
}

// Kills each process of the server's group except the server itself, so open sessions break while
// new logins stay possible. Returns true if at least one was killed, and false for ftpserver.py,
// which is not handled here.
bool FtpServerFixture::killSessionProcesses()
{
    if (m_kind != PureFtpd || !isRunning())
        return false;
    const pid_t server = pid_t(m_process->processId());
    bool killed = false;
    for (const pid_t pid : groupMembers(server)) {
        if (pid != server && ::kill(pid, SIGKILL) == 0)
            killed = true;
    }
    return killed;
}

// Tells the state as QProcess last saw it: a server that has just died counts as running until
// events are processed or a wait function is called.
bool FtpServerFixture::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Reads the whole file anew at each call. A file that does not exist yet gives an empty list, the
// same as an empty one.
QStringList FtpServerFixture::transcript() const
{
    QFile file(m_transcriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // "A\nB\n" splits into "A", "B" and an empty string; the last is no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Reading empties the process's buffer, so the text is gathered in m_stderr and each call returns
// all of it since start().
QByteArray FtpServerFixture::serverLog()
{
    if (m_process)
        m_stderr += m_process->readAllStandardError();
    return m_stderr;
}

// Waits for a line equal to the given one as a whole; a part of a line does not match. The
// transcript is read before the deadline is checked, so even a timeout of 0 looks once.
bool FtpServerFixture::waitForTranscriptLine(const QString& line, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!transcript().contains(line)) {
        if (deadline.hasExpired())
            return false;
        // Runs the event loop for 10 ms and does not sleep, so that sockets and timers of this
        // thread go on working while the test waits.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Listening on port 0 lets the system choose a free port. The probe closes on return, so the port
// is free again but not reserved. A result of 1 means that listening failed.
quint16 FtpServerFixture::unusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    return probe.serverPort();
}
