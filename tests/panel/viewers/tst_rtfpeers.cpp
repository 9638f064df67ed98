// The rich-text reader against pandoc: rich text that pandoc writes from
// several inputs must give, in order, the words of the same input as pandoc
// writes it as plain text. (pandoc's own RTF reader is no judge: it drops
// the character after a quote mark written as \u8220.)
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>

#include "panel/viewers/RtfReader.h"

namespace {

QByteArray pandoc(const QStringList& arguments, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral("pandoc"), arguments);
    if (!p.waitForStarted(30000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

QStringList words(const QString& text)
{
    static const QRegularExpression word(
        QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}

} // namespace

class tst_RtfPeers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
            QSKIP("pandoc is not installed (scripts/deps.sh installs it with the test packages)");
    }
    void sameWords_data();
    void sameWords();
};

void tst_RtfPeers::sameWords_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("emphasis") << "markdown"
                              << QByteArray(
                                     "Plain *italic* **bold** `code` and ~~struck~~ words.\n");
    QTest::newRow("lists") << "markdown"
                           << QByteArray("- one\n- two\n    - two a\n    - two b\n\n1. first\n2. "
                                         "second\n");
    QTest::newRow("table") << "markdown"
                           << QByteArray("| Name | Qty | Note |\n|---|--:|---|\n| foo | 1 | "
                                         "first |\n| bar | 22 | *second* |\n");
    QTest::newRow("scripts") << "markdown"
                             << QByteArray("Таблиця — ελληνικά, 日本語のテキスト, café ≤ ≥ "
                                           "“quotes” and 😀 faces\n");
    QTest::newRow("headings and quotes")
        << "markdown" << QByteArray("# Title\n\n## Sub title\n\n> quoted text\n\nParagraph\n");
    QTest::newRow("links") << "markdown"
                           << QByteArray("A [site](http://127.0.0.1/) and <http://127.0.0.1/x>.\n");
    QTest::newRow("code block") << "markdown"
                                << QByteArray(
                                       "```\nline one\n  indented {braces} \\backslash\n```\n");
    QTest::newRow("definitions") << "markdown"
                                 << QByteArray("Term\n:   Its definition\n\nOther\n:   Another\n");
    QTest::newRow("html table")
        << "html"
        << QByteArray("<table><tr><th>h1</th><th>h2</th></tr><tr><td style=\"color:red\">red "
                      "cell</td><td><b>bold</b> cell</td></tr></table><p>after</p>");
    QByteArray many;
    for (int i = 0; i < 2000; ++i)
        many += "Paragraph number " + QByteArray::number(i) + " of many.\n\n";
    QTest::newRow("two thousand paragraphs") << "markdown" << many;
}

void tst_RtfPeers::sameWords()
{
    QFETCH(QString, from);
    QFETCH(QByteArray, input);
    const QByteArray rtf = pandoc({ QStringLiteral("-s"), QStringLiteral("-f"), from,
                                      QStringLiteral("-t"), QStringLiteral("rtf") },
        input);
    QVERIFY(rtf.startsWith("{\\rtf1"));
    const QByteArray plain = pandoc({ QStringLiteral("-f"), from, QStringLiteral("-t"),
                                        QStringLiteral("plain"), QStringLiteral("--wrap=none") },
        input);
    QVERIFY(!plain.isEmpty());
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(doc.ok);
    QString ours;
    for (const RtfRun& run : doc.runs)
        ours += run.text;
    QCOMPARE(words(ours), words(QString::fromUtf8(plain)));
}

QTEST_GUILESS_MAIN(tst_RtfPeers)
#include "tst_rtfpeers.moc"
