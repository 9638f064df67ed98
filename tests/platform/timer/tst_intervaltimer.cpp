#include "platform/timer/CIntervalTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

class tst_IntervalTimer : public QObject {
    Q_OBJECT
private slots:
    void newTimerDoesNotFire()
    {
        CIntervalTimer t;
        QSignalSpy spy(&t, &CIntervalTimer::Timer);
        QTest::qWait(60);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(t.Interval(), 0);
    }

    void repeatsUntilZero()
    {
        CIntervalTimer t;
        QSignalSpy spy(&t, &CIntervalTimer::Timer);
        t.setInterval(10);
        QTRY_VERIFY(spy.count() >= 3);
        t.setInterval(0);
        const int seen = int(spy.count());
        QTest::qWait(50);
        QCOMPARE(spy.count(), seen);
    }

    void settingTheSameValueRestartsTheCount()
    {
        // Re-arming pushes the tick back: a timer re-armed more often than
        // its interval never fires.
        CIntervalTimer t;
        QSignalSpy spy(&t, &CIntervalTimer::Timer);
        // The interval is far above the re-arming pace, so that a busy
        // machine's late wake-ups cannot let it run out.
        t.setInterval(1000);
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(30);
            t.setInterval(1000);
        }
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
    }

    void oneShotHandlerStopsFirst()
    {
        int ticks = 0;
        CIntervalTimer t; // the timer, and with it its handler, ends before the count
        connect(&t, &CIntervalTimer::Timer, &t, [&] {
            t.setInterval(0);
            ++ticks;
        });
        t.setInterval(5);
        QTRY_COMPARE(ticks, 1);
        QTest::qWait(60);
        QCOMPARE(ticks, 1);
    }

    void releasingEndsTheTimer()
    {
        int ticks = 0;
        {
            CIntervalTimer t;
            connect(&t, &CIntervalTimer::Timer, [&] { ++ticks; });
            t.setInterval(1);
        }
        QTest::qWait(30);
        QCOMPARE(ticks, 0);
    }
};

QTEST_GUILESS_MAIN(tst_IntervalTimer)
#include "tst_intervaltimer.moc"
