// The FTP form of a panel: set-up, engine events, worker frames and command
// labels, log and queue view. The panel library alone against a recording
// host; the engine is the built library, driven against a loopback server.
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

#include "ftppanel/FtpLabelButton.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/com/ComObjects.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/Twips.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/ftppanel/RemoteViewProbe.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// kDefaultKey holds the settings that panels seed; kSiteKey is the one site the tests use. The
// part of kSiteKey after kSkelvoKey is the text that goes into the tag of tvFTP, so the two must
// be changed together.
const QString kDefaultKey = kSkelvoKey + QStringLiteral("\\Default");
const QString kSiteKey = kSkelvoKey + QStringLiteral("\\Ftp Settings\\Home");

QString defaultValue(const QString& name)
{
    return RegReadValue(HKEY_CURRENT_USER, kDefaultKey, name, QStringLiteral("<none>"), false)
        .toString();
}

// Prompts that also keep the text an input box offered.
class ProposalPrompts : public RecordingPrompts {
public:
    // Filled before the base class runs, because the same string carries the proposal in and the
    // answer out.
    QStringList offered;
    bool inputBox(QWidget* w, const QString& title, const QString& label, QString* text) override
    {
        offered << *text;
        return RecordingPrompts::inputBox(w, title, label, text);
    }
};

// Log lines end in a newline, so a plain split would add an empty last entry; SkipEmptyParts drops
// it.
QStringList logLines(const fPanel& p)
{
    return p.txtLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Each test builds its own panel into m_panel and mostly calls the event handlers directly,
// without an engine. Only connectedPanelAgainstServer() lets real workers raise the events.
class tst_FtpPanel : public QObject {
    Q_OBJECT
private slots:
    // Runs once, ahead of the first init(), so the form is installed before the first panel is
    // built.
    void initTestCase() { InstallFtpPanelForm(); }
    void init();
    void cleanup();

    void defaultSiteSeededOnce();
    void withoutEngineStillAPanel();
    void logLinesAndCut();
    void treeColumnLayout_data();
    void treeColumnLayout();
    void listColumnSplit_data();
    void listColumnSplit();
    void progressBar_data();
    void progressBar();
    void remoteEvents();
    void framesFollowWorkers();
    void workerCountButtons_data();
    void workerCountButtons();
    void labelClickOnlyOnItself();
    void mkdProposal_data();
    void mkdProposal();
    void queueRows();
    void connectedPanelAgainstServer();

private:
    // With withEngine false the panel has no mWorkers, and a test plays the engine by calling the
    // mWorkers_ handlers itself.
    std::unique_ptr<fPanel> ftpPanel(bool withEngine = true);
    // Dereferences m_panel, so a test must have assigned it first.
    FtpPanel* form() const { return FtpPanel::Of(*m_panel); }
    // Pretends worker 0 is connected to the site Home.
    void pretendConnected();

    // Members are destroyed in reverse order: the panel goes before the host it was built with,
    // and the environment goes last.
    std::unique_ptr<TestEnvironment> m_env;
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;
    // Not owned: Prompts holds the object. The pointer is usable from init() until cleanup()
    // replaces the prompts.
    ProposalPrompts* m_prompts = nullptr;
};

// The environment is renewed before anything else, so the settings a test writes meet no leftovers
// from the test before. The raw prompts pointer is taken before the move, which leaves the local
// unique_ptr null.
void tst_FtpPanel::init()
{
    m_env = std::make_unique<TestEnvironment>();
    auto prompts = std::make_unique<ProposalPrompts>();
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
}

void tst_FtpPanel::cleanup()
{
    // The panel goes first, while the prompts and the environment it was built in are still there.
    m_panel.reset();
    Prompts::set(nullptr);
    m_env.reset();
}

// The caller owns the panel. Several panels may share m_host at the same time, as in
// defaultSiteSeededOnce().
std::unique_ptr<fPanel> tst_FtpPanel::ftpPanel(bool withEngine)
{
    auto p = MakeFtpPanel(m_host, withEngine);
    return p;
}

// Sets by hand what the handlers look at: the site in the tree's tag, its key in the settings, the
// remote models in the views and the connected flag. No worker takes part, so it also works on a
// panel without an engine.
void tst_FtpPanel::pretendConnected()
{
    SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    // Only the address is written. The site gets no "43Maximum Workers" of its own, so a test
    // starts from the default site's 3 until it writes another value.
    RegWriteValue(HKEY_CURRENT_USER, kSiteKey, QString(), QStringLiteral("127.0.0.1"), false);
    // A connection replaces the bookmarks in the tree and the list.
    form()->ShowRemoteView();
    m_panel->bConnected = true;
}

// Building a panel seeds the default site only if "95Reconnect Attempts" is missing. That one
// value decides for the whole set, so an edit of any other value survives the next panel.
void tst_FtpPanel::defaultSiteSeededOnce()
{
    m_panel = ftpPanel(false);
    const RegValueList values = RegListValues(HKEY_CURRENT_USER, kDefaultKey);
    QCOMPARE(values.size(), 17);
    QCOMPARE(values.first().second, FtpPanel::DefaultHost());
    QCOMPARE(defaultValue("95Reconnect Attempts"), QStringLiteral("3"));
    QCOMPARE(defaultValue("43Maximum Workers"), QStringLiteral("3"));
    QCOMPARE(defaultValue("65ASCII Files"), QString()); // type I for every file
    QCOMPARE(defaultValue("4Initial Dir"), QString());
    // The password is stored protected and reads back as an e-mail-style text.
    const QString stored = defaultValue("2PASS");
    QVERIFY(!stored.contains(QLatin1Char('@')));
    QVERIFY(platform::UnprotectText(stored).contains(QLatin1Char('@')));

    // A second panel keeps the user's edit.
    RegWriteValue(HKEY_CURRENT_USER, kDefaultKey, QStringLiteral("43Maximum Workers"),
        QStringLiteral("5"), false);
    // Kept in a variable so that both panels exist together; building it is the step that could
    // overwrite the 5.
    auto second = ftpPanel(false);
    QCOMPARE(defaultValue("43Maximum Workers"), QStringLiteral("5"));
    // Without its marker the site is seeded again as a whole.
    RegRemoveValue(HKEY_CURRENT_USER, kDefaultKey, QStringLiteral("95Reconnect Attempts"));
    // The result tells whether seeding took place. True here means that all values were written
    // again, which turns the 5 back into 3; the next call finds the marker and returns false.
    QVERIFY(FtpPanel::SeedDefaultSite());
    QCOMPARE(defaultValue("43Maximum Workers"), QStringLiteral("3"));
    QVERIFY(!FtpPanel::SeedDefaultSite());
}

void tst_FtpPanel::withoutEngineStillAPanel()
{
    // Nothing registered: no engine, and the panel still builds and answers.
    m_host.calls.clear();
    // m_host serves all tests of the run, so its record is emptied above; the tab icon call must
    // come from this panel.
    m_panel = ftpPanel(false);
    QVERIFY(form());
    QVERIFY(!m_panel->mWorkers);
    QVERIFY(m_host.calls.contains(QStringLiteral("tab icon 40")));
    // The working folders must exist once the panel is built, even with no engine to use them. The
    // folder name is the failure message, since the loop shares one check.
    for (const char* folder : { "Tmp", "FtpTmpB", "FtpTmpC", "FtpCache" })
        QVERIFY2(QFileInfo(AppDataFolder(QString::fromLatin1(folder))).isDir(), folder);
    QCOMPARE(m_panel->sTmpDownloadPath, AppDataFolder(QStringLiteral("Tmp")));
    QCOMPARE(m_panel->lvArray[1]->model()->headerData(4, Qt::Horizontal).toString(),
        QStringLiteral("To"));
    QCOMPARE(m_panel->txtLog->palette().color(QPalette::Base), QColor(192, 192, 192));
    pretendConnected();
    // Label 5 is left out, as it shows the worker count. The panel counts as connected here, so
    // the handlers get past that check and have to cope with a null mWorkers.
    for (int k : { 0, 1, 2, 3, 4, 6 })
        form()->cmdFTP_Click(k);
    form()->RefreshQueueView();
    form()->lblSpawnClose_Click(2);
    QCOMPARE(form()->queueList().rowCount(), 0);
}

void tst_FtpPanel::logLinesAndCut()
{
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    // The colour number has red in its lowest byte: 0xFF is pure red, and 0xFF00 further down is
    // pure green. The handler puts "w", the worker index and a dot before the text and a newline
    // after it.
    f->mWorkers_AddToLog(3, QStringLiteral("Connected"), 0xFF);
    QCOMPARE(m_panel->txtLog->toPlainText(), QStringLiteral("w3.Connected\n"));
    const QTextBlock first = m_panel->txtLog->document()->firstBlock();
    QCOMPARE(first.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));

    // Filled to exactly 64,000 characters: not cut by the next line.
    QTextDocument* doc = m_panel->txtLog->document();
    const QString line = QString(99, QLatin1Char('x'));
    m_panel->txtLog->clear();
    // 96 characters plus "w0." and the newline make 100 per call, so 640 calls reach 64,000.
    // characterCount() also counts the document's closing paragraph mark, hence the - 1.
    while (doc->characterCount() - 1 + 100 <= 64000)
        f->mWorkers_AddToLog(0, line.left(96), 0);
    // Tops up a remainder if the loop stops short; the 4 is again "w0." and the newline. With
    // lines of 100 the remainder is 0.
    const int missing = 64000 - (doc->characterCount() - 1);
    if (missing > 0)
        f->mWorkers_AddToLog(0, QString(missing - 4, QLatin1Char('y')), 0);
    QCOMPARE(doc->characterCount() - 1, 64000);
    const QString before = m_panel->txtLog->toPlainText();
    f->mWorkers_AddToLog(1, QStringLiteral("kept"), 0);
    // "w1.kept" and its newline are 8 characters. The length is tested before a line is added, and
    // 64,000 is not yet over the limit, so nothing is cut.
    QCOMPARE(doc->characterCount() - 1, 64000 + 8);
    // Past 64,000: the next line follows the last 32,000 characters.
    const QString passed = m_panel->txtLog->toPlainText();
    // The log now holds 64,008 characters, so this call first keeps the last 32,000 and then adds
    // its own 9. The cut goes by characters and may leave part of a line at the top.
    f->mWorkers_AddToLog(2, QStringLiteral("after"), 0xFF00);
    QCOMPARE(m_panel->txtLog->toPlainText(), passed.right(32000) + QStringLiteral("w2.after\n"));
    QVERIFY(passed.startsWith(before));
}

// Rows are the site's maximum plus one, unless the visible frames need more. A maximum of 1 would
// give 2 rows, but frames 0 to 2 raise it to 3; a maximum of 5 gives 6, and frame 1 fits within
// that. Without a connection or a site value the default 3 gives 4.
void tst_FtpPanel::treeColumnLayout_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("siteValue"); // empty: the site has none
    QTest::addColumn<QList<int>>("visibleFrames");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("shown");
    QTest::newRow("not connected") << false << QString() << QList<int>() << 4 << "3";
    QTest::newRow("site 1, frames 0-2") << true << "1" << QList<int> { 0, 1, 2 } << 3 << "1";
    QTest::newRow("site 5, frame 1") << true << "5" << QList<int> { 1 } << 6 << "5";
    QTest::newRow("site without value") << true << QString() << QList<int>() << 4 << "3";
}

void tst_FtpPanel::treeColumnLayout()
{
    QFETCH(bool, connected);
    QFETCH(QString, siteValue);
    QFETCH(QList<int>, visibleFrames);
    QFETCH(int, rows);
    QFETCH(QString, shown);
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    if (connected)
        pretendConnected();
    if (!siteValue.isEmpty())
        RegWriteValue(
            HKEY_CURRENT_USER, kSiteKey, QStringLiteral("43Maximum Workers"), siteValue, false);
    for (int i : visibleFrames)
        f->fraSpawn[size_t(i)]->show();
    // Called after the site value and the frames are set, because this call works out both the
    // number on label 5 and the height of picSpawn.
    f->fraFTP_Resize(1);
    QCOMPARE(f->cmdFTP[5]->text(), shown);
    // One 450-twip row per worker and the 180-twip button row, plus 60.
    const int expected = rows * 450 + 180 + 60;
    // The twip height is rounded to whole pixels, so a small difference is allowed; at 96 dpi a
    // pixel is 15 twips and 30 are two pixels. For 4 rows the sum is 1800 + 180 + 60 = 2040 twips,
    // or 136 pixels.
    QVERIFY2(qAbs(HeightTwips(f->picSpawn) - expected) <= 30,
        qPrintable(QString::number(HeightTwips(f->picSpawn))));
    // QRect::bottom() is the last pixel inside the rectangle, so + 1 means that the tree starts
    // right below, with no gap or overlap. The label check uses right() in the same way.
    QCOMPARE(m_panel->tvFTP->geometry().top(), f->picSpawn->geometry().bottom() + 1);
    // The labels stand side by side at the top, in index order.
    for (int k = 1; k < 7; ++k)
        QCOMPARE(f->cmdFTP[size_t(k)]->x(), f->cmdFTP[size_t(k - 1)]->geometry().right() + 1);
    QCOMPARE(f->cmdFTP[0]->y(), 0);
    QVERIFY(f->fraSpawn[0]->y() > f->cmdFTP[0]->geometry().bottom());
}

// The share is the part of the column height given to the log. The step lies between 15 and 16
// list entries, and mode 2 gives the log 18/24 although the list is as long as in the row before.
void tst_FtpPanel::listColumnSplit_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("share");
    QTest::newRow("15 items") << 15 << 0 << 10.0 / 24;
    QTest::newRow("16 items") << 16 << 0 << 6.0 / 24;
    QTest::newRow("log has the focus") << 16 << 2 << 18.0 / 24;
}

void tst_FtpPanel::listColumnSplit()
{
    QFETCH(int, items);
    QFETCH(int, mode);
    QFETCH(double, share);
    m_panel = ftpPanel(false);
    // The list holds the default site's settings until it is cleared.
    QStandardItemModel* rows = Items(m_panel->lvArray[0]);
    // The rows left from the build would count towards the 15 or 16 and move the case to the wrong
    // side of the step.
    rows->removeRows(0, rows->rowCount());
    for (int i = 0; i < items; ++i)
        rows->appendRow(new QStandardItem(QString::number(i)));
    form()->fraFTP_Resize(mode);
    const int column = HeightTwips(m_panel->fraFTP[0]);
    // For a column of 9000 twips the three cases expect 3750, 2250 and 6750.
    QVERIFY(qAbs(HeightTwips(m_panel->txtLog) - int(column * share)) <= 30);
    // The queue view lies exactly over the log, since label 3 shows one or the other in the same
    // place. The file list takes the rest below them.
    QCOMPARE(m_panel->lvArray[1]->geometry(), m_panel->txtLog->geometry());
    QCOMPARE(m_panel->lvArray[0]->y(), m_panel->txtLog->geometry().bottom() + 1);
}

// A download's bar starts at the left margin and grows to the right; the other two types keep
// their right end fixed and grow to the left.
void tst_FtpPanel::progressBar_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("growsLeft");
    QTest::newRow("download") << "download" << false;
    QTest::newRow("upload") << "upload" << true;
    QTest::newRow("fxpretr") << "fxpretr" << true;
}

void tst_FtpPanel::progressBar()
{
    QFETCH(QString, type);
    QFETCH(bool, growsLeft);
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    // The progress arrives as text: the share done, then a small amount that is added to the frame
    // width before multiplying.
    f->mWorkers_TransferProgress(2, type, QStringLiteral("a.bin"), QStringLiteral("1 KB/s"),
        QStringLiteral("0.5"), QStringLiteral("0.01"));
    QLabel* bar = f->lblProgress[2];
    // isHidden() is asked instead of isVisible(), because the panel itself is not shown and
    // isVisible() would be false for everything in it.
    QVERIFY(!f->fraSpawn[2]->isHidden() && !bar->isHidden());
    QCOMPARE(bar->text(), QStringLiteral("50%"));
    QCOMPARE(f->lblSpawn[2]->text(), QStringLiteral("1 KB/s\na.bin (") + type + ")");
    const int frame = WidthTwips(f->fraSpawn[2]);
    // For a frame of 3000 twips this is 0.5 * 3000.01, cut to 1500.
    const int length = int(0.5 * (0.01 + frame));
    QVERIFY(qAbs(WidthTwips(bar) - length) <= 30);
    // The fixed right end lies 30 twips inside the frame. With a frame of 3000 and a bar of 1500
    // the left edge is at 1470, against 30 for a download.
    if (growsLeft)
        QVERIFY(qAbs(LeftTwips(bar) + WidthTwips(bar) - (frame - 30)) <= 30);
    else
        QVERIFY(qAbs(LeftTwips(bar) - 30) <= 15);
    // Texts that are no numbers leave the bar as it was.
    const QRect kept = bar->geometry();
    f->mWorkers_TransferProgress(
        2, type, QStringLiteral("a.bin"), QString(), QStringLiteral("n/a"), QStringLiteral("x"));
    QCOMPARE(bar->geometry(), kept);
    QCOMPARE(bar->text(), QStringLiteral("50%"));
}

// The steps build on each other: every event changes the list or tree that the next check starts
// from, so the row numbers and counts depend on this order.
void tst_FtpPanel::remoteEvents()
{
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    QTreeView* tree = m_panel->tvFTP;
    RemoteListModel& list = f->remoteList();
    RemoteTreeModel& nodes = f->remoteTree();
    const auto row = [&list](const QString& text, bool folder) {
        list.append(ListedRow(text, QString(), QString(), folder));
    };
    // Code 92 while not connected does nothing: the bookmark root stays alone.
    f->mWorkers_FtpEvent(0, FtpEventCurrentDir, QStringLiteral("/pub"));
    QCOMPARE(tree->model()->rowCount(), 1);
    QVERIFY(!NodeOf(nodes, QStringLiteral("/pub")).isValid());
    pretendConnected();
    // The folder's node is created together with its missing parents, and then becomes the current
    // one.
    f->mWorkers_FtpEvent(0, FtpEventCurrentDir, QStringLiteral("/pub/docs"));
    QCOMPARE(nodes.path(tree->currentIndex()).key(), QStringLiteral("/pub/docs"));
    QVERIFY(NodeOf(nodes, QStringLiteral("/pub")).isValid());
    // The events name full paths while the rows hold only names, so the list has to know its
    // folder before "/pub/notes" can match the row "notes".
    list.setFolder(RemotePath::Normalised(QStringLiteral("/pub")));

    // 24: the file of a folder's name goes, the folder stays.
    row(QStringLiteral("notes"), true);
    row(QStringLiteral("notes"), false);
    row(QStringLiteral("docs"), true);
    f->mWorkers_FtpEvent(0, FtpEventFileGone, QStringLiteral("/pub/notes"));
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.tag(0), QStringLiteral("/notes"));
    // "docs" is listed as a folder only, so the event for a vanished file finds nothing to remove.
    f->mWorkers_FtpEvent(0, FtpEventFileGone, QStringLiteral("/pub/docs"));
    QCOMPARE(list.rowCount(), 2);

    // 22: the refused name comes back, with its node.
    f->mWorkers_FtpEvent(0, FtpEventRenameRefused, QStringLiteral("papers|docs"));
    QCOMPARE(list.row(1).text, QStringLiteral("papers"));
    QCOMPARE(list.tag(1), QStringLiteral("/papers"));
    const QModelIndex papers = NodeOf(nodes, QStringLiteral("/pub/papers"));
    QVERIFY(papers.isValid());
    QCOMPARE(papers.data().toString(), QStringLiteral("papers"));
    // Without a bar there is no pair of names, and the event must leave the list alone; the row
    // count is checked again below.
    f->mWorkers_FtpEvent(0, FtpEventRenameRefused, QStringLiteral("no bar"));

    // 25: a folder not in the list still loses its node.
    f->SelectRemotePathNode(QStringLiteral("/pub/old/deep"));
    f->mWorkers_FtpEvent(0, FtpEventFolderGone, QStringLiteral("/pub/old"));
    QVERIFY(!NodeOf(nodes, QStringLiteral("/pub/old")).isValid());
    QVERIFY(!NodeOf(nodes, QStringLiteral("/pub/old/deep")).isValid());
    QCOMPARE(list.rowCount(), 2);
    f->mWorkers_FtpEvent(0, FtpEventFolderGone, QStringLiteral("/pub/notes"));
    QCOMPARE(list.rowCount(), 1);

    // 91 empties the list, -91 the tree as well.
    f->mWorkers_FtpEvent(0, FtpEventDirChanging, QString());
    QCOMPARE(list.rowCount(), 0);
    QVERIFY(tree->model()->rowCount() > 0);
    f->mWorkers_FtpEvent(0, FtpEventQuitting, QString());
    QVERIFY(!m_panel->bConnected);
    QCOMPARE(nodes.rowCount(), 0);
}

// A frame appears with a status text or progress and goes with an empty status or a close. Index 0
// is special: its close ends the connection of the whole panel, while the others affect only their
// own frame.
void tst_FtpPanel::framesFollowWorkers()
{
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    f->mWorkers_Status(3, QStringLiteral("Idle"));
    QCOMPARE(f->lblSpawn[3]->text(), QStringLiteral("w3 Idle"));
    QVERIFY(!f->fraSpawn[3]->isHidden());
    // Brings the bar into view, so that the completion below has something to hide.
    f->mWorkers_TransferProgress(3, QStringLiteral("download"), QStringLiteral("f"),
        QStringLiteral("s"), QStringLiteral("0.25"), QStringLiteral("0"));
    // A completion without a queue file only hides the bar.
    f->mWorkers_TransferComplete(3, QString());
    QVERIFY(f->lblProgress[3]->isHidden());
    QVERIFY(!f->fraSpawn[3]->isHidden());
    f->mWorkers_Status(3, QString());
    QVERIFY(f->fraSpawn[3]->isHidden());
    // Closed(3) hides frame 3 only; Closed(0) returns to the bookmarks.
    pretendConnected();
    f->fraSpawn[3]->show();
    f->fraSpawn[3]->setTitle(QStringLiteral("busy"));
    f->mWorkers_Closed(3);
    QVERIFY(f->fraSpawn[3]->isHidden());
    QVERIFY(f->fraSpawn[3]->title().isEmpty());
    QVERIFY(m_panel->bConnected);
    f->mWorkers_Closed(0);
    QVERIFY(!m_panel->bConnected);
    // Indexes outside the seven frames are dropped.
    f->mWorkers_Status(7, QStringLiteral("x"));
    f->mWorkers_Closed(-1);
}

// Button 4 lowers the number and button 6 raises it, within 0 to 6. A site without its own value
// starts from the default 3, so one click on ">" stores 4 under the site.
void tst_FtpPanel::workerCountButtons_data()
{
    QTest::addColumn<QString>("siteValue"); // empty: the site has none
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("stored");
    QTest::newRow("> at 6 writes nothing") << "6" << 6 << "6";
    QTest::newRow("< at 0 writes nothing") << "0" << 4 << "0";
    QTest::newRow("> without own value") << QString() << 6 << "4";
    QTest::newRow("< at 2") << "2" << 4 << "1";
}

void tst_FtpPanel::workerCountButtons()
{
    QFETCH(QString, siteValue);
    QFETCH(int, button);
    QFETCH(QString, stored);
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    pretendConnected();
    if (!siteValue.isEmpty())
        RegWriteValue(
            HKEY_CURRENT_USER, kSiteKey, QStringLiteral("43Maximum Workers"), siteValue, false);
    QTest::mouseClick(f->cmdFTP[size_t(button)], Qt::LeftButton);
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kSiteKey, QStringLiteral("43Maximum Workers"),
                 QStringLiteral("<none>"), false)
                 .toString(),
        siteValue.isEmpty() && stored == QLatin1String("3") ? QStringLiteral("<none>") : stored);
    // The label is read after a new layout, which takes the number from the settings again. This
    // shows that the stored value and the displayed one agree.
    f->fraFTP_Resize(1);
    QCOMPARE(f->cmdFTP[5]->text(), stored);
    // Not connected: nothing changes.
    m_panel->bConnected = false;
    QTest::mouseClick(f->cmdFTP[6], Qt::LeftButton);
    QCOMPARE(f->SiteMaxWorkers(), stored.toInt());
}

// The label names the view that a click leads to: "Queue" while the log is shown, "Log" while the
// queue is shown.
void tst_FtpPanel::labelClickOnlyOnItself()
{
    m_panel = ftpPanel(false);
    m_panel->show();
    FtpPanel* f = form();
    auto* queueButton = static_cast<FtpLabelButton*>(f->cmdFTP[3]);
    QCOMPARE(queueButton->text(), QStringLiteral("Queue"));
    // Pressed on "Queue", released on "List-a": nothing happens.
    QTest::mousePress(queueButton, Qt::LeftButton);
    // Qt delivers the release to the widget that was pressed, wherever the pointer is by then. The
    // point over label 2 is therefore expressed in the queue label's own coordinates.
    const QPoint onOther = queueButton->mapFromGlobal(f->cmdFTP[2]->mapToGlobal(QPoint(2, 2)));
    QTest::mouseRelease(queueButton, Qt::LeftButton, {}, onOther);
    QCOMPARE(queueButton->text(), QStringLiteral("Queue"));
    QVERIFY(m_panel->lvArray[1]->isHidden());
    // A click on it switches to the queue and back.
    QTest::mouseClick(queueButton, Qt::LeftButton);
    QCOMPARE(queueButton->text(), QStringLiteral("Log"));
    QVERIFY(!m_panel->lvArray[1]->isHidden());
    QTest::mouseClick(queueButton, Qt::LeftButton);
    QCOMPARE(queueButton->text(), QStringLiteral("Queue"));
    QVERIFY(m_panel->lvArray[1]->isHidden());
    // Hovering colours the label; leaving restores it.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), queueButton->mapToGlobal(QPointF(1, 1)));
    // The enter and leave events are built by hand and sent directly, so the result does not
    // depend on where the real mouse pointer is.
    QApplication::sendEvent(queueButton, &enter);
    QVERIFY(queueButton->hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(queueButton, &leave);
    QVERIFY(!queueButton->hovered());
    QCOMPARE(queueButton->palette().color(QPalette::WindowText),
        queueButton->palette().color(QPalette::ButtonText));
}

// The proposal ends in a slash, ready for the new name. The root already is one and must not
// become "//".
void tst_FtpPanel::mkdProposal_data()
{
    QTest::addColumn<QString>("nodePath");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("folder") << "/pub/docs"
                            << "/pub/docs/";
}

void tst_FtpPanel::mkdProposal()
{
    QFETCH(QString, nodePath);
    QFETCH(QString, proposal);
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    f->cmdFTP_Click(1); // not connected: no question
    QVERIFY(m_prompts->offered.isEmpty());
    pretendConnected();
    // SelectRemotePathNode() creates the node if needed and returns the key by which NodeOf()
    // finds it.
    m_panel->tvFTP->setCurrentIndex(NodeOf(f->remoteTree(), f->SelectRemotePathNode(nodePath)));
    f->cmdFTP_Click(1);
    // Comparing the whole list also shows that there was just one question, and none from the
    // click before connecting.
    QCOMPARE(m_prompts->offered, QStringList { proposal });
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Make Directory"));
}

// A row is identified by the queue file in Batch. Adding the same one again updates the row,
// completion removes it, and a transfer without one gets no row.
void tst_FtpPanel::queueRows()
{
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    QStandardItemModel& queue = f->queueList();
    // The members are filled by position, Batch first and TransferType fifth, so a member inserted
    // among them would shift the values after it.
    TransferInfo down { QStringLiteral("/q/1"), QStringLiteral("a.txt"), QStringLiteral("/pub"),
        QStringLiteral("/home/u"), QStringLiteral("download"), QString(), QStringLiteral("Home") };
    TransferInfo up = down;
    up.Batch = QStringLiteral("/q/2");
    up.TransferType = QStringLiteral("upload");
    TransferInfo folder = down;
    folder.Batch = QStringLiteral("/q/3");
    folder.FileName = QStringLiteral("*");
    folder.RemotePath = QStringLiteral("/pub/photos");
    TransferInfo noBatch = down;
    noBatch.Batch.clear();
    f->AddQueueRow(down, FtpImage::QueueWaiting);
    f->AddQueueRow(up, FtpImage::QueueWaiting);
    f->AddQueueRow(folder, FtpImage::QueueRunning);
    f->AddQueueRow(noBatch, FtpImage::QueueRunning);
    // Four calls give three rows, because the transfer without a Batch is dropped.
    QCOMPARE(queue.rowCount(), 3);
    const auto cells = [&queue](int r) {
        QStringList texts;
        for (int c = 0; c < 5; ++c)
            texts << queue.item(r, c)->text();
        return texts;
    };
    QCOMPARE(cells(0), QStringList({ "a.txt", "", "download", "/pub", "/home/u" }));
    // The last two columns are source and target, not remote and local: an upload shows the same
    // two paths as the download, swapped.
    QCOMPARE(cells(1), QStringList({ "a.txt", "", "upload", "/home/u", "/pub" }));
    // A file name of "*" stands for the content of a folder, so the row shows the remote path with
    // the star instead of a bare star.
    QCOMPARE(queue.item(2)->text(), QStringLiteral("/pub/photos*"));
    // The same queue file again: its icon changes, no second row.
    f->AddQueueRow(down, FtpImage::QueueRunning);
    QCOMPARE(queue.rowCount(), 3);
    QCOMPARE(ItemImage(queue.item(0)), FtpImage::QueueRunning);
    // Its completion removes it.
    f->mWorkers_TransferComplete(1, QStringLiteral("/q/1"));
    QCOMPARE(queue.rowCount(), 2);
    QVERIFY(!FindItemByTag(&queue, QStringLiteral("/q/1")));
}

// One session with real workers, in the order a user would go: connect, make a folder, list,
// change the worker count, download. Events arrive through the event loop, which the QTRY macros
// keep running; a plain QVERIFY right after a click sees only what the click did at once.
void tst_FtpPanel::connectedPanelAgainstServer()
{
    // Declared before the server, so the server is gone before the folder it serves is deleted.
    QTemporaryDir served;
    QDir(served.path()).mkpath(QStringLiteral("pub"));
    QFile readme(served.filePath(QStringLiteral("readme.txt")));
    QVERIFY(readme.open(QIODevice::WriteOnly));
    readme.write("hello\n");
    readme.close();
    QFile big(served.filePath(QStringLiteral("pub/big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(256 * 1024, 'b'));
    big.close();
    FtpServerFixture server;
    server.setRoot(served.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    // Slows the 256 KiB download, so that its queue row and progress bar can be seen while it
    // runs; at full speed it could finish between two polls.
    server.setThrottle(128 * 1024);
    QVERIFY2(server.start(), qPrintable(server.errorText()));

    m_panel = ftpPanel(true);
    FtpPanel* f = form();
    QVERIFY(m_panel->mWorkers);
    SeedEngineSite(
        QStringLiteral("Home"), server.port(), QStringLiteral("anna"), QStringLiteral("secret"));
    // Written after the panel is built, because seeding writes the whole default site and would
    // replace it.
    RegWriteValue(HKEY_CURRENT_USER, kDefaultKey, QStringLiteral("42Retry Delay"),
        QStringLiteral("1"), false);
    SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    f->workers().Connect(QStringLiteral("Home"));

    // Connected: the log holds the engine's lines, the list the root listing.
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, 30000);
    RemoteListModel& list = f->remoteList();
    // Waited for separately, as the flag alone does not say that the root listing has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(list.rowNamed(QStringLiteral("readme.txt")) >= 0, 30000);
    const int pub = list.rowNamed(QStringLiteral("pub"));
    QVERIFY(pub >= 0);
    QCOMPARE(list.tag(pub), QStringLiteral("/pub"));
    QCOMPARE(list.row(pub).image, FtpImage::RemoteFolder);
    QVERIFY(NodeOf(f->remoteTree(), QStringLiteral("/pub")).isValid());
    QCOMPARE(m_panel->lvArray[0]->model()->headerData(0, Qt::Horizontal).toString(),
        QStringLiteral("Name"));
    QCOMPARE(m_panel->lblHdr[0]->text(), QStringLiteral("127.0.0.1"));
    const QStringList lines = logLines(*m_panel);
    QVERIFY(lines.first().startsWith(QStringLiteral("w0.Skelvo Version ")));
    bool replyInGreen = false;
    // Colours are lost in the plain text, so the document's blocks are searched. The text is
    // compared first, which keeps the fragment of an empty block from being read. 220 is the FTP
    // greeting reply.
    for (QTextBlock b = m_panel->txtLog->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith(QStringLiteral("w0.0.220 "))
            && b.begin().fragment().charFormat().foreground().color() == QColor(0, 0x80, 0))
            replyInGreen = true;
    }
    QVERIFY2(replyInGreen, qPrintable(lines.mid(0, 12).join(QLatin1Char('|'))));

    // "Mkd" makes the folder on the server.
    QTreeView* tree = m_panel->tvFTP;
    tree->setCurrentIndex(NodeOf(f->remoteTree(), QStringLiteral("/")));
    // Queued before the click, since the prompt is answered while the click is handled. The answer
    // is a full path and replaces the proposed text.
    m_prompts->textAnswers << QStringLiteral("/made");
    QTest::mouseClick(f->cmdFTP[1], Qt::LeftButton);
    // Three waits for three stages: the command reaches the server, the folder exists on disk, and
    // the panel's list shows it.
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("MKD /made"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(QDir(served.path()).exists(QStringLiteral("made")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(list.rowNamed(QStringLiteral("made")) >= 0, 30000);

    // "List-a" lists entry by entry and leaves no cache file behind.
    const QString rootCache = AppDataFolder(QStringLiteral("FtpCache")) + QLatin1Char('/')
        + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/"));
    // Both spies start before the click, so that no event of the listing is missed.
    QSignalSpy events(&f->workers(), &SkelvoClient::FtpEvent);
    QSignalSpy statuses(&f->workers(), &SkelvoClient::Status);
    tree->setCurrentIndex(NodeOf(f->remoteTree(), QStringLiteral("/")));
    QTest::mouseClick(f->cmdFTP[2], Qt::LeftButton);
    // The cache file must be gone as soon as the click returns, before the server has answered;
    // otherwise the old listing could be mistaken for the new one.
    QVERIFY(!QFile::exists(rootCache));
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("LIST -a"), 30000));
    // Arguments 1 and 2 of the signal are the code and the text. An empty part is contained in any
    // text, so passing QString() asks for the code alone.
    const auto raised = [&events](qint32 code, const QString& part) {
        for (const QList<QVariant>& e : events) {
            if (e.at(1).toInt() == code && e.at(2).toString().contains(part))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(raised(FtpEventListEntry, QStringLiteral("readme.txt")), 30000);
    // Waits for an idle status before looking for what must not have happened; checked too early,
    // the absence of FtpEventListDone would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(statuses.cbegin(), statuses.cend(),
            [](const QList<QVariant>& st) { return st.at(1).toString() == QLatin1String("Idle"); }),
        30000);
    QVERIFY(!raised(FtpEventListDone, QString()));
    QVERIFY(!QFile::exists(rootCache));

    // "<" and ">" change the site's number of transfer workers.
    QTest::mouseClick(f->cmdFTP[6], Qt::LeftButton);
    QCOMPARE(f->workers().MaxWorkers(), 3);
    QCOMPARE(f->SiteMaxWorkers(), 3);
    QTest::mouseClick(f->cmdFTP[4], Qt::LeftButton);
    QCOMPARE(f->workers().MaxWorkers(), 2);
    QCOMPARE(f->cmdFTP[5]->text(), QStringLiteral("2"));

    // A queued download shows in the queue view while it runs, then goes.
    QTest::mouseClick(f->cmdFTP[3], Qt::LeftButton);
    QVERIFY(!m_panel->lvArray[1]->isHidden());
    QTemporaryDir local;
    // A bare QObject is enough as a record: setProperty() with undeclared names adds dynamic
    // properties.
    QObject record;
    record.setProperty("SiteKey", QStringLiteral("Home"));
    record.setProperty("TransferType", QStringLiteral("download"));
    record.setProperty("RemotePath", QStringLiteral("/pub"));
    record.setProperty("FileName", QStringLiteral("big.bin"));
    record.setProperty("FilePath", local.path());
    // Writing the file is all that is needed to start the transfer; the test does not call the
    // engine. An empty result means that no file was written.
    QVERIFY(!platform::WriteQueueFile(AppDataPath(), record, 1).isEmpty());
    QStandardItemModel& queue = f->queueList();
    QTRY_VERIFY_WITH_TIMEOUT(queue.rowCount() == 1, 30000);
    QCOMPARE(queue.item(0, 0)->text(), QStringLiteral("big.bin"));
    QCOMPARE(queue.item(0, 3)->text(), QStringLiteral("/pub"));
    QCOMPARE(queue.item(0, 4)->text(), local.path());
    // The row may appear before the transfer starts, so the change to the running icon is waited
    // for on its own.
    QTRY_COMPARE_WITH_TIMEOUT(ItemImage(queue.item(0)), FtpImage::QueueRunning, 30000);
    QTest::mouseClick(f->cmdFTP[3], Qt::LeftButton); // back to the log
    // Worker 0 holds the panel's connection, so the download shows in the frame of worker 1.
    QTRY_VERIFY_WITH_TIMEOUT(!f->lblProgress[1]->isHidden() && !f->fraSpawn[1]->isHidden(), 30000);
    // Taken only if the variable names a file, and at this point because the download is still
    // running and its bar is in view. The short wait lets the resized panel paint.
    if (const QString shot = qEnvironmentVariable("FTPPANEL_SCREENSHOT"); !shot.isEmpty()) {
        m_panel->resize(1000, 640);
        m_panel->show();
        m_panel->Form_Resize();
        QTest::qWait(200);
        m_panel->grab().save(shot);
    }
    QTRY_COMPARE_WITH_TIMEOUT(queue.rowCount(), 0, 60000);
    // The macro evaluates the expression anew at each poll, so each poll uses a fresh QFileInfo
    // and not a remembered size.
    QTRY_COMPARE_WITH_TIMEOUT(
        QFileInfo(local.filePath(QStringLiteral("big.bin"))).size(), qint64(256 * 1024), 30000);
}

// Supplies main() with the application object that the widgets need. The class is declared in a
// .cpp file, so its moc output has to be included below.
QTEST_MAIN(tst_FtpPanel)
#include "tst_ftppanel.moc"
