// The transfers' pauses on the scripted socket: the event loop keeps running
// while workers pause (after a download's close, at an upload's end, between
// throttled pieces), and a worker in its pause takes no record, even when a
// reply has set its ready flag meanwhile.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "ftpengine/CTransfers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineRig.h"
#include "tests/ftpengine/WorkerRig.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr int kWait = 20000;
// The longest the loop may go without a turn while workers pause.
constexpr double kStallBoundMs = 50;

// Runs the event loop (no sleeps of the test's own) until `done`, bounded.
bool runUntil(const std::function<bool()>& done, int boundMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    check.start(1);
    if (!done())
        loop.exec();
    return done();
}

// Nanoseconds this thread has waited for a CPU while runnable, when the
// system tells (a busy machine delays the loop; that is not the engine's).
qint64 waitedForCpu()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

// Ticks every millisecond; notes the longest gap between two ticks, less the
// time the thread waited for a CPU, and how many ticks saw each worker in
// its pause.
class LoopWatch : public QObject {
public:
    explicit LoopWatch(QList<CWorker*> workers)
        : m_workers(std::move(workers))
        , m_pauseTicks(m_workers.size(), 0)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &LoopWatch::tick);
        m_clock.start();
        m_lastTick = m_clock.nsecsElapsed();
        m_lastWaited = waitedForCpu();
        m_timer.start(1);
    }
    double longestGapMs() const { return double(m_longest) / 1e6; }
    int pauseTicks(int worker) const { return m_pauseTicks.at(worker); }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 waited = waitedForCpu();
        for (qsizetype i = 0; i < m_workers.size(); ++i)
            m_pauseTicks[i] += m_workers.at(i)->InPause() ? 1 : 0;
        m_longest = std::max(m_longest, now - m_lastTick - (waited - m_lastWaited));
        m_lastTick = now;
        m_lastWaited = waited;
    }

    QList<CWorker*> m_workers;
    QList<int> m_pauseTicks;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_lastWaited = 0;
    qint64 m_longest = 0;
};

QByteArray pattern(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * seed + i / 256);
    return data;
}

// A record with a queue file of its own (in `folder`/FtpTmpC).
bool fill(CTransfer& t, const QString& type, const QString& name, const QString& folder)
{
    SetTransfer(t, QStringLiteral("Home"), type, QStringLiteral("/pub"), name, folder);
    QDir().mkpath(folder + QStringLiteral("/FtpTmpC"));
    t.setBatch(folder + QStringLiteral("/FtpTmpC/") + name + QStringLiteral(".Skelvo"));
    QFile batch(t.Batch());
    return batch.open(QIODevice::WriteOnly);
}

// A transfer worker, passive, logged in and working its own list.
void startWorker(WorkerRig& w, CTransfers& list)
{
    w->setTransfers(&list);
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("6"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    w.connectControl();
    w->StartQueueTimer();
}

// Control replies of a download up to RETR's 150 (or its 226 as well).
void scriptDownload(WorkerRig& w, const QByteArray& name, int size, const QByteArray& afterRetr)
{
    w.ws21->reply("220 hi\r\n")
        .expect("USER")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 ok\r\n")
        .expect("SIZE /pub/" + name)
        .reply("213 " + QByteArray::number(size) + "\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("RETR /pub/" + name)
        .reply(afterRetr);
}

// Control replies of an upload up to STOR (its 150 left to the test).
void scriptUpload(WorkerRig& w, const QByteArray& name)
{
    w.ws21->reply("220 hi\r\n")
        .expect("USER")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 ok\r\n")
        .expect("SIZE /pub/" + name)
        .reply("550 none\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("STOR /pub/" + name);
}

bool sent(const WorkerRig& w, const QByteArray& line)
{
    return w.ws21->sentLines().contains(line);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_Pauses : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void loopRunsWhileWorkersPause();
    void pausedWorkerTakesNoRecord();
    void workerEndingInItsPauseReportsTheTransfer();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_Pauses::loopRunsWhileWorkersPause()
{
    const QString local = m_env->folder(QStringLiteral("local"));
    const QByteArray plain = pattern(30000, 7);
    const QByteArray throttled = pattern(3000, 11);
    const QByteArray upload = pattern(20000, 13);
    QFile up(local + QStringLiteral("/up.bin"));
    QVERIFY(up.open(QIODevice::WriteOnly));
    up.write(upload);
    up.close();

    // The throttle is read when a transfer starts: 1,000 bytes a second for
    // the first, none for the other two. The settings store is written before
    // the watch starts: its writes may wait for the disk.
    RegWriteValue(
        HKEY_CURRENT_USER, kSkelvoKey, QStringLiteral("FtpDelay"), QStringLiteral("1000"), false);
    CTransfers slowList;
    CTransfer slowRecord;
    QVERIFY(fill(slowRecord, QStringLiteral("download"), QStringLiteral("slow.bin"), local));
    slowList.Add(&slowRecord);
    WorkerRig slow(1);
    startWorker(slow, slowList);
    slow.ws20->acceptConnect();
    scriptDownload(slow, "slow.bin", throttled.size(), "150 here\r\n");
    QVERIFY(runUntil([&] { return sent(slow, "RETR /pub/slow.bin"); }, kWait));
    RegWriteValue(
        HKEY_CURRENT_USER, kSkelvoKey, QStringLiteral("FtpDelay"), QStringLiteral("0"), false);

    CTransfers downList;
    CTransfer downRecord;
    QVERIFY(fill(downRecord, QStringLiteral("download"), QStringLiteral("down.bin"), local));
    downList.Add(&downRecord);
    WorkerRig down(2);
    startWorker(down, downList);
    down.ws20->acceptConnect();
    scriptDownload(down, "down.bin", plain.size(), "150 here\r\n");

    CTransfers upList;
    CTransfer upRecord;
    QVERIFY(fill(upRecord, QStringLiteral("upload"), QStringLiteral("up.bin"), local));
    upList.Add(&upRecord);
    WorkerRig upw(3);
    startWorker(upw, upList);
    upw.ws20->acceptConnect();
    scriptUpload(upw, "up.bin");
    QVERIFY(runUntil(
        [&] { return sent(down, "RETR /pub/down.bin") && upw.ws21->scriptDone(); }, kWait));

    // All three at once: data for both downloads, the upload's go-ahead.
    LoopWatch watch({ slow.worker.get(), down.worker.get(), upw.worker.get() });
    slow.ws20->reply(throttled).peerClose(10);
    down.ws20->reply(plain).peerClose(10);
    upw.ws21->reply("150 go\r\n");
    QVERIFY(runUntil(
        [&] {
            return slow.rec.completed.size() == 1 && down.rec.completed.size() == 1
                && upw.rec.completed.size() == 1 && !slow->InPause() && !down->InPause()
                && !upw->InPause();
        },
        kWait));

    // Each pause gave the loop its turns, and no turn came late.
    QVERIFY(watch.pauseTicks(0) > 0);
    QVERIFY(watch.pauseTicks(1) > 0);
    QVERIFY(watch.pauseTicks(2) > 0);
    QVERIFY2(watch.longestGapMs() < kStallBoundMs,
        qPrintable(QStringLiteral("the loop stalled %1 ms").arg(watch.longestGapMs())));
    // The transfers themselves are whole: three throttled pieces and the close.
    QCOMPARE(fileBytes(local + QStringLiteral("/slow.bin")), throttled);
    QCOMPARE(slow.rec.progress.size(), 4);
    QCOMPARE(fileBytes(local + QStringLiteral("/down.bin")), plain);
    QVERIFY(upw.ws20->sentData() == upload);
    QVERIFY(upw.rec.logTexts().contains(QStringLiteral("uploaded up.bin")));
}

void tst_Pauses::pausedWorkerTakesNoRecord()
{
    const QString local = m_env->folder(QStringLiteral("local"));
    const QByteArray data = pattern(20000, 5);
    CTransfers list;
    CTransfer first;
    QVERIFY(fill(first, QStringLiteral("download"), QStringLiteral("first.bin"), local));
    CTransfer next;
    QVERIFY(fill(next, QStringLiteral("download"), QStringLiteral("next.bin"), local));
    list.Add(&first);
    list.Add(&next);
    WorkerRig w(1);
    // What the list still holds when the first transfer reports its end.
    int waitingAtComplete = -1;
    QObject scope; // the connection ends before the locals it uses
    QObject::connect(&w.relay, &CWorkerEvent::TransferComplete, &scope,
        [&](qint16, const QString&) { waitingAtComplete = list.Count(); });
    startWorker(w, list);
    w.ws20->acceptConnect();
    scriptDownload(w, "first.bin", data.size(), "150 here\r\n");
    w.ws20->wait(100).reply(data).peerClose(10);
    QVERIFY(runUntil([&] { return w->InPause(); }, kWait));
    QCOMPARE(list.Count(), 1);
    // The closing reply comes during the pause after the data connection's
    // close and sets the ready flag; the dispatcher's pick-up still leaves
    // the next record alone, or the pause's end would finish the wrong one.
    w.ws21->reply("226 done\r\n");
    QVERIFY(runUntil([&] { return w.ws21->scriptDone(); }, kWait));
    w->tmrQueue_Timer();
    if (w->InPause()) {
        QVERIFY(!w->IsWorkerIdle());
        QCOMPARE(list.Count(), 1);
        QCOMPARE(w->Transfer()->property("FileName").toString(), QStringLiteral("first.bin"));
    }
    QVERIFY(runUntil([&] { return !w.rec.completed.isEmpty(); }, kWait));
    QCOMPARE(w.rec.completed, QStringList { first.Batch() });
    QCOMPARE(waitingAtComplete, 1);
    QVERIFY(!QFile::exists(first.Batch()));
    QVERIFY(QFile::exists(next.Batch()));
    QCOMPARE(fileBytes(local + QStringLiteral("/first.bin")), data);
    // Only now the next record.
    QVERIFY(runUntil([&] { return list.Count() == 0; }, kWait));
    QCOMPARE(w.rec.eventsWithCode(FtpEventQueueChanged).last().param, next.Batch());
}

void tst_Pauses::workerEndingInItsPauseReportsTheTransfer()
{
    const QString local = m_env->folder(QStringLiteral("local"));
    const QByteArray data = pattern(20000, 3);
    CTransfers list;
    CTransfer t;
    QVERIFY(fill(t, QStringLiteral("download"), QStringLiteral("last.bin"), local));
    list.Add(&t);
    WorkerRig w(1);
    startWorker(w, list);
    w.ws20->acceptConnect();
    scriptDownload(w, "last.bin", data.size(), "150 here\r\n226 done\r\n");
    w.ws20->wait(100).reply(data).peerClose(10);
    QVERIFY(runUntil([&] { return w->InPause(); }, kWait));
    // The server drops the control connection while the worker pauses: the
    // worker ends, but the download it had received whole is reported first.
    w.ws21->peerClose();
    QVERIFY(runUntil([&] { return !w.terminated.isEmpty(); }, kWait));
    QCOMPARE(w.rec.completed, QStringList { t.Batch() });
    QVERIFY(!QFile::exists(t.Batch()));
    QCOMPARE(fileBytes(local + QStringLiteral("/last.bin")), data);
}

QTEST_GUILESS_MAIN(tst_Pauses)
#include "tst_pauses.moc"
