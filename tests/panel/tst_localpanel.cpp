// Local panels in a real main window, on temp folder trees.
#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolBar>

#include "panel/FolderHistory.h"
#include "panel/PanelLayout.h"
#include "panel/PanelTexts.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/Twips.h"
#include "platform/timer/CIntervalTimer.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Drives the file panels of one main window that is really shown, built once before the tests and
// shared by them. The tests change folders, selection, focus and options, then compare labels,
// menus, stored settings, the clipboard and the files on disk with what they expect. Many call a
// panel's event handlers directly or emit the list's signals; real mouse and key events are sent
// where the way to the handler matters too. Window and temp tree carry over from one test to the
// next, so a test shows the folder it needs first and puts back options and files that later ones
// rely on.
TestEnvironment* gEnv = nullptr;

// Before QApplication exists: everything the program reads lives in the temp dir.
void prepareEnvironment()
{
    gEnv = new TestEnvironment;
    QDir(gEnv->homeFolder()).mkpath("Desktop");
}
// Runs during static initialisation, before main. The pointer above starts from a constant, so no
// later static initialiser can wipe the value set here.
Q_CONSTRUCTOR_FUNCTION(prepareEnvironment)

void touch(const QString& path)
{
    QFile f(path);
    // On failure QVERIFY returns from this helper and not from the test: the failure is recorded,
    // but the caller goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Names come from the path and are sorted, so the result does not depend on the list's own sort
// order. Lists compared with it must be written in sorted order too.
QStringList selectedNames(PTxShList* list)
{
    QStringList names;
    for (int i = 0; i < list->Items().Count(); ++i) {
        const PTxShListItem it = list->Items().Item(i);
        if (it.Selected())
            names << QFileInfo(it.PathName()).fileName();
    }
    names.sort();
    return names;
}

// Sets the state of each item both ways, so an empty name list clears the selection. A name that
// is not listed is passed over silently.
void selectOnly(PTxShList* list, const QStringList& names)
{
    for (int i = 0; i < list->Items().Count(); ++i) {
        PTxShListItem it = list->Items().Item(i);
        it.setSelected(names.contains(QFileInfo(it.PathName()).fileName()));
    }
}

// A button is found by its object name or by its "Key" property; null when neither matches.
QAction* toolbarButton(const QString& key)
{
    for (QAction* a : gMainForm->tbToolbar[0]->actions())
        if (a->objectName() == key || a->property("Key").toString() == key)
            return a;
    return nullptr;
}

} // namespace

// QtTest runs the slots in the order declared here, all on the same window. Several tests count
// the exact contents of "del" and "sel", so a file added there has to be removed again.
class tst_LocalPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void folderChanged_data();
    void folderChanged();
    void historyInWindow();
    void layoutFollowsPanelSize();
    void copyAndMoveToOtherPanel_data();
    void copyAndMoveToOtherPanel();
    void itemDeleted_data();
    void itemDeleted();
    void selectionCommands_data();
    void selectionCommands();
    void typeColumn_data();
    void typeColumn();
    void closeDuringListing();
    void keys_data();
    void keys();
    void backgroundContextMenu();
    void deactivationParksHiddenPanels();
    void dragStartClearsTransfers();
    void executeFolderStaysInList();
    void ftpActivationSwitchesMenus();
    void activationNeedsFocus();
    void headerLabels();
    void selectionToViewer();
    void viewerSplitterDrag();
    void ftpSplitterSaved();
    void screenshot();
    void listViewScreenshot();

private:
    // The panel whose tab is selected on that side. The answer changes when another tab is
    // selected or a panel is created there, so tests that do this keep the pointer they began
    // with.
    fPanel* panel(int side) const;
    void show(fPanel* p, const QString& path);
    QString root() const { return m_root->path(); }

    // The tree goes with the test object, after cleanupTestCase has already taken down the window
    // that shows it.
    std::unique_ptr<QTemporaryDir> m_root;
    QPointer<fCorvane> m_main;
    // Not owned: Prompts holds the object, and the pointer is good until Prompts::set(nullptr).
    RecordingPrompts* m_prompts = nullptr;
};

fPanel* tst_LocalPanel::panel(int side) const
{
    return fCorvane::PanelOfKey(m_main->ts[side]->SelectedKey());
}

// Expects the folder change to be handled before setPathName returns, since the panel's path is
// compared straight away.
void tst_LocalPanel::show(fPanel* p, const QString& path)
{
    QVERIFY(p->PTxShList1->Folder()->setPathName(path));
    QCOMPARE(p->sFolderPath, path);
}

void tst_LocalPanel::initTestCase()
{
    auto prompts = std::make_unique<RecordingPrompts>();
    // The raw pointer must be taken before the move, which leaves the unique_ptr empty.
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    // Files opened through the list end in this stub, which reports success and starts no program.
    PTxShList::setFileOpener([](const QString&) { return true; });
    QGuiApplication::clipboard()->clear();

    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    for (const char* d : { "left", "right", "sel/folder1", "sel/folder2", "del" })
        QVERIFY(QDir(root()).mkpath(d));
    for (const char* f : { "sel/a.txt", "sel/b.txt", "sel/c.png", "sel/d.png", "del/1.txt",
             "del/2.txt", "del/3.txt" })
        touch(root() + '/' + f);
    // Stored before the window is constructed, so that a start that reads these values finds
    // folders inside the temp tree.
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders1",
        root() + "/left", false);
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders2",
        root() + "/right", false);

    m_main = new fCorvane;
    m_main->resize(1000, 700);
    m_main->move(0, 0);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QVERIFY(gPanelCount >= 2);
    QVERIFY(panel(0) && panel(1));
}

void tst_LocalPanel::cleanupTestCase()
{
    if (m_main)
        m_main->close();
    // close() may or may not have destroyed the window by now. The QPointer is null in the first
    // case, where delete does nothing, and still valid in the second.
    delete m_main.data();
    Prompts::set(nullptr);
    delete gEnv;
    gEnv = nullptr;
}

void tst_LocalPanel::init()
{
    // Questions recorded and answers left over from the test before must not count in the next
    // one.
    m_prompts->asked.clear();
    m_prompts->buttonAnswers.clear();
    // Folder sizes are off unless a test turns them on, even when the test before stopped halfway
    // with them on.
    gDirSizeRead = false;
}

void tst_LocalPanel::folderChanged_data()
{
    QTest::addColumn<int>("kind"); // 0 a folder, 1 My Computer, 2 the desktop
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("pathBox");
    QTest::addColumn<bool>("mruArmed");
    QTest::addColumn<QString>("remembered");

    QTest::newRow("folder") << 0 << "<sel>"
                            << "sel"
                            << "<sel>" << true << "<sel>";
    // My Computer has no path: the path box and the remembered folder are empty, and the MRU timer
    // is not armed.
    QTest::newRow("My Computer") << 1 << "My Computer"
                                 << "My Computer"
                                 << "" << false << "";
    // The desktop has a path, which the path box shows, but it is remembered by the word Desktop
    // and does not arm the MRU timer.
    QTest::newRow("Desktop") << 2 << "Desktop"
                             << "Desktop"
                             << "<desktop>" << false << "Desktop";
}

void tst_LocalPanel::folderChanged()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, tab);
    QFETCH(QString, pathBox);
    QFETCH(bool, mruArmed);
    QFETCH(QString, remembered);
    const QString sel = root() + "/sel";
    const QString desktop = PTxShFolder::DesktopPath();
    // The markers are filled in for these three values. The tab text needs none, because it is the
    // short name: for <sel> the title is the whole path and the tab just "sel".
    for (QString* s : { &title, &pathBox, &remembered }) {
        s->replace("<sel>", sel);
        s->replace("<desktop>", desktop);
    }

    fPanel* p = panel(0);
    m_main->activatePanel(p);
    m_main->mnuConfigureFullPathTabBar->setChecked(false);
    // Start from another folder so that the display name changes.
    show(p, root() + "/left");
    if (kind == 0)
        QVERIFY(p->PTxShList1->Folder()->setPathName(sel));
    else if (kind == 1)
        QVERIFY(p->PTxShList1->Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    else
        QVERIFY(p->PTxShList1->Folder()->setCSIDL(PTxShFolder::kCsidlDesktop));

    QCOMPARE(p->lblHdr[0]->text(), title);
    // A panel's tab is keyed by the panel's Tag with a 't' appended.
    TabStrip* ts = m_main->ts[p->FMts()];
    QCOMPARE(ts->Caption(ts->PositionOfKey(p->Tag() + 't')), tab);
    QCOMPARE(m_main->windowTitle(), title);
    QCOMPARE(m_main->cboPath->currentText(), pathBox);
    QCOMPARE(p->tmrMRU->Interval() > 0, mruArmed);
    // The expected text comes from the same function the program has for it, so this checks which
    // path was passed on, not the wording. My Computer passes an empty one.
    QCOMPARE(m_main->mnuFileLastFolderVisited->text(),
        LastFolderCaption(kind == 0 ? sel
                : kind == 2         ? desktop
                                    : QString()));
    // The value's name ends in the number of open panels: with two it is
    // mnuConfigureRememberFolders2. The default "-" tells a missing value from a stored empty
    // string, which is what the My Computer row expects.
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey,
                 "mnuConfigureRememberFolders" + QString::number(gPanelCount), "-", false)
                 .toString(),
        remembered);
    // The history's current entry is the shown folder.
    QCOMPARE(p->vHistory.entry(p->vHistory.index()).path, p->sFolderPath);
    QCOMPARE(p->vHistory.entry(p->vHistory.index()).name, p->FolderDisplayName());

    // With Full Path Tab Bar the tab shows the title.
    m_main->mnuConfigureFullPathTabBar->setChecked(true);
    // The handler is run by hand to build the caption again under the new option without leaving
    // the folder.
    p->PTxShList1_OnFolderChanged();
    QCOMPARE(ts->Caption(ts->PositionOfKey(p->Tag() + 't')), title);
    m_main->mnuConfigureFullPathTabBar->setChecked(false);
}

void tst_LocalPanel::historyInWindow()
{
    fPanel* p = panel(0);
    m_main->activatePanel(p);
    QVERIFY(p->bActive());
    QDir(root()).mkpath("h/A");
    QDir(root()).mkpath("h/B");
    QDir(root()).mkpath("h/C");
    // Leaves A, B and C as the newest history entries, with C the current one.
    for (const char* d : { "h/A", "h/B", "h/C" })
        show(p, root() + '/' + d);
    // The toolbar's history buttons, keyed like the main window keys them.
    for (const char* key : { "GOBACK", "GOFORWARD" })
        if (!toolbarButton(key))
            m_main->tbToolbar[0]->addAction(key)->setObjectName(key);
    QAction* back = toolbarButton("GOBACK");
    QAction* fwd = toolbarButton("GOFORWARD");
    // The buttons may have been added only now, after the folders were shown. Leaving the panel
    // and coming back makes its activation set their enabled state.
    m_main->activatePanel(panel(1));
    m_main->activatePanel(p);
    QVERIFY(p->bActive());
    QVERIFY(back->isEnabled());
    QVERIFY(!fwd->isEnabled());
    const int last = p->vHistory.last();

    // With B gone from disk, going back from C has to pass over it: A, B, C becomes A, C, the
    // current entry is A, and the last index falls by one.
    QVERIFY(QDir(root() + "/h/B").removeRecursively());
    p->GoBack();
    QCOMPARE(p->sFolderPath, root() + "/h/A");
    QCOMPARE(p->vHistory.last(), last - 1); // B is gone, nothing was added
    QVERIFY(fwd->isEnabled());
    // The tip names the entry next in line, so C shows that B no longer stands between the two.
    QCOMPARE(p->GoForwardToolTip(), QString("C"));

    p->GoForward();
    QCOMPARE(p->sFolderPath, root() + "/h/C");
    QVERIFY(!fwd->isEnabled());
    QCOMPARE(p->GoBackToolTip(), QString("A"));

    // Up one level; a double click on the background does the same.
    p->GoUp();
    QCOMPARE(p->sFolderPath, root() + "/h");
    // The handler tells an item from the background by the selection: with A selected the folder
    // stays, with nothing selected it goes up from "h" to the root.
    selectOnly(p->PTxShList1, { "A" });
    p->PTxShList1_OnDblClick(); // on an item: not a background click
    QCOMPARE(p->sFolderPath, root() + "/h");
    selectOnly(p->PTxShList1, {});
    p->PTxShList1_OnDblClick();
    QCOMPARE(p->sFolderPath, root());
}

void tst_LocalPanel::layoutFollowsPanelSize()
{
    fPanel* p = panel(0);
    p->Form_Resize();
    PanelLayoutState s;
    // The expected numbers come from the layout function itself, given the panel's size and a
    // fresh state. The test thus shows that the panel applies the layout, not that its arithmetic
    // is right.
    const auto r = ComputePanelLayout({ WidthTwips(p), HeightTwips(p), false, false, false }, s);
    const QRect list = p->PTxShList1->geometry();
    QCOMPARE(list.top(), TwipsToPixels(p, r.list.top));
    QVERIFY(qAbs(list.width() - TwipsToPixels(p, r.list.width)) <= 1);
    QVERIFY(list.bottom() <= p->height());
    // The close label ends at the right edge.
    QVERIFY(qAbs(p->lblHdr[4]->geometry().right() + 1 - p->width()) <= 2);
}

void tst_LocalPanel::copyAndMoveToOtherPanel_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("stays");
    QTest::newRow("Ctrl+[ copies") << int(Qt::Key_BracketLeft) << true;
    QTest::newRow("Ctrl+] moves") << int(Qt::Key_BracketRight) << false;
}

void tst_LocalPanel::copyAndMoveToOtherPanel()
{
    QFETCH(int, key);
    QFETCH(bool, stays);
    // The key code is part of the name so that the rows do not meet each other's files: Ctrl+[
    // works on file91.txt, which stays in both folders, and Ctrl+] on file93.txt.
    const QString name = QStringLiteral("file%1.txt").arg(key);
    QDir(root()).mkpath("src");
    QDir(root()).mkpath("dst");
    touch(root() + "/src/" + name);
    fPanel* a = panel(0);
    fPanel* b = panel(1);
    show(a, root() + "/src");
    show(b, root() + "/dst");
    m_main->activatePanel(a);
    selectOnly(a->PTxShList1, { name });
    QCOMPARE(selectedNames(a->PTxShList1), QStringList { name });

    QWidget* view = a->PTxShList1->ViewWidget();
    view->setFocus();
    // Sent to the inner view as a real key event, so the way from there to the panel's key handler
    // is covered as well. The keys() test calls that handler directly.
    QTest::keyClick(view, Qt::Key(key), Qt::ControlModifier);
    // The transfer may still be running when the key event returns, so the target is waited for.
    QTRY_VERIFY(QFileInfo::exists(root() + "/dst/" + name));
    QCOMPARE(QFileInfo::exists(root() + "/src/" + name), stays);
}

void tst_LocalPanel::itemDeleted_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("removed");
    QTest::addColumn<bool>("deleteKey");
    QTest::addColumn<QStringList>("after");

    // The file being removed is still listed and selected when the signal comes, so it appears in
    // the result beside its neighbour: 1.txt at position 0 adds 2.txt. The last one, at position
    // 2, has nothing below and adds the one above.
    QTest::newRow("first: the one below")
        << QStringList { "1.txt" } << 0 << true << QStringList { "1.txt", "2.txt" };
    QTest::newRow("last: the one above")
        << QStringList { "3.txt" } << 2 << true << QStringList { "2.txt", "3.txt" };
    QTest::newRow("several selected: unchanged")
        << QStringList { "1.txt", "2.txt" } << 0 << true << QStringList { "1.txt", "2.txt" };
    // A file that vanishes without the Delete key, for example through another program, must not
    // move the selection.
    QTest::newRow("no Delete key: unchanged")
        << QStringList { "1.txt" } << 0 << false << QStringList { "1.txt" };
}

void tst_LocalPanel::itemDeleted()
{
    QFETCH(QStringList, selected);
    QFETCH(int, removed);
    QFETCH(bool, deleteKey);
    QFETCH(QStringList, after);
    fPanel* p = panel(0);
    m_main->activatePanel(p);
    QVERIFY(p->bActive());
    show(p, root() + "/del");
    QCOMPARE(p->PTxShList1->Items().Count(), 3);
    // Sorted by name, the positions 0 to 2 are 1.txt to 3.txt, which the "removed" column counts
    // on.
    p->PTxShList1->SortByColumn(0, true);
    selectOnly(p->PTxShList1, selected);
    // 46 is the Delete key and 65 the letter A. It is a variable because the handler takes the
    // code by reference and may set it to 0.
    int code = deleteKey ? 46 : 65;
    p->PTxShList1_OnKeyDown(code, 0);
    const PTxShListItem item = p->PTxShList1->Items().Item(removed);
    // Only the signal is sent; nothing is deleted, and the three files are there for the next row.
    emit p->PTxShList1->OnItemDeleted(item);
    QCOMPARE(selectedNames(p->PTxShList1), after);
    // One deletion uses the flag up, so that a later one without the key is not taken for the
    // user's.
    QVERIFY(!p->bDeleteKeyDown);
}

void tst_LocalPanel::selectionCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QStringList all { "a.txt", "b.txt", "c.png", "d.png", "folder1", "folder2" };

    QTest::newRow("select all") << "SelectAll" << QStringList {} << all;
    QTest::newRow("invert") << "InvertSelection" << QStringList { "a.txt", "folder1" }
                            << QStringList { "b.txt", "c.png", "d.png", "folder2" };
    QTest::newRow("types: nothing selected") << "SelectAllType" << QStringList {} << QStringList {};
    QTest::newRow("types: one text file")
        << "SelectAllType" << QStringList { "a.txt" } << QStringList { "a.txt", "b.txt" };
    // Folders count as one type of their own, so selecting one of them brings in the other.
    QTest::newRow("types: a folder")
        << "SelectAllType" << QStringList { "folder2" } << QStringList { "folder1", "folder2" };
    QTest::newRow("unselect types: all selected") << "UnSelectAllType" << all << all;
    // A type is unselected as soon as one of its items is not selected. Here folder1 is missing,
    // so folder2 goes too, while the text and picture files, complete in their types, stay. With
    // everything selected nothing changes.
    QTest::newRow("unselect types: one folder not")
        << "UnSelectAllType" << QStringList { "a.txt", "b.txt", "c.png", "d.png", "folder2" }
        << QStringList { "a.txt", "b.txt", "c.png", "d.png" };
    QTest::newRow("unselect types: one text file not")
        << "UnSelectAllType" << QStringList { "a.txt", "c.png", "d.png", "folder1", "folder2" }
        << QStringList { "c.png", "d.png", "folder1", "folder2" };
}

void tst_LocalPanel::selectionCommands()
{
    QFETCH(QString, command);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    fPanel* p = panel(1);
    show(p, root() + "/sel");
    p->PTxShList1->setViewStyle(PTxShList::Details);
    QCOMPARE(p->PTxShList1->Items().Count(), 6);
    selectOnly(p->PTxShList1, before);
    // Called by name through the meta-object, so the commands must stay invokable without
    // arguments. A name that does not resolve makes the call return false and the row fail.
    QVERIFY(QMetaObject::invokeMethod(p, command.toLatin1().constData()));
    QCOMPARE(selectedNames(p->PTxShList1), after);
    if (command == "InvertSelection") {
        p->InvertSelection();
        QCOMPARE(selectedNames(p->PTxShList1), before);
    }
}

void tst_LocalPanel::typeColumn_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<int>("arrange");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("side by side: narrowed") << true << 2 << 1200 << 300;
    // Stacked panels have room for a wide column, so one left at 300 by the side by side layout
    // grows to 2500. At 1200 it is taken as wide enough and kept.
    QTest::newRow("above each other: 300 widened") << true << 1 << 300 << 2500;
    QTest::newRow("above each other: 1200 stays") << true << 1 << 1200 << 1200;
    QTest::newRow("option off: untouched") << false << 2 << 1200 << 1200;
}

void tst_LocalPanel::typeColumn()
{
    QFETCH(bool, option);
    QFETCH(int, arrange);
    QFETCH(int, width);
    QFETCH(int, expected);
    fPanel* p = panel(1);
    show(p, root() + "/sel");
    p->PTxShList1->setViewStyle(PTxShList::Details);
    PTxShColumns& cols = p->PTxShList1->Columns();
    int type = -1;
    // The column is looked up by its caption among positions 1 to 3; type stays -1 if it is not
    // there, and the check below stops the test.
    for (int c = 1; c <= 3; ++c)
        if (cols.Caption(c) == "Type")
            type = c;
    QVERIFY(type > 0);
    // The option and both globals belong to the shared window, so they are saved here and put back
    // at the end.
    const bool wasChecked = m_main->mnuViewShrinkTypeColumn->isChecked();
    const int oldArrange = gArrangeMode;
    const int oldState = gPanelState;
    m_main->mnuViewShrinkTypeColumn->setChecked(option);
    gArrangeMode = arrange;
    gPanelState = 0;
    QVERIFY(cols.setWidth(type, width));
    p->ResizeSCPColumns();
    // Narrowed, it keeps room for the start of its cells.
    QVERIFY(qAbs(cols.Width(type) - std::max<float>(expected, cols.NarrowestWidth())) < 20);
    m_main->mnuViewShrinkTypeColumn->setChecked(wasChecked);
    gArrangeMode = oldArrange;
    gPanelState = oldState;
}

void tst_LocalPanel::closeDuringListing()
{
    // A third panel beside panel(0), so that its side keeps a panel.
    m_main->activatePanel(panel(0));
    m_main->CreatePanel(false, 0);
    // The panel is destroyed in the course of this test, and the QPointer makes that visible as
    // null.
    QPointer<fPanel> p = m_main->ActivePanel();
    QVERIFY(p);
    const int countBefore = gPanelCount;
    show(p, root() + "/sel");
    p->PTxShList1->setViewStyle(PTxShList::Details);
    QVERIFY(p->PTxShList1->Columns().Count() > 2);

    // The close label is clicked; its deferred close falls due while the
    // listing-done handler lets events run for the size fill.
    QTest::mouseClick(p->lblHdr[2], Qt::LeftButton);
    // The pending action is 2 for a close and 1 for the background menu; 0 means none.
    QCOMPARE(p->lPendingListAction, 2);
    // qSleep runs no events, so the delay of the close passes without the close taking place. It
    // stays due until something inside Refresh lets events run.
    QTest::qSleep(150);
    m_main->mnuConfigureDirectorySizeRead->trigger();
    QVERIFY(m_main->mnuConfigureDirectorySizeRead->isChecked());
    // The scan depth must come back to this value although the panel is closed in the middle of
    // its listing.
    const int depth = gFolderScanDepth;
    p->PTxShList1->Refresh();
    m_main->mnuConfigureDirectorySizeRead->trigger();
    // Closed from inside the listing, not afterwards.
    QCOMPARE(gPanelCount, countBefore - 1);
    QCOMPARE(gFolderScanDepth, depth);
    QTRY_VERIFY(!p);
}

void tst_LocalPanel::activationNeedsFocus()
{
    fPanel* a = panel(0);
    fPanel* b = panel(1);
    m_main->activatePanel(a);
    QVERIFY(a->bActive());
    QVERIFY(!b->bActive());
    // Activation writes the window title, so a title that stays as set here shows that none took
    // place. Form_Activate counts only when the focus is inside that panel.
    m_main->setWindowTitle("unchanged");
    m_main->cboPath->setFocus();
    b->Form_Activate();
    QVERIFY(!b->bActive());
    QCOMPARE(m_main->windowTitle(), QString("unchanged"));
    b->PTxShList1->ViewWidget()->setFocus();
    b->Form_Activate();
    QVERIFY(b->bActive());
    QCOMPARE(m_main->windowTitle(), b->sPanelTitle);
    m_main->activatePanel(a);
}

void tst_LocalPanel::headerLabels()
{
    fPanel* p = panel(0);
    show(p, root() + "/del");
    QLabel* count = p->lblHdr[1];
    QCOMPARE(count->text(), QString("3"));
    // The hover events are made by hand, so the test does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(count, &enter);
    QCOMPARE(count->text(), QString("Refresh"));
    QCOMPARE(count->palette().color(QPalette::WindowText), QColor(Qt::white));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(count, &leave);
    QCOMPARE(count->text(), QString("3"));

    // A click refreshes: a file made meanwhile is counted.
    touch(root() + "/del/4.txt");
    // Entered again first, as a real click would be, so the label reads "Refresh" when it is
    // pressed and must change to the new count.
    QApplication::sendEvent(count, &enter);
    QTest::mouseClick(count, Qt::LeftButton);
    QCOMPARE(count->text(), QString("4"));
    // Puts the folder back to the three files that tests count on.
    QVERIFY(QFile::remove(root() + "/del/4.txt"));
    p->PTxShList1->Refresh();

    // Right-clicking the title copies the folder's path; My Computer has none.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(p->lblHdr[0], Qt::RightButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), root() + "/del");
    QCOMPARE(m_main->windowTitle(), '"' + root() + "/del\" Copied to Clipboard");
    QVERIFY(p->PTxShList1->Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(p->lblHdr[0], Qt::RightButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
    QGuiApplication::clipboard()->clear();
}

void tst_LocalPanel::selectionToViewer()
{
    fPanel* p = panel(0);
    show(p, root() + "/sel");
    p->picViewer->show();
    p->Form_Resize();
    // Starts with no file shown, so the name checked below can come only from this test.
    p->ViewerClearAll();
    PTxShList* list = p->PTxShList1;
    const PTxShListItem a = list->ItemByPath(root() + "/sel/a.txt");
    const PTxShListItem b = list->ItemByPath(root() + "/sel/b.txt");
    QVERIFY(a && b);
    selectOnly(list, { "a.txt" });
    emit list->OnSelectionChanged(a);
    QCOMPARE(p->sViewedFile, a.PathName());
    QVERIFY(!list->InfoTips()); // off while a file is shown
    // Pressing a mouse button in the list brings the tips back, which were switched off for the
    // shown file.
    p->PTxShList1_OnMouseDown(1, 0);
    QVERIFY(list->InfoTips());

    // A second selected file keeps the first one shown.
    selectOnly(list, { "a.txt", "b.txt" });
    emit list->OnSelectionChanged(b);
    QCOMPARE(p->sViewedFile, a.PathName());
    // Unsaved changes in the text viewer: nothing new is shown.
    selectOnly(list, { "b.txt" });
    p->setDirtyBit(true);
    QVERIFY(p->DirtyBit());
    emit list->OnSelectionChanged(b);
    QCOMPARE(p->sViewedFile, a.PathName());
    p->setDirtyBit(false);
    // The same signal as two steps before; only the cleared dirty flag lets it through this time.
    emit list->OnSelectionChanged(b);
    QCOMPARE(p->sViewedFile, b.PathName());

    // Hidden viewer: the selection leaves it alone.
    p->picViewer->hide();
    p->Form_Resize();
    selectOnly(list, { "a.txt" });
    emit list->OnSelectionChanged(a);
    QCOMPARE(p->sViewedFile, b.PathName());
}

void tst_LocalPanel::viewerSplitterDrag()
{
    fPanel* p = panel(0);
    // With this option off the bar moves up and down, which the drag below assumes.
    m_main->mnuViewTileViewerVertically->setChecked(false);
    p->picViewer->show();
    p->Form_Resize();
    const int H = HeightTwips(p);
    QWidget* grip = p->imgViewerSpl;
    const QPoint inGrip(grip->width() / 2, grip->height() - 2);
    QTest::mousePress(grip, Qt::LeftButton, {}, inGrip);
    QVERIFY(p->picSpl->isVisible());
    QVERIFY(!static_cast<QLabel*>(p->picSpl)->pixmap().isNull()); // the inverted strip under it
    // Takes a height in the panel's coordinates and turns it into the grip's own by subtracting
    // its top. A move event names no button of its own but carries the left one as held down.
    auto moveTo = [&](int yPixels) {
        const QPointF at(inGrip.x(), yPixels - grip->y());
        QMouseEvent move(QEvent::MouseMove, at, grip->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
    };
    // The bar stops at H - 144 and at 282.
    moveTo(p->height() * 4);
    QVERIFY(qAbs(TopTwips(p->picSpl) - (H - 144)) <= 15);
    moveTo(-p->height());
    QVERIFY(qAbs(TopTwips(p->picSpl) - 282) <= 15);
    moveTo(p->height() / 2);
    const QPoint release(inGrip.x(), p->height() / 2 - grip->y());
    QTest::mouseRelease(grip, Qt::LeftButton, {}, release);
    QVERIFY(!p->picSpl->isVisible());
    // The released position is kept by the layout.
    QVERIFY(qAbs(p->layout.nViewerBarTop - H / 2) <= 15);
    QCOMPARE(TopTwips(p->imgViewerSpl), p->layout.nViewerBarTop);
    QVERIFY(p->PTxShList1->geometry().top() >= p->picViewer->geometry().bottom());
    // The viewer is hidden again for the tests that follow on the same panel.
    p->picViewer->hide();
    p->Form_Resize();
}

void tst_LocalPanel::ftpSplitterSaved()
{
    // An FTP panel without the FTP form: the splitter is the panel's own.
    fPanel p(m_main, m_main->ClientArea());
    p.resize(400, 300);
    p.setbFtp(true);
    QVERIFY(p.bFtp());
    p.Form_Resize();
    QVERIFY(p.imgSpl->width() > 0);
    QWidget* grip = p.imgSpl;
    const QPoint inGrip(1, grip->height() / 2);
    QTest::mousePress(grip, Qt::LeftButton, {}, inGrip);
    // A thousand pixels to the left of the grip, so the position is sure to be cut off at the
    // lower limit.
    QMouseEvent move(QEvent::MouseMove, QPointF(-1000, inGrip.y()),
        grip->mapToGlobal(QPointF(-1000, inGrip.y())), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    // The release carries the same point as the press, so the position stored must be the one the
    // move led to.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, inGrip);
    // Below 72 stops at 72; the released position is stored.
    const QString stored
        = RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "splFM", "", false).toString();
    QVERIFY(qAbs(stored.toDouble() - 72) <= 15);
    QCOMPARE(p.layout.nFtpBarPos, stored.toFloat());
    // The panel counted itself as open only through the main window.
    ++gPanelCount;
    p.Form_Unload();
}

void tst_LocalPanel::keys_data()
{
    // Key codes as the handler gets them: 219 and 221 are the brackets, 45 Insert, 46 Delete, 9
    // Tab. Shift is a bit mask, 1 for Shift and 2 for Ctrl, so 3 is both.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("otherFtp");
    QTest::addColumn<bool>("focusInList");
    QTest::addColumn<bool>("swallowed");
    QTest::addColumn<bool>("deleteDown");

    QTest::newRow("Ctrl+[ with an FTP panel opposite")
        << 219 << 2 << true << true << false << false;
    QTest::newRow("Ctrl+] with an FTP panel opposite")
        << 221 << 2 << true << true << false << false;
    QTest::newRow("Shift+Insert, focus elsewhere") << 45 << 1 << false << false << false << false;
    QTest::newRow("Ctrl+Insert, focus elsewhere") << 45 << 2 << false << false << false << false;
    QTest::newRow("Ctrl+Insert in the list") << 45 << 2 << false << true << true << false;
    // Delete is noted in the flag but not swallowed, so the key goes on to the list. With Ctrl and
    // Shift together it is not even noted.
    QTest::newRow("Delete") << 46 << 0 << false << true << false << true;
    QTest::newRow("Shift+Delete") << 46 << 1 << false << true << false << true;
    QTest::newRow("Ctrl+Shift+Delete: nothing") << 46 << 3 << false << true << false << false;
    QTest::newRow("Tab") << 9 << 0 << false << true << true << false;
}

void tst_LocalPanel::keys()
{
    QFETCH(int, key);
    QFETCH(int, shift);
    QFETCH(bool, otherFtp);
    QFETCH(bool, focusInList);
    QFETCH(bool, swallowed);
    QFETCH(bool, deleteDown);
    fPanel* a = panel(0);
    fPanel* b = panel(1);
    show(a, root() + "/del");
    m_main->activatePanel(a);
    selectOnly(a->PTxShList1, {});
    if (focusInList)
        a->PTxShList1->ViewWidget()->setFocus();
    else
        m_main->cboPath->setFocus();
    // Just the flag is set, so the panel opposite merely passes for an FTP one during the call. It
    // is cleared before the checks, since a failing one would leave the test with the flag still
    // set.
    b->bIsFtp = otherFtp;
    int code = key;
    a->PTxShList1_OnKeyDown(code, shift);
    b->bIsFtp = false;
    // The handler swallows a key by setting the code to 0.
    QCOMPARE(code == 0, swallowed);
    QCOMPARE(a->bDeleteKeyDown, deleteDown);
    if (key == 9) {
        QVERIFY(b->PTxShList1->HasViewFocus());
        QCOMPARE(m_main->ActivePanel(), b);
    }
    // The original key is passed, because code may be 0 by now.
    a->PTxShList1_OnKeyUp(key, shift);
    QVERIFY(!a->bDeleteKeyDown);
    m_main->activatePanel(a);
}

void tst_LocalPanel::backgroundContextMenu()
{
    fPanel* p = panel(0);
    show(p, root() + "/del");
    // No selection is what makes the right click count as one on the background.
    selectOnly(p->PTxShList1, {});
    auto* files = new QMimeData;
    files->setUrls({ QUrl::fromLocalFile(root() + "/del/1.txt") });
    // The clipboard takes ownership of the data object.
    QGuiApplication::clipboard()->setMimeData(files);
    p->PTxShList1_OnMouseUp(2, 0);
    QCOMPARE(p->lPendingListAction, 1);
    // Paste is already set when the click is handled, before the menu appears: enabled for files
    // on the clipboard, disabled for plain text.
    QVERIFY(m_main->mnuPRMPaste->isEnabled());
    QTRY_VERIFY(m_main->mnuPRM->isVisible()); // shown by the deferred tick
    QCOMPARE(p->lPendingListAction, 0);
    m_main->mnuPRM->hide();

    QGuiApplication::clipboard()->setText("only text");
    p->PTxShList1_OnMouseUp(2, 0);
    QVERIFY(!m_main->mnuPRMPaste->isEnabled());
    QTRY_VERIFY(m_main->mnuPRM->isVisible());
    m_main->mnuPRM->hide();

    // On an item the list shows its own menu.
    selectOnly(p->PTxShList1, { "1.txt" });
    p->PTxShList1_OnMouseUp(2, 0);
    QCOMPARE(p->lPendingListAction, 0);
    QGuiApplication::clipboard()->clear();
}

void tst_LocalPanel::deactivationParksHiddenPanels()
{
    fPanel* shown = panel(0);
    m_main->activatePanel(shown);
    m_main->CreatePanel(false, 0);
    QPointer<fPanel> extra = m_main->ActivePanel();
    QVERIFY(extra && extra != shown);
    QCOMPARE(extra->FMts(), shown->FMts());
    // Back to the first tab of that side: the new panel's tab is no longer shown.
    TabStrip* ts = m_main->ts[shown->FMts()];
    ts->Select(ts->PositionOfKey(shown->Tag() + 't'));
    // Selecting the tab brings the panel to the front of its side; this call makes sure that it is
    // also the active one.
    m_main->activatePanel(shown);
    QVERIFY(!extra->bActive());
    // A panel whose tab is no longer shown is moved far to the left instead of being closed, and
    // it keeps its place there until it is activated again.
    QVERIFY(qAbs(LeftTwips(extra) - kOffScreenLeft) < 15); // whole pixels
    QVERIFY(shown->bActive());
    QVERIFY(LeftTwips(shown) > -10000);
    // Close it again through its own close label.
    m_main->activatePanel(extra);
    QTest::mouseClick(extra->lblHdr[2], Qt::LeftButton);
    QTRY_VERIFY(!extra);
}

void tst_LocalPanel::dragStartClearsTransfers()
{
    fPanel* p = panel(0);
    auto* records = new QMimeData;
    records->setData(gTransferClipFormat, QByteArray::fromHex("020000006162"));
    QGuiApplication::clipboard()->setMimeData(records);
    // Only a clipboard that holds the program's own transfer format is cleared. The text set
    // further down has to survive the same call.
    p->PTxShList1_OnEvent38();
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    // After clearing, the clipboard may give no data object at all, so null passes too.
    QVERIFY(!after || !after->hasFormat(gTransferClipFormat));
    // Other clipboard contents stay.
    QGuiApplication::clipboard()->setText("keep");
    p->PTxShList1_OnEvent38();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("keep"));
    QGuiApplication::clipboard()->clear();
}

void tst_LocalPanel::executeFolderStaysInList()
{
    // A folder is opened by the list itself, not handed to another program.
    fPanel* p = panel(1);
    show(p, root() + "/sel");
    selectOnly(p->PTxShList1, { "folder1" });
    m_main->setWindowTitle("before");
    // A handled value left false tells the list to open the item itself. The unchanged title shows
    // that the handler did nothing else visible.
    bool handled = false;
    p->PTxShList1_OnItemExecute(handled);
    QVERIFY(!handled);
    QCOMPARE(m_main->windowTitle(), QString("before"));
}

void tst_LocalPanel::ftpActivationSwitchesMenus()
{
    fPanel* local = panel(0);
    m_main->activatePanel(local);
    QVERIFY(m_main->mnuFile->isEnabled());
    m_main->CreatePanel(true, 0);
    QPointer<fPanel> ftp = m_main->ActivePanel();
    QVERIFY(ftp && ftp->bFtp());
    m_main->activatePanel(ftp);
    QVERIFY(ftp->bActive());
    // These menus act on local files and are disabled as a whole. View and File stay enabled with
    // single entries switched off, because some of their commands work for an FTP panel as well.
    for (QMenu* menu : { m_main->mnuEdit, m_main->mnuConfigure, m_main->mnuCompare, m_main->mnuPie,
             m_main->mnuViewer, m_main->mnuTools })
        QVERIFY(!menu->isEnabled());
    // View keeps Refresh, which the remote list answers.
    QVERIFY(m_main->mnuView->isEnabled() && m_main->mnuViewRefresh->isEnabled());
    QVERIFY(!m_main->mnuViewShrinkTypeColumn->isEnabled());
    // File keeps Filter (the remote list filters too) and Exit.
    QVERIFY(m_main->mnuFile->isEnabled());
    QVERIFY(m_main->mnuFileFilter->isEnabled() && m_main->mnuFileExit->isEnabled());
    QVERIFY(!m_main->mnuFileNewFolder->isEnabled() && !m_main->mnuFileRename->isEnabled());
    QVERIFY(!m_main->cboPath->isEnabled());
    // The list of an FTP panel stands out of sight.
    QVERIFY(LeftTwips(ftp->PTxShList1) < -10000);
    // Its folder changes record the path only.
    m_main->setWindowTitle("kept");
    ftp->PTxShList1_OnFolderChanged();
    QCOMPARE(m_main->windowTitle(), QString("kept"));

    // Going back to a local panel has to undo the switching, down to the single entries of the
    // File menu and the path box.
    m_main->activatePanel(local);
    QVERIFY(m_main->mnuFile->isEnabled() && m_main->mnuTools->isEnabled());
    QVERIFY(m_main->mnuFileNewFolder->isEnabled() && m_main->mnuFileRename->isEnabled());
    QVERIFY(m_main->cboPath->isEnabled());
    m_main->activatePanel(ftp);
    QTest::mouseClick(ftp->lblHdr[2], Qt::LeftButton);
    QTRY_VERIFY(!ftp);
}

// Only with CORVANE_PANEL_SCREENSHOT=<file.png> (for the docs, under Xvfb).
void tst_LocalPanel::screenshot()
{
    const QString file = qEnvironmentVariable("CORVANE_PANEL_SCREENSHOT");
    if (file.isEmpty())
        QSKIP("CORVANE_PANEL_SCREENSHOT not set");
    QDir(root()).mkpath("Projects/corvane/docs");
    QDir(root()).mkpath("Projects/corvane/panel");
    QDir(root()).mkpath("Music/albums");
    for (const char* f : { "Projects/README.md", "Projects/notes.txt", "Projects/plan.odt",
             "Music/track01.mp3", "Music/track02.mp3", "Music/cover.png" })
        touch(root() + '/' + f);
    show(panel(0), root() + "/Projects");
    show(panel(1), root() + "/Music");
    for (fPanel* p : { panel(0), panel(1) })
        p->PTxShList1->setViewStyle(PTxShList::Details);
    m_main->activatePanel(panel(0));
    // Gives outstanding layout and paint events time to run before the window is grabbed.
    QTest::qWait(300);
    QVERIFY(m_main->grab().save(file));
}

// Only with CORVANE_LISTVIEW_SCREENSHOT=<file.png> (for the docs).
void tst_LocalPanel::listViewScreenshot()
{
    const QString file = qEnvironmentVariable("CORVANE_LISTVIEW_SCREENSHOT");
    if (file.isEmpty())
        QSKIP("CORVANE_LISTVIEW_SCREENSHOT not set");
    // One folder is shown twice, as a plain list on one side and with details on the other. The
    // names range from very short to long, and one holds an ampersand, so the picture shows how
    // both styles treat them.
    QDir(root()).mkpath("Reports/2026 archive");
    for (const char* f : { "Reports/renamed quarterly report for the board.odt",
             "Reports/notes from the planning meeting.txt", "Reports/budget.ods",
             "Reports/R&D summary.pdf", "Reports/a.txt" })
        touch(root() + '/' + f);
    show(panel(0), root() + "/Reports");
    show(panel(1), root() + "/Reports");
    panel(0)->PTxShList1->setViewStyle(PTxShList::List);
    panel(1)->PTxShList1->setViewStyle(PTxShList::Details);
    m_main->activatePanel(panel(0));
    QTest::qWait(300);
    QVERIFY(m_main->grab().save(file));
}

// Provides main: it creates the application object and runs the slots. The class is declared in a
// .cpp file, so its moc output has to be included below.
QTEST_MAIN(tst_LocalPanel)
#include "tst_localpanel.moc"
