// Control connection events and the reply reader: cuts arrivals into reply
// lines, follows multi-line replies, hands each line to the automaton's line
// steps and each complete reply to the automaton; the folder of a 257.
#include "ftpengine/CWorker.h"

#include <QFile>

#include "ftpengine/SkelvoTypes.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/net/IWinsock.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/timer/CIntervalTimer.h"

namespace {
// No reply line is longer; one that is must be a broken or hostile server.
constexpr qsizetype kMaxReplyLine = 64 * 1024;
} // namespace

QString CWorker::SocketStateText(qint16 state)
{
    static const char* const kNames[]
        = { "Closed", "Open", "Listening", "Connection pending", "Resolving host", "Host resolved",
              "Connection Timeout", "Connected", "Peer is closing the connection", "Error" };
    QString text = QStringLiteral("Socket State: ");
    if (state >= 0 && state <= 9)
        text += QLatin1String(kNames[state]);
    return text;
}

void CWorker::ws21_Connect()
{
    resetWatch();
    RaiseStatus(QStringLiteral("Connected"));
    if (m_WorkerIndex == 0) {
        RaiseFtpEvent(FtpEventConnected, QString());
        RaiseAddToLog(QStringLiteral("Connection ") + ws21->LocalHostName() + QLatin1Char('(')
                + ws21->LocalIP() + QStringLiteral(") (port ") + QString::number(ws21->LocalPort())
                + QStringLiteral(") and ") + ws21->RemoteHost() + QLatin1Char('(')
                + ws21->RemoteHostIP() + QStringLiteral(") (port ")
                + QString::number(ws21->RemotePort()) + QStringLiteral(")."),
            LogColour::White);
    }
}

void CWorker::ws21_DataArrival(qint64)
{
    // After a listing's close that waits for its lines: read once it is done.
    if (listCloseHeld())
        return;
    const QPointer<CWorker> self(this);
    const quint32 session = m_SessionSerial;
    ws21->GetData(m_Incoming);
    m_ReceiveBuffer += m_Incoming;
    bool replyEnded = false;
    qsizetype start = 0;
    for (qsizetype end = m_ReceiveBuffer.indexOf("\r\n", start); end >= 0;
         end = m_ReceiveBuffer.indexOf("\r\n", start)) {
        if (end - start > kMaxReplyLine) {
            replyLineTooLong();
            return;
        }
        const QString line = DecodeServerText(m_ReceiveBuffer.mid(start, end - start));
        start = end + 2;
        qint32 code = qAbs(LeadingInt(line.left(4)));
        if (line.size() >= 4 && line.at(3) == QLatin1Char('-')) {
            if (code != 0)
                m_OpenMultiLineCode = code;
        } else if (code == m_OpenMultiLineCode) {
            m_OpenMultiLineCode = 0; // the reply is complete
        }
        if (code != 0 && m_OpenMultiLineCode == 0) {
            replyEnded = true;
            if (m_Session == SessionState::AwaitingGreeting)
                setSession(SessionState::LoggingIn);
        }
        m_ReplyLine = line;
        QString handled = line;
        handleReplyLine(code, handled);
        if (!self || isShutDown())
            return;
        if (code != 0 && m_OpenMultiLineCode == 0)
            FTPAutomate(code, line.mid(3), m_OpenMultiLineCode);
        if (!self || isShutDown())
            return;
        if (session != m_SessionSerial) {
            // The session has ended (a 421): the rest was its text.
            m_ReceiveBuffer.clear();
            m_OpenMultiLineCode = 0;
            return;
        }
    }
    m_ReceiveBuffer.remove(0, start); // text without CR LF waits for more
    if (m_ReceiveBuffer.size() > kMaxReplyLine) {
        replyLineTooLong();
        return;
    }
    // Only a whole reply counts as an answer: a reply that never ends, or
    // bytes without a line end, run into the command time-out. (Setting the
    // interval restarts the timer: done for every trickle, it would never tick.)
    if (replyEnded) {
        resetWatch();
        tmrwsTimeout->setInterval(1000);
    } else if (tmrwsTimeout->Interval() == 0) {
        tmrwsTimeout->setInterval(1000);
    }
}

void CWorker::replyLineTooLong()
{
    const QString head = DisplayServerText(DecodeServerText(m_ReceiveBuffer.left(40)));
    RaiseAddToLog(QStringLiteral("ResponseArrival: a reply line of more than ")
            + QString::number(kMaxReplyLine) + QStringLiteral(" bytes (") + head
            + QStringLiteral("...): protocol error"),
        LogColour::Red);
    m_ReceiveBuffer.clear();
    m_OpenMultiLineCode = 0;
    ws21->Close();
    reconnectOrEnd(); // the red line above says what ended the session
}

void CWorker::reportNewFolder()
{
    QString listed;
    QString name;
    const QString made = m_Param[SlotMadeFolder];
    const QString cacheDir = WorkingFolderIn(m_AppPath, WorkingFolder::FtpCache) + QLatin1Char('/');
    const qsizetype slash = made.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        listed = m_Param[SlotCurrentDir];
        name = made;
        if (!m_AppPath.isEmpty() && !m_CacheName.isEmpty() && QFile::exists(cacheDir + m_CacheName))
            QFile::remove(cacheDir + m_CacheName);
        m_CacheName.clear();
    } else {
        m_Param[SlotListArgument] = made.left(slash);
        listed = m_Param[SlotListArgument];
        name = made.mid(slash + 1);
        // The listing of the folder it was made in is stale now.
        const QString parentCache = cacheNameOf(listed.isEmpty() ? QStringLiteral("/") : listed);
        if (!m_AppPath.isEmpty() && QFile::exists(cacheDir + parentCache))
            QFile::remove(cacheDir + parentCache);
    }
    // The event's fields are cut at tabs: a name holding one is not reported.
    if (!HasControlCharacter(listed) && !HasControlCharacter(name))
        RaiseFtpEvent(FtpEventListEntry,
            ListEntryEventText(listed,
                ListingEntry { name, QStringLiteral("d"), QStringLiteral("0"), QString() }));
    m_Param[SlotMadeFolder].clear();
    m_Param[SlotListArgument].clear();
}

void CWorker::getFTPPathFromStr(QString& line)
{
    line = ToFtpPath(line);
    QString path = QStringLiteral("/");
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    if (open >= 0) {
        const qsizetype close = line.indexOf(QLatin1Char('"'), open + 1);
        if (close > open + 1)
            path = line.mid(open + 1, close - open - 1);
    }
    if (HasControlCharacter(path)) {
        // No folder name holds them; the cache and event lines could not carry one.
        RaiseAddToLog(QStringLiteral("ResponseArrival: folder name refused: ")
                + ShownControlCharacters(DisplayServerText(path)),
            LogColour::Red);
        path = m_Param[SlotCurrentDir].isEmpty() ? QStringLiteral("/") : m_Param[SlotCurrentDir];
    }
    line = path;
    m_Param[SlotCurrentDir] = path;
    m_ServerDir = path;
    if (m_WorkerIndex == 0)
        RaiseFtpEvent(FtpEventCurrentDir, path);
}

void CWorker::ws21_Error(int number, const QString& description)
{
    if (listCloseHeld() && !finishListSteps())
        return;
    RaiseAddToLog(QString::number(number) + QLatin1Char(':') + description, LogColour::Orange);
    // The orange line is the socket's word; this one tells the user.
    if (number == WinsockError::ConnectionRefused)
        RaiseAddToLog(QStringLiteral("the connection was refused: ") + m_Param[SlotHost]
                + QLatin1Char(':') + m_Param[SlotPort] + QStringLiteral(" (")
                + QString::number(number) + QLatin1Char(':') + description + QLatin1Char(')'),
            LogColour::Red);
    HandleSocketError(number);
}

void CWorker::ws21_Close()
{
    if (listCloseHeld() && !finishListSteps())
        return;
    if (m_WorkerIndex == 0) {
        RaiseAddToLog(ws21->RemoteHost() + QStringLiteral("(port ")
                + QString::number(ws21->RemotePort()) + QStringLiteral(") closed."),
            LogColour::White);
        RaiseAddToLog(
            QStringLiteral("Control port ") + m_Param[SlotPort] + QStringLiteral(" closed."),
            LogColour::White);
        RaiseAddToLog(QStringLiteral("Disconnected from ") + m_Param[SlotHost], LogColour::Black);
    }
    controlConnectionEnded(QStringLiteral("the server closed the connection"));
}

void CWorker::controlConnectionEnded(const QString& how)
{
    ws21->Close();
    if (isQuitting()) {
        ShutdownWorker();
        return;
    }
    if (m_TransferKind == TransferKind::Download && !folderTransfer()
        && ws20->State() == SckConnected) {
        // The bytes on their way decide whether the file is whole.
        RaiseAddToLog(QStringLiteral("ws21_Close: the server closed the control connection "
                                     "during the download of ")
                + m_Param[SlotFileName],
            LogColour::Red);
        setSession(SessionState::Closed);
        setDataSide(dataCloseHeld() ? DataSide::LastDataCloseHeld : DataSide::LastData);
        resetWatch();
        return;
    }
    connectionLost(how);
}
