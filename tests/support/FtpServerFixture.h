#pragma once
// Starts a real FTP server on 127.0.0.1 and stops it by its own process id:
// tests/support/ftpserver.py (pyftpdlib, Debian's /usr/bin/python3) on a port
// the system picks, or pure-ftpd on a free port with its own configuration, a
// PureDB of the test's users and a passive port range of its own.
//
//   FtpServerFixture server;                       // or (FtpServerFixture::PureFtpd)
//   server.setRoot(dir); server.addUser("anna", "secret");
//   QVERIFY2(server.start(), qPrintable(server.errorText()));
//   ... connect to 127.0.0.1:server.port() ...
//   QCOMPARE(server.transcript().first(), "USER anna");
//
// pure-ftpd serves its virtual users as "nobody" inside the served folder
// (chrooted): start() hands the served tree to that user. It keeps no
// transcript, and the fault switches below are ftpserver.py's alone: start()
// refuses them for pure-ftpd. It needs root (tests run as root).

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class FtpServerFixture {
public:
    enum Kind { Pyftpdlib, PureFtpd };

    explicit FtpServerFixture(Kind kind = Pyftpdlib);
    ~FtpServerFixture();
    FtpServerFixture(const FtpServerFixture&) = delete;
    FtpServerFixture& operator=(const FtpServerFixture&) = delete;

    // Options; set before start().
    void setKind(Kind kind) { m_kind = kind; }
    void setRoot(const QString& folder); // served folder (default: an empty temp folder)
    void addUser(const QString& user, const QString& password);
    void setAnonymous(bool on); // anonymous login, read-write
    // ftpserver.py serves as "nobody", as pure-ftpd always does, so that file
    // permissions refuse what they refuse a user (as root nothing is
    // refused); start() hands the served tree to that user. Needs root.
    void setServeAsNobody(bool on);
    void setDosListing(bool on); // LIST answers in DOS style
    void setThrottle(qint64 bytesPerSecond); // data connections, both ways (pure-ftpd: per KiB)
    void setIdleTimeout(int seconds); // control idle: "421 ... timeout", close
    void setDropDataAfter(qint64 bytes); // data connection cut after n bytes sent
    void setSplitReplies(bool on); // each reply in several TCP writes
    void setRefusePort(bool on, int code = 500); // PORT and EPRT answered with code
    void setRefusePasv(int code); // PASV and EPSV answered with code
    // The first session that sends `verb` is cut with a TCP reset (once).
    void setResetOn(const QString& verb);
    // The first session that sends `verb` is closed without a reply (once).
    void setCloseOn(const QString& verb);
    void setRefuseRest(bool on); // REST answered 502
    // (REST and SIZE are refused in ASCII mode anyway, with 501 and 550.)

    // Hostile or broken servers.
    void setSilentGreeting(bool on); // connections accepted, no greeting ever
    void setSilentAfterGreeting(bool on); // greeting, then no reply to anything
    void setEndlessGreeting(bool on); // "220-" lines every 100 ms, never the last
    void setLongGreeting(qint64 bytes); // "220 " and n bytes without a line end
    void setPasvReply(const QString& text); // every PASV answered with this line
    void setSizeReply(const QString& text); // every SIZE answered with this line
    void setCloseInside226(bool on); // after a RETR's data: "226 Tran", control closed
    // The first `verb` after a TYPE I is answered `seconds` late (once).
    void setStalledReply(const QString& verb, double seconds);
    // A line added to every LIST; backslash escapes ("\x00", "\t", "\xff")
    // stand for bytes a command line cannot carry.
    void addListLine(const QString& escapedLine);
    void setLongListLine(qint64 bytes); // LIST sends a line of n bytes without a line end
    void setDieInList(qint64 bytes); // after n bytes of a LIST the session dies, no reply
    // PORT answered at once but connected only by the transfer, whose 150 comes
    // once its data connection is up (as some servers do).
    void setMarkOnConnect(bool on);
    // Seeded random faults in sessions that have sent TYPE I: data connections
    // cut, replies stalled or cut, 421, PORT refused, hostile listed names.
    void setChaos(int seed, double rate = 0.05);
    void addArguments(const QStringList& extra); // further ftpserver.py flags

    // Starts the server and waits (bounded) for "READY <port>".
    bool start(int timeoutMs = 15000);
    // Kills the process by its own id and waits for it.
    void stop();
    // pure-ftpd serves each session in a process of its own: kills those by
    // their ids, the server listening on. False when none was found (and
    // always for ftpserver.py, which serves every session itself).
    bool killSessionProcesses();

    // Hands the served tree to pure-ftpd's user again, for files a test
    // added after start() (which does it once); nothing for ftpserver.py
    // unless it serves as nobody.
    bool handOverTree(QString* error = nullptr) const;

    bool isRunning() const;
    Kind kind() const { return m_kind; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    quint16 port() const { return m_port; }
    QString root() const { return m_root; }
    QString transcriptPath() const { return m_transcriptPath; }
    // Every command received, one line each ("USER anna", "PASS secret"...).
    QStringList transcript() const;
    // Waits (running the event loop, bounded) until the transcript holds
    // `line`; for commands whose reply the test does not see.
    bool waitForTranscriptLine(const QString& line, int timeoutMs = 5000) const;
    QString errorText() const { return m_error; }
    // What the server wrote on stderr so far (for failure messages).
    QByteArray serverLog();

    // A loopback port nothing listens on (for refused connections).
    static quint16 unusedPort();
    static QString scriptPath();
    static QString pythonPath();
    // Why a server of that kind cannot run here; empty when it can.
    static QString unavailable(Kind kind);

private:
    bool startPyftpdlib(int timeoutMs);
    bool startPureFtpd(int timeoutMs);
    bool writePureDb(QString* error) const;

    Kind m_kind = Pyftpdlib;
    QList<QPair<QString, QString>> m_users;
    qint64 m_throttle = 0;
    bool m_asNobody = false;
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    QString m_root;
    QString m_transcriptPath;
    QStringList m_args;
    QByteArray m_stderr;
    quint16 m_port = 0;
    QString m_error;
};

// For the _data columns of tests that run one case against both servers.
Q_DECLARE_METATYPE(FtpServerFixture::Kind)
