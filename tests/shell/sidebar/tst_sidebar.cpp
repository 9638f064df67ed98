// The side bar on a real main window: the information bar on real files and
// volumes, the shortcut bar through a close and a fresh window, the command
// labels between two panels' folders, the filter box and the folder tree.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>

#include "panel/FtpPanelHooks.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextLinesEdit.h"
#include "panel/viewers/TextViewer.h"
#include "platform/files/NativeName.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/PTxShTree.h"
#include "platform/shell/ShellVerbs.h"
#include "shell/MainFormFactory.h"
#include "shell/ShortcutBarSlots.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Records which panel the folder tree's drops reach.
struct RecordingDropHooks : FtpPanelHooks {
    // Panels in the order the calls came in, so first() is the earliest. The pointers are only
    // compared and are not owned. init() empties both lists, so a count holds for one test
    // function.
    QList<fPanel*> drops;
    QList<fPanel*> overs;
    // Only the panel is noted. The unnamed parameters, among them the int passed by reference,
    // stay as the caller set them.
    void oleDragOver(fPanel& p, const QMimeData*, int&, int, int, float, float, int) override
    {
        overs << &p;
    }
    void oleDragDrop(fPanel& p, const QMimeData*, int&, int, int, float, float) override
    {
        drops << &p;
    }
};
// A second pointer to the hooks that initTestCase() hands to fPanel::setFtpHooks(). The ownership
// goes with that call, so nothing here may delete it, and it must not be used once
// cleanupTestCase() has replaced the hooks.
RecordingDropHooks* gHooks = nullptr;

// Makes the file or truncates an existing one, and fills it with size times 'x'; size 0 leaves an
// empty file. QVERIFY in a helper returns from the helper only: the test is marked as failed, but
// the caller runs on.
void writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(QByteArray(size, 'x')) == size);
}

// The letter of an attribute box when its attribute is set, else nothing:
// every box shows its letter, a set one in the text colour.
QString shownAttribute(const QLabel* box)
{
    // A label without the property gives an invalid QVariant, which toBool() reads as false, so
    // such a box counts as not set.
    return box->property("AttributeSet").toBool() ? box->text() : QString();
}

// The fallback text keeps two cases apart: a name that is not in the store reads as "<missing>",
// so a comparison with an empty string passes only for a value stored as empty.
QString stored(const QString& name)
{
    return ReadSettingText(name, QStringLiteral("<missing>"));
}

// Plays a drag from outside onto the centre of the target: one enter event, then the drop. No move
// event is sent, and the drop follows whether or not the target accepted the enter.
void dropFiles(QWidget* target, const QStringList& paths)
{
    // The events carry a bare pointer to this local object. That works because sendEvent() returns
    // only after the target has handled the event; posted events would find it gone.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

} // namespace

// Each test works on a settings store and a folder that init() names after the test function, and
// makes its own main window through open() or openShown(). cleanup() closes whatever window is
// left and insists that gMainForm is null again, so no window reaches the next test. Most tests
// call the timer handlers themselves instead of waiting for a tick; those that use real mouse
// clicks and menus wait with the QTRY macros.
class tst_SideBar : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Owned by Prompts after initTestCase(). A test puts its answers into buttonAnswers before the
    // step that asks, since the question comes up inside that step and nobody is there to click.
    RecordingPrompts* m_prompts = nullptr;
    QString m_root; // fixture folders of the current test

    // Makes the window without showing it, which is enough for tests that look at stored values
    // and isVisibleTo(). gLoadingMain is up just while the form is being made. The result is null
    // if the form is not an fCorvane.
    fCorvane* open()
    {
        gLoadingMain = true;
        auto* w = qobject_cast<fCorvane*>(CreateMainForm());
        gLoadingMain = false;
        return w;
    }
    fCorvane* openShown()
    {
        fCorvane* w = open();
        // mnuViewSidePanel_Click() is a toggle, so it may be called only when the bar is hidden; a
        // blind call would hide a bar that is already there.
        if (!w->SideBarVisible())
            w->mnuViewSidePanel_Click();
        w->show();
        w->resize(900, 700);
        // Lets the show and resize events through, so that the layout is in place before a test
        // asks for positions or clicks on something.
        QCoreApplication::processEvents();
        return w;
    }
    // Takes null, which cleanup() passes when a test has already closed its window.
    static void close(fCorvane* w)
    {
        if (w)
            w->close();
        // A deleteLater() normally waits for the event loop, which does not run between these
        // calls. Sending the deferred deletes by hand destroys the window here, so a following
        // open() or the check in cleanup() does not meet the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // mkpath() makes missing parents too and succeeds on a folder that exists, so a name such as
    // "Projects/corvane" works and a second call does no harm. Its result is not looked at; a
    // failure shows later, when the folder is used.
    QString folder(const QString& name)
    {
        const QString path = m_root + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
    // The tests take side 0 as the left panel and side 1 as the right one.
    static fPanel* panelOnSide(fCorvane* w, int side) { return w->VisiblePanel(side); }
    static int shownEntries(fCorvane* w)
    {
        int n = 0;
        // Counting starts at 1 because QHI[0] is the title of the bar, not an entry. isVisibleTo()
        // asks whether the entry would show if fraPanel[0] did, so the count is also right in a
        // window that was never shown.
        for (int i = 1; i <= kBarSlots; ++i)
            n += w->QHI[i]->isVisibleTo(w->fraPanel[0]) ? 1 : 0;
        return n;
    }
    // A stored bar that is not the first-run set.
    static void storeBar(const QStringList& paths)
    {
        // Writes all the slots, so nothing of an earlier bar stays behind the given paths. Slots
        // count from 1 and the list from 0: { "/zz", "/aa" } puts "/zz" into slot 1, "/aa" into
        // slot 2 and an empty shortcut into the rest. The paths are stored in the order given, so
        // callers pass them highest first, as the bar sorts them.
        for (int i = 1; i <= kBarSlots; ++i)
            WriteBarSlot(i,
                i <= paths.size()
                    ? BarShortcut { BarShortcutName(paths.at(i - 1)), paths.at(i - 1) }
                    : BarShortcut {});
    }

    // The centre of a list's row for a path, in its view's viewport.
    static QPoint rowOf(PTxShList* list, const QString& path)
    {
        auto* view = qobject_cast<QAbstractItemView*>(list->ViewWidget());
        const int row = list->model()->rowOfPath(path);
        // A path that is not listed gives a null point, and QTest takes a null point as the centre
        // of the widget. The click would then land on whatever lies there without an error, which
        // is why tests wait for ItemByPath() before they click a row.
        if (!view || row < 0)
            return {};
        // visualRect() answers in the coordinates of the viewport, so the point fits only the
        // widget that viewportOf() returns, not the view around it.
        return view->visualRect(list->model()->index(row, 0)).center();
    }
    // Item views get their mouse events on the viewport; a click sent to the view itself would not
    // reach a row.
    static QWidget* viewportOf(PTxShList* list)
    {
        auto* view = qobject_cast<QAbstractItemView*>(list->ViewWidget());
        return view ? view->viewport() : nullptr;
    }
    // A click on the row of a path, as the user selects a file.
    static void clickRow(PTxShList* list, const QString& path)
    {
        QTest::mouseClick(viewportOf(list), Qt::LeftButton, {}, rowOf(list, path));
    }
    // Top menu, submenu, item: clicked as the user opens them.
    static void clickMenu(fCorvane* w, QMenu* top, QMenu* sub, QAction* item)
    {
        QMenuBar* bar = w->menuBar();
        // The clicks go to native windows, so the point has to be in the coordinates of the main
        // window, not of the menu bar. windowHandle() is null until the window has been shown, so
        // this needs a window from openShown().
        const QPoint onTop = bar->mapTo(w, bar->actionGeometry(top->menuAction()).center());
        QTest::mouseMove(w->windowHandle(), onTop);
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, onTop);
        // The popup has its own window, and the geometry of its actions counts once it is open, so
        // the next position is taken after this wait. If the wait fails, only clickMenu() returns;
        // the caller goes on and fails at its next check.
        QTRY_VERIFY(top->isVisible());
        const QPoint onSub = top->actionGeometry(sub->menuAction()).center();
        QTest::mouseMove(top->windowHandle(), onSub);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, onSub);
        QTRY_VERIFY(sub->isVisible());
        const QPoint onItem = sub->actionGeometry(item).center();
        QTest::mouseMove(sub->windowHandle(), onItem);
        QTest::mouseClick(sub->windowHandle(), Qt::LeftButton, {}, onItem);
        // The menus must be closed before the caller goes on, as an open popup would take the next
        // mouse click.
        QTRY_VERIFY(!top->isVisible());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        auto prompts = std::make_unique<RecordingPrompts>();
        // The plain pointer is taken before the move, since the unique_ptr is null afterwards. The
        // hooks below follow the same order.
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
        auto hooks = std::make_unique<RecordingDropHooks>();
        gHooks = hooks.get();
        fPanel::setFtpHooks(std::move(hooks));
    }
    void init()
    {
        // Set before a test opens its window. The rows of a data-driven test run under one
        // function name, so the five rows of infoBarShowsTheSelectedItem() get the same store and
        // folder name; they keep apart by using different file names.
        qputenv("CORVANE_REGISTRY",
            m_env.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".db").toUtf8());
        m_root = m_env.folder(QString::fromLatin1(QTest::currentTestFunction()));
        m_prompts->asked.clear();
        gHooks->drops.clear();
        gHooks->overs.clear();
    }
    // Runs after a failed test too, where a QVERIFY has left the function early and its window is
    // still open.
    void cleanup()
    {
        close(gMainForm);
        QVERIFY(!gMainForm);
    }
    // Both pointers kept by the tests, m_prompts and gHooks, are out of use from here on.
    void cleanupTestCase()
    {
        fPanel::setFtpHooks(nullptr);
        Prompts::set(nullptr);
    }

    // The readOnly column does two jobs: it is the text expected in the box, and a value that is
    // not empty makes the test take the write permission away first.
    void infoBarShowsTheSelectedItem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("readOnly");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("file") << "notes.txt"
                              << "1,234 Bytes"
                              << ""
                              << "";
        // A file of 0 bytes is expected to show an empty size line, the same as a folder, and not
        // "0 Bytes".
        QTest::newRow("empty file") << "empty.txt"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("folder") << "sub"
                                << ""
                                << ""
                                << "";
        QTest::newRow("read-only file") << "locked.txt"
                                        << "10 Bytes"
                                        << "r"
                                        << "";
        // The "h" comes from the leading dot alone; the test sets no other attribute on this file.
        QTest::newRow("dot-name") << ".profile"
                                  << "3 Bytes"
                                  << ""
                                  << "h";
    }
    void infoBarShowsTheSelectedItem()
    {
        QFETCH(QString, name);
        QFETCH(QString, size);
        QFETCH(QString, readOnly);
        QFETCH(QString, hidden);
        const QString path = m_root + QLatin1Char('/') + name;
        // The row's name picks what is made: a folder for "sub", otherwise a file of 1234, 10 or 0
        // bytes. A name not listed gets 3 bytes, which is the case for ".profile".
        if (name == QLatin1String("sub"))
            QDir().mkpath(path);
        else
            writeFile(path,
                name == "notes.txt"        ? 1234
                    : name == "locked.txt" ? 10
                    : name == "empty.txt"  ? 0
                                           : 3);
        // Comes after the writing, since a file with mode 0444 could not be opened for writing by
        // an ordinary user.
        if (!readOnly.isEmpty())
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);

        fCorvane* w = openShown();
        w->SetInfoFile(path);
        // SetInfoFile() names the item and the tick fills the labels. Calling the handler directly
        // spares the wait for the timer.
        w->tmrInfo_Timer();
        QCOMPARE(w->lblInfo[3]->text(), name);
        // Only the form is checked here: a leading blank and more than ten characters.
        QVERIFY2(
            w->lblInfo[4]->text().startsWith(QLatin1Char(' ')) && w->lblInfo[4]->text().size() > 10,
            qPrintable(w->lblInfo[4]->text()));
        QCOMPARE(w->lblInfo[5]->text(), size);
        QCOMPARE(shownAttribute(w->lblInfo[6]), readOnly);
        QCOMPARE(shownAttribute(w->lblInfo[7]), hidden);
        QCOMPARE(shownAttribute(w->lblInfo[8]), QString());
        QCOMPARE(shownAttribute(w->lblInfo[9]), QString());
        for (int i = 6; i <= 9; ++i)
            QVERIFY(w->lblInfo[i]->isVisibleTo(w->fraPanel[0]));
        // Each box carries its letter, set or not.
        QCOMPARE(w->lblInfo[6]->text() + w->lblInfo[7]->text() + w->lblInfo[8]->text()
                + w->lblInfo[9]->text(),
            QStringLiteral("rhsa"));
        // The quiet lines stand out from the bar's face.
        for (const QWidget* quiet :
            { static_cast<QWidget*>(w->lblInfo[0]), static_cast<QWidget*>(w->lblInfo[3]),
                static_cast<QWidget*>(w->QHI[0]), static_cast<QWidget*>(w->lblInfo[8]) }) {
            const QPalette pal = quiet->palette();
            // Lightness runs from 0 to 255, and the text must be at least 90 away from its
            // background in either direction. Text at 170 on a face of 100 differs by 70 and
            // fails; text at 200 passes with 100. lblInfo[8] stands for a box whose attribute is
            // not set.
            QVERIFY(qAbs(pal.color(QPalette::WindowText).lightness()
                        - pal.color(QPalette::Window).lightness())
                >= 90);
        }

        // The item goes: the file lines empty and the boxes hide.
        if (!readOnly.isEmpty())
            ::chmod(QFile::encodeName(path).constData(), 0644);
        // QFile::remove() does not delete folders, so the "sub" row needs the recursive call.
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        // SetInfoFile() is not called again: the tick by itself has to notice that the item it
        // shows is gone.
        w->tmrInfo_Timer();
        QCOMPARE(w->lblInfo[3]->text(), QString());
        QCOMPARE(w->lblInfo[5]->text(), QString());
        QVERIFY(!w->lblInfo[6]->isVisibleTo(w->fraPanel[0]));

        // Hiding the side bar empties the file lines at once.
        writeFile(path + "2", 5);
        w->SetInfoFile(path + "2");
        w->tmrInfo_Timer();
        QVERIFY(!w->lblInfo[3]->text().isEmpty());
        // The bar is visible here, so the toggle hides it. No tick follows before the check, so
        // the click itself must have emptied the line.
        w->mnuViewSidePanel_Click();
        QCOMPARE(w->lblInfo[3]->text(), QString());
    }

    void infoBarShowsTheVolume()
    {
        fCorvane* w = openShown();
        fPanel* p = panelOnSide(w, 0);
        w->activatePanel(p);
        // The volume lines follow the folder of the active panel, so the panel is made active and
        // sent to a folder whose volume the test can look up for itself.
        QVERIFY(p->PTxShList1->Folder()->setPathName(m_root));
        w->mnuConfigureGlobalMemoryCaption->setChecked(true);
        w->tmrMS_Timer();
        const QStorageInfo volume(m_root);
        QCOMPARE(w->lblInfo[0]->text(), "Free on " + volume.rootPath());
        // The file system type must stand last inside the brackets, and the expected value comes
        // from QStorageInfo for the same folder, so the check holds on whatever disk the test
        // runs.
        QVERIFY2(w->lblInfo[1]->text().startsWith(QLatin1Char('('))
                && w->lblInfo[1]->text().endsWith(
                    QString::fromLatin1(volume.fileSystemType()) + ")"),
            qPrintable(w->lblInfo[1]->text()));
        // Free space can change between two readings, so the numbers are not compared, just the
        // slash and the unit at the end.
        QVERIFY2(w->lblInfo[2]->text().contains(QLatin1Char('/'))
                && (w->lblInfo[2]->text().endsWith(" GB") || w->lblInfo[2]->text().endsWith(" MB")),
            qPrintable(w->lblInfo[2]->text()));
        // The memory line in the title carries the drive's lines.
        const QString title = w->windowTitle();
        // The title must contain the very text of lblInfo[2], which ties the two together: one
        // tick has to write both from the same reading.
        QVERIFY2(title.contains("% MemoryLoad  AvailPhys:") && title.contains(w->lblInfo[2]->text())
                && title.contains(" : iml:"),
            qPrintable(title));

        // With the option off and the side bar hidden a tick changes nothing.
        w->mnuConfigureGlobalMemoryCaption->setChecked(false);
        w->mnuViewSidePanel_Click();
        // Marker texts that no tick would produce, so a single write to the title or to the label
        // would show up in the comparisons.
        w->setWindowTitle(QStringLiteral("untouched"));
        w->lblInfo[0]->setText(QStringLiteral("old"));
        w->tmrMS_Timer();
        QCOMPARE(w->windowTitle(), "untouched");
        QCOMPARE(w->lblInfo[0]->text(), "old");
    }

    void attributeBoxesToggle()
    {
        const QString file = m_root + QStringLiteral("/plain.txt");
        writeFile(file, 4);
        fCorvane* w = openShown();
        fPanel* p = panelOnSide(w, 0);
        w->activatePanel(p);
        QVERIFY(p->PTxShList1->Folder()->setPathName(m_root));
        // The test reads the attributes from column 4 of the list, so that column is switched on
        // first.
        p->PTxShList1->setShowAttribCol(true);
        const auto listed = [&](const QString& path) {
            const PTxShListItem item = p->PTxShList1->ItemByPath(path);
            return item ? p->PTxShList1->GetItemText(item.Position(), 4) : QStringLiteral("<none>");
        };
        QCOMPARE(listed(file), QString());
        w->SetInfoFile(file);
        w->tmrInfo_Timer();

        // "r" is the owner's write bit; the list shows it at once.
        w->lblInfo_Click(6);
        // The click has to leave the timer at an interval of 400. The test then calls the tick
        // itself.
        QVERIFY(w->tmrInfo->Interval() == 400);
        w->tmrInfo_Timer();
        QCOMPARE(shownAttribute(w->lblInfo[6]), "r");
        QVERIFY(!(QFileInfo(file).permissions() & QFile::WriteOwner));
        // No Refresh() comes before this, so the click must have updated the row. The list writes
        // the letter as a capital, the side bar as a small one.
        QCOMPARE(listed(file), QStringLiteral("R"));
        w->lblInfo_Click(6);
        w->tmrInfo_Timer();
        QCOMPARE(shownAttribute(w->lblInfo[6]), QString());

        // "h" renames to the dot-name and back.
        w->lblInfo_Click(7);
        w->tmrInfo_Timer();
        QVERIFY(QFile::exists(m_root + "/.plain.txt"));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(listed(m_root + "/.plain.txt"), QStringLiteral("H"));
        QCOMPARE(listed(file), QStringLiteral("<none>"));
        // SetInfoFile() was not called with the new name, so the click has to move the bar to the
        // renamed file itself; otherwise the next click on "h" would look for a file that is gone.
        QCOMPARE(w->lblInfo[3]->text(), ".plain.txt");
        QCOMPARE(shownAttribute(w->lblInfo[7]), "h");
        w->lblInfo_Click(7);
        w->tmrInfo_Timer();
        QVERIFY(QFile::exists(file));
        QCOMPARE(shownAttribute(w->lblInfo[7]), QString());

        // Never over an item that has the other name.
        writeFile(m_root + "/.plain.txt", 9);
        w->lblInfo_Click(7);
        w->tmrInfo_Timer();
        QVERIFY(QFile::exists(file));
        QCOMPARE(QFileInfo(m_root + "/.plain.txt").size(), qint64(9));
        QCOMPARE(shownAttribute(w->lblInfo[7]), QString());
        QVERIFY2(w->windowTitle().contains("not renamed"), qPrintable(w->windowTitle()));

        // System and archive mean nothing here.
        w->lblInfo_Click(8);
        w->lblInfo_Click(9);
        w->tmrInfo_Timer();
        QCOMPARE(shownAttribute(w->lblInfo[8]) + shownAttribute(w->lblInfo[9]), QString());
        QVERIFY(QFile::exists(file));
    }

    void firstRunDefaultsOnceAndNeverOverStoredShortcuts()
    {
        fCorvane* w = open();
        // A fresh store gets the user's folders and the volumes.
        const BarSlots first = ReadBarSlots();
        QStringList paths;
        // Stops at the first slot without a path, so the filled slots are expected to lie together
        // from slot 1 on.
        for (int i = 1; i <= kBarSlots && !first[i].path.isEmpty(); ++i)
            paths << first[i].path;
        QVERIFY2(paths.contains(QDir::cleanPath(QDir::homePath())), qPrintable(paths.join(',')));
        QVERIFY(paths.contains(QStringLiteral("/")));
        QStringList sorted = paths;
        // Descending by text. "/" is the beginning of every absolute path and therefore sorts
        // last: "/home/u" comes before "/".
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        QCOMPARE(paths, sorted);
        QCOMPARE(shownEntries(w), paths.size());
        QCOMPARE(w->QHI[1]->toolTip(), first[1].path);
        // The label pads the stored name with one blank on each side, while the tool tip carries
        // the bare path.
        QCOMPARE(w->QHI[1]->text(), " " + first[1].name + " ");
        close(w);

        // The user's own bar survives, also one whose first slot has a path
        // but no name.
        storeBar({ "/zz", "/aa" });
        // Empties just the name of slot 1; the path "/zz" stays. A check for a fresh store that
        // looked at the first name alone would take this bar for an empty one and write the
        // defaults over it.
        WriteSettingText(QStringLiteral("QuibHill1"), QString());
        w = open();
        QCOMPARE(stored("QuibHillPath1"), "/zz");
        QCOMPARE(stored("QuibHill1"), QString());
        QCOMPARE(stored("QuibHillPath2"), "/aa");
        QCOMPARE(stored("QuibHillPath3"), QString());
        // No name: the entry stays hidden, as a stored name shows it.
        QVERIFY(!w->QHI[1]->isVisibleTo(w->fraPanel[0]));
        QVERIFY(w->QHI[2]->isVisibleTo(w->fraPanel[0]));
    }

    void shortcutsSurviveAFreshWindow()
    {
        // One stored entry is enough to keep the first-run defaults out, so the bar holds just
        // what this test puts there.
        storeBar({ "/srv" });
        fCorvane* w = open();
        const QString a = folder("alpha");
        const QString b = folder("beta");
        // Added with the higher path first and then the lower one; both must find their place
        // above "/srv" by path, not by the time they were added.
        w->AddBarShortcut(QStringLiteral("beta"), b);
        w->AddBarShortcut(QStringLiteral("alpha"), a);
        // The second window has nothing but the store to read the entries from, so this shows that
        // AddBarShortcut() writes them.
        close(w);

        w = open();
        // Highest path lowest on the bar.
        QCOMPARE(w->QHI[1]->toolTip(), b);
        QCOMPARE(w->QHI[1]->text(), " beta ");
        QCOMPARE(w->QHI[2]->toolTip(), a);
        // Holds as long as the fixture folder sorts above "/srv", as a path under "/tmp" does.
        QCOMPARE(w->QHI[3]->toolTip(), "/srv");
        QCOMPARE(shownEntries(w), 3);

        // An entry's click opens its folder in the active local panel.
        fPanel* p = panelOnSide(w, 0);
        w->activatePanel(p);
        w->QHI_Click(2);
        QCOMPARE(p->PTxShList1->Folder()->PathName(), a);
        // A folder that is gone leaves the panel where it was.
        w->AddBarShortcut(QStringLiteral("gone"), m_root + "/gone");
        QCOMPARE(w->QHI[1]->toolTip(), m_root + "/gone");
        w->QHI_Click(1);
        QCOMPARE(p->PTxShList1->Folder()->PathName(), a);
    }

    void deleteModeAndDrops()
    {
        storeBar({ "/d", "/c", "/b", "/a" });
        fCorvane* w = openShown();
        // The title label is the switch; clicks are real mouse clicks.
        QTest::mouseClick(w->QHI[0], Qt::LeftButton);
        QVERIFY(w->BarDeleteMode());
        QVERIFY(w->lblDrop->autoFillBackground());
        // In delete mode the click removes the entry instead of opening it. Slot 2 holds "/c", and
        // the slots behind it move up: "/d", "/c", "/b", "/a" becomes "/d", "/b", "/a", with slot
        // 4 empty.
        QTest::mouseClick(w->QHI[2], Qt::LeftButton);
        QCOMPARE(stored("QuibHillPath2"), "/b");
        QCOMPARE(stored("QuibHillPath3"), "/a");
        QCOMPARE(stored("QuibHillPath4"), QString());
        QCOMPARE(shownEntries(w), 3);
        QTest::mouseClick(w->lblDrop, Qt::LeftButton);
        QVERIFY(!w->BarDeleteMode());

        // Two folders and a file dropped on the bar: two entries.
        const QString x = folder("x"), y = folder("y");
        writeFile(m_root + "/file.txt", 1);
        // Three entries were left, and the two folders make five; the file between them adds none.
        // Sorted by path, y stands before x, and both stand before "/d".
        dropFiles(w->lblDrop, { x, m_root + "/file.txt", y });
        QCOMPARE(shownEntries(w), 5);
        QCOMPARE(w->QHI[1]->toolTip(), y);
        QCOMPARE(w->QHI[2]->toolTip(), x);
        QCOMPARE(w->QHI[2]->text(), " x ");
        QCOMPARE(w->QHI[3]->toolTip(), "/d");
        // An entry and the title take a folder as the space below them does.
        const QString z = folder("z"), t = folder("t");
        // The drop lands on the entry for "/d", but the place comes from the path: z is the
        // highest and takes slot 1.
        dropFiles(w->QHI[3], { z });
        QCOMPARE(w->QHI[1]->toolTip(), z);
        dropFiles(w->QHI[0], { t });
        QCOMPARE(shownEntries(w), 7);
        QCOMPARE(w->QHI[4]->toolTip(), t); // after z, y and x: sorted by path
    }

    void fullBarRefusesAnotherShortcut()
    {
        QStringList paths;
        // Fills the bar in its own order, "/p40" in slot 1 down to "/p01" in slot 40. The two
        // digits matter: without the zero "/p9" would sort above "/p10".
        for (int i = kBarSlots; i >= 1; --i)
            paths << QStringLiteral("/p%1").arg(i, 2, 10, QLatin1Char('0'));
        storeBar(paths);
        fCorvane* w = open();
        // This path would belong between "/p21" and "/p20", which is slot 21. If it were let in,
        // "/p20" would move to slot 22 and "/p01" would fall off the end, so the two stored values
        // below show that nothing moved.
        w->AddBarShortcut(QStringLiteral("new"), QStringLiteral("/p20x"));
        QCOMPARE(m_prompts->count(QStringLiteral("beep")), 1);
        QVERIFY2(w->windowTitle().contains("delete one first"), qPrintable(w->windowTitle()));
        QCOMPARE(stored("QuibHillPath40"), "/p01");
        QCOMPARE(stored("QuibHillPath21"), "/p20");
    }

    void copyAndMoveLabels()
    {
        const QString a = folder("left"), b = folder("right");
        // The different sizes, 11 and 22 bytes, tell the files apart after they have changed
        // folders.
        writeFile(a + "/one.txt", 11);
        writeFile(a + "/two.txt", 22);
        fCorvane* w = openShown();
        fPanel* left = panelOnSide(w, 0);
        fPanel* right = panelOnSide(w, 1);
        QVERIFY(left && right && left != right);
        QVERIFY(left->PTxShList1->Folder()->setPathName(a));
        QVERIFY(right->PTxShList1->Folder()->setPathName(b));
        // The active panel is the source of the commands, the other one their target.
        w->activatePanel(left);

        // Nothing selected: nothing happens.
        w->lblCmd_Click(0);
        // The target folder was empty at the start, so an empty listing proves that nothing was
        // copied.
        QVERIFY(QDir(b).entryList(QDir::Files).isEmpty());

        left->PTxShList1->ItemByPath(a + "/one.txt").setSelected(true);
        w->lblCmd_Click(0);
        QVERIFY(QFile::exists(b + "/one.txt"));
        // Command 0 copies, so the source has to stay. Command 1 further down moves, and there the
        // source must be gone.
        QVERIFY(QFile::exists(a + "/one.txt"));
        // The list must have its own key handling back once the command is over; the move is
        // checked for the same thing.
        QVERIFY(left->PTxShList1->DefaultKeyHandling());

        // The copied file is taken out of the selection first. Otherwise the move would include
        // one.txt, which the target folder already has.
        left->PTxShList1->ItemByPath(a + "/one.txt").setSelected(false);
        left->PTxShList1->ItemByPath(a + "/two.txt").setSelected(true);
        w->lblCmd_Click(1);
        QVERIFY(QFile::exists(b + "/two.txt"));
        QVERIFY(!QFile::exists(a + "/two.txt"));
        QCOMPARE(QFileInfo(b + "/two.txt").size(), qint64(22));
        QVERIFY(left->PTxShList1->DefaultKeyHandling());

        // Into a folder without a path (My Computer): nothing.
        QVERIFY(right->PTxShList1->Folder()->setCSIDL(17));
        // The list is read again before an item is picked, since two.txt has left the folder.
        left->PTxShList1->Refresh();
        left->PTxShList1->ItemByPath(a + "/one.txt").setSelected(true);
        // one.txt is selected and the command is a move, so an unchanged listing shows that the
        // file did not leave for a target without a path.
        const QStringList before = QDir(a).entryList(QDir::Files);
        w->lblCmd_Click(1);
        QCOMPARE(QDir(a).entryList(QDir::Files), before);
    }

    void filterBoxFiltersTheActivePanel()
    {
        writeFile(m_root + "/a.txt", 1);
        fCorvane* w = openShown();
        fPanel* p = panelOnSide(w, 0);
        w->activatePanel(p);
        QVERIFY(p->PTxShList1->Folder()->setPathName(m_root));
        w->txtFilter->setText(QStringLiteral("txt;doc"));
        QTest::keyClick(w->txtFilter, Qt::Key_Return);
        // Words without a wildcard are wrapped on both sides: "txt;doc" becomes "*txt*;*doc*". In
        // the next text one star is enough to leave the whole of it as typed, so "doc" in
        // "*.txt;doc" is not wrapped.
        QCOMPARE(p->PTxShList1->FileFilter(), "*txt*;*doc*");
        // The other panel keeps its own.
        QCOMPARE(panelOnSide(w, 1)->PTxShList1->FileFilter(), QString());
        w->txtFilter->setText(QStringLiteral("*.txt;doc"));
        w->lblCmd_Click(3);
        QCOMPARE(p->PTxShList1->FileFilter(), "*.txt;doc");
        // Command 3 applies the text of the box, as Enter does, and command 4 takes the filter off
        // the panel.
        w->lblCmd_Click(4);
        QCOMPARE(p->PTxShList1->FileFilter(), QString());

        // Dropped files become patterns; nothing is applied until Enter.
        w->txtFilter->clear();
        // A folder whose name looks like a file with an extension. It must not turn into a
        // "*.files" pattern, so the box ends up with the pattern of a.txt alone.
        QDir().mkpath(m_root + "/my.files");
        dropFiles(w->txtFilter, { m_root + "/a.txt", m_root + "/my.files" });
        QCOMPARE(w->txtFilter->text(), "*.txt");
        QCOMPARE(p->PTxShList1->FileFilter(), QString());
    }

    void filterReachesAnFtpPanel()
    {
        fCorvane* w = openShown();
        // The panel made here is expected to be the active one, and bFtp() confirms that the first
        // argument asked for an FTP panel.
        w->CreatePanel(true, 0);
        fPanel* ftp = w->ActivePanel();
        QVERIFY(ftp && ftp->bFtp());
        w->activatePanel(ftp);
        // trigger() does nothing on a disabled action, so the menu check at the end of this test
        // depends on this one.
        QVERIFY(w->mnuFileFilter->isEnabled());
        w->txtFilter->setText(QStringLiteral("txt"));
        QTest::keyClick(w->txtFilter, Qt::Key_Return);
        QCOMPARE(ftp->PTxShList1->FileFilter(), "*txt*");
        w->lblCmd_Click(4);
        QCOMPARE(ftp->PTxShList1->FileFilter(), QString());
        // File > Filter applies the box's text to it as well.
        w->txtFilter->setText(QStringLiteral("*.doc"));
        w->mnuFileFilter->trigger();
        QCOMPARE(ftp->PTxShList1->FileFilter(), "*.doc");
    }

    void treeFollowsThePanelsAndHandsDropsOn()
    {
        const QString a = folder("one"), b = folder("two");
        fCorvane* w = openShown();
        fPanel* left = panelOnSide(w, 0);
        fPanel* right = panelOnSide(w, 1);
        QVERIFY(left->PTxShList1->Folder()->setPathName(a));
        QVERIFY(right->PTxShList1->Folder()->setPathName(b));
        w->activatePanel(right);
        QCOMPARE(w->PTxShTree1->Folder()->PathName(), b);
        w->activatePanel(left);
        QCOMPARE(w->PTxShTree1->Folder()->PathName(), a);
        // No activatePanel() this time: a change of folder in the panel that is already active has
        // to move the tree by itself.
        QVERIFY(left->PTxShList1->Folder()->setPathName(b));
        QCOMPARE(w->PTxShTree1->Folder()->PathName(), b);

        // A drop on the tree reaches the active panel's drop handler.
        auto* view = qobject_cast<QTreeView*>(w->PTxShTree1->ViewWidget());
        QVERIFY(view);
        writeFile(m_root + "/f.txt", 1);
        // Sent to the viewport, because scroll areas take their drag and drop events there. The
        // left panel was activated last, so it is the one the hooks must name.
        dropFiles(view->viewport(), { m_root + "/f.txt" });
        QCOMPARE(gHooks->drops.size(), 1);
        QCOMPARE(gHooks->drops.first(), left);
        QVERIFY(!gHooks->overs.isEmpty());

        // Shift+Delete in the tree cuts its folder to the clipboard.
        QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
        bool cut = false;
        QCOMPARE(ShellVerbs::ClipboardFiles(&cut), QStringList { b });
        QVERIFY(cut);
        // A cut marks the folder on the clipboard and moves nothing until a paste, so it must
        // still be on the disk.
        QVERIFY(QDir(b).exists());
    }

    // Thousands of files to the trash from the side bar's "del": the window
    // keeps answering all along, and the rows, the header and the
    // information bar follow at once.
    void trashingThousandsKeepsTheWindowAndTheViews()
    {
        const int count = 5000;
        const QString many = folder("many");
        // The numbers are padded to five digits, from file00000.txt to file04999.txt. The two
        // other files begin with "keep", which is how the loop further down leaves them out of the
        // selection.
        for (int i = 0; i < count; ++i)
            writeFile(many + QStringLiteral("/file%1.txt").arg(i, 5, 10, QLatin1Char('0')), 1);
        writeFile(many + "/keep1.txt", 1);
        writeFile(many + "/keep2.txt", 1);
        fCorvane* w = openShown();
        fPanel* p = panelOnSide(w, 0);
        w->activatePanel(p);
        PTxShList* list = p->PTxShList1;
        QVERIFY(list->Folder()->setPathName(many));
        // A folder this large comes in between other events.
        QTRY_VERIFY_WITH_TIMEOUT(!list->Listing(), 60000);
        // 5000 files and the 2 that stay: the header has to count 5002 once the listing is
        // complete.
        QCOMPARE(p->lblHdr[1]->text(), QString::number(count + 2));
        QList<PTxShListItem> files;
        for (int i = 0; i < list->Items().Count(); ++i) {
            if (list->Items().Item(i).DisplayName().startsWith(QLatin1String("file")))
                files << list->Items().Item(i);
        }
        QCOMPARE(files.size(), count);
        list->SetItemsSelected(files, true);
        // The bar is set to one of the files about to go, so that the end of the test can see it
        // let go of that file.
        w->SetInfoFile(many + "/file00000.txt");
        w->tmrInfo_Timer();
        QCOMPARE(w->lblInfo[3]->text(), QStringLiteral("file00000.txt"));

        // A watchdog notes the longest time the event loop did not run.
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer watchdog;
        // restart() returns the milliseconds since the last tick and starts again from zero, so
        // the longest value is the widest gap between two ticks. With a 5 ms timer a gap far above
        // that means that events were held up. Ticks get through only if the command lets events
        // run while it works.
        connect(&watchdog, &QTimer::timeout, this,
            [&] { longest = std::max(longest, sinceTick.restart()); });
        // Put in place before the click, because the command asks its question while
        // lblCmd_Click() is still running.
        m_prompts->buttonAnswers << QMessageBox::Yes;
        sinceTick.start();
        watchdog.start(5);
        w->lblCmd_Click(2);
        // Counts the stretch after the last tick as well. Without it, a command that let no events
        // run at all would leave longest at 0 and pass.
        longest = std::max(longest, sinceTick.elapsed());
        watchdog.stop();
        QVERIFY2(longest < 2000,
            qPrintable(QStringLiteral("the window stood still %1 ms").arg(longest)));

        // QDir::count() includes "." and "..", hence the 2. The trash belongs to m_env and is
        // shared by the whole class, so the count holds only while no earlier test puts files
        // there.
        QCOMPARE(QDir(m_env.filePath("data/Trash/files")).count() - 2, uint(count));
        QCOMPARE(list->Items().Count(), 2);
        QCOMPARE(p->lblHdr[1]->text(), QStringLiteral("2"));
        QVERIFY(list->ItemByPath(many + "/keep1.txt") && list->ItemByPath(many + "/keep2.txt"));
        // Waits for the timer of the window itself, since the test does not call the tick here.
        QTRY_COMPARE_WITH_TIMEOUT(w->lblInfo[3]->text(), QString(), 10000);
        QVERIFY(!w->lblInfo[6]->isVisibleTo(w->fraPanel[0]));
    }

    // The header counts the rows the list shows, whatever changed them.
    void headerCountFollowsTheRows()
    {
        for (int i = 0; i < 8; ++i)
            writeFile(m_root + QStringLiteral("/t%1.txt").arg(i), 1);
        writeFile(m_root + "/a.doc", 1);
        writeFile(m_root + "/b.doc", 1);
        fCorvane* w = openShown();
        fPanel* p = panelOnSide(w, 0);
        w->activatePanel(p);
        QVERIFY(p->PTxShList1->Folder()->setPathName(m_root));
        // 8 text files and 2 .doc files. The filter leaves 8, taking it off brings back 10, and
        // the new folder makes 11, so folders count as rows too.
        QCOMPARE(p->lblHdr[1]->text(), QStringLiteral("10"));
        w->txtFilter->setText(QStringLiteral("*.txt"));
        QTest::keyClick(w->txtFilter, Qt::Key_Return);
        QCOMPARE(p->PTxShList1->Items().Count(), 8);
        QCOMPARE(p->lblHdr[1]->text(), QStringLiteral("8"));
        w->lblCmd_Click(4);
        QCOMPARE(p->lblHdr[1]->text(), QStringLiteral("10"));
        QVERIFY(p->PTxShList1->CreateNewFolder());
        QCOMPARE(p->lblHdr[1]->text(), QStringLiteral("11"));
    }

    // What the viewer writes into a file shows at once in every list of its folder.
    void viewerSaveShowsInTheLists()
    {
        const QString path = m_root + "/notes.txt";
        writeFile(path, 5);
        const struct timespec old[2] = { { 978'310'800, 0 }, { 978'310'800, 0 } }; // 2001
        // Dates the file back, so that the save is sure to change the date the list shows; with a
        // fresh file the old and the new time could read the same.
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0) == 0);
        fCorvane* w = openShown();
        fPanel* left = panelOnSide(w, 0);
        fPanel* right = panelOnSide(w, 1);
        QVERIFY(left->PTxShList1->Folder()->setPathName(m_root));
        QVERIFY(right->PTxShList1->Folder()->setPathName(m_root));
        // Joins columns 1 and 3 into one text, so one comparison covers both. The item is looked
        // up again at each call, as its position may change.
        const auto cells = [&](fPanel* p) {
            const PTxShListItem item = p->PTxShList1->ItemByPath(path);
            return p->PTxShList1->GetItemText(item.Position(), 1) + QLatin1Char('|')
                + p->PTxShList1->GetItemText(item.Position(), 3);
        };
        const QString before = cells(left);
        QVERIFY2(before.contains(QLatin1String("2001")), qPrintable(before));
        QCOMPARE(cells(right), before);

        // The viewer's area is shown and the panel laid out again before the file is loaded into
        // it.
        left->picViewer->show();
        left->Form_Resize();
        left->ViewFile(path);
        QVERIFY(!left->textViewer->locked());
        TextLinesEdit* box = left->textViewer->txtViewer;
        box->setCursorPosition(0);
        box->insertText(QStringLiteral("a longer text\n"));
        QVERIFY(left->textViewer->isModified());
        // saveBack() asks before it writes; the answer has to be there when it does.
        m_prompts->buttonAnswers << QMessageBox::Yes;
        left->textViewer->saveBack();
        // The inserted line has 14 characters with its line break, so the 5 bytes become 19.
        QCOMPARE(QFileInfo(path).size(), qint64(5 + 14));
        // Neither list is refreshed by the test; the right one, where nothing was opened, has to
        // show the change as well.
        for (fPanel* p : { left, right }) {
            const QString after = cells(p);
            QVERIFY2(after != before && !after.contains(QLatin1String("2001")), qPrintable(after));
        }
    }

    // The side bar shows the file selected, under the name it has now: it
    // follows the program's renames (the Filename Functions, of the file and
    // of the folder it lies in), lets go of a file when its list leaves the
    // folder, and a click on a line of a file that is gone says so.
    void sideBarFollowsRenamesAndFolders()
    {
        const QString dir = folder("names");
        QVERIFY(QDir().mkpath(dir + "/sub"));
        writeFile(dir + "/Report_Draft.txt", 7);
        writeFile(dir + "/sub/inner.txt", 3);
        writeFile(dir + "/sub/other.txt", 4);
        fCorvane* w = openShown();
        w->activateWindow();
        // The menu popups and real clicks of this test need the window to be active, and
        // activateWindow() is just a request to the window system.
        QVERIFY(QTest::qWaitForWindowActive(w));
        fPanel* left = panelOnSide(w, 0);
        fPanel* right = panelOnSide(w, 1);
        QVERIFY(left->PTxShList1->Folder()->setPathName(dir));
        QVERIFY(right->PTxShList1->Folder()->setPathName(dir));
        // The label shows the bare file name, while its Tag property holds the full path. The path
        // is needed here because a renamed folder changes it and leaves the text the same.
        const auto shownFile = [w] { return w->lblInfo[3]->property("Tag").toString(); };

        clickRow(left->PTxShList1, dir + "/Report_Draft.txt");
        QTRY_COMPARE(w->lblInfo[3]->text(), QStringLiteral("Report_Draft.txt"));
        QCOMPARE(w->ActivePanel(), left);
        // Assigned rather than appended, so an answer left over from an earlier step cannot be
        // used by mistake.
        m_prompts->buttonAnswers = { QMessageBox::Yes };
        clickMenu(w, w->mnuTools, w->mnuToolsFilenameFunctions, w->mnuToolsFilenameFunctionsi[2]);
        const QString renamed = dir + "/Report Draft.txt";
        QVERIFY(QFile::exists(renamed));
        QTRY_COMPARE(w->lblInfo[3]->text(), QStringLiteral("Report Draft.txt"));
        QCOMPARE(shownFile(), renamed);
        // Its "r" box acts on the file under its new name.
        QTest::mouseClick(w->lblInfo[6], Qt::LeftButton);
        QVERIFY(!(QFileInfo(renamed).permissions() & QFile::WriteOwner));
        QTRY_COMPARE(shownAttribute(w->lblInfo[6]), QStringLiteral("r"));
        // The second click gives the write permission back, and the check after it proves that
        // both clicks reached the renamed file.
        QTest::mouseClick(w->lblInfo[6], Qt::LeftButton);
        QVERIFY(QFileInfo(renamed).permissions() & QFile::WriteOwner);

        // A file of the other panel, in a folder the functions rename.
        QTRY_VERIFY(right->PTxShList1->ItemByPath(dir + "/sub"));
        clickRow(right->PTxShList1, dir + "/sub"); // the panel first, as a slower hand does
        QTest::mouseDClick(viewportOf(right->PTxShList1), Qt::LeftButton, {},
            rowOf(right->PTxShList1, dir + "/sub"));
        QTRY_COMPARE(right->PTxShList1->Folder()->PathName(), dir + "/sub");
        QTRY_VERIFY(right->PTxShList1->ItemByPath(dir + "/sub/inner.txt"));
        clickRow(right->PTxShList1, dir + "/sub/inner.txt");
        QTRY_COMPARE(w->ActivePanel(), right);
        QTRY_COMPARE(w->lblInfo[3]->text(), QStringLiteral("inner.txt"));
        // Back to the left list by a click on its free space below the rows.
        QWidget* leftView = viewportOf(left->PTxShList1);
        // The folder has just two rows, so a point 3 pixels above the lower edge is free space.
        // The click makes the left panel active without selecting a file, so the bar keeps
        // inner.txt from the right panel.
        QTest::mouseClick(leftView, Qt::LeftButton, {}, QPoint(5, leftView->height() - 3));
        QTRY_COMPARE(w->ActivePanel(), left);
        QCOMPARE(shownFile(), dir + "/sub/inner.txt");
        m_prompts->buttonAnswers = { QMessageBox::Yes };
        clickMenu(w, w->mnuTools, w->mnuToolsFilenameFunctions, w->mnuToolsFilenameFunctionsi[0]);
        QVERIFY(QFileInfo(dir + "/Sub").isDir());
        // The function worked on the left list, where "sub" became "Sub". The name of the file is
        // unchanged, but its path is not, so the bar has to take over the new folder part.
        QCOMPARE(shownFile(), dir + "/Sub/inner.txt");
        QTest::mouseClick(w->lblInfo[6], Qt::LeftButton);
        QVERIFY(!(QFileInfo(dir + "/Sub/inner.txt").permissions() & QFile::WriteOwner));
        // Makes inner.txt writable again; the file is used once more in the loop at the end.
        QTest::mouseClick(w->lblInfo[6], Qt::LeftButton);

        // The left list goes into the folder: its file of the folder left
        // behind goes from the side bar.
        QTRY_VERIFY(left->PTxShList1->ItemByPath(renamed));
        clickRow(left->PTxShList1, renamed);
        QTRY_COMPARE(w->lblInfo[3]->text(), QStringLiteral("Report Draft.txt"));
        QTRY_VERIFY(left->PTxShList1->ItemByPath(dir + "/Sub"));
        // The file shown lies in the folder the list is leaving, so the bar has to empty itself
        // although the file still exists.
        QTest::mouseDClick(leftView, Qt::LeftButton, {}, rowOf(left->PTxShList1, dir + "/Sub"));
        QTRY_COMPARE(left->PTxShList1->Folder()->PathName(), dir + "/Sub");
        QTRY_COMPARE(w->lblInfo[3]->text(), QString());
        QCOMPARE(shownFile(), QString());
        QVERIFY(!w->lblInfo[6]->isVisibleTo(w->fraPanel[0]));

        // Gone before the bar heard of it: the box and the name line say so.
        for (QLabel* line : { w->lblInfo[6], w->lblInfo[3] }) {
            const QString gone
                = dir + (line == w->lblInfo[6] ? "/Sub/inner.txt" : "/Sub/other.txt");
            QTRY_VERIFY(left->PTxShList1->ItemByPath(gone));
            clickRow(left->PTxShList1, gone);
            QTRY_COMPARE(shownFile(), gone);
            QTRY_VERIFY(w->lblInfo[6]->isVisibleTo(w->fraPanel[0]));
            // Emptied first, so that the last check of the round can tell whether the click put
            // the name of the missing file there.
            QGuiApplication::clipboard()->clear();
            // The click follows at once, with no event loop in between, so the bar still shows the
            // file when the mouse hits it.
            QVERIFY(QFile::remove(gone));
            QTest::mouseClick(line, Qt::LeftButton);
            QCOMPARE(w->windowTitle(),
                QStringLiteral("\"%1\" is no longer there").arg(QFileInfo(gone).fileName()));
            QCOMPARE(w->lblInfo[3]->text(), QString());
            QVERIFY(!w->lblInfo[6]->isVisibleTo(w->fraPanel[0]));
            QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        }
    }

    // Only with CORVANE_SIDEBAR_SCREENSHOT=<file.png> (for the docs).
    void screenshot()
    {
        const QString file = qEnvironmentVariable("CORVANE_SIDEBAR_SCREENSHOT");
        if (file.isEmpty())
            QSKIP("CORVANE_SIDEBAR_SCREENSHOT not set");
        const QString projects = folder("Projects"), music = folder("Music");
        // Made for its row in the list; the path it returns is not needed.
        folder("Projects/corvane");
        writeFile(projects + "/plan.odt", 48'213);
        writeFile(projects + "/notes.txt", 1'234);
        storeBar({ projects, music, m_root, QDir::homePath(), QStringLiteral("/") });
        fCorvane* w = openShown();
        w->resize(1000, 640);
        fPanel* left = panelOnSide(w, 0);
        QVERIFY(left->PTxShList1->Folder()->setPathName(projects));
        QVERIFY(panelOnSide(w, 1)->PTxShList1->Folder()->setPathName(music));
        w->activatePanel(left);
        left->PTxShList1->ItemByPath(projects + "/plan.odt").setSelected(true);
        w->txtFilter->setText(QStringLiteral("*.odt;*.txt"));
        w->SetInfoFile(projects + "/plan.odt");
        w->tmrInfo_Timer();
        // With the option off, the tick fills the volume lines but leaves the title without the
        // memory text.
        w->mnuConfigureGlobalMemoryCaption->setChecked(false);
        w->tmrMS_Timer();
        // Gives pending events and painting time to finish before the window is grabbed.
        QTest::qWait(300);
        QVERIFY(w->grab().save(file));
    }

    // Only with CORVANE_TRASH_SCREENSHOT=<file.png> (for the docs): the
    // trash in a panel after a name that is not UTF-8 went there twice.
    void trashScreenshot()
    {
        const QString file = qEnvironmentVariable("CORVANE_TRASH_SCREENSHOT");
        if (file.isEmpty())
            QSKIP("CORVANE_TRASH_SCREENSHOT not set");
        const QString letters = folder("Letters");
        // The name is kept as bytes because 0xE9, the Latin-1 letter, is not valid UTF-8 when a
        // blank follows. The blank also ends the hex escape in the source; a hex digit in its
        // place would be read as part of it.
        const QByteArray latin1 = QFile::encodeName(letters) + "/caf\xe9 menu.txt";
        fCorvane* w = openShown();
        w->resize(1000, 520);
        fPanel* left = panelOnSide(w, 0);
        fPanel* right = panelOnSide(w, 1);
        w->activatePanel(left);
        // Both rounds make the same two names, with 1200 and then 1500 bytes. The second round
        // therefore meets a trash that already has these names.
        for (int round = 0; round < 2; ++round) {
            for (const QByteArray& name : { latin1, QFile::encodeName(letters) + "/notes.txt" }) {
                QFile f;
                // The file is opened through its bytes, since a QString would have to be encoded
                // again on the way. AutoCloseHandle lets f close the descriptor at the end of its
                // scope; if open() fails it returns -1 and the check stops the test.
                QVERIFY(f.open(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                    QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
                f.write(QByteArray(1200 + 300 * round, 'x'));
            }
            QVERIFY(left->PTxShList1->Folder()->setPathName(letters));
            QList<PTxShListItem> all;
            for (int i = 0; i < left->PTxShList1->Items().Count(); ++i)
                all << left->PTxShList1->Items().Item(i);
            left->PTxShList1->SetItemsSelected(all, true);
            m_prompts->buttonAnswers << QMessageBox::Yes;
            w->lblCmd_Click(2);
        }
        const QString trash = m_env.filePath("data/Trash");
        QVERIFY(left->PTxShList1->Folder()->setPathName(trash + "/files"));
        // The info folder beside the files shows the record that belongs to each trashed item.
        QVERIFY(right->PTxShList1->Folder()->setPathName(trash + "/info"));
        w->activatePanel(right);
        w->activatePanel(left);
        const PTxShListItem shown = left->PTxShList1->ItemByPath(
            DecodeFileName(QFile::encodeName(trash) + "/files/caf\xe9 menu.txt"));
        QVERIFY(shown);
        shown.setSelected(true);
        w->SetInfoFile(shown.PathName());
        w->tmrInfo_Timer();
        w->mnuConfigureGlobalMemoryCaption->setChecked(false);
        w->tmrMS_Timer();
        QTest::qWait(300);
        QVERIFY(w->grab().save(file));
    }
};

// Runs the private slots in the order they are declared, so trashScreenshot() fills the trash
// after the test that counts its files.
QTEST_MAIN(tst_SideBar)
#include "tst_sidebar.moc"
