// Property bag byte form, transfer records and queue files.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/NativeName.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/PropertyBag.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/propertybag/TransferRecord.h"
#include "tests/support/TestEnvironment.h"

using platform::PropertyBag;

namespace {

// Any object with the nine record properties will do.
class Record : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileLength MEMBER FileLength)
    Q_PROPERTY(QString TransferType MEMBER TransferType)
    Q_PROPERTY(QString RemotePath MEMBER RemotePath)
    Q_PROPERTY(QString FilePath MEMBER FilePath)
    Q_PROPERTY(QString FileDate MEMBER FileDate)
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(QString FXP MEMBER FXP)
    Q_PROPERTY(QString SiteKey MEMBER SiteKey)
    Q_PROPERTY(QString Batch MEMBER Batch)
public:
    // MEMBER makes each of these strings both readable and writable by property name, which is how
    // the record functions reach them and how the round-trip test compares two records.
    QString FileLength, TransferType, RemotePath, FilePath, FileDate, FileName, FXP, SiteKey, Batch;
};

// Fills seven of the nine strings and leaves FXP and Batch empty; transferRecordRoundTrip counts
// on exactly that number. The file name holds letters outside ASCII and the site key a backslash,
// so both have to survive every trip through bytes and files.
void fillSample(Record& r)
{
    r.FileLength = QStringLiteral("1000000");
    r.TransferType = QStringLiteral("download");
    r.RemotePath = QStringLiteral("/pub/incoming");
    r.FilePath = QStringLiteral("/home/anna/Downloads");
    r.FileDate = QStringLiteral("Mar  3 2024");
    r.FileName = QStringLiteral("notes \u00e9t\u00e9.txt");
    r.SiteKey = QStringLiteral("Work\\Home");
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// builds the rows for the slot of the same name without the ending, which then runs once for each
// row.
class tst_PropertyBag : public QObject {
    Q_OBJECT
private slots:
    void roundTripAndDefaults();
    void contentsAreEvenLength();
    void rejectsDamagedBytes_data();
    void rejectsDamagedBytes();
    void transferRecordRoundTrip();
    void missingPropertyReadsEmpty();
    void queueFileLayout();
    void queueFileNames_data();
    void queueFileNames();
    void queueFileNameRule_data();
    void queueFileNameRule();
    void readFromThePageCacheAlone();
    void damagedQueueFile_data();
    void damagedQueueFile();
    void retiredQueueFileLeavesTheQueue_data();
    void retiredQueueFileLeavesTheQueue();
    void queueSurvivesAKillAtAnyPoint();
};

void tst_PropertyBag::roundTripAndDefaults()
{
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("Name"), QStringLiteral("value \u263a"));
    // A null string written with a null default equals that default, so nothing is stored. The
    // next line does the same with "x" against "x", which leaves only Name and Blob to be counted.
    bag.WriteProperty(QStringLiteral("Empty"), QString(), QString());
    bag.WriteProperty(QStringLiteral("Same"), QStringLiteral("x"), QStringLiteral("x"));
    // The length is given because the data starts with a zero byte: taken as a C string it would
    // be empty.
    bag.WriteProperty(QStringLiteral("Blob"), QByteArray("\0\1\2", 3));
    QCOMPARE(bag.count(), 2); // values equal to their default are not stored

    PropertyBag back;
    QVERIFY(back.setContents(bag.Contents()));
    // The property was written as "Name" and is asked for as "name", so this also pins down that
    // lookup ignores case.
    QCOMPARE(back.ReadProperty(QStringLiteral("name")).toString(), QStringLiteral("value \u263a"));
    QCOMPARE(back.ReadProperty(QStringLiteral("Blob")).toByteArray(), QByteArray("\0\1\2", 3));
    // Since "Same" was never stored, the reader gets the default passed here and not the "x" it
    // was written with. Writer and reader must therefore agree on defaults.
    QCOMPARE(back.ReadProperty(QStringLiteral("Same"), QStringLiteral("dflt")).toString(),
        QStringLiteral("dflt"));
}

void tst_PropertyBag::contentsAreEvenLength()
{
    // Lengths 0 to 5 take in odd and even values, so a byte form that left out its padding would
    // show an odd size for some of them. Reading back proves that the padding does not become part
    // of the value.
    for (int n = 0; n < 6; ++n) {
        PropertyBag bag;
        bag.WriteProperty(QStringLiteral("P"), QString(n, QLatin1Char('a')));
        const QByteArray bytes = bag.Contents();
        QCOMPARE(bytes.size() % 2, 0);
        PropertyBag back;
        QVERIFY2(back.setContents(bytes), qPrintable(QString::number(n)));
        QCOMPARE(back.ReadProperty(QStringLiteral("P")).toString(), QString(n, QLatin1Char('a')));
    }
}

void tst_PropertyBag::rejectsDamagedBytes_data()
{
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("FileName"), QStringLiteral("a.txt"));
    bag.WriteProperty(QStringLiteral("RemotePath"), QStringLiteral("/pub"));
    // The damaged rows are cut from or patched into this valid form. The offsets they use are
    // those of the format: the magic in bytes 0 to 3, the property count in bytes 8 to 11 and the
    // length of the first name in bytes 12 to 15.
    const QByteArray good = bag.Contents();

    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("magic only") << good.left(4);
    QTest::newRow("wrong magic") << QByteArray("XXXX") + good.mid(4);
    // The first name's length ends at byte 15, so a cut at 20 leaves at most four bytes for a name
    // of eight or more.
    QTest::newRow("cut in a name") << good.left(20);
    QTest::newRow("cut in the last value") << good.left(good.size() - 4);
    QByteArray hugeCount = good;
    // Low byte first, ff ff ff 7f is 2147483647, the largest positive 32-bit count. The reader
    // must refuse it instead of looping or reserving memory for that many properties.
    hugeCount[8] = char(0xff);
    hugeCount[9] = char(0xff);
    hugeCount[10] = char(0xff);
    hugeCount[11] = char(0x7f);
    QTest::newRow("count beyond the data") << hugeCount;
    QByteArray hugeName = good;
    // Four ff bytes are 4294967295 unsigned or -1 signed, so a length check has to hold under
    // either reading.
    hugeName[12] = char(0xff);
    hugeName[13] = char(0xff);
    hugeName[14] = char(0xff);
    hugeName[15] = char(0xff);
    QTest::newRow("name length beyond the data") << hugeName;
    // Two extra bytes keep the size even, so parity cannot give them away; the reader has to
    // notice that data is left after the last property.
    QTest::newRow("trailing garbage") << good + QByteArray("zz");
}

void tst_PropertyBag::rejectsDamagedBytes()
{
    QFETCH(QByteArray, bytes);
    PropertyBag bag;
    // The bag is filled before the failing load, so that the last check can show that setContents
    // leaves the old contents in place when it returns false.
    bag.WriteProperty(QStringLiteral("Kept"), QStringLiteral("yes"));
    QString error;
    // Detached copy: ASan would catch a read past its end.
    const QByteArray exact(bytes.constData(), bytes.size());
    QVERIFY(!bag.setContents(exact, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(bag.ReadProperty(QStringLiteral("Kept")).toString(), QStringLiteral("yes"));
}

void tst_PropertyBag::transferRecordRoundTrip()
{
    Record r;
    fillSample(r);
    const QByteArray bytes = platform::TransferContainerBytes(r);
    QCOMPARE(bytes.size() % 2, 0);

    // The container holds the record under "Transfer", its properties in order.
    PropertyBag container;
    QVERIFY(container.setContents(bytes));
    PropertyBag inner;
    QVERIFY(inner.setContents(container.ReadProperty(QStringLiteral("Transfer")).toByteArray()));
    QCOMPARE(inner.count(), 7); // FXP and Batch are empty: not stored
    const QByteArray innerBytes = container.ReadProperty(QStringLiteral("Transfer")).toByteArray();
    // Names lie in the bytes as plain text, so their offsets give the order in which the
    // properties were stored.
    QVERIFY(innerBytes.indexOf("FileName") < innerBytes.indexOf("FilePath"));
    QVERIFY(innerBytes.indexOf("FileLength") < innerBytes.indexOf("SiteKey"));

    Record back;
    // Batch is empty in the source and thus absent from the bytes. Starting from "stale" shows
    // that the reader clears a property it does not find and does not merely skip it.
    back.Batch = QStringLiteral("stale");
    QString error;
    QVERIFY2(platform::ReadTransferContainer(bytes, back, &error), qPrintable(error));
    // Goes through the shared list of names, so a property added to that list is compared here as
    // well. Record needs a property of the same name for the comparison to mean anything.
    for (const QString& name : platform::kTransferPropertyNames)
        QCOMPARE(back.property(name.toLatin1()).toString(), r.property(name.toLatin1()).toString());
}

void tst_PropertyBag::missingPropertyReadsEmpty()
{
    PropertyBag inner;
    inner.WriteProperty(QStringLiteral("FileName"), QStringLiteral("a.bin"));
    PropertyBag container;
    container.WriteProperty(QStringLiteral("Transfer"), inner.Contents());

    Record back;
    // The target starts with all sample values set, so the empty RemotePath and SiteKey below can
    // only come from the reader having reset them.
    fillSample(back);
    QVERIFY(platform::ReadTransferContainer(container.Contents(), back, nullptr));
    QCOMPARE(back.FileName, QStringLiteral("a.bin"));
    QVERIFY(back.RemotePath.isEmpty());
    QVERIFY(back.SiteKey.isEmpty());

    // A well-formed bag without a "Transfer" entry is a failure, unlike a record that merely lacks
    // some of its properties.
    PropertyBag noRecord;
    noRecord.WriteProperty(QStringLiteral("Other"), QStringLiteral("x"));
    QString error;
    QVERIFY(!platform::ReadTransferContainer(noRecord.Contents(), back, &error));
}

void tst_PropertyBag::queueFileLayout()
{
    const QByteArray payload("abc");
    const QByteArray file = platform::QueueFileValue(payload);
    // Twelve header bytes come before the payload. Bytes 4 to 7 are 03 00 00 00, the payload's
    // length with the low byte first, and 61 62 63 is "abc". The whole file is thus 15 bytes: no
    // padding is added at this level.
    QCOMPARE(file.toHex(), QByteArray("1120010003000000000000006162") + QByteArray("63"));
    QByteArray back;
    QVERIFY(platform::ParseQueueFileValue(file, &back, nullptr));
    QCOMPARE(back, payload);
}

void tst_PropertyBag::queueFileNames_data()
{
    QTest::addColumn<QString>("siteKey");
    QTest::addColumn<int>("counter");
    // The stem is the cleaned site key followed by the counter, padded with a zero to two digits
    // and never cut: 1 gives 01, 12 stays 12 and 123 stays 123.
    QTest::addColumn<QString>("stem");
    QTest::newRow("plain") << "Home" << 1 << "Home01";
    QTest::newRow("counter above 9") << "Home" << 12 << "Home12";
    QTest::newRow("counter above 99") << "Home" << 123 << "Home123";
    QTest::newRow("kept characters") << "a+b,c;d=e[f]" << 3 << "a+b,c;d=e[f]03";
    // Nine characters are replaced, each by one underscore, so the cleaned name keeps its length.
    // Different site keys can therefore end up with the same stem.
    QTest::newRow("cleaned characters") << "x\"*/:<>?\\|y" << 1 << "x_________y01";
    QTest::newRow("folder path") << "Work\\Servers\\Home" << 1 << "Work_Servers_Home01";
}

void tst_PropertyBag::queueFileNames()
{
    QFETCH(QString, siteKey);
    QFETCH(int, counter);
    QFETCH(QString, stem);
    TestEnvironment env;
    Record r;
    fillSample(r);
    r.SiteKey = siteKey;
    QString error;
    const QString path = platform::WriteQueueFile(env.path(), r, counter, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(), env.path() + QStringLiteral("/FtpTmpB"));
    // The stem is escaped because one row holds + and [ ], which mean something in a pattern.
    // After it come an underscore, six digits of which the first is not zero, and the extension.
    const QRegularExpression shape(QStringLiteral("^") + QRegularExpression::escape(stem)
        + QStringLiteral("_[1-9][0-9]{5}\\.Skelvo$"));
    QVERIFY2(shape.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
    QCOMPARE(QDir(info.absolutePath()).entryList(QDir::Files).size(),
        1); // nothing half-written beside it
    // The listing is asked with the cleaned site key without a counter, since that is the prefix
    // the file name was built from.
    QCOMPARE(platform::QueueFileNames(info.absolutePath(), CleanFileName(siteKey)),
        QStringList { info.fileName() });

    Record back;
    QVERIFY2(platform::ReadQueueFile(path, back, &error), qPrintable(error));
    // The key comes back from the record inside the file. It cannot be derived from the file name,
    // where "Work\Servers\Home" has become "Work_Servers_Home".
    QCOMPARE(back.SiteKey, siteKey);
    QCOMPARE(back.FileName, r.FileName);
}

void tst_PropertyBag::queueFileNameRule_data()
{
    // The names are kept as bytes because two of the rows are not valid UTF-8 and could not be
    // written down as a QString without loss.
    QTest::addColumn<QByteArray>("name"); // its bytes
    QTest::addColumn<bool>("queueFile");
    QTest::newRow("written") << QByteArray("Home01_123456.Skelvo") << true;
    // Only the prefix and the tail are checked, so what stands between them is free. "Home0110"
    // passes for the prefix "Home", and so does a name with nothing in between.
    QTest::newRow("a folder's child") << QByteArray("Home0110_999999.Skelvo") << true;
    QTest::newRow("other text after the prefix") << QByteArray("Home2x_100000.Skelvo") << true;
    QTest::newRow("UTF-8 after the prefix") << QByteArray("Home\xc3\xa9_100000.Skelvo") << true;
    QTest::newRow("other prefix") << QByteArray("Work01_123456.Skelvo") << false;
    QTest::newRow("prefix and tail only") << QByteArray("Home_123456.Skelvo") << true;
    QTest::newRow("short tail") << QByteArray("Home01_12345.Skelvo") << false;
    QTest::newRow("letters for digits") << QByteArray("Home01_12a456.Skelvo") << false;
    QTest::newRow("no underscore") << QByteArray("Home01-123456.Skelvo") << false;
    QTest::newRow("other extension") << QByteArray("Home01_123456.Skelvx") << false;
    QTest::newRow("half-written") << QByteArray("Home01_123456.Skelvo.part") << false;
    QTest::newRow("not UTF-8") << QByteArray("Home00\xff_123456.Skelvo") << false;
    // The byte c3 opens a two-byte UTF-8 sequence, but an underscore follows where the second byte
    // should be.
    QTest::newRow("cut UTF-8") << QByteArray("Home00\xc3_123456.Skelvo") << false;
}

void tst_PropertyBag::queueFileNameRule()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, queueFile);
    QCOMPARE(platform::IsQueueFileName(DecodeFileName(name), QStringLiteral("Home")), queueFile);
    // The folder's listing follows the same rule, whatever else lies there.
    TestEnvironment env;
    // The folder is turned into native bytes so that the raw name can be joined to it and given to
    // open() unchanged. That is the way to create the files whose names are not valid UTF-8.
    const QByteArray folder = EncodeFileName(env.folder(QStringLiteral("queue")));
    QFile file;
    QVERIFY(file.open(::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0600),
        QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    file.close();
    // A folder whose name fits the rule. Its digits differ from those in all rows, so it never
    // collides with the file under test and always adds one to the listing.
    QVERIFY(QDir().mkpath(DecodeFileName(folder) + QStringLiteral("/Home01_654321.Skelvo")));
    const QStringList listed
        = platform::QueueFileNames(DecodeFileName(folder), QStringLiteral("Home"));
    QCOMPARE(listed.size(), queueFile ? 2 : 1); // the folder of that name is listed too
    QCOMPARE(listed.contains(DecodeFileName(name)), queueFile);
}

// A queue file whose pages are not in the page cache is not read while the
// thread waits: the read says so, and the pages are on their way.
void tst_PropertyBag::readFromThePageCacheAlone()
{
    TestEnvironment env;
    Record r;
    fillSample(r);
    QString error;
    const QString path = platform::WriteQueueFile(env.path(), r, 1, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // The kernel drops only clean pages on POSIX_FADV_DONTNEED, so the file has to be flushed to
    // disk first or its pages would stay cached.
    QCOMPARE(::fsync(fd), 0);
    QCOMPARE(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    ::close(fd);

    platform::QueueFileRead how;
    how.noWait = true;
    Record back;
    const bool read = platform::ReadQueueFile(path, back, &error, &how);
    // Success here means that the advice had no effect, as on a memory-backed file system, and the
    // waiting case cannot be produced.
    if (read)
        QSKIP("this file system keeps the file in memory");
    QVERIFY(how.wouldWait);
    // The inode is filled in even though the read gave up, so a caller can still tell which file
    // it was about.
    QVERIFY(how.inode != 0);
    // noWait stays set, so each try returns at once. Repeating the call succeeds only when the
    // earlier attempt really caused the pages to be loaded.
    QTRY_VERIFY_WITH_TIMEOUT(platform::ReadQueueFile(path, back, &error, &how), 30000);
    QVERIFY(!how.wouldWait);
    QCOMPARE(back.FileName, r.FileName);
}

// A finished queue file leaves its folder at once, into the hidden folder
// beside it when that is a real folder of the user's; otherwise it is deleted,
// and whatever the ".done" is or leads to stays as it was.
void tst_PropertyBag::retiredQueueFileLeavesTheQueue_data()
{
    QTest::addColumn<QString>("done"); // what ".done" is before the retire
    QTest::addColumn<bool>("kept"); // the file is moved into it
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("a folder of ours open to all") << "open folder" << true;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("a link to a folder outside") << "link" << false;
    QTest::newRow("a dangling link") << "dangling link" << false;
    // Giving a folder to another user takes root, so the row exists only when the tests run as
    // root.
    if (::geteuid() == 0)
        QTest::newRow("another user's folder") << "foreign folder" << false;
}

void tst_PropertyBag::retiredQueueFileLeavesTheQueue()
{
    QFETCH(QString, done);
    QFETCH(bool, kept);
    TestEnvironment env;
    Record r;
    fillSample(r);
    const QString path = platform::WriteQueueFile(env.path(), r, 1);
    QVERIFY(!path.isEmpty());
    const QString folder = env.path() + QStringLiteral("/FtpTmpB");
    const QString retired = folder + QStringLiteral("/.done");
    const QByteArray nativeRetired = QFile::encodeName(retired);
    // A real folder elsewhere, the way a link would lead to it.
    const QString outside = env.folder(QStringLiteral("outside"));
    // The unnamed QFile creates the file and closes it again at the end of the statement. It
    // serves as a marker that must still be alone in the folder at the end.
    QVERIFY(QFile(outside + QStringLiteral("/theirs")).open(QIODevice::WriteOnly));
    // Set explicitly so that the umask has no say. The mode differs from the 0700 that retiring
    // gives its own folder, so a chmod that followed the link would show.
    QCOMPARE(::chmod(QFile::encodeName(outside).constData(), 0755), 0);
    if (done == QLatin1String("open folder")) {
        QCOMPARE(::mkdir(nativeRetired.constData(), 0777), 0);
        // mkdir's mode is reduced by the umask; chmod makes it really 0777, which retiring is then
        // expected to narrow to 0700.
        QCOMPARE(::chmod(nativeRetired.constData(), 0777), 0);
    } else if (done == QLatin1String("file")) {
        QVERIFY(QFile(retired).open(QIODevice::WriteOnly));
    } else if (done == QLatin1String("link")) {
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), nativeRetired.constData()), 0);
    } else if (done == QLatin1String("dangling link")) {
        QCOMPARE(::symlink(QFile::encodeName(outside + QStringLiteral("/none")).constData(),
                     nativeRetired.constData()),
            0);
    } else if (done == QLatin1String("foreign folder")) {
        QCOMPARE(::mkdir(nativeRetired.constData(), 0755), 0);
        QCOMPARE(::chown(nativeRetired.constData(), 65534, 65534), 0);
    }
    struct stat before { };
    // lstat looks at the link itself, so a dangling link counts as present. Only the "missing" row
    // may find nothing here.
    QCOMPARE(::lstat(nativeRetired.constData(), &before) == 0, done != QLatin1String("missing"));

    // Returns true whether the file was moved or deleted; either way it has left the queue folder.
    QVERIFY(platform::RetireQueueFile(path));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    // The path is worked out from the name alone and is the same in all rows, even where the file
    // was deleted and nothing lies there.
    QCOMPARE(platform::RetiredQueueFilePath(path),
        folder + QStringLiteral("/.done/") + QFileInfo(path).fileName());
    struct stat after { };
    QCOMPARE(::lstat(nativeRetired.constData(), &after), 0);
    if (kept) {
        QVERIFY(QFileInfo(platform::RetiredQueueFilePath(path)).isFile());
        QVERIFY(S_ISDIR(after.st_mode));
        // Holds for a folder just created and for the one that was 0777 before.
        QCOMPARE(after.st_mode & 07777, mode_t(0700));
    } else {
        // Not used, and not changed: neither it nor what it leads to.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_ino, before.st_ino);
        // Among the rows that do not keep the file, only the foreign folder is a folder to lstat;
        // nothing may have been put into it.
        if (S_ISDIR(after.st_mode))
            QVERIFY(QDir(retired).isEmpty());
    }
    struct stat out { };
    // stat on the outside folder shows that neither a mode change nor a moved file has passed
    // through the link.
    QCOMPARE(::stat(QFile::encodeName(outside).constData(), &out), 0);
    QCOMPARE(out.st_mode & 07777, mode_t(0755));
    QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList { "theirs" });
}

// A process that writes and retires queue files is killed at random moments:
// whatever it had written is in the queue or retired, never both, never gone,
// and every file the queue shows reads whole.
void tst_PropertyBag::queueSurvivesAKillAtAnyPoint()
{
    TestEnvironment env;
    const QString app = env.path();
    const QString queue = app + QStringLiteral("/FtpTmpB");
    const QString retired = queue + QStringLiteral("/.done");
    // Both sets grow over all runs, because the runs share one queue folder that is examined only
    // once, after the last kill.
    QSet<QString> written, finished; // record names the writer saw done
    // Run and index keep names and counters apart: run 2 with record 5 writes "r2_5" under counter
    // 200005. This holds while a run stays below 100000 records.
    for (int run = 0; run < 12; ++run) {
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(fds[0]);
            Record r;
            fillSample(r);
            // The child has no way out of this loop but _exit or the kill. _exit matters: a return
            // or exit() would run the destructors or exit handlers it inherited from the test
            // process.
            for (int i = 0;; ++i) {
                r.FileName = QStringLiteral("r%1_%2").arg(run).arg(i);
                const QString path = platform::WriteQueueFile(app, r, run * 100000 + i);
                if (path.isEmpty())
                    ::_exit(1);
                // The report is sent only after the file is written, so a reported name must be
                // found later. A kill between the two leaves a file without a report, which the
                // final count allows for.
                QByteArray line = "w" + r.FileName.toLatin1() + '\n';
                if (::write(fds[1], line.constData(), size_t(line.size())) != line.size())
                    ::_exit(1);
                // Every other record stays queued.
                if (i % 2 == 0 || !platform::RetireQueueFile(path))
                    continue;
                // The same line is sent again with its first letter changed, so "wr0_1" is
                // followed by "fr0_1" once record 1 has been retired.
                line[0] = 'f';
                if (::write(fds[1], line.constData(), size_t(line.size())) != line.size())
                    ::_exit(1);
            }
        }
        ::close(fds[1]);
        // The kill comes a while after the writer's first retire, so that a
        // loaded machine cannot kill it before it has done anything.
        QByteArray reported;
        // Waits up to waitMs for data and takes one chunk of it. It returns false both on a
        // timeout and at the end of the pipe, so a caller can use it as a loop condition.
        const auto readReports = [&](int waitMs) {
            pollfd ready { fds[0], POLLIN, 0 };
            if (::poll(&ready, 1, waitMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0)
                reported.append(buffer, n);
            return n > 0;
        };
        QDeadlineTimer firstRetire(120000);
        while (!reported.startsWith('f') && !reported.contains("\nf") && !firstRetire.hasExpired())
            readReports(100);
        // The pause grows from 5 ms in the first run to 82 ms in the twelfth, so the kills land at
        // different points of the writer's cycle.
        QTest::qWait(5 + 7 * run);
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child makes sure that nothing writes any more. WIFSIGNALED then tells
        // the kill from the writer's own _exit(1), which would mean that a write had failed.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        // Reports sent before the kill are still in the pipe. Draining it ends at end of file,
        // because this process has closed its own copy of the writing end.
        while (readReports(0)) { }
        ::close(fds[0]);
        for (const QByteArray& line : reported.split('\n')) {
            if (line.startsWith('w'))
                written.insert(QString::fromLatin1(line.mid(1)));
            else if (line.startsWith('f'))
                finished.insert(QString::fromLatin1(line.mid(1)));
        }
    }
    // A run that got to its first retire has reported at least records 0 and 1, so twelve such
    // runs give 24 names.
    QVERIFY(written.size() > 12);
    QVERIFY(!finished.isEmpty());

    const auto recordsIn = [](const QString& folder, QMap<QString, int>* seen) {
        const QString suffix = QLatin1Char('.') + platform::kQueueExtension;
        // Hidden files are included so that leftovers are seen and skipped by their ending. The
        // ".done" folder is not listed, since only files are asked for.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (!name.endsWith(suffix))
                continue; // a file being written when the writer died
            Record back;
            QString error;
            QVERIFY2(platform::ReadQueueFile(folder + QLatin1Char('/') + name, back, &error),
                qPrintable(name + QStringLiteral(": ") + error));
            // Counts by the name inside the record and not by the file's name, so one record lying
            // in two files would show as 2.
            ++(*seen)[back.FileName];
        }
    };
    QMap<QString, int> inQueue, inRetired;
    recordsIn(queue, &inQueue);
    recordsIn(retired, &inRetired);
    for (const QString& name : std::as_const(written)) {
        // A sum of 0 would be a lost record and a sum of 2 one that is both queued and retired.
        QVERIFY2(inQueue.value(name) + inRetired.value(name) == 1, qPrintable(name));
        // The reverse is not demanded: a record may be retired without a report if the kill came
        // between the move and the write to the pipe.
        if (finished.contains(name))
            QVERIFY2(inRetired.value(name) == 1, qPrintable(name));
    }
    // One record at most per run was being written or retired when it died.
    for (const auto* seen : { &inQueue, &inRetired }) {
        for (auto it = seen->begin(); it != seen->end(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
    // The 12 is one unreported record for each of the twelve runs.
    QVERIFY(inQueue.size() + inRetired.size() <= written.size() + 12);
}

void tst_PropertyBag::damagedQueueFile_data()
{
    Record r;
    fillSample(r);
    const QByteArray good = platform::QueueFileValue(platform::TransferContainerBytes(r));
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    // The header still promises a payload of the full length, but not one byte of it follows.
    QTest::newRow("header only") << good.left(12);
    QTest::newRow("count larger than the file") << good.left(good.size() - 1);
    QByteArray tag = good;
    tag[0] = 0x08; // a text variant, not a byte array
    QTest::newRow("not a byte array") << tag;
    // The outer layer is intact here, with a correct count of 12 bytes. The fault shows only when
    // the payload is read as a property bag.
    QTest::newRow("not a bag") << platform::QueueFileValue(QByteArray("hello world!"));
}

void tst_PropertyBag::damagedQueueFile()
{
    QFETCH(QByteArray, bytes);
    TestEnvironment env;
    const QString path = env.path() + QStringLiteral("/bad.Skelvo");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes, so that the reader, which opens the file by its path,
    // sees all of them.
    f.close();
    Record back;
    QString error;
    QVERIFY(!platform::ReadQueueFile(path, back, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_PropertyBag)
#include "tst_propertybag.moc"
