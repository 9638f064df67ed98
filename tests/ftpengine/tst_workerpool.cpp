// The worker pool without a network: queue-file intake, growth, worker ends
// and teardown. Sockets are the scripted twin; the test drives the poll tick.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/files/InodeLocks.h"
#include "platform/files/NativeName.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/HostPromptsRecorder.h"
#include "tests/support/ScriptedWinsock.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Runs a real CWorkers pool against a temporary home folder and calls its poll tick by hand. A
// test writes settings and queue records first, then connects the pool to a site and ticks it. A
// tick moves a record of that site from FtpTmpB to FtpTmpC and lists it under its new path.
// Recorders collect the logs, events and prompts that the checks compare. Settings have to be
// seeded before Connect, because worker 0 hands the site's values to the pool.
const QString kDefault = QStringLiteral("Software\\Bellwick\\Skelvo\\Default");

// Writes the fallback host, port and worker limit under the Default key, then the site's own host
// under its own key. The empty value name addresses the key's unnamed value. A second call for
// another site also rewrites the shared limit, back to 3 unless one is given.
void seedSite(const QString& site, const QString& maxWorkers = QStringLiteral("3"))
{
    RegWriteValue(HKEY_CURRENT_USER, kDefault, QString(), QStringLiteral("default.host"), false);
    RegWriteValue(
        HKEY_CURRENT_USER, kDefault, QStringLiteral("81PORT"), QStringLiteral("21"), false);
    RegWriteValue(
        HKEY_CURRENT_USER, kDefault, QStringLiteral("43Maximum Workers"), maxWorkers, false);
    RegWriteValue(HKEY_CURRENT_USER, kSkelvoKey + QStringLiteral("\\Ftp Settings\\") + site,
        QString(), QStringLiteral("127.0.0.1"), false);
}

// Returns the path of the record written to FtpTmpB, or an empty string when it could not be
// written. The counter goes into the file name, so 1 gives a name like Home01_ and six digits, and
// the record with counter 1 is taken in before the one with 2.
QString queueFile(const QString& appPath, const QString& site, const QString& name, int counter = 1)
{
    CTransfer t;
    t.setSiteKey(site);
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(name);
    t.setFilePath(QStringLiteral("/tmp/x"));
    return platform::WriteQueueFile(appPath, t, counter);
}

// A record as an engine leaves it in FtpTmpC when it is killed.
QString takenByHand(const QString& appPath, const QString& site, const QString& name)
{
    const QString waiting = queueFile(appPath, site, name);
    const QString taken = appPath + QStringLiteral("/FtpTmpC/") + QFileInfo(waiting).fileName();
    // No engine need have run yet, and a rename into a missing folder fails.
    QDir().mkpath(appPath + QStringLiteral("/FtpTmpC"));
    // An empty result covers both failures: if the record was never written, the source name is
    // empty and the rename fails as well. The file carries no lock, which is what makes it look
    // abandoned.
    return QFile::rename(waiting, taken) ? taken : QString();
}

// One poll tick, and the queue files it moved.
void tick(CWorkers& pool)
{
    pool.tmrPoll_Timer();
    // Without this wait the checks that follow a tick could look at the folders and the transfer
    // list before the move is done.
    pool.waitForQueueMoves();
}

// Hidden files are not asked for, so the .locks file in FtpTmpC never counts as a record. System
// brings in links whose target is a pipe, which Files alone would drop. A folder that does not
// exist gives an empty list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
}

} // namespace

// Qt Test calls init and cleanup around each test, and around each row of a test that has a _data
// slot, so no test sees the files or settings of another.
class tst_WorkerPool : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void intakeTakesOwnSiteOnePerTick();
    void unreadableQueueFileIsReported_data();
    void unreadableQueueFileIsReported();
    void workingFilesArePrivate();
    void deadEnginesRecordsGoBack();
    void killedHolderHoldsNothing();
    void nameThatIsNotUtf8IsPassedOver();
    void unusableLockFileMovesNothing_data();
    void unusableLockFileMovesNothing();
    void recordOnTheDiskWaitsWhileOthersGo();
    void growthRule();
    void maxWorkersReachesEveryWorker();
    void workerIndexBounds();
    void endedWorkerIsDeletedLater();
    void worker0EndStopsThePool();
    void secondConnectKeepsTheSite();
    void teardownIsSilent();

private:
    // Declared before the factory, so that the factory goes first on destruction too, in the same
    // order as in cleanup.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScopedWinsockFactory> m_factory;
    // Watches the sockets without owning them. Each belongs to the parent it was made for, and its
    // entry turns null when that parent deletes it.
    QList<QPointer<ScriptedWinsock>> m_sockets;
    QString m_app;
};

void tst_WorkerPool::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // The pool gets this folder as its application path, so FtpTmpB and FtpTmpC are made below it.
    m_app = m_env->folder(QStringLiteral("home"));
    m_sockets.clear();
    // Sockets that connect to nothing: a pending connection for ever.
    m_factory = std::make_unique<ScopedWinsockFactory>([this](QObject* parent, const QString&) {
        auto* s = new ScriptedWinsock(parent);
        m_sockets.append(s);
        return s;
    });
}

void tst_WorkerPool::cleanup()
{
    // The factory's function captures this test object and stands in for real sockets only while
    // the factory lives, so it is taken down before the environment it was set up in.
    m_factory.reset();
    m_env.reset();
}

// Four records wait, two of them for Home. The pool must take a.txt on the first tick, b.txt on
// the second and nothing on the third. Home2 begins with the same letters, so comparing the start
// of the file name alone would take c.txt too.
void tst_WorkerPool::intakeTakesOwnSiteOnePerTick()
{
    seedSite(QStringLiteral("Home"));
    const QString first = queueFile(m_app, QStringLiteral("Home"), QStringLiteral("a.txt"), 1);
    const QString second = queueFile(m_app, QStringLiteral("Home"), QStringLiteral("b.txt"), 2);
    queueFile(m_app, QStringLiteral("Home2"), QStringLiteral("c.txt")); // same prefix, other site
    queueFile(m_app, QStringLiteral("Work"), QStringLiteral("d.txt"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    QCOMPARE(pool.pollTimer()->Interval(), 500);

    const QString dirB = m_app + QStringLiteral("/FtpTmpB");
    const QString dirC = m_app + QStringLiteral("/FtpTmpC");
    tick(pool);
    QCOMPARE(filesIn(dirC).size(), 1);
    const QString taken = dirC + QLatin1Char('/') + filesIn(dirC).first();
    // The name must be the site key, the two-digit counter, an underscore and six digits of which
    // the first is not 0.
    QVERIFY2(QRegularExpression(QStringLiteral("/Home01_[1-9][0-9]{5}\\.Skelvo$"))
                 .match(taken)
                 .hasMatch(),
        qPrintable(taken));
    QCOMPARE(pool.Transfers()->Count(), 1);
    // The list counts from 1, and Batch holds the record's path after the move, not the one it was
    // written to.
    QCOMPARE(pool.Transfers()->Item(1)->Batch(), taken);
    QCOMPARE(pool.Transfers()->Item(1)->FileName(), QStringLiteral("a.txt"));
    const auto events = rec.eventsWithCode(FtpEventQueueChanged);
    // One record taken in gives one event, sent by worker 0 with the new path as its parameter.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().worker, qint16(0));
    QCOMPARE(events.first().param, taken);
    QCOMPARE(rec.countLogs(QStringLiteral("download: a.txt"), LogColour::Black), 1);

    tick(pool);
    QCOMPARE(filesIn(dirC).size(), 2);
    QCOMPARE(pool.Transfers()->Count(), 2);
    tick(pool);
    QCOMPARE(filesIn(dirC).size(), 2);
    // Home2's and Work's files wait for their own pools.
    QCOMPARE(filesIn(dirB).size(), 2);
    QCOMPARE(rec.eventsWithCode(FtpEventQueueChanged).size(), 2);
}

// The kind selects which bad file the test plants, and the error is the middle part of the message
// expected for it. Both link rows expect the same error, because what a link points to must make
// no difference.
void tst_WorkerPool::unreadableQueueFileIsReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("corrupt") << "corrupt"
                             << "Queue file is truncated";
    QTest::newRow("link to a record") << "link"
                                      << "Queue file is a symbolic link";
    QTest::newRow("link to a pipe") << "pipe"
                                    << "Queue file is a symbolic link";
    QTest::newRow("too large") << "large"
                               << "Queue file is too large";
    QTest::newRow("unknown transfer type") << "type"
                                           << "Unknown transfer type: sideways";
}

// A bad record is moved to FtpTmpC before it is found to be bad, so the message names the path
// there. It must be reported once, stay out of the transfer list, raise no queue event and leave
// the poll running.
void tst_WorkerPool::unreadableQueueFileIsReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    seedSite(QStringLiteral("Home"));
    HostPromptsRecorder prompts;
    // The corrupt, link, pipe and large cases create their file directly, so the folder has to be
    // there already.
    QDir().mkpath(m_app + QStringLiteral("/FtpTmpB"));
    // The name has the form of a genuine record for Home, so the intake picks it up and the fault
    // is met on reading.
    const QString path = m_app + QStringLiteral("/FtpTmpB/Home01_123456.Skelvo");
    const QString elsewhere = m_env->folder(QStringLiteral("elsewhere"));
    if (kind == QLatin1String("corrupt")) {
        QFile bad(path);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray::fromHex("11200100ffffff7f00000000") + "short");
    } else if (kind == QLatin1String("link")) {
        // A valid record outside the folder: a link is never followed.
        const QString outside = queueFile(elsewhere, QStringLiteral("Home"), QStringLiteral("a"));
        QVERIFY(QFile::link(outside, path));
    } else if (kind == QLatin1String("pipe")) {
        const QByteArray fifo = QFile::encodeName(elsewhere + QStringLiteral("/fifo"));
        // Nobody writes to this pipe, so an engine that followed the link and opened it for
        // reading in the ordinary way would block.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(QFile::link(QFile::decodeName(fifo), path));
    } else if (kind == QLatin1String("large")) {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Sets the length without writing 17 MiB of data. The size alone has to be enough for the
        // refusal.
        QVERIFY(big.resize(17 * 1024 * 1024));
    } else {
        // Everything but the transfer type is in order. Writing accepts the unknown word, so the
        // refusal comes from the reading side.
        CTransfer t;
        t.setSiteKey(QStringLiteral("Home"));
        t.setTransferType(QStringLiteral("sideways"));
        t.setRemotePath(QStringLiteral("/pub"));
        t.setFileName(QStringLiteral("a.txt"));
        t.setFilePath(QStringLiteral("/tmp/x"));
        QVERIFY(!platform::WriteQueueFile(m_app, t, 1).isEmpty());
    }

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    tick(pool);
    QCOMPARE(prompts.messages.size(), 1);
    const QStringList inC = filesIn(m_app + QStringLiteral("/FtpTmpC"));
    QCOMPARE(inC.size(), 1);
    QCOMPARE(prompts.messages.first(),
        QStringLiteral("Poll : ") + error + QLatin1Char(':') + m_app + QStringLiteral("/FtpTmpC/")
            + inC.first());
    QCOMPARE(pool.Transfers()->Count(), 0);
    QVERIFY(rec.eventsWithCode(FtpEventQueueChanged).isEmpty());
    QCOMPARE(pool.pollTimer()->Interval(), 500);
    tick(pool); // left in FtpTmpC, where no intake looks
    QCOMPARE(prompts.messages.size(), 1);
}

void tst_WorkerPool::workingFilesArePrivate()
{
    seedSite(QStringLiteral("Home"));
    ::umask(022);
    const QString waiting = queueFile(m_app, QStringLiteral("Home"), QStringLiteral("a.txt"));
    QVERIFY(!waiting.isEmpty());
    // Gives only the permission bits, and -1 when the path cannot be looked at, so a missing file
    // fails the comparison.
    const auto mode = [](const QString& path) {
        struct stat st { };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(waiting), 0600);
    QCOMPARE(mode(m_app + QStringLiteral("/FtpTmpB")), 0700);
    CWorkers pool;
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    tick(pool);
    const QStringList taken = filesIn(m_app + QStringLiteral("/FtpTmpC"));
    QCOMPARE(taken.size(), 1);
    QCOMPARE(mode(m_app + QStringLiteral("/FtpTmpC")), 0700);
    QCOMPARE(mode(m_app + QStringLiteral("/FtpTmpC/") + taken.first()), 0600);
}

// A record in FtpTmpC that no live engine holds goes back into the queue when
// an engine connects to its site; a live engine's records, its own and other
// sites' stay where they are.
void tst_WorkerPool::deadEnginesRecordsGoBack()
{
    seedSite(QStringLiteral("Home"));
    const QString dirB = m_app + QStringLiteral("/FtpTmpB");
    const QString dirC = m_app + QStringLiteral("/FtpTmpC");
    // Both pools run in one process, so the hold on a record must tell engines apart inside a
    // process and not just between processes.
    CWorkers live;
    live.setAppPath(m_app);
    live.Connect(QStringLiteral("Home"));
    queueFile(m_app, QStringLiteral("Home"), QStringLiteral("live.txt"));
    tick(live);
    QCOMPARE(live.Transfers()->Count(), 1);
    const QString livesRecord = live.Transfers()->Item(1)->Batch();

    // Moved by hand and held by nobody, unlike live.txt, which the first pool took in itself and
    // still holds.
    const QString orphan = takenByHand(m_app, QStringLiteral("Home"), QStringLiteral("dead.txt"));
    const QString otherSite = takenByHand(m_app, QStringLiteral("Home2"), QStringLiteral("c.txt"));
    QVERIFY(!orphan.isEmpty() && !otherSite.isEmpty());

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    tick(pool);
    QCOMPARE(
        rec.countLogs(QStringLiteral("Put back in the queue: dead.txt"), LogColour::Yellow), 1);
    // Counts by the start of the message, so a put-back of live.txt or c.txt would show here as a
    // second one.
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Put back")), 1);
    QVERIFY(!QFile::exists(orphan));
    // Back in the queue, and taken in by the next tick.
    tick(pool);
    QCOMPARE(pool.Transfers()->Count(), 1);
    QCOMPARE(pool.Transfers()->Item(1)->FileName(), QStringLiteral("dead.txt"));
    QVERIFY(QFile::exists(livesRecord));
    QVERIFY(QFile::exists(otherSite));
    QCOMPARE(live.Transfers()->Item(1)->Batch(), livesRecord);
    // The three are live.txt, Home2's c.txt and dead.txt, which the second tick took in again.
    QCOMPARE(filesIn(dirC).size(), 3);
    QVERIFY(filesIn(dirB).isEmpty());

    // A third engine finds every record held; the second, connecting again,
    // leaves its own alone.
    CWorkers third;
    EngineRecorder thirdRec(&third);
    third.setAppPath(m_app);
    third.Connect(QStringLiteral("Home"));
    for (int t = 0; t < 3; ++t)
        tick(third);
    // Ending worker 0 stops the pool, so the Connect after it is a fresh start that looks for
    // abandoned records again. The count of 1 below is still the put-back from before.
    pool.CloseWorker(0);
    pool.Connect(QStringLiteral("Home"));
    tick(pool);
    QCOMPARE(thirdRec.countLogsStarting(QStringLiteral("Put back")), 0);
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Put back")), 1);
    QCOMPARE(third.Transfers()->Count(), 0);
    QCOMPARE(filesIn(dirC).size(), 3);

    // A retired record is no longer held, and the lock file is the user's alone.
    struct stat st { };
    // lstat does not follow a link, so a link to a regular file would fail the next check.
    QCOMPARE(::lstat(QFile::encodeName(dirC + QStringLiteral("/.locks")).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

// The lock goes with the process that held it, however it ended.
void tst_WorkerPool::killedHolderHoldsNothing()
{
    seedSite(QStringLiteral("Home"));
    const QString record = takenByHand(m_app, QStringLiteral("Home"), QStringLiteral("a.txt"));
    QVERIFY(!record.isEmpty());
    struct stat st { };
    // The lock is held on the record's inode number, which the child needs. It is read before the
    // fork, as is the encoded folder name, so the child has no such work to do.
    QCOMPARE(::stat(QFile::encodeName(record).constData(), &st), 0);
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const QByteArray dirC = QFile::encodeName(m_app + QStringLiteral("/FtpTmpC"));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Only system calls here: a holder as the engine holds a record.
        InodeLocks locks;
        const int folder = ::open(dirC.constData(), O_PATH | O_DIRECTORY);
        // Both calls give 0 on success. The byte sent to the parent is 1 only when the lock file
        // was opened and the record is held.
        const char held = locks.open(folder, ".locks") == 0 && locks.hold(st.st_ino) == 0;
        if (::write(ready[1], &held, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    // The parent has closed its own writing end, so if the child dies before it writes, this read
    // returns 0 instead of waiting for ever.
    QCOMPARE(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    QVERIFY(held);
    {
        // The record is held by another process here, so this pool must leave it in place. The
        // scope ends the pool before the holder is killed, and a new engine makes the second
        // attempt.
        CWorkers pool;
        EngineRecorder rec(&pool);
        pool.setAppPath(m_app);
        pool.Connect(QStringLiteral("Home"));
        tick(pool);
        QVERIFY(QFile::exists(record));
        QCOMPARE(rec.countLogsStarting(QStringLiteral("Put back")), 0);
    }
    QCOMPARE(::kill(child, SIGKILL), 0);
    int status = 0;
    // kill only sends the signal. Waiting for the child makes sure that the process, and its lock
    // with it, is gone before the next pool looks.
    QCOMPARE(::waitpid(child, &status, 0), child);
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    tick(pool);
    QCOMPARE(rec.countLogs(QStringLiteral("Put back in the queue: a.txt"), LogColour::Yellow), 1);
    QVERIFY(!QFile::exists(record));
    tick(pool);
    QCOMPARE(pool.Transfers()->Count(), 1);
}

// A name the decoded path cannot reach again (not UTF-8) is passed over, and
// holds up no record behind it.
void tst_WorkerPool::nameThatIsNotUtf8IsPassedOver()
{
    seedSite(QStringLiteral("Home"));
    HostPromptsRecorder prompts;
    const QString bad = queueFile(m_app, QStringLiteral("Home"), QStringLiteral("bad.txt"));
    // The byte ff cannot occur in UTF-8. Home00 sorts before Home01, so the bad name comes ahead
    // of the good record and would block it if the intake stopped there.
    const QByteArray badName = QFile::encodeName(m_app) + "/FtpTmpB/Home00\xff_123456.Skelvo";
    // Uses the system call because a QString cannot carry that byte to the file system unchanged.
    QCOMPARE(::rename(QFile::encodeName(bad).constData(), badName.constData()), 0);
    queueFile(m_app, QStringLiteral("Home"), QStringLiteral("good.txt"), 1);

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    tick(pool);
    QCOMPARE(pool.Transfers()->Count(), 1);
    QCOMPARE(pool.Transfers()->Item(1)->FileName(), QStringLiteral("good.txt"));
    tick(pool);
    QCOMPARE(pool.Transfers()->Count(), 1);
    QVERIFY(prompts.messages.isEmpty());
    struct stat st { };
    QCOMPARE(::lstat(badName.constData(), &st), 0); // left where it is
}

void tst_WorkerPool::unusableLockFileMovesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << "link";
    QTest::newRow("folder") << "folder";
    // A hard link is itself a regular file, so a check of the file type alone does not catch it.
    QTest::newRow("second name of a file") << "hard link";
    QTest::newRow("pipe") << "pipe";
}

// Without a usable lock file the pool can neither take a record nor tell whether one is abandoned.
// The waiting file and the orphan must both stay put, and the file behind a link must not be
// altered.
void tst_WorkerPool::unusableLockFileMovesNothing()
{
    QFETCH(QString, kind);
    seedSite(QStringLiteral("Home"));
    const QString dirC = m_app + QStringLiteral("/FtpTmpC");
    QVERIFY(QDir().mkpath(dirC));
    const QString locks = dirC + QStringLiteral("/.locks");
    const QString elsewhere
        = m_env->folder(QStringLiteral("elsewhere")) + QStringLiteral("/theirs");
    QFile theirs(elsewhere);
    QVERIFY(theirs.open(QIODevice::WriteOnly) && theirs.write("theirs") == 6);
    theirs.close();
    // Others may read this file, mode 0604. If the engine set its private mode 0600 through either
    // kind of link, that bit would be gone in the last check.
    QVERIFY(QFile::setPermissions(
        elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, locks));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(locks));
    else if (kind == QLatin1String("hard link"))
        QCOMPARE(
            ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(locks).constData()),
            0);
    else
        QCOMPARE(::mkfifo(QFile::encodeName(locks).constData(), 0600), 0);
    const QString waiting = queueFile(m_app, QStringLiteral("Home"), QStringLiteral("a.txt"));
    const QString orphan = takenByHand(m_app, QStringLiteral("Home"), QStringLiteral("b.txt"));

    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    for (int t = 0; t < 3; ++t)
        tick(pool);
    QVERIFY(QFile::exists(waiting));
    QVERIFY(QFile::exists(orphan));
    QCOMPARE(pool.Transfers()->Count(), 0);
    // Three ticks give one message, so the fault is not logged again on each poll. The system's
    // reason follows the last colon and is left open here.
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Queue: no transfer is taken, its lock cannot "
                                                  "be had: ")
                     + locks + QStringLiteral(" : "),
                 LogColour::Red),
        1);
    QCOMPARE(rec.countLogsStarting(QStringLiteral("Put back")), 0);
    // Qt reports the current user's rights as well as the owner's, so the expected set has two
    // more flags than were set above.
    QCOMPARE(QFile::permissions(elsewhere),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ReadOther);
}

// A queue file that must come from the disk lets the others go first.
void tst_WorkerPool::recordOnTheDiskWaitsWhileOthersGo()
{
    seedSite(QStringLiteral("Home"));
    const QString first = queueFile(m_app, QStringLiteral("Home"), QStringLiteral("a.txt"), 1);
    queueFile(m_app, QStringLiteral("Home"), QStringLiteral("b.txt"), 2);
    const int fd = ::open(QFile::encodeName(first).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // Pages not yet written to the disk cannot be dropped from the cache, so the file is flushed
    // before the request to drop it. A length of 0 in that request means up to the end of the
    // file.
    QCOMPARE(::fsync(fd), 0);
    QCOMPARE(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    // Looked at without reading it in.
    void* map = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
    QVERIFY(map != MAP_FAILED);
    unsigned char resident = 0;
    // mincore reports on the mapped page without touching it. Reading the file to find out would
    // load it again.
    QCOMPARE(::mincore(map, 1, &resident), 0);
    ::munmap(map, 1);
    ::close(fd);
    // The low bit says the page is in memory. A file system that lives in memory cannot drop it,
    // and then there is nothing to test.
    if (resident & 1)
        QSKIP("this file system keeps the file in memory");

    CWorkers pool;
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    tick(pool);
    QCOMPARE(pool.Transfers()->Count(), 1);
    // A read from the cache alone starts reading the file in, which a fast
    // disk finishes at once.
    if (pool.Transfers()->Item(1)->FileName() == QLatin1String("a.txt"))
        QSKIP("the disk brought the file in at once");
    QCOMPARE(pool.Transfers()->Item(1)->FileName(), QStringLiteral("b.txt"));
    // Within a few ticks it is read, from the cache or, at last, from the disk.
    for (int t = 0; t < 6 && pool.Transfers()->Count() < 2; ++t)
        tick(pool);
    // a.txt must not be put off for ever: six more ticks at most have to bring it in.
    QCOMPARE(pool.Transfers()->Count(), 2);
}

// Worker 0 comes on top of the limit, as a worker is added while Count is not above MaxWorkers.
// With a limit of 3, tick 0 makes 2 workers, tick 11 makes 3 and tick 22 makes 4. At tick 33, 4 is
// above 3 and growth stops.
void tst_WorkerPool::growthRule()
{
    seedSite(QStringLiteral("Home"), QStringLiteral("3"));
    CWorkers pool;
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    QCOMPARE(pool.Count(), 1);
    QCOMPARE(pool.MaxWorkers(), 3); // from the site's settings, through worker 0
    CTransfer waiting;
    waiting.setSiteKey(QStringLiteral("Home"));
    waiting.setRemotePath(QStringLiteral("/pub"));
    waiting.setFileName(QStringLiteral("x"));
    // The sockets never finish connecting, so this record stays in the list and keeps asking for
    // more workers.
    pool.AddTransfer(&waiting);

    QList<int> grewAt;
    // Forty ticks go past tick 33, where a further worker would appear if the limit did not hold.
    for (int t = 0; t < 40; ++t) {
        const int before = pool.Count();
        tick(pool);
        if (pool.Count() != before)
            grewAt.append(t);
    }
    QCOMPARE(grewAt, QList<int>({ 0, 11, 22 }));
    QCOMPARE(pool.Count(), 4);
    for (qint16 i = 0; i < 4; ++i)
        QVERIFY(pool.Worker(i));
    QVERIFY(!pool.Worker(4));

    // An empty list resets the countdown: the next record adds a worker at once
    // when there is room.
    pool.setMaxWorkers(4);
    pool.Transfers()->Remove(1);
    tick(pool);
    pool.AddTransfer(&waiting);
    tick(pool);
    QCOMPARE(pool.Count(), 5);
}

// A limit lowered while the pool runs must reach the workers that already exist, as text in their
// parameter slot. It closes none of them; it only prevents new ones.
void tst_WorkerPool::maxWorkersReachesEveryWorker()
{
    seedSite(QStringLiteral("Home"), QStringLiteral("6"));
    CWorkers pool;
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    CTransfer waiting;
    waiting.setSiteKey(QStringLiteral("Home"));
    pool.AddTransfer(&waiting);
    tick(pool);
    QCOMPARE(pool.Count(), 2);
    pool.setMaxWorkers(1);
    QCOMPARE(pool.Worker(0)->Param(SlotMaxWorkers), QStringLiteral("1"));
    QCOMPARE(pool.Worker(1)->Param(SlotMaxWorkers), QStringLiteral("1"));
    // Longer than two of the 11-tick waits between workers, so a late growth would show.
    for (int t = 0; t < 30; ++t)
        tick(pool);
    QCOMPARE(pool.Count(), 2); // Count 2 is above 1: no growth
}

// Worker gives null for an index below 0 or above the last worker. Calls addressed to such an
// index do nothing, and neither does setting a slot that does not exist.
void tst_WorkerPool::workerIndexBounds()
{
    seedSite(QStringLiteral("Home"));
    CWorkers pool;
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    QVERIFY(pool.Worker(0));
    QVERIFY(!pool.Worker(-1));
    QVERIFY(!pool.Worker(7));
    QVERIFY(!pool.Worker(300));
    pool.SetParameter(44, QStringLiteral("1"), 7); // nothing, no crash
    pool.AddCommand(29, QString(), -3);
    pool.CloseWorker(9);
    pool.SetParameter(150, QStringLiteral("x"), 0); // no slot 150
    QVERIFY(pool.Worker(0)->Param(150).isEmpty());
    QCOMPARE(pool.Count(), 1);
}

void tst_WorkerPool::endedWorkerIsDeletedLater()
{
    seedSite(QStringLiteral("Home"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    CTransfer waiting;
    waiting.setSiteKey(QStringLiteral("Home"));
    pool.AddTransfer(&waiting);
    tick(pool);
    // Turns null when the worker is deleted, which lets the test tell removal from the pool apart
    // from deletion.
    QPointer<CWorker> w1 = pool.Worker(1);
    QVERIFY(w1);
    pool.CloseWorker(1);
    QCOMPARE(rec.closed, QList<qint16>({ 1 }));
    QCOMPARE(rec.eventsWithCode(FtpEventWorkerClosing).size(), 1);
    QVERIFY(!pool.Worker(1));
    // The pool forgets the worker at once, while the object itself lives until its deferred
    // deletion is handled.
    QCOMPARE(pool.Count(), 1);
    QVERIFY(w1); // still alive: it ended inside its own call
    QVERIFY(w1->isShutDown());
    w1->ShutdownWorker(); // a second end is not reported again
    QCOMPARE(rec.closed.size(), 1);
    // No event loop runs in the test, so deferred deletions are carried out only when asked for
    // like this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w1);
}

void tst_WorkerPool::worker0EndStopsThePool()
{
    seedSite(QStringLiteral("Home"));
    CWorkers pool;
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    CTransfer waiting;
    waiting.setSiteKey(QStringLiteral("Home"));
    pool.AddTransfer(&waiting);
    tick(pool);
    QVERIFY(pool.Worker(1));
    pool.CloseWorker(0);
    // An interval of 0 means the poll is stopped.
    QCOMPARE(pool.pollTimer()->Interval(), 0);
    // Worker 1 has no site key of its own. It knows the site only through the parameter slot,
    // which keeps its value after worker 0 has ended.
    QVERIFY(pool.Worker(1)->ownSiteKey().isEmpty());
    QCOMPARE(pool.Worker(1)->Param(SlotSiteKey), QStringLiteral("Home"));
    // A new Connect starts again with its own site (one with a host: a
    // connection that fails at once would leave the poll stopped).
    seedSite(QStringLiteral("Work"));
    pool.Connect(QStringLiteral("Work"));
    QCOMPARE(pool.SiteKey(), QStringLiteral("Work"));
    QCOMPARE(pool.QueuePrefix(), QStringLiteral("Work"));
    QCOMPARE(pool.pollTimer()->Interval(), 500);
}

// While worker 0 is running, a Connect to another site does not switch the pool or add a worker.
void tst_WorkerPool::secondConnectKeepsTheSite()
{
    seedSite(QStringLiteral("Home"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_app);
    pool.Connect(QStringLiteral("Home"));
    pool.Connect(QStringLiteral("Elsewhere"));
    QCOMPARE(pool.SiteKey(), QStringLiteral("Home"));
    QCOMPARE(pool.Count(), 1);
    const QString version = QStringLiteral("Skelvo Version %1.%2.%3\r\n")
                                .arg(kSkelvoVersionMajor)
                                .arg(kSkelvoVersionMinor)
                                .arg(kSkelvoVersionRevision);
    // Logged once for each Connect, so the second call did run even though its site was not taken.
    QCOMPARE(rec.countLogs(version, LogColour::Black), 2);
}

// Free stops timers and closes sockets without reporting anything, unlike CloseWorker, which
// announces the end of each worker it closes. The recorder outlives the pool, so it would also
// catch a late message from the destructor or a deferred deletion.
void tst_WorkerPool::teardownIsSilent()
{
    seedSite(QStringLiteral("Home"));
    auto pool = std::make_unique<CWorkers>();
    EngineRecorder rec(pool.get());
    pool->setAppPath(m_app);
    pool->Connect(QStringLiteral("Home"));
    CTransfer waiting;
    waiting.setSiteKey(QStringLiteral("Home"));
    pool->AddTransfer(&waiting);
    tick(*pool);
    QCOMPARE(pool->Count(), 2);
    QPointer<CWorker> w0 = pool->Worker(0);
    QPointer<CWorker> w1 = pool->Worker(1);
    // Connecting and growing have already logged and raised events, so the checks compare against
    // these counts and not against zero.
    const qsizetype logsBefore = rec.logs.size();
    const qsizetype eventsBefore = rec.events.size();
    pool->Free();
    // Holds if the worker is already gone, has no queue timer or has it stopped. Free may leave
    // the objects themselves for later deletion.
    QVERIFY(!w0 || !w0->queueTimer() || w0->queueTimer()->Interval() == 0);
    QVERIFY(!w1 || w1->timeoutTimer()->Interval() == 0);
    for (const auto& s : m_sockets)
        QVERIFY(!s || s->State() == SckClosed);
    pool->Free(); // once is enough
    pool.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w0 && !w1);
    QCOMPARE(rec.logs.size(), logsBefore);
    QCOMPARE(rec.events.size(), eventsBefore);
    QVERIFY(rec.closed.isEmpty());
}

// Creates an application object without a display, which timers and posted events need. The
// include after it brings in the meta-object code, required because the Q_OBJECT class is declared
// in a source file.
QTEST_GUILESS_MAIN(tst_WorkerPool)
#include "tst_workerpool.moc"
