/*
 * Converts between file times, local date-times and the texts of the window, and steps a date by a
 * number of units. Local times travel as "wall clock" values: QDateTime objects marked UTC that
 * merely carry the digits of the local time, so arithmetic on them meets no daylight-saving jumps.
 * The real offset is applied at the end, in NewFileDate. Unusable input gives an empty optional,
 * an empty string or 0, and callers test for that.
 */
#include "datestamp/mDateStamp.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Tarnoly {

namespace {

// File times count from the start of 1601, and the text form has room for a year of four digits.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 9999;

bool InFileTimeYears(const QDateTime& dt)
{
    return dt.isValid() && dt.date().year() >= kFirstYear && dt.date().year() <= kLastYear;
}

// Seconds to add to a local wall-clock time for UTC at that date.
int BiasSeconds(const QDateTime& wallClock)
{
    // The same digits are read again as local time, so Qt finds the offset in force on that date,
    // summer time included. East of Greenwich the result is negative: UTC+1 gives -3600.
    const QDateTime local(wallClock.date(), wallClock.time(), Qt::LocalTime);
    return local.isValid() ? -local.offsetFromUtc() : 0;
}

QString AmText()
{
    // Some locales have no such text. The fallback matters because writer and reader both use this
    // function, so what one writes the other accepts.
    const QString text = QLocale().amText();
    return text.isEmpty() ? QStringLiteral("AM") : text;
}

QString PmText()
{
    const QString text = QLocale().pmText();
    return text.isEmpty() ? QStringLiteral("PM") : text;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division truncates toward zero, which would round times before 1970 upward: -15000 /
    // 10000 gives -1 with a remainder, and the correction makes it -2.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

struct Unit {
    const char* caption;
    const char* code;
};

// The order is that of the combo box, and Form_Load selects its default by position. The codes
// must match those compared in DateAdd.
constexpr Unit kUnits[] = {
    { "Second(s)", "s" },
    { "Minute(s)", "n" },
    { "Hour(s)", "h" },
    { "Day(s)", "d" },
    { "Week(s)", "ww" },
    { "Month(s)", "m" },
};

} // namespace

QDateTime WallClock(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime WallClockOf(const QDateTime& local)
{
    return WallClock(local.date(), local.time());
}

std::optional<FileTime> FileTimeFromUtc(const QDateTime& utc)
{
    const QDateTime u = utc.toUTC();
    if (!InFileTimeYears(u))
        return std::nullopt;
    const std::int64_t ms = u.toMSecsSinceEpoch();
    // One millisecond is 10000 ticks. The year check above keeps the product far inside 64 bits.
    return static_cast<FileTime>(static_cast<std::int64_t>(kUnixEpochTicks) + ms * 10000);
}

QDateTime UtcFromFileTime(FileTime ft)
{
    // A value above the signed range would turn negative in the cast below, so it yields an
    // invalid date-time, which FileTimeToText shows as empty text.
    if (ft > static_cast<FileTime>(std::numeric_limits<std::int64_t>::max()))
        return {};
    const std::int64_t ticks
        = static_cast<std::int64_t>(ft) - static_cast<std::int64_t>(kUnixEpochTicks);
    return QDateTime::fromMSecsSinceEpoch(FloorDiv(ticks, 10000), Qt::UTC);
}

int TimeZoneBiasMinutes(const QDateTime& wallClock)
{
    return BiasSeconds(wallClock) / 60;
}

QString FormatDateText(const QDateTime& wallClock)
{
    const QDate d = wallClock.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString FormatDateTimeText(const QDateTime& wallClock)
{
    const QTime t = wallClock.time();
    // Hour 0 is written as 12 AM, hour 12 as 12 PM and hour 13 as 01 PM.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1 %2:%3:%4 %5")
        .arg(FormatDateText(wallClock))
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? AmText() : PmText());
}

QString FileTimeToText(FileTime ft, bool dateOnly)
{
    if (ft == 0)
        return kNotSetText;
    const QDateTime utc = UtcFromFileTime(ft);
    if (!utc.isValid())
        return QString();
    const QDateTime local = utc.toLocalTime();
    if (!local.isValid())
        return QString();
    const QDateTime wall = WallClockOf(local);
    return dateOnly ? FormatDateText(wall) : FormatDateTimeText(wall);
}

std::optional<QDateTime> ReadDateTimeText(const QString& text)
{
    const QString am = AmText();
    const QString pm = PmText();
    // The \2 demands the same separator twice, so "2024-3-5" matches and "2024-3/5" does not. The
    // clock part is optional, as are its seconds and the AM or PM mark; without a clock part the
    // time is midnight.
    const QRegularExpression re(
        QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})"
                       "(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:\\s*(%1|%2|AM|PM))?)?$")
            .arg(QRegularExpression::escape(am), QRegularExpression::escape(pm)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    if (m.capturedLength(5) > 0) {
        hour = m.captured(5).toInt();
        minute = m.captured(6).toInt();
        second = m.capturedLength(7) > 0 ? m.captured(7).toInt() : 0;
        const QString designator = m.captured(8);
        if (!designator.isEmpty()) {
            // A marked hour runs up to 12, so "13:00 PM" is refused. The remainder below turns 12
            // AM into 0 and keeps 12 PM at 12.
            if (hour > 12)
                return std::nullopt;
            // The locale's own marks are compared first; the English "PM" counts only if the text
            // is not the locale's AM mark.
            const bool isPm = designator.compare(pm, Qt::CaseInsensitive) == 0
                || (designator.compare(am, Qt::CaseInsensitive) != 0
                    && designator.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0);
            hour = hour % 12 + (isPm ? 12 : 0);
        }
    }
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    return WallClock(date, time);
}

QString SystemTimeToText(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    const QString raw = QStringLiteral("%1-%2-%3 %4:%5:%6")
                            .arg(d.year())
                            .arg(d.month())
                            .arg(d.day())
                            .arg(t.hour())
                            .arg(t.minute())
                            .arg(t.second());
    // The plain 24-hour text goes through the same reader as typed input, which drops milliseconds
    // and turns an invalid date-time into an empty string.
    const std::optional<QDateTime> read = ReadDateTimeText(raw);
    return read ? FormatDateTimeText(*read) : QString();
}

QString UnitCode(const QString& caption)
{
    for (const Unit& u : kUnits) {
        if (caption == QLatin1String(u.caption))
            return QLatin1String(u.code);
    }
    return QString();
}

QStringList UnitCaptions()
{
    QStringList captions;
    for (const Unit& u : kUnits)
        captions << QLatin1String(u.caption);
    return captions;
}

std::optional<QDateTime> DateAdd(
    const QString& unitCode, std::int64_t count, const QDateTime& wallClock)
{
    // Beyond these counts any result leaves the years a file time can hold.
    constexpr std::int64_t kMaxSeconds = 400'000'000'000LL;
    constexpr std::int64_t kMaxDays = 5'000'000LL;
    constexpr std::int64_t kMaxMonths = 200'000LL;

    if (!wallClock.isValid())
        return std::nullopt;
    QDateTime result;
    auto seconds = [&](std::int64_t perUnit) {
        // Dividing the limit instead of multiplying the count avoids an overflow in the test
        // itself: for hours, counts up to 111,111,111 pass.
        if (std::llabs(count) > kMaxSeconds / perUnit)
            return false;
        result = wallClock.addSecs(count * perUnit);
        return true;
    };
    auto days = [&](std::int64_t perUnit) {
        if (std::llabs(count) > kMaxDays / perUnit)
            return false;
        result = wallClock.addDays(count * perUnit);
        return true;
    };
    bool ok = false;
    if (unitCode == QLatin1String("s"))
        ok = seconds(1);
    else if (unitCode == QLatin1String("n"))
        ok = seconds(60);
    else if (unitCode == QLatin1String("h"))
        ok = seconds(3600);
    else if (unitCode == QLatin1String("d"))
        ok = days(1);
    else if (unitCode == QLatin1String("ww"))
        ok = days(7);
    else if (unitCode == QLatin1String("m")) {
        if (std::llabs(count) <= kMaxMonths) {
            // A day the target month lacks becomes its last day: January 31 plus one month is
            // February 29 in 2024. Callers count from the base date, so plus two months is March
            // 31 again.
            result
                = WallClock(wallClock.date().addMonths(static_cast<int>(count)), wallClock.time());
            ok = true;
        }
    }
    // An unknown unit code leaves ok false and is refused here, even with a count of 0.
    if (!ok || !InFileTimeYears(result))
        return std::nullopt;
    return result;
}

std::optional<FileTime> NewFileDate(
    const QString& rowText, std::int64_t count, const QString& unitCode)
{
    // "(Not Set)" means: leave this time as it is.
    if (rowText.trimmed().startsWith(QLatin1Char('(')))
        return std::nullopt;
    const std::optional<QDateTime> base = ReadDateTimeText(rowText);
    if (!base)
        return std::nullopt;
    const std::optional<QDateTime> d = DateAdd(unitCode, count, *base);
    if (!d)
        return std::nullopt;
    // The offset is that of the stepped date, not of the base, so 09:00 plus one day is still
    // 09:00 local time after a clock change in between.
    const QDateTime utc = d->addSecs(BiasSeconds(*d));
    return FileTimeFromUtc(utc);
}

double LeadingNumber(const QString& text)
{
    QString number;
    bool sawDigit = false;
    bool sawPoint = false;
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        number += text.at(i);
        ++i;
    }
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Spaces inside the number are skipped: "1 2" reads as 12. A second point or any other
        // character ends it, so "3.5.1" gives 3.5, and a text without digits gives 0.
        if (c.isSpace())
            continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
            sawDigit = true;
        } else if (c == QLatin1Char('.') && !sawPoint) {
            number += c;
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit)
        return 0.0;
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString DecimalText(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'f', 10);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative such as -1e-12 is cut to "-0" by the ten decimals and the trimming above.
    if (text == QLatin1String("-0"))
        return QStringLiteral("0");
    return text;
}

std::int64_t RoundHalfEven(double value)
{
    constexpr double kLimit = 1e15;
    if (!std::isfinite(value))
        return 0;
    // nearbyint sends halves to the even neighbour under the default rounding mode. The clamp
    // comes first because casting a double outside the 64-bit range is undefined.
    const double r = std::nearbyint(std::clamp(value, -kLimit, kLimit));
    return static_cast<std::int64_t>(r);
}

QString FolderFromCommandLine(const QStringList& arguments)
{
    // Joining with spaces restores an unquoted path that was split: "My" and "Photos" become "My
    // Photos".
    const QString line = arguments.join(QLatin1Char(' ')).trimmed();
    if (line.startsWith(QLatin1Char('"')))
        return line.size() >= 2 ? line.mid(1, line.size() - 2) : QString();
    return line;
}

} // namespace Tarnoly
