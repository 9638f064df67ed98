#include "panel/viewers/ArjLister.h"

#include <algorithm>

#include "panel/viewers/ArchiveImage.h"

namespace {

constexpr char kArjHeaderId[] = "\x60\xEA";
constexpr qint64 kArjMaxHeader = 2600;
constexpr quint8 kArjHostDos = 0;
constexpr quint8 kArjHostUnix = 2;

// A header: its id, the basic header's size, then the basic header from
// kFirstHeaderSize on, its CRC and the extended headers.
namespace header {
constexpr qint64 kBasicSize = 2; // LE16, 0 at the end of the archive
constexpr qint64 kFirstHeaderSize = 4; // 1 byte; the basic header starts here
constexpr qint64 kHostOs = 7; // 1 byte
constexpr qint64 kModified = 12; // LE32, DOS or (made on Unix) Unix time
constexpr qint64 kPackedSize = 16; // LE32
constexpr qint64 kUnpackedSize = 20; // LE32
constexpr qint64 kFixed = 24;
} // namespace header

// A header at j whose basic header fits the image and matches its CRC.
bool arjHeaderChecks(const ArchiveImage& img, qint64 j)
{
    if (!img.has(j, 4))
        return false;
    const qint64 h = img.le16(j + header::kBasicSize);
    const qint64 basic = j + header::kFirstHeaderSize;
    return h >= 1 && h <= kArjMaxHeader && img.has(basic, h + 4)
        && img.crc32(basic, h) == img.le32(basic + h);
}

// Past the extended headers after a basic header of size h at j: each is a
// size, that many bytes and a CRC, until a size of 0. -1 when they run off.
qint64 arjAfterExtendedHeaders(const ArchiveImage& img, qint64 j, qint64 h)
{
    qint64 x = j + 8 + h;
    for (;;) {
        if (!img.has(x, 2))
            return -1;
        const qint64 e = img.le16(x);
        x += 2;
        if (e == 0)
            return x;
        x += e + 4;
    }
}

} // namespace

ArchiveListing ListArjImage(QByteArrayView bytes, ArchivePacer* pacer)
{
    ArchiveListing result;
    ArchiveBudget budget;
    budget.pacer = pacer;
    const ArchiveImage img(bytes);
    const qint64 m = img.find(kArjHeaderId, 2, 0, kArchiveStubLimit, budget);
    if (m < 0)
        return result;
    result.found = true;
    if (!arjHeaderChecks(img, m)) {
        result.error = ArchiveDamagedError(
            QStringLiteral("ARJ"), QStringLiteral("its main header is damaged"));
        return result;
    }
    // After the main header's fixed part: the archive's name, then its comment.
    const qint64 h = img.le16(m + header::kBasicSize);
    const qint64 basicEnd = m + header::kFirstHeaderSize + h;
    const qint64 first = img.u8(m + header::kFirstHeaderSize);
    qint64 at = m + header::kFirstHeaderSize + std::min(first, h);
    const qint64 nameEnd = img.nulFrom(at, basicEnd);
    qint64 commentEnd = nameEnd;
    const QString comment
        = nameEnd < basicEnd ? img.commentToNul(nameEnd + 1, basicEnd, &commentEnd) : QString();
    QString text;
    budget.listing = &text;
    if (!comment.isEmpty())
        text = comment + QLatin1String("\r\n");
    text += ArchiveHeaderLine();

    qint64 from = arjAfterExtendedHeaders(img, m, h);
    while (from >= 0) {
        // The next header follows the last one's data; a gap is searched.
        const qint64 j = img.matches(from, kArjHeaderId, 2)
            ? from
            : img.find(kArjHeaderId, 2, from, img.size(), budget);
        if (j < 0 || !img.has(j, header::kFixed))
            break;
        const qint64 size = img.le16(j + header::kBasicSize);
        // The end marker is no entry, so it does not count against the bound.
        if (size == 0 || size > kArjMaxHeader || !budget.takeHeader())
            break;
        const quint32 stamp = img.le32(j + header::kModified);
        const qint64 first = img.u8(j + header::kFirstHeaderSize);
        const qint64 nameAt = j + header::kFirstHeaderSize + first;
        const quint8 host = img.u8(j + header::kHostOs);
        // A name made on MS-DOS is in its code page, as in a ZIP made there.
        const QString name = host == kArjHostDos
            ? ArchiveDosNameText(img.field(nameAt, size - first))
            : img.text(nameAt, size - first);
        QString date;
        if (host == kArjHostUnix) {
            // Made on Unix: the field is a Unix time.
            date = ArchiveUnixDateText(stamp);
        } else {
            const std::optional<QString> dos
                = ArchiveValidDateText(quint16(stamp >> 16), quint16(stamp & 0xFFFF));
            if (!dos) {
                result.error
                    = QStringLiteral("The date of \"%1\" in the archive is not a valid date.")
                          .arg(name);
                result.text.clear();
                return result;
            }
            date = *dos;
        }
        AppendArchiveEntry(text, date, img.le32(j + header::kUnpackedSize), name);
        const qint64 data = arjAfterExtendedHeaders(img, j, size);
        if (data < 0)
            break;
        from = data + qint64(img.le32(j + header::kPackedSize));
    }
    result.stopped = budget.stopped;
    AppendBudgetLine(text, budget);
    result.text = text;
    return result;
}
