// The text viewer on real files: limits, zero bytes, locks, clean view,
// search bar and writing an edit back (as root, and as an ordinary user).
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "panel/viewers/TextLinesEdit.h"
#include "panel/viewers/TextViewer.h"
#include "tests/support/NobodyProbe.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

// Goes by the same kind of helper as write(), so a name holding a byte that is not UTF-8 leads
// back to the file that was written, not to the look-alike saveBack() puts beside it.
QByteArray readAll(const QString& path)
{
    return readFileNamed(path);
}

// UTF-8 bytes in another encoding, by iconv.
QByteArray iconvFromUtf8(const QByteArray& bytes, const QString& encoding)
{
    // An empty result stands for each failure here: no iconv to start, a timeout, or a non-zero
    // exit code. wideText() checks for it, since an empty file would test something else.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), { "-f", "UTF-8", "-t", encoding });
    if (!iconv.waitForStarted(120'000))
        return {};
    iconv.write(bytes);
    // iconv reads its input to the end; without the closed channel it would go on waiting and
    // waitForFinished() would run into its two minutes.
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished(120'000) || iconv.exitCode() != 0)
        return {};
    return iconv.readAllStandardOutput();
}

} // namespace

// QtTest calls init() before each data row and cleanup() after it, so a test starts with a fresh
// window, viewer and prompt recorder. m_env belongs to the test object instead and lives through
// the whole run, which is why files written by one row are still there for the next. A typical
// test writes a file, shows it with show(), edits it with type(), queues the answers in m_prompts,
// calls saveBack(), and then looks at the file, the recorded questions and the change flag.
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
    void editingKeys_data();
    void editingKeys();
    void largeTextLoadsInSlices();
    void anotherFileEndsTheLoad();
    void textThatCannotFitIsNotRead();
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
    void saveBackOfAUsersFileInAFolderOfRoots_data();
    void saveBackOfAUsersFileInAFolderOfRoots();

private:
    QString write(const QString& name, const QByteArray& bytes);
    void type(const QString& text, int at);
    void show(const QString& path, bool cleanAscii = false);

    // Shared by all the tests: a name used twice means the same file, so tests that leave links,
    // FIFOs or replaced folders behind choose a name for each row.
    TestEnvironment m_env;
    QWidget* m_window = nullptr;
    // A child of m_window, deleted together with it.
    TextViewer* m_viewer = nullptr;
    // Borrowed: init() moves the recorder into Prompts and keeps this pointer for queuing answers
    // and reading what was asked. It must not be used once cleanup() has reset Prompts.
    RecordingPrompts* m_prompts = nullptr;
};

// Puts the bytes under the shared "files" folder and returns the full path, which tests later
// compare with tag() and the text of the questions.
QString tst_TextViewer::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_env.folder(QStringLiteral("files")) + QLatin1Char('/') + name;
    writeFileNamed(path, bytes);
    return path;
}

// Inserts through the box's own method and not by key events, so it needs neither focus nor an
// active window. The position counts characters of the shown text, where a line end is one
// character even if the file has CR LF.
void tst_TextViewer::type(const QString& text, int at)
{
    m_viewer->txtViewer->setCursorPosition(at);
    m_viewer->txtViewer->insertText(text);
}

// A load in slices runs to its end.
void tst_TextViewer::show(const QString& path, bool cleanAscii)
{
    // Starts the load; a large file is still coming in when this returns. The wait below keeps the
    // event loop running, which the later slices need. Tests that look at a load under way call
    // showTextFile() themselves.
    m_viewer->showTextFile(path, cleanAscii);
    QTRY_VERIFY_WITH_TIMEOUT(!m_viewer->loading(), 60000);
}

// Builds what a test works on. The limit in the look is left at its default, which limits() and
// wideTextOverLimit() count on; other tests change it for themselves.
void tst_TextViewer::init()
{
    auto prompts = std::make_unique<RecordingPrompts>();
    // Taken before the move, after which the unique_ptr is empty.
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    m_window = new QWidget;
    m_window->resize(800, 600);
    m_viewer = new TextViewer(m_window);
    m_viewer->setGeometry(0, 0, 800, 600);
    TextViewerLook look;
    // Two colours that differ, so limits() can tell from the text colour whether the viewer treats
    // the text as locked.
    look.fore = Qt::black;
    look.altFore = Qt::red;
    m_viewer->setLook(look);
    m_window->show();
}

// The window goes first and takes the viewer with it while the recorder is still set; only then is
// the recorder dropped. The raw pointers are set anew by the next init().
void tst_TextViewer::cleanup()
{
    delete m_window;
    Prompts::set(nullptr);
}

// The rows lie around the default limit of 640,000. One byte below it a file is whole and
// editable, exactly at it whole but locked, and far above it cut and locked.
void tst_TextViewer::limits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("cut");
    QTest::newRow("639,999 bytes: whole and editable") << 639999 << false << 639999 << false;
    QTest::newRow("640,000 bytes: whole but locked") << 640000 << true << 640000 << false;
    // One character more than the limit is shown: 640,001 of the 2,000,000.
    QTest::newRow("2,000,000 bytes: limit plus one") << 2000000 << true << 640001 << true;
    QTest::newRow("empty: editable") << 0 << false << 0 << false;
}

void tst_TextViewer::limits()
{
    QFETCH(int, size);
    QFETCH(bool, locked);
    QFETCH(int, shown);
    QFETCH(bool, cut);
    // Lines of 79 letters and a line feed: the feeds fall on bytes 79, 159, 239 and so on, so the
    // file of 640,000 bytes ends with one and that of 639,999 ends in an unfinished line.
    QByteArray bytes(size, 'x');
    for (int i = 79; i < size; i += 80)
        bytes[i] = '\n';
    const QString path = write(QStringLiteral("log.txt"), bytes);
    show(path, false);
    // size() counts characters with the line ends among them, not rows, so it can be compared with
    // the byte count of this plain text.
    QCOMPARE(m_viewer->txtViewer->lines().size(), shown);
    QCOMPARE(m_viewer->locked(), locked);
    QCOMPARE(m_viewer->txtViewer->palette().color(QPalette::Text),
        locked ? QColor(Qt::red) : QColor(Qt::black));
    // The tag holds the path the text came from, for a cut text as well.
    QCOMPARE(m_viewer->tag(), path);
    QVERIFY(!m_viewer->isModified());
    // The bar has two forms: one part for a file shown whole, or two others for the shown and the
    // left-out share of a cut one. They are never visible together.
    QCOMPARE(m_viewer->lblProg[0]->isVisibleTo(m_viewer), !cut);
    QCOMPARE(m_viewer->lblProg[1]->isVisibleTo(m_viewer), cut);
    QCOMPARE(m_viewer->lblProg[2]->isVisibleTo(m_viewer), cut);
    if (cut) {
        // The navy part is where the limit falls: about a third of the bar.
        const double share = double(m_viewer->lblProg[1]->width()) / m_viewer->picSrch->width();
        // 640,000 of 2,000,000 is 0.32 of the width; the margin of 0.04 on each side leaves room
        // for whole pixels and borders.
        QVERIFY2(share > 0.28 && share < 0.36, qPrintable(QString::number(share)));
    } else {
        // The empty file comes here too: with nothing to divide by, the bar still has to be full.
        QCOMPARE(m_viewer->lblProg[0]->width(), m_viewer->picSrch->width());
    }
}

void tst_TextViewer::zeroBytes()
{
    // The length is given because a plain literal would end at its first zero byte.
    const QString path = write(QStringLiteral("bin.dat"), QByteArray("a\0b\0", 4));
    show(path, false);
    // Each zero byte is shown as one ú, so the text keeps its length. A real ú would look the
    // same, and the shown text alone could not give the bytes back, hence the lock.
    QCOMPARE(m_viewer->text(), QString::fromUtf8("aúbú"));
    QVERIFY(m_viewer->locked());
}

// Rows that are editable have an empty reason, and then the viewer must give none either. The
// others name a phrase the shown reason has to contain.
void tst_TextViewer::locks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("reason"); // a word of the reason shown above a locked text
    QTest::newRow("UTF-8 with CR LF")
        << QByteArray("caf\xc3\xa9\r\nline\r\n") << false << false << QString();
    // The byte E9 followed by a line feed is not valid UTF-8, so the text is read as Windows-1252,
    // and that alone is no cause for a lock.
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9\nx") << false << false << QString();
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xef\xbb\xbfhi\n") << false << false << QString();
    // The box shows each kind of line end as the same break, so with CR LF and LF mixed it could
    // not be told from the text which one belongs where.
    QTest::newRow("mixed line endings")
        << QByteArray("a\r\nb\nc") << false << true << QStringLiteral("more than one way");
    QTest::newRow("lone CR inside LF lines")
        << QByteArray("a\rb\nc\n") << false << true << QStringLiteral("more than one way");
    // E2 80 A8 is U+2028. If it counted as a line end, this file would have two kinds and be
    // locked.
    QTest::newRow("a line separator is a character like any other")
        << QByteArray("a\xe2\x80\xa8z\n") << false << false << QString();
    QTest::newRow("zero bytes") << QByteArray("a\0b", 3) << false << true
                                << QStringLiteral("zero bytes");
    // The same is expected when the tests run as root, whom the permission bits would not keep
    // from writing: the lock goes by the file's mode.
    QTest::newRow("read-only file")
        << QByteArray("text") << true << true << QStringLiteral("write-protected");
    QTest::newRow("dot-file is a normal file")
        << QByteArray("x=1\n") << false << false << QString();
}

void tst_TextViewer::locks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readOnly);
    // The row's title picks the file name: one that starts with "dot" is written as .profile, the
    // others share t.txt.
    const QString path = write(QString::fromLatin1(QTest::currentDataTag()).startsWith("dot")
            ? QStringLiteral(".profile")
            : QStringLiteral("t.txt"),
        bytes);
    // Set after the bytes are written, since an ordinary user could not write the file any more.
    if (readOnly)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    show(path, false);
    QTEST(m_viewer->locked(), "locked");
    QFETCH(QString, reason);
    // Both directions are checked: a missing reason must be wholly empty, a given one must appear
    // in the text.
    QVERIFY2(reason.isEmpty() ? m_viewer->lockReason().isEmpty()
                              : m_viewer->lockReason().contains(reason),
        qPrintable(m_viewer->lockReason()));
    QCOMPARE(m_viewer->lblLocked->isVisibleTo(m_viewer), !reason.isEmpty());
    // Write permission comes back so that t.txt can be written again by another row or test. This
    // is not reached when a check above fails.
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
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow: \x9fe would be read as one number.
    const QByteArray text = "Gr\xc3\xbc\xc3\x9f"
                            "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\r\nline two\r\n";
    // The shown text has plain line feeds where the file has CR LF.
    const QString shown = QString::fromUtf8("Grüße 日本 😀\nline two\n");
    const QString utf16 = QStringLiteral("UTF-16 text is shown as text but not edited");
    const QString utf32 = QStringLiteral("UTF-32 text is shown as text but not edited");
    // U+FEFF first: iconv writes it as the mark, in the byte order asked for.
    const QByteArray mark = "\xef\xbb\xbf";
    QTest::newRow("UTF-16, little-endian") << "UTF-16LE" << mark + text << shown << utf16;
    QTest::newRow("UTF-16, big-endian") << "UTF-16BE" << mark + text << shown << utf16;
    QTest::newRow("UTF-32, little-endian") << "UTF-32LE" << mark + text << shown << utf32;
    QTest::newRow("UTF-32, big-endian") << "UTF-32BE" << mark + text << shown << utf32;
    // Read as little-endian UTF-16 after the mark FF FE, this is D800 and then 0061: a high
    // surrogate followed by "a" in place of its low half. The file is then shown byte by byte, as
    // ÿ þ ú Ø a ú.
    const QByteArray loneSurrogate("\xff\xfe\x00\xd8\x61\x00", 6);
    QTest::newRow("a lone surrogate is no UTF-16")
        << "" << loneSurrogate << QString::fromUtf8("ÿþúØaú") << "zero bytes";
    // After the mark FE FF three bytes are left, which is no whole number of 16-bit units.
    QTest::newRow("an odd byte is no UTF-16")
        << "" << QByteArray("\xfe\xff\0a\0", 5) << QString::fromUtf8("þÿúaú") << "zero bytes";
    // FF FE 00 00 is the little-endian UTF-32 mark, and the next four bytes give 00FF0000, beyond
    // the last code point. The same bytes would pass as UTF-16 with zero characters in it; the
    // expected text shows that this reading is not taken instead.
    QTest::newRow("past U+10FFFF is no UTF-32") << "" << QByteArray("\xff\xfe\0\0\0\0\xff\0", 8)
                                                << QString::fromUtf8("ÿþúúúúÿú") << "zero bytes";
}

void tst_TextViewer::wideText()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    if (!encoding.isEmpty()) {
        bytes = iconvFromUtf8(bytes, encoding);
        // Stops here when iconv is missing or does not know the encoding, before a misleading
        // comparison.
        QVERIFY(!bytes.isEmpty());
    }
    const QString path = write(QStringLiteral("wide.txt"), bytes);
    show(path, false);
    // Whether the mark stays in the text as U+FEFF is left open: it is taken out before the
    // comparison.
    QTEST(m_viewer->text().remove(QChar(0xFEFF)), "shown");
    QVERIFY(m_viewer->locked());
    // The lock has to reach the box itself, not just the flag of the viewer.
    QVERIFY(m_viewer->txtViewer->isReadOnly());
    QFETCH(QString, reason);
    QVERIFY2(m_viewer->lockReason().contains(reason), qPrintable(m_viewer->lockReason()));
    // Showing a file, even one in an encoding the viewer does not write, leaves its bytes alone.
    QCOMPARE(readAll(path), bytes);
}

// Cut at the Text Box Limit inside a surrogate pair: the start shows as text,
// the half character is left out.
void tst_TextViewer::wideTextOverLimit()
{
    // The limit counts bytes of the file, and each filler letter takes two of them. With a limit
    // of 640,000 there are 319,998 letters: 2 bytes of mark and 639,996 of filler end at 639,998,
    // the high surrogate fills the last two bytes, and its low half lies past the limit.
    QByteArray filler;
    while (filler.size() < (kDefaultTextBoxLimit - 4) / 2)
        filler += QByteArray(79, 'w') + '\n';
    filler.truncate((kDefaultTextBoxLimit - 4) / 2); // the mark, then a high surrogate last
    // Both byte orders, since the half pair must be recognised in each.
    for (const QString& encoding : { QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16BE") }) {
        const QByteArray bytes
            = iconvFromUtf8("\xef\xbb\xbf" + filler + "\xf0\x9f\x98\x80 tail\n", encoding);
        // 2 bytes of mark, 4 of the surrogate pair and 12 of " tail" with its line feed make 18;
        // the filler is 4 short of the limit, which leaves 14 over. A failed iconv is caught here
        // as well.
        QCOMPARE(bytes.size(), kDefaultTextBoxLimit + 14);
        show(write(QStringLiteral("long.txt"), bytes), false);
        QCOMPARE(m_viewer->text().remove(QChar(0xFEFF)), QString::fromLatin1(filler));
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
    show(path, true);
    // ELF and "hello world" come out on one line although control bytes and nine zeros lie between
    // them, while 01 02 03 before "usage" gives a line break. The DEL byte in front is dropped.
    QCOMPARE(m_viewer->text(), QStringLiteral("ELFhello world\nusage: prog\n"));
    QVERIFY(m_viewer->locked());
    QVERIFY(m_viewer->txtSrch->isVisibleTo(m_viewer)); // shown again after the run
    // The result is far below the limit, so nothing is said about its length;
    // cleanAsciiOverLimit() has the other case.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
}

void tst_TextViewer::cleanAsciiOverLimit()
{
    // Changes a copy of the current look, so that the colours given by init() stay as they are
    // when the whole look is set again.
    TextViewerLook look = m_viewer->look();
    look.limitText = QStringLiteral("100");
    m_viewer->setLook(look);
    const QString path = write(QStringLiteral("big.txt"), QByteArray(50000, 'w'));
    show(path, true);
    // One message for the whole run, however far the 50,000 bytes go beyond the limit.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.first().text,
        QStringLiteral("Result length was > 100 .. The \"Text Box Limit\" can be set in the viewer "
                       "menu."));
    // The limit plus one, as for a text that is cut without the clean view.
    QCOMPARE(m_viewer->text().size(), 101);
}

namespace {

// Some megabytes of numbered log lines, more than one turn of the load reads.
QByteArray largeLog(int lines)
{
    QByteArray bytes;
    // A line takes 59 bytes, so 64 for each is enough to build the log without moving it. The
    // product is formed in qsizetype, where a large count does not overflow an int.
    bytes.reserve(qsizetype(lines) * 64);
    // The number is padded to nine digits, so all lines have the same length and a row can be
    // worked out from its index.
    for (int i = 0; i < lines; ++i)
        bytes += "line " + QByteArray::number(i).rightJustified(9, '0')
            + " of a log that is much larger than one slice\n";
    return bytes;
}

} // namespace

// Keys in the box edit the text as in a plain text editor; Ctrl+Z takes a
// run of typing back at once.
void tst_TextViewer::editingKeys_data()
{
    // Each row starts from "ab", "cd" and a final line feed, with the caret at this position: a is
    // 0, b is 1, the first line feed 2, c is 3 and d is 4.
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("keys"); // letters typed, or {Name} for a key
    QTest::addColumn<QString>("result");
    QTest::newRow("typing") << 1 << "xy"
                            << "axyb\ncd\n";
    QTest::newRow("backspace") << 1 << "{Backspace}"
                               << "b\ncd\n";
    // Position 3 is before the c, so the character taken away is the line feed at 2.
    QTest::newRow("backspace joins lines") << 3 << "{Backspace}"
                                           << "abcd\n";
    QTest::newRow("delete") << 0 << "{Delete}"
                            << "b\ncd\n";
    QTest::newRow("delete joins lines") << 2 << "{Delete}"
                                        << "abcd\n";
    QTest::newRow("return") << 1 << "{Return}"
                            << "a\nb\ncd\n";
    QTest::newRow("tab types") << 0 << "{Tab}"
                               << "\tab\ncd\n";
    // From column 1 of the first row the caret goes to column 1 of the second, which is position
    // 4, between c and d.
    QTest::newRow("down then type") << 1 << "{Down}x"
                                    << "ab\ncxd\n";
    QTest::newRow("end then type") << 0 << "{End}!"
                                   << "ab!\ncd\n";
    // The selection ends before the line feed, so typing over it leaves the row break in place.
    QTest::newRow("select to the end, type over") << 0 << "{Shift+End}z"
                                                  << "z\ncd\n";
    QTest::newRow("select all, delete") << 2 << "{Ctrl+A}{Delete}"
                                        << "";
    // One Ctrl+Z takes all three letters back. The text is then as loaded, and editingKeys()
    // expects the change flag to be off again.
    QTest::newRow("undo a run of typing") << 1 << "xyz{Ctrl+Z}"
                                          << "ab\ncd\n";
    QTest::newRow("undo, redo") << 1 << "xyz{Ctrl+Z}{Ctrl+Shift+Z}"
                                << "axyzb\ncd\n";
    // Cutting the a leaves "b" with the caret at 0; End moves it to 1, and the paste there gives
    // "ba".
    QTest::newRow("cut, paste") << 0 << "{Shift+Right}{Ctrl+X}{End}{Ctrl+V}"
                                << "ba\ncd\n";
}

void tst_TextViewer::editingKeys()
{
    QFETCH(int, at);
    QFETCH(QString, keys);
    const QString path = write(QStringLiteral("edit.txt"), "ab\ncd\n");
    show(path, false);
    QVERIFY(!m_viewer->locked());
    TextLinesEdit* box = m_viewer->txtViewer;
    box->setCursorPosition(at);
    // Made once for all rows. A new key name in the data needs its entry here, or the check in the
    // loop fails the row.
    static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named {
        { QStringLiteral("Backspace"), { Qt::Key_Backspace, Qt::NoModifier } },
        { QStringLiteral("Delete"), { Qt::Key_Delete, Qt::NoModifier } },
        { QStringLiteral("Return"), { Qt::Key_Return, Qt::NoModifier } },
        { QStringLiteral("Tab"), { Qt::Key_Tab, Qt::NoModifier } },
        { QStringLiteral("Down"), { Qt::Key_Down, Qt::NoModifier } },
        { QStringLiteral("End"), { Qt::Key_End, Qt::NoModifier } },
        { QStringLiteral("Shift+End"), { Qt::Key_End, Qt::ShiftModifier } },
        { QStringLiteral("Shift+Right"), { Qt::Key_Right, Qt::ShiftModifier } },
        { QStringLiteral("Ctrl+A"), { Qt::Key_A, Qt::ControlModifier } },
        { QStringLiteral("Ctrl+X"), { Qt::Key_X, Qt::ControlModifier } },
        { QStringLiteral("Ctrl+V"), { Qt::Key_V, Qt::ControlModifier } },
        { QStringLiteral("Ctrl+Z"), { Qt::Key_Z, Qt::ControlModifier } },
        { QStringLiteral("Ctrl+Shift+Z"), { Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier } },
    };
    // Reads the keys from left to right: a brace opens a name up to its closing brace, and any
    // other character is typed as it is. An opening brace itself therefore cannot be typed.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] != QLatin1Char('{')) {
            QTest::keyClicks(box, keys.mid(i, 1));
            continue;
        }
        const qsizetype end = keys.indexOf(QLatin1Char('}'), i);
        const QString name = keys.mid(i + 1, end - i - 1);
        // Checked before the lookup, as a QHash gives a default value for a name it does not hold,
        // and a misspelt key would be sent as something else.
        QVERIFY2(named.contains(name), qPrintable(name));
        QTest::keyClick(box, named[name].first, named[name].second);
        // Left on the closing brace; the loop's own step moves past it.
        i = end;
    }
    QTEST(m_viewer->text(), "result");
    // The flag has to follow the text, not the number of keys: it is on exactly when the text
    // differs from the one loaded.
    QCOMPARE(m_viewer->isModified(), m_viewer->text() != QLatin1String("ab\ncd\n"));
}

// Shown whole: the first rows at once, read-only while the rest comes in,
// editable at the end; the cleared box gives its text back.
void tst_TextViewer::largeTextLoadsInSlices()
{
    // 600,000 lines of 59 bytes are 35,400,000 bytes.
    const QByteArray bytes = largeLog(600000); // about 36 MB
    const QString path = write(QStringLiteral("large.log"), bytes);
    TextViewerLook look = m_viewer->look();
    // One above the size, because a file exactly as large as the limit would be locked.
    look.limitText = QString::number(bytes.size() + 1);
    m_viewer->setLook(look);
    // Called directly and not through show(), which would wait until the states checked next are
    // over.
    m_viewer->showTextFile(path, false);
    QVERIFY(m_viewer->loading());
    // The first slice is read within the call, before the event loop turns again.
    QVERIFY(m_viewer->shownLineCount() > 1);
    // 58 characters are one line without its line feed.
    QCOMPARE(m_viewer->txtViewer->lines().rowText(0), QString::fromLatin1(bytes.left(58)));
    QVERIFY(m_viewer->txtViewer->isReadOnly());
    QVERIFY(m_viewer->lblProg[0]->isVisibleTo(m_viewer));
    // Part of the bar stands for the part read so far; after the load the same label has to fill
    // it.
    const int early = m_viewer->lblProg[0]->width();
    QVERIFY(early < m_viewer->picSrch->width());
    QTRY_VERIFY_WITH_TIMEOUT(!m_viewer->loading(), 120000);
    QCOMPARE(m_viewer->txtViewer->lines().size(), bytes.size());
    // The line feed after the last of the 600,000 lines opens one more row, which is empty.
    QCOMPARE(m_viewer->shownLineCount(), 600001);
    QCOMPARE(m_viewer->txtViewer->lines().rowText(599999),
        QStringLiteral("line 000599999 of a log that is much larger than one slice"));
    QCOMPARE(m_viewer->lblProg[0]->width(), m_viewer->picSrch->width());
    QVERIFY(!m_viewer->locked());
    QVERIFY(!m_viewer->txtViewer->isReadOnly());
    // Text that comes in by slices must not count as an edit.
    QVERIFY(!m_viewer->isModified());

    // An edit goes back in place, the rest of the file byte for byte.
    type(QStringLiteral("edited "), 0);
    QVERIFY(m_viewer->isModified());
    // Answers are queued before saveBack(), which asks while it runs.
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(readAll(path), "edited " + bytes);

    m_viewer->clear();
    QCOMPARE(m_viewer->txtViewer->lines().size(), 0);
    // A cleared box has no row at all, not one empty row.
    QCOMPARE(m_viewer->shownLineCount(), 0);
}

// A load still running ends when the next file is shown, or the box is
// cleared: nothing of the first file comes in after.
void tst_TextViewer::anotherFileEndsTheLoad()
{
    const QByteArray bytes = largeLog(600000);
    const QString large = write(QStringLiteral("large.log"), bytes);
    const QString small = write(QStringLiteral("small.txt"), "just this\n");
    TextViewerLook look = m_viewer->look();
    // High enough for the large file to be shown whole, so that its load is long enough to be
    // interrupted.
    look.limitText = QString::number(bytes.size() + 1);
    m_viewer->setLook(look);

    m_viewer->showTextFile(large, false);
    QVERIFY(m_viewer->loading());
    m_viewer->showTextFile(small, false);
    // A file this small is complete when the call returns, so loading() can be off only if the
    // first load was ended too.
    QVERIFY(!m_viewer->loading());
    QCOMPARE(m_viewer->text(), QStringLiteral("just this\n"));
    // Gives a slice still waiting in the event loop the time to arrive. Without the wait, text
    // added late would go unnoticed.
    QTest::qWait(300);
    QCOMPARE(m_viewer->text(), QStringLiteral("just this\n"));
    QCOMPARE(m_viewer->tag(), small);

    m_viewer->showTextFile(large, false);
    QVERIFY(m_viewer->loading());
    // clear() has to end the load as well as empty the box, or the next slice would fill it again.
    m_viewer->clear();
    QVERIFY(!m_viewer->loading());
    QTest::qWait(300);
    QCOMPARE(m_viewer->txtViewer->lines().size(), 0);
}

// A file that could not be held whole says so before anything is read.
void tst_TextViewer::textThatCannotFitIsNotRead()
{
    const QString path = write(QStringLiteral("huge.log"), "a");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Cast before the shift, as 1 shifted by 42 does not fit an int. The file system under the
    // test folder has to accept a sparse file of this length.
    QVERIFY(f.resize(qint64(1) << 42)); // 4 TiB, none of it written
    f.close();
    TextViewerLook look = m_viewer->look();
    // Above the 4,398,046,511,104 bytes of the file, so that it would have to be shown whole and
    // the limit is not what turns it down.
    look.limitText = QStringLiteral("1e13");
    m_viewer->setLook(look);
    QElapsedTimer t;
    t.start();
    m_viewer->showTextFile(path, false);
    QVERIFY(!m_viewer->loading());
    // Reading 4 TiB would take far longer; the answer has to come from the size alone.
    QVERIFY(t.elapsed() < 5000);
    const QString shown = m_viewer->text();
    QVERIFY2(shown.startsWith(QLatin1String("Not read: shown whole, this text needs about")),
        qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("huge.log")), qPrintable(shown));
    QVERIFY(m_viewer->tag().isEmpty()); // the message is never written back

    // With a lower limit its start is shown (the byte past the limit is a
    // zero, which ends the text).
    look.limitText = QStringLiteral("1000");
    m_viewer->setLook(look);
    show(path, false);
    QCOMPARE(m_viewer->txtViewer->lines().size(), 1000);
}

void tst_TextViewer::searchNextAndTop()
{
    const QString path = write(QStringLiteral("s.txt"), "Abc abc ABC");
    show(path, false);
    TextLinesEdit* box = m_viewer->txtViewer;
    // Typing in the search box starts a search at once, as searchBoxKeys() shows. With its signals
    // blocked the text is set without one, and the caret is still at 0 for the first "Next".
    m_viewer->txtSrch->blockSignals(true);
    m_viewer->txtSrch->setText(QStringLiteral("abc"));
    m_viewer->txtSrch->blockSignals(false);

    // Case is ignored; each "Next" starts after the caret, which stays at the match.
    m_viewer->cmdSrch_Click(0);
    // The matches are at 0, 4 and 8. The caret stands on the first one, and as the search begins
    // after it, 4 is found and not 0.
    QCOMPARE(box->cursorPosition(), 4);
    m_viewer->cmdSrch_Click(0);
    QCOMPARE(box->cursorPosition(), 8);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 0);
    // Past the last match: a beep and back to the start.
    m_viewer->cmdSrch_Click(0);
    // Going back to the start is not yet a match: the one at 0 is passed over again by the next
    // click, which goes to 4.
    QCOMPARE(box->cursorPosition(), 0);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 1);
    // "Top" always beeps.
    m_viewer->cmdSrch_Click(0);
    // Index 1 is "Top". The caret was moved to 4 just before, so the way back to 0 is really
    // tested.
    m_viewer->cmdSrch_Click(1);
    QCOMPARE(box->cursorPosition(), 0);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 2);
    // An empty search box beeps.
    m_viewer->txtSrch->clear();
    m_viewer->cmdSrch_Click(0);
    // Emptying the search box adds no beep of its own; the third one comes from the click.
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 3);
    // Colouring matches is no edit.
    QVERIFY(!m_viewer->isModified());
}

void tst_TextViewer::searchBoxKeys()
{
    // "two" is at 4 and at 14.
    const QString path = write(QStringLiteral("k.txt"), "one two three two");
    show(path, false);
    // A window-wide Ctrl+A must not take the key from the search box.
    auto* windowSelectAll = new QAction(m_window);
    windowSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    int windowHits = 0;
    QObject scope; // the action outlives the count it writes
    connect(windowSelectAll, &QAction::triggered, &scope, [&] { ++windowHits; });
    m_window->addAction(windowSelectAll);
    // Focus and shortcuts work in an active window only, so the test waits for the window system
    // to make it active.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_viewer->txtSrch->setFocus();

    // Typing searches as it goes, from the caret; capitals type normally.
    QTest::keyClicks(m_viewer->txtSrch, QStringLiteral("tWo"));
    QCOMPARE(m_viewer->txtSrch->text(), QStringLiteral("tWo"));
    QCOMPARE(m_viewer->txtViewer->selectedText(), QStringLiteral("two"));
    // Still the first match after three letters: a search while typing tries the match at the
    // caret again with the longer word. Were it to start after the caret, "tw" would already have
    // gone on to 14.
    QCOMPARE(m_viewer->txtViewer->selectionStart(), 4);
    // Enter is "Next".
    QTest::keyClick(m_viewer->txtSrch, Qt::Key_Return);
    // Enter, unlike typing, starts after the current match.
    QCOMPARE(m_viewer->txtViewer->cursorPosition(), 14);
    QTest::keyClick(m_viewer->txtSrch, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects the text of the search box, and the action of the window must not have been
    // triggered.
    QCOMPARE(m_viewer->txtSrch->selectedText(), QStringLiteral("tWo"));
    QCOMPARE(windowHits, 0);
}

void tst_TextViewer::saveBack_data()
{
    // saveBack() types "new" and a line feed at the start of each of these files. The column
    // "after" is what the file holds then, byte for byte.
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("name");
    const QString plain = QStringLiteral("edit.txt");
    QTest::newRow("No leaves the file as it was")
        << QByteArray("line one\r\nline two\r\n") << QMessageBox::No
        << QByteArray("line one\r\nline two\r\n") << plain;
    // The typed line feed is written as CR LF, the way the other lines of the file end.
    QTest::newRow("Yes writes the edit with CR LF")
        << QByteArray("line one\r\nline two\r\n") << QMessageBox::Yes
        << QByteArray("new\r\nline one\r\nline two\r\n") << plain;
    // E9 stays a single byte: written as UTF-8 it would become C3 A9.
    QTest::newRow("Yes keeps Windows-1252")
        << QByteArray("caf\xe9\n") << QMessageBox::Yes << QByteArray("new\ncaf\xe9\n") << plain;
    // The mark stays in front and the new text follows it. A file without any line end gets a
    // plain line feed.
    QTest::newRow("Yes keeps UTF-8 and its mark")
        << QByteArray("\xef\xbb\xbf\xc3\xa9t\xc3\xa9") << QMessageBox::Yes
        << QByteArray("\xef\xbb\xbfnew\n\xc3\xa9t\xc3\xa9") << plain;
    // The name has the lone byte E9, which is no UTF-8. The literal is split because the "d" that
    // follows is a hex digit.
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
    show(path, false);
    QVERIFY(!m_viewer->locked());
    // The byte-order mark is character 0 of the text, so the edit goes in at 1 to stay behind it.
    const bool bom = original.startsWith("\xef\xbb\xbf");
    type(QStringLiteral("new\n"), bom ? 1 : 0);
    QVERIFY(m_viewer->isModified());
    m_prompts->buttonAnswers << answer;
    m_viewer->saveBack();
    // The question alone: a save that works adds no message.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Save File?"));
    QCOMPARE(m_prompts->asked.first().text, DisplayFileName(path));
    QTEST(readAll(path), "after");
    if (decoy != path)
        QCOMPARE(readFile(decoy), QByteArray("decoy"));
    // Off after "No" as well: the answer gives the edit up, so it is not asked about again.
    QVERIFY(!m_viewer->isModified());
    // Nothing more is asked once the change flag is cleared.
    m_viewer->saveBack();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
}

void tst_TextViewer::saveBackKeepsPermissions()
{
    // The mode is 0640. A file newly made under the usual umask of 022 would get 0644, so a save
    // that lost the permissions would show.
    const QString path = write(QStringLiteral("perm.txt"), "abc\n");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    show(path, false);
    type(QStringLiteral("x"), 0);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(readAll(path), QByteArray("xabc\n"));
    // Owner, group and others; the "user" bits only repeat the owner's.
    QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077), perms);
}

void tst_TextViewer::leavingTheBoxOffersToSave()
{
    // A place outside the viewer for the focus to go to. Added to a window already on screen, it
    // stays hidden until shown, and a hidden widget cannot take the focus.
    auto* other = new QLineEdit(m_window);
    other->setGeometry(0, 0, 10, 10);
    other->show();
    const QString path = write(QStringLiteral("leave.txt"), "abc\n");
    show(path, false);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_viewer->txtViewer->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(m_viewer->txtViewer, QStringLiteral("z"));
    QVERIFY(m_viewer->isModified());
    // Queued before the focus moves, because the question is asked while setFocus() runs.
    m_prompts->buttonAnswers << QMessageBox::No;
    other->setFocus(Qt::MouseFocusReason);
    // Losing the focus is enough for the question; saveBack() is not called by the test.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(readAll(path), QByteArray("abc\n"));
    // "No" drops the edit here in the same way as in saveBack().
    QVERIFY(!m_viewer->isModified());
}

void tst_TextViewer::limitTextWithExponent_data()
{
    // The limit is a text that may be written as a number with an exponent.
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("shown");
    // Read only as far as the "e", the limit would be 1 and this file would be cut.
    QTest::newRow("1e6 holds a small file whole") << "1e6" << 5000 << false << 5000;
    // 1e6 is 1,000,000, and one character more than that is shown.
    QTest::newRow("1e6 cuts a larger one") << "1e6" << 1200000 << true << 1000001;
    // One byte below the limit, so the file is editable only if the blanks are passed over and the
    // number is read in full.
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
    show(path, false);
    QTEST(m_viewer->locked(), "locked");
    // The cast matches the type of the data column, which QTEST needs for the comparison.
    QTEST(int(m_viewer->txtViewer->lines().size()), "shown");
}

void tst_TextViewer::onlyTheCurrentMatchIsMarked()
{
    // The words start at 0, 5, 11, 18, 26 and 37, each longer than the one before up to the fifth,
    // and the last repeats the fifth.
    const QString path
        = write(QStringLiteral("hex.txt"), "0000 00001 000010 0000100 00001000 x 00001000 end\n");
    show(path, false);
    m_viewer->txtSrch->setFocus();
    // Typed one character at a time, each partial match is found in turn.
    QTest::keyClicks(m_viewer->txtSrch, QStringLiteral("00001000"));
    // The typed zeros stay at 0, then the search moves to 5, 11, 18 and at last 26, where the
    // whole word fits. Enter goes on from there to 37.
    QTest::keyClick(m_viewer->txtSrch, Qt::Key_Return);
    QCOMPARE(m_viewer->txtViewer->cursorPosition(), 37);
    // One mark, and it is no edit of the text.
    QCOMPARE(m_viewer->txtViewer->markStart(), 37);
    // The length of the search text: marks left from the shorter matches must be gone.
    QCOMPARE(m_viewer->txtViewer->markLength(), 8);
    QCOMPARE(
        m_viewer->text(), QStringLiteral("0000 00001 000010 0000100 00001000 x 00001000 end\n"));
    QVERIFY(!m_viewer->isModified());
}

// Edited through one name, read through another: the file itself is written.
void tst_TextViewer::saveBackWritesTheLoadedFile()
{
    // This test is about saving in place: the inode, the second name, the mode and the owner all
    // have to outlast the save.
    const QString path = write(QStringLiteral("linked.txt"), "old\n");
    const QString other = m_env.folder(QStringLiteral("files")) + QStringLiteral("/other-name");
    // A hard link: both names lead to one inode. A save that put a new file under the first name
    // would leave the old text under this one.
    QCOMPARE(::link(path.toUtf8().constData(), other.toUtf8().constData()), 0);
    QCOMPARE(::chmod(path.toUtf8().constData(), 0604), 0);
    // Only root may give a file to another owner, so that part is left out for an ordinary user.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(path.toUtf8().constData(), 1234, 1234), 0);
    struct stat before { };
    QCOMPARE(::stat(path.toUtf8().constData(), &before), 0);

    show(path, false);
    QVERIFY(!m_viewer->locked());
    type(QStringLiteral("new "), 0);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1); // no failure
    QCOMPARE(readAll(other), QByteArray("new old\n"));
    struct stat after { };
    QCOMPARE(::stat(path.toUtf8().constData(), &after), 0);
    // The same inode, still with two names: the bytes were written into the file and no new file
    // was moved over it.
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

// Two kinds of change: where an ordinary file is still at the path, the user is asked; where a
// link or a FIFO has taken its place, nothing is written and no second question comes.
void tst_TextViewer::saveBackAfterChangeOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("overwrite"); // the answer to the second question, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("after"); // at the path, or in the outside file for "link"
    QTest::addColumn<bool>("kept"); // the edit is in a copy the message names
    QTest::newRow("appended, kept")
        << "append" << false << true << QByteArray("one\nother\n") << true;
    // The edit replaces the whole file, so the line appended by the other program is gone.
    QTest::newRow("appended, overwritten")
        << "append" << true << true << QByteArray("edit one\n") << false;
    QTest::newRow("renamed over, kept")
        << "rename" << false << true << QByteArray("their version\n") << true;
    // "Yes" is queued but finds no question. The outside file must keep its text, and the edit
    // goes to a copy.
    QTest::newRow("replaced by a link outside")
        << "link" << true << false << QByteArray("outside\n") << true;
    // The column for the content stays empty as a FIFO has none to compare; the test looks at the
    // file type.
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
    show(path, false);
    type(QStringLiteral("edit "), 0);

    // The system calls below take the name as bytes.
    const QByteArray native = path.toUtf8();
    if (change == "append") {
        // Lives in this block only: leaving it closes the file and writes out its buffer before
        // saveBack() looks at the disk.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("other\n");
    } else if (change == "rename") {
        // The path then names a different file with a new inode, while the one that was loaded has
        // lost its name.
        const QString theirs = path + QStringLiteral(".new");
        QVERIFY(writeFile(theirs, "their version\n"));
        QCOMPARE(::rename(theirs.toUtf8().constData(), native.constData()), 0);
    } else if (change == "link") {
        // symlink() does not replace an existing name, so the file has to go first. The same holds
        // for mkfifo().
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
    // The size is tested first, because a row without a second question has no entry 1.
    QCOMPARE(m_prompts->asked.size() > 1 && m_prompts->asked.at(1).text.contains("changed on disk"),
        asked);
    if (change == "link") {
        QCOMPARE(readFile(outside), after);
        // The link itself stays as the other program made it: it is neither followed nor replaced.
        QVERIFY(QFileInfo(path).isSymLink());
    } else if (change == "fifo") {
        // lstat() looks at the name without opening it; reading a FIFO that has no writer would
        // block the test.
        struct stat st { };
        QCOMPARE(::lstat(native.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else {
        QCOMPARE(readAll(path), after);
    }
    // The last message is the failure when there is one, otherwise the last question, in which
    // "kept in" must not appear.
    const QString told = m_prompts->asked.last().text;
    QCOMPARE(told.contains(QStringLiteral("kept in")), kept);
    if (kept) {
        // "kept in " is 8 characters long, and the path of the copy runs from there to the end of
        // the message.
        const QString copy = told.mid(told.indexOf(QStringLiteral("kept in ")) + 8);
        QCOMPARE(readFile(copy), QByteArray("edit one\n"));
    }
    // Off even where the file was not written, since the edit lies in the copy.
    // saveBackWithoutRoomKeepsTheFile() has the case without one.
    QVERIFY(!m_viewer->isModified());
}

// A write that cannot grow the file leaves the old text whole and says so.
void tst_TextViewer::saveBackWithoutRoomKeepsTheFile()
{
    const QByteArray original(1000, 'o');
    const QString path = write(QStringLiteral("full.txt"), original);
    show(path, false);
    // The text to be written has 9,000 bytes against 1,000 in the file.
    type(QString(8000, QLatin1Char('n')), 0);
    struct rlimit old { };
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // The limit lies between the old size and the new one, so the save cannot be completed.
    // Lowering the soft limit alone lets an ordinary user raise it again.
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    // Put back before any other check: a failing one leaves the function, and later tests write
    // files far larger than 4,096 bytes.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
    QCOMPARE(readAll(path), original);
    // The save question and the failure.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 2);
    const QString told = m_prompts->asked.last().text;
    QVERIFY2(told.contains(QStringLiteral("not changed")) && told.contains("not saved"),
        qPrintable(told));
    // The edit is nowhere else: it stays in the viewer, and the next save writes it.
    QVERIFY2(told.endsWith(QStringLiteral("it stays here, to be saved again or copied.")),
        qPrintable(told));
    // Unlike the cases where a copy was kept, the change flag must stay on, or the next save would
    // not be offered.
    QVERIFY(m_viewer->isModified());
    m_prompts->buttonAnswers << QMessageBox::Yes;
    m_viewer->saveBack();
    // Just one more question. The failed attempt did not touch the file, so nothing is said about
    // a change on disk.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 3);
    QCOMPARE(readAll(path), QByteArray(8000, 'n') + original);
    QVERIFY(!m_viewer->isModified());
}

// The save goes where the load went: a folder on the way swapped for a link,
// a link on the way retargeted, a folder replaced, or a link that now leads to
// another file is never written through, whether it happened before the save
// or while the "changed on disk" question stood open; the edit is kept, beside
// the file where its folder is still the one loaded, else with the kept edits.
void tst_TextViewer::saveBackThroughFoldersAndLinks_data()
{
    QTest::addColumn<QString>("layout"); // how the file is reached
    QTest::addColumn<QString>("change"); // what another program does
    QTest::addColumn<bool>("whileAsked"); // during "changed on disk", else before the save
    QTest::addColumn<bool>("asked"); // "changed on disk", answered Yes
    QTest::addColumn<QString>("told"); // in the failure; empty: none
    QTest::addColumn<QString>("keptIn"); // "beside", "kept edits" or empty
    QTest::addColumn<QString>("written"); // holds the edit; empty: nowhere
    QTest::addColumn<QStringList>("untouched"); // path=content
    // Part of the failure message for the rows where a folder on the way became a link or a link
    // on the way was pointed elsewhere.
    const QString link = QStringLiteral("through a link that was not on its way");
    // The file a save would hit if it simply followed the path again after the swap; it has to
    // stay as it is.
    const QString outside = QStringLiteral("outside/f.txt=outside\n");
    // Layouts: "folder" d/sub/f.txt; "folder link" d/l -> sub, read as d/l/f.txt;
    // "chain" d/l -> mid -> real, read as d/l/f.txt; "file link" a.txt -> real.txt.
    QTest::newRow("folder swapped for a link")
        << "folder"
        << "swap sub" << false << false << link << "kept edits"
        << "" << QStringList { outside, "d/sub.moved/f.txt=one\n" };
    QTest::newRow("folder replaced by another")
        << "folder"
        << "replace sub" << false << false
        << "Its folder was replaced by another since it was loaded"
        << "kept edits"
        << "" << QStringList { "d/sub/f.txt=theirs\n", "d/sub.moved/f.txt=one\n" };
    // Links that were there when the file was loaded are no obstacle: with nothing changed the
    // save goes through them.
    QTest::newRow("folder behind a link as loaded") << "folder link"
                                                    << "" << false << false << ""
                                                    << ""
                                                    << "d/sub/f.txt" << QStringList();
    QTest::newRow("linked folder swapped for a link")
        << "folder link"
        << "swap sub" << false << false << link << "kept edits"
        << "" << QStringList { outside, "d/sub.moved/f.txt=one\n" };
    QTest::newRow("chain retargeted") << "chain"
                                      << "retarget mid" << false << false << link << "kept edits"
                                      << "" << QStringList { outside, "d/real/f.txt=one\n" };
    // %1 stands for the folder of the row, filled in by the test.
    QTest::newRow("link now leads elsewhere")
        << "file link"
        << "retarget a.txt" << false << false << "now leads to %1/outside/secret"
        << "kept edits"
        << "" << QStringList { "outside/secret=secret\n", "real.txt=one\n" };
    // The link still leads to the same name, but another file is there now. That counts as a
    // change on disk, and after "Yes" the new file gets the edit.
    QTest::newRow("link's file renamed over") << "file link"
                                              << "rename over" << false << true << ""
                                              << ""
                                              << "real.txt" << QStringList();
    QTest::newRow("link as loaded") << "file link"
                                    << "" << false << false << ""
                                    << ""
                                    << "real.txt" << QStringList();

    // The file changed first, so the question is asked; the change comes while it is open.
    const QString more = QStringLiteral("=one\nmore\n");
    QTest::newRow("folder swapped for a link while asked")
        << "folder"
        << "swap sub" << true << true << link << "kept edits"
        << "" << QStringList { outside, "d/sub.moved/f.txt" + more };
    QTest::newRow("linked folder swapped for a link while asked")
        << "folder link"
        << "swap sub" << true << true << link << "kept edits"
        << "" << QStringList { outside, "d/sub.moved/f.txt" + more };
    QTest::newRow("chain retargeted while asked")
        << "chain"
        << "retarget mid" << true << true << link << "kept edits"
        << "" << QStringList { outside, "d/real/f.txt" + more };
    QTest::newRow("folder replaced while asked")
        << "folder"
        << "replace sub" << true << true << "Its folder was replaced by another since it was loaded"
        << "kept edits"
        << "" << QStringList { "d/sub/f.txt=theirs\n", "d/sub.moved/f.txt" + more };
    QTest::newRow("link retargeted while asked")
        << "file link"
        << "retarget a.txt" << true << true << "now leads to %1/outside/secret"
        << "kept edits"
        << "" << QStringList { "outside/secret=secret\n", "real.txt" + more };
    // The folder is still the one loaded, so this copy may lie beside the file. "Yes" was given
    // for the file seen at the time of the question, not for the one that replaced it.
    QTest::newRow("file renamed over while asked")
        << "folder"
        << "rename over" << true << true << "replaced again while it was asked about"
        << "beside"
        << "" << QStringList { "d/sub/f.txt=theirs\n" };
    // Answered "No", so the file is left alone in any case. The copy still must not go through the
    // swapped folder and lies with the kept edits.
    QTest::newRow("folder swapped for a link while asked, kept")
        << "folder"
        << "swap sub, keep" << true << true << "The file was not changed."
        << "kept edits"
        << "" << QStringList { outside, "d/sub.moved/f.txt" + more };
    // The change does nothing here: the row shows that a plain "Yes" still writes when all is as
    // it was at the question.
    QTest::newRow("nothing while asked") << "folder"
                                         << "" << true << true << ""
                                         << ""
                                         << "d/sub/f.txt" << QStringList();
}

void tst_TextViewer::saveBackThroughFoldersAndLinks()
{
    QFETCH(QString, layout);
    QFETCH(QString, change);
    QFETCH(bool, whileAsked);
    QFETCH(bool, asked);
    QFETCH(QString, told);
    QFETCH(QString, keptIn);
    QFETCH(QString, written);
    QFETCH(QStringList, untouched);
    // A folder for each row, named by its title, as the rows leave moved folders and links behind.
    const QString root = m_env.folder(QStringLiteral("through-") + QTest::currentDataTag());
    const auto at = [&](const char* rel) { return root + QLatin1Char('/') + QLatin1String(rel); };
    // The same path as bytes, for the system calls.
    const auto native = [&](const char* rel) { return QFile::encodeName(at(rel)); };
    QVERIFY(QDir().mkpath(at("outside")));
    QVERIFY(writeFile(at("outside/f.txt"), "outside\n"));
    QVERIFY(writeFile(at("outside/secret"), "secret\n"));
    // path is what the viewer is given, file where the bytes really are. They differ when a link
    // is on the way.
    QString path, file; // as loaded; the file itself
    if (layout == QLatin1String("file link")) {
        QVERIFY(writeFile(at("real.txt"), "one\n"));
        QCOMPARE(::symlink("real.txt", native("a.txt").constData()), 0);
        path = at("a.txt");
        file = at("real.txt");
    } else if (layout == QLatin1String("chain")) {
        QVERIFY(QDir().mkpath(at("d/real")));
        QVERIFY(writeFile(at("d/real/f.txt"), "one\n"));
        // Link targets are relative to the folder holding the link: d/l leads to d/mid and that to
        // d/real.
        QCOMPARE(::symlink("real", native("d/mid").constData()), 0);
        QCOMPARE(::symlink("mid", native("d/l").constData()), 0);
        path = at("d/l/f.txt");
        file = at("d/real/f.txt");
    } else {
        QVERIFY(QDir().mkpath(at("d/sub")));
        QVERIFY(writeFile(at("d/sub/f.txt"), "one\n"));
        if (layout == QLatin1String("folder link"))
            QCOMPARE(::symlink("sub", native("d/l").constData()), 0);
        path = at(layout == QLatin1String("folder link") ? "d/l/f.txt" : "d/sub/f.txt");
        file = at("d/sub/f.txt");
    }
    show(path, false);
    QVERIFY(!m_viewer->locked());
    type(QStringLiteral("edit "), 0);

    // Set when the change is made, so it happens once and the test can see that the question it
    // waits for really came.
    bool changed = false;
    // Does what the row names and tells whether each step worked. A row with no change falls
    // through to the end and gives true.
    const auto makeChange = [&] {
        changed = true;
        if (change.startsWith(QLatin1String("swap sub"))) {
            // Relative, as a program that plants it would write it.
            return ::rename(native("d/sub").constData(), native("d/sub.moved").constData()) == 0
                && ::symlink("../outside", native("d/sub").constData()) == 0;
        }
        if (change == QLatin1String("replace sub")) {
            // The old folder is moved away and not emptied, so the new one of the same name is a
            // different folder with a file of its own.
            return ::rename(native("d/sub").constData(), native("d/sub.moved").constData()) == 0
                && QDir().mkpath(at("d/sub")) && writeFile(at("d/sub/f.txt"), "theirs\n");
        }
        if (change == QLatin1String("retarget mid")) {
            return ::unlink(native("d/mid").constData()) == 0
                && ::symlink("../outside", native("d/mid").constData()) == 0;
        }
        if (change == QLatin1String("retarget a.txt")) {
            return ::unlink(native("a.txt").constData()) == 0
                && ::symlink(native("outside/secret").constData(), native("a.txt").constData())
                == 0;
        }
        if (change == QLatin1String("rename over")) {
            // Built from file and not from path: with a link on the way its target is replaced and
            // the link stays.
            const QString theirs = file + QStringLiteral(".new");
            return writeFile(theirs, "theirs\n")
                && ::rename(
                       QFile::encodeName(theirs).constData(), QFile::encodeName(file).constData())
                == 0;
        }
        return true;
    };
    if (whileAsked) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append) && f.write("more\n") == 5);
        // Closed before the save, so that the added line is on disk when the file is compared.
        f.close();
        bool madeIt = false;
        // Runs while a question is open. The first one, "Save File?", is let pass; the change is
        // made during the one about the disk, after the viewer has looked at the file and before
        // it has an answer.
        m_prompts->whileOpen = [&](const RecordingPrompts::Asked& question) {
            if (!changed && question.text.contains(QLatin1String("changed on disk")))
                madeIt = makeChange();
        };
        m_prompts->buttonAnswers << QMessageBox::Yes
                                 << (change.endsWith(QLatin1String(", keep")) ? QMessageBox::No
                                                                              : QMessageBox::Yes);
        m_viewer->saveBack();
        // Without this check a row whose question never came would test nothing of what it is
        // meant for.
        QVERIFY(changed && madeIt);
    } else {
        QVERIFY(makeChange());
        // The second answer is for "changed on disk" and stays unused in the rows that do not ask.
        m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::Yes;
        m_viewer->saveBack();
    }
    QCOMPARE(m_prompts->asked.size() > 1 && m_prompts->asked.at(1).text.contains("changed on disk"),
        asked);
    const QString last = m_prompts->asked.last().text;
    if (told.isEmpty()) {
        // A save that works shows its questions and nothing after them.
        QCOMPARE(m_prompts->count(QStringLiteral("message")), asked ? 2 : 1);
    } else {
        // arg() is called just for texts with a place marker, as it warns about one that has none.
        const QString expected = told.contains(QLatin1String("%1")) ? told.arg(root) : told;
        QVERIFY2(last.contains(expected), qPrintable(last));
        // Named, whatever the panel shows by now.
        QVERIFY2(last.startsWith(DisplayFileName(path) + QStringLiteral("\n\n")), qPrintable(last));
        const QString copy = last.mid(last.indexOf(QStringLiteral("kept in ")) + 8);
        // "beside" means the folder as it was loaded; the other place is a folder of the working
        // folder, away from the paths that were changed.
        const QString folder = keptIn == QLatin1String("beside")
            ? QFileInfo(path).path()
            : m_env.workingFolder() + QStringLiteral("/KeptEdits");
        QVERIFY2(copy.startsWith(folder + QLatin1Char('/')), qPrintable(copy));
        QCOMPARE(readFile(copy), QByteArray("edit one\n"));
    }
    if (!written.isEmpty())
        QCOMPARE(readAll(root + QLatin1Char('/') + written), QByteArray("edit one\n"));
    for (const QString& check : untouched) {
        // Cut at the first "=": the path is before it, the expected content after it.
        const qsizetype eq = check.indexOf(QLatin1Char('='));
        QCOMPARE(readAll(root + QLatin1Char('/') + check.left(eq)), check.mid(eq + 1).toUtf8());
    }
    // Either the file or a copy holds the edit in all these rows, so there is nothing left to ask
    // about.
    QVERIFY(!m_viewer->isModified());
}

namespace {

// The probe behind saveBackOfAUsersFileInAFolderOfRoots, run as the ordinary
// user: show the file, edit it, change it on disk, save with the answer given
// to "changed on disk"; each question is printed as "title|text", one record
// each.
int saveProbe(const QString& path, const QString& overwrite)
{
    auto prompts = std::make_unique<RecordingPrompts>();
    // Kept for PrintAsked(); the recorder itself belongs to Prompts from the move below until it
    // is reset.
    RecordingPrompts* recorded = prompts.get();
    recorded->buttonAnswers << QMessageBox::Yes
                            << (overwrite == QLatin1String("yes") ? QMessageBox::Yes
                                                                  : QMessageBox::No);
    Prompts::set(std::move(prompts));
    {
        // In a block of its own, so that the window and its viewer are gone before the recorder
        // is.
        QWidget window;
        auto* viewer = new TextViewer(&window);
        viewer->showTextFile(path, false);
        // The QtTest macros need a running test, and this process has none, so the load is awaited
        // by hand, for a minute at most.
        QDeadlineTimer loaded(60000);
        while (viewer->loading() && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // 2 means the text did not load or is locked, 3 that the file could not be changed. Any of
        // them makes the run a failure and not a set of answers.
        if (viewer->loading() || viewer->locked())
            return 2;
        viewer->txtViewer->setCursorPosition(0);
        viewer->txtViewer->insertText(QStringLiteral("edit "));
        // Changed after the load, so that the save has to ask. The user may write the file he owns
        // even though its folder is root's.
        QFile f(path);
        if (!f.open(QIODevice::Append) || f.write("more\n") != 5)
            return 3;
        f.close();
        viewer->saveBack();
    }
    // Printed while the recorder still exists; the reset after it gives it up.
    PrintAsked(*recorded);
    Prompts::set(nullptr);
    return 0;
}

} // namespace

void tst_TextViewer::saveBackOfAUsersFileInAFolderOfRoots_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("keptEdits"); // the user's folder of kept edits can be had
    QTest::newRow("kept, not overwritten") << false << true;
    QTest::newRow("overwritten") << true << true;
    // The answer is "Yes", and still nothing may be written, because there is no place for the
    // copy that has to come first.
    QTest::newRow("nowhere to keep a copy") << true << false;
}

// An ordinary user's file in a folder of root's (755): the copy made first
// cannot lie beside it, so it goes to the user's kept edits, and stays there
// when the edit did not reach the file.
void tst_TextViewer::saveBackOfAUsersFileInAFolderOfRoots()
{
    if (::geteuid() != 0)
        QSKIP("needs root to hand the file to another user");
    QFETCH(bool, overwrite);
    QFETCH(bool, keptEdits);
    const QString base = m_env.path();
    // Another user has to be able to pass through the base folder to reach the file and his home.
    QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    const QString rootsFolder = m_env.folder(QStringLiteral("roots-") + QTest::currentDataTag());
    const QString path = rootsFolder + QStringLiteral("/notes.txt");
    QVERIFY(writeFile(path, "one\n"));
    // The probe runs as this user: the copy it makes is checked for the same number further down.
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    // The owner root may write here; the user can enter and read, but not create a file beside
    // notes.txt.
    QCOMPARE(::chmod(QFile::encodeName(rootsFolder).constData(), 0755), 0);
    const QString home = m_env.folder(QStringLiteral("nobody-") + QTest::currentDataTag());
    QCOMPARE(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    // A program folder of root's is not the user's to use.
    if (!keptEdits)
        QVERIFY(QDir().mkpath(home + QStringLiteral("/corvane")));

    // Each folder the program looks up for its user is pointed into the new home, so the probe
    // leaves the data of the real account alone.
    const NobodyRun probe
        = RunAsNobody({ QStringLiteral("--probe-save"), path,
                          overwrite ? QStringLiteral("yes") : QStringLiteral("no") },
            { { QStringLiteral("HOME"), home },
                { QStringLiteral("CORVANE_HOME"), home + QStringLiteral("/corvane") },
                { QStringLiteral("CORVANE_REGISTRY"), home + QStringLiteral("/registry.sqlite") },
                { QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data") },
                { QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config") } });
    QVERIFY(probe.finished);
    // Passes on what the probe wrote to its error output when it did not end well.
    QVERIFY2(probe.passed, probe.errors.constData());
    const QStringList asked = probe.asked;
    QVERIFY2(asked.size() >= 2 && asked.at(1).contains(QLatin1String("changed on disk")),
        qPrintable(asked.join(QLatin1Char('\n'))));
    // Nothing of ours in root's folder.
    QCOMPARE(QDir(rootsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "notes.txt" });
    const QString kept = home + QStringLiteral("/corvane/KeptEdits");
    if (!keptEdits) {
        // Not written without a copy first: the edit stays in the viewer, and it is said where
        // no copy could go.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(readFile(path), QByteArray("one\nmore\n"));
        // The reason in brackets has to be the system's text for a refused permission, not some
        // later error.
        QVERIFY2(asked.last().contains(
                     QStringLiteral("neither beside the file nor in the folder for kept edits (%1)")
                         .arg(QString::fromLocal8Bit(strerror(EACCES))))
                && asked.last().endsWith(QStringLiteral("it stays here, to be saved again or "
                                                        "copied.")),
            qPrintable(asked.last()));
        // No folder for kept edits was made on the way to the failure either.
        QVERIFY(!QFileInfo::exists(kept));
        return;
    }
    if (overwrite) {
        // No third message, since the save worked.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(readFile(path), QByteArray("edit one\n"));
        // The copy made first went once the file held the edit.
        QVERIFY(QDir(kept).isEmpty());
        return;
    }
    QCOMPARE(asked.size(), 3);
    // The answer was "No": the line from the other program is still there and the edit is not.
    QCOMPARE(readFile(path), QByteArray("one\nmore\n"));
    const QString told = asked.last();
    QVERIFY2(told.contains(QStringLiteral("kept in ") + kept + QLatin1Char('/')), qPrintable(told));
    const QString copy = told.mid(told.indexOf(QStringLiteral("kept in ")) + 8);
    QCOMPARE(readFile(copy), QByteArray("edit one\n"));
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(copy).constData(), &st), 0);
    // The copy belongs to the user himself and nobody else may read it, whatever the mode of the
    // original.
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

int main(int argc, char** argv)
{
    // Made before the branch, as the probe needs widgets just like the tests.
    QApplication app(argc, argv);
    // Written by hand in place of QTEST_MAIN so that this program can be started again as the
    // probe. Other arguments are passed on to QtTest, which has its own.
    if (argc == 4 && qstrcmp(argv[1], "--probe-save") == 0)
        return saveProbe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_TextViewer test;
    // QTEST_MAIN would set this too; it tells QtTest where the source lies, for finding test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textviewer.moc"
