// Text, byte-buffer, pair-list, number-base and file-time helpers.

#include <QCoreApplication>
#include <QTest>

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/helpers/mFunctionsEx.h"

namespace {

// Capacity, count, position and every pair as "key=value", for one compare.
QString Dump(const PairList& list)
{
    // Columns count from 1, because column 0 holds the list's own bookkeeping, such as the
    // position.
    QStringList pairs;
    for (int k = 1; k <= list.count(); ++k)
        pairs << list.key(k) + QLatin1Char('=') + list.value(k).toString();
    return QStringLiteral("cap %1 n %2 pos %3: %4")
        .arg(list.capacity())
        .arg(list.count())
        .arg(list.position())
        .arg(pairs.join(QLatin1Char(' ')));
}

// Builds k1=10, k2=20 and so on through PairListAdd, so the capacity may have grown past the one
// asked for. No search has run yet, and the position is still 0.
PairList ListOf(int pairs, int capacity = 7)
{
    PairList list(capacity);
    for (int k = 1; k <= pairs; ++k)
        PairListAdd(list, QStringLiteral("k%1").arg(k), k * 10);
    return list;
}

} // namespace

// A slot with a _data partner runs once per row of that partner; the others run once. The expected
// file-time texts hold only under the time zone and locale that main sets.
class tst_mfunctionsex : public QObject {
    Q_OBJECT

private slots:
    void makeValidFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepDrive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("site key") << "site:21/pub" << false << "site_21_pub";
        // With the drive kept, a leading "C:\" saves its own colon and the backslashes of the
        // path. The later colon is still replaced, so "C:\a:b\c" becomes "C:\a_b\c".
        QTest::newRow("drive kept") << "C:\\a:b\\c" << true << "C:\\a_b\\c";
        QTest::newRow("drive not kept") << "C:\\a:b\\c" << false << "C__a_b_c";
        // Asking to keep the drive changes nothing when the text has none: the backslash is then
        // an ordinary forbidden character.
        QTest::newRow("no drive prefix") << "a\\b" << true << "a_b";
        QTest::newRow("too short for a drive") << "x\\" << true << "x_";
        // Each forbidden character becomes one underscore, so the length stays the same: nine
        // underscores, then the untouched "=".
        QTest::newRow("all nine, equals stays") << "\"*/:<>?\\|=" << false << "_________=";
        QTest::newRow("drive keeps only its colon") << "C:\\*?:|" << true << "C:\\____";
        QTest::newRow("empty") << "" << true << "";
    }
    void makeValidFileName()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepDrive);
        QFETCH(QString, expected);
        QCOMPARE(MakeValidFileName(text, keepDrive), expected);
    }

    void bytesToString_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("byte 0 is 0") << QByteArray(260, '\0') << "";
        // The text at bytes 4 to 7 must not be found, because the NUL at byte 0 already ends the
        // string.
        QByteArray lateName(260, '\0');
        lateName.replace(4, 4, "name");
        QTest::newRow("byte 0 is 0, text later") << lateName << "";
        // The explicit length is needed: without it QByteArray would stop at the first NUL and
        // "xyz" would never reach the helper.
        QTest::newRow("cut at first NUL") << QByteArray("abc\0xyz", 7) << "abc";
        QTest::newRow("no NUL: whole buffer") << QByteArray("abcdef") << "abcdef";
        QTest::newRow("UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f\0", 7)
                               << QString::fromUtf8("grüß");
        // A lone 0x80 or 0xE9 is not valid UTF-8, so the buffer is read as Windows-1252, where
        // 0x80 is the euro sign, 0xE9 is é and 0x9F is Ÿ.
        QTest::newRow("not UTF-8: Windows-1252")
            << QByteArray("\x80 caf\xe9 \x9f") << QString::fromUtf8("€ café Ÿ");
        QTest::newRow("empty buffer") << QByteArray() << "";
    }
    void bytesToString()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QString, expected);
        QCOMPARE(BytesToString(buffer), expected);
        QCOMPARE(BytesToString(buffer.constData(), buffer.size()), expected);
    }

    // Archive headers feed these ranges: whatever they claim, reads stay in
    // the buffer (the sanitizer build checks that).
    void bytesToStringAt_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // buffer: \0 n a m e \0 x y z  (9 bytes)
        QTest::newRow("name after a 0 byte 0") << 1 << 6 << "name";
        QTest::newRow("range starting on 0") << 0 << 9 << "";
        QTest::newRow("range without NUL") << 6 << 3 << "xyz";
        QTest::newRow("part of a name") << 2 << 2 << "am";
        QTest::newRow("passes the end") << 6 << 1000 << "xyz";
        // 6 + INT_MAX does not fit in an int, so the range has to be limited by the room left, 9 -
        // 6 = 3 bytes, and not by a computed end.
        QTest::newRow("count overflows") << 6 << INT_MAX << "xyz";
        QTest::newRow("starts past the end") << 9 << 5 << "";
        QTest::newRow("starts far past the end") << INT_MAX << INT_MAX << "";
        QTest::newRow("negative start") << -3 << 5 << "";
        // Bytes -1 to 3 would partly overlap the buffer, yet a negative start gives nothing; it is
        // not moved up to 0.
        QTest::newRow("negative start reaching in") << -1 << 5 << "";
        QTest::newRow("zero count") << 1 << 0 << "";
        QTest::newRow("negative count") << 1 << -4 << "";
    }
    void bytesToStringAt()
    {
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // An exact-size heap copy, so an overread is caught.
        const QByteArray buffer("\0name\0xyz", 9);
        // QByteArray keeps a NUL behind its data, which would hide a read one byte too far; this
        // array ends right after "xyz".
        std::unique_ptr<char[]> exact(new char[9]);
        std::memcpy(exact.get(), buffer.constData(), 9);
        QCOMPARE(BytesToStringAt(exact.get(), 9, start, count), expected);
        QCOMPARE(BytesToStringAt(buffer, start, count), expected);
    }

    void stringToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("longer than buffer") << "abcdef" << 4 << QByteArray("abcd");
        QTest::newRow("shorter: rest zeroed") << "ab" << 4 << QByteArray("ab\0\0", 4);
        // A full buffer carries no NUL. That still reads back, because BytesToString takes the end
        // of the buffer as the end of the text.
        QTest::newRow("exact fit, no terminator") << "abcd" << 4 << QByteArray("abcd");
        QTest::newRow("empty clears") << "" << 3 << QByteArray(3, '\0');
        QTest::newRow("UTF-8 fits") << QString::fromUtf8("aé") << 4 << QByteArray("a\xc3\xa9\0", 4);
        // "aé" takes three bytes. With room for two, é would be split, so it is dropped whole and
        // its place is zeroed.
        QTest::newRow("never half a character")
            << QString::fromUtf8("aé") << 2 << QByteArray("a\0", 2);
        // The emoji needs four bytes and only three are left after "x", so all three become zero.
        QTest::newRow("4-byte character cut")
            << QString::fromUtf8("x😀") << 4 << QByteArray("x\0\0\0", 4);
    }
    void stringToBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(QByteArray, expected);
        QByteArray buffer(size, '\x7f'); // old contents must not survive
        StringToBytes(text, buffer);
        QCOMPARE(buffer, expected);
        // Reading both back confirms that a shortened text is still decoded the same way, with no
        // stray half character.
        QCOMPARE(BytesToString(buffer), BytesToString(expected));
    }

    // Every byte comes back as it was; a character outside the code page
    // is reported.
    void cp1252RoundTrip()
    {
        // Covers the NUL byte and the few byte values to which Windows-1252 assigns no character;
        // these must survive the round trip too.
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        bool ok = false;
        QCOMPARE(EncodeCp1252(DecodeCp1252(all.constData(), all.size()), &ok), all);
        QVERIFY(ok);
        QCOMPARE(DecodeCp1252("\x80", 1), QString(QChar(0x20AC)));
        // The character has no place in the code page, so it turns into "?" and ok becomes false.
        // The text alone could not tell this from a real question mark.
        QCOMPARE(EncodeCp1252(QString::fromUtf8("a\u4E2Db"), &ok), QByteArray("a?b"));
        QVERIFY(!ok);
    }

    // The list grows by half, rounded down, as soon as the pairs would fill the capacity: 7 + 3 =
    // 10, 10 + 5 = 15, 15 + 7 = 22, 22 + 11 = 33. At least one spare column therefore remains
    // after an add.
    void pairListGrowth_data()
    {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("capacity");
        QTest::newRow("6 pairs") << 6 << 7;
        QTest::newRow("7th grows to 10") << 7 << 10;
        QTest::newRow("9 pairs") << 9 << 10;
        QTest::newRow("10th grows to 15") << 10 << 15;
        QTest::newRow("15th grows to 22") << 15 << 22;
        QTest::newRow("22nd grows to 33") << 22 << 33;
    }
    void pairListGrowth()
    {
        QFETCH(int, pairs);
        QFETCH(int, capacity);
        const PairList list = ListOf(pairs);
        QCOMPARE(list.capacity(), capacity);
        QCOMPARE(list.count(), pairs);
        QCOMPARE(list.key(1), QStringLiteral("k1"));
        QCOMPARE(list.value(pairs).toInt(), pairs * 10);
        // Row 0 holds the keys and row 1 the values; the column after the last pair is the spare
        // one.
        QVERIFY(!list.cell(0, pairs + 1).isValid()); // a spare column stays empty
    }

    void pairListFindStartsAtLastHit()
    {
        PairList list = ListOf(7);
        QVariant value;
        QVERIFY(PairListFind(list, QStringLiteral("k3"), value));
        QCOMPARE(list.position(), 3);
        QCOMPARE(value.toInt(), 30);
        // k2 lies before the last hit: found on the wrap-round.
        QVERIFY(PairListFind(list, QStringLiteral("k2"), value));
        QCOMPARE(list.position(), 2);
        QCOMPARE(value.toInt(), 20);
        // Keys match exactly, case counts.
        QVERIFY(!PairListFind(list, QStringLiteral("K2"), value));
        // Duplicates: the first match from the position on.
        PairListAdd(list, QStringLiteral("k1"), 99);
        // The new k1 sits in column 8. The search goes on from position 2 and reaches it before
        // wrapping round to the older k1 in column 1.
        QVERIFY(PairListFind(list, QStringLiteral("k1"), value));
        QCOMPARE(value.toInt(), 99);
        QCOMPARE(list.position(), 8);
    }

    void pairListFindMiss()
    {
        PairList list = ListOf(5);
        // Cell (1,0) is where the position is stored, so this acts like an earlier hit on column
        // 4.
        list.setCell(1, 0, 4);
        QVariant value = QStringLiteral("old");
        QVERIFY(!PairListFind(list, QStringLiteral("absent"), value));
        // A miss leaves the position alone but still overwrites the value, so callers must go by
        // the returned bool and not by the value.
        QCOMPARE(list.position(), 4);
        QCOMPARE(value.toInt(), 40); // the value of the column at the position

        PairList empty(7);
        value = QStringLiteral("old");
        QVERIFY(!PairListFind(empty, QStringLiteral("k1"), value));
        // The position moves from 0 to 1 even though nothing was found. Column 1 is spare, so the
        // value comes back invalid.
        QCOMPARE(empty.position(), 1);
        QVERIFY(!value.isValid());
        // Spare columns are never a hit, not even for an empty key.
        QVERIFY(!PairListFind(empty, QString(), value));
    }

    void pairListRemove()
    {
        PairList list = ListOf(4);
        PairListRemove(list, 2);
        // Removing a pair also takes away its column: the capacity drops from 7 to 6 and the later
        // pairs move down by one.
        QCOMPARE(Dump(list), QStringLiteral("cap 6 n 3 pos 0: k1=10 k3=30 k4=40"));

        // A position at the last column follows it down.
        PairList full = ListOf(6);
        // Column 7 is the last one of this capacity. After the removal it no longer exists, so the
        // position has to become 6.
        full.setCell(1, 0, 7);
        PairListRemove(full, 1);
        QCOMPARE(Dump(full), QStringLiteral("cap 6 n 5 pos 6: k2=20 k3=30 k4=40 k5=50 k6=60"));
        QVariant value;
        // k6 now lies in column 5, before position 6, so this also proves that the wrap-round
        // works after a removal.
        QVERIFY(PairListFind(full, QStringLiteral("k6"), value));
        QCOMPARE(value.toInt(), 60);

        // Out of range: nothing changes.
        PairList same = ListOf(2);
        // Column 0 is bookkeeping and not a pair, and 8 is past the capacity of 7.
        PairListRemove(same, 0);
        PairListRemove(same, 8);
        QCOMPARE(Dump(same), Dump(ListOf(2)));
    }

    // The folder history uses (0,0) as its current index and removes entries
    // beyond it.
    void pairListRemoveAsHistory()
    {
        // Capacity 0 still leaves column 0, so the current index can be stored before there is any
        // entry.
        PairList history(0);
        history.setCell(0, 0, 0);
        history.setCapacity(3);
        for (int k = 1; k <= 3; ++k)
            history.setCell(0, k, QStringLiteral("/f%1").arg(k));
        // The index points at the last column, 3. Removing entry 1 must lower it to 2, so that it
        // still means "/f3".
        history.setCell(0, 0, 3);
        PairListRemove(history, 1);
        QCOMPARE(history.capacity(), 2);
        QCOMPARE(history.cell(0, 0).toInt(), 2);
        QCOMPARE(history.key(1), QStringLiteral("/f2"));
        QCOMPARE(history.key(2), QStringLiteral("/f3"));
        // This cell was never set. Adjusting the index in row 0 must not create a position in row
        // 1 as a side effect.
        QVERIFY(!history.cell(1, 0).isValid());
    }

    void hexPadded_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("255 in 8") << 255 << 8 << "000000FF";
        // A negative number is written as its 32-bit pattern, FFFFFFFF, and then cut to the last
        // four digits.
        QTest::newRow("-1 in 4") << -1 << 4 << "FFFF";
        QTest::newRow("0 in 2") << 0 << 2 << "00";
        // The value is above INT_MAX and so negative as an int; its digits must come out unsigned,
        // without a minus sign.
        QTest::newRow("CRC value") << int(0xCA6598D0) << 8 << "CA6598D0";
        QTest::newRow("cut to last digits") << 0x12345 << 3 << "345";
        QTest::newRow("no digits") << 255 << 0 << "";
    }
    void hexPadded()
    {
        QFETCH(int, value);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        QCOMPARE(HexPadded(value, qint16(digits)), expected);
    }

    void binaryDigits_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("binary");
        // Each hex digit gives exactly four binary digits, leading zeros included: A is 1010 and 1
        // is 0001. Cutting fields at fixed offsets relies on this.
        QTest::newRow("A1") << "A1"
                            << "10100001";
        QTest::newRow("not hex counts 0") << "0g"
                                          << "00000000";
        QTest::newRow("lower case") << "fe"
                                    << "11111110";
        QTest::newRow("empty") << ""
                               << "";
    }
    void binaryDigits()
    {
        QFETCH(QString, hex);
        QFETCH(QString, binary);
        QCOMPARE(HexToBinary(hex), binary);
    }

    void binaryToNumber_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("hex");
        QTest::newRow("101") << "101" << 5 << "&H5";
        QTest::newRow("empty") << "" << 0 << "&H0";
        QTest::newRow("00001111") << "00001111" << 15 << "&HF";
        QTest::newRow("31 digits") << QString(31, QLatin1Char('1')) << INT_MAX << "&H7FFFFFFF";
        // The top digit lands in the sign bit, so 32 ones read as -1 while the hex text shows the
        // same bits unsigned.
        QTest::newRow("32 digits: all bits") << QString(32, QLatin1Char('1')) << -1 << "&HFFFFFFFF";
        QTest::newRow("33 digits: last 32 count")
            << "1" + QString(31, QLatin1Char('0')) + "01" << 1 << "&H1";
        // A character other than 1 keeps its place and counts as 0, so "1x2" is read as 100, which
        // is 4.
        QTest::newRow("other characters are 0") << "1x2" << 4 << "&H4";
    }
    void binaryToNumber()
    {
        QFETCH(QString, binary);
        QFETCH(int, value);
        QFETCH(QString, hex);
        QCOMPARE(BinaryToLong(binary), value);
        QCOMPARE(BinaryToHex(binary), hex);
    }

    // A packed DOS date split the way the archive listings do it.
    void archiveDateFields()
    {
        // Padding to eight digits is what guarantees 32 bits; with a leading zero digit missing,
        // the offsets below would be shifted.
        const QString bits = HexToBinary(HexPadded(0x2EAE8C9A, 8)); // 2003-05-14 17:36:52
        QCOMPARE(bits.size(), 32);
        // The first seven bits are 0010111, which is 23 years after 1980.
        QCOMPARE(BinaryToLong(bits.mid(0, 7)) + 1980, 2003);
        QCOMPARE(BinaryToLong(bits.mid(7, 4)), 5);
        QCOMPARE(BinaryToLong(bits.mid(11, 5)), 14);
        QCOMPARE(BinaryToLong(bits.mid(16, 5)), 17);
        QCOMPARE(BinaryToLong(bits.mid(21, 6)), 36);
        // Five bits cannot hold 59, so seconds are stored halved: 11010 is 26, which stands for
        // 52.
        QCOMPARE(BinaryToLong(bits.mid(27, 5)) * 2, 52);
    }

    // The process runs in Europe/Berlin with the C locale (see main).
    void fileTimeToText_data()
    {
        // A file time counts steps of 100 nanoseconds since the start of 1601 in UTC, so one
        // second is 10000000.
        QTest::addColumn<quint64>("fileTime");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("dateOnly");
        QTest::newRow("zero") << quint64(0) << "(Not Set)"
                              << "(Not Set)";
        // 13:07:09 in UTC is 15:07:09 in Berlin summer time, two hours ahead; the winter row is
        // one hour ahead.
        QTest::newRow("summer afternoon") << quint64(126973912290000000) << "2003-05-14 03:07:09 PM"
                                          << "2003-05-14";
        QTest::newRow("winter midnight") << quint64(126870588000000000) << "2003-01-15 12:00:00 AM"
                                         << "2003-01-15";
        QTest::newRow("summer midnight") << quint64(127015704000000000) << "2003-07-02 12:00:00 AM"
                                         << "2003-07-02";
        QTest::newRow("noon") << quint64(127015272000000000) << "2003-07-01 12:00:00 PM"
                              << "2003-07-01";
        // 9999999 steps are just short of a second and must not round up to 12:00:01.
        QTest::newRow("fraction dropped")
            << quint64(127015272000000000 + 9999999) << "2003-07-01 12:00:00 PM"
            << "2003-07-01";
        QTest::newRow("before the clocks go forward")
            << quint64(134192195990000000) << "2026-03-29 01:59:59 AM"
            << "2026-03-29";
        // One second after the row above. The hour from 2 to 3 does not exist on this day, so the
        // text jumps from 01:59:59 to 03:00:00.
        QTest::newRow("after the clocks go forward")
            << quint64(134192196000000000) << "2026-03-29 03:00:00 AM"
            << "2026-03-29";
        QTest::newRow("last local second of 9999")
            << quint64(2650467707990000000) << "9999-12-31 11:59:59 PM"
            << "9999-12-31";
        // In UTC this is still 23:00 on the last day of 9999. The limit applies to the local year,
        // and past it the text is empty.
        QTest::newRow("local year 10000") << quint64(2650467708000000000) << ""
                                          << "";
        // Does not fit in a signed 64-bit number, so a plain conversion would turn it into a
        // negative time.
        QTest::newRow("largest value") << ~quint64(0) << ""
                                       << "";
    }
    void fileTimeToText()
    {
        QFETCH(quint64, fileTime);
        QFETCH(QString, full);
        QFETCH(QString, dateOnly);
        QCOMPARE(FileTimeToText(fileTime, false), full);
        QCOMPARE(FileTimeToText(fileTime, true), dateOnly);
    }

    void fileTimeRoundTrip()
    {
        const QDateTime utc(QDate(2003, 5, 14), QTime(13, 7, 9), Qt::UTC);
        QCOMPARE(FileTimeFromDateTime(utc), quint64(126973912290000000));
        QCOMPARE(FileTimeToDateTime(126973912290000000), utc);
        QCOMPARE(
            FileTimeFromDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), kFileTimeUnixEpoch);
        // The low half comes first and the high half second; swapped arguments would give a wholly
        // different time.
        QCOMPARE(FileTimeFromHalves(0x9A0B0C0Du, 0x01C3190Fu), quint64(0x01C3190F9A0B0C0Dull));
        // One day before the count begins. The result is unsigned, so an earlier date gives 0 and
        // does not wrap to a huge value.
        QCOMPARE(FileTimeFromDateTime(QDateTime(QDate(1600, 12, 31), QTime(0, 0), Qt::UTC)), 0u);
        // An invalid date also gives 0, which FileTimeToText shows as "(Not Set)".
        QCOMPARE(FileTimeFromDateTime(QDateTime()), 0u);
    }
};

// Written out because the ready-made QTest main would create the application before the
// environment could be set.
int main(int argc, char** argv)
{
    // Fixed zone and locale before anything reads them.
    qputenv("TZ", "Europe/Berlin");
    // LC_ALL overrides the other locale variables, so the AM and PM texts do not depend on the
    // user's settings.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    // Makes the C library take over the new TZ value now.
    tzset();
    QCoreApplication app(argc, argv);
    tst_mfunctionsex test;
    // Returns the number of failed tests, so the exit code is 0 only when nothing failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mfunctionsex.moc"
