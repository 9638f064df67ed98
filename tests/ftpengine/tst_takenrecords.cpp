// Records an engine took and then lost with its process: a real engine in a
// child process (this test run again with --hold-transfers) takes a real
// download and is killed part way; the next engine for the site puts the
// record back into the queue and the download resumes. While the child
// lives, no other engine takes its record. Both fixture servers.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/QueueFile.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineRig.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr int kWaitMs = 90000;
constexpr qint64 kSize = 2 * 1024 * 1024;
constexpr qint64 kThrottle = 256 * 1024; // bytes a second: the kill finds it part way

// The child: an engine connected to the site, as a panel's, until it is killed.
int holdTransfers(const QString& appPath, const QString& site)
{
    CWorkers pool;
    QObject::connect(&pool, &CWorkers::TransferProgress, &pool, [] {
        std::printf("progress\n");
        std::fflush(stdout);
    });
    pool.setAppPath(appPath);
    pool.Connect(site);
    return QCoreApplication::exec();
}

} // namespace

class tst_TakenRecords : public QObject {
    Q_OBJECT
private slots:
    void killedEnginesDownloadResumes_data();
    void killedEnginesDownloadResumes();

private:
    QStringList queueFilesIn(const EngineRig& rig, const QString& folder) const
    {
        return platform::QueueFileNames(
            rig.app + QLatin1Char('/') + folder, CleanFileName(EngineRig::kSite));
    }
};

void tst_TakenRecords::killedEnginesDownloadResumes_data()
{
    QTest::addColumn<FtpServerFixture::Kind>("kind");
    QTest::newRow("pyftpdlib") << FtpServerFixture::Pyftpdlib;
    QTest::newRow("pure-ftpd") << FtpServerFixture::PureFtpd;
}

void tst_TakenRecords::killedEnginesDownloadResumes()
{
    QFETCH(FtpServerFixture::Kind, kind);
    if (const QString why = FtpServerFixture::unavailable(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    EngineRig rig;
    rig.server.setKind(kind);
    rig.server.setThrottle(kThrottle);
    QByteArray content(kSize, Qt::Uninitialized);
    QRandomGenerator gen(53);
    for (char& c : content)
        c = char(gen.bounded(256));
    QVERIFY(QDir(rig.server.root()).mkpath(QStringLiteral("pub")));
    QVERIFY(writeFile(rig.server.root() + QStringLiteral("/pub/data.bin"), content));
    QVERIFY2(rig.startSite(), qPrintable(rig.server.errorText()));
    rig.noExtraWorkers();
    const QString local = rig.env.folder(QStringLiteral("downloads"));
    const QString path = local + QStringLiteral("/data.bin");
    QVERIFY(!rig.queue(QStringLiteral("download"), QStringLiteral("/pub"),
                    QStringLiteral("data.bin"), local, 1, QString::number(kSize))
                 .isEmpty());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--hold-transfers"), rig.app, EngineRig::kSite });
    QVERIFY(child.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(path).size() >= 256 * 1024 || child.state() != QProcess::Running, kWaitMs);
    QCOMPARE(child.state(), QProcess::Running);
    const QStringList taken = queueFilesIn(rig, QStringLiteral("FtpTmpC"));
    QCOMPARE(taken.size(), 1);

    // While the child lives, an engine of another panel leaves its record alone.
    {
        CWorkers other;
        EngineRecorder rec(&other);
        rig.connect(other);
        QTRY_VERIFY_WITH_TIMEOUT(other.Worker(0) && other.Worker(0)->IsWorkerIdle(), kWaitMs);
        QTest::qWait(1500); // three poll ticks
        QCOMPARE(rec.countLogsStarting(QStringLiteral("Put back")), 0);
        QCOMPARE(other.Transfers()->Count(), 0);
        QCOMPARE(queueFilesIn(rig, QStringLiteral("FtpTmpC")), taken);
    }
    const qint64 before = QFileInfo(path).size();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > before, kWaitMs); // the child goes on

    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    const qint64 partial = QFileInfo(path).size();
    QVERIFY2(partial > 0 && partial < kSize, qPrintable(QString::number(partial)));
    QCOMPARE(queueFilesIn(rig, QStringLiteral("FtpTmpC")), taken);
    QVERIFY(queueFilesIn(rig, QStringLiteral("FtpTmpB")).isEmpty());

    // The program started again: the next connection to the site.
    CWorkers pool;
    EngineRecorder rec(&pool);
    rig.connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QCOMPARE(
        rec.countLogs(QStringLiteral("Put back in the queue: data.bin"), LogColour::Yellow), 1);
    QVERIFY(readFile(path) == content);
    // Resumed from the partial file, not from the start.
    qint64 resumedAt = -1;
    for (const QString& line : rec.logTexts()) {
        const auto m = QRegularExpression(QStringLiteral("^Set resume @ (\\d+)$")).match(line);
        if (m.hasMatch() && resumedAt < 0)
            resumedAt = m.captured(1).toLongLong();
    }
    QVERIFY2(resumedAt > 0 && resumedAt <= partial, qPrintable(rec.allLogText()));
    if (kind == FtpServerFixture::Pyftpdlib)
        QVERIFY(
            rig.server.transcript().contains(QStringLiteral("REST ") + QString::number(resumedAt)));
    QVERIFY(queueFilesIn(rig, QStringLiteral("FtpTmpB")).isEmpty());
    QVERIFY(queueFilesIn(rig, QStringLiteral("FtpTmpC")).isEmpty());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--hold-transfers") == 0)
        return holdTransfers(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_TakenRecords test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_takenrecords.moc"
