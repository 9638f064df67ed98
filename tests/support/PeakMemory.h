#pragma once
// A process's peak resident memory (VmHWM of /proc/<pid>/status), in MB; -1
// when it cannot be read.

#include <QFile>

inline qint64 PeakResidentMB(const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}
