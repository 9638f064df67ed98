/*
 * Plays a queue of steps against the code under test, with one step under way at a time in
 * m_current and one single-shot timer for its delay. advance() loads the next step, runStep()
 * carries it out when the timer fires, and then advance() goes on. Calls from the code under test
 * feed the script: Connect() releases a waiting connect answer, and SendData() adds the lines that
 * Expect steps are matched against. The timer needs a running event loop. Connect(), Bind(),
 * Listen() and Accept() succeed only in the closed state, so Close() comes first when a socket is
 * used again.
 */
#include "tests/support/ScriptedWinsock.h"

#include <QPointer>

namespace {

// These numbers still reach Error and LastError(), but they do not end the connection: after
// WouldBlock a connected socket stays connected and can go on sending.
bool leavesStateAlone(int number)
{
    using namespace WinsockError;
    return number == Interrupted || number == WouldBlock || number == InProgress
        || number == AlreadyInProgress || number == AlreadyConnected;
}

} // namespace

ScriptedWinsock::ScriptedWinsock(QObject* parent)
    : IWinsock(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ScriptedWinsock::runStep);
}

ScriptedWinsock::~ScriptedWinsock() = default;

ScriptedWinsock& ScriptedWinsock::add(Step step)
{
    m_steps.push_back(std::move(step));
    // The script runs while it is still being built: the first step is loaded at once and later
    // ones queue behind it until it is done.
    advance();
    return *this;
}

ScriptedWinsock& ScriptedWinsock::acceptConnect(int delayMs)
{
    return add({ Kind::AcceptConnect, delayMs, {}, 0 });
}

ScriptedWinsock& ScriptedWinsock::refuseConnect(int number, int delayMs)
{
    return add({ Kind::RefuseConnect, delayMs, {}, number });
}

ScriptedWinsock& ScriptedWinsock::expect(const QByteArray& line)
{
    return add({ Kind::Expect, 0, line, 0 });
}

ScriptedWinsock& ScriptedWinsock::reply(const QByteArray& bytes, int delayMs)
{
    return add({ Kind::Deliver, delayMs, bytes, 0 });
}

ScriptedWinsock& ScriptedWinsock::replyInPieces(
    const QList<QByteArray>& pieces, int gapMs, int delayMs)
{
    bool first = true;
    for (const QByteArray& piece : pieces) {
        // Each delay counts from the step before, so with delayMs 20 and gapMs 5 three pieces
        // arrive after about 20, 25 and 30 ms. An empty list adds no step.
        add({ Kind::Deliver, first ? delayMs : gapMs, piece, 0 });
        first = false;
    }
    return *this;
}

ScriptedWinsock& ScriptedWinsock::error(int number, int delayMs)
{
    return add({ Kind::Fail, delayMs, {}, number });
}

ScriptedWinsock& ScriptedWinsock::peerClose(int delayMs)
{
    return add({ Kind::PeerClose, delayMs, {}, 0 });
}

ScriptedWinsock& ScriptedWinsock::connectionRequest(qint32 requestId, int delayMs)
{
    return add({ Kind::Request, delayMs, {}, requestId });
}

ScriptedWinsock& ScriptedWinsock::wait(int delayMs)
{
    return add({ Kind::Wait, delayMs, {}, 0 });
}

void ScriptedWinsock::setLocalAddress(const QString& ip, qint32 port)
{
    m_localIP = ip;
    m_boundPort = port;
    m_localPort = port;
}

void ScriptedWinsock::setPeerAddress(const QString& ip)
{
    m_remoteHostIP = ip;
}

// Takes the next step when none is under way. Expect steps finish here, at
// once, when the line was already sent; every other step acts from the timer,
// so no event is ever raised from inside a call of the code under test.
void ScriptedWinsock::advance()
{
    while (!m_running && !m_steps.empty()) {
        m_current = std::move(m_steps.front());
        m_steps.pop_front();
        m_running = true;
        switch (m_current.kind) {
        case Kind::Expect:
            matchSentLines();
            break;
        case Kind::AcceptConnect:
        case Kind::RefuseConnect:
            // Without a pending Connect() the step stays loaded with the timer off, and Connect()
            // starts the delay later.
            if (m_connectWanted)
                m_timer.start(m_current.delayMs);
            return;
        default:
            m_timer.start(m_current.delayMs);
            return;
        }
    }
}

void ScriptedWinsock::matchSentLines()
{
    // The whole condition is tested again after each match because advance() may have loaded
    // another kind of step. A line that differs is used up too, so the next Expect is compared
    // with the line after it.
    while (m_running && m_current.kind == Kind::Expect && m_linesMatched < m_sentLines.size()) {
        const QByteArray& line = m_sentLines.at(m_linesMatched++);
        if (line != m_current.bytes)
            m_mismatches.append(
                QStringLiteral("expected \"%1\", sent \"%2\"")
                    .arg(QString::fromUtf8(m_current.bytes), QString::fromUtf8(line)));
        m_running = false;
        advance();
    }
}

void ScriptedWinsock::runStep()
{
    if (!m_running)
        return;
    // A copy is needed: a handler that adds a step makes advance() overwrite m_current during the
    // emit.
    const Step step = m_current;
    m_running = false;
    // A handler may delete this socket, so after an emit the members are touched only while self
    // is still set.
    const QPointer<ScriptedWinsock> self(this);
    switch (step.kind) {
    case Kind::AcceptConnect:
        m_connectWanted = false;
        m_state = SckConnected;
        emit Connected();
        break;
    case Kind::RefuseConnect:
        m_connectWanted = false;
        m_state = SckError;
        m_lastError = step.number;
        emit Error(step.number, WinsockErrorText(step.number));
        break;
    case Kind::Deliver:
        if (m_state != SckConnected && m_state != SckClosing) {
            m_mismatches.append(QStringLiteral("data \"%1\" due while the socket is in state %2")
                                    .arg(QString::fromUtf8(step.bytes))
                                    .arg(m_state));
            break;
        }
        m_in.append(step.bytes);
        // The count covers all unread bytes, not just this piece: 3 left unread and 15 new ones
        // give 18.
        emit DataArrival(m_in.size());
        break;
    case Kind::Fail:
        if (!leavesStateAlone(step.number))
            m_state = SckError;
        m_lastError = step.number;
        emit Error(step.number, WinsockErrorText(step.number));
        break;
    case Kind::PeerClose:
        if (m_state == SckConnected) {
            m_state = SckClosing;
            emit Closed();
        }
        break;
    case Kind::Request:
        // The id can be accepted only while the handlers of ConnectionRequest run. Accept() also
        // needs the closed state, so a listening socket has to be closed in the handler before it
        // accepts.
        m_requests.append(step.number);
        emit ConnectionRequest(step.number);
        if (self)
            m_requests.removeOne(step.number); // not accepted: refused
        break;
    case Kind::Wait:
    case Kind::Expect:
        break;
    }
    if (self)
        advance();
}

bool ScriptedWinsock::fail(int number)
{
    m_lastError = number;
    return false;
}

bool ScriptedWinsock::Connect()
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    if (m_remoteHost.trimmed().isEmpty() || m_remotePort <= 0 || m_remotePort > 65535)
        return fail(WinsockError::InvalidArgument);
    ++m_connectCalls;
    m_lastError = 0;
    m_in.clear();
    m_state = SckConnecting;
    m_connectWanted = true;
    // Starts a connect answer that was loaded before this call. If another step is under way,
    // m_connectWanted stays set for advance() to find.
    if (m_running
        && (m_current.kind == Kind::AcceptConnect || m_current.kind == Kind::RefuseConnect)
        && !m_timer.isActive())
        m_timer.start(m_current.delayMs);
    return true;
}

bool ScriptedWinsock::Bind(qint32 port, const QString& localIP)
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    m_localPort = port;
    if (!localIP.isEmpty())
        m_localIP = localIP;
    return true;
}

bool ScriptedWinsock::Listen()
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    // Port 0 leaves the choice to the system; here m_boundPort is the answer, 50000 unless
    // setLocalAddress() changed it.
    if (m_localPort == 0)
        m_localPort = m_boundPort;
    m_state = SckListening;
    return true;
}

bool ScriptedWinsock::Accept(qint32 requestId)
{
    if (m_state != SckClosed)
        return fail(WinsockError::InvalidOperation);
    if (!m_requests.removeOne(requestId))
        return fail(WinsockError::InvalidArgument);
    m_in.clear();
    m_state = SckConnected;
    return true;
}

bool ScriptedWinsock::SendData(const QByteArray& data)
{
    if (m_state != SckConnected)
        return fail(WinsockError::WrongState);
    m_sent.append(data);
    m_partialLine.append(data);
    qsizetype lf;
    // A line may be sent over several calls: "USER an" waits in m_partialLine until "na\r\n"
    // completes it, and "USER anna" is recorded.
    while ((lf = m_partialLine.indexOf('\n')) >= 0) {
        QByteArray line = m_partialLine.left(lf);
        if (line.endsWith('\r'))
            line.chop(1);
        m_sentLines.append(line);
        m_partialLine.remove(0, lf + 1);
    }
    const QPointer<ScriptedWinsock> self(this);
    // Queued, so that SendComplete comes after SendData() has returned, and not at all if the
    // socket has left the connected state by then.
    QTimer::singleShot(0, this, [self]() {
        if (self && self->m_state == SckConnected)
            emit self->SendComplete();
    });
    matchSentLines();
    return true;
}

qint64 ScriptedWinsock::GetData(QByteArray& data)
{
    // The swap leaves the caller's old content in m_in, which the resize then drops.
    data.swap(m_in);
    m_in.resize(0);
    return data.size();
}

void ScriptedWinsock::Close()
{
    ++m_closeCalls;
    m_state = SckClosed;
    m_connectWanted = false;
    m_in.clear();
    // An unfinished line must not join the first line of the next connection. The complete lines
    // and m_linesMatched stay, so the expectations run on across a reconnect.
    m_partialLine.clear();
    // A connect answer still waiting for its delay is for a later Connect().
    if (m_running
        && (m_current.kind == Kind::AcceptConnect || m_current.kind == Kind::RefuseConnect))
        m_timer.stop();
}
