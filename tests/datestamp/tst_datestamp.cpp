// The date logic of Tarnoly, with the time zone fixed to Europe/Berlin so that
// both daylight-saving offsets show.

#include "datestamp/mDateStamp.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <ctime>

using namespace Tarnoly;

namespace {

// States expected times in UTC, so they do not lean on the local zone conversion being tested. The
// optional is dereferenced unchecked: pass only dates that FileTimeFromUtc accepts.
FileTime Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return *FileTimeFromUtc(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

} // namespace

// Qt Test runs a slot once for each row of the _data slot that shares its name, and a slot without
// one just once. The expected texts hold only because main fixes the zone and the locale first.
class TstDateStamp : public QObject {
    Q_OBJECT
private slots:
    void readAndFormat_data();
    void readAndFormat();
    void fileTimeToText_data();
    void fileTimeToText();
    void newFileDate_data();
    void newFileDate();
    void newFileDateRoundTrips();
    void newFileDateLeavesTimeAlone_data();
    void newFileDateLeavesTimeAlone();
    void leadingNumber_data();
    void leadingNumber();
    void roundHalfEven_data();
    void roundHalfEven();
    void commandLine_data();
    void commandLine();
    void systemTimeToText();
};

void TstDateStamp::readAndFormat_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // empty: not a date-time

    QTest::newRow("24-hour short") << "2001-2-3 13:04"
                                   << "2001-02-03 01:04:00 PM";
    QTest::newRow("own format") << "2001-02-03 01:04:00 PM"
                                << "2001-02-03 01:04:00 PM";
    QTest::newRow("midnight") << "2001-02-03 00:00:00"
                              << "2001-02-03 12:00:00 AM";
    QTest::newRow("12 AM") << "2001-02-03 12:30 am"
                           << "2001-02-03 12:30:00 AM";
    QTest::newRow("noon") << "2001-02-03 12:00"
                          << "2001-02-03 12:00:00 PM";
    QTest::newRow("date only") << "2001/2/3"
                               << "2001-02-03 12:00:00 AM";
    QTest::newRow("blanks") << "  2004-02-29 23:59:59  "
                            << "2004-02-29 11:59:59 PM";
    QTest::newRow("word") << "yesterday"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no leap day") << "2001-2-29"
                                 << "";
    QTest::newRow("month 13") << "2001-13-1"
                              << "";
    QTest::newRow("hour 24") << "2001-2-3 24:00"
                             << "";
    // With AM or PM the hour must fit the 12-hour clock, so 13 is refused here although 13:04
    // alone is read.
    QTest::newRow("13 PM") << "2001-2-3 13:04 PM"
                           << "";
    QTest::newRow("minute 60") << "2001-2-3 10:60"
                               << "";
    QTest::newRow("mixed separators") << "2001-2/3"
                                      << "";
    QTest::newRow("time only") << "13:04"
                               << "";
    QTest::newRow("not set") << "(Not Set)"
                             << "";
    QTest::newRow("trailing junk") << "2001-2-3 13:04 x"
                                   << "";
}

void TstDateStamp::readAndFormat()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const std::optional<QDateTime> read = ReadDateTimeText(typed);
    // An empty shown means the text must be refused, so this one comparison covers acceptance and
    // refusal, and read is dereferenced only when it holds a value.
    QCOMPARE(read.has_value(), !shown.isEmpty());
    if (read)
        QCOMPARE(FormatDateTimeText(*read), shown);
}

void TstDateStamp::fileTimeToText_data()
{
    QTest::addColumn<FileTime>("ft");
    QTest::addColumn<bool>("dateOnly");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << FileTime(0) << false << "(Not Set)";
    QTest::newRow("zero, date only") << FileTime(0) << true << "(Not Set)";
    // Berlin is two hours ahead of UTC in July and one in January, so 10:00 and 11:00 UTC both
    // show as noon.
    QTest::newRow("summer offset") << Utc(2001, 7, 1, 10, 0) << false << "2001-07-01 12:00:00 PM";
    QTest::newRow("winter offset") << Utc(2001, 1, 1, 11, 0) << false << "2001-01-01 12:00:00 PM";
    QTest::newRow("local midnight") << Utc(2001, 1, 1, 23, 0) << false << "2001-01-02 12:00:00 AM";
    // The day is taken after the change to local time: 23:00 UTC on January 1 is already January 2
    // in Berlin.
    QTest::newRow("date only") << Utc(2001, 1, 1, 23, 0) << true << "2001-01-02";
    // A file time counts units of 100 nanoseconds, so 9,999,999 is one unit short of a full
    // second. It must be cut off, not rounded up to :10.
    QTest::newRow("sub-second dropped")
        << Utc(2003, 5, 14, 13, 7, 9) + 9'999'999 << false << "2003-05-14 03:07:09 PM";
    QTest::newRow("beyond range") << FileTime(~0ULL) << false << "";
}

void TstDateStamp::fileTimeToText()
{
    QFETCH(FileTime, ft);
    QFETCH(bool, dateOnly);
    QFETCH(QString, text);
    QCOMPARE(FileTimeToText(ft, dateOnly), text);
}

void TstDateStamp::newFileDate_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<FileTime>("expected");

    // 10:00 in Berlin in January is 9:00 UTC. Among the units below, m steps months and n steps
    // minutes.
    const QString jan31 = QStringLiteral("2004-01-31 10:00:00 AM");
    QTest::newRow("winter, no step") << jan31 << qint64(0) << "m" << Utc(2004, 1, 31, 9, 0);
    QTest::newRow("month to leap Feb") << jan31 << qint64(1) << "m" << Utc(2004, 2, 29, 9, 0);
    // March 31 lies in summer time, so 10:00 is 8:00 UTC. Both months are added to January 31 in
    // one go; stopping at February 29 on the way would lose the 31st.
    QTest::newRow("two months to Mar 31") << jan31 << qint64(2) << "m" << Utc(2004, 3, 31, 8, 0);
    QTest::newRow("month to Feb 28")
        << "2003-01-31 10:00:00 AM" << qint64(1) << "m" << Utc(2003, 2, 28, 9, 0);
    QTest::newRow("month back") << "2003-03-31 10:00" << qint64(-1) << "m"
                                << Utc(2003, 2, 28, 9, 0);
    QTest::newRow("seconds") << jan31 << qint64(90) << "s" << Utc(2004, 1, 31, 9, 1, 30);
    QTest::newRow("minutes") << jan31 << qint64(3) << "n" << Utc(2004, 1, 31, 9, 3);
    // 15 hours after 10:00 is 01:00 on February 1 in Berlin, which is midnight UTC.
    QTest::newRow("hours") << jan31 << qint64(15) << "h" << Utc(2004, 2, 1, 0, 0);
    QTest::newRow("weeks") << jan31 << qint64(2) << "ww" << Utc(2004, 2, 14, 9, 0);
    // The day after the spring change keeps its clock time, in summer time.
    QTest::newRow("day over DST change")
        << "2001-03-24 12:00" << qint64(1) << "d" << Utc(2001, 3, 25, 10, 0);
}

void TstDateStamp::newFileDate()
{
    QFETCH(QString, row);
    QFETCH(qint64, count);
    QFETCH(QString, unit);
    QFETCH(FileTime, expected);
    const std::optional<FileTime> ft = NewFileDate(row, count, unit);
    QVERIFY(ft.has_value());
    // The texts come first because a mismatch then prints as readable dates; the exact comparison
    // after it also catches a difference below one second.
    QCOMPARE(FileTimeToText(*ft, false), FileTimeToText(expected, false));
    QCOMPARE(*ft, expected);
}

void TstDateStamp::newFileDateRoundTrips()
{
    // What is shown and written back stays the same, in both halves of the year.
    for (const QString& text : { QStringLiteral("2001-07-01 03:04:05 PM"),
             QStringLiteral("2001-12-01 03:04:05 AM"), QStringLiteral("1970-01-01 12:00:00 AM") }) {
        // A count of 0 leaves the date as typed, so only reading, conversion and formatting are
        // put to the test.
        const std::optional<FileTime> ft = NewFileDate(text, 0, QStringLiteral("n"));
        QVERIFY2(ft.has_value(), qPrintable(text));
        QCOMPARE(FileTimeToText(*ft, false), text);
    }
}

void TstDateStamp::newFileDateLeavesTimeAlone_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("unit");

    QTest::newRow("not set") << "(Not Set)" << qint64(0) << "d";
    // Text that is not a date gives nothing to step from, so no count may turn it into a time.
    QTest::newRow("not set, stepped into range") << "(Not Set)" << qint64(50000) << "d";
    QTest::newRow("before 1601") << "1600-12-31 11:00 PM" << qint64(0) << "d";
    QTest::newRow("stepped past 9999") << "9999-12-01" << qint64(1) << "m";
    // The count equals the limit that RoundHalfEven clamps to. The step must be refused, not
    // wrapped round into some valid date.
    QTest::newRow("huge count") << "2001-01-01" << qint64(1'000'000'000'000'000) << "h";
    QTest::newRow("unknown unit") << "2001-01-01" << qint64(1) << "y";
}

void TstDateStamp::newFileDateLeavesTimeAlone()
{
    QFETCH(QString, row);
    QFETCH(qint64, count);
    QFETCH(QString, unit);
    QVERIFY(!NewFileDate(row, count, unit).has_value());
}

void TstDateStamp::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decimal");

    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("word") << "abc"
                          << "0";
    QTest::newRow("digits then word") << "12abc"
                                      << "12";
    QTest::newRow("blank and sign") << "  -3"
                                    << "-3";
    QTest::newRow("plus") << "+4"
                          << "4";
    // Blanks are skipped even between digits, while a second point, a letter or an exponent ends
    // the number.
    QTest::newRow("blanks between digits") << "1 2"
                                           << "12";
    QTest::newRow("one point only") << "1.5.2"
                                    << "1.5";
    QTest::newRow("point alone") << "."
                                 << "0";
    QTest::newRow("sign alone") << "-"
                                << "0";
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("exponent not read") << "1e3"
                                       << "1";
    // A double of this size holds only multiples of 16, and 123456789012345680 is the nearest one.
    // It must be written in full, because the e of an exponent would end the number when the text
    // is read again.
    QTest::newRow("long number stays") << "123456789012345678"
                                       << "123456789012345680";
}

void TstDateStamp::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, decimal);
    const QString once = DecimalText(LeadingNumber(text));
    QCOMPARE(once, decimal);
    // The box rewrites itself on every change: the form must be stable.
    QCOMPARE(DecimalText(LeadingNumber(once)), once);
}

void TstDateStamp::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");

    // These halves are exact in binary, so they are true ties and go to the even neighbour: 1.5
    // and 2.5 both give 2. 2.6 is no tie and goes to the nearest number.
    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("2.6") << 2.6 << qint64(3);
    QTest::newRow("-1.5") << -1.5 << qint64(-2);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("clamped") << 1e30 << qint64(1'000'000'000'000'000);
}

void TstDateStamp::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QCOMPARE(RoundHalfEven(value), rounded);
}

void TstDateStamp::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("folder");

    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("plain") << QStringList { "/tmp/x" } << "/tmp/x";
    QTest::newRow("blanks around") << QStringList { "  /tmp/x  " } << "/tmp/x";
    QTest::newRow("quoted") << QStringList { "\"/tmp/a b\"" } << "/tmp/a b";
    // The parts are put together with one blank and the quotes dropped, so a quoted path that
    // arrives as two arguments becomes whole again.
    QTest::newRow("quoted, split by the shell") << QStringList { "\"/tmp/a", "b\"" } << "/tmp/a b";
    QTest::newRow("unquoted, split") << QStringList { "/tmp/a", "b" } << "/tmp/a b";
    QTest::newRow("lone quote") << QStringList { "\"" } << "";
}

void TstDateStamp::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QCOMPARE(FolderFromCommandLine(args), folder);
}

void TstDateStamp::systemTimeToText()
{
    // Both times are local already, so no offset is added in winter or in summer; only the 12-hour
    // form turns 18:00 into 06:00 PM.
    QCOMPARE(SystemTimeToText(QDateTime(QDate(2026, 12, 16), QTime(6, 5, 9))),
        QStringLiteral("2026-12-16 06:05:09 AM"));
    QCOMPARE(SystemTimeToText(QDateTime(QDate(2026, 7, 4), QTime(18, 0, 0))),
        QStringLiteral("2026-07-04 06:00:00 PM"));
}

int main(int argc, char** argv)
{
    // The zone has to be in place before a test converts a time, and tzset makes the C library
    // take it up. The C locale keeps the texts independent of the user's settings.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    TstDateStamp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datestamp.moc"
