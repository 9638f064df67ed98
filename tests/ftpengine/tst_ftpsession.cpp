// Worker 0 against a real FTP server on loopback: login, browsing commands,
// their events, the transcript, an idle time-out, a session the server drops
// and a refused connection.
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

#include "ftpengine/CTransfer.h"
#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineRig.h"
#include "tests/ftpengine/StateLog.h"

namespace {
// Bounds one wait, not a whole test: each polling loop or QTRY check gets its own 15 seconds and
// returns as soon as its condition holds, so a passing run does not spend the time.
constexpr int kWaitMs = 15000;

// Polls worker 0 every 20 ms and gives false when it is not idle, or not there, by the deadline. A
// worker that is already idle gives true at once, so callers rely on connect or AddCommand having
// made it busy first, and after a dropped connection they wait for a log line or event before
// calling this.
bool waitIdle(CWorkers& pool)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        // The pointer is fetched again in each round because the worker can close while the events
        // run, after which Worker(0) gives null.
        CWorker* w = pool.Worker(0);
        if (w && w->IsWorkerIdle())
            return true;
        // qWait runs the event loop, which the sockets and timers need to make progress; a plain
        // sleep would stall the session being waited for.
        QTest::qWait(20);
    }
    return false;
}

// Keeps the order in which the events came, so comparing the result with a list checks their
// number and sequence as well as their texts.
QStringList eventTexts(const EngineRecorder& rec, qint32 code)
{
    QStringList out;
    for (const auto& e : rec.eventsWithCode(code))
        out.append(e.param);
    return out;
}
} // namespace

// Each test function, and each data row, runs between its own init and cleanup. The pool and its
// recorder are locals of the test, so they are gone before cleanup releases the server they talked
// to.
class tst_FtpSession : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void browseAndManage();
    void idleTimeoutReconnectsToLastFolder();
    void refusedConnectionEndsWorker();
    void resetConnectionReconnects();
    void lostConnectionWhileBrowsing_data();
    void lostConnectionWhileBrowsing();
    void connectWithoutHostStaysEnded();
    void commandDuringReconnectionWaitsForLogin();
    void activeModeListing();
    void listingMatchesGolden_data();
    void listingMatchesGolden();
    void statusBlinkAndKeepAlive();

private:
    // Owns the server that m_server points to.
    std::unique_ptr<EngineRig> m_rig;
    // Borrowed from m_rig and valid only between init and cleanup.
    FtpServerFixture* m_server = nullptr;
    // The application folder; the listing cache is read from its FtpCache subfolder.
    QString m_app;
};

// Builds a new rig but does not start the server: tests first lay out files and set time-outs or
// faults, then call startSite.
void tst_FtpSession::init()
{
    m_rig = std::make_unique<EngineRig>();
    m_server = &m_rig->server;
    m_app = m_rig->app;
}

// Clears the borrowed pointer before the rig that owns the server goes.
void tst_FtpSession::cleanup()
{
    m_server = nullptr;
    m_rig.reset();
}

// Walks one session through login, folder and file commands and quit, waiting for idle between
// steps so that events and the disk can be checked at a known point. The transcript compared at
// the end covers the whole session, so an extra, missing or reordered command fails the test.
void tst_FtpSession::browseAndManage()
{
    // The tree must exist before the connection, because the login is followed straight away by a
    // listing of the root in which both names are looked for.
    QDir root(m_server->root());
    QVERIFY(root.mkpath(QStringLiteral("sub")));
    QFile a(root.filePath(QStringLiteral("a.txt")));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("hello\n");
    a.close();
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));

    // Made before the pool so that it sees worker 0 from its first state; the path checked at the
    // end begins with "closed".
    StateLog states;
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QCOMPARE(rec.eventsWithCode(FtpEventConnected).size(), 1);
    QCOMPARE(eventTexts(rec, FtpEventCurrentDir), QStringList { QStringLiteral("/") });
    // The event text is the folder, a tab and the name of the cache file, which is derived from
    // site and folder. The file itself is then opened under FtpCache by that same name.
    QCOMPARE(eventTexts(rec, FtpEventListDone),
        QStringList { QStringLiteral("/\t")
            + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/")) });
    QFile cache(m_app + QStringLiteral("/FtpCache/")
        + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/")));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    const QByteArray listed = cache.readAll();
    // In a cache line the name comes first, then a tab and the permissions, so "a.txt" is followed
    // by "-rw" and the folder "sub" by "d".
    QVERIFY2(listed.contains("a.txt\t-rw"), listed.constData());
    QVERIFY2(listed.contains("sub\td"), listed.constData());
    // The log may show the password only as the mask, while the transcript below expects the real
    // "PASS s3cret", so masking must not touch what is sent.
    QVERIFY(!rec.allLogText().contains(QStringLiteral("s3cret")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("2.PASS ") + kPasswordMask));

    // By the transcript below, command 26 sends MKD, 4 CWD, 22 RNFR, 23 RNTO, 24 DELE, 25 RMD and
    // 8 QUIT.
    pool.AddCommand(26, QStringLiteral("newdir"));
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    // The new folder is announced as a single entry under "/" without a new listing: the
    // transcript goes from MKD directly to the next CWD.
    QCOMPARE(
        eventTexts(rec, FtpEventListEntry), QStringList { QStringLiteral("/\tnewdir\td\t0\t") });
    QVERIFY(root.exists(QStringLiteral("newdir")));

    pool.AddCommand(4, QStringLiteral("/newdir"));
    // No event loop runs between AddCommand and this check, so the event has to be raised while
    // the command is being added, before the server can have answered.
    QCOMPARE(rec.eventsWithCode(FtpEventDirChanging).size(), 1);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    // Takes the last event because the list still holds the "/" from the login.
    QCOMPARE(eventTexts(rec, FtpEventCurrentDir).last(), QStringLiteral("/newdir"));

    // A move is two commands, old name then new name, queued without a wait between them. The
    // paths are absolute because the session now stands in /newdir.
    pool.AddCommand(22, QStringLiteral("/a.txt"));
    pool.AddCommand(23, QStringLiteral("/sub/b.txt")); // moved out of the folder
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QCOMPARE(eventTexts(rec, FtpEventFileGone), QStringList { QStringLiteral("/a.txt") });
    QVERIFY(root.exists(QStringLiteral("sub/b.txt")));

    pool.AddCommand(24, QStringLiteral("/sub/b.txt"));
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QCOMPARE(eventTexts(rec, FtpEventFileGone).last(), QStringLiteral("/sub/b.txt"));

    // The session stands in /newdir, so it returns to the root before that folder is removed.
    pool.AddCommand(4, QStringLiteral("/"));
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    pool.AddCommand(25, QStringLiteral("/newdir"));
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    // This folder does not exist. The refused CWD must be reported as a folder that is gone, just
    // like the one removed by RMD, and is followed by a PWD.
    pool.AddCommand(4, QStringLiteral("/missing"));
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QCOMPARE(eventTexts(rec, FtpEventFolderGone),
        QStringList({ QStringLiteral("/newdir"), QStringLiteral("/missing") }));
    // MKD made the root's listing stale, the one after "CWD /" is fresh, and the
    // PWD after the refused CWD uses it. The empty folder gets its empty cache file.
    QCOMPARE(eventTexts(rec, FtpEventListDone),
        QStringList({ QStringLiteral("/\t")
                + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/")),
            QStringLiteral("/newdir\t")
                + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/newdir")),
            QStringLiteral("/\t") + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/")),
            QStringLiteral("/\t")
                + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/")) }));
    // Four listings were reported but one came from the cache, which matches the three LIST
    // commands in the transcript.
    QCOMPARE(rec.countLogs(QStringLiteral("Using Cached List (F5 Refreshes) ")), 1);

    // The quitting event is again expected before AddCommand returns; the closing of the worker
    // needs the server's side and is waited for.
    pool.AddCommand(8, QString());
    QCOMPARE(rec.eventsWithCode(FtpEventQuitting).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rec.closed, QList<qint16>({ 0 }), kWaitMs);
    QVERIFY(!pool.Worker(0));
    QCOMPARE(states.path(QStringLiteral("w0 session")),
        QStringList({ "closed", "connecting", "awaiting greeting", "logging in", "ready",
            "quitting", "shut down" }));
    // Every listing of a folder was kept: none ended failed or was dropped.
    for (const QString& change : states.of(QStringLiteral("w0 listing reply")))
        QVERIFY2(!change.contains(QLatin1String("failed")), qPrintable(change));

    // TYPE A appears once although there are three listings, since the type stays set for the
    // session. Nothing follows RMD but the next queued command.
    const QStringList expected = {
        "USER anna",
        "PASS s3cret",
        "SYST",
        "PWD",
        "TYPE A",
        "PASV",
        "LIST",
        "MKD newdir",
        "CWD /newdir",
        "PWD",
        "PASV",
        "LIST",
        "RNFR /a.txt",
        "RNTO /sub/b.txt",
        "DELE /sub/b.txt",
        "CWD /",
        "PWD",
        "PASV",
        "LIST",
        "RMD /newdir",
        "CWD /missing",
        "PWD",
        "QUIT",
    };
    QCOMPARE(m_server->transcript(), expected);
}

// The server ends the session while the worker is idle, and the worker has to log in again and
// return to /sub without any command from the test.
void tst_FtpSession::idleTimeoutReconnectsToLastFolder()
{
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("sub")));
    m_server->setIdleTimeout(2);
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    // Each of the two logins is followed by a change to /sub, which gives the count of 2 in the
    // transcript below.
    m_rig->setSite(QStringLiteral("4Initial Dir"), QStringLiteral("/sub"));

    StateLog states;
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    // The worker stays idle until the server drops it, so waitIdle would return too early here.
    // The log line marks the start of the reconnection, and the second connected event its
    // success.
    QTRY_VERIFY_WITH_TIMEOUT(rec.logTexts().contains(QStringLiteral(
                                 "Reconnection attempts remaining:2:Connecting in 0 seconds")),
        kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rec.eventsWithCode(FtpEventConnected).size(), 2, kWaitMs);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QCOMPARE(pool.Worker(0)->Param(SlotCurrentDir), QStringLiteral("/sub"));
    QCOMPARE(pool.Worker(0)->Param(SlotReconnectAttempts), QStringLiteral("1"));
    const QStringList t = m_server->transcript();
    QCOMPARE(t.count(QStringLiteral("USER anna")), 2);
    QCOMPARE(t.count(QStringLiteral("CWD /sub")), 2);
    // The drop must not close the worker: the same number 0 carries on, with no closed event in
    // between.
    QVERIFY(rec.closed.isEmpty());
    // The server's 421 ended the session: one red line says so.
    QCOMPARE(rec.countLogs(QStringLiteral("Connection lost: 127.0.0.1:")
                     + QString::number(m_server->port())
                     + QStringLiteral(": 421 Control connection timed out."),
                 LogColour::Red),
        1);
    // The lost session goes the way of a new one, login included.
    QCOMPARE(states.path(QStringLiteral("w0 session")),
        QStringList({ "closed", "connecting", "awaiting greeting", "logging in", "ready",
            "connecting", "awaiting greeting", "logging in", "ready" }));
    // Called while the recorder and the server still exist; at the end of the scope the recorder,
    // declared after the pool, is destroyed first.
    pool.Free();
}

// Seeds the site directly instead of calling startSite, since no server may be running. A first
// connection that is refused must end the worker, with no login attempts counted.
void tst_FtpSession::refusedConnectionEndsWorker()
{
    // A port nobody listens on: take one and let it go.
    quint16 port = 0;
    {
        // listen without a port number lets the system pick a free one; the inner scope closes the
        // probe, so the connection that follows is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    SeedEngineSite(QStringLiteral("Local"), port, QStringLiteral("anna"), QStringLiteral("x"));
    StateLog states;
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.closed, QList<qint16>({ 0 }), kWaitMs);
    QCOMPARE(states.path(QStringLiteral("w0 session")),
        QStringList({ "closed", "connecting", "awaiting greeting", "shut down" }));
    // The log gives the refusal under its Winsock number, 10061.
    QVERIFY(rec.allLogText().contains(QStringLiteral("10061:")));
    QVERIFY(!rec.allLogText().contains(QStringLiteral("Login attempts remaining")));
    // With no worker left the poll timer must be switched off, which shows as interval 0.
    QCOMPARE(pool.pollTimer()->Interval(), 0);
}

// A connection reset by the server after login, unlike a refused first one, leads to a
// reconnection.
void tst_FtpSession::resetConnectionReconnects()
{
    // HELP serves only as a trigger: the login does not send it, so the reset hits a session that
    // is ready, at a moment the test chooses.
    m_server->setResetOn(QStringLiteral("HELP"));
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    pool.AddCommand(CmdHelp, QString());
    QTRY_VERIFY_WITH_TIMEOUT(rec.logTexts().contains(QStringLiteral(
                                 "Reconnection attempts remaining:2:Connecting in 0 seconds")),
        kWaitMs);
    // 10054 is the Winsock number of a reset connection. QVERIFY2 is used for the count so that a
    // failure prints the whole log.
    QVERIFY2(rec.countLogsStarting(QStringLiteral("10054:"), LogColour::Orange) == 1,
        qPrintable(rec.allLogText()));
    QTRY_COMPARE_WITH_TIMEOUT(rec.eventsWithCode(FtpEventConnected).size(), 2, kWaitMs);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QCOMPARE(m_server->transcript().count(QStringLiteral("USER anna")), 2);
    QVERIFY(rec.closed.isEmpty());
    pool.Free();
}

// The values are strings because they are written unchanged into the site's settings.
void tst_FtpSession::lostConnectionWhileBrowsing_data()
{
    QTest::addColumn<QString>("autoReconnect");
    QTest::newRow("auto-reconnect on") << "1";
    QTest::newRow("auto-reconnect off") << "0";
}

// The server closes the session without a reply: one red line says the
// connection is lost, then the reconnection the site's settings ask for,
// or the end.
void tst_FtpSession::lostConnectionWhileBrowsing()
{
    QFETCH(QString, autoReconnect);
    const bool reconnects = autoReconnect == QLatin1String("1");
    m_server->setCloseOn(QStringLiteral("HELP"));
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    // SiteSettingName gives the name under which the slot's value is stored for a site. It is set
    // before connect so that the new worker starts with it.
    m_rig->setSite(SiteSettingName(SlotAutoReconnect), autoReconnect);
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    // The session is idle and logged in by now, so the close hits it between login and any
    // transfer.
    pool.AddCommand(CmdHelp, QString());
    if (reconnects) {
        QTRY_COMPARE_WITH_TIMEOUT(rec.eventsWithCode(FtpEventConnected).size(), 2, kWaitMs);
        QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
        QVERIFY(rec.closed.isEmpty());
        QCOMPARE(m_server->transcript().count(QStringLiteral("USER anna")), 2);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rec.closed, QList<qint16>({ 0 }), kWaitMs);
    }
    const QString lost = QStringLiteral("Connection lost: 127.0.0.1:")
        + QString::number(m_server->port()) + QStringLiteral(": the server closed the connection");
    QVERIFY2(rec.countLogs(lost, LogColour::Red) == 1, qPrintable(rec.allLogText()));
    // An empty prefix matches every line, so this counts all red lines. Together with the check
    // above it shows that the lost connection is the only one reported in red.
    QCOMPARE(rec.countLogsStarting(QString(), LogColour::Red), 1);
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Reconnection attempts remaining:2:")),
        reconnects ? 1 : 0);
    pool.Free();
}

// The worker must end, and the queued record must not bring it back, which would repeat the failed
// connect over and over.
void tst_FtpSession::connectWithoutHostStaysEnded()
{
    SeedEngineSite(QStringLiteral("Local"), 21, QStringLiteral("anna"), QStringLiteral("x"));
    m_rig->setSite(QString(), QString()); // no host
    // A waiting record: the intake would make a new worker 0 for it.
    QVERIFY(!m_rig
                 ->queue(QStringLiteral("download"), QStringLiteral("/"), QStringLiteral("a.bin"),
                     m_rig->env.folder(QStringLiteral("local")))
                 .isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.closed, QList<qint16>({ 0 }), kWaitMs);
    // Gives the pool three more seconds of events in which a new worker 0 could appear. The single
    // entry in closed and the single "connecting to" line afterwards show that none did.
    QTest::qWait(3000);
    QCOMPARE(rec.closed, QList<qint16>({ 0 }));
    QVERIFY(!pool.Worker(0));
    QCOMPARE(pool.pollTimer()->Interval(), 0);
    QCOMPARE(rec.allLogText().count(QStringLiteral(") connecting to ")), 1);
}

// A command queued while the connection is down goes out in the new session,
// after its login, and draws no "log in first".
void tst_FtpSession::commandDuringReconnectionWaitsForLogin()
{
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("sub")));
    m_server->setIdleTimeout(2);
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    // The delay opens a gap of two seconds with no session, in which the test can queue its
    // command; the other tests reconnect after 0 seconds.
    m_rig->setSite(QStringLiteral("42Retry Delay"), QStringLiteral("2"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QTRY_VERIFY_WITH_TIMEOUT(rec.logTexts().contains(QStringLiteral(
                                 "Reconnection attempts remaining:2:Connecting in 2 seconds")),
        kWaitMs);
    // Added while the worker is still waiting out the delay, so there is no connection to send it
    // on yet.
    pool.AddCommand(CmdCwd, QStringLiteral("/sub"));
    // Waits for the folder itself, which changes once the new session has carried out the command.
    QTRY_COMPARE_WITH_TIMEOUT(
        pool.Worker(0)->Param(SlotCurrentDir), QStringLiteral("/sub"), kWaitMs);
    const QStringList t = m_server->transcript();
    // The position of the second login is compared with the first CWD /sub, so a CWD sent in the
    // old session or ahead of the login would fail. The count of 2 makes sure that a second login
    // took place.
    const qsizetype secondLogin = t.lastIndexOf(QStringLiteral("PASS s3cret"));
    QCOMPARE(t.count(QStringLiteral("PASS s3cret")), 2);
    QVERIFY2(t.indexOf(QStringLiteral("CWD /sub")) > secondLogin, qPrintable(t.join('\n')));
    QCOMPARE(t.count(QStringLiteral("USER anna")), 2);
    // 530 is the FTP reply for a user who is not logged in.
    QVERIFY2(!rec.allLogText().contains(QStringLiteral("530 ")), qPrintable(rec.allLogText()));
    pool.Free();
}

// With passive mode off the worker listens and the server connects to it for the data. The space
// in the file name checks that the listing keeps such names whole.
void tst_FtpSession::activeModeListing()
{
    QFile f(m_server->root() + QStringLiteral("/file one.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    f.close();
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    m_rig->setSite(QStringLiteral("44PASV Mode"), QStringLiteral("0"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    QTRY_COMPARE_WITH_TIMEOUT(eventTexts(rec, FtpEventListDone).size(), 1, kWaitMs);
    QFile cache(m_app + QStringLiteral("/FtpCache/")
        + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/")));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    QVERIFY2(cache.readAll().contains("file one.bin\t-rw"), qPrintable(rec.allLogText()));
    const QStringList t = m_server->transcript();
    QVERIFY(t.contains(QStringLiteral("TYPE A")));
    QString port;
    // PORT carries the address and then the port as high and low byte, so 127,0,0,1,200,10 would
    // mean port 200 * 256 + 10 = 51210. The port differs from run to run, so only the address part
    // is compared.
    for (const QString& line : t) {
        if (line.startsWith(QStringLiteral("PORT 127,0,0,1,")))
            port = line;
    }
    QVERIFY2(!port.isEmpty(), qPrintable(t.join(QLatin1Char('\n'))));
    // The listening socket is closed when the server connects, and says so.
    QVERIFY2(rec.allLogText().contains(
                 QRegularExpression(QStringLiteral(" Socket State: \\w+ on port [1-9]"))),
        qPrintable(rec.allLogText()));
    pool.Free();
}

// Both rows use the same golden file, since the cached listing must not depend on which side opens
// the data connection.
void tst_FtpSession::listingMatchesGolden_data()
{
    QTest::addColumn<QString>("passive");
    QTest::newRow("passive") << "1";
    QTest::newRow("active") << "0";
}

void tst_FtpSession::listingMatchesGolden()
{
    QFETCH(QString, passive);
    // Files only (folder sizes differ between file systems), dated long ago so
    // the listing shows a year, with fixed permissions.
    const QDateTime old(QDate(2019, 6, 1), QTime(12, 0), Qt::UTC);
    // The two files differ in size and in the read right for others, so a mix-up of lines or
    // fields shows.
    const struct {
        const char* name;
        qint64 size;
        QFile::Permissions permissions;
    } files[] = {
        { "file one.bin", 1234,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther },
        { "notes.txt", 12, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup },
    };
    for (const auto& f : files) {
        QFile file(m_server->root() + QLatin1Char('/') + QLatin1String(f.name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.size, 'x'));
        // Data still in the buffer would be written at close and set the modification time to now,
        // so it goes out before the time is changed.
        file.flush();
        // setFileTime needs the file to be open, so this comes before close.
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(file.setPermissions(f.permissions));
    }
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    m_rig->setSite(QStringLiteral("44PASV Mode"), passive);
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(eventTexts(rec, FtpEventListDone).size(), 1, kWaitMs);
    QFile golden(QStringLiteral(CORVANE_SOURCE_DIR "/tests/ftpengine/data/root-listing.cache"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QFile cache(m_app + QStringLiteral("/FtpCache/")
        + ListingCacheName(QStringLiteral("Local"), QStringLiteral("/")));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    // The server lists in the order the file system gives.
    QList<QByteArray> got = cache.readAll().split('\n');
    QList<QByteArray> want = golden.readAll().split('\n');
    // Sorting both sides drops only the order: a missing, extra or doubled line still makes the
    // lists differ.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    QCOMPARE(got, want);
    pool.Free();
}

// Calls the poll handler by hand, so the blink and the keep-alive are tested by number of ticks
// and not by elapsed time.
void tst_FtpSession::statusBlinkAndKeepAlive()
{
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QVERIFY2(waitIdle(pool), qPrintable(rec.allLogText()));
    // Stops the timer's own ticks, which would otherwise add to the counted ones.
    pool.pollTimer()->setInterval(0); // the test ticks
    // Forgets the statuses of the login, so that the next two ticks account for the whole list.
    rec.statuses.clear();
    pool.tmrPoll_Timer();
    pool.tmrPoll_Timer();
    QCOMPARE(rec.statuses.size(), 2);
    // The marker alternates from one tick to the next.
    QCOMPARE(rec.statuses[0], qMakePair(qint16(0), QStringLiteral(" \u00f9")));
    QCOMPARE(rec.statuses[1], qMakePair(qint16(0), QStringLiteral(" .")));
    // 201 idle ticks: the keep-alive text of slot 47 goes out once.
    for (int tick = 2; tick < 201; ++tick)
        pool.tmrPoll_Timer();
    // Read before the event loop runs again, so NOOP cannot have been answered and is still in the
    // worker's list. The wait below then lets it reach the server.
    QCOMPARE(pool.Worker(0)->CmdLines(), QStringList { QStringLiteral("NOOP") });
    QVERIFY(m_server->waitForTranscriptLine(QStringLiteral("NOOP"), kWaitMs));
    QCOMPARE(m_server->transcript().count(QStringLiteral("NOOP")), 1);
    pool.Free();
}

// Runs the tests under a QCoreApplication: sockets and timers get an event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(tst_FtpSession)
#include "tst_ftpsession.moc"
