// The nesting bound of pages: each page below nests tables deeper than the
// bound in Qt's own reader; after the bound, Qt's reader nests them no deeper
// than it, and the text stays.
#include <QtTest>

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "panel/viewers/HtmlDocument.h"
#include "panel/viewers/HtmlNesting.h"

namespace {

// Feeds made-up pages to BoundHtmlNesting and judges the result in two ways. For tables,
// QTextDocument lays the page out before and after bounding and TableNesting measures its frames,
// so Qt's reading decides and not the spelling of the tags. For other elements and for shallow
// pages only the returned string is looked at. The deep pages repeat one piece and put a marker
// word after the opening tags, which shows whether the text there was kept.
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

class tst_HtmlNesting : public QObject {
    Q_OBJECT
private slots:
    void tablesBounded_data();
    void tablesBounded();
    void elementsBounded();
    void shallowPagesUnchanged();
};

void tst_HtmlNesting::tablesBounded_data()
{
    QTest::addColumn<QString>("page");
    // Must stay above kMaxTableNesting, or every row stops at the first check of tablesBounded.
    const int n = 12;
    QTest::newRow("plain") << repeated(QStringLiteral("<table><tr><td>"), n) + "core";
    QTest::newRow("closed") << repeated(QStringLiteral("<table><tr><td>"), n) + "core"
            + repeated(QStringLiteral("</td></tr></table>"), n);
    QTest::newRow("upper case and blanks")
        << repeated(QStringLiteral("< TABLE border=1 ><TR><Td\n>"), n) + "core";
    // The references stand for l and d, so the decoded names are table and td; comparing the raw
    // letters would miss them.
    QTest::newRow("character reference in the name")
        << repeated(QStringLiteral("<tab&#108;e><tr><t&#x64;>"), n) + "core";
    QTest::newRow("quoted name") << repeated(QStringLiteral("<\"table\"><tr><td>"), n) + "core";
    // Each round's comment closes all that the round opened. A count that took those closes for
    // real would be back at zero after each round and see no nesting.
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
}

void tst_HtmlNesting::tablesBounded()
{
    QFETCH(QString, page);
    // Without this check a row that Qt reads as flat would pass the next one whatever
    // BoundHtmlNesting did.
    QVERIFY2(qtTableDepth(page) > kMaxTableNesting, "the fixture does not nest");
    const QString bounded = BoundHtmlNesting(page);
    QVERIFY(qtTableDepth(bounded) <= kMaxTableNesting);
    QTextDocument doc;
    doc.setHtml(bounded);
    QVERIFY(doc.toPlainText().contains(QStringLiteral("core")));
}

void tst_HtmlNesting::elementsBounded()
{
    for (const QString& open : { QStringLiteral("<div>"), QStringLiteral("<b>"),
             QStringLiteral("<ul><li>"), QStringLiteral("<blockquote>") }) {
        const QString bounded = BoundHtmlNesting(repeated(open, 20000) + "core");
        // Whole pieces are counted, so for the list piece one hit stands for two elements.
        QVERIFY(bounded.count(open) <= kMaxElementNesting);
        QVERIFY(bounded.endsWith(QStringLiteral("core")));
    }
}

void tst_HtmlNesting::shallowPagesUnchanged()
{
    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><head><title>t</title><style>td { color: red }</style></head>"
        "<body><p>One<p>two<br>three<img src=a.png>"
        "<table><tr><td><table><tr><td>inner</td></tr></table></td><td>x</td></tr></table>"
        "<ul><li>a<li>b</ul><!-- <table> --></body></html>");
    // Compared as strings: the unclosed p and li and the unquoted attribute must come back letter
    // for letter.
    QCOMPARE(BoundHtmlNesting(page), page);
    // Siblings are no nesting: a thousand tables one after another stay.
    const QString siblings
        = repeated(QStringLiteral("<table><tr><td>c</td></tr></table><p>"), 1000);
    QCOMPARE(BoundHtmlNesting(siblings), siblings);
    // "<=" in text is no element to nest in.
    const QString comparisons
        = repeated(QStringLiteral("<p>x <= y"), 100) + "<table><tr><td>t</td></tr></table>";
    QCOMPARE(BoundHtmlNesting(comparisons), comparisons);
}

QTEST_MAIN(tst_HtmlNesting)
#include "tst_htmlnesting.moc"
