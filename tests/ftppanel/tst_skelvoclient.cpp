// The panel's typed engine client against the real engine library and a
// loopback server: calls reach the engine with their numbers, events come back.
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "ftppanel/SkelvoClient.h"
#include "platform/com/ComObjects.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TestEnvironment.h"

namespace {
const QString kLibrary = QStringLiteral(CORVANE_SKELVO_LIBRARY);
} // namespace

class tst_SkelvoClient : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }
    void emptyClientAcceptsEverything();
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
    QCOMPARE(client.MaxWorkers(), 0);
    QVERIFY(!client.Worker(0));
    QVERIFY(!client.WorkerTransfer(0, nullptr));
    QVERIFY(client.Transfers().isEmpty());
}

void tst_SkelvoClient::drivesTheEngine()
{
    QTemporaryDir served;
    FtpServerFixture server;
    server.setRoot(served.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SeedEngineSite(
        QStringLiteral("Home"), server.port(), QStringLiteral("anna"), QStringLiteral("secret"));

    QCOMPARE(platform::com::RegisterServerLibrary(kLibrary), platform::com::S_OK);
    std::unique_ptr<QObject> engine = SkelvoClient::CreateWorkers();
    QVERIFY(engine);
    SkelvoClient client;
    client.attach(engine.get());
    QSignalSpy events(&client, &SkelvoClient::FtpEvent);
    QSignalSpy logs(&client, &SkelvoClient::AddToLog);
    QSignalSpy closed(&client, &SkelvoClient::Closed);

    client.setAppPath(m_env->workingFolder());
    client.setMaxWorkers(4);
    QCOMPARE(client.MaxWorkers(), 4);
    client.Connect(QStringLiteral("Home"));
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(events.cbegin(), events.cend(),
            [](const QList<QVariant>& e) { return e.at(1).toInt() == FtpEventConnected; }),
        30000);
    QVERIFY(!logs.isEmpty());
    QVERIFY(client.Worker(0));
    QVERIFY(!client.Worker(1));
    QVERIFY(!client.WorkerTransfer(0, nullptr));
    QVERIFY(client.Transfers().isEmpty());

    client.AddCommand(CmdMkd, QStringLiteral("/made"), 0);
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("MKD /made"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(QDir(served.path()).exists(QStringLiteral("made")), 30000);

    client.AddCommand(CmdQuit, QString(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 30000);
    QCOMPARE(closed.first().at(0).value<qint16>(), qint16(0));
    client.attach(nullptr);
}

QTEST_GUILESS_MAIN(tst_SkelvoClient)
#include "tst_skelvoclient.moc"
