// The bounds of pages. Nesting: each page below nests tables deeper than the
// bound in Qt's own reader; after the bound, Qt's reader nests them no deeper
// than it, and the text stays. Layout: pages that held Qt's reader and layout
// for good keep every bound of the document once bounded, show their text
// (with the breaks taken out), and say where they were cut.
#include <QtTest>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "panel/viewers/HtmlBounds.h"
#include "panel/viewers/HtmlDocument.h"
#include "tests/support/LayoutBounds.h"
#include "tests/support/LayoutPages.h"

namespace {

int qtTableDepth(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return TableNesting(doc.rootFrame());
}

QString repeated(const QString& piece, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

} // namespace

class tst_HtmlBounds : public QObject {
    Q_OBJECT
private slots:
    void tablesBounded_data();
    void tablesBounded();
    void elementsBounded();
    void shallowPagesUnchanged();
    void spansInAnOpenQuote();
    void layoutBounded_data();
    void layoutBounded();
    void cutLineStandsAlone_data();
    void cutLineStandsAlone();
};

void tst_HtmlBounds::tablesBounded_data()
{
    QTest::addColumn<QString>("page");
    const int n = 12;
    QTest::newRow("plain") << repeated(QStringLiteral("<table><tr><td>"), n) + "core";
    QTest::newRow("closed") << repeated(QStringLiteral("<table><tr><td>"), n) + "core"
            + repeated(QStringLiteral("</td></tr></table>"), n);
    QTest::newRow("upper case and blanks")
        << repeated(QStringLiteral("< TABLE border=1 ><TR><Td\n>"), n) + "core";
    QTest::newRow("character reference in the name")
        << repeated(QStringLiteral("<tab&#108;e><tr><t&#x64;>"), n) + "core";
    QTest::newRow("quoted name") << repeated(QStringLiteral("<\"table\"><tr><td>"), n) + "core";
    QTest::newRow("closes inside comments")
        << repeated(QStringLiteral("<table><tr><td><!-- </td></tr></table> -->"), n) + "core";
    QTest::newRow("closes inside attribute values")
        << repeated(QStringLiteral("<table title=\"</table>\"><tr><td class='</td>'>"), n) + "core";
    QTest::newRow("cells that make their own tables")
        << repeated(QStringLiteral("<td>a</tr>"), n) + "core";
    QTest::newRow("closes of elements that are not open")
        << repeated(QStringLiteral("<table></b></td><tr></tr ><td></div>"), n) + "core";
    QTest::newRow("a body inside a cell")
        << repeated(QStringLiteral("<table><tr><td><body>"), n) + "core";
    QTest::newRow("cells put above a list")
        << repeated(QStringLiteral("<table><tr><td><dl><div><dt></div>"), n) + "core";
    // Qt's importer never ends a table that stood in another outside its
    // cells: what follows, later tables too, goes into its last cell.
    QTest::newRow("tables ended outside the cells")
        << repeated(QStringLiteral("<td>a</tr><td>b</table>"), n) + "core";
    QTest::newRow("paragraphs that close one outside their table")
        << "<td></tr><p>" + repeated(QStringLiteral("<td/><p>"), n) + "core";
}

void tst_HtmlBounds::tablesBounded()
{
    QFETCH(QString, page);
    QVERIFY2(qtTableDepth(page) > kMaxTableNesting, "the fixture does not nest");
    const QString bounded = BoundHtml(page);
    QVERIFY(qtTableDepth(bounded) <= kMaxTableNesting);
    QTextDocument doc;
    doc.setHtml(bounded);
    QVERIFY(doc.toPlainText().contains(QStringLiteral("core")));
}

void tst_HtmlBounds::elementsBounded()
{
    for (const QString& open : { QStringLiteral("<div>"), QStringLiteral("<b>"),
             QStringLiteral("<ul><li>"), QStringLiteral("<blockquote>") }) {
        const QString bounded = BoundHtml(repeated(open, 20000) + "core");
        QVERIFY(bounded.count(open) <= kMaxElementNesting);
        QVERIFY(bounded.endsWith(QStringLiteral("core")));
    }
}

void tst_HtmlBounds::shallowPagesUnchanged()
{
    const QString page
        = QStringLiteral(
              "<!DOCTYPE html><html><head><title>t</title><meta charset=utf-8><link "
              "rel=stylesheet href=s.css><style>td { color: red }</style></head>"
              "<body><p>One<p>two<br>three<img src=a.png>"
              "<table><tr><td><table><tr><td>inner</td></tr></table></td><td>x</td></tr></table>"
              "<ul><li>a<li>b</ul><!-- <table> -->"
              "<table><tr><td colspan=2 rowspan=\"2\">s</td><td>1</td></tr><tr><td>2</td></tr>"
              "<tr><td>3</td><td>4</td><td>5</td></tr></table><p>")
        + QString(kMaxWordLength, QLatin1Char('w')) + QStringLiteral(" &amp;&nbsp;x</body></html>");
    QCOMPARE(BoundHtml(page), page);
    // A head left open ends where the body begins.
    const QString openHead = QStringLiteral(
        "<html><head><title>t</title><body><p>a<table><tr><td>b</td></tr></table></body>");
    QCOMPARE(BoundHtml(openHead), openHead);
    // Siblings are no nesting: a thousand tables one after another stay.
    const QString siblings
        = repeated(QStringLiteral("<table><tr><td>c</td></tr></table><p>"), 1000);
    QCOMPARE(BoundHtml(siblings), siblings);
    // "<=" in text is no element to nest in.
    const QString comparisons
        = repeated(QStringLiteral("<p>x <= y"), 100) + "<table><tr><td>t</td></tr></table>";
    QCOMPARE(BoundHtml(comparisons), comparisons);
}

void tst_HtmlBounds::layoutBounded_data()
{
    using LayoutPages::lineBreaks;
    using LayoutPages::longWord;
    using LayoutPages::manyRows;
    using LayoutPages::nestedTables;
    using LayoutPages::spanningRows;
    using LayoutPages::words;
    const auto bytes
        = [](const QByteArray& piece, int n) { return LayoutPages::repeated(piece, n); };
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("shown"); // with the breaks taken out
    QTest::addColumn<bool>("cut");
    QTest::newRow("a word of 64 KiB")
        << longWord(64 * 1024) << QString(64 * 1024, QLatin1Char('w')) << false;
    QTest::newRow("a word of character references") << "start" + bytes("&amp;&#120;", 3000) + "end"
                                                    << QStringLiteral("&x").repeated(3000) << false;
    QTest::newRow("a word across inline tags")
        << "<p>start " + bytes("w<b>w</b><i>w</i>", 2000) + " end"
        << QString(6000, QLatin1Char('w')) << false;
    QTest::newRow("a word of surrogate pairs")
        << "start " + bytes("\xf0\x9f\x98\x80", 2000) + " end"
        << QString::fromUtf8(bytes("\xf0\x9f\x98\x80", 2000)) << false;
    QTest::newRow("ten rows spanning 1000")
        << spanningRows(10, 1000) << QStringLiteral("r9") << false;
    QTest::newRow("100 rows spanning 1000")
        << spanningRows(100, 1000) << QStringLiteral("r99") << false;
    QTest::newRow("30 rows spanning 300")
        << spanningRows(30, 300) << QStringLiteral("r29") << false;
    QTest::newRow("spans Qt reads in odd ways") << "start<table>"
            + bytes("<tr><td colspan=\"1000\" rowspan='1000'>a</td><td colspan=&#49;000 "
                    "rowspan=1000/>b</td><td colspan=1000 \"\" rowspan=+1000 >c</td><td "
                    "colspan rowspan=1e3 colspan=0999>d</td></tr>",
                60)
            + "</table>end" << QStringLiteral("d")
                                                << false;
    QTest::newRow("cells that make their own tables")
        << "start" + bytes("<td colspan=500 rowspan=500>c</tr>", 500) + "end" << QStringLiteral("c")
        << true;
    // Qt's importer can make an element without a name into a cell.
    QTest::newRow("elements without a name between cells") << "start<table>"
            + bytes("<tr><td>a</td><><td>b</td><=><td>c</td></tr>", 1400)
            + "</table>end" << QStringLiteral("c") << false;
    // An attribute ending in "=" takes the next word as its value in Qt.
    QTest::newRow("spans after an attribute without a value") << "start<table>"
            + bytes("<tr><td colspan=1000 rowspan=1000 r=>a</td></tr>", 100)
            + "</table>end" << QStringLiteral("a") << false;
    // Qt hides a table in a title, yet closing it moves on the tables around.
    QTest::newRow("cells after a table in a title")
        << "start<table><tr><td><table><tr><title>t<table></tr><tr>" + bytes("<td>a", 600)
            + "</table>end"
        << QStringLiteral("a") << false;
    QTest::newRow("5,000 plain rows") << manyRows(5000) << QStringLiteral("a4999") << false;
    QTest::newRow("tables in the cells of a table") << "start<table>"
            + bytes("<tr><td><table><tr><td>x</td><td>y</td></tr><tr><td>z</td></tr>"
                    "</table></td><td>q</td></tr>",
                2000)
            + "</table>end" << QStringLiteral("z") << false;
    QTest::newRow("a paragraph of 200 KiB")
        << words(200 * 1024) << QStringLiteral("lorem") << false;
    QTest::newRow("20,000 line breaks") << lineBreaks(20000) << QStringLiteral("x") << false;
    QTest::newRow("a long paragraph nested as deep as elements may")
        << bytes("<span>", 100) + words(100 * 1024) << QStringLiteral("lorem") << false;
    QTest::newRow("480 KB of words in six tables")
        << LayoutPages::wordsInTables(6, 480 * 1000) << QStringLiteral("lorem") << true;
    QTest::newRow("2 MiB of words") << words(2 * 1024 * 1024) << QStringLiteral("lorem") << true;
    QTest::newRow("60,000 nested tables") << nestedTables(60000) << QStringLiteral("start") << true;
    QTest::newRow("200,000 plain rows") << manyRows(200000) << QStringLiteral("a100") << true;
    QTest::newRow("empty paragraphs beyond the tags read")
        << bytes("<p>", 50000) << QString() << true;
}

// A cell whose attributes run to the page's end in an open quote: spans put
// after them would be read as part of the quote.
void tst_HtmlBounds::spansInAnOpenQuote()
{
    QTextDocument doc;
    doc.setHtml(BoundHtml(repeated(QStringLiteral("<tr><td>a</td><td>b</td></tr>"), 100)
        + QStringLiteral("<tr><td colspan=10000 rowspan=10000 title=\">i")));
    const QString fault = LayoutBoundFault(&doc);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_HtmlBounds::layoutBounded()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, shown);
    QFETCH(bool, cut);
    QTextDocument doc;
    doc.setHtml(BoundHtml(QString::fromUtf8(page)));
    const QString fault = LayoutBoundFault(&doc);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QString text = doc.toPlainText().trimmed();
    QCOMPARE(text.endsWith(PageCutLine()), cut);
    // Breaks taken out: those of words, and paragraphs broken in a word.
    text.remove(QChar(0x200B));
    QVERIFY(text.remove(QLatin1Char('\n')).contains(shown));
    if (!cut) {
        QVERIFY(text.startsWith(QStringLiteral("start")));
        QVERIFY(text.endsWith(QStringLiteral("end")));
    }
    doc.setTextWidth(500);
    LayOutWhole(&doc);
}

// Wherever the page is cut, the line that says so is the last one shown:
// every element open ends before it. The rest's tags are handed on even in a
// head, which keeps its meta tags.
void tst_HtmlBounds::cutLineStandsAlone_data()
{
    QTest::addColumn<QByteArray>("open");
    QTest::newRow("a title") << QByteArray("<html><head><title>t ");
    QTest::newRow("a style sheet") << QByteArray("<style>p { color: red } ");
    QTest::newRow("a table's cell") << QByteArray("<table><tr><td><b>");
    QTest::newRow("a link") << QByteArray("<p><a href=\"#x\">");
    QTest::newRow("nested lists") << LayoutPages::repeated("<ul><li>", 20);
    QTest::newRow("deep elements") << LayoutPages::repeated("<div><b>", 30);
    QTest::newRow("a flattened table") << LayoutPages::repeated("<table><tr><td>", 10);
}

void tst_HtmlBounds::cutLineStandsAlone()
{
    QFETCH(QByteArray, open);
    for (const QByteArray& rest : { QByteArray(kMaxPageChars, 'x'),
             LayoutPages::repeated("a<i>b</i><meta> ", kMaxPageTags) }) {
        QTextDocument doc;
        doc.setHtml(BoundHtml(QString::fromUtf8(open + rest)));
        QCOMPARE(doc.lastBlock().text(), PageCutLine());
        QVERIFY(doc.lastBlock().isVisible());
    }
}

QTEST_MAIN(tst_HtmlBounds)
#include "tst_htmlbounds.moc"
