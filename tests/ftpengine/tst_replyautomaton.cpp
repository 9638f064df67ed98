// The reply reader and the automaton on the scripted socket: multi-line and
// split replies, 211, 227 and 257, the login sequence and the session's states,
// resume detection and the events of refused and finished commands.
#include <QtTest>

#include "ftpengine/SkelvoTypes.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/StateLog.h"
#include "tests/ftpengine/WorkerRig.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr int kWait = 30000; // an upper bound only: a loaded machine may be slow

// Worker 0, logged in as anna through the scripted greeting and login.
void login(WorkerRig& w)
{
    // Nothing is sent here: the slots only hold the values. USER anna and PASS pw go out later,
    // when a test's script plays the greeting, so this must run before the connection is made.
    w->setParamSlot(SlotUser, QStringLiteral("anna"));
    w->setParamSlot(SlotPassword, QStringLiteral("pw"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
}
} // namespace

// Each test plays the server's side as a script on the control socket ws21: expect names the next
// line the worker must send, reply is what then arrives. A departure from the script is collected
// in mismatches rather than stopping the run, so every test that scripts with expect checks that
// list once its wait is over.
class tst_ReplyAutomaton : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    // Resetting here matters for the order: the assignment in init builds the new environment
    // first and would destroy an old one only afterwards, so two would overlap. QtTest calls both
    // around each data row as well as each test.
    void cleanup() { m_env.reset(); }
    void greetingAndLogin();
    void sessionStates_data();
    void sessionStates();
    void replyCodes();
    void resumeDetection_data();
    void resumeDetection();
    void renameAndDeleteEvents();
    void refusedCwd_data();
    void refusedCwd();
    void sessionEndsOn421_data();
    void sessionEndsOn421();
    void loginRetriedAfter421();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_ReplyAutomaton::greetingAndLogin()
{
    WorkerRig w(0, m_env->folder(QStringLiteral("home")));
    login(w);
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    // "220-" opens a multi-line reply that ends only at "220 " with a space. The two lines between
    // carry no code and must not count as replies, or USER would go out more than once. Further
    // down the 257 arrives cut inside its code, "25" and then "7 ...", so the reader has to keep
    // the partial line until the rest comes.
    w.ws21->reply("220-Welcome\r\n  to the test\r\nplease behave\r\n220 ready\r\n")
        .expect("USER anna")
        .reply("331 pass please\r\n")
        .expect("PASS pw")
        .reply("230 logged in\r\n")
        .expect("SYST")
        .reply("215 UNIX\r\n")
        .expect("PWD")
        .replyInPieces({ "25", "7 \"/pub/incoming\" is here\r\n" }, 20)
        .expect("TYPE A")
        .reply("200 ok\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (10,0,0,7,19,137).\r\n");
    // The 227 is the script's last entry, and only its handling makes the list socket connect, so
    // this one condition covers the whole exchange.
    QTRY_VERIFY_WITH_TIMEOUT(w.ws20List->connectCalls() == 1, kWait);
    QVERIFY2(w.ws21->mismatches().isEmpty(), qPrintable(w.ws21->mismatches().join('\n')));
    // Four lines of greeting logged, one USER sent for them.
    QCOMPARE(w.rec.countLogsStarting(QStringLiteral("0.220"), LogColour::DarkGreen), 2);
    // The log prefix "0." is followed by the line as received: its two leading spaces are kept.
    QCOMPARE(w.rec.countLogs(QStringLiteral("0.  to the test"), LogColour::DarkGreen), 1);
    QCOMPARE(w.rec.countLogs(QStringLiteral("0.please behave"), LogColour::DarkGreen), 1);
    QCOMPARE(w.ws21->sentLines().count("USER anna"), 1);
    QCOMPARE(w->Param(SlotCurrentDir), QStringLiteral("/pub/incoming"));
    QCOMPARE(
        w.rec.eventsWithCode(FtpEventCurrentDir).first().param, QStringLiteral("/pub/incoming"));
    QVERIFY(w->Param(SlotConnectRetries).isEmpty());
    // The data connection goes to the site's host, not to the address of the reply.
    QCOMPARE(w.rec.countLogs(QStringLiteral("getPort: &H1389 = 5001"), LogColour::White), 1);
    QCOMPARE(w.ws20List->RemoteHost(), QStringLiteral("ftp.example"));
    QCOMPARE(w.ws20List->RemotePort(), 5001);
    QCOMPARE(w->Param(SlotDataPort), QStringLiteral("5001"));
}

void tst_ReplyAutomaton::sessionStates_data()
{
    QTest::addColumn<QByteArray>("loginAnswer");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QList<QByteArray>>("sent");
    // A command the client queues during the login goes out once it is done,
    // never after a QUIT that ended the login.
    QTest::newRow("logged in, then QUIT")
        << QByteArray("230 in\r\n")
        << QStringList { "closed", "connecting", "awaiting greeting", "logging in", "ready",
               "quitting", "shut down" }
        << QList<QByteArray> { "USER anna", "PASS pw", "MKD /made", "QUIT" };
    QTest::newRow("login refused") << QByteArray("530 no\r\n")
                                   << QStringList { "closed", "connecting", "awaiting greeting",
                                          "logging in", "quitting before login", "shut down" }
                                   << QList<QByteArray> { "USER anna", "PASS pw", "QUIT" };
}

void tst_ReplyAutomaton::sessionStates()
{
    QFETCH(QByteArray, loginAnswer);
    QFETCH(QStringList, path);
    QFETCH(QList<QByteArray>, sent);
    // Declared before the rig so that it stands before the worker exists and outlives it; the path
    // is expected to begin with the very first state, "closed".
    StateLog states;
    WorkerRig w(1); // a transfer worker: its login queues nothing of its own
    login(w);
    w->setParamSlot(SlotPort, QStringLiteral("21"));
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("6"));
    w->setParamSlot(SlotCommandTimeout, QStringLiteral("30"));
    w->StartQueueTimer();
    // The script begins with acceptConnect because here the worker opens the connection itself
    // through CmdConnect, instead of the rig doing so with connectControl.
    w.ws21->acceptConnect()
        .reply("220 hi\r\n")
        .expect("USER anna")
        .reply("331 pass please\r\n")
        .expect("PASS pw")
        .reply(loginAnswer);
    // The step is scripted only for the row that expects it. After a refused login the script goes
    // straight to QUIT, so an MKD sent there shows up as a mismatch.
    if (sent.contains("MKD /made"))
        w.ws21->expect("MKD /made").reply("257 \"/made\" made\r\n");
    w.ws21->expect("QUIT").peerClose();
    w->ftpCmd(CmdConnect, QString());
    // Queued right behind the connect, before any greeting. It has to wait through USER and PASS,
    // and the order of the sent lines checked below shows whether it did.
    w->ftpCmd(CmdMkd, QStringLiteral("/made"));
    // Two ways out, one for each row: after the 530 the worker sends QUIT on its own, while after
    // the 230 it becomes idle once the MKD is answered.
    QTRY_VERIFY_WITH_TIMEOUT(
        w.ws21->sentLines().contains("QUIT") || (w->Pending().isEmpty() && w->FreeForTransfer()),
        kWait);
    // Only the logged-in row still needs a QUIT. A second one in the refused row would break the
    // comparison of the sent lines.
    if (!w.ws21->sentLines().contains("QUIT"))
        w->ftpCmd(CmdQuit);
    // The whole list is compared, so the end of worker 1 must be reported exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(w.terminated, QList<qint16> { 1 }, kWait);
    QVERIFY2(w.ws21->mismatches().isEmpty(), qPrintable(w.ws21->mismatches().join('\n')));
    QCOMPARE(w.ws21->sentLines(), sent);
    QCOMPARE(states.path(QStringLiteral("w1 session")), path);
    QCOMPARE(w->Param(SlotQuitSent), QStringLiteral("1"));
}

void tst_ReplyAutomaton::replyCodes()
{
    WorkerRig w(0);
    QVERIFY(w.connectControl());
    // Two replies in one arrival, a 211 that never reaches the automaton (a 220
    // with nothing awaited would queue USER), a 257 without quotes.
    w->ftpCmd(CmdSyst, QString());
    w->ftpCmd(CmdPwd, QString());
    // The queue timer is not started in this test. Each tick is made by hand, which lets the
    // replies be placed between the sending of SYST and that of PWD.
    w->tmrQueue_Timer();
    w.ws21->reply("211-Status\r\n211 End\r\n215 UNIX\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w->Pending(), QList<qint32>({}), kWait);
    w->tmrQueue_Timer();
    w.ws21->reply("257 somewhere\r\n");
    // Without quotes there is no path to take from the reply, and the current folder becomes the
    // root.
    QTRY_COMPARE_WITH_TIMEOUT(w->Param(SlotCurrentDir), QStringLiteral("/"), kWait);
    QCOMPARE(w->CmdLines().first(), QStringLiteral("TYPE A")); // 257 to PWD lists
    // The 211 is kept from the automaton but not from the log.
    QCOMPARE(w.rec.countLogs(QStringLiteral("29.211-Status")), 1);

    // getPort's table.
    struct Row {
        const char* reply;
        qint32 port;
    };
    // The first two rows give 19 * 256 + 137 = 5001, so the opening bracket is not required. A
    // blank before a number or a part above 255 spoils the whole reply: 300 * 256 + 6 would be
    // 76806, beyond the highest port 65535.
    for (const Row& r : { Row { "227 Entering (10,0,0,7,19,137)", 5001 },
             Row { "227 =10,0,0,7,19,137).", 5001 }, Row { "227 no commas", 0 },
             Row { "227 (1,2,3,4,5, 6)", 0 }, Row { "227 (1,2,3,4,300,6)", 0 } }) {
        QString hex;
        bool ok = false;
        QCOMPARE(CWorker::parsePort(QString::fromLatin1(r.reply), &hex, &ok), r.port);
        // A port of 0 always comes with ok false, so a caller can test either.
        QCOMPARE(ok, r.port != 0);
    }
    // A known state number gets its text. For 12 the prefix comes back with nothing after it.
    QCOMPARE(CWorker::SocketStateText(7), QStringLiteral("Socket State: Connected"));
    QCOMPARE(CWorker::SocketStateText(12), QStringLiteral("Socket State: "));
}

void tst_ReplyAutomaton::resumeDetection_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("supported") << QByteArray("350 Restarting at 1\r\n") << "1" << 1;
    QTest::newRow("refused") << QByteArray("502 No\r\n") << "0" << 0;
}

void tst_ReplyAutomaton::resumeDetection()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, stored);
    QFETCH(int, mode);
    WorkerRig w(0);
    login(w);
    // Mode 2 asks for detection. It puts TYPE I, REST 1 and REST 0 between the login and SYST,
    // which otherwise follows the 230 directly.
    w->ApplyResumeMode(QStringLiteral("2"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    // The 230 answers USER at once, so no PASS is expected. REST 0 follows REST 1 whether that was
    // accepted or refused, which leaves no offset of 1 standing for a later transfer.
    w.ws21->reply("220 hi\r\n")
        .expect("USER anna")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 binary\r\n")
        .expect("REST 1")
        .reply(answer)
        .expect("REST 0")
        .reply("350 Restarting at 0\r\n")
        .expect("SYST")
        .reply("215 UNIX\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->scriptDone(), kWait);
    QVERIFY2(w.ws21->mismatches().isEmpty(), qPrintable(w.ws21->mismatches().join('\n')));
    QCOMPARE(w->ResumeMode(), mode);
    // The outcome does not stay in the worker alone: it is also written to the site's key, as "1"
    // after a 350 and "0" after a 502.
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER,
                 QStringLiteral("Software\\Bellwick\\Skelvo\\Ftp Settings\\Home"),
                 QStringLiteral("15Resume Mode"), QString(), false)
                 .toString(),
        stored);
    QCOMPARE(w.rec.countLogs(QStringLiteral("Resuming of broken downloads is supported.")),
        mode == 1 ? 1 : 0);
    QCOMPARE(
        w.rec.countLogs(QStringLiteral("Resume not supported. Writing @ 0")), mode == 0 ? 1 : 0);
}

void tst_ReplyAutomaton::renameAndDeleteEvents()
{
    WorkerRig w(0);
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    // Three renames with different ends: the first is refused, the second stays in its folder, the
    // third moves the file into a subfolder.
    w->ftpCmd(CmdRnfr, QStringLiteral("/pub/a.txt"));
    w->ftpCmd(CmdRnto, QStringLiteral("b.txt"));
    w->ftpCmd(CmdRnfr, QStringLiteral("/pub/c.txt"));
    w->ftpCmd(CmdRnto, QStringLiteral("d.txt"));
    w->ftpCmd(CmdRnfr, QStringLiteral("/pub/e.txt"));
    w->ftpCmd(CmdRnto, QStringLiteral("sub/e.txt"));
    w->ftpCmd(CmdDele, QStringLiteral("/pub/f.txt"));
    w->ftpCmd(CmdRmd, QStringLiteral("/pub/old"));
    w.ws21->expect("RNFR /pub/a.txt")
        .reply("350 ok\r\n")
        .expect("RNTO b.txt")
        .reply("553 refused\r\n")
        .expect("RNFR /pub/c.txt")
        .reply("350 ok\r\n")
        .expect("RNTO d.txt")
        .reply("250 done\r\n")
        .expect("RNFR /pub/e.txt")
        .reply("350 ok\r\n")
        .expect("RNTO sub/e.txt")
        .reply("250 moved\r\n")
        .expect("DELE /pub/f.txt")
        .reply("250 gone\r\n")
        .expect("RMD /pub/old")
        .reply("250 gone\r\n");
    // The script can be done as soon as its last reply is handed over, so the wait also asks for
    // no pending command, which means the worker has dealt with that reply.
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->scriptDone() && w->Pending().isEmpty(), kWait);
    QVERIFY2(w.ws21->mismatches().isEmpty(), qPrintable(w.ws21->mismatches().join('\n')));
    QCOMPARE(w.rec.eventsWithCode(FtpEventRenameRefused).size(), 1);
    // The event joins both names with a bar. The old name comes from the RNFR, so it has to be
    // remembered until the RNTO is answered.
    QCOMPARE(w.rec.eventsWithCode(FtpEventRenameRefused).first().param,
        QStringLiteral("/pub/a.txt|b.txt"));
    // /pub/c.txt is absent because a rename within the folder is not a loss. /pub/e.txt left its
    // folder through the target "sub/e.txt", and /pub/f.txt was deleted.
    const auto gone = w.rec.eventsWithCode(FtpEventFileGone);
    QCOMPARE(gone.size(), 2);
    QCOMPARE(gone[0].param, QStringLiteral("/pub/e.txt"));
    QCOMPARE(gone[1].param, QStringLiteral("/pub/f.txt"));
    QCOMPARE(w.rec.eventsWithCode(FtpEventFolderGone).first().param, QStringLiteral("/pub/old"));
    QVERIFY(w->FreeForTransfer());
}

void tst_ReplyAutomaton::refusedCwd_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("events");
    // All three rows share the code 550, so only the wording decides. "Permission denied" says
    // nothing about the folder being gone and must raise no event.
    QTest::newRow("no such") << QByteArray("550 No such file or directory\r\n") << 1;
    QTest::newRow("does not exist") << QByteArray("550 Folder does not exist\r\n") << 1;
    QTest::newRow("other 550") << QByteArray("550 Permission denied\r\n") << 0;
}

void tst_ReplyAutomaton::refusedCwd()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, events);
    WorkerRig w(0);
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w->ftpCmd(CmdCwd, QStringLiteral("/gone"));
    // PWD follows the refusal in every row. Waiting for it proves the 550 has been handled,
    // without which a count of 0 would mean nothing.
    w.ws21->expect("CWD /gone").reply(answer).expect("PWD");
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->scriptDone(), kWait);
    QCOMPARE(w.rec.eventsWithCode(FtpEventFolderGone).size(), events);
    if (events)
        QCOMPARE(w.rec.eventsWithCode(FtpEventFolderGone).first().param, QStringLiteral("/gone"));
}

void tst_ReplyAutomaton::sessionEndsOn421_data()
{
    QTest::addColumn<bool>("resumeProbe"); // the 421 answers REST, else SYST
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("to SYST") << false << QByteArray("421 Service closing\r\n");
    QTest::newRow("multi-line") << false << QByteArray("421-Going down\r\n421 now\r\n");
    // Nothing after it is read: the 257 would make it the current folder.
    QTest::newRow("a reply after it")
        << false << QByteArray("421 Timeout\r\n257 \"/elsewhere\" is here\r\n");
    // REST's refusal row would read it as "no resume".
    QTest::newRow("to REST") << true << QByteArray("421 Timeout\r\n");
}

// A 421 to any command ends the session: the control connection closes, no
// later step of the reply runs, one red line says so, and the reconnection waits.
void tst_ReplyAutomaton::sessionEndsOn421()
{
    QFETCH(bool, resumeProbe);
    QFETCH(QByteArray, answer);
    WorkerRig w(0);
    login(w);
    w->setParamSlot(SlotPort, QStringLiteral("21"));
    w->setParamSlot(SlotAutoReconnect, QStringLiteral("1"));
    w->setParamSlot(SlotReconnectAttempts, QStringLiteral("2"));
    // The delay keeps the worker in its wait while the checks run. With 0, as in
    // loginRetriedAfter421, it would connect again at once.
    w->setParamSlot(SlotRetryDelay, QStringLiteral("5"));
    if (resumeProbe)
        w->ApplyResumeMode(QStringLiteral("2"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w.ws21->reply("220 hi\r\n").expect("USER anna").reply("230 in\r\n");
    if (resumeProbe)
        w.ws21->expect("TYPE I").reply("200 binary\r\n").expect("REST 1").reply(answer);
    else
        w.ws21->expect("SYST").reply(answer);
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->State() == SckClosed, kWait);
    QVERIFY2(w.ws21->mismatches().isEmpty(), qPrintable(w.ws21->mismatches().join('\n')));
    QVERIFY(w.ws21->scriptDone());
    // The command that got the 421 must be the last line sent: no QUIT after it, and in the REST
    // row no REST 0.
    QCOMPARE(w.ws21->sentLines().last(), resumeProbe ? QByteArray("REST 1") : QByteArray("SYST"));
    // The socket is closed, yet the session already counts as connecting, since a new attempt is
    // due.
    QCOMPARE(w->Session(), SessionState::Connecting);
    // Sent and still queued commands are both dropped, so none of the ended session's commands
    // reaches the next one.
    QVERIFY(w->Pending().isEmpty());
    QVERIFY(w->CmdLines().isEmpty());
    QCOMPARE(w->Param(SlotRetryCountdown), QStringLiteral("5"));
    // A worker that will reconnect has not ended and must not be reported as such.
    QVERIFY(w.terminated.isEmpty());
    // The empty prefix matches every text, so this counts all red lines. The next check tells
    // which one it is.
    QCOMPARE(w.rec.countLogsStarting(QString(), LogColour::Red), 1);
    QCOMPARE(w.rec.countLogsStarting(
                 QStringLiteral("Connection lost: ftp.example:21: 421"), LogColour::Red),
        1);
    QCOMPARE(w.rec.countLogs(QStringLiteral("Resume not supported. Writing @ 0")), 0);
    QCOMPARE(w->Param(SlotCurrentDir), QString());
}

// A 421 to USER: the login is tried again, and the new greeting is read as
// the new session's, not as the answer to the USER of the ended one.
void tst_ReplyAutomaton::loginRetriedAfter421()
{
    StateLog states;
    WorkerRig w(0);
    login(w);
    w->setParamSlot(SlotPort, QStringLiteral("21"));
    w->setParamSlot(SlotAutoReconnect, QStringLiteral("1"));
    w->setParamSlot(SlotConnectRetries, QStringLiteral("2"));
    w->setParamSlot(SlotRetryDelay, QStringLiteral("0"));
    w->StartQueueTimer();
    // One script spans both connections: the second acceptConnect stands for the new attempt after
    // the 421, and USER has to be sent afresh.
    w.ws21->acceptConnect()
        .reply("220 hi\r\n")
        .expect("USER anna")
        .reply("421 Too many users\r\n")
        .acceptConnect()
        .reply("220 hi again\r\n")
        .expect("USER anna")
        .reply("230 in\r\n")
        .expect("SYST");
    w->ftpCmd(CmdConnect, QString());
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->scriptDone(), kWait);
    QVERIFY2(w.ws21->mismatches().isEmpty(), qPrintable(w.ws21->mismatches().join('\n')));
    // The 230 alone makes the session ready; the SYST that ends the script is never answered.
    QCOMPARE(w->Session(), SessionState::Ready);
    QCOMPARE(
        w.rec.countLogs(QStringLiteral("Login attempts remaining:2:Connecting in 0 seconds")), 1);
    // Not logged in: no red line for a lost connection.
    QCOMPARE(w.rec.countLogsStarting(QStringLiteral("Connection lost: ")), 0);
    // The second "connecting" follows "logging in" directly, with no "closed" or "quitting"
    // between them, because the worker goes on to its next attempt itself.
    QCOMPARE(states.path(QStringLiteral("w0 session")),
        QStringList({ "closed", "connecting", "awaiting greeting", "logging in", "connecting",
            "awaiting greeting", "logging in", "ready" }));
}

// No display is needed, but the application object is: the timers and the waiting macros depend on
// its event loop.
QTEST_GUILESS_MAIN(tst_ReplyAutomaton)
#include "tst_replyautomaton.moc"
