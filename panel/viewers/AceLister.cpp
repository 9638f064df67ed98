#include "panel/viewers/AceLister.h"

#include "panel/viewers/ArchiveImage.h"

namespace {

constexpr char kAceSignature[] = "**ACE**";
constexpr qint64 kAceSignatureLength = 7;

// Every header, the main header included: a CRC, then the size of what
// follows from kType on.
namespace header {
constexpr qint64 kSize = 2; // LE16
constexpr qint64 kType = 4; // 1 byte
constexpr qint64 kBody = 4; // where the counted part starts
constexpr qint64 kSignature = 7; // the main header's "**ACE**"
} // namespace header

constexpr quint8 kMainHeader = 0;
constexpr quint8 kFileBlock = 1;
constexpr quint8 kRecoveryBlock = 2;

// A file or recovery block.
namespace block {
constexpr qint64 kDataSize = 7; // LE32, the packed size
constexpr qint64 kFixed = 11;
constexpr qint64 kUnpackedSize = 11; // LE32
constexpr qint64 kTime = 15; // DOS, LE16
constexpr qint64 kDate = 17; // DOS, LE16
constexpr qint64 kNameLength = 33; // LE16
constexpr qint64 kName = 35;
} // namespace block

} // namespace

bool ListAceVolume(QByteArrayView bytes, const QString& volumePath, QString& text,
    ArchiveBudget* budget, QString* damage)
{
    ArchiveBudget own;
    ArchiveBudget& work = budget ? *budget : own;
    const ArchiveImage img(bytes);
    const qint64 k
        = img.find(kAceSignature, kAceSignatureLength, header::kSignature, kArchiveStubLimit, work);
    if (k < 0)
        return false;
    const qint64 h = k - header::kSignature;
    text += volumePath + QLatin1String("\r\n");
    text += ArchiveHeaderLine();
    // The main header: type 0, its signature inside what it counts.
    const qint64 mainSize = img.le16(h + header::kSize);
    if (img.u8(h + header::kType) != kMainHeader
        || mainSize < header::kSignature + kAceSignatureLength - header::kBody
        || !img.has(h + header::kBody, mainSize)) {
        if (damage)
            *damage = ArchiveDamagedError(
                QStringLiteral("ACE"), QStringLiteral("its main header is damaged"));
        return true;
    }
    qint64 b = h + header::kBody + mainSize;
    while (b < img.size() && work.takeHeader()) {
        if (!img.has(b, block::kFixed))
            break;
        const quint8 type = img.u8(b + header::kType);
        if (type == kFileBlock) {
            if (!img.has(b, block::kName))
                break;
            const qint64 nameLength = img.le16(b + block::kNameLength);
            if (!img.has(b + block::kName, nameLength))
                break;
            AppendArchiveEntry(text,
                ArchiveDateText(img.le16(b + block::kDate), img.le16(b + block::kTime)),
                img.le32(b + block::kUnpackedSize), img.text(b + block::kName, nameLength));
        } else if (type != kRecoveryBlock) {
            break;
        }
        const qint64 blockSize
            = qint64(img.le16(b + header::kSize)) + qint64(img.le32(b + block::kDataSize));
        if (blockSize == 0)
            break;
        b += blockSize + header::kBody;
    }
    if (!budget)
        AppendBudgetLine(text, own);
    return true;
}
