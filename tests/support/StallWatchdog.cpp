/*
 * The timer stamps m_lastBeat from the watched event loop, and watch() compares that stamp with
 * the clock about every 50 ms on its own thread. They share atomics, while the mutex guards
 * m_stop.
 */
#include "tests/support/StallWatchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

StallWatchdog::StallWatchdog(int limitMs)
    : m_limitMs(limitMs)
    , m_lastBeat(nowMs())
{
    m_beat.setInterval(20);
    m_beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_beat, &QTimer::timeout, this, [this] {
        const qint64 now = nowMs();
        // The exchange reads the previous beat and stores this one in a single step. Beats at 1000
        // and 1070 ms give 70 - 20 = 50 ms held.
        const qint64 held = now - m_lastBeat.exchange(now) - m_beat.interval();
        if (held > m_longest.load())
            m_longest.store(held);
    });
    m_beat.start();
    m_thread = std::thread([this] { watch(); });
}

StallWatchdog::~StallWatchdog()
{
    {
        // Setting the flag under the mutex keeps watch() from missing the wake-up between its test
        // and its sleep.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

qint64 StallWatchdog::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void StallWatchdog::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
        const qint64 gap = nowMs() - m_lastBeat.load();
        if (gap > m_limitMs) {
            std::fprintf(stderr, "FAIL: the event loop stopped for more than %d ms\n", m_limitMs);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
}
