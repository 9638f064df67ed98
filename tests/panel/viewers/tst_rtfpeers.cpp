// The rich-text reader against pandoc: rich text that pandoc writes from
// several inputs must give, in order, the words of the same input as pandoc
// writes it as plain text. (pandoc's own RTF reader is no judge: it drops
// the character after a quote mark written as \u8220.) And against
// LibreOffice: the rich text it writes of a document with fields in its
// header, footer and body, and of one with hidden words.
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>

#include "panel/viewers/RtfReader.h"

namespace {

// Feeds input to pandoc on its standard input and hands back what it prints. A start that takes
// more than 30 s, a run of more than 60 s or a non-zero exit code gives an empty array, so callers
// check the result before they compare anything.
QByteArray pandoc(const QStringList& arguments, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral("pandoc"), arguments);
    if (!p.waitForStarted(30000))
        return {};
    p.write(input);
    // pandoc reads its input to the end before it converts, so the channel must be closed or both
    // sides would wait until the timeout. The close takes effect only after the buffered bytes are
    // written, which happens inside waitForFinished since no event loop runs here.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Reduces a text to its runs of word characters, in order. Layout drops out: "foo\t22\n" and a
// drawn table row holding foo and 22 both give foo, 22. Letter case and order still count, spacing
// and punctuation do not.
QStringList words(const QString& text)
{
    // Without the Unicode option \w matches ASCII only; the Cyrillic, Greek and Japanese words of
    // the "scripts" row would then vanish from both sides and the comparison would pass without
    // looking at them.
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
    void sameWords_data();
    void sameWords();
    void libreOfficeFields();
    void libreOfficeHiddenText();
};

// Each row is a pandoc input format and a source text; no expected words are stored, since
// sameWords() gets them from pandoc itself.
void tst_RtfPeers::sameWords_data()
{
    // A skip raised in the data function skips sameWords() as a whole, so a machine without pandoc
    // reports a skip and not a failure for each row.
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        QSKIP("pandoc is not installed (scripts/deps.sh installs it with the test packages)");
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
    // The quotes, the signs and the emoji match no \w, so what counts is that the words beside
    // them stay intact: a reader that lost the character after an opening quote would give "uotes"
    // here.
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
    // Five words a paragraph make 10000 words. The running number makes each paragraph different,
    // so one that is lost, doubled or out of place shows up in the comparison.
    QByteArray many;
    for (int i = 0; i < 2000; ++i)
        many += "Paragraph number " + QByteArray::number(i) + " of many.\n\n";
    QTest::newRow("two thousand paragraphs") << "markdown" << many;
}

void tst_RtfPeers::sameWords()
{
    QFETCH(QString, from);
    QFETCH(QByteArray, input);
    // The -s option asks for a whole document. Without it pandoc writes a fragment with no {\rtf1
    // header, and the next check would fail.
    const QByteArray rtf = pandoc({ QStringLiteral("-s"), QStringLiteral("-f"), from,
                                      QStringLiteral("-t"), QStringLiteral("rtf") },
        input);
    // Also catches the empty array that pandoc() returns on failure, before the reader is blamed
    // for it.
    QVERIFY(rtf.startsWith("{\\rtf1"));
    const QByteArray plain = pandoc({ QStringLiteral("-f"), from, QStringLiteral("-t"),
                                        QStringLiteral("plain"), QStringLiteral("--wrap=none") },
        input);
    QVERIFY(!plain.isEmpty());
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(doc.ok);
    // The runs are joined with nothing between them, because a run ends where the format changes
    // and that may be inside a word. Paragraph and cell ends need no help: the reader puts them
    // into the text as line breaks and tabs.
    QString ours;
    for (const RtfRun& run : doc.runs)
        ours += run.text;
    QCOMPARE(words(ours), words(QString::fromUtf8(plain)));
}

namespace {

// A flat document whose page style has a header with the page count and a
// footer with the page number; the body holds a page number too.
const char kFieldsDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:xsl-formatting-objects:xmlns:xsl-formatting-objects-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm"
   fo:page-height="29.7cm"/><style:header-style/><style:footer-style/></style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p>Header of <text:page-count>9</text:page-count></text:p></style:header>
   <style:footer><text:p>Page <text:page-number text:select-page="current">7</text:page-number>
   </text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p>First body paragraph.</text:p>
  <text:p>On page <text:page-number text:select-page="current">1</text:page-number> here.</text:p>
 </office:text></office:body>
</office:document>
)";

// soffice's conversion of `file` into `format` beside it, with a home and a
// profile of its own in `home`; the converted file's path, empty when it failed.
QString convertWithLibreOffice(const QString& file, const QString& format, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A home and a profile apart from the user's keep the conversion independent of the user's
    // settings and of a soffice that is already running on the usual profile.
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(home + QStringLiteral("/profile")).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"),
            QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"),
            QFileInfo(file).path(), file });
    // A soffice that could not be started ends up here too, as waitForFinished then returns false.
    // After a timeout the process is killed and waited for, so that p is not destroyed while its
    // process still runs.
    if (!p.waitForFinished(240'000)) {
        p.kill();
        p.waitForFinished(10'000);
        qWarning("soffice did not finish: %s", p.readAll().constData());
        return {};
    }
    // soffice names its output after the input with the last suffix replaced: fields.fodt
    // converted to odt gives fields.odt in the same folder. Since format serves as the suffix too,
    // it must be a bare extension such as "rtf", with no filter name behind it.
    const QString out = QFileInfo(file).path() + QLatin1Char('/')
        + QFileInfo(file).completeBaseName() + QLatin1Char('.') + format;
    // A non-zero exit code only causes a warning; whether the output exists decides what is
    // returned.
    if (p.exitCode() != 0 || !QFileInfo::exists(out))
        qWarning("soffice failed: %s", p.readAll().constData());
    return QFileInfo::exists(out) ? out : QString();
}

} // namespace

// LibreOffice writes a header's and a footer's fields as {\field ... {\fldrslt
// 2}} inside {\header} and {\footer}: only the body's field shows.
void tst_RtfPeers::libreOfficeFields()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice is not installed (scripts/deps.sh installs it with the test packages)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString flat = dir.filePath(QStringLiteral("fields.fodt"));
    QFile f(flat);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kFieldsDocument);
    // Closing writes out the buffered bytes; soffice, a separate process, could otherwise read a
    // short document.
    f.close();
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    // The flat document goes to odt first and from there to rtf. Both runs share one home, so the
    // second finds the profile that the first one made.
    const QString odt = convertWithLibreOffice(flat, QStringLiteral("odt"), home);
    QVERIFY(!odt.isEmpty());
    const QString rtfPath = convertWithLibreOffice(odt, QStringLiteral("rtf"), home);
    QVERIFY(!rtfPath.isEmpty());
    QFile rtfFile(rtfPath);
    QVERIFY(rtfFile.open(QIODevice::ReadOnly));
    const QByteArray rtf = rtfFile.readAll();
    // Makes sure the input is worth testing: if LibreOffice wrote no footer or no field result,
    // the expected words below would prove nothing about leaving them out.
    QVERIFY(rtf.contains("{\\footer") && rtf.contains("\\fldrslt"));
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(doc.ok);
    QString ours;
    for (const RtfRun& run : doc.runs)
        ours += run.text;
    // Words from the header would add "Header" and "of", those from the footer a "Page" with a
    // capital. The 1 is the result of the body's own page number field.
    QCOMPARE(words(ours), QStringList({ "First", "body", "paragraph", "On", "page", "1", "here" }));
}

namespace {

// Words in a character style that hides them, and a paragraph after.
const char kHiddenDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="T1" style:family="text"><style:text-properties
   text:display="none"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p>Visible <text:span text:style-name="T1">secret hidden words </text:span>shown.</text:p>
  <text:p>Second paragraph.</text:p>
 </office:text></office:body>
</office:document>
)";

} // namespace

// LibreOffice writes hidden characters as {\loch\v\loch ...}: they are not
// shown, the text around them is.
void tst_RtfPeers::libreOfficeHiddenText()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice is not installed (scripts/deps.sh installs it with the test packages)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString flat = dir.filePath(QStringLiteral("hidden.fodt"));
    QFile f(flat);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kHiddenDocument);
    f.close();
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const QString rtfPath = convertWithLibreOffice(flat, QStringLiteral("rtf"), home);
    QVERIFY(!rtfPath.isEmpty());
    QFile rtfFile(rtfPath);
    QVERIFY(rtfFile.open(QIODevice::ReadOnly));
    const QByteArray rtf = rtfFile.readAll();
    // Looks for \v ended by something other than a small letter or a digit, so that \v0, which
    // turns hiding off, and longer control words such as \viewkind do not count. Latin-1 maps each
    // byte to one character, so no byte can spoil the match.
    QVERIFY2(QRegularExpression(QStringLiteral("\\\\v[^a-z0-9]"))
                 .match(QString::fromLatin1(rtf))
                 .hasMatch(),
        "LibreOffice wrote no \\v");
    // The hidden words are in the rich text in one piece, so their absence below is the reader's
    // doing and not LibreOffice's.
    QVERIFY(rtf.contains("secret hidden words"));
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(doc.ok);
    QString ours;
    for (const RtfRun& run : doc.runs)
        ours += run.text;
    QCOMPARE(words(ours), QStringList({ "Visible", "shown", "Second", "paragraph" }));
    // words() is blind to spacing, so this checks it: the space before the span stays, the one at
    // the end of the hidden words goes with them, and the paragraph end still gives a line break.
    QVERIFY2(ours.contains(QLatin1String("Visible shown.\n")), qPrintable(ours));
}

// A core application without a GUI is enough, as neither the reader nor QProcess needs a display.
// The .moc is included because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(tst_RtfPeers)
#include "tst_rtfpeers.moc"
