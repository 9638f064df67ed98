#pragma once
// Numbers the engine and its client share: log colours, FtpEvent codes, the
// parameter slots and the default site's settings, the command numbers, the
// transfer types, the library's version and its COM identities.

#include <QList>
#include <QString>

#include <utility>

#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsKeys.h"

// 24-bit colours, red in the lowest byte.
namespace LogColour {
inline constexpr qint32 Black = 0x000000;
inline constexpr qint32 Red = 0x0000FF; // errors
inline constexpr qint32 Yellow = 0x00FFFF; // socket states
inline constexpr qint32 DarkGreen = 0x008000; // server replies
inline constexpr qint32 Green = 0x00FF00; // commands sent at once or unawaited
inline constexpr qint32 Magenta = 0xFF00FF; // queued commands
inline constexpr qint32 Blue = 0xFF0000; // closing, reconnecting
inline constexpr qint32 White = 0xFFFFFF; // connections
inline constexpr qint32 Orange = 0x1480FF; // warnings, refusals
inline constexpr qint32 Teal = 0x808000; // transfer results
inline constexpr qint32 Grey = 0x444444; // echoed file text
} // namespace LogColour

enum FtpEventCode : qint32 {
    FtpEventListEntry = 19,
    FtpEventListDone = -19,
    FtpEventRenameRefused = 22,
    FtpEventFileGone = 24,
    FtpEventFolderGone = 25,
    FtpEventFolderNotMade = -26, // the server's reply line, "\n", the path
    FtpEventQueueChanged = 59,
    FtpEventWorkerClosing = -60,
    FtpEventConnected = 90,
    FtpEventDirChanging = 91,
    FtpEventQuitting = -91,
    FtpEventCurrentDir = 92,
};

// A worker's parameter table. Site settings take the slot of the number that
// leads their registry value name ("43Maximum Workers" fills SlotMaxWorkers);
// a command queued without an argument takes the slot of its own number.
enum ParamSlot : int {
    SlotAccount = 0, // ACCT; no registry value can fill it
    SlotUser = 1, // "1USER"
    SlotPassword = 2, // "2PASS", stored protected
    SlotInitialDir = 4, // "4Initial Dir"; the current folder before a reconnection
    SlotQuitSent = 8, // "1" once QUIT went out: the worker is never ready again
    SlotPortArgument = 9,
    SlotResumeMode = 15, // "15Resume Mode"; also the REST argument
    SlotStorPath = 16, // remote path of the current upload
    SlotRetrPath = 18, // remote path of the current download
    SlotListArgument = 19, // empty: a plain listing that uses the cache
    SlotMadeFolder = 26, // the last MKD
    SlotSizePath = 34, // the last SIZE
    SlotCommandTimeout = 39, // "39Command Timeout"
    SlotUnnamed40 = 40, // no meaning; the settings editor takes whole numbers for it
    SlotConnectRetries = 41, // "41Connect Retries"; counted down, emptied at login
    SlotRetryDelay = 42, // "42Retry Delay"
    SlotMaxWorkers = 43, // "43Maximum Workers"
    SlotPasvMode = 44, // "44PASV Mode"
    SlotRapidFire = 45, // "45Rapid Fire Mode"
    SlotWorkerTimeout = 46, // "46Worker Timeout"
    SlotStayConnected = 47, // "47Stay Connected": the keep-alive text
    SlotFilePath = 50, // local folder of the current transfer
    SlotFileName = 51,
    SlotResumeStart = 53, // local length a resume starts from
    SlotFileDate = 54,
    SlotFxpPairing = 55, // server-to-server pairing data
    SlotFxpStep = 56,
    SlotSiteKey = 57,
    SlotTransferType = 58, // "download", "upload", "fxpretr", "fxpstor" or empty
    SlotBatch = 59, // queue file of the current transfer
    SlotRemotePath = 61,
    SlotFolderTransfer = 62, // "1" while the current record is a folder
    SlotAsciiFiles = 65, // "65ASCII Files"
    SlotLastType = 66, // the type last sent with TYPE
    SlotHost = 80, // the site key's unnamed value
    SlotPort = 81, // "81PORT"
    SlotDataPort = 82,
    SlotDataAddress = 83, // local address for PORT, or the partner's
    SlotCurrentDir = 92,
    SlotRetryCountdown = 93, // seconds to the next retry; empty when none is due
    SlotAutoReconnect = 94, // "94Auto-Reconnect"
    SlotReconnectAttempts = 95, // "95Reconnect Attempts"
    SlotMark = 97, // "1" after CmdMark
};

// What a site setting's value may be.
enum class SettingKind : quint8 {
    Host, // the site key's unnamed value, any text
    Text, // any text
    Password, // any text, stored protected
    Number, // a whole number from `least` to `most`
    Switch, // 0 off or 1 on
};

// One site setting: its slot, the registry value name (the slot's number
// and a label; empty for the host), what a new default site holds (null:
// nothing is written) and what it takes.
struct SiteSetting {
    ParamSlot slot;
    const char* name;
    const char* seed;
    SettingKind kind;
    qint64 least = 0;
    qint64 most = 0;
};

inline constexpr qint64 kMostSettingCount = 2147483647;

// Every setting the site settings editor checks, in the order a new default
// site is written. The engine reads each by its slot; the panel's editor
// refuses what a row does not take.
// clang-format off
inline constexpr SiteSetting kSiteSettings[] = {
    // The name cannot resolve, so an unedited default site never reaches a real host.
    { SlotHost,              "",                      "ftp.example.invalid",   SettingKind::Host },
    { SlotUser,              "1USER",                 "anonymous",             SettingKind::Text },
    { SlotPassword,          "2PASS",                 "guest@example.invalid", SettingKind::Password },
    { SlotResumeMode,        "15Resume Mode",         "2",      SettingKind::Number, 0, 2 },
    { SlotInitialDir,        "4Initial Dir",          "",       SettingKind::Text },
    { SlotPasvMode,          "44PASV Mode",           "1",      SettingKind::Switch, 0, 1 },
    { SlotPort,              "81PORT",                "21",     SettingKind::Number, 1, 65535 },
    { SlotConnectRetries,    "41Connect Retries",     "1",      SettingKind::Number, 0, kMostSettingCount },
    { SlotAutoReconnect,     "94Auto-Reconnect",      "1",      SettingKind::Switch, 0, 1 },
    { SlotReconnectAttempts, "95Reconnect Attempts",  "3",      SettingKind::Number, 0, kMostSettingCount },
    { SlotRetryDelay,        "42Retry Delay",         "5",      SettingKind::Number, 0, kMostSettingCount },
    { SlotMaxWorkers,        "43Maximum Workers",     "3",      SettingKind::Number, 0, 6 },
    { SlotWorkerTimeout,     "46Worker Timeout",      "60",     SettingKind::Number, 0, kMostSettingCount },
    { SlotCommandTimeout,    "39Command Timeout",     "30",     SettingKind::Number, 1, kMostSettingCount },
    { SlotRapidFire,         "45Rapid Fire Mode",     "0",      SettingKind::Number, 0, kMostSettingCount },
    { SlotStayConnected,     "47Stay Connected",      "NOOP",   SettingKind::Text },
    // No file goes in type A unless the user names it: on Linux a text
    // file's line ends are the network's only after a conversion.
    { SlotAsciiFiles,        kAsciiFilesValueText,    "",       SettingKind::Text },
    // No meaning to the engine and not written; the editor shows one it finds.
    { SlotUnnamed40,         "40",                    nullptr,  SettingKind::Number, 0, kMostSettingCount },
};
// clang-format on

namespace SiteSettingCheck {

// The number a text starts with; -1 when it starts with no digit or holds
// more than a slot can.
constexpr qint64 leadingDigits(const char* text, bool wholeText)
{
    qint64 n = -1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = (n < 0 ? 0 : n * 10) + (*text - '0');
        if (n > kMostSettingCount)
            return -1;
    }
    return wholeText && *text != 0 ? -1 : n;
}

constexpr bool seedFits(const SiteSetting& s)
{
    if (!s.seed || (s.kind != SettingKind::Number && s.kind != SettingKind::Switch))
        return true;
    const qint64 n = leadingDigits(s.seed, true);
    return n >= s.least && n <= s.most;
}

// A slot's enum and its name's leading number agree, a slot has one row,
// the host alone has no name, ranges hold their seeds.
constexpr bool tableHolds()
{
    for (const SiteSetting& s : kSiteSettings) {
        const bool host = s.kind == SettingKind::Host;
        if (host != (s.slot == SlotHost) || host != (s.name[0] == 0))
            return false;
        if (!host && leadingDigits(s.name, false) != s.slot)
            return false;
        if (s.least > s.most || !seedFits(s))
            return false;
        if (s.kind == SettingKind::Switch && (s.least != 0 || s.most != 1))
            return false;
        int rows = 0;
        for (const SiteSetting& other : kSiteSettings)
            rows += other.slot == s.slot ? 1 : 0;
        if (rows != 1)
            return false;
    }
    return true;
}

} // namespace SiteSettingCheck

static_assert(SiteSettingCheck::tableHolds(),
    "a site setting's slot and the number its name starts with must agree");

// The row of a slot; null for a slot that is no site setting.
constexpr const SiteSetting* FindSiteSetting(int slot)
{
    for (const SiteSetting& s : kSiteSettings) {
        if (s.slot == slot)
            return &s;
    }
    return nullptr;
}

// The registry value name of a site setting's slot ("81PORT"); empty for
// the host (the key's unnamed value) and for a slot that has no row.
inline QString SiteSettingName(ParamSlot slot)
{
    const SiteSetting* s = FindSiteSetting(slot);
    return s ? QString::fromLatin1(s->name) : QString();
}

// What a new default site holds, by registry value name, in the table's
// order; the password protected. *ok is false when it cannot be protected
// (it is then left out: a secret is never stored in the clear).
inline QList<std::pair<QString, QString>> SiteSettingDefaults(bool* ok = nullptr)
{
    QList<std::pair<QString, QString>> values;
    bool protectedOk = true;
    for (const SiteSetting& s : kSiteSettings) {
        if (!s.seed)
            continue;
        QString value = QString::fromLatin1(s.seed);
        if (s.kind == SettingKind::Password) {
            value = platform::ProtectText(value, &protectedOk);
            if (!protectedOk)
                continue;
        }
        values.append({ QString::fromLatin1(s.name), value });
    }
    if (ok)
        *ok = protectedOk;
    return values;
}

// Command numbers of ftpCmd and of the pool's AddCommand.
enum FtpCommand : qint32 {
    CmdAcct = 0,
    CmdUser = 1,
    CmdPass = 2,
    CmdUnused3 = 3,
    CmdCwd = 4,
    CmdCdup = 5,
    CmdSmnt = 6,
    CmdRein = 7,
    CmdQuit = 8,
    CmdPort = 9,
    CmdPasv = 10,
    CmdMode = 11,
    CmdType = 12,
    CmdStru = 13,
    CmdAllo = 14,
    CmdRest = 15,
    CmdStor = 16,
    CmdStou = 17,
    CmdRetr = 18,
    CmdList = 19,
    CmdNlst = 20,
    CmdAppe = 21,
    CmdRnfr = 22,
    CmdRnto = 23,
    CmdDele = 24,
    CmdRmd = 25,
    CmdMkd = 26,
    CmdPwd = 27,
    CmdAbor = 28,
    CmdSyst = 29,
    CmdStat = 30,
    CmdHelp = 31,
    CmdSite = 32,
    CmdKeepAlive = 33, // the text of SlotStayConnected, only while idle
    CmdSize = 34,
    CmdMark = 97, // sets SlotMark
    CmdUserAgain = 98, // USER, queued under its own number
    CmdConnect = 99, // read the site's settings (when given a key) and connect
};

// The transfer type of a record and of SlotTransferType, read once.
enum class TransferKind {
    None, // empty: no transfer
    Download,
    Upload,
    FxpRetr, // server-to-server copy, source side
    FxpStor, // server-to-server copy, target side
    Other, // any other text
};

inline TransferKind ParseTransferType(
    const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (text.isEmpty())
        return TransferKind::None;
    if (text.compare(QLatin1String("download"), cs) == 0)
        return TransferKind::Download;
    if (text.compare(QLatin1String("upload"), cs) == 0)
        return TransferKind::Upload;
    if (text.compare(QLatin1String("fxpretr"), cs) == 0)
        return TransferKind::FxpRetr;
    if (text.compare(QLatin1String("fxpstor"), cs) == 0)
        return TransferKind::FxpStor;
    return TransferKind::Other;
}

inline bool IsFxpKind(TransferKind kind)
{
    return kind == TransferKind::FxpRetr || kind == TransferKind::FxpStor;
}

inline constexpr int kSkelvoVersionMajor = 1;
inline constexpr int kSkelvoVersionMinor = 0;
inline constexpr int kSkelvoVersionRevision = 0;
inline const QString kSkelvoTitle = QStringLiteral("Skelvo");

// Shown wherever a password would be.
inline const QString kPasswordMask = QStringLiteral("********");

namespace SkelvoClsid {
inline const QString CWorkers = QStringLiteral("{4FCEF558-08FB-44B1-A938-B1DB72994F10}");
inline const QString CTransfer = QStringLiteral("{1404AB42-F95E-4344-955E-08F6DB86B87B}");
inline const QString CTransfers = QStringLiteral("{F1508F8E-B254-44B9-8666-C2A6C8DD1782}");
} // namespace SkelvoClsid

namespace SkelvoProgId {
inline const QString CWorkers = QStringLiteral("Skelvo.CWorkers");
inline const QString CTransfer = QStringLiteral("Skelvo.CTransfer");
inline const QString CTransfers = QStringLiteral("Skelvo.CTransfers");
} // namespace SkelvoProgId
