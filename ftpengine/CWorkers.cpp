#include "ftpengine/CWorkers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <sys/stat.h>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkerEvent.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/com/ComHost.h"
#include "platform/files/KernelRenames.h"
#include "platform/files/NativeName.h"
#include "platform/files/PrivateFolder.h"
#include "platform/helpers/LeadingNumber.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/timer/CIntervalTimer.h"

CWorkers::CWorkers(QObject* parent)
    : QObject(parent)
    , m_Transfers(new CTransfers(this))
    , tmrPoll(new CIntervalTimer(this))
    , m_WorkerEvent(new CWorkerEvent(this))
    , m_Renames(new KernelRenames(this))
{
    connect(tmrPoll, &CIntervalTimer::Timer, this, &CWorkers::tmrPoll_Timer);
    // Every event passes straight through; a finished queue file is kept first.
    connect(m_WorkerEvent, &CWorkerEvent::TransferComplete, this, &CWorkers::keepRetired);
#define SKELVO_PASS_ON(name, parameters, arguments)                                                \
    connect(m_WorkerEvent, &CWorkerEvent::name, this, &CWorkers::name);
    SKELVO_EVENTS(SKELVO_PASS_ON)
#undef SKELVO_PASS_ON
    connect(m_WorkerEvent, &CWorkerEvent::WorkerEvent, this, &CWorkers::m_WorkerEvent_WorkerEvent);
    connect(m_WorkerEvent, &CWorkerEvent::TerminateWorker, this,
        &CWorkers::m_WorkerEvent_TerminateWorker);
}

namespace {

// Retired queue files a pool keeps until the main window closes: about 4 KiB
// each, 40 MB in all.
constexpr size_t kMaxRetired = 10000;

// The lock file of the taken records, in FtpTmpC.
const QByteArray kRecordLocksName = QByteArrayLiteral(".locks");

// How long the dead engines' records may hold one tick.
constexpr qint64 kOrphanBudgetNs = 4000000;
// A record whose file is still on the disk waits this many ticks for its
// read at most; then it is read while the thread waits.
constexpr int kMaxDeferredTicks = 4;
// Queue files a tick asks the disk for at most, and brings in ahead of the
// ticks that take them.
constexpr int kMaxDeferredReads = 8;
constexpr int kReadAhead = 4;

} // namespace

CWorkers::~CWorkers()
{
    Free();
}

void CWorkers::keepRetired(qint16, const QString& queueFile)
{
    if (queueFile.isEmpty())
        return;
    releaseRecord(queueFile);
    m_Retired.push_back(platform::RetiredQueueFilePath(queueFile));
    if (m_Retired.size() > kMaxRetired) {
        QFile::remove(m_Retired.front()); // a rare delete, past ten thousand transfers
        m_Retired.pop_front();
    }
}

void CWorkers::logOnWorker0(const QString& text, qint32 colour)
{
    emit AddToLog(0, text, colour);
}

void CWorkers::Connect(const QString& sSiteKey)
{
    logOnWorker0(kSkelvoTitle + QStringLiteral(" Version ") + QString::number(kSkelvoVersionMajor)
            + QLatin1Char('.') + QString::number(kSkelvoVersionMinor) + QLatin1Char('.')
            + QString::number(kSkelvoVersionRevision) + QStringLiteral("\r\n"),
        LogColour::Black);
    if (m_TornDown)
        return;
    if (!m_AWorker[0]) {
        m_SiteKey = sSiteKey;
        m_QueuePrefix = CleanFileName(sSiteKey);
        // An engine that was killed left its records in FtpTmpC: the poll
        // ticks put those of this site back into the queue.
        m_Orphans.clear();
        const QStringList taken = platform::QueueFileNames(
            WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpC), m_QueuePrefix);
        for (const QString& name : taken)
            m_Orphans.append({ name, 0 });
        AddWorker();
    }
    // A connection that failed at once has ended worker 0 and stopped the
    // poll: it stays stopped until the next Connect.
    if (m_AWorker[0])
        tmrPoll->setInterval(500);
}

int CWorkers::AddWorker()
{
    if (m_Count > m_MaxWorkers || m_TornDown)
        return kWorkerSlots;
    int slot = 0;
    while (slot < kWorkerSlots && m_AWorker[size_t(slot)])
        ++slot;
    if (slot == kWorkerSlots)
        return kWorkerSlots;
    // Owned by the pool; a worker that ends is deleted later, never inside its
    // own call chain.
    auto* worker = new CWorker(this);
    worker->setWorkerIndex(qint16(slot));
    worker->setWorkerEvent(m_WorkerEvent);
    worker->setTransfers(m_Transfers);
    m_AWorker[size_t(slot)] = worker;
    ++m_Count;
    worker->setAppPath(m_AppPath);
    worker->setSiteKey(m_SiteKey);
    worker->StartQueueTimer();
    const QPointer<CWorker> guard(worker);
    worker->ftpCmd(CmdConnect, m_SiteKey);
    // The connect procedure may already have ended the worker (refused at once).
    return guard ? slot : kWorkerSlots;
}

void CWorkers::AddTransfer(QObject* transfer)
{
    m_Transfers->Add(transfer);
}

void CWorkers::setAppPath(const QString& path)
{
    m_AppPath = path;
}

void CWorkers::setMaxWorkers(qint32 value)
{
    m_MaxWorkers = qint32(qint16(value));
    for (const QPointer<CWorker>& w : m_AWorker) {
        if (w)
            w->SetParam(SlotMaxWorkers, QString::number(m_MaxWorkers));
    }
}

CWorker* CWorkers::Worker(qint16 Index) const
{
    if (Index < 0 || Index >= kWorkerSlots)
        return nullptr;
    return m_AWorker[size_t(Index)];
}

void CWorkers::SetParameter(qint32 lCommand, const QString& sParameter, qint16 WorkerIndex)
{
    if (CWorker* w = Worker(WorkerIndex))
        w->SetParam(lCommand, sParameter);
}

void CWorkers::AddCommand(qint32 lCommand, const QString& sCommand, qint16 WorkerIndex)
{
    if (CWorker* w = Worker(WorkerIndex))
        w->ftpCmd(lCommand, sCommand);
}

void CWorkers::CloseWorker(qint16 WorkerIndex)
{
    if (CWorker* w = Worker(WorkerIndex))
        w->ShutdownWorker();
}

bool CWorkers::PairWorkers(qint16 WorkerIndexA, qint16 WorkerIndexB)
{
    CWorker* a = Worker(WorkerIndexA);
    CWorker* b = Worker(WorkerIndexB);
    if (!a || !b || a == b || a->isShutDown() || b->isShutDown())
        return false;
    a->setPartner(b);
    b->setPartner(a);
    return true;
}

void CWorkers::Free()
{
    if (m_TornDown)
        return;
    m_TornDown = true;
    tmrPoll->setInterval(0);
    // A record on its way into FtpTmpC is this pool's too: it goes back with
    // the others, and every move has ended before the locks go.
    m_Renames->waitForAll();
    returnUnfinishedRecords();
    m_Renames->waitForAll();
    m_RecordLocks.close();
    m_HeldPaths.clear();
    m_HeldInodes.clear();
    // The client is leaving: nothing more reaches it, and no worker outlives
    // the pool with a running timer or an open socket.
    disconnect(m_WorkerEvent, nullptr, this, nullptr);
    for (int i = 0; i < kWorkerSlots; ++i) {
        CWorker* w = m_AWorker[size_t(i)];
        if (!w)
            continue;
        w->silence();
        w->ShutdownWorker();
        m_AWorker[size_t(i)] = nullptr;
        w->deleteLater();
    }
    m_Count = 0;
}

void CWorkers::returnUnfinishedRecords()
{
    if (m_AppPath.isEmpty())
        return;
    QList<QPair<QString, QString>> taken; // queue file, file name
    for (const QPointer<CWorker>& w : m_AWorker) {
        if (w && !w->Param(SlotBatch).isEmpty())
            taken.append({ w->Param(SlotBatch), w->Param(SlotFileName) });
    }
    for (const CTransfer* t : m_Transfers->NewEnum())
        taken.append({ t->Batch(), t->FileName() });
    for (const auto& [batch, fileName] : taken) {
        // Only what this pool took; the next connection to the site takes it
        // again, and a download resumes.
        struct stat st { };
        if (::lstat(EncodeFileName(batch).constData(), &st) == 0 && S_ISREG(st.st_mode))
            putBackInQueue(batch, fileName, QStringLiteral("Free"));
    }
}

void CWorkers::moveQueueFile(
    const QString& source, const QString& dir, const QString& stem, const Moved& done)
{
    const QString target = dir + QLatin1Char('/') + platform::FreeQueueFileName(dir, stem);
    m_Renames->rename(EncodeFileName(source), EncodeFileName(target), RENAME_NOREPLACE,
        [this, source, dir, stem, target, done](int error) {
            if (error == EEXIST) // another pool has just put a file there
                moveQueueFile(source, dir, stem, done);
            else
                done(error == 0 ? target : QString(), error);
        });
}

bool CWorkers::putBackInQueue(
    const QString& queueFile, const QString& fileName, const QString& step)
{
    const QString dirC = WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpC) + QLatin1Char('/');
    if (!queueFile.startsWith(dirC))
        return false;
    const QString name = queueFile.mid(dirC.size());
    if (name.contains(QLatin1Char('/')) || name.size() <= platform::kQueueNameTail)
        return false;
    const QString stem = name.left(name.size() - platform::kQueueNameTail);
    const QString dirB = WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpB);
    MakePrivateFolder(dirB);
    m_PuttingBack.insert(queueFile);
    moveQueueFile(
        queueFile, dirB, stem, [this, queueFile, fileName, step](const QString& target, int) {
            m_PuttingBack.remove(queueFile);
            const bool moved = !target.isEmpty();
            logOnWorker0(moved
                    ? QStringLiteral("Put back in the queue: ") + fileName
                    : step + QStringLiteral(": could not put back in the queue: ") + queueFile,
                moved ? LogColour::Yellow : LogColour::Red);
            releaseRecord(queueFile);
        });
    return true;
}

bool CWorkers::openRecordLocks()
{
    if (m_RecordLocks.isNamed())
        return true;
    const QString dirC = WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpC);
    int error = 0;
    if (!MakePrivateFolder(dirC)) {
        error = errno;
    } else {
        // The folder just made private, never another one a link leads to.
        const int folder = ::open(
            EncodeFileName(dirC).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        error = folder < 0 ? errno : m_RecordLocks.open(folder, kRecordLocksName);
        if (folder >= 0)
            ::close(folder);
    }
    if (error == 0) {
        // A new lock file (FtpTmpC was deleted and made again): what this
        // pool holds is held there.
        for (auto it = m_HeldPaths.cbegin(); it != m_HeldPaths.cend(); ++it)
            m_RecordLocks.hold(it.key());
        m_LocksReported = false;
        return true;
    }
    reportNoLock(DecodeFileName(EncodeFileName(dirC + QLatin1Char('/')) + kRecordLocksName), error);
    return false;
}

void CWorkers::reportNoLock(const QString& path, int error)
{
    if (m_LocksReported)
        return;
    logOnWorker0(QStringLiteral("Queue: no transfer is taken, its lock cannot be had: ") + path
            + QStringLiteral(" : ") + QString::fromLocal8Bit(std::strerror(error)),
        LogColour::Red);
    m_LocksReported = true;
}

void CWorkers::holdRecord(quint64 inode, const QString& queueFile)
{
    // The same file back again (a worker put it back, the intake took it).
    if (const auto old = m_HeldPaths.constFind(inode); old != m_HeldPaths.cend())
        m_HeldInodes.remove(*old);
    m_HeldPaths.insert(inode, queueFile);
    m_HeldInodes.insert(queueFile, inode);
}

void CWorkers::releaseRecord(const QString& queueFile)
{
    const auto it = m_HeldInodes.constFind(queueFile);
    if (it == m_HeldInodes.cend())
        return;
    const quint64 inode = *it;
    m_HeldInodes.erase(it);
    m_HeldPaths.remove(inode);
    m_RecordLocks.release(inode);
}

void CWorkers::returnOrphanedRecords()
{
    if (m_Orphans.isEmpty() || m_AppPath.isEmpty())
        return;
    if (!openRecordLocks()) {
        m_Orphans.clear(); // nothing is moved that a live engine may hold
        return;
    }
    const QString dirC = WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpC) + QLatin1Char('/');
    QElapsedTimer clock;
    clock.start();
    for (qsizetype left = m_Orphans.size(); left > 0 && !m_Orphans.isEmpty(); --left) {
        if (left != m_Orphans.size() && clock.nsecsElapsed() > kOrphanBudgetNs)
            return; // the next tick goes on
        auto [name, tries] = m_Orphans.takeFirst();
        const QString path = dirC + name;
        CTransfer record;
        platform::QueueFileRead how;
        how.noWait = tries < kMaxDeferredTicks;
        QString error;
        const bool read = platform::ReadQueueFile(path, record, &error, &how);
        if (how.wouldWait) {
            m_Orphans.append({ name, tries + 1 });
            continue;
        }
        // What cannot be read stays where it is, as a record the intake
        // could not read does.
        if (!read || record.SiteKey() != m_SiteKey || m_HeldPaths.contains(how.inode))
            continue;
        const int held = m_RecordLocks.hold(how.inode);
        if (held == EAGAIN)
            continue; // a live engine works it
        if (held != 0) {
            reportNoLock(path, held);
            m_Orphans.clear();
            return;
        }
        // Held until it is back in the queue.
        holdRecord(how.inode, path);
        if (!putBackInQueue(path, record.FileName(), QStringLiteral("Connect")))
            releaseRecord(path);
    }
}

void CWorkers::m_WorkerEvent_WorkerEvent(qint16, qint32 lEvent, const QString& sMsg)
{
    if (lEvent == WorkerEventMaxWorkers)
        m_MaxWorkers = qint32(qint16(LeadingInt(sMsg)));
}

void CWorkers::m_WorkerEvent_TerminateWorker(qint16 WorkerIndex)
{
    if (WorkerIndex < 0 || WorkerIndex >= kWorkerSlots)
        return;
    CWorker* ended = m_AWorker[size_t(WorkerIndex)];
    if (!ended)
        return;
    if (WorkerIndex == 0) {
        tmrPoll->setInterval(0);
        for (int i = 1; i < kWorkerSlots; ++i) {
            if (m_AWorker[size_t(i)])
                m_AWorker[size_t(i)]->setOwnSiteKey(QString());
        }
    }
    m_AWorker[size_t(WorkerIndex)] = nullptr;
    --m_Count;
    // We are inside the worker's own call chain (its shutdown).
    ended->deleteLater();
    emit Closed(WorkerIndex);
}

void CWorkers::tmrPoll_Timer()
{
    if (m_TornDown)
        return;
    // 1. Jobs and growth.
    QString jobs;
    const qint32 waiting = m_Transfers->Count();
    if (waiting != 0) {
        jobs = QString::number(waiting) + QStringLiteral(" jobs in buffer");
        if (m_Count <= m_MaxWorkers) {
            if (m_GrowthCountdown != 0) {
                --m_GrowthCountdown;
            } else {
                AddWorker();
                m_GrowthCountdown = 10;
            }
        }
    } else {
        m_GrowthCountdown = 0;
    }
    // 2. Blink mark (code 249 of the ANSI code page).
    if (m_Blink == 0) {
        jobs += QLatin1Char(' ') + QChar(0x00F9);
        m_Blink = 1;
    } else {
        jobs += QStringLiteral(" .");
        m_Blink = 0;
    }
    // 3. Status and keep-alive while worker 0 is idle.
    if (CWorker* w0 = m_AWorker[0]; w0 && w0->IsWorkerIdle()) {
        emit Status(0, jobs);
        if (++m_KeepAliveTicks > 200) {
            AddCommand(CmdKeepAlive, QString(), 0);
            m_KeepAliveTicks = 0;
        }
    }
    // 4. Intake: first what dead engines left, then the queue.
    if (!m_TornDown)
        returnOrphanedRecords();
    if (!m_TornDown)
        takeQueueFile();
}

void CWorkers::takeQueueFile()
{
    // One queue file on its way at a time; the next tick goes on.
    if (m_AppPath.isEmpty() || m_IntakeMoving)
        return;
    const QString dirB = WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpB);
    const QString dirC = WorkingFolderIn(m_AppPath, WorkingFolder::FtpTmpC);
    // Matched by hand: a prefix may hold "[" or "]", which file wildcards read
    // as a class.
    const QStringList names = platform::QueueFileNames(dirB, m_QueuePrefix);
    if (names.isEmpty()) {
        m_DeferredTicks = 0;
        return;
    }
    // Nothing is moved that this pool could not hold.
    if (!openRecordLocks())
        return;
    int deferred = 0;
    for (qsizetype at = 0; at < names.size() && deferred < kMaxDeferredReads; ++at) {
        const QString& name = names[at];
        const QString source = dirB + QLatin1Char('/') + name;
        // A prefix can be the start of another site's ("Home" and "Home2"):
        // only a record of exactly this site is ours. A file that cannot be
        // read is taken and reported below.
        auto record = std::make_unique<CTransfer>();
        QString error;
        platform::QueueFileRead how;
        how.noWait = m_DeferredTicks < kMaxDeferredTicks;
        const bool read = platform::ReadQueueFile(source, *record, &error, &how);
        if (how.wouldWait) {
            ++deferred; // on its way from the disk: the others first
            continue;
        }
        if (read && record->SiteKey() != m_SiteKey)
            continue;
        if (how.inode == 0)
            continue; // gone meanwhile
        // Held before it is moved: a record in FtpTmpC is always held by the
        // engine that works it.
        const auto heldAs = m_HeldPaths.constFind(how.inode);
        const bool ours = heldAs != m_HeldPaths.cend();
        if (ours && m_PuttingBack.contains(*heldAs))
            continue; // arrived, but its lock goes with the end of that move

        const int held = m_RecordLocks.hold(how.inode);
        if (held == EAGAIN)
            continue; // a live engine is taking it
        if (held != 0) {
            reportNoLock(source, held);
            return;
        }
        // The next ticks' files, brought in from the disk meanwhile.
        for (qsizetype next = at + 1; next < std::min(names.size(), at + 1 + kReadAhead); ++next)
            platform::ReadQueueFileAhead(dirB + QLatin1Char('/') + names[next]);
        MakePrivateFolder(dirC);
        const QString stem = name.left(name.size() - platform::kQueueNameTail);
        m_IntakeMoving = true;
        m_DeferredTicks = 0;
        const quint64 inode = how.inode;
        std::shared_ptr<CTransfer> taken(record.release());
        moveQueueFile(source, dirC, stem,
            [this, inode, ours, taken, read, error](const QString& target, int) {
                m_IntakeMoving = false;
                if (target.isEmpty()) {
                    if (!ours)
                        m_RecordLocks.release(inode);
                    return; // taken by another pool, or a later tick tries again
                }
                holdRecord(inode, target);
                tookQueueFile(*taken, target, read, error);
            });
        return; // one file per tick
    }
    if (deferred > 0)
        ++m_DeferredTicks;
}

void CWorkers::tookQueueFile(
    CTransfer& record, const QString& target, bool read, const QString& readError)
{
    if (m_TornDown) {
        // Ending: it goes back to the queue with the pool's other records.
        if (read) {
            record.setBatch(target);
            m_Transfers->Add(&record);
        }
        return;
    }
    QString error = readError;
    // A record of another type would be taken up by a worker and then idle.
    const TransferKind kind = ParseTransferType(record.TransferType());
    if (read && (kind == TransferKind::None || kind == TransferKind::Other))
        error = QStringLiteral("Unknown transfer type: ") + record.TransferType();
    if (!read || !error.isEmpty()) {
        platform::com::HostMessageBox(
            kSkelvoTitle, QStringLiteral("Poll : ") + error + QLatin1Char(':') + target);
        return;
    }
    record.setBatch(target);
    logOnWorker0(
        record.TransferType() + QStringLiteral(": ") + record.FileName(), LogColour::Black);
    m_Transfers->Add(&record);
    emit FtpEvent(0, FtpEventQueueChanged, target);
}

void CWorkers::waitForQueueMoves()
{
    m_Renames->waitForAll();
}
