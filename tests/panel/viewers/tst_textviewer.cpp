// The text viewer on real files: limits, zero bytes, locks, clean view,
// search bar and writing an edit back.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "panel/viewers/TextViewer.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

QByteArray readAll(const QString& path)
{
    return readFileNamed(path);
}

// UTF-8 bytes in another encoding, by iconv.
QByteArray iconvFromUtf8(const QByteArray& bytes, const QString& encoding)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), { "-f", "UTF-8", "-t", encoding });
    if (!iconv.waitForStarted(120'000))
        return {};
    iconv.write(bytes);
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished(120'000) || iconv.exitCode() != 0)
        return {};
    return iconv.readAllStandardOutput();
}

} // namespace

class tst_TextViewer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void limits_data();
    void limits();
    void limitTextWithExponent_data();
    void limitTextWithExponent();
    void zeroBytes();
    void locks_data();
    void locks();
    void wideText_data();
    void wideText();
    void wideTextOverLimit();
    void cleanAscii();
    void cleanAsciiOverLimit();
    void searchNextAndTop();
    void searchBoxKeys();
    void onlyTheCurrentMatchIsMarked();
    void saveBack_data();
    void saveBack();
    void saveBackKeepsPermissions();
    void leavingTheBoxOffersToSave();
    void saveBackWritesTheLoadedFile();
    void saveBackAfterChangeOnDisk_data();
    void saveBackAfterChangeOnDisk();
    void saveBackWithoutRoomKeepsTheFile();
    void saveBackThroughFoldersAndLinks_data();
    void saveBackThroughFoldersAndLinks();

private:
    QString write(const QString& name, const QByteArray& bytes);
    void type(const QString& text, int at);

    TestEnvironment m_env;
    QWidget* m_window = nullptr;
    TextViewer* m_viewer = nullptr;
    RecordingPrompts* m_prompts = nullptr;
};

QString tst_TextViewer::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_env.folder(QStringLiteral("files")) + QLatin1Char('/') + name;
    writeFileNamed(path, bytes);
    return path;
}

void tst_TextViewer::type(const QString& text, int at)
{
    QTextCursor c = m_viewer->rtbViewer->textCursor();
    c.setPosition(at);
    c.insertText(text);
}

void tst_TextViewer::init()
{
    auto prompts = std::make_unique<RecordingPrompts>();
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    m_window = new QWidget;
    m_window->resize(800, 600);
    m_viewer = new TextViewer(m_window);
    m_viewer->setGeometry(0, 0, 800, 600);
    TextViewerLook look;
    look.fore = Qt::black;
    look.altFore = Qt::red;
    m_viewer->setLook(look);
    m_window->show();
}

void tst_TextViewer::cleanup()
{
    delete m_window;
    Prompts::set(nullptr);
}

void tst_TextViewer::limits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("cut");
    QTest::newRow("639,999 bytes: whole and editable") << 639999 << false << 639999 << false;
    QTest::newRow("640,000 bytes: whole but locked") << 640000 << true << 640000 << false;
    QTest::newRow("2,000,000 bytes: limit plus one") << 2000000 << true << 640001 << true;
    QTest::newRow("empty: editable") << 0 << false << 0 << false;
}

void tst_TextViewer::limits()
{
    QFETCH(int, size);
    QFETCH(bool, locked);
    QFETCH(int, shown);
    QFETCH(bool, cut);
    QByteArray bytes(size, 'x');
    for (int i = 79; i < size; i += 80)
        bytes[i] = '\n';
    const QString path = write(QStringLiteral("log.txt"), bytes);
    m_viewer->showTextFile(path, false);
    QCOMPARE(m_viewer->rtbViewer->document()->characterCount() - 1, shown);
    QCOMPARE(m_viewer->locked(), locked);
    QCOMPARE(m_viewer->rtbViewer->palette().color(QPalette::Text),
        locked ? QColor(Qt::red) : QColor(Qt::black));
    QCOMPARE(m_viewer->tag(), path);
    QVERIFY(!m_viewer->isModified());
    QCOMPARE(m_viewer->lblProg[0]->isVisibleTo(m_viewer), !cut);
    QCOMPARE(m_viewer->lblProg[1]->isVisibleTo(m_viewer), cut);
    QCOMPARE(m_viewer->lblProg[2]->isVisibleTo(m_viewer), cut);
    if (cut) {
        // The navy part is where the limit falls: about a third of the bar.
        const double share = double(m_viewer->lblProg[1]->width()) / m_viewer->picSrch->width();
        QVERIFY2(share > 0.28 && share < 0.36, qPrintable(QString::number(share)));
    } else {
        QCOMPARE(m_viewer->lblProg[0]->width(), m_viewer->picSrch->width());
    }
}

void tst_TextViewer::zeroBytes()
{
    const QString path = write(QStringLiteral("bin.dat"), QByteArray("a\0b\0", 4));
    m_viewer->showTextFile(path, false);
    QCOMPARE(m_viewer->rtbViewer->toPlainText(), QString::fromUtf8("aúbú"));
    QVERIFY(m_viewer->locked());
}

void tst_TextViewer::locks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("reason"); // a word of the reason shown above a locked text
    QTest::newRow("UTF-8 with CR LF")
        << QByteArray("caf\xc3\xa9\r\nline\r\n") << false << false << QString();
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9\nx") << false << false << QString();
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xef\xbb\xbfhi\n") << false << false << QString();
    QTest::newRow("mixed line endings")
        << QByteArray("a\r\nb\nc") << false << true << QStringLiteral("more than one way");
    QTest::newRow("lone CR inside LF lines")
        << QByteArray("a\rb\nc\n") << false << true << QStringLiteral("more than one way");
    QTest::newRow("a line separator the box turns into a break")
        << QByteArray("a\xe2\x80\xa8z\n") << false << true << QStringLiteral("give back");
    QTest::newRow("zero bytes") << QByteArray("a\0b", 3) << false << true
                                << QStringLiteral("zero bytes");
    QTest::newRow("read-only file")
        << QByteArray("text") << true << true << QStringLiteral("write-protected");
    QTest::newRow("dot-file is a normal file")
        << QByteArray("x=1\n") << false << false << QString();
}

void tst_TextViewer::locks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readOnly);
    const QString path = write(QString::fromLatin1(QTest::currentDataTag()).startsWith("dot")
            ? QStringLiteral(".profile")
            : QStringLiteral("t.txt"),
        bytes);
    if (readOnly)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    m_viewer->showTextFile(path, false);
    QTEST(m_viewer->locked(), "locked");
    QFETCH(QString, reason);
    QVERIFY2(reason.isEmpty() ? m_viewer->lockReason().isEmpty()
                              : m_viewer->lockReason().contains(reason),
        qPrintable(m_viewer->lockReason()));
    QCOMPARE(m_viewer->lblLocked->isVisibleTo(m_viewer), !reason.isEmpty());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Text with a UTF-16 or UTF-32 byte-order mark, as iconv writes it in both
// byte orders: shown as that text, locked. A mark before bytes that are no
// such text keeps the rule for every other file.
void tst_TextViewer::wideText_data()
{
    QTest::addColumn<QString>("encoding"); // iconv's name, "" for the bytes as given
    QTest::addColumn<QByteArray>("bytes"); // UTF-8 for iconv, else the file
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");
    const QByteArray text = "Gr\xc3\xbc\xc3\x9f"
                            "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\r\nline two\r\n";
    const QString shown = QString::fromUtf8("Grüße 日本 😀\nline two\n");
    const QString utf16 = QStringLiteral("UTF-16 text is shown as text but not edited");
    const QString utf32 = QStringLiteral("UTF-32 text is shown as text but not edited");
    // U+FEFF first: iconv writes it as the mark, in the byte order asked for.
    const QByteArray mark = "\xef\xbb\xbf";
    QTest::newRow("UTF-16, little-endian") << "UTF-16LE" << mark + text << shown << utf16;
    QTest::newRow("UTF-16, big-endian") << "UTF-16BE" << mark + text << shown << utf16;
    QTest::newRow("UTF-32, little-endian") << "UTF-32LE" << mark + text << shown << utf32;
    QTest::newRow("UTF-32, big-endian") << "UTF-32BE" << mark + text << shown << utf32;
    const QByteArray loneSurrogate("\xff\xfe\x00\xd8\x61\x00", 6);
    QTest::newRow("a lone surrogate is no UTF-16")
        << "" << loneSurrogate << QString::fromUtf8("ÿþúØaú") << "zero bytes";
    QTest::newRow("an odd byte is no UTF-16")
        << "" << QByteArray("\xfe\xff\0a\0", 5) << QString::fromUtf8("þÿúaú") << "zero bytes";
    QTest::newRow("past U+10FFFF is no UTF-32") << "" << QByteArray("\xff\xfe\0\0\0\0\xff\0", 8)
                                                << QString::fromUtf8("ÿþúúúúÿú") << "zero bytes";
}

void tst_TextViewer::wideText()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    if (!encoding.isEmpty()) {
        bytes = iconvFromUtf8(bytes, encoding);
        QVERIFY(!bytes.isEmpty());
    }
    const QString path = write(QStringLiteral("wide.txt"), bytes);
    m_viewer->showTextFile(path, false);
    QTEST(m_viewer->rtbViewer->toPlainText().remove(QChar(0xFEFF)), "shown");
    QVERIFY(m_viewer->locked());
    QVERIFY(m_viewer->rtbViewer->isReadOnly());
    QFETCH(QString, reason);
    QVERIFY2(m_viewer->lockReason().contains(reason), qPrintable(m_viewer->lockReason()));
    QCOMPARE(readAll(path), bytes);
}

// Cut at the Text Box Limit inside a surrogate pair: the start shows as text,
// the half character is left out.
void tst_TextViewer::wideTextOverLimit()
{
    QByteArray filler;
    while (filler.size() < (kDefaultTextBoxLimit - 4) / 2)
        filler += QByteArray(79, 'w') + '\n';
    filler.truncate((kDefaultTextBoxLimit - 4) / 2); // the mark, then a high surrogate last
    for (const QString& encoding : { QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16BE") }) {
        const QByteArray bytes
            = iconvFromUtf8("\xef\xbb\xbf" + filler + "\xf0\x9f\x98\x80 tail\n", encoding);
        QCOMPARE(bytes.size(), kDefaultTextBoxLimit + 14);
        m_viewer->showTextFile(write(QStringLiteral("long.txt"), bytes), false);
        QCOMPARE(
            m_viewer->rtbViewer->toPlainText().remove(QChar(0xFEFF)), QString::fromLatin1(filler));
        QVERIFY2(
            m_viewer->lockReason().contains("only the start"), qPrintable(m_viewer->lockReason()));
    }
}

void tst_TextViewer::cleanAscii()
{
    // Zero bytes join runs; other control bytes start a new line.
    const QString path = write(QStringLiteral("prog.bin"),
        QByteArray("\x7f"
                   "ELF\x02\x01\x01")
            + QByteArray(9, '\0') + "hello world\x01\x02\x03usage: prog\n");
    m_viewer->showTextFile(path, true);
    QCOMPARE(m_viewer->rtbViewer->toPlainText(), QStringLiteral("ELFhello world\nusage: prog\n"));
    QVERIFY(m_viewer->locked());
    QVERIFY(m_viewer->txtSrch->isVisibleTo(m_viewer)); // shown again after the run
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
}

void tst_TextViewer::cleanAsciiOverLimit()
{
    TextViewerLook look = m_viewer->look();
    look.limitText = QStringLiteral("100");
    m_viewer->setLook(look);
    const QString path = write(QStringLiteral("big.txt"), QByteArray(50000, 'w'));
    m_viewer->showTextFile(path, true);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.first().text,
        QStringLiteral("Result length was > 100 .. The \"Text Box Limit\" can be set in the viewer "
                       "menu."));
    QCOMPARE(m_viewer->rtbViewer->toPlainText().size(), 101);
}

void tst_TextViewer::searchNextAndTop()
{
    const QString path = write(QStringLiteral("s.txt"), "Abc abc ABC");
    m_viewer->showTextFile(path, false);
    QTextEdit* box = m_viewer->rtbViewer;
    m_viewer->txtSrch->blockSignals(true);
    m_viewer->txtSrch->setText(QStringLiteral("abc"));
    m_viewer->txtSrch->blockSignals(false);

    // Case is ignored; each "Next" starts after the caret, which stays at the match.
    m_viewer->cmdSrch_Click(0);
    QCOMPARE(box->textCursor().position(), 4);
    m_viewer->cmdSrch_Click(0);
    QCOMPARE(box->textCursor().position(), 8);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 0);
    // Past the last match: a beep and back to the start.
    m_viewer->cmdSrch_Click(0);
    QCOMPARE(box->textCursor().position(), 0);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 1);
    // "Top" always beeps.
    m_viewer->cmdSrch_Click(0);
    m_viewer->cmdSrch_Click(1);
    QCOMPARE(box->textCursor().position(), 0);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 2);
    // An empty search box beeps.
    m_viewer->txtSrch->clear();
    m_viewer->cmdSrch_Click(0);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 3);
    // Colouring matches is no edit.
    QVERIFY(!m_viewer->isModified());
}

void tst_TextViewer::searchBoxKeys()
{
    const QString path = write(QStringLiteral("k.txt"), "one two three two");
    m_viewer->showTextFile(path, false);
    // A window-wide Ctrl+A must not take the key from the search box.
    auto* windowSelectAll = new QAction(m_window);
    windowSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    int windowHits = 0;
    QObject scope; // the action outlives the count it writes
    connect(windowSelectAll, &QAction::triggered, &scope, [&] { ++windowHits; });
    m_window->addAction(windowSelectAll);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_viewer->txtSrch->setFocus();

    // Typing searches as it goes, from the caret; capitals type normally.
    QTest::keyClicks(m_viewer->txtSrch, QStringLiteral("tWo"));
    QCOMPARE(m_viewer->txtSrch->text(), QStringLiteral("tWo"));
    QCOMPARE(m_viewer->rtbViewer->textCursor().selectedText(), QStringLiteral("two"));
    QCOMPARE(m_viewer->rtbViewer->textCursor().selectionStart(), 4);
    // Enter is "Next".
    QTest::keyClick(m_viewer->txtSrch, Qt::Key_Return);
    QCOMPARE(m_viewer->rtbViewer->textCursor().position(), 14);
    QTest::keyClick(m_viewer->txtSrch, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_viewer->txtSrch->selectedText(), QStringLiteral("tWo"));
    QCOMPARE(windowHits, 0);
}

void tst_TextViewer::saveBack_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("name");
    const QString plain = QStringLiteral("edit.txt");
    QTest::newRow("No leaves the file as it was")
        << QByteArray("line one\r\nline two\r\n") << QMessageBox::No
        << QByteArray("line one\r\nline two\r\n") << plain;
    QTest::newRow("Yes writes the edit with CR LF")
        << QByteArray("line one\r\nline two\r\n") << QMessageBox::Yes
        << QByteArray("new\r\nline one\r\nline two\r\n") << plain;
    QTest::newRow("Yes keeps Windows-1252")
        << QByteArray("caf\xe9\n") << QMessageBox::Yes << QByteArray("new\ncaf\xe9\n") << plain;
    QTest::newRow("Yes keeps UTF-8 and its mark")
        << QByteArray("\xef\xbb\xbf\xc3\xa9t\xc3\xa9") << QMessageBox::Yes
        << QByteArray("\xef\xbb\xbfnew\n\xc3\xa9t\xc3\xa9") << plain;
    QTest::newRow("Yes writes a non-UTF-8 name's own file")
        << QByteArray("old\n") << QMessageBox::Yes << QByteArray("new\nold\n")
        << DecodeFileName("\xe9"
                          "dit.txt");
}

void tst_TextViewer::saveBack()
{
    QFETCH(QByteArray, original);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, name);
    const QString path = write(name, original);
    // Qt's file classes would reach this other name.
    const QString decoy = QString(path).replace(QChar(0xDCE9), QChar(0xFFFD));
    if (decoy != path)
        QVERIFY(writeFile(decoy, "decoy"));
    m_viewer->showTextFile(path, false);
    QVERIFY(!m_viewer->locked());
    const bool bom = original.startsWith("\xef\xbb\xbf");
    type(QStringLiteral("new\n"), bom ? 1 : 0);
    QVERIFY(m_viewer->isModified());
    m_prompts->buttonAnswers << answer;
    m_viewer->saveBack();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Save File?"));
    QCOMPARE(m_prompts->asked.first().text, DisplayFileName(path));
    QTEST(readAll(path), "after");
    if (decoy != path)
        QCOMPARE(readFile(decoy), QByteArray("decoy"));
    QVERIFY(!m_viewer->isModified());
    // Nothing more is asked once the change flag is cleared.
    m_viewer->saveBack();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
}

void tst_TextViewer::saveBackKeepsPermissions()
{
    const QString path = write(QStringLiteral("perm.txt"), "abc\n");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    m_viewer->showTextFile(path, false);
    type(QStringLiteral("x"), 0);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(readAll(path), QByteArray("xabc\n"));
    // Owner, group and others; the "user" bits only repeat the owner's.
    QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077), perms);
}

void tst_TextViewer::leavingTheBoxOffersToSave()
{
    auto* other = new QLineEdit(m_window);
    other->setGeometry(0, 0, 10, 10);
    other->show();
    const QString path = write(QStringLiteral("leave.txt"), "abc\n");
    m_viewer->showTextFile(path, false);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_viewer->rtbViewer->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(m_viewer->rtbViewer, QStringLiteral("z"));
    QVERIFY(m_viewer->isModified());
    m_prompts->buttonAnswers << QMessageBox::No;
    other->setFocus(Qt::MouseFocusReason);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(readAll(path), QByteArray("abc\n"));
    QVERIFY(!m_viewer->isModified());
}

void tst_TextViewer::limitTextWithExponent_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("shown");
    QTest::newRow("1e6 holds a small file whole") << "1e6" << 5000 << false << 5000;
    QTest::newRow("1e6 cuts a larger one") << "1e6" << 1200000 << true << 1000001;
    QTest::newRow("blanks around the number") << " 40000 " << 39999 << false << 39999;
}

void tst_TextViewer::limitTextWithExponent()
{
    QFETCH(QString, limit);
    QFETCH(int, size);
    TextViewerLook look = m_viewer->look();
    look.limitText = limit;
    m_viewer->setLook(look);
    const QString path = write(QStringLiteral("n.txt"), QByteArray(size, 'n'));
    m_viewer->showTextFile(path, false);
    QTEST(m_viewer->locked(), "locked");
    QTEST(m_viewer->rtbViewer->document()->characterCount() - 1, "shown");
}

void tst_TextViewer::onlyTheCurrentMatchIsMarked()
{
    const QString path
        = write(QStringLiteral("hex.txt"), "0000 00001 000010 0000100 00001000 x 00001000 end\n");
    m_viewer->showTextFile(path, false);
    m_viewer->txtSrch->setFocus();
    // Typed one character at a time, each partial match is found in turn.
    QTest::keyClicks(m_viewer->txtSrch, QStringLiteral("00001000"));
    QTest::keyClick(m_viewer->txtSrch, Qt::Key_Return);
    QCOMPARE(m_viewer->rtbViewer->textCursor().position(), 37);
    const QList<QTextEdit::ExtraSelection> marks = m_viewer->rtbViewer->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().cursor.selectionStart(), 37);
    QCOMPARE(marks.first().cursor.selectedText(), QStringLiteral("00001000"));
    // No character of the text itself was coloured.
    for (QTextBlock b = m_viewer->rtbViewer->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
    }
    QVERIFY(!m_viewer->isModified());
}

// Edited through one name, read through another: the file itself is written.
void tst_TextViewer::saveBackWritesTheLoadedFile()
{
    const QString path = write(QStringLiteral("linked.txt"), "old\n");
    const QString other = m_env.folder(QStringLiteral("files")) + QStringLiteral("/other-name");
    QCOMPARE(::link(path.toUtf8().constData(), other.toUtf8().constData()), 0);
    QCOMPARE(::chmod(path.toUtf8().constData(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(path.toUtf8().constData(), 1234, 1234), 0);
    struct stat before { };
    QCOMPARE(::stat(path.toUtf8().constData(), &before), 0);

    m_viewer->showTextFile(path, false);
    QVERIFY(!m_viewer->locked());
    type(QStringLiteral("new "), 0);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1); // no failure
    QCOMPARE(readAll(other), QByteArray("new old\n"));
    struct stat after { };
    QCOMPARE(::stat(path.toUtf8().constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(2));
    QCOMPARE(after.st_mode & 07777, mode_t(0604));
    if (root) {
        QCOMPARE(after.st_uid, uid_t(1234));
        QCOMPARE(after.st_gid, gid_t(1234));
    }
    // The copy made first is gone once the file holds the text.
    QCOMPARE(QDir(m_env.folder(QStringLiteral("files")))
                 .entryList({ QStringLiteral("linked.txt*") }, QDir::Files | QDir::Hidden),
        QStringList({ "linked.txt" }));

    // A second edit saves without asking about a change: the file is as saved.
    type(QStringLiteral("again "), 0);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 2);
    QCOMPARE(readAll(path), QByteArray("again new old\n"));
}

void tst_TextViewer::saveBackAfterChangeOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("overwrite"); // the answer to the second question, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("after"); // at the path, or in the outside file for "link"
    QTest::addColumn<bool>("kept"); // the edit is in a copy the message names
    QTest::newRow("appended, kept")
        << "append" << false << true << QByteArray("one\nother\n") << true;
    QTest::newRow("appended, overwritten")
        << "append" << true << true << QByteArray("edit one\n") << false;
    QTest::newRow("renamed over, kept")
        << "rename" << false << true << QByteArray("their version\n") << true;
    QTest::newRow("replaced by a link outside")
        << "link" << true << false << QByteArray("outside\n") << true;
    QTest::newRow("replaced by a FIFO") << "fifo" << true << false << QByteArray() << true;
}

void tst_TextViewer::saveBackAfterChangeOnDisk()
{
    QFETCH(QString, change);
    QFETCH(bool, overwrite);
    QFETCH(bool, asked);
    QFETCH(QByteArray, after);
    QFETCH(bool, kept);
    // Each row gets its own file: an earlier row may have left a link or a FIFO.
    const QString path = write(QStringLiteral("shared-%1.txt").arg(change), "one\n");
    const QString outside = m_env.folder(QStringLiteral("outside")) + QStringLiteral("/secret");
    QVERIFY(writeFile(outside, "outside\n"));
    m_viewer->showTextFile(path, false);
    type(QStringLiteral("edit "), 0);

    const QByteArray native = path.toUtf8();
    if (change == "append") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("other\n");
    } else if (change == "rename") {
        const QString theirs = path + QStringLiteral(".new");
        QVERIFY(writeFile(theirs, "their version\n"));
        QCOMPARE(::rename(theirs.toUtf8().constData(), native.constData()), 0);
    } else if (change == "link") {
        QCOMPARE(::unlink(native.constData()), 0);
        QCOMPARE(::symlink(outside.toUtf8().constData(), native.constData()), 0);
    } else if (change == "fifo") {
        QCOMPARE(::unlink(native.constData()), 0);
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    }
    m_prompts->buttonAnswers << QMessageBox::Yes
                             << (overwrite ? QMessageBox::Yes : QMessageBox::No);
    m_viewer->saveBack(); // a FIFO without a reader must not hold it
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Save File?"));
    QCOMPARE(m_prompts->asked.size() > 1 && m_prompts->asked.at(1).text.contains("changed on disk"),
        asked);
    if (change == "link") {
        QCOMPARE(readFile(outside), after);
        QVERIFY(QFileInfo(path).isSymLink());
    } else if (change == "fifo") {
        struct stat st { };
        QCOMPARE(::lstat(native.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else {
        QCOMPARE(readAll(path), after);
    }
    const QString told = m_prompts->asked.last().text;
    QCOMPARE(told.contains(QStringLiteral("kept in")), kept);
    if (kept) {
        const QString copy = told.mid(told.indexOf(QStringLiteral("kept in ")) + 8);
        QCOMPARE(readFile(copy), QByteArray("edit one\n"));
    }
    QVERIFY(!m_viewer->isModified());
}

// A write that cannot grow the file leaves the old text whole and says so.
void tst_TextViewer::saveBackWithoutRoomKeepsTheFile()
{
    const QByteArray original(1000, 'o');
    const QString path = write(QStringLiteral("full.txt"), original);
    m_viewer->showTextFile(path, false);
    type(QString(8000, QLatin1Char('n')), 0);
    struct rlimit old { };
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
    QCOMPARE(readAll(path), original);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 2);
    const QString told = m_prompts->asked.last().text;
    QVERIFY2(told.contains(QStringLiteral("not changed")) && told.contains("not saved"),
        qPrintable(told));
}

// The save goes where the load went: a folder on the way swapped for a link,
// or a link that now leads to another file, is never written through.
void tst_TextViewer::saveBackThroughFoldersAndLinks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asked"); // "changed on disk", answered Yes
    QTest::addColumn<QString>("told"); // in the failure; empty: none
    QTest::addColumn<QString>("written"); // holds the edit; empty: nowhere
    QTest::addColumn<QStringList>("untouched"); // path=content
    QTest::newRow("folder swapped for a link")
        << "folder link" << false << "through a link that was not on its way"
        << "" << QStringList { "outside/f.txt=outside\n", "d/sub.moved/f.txt=one\n" };
    QTest::newRow("folder replaced by another")
        << "folder replaced" << true << ""
        << "d/sub/f.txt" << QStringList { "d/sub.moved/f.txt=one\n" };
    QTest::newRow("folder behind a link as loaded") << "folder behind link" << false << ""
                                                    << "realdir/f.txt" << QStringList();
    QTest::newRow("link now leads elsewhere")
        << "link retargeted" << false << "now leads to %1/outside/secret"
        << "" << QStringList { "outside/secret=secret\n", "real.txt=one\n" };
    QTest::newRow("link's file renamed over") << "link target renamed over" << true << ""
                                              << "real.txt" << QStringList();
    QTest::newRow("link as loaded") << "link kept" << false << ""
                                    << "real.txt" << QStringList();
}

void tst_TextViewer::saveBackThroughFoldersAndLinks()
{
    QFETCH(QString, change);
    QFETCH(bool, asked);
    QFETCH(QString, told);
    QFETCH(QString, written);
    QFETCH(QStringList, untouched);
    const QString root = m_env.folder(QStringLiteral("through-") + QTest::currentDataTag());
    const auto at = [&](const char* rel) { return root + QLatin1Char('/') + QLatin1String(rel); };
    const auto native = [&](const char* rel) { return QFile::encodeName(at(rel)); };
    QVERIFY(QDir().mkpath(at("outside")));
    QVERIFY(writeFile(at("outside/f.txt"), "outside\n"));
    QVERIFY(writeFile(at("outside/secret"), "secret\n"));
    QString path;
    if (change.startsWith(QLatin1String("folder behind"))) {
        QVERIFY(QDir().mkpath(at("realdir")));
        QVERIFY(writeFile(at("realdir/f.txt"), "one\n"));
        QCOMPARE(::symlink("realdir", native("linkdir").constData()), 0);
        path = at("linkdir/f.txt");
    } else if (change.startsWith(QLatin1String("folder"))) {
        QVERIFY(QDir().mkpath(at("d/sub")));
        QVERIFY(writeFile(at("d/sub/f.txt"), "one\n"));
        path = at("d/sub/f.txt");
    } else {
        QVERIFY(writeFile(at("real.txt"), "one\n"));
        QCOMPARE(::symlink("real.txt", native("a.txt").constData()), 0);
        path = at("a.txt");
    }
    m_viewer->showTextFile(path, false);
    QVERIFY(!m_viewer->locked());
    type(QStringLiteral("edit "), 0);

    if (change == QLatin1String("folder link") || change == QLatin1String("folder replaced"))
        QCOMPARE(::rename(native("d/sub").constData(), native("d/sub.moved").constData()), 0);
    if (change == QLatin1String("folder link")) {
        QCOMPARE(::symlink(native("outside").constData(), native("d/sub").constData()), 0);
    } else if (change == QLatin1String("folder replaced")) {
        QVERIFY(QDir().mkpath(at("d/sub")));
        QVERIFY(writeFile(at("d/sub/f.txt"), "theirs\n"));
    } else if (change == QLatin1String("link retargeted")) {
        QCOMPARE(::unlink(native("a.txt").constData()), 0);
        QCOMPARE(::symlink(native("outside/secret").constData(), native("a.txt").constData()), 0);
    } else if (change == QLatin1String("link target renamed over")) {
        QVERIFY(writeFile(at("real.new"), "theirs\n"));
        QCOMPARE(::rename(native("real.new").constData(), native("real.txt").constData()), 0);
    }
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(m_prompts->asked.size() > 1 && m_prompts->asked.at(1).text.contains("changed on disk"),
        asked);
    const QString last = m_prompts->asked.last().text;
    if (told.isEmpty()) {
        QCOMPARE(m_prompts->count(QStringLiteral("message")), asked ? 2 : 1);
    } else {
        QVERIFY2(last.contains(told.arg(root)), qPrintable(last));
        const QString copy = last.mid(last.indexOf(QStringLiteral("kept in ")) + 8);
        QVERIFY2(!copy.startsWith(at("outside")), qPrintable(copy));
        QCOMPARE(readFile(copy), QByteArray("edit one\n"));
    }
    if (!written.isEmpty())
        QCOMPARE(readAll(root + QLatin1Char('/') + written), QByteArray("edit one\n"));
    for (const QString& check : untouched) {
        const qsizetype eq = check.indexOf(QLatin1Char('='));
        QCOMPARE(readAll(root + QLatin1Char('/') + check.left(eq)), check.mid(eq + 1).toUtf8());
    }
    QVERIFY(!m_viewer->isModified());
}

QTEST_MAIN(tst_TextViewer)
#include "tst_textviewer.moc"
