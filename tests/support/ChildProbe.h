#pragma once
// Runs a probe that a fault would hold for good (an open that waits on a
// pipe) in a child process: the test then fails after a time-out of its own
// instead of holding CTest until it kills everything.

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

enum class ChildOutcome { Passed, Failed, TimedOut };

// The probe runs in a fork of the test; it must not use QTest's checks, only
// return whether it held. Killed when it has not ended after seconds.
inline ChildOutcome RunInChild(const std::function<bool()>& probe, int seconds = 90)
{
    const pid_t child = ::fork();
    if (child < 0)
        return ChildOutcome::Failed;
    if (child == 0)
        ::_exit(probe() ? 0 : 1);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildOutcome::Passed
                                                                 : ChildOutcome::Failed;
        if (done < 0 && errno != EINTR)
            return ChildOutcome::Failed;
        if (clock.elapsed() > qint64(seconds) * 1000) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
            return ChildOutcome::TimedOut;
        }
        QThread::msleep(20);
    }
}
