/*
 * Exercises CWinsock against real Qt sockets on the loopback interface, checking the bytes that
 * arrive as well as the events raised and their order. A typical test gets a connected pair from
 * connectPair(), attaches an EventLog or a handler, sends, and then lets the event loop run until
 * the expected bytes and events are there. Both ends are driven from the test's own thread, so the
 * waiting loops must keep processing events or the transfer stands still. The file send path is a
 * setting of the class, not of one socket, so tests that choose one put the old one back through
 * SendPathScope.
 */
#include "platform/net/CWinsock.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// QTest columns store their values by metatype, so the enum needs one before addColumn and QFETCH
// can carry it.
Q_DECLARE_METATYPE(CWinsock::FileSendPath)

namespace {

// Records the events of one socket in the order they came.
struct EventLog {
    QStringList events;
    // Declared after `events`, so it is destroyed first: the connections are gone before the list
    // their lambdas write to.
    QObject scope; // the log's connections end with it
    explicit EventLog(IWinsock* s)
    {
        QObject::connect(s, &IWinsock::Connected, &scope, [this]() { events << "connect"; });
        QObject::connect(s, &IWinsock::ConnectionRequest, &scope,
            [this](qint32 id) { events << QStringLiteral("request:%1").arg(id); });
        // The number is the signal's own argument, which the tests read as the total waiting: "1"
        // and then "23" without a read between gives data:1 and later data:3.
        QObject::connect(s, &IWinsock::DataArrival, &scope,
            [this](qint64 n) { events << QStringLiteral("data:%1").arg(n); });
        QObject::connect(s, &IWinsock::SendComplete, &scope, [this]() { events << "sent"; });
        QObject::connect(s, &IWinsock::Error, &scope,
            [this](int n, const QString&) { events << QStringLiteral("error:%1").arg(n); });
        QObject::connect(s, &IWinsock::Closed, &scope, [this]() { events << "close"; });
    }
};

using SendPath = CWinsock::FileSendPath;

// The file send path for one test, the program's own again after it.
struct SendPathScope {
    // Initialised before the constructor body runs, so it holds the path in force before the new
    // one is set.
    SendPath saved = CWinsock::fileSendPath();
    explicit SendPathScope(SendPath path) { CWinsock::setFileSendPath(path); }
    // Runs also when a failed QVERIFY returns from the test early, so a failure does not leave its
    // path to the tests after it.
    ~SendPathScope() { CWinsock::setFileSendPath(saved); }
    // A copy would restore the saved path a second time, at a moment of its own.
    SendPathScope(const SendPathScope&) = delete;
    SendPathScope& operator=(const SendPathScope&) = delete;
};

// Lets the system pick a port by listening on port 0, then gives it up: the probe closes when it
// goes out of scope, so nothing listens there when the caller connects.
quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_CWinsock : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

    // Connects `socket` to `server` and returns the server's end.
    static QTcpSocket* connectPair(CWinsock& socket, QTcpServer& server)
    {
        // A server that already listens is kept as it is, so callers may set one up themselves or
        // leave that to this function.
        if (!server.isListening())
            server.listen(QHostAddress::LocalHost, 0);
        if (!socket.Connect(QStringLiteral("127.0.0.1"), server.serverPort()))
            return nullptr;
        // Blocks without running the event loop; the kernel completes the handshake, so the server
        // can see the connection before the socket has reported it.
        if (!server.waitForNewConnection(5000))
            return nullptr;
        // The server owns the returned socket. A test may delete it earlier to close that end;
        // otherwise it goes with the server.
        QTcpSocket* peer = server.nextPendingConnection();
        // The peer exists before the socket knows it is connected, so events are processed until
        // State() says so: at most 500 waits of 10 ms, about 5 seconds. Without this a test could
        // send too early and be refused for the wrong state.
        for (int i = 0; i < 500 && socket.State() != SckConnected; ++i)
            QTest::qWait(10);
        return socket.State() == SckConnected ? peer : nullptr;
    }

private slots:
    // Runs once before the tests; the files they write all go under this one environment's path,
    // which is why each test uses a file name of its own.
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void connectSendAndReceive()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        CWinsock socket;
        EventLog log(&socket);
        QCOMPARE(socket.State(), qint16(SckClosed));
        QTcpSocket* peer = connectPair(socket, server);
        QVERIFY(peer);
        // Compares the whole list, so a second event beside the connect would fail here too.
        QTRY_COMPARE(log.events, QStringList { "connect" });

        QCOMPARE(socket.LocalIP(), QStringLiteral("127.0.0.1"));
        QCOMPARE(socket.RemoteHostIP(), QStringLiteral("127.0.0.1"));
        QCOMPARE(socket.RemotePort(), qint32(server.serverPort()));
        // The port the peer sees at the far end is the one the system gave this socket, so the two
        // must agree.
        QCOMPARE(socket.LocalPort(), qint32(peer->peerPort()));

        QVERIFY(socket.SendData("USER anna\r\n"));
        QVERIFY(!log.events.contains("sent")); // never from inside SendData
        QTRY_VERIFY(log.events.contains("sent"));
        QByteArray atPeer;
        // QTRY_COMPARE evaluates its argument again on each try, so the += gathers pieces as they
        // come. Tries after the last byte append nothing and leave the result as it is.
        QTRY_COMPARE((atPeer += peer->readAll()), QByteArray("USER anna\r\n"));

        peer->write("331 ok\r\n");
        // BytesReceived() counts without consuming: "331 ok" and the line end are 8 bytes, and
        // they stay until GetData() takes them and brings the count to 0.
        QTRY_COMPARE(socket.BytesReceived(), qint64(8));
        QByteArray got;
        QCOMPARE(socket.GetData(got), qint64(8));
        QCOMPARE(got, QByteArray("331 ok\r\n"));
        QCOMPARE(socket.BytesReceived(), qint64(0));
        // Unread bytes add up: the event carries the total waiting.
        peer->write("1");
        QTRY_VERIFY(log.events.contains("data:1"));
        peer->write("23");
        QTRY_VERIFY(log.events.contains("data:3"));
        QCOMPARE(socket.GetData(got), qint64(3));
        // `got` still held the earlier reply, so this also shows that GetData() replaces the
        // buffer's content and does not append to it.
        QCOMPARE(got, QByteArray("123"));
        delete peer;
    }

    // Blocks sent one per SendComplete, as an upload does, to a peer that
    // reads only now and then: every byte arrives in order, one SendComplete
    // per block, never from inside SendData, and a Flush() before a blocking
    // pause gets the gathered blocks to the kernel. Blocks of a file go out
    // the same way, also when the file is closed before they are all sent.
    void blocksPacedBySendComplete_data()
    {
        // Each block is 8192 bytes, so 600 blocks are 4,915,200 bytes and 1200 are 9,830,400. A
        // readEveryMs of 0 reads on every pass of the loop; 50 lets data pile up between reads.
        // The path matters just for the rows that send from a file.
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("readEveryMs");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<SendPath>("path");
        QTest::newRow("peer reads at once") << 600 << 0 << false << SendPath::PageCache;
        QTest::newRow("peer lags, kernel buffers fill")
            << 1200 << 50 << false << SendPath::PageCache;
        QTest::newRow("file, peer reads at once") << 600 << 0 << true << SendPath::PageCache;
        QTest::newRow("file, peer lags, kernel buffers fill")
            << 1200 << 50 << true << SendPath::PageCache;
        QTest::newRow("file by read + send, peer reads at once")
            << 600 << 0 << true << SendPath::ReadAndSend;
        // Sends the kernel takes in part, the rest from the socket's buffer.
        QTest::newRow("file by read + send, peer lags, kernel buffers fill")
            << 1200 << 50 << true << SendPath::ReadAndSend;
    }
    void blocksPacedBySendComplete()
    {
        QFETCH(int, blocks);
        QFETCH(int, readEveryMs);
        QFETCH(bool, fromFile);
        QFETCH(SendPath, path);
        // Set before the socket is made and kept for the whole test, since the later blocks are
        // sent from a handler long after the first call.
        const SendPathScope pathScope(path);
        constexpr int kBlock = 8192;
        QTcpServer server;
        CWinsock socket;
        QTcpSocket* peer = connectPair(socket, server);
        QVERIFY(peer);
        QByteArray data(qsizetype(blocks) * kBlock, Qt::Uninitialized);
        // The first term repeats every 256 bytes, so alone it would make all blocks alike. The
        // second grows by one every 8191 bytes, one less than a block: block 0 starts with 0 and
        // block 1, at i = 8192, with 0 + 1 = 1. A block that is swapped or sent twice therefore
        // shows.
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(i * 31 + i / 8191);
        QFile file(m_env->path() + QStringLiteral("/blocks.bin"));
        if (fromFile) {
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
            // Closing writes out what QFile still buffers, so the descriptor opened next finds the
            // whole file.
            file.close();
            QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        }
        // One call for both sources, so the pacing below is the same for memory and file. Block 3,
        // for example, is the 8192 bytes from offset 24576.
        const auto send = [&](int block) {
            const qint64 from = qint64(block) * kBlock;
            return fromFile ? socket.SendFileData(file.handle(), from, kBlock)
                            : socket.SendData(data.mid(from, kBlock));
        };
        int sent = 0;
        int completes = 0;
        bool inSend = false;
        bool raisedInside = false;
        QObject scope; // the connection ends before the locals it uses
        // Each completion sends the next block, so at most one block is waiting for its
        // SendComplete. `inSend` is true just while a send call is on the stack; a completion that
        // sees it set was raised from inside that call, and `raisedInside` remembers it for the
        // check at the end.
        QObject::connect(&socket, &IWinsock::SendComplete, &scope, [&]() {
            raisedInside = raisedInside || inSend;
            ++completes;
            // The completion of the last block still counts above but has nothing more to send.
            if (sent == blocks)
                return;
            inSend = true;
            // `sent` goes up before the call is made, so it already counts the block being handed
            // over.
            send(sent++);
            inSend = false;
            if (sent == blocks) {
                socket.Flush(); // the last block reaches the kernel before a pause
                // Closing the file here, with bytes possibly still queued, is part of the test:
                // the socket must not depend on the caller's descriptor staying open. For the rows
                // that send from memory the file was not opened and this does nothing.
                file.close();
            }
        });
        // The first block starts the chain, so it is guarded by the same flag as those sent from
        // the handler.
        inSend = true;
        QVERIFY(send(0));
        inSend = false;
        sent = 1;
        QByteArray atPeer;
        QElapsedTimer lag;
        lag.start();
        // Bounds the loop at 20 seconds, so a stalled transfer ends in a failed size comparison
        // instead of a hang.
        QDeadlineTimer deadline(20000);
        while (atPeer.size() < data.size() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The time between reads is what lets the kernel buffers fill; events are processed on
            // every pass, so the sender goes on meanwhile.
            if (lag.elapsed() >= readEveryMs) {
                atPeer += peer->readAll();
                lag.restart();
            }
        }
        // The size comes first, so a failure tells missing bytes from bytes that are wrong or out
        // of place.
        QCOMPARE(atPeer.size(), data.size());
        QVERIFY(atPeer == data);
        QTRY_COMPARE(completes, blocks);
        // Gives a surplus completion time to show up; the QTRY above stops as soon as the count is
        // reached.
        QTest::qWait(20);
        QCOMPARE(completes, blocks); // one per block, none over
        QVERIFY(!raisedInside);
    }

    void connectionRefused()
    {
        CWinsock socket;
        EventLog log(&socket);
        QSignalSpy errors(&socket, &IWinsock::Error);
        // Connect() returns true because the attempt was started. The refusal arrives later,
        // through the event loop, as an Error event.
        QVERIFY(socket.Connect(QStringLiteral("127.0.0.1"), unusedPort()));
        QVERIFY(log.events.isEmpty()); // Connect() itself raises nothing
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), WinsockError::ConnectionRefused);
        QCOMPARE(
            errors.at(0).at(1).toString(), QStringLiteral("Connection is forcefully rejected"));
        QCOMPARE(socket.State(), qint16(SckError));
        // The error stands alone: a refused attempt gives neither a connect nor a close event.
        QCOMPARE(log.events, QStringList { "error:10061" });
        // An errored socket must be closed before it connects again.
        QVERIFY(!socket.Connect());
        QCOMPARE(socket.LastError(), WinsockError::InvalidOperation);
        // Close() is the way back from SckError to SckClosed, the state from which a socket may
        // connect.
        socket.Close();
        QCOMPARE(socket.State(), qint16(SckClosed));
    }

    void peerCloseDeliversDataFirst()
    {
        QTcpServer server;
        CWinsock socket;
        QTcpSocket* peer = connectPair(socket, server);
        QVERIFY(peer);
        // Made after the pair is connected, so the log begins with the events of the transfer.
        EventLog log(&socket);
        QByteArray got;
        QObject scope; // the connection ends before the locals it uses
        connect(&socket, &IWinsock::DataArrival, &scope, [&]() {
            QByteArray piece;
            socket.GetData(piece);
            got += piece;
        });
        peer->write("150 Opening\r\n226 Done\r\n");
        // The peer closes right behind its data, so the bytes and the end may reach the socket
        // together; the end must still be reported last.
        peer->disconnectFromHost();
        QTRY_VERIFY(log.events.contains("close"));
        // Checked without waiting any further: once the close event is there, all data must have
        // been delivered.
        QCOMPARE(got, QByteArray("150 Opening\r\n226 Done\r\n"));
        QCOMPARE(log.events.last(), QStringLiteral("close"));
        QCOMPARE(log.events.count("close"), 1);
        // The peer's close leaves the socket in SckClosing; it takes the socket's own Close() to
        // reach SckClosed.
        QCOMPARE(socket.State(), qint16(SckClosing));
        socket.Close();
        QCOMPARE(socket.State(), qint16(SckClosed));
        delete peer;
    }

    void closeIsSilentAndFlushesOutput_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<SendPath>("path");
        QTest::newRow("bytes") << false << SendPath::PageCache;
        QTest::newRow("file, closed by the caller first") << true << SendPath::PageCache;
        QTest::newRow("file by read + send, closed by the caller first")
            << true << SendPath::ReadAndSend;
    }
    void closeIsSilentAndFlushesOutput()
    {
        // An upload ends by closing the data connection right after the last
        // block: all of it must still reach the peer, and Close raises nothing.
        QFETCH(bool, fromFile);
        QFETCH(SendPath, path);
        const SendPathScope pathScope(path);
        QTcpServer server;
        CWinsock socket;
        QTcpSocket* peer = connectPair(socket, server);
        QVERIFY(peer);
        EventLog log(&socket);
        // 4 MiB, and no events are processed between the send and Close(), so the peer's Qt socket
        // has read none of it by then.
        const QByteArray block(4 * 1024 * 1024, 'x');
        if (fromFile) {
            // The file lives in this block, so its descriptor is closed before socket.Close()
            // runs, with the range possibly not yet sent.
            QFile file(m_env->path() + QStringLiteral("/close.bin"));
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QCOMPARE(file.write(block), block.size());
            // The send reads through the descriptor, which does not see bytes still held in
            // QFile's own buffer.
            QVERIFY(file.flush());
            QVERIFY(socket.SendFileData(file.handle(), 0, block.size()));
        } else {
            QVERIFY(socket.SendData(block));
        }
        socket.Close();
        // The state is SckClosed at once, although the output may still be on its way to the peer.
        QCOMPARE(socket.State(), qint16(SckClosed));
        QByteArray received;
        // The comma expression reads on every try and then tests the state, so the peer keeps
        // taking data while the wait goes on until its end is disconnected.
        QTRY_VERIFY_WITH_TIMEOUT(
            (received += peer->readAll(), peer->state() == QAbstractSocket::UnconnectedState),
            10000);
        // Takes what arrived between the last read and the disconnect.
        received += peer->readAll();
        QCOMPARE(received.size(), block.size());
        QTest::qWait(20);
        QVERIFY2(log.events.isEmpty(), qPrintable(log.events.join(',')));
        delete peer;
    }

    // Shared by the tests below, whose own _data functions just call it, so each of them runs once
    // per send path.
    void fileSendPaths_data()
    {
        QTest::addColumn<SendPath>("path");
        QTest::newRow("sendfile") << SendPath::PageCache;
        QTest::newRow("read + send") << SendPath::ReadAndSend;
    }

    // A file that shrinks after its range was handed over cannot be sent
    // whole: the peer sees a reset, not an end that says the file is whole,
    // and the socket reports an error. A range past the file's end is refused.
    void fileShrinkingUnderwayResets_data() { fileSendPaths_data(); }
    void fileShrinkingUnderwayResets()
    {
        QFETCH(SendPath, path);
        const SendPathScope pathScope(path);
        QTcpServer server;
        CWinsock socket;
        QTcpSocket* peer = connectPair(socket, server);
        QVERIFY(peer);
        EventLog log(&socket);
        constexpr qint64 kSize = 64 * 1024 * 1024;
        QFile file(m_env->path() + QStringLiteral("/shrinks.bin"));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // resize() gives the file its length without writing 64 MiB; the content is zeros, which
        // will do since just counts and the ending are checked.
        QVERIFY(file.resize(kSize));
        // The range starts 10 bytes before the end and asks for 11, so it is one byte too long:
        // the smallest overrun there is.
        QVERIFY(!socket.SendFileData(file.handle(), kSize - 10, 11));
        QCOMPARE(socket.LastError(), WinsockError::InvalidArgument);
        QVERIFY(socket.SendFileData(file.handle(), 0, kSize)); // the peer reads nothing yet
        // No events have been processed since the send, so the file loses its second half while
        // the range is still under way.
        QVERIFY(file.resize(kSize / 2));
        // The peer's end read with plain calls, which tell a reset from an end.
        const int end = ::fcntl(int(peer->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        // The duplicate descriptor keeps the connection open after the Qt socket is deleted, and
        // nothing but the recv calls below now reads from it.
        delete peer;
        qint64 received = 0;
        int endError = 0;
        std::vector<char> buffer(1 << 20);
        QDeadlineTimer deadline(20000);
        // `endError` is 0 while the connection lives, -1 after a plain end, and the errno value
        // after a failure. The sender needs this thread's event loop, so recv must not block:
        // MSG_DONTWAIT returns EAGAIN when nothing waits, and the loop goes round again.
        while (endError == 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const ssize_t n = ::recv(end, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0)
                received += n;
            else if (n == 0)
                endError = -1; // a plain end
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                endError = errno;
        }
        ::close(end);
        QCOMPARE(endError, ECONNRESET);
        // An upper bound, not an exact count: a reset can discard bytes the sender had queued, but
        // nothing past the 32 MiB that were left in the file may arrive.
        QVERIFY(received <= kSize / 2);
        // One error and nothing else, so the broken range gets no SendComplete.
        QTRY_COMPARE(log.events.join(QLatin1Char(',')), QStringLiteral("error:10053"));
    }

    // Bytes sent after a file range the kernel could not take at once follow
    // the whole range, never a part of it.
    void bytesAfterFileKeepOrder_data() { fileSendPaths_data(); }
    void bytesAfterFileKeepOrder()
    {
        QFETCH(SendPath, path);
        const SendPathScope pathScope(path);
        QTcpServer server;
        CWinsock socket;
        QTcpSocket* peer = connectPair(socket, server);
        QVERIFY(peer);
        QByteArray data(16 * 1024 * 1024, Qt::Uninitialized);
        // The same kind of pattern as for the paced blocks: with 4093 as the divisor, bytes 4096
        // apart differ, as 0 at the start and 1 at i = 4096. A piece sent from the wrong offset
        // shows.
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + i / 4093);
        QFile file(m_env->path() + QStringLiteral("/order.bin"));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(file.write(data), data.size());
        QVERIFY(file.flush());
        QVERIFY(socket.SendFileData(file.handle(), 0, data.size())); // more than the kernel takes
        // Accepted at once though the file range is still pending; the bytes must queue behind it.
        QVERIFY(socket.SendData("226 after the file\r\n"));
        QByteArray atPeer;
        const QByteArray expected = data + "226 after the file\r\n";
        QDeadlineTimer deadline(20000);
        // Reading starts after both sends were handed over, so the range had to wait in part while
        // the second send was made.
        while (atPeer.size() < expected.size() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            atPeer += peer->readAll();
        }
        QCOMPARE(atPeer.size(), expected.size());
        QVERIFY(atPeer == expected);
        delete peer;
    }

    // The peer goes away part way through a file: the socket says so once,
    // owes no SendComplete and stops sending.
    void peerClosingMidFile_data() { fileSendPaths_data(); }
    void peerClosingMidFile()
    {
        QFETCH(SendPath, path);
        const SendPathScope pathScope(path);
        QTcpServer server;
        CWinsock socket;
        QTcpSocket* peer = connectPair(socket, server);
        QVERIFY(peer);
        EventLog log(&socket);
        constexpr qint64 kSize = 64 * 1024 * 1024;
        QFile file(m_env->path() + QStringLiteral("/cut.bin"));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QVERIFY(file.resize(kSize));
        QVERIFY(socket.SendFileData(file.handle(), 0, kSize));
        qint64 received = 0;
        QDeadlineTimer deadline(20000);
        // Reads at least 1 MiB first, so the file is surely under way when the peer goes.
        while (received < (1 << 20) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            received += peer->readAll().size();
        }
        QVERIFY(received >= (1 << 20));
        delete peer; // unread bytes wait at its end: the close is a reset
        QTRY_VERIFY_WITH_TIMEOUT(!log.events.isEmpty(), 20000);
        // The first event ends the wait above; these 50 ms let a stray second error, a close or a
        // SendComplete show up in the log.
        QTest::qWait(50);
        QCOMPARE(log.events.join(QLatin1Char(',')), QStringLiteral("error:10054"));
        QCOMPARE(socket.State(), qint16(SckError));
        socket.Close();
        QCOMPARE(socket.State(), qint16(SckClosed));
    }

    void listenAndAccept()
    {
        CWinsock listener;
        // Port 0 lets the system choose; LocalPort() gives the real number once the socket
        // listens.
        listener.setLocalPort(0);
        QVERIFY(listener.Bind(0, QStringLiteral("127.0.0.1")));
        QVERIFY(listener.Listen());
        QCOMPARE(listener.State(), qint16(SckListening));
        const qint32 port = listener.LocalPort();
        QVERIFY(port > 0);
        QCOMPARE(listener.LocalIP(), QStringLiteral("127.0.0.1"));

        // Callers close the listener inside the request and accept on the
        // same object; the server may have sent already.
        qint32 accepted = 0;
        QString requester;
        qint32 requesterPort = 0;
        QObject scope; // the connection ends before the locals it uses
        // The order matters: the requester's address is read while the request is current, then
        // the listener closes, then the same object takes the connection. The id must stay good
        // across that Close(), and accepting has to happen inside the handler, since a request
        // left alone is refused.
        connect(&listener, &IWinsock::ConnectionRequest, &scope, [&](qint32 id) {
            requester = listener.RemoteHostIP();
            requesterPort = listener.RemotePort();
            listener.Close();
            if (listener.Accept(id))
                accepted = id;
        });
        QSignalSpy data(&listener, &IWinsock::DataArrival);
        QSignalSpy closed(&listener, &IWinsock::Closed);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(client.waitForConnected(5000));
        client.write("listing\r\n");
        // `accepted` is set just when Accept() returned true, so this waits for the accept itself,
        // not merely for the request.
        QTRY_VERIFY(accepted != 0);
        QCOMPARE(requester, QStringLiteral("127.0.0.1"));
        QCOMPARE(requesterPort, qint32(client.localPort()));
        QCOMPARE(listener.State(), qint16(SckConnected));
        QCOMPARE(listener.RemoteHostIP(), QStringLiteral("127.0.0.1"));
        QCOMPARE(listener.RemotePort(), qint32(client.localPort()));
        // "listing" and the line end are 9 bytes. They may have arrived before the accept and must
        // not be lost by it.
        QTRY_COMPARE(listener.BytesReceived(), qint64(9));
        client.disconnectFromHost();
        QTRY_COMPARE(closed.count(), 1);
        QByteArray got;
        // The bytes are left unread until after the close event, to show that the peer's close
        // does not throw them away.
        listener.GetData(got);
        QCOMPARE(got, QByteArray("listing\r\n"));

        QVERIFY(!listener.Accept(accepted)); // used up
        listener.Close();
        // An id that was not handed out is refused in the same way as one already used, with
        // InvalidArgument.
        QVERIFY(!listener.Accept(4711));
        QCOMPARE(listener.LastError(), WinsockError::InvalidArgument);
    }

    void requestNotAcceptedIsRefused()
    {
        CWinsock listener;
        QVERIFY(listener.Bind(0, QStringLiteral("127.0.0.1")));
        QVERIFY(listener.Listen());
        qint32 seen = 0;
        QObject scope; // the connection ends before the count it writes
        // Notes the id and does nothing more, which counts as turning the request down.
        connect(&listener, &IWinsock::ConnectionRequest, &scope, [&](qint32 id) { seen = id; });
        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress::LocalHost, quint16(listener.LocalPort()));
        // This succeeds all the same: the kernel completes the handshake before the listener
        // decides. The refusal then shows as a disconnect.
        QVERIFY(stranger.waitForConnected(5000));
        QTRY_VERIFY(seen != 0);
        QTRY_COMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
        listener.Close();
        // The id ended with its request, so keeping it for later is of no use.
        QVERIFY(!listener.Accept(seen));
        QCOMPARE(listener.LastError(), WinsockError::InvalidArgument);
    }

    void listenOnBusyPortFails()
    {
        QTcpServer busy;
        // Takes the port on all IPv4 addresses, so the listener cannot get it on any of them.
        QVERIFY(busy.listen(QHostAddress::AnyIPv4, 0));
        CWinsock socket;
        socket.setLocalPort(busy.serverPort());
        QVERIFY(!socket.Listen());
        QCOMPARE(socket.LastError(), WinsockError::AddressInUse);
        // A failed Listen() leaves the socket closed, not in SckError, so it raises no need for a
        // Close() first.
        QCOMPARE(socket.State(), qint16(SckClosed));
    }

    void misuseIsRefused()
    {
        CWinsock socket;
        QVERIFY(!socket.SendData("x"));
        QCOMPARE(socket.LastError(), WinsockError::WrongState);
        // An empty host is an argument error even though the port is good.
        QVERIFY(!socket.Connect(QString(), 21));
        QCOMPARE(socket.LastError(), WinsockError::InvalidArgument);
        // Ports end at 65535, so 70000 must be refused and not cut down to 16 bits, which would
        // give 4464.
        QVERIFY(!socket.Connect(QStringLiteral("127.0.0.1"), 70000));
        QVERIFY(!socket.Bind(0, QStringLiteral("::1"))); // IPv4 only
        // Succeeds after the refusals above, so they have left the socket usable. Listening then
        // makes Connect() an invalid operation.
        QVERIFY(socket.Listen());
        QVERIFY(!socket.Connect(QStringLiteral("127.0.0.1"), 21));
        QCOMPARE(socket.LastError(), WinsockError::InvalidOperation);
    }

    void errorNumbers_data()
    {
        // The Qt errors go through the table as int and are cast back in the test, so the column
        // needs no metatype for the enum.
        QTest::addColumn<int>("qtError");
        QTest::addColumn<int>("number");
        QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError) << 10061;
        QTest::newRow("host not found") << int(QAbstractSocket::HostNotFoundError) << 11001;
        QTest::newRow("timed out") << int(QAbstractSocket::SocketTimeoutError) << 10060;
        QTest::newRow("address in use") << int(QAbstractSocket::AddressInUseError) << 10048;
        QTest::newRow("would block") << int(QAbstractSocket::TemporaryError) << 10035;
        QTest::newRow("reset") << int(QAbstractSocket::RemoteHostClosedError) << 10054;
        QTest::newRow("network") << int(QAbstractSocket::NetworkError) << 10051;
        // An error without a number of its own still gets one, 10053, the same number the socket
        // reports for a file that shrank.
        QTest::newRow("unknown") << int(QAbstractSocket::UnknownSocketError) << 10053;
    }

    void errorNumbers()
    {
        QFETCH(int, qtError);
        QFETCH(int, number);
        QCOMPARE(CWinsock::ErrorNumber(QAbstractSocket::SocketError(qtError)), number);
        // Each number in the table must also have a text, since the Error event carries both.
        QVERIFY(!WinsockErrorText(number).isEmpty());
    }
};

// The sockets need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_CWinsock)
#include "tst_cwinsock.moc"
