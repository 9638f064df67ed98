// The engine against two independent servers, pyftpdlib and pure-ftpd, each
// started once for the class: type A line ends, folders whose names hold
// blanks, empty files, link rows, refused renames, the listing cache's
// names, refused logins and connections, cut uploads, and the listing after
// an upload.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include "ftpengine/CTransfer.h"
#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr int kWaitMs = 60000;
const QString kSite = QStringLiteral("Local");

// Every byte value, and CR and LF alone, together and the wrong way round,
// ending in a lone CR.
QByteArray binaryText()
{
    QByteArray bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += char((i * 7 + i / 256) % 256);
    bytes += "\r\n\n\r\r\r\n\r";
    return bytes;
}

const QMap<QString, QByteArray>& textFiles()
{
    static const QMap<QString, QByteArray> files {
        { QStringLiteral("lf.txt"), QByteArray("hello blanks\nsecond\n\nlast\n") },
        { QStringLiteral("crlf.txt"), QByteArray("hello blanks\r\nsecond\r\n") },
        { QStringLiteral("bin.txt"), binaryText() },
    };
    return files;
}

// A file that went through a server in type A, each way converted as
// RFC 959 says on this side. What differs is the server's own doing:
// pyftpdlib sends a CR LF it holds as it is (so it comes down as LF) and
// keeps no CR that ends an upload (it waits for its LF), and pure-ftpd keeps
// no CR of an upload at all. A file of LF line ends comes back whole.
QByteArray throughServerInTypeA(FtpServerFixture::Kind kind, bool upload, QByteArray bytes)
{
    if (kind == FtpServerFixture::PureFtpd && upload)
        bytes.replace('\r', QByteArray());
    if (kind == FtpServerFixture::Pyftpdlib && !upload)
        bytes.replace("\r\n", "\n");
    if (kind == FtpServerFixture::Pyftpdlib && upload && bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

// The TYPE last sent before `line` in the log; empty when none.
QString typeBefore(const QStringList& logs, const QString& line)
{
    const qsizetype at = logs.indexOf(line);
    for (qsizetype i = at - 1; i >= 0; --i) {
        if (logs[i].startsWith(QLatin1String("12.TYPE ")))
            return logs[i].mid(8);
    }
    return {};
}

bool hasRed(const EngineRecorder& rec, const QString& part)
{
    return std::any_of(rec.logs.cbegin(), rec.logs.cend(), [&](const EngineRecorder::Log& l) {
        return l.colour == LogColour::Red && l.text.contains(part);
    });
}

int redLines(const EngineRecorder& rec)
{
    return int(std::count_if(rec.logs.cbegin(), rec.logs.cend(),
        [](const EngineRecorder::Log& l) { return l.colour == LogColour::Red; }));
}

} // namespace

class tst_RealServers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void asciiType_data();
    void asciiType();
    void folderWithBlanksComesWhole_data() { serverRows(); }
    void folderWithBlanksComesWhole();
    void emptyFileReplacesOldBytes_data() { serverRows(); }
    void emptyFileReplacesOldBytes();
    void linkRows_data() { serverRows(); }
    void linkRows();
    void refusedRenamePutsNameBack_data() { serverRows(); }
    void refusedRenamePutsNameBack();
    void cacheNamedForItsFolder_data() { serverRows(); }
    void cacheNamedForItsFolder();
    void refusedLoginSaysSo_data() { serverRows(); }
    void refusedLoginSaysSo();
    void refusedConnectionSaysSo();
    void cutUploadClaimsNoBytes_data() { serverRows(); }
    void cutUploadClaimsNoBytes();
    void listingAfterUpload_data() { serverRows(); }
    void listingAfterUpload();
    void browsedFolderOutlastsATransfer_data() { serverRows(); }
    void browsedFolderOutlastsATransfer();

private:
    void serverRows();
    // The row's server, or nothing (the row is skipped) when it cannot run here.
    FtpServerFixture* rowServer();
    // A folder of its own on the row's server: its path there, and on disk.
    QString remoteFolder(FtpServerFixture* server, QString* onDisk);
    void seedSite(const FtpServerFixture& server) const;
    void setSite(const QString& name, const QString& value) const;
    QString queue(const QString& type, const QString& remotePath, const QString& name,
        const QString& folder, int index = 1) const;
    void connect(CWorkers& pool) const;
    // Connected, logged in and the first folder listed.
    bool loggedIn(CWorkers& pool, EngineRecorder& rec) const;

    std::unique_ptr<FtpServerFixture> m_py;
    std::unique_ptr<FtpServerFixture> m_pure;
    QString m_pureUnavailable;
    std::unique_ptr<TestEnvironment> m_env;
    QString m_app;
    QString m_local;
    int m_folders = 0;
};

void tst_RealServers::initTestCase()
{
    m_py = std::make_unique<FtpServerFixture>(FtpServerFixture::Pyftpdlib);
    m_py->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    QVERIFY2(m_py->start(), qPrintable(m_py->errorText()));
    m_pureUnavailable = FtpServerFixture::unavailable(FtpServerFixture::PureFtpd);
    if (!m_pureUnavailable.isEmpty())
        return;
    m_pure = std::make_unique<FtpServerFixture>(FtpServerFixture::PureFtpd);
    m_pure->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    QVERIFY2(m_pure->start(), qPrintable(m_pure->errorText()));
}

void tst_RealServers::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_app = m_env->folder(QStringLiteral("home"));
    m_local = m_env->folder(QStringLiteral("local"));
    QVERIFY(QDir().mkpath(m_app + QStringLiteral("/FtpCache")));
}

void tst_RealServers::cleanup()
{
    m_env.reset();
}

void tst_RealServers::serverRows()
{
    QTest::addColumn<FtpServerFixture::Kind>("kind");
    QTest::newRow("pyftpdlib") << FtpServerFixture::Pyftpdlib;
    QTest::newRow("pure-ftpd") << FtpServerFixture::PureFtpd;
}

FtpServerFixture* tst_RealServers::rowServer()
{
    QFETCH(FtpServerFixture::Kind, kind);
    return kind == FtpServerFixture::PureFtpd ? m_pure.get() : m_py.get();
}

QString tst_RealServers::remoteFolder(FtpServerFixture* server, QString* onDisk)
{
    const QString name = QStringLiteral("/t") + QString::number(++m_folders);
    *onDisk = server->root() + name;
    QDir().mkpath(*onDisk);
    return name;
}

void tst_RealServers::seedSite(const FtpServerFixture& server) const
{
    SeedEngineSite(kSite, server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    setSite(QStringLiteral("43Maximum Workers"), QStringLiteral("0")); // worker 0 alone
}

void tst_RealServers::setSite(const QString& name, const QString& value) const
{
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(kSite), name, value, false);
}

QString tst_RealServers::queue(const QString& type, const QString& remotePath, const QString& name,
    const QString& folder, int index) const
{
    CTransfer t;
    t.setSiteKey(kSite);
    t.setTransferType(type);
    t.setRemotePath(remotePath);
    t.setFileName(name);
    t.setFilePath(folder);
    return platform::WriteQueueFile(m_app, t, index);
}

void tst_RealServers::connect(CWorkers& pool) const
{
    pool.setAppPath(m_app);
    pool.Connect(kSite);
}

bool tst_RealServers::loggedIn(CWorkers& pool, EngineRecorder& rec) const
{
    connect(pool);
    QDeadlineTimer deadline(kWaitMs);
    while (rec.eventsWithCode(FtpEventListDone).isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
    return !rec.eventsWithCode(FtpEventListDone).isEmpty();
}

#define SKIP_UNLESS_SERVER(server)                                                                 \
    FtpServerFixture* server = rowServer();                                                        \
    if (!server)                                                                                   \
        QSKIP(qPrintable(m_pureUnavailable));

// Type A only where the user names it; there its line ends are converted
// both ways, so that every file comes back as it went, and nothing is resumed
// or compared by size.
void tst_RealServers::asciiType_data()
{
    QTest::addColumn<FtpServerFixture::Kind>("kind");
    QTest::addColumn<QString>("patterns");
    QTest::addColumn<bool>("upload");
    for (const auto kind : { FtpServerFixture::Pyftpdlib, FtpServerFixture::PureFtpd }) {
        const char* server = kind == FtpServerFixture::Pyftpdlib ? "pyftpdlib" : "pure-ftpd";
        for (const bool upload : { false, true }) {
            const char* way = upload ? "up" : "down";
            QTest::addRow("%s, %s, default", server, way) << kind << QString() << upload;
            QTest::addRow("%s, %s, *.txt", server, way)
                << kind << QStringLiteral("*.txt") << upload;
        }
    }
}

void tst_RealServers::asciiType()
{
    SKIP_UNLESS_SERVER(server);
    QFETCH(FtpServerFixture::Kind, kind);
    QFETCH(QString, patterns);
    QFETCH(bool, upload);
    const bool typeA = !patterns.isEmpty();
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    int index = 0;
    for (auto it = textFiles().cbegin(); it != textFiles().cend(); ++it) {
        if (upload) {
            QVERIFY(writeFile(m_local + QLatin1Char('/') + it.key(), it.value()));
        } else {
            QVERIFY(writeFile(disk + QLatin1Char('/') + it.key(), it.value()));
            // As long as the remote file, other bytes: type A neither skips
            // it for its size nor resumes it.
            if (typeA)
                QVERIFY(writeFile(
                    m_local + QLatin1Char('/') + it.key(), QByteArray(it.value().size(), 'x')));
        }
        QVERIFY(!queue(upload ? QStringLiteral("upload") : QStringLiteral("download"), remote,
            it.key(), m_local, ++index)
                     .isEmpty());
    }
    QVERIFY(server->handOverTree());
    seedSite(*server);
    if (typeA)
        setSite(QStringLiteral("65ASCII Files"), patterns);

    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 3, kWaitMs);
    if (upload) // the last upload's closing reply
        QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    const QStringList logs = rec.logTexts();
    for (auto it = textFiles().cbegin(); it != textFiles().cend(); ++it) {
        const QString name = it.key();
        const QString path = remote + QLatin1Char('/') + name;
        const QString sent
            = (upload ? QStringLiteral("16.STOR ") : QStringLiteral("18.RETR ")) + path;
        QCOMPARE(typeBefore(logs, sent), typeA ? QStringLiteral("A") : QStringLiteral("I"));
        const QByteArray arrived = readFile((upload ? disk : m_local) + QLatin1Char('/') + name);
        QCOMPARE(arrived, typeA ? throughServerInTypeA(kind, upload, it.value()) : it.value());
        if (name == QLatin1String("lf.txt"))
            QCOMPARE(arrived, it.value());
        if (!upload)
            QCOMPARE(logs.contains(QStringLiteral("34.SIZE ") + path), !typeA);
    }
    if (typeA) {
        QVERIFY2(logs.filter(QRegularExpression(QStringLiteral("^15\\.REST"))).isEmpty(),
            qPrintable(logs.join('\n')));
    }
    QCOMPARE(redLines(rec), 0);
}

// Listed from inside, as browsing lists them: a server that reads a LIST
// argument as options and patterns (pure-ftpd splits it at blanks) still
// gives every level.
void tst_RealServers::folderWithBlanksComesWhole()
{
    SKIP_UNLESS_SERVER(server);
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    const QMap<QString, QByteArray> files {
        { QStringLiteral("bl/my folder/a.bin"), QByteArray(3000, 'a') },
        { QStringLiteral("bl/my folder/deeper/b.bin"), QByteArray(200, 'b') },
        { QStringLiteral("bl/-l/c.bin"), QByteArray(10, 'c') },
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QVERIFY(QDir().mkpath(QFileInfo(disk + QLatin1Char('/') + it.key()).path()));
        QVERIFY(writeFile(disk + QLatin1Char('/') + it.key(), it.value()));
    }
    QVERIFY(server->handOverTree());
    seedSite(*server);
    QVERIFY(!queue(QStringLiteral("download"), remote + QStringLiteral("/bl"), QStringLiteral("*"),
        m_local + QStringLiteral("/bl"))
                 .isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    // Four folders, three files.
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 7, kWaitMs);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(readFile(m_local + QLatin1Char('/') + it.key()), it.value());
    QCOMPARE(redLines(rec), 0);
    const QStringList logs = rec.logTexts();
    QVERIFY(logs.contains(QStringLiteral("4.CWD ") + remote + QStringLiteral("/bl/my folder")));
    QVERIFY2(logs.filter(QRegularExpression(QStringLiteral("^19\\.LIST ."))).isEmpty(),
        qPrintable(logs.join('\n')));
    // Back where browsing left the server.
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    QCOMPARE(rec.logTexts().filter(QStringLiteral("4.CWD ")).last(), QStringLiteral("4.CWD /"));
}

// A download that brings no data leaves an empty file, not the old bytes.
void tst_RealServers::emptyFileReplacesOldBytes()
{
    SKIP_UNLESS_SERVER(server);
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    QVERIFY(writeFile(disk + QStringLiteral("/zero.bin"), QByteArray()));
    QVERIFY(writeFile(m_local + QStringLiteral("/zero.bin"), QByteArray(1000, 'o')));
    QVERIFY(server->handOverTree());
    seedSite(*server);
    QVERIFY(
        !queue(QStringLiteral("download"), remote, QStringLiteral("zero.bin"), m_local).isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(rec.countLogsStarting(QStringLiteral("zero.bin 0/0 Date:"), LogColour::Teal) == 1);
    QCOMPARE(QFileInfo(m_local + QStringLiteral("/zero.bin")).size(), 0);
}

// Link rows go as folder records, as the panel drags them: a link to a file
// comes down as that file under the link's name, one to a folder as the
// folder, one to nothing gets a red line and leaves nothing on disk.
void tst_RealServers::linkRows()
{
    SKIP_UNLESS_SERVER(server);
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    QVERIFY(QDir().mkpath(disk + QStringLiteral("/docs")));
    QVERIFY(writeFile(disk + QStringLiteral("/docs/a.txt"), "alpha\n"));
    QVERIFY(QFile::link(QStringLiteral("docs/a.txt"), disk + QStringLiteral("/link_to_file")));
    QVERIFY(QFile::link(QStringLiteral("docs"), disk + QStringLiteral("/link_to_dir")));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), disk + QStringLiteral("/dangling_link")));
    QVERIFY(server->handOverTree());
    seedSite(*server);
    int index = 0;
    for (const char* link : { "link_to_file", "link_to_dir", "dangling_link" }) {
        const QString name = QString::fromLatin1(link);
        QVERIFY(!queue(QStringLiteral("download"), remote + QLatin1Char('/') + name,
            QStringLiteral("*"), m_local + QLatin1Char('/') + name, ++index)
                     .isEmpty());
    }

    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    // Each record (a link to a file comes down under its own), and the file
    // the linked folder holds.
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 4, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    const QFileInfo file(m_local + QStringLiteral("/link_to_file"));
    QVERIFY2(file.isFile(), qPrintable(rec.allLogText()));
    QCOMPARE(readFile(file.filePath()), QByteArray("alpha\n"));
    QCOMPARE(readFile(m_local + QStringLiteral("/link_to_dir/a.txt")), QByteArray("alpha\n"));
    QVERIFY(!QFileInfo::exists(m_local + QStringLiteral("/dangling_link")));
    QVERIFY2(hasRed(rec, QStringLiteral("dangling_link")), qPrintable(rec.allLogText()));
    QCOMPARE(redLines(rec), 1);
}

// Every refusal of RNFR or RNTO gives the old name back to the client.
void tst_RealServers::refusedRenamePutsNameBack()
{
    SKIP_UNLESS_SERVER(server);
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    QVERIFY(writeFile(disk + QStringLiteral("/a.bin"), "a"));
    QVERIFY(QDir().mkpath(disk + QStringLiteral("/sub")));
    QVERIFY(writeFile(disk + QStringLiteral("/sub/b.bin"), "b"));
    QVERIFY(server->handOverTree());
    seedSite(*server);

    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(loggedIn(pool, rec));
    // A file that is not there (RNFR 550), and a name a folder has (RNTO 550
    // on pyftpdlib, 451 on pure-ftpd).
    const QString gone = remote + QStringLiteral("/nothere.bin");
    const QString a = remote + QStringLiteral("/a.bin");
    pool.AddCommand(CmdRnfr, gone, 0);
    pool.AddCommand(CmdRnto, remote + QStringLiteral("/x.bin"), 0);
    pool.AddCommand(CmdRnfr, a, 0);
    pool.AddCommand(CmdRnto, remote + QStringLiteral("/sub"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rec.eventsWithCode(FtpEventRenameRefused).size(), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    const auto refused = rec.eventsWithCode(FtpEventRenameRefused);
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused[0].param, gone + QStringLiteral("|") + remote + QStringLiteral("/x.bin"));
    QCOMPARE(refused[1].param, a + QStringLiteral("|") + remote + QStringLiteral("/sub"));
    // The RNTO after a refused RNFR is not sent.
    QVERIFY(
        !rec.logTexts().contains(QStringLiteral("23.RNTO ") + remote + QStringLiteral("/x.bin")));
    QVERIFY(QFile::exists(disk + QStringLiteral("/a.bin")));
}

// Folders whose names the old rule mapped to one cache file each get their
// own, and a listing comes from the cache only for its own folder.
void tst_RealServers::cacheNamedForItsFolder()
{
    SKIP_UNLESS_SERVER(server);
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    QVERIFY(QDir().mkpath(disk + QStringLiteral("/ck/x/y")));
    QVERIFY(QDir().mkpath(disk + QStringLiteral("/ck/x_y")));
    QVERIFY(writeFile(disk + QStringLiteral("/ck/x/y/in-y.bin"), "y"));
    QVERIFY(writeFile(disk + QStringLiteral("/ck/x_y/in-x_y.bin"), "xy"));
    QVERIFY(server->handOverTree());
    seedSite(*server);

    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(loggedIn(pool, rec));
    const auto listed = [&](const QString& folder) -> QString {
        rec.events.clear();
        pool.AddCommand(CmdCwd, folder, 0);
        QDeadlineTimer deadline(kWaitMs);
        while (rec.eventsWithCode(FtpEventListDone).isEmpty() && !deadline.hasExpired())
            QTest::qWait(20);
        const auto done = rec.eventsWithCode(FtpEventListDone);
        const std::optional<ListingReady> ready
            = done.isEmpty() ? std::nullopt : ReadListDoneEventText(done.first().param);
        if (!ready || ready->folder != folder)
            return {};
        return ready->cacheName;
    };
    const QString first = listed(remote + QStringLiteral("/ck/x_y"));
    QVERIFY(!first.isEmpty());
    const int cachedBefore = rec.countLogsStarting(QStringLiteral("Using Cached List"));
    const QString second = listed(remote + QStringLiteral("/ck/x/y"));
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Using Cached List")), cachedBefore);
    const QByteArray rows = readFile(m_app + QStringLiteral("/FtpCache/") + second);
    QVERIFY2(rows.contains("in-y.bin") && !rows.contains("in-x_y.bin"), rows.constData());
    // Back in the first folder: now from its own cache.
    QCOMPARE(listed(remote + QStringLiteral("/ck/x_y")), first);
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Using Cached List")), cachedBefore + 1);
}

// The 530 stays dark green and is followed by QUIT; beside it one red line
// says what happened.
void tst_RealServers::refusedLoginSaysSo()
{
    SKIP_UNLESS_SERVER(server);
    SeedEngineSite(kSite, server->port(), QStringLiteral("anna"), QStringLiteral("wrong"));
    setSite(QStringLiteral("41Connect Retries"), QStringLiteral("0"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    QTRY_VERIFY_WITH_TIMEOUT(rec.closed.contains(0), kWaitMs);
    const QStringList logs = rec.logTexts();
    const qsizetype reply = logs.indexOf(QRegularExpression(QStringLiteral("2\\.530 .*")));
    QVERIFY2(reply >= 0, qPrintable(logs.join('\n')));
    QCOMPARE(rec.logs[reply].colour, LogColour::DarkGreen);
    QCOMPARE(rec.logs[reply + 1].text,
        QStringLiteral("the server refused the login: ") + logs[reply].mid(2));
    QCOMPARE(rec.logs[reply + 1].colour, LogColour::Red);
    QVERIFY(logs.mid(reply).contains(QStringLiteral("8.QUIT")));
    QCOMPARE(redLines(rec), 1);
}

void tst_RealServers::refusedConnectionSaysSo()
{
    const quint16 port = FtpServerFixture::unusedPort();
    SeedEngineSite(kSite, port, QStringLiteral("anna"), QStringLiteral("s3cret"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    QTRY_VERIFY_WITH_TIMEOUT(rec.closed.contains(0), kWaitMs);
    QCOMPARE(
        rec.countLogs(QStringLiteral("10061:Connection is forcefully rejected"), LogColour::Orange),
        1);
    QCOMPARE(rec.countLogsStarting(
                 QStringLiteral("the connection was refused: 127.0.0.1:") + QString::number(port),
                 LogColour::Red),
        1);
}

// An upload the server stops taking part way: the log never says more
// reached the server than can have, and never that the upload is done.
void tst_RealServers::cutUploadClaimsNoBytes()
{
    QFETCH(FtpServerFixture::Kind, kind);
    if (kind == FtpServerFixture::PureFtpd && !m_pureUnavailable.isEmpty())
        QSKIP(qPrintable(m_pureUnavailable));
    constexpr qint64 kSize = 8 * 1024 * 1024;
    FtpServerFixture server(kind); // its own: this one is stopped
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    server.setThrottle(256 * 1024);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QFile local(m_local + QStringLiteral("/big.bin"));
    QVERIFY(local.open(QIODevice::WriteOnly) && local.resize(kSize));
    local.close();
    seedSite(server);
    setSite(QStringLiteral("94Auto-Reconnect"), QStringLiteral("0"));
    QVERIFY(
        !queue(QStringLiteral("upload"), QStringLiteral("/"), QStringLiteral("big.bin"), m_local)
             .isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    QTRY_VERIFY_WITH_TIMEOUT(rec.progress.size() >= 3, kWaitMs);
    server.stop();
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    const qint64 arrived = QFileInfo(server.root() + QStringLiteral("/big.bin")).size();
    QVERIFY(arrived < kSize);
    const QStringList logs = rec.logTexts();
    QVERIFY2(hasRed(rec, QStringLiteral("big.bin")), qPrintable(logs.join('\n')));
    QVERIFY(!logs.contains(QStringLiteral("Transfer Complete. big.bin")));
    QVERIFY(!logs.contains(QStringLiteral("uploaded big.bin")));
    // The length is said as what is to go, never as what went.
    QVERIFY(!logs.contains(QString::number(kSize) + QStringLiteral(" bytes.")));
    QVERIFY(logs.contains(QString::number(kSize) + QStringLiteral(" bytes to send.")));
    for (const QString& line : logs) {
        const auto m = QRegularExpression(QStringLiteral("has at most (\\d+) of")).match(line);
        if (m.hasMatch())
            QVERIFY2(m.captured(1).toLongLong() >= arrived, qPrintable(line));
    }
}

// The upload's listing of its own file: where the server refuses the file as
// a pattern, the folder is listed instead, and no failure line follows a
// good upload.
void tst_RealServers::listingAfterUpload()
{
    SKIP_UNLESS_SERVER(server);
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    QVERIFY(writeFile(disk + QStringLiteral("/other.bin"), "o"));
    QVERIFY(server->handOverTree());
    const QString name = QStringLiteral("name with blanks-x.bin");
    QVERIFY(writeFile(m_local + QLatin1Char('/') + name, "uploaded"));
    seedSite(*server);
    QVERIFY(!queue(QStringLiteral("upload"), remote, name, m_local).isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    connect(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    const QString entry = remote + QLatin1Char('\t') + name + QLatin1Char('\t');
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(rec.events.cbegin(), rec.events.cend(),
                                 [&](const EngineRecorder::Event& e) {
                                     return e.code == FtpEventListEntry
                                         && e.param.startsWith(entry);
                                 }),
        kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    QCOMPARE(readFile(disk + QLatin1Char('/') + name), QByteArray("uploaded"));
    QVERIFY2(redLines(rec) == 0, qPrintable(rec.allLogText()));
    // Only the uploaded file's entry, not the folder's other rows.
    for (const auto& e : rec.eventsWithCode(FtpEventListEntry))
        QVERIFY2(!e.param.contains(QLatin1String("other.bin")), qPrintable(e.param));
}

// Worker 0 takes a transfer (no transfer workers): a listing of its folder
// afterwards is named for the folder it shows, not the transfer's.
void tst_RealServers::browsedFolderOutlastsATransfer()
{
    SKIP_UNLESS_SERVER(server);
    QString disk;
    const QString remote = remoteFolder(server, &disk);
    QVERIFY(QDir().mkpath(disk + QStringLiteral("/sub")));
    QVERIFY(writeFile(disk + QStringLiteral("/sub/f.bin"), "f"));
    QVERIFY(server->handOverTree());
    seedSite(*server);

    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY(loggedIn(pool, rec));
    QVERIFY(!queue(QStringLiteral("download"), remote + QStringLiteral("/sub"),
        QStringLiteral("f.bin"), m_local)
                 .isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pool.Worker(0)->IsWorkerIdle(), kWaitMs);
    rec.events.clear();
    pool.AddCommand(CmdList, QString(), 0); // F5
    QTRY_COMPARE_WITH_TIMEOUT(rec.eventsWithCode(FtpEventListDone).size(), 1, kWaitMs);
    const std::optional<ListingReady> ready
        = ReadListDoneEventText(rec.eventsWithCode(FtpEventListDone).first().param);
    QVERIFY(ready);
    QCOMPARE(ready->folder, QStringLiteral("/"));
}

QTEST_GUILESS_MAIN(tst_RealServers)
#include "tst_realservers.moc"
