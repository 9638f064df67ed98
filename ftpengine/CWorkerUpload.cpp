// Uploads: the local file sent block by block over ws20, one block in flight,
// the next one when the socket has handed the previous one over. The blocks
// are ranges of the open file: the socket sends them from the page cache.
#include "ftpengine/CWorker.h"

#include <QFile>
#include <QFileInfo>

#include "ftpengine/SkelvoTypes.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/net/IWinsock.h"
#include "platform/registry/SettingsStore.h"

QString CWorker::uploadPath() const
{
    return LocalNameOfRecordForm(m_Param[SlotFilePath] + QLatin1Char('/') + m_Param[SlotFileName]);
}

void CWorker::storReply(qint32 code)
{
    switch (code) {
    case 110:
    case 226:
    case 250:
        return; // the upload ends by itself
    case 125:
    case 150:
        // Data goes out once the server has taken STOR and the connection is
        // up, whichever comes last: some servers connect in active mode as
        // soon as PORT arrives, long before STOR.
        m_Run.storAnswered = true;
        if (ws20->State() == SckConnected && !m_UploadFile)
            FTPSendFile(uploadPath());
        return;
    default:
        RaiseAddToLog(QStringLiteral("Store failed."), LogColour::Orange);
        endRefusedTransfer();
        return;
    }
}

void CWorker::FTPSendFile(const QString& path)
{
    const FileStatus info = StatFile(path);
    m_TransferSize = info.exists ? info.size : 0;
    // The file's length, before anything went: no count of what arrived.
    RaiseAddToLog(
        QString::number(m_TransferSize) + QStringLiteral(" bytes to send."), LogColour::Black);
    const qint64 delay = m_FtpDelay;
    const qint64 block = delay > 0 ? delay : m_BlockSize;
    m_UploadFile = std::make_unique<QFile>();
    QString error;
    if (!OpenFileForReading(
            *m_UploadFile, path, &error, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        RaiseAddToLog(QStringLiteral("FTPSendFile: ") + DisplayFileName(path) + QLatin1Char(' ')
                + QString::number(m_TransferPos) + QStringLiteral(" of ")
                + QString::number(m_TransferSize) + QLatin1Char(' ') + m_Param[SlotTransferType]
                + QLatin1Char(' ') + error,
            LogColour::Red);
        m_UploadFile.reset();
        return; // the time-outs end it
    }
    m_UploadBlock = 1;
    m_UploadSent = 0;
    if (m_TransferSize == 0) {
        ws20_SendComplete();
        return;
    }
    const qint64 length = std::min(block, m_TransferSize);
    if (sendBlock(0, length))
        m_UploadSent = length;
    else
        ws20->SendData(QByteArray()); // nothing goes out; the next block reports it
}

void CWorker::ws20_SendComplete()
{
    // During a pause nothing is owed: the pause's end sends the next block.
    if (m_TransferKind != TransferKind::Upload || !m_UploadFile || InPause())
        return;
    if (m_FtpDelay > 0) { // read when the transfer started
        ws20->Flush(); // the last block goes out before the pause, not after
        pauseThen(1000, [this] { sendNextBlock(); }); // the throttle's pause
        return;
    }
    sendNextBlock();
}

void CWorker::sendNextBlock()
{
    if (m_TransferKind != TransferKind::Upload || !m_UploadFile)
        return;
    const qint64 delay = m_FtpDelay;
    const qint64 block = delay > 0 ? delay : m_BlockSize;
    // The next block starts where the last one ended: counting blocks times
    // the block size would send the last byte twice after a block of
    // block size + 1, or skip bytes when FtpDelay changes under way.
    const qint64 n = m_UploadSent;
    const qint64 rest = m_TransferSize - n;
    resetWatch();
    ++m_UploadBlock;
    const auto sendAt = [this](qint64 from, qint64 length) {
        if (!sendBlock(from, length)) {
            RaiseAddToLog(
                m_Param[SlotTransferType] + QStringLiteral(" failed: ") + m_Param[SlotFileName],
                LogColour::Red);
            RaiseAddToLog(QStringLiteral("ws20_Send: ") + uploadPath() + QLatin1Char(' ')
                    + QString::number(m_TransferPos) + QStringLiteral(" of ")
                    + QString::number(m_TransferSize) + QLatin1Char(' ') + m_Param[SlotTransferType]
                    + QStringLiteral(" : the file ends before byte ")
                    + QString::number(from + length),
                LogColour::Red);
            return false;
        }
        m_UploadSent = from + length;
        return true;
    };
    bool failed = false;
    if (rest > block + 1) {
        m_TransferPos = n;
        failed = !sendAt(n, block);
        if (!failed)
            msgUpdateGauge(block, delay);
    } else if (rest >= 1) {
        m_TransferPos = n;
        msgUpdateGauge(rest, delay);
        failed = !sendAt(n, rest);
    }
    if (!failed && rest >= 1)
        return;

    // Handed over completely (or failed): close the file and the connection.
    if (!failed) {
        m_TransferPos = m_TransferSize;
        msgUpdateGauge(0, delay);
    }
    ws20->Flush();
    m_UploadFile.reset();
    pauseThen(300, [this, failed] { uploadEnd(failed); });
}

bool CWorker::sendBlock(qint64 from, qint64 length)
{
    if (!m_Run.typeA)
        return ws20->SendFileData(m_UploadFile->handle(), from, length);
    if (!m_UploadFile->seek(from))
        return false;
    const QByteArray local = m_UploadFile->read(length);
    return local.size() == length && ws20->SendData(TypeANetworkForm(local));
}

bool CWorker::uploadCut()
{
    if (m_TransferKind != TransferKind::Upload || !m_UploadFile)
        return false;
    // What left this side may still have been in the network when the
    // connection ended: the server has at most that much, and said nothing.
    RaiseAddToLog(m_Param[SlotTransferType] + QStringLiteral(" failed: ") + m_Param[SlotFileName]
            + QStringLiteral(" : the data connection ended; the server has at most ")
            + QString::number(m_UploadSent) + QStringLiteral(" of ")
            + QString::number(m_TransferSize) + QStringLiteral(" bytes, not confirmed"),
        LogColour::Red);
    m_UploadFile.reset();
    ws20->Close();
    pauseThen(300, [this] { uploadEnd(true); });
    return true;
}

void CWorker::uploadEnd(bool failed)
{
    if (!failed)
        RaiseAddToLog(
            QStringLiteral("Transfer Complete. ") + m_Param[SlotFileName], LogColour::Black);
    if (ws20->State() == SckConnected) {
        const qint32 port = ws20->LocalPort();
        ws20->Close();
        RaiseAddToLog(ws20->LocalHostName() + QLatin1Char(' ') + SocketStateText(ws20->State())
                + QStringLiteral(" on port ") + QString::number(port),
            LogColour::White);
    }
    closeWaitThen(ws20, QStringLiteral("SendComplete: "), false,
        [this, failed](bool) { uploadClosed(failed); });
}

void CWorker::uploadClosed(bool failed)
{
    m_Run.uploadFailed = failed; // a refusal in its closing reply adds nothing then
    if (!failed)
        RaiseAddToLog(m_Param[SlotTransferType] + QStringLiteral("ed ") + m_Param[SlotFileName],
            LogColour::Black);
    m_TransferSize = 0;
    m_TransferPos = 0;
    msgUpdateGauge(0, m_FtpDelay);
    if (failed)
        RaiseStatus(QStringLiteral("Idle"));
    completeQueueFile();
    setTransferType(QString());
    // The panel gets the new file's entry from a listing of its path.
    if (!m_Param[SlotRemotePath].contains(QLatin1Char('\\')))
        ftpCmd(CmdList, QString());
    setFreeForTransfer(true);
}
