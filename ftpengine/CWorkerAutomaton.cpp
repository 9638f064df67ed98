// The reply automaton: what a worker does with each line of a reply and with
// each complete reply. One table row per decision: the first row that fits
// the stage of the reading, the command the reply answers, its code, the kind
// of the current transfer and which of a data command's two replies it is
// names the step, and the step's case below carries it out.
#include "ftpengine/CWorker.h"

#include <QPointer>
#include <array>

#include "ftpengine/SkelvoTypes.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/registry/SettingsStore.h"

enum class ReplyStage : int {
    Line, // every line, as the reader cuts it out
    Reply, // a complete reply, once
    After, // then, while the worker lives: what the reply's step left behind
};

enum class ReplyStep : int {
    Nothing, // also where no row fits: a line is logged, a reply does nothing

    // Line steps.
    StatusLine, // a status line (211) answers no command: logged outside a copy only
    ReplyGoesOn, // a line of a multi-line reply still open: logged, handled at its end
    FolderMade, // MKD's 257: the new folder is raised as an entry
    FolderPath, // any other 257: its quoted path is the current folder
    PassivePort, // 227: the data port, into slot 82
    CopyCount, // a line inside a status reply: the byte count of a copy under way

    // Reply steps.
    NotApplicable, // logged on worker 0
    SessionEnds, // 421: the server closes the connection, nothing after it is read
    Greeting, // queue USER
    Quit, // command 8
    LoginRefused, // a red line that says so, then command 8
    Login, // the login is done
    SendPass, // queue PASS with slot 2
    SendAcct, // queue ACCT with slot 0
    CwdSteps, // a folder listing's own CWD; else FtpEvent 25 when a 550 says the folder is gone
    DataStep, // the data connection's step (PORT, PASV)
    ResumeYes, // REST answered 350
    ResumeNo, // REST refused
    StorReply, // the upload's steps
    FxpStorReply, // the steps of the storing side of a server-to-server copy
    UploadNotKept, // the closing reply of an upload handed over refuses it: a red line, the end
    UploadEnded, // any other reply to STOR without an upload: the transfer ends
    FxpRetrReply, // the steps of the sending side of a server-to-server copy
    RntoMoved, // FtpEvent 24 when the item went to another folder
    RntoRefused, // FtpEvent 22 when a rename within its folder was refused
    RnfrRefused, // the same, the RNTO still queued going with it
    DeleDone, // FtpEvent 24
    RmdDone, // FtpEvent 25
    ChangeRefused, // a red line that names what the server refused; FtpEvent -26 for a MKD
    PwdList, // queue LIST
    SizeStep, // the size of a download
    ListSteps, // a listing's replies

    // After steps.
    DataRefused, // a data command refused at once: its closing reply never comes
};

namespace {

// Which awaited reply a reply is.
enum class ReplyPart {
    None, // nothing is awaited
    Opening, // the first, or only, reply to its command
    Closing, // the second reply of a data command
};

// What the rows tell replies apart by.
struct ReplyCase {
    qint32 command = 0; // the awaited command, 0 when none
    qint32 code = 0; // 0: a line without a code
    qint32 openCode = 0; // the multi-line reply the line belongs to, 0 when none is open
    TransferKind kind = TransferKind::None;
    ReplyPart part = ReplyPart::None;
};

// Commands a row is for, beside a command's own number.
constexpr qint32 kAnyCommand = -1;
// Nothing awaited (the greeting, 0, which ACCT shares), USER again and the
// connect procedure.
constexpr qint32 kNoCommand = -2;
// Numbers that are no command a server answers: 3, 35 to 97, above 99.
constexpr qint32 kNotApplicable = -3;

// Codes a row is for, beside a code itself; 0 ends a row's list.
constexpr qint32 kAny = -1;
constexpr qint32 kRefused = -2; // any 4xx or 5xx
constexpr qint32 kFailed = -3; // 400 and above
constexpr qint32 kOpenReply = -4; // the code of the multi-line reply still open
constexpr qint32 kInStatusReply = -5; // any line of an open status reply (211)

// Transfer kinds a row is for, as bits.
using Kinds = unsigned;
constexpr Kinds kindBit(TransferKind kind)
{
    return 1u << unsigned(kind);
}
constexpr Kinds kAnyKind = ~0u;
constexpr Kinds kUpload = kindBit(TransferKind::Upload);
constexpr Kinds kFxpStor = kindBit(TransferKind::FxpStor);
constexpr Kinds kFxpRetr = kindBit(TransferKind::FxpRetr);
constexpr Kinds kNotStoring = kAnyKind & ~(kUpload | kFxpStor);

enum class Part { Any, Opening, Closing };

struct ReplyRow {
    ReplyStage stage;
    qint32 command;
    std::array<qint32, 6> codes;
    Kinds kinds;
    Part part;
    ReplyStep step;
};

using enum ReplyStage;
using enum ReplyStep;

// clang-format off
constexpr ReplyRow kReplyRows[] = {
    // Every line, before its reply is complete.
    { Line,  kAnyCommand,    { 211 },                     kAnyKind,    Part::Any,     StatusLine },
    { Line,  kAnyCommand,    { kOpenReply },              kAnyKind,    Part::Any,     ReplyGoesOn },
    { Line,  CmdMkd,         { 257 },                     kAnyKind,    Part::Any,     FolderMade },
    { Line,  kAnyCommand,    { 257 },                     kAnyKind,    Part::Any,     FolderPath },
    { Line,  kAnyCommand,    { 227 },                     kAnyKind,    Part::Any,     PassivePort },
    { Line,  kAnyCommand,    { kInStatusReply },          kAnyKind,    Part::Any,     CopyCount },

    // A complete reply: the end of the session, whatever it answers.
    { Reply, kAnyCommand,    { 421 },                     kAnyKind,    Part::Any,     SessionEnds },
    // A complete reply, by the command it answers.
    { Reply, kNotApplicable, { kAny },                    kAnyKind,    Part::Any,     NotApplicable },
    { Reply, kNoCommand,     { 220 },                     kAnyKind,    Part::Any,     Greeting },
    { Reply, kNoCommand,     { 120 },                     kAnyKind,    Part::Any,     Quit },
    { Reply, CmdUser,        { 230 },                     kAnyKind,    Part::Any,     Login },
    { Reply, CmdUser,        { 331 },                     kAnyKind,    Part::Any,     SendPass },
    { Reply, CmdUser,        { 332 },                     kAnyKind,    Part::Any,     SendAcct },
    { Reply, CmdPass,        { 332 },                     kAnyKind,    Part::Any,     SendAcct },
    { Reply, CmdUser,        { 530 },                     kAnyKind,    Part::Any,     LoginRefused },
    { Reply, CmdPass,        { 530 },                     kAnyKind,    Part::Any,     LoginRefused },
    { Reply, CmdPass,        { 230 },                     kAnyKind,    Part::Any,     Login },
    { Reply, CmdCwd,         { kAny },                    kAnyKind,    Part::Any,     CwdSteps },
    { Reply, CmdPort,        { 200, kRefused },           kAnyKind,    Part::Any,     DataStep },
    { Reply, CmdPasv,        { 227, kRefused },           kAnyKind,    Part::Any,     DataStep },
    { Reply, CmdRest,        { 350 },                     kAnyKind,    Part::Any,     ResumeYes },
    { Reply, CmdRest,        { 500, 501, 502, 530 },      kAnyKind,    Part::Any,     ResumeNo },
    { Reply, CmdStor,        { 110 },                     kAnyKind,    Part::Any,     Nothing },
    { Reply, CmdStor,        { kAny },                    kUpload,     Part::Any,     StorReply },
    { Reply, CmdStor,        { kAny },                    kFxpStor,    Part::Any,     FxpStorReply },
    { Reply, CmdStor,        { 125, 150, 226, 250 },      kNotStoring, Part::Any,     Nothing },
    { Reply, CmdStor,        { kRefused },                kNotStoring, Part::Closing, UploadNotKept },
    { Reply, CmdStor,        { kAny },                    kNotStoring, Part::Any,     UploadEnded },
    // A plain download ends when its data connection closes.
    { Reply, CmdRetr,        { kAny },                    kFxpRetr,    Part::Any,     FxpRetrReply },
    { Reply, CmdRnto,        { 250 },                     kAnyKind,    Part::Any,     RntoMoved },
    { Reply, CmdRnfr,        { kRefused },                kAnyKind,    Part::Any,     RnfrRefused },
    { Reply, CmdRnto,        { kRefused },                kAnyKind,    Part::Any,     RntoRefused },
    { Reply, CmdDele,        { 250 },                     kAnyKind,    Part::Any,     DeleDone },
    { Reply, CmdRmd,         { 250 },                     kAnyKind,    Part::Any,     RmdDone },
    { Reply, CmdDele,        { kRefused },                kAnyKind,    Part::Any,     ChangeRefused },
    { Reply, CmdRmd,         { kRefused },                kAnyKind,    Part::Any,     ChangeRefused },
    { Reply, CmdMkd,         { kRefused },                kAnyKind,    Part::Any,     ChangeRefused },
    { Reply, CmdPwd,         { 257 },                     kAnyKind,    Part::Any,     PwdList },
    { Reply, CmdSize,        { 213, 313 },                kAnyKind,    Part::Any,     SizeStep },
    { Reply, CmdList,        { kAny },                    kAnyKind,    Part::Any,     ListSteps },

    // After the reply's step.
    { After, CmdStor,        { kFailed },                 kAnyKind,    Part::Opening, DataRefused },
    { After, CmdRetr,        { kFailed },                 kAnyKind,    Part::Opening, DataRefused },
    { After, CmdList,        { kFailed },                 kAnyKind,    Part::Opening, DataRefused },
};
// clang-format on

constexpr ReplyStage stageOf(ReplyStep step)
{
    if (step == Nothing)
        return Reply;
    if (step < NotApplicable)
        return Line;
    return step < DataRefused ? Reply : After;
}

// Each stage takes only its own steps: a row in the wrong block would never run.
constexpr bool rowsInTheirStages()
{
    for (const ReplyRow& row : kReplyRows) {
        if (row.step != Nothing && stageOf(row.step) != row.stage)
            return false;
    }
    return true;
}
static_assert(rowsInTheirStages());

bool commandFits(qint32 rowCommand, qint32 command)
{
    switch (rowCommand) {
    case kAnyCommand:
        return true;
    case kNoCommand:
        return command == 0 || command == CmdUserAgain || command == CmdConnect;
    case kNotApplicable:
        return command == CmdUnused3 || (command > CmdSize && command <= CmdMark)
            || command > CmdConnect;
    default:
        return rowCommand == command;
    }
}

bool codeFits(qint32 rowCode, const ReplyCase& reply)
{
    switch (rowCode) {
    case kAny:
        return true;
    case kRefused:
        return CWorker::isRefusal(reply.code);
    case kFailed:
        return reply.code >= 400;
    case kOpenReply:
        return reply.code != 0 && reply.code == reply.openCode;
    case kInStatusReply:
        return reply.openCode == 211;
    default:
        return rowCode == reply.code;
    }
}

bool partFits(Part part, ReplyPart replyPart)
{
    switch (part) {
    case Part::Any:
        return true;
    case Part::Opening:
        return replyPart == ReplyPart::Opening;
    case Part::Closing:
        return replyPart == ReplyPart::Closing;
    }
    return false;
}

bool rowFits(const ReplyRow& row, const ReplyCase& reply)
{
    if (!commandFits(row.command, reply.command) || (row.kinds & kindBit(reply.kind)) == 0
        || !partFits(row.part, reply.part))
        return false;
    for (const qint32 code : row.codes) {
        if (code == 0)
            break;
        if (codeFits(code, reply))
            return true;
    }
    return false;
}

ReplyStep stepFor(ReplyStage stage, const ReplyCase& reply)
{
    for (const ReplyRow& row : kReplyRows) {
        if (row.stage == stage && rowFits(row, reply))
            return row.step;
    }
    return Nothing;
}

// A new name without "/" stays in the folder; a path moves the item out
// only when its folder differs from the old one's (a path that changes
// just the name, letter case included, is a rename in place).
bool movesToOtherFolder(const QString& from, const QString& to)
{
    const qsizetype toSlash = to.lastIndexOf(QLatin1Char('/'));
    if (toSlash < 0)
        return false;
    const qsizetype fromSlash = from.lastIndexOf(QLatin1Char('/'));
    return fromSlash < 0 || QStringView(from).left(fromSlash) != QStringView(to).left(toSlash);
}

} // namespace

ReplyStep CWorker::replyStep(ReplyStage stage, qint32 command, qint32 code) const
{
    ReplyCase reply;
    reply.command = command;
    reply.code = code;
    reply.openCode = m_OpenMultiLineCode;
    reply.kind = m_TransferKind;
    if (!m_PendingReplies.isEmpty())
        reply.part = m_PendingReplies.first().second ? ReplyPart::Closing : ReplyPart::Opening;
    return stepFor(stage, reply);
}

void CWorker::handleReplyLine(qint32& code, QString& line)
{
    const QString logged = QString::number(PendingCommand()) + QLatin1Char('.') + line;
    switch (replyStep(ReplyStage::Line, PendingCommand(), code)) {
    case ReplyStep::StatusLine:
        code = 0;
        if (m_TransferPos == 0)
            RaiseAddToLog(logged, LogColour::DarkGreen);
        return;
    case ReplyStep::ReplyGoesOn:
        code = 0;
        RaiseAddToLog(logged, LogColour::DarkGreen);
        return;
    case ReplyStep::FolderMade:
        RaiseAddToLog(logged, LogColour::DarkGreen);
        reportNewFolder();
        return;
    case ReplyStep::FolderPath:
        RaiseAddToLog(logged, LogColour::DarkGreen);
        getFTPPathFromStr(line);
        return;
    case ReplyStep::PassivePort:
        RaiseAddToLog(logged + m_Param[SlotDataPort], LogColour::DarkGreen);
        m_Param[SlotDataPort] = QString::number(getPort(line));
        return;
    case ReplyStep::CopyCount:
        RaiseAddToLog(logged, LogColour::DarkGreen);
        if (m_TransferPos != 0)
            msgUpdateFxpGauge(line);
        return;
    default:
        RaiseAddToLog(logged, LogColour::DarkGreen);
        return;
    }
}

void CWorker::FTPAutomate(qint32 code, const QString& text, qint32 openCode)
{
    Q_UNUSED(openCode);
    const QPointer<CWorker> self(this);
    const quint32 session = m_SessionSerial;
    const qint32 c = PendingCommand();
    // A reply nobody asked for (the greeting): give the closing step an entry
    // of its own to drop. Only when nothing is awaited, or the entry would be
    // left behind for good and the worker never be idle again.
    if (m_PendingReplies.isEmpty())
        m_PendingReplies.append({ 0, QString() });

    takeReplyStep(replyStep(ReplyStage::Reply, c, code), c, code, text);
    // An ended session's reply has no later step: its queues are gone.
    if (!self || isShutDown() || session != m_SessionSerial)
        return;
    // What the step left behind is read as it is now.
    takeReplyStep(replyStep(ReplyStage::After, c, code), c, code, text);
    if (!self || isShutDown())
        return;
    // Closing step.
    PopPendingReply();
    setFreeForTransfer(m_CmdQueue.isEmpty() && m_PendingReplies.isEmpty());
}

void CWorker::takeReplyStep(ReplyStep step, qint32 c, qint32 code, const QString& text)
{
    switch (step) {
    case ReplyStep::NotApplicable:
        RaiseAddToLog(QStringLiteral("N/A FTPAutomate:") + QString::number(c) + QLatin1Char(':')
                + QString::number(code),
            LogColour::Orange, 0);
        break;
    case ReplyStep::SessionEnds:
        controlConnectionEnded(m_ReplyLine);
        break;
    case ReplyStep::Greeting:
        ftpCmd(CmdUser, QString());
        break;
    case ReplyStep::Quit:
        ftpCmd(CmdQuit);
        break;
    case ReplyStep::LoginRefused:
        // The reply itself is dark green like every other: this line is
        // the one that tells the user.
        RaiseAddToLog(
            QStringLiteral("the server refused the login: ") + m_ReplyLine, LogColour::Red);
        ftpCmd(CmdQuit);
        break;
    case ReplyStep::Login:
        loginDone();
        break;
    case ReplyStep::SendPass:
        // Never the stored cipher text: the login ends as a refused one does.
        if (m_PasswordUnreadable)
            ftpCmd(CmdQuit);
        else
            ftpCmd(CmdPass, m_Param[SlotPassword]);
        break;
    case ReplyStep::SendAcct:
        ftpCmd(CmdAcct, m_Param[SlotAccount]);
        break;
    case ReplyStep::CwdSteps:
        if (m_FolderCwd != FolderCwd::None)
            folderCwdReply(code);
        else if (code == 550
            && (m_ReplyLine.contains(QLatin1String("No such "), Qt::CaseInsensitive)
                || m_ReplyLine.contains(QLatin1String(" exist"), Qt::CaseInsensitive)))
            RaiseFtpEvent(FtpEventFolderGone, PendingArgument());
        break;
    case ReplyStep::DataStep:
        dataConnectionStep(c, code);
        break;
    case ReplyStep::ResumeYes:
        resumeProbeYes();
        break;
    case ReplyStep::ResumeNo:
        resumeProbeNo();
        break;
    case ReplyStep::StorReply:
        storReply(code);
        break;
    case ReplyStep::FxpStorReply:
        fxpStorReply(code);
        break;
    case ReplyStep::UploadNotKept:
        // The closing reply of an upload already handed over: the server did
        // not keep what it got (an upload cut short said so already).
        if (!m_Run.uploadFailed)
            RaiseAddToLog(QStringLiteral("upload failed: ") + m_Param[SlotFileName]
                    + QStringLiteral(" : the server did not keep it: ") + m_ReplyLine,
                LogColour::Red);
        EndTransfer();
        break;
    case ReplyStep::UploadEnded:
        EndTransfer();
        break;
    case ReplyStep::FxpRetrReply:
        fxpRetrReply(code);
        break;
    case ReplyStep::RntoMoved:
        if (movesToOtherFolder(m_LastArg, PendingArgument()))
            RaiseFtpEvent(FtpEventFileGone, m_LastArg);
        break;
    case ReplyStep::RntoRefused:
        refusalLine(
            QStringLiteral("rename ") + m_LastArg + QStringLiteral(" to ") + PendingArgument());
        if (!movesToOtherFolder(m_LastArg, PendingArgument()))
            RaiseFtpEvent(FtpEventRenameRefused, m_LastArg + QLatin1Char('|') + PendingArgument());
        break;
    case ReplyStep::RnfrRefused: {
        // Its RNTO would only be refused in turn; one already sent is,
        // and its refusal puts the name back.
        QString to;
        const bool taken = takeQueued(CmdRnto, &to);
        refusalLine(QStringLiteral("rename ") + PendingArgument()
            + (taken ? QStringLiteral(" to ") + to : QString()));
        if (taken && !movesToOtherFolder(PendingArgument(), to))
            RaiseFtpEvent(FtpEventRenameRefused, PendingArgument() + QLatin1Char('|') + to);
        break;
    }
    case ReplyStep::DeleDone:
        RaiseFtpEvent(FtpEventFileGone, PendingArgument());
        break;
    case ReplyStep::RmdDone:
        RaiseFtpEvent(FtpEventFolderGone, PendingArgument());
        break;
    case ReplyStep::ChangeRefused:
        changeRefused(c);
        break;
    case ReplyStep::PwdList:
        ftpCmd(CmdList, QString());
        break;
    case ReplyStep::SizeStep:
        sizeReply(code, text);
        break;
    case ReplyStep::ListSteps:
        listReply(code);
        break;
    case ReplyStep::DataRefused:
        dataCommandRefused(c);
        break;
    default: // nothing, or a line's step
        break;
    }
}

void CWorker::refusalLine(const QString& what)
{
    // The reply itself is dark green like every other: this line is the
    // one that tells the user.
    RaiseAddToLog(
        QStringLiteral("the server refused to ") + what + QStringLiteral(": ") + m_ReplyLine,
        LogColour::Red);
}

void CWorker::changeRefused(qint32 command)
{
    const QString path = PendingArgument();
    switch (command) {
    case CmdDele:
        refusalLine(QStringLiteral("delete ") + path);
        return;
    case CmdRmd:
        refusalLine(QStringLiteral("remove the folder ") + path);
        return;
    case CmdMkd: {
        // An upload makes each level of its folder; one that is there already
        // is refused, and the upload goes on into it.
        if (m_OwnFolderLevels.contains(path))
            return;
        refusalLine(QStringLiteral("make the folder ") + path);
        // The reply's line (a bare line feed in it made a blank), then the
        // path, which may hold anything.
        RaiseFtpEvent(FtpEventFolderNotMade,
            QString(m_ReplyLine).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n')
                + path);
        return;
    }
    default:
        return;
    }
}

void CWorker::loginDone()
{
    setSession(SessionState::Ready);
    if (m_ResumeMode == 2) {
        // Probe in binary mode: some servers refuse REST in ASCII mode only.
        if (m_Param[SlotLastType] != QLatin1String("I")) {
            m_Param[SlotLastType] = QStringLiteral("I");
            queueLine(CmdType, ParamNumber(SlotRapidFire) != 0 ? -CmdType : CmdType,
                QStringLiteral("TYPE"), QStringLiteral("I"));
        }
        ftpCmd(CmdRest, QStringLiteral("1"));
        ftpCmd(CmdRest, QStringLiteral("0"));
    }
    if (m_WorkerIndex != 0) {
        setFreeForTransfer(true);
        return;
    }
    ftpCmd(CmdSyst, QString());
    m_Param[SlotConnectRetries].clear(); // logged in: later losses count as reconnections
    if (!m_Param[SlotInitialDir].isEmpty())
        ftpCmd(CmdCwd, QString());
    else
        ftpCmd(CmdPwd, QString());
}

void CWorker::writeSiteResumeMode(const QString& mode)
{
    RegWriteValue(HKEY_CURRENT_USER, FtpSiteKeyPath(m_Param[SlotSiteKey]),
        SiteSettingName(SlotResumeMode), mode, false);
}

void CWorker::resumeProbeYes()
{
    RaiseAddToLog(
        QStringLiteral("Resume is writing @ ") + QString::number(m_TransferPos), LogColour::Black);
    if (m_ResumeMode == 2) {
        RaiseAddToLog(
            QStringLiteral("Resuming of broken downloads is supported."), LogColour::Black, 0);
        writeSiteResumeMode(QStringLiteral("1"));
        m_ResumeMode = 1;
    }
}

void CWorker::resumeProbeNo()
{
    if (m_ResumeMode == 1 || m_ResumeMode == 2) {
        m_TransferPos = 0;
        RaiseAddToLog(QStringLiteral("Resume not supported. Writing @ 0"), LogColour::Black, 0);
        // Only the probe of detect mode decides for the site; one refused
        // REST of a site set to resume ends only this attempt.
        if (m_ResumeMode == 2) {
            m_ResumeMode = 0;
            writeSiteResumeMode(QStringLiteral("0"));
        }
        return;
    }
    if (m_TransferKind == TransferKind::None)
        setFreeForTransfer(true);
}
