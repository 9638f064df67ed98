// The option items and fonts in a real main window with its panels: what a
// click changes at once, what it stores, and what a fresh window reads back.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "commands/ProgramVersion.h"
#include "commands/fColours.h"
#include "commands/fFilter.h"
#include "commands/mMenuItem.h"
#include "commands/mOptions.h"
#include "panel/PieAppearance.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextLinesEdit.h"
#include "panel/viewers/TextViewer.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShLink.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"
#include "shell/MainFormFactory.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The default is an invalid QVariant, so isValid() tells a value never written from a stored 0 or
// empty text. `asNumber` picks whether the value is read as a number or as text.
QVariant stored(const QString& name, bool asNumber)
{
    return RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, QVariant(), asNumber);
}
// Lets a test take a value away and then see whether a later click writes it again.
void removeStored(const QString& name)
{
    RegRemoveValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name);
}

// The width of the first column captioned "Type" among 1 to 3, -1 when none.
float typeWidth(PTxShList* list)
{
    for (int c = 1; c <= 3; ++c) {
        if (list->Columns().Caption(c) == QLatin1String("Type"))
            return list->Columns().Width(c);
    }
    return -1;
}

} // namespace

// Each function opens a real main window, works it through its menu items and checks the item, the
// panels and the stored value. Many then reopen the window to see what was kept. init() gives each
// run an empty registry file, and cleanup() closes whatever window is left.
class tst_options : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Borrowed from Prompts, which gets the object in initTestCase(). The same recorder serves the
    // whole run, so init() has to empty it.
    RecordingPrompts* m_prompts = nullptr;

    // gLoadingMain is true exactly while the window is being built, as code that runs during
    // loading can see. The result is null if the factory makes something other than an fCorvane.
    // The caller ends the window through closeAndReap(), not with delete.
    fCorvane* open()
    {
        gLoadingMain = true;
        auto* w = qobject_cast<fCorvane*>(CreateMainForm());
        gLoadingMain = false;
        return w;
    }
    // The closed window is destroyed by a deferred delete, which needs an event loop to be
    // delivered. None runs between the steps of a test, so the pending deletes are sent by hand.
    // Without this the old window would still exist when the next one opens. A null window is
    // allowed and only flushes.
    static void closeAndReap(fCorvane* w)
    {
        if (w)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The old window is gone before the new one reads the settings, so what the new one shows came
    // from storage. Pointers to the old window, its items and its panels are invalid afterwards;
    // use the returned one.
    fCorvane* reopen(fCorvane* w)
    {
        closeAndReap(w);
        return open();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
    }
    // The registry file is named after the function and the data row without blanks: choiceGroups
    // with "add delay" uses choiceGroupsadddelay.db. Each row thus starts with nothing stored.
    // Answers left over from a previous test are dropped, as they would answer the wrong question.
    void init()
    {
        qputenv("CORVANE_REGISTRY",
            m_env
                .filePath(QString::fromLatin1(QTest::currentTestFunction())
                    + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')) + ".db")
                .toUtf8());
        m_prompts->asked.clear();
        m_prompts->textAnswers.clear();
        m_prompts->buttonAnswers.clear();
        m_prompts->fontAnswers.clear();
        // The start-up entry is a file of its own outside the registry file, so a new registry
        // does not remove it.
        QFile::remove(platform::AutostartEntryPath(QStringLiteral("Corvane")));
    }
    // Runs after a failed check as well. It goes by gMainForm because a test may have replaced its
    // window, or closed it already, in which case this is null and nothing more is closed.
    void cleanup()
    {
        closeAndReap(gMainForm);
        QVERIFY(!gMainForm);
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    void freshRegistryDefaults()
    {
        fCorvane* w = open();
        // No desktop default for plain text here: the opener stands in.
        QCOMPARE(QFileInfo(MenuTag(w->mnuEditEditFile)).fileName(), QStringLiteral("xdg-open"));
        // Nothing is stored yet, so these are the built-in values. The last check asks the list
        // itself, since the item and the panel could disagree.
        QVERIFY(!w->mnuConfigureStartupwithWindows->isChecked());
        QVERIFY(!w->mnuConfigureDirectorySizeRead->isChecked());
        QVERIFY(!w->mnuViewShowAttribColumn->isChecked());
        QVERIFY(!w->SideBarVisible());
        QVERIFY(!gPanels[1]->PTxShList1->ShowAttribCol());
    }

    void choiceGroups_data()
    {
        // An item's number is its position in the menu plus `first`. Item `a` is clicked before
        // `b`, so choosing `b` is a real change whatever the default was.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("first"); // index of the menu's first child
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        // This menu counts from 1: number 4 is the action at position 3, and number 1 the one at
        // position 0.
        QTest::newRow("add delay") << "mnuFileMRUAddDelay" << 1 << 4 << 1;
        QTest::newRow("initial view") << "mnuViewInitialView" << 0 << 0 << 2;
        QTest::newRow("pie right click") << "mnuPieRightClick" << 0 << 0 << 1;
        QTest::newRow("pie left click") << "mnuPieLeftClick" << 0 << 2 << 0;
    }
    void choiceGroups()
    {
        QFETCH(QString, menu);
        QFETCH(int, first);
        QFETCH(int, a);
        QFETCH(int, b);
        fCorvane* w = open();
        auto* parent = w->findChild<QMenu*>(menu);
        QVERIFY(parent);
        const QList<QAction*> items = parent->actions();
        // Walks the whole menu, so it also catches an old mark that was not taken away when the
        // new one was set.
        const auto checkedOnly = [&](int index) {
            for (int i = 0; i < items.size(); ++i)
                QCOMPARE(items[i]->isChecked(), i + first == index);
        };
        items[a - first]->trigger();
        items[b - first]->trigger();
        checkedOnly(b);
        // The choice is kept twice: as text in the Tag of the menu's own action, and as a number
        // stored under the menu's name.
        QCOMPARE(MenuTag(parent->menuAction()), QString::number(b));
        QCOMPARE(stored(menu, true).toInt(), b);

        w = reopen(w);
        // The first menu went with its window, so it has to be looked up again by name.
        parent = w->findChild<QMenu*>(menu);
        QCOMPARE(MenuTag(parent->menuAction()), QString::number(b));
        // Choosing the current item again writes nothing.
        removeStored(menu);
        // With the stored value removed first, a write by this click would make it reappear.
        parent->actions()[b - first]->trigger();
        // A click on a checked action normally takes the mark off; in a choice group it has to
        // stay.
        QVERIFY(parent->actions()[b - first]->isChecked());
        QVERIFY(!stored(menu, true).isValid());
    }

    // The limit has a lower bound: an answer of 100 is raised to 32000, both in the item's Tag and
    // in the stored value.
    void textBoxLimitAsks()
    {
        fCorvane* w = open();
        m_prompts->textAnswers = { QStringLiteral("100") };
        w->mnuViewerTextBoxLimit->trigger();
        QCOMPARE(m_prompts->asked.last().text,
            QStringLiteral(
                "Please Enter the Maximum amount of Data to be read into the text viewer."));
        QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Corvane"));
        QCOMPARE(MenuTag(w->mnuViewerTextBoxLimit), QStringLiteral("32000"));
        QCOMPARE(stored(QStringLiteral("mnuViewerTextBoxLimit"), false).toString(),
            QStringLiteral("32000"));
        // Cancel and an empty answer change nothing.
        m_prompts->textAnswers = { QString() };
        // Two clicks for two cases: one with an empty answer queued, one with no answer left,
        // which the recorder treats as a cancel.
        w->mnuViewerTextBoxLimit->trigger();
        w->mnuViewerTextBoxLimit->trigger();
        QCOMPARE(MenuTag(w->mnuViewerTextBoxLimit), QStringLiteral("32000"));
    }

    void shrinkTypeColumn()
    {
        fCorvane* w = open();
        // Adds a third panel, so that one list without a "Type" column can stand beside two that
        // have it.
        w->CreatePanel(false, 0);
        PTxShList* first = gPanels[1]->PTxShList1;
        PTxShList* second = gPanels[2]->PTxShList1;
        PTxShList* icons = gPanels[3]->PTxShList1;
        // The option must pass over such a list: typeWidth() still answers -1 for it after the
        // click.
        icons->setViewStyle(PTxShList::List); // no "Type" among its columns
        QVERIFY(w->mnuViewShrinkTypeColumn->isChecked());

        // Off before ever on in this window: the Type columns get 1,800 twips.
        w->mnuViewShrinkTypeColumn->trigger();
        QVERIFY(!w->mnuViewShrinkTypeColumn->isChecked());
        QCOMPARE(stored(QStringLiteral("mnuViewShrinkTypeColumn"), true).toInt(), 0);
        // Widths are set in twips but end up as whole pixels. One pixel at 96 dpi is 15 twips, so
        // a difference below 16 allows for that rounding.
        QVERIFY(qAbs(typeWidth(first) - 1800) < 16);
        QVERIFY(qAbs(typeWidth(second) - 1800) < 16);
        QCOMPARE(typeWidth(icons), -1.0f);

        // On: 300 twips, shown at the start of its cells, remembering the
        // first list's column 2 in hundreds.
        first->Columns().setWidth(2, 2460);
        w->mnuViewShrinkTypeColumn->trigger();
        // A header may not shrink as far as 300 twips; the expected width is then the narrowest it
        // allows.
        const float narrow = std::max(300.0f, first->Columns().NarrowestWidth());
        QVERIFY(qAbs(typeWidth(first) - narrow) < 16);
        QVERIFY(qAbs(typeWidth(second) - narrow) < 16);
        // Off again: the remembered 24 hundreds.
        w->mnuViewShrinkTypeColumn->trigger();
        // Checked on the second list, whose own width was not changed by hand: the width
        // remembered from the first list is given to the others as well.
        QVERIFY(qAbs(typeWidth(second) - 2400) < 16);
    }

    void rememberFoldersAndSetPanels()
    {
        const QString chosen = m_env.folder(QStringLiteral("start1"));
        fCorvane* w = open();
        // Turning this on opens the choice of start folders and shuts out the FTP variant, whose
        // mark is off and which cannot be clicked meanwhile.
        w->mnuConfigureRememberFolders->trigger();
        QVERIFY(w->mnuConfigureSetFolders->menuAction()->isEnabled());
        QVERIFY(!w->mnuConfigureRememberFtp->isEnabled());
        QVERIFY(!w->mnuConfigureRememberFtp->isChecked());
        // The other item changes as a side effect only, so nothing is written for it.
        QVERIFY(!stored(QStringLiteral("mnuConfigureRememberFtp"), true).isValid());

        m_prompts->textAnswers = { chosen };
        // The items are numbered by tab, and the number becomes part of the stored name:
        // mnuConfigureSetFoldersi1 for tab 1.
        w->mnuConfigureSetFoldersi[1]->trigger();
        QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Select the start up Folder"));
        QCOMPARE(MenuTag(w->mnuConfigureSetFoldersi[1]), chosen);
        QCOMPARE(stored(QStringLiteral("mnuConfigureSetFoldersi1"), false).toString(), chosen);
        m_prompts->textAnswers.clear(); // cancel keeps the folder
        w->mnuConfigureSetFoldersi[1]->trigger();
        QCOMPARE(MenuTag(w->mnuConfigureSetFoldersi[1]), chosen);

        // A fresh window starts tab 1 there, and applies the same enabling rule.
        w = reopen(w);
        QVERIFY(w->mnuConfigureSetFolders->menuAction()->isEnabled());
        QVERIFY(!w->mnuConfigureRememberFtp->isEnabled());
        // Compared as QDir, so a different spelling of the same folder, such as a trailing slash,
        // does not matter.
        QCOMPARE(QDir(gPanels[1]->PTxShList1->Folder()->PathName()), QDir(chosen));
    }

    // The start-up option has no stored value to go by: the entry file in the desktop's start-up
    // folder is the state. The mark is worked out from it each time a window opens.
    void startupWithTheSystem()
    {
        const QString entry = platform::AutostartEntryPath(QStringLiteral("Corvane"));
        fCorvane* w = open();
        w->mnuConfigureStartupwithWindows->trigger();
        QVERIFY(w->mnuConfigureStartupwithWindows->isChecked());
        PTxShLink link;
        // The entry is read back through PTxShLink, which shows that it is a proper shortcut. Its
        // target is the running program, here the test itself.
        QVERIFY(link.Open(entry) && link.IsShortcut());
        QCOMPARE(link.Target(), QCoreApplication::applicationFilePath());
        w = reopen(w);
        QVERIFY(w->mnuConfigureStartupwithWindows->isChecked());
        // Removed from the desktop's own start-up settings: the mark follows.
        QVERIFY(QFile::remove(entry));
        w = reopen(w);
        QVERIFY(!w->mnuConfigureStartupwithWindows->isChecked());
        // The mark is off at this point, so the first click writes the entry again and the second
        // has to delete it.
        w->mnuConfigureStartupwithWindows->trigger();
        w->mnuConfigureStartupwithWindows->trigger();
        QVERIFY(!QFileInfo::exists(entry));
    }

    void listOptionsReachEveryPanel()
    {
        fCorvane* w = open();
        w->mnuViewShowAttribColumn->trigger();
        // Read directly because this option is stored under kExplorerAdvancedKey, where stored()
        // does not look.
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kExplorerAdvancedKey,
                     QStringLiteral("ShowAttribCol"), 0, true)
                     .toInt(),
            1);
        w->mnuConfigureShowGridLines->trigger();
        w->CreatePanel(false, 0);
        for (int n = 1; n <= 2; ++n) {
            // Panels 1 and 2 existed before the clicks and were changed on the spot; panel 3 was
            // made afterwards and has to pick the options up while being built.
            QVERIFY(gPanels[n]->PTxShList1->ShowAttribCol());
            QVERIFY(gPanels[n]->PTxShList1->GridLines());
        }
        // A panel made later follows as well.
        QVERIFY(gPanels[3]->PTxShList1->ShowAttribCol());
        QVERIFY(gPanels[3]->PTxShList1->GridLines());
        w = reopen(w);
        QVERIFY(w->mnuViewShowAttribColumn->isChecked());
        QVERIFY(gPanels[1]->PTxShList1->ShowAttribCol());
    }

    void directorySizeReadIsNotStored()
    {
        fCorvane* w = open();
        // One made-up entry, so that the count shows when the cache is emptied.
        FolderSizeStore(QStringLiteral("/x"), 1);
        w->mnuConfigureDirectorySizeRead->trigger();
        QVERIFY(gDirSizeRead);
        QVERIFY(w->mnuConfigureDirectorySizeRead->isChecked());
        // Turning the option on keeps sizes already known; turning it off drops them.
        QCOMPARE(gFolderSizeCache.count(), 1);
        w->mnuConfigureDirectorySizeRead->trigger();
        QVERIFY(!gDirSizeRead);
        QCOMPARE(gFolderSizeCache.count(), 0);
        QVERIFY(!stored(QStringLiteral("mnuConfigureDirectorySizeRead"), true).isValid());
        // Closed while on, the next window starts with it off, as its mark says.
        w->mnuConfigureDirectorySizeRead->trigger();
        w = reopen(w);
        QVERIFY(!w->mnuConfigureDirectorySizeRead->isChecked());
        // gDirSizeRead is a global and outlives the window. If opening a window did not reset it,
        // it would still be true while the new item shows no mark.
        QVERIFY(!gDirSizeRead);
        QVERIFY(!w->Option(PanelOption::DirectorySizeRead).toBool());
    }

    // What a panel reads by id is what the item holds, before and after a click.
    void panelOptionsFollowTheirItems_data()
    {
        // The id travels as an int and is cast back to PanelOption in the test. For items with a
        // check mark both `answer` and `after` stay empty.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("answer"); // a free value's answer
        QTest::addColumn<QString>("after"); // a choice's or free value's Tag after the click
        const auto check = [](const char* tag, PanelOption id, const char* item) {
            QTest::newRow(tag) << int(id) << item << QString() << QString();
        };
        check("grid lines", PanelOption::ShowGridLines, "mnuConfigureShowGridLines");
        check("tile viewer", PanelOption::TileViewerVertically, "mnuViewTileViewerVertically");
        check("shrink type", PanelOption::ShrinkTypeColumn, "mnuViewShrinkTypeColumn");
        check("full path", PanelOption::FullPathTabBar, "mnuConfigureFullPathTabBar");
        check("html as ascii", PanelOption::HtmlasAscii, "mnuViewerHtmlasAscii");
        check("auto size", PanelOption::AutoSizeLargeImages, "mnuViewerAutoSizeLargeImages");
        check("directory sizes", PanelOption::DirectorySizeRead, "mnuConfigureDirectorySizeRead");
        // For a choice menu `after` is used twice: as the position of the action to click and as
        // the Tag expected afterwards. That works because these menus count from 0.
        QTest::newRow("initial view")
            << int(PanelOption::InitialView) << "mnuViewInitialView" << QString() << "1";
        QTest::newRow("label format")
            << int(PanelOption::PieLabelFormat) << "mnuPieLabelFormat" << QString() << "2";
        QTest::newRow("left click")
            << int(PanelOption::PieLeftClick) << "mnuPieLeftClick" << QString() << "2";
        QTest::newRow("right click")
            << int(PanelOption::PieRightClick) << "mnuPieRightClick" << QString() << "0";
        QTest::newRow("text box limit") << int(PanelOption::TextBoxLimit) << "mnuViewerTextBoxLimit"
                                        << "100000"
                                        << "100000";
        // The answer is a percentage while the option holds a fraction: 5 becomes 0.05.
        QTest::newRow("small share") << int(PanelOption::PieSmallPercent) << "mnuPieSmallPercent"
                                     << "5"
                                     << "0.05";
    }
    void panelOptionsFollowTheirItems()
    {
        QFETCH(int, id);
        QFETCH(QString, item);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        fCorvane* w = open();
        const auto option = PanelOption(id);
        QAction* a = w->MenuItem(item);
        QVERIFY(a);
        // The starting value is read, not assumed, since some of these options begin on and others
        // off. One click has to turn it round in the item and in Option() alike.
        if (a->isCheckable()) {
            const bool before = a->isChecked();
            QCOMPARE(w->Option(option).toBool(), before);
            a->trigger();
            QCOMPARE(w->Option(option).toBool(), !before);
            return;
        }
        QCOMPARE(w->Option(option).toString(), MenuTag(a));
        // An action that carries a menu is a choice; without one it asks for a free value, which
        // has to be queued before the click.
        if (QMenu* choice = a->menu())
            choice->actions().at(after.toInt())->trigger();
        else {
            m_prompts->textAnswers = { answer };
            a->trigger();
        }
        QCOMPARE(w->Option(option).toString(), after);
    }

    // The two a panel sets change the item only: nothing runs, nothing is stored.
    void panelsSetTheirOptionsUnstored()
    {
        fCorvane* w = open();
        // SetOption() is the way for panels, as opposed to a user's click: the item follows, but
        // the value ends with the window.
        w->SetOption(PanelOption::HtmlasAscii, true);
        QVERIFY(w->mnuViewerHtmlasAscii->isChecked());
        w->SetOption(PanelOption::PieSmallPercent, QStringLiteral("0.02"));
        QCOMPARE(MenuTag(w->mnuPieSmallPercent), QStringLiteral("0.02"));
        // An invalid value means that nothing was written at all, not merely that the default was
        // written.
        QVERIFY(!stored(QStringLiteral("mnuViewerHtmlasAscii"), true).isValid());
        QVERIFY(!stored(QStringLiteral("mnuPieSmallPercent"), false).isValid());
    }

    // Both answers store the new setting; they differ only in whether the window closes now.
    void treeOptionAsksToClose_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    void treeOptionAsksToClose()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        fCorvane* w = open();
        m_prompts->buttonAnswers = { QMessageBox::StandardButton(answer) };
        w->mnuConfigureTree->trigger();
        QCOMPARE(m_prompts->asked.last().text, QStringLiteral("Exit (for change to take effect)?"));
        // Stored under a name of its own and as the text "True", not as a number under the item's
        // name as most marks are.
        QCOMPARE(stored(QStringLiteral("DisableTree"), false).toString(), QStringLiteral("True"));
        // After "yes" the window is waiting for its deferred delete, and gMainForm becomes null
        // only once that is delivered. From here on `w` may be used only in the "no" case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(gMainForm.isNull(), closes);
        // The tree changes only with a new window.
        if (!closes)
            QVERIFY(w->PTxShTree1->isVisibleTo(w) || w->TreePaneWidth() > 0);
    }

    void maxPanelForViewer()
    {
        fCorvane* w = open();
        // The option acts at once only when the panels are maximized. While they are tiled the
        // click sets the option and leaves the viewer alone.
        w->mnuViewerMaxTabs->trigger();
        QVERIFY(!w->bViewerMaximized); // the panels are tiled
        QVERIFY(!w->mnuWindowMaximize->isChecked());
        // Turned off again, so that the click after maximizing is once more a change to on.
        w->mnuViewerMaxTabs->trigger();
        w->mnuWindowMaximize_Click();
        w->mnuViewerMaxTabs->trigger();
        // The same click now enlarges the viewer, as the window is maximized.
        QVERIFY(w->bViewerMaximized);
        QCOMPARE(stored(QStringLiteral("mnuViewerMaxTabs"), true).toInt(), 1);
    }

    void fontCancelChangesNothing()
    {
        fCorvane* w = open();
        const QFont list = gPanels[1]->PTxShList1->font();
        // No font answer is queued, so each of the three dialogs counts as cancelled.
        for (QAction* a :
            { w->mnuConfigureFontsFile, w->mnuConfigureFontsTab, w->mnuConfigureFontsViewer })
            a->trigger();
        QCOMPARE(m_prompts->count(QStringLiteral("font")), 3);
        QCOMPARE(gPanels[1]->PTxShList1->font(), list);
        QCOMPARE(g_ConfigureFontsFile_Name, QStringLiteral("MS Sans Serif"));
        // One value from each of the three font groups, and a different part each time: name, size
        // and weight.
        for (const char* name : { "g_ConfigureFontsFile_Name", "g_ConfigureFontsTab_Size",
                 "g_ConfigureFontsViewer_Bold" })
            QVERIFY2(!stored(QString::fromLatin1(name), false).isValid(), name);
    }

    void largeFileFontSkipsThePathBox()
    {
        fCorvane* w = open();
        // Taken before the change, to show below that these two sizes stay as they were.
        const double pathSize = w->cboPath->font().pointSizeF();
        const double treeSize = w->PTxShTree1->font().pointSizeF();
        QFont big(QStringLiteral("DejaVu Serif"));
        big.setPointSizeF(18);
        big.setWeight(QFont::Bold);
        m_prompts->fontAnswers = { big };
        w->mnuConfigureFontsFile->trigger();
        // The lists take the font whole, size included, in both panels and without a new window.
        for (int n = 1; n <= 2; ++n) {
            const QFont f = gPanels[n]->PTxShList1->font();
            QCOMPARE(f.pointSizeF(), 18.0);
            QCOMPARE(f.family(), QStringLiteral("DejaVu Serif"));
        }
        // The path box and the tree take family and weight but keep their own size: 18 points is
        // too large for them.
        for (QWidget* c : std::initializer_list<QWidget*> { w->cboPath, w->PTxShTree1 }) {
            QCOMPARE(c->font().family(), QStringLiteral("DejaVu Serif"));
            QVERIFY(c->font().bold());
        }
        QCOMPARE(w->cboPath->font().pointSizeF(), pathSize);
        QCOMPARE(w->PTxShTree1->font().pointSizeF(), treeSize);
        QVERIFY(w->PTxShCombo1->font().pointSizeF() != 18.0);
        // A font is stored in parts, each under its own name; bold is written as 1.
        QCOMPARE(stored(QStringLiteral("g_ConfigureFontsFile_Size"), true).toInt(), 18);
        QCOMPARE(stored(QStringLiteral("g_ConfigureFontsFile_Bold"), true).toInt(), 1);

        // A fresh window's panels take it too.
        w = reopen(w);
        // The size is read back into its global before the panels are built, and panel 1 then
        // takes it from there.
        QCOMPARE(g_ConfigureFontsFile_Size, 18.0f);
        QCOMPARE(gPanels[1]->PTxShList1->font().pointSizeF(), 18.0);
    }

    void viewerFontKeepsTheEdit()
    {
        fCorvane* w = open();
        fPanel* p = gPanels[1];
        TextLinesEdit* box = p->textViewer->txtViewer;
        box->setPlainText(QStringLiteral("edited text"));
        // Set after the text, so the mark stands for an edit not yet saved when the font changes.
        p->setDirtyBit(true);
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPointSizeF(11);
        m_prompts->fontAnswers = { f };
        w->mnuConfigureFontsViewer->trigger();
        // A new font restyles the text box, which must neither count as an edit nor clear the mark
        // of one, and must not reload the text.
        QVERIFY(p->DirtyBit());
        QCOMPARE(box->toPlainText(), QStringLiteral("edited text"));
        QCOMPARE(box->font().pointSizeF(), 11.0);
        QCOMPARE(box->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(g_ConfigureFontsViewer_Name, QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(stored(QStringLiteral("g_ConfigureFontsViewer_Size"), true).toInt(), 11);

        QFont tab(QStringLiteral("DejaVu Sans"));
        tab.setPointSizeF(9);
        m_prompts->fontAnswers = { tab };
        w->mnuConfigureFontsTab->trigger();
        // The tab font goes to the strips of tabs; unlike the other two fonts its size is held by
        // the window and not by a global.
        QCOMPARE(w->ts[0]->font().pointSizeF(), 9.0);
        QCOMPARE(w->g_ConfigureFontsTab_Size, 9.0f);
    }

    void selectAllText_data()
    {
        // The `state` word picks the branch in selectAllText() that takes away one condition for
        // selecting; "text" takes away none.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("selects");
        QTest::newRow("text viewer shown") << "text" << true;
        QTest::newRow("viewer area hidden") << "hidden" << false;
        QTest::newRow("pie chart shown") << "pie" << false;
        QTest::newRow("another viewer shown") << "cleared" << false;
    }
    void selectAllText()
    {
        QFETCH(QString, state);
        QFETCH(bool, selects);
        const QString file = m_env.folder(QStringLiteral("view")) + QStringLiteral("/a.txt");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("some words\n");
        out.close();
        fCorvane* w = open();
        fPanel* p = w->ActivePanel();
        // Shown first, so that the file really opens in the text viewer; the check after
        // ViewFile() makes sure the later steps start from there.
        p->picViewer->show();
        p->ViewFile(file);
        QVERIFY(p->textViewerShown());
        // Each branch changes one thing only. For the pie the Tag alone is set and no chart drawn,
        // which is enough for the command to leave the text alone.
        if (state == QLatin1String("hidden"))
            p->picViewer->hide();
        else if (state == QLatin1String("pie"))
            p->picViewer->setProperty("Tag", QStringLiteral("Pie"));
        else if (state == QLatin1String("cleared"))
            p->ViewerClearAll();
        w->mnuViewerSelectAll->trigger();
        // The text is still in the box in the hidden and pie cases, so a missing selection there
        // comes from the command's own test.
        QCOMPARE(p->textViewer->txtViewer->hasSelection(), selects);
    }

    void fullPathTabBarChangesEveryTabAtOnce()
    {
        // The "&" in the name matters: in a tab's text it would otherwise mark a shortcut letter.
        const QString a = m_env.folder(QStringLiteral("R&D"));
        const QString b = m_env.folder(QStringLiteral("tabs two"));
        fCorvane* w = open();
        QVERIFY(gPanels[1]->PTxShList1->Folder()->setPathName(a));
        QVERIFY(gPanels[2]->PTxShList1->Folder()->setPathName(b));
        // The lowest bit of FMts() picks one of the two strips, and a tab's key is its panel
        // number with a "t", such as "1t". Caption() gives the plain name.
        const auto caption = [w](int slot) {
            TabStrip* strip = w->ts[gPanels[slot]->FMts() & 1];
            return strip->Caption(strip->PositionOfKey(QString::number(slot) + QLatin1Char('t')));
        };
        // Reads what the tab bar itself draws. PositionOfKey() counts from 1 and tabText() from 0,
        // hence the - 1.
        const auto shown = [w](int slot) {
            TabStrip* strip = w->ts[gPanels[slot]->FMts() & 1];
            return strip->tabText(
                strip->PositionOfKey(QString::number(slot) + QLatin1Char('t')) - 1);
        };
        QCOMPARE(caption(1), QStringLiteral("R&D"));
        // The "&" is shown, not taken for a shortcut letter.
        QCOMPARE(shown(1), QStringLiteral("R&&D"));
        // One click renames the tabs of both panels at once, and the next one brings the short
        // names back.
        w->mnuConfigureFullPathTabBar->trigger();
        QCOMPARE(caption(1), a);
        QCOMPARE(caption(2), b);
        w->mnuConfigureFullPathTabBar->trigger();
        QCOMPARE(caption(1), QStringLiteral("R&D"));
        QCOMPARE(caption(2), QStringLiteral("tabs two"));
        closeAndReap(w);
    }

    void optionsSurviveAClose()
    {
        const QString editor = m_env.folder(QStringLiteral("bin")) + QStringLiteral("/myedit.sh");
        fCorvane* w = open();
        m_prompts->textAnswers = { editor };
        w->mnuConfigureDefaultEditor->trigger();
        QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Select Editor"));
        // The item shows the editor's file name without folder and ending, while its Tag keeps the
        // full path.
        QCOMPARE(w->mnuEditEditFile->text(), QStringLiteral("myedit"));
        // Also checks the reading of numbers: the exponent form is accepted and kept as 1000000.
        m_prompts->textAnswers = { QStringLiteral("1e6") };
        w->mnuViewerTextBoxLimit->trigger();
        // Each of these items is clicked once, so each ends opposite to its default. Those checked
        // as off below started on, and the others started off.
        w->mnuConfigureFullPathTabBar->trigger();
        w->mnuViewTileViewerVertically->trigger();
        w->mnuConfigureMinimizetoTray->trigger();
        w->mnuViewerAutoSizeLargeImages->trigger();
        w->mnuConfigureGlobalMemoryCaption->trigger();
        w->mnuViewerAllowMultipleScreenSavers->trigger();

        w = reopen(w);
        QCOMPARE(MenuTag(w->mnuEditEditFile), editor);
        QCOMPARE(MenuTag(w->mnuViewerTextBoxLimit), QStringLiteral("1000000"));
        QVERIFY(w->mnuConfigureFullPathTabBar->isChecked());
        QVERIFY(w->mnuViewTileViewerVertically->isChecked());
        QVERIFY(!w->mnuConfigureMinimizetoTray->isChecked());
        QVERIFY(!w->mnuViewerAutoSizeLargeImages->isChecked());
        QVERIFY(!w->mnuConfigureGlobalMemoryCaption->isChecked());
        QVERIFY(w->mnuViewerAllowMultipleScreenSavers->isChecked());
        // The tiling is applied and not merely marked: with the viewer beside the list, the
        // splitter between them moves left and right.
        QCOMPARE(gPanels[1]->imgViewerSpl->cursor().shape(), Qt::SizeHorCursor);
    }

    void updateReminder()
    {
        // A fixed clock makes the stored times predictable.
        fCorvane::setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0)); });
        fCorvane* w = open();
        QVERIFY(w->mnuAutoUpdate->isChecked()); // a fresh registry: due at once
        QVERIFY(gUpdateAuto);
        // Called directly, as the window is not activated by a desktop here. It starts the check
        // and stores the next due time, seven days after the clock's.
        w->MainForm_Activate();
        QCOMPARE(stored(QStringLiteral("mnuAutoUpdate"), false).toString(),
            QStringLiteral("2026-03-11T10:00:00"));
        // A guarded pointer, because the dialog deletes itself once the check is over.
        QPointer<QDialog> update = w->findChild<QDialog*>(QStringLiteral("fwb"));
        QVERIFY(update);
        QCOMPARE(update->windowTitle(), QStringLiteral("Auto checking for updates"));
        QCOMPARE(gUpdateUrl,
            QStringLiteral("http://127.0.0.1:9/updates/") + VersionDigits(CurrentProgramVersion())
                + QStringLiteral(".htm"));
        // Nothing answers there: the automatic check closes without a word.
        QTRY_VERIFY_WITH_TIMEOUT(!update, 30000);
        QVERIFY(!gUpdateAuto);
        QVERIFY(gUpdateUrl.isEmpty());

        // Off stores the empty text, on the current date and time.
        w->mnuAutoUpdate->trigger();
        QVERIFY(!w->mnuAutoUpdate->isChecked());
        // The empty text is what marks the reminder as off, so the next window has no due time and
        // does not ask for a check.
        QCOMPARE(stored(QStringLiteral("mnuAutoUpdate"), false).toString(), QString());
        w = reopen(w);
        QVERIFY(!w->mnuAutoUpdate->isChecked());
        QVERIFY(!gUpdateAuto);
        // Turning it on stores the present time rather than one a week ahead, so the check is due
        // as soon as a window opens.
        w->mnuAutoUpdate->trigger();
        QCOMPARE(stored(QStringLiteral("mnuAutoUpdate"), false).toString(),
            QStringLiteral("2026-03-04T10:00:00"));
        w = reopen(w);
        QVERIFY(gUpdateAuto);
        // The flag is global and no check has used it up here; left on, it would reach the next
        // test.
        gUpdateAuto = false;
    }

    void manualCheckAndAbout()
    {
        fCorvane* w = open();
        // An empty registry makes an automatic check due; with the flag cleared the dialog opens
        // as a manual one, which its title shows.
        gUpdateAuto = false;
        w->mnuUpdateCorvane->trigger();
        QPointer<QDialog> update = w->findChild<QDialog*>(QStringLiteral("fwb"));
        QVERIFY(update);
        QCOMPARE(update->windowTitle(), QStringLiteral("Corvane Updater"));
        // A manual check stays open with its message; a second click only shows it.
        QTest::qWait(200);
        w->mnuUpdateCorvane->trigger();
        // The second click must find the open dialog and not make another.
        QCOMPARE(w->findChildren<QDialog*>(QStringLiteral("fwb")).size(), 1);
        QVERIFY(update);

        // The about screen is modal; a click closes it.
        QTimer::singleShot(300, this, [] {
            if (QWidget* about = QApplication::activeModalWidget())
                QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, 5));
        });
        w->mnuHelpAbout->trigger();
        // The about screen is destroyed when it closes, not kept hidden.
        QVERIFY(!w->findChild<QDialog*>(QStringLiteral("fSplash")));
        closeAndReap(w);
        QVERIFY(!update); // the window's dialogs go with it
        QVERIFY(gUpdateUrl.isEmpty());
    }

    void filterDialogSharesTheFilterBox()
    {
        fCorvane* w = open();
        // A word without wildcards is used as "*notes*" by the list, while the filter box and the
        // dialog keep it as it was typed.
        w->txtFilter->setText(QStringLiteral("notes"));
        w->mnuFileFilter->trigger();
        auto* filter = w->findChild<fFilter*>(QStringLiteral("fFilter"));
        QVERIFY(filter);
        QCOMPARE(w->ActivePanel()->PTxShList1->FileFilter(), QStringLiteral("*notes*"));
        QCOMPARE(filter->txtF->text(), QStringLiteral("notes"));
        // This check box stands for *.txt. A pattern that already has a wildcard goes to the box
        // and the list unchanged.
        filter->chkF[0]->click();
        QCOMPARE(w->txtFilter->text(), QStringLiteral("*.txt"));
        QCOMPARE(w->ActivePanel()->PTxShList1->FileFilter(), QStringLiteral("*.txt"));
        // The command again brings the same dialog.
        w->mnuFileFilter->trigger();
        QCOMPARE(w->findChildren<fFilter*>(QStringLiteral("fFilter")).size(), 1);
    }

    void pieSmallPercent_data()
    {
        // The answer is a percentage, with or without the sign, and the Tag holds it as a fraction
        // in text form. Zero is a valid answer; a negative number, a text that is no number and a
        // cancel leave the default of 0.01.
        QTest::addColumn<QString>("answer"); // "" : cancel
        QTest::addColumn<QString>("tag");
        QTest::newRow("percent sign") << "5%"
                                      << "0.05";
        QTest::newRow("plain") << "5"
                               << "0.05";
        // The digits kept are those of single precision, so 1.1 gives a plain 0.011 without a tail
        // of rounding digits.
        QTest::newRow("single precision") << "1.1"
                                          << "0.011";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("negative") << "-1"
                                  << "0.01";
        QTest::newRow("no number") << "abc"
                                   << "0.01";
        QTest::newRow("cancel") << ""
                                << "0.01";
    }
    void pieSmallPercent()
    {
        QFETCH(QString, answer);
        QFETCH(QString, tag);
        fCorvane* w = open();
        if (!answer.isEmpty())
            m_prompts->textAnswers = { answer };
        w->mnuPieSmallPercent->trigger();
        QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Small Files and Folders"));
        QCOMPARE(m_prompts->asked.last().text,
            QStringLiteral("Group files and folders\r\nsmaller than #.#% of\r\nthe total Folder "
                           "size\r\n(can be 0)"));
        QCOMPARE(MenuTag(w->mnuPieSmallPercent), tag);
        const QVariant written = RegReadValue(
            HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuPieSmallPercent", QVariant(), false);
        // For answers that change nothing there may be no stored value; it then counts as the
        // default, which is what the next window will show.
        QCOMPARE(written.isValid() ? written.toString() : QStringLiteral("0.01"), tag);
        w = reopen(w);
        QCOMPARE(MenuTag(w->mnuPieSmallPercent), tag);
    }

    void pieChartTwiceReturnsToTheViewer()
    {
        fCorvane* w = open();
        fPanel* p = w->ActivePanel();
        // These globals may still hold values from an earlier window. Set to something other than
        // the defaults, they show that opening the chart really loads them.
        gPieGradients = 0;
        gPieColours = {};
        // An entry in the size cache, so that its being emptied at the end can be seen.
        FolderSizeStore(QStringLiteral("/x"), 1);
        w->mnuViewPieChart->trigger();
        QVERIFY(p->pieMode());
        QVERIFY(p->viewerShown());
        // The appearance of a fresh registry.
        QCOMPARE(gPieGradients, 40);
        QCOMPARE(gPieDecline, 0.12f);
        QCOMPARE(gPieLineStyle, 0);
        QCOMPARE(gPieColours, kPieDefaultColours);
        // The second click leaves the chart and hides the viewer again, as it was before the
        // first. The sizes go too, since they are kept only while Directory Size Read is on.
        w->mnuViewPieChart->trigger();
        QVERIFY(!p->pieMode());
        QVERIFY(!p->viewerShown());
        QCOMPARE(gFolderSizeCache.count(), 0); // Directory Size Read is off
    }

    void labelFormatKeepsAnEditedViewer()
    {
        fCorvane* w = open();
        fPanel* p = w->ActivePanel();
        p->picViewer->show();
        p->textViewer->txtViewer->setPlainText(QStringLiteral("my edit"));
        p->setDirtyBit(true);
        // Twice, different items: one mark, the last index stored.
        w->mnuPieLabelFormati[2]->trigger();
        // After 2 and then 1 only item 1 may be marked, and 1 is the stored value: the later click
        // replaces the earlier one.
        w->mnuPieLabelFormati[1]->trigger();
        for (int i = 0; i <= 3; ++i)
            QCOMPARE(w->mnuPieLabelFormati[i]->isChecked(), i == 1);
        QCOMPARE(stored(QStringLiteral("mnuPieLabelFormat"), true).toInt(), 1);
        // No pie is shown: the viewer's edit is left alone.
        QCOMPARE(p->textViewer->text(), QStringLiteral("my edit"));
        QVERIFY(p->DirtyBit());
        m_prompts->textAnswers = { QStringLiteral("2%") };
        // The small share also affects the chart and so may redraw it, but without a chart it must
        // not touch the text either.
        w->mnuPieSmallPercent->trigger();
        QCOMPARE(p->textViewer->text(), QStringLiteral("my edit"));
    }

    void coloursDialogColoursThePanels()
    {
        fCorvane* w = open();
        w->mnuConfigureColours->trigger();
        auto* colours = w->findChild<fColours*>(QStringLiteral("fColours"));
        QVERIFY(colours);
        fPanel* p = gPanels[1];
        p->textViewer->txtViewer->setPlainText(QStringLiteral("edited"));
        p->setDirtyBit(true);
        m_prompts->colourAnswers = { { { QColor(1, 2, 3) }, QColor(0, 0x80, 0) } };
        // The dialog is worked by position and button: this point with the left button is the
        // viewer text. The queued colour is handed over by the recorder in place of a colour
        // dialog.
        colours->Form_MouseUp(Qt::LeftButton, 4000, 400); // viewer text
        // A colour is kept as one number with green in the second byte, so a green of 0x80 alone
        // is 0x8000.
        QCOMPARE(gViewerForeColor, qint64(0x8000));
        QCOMPARE(stored(QStringLiteral("mnuCCCVf"), true).toLongLong(), qint64(0x8000));
        // New colours are put on the open viewer without loading its text again, so the edit and
        // its mark stay.
        QVERIFY(p->DirtyBit());
        QCOMPARE(p->textViewer->txtViewer->palette().color(QPalette::Text), QColor(0, 0x80, 0));
        QCOMPARE(p->textViewer->text(), QStringLiteral("edited"));
        m_prompts->colourAnswers = { { {}, QColor(0x20, 0x20, 0x20) } };
        // The right button takes the background where the left takes the text colour; the three
        // parts of 0x20 give 0x202020.
        colours->Form_MouseUp(Qt::RightButton, 2000, 2500); // list background
        QCOMPARE(gListBackColor, qint64(0x202020));
        w = reopen(w);
        QCOMPARE(gListBackColor, qint64(0x202020));
        QCOMPARE(gViewerForeColor, qint64(0x8000));
    }

    // Only with CORVANE_OPTIONS_SCREENSHOT=<file.png> (for the docs).
    void screenshot()
    {
        const QString file = qEnvironmentVariable("CORVANE_OPTIONS_SCREENSHOT");
        if (file.isEmpty())
            QSKIP("CORVANE_OPTIONS_SCREENSHOT not set");
        fCorvane* w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // popup() returns at once, unlike exec(), so the menu can be drawn during the short wait
        // and then grabbed.
        w->mnuConfigure->popup(w->mapToGlobal(QPoint(120, 20)));
        QTest::qWait(300);
        QVERIFY(w->mnuConfigure->grab().save(file));
        w->mnuConfigure->hide();
    }
};

// Creates the application before the test object, so the paths used by a window come from m_env
// and init(), which run before any window is opened.
QTEST_MAIN(tst_options)
#include "tst_options.moc"
