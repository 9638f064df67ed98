/*
 * Builds the pieces of text that the format readers put into a listing and meters the work they
 * may do. A reader such as the ARJ one writes the header line, asks takeHeader() before each
 * entry, turns the stored stamp and name into text here, and passes both to AppendArchiveEntry();
 * AppendBudgetLine() comes last. Entry lines take date and name as given, so a name has to be
 * cleaned before it gets there.
 */
#include "panel/viewers/ArchiveListing.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

#include "platform/helpers/mFunctionsEx.h"

namespace {

const QLatin1String kCrLf("\r\n");

// Fills the digits from right to left, zero-padded, then moves out past them. The value must not
// be negative, and digits beyond the width are lost: 12345 in four digits gives "2345".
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
    // The text fills exactly 22 units with no terminator, the width of kArchiveDatePlaceholder, so
    // the columns after it line up.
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

} // namespace

bool ArchiveBudget::takeHeader()
{
    if (stopped)
        return false;
    // The header that brings the count to 0 is still granted; the next call is refused and sets
    // exhausted, which then stays set.
    if (exhausted || headers <= 0) {
        exhausted = true;
        return false;
    }
    --headers;
    // The clock is read every so many headers, the pacer asked every few
    // milliseconds.
    constexpr int kHeadersPerLook = 128;
    constexpr qint64 kPauseEveryMs = 8;
    // The first look, at header 128, only starts the clock, so the pacer is asked at header 256 at
    // the earliest.
    if (pacer && listing && ++m_sincePause >= kHeadersPerLook) {
        m_sincePause = 0;
        if (!m_clock.isValid())
            m_clock.start();
        if (m_clock.elapsed() >= kPauseEveryMs) {
            // The pacer may empty the text here, so a reader must not keep positions in it across
            // takeHeader().
            if (!pacer->pause(*listing)) {
                stopped = true;
                return false;
            }
            // Restarting after the pause keeps the time spent inside it out of the next interval.
            m_clock.restart();
        }
    }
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

void AppendBudgetLine(QString& text, const ArchiveBudget& budget)
{
    if (budget.exhausted)
        text += ArchiveBudgetLine();
}

QString ArchiveEncryptedLine()
{
    return QStringLiteral("(The names in this archive are encrypted.)") + kCrLf;
}

QString ArchiveDamagedError(const QString& format, const QString& what)
{
    // Both values go in with one arg() call, so a "%1" inside either is not replaced in turn.
    return QStringLiteral("The file is not a valid %1 archive: %2.").arg(format, what);
}

QString ArchiveDamagedVolumeLine()
{
    return QStringLiteral("(This volume is damaged: its first header does not check out.)") + kCrLf;
}

QString ArchiveHeaderLine()
{
    // The padding makes "Date" 22 wide and "Size" 10 wide, matching the date text and the size
    // column of the entries.
    return QLatin1String("Date") + QString(18, QLatin1Char(' ')) + QLatin1Char('\t')
        + QLatin1String("Size") + QString(6, QLatin1Char(' ')) + QLatin1Char('\t')
        + QLatin1String("Name") + kCrLf + kCrLf;
}

void AppendArchiveEntry(QString& text, const QString& date, quint64 size, const QString& name)
{
    char16_t digits[24];
    int n = 0;
    // Runs at least once, so a size of 0 shows as "0". The largest 64-bit size has 20 digits,
    // which fits both buffers; one longer than 10 widens its column.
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

std::optional<QString> ArchiveValidDateText(quint16 dosDate, quint16 dosTime)
{
    // Date 0x5A21 gives 1980 + 45, month 1, day 1, and time 0x6C20 gives 13:33:00, shown as
    // "2025-01-01 01:33:00 PM". The bit fields can hold more than a calendar or clock allows, such
    // as month 0 or second 62, hence the check below.
    const int year = 1980 + (dosDate >> 9);
    const int month = (dosDate >> 5) & 0x0F;
    const int day = dosDate & 0x1F;
    const int hour = dosTime >> 11;
    const int minute = (dosTime >> 5) & 0x3F;
    const int second = (dosTime & 0x1F) * 2;
    if (!QDate::isValid(year, month, day) || hour >= 24 || minute >= 60 || second >= 60)
        return std::nullopt;
    return dateText(year, month, day, hour, minute, second);
}

QString ArchiveDateText(quint16 dosDate, quint16 dosTime)
{
    // Archives often hold many files of the same moment.
    thread_local quint32 lastStamp = 0xFFFFFFFFu;
    thread_local QString lastText;
    const quint32 stamp = (quint32(dosDate) << 16) | dosTime;
    if (stamp == lastStamp)
        return lastText;
    lastStamp = stamp;
    lastText = ArchiveValidDateText(dosDate, dosTime)
                   .value_or(QString::fromLatin1(kArchiveDatePlaceholder));
    return lastText;
}

QString ArchiveUnixDateText(qint64 seconds)
{
    thread_local qint64 lastSeconds = -1;
    thread_local QString lastText;
    // The empty-text test keeps a first call with -1 from matching the initial lastSeconds before
    // any text was made.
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
    // putDigits() writes four year digits and no sign, so other years get the placeholder.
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

QString ArchiveCleanName(QString name)
{
    for (QChar& c : name) {
        if (BreaksShownLine(c.unicode()))
            c = QLatin1Char('?');
    }
    return name;
}

QString ArchiveDosNameText(QByteArrayView bytes)
{
    // Plain ASCII is valid UTF-8 and takes this path too. A lone byte 0x81 is not, so it is
    // decoded as code page 437.
    if (bytes.isValidUtf8())
        return ArchiveNameText(bytes);
    return ArchiveCleanName(DecodeCp437(bytes.data(), bytes.size()));
}

QString ArchiveNameText(QByteArrayView bytes)
{
    // Plain ASCII, the usual case, needs no decoder.
    const auto* first = reinterpret_cast<const uchar*>(bytes.data());
    // This path skips ArchiveCleanName(), so the range must leave out control bytes and 0x7F.
    const bool plain
        = std::all_of(first, first + bytes.size(), [](uchar b) { return b >= 0x20 && b < 0x7F; });
    if (plain)
        return QString::fromLatin1(bytes.data(), bytes.size());
    return ArchiveCleanName(DecodeAnsi(bytes.data(), bytes.size()));
}
