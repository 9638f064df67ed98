// Names and trees against a loopback server: remote names that are not UTF-8
// reach the disk in the server's own bytes, empty folders and links of a
// folder download, listings cut short by a dying server, and the records an
// engine took but did not finish when it ends.
#include <QDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "ftpengine/CTransfer.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/files/ServerText.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {
constexpr int kWaitMs = 60000;

// A path of the test's own, with bytes that need not be UTF-8.
QString bytesPath(const QString& folder, const QByteArray& relative)
{
    return folder + QLatin1Char('/') + DecodeFileName(relative);
}

bool makeFolder(const QString& path)
{
    return ::mkdir(EncodeFileName(path).constData(), 0755) == 0;
}

QStringList queueFiles(const QString& app, const char* folder)
{
    return QDir(app + QLatin1Char('/') + QLatin1String(folder))
        .entryList({ QStringLiteral("*.Skelvo") }, QDir::Files, QDir::Name);
}

QString queueDownload(
    const QString& app, const QString& remote, const QString& name, const QString& local)
{
    CTransfer t;
    t.setSiteKey(QStringLiteral("Local"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(remote);
    t.setFileName(name);
    t.setFilePath(local);
    return platform::WriteQueueFile(app, t, 1);
}

} // namespace

class tst_NamesAndTrees : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void folderDownloadKeepsServerBytes();
    void cutListingIsNotKept_data();
    void cutListingIsNotKept();
    void endingEngineReturnsItsRecords();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// A remote tree with Latin-1 names, an empty folder and links, downloaded as
// a folder: every name in its own bytes, every folder made, each link named
// in a red line.
void tst_NamesAndTrees::folderDownloadKeepsServerBytes()
{
    const QString app = m_env->folder(QStringLiteral("home"));
    const QString local = m_env->folder(QStringLiteral("down"));
    FtpServerFixture server;
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    const QString tree = server.root() + QStringLiteral("/pub/tree");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/docs")));
    QVERIFY(writeFileNamed(bytesPath(tree, "caf\xe9_latin1.dat"), "latin one\n"));
    QVERIFY(makeFolder(bytesPath(tree, "r\xe9sum\xe9_dir")));
    QVERIFY(writeFileNamed(bytesPath(tree, "r\xe9sum\xe9_dir/inner.dat"), "inner\n"));
    QVERIFY(makeFolder(bytesPath(tree, "r\xe9sum\xe9_dir/empty\xff")));
    QVERIFY(makeFolder(tree + QStringLiteral("/emptyA")));
    QVERIFY(writeFile(tree + QStringLiteral("/docs/f"), "f\n"));
    QVERIFY(QFile::link(QStringLiteral("docs"), tree + QStringLiteral("/link_to_docs")));
    QVERIFY(QFile::link(QStringLiteral("docs/f"), tree + QStringLiteral("/link_to_file")));
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SeedEngineSite(
        QStringLiteral("Local"), server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    QVERIFY(!queueDownload(
        app, QStringLiteral("/pub/tree"), QStringLiteral("*"), local + QStringLiteral("/tree"))
                 .isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    pool.Connect(QStringLiteral("Local"));
    const QList<QByteArray> expected { "tree", "tree/caf\xe9_latin1.dat", "tree/docs",
        "tree/docs/f", "tree/emptyA", "tree/r\xe9sum\xe9_dir", "tree/r\xe9sum\xe9_dir/empty\xff",
        "tree/r\xe9sum\xe9_dir/inner.dat" };
    QTRY_COMPARE_WITH_TIMEOUT(treeOfNamed(local), expected, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(queueFiles(app, "FtpTmpB").isEmpty()
            && queueFiles(app, "FtpTmpC").isEmpty() && rec.completed.size() == 8,
        kWaitMs);
    QCOMPARE(readFileNamed(bytesPath(local, "tree/caf\xe9_latin1.dat")), "latin one\n");
    QCOMPARE(readFileNamed(bytesPath(local, "tree/r\xe9sum\xe9_dir/inner.dat")), "inner\n");
    // No file under the engine's one-to-one text written as UTF-8 (the old fault).
    QVERIFY(!StatFile(bytesPath(local, "tree/caf\xef\x9f\xa9_latin1.dat")).exists);
    for (const char* link : { "link_to_docs", "link_to_file" }) {
        QCOMPARE(rec.countLogsStarting(
                     QStringLiteral("createBatchFile: not transferred, a link is not followed: "
                                    "/pub/tree/")
                         + QLatin1String(link),
                     LogColour::Red),
            1);
    }
    removeTreeNamed(tree);
    removeTreeNamed(local);
}

void tst_NamesAndTrees::cutListingIsNotKept_data()
{
    QTest::addColumn<bool>("serverDies"); // else only the data connection is cut (426)
    QTest::newRow("the server dies mid-listing") << true;
    QTest::newRow("the listing connection is cut") << false;
}

// A listing that did not end with its completion reply leaves no cache file
// behind and is never announced as the folder's listing.
void tst_NamesAndTrees::cutListingIsNotKept()
{
    QFETCH(bool, serverDies);
    const QString app = m_env->folder(QStringLiteral("home"));
    FtpServerFixture server;
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    for (int i = 0; i < 2000; ++i)
        QVERIFY(writeFile(
            server.root() + QStringLiteral("/file%1.dat").arg(i, 5, 10, QChar('0')), QByteArray()));
    if (serverDies)
        server.setDieInList(20000);
    else
        server.setDropDataAfter(20000);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SeedEngineSite(
        QStringLiteral("Local"), server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Local")),
        QStringLiteral("94Auto-Reconnect"), QStringLiteral("0"), false);

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    pool.Connect(QStringLiteral("Local"));
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("LIST"), kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(
        rec.countLogsStarting(QStringLiteral("ws20List_Close: the listing of /"), LogColour::Red)
            > 0,
        kWaitMs);
    QVERIFY(rec.eventsWithCode(FtpEventListDone).isEmpty());
    QCOMPARE(QDir(app + QStringLiteral("/FtpCache")).entryList(QDir::Files), QStringList());
}

// Closing the engine during downloads puts every record it took back into
// FtpTmpB with a log line; the next engine takes them and resumes with REST.
void tst_NamesAndTrees::endingEngineReturnsItsRecords()
{
    const QString app = m_env->folder(QStringLiteral("home"));
    const QString local = m_env->folder(QStringLiteral("down"));
    FtpServerFixture server;
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    // One big file running, four small ones waiting for the one transfer worker.
    QList<QByteArray> data;
    for (int i = 0; i < 5; ++i) {
        QByteArray bytes(i == 0 ? 1000000 : 5000, Qt::Uninitialized);
        for (qsizetype k = 0; k < bytes.size(); ++k)
            bytes[k] = char(k * 13 + k / 509 + i);
        data << bytes;
    }
    QVERIFY(QDir().mkpath(server.root() + QStringLiteral("/pub")));
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeFile(server.root() + QStringLiteral("/pub/f%1.bin").arg(i), data[i]));
    server.setThrottle(100000);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SeedEngineSite(
        QStringLiteral("Local"), server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Local")),
        QStringLiteral("43Maximum Workers"), QStringLiteral("1"), false);
    for (int i = 0; i < 5; ++i) {
        CTransfer t;
        t.setSiteKey(QStringLiteral("Local"));
        t.setTransferType(QStringLiteral("download"));
        t.setRemotePath(QStringLiteral("/pub"));
        t.setFileName(QStringLiteral("f%1.bin").arg(i));
        t.setFilePath(local);
        QVERIFY(!platform::WriteQueueFile(app, t, i + 1).isEmpty());
    }
    {
        CWorkers pool;
        EngineRecorder rec(&pool);
        pool.setAppPath(app);
        pool.Connect(QStringLiteral("Local"));
        // All five taken, and a download well past the resume threshold.
        QTRY_VERIFY_WITH_TIMEOUT(queueFiles(app, "FtpTmpB").isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo(local + QStringLiteral("/f0.bin")).size() > 200000, kWaitMs);
        QCOMPARE(queueFiles(app, "FtpTmpC").size(), 5);
        pool.Free();
        QCOMPARE(
            rec.countLogsStarting(QStringLiteral("Put back in the queue: f"), LogColour::Yellow),
            5);
    }
    QCOMPARE(queueFiles(app, "FtpTmpC"), QStringList());
    QCOMPARE(queueFiles(app, "FtpTmpB").size(), 5);

    CWorkers again;
    EngineRecorder rec(&again);
    again.setAppPath(app);
    again.Connect(QStringLiteral("Local"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 5, kWaitMs * 2);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(readFile(local + QStringLiteral("/f%1.bin").arg(i)), data[i]);
    QVERIFY(
        server.transcript().filter(QRegularExpression(QStringLiteral("^REST [1-9]"))).size() >= 1);
}

QTEST_GUILESS_MAIN(tst_NamesAndTrees)
#include "tst_namesandtrees.moc"
