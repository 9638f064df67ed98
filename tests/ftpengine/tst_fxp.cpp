// Server-to-server copies between two real FTP servers on loopback: the
// direct way, the fallback when the destination refuses PORT, records
// without a partner, and the byte count read from STAT replies.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtTest>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/QueueFile.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

namespace {
// Applies to each wait separately; the longest one has to cover a complete throttled copy.
constexpr int kWaitMs = 20000;

// A file that cannot be opened reads as empty, so a missing target fails the comparison with
// m_data instead of stopping the helper.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Worker 1 stays on the source site "A" and worker 2 is moved to the target site "B". The two
// servers have different users, so a login on the wrong one would fail.
class tst_Fxp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void statNumber_data();
    void statNumber();
    void copy_data();
    void copy();
    void withoutPartner_data();
    void withoutPartner();
    void refusedStoreEndsTheCopy();

private:
    // A pool on site "A" with transfer workers 1 to `workers`, worker 2 moved
    // to site "B" (when asked) before it has logged in anywhere.
    bool growPool(CWorkers& pool, int workers, bool moveSecond);
    QString queueCopy(const QString& app);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FtpServerFixture> m_source;
    std::unique_ptr<FtpServerFixture> m_target;
    // The content of the source file, kept for comparing the copy byte by byte.
    QByteArray m_data;
};

// Creates both servers with their accounts and folders but does not start them, so that a test can
// still set refusals and the throttle.
void tst_Fxp::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_source = std::make_unique<FtpServerFixture>();
    m_source->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    m_target = std::make_unique<FtpServerFixture>();
    m_target->addUser(QStringLiteral("bert"), QStringLiteral("pa55"));
    QVERIFY(QDir(m_source->root()).mkpath(QStringLiteral("pub")));
    QVERIFY(QDir(m_target->root()).mkpath(QStringLiteral("in")));
    m_data.resize(300001);
    // Adding i / 251 shifts the pattern as it goes on: byte 0 is 0, but byte 256 is 256 * 7 + 1 =
    // 1793, which is 1 as a byte. Swapped or repeated blocks therefore show up in the comparison.
    for (qsizetype i = 0; i < m_data.size(); ++i)
        m_data[i] = char(i * 7 + i / 251);
    QFile f(m_source->root() + QStringLiteral("/pub/big.bin"));
    // The file is closed when f goes out of scope, which writes out its buffer before any server
    // reads it.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_data);
}

// The environment was made first and goes last, after both servers.
void tst_Fxp::cleanup()
{
    m_source.reset();
    m_target.reset();
    m_env.reset();
}

// The rows pin down the rule: the first number after the file name counts, upper and lower case
// are treated alike, and -1 means that no count was found.
void tst_Fxp::statNumber_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("number");
    QTest::newRow("count of size") << " big.iso: 1048576 of 4194304 bytes"
                                   << "big.iso" << 1048576LL;
    QTest::newRow("leading zeros skipped") << " BIG.ISO 0001048576 bytes"
                                           << "big.iso" << 1048576LL;
    // The 211 stands before the name and is passed over. Skipping zeros must stop at the first
    // other digit, so 10203 stays whole.
    QTest::newRow("zeros inside kept") << "211 big.iso 10203 sent"
                                       << "big.iso" << 10203LL;
    QTest::newRow("name missing") << " other.bin: 100 bytes"
                                  << "big.iso" << -1LL;
    QTest::newRow("no number") << " big.iso: transfer running"
                               << "big.iso" << -1LL;
    // A count of zero is given as -1 as well, the same as a reply without a number.
    QTest::newRow("only zeros") << " big.iso: 0 of 0 bytes"
                                << "big.iso" << -1LL;
    // Every text contains the empty string, so a search alone would find a match and return 100;
    // an empty name has to be ruled out.
    QTest::newRow("no name known") << " big.iso: 100 bytes"
                                   << "" << -1LL;
}

// The parser is a static function, so these rows need no pool and no running server.
void tst_Fxp::statNumber()
{
    QFETCH(QString, reply);
    QFETCH(QString, name);
    QFETCH(qint64, number);
    QCOMPARE(CWorker::FxpStatNumber(reply, name), number);
}

// Connects worker 0 to site "A", polls until the pool has the wanted workers, and waits for
// workers 1 to `workers` to be idle. Gives false when worker 2 is missing for the move or the wait
// runs out.
bool tst_Fxp::growPool(CWorkers& pool, int workers, bool moveSecond)
{
    pool.Connect(QStringLiteral("A"));
    // A record no worker takes makes the pool grow; the poll is driven here
    // so that worker 2 can be moved before its connection is up.
    CTransfer nobody;
    // No worker is on a site of this name, so the record stays waiting and keeps the demand for
    // workers up.
    nobody.setSiteKey(QStringLiteral("Nobody"));
    nobody.setTransferType(QStringLiteral("download"));
    nobody.setRemotePath(QStringLiteral("/"));
    nobody.setFileName(QStringLiteral("x"));
    pool.AddTransfer(&nobody);
    const int wanted = workers;
    // Stops as soon as the wanted worker exists, after 40 ticks at most. No event loop runs
    // between the ticks, so a new worker's connection cannot come up before the move below.
    for (int i = 0; i < 40 && !pool.Worker(qint16(wanted)); ++i)
        pool.tmrPoll_Timer();
    if (moveSecond) {
        CWorker* w2 = pool.Worker(2);
        if (!w2)
            return false;
        // Worker 2 gets both the new key and a connect to "B", so the idle wait below covers its
        // login there.
        w2->setSiteKey(QStringLiteral("B"));
        w2->ftpCmd(CmdConnect, QStringLiteral("B"));
    }
    QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        bool idle = true;
        // The null check comes before the idle check, and a worker that does not exist counts as
        // not idle.
        for (int i = 1; i <= wanted; ++i)
            idle = idle && pool.Worker(qint16(i)) && pool.Worker(qint16(i))->IsWorkerIdle();
        if (idle)
            break;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    // The helper record is the only one, at position 1. It is taken out so that just the copy is
    // waiting when the test queues it.
    pool.Transfers()->Remove(1);
    return true;
}

// Writes the record as a queue file under the application folder for the pool to pick up, and
// returns its path, empty on failure. The record names only the source; the target folder comes
// from parameter 61 of worker 2.
QString tst_Fxp::queueCopy(const QString& app)
{
    CTransfer t;
    t.setSiteKey(QStringLiteral("A"));
    t.setTransferType(QStringLiteral("fxpretr"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(QStringLiteral("big.bin"));
    return platform::WriteQueueFile(app, t, 1);
}

// Both 500 and 550 must lead to the fallback, and each direction is also run with servers that
// hold back their answer until the data connection is up.
void tst_Fxp::copy_data()
{
    QTest::addColumn<int>("portRefusal"); // 0: PORT taken
    // The listening side answers STOR or RETR only once the data connection is up.
    QTest::addColumn<bool>("markOnConnect");
    QTest::newRow("destination connects to the source") << 0 << false;
    QTest::newRow("destination refuses PORT") << 500 << false;
    QTest::newRow("destination refuses PORT with 550") << 550 << false;
    QTest::newRow("destination refuses PORT, answers STOR once connected") << 550 << true;
    QTest::newRow("source answers RETR once connected") << 0 << true;
}

// All rows must end with the same complete file; they differ only in which side opens the data
// connection and in whether the fallback is logged.
void tst_Fxp::copy()
{
    QFETCH(int, portRefusal);
    QFETCH(bool, markOnConnect);
    const bool refusePort = portRefusal != 0;
    const QString app = m_env->folder(QStringLiteral("home"));
    // With portRefusal 0 the refusal is switched off by the first argument, so 0 is not sent as a
    // reply code.
    m_target->setRefusePort(refusePort, portRefusal);
    m_source->setMarkOnConnect(markOnConnect);
    m_target->setMarkOnConnect(markOnConnect);
    // Slow enough for the status polls of a running copy.
    m_source->setThrottle(100000);
    QVERIFY2(m_source->start(), qPrintable(m_source->errorText()));
    QVERIFY2(m_target->start(), qPrintable(m_target->errorText()));
    // The ports are read after both servers have started, and the sites must be stored before the
    // pool connects to them.
    SeedEngineSite(
        QStringLiteral("A"), m_source->port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    SeedEngineSite(
        QStringLiteral("B"), m_target->port(), QStringLiteral("bert"), QStringLiteral("pa55"));

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    QVERIFY(growPool(pool, 2, true));
    // A worker cannot be its own partner, nor be paired with number 5, which the pool has not
    // grown to. The valid pairing afterwards shows that the refused calls leave nothing in the
    // way.
    QVERIFY(!pool.PairWorkers(1, 1));
    QVERIFY(!pool.PairWorkers(1, 5));
    QVERIFY(pool.PairWorkers(1, 2));
    // A QPointer turns null if the worker is deleted during the copy, so the check further down
    // can fail cleanly before the worker is used.
    const QPointer<CWorker> storing = pool.Worker(2);
    // The target folder: "/in" and the record's file name give the "STOR /in/big.bin" expected
    // below.
    pool.SetParameter(61, QStringLiteral("/in"), 2);

    QVERIFY(!queueCopy(app).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    // The queue file must already be gone when its completion is reported.
    QVERIFY(!QFile::exists(rec.completed.first()));
    QVERIFY(storing);
    // The completion is reported once for the pair, and the storing side may finish later. Its
    // emptied transfer type shows that it is done, so the target file is read after that.
    QTRY_VERIFY_WITH_TIMEOUT(storing->Param(SlotTransferType).isEmpty(), kWaitMs);
    QCOMPARE(readAll(m_target->root() + QStringLiteral("/in/big.bin")), m_data);

    QVERIFY(m_source->transcript().contains(QStringLiteral("RETR /pub/big.bin")));
    QVERIFY(m_target->transcript().contains(QStringLiteral("STOR /in/big.bin")));
    const QString fallback = QStringLiteral("FXP_PARAM port not possible. Trying PASV");
    QCOMPARE(rec.countLogs(fallback, LogColour::Yellow), refusePort ? 1 : 0);
    // In the fallback the source connects out instead.
    QCOMPARE(m_source->transcript().filter(QRegularExpression(QStringLiteral("^PORT "))).isEmpty(),
        !refusePort);
    // The fallback counts as a normal course and must not log a failure.
    QVERIFY(!rec.allLogText().contains(QStringLiteral("FXP_PARAM failed.")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("FileSize:300001")));
    // The lines inside the status replies of the running copy are logged.
    QVERIFY2(
        rec.allLogText().contains(QStringLiteral(" Total bytes ")), qPrintable(rec.allLogText()));
}

void tst_Fxp::withoutPartner_data()
{
    QTest::addColumn<bool>("pairedFirst");
    QTest::newRow("never paired") << false;
    QTest::newRow("partner closed") << true;
}

// A copy without a second worker must end promptly and not stay queued, whether there was no
// partner at all or the partner closed.
void tst_Fxp::withoutPartner()
{
    QFETCH(bool, pairedFirst);
    const QString app = m_env->folder(QStringLiteral("home"));
    QVERIFY2(m_source->start(), qPrintable(m_source->errorText()));
    SeedEngineSite(
        QStringLiteral("A"), m_source->port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    // Here worker 2 stays on site "A", since it serves only as a partner that goes away.
    QVERIFY(growPool(pool, pairedFirst ? 2 : 1, false));
    if (pairedFirst) {
        QVERIFY(pool.PairWorkers(1, 2));
        pool.CloseWorker(2);
        // Closing takes a while, so the copy is queued only after the worker is really gone;
        // earlier, it could still find its partner.
        QTRY_VERIFY_WITH_TIMEOUT(!pool.Worker(2), kWaitMs);
    }
    QVERIFY(!queueCopy(app).isEmpty());
    const QString dropped = QStringLiteral("Transfer not available: fxpretr big.bin");
    QTRY_COMPARE_WITH_TIMEOUT(rec.countLogs(dropped, LogColour::Orange), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(1) && pool.Worker(1)->IsWorkerIdle(), kWaitMs);
    // It ends as a failed copy: reported, and its queue file goes.
    QCOMPARE(rec.completed.size(), 1);
    QVERIFY(rec.completed.first().contains(QStringLiteral("/FtpTmpC/")));
    QVERIFY(QDir(app + QStringLiteral("/FtpTmpC")).isEmpty());
    QCOMPARE(
        rec.countLogsStarting(QStringLiteral("Transfer failed: fxpretr big.bin"), LogColour::Red),
        1);
    // The copy is dropped before its RETR is sent, so the source server never sees the file asked
    // for.
    QVERIFY(!m_source->transcript().contains(QStringLiteral("RETR /pub/big.bin")));
}

// The refusal comes from the target, yet it has to end the source's side too, with one completion
// and one failure line for the whole copy.
void tst_Fxp::refusedStoreEndsTheCopy()
{
    const QString app = m_env->folder(QStringLiteral("home"));
    QVERIFY2(m_source->start(), qPrintable(m_source->errorText()));
    QVERIFY2(m_target->start(), qPrintable(m_target->errorText()));
    SeedEngineSite(
        QStringLiteral("A"), m_source->port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    SeedEngineSite(
        QStringLiteral("B"), m_target->port(), QStringLiteral("bert"), QStringLiteral("pa55"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    QVERIFY(growPool(pool, 2, true));
    QVERIFY(pool.PairWorkers(1, 2));
    // The target has no such folder: its STOR is refused, the copy fails on both sides.
    pool.SetParameter(61, QStringLiteral("/missing"), 2);
    QVERIFY(!queueCopy(app).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(QDir(app + QStringLiteral("/FtpTmpC")).isEmpty());
    QVERIFY(m_target->transcript().contains(QStringLiteral("STOR /missing/big.bin")));
    QCOMPARE(rec.countLogs(QStringLiteral("FXP_PARAM failed."), LogColour::Orange), 1);
    QCOMPARE(
        rec.countLogsStarting(QStringLiteral("Transfer failed: fxpretr big.bin"), LogColour::Red),
        1);
    // Both workers must be free again; a source left waiting for a data connection would not
    // become idle.
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(1) && pool.Worker(1)->IsWorkerIdle() && pool.Worker(2)
            && pool.Worker(2)->IsWorkerIdle(),
        kWaitMs);
}

// No display is needed, only an event loop for the sockets and timers.
QTEST_GUILESS_MAIN(tst_Fxp)
#include "tst_fxp.moc"
