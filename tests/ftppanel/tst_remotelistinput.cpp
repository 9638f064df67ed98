// Keys and mouse on an FTP panel's remote list and queue view. The panel
// library against a recording host and a stand-in engine that records what
// is queued on it; the end-to-end case drives the built engine against a
// loopback server.
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

#include "ftpengine/SkelvoEvents.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/com/ComObjects.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/propertybag/ListingCacheName.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/ftppanel/RemoteViewProbe.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

// A worker of the stand-in engine, busy with one transfer.
class BusyWorker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* Transfer READ Transfer)
public:
    // Hands out the address of a member; the worker keeps ownership and the caller must not delete
    // it.
    QObject* Transfer() { return &m_transfer; }
    // Batch is a dynamic property and holds the path of the transfer's record file, the same text
    // a queue row has as its key.
    void setBatch(const QString& batch) { m_transfer.setProperty("Batch", batch); }

private:
    QObject m_transfer;
};

// The engine object as the panel reaches it, late-bound: what is queued on
// it is recorded as "command argument worker"; worker 1 runs a transfer
// when runningBatch is set.
class RecordingWorkers : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString SiteKey READ SiteKey)
public:
    // In the order the panel sent them. An empty argument leaves two blanks in a row, as in "19
    // 0".
    QStringList commands;
    // Empty means that no worker is busy.
    QString runningBatch;

    QString SiteKey() const { return QStringLiteral("Home"); }
    // Found by its name at run time, so a renamed method would still compile and simply not be
    // reached by the panel.
    Q_INVOKABLE void AddCommand(qint32 lCommand, const QString& sCommand, qint16 WorkerIndex)
    {
        commands << QStringLiteral("%1 %2 %3").arg(lCommand).arg(sCommand).arg(WorkerIndex);
    }
    Q_INVOKABLE QObject* Worker(qint16 WorkerIndex)
    {
        // Worker 0, the one for commands, is reported as missing too; no test with this engine
        // needs it.
        if (WorkerIndex != 1 || runningBatch.isEmpty())
            return nullptr;
        // Set anew on each call, so a test can change runningBatch at any moment and the next
        // question sees it.
        m_worker.setBatch(runningBatch);
        return &m_worker;
    }

signals:
    // Declared so that the panel has signals to connect to; this class emits none of them.
    SKELVO_EVENT_SIGNALS

private:
    BusyWorker m_worker;
};

// A file (no tag), a folder, or a link (attributes of a link) with its own name in the tag.
void AddRemoteRow(RemoteListModel& list, const QString& text, const QString& tag,
    const QString& attributes, const QString& date = QStringLiteral("2004/03/15 10:30:00"))
{
    RemoteListModel::Row row;
    row.text = text;
    row.size = QStringLiteral("512");
    row.date = date;
    row.attributes = attributes;
    // Without a tag the kind stays at the row's default, which stands for a file here.
    if (!tag.isEmpty()) {
        const bool link = attributes.startsWith(QLatin1Char('l'));
        row.kind = link ? RemoteListModel::Kind::Link : RemoteListModel::Kind::Folder;
        if (link)
            row.linkName = tag.mid(1);
    }
    list.append(row);
}

void SetModified(const QString& path, const QDateTime& at)
{
    QFile f(path);
    // ReadWrite opens the file without emptying it, and setting a file time needs an open file. A
    // failing check leaves only this helper.
    QVERIFY2(f.open(QIODevice::ReadWrite), qPrintable(path));
    QVERIFY(f.setFileTime(at, QFileDevice::FileModificationTime));
}

QStringList QueueFiles(const QString& folder)
{
    // Sorted by name, so results can be compared as lists. A folder that does not exist gives an
    // empty list, the same as an empty one.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Apart from againstServer(), the tests run on RecordingWorkers and compare the commands the panel
// sent. The small accessors below read m_panel, so a test assigns it before using any of them.
class tst_RemoteListInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFtpPanelForm(); }
    void init();
    void cleanup();

    void remoteListKeys_data();
    void remoteListKeys();
    void labelEdits();
    void doubleClickOpens();
    void tabRaisesTheOtherSide();
    void clipboardKeysSayWhatTheyCannot();
    void queueViewDelete();
    void queueViewEnter();
    void againstServer();

private:
    std::unique_ptr<fPanel> ftpPanel(bool withEngine);
    FtpPanel* form() const { return FtpPanel::Of(*m_panel); }
    QTreeView* list() const { return m_panel->lvArray[0]; }
    QTreeView* queue() const { return m_panel->lvArray[1]; }
    RemoteListModel& rows() const { return RemoteList(*m_panel); }
    QStandardItemModel& queueRows() const { return form()->queueList(); }
    // Selects (or deselects) the whole row of the queue view.
    void selectQueueRow(int r, bool selected)
    {
        // An index in column 0 is enough, as the Rows flag widens the change to the whole row.
        // Without a Clear flag, rows selected earlier stay selected.
        queue()->selectionModel()->select(queueRows().index(r, 0),
            (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                | QItemSelectionModel::Rows);
    }
    // Worker 0 connected to the site Home, the list showing /pub with a
    // folder, a link and a file.
    void pretendConnected(const QString& folder = QStringLiteral("/pub"));
    void select(const QList<int>& rows);

    std::unique_ptr<TestEnvironment> m_env;
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;
    // Borrowed from Prompts, which owns the object. It is valid from init() until cleanup() takes
    // the prompts away.
    RecordingPrompts* m_prompts = nullptr;
    RecordingWorkers m_engine;
};

void tst_RemoteListInput::init()
{
    m_env = std::make_unique<TestEnvironment>();
    auto prompts = std::make_unique<RecordingPrompts>();
    // The pointer is taken before the move, after which the local unique_ptr is empty.
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    // The engine object is shared by all tests and data rows, so what an earlier one recorded has
    // to go.
    m_engine.commands.clear();
    m_engine.runningBatch.clear();
    // A fresh host also drops the visible and active panels that the last test had set.
    m_host = RecordingPanelHost();
}

void tst_RemoteListInput::cleanup()
{
    // The panel goes first, while the prompts and the environment it works with still exist.
    m_panel.reset();
    Prompts::set(nullptr);
    m_env.reset();
}

std::unique_ptr<fPanel> tst_RemoteListInput::ftpPanel(bool withEngine)
{
    auto p = MakeFtpPanel(m_host, withEngine);
    if (!withEngine)
        FtpPanel::Of(*p)->workers().attach(&m_engine);
    return p;
}

void tst_RemoteListInput::pretendConnected(const QString& folder)
{
    SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    FtpPanel* f = form();
    f->ShowRemoteView();
    m_panel->bConnected = true;
    m_panel->tvFTP->setCurrentIndex(NodeOf(f->remoteTree(), f->SelectRemotePathNode(folder)));
    // No listing ever arrives from the recording engine, so the rows are appended by hand after
    // the node is selected. The tests count on their order: 0 is the folder docs, 1 the link www
    // and 2 the file a.txt.
    AddRemoteRow(
        rows(), QStringLiteral("docs"), QStringLiteral("/docs"), QStringLiteral("drwxr-xr-x"));
    AddRemoteRow(rows(), QStringLiteral("www -> htdocs"), QStringLiteral("/www"),
        QStringLiteral("lrwxrwxrwx"));
    AddRemoteRow(rows(), QStringLiteral("a.txt"), QString(), QStringLiteral("-rw-r--r--"));
}

void tst_RemoteListInput::select(const QList<int>& rows)
{
    list()->clearSelection();
    // The current index is cleared as well as the selection, so select({}) leaves no row for a key
    // to work on.
    list()->setCurrentIndex(QModelIndex());
    for (int r : rows) {
        // Select without Clear adds to the rows before it, and the last row given becomes the
        // current one. After {2, 0} both are selected and row 0 is current.
        list()->selectionModel()->setCurrentIndex(
            list()->model()->index(r, 0), QItemSelectionModel::Select);
    }
}

void tst_RemoteListInput::remoteListKeys_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("editingBefore");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("rowsLeft");
    QTest::addColumn<bool>("editingAfter");

    const QStringList none;
    // The list is emptied at once, before any new listing comes, hence no rows left. The label
    // flag is left as it was.
    QTest::newRow("F5 lists again") << true << "/pub" << int(Qt::Key_F5) << QList<int> { 2 } << true
                                    << QStringList { "19  0" } << 0 << true;
    QTest::newRow("F5 without a connection")
        << false << "/pub" << int(Qt::Key_F5) << QList<int>() << true << none << 3 << true;
    // Folders go out as command 25, links and files as 24, so a link is removed and not the folder
    // it points to. It is named /pub/www, without its target. The three rows stay, because queuing
    // the command is not yet the deletion.
    QTest::newRow("Delete folder, link and file")
        << true << "/pub" << int(Qt::Key_Delete) << QList<int> { 0, 1, 2 } << true
        << QStringList { "25 /pub/docs 0", "24 /pub/www 0", "24 /pub/a.txt 0" } << 3 << false;
    // In the root the path is "/docs" and not "//docs". The rows are selected as 2, 0 but the
    // commands follow the order of the list.
    QTest::newRow("Delete in the root")
        << true << "/" << int(Qt::Key_Delete) << QList<int> { 2, 0 } << false
        << QStringList { "25 /docs 0", "24 /a.txt 0" } << 3 << false;
    // Nothing is sent, yet the label flag is cleared as with a connection.
    QTest::newRow("Delete without a connection")
        << false << "/pub" << int(Qt::Key_Delete) << QList<int> { 0, 2 } << true << none << 3
        << false;
    // Goes up even without bConnected, and leaves the label flag set.
    QTest::newRow("Backspace") << false << "/pub" << int(Qt::Key_Backspace) << QList<int>() << true
                               << QStringList { "5  0" } << 3 << true;
    QTest::newRow("Enter on nothing goes up")
        << true << "/pub" << int(Qt::Key_Return) << QList<int>() << false << QStringList { "5  0" }
        << 3 << false;
    // The flag tells that this Enter ended an edit, so it neither goes up nor opens anything, and
    // the flag survives it.
    QTest::newRow("Enter right after a label edit")
        << true << "/pub" << int(Qt::Key_Return) << QList<int>() << true << none << 3 << true;
    // A key with no action of its own sends nothing but clears the flag, so a later Enter works
    // again.
    QTest::newRow("another key") << true << "/pub" << int(Qt::Key_A) << QList<int> { 0 } << true
                                 << none << 3 << false;
}

void tst_RemoteListInput::remoteListKeys()
{
    QFETCH(bool, connected);
    QFETCH(QString, folder);
    QFETCH(int, key);
    QFETCH(QList<int>, selected);
    QFETCH(bool, editingBefore);
    QFETCH(QStringList, commands);
    QFETCH(int, rowsLeft);
    QFETCH(bool, editingAfter);
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    pretendConnected(folder);
    // Follows pretendConnected(), which has just set the flag to true for every row of the table.
    m_panel->bConnected = connected;
    select(selected);
    f->SetEditingLabel(editingBefore);
    // The cached listings of the folder and of those below it.
    const QString cache = AppDataFolder(QStringLiteral("FtpCache"));
    WriteFile(
        cache + QLatin1Char('/') + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub")),
        "docs\tdrwxr-xr-x\t512\t2004/03/15 10:30:00\n");
    WriteFile(cache + QLatin1Char('/')
            + ListingCacheName(QStringLiteral("Home"), QStringLiteral("/pub/docs")),
        "");

    QTest::keyClick(list(), Qt::Key(key));
    QCOMPARE(m_engine.commands, commands);
    QCOMPARE(list()->model()->rowCount(), rowsLeft);
    QCOMPARE(f->EditingLabel(), editingAfter);
    const bool purged = connected && key == Qt::Key_F5;
    // The two cached listings, /pub and /pub/docs, go together, and only for F5 with a connection.
    // In every other case both must still be there.
    QCOMPARE(QueueFiles(cache).isEmpty(), purged);
    QVERIFY(QueueFiles(AppDataFolder(QStringLiteral("FtpTmpB"))).isEmpty());
}

void tst_RemoteListInput::labelEdits()
{
    m_panel = ftpPanel(false);
    m_panel->show();
    // The window has to be on screen for mouse positions and the in-place editor to work.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    FtpPanel* f = form();

    // Not connected: a right click on a settings row edits its value.
    QStandardItem* first = Items(list())->item(0);
    QVERIFY(first);
    const QString hostValue = first->text();
    list()->setCurrentIndex(first->index());
    const QPoint at = list()->visualRect(first->index()).center();
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, at);
    // Polled, since the editor need not be open when the click returns. An index widget of type
    // QLineEdit is the open editor.
    QTRY_VERIFY(qobject_cast<QLineEdit*>(list()->indexWidget(list()->currentIndex())));
    // The flag stays set, so that the Enter ending the edit does not connect.
    QVERIFY(f->EditingLabel());
    QTest::keyClick(list()->indexWidget(list()->currentIndex()), Qt::Key_Escape);
    QCOMPARE(first->text(), hostValue);

    // Connected: F2 renames on the server; the Enter that ends the edit
    // does not then open the renamed file.
    pretendConnected();
    select({ 2 });
    QTest::keyClick(list(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(list()->indexWidget(list()->currentIndex()));
    QVERIFY(editor);
    QVERIFY(f->EditingLabel());
    editor->setText(QStringLiteral("b.txt"));
    // Press and release are sent apart: the press ends the edit, the editor closes, and the
    // release reaches the list, as with a real key. A keyClick on the editor would not exercise
    // that.
    QTest::keyPress(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits and closes
    QTest::keyRelease(list(), Qt::Key_Return);
    // A rename is a pair of commands, 22 with the old path and 23 with the new one. A third entry
    // would mean that the Enter had also acted on the list.
    QCOMPARE(m_engine.commands, (QStringList { "22 /pub/a.txt 0", "23 /pub/b.txt 0" }));
    // The row takes the new name right away, with no answer from the engine.
    QCOMPARE(rows().row(2).text, QStringLiteral("b.txt"));
    QVERIFY(QueueFiles(AppDataFolder(QStringLiteral("FtpTmpB"))).isEmpty());
    // F2 with no selected row edits nothing.
    select({});
    QTest::keyClick(list(), Qt::Key_F2);
    QVERIFY(!list()->indexWidget(list()->currentIndex()));
}

void tst_RemoteListInput::doubleClickOpens()
{
    m_panel = ftpPanel(false);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    FtpPanel* f = form();
    pretendConnected();
    const QString waiting = AppDataFolder(QStringLiteral("FtpTmpB"));

    // A file: a download record for the engine's intake.
    QTest::mouseDClick(
        list()->viewport(), Qt::LeftButton, {}, list()->visualRect(rows().index(2, 0)).center());
    QTRY_COMPARE(QueueFiles(waiting).size(), 1);
    const QString name = QueueFiles(waiting).first();
    // The site, "01", an underscore and six digits of which the first is not zero, as in
    // Home01_100001.Skelvo.
    QVERIFY2(QRegularExpression(QStringLiteral("^Home01_[1-9][0-9]{5}\\.Skelvo$"))
                 .match(name)
                 .hasMatch(),
        qPrintable(name));
    QObject record;
    QString error;
    QVERIFY2(platform::ReadQueueFile(waiting + QLatin1Char('/') + name, record, &error),
        qPrintable(error));
    // A property the record does not hold reads as an empty string, so the check for empty fields
    // further down covers both a missing and an empty one.
    const auto p = [&record](const char* property) { return record.property(property).toString(); };
    QCOMPARE(p("TransferType"), QStringLiteral("download"));
    QCOMPARE(p("FileName"), QStringLiteral("a.txt"));
    QCOMPARE(p("RemotePath"), QStringLiteral("/pub"));
    QCOMPARE(p("SiteKey"), QStringLiteral("Home"));
    QCOMPARE(p("FilePath"), m_panel->sTmpDownloadPath);
    // The date is that of the list row, handed on so that the local copy can be given it later.
    QCOMPARE(p("FileDate"), QStringLiteral("2004/03/15 10:30:00"));
    QVERIFY(p("FileLength").isEmpty() && p("FXP").isEmpty() && p("Batch").isEmpty());
    QCOMPARE(f->lDragMoves, 0);

    // A folder whose node is missing: the node is made and its path shown.
    select({ 0 });
    // Called directly, since the selection and not a mouse position decides what is opened.
    f->lvArray_DblClick(0);
    QVERIFY(NodeOf(f->remoteTree(), QStringLiteral("/pub/docs")).isValid());
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.last().text, QStringLiteral("/pub/docs"));
    // Puts the list back on /pub, so that the row docs again means /pub/docs, whose node exists by
    // now.
    rows().setFolder(RemotePath::Normalised(QStringLiteral("/pub")));
    // With its node: the node is opened (the list makes way for its listing).
    select({ 0 });
    f->lvArray_DblClick(0);
    // Still one message, the one from the first try: an existing node is opened without a word.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(rows().rowCount(), 0);

    // Empty space: up one folder. Not connected: nothing.
    pretendConnected();
    m_engine.commands.clear();
    // Five pixels above the lower edge, well below three rows.
    const QPoint below(5, list()->viewport()->height() - 5);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, below);
    QTRY_COMPARE(m_engine.commands, QStringList { "5  0" });
    m_panel->bConnected = false;
    select({ 2 });
    f->lvArray_DblClick(0);
    // The same single command as before and, below, the same single record: a double click on
    // a.txt without a connection adds neither.
    QCOMPARE(m_engine.commands, QStringList { "5  0" });
    QCOMPARE(QueueFiles(waiting).size(), 1);
}

void tst_RemoteListInput::tabRaisesTheOtherSide()
{
    m_panel = ftpPanel(false);
    auto other = std::make_unique<fPanel>(&m_host);
    // The value 1 puts this panel on the right; the host's visible array is indexed the same way,
    // 0 for left and 1 for right.
    other->setFMts(1);
    m_host.visible[0] = m_panel.get();
    m_host.visible[1] = other.get();
    m_host.active = m_panel.get();
    // Shift+Tab must leave the active panel alone, which also shows that the change after the
    // plain Tab comes from that key.
    QTest::keyClick(list(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(m_host.active, m_panel.get());
    QTest::keyClick(list(), Qt::Key_Tab);
    QCOMPARE(m_host.active, other.get());
    // The panel on the right: the left side's panel.
    m_panel->setFMts(1);
    m_host.visible[0] = other.get();
    // Cleared first, so that finding the other panel active can only be the work of the key.
    m_host.active = nullptr;
    QTest::keyClick(list(), Qt::Key_Tab);
    QCOMPARE(m_host.active, other.get());
    m_host.visible[0] = nullptr;
}

// Copy, cut and paste carry no transfers: each says so and leaves the
// clipboard as it was; nothing is sent or queued.
void tst_RemoteListInput::clipboardKeysSayWhatTheyCannot()
{
    m_panel = ftpPanel(false);
    pretendConnected();
    select({ 0, 2 });
    const QList<QUrl> urls { QUrl::fromLocalFile(m_env->path() + QStringLiteral("/local.txt")) };
    auto* files = new QMimeData;
    files->setUrls(urls);
    // The clipboard takes ownership of the data, so the test neither deletes it nor uses the
    // pointer again.
    QGuiApplication::clipboard()->setMimeData(files);
    const struct {
        QKeySequence::StandardKey key;
        const char* title;
        const char* says;
    } keys[] = {
        { QKeySequence::Copy, "Copy", "drag them onto a local panel" },
        { QKeySequence::Cut, "Copy", "drag them onto a local panel" },
        { QKeySequence::Paste, "Paste", "drag them from a local panel onto this list" },
    };
    for (const auto& k : keys) {
        const int before = int(m_prompts->asked.size());
        QTest::keySequence(list(), QKeySequence(k.key));
        QCOMPARE(int(m_prompts->asked.size()), before + 1);
        QCOMPARE(m_prompts->asked.last().title, QString::fromLatin1(k.title));
        QVERIFY2(m_prompts->asked.last().text.contains(QLatin1String(k.says)),
            qPrintable(m_prompts->asked.last().text));
        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
        // Exactly one format: a handler that added its own data beside the file list would fail
        // here even with the URLs intact.
        QVERIFY(now && now->formats() == QStringList { QStringLiteral("text/uri-list") });
        QCOMPARE(now->urls(), urls);
    }
    QVERIFY(m_engine.commands.isEmpty());
    QCOMPARE(rows().rowCount(), 3);
    QVERIFY(QueueFiles(AppDataFolder(QStringLiteral("FtpTmpB"))).isEmpty());
    // The settings editor of a panel not connected is no remote folder.
    m_panel->bConnected = false;
    const int before = int(m_prompts->asked.size());
    QTest::keySequence(list(), QKeySequence(QKeySequence::Paste));
    QCOMPARE(int(m_prompts->asked.size()), before);
}

void tst_RemoteListInput::queueViewDelete()
{
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    const QString taken = AppDataFolder(QStringLiteral("FtpTmpC"));
    // Adds a row and gives back its key, the path of a record file under FtpTmpC. It writes no
    // file, so the caller decides which rows have one.
    const auto row = [&](const QString& name, int icon, bool selected) {
        TransferInfo t;
        t.Batch = taken + QLatin1Char('/') + name;
        t.FileName = name;
        t.TransferType = QStringLiteral("download");
        f->AddQueueRow(t, icon);
        selectQueueRow(queueRows().rowCount() - 1, selected);
        return t.Batch;
    };
    const QString a = row(QStringLiteral("Home01_100001.Skelvo"), FtpImage::QueueWaiting, true);
    const QString missing = row(QStringLiteral("Home01_100002.Skelvo"), FtpImage::QueueStale, true);
    const QString b = row(QStringLiteral("Home01_100003.Skelvo"), FtpImage::QueueRunning, true);
    const QString kept = row(QStringLiteral("Home01_100004.Skelvo"), FtpImage::QueueWaiting, false);
    // The second row is left out, so its file is missing and its deletion fails. It stands between
    // two that succeed, which shows whether the loop stops at a failure.
    for (const QString& path : { a, b, kept })
        WriteFile(path, "x");

    QTest::keyClick(queue(), Qt::Key_Delete);
    QVERIFY(!QFile::exists(a) && !QFile::exists(b));
    QVERIFY(QFile::exists(kept));
    // The file that could not go keeps its row, and the walk went on past it.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(queueRows().rowCount(), 2);
    // Rows vanish while the selection is being worked through, so the keys are checked as well as
    // the count: the failed row and the one never selected, still in order.
    QCOMPARE(ItemKey(queueRows().item(0)), missing);
    QCOMPARE(ItemKey(queueRows().item(1)), kept);

    // The queue view of a panel that is no FTP panel does nothing.
    m_panel->bIsFtp = false;
    // Row 1 is now the kept transfer. It is selected so that only bIsFtp stands between the key
    // and its file.
    selectQueueRow(1, true);
    QTest::keyClick(queue(), Qt::Key_Delete);
    QVERIFY(QFile::exists(kept));
    m_panel->bIsFtp = true;

    // Getting the focus refreshes the rows from the engine, which holds none.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(queue(), &in);
    // The row was added as waiting. The engine reports no transfer for it, so the refresh marks it
    // stale although its file still exists.
    QCOMPARE(ItemImage(queueRows().item(1)), FtpImage::QueueStale);
}

void tst_RemoteListInput::queueViewEnter()
{
    m_panel = ftpPanel(false);
    FtpPanel* f = form();
    const QString taken = AppDataFolder(QStringLiteral("FtpTmpC"));
    const QString waiting = AppDataFolder(QStringLiteral("FtpTmpB"));
    QTemporaryDir elsewhere;
    // As in the Delete test, but with the folder free to choose, every row selected and a file
    // written for each. The content is the file's own name, which tells these files from one that
    // was there before.
    const auto row = [&](const QString& folder, const QString& name, int icon) {
        TransferInfo t;
        t.Batch = folder + QLatin1Char('/') + name;
        t.FileName = name;
        t.TransferType = QStringLiteral("download");
        f->AddQueueRow(t, icon);
        selectQueueRow(queueRows().rowCount() - 1, true);
        WriteFile(t.Batch, name.toUtf8());
        return t.Batch;
    };
    const QString handed
        = row(taken, QStringLiteral("Home01_200001.Skelvo"), FtpImage::QueueWaiting);
    const QString running
        = row(taken, QStringLiteral("Home01_200002.Skelvo"), FtpImage::QueueRunning);
    // Shown as waiting at the last refresh, taken up by a worker since.
    const QString startedSince
        = row(taken, QStringLiteral("Home01_200003.Skelvo"), FtpImage::QueueWaiting);
    const QString outside
        = row(elsewhere.path(), QStringLiteral("Home01_200004.Skelvo"), FtpImage::QueueStale);
    // A file of that name waits already: nothing is overwritten.
    const QString clash = row(taken, QStringLiteral("Home01_200005.Skelvo"), FtpImage::QueueStale);
    // Other content under the same name, so that an overwriting move would be noticed.
    WriteFile(waiting + QStringLiteral("/Home01_200005.Skelvo"), "other");
    // Worker 1 now reports this record as its transfer while the row still shows the waiting icon.
    // The row's icon alone is therefore not enough to decide; the engine has to be asked.
    m_engine.runningBatch = startedSince;

    QTest::keyClick(queue(), Qt::Key_Return);
    // One of the five rows is sent back to FtpTmpB, the one really waiting. The second name in the
    // list is the file put there beforehand.
    QCOMPARE(QueueFiles(waiting), (QStringList { "Home01_200001.Skelvo", "Home01_200005.Skelvo" }));
    // Moved and not copied; a copy left in FtpTmpC would leave the same transfer in both folders.
    QVERIFY(!QFile::exists(handed));
    QFile other(waiting + QStringLiteral("/Home01_200005.Skelvo"));
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("other"));
    for (const QString& path : { running, startedSince, outside, clash })
        QVERIFY2(QFile::exists(path), qPrintable(path));
    // One message in all, although four rows were left where they are.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QStringList keys;
    for (int i = 0; i < queueRows().rowCount(); ++i)
        keys << ItemKey(queueRows().item(i));
    QCOMPARE(keys, (QStringList { running, startedSince, outside, clash }));
}

void tst_RemoteListInput::againstServer()
{
    QTemporaryDir served;
    const QDir root(served.path());
    QVERIFY(root.mkpath(QStringLiteral("pub")) && root.mkpath(QStringLiteral("empty")));
    WriteFile(served.filePath(QStringLiteral("readme.txt")), "hello\n");
    WriteFile(served.filePath(QStringLiteral("gone.txt")), "bye\n");
    WriteFile(served.filePath(QStringLiteral("old.txt")), "old\n");
    QByteArray data;
    // A pattern that takes every byte value, NUL, CR and LF among them, so a text-mode transfer
    // would show. Adding i / 256 shifts each block of 256 by one: byte 0 is 0, byte 1 is 7, and
    // byte 256 is 1793, stored as 1. Lost or swapped blocks therefore show too.
    for (int i = 0; i < 70000; ++i)
        data.append(char(i * 7 + i / 256));
    WriteFile(served.filePath(QStringLiteral("data.bin")), data);
    // Older than half a year: the listing gives the day and no time.
    SetModified(
        served.filePath(QStringLiteral("data.bin")), QDateTime(QDate(2004, 3, 15), QTime(10, 30)));
    FtpServerFixture server;
    QVERIFY2(ServeWorkHome(server, served.path()), qPrintable(server.errorText()));
    m_panel = ftpPanel(true);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    FtpPanel* f = form();
    QVERIFY(m_panel->mWorkers);

    // Enter on the site's first settings row connects; on another row it does not.
    QTreeView* tree = m_panel->tvFTP;
    QVERIFY(ClickSite(tree, QStringLiteral("Work"), QStringLiteral("Home")));
    QTRY_VERIFY(list()->model()->rowCount() > 1);
    // Tried before the right row, so that a worker appearing later can only come from Enter on row
    // 0.
    list()->setCurrentIndex(list()->model()->index(1, 0));
    QTest::keyClick(list(), Qt::Key_Return);
    QVERIFY(!f->workers().Worker(0));
    list()->setCurrentIndex(list()->model()->index(0, 0));
    QTest::keyClick(list(), Qt::Key_Return);
    // The worker is there as soon as Enter is handled; the connection itself takes longer and is
    // waited for on the next line.
    QVERIFY(f->workers().Worker(0));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, 30000);
    QCOMPARE(list()->header()->visualIndex(0), 0); // the name column first again
    // The row of the name, -1 when none.
    const auto row
        = [this](const char* name) { return rows().rowNamed(QString::fromLatin1(name)); };
    QTRY_VERIFY_WITH_TIMEOUT(row("old.txt") >= 0, 30000);
    const auto selectRows = [this](const QList<int>& named) {
        list()->clearSelection();
        for (int r : named)
            list()->selectionModel()->setCurrentIndex(
                rows().index(r, 0), QItemSelectionModel::Select);
    };

    // F5 empties the list and lists the folder again.
    const auto listings = [&server] {
        // Counts the transcript lines that are LIST and nothing more.
        return server.transcript().filter(QRegularExpression(QStringLiteral("^LIST$"))).size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(listings() > 0, 30000);
    // Taken after the first listing, so that a higher count can only mean a further one.
    const qsizetype listedBefore = listings();
    m_panel->tvFTP->setCurrentIndex(NodeOf(f->remoteTree(), QStringLiteral("/")));
    QTest::keyClick(list(), Qt::Key_F5);
    // Checked at once: the key itself empties the list, and the new rows come only when the answer
    // arrives.
    QCOMPARE(rows().rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(listings() > listedBefore, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(row("readme.txt") >= 0 && row("empty") >= 0, 30000);

    // Delete: a file and a folder go on the server, then from the list.
    selectRows({ row("gone.txt"), row("empty") });
    QTest::keyClick(list(), Qt::Key_Delete);
    // The file goes out as DELE and the folder as RMD. The checks then follow the effect outwards:
    // the command at the server, the served folder on disk, the rows in the list.
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("DELE /gone.txt"), 30000));
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("RMD /empty"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(
        !root.exists(QStringLiteral("gone.txt")) && !root.exists(QStringLiteral("empty")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(row("gone.txt") < 0 && row("empty") < 0, 30000);

    // A label edit renames on the server.
    selectRows({ row("old.txt") });
    QTest::keyClick(list(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(list()->indexWidget(list()->currentIndex()));
    QVERIFY(editor);
    editor->setText(QStringLiteral("new.txt"));
    // Only with REMOTELIST_SCREENSHOT=<file.png> (for the docs).
    if (const QString shot = qEnvironmentVariable("REMOTELIST_SCREENSHOT"); !shot.isEmpty()) {
        QTest::qWait(200);
        QVERIFY(m_panel->grab().save(shot));
    }
    // Sent apart for the same reason as in labelEdits(): the release belongs to the list once the
    // editor has closed.
    QTest::keyPress(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QTest::keyRelease(list(), Qt::Key_Return);
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("RNFR /old.txt"), 30000));
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("RNTO /new.txt"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(root.exists(QStringLiteral("new.txt")), 30000);
    QVERIFY(!root.exists(QStringLiteral("old.txt")));

    // A double-clicked file lands in the download folder with its listed date.
    const int file = row("data.bin");
    QVERIFY(file >= 0);
    // Read now, because the local copy is compared with exactly this text later.
    const QString listedDate = rows().row(file).date;
    QVERIFY2(listedDate.startsWith(QStringLiteral("2004/03/15")), qPrintable(listedDate));
    // A row scrolled out of sight has a rectangle outside the viewport, and the click would miss
    // it.
    list()->scrollTo(rows().index(file, 0));
    QTest::mouseDClick(
        list()->viewport(), Qt::LeftButton, {}, list()->visualRect(rows().index(file, 0)).center());
    const QString local = m_panel->sTmpDownloadPath + QStringLiteral("/data.bin");
    // Waits for the date and not for the file to exist: a copy still being written carries the
    // present time, so the listed date is the sign that the download was finished off.
    QTRY_COMPARE_WITH_TIMEOUT(
        QFileInfo(local).lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")), listedDate,
        60000);
    QFile got(local);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == data);

    // The Size header twice: ascending, then descending, the folder on top.
    const auto names = [this] { return ColumnTexts(rows(), RemoteListModel::Name); };
    QHeaderView* header = list()->header();
    // The middle of column 1, well away from the edges where a press would start resizing the
    // column.
    const QPoint sizeHeader(
        header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    // By size: new.txt has 4 bytes, readme.txt 6 and data.bin 70000. The folder pub is kept out of
    // the ordering and stays first in both directions.
    QCOMPARE(names(), (QStringList { "pub", "new.txt", "readme.txt", "data.bin" }));
    QCOMPARE(rows().row(3).size, QStringLiteral("70000"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    QCOMPARE(names(), (QStringList { "pub", "data.bin", "readme.txt", "new.txt" }));
}

QTEST_MAIN(tst_RemoteListInput)
#include "tst_remotelistinput.moc"
