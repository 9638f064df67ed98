/*
 * Converts between stored forms and text: file names, byte buffers, number texts, hex and binary
 * digits and file times, and keeps a list of key and value pairs. Buffer reads pass through
 * TextOfRange, which clamps the range and stops at a 0 byte, and then DecodeAnsi, which picks the
 * encoding; StringToBytes goes the other way. The pair list functions share column 0 of the list,
 * where they store the count and the position of the last search.
 */
#include "platform/helpers/mFunctionsEx.h"

#include "platform/propertybag/CleanFileName.h"

#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- file names

QString MakeValidFileName(const QString& text, bool keepDrive)
{
    // Needs the drive's colon and a backslash after it, as in "C:\a"; other texts are cleaned
    // whole by CleanFileName.
    const bool drivePrefix = keepDrive && text.size() >= 3 && text.at(1) == QLatin1Char(':')
        && text.at(2) == QLatin1Char('\\');
    if (!drivePrefix)
        return CleanFileName(text);
    // A drive path keeps its colon and its backslashes.
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        // Backslashes stay wherever they are, but a colon only at index 1; a later one is tested
        // like the other characters.
        if (c == QLatin1Char('\\') || (i == 1 && c == QLatin1Char(':')))
            continue;
        if (IsReservedFileNameChar(c))
            result[i] = QLatin1Char('_');
    }
    return result;
}

// -------------------------------------------------------------- shown names

bool BreaksShownLine(char16_t c)
{
    // Control characters and the line and paragraph separators could split a shown name; the
    // bidirectional embeddings, overrides and isolates could show its characters in another order.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// ------------------------------------------------------------- byte buffers

namespace {

// Windows-1252 0x80..0x9F; the five unassigned codes pass through as C1.
// clang-format off
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 437 0x80..0xFF, the DOS code page.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// The text of bytes [start, end) of a buffer of `size` bytes, cut before its
// first 0 byte; the range is clamped to the buffer.
QString TextOfRange(const char* data, qint64 size, qint64 start, qint64 end)
{
    if (!data || size <= 0)
        return {};
    // start is clamped first because it is the lower bound for end. A range that runs backwards or
    // lies past the buffer becomes empty.
    start = std::clamp<qint64>(start, 0, size);
    end = std::clamp<qint64>(end, start, size);
    const char* first = data + start;
    // With the bytes of "ab", a 0 and "cd", the range 1 to 5 gives "b".
    const void* nul = std::memchr(first, 0, size_t(end - start));
    const qint64 length = nul ? static_cast<const char*>(nul) - first : end - start;
    return DecodeAnsi(first, length);
}

} // namespace

QString DecodeCp1252(const char* data, qint64 size)
{
    // One character for each byte, so the length is known beforehand and no byte can fail.
    QString text(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // Only 0x80 to 0x9F need the table, byte 0x80 giving U+20AC; the other bytes equal their
        // Unicode code.
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

QString DecodeCp437(const char* data, qint64 size)
{
    QString text(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // Here the whole upper half differs from Unicode, so the table starts at 0x80 and has 128
        // entries.
        text[i] = QChar(b >= 0x80 ? kCp437High[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray EncodeCp1252(const QString& text, bool* ok)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int b = -1;
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            b = c;
        } else {
            // Searches the decoding table backwards: U+20AC is found at k = 0 and becomes 0x80.
            // U+0080 is not in the table and counts as not encodable.
            for (int k = 0; k < 32; ++k) {
                if (kCp1252High[k] == c) {
                    b = 0x80 + k;
                    break;
                }
            }
        }
        // The loop goes on after a failure, so the result is complete with "?" in the gaps. A
        // character outside the basic plane is two UTF-16 units and leaves two of them.
        if (b < 0) {
            all = false;
            b = '?';
        }
        bytes[i] = char(b);
    }
    if (ok)
        *ok = all;
    return bytes;
}

QString DecodeAnsi(const char* data, qint64 size)
{
    if (!data || size <= 0)
        return {};
    // ConvertInitialBom keeps a leading byte order mark as a character instead of dropping it.
    QStringDecoder utf8(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The decoding runs when the result is converted to QString, so hasError has to be asked after
    // this line.
    QString text = utf8(QByteArrayView(data, size));
    if (!utf8.hasError())
        return text;
    // One invalid sequence sends the whole buffer to Windows-1252: the bytes 41 E9 are not UTF-8
    // and read as "Aé".
    return DecodeCp1252(data, size);
}

QString DecodeAnsi(const QByteArray& bytes)
{
    return DecodeAnsi(bytes.constData(), bytes.size());
}

QByteArray EncodeAnsi(const QString& text)
{
    // UTF-8 is what DecodeAnsi tries first when the bytes are read back.
    return text.toUtf8();
}

QString BytesToString(const QByteArray& buffer)
{
    return TextOfRange(buffer.constData(), buffer.size(), 0, buffer.size());
}

QString BytesToString(const void* data, qint64 size)
{
    return TextOfRange(static_cast<const char*>(data), size, 0, size);
}

QString BytesToStringAt(const QByteArray& buffer, qint32 start, qint32 count)
{
    return BytesToStringAt(buffer.constData(), buffer.size(), start, count);
}

QString BytesToStringAt(const void* data, qint64 size, qint32 start, qint32 count)
{
    if (count < 1)
        return {};
    // start counts from 0. The sum is made in 64 bits so that it cannot overflow, and before
    // clamping: start -2 with count 5 ends at 3 and reads bytes 0 to 2.
    return TextOfRange(static_cast<const char*>(data), size, start, qint64(start) + count);
}

void StringToBytes(const QString& text, void* data, qint64 size)
{
    if (!data || size <= 0)
        return;
    const QByteArray bytes = EncodeAnsi(text);
    qint64 m = std::min<qint64>(bytes.size(), size);
    // Never leave half a UTF-8 sequence at the end of the buffer.
    if (m < bytes.size()) {
        // bytes.at(m) is the first byte left out; while it continues a sequence, the cut moves
        // back to that sequence's start. "aé" is 61 C3 A9: with size 2 the cut goes from 2 to 1,
        // and the buffer holds 61 00.
        while (m > 0 && (static_cast<unsigned char>(bytes.at(m)) & 0xC0) == 0x80)
            --m;
    }
    auto* out = static_cast<char*>(data);
    std::memcpy(out, bytes.constData(), size_t(m));
    // Clears what an earlier, longer text left behind. A text that fills the buffer gets no 0 byte
    // at its end, so readers need the size.
    std::memset(out + m, 0, size_t(size - m));
}

void StringToBytes(const QString& text, QByteArray& buffer)
{
    // The buffer keeps its size, so the caller sets it beforehand; an empty buffer stays empty.
    StringToBytes(text, buffer.data(), buffer.size());
}

// ----------------------------------------------------------------- pair list

PairList::PairList(int capacity)
{
    setCapacity(capacity);
}

void PairList::setCapacity(int capacity)
{
    // Column 0 is extra: the pairs use columns 1 to capacity. A smaller capacity drops the columns
    // at the end.
    const qsizetype columns = qsizetype(std::max(capacity, 0)) + 1;
    m_rows[0].resize(columns);
    m_rows[1].resize(columns);
}

QVariant PairList::cell(int row, int column) const
{
    // Both rows have the same length, so checking one is enough. A cell outside the list reads as
    // an invalid QVariant.
    if (row < 0 || row > 1 || column < 0 || column >= m_rows[0].size())
        return {};
    return m_rows[row].at(column);
}

void PairList::setCell(int row, int column, const QVariant& value)
{
    // A write outside the list is dropped without notice, so a caller has to make room first.
    if (row < 0 || row > 1 || column < 0 || column >= m_rows[0].size())
        return;
    m_rows[row][column] = value;
}

void PairListAdd(PairList& list, const QString& key, const QVariant& value)
{
    // The key is not looked up, so adding it again makes a second pair. The first pair in a list
    // of capacity 0 has n = 1 and grows it to 2; n = 10 at capacity 10 grows it to 15.
    const int n = list.count() + 1;
    // Grow by half; always keep one spare column.
    if (n >= list.capacity())
        list.setCapacity(std::max(n + n / 2, n + 1));
    list.setCell(0, n, key);
    list.setCell(1, n, value);
    list.setCell(0, 0, n);
}

void PairListRemove(PairList& list, qint32 index)
{
    const int c = list.capacity();
    if (index < 1 || index > c)
        return;
    // Closes the gap by moving the later columns, spare ones included, one to the left. The list
    // may shrink only after this, since column c is still read here.
    for (int k = index; k < c; ++k) {
        list.setCell(0, k, list.cell(0, k + 1));
        list.setCell(1, k, list.cell(1, k + 1));
    }
    list.setCell(0, 0, list.count() - 1);
    // Column c is about to go, so a remembered position there moves back by one.
    if (list.position() >= c)
        list.setCell(1, 0, list.position() - 1);
    list.setCapacity(c - 1);
}

bool PairListFind(PairList& list, const QString& key, QVariant& value)
{
    // Searches from the remembered position to the end, then from 1 up to it: with 4 pairs and
    // position 3 the order is 3, 4, 1, 2. Of several equal keys, the first in that order is found.
    const int n = std::min(list.count(), list.capacity());
    int s = list.position();
    if (s <= 0)
        s = 1;
    int hit = 0;
    for (int k = s; k <= n && !hit; ++k) {
        if (list.key(k) == key)
            hit = k;
    }
    // Spare columns past the count are never matched, even by an empty key.
    for (int k = 1; k <= std::min(s - 1, n) && !hit; ++k) {
        if (list.key(k) == key)
            hit = k;
    }
    // A hit becomes the next starting point. On a miss the start is kept and value still receives
    // what is stored there, so only the return value tells whether the key was found.
    const int position = hit ? hit : s;
    list.setCell(1, 0, position);
    value = list.cell(1, position);
    return hit != 0;
}

// ------------------------------------------------------------ stored numbers

double NumberFromText(const QString& text, bool* ok)
{
    // A single comma without a point is a decimal comma: "1,5" reads as 1.5, and "1,000" as 1.
    QString t = text.trimmed();
    if (t.count(u',') == 1 && !t.contains(u'.'))
        t.replace(u',', u'.');
    // A comma left over groups digits ("1,000.5"): no stored number looks so.
    bool good = false;
    const double v = t.contains(u',') ? 0.0 : t.toDouble(&good);
    good = good && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

// -------------------------------------------------------------- number bases

QString HexPadded(qint32 value, qint16 digits)
{
    if (digits <= 0)
        return {};
    // The cast gives a negative value its two's complement digits. Missing digits are filled with
    // zeros and surplus ones cut on the left: 255 in 4 digits is "00FF", -1 is "FFFF".
    const QString hex = QString::number(quint32(value), 16).toUpper();
    if (hex.size() < digits)
        return QString(digits - hex.size(), QLatin1Char('0')) + hex;
    return hex.right(digits);
}

QString HexToBinary(const QString& hex)
{
    // The 16 groups of four bits stand in order, so digit d starts at 4 * d: "1F" gives
    // "00011111". A character that is no hex digit counts as 0.
    static const QString groups
        = QStringLiteral("0000000100100011010001010110011110001001101010111100110111101111");
    QString result;
    result.reserve(hex.size() * 4);
    for (const QChar c : hex) {
        int d = 0;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        result += groups.mid(4 * d, 4);
    }
    return result;
}

qint32 BinaryToLong(const QString& binary)
{
    // Unsigned, so that bits shifted past the 32nd drop out: "101" gives 5, and 32 ones give -1.
    // Characters other than "1" count as 0.
    quint32 value = 0;
    for (const QChar c : binary)
        value = (value << 1) | (c == QLatin1Char('1') ? 1u : 0u);
    return qint32(value);
}

QString BinaryToHex(const QString& binary)
{
    // Leading zeros are lost: "00011111" gives "&H1F", and an empty text "&H0".
    return QStringLiteral("&H") + QString::number(quint32(BinaryToLong(binary)), 16).toUpper();
}

// ---------------------------------------------------------------- file times

namespace {

// A file time counts steps of 100 nanoseconds from the start of 1601 in UTC.
constexpr qint64 kTicksPerMs = 10'000;

const QDateTime& FileTimeOrigin()
{
    static const QDateTime origin(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    return origin;
}

} // namespace

QDateTime FileTimeToDateTime(quint64 fileTime)
{
    // The division drops what is below a millisecond, so converting back may give a slightly
    // smaller file time. It also brings the largest quint64 well within qint64.
    const QDateTime dt = FileTimeOrigin().addMSecs(qint64(fileTime / kTicksPerMs));
    if (!dt.isValid() || dt.date().year() > 9999)
        return {};
    return dt;
}

quint64 FileTimeFromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    // msecsTo compares instants, so dateTime may be in any time zone. The start of 1970 is
    // 11,644,473,600,000 ms after the origin, file time 116,444,736,000,000,000.
    const qint64 ms = FileTimeOrigin().msecsTo(dateTime);
    // Dates before 1601 have no file time; they give 0, which FileTimeToText shows as not set.
    if (ms < 0)
        return 0;
    return quint64(ms) * kTicksPerMs;
}

QString FileTimeToText(quint64 fileTime, bool dateOnly)
{
    if (fileTime == 0)
        return QStringLiteral("(Not Set)");
    const QDateTime utc = FileTimeToDateTime(fileTime);
    if (!utc.isValid())
        return {};
    // The zone's offset at that date, not today's.
    const QDateTime local = utc.toLocalTime();
    // The move to local time can carry the last hours of 9999 into the year 10000.
    if (!local.isValid() || local.date().year() < 1 || local.date().year() > 9999)
        return {};
    const QDate d = local.date();
    QString text = QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
    if (dateOnly)
        return text;
    const QTime t = local.time();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QLocale locale = QLocale::system();
    QString designator = t.hour() < 12 ? locale.amText() : locale.pmText();
    // A locale may have no such text, and a 12-hour time without it would be ambiguous.
    if (designator.isEmpty())
        designator = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    text += QString::asprintf(" %02d:%02d:%02d ", hour12, t.minute(), t.second()) + designator;
    return text;
}
