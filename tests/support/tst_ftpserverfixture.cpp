/*
 * Drives FtpServerFixture over loopback sockets and checks replies, listings, transfers and
 * shutdown from the client's side. Each test sets up its own server before start(), opens a
 * MiniClient on port(), takes the greeting and then sends one command at a time. MiniClient keeps
 * unread bytes in one buffer, so replies have to be taken in the order the server sends them. Its
 * waits have time limits, so a silent server leads to a failed check and not to a hang.
 */
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <signal.h>

namespace {

// Just enough of a client to check what the server does; blocking.
class MiniClient {
public:
    // Returns once the connection stands and leaves the greeting unread, so reply() or login() has
    // to come next.
    bool open(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }
    // One complete reply (multi-line replies end with "code "); counts reads.
    QByteArray reply()
    {
        while (true) {
            // Taken afresh after every read, because the buffer may have held fewer than three
            // bytes the time before.
            const QByteArray code = m_buffer.left(3);
            qsizetype start = 0;
            while (true) {
                const qsizetype end = m_buffer.indexOf("\r\n", start);
                if (end < 0)
                    break;
                const QByteArray line = m_buffer.mid(start, end - start);
                start = end + 2;
                // In "220-Hello\r\n220 Ready\r\n" the first line has '-' after the code and is
                // passed over; the second has a blank and ends the reply. Whatever follows it
                // stays in the buffer for the next call.
                if (line.size() >= 4 && line.startsWith(code) && line.at(3) == ' ') {
                    const QByteArray all = m_buffer.left(start);
                    m_buffer.remove(0, start);
                    return all;
                }
            }
            // On a close or after 10 s of silence the caller gets the unfinished bytes, or an
            // empty array if there are none. The buffer is emptied, so a fragment cannot run into
            // a later reply.
            if (!m_socket.waitForReadyRead(10000))
                return m_buffer.isEmpty() ? QByteArray() : std::exchange(m_buffer, {});
            m_buffer += m_socket.readAll();
            ++reads;
        }
    }
    QByteArray command(const QByteArray& line)
    {
        m_socket.write(line + "\r\n");
        m_socket.waitForBytesWritten(5000);
        return reply();
    }
    // Reads the greeting itself, so it is called once per connection and before any other reply()
    // or command(). The answer to USER is read but not judged; the one to PASS decides.
    bool login(const QByteArray& user, const QByteArray& password)
    {
        if (!reply().startsWith("220"))
            return false;
        command("USER " + user);
        return command("PASS " + password).startsWith("230");
    }
    // PASV, then `line`; returns what came on the data connection.
    QByteArray transfer(const QByteArray& line, QByteArray* finalReply = nullptr)
    {
        const QByteArray pasv = command("PASV");
        // The last two numbers before the bracket are the high and low byte of the port:
        // "(127,0,0,1,195,80)" gives 195 * 256 + 80 = 50000. The address in the reply is not used.
        const auto m = QRegularExpression(QStringLiteral("(\\d+),(\\d+)\\)"))
                           .match(QString::fromLatin1(pasv));
        if (!m.hasMatch())
            return "no PASV: " + pasv;
        QTcpSocket data;
        data.connectToHost(QStringLiteral("127.0.0.1"),
            quint16(m.captured(1).toInt() * 256 + m.captured(2).toInt()));
        if (!data.waitForConnected(5000))
            return "no data connection";
        // The data connection already stands when the command goes out. Two replies are expected,
        // one here and one after the data; if both arrive together, the second waits in m_buffer.
        const QByteArray first = command(line);
        QByteArray got;
        while (data.state() == QAbstractSocket::ConnectedState && data.waitForReadyRead(10000))
            got += data.readAll();
        // Fetches what was still buffered when the peer's close ended the loop.
        got += data.readAll();
        const QByteArray last = reply();
        // Both replies are joined, so callers search for the closing code with contains() and not
        // with startsWith().
        if (finalReply)
            *finalReply = first + last;
        return got;
    }
    bool waitClosed()
    {
        // waitForDisconnected() returns false on a socket that is already unconnected, which would
        // make an early close look like a failure.
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        return m_socket.waitForDisconnected(10000);
    }

    // Counts reads from the socket, not replies; splitReplies() uses it to see that the greeting
    // came in pieces.
    int reads = 0;

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

} // namespace

class tst_FtpServerFixture : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

    // A failed QVERIFY here marks the test as failed but returns only from this helper, so the
    // calling test runs on.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // QtTest calls this before the tests. The environment is kept in a member because the
    // variables it sets point into its temp folder, which goes when it is destroyed.
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void loginAndTranscript()
    {
        FtpServerFixture server;
        // The colon in the password has to come through whole for the login further down to
        // succeed.
        server.addUser(QStringLiteral("anna"), QStringLiteral("se:cret"));
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(server.port() > 0);

        MiniClient client;
        QVERIFY(client.open(server.port()));
        QVERIFY(client.reply().startsWith("220 "));
        QVERIFY(client.command("USER anna").startsWith("331"));
        QVERIFY(client.command("PASS wrong").startsWith("530"));
        // USER is sent again after the refused password, so the transcript is expected to hold the
        // name twice.
        QVERIFY(client.command("USER anna").startsWith("331"));
        QVERIFY(client.command("PASS se:cret").startsWith("230"));
        QCOMPARE(client.command("PWD"), QByteArray("257 \"/\" is the current directory.\r\n"));
        QVERIFY(client.command("QUIT").startsWith("221"));
        QVERIFY(client.waitClosed());
        // Nothing masked: the tests want to see what the password line held.
        QCOMPARE(server.transcript(),
            (QStringList {
                "USER anna", "PASS wrong", "USER anna", "PASS se:cret", "PWD", "QUIT" }));
    }

    void stopEndsTheProcess()
    {
        FtpServerFixture server;
        server.setAnonymous(true);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(server.isRunning());
        // Kept for the probe at the end, which has to try the same port after the server has
        // stopped.
        const quint16 port = server.port();
        MiniClient client;
        QVERIFY(client.open(port));
        QVERIFY(client.login("anonymous", "guest@"));
        // Waits until the line has reached the transcript, so that the comparison after stop()
        // does not depend on timing.
        QVERIFY(server.waitForTranscriptLine(QStringLiteral("PASS guest@")));
        server.stop();
        QVERIFY(!server.isRunning());
        QCOMPARE(server.transcript(), (QStringList { "USER anonymous", "PASS guest@" }));
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        // A refused connection is the proof that nothing listens on the port any more.
        QVERIFY(!probe.waitForConnected(2000));
    }

    void listingsUnixAndDos_data()
    {
        QTest::addColumn<bool>("dos");
        QTest::addColumn<QString>("folderLine");
        QTest::addColumn<QString>("fileLine");
        // The patterns end in \r because the listing is split at \n only. The 5 is the size of
        // "hello", the content the test writes.
        QTest::newRow("unix") << false << QStringLiteral("^drwx.* docs\\r$")
                              << QStringLiteral("^-rw.* 5 .* my file\\.txt\\r$");
        // Date, time, <DIR> in columns 25-29 or the size ending in column 38,
        // the name from column 40.
        QTest::newRow("dos")
            << true
            << QStringLiteral(
                   "^\\d\\d-\\d\\d-\\d\\d  \\d\\d:\\d\\d[AP]M       <DIR>          docs\\r$")
            << QStringLiteral("^\\d\\d-\\d\\d-\\d\\d  \\d\\d:\\d\\d[AP]M {20}5 my file\\.txt\\r$");
    }

    // The file line of the DOS pattern adds up to the columns named above: 17 for date and time,
    // 20 blanks, the digit 5 in column 38, a blank, and the name from column 40.
    void listingsUnixAndDos()
    {
        QFETCH(bool, dos);
        QFETCH(QString, folderLine);
        QFETCH(QString, fileLine);
        FtpServerFixture server;
        server.setAnonymous(true);
        server.setDosListing(dos);
        QDir(server.root()).mkdir(QStringLiteral("docs"));
        writeFile(server.root() + QStringLiteral("/my file.txt"), "hello");
        QVERIFY2(server.start(), qPrintable(server.errorText()));

        MiniClient client;
        QVERIFY(client.open(server.port()));
        QVERIFY(client.login("anonymous", "guest@"));
        // Compared with dos itself, so the check works both ways: the unix row fails if the server
        // claims to be Windows_NT.
        QCOMPARE(client.command("SYST").startsWith("215 Windows_NT"), dos);
        const QStringList lines
            = QString::fromUtf8(client.transfer("LIST")).split('\n', Qt::SkipEmptyParts);
        // Exactly the folder and the file: a "total" line or entries for "." and ".." would fail
        // here.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(
            lines.filter(QRegularExpression(folderLine)).size() == 1, qPrintable(lines.join('\n')));
        QVERIFY2(
            lines.filter(QRegularExpression(fileLine)).size() == 1, qPrintable(lines.join('\n')));
    }

    void splitReplies()
    {
        FtpServerFixture server;
        server.setAnonymous(true);
        server.setSplitReplies(true);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        MiniClient client;
        QVERIFY(client.open(server.port()));
        QCOMPARE(client.reply(), QByteArray("220 Test server ready.\r\n"));
        // Only the greeting has been read so far, so the count belongs to that one reply.
        QVERIFY2(client.reads >= 2, "the greeting came in one piece");
        QVERIFY(client.command("USER anonymous").startsWith("331"));
        QVERIFY(client.command("QUIT").startsWith("221"));
        QVERIFY(client.waitClosed()); // the close waits for the last piece
    }

    void idleTimeoutSends421()
    {
        FtpServerFixture server;
        server.setAnonymous(true);
        server.setIdleTimeout(1);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        MiniClient client;
        QVERIFY(client.open(server.port()));
        QVERIFY(client.login("anonymous", "guest@"));
        // No command is sent here: the server speaks first after its idle second, well within the
        // 10 s that reply() waits.
        const QByteArray r = client.reply();
        QVERIFY2(r.startsWith("421 ") && r.contains("timed out"), ("[" + r + "]").constData());
        QVERIFY(client.waitClosed());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("code");
        // The last two numbers name port 4 * 256 + 1 = 1025. The reply to PORT is all that is
        // checked.
        QTest::newRow("PORT refused")
            << "--refuse-port" << QByteArray("PORT 127,0,0,1,4,1") << QByteArray("500");
        QTest::newRow("REST refused")
            << "--refuse-rest" << QByteArray("REST 100") << QByteArray("502");
        // The counterpart without a switch: the same command is accepted, which shows that the 502
        // above comes from the switch.
        QTest::newRow("REST allowed") << "" << QByteArray("REST 100") << QByteArray("350");
    }

    void refusals()
    {
        QFETCH(QString, flag);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, code);
        FtpServerFixture server;
        server.setAnonymous(true);
        if (!flag.isEmpty())
            server.addArguments({ flag });
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        MiniClient client;
        QVERIFY(client.open(server.port()));
        QVERIFY(client.login("anonymous", "guest@"));
        QVERIFY(client.command("TYPE I").startsWith("200"));
        const QByteArray r = client.command(command);
        QVERIFY2(r.startsWith(code), r.constData());
    }

    void dropDataAfter()
    {
        FtpServerFixture server;
        server.setAnonymous(true);
        server.setDropDataAfter(30000);
        QByteArray content(100000, '\0');
        // The values run through all 256 bytes before they repeat, CR and LF among them, so a
        // changed line end or a shifted block would show in the comparison.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        writeFile(server.root() + QStringLiteral("/big.bin"), content);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        MiniClient client;
        QVERIFY(client.open(server.port()));
        QVERIFY(client.login("anonymous", "guest@"));
        QVERIFY(client.command("TYPE I").startsWith("200"));
        QByteArray replies;
        const QByteArray got = client.transfer("RETR big.bin", &replies);
        // The cut has to fall exactly at the limit: 30000 of the 100000 bytes arrive, unchanged,
        // and the 426 then reports the broken transfer.
        QCOMPARE(got, content.left(30000));
        QVERIFY2(replies.contains("426 "), replies.constData());
    }

    void throttledTransferIsComplete()
    {
        FtpServerFixture server;
        server.setAnonymous(true);
        server.setThrottle(64 * 1024);
        const QByteArray content(100 * 1024, 'z');
        writeFile(server.root() + QStringLiteral("/f.bin"), content);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        MiniClient client;
        QVERIFY(client.open(server.port()));
        QVERIFY(client.login("anonymous", "guest@"));
        QVERIFY(client.command("TYPE I").startsWith("200"));
        QByteArray replies;
        // The 10 s limit in transfer() applies to each wait for more data and not to the whole
        // transfer, so a slow server passes as long as bytes keep coming.
        QCOMPARE(client.transfer("RETR f.bin", &replies), content);
        QVERIFY2(replies.contains("226 "), replies.constData());
    }

    // pure-ftpd: its own virtual user logs in (a wrong password does not), is
    // kept inside the served folder, reads and writes there; stop() ends the
    // server with its sessions, and its port is free again.
    void pureFtpdServesItsUser()
    {
        // The text is the reason why this server cannot be used; the test is then reported as
        // skipped with it, not as failed.
        if (const QString why = FtpServerFixture::unavailable(FtpServerFixture::PureFtpd);
            !why.isEmpty())
            QSKIP(qPrintable(why));
        FtpServerFixture server(FtpServerFixture::PureFtpd);
        server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
        QVERIFY(QDir().mkpath(server.root() + QStringLiteral("/my folder")));
        writeFile(server.root() + QStringLiteral("/my folder/a.bin"), QByteArray(5000, 'a'));
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const quint16 port = server.port();

        // The wrong password gets a connection of its own, because login() expects a fresh
        // greeting each time.
        MiniClient refused;
        QVERIFY(refused.open(port));
        QVERIFY(!refused.login("anna", "wrong"));
        MiniClient client;
        QVERIFY(client.open(port));
        QVERIFY(client.login("anna", "s3cret"));
        QVERIFY(client.command("PWD").startsWith("257 \"/\""));
        // Going up from the root is accepted but leads nowhere: PWD still answers "/", so the
        // client does not get above the served folder.
        QVERIFY(client.command("CWD /..").startsWith("250"));
        QVERIFY(client.command("PWD").startsWith("257 \"/\""));
        QVERIFY(client.command("TYPE I").startsWith("200"));
        QByteArray replies;
        QCOMPARE(client.transfer("RETR /my folder/a.bin", &replies), QByteArray(5000, 'a'));
        QVERIFY2(replies.contains("226"), replies.constData());
        QVERIFY(client.command("CWD /my folder").startsWith("250"));
        // LIST has no path and so shows the folder entered by CWD. The blank before the name and
        // the line end after it make sure that the whole name is a.bin.
        const QByteArray listed = client.transfer("LIST", &replies);
        QVERIFY2(listed.contains(" a.bin\r\n"), listed.constData());
        QVERIFY(client.command("MKD made").startsWith("257"));
        // Looks on the disk as well, since the 257 alone would not show that the folder was made
        // inside the served one.
        QVERIFY(QFileInfo(server.root() + QStringLiteral("/my folder/made")).isDir());

        server.stop();
        QVERIFY(!server.isRunning());
        QVERIFY(client.waitClosed()); // the session went with the server
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(!probe.waitForConnected(2000));
        // Pure-ftpd-only: the switches of ftpserver.py are refused, not ignored.
        server.setDropDataAfter(10);
        QVERIFY(!server.start());
        QVERIFY(server.errorText().contains(QLatin1String("--drop-data-after")));
    }
};

// Sockets and timers need an application object but no display, so the variant without a GUI is
// enough.
QTEST_GUILESS_MAIN(tst_FtpServerFixture)
#include "tst_ftpserverfixture.moc"
