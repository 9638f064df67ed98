// Server-to-server copies: the retrieving worker ("fxpretr") and the storing
// worker ("fxpstor") steer their two servers, the data flowing between the
// servers. Each refers to the other through m_Partner.
#include "ftpengine/CWorker.h"

#include <QFile>
#include <QTimer>

#include "ftpengine/SkelvoTypes.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/net/IWinsock.h"
#include "platform/timer/CIntervalTimer.h"

namespace {
constexpr int kFxpPollMs = 500;
// How long a listening target's STOR may go unanswered before RETR goes all
// the same: some servers answer STOR only once the data connection is up,
// which our source makes only on RETR.
constexpr int kFxpRetrWaitMs = 2000;

} // namespace

bool CWorker::isFxpType() const
{
    return IsFxpKind(m_TransferKind);
}

QString CWorker::fxpRemoteFile() const
{
    return ToFtpPath(m_Param[SlotRemotePath]) + QLatin1Char('/') + m_Param[SlotFileName];
}

void CWorker::fxpStart()
{
    const QPointer<CWorker> self(this);
    CWorker* partner = m_Partner;
    const QString host = ws21->RemoteHost();
    if (m_TransferKind == TransferKind::FxpRetr) {
        RaiseAddToLog(host + QStringLiteral(" FXP_PARAM Ready to Send.") + m_Param[SlotFxpStep],
            LogColour::Black);
        partner->m_Param[SlotFileName] = m_Param[SlotFileName];
        partner->m_Run = TransferRun {};
        partner->setTransferType(QStringLiteral("fxpstor"));
        partner->FxpStep(1);
        if (self)
            RaiseAddToLog(
                host + QStringLiteral(" Waiting for other worker.") + m_Param[SlotFxpStep],
                LogColour::Black);
        return;
    }
    RaiseAddToLog(host + QStringLiteral(" FXP_PARAM Ready to Receive.") + m_Param[SlotFxpStep],
        LogColour::Black);
    // The partner needs the name and its part as much as when it starts.
    partner->m_Param[SlotFileName] = m_Param[SlotFileName];
    partner->m_Run = TransferRun {};
    partner->setTransferType(QStringLiteral("fxpretr"));
    ftpCmd(CmdType, m_Param[SlotFileName]);
    ftpCmd(CmdSize, fxpRemoteFile());
    partner->FxpStep(2);
}

void CWorker::FxpStep(qint32 step)
{
    m_Param[SlotFxpStep] = QString::number(step);
    RaiseAddToLog(QStringLiteral("FXP ") + QString::number(step), LogColour::Black);
    switch (step) {
    case 0:
        RaiseAddToLog(QStringLiteral("FXP_PARAM failed."), LogColour::Orange);
        EndTransfer();
        break;
    case 1:
        if (m_Partner)
            m_Partner->FxpStep(2);
        break;
    case 2:
        RaiseAddToLog(
            QStringLiteral("Trying Passive Mode on ") + m_Param[SlotHost], LogColour::Black);
        ftpCmd(CmdType, m_Param[SlotFileName]);
        ftpCmd(CmdSize, fxpRemoteFile());
        ftpCmd(CmdPasv, QString());
        break;
    case 3:
        if (m_TransferKind == TransferKind::FxpRetr)
            ftpCmd(CmdRetr, fxpRemoteFile());
        else if (m_TransferKind == TransferKind::FxpStor)
            ftpCmd(CmdStor, fxpRemoteFile());
        break;
    default:
        break;
    }
}

void CWorker::FxpSetPartnerAddress(const QString& port)
{
    const qint32 number = LeadingInt(port);
    if (number != 0) {
        // After our PORT was refused our own server listens; the partner's
        // address would only make us send the refused PORT again, for ever.
        if (m_Run.fxpPassive)
            return;
        m_Param[SlotDataPort] = QString::number(number);
        if (isFxpType())
            ftpCmd(CmdPort, QString());
        return;
    }
    if (m_TransferKind == TransferKind::FxpRetr) {
        RaiseAddToLog(
            QStringLiteral("Trying Passive Mode on ") + m_Param[SlotHost], LogColour::Black);
        ftpCmd(CmdPasv, QString());
    } else if (m_TransferKind == TransferKind::FxpStor) {
        RaiseAddToLog(
            QStringLiteral("FXP_PARAM NOT POSSIBLE") + m_Param[SlotHost], LogColour::Orange);
        // Neither server can listen: end both instead of waiting for ever.
        const QPointer<CWorker> self(this);
        if (m_Partner)
            m_Partner->FxpStep(0);
        if (self)
            EndTransfer();
    }
}

void CWorker::fxpPasvReply(qint32 code)
{
    const QPointer<CWorker> self(this);
    const bool storing = m_TransferKind == TransferKind::FxpStor;
    const qint32 port = LeadingInt(m_Param[SlotDataPort]);
    if (code == 227 && !(storing && port == 0)) {
        if (m_Partner) {
            m_Partner->m_Param[SlotDataAddress] = ws21->RemoteHostIP();
            m_Partner->FxpSetPartnerAddress(m_Param[SlotDataPort]);
        }
        return;
    }
    if (storing)
        RaiseAddToLog(QStringLiteral("FXP_PARAM not possible. PASV failed"), LogColour::Orange);
    // The partner would wait for an address that never comes.
    if (m_Partner)
        m_Partner->FxpStep(0);
    if (self)
        EndTransfer();
}

void CWorker::fxpPortReply(qint32 code)
{
    const QPointer<CWorker> self(this);
    const bool storing = m_TransferKind == TransferKind::FxpStor;
    if (code == 200) {
        if (storing) {
            ftpCmd(CmdStor, fxpRemoteFile());
        } else if (m_Partner) {
            // RETR follows the target's answer to STOR (data sent before the
            // target has its STOR is lost), or goes after a while when a
            // listening target keeps its answer until we connect.
            const bool partnerListens = m_Partner->m_Run.fxpPassive;
            const QString file = m_Param[SlotFileName];
            m_Partner->FxpStep(3);
            if (self && partnerListens)
                QTimer::singleShot(kFxpRetrWaitMs, this, [this, file] {
                    if (m_Partner && isFxpType() && m_Param[SlotFileName] == file
                        && m_Param[SlotFxpStep] != QLatin1String("3"))
                        FxpStep(3);
                });
        }
        return;
    }
    if (!isRefusal(code))
        return;
    if (storing) {
        RaiseAddToLog(
            QStringLiteral("FXP_PARAM port not possible. Trying PASV"), LogColour::Yellow);
        // Our own server listens now; the partner waits for its address
        // and connects out. Sending it PASV too would race the two replies
        // for the one address slot.
        m_Run.fxpPassive = true;
        ftpCmd(CmdPasv, QString());
        return;
    }
    RaiseAddToLog(QStringLiteral("FXP_PARAM failure port not possible."), LogColour::Orange);
    if (m_Partner)
        m_Partner->FxpStep(0);
    if (self)
        EndTransfer(); // both servers refused to connect out: the copy is over here too
}

void CWorker::fxpStorReply(qint32 code)
{
    const QPointer<CWorker> self(this);
    switch (code) {
    case 110:
        return;
    case 125:
    case 150:
        // Unless it went already, waiting for this answer.
        if (m_Partner && m_Partner->m_Param[SlotFxpStep] != QLatin1String("3"))
            m_Partner->FxpStep(3);
        if (!self)
            return;
        m_TransferPos = 1;
        tmrFxp->setInterval(kFxpPollMs);
        return;
    case 226:
    case 250: {
        tmrFxp->setInterval(0);
        if (m_TransferPos != 0)
            m_TransferPos = m_TransferSize;
        // A partner started by the other worker holds no record of its own.
        completeQueueFile();
        if (!self)
            return;
        m_Param[SlotBatch].clear();
        m_Transfer.reset();
        ftpCmd(CmdList, QString());
        msgUpdateGauge(0);
        setTransferType(QString());
        m_TransferPos = 0;
        m_TransferSize = 0;
        setFreeForTransfer(true);
        return;
    }
    default:
        if (m_Partner)
            m_Partner->FxpStep(0);
        if (!self)
            return;
        RaiseAddToLog(QStringLiteral("FXP_PARAM store failed."), LogColour::Orange);
        EndTransfer();
        return;
    }
}

void CWorker::fxpRetrReply(qint32 code)
{
    const QPointer<CWorker> self(this);
    switch (code) {
    case 110:
        return;
    case 125:
    case 150:
        m_TransferPos = 1;
        tmrFxp->setInterval(kFxpPollMs);
        return;
    case 226:
    case 250:
        tmrFxp->setInterval(0);
        if (m_TransferPos > 1)
            m_TransferPos = m_TransferSize;
        msgUpdateGauge(0);
        m_TransferPos = 0;
        m_TransferSize = 0;
        setTransferType(QString());
        completeQueueFile();
        if (self)
            EndTransfer();
        return;
    default:
        // Refused: the storing server would wait for data that never comes.
        if (m_Partner)
            m_Partner->FxpStep(0);
        if (self)
            EndTransfer();
        return;
    }
}

void CWorker::tmrFxp_Timer()
{
    tmrFxp->setInterval(0);
    ftpCmd(CmdStat);
}

qint64 CWorker::FxpStatNumber(const QString& reply, const QString& fileName)
{
    if (fileName.isEmpty())
        return -1;
    const qsizetype at = reply.indexOf(fileName, 0, Qt::CaseInsensitive);
    if (at < 0)
        return -1;
    const qsizetype end = reply.size() - 1; // the last character is not read
    qsizetype i = at + fileName.size();
    while (i < end && !(reply[i] >= QLatin1Char('1') && reply[i] <= QLatin1Char('9')))
        ++i;
    qsizetype j = i;
    while (j < end && reply[j] >= QLatin1Char('0') && reply[j] <= QLatin1Char('9'))
        ++j;
    if (j == i)
        return -1;
    bool ok = false;
    const qint64 n = reply.mid(i, j - i).toLongLong(&ok);
    return ok ? n : -1;
}

void CWorker::msgUpdateFxpGauge(const QString& text)
{
    if (!isFxpType()) {
        tmrFxp->setInterval(0);
        return;
    }
    const qint64 n = FxpStatNumber(text, m_Param[SlotFileName]);
    if (n < 0)
        return; // polling ends; the copy goes on to its final replies
    tmrFxp->setInterval(kFxpPollMs);
    m_TransferPos = n;
    RaiseAddToLog(QStringLiteral("FXP_PARAM: ") + QString::number(n) + QStringLiteral(" : ")
            + QString::number(m_TransferSize),
        LogColour::DarkGreen);
    msgUpdateGauge(4096);
}
