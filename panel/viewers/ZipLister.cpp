#include "panel/viewers/ZipLister.h"

#include <algorithm>

#include "panel/viewers/ArchiveImage.h"
#include "platform/helpers/mFunctionsEx.h"

namespace {

// The end of central directory record.
namespace endRecord {
constexpr qint64 kFixed = 22;
constexpr qint64 kEntriesHere = 8; // LE16, in the central directory on this disk
constexpr qint64 kTotalEntries = 10; // LE16
constexpr qint64 kCommentLength = 20; // LE16
constexpr qint64 kComment = 22;
} // namespace endRecord

// A central directory file header.
namespace central {
constexpr qint64 kFixed = 46;
constexpr qint64 kFlags = 8; // LE16
constexpr qint64 kTime = 12; // DOS, LE16
constexpr qint64 kDate = 14; // DOS, LE16
constexpr qint64 kUnpackedSize = 24; // LE32
constexpr qint64 kNameLength = 28; // LE16
constexpr qint64 kExtraLength = 30; // LE16
constexpr qint64 kCommentLength = 32; // LE16
constexpr qint64 kName = 46;
constexpr qint64 kMaxVariable = 3 * 0xFFFF; // name, extra field and comment
} // namespace central

constexpr quint16 kZip64Extra = 0x0001;
constexpr quint16 kUtf8Name = 0x0800; // general purpose flag bit 11

// A name with the UTF-8 flag is UTF-8 (Windows-1252 when it is not); without
// it, as DOS and Windows zip programs wrote it.
QString zipName(QByteArrayView name, quint16 flags)
{
    return (flags & kUtf8Name) ? ArchiveNameText(name) : ArchiveDosNameText(name);
}

// The uncompressed size of a central header, taken from its ZIP64 extra field
// when the 32-bit field says it is there.
quint64 zipEntrySize(const ArchiveImage& img, qint64 s)
{
    const quint32 size32 = img.le32(s + central::kUnpackedSize);
    if (size32 != 0xFFFFFFFFu)
        return size32;
    qint64 at = s + central::kName + img.le16(s + central::kNameLength);
    const qint64 end = at + img.le16(s + central::kExtraLength);
    while (at + 4 <= end && img.has(at, 4)) {
        const quint16 id = img.le16(at);
        const qint64 length = img.le16(at + 2);
        if (id == kZip64Extra && length >= 8 && img.has(at + 4, 8))
            return img.le64(at + 4);
        at += 4 + length;
    }
    return size32;
}

// Where the central directory ends: at the end record, or at the ZIP64 end
// record when a ZIP64 locator stands just before the end record.
qint64 zipCentralEnd(const ArchiveImage& img, qint64 e)
{
    const qint64 locator = e - 20;
    if (!img.matches(locator, "PK\x06\x07", 4))
        return e;
    // The ZIP64 end record is 56 bytes or more; it must end at the locator.
    const qint64 lowest = std::max<qint64>(0, locator - 56 - 0x10000);
    for (qint64 p = locator - 56; p >= lowest; --p) {
        if (img.matches(p, "PK\x06\x06", 4) && img.has(p + 4, 8)
            && img.le64(p + 4) == quint64(locator - p - 12))
            return p;
    }
    return e;
}

} // namespace

ArchiveListing ListZipImage(QByteArrayView bytes, ArchivePacer* pacer)
{
    ArchiveListing result;
    ArchiveBudget budget;
    budget.pacer = pacer;
    budget.listing = &result.text;
    const ArchiveImage img(bytes);
    // The end record is the last "PK\5\6" of the file; with its comment of at
    // most 65,535 bytes it lies in the file's last 65,557 bytes.
    qint64 e = -1;
    const qint64 lowest = std::max<qint64>(0, img.size() - endRecord::kFixed - 0xFFFF);
    for (qint64 i = img.size() - 4; i >= lowest; --i) {
        if (img.u8(i) == 'P' && img.matches(i, "PK\x05\x06", 4)) {
            e = i;
            break;
        }
    }
    if (e < 0) {
        // Local headers without the directory after them: a ZIP cut short.
        if (img.matches(0, "PK\x03\x04", 4) || img.matches(0, "PK\x07\x08PK\x03\x04", 8))
            result.error = ArchiveDamagedError(
                QStringLiteral("ZIP"), QStringLiteral("its central directory is missing"));
        return result;
    }
    result.found = true;
    if (img.has(e + endRecord::kCommentLength, 2)) {
        const qint64 length = img.le16(e + endRecord::kCommentLength);
        const qint64 at = e + endRecord::kComment;
        const qint64 available = std::min(length, img.size() - std::min(img.size(), at));
        qint64 stop = 0;
        const QString comment
            = available > 0 ? img.commentToNul(at, at + available, &stop) : QString();
        if (!comment.isEmpty())
            result.text = comment + QLatin1String("\r\n");
    }
    result.text += ArchiveHeaderLine();
    // Room for the entries the end record counts, at a typical line length.
    if (img.has(e + endRecord::kTotalEntries, 2))
        result.text.reserve(
            result.text.size() + qint64(img.le16(e + endRecord::kTotalEntries)) * 80);

    // Walk the central directory from its end down: each header must end
    // exactly where the one after it (or the end record) begins, so a "PK"
    // inside a name, an extra field or a comment is passed over.
    qint64 end = zipCentralEnd(img, e);
    qint64 listed = 0;
    for (;;) {
        const qint64 highest = end - central::kFixed;
        const qint64 low = std::max<qint64>(0, highest - central::kMaxVariable);
        if (highest < low)
            break;
        const qint64 reach = std::max(low, highest - budget.searchBytes);
        qint64 s = -1;
        for (qint64 p = highest; p >= reach; --p) {
            if (img.u8(p) == 'P' && img.matches(p, "PK\x01\x02", 4)
                && p + central::kFixed + img.le16(p + central::kNameLength)
                        + img.le16(p + central::kExtraLength)
                        + img.le16(p + central::kCommentLength)
                    == end) {
                s = p;
                break;
            }
        }
        budget.takeSearch(highest - (s < 0 ? reach : s));
        if (s < 0) {
            if (reach > low)
                budget.exhausted = true;
            break;
        }
        // Only a header that was found counts against the bound.
        if (!budget.takeHeader())
            break;
        const QByteArrayView name
            = img.field(s + central::kName, img.le16(s + central::kNameLength));
        AppendArchiveEntry(result.text,
            ArchiveDateText(img.le16(s + central::kDate), img.le16(s + central::kTime)),
            zipEntrySize(img, s), zipName(name, img.le16(s + central::kFlags)));
        ++listed;
        end = s;
    }
    // The end record counts entries, yet not one header stands before it.
    if (listed == 0 && img.has(e + endRecord::kEntriesHere, 2)
        && img.le16(e + endRecord::kEntriesHere) > 0) {
        result.error = ArchiveDamagedError(
            QStringLiteral("ZIP"), QStringLiteral("its central directory is damaged"));
        result.text.clear();
        return result;
    }
    result.stopped = budget.stopped;
    AppendBudgetLine(result.text, budget);
    return result;
}
