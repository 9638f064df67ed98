// The pauses of a transfer run on the worker's own timer, never as a sleep of
// the thread every worker and window shares. Through a pause the worker keeps
// its place in its own sequence: it is not idle, takes no record, and the
// events of its transfer data connection wait until the pause is over.
#include "ftpengine/CWorker.h"

#include <QPointer>
#include <QTimer>

#include "ftpengine/SkelvoTypes.h"
#include "platform/com/ComHost.h"
#include "platform/net/IWinsock.h"

namespace {
// A socket that will not report closed is given up after this many passes.
constexpr int kCloseWaitPasses = 1000;
} // namespace

bool CWorker::InPause() const
{
    return m_PauseTimer && m_PauseTimer->isActive();
}

void CWorker::pauseThen(int ms, std::function<void()> then)
{
    if (!m_PauseTimer) {
        m_PauseTimer = new QTimer(this);
        m_PauseTimer->setSingleShot(true);
        // A precise timer never ends a pause early.
        m_PauseTimer->setTimerType(Qt::PreciseTimer);
        connect(m_PauseTimer, &QTimer::timeout, this, &CWorker::pauseOver);
    }
    m_AfterPause = std::move(then);
    m_PauseTimer->start(ms);
}

void CWorker::pauseOver()
{
    std::function<void()> then = std::move(m_AfterPause);
    m_AfterPause = nullptr;
    if (isShutDown() || !then)
        return;
    const QPointer<CWorker> self(this);
    then();
    if (self && !isShutDown() && !InPause())
        releaseHeldEvents();
}

void CWorker::finishPause()
{
    // What was already under way when the worker ends comes first, as it
    // would have had the pause been a sleep: a transfer handed over
    // completely still reports its end and its queue file goes.
    const QPointer<CWorker> self(this);
    while (self && !isShutDown() && InPause()) {
        m_PauseTimer->stop();
        pauseOver();
    }
}

void CWorker::cancelPause()
{
    if (m_PauseTimer)
        m_PauseTimer->stop();
    m_AfterPause = nullptr;
    setDataCloseHeld(false);
    m_DataIncoming.resize(0);
    m_DataDone = 0;
}

void CWorker::releaseHeldEvents()
{
    const QPointer<CWorker> self(this);
    // In the order the socket raised them: its data, then its close.
    if (ws20->BytesReceived() > 0)
        ws20_DataArrival(ws20->BytesReceived());
    if (!self || isShutDown() || InPause() || !dataCloseHeld())
        return;
    setDataCloseHeld(false);
    if (ws20->State() != SckClosed) // closed by the peer or cut, not by the transfer itself
        ws20_Close();
}

void CWorker::closeWaitThen(IWinsock* socket, const QString& label, bool beep,
    std::function<void(bool closed)> then, int pass)
{
    if (socket->State() == SckClosed) {
        then(true);
        return;
    }
    if (pass == kCloseWaitPasses) {
        then(false);
        return;
    }
    if (!label.isEmpty())
        RaiseAddToLog(label + SocketStateText(socket->State()), LogColour::White);
    socket->Close();
    if (beep)
        platform::com::HostBeep();
    pauseThen(1, [this, socket, label, beep, then = std::move(then), pass]() mutable {
        closeWaitThen(socket, label, beep, std::move(then), pass + 1);
    });
}
