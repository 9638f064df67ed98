// Uploads: the local file sent block by block over ws20, one block in flight,
// the next one when the socket has handed the previous one over.
#include "ftpengine/CWorker.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "ftpengine/LeadingNumber.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/net/IWinsock.h"
#include "platform/registry/SettingsStore.h"

namespace {
constexpr int kCloseWaitPasses = 1000;
}

QString CWorker::uploadPath() const
{
    return m_Param[SlotFilePath] + QLatin1Char('/') + m_Param[SlotFileName];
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
        m_StorAnswered = true;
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
    const QFileInfo info(path);
    m_TransferSize = info.exists() ? info.size() : 0;
    RaiseAddToLog(QString::number(m_TransferSize) + QStringLiteral(" bytes."), LogColour::Black);
    const qint64 delay = m_FtpDelay;
    const qint64 block = delay > 0 ? delay : m_BlockSize;
    m_UploadFile = std::make_unique<QFile>(path);
    // Blocks are read whole into m_UploadBuffer: a second buffer in QFile
    // would only copy them once more.
    if (!m_UploadFile->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        RaiseAddToLog(QStringLiteral("FTPSendFile: ") + path + QLatin1Char(' ')
                + QString::number(m_TransferPos) + QStringLiteral(" of ")
                + QString::number(m_TransferSize) + QLatin1Char(' ') + m_Param[SlotTransferType]
                + QLatin1Char(' ') + m_UploadFile->errorString(),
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
    readBlock(std::min(block, m_TransferSize));
    m_UploadSent = m_UploadBuffer.size();
    ws20->SendData(m_UploadBuffer);
}

bool CWorker::readBlock(qint64 length)
{
    m_UploadBuffer.resize(length);
    const qint64 got = m_UploadFile->read(m_UploadBuffer.data(), length);
    m_UploadBuffer.resize(got > 0 ? got : 0);
    return got == length;
}

void CWorker::ws20_SendComplete()
{
    if (m_TransferKind != TransferKind::Upload || !m_UploadFile)
        return;
    const QPointer<CWorker> self(this);
    const qint64 delay = m_FtpDelay; // read when the transfer started
    if (delay > 0) {
        ws20->Flush(); // the last block goes out before the pause, not after
        QThread::msleep(1000); // the throttle's pause
        if (!self || m_ShutDown)
            return;
    }
    const qint64 block = delay > 0 ? delay : m_BlockSize;
    // The next block starts where the last one ended: counting blocks times
    // the block size would send the last byte twice after a block of
    // block size + 1, or skip bytes when FtpDelay changes under way.
    const qint64 n = m_UploadSent;
    const qint64 rest = m_TransferSize - n;
    resetWatch();
    ++m_UploadBlock;
    const auto sendAt = [this](qint64 from, qint64 length) {
        if ((m_UploadFile->pos() != from && !m_UploadFile->seek(from)) || !readBlock(length)) {
            RaiseAddToLog(
                m_Param[SlotTransferType] + QStringLiteral(" failed: ") + m_Param[SlotFileName],
                LogColour::Red);
            RaiseAddToLog(QStringLiteral("ws20_Send: ") + uploadPath() + QLatin1Char(' ')
                    + QString::number(m_TransferPos) + QStringLiteral(" of ")
                    + QString::number(m_TransferSize) + QLatin1Char(' ') + m_Param[SlotTransferType]
                    + QLatin1Char(' ') + m_UploadFile->errorString(),
                LogColour::Red);
            return false;
        }
        ws20->SendData(m_UploadBuffer);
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
    m_UploadFile.reset();
    ws20->Flush();
    QThread::msleep(300);
    if (!self || m_ShutDown)
        return;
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
    for (int pass = 0; ws20->State() != SckClosed && pass < kCloseWaitPasses; ++pass) {
        RaiseAddToLog(
            QStringLiteral("SendComplete: ") + SocketStateText(ws20->State()), LogColour::White);
        ws20->Close();
        QThread::msleep(1);
    }
    if (!failed)
        RaiseAddToLog(m_Param[SlotTransferType] + QStringLiteral("ed ") + m_Param[SlotFileName],
            LogColour::Black);
    m_TransferSize = 0;
    m_TransferPos = 0;
    msgUpdateGauge(0, delay);
    if (failed)
        RaiseStatus(QStringLiteral("Idle"));
    completeQueueFile();
    setTransferType(QString());
    // The panel gets the new file's entry from a listing of its path.
    if (!m_Param[SlotRemotePath].contains(QLatin1Char('\\')))
        ftpCmd(CmdList, QString());
    SetReady(true);
}
