// Command queue and dispatcher: ftpCmd turns a command number into a line and
// queues it; the 50 ms queue tick sends lines and picks up transfers.
#include "ftpengine/CWorker.h"

#include <QFile>
#include <algorithm>

#include "ftpengine/CTransfers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/net/IWinsock.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// How each command number goes out.
enum class Kind {
    // Nothing in ftpCmd depends on Special being set: the switch there picks these numbers by
    // their own cases. Queued is what lets a number through the default branch.
    Queued, // verb [blank argument], queued
    Special, // handled by its own step in ftpCmd
    Nothing, // queues nothing
};

// The verb is what queueLine writes, so an empty one queues nothing. The number of replies decides
// how many entries SendQueuedCommand adds to m_PendingReplies: a wrong count would pair every
// later reply with the wrong command.
struct CommandRow {
    qint32 number;
    const char* verb;
    Kind kind;
    bool waits; // a "waiting" command in rapid-fire mode
    int replies; // replies it gets once sent
};

// clang-format off
constexpr CommandRow kCommands[] = {
    { CmdAcct,       "ACCT",  Kind::Queued,  false, 1 },
    { CmdUser,       "USER",  Kind::Queued,  false, 1 },
    { CmdPass,       "PASS",  Kind::Queued,  false, 1 },
    { CmdUnused3,    "",      Kind::Nothing, false, 1 },
    { CmdCwd,        "CWD",   Kind::Queued,  false, 1 }, // then PWD; worker 0 raises 91
    { CmdCdup,       "CDUP",  Kind::Queued,  false, 1 }, // as 4
    { CmdSmnt,       "SMNT",  Kind::Queued,  false, 1 },
    { CmdRein,       "REIN",  Kind::Queued,  false, 1 },
    { CmdQuit,       "QUIT",  Kind::Special, false, 1 }, // sent at once
    { CmdPort,       "PORT",  Kind::Special, false, 1 }, // argument from slots 82, 83
    { CmdPasv,       "PASV",  Kind::Queued,  false, 1 },
    { CmdMode,       "MODE",  Kind::Queued,  false, 1 },
    { CmdType,       "TYPE",  Kind::Special, false, 1 }, // A or I from the file name
    { CmdStru,       "STRU",  Kind::Queued,  false, 1 },
    { CmdAllo,       "ALLO",  Kind::Queued,  false, 1 },
    { CmdRest,       "REST",  Kind::Special, false, 1 }, // not while resume is off
    { CmdStor,       "STOR",  Kind::Queued,  true,  2 },
    { CmdStou,       "STOU",  Kind::Queued,  false, 2 },
    { CmdRetr,       "RETR",  Kind::Queued,  true,  2 },
    { CmdList,       "LIST",  Kind::Special, true,  2 }, // may answer from the cache
    { CmdNlst,       "NLST ", Kind::Queued,  false, 2 },
    { CmdAppe,       "APPE",  Kind::Queued,  false, 2 },
    { CmdRnfr,       "RNFR",  Kind::Queued,  false, 1 },
    { CmdRnto,       "RNTO",  Kind::Queued,  false, 1 },
    { CmdDele,       "DELE",  Kind::Queued,  false, 1 },
    { CmdRmd,        "RMD",   Kind::Queued,  false, 1 },
    { CmdMkd,        "MKD",   Kind::Special, false, 1 }, // also kept in slot 26
    { CmdPwd,        "PWD",   Kind::Queued,  true,  1 },
    { CmdAbor,       "ABOR",  Kind::Queued,  false, 1 }, // overtakes a waiting queue
    { CmdSyst,       "SYST",  Kind::Queued,  false, 1 },
    { CmdStat,       "STAT",  Kind::Special, false, 2 }, // sent at once, nothing awaited
    { CmdHelp,       "HELP",  Kind::Queued,  false, 2 },
    { CmdSite,       "SITE",  Kind::Queued,  false, 1 },
    { CmdKeepAlive,  "",      Kind::Special, false, 1 }, // keep-alive: the text of slot 47
    { CmdSize,       "SIZE",  Kind::Special, false, 1 }, // may make folders first
    { CmdMark,       "",      Kind::Special, false, 1 }, // slot 97 = "1"
    { CmdUserAgain,  "USER",  Kind::Queued,  false, 1 },
    { CmdConnect,    "",      Kind::Special, false, 1 }, // connect procedure
};
// clang-format on

const CommandRow* commandRow(qint32 number)
{
    for (const CommandRow& row : kCommands) {
        if (row.number == number)
            return &row;
    }
    return nullptr;
}

// Takes the number in either sign, since rapid-fire mode stores it negated. A number without a row
// counts as one reply.
int repliesOf(qint32 number)
{
    const CommandRow* row = commandRow(number < 0 ? -number : number);
    return row ? row->replies : 1;
}

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

} // namespace

QList<QString> CWorker::CmdLines() const
{
    QList<QString> out;
    for (const QueuedCommand& q : m_CmdQueue)
        out.append(q.line);
    return out;
}

QList<qint32> CWorker::CmdNumbers() const
{
    QList<qint32> out;
    for (const QueuedCommand& q : m_CmdQueue)
        out.append(q.number);
    return out;
}

// The numbers keep their sign, and a command with two replies stands here twice until its first
// reply has been popped.
QList<qint32> CWorker::Pending() const
{
    QList<qint32> out;
    for (const PendingReply& p : m_PendingReplies)
        out.append(p.number);
    return out;
}

QString CWorker::ToFtpPath(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

// The result is a pattern, not a name: "my-file 1.txt" becomes "my?file?1.txt", which can match
// other files too. Whoever reads the listing must still compare names.
QString CWorker::WildcardFileName(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('-'), QLatin1Char('?'));
    out.replace(QLatin1Char(' '), QLatin1Char('?'));
    return out;
}

// For the remote path "/pub\docs" and the name "a-b.txt" this gives "/pub/docs/a?b.txt".
QString CWorker::TransferListArgument() const
{
    QString arg = ToFtpPath(m_Param[SlotRemotePath]) + QLatin1Char('/')
        + WildcardFileName(m_Param[SlotFileName]);
    if (arg.endsWith(QLatin1Char('*')))
        arg.chop(1);
    return arg;
}

// Passing true is only a request: a caller may ask for it at the end of any step, and the
// conditions here still hold the worker back. Passing false takes effect in every state.
void CWorker::setFreeForTransfer(bool free)
{
    // Never while a login is awaited, once QUIT has gone out, or after the end.
    m_FreeForTransfer = free && !loginAwaited() && !isQuitting() && !isShutDown();
}

// A socket not yet created counts as closed. The flag alone is not enough, because it can be set
// while commands are still queued or replies still due; the transfer pick-up and the keep-alive
// both rely on this full test.
bool CWorker::IsWorkerIdle() const
{
    const bool dataClosed
        = (!ws20 || ws20->State() == SckClosed) && (!ws20List || ws20List->State() == SckClosed);
    // A reply during a pause may set m_FreeForTransfer: the pause still ends the
    // transfer before the worker takes the next one.
    return dataClosed && m_CmdQueue.isEmpty() && m_PendingReplies.isEmpty() && m_FreeForTransfer
        && !InPause();
}

// The sign is dropped, so callers compare with the plain command number in both modes.
qint32 CWorker::PendingCommand() const
{
    if (m_PendingReplies.isEmpty())
        return 0;
    const qint32 n = m_PendingReplies.first().number;
    return n < 0 ? -n : n;
}

QString CWorker::PendingArgument() const
{
    return m_PendingReplies.isEmpty() ? QString() : m_PendingReplies.first().argument;
}

// Call this once for each final answer taken from the list: a command with two replies has two
// entries and needs two calls. The argument outlives its entry in m_LastArg. For MKD, one matching
// level also leaves m_OwnFolderLevels, the counterpart of the append in makeFolderLevels.
void CWorker::PopPendingReply()
{
    if (m_PendingReplies.isEmpty())
        return;
    const PendingReply done = m_PendingReplies.takeFirst();
    m_LastArg = done.argument;
    if (qAbs(done.number) == CmdMkd)
        m_OwnFolderLevels.removeOne(done.argument);
}

// The four go together: a folder level left behind would have no reply to remove it, and m_LastArg
// would name a command of the old sequence.
void CWorker::ClearCommandQueues()
{
    m_CmdQueue.clear();
    m_PendingReplies.clear();
    m_LastArg.clear();
    m_OwnFolderLevels.clear();
}

void CWorker::ReportBrowseDirChange(bool quitting)
{
    if (m_WorkerIndex == 0)
        RaiseFtpEvent(quitting ? FtpEventQuitting : FtpEventDirChanging, QString());
}

// What is stored as the entry's number is signedNumber, whose sign tells tmrQueue_Timer whether to
// wait for the reply. The argument is kept beside the finished line, so that it can be read back
// later without taking the line apart; an empty one leaves no blank after the verb.
void CWorker::queueLine(qint32 number, qint32 signedNumber, const QString& verb, const QString& arg)
{
    Q_UNUSED(number);
    if (verb.isEmpty())
        return;
    m_CmdQueue.append({ arg.isEmpty() ? verb : verb + QLatin1Char(' ') + arg, signedNumber, arg });
}

// Withdraws the first queued command of that number, in either sign, before it is sent. The
// argument pointer may be null, and its target is left as it was when nothing is found.
bool CWorker::takeQueued(qint32 command, QString* argument)
{
    for (qsizetype k = 0; k < m_CmdQueue.size(); ++k) {
        if (qAbs(m_CmdQueue[k].number) != command)
            continue;
        if (argument)
            *argument = m_CmdQueue[k].argument;
        m_CmdQueue.removeAt(k);
        return true;
    }
    return false;
}

// Goes past the queue and records no awaited reply, so the caller must cope with the answer
// itself. The line must already end in CR LF.
void CWorker::sendImmediate(const QByteArray& line)
{
    if (ws21)
        ws21->SendData(line);
}

// An empty name, as for a listing, gives "A"; a name without a dot gives "I". Otherwise the last
// extension is looked up in the slot's text, ignoring no difference of case: with ".txt .html" in
// the slot, "a.html" is "A" and "a.HTML" is "I".
QString CWorker::typeForFileName(const QString& fileName) const
{
    if (fileName.isEmpty())
        return QStringLiteral("A");
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("I");
    // The blank added to both sides ends the match at a whole extension: without it ".htm" would
    // be found inside ".html".
    const QString patterns = m_Param[SlotAsciiFiles] + QLatin1Char(' ');
    return patterns.contains(fileName.mid(dot) + QLatin1Char(' '), Qt::CaseSensitive)
        ? QStringLiteral("A")
        : QStringLiteral("I");
}

// Builds the six numbers PORT takes: the address with its dots turned into commas, then the high
// and low byte of the port. Port 50000 is C350 in hex, so it ends in ",195,80".
QString CWorker::portArgument() const
{
    const qint32 port = LeadingInt(m_Param[SlotDataPort]);
    // Padding to four digits keeps the two bytes apart for small ports: 21 is "15" in hex, becomes
    // "0015" and gives 0 and 21.
    const QString hex = (QStringLiteral("000") + QString::number(port, 16).toUpper()).right(4);
    bool ok = false;
    const int high = hex.left(2).toInt(&ok, 16);
    const int low = hex.right(2).toInt(&ok, 16);
    QString arg = m_Param[SlotDataAddress] + QLatin1Char(',') + QString::number(high)
        + QLatin1Char(',') + QString::number(low);
    arg.replace(QLatin1Char('.'), QLatin1Char(','));
    return arg;
}

// An empty argument means the one kept under the command's number is used, so a caller cannot ask
// for "no argument" when that one is filled. Lines are only queued here, except for QUIT and STAT;
// tmrQueue_Timer sends them.
qint32 CWorker::ftpCmd(qint32 lCmd, const QString& sParamIn)
{
    // A listing whose close is still being handled came first.
    if (listCloseHeld() && !finishListSteps())
        return lCmd;
    const qint32 a = lCmd < 0 ? -lCmd : lCmd;
    // The keep-alive leaves the flag alone because its own case below asks IsWorkerIdle(), which
    // needs the flag set: cleared here, no keep-alive would ever be queued.
    if (a != CmdKeepAlive)
        setFreeForTransfer(false);
    resetWatch();
    const bool callerGaveArgument = !sParamIn.isEmpty();
    QString sParam = callerGaveArgument ? sParamIn : Param(a);

    // Names come from servers and users: a line break or NUL would smuggle a
    // second command onto the control connection.
    if (sParam.contains(QLatin1Char('\r')) || sParam.contains(QLatin1Char('\n'))
        || sParam.contains(QChar(0))) {
        // The password is masked before the text is logged, and the breaks are shown as escapes so
        // that the entry stays on one line.
        QString shown = maskPassword(a, sParam);
        shown.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        shown.replace(QChar(0), QStringLiteral("\\0"));
        RaiseAddToLog(QStringLiteral("FTPCmd : ") + QString::number(a) + QStringLiteral(" : ")
                + shown + QStringLiteral(" : 1 : The argument holds a line break or NUL"),
            LogColour::Red);
        return lCmd;
    }

    const CommandRow* row = commandRow(a);
    if (!row)
        return lCmd; // any other number queues nothing
    const bool rapid = ParamNumber(SlotRapidFire) != 0;
    // The sign decides the pace. An awaited positive number stops the queue until its reply has
    // come; a negative one lets further lines follow. In rapid-fire mode USER is therefore
    // negative while STOR, RETR, LIST and PWD stay positive.
    const qint32 signedNumber = rapid ? (row->waits ? a : -a) : a;
    const QString verb = QString::fromLatin1(row->verb);

    switch (a) {
    case CmdQuit:
        cmdQuit();
        return lCmd;
    case CmdPort:
        queueLine(a, signedNumber, verb, callerGaveArgument ? sParam : portArgument());
        break;
    case CmdType: {
        const QString type = typeForFileName(sParam);
        // The slot holds the type queued last, so a run of files of the same type needs one TYPE
        // line only. Anything that resets the type on the server must clear this slot too.
        if (type == m_Param[SlotLastType])
            return lCmd;
        m_Param[SlotLastType] = type;
        queueLine(a, signedNumber, verb, type);
        break;
    }
    case CmdRest: {
        if (m_ResumeMode == 0) {
            m_TransferPos = 0;
            m_Param[SlotResumeStart].clear();
            RaiseAddToLog(QStringLiteral("Set resume @ 0"), LogColour::Black);
            return lCmd;
        }
        QString arg = sParam;
        // In mode 1 the argument is the size of what is there locally, and RestOffset turns it
        // into the restart position; text that is no number, or a negative one, counts as 0. A
        // result of 0 is still sent, as "REST 0".
        if (m_ResumeMode == 1) {
            qint64 local = 0;
            if (!LeadingInt64(sParam, &local) || local < 0)
                local = 0;
            m_TransferPos = RestOffset(local, m_TransferSize, m_BlockSize);
            if (m_TransferPos == 0)
                m_Param[SlotResumeStart].clear();
            RaiseAddToLog(
                QStringLiteral("Set resume @ ") + QString::number(m_TransferPos), LogColour::Black);
            arg = QString::number(m_TransferPos);
        } else {
            // In the other modes the argument goes out as it was given; only its leading number is
            // kept as the position, with 0 for anything not above zero.
            qint64 n = 0;
            m_TransferPos = LeadingInt64(sParam, &n) && n > 0 ? n : 0;
        }
        queueLine(a, signedNumber, verb, arg);
        break;
    }
    case CmdList:
        cmdList(sParam);
        break;
    case CmdMkd:
        m_Param[SlotMadeFolder] = sParam;
        queueLine(a, signedNumber, verb, sParam);
        break;
    case CmdStat:
        RaiseAddToLog(QStringLiteral("30.STAT"), LogColour::Green);
        sendImmediate(QByteArrayLiteral("STAT") + kCrLf);
        return lCmd;
    case CmdKeepAlive:
        // The slot's text is itself the line to send. The idle test keeps it from falling between
        // the commands of a transfer.
        if (IsWorkerIdle() && !m_Param[SlotStayConnected].isEmpty())
            queueLine(a, signedNumber, m_Param[SlotStayConnected], QString());
        return lCmd;
    case CmdSize:
        cmdSize(sParam);
        break;
    case CmdMark:
        m_Param[SlotMark] = QStringLiteral("1");
        return lCmd;
    case CmdConnect: {
        if (!sParam.isEmpty())
            ReadSiteSettings();
        FTPConnect();
        return lCmd;
    }
    default:
        if (row->kind == Kind::Queued)
            queueLine(a, signedNumber, verb, sParam);
        break;
    }

    // The PWD queued behind the change asks where the server really is afterwards. listFolderByCwd
    // queues its CWD through queueLine directly, so it causes neither this event nor the PWD.
    if (a == CmdCwd || a == CmdCdup) {
        ReportBrowseDirChange(false);
        ftpCmd(CmdPwd, QString());
    }
    // The negated number marks a waiting command in rapid-fire mode. The result does not tell
    // whether a line was queued: the early returns above hand back lCmd as well.
    return rapid && row->waits ? -lCmd : lCmd;
}

// With the control connection up, QUIT is sent past the queue and the server gets the time of one
// timeout tick, now 1000 ms, to close. A second call, or one without a connection, shuts the
// worker down directly.
void CWorker::cmdQuit()
{
    ReportBrowseDirChange(true);
    if (!isQuitting() && ws21 && ws21->State() == SckConnected) {
        startQuitting();
        sendImmediate(QByteArrayLiteral("QUIT") + kCrLf);
        setFreeForTransfer(false);
        RaiseAddToLog(QStringLiteral("8.QUIT"), LogColour::Green);
        RaiseAddToLog(QStringLiteral("Allowing Server to Close Socket."), LogColour::Blue, 0);
        tmrwsTimeout->setInterval(1000);
    } else {
        ShutdownWorker();
    }
    // Dropped at the next tick unless the server closes first.
    m_TimeoutArmed = true;
}

// With an argument the server is always asked and the folder's cache file is removed. Without one,
// worker 0 answers from that file if it exists; the other workers ask the server.
void CWorker::cmdList(const QString& sParam)
{
    m_Param[SlotListArgument] = sParam;
    m_CacheName = cacheNameOf(m_Param[SlotCurrentDir]);
    const QString cacheDir = WorkingFolderIn(m_AppPath, WorkingFolder::FtpCache) + QLatin1Char('/');
    if (!sParam.isEmpty()) {
        if (!m_AppPath.isEmpty() && QFile::exists(cacheDir + m_CacheName))
            QFile::remove(cacheDir + m_CacheName);
        // The empty name also keeps the cache test below from matching.
        m_CacheName.clear();
    }
    if (!m_AppPath.isEmpty() && !m_CacheName.isEmpty() && QFile::exists(cacheDir + m_CacheName)
        && m_WorkerIndex == 0) {
        RaiseAddToLog(
            QStringLiteral("Using Cached List (F5 Refreshes) ") + sParam, LogColour::Black);
        RaiseAddToLog(m_CacheName, LogColour::Black);
        RaiseFtpEvent(FtpEventListDone, ListDoneEventText(m_Param[SlotCurrentDir], m_CacheName));
        // ftpCmd has cleared the flag and no reply will come to set it again, so it is set here.
        setFreeForTransfer(true);
        return;
    }
    if (ws20List && ws20List->State() != SckClosed)
        return; // a listing is under way: this one is dropped
    queueListing(sParam);
}

void CWorker::queueListing(const QString& argument)
{
    ftpCmd(CmdType, QString());
    // Set before LIST can go out, because the final reply and the close of the data connection may
    // come in either order. Whichever comes first finds Awaited and leaves its mark for the other:
    // listReply sets Whole or Failed, listClosed sets HeldForReply.
    setListReply(ListReply::Awaited);
    // A waiting command: positive in both modes. It follows PORT or PASV,
    // once the listing socket is ready for them.
    ftpws20ListListen(
        [this, argument] { queueLine(CmdList, CmdList, QStringLiteral("LIST"), argument); });
}

// The caller notes the queue's size, appends its commands and passes that size here. With A, B, C,
// D queued and from = 2 the order becomes C, D, A, B: both groups keep their own order. With
// nothing queued before or nothing appended there is nothing to move.
void CWorker::toFrontOfQueue(qsizetype from)
{
    if (from > 0 && from < m_CmdQueue.size())
        std::rotate(m_CmdQueue.begin(), m_CmdQueue.begin() + from, m_CmdQueue.end());
}

// Returns the number of levels and rewrites the folder in place with "/" only. "/pub/a\b\c" queues
// MKD for "/pub/a/b" and then "/pub/a/b/c", and returns 2; "/pub/a" is taken to exist. A path
// without "\" returns 0 and queues nothing.
int CWorker::makeFolderLevels(QString& folder)
{
    int made = 0;
    // Folders written with "\" below the first get a MKD each, deepest last.
    for (qsizetype back = folder.indexOf(QLatin1Char('\\')); back >= 0;
         back = folder.indexOf(QLatin1Char('\\'))) {
        folder[back] = QLatin1Char('/');
        const qsizetype next = folder.indexOf(QLatin1Char('\\'));
        // With a further "\" ahead, the level ends just before it; otherwise the whole path is the
        // last level.
        m_OwnFolderLevels.append(next >= 0 ? folder.left(next) : folder);
        ftpCmd(CmdMkd, m_OwnFolderLevels.last());
        ++made;
    }
    return made;
}

// The file name is split off first, so that a "\" in the folder part makes levels and the name
// does not. "/pub\new/a.txt" queues MKD "/pub/new" and then SIZE "/pub/new/a.txt".
void CWorker::cmdSize(QString sParam)
{
    QString fileName;
    const qsizetype slash = sParam.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        fileName = sParam.mid(slash + 1);
        sParam = sParam.left(slash);
    }
    makeFolderLevels(sParam);
    if (!fileName.isEmpty())
        sParam += QLatin1Char('/') + fileName;
    const bool rapid = ParamNumber(SlotRapidFire) != 0;
    queueLine(CmdSize, rapid ? -CmdSize : CmdSize, QStringLiteral("SIZE"), sParam);
}

// Moves entry k from the queue to the awaited replies and adds its line to the buffer; the caller
// does the sending. Every index after k moves down by one.
void CWorker::SendQueuedCommand(QByteArray& toSend, qsizetype k)
{
    const QueuedCommand queued = m_CmdQueue.takeAt(k);
    const QString& line = queued.line;
    const qint32 number = queued.number;
    const QString& arg = queued.argument;
    // The listing that follows is read as the LIST was queued: a client may
    // have cleared the argument's slot since.
    if (qAbs(number) == CmdList)
        m_Param[SlotListArgument] = arg;
    // A name a server gave goes back in the bytes it came in.
    toSend += EncodeServerText(line) + kCrLf;
    m_PendingReplies.append({ number, arg });
    RaiseAddToLog(QString::number(number) + QLatin1Char('.') + maskPassword(number, line),
        number >= 0 ? LogColour::Magenta : LogColour::Green);
    // The second entry, marked true, holds the place of the final reply after the preliminary one.
    // It carries the same number, so a positive command blocks the queue until both have come.
    if (repliesOf(number) == 2)
        m_PendingReplies.append({ number, arg, true });
}

// Gives the index of the entry that may go next, or -1 to hold the queue. While a login is
// awaited, its commands overtake the rest: with CWD and USER queued this returns 1.
qsizetype CWorker::nextSendable() const
{
    if (m_CmdQueue.isEmpty())
        return -1;
    if (!loginAwaited())
        return 0;
    // Lines sent on a closed connection would be lost and their replies
    // awaited for ever; before the login the server would refuse them.
    if (!ws21 || ws21->State() != SckConnected)
        return -1;
    for (qsizetype k = 0; k < m_CmdQueue.size(); ++k) {
        const qint32 a = qAbs(m_CmdQueue[k].number);
        if (a == CmdUser || a == CmdPass || a == CmdAcct || a == CmdUserAgain)
            return k;
    }
    return -1;
}

void CWorker::tmrQueue_Timer()
{
    if (isShutDown())
        return;
    // The size at the start limits the passes, and a pass that only counts down uses one up as
    // well. With five negative commands, nothing awaited and a rapid-fire value of 3, the passes
    // send, count, count, send, count: two lines go out in this tick.
    const qsizetype n = m_CmdQueue.size();
    QByteArray toSend;
    QStringList shown; // what the status shows: the password masked
    const auto send = [&](qsizetype k) {
        shown.append(maskPassword(m_CmdQueue[k].number, m_CmdQueue[k].line));
        SendQueuedCommand(toSend, k);
    };
    bool waitingForReply = false;
    for (qsizetype i = 0; i < n && !m_CmdQueue.isEmpty(); ++i) {
        if (!m_PendingReplies.isEmpty() && m_PendingReplies.first().number > 0) {
            waitingForReply = true;
            break;
        }
        // The spacing applies only while replies are awaited; with none due the next line goes at
        // once.
        if (!m_PendingReplies.isEmpty() && m_PacingCountdown > 1) {
            --m_PacingCountdown;
            continue;
        }
        const qsizetype k = nextSendable();
        if (k < 0)
            break;
        send(k);
        m_PacingCountdown = LeadingInt(m_Param[SlotRapidFire]);
    }
    if (waitingForReply) {
        // The index stays after a send, because the next entry has moved into its place. Only ABOR
        // passes the awaited reply; the others keep their order.
        for (qsizetype k = 0; k < m_CmdQueue.size();) {
            if (m_CmdQueue[k].number == CmdAbor || m_CmdQueue[k].number == -CmdAbor)
                send(k);
            else
                ++k;
        }
    }
    if (!toSend.isEmpty()) {
        if (m_WorkerIndex == 0)
            RaiseStatus(shown.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        if (ws21)
            ws21->SendData(toSend);
        m_TimeoutTicks = 0;
    }

    // Transfer pick-up.
    if (isShutDown() || !IsWorkerIdle())
        return;
    // Worker 0 takes transfers only when the maximum is 0. With a maximum of 2, workers 1 and 2
    // take records and worker 3 quits; with 0, every worker but 0 quits.
    const double maxWorkers = ParamNumber(SlotMaxWorkers);
    if (m_WorkerIndex != 0 || maxWorkers == 0) {
        if (maxWorkers < m_WorkerIndex) {
            ftpCmd(CmdQuit);
            return;
        }
        if (!m_Transfers)
            return;
        std::unique_ptr<CTransfer> t = m_Transfers->NextTransfer(m_Param[SlotSiteKey]);
        if (t)
            setUpTransfer(std::move(t));
    }
}

// Fills the slots from the record, then goes one of three ways: a single file starts through
// ftpTransfer, the name "*" of an upload makes folders, and any other "*" lists the remote folder.
// The caller gives up the record; m_Transfer keeps a copy of it.
void CWorker::setUpTransfer(std::unique_ptr<CTransfer> t)
{
    setFreeForTransfer(false);
    RaiseAddToLog(t->TransferType() + QStringLiteral("ing ") + t->FileName(), LogColour::Black);
    m_Transfer = std::make_unique<CTransfer>();
    m_Transfer->copyFrom(*t);
    // Clears what the previous transfer left. folderNotEntered must therefore set folderAsFile
    // after its call, not before.
    m_Run = TransferRun {};
    RaiseFtpEvent(FtpEventQueueChanged, t->Batch());
    m_Param[SlotBatch] = t->Batch();
    setTransferType(t->TransferType());
    m_Param[SlotFileName] = t->FileName();
    // The browsing worker's current folder stays the one it shows: a listing
    // or a reconnection after the transfer is of that folder, not this one.
    if (m_WorkerIndex != 0)
        m_Param[SlotCurrentDir] = t->RemotePath();
    m_Param[SlotRemotePath] = t->RemotePath();
    m_Param[SlotFileDate] = t->FileDate();
    const QString remoteFile = ToFtpPath(t->RemotePath()) + QLatin1Char('/') + t->FileName();
    if (t->FileName() != QLatin1String("*")) {
        setFolderTransfer(false);
        // Each of the four kinds sets one of SlotRetrPath and SlotStorPath and clears the other,
        // so that no path of the previous transfer stays. The two storing kinds also get the
        // pattern that lists the stored file.
        switch (m_TransferKind) {
        case TransferKind::Download:
            m_Param[SlotRetrPath] = remoteFile;
            m_Param[SlotStorPath].clear();
            m_Param[SlotFilePath] = t->FilePath();
            m_Param[SlotFxpPairing].clear();
            m_Param[SlotListArgument].clear();
            break;
        case TransferKind::Upload:
            m_Param[SlotRetrPath].clear();
            m_Param[SlotStorPath] = remoteFile;
            m_Param[SlotFilePath] = t->FilePath();
            m_Param[SlotFxpPairing].clear();
            m_Param[SlotListArgument] = TransferListArgument();
            break;
        case TransferKind::FxpRetr:
            m_Param[SlotRetrPath] = remoteFile;
            m_Param[SlotStorPath].clear();
            m_Param[SlotFxpPairing] = t->FXP();
            m_Param[SlotListArgument].clear();
            break;
        case TransferKind::FxpStor:
            m_Param[SlotRetrPath].clear();
            m_Param[SlotStorPath] = remoteFile;
            m_Param[SlotFilePath].clear();
            m_Param[SlotListArgument] = TransferListArgument();
            break;
        case TransferKind::None:
        case TransferKind::Other:
            return; // unknown type: dropped
        }
        ftpTransfer();
        return;
    }
    if (m_TransferKind == TransferKind::Upload) {
        // An uploaded folder's record makes the folder, empty as it may be;
        // its files come in records of their own.
        QString folder = t->RemotePath();
        RaiseAddToLog(QStringLiteral("Making folder ") + ToFtpPath(folder), LogColour::Black);
        const int made = makeFolderLevels(folder);
        completeQueueFile();
        setTransferType(QString());
        if (made == 0)
            setFreeForTransfer(true); // no level to make: no reply will free the worker
        return;
    }
    // A whole folder: its listing becomes child queue files.
    m_Param[SlotFilePath] = t->FilePath();
    // This sends the lines of the listing to createBatchFile, which writes a record for each entry
    // it takes, instead of to the cache file.
    setFolderTransfer(true);
    m_Param[SlotRetrPath].clear();
    m_Param[SlotStorPath].clear();
    // In a FxpRetr folder record the file path is the target on the other side; createBatchFile
    // reads it from this slot for the files it finds.
    m_Param[SlotFxpPairing] = m_TransferKind == TransferKind::FxpRetr ? t->FilePath() : QString();
    m_Param[SlotListArgument].clear();
    const QString folder = ToFtpPath(t->RemotePath());
    listFolderByCwd(folder.isEmpty() ? QStringLiteral("/") : folder);
}
