// A listing of many entries in one arrival is handled in steps, the event
// loop running between them, and still reaches its cache file whole and in
// order, also when the server closes before the last step: then the close's
// own work follows the last line, and the replies that came meanwhile after it.
#include <QDir>
#include <QFile>
#include <QtTest>

#include <algorithm>

#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/ListingCacheName.h"
#include "tests/ftpengine/StateLog.h"
#include "tests/ftpengine/WorkerRig.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr int kWait = 20000;
constexpr int kEntries = 10000;

QByteArray ListLine(int i)
{
    return "-rw-r--r-- 1 u g 5 Feb 03 2001 f" + QByteArray::number(i).rightJustified(5, '0')
        + "\r\n";
}

QByteArray CacheLine(int i)
{
    return "f" + QByteArray::number(i).rightJustified(5, '0')
        + "\t-rw-r--r--\t5\t2001/02/03 00:00:00";
}
} // namespace

class tst_ListingSteps : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void manyEntriesInOneArrival_data();
    void manyEntriesInOneArrival();
    void closeBeforeTheLinesAreHandled_data();
    void closeBeforeTheLinesAreHandled();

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
        listing += ListLine(i);
        cacheWanted += CacheLine(i) + "\r\n";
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
    QObject scope; // the connection ends before the locals it uses
    connect(w.ws20List.data(), &IWinsock::DataArrival, &scope, [&] {
        if (handledByArrival < 0)
            handledByArrival = handled();
    });
    QTRY_COMPARE_WITH_TIMEOUT(w.rec.eventsWithCode(FtpEventListDone).size(), 1, kWait);
    QFile cache(app + QStringLiteral("/FtpCache/")
        + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub")));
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

void tst_ListingSteps::closeBeforeTheLinesAreHandled_data()
{
    QTest::addColumn<bool>("asEntries"); // raised one by one (LIST -a), no cache file
    QTest::addColumn<bool>("hangUp"); // the server closes the control connection after 226
    QTest::newRow("to the cache file") << false << false;
    QTest::newRow("as entries") << true << false;
    QTest::newRow("control connection closed after the reply") << false << true;
}

void tst_ListingSteps::closeBeforeTheLinesAreHandled()
{
    QFETCH(bool, asEntries);
    QFETCH(bool, hangUp);
    QByteArray listing;
    QList<QByteArray> wanted;
    for (int i = 0; i < kEntries; ++i) {
        listing += ListLine(i);
        wanted.append(CacheLine(i));
    }
    const QString app = m_env->folder(QStringLiteral("home"));
    QDir().mkpath(app + QStringLiteral("/FtpCache"));
    StateLog states;
    WorkerRig w(0, app);
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    w->setParamSlot(SlotCurrentDir, QStringLiteral("/pub"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w->ftpCmd(CmdList, asEntries ? QStringLiteral("-a") : QString());
    w.ws20List->acceptConnect();
    w.ws21->expect("TYPE A")
        .reply("200 ok\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect(asEntries ? "LIST -a" : "LIST")
        .reply("150 here\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(w.rec.countLogs(QStringLiteral("19.150 here")) == 1, kWait);

    const auto handled = [&] {
        return asEntries ? qsizetype(w.rec.eventsWithCode(FtpEventListEntry).size())
                         : qsizetype(std::count_if(w.rec.statuses.cbegin(), w.rec.statuses.cend(),
                             [](const auto& s) { return s.second.startsWith(u"List: "); }));
    };
    // The whole listing and the close in one go; the closing reply comes
    // while the close waits for its lines.
    qsizetype handledByClose = -1;
    QObject scope; // the connection ends before the locals it uses
    connect(w.ws20List.data(), &IWinsock::Closed, &scope, [&] {
        handledByClose = handled();
        w.ws21->reply("226 done\r\n");
        if (hangUp)
            w.ws21->peerClose();
    });
    w.ws20List->reply(listing).peerClose();
    QTRY_VERIFY_WITH_TIMEOUT(w.rec.countLogs(QStringLiteral("19.226 done")) == 1, kWait);

    // The loop turned between the close and its last step.
    QVERIFY2(handledByClose >= 0 && handledByClose < kEntries / 2,
        qPrintable(QString::number(handledByClose)));
    // The close's work, then the reply: as when the close was handled whole.
    const QStringList logs = w.rec.logTexts();
    const qsizetype closed = logs.indexOf(QStringLiteral("List port 5001 closed."));
    QVERIFY(closed >= 0);
    QVERIFY(closed < logs.indexOf(QStringLiteral("19.226 done")));
    // The close was held for the lines, and let go after the last of them.
    const QStringList steps = states.of(QStringLiteral("w0 listing steps"));
    QVERIFY2(steps.contains(QStringLiteral("step queued -> step queued, close held")),
        qPrintable(steps.join('\n')));
    QVERIFY2(!states.path(QStringLiteral("w0 listing steps")).last().contains(u"close held"),
        qPrintable(steps.join('\n')));
    // A cache file waits for the reply that says it is whole.
    QCOMPARE(states.path(QStringLiteral("w0 listing reply")),
        asEntries ? QStringList({ "awaited", "whole" })
                  : QStringList({ "awaited", "held for its reply", "whole" }));
    QList<QByteArray> got;
    if (asEntries) {
        for (const auto& e : w.rec.eventsWithCode(FtpEventListEntry))
            got.append(e.param.section(QLatin1Char('\t'), 1, -1).toUtf8());
        QVERIFY(w.rec.eventsWithCode(FtpEventListDone).isEmpty());
    } else {
        QCOMPARE(w.rec.eventsWithCode(FtpEventListDone).size(), 1);
        QFile cache(app + QStringLiteral("/FtpCache/")
            + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub")));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        got = cache.readAll().split('\n');
        QCOMPARE(got.takeLast(), QByteArray());
        for (QByteArray& line : got)
            line.chop(1); // CR
    }
    QCOMPARE(got.size(), wanted.size());
    QVERIFY(got == wanted);
    if (hangUp)
        QTRY_COMPARE_WITH_TIMEOUT(w.terminated, QList<qint16> { 0 }, kWait);
    else
        QTRY_VERIFY_WITH_TIMEOUT(w->IsWorkerIdle(), kWait);
}

QTEST_GUILESS_MAIN(tst_ListingSteps)
#include "tst_listingsteps.moc"
