#include "platform/files/FileData.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <sys/sendfile.h>
#include <unistd.h>

namespace {

using Way = DataCopyWay;

// The piece one call moves, kept across files: it grows while a piece is
// quick and shrinks when one took long, so that the events run often
// whatever the volume's speed.
constexpr qint64 kLeastPiece = 64 << 10;
constexpr qint64 kMostPiece = 16 << 20;
constexpr qint64 kQuickNs = 4'000'000;
constexpr qint64 kSlowNs = 12'000'000;
qint64 gPiece = 1 << 20;

constexpr qint64 kBufferBytes = 1 << 20;

qint64 nowNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void adaptPiece(qint64 tookNs, qint64 moved)
{
    if (moved < gPiece)
        return; // a short piece tells nothing of the pace
    if (tookNs < kQuickNs)
        gPiece = std::min(gPiece * 2, kMostPiece);
    else if (tookNs > kSlowNs)
        gPiece = std::max(gPiece / 2, kLeastPiece);
}

bool writeSideError(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EROFS || err == EPERM;
}

// Whether the kernel's own copy refuses this pair of files (another file
// system, a kind it cannot copy), so the next way is to be tried.
bool refused(int err)
{
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF
        || err == ETXTBSY;
}

class Copier {
public:
    Copier(int in, int out, const std::function<bool(qint64)>& step, Way way)
        : m_in(in)
        , m_out(out)
        , m_step(step)
        , m_way(way)
    {
    }
    Way way() const { return m_way; }

    // Copies [from, to) of the source to the same place in the copy; false
    // on an error or at the source's end before `to`.
    bool range(off_t from, off_t to);

    DataCopied result;

private:
    ssize_t piece(off_t at, size_t want, bool* reading);

    int m_in;
    int m_out;
    const std::function<bool(qint64)>& m_step;
    Way m_way;
    off_t m_outPosition = 0; // where sendfile writes: the new copy's file offset
    std::unique_ptr<char[]> m_buffer;
};

ssize_t Copier::piece(off_t at, size_t want, bool* reading)
{
    for (;;) {
        if (m_way == Way::Range) {
            off_t inOff = at, outOff = at;
            const ssize_t n = ::copy_file_range(m_in, &inOff, m_out, &outOff, want, 0);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (!refused(errno) || result.bytes > 0) {
                *reading = !writeSideError(errno);
                return -1;
            }
            m_way = Way::SendFile;
            continue;
        }
        if (m_way == Way::SendFile) {
            if (m_outPosition != at) {
                if (::lseek(m_out, at, SEEK_SET) != at) {
                    *reading = false;
                    return -1;
                }
                m_outPosition = at;
            }
            off_t inOff = at;
            const ssize_t n = ::sendfile(m_out, m_in, &inOff, want);
            if (n >= 0) {
                m_outPosition += n;
                return n;
            }
            if (errno == EINTR)
                continue;
            if (!refused(errno) && errno != ENOSYS) {
                *reading = !writeSideError(errno);
                return -1;
            }
            m_way = Way::ReadWrite;
            continue;
        }
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(kBufferBytes);
        const ssize_t n = ::pread(m_in, m_buffer.get(), std::min<size_t>(want, kBufferBytes), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *reading = true;
            return n;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(m_out, m_buffer.get() + done, size_t(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                if (w == 0)
                    errno = EIO;
                *reading = false;
                return -1;
            }
            done += w;
        }
        return n;
    }
}

bool Copier::range(off_t from, off_t to)
{
    for (off_t at = from; at < to;) {
        const qint64 started = nowNs();
        bool reading = false;
        const ssize_t n = piece(at, size_t(std::min<qint64>(gPiece, to - at)), &reading);
        if (n < 0) {
            result.error = errno;
            result.reading = reading;
            return false;
        }
        if (n == 0) {
            result.shorter = true;
            return false;
        }
        adaptPiece(nowNs() - started, n);
        at += n;
        result.bytes += n;
        if (!m_step(n)) {
            result.error = ECANCELED;
            return false;
        }
    }
    return true;
}

} // namespace

DataCopied CopyFileData(int in, int out, const struct stat& st,
    const std::function<bool(qint64)>& step, DataCopyWay* way)
{
    Copier copier(in, out, step, way ? *way : Way::Range);
    const auto done = [&] {
        if (way)
            *way = copier.way();
        return copier.result;
    };
    const off_t size = st.st_size;
    // Fewer blocks than the size needs: there are holes to keep.
    const bool sparse = qint64(st.st_blocks) * 512 < qint64(size);
    off_t end = size;
    bool holes = false;
    if (sparse) {
        for (off_t at = 0; at < size;) {
            const off_t data = ::lseek(in, at, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) {
                    // Nothing but a hole to the end (or the file got shorter).
                    const off_t now = ::lseek(in, 0, SEEK_END);
                    end = now >= 0 ? std::min(now, size) : at;
                    copier.result.shorter = end < size;
                    holes = true;
                    break;
                }
                // No extents told here: all of it is data.
                holes = false;
                if (!copier.range(at, size))
                    return done();
                break;
            }
            holes = true;
            if (data >= size)
                break;
            off_t hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0)
                hole = size;
            hole = std::min(hole, size);
            if (!copier.range(data, hole))
                return done();
            at = hole;
        }
    } else if (size > 0 && !copier.range(0, size)) {
        return done();
    }
    if (holes && ::ftruncate(out, end) != 0) {
        copier.result.error = errno;
        copier.result.reading = false;
    }
    return done();
}
