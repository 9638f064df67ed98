// The connected FTP panel's remote view: the folder tree and its keys, the
// remote list filled from listing cache files and live entries, its sorting,
// the cache purge, connecting from a bookmark and the debounced folder change.
// Unit cases use the panel without an engine; the last case drives the built
// engine against a loopback server.
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "ftppanel/FileNamePattern.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/com/ComObjects.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/ListingEntry.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/ftppanel/RemoteViewProbe.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The tests write into this folder, and the purge case reads it back. Both go through here so that
// they mean the same place as AppDataFolder() gives while the case's TestEnvironment is in force.
QString cacheFolder()
{
    return AppDataFolder(QStringLiteral("FtpCache"));
}

// The engine's cache file name of a folder of the site "Home".
QString homeCache(const char* folder)
{
    // "Home" is also what pretendConnected() stores in sSitePrefix, so a name made here belongs to
    // the site the panel believes it shows.
    return ListingCacheName(QStringLiteral("Home"), QString::fromUtf8(folder));
}

// Writes one cache file, each line as UTF-8 ended by CR LF, and replaces what an earlier call left
// under the name. The file closes when the function returns, so a fill started right after it
// finds the whole listing.
void writeCache(const QString& name, const QStringList& lines)
{
    QDir().mkpath(cacheFolder());
    QFile f(cacheFolder() + QLatin1Char('/') + name);
    // A failed check in a helper leaves only the helper: the case is marked as failed, but the
    // caller runs on without its cache file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines)
        f.write(line.toUtf8() + "\r\n");
}

// Makes one line with name, attributes, size and date. The date is the same in every entry, which
// lets fillFromCache() check it on each row whatever the listing was; a case that needs other
// dates has to build its lines itself.
QString entry(
    const QString& name, const QString& attributes, const QString& size = QStringLiteral("1"))
{
    return ListingEntryText(
        ListingEntry { name, attributes, size, QStringLiteral("2004/03/15 10:30:00") });
}

// The texts a label showed when it was painted.
class PaintedTexts : public QObject {
public:
    // Watches the label from construction on, so a case that wants only the paints of a fill makes
    // it after the window is up.
    explicit PaintedTexts(QLabel* label)
        : m_label(label)
    {
        label->installEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is called before the label handles the event, and at that moment text() is
        // what is about to be drawn. A text that is set and replaced between two paints is not
        // recorded.
        if (watched == m_label && event->type() == QEvent::Paint)
            texts << m_label->text();
        // False passes the event on; with true the label would never be drawn.
        return false;
    }

private:
    QLabel* m_label;
};

// A listing long enough to be filled in many slices: folders, links and
// files, names equal but for case or not ASCII, sizes and dates that repeat.
QStringList longListing(int entries)
{
    // The listing depends on the index alone, so two calls give the same lines. Example: i = 13
    // gives the folder "Dir 13" with size 13000 and the date 2004/02/15 10:06:00.
    QStringList lines;
    for (int i = 0; i < entries; ++i) {
        // File names repeat every 4000 entries. As 4000 is a multiple of 10, the repeated entry is
        // of the same kind: in 30,000 entries "file0.bin" comes 8 times, at 0, 4000 and so on to
        // 28000. These rows show whether a sort keeps equal names in the listing's order.
        const QString n = QString::number(i % 4000);
        const QString date = QStringLiteral("2004/%1/15 10:%2:00")
                                 .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                 .arg(i % 7, 2, 10, QLatin1Char('0'));
        // The remainder is taken first, so the sizes run from 0 to 96000 in steps of 1000 and
        // start again after 97 entries.
        const QString size = QString::number(i % 97 * 1000);
        // Folders and links carry the full index and not n. Their names stay unique, so each of
        // them gets a tree node of its own.
        if (i % 10 == 3)
            lines << QStringLiteral("Dir %1\tdrwxr-xr-x\t%2\t%3").arg(i).arg(size, date);
        else if (i % 10 == 7)
            lines << QStringLiteral("ln %1 -> t\tlrwxrwxrwx\t%2\t%3").arg(i).arg(size, date);
        else if (i % 10 == 9)
            lines << QStringLiteral("\u00C4rger %1.txt\t-rw-r--r--\t%2\t%3").arg(n, size, date);
        else
            lines << QStringLiteral("%1ile%2.bin\t-rw-r--r--\t%3\t%4")
                         .arg(i % 2 ? QStringLiteral("F") : QStringLiteral("f"), n, size, date);
    }
    return lines;
}

// What the list and tree show: rows with their size and date, and nodes.
QStringList shownRows(const RemoteListModel& list)
{
    // RemoteRows() gives name, key and picture number. Size and date are added because rows of the
    // same name would look alike without them, and a changed order among them would pass unseen.
    QStringList out = RemoteRows(list);
    for (int i = 0; i < list.rowCount(); ++i)
        out[i] += QLatin1Char('|') + list.row(i).size + QLatin1Char('|') + list.row(i).date;
    return out;
}

// Runs the event loop until the panel's cache fill ends (false: it did not).
bool waitForTheFill(FtpPanel& f)
{
    // The limit turns a fill that hangs into a failed check instead of a test that never ends.
    QDeadlineTimer limit(60000);
    while (f.CacheFillRunning() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asks the panel again and not the clock, so a fill that ended in the last round before the
    // limit still counts as ended.
    return !f.CacheFillRunning();
}

} // namespace

// QtTest runs each private slot as a case, once for each row of its _data slot, with init() before
// and cleanup() after every run. The helpers below work on m_panel, so a case has to fill it
// before it calls form(), list(), tree(), pretendConnected() or selectNode().
class tst_RemoteView : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first init(), so the form is in place before any case makes a panel.
    void initTestCase() { InstallFtpPanelForm(); }
    void init();
    void cleanup();

    void selectRemotePathNode_data();
    void selectRemotePathNode();
    void nodeIndexFollowsTheTree();
    void listingShowsProgress();
    void fillFromCache_data();
    void fillFromCache();
    void filterChangeRefillsTheList();
    void cacheListingTwiceAddsNoNode();
    void missingCacheLeavesView();
    void datesShownWholeBesideTheScrollBar();
    void longCacheFillsInSlices_data();
    void longCacheFillsInSlices();
    void leavingEndsTheFill_data();
    void leavingEndsTheFill();
    void changesWhileTheListFills();
    void fileNamePattern_data();
    void fileNamePattern();
    void liveEntries();
    void liveEntriesFollowTheListsChanges();
    void liveEntryFindsItsRowIgnoringCase_data();
    void liveEntryFindsItsRowIgnoringCase();
    void liveEntriesFollowTheFilterAndTheListTag();
    void sortBySize();
    void firstSortOfAPanelResetsDirection();
    void purgeFtpCache_data();
    void purgeFtpCache();
    void connectFromBookmark();
    void connectRefusedWhileInUse();
    void refusedConnectionShowsBookmarks();
    void browseAgainstServer();

private:
    // Without an engine the cases play the engine's part themselves, by calling the form's event
    // methods and FillRemoteListing(). The two cases that really open a connection pass true.
    std::unique_ptr<fPanel> ftpPanel(bool withEngine = false);
    FtpPanel* form() const { return FtpPanel::Of(*m_panel); }
    RemoteListModel& list() const { return RemoteList(*m_panel); }
    RemoteTreeModel& tree() const { return RemoteTree(*m_panel); }
    void pretendConnected();
    // Makes the nodes of the path and selects the last, as a folder change does.
    void selectNode(const QString& path);
    // The tree "Ftp Settings" > folder > site, the site selected.
    QStandardItem* bookmarkTree(fPanel& p, const QString& folder, const QString& site);

    // Members are destroyed from the last to the first, so even without cleanup() the panel goes
    // before the host it points to, and the host before the environment.
    std::unique_ptr<TestEnvironment> m_env;
    // One host serves all cases. What a case records or registers in calls, extensionIcons and
    // panels is emptied by init().
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;
    // Not owned: init() hands the object to Prompts and keeps this pointer to read what was asked.
    // It may be used only between init() and cleanup().
    RecordingPrompts* m_prompts = nullptr;
};

// Gives each run a new environment and new prompts. The plain pointer has to be taken before the
// move, since the unique_ptr is null afterwards.
void tst_RemoteView::init()
{
    m_env = std::make_unique<TestEnvironment>();
    auto prompts = std::make_unique<RecordingPrompts>();
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    m_host.calls.clear();
    m_host.extensionIcons.clear();
    // A case whose check fails returns before it can take its panels out of the host again.
    // Without this the next case would start with pointers to panels that are gone.
    std::fill(std::begin(m_host.panels), std::end(m_host.panels), nullptr);
}

// Undoes what a case changed outside its own objects. The fill slice is static and would carry
// over to the next case; the panel is destroyed while the prompts and the environment it worked
// with are still in place.
void tst_RemoteView::cleanup()
{
    FtpPanel::SetCacheFillSlice(FtpPanel::kCacheFillSliceMs);
    m_panel.reset();
    Prompts::set(nullptr);
    m_env.reset();
}

std::unique_ptr<fPanel> tst_RemoteView::ftpPanel(bool withEngine)
{
    auto p = MakeFtpPanel(m_host, withEngine);
    return p;
}

// Puts the panel into the state after a login without any worker: the tree's tag names the
// bookmark, sSitePrefix the site of the cache files, and ShowRemoteView() brings up the models
// that list() and tree() return. bConnected is needed too, as SortRemoteList() does nothing
// without it.
void tst_RemoteView::pretendConnected()
{
    SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    form()->sSitePrefix = QStringLiteral("Home");
    form()->ShowRemoteView();
    m_panel->bConnected = true;
}

// The node is looked up by the key that SelectRemotePathNode() returns, not by the path given,
// because the key is the normalised form: "pub/incoming/" comes back as "/pub/incoming".
void tst_RemoteView::selectNode(const QString& path)
{
    m_panel->tvFTP->setCurrentIndex(NodeOf(tree(), form()->SelectRemotePathNode(path)));
}

// Replaces whatever the tree held, so item pointers taken before the call are no longer valid. The
// new items belong to the model once appended; the returned site is good until the model is
// cleared again. The tag gets the full path, such as "Ftp Settings\Work\Mirror", which is what the
// check for a bookmark in use compares.
QStandardItem* tst_RemoteView::bookmarkTree(fPanel& p, const QString& folder, const QString& site)
{
    QTreeView* tree = p.tvFTP;
    QStandardItemModel* nodes = Items(tree);
    nodes->clear();
    auto* root = new QStandardItem(QStringLiteral("Ftp Settings"));
    auto* f = new QStandardItem(folder);
    auto* s = new QStandardItem(site);
    nodes->appendRow(root);
    root->appendRow(f);
    f->appendRow(s);
    tree->setCurrentIndex(s->index());
    SetControlTag(tree, QStringLiteral("Ftp Settings\\") + folder + QLatin1Char('\\') + site);
    return s;
}

void tst_RemoteView::selectRemotePathNode_data()
{
    QTest::addColumn<QString>("before"); // a path selected first, or empty
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("listTag");
    QTest::addColumn<QStringList>("nodes");
    QTest::newRow("no slashes around")
        << QString() << "pub/incoming/"
        << "/pub/incoming"
        << "/pub/incoming" << QStringList { "/", "/pub", "/pub/incoming" };
    // The root is the one folder whose key and list tag differ: its key is "/", its tag is empty.
    QTest::newRow("root") << QString() << "/"
                          << "/" << QString() << QStringList { "/" };
    // The second path shares "/pub" with the first. That node must not be made twice, and "/pub/a"
    // must stay although it is no longer selected.
    QTest::newRow("existing nodes are reused")
        << "/pub/a"
        << "/pub/b"
        << "/pub/b"
        << "/pub/b" << QStringList { "/", "/pub", "/pub/a", "/pub/b" };
}

void tst_RemoteView::selectRemotePathNode()
{
    QFETCH(QString, before);
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, listTag);
    QFETCH(QStringList, nodes);
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    if (!before.isEmpty())
        f->SelectRemotePathNode(before);
    QCOMPARE(f->SelectRemotePathNode(path), key);
    QCOMPARE(list().folder().tag(), listTag);
    QCOMPARE(NodeKeys(tree()), nodes);
    const QModelIndex node = NodeOf(tree(), key);
    QVERIFY(node.isValid());
    QVERIFY(m_panel->tvFTP->isExpanded(node));
    // A node shows the part of its key after the last slash. For the root that part would be
    // empty, so the root shows its key.
    QCOMPARE(node.data().toString(),
        key == QLatin1String("/") ? key : key.mid(key.lastIndexOf('/') + 1));
    // The result reads the other way round from the name: false means the node is there, true that
    // no node has the key.
    QVERIFY(!f->FindRemoteNode(key));
    QVERIFY(f->FindRemoteNode(key + QStringLiteral("/none")));
}

void tst_RemoteView::nodeIndexFollowsTheTree()
{
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    RemoteTreeModel& t = tree();
    const auto path
        = [](const char* key) { return RemotePath::Normalised(QString::fromLatin1(key)); };
    // Makes five nodes: "/", "/a", "/a/b", "/a/b/c" and "/a/b/c/d". The counts further down start
    // from these.
    f->SelectRemotePathNode(QStringLiteral("/a/b/c/d"));
    // A persistent index stays with its node through renames and removals, so it can tell later
    // whether a key leads to this very node or to another one with the same text.
    const QPersistentModelIndex b = NodeOf(t, QStringLiteral("/a/b"));
    QVERIFY(b.isValid());
    // A folder is renamed: it and the nodes below it answer to the new keys.
    t.renameFolder(path("/a/b"), path("/a/z"));
    QVERIFY(!NodeOf(t, QStringLiteral("/a/b")).isValid());
    QVERIFY(!NodeOf(t, QStringLiteral("/a/b/c")).isValid());
    QCOMPARE(NodeOf(t, QStringLiteral("/a/z")), QModelIndex(b));
    QCOMPARE(b.data().toString(), QStringLiteral("z"));
    QCOMPARE(NodeOf(t, QStringLiteral("/a/z/c/d")).data().toString(), QStringLiteral("d"));
    // The old key comes again beside it; children go (F5 on a node).
    f->SelectRemotePathNode(QStringLiteral("/a/b/c"));
    // The five renamed or untouched nodes, plus a new "/a/b" and "/a/b/c"; "/" and "/a" are
    // reused.
    QCOMPARE(t.nodeCount(), 7);
    // Takes "/a/z/c" and "/a/z/c/d" and leaves "/a/z" itself, so 7 nodes become 5. The nodes under
    // the other branch, "/a/b", must keep their keys.
    t.removeChildren(b);
    QVERIFY(!NodeOf(t, QStringLiteral("/a/z/c")).isValid());
    QVERIFY(!NodeOf(t, QStringLiteral("/a/z/c/d")).isValid());
    QVERIFY(NodeOf(t, QStringLiteral("/a/b/c")).isValid());
    QCOMPARE(t.nodeCount(), 5);
    // A rename onto a name another node has: the first in the tree's order
    // answers, and the other once it is gone.
    const QPersistentModelIndex second = NodeOf(t, QStringLiteral("/a/b"));
    t.renameFolder(path("/a/b"), path("/a/z"));
    QCOMPARE(NodeOf(t, QStringLiteral("/a/z")), QModelIndex(b));
    // Two nodes now answer to "/a/z", and the first has no children left. The key "/a/z/c" can
    // therefore lead only to the child of the second one, which moved there with the rename.
    QCOMPARE(NodeOf(t, QStringLiteral("/a/z/c")), t.index(0, 0, second));
    t.removeNode(b);
    // The second node had been hidden behind the first under the same key. It must be found now
    // without another rename; left are "/", "/a", "/a/z" and "/a/z/c".
    QCOMPARE(NodeOf(t, QStringLiteral("/a/z")), QModelIndex(second));
    QCOMPARE(t.nodeCount(), 4);
    t.clear();
    QVERIFY(!NodeOf(t, QStringLiteral("/")).isValid());
    QCOMPARE(t.nodeCount(), 0);
}

void tst_RemoteView::listingShowsProgress()
{
    m_panel = ftpPanel();
    pretendConnected();
    m_panel->show();
    // A label in a window that is not exposed gets no paint events, and the recorded texts would
    // stay empty.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    QStringList lines;
    for (int i = 0; i < 250; ++i)
        lines << entry(
            QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("drwxr-xr-x"));
    writeCache(homeCache("/"), lines);
    PaintedTexts painted(m_panel->lblHdr[1]);
    selectNode(QStringLiteral("/"));
    QString text = QStringLiteral("/\t") + homeCache("/");
    // The text is the folder, a tab and a cache file name; true says that the last part is such a
    // name, false that it is a live entry. The argument is cut down to the part after the tab
    // during the call, so it has to be a variable, made anew for each call.
    form()->FillRemoteListing(text, true);
    // The tree reaches 100 and 200 nodes; the row of the folder that made the
    // count is not in the list yet.
    QCOMPARE(painted.texts, (QStringList { "98", "198" }));
    QCOMPARE(list().rowCount(), 250);
    QCOMPARE(tree().nodeCount(), 251);
}

void tst_RemoteView::fillFromCache_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("filter");
    // Each row is written as name, key and picture number. Folders have 55, links 56, files 54,
    // and ".txt" files the 7 that the case registers with the host. Files have no key.
    QTest::addColumn<QStringList>("expected"); // rows, sorted by name, folders first
    QTest::addColumn<QStringList>("nodes");
    QTest::newRow("folder") << QStringList { "pub\tdrwxr-xr-x\t512\t2004/03/15 10:30:00" }
                            << QString() << QStringList { "pub|/pub|55" }
                            << QStringList { "/", "/pub" };
    // The row shows the link with its target, while the key and the tree node use only the part
    // before the arrow, "/www".
    QTest::newRow("link keeps its whole name")
        << QStringList { entry("www -> htdocs", "lrwxrwxrwx") } << QString()
        << QStringList { "www -> htdocs|/www|56" } << QStringList { "/", "/www" };
    // A line counts only with exactly four fields. Here one has three, one has five and one is
    // empty; the good line after them must still be read.
    QTest::newRow("malformed lines skipped")
        << QStringList { "a\tb\tc", entry("x", "-rw") + "\textra", "", entry("ok.bin", "-rw") }
        << QString() << QStringList { "ok.bin||54" } << QStringList { "/" };
    // The name alone has 71680 characters, more than the 65536 of the limit. No piece of it may
    // turn up as a row, and the next line has to be read from its own start.
    QTest::newRow("a line over 64 KiB is passed over whole") << QStringList {
        entry(QString(70 * 1024, QLatin1Char('x')), "-rw"), entry("after.bin", "-rw")
    } << QString() << QStringList { "after.bin||54" } << QStringList { "/" };
    // The path before the last slash is dropped, so "deep/sub" in the root becomes "/sub" and no
    // node "/deep" is made.
    QTest::newRow("names after their last slash")
        << QStringList { entry("deep/sub", "drwx"), entry("deep/f.bin", "-rw") } << QString()
        << QStringList { "sub|/sub|55", "f.bin||54" } << QStringList { "/", "/sub" };
    // The order also shows that names sort without regard to case: "Makefile" stands after
    // "b.zzz", though a capital M comes before all small letters in ASCII.
    QTest::newRow("extension pictures, none without a dot")
        << QStringList { entry("a.txt", "-rw"), entry("Makefile", "-rw"), entry("b.zzz", "-rw") }
        << QString() << QStringList { "a.txt||7", "b.zzz||54", "Makefile||54" }
        << QStringList { "/" };
    // Patterns are separated by semicolons, and a file needs to match only one. "docs" and the
    // link match neither and stay; "readme.md" is the only entry left out.
    QTest::newRow("filter keeps folders and links")
        << QStringList { entry("a.txt", "-rw"), entry("readme.md", "-rw"), entry("docs", "drwx"),
               entry("ln -> x", "lrwx"), entry("w.doc", "-rw") }
        << "*.txt;*.doc"
        << QStringList { "docs|/docs|55", "ln -> x|/ln|56", "a.txt||7", "w.doc||54" }
        << QStringList { "/", "/docs", "/ln" };
    QTest::newRow("filter compares case")
        << QStringList { entry("A.TXT", "-rw"), entry("b.txt", "-rw") } << "*.TXT"
        << QStringList { "A.TXT||54" } << QStringList { "/" };
}

void tst_RemoteView::fillFromCache()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, nodes);
    m_host.extensionIcons.insert(QStringLiteral("txt"), 7);
    m_host.smallImages.insert(7, QIcon(QPixmap(16, 16)));
    m_panel = ftpPanel();
    // The filter is set before the fill, so files that do not match never become rows. The case
    // after this one changes it on a list already filled.
    m_panel->PTxShList1->setFileFilter(filter);
    pretendConnected();
    writeCache(homeCache("/"), lines);
    QString text = QStringLiteral("/\t") + homeCache("/");
    form()->FillRemoteListing(text, true);
    // What is left of the argument after the call: the folder and the tab have been cut off.
    QCOMPARE(text, homeCache("/"));
    QCOMPARE(RemoteRows(list()), expected);
    QCOMPARE(NodeKeys(tree()), nodes);
    QCOMPARE(list().folder().tag(), QString());
    for (int i = 0; i < list().rowCount(); ++i) {
        // The host's picture for its numbers, the panel's own for the others.
        QCOMPARE(list().index(i, 0).data(Qt::DecorationRole).value<QIcon>().isNull(), false);
        QCOMPARE(list().row(i).date, QStringLiteral("2004/03/15 10:30:00"));
    }
}

void tst_RemoteView::filterChangeRefillsTheList()
{
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    writeCache(
        homeCache("/pub"), { entry("in", "drwx"), entry("a.txt", "-rw"), entry("b.doc", "-rw") });
    selectNode(QStringLiteral("/pub"));
    QString text = QStringLiteral("/pub\t") + homeCache("/pub");
    f->FillRemoteListing(text, true);
    QCOMPARE(list().rowCount(), 3);
    // The filter box or the filter window sets the panel's list filter.
    m_panel->PTxShList1->setFileFilter(QStringLiteral("*.txt"));
    // No new listing was handed in. The change of the filter alone fills the list again from the
    // listing already shown; the folder "in" passes any filter.
    QCOMPARE(ColumnTexts(list(), 0), (QStringList { "in", "a.txt" }));
    QCOMPARE(m_panel->lblHdr[1]->text(), QStringLiteral("2"));
    m_panel->PTxShList1->setFileFilter(QString());
    QCOMPARE(list().rowCount(), 3);
    // Each of the refills met the folder "in" again, and none may add a second node for it.
    QCOMPARE(NodeKeys(tree()), (QStringList { "/", "/pub", "/pub/in" }));
}

void tst_RemoteView::cacheListingTwiceAddsNoNode()
{
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    writeCache(
        homeCache("/pub"), { entry("in", "drwx"), entry("ln -> in", "lrwx"), entry("f", "-rw") });
    selectNode(QStringLiteral("/pub"));
    for (int pass = 0; pass < 2; ++pass) {
        // Made inside the loop because the call cuts the folder off the text; the second pass
        // would otherwise start without one.
        QString text = QStringLiteral("/pub\t") + homeCache("/pub");
        f->FillRemoteListing(text, true);
    }
    QCOMPARE(NodeKeys(tree()), (QStringList { "/", "/pub", "/pub/in", "/pub/ln" }));
    const QModelIndex ln = NodeOf(tree(), QStringLiteral("/pub/ln"));
    QCOMPARE(ln.data().toString(), QStringLiteral("ln"));
    // The node stays a link after the second pass, with the link's picture and its short name, and
    // is not turned into a folder when it is found again.
    QCOMPARE(tree().image(ln), int(FtpImage::RemoteLink));
    QCOMPARE(list().rowCount(), 3);
    QCOMPARE(list().folder().tag(), QStringLiteral("/pub"));
}

void tst_RemoteView::missingCacheLeavesView()
{
    m_panel = ftpPanel();
    pretendConnected();
    list().append(ListedRow(QStringLiteral("kept")));
    // Another folder's cache file is no listing of this one.
    writeCache(homeCache("/y"), { entry("other.bin", "-rw") });
    // Three names that must leave the list alone: a file that does not exist, a name that leads
    // out of the cache folder, and a file that exists but holds the listing of "/y" while the text
    // says "/x". If the list were emptied before the name is checked, the row "kept" would be
    // gone.
    for (const QString& name :
        { homeCache("/gone"), QStringLiteral("../escape"), homeCache("/y") }) {
        QString text = QStringLiteral("/x\t") + name;
        form()->FillRemoteListing(text, true);
        QCOMPARE(list().rowCount(), 1);
    }
}

// A narrow panel, a listing long enough for a scroll bar, connected twice:
// every column fits the list beside its scroll bar, each date and size is
// whole, and the settings' labels are whole once the bookmarks are back.
void tst_RemoteView::datesShownWholeBesideTheScrollBar()
{
    m_panel = ftpPanel();
    m_panel->resize(560, 600);
    m_panel->Form_Resize();
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    QTreeView* list = m_panel->lvArray[0];
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("file%1.bin\t-rw-r--r--\t%2\t2026/12/17 06:47:08")
                     .arg(i)
                     .arg(i == 150 ? qint64(123456789012) : qint64(i * 1000));
    writeCache(homeCache("/"), lines);
    // The second round starts with the columns that the settings view left behind, a state the
    // first one never meets.
    for (int connection = 1; connection <= 2; ++connection) {
        SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\Home"));
        form()->sSitePrefix = QStringLiteral("Home");
        // Sends the real event instead of calling pretendConnected(), so that the columns are set
        // up the way a connection does it.
        form()->mWorkers_FtpEvent(0, FtpEventConnected, QString());
        QString text = QStringLiteral("/\t") + homeCache("/");
        form()->FillRemoteListing(text, true);
        // The scroll bar appears only once the layout has run in the event loop. The widths are
        // compared with a viewport that the bar has already made narrower.
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QCOMPARE(list->model()->rowCount(), 200);
        int total = 0;
        for (int c = 0; c < list->header()->count(); ++c)
            total += list->columnWidth(c);
        QVERIFY2(total <= list->viewport()->width(),
            qPrintable(QStringLiteral("connection %1: columns %2 in %3 (%4 %5 %6 %7)")
                           .arg(connection)
                           .arg(total)
                           .arg(list->viewport()->width())
                           .arg(list->columnWidth(0))
                           .arg(list->columnWidth(1))
                           .arg(list->columnWidth(2))
                           .arg(list->columnWidth(3))));
        QVERIFY(list->columnWidth(2)
            > list->fontMetrics().horizontalAdvance(list->model()->index(0, 2).data().toString()));
        // The widest size is whole, wherever its row stands.
        const auto view = static_cast<const QAbstractItemView*>(list);
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex size = list->model()->index(r, 1);
            QVERIFY2(view->sizeHintForIndex(size).width() <= list->columnWidth(1),
                qPrintable(size.data().toString()));
        }
        // The server goes: the bookmarks come back, with their own columns,
        // the labels whole.
        form()->mWorkers_Closed(0);
        // The same view serves both sides: two columns for the bookmarks and their settings, four
        // for the remote list.
        QCOMPARE(list->header()->count(), 2);
        QStandardItem* root = Items(m_panel->tvFTP)->item(0);
        // visualRect() is in the viewport's coordinates, so the click goes to the viewport. It
        // selects the root node, which fills the list with the settings.
        QTest::mouseClick(m_panel->tvFTP->viewport(), Qt::LeftButton, {},
            m_panel->tvFTP->visualRect(root->index()).center());
        QTRY_VERIFY(list->model()->rowCount() > 10);
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex label = list->model()->index(r, 1);
            QVERIFY2(view->sizeHintForIndex(label).width() <= list->columnWidth(1),
                qPrintable(label.data().toString()));
        }
        QVERIFY(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width());
    }
}

void tst_RemoteView::longCacheFillsInSlices_data()
{
    QTest::addColumn<int>("column"); // SortRemoteList's, from 1
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("clicked"); // a column clicked while the list fills; 0 none
    QTest::newRow("by name") << 1 << false << 0;
    QTest::newRow("by size, descending") << 2 << true << 0;
    QTest::newRow("by date") << 3 << false << 0;
    QTest::newRow("by attributes, descending") << 4 << true << 0;
    QTest::newRow("by name, then by size while it fills") << 1 << false << 2;
}

// A cache listing of 30,000 entries filled in slices of a millisecond: the
// first rows show at once, the list grows while other events run, and in
// the end it shows what the fill in one call shows, in the same order
// (rows of equal keys in the listing's order); the selected row stays
// selected as the rows come in, and a column clicked meanwhile sorts them
// all.
void tst_RemoteView::longCacheFillsInSlices()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(int, clicked);
    constexpr int kEntries = 30000;
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    f->lSortColumn = column;
    FtpPanel::gFtpSortOrder = descending;
    writeCache(homeCache("/big"), longListing(kEntries));
    const QString text = QStringLiteral("/big\t") + homeCache("/big");

    // A slice of 0 fills the whole list within the call, so no timer is left and the result can be
    // read at once.
    FtpPanel::SetCacheFillSlice(0);
    QString once = text;
    f->FillRemoteListing(once, true);
    QVERIFY(!f->CacheFillRunning());
    if (clicked)
        f->SortRemoteList(clicked);
    const QStringList expected = shownRows(list());
    const QStringList nodes = NodeKeys(tree());
    QCOMPARE(list().rowCount(), kEntries);

    // Without empty nodes to start from, the second fill would find those of the first, and the
    // comparison of the keys would prove nothing.
    tree().clear();
    // The direction is static and the sort of the first round may have changed it and the column,
    // so both are set again.
    FtpPanel::gFtpSortOrder = descending;
    f->lSortColumn = column;
    FtpPanel::SetCacheFillSlice(1);
    int insertions = 0;
    connect(&list(), &QAbstractItemModel::rowsInserted, this, [&] { ++insertions; });
    bool ranWhileFilling = false;
    // Fires at the next turn of the event loop. It finds the fill still running only if the fill
    // gives control back between its slices.
    QTimer::singleShot(0, this, [&] { ranWhileFilling = f->CacheFillRunning(); });
    QString sliced = text;
    f->FillRemoteListing(sliced, true);
    QVERIFY(f->CacheFillRunning());
    QVERIFY(list().rowCount() > 0);
    QVERIFY(list().rowCount() < kEntries);
    QTreeView* view = m_panel->lvArray[0];
    const QString chosen = list().row(0).text;
    // Row 0 is selected now and may be pushed down as later rows are sorted in above it. At the
    // end the selection must be on the same name, not on the same row number.
    view->setCurrentIndex(list().index(0, 0));
    if (clicked) {
        // Lets at least one turn of events pass, so the click comes in the middle of the fill and
        // not right after its first slice.
        QCoreApplication::processEvents();
        QVERIFY(f->CacheFillRunning());
        f->SortRemoteList(clicked);
    }
    QVERIFY(waitForTheFill(*f));
    QVERIFY(ranWhileFilling);
    // Rows must have arrived in at least two portions; a single insertion would mean that nothing
    // was sliced.
    QVERIFY2(insertions >= 2, qPrintable(QString::number(insertions)));
    QCOMPARE(NodeKeys(tree()), nodes);
    QCOMPARE(m_panel->lblHdr[1]->text(), QString::number(kEntries));
    if (!clicked) {
        QCOMPARE(shownRows(list()), expected);
        QCOMPARE(view->currentIndex().data().toString(), chosen);
        QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
        return;
    }
    // Rows of equal size that were shown when the column was clicked keep
    // the order they had, the others the listing's: the same rows, by size.
    QStringList rows = shownRows(list());
    for (int i = 1; i < list().rowCount(); ++i) {
        const bool folderBefore = list().isFolderRow(i - 1);
        // Fails only where a folder row follows a row that is none, so folders have to stand
        // together at the top.
        QVERIFY(folderBefore || !list().isFolderRow(i));
        // Sizes are compared within one group only, since the first file may be smaller than the
        // last folder. They are compared as numbers: as text, "10000" would come before "2000".
        if (folderBefore == list().isFolderRow(i))
            QVERIFY(list().row(i - 1).size.toLongLong() <= list().row(i).size.toLongLong());
    }
    QStringList all = expected;
    // The order of equal sizes may differ from the reference here, so both sides are sorted and
    // only their content is compared. This still catches a row that was lost or came twice.
    rows.sort();
    all.sort();
    QCOMPARE(rows, all);
}

void tst_RemoteView::leavingEndsTheFill_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another folder listed") << "other";
    QTest::newRow("the folder changes") << "cwd";
    QTest::newRow("the connection ends") << "quit";
    QTest::newRow("the panel closes") << "close";
}

// Whatever empties the list or lists another folder ends a fill under way:
// no row of the folder left comes after, and a closed panel is gone.
void tst_RemoteView::leavingEndsTheFill()
{
    QFETCH(QString, how);
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    writeCache(homeCache("/big"), longListing(20000));
    writeCache(homeCache("/small"), { entry("a.bin", "-rw"), entry("b.bin", "-rw") });
    FtpPanel::SetCacheFillSlice(1);
    QString text = QStringLiteral("/big\t") + homeCache("/big");
    f->FillRemoteListing(text, true);
    QVERIFY(f->CacheFillRunning());
    // Lets the fill go past its first slice, so that it is interrupted while its own timer is at
    // work.
    QCoreApplication::processEvents();
    QStringList left;
    if (how == QLatin1String("other")) {
        QString small = QStringLiteral("/small\t") + homeCache("/small");
        f->FillRemoteListing(small, true);
        left = QStringList { "a.bin||54", "b.bin||54" };
    } else if (how == QLatin1String("cwd")) {
        // Stands for the engine's report that the folder is about to change; the list must be
        // empty afterwards, as "left" stays empty in this branch.
        f->mWorkers_FtpEvent(0, FtpEventDirChanging, QString());
    } else if (how == QLatin1String("quit")) {
        f->mWorkers_FtpEvent(0, FtpEventQuitting, QString());
    } else {
        // The pointer turns null when the form is deleted. The wait gives a slice still due the
        // time to run, which it must not do on a panel that is gone. The branch returns here
        // because f no longer points to anything.
        QPointer<FtpPanel> gone(f);
        m_panel.reset();
        QTest::qWait(100);
        QVERIFY(gone.isNull());
        return;
    }
    // In the first row the short listing may itself still be filling, so it is allowed to end. In
    // the others no fill may be running, and the first half is already true.
    QVERIFY(!f->CacheFillRunning() || waitForTheFill(*f));
    // Time for a late slice of the folder that was left; its rows would show up in the comparison
    // below.
    QTest::qWait(100);
    QCOMPARE(RemoteRows(list()), left);
}

// While the list fills: a live entry for a row not shown yet updates that
// row (the rest of the fill comes first), and a file deleted on the server
// leaves the list with the rows still to come.
void tst_RemoteView::changesWhileTheListFills()
{
    constexpr int kEntries = 20000;
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    f->lSortColumn = 1;
    FtpPanel::gFtpSortOrder = false;
    QStringList lines = longListing(kEntries);
    // The entry comes first in the file and so is read in the first slice; its counterpart at the
    // end is read in the last. That makes sure that one is shown and the other is not when the
    // changes arrive.
    lines.prepend(entry("aa first.bin", "-rw-r--r--", "4"));
    lines << entry("zz last.bin", "-rw-r--r--", "5");
    writeCache(homeCache("/big"), lines);
    FtpPanel::SetCacheFillSlice(1);
    QString text = QStringLiteral("/big\t") + homeCache("/big");
    f->FillRemoteListing(text, true);
    QVERIFY(f->CacheFillRunning());
    QVERIFY(list().rowNamed(QStringLiteral("aa first.bin")) >= 0);
    // Checks the starting point: if the last entry were already shown, the live entry below would
    // update a row in the ordinary way and test nothing.
    QCOMPARE(list().rowNamed(QStringLiteral("zz last.bin")), -1);
    f->mWorkers_FtpEvent(0, FtpEventFileGone, QStringLiteral("/big/aa first.bin"));
    QCoreApplication::processEvents();
    // Deleting a file that is already shown must not end the fill or wait for it.
    QVERIFY(f->CacheFillRunning());
    QString live = QStringLiteral("/big\t") + entry("zz last.bin", "-rw-r--r--", "77");
    f->FillRemoteListing(live, false);
    // The live entry finishes the fill within the call. Had it been added first, the entry for the
    // same name read later would have made a second row with the old size.
    QVERIFY(!f->CacheFillRunning());
    // The listing had 20,002 entries, and the deleted one must not return when the rest is read.
    QCOMPARE(list().rowCount(), kEntries + 1);
    QCOMPARE(list().rowNamed(QStringLiteral("aa first.bin")), -1);
    const int last = list().rowNamed(QStringLiteral("zz last.bin"));
    QVERIFY(last >= 0);
    QCOMPARE(list().row(last).size, QStringLiteral("77"));
    // Searches on below the row found: the entry has updated the row and not added one.
    QCOMPARE(list().rowNamed(QStringLiteral("zz last.bin"), last + 1), -1);
}

void tst_RemoteView::fileNamePattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star") << "*.txt"
                          << "notes.txt" << true;
    QTest::newRow("star needs the end") << "*.txt"
                                        << "notes.txt.bak" << false;
    QTest::newRow("case counts") << "*.txt"
                                 << "NOTES.TXT" << false;
    QTest::newRow("question one char") << "a?c"
                                       << "abc" << true;
    QTest::newRow("question not none") << "a?c"
                                       << "ac" << false;
    // "#" stands for one digit, here the 7.
    QTest::newRow("hash a digit") << "log#.txt"
                                  << "log7.txt" << true;
    QTest::newRow("hash not a letter") << "log#.txt"
                                       << "logx.txt" << false;
    QTest::newRow("list") << "[abc]*"
                          << "beta" << true;
    QTest::newRow("list range") << "[a-c]x"
                                << "cx" << true;
    QTest::newRow("not in list") << "[!abc]*"
                                 << "beta" << false;
    QTest::newRow("not in list passes") << "[!abc]*"
                                        << "zeta" << true;
    // Without a closing bracket there is no list, and "[" is compared like any other character.
    QTest::newRow("lone bracket is itself") << "a[b"
                                            << "a[b" << true;
    // The second star first stops before the "b" after "y", which leaves "zb" over. The match
    // succeeds only if the star is then stretched over "ybz" up to the last "b".
    QTest::newRow("star backtracks") << "*a*b"
                                     << "xaybzb" << true;
}

void tst_RemoteView::fileNamePattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(FileNameMatches(pattern, name), matches);
}

void tst_RemoteView::liveEntries()
{
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    RemoteListModel& list = this->list();
    selectNode(QStringLiteral("/pub"));
    // The text is built anew for each entry, because FillRemoteListing() takes it by reference and
    // changes it.
    const auto live = [f](const QString& folder, const QString& e) {
        QString text = folder + QLatin1Char('\t') + e;
        f->FillRemoteListing(text, false);
    };
    // The slash at the end of the folder makes no difference: the entry is taken as one of "/pub".
    live(QStringLiteral("/pub/"), entry("same", "drwx", "1"));
    live(QStringLiteral("/pub"), entry("same", "-rw", "2"));
    live(QStringLiteral("/pub"), entry("ln -> t", "lrwx", "3"));
    // A folder and a file may have the same name side by side. The key in a row is the name with a
    // slash before it, "/same", not the full path under "/pub".
    QCOMPARE(RemoteRows(list), (QStringList { "same|/same|55", "same||54", "ln -> t|/ln|56" }));
    // The file row of the name is updated, not the folder row before it.
    live(QStringLiteral("/pub"), entry("SAME", "-rw-r--r--", "99"));
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.row(1).size, QStringLiteral("99"));
    QCOMPARE(list.row(1).attributes, QStringLiteral("-rw-r--r--"));
    // The updated row is drawn in the palette's disabled text colour. Row 0 has the same name but
    // is a folder; it was not touched and has no colour of its own.
    QCOMPARE(list.index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
        m_panel->lvArray[0]->palette().color(QPalette::Disabled, QPalette::Text));
    QVERIFY(!list.index(0, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(list.row(0).size, QStringLiteral("1"));
    // A link never updates a link row: it is added again.
    live(QStringLiteral("/pub"), entry("ln -> t", "lrwx", "4"));
    QCOMPARE(list.rowCount(), 4);
    // Another folder's entry changes nothing.
    live(QStringLiteral("/other"), entry("new", "-rw"));
    QCOMPARE(list.rowCount(), 4);
    QVERIFY(!NodeOf(tree(), QStringLiteral("/other")).isValid());
}

// A live entry finds its row after the list changed under it: a row renamed,
// removed, sorted, the list emptied; of two rows of one name and kind, the
// higher one.
void tst_RemoteView::liveEntriesFollowTheListsChanges()
{
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    RemoteListModel& list = this->list();
    selectNode(QStringLiteral("/pub"));
    const auto live = [f](const QString& e) {
        QString text = QStringLiteral("/pub\t") + e;
        f->FillRemoteListing(text, false);
    };
    const auto sizes = [&list] {
        // Puts names and sizes into one string, so each check sees at once which row took the
        // entry and whether a row was added.
        return ColumnTexts(list, 0).join(' ') + " / " + ColumnTexts(list, 1).join(' ');
    };
    live(entry("b", "-rw", "1"));
    live(entry("a", "-rw", "2"));
    live(entry("c", "drwx", "3"));
    // "b" renamed, as the label edit does it.
    list.setData(list.index(0, RemoteListModel::Name), QStringLiteral("z"), Qt::EditRole);
    live(entry("Z", "-rw", "10"));
    live(entry("b", "-rw", "11"));
    // "Z" found the renamed row and set its size to 10. The old name "b" leads nowhere any more,
    // so its entry became a new row at the end.
    QCOMPARE(sizes(), QStringLiteral("z a c b / 10 2 3 11"));
    list.removeRow(1); // "a"
    live(entry("a", "-rw", "12"));
    live(entry("c", "drwx", "13"));
    // With "a" gone, "c" has moved up by one row; the entry with size 13 must reach it there,
    // while "a" is added again at the end.
    QCOMPARE(sizes(), QStringLiteral("z c b a / 10 13 11 12"));
    list.sort(RemoteListModel::Name);
    live(entry("B", "-rw", "14"));
    QCOMPARE(sizes(), QStringLiteral("c a b z / 13 12 14 10"));
    // Two file rows of one name: the one above takes the entry, wherever
    // the index met them first.
    list.append(ListedRow(QStringLiteral("A"), QStringLiteral("20")));
    list.sort(RemoteListModel::Size, Qt::DescendingOrder);
    live(entry("a", "-rw", "15"));
    // Before the entry, the files stand as A 20, b 14, a 12, z 10. The upper of the two names
    // alike takes it and becomes 15, although it was appended last; the other keeps 12. The update
    // does not sort the list again.
    QCOMPARE(sizes(), QStringLiteral("c A b a z / 13 15 14 12 10"));
    list.clear();
    live(entry("c", "drwx", "16"));
    // Nothing may be remembered from before the list was emptied: "c" is added as a new row and
    // not looked for at its old place.
    QCOMPARE(RemoteRows(list), QStringList { "c|/c|55" });
}

void tst_RemoteView::liveEntryFindsItsRowIgnoringCase_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("sameRow");
    QTest::newRow("ascii") << "Readme.TXT"
                           << "readme.txt" << true;
    QTest::newRow("accented") << QStringLiteral("\u00C4rger") << QStringLiteral("\u00E4RGER")
                              << true;
    // Both sigmas fold to one, which lowering does not do.
    QTest::newRow("final sigma") << QStringLiteral("\u03A3\u039F\u03A6\u039F\u03A3")
                                 << QStringLiteral("\u03C3\u03BF\u03C6\u03BF\u03C2") << true;
    // The Kelvin sign is not ASCII but folds to an ordinary "k". A name of plain ASCII letters can
    // therefore match a listed one that is not.
    QTest::newRow("kelvin sign and ascii")
        << QStringLiteral("\u212Aelvin") << QStringLiteral("kELVIN") << true;
    // These letters take two UTF-16 units each, so folding unit by unit would not find the pair.
    QTest::newRow("beyond the basic plane")
        << QStringLiteral("\U00010400.txt") << QStringLiteral("\U00010428.TXT") << true;
    // An accent is not a matter of case; the entry has to become a second row.
    QTest::newRow("another letter") << "a.txt" << QStringLiteral("\u00E1.txt") << false;
}

// The row a live entry updates is the one whose name differs only in case,
// whatever the letters.
void tst_RemoteView::liveEntryFindsItsRowIgnoringCase()
{
    QFETCH(QString, listed);
    QFETCH(QString, again);
    QFETCH(bool, sameRow);
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    selectNode(QStringLiteral("/pub"));
    for (const auto& [name, size] : { std::pair(listed, "1"), std::pair(again, "2") }) {
        QString text = QStringLiteral("/pub\t") + entry(name, QStringLiteral("-rw"), size);
        f->FillRemoteListing(text, false);
    }
    // On a match the row takes the new size but keeps the name as it was first listed.
    const QStringList names = sameRow ? QStringList { listed } : QStringList { listed, again };
    const QStringList sizes = sameRow ? QStringList { "2" } : QStringList { "1", "2" };
    QCOMPARE(ColumnTexts(list(), 0), names);
    QCOMPARE(ColumnTexts(list(), 1), sizes);
}

// The entries of a live listing follow a filter set while it runs and put
// back the list's folder when something else set it.
void tst_RemoteView::liveEntriesFollowTheFilterAndTheListTag()
{
    m_host.extensionIcons.insert(QStringLiteral("txt"), 7);
    m_host.smallImages.insert(7, QIcon(QPixmap(16, 16)));
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    RemoteListModel& list = this->list();
    selectNode(QStringLiteral("/pub"));
    const auto live = [f](const QString& e) {
        QString text = QStringLiteral("/pub\t") + e;
        f->FillRemoteListing(text, false);
    };
    live(entry("a.txt", "-rw"));
    // Set in the middle of a live listing: "a.txt" is already shown and stays, "b.txt" is left
    // out, "c.doc" comes in.
    m_panel->PTxShList1->setFileFilter(QStringLiteral("*.doc"));
    live(entry("b.txt", "-rw"));
    live(entry("c.doc", "-rw"));
    // The list now claims another folder. The next entry for "/pub" must still be taken, as "/pub"
    // is the folder selected in the tree, and the tag is set back by it.
    list.setFolder(RemotePath::Normalised(QStringLiteral("/elsewhere")));
    live(entry("d", "drwx"));
    m_panel->PTxShList1->setFileFilter(QString());
    live(entry("e.txt", "-rw"));
    QCOMPARE(RemoteRows(list), (QStringList { "a.txt||7", "c.doc||54", "d|/d|55", "e.txt||7" }));
    QVERIFY(!list.index(3, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(list.folder().tag(), QStringLiteral("/pub"));
    QCOMPARE(NodeKeys(tree()), (QStringList { "/", "/pub", "/pub/d" }));
}

void tst_RemoteView::sortBySize()
{
    m_panel = ftpPanel();
    pretendConnected();
    FtpPanel* f = form();
    RemoteListModel& list = this->list();
    const auto add = [&list](const QString& name, const QString& size, bool folder) {
        list.append(ListedRow(name, size, QString(), folder));
    };
    // Sizes as a server may send them: with leading zeros, missing, not a number, and the largest
    // value of an unsigned 64-bit number, which a signed one could not hold.
    add(QStringLiteral("big"), QStringLiteral("1500000000"), false);
    add(QStringLiteral("dirB"), QStringLiteral("4096"), true);
    add(QStringLiteral("small"), QStringLiteral("000999999999"), false);
    add(QStringLiteral("none"), QString(), false);
    add(QStringLiteral("dirA"), QStringLiteral("512"), true);
    add(QStringLiteral("text"), QStringLiteral("abc"), false);
    add(QStringLiteral("huge"), QStringLiteral("18446744073709551615"), false);
    int bySize = 2;
    f->SortRemoteList(bySize);
    // "none" and "text" both count as 0 and keep the order they were added in. Folders stay above
    // the files whatever their size.
    QCOMPARE(ColumnTexts(list, 0),
        (QStringList { "dirA", "dirB", "none", "text", "small", "big", "huge" }));
    // Plain numbers after the sort: no leading zeros, "0" for no number.
    QCOMPARE(ColumnTexts(list, 1),
        (QStringList {
            "512", "4096", "0", "0", "999999999", "1500000000", "18446744073709551615" }));
    // The same column again turns the direction round. Folders still come first, and the two rows
    // of size 0 keep their order, which simply reversing the list would not give.
    f->SortRemoteList(bySize);
    QCOMPARE(ColumnTexts(list, 0),
        (QStringList { "dirB", "dirA", "huge", "big", "small", "none", "text" }));
    // Another column keeps the reversed direction.
    int byName = 1;
    f->SortRemoteList(byName);
    QCOMPARE(ColumnTexts(list, 0),
        (QStringList { "dirB", "dirA", "text", "small", "none", "huge", "big" }));
    QCOMPARE(f->lSortColumn, 1);
    // Unload() stores the direction and the column; "True" stands for descending.
    f->Unload();
    QCOMPARE(ReadSettingText(QStringLiteral("FTPSortorder"), QString()), QStringLiteral("True"));
    QCOMPARE(ReadSettingText(QStringLiteral("FTPSortcolumn"), QString()), QStringLiteral("1"));
}

void tst_RemoteView::firstSortOfAPanelResetsDirection()
{
    WriteSettingText(QStringLiteral("FTPSortorder"), QStringLiteral("False"));
    WriteSettingText(QStringLiteral("FTPSortcolumn"), QStringLiteral("3"));
    // The direction is static, so a panel can find it as another one left it. The first sort has
    // to start ascending all the same.
    FtpPanel::gFtpSortOrder = true;
    m_panel = ftpPanel();
    pretendConnected();
    RemoteListModel& list = this->list();
    for (const char* date : { "2004/01/02", "2003/05/06", "2004/01/01" })
        list.append(ListedRow(QStringLiteral("f"), QStringLiteral("1"), QString::fromLatin1(date)));
    // Column 0 asks for the remembered column. The call writes the one it used back into the
    // variable, here the 3 from the settings.
    int remembered = 0;
    form()->SortRemoteList(remembered);
    QCOMPARE(remembered, 3);
    QVERIFY(!FtpPanel::gFtpSortOrder);
    QCOMPARE(ColumnTexts(list, 2), (QStringList { "2003/05/06", "2004/01/01", "2004/01/02" }));
    // Not connected: nothing happens.
    m_panel->bConnected = false;
    int byDate = 3;
    form()->SortRemoteList(byDate);
    // Column 3 was the last one sorted, so a sort that ran would have turned the direction to
    // true.
    QVERIFY(!FtpPanel::gFtpSortOrder);
}

void tst_RemoteView::purgeFtpCache_data()
{
    // Cache files as "site:folder": P's /, /pub, /pub/in, /public, /other,
    // Q's /pub; S[1]'s / and /x, S1's /.
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("onlyThis");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("exact only") << "P"
                                << "/pub" << true
                                << QStringList { "P:/", "P:/other", "P:/pub/in", "P:/public",
                                       "Q:/pub" };
    // "Below" goes by the beginning of the path as text, so "/pub" also takes "/public", and in
    // the next row "/pub/i" takes "/pub/in".
    QTest::newRow("and below") << "P"
                               << "/pub" << false << QStringList { "P:/", "P:/other", "Q:/pub" };
    QTest::newRow("below without its own file")
        << "P"
        << "/pub/i" << false << QStringList { "P:/", "P:/other", "P:/pub", "P:/public", "Q:/pub" };
    QTest::newRow("root and all") << "P"
                                  << "/" << false << QStringList { "Q:/pub" };
    QTest::newRow("empty path is the root")
        << "P" << QString() << true
        << QStringList { "P:/other", "P:/pub", "P:/pub/in", "P:/public", "Q:/pub" };
    // Read as a wildcard, "S[1]" would match the site "S1" and take its file too. Only the two
    // files of the site with the brackets may go.
    QTest::newRow("brackets are no pattern")
        << "S[1]"
        << "/" << false
        << QStringList { "P:/", "P:/other", "P:/pub", "P:/pub/in", "P:/public", "Q:/pub", "S1:/" };
}

void tst_RemoteView::purgeFtpCache()
{
    QFETCH(QString, site);
    QFETCH(QString, path);
    QFETCH(bool, onlyThis);
    QFETCH(QStringList, kept);
    m_panel = ftpPanel();
    QMap<QString, QString> files; // cache file name -> "site:folder"
    for (const char* cached : { "P:/", "P:/pub", "P:/pub/in", "P:/public", "P:/other", "Q:/pub",
             "S[1]:/", "S[1]:/x", "S1:/" }) {
        const QString text = QString::fromLatin1(cached);
        const QString name = ListingCacheName(text.section(':', 0, 0), text.section(':', 1));
        files.insert(name, text);
        writeCache(name, { entry("f", "-rw") });
    }
    // The call gets no site; the tree's tag says whose cache files are meant.
    SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\") + site);
    form()->PurgeFtpCache(path, onlyThis);
    QStringList left;
    for (const QString& name : QDir(cacheFolder()).entryList(QDir::Files, QDir::Name)) {
        // The rows for P do not list the S files in what they keep, so those are passed over here.
        if (site == QLatin1String("P") && files.value(name).startsWith('S'))
            continue;
        // A file that the case did not write shows up under its own file name and makes the
        // comparison fail, rather than being dropped.
        left << files.value(name, name);
    }
    left.sort();
    kept.sort();
    QCOMPARE(left, kept);
}

void tst_RemoteView::connectFromBookmark()
{
    m_panel = ftpPanel();
    FtpPanel* f = form();
    QTreeView* tree = m_panel->tvFTP;
    QStandardItem* site = bookmarkTree(*m_panel, QStringLiteral("Work"), QStringLiteral("Mirror"));
    m_host.calls.clear();
    // Old log text and a visible second list are set up first, so the checks at the end can tell
    // that connecting cleared the one and hid the other.
    m_panel->txtLog->setPlainText(QStringLiteral("old"));
    m_panel->lvArray[1]->show();
    // A folder or the root connects nothing.
    for (QStandardItem* node : { site->parent(), site->parent()->parent() }) {
        tree->setCurrentIndex(node->index());
        f->tvFTP_DblClick();
        QVERIFY(m_host.callsStarting(QStringLiteral("tab caption")).isEmpty());
    }
    tree->setCurrentIndex(site->index());
    f->tvFTP_DblClick();
    // Folder and site are joined with an underscore, while the tree's tag separates them with a
    // backslash.
    QCOMPARE(f->sSitePrefix, QStringLiteral("Work_Mirror"));
    QCOMPARE(m_host.last(QStringLiteral("tab caption")), QStringLiteral("tab caption Mirror"));
    QVERIFY(m_panel->txtLog->toPlainText().isEmpty());
    QVERIFY(m_panel->lvArray[1]->isHidden());
    QVERIFY(m_prompts->asked.isEmpty());
}

void tst_RemoteView::connectRefusedWhileInUse()
{
    m_panel = ftpPanel();
    std::unique_ptr<fPanel> other = ftpPanel();
    // A plain panel without the FTP form. The search through the host's panels has to get past it
    // as well.
    std::unique_ptr<fPanel> local = std::make_unique<fPanel>(&m_host);
    m_host.panels[1] = m_panel.get();
    m_host.panels[2] = other.get();
    m_host.panels[3] = local.get();
    bookmarkTree(*m_panel, QStringLiteral("Work"), QStringLiteral("Mirror"));
    // The other panel only showed the bookmark; it is not connected.
    SetControlTag(other->tvFTP, QStringLiteral("Ftp Settings\\Work\\Mirror"));
    m_host.calls.clear();
    form()->tvFTP_DblClick();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.first().title, QString());
    QCOMPARE(m_prompts->asked.first().text,
        QStringLiteral("Ftp Settings\\Work\\Mirrorin use on tab : 2\r\nCreate a new bookmark to "
                       "browse the same server more than once."));
    QVERIFY(form()->sSitePrefix.isEmpty());
    QVERIFY(m_host.callsStarting(QStringLiteral("tab caption")).isEmpty());
    // Another letter case is another bookmark.
    SetControlTag(other->tvFTP, QStringLiteral("Ftp Settings\\work\\Mirror"));
    // The tags differ only in the first letter of "work", which is enough to let the connection
    // start; the count of messages stays at 1.
    form()->tvFTP_DblClick();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(form()->sSitePrefix, QStringLiteral("Work_Mirror"));
    // The two local panels are destroyed when this method ends, so the host must let go of them
    // before.
    m_host.panels[1] = m_host.panels[2] = m_host.panels[3] = nullptr;
}

// Nothing answers on the site's port: the log says so in red, and the tab
// names what the panel shows again, its bookmarks, not the site.
void tst_RemoteView::refusedConnectionShowsBookmarks()
{
    // The site is stored under the bookmark's path with a port on which nothing listens, so the
    // connection is refused quickly and without a server.
    SeedEngineSite(QStringLiteral("Work\\Mirror"), FtpServerFixture::unusedPort(),
        QStringLiteral("anna"), QStringLiteral("secret"));
    m_panel = ftpPanel(true);
    FtpPanel* f = form();
    bookmarkTree(*m_panel, QStringLiteral("Work"), QStringLiteral("Mirror"));
    m_host.calls.clear();
    f->tvFTP_DblClick();
    // The caption names the site as soon as the connection is tried. The check after the wait
    // shows that it is taken back when the connection fails.
    QCOMPARE(m_host.last(QStringLiteral("tab caption")), QStringLiteral("tab caption Mirror"));
    QTRY_VERIFY_WITH_TIMEOUT(!f->workers().Worker(0), 30000);
    QCOMPARE(m_host.last(QStringLiteral("tab caption")), QStringLiteral("tab caption Skelvo"));
    QVERIFY(!m_panel->bConnected);
    bool red = false;
    for (QTextBlock b = m_panel->txtLog->document()->begin(); b.isValid(); b = b.next()) {
        // The line starts with the worker's number, and only its beginning is compared because the
        // port changes from run to run. The colour is read from the first piece of text in the
        // line.
        if (b.text().startsWith(QStringLiteral("w0.the connection was refused: 127.0.0.1:"))
            && b.begin().fragment().charFormat().foreground().color() == QColor(0xFF, 0, 0))
            red = true;
    }
    QVERIFY2(red, qPrintable(m_panel->txtLog->toPlainText()));
}

void tst_RemoteView::browseAgainstServer()
{
    QTemporaryDir served;
    for (const char* d : { "alpha", "beta", "gamma" })
        QDir(served.path()).mkpath(QString::fromLatin1(d));
    // By name the order would be large, mid, small, and by size it is the reverse. The order shown
    // after the reconnect therefore proves which column was used.
    for (const auto& [name, size] : { std::pair { "small.txt", 3 }, std::pair { "large.bin", 5000 },
             std::pair { "mid.dat", 700 } }) {
        QFile file(served.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    FtpServerFixture server;
    QVERIFY2(ServeWorkHome(server, served.path()), qPrintable(server.errorText()));
    // Has to be stored before the panel is made, as the panel takes its sort column from the
    // settings.
    WriteSettingText(QStringLiteral("FTPSortcolumn"), QStringLiteral("2"));

    m_panel = ftpPanel(true);
    FtpPanel* f = form();
    QVERIFY(m_panel->mWorkers);
    QTreeView* tree = m_panel->tvFTP;
    QTreeView* list = m_panel->lvArray[0];
    // Finds the bookmark anew on each call, because the tree's items are replaced when the panel
    // switches between bookmarks and remote folders. The signals are emitted as a double click
    // sends them, so the panel's own connections are tested too.
    const auto connectSite = [&] {
        QVERIFY(Items(tree));
        QStandardItem* root = Items(tree)->item(0);
        QVERIFY(root);
        QStandardItem* work = Child(tree, root, QStringLiteral("Work"));
        QVERIFY(work);
        QStandardItem* home = Child(tree, work, QStringLiteral("Home"));
        QVERIFY(home);
        tree->setCurrentIndex(home->index());
        emit tree->clicked(home->index());
        emit tree->doubleClicked(home->index());
    };
    const auto listed = [this](const char* name) {
        return RemoteList(*m_panel).rowNamed(QString::fromLatin1(name)) >= 0;
    };

    // First connection: the engine lists the root into its cache.
    connectSite();
    QCOMPARE(m_host.last(QStringLiteral("tab caption")), QStringLiteral("tab caption Home"));
    // A second connect while worker 0 is there only beeps.
    if (!m_panel->bConnected) {
        f->tvFTP_DblClick();
        QCOMPARE(m_prompts->count(QStringLiteral("beep")), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(listed("large.bin"), 30000);
    const QString rootCache = cacheFolder() + QLatin1Char('/')
        + ListingCacheName(QStringLiteral("Work\\Home"), QStringLiteral("/"));
    // The reconnect below lives on this file, so the case waits until it is written before it
    // quits.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rootCache), 30000);
    f->cmdFTP_Click(0); // "Quit"
    QTRY_VERIFY_WITH_TIMEOUT(!f->workers().Worker(0), 30000);
    // The next connectSite() looks for "Work" and "Home" in the bookmarks, which are back only
    // some time after the worker has gone.
    QTRY_VERIFY_WITH_TIMEOUT(Items(tree) && Items(tree)->rowCount() > 0
            && Items(tree)->item(0)->text() == QLatin1String("Ftp Settings"),
        30000);

    // Reconnect: the root is shown from the cache at once, sorted by size.
    QVERIFY(QFile::exists(rootCache));
    // What the list holds right after the connection event, before any
    // listing of this connection came in.
    QStringList names;
    QStringList sizes;
    QStringList keys;
    bool rootListed = false;
    // Declared after the variables that the lambda writes to, so it is destroyed before them, and
    // the connection ends while they are still there.
    QObject watch; // ends the watch with this test
    connect(
        &f->workers(), &SkelvoClient::FtpEvent, &watch, [&](qint16, qint32 event, const QString&) {
            rootListed = rootListed || event == FtpEventListDone;
            if (event != FtpEventConnected)
                return;
            names = ColumnTexts(RemoteList(*m_panel), 0);
            sizes = ColumnTexts(RemoteList(*m_panel), 1);
            keys = NodeKeys(RemoteTree(*m_panel));
        });
    connectSite();
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, 30000);
    if (names.size() != 6)
        qWarning("shown at the connection: %s", qPrintable(names.join(QStringLiteral(" | "))));
    // Folders first (their sizes are alike), then the files by size.
    QStringList folders = names.mid(0, 3);
    folders.sort();
    QCOMPARE(folders, (QStringList { "alpha", "beta", "gamma" }));
    QCOMPARE(names.mid(3), (QStringList { "small.txt", "mid.dat", "large.bin" }));
    QCOMPARE(sizes.mid(3), (QStringList { "3", "700", "5000" }));
    // The columns stand in their order, whatever the settings view did.
    QCOMPARE(list->header()->visualIndex(0), 0);
    keys.sort();
    QCOMPARE(keys, (QStringList { "/", "/alpha", "/beta", "/gamma" }));

    // Three quick folder clicks change the folder once, to the last one
    // (once the engine's own report of the root is in).
    QTRY_VERIFY_WITH_TIMEOUT(rootListed, 30000);
    // The clicks follow one another without a turn of the event loop, so the delayed folder change
    // sees all three before it can act on the first.
    for (const char* key : { "/alpha", "/beta", "/gamma" }) {
        const QModelIndex node = NodeOf(RemoteTree(*m_panel), QString::fromLatin1(key));
        QVERIFY(node.isValid());
        emit tree->clicked(node);
    }
    QVERIFY2(server.waitForTranscriptLine(QStringLiteral("CWD /gamma"), 30000),
        qPrintable(server.transcript().join(QLatin1Char('|'))));
    QTRY_COMPARE_WITH_TIMEOUT(
        RemoteTree(*m_panel).path(tree->currentIndex()).key(), QStringLiteral("/gamma"), 30000);
    // Leaves time for a second CWD that would come late; without the wait the count below could be
    // right only because it was taken too early.
    QTest::qWait(500);
    const QStringList cwds
        = server.transcript().filter(QRegularExpression(QStringLiteral("^CWD ")));
    QCOMPARE(cwds, QStringList { QStringLiteral("CWD /gamma") });
    QCOMPARE(m_host.last(QStringLiteral("tab caption")), QStringLiteral("tab caption gamma"));
    // Runs only when the variable names a file: goes back to the root and saves a picture of the
    // panel there. In an ordinary run the case ends here.
    if (const QString shot = qEnvironmentVariable("REMOTEVIEW_SCREENSHOT"); !shot.isEmpty()) {
        emit tree->clicked(NodeOf(RemoteTree(*m_panel), QStringLiteral("/")));
        QTRY_VERIFY_WITH_TIMEOUT(listed("large.bin"), 30000);
        m_panel->resize(900, 520);
        m_panel->show();
        m_panel->Form_Resize();
        QTest::qWait(300);
        m_panel->grab().save(shot);
    }
}

// Supplies main() with the application object that the widgets need. The .moc file has to be
// included after it, since a class with Q_OBJECT declared in a .cpp file gets its generated code
// only that way.
QTEST_MAIN(tst_RemoteView)
#include "tst_remoteview.moc"
