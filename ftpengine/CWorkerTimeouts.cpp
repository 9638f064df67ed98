// The one-second watch (command time-out, worker time-out, retry countdown),
// the sorting of socket errors and the orderly end of a worker.
#include "ftpengine/CWorker.h"

#include <QFile>
#include <QPointer>
#include <cmath>

#include "ftpengine/CWorkerEvent.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/com/ComHost.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/net/IWinsock.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

QString decimal(double v)
{
    return QString::number(qint64(std::llround(v)));
}

} // namespace

void CWorker::tmrwsTimeout_Timer()
{
    if (isShutDown())
        return;
    if (++m_TimeoutTicks > 2147483600)
        m_TimeoutTicks = 0;

    if (m_TimeoutArmed) {
        if (endsAfterData()) {
            if (m_TimeoutTicks >= ParamNumber(SlotCommandTimeout))
                ShutdownWorker(); // the data stopped without its close
            return;
        }
        if (!isQuitting()
            && (!m_PendingReplies.isEmpty() || m_Session == SessionState::AwaitingGreeting)) {
            // Command time-out: drop the overdue reply (one per tick while quiet).
            // The greeting counts as the reply to the connection, command 0.
            if (m_TimeoutTicks >= ParamNumber(SlotCommandTimeout)) {
                bool login = true; // the greeting, USER, PASS or ACCT
                if (m_PendingReplies.isEmpty()) {
                    RaiseAddToLog(QStringLiteral("Timeout:Cmd0,"), LogColour::Orange);
                } else {
                    const PendingReply& oldest = m_PendingReplies.first();
                    const qint32 command = qAbs(oldest.number);
                    login = command == CmdUser || command == CmdPass || command == CmdAcct
                        || command == CmdUserAgain;
                    RaiseAddToLog(QStringLiteral("Timeout:Cmd") + QString::number(oldest.number)
                            + QLatin1Char(',') + maskPassword(oldest.number, oldest.argument),
                        LogColour::Orange);
                    PopPendingReply();
                }
                // During a transfer the late reply would be read as the answer
                // to a later command and free the worker with its record
                // unfinished: the session is given up like a lost one.
                if (login || m_TransferKind != TransferKind::None)
                    serverNotAnswering();
            }
        } else if (m_WorkerIndex != 0) {
            if (!isQuitting() && tmrFxp->Interval() != 0) {
                // a server-to-server copy is being followed
            } else if (isQuitting()) {
                ShutdownWorker();
            } else {
                const double t = ParamNumber(SlotWorkerTimeout);
                if ((t == 0 || m_TimeoutTicks < t) && m_Param[SlotSiteKey] == m_SiteKey) {
                    RaiseStatus(t == 0 ? QStringLiteral("Idle")
                                       : QStringLiteral("Idle ") + decimal(t - m_TimeoutTicks));
                } else {
                    RaiseAddToLog(QStringLiteral("Worker Timeout"), LogColour::Blue);
                    ftpCmd(CmdQuit);
                }
            }
        } else if (isQuitting()) {
            ShutdownWorker();
        }
        return;
    }

    m_TimeoutArmed = true;
    if (m_WorkerIndex == 0 && ParamNumber(SlotRetryCountdown) != 0) {
        if (ParamNumber(SlotRetryCountdown) != 1) {
            m_Param[SlotRetryCountdown] = decimal(ParamNumber(SlotRetryCountdown) - 1);
            m_TimeoutArmed = false;
        } else {
            if (ParamNumber(SlotConnectRetries) != 0) {
                m_Param[SlotConnectRetries]
                    = decimal(ParamNumber(SlotConnectRetries) - 1); // a login retry
            } else {
                m_Param[SlotReconnectAttempts]
                    = decimal(ParamNumber(SlotReconnectAttempts) - 1); // a reconnection
                m_Param[SlotInitialDir] = m_Param[SlotCurrentDir];
            }
            m_Param[SlotRetryCountdown].clear();
            m_TimeoutTicks = 0;
            FTPConnect();
            return;
        }
    }
    m_TimeoutTicks = 0;
}

void CWorker::finishInterruptedTransfer()
{
    const QString queueFile = m_Param[SlotBatch];
    if (m_Silent || queueFile.isEmpty())
        return;
    QString line;
    if (m_TransferKind == TransferKind::Download && !folderTransfer()) {
        // Bytes the data connection still holds are the file's too.
        if (m_DownloadFile && ws20 && ws20->BytesReceived() > 0) {
            ws20->GetData(m_DataIncoming);
            const QByteArrayView local
                = localForm(m_DataIncoming.constData(), m_DataIncoming.size());
            if (m_DownloadFile->write(local.data(), local.size()) == local.size())
                m_TransferPos += local.size();
        }
        finishTypeA();
        if (m_DownloadFile) {
            m_DownloadFile->close();
            m_DownloadFile.reset();
        }
        const bool whole = m_TransferSize > 0 && m_TransferPos >= m_TransferSize;
        line = QStringLiteral("Close Worker: ") + localPath() + QLatin1Char(' ')
            + QString::number(m_TransferPos) + QLatin1Char('/') + QString::number(m_TransferSize)
            + (whole ? QStringLiteral(": the connection ended before the server confirmed it")
                     : QStringLiteral(": incomplete, the connection ended"));
        if (whole)
            SetLocalFileTime(localPath(), m_Param[SlotFileDate]);
    } else {
        line = QStringLiteral("Close Worker: ") + m_Param[SlotTransferType] + QLatin1Char(' ')
            + m_Param[SlotFileName] + QStringLiteral(": ended unfinished, the connection ended");
    }
    RaiseAddToLog(line, LogColour::Red);
    completeQueueFile();
    m_Param[SlotBatch].clear();
}

void CWorker::serverNotAnswering()
{
    // Nothing more will come of this session: the server is treated as gone,
    // which retries the login, reconnects or ends the worker as a lost
    // connection does (a transfer under way ends reported).
    ClearCommandQueues();
    setSession(SessionState::Closed);
    if (ws21->State() != SckClosed)
        ws21->Close();
    HandleSocketError(WinsockError::TimedOut);
}

void CWorker::closeControlForRetry()
{
    setSession(SessionState::Connecting); // what is queued now waits for the next login
    m_PendingReplies.clear(); // the ended connection's replies never come
    if (ws21->State() != SckConnected && ws21->State() != SckClosed) {
        RaiseAddToLog(SocketStateText(ws21->State()), LogColour::Yellow);
        RaiseAddToLog(QStringLiteral(" .. Closing."), LogColour::Blue);
        ws21->Close();
    }
    RaiseAddToLog(SocketStateText(ws21->State()), LogColour::Yellow);
}

void CWorker::HandleSocketError(int number)
{
    switch (number) {
    case 10004:
    case 10035:
    case 10036:
    case 10037:
    case 10056:
        platform::com::HostBeep(); // nothing else changes
        return;
    case 10050:
    case 10051:
    case 10052:
    case 10053:
    case 10054:
    case 10057:
    case 10058:
    case 10060:
    case 10064:
    case 10065:
    case 10091:
    case 10094:
    case 11001:
    case 11002:
        connectionLost(QString::number(number) + QLatin1Char(':') + WinsockErrorText(number));
        return;
    default:
        ShutdownWorker();
        return;
    }
}

void CWorker::connectionLost(const QString& how)
{
    // While browsing nothing else would say so; a transfer's own red line
    // says what became of it, and a login not yet done its retries.
    if (m_WorkerIndex == 0 && m_Session == SessionState::Ready
        && m_TransferKind == TransferKind::None)
        RaiseAddToLog(QStringLiteral("Connection lost: ") + m_Param[SlotHost] + QLatin1Char(':')
                + m_Param[SlotPort] + QStringLiteral(": ") + how,
            LogColour::Red);
    reconnectOrEnd();
}

void CWorker::reconnectOrEnd()
{
    if (m_WorkerIndex != 0 || ParamNumber(SlotAutoReconnect) == 0 || isQuitting()) {
        ShutdownWorker();
        return;
    }
    if (ParamNumber(SlotConnectRetries) != 0) {
        // Not logged in yet: another login attempt after the delay.
        closeControlForRetry();
        RaiseAddToLog(QStringLiteral("Login attempts remaining:") + m_Param[SlotConnectRetries]
                + QStringLiteral(":Connecting in ") + m_Param[SlotRetryDelay]
                + QStringLiteral(" seconds"),
            LogColour::Blue);
        m_Param[SlotRetryCountdown] = m_Param[SlotRetryDelay];
        tmrwsTimeout->setInterval(1000);
        // The countdown runs on ticks that find the watch quiet: start it now.
        resetWatch();
        if (ParamNumber(SlotRetryCountdown) == 0) {
            m_Param[SlotRetryCountdown] = QStringLiteral("1");
            tmrwsTimeout_Timer();
        }
        return;
    }
    if (m_Param[SlotConnectRetries].isEmpty()
        && std::nearbyint(ParamNumber(SlotReconnectAttempts)) != 0) {
        closeControlForRetry();
        RaiseAddToLog(QStringLiteral("Reconnection attempts remaining:")
                + m_Param[SlotReconnectAttempts] + QStringLiteral(":Connecting in ")
                + m_Param[SlotRetryDelay] + QStringLiteral(" seconds"),
            LogColour::Blue);
        m_Param[SlotRetryCountdown] = m_Param[SlotRetryDelay];
        const bool immediate = ParamNumber(SlotRetryCountdown) == 0;
        if (immediate)
            m_Param[SlotRetryCountdown] = QStringLiteral("1");
        finishInterruptedTransfer();
        EndTransfer();
        if (immediate && !isShutDown())
            tmrwsTimeout_Timer();
        return;
    }
    ShutdownWorker();
}

void CWorker::ShutdownWorker()
{
    if (isShutDown())
        return; // the pool hears of an end once
    const QPointer<CWorker> self(this);
    finishPause();
    if (!self || isShutDown())
        return;
    if (listCloseHeld() && !finishListSteps())
        return;
    setSession(SessionState::ShutDown);
    if (ws21)
        RaiseAddToLog(SocketStateText(ws21->State()), LogColour::Yellow);
    m_Param[SlotReconnectAttempts].clear();
    for (CIntervalTimer* t : { tmrQueue, tmrwsTimeout, tmrFxp }) {
        if (t)
            t->setInterval(0);
    }
    cancelPause();
    if (ws21) {
        if (ws21->State() == SckConnected && !m_PendingReplies.isEmpty()) {
            RaiseAddToLog(QStringLiteral("28.ABOR"), LogColour::Green);
            ws21->SendData(QByteArrayLiteral("ABOR\r\n"));
        }
        if (ws21->State() != SckClosed) {
            RaiseAddToLog(QStringLiteral(" .. Closing."), LogColour::Blue);
            ws21->Close();
            RaiseAddToLog(SocketStateText(ws21->State()), LogColour::Yellow);
        }
    }
    finishInterruptedTransfer();
    if (m_ListFile && m_Param[SlotListArgument].isEmpty())
        m_ListFolder = m_Param[SlotCurrentDir];
    const bool listHeld = m_ListReply == ListReply::HeldForReply;
    if (listHeld || (m_ListFile && m_Param[SlotListArgument].isEmpty()))
        dropListing(QStringLiteral("the connection ended"), listHeld);
    for (IWinsock* s : { ws20, ws20List }) {
        if (s && s->State() != SckClosed)
            s->Close();
    }
    if (m_WorkerIndex >= 1 && m_WorkerIndex <= 6)
        RaiseFtpEvent(FtpEventWorkerClosing, QString());
    if (m_WorkerEvent && !m_Silent)
        m_WorkerEvent->RaiseTerminateWorker(m_WorkerIndex);
}
