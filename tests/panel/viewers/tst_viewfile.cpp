// ViewFile on a real panel against a recording host: which viewer ends up on
// screen for which file, the text fallback, and clearing the area.
#include <QtTest>

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTextBrowser>
#include <QTextEdit>

#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "panel/fPanel.h"
#include "panel/viewers/HtmlBounds.h"
#include "panel/viewers/HtmlDocument.h"
#include "panel/viewers/TextLinesEdit.h"
#include "panel/viewers/TextViewer.h"
#include "panel/viewers/WebViewer.h"
#include "platform/files/NativeName.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/panel/ViewerPanel.h"
#include "tests/support/FileAccesses.h"
#include "tests/support/LayoutBounds.h"
#include "tests/support/LayoutPages.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/StallWatchdog.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

// Two bytes, low byte first: 0x1234 gives 34 12. Bits above the sixteenth are dropped, so a caller
// must keep its value at 65535 or below.
QByteArray le16(quint32 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

// The low half goes first, so 0x00012345 becomes 45 23 01 00.
QByteArray le32(quint32 v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// A ZIP archive of `count` empty entries, "folder/file000000.txt" on.
QByteArray manyEntryZip(int count)
{
    QByteArray local;
    QByteArray central;
    for (int i = 0; i < count; ++i) {
        const QByteArray name
            = "folder/file" + QByteArray::number(i).rightJustified(6, '0') + ".txt";
        // Taken before this entry's header is appended, so it is where that header starts. A local
        // header is 30 bytes plus a name of 21, which puts entry 0 at 0, entry 1 at 51 and entry 2
        // at 102.
        const quint32 offset = quint32(local.size());
        local += "PK\x03\x04" + QByteArray(22, '\0') + le16(quint32(name.size())) + le16(0) + name;
        // A central record is 46 fixed bytes and the name. The name length stands at byte 28 and
        // the local offset at byte 42, which is what the runs of 24 and 12 zeros make room for.
        central += "PK\x01\x02" + QByteArray(24, '\0') + le16(quint32(name.size()))
            + QByteArray(12, '\0') + le32(offset) + name;
    }
    // The end record is 22 bytes: signature, disk numbers, the count twice, then the size of the
    // directory and its start. The directory follows the local headers directly, so its start
    // equals local.size().
    return local + central + "PK\x05\x06" + QByteArray(4, '\0') + le16(quint32(count))
        + le16(quint32(count)) + le32(quint32(central.size())) + le32(quint32(local.size()))
        + le16(0);
}

// A ZIP archive with one entry, "inside.txt".
QByteArray oneEntryZip()
{
    const QByteArray name = "inside.txt";
    QByteArray central = "PK\x01\x02" + QByteArray(24, '\0') + le16(quint32(name.size()))
        + QByteArray(16, '\0') + name;
    return QByteArray("PK\x03\x04") + QByteArray(26, '\0') + central + "PK\x05\x06"
        + QByteArray(16, '\0') + le16(0);
}

// Whether the anchor's line stands in the viewer's visible part.
bool anchorInView(QTextBrowser* web, const QString& name)
{
    // Walks blocks and their fragments until one carries the anchor name in its character format.
    // The first match decides, and a name that is nowhere in the document gives false.
    QTextDocument* doc = web->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().anchorNames().contains(name))
                continue;
            // Block positions count from the top of the document, as the scroll bar's value does,
            // so the two compare directly. With a viewport 200 high scrolled to 500, tops from 500
            // up to but not including 700 count as in view.
            const qreal top = doc->documentLayout()->blockBoundingRect(block).top();
            const int shown = web->verticalScrollBar()->value();
            return top >= shown && top < shown + web->viewport()->height();
        }
    }
    return false;
}

// Notes what the panel's header shows whenever a message comes up.
class HeaderAtMessage : public RecordingPrompts {
public:
    // Must be set before a message can come up, since calling an empty std::function throws.
    std::function<QString()> header;
    QStringList headers;
    QMessageBox::StandardButton messageBox(QWidget* owner, QMessageBox::Icon icon,
        const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override
    {
        headers << header();
        return RecordingPrompts::messageBox(owner, icon, title, text, buttons, defaultButton);
    }
};

} // namespace

// The test environment lives for the whole run, while init() and cleanup() give every test
// function and every data row a new window, panel, host state and prompts. Files written by one
// test therefore stay on disk for the next, but nothing on screen does.
class tst_ViewFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void routes_data();
    void routes();
    void ignoredPaths();
    void webThenText();
    void failedArchiveShowsMessageThenText();
    void unreadEntriesSayWhy_data();
    void unreadEntriesSayWhy();
    void leavingTheFolderClearsTheViewer();
    void largeListingComesInAsRead();
    void anotherFileEndsTheListing();
    void asTextAndCleanOnce();
    void clearAll();
    void richTextAndListingsInViewerColours();
    void richTextStopsAtTheLimit();
    void pageResourcesOnlyRegularFiles();
    void deepTablesBounded();
    void linksFollowed();
    void pagesLaidOutWithinBounds_data();
    void pagesLaidOutWithinBounds();
    void narrowViewerLaysOutAtTheLeast();
    void richTextScreenshot();
    void textViewerFontIsReadable();

private:
    // Puts the file into one folder shared by the whole run, which lets pages name each other by
    // relative links. A name used twice means the same path.
    QString file(const QString& name, const QByteArray& bytes);
    // isHidden() looks at the widget's own flag, so the answer does not depend on whether the
    // window around it is on screen.
    bool textShown() const { return !m_panel->textViewer->isHidden(); }
    // The null check covers a panel whose web viewer does not exist; that counts as not shown.
    bool webShown() const { return m_panel->wbViewer && !m_panel->wbViewer->isHidden(); }

    std::unique_ptr<TestEnvironment> m_env;
    // The panel is given this object's address. It is declared before m_window, so it is destroyed
    // after it and outlives the widgets that may still call it.
    RecordingPanelHost m_host;
    std::unique_ptr<QWidget> m_window;
    // Set anew by init() for each test. Nothing here deletes it directly; cleanup() drops the
    // window it was made in.
    fPanel* m_panel = nullptr;
    // A plain pointer to the object handed over to Prompts::set(), which owns it. A test that
    // installs prompts of its own has to point this at them, or its counts come from the wrong
    // recorder.
    RecordingPrompts* m_prompts = nullptr;
};

QString tst_ViewFile::file(const QString& name, const QByteArray& bytes)
{
    const QString path = m_env->folder(QStringLiteral("files")) + QLatin1Char('/') + name;
    // The named variant writes to the very bytes the name stands for, also where they are not
    // UTF-8. The plain writeFile() would land on another name, which routes() uses for its decoy.
    writeFileNamed(path, bytes);
    return path;
}

void tst_ViewFile::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

void tst_ViewFile::init()
{
    auto prompts = std::make_unique<RecordingPrompts>();
    // Taken before the move, which leaves the unique_ptr empty.
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    // Assigned in place, so calls and options from the test before are gone while the address
    // passed to the panel stays the same.
    m_host = RecordingPanelHost();
    m_window = std::make_unique<QWidget>();
    m_panel = ShowViewerPanel(&m_host, m_window.get());
    // routes() writes this value for one of its rows and does not take it back. Removing it here
    // puts the next row on the default list again.
    RegRemoveValue(HKEY_LOCAL_MACHINE, kCorvaneSettingsKey, "BrowserQuib");
}

void tst_ViewFile::cleanup()
{
    // The window goes while the prompts are still installed, so anything the closing panel asks is
    // recorded.
    m_window.reset();
    Prompts::set(nullptr);
    // A global flag. If a test stops at a failed check between setting it and showing a file, it
    // would otherwise change the first text of the next test.
    gCleanAsciiOnce = false;
}

void tst_ViewFile::routes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Empty means that the setting is not written, so the row runs on the default list.
    QTest::addColumn<QString>("browserList");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("text"); // what the text box shows, when it is on screen

    const QByteArray page = "<html><body><p>Hello <b>web</b></p></body></html>";
    QTest::newRow("no extension: text")
        << "readme" << QByteArray("plain words") << "" << false << "plain words";
    // The extension in capitals checks that its case does not matter.
    QTest::newRow(".HTM: web") << "page.HTM" << page << "" << true << "";
    QTest::newRow(".html not in the default list: text")
        << "page.html" << page << "" << false << QString::fromLatin1(page);
    // The blank after the comma stays part of the entry, so the list holds \" html\", which is not
    // the file's extension, and the page appears as source.
    QTest::newRow("list entry with a blank does not match html")
        << "page.html" << page << "htm, html" << false << QString::fromLatin1(page);
    // The text column stays empty here, because routes() checks a listing by its heading and its
    // entry and not as a whole.
    QTest::newRow("zip: its listing") << "a.zip" << oneEntryZip() << "" << false << "";
    QTest::newRow("z without an end record: text")
        << "b.z" << QByteArray("not an archive") << "" << false << "not an archive";
    // The blank after a control word ends that word and is not text, so \"\\rtf1 Dear\" begins
    // with the D. The closing \\par is what gives the line break at the end.
    QTest::newRow("rtf: rich text") << "letter.rtf" << QByteArray("{\\rtf1 Dear {\\b you}\\par}")
                                    << "" << false << "Dear you\n";
    // For this and the next row the extension promises a format that the bytes do not keep. The
    // bytes then appear as plain text, and routes() also checks that no message comes up.
    QTest::newRow("broken rtf: text")
        << "broken.rtf" << QByteArray("no rich text here") << "" << false << "no rich text here";
    QTest::newRow("not a picture: text")
        << "photo.jpg" << QByteArray("JFIF?") << "" << false << "JFIF?";

    // A name that is not UTF-8 reaches its own file, not the one Qt's file
    // classes would make of it.
    const QString cafe = DecodeFileName("caf\xE9");
    // E9 opens a three-byte sequence in UTF-8, but the next byte here is the dot of the extension,
    // so the name cannot be decoded as UTF-8.
    QTest::newRow("non-UTF-8 name: text")
        << cafe + ".txt" << QByteArray("own bytes") << "" << false << "own bytes";
    QTest::newRow("non-UTF-8 name: rtf")
        << cafe + ".rtf" << QByteArray("{\\rtf1 own}") << "" << false << "own";
    QTest::newRow("non-UTF-8 name: zip") << cafe + ".zip" << oneEntryZip() << "" << false << "";
    QTest::newRow("non-UTF-8 name: web") << cafe + ".htm" << page << "" << true << "";
}

void tst_ViewFile::routes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, browserList);
    QFETCH(bool, web);
    QFETCH(QString, text);
    // Written before ViewFile() is called, so the choice of viewer can take it into account.
    // init() removes it before the next row.
    if (!browserList.isEmpty())
        RegWriteValue(HKEY_LOCAL_MACHINE, kCorvaneSettingsKey, "BrowserQuib", browserList, false);
    const QString path = file(name, bytes);
    // For a name that is not plain, a second file is put where Qt's file classes would look. A
    // viewer going that way would show \"decoy\" in place of \"own bytes\", and the comparison
    // below would fail.
    if (!IsPlainFileName(path))
        QVERIFY(writeFile(path, "{\\rtf1 decoy}")); // lands on the U+FFFD name
    m_panel->ViewFile(path);
    QCOMPARE(webShown(), web);
    // Together with the line before, this demands exactly one viewer on screen: never both, and
    // never neither.
    QCOMPARE(textShown(), !web);
    if (name.endsWith(QLatin1String(".zip"))) {
        const QString listing = m_panel->textViewer->text();
        QVERIFY2(listing.startsWith(QStringLiteral("Date                  \tSize      \tName\n\n")),
            qPrintable(listing));
        // The tab before the name shows that it stands in a column of its own, after date and
        // size.
        QVERIFY(listing.contains(QStringLiteral("\tinside.txt")));
        QVERIFY(m_panel->textViewer->tag().isEmpty()); // never offered for saving
    } else if (!web) {
        QCOMPARE(m_panel->textViewer->text(), text);
    } else {
        // The bold tags are gone from the plain text, so the page was really parsed and not shown
        // as source.
        QVERIFY(m_panel->wbViewer->toPlainText().contains(QStringLiteral("Hello web")));
    }
    QVERIFY(m_host.calls.contains(QStringLiteral("caption ") + DisplayFileName(path)));
    QCOMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(path));
    // Falling back to text has to happen silently, for example for the broken rich text and the
    // false picture.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
}

void tst_ViewFile::ignoredPaths()
{
    // Building the panel may already have made calls, and the check below is for none at all.
    m_host.calls.clear();
    m_panel->ViewFile(QString());
    m_panel->ViewFile(m_env->path() + QStringLiteral("/missing.txt"));
    // The folder's name ends like a text file's, so the extension cannot be what turns it away.
    m_panel->ViewFile(m_env->folder(QStringLiteral("a-folder.txt")));
    QVERIFY(m_host.calls.isEmpty());
    QVERIFY(!textShown());
}

void tst_ViewFile::webThenText()
{
    m_panel->ViewFile(file(QStringLiteral("p.htm"), "<p>page</p>"));
    QVERIFY(webShown());
    // A remote picture is never fetched: the page, and the viewer's own
    // empty document, show the placeholder.
    const QUrl remote(QStringLiteral("http://127.0.0.1:9/x.png"));
    QCOMPARE(m_panel->wbViewer->document()
                 ->resource(QTextDocument::ImageResource, remote)
                 .value<QImage>(),
        PicturePlaceholder());
    // Asked of the viewer itself, so the refusal does not rest on what the document has already
    // stored.
    QCOMPARE(m_panel->wbViewer->loadResource(QTextDocument::ImageResource, remote).value<QImage>(),
        PicturePlaceholder());
    m_panel->ViewFile(file(QStringLiteral("t.txt"), "text"));
    QVERIFY(!webShown());
    QVERIFY(m_panel->wbViewer->toPlainText().isEmpty()); // parked on an empty page
    QVERIFY(textShown());
}

void tst_ViewFile::failedArchiveShowsMessageThenText()
{
    // An ARJ archive whose main header does not check out.
    QByteArray arj = "\x60\xEA" + le16(40) + QByteArray(30, '\0') + "x.arj" + '\0' + '\0'
        + QByteArray(6, '\0');
    // The date is packed the DOS way, years since 1980 times 512, month times 32, then the day: 23
    // * 512 + 0 * 32 + 1 = 11777.
    QByteArray entry = "\x60\xEA" + le16(34) + char(30) + QByteArray(7, '\0') + le16(0)
        + le16((2003 - 1980) * 512 + 0 * 32 + 1) + QByteArray(8, '\0') + QByteArray(10, '\0') + "f"
        + '\0' + '\0' + QByteArray(6, '\0');
    const QString path = file(QStringLiteral("bad.arj"), arj + entry + "\x60\xEA\0\0");
    // While the message is up, the header names the archive, not the file before.
    auto watch = std::make_unique<HeaderAtMessage>();
    // Reads the label when a message comes up and not now, so the note is of the header at that
    // moment.
    watch->header = [this] { return m_panel->lblHdr[0]->text(); };
    HeaderAtMessage* headers = watch.get();
    // Pointed at the new recorder before the move empties watch. headers keeps the derived type
    // for the check on the noted headers.
    m_prompts = watch.get();
    Prompts::set(std::move(watch));
    // Gives the header an older name to be caught with: if the panel set its header only after
    // reading the archive, the note would say before.txt.
    m_panel->ViewFile(file(QStringLiteral("before.txt"), "before"));
    m_panel->ViewFile(path);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QVERIFY2(m_prompts->asked.first().text.startsWith(DisplayFileName(path) + QLatin1Char('\n')),
        qPrintable(m_prompts->asked.first().text));
    QVERIFY2(m_prompts->asked.first().text.endsWith(QStringLiteral(
                 "\n\nThe file is not a valid ARJ archive: its main header is damaged.")),
        qPrintable(m_prompts->asked.first().text));
    // One entry, as there was one message, and it already names the archive.
    QCOMPARE(headers->headers, QStringList { DisplayFileName(path) });
    QVERIFY(textShown());
    // The first byte of the archive is 0x60, a backtick in ASCII, so the file's own bytes are what
    // the text box shows after the message.
    QVERIFY(m_panel->textViewer->text().startsWith(QStringLiteral("`")));
}

// A pipe, a socket, a link that leads nowhere: the viewer says why it shows
// nothing of it, and nothing of the file before; the header names the entry.
void tst_ViewFile::unreadEntriesSayWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("pipe") << "pipe"
                          << "is a pipe and is not read.";
    QTest::newRow("link to a pipe") << "link to pipe"
                                    << "is a pipe and is not read.";
    QTest::newRow("socket") << "socket"
                            << "is a socket and is not read.";
    QTest::newRow("dangling link") << "dangling"
                                   << "leads nowhere.";
    QTest::newRow("link loop") << "loop"
                               << "leads nowhere.";
}

void tst_ViewFile::unreadEntriesSayWhy()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    // The function runs once per row in one environment, and mkfifo, symlink and bind all fail on
    // a path that exists. The counter gives each row its own folder: entries-1, entries-2 and so
    // on.
    static int made = 0;
    const QString dir = m_env->folder(QStringLiteral("entries-%1").arg(++made));
    const QString path = dir + QStringLiteral("/entry");
    const QByteArray name = EncodeFileName(path);
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == QLatin1String("link to pipe")) {
        QCOMPARE(::mkfifo(EncodeFileName(dir + QStringLiteral("/fifo")).constData(), 0600), 0);
        // A relative target is looked up from the folder of the link, so this reaches the pipe
        // made just before.
        QCOMPARE(::symlink("fifo", name.constData()), 0);
    } else if (kind == QLatin1String("socket")) {
        // Binding is what creates the entry on disk. Closing the descriptor does not remove it, so
        // the viewer still meets a socket there.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Strictly less, to keep a zero byte behind the name in the zeroed structure. An
        // environment folder with a very long path fails here and not with a cut name.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    } else if (kind == QLatin1String("dangling")) {
        QCOMPARE(::symlink("gone.txt", name.constData()), 0);
    } else {
        // The link names itself, so following it never arrives and the system gives up with an
        // error.
        QCOMPARE(::symlink("entry", name.constData()), 0);
    }
    // Puts some text on screen first, so that anything left over from it would break the exact
    // comparison below.
    m_panel->ViewFile(file(QStringLiteral("before.txt"), "the file before"));
    StallWatchdog stalls(60000); // a pipe that were opened would hold the loop for good
    m_panel->ViewFile(path);
    QVERIFY(textShown());
    QCOMPARE(m_panel->textViewer->text(), DisplayFileName(path) + QLatin1Char(' ') + says);
    QVERIFY(m_panel->textViewer->tag().isEmpty());
    QCOMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(path));
    QVERIFY(m_host.calls.contains(QStringLiteral("caption ") + DisplayFileName(path)));
}

// After a change of folder the viewer shows nothing of the folder left.
void tst_ViewFile::leavingTheFolderClearsTheViewer()
{
    const QString first = m_env->folder(QStringLiteral("first"));
    const QString second = m_env->folder(QStringLiteral("second"));
    QVERIFY(writeFile(first + QStringLiteral("/shown.txt"), "shown before"));
    QVERIFY(m_panel->PTxShList1->Folder()->setPathName(first));
    // The panel takes over the new folder while events run, so the test has to wait for it before
    // it shows a file.
    QTRY_COMPARE(m_panel->sFolderPath, first);
    // Set by hand, so that the later check for an empty value has something that must have been
    // cleared.
    m_panel->sViewedFile = first + QStringLiteral("/shown.txt");
    m_panel->ViewFile(m_panel->sViewedFile);
    QVERIFY(textShown());
    QVERIFY(m_panel->PTxShList1->Folder()->setPathName(second));
    QTRY_COMPARE(m_panel->sFolderPath, second);
    // Checked without waiting: by the time the panel reports the new folder, the viewer has to be
    // empty already.
    QVERIFY(!textShown());
    QVERIFY(m_panel->textViewer->text().isEmpty());
    QVERIFY(m_panel->sViewedFile.isEmpty());
    QVERIFY(m_panel->lblHdr[0]->text() != DisplayFileName(first + QStringLiteral("/shown.txt")));
}

void tst_ViewFile::asTextAndCleanOnce()
{
    const QString page = file(QStringLiteral("q.htm"), "<p>a</p>");
    // With the switch on, a page that would go to the web viewer appears as its source, tags
    // included.
    m_panel->ToggleHTMLasTXT(true);
    m_panel->ViewFile(page);
    QVERIFY(textShown());
    QCOMPARE(m_panel->textViewer->text(), QStringLiteral("<p>a</p>"));
    m_panel->ToggleHTMLasTXT(false);

    gCleanAsciiOnce = true;
    // The literal is in pieces because a hex escape takes in every hex digit after it: \\x01
    // directly followed by cd would be read as one number.
    m_panel->ViewFile(file(QStringLiteral("c.zip"),
        QByteArray("ab\x01"
                   "cd\x01"
                   "e\x01"
                   "fg")));
    // Ten bytes become seven characters. The first 01 disappears and joins ab to cd, while the
    // stretch 01 e 01 comes out as a single line break.
    QCOMPARE(m_panel->textViewer->text(), QStringLiteral("abcd\nfg"));
    QVERIFY(!gCleanAsciiOnce); // one call only
    QVERIFY(m_panel->textViewer->locked());
}

// Very many entries: all of them listed, the window answering meanwhile; the
// cleared viewer lets go of the listing.
void tst_ViewFile::largeListingComesInAsRead()
{
    // Close to the 65535 entries that the archive's 16-bit count can hold.
    const int count = 60000;
    const QString zip = file(QStringLiteral("many.zip"), manyEntryZip(count));
    int turns = 0;
    QTimer ticks;
    connect(&ticks, &QTimer::timeout, this, [&] { ++turns; });
    // An interval of 0 fires on every pass of the event loop. The test runs no loop of its own
    // before the count is checked, so turns can grow only if ViewFile() handles events itself.
    ticks.start(0);
    m_panel->ViewFile(zip);
    ticks.stop();
    QVERIFY(textShown());
    QVERIFY(turns > 0); // events were handled while it was read
    // At least, not exactly, because the heading takes lines too.
    QVERIFY(m_panel->textViewer->shownLineCount() >= count);
    const QString listed = m_panel->textViewer->text();
    QVERIFY(listed.contains(QLatin1String("folder/file000000.txt")));
    QVERIFY(listed.contains(QLatin1String("folder/file059999.txt")));
    QCOMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(zip));
    m_panel->ViewerClearAll();
    QVERIFY(!textShown());
    // Hiding the viewer would not be enough; the lines themselves have to be gone.
    QCOMPARE(m_panel->textViewer->txtViewer->lines().size(), 0);
}

// A file shown while a listing is read, or the viewer cleared, ends it:
// nothing of the archive comes after.
void tst_ViewFile::anotherFileEndsTheListing()
{
    const QString zip = file(QStringLiteral("many.zip"), manyEntryZip(60000));
    const QString next = file(QStringLiteral("next.txt"), "next file\n");
    bool nextShown = false;
    // Fires as soon as ViewFile() handles events, so the second call runs nested inside the first.
    // When the outer call goes on, it has to notice that the viewer now belongs to another file.
    QTimer::singleShot(0, this, [&] {
        m_panel->ViewFile(next);
        nextShown = true;
    });
    m_panel->ViewFile(zip);
    // Shows that the nested call really came during the reading. Without it the checks below could
    // pass with nothing interrupted.
    QVERIFY(nextShown);
    QCOMPARE(m_panel->textViewer->text(), QStringLiteral("next file\n"));
    QCOMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(next));
    // Gives anything still queued from the archive time to arrive, and the text must be the same
    // afterwards.
    QTest::qWait(100);
    QCOMPARE(m_panel->textViewer->text(), QStringLiteral("next file\n"));

    bool cleared = false;
    // The same interruption by clearing: the outer call must not bring the text box back or add
    // lines to it.
    QTimer::singleShot(0, this, [&] {
        m_panel->ViewerClearAll();
        cleared = true;
    });
    m_panel->ViewFile(zip);
    QVERIFY(cleared);
    QVERIFY(!textShown());
    QCOMPARE(m_panel->textViewer->txtViewer->lines().size(), 0);
}

void tst_ViewFile::clearAll()
{
    m_panel->sViewedFile = file(QStringLiteral("v.htm"), "<p>v</p>");
    m_panel->ViewFile(m_panel->sViewedFile);
    QVERIFY(webShown());
    m_panel->ViewerClearAll();
    QVERIFY(!webShown());
    QVERIFY(!textShown());
    QVERIFY(m_panel->sViewedFile.isEmpty());
    // Clearing an area that is already empty has to work and change nothing.
    m_panel->ViewerClearAll();
    QVERIFY(!webShown());
    QVERIFY(!textShown());
}

void tst_ViewFile::richTextAndListingsInViewerColours()
{
    m_panel->ViewFile(file(QStringLiteral("colours.rtf"),
        "{\\rtf1\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Helvetica;}}"
        "{\\colortbl;\\red0\\green128\\blue0;}plain {\\cf1 green} {\\f1 sans}\\par}"));
    QVERIFY(textShown());
    QVERIFY(!m_panel->textViewer->locked());
    QCOMPARE(m_panel->rtbViewer->palette().color(QPalette::Text), QColor(Qt::black));
    const QTextBlock block = m_panel->rtbViewer->document()->firstBlock();
    QStringList seen;
    // One string per fragment, as text, font family and colour. The colour stays empty where the
    // file sets none, so those words follow the viewer's palette.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        seen << QStringLiteral("%1|%2|%3")
                    .arg(it.fragment().text(), f.fontFamilies().toStringList().value(0),
                        f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name()
                                                                    : QString());
    }
    // The colour table opens with an empty entry, number 0, so \\cf1 is the green: 0, 128, 0 gives
    // #008000. Font and colour end with their group, which is why the blank between the two words
    // is Times again and has no colour.
    QCOMPARE(seen,
        QStringList({ "plain |Times|", "green|Times|#008000", " |Times|", "sans|Helvetica|" }));

    m_panel->ViewFile(file(QStringLiteral("l.zip"), oneEntryZip()));
    // A listing has to come up unlocked and in the same black as the rich text, though it uses the
    // other text box.
    QVERIFY(!m_panel->textViewer->locked());
    QCOMPARE(m_panel->textViewer->txtViewer->palette().color(QPalette::Text), QColor(Qt::black));
    QVERIFY(m_panel->textViewer->tag().isEmpty());
}

void tst_ViewFile::richTextStopsAtTheLimit()
{
    m_host.textBoxLimit = QStringLiteral("32000");
    // 100000 letters against a limit of 32000: the first 32000 stay, the box is locked and the two
    // labels come up.
    m_panel->ViewFile(file(QStringLiteral("long.rtf"), "{\\rtf1 " + QByteArray(100000, 'a') + "}"));
    QCOMPARE(m_panel->textViewer->text(), QString(32000, QLatin1Char('a')));
    QVERIFY(m_panel->textViewer->locked());
    QVERIFY(!m_panel->textViewer->lblProg[1]->isHidden());
    QVERIFY(!m_panel->textViewer->lblProg[2]->isHidden());

    // A sparse file: the rich-text start and 160 MB of zeros.
    const QString sparse = file(QStringLiteral("sparse.rtf"), "{\\rtf1 ");
    // Growing a file this way leaves a hole that reads as zeros, so the test has a huge file
    // without writing its bytes.
    QVERIFY(::truncate(QFile::encodeName(sparse).constData(), 160 * 1000 * 1000) == 0);
    m_panel->ViewFile(sparse);
    QVERIFY(textShown());
    // No text is left to show, yet the box stays on screen, locked and with its label, so that the
    // user does not take the file for an empty one.
    QVERIFY(m_panel->textViewer->text().isEmpty());
    QVERIFY(m_panel->textViewer->locked());
    QVERIFY(!m_panel->textViewer->lblProg[2]->isHidden()); // what was left out
    m_host.textBoxLimit = QStringLiteral("640000");
}

// Every picture refused (a pipe, a device, a file that is no picture) shows
// the placeholder, so that Qt never goes and loads the path itself: the pipe
// is never read, the file that is no picture opened only once, by the page's
// own reader.
void tst_ViewFile::pageResourcesOnlyRegularFiles()
{
    // The same folder that file() writes to, so the page's relative names find these entries.
    const QString dir = m_env->folder(QStringLiteral("files"));
    const QString fifo = dir + QStringLiteral("/pipe.png");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // Held open for writing with bytes in it, so that an open of it returns
    // at once and a read finds something but never an end.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    const QByteArray junk(60000, 'j');
    // The bytes must fit into the pipe's buffer, 65536 by default on Linux. The descriptor does
    // not block, so a larger amount would be written in part and fail the comparison.
    QCOMPARE(::write(writer, junk.constData(), size_t(junk.size())), ssize_t(junk.size()));
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(dir + QStringLiteral("/pic.png")));
    const QString words = file(QStringLiteral("words.png"), "words, and no picture");
    // The watches have to be in place before the page is shown, or an early open would not be
    // counted.
    FileAccesses files;
    QVERIFY(files.watch(fifo));
    QVERIFY(files.watch(words));
    // The device and the pipe appear in several spellings, as plain path and as file URL, because
    // a check on one form alone would let the others through.
    const QStringList refused { QStringLiteral("/dev/zero"), QStringLiteral("pipe.png"),
        QStringLiteral("file:///dev/zero"), fifo, QStringLiteral("file://") + fifo, words };
    // Style sheets are fetched as well as pictures, so the device and the pipe are offered by that
    // way too.
    QByteArray html = "<html><head><link rel=stylesheet href=\"/dev/zero\"><link rel=stylesheet "
                      "href=\"pipe.png\"></head><body>";
    for (const QString& name : refused)
        html += "<img src=\"" + name.toUtf8() + "\">";
    html += "<img src=\"pic.png\"><p>shown</p></body></html>";
    const StallWatchdog hangGuard(60000); // a read of the pipe would wait for good
    m_panel->ViewFile(file(QStringLiteral("res.htm"), html));
    QVERIFY(webShown());
    m_panel->wbViewer->grab(); // lays out and paints the pictures
    QVERIFY(m_panel->wbViewer->toPlainText().contains(QStringLiteral("shown")));
    QTextDocument* doc = m_panel->wbViewer->document();
    for (const QString& name : refused) {
        const QVariant r = doc->resource(QTextDocument::ImageResource, QUrl(name));
        QVERIFY2(r.userType() == QMetaType::QImage, qPrintable(name));
        QVERIFY2(r.value<QImage>() == PicturePlaceholder(), qPrintable(name));
    }
    // The one real picture must load at its own size, 3 by 2. This shows that the placeholders
    // come from refusal and not from a viewer that loads nothing.
    QCOMPARE(doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png")))
                 .value<QImage>()
                 .size(),
        QSize(3, 2));
    // Counted while the writer is still open, since closing it would change what a read of the
    // pipe returns.
    QCOMPARE(files.reads(fifo), 0);
    QCOMPARE(files.opens(words), 1);
    ::close(writer);
}

void tst_ViewFile::deepTablesBounded()
{
    QByteArray deep;
    for (int i = 0; i < 30; ++i)
        deep += "<table><tr><td>";
    deep += "core";
    QByteArray deeper;
    for (int i = 0; i < 5000; ++i)
        deeper += "<table><tr><td>";
    // Three shapes: 30 nested tables with text inside, 5000 nested tables that are never closed,
    // and 20000 stray cells with no table around them.
    for (const QByteArray& page :
        { deep, deeper, QByteArray(20000, 'x').replace('x', "<td></tr>") }) {
        m_panel->ViewFile(file(QStringLiteral("deep.htm"), page));
        QVERIFY(webShown());
        m_panel->wbViewer->grab();
        int depth = 0;
        // Goes down through the first child frame at each level and counts the tables on the way.
        // The root itself is not counted, and at the bottom f becomes null, for which qobject_cast
        // gives null and adds nothing.
        for (QTextFrame* f = m_panel->wbViewer->document()->rootFrame(); f;) {
            const QList<QTextFrame*> children = f->childFrames();
            f = children.isEmpty() ? nullptr : children.first();
            depth += qobject_cast<QTextTable*>(f) ? 1 : 0;
        }
        QVERIFY2(depth <= kMaxTableNesting, qPrintable(QString::number(depth)));
    }
}

void tst_ViewFile::linksFollowed()
{
    QByteArray longPage = "<p><a href=\"#end\">down</a> <a href=\"other.htm#there\">other</a></p>";
    QByteArray otherPage = "<p>other page</p>";
    // 300 lines between the top and the anchor push it off the first screen, so finding it in view
    // proves a jump.
    for (int i = 0; i < 300; ++i) {
        longPage += "<p>line</p>";
        otherPage += "<p>other line</p>";
    }
    longPage += "<p><a name=\"end\">end</a></p>";
    otherPage += "<p><a name=\"there\">there</a></p>";
    // Lines below the anchor as well, so that it can be scrolled up into view and is not merely
    // met at the end of the page.
    for (int i = 0; i < 300; ++i)
        otherPage += "<p>below</p>";
    const QString first = file(QStringLiteral("first.htm"), longPage);
    const QString other = file(QStringLiteral("other.htm"), otherPage);
    m_panel->ViewFile(first);
    WebViewer* web = m_panel->wbViewer;
    QVERIFY(webShown());
    // Forces layout and painting, so that the scroll bar has its range before the link is
    // followed.
    web->grab();
    QCOMPARE(web->verticalScrollBar()->value(), 0);
    web->followLink(QUrl(QStringLiteral("#end")));
    QVERIFY(anchorInView(web, QStringLiteral("end")));
    // A link inside the page moves the view and must not change which file the header names.
    QCOMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(first));

    m_host.calls.clear();
    web->followLink(QUrl(QStringLiteral("http://127.0.0.1:9/page")));
    // Of the two addresses the host may be asked to open just the first. The script link has to
    // end here without a call.
    web->followLink(QUrl(QStringLiteral("javascript:alert(1)")));
    QCOMPARE(m_host.callsStarting(QStringLiteral("open ")),
        QStringList { QStringLiteral("open http://127.0.0.1:9/page") });

    // Another page opens at its anchor, and a link back at the first's.
    web->followLink(QUrl(QStringLiteral("other.htm#there")));
    // Another page may open only after the link call has returned, so the header is waited for
    // before the content is checked.
    QTRY_COMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(other));
    QVERIFY(web->toPlainText().contains(QStringLiteral("other page")));
    QTRY_VERIFY(anchorInView(web, QStringLiteral("there")));
    web->followLink(QUrl(QStringLiteral("first.htm#end")));
    QTRY_COMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(first));
    QTRY_VERIFY(anchorInView(web, QStringLiteral("end")));
    // Also from a page short enough to need no scroll bar.
    m_panel->ViewFile(file(QStringLiteral("short.htm"), "<a href=\"other.htm#there\">there</a>"));
    // Without a scroll bar there is no range to jump in yet, so the jump has to wait until the
    // next page's layout provides one.
    QVERIFY(!web->verticalScrollBar()->isVisible());
    web->followLink(QUrl(QStringLiteral("other.htm#there")));
    QTRY_COMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(other));
    QTRY_VERIFY(anchorInView(web, QStringLiteral("there")));
    QTest::qWait(100); // the layout's later steps keep it there
    QVERIFY(anchorInView(web, QStringLiteral("there")));
    // Without an anchor a page opens at its top.
    web->followLink(QUrl(QStringLiteral("other.htm")));
    QTRY_COMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(other));
    // The page before stood at its anchor. The pause lets a late jump show itself before the
    // position is checked.
    QTest::qWait(50);
    QCOMPARE(web->verticalScrollBar()->value(), 0);
    // A link to something that is no file changes nothing.
    web->followLink(QUrl(QStringLiteral("file:///dev/zero")));
    QTest::qWait(50);
    QCOMPARE(m_panel->lblHdr[0]->text(), DisplayFileName(other));
}

// Pages that held the layout for good are shown within its bounds, whole or
// cut with the line that says so, and their layout ends.
void tst_ViewFile::pagesLaidOutWithinBounds_data()
{
    using namespace LayoutPages;
    QTest::addColumn<QByteArray>("page");
    // True where the page has to be cut and end with the line saying so, false where it must be
    // shown whole.
    QTest::addColumn<bool>("cut");
    QTest::newRow("a word of 256 KiB") << longWord(256 * 1024) << false;
    QTest::newRow("ten rows spanning 1000") << spanningRows(10, 1000) << false;
    QTest::newRow("100 rows spanning 1000") << spanningRows(100, 1000) << false;
    // Above the bound on size, unlike the rows before it, so this page is expected cut.
    QTest::newRow("200,000 rows") << manyRows(200000) << true;
    QTest::newRow("16 MiB of words") << words(16 * 1024 * 1024) << true;
    QTest::newRow("480 KB of words in six tables") << wordsInTables(6, 480 * 1000) << true;
    QTest::newRow("a picture 8,389,000 high") << pictures(1, "10", "8389000") << false;
    QTest::newRow("5,000 pictures of 2000 x 2000") << pictures(5000, "2000", "2000") << true;
    // Tries rules against elements: 2000 times 30000 makes 60 million pairs to match, although the
    // page itself is not large.
    QTest::newRow("2,000 style rules over 30,000 elements") << manyRules(2000, 30000) << true;
}

void tst_ViewFile::pagesLaidOutWithinBounds()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, cut);
    // Ends a layout that never finishes, which would otherwise hold the test run instead of
    // failing it.
    const StallWatchdog hangGuard(120000);
    m_panel->ViewFile(file(QStringLiteral("bounded.htm"), page));
    QVERIFY(webShown());
    m_panel->wbViewer->grab();
    // Empty when the page meets its bounds; otherwise a description of what is wrong, which
    // becomes the failure message.
    const QString fault = ShownPageFault(m_panel->wbViewer->document(), cut);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// A page's height is bounded for a layout kMinPageWidth wide: a viewer
// narrower than that lays its pages out that wide (they scroll sideways),
// from the first layout on, before it is shown.
void tst_ViewFile::narrowViewerLaysOutAtTheLeast()
{
    const QString path = file(QStringLiteral("narrow.htm"), LayoutPages::words(64 * 1024));
    // A viewer of its own, without the panel, so that its size can be set before the first page
    // and before it is shown.
    WebViewer viewer;
    viewer.resize(80, 300);
    QVERIFY(viewer.showFile(path));
    // Checked before show(), where the layout could still have taken the 80 pixels of the widget.
    QCOMPARE(viewer.document()->textWidth(), kMinPageWidth);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.document()->textWidth(), kMinPageWidth);
    QVERIFY(viewer.horizontalScrollBar()->maximum() > 0);
    viewer.resize(600, 300);
    // Once the viewer is wider than the least width, the text follows the viewport again. The new
    // layout comes with the resize events, hence the wait. The cast gives QCOMPARE two values of
    // one type.
    QTRY_COMPARE(viewer.document()->textWidth(), qreal(viewer.viewport()->width()));
    QCOMPARE(viewer.horizontalScrollBar()->maximum(), 0);
}

// Only with CORVANE_RICHTEXT_SCREENSHOT=<file.png> (for the docs).
void tst_ViewFile::richTextScreenshot()
{
    const QString shot = qEnvironmentVariable("CORVANE_RICHTEXT_SCREENSHOT");
    if (shot.isEmpty())
        QSKIP("CORVANE_RICHTEXT_SCREENSHOT not set");
    // RTF states a table's columns again for every row. The numbers are right edges in twips, 1440
    // to the inch, so the columns are 2200, 1400 and 1600 wide.
    const QByteArray row = "\\trowd\\cellx2200\\cellx3600\\cellx5200\\pard\\intbl ";
    const QString path = file(QStringLiteral("stock.rtf"),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}"
        "{\\f1\\fswiss Helvetica;}{\\f2\\fmodern Courier New;}}"
        "{\\colortbl;\\red192\\green0\\blue0;\\red0\\green96\\blue160;\\red0\\green128\\blue0;"
        "\\red255\\green240\\blue160;}"
        "{\\f1\\fs32\\b\\cf2 Stock list\\par}\\pard\\fs24 Items on hand, "
        "{\\i checked} on {\\b Monday}:\\par "
            + row + "{\\b Item}\\cell{\\b Count}\\cell{\\b State}\\cell\\row " + row
            + "Bolts\\cell 120\\cell{\\cf3 in stock}\\cell\\row " + row
            + "Nuts\\cell 0\\cell{\\cf1\\b sold out}\\cell\\row " + row
            + "Washers\\cell 15\\cell{\\highlight4 low}\\cell\\row "
              "\\pard{\\f2 Order code: W-15}\\par"
              "\\bullet\\tab Caf\\'e9 \\ldblquote "
              "Ta\\u1073?\\u1083?\\u1080?\\u1094?\\u1103?\\rdblquote\\par}");
    // A fixed size keeps the picture the same whatever the window's layout would give.
    m_panel->picViewer->setGeometry(0, 0, 520, 300);
    m_panel->ViewFile(path);
    QVERIFY(textShown());
    QVERIFY(m_panel->picViewer->grab().save(shot));
}

void tst_ViewFile::textViewerFontIsReadable()
{
    // A click on a text file in the list shows it at the design's viewer
    // font, "Terminal" 6, which no desktop here has: the desktop's fixed
    // font then, at the desktop's size at least.
    if (QFontDatabase::hasFamily(QStringLiteral("Terminal")))
        QSKIP("this desktop has a face named Terminal");
    const QString first = file(QStringLiteral("notes.txt"), "columns\tline up\n");
    const QString second = file(QStringLiteral("notes2.txt"), "columns\tline up\n");
    PTxShList* list = m_panel->PTxShList1;
    QVERIFY(list->Folder()->setPathName(QFileInfo(first).path()));
    auto* view = qobject_cast<QAbstractItemView*>(list->ViewWidget());
    QVERIFY(view);
    // The list needs real room on screen, because the click below is aimed at a pixel of one of
    // its rows.
    m_panel->resize(800, 600);
    m_panel->Form_Resize();
    m_panel->picViewer->show();
    QTRY_VERIFY(view->isVisible() && view->viewport()->height() > 20);
    const auto clickFile = [&](const QString& path) {
        // QTRY macros leave a failed check with a bare return, which does not compile in a lambda
        // that returns a font. The inner lambda takes that return, so after a failure clickFile
        // still goes on.
        [&] { QTRY_VERIFY(list->model()->rowOfPath(path) >= 0); }();
        // Both files hold the same text, so without clearing the check could pass on what the
        // earlier click had left.
        m_panel->textViewer->clear();
        const QModelIndex row = list->model()->index(list->model()->rowOfPath(path), 0);
        // A row outside the visible part has no place to click, so it is brought into view before
        // its rectangle is taken.
        view->scrollTo(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
        [&] { QTRY_COMPARE(m_panel->textViewer->text(), QStringLiteral("columns\tline up\n")); }();
        return m_panel->textViewer->txtViewer->font();
    };
    const QFont shown = clickFile(first);
    QVERIFY2(shown.pointSizeF() >= QApplication::font().pointSizeF(),
        qPrintable(QString::number(shown.pointSizeF())));
    // QFontInfo describes the face really in use, while the QFont only says what was asked for.
    QVERIFY(QFontInfo(shown).fixedPitch());

    // A face the desktop has, as the user chose it, keeps the chosen size.
    QString fixedFace;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            fixedFace = family;
            break;
        }
    }
    if (fixedFace.isEmpty())
        QSKIP("no fixed-pitch face installed");
    // Set on the host after the panel was built and after a first file was shown, so the options
    // have to be read again for the next file.
    m_host.options[PanelOption::ViewerFontName] = fixedFace;
    m_host.options[PanelOption::ViewerFontSize] = 7.0f;
    // The second file, so that the click lands on a row that is not yet the current one.
    const QFont chosen = clickFile(second);
    QCOMPARE(chosen.family(), fixedFace);
    // The chosen size holds even where it is below the desktop's own, unlike the replacement size
    // checked above.
    QCOMPARE(chosen.pointSizeF(), 7.0);
}

// Supplies main() with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ViewFile)
#include "tst_viewfile.moc"
