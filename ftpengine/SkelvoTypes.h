#pragma once
// Numbers the engine and its client share: log colours, FtpEvent codes, the
// library's version and its COM identities.

#include <QString>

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
    FtpEventQueueChanged = 59,
    FtpEventWorkerClosing = -60,
    FtpEventConnected = 90,
    FtpEventDirChanging = 91,
    FtpEventQuitting = -91,
    FtpEventCurrentDir = 92,
};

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
