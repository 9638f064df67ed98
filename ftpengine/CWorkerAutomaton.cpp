// The reply automaton: what a worker does when a complete reply arrives,
// decided by the command it answers and the reply code.
#include "ftpengine/CWorker.h"

#include <QPointer>
#include <array>

#include "ftpengine/SkelvoTypes.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/registry/SettingsStore.h"

namespace {

enum class Act {
    Greeting, // queue USER
    Login, // login done
    SendPass, // queue PASS with slot 2
    SendAcct, // queue ACCT with slot 0
    Quit, // command 8
    LoginRefused, // a red line that says so, then command 8
    CwdSteps, // a folder listing's own CWD; else FtpEvent 25 when a 550 says the folder is gone
    DataStep, // data connection step (PORT / PASV)
    ResumeYes, // REST answered 350
    ResumeNo, // REST refused
    StorSteps, // upload steps
    RetrSteps, // download steps (server-to-server); any code
    RntoMoved, // FtpEvent 24 when the item went to another folder
    RntoRefused, // FtpEvent 22 when a rename within its folder was refused
    RnfrRefused, // the same, the RNTO still queued going with it
    DeleDone, // FtpEvent 24
    RmdDone, // FtpEvent 25
    PwdList, // queue LIST
    SizeStep, // size of a download
    ListSteps, // the closing reply of a listing
    Nothing,
};

constexpr qint32 kAny = -1;
constexpr qint32 kRefused = -2; // any 4xx or 5xx
// Replies to no command (the greeting) and to the connect procedure share
// the number 0 with ACCT.
constexpr qint32 kNoCommand = 0;

struct AutomatonRow {
    qint32 command;
    std::array<qint32, 6> codes; // kAny: any code, kRefused: any 4xx or 5xx; 0 ends the list
    Act act;
};

// clang-format off
constexpr AutomatonRow kAutomaton[] = {
    { kNoCommand,    { 220 },                     Act::Greeting },
    { kNoCommand,    { 120 },                     Act::Quit },
    { CmdUser,       { 230 },                     Act::Login },
    { CmdUser,       { 331 },                     Act::SendPass },
    { CmdUser,       { 332 },                     Act::SendAcct },
    { CmdPass,       { 332 },                     Act::SendAcct },
    { CmdUser,       { 530 },                     Act::LoginRefused },
    { CmdPass,       { 530 },                     Act::LoginRefused },
    { CmdPass,       { 230 },                     Act::Login },
    { CmdCwd,        { kAny },                    Act::CwdSteps },
    { CmdPort,       { 200, kRefused },           Act::DataStep },
    { CmdPasv,       { 227, kRefused },           Act::DataStep },
    { CmdRest,       { 350 },                     Act::ResumeYes },
    { CmdRest,       { 421, 500, 501, 502, 530 }, Act::ResumeNo },
    { CmdStor,       { 110 },                     Act::Nothing },
    { CmdStor,       { kAny },                    Act::StorSteps },
    { CmdRetr,       { kAny },                    Act::RetrSteps },
    { CmdRnto,       { 250 },                     Act::RntoMoved },
    { CmdRnfr,       { kRefused },                Act::RnfrRefused },
    { CmdRnto,       { kRefused },                Act::RntoRefused },
    { CmdDele,       { 250 },                     Act::DeleDone },
    { CmdRmd,        { 250 },                     Act::RmdDone },
    { CmdPwd,        { 257 },                     Act::PwdList },
    { CmdSize,       { 213, 313 },                Act::SizeStep },
    { CmdList,       { kAny },                    Act::ListSteps },
};
// clang-format on

Act actionFor(qint32 command, qint32 code)
{
    for (const AutomatonRow& row : kAutomaton) {
        if (row.command != command)
            continue;
        for (const qint32 c : row.codes) {
            if (c == 0)
                break;
            if (c == kAny || c == code || (c == kRefused && CWorker::isRefusal(code)))
                return row.act;
        }
    }
    return Act::Nothing;
}

bool notApplicable(qint32 command)
{
    return command == CmdUnused3 || (command > CmdSize && command <= CmdMark)
        || command > CmdConnect;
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

void CWorker::FTPAutomate(qint32 code, const QString& text, qint32 openCode)
{
    Q_UNUSED(openCode);
    const QPointer<CWorker> self(this);
    qint32 c = PendingCommand();
    if (c == CmdUserAgain || c == CmdConnect)
        c = kNoCommand;
    // A reply nobody asked for (the greeting): give the closing step an entry
    // of its own to drop. Only when nothing is awaited, or the entry would be
    // left behind for good and the worker never be idle again.
    if (m_PendingReplies.isEmpty())
        m_PendingReplies.append({ 0, QString() });

    if (notApplicable(c)) {
        RaiseAddToLog(QStringLiteral("N/A FTPAutomate:") + QString::number(c) + QLatin1Char(':')
                + QString::number(code),
            LogColour::Orange, 0);
    } else {
        switch (actionFor(c, code)) {
        case Act::Greeting:
            ftpCmd(CmdUser, QString());
            break;
        case Act::Quit:
            ftpCmd(CmdQuit);
            break;
        case Act::LoginRefused:
            // The reply itself is dark green like every other: this line is
            // the one that tells the user.
            RaiseAddToLog(
                QStringLiteral("the server refused the login: ") + m_ReplyLine, LogColour::Red);
            ftpCmd(CmdQuit);
            break;
        case Act::Login:
            loginDone();
            break;
        case Act::SendPass:
            // Never the stored cipher text: the login ends as a refused one does.
            if (m_PasswordUnreadable)
                ftpCmd(CmdQuit);
            else
                ftpCmd(CmdPass, m_Param[SlotPassword]);
            break;
        case Act::SendAcct:
            ftpCmd(CmdAcct, m_Param[SlotAccount]);
            break;
        case Act::CwdSteps:
            if (m_FolderCwd != FolderCwd::None)
                folderCwdReply(code);
            else if (code == 550
                && (m_ReplyLine.contains(QLatin1String("No such "), Qt::CaseInsensitive)
                    || m_ReplyLine.contains(QLatin1String(" exist"), Qt::CaseInsensitive)))
                RaiseFtpEvent(FtpEventFolderGone, PendingArgument());
            break;
        case Act::DataStep:
            dataConnectionStep(c, code);
            break;
        case Act::ResumeYes:
            resumeProbeYes();
            break;
        case Act::ResumeNo:
            resumeProbeNo();
            break;
        case Act::StorSteps:
            if (m_TransferKind == TransferKind::Upload)
                storReply(code);
            else if (m_TransferKind == TransferKind::FxpStor)
                fxpStorReply(code);
            else if (m_TransferKind != TransferKind::FxpStor && code != 110 && code != 125
                && code != 150 && code != 226 && code != 250) {
                // The closing reply of an upload already handed over: the
                // server did not keep what it got.
                if (isRefusal(code) && m_PendingReplies.first().second && !m_UploadFailed)
                    RaiseAddToLog(QStringLiteral("upload failed: ") + m_Param[SlotFileName]
                            + QStringLiteral(" : the server did not keep it: ") + m_ReplyLine,
                        LogColour::Red);
                EndTransfer();
            }
            break;
        case Act::RetrSteps:
            // A plain download ends when its data connection closes.
            if (m_TransferKind == TransferKind::FxpRetr)
                fxpRetrReply(code);
            break;
        case Act::RntoMoved:
            if (movesToOtherFolder(m_LastArg, PendingArgument()))
                RaiseFtpEvent(FtpEventFileGone, m_LastArg);
            break;
        case Act::RntoRefused:
            if (!movesToOtherFolder(m_LastArg, PendingArgument()))
                RaiseFtpEvent(
                    FtpEventRenameRefused, m_LastArg + QLatin1Char('|') + PendingArgument());
            break;
        case Act::RnfrRefused: {
            // Its RNTO would only be refused in turn; one already sent is,
            // and its refusal puts the name back.
            QString to;
            if (takeQueued(CmdRnto, &to) && !movesToOtherFolder(PendingArgument(), to))
                RaiseFtpEvent(FtpEventRenameRefused, PendingArgument() + QLatin1Char('|') + to);
            break;
        }
        case Act::DeleDone:
            RaiseFtpEvent(FtpEventFileGone, PendingArgument());
            break;
        case Act::RmdDone:
            RaiseFtpEvent(FtpEventFolderGone, PendingArgument());
            break;
        case Act::PwdList:
            ftpCmd(CmdList, QString());
            break;
        case Act::SizeStep:
            sizeReply(code, text);
            break;
        case Act::ListSteps:
            listReply(code);
            break;
        case Act::Nothing:
            break;
        }
    }
    if (!self || m_ShutDown)
        return;
    if ((c == CmdStor || c == CmdRetr || c == CmdList) && code >= 400 && !m_PendingReplies.isEmpty()
        && !m_PendingReplies.first().second) {
        dataCommandRefused(c);
        if (!self || m_ShutDown)
            return;
    }
    // Closing step.
    PopPendingReply();
    SetReady(m_CmdNumbers.isEmpty() && m_PendingReplies.isEmpty());
}

void CWorker::loginDone()
{
    m_AwaitingLogin = false;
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
        SetReady(true);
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
    RegWriteValue(
        HKEY_CURRENT_USER, FtpSiteKeyPath(m_Param[SlotSiteKey]), kResumeModeValueName, mode, false);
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
        SetReady(true);
}
