// The main window as a whole: load from a real registry file, the panel set
// and its tab strips, the arrangement of the panels, and the close.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QWheelEvent>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "panel/fPanel.h"
#include "panel/viewers/TextLinesEdit.h"
#include "panel/viewers/TextViewer.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "shell/MainFormFactory.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/fCorvaneLayout.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Drives the real main window against a settings registry kept in a file and checks what the
// window reads at load, what it does with panels, tabs and mouse, and what it writes back. A
// typical test seeds values with store, builds the window through open or openShown, acts on it,
// and reads the result with stored; the survival tests then use closeAndReap and open a second
// window on the same file. Window, panels and arrangement are also reached through globals such as
// gMainForm, gPanels and gPanelCount, so one window must be gone before the next test begins,
// which cleanup checks. verifyPanelSet is the shared check that slots, tab keys, sides and counts
// agree.
QVariant stored(const QString& name, bool asNumber)
{
    // The fallbacks are values the tests never store, so an absent entry can be told from a stored
    // 0 or an empty text. A test can therefore prove that nothing was written by expecting
    // "<missing>".
    return RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name,
        asNumber ? QVariant(-999) : QVariant(QStringLiteral("<missing>")), asNumber);
}
// Must run before the window is opened when the value is meant to be read at load. asNumber picks
// the kind of entry and should match how the window reads that name; writing the other kind is how
// a test makes a value of the wrong type.
void store(const QString& name, const QVariant& value, bool asNumber)
{
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, value, asNumber);
}

// Builds a panel's tab key from its slot, so slot 3 gives "3t". Tests go by key because a tab's
// position changes when panels are closed or swapped, while the key stays with the slot.
QString key(int n)
{
    return QString::number(n) + QLatin1Char('t');
}

} // namespace

// One object serves the whole run, so m_dir and the working folder inside it are shared by all
// tests. Folders a test leaves behind are still there for the next one, which is why the tests use
// different names such as folderA, orderA and dblA.
class tst_MainWindow : public QObject {
    Q_OBJECT
    TestEnvironment m_dir;
    // Not owned here: initTestCase hands the object over with Prompts::set and keeps this pointer
    // to read the recorded prompts. It must not be used after cleanupTestCase has replaced the
    // prompts with null.
    RecordingPrompts* m_prompts = nullptr;
    // The working folder in which Tmp, FtpCache and KeptEdits are looked for.
    QString m_home;

    // Creates the window without showing it, which is enough for tests on settings and on the
    // panel set. The flag is raised only around the creation. The result is null if the form made
    // is not an fCorvane.
    fCorvane* open()
    {
        // As the tray does it.
        gLoadingMain = true;
        auto* w = qobject_cast<fCorvane*>(CreateMainForm());
        gLoadingMain = false;
        return w;
    }
    // Afterwards w is dangling and must be reassigned or left alone. Null is accepted and still
    // delivers the waiting deletions, so cleanup can call this when a test has already closed its
    // window.
    static void closeAndReap(fCorvane* w)
    {
        if (w)
            w->close();
        // Deferred deletions wait for an event loop that a running test function does not return
        // to, so they are delivered by hand. A null receiver means the events of all objects.
        // Without this the window would still exist when the next one is opened or when its
        // pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // For tests that depend on geometry, focus, shortcuts or the mouse, which need a window that
    // is on the screen. A window that is not exposed in time gives only a warning, and the test
    // goes on to its own checks.
    fCorvane* openShown()
    {
        fCorvane* w = open();
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
        return w;
    }
    // Every open panel sits in its slot, with exactly one tab, on its side.
    static void verifyPanelSet(fCorvane* w)
    {
        int open = 0;
        for (int n = 1; n <= kPanelSlots; ++n) {
            fPanel* p = gPanels[n];
            if (!p)
                continue;
            ++open;
            // A failed check returns from this helper only; the calling test is marked as failed
            // but carries on with its next line.
            QCOMPARE(p->Tag(), QString::number(n));
            const int s = p->FMts();
            QVERIFY(s == 0 || s == 1);
            // Positions count from 1 and 0 means that the key is not on the strip. The pair of
            // checks therefore proves the tab is on the panel's own side and absent from the other
            // one.
            QVERIFY2(w->ts[s]->PositionOfKey(key(n)) > 0, qPrintable(key(n)));
            QCOMPARE(w->ts[1 - s]->PositionOfKey(key(n)), 0);
        }
        QCOMPARE(gPanelCount, open);
        // Every open panel was found on one strip above, so a larger sum here means a tab without
        // a panel or a key that appears twice.
        QCOMPARE(w->ts[0]->Count() + w->ts[1]->Count(), open);
    }
    // Lists the keys in tab order, so that one comparison covers both which panels are on a side
    // and how they are ordered.
    static QStringList keys(const TabStrip* strip)
    {
        QStringList k;
        for (int i = 1; i <= strip->Count(); ++i)
            k << strip->Key(i);
        return k;
    }

private slots:
    // The recording prompts go in before any window exists, so questions and messages raised by
    // the tests are recorded instead of waiting for a user.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_home = m_dir.workingFolder();
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
        // The clock stands at 4 March 2026, 10:00, so that reminder dates can be judged the same
        // way on any day. A stored 2026-03-09 is then five days ahead.
        fCorvane::setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0)); });
    }
    void init()
    {
        // The registry file is named after the test function, not after the data row. Rows of one
        // data-driven test therefore name the same file, and what one row or its close writes is
        // there for the next row, while different tests do not meet.
        qputenv("CORVANE_REGISTRY",
            m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".db").toUtf8());
        m_prompts->asked.clear();
        // Both the list of recorded prompts and this flag outlive a window, so a value left by the
        // previous test would otherwise be taken for a result of this one.
        gUpdateAuto = false;
    }
    // Runs after a failed test too, so a test that returned early does not leave its window to the
    // next one. gMainForm is already null when the test closed or deleted the window itself.
    void cleanup()
    {
        closeAndReap(gMainForm);
        QVERIFY(!gMainForm);
        QCOMPARE(gPanelCount, 0);
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    // Nothing is stored beforehand, so the values checked here are the window's own defaults. A
    // changed default must be changed here as well, and in the tests that rely on it, such as the
    // 3000 twips from which the splitter is dragged.
    void freshRegistryOpensWithDefaults()
    {
        fCorvane* w = open();
        QCOMPARE(gMainForm.data(), w);
        QVERIFY(!gLoadingMain);
        // Two local panels, one on each side.
        QCOMPARE(gPanelCount, 2);
        QVERIFY(!w->windowIcon().pixmap(16, 16).isNull()); // the tray's icon
        QCOMPARE(keys(w->ts[0]), QStringList { "1t" });
        QCOMPARE(keys(w->ts[1]), QStringList { "2t" });
        QVERIFY(!gPanels[1]->bFtp());
        QVERIFY(!gPanels[2]->bFtp());
        verifyPanelSet(w);
        // The left strip's panel was selected last.
        QCOMPARE(w->ActivePanel(), gPanels[1].data());

        QCOMPARE(w->TreePaneWidth(), 3000);
        QVERIFY(!w->mnuConfigureTree->isChecked());
        QVERIFY(!w->SideBarVisible());
        QCOMPARE(g_ConfigureFontsViewer_Name, QStringLiteral("Terminal"));
        QCOMPARE(g_ConfigureFontsViewer_Size, 6.0f);
        QCOMPARE(w->g_ConfigureFontsTab_Name, QStringLiteral("Terminal"));
        QCOMPARE(g_ConfigureFontsFile_Name, QStringLiteral("MS Sans Serif"));
        QCOMPARE(g_ConfigureFontsFile_Size, 8.0f);
        QCOMPARE(gListBackColor, qint64(0xF4FFFF));
        QCOMPARE(gViewerAltForeColor, qint64(255));

        // A missing reminder date is due now.
        QVERIFY(w->mnuAutoUpdate->isChecked());
        // The menu mark and this flag are separate results. A missing date gives both, a date
        // still ahead keeps the mark but leaves the flag off, and a text that is no date takes the
        // mark away.
        QVERIFY(gUpdateAuto);
        // Recent-folder delay 10 seconds.
        QCOMPARE(MenuTag(w->mnuFileMRUAddDelay->menuAction()), QStringLiteral("2"));
        // A choice shows in three places that must agree: the submenu's tag, the mark on the item
        // with that index, and the value in use. Index 2 gives 10000 milliseconds, 4 gives 30000
        // and 5 gives 60000.
        QVERIFY(w->mnuFileMRUAddDelayi[2]->isChecked());
        QCOMPARE(gMruAddDelay, 10000);
        // Initial view Details; pie: right click shows properties, left views, percent labels.
        QCOMPARE(MenuTag(w->mnuViewInitialView->menuAction()), QStringLiteral("3"));
        QVERIFY(w->mnuViewInitialViewi[3]->isChecked());
        QVERIFY(!w->mnuViewInitialViewi[0]->isChecked());
        QCOMPARE(MenuTag(w->mnuPieRightClick->menuAction()), QStringLiteral("1"));
        QCOMPARE(MenuTag(w->mnuPieLeftClick->menuAction()), QStringLiteral("1"));
        QCOMPARE(MenuTag(w->mnuPieLabelFormat->menuAction()), QStringLiteral("0"));
        QCOMPARE(MenuTag(w->mnuPieSmallPercent), QStringLiteral("0.01"));
        QCOMPARE(MenuTag(w->mnuViewerTextBoxLimit), QStringLiteral("640000"));
        QCOMPARE(MenuTag(w->mnuConfigureSetFoldersi[9]), QStringLiteral("Desktop"));

        struct Check {
            QAction* item;
            bool checked;
        };
        // The item's object name is passed as the failure text, because the line number alone
        // would not tell which row of the table was wrong.
        for (const Check& c : { Check { w->mnuViewShrinkTypeColumn, true },
                 Check { w->mnuViewTileViewerVertically, false },
                 Check { w->mnuConfigureFullPathTabBar, false },
                 Check { w->mnuConfigureTabBarBottom, false },
                 Check { w->mnuConfigureShowGridLines, false },
                 Check { w->mnuConfigureGlobalMemoryCaption, true },
                 Check { w->mnuConfigureRememberFolders, true },
                 Check { w->mnuConfigureRememberFtp, true },
                 Check { w->mnuConfigureMinimizetoTray, true },
                 Check { w->mnuViewerMaxTabs, false }, Check { w->mnuViewerHtmlasAscii, false },
                 Check { w->mnuViewerAutoSizeLargeImages, true },
                 Check { w->mnuViewerAllowMultipleScreenSavers, false } })
            QVERIFY2(c.item->isChecked() == c.checked, qPrintable(c.item->objectName()));
        // Remember Folders on: the fixed folders cannot be set.
        QVERIFY(!w->mnuConfigureSetFolders->menuAction()->isEnabled());
        // The two items depend on Remember Folders in opposite ways: while it is on, this one can
        // be used and the fixed folders cannot. With it off both are reversed, as
        // closeWithoutRememberFoldersKeepsTheOldValues checks.
        QVERIFY(w->mnuConfigureRememberFtp->isEnabled());
        // Tiled side by side, and the Window menu says so.
        QCOMPARE(gPanelState, 0);
        // Mode 2 is the tiling side by side and mode 1 the tiling one above the other. gPanelState
        // is independent of it, 0 for restored and 2 for maximised, so the mode is still known
        // while a panel is maximised.
        QCOMPARE(gArrangeMode, 2);
        QVERIFY(w->mnuWindowRestore->isChecked());
        QVERIFY(w->mnuWindowTileVertical->isChecked());
        QVERIFY(!w->mnuWindowMaximize->isChecked());

        // Captions without their marks, shortcut texts kept.
        QCOMPARE(w->mnuFileProperties->text(), QStringLiteral("Propert&ies\tAlt-Enter"));
        QCOMPARE(w->mnuFileMRUAddDelay->title(), QStringLiteral("Menu Add Delay"));
        QCOMPARE(w->mnuFileMRUAddDelayi[2]->text(), QStringLiteral("10 sec"));
        QCOMPARE(w->mnuFilePropertiesTypes->text(), QStringLiteral(" .. for type(s)"));
        QCOMPARE(w->mnuTabStripRightMouseSwapSides->text(), QStringLiteral("SwapSides"));
        QCOMPARE(w->mnuPRMSwapSides->text(), QStringLiteral("Swap Sides"));
        QCOMPARE(w->mnuWindowNewFilePanel->shortcut(), QKeySequence(Qt::Key_F11));
        QCOMPARE(w->mnuWindowCloseActivePanel->shortcut(), QKeySequence(Qt::Key_F12));
        // Option values are stored under the item's name.
        QCOMPARE(
            w->MenuItem(QStringLiteral("mnuConfigureShowGridLines")), w->mnuConfigureShowGridLines);
    }

    // Seeds valid but awkward values and checks how each is understood at load. The file is
    // written before open, since that is when the window reads it.
    void storedValuesAreRead()
    {
        store("DisableTree", "True", false);
        store("MDISpl", "1234", false);
        store("PanelCount", 1, true); // below two still makes two
        store("mnuFileMRU1", "/home/user/projects/abcde", false); // 25 characters
        store("mnuFileMRU2", "/short", false);
        store("mnuFileMRU3", "/data/R&D", false);
        store("mnuAutoUpdate", "2026-03-09T00:00:00", false); // five days ahead
        store("WindowState", 1, true); // minimised is not maximised
        store("mnuConfigureShowGridLines", 7, true); // any non-zero number is true
        store("mnuViewSidePanel", 1, true);
        store("mnuFileMRUAddDelay", 5, true);
        store("g_ConfigureFontsFile_Size", 14, true);
        fCorvane* w = open();
        QCOMPARE(gPanelCount, 2);
        QVERIFY(w->mnuConfigureTree->isChecked());
        QCOMPARE(w->TreePaneWidth(), 0); // "MDISpl" not read while the tree is off
        QCOMPARE(MenuTag(w->mnuFileMRU[1]), QStringLiteral("/home/user/projects/abcde"));
        // The text is shortened while the tag keeps the whole path. Here "/home" is replaced by
        // "..", which brings the 25 characters down to 22; "/short" is left as it is.
        QCOMPARE(w->mnuFileMRU[1]->text(), QStringLiteral("../user/projects/abcde"));
        QCOMPARE(w->mnuPRMMRU[1]->text(), w->mnuFileMRU[1]->text());
        // An "&" of a path is shown, not taken for a shortcut letter.
        QCOMPARE(w->mnuFileMRU[3]->text(), QStringLiteral("/data/R&&D"));
        QCOMPARE(w->mnuPRMMRU[3]->text(), QStringLiteral("/data/R&&D"));
        // Empty entries make no empty rows; a folder added later shows.
        QVERIFY(w->mnuFileMRU[3]->isVisible());
        QVERIFY(!w->mnuFileMRU[4]->isVisible());
        QVERIFY(!w->mnuPRMMRU[4]->isVisible());
        // These rows may or may not have a folder to show at this point, so only the rule is
        // checked: a visible row has a text.
        QVERIFY(!w->mnuFileLastFolderVisited->isVisible()
            || !w->mnuFileLastFolderVisited->text().isEmpty());
        QVERIFY(!w->mnuPRMLastFolderVisited->isVisible()
            || !w->mnuPRMLastFolderVisited->text().isEmpty());
        // One call must fill and reveal row 4 in both menus, as they are two views of the same
        // recent folders.
        w->SetRecentFolder(4, QStringLiteral("/x&y"), QStringLiteral("/x&y"));
        QVERIFY(w->mnuFileMRU[4]->isVisible() && w->mnuPRMMRU[4]->isVisible());
        QCOMPARE(w->mnuFileMRU[4]->text(), QStringLiteral("/x&&y"));
        QCOMPARE(MenuTag(w->mnuPRMMRU[1]), MenuTag(w->mnuFileMRU[1]));
        QCOMPARE(w->mnuFileMRU[2]->text(), QStringLiteral("/short"));
        QVERIFY(w->mnuAutoUpdate->isChecked());
        // The date is five days after the fixed clock, so the reminder is on but not yet due.
        QVERIFY(!gUpdateAuto);
        QVERIFY(!w->bStartMaximized);
        QVERIFY(w->mnuConfigureShowGridLines->isChecked());
        QVERIFY(w->SideBarVisible());
        QCOMPARE(gMruAddDelay, 60000);
        QVERIFY(w->mnuFileMRUAddDelayi[5]->isChecked());
        QVERIFY(!w->mnuFileMRUAddDelayi[2]->isChecked());
        // Loading writes nothing back.
        QCOMPARE(stored("mnuFileMRUAddDelay", true).toInt(), 5);
        // A 14-point file font reaches the path box after a restart as it did
        // when it was chosen (below 15 points).
        QCOMPARE(w->cboPath->font().pointSizeF(), 14.0);
    }

    // Each value has the wrong type or lies outside the known choices. The expected result is the
    // default, not the nearest valid value: delay 9 gives index 2 with 10000 milliseconds, view 7
    // gives 3, and label format 12 gives 0. Opening must also still produce a complete panel set.
    void badStoredSettingsFallBackToDefaults()
    {
        store("DisableTree", "perhaps", false);
        store("MDISpl", "wide", false);
        store("PanelCount", "many", false); // text where a number is read
        store("mnuFileMRUAddDelay", 9, true);
        store("mnuViewInitialView", 7, true);
        store("mnuPieLabelFormat", 12, true);
        store("mnuViewerTextBoxLimit", "lots", false);
        store("RFPos1", "left", false);
        store("RFPos2", "5", false);
        store("RFFTP1", "yes", false);
        store("mnuAutoUpdate", "not a date", false);
        fCorvane* w = open();
        QCOMPARE(gPanelCount, 2);
        QVERIFY(!w->mnuConfigureTree->isChecked());
        QCOMPARE(w->TreePaneWidth(), 3000);
        QCOMPARE(gMruAddDelay, 10000);
        QVERIFY(w->mnuFileMRUAddDelayi[2]->isChecked());
        QCOMPARE(MenuTag(w->mnuViewInitialView->menuAction()), QStringLiteral("3"));
        QVERIFY(w->mnuViewInitialViewi[3]->isChecked());
        QCOMPARE(MenuTag(w->mnuPieLabelFormat->menuAction()), QStringLiteral("0"));
        QCOMPARE(MenuTag(w->mnuViewerTextBoxLimit), QStringLiteral("640000"));
        QVERIFY(!gPanels[1]->bFtp());
        // An unreadable date is not treated like a missing one: a missing date leaves the reminder
        // on, this one turns it off.
        QVERIFY(!w->mnuAutoUpdate->isChecked());
        // A side that names no strip falls back, and neither strip stays empty.
        verifyPanelSet(w);
        QCOMPARE(w->ts[0]->Count(), 1);
        QCOMPARE(w->ts[1]->Count(), 1);
    }

    // The menu item's name and the name of its stored value are separate columns because of the
    // tree row: mnuConfigureTree is kept under "DisableTree", as the text True or False instead of
    // 1 or 0.
    void optionClicksInvertAndStore_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value"); // stored under this name
        QTest::addColumn<bool>("asText");
        QTest::newRow("grid lines") << "mnuConfigureShowGridLines"
                                    << "mnuConfigureShowGridLines" << false;
        QTest::newRow("remember folders") << "mnuConfigureRememberFolders"
                                          << "mnuConfigureRememberFolders" << false;
        QTest::newRow("html as ascii") << "mnuViewerHtmlasAscii"
                                       << "mnuViewerHtmlasAscii" << false;
        QTest::newRow("screen savers") << "mnuViewerAllowMultipleScreenSavers"
                                       << "mnuViewerAllowMultipleScreenSavers" << false;
        QTest::newRow("max panel for viewer") << "mnuViewerMaxTabs"
                                              << "mnuViewerMaxTabs" << false;
        QTest::newRow("tree, as text") << "mnuConfigureTree"
                                       << "DisableTree" << true;
    }
    void optionClicksInvertAndStore()
    {
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(bool, asText);
        fCorvane* w = open();
        QAction* a = w->MenuItem(item);
        QVERIFY(a);
        const bool before = a->isChecked();
        // Clicking twice tests both directions whatever the default is, and leaves the option as
        // it was found. The stored value is read right after each click, so it has to be written
        // then and not first at the close.
        for (bool expected : { !before, before }) {
            a->trigger();
            QCOMPARE(a->isChecked(), expected);
            if (asText)
                QCOMPARE(stored(value, false).toString(),
                    expected ? QStringLiteral("True") : QStringLiteral("False"));
            else
                QCOMPARE(stored(value, true).toInt(), expected ? 1 : 0);
        }
    }

    // Neither strip may end up empty. Stored sides are followed as long as that holds; with three
    // panels all stored on the left, the last one goes right, giving 1t and 2t against 3t.
    void restoredSides_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("sides"); // RFPos1.. ("" = none stored)
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        // This row has to stay first: the rows share one registry file, and the later ones store
        // sides that this one needs to be absent. Panels 1 to 4 then go left, right, left, right.
        QTest::newRow("none stored: alternate")
            << 4 << QStringList {} << QStringList { "1t", "3t" } << QStringList { "2t", "4t" };
        QTest::newRow("all left: the last goes right")
            << 3 << QStringList { "0", "0", "0" } << QStringList { "1t", "2t" }
            << QStringList { "3t" };
        QTest::newRow("all right: the last goes left")
            << 3 << QStringList { "1", "1", "1" } << QStringList { "3t" }
            << QStringList { "1t", "2t" };
        QTest::newRow("saved sides") << 3 << QStringList { "0", "1", "1" } << QStringList { "1t" }
                                     << QStringList { "2t", "3t" };
    }
    void restoredSides()
    {
        QFETCH(int, count);
        QFETCH(QStringList, sides);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        store("PanelCount", count, true);
        // The stored names count from 1 and the list from 0, so the first side goes to "RFPos1".
        // An empty list stores nothing.
        for (int k = 0; k < sides.size(); ++k)
            store(QStringLiteral("RFPos%1").arg(k + 1), sides[k], false);
        fCorvane* w = open();
        QCOMPARE(keys(w->ts[0]), left);
        QCOMPARE(keys(w->ts[1]), right);
        verifyPanelSet(w);
        // The first tab of each strip is the shown one.
        QCOMPARE(w->ts[0]->SelectedPosition(), 1);
        QCOMPARE(w->ts[1]->SelectedPosition(), 1);
    }

    void ftpKindsOnlyWhileRemembered_data()
    {
        QTest::addColumn<int>("rememberFtp");
        QTest::addColumn<bool>("firstIsFtp");
        QTest::newRow("remembered") << 1 << true;
        QTest::newRow("not remembered") << 0 << false;
    }
    // Both rows store the same panel kinds, True and False, so a difference in the first panel can
    // only come from the option. With the option off, the stored True is ignored and a local panel
    // opens.
    void ftpKindsOnlyWhileRemembered()
    {
        QFETCH(int, rememberFtp);
        QFETCH(bool, firstIsFtp);
        store("mnuConfigureRememberFtp", rememberFtp, true);
        store("RFFTP1", "True", false);
        store("RFFTP2", "False", false);
        open();
        QCOMPARE(gPanels[1]->bFtp(), firstIsFtp);
        QVERIFY(!gPanels[2]->bFtp());
    }

    // The window starts with two panels and the loop adds slots 3 to 9, which fills them.
    void ninePanelsAndNoTenth()
    {
        fCorvane* w = open();
        for (int i = 3; i <= 9; ++i)
            w->CreatePanel(false, 0);
        QCOMPARE(gPanelCount, 9);
        verifyPanelSet(w);
        // No beep so far, so the one counted after the next command belongs to the tenth panel.
        // That attempt must also leave the panel count and the tabs unchanged.
        QCOMPARE(m_prompts->count(QStringLiteral("beep")), 0);
        w->mnuWindowNewFilePanel->trigger();
        QCOMPARE(m_prompts->count(QStringLiteral("beep")), 1);
        QCOMPARE(gPanelCount, 9);
        QCOMPARE(w->ts[0]->Count() + w->ts[1]->Count(), 9);
        verifyPanelSet(w);
    }

    void functionKeysOpenAndCloseFromAnywhere()
    {
        fCorvane* w = openShown();
        w->activateWindow();
        // Key shortcuts are handled only in the active window, so the test waits for activation.
        // The focus is then put in the path box, to show that F11 and F12 still reach the window
        // from a field that takes typing.
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->cboPath->setFocus();
        QTest::keyClick(w->cboPath, Qt::Key_F11);
        QCOMPARE(gPanelCount, 3);
        QCOMPARE(w->ActivePanel(), gPanels[3].data());
        QTest::keyClick(w->cboPath, Qt::Key_F12);
        // Waiting deletions are delivered before the set is checked, so that no closed panel is
        // still around.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(gPanelCount, 2);
        verifyPanelSet(w);
    }

    void newPanelTakesTheLowestFreeSlot()
    {
        fCorvane* w = open();
        w->CreatePanel(false, 0); // 3, on the active panel's side (left)
        w->CreatePanel(false, 0); // 4
        QCOMPARE(keys(w->ts[0]), (QStringList { "1t", "3t", "4t" }));
        // Close panel 3: its left neighbour becomes active.
        w->activatePanel(gPanels[3]);
        w->mnuWindowCloseActivePanel_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gPanels[3]);
        QCOMPARE(gPanelCount, 3);
        QCOMPARE(w->ActivePanel(), gPanels[1].data());
        QCOMPARE(w->ts[0]->SelectedKey(), QStringLiteral("1t"));
        // Slot 3 is free again and is taken before slot 5, but its tab is added at the end. Slot
        // order and tab order are independent, hence 1t, 4t, 3t.
        w->mnuWindowNewFilePanel->trigger();
        QVERIFY(gPanels[3]);
        QCOMPARE(gPanels[3]->Tag(), QStringLiteral("3"));
        QCOMPARE(keys(w->ts[0]), (QStringList { "1t", "4t", "3t" }));
        verifyPanelSet(w);
    }

    void closeActivePanel()
    {
        fCorvane* w = open();
        // The last panel of a side is never closed: beep, the other side gets the focus.
        QCOMPARE(w->ActivePanel(), gPanels[1].data());
        w->mnuWindowCloseActivePanel->trigger();
        QCOMPARE(m_prompts->count(QStringLiteral("beep")), 1);
        QCOMPARE(gPanelCount, 2);
        QCOMPARE(w->ActivePanel(), gPanels[2].data());

        // The refused close has moved the focus to panel 2, and new panels open on the active
        // panel's side, so both of these go right.
        w->CreatePanel(false, 0); // 3, right
        w->CreatePanel(false, 0); // 4, right
        QCOMPARE(keys(w->ts[1]), (QStringList { "2t", "3t", "4t" }));
        // Closing the first tab activates the new first tab.
        w->ts[1]->Select(1);
        w->activatePanel(gPanels[2]);
        // A closed tab normally hands over to its left neighbour, as in
        // newPanelTakesTheLowestFreeSlot. The first tab has none, so the tab that moves up into
        // its place is activated.
        w->mnuWindowCloseActivePanel_Click();
        QCOMPARE(keys(w->ts[1]), (QStringList { "3t", "4t" }));
        QCOMPARE(w->ActivePanel(), gPanels[3].data());
        QCOMPARE(w->ts[1]->SelectedKey(), QStringLiteral("3t"));
        verifyPanelSet(w);
    }

    void swapSidesKeepsSlotsKeysAndSides()
    {
        fCorvane* w = open();
        // Alone on its side: the two shown panels exchange places and tabs.
        w->ts[0]->SetCaption(1, QStringLiteral("one"));
        // The captions are set by hand as markers, to show that a tab's text travels with its key
        // when the sides are exchanged.
        w->ts[1]->SetCaption(1, QStringLiteral("two"));
        QCOMPARE(w->ActivePanel(), gPanels[1].data());
        w->mnuTabStripRightMouseSwapSides->trigger();
        QCOMPARE(keys(w->ts[0]), QStringList { "2t" });
        QCOMPARE(keys(w->ts[1]), QStringList { "1t" });
        QCOMPARE(w->ts[0]->Caption(1), QStringLiteral("two"));
        QCOMPARE(w->ts[1]->Caption(1), QStringLiteral("one"));
        QCOMPARE(gPanels[1]->FMts(), 1);
        QCOMPARE(gPanels[2]->FMts(), 0);
        // The panel that was active stays active although it now stands on the right, which is why
        // the next new panel opens there.
        QCOMPARE(w->ActivePanel(), gPanels[1].data());
        verifyPanelSet(w);

        // With neighbours: the tab moves to the end of the other strip.
        w->CreatePanel(false, 0); // 3, right (the active side)
        QCOMPARE(keys(w->ts[1]), (QStringList { "1t", "3t" }));
        w->ts[1]->SetCaption(2, QStringLiteral("three"));
        w->mnuPRMSwapSides->trigger();
        QCOMPARE(keys(w->ts[0]), (QStringList { "2t", "3t" }));
        QCOMPARE(keys(w->ts[1]), QStringList { "1t" });
        QCOMPARE(w->ts[0]->Caption(2), QStringLiteral("three"));
        // The moved tab is the selected one on its new strip and its panel stays active, while the
        // strip it left falls back to the tab that remains.
        QCOMPARE(w->ts[0]->SelectedKey(), QStringLiteral("3t"));
        QCOMPARE(w->ActivePanel(), gPanels[3].data());
        QCOMPARE(w->ts[1]->SelectedKey(), QStringLiteral("1t"));
        verifyPanelSet(w);
    }

    // The right side is active both times, yet only the second FTP panel opens there: the first
    // goes left whatever side is active. Panel 2 has to be activated again in between, since
    // opening panel 3 would otherwise decide the side.
    void firstFtpPanelGoesLeft()
    {
        fCorvane* w = open();
        w->activatePanel(gPanels[2]); // the right side is active
        w->mnuWindowNewFtpPanel->trigger();
        QVERIFY(gPanels[3]->bFtp());
        QCOMPARE(gPanels[3]->FMts(), 0);
        w->activatePanel(gPanels[2]);
        w->mnuWindowNewFtpPanel->trigger();
        QCOMPARE(gPanels[4]->FMts(), 1);
        verifyPanelSet(w);
    }

    void arrangementGeometry()
    {
        fCorvane* w = openShown();
        const double tpp = TwipsPerPixel(w->logicalDpiX());
        // The client size is in twips and panel geometry in pixels. The expected values halve
        // first and convert afterwards, because halving the pixels instead could round differently
        // by one.
        auto px = [tpp](int twips) { return TwipsToPixels(twips, tpp); };
        w->CreatePanel(false, 0); // 3 behind panel 1
        w->activatePanel(gPanels[1]);
        w->ts[0]->Select(1);
        const int cw = w->ClientWidth();
        const int ch = w->ClientHeight();
        QVERIFY(cw > 0 && ch > 0);

        w->mnuWindowTileVertical->trigger();
        QCOMPARE(gPanels[1]->geometry(), QRect(0, 0, px(HalfOf(cw)), px(ch)));
        QCOMPARE(gPanels[2]->geometry(), QRect(px(HalfOf(cw)), 0, px(HalfOf(cw)), px(ch)));

        w->mnuWindowTileHorizontal->trigger();
        QCOMPARE(gArrangeMode, 1);
        QCOMPARE(gPanels[1]->geometry(), QRect(0, 0, px(cw), px(HalfOf(ch))));
        QCOMPARE(gPanels[2]->geometry(), QRect(0, px(HalfOf(ch)), px(cw), px(HalfOf(ch))));

        w->mnuWindowMaximize->trigger();
        QCOMPARE(gPanelState, 2);
        QCOMPARE(gPanels[1]->geometry(), QRect(0, 0, px(cw), px(ch)));
        // With one panel maximised, both the other side's panel and the one behind on the same
        // side are moved to the kHiddenLeft position.
        for (int n : { 2, 3 })
            QCOMPARE(gPanels[n]->pos(), QPoint(px(kHiddenLeft), px(kHiddenLeft)));

        // Re-applying the arrangement (every panel activation does) keeps the marks.
        for (int i = 0; i < 3; ++i) {
            w->ArrangeChildren();
            QVERIFY(w->mnuWindowMaximize->isChecked());
            QVERIFY(!w->mnuWindowRestore->isChecked());
        }
        // Restoring must also end a maximised viewer. The panels return to the tiling one above
        // the other, because gArrangeMode kept its 1 while the panel was maximised.
        w->bViewerMaximized = true;
        w->mnuWindowRestore->trigger();
        QVERIFY(!w->bViewerMaximized);
        QCOMPARE(gPanelState, 0);
        QVERIFY(w->mnuWindowRestore->isChecked());
        QVERIFY(!w->mnuWindowMaximize->isChecked());
        QVERIFY(w->mnuWindowTileHorizontal->isChecked());
        QCOMPARE(gPanels[1]->geometry(), QRect(0, 0, px(cw), px(HalfOf(ch))));
        w->ArrangeChildren();
        QVERIFY(w->mnuWindowTileHorizontal->isChecked());

        // An arrangement mode the menu never writes re-applies nothing.
        gArrangeMode = 3;
        // The odd position is a marker: any arranging would move the panel away from it.
        gPanels[1]->move(5, 5);
        w->ArrangeChildren();
        QCOMPARE(gPanels[1]->pos(), QPoint(5, 5));
    }

    void keysAndWheelOnAStripBringTheirPanel()
    {
        fCorvane* w = openShown();
        w->CreatePanel(false, 0); // second tab on the left
        w->activatePanel(gPanels[3]);
        TabStrip* strip = w->ts[0];
        QCOMPARE(strip->SelectedKey(), QStringLiteral("3t"));
        strip->setFocus();
        QTest::keyClick(strip, Qt::Key_Left);
        QCOMPARE(strip->SelectedKey(), QStringLiteral("1t"));
        QCOMPARE(w->ActivePanel(), gPanels[1].data());
        // An angle delta of -120 is one notch of an ordinary wheel towards the user, which selects
        // the next tab, from 1t to 3t. The event is sent to the strip directly and carries both
        // the local and the global position.
        QWheelEvent wheel(QPointF(5, 5), strip->mapToGlobal(QPointF(5, 5)), QPoint(),
            QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
        QCOMPARE(strip->SelectedKey(), QStringLiteral("3t"));
        QCOMPARE(w->ActivePanel(), gPanels[3].data());
    }

    void headerLabelsFollowTheStrip()
    {
        fCorvane* w = openShown();
        // Visibility is asked relative to the panel, so the answer is the label's own state and
        // does not depend on whether the panel itself is shown. Labels 2 to 4 appear once the
        // panel's strip holds a second tab; panel 2 stays alone on its side and does not get them.
        QVERIFY(!gPanels[1]->lblHdr[2]->isVisibleTo(gPanels[1]));
        w->CreatePanel(false, 0); // second tab on the left
        for (int n : { 1, 3 })
            for (int i = 2; i <= 4; ++i)
                QVERIFY(gPanels[n]->lblHdr[i]->isVisibleTo(gPanels[n]));
        QVERIFY(!gPanels[2]->lblHdr[3]->isVisibleTo(gPanels[2]));
    }

    void windowPlaceSurvivesAClose()
    {
        fCorvane* w = openShown();
        const double tpp = TwipsPerPixel(w->logicalDpiX());
        // The first showing of a fresh registry: left 1000, height 6000, and
        // the frame on the screen.
        QCOMPARE(w->geometry().x(), TwipsToPixels(1000, tpp));
        QCOMPARE(w->height(), TwipsToPixels(6000, tpp));
        QVERIFY(w->screen()->availableGeometry().contains(w->frameGeometry()));
        // The client area's place is saved and restored (not the frame's).
        w->setGeometry(40, 30, 620, 410);
        // Lets the move and resize events arrive before the close saves the place.
        QCoreApplication::processEvents();
        closeAndReap(w);
        QCOMPARE(stored("WindowState", true).toInt(), 0);
        w = openShown();
        // The place is stored in twips, so this also checks that converting pixels to twips and
        // back returns the same pixels.
        QCOMPARE(w->geometry(), QRect(40, 30, 620, 410));
    }

    void maximisedWindowKeepsItsNormalPlace()
    {
        store("MainLeft", "1500", false);
        store("MainTop", "300", false);
        store("MainWidth", "9000", false);
        store("MainHeight", "6600", false);
        store("WindowState", 2, true);
        fCorvane* w = openShown();
        QVERIFY(w->isMaximized());
        QVERIFY(w->bStartMaximized);
        closeAndReap(w);
        QCOMPARE(stored("WindowState", true).toInt(), 2);
        // Closing while maximised must keep the normal place in the file. Saving the maximised
        // geometry instead would leave nothing to return to.
        QCOMPARE(stored("MainLeft", false).toString(), QStringLiteral("1500"));
        // Back to normal: the saved normal place, since the window never stood there.
        w = openShown();
        w->showNormal();
        QCoreApplication::processEvents();
        const double tpp = TwipsPerPixel(w->logicalDpiX());
        // Leaving the maximised state may take the window system a moment, so the check is
        // repeated until it holds or times out. At 96 dpi a pixel is 15 twips, so 1500 and 300
        // twips are 100 and 20 pixels.
        QTRY_COMPARE(
            w->geometry().topLeft(), QPoint(TwipsToPixels(1500, tpp), TwipsToPixels(300, tpp)));
        QCOMPARE(w->size(), QSize(TwipsToPixels(9000, tpp), TwipsToPixels(6600, tpp)));
        QVERIFY(!w->bStartMaximized);
        closeAndReap(w);
        QCOMPARE(stored("WindowState", true).toInt(), 0);
        QCOMPARE(stored("MainLeft", false).toString(), QStringLiteral("1500"));
        QCOMPARE(stored("MainWidth", false).toString(), QStringLiteral("9000"));
    }

    // Stored places and sizes from a hostile file: the window, its title bar
    // and the tree pane stay on the screen, at most its size.
    void storedPlaceIsHeldToTheScreen_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("tree");
        // The sizes are texts with exponents and exceed a 32-bit integer, so they have to be
        // limited before they are converted to pixels.
        QTest::newRow("far up-left, huge") << "-9000"
                                           << "-9000"
                                           << "1e12"
                                           << "1e12"
                                           << "1e9";
        // Only the top is out of range here, so the row shows that a window of ordinary size is
        // brought back down.
        QTest::newRow("title bar far above") << "1500"
                                             << "-1000000000"
                                             << "6000"
                                             << "4000"
                                             << "3000";
        // 2147483647 is the largest signed 32-bit value; adding a height or width to it in that
        // type would overflow.
        QTest::newRow("far down-right") << "1e9"
                                        << "2147483647"
                                        << "6000"
                                        << "4000"
                                        << "2147483647";
    }
    void storedPlaceIsHeldToTheScreen()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, tree);
        store("MainLeft", left, false);
        store("MainTop", top, false);
        store("MainWidth", width, false);
        store("MainHeight", height, false);
        store("MDISpl", tree, false);
        fCorvane* w = openShown();
        const QRect area = w->screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(w->geometry()),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(w->geometry().x())
                           .arg(w->geometry().y())
                           .arg(w->geometry().width())
                           .arg(w->geometry().height())));
        // Room above the client area for the title bar.
        QVERIFY(w->geometry().top() > area.top());
        const double tpp = TwipsPerPixel(w->logicalDpiX());
        // Both sides are in twips: the screen's width is converted, and the tree pane may take at
        // most all of it.
        QVERIFY2(w->TreePaneWidth() <= PixelsToTwips(area.width(), tpp),
            qPrintable(QString::number(w->TreePaneWidth())));
        closeAndReap(w);
    }

    void optionsSplitterAndPanelsSurviveAClose()
    {
        fCorvane* w = openShown();
        w->mnuConfigureShowGridLines->trigger();
        w->mnuViewInitialViewi[1]->trigger();
        w->mnuFileMRUAddDelayi[4]->trigger();
        QCOMPARE(gMruAddDelay, 30000);
        QCOMPARE(stored("mnuConfigureShowGridLines", true).toInt(), 1);
        // Drag the splitter 500 twips to the right and let go.
        const int splitterWidth = WidthTwips(w->picSplMDI);
        // The position handed over counts from the splitter's own left edge, and its middle
        // follows the mouse. Half its width is added to cancel that, so the pane grows by exactly
        // 500, from 3000 to 3500.
        w->picSplMDI_MouseMove(1, 500 + HalfOf(splitterWidth));
        w->picSplMDI_MouseUp();
        const int tree = w->TreePaneWidth();
        QCOMPARE(tree, 3500);
        w->CreatePanel(false, 0); // 3, left
        // Panel 2 becomes active before maximising, so at the close the right side is in front
        // while the left strip still has panel 3 selected.
        w->activatePanel(gPanels[2]);
        w->mnuWindowMaximize_Click();
        closeAndReap(w);

        QCOMPARE(stored("PanelCount", true).toInt(), 3);
        QCOMPARE(stored("MDISpl", false).toString(), QStringLiteral("3500"));
        QCOMPARE(stored("PanelState", true).toInt(), 2);
        // Left strip shows panel 3 (the last created), right shows panel 2; panel 1 is third.
        QCOMPARE(stored("RFPos1", false).toString(), QStringLiteral("0"));
        // The number in these names is the order of saving, not the slot. Slot 3 is saved first,
        // slot 2 second and slot 1 third, which gives the sides 0, 1, 0.
        QCOMPARE(stored("RFPos2", false).toString(), QStringLiteral("1"));
        QCOMPARE(stored("RFPos3", false).toString(), QStringLiteral("0"));
        QCOMPARE(stored("RFFTP1", false).toString(), QStringLiteral("False"));

        w = openShown();
        QVERIFY(w->mnuConfigureShowGridLines->isChecked());
        QVERIFY(w->mnuViewInitialViewi[1]->isChecked());
        QVERIFY(w->mnuFileMRUAddDelayi[4]->isChecked());
        QCOMPARE(w->TreePaneWidth(), 3500);
        QCOMPARE(gPanelCount, 3);
        QCOMPARE(gPanelState, 2);
        QVERIFY(w->mnuWindowMaximize->isChecked());
        QCOMPARE(w->ts[0]->Count(), 2);
        QCOMPARE(w->ts[1]->Count(), 1);
        verifyPanelSet(w);
    }

    // What survives is which folder stands on which side, not which slot showed it. After the swap
    // folderB is on the left and is saved first, so the next window shows it in panel 1.
    void foldersSurviveAClose()
    {
        const QString a = m_dir.filePath(QStringLiteral("folderA"));
        const QString b = m_dir.filePath(QStringLiteral("folderB"));
        QDir().mkpath(a);
        QDir().mkpath(b);
        store("mnuConfigureRememberFolders1", a, false);
        store("mnuConfigureRememberFolders2", b, false);
        fCorvane* w = open();
        QCOMPARE(fCorvane::PanelFolderToSave(gPanels[1]), a);
        QCOMPARE(fCorvane::PanelFolderToSave(gPanels[2]), b);
        // Swap: panel 2 now shows on the left and is saved as panel 1.
        w->mnuTabStripRightMouseSwapSides_Click();
        closeAndReap(w);
        QCOMPARE(stored("mnuConfigureRememberFolders1", false).toString(), b);
        QCOMPARE(stored("mnuConfigureRememberFolders2", false).toString(), a);
        w = open();
        QCOMPARE(fCorvane::PanelFolderToSave(gPanels[1]), b);
        QCOMPARE(fCorvane::PanelFolderToSave(gPanels[2]), a);
    }

    void tabOrderSurvivesAClose()
    {
        const QString a = m_dir.filePath(QStringLiteral("orderA"));
        const QString b = m_dir.filePath(QStringLiteral("orderB"));
        const QString c = m_dir.filePath(QStringLiteral("orderC"));
        for (const QString& f : { a, b, c })
            QDir().mkpath(f);
        store("mnuConfigureRememberFolders1", a, false);
        store("mnuConfigureRememberFolders2", b, false);
        fCorvane* w = open();
        w->activatePanel(gPanels[2]);
        w->CreatePanel(false, 0); // 3, right, shown
        // Gives the third panel a folder of its own, so that the tabs can be told apart after the
        // restart.
        QVERIFY(gPanels[3]->PTxShList1->Folder()->setPathName(c));
        QCOMPARE(w->ts[1]->Count(), 2);
        QCOMPARE(w->ts[1]->SelectedKey(), QStringLiteral("3t"));
        closeAndReap(w);

        w = open();
        // Looks a folder up by side and tab position, going from key to panel, because slots may
        // be numbered anew after a restart.
        const auto folderAt = [w](int side, int pos) {
            return fCorvane::PanelFolderToSave(w->PanelOfKey(w->ts[side]->Key(pos)));
        };
        QCOMPARE(w->ts[1]->Count(), 2);
        QCOMPARE(folderAt(1, 1), b);
        // The shown panel of a side is saved before the ones behind it, so c is saved ahead of b.
        // Opening the tabs simply in that order would give c, b; the strip must come back as b, c
        // with c selected.
        QCOMPARE(folderAt(1, 2), c);
        QCOMPARE(folderAt(1, w->ts[1]->SelectedPosition()), c);
        QCOMPARE(folderAt(0, 1), a);
    }

    void closeWithoutRememberFoldersKeepsTheOldValues()
    {
        store("mnuConfigureRememberFolders", 0, true);
        store("RFPos1", "1", false);
        store("RFPos2", "0", false);
        fCorvane* w = open();
        QVERIFY(!w->mnuConfigureRememberFtp->isEnabled());
        QVERIFY(w->mnuConfigureSetFolders->menuAction()->isEnabled());
        w->CreatePanel(false, 0);
        closeAndReap(w);
        QCOMPARE(stored("PanelCount", true).toInt(), 3);
        // With remembering off, the close still writes the panel count but leaves the sides alone:
        // the old value of panel 1 stays, and the third panel gets no entry at all.
        QCOMPARE(stored("RFPos1", false).toString(), QStringLiteral("1"));
        QCOMPARE(stored("RFPos3", false).toString(), QStringLiteral("<missing>"));
    }

    void closeDeletesExactlyTheFourWorkingFolders()
    {
        QStringList deleted, kept { "Other" };
        // The expectation is built from the application's own table, and "Other" adds one more
        // name that has to survive.
        for (const WorkingFolderRow& row : kWorkingFolders)
            (row.closeDeletes ? deleted : kept) << QString::fromLatin1(row.name);
        // The names are also spelled out, so that a changed mark in the table fails here instead
        // of quietly changing what the close deletes.
        QCOMPARE(deleted, (QStringList { "Tmp", "FtpTmpB", "FtpTmpC", "FtpCache" }));
        QDir home(m_home);
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        QDir().mkpath(outside);
        QFile keep(outside + QStringLiteral("/keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        fCorvane* w = open();
        for (const QString& name : deleted + kept) {
            // A file one level down makes the deletion recursive; removing only empty folders
            // would not pass.
            QVERIFY(home.mkpath(name + QStringLiteral("/sub")));
            QFile f(home.filePath(name + QStringLiteral("/sub/file")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A link inside goes, what it points to stays.
        QVERIFY(QFile::link(outside, home.filePath(QStringLiteral("Tmp/link"))));
        // Entries are stored before the close, so that the zero counts checked afterwards say
        // something about the close.
        FolderSizeStore(QStringLiteral("/x"), 12);
        FileSizeStore(QStringLiteral("k"), 1);
        // Turns null when the window is destroyed, whereas w would be left dangling and could not
        // be tested.
        QPointer<fCorvane> guard = w;
        closeAndReap(w);
        QCOMPARE(gFolderSizeCache.count(), 0);
        QCOMPARE(gPieKeyCache.count(), 0);
        QVERIFY(!guard);
        for (const QString& name : deleted)
            QVERIFY2(!home.exists(name), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(home.exists(name + QStringLiteral("/sub/file")), qPrintable(name));
        QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
        // Panels showing the desktop are saved by its name.
        QCOMPARE(
            stored("mnuConfigureRememberFolders1", false).toString(), QStringLiteral("Desktop"));
        for (int n = 1; n <= kPanelSlots; ++n)
            QVERIFY(!gPanels[n]);
        // A later click builds a fresh main window.
        w = open();
        QCOMPARE(gMainForm.data(), w);
        QCOMPARE(gPanelCount, 2);
    }

    // An edit whose save was refused (its folder swapped for a link) is kept
    // where the close does not delete it, and the message says where.
    void aKeptEditOutlivesTheClose()
    {
        const QString root = m_dir.folder(QStringLiteral("kept-edit"));
        const QByteArray sub = QFile::encodeName(root + QStringLiteral("/d/sub"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/d/sub")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/outside")));
        const QString path = root + QStringLiteral("/d/sub/f.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("one\n") == 4);
        file.close();
        fCorvane* w = openShown();
        fPanel* panel = w->VisiblePanel(0);
        panel->picViewer->show();
        panel->Form_Resize();
        panel->ViewFile(path);
        // The file is loaded in the background, so the test waits until loading has ended before
        // it edits.
        QTRY_VERIFY(!panel->textViewer->loading());
        QVERIFY(!panel->textViewer->locked());
        panel->textViewer->txtViewer->setCursorPosition(0);
        panel->textViewer->txtViewer->insertText(QStringLiteral("edit "));
        // Moves the folder away and puts a link in its place, so the same path now leads somewhere
        // else. The link's target is relative to the folder that holds it, d, and therefore means
        // the "outside" folder next to d.
        QCOMPARE(::rename(sub.constData(), (sub + ".moved").constData()), 0);
        QCOMPARE(::symlink("../outside", sub.constData()), 0);
        // The answer is queued before saveBack, which needs it as soon as it asks.
        m_prompts->buttonAnswers << QMessageBox::Yes;
        panel->textViewer->saveBack();
        const QString told = m_prompts->asked.last().text;
        const QString folder = m_home + QStringLiteral("/KeptEdits/");
        QVERIFY2(told.startsWith(path + QStringLiteral("\n\n"))
                && told.contains(QStringLiteral("kept in ") + folder),
            qPrintable(told));
        // Takes everything behind "kept in ", which is 8 characters long, as the path of the copy.
        // The message therefore has to end with that path.
        const QString copy = told.mid(told.indexOf(QStringLiteral("kept in ")) + 8);
        // Nothing may have been written through the link.
        QVERIFY(QDir(root + QStringLiteral("/outside")).isEmpty());

        closeAndReap(w);
        QVERIFY(!QDir(m_home + QStringLiteral("/Tmp")).exists());
        QFile kept(copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("edit one\n"));
    }

    void aWorkingFolderThatCannotGoIsReported()
    {
        // A file that cannot be deleted inside Tmp: the close says so.
        const QString stuck = m_home + QStringLiteral("/Tmp/sub/stuck");
        QVERIFY(QDir().mkpath(QFileInfo(stuck).path()));
        QFile f(stuck);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString parent = QFileInfo(stuck).path();
        const bool root = ::geteuid() == 0;
        // Root deletes from a closed folder; an immutable file stops even root.
        const auto setStuck = [&](bool on) {
            // Deleting a file needs write permission on its folder, not on the file itself, so for
            // an ordinary user the folder is made read-only. It keeps its execute bit so that it
            // can still be entered.
            if (!root)
                return QFile::setPermissions(parent,
                    on ? QFile::ReadOwner | QFile::ExeOwner
                       : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const int fd = ::open(QFile::encodeName(stuck).constData(), O_RDONLY);
            int flags = 0;
            bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
            // Only the immutable bit is changed in the flags just read, so that the file's other
            // attributes are written back as they were.
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            if (fd >= 0)
                ::close(fd);
            // False when the file system does not support these flags or the change is refused;
            // the test is then skipped, since it has nothing to show.
            return ok;
        };
        if (!setStuck(true))
            QSKIP("cannot make an undeletable file here");
        fCorvane* w = open();
        closeAndReap(w);
        // Undone before the checks, because a failed check returns at once and would leave a file
        // that neither later tests nor the temporary folder could remove.
        setStuck(false);
        QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
        QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Error Deleting File or Folder"));
        QVERIFY2(m_prompts->asked.last().text.contains(m_home + QStringLiteral("/Tmp")),
            qPrintable(m_prompts->asked.last().text));
        // The close could not remove Tmp, so it is removed here and does not stay behind in the
        // working folder shared by the tests.
        QVERIFY(QDir(m_home + QStringLiteral("/Tmp")).removeRecursively());
    }

    void myComputerIsSavedAsTheEmptyPath()
    {
        fCorvane* w = open();
        QVERIFY(gPanels[1]->PTxShList1->Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
        closeAndReap(w);
        // An entry that was never written would read as "<missing>", so this shows that the close
        // did write one. The next window must then open My Computer from it and not fall back to
        // the desktop.
        QCOMPARE(stored("mnuConfigureRememberFolders1", false).toString(), QString());
        w = open();
        QVERIFY(gPanels[1]->PTxShList1->Folder()->IsMyComputer());
    }

    // Deletes the window directly, so nothing that happens on a close has run. The slots and the
    // count must be cleared by the destruction alone, even while one of the panels has the focus.
    void destroyedWithoutACloseLeavesEmptySlots()
    {
        fCorvane* w = openShown();
        gPanels[2]->setFocus();
        delete w;
        QVERIFY(!gMainForm);
        QCOMPARE(gPanelCount, 0);
        for (int n = 1; n <= kPanelSlots; ++n)
            QVERIFY(!gPanels[n]);
    }

    void closeWithAWorkingFolderLinkRemovesOnlyTheLink()
    {
        // FtpCache as a link to a folder elsewhere: the link goes, the folder stays.
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere + QStringLiteral("/inner"));
        fCorvane* w = open();
        // The working folder is emptied after the window has opened, because a link can only be
        // made where no entry of that name exists.
        QDir(m_home).removeRecursively();
        QDir().mkpath(m_home);
        QVERIFY(QFile::link(elsewhere, m_home + QStringLiteral("/FtpCache")));
        closeAndReap(w);
        QVERIFY(!QFileInfo(m_home + QStringLiteral("/FtpCache")).isSymLink());
        QVERIFY(QDir(elsewhere + QStringLiteral("/inner")).exists());
    }

    void tabDoubleClickOpensAPanelAtTheActiveFolder()
    {
        const QString a = m_dir.filePath(QStringLiteral("dblA"));
        QDir().mkpath(a);
        store("mnuConfigureRememberFolders1", a, false);
        fCorvane* w = openShown();
        w->CreatePanel(false, 0); // 3 on the left
        // tabRect counts from 0, unlike the strip's own positions, so these are the first and the
        // second tab.
        const QPoint first = w->ts[0]->tabRect(0).center();
        const QPoint second = w->ts[0]->tabRect(1).center();
        // Two clicks on two different tabs at the same moment: no panel.
        QTest::mouseClick(w->ts[0], Qt::LeftButton, {}, first);
        QTest::mouseClick(w->ts[0], Qt::LeftButton, {}, second);
        QCOMPARE(gPanelCount, 3);
        // A second click on the same tab within 0.3 s.
        QTest::mouseClick(w->ts[0], Qt::LeftButton, {}, first);
        QCOMPARE(w->ActivePanel(), gPanels[1].data());
        QTest::mouseClick(w->ts[0], Qt::LeftButton, {}, first);
        QCOMPARE(gPanelCount, 4);
        // The new panel's folder is already in the file here, before any close, under the slot it
        // has taken.
        QCOMPARE(stored("mnuConfigureRememberFolders4", false).toString(), a);
        // The pair is used up, so the next click has no earlier one to combine with.
        QCOMPARE(w->lLastTabClick, qint64(0));
        verifyPanelSet(w);
    }

    // The click activates the panel at once but only notes the menu as pending action 2. The menu
    // opens once events are processed, which QTRY_VERIFY does while it waits.
    void rightClickShowsTheTabMenuLater()
    {
        fCorvane* w = openShown();
        QTest::mouseClick(w->ts[1], Qt::RightButton, {}, w->ts[1]->tabRect(0).center());
        QCOMPARE(w->lPendingAction, 2);
        QCOMPARE(w->ActivePanel(), gPanels[2].data());
        QVERIFY(!w->mnuTabStripRightMouse->isVisible());
        QTRY_VERIFY(w->mnuTabStripRightMouse->isVisible());
        QCOMPARE(w->lPendingAction, 0);
        // Closes the menu again, so that the popup is not still open when the window is closed.
        w->mnuTabStripRightMouse->hide();
    }

    // Pending action 1 is the swap. The strips are compared before any events are processed, to
    // show that the tabs do not move during the click itself.
    void middleClickSwapsLater()
    {
        fCorvane* w = openShown();
        QTest::mouseClick(w->ts[1], Qt::MiddleButton, {}, w->ts[1]->tabRect(0).center());
        QCOMPARE(w->lPendingAction, 1);
        QCOMPARE(w->ActivePanel(), gPanels[2].data());
        QCOMPARE(keys(w->ts[1]), QStringList { "2t" });
        QTRY_COMPARE(w->lPendingAction, 0);
        QCOMPARE(keys(w->ts[0]), QStringList { "2t" });
        QCOMPARE(keys(w->ts[1]), QStringList { "1t" });
        verifyPanelSet(w);
    }

    void draggingFilesOverATab()
    {
        fCorvane* w = openShown();
        w->CreatePanel(false, 0); // second tab on the left, selected
        QMimeData data;
        QList<QUrl> urls;
        for (int i = 1; i <= 7; ++i)
            urls << QUrl::fromLocalFile(QStringLiteral("/f%1").arg(i));
        data.setUrls(urls);
        // The signal is emitted by hand in place of a real drag. It must select the tab under the
        // mouse and name the files in the title: of the seven, six are listed and the rest becomes
        // "...".
        emit w->ts[0]->OLEDragOver(2, &data, 0);
        QCOMPARE(w->ts[0]->SelectedKey(), QStringLiteral("1t"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Dragging ~ /f1 /f2 /f3 /f4 /f5 /f6 ..."));
        // Called without data, the handler clears the title again.
        emit w->ts[0]->OLEDragOver(1, nullptr, -1);
        QCOMPARE(w->windowTitle(), QString());
    }

    // A double click toggles the tree pane: 2500 goes to 0, and the next one reopens it at a width
    // taken from the registry. With nothing stored that is 4000; a stored 50 is too narrow to use
    // and gives 3000.
    void splitterDoubleClickAndRelease()
    {
        fCorvane* w = openShown();
        w->SetTreePaneWidth(2500);
        w->picSplMDI_DblClick();
        QCOMPARE(w->TreePaneWidth(), 0);
        w->picSplMDI_DblClick();
        QCOMPARE(w->TreePaneWidth(), 4000); // "MDISpl" unset here: 4000
        // Releasing at 100 or less writes nothing.
        w->SetTreePaneWidth(80);
        w->picSplMDI_MouseUp();
        QCOMPARE(stored("MDISpl", false).toString(), QStringLiteral("<missing>"));
        store("MDISpl", "50", false);
        w->SetTreePaneWidth(0);
        w->picSplMDI_DblClick();
        QCOMPARE(w->TreePaneWidth(), 3000);
    }

    // The window is hidden only when the option is on and the tray icon is shown. Without the icon
    // it must stay minimised, as there would be nothing left to click to get it back.
    void minimiseToTrayHides_data()
    {
        QTest::addColumn<int>("toTray");
        QTest::addColumn<bool>("trayShown");
        QTest::addColumn<bool>("visible");
        QTest::newRow("to tray") << 1 << true << false;
        QTest::newRow("stays minimised") << 0 << true << true;
        QTest::newRow("no tray: stays minimised") << 1 << false << true;
    }
    void minimiseToTrayHides()
    {
        QFETCH(int, toTray);
        QFETCH(bool, trayShown);
        QFETCH(bool, visible);
        store("mnuConfigureMinimizetoTray", toTray, true);
        gTrayIconShown = trayShown;
        fCorvane* w = openShown();
        w->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        // Reset before the comparison, because a failed comparison returns and would leave the
        // flag set for the following tests.
        gTrayIconShown = false;
        QCOMPARE(w->isVisible(), visible);
    }

    void tabBarOnBottom()
    {
        fCorvane* w = openShown();
        // The frame with the tabs starts above the client area. Comparing the two tops before and
        // after the click shows the move without fixing any pixel values.
        QVERIFY(w->fraPanel[1]->y() < w->ClientArea()->y());
        w->mnuConfigureTabBarBottom->trigger();
        QCOMPARE(stored("mnuConfigureTabBarBottom", true).toInt(), 1);
        QVERIFY(w->fraPanel[1]->y() > w->ClientArea()->y());
        QCOMPARE(w->ts[0]->Placement(), 1);
        QCOMPARE(TopTwips(w->ts[0]), 30);
        QCOMPARE(TopTwips(w->lblts[0]), 0);
    }

    void sidePanelToggleIsStored()
    {
        fCorvane* w = openShown();
        const int before = w->ClientWidth();
        w->mnuViewSidePanel_Click();
        QVERIFY(w->SideBarVisible());
        QCOMPARE(stored("mnuViewSidePanel", true).toInt(), 1);
        // The client area gives up exactly the width of the side frame. The check that this width
        // is above zero keeps the comparison from passing when nothing has opened.
        QCOMPARE(w->ClientWidth(), before - WidthTwips(w->fraPanel[0]));
        QVERIFY(WidthTwips(w->fraPanel[0]) > 0);
    }
};

// Supplies a main function with a QApplication, which widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
