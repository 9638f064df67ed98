#pragma once
// The engine object a client creates: a pool of up to seven workers for one
// site (worker 0 browses, 1..6 transfer), the transfer list, the intake of
// queue files and the events of every worker, raised again as its own
// (ftpengine/SkelvoEvents.h).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>

#include "ftpengine/CTransfers.h"
#include "ftpengine/SkelvoEvents.h"
#include "platform/files/InodeLocks.h"

class CIntervalTimer;
class KernelRenames;
class CWorker;
class CWorkerEvent;

class CWorkers : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString SiteKey READ SiteKey)
    Q_PROPERTY(QObject* Transfers READ TransfersObject)
    Q_PROPERTY(QString AppPath READ AppPath WRITE setAppPath)
    Q_PROPERTY(qint32 MaxWorkers READ MaxWorkers WRITE setMaxWorkers)
    Q_PROPERTY(qint32 Count READ Count)
public:
    static constexpr int kWorkerSlots = 7;

    Q_INVOKABLE explicit CWorkers(QObject* parent = nullptr);
    ~CWorkers() override; // the teardown

    Q_INVOKABLE void Connect(const QString& sSiteKey);
    QString SiteKey() const { return m_SiteKey; }
    CTransfers* Transfers() const { return m_Transfers; }
    QObject* TransfersObject() const { return m_Transfers; }
    Q_INVOKABLE void AddTransfer(QObject* transfer);
    QString AppPath() const { return m_AppPath; }
    void setAppPath(const QString& path);
    qint32 MaxWorkers() const { return m_MaxWorkers; }
    void setMaxWorkers(qint32 value);
    // Null for an empty slot or an index outside 0..6.
    Q_INVOKABLE CWorker* Worker(qint16 Index) const;
    qint32 Count() const { return m_Count; }
    Q_INVOKABLE void SetParameter(
        qint32 lCommand, const QString& sParameter, qint16 WorkerIndex = 0);
    Q_INVOKABLE void AddCommand(qint32 lCommand, const QString& sCommand, qint16 WorkerIndex = 0);
    Q_INVOKABLE void Free();
    Q_INVOKABLE void CloseWorker(qint16 WorkerIndex);
    // Makes two live workers of this pool partners of server-to-server
    // copies; false (nothing changed) for an empty slot or one worker twice.
    Q_INVOKABLE bool PairWorkers(qint16 WorkerIndexA, qint16 WorkerIndexB);

    // The poll tick (every 500 ms once connected); tests call it directly.
    Q_INVOKABLE void tmrPoll_Timer();
    CIntervalTimer* pollTimer() const { return tmrPoll; }
    QString QueuePrefix() const { return m_QueuePrefix; }
    // Waits until the queue files on their way between FtpTmpB and FtpTmpC
    // have arrived, and their ends were handled; tests call it after a tick.
    void waitForQueueMoves();

signals:
    SKELVO_EVENT_SIGNALS

private:
    int AddWorker();
    void takeQueueFile();
    // The engine ends: the records it took but did not finish go back to FtpTmpB.
    void returnUnfinishedRecords();
    // A record taken into FtpTmpC goes back to FtpTmpB; the move ends later,
    // with the line that says so (a failure names the step). False when the
    // file is not one this pool could have taken.
    bool putBackInQueue(const QString& queueFile, const QString& fileName, const QString& step);
    // Moves a queue file into dir under a free name of that stem, by the
    // kernel apart from this thread; done gets its new path, or empty with the
    // errno when it stays. Never a copy (a link to a device would be read for
    // ever) and never over a file another pool has just put there.
    using Moved = std::function<void(const QString& target, int error)>;
    void moveQueueFile(
        const QString& source, const QString& dir, const QString& stem, const Moved& done);
    // The intake's end, once the file is in FtpTmpC.
    void tookQueueFile(
        CTransfer& record, const QString& target, bool read, const QString& readError);
    // The site's records in FtpTmpC that no live engine holds (theirs was
    // killed) go back into the queue, a few each tick from Connect on.
    void returnOrphanedRecords();
    // Every record this pool takes is held (InodeLocks) until it leaves
    // FtpTmpC; false, with one red line, when no lock can be had.
    bool openRecordLocks();
    // One red line for the pool, until locks can be had again.
    void reportNoLock(const QString& path, int error);
    void holdRecord(quint64 inode, const QString& queueFile);
    void releaseRecord(const QString& queueFile);
    void m_WorkerEvent_WorkerEvent(qint16 WorkerIndex, qint32 lEvent, const QString& sMsg);
    void m_WorkerEvent_TerminateWorker(qint16 WorkerIndex);
    void logOnWorker0(const QString& text, qint32 colour);
    // A finished queue file was retired (TransferComplete): past the bound,
    // the oldest one this pool kept is deleted.
    void keepRetired(qint16 WorkerIndex, const QString& queueFile);

    std::array<QPointer<CWorker>, kWorkerSlots> m_AWorker;
    qint32 m_Count = 0;
    qint32 m_MaxWorkers = 6;
    QString m_SiteKey;
    QString m_QueuePrefix;
    QString m_AppPath;
    CTransfers* m_Transfers = nullptr;
    CIntervalTimer* tmrPoll = nullptr;
    CWorkerEvent* m_WorkerEvent = nullptr;
    KernelRenames* m_Renames = nullptr;
    bool m_IntakeMoving = false;
    int m_Blink = 0;
    int m_GrowthCountdown = 0;
    int m_KeepAliveTicks = 0;
    bool m_TornDown = false;
    std::deque<QString> m_Retired; // retired queue files kept, oldest first
    InodeLocks m_RecordLocks;
    QHash<quint64, QString> m_HeldPaths; // inode of a held record: its path in FtpTmpC
    QHash<QString, quint64> m_HeldInodes; // and back
    QSet<QString> m_PuttingBack; // held records on their way back to FtpTmpB
    bool m_LocksReported = false;
    QList<QPair<QString, int>> m_Orphans; // names in FtpTmpC left to look at, tries
    int m_DeferredTicks = 0; // ticks whose queue files were all still on the disk
};
