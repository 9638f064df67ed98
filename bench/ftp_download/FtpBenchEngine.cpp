/*
 * Runs a pool of FTP workers on the Qt event loop and turns its signals into records stamped by
 * one elapsed-time clock. The constructor's slots fill the lists of log lines, events, completions
 * and worker starts; the wait methods spin a nested loop and poll those lists and the pool's state
 * until a condition or a limit is met. A caller connects the site, queues records, waits, then
 * reads the times. Between startStallWatch() and stopStallWatch() a 1 ms timer measures how long
 * the loop was held up, while an application-wide event filter notes which handler was running.
 */
#include "bench/ftp_download/FtpBenchEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "bench/ftp_download/FtpBenchTools.h"
#include "ftpengine/CTransfer.h"
#include "ftpengine/CTransfers.h"
#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/propertybag/QueueFile.h"

namespace ftpbench {

namespace {
// How long "nothing queued, nothing running" may last before a wait gives up.
constexpr double kIdleGiveUpSeconds = 5.0;
} // namespace

EngineDriver::EngineDriver(const QString& appPath)
    : m_appPath(appPath)
    , m_pool(std::make_unique<CWorkers>())
{
    // now() counts from here, so the clock must run before a slot below can stamp anything.
    m_clock.start();
    m_stallTimer = new QTimer(this);
    m_stallTimer->setTimerType(Qt::PreciseTimer);
    m_stallTimer->setInterval(1);
    // A tick is due each millisecond, so a much longer gap between two ticks means the thread was
    // busy or had no CPU.
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        const double t = now();
        const qint64 cpuWait = ThreadCpuWaitNs();
        const double gap = t - m_lastTick;
        // Time spent waiting for a CPU is taken off the gap. A gap of 0.030 s in which the wait
        // counter grew by 12,000,000 ns leaves 18 ms of the engine's own.
        const double ownMs = (gap - double(cpuWait - m_lastCpuWait) / 1e9) * 1000.0;
        // The cause is looked up only when this stall beats the longest own time so far, which
        // spares the ring search on ordinary ticks.
        m_longestStall.add({ gap * 1000.0, ownMs,
            ownMs > m_longestStall.ownMs ? longestDispatch(m_lastTick, t) : QString() });
        if (ownMs >= kStallTargetMs) {
            double span = 0, end = 0;
            const Dispatch* d = longestOf(m_lastTick, t, &span, &end);
            // The key groups stalls by event type, receiver class and owning engine class, so
            // repeated stalls of one kind add up in a single entry. An event type without an enum
            // key leaves its part of the text empty.
            const QString key = !d
                ? QStringLiteral("(no event seen)")
                : QStringLiteral("%1 event for %2%3")
                      .arg(QString::fromLatin1(
                          QMetaEnum::fromType<QEvent::Type>().valueToKey(d->type)))
                      .arg(QString::fromLatin1(d->receiverClass))
                      .arg(d->ownerClass
                              ? QStringLiteral(" of a ") + QString::fromLatin1(d->ownerClass)
                              : QString());
            SlowHandler& slow = m_slowHandlers[key];
            ++slow.count;
            slow.longestOwnMs = std::max(slow.longestOwnMs, ownMs);
        }
        m_lastTick = t;
        m_lastCpuWait = cpuWait;
    });
    for (const WorkingFolderRow& row : kWorkingFolders) {
        if (row.closeDeletes)
            QDir().mkpath(WorkingFolderIn(appPath, row.folder));
    }
    m_pool->setAppPath(appPath);

    connect(m_pool.get(), &CWorkers::AddToLog, this,
        [this](qint16 w, const QString& text, qint32 colour) {
            m_lastActivity = now();
            m_logs.append({ m_lastActivity, w, text, colour });
        });
    connect(m_pool.get(), &CWorkers::TransferProgress, this,
        [this](qint16, const QString&, const QString&, const QString&, const QString&,
            const QString&) { m_lastProgress = m_lastActivity = now(); });
    connect(m_pool.get(), &CWorkers::TransferComplete, this, [this](qint16, const QString&) {
        m_lastActivity = now();
        m_completions.append(m_lastActivity);
    });
    connect(m_pool.get(), &CWorkers::FtpEvent, this,
        [this](qint16 w, qint32 code, const QString& param) {
            m_seenEvents.insert(code);
            // Entries of a listing can be numerous, so only their code is remembered in
            // m_seenEvents and no time is kept for them.
            if (code != FtpEventListEntry)
                m_events.append({ now(), code, param });
            // Only a worker's first queue change since clearCompletions() counts as its start;
            // m_started filters out the later ones. Worker 0 is left out.
            if (code == FtpEventQueueChanged && w != 0 && !m_started.contains(w)) {
                m_started.insert(w);
                m_workerStarts.append({ w, now() });
            }
        });
}

// The pool is freed before its pointer is dropped. Deferred deletes normally wait for an event
// loop, so they are flushed by hand here, as no loop need run again.
EngineDriver::~EngineDriver()
{
    m_pool->Free();
    m_pool.reset();
    // Workers leave through deleteLater().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Spins a nested event loop so that the pool's signals keep arriving, and calls `done` about every
// 5 ms. The predicate runs many times and on this thread, so it should be quick. It may keep state
// between calls, as the one in waitForCompletions() does.
bool EngineDriver::waitUntil(const std::function<bool()>& done, qint64 boundMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    bool reached = false;
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        }
    });
    // With `loop` as its context, this shot is dropped if the loop object goes away first, so it
    // cannot fire into a finished wait.
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    check.start(5);
    loop.exec();
    // One last look catches a condition that came true between the last check and the time limit.
    return reached || done();
}

bool EngineDriver::connectSite(int timeoutMs, QString* error)
{
    m_pool->Connect(kBenchSite);
    // Idleness alone does not end the wait: the current-folder event must have been seen as well.
    const bool idle = waitUntil(
        [this] {
            CWorker* w0 = m_pool->Worker(0);
            return w0 && w0->IsWorkerIdle() && m_seenEvents.contains(FtpEventCurrentDir);
        },
        timeoutMs);
    if (!idle) {
        *error = QStringLiteral("worker 0 did not become idle after Connect:\n") + tail(25);
        return false;
    }
    return true;
}

// Both ways begin with a queue file written to disk. The direct way then moves that file and adds
// the record to the list itself, so the order is write, rename, set the batch, add.
bool EngineDriver::queue(const QString& type, const QString& remoteFolder,
    const QString& localFolder, const QString& fileName, qint64 size, int counter, bool direct,
    QString* error)
{
    CTransfer record;
    record.setTransferType(type);
    record.setRemotePath(remoteFolder);
    record.setFilePath(localFolder);
    record.setFileName(fileName);
    record.setFileLength(QString::number(size));
    record.setFileDate(QStringLiteral("2024/03/15 10:30:00"));
    record.setSiteKey(kBenchSite);
    const QString waiting = platform::WriteQueueFile(m_appPath, record, counter, error);
    if (waiting.isEmpty())
        return false;
    if (!direct)
        return true;
    const QString name = QFileInfo(waiting).fileName();
    const QString dirC = WorkingFolderIn(m_appPath, WorkingFolder::FtpTmpC);
    // The fixed-length tail is cut off the name, and a name still free in the target folder is
    // built from the rest, so the rename does not land on another record's file.
    const QString taken = dirC + QLatin1Char('/')
        + platform::FreeQueueFileName(dirC, name.left(name.size() - platform::kQueueNameTail));
    if (!QFile::rename(waiting, taken)) {
        *error = QStringLiteral("cannot move ") + waiting + QStringLiteral(" to ") + taken;
        return false;
    }
    // The record has to name the file at its new place, so this is set after the rename and before
    // the pool gets the record.
    record.setBatch(taken);
    m_pool->AddTransfer(&record);
    return true;
}

// Follows a record through its stations: waiting file, transfer list, worker. Work counts as done
// only when all three are empty.
bool EngineDriver::workDone() const
{
    if (m_pool->Transfers()->Count() != 0)
        return false;
    if (!QDir(WorkingFolderIn(m_appPath, WorkingFolder::FtpTmpB)).isEmpty(QDir::Files))
        return false;
    for (int i = 0; i < CWorkers::kWorkerSlots; ++i) {
        // A slot without a worker counts as idle.
        CWorker* w = m_pool->Worker(qint16(i));
        if (w && (!w->IsWorkerIdle() || w->Transfer()))
            return false;
    }
    return true;
}

bool EngineDriver::waitForQuiet(qint64 boundMs)
{
    return waitUntil([this] { return workDone(); }, boundMs);
}

// The predicate returns true both for success and for giving up, so the result of waitUntil() is
// ignored and the number of completions decides. `why` keeps the reason for the error text.
bool EngineDriver::waitForCompletions(int count, qint64 boundMs, qint64 quietMs, QString* error)
{
    const double start = now();
    // The quiet period starts now; otherwise a long pause before this call would already count as
    // silence.
    m_lastActivity = start;
    double idleSince = -1;
    QString why;
    // The outer limit is one second longer than `boundMs`, so the predicate's own time check
    // normally fires first and fills in `why`.
    waitUntil(
        [&] {
            if (m_completions.size() >= count)
                return true;
            const double t = now();
            if ((t - start) * 1000 > double(boundMs)) {
                why = QStringLiteral("not done within %1 s").arg(boundMs / 1000);
                return true;
            }
            if ((t - m_lastActivity) * 1000 > double(quietMs)) {
                why = QStringLiteral("no engine activity for %1 s").arg(quietMs / 1000);
                return true;
            }
            if (workDone()) {
                // Idle time has to be unbroken. If the work runs out at 12.0 s, the wait gives up
                // just after 17.0 s, unless new work resets the mark in between.
                if (idleSince < 0)
                    idleSince = t;
                if (t - idleSince > kIdleGiveUpSeconds) {
                    why = QStringLiteral("nothing queued or running, but transfers are missing");
                    return true;
                }
            } else {
                idleSince = -1;
            }
            return false;
        },
        boundMs + 1000);
    if (m_completions.size() >= count)
        return true;
    *error = QStringLiteral("%1 of %2 transfers complete: ").arg(m_completions.size()).arg(count)
        + why + QStringLiteral("\nlast engine log lines:\n") + tail(30);
    return false;
}

// File times are wall-clock times, so the file's age is worked out on that clock and then taken
// off the driver's. With now() at 40.0 s and a file written 2.5 s ago, the result is 37.5 s.
double EngineDriver::lastWrittenTime(const QString& path) const
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    timespec wall {};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    const double nowOnClock = now();
    const double wallNow = double(wall.tv_sec) + double(wall.tv_nsec) / 1e9;
    const double written = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return nowOnClock - (wallNow - written);
}

// The baselines are taken just before the timer starts, so earlier time is not booked as a stall.
// The counts in m_slowHandlers are kept, and so add up over several watches.
void EngineDriver::startStallWatch()
{
    m_longestStall = {};
    m_dispatches.fill({});
    m_lastTick = now();
    m_lastCpuWait = ThreadCpuWaitNs();
    QCoreApplication::instance()->installEventFilter(this);
    m_stallTimer->start();
}

Stall EngineDriver::stopStallWatch()
{
    m_stallTimer->stop();
    QCoreApplication::instance()->removeEventFilter(this);
    return m_longestStall;
}

// Writes one ring entry before the handler runs, overwriting the oldest once 256 are in use.
// Returning false lets the event go on to its receiver.
bool EngineDriver::eventFilter(QObject* watched, QEvent* event)
{
    Dispatch& d = m_dispatches[m_nextDispatch];
    m_nextDispatch = (m_nextDispatch + 1) % m_dispatches.size();
    d.at = now();
    // Class names are static strings of the meta-object, so the bare pointers stay usable even if
    // the handler deletes the receiver.
    d.receiverClass = watched->metaObject()->className();
    d.parentClass = watched->parent() ? watched->parent()->metaObject()->className() : nullptr;
    d.receiverName = watched->objectName();
    d.ownerClass = nullptr;
    for (const QObject* o = watched; o && !d.ownerClass; o = o->parent()) {
        const char* name = o->metaObject()->className();
        if (qstrcmp(name, "CWorkers") == 0 || qstrcmp(name, "CWorker") == 0)
            d.ownerClass = name;
    }
    d.type = int(event->type());
    // This is the index the next log line will get, from which longestDispatch() finds what the
    // handler logged.
    d.logsBefore = m_logs.size();
    return false;
}

// Walks the ring from the newest entry back to `from`. The returned pointer refers to a ring slot,
// so it must be used before later events overwrite it.
const EngineDriver::Dispatch* EngineDriver::longestOf(
    double from, double to, double* span, double* end) const
{
    // Events in the order they were handed out: each ran until the next began.
    const Dispatch* longest = nullptr;
    *span = 0;
    *end = to;
    for (size_t k = 0; k < m_dispatches.size(); ++k) {
        // Adding the size before subtracting keeps the unsigned index from wrapping: with
        // m_nextDispatch at 3, k = 0 gives slot 2 and k = 3 gives slot 255.
        const size_t i = (m_nextDispatch + m_dispatches.size() - 1 - k) % m_dispatches.size();
        const Dispatch& d = m_dispatches[i];
        // An entry never filled or older than `from` ends the walk, since those behind it are
        // older still.
        if (!d.receiverClass || d.at < from)
            break;
        const double e = k == 0 ? to : m_dispatches[(i + 1) % m_dispatches.size()].at;
        if (e - d.at > *span) {
            *span = e - d.at;
            longest = &d;
            *end = e;
        }
    }
    return longest;
}

QStringList EngineDriver::slowHandlers() const
{
    QStringList lines;
    for (auto it = m_slowHandlers.cbegin(); it != m_slowHandlers.cend(); ++it)
        lines.append(QStringLiteral("%1 x %2 (longest %3 ms own)")
                         .arg(it->count)
                         .arg(it.key())
                         .arg(it->longestOwnMs, 0, 'f', 1));
    return lines;
}

// Returns an empty text when no event was noted in the span.
QString EngineDriver::longestDispatch(double from, double to) const
{
    double longestSpan = 0, longestEnd = to;
    const Dispatch* longest = longestOf(from, to, &longestSpan, &longestEnd);
    qsizetype logsAfter = m_logs.size();
    if (!longest)
        return QString();
    QString text = QStringLiteral("%1 ms in the handler of a %2 event for %3")
                       .arg(longestSpan * 1000.0, 0, 'f', 1)
                       .arg(QString::fromLatin1(
                           QMetaEnum::fromType<QEvent::Type>().valueToKey(longest->type)))
                       .arg(QString::fromLatin1(longest->receiverClass));
    if (!longest->receiverName.isEmpty())
        text += QStringLiteral(" '") + longest->receiverName + QLatin1Char('\'');
    if (longest->parentClass)
        text += QStringLiteral(" of a ") + QString::fromLatin1(longest->parentClass);
    // Quotes at most the first line logged during the handler; a line later than its end belongs
    // to another one.
    for (qsizetype i = longest->logsBefore; i < logsAfter; ++i) {
        if (m_logs[i].at > longestEnd)
            break;
        text += QStringLiteral("; it logged \"w%1.%2\"").arg(m_logs[i].worker).arg(m_logs[i].text);
        break;
    }
    return text;
}

// Logs and events stay, which is why the two search methods below take a `since` time.
void EngineDriver::clearCompletions()
{
    m_completions.clear();
    m_workerStarts.clear();
    m_started.clear();
    m_lastProgress = -1;
}

double EngineDriver::firstLogTime(const QString& text, double since) const
{
    for (const LogLine& line : m_logs) {
        if (line.at >= since && line.text.contains(text))
            return line.at;
    }
    return -1;
}

// `param` is left untouched when no event matches.
double EngineDriver::firstEventTime(qint32 code, double since, QString* param) const
{
    for (const EventSeen& e : m_events) {
        if (e.at >= since && e.code == code) {
            if (param)
                *param = e.param;
            return e.at;
        }
    }
    return -1;
}

namespace {
// Line breaks inside a text become bars, so each log entry stays on one output line.
QString Shown(const EngineDriver::LogLine& l)
{
    return QStringLiteral("  [w%1 %2s] ").arg(l.worker).arg(l.at, 0, 'f', 3)
        + QString(l.text).replace(QLatin1String("\r\n"), QLatin1String(" | "));
}
} // namespace

QString EngineDriver::tail(int n) const
{
    QStringList out;
    for (qsizetype i = qMax<qsizetype>(0, m_logs.size() - n); i < m_logs.size(); ++i)
        out.append(Shown(m_logs[i]));
    return out.join(QLatin1Char('\n'));
}

void EngineDriver::dumpLog() const
{
    for (const LogLine& l : m_logs)
        std::fprintf(stderr, "%s\n", qPrintable(Shown(l)));
}

} // namespace ftpbench
