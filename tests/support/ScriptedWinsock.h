#pragma once
// In-process twin of the socket for unit tests. A script of steps runs in
// order: each step waits for its delay (counted from the end of the previous
// step), then acts. Steps that deliver data, errors or a peer close run on
// their own; expect() waits until the code under test has sent a line.
// Everything sent is recorded.
//
//   auto* s = new ScriptedWinsock(parent);
//   s->acceptConnect()
//    .reply("220 hello\r\n")
//    .expect("USER anna")
//    .replyInPieces({"33", "1 pass please\r\n"}, 5)
//    .expect("PASS secret")
//    .error(WinsockError::ConnectionReset, 100);

#include "platform/net/IWinsock.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <deque>

class ScriptedWinsock : public IWinsock {
    Q_OBJECT
public:
    explicit ScriptedWinsock(QObject* parent = nullptr);
    ~ScriptedWinsock() override;

    // --- script; each returns *this --------------------------------------
    // Answer the next Connect(): connected after delayMs.
    ScriptedWinsock& acceptConnect(int delayMs = 0);
    // Answer the next Connect() with an Error event (10061, 11001 ...).
    ScriptedWinsock& refuseConnect(int number, int delayMs = 0);
    // Wait for the code under test to send `line` (compared without its CR LF).
    // A different line is recorded in mismatches() and the script goes on.
    ScriptedWinsock& expect(const QByteArray& line);
    // Deliver bytes as one arrival.
    ScriptedWinsock& reply(const QByteArray& bytes, int delayMs = 0);
    // Deliver pieces as separate arrivals, gapMs apart (the first after delayMs).
    ScriptedWinsock& replyInPieces(const QList<QByteArray>& pieces, int gapMs = 0, int delayMs = 0);
    // Raise an Error event; the state becomes 9 (a WouldBlock-type number
    // leaves the state alone, as the real socket does).
    ScriptedWinsock& error(int number, int delayMs = 0);
    // The peer closes: state 8, then the Closed event.
    ScriptedWinsock& peerClose(int delayMs = 0);
    // Listening sockets: a connection request after delayMs.
    ScriptedWinsock& connectionRequest(qint32 requestId, int delayMs = 0);
    // Nothing but a pause.
    ScriptedWinsock& wait(int delayMs);

    // --- what happened ---------------------------------------------------
    bool scriptDone() const { return m_steps.empty() && !m_running; }
    qsizetype stepsLeft() const { return qsizetype(m_steps.size()) + (m_running ? 1 : 0); }
    const QByteArray& sentData() const { return m_sent; }
    // Complete lines sent (without CR LF), in order.
    QList<QByteArray> sentLines() const { return m_sentLines; }
    QStringList mismatches() const { return m_mismatches; }
    int connectCalls() const { return m_connectCalls; }
    int closeCalls() const { return m_closeCalls; }

    // Values the twin reports for its ends.
    void setLocalAddress(const QString& ip, qint32 port);
    void setPeerAddress(const QString& ip);
    void setLocalHostName(const QString& name) { m_localHostName = name; }

    // --- IWinsock --------------------------------------------------------
    qint16 State() const override { return m_state; }
    QString LocalHostName() const override { return m_localHostName; }
    QString LocalIP() const override { return m_localIP; }
    qint32 LocalPort() const override { return m_localPort; }
    void setLocalPort(qint32 port) override { m_localPort = port; }
    QString RemoteHost() const override { return m_remoteHost; }
    void setRemoteHost(const QString& host) override { m_remoteHost = host; }
    QString RemoteHostIP() const override { return m_remoteHostIP; }
    qint32 RemotePort() const override { return m_remotePort; }
    void setRemotePort(qint32 port) override { m_remotePort = port; }

    using IWinsock::Connect;
    bool Connect() override;
    bool Bind(qint32 port, const QString& localIP) override;
    bool Listen() override;
    bool Accept(qint32 requestId) override;
    bool SendData(const QByteArray& data) override;
    qint64 GetData(QByteArray& data) override;
    qint64 BytesReceived() const override { return m_in.size(); }
    void Close() override;
    int LastError() const override { return m_lastError; }
    QString LastErrorText() const override { return WinsockErrorText(m_lastError); }

private:
    enum class Kind {
        AcceptConnect,
        RefuseConnect,
        Expect,
        Deliver,
        Fail,
        PeerClose,
        Request,
        Wait
    };
    struct Step {
        Kind kind;
        int delayMs = 0;
        QByteArray bytes;
        int number = 0;
    };

    ScriptedWinsock& add(Step step);
    void advance();
    void runStep();
    void matchSentLines();
    bool fail(int number);

    std::deque<Step> m_steps;
    Step m_current {};
    bool m_running = false; // m_current is under way (waiting for its delay or a line)
    bool m_connectWanted = false;
    QTimer m_timer;

    QByteArray m_in;
    QByteArray m_sent;
    QByteArray m_partialLine;
    QList<QByteArray> m_sentLines;
    qsizetype m_linesMatched = 0;
    QStringList m_mismatches;
    QList<qint32> m_requests;

    qint16 m_state = SckClosed;
    QString m_localHostName = QStringLiteral("scripted");
    QString m_localIP = QStringLiteral("127.0.0.1");
    qint32 m_localPort = 0;
    qint32 m_boundPort = 50000;
    QString m_remoteHost;
    QString m_remoteHostIP = QStringLiteral("127.0.0.1");
    qint32 m_remotePort = 0;
    int m_lastError = 0;
    int m_connectCalls = 0;
    int m_closeCalls = 0;
};
