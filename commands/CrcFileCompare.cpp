/*
 * Computes CRC-32 values of regular files with a function resolved at run time from libcrc32, and
 * compares two files by those values. A reader holds the function pointer and one block buffer;
 * each file is opened, read block by block into that buffer and folded into a running register.
 * The pair compare opens both files first, settles unequal sizes without reading, then reads one
 * file after the other, so a single buffer is enough. The function must be bound before a reader
 * is built, since the reader calls it without testing for null. The free functions build a reader
 * for one call, so a caller with many files does better to keep its own.
 */
#include "commands/CrcFileCompare.h"

#include "platform/files/NativeName.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1 MiB, which also sets how often keepGoing is asked. It must fit an int32_t, the type of the
// length given to the library.
constexpr size_t kBlock = size_t(1) << 20;

// A regular file opened for reading, or nothing. O_NONBLOCK keeps a FIFO
// from hanging the open; it means nothing for the regular file we keep.
class RegularFile {
public:
    explicit RegularFile(const QString& path)
    {
        // By the name's own bytes: Qt's encoding would reach the U+FFFD twin.
        m_fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        // The test runs on the open descriptor, not the path, so type and size belong to the very
        // file that will be read, even if the path is replaced meanwhile.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0) {
            m_size = st.st_size;
            ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }
    ~RegularFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The descriptor has one owner; a copy would close it a second time.
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    // Up to n bytes; 0 at the end, -1 on an error.
    ssize_t read(unsigned char* into, size_t n)
    {
        // EINTR means a signal came before any byte was read. That is no failure of the file, so
        // the read is tried again.
        for (;;) {
            const ssize_t got = ::read(m_fd, into, n);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

enum class ReadResult { Done, Failed, Stopped };

// block holds 4 bytes for the length that libcrc32 reads before the data,
// then kBlock bytes.
ReadResult CrcOfOpenFile(RegularFile& file, Crc32Function crc, unsigned char* block,
    uint32_t* value, const std::function<bool()>& keepGoing)
{
    unsigned char* data = block + 4;
    uint32_t r = 0;
    // A file of 2.5 MiB read in full blocks gives 1, 1 and 0.5 MiB, each starting from the
    // register of the one before, then a read of 0 that ends the loop. An empty file ends it at
    // once with the value 0.
    for (;;) {
        const ssize_t got = file.read(data, kBlock);
        if (got < 0)
            return ReadResult::Failed;
        if (got == 0)
            break;
        const int32_t length = int32_t(got);
        // Written anew for each block, because a read may return fewer bytes than asked.
        std::memcpy(block, &length, 4);
        r = crc(data, r);
        // Asked after the last block too, so a stop there still discards the result; *value is
        // written only on Done.
        if (keepGoing && !keepGoing())
            return ReadResult::Stopped;
    }
    *value = r;
    return ReadResult::Done;
}

} // namespace

QString CrcLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libcrc32.so");
}

Crc32Function CrcLibraryFunction(QString* error)
{
    // QLibrary never unloads on destruction: the function stays valid for
    // the life of the process.
    static QLibrary library(CrcLibraryPath());
    static Crc32Function function = nullptr;
    // Only success is remembered: after a failed load or lookup the next call tries again.
    if (function)
        return function;
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return nullptr;
    }
    function = reinterpret_cast<Crc32Function>(library.resolve("Crc32"));
    if (!function && error)
        *error = library.errorString();
    return function;
}

bool CrcLibraryLoaded()
{
    // RTLD_NOLOAD loads nothing and gives a handle only when the library is already resident. That
    // handle adds a reference, which dlclose gives back.
    void* handle
        = ::dlopen(QFile::encodeName(CrcLibraryPath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

CrcFileReader::CrcFileReader(Crc32Function crc)
    : m_crc(crc)
    , m_block(new unsigned char[4 + kBlock])
{
}

CrcFileReader::~CrcFileReader() = default;

bool CrcFileReader::fileCrc(
    const QString& path, uint32_t* value, const std::function<bool()>& keepGoing)
{
    RegularFile file(path);
    return file.isOpen()
        && CrcOfOpenFile(file, m_crc, m_block.get(), value, keepGoing) == ReadResult::Done;
}

CrcPairResult CrcFileReader::compare(
    const QString& first, const QString& second, const std::function<bool()>& keepGoing)
{
    RegularFile a(first);
    RegularFile b(second);
    if (!a.isOpen() || !b.isOpen())
        return CrcPairResult::Unreadable;
    if (a.size() != b.size())
        return CrcPairResult::Differ;
    uint32_t crcA = 0, crcB = 0;
    for (auto [file, value] : { std::pair { &a, &crcA }, std::pair { &b, &crcB } }) {
        switch (CrcOfOpenFile(*file, m_crc, m_block.get(), value, keepGoing)) {
        case ReadResult::Failed:
            return CrcPairResult::Unreadable;
        case ReadResult::Stopped:
            return CrcPairResult::Stopped;
        case ReadResult::Done:
            break;
        }
    }
    return crcA == crcB ? CrcPairResult::Equal : CrcPairResult::Differ;
}

bool FileCrc(
    const QString& path, Crc32Function crc, uint32_t* value, const std::function<bool()>& keepGoing)
{
    return CrcFileReader(crc).fileCrc(path, value, keepGoing);
}

CrcPairResult CompareFilesByCrc(const QString& first, const QString& second, Crc32Function crc,
    const std::function<bool()>& keepGoing)
{
    return CrcFileReader(crc).compare(first, second, keepGoing);
}
