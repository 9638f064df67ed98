/*
 * Passes a precise QTimer's timeouts on as Timer; setting the interval starts or stops that
 * QTimer.
 */
#include "platform/timer/CIntervalTimer.h"

CIntervalTimer::CIntervalTimer(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CIntervalTimer::Timer);
}

void CIntervalTimer::setInterval(qint32 ms)
{
    m_interval = ms;
    if (ms > 0)
        m_timer.start(ms);
    else
        m_timer.stop();
}
