// The rich-text reader: what text it shows and how.
#include <QtTest>

#include "panel/viewers/RtfReader.h"

namespace {

// Runs as "text|flags" with b, i, u, the size in half points and the colour.
QStringList describe(const RtfDocument& doc)
{
    // Flags come in a fixed order, so expected strings must keep to it: b, i, u, size, text
    // colour, background. Bold italic at \fs30 reads "bi30".
    QStringList out;
    for (const RtfRun& r : doc.runs) {
        QString f;
        if (r.bold)
            f += QLatin1Char('b');
        if (r.italic)
            f += QLatin1Char('i');
        if (r.underline)
            f += QLatin1Char('u');
        // 24 half points, or 12 pt, is the size that rich text starts with; it is left out so that
        // rows name a size only when it differs.
        if (r.halfPoints != 24)
            f += QString::number(r.halfPoints);
        // An unset colour means the automatic one and adds nothing, which keeps it apart from a
        // black that was asked for, "#000000". The padding to six digits turns 0x80 into
        // "#000080".
        if (r.rgb)
            f += QStringLiteral("#%1").arg(*r.rgb, 6, 16, QLatin1Char('0'));
        if (r.background)
            f += QStringLiteral("bg#%1").arg(*r.background, 6, 16, QLatin1Char('0'));
        out << r.text + QLatin1Char('|') + f;
    }
    return out;
}

} // namespace

class tst_RtfReader : public QObject {
    Q_OBJECT
private slots:
    void runs_data();
    void runs();
    void refused_data();
    void refused();
    void fonts();
    void textLimit_data();
    void textLimit();
};

// Each row is a small document and the runs that describe() must give for it. Text of one format
// makes one run even across a paragraph end, so "Hello\par World" is a single run; the space after
// a control word only ends that word and is not text.
void tst_RtfReader::runs_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("runs");

    QTest::newRow("plain paragraphs")
        << QByteArray("{\\rtf1\\ansi Hello\\par World}") << QStringList { "Hello\nWorld|" };
    QTest::newRow("bold, italic, underline off again")
        << QByteArray("{\\rtf1 a\\b b\\b0 c\\i d\\i0\\ul e\\ulnone f}")
        << QStringList { "a|", "b|b", "c|", "d|i", "e|u", "f|" };
    QTest::newRow("a group keeps its format to itself")
        << QByteArray("{\\rtf1 x{\\b\\fs40 y}z}") << QStringList { "x|", "y|b40", "z|" };
    // The lone semicolon at the start of the table is entry 0, the automatic colour, so \cf1 is
    // red, \cf2 navy and \cf0 goes back to no colour.
    QTest::newRow("colour table") << QByteArray(
        "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
        "\\cf1 red\\cf2 navy\\cf0 auto}")
                                  << QStringList { "red|#ff0000", "navy|#000080", "auto|" };
    QTest::newRow("colour index past the table")
        << QByteArray("{\\rtf1\\cf9 x}") << QStringList { "x|" };
    // No code page is named here, so Windows-1252 applies: byte 0x80 is the euro sign there, while
    // in Latin-1 it would be a control character.
    QTest::newRow("hex characters in Windows-1252")
        << QByteArray("{\\rtf1 caf\\'e9 \\'80}") << QStringList { u"café €|"_qs };
    QTest::newRow("Unicode with its fallback skipped") << QByteArray(
        "{\\rtf1 \\u8364?x\\uc2\\u-3913\\'3f\\'3fy}") << QStringList { u"€x\uF0B7y|"_qs };
    QTest::newRow("escaped braces and backslash")
        << QByteArray("{\\rtf1 \\{a\\}\\\\}") << QStringList { "{a}\\|" };
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}}"
                      "{\\info{\\title T}}{\\*\\generator W;}{\\pict 0a0b}shown}")
        << QStringList { "shown|" };
    QTest::newRow("field result shown, instruction not")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}")
        << QStringList { "link|" };
    QTest::newRow("field results in headers and footers not shown") << QByteArray(
        "{\\rtf1{\\header{\\field{\\*\\fldinst NUMPAGES }{\\fldrslt 9}}}"
        "{\\footer\\pard{\\field{\\*\\fldinst PAGE }{\\fldrslt 2}}\\par}"
        "Body {\\field{\\*\\fldinst PAGE }{\\fldrslt 1}} end}") << QStringList { "Body 1 end|" };
    // The inner field of the instruction is dropped with everything around it, although it has a
    // result of its own, y. The inner field of the result is shown, so b and c both appear.
    QTest::newRow("a field in a field's result shown, in its instruction not") << QByteArray(
        "{\\rtf1 a{\\field{\\*\\fldinst X {\\field{\\*\\fldinst Y}{\\fldrslt y}}}"
        "{\\fldrslt b{\\field{\\*\\fldinst Z}{\\fldrslt c}}}}d}") << QStringList { "abcd|" };
    // Outside a field \fldrslt is an ordinary group and b shows; c is lost only because it sits in
    // an unknown destination marked with \*.
    QTest::newRow("a result outside a field changes nothing")
        << QByteArray("{\\rtf1 a{\\fldrslt b}{\\*\\x{\\fldrslt c}}d}") << QStringList { "abd|" };
    QTest::newRow("plain resets") << QByteArray("{\\rtf1\\b\\i\\fs30 a\\plain b}")
                                  << QStringList { "a|bi30", "b|" };
    // A bare CR LF is dropped, so a and b join. A backslash before the line break makes it a
    // paragraph end, the same as \par.
    QTest::newRow("line breaks in the source are not text")
        << QByteArray("{\\rtf1 a\r\nb\\\nc}") << QStringList { "ab\nc|" };
    // The three bytes counted by \bin3 are two closing braces and an opening one; they are data
    // and must not open or close groups.
    QTest::newRow("binary data skipped")
        << QByteArray("{\\rtf1{\\bin3 {}}x}") << QStringList { "x|" };
    QTest::newRow("no closing brace") << QByteArray("{\\rtf1 open") << QStringList { "open|" };
    QTest::newRow("a cell ends with a tab, a row with a line break")
        << QByteArray("{\\rtf1\\trowd\\cellx1000\\cellx2000\\pard\\intbl foo\\cell bar\\cell\\row"
                      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl 1\\cell 1\\cell\\row}")
        << QStringList { "foo\tbar\t\n1\t1\t\n|" };
    // A \par right before \cell adds nothing, as the cell's tab already ends that paragraph; the
    // \par between b and c stays a line break.
    QTest::newRow("a cell's last paragraph ends with the cell")
        << QByteArray("{\\rtf1\\trowd\\cellx1\\cellx2{\\pard\\intbl a\\par}\\cell"
                      "{\\pard\\intbl b\\par\\pard\\intbl c\\par}\\cell\\row\\pard after\\par}")
        << QStringList { "a\tb\nc\t\nafter\n|" };
    // \nestcell and \nestrow act as \cell and \row do, even though \nestrow stands in a \* group
    // that is otherwise skipped. The \par under \nonesttables adds nothing, so the two line breaks
    // are those of \nestrow and \row.
    QTest::newRow("nested cells and rows, the fallback for old readers not")
        << QByteArray("{\\rtf1 a\\cell{\\pard\\intbl\\itap2 b\\nestcell c\\nestcell"
                      "{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}{\\nonesttables\\par}}\\row}")
        << QStringList { "a\tb\tc\t\n\n|" };
    QTest::newRow("a literal tab is the fallback after \\u")
        << QByteArray("{\\rtf1 \\u8804\t\t8804}") << QStringList { u"\u2264\t8804|"_qs };
    QTest::newRow("\\uc2 skips two, a group end stops the skip")
        << QByteArray("{\\rtf1\\uc2\\u8804 ab c{\\u8805}x\\u8804\\par\\par y}")
        << QStringList { u"\u2264 c\u2265x\u2264y|"_qs };
    QTest::newRow("hex characters in the document's code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'d2\\'e0\\'e1\\'eb\\'e8\\'f6\\'ff}")
        << QStringList { u"\u0422\u0430\u0431\u043B\u0438\u0446\u044F|"_qs };
    QTest::newRow("8-bit text in the document's code page") << QByteArray(
        "{\\rtf1\\ansi\\ansicpg1253 \xE1\xE2}") << QStringList { u"\u03B1\u03B2|"_qs };
    // \'e9 is é in font 0 and й in font 1, whose character set is Cyrillic; \'e1 in the Greek font
    // 2 is α. There are three runs with equal flags because the font splits runs too, though
    // describe() does not print it.
    QTest::newRow("the font's character set before the document's code page") << QByteArray(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\fnil\\fcharset204 Arial Cyr;}{\\f2\\fcharset161 Greek;}}"
        "\\'e9\\f1\\'e9\\f2\\'e1}") << QStringList { u"\u00E9|"_qs, u"\u0439|"_qs, u"\u03B1|"_qs };
    QTest::newRow("double-byte code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}")
        << QStringList { u"\u3042\u3044|"_qs };
    // Bytes 00, 0a, 1b and 7f cannot end a pair. The whole pair becomes one U+FFFD, and the letter
    // after it is kept.
    QTest::newRow("double-byte pairs with control trail bytes")
        << QByteArray("{\\rtf1\\ansicpg932 a\\'81\\'00b\\'82\\'0ac\\'83\\'1bd\\'84\\'7fe}")
        << QStringList { u"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe|"_qs };
    // A pair with no character gives one U+FFFD. A first byte that is still waiting for its second
    // when the group ends gives one as well.
    QTest::newRow("a lead byte at the end, an unmapped pair") << QByteArray(
        "{\\rtf1\\ansicpg932 \\'85\\'40x\\'82}") << QStringList { u"\uFFFDx\uFFFD|"_qs };
    QTest::newRow("control bytes in hex are no text")
        << QByteArray("{\\rtf1 a\\'00b\\'0ac\\'1f\\'e9}") << QStringList { u"abc\u00E9|"_qs };
    QTest::newRow("bullets and quotes")
        << QByteArray("{\\rtf1\\bullet\\tab Item \\ldblquote x\\rdblquote\\emdash}")
        << QStringList { u"\u2022\tItem \u201Cx\u201D\u2014|"_qs };
    // In a font of character set 2, byte b7 is the bullet, not the middle dot of Windows-1252. \f1
    // ends with its group, hence a second run for Item.
    QTest::newRow("the bullet of a symbol font") << QByteArray(
        "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1\\fcharset2 Symbol;}}"
        "{\\listtext\\f1\\'b7\\tab}Item}") << QStringList { u"\u2022\t|"_qs, "Item|" };
    QTest::newRow("highlight from the colour table")
        << QByteArray("{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}{\\highlight1 hi}lo}")
        << QStringList { "hi|bg#ffff00", "lo|" };
    // The length is given because the literal holds zeros; without it the array would stop at the
    // first one. Byte 7f is kept while 00 and 01 are dropped.
    QTest::newRow("control bytes are no text")
        << QByteArray("{\\rtf1 a\0\0\x01\x7f b}", 16) << QStringList { "a\x7f b|" };
    QTest::newRow("hidden text is left out")
        << QByteArray("{\\rtf1\\ansi Visible {\\v hidden words} shown.\\par}")
        << QStringList { "Visible  shown.\n|" };
    QTest::newRow("\\v0 shows again, \\plain too")
        << QByteArray("{\\rtf1 a\\v b\\v0 c\\v d\\plain e}") << QStringList { "ace|" };
    // The hidden \par must not end a line of its own, nor may it take away the break after "one".
    QTest::newRow("a hidden paragraph end joins no lines") << QByteArray(
        "{\\rtf1 one\\par{\\v two\\par}three\\par}") << QStringList { "one\nthree\n|" };
    QTest::newRow("hidden characters of every kind")
        << QByteArray("{\\rtf1{\\v\\u8804?\\'e9\\tab\\bullet x}y}") << QStringList { "y|" };
    // Hiding drops the b but not the tab and line break of \cell and \row, so the columns of the
    // table still line up.
    QTest::newRow("a hidden cell keeps its cell and row ends")
        << QByteArray("{\\rtf1\\trowd\\cellx1\\cellx2\\pard\\intbl a\\cell\\v b\\cell\\row}")
        << QStringList { "a\t\t\n|" };
}

void tst_RtfReader::runs()
{
    QFETCH(QByteArray, rtf);
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY2(doc.ok, qPrintable(doc.error));
    QTEST(describe(doc), "runs");
}

void tst_RtfReader::refused_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("not rich text") << QByteArray("plain text");
    QTest::newRow("empty") << QByteArray();
    // Far more open groups than any real document has: the reader must give up with an error and
    // not run out of stack.
    QTest::newRow("nested too deeply") << "{\\rtf1" + QByteArray(100000, '{');
}

void tst_RtfReader::refused()
{
    QFETCH(QByteArray, rtf);
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(!doc.ok);
    QVERIFY(!doc.error.isEmpty());
}

// Names and families from the font table; \\deff and \\plain pick the default.
void tst_RtfReader::fonts()
{
    // \deff1 comes before the font table, so the default can only be looked up once the table is
    // read. The \panose and \falt groups are no part of the name Courier New. The kinds are 1 for
    // \froman, 2 for \fswiss and 3 for \fmodern; the undefined font 7 gives an empty name and 0,
    // and its text still shows.
    const RtfDocument doc = ReadRtf(QByteArray(
        "{\\rtf1\\deff1{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss "
        "Helvetica;}"
        "{\\f2\\fmodern{\\*\\panose 02070309020205020404}Courier New{\\*\\falt Courier};}}"
        "default \\f0 times \\f2 mono\\plain back\\f7 unknown}"));
    QVERIFY(doc.ok);
    QStringList got;
    for (const RtfRun& r : doc.runs)
        got << QStringLiteral("%1|%2|%3").arg(r.text, r.fontName).arg(int(r.fontKind));
    QCOMPARE(got,
        QStringList({ "default |Helvetica|2", "times |Times New Roman|1", "mono|Courier New|3",
            "back|Helvetica|2", "unknown||0" }));
}

void tst_RtfReader::textLimit_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<bool>("cut");
    QTest::newRow("cut inside a run") << "{\\rtf1 " + QByteArray(100, 'a') + "}" << 10
                                      << QStringList { QString(10, 'a') + '|' } << true;
    // The limit counts characters over the whole text, not per run: two from "ab" leave room for
    // one of "cd".
    QTest::newRow("cut across runs")
        << QByteArray("{\\rtf1 ab{\\b cd}ef}") << 3 << QStringList { "ab|", "c|b" } << true;
    // The line break of \par counts, so the text is four characters long. Reaching the limit is no
    // cut as long as no more text follows.
    QTest::newRow("a text of exactly the limit is whole")
        << QByteArray("{\\rtf1 abc\\par}") << 4 << QStringList { "abc\n|" } << false;
    // A million zero bytes add no character and no run, so they never use up the limit, and the
    // reader goes on to the end.
    QTest::newRow("zeros are no text")
        << "{\\rtf1 " + QByteArray(1 << 20, '\0') << 10 << QStringList {} << false;
}

void tst_RtfReader::textLimit()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, limit);
    QFETCH(bool, cut);
    const RtfDocument doc = ReadRtf(rtf, limit);
    QVERIFY(doc.ok);
    QTEST(describe(doc), "runs");
    QCOMPARE(doc.cut, cut);
    // A cut must stop the reading early, which is what a limit is for on a large document. Without
    // a cut the input is read to its last byte, closing brace included.
    if (cut)
        QVERIFY(doc.bytesRead < rtf.size());
    else
        QCOMPARE(doc.bytesRead, rtf.size());
}

QTEST_GUILESS_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
