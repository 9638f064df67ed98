#include "panel/viewers/RarLister.h"

#include <string>

#include "panel/viewers/ArchiveImage.h"
#include "panel/viewers/Rar5Lister.h"

QString DecodeRarUnicodeName(QByteArrayView plain, QByteArrayView packed)
{
    // A decoded name is never longer than the field it came in.
    const qsizetype limit = plain.size() + packed.size();
    const auto* enc = reinterpret_cast<const uchar*>(packed.data());
    const qsizetype size = packed.size();
    auto plainAt = [&](qsizetype i) -> char16_t {
        return i < plain.size() ? char16_t(uchar(plain[i])) : char16_t(0);
    };
    std::u16string out;
    qsizetype pos = 0;
    if (size < 1)
        return {};
    const char16_t high = char16_t(enc[pos++] << 8);
    uint flags = 0;
    int flagBits = 0;
    while (pos < size && qsizetype(out.size()) < limit) {
        if (flagBits == 0) {
            flags = enc[pos++];
            flagBits = 8;
            if (pos >= size)
                break;
        }
        switch ((flags >> 6) & 3) {
        case 0:
            out += char16_t(enc[pos++]);
            break;
        case 1:
            out += char16_t(enc[pos++] | high);
            break;
        case 2:
            if (pos + 1 >= size) {
                pos = size;
                break;
            }
            out += char16_t(enc[pos] | (enc[pos + 1] << 8));
            pos += 2;
            break;
        default: {
            int length = enc[pos++];
            if (length & 0x80) {
                if (pos >= size)
                    break;
                const uchar correction = enc[pos++];
                for (length = (length & 0x7F) + 2; length > 0 && qsizetype(out.size()) < limit;
                     --length)
                    out += char16_t(((plainAt(qsizetype(out.size())) + correction) & 0xFF) | high);
            } else {
                for (length += 2; length > 0 && qsizetype(out.size()) < limit; --length)
                    out += plainAt(qsizetype(out.size()));
            }
            break;
        }
        }
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    const size_t nul = out.find(char16_t(0));
    if (nul != std::u16string::npos)
        out.resize(nul);
    return ArchiveCleanName(QString::fromUtf16(out.data(), qsizetype(out.size())));
}

namespace {

constexpr char kRar4Signature[] = "Rar!\x1A\x07\x00";
constexpr char kRar5Signature[] = "Rar!\x1A\x07\x01\x00";

// RAR 1.5 to 4: every block starts alike.
namespace block {
constexpr qint64 kType = 2; // 1 byte
constexpr qint64 kFlags = 3; // LE16
constexpr qint64 kHeaderSize = 5; // LE16, counted from the block's first byte
constexpr qint64 kFixed = 7;
constexpr qint64 kAddedSize = 7; // LE32, with kLongBlock; a file header's packed size
constexpr qint64 kAddedFixed = 11;
} // namespace block

// A file header (and a service header of the same layout).
namespace file {
constexpr qint64 kUnpackedSize = 11; // LE32
constexpr qint64 kTime = 20; // DOS, LE16
constexpr qint64 kDate = 22; // DOS, LE16
constexpr qint64 kNameLength = 26; // LE16
constexpr qint64 kName = 32;
// With kLargeFile, the high halves of both sizes come before the name.
constexpr qint64 kHighPackedSize = 32; // LE32
constexpr qint64 kHighUnpackedSize = 36; // LE32
constexpr qint64 kLargeName = 40;
} // namespace file

constexpr quint8 kArchiveHeader = 0x73;
constexpr quint8 kFileHeader = 0x74;
constexpr quint8 kServiceHeader = 0x7A; // comments, recovery records and the like
constexpr quint8 kEndOfArchive = 0x7B;

constexpr quint16 kLongBlock = 0x8000; // a data size follows at kAddedSize
constexpr quint16 kLargeFile = 0x0100; // 64-bit sizes follow the fixed part
constexpr quint16 kUnicodeName = 0x0200;
constexpr quint16 kEncryptedHeaders = 0x0080; // in the archive header

// RAR 1.5 to 4: blocks from the archive header on, each passed by its header
// size and, with kLongBlock, its added data; the end block or the end of the
// volume ends the walk. False when the first block is no archive header.
bool walkRar4(const ArchiveImage& img, qint64 b, QString& text, ArchiveBudget& budget)
{
    if (!img.has(b, block::kFixed) || img.u8(b + block::kType) != kArchiveHeader
        || img.le16(b + block::kHeaderSize) < block::kFixed
        || !img.has(b, img.le16(b + block::kHeaderSize)))
        return false;
    while (b < img.size()) {
        if (!img.has(b, block::kFixed))
            return true;
        const quint8 type = img.u8(b + block::kType);
        const quint16 flags = img.le16(b + block::kFlags);
        const qint64 headerSize = img.le16(b + block::kHeaderSize);
        // The end block is no entry, so it does not count against the bound.
        if (headerSize < block::kFixed || type == kEndOfArchive || !budget.takeHeader())
            return true;
        if (type == kArchiveHeader && (flags & kEncryptedHeaders)) {
            text += ArchiveEncryptedLine();
            return true;
        }
        const bool fileLayout = type == kFileHeader || type == kServiceHeader;
        const bool large = (flags & kLargeFile) != 0;
        quint64 added = 0;
        if (type == kFileHeader || (flags & kLongBlock)) {
            if (!img.has(b, block::kAddedFixed))
                return true;
            added = img.le32(b + block::kAddedSize);
            if (fileLayout && large) {
                if (!img.has(b, file::kHighPackedSize + 4))
                    return true;
                added |= quint64(img.le32(b + file::kHighPackedSize)) << 32;
            }
        }
        if (type == kFileHeader) {
            if (!img.has(b, file::kName))
                return true;
            const qint64 nameAt = b + (large ? file::kLargeName : file::kName);
            const qint64 nameLength = img.le16(b + file::kNameLength);
            if (!img.has(nameAt, nameLength))
                return true;
            quint64 unpacked = img.le32(b + file::kUnpackedSize);
            if (large)
                unpacked |= quint64(img.le32(b + file::kHighUnpackedSize)) << 32;
            QString name;
            const QByteArrayView field(img.at(nameAt), nameLength);
            const qsizetype nul = field.indexOf('\0');
            if ((flags & kUnicodeName) && nul >= 0)
                name = DecodeRarUnicodeName(field.first(nul), field.sliced(nul + 1));
            if (name.isEmpty())
                name = img.text(nameAt, nameLength);
            AppendArchiveEntry(text,
                ArchiveDateText(img.le16(b + file::kDate), img.le16(b + file::kTime)), unpacked,
                name);
        }
        if (added > quint64(img.size()))
            return true; // the data would end past the volume
        b += headerSize + qint64(added);
    }
    return true;
}

} // namespace

bool ListRarVolume(QByteArrayView bytes, const QString& volumePath, QString& text,
    ArchiveBudget* budget, QString* damage)
{
    ArchiveBudget own;
    ArchiveBudget& work = budget ? *budget : own;
    const ArchiveImage img(bytes);
    // Both signatures start alike; the bytes after tell the version.
    qint64 k = -1;
    bool rar5 = false;
    for (qint64 from = 0;; from = k + 1) {
        k = img.find(kRar4Signature, 6, from, kArchiveStubLimit, work);
        if (k < 0)
            return false;
        rar5 = img.matches(k, kRar5Signature, 8);
        if (rar5 || img.matches(k, kRar4Signature, 7))
            break;
    }
    text += volumePath + QLatin1String("\r\n");
    text += ArchiveHeaderLine();
    const bool checks
        = rar5 ? ListRar5Headers(img, k + 8, text, work) : walkRar4(img, k + 7, text, work);
    if (!checks && damage)
        *damage = ArchiveDamagedError(
            QStringLiteral("RAR"), QStringLiteral("its archive header is damaged"));
    if (!budget)
        AppendBudgetLine(text, own);
    return true;
}
