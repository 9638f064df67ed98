#include "platform/files/DetachedProcess.h"

#include "platform/files/NativeName.h"

#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Only async-signal-safe calls between fork and exec: everything is made before.
[[noreturn]] void failChild(int reportFd, int err)
{
    while (::write(reportFd, &err, sizeof err) < 0 && errno == EINTR) { }
    ::_exit(127);
}

} // namespace

QString FindProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    return program.isEmpty() ? QString() : QStandardPaths::findExecutable(program);
}

int StartDetachedProcess(
    const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    const QString path = FindProgram(program);
    if (path.isEmpty())
        return ENOENT;
    std::vector<QByteArray> words;
    words.reserve(size_t(arguments.size()) + 1);
    words.push_back(EncodeFileName(path));
    for (const QString& a : arguments)
        words.push_back(EncodeFileName(a));
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray folder = EncodeFileName(workingFolder);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (middle == 0) {
        // The middle process leaves at once, so the program is nobody's child
        // of ours and never stays a zombie.
        ::setsid();
        const pid_t child = ::fork();
        if (child < 0)
            failChild(report[1], errno);
        if (child > 0)
            ::_exit(0);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
            failChild(report[1], errno);
        ::execve(argv[0], argv.data(), environ);
        failChild(report[1], errno);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
    // The pipe closes on exec; a number in it is the reason exec never came.
    int err = 0;
    ssize_t got;
    while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) { }
    ::close(report[0]);
    return got == ssize_t(sizeof err) ? (err != 0 ? err : ECHILD) : 0;
}
