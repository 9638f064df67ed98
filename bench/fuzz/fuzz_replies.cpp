// Server bytes on a worker's control connection: the reply reader, the
// special replies (211, 227, 257) and the reply automaton, with the queue and
// time-out ticks and commands interleaved as the input chooses.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkerEvent.h"
#include "platform/net/IWinsock.h"

namespace {

// A socket whose bytes the fuzzer hands in; it never touches the network.
class FuzzSocket : public IWinsock {
public:
    using IWinsock::IWinsock;
    qint16 State() const override { return m_state; }
    QString LocalHostName() const override { return QStringLiteral("fuzz"); }
    QString LocalIP() const override { return QStringLiteral("127.0.0.1"); }
    qint32 LocalPort() const override { return m_localPort; }
    void setLocalPort(qint32 port) override { m_localPort = port; }
    QString RemoteHost() const override { return m_host; }
    void setRemoteHost(const QString& host) override { m_host = host; }
    QString RemoteHostIP() const override { return QStringLiteral("127.0.0.1"); }
    qint32 RemotePort() const override { return m_remotePort; }
    void setRemotePort(qint32 port) override { m_remotePort = port; }
    using IWinsock::Connect;
    // Connecting stops halfway here; the state becomes SckConnected only through connectNow() or
    // Accept().
    bool Connect() override
    {
        m_state = SckConnecting;
        return true;
    }
    bool Bind(qint32, const QString&) override { return true; }
    // Listening replaces any port set before with a fixed one, so a run does not depend on which
    // ports the machine has free.
    bool Listen() override
    {
        m_state = SckListening;
        m_localPort = 50000;
        return true;
    }
    bool Accept(qint32) override
    {
        m_state = SckConnected;
        return true;
    }
    // The bytes sent are dropped; only the state decides whether sending succeeds.
    bool SendData(const QByteArray&) override { return m_state == SckConnected; }
    // Hands over everything unread at once and empties the buffer, so a second call without a new
    // delivery returns 0.
    qint64 GetData(QByteArray& data) override
    {
        data = m_in;
        m_in.clear();
        return data.size();
    }
    qint64 BytesReceived() const override { return m_in.size(); }
    // Closing from this side discards unread bytes and emits no signal, unlike peerClose().
    void Close() override
    {
        m_state = SckClosed;
        m_in.clear();
    }
    int LastError() const override { return 0; }
    QString LastErrorText() const override { return QString(); }

    void connectNow()
    {
        // The state changes before the signal, so a slot that asks for it already sees the
        // connection as up.
        m_state = SckConnected;
        emit Connected();
    }
    // Adds to what is still unread, and the signal carries the whole unread amount: 10 bytes left
    // over and 5 new ones announce 15.
    void deliver(const QByteArray& bytes)
    {
        m_in += bytes;
        emit DataArrival(m_in.size());
    }
    // The far end's close leaves the state at SckClosing and keeps unread bytes readable until
    // Close() is called.
    void peerClose()
    {
        m_state = SckClosing;
        emit Closed();
    }

private:
    qint16 m_state = SckClosed;
    qint32 m_localPort = 0;
    qint32 m_remotePort = 0;
    QString m_host;
    QByteArray m_in;
};

// The socket factory sets these to the socket it made last for each role. They are for reaching
// the sockets from outside the worker and do not own them.
FuzzSocket* g_control = nullptr;
FuzzSocket* g_data = nullptr;
FuzzSocket* g_list = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Whatever the engine stores goes to a registry of its own.
    static QTemporaryDir dir;
    qputenv("CORVANE_REGISTRY", (dir.path() + QStringLiteral("/registry.db")).toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    // Every socket the engine asks for through the factory becomes a FuzzSocket. Any role other
    // than the two named here lands in g_data.
    SetWinsockFactory([](QObject* parent, const QString& role) -> IWinsock* {
        auto* s = new FuzzSocket(parent);
        (role == QLatin1String("ws21")              ? g_control
                : role == QLatin1String("ws20List") ? g_list
                                                    : g_data)
            = s;
        return s;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Declared ahead of the worker that holds its address, so it is destroyed after it.
    CWorkerEvent relay;
    auto worker = std::make_unique<CWorker>();
    worker->setWorkerIndex(qint16(in.ConsumeIntegralInRange<int>(0, 2)));
    worker->setWorkerEvent(&relay);
    worker->setSiteKey(QStringLiteral("Fuzz"));
    worker->setParamSlot(39, QStringLiteral("2"));
    worker->setParamSlot(41, QStringLiteral("1"));
    worker->setParamSlot(80, QStringLiteral("127.0.0.1"));
    worker->setParamSlot(81, QStringLiteral("21"));
    worker->setParamSlot(44, in.ConsumeBool() ? QStringLiteral("1") : QStringLiteral("0"));
    worker->StartQueueTimer();
    // Becomes null once the worker object is destroyed, so the loop and the closing steps can tell
    // whether it may still be used after a call into it.
    const QPointer<CWorker> alive(worker.get());
    // Needs a socket of the role ws21 to have been made by now, since the pointer is used without
    // a check.
    FuzzSocket* control = g_control;
    control->connectNow();
    // The step limit bounds the time one input can take; the loop also ends when the bytes run out
    // or the worker is gone or shut down.
    for (int step = 0; step < 64 && in.remaining_bytes() > 0 && alive && !alive->isShutDown();
         ++step) {
        // Values 5 to 9 all reach the default branch, so half of the range delivers server bytes
        // on the control connection and the rest is spread over ticks, commands and the list
        // socket.
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            worker->tmrQueue_Timer();
            break;
        case 1:
            worker->tmrwsTimeout_Timer();
            break;
        case 2: {
            const int command = in.ConsumeIntegralInRange<int>(0, 99);
            if (command == 99)
                break; // would read the site's settings
            worker->ftpCmd(command,
                QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(64))));
            break;
        }
        case 3:
            // A list socket need not exist or be open at this step; the step is then spent without
            // effect.
            if (g_list && g_list->State() != SckClosed)
                g_list->deliver(QByteArray::fromStdString(in.ConsumeRandomLengthString(256)));
            break;
        case 4:
            if (g_list && g_list->State() != SckClosed)
                g_list->peerClose();
            break;
        default:
            control->deliver(QByteArray::fromStdString(in.ConsumeRandomLengthString(512)));
            break;
        }
    }
    // With the input used up ConsumeBool() gives false, so the far end closes only when bytes
    // remain to ask for it.
    if (alive && !alive->isShutDown() && in.ConsumeBool())
        control->peerClose();
    if (alive)
        worker->silence();
    // Destroyed here by hand, while the relay and the input are still in place, so that teardown
    // is part of what each input exercises.
    worker.reset();
    return 0;
}
