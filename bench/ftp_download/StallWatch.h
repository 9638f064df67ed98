#pragma once
// The event loop's longest stall while a benchmark's work runs, shared by the
// benchmarks that run work on the program's thread.

#include "bench/ftp_download/FtpBenchTools.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest gap between two ticks of a 1 ms timer, and the same with the
// time the thread waited for a CPU taken out (a busy machine delays the loop).
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            const qint64 wait = ftpbench::ThreadCpuWaitNs();
            const double gap = now - m_last;
            m_longest.add({ gap, gap - double(wait - m_lastWait) / 1e6, QString() });
            m_last = now;
            m_lastWait = wait;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastWait = ftpbench::ThreadCpuWaitNs();
        m_timer.start();
    }
    ftpbench::Stall stop()
    {
        m_timer.stop();
        // The stretch from the last tick to the end counts as well.
        const double gap = double(m_clock.nsecsElapsed()) / 1e6 - m_last;
        m_longest.add(
            { gap, gap - double(ftpbench::ThreadCpuWaitNs() - m_lastWait) / 1e6, QString() });
        return m_longest;
    }
    void reset() { m_longest = {}; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    qint64 m_lastWait = 0;
    ftpbench::Stall m_longest;
};
