#pragma once
// The date logic of Tarnoly: file times, the date-time text, date addition by
// unit, the new date of a row, and the number and command-line rules.
//
// A "wall-clock" date-time is a local date and time of day with no offset; it is
// held in a QDateTime in Qt::UTC so that adding hours or days never shifts it at
// a daylight-saving change. Local wall-clock times turn into UTC with the offset
// that applies at that date, both ways, so a date shown and written back stays
// the same.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace Tarnoly {

// 100-nanosecond ticks since 1601-01-01 00:00 UTC; 0 means "not set".
using FileTime = std::uint64_t;

inline constexpr FileTime kUnixEpochTicks = 116444736000000000ULL;

inline const QString kNotSetText = QStringLiteral("(Not Set)");

// Builds a wall-clock value from a date and a time of day.
QDateTime WallClock(const QDate& date, const QTime& time);
// The wall-clock reading of a local QDateTime (drops its zone).
QDateTime WallClockOf(const QDateTime& local);

// Ticks of a UTC instant; nullopt before 1601 or past 9999.
std::optional<FileTime> FileTimeFromUtc(const QDateTime& utc);
// The UTC instant of a file time (second precision and below kept to the ms).
QDateTime UtcFromFileTime(FileTime ft);

// Minutes to add to a local wall-clock time to get UTC, with the offset that
// applies at that date (UTC = local + bias).
int TimeZoneBiasMinutes(const QDateTime& wallClock);

// "YYYY-MM-DD hh:mm:ss AMPM" with the locale's AM/PM designators.
QString FormatDateTimeText(const QDateTime& wallClock);
// "YYYY-MM-DD".
QString FormatDateText(const QDateTime& wallClock);

// "(Not Set)" for 0, else the local date-time text (date only with the flag);
// the empty text when the time cannot be converted.
QString FileTimeToText(FileTime ft, bool dateOnly);

// Reads a typed date-time: year-month-day (separated by "-", "/" or "."),
// optionally followed by hour:minute[:second] on the 24-hour clock or with an
// AM/PM designator. Leading and trailing blanks are ignored. nullopt when the
// text is no valid date-time.
std::optional<QDateTime> ReadDateTimeText(const QString& text);

// The clock label's text of a local time record.
QString SystemTimeToText(const QDateTime& local);

// The unit code of an increment caption ("Second(s)" -> "s" ... "Month(s)" ->
// "m"); empty for an unknown caption.
QString UnitCode(const QString& caption);
// The six unit captions in list order.
QStringList UnitCaptions();

// wallClock plus count units of the code; months clip to the last day of the
// target month. nullopt when the result leaves the years 1601 to 9999 or the
// code is unknown.
std::optional<QDateTime> DateAdd(
    const QString& unitCode, std::int64_t count, const QDateTime& wallClock);

// The file time a row sets: its text as a local date-time plus count units,
// turned into UTC. nullopt when that time is to be left alone: the row holds
// "(Not Set)", is no date-time, or the date falls outside what a file can hold.
std::optional<FileTime> NewFileDate(
    const QString& rowText, std::int64_t count, const QString& unitCode);

// The number a text starts with: leading blanks skipped, an optional sign,
// digits and at most one decimal point, blanks between digits ignored; 0 when
// the text starts with no number.
double LeadingNumber(const QString& text);
// The plain decimal form of a number ("0", "12", "-3", "1.5").
QString DecimalText(double value);
// Rounds to the nearest whole number, halves to the even neighbour; clamped
// to +/- 1e15.
std::int64_t RoundHalfEven(double value);

// The folder named on the command line (the arguments after the program):
// blanks around it ignored; when it starts with a double quote, the first and
// the last character are dropped. Empty when none is given.
QString FolderFromCommandLine(const QStringList& arguments);

} // namespace Tarnoly
