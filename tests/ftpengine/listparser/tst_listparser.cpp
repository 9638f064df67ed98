/*
 * Tests how one line of an FTP directory listing becomes a tab-separated entry, how listed dates
 * are rewritten, and how lines are put together from network pieces. Most cases are table rows run
 * through getListFileInfo or FormatListDate with a fixed today, so the results do not depend on
 * the day of the run. The listing files go the whole way: pieces enter a ListLineAssembler, and
 * each finished line is decoded and parsed. Two tests change process-wide state, the time zone and
 * the parser's clock, and put it back before they compare.
 */
#include "ftpengine/ListParser.h"
#include "platform/helpers/mFunctionsEx.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTest>
#include <ctime>

#include <memory>

namespace {

// Fixes today, because a listed date without a year takes its year from it.
ListDateContext on(int y, int m, int d, bool dayFirst = false)
{
    ListDateContext c;
    c.today = QDate(y, m, d);
    c.dayBeforeMonth = dayFirst;
    return c;
}

// Builds the expected entry: name, attributes, size and date with tabs between them. A tab inside
// a name would therefore shift the fields.
QString entry(
    const QString& name, const QString& attributes, const QString& size, const QString& date)
{
    return name + '\t' + attributes + '\t' + size + '\t' + date;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers have to
// check for that themselves.
QByteArray readFile(const QString& name)
{
    QFile f(QStringLiteral(LISTPARSER_DATA_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A listing fed in pieces, parsed line by line as the engine does: one
// output line per listing line.
QByteArray parsePieces(const QList<QByteArray>& pieces, const ListDateContext& context)
{
    ListLineAssembler lines;
    QByteArray out;
    QByteArray line;
    for (const QByteArray& piece : pieces) {
        lines.append(piece);
        // One piece may finish several lines or none, so this drains the assembler before the next
        // piece. A last line without a line feed stays pending and adds nothing to the output.
        while (lines.takeLine(line))
            out += getListFileInfo(DecodeAnsi(line), context).toUtf8() + '\n';
    }
    return out;
}

} // namespace

class tst_ListParser : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    // Made once before the first test and held by the test object, so all tests share it.
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    // Each row gives a raw line, the day it is seen, the locale's day and month order and the
    // entry expected. A null expected text means that the line gives no entry.
    void lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("dayFirst");
        QTest::addColumn<QString>("expected");
        // For lines without a year, dates up to 21 June fall in 2026 and later ones in 2025.
        const QDate june(2026, 6, 20);

        // Link count, owner and group are dropped, and the missing seconds become 00.
        QTest::newRow("unix folder, this year")
            << "drwxr-xr-x 2 u g 4096 Mar 15 10:30 docs" << june << false
            << entry("docs", "drwxr-xr-x", "4096", "2026/03/15 10:30:00");
        // A year in place of the time leaves the time unknown, which is written as midnight.
        QTest::newRow("unix link, old year")
            << "lrwxrwxrwx 1 u g 7 Mar 15 2004 www -> htdocs" << june << false
            << entry("www -> htdocs", "lrwxrwxrwx", "7", "2004/03/15 00:00:00");
        // The last-"/" rule is the name's; a target keeps its "/".
        QTest::newRow("link target with a path stays whole")
            << "lrwxrwxrwx 1 u g 3 Mar 15 2004 a -> b/c" << june << false
            << entry("a -> b/c", "lrwxrwxrwx", "3", "2004/03/15 00:00:00");
        QTest::newRow("dangling link to an absolute path")
            << "lrwxrwxrwx 1 u g 12 Mar 15 2004 dangling_link -> /nonexistent" << june << false
            << entry("dangling_link -> /nonexistent", "lrwxrwxrwx", "12", "2004/03/15 00:00:00");
        QTest::newRow("link name with a blank")
            << "lrwxrwxrwx 1 u g 7 Mar 15 2004 04-unix-std link -> usr/bin" << june << false
            << entry("04-unix-std link -> usr/bin", "lrwxrwxrwx", "7", "2004/03/15 00:00:00");
        // Only the part before the arrow is cut at its last slash: pub/www becomes www, while
        // ../htdocs/x is kept.
        QTest::newRow("listed with its folder: the name's last part, the whole target")
            << "lrwxrwxrwx 1 u g 7 Mar 15 2004 pub/www -> ../htdocs/x" << june << false
            << entry("www -> ../htdocs/x", "lrwxrwxrwx", "7", "2004/03/15 00:00:00");
        QTest::newRow("name with blanks")
            << "-rw-r--r-- 1 u g 12 Jan 2 09:05 my file.txt" << june << false
            << entry("my file.txt", "-rw-r--r--", "12", "2026/01/02 09:05:00");
        // The entry survives with size 0; only the number is given up.
        QTest::newRow("size no 64-bit number holds: unknown")
            << "-rw-r--r-- 1 u g 99999999999999999999 Jan 2 09:05 huge.bin" << june << false
            << entry("huge.bin", "-rw-r--r--", "0", "2026/01/02 09:05:00");
        // This is 2^63 - 1, the largest value a signed 64-bit number holds.
        QTest::newRow("size just below 2^63")
            << "-rw-r--r-- 1 u g 9223372036854775807 Jan 2 09:05 big.bin" << june << false
            << entry("big.bin", "-rw-r--r--", "9223372036854775807", "2026/01/02 09:05:00");
        // Names no local file or cache line can carry give no entry.
        QTest::newRow("name holding a tab")
            << "-rw-r--r-- 1 u g 12 Jan 2 09:05 a\tb.txt" << june << false << QString();
        // Joined from parts because a plain literal would end at the NUL when converted, and the
        // row would then test the harmless name "a".
        QTest::newRow("name holding NUL") << QStringLiteral("-rw-r--r-- 1 u g 12 Jan 2 09:05 a")
                + QChar(0) + QStringLiteral("b.txt")
                                          << june << false << QString();
        // The hex escape ends before the t, so the name holds the single control character 0x01.
        QTest::newRow("DOS line with control characters")
            << "03-15-04  10:30PM              1000000 da\x01ta.bin" << june << false << QString();
        // The date is already complete at 09:05, so 2004 belongs to the name and must not be taken
        // for a year.
        QTest::newRow("name ending in digits")
            << "-rw-r--r-- 1 u g 12 Jan 2 09:05 report 2004" << june << false
            << entry("report 2004", "-rw-r--r--", "12", "2026/01/02 09:05:00");
        QTest::newRow("padded columns and a line end")
            << "-rw-r--r--   1 user     group           5 Feb  3 06:18 a.txt\r\n"
            << june << false << entry("a.txt", "-rw-r--r--", "5", "2026/02/03 06:18:00");
        // With one column fewer the size is still found, so it cannot be picked by counting
        // columns from the left.
        QTest::newRow("no group column")
            << "-rw-r--r-- 1 owner 4096 Mar 15 10:30 file" << june << false
            << entry("file", "-rw-r--r--", "4096", "2026/03/15 10:30:00");
        // Three numbers stand before the month; the one next to it, 4096, is the size, not 500 or
        // 100.
        QTest::newRow("numeric owner and group")
            << "-rw-r--r-- 1 500 100 4096 Mar 15 10:30 f" << june << false
            << entry("f", "-rw-r--r--", "4096", "2026/03/15 10:30:00");
        // 5368709120 is 5 * 2^30, which a 32-bit size would cut short.
        QTest::newRow("over 4 GiB")
            << "-rw-r--r-- 1 u g 5368709120 Mar 15 2004 big.iso" << june << false
            << entry("big.iso", "-rw-r--r--", "5368709120", "2004/03/15 00:00:00");
        // A device shows two numbers in place of a size. The 4 lands in the size field, and the 64
        // stays in front of the date, which then cannot be read and is passed on unchanged.
        QTest::newRow("device: the date text stays as listed")
            << "crw-rw---- 1 root tty 4, 64 Mar 15 10:30 tty0" << june << false
            << entry("tty0", "crw-rw----", "4", "64 Mar 15 10:30");
        QTest::newRow("total") << "total 12" << june << false << QString();
        QTest::newRow("dot") << "drwxr-xr-x 2 u g 4096 Mar 15 10:30 ." << june << false
                             << QString();
        QTest::newRow("dot dot") << "drwxr-xr-x 9 u g 4096 Mar 15 10:30 .." << june << false
                                 << QString();
        QTest::newRow("empty name")
            << "drwxr-xr-x 9 u g 4096 Mar 15 10:30 " << june << false << QString();
        QTest::newRow("empty line") << "\r\n" << june << false << QString();

        // No year: this year unless that is more than a day ahead.
        QTest::newRow("tomorrow is still this year")
            << "-rw-r--r-- 1 u g 1 Jun 21 23:59 f" << june << false
            << entry("f", "-rw-r--r--", "1", "2026/06/21 23:59:00");
        // 22 June 2026 would be two days after today, one more than the allowance, so the year
        // drops to 2025.
        QTest::newRow("two days ahead is last year")
            << "-rw-r--r-- 1 u g 1 Jun 22 00:00 f" << june << false
            << entry("f", "-rw-r--r--", "1", "2025/06/22 00:00:00");
        // 31 December 2027 would lie almost a year ahead of 1 January 2027, so the entry gets
        // 2026.
        QTest::newRow("December seen in January")
            << "-rw-r--r-- 1 u g 1 Dec 31 22:00 f" << QDate(2027, 1, 1) << false
            << entry("f", "-rw-r--r--", "1", "2026/12/31 22:00:00");
        // 2025 has no 29 February, so the year before, 2024, supplies the date.
        QTest::newRow("Feb 29 seen in a common year")
            << "-rw-r--r-- 1 u g 1 Feb 29 10:00 f" << QDate(2025, 1, 10) << false
            << entry("f", "-rw-r--r--", "1", "2024/02/29 10:00:00");

        // DOS: date, time, <DIR> in columns 25-29 or the size ending in 38,
        // the name from column 40.
        QTest::newRow("dos folder") << "03-15-02  10:30AM       <DIR>          docs" << june
                                    << false << entry("docs", "d", "0", "2002/03/15 10:30:00");
        // 01:05PM becomes 13:05. A DOS file has an empty attributes field, where a folder has "d".
        QTest::newRow("dos file, afternoon, blank in the name")
            << "03-15-02  01:05PM                 4096 read me.txt\r\n"
            << june << false << entry("read me.txt", "", "4096", "2002/03/15 13:05:00");
        // 12:00AM is midnight, hour 00 and not 12, and the year 99 is read as 1999.
        QTest::newRow("dos six-digit size")
            << "12-31-99  12:00AM               999999 f" << june << false
            << entry("f", "", "999999", "1999/12/31 00:00:00");
        // The twelve digits fill columns 27 to 38 and so run into the columns of <DIR>; they must
        // still be read as one number.
        QTest::newRow("dos size reaching column 25")
            << "03-15-02  01:05PM         123456789012 disk.img" << june << false
            << entry("disk.img", "", "123456789012", "2002/03/15 13:05:00");
        // The longer year takes two of the blanks, so the size still ends in column 38 and the
        // name still starts in column 40.
        QTest::newRow("dos four-digit year")
            << "03-15-2030  01:05PM               4096 f" << june << false
            << entry("f", "", "4096", "2030/03/15 13:05:00");
        QTest::newRow("dos, empty size column")
            << "03-15-02  01:05PM                      f" << june << false
            << entry("f", "", "0", "2002/03/15 13:05:00");
        QTest::newRow("dos dot") << "03-15-02  10:30AM       <DIR>          ." << june << false
                                 << QString();
        // Day first turns 03-04-02 into 3 April; month first would give 4 March.
        QTest::newRow("dos, day-first locale")
            << "03-04-02  10:30AM       <DIR>          d" << june << true
            << entry("d", "d", "0", "2002/04/03 10:30:00");
        // Month first would need a month 15, so the two numbers are swapped and the line gives 15
        // March.
        QTest::newRow("dos, no such month in the locale's order")
            << "15-03-02  10:30AM       <DIR>          d" << june << false
            << entry("d", "d", "0", "2002/03/15 10:30:00");
    }

    void lines()
    {
        QFETCH(QString, line);
        QFETCH(QDate, today);
        QFETCH(bool, dayFirst);
        QFETCH(QString, expected);
        ListDateContext context;
        context.today = today;
        context.dayBeforeMonth = dayFirst;
        QCOMPARE(getListFileInfo(line, context), expected);
    }

    // Text that is no valid date is expected back unchanged, not as an empty text.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // This row and the next fix the turn of the century for two-digit years: 29 is 2029, 30 is
        // 1930.
        QTest::newRow("two-digit year 29") << "01-02-29"
                                           << "2029/01/02 00:00:00";
        QTest::newRow("two-digit year 30") << "01-02-30"
                                           << "1930/01/02 00:00:00";
        QTest::newRow("iso") << "2004-03-15 10:30:15"
                             << "2004/03/15 10:30:15";
        QTest::newRow("day month year") << "15 Mar 2004"
                                        << "2004/03/15 00:00:00";
        // 12:30 PM stays 12:30; adding twelve hours to it would give an hour 24.
        QTest::newRow("am/pm as a word") << "03-15-02 12:30 PM"
                                         << "2002/03/15 12:30:00";
        QTest::newRow("no such day") << "Feb 30 2004"
                                     << "Feb 30 2004";
        QTest::newRow("not a date") << "yesterday"
                                    << "yesterday";
        QTest::newRow("bad time") << "Mar 15 25:00"
                                  << "Mar 15 25:00";
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(FormatListDate(text, on(2026, 6, 20)), expected);
    }

    // A listed time is the server's, not a local one: a time that the local
    // zone skips (its change to summer time) stays as the server wrote it.
    void datesAskNoTimeZone()
    {
        // A null array means that TZ was not set, which differs from set but empty; the restore
        // below relies on this.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps its own idea of the zone, and tzset makes it read TZ again.
        tzset();
        // On this day Berlin's clocks jump from 02:00 to 03:00, so 02:30 does not exist there as a
        // local time.
        const QString got = FormatListDate(QStringLiteral("Mar 29 2026 02:30"), on(2026, 6, 20));
        const QString day = FormatListDate(QStringLiteral("Mar 29 2026"), on(2026, 6, 20));
        // Put back before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the zone changed for later tests.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
        QCOMPARE(got, QStringLiteral("2026/03/29 02:30:00"));
        QCOMPARE(day, QStringLiteral("2026/03/29 00:00:00"));
    }

    void injectedClock()
    {
        // Covers the call without a context, which takes today from this function. Seen on 1
        // February 2030, 15 March is still ahead, so the year is 2029.
        const ListTodayFunction previous = SetListParserToday([]() { return QDate(2030, 2, 1); });
        const QString got = getListFileInfo(QStringLiteral("-rw-r--r-- 1 u g 1 Mar 15 10:30 f"));
        SetListParserToday(previous);
        QCOMPARE(got, entry("f", "-rw-r--r--", "1", "2029/03/15 10:30:00"));
    }

    void goldenListing()
    {
        // An unreadable input would yield empty output, so it is ruled out before the comparison.
        const QByteArray input = readFile(QStringLiteral("listing.input"));
        QVERIFY(!input.isEmpty());
        QCOMPARE(
            parsePieces({ input }, on(2026, 6, 20)), readFile(QStringLiteral("listing.output")));
    }

    void splitAnywhereParsesTheSame()
    {
        // Every cut, also inside CR LF and inside a UTF-8 sequence.
        const QByteArray input = readFile(QStringLiteral("listing.input"));
        const ListDateContext context = on(2026, 6, 20);
        const QByteArray whole = parsePieces({ input }, context);
        // Runs up to and including the full size, so the first or the second piece is also empty
        // once.
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            const QByteArray got = parsePieces({ input.left(cut), input.mid(cut) }, context);
            if (got != whole)
                QFAIL(qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        // One byte per piece makes every line and every multi-byte character arrive split.
        QList<QByteArray> bytes;
        for (const char c : input)
            bytes << QByteArray(1, c);
        QCOMPARE(parsePieces(bytes, context), whole);
    }

    void assemblerKeepsThePartialLine()
    {
        ListLineAssembler lines;
        QByteArray line;
        lines.append("abc\r\nde");
        QVERIFY(lines.takeLine(line));
        // Only the line feed ends a line and is removed; the carriage return stays for the parser
        // to drop.
        QCOMPARE(line, QByteArray("abc\r"));
        QVERIFY(!lines.takeLine(line));
        QCOMPARE(lines.pending(), QByteArray("de"));
        lines.append("f\n");
        QVERIFY(lines.takeLine(line));
        QCOMPARE(line, QByteArray("def"));
        QVERIFY(!lines.takeLine(line));
        QVERIFY(lines.pending().isEmpty());
    }

    // Lines shorter and far longer than one arrival, arrivals of every size
    // from one byte to many lines: the same lines come out, each once.
    void assemblerAcrossArrivals()
    {
        QList<QByteArray> expected;
        QByteArray listing;
        // The lengths lie on and around 65536 and its double, and include an empty line.
        for (const int length : { 0, 5, 70000, 3, 200000, 65535, 65536, 1, 131072, 12 }) {
            // Each line is filled with its own letter, a to j, so lines that are mixed up or
            // merged show in the comparison.
            QByteArray line(length, 'a' + char(expected.size()));
            expected << line;
            listing += line + '\n';
        }
        listing += "tail";
        // The listing has 532178 bytes, so the pieces range from single bytes to two arrivals for
        // the whole.
        for (const qsizetype piece : { 1, 7, 4096, 65536, 70001, 300000 }) {
            ListLineAssembler lines;
            QList<QByteArray> got;
            QByteArray line;
            // The last piece may be shorter, as mid stops at the end of the array.
            for (qsizetype at = 0; at < listing.size(); at += piece) {
                lines.append(listing.mid(at, piece));
                while (lines.takeLine(line))
                    got << line;
            }
            QCOMPARE(got, expected);
            QCOMPARE(lines.pending(), QByteArray("tail"));
            QCOMPARE(lines.pendingSize(), 4);
        }
    }
};

QTEST_GUILESS_MAIN(tst_ListParser)
#include "tst_listparser.moc"
