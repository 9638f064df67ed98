/*
 * Renames files without blocking on each one, by handing them to an io_uring, and falls back to a
 * plain renameat2 call where there is no ring or it refuses an entry. Each rename is kept in
 * m_pending under an id that travels through the kernel and comes back with the result. An eventfd
 * wakes the event loop, reap() empties the completion ring, and finish() looks up the id and runs
 * the callback. A callback thus never runs inside rename() itself. Nothing here takes a lock, so
 * the calls belong on the object's own thread.
 */
#include "platform/files/KernelRenames.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kEntries = 32;

// The three wrappers go through syscall(), which turns a kernel error into -1 with errno set, so
// callers test them like any libc call.
int ringSetup(unsigned entries, io_uring_params* params)
{
    return int(::syscall(__NR_io_uring_setup, entries, params));
}

int ringEnter(int fd, unsigned submit, unsigned minComplete, unsigned flags)
{
    return int(::syscall(__NR_io_uring_enter, fd, submit, minComplete, flags, nullptr, 0));
}

int ringRegister(int fd, unsigned opcode, void* arg, unsigned count)
{
    return int(::syscall(__NR_io_uring_register, fd, opcode, arg, count));
}

// The kernel moves its ring indices at the same time as this process reads them. Acquire makes the
// entries written before the index visible once the index is seen; storeRelease below is the other
// half, for indices this side moves.
unsigned loadAcquire(const unsigned* p)
{
    return std::atomic_ref<const unsigned>(*p).load(std::memory_order_acquire);
}

void storeRelease(unsigned* p, unsigned value)
{
    std::atomic_ref<unsigned>(*p).store(value, std::memory_order_release);
}

} // namespace

// The kernel's two rings and the entries, mapped into this process.
struct KernelRenames::Ring {
    int fd = -1;
    int event = -1; // an eventfd the kernel signals at each end
    void* sqMap = MAP_FAILED;
    size_t sqMapSize = 0;
    void* cqMap = MAP_FAILED;
    size_t cqMapSize = 0;
    io_uring_sqe* sqes = static_cast<io_uring_sqe*>(MAP_FAILED);
    size_t sqesSize = 0;
    unsigned* sqHead = nullptr;
    unsigned* sqTail = nullptr;
    unsigned sqMask = 0;
    unsigned sqEntries = 0;
    unsigned* sqArray = nullptr;
    unsigned* cqHead = nullptr;
    unsigned* cqTail = nullptr;
    unsigned cqMask = 0;
    io_uring_cqe* cqes = nullptr;

    // make() may give up at any step, so each member's starting value tells whether there is
    // something to undo. With a single mapping cqMap equals sqMap and must be unmapped only once.
    ~Ring()
    {
        if (sqes != MAP_FAILED)
            ::munmap(sqes, sqesSize);
        if (cqMap != MAP_FAILED && cqMap != sqMap)
            ::munmap(cqMap, cqMapSize);
        if (sqMap != MAP_FAILED)
            ::munmap(sqMap, sqMapSize);
        if (event >= 0)
            ::close(event);
        if (fd >= 0)
            ::close(fd);
    }

    // A ring that renames, or none.
    static std::unique_ptr<Ring> make()
    {
        auto ring = std::make_unique<Ring>();
        io_uring_params params {};
        ring->fd = ringSetup(kEntries, &params);
        if (ring->fd < 0)
            return nullptr;
        // Each ring's size is the offset of its last array plus that array: 32 submission slots of
        // 4 bytes add 128 bytes to sq_off.array.
        ring->sqMapSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        ring->cqMapSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = params.features & IORING_FEAT_SINGLE_MMAP;
        // Where the kernel puts both rings into one mapping, it must be large enough for the
        // longer of the two.
        if (single)
            ring->sqMapSize = ring->cqMapSize = std::max(ring->sqMapSize, ring->cqMapSize);
        ring->sqMap = ::mmap(nullptr, ring->sqMapSize, PROT_READ | PROT_WRITE,
            MAP_SHARED | MAP_POPULATE, ring->fd, IORING_OFF_SQ_RING);
        if (ring->sqMap == MAP_FAILED)
            return nullptr;
        ring->cqMap = single ? ring->sqMap
                             : ::mmap(nullptr, ring->cqMapSize, PROT_READ | PROT_WRITE,
                                 MAP_SHARED | MAP_POPULATE, ring->fd, IORING_OFF_CQ_RING);
        if (ring->cqMap == MAP_FAILED)
            return nullptr;
        ring->sqesSize = params.sq_entries * sizeof(io_uring_sqe);
        ring->sqes = static_cast<io_uring_sqe*>(::mmap(nullptr, ring->sqesSize,
            PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring->fd, IORING_OFF_SQES));
        if (ring->sqes == MAP_FAILED)
            return nullptr;
        auto* sq = static_cast<char*>(ring->sqMap);
        auto* cq = static_cast<char*>(ring->cqMap);
        ring->sqHead = reinterpret_cast<unsigned*>(sq + params.sq_off.head);
        ring->sqTail = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
        ring->sqMask = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
        ring->sqEntries = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_entries);
        ring->sqArray = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
        ring->cqHead = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
        ring->cqTail = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
        ring->cqMask = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
        ring->cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);

        // Renames came to the ring later than the ring itself.
        constexpr unsigned kOps = IORING_OP_RENAMEAT + 1;
        const size_t probeSize = sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op);
        std::unique_ptr<char[]> probeBytes(new char[probeSize]());
        auto* probe = reinterpret_cast<io_uring_probe*>(probeBytes.get());
        if (ringRegister(ring->fd, IORING_REGISTER_PROBE, probe, kOps) != 0
            || probe->last_op < IORING_OP_RENAMEAT
            || !(probe->ops[IORING_OP_RENAMEAT].flags & IO_URING_OP_SUPPORTED))
            return nullptr;
        // Non-blocking, because reap() also runs from waitForAll(), when the counter may already
        // be zero, and its read must then return instead of hanging.
        ring->event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (ring->event < 0
            || ringRegister(ring->fd, IORING_REGISTER_EVENTFD, &ring->event, 1) != 0)
            return nullptr;
        return ring;
    }

    // Queues one rename; false when the ring is full or will not take it.
    bool submit(quint64 id, const QByteArray& from, const QByteArray& to, unsigned flags)
    {
        const unsigned tail = *sqTail;
        // The indices run freely and wrap as unsigned numbers, so the difference is the fill level
        // even across the wrap: tail 1 with head 4294967295 gives 2.
        if (tail - loadAcquire(sqHead) >= sqEntries)
            return false;
        // The mask folds the running index into a slot: with 32 entries the mask is 31, and tail
        // 33 lands in slot 1.
        const unsigned index = tail & sqMask;
        io_uring_sqe* sqe = &sqes[index];
        std::memset(sqe, 0, sizeof(*sqe));
        sqe->opcode = IORING_OP_RENAMEAT;
        sqe->fd = AT_FDCWD;
        sqe->addr = quint64(reinterpret_cast<quintptr>(from.constData()));
        // For this operation len carries the descriptor of the target's folder. With AT_FDCWD on
        // both sides, relative names start from the working folder, as in the renameat2 fallback.
        sqe->len = unsigned(AT_FDCWD);
        sqe->addr2 = quint64(reinterpret_cast<quintptr>(to.constData()));
        sqe->rename_flags = flags;
        sqe->user_data = id;
        sqArray[index] = index;
        // The new tail is what shows the entry to the kernel, so it is stored only after the entry
        // and its slot in sqArray are filled in.
        storeRelease(sqTail, tail + 1);
        for (;;) {
            const int submitted = ringEnter(fd, 1, 0, 0);
            if (submitted == 1)
                return true;
            if (submitted < 0 && errno == EINTR)
                continue;
            // Not taken: the entry is withdrawn.
            storeRelease(sqTail, tail);
            return false;
        }
    }
};

KernelRenames::KernelRenames(QObject* parent)
    : QObject(parent)
    , m_ring(Ring::make())
{
    if (m_ring) {
        m_notifier = new QSocketNotifier(m_ring->event, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &KernelRenames::reap);
    }
}

KernelRenames::~KernelRenames()
{
    // The kernel copied the names when it took each rename; closing the ring
    // lets the ones in flight end on their own.
    delete m_notifier;
    m_pending.clear();
}

void KernelRenames::rename(const QByteArray& from, const QByteArray& to, unsigned flags, Done done)
{
    const quint64 id = m_nextId++;
    // The entry owns the names and goes in before submit(), which passes the kernel bare pointers
    // into them. Setting inRing afterwards is in time, since completions are only looked at in
    // reap().
    m_pending.insert(id, Pending { from, to, std::move(done) });
    Pending& p = m_pending[id];
    if (m_ring && m_ring->submit(id, p.from, p.to, flags)) {
        p.inRing = true;
        ++m_inRing;
        return;
    }
    const int error
        = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0 ? 0 : errno;
    // The rename is done by now, but its result is queued so that the caller gets its callback
    // after rename() returns, just as with the ring. Having this as context drops the call if the
    // object goes first.
    QMetaObject::invokeMethod(
        this, [this, id, error] { finish(id, error); }, Qt::QueuedConnection);
}

void KernelRenames::reap()
{
    if (!m_ring)
        return;
    // Reading sets the eventfd back to zero. It comes before the tail is loaded, so a rename that
    // ends in between signals again and is not missed.
    quint64 count = 0;
    while (::read(m_ring->event, &count, sizeof count) < 0 && errno == EINTR) { }
    QList<QPair<quint64, int>> ended;
    unsigned head = *m_ring->cqHead;
    const unsigned tail = loadAcquire(m_ring->cqTail);
    for (; head != tail; ++head) {
        const io_uring_cqe& cqe = m_ring->cqes[head & m_ring->cqMask];
        // A negative res is the errno with its sign turned: -17 is handed on as 17, and a success
        // as 0.
        ended.append({ cqe.user_data, cqe.res < 0 ? -cqe.res : 0 });
    }
    storeRelease(m_ring->cqHead, head);
    // Handed out once the ring is consistent: a handler may rename again.
    for (const auto& [id, error] : ended)
        finish(id, error);
}

void KernelRenames::finish(quint64 id, int error)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // handed out by waitForAll already
    // The callback is moved out and the entry erased before it runs, because it may call rename(),
    // whose insert could make the iterator invalid.
    Done done = std::move(it->done);
    if (it->inRing)
        --m_inRing;
    m_pending.erase(it);
    if (done)
        done(error);
}

void KernelRenames::waitForAll()
{
    // Callbacks run by reap() may queue more renames, which raise m_inRing and keep the loop going
    // until those have ended too.
    while (m_ring && m_inRing > 0) {
        // The kernel is asked to wait for one completion only when none lies ready. After an
        // interrupted wait reap() finds nothing, and the loop comes round again.
        if (*m_ring->cqHead == loadAcquire(m_ring->cqTail)
            && ringEnter(m_ring->fd, 0, 1, IORING_ENTER_GETEVENTS) < 0 && errno != EINTR)
            break; // the ring failed; nothing more will end in it
        reap();
    }
    // Renames that ran at once have their ends posted: handed out here.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
