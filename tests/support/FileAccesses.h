#pragma once
// Counts the opens and the reads of watched files (inotify's IN_OPEN and
// IN_ACCESS), by this process or any other, from the moment each is
// watched: a file that must never be read shows no read at all, whatever
// read it.

#include <QHash>
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/files/NativeName.h"

class FileAccesses {
public:
    FileAccesses()
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~FileAccesses()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileAccesses(const FileAccesses&) = delete;
    FileAccesses& operator=(const FileAccesses&) = delete;

    bool watch(const QString& path)
    {
        const int wd
            = ::inotify_add_watch(m_fd, EncodeFileName(path).constData(), IN_OPEN | IN_ACCESS);
        if (wd < 0)
            return false;
        m_paths.insert(wd, path);
        return true;
    }

    int opens(const QString& path) { return drain().opens.value(path); }
    int reads(const QString& path) { return drain().reads.value(path); }

private:
    struct Counts {
        QHash<QString, int> opens;
        QHash<QString, int> reads;
    };

    const Counts& drain()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QString path = m_paths.value(event->wd);
                if (event->mask & IN_OPEN)
                    ++m_counts.opens[path];
                if (event->mask & IN_ACCESS)
                    ++m_counts.reads[path];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_counts;
    }

    int m_fd = -1;
    QHash<int, QString> m_paths;
    Counts m_counts;
};
