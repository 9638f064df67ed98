// The bounds of pages. Nesting: each page below nests tables deeper than the
// bound in Qt's own reader; after the bound, Qt's reader nests them no deeper
// than it, and the text stays. Layout: pages that held Qt's reader and layout
// for good keep every bound of the document once bounded, show their text
// (with the breaks taken out), and say where they were cut. Sizes and style
// sheets: pages that held them for good are shown whole or cut, in a child
// process each that is bounded in time and memory.
#include <QtTest>

#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include "panel/viewers/HtmlBounds.h"
#include "panel/viewers/HtmlDocument.h"
#include "panel/viewers/StyleSheetBounds.h"
#include "platform/files/NativeName.h"
#include "tests/support/LayoutBounds.h"
#include "tests/support/LayoutPages.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PngWriter.h"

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

// A child showing a page is ended past these.
constexpr int kChildSeconds = 120;
constexpr qint64 kChildMemoryMB = 1500;

} // namespace

class tst_HtmlBounds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tablesBounded_data();
    void tablesBounded();
    void elementsBounded();
    void longListsGoOnInListsLikeThem();
    void shallowPagesUnchanged();
    void spansInAnOpenQuote();
    void layoutBounded_data();
    void layoutBounded();
    void cutLineStandsAlone_data();
    void cutLineStandsAlone();
    void styleSheetsKeepWhatFits();
    void pagesShownWithinBounds_data();
    void pagesShownWithinBounds();
    void shownInChild();

private:
    QTemporaryDir m_dir;
};

// The pictures and style sheets the pages below use.
void tst_HtmlBounds::initTestCase()
{
    if (qEnvironmentVariableIsSet("CORVANE_BOUNDS_PAGE"))
        return;
    QVERIFY(m_dir.isValid());
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Picture readers stop at a million rows or fewer.
    PngLayout grey;
    grey.colourType = 0;
    QVERIFY(WritePng(m_dir.filePath(QStringLiteral("tall.png")), QSize(1, 900000), grey,
        [](int, unsigned char* bytes) { bytes[0] = 128; }));
    QVERIFY(write(QStringLiteral("many.css"), LayoutPages::universalSheet(20000)));
    // A chain of sheets, each importing the next, the last the first.
    for (int i = 0; i < 100; ++i) {
        QVERIFY(write(QStringLiteral("c%1.css").arg(i),
            "@import url(c" + QByteArray::number((i + 1) % 100) + ".css);\n"
                + LayoutPages::universalSheet(300)));
    }
}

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

// A list of more items than the bound goes on in new lists of the same
// kind, every item shown; a list around a long one stays one list.
void tst_HtmlBounds::longListsGoOnInListsLikeThem()
{
    const int items = 2 * kMaxListItems + 7;
    QString inner;
    for (int i = 0; i < items; ++i)
        inner += QStringLiteral("<li>i%1").arg(i);
    QTextDocument doc;
    doc.setHtml(BoundHtml(QStringLiteral("<ul><li>first<ol type=a class=k>") + inner
        + QStringLiteral("</ol><li>last</ul><p>after")));
    QList<QTextList*> lists;
    QStringList texts;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        texts << b.text();
        if (b.textList() && !lists.contains(b.textList()))
            lists << b.textList();
    }
    QCOMPARE(texts.size(), items + 3);
    QCOMPARE(texts.first(), QStringLiteral("first"));
    QCOMPARE(texts.at(items), QStringLiteral("i%1").arg(items - 1));
    QCOMPARE(texts.last(), QStringLiteral("after"));
    QCOMPARE(lists.size(), 4); // the outer one and three of the inner
    QCOMPARE(doc.begin().textList(), doc.lastBlock().previous().textList());
    for (qsizetype i = 1; i < lists.size(); ++i) {
        QCOMPARE(lists.at(i)->format().style(), QTextListFormat::ListLowerAlpha);
        QVERIFY(lists.at(i)->count() <= kMaxListItems);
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

// A page's own sheet is handed on as it stands while it fits. Past the
// bound its first rules stay, in their order, and apply; a sheet beyond what
// is left goes with its text.
void tst_HtmlBounds::styleSheetsKeepWhatFits()
{
    const QString sheet = QStringLiteral(
        "<style>/* c */ p { color: red } <!-- b > i, a[title=\"&lt;x&gt;\"] { x: y } --> "
        "@media screen { p { color: blue } } @import url(s.css); .a .b + c ~ d { } "
        "q { content: \"}\" }</style><p class=a>x <b class=b>y</b></p>");
    PageStyles fits;
    QCOMPARE(BoundHtml(sheet, &fits), sheet);
    QVERIFY(!fits.leftOut);

    const QString page = QStringLiteral("<style>b { color: red }\n")
        + QString::fromLatin1(LayoutPages::universalSheet(20000))
        + QStringLiteral("</style><p>start</p><p>")
        + QString::fromLatin1(LayoutPages::repeated("<b>x</b>", 20000)) + QStringLiteral("</p>");
    PageStyles many;
    const QString bounded = BoundHtml(page, &many);
    QVERIFY(many.leftOut);
    QVERIFY(bounded.contains(QStringLiteral("b { color: red }")));
    QVERIFY(bounded.contains(QStringLiteral("\"t10\"")));
    QVERIFY(!bounded.contains(QStringLiteral("\"t19999\"")));
    QTextDocument doc;
    doc.setHtml(bounded);
    QTextCursor bold(doc.findBlockByNumber(1));
    bold.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(bold.charFormat().foreground().color(), QColor(Qt::red));

    const QString sheets = QString::fromLatin1(LayoutPages::manySheets(5000, 15000));
    PageStyles left;
    const QString fewer = BoundHtml(sheets, &left);
    QVERIFY(left.leftOut);
    QVERIFY(fewer.count(QStringLiteral("<style>")) < 5000);
    QVERIFY(fewer.count(QStringLiteral("<style>")) > 0);
    QVERIFY(!fewer.contains(QStringLiteral("<style></style>")));
    doc.setHtml(fewer);
    QVERIFY(!doc.toPlainText().contains(QLatin1Char('q')));
}

// Pages that held the reader or the layout for good: the sizes their
// attributes, style and pictures give, and style sheets of their own, linked
// and imported. Each is shown in a child, 200 and 600 wide.
void tst_HtmlBounds::pagesShownWithinBounds_data()
{
    using namespace LayoutPages;
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("stylesLeftOut");
    QTest::newRow("a picture 8,389,000 high") << pictures(1, "10", "8389000") << false << false;
    QTest::newRow("two pictures 4,500,000 high") << pictures(2, "10", "4500000") << false << false;
    QTest::newRow("5,000 pictures of 2000 x 2000")
        << pictures(5000, "2000", "2000") << true << false;
    QTest::newRow("pictures of inf x nan") << pictures(3, "inf", "nan") << false << false;
    QTest::newRow("pictures inf or 1e300 on one side")
        << QByteArray("<p>start</p><img width=inf><br><img height=1e300><br>x<p>end</p>") << false
        << false;
    QTest::newRow("ten pictures of 1 x 900,000 of their own")
        << "<p>start</p>" + LayoutPages::repeated("<img src=tall.png><br>", 10) + "x<p>end</p>"
        << false << false;
    QTest::newRow("9,000 paragraphs with margins of 1000px")
        << styledParagraphs(9000, "margin-bottom:1000px") << true << false;
    QTest::newRow("10,000 paragraphs in a font of 1000px")
        << styledParagraphs(10000, "font-size:1000px") << true << false;
    QTest::newRow("a line height of 10,000,000px")
        << styledParagraphs(2, "line-height:10000000px") << false << false;
    QTest::newRow("60 paragraphs of a line height of 1,000,000 %")
        << styledParagraphs(60, "line-height:1000000%") << false << false;
    QTest::newRow("a million empty preformatted lines")
        << preformattedLines(1000 * 1000, "") << true << false;
    QTest::newRow("500,000 preformatted lines of a letter")
        << preformattedLines(500 * 1000, "x") << true << false;
    QTest::newRow("a list of 39,000 items")
        << "<p>start</p><ul>" + LayoutPages::repeated("<li>x", 39000) + "</ul><p>end</p>" << false
        << false;
    QTest::newRow("a style sheet's margin of 10,000,000px")
        << styleSheetParagraphs(2, "p {margin-bottom:10000000px}") << false << false;
    QTest::newRow("a table's sizes of 10,000,000") << largeTable("10000000") << false << false;
    QTest::newRow("1 MB of words in a table 1 pixel wide")
        << narrowTable(1000 * 1000) << true << false;
    QTest::newRow("2,000 rules over 30,000 elements") << manyRules(2000, 30000) << true << true;
    QTest::newRow("20,000 rules over 30,000 elements") << manyRules(20000, 30000) << true << true;
    QTest::newRow("A ~ B over 5,000 siblings") << followingSiblings(5000) << false << true;
    QTest::newRow("5,000 style sheets") << manySheets(5000, 15000) << false << true;
    QTest::newRow("a linked sheet of 20,000 rules")
        << linkedSheet("many.css", 19000) << false << true;
    QTest::newRow("100 sheets that import each other")
        << linkedSheet("c0.css", 19000) << false << true;
}

void tst_HtmlBounds::pagesShownWithinBounds()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, cut);
    QFETCH(bool, stylesLeftOut);
    const QString path = m_dir.filePath(QStringLiteral("page.htm"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(page), page.size());
    file.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_BOUNDS_PAGE"), path);
    env.insert(
        QStringLiteral("CORVANE_BOUNDS_CUT"), cut ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QStringLiteral("CORVANE_BOUNDS_STYLES"),
        stylesLeftOut ? QStringLiteral("1") : QStringLiteral("0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("shownInChild") });
    QVERIFY(child.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    qint64 peak = 0;
    while (!child.waitForFinished(100)) {
        peak = qMax(peak, PeakResidentMB(QString::number(child.processId())));
        if (peak > kChildMemoryMB || clock.elapsed() > kChildSeconds * 1000) {
            child.kill();
            child.waitForFinished();
            QFAIL(qPrintable(QStringLiteral("the child took %1 s and %2 MB")
                                 .arg(clock.elapsed() / 1000)
                                 .arg(peak)));
        }
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(
        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    static const QRegularExpression reported(QStringLiteral("peak resident memory (\\d+) MB"));
    const QRegularExpressionMatch m = reported.match(output);
    QVERIFY2(m.hasMatch(), qPrintable(output));
    peak = qMax(peak, m.captured(1).toLongLong());
    QVERIFY2(peak <= kChildMemoryMB, qPrintable(output));
    qInfo("shown in %.1f s, peak resident memory %lld MB", clock.elapsed() / 1000.0, peak);
}

// The child's part of pagesShownWithinBounds(): only with the page named in
// the environment.
void tst_HtmlBounds::shownInChild()
{
    const QString path = qEnvironmentVariable("CORVANE_BOUNDS_PAGE");
    if (path.isEmpty())
        QSKIP("run by pagesShownWithinBounds()");
    const bool cut = qEnvironmentVariableIntValue("CORVANE_BOUNDS_CUT") != 0;
    const bool stylesLeftOut = qEnvironmentVariableIntValue("CORVANE_BOUNDS_STYLES") != 0;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const QUrl base = QUrl::fromEncoded(FileUrlOf(path));
    for (const qreal width : { kMinPageWidth, qreal(600) }) {
        HtmlDocument doc([base](int, const QUrl& name) {
            return ReadLocalPageResource(base, name, 16 * 1024 * 1024);
        });
        doc.setBaseUrl(base);
        doc.setBoundedHtml(html);
        doc.setTextWidth(width);
        const QString fault = ShownPageFault(&doc, cut);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(doc.toPlainText().contains(StylesLeftOutLine()), stylesLeftOut);
    }
    qInfo("peak resident memory %lld MB", PeakResidentMB());
}

QTEST_MAIN(tst_HtmlBounds)
#include "tst_htmlbounds.moc"
