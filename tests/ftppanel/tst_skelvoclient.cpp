// The panel's typed engine client against the real engine library and a
// loopback server: calls reach the engine with their numbers, events come back,
// and every event of the engine's list joins the client by that list.
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <array>

#include "ftpengine/SkelvoEvents.h"
#include "ftppanel/SkelvoClient.h"
#include "platform/com/ComObjects.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

namespace {
const QString kLibrary = QStringLiteral(CORVANE_SKELVO_LIBRARY);

// Every entry of the event list expands to +1, so a list of three events would turn the constant
// below into 0 +1 +1 +1, which is 3.
#define SKELVO_COUNT_EVENT(name, parameters, arguments) +1
constexpr int kEventCount = 0 SKELVO_EVENTS(SKELVO_COUNT_EVENT);
#undef SKELVO_COUNT_EVENT

// An engine object of another build: one event with a parameter more, the
// others gone but the first.
class DriftedEngine : public QObject {
    Q_OBJECT
signals:
    // Keeps the signature the client expects, so it is the one event that still joins; Status
    // below carries an extra Colour, and its signature no longer matches.
    void AddToLog(qint16 WorkerIndex, const QString& sMsg, qint32 Colour);
    void Status(qint16 WorkerIndex, const QString& sMsg, qint32 Colour);
};
} // namespace

class tst_SkelvoClient : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so every test starts in a fresh environment.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void emptyClientAcceptsEverything();
    void everyEventJoinsByTheList();
    void driftedEventsAreReported();
    void drivesTheEngine();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_SkelvoClient::emptyClientAcceptsEverything()
{
    // Nothing registered: no engine, and the client still takes every call.
    QVERIFY(!SkelvoClient::CreateWorkers());
    SkelvoClient client;
    QVERIFY(client.isEmpty());
    client.setAppPath(m_env->workingFolder());
    client.Connect(QStringLiteral("Home"));
    client.AddCommand(CmdQuit, QString(), 0);
    client.SetParameter(SlotListArgument, QStringLiteral("-a"), 0);
    client.setMaxWorkers(2);
    // The 2 set above has no engine to hold it, so the count reads back as 0.
    QCOMPARE(client.MaxWorkers(), 0);
    QVERIFY(!client.Worker(0));
    QVERIFY(!client.WorkerTransfer(0, nullptr));
    QVERIFY(client.Transfers().isEmpty());
}

void tst_SkelvoClient::everyEventJoinsByTheList()
{
    QCOMPARE(platform::com::RegisterServerLibrary(kLibrary), platform::com::S_OK);
    std::unique_ptr<QObject> engine = SkelvoClient::CreateWorkers();
    QVERIFY(engine);
    SkelvoClient client;
    // attach returns the signatures it could not join; an empty list means the whole event list
    // matched.
    QCOMPARE(client.attach(engine.get()), QStringList());
    // The loop below only visits what Events() returns, so an entry absent from it would go
    // unnoticed without this count.
    QCOMPARE(SkelvoClient::Events().size(), kEventCount);
    // Each event raised on the live engine object reaches the client once,
    // every argument as it was raised.
    const QMetaObject* meta = engine->metaObject();
    for (const QMetaMethod& own : SkelvoClient::Events()) {
        // A signature the engine lacks gives index -1 and an invalid method, which the next check
        // reports by name.
        const QMetaMethod raised = meta->method(meta->indexOfSignal(own.methodSignature()));
        QVERIFY2(raised.isValid(), own.methodSignature().constData());
        QVariantList values;
        for (int i = 0; i < raised.parameterCount(); ++i) {
            const QMetaType type = raised.parameterMetaType(i);
            // Values depend on position: parameter 0 is 3 or "text 0", parameter 1 is 4 or "text
            // 1", so swapped arguments show up. The convert then gives each the exact parameter
            // type that invoke needs.
            QVariant value = type == QMetaType::fromType<QString>()
                ? QVariant(QStringLiteral("text %1").arg(i))
                : QVariant(i + 3);
            QVERIFY(value.convert(type));
            values.append(value);
        }
        // invoke takes at most ten arguments; slots left default are empty and count as not
        // passed. The filled ones only point into values, which must stay unchanged until the call
        // returns.
        std::array<QGenericArgument, 10> args;
        for (qsizetype i = 0; i < values.size(); ++i)
            args[size_t(i)] = QGenericArgument(values[i].typeName(), values[i].constData());
        QSignalSpy spy(&client, own);
        // A direct connection runs the receivers before invoke returns, so the spy can be counted
        // at once; a count of 2 would mean a doubled connection.
        QVERIFY(raised.invoke(engine.get(), Qt::DirectConnection, args[0], args[1], args[2],
            args[3], args[4], args[5], args[6], args[7], args[8], args[9]));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first(), values);
    }
    client.attach(nullptr);
}

void tst_SkelvoClient::driftedEventsAreReported()
{
    DriftedEngine engine;
    SkelvoClient client;
    // Every event of the list but the first is missing or drifted.
    QStringList drifted;
    for (const QMetaMethod& event : SkelvoClient::Events().mid(1))
        drifted << QString::fromLatin1(event.methodSignature());
    // The expected warnings must be announced before attach runs, and one that never arrives fails
    // the test. Escaping is needed because signatures contain parentheses.
    for (const QString& signature : drifted)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("raises no event ")
                + QRegularExpression::escape(signature) + QLatin1Char('$')));
    QCOMPARE(client.attach(&engine), drifted);
    // The event that matches still comes through.
    QSignalSpy logs(&client, &SkelvoClient::AddToLog);
    emit engine.AddToLog(2, QStringLiteral("joined"), 7);
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.first().at(1).toString(), QStringLiteral("joined"));
}

void tst_SkelvoClient::drivesTheEngine()
{
    // Declared before the server, so the folder is removed only after the server is destroyed.
    QTemporaryDir served;
    FtpServerFixture server;
    server.setRoot(served.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    // Needs the port of the started server, and must come before Connect looks up "Home".
    SeedEngineSite(
        QStringLiteral("Home"), server.port(), QStringLiteral("anna"), QStringLiteral("secret"));

    QCOMPARE(platform::com::RegisterServerLibrary(kLibrary), platform::com::S_OK);
    std::unique_ptr<QObject> engine = SkelvoClient::CreateWorkers();
    QVERIFY(engine);
    SkelvoClient client;
    client.attach(engine.get());
    // The spies are in place before Connect, so no early event is missed.
    QSignalSpy events(&client, &SkelvoClient::FtpEvent);
    QSignalSpy logs(&client, &SkelvoClient::AddToLog);
    QSignalSpy closed(&client, &SkelvoClient::Closed);

    client.setAppPath(m_env->workingFolder());
    client.setMaxWorkers(4);
    QCOMPARE(client.MaxWorkers(), 4);
    client.Connect(QStringLiteral("Home"));
    // Waits with the event loop running, up to 30 seconds, until some event carries the connected
    // code as its second argument.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(events.cbegin(), events.cend(),
            [](const QList<QVariant>& e) { return e.at(1).toInt() == FtpEventConnected; }),
        30000);
    QVERIFY(!logs.isEmpty());
    QVERIFY(client.Worker(0));
    // The maximum of 4 is only a ceiling: one connection has brought up worker 0 and no other.
    QVERIFY(!client.Worker(1));
    QVERIFY(!client.WorkerTransfer(0, nullptr));
    QVERIFY(client.Transfers().isEmpty());

    client.AddCommand(CmdMkd, QStringLiteral("/made"), 0);
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("MKD /made"), 30000));
    // The command can appear in the transcript before the folder exists on disk, so this polls
    // too.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(served.path()).exists(QStringLiteral("made")), 30000);

    client.AddCommand(CmdQuit, QString(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 30000);
    QCOMPARE(closed.first().at(0).value<qint16>(), qint16(0));
    client.attach(nullptr);
}

QTEST_GUILESS_MAIN(tst_SkelvoClient)
#include "tst_skelvoclient.moc"
