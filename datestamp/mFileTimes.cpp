/*
 * Reads the times of a file and sets the accessed and written ones, converting between the
 * system's seconds and nanoseconds and FileTime ticks. Both directions work on open descriptors:
 * OpenFile gives one, and ReadTimes asks for the times of what it refers to. StampFile opens the
 * file for reading, checks its kind and mode, adds the owner's write bit where that is wanted,
 * opens it again for writing, sets the times and puts the mode back. Its outcome starts as
 * OpenFailed, so a return that sets no other result reports that.
 */
#include "datestamp/mFileTimes.h"

#include "platform/files/NativeName.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnoly {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor number twice, and by then the number may belong to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// O_NONBLOCK so that a fifo never stalls the program.
int OpenFile(const QString& path, int access)
{
    const QByteArray native = EncodeFileName(path);
    int fd;
    // A signal can interrupt open before it has done anything; only that error is tried again.
    do {
        fd = ::open(native.constData(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

FileTime FromTimestamp(std::int64_t sec, std::uint32_t nsec)
{
    // 116444736000000000 / 10000000 = 11644473600 seconds from 1601 to 1970.
    const std::int64_t epochSeconds = static_cast<std::int64_t>(kUnixEpochTicks) / kTicksPerSecond;
    // A time before 1601 would turn negative and one too late would overflow the product below.
    // Both give 0, which reads as "not set". The spare second leaves room for the fraction.
    if (sec < -epochSeconds || sec > (INT64_MAX / kTicksPerSecond) - epochSeconds - 1)
        return 0;
    return static_cast<FileTime>(
        (sec + epochSeconds) * kTicksPerSecond + static_cast<std::int64_t>(nsec / 100));
}

timespec ToTimespec(FileTime ft)
{
    const std::int64_t ticks
        = static_cast<std::int64_t>(ft) - static_cast<std::int64_t>(kUnixEpochTicks);
    std::int64_t sec = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    // Division truncates towards zero, but tv_nsec must not be negative. One tick before 1970 is
    // -1: sec 0 and rest -1 become sec -1 and rest 9999999, thus 999999900 ns.
    if (rest < 0) {
        --sec;
        rest += kTicksPerSecond;
    }
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

struct StatxTimes {
    bool ok = false;
    bool regular = false;
    FileTimes times;
};

StatxTimes ReadTimes(int fd)
{
    StatxTimes out;
    struct statx sx { };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return out;
    out.ok = true;
    out.regular = S_ISREG(sx.stx_mode);
    // The mask tells whether the file system supplied a creation time; without it created keeps
    // its 0.
    if (sx.stx_mask & STATX_BTIME)
        out.times.created = FromTimestamp(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    out.times.accessed = FromTimestamp(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    out.times.written = FromTimestamp(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    return out;
}

} // namespace

std::optional<FileTimes> ReadFileTimes(const QString& path)
{
    const Descriptor fd(OpenFile(path, O_RDONLY));
    if (!fd.valid())
        return std::nullopt;
    const StatxTimes read = ReadTimes(fd.get());
    if (!read.ok || !read.regular)
        return std::nullopt;
    return read.times;
}

bool IsReadOnlyFile(const QString& path)
{
    // stat follows a link, so this tells of the link's target, while StampFile refuses links. An
    // item that cannot be examined counts as not read-only.
    struct stat st { };
    if (::stat(EncodeFileName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & S_IWUSR) == 0;
}

StampOutcome StampFile(
    const QString& path, const std::array<std::optional<FileTime>, 3>& times, bool includeReadOnly)
{
    StampOutcome outcome;

    // The attribute change and its undo go through this descriptor, so they
    // reach the same file whatever happens to the name meanwhile.
    // A link is not followed: it may lead out of the folder being stamped.
    const Descriptor reader(OpenFile(path, O_RDONLY | O_NOFOLLOW));
    if (!reader.valid()) {
        outcome.error = errno;
        if (outcome.error == ELOOP)
            outcome.result = StampResult::LinkNotFollowed;
        return outcome;
    }
    struct stat st { };
    if (::fstat(reader.get(), &st) != 0) {
        outcome.error = errno;
        return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
        outcome.result = StampResult::NotAFile;
        return outcome;
    }
    // The special bits are kept with the permissions so that the mode can be restored whole: 0444
    // becomes 0644 for the change and 0444 again after it.
    const mode_t mode = st.st_mode & 07777;
    const bool readOnly = (mode & S_IWUSR) == 0;
    if (readOnly && !includeReadOnly) {
        outcome.result = StampResult::ReadOnly;
        return outcome;
    }
    // A failed fchmod does not end the attempt: the open for writing below then decides, and its
    // errno is what gets reported.
    const bool cleared = readOnly && ::fchmod(reader.get(), mode | S_IWUSR) == 0;

    {
        const Descriptor writer(OpenFile(path, O_RDWR | O_NOFOLLOW));
        struct stat wst { };
        if (!writer.valid())
            outcome.error = errno;
        // This second open went by name, so device and inode must match the file already checked.
        // On a mismatch the result stays OpenFailed with error 0, which StampFailureText words as
        // a replaced file.
        if (writer.valid() && ::fstat(writer.get(), &wst) == 0 && wst.st_dev == st.st_dev
            && wst.st_ino == st.st_ino) {
            const StatxTimes before = ReadTimes(writer.get());
            if (times[RowCreated]) {
                const bool known = before.ok && before.times.created != 0;
                // Compared in whole seconds: ticks 10000000 and 19999999 both fall in second 1 and
                // count as equal. An unknown creation time counts as left alone.
                outcome.createdLeftAlone = !known
                    || before.times.created / kTicksPerSecond
                        != *times[RowCreated] / kTicksPerSecond;
            }
            timespec ts[2];
            ts[0]
                = times[RowAccessed] ? ToTimespec(*times[RowAccessed]) : timespec { 0, UTIME_OMIT };
            ts[1] = times[RowWritten] ? ToTimespec(*times[RowWritten]) : timespec { 0, UTIME_OMIT };
            if (::futimens(writer.get(), ts) == 0) {
                outcome.result = StampResult::Stamped;
            } else {
                outcome.result = StampResult::SetFailed;
                outcome.error = errno;
            }
        }
    }

    // Reached after success and failure alike, once the writer has been closed by the end of its
    // block.
    if (cleared)
        ::fchmod(reader.get(), mode);
    return outcome;
}

QString StampFailureText(const StampOutcome& outcome)
{
    const QString why = outcome.error ? QString::fromLocal8Bit(std::strerror(outcome.error))
                                      : QStringLiteral("it was replaced meanwhile");
    switch (outcome.result) {
    case StampResult::Stamped:
    case StampResult::NotAFile:
    case StampResult::ReadOnly:
        return QString();
    case StampResult::LinkNotFollowed:
        return QStringLiteral("a link; what it leads to is left alone");
    case StampResult::OpenFailed:
        return QStringLiteral("cannot be opened for writing (%1)").arg(why);
    case StampResult::SetFailed:
        return QStringLiteral("the system refused the new dates (%1)").arg(why);
    }
    return QString();
}

} // namespace Tarnoly
