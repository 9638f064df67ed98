#include "panel/viewers/ArchiveListers.h"

#include <QDate>

#include <algorithm>
#include <cstring>

#include "panel/viewers/MappedFile.h"
#include "platform/files/NativeFile.h"
#include "platform/helpers/mFunctionsEx.h"

namespace {

const QLatin1String kCrLf("\r\n");

// Bounds-checked little-endian reads over one archive image.
class Image {
public:
    explicit Image(QByteArrayView bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.data()))
        , m_size(bytes.size())
    {
    }
    qint64 size() const { return m_size; }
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
    // First offset >= from where the pattern starts, -1 when none.
    qint64 find(const char* pattern, qint64 length, qint64 from) const
    {
        if (from < 0 || length <= 0 || from > m_size - length)
            return -1;
        const uchar* begin = m_data + from;
        const uchar* end = m_data + m_size;
        const auto* hit = std::search(
            begin, end, pattern, pattern + length, [](uchar a, char b) { return a == uchar(b); });
        return hit == end ? -1 : hit - m_data;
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
        // Plain ASCII, the usual case, needs no decoder.
        bool plain = true;
        for (qint64 i = 0; i < count && plain; ++i)
            plain = first[i] >= 0x20 && first[i] < 0x7F;
        if (plain)
            return QString::fromLatin1(reinterpret_cast<const char*>(first), count);
        QString s = DecodeAnsi(reinterpret_cast<const char*>(first), count);
        for (QChar& c : s) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QLatin1Char('?');
        }
        return s;
    }
    // Text from `at` to its 0 byte (or the end of the image).
    QString textToNul(qint64 at, qint64* end = nullptr) const
    {
        qint64 stop = at;
        while (stop < m_size && m_data[stop] != 0)
            ++stop;
        if (end)
            *end = stop;
        return text(at, stop - at);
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

} // namespace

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

ArchiveListing ListZipImage(QByteArrayView bytes)
{
    ArchiveListing result;
    const Image img(bytes);
    // The end record is the last "PK\5\6" of the file.
    qint64 e = -1;
    for (qint64 i = img.size() - 4; i >= 0; --i) {
        if (img.matches(i, "PK\x05\x06", 4)) {
            e = i;
            break;
        }
    }
    if (e < 0)
        return result;
    result.found = true;
    if (img.has(e + 20, 2)) {
        const QString comment = img.text(e + 22, img.le16(e + 20));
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
        const qint64 lowest = std::max<qint64>(0, highest - kZipMaxVariable);
        qint64 s = -1;
        for (qint64 p = highest; p >= lowest; --p) {
            if (img.u8(p) == 'P' && img.matches(p, "PK\x01\x02", 4)
                && p + kZipCentralFixed + img.le16(p + 28) + img.le16(p + 30) + img.le16(p + 32)
                    == end) {
                s = p;
                break;
            }
        }
        if (s < 0)
            break;
        appendEntry(result.text, ArchiveDateText(img.le16(s + 14), img.le16(s + 12)),
            zipEntrySize(img, s), img.text(s + kZipCentralFixed, img.le16(s + 28)));
        end = s;
    }
    return result;
}

// ---------------------------------------------------------------------- ARJ

ArchiveListing ListArjImage(QByteArrayView bytes)
{
    constexpr char kHeaderId[] = "\x60\xEA";
    ArchiveListing result;
    const Image img(bytes);
    const qint64 m = img.find(kHeaderId, 2, 0);
    if (m < 0)
        return result;
    // After the main header's fixed part: zero bytes, the archive's name, its comment.
    qint64 at = m + 33;
    while (at < img.size() && img.u8(at) == 0)
        ++at;
    qint64 nameEnd = at;
    img.textToNul(at, &nameEnd);
    qint64 commentEnd = nameEnd;
    const QString comment
        = nameEnd < img.size() ? img.textToNul(nameEnd + 1, &commentEnd) : QString();
    QString text;
    if (!comment.isEmpty())
        text = comment + kCrLf;
    text += ArchiveHeaderLine();
    result.found = true;

    qint64 from = commentEnd;
    for (;;) {
        const qint64 j = img.find(kHeaderId, 2, from);
        if (j < 0 || !img.has(j, 24))
            break;
        const qint64 h = img.le16(j + 2);
        if (h == 0 || h > 2600)
            break;
        const quint32 stamp = img.le32(j + 12);
        const quint16 date = quint16(stamp >> 16);
        const quint16 time = quint16(stamp & 0xFFFF);
        const DosFields f = dosFields(date, time);
        const QString name = img.textToNul(j + 4 + img.u8(j + 4));
        if (!validDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second)) {
            result.error = QStringLiteral("The date of \"%1\" in the archive is not a valid date.")
                               .arg(name);
            result.text.clear();
            return result;
        }
        appendEntry(text, dateText(f.year, f.month, f.day, f.hour, f.minute, f.second),
            img.le32(j + 20), name);
        const qint64 x = j + 8 + h;
        if (!img.has(x, 2))
            break;
        const qint64 extended = img.le16(x);
        from = x + 2 + (extended != 0 ? extended + 4 : 0) + qint64(img.le32(j + 16));
    }
    result.text = text;
    return result;
}

// ------------------------------------------------------------- ACE and RAR

bool ListAceVolume(QByteArrayView bytes, const QString& volumePath, QString& text)
{
    const Image img(bytes);
    const qint64 k = img.find("**ACE**", 7, 7);
    if (k < 0)
        return false;
    const qint64 h = k - 7;
    text += volumePath + kCrLf;
    text += ArchiveHeaderLine();
    qint64 b = h + 4 + img.le16(h + 2);
    while (b < img.size()) {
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
    return true;
}

bool ListRarVolume(QByteArrayView bytes, const QString& volumePath, QString& text)
{
    constexpr quint16 kLargeFile = 0x0100; // 64-bit sizes follow the fixed part
    const Image img(bytes);
    qint64 k = -1;
    for (qint64 i = 2; i < img.size(); ++i) {
        if (img.u8(i) == 0x73) {
            k = i;
            break;
        }
    }
    if (k < 0)
        return false;
    const qint64 h = k - 2;
    text += volumePath + kCrLf;
    text += ArchiveHeaderLine();
    qint64 b = img.has(h + 5, 2) ? h + img.le16(h + 5) : img.size();
    while (b < img.size()) {
        if (!img.has(b, 7))
            break;
        const quint8 type = img.u8(b + 2);
        const qint64 headerSize = img.le16(b + 5);
        qint64 blockSize = 0;
        switch (type) {
        case 0x74:
        case 0x75:
        case 0x78: {
            if (!img.has(b, 11))
                return true;
            quint64 packed = img.le32(b + 7);
            if (type == 0x74) {
                if (!img.has(b, 32))
                    return true;
                const bool large = (img.le16(b + 3) & kLargeFile) != 0;
                const qint64 nameAt = large ? b + 40 : b + 32;
                const qint64 nameLength = img.le16(b + 26);
                if (!img.has(nameAt, nameLength))
                    return true;
                quint64 unpacked = img.le32(b + 11);
                if (large) {
                    packed |= quint64(img.le32(b + 32)) << 32;
                    unpacked |= quint64(img.le32(b + 36)) << 32;
                }
                appendEntry(text, ArchiveDateText(img.le16(b + 22), img.le16(b + 20)), unpacked,
                    img.text(nameAt, nameLength));
            }
            if (packed > quint64(img.size()))
                return true; // the data would end past the volume
            blockSize = headerSize + qint64(packed);
            break;
        }
        case 0x76:
        case 0x77:
            blockSize = headerSize;
            break;
        default:
            return true;
        }
        if (blockSize == 0)
            break;
        b += blockSize;
    }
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
// extensions, for as long as those files exist.
ArchiveListing listVolumes(const QString& path, const QString& first, QChar letter,
    bool (*listVolume)(QByteArrayView, const QString&, QString&))
{
    ArchiveListing result;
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
        if (listVolume(file.bytes(), volumePath, result.text))
            result.found = true;
        result.text += kCrLf;
        extension = NextVolumeExtension(extension, first, letter);
        if (extension.isEmpty() || volumePath.size() < 3)
            break;
        volumePath = volumePath.left(volumePath.size() - 3) + extension;
    }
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
