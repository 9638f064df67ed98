// Opening the control connection and preparing the data connections: passive
// (PASV, connect to the port of the 227 reply) or active (listen, PORT).
#include "ftpengine/CWorker.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

#include "ftpengine/ListParser.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/files/NativeFile.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/net/IWinsock.h"
#include "platform/timer/CIntervalTimer.h"

void CWorker::FTPConnect()
{
    if (ws21->State() == SckConnected) {
        ftpCmd(CmdUser, QString());
        return;
    }
    setSession(SessionState::Connecting);
    // A new session starts in the server's login folder and its default type
    // (A): the type the last session was in must be sent again.
    m_Param[SlotLastType].clear();
    m_ServerDir.clear();
    m_ReturnDir.clear();
    m_FolderCwd = FolderCwd::None;
    RaiseAddToLog(m_Param[SlotHost] + QLatin1Char(':') + m_Param[SlotPort], LogColour::White, 0);
    ws21->setRemotePort(LeadingInt(m_Param[SlotPort]));
    ws21->setRemoteHost(m_Param[SlotHost]);
    ws21->setLocalPort(0);
    RaiseAddToLog(ws21->LocalHostName() + QStringLiteral("(port ")
            + QString::number(ws21->LocalPort()) + QStringLiteral(") connecting to ")
            + ws21->RemoteHost() + QStringLiteral("(port ") + QString::number(ws21->RemotePort())
            + QLatin1Char(')'),
        LogColour::White, 0);
    const QPointer<CWorker> self(this);
    if (ws21->State() != SckClosed)
        ws21->Close(); // a retry starts from a closed socket
    m_ReceiveBuffer.clear();
    m_OpenMultiLineCode = 0;
    const bool started = ws21->Connect();
    if (self) {
        // The watch runs from the connect: a server that never greets is
        // dropped by the command time-out.
        if (started)
            setSession(SessionState::AwaitingGreeting);
        tmrwsTimeout->setInterval(1000);
        resetWatch();
    }
    if (!started && self && !isShutDown()) {
        // No host, a bad port: nothing will come of this attempt, so it is
        // sorted like any other socket error instead of waiting for ever.
        const int number = ws21->LastError();
        RaiseAddToLog(QStringLiteral("FTPConnect : ") + QString::number(number)
                + QStringLiteral(" : ") + ws21->LastErrorText(),
            LogColour::Red);
        HandleSocketError(number);
    }
}

qint32 CWorker::parsePort(const QString& reply, QString* hexText, bool* ok)
{
    *ok = false;
    const qsizetype lastComma = reply.lastIndexOf(QLatin1Char(','));
    if (lastComma < 0)
        return 0;
    QString low = reply.mid(lastComma + 1);
    const QString before = reply.left(lastComma);
    const qsizetype highComma = before.lastIndexOf(QLatin1Char(','));
    const QString high = before.mid(highComma + 1).trimmed();
    qsizetype digits = 0;
    while (digits < low.size() && low[digits].isDigit() && low[digits].unicode() < 128)
        ++digits;
    low = low.left(digits);
    bool okHigh = false;
    bool okLow = false;
    const int h = high.toInt(&okHigh);
    const int l = low.toInt(&okLow);
    if (!okHigh || !okLow || h < 0 || h > 255 || l < 0 || l > 255 || highComma < 0)
        return 0;
    const QString hex = (QStringLiteral("0") + QString::number(h, 16).toUpper()).right(2)
        + (QStringLiteral("0") + QString::number(l, 16).toUpper()).right(2);
    if (hexText)
        *hexText = QStringLiteral("&H") + hex;
    *ok = true;
    return h * 256 + l;
}

qint32 CWorker::getPort(const QString& reply)
{
    QString hex;
    bool ok = false;
    const qint32 port = parsePort(reply, &hex, &ok);
    if (!ok) {
        const qsizetype lastComma = reply.lastIndexOf(QLatin1Char(','));
        const QString before = lastComma >= 0 ? reply.left(lastComma) : QString();
        const QString high = lastComma >= 0
            ? before.mid(before.lastIndexOf(QLatin1Char(',')) + 1).trimmed()
            : QString();
        const QString low = lastComma >= 0 ? reply.mid(lastComma + 1) : QString();
        RaiseAddToLog(QStringLiteral("getPort Error:") + reply + QLatin1Char(':') + high
                + QLatin1Char(':') + low + QStringLiteral(":No port in the reply"),
            LogColour::Red);
        return 0;
    }
    RaiseAddToLog(QStringLiteral("getPort: ") + hex + QStringLiteral(" = ") + QString::number(port),
        LogColour::White);
    return port;
}

void CWorker::listenOn(IWinsock* socket, bool listing, std::function<void()> then)
{
    setFreeForTransfer(false);
    if (ParamNumber(SlotPasvMode) != 0) {
        ftpCmd(CmdPasv, QString());
        if (then)
            then();
        return;
    }
    if (socket->State() == SckConnected || socket->State() == SckListening) {
        const qint32 port = socket->LocalPort();
        socket->Close();
        RaiseAddToLog(socket->LocalHostName() + QLatin1Char(' ') + SocketStateText(socket->State())
                + QStringLiteral(" on port ") + QString::number(port),
            LogColour::White);
    }
    closeWaitThen(socket, listing ? QString() : QStringLiteral("ftpws20Listen: "), true,
        [this, socket, listing, then = std::move(then)](bool closed) {
            if (closed)
                listenClosed(socket, listing);
            else
                RaiseAddToLog((listing ? QStringLiteral("ftpws20ListListen: ")
                                       : QStringLiteral("ftpws20Listen: "))
                        + QStringLiteral("the data socket does not close"),
                    LogColour::Red);
            if (then)
                then();
        });
}

void CWorker::listenClosed(IWinsock* socket, bool listing)
{
    socket->setLocalPort(0);
    socket->setRemoteHost(m_Param[SlotHost]);
    // Only the address the control connection uses is offered to the server.
    socket->Bind(0, ws21->LocalIP());
    if (!socket->Listen()) {
        RaiseAddToLog(
            (listing ? QStringLiteral("ftpws20ListListen: ") : QStringLiteral("ftpws20Listen: "))
                + QString::number(socket->LastError()) + QStringLiteral(" : ")
                + socket->LastErrorText(),
            LogColour::Red);
        return;
    }
    m_Param[SlotDataAddress] = ws21->LocalIP();
    m_Param[SlotDataPort] = QString::number(socket->LocalPort());
    RaiseStatus(listing ? QStringLiteral("Port Open (List)")
                        : QStringLiteral("Port Open (") + m_Param[SlotFileName] + QLatin1Char(')'));
    RaiseAddToLog(socket->LocalHostName() + QLatin1Char(' ') + SocketStateText(socket->State())
            + QStringLiteral(" on port ") + QString::number(socket->LocalPort()),
        LogColour::White);
    if (listing)
        ftpCmd(CmdType, QString());
    ftpCmd(CmdPort, QString());
}

void CWorker::ftpws20ListListen(std::function<void()> then)
{
    listenOn(ws20List, true, std::move(then));
}

void CWorker::ftpws20Listen()
{
    listenOn(ws20, false, nullptr);
}

void CWorker::dataConnectionStep(qint32 command, qint32 code)
{
    const bool transfer = m_TransferKind != TransferKind::None && !folderTransfer();
    const bool plainTransfer
        = m_TransferKind == TransferKind::Download || m_TransferKind == TransferKind::Upload;
    if (transfer && isFxpType()) {
        if (command == CmdPasv)
            fxpPasvReply(code);
        else
            fxpPortReply(code);
        return;
    }
    if (command == CmdPasv) {
        if (code == 227) {
            const qint32 port = LeadingInt(m_Param[SlotDataPort]);
            if (transfer) {
                if (port == 0 && plainTransfer) {
                    // Nothing to connect to: waiting would only run into the time-outs.
                    failTransfer(QStringLiteral("No Valid Port"));
                } else if (plainTransfer) {
                    ws20->setRemoteHost(m_Param[SlotHost]);
                    ws20->setRemotePort(port);
                    ws20->Connect();
                }
            } else if (port == 0) {
                if (folderTransfer()) {
                    failTransfer(QStringLiteral("No Valid Port")); // a folder's listing
                } else {
                    RaiseAddToLog(QStringLiteral("No Valid Port"), LogColour::Orange);
                    EndTransfer();
                }
            } else {
                ws20List->setRemoteHost(m_Param[SlotHost]);
                ws20List->setRemotePort(port);
                ws20List->Connect();
            }
            return;
        }
        // Refused: the download, upload or listing ends.
        if (plainTransfer || folderTransfer()) {
            endRefusedTransfer();
        } else if (m_TransferKind == TransferKind::None) {
            RaiseAddToLog(QStringLiteral("List failed: ") + m_ReplyLine, LogColour::Red);
            EndTransfer();
        }
        return;
    }
    // PORT
    if (!transfer) {
        if (code == 200)
            return; // a listing: its LIST follows in the queue
        // Without a data connection the LIST would wait for one for good.
        takeQueued(CmdList);
        listRefused();
        return;
    }
    if (code == 200) {
        if (m_TransferKind == TransferKind::Upload)
            ftpCmd(CmdStor, QString());
        else if (m_TransferKind == TransferKind::Download)
            CheckSkipOrOverwrite();
        return;
    }
    if (plainTransfer)
        endRefusedTransfer();
}

void CWorker::EndTransfer()
{
    cancelPause(); // what the pause was to finish goes with the transfer
    // A record still held has not been reported by the step that gave up on
    // it: it ends here as a failed one, or it would stay in FtpTmpC for good.
    if (!m_Silent && !m_Param[SlotBatch].isEmpty() && QFile::exists(m_Param[SlotBatch])) {
        RaiseAddToLog(QStringLiteral("Transfer failed: ") + m_Param[SlotTransferType]
                + QLatin1Char(' ') + m_Param[SlotFileName] + QStringLiteral(" : ended unfinished"),
            LogColour::Red);
        completeQueueFile();
    }
    ClearCommandQueues();
    // A folder listing's way back went with the queue; the server may be in
    // the folder all the same.
    m_FolderCwd = FolderCwd::None;
    if (!m_ReturnDir.isEmpty()) {
        queueLine(CmdCwd, CmdCwd, QStringLiteral("CWD"), m_ReturnDir);
        m_FolderCwd = FolderCwd::Returning;
    }
    for (const int slot : std::initializer_list<int> { SlotResumeMode, SlotStorPath, SlotRetrPath,
             SlotSizePath, 52, SlotResumeStart, SlotFileDate, SlotFxpPairing, SlotFxpStep,
             SlotTransferType, SlotBatch, SlotFolderTransfer })
        setParamSlot(slot, QString());
    m_Transfer.reset();
    // Closing ws20 raises no close event: the local file is closed here, or the
    // next download would write into this one.
    if (m_DownloadFile) {
        m_DownloadFile->close();
        m_DownloadFile.reset();
    }
    m_UploadFile.reset();
    tmrQueue->setInterval(50);
    tmrwsTimeout->setInterval(1000);
    tmrFxp->setInterval(0);
    resetWatch();
    if (ws20->State() != SckClosed)
        ws20->Close();
    else
        setFreeForTransfer(true);
}

void CWorker::failTransfer(const QString& redLine)
{
    RaiseAddToLog(redLine, LogColour::Red);
    completeQueueFile();
    EndTransfer();
}

void CWorker::endRefusedTransfer()
{
    if (folderTransfer()) {
        failTransfer(folderNotListedLine(m_Param[SlotRemotePath], m_ReplyLine));
        return;
    }
    // A folder that would not open, refused as a file too: both replies.
    if (!m_Run.folderAsFile.batch.isEmpty() && m_Run.folderAsFile.batch == m_Param[SlotBatch]) {
        const FolderTriedAsFile tried = std::exchange(m_Run.folderAsFile, {});
        failTransfer(
            folderNotListedLine(tried.folder, tried.refusal + QStringLiteral(" ; ") + m_ReplyLine));
        return;
    }
    failTransfer(QStringLiteral("Transfer failed: ") + m_Param[SlotFileName] + QStringLiteral(" : ")
        + m_ReplyLine);
}

void CWorker::listRefused(bool afterUpload)
{
    if (ws20List->State() != SckClosed)
        ws20List->Close();
    m_ListLines->clear();
    m_ListBytes = 0;
    closeListFile();
    m_Param[SlotListArgument].clear();
    m_ListOnlyName.clear();
    if (folderTransfer()) {
        endRefusedTransfer();
    } else if (afterUpload) {
        listUploadedFile();
    } else {
        RaiseAddToLog(QStringLiteral("List failed: ") + m_ReplyLine, LogColour::Red);
    }
}

void CWorker::dataCommandRefused(qint32 command)
{
    // A refused LIST, RETR or STOR sends no closing reply and no data: its
    // second awaited reply goes, or the worker would wait for it for good.
    if (m_PendingReplies.size() > 1 && m_PendingReplies.at(1).second)
        m_PendingReplies.removeAt(1);
    if (command == CmdList) {
        // The listing after an upload names the file as a pattern, which
        // not every server reads: the folder is listed instead.
        listRefused(m_TransferKind == TransferKind::None && !m_Param[SlotFileName].isEmpty()
            && PendingArgument() == TransferListArgument());
        return;
    }
    if (command == CmdRetr && m_TransferKind == TransferKind::Download) {
        RaiseAddToLog(QStringLiteral("Retrieve failed."), LogColour::Orange);
        // The empty file made for this download goes; one that was there stays.
        const QString path = localFile();
        const bool made = m_Run.localMade;
        endRefusedTransfer();
        const FileStatus status = StatFile(path);
        if (made && status.isFile && status.size == 0)
            RemoveFile(path);
        return;
    }
    if (ws20->State() != SckClosed)
        ws20->Close();
}
