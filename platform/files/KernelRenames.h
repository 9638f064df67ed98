#pragma once
// Renames the kernel carries out apart from the calling thread (an io_uring
// of raw system calls), so that a rename that waits for the file system's
// journal on a busy disk does not hold the event loop. Each end is handed
// back through the event loop, never inside rename(). Where the kernel offers
// no ring, or the ring is full, the rename runs at once and its end is handed
// back the same way.

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class KernelRenames : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(int error)>; // 0 or the errno

    explicit KernelRenames(QObject* parent = nullptr);
    ~KernelRenames() override; // waits for what is in flight; its ends are not handed out

    // renameat2(AT_FDCWD, from, AT_FDCWD, to, flags).
    void rename(const QByteArray& from, const QByteArray& to, unsigned flags, Done done);
    int inFlight() const { return int(m_pending.size()); }
    // Waits until every rename in flight has ended, and hands their ends out.
    void waitForAll();
    bool usesRing() const { return m_ring != nullptr; }

private:
    struct Ring;
    struct Pending {
        QByteArray from, to; // alive until the kernel is done with them
        Done done;
        bool inRing = false;
    };
    void reap();
    void finish(quint64 id, int error);

    std::unique_ptr<Ring> m_ring;
    QSocketNotifier* m_notifier = nullptr;
    QHash<quint64, Pending> m_pending;
    quint64 m_nextId = 1;
    int m_inRing = 0;
};
