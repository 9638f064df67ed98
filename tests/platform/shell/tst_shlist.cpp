/*
 * Drives a real PTxShList over a small folder with known files: listing, filtering, sorting,
 * renaming, watching, dropping, column widths, keys and mouse. init builds the folder anew for
 * every test and data row, and a test then navigates with Folder()->setPathName, which has
 * finished listing when it returns. Changes made on disk behind the list arrive through its
 * watcher, so those checks wait with the QTRY macros or ask for them with Refresh or
 * FollowChanges. Answers to prompts are queued in m_prompts beforehand, and the file opener is
 * shared by all lists, so a test that sets it clears it again.
 */
#include "ShellTestEnv.h"

#include "platform/files/NativeName.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/ShellVerbs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTreeView>
#include <QUrl>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Records the list's events by name, with the item count at each.
struct EventLog {
    QStringList names;
    QList<int> counts;
    void attach(PTxShList* list)
    {
        auto rec = [this, list](const char* n) {
            names << QLatin1String(n);
            counts << list->Items().Count();
        };
        QObject::connect(list, &PTxShList::OnFolderChanged, list, [rec] { rec("folder"); });
        QObject::connect(list, &PTxShList::OnListingStarted, list, [rec] { rec("started"); });
        QObject::connect(list, &PTxShList::OnListingDone, list, [rec] { rec("done"); });
        QObject::connect(
            list, &PTxShList::OnItemAdded, list, [rec](const PTxShListItem&) { rec("added"); });
        QObject::connect(
            list, &PTxShList::OnItemDeleted, list, [rec](const PTxShListItem&) { rec("deleted"); });
    }
};

class tst_ShList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void navigationEventsInOrder();
    void missingFolderKeepsOldOne_data();
    void missingFolderKeepsOldOne();
    void fileFilter();
    void hiddenFiles();
    void sortBySizeDescendingKeepsFoldersFirst();
    void sizeAndTypeTexts();
    void myComputerAndDesktop();
    void upOneLevel();
    void createNewFolderRaisesItemAdded();
    void renameNeverReplaces();
    void renameKeepsTheBytesItDidNotTouch_data();
    void renameKeepsTheBytesItDidNotTouch();
    void renamedRowTakesItsPlace();
    void fileWrittenAfterItShowedIsFollowed();
    void enterThatEndsARenameDoesNothingElse();
    void checkBoxesSurviveRefresh();
    void itemSearch();
    void keyDownCanSwallowDelete();
    void dropRaisesEventsAndUsesEffect();
    void watcherReportsNewAndGoneFiles();
    void watcherChangesKeepTheSortAndEndWithListingDone();
    void scatteredRemovalsKeepTheSelection();
    void columnsAndCells();
    void columnsByTheirIds();
    void columnsFitAndKeepTheirWidths();
    void columnsFitInEveryFolder_data();
    void columnsFitInEveryFolder();
    void narrowPanelShowsTheStartOfEveryColumn_data();
    void narrowPanelShowsTheStartOfEveryColumn();
    void nameTakesBackItsRoom();
    void draggedColumnKeepsItsWidth();
    void listViewShowsWholeNames();
    void doubleClicks();
    void thumbnails();
    void mouseButtonsAndSelection();
    void defaultKeys();

private:
    // Recreated for every test or data row; m_dir lies inside it and is gone once cleanup has
    // reset it.
    std::unique_ptr<ShellTestEnv> m_env;
    RecordingPrompts* m_prompts = nullptr;
    // The folder most tests list. It is set in init, which Qt Test calls after a test's _data
    // slot, so a data table can't use it.
    QString m_dir;
};

// Makes seven entries: two folders, four visible files and one hidden. The file sizes 1, 2, 10,
// 500 and 3000 bytes all differ, so an order by size is clear. The tests rely on the totals of 7
// with the hidden file and 6 without it, so an entry added here changes many expected values.
void tst_ShList::init()
{
    m_env = std::make_unique<ShellTestEnv>();
    m_prompts = installPrompts();
    m_dir = m_env->path(QStringLiteral("files"));
    QDir().mkpath(m_dir + QStringLiteral("/sub"));
    QDir().mkpath(m_dir + QStringLiteral("/Another"));
    writeFile(m_dir + QStringLiteral("/a.txt"), QByteArray(10, 'a'));
    writeFile(m_dir + QStringLiteral("/b.doc"), QByteArray(3000, 'b'));
    writeFile(m_dir + QStringLiteral("/c.png"), QByteArray(500, 'c'));
    writeFile(m_dir + QStringLiteral("/README.TXT"), QByteArray(1, 'r'));
    writeFile(m_dir + QStringLiteral("/.hidden"), QByteArray(2, 'h'));
}

// The prompts are uninstalled before the environment goes, so the order of init is undone
// backwards.
void tst_ShList::cleanup()
{
    Prompts::set(nullptr);
    m_env.reset();
}

// Display names in the order in which the list holds its items, so comparing the result checks the
// sorting as well as the content.
static QStringList names(PTxShList& list)
{
    QStringList out;
    for (int i = 0; i < list.Items().Count(); ++i)
        out << list.Items().Item(i).DisplayName();
    return out;
}

static QStringList captions(PTxShList& list)
{
    QStringList out;
    for (int c = 0; c < list.Columns().Count(); ++c)
        out << list.Columns().Caption(c);
    return out;
}

// A list of that width in a font of that point size (0: its own), not yet shown.
static void sizeList(PTxShList& list, int width, int pointSize)
{
    // Size and font are set before the list is shown, so its first layout already works with them.
    list.resize(width, 300);
    if (pointSize > 0) {
        QFont font = list.font();
        font.setPointSize(pointSize);
        list.setFont(font);
    }
}

// A cell by what its column holds, wherever the layout puts that column.
static QString cellText(PTxShList& list, int position, ListColumn column)
{
    return list.GetItemText(position, list.Columns().IndexOf(column));
}

void tst_ShList::navigationEventsInOrder()
{
    PTxShList list;
    EventLog log;
    // The log is attached before the first navigation, and before the test's own handler further
    // down. Qt calls handlers in the order they were connected, so an event is logged before that
    // handler reacts to it.
    log.attach(&list);
    QVERIFY(list.Folder()->setPathName(m_dir));
    QCOMPARE(log.names, (QStringList { "folder", "started", "done" }));
    // The items are in place between the start and the end of the listing.
    QCOMPARE(log.counts.at(1), 0);
    QCOMPARE(log.counts.at(2), 7);
    QCOMPARE(list.Folder()->PathName(), m_dir);
    // A folder reached by its path has no special-folder number, in contrast to My Computer and
    // the desktop.
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlNone);

    log.names.clear();
    // Reading the same folder again raises no folder event, only the start and the end of the
    // listing.
    list.Refresh();
    QCOMPARE(log.names, (QStringList { "started", "done" }));

    // A handler that navigates elsewhere ends the first navigation's events.
    log.names.clear();
    bool once = true;
    const QString sub = m_dir + QStringLiteral("/sub");
    QObject scope; // the handlers end before the locals they use
    connect(&list, &PTxShList::OnFolderChanged, &scope, [&] {
        // The flag stops a loop: the inner setPathName raises the same event again, and without
        // the flag it would navigate once more from there, without end.
        if (once) {
            once = false;
            list.Folder()->setPathName(sub);
        }
    });
    // The expected order comes from nesting. The outer call raises "folder", the handler goes to
    // sub and gets "folder", "started" and "done" in full, and the outer call then sees that it
    // was overtaken and raises nothing more. The list thus ends in sub, though the call asked for
    // m_dir and still returns true.
    QVERIFY(list.Folder()->setPathName(m_dir));
    QCOMPARE(log.names, (QStringList { "folder", "folder", "started", "done" }));
    QCOMPARE(list.Folder()->PathName(), sub);
}

void tst_ShList::missingFolderKeepsOldOne_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("missing") << QStringLiteral("/no/such/folder/here");
    // The test body replaces this word by the path of a.txt, because this slot runs before init
    // has made the folder for the row.
    QTest::newRow("a file") << QStringLiteral("FILE");
    QTest::newRow("relative") << QStringLiteral("relative/path");
}

void tst_ShList::missingFolderKeepsOldOne()
{
    QFETCH(QString, target);
    if (target == QLatin1String("FILE"))
        target = m_dir + QStringLiteral("/a.txt");
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    EventLog log;
    // Attached after the first navigation, so the log must stay completely empty: a refused folder
    // raises no event at all.
    log.attach(&list);
    QVERIFY(!list.Folder()->setPathName(target));
    QVERIFY(!list.Folder()->LastError().isEmpty());
    QCOMPARE(list.Folder()->PathName(), m_dir);
    QCOMPARE(list.Items().Count(), 7);
    QVERIFY(log.names.isEmpty());
}

void tst_ShList::fileFilter()
{
    PTxShList list;
    writeFile(m_dir + QStringLiteral("/mydocument.pdf"), "x");
    QVERIFY(list.Folder()->setPathName(m_dir));
    list.setFileFilter(QStringLiteral("*txt*;*doc*"));
    QStringList shown = names(list);
    // Sorted here by character code, capitals first, so the check does not depend on the list's
    // own order.
    shown.sort();
    // Folders always show; files only when a pattern matches, case aside.
    QCOMPARE(shown,
        (QStringList { "Another", "README.TXT", "a.txt", "b.doc", "mydocument.pdf", "sub" }));
    list.setFileFilter(QString());
    // The seven entries from init and the added PDF. With the filter on, .hidden and c.png had
    // dropped out, which left six.
    QCOMPARE(list.Items().Count(), 8);
}

void tst_ShList::hiddenFiles()
{
    PTxShList list;
    QVERIFY(list.ShowHiddenFiles()); // as the panel's list is set up
    QVERIFY(list.Folder()->setPathName(m_dir));
    QVERIFY(names(list).contains(QStringLiteral(".hidden")));
    // The new setting shows in the items at once, without a Refresh by the caller.
    list.setShowHiddenFiles(false);
    QVERIFY(!names(list).contains(QStringLiteral(".hidden")));
}

void tst_ShList::sortBySizeDescendingKeepsFoldersFirst()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    list.setShowHiddenFiles(false);
    // FolderColumn gives the position of a column in the layout for folders, and false asks for
    // descending order. Folders stay on top either way; having no size of their own, they go by
    // name, and the direction turns that round too: "sub" before "Another" here, the reverse
    // below.
    list.SortByColumn(PTxShListModel::FolderColumn(ListColumn::Size), false);
    QCOMPARE(
        names(list), (QStringList { "sub", "Another", "b.doc", "c.png", "a.txt", "README.TXT" }));
    list.SortByColumn(PTxShListModel::FolderColumn(ListColumn::Size), true);
    QCOMPARE(
        names(list), (QStringList { "Another", "sub", "README.TXT", "a.txt", "c.png", "b.doc" }));
    // Names compare without regard to case, so README.TXT comes after c.png rather than before
    // a.txt.
    list.SortByColumn(PTxShListModel::FolderColumn(ListColumn::Name), true);
    QCOMPARE(
        names(list), (QStringList { "Another", "sub", "a.txt", "b.doc", "c.png", "README.TXT" }));
}

void tst_ShList::sizeAndTypeTexts()
{
    writeFile(m_dir + QStringLiteral("/big.txt"), QByteArray(1234 * 1024, 'x'));
    writeFile(m_dir + QStringLiteral("/odd.zzqx"), "1");
    writeFile(m_dir + QStringLiteral("/noext"), "");
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    // Looks the row up again on every call, so the result does not depend on where sorting has put
    // the file.
    auto cell = [&](const QString& name, ListColumn column) {
        return cellText(list, list.ItemByPath(m_dir + QLatin1Char('/') + name).Position(), column);
    };
    QCOMPARE(cell(QStringLiteral("big.txt"), ListColumn::Size), QStringLiteral("1,234 KB"));
    QCOMPARE(cell(QStringLiteral("a.txt"), ListColumn::Size), QStringLiteral("1 KB"));
    QCOMPARE(cell(QStringLiteral("noext"), ListColumn::Size), QStringLiteral("0 KB"));
    QCOMPARE(cell(QStringLiteral("sub"), ListColumn::Size),
        QString()); // folders get their size from the panel
    QCOMPARE(cell(QStringLiteral("sub"), ListColumn::Type), QStringLiteral("File Folder"));
    // The expected text is taken from the MIME database itself, since its wording depends on the
    // system and the language.
    QCOMPARE(cell(QStringLiteral("a.txt"), ListColumn::Type),
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment());
    // A type the system does not know is named after its extension in capitals; a file without an
    // extension is just "File".
    QCOMPARE(cell(QStringLiteral("odd.zzqx"), ListColumn::Type), QStringLiteral("ZZQX File"));
    QCOMPARE(cell(QStringLiteral("noext"), ListColumn::Type), QStringLiteral("File"));
    // Outside the details view only the name has a cell.
    list.setViewStyle(PTxShList::List);
    QCOMPARE(list.Columns().Count(), 1);
    // Position 1 is past the single column that is left. Asking for it gives an empty text, not an
    // error.
    QCOMPARE(list.GetItemText(list.ItemByPath(m_dir + QStringLiteral("/a.txt")).Position(), 1),
        QString());
}

void tst_ShList::myComputerAndDesktop()
{
    PTxShList list;
    EventLog log;
    log.attach(&list);
    QVERIFY(list.Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    QCOMPARE(log.names, (QStringList { "folder", "started", "done" }));
    // My Computer has no path of its own, so callers have to recognise it by its CSIDL or by the
    // empty PathName.
    QCOMPARE(list.Folder()->PathName(), QString());
    QCOMPARE(list.Folder()->DisplayName(), QStringLiteral("My Computer"));
    QCOMPARE(captions(list), (QStringList { "Name", "Type", "Total Size", "Free Space" }));
    const PTxShListItem root = list.ItemByPath(QStringLiteral("/"));
    QVERIFY(!root.isNull());
    QVERIFY(!cellText(list, root.Position(), ListColumn::Type).isEmpty());
    // The sizes depend on the machine, so just the form is checked: digits with an optional
    // decimal point, then a unit, with no grouping commas.
    QVERIFY(cellText(list, root.Position(), ListColumn::TotalSize)
                .contains(QRegularExpression(QStringLiteral("^[0-9.]+ (bytes|KB|MB|GB|TB|PB)$"))));
    QVERIFY(!cellText(list, root.Position(), ListColumn::FreeSpace).isEmpty());
    // Nothing of /proc or /sys shows as a volume.
    for (int i = 0; i < list.Items().Count(); ++i) {
        QVERIFY(!list.Items().Item(i).PathName().startsWith(QLatin1String("/proc")));
        QVERIFY(!list.Items().Item(i).PathName().startsWith(QLatin1String("/sys")));
    }
    // An empty path is My Computer too.
    QVERIFY(list.Folder()->setPathName(m_dir));
    QVERIFY(list.Folder()->setPathName(QString()));
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlDrives);

    // The desktop: home when there is no desktop folder; its first item is the
    // virtual My Computer with no path, and opening it goes there.
    QVERIFY(list.Folder()->setPathName(QStringLiteral("Desktop")));
    // The bare word "Desktop" is taken as the name of the special folder, although other relative
    // paths are refused by setPathName.
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlDesktop);
    QCOMPARE(list.Folder()->DisplayName(), QStringLiteral("Desktop"));
    QCOMPARE(list.Folder()->PathName(), QDir::cleanPath(QDir::homePath()));
    QVERIFY(list.Folder()->Pidl().isEmpty());
    const PTxShListItem computer = list.Items().Item(0);
    QCOMPARE(computer.DisplayName(), QStringLiteral("My Computer"));
    QCOMPARE(computer.PathName(), QString());
    // Runs the item's default action as an Enter would. The item has no path to open, so the list
    // has to switch by folder kind instead.
    computer.DefaultAction();
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlDrives);
}

void tst_ShList::upOneLevel()
{
    PTxShList list;
    const QString sub = m_dir + QStringLiteral("/sub");
    QVERIFY(list.Folder()->setPathName(sub));
    QVERIFY(list.UpOneLevel());
    QCOMPARE(list.Folder()->PathName(), m_dir);
    // The folder we came from is the selected item.
    QCOMPARE(list.Selected().PathName(), sub);
    QVERIFY(list.Folder()->setPathName(QStringLiteral("/")));
    // Goes up the chain step by step: from the root to My Computer, from there to the desktop, and
    // then no further. The last call returns false and leaves the folder alone.
    QVERIFY(list.UpOneLevel());
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlDrives);
    QVERIFY(list.UpOneLevel());
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlDesktop);
    QVERIFY(!list.UpOneLevel()); // nothing above the desktop
    QCOMPARE(list.Folder()->CSIDL(), PTxShFolder::kCsidlDesktop);
}

void tst_ShList::createNewFolderRaisesItemAdded()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    QList<PTxShListItem> added;
    QObject scope; // the handlers end before the locals they use
    connect(&list, &PTxShList::OnItemAdded, &scope, [&](const PTxShListItem& i) { added << i; });
    const PTxShListItem first = list.CreateNewFolder(false);
    const PTxShListItem second = list.CreateNewFolder(false);
    // Both events have arrived although no event loop ran in between, so CreateNewFolder raises
    // them itself and does not leave that to the watcher.
    QCOMPARE(added.size(), 2);
    QCOMPARE(added.at(0).PathName(), m_dir + QStringLiteral("/New Folder"));
    // The plain name is taken by then, so the second folder gets a number; nothing existing is
    // reused.
    QCOMPARE(added.at(1).PathName(), m_dir + QStringLiteral("/New Folder (2)"));
    QVERIFY(QFileInfo(second.PathName()).isDir());
    QVERIFY(first.IsFolder());
    // The watcher's later look at the folder adds nothing twice.
    QTest::qWait(400);
    QCOMPARE(added.size(), 2);
    // The seven entries from init and the two new folders, each listed once.
    QCOMPARE(list.Items().Count(), 9);
    // No folder can be made in My Computer.
    QVERIFY(list.Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    QVERIFY(list.CreateNewFolder().isNull());
}

void tst_ShList::renameNeverReplaces()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    PTxShListModel* model = list.model();
    // An item is a handle that follows its file: after the successful rename below, this same
    // object reports the new path.
    const PTxShListItem a = list.ItemByPath(m_dir + QStringLiteral("/a.txt"));
    // Onto an existing name: refused, both files kept.
    QVERIFY(!model->setData(model->index(a.Position(), 0), QStringLiteral("b.doc"), Qt::EditRole));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(readFile(m_dir + QStringLiteral("/b.doc")).size(), 3000);
    // A name with a slash would move the file out of the folder, so it is refused like a taken one
    // and a.txt stays where it is.
    QVERIFY(!model->setData(
        model->index(a.Position(), 0), QStringLiteral("../escape.txt"), Qt::EditRole));
    QVERIFY(QFile::exists(m_dir + QStringLiteral("/a.txt")));
    // A free name: renamed on disk, the same item with its new path.
    QVERIFY(model->setData(model->index(a.Position(), 0), QStringLiteral("z.txt"), Qt::EditRole));
    QCOMPARE(a.PathName(), m_dir + QStringLiteral("/z.txt"));
    QVERIFY(QFile::exists(m_dir + QStringLiteral("/z.txt")));
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/a.txt")));
}

// A label edit is of the display form (bytes that are no UTF-8 shown as
// Windows-1252); what it left as it stood keeps its own bytes.
void tst_ShList::renameKeepsTheBytesItDidNotTouch_data()
{
    QTest::addColumn<QString>("edited"); // %s: the name as shown
    QTest::addColumn<QByteArray>("expected"); // empty: refused
    // The literal is broken after the FE on purpose: a hex escape takes in every hex digit that
    // follows, and the "b" of "bytes" is one. Joined up, the escape would be too large for a char.
    const QByteArray bad = "bad\xff\xfe"
                           "bytes.txt";
    QTest::newRow("typed before") << "Z%s"
                                  << "Z" + bad;
    QTest::newRow("extension changed") << "%s.log"
                                       << QByteArray("bad\xff\xfe"
                                                     "bytes.txt.log");
    // The edited text still holds the shown form of the byte FE but no longer that of FF. What
    // remains has to be matched to the right original byte, so FF goes and FE stays.
    QTest::newRow("a shown byte deleted") << "bad\u00fe"
                                             "bytes.txt"
                                          << QByteArray("bad\xfe"
                                                        "bytes.txt");
    // The typed letter is new text and is stored as UTF-8, C3 A9, while its neighbours on both
    // sides keep their single raw bytes.
    QTest::newRow("new text between") << "bad\u00ff\u00e9\u00fe"
                                         "bytes.txt"
                                      << QByteArray("bad\xff\xc3\xa9\xfe"
                                                    "bytes.txt");
    QTest::newRow("whole new name") << "plain.txt" << QByteArray("plain.txt");
    // Is a typed "\u00ff" the byte FF or the letter? Neither is guessed.
    QTest::newRow("look-alike typed") << "\u00ff%s" << QByteArray();
}

void tst_ShList::renameKeepsTheBytesItDidNotTouch()
{
    QFETCH(QString, edited);
    QFETCH(QByteArray, expected);
    const QByteArray folder = QFile::encodeName(m_dir);
    const QByteArray old = "bad\xff\xfe"
                           "bytes.txt";
    // Created through open() with the raw bytes, so the name on disk is exactly this one whatever
    // string conversion is in use. O_EXCL makes the test fail at once should the name exist
    // already.
    const int fd = ::open((folder + '/' + old).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    const PTxShListItem item = list.ItemByPath(m_dir + QLatin1Char('/') + DecodeFileName(old));
    QVERIFY(!item.isNull());
    // Rows without %s are full names and pass through this unchanged; in the others the shown
    // name, not the path form, is filled in, as a label editor would offer it.
    edited.replace(QStringLiteral("%s"), item.DisplayName());
    PTxShListModel* model = list.model();
    const bool renamed = model->setData(model->index(item.Position(), 0), edited, Qt::EditRole);
    struct stat st;
    if (expected.isEmpty()) {
        QVERIFY(!renamed);
        QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
        // lstat returns 0 when the raw name exists, so the refused rename must have left the old
        // file in place. In the successful case below, the old name has to give -1 instead.
        QCOMPARE(::lstat((folder + '/' + old).constData(), &st), 0);
        return;
    }
    QVERIFY(renamed);
    QCOMPARE(::lstat((folder + '/' + expected).constData(), &st), 0);
    QCOMPARE(::lstat((folder + '/' + old).constData(), &st), -1);
    QCOMPARE(EncodeFileName(item.PathName()), folder + '/' + expected);
}

void tst_ShList::renamedRowTakesItsPlace()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    list.setShowHiddenFiles(false);
    list.SortByColumn(PTxShListModel::FolderColumn(ListColumn::Name), true);
    QCOMPARE(
        names(list), (QStringList { "Another", "sub", "a.txt", "b.doc", "c.png", "README.TXT" }));
    QSignalSpy renamed(&list, &PTxShList::OnItemRenamed);
    const PTxShListItem a = list.ItemByPath(m_dir + QStringLiteral("/a.txt"));
    a.setSelected(true);
    QVERIFY(list.model()->setData(
        list.model()->index(a.Position(), 0), QStringLiteral("d.txt"), Qt::EditRole));
    // The renamed row moves from position 2 to position 4, since "d.txt" sorts after "c.png". The
    // item keeps its selection on the way.
    QCOMPARE(
        names(list), (QStringList { "Another", "sub", "b.doc", "c.png", "d.txt", "README.TXT" }));
    QVERIFY(a.Selected());
    QCOMPARE(renamed.count(), 1);
    // The event carries the item first, already under its new name, and then the old path, so a
    // handler can tell what was renamed to what.
    QCOMPARE(renamed.at(0).at(1).toString(), m_dir + QStringLiteral("/a.txt"));
    QCOMPARE(
        renamed.at(0).at(0).value<PTxShListItem>().PathName(), m_dir + QStringLiteral("/d.txt"));
}

void tst_ShList::fileWrittenAfterItShowedIsFollowed()
{
    PTxShList list;
    list.show();
    QVERIFY(list.Folder()->setPathName(m_dir));
    const QString path = m_dir + QStringLiteral("/download.bin");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(QByteArray(1000, 'x')) == 1000);
    // The file stays open for the second write, so the first 1000 bytes must be pushed out of
    // QFile's buffer here, or the list could see an empty file.
    f.flush();
    QTRY_VERIFY_WITH_TIMEOUT(!list.ItemByPath(path).isNull(), 30000);
    const PTxShListItem item = list.ItemByPath(path);
    // 1000 bytes show as 1 KB. After the second write the file holds 3,146,728 bytes, which round
    // up to 3,073 KB, so the two texts are sure to differ.
    const QString small = cellText(list, item.Position(), ListColumn::Size);
    QSignalSpy changed(&list, &PTxShList::OnItemChanged);
    // The download goes on, then sets the listing's time.
    QVERIFY(f.write(QByteArray(3 * 1024 * 1024, 'y')) == 3 * 1024 * 1024);
    f.close();
    // The date lies far in the past, so a change that makes a file look older must be noticed as
    // well as one that makes it newer.
    const QDateTime listed(QDate(2001, 5, 6), QTime(7, 8, 9));
    {
        // A second handle sets the time after the first was closed, so no later write can replace
        // it with the current time.
        QFile touch(path);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(touch.setFileTime(listed, QFileDevice::FileModificationTime));
    }
    // The item is looked up afresh at each try, as its row may change while the list follows the
    // file.
    QTRY_VERIFY_WITH_TIMEOUT(
        cellText(list, list.ItemByPath(path).Position(), ListColumn::Size) != small, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(cellText(list, list.ItemByPath(path).Position(), ListColumn::Modified)
                                 .contains(QStringLiteral("2001")),
        30000);
    // At least one, not an exact number, since how many looks the watcher needs for the two
    // changes depends on timing.
    QVERIFY(changed.count() >= 1);
}

void tst_ShList::enterThatEndsARenameDoesNothingElse()
{
    QStringList opened;
    // The opener belongs to the class and refers to a local variable, so it has to be cleared
    // before this function returns.
    PTxShList::setFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    PTxShList list;
    list.resize(500, 400);
    list.show();
    // The rename editor is found below as the focus widget of the application, which needs an
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(&list));
    QVERIFY(list.Folder()->setPathName(m_dir));
    QStringList keys;
    bool executed = false;
    QObject scope; // the handlers end before the locals they use
    connect(&list, &PTxShList::OnKeyDown, &scope,
        [&](int& code, int) { keys << QString::number(code); });
    connect(&list, &PTxShList::OnItemExecute, &scope, [&](bool&) { executed = true; });
    list.ItemByPath(m_dir + QStringLiteral("/a.txt")).setSelected(true);
    QVERIFY(list.DoCommandForAllSelected(QStringLiteral("rename")));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // The typed text must replace the whole old name, extension included; without this it could be
    // added to a part of it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("file3.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(QFile::exists(m_dir + QStringLiteral("/file3.txt")));
    // Lets anything still queued by the key press arrive first; otherwise the checks that nothing
    // else happened could pass too early.
    QApplication::processEvents();
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/a.txt")));
    // The Enter reached neither the key event nor the item's opening.
    QVERIFY2(!keys.contains(QStringLiteral("13")), qPrintable(keys.join(',')));
    QVERIFY(!executed);
    QVERIFY(opened.isEmpty());
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
    QCOMPARE(list.Folder()->PathName(), m_dir);
    // With the editor closed, Enter opens the item again.
    QTest::keyClick(list.ViewWidget(), Qt::Key_Return);
    QVERIFY(executed);
    PTxShList::setFileOpener(nullptr);
}

void tst_ShList::checkBoxesSurviveRefresh()
{
    PTxShList list;
    list.setCheckBoxes(true);
    QVERIFY(list.Folder()->setPathName(m_dir));
    PTxShListItem a = list.ItemByPath(m_dir + QStringLiteral("/a.txt"));
    QVERIFY(!a.Checked());
    a.setChecked(true);
    QVERIFY(a.Checked());
    QCOMPARE(list.model()->data(list.model()->index(a.Position(), 0), Qt::CheckStateRole).toInt(),
        int(Qt::Checked));
    list.Refresh();
    // Fetched by path again, since Refresh reads the folder anew. b.doc is checked too, to show
    // that the mark comes back on the right item and not on a row in general.
    QVERIFY(list.ItemByPath(m_dir + QStringLiteral("/a.txt")).Checked());
    QVERIFY(!list.ItemByPath(m_dir + QStringLiteral("/b.doc")).Checked());
}

void tst_ShList::itemSearch()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    // Selected in the order c.png, a.txt, so the expected result can tell list order from
    // selection order.
    list.ItemByPath(m_dir + QStringLiteral("/c.png")).setSelected(true);
    list.ItemByPath(m_dir + QStringLiteral("/a.txt")).setSelected(true);
    auto search = list.StartSearch();
    search->setSelectedOnly(true);
    search->setKind(4);
    QStringList found;
    while (search->Next())
        found << search->Current().DisplayName();
    QCOMPARE(found, (QStringList { "a.txt", "c.png" })); // in the list's order
    // Once Next has reported the end, there is no current item any more.
    QVERIFY(search->Current().isNull());
    // A walk over all items that changes the selection still visits every item.
    auto all = list.StartSearch();
    int n = 0;
    // A null item ends the loop. The walk must not be thrown off by the selection it changes:
    // a.txt and c.png end up unselected and the others selected.
    while (PTxShListItem i = all->Next()) {
        i.setSelected(!i.Selected());
        ++n;
    }
    QCOMPARE(n, list.Items().Count());
    QVERIFY(!list.ItemByPath(m_dir + QStringLiteral("/a.txt")).Selected());
    QVERIFY(list.ItemByPath(m_dir + QStringLiteral("/b.doc")).Selected());
}

void tst_ShList::keyDownCanSwallowDelete()
{
    PTxShList list;
    list.show();
    QVERIFY(list.Folder()->setPathName(m_dir));
    list.ItemByPath(m_dir + QStringLiteral("/a.txt")).setSelected(true);
    QList<int> seen;
    bool swallow = true;
    int countInHandler = -1;
    QObject scope; // the handlers end before the locals they use
    // The key comes in by reference, and a handler that sets it to 0 keeps the list's own handling
    // from running. The second value holds the modifier keys, 0 for none.
    connect(&list, &PTxShList::OnKeyDown, &scope, [&](int& key, int shift) {
        seen << key << shift;
        if (swallow)
            key = 0;
    });
    QTest::keyClick(list.ViewWidget(), Qt::Key_Delete);
    // 46 is the number under which Delete arrives. The two checks after it show that the swallowed
    // key asked nothing and removed nothing.
    QCOMPARE(seen, (QList<int> { 46, 0 }));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
    QVERIFY(QFile::exists(m_dir + QStringLiteral("/a.txt")));
    // Let through, the list asks and then moves the file to the trash.
    swallow = false;
    connect(&list, &PTxShList::OnItemDeleted, &scope, [&](const PTxShListItem& item) {
        countInHandler = list.Items().Count();
        QCOMPARE(item.DisplayName(), QStringLiteral("a.txt"));
    });
    // The answer has to be queued before the key press, because the list asks while it handles the
    // key.
    m_prompts->buttonAnswers << QMessageBox::Yes;
    QTest::keyClick(list.ViewWidget(), Qt::Key_Delete);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(countInHandler, 7); // the item is still counted while the event runs
    QCOMPARE(list.Items().Count(), 6);
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/a.txt")));
}

void tst_ShList::dropRaisesEventsAndUsesEffect()
{
    const QString other = m_env->path(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/dropped.txt"), "payload");
    writeFile(other + QStringLiteral("/tool.EXE"), "exe");
    PTxShList list;
    list.resize(400, 300);
    list.show();
    QVERIFY(list.Folder()->setPathName(m_dir));
    // -1 means that the handler did not run. 0 would not do for that, as it is a valid effect.
    int overEffectIn = -1;
    int dropEffectIn = -1;
    int answer = PTxShList::EffectCopy;
    QObject scope; // the handlers end before the locals they use
    connect(&list, &PTxShList::OnOleDragOver, &scope,
        [&](const QMimeData*, int& effect, int, int, float, float, int state) {
            // A leave event is skipped so that it can't overwrite the value recorded while the
            // drag was over the list.
            if (state != PTxShList::DragLeave)
                overEffectIn = effect;
        });
    connect(&list, &PTxShList::OnOleDragDrop, &scope,
        [&](const QMimeData*, int& effect, int, int, float, float) {
            // The effect works both ways: on entry it holds the sum of the effects the source
            // allows, and what the handler writes back is the one that is carried out.
            dropEffectIn = effect;
            effect = answer;
        });
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(other + QStringLiteral("/dropped.txt")) });
    QWidget* viewport = static_cast<QAbstractItemView*>(list.ViewWidget())->viewport();
    const QPointF below(5, viewport->height() - 3); // the background: the listed folder
    // The drag events are built and sent by hand to the view's viewport, which is where a real
    // drag would arrive, so no mouse or second window is needed.
    QDragEnterEvent enter(below.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // Copy, move and link are all allowed by the source and add up to 7. The second drop further
    // down leaves out link and comes in as 3, so link counts 4.
    QCOMPARE(overEffectIn, 7);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(below, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QCOMPARE(dropEffectIn, 7);
    // The handler chose copy: the source stays, the copy is listed.
    QCOMPARE(readFile(m_dir + QStringLiteral("/dropped.txt")), QByteArray("payload"));
    QVERIFY(QFile::exists(other + QStringLiteral("/dropped.txt")));
    QVERIFY(!list.ItemByPath(m_dir + QStringLiteral("/dropped.txt")).isNull());
    // An effect of 0 refuses the drop.
    answer = PTxShList::EffectNone;
    data.setUrls({ QUrl::fromLocalFile(other + QStringLiteral("/tool.EXE")) });
    QDragEnterEvent enter2(
        below.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter2);
    dropEffectIn = -1;
    QDropEvent refused(
        below, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    // The handler did run and was offered copy and move; it was its answer, not the list, that
    // stopped the drop.
    QCOMPARE(dropEffectIn, 3);
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/tool.EXE")));
    QVERIFY(QFile::exists(other + QStringLiteral("/tool.EXE")));
    // With drops off the list refuses a drag unseen: no event, nothing
    // dropped, even where the view's area itself would take it.
    list.setOleDropEnabled(false);
    viewport->setAcceptDrops(true);
    answer = PTxShList::EffectCopy;
    overEffectIn = -1;
    dropEffectIn = -1;
    QDragEnterEvent offEnter(
        below.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &offEnter);
    QDropEvent offDrop(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &offDrop);
    QVERIFY(!offEnter.isAccepted() && !offDrop.isAccepted());
    QCOMPARE(overEffectIn, -1);
    QCOMPARE(dropEffectIn, -1);
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/tool.EXE")));
}

void tst_ShList::watcherReportsNewAndGoneFiles()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    QSignalSpy added(&list, &PTxShList::OnItemAdded);
    QSignalSpy deleted(&list, &PTxShList::OnItemDeleted);
    writeFile(m_dir + QStringLiteral("/fresh.txt"), "new");
    QVERIFY(QFile::remove(m_dir + QStringLiteral("/c.png")));
    // Exactly one event for each change: a file reported twice would let the wait run out.
    QTRY_VERIFY_WITH_TIMEOUT(added.count() == 1 && deleted.count() == 1, 30000);
    QVERIFY(!list.ItemByPath(m_dir + QStringLiteral("/fresh.txt")).isNull());
    QVERIFY(list.ItemByPath(m_dir + QStringLiteral("/c.png")).isNull());
    // The listed folder itself going away sends the list to its parent.
    const QString sub = m_dir + QStringLiteral("/sub");
    QVERIFY(list.Folder()->setPathName(sub));
    QVERIFY(QDir(sub).removeRecursively());
    // Asks for the fallback at once instead of waiting for the watcher. The nearest folder left is
    // the parent, so the list goes there and does not stay empty.
    list.Refresh();
    QCOMPARE(list.Folder()->PathName(), m_dir);
}

// Rows that go in many runs go in one reset of the model: what is left keeps
// its selection and its current item, and each gone item is still reported.
void tst_ShList::scatteredRemovalsKeepTheSelection()
{
    // The names run from f00.txt to f59.txt with two digits, so the order by name is the order by
    // number.
    const QString many = m_env->path(QStringLiteral("many"));
    for (int i = 0; i < 60; ++i)
        writeFile(many + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(many));
    const auto path
        = [&](int i) { return many + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')); };
    list.SetItemsSelected({ list.ItemByPath(path(1)), list.ItemByPath(path(59)) }, true);
    QTreeView* view = list.findChild<QTreeView*>();
    // NoUpdate makes f59 the current item without touching the selection, so the two can be
    // checked apart from each other.
    view->selectionModel()->setCurrentIndex(
        list.model()->index(list.ItemByPath(path(59)).Position(), 0),
        QItemSelectionModel::NoUpdate);
    QSignalSpy deleted(&list, &PTxShList::OnItemDeleted);
    QSignalSpy counts(&list, &PTxShList::CountChanged);
    // Takes 0, 3, 6 and so on up to 57. Neither 1 nor 59 is a multiple of 3, so the two selected
    // files stay.
    for (int i = 0; i < 60; i += 3) // 20 runs of one row
        QVERIFY(QFile::remove(path(i)));
    // Takes in the changes right here, so the numbers below are exact and need no waiting.
    list.FollowChanges();
    QCOMPARE(deleted.count(), 20);
    QCOMPARE(list.Items().Count(), 40);
    QCOMPARE(counts.last().first().toInt(), 40);
    QStringList selected;
    for (int i = 0; i < list.Items().Count(); ++i) {
        if (list.Items().Item(i).Selected())
            selected << list.Items().Item(i).DisplayName();
    }
    QCOMPARE(selected, (QStringList { "f01.txt", "f59.txt" }));
    QCOMPARE(list.CurrentItem().DisplayName(), QStringLiteral("f59.txt"));
}

void tst_ShList::watcherChangesKeepTheSortAndEndWithListingDone()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    list.setShowHiddenFiles(false);
    list.SortByColumn(PTxShListModel::FolderColumn(ListColumn::Size), true);
    QCOMPARE(
        names(list), (QStringList { "Another", "sub", "README.TXT", "a.txt", "c.png", "b.doc" }));
    list.ItemByPath(m_dir + QStringLiteral("/c.png")).setSelected(true);
    QList<int> countsAtDone;
    QObject scope; // the handlers end before the locals they use
    connect(
        &list, &PTxShList::OnListingDone, &scope, [&] { countsAtDone << list.Items().Count(); });
    // The smallest file grows past all, the largest shrinks below all: new
    // copies put in their place, as a copy or a move between panels does.
    const auto replace = [&](const QString& name, const QByteArray& bytes) {
        // The new content is first written beside the listed folder and then renamed over the old
        // file in one step, so the list can't catch a half-written file or see a .part name.
        const QString part = m_dir + QStringLiteral("/../") + name + QStringLiteral(".part");
        writeFile(part, bytes);
        QCOMPARE(::rename(QFile::encodeName(part).constData(),
                     QFile::encodeName(m_dir + QLatin1Char('/') + name).constData()),
            0);
    };
    replace(QStringLiteral("README.TXT"), QByteArray(9000, 'r'));
    replace(QStringLiteral("b.doc"), QByteArray());
    // By size the files now run 0, 10, 500 and 9000 bytes: b.doc has moved from last to first and
    // README.TXT from first to last, both still below the folders.
    QTRY_COMPARE_WITH_TIMEOUT(names(list),
        (QStringList { "Another", "sub", "b.doc", "a.txt", "c.png", "README.TXT" }), 5000);
    QVERIFY(list.ItemByPath(m_dir + QStringLiteral("/c.png")).Selected());
    QVERIFY(!countsAtDone.isEmpty());
    // The two replacements may be taken in by one look or by several, so only the count at the
    // last event is certain.
    QCOMPARE(countsAtDone.last(), 6);
    // A file gone: the listing-done event counts without it.
    countsAtDone.clear();
    QVERIFY(QFile::remove(m_dir + QStringLiteral("/a.txt")));
    // The whole list is compared, not just its last value: one file gone has to bring a single
    // event, and at that point the count must already be 5.
    QTRY_COMPARE_WITH_TIMEOUT(countsAtDone, QList<int> { 5 }, 5000);
}

void tst_ShList::columnsAndCells()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    PTxShColumns& columns = list.Columns();
    QCOMPARE(captions(list), (QStringList { "Name", "Size", "Type", "Modified" }));
    const int type = columns.IndexOf(ListColumn::Type);
    QVERIFY(columns.setWidth(type, 1200));
    // Widths are given in twips but kept in whole pixels: 1200 twips are 80 pixels. The margin
    // allows for one pixel of rounding.
    QVERIFY(qAbs(columns.Width(type) - 1200) < 16); // one pixel is 15 twips at 96 dpi
    // Narrower than the start of its cells, it is shown at that.
    QVERIFY(columns.setWidth(type, 300));
    // 300 twips are only 20 pixels, less than the least width a column is shown at, so the request
    // succeeds but is raised to that width.
    QVERIFY(columns.NarrowestWidth() > 300);
    QVERIFY(qAbs(columns.Width(type) - columns.NarrowestWidth()) < 16);
    // Positions run from 0 to Count() - 1, so the count itself is the first one refused.
    QVERIFY(!columns.setWidth(columns.Count(), 300));
    list.setShowAttribCol(true);
    QCOMPARE(captions(list).last(), QStringLiteral("Attributes"));
    QVERIFY(cellText(list, list.ItemByPath(m_dir + QStringLiteral("/.hidden")).Position(),
        ListColumn::Attributes)
                .contains(QLatin1Char('H')));
    // A narrow Type column of My Computer (where a folder has its Size)
    // leaves a folder's Size column at its own width.
    const float sizeWidth = columns.Width(columns.IndexOf(ListColumn::Size));
    QVERIFY(sizeWidth > 300);
    QVERIFY(list.Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    // Both columns stand at the same position, each in its own layout. Widths therefore have to be
    // remembered by column and not by position, or narrowing one would narrow the other.
    QCOMPARE(columns.IndexOf(ListColumn::Type), PTxShListModel::FolderColumn(ListColumn::Size));
    QVERIFY(columns.setWidth(columns.IndexOf(ListColumn::Type), 300));
    QVERIFY(list.Folder()->setPathName(m_dir));
    QCOMPARE(columns.Width(columns.IndexOf(ListColumn::Size)), sizeWidth);
    // The panel writes folder sizes into the size cells and reads them back.
    const int sub = list.ItemByPath(m_dir + QStringLiteral("/sub")).Position();
    const int size = columns.IndexOf(ListColumn::Size);
    // The text is kept exactly as written, without the blank before "KB" that the list's own sizes
    // have.
    QVERIFY(list.SetItemText(sub, size, QStringLiteral("12,345KB")));
    QCOMPARE(list.GetItemText(sub, size), QStringLiteral("12,345KB"));
    QCOMPARE(list.GetItemText(list.Items().Count(), size), QString());
}

// Where each column stands in each layout, and none in a view without columns.
void tst_ShList::columnsByTheirIds()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    PTxShColumns& columns = list.Columns();
    QCOMPARE(columns.IndexOf(ListColumn::Size), 1);
    QCOMPARE(columns.IndexOf(ListColumn::Type), 2);
    QCOMPARE(columns.IndexOf(ListColumn::Attributes), -1);
    QCOMPARE(columns.IndexOf(ListColumn::TotalSize), -1);
    list.setShowAttribCol(true);
    QCOMPARE(columns.IndexOf(ListColumn::Attributes), 4);
    QCOMPARE(
        columns.Caption(columns.IndexOf(ListColumn::Attributes)), QStringLiteral("Attributes"));
    QVERIFY(list.Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    QCOMPARE(columns.IndexOf(ListColumn::Type), 1);
    QCOMPARE(columns.IndexOf(ListColumn::FreeSpace), 3);
    QCOMPARE(columns.IndexOf(ListColumn::Size), -1);
    QCOMPARE(columns.IndexOf(ListColumn::Attributes), -1);
    list.setViewStyle(PTxShList::List);
    QCOMPARE(columns.IndexOf(ListColumn::Name), 0);
    QCOMPARE(columns.IndexOf(ListColumn::Type), -1);
}

void tst_ShList::columnsFitAndKeepTheirWidths()
{
    PTxShList list;
    list.resize(520, 300);
    list.show();
    QVERIFY(list.Folder()->setPathName(m_dir));
    auto* view = list.findChild<QTreeView*>();
    QVERIFY(view);
    QHeaderView* header = view->header();
    const auto section = [&](ListColumn id) { return list.Columns().IndexOf(id); };
    // Compares the section with the bare text of each cell, without the margins a cell adds, so
    // this is a lower limit for a column that shows its content whole.
    const auto fitsCells = [&](ListColumn id) {
        const QFontMetrics fm(view->font());
        for (int i = 0; i < list.Items().Count(); ++i) {
            if (header->sectionSize(section(id)) < fm.horizontalAdvance(cellText(list, i, id)))
                return false;
        }
        return true;
    };
    QVERIFY(fitsCells(ListColumn::Modified));
    // A shrunk Type column stays shrunk when the attributes come in, and the
    // new column stands in view.
    QVERIFY(list.Columns().setWidth(section(ListColumn::Type), 300));
    const int typeWidth = header->sectionSize(section(ListColumn::Type));
    const int sizeWidth = header->sectionSize(section(ListColumn::Size));
    list.setShowAttribCol(true);
    const int attributes = section(ListColumn::Attributes);
    QVERIFY(attributes > 0);
    // The header of the view and the column object must agree on the number after each change of
    // layout.
    QCOMPARE(header->count(), list.Columns().Count());
    QCOMPARE(header->sectionSize(section(ListColumn::Type)), typeWidth);
    QCOMPARE(header->sectionSize(section(ListColumn::Size)), sizeWidth);
    QVERIFY(fitsCells(ListColumn::Attributes));
    // The right edge of the new column must lie within the viewport, so the other columns make
    // room and no sideways scrolling is needed to see it.
    QVERIFY(header->sectionPosition(attributes) + header->sectionSize(attributes)
        <= view->viewport()->width());
    // Gone and back: the columns keep their widths.
    list.setShowAttribCol(false);
    QCOMPARE(section(ListColumn::Attributes), -1);
    QCOMPARE(header->count(), list.Columns().Count());
    QCOMPARE(header->sectionSize(section(ListColumn::Type)), typeWidth);

    // A larger font widens the columns the list sized; the Type width that
    // was set stays, at the start of its cells in the new font.
    QFont big = list.font();
    big.setPointSizeF(14);
    list.setFont(big);
    QVERIFY(fitsCells(ListColumn::Size));
    QVERIFY(fitsCells(ListColumn::Modified));
    // The least width follows the font, so a column held at that width has to grow with it,
    // although the width that was set is the same as before.
    QVERIFY(header->sectionSize(section(ListColumn::Type)) > typeWidth);
    QVERIFY(qAbs(list.Columns().Width(section(ListColumn::Type)) - list.Columns().NarrowestWidth())
        < 16);
}

// The folders are given by bare name, because the paths are known only after init has run for the
// row; the test body creates and resolves them.
void tst_ShList::columnsFitInEveryFolder_data()
{
    QTest::addColumn<QString>("first"); // "drives" or a folder below the test's own
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("pointSize"); // 0: the list's own font
    QTest::addColumn<bool>("attributes");
    QTest::addColumn<int>("width");
    QTest::newRow("larger sizes in the next folder") << "small"
                                                     << "large" << 0 << false << 640;
    // The drives' second column is Type, narrowed as the Type option does;
    // the folder's Type column keeps that width, its Size column fits.
    QTest::newRow("an empty folder after the drives") << "drives"
                                                      << "empty" << 0 << false << 640;
    QTest::newRow("the attributes at 14 points") << "small"
                                                 << "large" << 14 << true << 900;
}

void tst_ShList::columnsFitInEveryFolder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, pointSize);
    QFETCH(bool, attributes);
    QFETCH(int, width);
    const QString small = m_env->path(QStringLiteral("small"));
    const QString large = m_env->path(QStringLiteral("large"));
    QVERIFY(QDir().mkpath(small) && QDir().mkpath(large));
    QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("empty"))));
    writeFile(small + QStringLiteral("/a.txt"), QByteArray(10, 'a'));
    // 105,000,000 bytes, "102,540 KB", held sparse; and a longer type.
    QFile big(large + QStringLiteral("/big.iso"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(105'000'000));
    big.close();
    writeFile(large + QStringLiteral("/notes.markdown"), QByteArray(4'753'000, 'n'));

    PTxShList list;
    sizeList(list, width, pointSize);
    // Options and font come before the first navigation, so the widths are worked out for the
    // final set of columns.
    list.setShowAttribCol(attributes);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    if (first == QLatin1String("drives")) {
        QVERIFY(list.Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
        // 300 twips are less than the least width, so this leaves Type as narrow as the list
        // allows and marks it as set by the caller.
        QVERIFY(list.Columns().setWidth(list.Columns().IndexOf(ListColumn::Type), 300));
    } else {
        QVERIFY(list.Folder()->setPathName(m_env->path(first)));
    }
    QVERIFY(list.Folder()->setPathName(m_env->path(second)));
    QAbstractItemView* view = list.findChild<QTreeView*>();
    QHeaderView* header = list.findChild<QTreeView*>()->header();
    QCOMPARE(list.Columns().IndexOf(ListColumn::Attributes) >= 0, attributes);
    QCOMPARE(header->count(), list.Columns().Count());
    // Each column but the name shows its caption and its cells whole.
    for (int c = 0; c < header->count(); ++c) {
        // Two columns are left out: the name, which gives up room and may be cut, and in the
        // drives row Type, which keeps the narrow width set for it above.
        if (c == list.Columns().IndexOf(ListColumn::Name)
            || (first == QLatin1String("drives") && c == list.Columns().IndexOf(ListColumn::Type)))
            continue;
        // The cells and the caption each have a width they need, and the larger one counts. In the
        // empty folder no cell asks for anything, so the caption decides.
        const int needed = std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c));
        QVERIFY2(header->sectionSize(c) >= needed,
            qPrintable(QStringLiteral("%1: %2 < %3")
                           .arg(list.Columns().Caption(c))
                           .arg(header->sectionSize(c))
                           .arg(needed)));
    }
    // And all of them stand in view, the name giving up room for them.
    const int last = header->count() - 1;
    QVERIFY2(header->sectionPosition(last) + header->sectionSize(last) <= view->viewport()->width(),
        qPrintable(QString::number(header->sectionPosition(last) + header->sectionSize(last))));
    // Giving up room has a limit: about twelve average characters of the name must remain.
    QVERIFY(header->sectionSize(list.Columns().IndexOf(ListColumn::Name))
        >= 12 * view->fontMetrics().averageCharWidth());
}

void tst_ShList::narrowPanelShowsTheStartOfEveryColumn_data()
{
    QTest::addColumn<int>("pointSize"); // 0: the list's own font
    QTest::addColumn<int>("width");
    // A panel of the first window, side by side with the other.
    QTest::newRow("first window") << 0 << 420;
    QTest::newRow("8 points") << 8 << 420;
    QTest::newRow("14 points") << 14 << 560;
}

// The Type column narrowed as the panels side by side narrow it, and folder
// sizes written into the Size column afterwards: every column shows at least
// the start of each cell, Size and Modified their cells whole, all in view.
void tst_ShList::narrowPanelShowsTheStartOfEveryColumn()
{
    QFETCH(int, pointSize);
    QFETCH(int, width);
    PTxShList list;
    sizeList(list, width, pointSize);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.Folder()->setPathName(m_dir));
    PTxShColumns& columns = list.Columns();
    QVERIFY(columns.setWidth(columns.IndexOf(ListColumn::Type), 300));
    const int size = columns.IndexOf(ListColumn::Size);
    for (const char* name : { "sub", "Another" }) {
        const int row = list.ItemByPath(m_dir + QLatin1Char('/') + QLatin1String(name)).Position();
        // Much longer than the sizes the list worked out itself, so the Size column has to widen
        // after the listing is done.
        QVERIFY(list.SetItemText(row, size, QStringLiteral("5,873,421KB")));
    }
    QAbstractItemView* view = list.findChild<QTreeView*>();
    QHeaderView* header = list.findChild<QTreeView*>()->header();
    // Waited for, since the new width may be applied a little after the text was written.
    QTRY_VERIFY(header->sectionSize(size) >= view->sizeHintForColumn(size));
    const int modified = columns.IndexOf(ListColumn::Modified);
    QVERIFY(header->sectionSize(modified) >= view->sizeHintForColumn(modified));
    const QFontMetrics fm(view->font());
    // The space Qt's item delegate leaves beside a text: the focus frame margin and one pixel
    // more, on both sides.
    const int margin
        = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int type = columns.IndexOf(ListColumn::Type);
    for (int i = 0; i < list.Items().Count(); ++i) {
        const QString text = cellText(list, i, ListColumn::Type);
        // Works out the text the cell would paint at this width. It must keep at least five
        // characters, the ellipsis counted, or all of a shorter one: "File" needs just its four.
        const QString shown
            = fm.elidedText(text, Qt::ElideRight, header->sectionSize(type) - margin);
        QVERIFY2(shown.size() >= std::min<qsizetype>(text.size(), 5), qPrintable(shown));
    }
    const int last = header->count() - 1;
    QVERIFY(header->sectionPosition(last) + header->sectionSize(last) <= view->viewport()->width());
    QVERIFY(header->sectionSize(columns.IndexOf(ListColumn::Name))
        >= 12 * view->fontMetrics().averageCharWidth());
}

void tst_ShList::nameTakesBackItsRoom()
{
    // A list first shown narrow (a window still being laid out) and then
    // widened gives its name column back the room it gave up.
    writeFile(m_dir + QStringLiteral("/notes.markdown"), QByteArray(4'753'000, 'n'));
    PTxShList list;
    list.resize(260, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.Folder()->setPathName(m_dir));
    QTreeView* view = list.findChild<QTreeView*>();
    QHeaderView* header = view->header();
    const int name = list.Columns().IndexOf(ListColumn::Name);
    const int narrow = header->sectionSize(name);
    QVERIFY(narrow < 260);
    list.resize(1200, 300);
    // The name returns to its full width, the larger of 260 pixels and thirty average characters,
    // and does not spread over all the free space of a list 1200 pixels wide.
    QTRY_COMPARE(
        header->sectionSize(name), std::max(260, 30 * view->fontMetrics().averageCharWidth()));
    // Narrow again, and it gives up room again.
    list.resize(300, 300);
    QTRY_VERIFY(header->sectionSize(name) < 260);
}

void tst_ShList::draggedColumnKeepsItsWidth()
{
    PTxShList list;
    list.resize(640, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.Folder()->setPathName(m_dir));
    QHeaderView* header = list.findChild<QTreeView*>()->header();
    const int size = list.Columns().IndexOf(ListColumn::Size);
    const int before = header->sectionSize(size);
    // The Size column's right edge, dragged 60 pixels to the right.
    const QPoint edge(header->sectionViewportPosition(size) + before - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(30, 0));
    QTest::mouseMove(header->viewport(), edge + QPoint(60, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(60, 0));
    QCOMPARE(header->sectionSize(size), before + 60);
    // In the next folder, and back, it stays as dragged; the others fit again.
    QVERIFY(list.Folder()->setPathName(m_dir + QStringLiteral("/sub")));
    // sub is empty, so no cell asks for this width: it can only come from the drag, which
    // overrules the automatic fit.
    QCOMPARE(header->sectionSize(size), before + 60);
    QVERIFY(list.Folder()->setPathName(m_dir));
    QCOMPARE(header->sectionSize(size), before + 60);
}

void tst_ShList::listViewShowsWholeNames()
{
    const QString name = QStringLiteral("renamed file with a long name of fifty chars.txt");
    writeFile(m_dir + QLatin1Char('/') + name, "x");
    PTxShList list;
    list.resize(700, 300);
    list.show();
    list.setViewStyle(PTxShList::List);
    QVERIFY(list.Folder()->setPathName(m_dir));
    auto* view = qobject_cast<QAbstractItemView*>(list.ViewWidget());
    QVERIFY(view);
    const int row = list.ItemByPath(m_dir + QLatin1Char('/') + name).Position();
    QVERIFY(row >= 0);
    // The rows are laid out by events still waiting, and until they have run the rectangle read
    // below would not be the final one.
    QCoreApplication::processEvents();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY2(rect.width() >= QFontMetrics(view->font()).horizontalAdvance(name),
        qPrintable(QString::number(rect.width())));
}

void tst_ShList::doubleClicks()
{
    QStringList opened;
    // Refers to a local and applies to all lists, so it must be taken out again at the end of this
    // test.
    PTxShList::setFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    PTxShList list;
    list.resize(500, 400);
    list.show();
    QVERIFY(list.Folder()->setPathName(m_dir));
    auto* view = static_cast<QAbstractItemView*>(list.ViewWidget());
    int executes = 0, dbl = 0;
    // Decides what the handler reports back: true means it dealt with the item itself, false
    // leaves the opening to the list.
    bool handle = true;
    bool selectedAtDbl = false;
    QObject scope; // the handlers end before the locals they use
    connect(&list, &PTxShList::OnItemExecute, &scope, [&](bool& handled) {
        ++executes;
        handled = handle;
    });
    connect(&list, &PTxShList::OnDblClick, &scope, [&] {
        ++dbl;
        selectedAtDbl = !list.Selected().isNull();
    });
    // Works out the middle of the row at the moment of the call, since the rows differ from folder
    // to folder.
    auto at = [&](const QString& name) {
        return view
            ->visualRect(
                list.model()->index(list.ItemByPath(m_dir + QLatin1Char('/') + name).Position(), 0))
            .center();
    };
    QApplication::processEvents(); // lays the rows out
    // What a window delivers for a double click: press, release, double click, release.
    auto dblClick = [&](const QPoint& pos) {
        QWidget* vp = view->viewport();
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, pos);
        // This event has the same name as the counter outside and hides it within the lambda; the
        // counter itself is raised only by the OnDblClick handler.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, vp->mapToGlobal(pos), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &dbl);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, pos);
    };
    // A file goes to the handler; handled, the list does nothing more.
    dblClick(at(QStringLiteral("a.txt")));
    QCOMPARE(executes, 1);
    QCOMPARE(dbl, 1);
    // The first press selects the item, so a handler of the double click can already rely on
    // Selected().
    QVERIFY(selectedAtDbl);
    QVERIFY(opened.isEmpty());
    // Not handled: the list opens it.
    handle = false;
    dblClick(at(QStringLiteral("a.txt")));
    QCOMPARE(opened, QStringList { m_dir + QStringLiteral("/a.txt") });
    // A folder opens in the list without asking the handler.
    dblClick(at(QStringLiteral("sub")));
    // Still 2, from the two double clicks on a.txt, while the double-click event itself is raised
    // for folders too.
    QCOMPARE(executes, 2);
    QCOMPARE(list.Folder()->PathName(), m_dir + QStringLiteral("/sub"));
    // The background: the double-click event with nothing selected.
    QVERIFY(list.Folder()->setPathName(m_dir));
    list.ItemByPath(m_dir + QStringLiteral("/a.txt")).setSelected(true);
    dblClick(QPoint(5, view->viewport()->height() - 3));
    // Two on the file, one on the folder and one on the background.
    QCOMPARE(dbl, 4);
    QVERIFY(!selectedAtDbl);
    QVERIFY(list.CurrentItem().isNull());
    QCOMPARE(executes, 2);
    PTxShList::setFileOpener(nullptr);
}

void tst_ShList::thumbnails()
{
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(m_dir + QStringLiteral("/pic.png")));
    // Begins like a PNG but can't be decoded, so it must keep an ordinary icon and not get an
    // empty thumbnail.
    writeFile(m_dir + QStringLiteral("/notapic.txt"), "\x89PNG not really");
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_dir));
    list.setViewStyle(PTxShList::Thumbnails);
    auto icon = [&](const QString& name) {
        const int row = list.ItemByPath(m_dir + QLatin1Char('/') + name).Position();
        return list.model()->data(list.model()->index(row, 0), Qt::DecorationRole).value<QIcon>();
    };
    // Scaled into 96 pixels with its shape kept.
    QCOMPARE(icon(QStringLiteral("pic.png")).availableSizes(), QList<QSize> { QSize(96, 48) });
    QVERIFY(!icon(QStringLiteral("notapic.txt")).availableSizes().contains(QSize(96, 48)));
    list.setViewStyle(PTxShList::Details);
    // The same file goes back to a normal icon, so a thumbnail must not be kept for views that
    // don't show them.
    QVERIFY(!icon(QStringLiteral("pic.png")).availableSizes().contains(QSize(96, 48)));
}

void tst_ShList::mouseButtonsAndSelection()
{
    PTxShList list;
    list.setOptions(
        list.options() & ~PTxShList::Options(PTxShList::ContextMenus)); // no menu to block on
    list.resize(500, 400);
    list.show();
    QVERIFY(list.Folder()->setPathName(m_dir));
    QApplication::processEvents();
    auto* view = static_cast<QAbstractItemView*>(list.ViewWidget());
    QWidget* vp = view->viewport();
    QList<int> downs, ups;
    bool selectedAtUp = true;
    QList<QString> changed;
    QObject scope; // the handlers end before the locals they use
    connect(&list, &PTxShList::OnMouseDown, &scope, [&](int b, int, float, float) { downs << b; });
    connect(&list, &PTxShList::OnMouseUp, &scope, [&](int b, int, float, float) {
        ups << b;
        selectedAtUp = !list.Selected().isNull();
    });
    // Raised once per item whose state changed. The sign tells which way, so an unexpected loss of
    // the first selection would show up as "-a.txt".
    connect(&list, &PTxShList::OnSelectionChanged, &scope, [&](const PTxShListItem& i) {
        changed << (i.Selected() ? QStringLiteral("+") : QStringLiteral("-")) + i.DisplayName();
    });
    const QPoint a
        = view->visualRect(list.model()->index(
                               list.ItemByPath(m_dir + QStringLiteral("/a.txt")).Position(), 0))
              .center();
    const QPoint b
        = view->visualRect(list.model()->index(
                               list.ItemByPath(m_dir + QStringLiteral("/b.doc")).Position(), 0))
              .center();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, b);
    QCOMPARE(changed, (QList<QString> { "+a.txt", "+b.doc" }));
    // With several items selected, Selected() gives the current one, which is the item clicked
    // last.
    QCOMPARE(list.Selected().DisplayName(), QStringLiteral("b.doc")); // the current one
    // A right click on an item keeps a selection that holds it.
    QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, a);
    QVERIFY(selectedAtUp);
    QVERIFY(list.ItemByPath(m_dir + QStringLiteral("/b.doc")).Selected());
    // A right click on the background leaves nothing selected when the mouse-up
    // handler runs: the panel shows its own menu then.
    QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, QPoint(5, vp->height() - 3));
    // Four clicks in all: left on a.txt, Ctrl and left on b.doc, right on a.txt, right on the
    // background. Left arrives as 1 and right as 2, and each press has its release.
    QCOMPARE(downs, (QList<int> { 1, 1, 2, 2 }));
    QCOMPARE(ups, (QList<int> { 1, 1, 2, 2 }));
    QVERIFY(!selectedAtUp);
}

void tst_ShList::defaultKeys()
{
    PTxShList list;
    list.show();
    QVERIFY(list.Folder()->setPathName(m_dir + QStringLiteral("/sub")));
    QWidget* view = list.ViewWidget();
    // Backspace goes up.
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(list.Folder()->PathName(), m_dir);
    // Ctrl+C puts the selection on the clipboard; Ctrl+V pastes it (a copy here).
    list.ItemByPath(m_dir + QStringLiteral("/sub")).setSelected(false); // selected by the way up
    list.ItemByPath(m_dir + QStringLiteral("/a.txt")).setSelected(true);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Exactly one path: the sub folder was unselected before, or it would have been copied along.
    QCOMPARE(ShellVerbs::ClipboardFiles(nullptr), QStringList { m_dir + QStringLiteral("/a.txt") });
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    // The folder already holds a.txt, the very file being pasted, so the copy gets a free name and
    // the original is not overwritten.
    QVERIFY(QFile::exists(m_dir + QStringLiteral("/a (copy).txt")));
    // F5 reads the folder again; Enter on a folder opens it.
    writeFile(m_dir + QStringLiteral("/late.txt"), "l");
    QSignalSpy done(&list, &PTxShList::OnListingDone);
    QTest::keyClick(view, Qt::Key_F5);
    QCOMPARE(done.count(), 1);
    QVERIFY(!list.ItemByPath(m_dir + QStringLiteral("/late.txt")).isNull());
    // Unselected so that the Enter below is meant for the folder alone.
    list.ItemByPath(m_dir + QStringLiteral("/a.txt")).setSelected(false);
    const PTxShListItem sub = list.ItemByPath(m_dir + QStringLiteral("/sub"));
    sub.setSelected(true);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(list.Folder()->PathName(), m_dir + QStringLiteral("/sub"));
    // Without the default handling the keys are left alone.
    list.setDefaultKeyHandling(false);
    // With default handling on, this key would have gone up to m_dir, as it did at the start of
    // the test.
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(list.Folder()->PathName(), m_dir + QStringLiteral("/sub"));
}

QTEST_MAIN(tst_ShList)
#include "tst_shlist.moc"
