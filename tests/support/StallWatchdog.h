#pragma once
// Watches the event loop of the thread that makes it: a timer there beats
// every 20 ms and a thread of the watchdog's own measures the gaps. A gap
// longer than the limit ends the process with a message, because a loop that
// stopped for good would otherwise hold the test until CTest's time-out.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class StallWatchdog : public QObject {
public:
    explicit StallWatchdog(int limitMs);
    ~StallWatchdog() override;

    // How long the loop was held at most so far: the longest gap between two
    // beats less the beat's own interval, in milliseconds.
    qint64 longestMs() const { return m_longest.load(); }

private:
    static qint64 nowMs();
    void watch();

    const int m_limitMs;
    QTimer m_beat;
    std::atomic<qint64> m_lastBeat;
    std::atomic<qint64> m_longest { 0 };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
