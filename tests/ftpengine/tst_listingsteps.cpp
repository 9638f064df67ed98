// A listing of many entries in one arrival is handled in steps, the event
// loop running between them, and still reaches its cache file whole and in
// order, also when the server closes before the last step.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "ftpengine/SkelvoTypes.h"
#include "tests/ftpengine/WorkerRig.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr int kWait = 20000;
constexpr int kEntries = 10000;
} // namespace

class tst_ListingSteps : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void manyEntriesInOneArrival_data();
    void manyEntriesInOneArrival();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_ListingSteps::manyEntriesInOneArrival_data()
{
    QTest::addColumn<int>("closeAfterMs");
    QTest::newRow("server closes at once") << 0;
    QTest::newRow("server closes later") << 1000;
}

void tst_ListingSteps::manyEntriesInOneArrival()
{
    QFETCH(int, closeAfterMs);
    QByteArray listing;
    QByteArray cacheWanted;
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(5, '0');
        listing += "-rw-r--r-- 1 u g 5 Feb 03 2001 " + name + "\r\n";
        cacheWanted += name + "\t-rw-r--r--\t5\t2001/02/03 00:00:00\r\n";
    }
    const QString app = m_env->folder(QStringLiteral("home"));
    QDir().mkpath(app + QStringLiteral("/FtpCache"));
    WorkerRig w(0, app);
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    w->setParamSlot(SlotCurrentDir, QStringLiteral("/pub"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w->ftpCmd(CmdList, QString());
    w.ws20List->acceptConnect().reply(listing).peerClose(closeAfterMs);
    w.ws21->expect("TYPE A")
        .reply("200 ok\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("LIST")
        .reply("150 here\r\n226 done\r\n");
    // Each entry after the first shows on the status line as it is handled:
    // what the arrival's own handler did is counted when it returns.
    const auto handled = [&w] {
        qsizetype n = 0;
        for (const auto& s : w.rec.statuses)
            n += s.second.startsWith(QLatin1String("List: "));
        return n;
    };
    qsizetype handledByArrival = -1;
    connect(w.ws20List.data(), &IWinsock::DataArrival, this, [&] {
        if (handledByArrival < 0)
            handledByArrival = handled();
    });
    QTRY_COMPARE_WITH_TIMEOUT(w.rec.eventsWithCode(FtpEventListDone).size(), 1, kWait);
    QFile cache(app + QStringLiteral("/FtpCache/Home_pub"));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    const QByteArray got = cache.readAll();
    QCOMPARE(got.size(), cacheWanted.size());
    QVERIFY(got == cacheWanted);
    // The arrival's handler left most entries to later turns of the loop.
    QVERIFY2(handledByArrival >= 0 && handledByArrival < kEntries / 2,
        qPrintable(QString::number(handledByArrival)));
    QCOMPARE(handled(), qsizetype(kEntries - 1));
    QTRY_VERIFY_WITH_TIMEOUT(w->IsWorkerIdle(), kWait);
}

QTEST_GUILESS_MAIN(tst_ListingSteps)
#include "tst_listingsteps.moc"
