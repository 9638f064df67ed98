// A LIST, RETR or STOR refused at once: its data connection is closed, its
// closing reply is no longer awaited, the transfer ends for the queue, and the
// worker takes the next transfer long before the command time-out (30 s)
// would free it. A refused PASV or PORT ends the transfer the same way.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "ftpengine/CTransfer.h"
#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineRig.h"
#include "tests/ftpengine/StateLog.h"
#include "tests/support/TestFiles.h"

namespace {
constexpr int kWaitMs = 15000; // half the command time-out

// Since 7 is odd, the bytes (3, 10, 17, ...) run through all 256 values before they repeat, so a
// shift by fewer than 256 bytes shows up. A shorter content() is the start of a longer one, so
// files of two sizes differ by length, not by their first bytes.
QByteArray content(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

} // namespace

// Both tests work alike: prepare files and server, queue the records, then connect a pool and let
// the event loop run until the recorder shows the outcome. Afterwards the server transcript tells
// which commands were sent, the recorder what was logged and completed, and the state log which
// states worker 0 went through.
class tst_DataReplies : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refusedThenNext_data();
    void refusedThenNext();
    void refusedDataConnection_data();
    void refusedDataConnection();

private:
    std::unique_ptr<EngineRig> m_rig;
    // Borrowed from m_rig, which owns the server, so it is valid only between init() and
    // cleanup().
    FtpServerFixture* m_server = nullptr;
    QString m_app;
    QString m_local;
};

// Qt Test calls this before each data row, so a refusal set on the server in one row cannot carry
// over to the next.
void tst_DataReplies::init()
{
    m_rig = std::make_unique<EngineRig>();
    m_server = &m_rig->server;
    m_app = m_rig->app;
    m_local = m_rig->env.folder(QStringLiteral("local"));
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("pub")));
}

void tst_DataReplies::cleanup()
{
    // Cleared before the rig goes, so that the pointer does not outlive the server it points to.
    m_server = nullptr;
    m_rig.reset();
}

void tst_DataReplies::refusedThenNext_data()
{
    // The first record fails with a 550 on its data command; the second is a
    // download of next.bin that must follow on the same worker.
    QTest::addColumn<QString>("passive");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refused");
    // A text that starts with "uploaded" also marks the rows where the file itself arrived and
    // only the listing after it was refused. The checks at the end of the test branch on that.
    QTest::addColumn<QString>("logged");
    QTest::newRow("RETR of a missing file, passive") << "1"
                                                     << "download"
                                                     << "missing.bin"
                                                     << "RETR /pub/missing.bin"
                                                     << "Retrieve failed.";
    QTest::newRow("RETR of a missing file, active") << "0"
                                                    << "download"
                                                    << "missing.bin"
                                                    << "RETR /pub/missing.bin"
                                                    << "Retrieve failed.";
    // The listing after an upload names "-" as a wildcard the server does not know.
    QTest::newRow("LIST after an upload, passive") << "1"
                                                   << "upload"
                                                   << "up-load.bin"
                                                   << "LIST /pub/up?load.bin"
                                                   << "uploaded up-load.bin";
    QTest::newRow("LIST after an upload, active") << "0"
                                                  << "upload"
                                                  << "up-load.bin"
                                                  << "LIST /pub/up?load.bin"
                                                  << "uploaded up-load.bin";
    // The name carries a subfolder. The test creates "gone" locally but not on the server, so the
    // file can be read while its STOR has no folder to go to.
    QTest::newRow("STOR into a missing folder") << "1"
                                                << "upload"
                                                << "gone/up.bin"
                                                << "STOR /pub/gone/up.bin"
                                                << "Store failed.";
}

// Queues the record that will be refused and then next.bin, and uses the arrival of next.bin as
// proof that the worker got free. Only then are the order of the commands, the log and the
// leftovers checked.
void tst_DataReplies::refusedThenNext()
{
    QFETCH(QString, passive);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, refused);
    QFETCH(QString, logged);
    const QByteArray up = content(20000);
    const QByteArray next = content(70000);
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/pub/next.bin"), next));
    QVERIFY(QDir(m_local).mkpath(QStringLiteral("gone")));
    // Written for uploads only: in the download rows the file must be missing on the server, and a
    // local copy would spoil the check at the end that none was created.
    if (type == QLatin1String("upload"))
        QVERIFY(writeFile(m_local + QLatin1Char('/') + name, up));
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    // With a second worker next.bin could arrive even though the first one was stuck on the
    // refusal.
    m_rig->noExtraWorkers();
    m_rig->setSite(QStringLiteral("44PASV Mode"), passive);

    // Both records are queued before the pool exists, so the second is already waiting when the
    // first one fails.
    const QString firstFile = m_rig->queue(type, QStringLiteral("/pub"), name, m_local, 1);
    QVERIFY(!firstFile.isEmpty());
    QVERIFY(!m_rig
                 ->queue(QStringLiteral("download"), QStringLiteral("/pub"),
                     QStringLiteral("next.bin"), m_local, 2, QString::number(next.size()))
                 .isEmpty());

    // Created before the pool, so it sees the first state changes, and destroyed after it, as
    // locals go in reverse order. The recorder takes a pointer to the pool and so comes after it.
    StateLog states;
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    // The file can exist while it is still being written, so its content is compared too, and the
    // log line shows that the worker has finished it. The existence test comes first so that a
    // missing file is not read.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_local + QStringLiteral("/next.bin"))
            && readFile(m_local + QStringLiteral("/next.bin")) == next
            && rec.logTexts().contains(QStringLiteral("next.bin 70000/70000 Date: ")),
        kWaitMs);
    const QStringList transcript = m_server->transcript();
    const qsizetype at = transcript.indexOf(refused);
    QVERIFY2(at >= 0, qPrintable(transcript.join('\n')));
    // A missing command gives index -1, which fails here as well because at is not negative.
    QVERIFY(transcript.indexOf(QStringLiteral("RETR /pub/next.bin")) > at);
    QVERIFY2(rec.logTexts().contains(logged), qPrintable(rec.logTexts().join('\n')));
    // Arriving in time is not enough: the worker must have been freed by the reply and not by a
    // command time-out.
    QVERIFY(rec.countLogsStarting(QStringLiteral("Timeout:Cmd")) == 0);
    // Polled, because the worker may still be finishing when the log line for next.bin appears.
    // The session path compared next must hold one login only; a reconnect would add a second
    // "connecting".
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    // The refusal ended the transfer, not the session.
    QCOMPARE(states.path(QStringLiteral("w0 session")),
        QStringList({ "closed", "connecting", "awaiting greeting", "logging in", "ready" }));
    // Both records ended for the queue: nothing is left behind in FtpTmpC.
    QCOMPARE(rec.completed.size(), 2);
    QVERIFY(QDir(m_app + QStringLiteral("/FtpTmpC")).entryList(QDir::Files).isEmpty());
    // In the rows where only the listing was refused the upload counts as done, so no failure line
    // is looked for. In the others it must appear exactly once, in red.
    if (!logged.startsWith(QLatin1String("uploaded"))) {
        QCOMPARE(rec.countLogsStarting(
                     QStringLiteral("Transfer failed: ") + name + QStringLiteral(" : 550 "),
                     LogColour::Red),
            1);
    }
    // The LIST rows instead compare the server's copy with the source, to show that the refused
    // listing did not harm the upload. The STOR row needs neither check.
    if (type == QLatin1String("download")) // no empty file for one that is not there
        QVERIFY(!QFile::exists(m_local + QLatin1Char('/') + name));
    else if (refused.startsWith(QLatin1String("LIST")))
        QCOMPARE(readFile(m_server->root() + QStringLiteral("/pub/") + name), up);
}

void tst_DataReplies::refusedDataConnection_data()
{
    // A server with passive (or active) mode switched off answers 550.
    QTest::addColumn<QString>("passive");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("download, PASV refused") << "1"
                                            << "download"
                                            << "a.bin";
    QTest::newRow("download, PORT refused") << "0"
                                            << "download"
                                            << "a.bin";
    QTest::newRow("upload, PASV refused") << "1"
                                          << "upload"
                                          << "a.bin";
    QTest::newRow("upload, PORT refused") << "0"
                                          << "upload"
                                          << "a.bin";
    QTest::newRow("folder download, PASV refused") << "1"
                                                   << "download"
                                                   << "*";
}

// Refuses the data connection itself, so the transfer must end before any RETR or STOR is sent.
void tst_DataReplies::refusedDataConnection()
{
    QFETCH(QString, passive);
    QFETCH(QString, type);
    QFETCH(QString, name);
    // The file exists on both sides in every row, so a missing file cannot be the reason for the
    // failure.
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/pub/a.bin"), content(1000)));
    QVERIFY(writeFile(m_local + QStringLiteral("/a.bin"), content(1000)));
    // Only the command that the row's mode uses is refused: PASV for "1", PORT for "0".
    if (passive == QLatin1String("1"))
        m_server->setRefusePasv(550);
    else
        m_server->setRefusePort(true, 550);
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    m_rig->noExtraWorkers();
    m_rig->setSite(QStringLiteral("44PASV Mode"), passive);
    // A folder is queued as "*" with a trailing slash on the remote path and its own local folder
    // "pub"; a file uses the plain folders.
    const bool folder = name == QLatin1String("*");
    QVERIFY(!m_rig
                 ->queue(type, folder ? QStringLiteral("/pub/") : QStringLiteral("/pub"), name,
                     m_local + (folder ? QStringLiteral("/pub") : QString()))
                 .isEmpty());

    StateLog states;
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    // The recorder holds the path of the finished record's file, which must be gone by now.
    QVERIFY(!QFile::exists(rec.completed.first()));
    QVERIFY(QDir(m_app + QStringLiteral("/FtpTmpC")).entryList(QDir::Files).isEmpty());
    // A folder's line says that its content was not copied.
    const QString failed = QStringLiteral("Transfer failed: ")
        + (folder ? QStringLiteral("/pub : the folder could not be listed, its content was not "
                                   "copied")
                  : name);
    // The reply text depends on which command was refused, so both are counted and the sum must be
    // 1. For a file the line is "Transfer failed: a.bin : 550 ..." with one of the two texts.
    QCOMPARE(rec.countLogs(failed + QStringLiteral(" : 550 Permission denied."), LogColour::Red)
            + rec.countLogs(failed + QStringLiteral(" : 550 PORT refused."), LogColour::Red),
        1);
    // The states are read after the worker is idle, so that the folder row's return to "plain" is
    // included.
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    QVERIFY(rec.countLogsStarting(QStringLiteral("Timeout:Cmd")) == 0);
    // A folder's record is a folder listing until its transfer ends.
    QCOMPARE(states.of(QStringLiteral("w0 data side")),
        folder ? QStringList({ "plain -> folder listing", "folder listing -> plain" })
               : QStringList());
    const QStringList transcript = m_server->transcript();
    // For the folder row this also shows that a.bin was not fetched from a folder that could not
    // be listed.
    QVERIFY(!transcript.contains(QStringLiteral("RETR /pub/a.bin")));
    QVERIFY(!transcript.contains(QStringLiteral("STOR /pub/a.bin")));
}

// The test needs only an event loop, no display.
QTEST_GUILESS_MAIN(tst_DataReplies)
#include "tst_datareplies.moc"
