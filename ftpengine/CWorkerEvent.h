#pragma once
// The relay every worker of a pool reports through; the pool handles its
// events and raises them again as its own.

#include <QObject>
#include <QString>

class CWorkerEvent : public QObject {
    Q_OBJECT
public:
    explicit CWorkerEvent(QObject* parent = nullptr);

    Q_INVOKABLE void RaiseAddToLog(qint16 WorkerIndex, const QString& sMsg, qint32 Colour)
    {
        emit AddToLog(WorkerIndex, sMsg, Colour);
    }
    Q_INVOKABLE void RaiseStatus(qint16 WorkerIndex, const QString& sMsg)
    {
        emit Status(WorkerIndex, sMsg);
    }
    Q_INVOKABLE void RaiseTransferProgress(qint16 WorkerIndex, const QString& sTransferType,
        const QString& sFileName, const QString& sStats, const QString& sProgress,
        const QString& sIncrement)
    {
        emit TransferProgress(WorkerIndex, sTransferType, sFileName, sStats, sProgress, sIncrement);
    }
    Q_INVOKABLE void RaiseTransferComplete(qint16 WorkerIndex, const QString& sMsg)
    {
        emit TransferComplete(WorkerIndex, sMsg);
    }
    Q_INVOKABLE void RaiseFtpEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sParam)
    {
        emit FtpEvent(WorkerIndex, lEvent, sParam);
    }
    Q_INVOKABLE void RaiseWorkerEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sMsg)
    {
        emit WorkerEvent(WorkerIndex, lEvent, sMsg);
    }
    Q_INVOKABLE void RaiseTerminateWorker(qint16 WorkerIndex) { emit TerminateWorker(WorkerIndex); }
    Q_INVOKABLE void RaiseClosed(qint16 WorkerIndex) { emit Closed(WorkerIndex); }

signals:
    void AddToLog(qint16 WorkerIndex, const QString& sMsg, qint32 Colour);
    void Status(qint16 WorkerIndex, const QString& sMsg);
    void TransferProgress(qint16 WorkerIndex, const QString& sTransferType,
        const QString& sFileName, const QString& sStats, const QString& sProgress,
        const QString& sIncrement);
    void TransferComplete(qint16 WorkerIndex, const QString& sMsg);
    void FtpEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sParam);
    void TerminateWorker(qint16 WorkerIndex);
    void Closed(qint16 WorkerIndex);
    void WorkerEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sMsg);
};
