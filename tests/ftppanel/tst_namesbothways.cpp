// An FTP panel with the built engine against a loopback server: a local tree
// with names that are not UTF-8, their twins and empty folders dropped as an
// upload; link rows and cache listings of another folder; the queue view's
// rows and Delete while transfers wait and run.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "ftppanel/FtpDragState.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/fPanel.h"
#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/propertybag/TransferClipboardData.h"
#include "platform/propertybag/TransferRecord.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {
// Upper bound for each polling wait. The QTRY macros return as soon as their condition holds, so a
// passing run rarely uses much of the minute.
constexpr int kWaitMs = 60000;

// Takes the relative part as raw bytes, since names such as "d\xefr" have no exact QString form of
// their own. Only that part goes through DecodeFileName; the folder is a decoded path already.
// Slashes inside the bytes still separate folders, as in "d\xefr/inner.dat".
QString bytesPath(const QString& folder, const QByteArray& relative)
{
    return folder + QLatin1Char('/') + DecodeFileName(relative);
}

bool makeFolders(const QString& path)
{
    return MakeFolderPath(path);
}

// Plays a whole drag onto the widget: enter, move, then drop, all at the same point. sendEvent
// delivers synchronously, so the events can live on the stack and the drop has been handled when
// the function returns.
Qt::DropAction playDrop(QWidget* viewport, const QMimeData* data, const QPoint& at)
{
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent dropped(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &dropped);
    // A drop event carries a proposed action even when nobody takes it, so acceptance is tested
    // first and a refused drop comes back as IgnoreAction.
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
}

// Looks from the bottom edge upwards, because rows fill a view from the top. With a viewport 200
// pixels high it tries y = 198, 194 and so on down to 2, and gives (-1, -1) when a row lies under
// each point tried.
QPoint emptySpace(QAbstractItemView* view)
{
    for (int y = view->viewport()->height() - 2; y > 0; y -= 4) {
        if (!view->indexAt(QPoint(3, y)).isValid())
            return QPoint(3, y);
    }
    return QPoint(-1, -1);
}

// Collects the log lines whose first piece of text is pure red; later colours in the same line are
// not looked at. The test for empty text has to come first, because an empty block has no fragment
// to ask for its format.
QStringList redLines(const fPanel& p)
{
    QStringList out;
    for (QTextBlock b = p.txtLog->document()->begin(); b.isValid(); b = b.next()) {
        if (!b.text().isEmpty()
            && b.begin().fragment().charFormat().foreground().color() == Qt::red)
            out << b.text();
    }
    return out;
}

// One string for each row, text and tag joined by a bar, so that a single comparison covers order,
// text and tag. A row without a tag ends in the bar, as in "a.dat|".
QStringList rowTexts(const RemoteListModel& list)
{
    QStringList out;
    for (int i = 0; i < list.rowCount(); ++i)
        out << list.row(i).text + QLatin1Char('|') + list.tag(i);
    return out;
}

// Makes one cache line. Size and date are fixed because the checks on the listing look at names
// and tags and not at these two.
QString entry(const QString& name, const QString& attributes)
{
    return ListingEntryText(ListingEntry {
        name, attributes, QStringLiteral("1"), QStringLiteral("2004/03/15 10:30:00") });
}

} // namespace

// Each test makes its own panel, since two of them need the built engine and a server while the
// link test does without both. What a test leaves behind in the members is taken down in
// cleanup().
class tst_NamesBothWays : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFtpPanelForm(); }
    void init();
    void cleanup();
    void uploadKeepsLocalBytesAndEmptyFolders();
    void linkRowsAndListingFolders();
    void queueViewShowsAndDeletes();

private:
    // Gives null when the server does not start; the reason is then in server.errorText(). A panel
    // that is returned has only begun to connect, so the caller waits for bConnected. With
    // maxWorkers at 0 the site's own setting is left alone.
    fPanel* connectedPanel(FtpServerFixture& server, int maxWorkers = 0);

    std::unique_ptr<TestEnvironment> m_env;
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;
    std::unique_ptr<QTemporaryDir> m_local;
};

void tst_NamesBothWays::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_local = std::make_unique<QTemporaryDir>();
    // Questions and messages of the panel are recorded here, so none of them waits for a user.
    Prompts::set(std::make_unique<RecordingPrompts>());
    // The site's key is there before a panel is made; connectedPanel() adds port and login later,
    // when the port is known.
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Home")), QString(),
        QStringLiteral("127.0.0.1"), false);
}

void tst_NamesBothWays::cleanup()
{
    QGuiApplication::clipboard()->clear();
    // The host holds a plain pointer, so it is cleared before the panel it points to is destroyed.
    m_host.panels[3] = nullptr;
    m_panel.reset();
    Prompts::set(nullptr);
    if (m_local)
        removeTreeNamed(m_local->path());
    m_local.reset();
    m_env.reset();
}

fPanel* tst_NamesBothWays::connectedPanel(FtpServerFixture& server, int maxWorkers)
{
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    if (!server.start())
        return nullptr;
    m_panel = MakeFtpPanel(m_host, true, QStringLiteral("3"));
    m_panel->show();
    m_host.panels[3] = m_panel.get();
    // Follows server.start() because the port is read from the running server.
    SeedEngineSite(
        QStringLiteral("Home"), server.port(), QStringLiteral("anna"), QStringLiteral("secret"));
    // Written before Connect(), so that the limit is in the site's settings when the engine starts
    // on them.
    if (maxWorkers > 0)
        RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Home")),
            QStringLiteral("43Maximum Workers"), QString::number(maxWorkers), false);
    SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    FtpPanel::Of(*m_panel)->workers().Connect(QStringLiteral("Home"));
    return m_panel.get();
}

// A dropped tree: every name reaches the server in its own bytes, a name
// and its U+FFFD twin both, every empty folder is made, and the name that
// cannot be sent is named in a red line.
void tst_NamesBothWays::uploadKeepsLocalBytesAndEmptyFolders()
{
    // Declared before the server, so it is destroyed after it and the folder outlasts the server
    // that serves it.
    QTemporaryDir served;
    FtpServerFixture server;
    server.setRoot(served.path());
    fPanel* p = connectedPanel(server);
    QVERIFY2(p, qPrintable(server.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(p->bConnected, kWaitMs);

    const QString tree = m_local->path() + QStringLiteral("/tree");
    // A lone \xef is no valid UTF-8. The escape ends before the r because r is no hex digit; a
    // following letter from a to f would be swallowed into it.
    QVERIFY(makeFolders(bytesPath(tree, "d\xefr")));
    QVERIFY(makeFolders(tree + QStringLiteral("/emptyA")));
    // Makes two folders in one call. Both "sub dir" and "emptyB" have to appear on the server, the
    // outer one although it holds no file.
    QVERIFY(makeFolders(tree + QStringLiteral("/sub dir/emptyB")));
    QVERIFY(writeFileNamed(bytesPath(tree, "l\xe4tin1.dat"), "latin\n"));
    QVERIFY(writeFileNamed(bytesPath(tree, "d\xefr/inner.dat"), "inner\n"));
    QVERIFY(writeFileNamed(bytesPath(tree, "\xff.dat"), "raw byte\n"));
    // These three bytes are U+FFFD in UTF-8, which is what a lossy decoding turns the single byte
    // \xff into. If the names were decoded that way, this file and the one above would meet under
    // one name and one content would be lost.
    QVERIFY(writeFileNamed(bytesPath(tree, "\xef\xbf\xbd.dat"), "its twin\n"));
    // A backslash is an ordinary character in a local name here, so the file can be made. It is
    // left out of the expected tree below and has to turn up in the log instead.
    QVERIFY(writeFileNamed(tree + QStringLiteral("/back\\slash.dat"), "no\n"));

    QMimeData files;
    // Only the top folder is in the list, so everything below it is found by the panel's own walk.
    // Each entry of a text/uri-list ends in CR LF.
    files.setData(QStringLiteral("text/uri-list"), FileUrlOf(tree) + "\r\n");
    QTreeView* list = p->lvArray[0];
    QCOMPARE(playDrop(list->viewport(), &files, emptySpace(list)), Qt::CopyAction);

    QList<QByteArray> expected { "tree", "tree/d\xefr", "tree/d\xefr/inner.dat", "tree/emptyA",
        "tree/l\xe4tin1.dat", "tree/sub dir", "tree/sub dir/emptyB", "tree/\xef\xbf\xbd.dat",
        "tree/\xff.dat" };
    // Lists compare element by element, so the expected names are put in byte order whatever order
    // they are written in above. The twin, which begins with \xef, comes before \xff.
    std::sort(expected.begin(), expected.end());
    QTRY_COMPARE_WITH_TIMEOUT(treeOfNamed(served.path()), expected, kWaitMs);
    // A name can be on the server before its content is complete, so the tree having the right
    // shape is not enough and each file's bytes are polled for separately. Different contents also
    // show that the twins were not swapped.
    QTRY_COMPARE_WITH_TIMEOUT(readFileNamed(bytesPath(served.path(), "tree/\xff.dat")),
        QByteArray("raw byte\n"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(readFileNamed(bytesPath(served.path(), "tree/\xef\xbf\xbd.dat")),
        QByteArray("its twin\n"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(readFileNamed(bytesPath(served.path(), "tree/l\xe4tin1.dat")),
        QByteArray("latin\n"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(readFileNamed(bytesPath(served.path(), "tree/d\xefr/inner.dat")),
        QByteArray("inner\n"), kWaitMs);
    const QStringList red = redLines(*p);
    // Exactly one red line: the other odd names must not have been reported as failures.
    QVERIFY2(red.size() == 1 && red.first().endsWith(QStringLiteral("/tree/back\\slash.dat")),
        qPrintable(red.join(QStringLiteral(" || "))));
    removeTreeNamed(served.path() + QStringLiteral("/tree"));
}

// Link rows keep their whole name before " -> " (blanks too) as their tag,
// and go out under that name; a cache listing is shown under the folder it
// names, whatever node is selected when it arrives.
void tst_NamesBothWays::linkRowsAndListingFolders()
{
    // Made without the engine, so nothing connects or sends a listing. The tag, the remote view
    // and bConnected are set by hand to put the panel in the state of a connected one.
    m_panel = MakeFtpPanel(m_host, false, QStringLiteral("3"));
    m_host.panels[3] = m_panel.get();
    fPanel* p = m_panel.get();
    FtpPanel* f = FtpPanel::Of(*p);
    SetControlTag(p->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    f->ShowRemoteView();
    p->bConnected = true;
    const QString cache = MakeAppDataFolder(QStringLiteral("FtpCache"));
    // A failing QVERIFY in here leaves only the lambda; the test is still marked as failed, but
    // its body goes on.
    const auto writeCache = [&](const QString& name, const QStringList& lines) {
        QVERIFY(writeFile(cache + QLatin1Char('/') + name, lines.join("\r\n").toUtf8() + "\r\n"));
    };
    writeCache(ListingCacheName(QStringLiteral("Home"), QStringLiteral("/A")),
        { entry(QStringLiteral("dangling_link -> /nonexistent"), QStringLiteral("lrwxrwxrwx")),
            entry(QStringLiteral("04-unix-std link -> usr/bin"), QStringLiteral("lrwxrwxrwx")),
            entry(QStringLiteral("a.dat"), QStringLiteral("-rw-r--r--")) });
    f->SelectRemotePathNode(QStringLiteral("/B"));
    // The listing of /A arrives while /B is selected.
    QString text
        = QStringLiteral("/A\t") + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/A"));
    f->FillRemoteListing(text, true);
    QCOMPARE(f->remoteList().folder().tag(), QStringLiteral("/A"));
    QCOMPARE(f->remoteTree().path(p->tvFTP->currentIndex()).key(), QStringLiteral("/A"));
    // The rows come in another order than in the cache file: both links stand before the file, and
    // "04-unix-std link" before "dangling_link". The tag is a slash and the text up to " -> ",
    // blanks included; a.dat is a plain file and has none.
    QCOMPARE(rowTexts(f->remoteList()),
        QStringList({ "04-unix-std link -> usr/bin|/04-unix-std link",
            "dangling_link -> /nonexistent|/dangling_link", "a.dat|" }));

    // Dragged out, a link row is a folder record under the link's own name.
    gDragTargetPanel = 0;
    // Row 0 is "04-unix-std link", the one whose name holds blanks.
    p->lvArray[0]->selectionModel()->select(f->remoteList().index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QStringList local;
    QVERIFY(f->lvArray_OLESetData(0).isEmpty()); // the records go on the clipboard
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clip);
    // The clipboard data is a list of records. Each is read into a bare QObject, where its fields
    // become dynamic properties.
    for (const QByteArray& r : platform::ReadTransferClipboardData(
             clip->data(QStringLiteral("application/x-skelvofiles")), nullptr)) {
        QObject t;
        QVERIFY(platform::ReadTransferContainer(r, t, nullptr));
        local << t.property("FileName").toString() + QLatin1Char('|')
                + t.property("RemotePath").toString() + QLatin1Char('|')
                + t.property("FilePath").toString();
    }
    // The record asks for "*" inside /A/04-unix-std link and puts it under a local folder of the
    // same name. The target usr/bin appears in none of the three fields.
    QCOMPARE(local, QStringList({ "*|/A/04-unix-std link|\\04-unix-std link" }));
}

// The queue view opened during transfers shows what runs, what waits in the
// engine and what still waits in FtpTmpB; Delete on a waiting transfer takes
// it out of the engine too, so it never runs.
void tst_NamesBothWays::queueViewShowsAndDeletes()
{
    QTemporaryDir served;
    // Big enough, at the throttled rate set below, for this transfer to be still running while the
    // queue view is opened and checked.
    QByteArray big(600000, 'b');
    QVERIFY(writeFile(served.filePath(QStringLiteral("big.bin")), big));
    for (int i = 0; i < 6; ++i)
        QVERIFY(writeFile(served.filePath(QStringLiteral("small%1.bin").arg(i)), "small\n"));
    FtpServerFixture server;
    server.setRoot(served.path());
    server.setThrottle(60000);
    // One transfer worker: the big file runs, the others wait.
    fPanel* p = connectedPanel(server, 1);
    QVERIFY2(p, qPrintable(server.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(p->bConnected, kWaitMs);
    FtpPanel* f = FtpPanel::Of(*p);
    QTreeView* queue = p->lvArray[1];
    QStandardItemModel& rows = f->queueList();
    QVERIFY(queue->isHidden());

    const QString into = m_local->path() + QStringLiteral("/down");
    QVERIFY(QDir().mkpath(into));
    // Writes the record file straight into the application's data folder instead of going through
    // the panel. It returns the file's path, or an empty string on failure. The counter has to
    // differ from call to call: 1 for big.bin, 2 for small0.bin and 3 to 7 for the rest.
    const auto queueDownload = [&](const QString& name, int counter) {
        QObject t;
        t.setProperty("TransferType", QStringLiteral("download"));
        t.setProperty("FileName", name);
        t.setProperty("RemotePath", QString());
        t.setProperty("FilePath", into);
        t.setProperty("SiteKey", QStringLiteral("Home"));
        return platform::WriteQueueFile(AppDataPath(), t, counter);
    };
    QVERIFY(!queueDownload(QStringLiteral("big.bin"), 1).isEmpty());
    // The big file runs; the next one waits in the engine's list.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(into + QStringLiteral("/big.bin")).size() > 0, kWaitMs);
    QVERIFY(!queueDownload(QStringLiteral("small0.bin"), 2).isEmpty());
    const QString taken = AppDataFolder(QStringLiteral("FtpTmpC"));
    // Two records in FtpTmpC mean that the engine has taken both big.bin and small0.bin. Queuing
    // the others before that would leave open which of them waits in the engine.
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(taken).entryList({ QStringLiteral("*.Skelvo") }, QDir::Files).size(), 2, kWaitMs);
    for (int i = 1; i < 6; ++i)
        QVERIFY(!queueDownload(QStringLiteral("small%1.bin").arg(i), i + 2).isEmpty());

    f->cmdFTP_Click(3); // "Queue"
    QVERIFY(!queue->isHidden());
    // Seven transfers were queued; six rows are enough here, since the row that matters is looked
    // up by its name.
    QVERIFY2(rows.rowCount() >= 6, qPrintable(QString::number(rows.rowCount())));
    QStandardItem* waiting = nullptr;
    for (int i = 0; i < rows.rowCount(); ++i) {
        QCOMPARE(rows.item(i, 4)->text(), into); // "To": the local folder
        if (rows.item(i)->text() == QLatin1String("small0.bin"))
            waiting = rows.item(i);
    }
    QVERIFY(waiting);
    QCOMPARE(ItemImage(waiting), int(FtpImage::QueueWaiting));
    // The key is the path of the record file. Lying under FtpTmpC, it shows that the engine holds
    // this transfer, so Delete has more to undo than a file still waiting in FtpTmpB.
    QVERIFY(ItemKey(waiting).startsWith(taken + QLatin1Char('/')));
    // Delete works on the selection, so anything selected before would go as well.
    queue->clearSelection();
    queue->selectionModel()->select(
        waiting->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(queue, Qt::Key_Delete);
    // The row's items are destroyed with it, so the pointer waiting must not be used from here on.
    QVERIFY(rows.findItems(QStringLiteral("small0.bin")).isEmpty());

    // The rest run to their end; the deleted one never does.
    for (int i = 1; i < 6; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo(into + QStringLiteral("/small%1.bin").arg(i)).size() == 6, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(into + QStringLiteral("/big.bin")), big, kWaitMs);
    // Checked last, when the transfers queued after small0.bin have finished, so its absence is
    // not just a matter of being early. The transcript adds that the download was never even asked
    // for.
    QVERIFY(!QFileInfo::exists(into + QStringLiteral("/small0.bin")));
    QVERIFY(!server.transcript().contains(QStringLiteral("RETR /small0.bin")));
}

QTEST_MAIN(tst_NamesBothWays)
#include "tst_namesbothways.moc"
