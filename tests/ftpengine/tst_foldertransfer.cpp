// Folder transfers: a remote tree mirrored through the queue by a pool of
// transfer workers, a listing whose names try to leave the target folder,
// and a folder the server will not list.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

#include "ftpengine/CTransfer.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftpengine/WorkerRig.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {
constexpr int kWaitMs = 30000;

// Everything below the folder, as paths inside it, sorted.
QStringList treeOf(const QString& folder)
{
    QStringList made;
    // The Hidden flag brings in names that start with a dot, and folders are entries of their own.
    // The folder must come without a trailing slash: size() + 1 cuts it and the slash after it, so
    // tree/a.txt is left of downloads/tree/a.txt.
    QDirIterator all(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (all.hasNext())
        made.append(all.next().mid(folder.size() + 1));
    made.sort();
    return made;
}

// A queue folder that does not exist gives an empty list, just like an empty one.
QStringList queueFiles(const QString& app, const char* folder)
{
    return QDir(app + QLatin1Char('/') + QLatin1String(folder))
        .entryList({ QStringLiteral("*.Skelvo") }, QDir::Files);
}

// Seed 1 starts 1, 132, 12, as (2 * 131 + 1) % 251 = 12. The sequence repeats after 251 bytes,
// which does not divide block sizes that are powers of two, so a block in the wrong place shows.
QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed) % 251);
    return bytes;
}
} // namespace

// The tests with a server write one queue entry whose file name is *, connect a pool and wait on
// the recorder while each folder's listing turns into further entries. The entry has to be written
// before Connect(). hostileNamesStayInside() instead scripts both connections of a single worker,
// because names with a slash in them cannot exist on a real server's disk.
class tst_FolderTransfer : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and data row. The pool is a local of the test, so it is gone before
    // cleanup() drops the environment that holds its folders.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void poolMirrorsTree();
    void hostileNamesStayInside();
    void namesWithNumbersAndBlanksStayWhole();
    void unlistedFolderIsNoCopy_data();
    void unlistedFolderIsNoCopy();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_FolderTransfer::poolMirrorsTree()
{
    const QString app = m_env->folder(QStringLiteral("home"));
    const QString local = m_env->folder(QStringLiteral("downloads"));
    QDir().mkpath(app + QStringLiteral("/FtpCache"));
    FtpServerFixture server;
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    const QString tree = server.root() + QStringLiteral("/pub/tree");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub/deeper")));
    QMap<QString, QByteArray> files;
    files.insert(QStringLiteral("one.bin"), pattern(70000, 1));
    // The sizes cover edges: no bytes at all, a few, and 8193, one more than 8192. The seeds
    // differ, so a file saved under another's name fails.
    files.insert(QStringLiteral("two.bin"), pattern(8193, 2));
    files.insert(QStringLiteral("empty.bin"), QByteArray());
    files.insert(QStringLiteral("sub/three.bin"), pattern(300000, 3));
    files.insert(QStringLiteral("sub/four.bin"), pattern(12, 4));
    files.insert(QStringLiteral("sub/deeper/five.bin"), pattern(5000, 5));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(writeFile(tree + QLatin1Char('/') + it.key(), it.value()));
    QVERIFY(QFile::link(QStringLiteral("one.bin"), tree + QStringLiteral("/link.bin")));
    QVERIFY2(server.start(), qPrintable(server.errorText()));

    // Seeded after start(), because the site needs the server's port.
    SeedEngineSite(
        QStringLiteral("Local"), server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    // Stored before Connect(), to allow extra workers; the check at the end of the test relies on
    // more than one being busy.
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Local")),
        QStringLiteral("43Maximum Workers"), QStringLiteral("3"), false);
    CTransfer t;
    t.setSiteKey(QStringLiteral("Local"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(QStringLiteral("/pub/tree"));
    t.setFileName(QStringLiteral("*"));
    t.setFilePath(local + QStringLiteral("/tree"));
    QVERIFY(!platform::WriteQueueFile(app, t, 1).isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    pool.Connect(QStringLiteral("Local"));

    // Three folders and six files; the link gives nothing.
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 9, kWaitMs);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = local + QStringLiteral("/tree/") + it.key();
        // Checked apart from the bytes, since empty.bin has none to compare.
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY2(readFile(path) == it.value(), qPrintable(path));
    }
    QVERIFY(!QFileInfo::exists(local + QStringLiteral("/tree/link.bin")));
    // The full list is compared, so an extra entry fails the test as much as a missing one.
    QCOMPARE(treeOf(local),
        QStringList({ "tree", "tree/empty.bin", "tree/one.bin", "tree/sub", "tree/sub/deeper",
            "tree/sub/deeper/five.bin", "tree/sub/four.bin", "tree/sub/three.bin",
            "tree/two.bin" }));
    // More than one worker took files off the queue.
    QSet<int> workers;
    for (const auto& e : rec.events)
        if (e.code == FtpEventQueueChanged)
            workers.insert(e.worker);
    QVERIFY2(workers.size() > 1, "one worker did all the work");
}

// The listing names a year, a time or blanks inside, before or after: each
// file is listed and downloaded under its whole name.
void tst_FolderTransfer::namesWithNumbersAndBlanksStayWhole()
{
    const QString app = m_env->folder(QStringLiteral("home"));
    const QString local = m_env->folder(QStringLiteral("downloads"));
    QDir().mkpath(app + QStringLiteral("/FtpCache"));
    FtpServerFixture server;
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    const QString tree = server.root() + QStringLiteral("/pub/odd");
    QVERIFY(QDir().mkpath(tree));
    // A listing separates its columns by blanks and puts a year or a time just before the name. A
    // parser that took the last such match would cut "Report 2021 final.bin" down to "final.bin".
    const QStringList names { QStringLiteral("Report 2021 final.bin"),
        QStringLiteral("meeting 10:30 notes.bin"), QStringLiteral(" leading blank.bin"),
        QStringLiteral("double  blank.bin"), QStringLiteral("trailing blank.bin ") };
    // Size and seed both change with i, so a file saved under another's name cannot compare equal.
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY(writeFile(tree + QLatin1Char('/') + names[i], pattern(1000 + i, int(i))));
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SeedEngineSite(
        QStringLiteral("Local"), server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Local")),
        QStringLiteral("43Maximum Workers"), QStringLiteral("0"), false);
    CTransfer t;
    t.setSiteKey(QStringLiteral("Local"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(QStringLiteral("/pub/odd"));
    t.setFileName(QStringLiteral("*"));
    t.setFilePath(local + QStringLiteral("/odd"));
    QVERIFY(!platform::WriteQueueFile(app, t, 1).isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    pool.Connect(QStringLiteral("Local"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), 1 + int(names.size()), kWaitMs);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The local name is cleaned (":" becomes "_"); the blanks stay.
        const QString path = local + QStringLiteral("/odd/") + CleanFileName(names[i]);
        // The path for the second name ends in "meeting 10_30 notes.bin".
        QVERIFY2(readFile(path) == pattern(1000 + i, int(i)), qPrintable(path));
    }
    // The count shows that no further file was made under a shortened name.
    QCOMPARE(QDir(local + QStringLiteral("/odd")).entryList(QDir::Files | QDir::Hidden).size(),
        names.size());
}

void tst_FolderTransfer::unlistedFolderIsNoCopy_data()
{
    QTest::addColumn<FtpServerFixture::Kind>("kind");
    QTest::addColumn<bool>("itself"); // the folder dragged, else the tree holding it
    for (const auto kind : { FtpServerFixture::Pyftpdlib, FtpServerFixture::PureFtpd }) {
        const char* server = kind == FtpServerFixture::Pyftpdlib ? "pyftpdlib" : "pure-ftpd";
        QTest::addRow("%s, met inside a dragged folder", server) << kind << false;
        QTest::addRow("%s, dragged itself", server) << kind << true;
    }
}

// A mode-000 folder, served as a user the mode refuses: it is tried as a
// file, and then one red line says that its content was not copied. No
// local folder or file is made for it; the rest of the tree comes down.
void tst_FolderTransfer::unlistedFolderIsNoCopy()
{
    QFETCH(FtpServerFixture::Kind, kind);
    QFETCH(bool, itself);
    // Asked before the fixture is built; a reason that is not empty skips the row instead of
    // failing it.
    if (const QString why = FtpServerFixture::unavailable(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString app = m_env->folder(QStringLiteral("home"));
    const QString local = m_env->folder(QStringLiteral("downloads"));
    FtpServerFixture server(kind);
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    // Root can read a mode 000 folder regardless, so the server has to run as a user whom the mode
    // stops.
    server.setServeAsNobody(true);
    const QString tree = server.root() + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/noread/inner")));
    QVERIFY(writeFile(tree + QStringLiteral("/a.txt"), "a\n"));
    QVERIFY(writeFile(tree + QStringLiteral("/noread/b.txt"), "b\n"));
    // Done once the folder has its content, because an ordinary user can no longer enter it at
    // mode 0. The end of the test gives the mode back, without which such a user could not empty
    // the folder.
    QCOMPARE(::chmod(QFile::encodeName(tree + QStringLiteral("/noread")).constData(), 0), 0);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SeedEngineSite(
        QStringLiteral("Local"), server.port(), QStringLiteral("anna"), QStringLiteral("s3cret"));
    CTransfer t;
    t.setSiteKey(QStringLiteral("Local"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(itself ? QStringLiteral("/tree/noread") : QStringLiteral("/tree"));
    t.setFileName(QStringLiteral("*"));
    t.setFilePath(local + (itself ? QStringLiteral("/noread") : QStringLiteral("/tree")));
    QVERIFY(!platform::WriteQueueFile(app, t, 1).isEmpty());
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(app);
    pool.Connect(QStringLiteral("Local"));

    const QString failed = QStringLiteral("Transfer failed: ");
    // The expected text stops after the reply code, since the wording that follows may differ
    // between servers.
    const QString line = failed
        + QStringLiteral("/tree/noread : the folder could not be listed, its content was not "
                         "copied : 550 ");
    // The red line can come while other entries are still in work, so the test goes on to wait
    // until both queue folders are empty. The count of failures further down is taken only after
    // that.
    QTRY_VERIFY_WITH_TIMEOUT(rec.countLogsStarting(line, LogColour::Red) == 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        queueFiles(app, "FtpTmpB").isEmpty() && queueFiles(app, "FtpTmpC").isEmpty(), kWaitMs);
    // The refused folder completes too: tree, noread and a.txt make three, while noread alone
    // makes one.
    QTRY_COMPARE_WITH_TIMEOUT(rec.completed.size(), itself ? 1 : 3, kWaitMs);
    QCOMPARE(treeOf(local), itself ? QStringList() : QStringList({ "tree", "tree/a.txt" }));
    if (!itself)
        QCOMPARE(readFile(local + QStringLiteral("/tree/a.txt")), "a\n");
    // The one line, with the server's refusal of the folder and of the file.
    QCOMPARE(rec.countLogsStarting(failed, LogColour::Red), 1);
    QString shown;
    for (const auto& l : rec.logs)
        if (l.text.startsWith(line))
            shown = l.text;
    // The refusal of the listing belongs to the expected beginning. The refusal of the attempt as
    // a file follows after a semicolon, so this second 550 must occur once.
    QVERIFY2(shown.count(QStringLiteral(" ; 550 ")) == 1, qPrintable(shown));
    ::chmod(QFile::encodeName(tree + QStringLiteral("/noread")).constData(), 0755);
}

// Feeds a worker a listing of awkward names, then reads back the entries it queued and works out
// where each would be saved.
void tst_FolderTransfer::hostileNamesStayInside()
{
    const QString app = m_env->folder(QStringLiteral("home"));
    // One level below downloads, so that a name climbing out by one step would land in a folder
    // this test looks into.
    const QString target = m_env->folder(QStringLiteral("downloads")) + QStringLiteral("/in");
    QVERIFY(QDir().mkpath(target));
    CTransfer parent;
    parent.setSiteKey(QStringLiteral("Home"));
    parent.setTransferType(QStringLiteral("download"));
    parent.setRemotePath(QStringLiteral("/pub"));
    parent.setFileName(QStringLiteral("*"));
    parent.setFilePath(target);
    const QString parentFile = platform::WriteQueueFile(app, parent, 1);
    QVERIFY(!parentFile.isEmpty());

    WorkerRig w(1, app);
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    // A folder's listing, from inside it, and what its transfer set up.
    w->ftpCmd(CmdList, QString());
    w->setParamSlot(SlotFilePath, target);
    w->setParamSlot(SlotSiteKey, QStringLiteral("Home"));
    w->setParamSlot(SlotTransferType, QStringLiteral("download"));
    // Names the parent's queue entry, the path that must be reported as completed once the listing
    // is worked through.
    w->setParamSlot(SlotBatch, parentFile);
    w->setParamSlot(SlotRemotePath, QStringLiteral("/pub"));
    w->setParamSlot(SlotFolderTransfer, QStringLiteral("1"));
    // Nine lines give six children. The entries . and .. are dropped, also when .. is listed as a
    // file. Of a name with slashes the last part is kept, so a/../../x becomes x and
    // ../../etc/passwd becomes passwd. Backslashes and colons become underscores, and ... stays as
    // an ordinary name.
    w.ws20List->acceptConnect()
        .reply("drwxr-xr-x 2 u g 4096 Mar 15 2004 .\r\n"
               "drwxr-xr-x 2 u g 4096 Mar 15 2004 ..\r\n"
               "drwxr-xr-x 2 u g 4096 Mar 15 2004 a/../../x\r\n"
               "-rw-r--r-- 1 u g 12 Jan 02 2003 ..\r\n"
               "-rw-r--r-- 1 u g 12 Jan 02 2003 ../../etc/passwd\r\n"
               "drwxr-xr-x 2 u g 4096 Mar 15 2004 q\\..\\..\\r\r\n"
               "drwxr-xr-x 2 u g 4096 Mar 15 2004 c:d\r\n"
               "drwxr-xr-x 2 u g 4096 Mar 15 2004 ...\r\n"
               "-rw-r--r-- 1 u g 12 Jan 02 2003 plain.txt\r\n")
        .peerClose(5);
    // The last two numbers of the 227 reply form the port: 19 * 256 + 137 = 5001.
    w.ws21->expect("TYPE A")
        .reply("200 ok\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("LIST")
        .reply("150 here\r\n226 done\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.rec.completed.size(), 1, kWaitMs);
    QCOMPARE(w.rec.completed.first(), parentFile);

    QStringList children;
    QDirIterator queued(app + QStringLiteral("/FtpTmpB"), { QStringLiteral("*.Skelvo") });
    while (queued.hasNext()) {
        CTransfer child;
        QString error;
        QVERIFY2(platform::ReadQueueFile(queued.next(), child, &error), qPrintable(error));
        // A folder entry has * as its name and its path is already the folder; a file entry gets
        // its cleaned name added. cleanPath() resolves .. parts, so a path that climbs out cannot
        // pass by merely starting with the target.
        const QString where = QDir::cleanPath(child.FilePath()
            + (child.FileName() == QLatin1String("*")
                    ? QString()
                    : QLatin1Char('/') + CleanFileName(child.FileName())));
        // The slash matters: without it a neighbour such as in2 would pass, and so would the
        // target itself.
        QVERIFY2(where.startsWith(target + QLatin1Char('/')), qPrintable(where));
        children.append(where.mid(target.size() + 1));
    }
    // The iterator promises no order, so the names are sorted before the comparison.
    children.sort();
    QCOMPARE(children, QStringList({ "...", "c_d", "passwd", "plain.txt", "q_.._.._r", "x" }));
    // Nothing is made ahead of a folder's own listing, and nothing outside the target.
    QCOMPARE(treeOf(target), QStringList());
    QCOMPARE(
        QDir(target + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList({ "in" }));
}

// Gives the tests an event loop without a display. The moc output is included after it because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_FolderTransfer)
#include "tst_foldertransfer.moc"
