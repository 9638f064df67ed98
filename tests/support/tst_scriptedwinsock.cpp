#include "platform/net/CWinsock.h"
#include "tests/support/ScriptedWinsock.h"
#include "tests/support/TestEnvironment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Turns the socket's signals into strings, so that a test can compare both the order and the
// arguments of events with one list.
struct EventLog {
    QStringList events;
    QByteArray received;
    // Being the last member, it is destroyed first, so no handler can run after events and
    // received are gone.
    QObject scope; // the log's connections end with it
    // take: read the data in each DataArrival, as the reply reader does.
    EventLog(IWinsock* s, bool take)
    {
        QObject::connect(s, &IWinsock::Connected, &scope, [this]() { events << "connect"; });
        QObject::connect(s, &IWinsock::DataArrival, &scope, [this, s, take](qint64 n) {
            events << QStringLiteral("data:%1").arg(n);
            if (take) {
                QByteArray piece;
                s->GetData(piece);
                received += piece;
            }
        });
        QObject::connect(s, &IWinsock::Error, &scope,
            [this](int n, const QString&) { events << QStringLiteral("error:%1").arg(n); });
        QObject::connect(s, &IWinsock::Closed, &scope, [this]() { events << "close"; });
        QObject::connect(s, &IWinsock::ConnectionRequest, &scope,
            [this](qint32 id) { events << QStringLiteral("request:%1").arg(id); });
    }
};

} // namespace

class tst_ScriptedWinsock : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void conversationFollowsTheScript()
    {
        ScriptedWinsock s;
        s.acceptConnect()
            .reply("220 hi\r\n")
            .expect("USER anna")
            .reply("331 pass\r\n")
            .expect("PASS secret")
            .reply("230 in\r\n");
        EventLog log(&s, true);
        // A minimal client: answer each reply with the next line.
        QObject scope; // the connection ends before the locals it uses
        // Qt calls slots in connection order. The log connected first, so received already holds
        // the new piece when this handler tests its ending.
        connect(&s, &IWinsock::DataArrival, &scope, [&]() {
            if (log.received.endsWith("220 hi\r\n"))
                s.SendData("USER anna\r\n");
            else if (log.received.endsWith("331 pass\r\n"))
                s.SendData("PASS secret\r\n");
        });
        QVERIFY(s.Connect(QStringLiteral("ftp.example"), 21));
        QCOMPARE(s.State(), qint16(SckConnecting));
        // Connect only starts the attempt; the result is delivered later from the event loop, so
        // nothing may be logged yet.
        QVERIFY(log.events.isEmpty());
        QTRY_VERIFY(s.scriptDone());
        QTRY_VERIFY(log.received.endsWith("230 in\r\n"));
        QCOMPARE(log.events.first(), QStringLiteral("connect"));
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(s.sentLines(), (QList<QByteArray> { "USER anna", "PASS secret" }));
        QVERIFY2(s.mismatches().isEmpty(), qPrintable(s.mismatches().join('\n')));
        QCOMPARE(s.State(), qint16(SckConnected));
    }

    void replyWaitsForItsLineAndItsDelay()
    {
        // The delay counts from the expected line, not from the start.
        ScriptedWinsock s;
        s.acceptConnect().expect("NOOP").reply("200 ok\r\n", 80);
        EventLog log(&s, true);
        QVERIFY(s.Connect(QStringLiteral("h"), 21));
        QTRY_COMPARE(log.events, QStringList { "connect" });
        // Waits longer than the 80 ms reply delay, so a reply timed from the connect would already
        // be in the log.
        QTest::qWait(150);
        QCOMPARE(log.events, QStringList { "connect" });

        bool earlyTimerFired = false;
        bool replyBeforeEarlyTimer = false;
        QObject scope; // the timer's handler ends before the locals it uses
        // Started just before the send, this timer should fire well ahead of the 80 ms reply. If
        // the delay were ignored, received would already be filled here; the first flag proves
        // that the check ran at all.
        QTimer::singleShot(20, &scope, [&]() {
            earlyTimerFired = true;
            replyBeforeEarlyTimer = !log.received.isEmpty();
        });
        QVERIFY(s.SendData("NOOP\r\n"));
        QTRY_COMPARE(log.received, QByteArray("200 ok\r\n"));
        QVERIFY(earlyTimerFired);
        QVERIFY(!replyBeforeEarlyTimer);
    }

    void splitArrivals()
    {
        // Pieces arrive as separate events; unread bytes add up.
        ScriptedWinsock s;
        s.acceptConnect().replyInPieces({ "22", "0 wel", "come\r\n" }, 5);
        EventLog log(&s, false);
        s.Connect(QStringLiteral("h"), 21);
        QTRY_VERIFY(s.scriptDone());
        // The log leaves the data unread, so each number is the total waiting: 2, then 2 + 5 = 7,
        // then 7 + 6 = 13. The single GetData below then takes all 13 bytes.
        QCOMPARE(log.events, (QStringList { "connect", "data:2", "data:7", "data:13" }));
        QByteArray all;
        QCOMPARE(s.GetData(all), qint64(13));
        QCOMPARE(all, QByteArray("220 welcome\r\n"));
    }

    void errorEvents_data()
    {
        QTest::addColumn<bool>("onConnect");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("state");
        QTest::newRow("refused") << true << 10061 << int(SckError);
        QTest::newRow("host not found") << true << 11001 << int(SckError);
        QTest::newRow("reset while connected") << false << 10054 << int(SckError);
        // The exception among the rows: the error is reported, but the state must stay connected.
        QTest::newRow("would block keeps the connection") << false << 10035 << int(SckConnected);
    }

    void errorEvents()
    {
        QFETCH(bool, onConnect);
        QFETCH(int, number);
        QFETCH(int, state);
        ScriptedWinsock s;
        // A refused connect raises the error in place of Connected; the other branch connects
        // first and then raises it on the open connection.
        if (onConnect)
            s.refuseConnect(number, 10);
        else
            s.acceptConnect().error(number, 10);
        QSignalSpy errors(&s, &IWinsock::Error);
        s.Connect(QStringLiteral("h"), 21);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), number);
        QCOMPARE(errors.at(0).at(1).toString(), WinsockErrorText(number));
        QCOMPARE(int(s.State()), state);
    }

    void peerCloseAfterData()
    {
        ScriptedWinsock s;
        s.acceptConnect().reply("421 Timeout.\r\n").peerClose();
        EventLog log(&s, true);
        s.Connect(QStringLiteral("h"), 21);
        QTRY_VERIFY(s.scriptDone());
        QCOMPARE(log.events, (QStringList { "connect", "data:14", "close" }));
        // A close by the peer leaves the socket in the closing state until the owner calls Close
        // itself.
        QCOMPARE(s.State(), qint16(SckClosing));
        s.Close();
        QCOMPARE(s.State(), qint16(SckClosed));
    }

    void reconnectAfterClose()
    {
        // A retry: the second Connect is answered by the second connect step.
        ScriptedWinsock s;
        s.refuseConnect(11001).acceptConnect(10).reply("220 again\r\n");
        EventLog log(&s, true);
        s.Connect(QStringLiteral("h"), 21);
        QTRY_COMPARE(log.events, QStringList { "error:11001" });
        // Outlasts the 10 given to the accept step, so a script that ran on without a second
        // Connect would show an extra event.
        QTest::qWait(30);
        QCOMPARE(log.events, QStringList { "error:11001" }); // waits for the next Connect
        s.Close();
        // Repeats the connect without naming host or port, after Close has ended the failed
        // attempt.
        QVERIFY(s.Connect());
        QTRY_VERIFY(s.scriptDone());
        QCOMPARE(log.events, (QStringList { "error:11001", "connect", "data:11" }));
        QCOMPARE(s.connectCalls(), 2);
    }

    void mismatchIsRecorded()
    {
        ScriptedWinsock s;
        s.acceptConnect().expect("CWD /pub").expect("PWD");
        s.Connect(QStringLiteral("h"), 21);
        // Once connected, the accept step is used up, so the count below covers only the expect
        // steps.
        QTRY_COMPARE(s.State(), qint16(SckConnected));
        // One full line and the start of another. The wrong line still uses up its expect step,
        // while "PW" is held until its line end arrives, so one step is left. The next send
        // completes "PWD", which matches. Both checks follow without an event loop turn, so lines
        // are matched inside SendData.
        s.SendData("CWD /tmp\r\nPW");
        QCOMPARE(s.stepsLeft(), 1);
        s.SendData("D\r\n");
        QVERIFY(s.scriptDone());
        QCOMPARE(s.mismatches().size(), 1);
        QVERIFY(s.mismatches().first().contains("CWD /tmp"));
        QCOMPARE(s.sentData(), QByteArray("CWD /tmp\r\nPWD\r\n"));
    }

    void listenAndAccept()
    {
        ScriptedWinsock s;
        s.setLocalAddress(QStringLiteral("10.0.0.2"), 5001);
        s.connectionRequest(3, 5).reply("file data");
        EventLog log(&s, true);
        QObject scope; // the connection ends before the locals it uses
        // The same object stops listening and then takes the connection, so Close must not discard
        // the pending request. The wrong id, 4, has to be refused without spoiling the Accept of 3
        // that follows. A failing QVERIFY here leaves only the lambda, but the test is still
        // marked as failed.
        connect(&s, &IWinsock::ConnectionRequest, &scope, [&](qint32 id) {
            s.Close();
            QVERIFY(!s.Accept(id + 1));
            QVERIFY(s.Accept(id));
        });
        QVERIFY(s.Listen());
        QCOMPARE(s.State(), qint16(SckListening));
        QCOMPARE(s.LocalPort(), 5001);
        QTRY_VERIFY(s.scriptDone());
        // Neither the local Close nor Accept adds an event: there is no "close" or "connect"
        // between the request and the 9 bytes.
        QCOMPARE(log.events, (QStringList { "request:3", "data:9" }));
        QCOMPARE(s.State(), qint16(SckConnected));
    }

    void factoryHook()
    {
        QObject owner;
        {
            // The sockets belong to owner, so this only observes the scripted one. It is declared
            // before the factory scope because the factory's lambda writes to it.
            QPointer<ScriptedWinsock> control;
            ScopedWinsockFactory scope([&](QObject* parent, const QString& role) -> IWinsock* {
                if (role != QLatin1String("ws21"))
                    return nullptr; // real socket for the others
                control = new ScriptedWinsock(parent);
                return control;
            });
            IWinsock* ws21 = CreateWinsock(&owner, QStringLiteral("ws21"));
            IWinsock* ws20 = CreateWinsock(&owner, QStringLiteral("ws20"));
            QCOMPARE(ws21, control.data());
            QCOMPARE(ws21->parent(), &owner);
            QVERIFY(qobject_cast<CWinsock*>(ws20));
            QCOMPARE(ws20->parent(), &owner);
        }
        // The factory scope has ended, so the role that was scripted above must give a real socket
        // again.
        QVERIFY(qobject_cast<CWinsock*>(CreateWinsock(&owner, QStringLiteral("ws21"))));
    }
};

// Supplies an application object without a GUI, which is enough for the event loop that the timers
// and waits need.
QTEST_GUILESS_MAIN(tst_ScriptedWinsock)
#include "tst_scriptedwinsock.moc"
