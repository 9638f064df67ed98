#include "panel/viewers/Rar5Lister.h"

#include <optional>

#include "panel/viewers/ArchiveImage.h"

namespace {

// A RAR 5 variable-length integer at `at`, ending before `end`: 7 bits a byte,
// the high bit set on every byte but the last.
std::optional<quint64> vint(const ArchiveImage& img, qint64& at, qint64 end)
{
    quint64 value = 0;
    for (int shift = 0; shift < 70 && at < end && at < img.size(); shift += 7) {
        const quint8 byte = img.u8(at++);
        if (shift == 63 && byte > 1)
            return std::nullopt;
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

// The modification time of a RAR 5 file from the time record of its extra
// area, in Unix seconds.
std::optional<qint64> rar5ExtraTime(const ArchiveImage& img, qint64 at, qint64 end)
{
    constexpr quint64 kTimeRecord = 3;
    constexpr quint64 kUnixFormat = 0x01;
    constexpr quint64 kHasModified = 0x02;
    while (at < end) {
        const std::optional<quint64> size = vint(img, at, end);
        if (!size || *size == 0 || *size > quint64(end - at))
            return std::nullopt;
        const qint64 next = at + qint64(*size);
        const std::optional<quint64> type = vint(img, at, next);
        if (type && *type == kTimeRecord) {
            const std::optional<quint64> flags = vint(img, at, next);
            if (!flags || !(*flags & kHasModified))
                return std::nullopt;
            if (*flags & kUnixFormat)
                return at + 4 <= next ? std::optional<qint64>(img.le32(at)) : std::nullopt;
            if (at + 8 > next)
                return std::nullopt;
            // 100-nanosecond units since 1601-01-01.
            return qint64(img.le64(at) / 10'000'000) - qint64(11'644'473'600);
        }
        at = next;
    }
    return std::nullopt;
}

} // namespace

namespace {

constexpr quint64 kFileHeader = 2;
constexpr quint64 kEncryption = 4;
constexpr quint64 kEnd = 5;

// What every header begins with, after its CRC has checked out.
struct Rar5Header {
    quint64 type = 0;
    qint64 fields = 0; // the type's own fields start here
    qint64 extra = 0; // the extra area starts here and runs to `end`
    qint64 end = 0;
    quint64 dataSize = 0; // the data that follows the header
};

std::optional<Rar5Header> readHeader(const ArchiveImage& img, qint64 p)
{
    constexpr quint64 kHasExtra = 0x0001;
    constexpr quint64 kHasData = 0x0002;
    constexpr quint64 kMaxHeader = quint64(2) << 20;
    if (!img.has(p, 5))
        return std::nullopt;
    qint64 at = p + 4;
    const std::optional<quint64> headerSize = vint(img, at, p + 7);
    if (!headerSize || *headerSize == 0 || *headerSize > kMaxHeader
        || !img.has(at, qint64(*headerSize)))
        return std::nullopt;
    Rar5Header h;
    h.end = at + qint64(*headerSize);
    // The CRC covers the header from its size field on.
    if (img.crc32(p + 4, h.end - (p + 4)) != img.le32(p))
        return std::nullopt;
    const std::optional<quint64> type = vint(img, at, h.end);
    const std::optional<quint64> flags = vint(img, at, h.end);
    if (!type || !flags)
        return std::nullopt;
    std::optional<quint64> extraSize = quint64(0);
    std::optional<quint64> dataSize = quint64(0);
    if (*flags & kHasExtra)
        extraSize = vint(img, at, h.end);
    if (*flags & kHasData)
        dataSize = vint(img, at, h.end);
    if (!extraSize || !dataSize || *extraSize > quint64(h.end - at))
        return std::nullopt;
    h.type = *type;
    h.fields = at;
    h.extra = h.end - qint64(*extraSize);
    h.dataSize = *dataSize;
    return h;
}

// A file header's entry; false when its fields do not fit the header.
bool listFile(const ArchiveImage& img, const Rar5Header& h, QString& text)
{
    constexpr quint64 kUnixTime = 0x0002;
    constexpr quint64 kHasCrc = 0x0004;
    qint64 at = h.fields;
    const std::optional<quint64> fileFlags = vint(img, at, h.extra);
    const std::optional<quint64> unpacked = vint(img, at, h.extra);
    const std::optional<quint64> attributes = vint(img, at, h.extra);
    if (!fileFlags || !unpacked || !attributes)
        return false;
    std::optional<qint64> modified;
    if (*fileFlags & kUnixTime) {
        if (at + 4 > h.extra)
            return false;
        modified = img.le32(at);
        at += 4;
    }
    if (*fileFlags & kHasCrc)
        at += 4;
    const std::optional<quint64> compression = vint(img, at, h.extra);
    const std::optional<quint64> host = vint(img, at, h.extra);
    const std::optional<quint64> nameLength = vint(img, at, h.extra);
    if (!compression || !host || !nameLength || *nameLength > quint64(h.extra - at))
        return false;
    if (const std::optional<qint64> extra = rar5ExtraTime(img, h.extra, h.end))
        modified = extra;
    const QString date
        = modified ? ArchiveUnixDateText(*modified) : QString::fromLatin1(kArchiveDatePlaceholder);
    AppendArchiveEntry(text, date, *unpacked, img.text(at, qint64(*nameLength)));
    return true;
}

} // namespace

bool ListRar5Headers(const ArchiveImage& img, qint64 p, QString& text, ArchiveBudget& budget)
{
    for (bool first = true; first || p < img.size(); first = false) {
        const std::optional<Rar5Header> h = readHeader(img, p);
        if (!h)
            return !first;
        // The end header is no entry, so it does not count against the bound.
        if (h->type == kEnd || !budget.takeHeader())
            return true;
        if (h->type == kEncryption) {
            text += ArchiveEncryptedLine();
            return true;
        }
        if (h->type == kFileHeader && !listFile(img, *h, text))
            return true;
        if (h->dataSize > quint64(img.size() - h->end))
            return true; // the data would end past the volume
        p = h->end + qint64(h->dataSize);
    }
    return true;
}
