#pragma once
// A timer with one tick event. Setting Interval above 0 restarts the count,
// also when the value is unchanged (callers re-arm timers that way); 0 stops it.

#include <QObject>
#include <QTimer>

class CIntervalTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 Interval READ Interval WRITE setInterval)
public:
    explicit CIntervalTimer(QObject* parent = nullptr);

    qint32 Interval() const { return m_interval; }
    void setInterval(qint32 ms);

signals:
    void Timer();

private:
    QTimer m_timer { this }; // a child, so that its events name their owner
    qint32 m_interval = 0;
};
