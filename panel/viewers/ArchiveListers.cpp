#include "panel/viewers/ArchiveListers.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <optional>

#include "crc/Crc32Paths.h"
#include "panel/viewers/MappedFile.h"
#include "platform/files/NativeFile.h"
#include "platform/helpers/mFunctionsEx.h"

namespace {

const QLatin1String kCrLf("\r\n");

// A name for one line of the listing: control characters show as "?".
QString cleanName(QString s)
{
    for (QChar& c : s) {
        if (BreaksShownLine(c.unicode()))
            c = QLatin1Char('?');
    }
    return s;
}

QString decodeName(const uchar* first, qint64 count)
{
    // Plain ASCII, the usual case, needs no decoder.
    bool plain = true;
    for (qint64 i = 0; i < count && plain; ++i)
        plain = first[i] >= 0x20 && first[i] < 0x7F;
    if (plain)
        return QString::fromLatin1(reinterpret_cast<const char*>(first), count);
    return cleanName(DecodeAnsi(reinterpret_cast<const char*>(first), count));
}

// The standard CRC-32 (initial and final inversion).
quint32 crc32Of(const uchar* data, qint64 size)
{
    return ~crc32paths::Crc32Table(data, size_t(size), 0xFFFFFFFFu);
}

// Bounds-checked little-endian reads over one archive image.
class Image {
public:
    explicit Image(QByteArrayView bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.data()))
        , m_size(bytes.size())
    {
    }
    qint64 size() const { return m_size; }
    const uchar* at(qint64 offset) const { return m_data + offset; }
    // The bytes [offset, offset + count) lie inside the image.
    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    quint8 u8(qint64 at) const { return m_data[at]; }
    quint16 le16(qint64 at) const { return quint16(m_data[at] | (m_data[at + 1] << 8)); }
    quint32 le32(qint64 at) const { return quint32(le16(at)) | (quint32(le16(at + 2)) << 16); }
    quint64 le64(qint64 at) const { return quint64(le32(at)) | (quint64(le32(at + 4)) << 32); }
    bool matches(qint64 at, const char* pattern, qint64 length) const
    {
        return has(at, length) && std::memcmp(m_data + at, pattern, size_t(length)) == 0;
    }
    // First offset in [from, before) where the pattern starts, -1 when none.
    // The bytes looked at are charged to the budget; a search reaches no
    // further than the budget pays for.
    qint64 find(
        const char* pattern, qint64 length, qint64 from, qint64 before, ArchiveBudget& budget) const
    {
        before = std::min(before, m_size);
        if (from < 0 || length <= 0 || from > before - length)
            return -1;
        const qint64 window = std::min(before - from, budget.searchBytes);
        const uchar* begin = m_data + from;
        const uchar* end = begin + window;
        const auto* hit = std::search(
            begin, end, pattern, pattern + length, [](uchar a, char b) { return a == uchar(b); });
        if (hit == end) {
            budget.takeSearch(window);
            if (window < before - from)
                budget.exhausted = true;
            return -1;
        }
        budget.takeSearch(hit - begin);
        return hit - m_data;
    }
    // Text of up to `count` bytes at `at`, cut at the end of the image and at
    // its first 0 byte. Control characters would break the listing's lines,
    // so they show as "?".
    QString text(qint64 at, qint64 count) const
    {
        if (count <= 0 || at < 0 || at >= m_size)
            return {};
        count = std::min(count, m_size - at);
        const uchar* first = m_data + at;
        const void* nul = std::memchr(first, 0, size_t(count));
        if (nul)
            count = static_cast<const uchar*>(nul) - first;
        return decodeName(first, count);
    }
    // The offset of the first 0 byte in [at, before), or `before`.
    qint64 nulFrom(qint64 at, qint64 before) const
    {
        before = std::min(before, m_size);
        if (at >= before)
            return before;
        const void* nul = std::memchr(m_data + at, 0, size_t(before - at));
        return nul ? static_cast<const uchar*>(nul) - m_data : before;
    }
    // Comment bytes from `at` up to their 0 byte (or `before`).
    QString commentToNul(qint64 at, qint64 before, qint64* end) const
    {
        const qint64 stop = nulFrom(at, before);
        *end = stop;
        return at < stop ? ArchiveCommentText(QByteArrayView(m_data + at, stop - at)) : QString();
    }

private:
    const uchar* m_data;
    qint64 m_size;
};

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

void putDigits(char16_t*& out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// "YYYY-MM-DD hh:mm:ss AM" for fields already known to be valid.
QString dateText(int year, int month, int day, int hour, int minute, int second)
{
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char16_t buffer[22];
    char16_t* out = buffer;
    putDigits(out, year, 4);
    *out++ = u'-';
    putDigits(out, month, 2);
    *out++ = u'-';
    putDigits(out, day, 2);
    *out++ = u' ';
    putDigits(out, hour12, 2);
    *out++ = u':';
    putDigits(out, minute, 2);
    *out++ = u':';
    putDigits(out, second, 2);
    *out++ = u' ';
    *out++ = hour < 12 ? u'A' : u'P';
    *out++ = u'M';
    return QString(reinterpret_cast<const QChar*>(buffer), 22);
}

bool validDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDate::isValid(year, month, day) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60
        && second >= 0 && second < 60;
}

struct DosFields {
    int year, month, day, hour, minute, second;
};

DosFields dosFields(quint16 date, quint16 time)
{
    return { 1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
        (time & 0x1F) * 2 };
}

void appendEntry(QString& text, const QString& date, quint64 size, const QString& name)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + size % 10);
        size /= 10;
    } while (size != 0);
    char16_t column[24];
    int c = 0;
    while (n > 0)
        column[c++] = digits[--n];
    while (c < 10)
        column[c++] = u' ';
    text += date;
    text += QLatin1Char('\t');
    text += QStringView(column, c);
    text += QLatin1Char('\t');
    text += name;
    text += kCrLf;
}

// ---------------------------------------------------------------------- ZIP

constexpr qint64 kZipEndFixed = 22;
constexpr qint64 kZipCentralFixed = 46;
constexpr qint64 kZipMaxVariable = 3 * 0xFFFF; // name, extra field and comment

// The uncompressed size of a central header, taken from its ZIP64 extra field
// when the 32-bit field says it is there.
quint64 zipEntrySize(const Image& img, qint64 s)
{
    const quint32 size32 = img.le32(s + 24);
    if (size32 != 0xFFFFFFFFu)
        return size32;
    const qint64 nameLength = img.le16(s + 28);
    qint64 at = s + kZipCentralFixed + nameLength;
    const qint64 end = at + img.le16(s + 30);
    while (at + 4 <= end && img.has(at, 4)) {
        const quint16 id = img.le16(at);
        const qint64 length = img.le16(at + 2);
        if (id == 0x0001 && length >= 8 && img.has(at + 4, 8))
            return img.le64(at + 4);
        at += 4 + length;
    }
    return size32;
}

// Where the central directory ends: at the end record, or at the ZIP64 end
// record when a ZIP64 locator stands just before the end record.
qint64 zipCentralEnd(const Image& img, qint64 e)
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

void endListing(QString& text, const ArchiveBudget& budget)
{
    if (budget.exhausted)
        text += ArchiveBudgetLine();
}

} // namespace

bool ArchiveBudget::takeHeader()
{
    if (exhausted || headers <= 0) {
        exhausted = true;
        return false;
    }
    --headers;
    return true;
}

void ArchiveBudget::takeSearch(qint64 bytes)
{
    searchBytes = std::max<qint64>(0, searchBytes - std::max<qint64>(0, bytes));
}

QString ArchiveBudgetLine()
{
    return QStringLiteral("(The listing stops here: the archive holds more than one listing may "
                          "read.)")
        + kCrLf;
}

QString ArchiveEncryptedLine()
{
    return QStringLiteral("(The names in this archive are encrypted.)") + kCrLf;
}

QString ArchiveHeaderLine()
{
    return QLatin1String("Date") + QString(18, QLatin1Char(' ')) + QLatin1Char('\t')
        + QLatin1String("Size") + QString(6, QLatin1Char(' ')) + QLatin1Char('\t')
        + QLatin1String("Name") + kCrLf + kCrLf;
}

QString ArchiveDateText(quint16 dosDate, quint16 dosTime)
{
    // Archives often hold many files of the same moment.
    thread_local quint32 lastStamp = 0xFFFFFFFFu;
    thread_local QString lastText;
    const quint32 stamp = (quint32(dosDate) << 16) | dosTime;
    if (stamp == lastStamp)
        return lastText;
    const DosFields f = dosFields(dosDate, dosTime);
    lastStamp = stamp;
    if (!validDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second))
        lastText = QString::fromLatin1(kArchiveDatePlaceholder);
    else
        lastText = dateText(f.year, f.month, f.day, f.hour, f.minute, f.second);
    return lastText;
}

QString ArchiveUnixDateText(qint64 seconds)
{
    thread_local qint64 lastSeconds = -1;
    thread_local QString lastText;
    if (seconds == lastSeconds && !lastText.isEmpty())
        return lastText;
    // Beyond what four year digits hold, QDateTime is not asked at all.
    constexpr qint64 kLimit = qint64(250'000) * 86'400 * 365;
    const QDateTime t = seconds > -kLimit && seconds < kLimit
        ? QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)
        : QDateTime();
    const QDate d = t.date();
    const QTime c = t.time();
    lastSeconds = seconds;
    if (!t.isValid() || d.year() < 1 || d.year() > 9999)
        lastText = QString::fromLatin1(kArchiveDatePlaceholder);
    else
        lastText = dateText(d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second());
    return lastText;
}

QString ArchiveCommentText(QByteArrayView bytes)
{
    const QString decoded = DecodeAnsi(bytes.data(), bytes.size());
    QString out;
    out.reserve(decoded.size() + 16);
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const char16_t c = decoded.at(i).unicode();
        if (c == u'\r' || c == u'\n') {
            // CR LF, LF or CR: one break.
            if (c == u'\r' && i + 1 < decoded.size() && decoded.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += kCrLf;
        } else {
            out += BreaksShownLine(c) ? QChar(u'?') : QChar(c);
        }
    }
    return out;
}

ArchiveListing ListZipImage(QByteArrayView bytes)
{
    ArchiveListing result;
    ArchiveBudget budget;
    const Image img(bytes);
    // The end record is the last "PK\5\6" of the file; with its comment of at
    // most 65,535 bytes it lies in the file's last 65,557 bytes.
    qint64 e = -1;
    const qint64 lowest = std::max<qint64>(0, img.size() - kZipEndFixed - 0xFFFF);
    for (qint64 i = img.size() - 4; i >= lowest; --i) {
        if (img.u8(i) == 'P' && img.matches(i, "PK\x05\x06", 4)) {
            e = i;
            break;
        }
    }
    if (e < 0)
        return result;
    result.found = true;
    if (img.has(e + 20, 2)) {
        const qint64 length = img.le16(e + 20);
        const qint64 available = std::min(length, img.size() - std::min(img.size(), e + 22));
        qint64 end = 0;
        const QString comment
            = available > 0 ? img.commentToNul(e + 22, e + 22 + available, &end) : QString();
        if (!comment.isEmpty())
            result.text = comment + kCrLf;
    }
    result.text += ArchiveHeaderLine();
    // Room for the entries the end record counts, at a typical line length.
    if (img.has(e + 10, 2))
        result.text.reserve(result.text.size() + qint64(img.le16(e + 10)) * 80);

    // Walk the central directory from its end down: each header must end
    // exactly where the one after it (or the end record) begins, so a "PK"
    // inside a name, an extra field or a comment is passed over.
    qint64 end = zipCentralEnd(img, e);
    for (;;) {
        const qint64 highest = end - kZipCentralFixed;
        const qint64 low = std::max<qint64>(0, highest - kZipMaxVariable);
        if (highest < low || !budget.takeHeader())
            break;
        const qint64 reach = std::max(low, highest - budget.searchBytes);
        qint64 s = -1;
        for (qint64 p = highest; p >= reach; --p) {
            if (img.u8(p) == 'P' && img.matches(p, "PK\x01\x02", 4)
                && p + kZipCentralFixed + img.le16(p + 28) + img.le16(p + 30) + img.le16(p + 32)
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
        appendEntry(result.text, ArchiveDateText(img.le16(s + 14), img.le16(s + 12)),
            zipEntrySize(img, s), img.text(s + kZipCentralFixed, img.le16(s + 28)));
        end = s;
    }
    endListing(result.text, budget);
    return result;
}

// ---------------------------------------------------------------------- ARJ

namespace {

constexpr char kArjHeaderId[] = "\x60\xEA";
constexpr qint64 kArjMaxHeader = 2600;
constexpr quint8 kArjHostUnix = 2;

// A header at j whose basic header fits the image and matches its CRC.
bool arjHeaderChecks(const Image& img, qint64 j)
{
    if (!img.has(j, 4))
        return false;
    const qint64 h = img.le16(j + 2);
    return h >= 1 && h <= kArjMaxHeader && img.has(j + 4, h + 4)
        && crc32Of(img.at(j + 4), h) == img.le32(j + 4 + h);
}

// Past the extended headers after a basic header of size h at j: each is a
// size, that many bytes and a CRC, until a size of 0. -1 when they run off.
qint64 arjAfterExtendedHeaders(const Image& img, qint64 j, qint64 h)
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

ArchiveListing ListArjImage(QByteArrayView bytes)
{
    ArchiveListing result;
    ArchiveBudget budget;
    const Image img(bytes);
    const qint64 m = img.find(kArjHeaderId, 2, 0, kArchiveStubLimit, budget);
    if (m < 0)
        return result;
    result.found = true;
    if (!arjHeaderChecks(img, m)) {
        result.error = QStringLiteral("The file is not a valid ARJ archive: its main header is "
                                      "damaged.");
        return result;
    }
    // After the main header's fixed part: the archive's name, then its comment.
    const qint64 h = img.le16(m + 2);
    const qint64 basicEnd = m + 4 + h;
    const qint64 first = img.u8(m + 4);
    qint64 at = m + 4 + std::min(first, h);
    const qint64 nameEnd = img.nulFrom(at, basicEnd);
    qint64 commentEnd = nameEnd;
    const QString comment
        = nameEnd < basicEnd ? img.commentToNul(nameEnd + 1, basicEnd, &commentEnd) : QString();
    QString text;
    if (!comment.isEmpty())
        text = comment + kCrLf;
    text += ArchiveHeaderLine();

    qint64 from = arjAfterExtendedHeaders(img, m, h);
    while (from >= 0) {
        if (!budget.takeHeader())
            break;
        // The next header follows the last one's data; a gap is searched.
        const qint64 j = img.matches(from, kArjHeaderId, 2)
            ? from
            : img.find(kArjHeaderId, 2, from, img.size(), budget);
        if (j < 0 || !img.has(j, 24))
            break;
        const qint64 size = img.le16(j + 2);
        if (size == 0 || size > kArjMaxHeader)
            break;
        const quint32 stamp = img.le32(j + 12);
        const qint64 first = img.u8(j + 4);
        const QString name = img.text(j + 4 + first, size - first);
        QString date;
        if (img.u8(j + 7) == kArjHostUnix) {
            // Made on Unix: the field is a Unix time.
            date = ArchiveUnixDateText(stamp);
        } else {
            const DosFields f = dosFields(quint16(stamp >> 16), quint16(stamp & 0xFFFF));
            if (!validDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second)) {
                result.error
                    = QStringLiteral("The date of \"%1\" in the archive is not a valid date.")
                          .arg(name);
                result.text.clear();
                return result;
            }
            date = dateText(f.year, f.month, f.day, f.hour, f.minute, f.second);
        }
        appendEntry(text, date, img.le32(j + 20), name);
        const qint64 data = arjAfterExtendedHeaders(img, j, size);
        if (data < 0)
            break;
        from = data + qint64(img.le32(j + 16));
    }
    endListing(text, budget);
    result.text = text;
    return result;
}

// ---------------------------------------------------------------------- ACE

bool ListAceVolume(
    QByteArrayView bytes, const QString& volumePath, QString& text, ArchiveBudget* budget)
{
    ArchiveBudget own;
    ArchiveBudget& work = budget ? *budget : own;
    const Image img(bytes);
    const qint64 k = img.find("**ACE**", 7, 7, kArchiveStubLimit, work);
    if (k < 0)
        return false;
    const qint64 h = k - 7;
    text += volumePath + kCrLf;
    text += ArchiveHeaderLine();
    qint64 b = h + 4 + img.le16(h + 2);
    while (b < img.size() && work.takeHeader()) {
        if (!img.has(b, 11))
            break;
        const quint8 type = img.u8(b + 4);
        if (type == 1) {
            if (!img.has(b, 35))
                break;
            const qint64 nameLength = img.le16(b + 33);
            if (!img.has(b + 35, nameLength))
                break;
            appendEntry(text, ArchiveDateText(img.le16(b + 17), img.le16(b + 15)), img.le32(b + 11),
                img.text(b + 35, nameLength));
        } else if (type != 2) {
            break;
        }
        const qint64 blockSize = qint64(img.le16(b + 2)) + qint64(img.le32(b + 7));
        if (blockSize == 0)
            break;
        b += blockSize + 4;
    }
    if (!budget)
        endListing(text, own);
    return true;
}

// ---------------------------------------------------------------------- RAR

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
    return cleanName(QString::fromUtf16(out.data(), qsizetype(out.size())));
}

namespace {

constexpr char kRar4Signature[] = "Rar!\x1A\x07\x00";
constexpr char kRar5Signature[] = "Rar!\x1A\x07\x01\x00";

// RAR 1.5 to 4: blocks from the archive header on, each passed by its header
// size and, with flag 0x8000, its added data; the end block or the end of the
// volume ends the walk.
void walkRar4(const Image& img, qint64 b, QString& text, ArchiveBudget& budget)
{
    constexpr quint16 kLongBlock = 0x8000; // a data size follows at +7
    constexpr quint16 kLargeFile = 0x0100; // 64-bit sizes follow the fixed part
    constexpr quint16 kUnicodeName = 0x0200;
    constexpr quint16 kEncryptedHeaders = 0x0080; // in the archive header
    while (b < img.size() && budget.takeHeader()) {
        if (!img.has(b, 7))
            return;
        const quint8 type = img.u8(b + 2);
        const quint16 flags = img.le16(b + 3);
        const qint64 headerSize = img.le16(b + 5);
        if (headerSize < 7 || type == 0x7B)
            return;
        if (type == 0x73 && (flags & kEncryptedHeaders)) {
            text += ArchiveEncryptedLine();
            return;
        }
        // File headers and the service headers of the same layout.
        const bool fileLayout = type == 0x74 || type == 0x7A;
        quint64 added = 0;
        if (type == 0x74 || (flags & kLongBlock)) {
            if (!img.has(b, 11))
                return;
            added = img.le32(b + 7);
            if (fileLayout && (flags & kLargeFile)) {
                if (!img.has(b, 36))
                    return;
                added |= quint64(img.le32(b + 32)) << 32;
            }
        }
        if (type == 0x74) {
            if (!img.has(b, 32))
                return;
            const bool large = (flags & kLargeFile) != 0;
            const qint64 nameAt = large ? b + 40 : b + 32;
            const qint64 nameLength = img.le16(b + 26);
            if (!img.has(nameAt, nameLength))
                return;
            quint64 unpacked = img.le32(b + 11);
            if (large)
                unpacked |= quint64(img.le32(b + 36)) << 32;
            QString name;
            const QByteArrayView field(img.at(nameAt), nameLength);
            const qsizetype nul = field.indexOf('\0');
            if ((flags & kUnicodeName) && nul >= 0)
                name = DecodeRarUnicodeName(field.first(nul), field.sliced(nul + 1));
            if (name.isEmpty())
                name = img.text(nameAt, nameLength);
            appendEntry(text, ArchiveDateText(img.le16(b + 22), img.le16(b + 20)), unpacked, name);
        }
        if (added > quint64(img.size()))
            return; // the data would end past the volume
        b += headerSize + qint64(added);
    }
}

// A RAR 5 variable-length integer at `at`, ending before `end`: 7 bits a byte,
// the high bit set on every byte but the last.
std::optional<quint64> vint(const Image& img, qint64& at, qint64 end)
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
std::optional<qint64> rar5ExtraTime(const Image& img, qint64 at, qint64 end)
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

void walkRar5(const Image& img, qint64 p, QString& text, ArchiveBudget& budget)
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
        if (crc32Of(img.at(p + 4), end - (p + 4)) != img.le32(p))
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
            appendEntry(text, date, *unpacked, img.text(at, qint64(*nameLength)));
        }
        if (*dataSize > quint64(img.size() - end))
            return; // the data would end past the volume
        p = end + qint64(*dataSize);
    }
}

} // namespace

bool ListRarVolume(
    QByteArrayView bytes, const QString& volumePath, QString& text, ArchiveBudget* budget)
{
    ArchiveBudget own;
    ArchiveBudget& work = budget ? *budget : own;
    const Image img(bytes);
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
    text += volumePath + kCrLf;
    text += ArchiveHeaderLine();
    if (rar5)
        walkRar5(img, k + 8, text, work);
    else
        walkRar4(img, k + 7, text, work);
    if (!budget)
        endListing(text, own);
    return true;
}

QString NextVolumeExtension(const QString& current, const QString& first, QChar letter)
{
    if (current.compare(first, Qt::CaseInsensitive) == 0)
        return QString(letter) + QLatin1String("00");
    bool ok = false;
    const int number = current.mid(1).toInt(&ok);
    if (!ok || number >= 99)
        return {};
    return QString(letter) + twoDigits(number + 1);
}

namespace {

// Volume after volume: the first file, then the same path with the numbered
// extensions, for as long as those files exist. One budget covers them all.
ArchiveListing listVolumes(const QString& path, const QString& first, QChar letter,
    bool (*listVolume)(QByteArrayView, const QString&, QString&, ArchiveBudget*))
{
    ArchiveListing result;
    ArchiveBudget budget;
    QString volumePath = path;
    QString extension = first;
    for (;;) {
        if (!StatFile(volumePath).isFile)
            break;
        const MappedFile file(volumePath);
        if (!file.ok()) {
            result.error = file.errorString();
            result.text.clear();
            return result;
        }
        if (listVolume(file.bytes(), volumePath, result.text, &budget))
            result.found = true;
        result.text += kCrLf;
        extension = NextVolumeExtension(extension, first, letter);
        if (budget.exhausted || extension.isEmpty() || volumePath.size() < 3)
            break;
        volumePath = volumePath.left(volumePath.size() - 3) + extension;
    }
    endListing(result.text, budget);
    return result;
}

} // namespace

ArchiveListing ListArchiveFile(const QString& path, const QString& extension)
{
    if (extension == QLatin1String("ace"))
        return listVolumes(path, QStringLiteral("ace"), QLatin1Char('c'), ListAceVolume);
    if (extension == QLatin1String("rar"))
        return listVolumes(path, extension, QLatin1Char('r'), ListRarVolume);
    const MappedFile file(path);
    if (!file.ok()) {
        ArchiveListing failed;
        failed.error = file.errorString();
        return failed;
    }
    return extension == QLatin1String("arj") ? ListArjImage(file.bytes())
                                             : ListZipImage(file.bytes());
}
