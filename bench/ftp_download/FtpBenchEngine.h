#pragma once
// Drives one CWorkers pool for a benchmark on the Qt event loop, as the FTP
// panel does (program folder, Connect, queue files), and notes when each of
// its events arrived.

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "bench/ftp_download/FtpBenchTools.h"

class CWorkers;

namespace ftpbench {

class EngineDriver : public QObject {
    Q_OBJECT
public:
    struct LogLine {
        double at = 0; // seconds on the driver's clock
        qint16 worker = 0;
        QString text;
        qint32 colour = 0;
    };

    // `appPath` gets the engine's working folders.
    explicit EngineDriver(const QString& appPath);
    ~EngineDriver() override;

    CWorkers& pool() { return *m_pool; }
    QString appPath() const { return m_appPath; }
    double now() const { return double(m_clock.nsecsElapsed()) / 1e9; }

    // Connect to the bench site and wait (bounded) until worker 0 is idle.
    bool connectSite(int timeoutMs, QString* error);

    // Hands one record to the pool as the FTP panel's drop does: a queue file in
    // FtpTmpB, taken in by the poll tick. With `direct`, the file goes straight
    // to FtpTmpC and the record into the transfer list, as the intake would
    // leave them, so the intake's pace is left out.
    bool queue(const QString& type, const QString& remoteFolder, const QString& localFolder,
        const QString& fileName, qint64 size, int counter, bool direct, QString* error);

    // Runs the event loop until `count` TransferComplete events arrived since
    // the last clearCompletions(). Gives up after `boundMs`, after `quietMs`
    // without any log, progress or completion, or when nothing is queued,
    // listed or being worked for a few seconds while completions are missing.
    bool waitForCompletions(int count, qint64 boundMs, qint64 quietMs, QString* error);
    // Runs the event loop until every worker is idle with no transfer and
    // nothing waits (after an upload, its follow-up LIST), bounded.
    bool waitForQuiet(qint64 boundMs);
    // Runs the event loop until `done` holds, bounded.
    bool waitUntil(const std::function<bool()>& done, qint64 boundMs);

    // When `path` was last written, on the driver's clock (-1 when it cannot
    // be read): the server's own time stamp of an upload's last byte, which
    // no pause of the engine's thread can delay.
    double lastWrittenTime(const QString& path) const;

    // The event loop's longest stall from startStallWatch() to stopStallWatch(),
    // with the event whose handler took the longest part of it.
    void startStallWatch();
    Stall stopStallWatch();
    // Every stall of the engine's own of a frame or more while a watch ran,
    // counted by the handler that ran longest in it (its event, receiver and
    // the engine object that owns it), one line each.
    QStringList slowHandlers() const;

    void clearCompletions();
    const QList<double>& completionTimes() const { return m_completions; }
    const QList<LogLine>& logs() const { return m_logs; }
    // Time of the first log line at or after `since` that holds `text`; -1 when none.
    double firstLogTime(const QString& text, double since) const;
    // Time of the first FtpEvent `code` at or after `since` (-1 when none), and its parameter.
    double firstEventTime(qint32 code, double since, QString* param = nullptr) const;
    double lastProgressTime() const { return m_lastProgress; }
    // Workers (index above 0) that took a record, and when each took its first.
    QList<QPair<qint16, double>> workerStarts() const { return m_workerStarts; }
    // The last `n` log lines, for a failure report.
    QString tail(int n) const;
    // Every log line with its time, on stderr (--log: where the time goes).
    void dumpLog() const;

protected:
    // While the watch runs: notes each event as the loop hands it out.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool workDone() const;
    // The handler that ran longest between `from` and `to`, described.
    struct Dispatch;
    const Dispatch* longestOf(double from, double to, double* span, double* end) const;
    QString longestDispatch(double from, double to) const;

    QString m_appPath;
    std::unique_ptr<CWorkers> m_pool;
    QElapsedTimer m_clock;
    QList<LogLine> m_logs;
    QList<double> m_completions;
    QList<QPair<qint16, double>> m_workerStarts;
    QSet<qint16> m_started;
    QSet<qint32> m_seenEvents;
    struct EventSeen {
        double at = 0;
        qint32 code = 0;
        QString param;
    };
    QList<EventSeen> m_events; // all but the entries of a live listing
    double m_lastActivity = 0;
    double m_lastProgress = -1;
    QTimer* m_stallTimer = nullptr;
    double m_lastTick = 0;
    qint64 m_lastCpuWait = 0;
    Stall m_longestStall;
    struct Dispatch {
        double at = 0;
        const char* receiverClass = nullptr;
        const char* parentClass = nullptr;
        QString receiverName;
        const char* ownerClass = nullptr; // the nearest CWorkers or CWorker above it
        int type = 0;
        qsizetype logsBefore = 0;
    };
    struct SlowHandler {
        int count = 0;
        double longestOwnMs = 0;
    };
    QMap<QString, SlowHandler> m_slowHandlers;
    std::array<Dispatch, 256> m_dispatches {};
    size_t m_nextDispatch = 0;
};

} // namespace ftpbench
