// The rich-text reader: what text it shows and how.
#include <QtTest>

#include "panel/viewers/RtfReader.h"

namespace {

// Runs as "text|flags" with b, i, u, the size in half points and the colour.
QStringList describe(const RtfDocument& doc)
{
    QStringList out;
    for (const RtfRun& r : doc.runs) {
        QString f;
        if (r.bold)
            f += QLatin1Char('b');
        if (r.italic)
            f += QLatin1Char('i');
        if (r.underline)
            f += QLatin1Char('u');
        if (r.halfPoints != 24)
            f += QString::number(r.halfPoints);
        if (r.rgb)
            f += QStringLiteral("#%1").arg(*r.rgb, 6, 16, QLatin1Char('0'));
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
};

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
    QTest::newRow("colour table") << QByteArray(
        "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
        "\\cf1 red\\cf2 navy\\cf0 auto}")
                                  << QStringList { "red|#ff0000", "navy|#000080", "auto|" };
    QTest::newRow("colour index past the table")
        << QByteArray("{\\rtf1\\cf9 x}") << QStringList { "x|" };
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
    QTest::newRow("plain resets") << QByteArray("{\\rtf1\\b\\i\\fs30 a\\plain b}")
                                  << QStringList { "a|bi30", "b|" };
    QTest::newRow("line breaks in the source are not text")
        << QByteArray("{\\rtf1 a\r\nb\\\nc}") << QStringList { "ab\nc|" };
    QTest::newRow("binary data skipped")
        << QByteArray("{\\rtf1{\\bin3 {}}x}") << QStringList { "x|" };
    QTest::newRow("no closing brace") << QByteArray("{\\rtf1 open") << QStringList { "open|" };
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
    QTest::newRow("nested too deeply") << "{\\rtf1" + QByteArray(100000, '{');
}

void tst_RtfReader::refused()
{
    QFETCH(QByteArray, rtf);
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(!doc.ok);
    QVERIFY(!doc.error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
