/*
 * Keeps the state of one FTP worker: its sockets and timers, its numbered text slots and the
 * states of session, listing and data connection. setWorkerEvent builds and wires the sockets and
 * timers, and ReadSiteSettings fills the slots from the stored settings. Slots and states feed
 * each other: setParamSlot turns certain slots into state changes, while setSession and
 * setDataSide write the slots that clients read. The Raise methods pass events to the relay until
 * silence cuts them off.
 */
#include "ftpengine/CWorker.h"

#include <QFile>

#include "ftpengine/CTransfers.h"
#include "ftpengine/CWorkerEvent.h"
#include "ftpengine/ListParser.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/net/IWinsock.h"
#include "platform/registry/SettingsStore.h"
#include "platform/timer/CIntervalTimer.h"

CWorker::CWorker(QObject* parent)
    : QObject(parent)
{
}

// Releases timers, queues and sockets (children) and the files of the data side.
CWorker::~CWorker()
{
    // The children are deleted by the QObject destructor, after this class's own members are gone,
    // so their signals must be cut off before that.
    silence();
}

void CWorker::setWorkerEvent(CWorkerEvent* relay)
{
    // A later call replaces only the relay. The sockets, timers and connections stay, as
    // connecting again would run each handler twice per signal.
    m_WorkerEvent = relay;
    if (ws21)
        return; // built once
    ws21 = CreateWinsock(this, QStringLiteral("ws21"));
    ws20 = CreateWinsock(this, QStringLiteral("ws20"));
    ws20List = CreateWinsock(this, QStringLiteral("ws20List"));
    tmrwsTimeout = new CIntervalTimer(this);
    tmrQueue = new CIntervalTimer(this);
    tmrFxp = new CIntervalTimer(this);
    connect(tmrwsTimeout, &CIntervalTimer::Timer, this, &CWorker::tmrwsTimeout_Timer);
    connect(tmrQueue, &CIntervalTimer::Timer, this, &CWorker::tmrQueue_Timer);
    connect(tmrFxp, &CIntervalTimer::Timer, this, &CWorker::tmrFxp_Timer);
    connect(ws21, &IWinsock::Connected, this, &CWorker::ws21_Connect);
    connect(ws21, &IWinsock::DataArrival, this, &CWorker::ws21_DataArrival);
    connect(ws21, &IWinsock::Error, this, &CWorker::ws21_Error);
    connect(ws21, &IWinsock::Closed, this, &CWorker::ws21_Close);
    connect(ws20List, &IWinsock::Connected, this, &CWorker::ws20List_Connect);
    connect(ws20List, &IWinsock::ConnectionRequest, this, &CWorker::ws20List_ConnectionRequest);
    connect(ws20List, &IWinsock::DataArrival, this, &CWorker::ws20List_DataArrival);
    connect(ws20List, &IWinsock::Error, this, &CWorker::ws20List_Error);
    connect(ws20List, &IWinsock::Closed, this, &CWorker::ws20List_Close);
    connect(ws20, &IWinsock::Connected, this, &CWorker::ws20_Connect);
    connect(ws20, &IWinsock::ConnectionRequest, this, &CWorker::ws20_ConnectionRequest);
    connect(ws20, &IWinsock::DataArrival, this, &CWorker::ws20_DataArrival);
    connect(ws20, &IWinsock::Error, this, &CWorker::ws20_Error);
    connect(ws20, &IWinsock::Closed, this, &CWorker::ws20_Close);
    connect(ws20, &IWinsock::SendComplete, this, &CWorker::ws20_SendComplete);
    m_ListLines = std::make_unique<ListLineAssembler>();
    m_CmdQueue.clear();
    m_PendingReplies.clear();
    m_BlockSize = 8192;
}

void CWorker::setTransfers(CTransfers* transfers)
{
    m_Transfers = transfers;
}

void CWorker::setSiteKey(const QString& siteKey)
{
    m_SiteKey = siteKey;
    m_Param[SlotSiteKey] = siteKey;
    m_CacheSite = siteKey;
}

void CWorker::StartQueueTimer()
{
    // Has no effect until setWorkerEvent has built the timer.
    if (tmrQueue)
        tmrQueue->setInterval(50);
}

void CWorker::silence()
{
    // Set first, so that nothing the steps below set off is still reported.
    m_Silent = true;
    for (CIntervalTimer* t : { tmrQueue, tmrwsTimeout, tmrFxp }) {
        if (t)
            t->setInterval(0);
    }
    cancelPause();
    for (IWinsock* s : { ws21, ws20, ws20List }) {
        if (s) {
            // Disconnected before Close, so that closing cannot call this worker's handlers.
            s->disconnect(this);
            s->Close();
        }
    }
}

QString CWorker::Param(int slot) const
{
    return slot >= 0 && slot < kSlots ? m_Param[size_t(slot)] : QString();
}

void CWorker::setParamSlot(int slot, const QString& value)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // The type also has a parsed form in m_TransferKind, which must change together with the text.
    if (slot == SlotTransferType) {
        setTransferType(value);
        return;
    }
    m_Param[size_t(slot)] = value;
    // The slots that show a state to clients set it when written.
    if (slot == SlotQuitSent && LeadingNumber(value) != 0)
        startQuitting();
    else if (slot == SlotFolderTransfer)
        setFolderTransfer(!value.isEmpty());
}

void CWorker::setTransferType(const QString& type)
{
    m_Param[SlotTransferType] = type;
    m_TransferKind = ParseTransferType(type);
}

double CWorker::ParamNumber(int slot) const
{
    return LeadingNumber(Param(slot));
}

QString CWorker::maskPassword(qint32 number, const QString& line)
{
    // The command number decides, in either sign, not the text: lines of other commands come back
    // unchanged.
    if (number != CmdPass && number != -CmdPass)
        return line;
    // "PASS secret" -> "PASS ********"; a bare value is masked whole.
    if (line.startsWith(QLatin1String("PASS")))
        return line.size() > 4 ? QStringLiteral("PASS ") + kPasswordMask : line;
    return line.isEmpty() ? line : kPasswordMask;
}

// ---- parameters ---------------------------------------------------------

void CWorker::SetParam(qint32 lCmd, const QString& sParam)
{
    if (lCmd < 0 || lCmd >= kSlots)
        return; // addresses no slot
    // A listing whose close is still being handled reads the slots as they were.
    if (listCloseHeld() && !finishListSteps())
        return;
    if (lCmd == SlotResumeMode) {
        ApplyResumeMode(sParam);
        return;
    }
    // Masked before it reaches the log, as the value may be the password.
    RaiseAddToLog(QStringLiteral("Set ") + QString::number(lCmd) + QLatin1Char('=')
            + maskPassword(lCmd, sParam),
        LogColour::Black);
    setParamSlot(lCmd, sParam);
}

void CWorker::ApplyResumeMode(const QString& text)
{
    m_Param[SlotResumeMode] = text;
    // The slot only delivers the request. 0, 1 or 2 moves into m_ResumeMode and the slot is
    // emptied; another number, such as 3, stays in the slot and leaves the mode as it was.
    const double mode = LeadingNumber(text);
    if (mode == 0) {
        m_ResumeMode = 0;
        RaiseAddToLog(QStringLiteral("Resume is off"), LogColour::Black);
    } else if (mode == 1) {
        m_ResumeMode = 1;
        RaiseAddToLog(QStringLiteral("Resume is on"), LogColour::Black);
    } else if (mode == 2) {
        m_ResumeMode = 2;
        RaiseAddToLog(QStringLiteral("Auto-Detect Resume Mode"), LogColour::Black);
    } else {
        return;
    }
    m_Param[SlotResumeMode].clear();
}

namespace {

// The slot a value name addresses, or -1: the name's leading number when it is
// a whole number from 1 to 99.
int slotOfName(const QString& name, qsizetype* consumed)
{
    const double n = LeadingNumber(name, consumed);
    // The range is tested first, so the cast never meets a number too large for qint64. A fraction
    // such as 8.5 fails the last test.
    if (n < 1 || n >= CWorker::kSlots || n != double(qint64(n)))
        return -1;
    return int(n);
}

} // namespace

void CWorker::ReadSiteSettings()
{
    // Copied up front, because the loops below may write this slot while the key is still needed
    // for the path and the messages.
    const QString siteKey = m_Param[SlotSiteKey];
    // Captured by reference, so an error line names the slot being handled at that moment, or 0
    // outside the loops.
    int handling = 0;
    const auto settingsError = [&](const QString& where, const QString& description) {
        RaiseAddToLog(QStringLiteral("Read Settings Error:") + QString::number(handling)
                + QLatin1Char(':') + where + QLatin1Char(':') + description,
            LogColour::Red);
    };

    // A password that does not unprotect (a damaged key file, another user's
    // key) is reported and never used: what is stored is cipher text.
    const auto readPassword = [&](const QString& stored) {
        bool ok = false;
        const QString plain = platform::UnprotectText(stored, &ok);
        // Tells of the latest password read only: a site's readable password clears the mark left
        // by an unreadable default.
        m_PasswordUnreadable = !ok;
        if (ok)
            return plain;
        settingsError(siteKey, QStringLiteral("The stored password cannot be unprotected"));
        return QString();
    };

    // 1. The defaults.
    const RegValueList defaults = RegListValues(HKEY_CURRENT_USER, kSkelvoDefaultKey);
    // Without defaults the site's own values are not read either, and the resume mode stays
    // untouched.
    if (defaults.isEmpty()) {
        settingsError(siteKey, QStringLiteral("The default site holds no settings"));
        return;
    }
    for (const auto& [name, data] : defaults) {
        qsizetype used = 0;
        const int slot = slotOfName(name, &used);
        if (slot < 0)
            continue;
        handling = slot;
        // Stored through setParamSlot, not SetParam, so loading neither waits for a held listing
        // nor logs each default.
        setParamSlot(slot, slot == SlotPassword ? readPassword(data) : data);
    }

    // 2. The site's own values: equal ones are dropped from the site's key.
    handling = 0;
    const QString siteKeyPath = FtpSiteKeyPath(siteKey);
    const RegValueList own = RegListValues(HKEY_CURRENT_USER, siteKeyPath);
    for (const auto& [name, data] : own) {
        // The value without a name holds the host. It is taken before slotOfName, which could find
        // no number in it.
        if (name.isEmpty()) {
            m_Param[SlotHost] = data;
            RaiseAddToLog(QStringLiteral("Host::") + data, LogColour::Black, 0);
            continue;
        }
        qsizetype used = 0;
        const int slot = slotOfName(name, &used);
        if (slot < 0)
            continue;
        handling = slot;
        const QString value = slot == SlotPassword ? readPassword(data) : data;
        // (An unreadable password is no proof that it equals the default's.)
        if (value == m_Param[size_t(slot)] && !(slot == SlotPassword && m_PasswordUnreadable)) {
            RegRemoveValue(HKEY_CURRENT_USER, siteKeyPath, name);
            continue;
        }
        setParamSlot(slot, value);
        // name.mid(used) is what follows the number in the value's name. The last argument, 0,
        // lets only worker 0 log the line, so several workers do not repeat it.
        RaiseAddToLog(QStringLiteral("Custom:") + QString::number(slot) + QLatin1Char(':')
                + name.mid(used) + QLatin1Char(':')
                + (slot == SlotPassword ? kPasswordMask : value),
            LogColour::Black, 0);
    }

    // 4. and 5.
    if (m_WorkerIndex == 0)
        RaiseWorkerEvent(WorkerEventMaxWorkers, m_Param[SlotMaxWorkers]);
    // Left to the end, when a site's own value has replaced the default, so that one mode is
    // applied and logged.
    ApplyResumeMode(m_Param[SlotResumeMode]);
}

// ---- states -------------------------------------------------------------

namespace {

// The one way a state changes: logged on the states' debug channel.
template <typename State>
bool changeState(qint16 worker, const char* what, State& state, State next)
{
    // Returning false for an unchanged state lets callers skip what belongs to a real change.
    if (next == state)
        return false;
    qCDebug(
        lcWorkerStates, "w%d %s: %s -> %s", int(worker), what, StateName(state), StateName(next));
    state = next;
    return true;
}

} // namespace

void CWorker::setSession(SessionState next)
{
    if (m_Session == SessionState::ShutDown)
        return; // the end is final
    if (isQuitting() && next != SessionState::ShutDown) {
        // A QUIT once sent stays sent: only the login's coming still counts.
        if (next == SessionState::Ready)
            next = SessionState::Quitting;
        else if (next == SessionState::Connecting || next == SessionState::AwaitingGreeting
            || next == SessionState::LoggingIn)
            next = SessionState::QuittingBeforeLogin;
        else
            next = m_Session;
    }
    if (!changeState(m_WorkerIndex, "session", m_Session, next))
        return;
    if (m_Session != SessionState::Ready)
        m_FreeForTransfer = false; // the session it was free in has ended
    // Counts only real changes into these states, so a serial noted earlier shows whether the
    // session has since closed or started anew.
    if (m_Session == SessionState::Closed || m_Session == SessionState::Connecting
        || m_Session == SessionState::ShutDown)
        ++m_SessionSerial;
    // Clients read slot 8 as "QUIT went out".
    if (isQuitting() && LeadingNumber(m_Param[SlotQuitSent]) == 0)
        m_Param[SlotQuitSent] = QStringLiteral("1");
}

void CWorker::startQuitting()
{
    // With a login pending the quit must wait for it; from Closed or Ready the state goes straight
    // to Quitting.
    setSession(loginAwaited() ? SessionState::QuittingBeforeLogin : SessionState::Quitting);
}

bool CWorker::loginAwaited() const
{
    switch (m_Session) {
    case SessionState::Connecting:
    case SessionState::AwaitingGreeting:
    case SessionState::LoggingIn:
    case SessionState::QuittingBeforeLogin:
        return true;
    case SessionState::Closed:
    case SessionState::Ready:
    case SessionState::Quitting:
    case SessionState::ShutDown:
        return false;
    }
    return false;
}

void CWorker::setListSteps(ListSteps next)
{
    changeState(m_WorkerIndex, "listing steps", m_ListSteps, next);
}

bool CWorker::listStepQueued() const
{
    return m_ListSteps == ListSteps::StepQueued || m_ListSteps == ListSteps::StepQueuedCloseHeld;
}

bool CWorker::listCloseHeld() const
{
    return m_ListSteps == ListSteps::CloseHeld || m_ListSteps == ListSteps::StepQueuedCloseHeld;
}

void CWorker::setListSteps(bool stepQueued, bool closeHeld)
{
    // Packs two independent flags into one state, which listStepQueued and listCloseHeld take
    // apart again: true and false give StepQueued, true and true give StepQueuedCloseHeld.
    if (stepQueued)
        setListSteps(closeHeld ? ListSteps::StepQueuedCloseHeld : ListSteps::StepQueued);
    else
        setListSteps(closeHeld ? ListSteps::CloseHeld : ListSteps::Idle);
}

void CWorker::setListReply(ListReply next)
{
    changeState(m_WorkerIndex, "listing reply", m_ListReply, next);
}

void CWorker::setDataSide(DataSide next)
{
    if (!changeState(m_WorkerIndex, "data side", m_DataSide, next))
        return;
    // Clients read slot 62 as "the current record is a folder".
    if (folderTransfer() && m_Param[SlotFolderTransfer].isEmpty())
        m_Param[SlotFolderTransfer] = QStringLiteral("1");
    else if (!folderTransfer())
        m_Param[SlotFolderTransfer].clear();
}

void CWorker::setFolderTransfer(bool folder)
{
    // A folder's listing uses no ws20: a held close or the last data of a
    // download cannot be under way beside it.
    if (folder)
        setDataSide(DataSide::FolderListing);
    else if (folderTransfer())
        setDataSide(DataSide::Plain);
}

bool CWorker::dataCloseHeld() const
{
    return m_DataSide == DataSide::CloseHeld || m_DataSide == DataSide::LastDataCloseHeld;
}

bool CWorker::endsAfterData() const
{
    return m_DataSide == DataSide::LastData || m_DataSide == DataSide::LastDataCloseHeld;
}

void CWorker::setDataCloseHeld(bool held)
{
    // The mark for the last data survives holding and releasing: LastData becomes
    // LastDataCloseHeld and then LastData again. Releasing when nothing is held changes nothing.
    if (endsAfterData())
        setDataSide(held ? DataSide::LastDataCloseHeld : DataSide::LastData);
    else if (held)
        setDataSide(DataSide::CloseHeld);
    else if (dataCloseHeld())
        setDataSide(DataSide::Plain);
}

// ---- events -------------------------------------------------------------

void CWorker::RaiseAddToLog(const QString& sMsg, qint32 Colour, int filterIndex)
{
    // The line goes out only from the worker whose index equals filterIndex.
    if (filterIndex == m_WorkerIndex && m_WorkerEvent && !m_Silent)
        m_WorkerEvent->RaiseAddToLog(m_WorkerIndex, sMsg, Colour);
}

void CWorker::RaiseStatus(const QString& sMsg)
{
    // Without a relay, or once silenced, the event is dropped and not kept for later; the other
    // Raise methods do the same.
    if (m_WorkerEvent && !m_Silent)
        m_WorkerEvent->RaiseStatus(m_WorkerIndex, sMsg);
}

void CWorker::RaiseTransferProgress(
    const QString& sStats, const QString& sProgress, const QString& sIncrement)
{
    // Type and file name are read from the slots at this moment, so the slots must already
    // describe the transfer being reported.
    if (m_WorkerEvent && !m_Silent)
        m_WorkerEvent->RaiseTransferProgress(m_WorkerIndex, m_Param[SlotTransferType],
            m_Param[SlotFileName], sStats, sProgress, sIncrement);
}

void CWorker::RaiseTransferComplete(const QString& sMsg)
{
    if (m_WorkerEvent && !m_Silent)
        m_WorkerEvent->RaiseTransferComplete(m_WorkerIndex, sMsg);
}

void CWorker::RaiseFtpEvent(qint32 lEvent, const QString& sParam)
{
    if (m_WorkerEvent && !m_Silent)
        m_WorkerEvent->RaiseFtpEvent(m_WorkerIndex, lEvent, sParam);
}

void CWorker::RaiseWorkerEvent(qint32 lEvent, const QString& sMsg)
{
    if (m_WorkerEvent && !m_Silent)
        m_WorkerEvent->RaiseWorkerEvent(m_WorkerIndex, lEvent, sMsg);
}
