// The text viewer's store of many lines, its decoder fed in slices, and the
// reading of the memory left, without a widget.
#include <QRandomGenerator>
#include <QtTest>

#include "panel/viewers/TextLines.h"
#include "panel/viewers/TextViewerRules.h"

namespace {

// Taken from the store itself, so that the sizes in these tests keep falling around its piece
// boundaries if the constant changes.
constexpr qsizetype kPiece = TextLines::kMaxPiece;

// Rows as the store shows them must give the text back, each short enough to
// lay out, none starting inside a surrogate pair; lines shorter than half a
// piece are one row each.
void checkRows(const TextLines& lines, const QString& model)
{
    // Walks the rows from first to last against the plain string model. next holds where the
    // coming row has to start, so a gap or an overlap between rows fails at the row where it
    // appears.
    QCOMPARE(lines.size(), model.size());
    const qint64 rows = lines.rowCount();
    QString joined;
    qint64 next = 0;
    for (qint64 r = 0; r < rows; ++r) {
        const qint64 start = lines.rowStart(r);
        const qint64 length = lines.rowLength(r);
        QCOMPARE(start, next);
        QVERIFY(length <= kPiece);
        QCOMPARE(lines.rowText(r), model.mid(start, length));
        if (start > 0 && start < model.size())
            QVERIFY(!(model[start - 1].isHighSurrogate() && model[start].isLowSurrogate()));
        // rowOf must undo rowStart, for rows cut out of a long line as well as for whole lines.
        QCOMPARE(lines.rowOf(start), r);
        next = start + length;
        // A row's length leaves out its line break, so it is stepped over here: in "ab\ncd" row 0
        // has length 2 and row 1 starts at 3. A row cut from a long line has no break after it,
        // and the next one starts right at its end.
        if (next < model.size() && model[next] == QLatin1Char('\n'))
            ++next;
    }
    QCOMPARE(next, model.size());
    // The position just past the last character belongs to the last row, which is an empty one
    // when the text ends in a line break.
    QCOMPARE(lines.rowOf(model.size()), rows - 1);
    // Only with short lines is the number of rows known beforehand; where longer lines are cut is
    // left to the store.
    bool shortLines = true;
    for (const QStringView line : QStringView(model).split(u'\n'))
        shortLines = shortLines && line.size() < kPiece / 2;
    if (shortLines)
        QCOMPARE(rows, model.count(QLatin1Char('\n')) + 1);
}

QString someText(QRandomGenerator& random, qsizetype size)
{
    // U+2028 is in the alphabet to make sure that it does not start a row: only '\n' does, as
    // checkRows() counts nothing else.
    static const QString alphabet = QStringLiteral("abc XYZ\n\n\xe9\xfc") + QChar(0x2028);
    QString text;
    text.reserve(size);
    // The result may be longer than size, since a last pick can add a pair or a line of nearly two
    // pieces. Callers must take the length from the string.
    while (text.size() < size) {
        // One pick in forty is a surrogate pair and one in forty a long line; the rest add a
        // single character from the alphabet.
        const quint32 pick = random.bounded(40);
        if (pick == 0) // a character outside the basic plane
            text += QString::fromUcs4(U"\U0001F600", 1);
        else if (pick == 1) // now and then a long line
            text += QString(int(random.bounded(int(2 * kPiece))), QLatin1Char('L'));
        else
            text += alphabet[random.bounded(alphabet.size())];
    }
    return text;
}

} // namespace

// The first group of tests holds the store against a QString given the same edits, the second
// feeds the decoder whole and in slices, and the third checks the sums on memory.
class tst_TextLines : public QObject {
    Q_OBJECT
private slots:
    void emptyIsOneRow();
    void shortLinesAreRows();
    void oneVeryLongLine();
    void editsKeepTheText_data();
    void editsKeepTheText();
    void insideASurrogatePair();
    void findLikeQString();
    void findCanBeStopped();
    void clearGivesBackThePieces();

    void decoderFacts_data();
    void decoderFacts();
    void slicesGiveTheWholeText_data();
    void slicesGiveTheWholeText();

    void availableMemory_data();
    void availableMemory();
    void tooLargeSaysHowMuch();
};

void tst_TextLines::emptyIsOneRow()
{
    TextLines lines;
    QCOMPARE(lines.rowCount(), 1);
    QCOMPARE(lines.rowText(0), QString());
    QCOMPARE(lines.rowOf(0), 0);
    // A line break at the end opens one more row, an empty one, so a single line ending in '\n'
    // makes two rows.
    lines.append(u"a\n");
    QCOMPARE(lines.rowCount(), 2);
    QCOMPARE(lines.rowText(1), QString());
}

void tst_TextLines::shortLinesAreRows()
{
    TextLines lines;
    QString model;
    for (int i = 0; i < 20000; ++i) {
        const QString line = QStringLiteral("line %1 of the text\n").arg(i);
        lines.append(line);
        model += line;
    }
    checkRows(lines, model);
    QCOMPARE(lines.rowCount(), 20001);
    QCOMPARE(lines.rowText(12345), QStringLiteral("line 12345 of the text"));
    QCOMPARE(lines.toString(), model);
}

void tst_TextLines::oneVeryLongLine()
{
    TextLines lines;
    // The 17 characters over ten pieces make sure the line does not end on a piece boundary.
    const QString model(10 * kPiece + 17, QLatin1Char('x'));
    // Appended a little at a time, as a load does.
    for (qsizetype at = 0; at < model.size(); at += 1000)
        lines.append(QStringView(model).mid(at, 1000));
    checkRows(lines, model);
    QVERIFY(lines.rowCount() > 1);
}

void tst_TextLines::editsKeepTheText_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : { 1u, 2u, 3u, 4u, 5u, 6u })
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// Makes 300 random edits to the store and to a QString side by side and compares them on the way.
// The seed is the row's name, so a failing sequence can be run again exactly.
void tst_TextLines::editsKeepTheText()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TextLines lines;
    QString model = someText(random, 5 * kPiece);
    lines.append(model);
    checkRows(lines, model);
    for (int step = 0; step < 300; ++step) {
        const quint32 kind = random.bounded(3);
        // snap() moves a position off the middle of a surrogate pair. Both texts need the snapped
        // one: the store snaps by itself, a QString would split the pair. The + 1 lets the end of
        // the text be picked too, as bounded() leaves out its upper bound.
        const qint64 at = lines.snap(random.bounded(int(model.size()) + 1));
        if (kind == 0) {
            // Most insertions are small and stay within a piece; on every tenth step they can span
            // several, which forces pieces to be split.
            const QString text = someText(random, random.bounded(step % 10 == 0 ? 3 * kPiece : 40));
            lines.insert(at, text);
            model.insert(at, text);
        } else if (kind == 1) {
            // The end is cut to the text's size and then snapped back. It cannot fall below at,
            // which is itself snapped; at worst the two are equal and nothing is removed.
            qint64 end = lines.snap(qMin<qint64>(
                model.size(), at + random.bounded(step % 10 == 0 ? 3 * int(kPiece) : 40)));
            lines.remove(at, end - at);
            model.remove(at, end - at);
        } else {
            const QString text = someText(random, random.bounded(200));
            lines.append(text);
            model += text;
        }
        QCOMPARE(lines.size(), model.size());
        // The full walk over the rows is slow, so it is done on every 25th step; the cheap
        // comparisons below run each time.
        if (step % 25 == 0)
            checkRows(lines, model);
        // This start is not snapped, and from + count may lie past the end: reading inside a pair
        // and beyond the text must give what QString::mid gives.
        const qint64 from = random.bounded(int(model.size()) + 1);
        const qint64 count = random.bounded(2 * int(kPiece));
        QCOMPARE(lines.mid(from, count), model.mid(from, count));
        if (from < model.size())
            QCOMPARE(QChar(lines.at(from)), model.at(from));
    }
    checkRows(lines, model);
    QCOMPARE(lines.toString(), model);
    QString pieces;
    lines.forEachPiece([&](QStringView piece) {
        // A piece may hold up to half as much again as kMaxPiece, while a row may not. A failed
        // check only leaves the lambda, and the walk goes on.
        QVERIFY(piece.size() <= kPiece + kPiece / 2);
        pieces += piece;
    });
    QCOMPARE(pieces, model);
}

void tst_TextLines::insideASurrogatePair()
{
    TextLines lines;
    const QString face = QString::fromUcs4(U"\U0001F600", 1);
    lines.append(QStringLiteral("a") + face + QStringLiteral("b"));
    // In the store a is at 0, the pair at 1 and 2, and b at 3. Position 2 is inside the pair and
    // moves back to 1, so the insertion below puts the dash before the face.
    QCOMPARE(lines.snap(2), 1);
    lines.insert(2, u"-");
    QCOMPARE(lines.toString(), QStringLiteral("a-") + face + QStringLiteral("b"));
    // A hard cut of a long line never parts a pair.
    QString model;
    // With nothing but pairs, a cut at any odd position would part one.
    for (int i = 0; i < 3 * kPiece; ++i)
        model += face;
    TextLines wide;
    wide.append(model);
    checkRows(wide, model);
}

void tst_TextLines::findLikeQString()
{
    QRandomGenerator random(7);
    QString model = someText(random, 8 * kPiece);
    // A needle laid across every piece boundary the store may choose.
    for (qsizetype at = kPiece - 3; at < model.size(); at += kPiece / 3)
        model.replace(at, 6, QStringLiteral("NeeDLe"));
    TextLines lines;
    lines.append(model);
    // "needle" matches the planted text only when case is ignored, "\n\n" has to match across
    // rows, and the last one tests the answer for no match.
    for (const QString& needle : { QStringLiteral("NeeDLe"), QStringLiteral("needle"),
             QStringLiteral("\n\n"), QStringLiteral("zzz-nowhere") }) {
        for (const Qt::CaseSensitivity cs : { Qt::CaseSensitive, Qt::CaseInsensitive }) {
            qint64 from = 0;
            for (int n = 0; n < 60; ++n) {
                const qint64 expected = model.indexOf(needle, from, cs);
                QCOMPARE(lines.find(needle, from, cs), expected);
                if (expected < 0)
                    break;
                // Going on one character after the match, not after its end, also finds
                // overlapping ones: three line breaks in a row hold "\n\n" twice.
                from = expected + 1;
            }
        }
    }
}

void tst_TextLines::findCanBeStopped()
{
    TextLines lines;
    const QString block(kPiece / 2, QLatin1Char('a'));
    for (int i = 0; i < 200; ++i) // about 3 M characters, more than one stride
        lines.append(block + QLatin1Char('\n'));
    int asked = 0;
    // The callback is asked between strides and may end the search. It agrees the first time and
    // refuses the second, which gives -2; -1 is kept for a search that ran to the end and found
    // nothing.
    QCOMPARE(lines.find(u"b", 0, Qt::CaseSensitive, [&] { return ++asked < 2; }), -2);
    // Once refused, the search must not ask again.
    QCOMPARE(asked, 2);
    QCOMPARE(lines.find(u"b", 0, Qt::CaseSensitive, [] { return true; }), -1);
}

void tst_TextLines::clearGivesBackThePieces()
{
    TextLines lines;
    lines.append(QString(4 * kPiece, QLatin1Char('q')));
    // The cleared store keeps the one empty row of a new one but holds no pieces.
    lines.clear();
    QVERIFY(lines.isEmpty());
    QCOMPARE(lines.rowCount(), 1);
    int pieces = 0;
    lines.forEachPiece([&](QStringView) { ++pieces; });
    QCOMPARE(pieces, 0);
}

void tst_TextLines::decoderFacts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<bool>("lossless");

    QTest::newRow("utf-8, LF") << QByteArray("gr\xc3\xbc\xc3\x9f\nzwei\n")
                               << QStringLiteral("gr\u00fc\u00df\nzwei\n")
                               << int(TextEncoding::Utf8) << QByteArray("\n") << true;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n")
                           << int(TextEncoding::Utf8) << QByteArray("\r\n") << true;
    QTest::newRow("CR") << QByteArray("a\rb") << QStringLiteral("a\nb") << int(TextEncoding::Utf8)
                        << QByteArray("\r") << true;
    // One ending of each kind: CR LF is the one reported. Since the encoder writes a single kind
    // of ending, the LF could not be restored, so lossless is false.
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc") << QStringLiteral("a\nb\nc")
                           << int(TextEncoding::Utf8) << QByteArray("\r\n") << false;
    // The bytes c3 a9 are good UTF-8 on their own, but the stray e9 after 5000 more characters
    // rules it out for the whole text. So the start is read again too, and é becomes the two
    // characters à and ©.
    QTest::newRow("late bad utf-8 reads all as 1252")
        << QByteArray("caf\xc3\xa9 ").append(QByteArray(5000, 'x')).append("\xe9")
        << (QStringLiteral("caf\u00c3\u00a9 ") + QString(5000, QLatin1Char('x'))
               + QStringLiteral("\u00e9"))
        << int(TextEncoding::Cp1252) << QByteArray("\n") << true;
    // The byte order mark stays in the text as U+FEFF, which is how encoding gives the same bytes
    // back. The literal is in two parts because \xfe would otherwise take the a after it as
    // another hex digit.
    QTest::newRow("utf-16le") << QByteArray("\xff\xfe"
                                            "a\0\r\0\n\0\xac\x20",
        10) << QStringLiteral("\ufeffa\n\u20ac")
                              << int(TextEncoding::Utf16LE) << QByteArray("\r\n") << true;
    // The units d83d and de00 are the surrogate pair of U+1F600, stored with the high byte first.
    QTest::newRow("utf-16be") << QByteArray("\xfe\xff\0a\xd8\x3d\xde\x00", 8)
                              << QStringLiteral("\ufeffa") + QString::fromUcs4(U"\U0001F600", 1)
                              << int(TextEncoding::Utf16BE) << QByteArray("\n") << true;
    // These four bytes start with the UTF-16 mark ff fe, so the longer mark has to be tried first.
    QTest::newRow("utf-32le") << QByteArray("\xff\xfe\0\0"
                                            "b\0\0\0",
        8) << QStringLiteral("\ufeffb")
                              << int(TextEncoding::Utf32LE) << QByteArray("\n") << true;
    // Three bytes cannot be UTF-16 in spite of the mark. As ff is not valid UTF-8 either, the text
    // ends up in Windows-1252, with the mark's bytes shown as ÿ and þ.
    QTest::newRow("odd utf-16 falls back to utf-8") << QByteArray("\xff\xfe"
                                                                  "a",
        3) << QStringLiteral("\u00ff\u00fea") << int(TextEncoding::Cp1252)
                                                    << QByteArray("\n") << true;
    QTest::newRow("zero byte") << QByteArray("a\0b", 3) << QStringLiteral("a\u00fab")
                               << int(TextEncoding::Utf8) << QByteArray("\n") << false;
}

void tst_TextLines::decoderFacts()
{
    QFETCH(QByteArray, bytes);
    const TextFileContent c = DecodeTextFile(bytes);
    QTEST(c.text, "text");
    QTEST(int(c.encoding), "encoding");
    QTEST(c.lineEnding, "ending");
    QTEST(c.lossless, "lossless");
    // Lossless is a promise that encoding gives the very same bytes, so it is tested only where it
    // is made.
    if (c.lossless)
        QCOMPARE(EncodeTextFile(c.text, c.encoding, c.lineEnding), bytes);
}

void tst_TextLines::slicesGiveTheWholeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("cutTail");
    QByteArray utf8;
    QByteArray crlf;
    for (int i = 0; i < 400; ++i) {
        utf8 += "Zeile " + QByteArray::number(i) + " \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\n";
        // Five of the 400 lines, numbers 0, 97, 194, 291 and 388, get a lone CR before their CR
        // LF, which makes the endings mixed.
        crlf += "line " + QByteArray::number(i) + (i % 97 == 0 ? "\r\r\n" : "\r\n");
    }
    QTest::newRow("utf-8") << utf8 << false;
    // Each line ends in a four-byte character and a line break. Dropping three bytes leaves the
    // first two of the four, a tail that is cut and not wrong.
    QTest::newRow("utf-8 cut inside a character") << utf8.left(utf8.size() - 3) << true;
    QTest::newRow("CR LF, some mixed") << crlf << false;
    // Taking the doubled CR out leaves CR LF throughout; in the next row each CR LF becomes CR, so
    // the lone ones no longer stand out.
    QTest::newRow("CR LF, none mixed") << QByteArray(crlf).replace("\r\r", "\r") << false;
    QTest::newRow("CR only") << QByteArray(crlf).replace("\r\n", "\r") << false;
    // The bad byte comes after 400 good lines, so the decoder has given out a lot of UTF-8 text
    // before it has to start over.
    QTest::newRow("bad utf-8 late") << (utf8 + "\x80 end") << false;
    const QString text = QString::fromUtf8(utf8);
    QStringEncoder le(QStringConverter::Utf16LE);
    // The encoder writes no byte order mark unless told to, so the mark is put in front by hand.
    QTest::newRow("utf-16le, CR LF") << QByteArray("\xff\xfe", 2)
            + QByteArray(le(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))))
                                     << false;
    QStringEncoder be(QStringConverter::Utf16BE);
    QTest::newRow("utf-16be") << QByteArray("\xfe\xff", 2) + QByteArray(be(text)) << false;
    QStringEncoder u32(QStringConverter::Utf32LE);
    QTest::newRow("utf-32le") << QByteArray("\xff\xfe\0\0", 4) + QByteArray(u32(text)) << false;
    // Half of a four-byte unit is left at the end.
    QTest::newRow("utf-32le cut")
        << (QByteArray("\xff\xfe\0\0", 4) + QByteArray(u32(text))).chopped(2) << true;
    QTest::newRow("zero bytes") << QByteArray("a\0\0b\r\n\0", 7).repeated(300) << false;
}

// Fed in slices of every size from one byte up, with restarts from the first
// byte when the encoding tried fails, the text and the facts are those of one
// read of all the bytes.
void tst_TextLines::slicesGiveTheWholeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cutTail);
    // The result of one read is the reference, so this test shows only that slices agree with it;
    // decoderFacts() checks the values themselves.
    const TextFileContent whole = DecodeTextFile(bytes, cutTail);
    QRandomGenerator random(11);
    for (int round = 0; round < 24; ++round) {
        TextFileDecoder decoder;
        QString text;
        int restarts = 0;
        qsizetype at = 0;
        while (at < bytes.size()) {
            // Rounds 0 to 7 use fixed slices of 1 to 8 bytes, the next eight random ones of 1 to
            // 8, and the last eight up to 3999. The small ones split characters and CR LF pairs at
            // every place.
            const qsizetype n
                = round < 8 ? round + 1 : qsizetype(random.bounded(1, round < 16 ? 9 : 4000));
            text += decoder.feed(QByteArrayView(bytes).sliced(at, qMin(n, bytes.size() - at)));
            at += n;
            // A failure means that the encoding tried does not fit. What was decoded so far came
            // from that encoding, so it is thrown away and the bytes are fed again from the first.
            if (decoder.failed()) {
                decoder.restart();
                text.clear();
                at = 0;
                // Bounds the restarts, so that a decoder which keeps failing ends the test and
                // does not loop forever.
                QVERIFY(++restarts <= 3);
            }
        }
        // Must come before finish(), which is where an incomplete character at the end is judged.
        decoder.setCutTail(cutTail);
        text += decoder.finish();
        // Such a failure shows only in finish(), after the loop above has ended, so the bytes are
        // fed once more here, in one piece.
        if (decoder.failed()) { // a last character that failed at the end
            decoder.restart();
            text = decoder.feed(bytes);
            text += decoder.finish();
        }
        QVERIFY(!decoder.failed());
        const TextFileContent facts = decoder.facts();
        QCOMPARE(text, whole.text);
        QCOMPARE(int(facts.encoding), int(whole.encoding));
        QCOMPARE(facts.lineEnding, whole.lineEnding);
        QCOMPARE(facts.mixedEndings, whole.mixedEndings);
        QCOMPARE(facts.hadNul, whole.hadNul);
        QCOMPARE(facts.lossless, whole.lossless);
    }
}

void tst_TextLines::availableMemory_data()
{
    using Groups = QList<QPair<QByteArray, QByteArray>>;
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<Groups>("groups");
    QTest::addColumn<qint64>("free");
    const QByteArray meminfo = "MemTotal:       16000000 kB\n"
                               "MemFree:         1000000 kB\n"
                               "MemAvailable:    8000000 kB\n";
    // The kernel gives kB, the result is in bytes. MemAvailable is used and not the smaller
    // MemFree.
    QTest::newRow("meminfo only") << meminfo << Groups {} << qint64(8000000) * 1024;
    // Each group is a pair of limit and usage as text; "max" stands for no limit and leaves the
    // system's figure in force.
    QTest::newRow("groups without limit")
        << meminfo << Groups { { "max\n", "123456\n" }, { "max\n", "99\n" } }
        << qint64(8000000) * 1024;
    // 1073741824 - 73741824 leaves 1000000000 bytes, less than the third group's room and less
    // than MemAvailable, so the smallest of them wins.
    QTest::newRow("the nearest limit counts")
        << meminfo
        << Groups { { "max\n", "1\n" }, { "1073741824\n", "73741824\n" },
               { "4294967296\n", "10\n" } }
        << qint64(1000000000);
    // Usage above the limit gives 0 and no negative number, because -1 means that nothing is
    // known.
    QTest::newRow("over its limit") << meminfo << Groups { { "100\n", "200\n" } } << qint64(0);
    QTest::newRow("nothing known") << QByteArray() << Groups {} << qint64(-1);
    // Without a MemAvailable line the group's 2048 - 1024 is the only figure. The missing line
    // breaks must not matter.
    QTest::newRow("a group alone")
        << QByteArray("MemTotal: 5 kB\n") << Groups { { "2048", "1024" } } << qint64(1024);
}

void tst_TextLines::availableMemory()
{
    using Groups = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(QByteArray, meminfo);
    // The alias is needed because the macro would split the template's type at its comma.
    QFETCH(Groups, groups);
    QTEST(AvailableMemoryFrom(meminfo, groups), "free");
}

void tst_TextLines::tooLargeSaysHowMuch()
{
    // At most three times the file, at least twice (two bytes a character).
    for (const qint64 size : { qint64(0), qint64(1) << 20, qint64(1) << 30, qint64(7) << 30 }) {
        QVERIFY(TextMemoryNeed(size) >= 2 * size);
        // The extra 8 MiB allows for a fixed amount on top, which is what an empty text may still
        // ask for.
        QVERIFY(TextMemoryNeed(size) <= 3 * size + (qint64(8) << 20));
    }
    const QString message = TextTooLargeMessage(qint64(3) << 30, qint64(1) << 30);
    // The message gives sizes in MiB, 3 GiB as 3072, written the way the system's locale writes
    // numbers, so the expected text is built the same way.
    QVERIFY2(message.contains(QLocale::system().toString(3072)), qPrintable(message));
    QVERIFY2(message.contains(QLocale::system().toString(1024)), qPrintable(message));
    QVERIFY(message.contains(QLatin1String("Text Box Limit")));
}

// No application object is made, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_TextLines)
#include "tst_textlines.moc"
