// The command table and the dispatcher: what ftpCmd queues, how the queue
// tick sends it, rapid-fire pacing, ABOR overtaking and the transfer pick-up.
#include <QtTest>

#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/ftpengine/WorkerRig.h"
#include "tests/support/TestEnvironment.h"

using Slots = QList<QPair<int, QString>>;
// Lets the test table hold a Slots value. The alias is needed too: the comma in the pair type
// would split the macro's argument.
Q_DECLARE_METATYPE(Slots)

class tst_CommandQueue : public QObject {
    Q_OBJECT
private slots:
    void queuedLines_data();
    void queuedLines();
    void typeIsQueuedOnce();
    void lineBreaksAreRefused();
    void sendsOneAtATimeUnlessRapidFire_data();
    void sendsOneAtATimeUnlessRapidFire();
    void aborOvertakesAWaitingQueue();
    void passwordIsMasked();
    void cachedListing();
    void workerAboveTheMaximumQuits();
};

// Each row gives a command number, its argument, the slots set beforehand, and the lines and
// numbers expected in the queue. The last two run in parallel, one number per line.
void tst_CommandQueue::queuedLines_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<Slots>("preset");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<qint32>>("numbers");

    const Slots none;
    // Slot 65 holds the name patterns that are transferred as text; other names go as binary.
    const Slots ascii { { 65, "*.txt *.htm" } };
    QTest::newRow("CWD then PWD") << 4 << "/pub" << none << QStringList { "CWD /pub", "PWD" }
                                  << QList<qint32> { 4, 27 };
    QTest::newRow("CDUP then PWD")
        << 5 << "" << none << QStringList { "CDUP", "PWD" } << QList<qint32> { 5, 27 };
    // With an empty argument the user name comes from slot 1.
    QTest::newRow("USER from slot 1") << 1 << "" << Slots { { 1, "anonymous" } }
                                      << QStringList { "USER anonymous" } << QList<qint32> { 1 };
    QTest::newRow("TYPE of notes.txt")
        << 12 << "notes.txt" << ascii << QStringList { "TYPE A" } << QList<qint32> { 12 };
    // NOTES.TXT does not match *.txt, so it is sent as binary.
    QTest::newRow("TYPE heeds case")
        << 12 << "NOTES.TXT" << ascii << QStringList { "TYPE I" } << QList<qint32> { 12 };
    QTest::newRow("TYPE without a dot")
        << 12 << "README" << ascii << QStringList { "TYPE I" } << QList<qint32> { 12 };
    QTest::newRow("TYPE of nothing")
        << 12 << "" << ascii << QStringList { "TYPE A" } << QList<qint32> { 12 };
    // Backslashes become slashes first. Then each folder below the first gets its own MKD, parents
    // before children, so /pub itself is not made.
    QTest::newRow("SIZE makes folders")
        << 34 << "/pub\\docs\\img/a.png" << none
        << QStringList { "MKD /pub/docs", "MKD /pub/docs/img", "SIZE /pub/docs/img/a.png" }
        << QList<qint32> { 26, 26, 34 };
    QTest::newRow("SIZE without a slash")
        << 34 << "docs\\a.png" << none << QStringList { "MKD docs/a.png", "SIZE docs/a.png" }
        << QList<qint32> { 26, 34 };
    QTest::newRow("REST while resume is off")
        << 15 << "100" << none << QStringList {} << QList<qint32> {};
    QTest::newRow("REST while resume is on")
        << 15 << "100" << Slots { { -15, "1" } } << QStringList { "REST 0" }
        << QList<qint32> { 15 }; // near the start: from 0
    // Two blanks are expected between the command and its argument.
    QTest::newRow("NLST keeps its blank")
        << 20 << "x" << none << QStringList { "NLST  x" } << QList<qint32> { 20 };
    // The port is split into high and low byte: 4660 = 18 * 256 + 52, hence 18,52 after the
    // address.
    QTest::newRow("PORT from slots 82 and 83")
        << 9 << "" << Slots { { 82, "4660" }, { 83, "192.168.1.5" } }
        << QStringList { "PORT 192,168,1,5,18,52" } << QList<qint32> { 9 };
    QTest::newRow("keep-alive while busy")
        << 33 << "" << Slots { { 47, "NOOP" } } << QStringList {} << QList<qint32> {};
    QTest::newRow("97 queues nothing") << 97 << "" << none << QStringList {} << QList<qint32> {};
    QTest::newRow("unknown number") << 50 << "x" << none << QStringList {} << QList<qint32> {};
    QTest::newRow("USER as 98") << 98 << "bob" << none << QStringList { "USER bob" }
                                << QList<qint32> { 98 };
    // In rapid fire a negative number marks a line whose reply is not waited for. CWD becomes -4,
    // while the closing PWD keeps 27.
    QTest::newRow("rapid fire: only waiting ones positive")
        << 4 << "/pub" << Slots { { 45, "1" } } << QStringList { "CWD /pub", "PWD" }
        << QList<qint32> { -4, 27 };
}

// No socket is connected and no tick runs, so this sees just what ftpCmd leaves in the queue.
void tst_CommandQueue::queuedLines()
{
    QFETCH(int, command);
    QFETCH(QString, argument);
    QFETCH(Slots, preset);
    QFETCH(QStringList, lines);
    QFETCH(QList<qint32>, numbers);
    WorkerRig w(0);
    for (const auto& [slot, value] : preset) {
        // -15 is no slot number but this table's sign for setting the resume mode through its own
        // method.
        if (slot == -15)
            w->ApplyResumeMode(value);
        else
            w->setParamSlot(slot, value);
    }
    w->ftpCmd(command, argument);
    QCOMPARE(w->CmdLines(), lines);
    QCOMPARE(w->CmdNumbers(), numbers);
    // CWD and CDUP announce the change of folder as soon as they are queued, before anything is
    // sent.
    QCOMPARE(
        w.rec.eventsWithCode(FtpEventDirChanging).size(), command == 4 || command == 5 ? 1 : 0);
    // 97 queues no line; its one visible effect is this mark.
    if (command == 97)
        QCOMPARE(w->Param(SlotMark), QStringLiteral("1"));
    if (command == 34)
        QVERIFY(w->Param(SlotMadeFolder).startsWith(QStringLiteral("/pub/docs"))
            || w->Param(SlotMadeFolder) == "docs/a.png");
}

void tst_CommandQueue::typeIsQueuedOnce()
{
    WorkerRig w(0);
    w->ftpCmd(CmdType, QStringLiteral("a.bin"));
    w->ftpCmd(CmdType, QStringLiteral("b.bin"));
    w->ftpCmd(CmdType, QString());
    QCOMPARE(w->CmdLines(), QStringList({ "TYPE I", "TYPE A" }));
    QCOMPARE(w->Param(SlotLastType), QStringLiteral("A"));
}

// A line break inside an argument would start a second command on the control connection. Each of
// the four commands, with CR LF, a bare LF or a NUL, is dropped with one red log line.
void tst_CommandQueue::lineBreaksAreRefused()
{
    WorkerRig w(0);
    w->setParamSlot(SlotPassword, QStringLiteral("pw\r\nDELE x"));
    w->ftpCmd(CmdDele, QStringLiteral("a.txt\r\nRMD /"));
    // The empty argument makes PASS take the password from its slot, so stored values are checked
    // as well.
    w->ftpCmd(CmdPass, QString());
    w->ftpCmd(CmdMkd, QStringLiteral("x\ny"));
    w->ftpCmd(CmdRnfr, QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"));
    QVERIFY(w->CmdLines().isEmpty());
    QCOMPARE(w.rec.countLogsStarting(QStringLiteral("FTPCmd : "), LogColour::Red), 4);
    // The refusal must not repeat the password it refused.
    QVERIFY(!w.rec.allLogText().contains(QStringLiteral("pw")));
}

// firstTick is how many of the three queued commands the first queue tick sends, and colour is
// that of their log lines.
void tst_CommandQueue::sendsOneAtATimeUnlessRapidFire_data()
{
    QTest::addColumn<QString>("rapid");
    QTest::addColumn<int>("firstTick");
    QTest::addColumn<qint32>("colour");
    QTest::newRow("off") << "0" << 1 << LogColour::Magenta;
    QTest::newRow("1: all at once") << "1" << 3 << LogColour::Green;
    QTest::newRow("2: every second repetition") << "2" << 2 << LogColour::Green;
}

void tst_CommandQueue::sendsOneAtATimeUnlessRapidFire()
{
    QFETCH(QString, rapid);
    QFETCH(int, firstTick);
    QFETCH(qint32, colour);
    WorkerRig w(0);
    // The test calls the tick itself, so the control socket has to be connected before then.
    QVERIFY(w.connectControl());
    w->setParamSlot(SlotRapidFire, rapid);
    for (const char* name : { "a", "b", "c" })
        w->ftpCmd(CmdDele, QString::fromLatin1(name));
    w->tmrQueue_Timer();
    QCOMPARE(w.ws21->sentLines().size(), firstTick);
    // Each command sent leaves one entry that waits for its reply.
    QCOMPARE(w->Pending().size(), firstTick);
    // The log shows the queue number with its sign, so rapid fire gives -24 for the first DELE.
    const QString first
        = (rapid == QLatin1String("0") ? QStringLiteral("24") : QStringLiteral("-24"))
        + QStringLiteral(".DELE a");
    QCOMPARE(w.rec.countLogs(first, colour), 1);
    // The script holds no replies, so with rapid fire off the second tick must not send the next
    // DELE.
    w->tmrQueue_Timer();
    if (rapid == QLatin1String("0"))
        QCOMPARE(w.ws21->sentLines().size(), 1); // waits for the reply
}

// RETR is sent and unanswered, which would hold back the queue. ABOR goes out on the next tick all
// the same, ahead of DELE, which was queued before it; DELE and RMD stay behind in their order.
void tst_CommandQueue::aborOvertakesAWaitingQueue()
{
    WorkerRig w(0);
    QVERIFY(w.connectControl());
    w->ftpCmd(CmdRetr, QStringLiteral("/pub/big.iso"));
    w->tmrQueue_Timer();
    w->ftpCmd(CmdDele, QStringLiteral("x"));
    w->ftpCmd(CmdAbor, QString());
    w->ftpCmd(CmdRmd, QStringLiteral("y"));
    w->tmrQueue_Timer();
    QCOMPARE(w.ws21->sentLines(), QList<QByteArray>({ "RETR /pub/big.iso", "ABOR" }));
    QCOMPARE(w->CmdLines(), QStringList({ "DELE x", "RMD y" }));
    QCOMPARE(w->Pending(), QList<qint32>({ 18, 18, 28 })); // RETR gets two replies
}

// The server gets the real password, while the log, the status text and the time-out message show
// the mask.
void tst_CommandQueue::passwordIsMasked()
{
    WorkerRig w(0);
    QVERIFY(w.connectControl());
    w->ftpCmd(CmdPass, QStringLiteral("hunter2"));
    w->tmrQueue_Timer();
    QCOMPARE(w.ws21->sentLines(), QList<QByteArray>({ "PASS hunter2" }));
    QCOMPARE(w.rec.countLogs(QStringLiteral("2.PASS ") + kPasswordMask, LogColour::Magenta), 1);
    QCOMPARE(w.rec.statuses.last().second,
        QStringLiteral("PASS ") + kPasswordMask + QStringLiteral("\r\n"));
    // With a limit of 0 the ticks called by hand can expire the command without real waiting.
    w->setParamSlot(SlotCommandTimeout, QStringLiteral("0"));
    w->tmrwsTimeout_Timer();
    w->tmrwsTimeout_Timer(); // no reply: dropped, and the line shows no password
    QCOMPARE(
        w.rec.countLogs(QStringLiteral("Timeout:Cmd2,") + kPasswordMask, LogColour::Orange), 1);
    QVERIFY(!w.rec.allLogText().contains(QStringLiteral("hunter2")));
}

void tst_CommandQueue::cachedListing()
{
    TestEnvironment env;
    const QString app = env.folder(QStringLiteral("home"));
    QDir().mkpath(app + QStringLiteral("/FtpCache"));
    // The cache name is made from site and folder. "Home" is the site key WorkerRig sets, and /pub
    // must equal the current folder set below, or the file is not found.
    QFile cache(app + QStringLiteral("/FtpCache/")
        + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub")));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    // The empty file is enough, as the worker only reports its name and does not need its content
    // here.
    cache.close();
    WorkerRig w(0, app);
    w->setParamSlot(SlotCurrentDir, QStringLiteral("/pub"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->ftpCmd(CmdList, QString());
    // The listing is answered at once by an event carrying the folder and the cache file's name,
    // with a tab between them, and no command is queued.
    QVERIFY(w->CmdLines().isEmpty());
    QCOMPARE(w.rec.eventsWithCode(FtpEventListDone).size(), 1);
    QCOMPARE(w.rec.eventsWithCode(FtpEventListDone).first().param,
        QStringLiteral("/pub\t")
            + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub")));
    // An answer from the cache leaves nothing outstanding, so the worker can take up a transfer
    // straight away.
    QVERIFY(w->FreeForTransfer());

    w->ftpCmd(CmdList, QStringLiteral("-a")); // bypasses and drops the cache
    QVERIFY(!cache.exists());
    QCOMPARE(w->CmdLines(), QStringList({ "TYPE A", "PASV", "LIST -a" }));

    WorkerRig transferWorker(1, app); // only worker 0 answers from the cache
    // The step before removed the file. Without a new one, worker 1 would ask the server merely
    // because there is no cache, and the check would prove nothing.
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.close();
    transferWorker->setParamSlot(SlotCurrentDir, QStringLiteral("/pub"));
    transferWorker->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    transferWorker->ftpCmd(CmdList, QString());
    QCOMPARE(transferWorker->CmdLines(), QStringList({ "TYPE A", "PASV", "LIST" }));
}

void tst_CommandQueue::workerAboveTheMaximumQuits()
{
    // Transfer worker 3 logs in while the site allows 2: it quits when idle.
    WorkerRig w(3);
    QVERIFY(w.connectControl());
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("2"));
    w->setParamSlot(SlotUser, QStringLiteral("anna"));
    w->setParamSlot(SlotPassword, QStringLiteral("pw"));
    // Scripts the whole login: the greeting, then a reply to each line expected from the worker.
    w.ws21->reply("220 hi\r\n")
        .expect("USER anna")
        .reply("331 pw\r\n")
        .expect("PASS pw")
        .reply("230 ok\r\n");
    // Here the worker's own timer drives the queue instead of calls by hand, hence the long wait
    // for QUIT.
    w->StartQueueTimer();
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->sentLines().contains("QUIT"), 30000);
    QCOMPARE(w->Param(SlotQuitSent), QStringLiteral("1"));
    // Confirms that the login lines came as scripted, so QUIT did not follow from a login that
    // went astray.
    QVERIFY(w.ws21->mismatches().isEmpty());
}

QTEST_GUILESS_MAIN(tst_CommandQueue)
#include "tst_commandqueue.moc"
