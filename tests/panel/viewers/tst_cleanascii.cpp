// The clean-ASCII conversion, byte for byte.
#include <QtTest>

#include "panel/viewers/CleanAscii.h"

// Checks which bytes CleanAsciiConverter keeps, drops or replaces with line breaks, by feeding it
// input and comparing output(). Qt Test calls convert_data() first, then convert() once per row.
// The other two slots use no table: one checks that splitting the input changes nothing, one the
// stop at the size limit. Each run builds its own converters, so no state passes between tests.
class tst_CleanAscii : public QObject {
    Q_OBJECT
private slots:
    void convert_data();
    void convert();
    void blocksGiveTheSameResult();
    void overLimit();
};

void tst_CleanAscii::convert_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    // The literals are split because a hex escape takes in all hex digits after it: "\x01cd" would
    // be read as one escape. With "abcd" already out, four bytes, the run "fg" gets a break before
    // it.
    QTest::newRow("lone e dropped, fg on a new line") << QByteArray("ab\x01"
                                                                    "cd\x01"
                                                                    "e\x01"
                                                                    "fg")
                                                      << QByteArray("abcd\r\nfg");
    QTest::newRow("no line break while 3 bytes or fewer") << QByteArray("ab\x01"
                                                                        "cd")
                                                          << QByteArray("abcd");
    // The explicit length is needed: without it the array would end at the first zero, after "H".
    QTest::newRow("zero after every character")
        << QByteArray("H\0e\0l\0l\0o\0", 10) << QByteArray("Hello");
    QTest::newRow("CR dropped, LF kept")
        << QByteArray("line one\r\nline two\r\n") << QByteArray("line one\nline two\n");
    QTest::newRow("single printable characters lost")
        << QByteArray("\x01x\x02y\x03z") << QByteArray();
    QTest::newRow("high bytes break runs")
        << QByteArray("abcde\xff\xfeghij") << QByteArray("abcde\r\nghij");
    // A run that starts while the output ends in a line break and at most
    // three bytes drops that tail, the break and the byte before it.
    QTest::newRow("short tail after a break removed")
        << QByteArray("abcdef\nxy\x01\x01\x01\x01\x01\x01pq") << QByteArray("abcde\r\npq");
    QTest::newRow("tail kept right after the file's own line break")
        << QByteArray("abcdef\nx\x01pq") << QByteArray("abcdef\nx\r\npq");
    QTest::newRow("pending byte at the end dropped")
        << QByteArray("abcdef\x01g") << QByteArray("abcdef");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void tst_CleanAscii::convert()
{
    QFETCH(QByteArray, input);
    CleanAsciiConverter c(640000);
    QVERIFY(c.feed(input));
    QTEST(c.output(), "output");
}

// The state carries over from block to block.
void tst_CleanAscii::blocksGiveTheSameResult()
{
    QByteArray input;
    // Ten bytes a round. The zero is added by itself, since appending a literal stops at its
    // terminator.
    for (int i = 0; i < 2000; ++i)
        input += QByteArray("word") + char(i % 7) + char('a' + i % 26) + "\r\n\xff" + char(0);
    CleanAsciiConverter whole(1 << 20);
    whole.feed(input);
    CleanAsciiConverter pieces(1 << 20);
    // Pieces of 7 against rounds of 10 put the cuts at every place in a round. The last piece is a
    // single byte, 20000 being 7 * 2857 + 1, so qMin keeps sliced() in range.
    for (qsizetype at = 0; at < input.size(); at += 7)
        pieces.feed(QByteArrayView(input).sliced(at, qMin<qsizetype>(7, input.size() - at)));
    QCOMPARE(pieces.output(), whole.output());
    // Two empty outputs would also compare equal.
    QVERIFY(!whole.output().isEmpty());
}

void tst_CleanAscii::overLimit()
{
    CleanAsciiConverter c(10);
    QVERIFY(!c.feed(QByteArray(100, 'a')));
    QVERIFY(c.overLimit());
    QCOMPARE(c.output().size(), 11); // stops at the first byte past the limit
    // Once over the limit, further input is refused and the output stays as it was.
    QVERIFY(!c.feed("more"));
    QCOMPARE(c.output().size(), 11);
    QCOMPARE(CleanAsciiOverLimitMessage(QStringLiteral("640000")),
        QStringLiteral("Result length was > 640000 .. The \"Text Box Limit\" can be set in the "
                       "viewer menu."));
}

QTEST_GUILESS_MAIN(tst_CleanAscii)
#include "tst_cleanascii.moc"
