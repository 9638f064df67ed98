// The data side on the scripted socket: a listing split anywhere gives the
// same cache file, an active connection from a stranger is refused, and the
// resume arithmetic holds above 4 GiB (a sparse local file, a large SIZE).
#include <QDir>
#include <QFile>
#include <QtTest>

#include "ftpengine/CTransfers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/StateLog.h"
#include "tests/ftpengine/WorkerRig.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr int kWait = 30000; // an upper bound only: a loaded machine may be slow

// Covers a folder, a name with a space, a line that is no entry, and a last line that only the
// closing of the connection can end.
const QByteArray kListing = "drwxr-xr-x 2 u g 4096 Mar 15 2004 docs\r\n"
                            "-rw-r--r-- 1 u g 12 Jan 02 2003 my file.txt\r\n"
                            "total 12\r\n"
                            "-rw-r--r-- 1 u g 5 Feb 03 2001 last"; // no line end at all
// One line for each line of kListing: name, rights, size and date, separated by tabs. "Mar 15
// 2004" becomes 2004/03/15 with a time of zero, "total 12" leaves an empty line, and the last
// entry gains the line end it lacked.
const QByteArray kCache = "docs\tdrwxr-xr-x\t4096\t2004/03/15 00:00:00\r\n"
                          "my file.txt\t-rw-r--r--\t12\t2003/01/02 00:00:00\r\n"
                          "\r\n"
                          "last\t-rw-r--r--\t5\t2001/02/03 00:00:00\r\n";
} // namespace

// Each test drives one worker through scripted sockets: ws21 is the control connection, ws20
// carries file data and ws20List a listing. A script is set up first and plays while a QTRY macro
// runs the event loop. Replies therefore come in a fixed order, and the tests compare sent
// commands, logs, events and files with what that order must produce.
class tst_DataSide : public QObject {
    Q_OBJECT
private slots:
    // A new environment for each data row, so files and settings of one row do not reach the next.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void listingSplitAnywhere_data();
    void listingSplitAnywhere();
    void activeConnectionFromAStranger();
    void resumeAbove4GiB_data();
    void resumeAbove4GiB();
    void throttleSplitsPieces();
    void downloadWithoutLocalFolderIsDropped();
    void smallDownloadForViewingIsEchoed_data();
    void smallDownloadForViewingIsEchoed();
    void uploadBlocks_data();
    void uploadBlocks();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// 0 stands for the whole listing in one piece. The first line is 40 bytes long, so pieces of 41
// end one byte into the second line. With pieces of 7 a new piece starts at offset 84, between the
// CR and LF of the second line; single bytes split every line end.
void tst_DataSide::listingSplitAnywhere_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("one arrival") << 0;
    QTest::newRow("single bytes") << 1;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("41 bytes") << 41;
}

void tst_DataSide::listingSplitAnywhere()
{
    QFETCH(int, pieceSize);
    const QString app = m_env->folder(QStringLiteral("home"));
    // Created beforehand, since the cache file is expected in this folder.
    QDir().mkpath(app + QStringLiteral("/FtpCache"));
    WorkerRig w(0, app);
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    w->setParamSlot(SlotCurrentDir, QStringLiteral("/pub"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w->ftpCmd(CmdList, QString());
    // For a piece size of 0 the step is the full length and mid() gets -1, meaning the rest, so
    // the loop runs once. Without that case the step would be 0 and the loop would not end.
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < kListing.size(); at += pieceSize ? pieceSize : kListing.size())
        pieces.append(kListing.mid(at, pieceSize ? pieceSize : -1));
    // The close is part of the test: the last line has no line end, so it can be completed only
    // when the peer closes.
    w.ws20List->acceptConnect().replyInPieces(pieces).peerClose(5);
    // 150 and 226 are sent as one reply, so the 226 does not tell that all pieces have been read.
    // In the PASV reply the last two numbers give the port: 19 * 256 + 137 = 5001.
    w.ws21->expect("TYPE A")
        .reply("200 ok\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("LIST")
        .reply("150 here\r\n226 done\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.rec.eventsWithCode(FtpEventListDone).size(), 1, kWait);
    // The event carries the listed folder and the cache file's name, separated by a tab.
    QCOMPARE(w.rec.eventsWithCode(FtpEventListDone).first().param,
        QStringLiteral("/pub\t")
            + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub")));
    QFile cache(app + QStringLiteral("/FtpCache/")
        + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub")));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    QCOMPARE(cache.readAll(), kCache);
    QTRY_VERIFY_WITH_TIMEOUT(w->IsWorkerIdle(), kWait);
}

// In active mode the worker listens and the server connects to it, so the address of whoever
// connects has to be checked.
void tst_DataSide::activeConnectionFromAStranger()
{
    WorkerRig w(0);
    w->setParamSlot(SlotPasvMode, QStringLiteral("0"));
    QVERIFY(w.connectControl());
    w->ftpCmd(CmdList, QStringLiteral("-a"));
    // PORT gives the port as high and low byte: port 5001 would be sent as 19,137. It must be the
    // port ws20List listens on, which is why the expected text is built from the socket.
    QCOMPARE(w->CmdLines(),
        QStringList({ "TYPE A",
            QStringLiteral("PORT 127,0,0,1,") + QString::number(w.ws20List->LocalPort() / 256) + ","
                + QString::number(w.ws20List->LocalPort() % 256),
            "LIST -a" }));
    QCOMPARE(w.ws20List->State(), SckListening);
    // The address is set before the request is raised, so it is there when the worker handles the
    // request.
    w.ws20List->setPeerAddress(QStringLiteral("10.9.9.9"));
    w.ws20List->connectionRequest(7);
    QTRY_VERIFY_WITH_TIMEOUT(
        w.rec.countLogsStarting(
            QStringLiteral("Data connection from 10.9.9.9 refused"), LogColour::Orange)
            == 1,
        kWait);
    // The listener is closed as well; it does not go on waiting for another connection.
    QCOMPARE(w.ws20List->State(), SckClosed);
}

// Both sizes are above 4294967296 (2^32). Cut to 32 bits, 4500000000 would become 205032704 and
// the resume offset would be far off. The expected offset 4499980288 is 274657 * 16384 and lies
// 19712 bytes before the end of the local file, so that tail is fetched again.
void tst_DataSide::resumeAbove4GiB_data()
{
    QTest::addColumn<qint64>("localSize");
    QTest::addColumn<QByteArray>("then");
    QTest::newRow("resumed") << qint64(4500000000) << QByteArray("REST 4499980288");
    QTest::newRow("equal: skipped") << qint64(5000000000) << QByteArray();
}

void tst_DataSide::resumeAbove4GiB()
{
    QFETCH(qint64, localSize);
    QFETCH(QByteArray, then);
    const QString local = m_env->folder(QStringLiteral("downloads"));
    {
        // The inner block closes the file before the worker looks at it. resize() sets the length
        // without writing data; where the file system cannot do that, the row is skipped, not
        // failed.
        QFile sparse(local + QStringLiteral("/big.iso"));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        if (!sparse.resize(localSize))
            QSKIP("no sparse file of that size here");
    }
    CTransfers list;
    // The list copies the record on Add, so t may be a plain local.
    CTransfer t;
    t.setSiteKey(QStringLiteral("Home"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(QStringLiteral("big.iso"));
    t.setFilePath(local);
    list.Add(&t);
    WorkerRig w(1);
    w->setTransfers(&list);
    w->ApplyResumeMode(QStringLiteral("1"));
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("6"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w.ws20->acceptConnect();
    // Even the row that skips the file expects PASV, so the decision between skipping and resuming
    // comes after the SIZE and PASV replies.
    w.ws21->reply("220 hi\r\n")
        .expect("USER")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 ok\r\n")
        .expect("SIZE /pub/big.iso")
        .reply("213 5000000000\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n");
    // RETR gets no reply, so no data follows and the worker stays at the resume offset, where the
    // checks below can read it.
    if (!then.isEmpty())
        w.ws21->expect(then).reply("350 ok\r\n").expect("RETR /pub/big.iso");
    QTRY_VERIFY_WITH_TIMEOUT(w.ws21->scriptDone(), kWait);
    // Leaves time for an unwanted further command to be sent before the checks that none was.
    QTest::qWait(100);
    QVERIFY2(w.ws21->mismatches().isEmpty(), qPrintable(w.ws21->mismatches().join('\n')));
    QVERIFY(w.rec.logTexts().contains(QStringLiteral("FileSize:5000000000")));
    if (then.isEmpty()) {
        QVERIFY(w.rec.logTexts().contains(
            QStringLiteral("Skipping ") + local + QStringLiteral("/big.iso (File sizes equal)")));
        QVERIFY(!w.ws21->sentLines().contains("RETR /pub/big.iso"));
    } else {
        // No byte has arrived yet, so the position must be the REST offset itself, and the size
        // the full one from the SIZE reply.
        QCOMPARE(w->TransferPos(), qint64(4499980288));
        QCOMPARE(w->TransferSize(), qint64(5000000000));
    }
    QCOMPARE(QFileInfo(local + QStringLiteral("/big.iso")).size(), localSize); // untouched
}

// Sends 4000 bytes at once to a throttled worker and closes the connection soon after, so that the
// close meets data not yet handled. The file must still be complete and the close must take effect
// last.
void tst_DataSide::throttleSplitsPieces()
{
    // Both the state log and the FtpDelay setting are in place before the worker is created.
    StateLog states;
    RegWriteValue(
        HKEY_CURRENT_USER, kSkelvoKey, QStringLiteral("FtpDelay"), QStringLiteral("1000"), false);
    const QString local = m_env->folder(QStringLiteral("downloads"));
    CTransfers list;
    CTransfer t;
    t.setSiteKey(QStringLiteral("Home"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(QStringLiteral("four.bin"));
    t.setFilePath(local);
    list.Add(&t);
    WorkerRig w(1);
    w->setTransfers(&list);
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("6"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    QByteArray data(4000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    w.ws21->reply("220 hi\r\n")
        .expect("USER")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 ok\r\n")
        .expect("SIZE /pub/four.bin")
        .reply("213 4000\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("RETR /pub/four.bin")
        .reply("150 here\r\n");
    // The data comes as one arrival, so the split into pieces is the worker's own work. The close
    // follows while pieces are still due.
    w.ws20->acceptConnect().wait(50).reply(data).peerClose(10);
    QTRY_COMPARE_WITH_TIMEOUT(w.rec.progress.size(), 5, 15000); // four pieces, then the close
    // 4000 / 1024 is 3.9, shown as 4kB.
    QCOMPARE(w.rec.progress.last(), QStringLiteral("4kB t-0 Done."));
    // The close came during the throttle's pauses: it waited for their end.
    QCOMPARE(states.of(QStringLiteral("w1 data side")),
        QStringList({ "plain -> close held", "close held -> plain" }));
    // A close handled too early would leave the file short.
    QFile f(local + QStringLiteral("/four.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), data);
}

// An empty folder and the name x.bin would join to "/x.bin". The transfer must stop with a log
// line before RETR is sent.
void tst_DataSide::downloadWithoutLocalFolderIsDropped()
{
    CTransfers list;
    CTransfer t;
    t.setSiteKey(QStringLiteral("Home"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(QStringLiteral("x.bin"));
    t.setFilePath(QString()); // would be the root of the file system
    list.Add(&t);
    WorkerRig w(1);
    w->setTransfers(&list);
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("6"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w.ws20->acceptConnect();
    // The script ends with the PASV reply: the missing folder is noticed only when the local file
    // is to be created, after the server has been asked for the size and the port.
    w.ws21->reply("220 hi\r\n")
        .expect("USER")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 ok\r\n")
        .expect("SIZE /pub/x.bin")
        .reply("213 10\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        w.rec.countLogsStarting(QStringLiteral("Creating : no local folder"), LogColour::Red) == 1,
        kWait);
    // RETR would follow shortly after the log line if it were sent at all, so the test waits
    // before it checks.
    QTest::qWait(100);
    QVERIFY(!w.ws21->sentLines().contains("RETR /pub/x.bin"));
    QVERIFY(!QFile::exists(QStringLiteral("/x.bin")));
}

void tst_DataSide::smallDownloadForViewingIsEchoed_data()
{
    // The echo decodes as other server text does: UTF-8, else Windows-1252.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("shown");
    // The length 8 is given because QByteArray would otherwise stop at the NUL after "hi". The NUL
    // is shown as U+00FA, which is 250.
    QTest::newRow("NUL shown as 250")
        << QByteArray("hi\0there", 8) << QStringLiteral("hi\u00fathere");
    // The space before "e" is needed: without it the compiler would read the e as another digit of
    // the hex escape \x9f.
    QTest::newRow("UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f e")
                           << QStringLiteral("gr\u00fc\u00df e");
    // 0x93 cannot start a UTF-8 character, so the text is read as Windows-1252, where 0x93 and
    // 0x94 are curly quotes and 0x80 is the euro sign.
    QTest::newRow("Windows-1252") << QByteArray("\x93quoted\x94 \x80")
                                  << QStringLiteral("\u201cquoted\u201d \u20ac");
}

// Checks that a download into the viewing folder is also written to the log, between a line with
// its name and an EOF line.
void tst_DataSide::smallDownloadForViewingIsEchoed()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, shown);
    const QString view = m_env->folder(QStringLiteral("view"));
    // The same folder is used as the record's local path below; that match is what makes this a
    // download for viewing.
    RegWriteValue(HKEY_CURRENT_USER, kSkelvoKey, QStringLiteral("TmpDownloadPath"), view, false);
    CTransfers list;
    CTransfer t;
    t.setSiteKey(QStringLiteral("Home"));
    t.setTransferType(QStringLiteral("download"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(QStringLiteral("a.txt"));
    t.setFilePath(view);
    list.Add(&t);
    WorkerRig w(1);
    w->setTransfers(&list);
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("6"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w.ws21->reply("220 hi\r\n")
        .expect("USER")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 ok\r\n")
        .expect("SIZE /pub/a.txt")
        .reply("213 " + QByteArray::number(data.size()) + "\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("RETR /pub/a.txt")
        .reply("150 here\r\n");
    w.ws20->acceptConnect().wait(50).reply(data).peerClose(10);
    // One progress report for the single piece of data and one for the close.
    QTRY_COMPARE_WITH_TIMEOUT(w.rec.progress.size(), 2, kWait);
    const QString bar(10, QLatin1Char('_'));
    QCOMPARE(w.rec.countLogs(bar + QStringLiteral("a.txt") + bar, LogColour::Black), 1);
    QCOMPARE(w.rec.countLogs(shown, LogColour::Grey), 1);
    QCOMPARE(w.rec.countLogs(bar + QStringLiteral("EOF") + bar, LogColour::Black), 1);
    QCOMPARE(w.rec.countLogs(QStringLiteral("a.txt Done."), LogColour::Black), 1);
    QFile f(view + QStringLiteral("/a.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), data); // the file keeps its NUL
}

// 16,385 is one byte more than 16,384, so the end of the file falls just behind a block border.
// 1572869 is 1.5 MiB plus 5 bytes, so the last read is a short one. The empty file must still go
// through STOR and be reported as uploaded.
void tst_DataSide::uploadBlocks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("storReply");
    QTest::newRow("20,000 bytes") << 20000 << QByteArray("150 ok\r\n");
    QTest::newRow("16,385 bytes: last block one longer") << 16385 << QByteArray("150 ok\r\n");
    QTest::newRow("empty") << 0 << QByteArray("150 ok\r\n");
    QTest::newRow("1.5 MiB: the file read ahead several times")
        << 1572869 << QByteArray("150 ok\r\n");
    QTest::newRow("refused") << 20000 << QByteArray("553 no\r\n");
}

void tst_DataSide::uploadBlocks()
{
    QFETCH(int, size);
    QFETCH(QByteArray, storReply);
    const QString local = m_env->folder(QStringLiteral("outgoing"));
    QByteArray data(size, Qt::Uninitialized);
    // i * 31 alone would repeat every 256 bytes; i / 256 moves the pattern on by one each time, so
    // byte 0 is 0 and byte 256 is 1. Two neighbouring 16,384-byte blocks therefore differ, and a
    // swapped or repeated one is noticed.
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 31 + i / 256);
    QFile f(local + QStringLiteral("/up.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    // Closed here so that all bytes are on disk before the worker reads the file.
    f.close();
    CTransfers list;
    CTransfer t;
    t.setSiteKey(QStringLiteral("Home"));
    t.setTransferType(QStringLiteral("upload"));
    t.setRemotePath(QStringLiteral("/pub"));
    t.setFileName(QStringLiteral("up.bin"));
    t.setFilePath(local);
    list.Add(&t);
    WorkerRig w(1);
    w->setTransfers(&list);
    w->setParamSlot(SlotMaxWorkers, QStringLiteral("6"));
    w->setParamSlot(SlotPasvMode, QStringLiteral("1"));
    w->setParamSlot(SlotHost, QStringLiteral("ftp.example"));
    QVERIFY(w.connectControl());
    w->StartQueueTimer();
    w.ws20->acceptConnect();
    // The 550 to SIZE says that there is no remote file yet, so the upload starts at the first
    // byte and no REST is expected. The script has no 226, so after a 150 the worker has to finish
    // from its own side.
    w.ws21->reply("220 hi\r\n")
        .expect("USER")
        .reply("230 in\r\n")
        .expect("TYPE I")
        .reply("200 ok\r\n")
        .expect("SIZE /pub/up.bin")
        .reply("550 none\r\n")
        .expect("PASV")
        .reply("227 Entering Passive Mode (127,0,0,1,19,137)\r\n")
        .expect("STOR /pub/up.bin")
        .reply(storReply);
    // After a refusal not one byte may go out on the data connection, although that connection was
    // accepted. The checks for a finished upload do not apply, hence the early return.
    if (storReply.startsWith("553")) {
        QTRY_COMPARE_WITH_TIMEOUT(
            w.rec.countLogs(QStringLiteral("Store failed."), LogColour::Orange), 1, kWait);
        QVERIFY(w.ws20->sentData().isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.rec.logTexts().contains(QStringLiteral("uploaded up.bin")), kWait);
    // Sizes are compared first because a failure then prints two numbers; the content check only
    // says that the bytes differ.
    QCOMPARE(w.ws20->sentData().size(), data.size()); // nothing sent twice
    QVERIFY(w.ws20->sentData() == data);
    // The size is rounded to whole kB: 20000 / 1024 is 19.5 and gives "20kB", 16385 gives "16kB",
    // the empty file "0kB".
    QVERIFY(w.rec.progress.contains(
        QString::number(qRound(size / 1024.0)) + QStringLiteral("kB t-0 Done.")));
    // The script has no peerClose, so the worker itself must close. In FTP's stream mode that is
    // how the server learns that the file has ended.
    QCOMPARE(w.ws20->State(), SckClosed);
}

// Sockets and timers need the event loop of a QCoreApplication, but no display.
QTEST_GUILESS_MAIN(tst_DataSide)
#include "tst_dataside.moc"
