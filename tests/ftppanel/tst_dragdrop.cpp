// Drag and drop between local panels and FTP panels: rows dragged out of the
// remote list, local files dropped on it as uploads, moves on the server,
// clipboard records dropped on a local panel as downloads. Drags are played
// with the events Qt sends the views; the engine is the built library.
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include "ftpengine/SkelvoEvents.h"
#include "ftppanel/FtpDragState.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "panel/fPanel.h"
#include "platform/com/ComObjects.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/propertybag/TransferClipboardData.h"
#include "platform/propertybag/TransferRecord.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The clipboard format that carries transfer records. Tests write it to pose as a dragging panel
// and look for it to prove that a drag left the clipboard alone.
const QString kClipFormat = QStringLiteral("application/x-skelvofiles");

// Stands in for the engine object: keeps the commands queued on it.
class CommandRecorder : public QObject {
    Q_OBJECT
public:
    // One entry per queued command, in the order of arrival, as "22 /pub/a.txt w0": command
    // number, argument, worker. movesOnTheServer_data writes its expected lists in the same form.
    QStringList commands;
    // Q_INVOKABLE enters the method in the meta-object, so it can be called by name on a plain
    // QObject. The name and the parameter types are therefore part of the contract.
    Q_INVOKABLE void AddCommand(qint32 command, const QString& argument, qint16 worker)
    {
        commands << QStringLiteral("%1 %2 w%3").arg(command).arg(argument).arg(worker);
    }
signals:
    SKELVO_EVENT_SIGNALS
};

// Item views take mouse and drag events on their viewport, not on the view itself. The cast is
// unchecked, so the widget passed must really be an item view.
QWidget* viewportOf(QWidget* view)
{
    return static_cast<QAbstractItemView*>(view)->viewport();
}

// What a target sees of a drag: enter and a move at `at`, then a drop (or a
// leave). The accepted action of the drop, or of the last move.
Qt::DropAction playDrag(QWidget* viewport, const QMimeData* data, const QPoint& at,
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction, bool drop = true)
{
    // sendEvent delivers synchronously: each handler has finished when the next line runs, so the
    // answer can be read from the event on the stack. The mime data stays the caller's.
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // A move event carries a drop action even when the target refused it, so acceptance has to be
    // looked at first.
    const Qt::DropAction over = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    if (!drop) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport, &leave);
        return over;
    }
    // The drop is sent even when the move before it was refused. The handler's own answer to the
    // drop then decides the result, and `over` is not used.
    QDropEvent dropped(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &dropped);
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
}

// The last item of that text below `parent`, in the tree's order.
void LastNamed(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text,
    QModelIndex& found)
{
    // Depth first, and a later match overwrites an earlier one. With "docs" both as a node and
    // again somewhere below it, the lower one is found, because children are searched after their
    // parent. `found` stays as passed in when nothing matches.
    for (int i = 0; i < model.rowCount(parent); ++i) {
        const QModelIndex item = model.index(i, 0, parent);
        if (item.data().toString() == text)
            found = item;
        LastNamed(model, item, text, found);
    }
}

// Centre of the row in viewport coordinates, or (-1, -1), which lies outside the view, when no
// item has the text. The item must be laid out, in a shown view and below expanded parents, or its
// rectangle is empty.
QPoint rowPoint(QTreeView* tree, const QString& text)
{
    QModelIndex row;
    LastNamed(*tree->model(), QModelIndex(), text, row);
    return row.isValid() ? tree->visualRect(row).center() : QPoint(-1, -1);
}

// Puts a row straight into the panel's remote list, without a listing from an engine. Date and
// size are kept as the text given here.
void AddRow(fPanel& p, const QString& text, RemoteListModel::Kind kind, int image = 0,
    const QString& date = QString(), const QString& size = QString())
{
    RemoteListModel::Row row;
    row.text = text;
    row.kind = kind;
    row.image = image;
    row.date = date;
    row.size = size;
    // A link row shows "name -> target", while the server knows the link by its name alone: "ln ->
    // /x" gives "ln".
    if (kind == RemoteListModel::Kind::Link)
        row.linkName = text.section(QStringLiteral(" -> "), 0, 0);
    FtpPanel::Of(p)->remoteList().append(row);
}

// A point of the view where no item lies.
QPoint emptySpace(QAbstractItemView* view)
{
    // Rows fill the view from the top, so the search starts at the bottom edge and climbs in steps
    // of 4 pixels. A view filled with rows gives (-1, -1).
    for (int y = view->viewport()->height() - 2; y > 0; y -= 4) {
        if (!view->indexAt(QPoint(3, y)).isValid())
            return QPoint(3, y);
    }
    return QPoint(-1, -1);
}

// Makes missing parent folders first, so a test can name a deep path at once. An existing file is
// overwritten from its start.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // QVERIFY returns from this helper alone: the failure is recorded, but the calling test runs
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file gives a marker instead of empty bytes, so that a file that never came differs
// from one that came empty. That also lets the tests poll for a file that does not exist yet.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The caller owns the result, as playing a drag does not take the data over.
QMimeData* filesMime(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// The queue files waiting in FtpTmpB: "name|TransferType|FileName|FilePath|RemotePath".
QStringList queued()
{
    const QDir dir(AppDataFolder(QStringLiteral("FtpTmpB")));
    QStringList out;
    // The tail of fixed length is cut off the queue file's name in the result, which leaves the
    // site and the number, such as "Home01", for the expected lists.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QObject t;
        QString error;
        // A file that cannot be read still gives a line, so that the comparison fails on it
        // instead of passing with one file fewer.
        if (!platform::ReadQueueFile(dir.filePath(name), t, &error))
            out << name + QStringLiteral("|unreadable");
        else
            out << name.left(name.size() - platform::kQueueNameTail) + QLatin1Char('|')
                    + t.property("TransferType").toString() + QLatin1Char('|')
                    + t.property("FileName").toString() + QLatin1Char('|')
                    + t.property("FilePath").toString() + QLatin1Char('|')
                    + t.property("RemotePath").toString();
    }
    // Sorted once more by the finished lines in plain QString order, so the result does not hang
    // on how the directory sorts names.
    out.sort();
    return out;
}

// Lets one test play several drags: the names expected after it start at "01" again.
void clearQueue()
{
    QDir dir(AppDataFolder(QStringLiteral("FtpTmpB")));
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// A line counts as red by the colour of its first fragment; a change of colour further along is
// not seen.
QStringList redLines(const fPanel& p)
{
    QStringList out;
    for (QTextBlock b = p.txtLog->document()->begin(); b.isValid(); b = b.next()) {
        // The text is checked first because an empty block has no fragment whose format could be
        // read.
        if (!b.text().isEmpty()
            && b.begin().fragment().charFormat().foreground().color() == Qt::red)
            out << b.text();
    }
    return out;
}

// Builds one record in its stored form from the same property names that queued() reads back.
// Nothing is checked here, which is what lets the tests make records that a drop has to refuse.
QByteArray recordBytes(const QString& type, const QString& name, const QString& remote,
    const QString& local, const QString& site = QStringLiteral("Home"))
{
    QObject t;
    t.setProperty("TransferType", type);
    t.setProperty("FileName", name);
    t.setProperty("RemotePath", remote);
    t.setProperty("FilePath", local);
    t.setProperty("SiteKey", site);
    return platform::TransferContainerBytes(t);
}

// Keeps the order of the records, on which their numbers depend when they are dropped. The
// clipboard takes ownership of the data.
void putRecordsOnClipboard(const QList<QByteArray>& records)
{
    auto* data = new QMimeData;
    data->setData(kClipFormat, platform::TransferClipboardData(records));
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each row of a data-driven test. The panels, the folders and the drag state are thus set
// up anew for every row, and no test may count on what another left behind.
class tst_DragDrop : public QObject {
    Q_OBJECT
private slots:
    // Done once, ahead of all the panels that the tests make.
    void initTestCase() { InstallFtpPanelForm(); }
    void init();
    void cleanup();

    void dragStart_data();
    void dragStart();
    void dataForEachTarget();
    void uploadDrops_data();
    void uploadDrops();
    void fxpRefused();
    void movesOnTheServer_data();
    void movesOnTheServer();
    void localDropOfDraggedRows();
    void recordsFromOutsideQueueNothing_data();
    void recordsFromOutsideQueueNothing();
    void programFilesAreCopied_data();
    void programFilesAreCopied();
    void dropsAgainstServer();
    void downloadsShowInTheLocalList();
    void unlistedFolderDragged_data();
    void unlistedFolderDragged();

private:
    // Both makers return a borrowed pointer: the panel belongs to m_panels and lives until
    // cleanup(). The number is its tag, its slot in the host and its value in gDragSourcePanel and
    // gDragTargetPanel.
    fPanel* ftpPanel(int number, bool withEngine = false);
    fPanel* localPanel(int number, const QString& folder);
    // Site Home, connected at /pub with the rows docs, sub (folders), the
    // link ln and the files a.txt, b.txt.
    void pretendConnected(fPanel& p, const QString& listTag = QStringLiteral("/pub"));
    // The recorder becomes a child of the panel and goes with it, so the pointer must not be used
    // after cleanup().
    CommandRecorder* recordCommands(fPanel& p);
    void select(fPanel& p, const QStringList& names);
    // Presses on the row and moves twice; the runner plays the drag.
    void dragRows(fPanel& p, const QString& row);
    // Panel 3 with the built engine, connected as anna to the server's site
    // Home, once its list shows the row; null when it does not.
    fPanel* connectedFtpPanel(const FtpServerFixture& server, const QString& row);

    std::unique_ptr<TestEnvironment> m_env;
    // Lives through all the tests, unlike the panels in it, so cleanup() has to empty its slots by
    // hand.
    RecordingPanelHost m_host;
    std::vector<std::unique_ptr<fPanel>> m_panels;
    // Borrowed from the object handed to Prompts in init(). It must not be used once cleanup() has
    // replaced that object.
    RecordingPrompts* m_prompts = nullptr;
    std::unique_ptr<QTemporaryDir> m_local;
};

// The environment comes first here and goes last in cleanup(), so that the settings written and
// the panels made in between live wholly inside it.
void tst_DragDrop::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_local = std::make_unique<QTemporaryDir>();
    auto prompts = std::make_unique<RecordingPrompts>();
    // The plain pointer is taken before the move, after which `prompts` is empty.
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    // Makes Home a known site for every test. The records naming "Elsewhere" are refused against
    // this background.
    RegWriteValue(HKEY_CURRENT_USER, EngineSiteKeyPath(QStringLiteral("Home")), QString(),
        QStringLiteral("127.0.0.1"), false);
}

void tst_DragDrop::cleanup()
{
    // The runners are lambdas that hold the test's local variables by reference. Those are gone
    // once the test function has returned, also after a failed check, so the runner must go before
    // anything else can start a drag.
    SetRemoteDragRunner({});
    // These globals outlive a test, and some tests set them by hand without playing a drag that
    // would reset them.
    gDragSourcePanel = 0;
    gDragTargetPanel = 0;
    QGuiApplication::clipboard()->clear();
    // The host's pointers are cleared before the panels are destroyed, so that nothing reaches a
    // dead panel through the host while the others go.
    for (fPanel*& p : m_host.panels)
        p = nullptr;
    m_panels.clear();
    Prompts::set(nullptr);
    // The folder goes after the panels, since a local panel may still be showing it.
    m_local.reset();
    m_env.reset();
}

fPanel* tst_DragDrop::ftpPanel(int number, bool withEngine)
{
    auto p = MakeFtpPanel(m_host, withEngine, QString::number(number));
    // Shown, so that the views have their sizes and items their places.
    p->show();
    // Moving the unique_ptr into m_panels does not move the panel itself, so the pointer stored
    // here stays valid.
    m_host.panels[number] = p.get();
    m_panels.push_back(std::move(p));
    return m_panels.back().get();
}

// The fixed size, followed by Form_Resize(), gives the list room below its rows, which
// emptySpace() needs for a drop beside the items.
fPanel* tst_DragDrop::localPanel(int number, const QString& folder)
{
    auto p = std::make_unique<fPanel>(&m_host);
    p->setTag(QString::number(number));
    p->resize(600, 400);
    p->setbFtp(false);
    p->Form_Resize();
    p->PTxShList1->Folder()->setPathName(folder);
    p->show();
    m_host.panels[number] = p.get();
    m_panels.push_back(std::move(p));
    return m_panels.back().get();
}

// The result is a pointer, so QVERIFY, which returns without a value, cannot be used inside. Null
// reports the failure, and the caller has to check it before using the panel.
fPanel* tst_DragDrop::connectedFtpPanel(const FtpServerFixture& server, const QString& row)
{
    fPanel* p = ftpPanel(3, true);
    // The port is known only once the server runs, so the site is written here, and it has to be
    // complete before Connect() is called with its name.
    SeedEngineSite(
        QStringLiteral("Home"), server.port(), QStringLiteral("anna"), QStringLiteral("secret"));
    SetControlTag(p->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    FtpPanel* f = FtpPanel::Of(*p);
    f->workers().Connect(QStringLiteral("Home"));
    // Waits up to 30 seconds with events running. Both conditions are needed: the panel counts as
    // connected before the listing with the row has arrived.
    const bool shown = QTest::qWaitFor(
        [&] { return p->bConnected && f->remoteList().rowNamed(row) >= 0; }, 30000);
    return shown ? p : nullptr;
}

// Brings a panel without an engine into the state that the drag code looks at: a tag naming the
// site, the remote view, the connected flag, the tree path and the list with its folder and rows.
// An empty tag stands for the root.
void tst_DragDrop::pretendConnected(fPanel& p, const QString& listTag)
{
    FtpPanel* f = FtpPanel::Of(p);
    SetControlTag(p.tvFTP, QStringLiteral("Ftp Settings\\Home"));
    f->ShowRemoteView();
    p.bConnected = true; // before the nodes, which a bookmark tree would fill
    // For "/pub" the path is "/pub/docs", one level below the listed folder. The tree tests thus
    // find "/", "pub" and "docs" as targets while the list still shows /pub.
    f->SelectRemotePathNode(listTag.isEmpty() ? QStringLiteral("/") : listTag + "/docs");
    f->remoteList().setFolder(RemotePath::Normalised(listTag));
    using Kind = RemoteListModel::Kind;
    const QString one = QStringLiteral("1");
    AddRow(p, QStringLiteral("docs"), Kind::Folder, FtpImage::RemoteFolder, QString(), one);
    AddRow(p, QStringLiteral("sub"), Kind::Folder, FtpImage::RemoteFolder, QString(), one);
    AddRow(p, QStringLiteral("ln -> /x"), Kind::Link, FtpImage::RemoteLink, QString(), one);
    // The two dates differ so that dataForEachTarget can tell that each record carries the date of
    // its own row.
    AddRow(p, QStringLiteral("a.txt"), Kind::File, FtpImage::PlainFile,
        QStringLiteral("2001-02-03 04:05"), one);
    AddRow(p, QStringLiteral("b.txt"), Kind::File, FtpImage::PlainFile,
        QStringLiteral("2002-03-04 05:06"), one);
}

// From here on the commands of the panel end up in the recorder. The tests use it on panels made
// without the engine, so nothing is sent to a server.
CommandRecorder* tst_DragDrop::recordCommands(fPanel& p)
{
    auto* recorder = new CommandRecorder;
    recorder->setParent(&p);
    FtpPanel::Of(p)->workers().attach(recorder);
    return recorder;
}

// Sets the selection to exactly these rows by going over all of them, so one left from an earlier
// call is dropped. Names are compared with the shown text, "ln -> /x" and not "ln"; a name without
// a row is passed over silently.
void tst_DragDrop::select(fPanel& p, const QStringList& names)
{
    QTreeView* list = p.lvArray[0];
    const QAbstractItemModel* rows = list->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex row = rows->index(i, 0);
        list->selectionModel()->select(row,
            (names.contains(row.data().toString()) ? QItemSelectionModel::Select
                                                   : QItemSelectionModel::Deselect)
                | QItemSelectionModel::Rows);
    }
}

// Expects the rows to be selected and the runner to be set beforehand. The drag runs inside the
// second move, so the runner's results are there on return. No release follows, so the selection
// stands for a further drag.
void tst_DragDrop::dragRows(fPanel& p, const QString& row)
{
    QWidget* viewport = p.lvArray[0]->viewport();
    const QPoint at = rowPoint(p.lvArray[0], row);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    // Two moves are the least that starts a drag, as dragStart shows. Their number matters and not
    // the distance, which is two pixels at most.
    for (int i = 0; i < 2; ++i) {
        const QPoint to = at + QPoint(i + 1, 0);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
}

// The cases vary one condition at a time around the first row, the only one in which a drag
// starts.
void tst_DragDrop::dragStart_data()
{
    QTest::addColumn<QString>("where"); // a row's text, or "" for empty space
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("moves");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("starts");
    // Rows selected once the button is released: a drag keeps the two, a
    // press and release on one of them without a drag selects it alone.
    QTest::addColumn<int>("selectedAfter");
    // Two rows are selected before each case. The drag has used up the press here, so the release
    // does not narrow the selection to the row under the pointer.
    QTest::newRow("row, two moves") << "a.txt" << int(Qt::LeftButton) << 2 << true << true << 2;
    QTest::newRow("row, one move") << "a.txt" << int(Qt::LeftButton) << 1 << true << false << 1;
    QTest::newRow("row, no move") << "b.txt" << int(Qt::LeftButton) << 0 << true << false << 1;
    // A press where no item lies clears the selection, so there is nothing to drag and nothing
    // selected afterwards.
    QTest::newRow("empty space") << "" << int(Qt::LeftButton) << 2 << true << false << 0;
    QTest::newRow("right button") << "a.txt" << int(Qt::RightButton) << 2 << true << false << 2;
    // Without a connection the press and the moves are there but no drag comes of them, so the
    // release acts as a plain click on one of the selected rows.
    QTest::newRow("not connected") << "a.txt" << int(Qt::LeftButton) << 2 << false << false << 1;
}

void tst_DragDrop::dragStart()
{
    QFETCH(QString, where);
    QFETCH(int, button);
    QFETCH(int, moves);
    QFETCH(bool, connected);
    QFETCH(bool, starts);
    QFETCH(int, selectedAfter);
    fPanel* p = ftpPanel(3);
    pretendConnected(*p);
    // Has to follow pretendConnected(), which sets the flag to true.
    p->bConnected = connected;
    select(*p, { QStringLiteral("a.txt"), QStringLiteral("b.txt") });
    int runs = 0;
    // No panel has the number -1, so a value never written by the runner cannot pass for panel 3.
    int sourceDuringDrag = -1;
    QStringList formats;
    Qt::DropActions allowedSeen;
    // The runner takes the place of the blocking drag loop. It notes what is visible only while
    // the drag lasts, because the globals are set back once it returns.
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions allowed) {
        ++runs;
        sourceDuringDrag = gDragSourcePanel;
        formats = drag.mimeData()->formats();
        allowedSeen = allowed;
        gDragTargetPanel = 5; // the pointer ended over some FTP panel
        return Qt::IgnoreAction;
    });
    QTreeView* list = p->lvArray[0];
    QWidget* viewport = list->viewport();
    const QPoint at = where.isEmpty() ? emptySpace(list) : rowPoint(list, where);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at),
        Qt::MouseButton(button), Qt::MouseButtons(button), Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    for (int i = 0; i < moves; ++i) {
        const QPoint to = at + QPoint(i + 1, 1);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
            Qt::MouseButtons(button), Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
    QCOMPARE(runs, starts ? 1 : 0);
    if (starts) {
        QCOMPARE(sourceDuringDrag, 3);
        QVERIFY(formats.contains(QStringLiteral("text/uri-list")));
        QCOMPARE(allowedSeen, Qt::CopyAction | Qt::MoveAction);
        // The press on one of the selected rows kept both for the drag.
        QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
        // The count of moves starts from zero again, so that the next press needs two moves of its
        // own.
        QCOMPARE(FtpPanel::Of(*p)->lDragMoves, 0);
    }
    // Completed or never started: no drag is left under way.
    QCOMPARE(gDragSourcePanel, 0);
    QCOMPARE(gDragTargetPanel, 0);
    // The release comes where the last move ended: two moves give at + (2, 1), no move gives the
    // point of the press itself.
    const QPoint end = at + QPoint(moves, moves > 0 ? 1 : 0);
    QMouseEvent release(QEvent::MouseButtonRelease, end, viewport->mapToGlobal(end),
        Qt::MouseButton(button), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
    const QList<int> selected = SelectedRows(list);
    QCOMPARE(selected.size(), selectedAfter);
    // One row left must be the row that was clicked, not just any of the two selected before.
    if (selectedAfter == 1)
        QCOMPARE(list->model()->index(selected.first(), 0).data().toString(), where);
}

// Calls the panel's drag handlers directly and sets the two globals by hand, since the target
// panel decides which form the data takes: plain names, nothing, or records on the clipboard.
void tst_DragDrop::dataForEachTarget()
{
    fPanel* p = ftpPanel(3);
    pretendConnected(*p);
    // Left out of the records: the engine would take the "\\" for a level.
    const QString odd = QStringLiteral("back\\slash");
    AddRow(*p, odd, RemoteListModel::Kind::Folder);
    // Long enough for no header pair.
    const QString longRow(1100, QLatin1Char('n'));
    AddRow(*p, longRow, RemoteListModel::Kind::File);
    select(*p,
        { QStringLiteral("docs"), QStringLiteral("ln -> /x"), QStringLiteral("a.txt"),
            QStringLiteral("b.txt"), odd, longRow });
    FtpPanel* f = FtpPanel::Of(*p);
    gDragSourcePanel = 3;
    // A marker: if the text is still there after the first two targets, neither of them has
    // touched the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Over its own list or tree: the names the server knows the rows by.
    gDragTargetPanel = 3;
    // The link appears as "ln", without its target. The two odd rows are still in this list, as
    // they are left out only when records are made.
    QCOMPARE(
        f->lvArray_OLESetData(0), QStringList({ "docs", "ln", "a.txt", "b.txt", odd, longRow }));
    // Over another FTP panel: nothing.
    gDragTargetPanel = 5;
    QVERIFY(f->lvArray_OLESetData(0).isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    // Anywhere else: download records on the clipboard, an empty file list.
    gDragTargetPanel = 0;
    int allowed = 0;
    std::unique_ptr<QMimeData> data(f->lvArray_OLEStartDrag(0, allowed));
    // Copy (1) and move (2) together, returned through the reference parameter.
    QCOMPARE(allowed, 3);
    QVERIFY(data->hasUrls());
    QVERIFY(data->urls().isEmpty());
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clip && clip->hasFormat(kClipFormat));
    const QByteArray block = clip->data(kClipFormat);
    bool wellFormed = false;
    const QList<QByteArray> records = platform::ReadTransferClipboardData(block, &wellFormed);
    QVERIFY(wellFormed);
    // Six rows are selected, and the two odd ones give no record.
    QCOMPARE(records.size(), 4);
    // Each record has one pair of 2 bytes in the header, so four take bytes 0 to 7 and the
    // terminator stands at 8 and 9.
    QCOMPARE(block.mid(8, 2), QByteArray(2, '\0')); // four header pairs, then the terminator
    QStringList got;
    for (const QByteArray& r : records) {
        QObject t;
        QVERIFY(platform::ReadTransferContainer(r, t, nullptr));
        QStringList fields;
        for (const char* name :
            { "TransferType", "FileName", "RemotePath", "FilePath", "FileDate", "SiteKey" })
            fields << t.property(name).toString();
        got << fields.join(QLatin1Char('|'));
    }
    // A folder or link row becomes "*" with its own path on the server and a local folder below
    // the drop point, "\docs". A file row keeps its name, the listed folder and its date, and has
    // no local folder.
    QCOMPARE(got,
        QStringList({ "download|*|/pub/docs|\\docs||Home", "download|*|/pub/ln|\\ln||Home",
            "download|a.txt|/pub||2001-02-03 04:05|Home",
            "download|b.txt|/pub||2002-03-04 05:06|Home" }));
    const QStringList red = redLines(*p);
    // One line for each row left out, in the order of the list, where the name with the backslash
    // was added first.
    QCOMPARE(red.size(), 2);
    QVERIFY(red[0].endsWith(QStringLiteral("back\\slash")));
    QVERIFY(red[1].contains(QStringLiteral("too long")));
}

void tst_DragDrop::uploadDrops_data()
{
    QTest::addColumn<QString>("listTag");
    QTest::addColumn<QStringList>("dropped"); // below the local test folder
    QTest::addColumn<QString>("onRow"); // "" for empty space
    QTest::addColumn<QStringList>("expected"); // with L for the local test folder
    // The remote path is the drop folder in the server's form, followed by the levels below it
    // with backslashes. a.jpg lies in the dropped folder itself, so it gets /pub\photos; b.jpg
    // lies one level deeper and gets /pub\photos\2001.
    QTest::newRow("folder on empty space")
        << "/pub" << QStringList { "data/photos" } << ""
        << QStringList { "Home01|upload|a.jpg|L/data/photos|/pub\\photos",
               "Home02|upload|b.jpg|L/data/photos/2001|/pub\\photos\\2001" };
    // The folder row under the pointer is added to the listed folder with a slash, so the base
    // becomes /pub/docs and the backslash levels follow it.
    QTest::newRow("folder on a folder row")
        << "/pub" << QStringList { "data/photos" } << "docs"
        << QStringList { "Home01|upload|a.jpg|L/data/photos|/pub/docs\\photos",
               "Home02|upload|b.jpg|L/data/photos/2001|/pub/docs\\photos\\2001" };
    QTest::newRow("file on a file row goes to the listed folder")
        << "/pub" << QStringList { "data/note.txt" } << "a.txt"
        << QStringList { "Home01|upload|note.txt|L/data|/pub" };
    // In the root the remote path stays empty for a file. For a folder, as in the next row, it
    // begins with the backslash: \2001.
    QTest::newRow("file in the root") << "" << QStringList { "data/note.txt" } << ""
                                      << QStringList { "Home01|upload|note.txt|L/data|" };
    QTest::newRow("folder in the root")
        << "" << QStringList { "data/photos/2001" } << ""
        << QStringList { "Home01|upload|b.jpg|L/data/photos/2001|\\2001" };
    // The file is named second in the drop and still gets number 01: files lying directly in the
    // drop are queued ahead of the folders.
    QTest::newRow("file and folder, file first")
        << "/pub" << QStringList { "data/photos", "data/note.txt" } << ""
        << QStringList { "Home01|upload|note.txt|L/data|/pub",
               "Home02|upload|a.jpg|L/data/photos|/pub\\photos",
               "Home03|upload|b.jpg|L/data/photos/2001|/pub\\photos\\2001" };
    // Each dropped folder keeps its own name, wherever it lies.
    QTest::newRow("folders of different parents")
        << "/pub" << QStringList { "data/photos/2001", "other" } << ""
        << QStringList { "Home01|upload|b.jpg|L/data/photos/2001|/pub\\2001",
               "Home02|upload|c.jpg|L/other|/pub\\other" };
    // An empty folder is made on the server by a folder record of its own.
    QTest::newRow("empty folder") << "/pub" << QStringList { "data/empty" } << ""
                                  << QStringList { "Home01|upload|*|L/data/empty|/pub\\empty" };
    // No queue file comes of a name that does not exist, yet the drop is accepted like the others
    // and leaves one red line.
    QTest::newRow("missing name") << "/pub" << QStringList { "data/gone" } << "" << QStringList {};
}

// One local tree serves all the cases; each drops a part of it on the panel and compares the queue
// files with the expected ones. No engine runs, so the files stay in the queue folder to be read.
void tst_DragDrop::uploadDrops()
{
    QFETCH(QString, listTag);
    QFETCH(QStringList, dropped);
    QFETCH(QString, onRow);
    QFETCH(QStringList, expected);
    const QString local = m_local->path();
    writeFile(local + "/data/photos/a.jpg", "a");
    writeFile(local + "/data/photos/2001/b.jpg", "b");
    // One backslash within a file name, which the file system allows. In the remote path it could
    // not be told from a level.
    writeFile(local + "/data/photos/back\\slash.jpg", "s");
    writeFile(local + "/data/note.txt", "n");
    writeFile(local + "/other/c.jpg", "c");
    QDir().mkpath(local + "/data/empty");
    // A link to a folder that has a file in it. Were the link followed, c.jpg would turn up in the
    // queue below photos\linked.
    QVERIFY(QFile::link(local + "/other", local + "/data/photos/linked"));

    fPanel* p = ftpPanel(3);
    pretendConnected(*p, listTag);
    QStringList paths;
    for (const QString& d : dropped)
        paths << local + QLatin1Char('/') + d;
    std::unique_ptr<QMimeData> data(filesMime(paths));
    QTreeView* list = p->lvArray[0];
    const QPoint at = onRow.isEmpty() ? emptySpace(list) : rowPoint(list, onRow);
    // Both actions are offered, and an upload has to answer with copy, so that the source does not
    // remove its files.
    QCOMPARE(playDrag(list->viewport(), data.get(), at), Qt::CopyAction);
    QStringList want;
    // The bar is part of the pattern, so only an L that begins a field is replaced: "|L/data"
    // becomes "|", the test folder and "/data". `e` is a copy, which leaves the fetched list
    // alone.
    for (QString e : expected)
        want << e.replace(QStringLiteral("|L/"), QStringLiteral("|") + local + QLatin1Char('/'));
    QCOMPARE(queued(), want);
    QCOMPARE(gDragTargetPanel, 3);
    // The name with "\" and the linked folder are left out where they are met, with a red line.
    const QStringList red = redLines(*p);
    // Only data/photos itself holds the two entries that are left out. Dropping data/photos/2001
    // meets neither of them, so no red line is expected there.
    const bool walksPhotos = dropped.contains(QStringLiteral("data/photos"));
    const bool gone = dropped.contains(QStringLiteral("data/gone")); // named, never silent
    QCOMPARE(red.size(), walksPhotos ? 2 : gone ? 1 : 0);
    if (walksPhotos) {
        QVERIFY(red.join('|').contains(QStringLiteral("back\\slash.jpg")));
        QVERIFY(red.join('|').contains(QStringLiteral("/data/photos/linked")));
    }
}

// Dragging from one FTP panel to another has to end with the message alone: no queue file, no
// command to the target's engine and no record on the clipboard.
void tst_DragDrop::fxpRefused()
{
    fPanel* from = ftpPanel(3);
    fPanel* to = ftpPanel(5);
    pretendConnected(*from);
    pretendConnected(*to);
    // Recorded on the target panel, where a command for the transfer would show up.
    CommandRecorder* commands = recordCommands(*to);
    select(*from, { QStringLiteral("a.txt") });
    QList<Qt::DropAction> results;
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions) {
        // Over the other panel's tree, then dropped on its list.
        QTreeView* tree = to->tvFTP;
        // playDrag ends with a drop unless told otherwise, so the tree gets a drop as well, not
        // just the pointer passing over it.
        results << playDrag(tree->viewport(), drag.mimeData(), rowPoint(tree, "docs"));
        results << playDrag(
            to->lvArray[0]->viewport(), drag.mimeData(), emptySpace(to->lvArray[0]));
        return results.last();
    });
    dragRows(*from, QStringLiteral("a.txt"));
    QCOMPARE(results.size(), 2);
    QCOMPARE(results[0], Qt::IgnoreAction);
    // Two targets are tried in this drag, and the message may still come up only once.
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked[0].text, QStringLiteral("FXP is not available in this version"));
    QVERIFY(queued().isEmpty());
    QVERIFY(commands->commands.isEmpty());
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!clip || !clip->hasFormat(kClipFormat));
}

// Each moved row gives a pair of commands on worker 0: 22 with its present path, then 23 with the
// new one. The pairs follow one another and never mix, since 23 relates to the 22 just before it.
void tst_DragDrop::movesOnTheServer_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("onTree");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("files onto a folder row")
        << QStringList { "a.txt", "b.txt" } << false << "sub" << int(Qt::MoveAction)
        << QStringList { "22 /pub/a.txt w0", "23 /pub/sub/a.txt w0", "22 /pub/b.txt w0",
               "23 /pub/sub/b.txt w0" };
    QTest::newRow("a row dropped on itself is left out")
        << QStringList { "sub", "a.txt" } << false << "sub" << int(Qt::MoveAction)
        << QStringList { "22 /pub/a.txt w0", "23 /pub/sub/a.txt w0" };
    // The target is the link's own name below the listed folder, /pub/ln, and not the "/x" shown
    // behind the arrow.
    QTest::newRow("into a link row's folder")
        << QStringList { "a.txt" } << false << "ln -> /x" << int(Qt::MoveAction)
        << QStringList { "22 /pub/a.txt w0", "23 /pub/ln/a.txt w0" };
    QTest::newRow("onto a file row")
        << QStringList { "a.txt" } << false << "b.txt" << int(Qt::IgnoreAction) << QStringList {};
    // The commands follow the order of the list, where docs stands above a.txt, and not the order
    // in which the names are given here.
    QTest::newRow("onto a tree node")
        << QStringList { "a.txt", "docs" } << true << "docs" << int(Qt::MoveAction)
        << QStringList { "22 /pub/docs w0", "23 /pub/docs/docs w0", "22 /pub/a.txt w0",
               "23 /pub/docs/a.txt w0" };
    // The root adds no second slash: the new path is /a.txt.
    QTest::newRow("onto the root node")
        << QStringList { "a.txt" } << true << "/" << int(Qt::MoveAction)
        << QStringList { "22 /pub/a.txt w0", "23 /a.txt w0" };
    // The rows already lie in that folder, so the drop is refused and no command is queued.
    QTest::newRow("onto the tree node of the listed folder")
        << QStringList { "a.txt" } << true << "pub" << int(Qt::IgnoreAction) << QStringList {};
}

void tst_DragDrop::movesOnTheServer()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, onTree);
    QFETCH(QString, target);
    QFETCH(int, action);
    QFETCH(QStringList, commands);
    fPanel* p = ftpPanel(3);
    pretendConnected(*p);
    CommandRecorder* recorder = recordCommands(*p);
    // A queue file shown in the list is never moved.
    const QString queueRow = QStringLiteral("x_123456.Skelvo");
    AddRow(*p, queueRow, RemoteListModel::Kind::File, FtpImage::PlainFile);
    // The queue row is selected along with the others and appears in none of the expected lists,
    // so any command for it would fail the comparison.
    select(*p, rows + QStringList { queueRow });
    QList<Qt::DropAction> results;
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions) {
        QTreeView* view = onTree ? p->tvFTP : p->lvArray[0];
        results << playDrag(view->viewport(), drag.mimeData(), rowPoint(view, target));
        return results.last();
    });
    dragRows(*p, rows.first());
    // Compares the whole list, so it also proves that exactly one drag was run.
    QCOMPARE(results, QList<Qt::DropAction>({ Qt::DropAction(action) }));
    QCOMPARE(recorder->commands, commands);
    // Nothing went to the clipboard for a drop on the own panel.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!clip || !clip->hasFormat(kClipFormat));
}

// Plays three drops of the same two rows: on the empty part of a local list, on a folder item in
// it, and through the folder tree's handlers. The queue files tell which local folder each one
// chose.
void tst_DragDrop::localDropOfDraggedRows()
{
    fPanel* p = ftpPanel(3);
    pretendConnected(*p);
    const QString d = m_local->path();
    QDir().mkpath(d + "/into");
    fPanel* local = localPanel(4, d);
    QWidget* viewport = viewportOf(local->PTxShList1->ViewWidget());
    select(*p, { QStringLiteral("docs"), QStringLiteral("a.txt") });

    // On the list's empty space: into the listed folder; on a folder item: into that folder.
    QList<Qt::DropAction> overEffects;
    QString onItem;
    // One runner serves the first two drags. `onItem` is held by reference, so setting it between
    // them moves the drop point.
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        // The drag leaves its own list first.
        playDrag(p->lvArray[0]->viewport(), drag.mimeData(), rowPoint(p->lvArray[0], "a.txt"),
            actions, false);
        auto* view = static_cast<QAbstractItemView*>(local->PTxShList1->ViewWidget());
        QPoint at = emptySpace(view);
        if (!onItem.isEmpty()) {
            for (int r = 0; r < view->model()->rowCount(); ++r) {
                const QModelIndex i = view->model()->index(r, 0);
                if (i.data().toString() == onItem)
                    at = view->visualRect(i).center();
            }
        }
        // First enter, move and leave, to read the effect shown while hovering; then a complete
        // drag with its drop, as playDrag reports only one of the two.
        overEffects << playDrag(viewport, drag.mimeData(), at, actions, false);
        playDrag(viewport, drag.mimeData(), at, actions);
        return Qt::CopyAction;
    });
    dragRows(*p, QStringLiteral("a.txt"));
    QCOMPARE(overEffects, QList<Qt::DropAction>({ Qt::CopyAction }));
    // The folder gets a local folder of its own name below the drop folder, while the file goes
    // into the drop folder itself.
    QCOMPARE(queued(),
        QStringList({ "Home01|download|*|" + d + "/docs|/pub/docs",
            "Home02|download|a.txt|" + d + "|/pub" }));
    QCOMPARE(gDragSourcePanel, 0);

    clearQueue();
    onItem = QStringLiteral("into");
    // docs and a.txt are still selected from above, because a press on a selected row keeps the
    // selection and dragRows sends no release.
    dragRows(*p, QStringLiteral("a.txt"));
    QCOMPARE(queued(),
        QStringList({ "Home01|download|*|" + d + "/into/docs|/pub/docs",
            "Home02|download|a.txt|" + d + "/into|/pub" }));

    // The main window's folder tree hands its drop to the active panel: on an
    // FTP panel the tree's folder is the drop folder, and the root stays "/".
    clearQueue();
    m_host.treeFolder = QStringLiteral("/");
    int treeEffect = 0;
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions) {
        drag.mimeData()->urls(); // the tree asks for the file list
        // treeEffect starts at 0, so the copy effect checked at the end can only come from this
        // handler.
        p->PTxShList1_OnOleDragOver(
            drag.mimeData(), treeEffect, 1, 0, 0, 0, PTxShList::DragOverState);
        int effect = 0;
        p->PTxShList1_OnOleDragDrop(drag.mimeData(), effect, 1, 0, 0, 0);
        return Qt::CopyAction;
    });
    dragRows(*p, QStringLiteral("a.txt"));
    // Below "/" the folder becomes "/docs" with a single slash, and the file keeps "/" as its
    // folder.
    QCOMPARE(queued(),
        QStringList({ "Home01|download|*|/docs|/pub/docs", "Home02|download|a.txt|/|/pub" }));
    QCOMPARE(treeEffect, int(PTxShList::EffectCopy));
}

// Qt Test calls this function ahead of init(), so the records are built with no environment, panel
// or site in place.
void tst_DragDrop::recordsFromOutsideQueueNothing_data()
{
    QTest::addColumn<bool>("dragRunning");
    QTest::addColumn<QByteArray>("record");
    // Nothing is wrong with this record. It must be ignored just because no drag of a panel is
    // under way.
    QTest::newRow("sound record, no drag of ours")
        << false << recordBytes("download", "a.txt", "/pub", QString());
    QTest::newRow("upload record, no drag of ours")
        << false << recordBytes("upload", "a.txt", "/pub", "/etc");
    QTest::newRow("../x, no drag of ours")
        << false << recordBytes("download", "../x", "/pub", QString());
    // From here on a drag is under way, so each record has to be refused for what it says itself.
    QTest::newRow("upload record") << true << recordBytes("upload", "a.txt", "/pub", QString());
    QTest::newRow("../x") << true << recordBytes("download", "../x", "/pub", QString());
    QTest::newRow("name with a folder")
        << true << recordBytes("download", "a/b", "/pub", QString());
    QTest::newRow(".. in the remote path")
        << true << recordBytes("download", "a.txt", "/pub/../etc", QString());
    // A local folder below the drop point is written with backslashes, like "\docs" in
    // dataForEachTarget, so the climbing form is tried with them too.
    QTest::newRow(".. in the local folder")
        << true << recordBytes("download", "*", "/pub/docs", "\\..\\..\\x");
    QTest::newRow("absolute local folder")
        << true << recordBytes("download", "*", "/pub/docs", "/etc");
    // init() makes the site Home and no other, so this key names nothing.
    QTest::newRow("unknown site") << true
                                  << recordBytes(
                                         "download", "a.txt", "/pub", QString(), "Elsewhere");
    QTest::newRow("site key climbing out")
        << true << recordBytes("download", "a.txt", "/pub", QString(), "..\\Home");
}

// Calls the local panel's drop handler directly, with records that the test itself put on the
// clipboard.
void tst_DragDrop::recordsFromOutsideQueueNothing()
{
    QFETCH(bool, dragRunning);
    QFETCH(QByteArray, record);
    fPanel* source = ftpPanel(3);
    fPanel* local = localPanel(4, m_local->path());
    // The number alone makes the local panel believe that panel 3 is dragging; no mouse event is
    // played.
    gDragSourcePanel = dragRunning ? 3 : 0;
    // A sound record after the refused one still comes down, as number 2.
    putRecordsOnClipboard({ record, recordBytes("download", "b.txt", "/pub", QString()) });
    // The dropped data is empty because the records are read from the clipboard, not from what the
    // drag carries.
    QMimeData empty;
    int effect = 0;
    local->PTxShList1_OnOleDragDrop(&empty, effect, 1, 0, 0, 0);
    if (!dragRunning) {
        QVERIFY(queued().isEmpty());
        return;
    }
    // The refused record uses up its number, so the good one is Home02 and there is no Home01.
    QCOMPARE(queued(), QStringList({ "Home02|download|b.txt|" + m_local->path() + "|/pub" }));
    // The refusal is logged on the FTP panel the drag came from, not on the local panel that got
    // the drop.
    QCOMPARE(redLines(*source).size(), 1);
    QVERIFY(redLines(*source).first().startsWith(QStringLiteral("w0.Not downloaded (")));
}

void tst_DragDrop::programFilesAreCopied_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("effect");
    // The effect each case starts with. Where the rule for program files does not apply, it has to
    // come back unchanged.
    const int link = PTxShList::EffectLink | PTxShList::EffectCopy;
    // The ending counts in either case of letters, so "B.EXE" is a program file too. The effect is
    // narrowed to 1, a plain copy.
    QTest::newRow("program files") << QStringList { "/t/a.exe", "/t/B.EXE" } << 0 << 2 << 1;
    QTest::newRow("Shift and Ctrl") << QStringList { "/t/a.exe" } << 3 << 2 << link;
    // One file that is no program is enough to leave the effect alone for the whole drag.
    QTest::newRow("one other file") << QStringList { "/t/a.exe", "/t/b.txt" } << 0 << 2 << link;
    QTest::newRow("leaving") << QStringList { "/t/a.exe" } << 0 << 1 << link;
}

void tst_DragDrop::programFilesAreCopied()
{
    QFETCH(QStringList, files);
    QFETCH(int, shift);
    QFETCH(int, state);
    QFETCH(int, effect);
    fPanel* local = localPanel(4, m_local->path());
    std::unique_ptr<QMimeData> data(filesMime(files));
    // Passed by reference and changed in place. The files need not exist, as only their names are
    // given here.
    int got = PTxShList::EffectLink | PTxShList::EffectCopy;
    local->PTxShList1_OnOleDragOver(data.get(), got, 1, shift, 0, 0, state);
    QCOMPARE(got, effect);
}

// One session in three steps that build on each other: a local tree is uploaded, a remote folder
// is moved into it, and the result is downloaded again. A step cannot be taken out without
// changing what the later ones expect.
void tst_DragDrop::dropsAgainstServer()
{
    QTemporaryDir served;
    writeFile(served.filePath("pub/docs/one.dat"), "one\n");
    writeFile(served.filePath("pub/docs/deep/two.bin"), QByteArray(70000, 't'));
    writeFile(served.filePath("pub/move.dat"), "move me\n");
    FtpServerFixture server;
    server.setRoot(served.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    QVERIFY2(server.start(), qPrintable(server.errorText()));

    fPanel* p = ftpPanel(3, true);
    FtpPanel* f = FtpPanel::Of(*p);
    QVERIFY(p->mWorkers);
    SeedEngineSite(
        QStringLiteral("Home"), server.port(), QStringLiteral("anna"), QStringLiteral("secret"));
    RegWriteValue(HKEY_CURRENT_USER, kEngineDefaultKey, QStringLiteral("43Maximum Workers"),
        QStringLiteral("3"), false);
    SetControlTag(p->tvFTP, QStringLiteral("Ftp Settings\\Home"));
    f->workers().Connect(QStringLiteral("Home"));
    QTRY_VERIFY_WITH_TIMEOUT(p->bConnected, 30000);
    RemoteListModel& rows = f->remoteList();
    // The listing arrives after the connection is made, so the row needs a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowNamed(QStringLiteral("pub")) >= 0, 30000);

    // A local folder tree dropped on the remote list: uploaded level by level.
    const QString up = m_local->path() + "/up/photos";
    // Expected content by path below photos. It is compared with the server after the upload,
    // extended by the moved files and compared with the local folder after the download.
    QMap<QString, QByteArray> tree;
    for (int i = 0; i < 4; ++i)
        tree.insert(QStringLiteral("p%1.jpg").arg(i), QByteArray(40000 + i, char('a' + i)));
    tree.insert(QStringLiteral("2001/b.jpg"), QByteArray(50000, 'b'));
    tree.insert(QStringLiteral("2001/x/c.jpg"), "c");
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        writeFile(up + QLatin1Char('/') + it.key(), it.value());
    std::unique_ptr<QMimeData> files(filesMime({ up }));
    QTreeView* list = p->lvArray[0];
    QCOMPARE(playDrag(list->viewport(), files.get(), emptySpace(list)), Qt::CopyAction);
    // The files arrive in no fixed order. Each is read again until its content matches, so a half
    // written one just goes on waiting.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString there = served.filePath(QStringLiteral("photos/") + it.key());
        QTRY_COMPARE_WITH_TIMEOUT(readFile(there), it.value(), 60000);
    }
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("MKD /photos/2001/x"), 30000));

    // Rows moved onto a folder row of the same list: renamed on the server.
    f->workers().AddCommand(CmdList, QString(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowNamed(QStringLiteral("photos")) >= 0, 30000);
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions) {
        return playDrag(list->viewport(), drag.mimeData(), rowPoint(list, "photos"));
    });
    select(*p, { QStringLiteral("pub") });
    dragRows(*p, QStringLiteral("pub"));
    // The transcript shows that the server was asked to rename rather than sent the content again;
    // the file system below shows that it was done.
    QVERIFY(server.waitForTranscriptLine(QStringLiteral("RNTO /photos/pub"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(served.filePath("photos/pub/move.dat")).isFile(), 30000);
    // The moved folder now lies below photos, so the download has to bring its files as well.
    tree.insert(QStringLiteral("pub/move.dat"), "move me\n");
    tree.insert(QStringLiteral("pub/docs/one.dat"), "one\n");
    tree.insert(QStringLiteral("pub/docs/deep/two.bin"), QByteArray(70000, 't'));

    // A remote folder dragged onto a local panel: downloaded into the drop folder.
    QTRY_VERIFY_WITH_TIMEOUT(rows.rowNamed(QStringLiteral("photos")) >= 0, 30000);
    const QString into = m_local->path() + "/down";
    QDir().mkpath(into);
    fPanel* local = localPanel(4, into);
    QWidget* viewport = viewportOf(local->PTxShList1->ViewWidget());
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        playDrag(list->viewport(), drag.mimeData(), rowPoint(list, "photos"), actions, false);
        return playDrag(viewport, drag.mimeData(),
            emptySpace(static_cast<QAbstractItemView*>(local->PTxShList1->ViewWidget())), actions);
    });
    select(*p, { QStringLiteral("photos") });
    dragRows(*p, QStringLiteral("photos"));
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString here = into + QStringLiteral("/photos/") + it.key();
        QTRY_COMPARE_WITH_TIMEOUT(readFile(here), it.value(), 60000);
    }
    // Covers all three steps, since the log is never cleared in between. The lines are printed if
    // there are some.
    QVERIFY2(redLines(*p).isEmpty(), qPrintable(redLines(*p).join('\n')));
}

// Files downloaded over older ones of a shown local folder (0 and 1 byte over
// 1 KiB): once each transfer has ended, the list shows the file as it is
// now, as a fresh listing of the folder does.
void tst_DragDrop::downloadsShowInTheLocalList()
{
    QTemporaryDir served;
    writeFile(served.filePath("zero.dat"), QByteArray());
    writeFile(served.filePath("one.dat"), "1");
    writeFile(served.filePath("big.bin"), QByteArray(3 * 1024 * 1024, 'b'));
    const QDateTime listed = QDateTime::currentDateTime().addDays(-3);
    for (const char* name : { "zero.dat", "one.dat", "big.bin" }) {
        QFile f(served.filePath(QString::fromLatin1(name)));
        // ReadWrite opens the file without emptying it, and a file has to be open for its time to
        // be set.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(listed, QFileDevice::FileModificationTime));
    }
    const QString into = m_local->path() + "/down";
    // Far from the servers' dates, so the date cell has to change along with the size cell when a
    // file is replaced.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    for (const char* name : { "zero.dat", "one.dat", "big.bin" }) {
        const QString path = into + QLatin1Char('/') + QString::fromLatin1(name);
        writeFile(path, QByteArray(1024, 'o'));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    FtpServerFixture server;
    server.setRoot(served.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    server.setThrottle(2 * 1024 * 1024); // the big file is seen half done
    QVERIFY2(server.start(), qPrintable(server.errorText()));

    fPanel* p = connectedFtpPanel(server, QStringLiteral("big.bin"));
    QVERIFY(p);
    FtpPanel* f = FtpPanel::Of(*p);

    fPanel* local = localPanel(4, into);
    PTxShList* shown = local->PTxShList1;
    const int sizeColumn = shown->Columns().IndexOf(ListColumn::Size);
    const int dateColumn = shown->Columns().IndexOf(ListColumn::Modified);
    // IndexOf must have found both columns, and neither may be the first.
    QVERIFY(sizeColumn > 0 && dateColumn > 0);
    // What a listing of the folder as it is shows for the file.
    const auto cells = [&](PTxShList& list, const QString& name) {
        const PTxShListItem item = list.ItemByPath(into + QLatin1Char('/') + name);
        if (item.isNull())
            return QStringLiteral("<no row>");
        const int at = item.Position();
        return list.GetItemText(at, sizeColumn) + QLatin1Char('|')
            + list.GetItemText(at, dateColumn);
    };
    // Lists the folder in a new control each time, so the expected text comes from the same
    // formatting as the shown list and not from fixed strings.
    const auto fresh = [&](const QString& name) {
        PTxShList again;
        again.Folder()->setPathName(into);
        return cells(again, name);
    };
    QStringList before;
    for (const QString name : { "zero.dat", "one.dat", "big.bin" }) {
        before << cells(*shown, name);
        // Proves that the list showed the old files before the drag; otherwise the change checked
        // at the end would mean nothing.
        QCOMPARE(before.last(), fresh(name)); // shown as it was
    }

    QWidget* viewport = viewportOf(shown->ViewWidget());
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        return playDrag(viewport, drag.mimeData(),
            emptySpace(static_cast<QAbstractItemView*>(shown->ViewWidget())), actions);
    });
    select(
        *p, { QStringLiteral("zero.dat"), QStringLiteral("one.dat"), QStringLiteral("big.bin") });
    dragRows(*p, QStringLiteral("one.dat"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(into + "/big.bin").size() == 3 * 1024 * 1024
            && QFileInfo(into + "/zero.dat").size() == 0
            && QFileInfo(into + "/one.dat").size() == 1,
        60000);
    // Every transfer has ended once the queue view is empty and no worker runs.
    QTRY_VERIFY_WITH_TIMEOUT(f->queueList().rowCount() == 0 && queued().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(into + "/big.bin").lastModified().secsTo(listed) < 60, 60000);
    int at = 0;
    for (const QString name : { "zero.dat", "one.dat", "big.bin" }) {
        // The list may catch up a moment after the transfer has ended, so the cells are polled for
        // up to 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(cells(*shown, name), fresh(name), 5000);
        // Equal to a fresh listing is not enough by itself: the row must also differ from what it
        // showed before the download.
        QVERIFY2(cells(*shown, name) != before.at(at++), qPrintable(name));
    }
}

void tst_DragDrop::unlistedFolderDragged_data()
{
    QTest::addColumn<FtpServerFixture::Kind>("kind");
    QTest::newRow("pyftpdlib") << FtpServerFixture::Pyftpdlib;
    QTest::newRow("pure-ftpd") << FtpServerFixture::PureFtpd;
}

// A folder dragged onto a local panel holds a mode-000 folder, served as a
// user the mode refuses: the rest comes down, nothing is made for that
// folder, and the log's one red line says its content was not copied.
void tst_DragDrop::unlistedFolderDragged()
{
    QFETCH(FtpServerFixture::Kind, kind);
    // A server program that is not installed or cannot be used skips its row with the reason,
    // instead of failing it.
    if (const QString why = FtpServerFixture::unavailable(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir served;
    writeFile(served.filePath("tree/a.txt"), "a\n");
    writeFile(served.filePath("tree/noread/b.txt"), "b\n");
    const QByteArray locked = QFile::encodeName(served.filePath("tree/noread"));
    // Done after b.txt was written, as nothing can be put into the folder once its mode is 0.
    QCOMPARE(::chmod(locked.constData(), 0), 0);
    FtpServerFixture server(kind);
    server.setRoot(served.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    // Set before start(). For root the mode would not matter, and the folder would be listed like
    // any other.
    server.setServeAsNobody(true);
    QVERIFY2(server.start(), qPrintable(server.errorText()));

    fPanel* p = connectedFtpPanel(server, QStringLiteral("tree"));
    QVERIFY(p);

    const QString into = m_local->path() + "/down";
    QDir().mkpath(into);
    fPanel* local = localPanel(4, into);
    QWidget* viewport = viewportOf(local->PTxShList1->ViewWidget());
    QTreeView* list = p->lvArray[0];
    SetRemoteDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        playDrag(list->viewport(), drag.mimeData(), rowPoint(list, "tree"), actions, false);
        return playDrag(viewport, drag.mimeData(),
            emptySpace(static_cast<QAbstractItemView*>(local->PTxShList1->ViewWidget())), actions);
    });
    select(*p, { QStringLiteral("tree") });
    dragRows(*p, QStringLiteral("tree"));
    // Ends after the reply code 550, because the words behind it differ from one server program to
    // the other.
    const QString line = QStringLiteral("Transfer failed: /tree/noread : the folder could not be "
                                        "listed, its content was not copied : 550 ");
    // The size is checked first, so first() is never called on an empty list while the line is
    // still to come.
    QTRY_VERIFY_WITH_TIMEOUT(
        redLines(*p).size() == 1 && redLines(*p).first().contains(line), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(
        readFile(into + QStringLiteral("/tree/a.txt")), QByteArray("a\n"), 60000);
    // Once both queue folders are empty nothing is left to be transferred, so the look into the
    // local folder below sees the final state.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(AppDataFolder(QStringLiteral("FtpTmpB"))).isEmpty()
            && QDir(AppDataFolder(QStringLiteral("FtpTmpC"))).isEmpty(),
        30000);
    // Hidden entries are included and "noread" must not appear, not even as an empty folder.
    QCOMPARE(QDir(into + QStringLiteral("/tree"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "a.txt" });
    // Counted again after all the transfers have ended, in case a second red line came after the
    // first wait.
    QCOMPARE(redLines(*p).size(), 1);
    ::chmod(locked.constData(), 0755);
}

// The classes with Q_OBJECT are declared in this source file, so the moc output has to be included
// behind them, or their meta-objects are missing at link time.
QTEST_MAIN(tst_DragDrop)
#include "tst_dragdrop.moc"
