// Remote listings: the listing data connection's events, its lines parsed
// into entries and written to the folder's cache file, or raised one by one.
#include "ftpengine/CWorker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include "ftpengine/ListParser.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/files/PrivateFolder.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/net/IWinsock.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/propertybag/QueueFile.h"

namespace {
constexpr int kAcceptClosePasses = 1000;
// No listing line is longer; one that is must be a broken or hostile server.
constexpr qsizetype kMaxListLine = 1024 * 1024;
// One step of a listing handles at most this many lines, and stops after
// this long: the rest waits for the next turn of the event loop, so that a
// listing of many entries never holds the loop. Two steps can run back to
// back before a timer's turn comes (a loop turn sends its posted events
// first), and a line's write to the cache file can wait for a busy disk, so
// a step stays far under half of a 16 ms frame.
constexpr int kListStepLines = 2000;
constexpr qint64 kListStepNs = 2 * 1000 * 1000;
} // namespace

bool CWorker::acceptDataConnection(IWinsock* socket, qint32 requestId, const QString& label)
{
    // The request is good only during its event, so these passes cannot wait
    // for a timer; Close() is synchronous, and one pass closes the socket.
    for (int pass = 0; socket->State() != SckClosed && pass < kAcceptClosePasses; ++pass) {
        RaiseAddToLog(label + SocketStateText(socket->State()), LogColour::White);
        socket->Close();
    }
    if (!socket->Accept(requestId))
        return false;
    // Active mode: only the server we talk to may connect to our port.
    if (socket->RemoteHostIP() != ws21->RemoteHostIP()) {
        RaiseAddToLog(QStringLiteral("Data connection from ") + socket->RemoteHostIP()
                + QStringLiteral(" refused: not the server ") + ws21->RemoteHostIP(),
            LogColour::Orange);
        socket->Close();
        return false;
    }
    RaiseAddToLog(socket->RemoteHost() + QStringLiteral("(port ")
            + QString::number(socket->RemotePort()) + QStringLiteral(") connected to ")
            + QString::number(socket->LocalPort()),
        LogColour::White);
    return true;
}

QString CWorker::cacheNameOf(const QString& folder) const
{
    return ListingCacheName(m_CacheSite, folder);
}

void CWorker::closeListFile()
{
    if (m_ListFile) {
        m_ListFile->close();
        m_ListFile.reset();
    }
}

void CWorker::ws20List_Connect()
{
    resetWatch();
    closeListFile();
    m_ListLines->clear();
    m_ListDates = ListDateContext::current();
    RaiseStatus(QStringLiteral("Port Open (List)"));
    RaiseAddToLog(QStringLiteral("List PASV Connection ") + ws20List->LocalHostName()
            + QLatin1Char('(') + ws20List->LocalIP() + QStringLiteral(") (port ")
            + QString::number(ws20List->LocalPort()) + QStringLiteral(") to ")
            + ws20List->RemoteHost() + QLatin1Char('(') + ws20List->RemoteHostIP()
            + QStringLiteral(") (port ") + QString::number(ws20List->RemotePort())
            + QStringLiteral(")."),
        LogColour::White);
}

void CWorker::ws20List_ConnectionRequest(qint32 requestId)
{
    resetWatch();
    if (ws20List->State() == SckConnected)
        ws20List->Close();
    if (ws20List->State() == SckListening) {
        const qint32 port = ws20List->LocalPort();
        ws20List->Close();
        RaiseAddToLog(ws20List->LocalHostName() + QLatin1Char(' ')
                + SocketStateText(ws20List->State()) + QStringLiteral(" on port ")
                + QString::number(port),
            LogColour::White);
    }
    m_ListLines->clear();
    m_ListDates = ListDateContext::current();
    acceptDataConnection(ws20List, requestId, QStringLiteral("ws20List_ConnectionRequest: "));
}

void CWorker::handleListLine(const QByteArray& bytes)
{
    const QString text = DecodeServerText(bytes);
    QStringView body(text);
    while (body.endsWith(QLatin1Char('\r')) || body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    if (HasControlCharacter(body)) {
        RaiseAddToLog(QStringLiteral("ListDataArrival: listed name refused, it holds a control "
                                     "character: ")
                + ShownControlCharacters(DisplayServerText(body.toString())),
            LogColour::Red);
        return;
    }
    const std::optional<ListingEntry> entry = ParseListLine(text, m_ListDates);
    if (folderTransfer() && !m_Param[SlotBatch].isEmpty()) {
        if (entry)
            createBatchFile(*entry);
        return;
    }
    const bool oneName = !m_ListOnlyName.isEmpty();
    if (!m_Param[SlotListArgument].isEmpty() || oneName) {
        if (oneName && (!entry || entry->name != m_ListOnlyName))
            return;
        RaiseFtpEvent(FtpEventListEntry,
            ListEntryEventText(
                m_Param[SlotRemotePath].isEmpty() ? QStringLiteral("/") : m_Param[SlotRemotePath],
                entry));
        return;
    }
    if (!m_ListFile) {
        m_CacheName = cacheNameOf(m_Param[SlotCurrentDir]);
        if (m_AppPath.isEmpty())
            return;
        const QString path
            = WorkingFolderIn(m_AppPath, WorkingFolder::FtpCache) + QLatin1Char('/') + m_CacheName;
        MakePrivateFolder(WorkingFolderIn(m_AppPath, WorkingFolder::FtpCache));
        QFile::remove(path);
        m_ListFile = std::make_unique<QFile>(path);
        if (!m_ListFile->open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !m_ListFile->setPermissions(platform::kPrivateFile)) {
            RaiseAddToLog(QStringLiteral("ListDataArrival: ")
                    + QString::number(int(m_ListFile->error())) + QStringLiteral(" : ")
                    + m_ListFile->errorString(),
                LogColour::Red);
            m_ListFile.reset();
            return;
        }
        writeListEntry(entry);
        return;
    }
    writeListEntry(entry);
    RaiseStatus(QStringLiteral("List: ") + QString::number(m_ListBytes) + QStringLiteral(" Bytes"));
}

void CWorker::writeListEntry(const std::optional<ListingEntry>& entry)
{
    // A line without an entry stays, empty: the file keeps the listing's lines.
    m_ListFile->write(ListingCacheLine(entry));
    m_ListFile->write("\r\n", 2);
}

void CWorker::ws20List_DataArrival(qint64 bytesTotal)
{
    if (bytesTotal != 0) {
        ws20List->GetData(m_ListIncoming);
        m_ListBytes += m_ListIncoming.size();
        m_ListLines->append(std::move(m_ListIncoming));
        // Lines are handled in steps of their own, never inside the arrival:
        // a step here and one of the queue in the same loop turn would add up.
        if (!listStepQueued())
            queueListStep();
    }
    resetWatch();
}

void CWorker::queueListStep()
{
    setListSteps(true, listCloseHeld());
    QMetaObject::invokeMethod(
        this,
        [this] {
            setListSteps(false, listCloseHeld());
            if (isShutDown())
                return;
            const QPointer<CWorker> self(this);
            const bool closeHeld = listCloseHeld();
            if (takeListLines())
                resetWatch();
            if (self && closeHeld && !listCloseHeld())
                releaseHeldReplies();
        },
        Qt::QueuedConnection);
}

bool CWorker::takeListLines(bool atOnce)
{
    const QPointer<CWorker> self(this);
    QElapsedTimer step;
    step.start();
    QByteArray line;
    for (int taken = 0;; ++taken) {
        if (!atOnce && (taken >= kListStepLines || step.nsecsElapsed() >= kListStepNs)) {
            queueListStep();
            return true;
        }
        if (!m_ListLines->takeLine(line))
            break;
        if (line.size() > kMaxListLine) {
            listLineTooLong();
            return false;
        }
        handleListLine(line);
        if (!self || isShutDown())
            return false;
    }
    if (m_ListLines->pendingSize() > kMaxListLine) {
        listLineTooLong();
        return false;
    }
    if (listCloseHeld()) {
        setListSteps(listStepQueued(), false);
        listClosed(m_ListCloseControlUp);
        return self && !isShutDown();
    }
    return true;
}

bool CWorker::finishListSteps()
{
    if (!listCloseHeld())
        return !isShutDown();
    if (m_Silent) {
        // The pool's teardown: what it took goes back to the queue as it is.
        setListSteps(listStepQueued(), false);
        return !isShutDown();
    }
    const QPointer<CWorker> self(this);
    takeListLines(true);
    if (self && !isShutDown())
        releaseHeldReplies();
    return self && !isShutDown();
}

void CWorker::releaseHeldReplies()
{
    if (!isShutDown() && ws21 && ws21->BytesReceived() > 0)
        ws21_DataArrival(ws21->BytesReceived());
}

void CWorker::listLineTooLong()
{
    RaiseAddToLog(QStringLiteral("ListDataArrival: a listing line of more than ")
            + QString::number(kMaxListLine)
            + QStringLiteral(" bytes: protocol error, the listing is dropped"),
        LogColour::Red);
    setListSteps(listStepQueued(), false); // nothing of its close is left to do
    if (ws20List->State() != SckClosed)
        ws20List->Close();
    m_ListLines->clear();
    m_ListBytes = 0;
    // What was written of the cache file is no listing of the folder.
    if (m_ListFile) {
        const QString path = m_ListFile->fileName();
        closeListFile();
        QFile::remove(path);
    }
    m_Param[SlotListArgument].clear();
    RaiseStatus(QStringLiteral("Idle"));
    if (folderTransfer()) {
        failTransfer(QStringLiteral("List failed."));
        return;
    }
    resetWatch();
    setFreeForTransfer(true);
}

void CWorker::listFolderByCwd(const QString& folder)
{
    m_EnterDir = folder;
    // Back only where the server is known to be (worker 0 after its PWD).
    m_ReturnDir = m_ServerDir != folder ? m_ServerDir : QString();
    m_FolderCwd = FolderCwd::Entering;
    // Waiting in both modes: nothing may reach the server before it is in.
    const qsizetype from = m_CmdQueue.size();
    queueLine(CmdCwd, CmdCwd, QStringLiteral("CWD"), folder);
    toFrontOfQueue(from);
    setFreeForTransfer(false);
}

void CWorker::folderCwdReply(qint32 code)
{
    if (m_FolderCwd == FolderCwd::Returning) {
        if (code < 400)
            m_ServerDir = m_ReturnDir;
        m_ReturnDir.clear();
        m_FolderCwd = FolderCwd::None;
        return;
    }
    m_FolderCwd = FolderCwd::None;
    // 550: the server has no folder there to enter.
    if (code == 550) {
        m_ReturnDir.clear();
        if (!m_ListOnlyName.isEmpty()) {
            RaiseAddToLog(QStringLiteral("List failed: ") + m_ReplyLine, LogColour::Orange);
            m_ListOnlyName.clear();
        } else {
            folderNotEntered();
        }
        return;
    }
    // Any other refusal is no answer about the folder (pyftpdlib enters a
    // folder whose name is not UTF-8, then fails to say so): it is listed by
    // its path instead, and the way back is taken all the same.
    const bool entered = code < 400;
    m_ServerDir = entered ? m_EnterDir : QString();
    // The listing goes before anything queued meanwhile, so that the server
    // is still in the folder when it comes.
    const qsizetype from = m_CmdQueue.size();
    if (entered)
        queueListing(QString());
    else
        queueListing(m_ListOnlyName.isEmpty() ? TransferListArgument() : m_EnterDir);
    if (!m_ReturnDir.isEmpty()) {
        queueLine(CmdCwd, ParamNumber(SlotRapidFire) != 0 ? -CmdCwd : CmdCwd, QStringLiteral("CWD"),
            m_ReturnDir);
        m_FolderCwd = FolderCwd::Returning;
    }
    toFrontOfQueue(from);
}

void CWorker::folderNotEntered()
{
    QString path = m_Param[SlotRemotePath];
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    path = ToFtpPath(path);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString local = m_Param[SlotFilePath];
    const qsizetype localSlash = local.lastIndexOf(QLatin1Char('/'));
    if (m_TransferKind != TransferKind::Download || slash < 0 || localSlash <= 0
        || path.size() == slash + 1) {
        failTransfer(folderNotListedLine(path, m_ReplyLine));
        return;
    }
    // A link row comes as a folder record: what it points to may be a file.
    // It is tried as one at once, under the folder's own queue file, so that
    // a refusal of both is one line, and nothing is made for a folder.
    RaiseAddToLog(DisplayServerText(path) + QStringLiteral(" is no folder to list (") + m_ReplyLine
            + QStringLiteral("): it is tried as a file"),
        LogColour::Black);
    const FolderTriedAsFile tried { m_Param[SlotBatch], path, m_ReplyLine };
    auto file = std::make_unique<CTransfer>();
    file->setTransferType(m_Param[SlotTransferType]);
    file->setSiteKey(m_Param[SlotSiteKey]);
    file->setFileName(path.mid(slash + 1));
    file->setRemotePath(slash == 0 ? QString() : path.left(slash));
    file->setFilePath(local.left(localSlash));
    file->setBatch(tried.batch);
    setUpTransfer(std::move(file));
    if (!tried.batch.isEmpty() && m_Param[SlotBatch] == tried.batch)
        m_Run.folderAsFile = tried;
}

QString CWorker::folderNotListedLine(const QString& folder, const QString& replies) const
{
    QString shown = ToFtpPath(folder);
    while (shown.size() > 1 && shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    return QStringLiteral("Transfer failed: ") + DisplayServerText(shown)
        + QStringLiteral(" : the folder could not be listed, its content was not copied : ")
        + replies;
}

void CWorker::listUploadedFile()
{
    const QString folder = ToFtpPath(m_Param[SlotRemotePath]);
    RaiseAddToLog(QStringLiteral("The server lists no pattern (") + m_ReplyLine
            + QStringLiteral("): listing the folder for ") + m_Param[SlotFileName],
        LogColour::Black);
    m_ListOnlyName = m_Param[SlotFileName];
    listFolderByCwd(folder.isEmpty() ? QStringLiteral("/") : folder);
}

bool CWorker::writeChildRecord(const CTransfer& child, bool folder)
{
    const QString parentName
        = m_Param[SlotBatch].mid(m_Param[SlotBatch].lastIndexOf(QLatin1Char('/')) + 1);
    const QString stem = parentName.left(parentName.size() - platform::kQueueNameTail)
        + QLatin1Char(folder ? '1' : '0');
    QString error;
    if (!platform::WriteQueueFileWithStem(m_AppPath, stem, child, &error).isEmpty())
        return true;
    RaiseAddToLog(QStringLiteral("createBatchFile: 0 : ") + error, LogColour::Red);
    return false;
}

void CWorker::createBatchFile(const ListingEntry& entry)
{
    const QString& name = entry.name;
    const QString& attributes = entry.attributes;
    if (attributes.startsWith(QLatin1Char('l'))) {
        // Links are not followed: a loop would never end.
        RaiseAddToLog(QStringLiteral("createBatchFile: not transferred, a link is not followed: ")
                + DisplayServerText(m_Param[SlotRemotePath] + QLatin1Char('/') + name),
            LogColour::Red);
        return;
    }
    // The listing comes from the server: its names may not lead out of the target.
    const QString localName = CleanFileName(name);
    if (localName.isEmpty() || localName == QLatin1String(".") || localName == QLatin1String(".."))
        return;
    const QString type = m_Param[SlotTransferType];
    // A folder record's type is not checked at set-up: read it here ignoring case.
    const TransferKind kind = ParseTransferType(type, Qt::CaseInsensitive);
    const bool toServer = kind == TransferKind::FxpStor;
    const bool fromServer = kind == TransferKind::FxpRetr;
    CTransfer child;
    child.setTransferType(type);
    child.setSiteKey(m_Param[SlotSiteKey]);
    if (attributes.startsWith(QLatin1Char('d'))) {
        child.setFileName(QStringLiteral("*"));
        child.setRemotePath(m_Param[SlotRemotePath] + QLatin1Char('/') + name);
        // Its local folder is made once its own listing has come: one the
        // server will not list leaves nothing that looks like a copy.
        child.setFilePath(toServer ? m_Param[SlotFxpPairing] + QLatin1Char('/') + name
                                   : m_Param[SlotFilePath] + QLatin1Char('/') + localName);
        writeChildRecord(child, true);
    } else {
        child.setFileName(name);
        child.setRemotePath(m_Param[SlotRemotePath]);
        child.setFilePath(fromServer ? m_Param[SlotFxpPairing] : m_Param[SlotFilePath]);
        child.setFileDate(entry.date);
        writeChildRecord(child, false);
    }
}

void CWorker::listReply(qint32 code)
{
    if (code < 200)
        return; // the data follows
    const bool held = m_ListReply == ListReply::HeldForReply;
    if (code < 300) {
        setListReply(ListReply::Whole);
        if (held)
            keepListing();
        return;
    }
    // Refused at once, it is no listing at all (listRefused); cut later,
    // what came of it is no listing of the folder.
    if (held)
        dropListing(m_ReplyLine, true);
    setListReply(ListReply::Failed);
}

void CWorker::keepListing()
{
    RaiseFtpEvent(FtpEventListDone, ListDoneEventText(m_ListFolder, m_CacheName));
}

void CWorker::dropListing(const QString& why, bool written)
{
    QString path;
    if (m_ListFile) {
        path = m_ListFile->fileName();
        closeListFile();
    } else if (written && !m_AppPath.isEmpty() && !m_CacheName.isEmpty()) {
        path = WorkingFolderIn(m_AppPath, WorkingFolder::FtpCache) + QLatin1Char('/') + m_CacheName;
    }
    if (m_ListReply == ListReply::HeldForReply)
        setListReply(ListReply::Awaited);
    if (path.isEmpty())
        return;
    QFile::remove(path);
    RaiseAddToLog(QStringLiteral("ws20List_Close: the listing of ") + m_ListFolder
            + QStringLiteral(" was cut short and is not kept: ") + why,
        LogColour::Red);
}

void CWorker::ws20List_Error(int number, const QString& description)
{
    RaiseAddToLog(
        QStringLiteral("LIST:") + QString::number(number) + QStringLiteral(" : ") + description,
        LogColour::Orange);
    if (number == WinsockError::ConnectionReset || number == WinsockError::ConnectionAborted)
        ws20List_Close(); // cut by the peer: what came so far is the listing
}

void CWorker::ws20List_Close()
{
    RaiseAddToLog(ws20List->RemoteHost() + QStringLiteral("(port ")
            + QString::number(ws20List->RemotePort()) + QStringLiteral(") has closed."),
        LogColour::White);
    const bool controlUp = ws21 && ws21->State() == SckConnected;
    if (listStepQueued()) {
        // Lines still waiting come first, in their steps; the rest of the
        // close follows the last of them.
        setListSteps(true, true);
        m_ListCloseControlUp = controlUp;
        return;
    }
    listClosed(controlUp);
}

void CWorker::listClosed(bool controlUp)
{
    // Normally the steps have left at most a line without its end.
    const QPointer<CWorker> self(this);
    QByteArray line;
    while (m_ListLines->takeLine(line)) {
        if (line.size() > kMaxListLine) {
            listLineTooLong();
            return;
        }
        handleListLine(line);
        if (!self || isShutDown())
            return;
    }
    // A last line without its line feed is an entry all the same.
    const QByteArray rest = m_ListLines->pending();
    m_ListLines->clear();
    if (!rest.isEmpty())
        handleListLine(rest);
    if (ws20List->State() != SckClosed) {
        ws20List->Close();
        RaiseAddToLog(
            QStringLiteral("List port ") + m_Param[SlotDataPort] + QStringLiteral(" closed."),
            LogColour::White);
    }
    if (!m_ListFile && m_Param[SlotListArgument].isEmpty() && !folderTransfer()
        && m_ListOnlyName.isEmpty() && !m_AppPath.isEmpty()) {
        // An empty folder is a listing too: without its (empty) cache file the
        // client would go on showing the folder it listed before.
        m_CacheName = cacheNameOf(m_Param[SlotCurrentDir]);
        MakePrivateFolder(WorkingFolderIn(m_AppPath, WorkingFolder::FtpCache));
        m_ListFile = std::make_unique<QFile>(
            WorkingFolderIn(m_AppPath, WorkingFolder::FtpCache) + QLatin1Char('/') + m_CacheName);
        if (!m_ListFile->open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !m_ListFile->setPermissions(platform::kPrivateFile))
            m_ListFile.reset();
    }
    if (m_ListFile) {
        closeListFile();
        m_ListFolder = m_Param[SlotCurrentDir];
        if (m_ListReply == ListReply::Whole) {
            keepListing();
        } else if (m_ListReply == ListReply::Failed || !controlUp) {
            dropListing(QStringLiteral("the server did not confirm it"), true);
        } else {
            setListReply(ListReply::HeldForReply);
        }
    } else if (!m_Param[SlotRemotePath].isEmpty() && !m_Param[SlotBatch].isEmpty()
        && folderTransfer()) {
        // The listing of a folder transfer has ended: now its local folder
        // is made, also when it lists nothing.
        if (m_TransferKind == TransferKind::Download)
            CreateLocalFolders(m_Param[SlotFilePath]);
        platform::RetireQueueFile(m_Param[SlotBatch]);
        RaiseTransferComplete(m_Param[SlotBatch]);
        m_Param[SlotBatch].clear();
        m_Transfer.reset();
    }
    m_Param[SlotListArgument].clear();
    m_ListOnlyName.clear();
    m_ListBytes = 0;
    RaiseStatus(QStringLiteral("Idle"));
    resetWatch();
    setFreeForTransfer(true);
}
