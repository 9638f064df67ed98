// Server-to-server copies: the retrieving worker ("fxpretr") and the storing
// worker ("fxpstor") steer their two servers, the data flowing between the
// servers. Each refers to the other through m_Partner.
#include "ftpengine/CWorker.h"

#include <QFile>

#include "ftpengine/LeadingNumber.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/net/IWinsock.h"
#include "platform/timer/CIntervalTimer.h"

namespace {
constexpr int kFxpPollMs = 500;

bool refusal(qint32 code)
{
    return code == 421 || (code >= 500 && code <= 502) || code == 530;
}
} // namespace

bool CWorker::isFxpType() const
{
    return m_Param[58] == QLatin1String("fxpretr") || m_Param[58] == QLatin1String("fxpstor");
}

QString CWorker::fxpRemoteFile() const
{
    return ToFtpPath(m_Param[61]) + QLatin1Char('/') + m_Param[51];
}

void CWorker::fxpStart()
{
    const QPointer<CWorker> self(this);
    CWorker* partner = m_Partner;
    const QString host = ws21->RemoteHost();
    if (m_Param[58] == QLatin1String("fxpretr")) {
        RaiseAddToLog(
            host + QStringLiteral(" FXP_PARAM Ready to Send.") + m_Param[56], LogColour::Black);
        partner->m_Param[51] = m_Param[51];
        partner->m_Param[58] = QStringLiteral("fxpstor");
        partner->FxpStep(1);
        if (self)
            RaiseAddToLog(host + QStringLiteral(" Waiting for other worker.") + m_Param[56],
                LogColour::Black);
        return;
    }
    RaiseAddToLog(
        host + QStringLiteral(" FXP_PARAM Ready to Receive.") + m_Param[56], LogColour::Black);
    // The partner needs the name and its part as much as when it starts.
    partner->m_Param[51] = m_Param[51];
    partner->m_Param[58] = QStringLiteral("fxpretr");
    ftpCmd(12, m_Param[51]);
    ftpCmd(34, fxpRemoteFile());
    partner->FxpStep(2);
}

void CWorker::FxpStep(qint32 step)
{
    m_Param[56] = QString::number(step);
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
        RaiseAddToLog(QStringLiteral("Trying Passive Mode on ") + m_Param[80], LogColour::Black);
        ftpCmd(12, m_Param[51]);
        ftpCmd(34, fxpRemoteFile());
        ftpCmd(10, QString());
        break;
    case 3:
        if (m_Param[58] == QLatin1String("fxpretr"))
            ftpCmd(18, fxpRemoteFile());
        else if (m_Param[58] == QLatin1String("fxpstor"))
            ftpCmd(16, fxpRemoteFile());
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
        if (m_FxpPassive)
            return;
        m_Param[82] = QString::number(number);
        if (isFxpType())
            ftpCmd(9, QString());
        return;
    }
    if (m_Param[58] == QLatin1String("fxpretr")) {
        RaiseAddToLog(QStringLiteral("Trying Passive Mode on ") + m_Param[80], LogColour::Black);
        ftpCmd(10, QString());
    } else if (m_Param[58] == QLatin1String("fxpstor")) {
        RaiseAddToLog(QStringLiteral("FXP_PARAM NOT POSSIBLE") + m_Param[80], LogColour::Orange);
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
    const bool storing = m_Param[58] == QLatin1String("fxpstor");
    const qint32 port = LeadingInt(m_Param[82]);
    if (code == 227 && !(storing && port == 0)) {
        if (m_Partner) {
            m_Partner->m_Param[83] = ws21->RemoteHostIP();
            m_Partner->FxpSetPartnerAddress(m_Param[82]);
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
    const bool storing = m_Param[58] == QLatin1String("fxpstor");
    if (code == 200) {
        if (storing)
            ftpCmd(16, fxpRemoteFile());
        else if (m_Partner)
            m_Partner->FxpStep(3);
        return;
    }
    if (!refusal(code))
        return;
    if (storing) {
        RaiseAddToLog(
            QStringLiteral("FXP_PARAM port not possible. Trying PASV"), LogColour::Yellow);
        m_FxpPassive = true;
        ftpCmd(10, QString());
        if (m_Partner)
            m_Partner->FxpStep(2);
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
        if (m_Partner)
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
        const QString queueFile = m_Param[59];
        // A partner started by the other worker holds no record of its own.
        if (!queueFile.isEmpty())
            RaiseTransferComplete(queueFile);
        if (!self)
            return;
        m_Param[59].clear();
        m_Transfer.reset();
        ftpCmd(19, QString());
        msgUpdateGauge(0);
        m_Param[58].clear();
        m_TransferPos = 0;
        m_TransferSize = 0;
        m_FxpPassive = false;
        SetReady(true);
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
        m_Param[58].clear();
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
    ftpCmd(30);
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
    if (!m_Param[58].startsWith(QLatin1String("fxp"))) {
        tmrFxp->setInterval(0);
        return;
    }
    const qint64 n = FxpStatNumber(text, m_Param[51]);
    if (n < 0)
        return; // polling ends; the copy goes on to its final replies
    tmrFxp->setInterval(kFxpPollMs);
    m_TransferPos = n;
    RaiseAddToLog(QStringLiteral("FXP_PARAM: ") + QString::number(n) + QStringLiteral(" : ")
            + QString::number(m_TransferSize),
        LogColour::DarkGreen);
    msgUpdateGauge(4096);
}
