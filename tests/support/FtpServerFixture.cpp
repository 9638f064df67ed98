#include "tests/support/FtpServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

FtpServerFixture::FtpServerFixture()
{
    m_root = m_dir.path() + QStringLiteral("/root");
    QDir().mkpath(m_root);
    m_transcriptPath = m_dir.path() + QStringLiteral("/transcript.txt");
}

FtpServerFixture::~FtpServerFixture()
{
    stop();
}

QString FtpServerFixture::scriptPath()
{
    return QStringLiteral(CORVANE_FTPSERVER_SCRIPT);
}

// The system's Python: it holds Debian's pyftpdlib, whatever python3 is on PATH.
QString FtpServerFixture::pythonPath()
{
    return QStringLiteral("/usr/bin/python3");
}

void FtpServerFixture::setRoot(const QString& folder)
{
    m_root = folder;
}

void FtpServerFixture::addUser(const QString& user, const QString& password)
{
    m_args << QStringLiteral("--user") << user + QLatin1Char(':') + password;
}

void FtpServerFixture::setAnonymous(bool on)
{
    if (on)
        m_args << QStringLiteral("--anonymous");
}

void FtpServerFixture::setDosListing(bool on)
{
    if (on)
        m_args << QStringLiteral("--dos-listing");
}

void FtpServerFixture::setThrottle(qint64 bytesPerSecond)
{
    m_args << QStringLiteral("--throttle") << QString::number(bytesPerSecond);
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

void FtpServerFixture::setStalledReply(const QString& verb, double seconds)
{
    m_args << QStringLiteral("--stall") << verb << QStringLiteral("--stall-seconds")
           << QString::number(seconds);
}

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

void FtpServerFixture::addArguments(const QStringList& extra)
{
    m_args << extra;
}

bool FtpServerFixture::start(int timeoutMs)
{
    stop();
    m_error.clear();
    m_stderr.clear();
    m_port = 0;
    QFile::remove(m_transcriptPath);

    m_process = std::make_unique<QProcess>();
    QStringList args { scriptPath(), QStringLiteral("--root"), m_root,
        QStringLiteral("--transcript"), m_transcriptPath };
    args << m_args;
    m_process->start(pythonPath(), args);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("ftpserver.py did not start: ") + m_process->errorString();
        stop();
        return false;
    }

    const QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (!deadline.hasExpired()) {
        if (m_process->state() == QProcess::NotRunning)
            break;
        m_process->waitForReadyRead(int(qMin<qint64>(200, deadline.remainingTime())));
        out += m_process->readAllStandardOutput();
        const qsizetype lf = out.indexOf('\n');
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
        m_error = QStringLiteral("unexpected output of ftpserver.py: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    m_error = QStringLiteral("ftpserver.py gave no READY line: ")
        + QString::fromUtf8(out + serverLog());
    stop();
    return false;
}

void FtpServerFixture::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_stderr += m_process->readAllStandardError();
    m_process.reset();
}

bool FtpServerFixture::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QStringList FtpServerFixture::transcript() const
{
    QFile file(m_transcriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray FtpServerFixture::serverLog()
{
    if (m_process)
        m_stderr += m_process->readAllStandardError();
    return m_stderr;
}

bool FtpServerFixture::waitForTranscriptLine(const QString& line, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!transcript().contains(line)) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

quint16 FtpServerFixture::unusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    return probe.serverPort();
}
