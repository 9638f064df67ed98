// Downloads: the start of a transfer, the size query, skip / resume / create,
// the data written at its position with the first-piece check of a resume,
// the end of the data connection and the file's times.
#include "ftpengine/CWorker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <algorithm>

#include "ftpengine/ListParser.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/files/NativeFile.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/net/IWinsock.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

const QString kListDateFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

// A listing date ("yyyy/mm/dd hh:nn:ss", or text the date rule reads) as local time.
QDateTime listDate(const QString& text)
{
    QDateTime at = QDateTime::fromString(text, kListDateFormat);
    if (!at.isValid() && !text.isEmpty())
        at = QDateTime::fromString(
            FormatListDate(text, ListDateContext::current()), kListDateFormat);
    return at;
}

// The throttle: the most bytes a piece takes per second; 0 is no throttle.
int storedFtpDelay()
{
    return LeadingInt(RegReadValue(
        HKEY_CURRENT_USER, kSkelvoKey, QStringLiteral("FtpDelay"), QStringLiteral("0"), false)
                          .toString());
}

} // namespace

QString CWorker::localPath() const
{
    return m_Param[SlotFilePath] + QLatin1Char('/') + CleanFileName(m_Param[SlotFileName]);
}

QString CWorker::localFile() const
{
    return LocalNameOfRecordForm(localPath());
}

QString CWorker::localPathShown() const
{
    return localPath();
}

void CWorker::msgUpdateGauge(qint64 bytes, qint64 delay)
{
    if (delay < 0)
        delay = storedFtpDelay();
    if (!m_GaugeClock.isValid() || m_GaugeClock.elapsed() >= 1000) {
        m_GaugeClockBase = QTime::currentTime().msecsSinceStartOfDay();
        m_GaugeClock.start();
    }
    const qint64 msecs = (m_GaugeClockBase + m_GaugeClock.elapsed()) % (24 * 3600 * 1000);
    const float now = float(msecs) / 1000.0f;
    const auto texts = m_Gauge.update(
        bytes, m_TransferPos, m_TransferSize, delay > 0 ? delay : m_BlockSize, now);
    if (texts)
        RaiseTransferProgress(texts->sStats, texts->sProgress, texts->sIncrement);
}

qint64 CWorker::RestOffset(qint64 localLength, qint64 remoteSize, qint64 blockSize)
{
    qint64 offset = localLength;
    if (offset > 2 * blockSize)
        offset = (offset - 2 * blockSize) / blockSize * blockSize;
    if (offset > remoteSize - 102400 || offset < 102400)
        return 0;
    return offset;
}

void CWorker::CreateLocalFolders(const QString& path)
{
    if (!path.isEmpty())
        MakeFolderPath(LocalNameOfRecordForm(path)); // a failure shows when the file cannot be made
}

bool CWorker::SetLocalFileTime(const QString& path, const QString& dateText)
{
    const QDateTime at = listDate(dateText);
    if (!at.isValid())
        return false;
    QFile file;
    if (!OpenFileForWriting(file, LocalNameOfRecordForm(path), false))
        return false;
    // The time zone rules of that date, not today's, turn it into UTC.
    const bool modified = file.setFileTime(at, QFileDevice::FileModificationTime);
    const bool accessed = file.setFileTime(at, QFileDevice::FileAccessTime);
    return modified && accessed;
}

void CWorker::ftpTransfer()
{
    m_TransferPos = 0;
    m_TransferSize = 0;
    m_Run.typeA = typeForFileName(m_Param[SlotFileName]) == QLatin1String("A");
    m_TypeAReader.clear();
    m_Gauge.clear();
    m_Gauge.readLocale();
    m_FtpDelay = storedFtpDelay();
    const QString viewFolder = RegReadValue(HKEY_CURRENT_USER, kSkelvoKey,
        QStringLiteral("TmpDownloadPath"), WorkingFolderIn(m_AppPath, WorkingFolder::Tmp), false)
                                   .toString();
    m_Run.inViewFolder = QDir::cleanPath(m_Param[SlotFilePath])
                             .compare(QDir::cleanPath(viewFolder), Qt::CaseInsensitive)
        == 0;
    if (m_TransferKind == TransferKind::Download || m_TransferKind == TransferKind::Upload) {
        // Records come from files and the clipboard: a NUL would end the local
        // name early (and so name another file), and no command, cache or
        // event line carries the other control characters.
        const QString names = m_Param[SlotFilePath] + QLatin1Char('/') + m_Param[SlotRemotePath]
            + QLatin1Char('/') + m_Param[SlotFileName];
        if (HasControlCharacter(names)) {
            failTransfer(
                QStringLiteral("ftpTransfer : name refused, it holds a control character: ")
                + ShownControlCharacters(m_Param[SlotFileName]));
            return;
        }
        ftpCmd(CmdType, m_Param[SlotFileName]);
        // An upload's folder keeps its "\" levels here: SIZE makes each of them.
        QString folder = m_TransferKind == TransferKind::Upload
            ? m_Param[SlotRemotePath]
            : ToFtpPath(m_Param[SlotRemotePath]);
        // A type A transfer goes whole, so its size is not asked (the server's
        // count is not the file's, and some servers refuse SIZE in type A);
        // an upload's folder levels are made all the same.
        if (!m_Run.typeA)
            ftpCmd(CmdSize, folder + QLatin1Char('/') + m_Param[SlotFileName]);
        else if (m_TransferKind == TransferKind::Upload)
            makeFolderLevels(folder);
        ftpws20Listen();
        return;
    }
    const bool fxp
        = m_TransferKind == TransferKind::FxpRetr || m_TransferKind == TransferKind::FxpStor;
    // A partner busy with a transfer of its own would have it overwritten.
    if (fxp && m_Partner && !m_Partner->isShutDown()
        && m_Partner->m_TransferKind == TransferKind::None) {
        fxpStart();
        return;
    }
    // Without a free partner the copy cannot start: it ends as a failed one.
    RaiseAddToLog(QStringLiteral("Transfer not available: ") + m_Param[SlotTransferType]
            + QLatin1Char(' ') + m_Param[SlotFileName],
        LogColour::Orange);
    EndTransfer();
}

void CWorker::sizeReply(qint32 code, const QString& text)
{
    if ((code != 213 && code != 313)
        || (m_TransferKind != TransferKind::Download && m_TransferKind != TransferKind::FxpRetr))
        return;
    // A size no 64-bit number holds is no size: unknown, as without a reply.
    qint64 size = 0;
    m_TransferSize = LeadingInt64(text.trimmed(), &size) && size > 0 ? size : 0;
    RaiseAddToLog(QStringLiteral("FileSize:") + QString::number(m_TransferSize), LogColour::Black);
}

void CWorker::ws20_Connect()
{
    resetWatch();
    RaiseStatus(QStringLiteral("Port Open (") + m_Param[SlotFileName] + QLatin1Char(')'));
    RaiseAddToLog(QStringLiteral("PASV Connection ") + ws20->LocalHostName() + QLatin1Char('(')
            + ws20->LocalIP() + QStringLiteral(") (port ") + QString::number(ws20->LocalPort())
            + QStringLiteral(") to ") + ws20->RemoteHost() + QLatin1Char('(') + ws20->RemoteHostIP()
            + QStringLiteral(") (port ") + QString::number(ws20->RemotePort())
            + QStringLiteral(")."),
        LogColour::White);
    if (m_TransferKind == TransferKind::Upload)
        ftpCmd(CmdStor, QString());
    else if (m_TransferKind == TransferKind::Download)
        CheckSkipOrOverwrite();
}

void CWorker::ws20_ConnectionRequest(qint32 requestId)
{
    resetWatch();
    if (ws20->State() == SckListening) {
        const qint32 port = ws20->LocalPort();
        ws20->Close();
        RaiseAddToLog(ws20->LocalHostName() + QLatin1Char(' ') + SocketStateText(ws20->State())
                + QStringLiteral(" on port ") + QString::number(port),
            LogColour::White);
    }
    if (acceptDataConnection(ws20, requestId, QStringLiteral("ws20_ConnectionRequest: "))
        && m_TransferKind == TransferKind::Upload && m_Run.storAnswered && !m_UploadFile)
        FTPSendFile(uploadPath()); // active mode: the first block goes out at once
}

void CWorker::ws20_Error(int number, const QString& description)
{
    RaiseAddToLog(QString::number(number) + QStringLiteral(" : ") + description, LogColour::Orange);
    // A data connection cut by the peer ends as a closed one does: nothing
    // else would end the transfer before the time-out.
    if (number == WinsockError::ConnectionReset || number == WinsockError::ConnectionAborted)
        ws20_Close();
}

void CWorker::completeQueueFile()
{
    const QString queueFile = m_Param[SlotBatch];
    if (!queueFile.isEmpty() && QFile::exists(queueFile)) {
        platform::RetireQueueFile(queueFile);
        RaiseTransferComplete(queueFile);
        m_Param[SlotBatch].clear();
        m_Transfer.reset();
    }
}

void CWorker::CheckSkipOrOverwrite()
{
    // Records come from files and the clipboard: without an absolute local
    // folder the file would land wherever the name points.
    if (!QDir::isAbsolutePath(m_Param[SlotFilePath])
        || CleanFileName(m_Param[SlotFileName]).isEmpty()) {
        failTransfer(QStringLiteral("Creating : no local folder for ") + m_Param[SlotFileName]);
        return;
    }

    const QString path = localPath();
    const FileStatus local = StatFile(localFile());
    const bool hidden = CleanFileName(m_Param[SlotFileName]).startsWith(QLatin1Char('.'));
    if (m_Run.typeA && local.exists && local.isFile) {
        // No part of the local file can be trusted to match the server's.
        RaiseAddToLog(QStringLiteral("Replacing ") + path + QStringLiteral(" (type A: no resume)"),
            LogColour::Black);
        ftpCmd(CmdRetr, QString());
        return;
    }
    if (local.exists && local.isFile && !hidden) {
        const qint64 length = local.size;
        m_Param[SlotResumeStart] = QString::number(length);
        if (m_TransferSize == length) {
            RaiseAddToLog(
                QStringLiteral("Skipping ") + path + QStringLiteral(" (File sizes equal)"),
                LogColour::Blue);
            const QDateTime remote = listDate(m_Param[SlotFileDate]);
            if (remote.isValid()) {
                const QString localText
                    = local.modified.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
                const QString remoteText = remote.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
                if (localText == remoteText)
                    RaiseAddToLog(QStringLiteral("DateTime (Local = Remote)\r\n") + localText
                            + QStringLiteral(" = ") + remoteText,
                        LogColour::Blue);
                else if (localText > remoteText)
                    RaiseAddToLog(QStringLiteral("DateTime (Local > Remote)\r\n") + localText
                            + QStringLiteral(" > ") + remoteText,
                        LogColour::Orange);
                else
                    RaiseAddToLog(QStringLiteral("DateTime (Local < Remote)\r\n") + localText
                            + QStringLiteral(" < ") + remoteText,
                        LogColour::Blue);
            } else {
                RaiseAddToLog(QStringLiteral("Date: None"), LogColour::Black);
            }
            completeQueueFile();
            if (ws20->State() == SckConnected || ws20->State() == SckListening) {
                const qint32 port = ws20->LocalPort();
                ws20->Close();
                RaiseAddToLog(ws20->LocalHostName() + QLatin1Char(' ')
                        + SocketStateText(ws20->State()) + QStringLiteral(" on port ")
                        + QString::number(port),
                    LogColour::White);
            }
            EndTransfer();
            return;
        }
        RaiseAddToLog(QStringLiteral("_") + QString::number(m_ResumeMode), LogColour::Black);
        if (m_ResumeMode == 1)
            ftpCmd(CmdRest, m_Param[SlotResumeStart]);
        else
            RaiseAddToLog(QStringLiteral("_") + QString::number(m_ResumeMode), LogColour::Black);
        ftpCmd(CmdRetr, QString());
        return;
    }
    RaiseAddToLog(QStringLiteral("Creating ") + path, LogColour::Black);
    m_Run.localMade = !local.exists;
    CreateLocalFolders(m_Param[SlotFilePath]);
    QFile created;
    if (OpenFileForWriting(created, localFile(), true))
        created.close();
    ftpCmd(CmdRetr, QString());
}

void CWorker::emptyLocalFile()
{
    QFile file;
    QString error;
    if (!OpenFileForWriting(file, localFile(), true, &error) || !file.resize(0))
        RaiseAddToLog(QStringLiteral("ws20_Close: ") + localPath() + QLatin1Char(' ')
                + (error.isEmpty() ? file.errorString() : error),
            LogColour::Red);
}

void CWorker::putQueueFileBack()
{
    const QString queueFile = m_Param[SlotBatch];
    const QString marker
        = QLatin1Char('/') + WorkingFolderName(WorkingFolder::FtpTmpC) + QLatin1Char('/');
    const qsizetype at = queueFile.indexOf(marker);
    if (at < 0)
        return;
    const QString back = WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpB) + QLatin1Char('/')
        + queueFile.mid(at + marker.size());
    if (QFile::rename(queueFile, back))
        RaiseAddToLog(QStringLiteral("File Put back in Queue"), LogColour::Yellow);
}

QByteArrayView CWorker::localForm(const char* data, qint64 size)
{
    if (!m_Run.typeA)
        return QByteArrayView(data, size);
    m_TypeALocal.clear();
    m_TypeAReader.toLocal(QByteArrayView(data, size), m_TypeALocal);
    return m_TypeALocal;
}

void CWorker::finishTypeA()
{
    if (!m_Run.typeA)
        return;
    m_TypeALocal.clear();
    m_TypeAReader.finish(m_TypeALocal);
    if (!m_TypeALocal.isEmpty() && m_DownloadFile
        && m_DownloadFile->write(m_TypeALocal) == m_TypeALocal.size())
        m_TransferPos += m_TypeALocal.size();
}

// One piece at m_TransferPos. False when the transfer was dropped.
bool CWorker::writeDownloadPiece(const char* networkData, qint64 networkSize)
{
    const QByteArrayView local = localForm(networkData, networkSize);
    const char* data = local.data();
    const qint64 size = local.size();
    const QString path = localFile();
    if (!m_DownloadFile) {
        if (m_TransferPos != 0 && StatFile(path).exists) {
            // A resume: the piece must continue what the local file holds there.
            // Only the bytes that overlap the file are compared.
            QFile check;
            bool same = OpenFileForReading(check, path) && check.size() > m_TransferPos
                && check.seek(m_TransferPos);
            if (same) {
                const qint64 overlap = std::min<qint64>(size, check.size() - m_TransferPos);
                const QByteArray local = check.read(overlap);
                same = local.size() == overlap && std::equal(local.cbegin(), local.cend(), data);
            }
            check.close();
            if (!same) {
                RemoveFile(path);
                RaiseAddToLog(
                    QStringLiteral("File Check Failed - Resume Cancelled"), LogColour::Yellow);
                RaiseAddToLog(
                    QStringLiteral("Aborting.. ") + m_Param[SlotFileName], LogColour::Yellow);
                putQueueFileBack();
                EndTransfer();
                m_TransferPos = 0;
                return false;
            }
        }
        if (m_TransferPos == 0)
            RemoveFile(path); // from the start: the file is replaced
        m_DownloadFile = std::make_unique<QFile>();
        QString error;
        if (!OpenFileForWriting(*m_DownloadFile, path, true, &error)) {
            RaiseAddToLog(QStringLiteral("DataArrival: ") + QString::number(int(QFile::OpenError))
                    + QStringLiteral(" : ") + error + QLatin1Char(' ')
                    + DisplayServerText(localPath()),
                LogColour::Red);
            m_DownloadFile.reset();
            EndTransfer();
            ShutdownWorker();
            return false;
        }
        m_Run.downloadWritten = true;
    }
    if (m_DownloadFile->pos() != m_TransferPos && !m_DownloadFile->seek(m_TransferPos)) {
        RaiseAddToLog(QStringLiteral("DataArrival: ")
                + QString::number(int(m_DownloadFile->error())) + QStringLiteral(" : ")
                + m_DownloadFile->errorString(),
            LogColour::Red);
        EndTransfer();
        ShutdownWorker();
        return false;
    }
    if (m_DownloadFile->write(data, size) != size) {
        RaiseAddToLog(QStringLiteral("DataArrival: ")
                + QString::number(int(m_DownloadFile->error())) + QStringLiteral(" : ")
                + m_DownloadFile->errorString(),
            LogColour::Red);
        EndTransfer();
        ShutdownWorker();
        return false;
    }
    m_TransferPos += size;
    return true;
}

void CWorker::ws20_DataArrival(qint64 bytesTotal)
{
    // During a throttle's pause the bytes wait in the socket until it is over.
    if (bytesTotal == 0 || InPause())
        return;
    ws20->GetData(m_DataIncoming);
    m_DataDone = 0;
    handleDataPieces();
}

void CWorker::handleDataPieces()
{
    const qint64 delay = m_FtpDelay;
    const qint64 total = m_DataIncoming.size();
    while (m_DataDone < total) {
        // A file of unknown size (type A asks none) only for its first bytes.
        const bool echo = m_Run.inViewFolder && m_TransferSize < 32000 && m_TransferPos < 32000;
        const qint64 piece = delay > 0 && total - m_DataDone > delay ? delay : total - m_DataDone;
        const char* data = m_DataIncoming.constData() + m_DataDone;
        m_DataDone += piece;
        if (!writeDownloadPiece(data, piece))
            return; // dropped: the rest of this arrival goes nowhere
        if (echo) {
            if (m_TransferPos == piece)
                RaiseAddToLog(QString(10, QLatin1Char('_')) + m_Param[SlotFileName]
                        + QString(10, QLatin1Char('_')),
                    LogColour::Black);
            QString shown
                = DisplayServerText(DecodeServerText(QByteArray::fromRawData(data, piece)));
            shown.replace(QChar(0), QChar(250));
            RaiseAddToLog(shown, LogColour::Grey);
            if (m_TransferPos == m_TransferSize)
                RaiseAddToLog(QString(10, QLatin1Char('_')) + QStringLiteral("EOF")
                        + QString(10, QLatin1Char('_')),
                    LogColour::Black);
        }
        if (m_TransferPos == m_TransferSize)
            RaiseAddToLog(
                CleanFileName(m_Param[SlotFileName]) + QStringLiteral(" Done."), LogColour::Black);
        msgUpdateGauge(piece, delay);
        resetWatch();
        if (delay > 0) {
            pauseThen(1000, [this] { handleDataPieces(); }); // the throttle's pause
            return;
        }
    }
}

void CWorker::ws20_Close()
{
    if (InPause()) {
        setDataCloseHeld(true); // after the data still waiting, when the pause is over
        return;
    }
    if (uploadCut())
        return;
    RaiseAddToLog(ws20->RemoteHost() + QStringLiteral("(port ")
            + QString::number(ws20->RemotePort()) + QStringLiteral(") has closed."),
        LogColour::White);
    ws20->Close();
    RaiseAddToLog(QStringLiteral("Data port ") + m_Param[SlotDataPort] + QStringLiteral(" closed."),
        LogColour::White);
    finishTypeA();
    if (m_DownloadFile) {
        m_DownloadFile->close();
        m_DownloadFile.reset();
    }
    pauseThen(200, [this] { ws20_CloseDone(); });
}

void CWorker::ws20_CloseDone()
{
    if (m_TransferKind == TransferKind::Download) {
        msgUpdateGauge(0);
        if (m_TransferPos < m_TransferSize) {
            RaiseAddToLog(QStringLiteral("ws20_Close: ") + localPath() + QStringLiteral(" Only ")
                    + QString::number(m_TransferPos) + QStringLiteral(" of ")
                    + QString::number(m_TransferSize) + QLatin1Char(' ')
                    + m_Param[SlotTransferType],
                LogColour::Orange);
        } else {
            // A download from the start that brought no data is an empty
            // file: the old one's bytes must not stay under the new date.
            if (!m_Run.downloadWritten && m_TransferPos == 0)
                emptyLocalFile();
            RaiseAddToLog(CleanFileName(m_Param[SlotFileName]) + QLatin1Char(' ')
                    + QString::number(m_TransferPos) + QLatin1Char('/')
                    + QString::number(m_TransferSize) + QStringLiteral(" Date: ")
                    + m_Param[SlotFileDate],
                LogColour::Teal);
            SetLocalFileTime(localPath(), m_Param[SlotFileDate]);
        }
        completeQueueFile();
    }
    if (endsAfterData()) {
        ShutdownWorker(); // its control connection is gone
        return;
    }
    m_TransferSize = 0;
    m_TransferPos = 0;
    RaiseStatus(QStringLiteral("Idle"));
    setTransferType(QString());
    if (!m_Param[SlotResumeStart].isEmpty()) {
        m_Param[SlotResumeStart].clear();
        ftpCmd(CmdRest, QStringLiteral("0"));
    }
    setFreeForTransfer(true);
}
