#pragma once
// Runs this test program again as nobody, for a probe whose outcome depends
// on permissions (the tests run as root), and reads back the questions the
// probe was asked: it prints them with PrintAsked, one record each.

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <utility>

#include "tests/support/RecordingPrompts.h"

inline constexpr char kAskedSeparator = '\x1e';

struct NobodyRun {
    bool finished = false; // within the time-out
    bool passed = false; // finished, with exit code 0
    QByteArray errors; // its standard error
    QStringList asked; // "title|text" of each question, in order
};

// `environment` is set over this process's own (HOME at least); root's
// XDG_RUNTIME_DIR is dropped.
inline NobodyRun RunAsNobody(
    const QStringList& arguments, const QList<std::pair<QString, QString>>& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The leak checker cannot stop the threads of a process that is not root's.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("setpriv"),
        QStringList { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath() }
            + arguments);
    NobodyRun run;
    run.finished = probe.waitForFinished(120000);
    run.passed
        = run.finished && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    run.errors = probe.readAllStandardError();
    run.asked = QString::fromUtf8(probe.readAllStandardOutput())
                    .split(QLatin1Char(kAskedSeparator), Qt::SkipEmptyParts);
    return run;
}

// In the probe: every question it was asked, for RunAsNobody to read.
inline void PrintAsked(const RecordingPrompts& prompts)
{
    for (const RecordingPrompts::Asked& a : prompts.asked)
        std::printf("%s|%s%c", qPrintable(a.title), qPrintable(a.text), kAskedSeparator);
}
