// The one-second watch, socket errors, retries and reconnections, shutdown.
// The test calls the watch's tick itself.
#include <QtTest>

#include "ftpengine/SkelvoTypes.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/ftpengine/HostPromptsRecorder.h"
#include "tests/ftpengine/StateLog.h"
#include "tests/ftpengine/WorkerRig.h"

namespace {
// Drives a worker's one-second watch, by calling tmrwsTimeout_Timer directly, through reply
// timeouts, idle countdowns, connection retries and the end of the worker. A test builds a
// WorkerRig, fills the worker's parameter slots, scripts the socket ws21 where a connection is to
// fail, then gives a command and ticks. Results are read from the rig's recorder, from the slots
// and from terminated, the numbers of the workers that ended. The first tick on a fresh watch only
// arms it; counting starts with the next.
constexpr int kWait = 30000; // an upper bound only: a loaded machine may be slow
}

class tst_Timeouts : public QObject {
    Q_OBJECT
private slots:
    void commandTimeout_data();
    void commandTimeout();
    void transferWorkerIdleCountdown_data();
    void transferWorkerIdleCountdown();
    void quitWithoutCloseEndsWorker();
    void socketErrors_data();
    void socketErrors();
    void loginRetriesCountDown();
    void reconnectionAfterLogin();
    void shutdownAbortsAndCloses();
};

// firstDropTick includes the arming tick. With a timeout of 3, tick 1 arms the watch, ticks 2 to 4
// are the three quiet seconds, and tick 4 drops the first awaited reply. With 0 there is nothing
// to count after arming, so tick 2 drops it.
void tst_Timeouts::commandTimeout_data()
{
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("firstDropTick");
    QTest::newRow("3 seconds") << "3" << 4;
    QTest::newRow("0: every armed tick") << "0" << 2;
    QTest::newRow("empty: every armed tick") << "" << 2;
}

void tst_Timeouts::commandTimeout()
{
    QFETCH(QString, timeout);
    QFETCH(int, firstDropTick);
    WorkerRig w(0);
    QVERIFY(w.connectControl());
    w->setParamSlot(SlotCommandTimeout, timeout);
    w->ftpCmd(CmdHelp, QStringLiteral("x")); // HELP: two replies awaited
    // Called by hand so that HELP is out and both its replies are pending before the first watch
    // tick.
    w->tmrQueue_Timer();
    QCOMPARE(w->Pending(), QList<qint32>({ 31, 31 }));
    int tick = 0;
    // Ends at the first dropped reply. The limit of 10 lets a watch that stays silent fail the
    // comparison below instead of looping forever.
    while (w->Pending().size() == 2 && tick < 10) {
        ++tick;
        w->tmrwsTimeout_Timer();
    }
    QCOMPARE(tick, firstDropTick);
    QCOMPARE(w.rec.countLogs(QStringLiteral("Timeout:Cmd31,x"), LogColour::Orange), 1);
    w->tmrwsTimeout_Timer(); // still quiet: the next one goes a second later
    QVERIFY(w->Pending().isEmpty());
    QCOMPARE(w.rec.countLogs(QStringLiteral("Timeout:Cmd31,x"), LogColour::Orange), 2);
    // A timeout gives up the awaited replies, not the worker: with both dropped it is still alive.
    QVERIFY(w.terminated.isEmpty());
}

// At most three counted ticks follow the arming one. From 60 they show 59, 58 and 57; a timeout of
// 0 shows plain Idle and counts nothing down; from 2 the first shows Idle 1 and the second quits.
// A worker whose site key was emptied quits on its first counted tick, though 59 seconds would be
// left, and shows no status.
void tst_Timeouts::transferWorkerIdleCountdown_data()
{
    QTest::addColumn<QString>("workerTimeout");
    QTest::addColumn<bool>("siteKeyKept");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("quits");
    QTest::newRow("60 seconds") << "60" << true << QStringList { "Idle 59", "Idle 58", "Idle 57" }
                                << false;
    QTest::newRow("never") << "0" << true << QStringList { "Idle", "Idle", "Idle" } << false;
    QTest::newRow("2 seconds") << "2" << true << QStringList { "Idle 1" } << true;
    QTest::newRow("pool left the site") << "60" << false << QStringList {} << true;
}

void tst_Timeouts::transferWorkerIdleCountdown()
{
    QFETCH(QString, workerTimeout);
    QFETCH(bool, siteKeyKept);
    QFETCH(QStringList, statuses);
    QFETCH(bool, quits);
    WorkerRig w(1);
    w->setParamSlot(SlotWorkerTimeout, workerTimeout);
    if (!siteKeyKept)
        w->setOwnSiteKey(QString());
    w->tmrwsTimeout_Timer(); // arms the watch
    for (int i = 0; i < 3 && w.terminated.isEmpty(); ++i)
        w->tmrwsTimeout_Timer();
    QStringList seen;
    for (const auto& s : w.rec.statuses)
        seen.append(s.second);
    QCOMPARE(seen, statuses);
    QCOMPARE(w.rec.countLogs(QStringLiteral("Worker Timeout"), LogColour::Blue), quits ? 1 : 0);
    // Not connected: the QUIT turns into the end of the worker.
    QCOMPARE(w.terminated, quits ? QList<qint16>({ 1 }) : QList<qint16>());
    QCOMPARE(w.rec.eventsWithCode(FtpEventWorkerClosing).size(), quits ? 1 : 0);
}

// After QUIT the server gets one watch tick to close the connection. The command goes out without
// a queue tick, is noted in SlotQuitSent and sets the watch to 1000 ms; if the tick finds the
// socket still open, the worker closes it and ends.
void tst_Timeouts::quitWithoutCloseEndsWorker()
{
    StateLog states;
    WorkerRig w(0);
    QVERIFY(w.connectControl());
    w->ftpCmd(CmdQuit);
    QCOMPARE(w.ws21->sentLines(), QList<QByteArray>({ "QUIT" }));
    QCOMPARE(w->Param(SlotQuitSent), QStringLiteral("1"));
    QCOMPARE(w.rec.countLogs(QStringLiteral("8.QUIT"), LogColour::Green), 1);
    QCOMPARE(
        w.rec.countLogs(QStringLiteral("Allowing Server to Close Socket."), LogColour::Blue), 1);
    QCOMPARE(w.rec.eventsWithCode(FtpEventQuitting).size(), 1);
    QCOMPARE(w->timeoutTimer()->Interval(), 1000);
    QVERIFY(w.terminated.isEmpty());
    w->tmrwsTimeout_Timer(); // the server did not close: the worker ends itself
    QCOMPARE(w.terminated, QList<qint16>({ 0 }));
    QCOMPARE(w.ws21->State(), SckClosed);
    QVERIFY(!w->FreeForTransfer());
    QCOMPARE(states.path(QStringLiteral("w0 session")),
        QStringList({ "closed", "quitting", "shut down" }));
}

// A failed connect has one of three outcomes here: the worker ends, a retry is scheduled, or there
// is just a beep. 10061 ends it even with reconnection on, while 11001 follows the setting: 1
// retries, 0 ends. 10035 and 10056 only beep, as neither means that a connection was lost.
void tst_Timeouts::socketErrors_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("autoReconnect");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("retries");
    QTest::addColumn<int>("beeps");
    QTest::newRow("10061 refused, reconnect on") << 10061 << "1" << true << false << 0;
    QTest::newRow("11001 unknown host, reconnect on") << 11001 << "1" << false << true << 0;
    QTest::newRow("11001 unknown host, reconnect off") << 11001 << "0" << true << false << 0;
    QTest::newRow("10054 reset, reconnect empty") << 10054 << "" << true << false << 0;
    QTest::newRow("10060 timed out") << 10060 << "1" << false << true << 0;
    QTest::newRow("10035 would block") << 10035 << "1" << false << false << 1;
    QTest::newRow("10056 already connected") << 10056 << "0" << false << false << 1;
}

void tst_Timeouts::socketErrors()
{
    QFETCH(int, number);
    QFETCH(QString, autoReconnect);
    QFETCH(bool, ends);
    QFETCH(bool, retries);
    QFETCH(int, beeps);
    HostPromptsRecorder prompts;
    WorkerRig w(0);
    // Retries are left in all the cases, so a worker that ends does so for its error or its
    // setting, not because the attempts ran out.
    w->setParamSlot(SlotConnectRetries, QStringLiteral("2"));
    w->setParamSlot(SlotRetryDelay, QStringLiteral("5"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    w->setParamSlot(SlotPort, QStringLiteral("21"));
    w->setParamSlot(SlotAutoReconnect, autoReconnect);
    w.ws21->refuseConnect(number);
    w->ftpCmd(CmdConnect, QString());
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->scriptDone(), kWait);
    // Gives an end or a retry time to show itself, since several cases check that none came. 20 ms
    // is far below a second, so a countdown of 5 is still at 5 afterwards.
    QTest::qWait(20);
    QCOMPARE(w.terminated.size(), ends ? 1 : 0);
    QCOMPARE(w.rec.countLogs(QStringLiteral("Login attempts remaining:2:Connecting in 5 seconds"),
                 LogColour::Blue),
        retries ? 1 : 0);
    QCOMPARE(w->Param(SlotRetryCountdown), retries ? QStringLiteral("5") : QString());
    QCOMPARE(prompts.beeps, beeps);
    QCOMPARE(w.rec.countLogs(QString::number(number) + QLatin1Char(':') + WinsockErrorText(number),
                 LogColour::Orange),
        1);
}

// Two retries make three connects. The first refusal logs 2 attempts remaining and starts a
// countdown of 3; the third tick connects again and takes the count to 1. The second refusal
// repeats this down to 0, and the third finds no attempt left and ends the worker.
void tst_Timeouts::loginRetriesCountDown()
{
    WorkerRig w(0);
    w->setParamSlot(SlotConnectRetries, QStringLiteral("2"));
    w->setParamSlot(SlotRetryDelay, QStringLiteral("3"));
    w->setParamSlot(SlotHost, QStringLiteral("nowhere.example"));
    w->setParamSlot(SlotPort, QStringLiteral("21"));
    w->setParamSlot(SlotAutoReconnect, QStringLiteral("1"));
    w.ws21->refuseConnect(11001).refuseConnect(11001).refuseConnect(11001);
    w->ftpCmd(CmdConnect, QString());
    // Two steps left of three: the first refusal has been delivered, so the countdown may be
    // ticked.
    QTRY_COMPARE_WITH_TIMEOUT(w.ws21->stepsLeft(), qsizetype(2), kWait);
    w->timeoutTimer()->setInterval(0); // only the test ticks from here
    // Three quiet ticks count the delay down, the third connects again.
    for (int tick = 0; tick < 3; ++tick)
        w->tmrwsTimeout_Timer();
    QCOMPARE(w.ws21->connectCalls(), 2);
    QCOMPARE(w->Param(SlotConnectRetries), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(w.ws21->stepsLeft(), qsizetype(1), kWait);
    QCOMPARE(
        w.rec.countLogs(QStringLiteral("Login attempts remaining:1:Connecting in 3 seconds")), 1);
    // Stopped again after the second refusal, so that no real tick adds to the three below.
    w->timeoutTimer()->setInterval(0);
    for (int tick = 0; tick < 3; ++tick)
        w->tmrwsTimeout_Timer();
    QCOMPARE(w->Param(SlotConnectRetries), QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->scriptDone(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(
        w.terminated, QList<qint16>({ 0 }), kWait); // the third failure ends it
    QCOMPARE(w.ws21->connectCalls(), 3);
}

// An error on a connection that was already up uses SlotReconnectAttempts, not the login retries,
// and logs its own text. The count is logged before it is lowered, so the line says 2 and the slot
// then holds 1. No tick is called here: the second connect has to come from the event loop while
// the test waits.
void tst_Timeouts::reconnectionAfterLogin()
{
    StateLog states;
    WorkerRig w(0);
    w->setParamSlot(SlotRetryDelay, QStringLiteral("0"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    w->setParamSlot(SlotPort, QStringLiteral("21"));
    w->setParamSlot(SlotAutoReconnect, QStringLiteral("1"));
    w->setParamSlot(SlotReconnectAttempts, QStringLiteral("2"));
    w->setParamSlot(SlotCurrentDir, QStringLiteral("/pub/deep"));
    QVERIFY(w.connectControl());
    // The error strikes the open connection; the accept answers the reconnect that follows it.
    w.ws21->error(10054).acceptConnect();
    QTRY_COMPARE_WITH_TIMEOUT(w.ws21->connectCalls(), 2, kWait);
    QCOMPARE(
        w.rec.countLogs(QStringLiteral("Reconnection attempts remaining:2:Connecting in 0 seconds"),
            LogColour::Blue),
        1);
    QCOMPARE(w->Param(SlotReconnectAttempts), QStringLiteral("1"));
    QCOMPARE(w->Param(SlotInitialDir), QStringLiteral("/pub/deep")); // back to where it was
    QVERIFY(w.terminated.isEmpty());
    QCOMPARE(states.path(QStringLiteral("w0 session")),
        QStringList({ "closed", "connecting", "awaiting greeting" }));
}

// Shutting down in the middle of a transfer sends ABOR, closes the socket and reports the end
// without waiting for a reply or a tick. Both timers must be at 0 afterwards, or they would go on
// ticking for a worker that has ended.
void tst_Timeouts::shutdownAbortsAndCloses()
{
    WorkerRig w(2);
    QVERIFY(w.connectControl());
    // Set so that the empty slot checked below proves that ShutdownWorker cleared it; attempts
    // left over could bring the connection back.
    w->setParamSlot(SlotReconnectAttempts, QStringLiteral("3"));
    w->ftpCmd(CmdRetr, QStringLiteral("/big"));
    w->tmrQueue_Timer();
    w->ShutdownWorker();
    QCOMPARE(w.ws21->sentLines(), QList<QByteArray>({ "RETR /big", "ABOR" }));
    QCOMPARE(w.rec.countLogs(QStringLiteral("28.ABOR"), LogColour::Green), 1);
    QCOMPARE(w.ws21->State(), SckClosed);
    QVERIFY(w->Param(SlotReconnectAttempts).isEmpty());
    QCOMPARE(w->queueTimer()->Interval(), 0);
    QCOMPARE(w->timeoutTimer()->Interval(), 0);
    QCOMPARE(w.rec.eventsWithCode(FtpEventWorkerClosing).size(), 1);
    QCOMPARE(w.terminated, QList<qint16>({ 2 }));
}

QTEST_GUILESS_MAIN(tst_Timeouts)
#include "tst_timeouts.moc"
