/*
 * Shows real folders in a tree, a list and a combo and checks where they stand, what they hold and
 * which events they send. The widgets are driven through their folder properties, through clicks,
 * keys and drops sent to the tree's inner view, and through the models. Effects are then read back
 * from the linked widgets, the clipboard and the disk. The folders are made anew before a test and
 * dropped after it, so the names and row counts expected here rest on that fixed layout. Where a
 * change arrives through the event loop, the checks wait for it instead of reading once.
 */
#include "ShellTestEnv.h"

#include "platform/files/NativeName.h"

#include "platform/shell/PTxGroup.h"
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/PTxShTree.h"
#include "platform/shell/ShellVerbs.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <memory>
#include <sys/stat.h>

// Qt Test runs init before and cleanup after each test slot, so a test may rename, delete or add
// folders without the next one seeing it.
class tst_ShTree : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treeListAndComboFollowEachOther();
    void foldersOnlyAndHiddenFoldersWhenLinked();
    void keysRunVerbsOnTheSelectedFolder();
    void dropOnAFolderNode();
    void groupMouseEventsInTwips();
    void folderNodesKeepTheirNameBytes();
    void deepNamesScrollSidewaysAndShowAsTips();

private:
    std::unique_ptr<ShellTestEnv> m_env;
    // Set anew by init. It is of use only inside a test: cleanup takes the prompts out but does
    // not clear this pointer.
    RecordingPrompts* m_prompts = nullptr;
    QString m_dir;
};

void tst_ShTree::init()
{
    m_env = std::make_unique<ShellTestEnv>();
    m_prompts = installPrompts();
    m_dir = m_env->path(QStringLiteral("home/work"));
    // mkpath makes the missing parents too, so this one call gives "sub" and "deeper". With
    // "other" and file.txt the work folder holds exactly three entries, the count the tests start
    // from.
    QDir().mkpath(m_dir + QStringLiteral("/sub/deeper"));
    QDir().mkpath(m_dir + QStringLiteral("/other"));
    writeFile(m_dir + QStringLiteral("/file.txt"), "f");
    // The clipboard belongs to the whole process, not to the environment, so files put there by
    // one test would otherwise reach the next.
    QGuiApplication::clipboard()->clear();
}

void tst_ShTree::cleanup()
{
    Prompts::set(nullptr);
    m_env.reset();
}

void tst_ShTree::treeListAndComboFollowEachOther()
{
    // Locals are destroyed in reverse order, so the combo goes before the tree it is linked to,
    // and the tree before the list.
    PTxShList list;
    PTxShTree tree;
    PTxShCombo combo;
    tree.setLinkedList(&list);
    combo.setLinkedTree(&tree);
    QCOMPARE(tree.LinkedList(), &list);

    const QString deeper = m_dir + QStringLiteral("/sub/deeper");
    // Only the list is told to move. Tree and combo are read right after, with no events run in
    // between, so the link has to work within the call.
    QVERIFY(list.Folder()->setPathName(deeper));
    QCOMPARE(tree.Folder()->PathName(), deeper);
    QVERIFY(tree.Folder()->IsSameFolder(*list.Folder()));
    QCOMPARE(combo.currentText().trimmed(), QStringLiteral("deeper"));
    // The combo holds the ancestors above it.
    QVERIFY(combo.findText(QStringLiteral("sub"), Qt::MatchContains) >= 0);
    QVERIFY(combo.findText(QStringLiteral("My Computer"), Qt::MatchContains) >= 0);

    // Choosing a folder in the tree sends the list there, with one set of events.
    QSignalSpy changed(&list, &PTxShList::OnFolderChanged);
    // The spy was made after the first move, so it counts this one alone. A second signal would
    // mean that the tree's move came back to the list as another change.
    QVERIFY(tree.Folder()->setPathName(m_dir + QStringLiteral("/other")));
    QCOMPARE(list.Folder()->PathName(), m_dir + QStringLiteral("/other"));
    QCOMPARE(changed.count(), 1);

    // The combo's entry for "sub" sends tree and list there.
    const int sub = combo.findText(QStringLiteral("sub"), Qt::MatchContains);
    // A match by "contains" may also hit an entry that merely has "sub" inside its name. Both no
    // match and such a longer name are fine; only an entry that reads exactly "sub" fails.
    QVERIFY(sub < 0
        || combo.itemText(sub).trimmed() != QLatin1String("sub")); // "sub" is not an ancestor now
    QVERIFY(list.Folder()->setPathName(deeper));
    // From "deeper" the folder "sub" is an ancestor again. Matching the end of the text allows for
    // blanks set before the name.
    const int subAgain = combo.findText(QStringLiteral("sub"), Qt::MatchEndsWith);
    QVERIFY(subAgain >= 0);
    // QComboBox sends activated when the user picks an entry, not when code sets the index, so the
    // pick is played by emitting the signal.
    emit combo.activated(subAgain);
    QCOMPARE(tree.Folder()->PathName(), m_dir + QStringLiteral("/sub"));
    QCOMPARE(list.Folder()->PathName(), m_dir + QStringLiteral("/sub"));

    // Special folders travel too.
    QVERIFY(list.Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    // Special folders are compared by their CSIDL, where the folders above are compared by path.
    QCOMPARE(tree.Folder()->CSIDL(), PTxShFolder::kCsidlDrives);
    QCOMPARE(combo.currentText().trimmed(), QStringLiteral("My Computer"));
    QVERIFY(tree.Folder()->setCSIDL(PTxShFolder::kCsidlDesktop));
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlDesktop);

    // Unlinked, the tree stays where it is.
    tree.setLinkedList(nullptr);
    QVERIFY(list.Folder()->setPathName(m_dir));
    QCOMPARE(tree.Folder()->CSIDL(), PTxShFolder::kCsidlDesktop);
    // A folder that cannot be shown is an error and changes nothing.
    QVERIFY(!tree.Folder()->setPathName(m_dir + QStringLiteral("/missing")));
    QCOMPARE(tree.Folder()->CSIDL(), PTxShFolder::kCsidlDesktop);
}

void tst_ShTree::foldersOnlyAndHiddenFoldersWhenLinked()
{
    PTxShList list;
    PTxShTree tree;
    list.setHideFoldersWhenLinkedToTree(true);
    QVERIFY(list.Folder()->setPathName(m_dir));
    // Hiding needs both the option and a link: with the option on but no tree yet, "other", "sub"
    // and file.txt all show. Linking leaves one row, and unlinking brings back three.
    QCOMPARE(list.Items().Count(), 3);
    tree.setLinkedList(&list);
    QCOMPARE(list.Items().Count(), 1); // the folders are in the tree
    QCOMPARE(list.Items().Item(0).DisplayName(), QStringLiteral("file.txt"));
    tree.setLinkedList(nullptr);
    QCOMPARE(list.Items().Count(), 3);

    // The tree lists folders only.
    QVERIFY(tree.Folder()->setPathName(m_dir));
    auto* view = static_cast<QTreeView*>(tree.ViewWidget());
    // A plain QModelIndex holds only until the model changes. It serves for this listing; after
    // folders are added below, the current index is asked for again each time.
    const QModelIndex node = view->currentIndex();
    view->expand(node);
    QStringList children;
    for (int r = 0; r < view->model()->rowCount(node); ++r)
        children << view->model()->index(r, 0, node).data().toString();
    QCOMPARE(children, (QStringList { "other", "sub" }));

    // A folder made in the linked list shows in the tree.
    tree.setLinkedList(&list);
    QVERIFY(!list.CreateNewFolder().isNull());
    // The list hides the new folder, yet the tree must gain it: "New Folder", "other" and "sub"
    // make three. The change may need events to arrive, hence the waiting compare.
    QTRY_COMPARE(view->model()->rowCount(view->currentIndex()), 3);
    QCOMPARE(view->model()->index(0, 0, view->currentIndex()).data().toString(),
        QStringLiteral("New Folder"));
    // Renamed in the list (F2, Enter): the tree shows the new name, and the
    // node leads to the folder.
    list.setHideFoldersWhenLinkedToTree(false);
    // With hiding off the new folder has a row in the list, and its position is needed to rename
    // it through the model.
    const PTxShListItem made = list.ItemByPath(m_dir + QStringLiteral("/New Folder"));
    QVERIFY(!made.isNull());
    // Setting the edit role is what a view's editor does on Enter, so this takes the rename path
    // without typing.
    QVERIFY(list.model()->setData(
        list.model()->index(made.Position(), 0), QStringLiteral("My New Dir"), Qt::EditRole));
    QTRY_COMPARE(view->model()->index(0, 0, view->currentIndex()).data().toString(),
        QStringLiteral("My New Dir"));
    // Still three rows: the node was renamed, not added beside the old one. "My New Dir" also
    // sorts before "other", so it stays at row 0.
    QCOMPARE(view->model()->rowCount(view->currentIndex()), 3);
    view->setCurrentIndex(view->model()->index(0, 0, view->currentIndex()));
    QCOMPARE(list.Folder()->PathName(), m_dir + QStringLiteral("/My New Dir"));
}

void tst_ShTree::keysRunVerbsOnTheSelectedFolder()
{
    PTxShTree tree;
    tree.show();
    QVERIFY(tree.Folder()->setPathName(m_dir + QStringLiteral("/sub")));
    QList<int> keys;
    // This must stay below the list the handler writes to. Being destroyed first, it cuts the
    // connection before that list and the tree are gone.
    QObject scope; // the handlers end before the locals they use
    connect(
        &tree, &PTxShTree::OnKeyDown, &scope, [&](int& key, int& shift) { keys << key << shift; });
    // Shift+Delete is the cut key here, not a deletion: the folder's path lands on the clipboard
    // marked as cut.
    QTest::keyClick(tree.ViewWidget(), Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(keys.mid(keys.size() - 2), (QList<int> { 46, 1 })); // after the Shift key's own
    bool cut = false;
    QCOMPARE(ShellVerbs::ClipboardFiles(&cut), QStringList { m_dir + QStringLiteral("/sub") });
    QVERIFY(cut);
    QVERIFY(QFileInfo::exists(m_dir + QStringLiteral("/sub"))); // a cut moves nothing yet

    // Paste into the selected folder.
    ShellVerbs::SetClipboardFiles({ m_dir + QStringLiteral("/file.txt") }, false);
    // The clipboard was filled with the cut flag off, so Shift+Insert copies file.txt into
    // whichever folder the tree has selected.
    QVERIFY(tree.Folder()->setPathName(m_dir + QStringLiteral("/other")));
    QTest::keyClick(tree.ViewWidget(), Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(readFile(m_dir + QStringLiteral("/other/file.txt")), QByteArray("f"));

    // A paste that leaves an item out says so at its end.
    const QString pipe = m_dir + QStringLiteral("/pipe");
    // A named pipe has no contents to copy, and opening one to read can block until a writer
    // comes. The paste has to skip it and report it.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0);
    ShellVerbs::SetClipboardFiles({ pipe }, false);
    QTest::keyClick(tree.ViewWidget(), Qt::Key_Insert, Qt::ShiftModifier);
    // last() must not be called on an empty list, and a failed QVERIFY leaves the test before that
    // happens.
    QVERIFY(!m_prompts->asked.isEmpty());
    QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Paste"));
    QVERIFY2(m_prompts->asked.last().text.contains(QLatin1String("not a regular file")),
        qPrintable(m_prompts->asked.last().text));
}

void tst_ShTree::dropOnAFolderNode()
{
    const QString outside = m_env->path(QStringLiteral("outside.txt"));
    writeFile(outside, "dropped");
    PTxShTree tree;
    tree.resize(300, 400);
    tree.show();
    QVERIFY(tree.Folder()->setPathName(m_dir + QStringLiteral("/other")));
    auto* view = static_cast<QTreeView*>(tree.ViewWidget());
    QApplication::processEvents();
    // visualRect gives viewport coordinates, which fits the events sent to the viewport below.
    // Events are run first so that the rows are laid out.
    const QPoint at = view->visualRect(view->currentIndex()).center();
    QString dropFolderSeen;
    QObject scope; // the handlers end before the locals they use
    connect(&tree, &PTxShTree::OnOleDragDrop, &scope,
        [&](const QMimeData*, int& effect, int, int, float, float) {
            // The target folder is read during the event. The effect is a reference: of the copy
            // and move on offer the handler picks copy, which is why the outside file must still
            // exist afterwards.
            dropFolderSeen = tree.DropFolderPath();
            effect = PTxShList::EffectCopy;
        });
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(outside) });
    QDragEnterEvent enter(
        at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    QCOMPARE(dropFolderSeen, m_dir + QStringLiteral("/other"));
    QCOMPARE(readFile(m_dir + QStringLiteral("/other/outside.txt")), QByteArray("dropped"));
    QVERIFY(QFile::exists(outside));
    // With drops off the tree refuses the drop unseen and copies nothing,
    // even where the view's area itself would take it.
    QVERIFY(QFile::remove(m_dir + QStringLiteral("/other/outside.txt")));
    tree.setOptions(tree.options() & ~PTxShTree::Options(PTxShTree::OleDrop));
    // Qt passes drag events only to widgets that accept drops. With the viewport's flag on, the
    // refusal has to come from the tree's own option.
    view->viewport()->setAcceptDrops(true);
    dropFolderSeen.clear();
    QDragEnterEvent offEnter(
        at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &offEnter);
    QDropEvent refused(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &refused);
    QVERIFY(!offEnter.isAccepted() && !refused.isAccepted());
    QVERIFY(dropFolderSeen.isEmpty());
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/other/outside.txt")));
}

void tst_ShTree::groupMouseEventsInTwips()
{
    PTxGroup group;
    group.resize(100, 100);
    QList<float> xs;
    QList<int> buttons;
    QObject scope; // the handlers end before the locals they use
    connect(&group, &PTxGroup::MouseMove, &scope, [&](int b, int, float x, float) {
        buttons << b;
        xs << x;
    });
    QSignalSpy dbl(&group, &PTxGroup::DblClick);
    // A move event names no button of its own; the held ones are in the second argument. The left
    // button held there arrives in the handler as 1.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), QPointF(10, 5), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&group, &move);
    QCOMPARE(buttons, QList<int> { 1 });
    // A twip is 1/1440 inch, so pixel 10 at 96 dots per inch gives 10 * 1440 / 96 = 150.
    QCOMPARE(xs.first(), float(10 * 1440.0 / group.logicalDpiX()));
    QTest::mouseDClick(&group, Qt::LeftButton);
    QCOMPARE(dbl.count(), 1);
}

// "\xff" beside "\xef\xbf\xbd" (U+FFFD's bytes): two nodes, each leading to its own folder.
void tst_ShTree::folderNodesKeepTheirNameBytes()
{
    const QByteArray dir = QFile::encodeName(m_dir);
    // The byte 0xff is not valid UTF-8, and a plain decode turns it into U+FFFD, the very name of
    // the second folder. Shown that way, the two could not be told apart.
    QCOMPARE(::mkdir(dir + "/\xff", 0700), 0);
    QCOMPARE(::mkdir(dir + "/\xef\xbf\xbd", 0700), 0);
    PTxShTree tree;
    QVERIFY(tree.Folder()->setPathName(m_dir));
    auto* view = static_cast<QTreeView*>(tree.ViewWidget());
    const QModelIndex node = view->currentIndex();
    view->expand(node);
    // Keyed by shown text: two nodes with the same text would fall into one entry, and one of the
    // lookups below would fail.
    QHash<QString, QModelIndex> byText;
    for (int r = 0; r < view->model()->rowCount(node); ++r) {
        const QModelIndex child = view->model()->index(r, 0, node);
        byText.insert(child.data().toString(), child);
    }
    // Byte 0xff in Windows-1252 is U+00FF, written in UTF-8 as c3 bf.
    QVERIFY(byText.contains(QString::fromUtf8("\xc3\xbf"))); // shown as Windows-1252
    QVERIFY(byText.contains(QStringLiteral("\uFFFD")));
    view->setCurrentIndex(byText.value(QString::fromUtf8("\xc3\xbf")));
    struct stat want, got;
    QCOMPARE(::stat(dir + "/\xff", &want), 0);
    QCOMPARE(::stat(EncodeFileName(tree.currentPath()).constData(), &got), 0);
    // Equal inodes prove that the node's path leads back to the folder with the raw byte, not to
    // the one whose name looks like a failed decode. Both lie in one directory, so the inode
    // number is enough.
    QCOMPARE(got.st_ino, want.st_ino);
}

void tst_ShTree::deepNamesScrollSidewaysAndShowAsTips()
{
    // Eight levels down, a long name, in a pane as narrow as the design's.
    const QString name = QStringLiteral("a folder with a long name that the pane cannot hold");
    QString deep = m_dir;
    // Depth matters as much as length: the indent of each level pushes the name further right in a
    // pane of 160 pixels.
    for (int i = 0; i < 8; ++i)
        deep += QStringLiteral("/level%1").arg(i);
    deep += QLatin1Char('/') + name;
    QVERIFY(QDir().mkpath(deep));
    QWidget window;
    window.resize(160, 300);
    PTxShTree tree(&window);
    tree.setGeometry(0, 0, 160, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(tree.Folder()->setPathName(deep));
    auto* view = static_cast<QTreeView*>(tree.ViewWidget());
    const QModelIndex node = view->currentIndex();
    QCOMPARE(node.data().toString(), name);
    QCoreApplication::processEvents();

    // Nothing is cut: the column holds the whole name, the pane scrolls to it.
    const int nameWidth = view->fontMetrics().horizontalAdvance(name);
    // The row's left edge already includes the indent, so left plus text width is where the name
    // ends. The column may be widened later, so this waits.
    QTRY_VERIFY(view->columnWidth(0) >= view->visualRect(node).left() + nameWidth);
    QScrollBar* sideways = view->horizontalScrollBar();
    QTRY_VERIFY(sideways->isVisible() && sideways->maximum() > 0);
    sideways->triggerAction(QAbstractSlider::SliderToMaximum);
    // visualRect moves with the scrolling, so the same sum now tells whether the name's end lies
    // inside the pane.
    QTRY_VERIFY(view->visualRect(node).left() + nameWidth <= view->viewport()->width());

    // Scrolled back, the name runs out of the pane: its tip shows it whole.
    sideways->triggerAction(QAbstractSlider::SliderToMinimum);
    const QPoint at = view->visualRect(node).center();
    QHelpEvent tip(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &tip);
    QTRY_COMPARE(QToolTip::text(), name);
    QToolTip::hideText();
    // A tip may take a moment to go after hideText. It must be gone here, or the last check would
    // see this one.
    QTRY_VERIFY(!QToolTip::isVisible());

    // A short name that shows whole has no tip.
    const QModelIndex top = view->model()->index(0, 0);
    const QPoint onTop = view->visualRect(top).center();
    QHelpEvent none(QEvent::ToolTip, onTop, view->viewport()->mapToGlobal(onTop));
    QCoreApplication::sendEvent(view->viewport(), &none);
    QCoreApplication::processEvents();
    QVERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(tst_ShTree)
#include "tst_shtree.moc"
