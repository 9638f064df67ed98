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

void ListRar5Headers(const ArchiveImage& img, qint64 p, QString& text, ArchiveBudget& budget)
{
    constexpr quint64 kFileHeader = 2;
    constexpr quint64 kEncryption = 4;
    constexpr quint64 kEnd = 5;
    constexpr quint64 kHasExtra = 0x0001;
    constexpr quint64 kHasData = 0x0002;
    constexpr quint64 kUnixTime = 0x0002;
    constexpr quint64 kHasCrc = 0x0004;
    constexpr quint64 kMaxHeader = quint64(2) << 20;
    while (p < img.size() && budget.takeHeader()) {
        if (!img.has(p, 5))
            return;
        qint64 at = p + 4;
        const std::optional<quint64> headerSize = vint(img, at, p + 7);
        if (!headerSize || *headerSize == 0 || *headerSize > kMaxHeader
            || !img.has(at, qint64(*headerSize)))
            return;
        const qint64 end = at + qint64(*headerSize);
        // The CRC covers the header from its size field on.
        if (img.crc32(p + 4, end - (p + 4)) != img.le32(p))
            return;
        const std::optional<quint64> type = vint(img, at, end);
        const std::optional<quint64> flags = vint(img, at, end);
        if (!type || !flags)
            return;
        std::optional<quint64> extraSize = quint64(0);
        std::optional<quint64> dataSize = quint64(0);
        if (*flags & kHasExtra)
            extraSize = vint(img, at, end);
        if (*flags & kHasData)
            dataSize = vint(img, at, end);
        if (!extraSize || !dataSize || *extraSize > quint64(end - at))
            return;
        if (*type == kEncryption) {
            text += ArchiveEncryptedLine();
            return;
        }
        if (*type == kEnd)
            return;
        if (*type == kFileHeader) {
            const qint64 extraAt = end - qint64(*extraSize);
            const std::optional<quint64> fileFlags = vint(img, at, extraAt);
            const std::optional<quint64> unpacked = vint(img, at, extraAt);
            const std::optional<quint64> attributes = vint(img, at, extraAt);
            if (!fileFlags || !unpacked || !attributes)
                return;
            std::optional<qint64> modified;
            if (*fileFlags & kUnixTime) {
                if (at + 4 > extraAt)
                    return;
                modified = img.le32(at);
                at += 4;
            }
            if (*fileFlags & kHasCrc)
                at += 4;
            const std::optional<quint64> compression = vint(img, at, extraAt);
            const std::optional<quint64> host = vint(img, at, extraAt);
            const std::optional<quint64> nameLength = vint(img, at, extraAt);
            if (!compression || !host || !nameLength || *nameLength > quint64(extraAt - at))
                return;
            if (const std::optional<qint64> extra = rar5ExtraTime(img, extraAt, end))
                modified = extra;
            const QString date = modified ? ArchiveUnixDateText(*modified)
                                          : QString::fromLatin1(kArchiveDatePlaceholder);
            AppendArchiveEntry(text, date, *unpacked, img.text(at, qint64(*nameLength)));
        }
        if (*dataSize > quint64(img.size() - end))
            return; // the data would end past the volume
        p = end + qint64(*dataSize);
    }
}
