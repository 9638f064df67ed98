// Downloads from a real FTP server on loopback: fresh, skipped, resumed, a
// resume whose partial file does not match, a connection dropped half way,
// the file's times, and active mode.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/propertybag/QueueFile.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineRig.h"
#include "tests/support/TestFiles.h"

namespace {
constexpr int kWaitMs = 20000;
// The log lines expected below spell this size out as 1000000, and the partial sizes and the drop
// point all lie below it, so a new value has to be carried into those too.
constexpr qint64 kSize = 1000000;

// The fixed seed gives the same bytes on each run. They follow no regular pattern, so a block
// written at the wrong offset shows up in a plain comparison.
QByteArray content()
{
    QByteArray bytes(kSize, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (qint64 i = 0; i < kSize; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

} // namespace

// The single-file tests share one path: startDownload() queues an entry and connects the pool, the
// test waits on the recorder while the event loop runs, and then it checks the local file, the log
// and the commands the server saw. restOffsets() needs no server and checks only the resume
// arithmetic.
class tst_Download : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void freshDownload_data();
    void freshDownload();
    void equalSizeIsSkipped();
    void resumeFromPartialFile();
    void mismatchedPartialFileIsQueuedAgain();
    void droppedConnectionKeepsPartialFile();
    void folderTransfer();
    void restOffsets_data();
    void restOffsets();

private:
    // Connects a pool whose worker 0 works the list, queues one download.
    bool startDownload(CWorkers& pool, EngineRecorder& rec, const QString& date = QString());

    QByteArray m_content;
    std::unique_ptr<EngineRig> m_rig;
    FtpServerFixture* m_server = nullptr;
    QString m_app;
    QString m_local;
    QString m_queueFile;
};

// Runs once, before the first test; the tests only read the bytes made here. POSIX zone text
// counts westward, so the minus in XST-1 means one hour east: 10:30 local is 09:30 UTC, the value
// freshDownload() expects.
void tst_Download::initTestCase()
{
    m_content = content();
    // A fixed zone one hour ahead of UTC, no daylight time.
    qputenv("TZ", "XST-1");
}

// Runs before each test and each data row. The server gets its file here but is not started, which
// lets a test change its behaviour first, as droppedConnectionKeepsPartialFile() does.
void tst_Download::init()
{
    m_rig = std::make_unique<EngineRig>();
    m_server = &m_rig->server;
    m_app = m_rig->app;
    m_local = m_rig->env.folder(QStringLiteral("downloads"));
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("pub")));
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/pub/data.bin"), m_content));
}

void tst_Download::cleanup()
{
    // Cleared before the rig goes, because it points at a member of the rig.
    m_server = nullptr;
    m_rig.reset();
}

// Returns with the transfer still to be waited for. False means that the site did not start or
// that no queue file was written. The entry is queued before the pool connects, so the work is
// already there.
bool tst_Download::startDownload(CWorkers& pool, EngineRecorder& rec, const QString& date)
{
    if (!m_rig->startSite())
        return false;
    m_rig->noExtraWorkers();
    if (m_rig
            ->queue(QStringLiteral("download"), QStringLiteral("/pub"), QStringLiteral("data.bin"),
                m_local, 1, QString::number(kSize), date)
            .isEmpty())
        return false;
    Q_UNUSED(rec);
    m_rig->connect(pool);
    return true;
}

void tst_Download::freshDownload_data()
{
    QTest::addColumn<QString>("passive");
    QTest::newRow("passive") << "1";
    QTest::newRow("active") << "0";
}

void tst_Download::freshDownload()
{
    QFETCH(QString, passive);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(startDownload(pool, rec, QStringLiteral("2004/03/15 10:30:00")));
    pool.Worker(0)->setParamSlot(SlotPasvMode, passive);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    const QString path = m_local + QStringLiteral("/data.bin");
    // Local time 10:30 one hour ahead of UTC (looked at before reading moves the access time).
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(qint64(st.st_mtime),
        QDateTime(QDate(2004, 3, 15), QTime(9, 30), Qt::UTC).toSecsSinceEpoch());
    QCOMPARE(qint64(st.st_atime), qint64(st.st_mtime));
    QVERIFY(readFile(path) == m_content);
    // completed holds the path of the queue entry, not of the download. The entry must be gone by
    // the time it is reported.
    QVERIFY(!QFile::exists(rec.completed.first()));
    QVERIFY(rec.completed.first().contains(QStringLiteral("/FtpTmpC/Local01_")));
    // The listing's cache is the user's alone.
    const auto done = rec.eventsWithCode(FtpEventListDone);
    QVERIFY(!done.isEmpty());
    struct stat cache { };
    const QString cachePath = m_app + QStringLiteral("/FtpCache/")
        + ReadListDoneEventText(done.first().param).value_or(ListingReady {}).cacheName;
    QCOMPARE(::stat(QFile::encodeName(cachePath).constData(), &cache), 0);
    // The mask drops the file type bits that st_mode also carries. 0600 lets the owner read and
    // write the file, 0700 below lets only the owner enter the folder.
    QCOMPARE(int(cache.st_mode & 0777), 0600);
    QCOMPARE(::stat(QFile::encodeName(m_app + QStringLiteral("/FtpCache")).constData(), &cache), 0);
    QCOMPARE(int(cache.st_mode & 0777), 0700);
    QVERIFY(rec.logTexts().contains(QStringLiteral("Creating ") + path));
    QVERIFY(rec.logTexts().contains(
        QStringLiteral("data.bin 1000000/1000000 Date: 2004/03/15 10:30:00")));
    const QStringList t = m_server->transcript();
    QVERIFY2(t.contains(QStringLiteral("SIZE /pub/data.bin")), qPrintable(t.join('\n')));
    QVERIFY(t.contains(QStringLiteral("TYPE I")));
    QVERIFY(t.contains(QStringLiteral("RETR /pub/data.bin")));
    // PORT sends the address and then the port as two more numbers, which are not known here, so
    // only the address is matched. Each row checks both commands: the one that must be sent and
    // the one that must not.
    bool port = false;
    for (const QString& line : t)
        port = port || line.startsWith(QStringLiteral("PORT 127,0,0,1,"));
    QCOMPARE(port, passive == QLatin1String("0"));
    QCOMPARE(t.contains(QStringLiteral("PASV")), passive == QLatin1String("1"));
}

// The local file has the right size but holds only the letter z. It must stay untouched with no
// RETR sent, which shows that equal size is enough for the skip, whatever the content.
void tst_Download::equalSizeIsSkipped()
{
    QVERIFY(writeFile(m_local + QStringLiteral("/data.bin"), QByteArray(kSize, 'z')));
    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(startDownload(pool, rec));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(rec.logTexts().contains(
        QStringLiteral("Skipping ") + m_local + QStringLiteral("/data.bin (File sizes equal)")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("Date: None")));
    QCOMPARE(readFile(m_local + QStringLiteral("/data.bin")), QByteArray(kSize, 'z'));
    QVERIFY(!QFile::exists(rec.completed.first()));
    QVERIFY(!m_server->transcript().join('\n').contains(QStringLiteral("RETR")));
}

// 200000 bytes hold 24 whole blocks of 8192; two blocks fewer gives 22 * 8192 = 180224. The last
// 19776 bytes of the partial file are thus sent again and can be compared with those on disk.
void tst_Download::resumeFromPartialFile()
{
    QVERIFY(writeFile(m_local + QStringLiteral("/data.bin"), m_content.left(200000)));
    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(startDownload(pool, rec));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(readFile(m_local + QStringLiteral("/data.bin")) == m_content);
    const QStringList t = m_server->transcript();
    const qsizetype rest = t.indexOf(QStringLiteral("REST 180224"));
    // A missing REST gives -1, so this check must come before the list is indexed. REST applies to
    // the command after it, hence the RETR must be the very next line.
    QVERIFY2(rest >= 0, qPrintable(t.join('\n')));
    QCOMPARE(t.at(rest + 1), QStringLiteral("RETR /pub/data.bin"));
    QVERIFY(rec.logTexts().contains(QStringLiteral("Set resume @ 180224")));
}

void tst_Download::mismatchedPartialFileIsQueuedAgain()
{
    QByteArray partial = m_content.left(200000);
    // Turning over all bits makes sure the byte differs. Its place matters: 190000 lies between
    // the resume offset 180224 and the end at 200000. A change before 180224 would not be sent
    // again and so not be noticed.
    partial[190000] = char(~partial[190000]); // inside the compared overlap
    QVERIFY(writeFile(m_local + QStringLiteral("/data.bin"), partial));
    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(startDownload(pool, rec));
    // The failed attempt does not count as completed, which is why one completion is expected
    // after it.
    QTRY_VERIFY_WITH_TIMEOUT(
        rec.logTexts().contains(QStringLiteral("File Put back in Queue")), kWaitMs);
    QVERIFY(rec.logTexts().contains(QStringLiteral("File Check Failed - Resume Cancelled")));
    QVERIFY(rec.logTexts().contains(QStringLiteral("Aborting.. data.bin")));
    // Back in FtpTmpB, taken in again, downloaded from the start.
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(readFile(m_local + QStringLiteral("/data.bin")) == m_content);
    QCOMPARE(rec.eventsWithCode(FtpEventQueueChanged).size(), 4); // two intakes, two pick-ups
}

// A cut transfer still completes its queue entry: the short file stays, and an orange line gives
// the counts.
void tst_Download::droppedConnectionKeepsPartialFile()
{
    m_server->setDropDataAfter(500000);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(startDownload(pool, rec, QStringLiteral("2004/03/15 10:30:00")));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    const QString path = m_local + QStringLiteral("/data.bin");
    const QByteArray got = readFile(path);
    // How many bytes reached the disk is not fixed, so the test asks for a true beginning of the
    // content and builds the expected log line from the size it finds.
    QVERIFY(got.size() < kSize && got.size() > 0);
    QVERIFY(m_content.startsWith(got));
    QCOMPARE(rec.countLogs(QStringLiteral("ws20_Close: ") + path + QStringLiteral(" Only ")
                     + QString::number(got.size()) + QStringLiteral(" of 1000000 download"),
                 LogColour::Orange),
        1);
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The queued date is from 2004. A time after 2020 shows that the short file was not given the
    // remote date.
    QVERIFY(qint64(st.st_mtime)
        > QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

void tst_Download::folderTransfer()
{
    const QString tree = m_server->root() + QStringLiteral("/pub/tree");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub")));
    QVERIFY(writeFile(tree + QStringLiteral("/a.txt"), "alpha\n"));
    QVERIFY(writeFile(tree + QStringLiteral("/b.bin"), m_content.left(5000)));
    QVERIFY(writeFile(tree + QStringLiteral("/sub/c.txt"), "gamma\n"));
    QVERIFY(QFile::link(QStringLiteral("a.txt"), tree + QStringLiteral("/link.txt")));
    QVERIFY2(m_rig->startSite(), qPrintable(m_server->errorText()));
    m_rig->noExtraWorkers();
    QVERIFY(!m_rig
                 ->queue(QStringLiteral("download"), QStringLiteral("/pub/tree"),
                     QStringLiteral("*"), m_local + QStringLiteral("/tree"))
                 .isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    m_rig->connect(pool);
    // The folder, its subfolder and the three files (the link gives nothing).
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 5, kWaitMs);
    QCOMPARE(readFile(m_local + QStringLiteral("/tree/a.txt")), QByteArray("alpha\n"));
    QCOMPARE(readFile(m_local + QStringLiteral("/tree/b.bin")), m_content.left(5000));
    QCOMPARE(readFile(m_local + QStringLiteral("/tree/sub/c.txt")), QByteArray("gamma\n"));
    QVERIFY(!QFile::exists(m_local + QStringLiteral("/tree/link.txt")));
    // Each level adds a digit: 0 for a file, 1 for a folder.
    QStringList names;
    // The part before the first underscore shows the descent: Local01 is the folder, Local010 its
    // two files, Local011 the subfolder, and Local0110 the file in it.
    for (const QString& done : rec.completed)
        names.append(QFileInfo(done).fileName().section(QLatin1Char('_'), 0, 0));
    names.sort();
    QCOMPARE(names, QStringList({ "Local01", "Local010", "Local010", "Local011", "Local0110" }));
    // Each folder is listed as browsing lists it, from inside, and left again.
    const QStringList sent = m_server->transcript();
    const qsizetype into = sent.indexOf(QStringLiteral("CWD /pub/tree/sub"));
    QVERIFY2(into > 0, qPrintable(sent.join('\n')));
    QCOMPARE(sent.mid(into, 4),
        QStringList({ "CWD /pub/tree/sub", "TYPE A", "PASV", "LIST" }).mid(0, 4));
    QVERIFY(!sent.contains(QStringLiteral("LIST /pub/tree/")));
    // The pattern is anchored at both ends, so CWD /pub/tree does not count. Two listed folders
    // give two returns to the root.
    QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^CWD /$"))).size(), 2);
}

// Non-zero offsets are the local size in whole 8192 blocks less two blocks: 150000 holds 18, and
// 16 * 8192 = 131072. Zero means starting over, expected for a partial file of 100000 bytes and
// where only 10000 bytes are left to fetch.
void tst_Download::restOffsets_data()
{
    QTest::addColumn<qint64>("local");
    QTest::addColumn<qint64>("remote");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("1,000,000 of 3,000,000") << qint64(1000000) << qint64(3000000) << qint64(983040);
    QTest::newRow("150,000") << qint64(150000) << qint64(3000000) << qint64(131072);
    QTest::newRow("100,000: near the start") << qint64(100000) << qint64(3000000) << qint64(0);
    QTest::newRow("remote 150,000") << qint64(140000) << qint64(150000) << qint64(0);
    QTest::newRow("200,000 of 1,000,000") << qint64(200000) << qint64(1000000) << qint64(180224);
    // These sizes do not fit in 32 bits, so a narrower type in the calculation would spoil the
    // offset.
    QTest::newRow("above 4 GiB") << qint64(4500000000) << qint64(5000000000) << qint64(4499980288);
    QTest::newRow("near the end above 4 GiB")
        << qint64(4999990000) << qint64(5000000000) << qint64(0);
}

void tst_Download::restOffsets()
{
    QFETCH(qint64, local);
    QFETCH(qint64, remote);
    QFETCH(qint64, offset);
    QCOMPARE(CWorker::RestOffset(local, remote, 8192), offset);
}

QTEST_GUILESS_MAIN(tst_Download)
#include "tst_download.moc"
