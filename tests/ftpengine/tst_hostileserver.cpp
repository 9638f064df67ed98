// The engine against servers that misbehave: silent, endless or over-long
// replies, unusable passive ports, a control connection cut inside the last
// reply, numbers no 64-bit integer holds, listed names no file system or
// cache line can carry, names that are no UTF-8, and a stored password that
// cannot be unprotected. Every case must end, be reported, and leave no
// queue file behind.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/propertybag/QueueFile.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftpengine/StateLog.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {
// An upper bound, not a delay: the QTRY macros poll and go on as soon as their condition holds, so
// only a failing case waits the full 30 s. It has to stay well above the 2 s command time-out and
// the retry that connectPool sets.
constexpr int kWaitMs = 30000;
const QString kSite = QStringLiteral("Local");

// The bytes repeat only every 251 positions, as 251 is prime and does not divide 7919: they start
// 0, 138, 25. A block lost, doubled or written at a wrong offset therefore shows in a plain
// comparison, unless it is shifted by a multiple of 251.
QByteArray content(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) % 251);
    return bytes;
}

// Counts U+0000 to U+001F and DEL (U+007F). Characters from U+0080 up pass, and an empty text
// gives false.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace

// Each case first tells the server fixture how to misbehave and queues its records, then builds a
// pool with a recorder on it, connects, and waits for what the recorder collects. The recorder is
// made before the connect so that the first signals are not missed, and after the pool so that it
// is destroyed first. Qt Test runs the private slots as tests, feeding each from the _data
// function of the same name where there is one; helpers belong in the plain private section.
class tst_HostileServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void silentServerEndsTheLogin_data();
    void silentServerEndsTheLogin();
    void overlongReplyLineIsAProtocolError();
    void unusablePassivePortEndsTheTransfer_data();
    void unusablePassivePortEndsTheTransfer();
    void controlClosedInsideTheLastReply();
    void overdueReplyEndsTheTransfer_data();
    void overdueReplyEndsTheTransfer();
    void overlongListingLineIsCut();
    void sizeBeyond64BitsIsUnknown_data();
    void sizeBeyond64BitsIsUnknown();
    void listedNameWithControlCharacterIsRefused_data();
    void listedNameWithControlCharacterIsRefused();
    void recordNameWithNulOpensNoLocalFile();
    void nonUtf8NameGoesBackInItsOwnBytes();
    void passwordThatCannotBeUnprotectedIsNotSent();

private:
    // Seeds the site (with no transfer workers, worker 0 does the transfers
    // itself) and connects.
    void connectPool(CWorkers& pool, int maxWorkers = 0);
    QString queueDownload(
        const QString& fileName, const QString& remotePath = "/pub", int counter = 1);
    void setSiteValue(const QString& name, const QString& value);
    // Lines of the cache file named by the last listing's FtpEvent.
    QStringList cacheLines(const EngineRecorder& rec) const;

    // Made first and dropped last; m_app and m_local are folders taken from it and mean nothing
    // once it is gone.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FtpServerFixture> m_server;
    QString m_app;
    QString m_local;
    // What data.bin holds on the server, kept to compare with the file that arrives.
    QByteArray m_content;
};

// Runs before every data row as well, so no row sees the files or settings of another. The server
// is made but not started: cases still add arguments and replies to it, and connectPool starts it
// afterwards.
void tst_HostileServer::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_app = m_env->folder(QStringLiteral("home"));
    m_local = m_env->folder(QStringLiteral("downloads"));
    QDir().mkpath(m_app + QStringLiteral("/FtpCache"));
    m_server = std::make_unique<FtpServerFixture>();
    m_server->addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    QVERIFY(QDir(m_server->root()).mkpath(QStringLiteral("pub")));
    m_content = content(300000);
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/pub/data.bin"), m_content));
}

// The last 2000 characters of the server's log are printed for a failed case only, and must be
// read before the fixture is dropped.
void tst_HostileServer::cleanup()
{
    if (QTest::currentTestFailed())
        qDebug().noquote() << m_server->serverLog().right(2000);
    m_server.reset();
    m_env.reset();
}

void tst_HostileServer::setSiteValue(const QString& name, const QString& value)
{
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(kSite), name, value, false);
}

// Everything the engine is to find, the site's values and the application folder, is in place
// before Connect. A failed check in here returns from this helper alone; the caller runs on into
// its own waits.
void tst_HostileServer::connectPool(CWorkers& pool, int maxWorkers)
{
    // A case may have started the server itself; it is then used as it stands.
    if (!m_server->isRunning())
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    SeedEngineSite(kSite, m_server->port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    // Written after the seeding, so that these values stand whatever the seeding stored under the
    // same names.
    setSiteValue(QStringLiteral("43Maximum Workers"), QString::number(maxWorkers));
    // Quick time-outs and one login retry keep the bounded cases short.
    setSiteValue(QStringLiteral("39Command Timeout"), QStringLiteral("2"));
    setSiteValue(QStringLiteral("41Connect Retries"), QStringLiteral("1"));
    pool.setAppPath(m_app);
    pool.Connect(kSite);
}

// Gives back the path of the record's file; callers take an empty one as failure. Records queued
// in the same case get different counters, which tell them apart.
QString tst_HostileServer::queueDownload(
    const QString& fileName, const QString& remotePath, int counter)
{
    CTransfer t;
    t.setSiteKey(kSite);
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(remotePath);
    t.setFileName(fileName);
    t.setFilePath(m_local);
    return platform::WriteQueueFile(m_app, t, counter);
}

// Reads the file of the latest listing, so a case that lists twice gets the second. Without a
// finished listing the result is empty.
QStringList tst_HostileServer::cacheLines(const EngineRecorder& rec) const
{
    const auto done = rec.eventsWithCode(FtpEventListDone);
    if (done.isEmpty())
        return {};
    const QString name
        = ReadListDoneEventText(done.last().param).value_or(ListingReady {}).cacheName;
    QStringList lines = QString::fromUtf8(readFile(m_app + QStringLiteral("/FtpCache/") + name))
                            .split(QStringLiteral("\r\n"));
    // The split leaves an empty piece after the final CR LF, which would otherwise count as a
    // line.
    lines.removeAll(QString());
    return lines;
}

// Each value becomes a command line switch of the server: "silent-greeting" is passed as
// "--silent-greeting".
void tst_HostileServer::silentServerEndsTheLogin_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::newRow("no greeting") << "silent-greeting";
    QTest::newRow("greeting, then silence") << "silent-after-greeting";
    QTest::newRow("multi-line greeting without end") << "endless-greeting";
}

void tst_HostileServer::silentServerEndsTheLogin()
{
    QFETCH(QString, behaviour);
    m_server->addArguments({ QStringLiteral("--") + behaviour });
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    // Command time-out, one login retry, then the end of worker 0.
    QTRY_VERIFY_WITH_TIMEOUT(rec.closed.contains(0), kWaitMs);
    // One time-out for the first login and one for its retry, hence at least two.
    QVERIFY2(rec.countLogsStarting(QStringLiteral("Timeout:Cmd"), LogColour::Orange) >= 2,
        qPrintable(rec.allLogText()));
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Login attempts remaining:1")), 1);
}

void tst_HostileServer::overlongReplyLineIsAProtocolError()
{
    // The greeting is far longer than the 70000 characters allowed per log line below, so a reply
    // logged whole would fail the case.
    m_server->setLongGreeting(300000);
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    QTRY_VERIFY_WITH_TIMEOUT(rec.closed.contains(0), kWaitMs);
    QVERIFY2(rec.countLogsStarting(QStringLiteral("ResponseArrival: "), LogColour::Red) >= 1,
        qPrintable(rec.allLogText()));
    for (const EngineRecorder::Log& l : rec.logs)
        QVERIFY(l.text.size() <= 70000);
}

// The last two numbers of a 227 reply make the port as p1 * 256 + p2. The rows give 0, then -1 *
// 256 + 20 = -236, then 256 * 256 + 1 = 65537, and at last no numbers. Cut to 16 bits, 65537 would
// become port 1 and look usable.
void tst_HostileServer::unusablePassivePortEndsTheTransfer_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("port 0") << "227 Entering passive mode (127,0,0,1,0,0).";
    QTest::newRow("negative") << "227 Entering passive mode (127,0,0,1,-1,20).";
    QTest::newRow("over 65535") << "227 Entering passive mode (127,0,0,1,256,1).";
    QTest::newRow("garbage") << "227 Entering passive mode (nothing here).";
}

void tst_HostileServer::unusablePassivePortEndsTheTransfer()
{
    QFETCH(QString, reply);
    m_server->setPasvReply(reply);
    const QString queued = queueDownload(QStringLiteral("data.bin"));
    QVERIFY(!queued.isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    // The path shows that the record was taken from the queue into FtpTmpC before it ended. The
    // folder check below could not show this, since QDir::isEmpty is also true for a folder that
    // does not exist.
    QVERIFY(rec.completed.first().contains(QStringLiteral("/FtpTmpC/")));
    QVERIFY(!QFile::exists(rec.completed.first()));
    QVERIFY(QDir(m_app + QStringLiteral("/FtpTmpC")).isEmpty());
    QVERIFY2(rec.countLogs(QStringLiteral("No Valid Port"), LogColour::Red) >= 1,
        qPrintable(rec.allLogText()));
    QVERIFY(!rec.closed.contains(0)); // the worker carries on
}

void tst_HostileServer::controlClosedInsideTheLastReply()
{
    m_server->setCloseInside226(true);
    QVERIFY(!queueDownload(QStringLiteral("data.bin")).isEmpty());
    // Declared before the pool, so that it is there for the worker's first state change and still
    // there when the pool is destroyed.
    StateLog states;
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(!QFile::exists(rec.completed.first()));
    QVERIFY(QDir(m_app + QStringLiteral("/FtpTmpC")).isEmpty());
    // The bytes still on their way are taken: the file is whole, the cut reported.
    QVERIFY(readFile(m_local + QStringLiteral("/data.bin")) == m_content);
    QVERIFY2(rec.countLogsStarting(QStringLiteral("ws21_Close: "), LogColour::Red) == 1,
        qPrintable(rec.allLogText()));
    // The worker ended with the download's data, not with its control connection.
    QTRY_COMPARE_WITH_TIMEOUT(rec.closed, QList<qint16>({ 0 }), kWaitMs);
    QCOMPARE(states.of(QStringLiteral("w0 data side")), QStringList({ "plain -> last data" }));
    const QStringList session = states.path(QStringLiteral("w0 session"));
    // Only the end of the session is compared, so the steps of the login may change freely. The
    // order matters: the control connection closes first, and the worker shuts down after it.
    QCOMPARE(session.mid(session.size() - 3), QStringList({ "ready", "closed", "shut down" }));
}

// With 0 the transfer runs on worker 0, with 1 on a worker of its own, so the late reply meets
// both ways of working.
void tst_HostileServer::overdueReplyEndsTheTransfer_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("maxWorkers");
    QTest::newRow("SIZE, worker 0") << "SIZE" << 0;
    QTest::newRow("PASV, worker 0") << "PASV" << 0;
    QTest::newRow("SIZE, transfer worker") << "SIZE" << 1;
    QTest::newRow("PASV, transfer worker") << "PASV" << 1;
    QTest::newRow("RETR, transfer worker") << "RETR" << 1;
}

void tst_HostileServer::overdueReplyEndsTheTransfer()
{
    QFETCH(QString, verb);
    QFETCH(int, maxWorkers);
    // Answered after the command time-out (2 s) has given the reply up: read
    // as the answer to a later command, it freed the worker for the next
    // record while the first one stayed in FtpTmpC for good.
    m_server->setStalledReply(verb, 4);
    // Shorter than data.bin and equal to its first 5000 bytes; the comparison at the end covers
    // the length too, so a longer piece of data.bin under this name would fail.
    const QByteArray next = m_content.left(5000);
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/pub/next.bin"), next));
    QVERIFY(!queueDownload(QStringLiteral("data.bin"), QStringLiteral("/pub"), 1).isEmpty());
    QVERIFY(!queueDownload(QStringLiteral("next.bin"), QStringLiteral("/pub"), 2).isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool, maxWorkers);
    // Both records have to end, the one given up as well as the one that succeeds.
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 2, kWaitMs);
    QVERIFY(QDir(m_app + QStringLiteral("/FtpTmpB")).isEmpty());
    QVERIFY(QDir(m_app + QStringLiteral("/FtpTmpC")).isEmpty());
    QVERIFY2(rec.countLogsStarting(QStringLiteral("Timeout:Cmd"), LogColour::Orange) >= 1,
        qPrintable(rec.allLogText()));
    // The first ends reported unfinished, the next one arrives whole.
    QVERIFY2(rec.countLogsStarting(QStringLiteral("Close Worker: "), LogColour::Red) == 1,
        qPrintable(rec.allLogText()));
    // Anything short of the whole file passes, as the transfer may have ended before or after the
    // first byte.
    QVERIFY(readFile(m_local + QStringLiteral("/data.bin")) != m_content);
    QVERIFY(readFile(m_local + QStringLiteral("/next.bin")) == next);
}

void tst_HostileServer::overlongListingLineIsCut()
{
    m_server->setLongListLine(3 * 1024 * 1024);
    // An ordinary entry, so that the folder also has something valid to list.
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/good.txt"), "good"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    QTRY_VERIFY_WITH_TIMEOUT(
        rec.countLogsStarting(QStringLiteral("ListDataArrival: "), LogColour::Red) >= 1, kWaitMs);
    // The listing is dropped as broken; the worker stays usable.
    QTest::qWait(1500);
    QVERIFY(!rec.closed.contains(0));
    // A listing that was dropped has no event, and then there are no lines to check. Should one be
    // announced after all, none of its lines may reach 1 MiB, a third of what the server sent.
    for (const QString& line : cacheLines(rec))
        QVERIFY(line.size() < 1024 * 1024);
}

// The largest signed 64-bit number is 9223372036854775807, so the first reply is too large by
// exactly one. The 400 digits are beyond a double as well, whose range ends near 1.8e308.
void tst_HostileServer::sizeBeyond64BitsIsUnknown_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("partial");
    const QString twoTo63 = QStringLiteral("213 9223372036854775808");
    const QString digits400 = QStringLiteral("213 ") + QString(400, QLatin1Char('9'));
    QTest::newRow("2^63") << twoTo63 << false;
    QTest::newRow("400 digits") << digits400 << false;
    QTest::newRow("2^63, resume") << twoTo63 << true;
    QTest::newRow("400 digits, resume") << digits400 << true;
}

void tst_HostileServer::sizeBeyond64BitsIsUnknown()
{
    QFETCH(QString, reply);
    QFETCH(bool, partial);
    m_server->setSizeReply(reply);
    // The partial file is a true beginning of the content, 250000 of 300000 bytes, so a resumed
    // transfer would end with the right file too. Only the transcript check at the end can tell
    // the two apart.
    if (partial)
        QVERIFY(writeFile(m_local + QStringLiteral("/data.bin"), m_content.left(250000)));
    QVERIFY(!queueDownload(QStringLiteral("data.bin")).isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY2(rec.logTexts().contains(QStringLiteral("FileSize:0")), qPrintable(rec.allLogText()));
    // Unknown size: no resume offset is drawn from it, the file comes whole.
    QVERIFY(readFile(m_local + QStringLiteral("/data.bin")) == m_content);
    // Matches REST with any offset that begins with 2, such as the 250000 of the partial file.
    QVERIFY(!m_server->transcript().join('\n').contains(QStringLiteral("REST 2")));
}

// The doubled backslashes keep the escapes as text in the row: the first holds the four characters
// \x00, not a NUL.
void tst_HostileServer::listedNameWithControlCharacterIsRefused_data()
{
    QTest::addColumn<QString>("line");
    const QString head = QStringLiteral("-rw-r--r--   1 owner    group        10 Jan 01 12:00 ");
    QTest::newRow("NUL") << head + QStringLiteral("victim.txt\\x00.bin");
    QTest::newRow("tab") << head + QStringLiteral("tab\\there.bin");
    QTest::newRow("bell") << head + QStringLiteral("bell\\x07.bin");
    QTest::newRow("escape") << head + QStringLiteral("esc\\x1b[31m.bin");
    QTest::newRow("carriage return") << head + QStringLiteral("cr\\rhere.bin");
    QTest::newRow("DEL") << head + QStringLiteral("del\\x7f.bin");
}

void tst_HostileServer::listedNameWithControlCharacterIsRefused()
{
    QFETCH(QString, line);
    m_server->addListLine(line);
    // A valid entry beside the refused one: the refusal must cost the bad line only, not the
    // listing.
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/good.txt"), "good"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    QTRY_VERIFY_WITH_TIMEOUT(!rec.eventsWithCode(FtpEventListDone).isEmpty(), kWaitMs);
    const QStringList lines = cacheLines(rec);
    QVERIFY2(lines.size() == 2, qPrintable(lines.join('\n'))); // good.txt and pub
    for (const QString& entry : lines) {
        const std::optional<ListingEntry> read = ReadListingEntryText(entry);
        QVERIFY2(read, qPrintable(entry));
        // The four fields are joined so that one call checks them all.
        QVERIFY(!hasControlCharacter(read->name + read->attributes + read->size + read->date));
    }
    QVERIFY2(rec.countLogsStarting(QStringLiteral("ListDataArrival: "), LogColour::Red) == 1,
        qPrintable(rec.allLogText()));
}

// A C file call stops at the NUL and would open victim.txt, a file that exists and must not be
// touched, although the record's name ends in ".bin".
void tst_HostileServer::recordNameWithNulOpensNoLocalFile()
{
    const QString victim = m_local + QStringLiteral("/victim.txt");
    QVERIFY(writeFile(victim, "keep me"));
    const QString queued
        = queueDownload(QStringLiteral("victim.txt") + QChar(0) + QStringLiteral(".bin"));
    QVERIFY(!queued.isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    // Refused and reported; the queue file goes like that of any transfer that ended.
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1, kWaitMs);
    QVERIFY(!QFile::exists(rec.completed.first()));
    QCOMPARE(readFile(victim), QByteArray("keep me"));
    // The exact list also rules out a new file under a shortened or altered name.
    QCOMPARE(QDir(m_local).entryList(QDir::Files | QDir::Hidden), QStringList({ "victim.txt" }));
    QVERIFY2(rec.countLogsStarting(QStringLiteral("ftpTransfer : "), LogColour::Red) == 1,
        qPrintable(rec.allLogText()));
    // The refusal comes before the server is asked for the file, not after data has arrived.
    QVERIFY(!m_server->transcript().join('\n').contains(QStringLiteral("RETR")));
}

void tst_HostileServer::nonUtf8NameGoesBackInItsOwnBytes()
{
    // A file whose name is the single byte 0xFF and ".bin", and one whose
    // name is U+00FF in UTF-8: shown alike by a Latin-1 reading, different files.
    const QByteArray raw = QFile::encodeName(m_server->root()) + "/pub/\xff.bin";
    // Opened with the system call because the name has to reach the disk as these exact bytes.
    // O_EXCL makes the open fail if the file is already there.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "raw byte", 8), ssize_t(8));
    ::close(fd);
    QVERIFY(writeFile(m_server->root() + QStringLiteral("/pub/\u00ff.bin"), "utf-8 name"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    connectPool(pool);
    QTRY_VERIFY_WITH_TIMEOUT(!rec.eventsWithCode(FtpEventListDone).isEmpty(), kWaitMs);
    // List /pub and queue both entries under the names the listing gave.
    pool.AddCommand(4, QStringLiteral("/pub"), 0);
    // The first event belongs to the listing that follows the login; the second is that of /pub,
    // and cacheLines reads the latest.
    QTRY_VERIFY_WITH_TIMEOUT(rec.eventsWithCode(FtpEventListDone).size() >= 2, kWaitMs);
    QStringList names;
    for (const QString& entry : cacheLines(rec)) {
        // A line that cannot be read becomes an entry with an empty name, which the test for
        // ".bin" then drops.
        const QString name = ReadListingEntryText(entry).value_or(ListingEntry {}).name;
        if (name.endsWith(QStringLiteral(".bin")) && name != QStringLiteral("data.bin"))
            names.append(name);
    }
    QCOMPARE(names.size(), 2);
    // If both names came out as the same text, a record could no longer say which of the two files
    // it means.
    QVERIFY(names[0] != names[1]);
    for (int i = 0; i < 2; ++i) {
        CTransfer t;
        t.setSiteKey(kSite);
        t.setTransferType(QStringLiteral("download"));
        t.setRemotePath(QStringLiteral("/pub"));
        t.setFileName(names[i]);
        // Folders 0 and 1 keep the downloads apart, so that one cannot overwrite the other and
        // hide a wrong name.
        t.setFilePath(m_local + QStringLiteral("/") + QString::number(i));
        QVERIFY(!platform::WriteQueueFile(m_app, t, i + 1).isEmpty());
    }
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 2, kWaitMs);
    QStringList got;
    QList<QByteArray> localNames;
    for (int i = 0; i < 2; ++i) {
        const QString folder = m_local + QStringLiteral("/") + QString::number(i);
        // By the names' own bytes: the local name is the server's.
        const QStringList files = FolderNames(folder);
        QCOMPARE(files.size(), 1);
        localNames.append(EncodeFileName(files.first()));
        got.append(QString::fromLatin1(readFileNamed(folder + QLatin1Char('/') + files.first())));
    }
    // Sorted because the order in which the server lists the two files is not fixed; which content
    // came first does not matter here.
    got.sort();
    QCOMPARE(got, QStringList({ "raw byte", "utf-8 name" }));
    std::sort(localNames.begin(), localNames.end());
    // QByteArray compares bytes as unsigned, so 0xC3 sorts before 0xFF. U+00FF is the two bytes C3
    // BF in UTF-8, while the other name keeps its single FF.
    QCOMPARE(localNames, QList<QByteArray>({ "\xc3\xbf.bin", "\xff.bin" }));
}

// Does the steps of connectPool by hand, because the key file has to be damaged between the
// seeding of the site and the connect.
void tst_HostileServer::passwordThatCannotBeUnprotectedIsNotSent()
{
    CWorkers pool;
    EngineRecorder rec(&pool);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    SeedEngineSite(kSite, m_server->port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    // A damaged key file: the stored password no longer opens.
    QVERIFY(writeFile(platform::DataProtectKeyPath(), QByteArray(31, 'k')));
    pool.setAppPath(m_app);
    pool.Connect(kSite);
    QTRY_VERIFY_WITH_TIMEOUT(rec.closed.contains(0), kWaitMs);
    const QStringList t = m_server->transcript();
    // Shows that the login got as far as the user name; without it, a connection that never came
    // about would also pass the check for PASS.
    QVERIFY2(t.contains(QStringLiteral("USER anna")), qPrintable(t.join('\n')));
    for (const QString& line : t)
        QVERIFY2(!line.startsWith(QStringLiteral("PASS")), qPrintable(line));
    // The session is ended with a command of its own, not just dropped.
    QVERIFY(t.contains(QStringLiteral("QUIT")));
    QVERIFY2(rec.countLogsStarting(QStringLiteral("Read Settings Error:2:"), LogColour::Red) >= 1,
        qPrintable(rec.allLogText()));
}

// Runs the cases under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_HostileServer)
#include "tst_hostileserver.moc"
