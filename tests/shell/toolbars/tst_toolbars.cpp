// The main window's image lists, toolbars, path box, menu captions and the
// shortcut folders, on a real main window loaded from its own registry and
// working folder, with real panels and real programs started.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <sys/stat.h>

#include "commands/mMenuItem.h"
#include "panel/fPanel.h"
#include "platform/icon/NumberedImages.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShFindDialog.h"
#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShPropertiesDialog.h"
#include "platform/shell/ShellDrives.h"
#include "platform/shell/Twips.h"
#include "shell/ImageList.h"
#include "shell/MainFormFactory.h"
#include "shell/PathBox.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"
#include "tests/support/ChildProbe.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Missing parent folders are made first, so a test can write straight into tools or Toolbar
// although cleanup() removes both after each test. An existing file is replaced. A failed open
// marks the test as failed but returns only from this helper, so the caller runs on. The file is
// closed, and so flushed, when f goes out of scope, before the caller opens a window or starts the
// file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// The exec text goes in as it stands, so a caller must quote arguments that hold blanks. Name is x
// in each entry, which lets a test see whether a tip comes from Comment or from the file's own
// name. The entry ends with a line break, so a caller can append further keys, as
// toolbarIconThatIsAPipe() does with Icon.
QByteArray desktopEntry(const QString& exec, const QString& comment = QString())
{
    QByteArray e = "[Desktop Entry]\nType=Application\nName=x\nExec=" + exec.toUtf8() + "\n";
    if (!comment.isEmpty())
        e += "Comment=" + comment.toUtf8() + "\n";
    return e;
}

// Gives the bar's layout as plain text, a separator as "|" and a button as its Key property, so
// that order and grouping can be checked in one comparison.
QStringList mainKeys(const QToolBar* bar)
{
    QStringList keys;
    for (const QAction* a : bar->actions())
        keys << (a->isSeparator() ? QStringLiteral("|") : a->property("Key").toString());
    return keys;
}

// Waits for a file a started program makes.
bool appears(const QString& path)
{
    // At most 100 rounds of 50 ms, about 5 s, and it stops as soon as the file exists. qWait()
    // keeps the event loop running meanwhile, so the window goes on handling its events. Only
    // existence is checked, never content.
    for (int i = 0; i < 100 && !QFileInfo::exists(path); ++i)
        QTest::qWait(50);
    return QFileInfo::exists(path);
}

// Stands in for the desktop's handler of a URL scheme.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can check both which addresses were opened and in what
    // order.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler(), so it has to stay a
    // slot of that name taking a QUrl.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// Each test follows the same path: init() points the settings at a new registry file, the test
// stores values and writes shortcut files, open() loads a window that reads them, and cleanup()
// closes it again. Whatever the window is to find at load must therefore be in place before
// open(). Prompts, the clock and the folder tree are set up once and shared by all tests.
class tst_Toolbars : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Set by open() and null when no window is open. The tests of plain functions, such as
    // captions() or driveTips(), never open one, so the helpers that clean up check for null.
    fCorvane* m_window = nullptr;
    QString m_root; // a folder tree the panels walk
    // The time the windows see through setClock(). It stands still unless a test moves it, so
    // behaviour that depends on passing seconds can be stepped without waiting.
    QDateTime m_now { QDate(2026, 3, 4), QTime(10, 0, 0) };

    // Loads a window as the program does, with gLoadingMain set only while the form is being
    // created. The result is null if the form is not an fCorvane, so callers wrap the call in
    // QVERIFY.
    fCorvane* open()
    {
        gLoadingMain = true;
        m_window = qobject_cast<fCorvane*>(CreateMainForm());
        gLoadingMain = false;
        return m_window;
    }
    // Null when there is no window or no active panel; activeFolder() turns that into an empty
    // string.
    PTxShList* activeList() const
    {
        fPanel* p = m_window ? m_window->ActivePanel() : nullptr;
        return p ? p->PTxShList1 : nullptr;
    }
    QString activeFolder() const
    {
        PTxShList* list = activeList();
        return list ? list->Folder()->PathName() : QString();
    }
    // Bar 0 is the main toolbar, bar 1 the path toolbar. The button is found by key and triggered
    // directly, so the window need not be shown. An unknown key fails the test but returns only
    // from this helper.
    void click(int bar, const QString& key)
    {
        QAction* button = m_window->ToolbarButton(bar, key);
        QVERIFY2(button, qPrintable(key));
        button->trigger();
    }
    // Writes into the registry file that init() chose for the running test. Values meant for the
    // window's load must be stored before open().
    static void store(const QString& name, const QVariant& value, bool asNumber)
    {
        RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, value, asNumber);
    }
    // The default "<missing>" keeps a value that was never written apart from one stored as an
    // empty string.
    static QString storedText(const QString& name)
    {
        return RegReadValue(
            HKEY_CURRENT_USER, kCorvaneSettingsKey, name, QStringLiteral("<missing>"), false)
            .toString();
    }

    // Closes the window in the middle of a test. Unlike cleanup() it leaves the tools and Toolbar
    // folders alone, so the next open() in the same test still finds the shortcuts written there.
    void cleanupWindow()
    {
        if (m_window)
            m_window->close();
        m_window = nullptr;
        // Objects given to deleteLater() normally wait for the event loop. Sending the deferred
        // deletes here, for all receivers, finishes them before the next window is loaded.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        Prompts::set(std::make_unique<RecordingPrompts>());
        // The lambda reads m_now at each call, so a test that changes m_now moves the time of a
        // window already open.
        fCorvane::setClock([this] { return m_now; });
        m_root = m_env.folder(QStringLiteral("tree"));
        for (const char* sub : { "a/b/c", "my dir", "other" })
            QVERIFY(QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(sub)));
    }
    // The registry file is named after the test function and the data row, for instance
    // reg-buttonsAct-up.sqlite, so rows of one test do not see each other's settings. A test
    // without data has an empty tag and gets a name ending in "-.sqlite".
    void init()
    {
        // A fresh registry per test; the working folder's shortcut folders are the test's.
        qputenv("CORVANE_REGISTRY",
            m_env
                .filePath(QStringLiteral("reg-%1-%2.sqlite")
                              .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                  QString::fromLatin1(QTest::currentDataTag())))
                .toUtf8());
        // Both remembered folders are the tree made in initTestCase(), stored here because the
        // window is loaded only later, inside the test.
        store(QStringLiteral("mnuConfigureRememberFolders1"), m_root, false);
        store(QStringLiteral("mnuConfigureRememberFolders2"), m_root, false);
    }
    // Qt Test runs this after each test and row, also after a failed one, so a test may return
    // early and leave its window open.
    void cleanup()
    {
        if (m_window)
            m_window->close();
        m_window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Shortcuts left behind would show up as extra menu items and buttons in the next test;
        // mainToolbarButtons(), for one, expects no button after the fixed ones.
        for (const char* folder : { "tools", "Toolbar" })
            QDir(m_env.workingFolder() + QLatin1Char('/') + QLatin1String(folder))
                .removeRecursively();
    }
    void cleanupTestCase()
    {
        // The clock's lambda captures this object, so it must be taken out before the object goes
        // away.
        fCorvane::setClock(nullptr);
        Prompts::set(nullptr);
    }

    // ------------------------------------------------------- image lists

    void everyNumberHasAPicture_data()
    {
        QTest::addColumn<QString>("theme");
        // No theme: every picture is drawn. Adwaita: the theme's where it has them.
        QTest::newRow("drawn") << QStringLiteral("no-such-theme");
        QTest::newRow("theme") << QStringLiteral("Adwaita");
    }
    void everyNumberHasAPicture()
    {
        QFETCH(QString, theme);
        const QString before = QIcon::themeName();
        QIcon::setThemeName(theme);
        // Walks from the first small number to the last large one, including the numbers between
        // the two ranges, which must be refused by IsNumberedImage() and give a null icon.
        for (int r = kSmallImageFirst; r <= kLargeImageLast; ++r) {
            if (r > kSmallImageLast && r < kLargeImageFirst) {
                QVERIFY(!IsNumberedImage(r));
                QVERIFY(NumberedImage(r).isNull());
                continue;
            }
            QVERIFY2(IsNumberedImage(r), qPrintable(QString::number(r)));
            const int size = NumberedImageSize(r);
            // The picture is asked for at the size belonging to its own number, so small and large
            // images are both judged at the size they are meant for.
            const QImage image = NumberedImage(r).pixmap(size, size).toImage();
            QVERIFY2(!image.isNull(), qPrintable(QString::number(r)));
            // Something is drawn: not every pixel is the same.
            bool varied = false;
            // Compares pixels with the top left one and stops at the first that differs. One
            // differing pixel is enough to show that the picture is not a plain area.
            for (int y = 0; y < image.height() && !varied; ++y)
                for (int x = 1; x < image.width() && !varied; ++x)
                    varied = image.pixel(x, y) != image.pixel(0, 0);
            // Bitmap 101 is the white placeholder: the one plain picture.
            QVERIFY2(varied || r == 101, qPrintable(QString::number(r)));
        }
        QVERIFY(NumberedImage(100).isNull());
        QVERIFY(NumberedImage(222).isNull());
        QIcon::setThemeName(before);
    }

    // Icons are numbered from 1 in both lists. The small list may already hold more than its 66
    // fixed pictures after the load, since drive buttons add theirs, so its count is a lower bound
    // while the large list's 21 is exact. The fixed pictures have empty keys; pathToolbarButtons()
    // shows that added ones carry a key.
    void loadFillsBothListsInOrder()
    {
        QVERIFY(open());
        ImageList* small = m_window->imlImageList[0];
        ImageList* large = m_window->imlImageList[1];
        QVERIFY(small->Count() >= 66);
        QCOMPARE(large->Count(), 21);
        for (int k = 1; k <= 66; ++k) {
            QVERIFY2(!small->Icon(k).isNull(), qPrintable(QString::number(k)));
            QVERIFY(small->Key(k).isEmpty());
        }
        for (int k = 1; k <= 21; ++k)
            QVERIFY2(!large->Icon(k).isNull(), qPrintable(QString::number(k)));
        // Pictures added at run time come after the fixed ones.
        QVERIFY(m_window->GetExtensionIcon(QStringLiteral("txt")) > 66);
    }

    // The hot spot is the top left corner, so the drawing has to reach it: pixel (2,2) must be at
    // least partly opaque, while the opposite top corner (31,0) must be fully transparent.
    void dragCursorPointsFromItsCorner()
    {
        const QCursor c = DragCursor();
        QCOMPARE(c.pixmap().size(), QSize(32, 32));
        QCOMPARE(c.hotSpot(), QPoint(0, 0));
        const QImage image = DragCursorPixmap().toImage();
        QVERIFY(qAlpha(image.pixel(2, 2)) > 0); // the finger tip
        QCOMPARE(qAlpha(image.pixel(31, 0)), 0);
    }

    // ------------------------------------------------------------ toolbars

    void mainToolbarButtons_data()
    {
        QTest::addColumn<bool>("tiledVertically");
        QTest::newRow("viewer below") << false;
        QTest::newRow("viewer beside") << true;
    }
    void mainToolbarButtons()
    {
        QFETCH(bool, tiledVertically);
        // Stored before open(), because the picture of the VIEWTV button is chosen from this
        // setting at load: 10 when the viewer stands beside the list, 9 when it is below.
        store(QStringLiteral("mnuViewTileViewerVertically"), tiledVertically ? 1 : 0, true);
        QVERIFY(open());
        // Splitting at blanks makes each "|" an element of its own, matching what mainKeys()
        // returns for a separator. The list ends with mnuViewSidePanel because no Toolbar folder
        // exists in this test; with one, a further separator and the user's buttons follow.
        const QStringList expected = QStringLiteral(
            "UPONELVL | PIE PROPRTIES | VLIST VDETAILS VTHUMB | FIND | VIEW VIEWTV | MAX RESTORE | "
            "NEWFTP | NEW | CLOSE | GOBACK GOFORWARD | TREE | mnuViewSidePanel")
                                         .split(QLatin1Char(' '));
        QCOMPARE(mainKeys(m_window->tbToolbar[0]), expected);
        // Copies of one QIcon share its cache key, so equal keys show that the button uses the
        // very picture of the large list and not merely a similar one. A failed check returns from
        // the lambda only, and the following buttons are still checked.
        const auto check = [this](const char* key, int image, const char* tip) {
            QAction* a = m_window->ToolbarButton(0, QLatin1String(key));
            QVERIFY2(a, key);
            QCOMPARE(a->property("ImageNumber").toInt(), image);
            QCOMPARE(a->toolTip(), QLatin1String(tip));
            QCOMPARE(a->icon().cacheKey(), m_window->imlImageList[1]->Icon(image).cacheKey());
        };
        check("UPONELVL", 1, "Up One");
        check("FIND", 2, "Find Files/Folders");
        check("VTHUMB", 3, "ThumbNails");
        check("VIEWTV", tiledVertically ? 10 : 9, "Toggle Viewer Alignment");
        check("TREE", 13, "Shift Tree");
        check("mnuViewSidePanel", 19, "Show/Hide Quib Hill");
        check("GOFORWARD", 21, "Go Forward");
    }

    void pathToolbarButtons()
    {
        QVERIFY(open());
        const QList<QAction*> buttons = m_window->tbToolbar[1]->actions();
        const QList<ShellDrive> drives = ShellDrives();
        // The four besides the drives are Desktop and Drives in front, "ex" and "e" at the end.
        // With three drives there are seven buttons: the drives stand at 2 to 4, "ex" at 5 and "e"
        // at 6.
        QCOMPARE(buttons.size(), drives.size() + 4);
        QCOMPARE(buttons.at(0)->property("Tag").toString(), QStringLiteral("Desktop"));
        QCOMPARE(buttons.at(0)->property("ImageNumber").toInt(), 2);
        // The Drives button has no Tag, so a test has to reach it by its key, as pathButtons()
        // does.
        QCOMPARE(buttons.at(1)->property("Tag").toString(), QString());
        QCOMPARE(buttons.at(1)->toolTip(), QStringLiteral("Drives"));
        for (int i = 0; i < drives.size(); ++i) {
            QCOMPARE(buttons.at(i + 2)->property("Tag").toString(), drives.at(i).root);
            // Its picture carries its letter, under its own key.
            const int image = buttons.at(i + 2)->property("ImageNumber").toInt();
            QCOMPARE(m_window->imlImageList[0]->Key(image), QLatin1Char('I') + drives.at(i).root);
        }
        QCOMPARE(buttons.at(buttons.size() - 2)->property("Tag").toString(), QStringLiteral("ex"));
        QCOMPARE(buttons.last()->property("Tag").toString(), QStringLiteral("e"));
        QCOMPARE(buttons.last()->toolTip(), QStringLiteral("Explore"));
        QCOMPARE(buttons.last()->property("ImageNumber").toInt(), 65);
        // The path box stands after the last button, covering none.
        m_window->resize(1000, 500);
        m_window->show();
        // Positions of the buttons and of the path box mean something only once the window has
        // been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QWidget* last = m_window->tbToolbar[1]->widgetForAction(buttons.last());
        // The box may be moved by a later layout step, so the condition is polled instead of being
        // checked once.
        QTRY_VERIFY(m_window->cboPath->x() >= last->x() + last->width());
        QVERIFY(m_window->cboPath->width() > 100);
    }

    void driveTips_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("tip");
        QTest::newRow("fixed with a label") << int(kDriveFixed) << true << "Data"
                                            << ""
                                            << "Data";
        QTest::newRow("fixed without a label") << int(kDriveFixed) << true << ""
                                               << ""
                                               << "/media/cd";
        QTest::newRow("cd without a disc") << int(kDriveCdRom) << false << ""
                                           << ""
                                           << "/media/cd";
        QTest::newRow("cd with one") << int(kDriveCdRom) << true << " Disc "
                                     << ""
                                     << "Disc";
        QTest::newRow("network") << int(kDriveNetwork) << true << "Share"
                                 << "//srv/s"
                                 << "/media/cd";
        QTest::newRow("removable") << int(kDriveRemovable) << true << "Stick"
                                   << ""
                                   << "/media/cd";
    }
    // The rows pin down the rule: a fixed drive or a CD shows its label with outer blanks removed,
    // so " Disc " becomes "Disc", and falls back on the path when the label is empty. Network and
    // removable drives show the path even when they have a label, and the share name does not
    // appear in the tip.
    void driveTips()
    {
        QFETCH(int, type);
        QFETCH(bool, ready);
        QFETCH(QString, volume);
        QFETCH(QString, share);
        QFETCH(QString, tip);
        QCOMPARE(DriveButtonTip(type, ready, volume, share, QStringLiteral("/media/cd")), tip);
    }

    void driveLetters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("letter");
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("mount point") << "/media/usb"
                                     << "U";
        QTest::newRow("trailing slash") << "/mnt/data/"
                                        << "D";
    }
    // The letter is the first one of the last path part, in upper case: "/media/usb" gives U. A
    // trailing slash is ignored, so "/mnt/data/" gives D, and the root, which has no such part,
    // stays "/".
    void driveLetters()
    {
        QFETCH(QString, path);
        QFETCH(QString, letter);
        QCOMPARE(DriveLetterOf(path), letter);
    }

    // Each button acts on the active panel (or the window) as its key says.
    void buttonsAct_data()
    {
        QTest::addColumn<QString>("key");
        // Selects what buttonsAct() reads after the click. Each result is turned into text, so
        // that one column can hold a folder, a number or a class name alike.
        QTest::addColumn<QString>("aspect");
        QTest::addColumn<QString>("after");
        const QString c = QStringLiteral("/a/b/c");
        QTest::newRow("up") << "UPONELVL"
                            << "folder"
                            << "/a/b";
        QTest::newRow("back") << "GOBACK"
                              << "folder"
                              << "/a/b";
        QTest::newRow("forward") << "GOFORWARD"
                                 << "folder" << c;
        QTest::newRow("details") << "VDETAILS"
                                 << "view"
                                 << "3";
        QTest::newRow("list") << "VLIST"
                              << "view"
                              << "2";
        QTest::newRow("thumbnails") << "VTHUMB"
                                    << "view"
                                    << "4";
        QTest::newRow("max") << "MAX"
                             << "state"
                             << "2";
        QTest::newRow("restore") << "RESTORE"
                                 << "state"
                                 << "0";
        QTest::newRow("tree") << "TREE"
                              << "tree"
                              << "0";
        // A window starts with two panels, so NEW makes the third. The text joins the panel count
        // and the kind of the panel in slot 3.
        QTest::newRow("new") << "NEW"
                             << "panels"
                             << "3 local";
        QTest::newRow("new ftp") << "NEWFTP"
                                 << "panels"
                                 << "3 ftp";
        // buttonsAct() adds a third panel before this click, so closing one brings the count back
        // to 2.
        QTest::newRow("close") << "CLOSE"
                               << "panels"
                               << "2 local";
        QTest::newRow("side bar") << "mnuViewSidePanel"
                                  << "side bar"
                                  << "shown";
        QTest::newRow("viewer") << "VIEW"
                                << "viewer"
                                << "hidden";
        QTest::newRow("pie") << "PIE"
                             << "pie item"
                             << "1";
        QTest::newRow("viewer alignment") << "VIEWTV"
                                          << "tile item"
                                          << "1";
        QTest::newRow("find") << "FIND"
                              << "dialog"
                              << "PTxShFindDialog";
        QTest::newRow("properties") << "PROPRTIES"
                                    << "dialog"
                                    << "PTxShPropertiesDialog";
    }
    // Puts the window into a state in which each button has a visible effect, clicks the one
    // button, then reads the single aspect the row names. A row whose effect was already there
    // before the click would prove nothing, which is why several keys get a preparation of their
    // own.
    void buttonsAct()
    {
        QFETCH(QString, key);
        QFETCH(QString, aspect);
        QFETCH(QString, after);
        QVERIFY(open());
        PTxShList* list = activeList();
        QVERIFY(list);
        // History: /a, /a/b, /a/b/c, and for forward one step back.
        for (const char* sub : { "/a", "/a/b", "/a/b/c" })
            QVERIFY(list->Folder()->setPathName(m_root + QLatin1String(sub)));
        // Steps back from /a/b/c to /a/b, so that there is something to go forward to; the click
        // must then lead to /a/b/c again.
        if (key == QLatin1String("GOFORWARD"))
            QMetaObject::invokeMethod(m_window->ActivePanel(), "GoBack");
        if (key == QLatin1String("CLOSE"))
            m_window->CreatePanel(false, 0); // the last panel of a side stays
        // Restoring shows an effect only from the maximized state, so that state is set first.
        if (key == QLatin1String("RESTORE"))
            m_window->mnuWindowMaximize_Click();
        // The viewer is made visible so that the VIEW button has something to hide.
        m_window->ActivePanel()->picViewer->setVisible(true);
        // PIE and VIEWTV are judged by their menu items: the button must trigger the matching item
        // exactly once.
        QSignalSpy pie(m_window->mnuViewPieChart, &QAction::triggered);
        QSignalSpy tile(m_window->mnuViewTileViewerVertically, &QAction::triggered);
        const bool sideBarBefore = m_window->SideBarVisible();

        click(0, key);

        QString now;
        if (aspect == QLatin1String("folder")) {
            // Cuts off the tree's own path, which differs from run to run, and leaves a part such
            // as "/a/b" to compare.
            now = activeFolder().mid(m_root.size());
        } else if (aspect == QLatin1String("view")) {
            now = QString::number(activeList()->ViewStyle());
        } else if (aspect == QLatin1String("state")) {
            now = QString::number(gPanelState);
        } else if (aspect == QLatin1String("tree")) {
            now = QString::number(m_window->TreePaneWidth());
        } else if (aspect == QLatin1String("panels")) {
            // Completes deletions still waiting from a closed panel before the panels are counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const fPanel* newest = gPanels[3];
            // An empty slot reads as "local" too, so for the CLOSE row it is the count that
            // carries the proof.
            now = QString::number(gPanelCount) + QLatin1Char(' ')
                + (newest && newest->bFtp() ? QStringLiteral("ftp") : QStringLiteral("local"));
        } else if (aspect == QLatin1String("side bar")) {
            QVERIFY(!sideBarBefore);
            now = m_window->SideBarVisible() ? QStringLiteral("shown") : QStringLiteral("hidden");
        } else if (aspect == QLatin1String("viewer")) {
            // The window is not shown in this test, so isVisible() would be false in either case.
            // isVisibleTo() tells whether the viewer would be seen if its panel were.
            now = m_window->ActivePanel()->picViewer->isVisibleTo(m_window->ActivePanel())
                ? QStringLiteral("shown")
                : QStringLiteral("hidden");
        } else if (aspect == QLatin1String("pie item")) {
            now = QString::number(pie.count());
        } else if (aspect == QLatin1String("tile item")) {
            now = QString::number(tile.count());
        } else if (aspect == QLatin1String("dialog")) {
            // The click has already returned, so the dialog must be one that does not block. It is
            // found by its exact class name among the top-level widgets and closed, so that it
            // does not stay open into the next row. If none is found, now stays empty and the
            // comparison fails.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && QLatin1String(w->metaObject()->className()) == after) {
                    now = after;
                    w->close();
                }
            }
        }
        QCOMPARE(now, after);
    }

    void historyTipsFollowThePointer()
    {
        QVERIFY(open());
        PTxShList* list = activeList();
        QVERIFY(list->Folder()->setPathName(m_root + QStringLiteral("/a")));
        QVERIFY(list->Folder()->setPathName(m_root + QStringLiteral("/other")));
        fPanel* p = m_window->ActivePanel();
        QAction* back = m_window->ToolbarButton(0, QStringLiteral("GOBACK"));
        QVERIFY(!p->GoBackToolTip().isEmpty());
        m_window->resize(1600, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QToolBar* bar = m_window->tbToolbar[0];
        QWidget* backButton = bar->widgetForAction(back);
        QWidget* upButton
            = bar->widgetForAction(m_window->ToolbarButton(0, QStringLiteral("UPONELVL")));
        // tbToolbar_MouseMove() takes its position in twips, while Qt's widget positions are in
        // pixels, so the x values below are multiplied by this factor.
        const double tpp = TwipsPerPixel(bar);
        // Left of the back button nothing changes; over it the tips follow the panel.
        m_window->tbToolbar_MouseMove(0, 0, 0, upButton->x() * tpp, 0);
        QCOMPARE(back->toolTip(), QStringLiteral("Go Back"));
        // Two pixels past the button's left edge, so the pointer is clearly over it. One such move
        // must refresh the tips of both history buttons.
        m_window->tbToolbar_MouseMove(0, 0, 0, (backButton->x() + 2) * tpp, 0);
        QCOMPARE(back->toolTip(), p->GoBackToolTip());
        QCOMPARE(m_window->ToolbarButton(0, QStringLiteral("GOFORWARD"))->toolTip(),
            p->GoForwardToolTip());
    }

    void pathButtons()
    {
        QVERIFY(open());
        click(1, QStringLiteral("Drives"));
        QVERIFY(activeList()->Folder()->IsMyComputer());
        click(1, QStringLiteral("Desktop"));
        QVERIFY(activeList()->Folder()->IsDesktop());
        const QList<QAction*> buttons = m_window->tbToolbar[1]->actions();
        // Four buttons are there without any drive, so only a longer list has a drive button at
        // index 2.
        if (buttons.size() > 4) {
            buttons.at(2)->trigger();
            QCOMPARE(activeFolder(), buttons.at(2)->property("Tag").toString());
        }
    }

    // ------------------------------------------------------------ GoToPath

    void goToPathShowsFolders()
    {
        QVERIFY(open());
        QString message;
        const QString b = m_root + QStringLiteral("/a/b");
        // GoToPath() returns true on failure, hence the negation wherever a path is expected to
        // work. The message stays empty on success.
        QVERIFY(!m_window->GoToPath(b, message));
        QCOMPARE(activeFolder(), b);
        QVERIFY(message.isEmpty());
        // The folder already shown: no new history entry, the box shows it.
        const int entries = m_window->ActivePanel()->vHistory.last();
        // The trailing slash must not make this a different folder: the last history entry stays
        // the same and the box shows the path without the slash.
        QVERIFY(!m_window->GoToPath(b + QLatin1Char('/'), message));
        QCOMPARE(m_window->ActivePanel()->vHistory.last(), entries);
        QCOMPARE(m_window->cboPath->currentText(), b);
        // Paths compare case-sensitively: /A/B is no folder here.
        QVERIFY(m_window->GoToPath(m_root + QStringLiteral("/A/B"), message));
        QCOMPARE(activeFolder(), b);
        message.clear();
        // The word DeskTop and the empty string are names of their own here: the first leads to
        // the desktop, the second to the list of drives.
        QVERIFY(!m_window->GoToPath(QStringLiteral("DeskTop"), message));
        QVERIFY(activeList()->Folder()->IsDesktop());
        QVERIFY(!m_window->GoToPath(QString(), message));
        QVERIFY(activeList()->Folder()->IsMyComputer());
    }

    // Command lines start their program with an argument list, never a shell.
    void goToPathStartsPrograms_data()
    {
        // The columns are the command line, the files it must make, the files it must not make,
        // and whether GoToPath() is to report a failure. A file in notMade is one that would
        // appear if a shell read the line or split it differently.
        QTest::addColumn<QString>("line"); // %D: a folder whose name holds a blank
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("notMade");
        QTest::addColumn<bool>("failed");
        QTest::newRow("quoted argument with blanks")
            << "touch \"%D/a b\"" << QStringList { "a b" } << QStringList { "a", "b" } << false;
        QTest::newRow("program by path") << "/usr/bin/touch \"%D/c\" \"%D/d e\""
                                         << QStringList { "c", "d e" } << QStringList {} << false;
        // The line is split at blanks outside quotes, and the semicolon is an ordinary character.
        // touch therefore gets two arguments, one ending in "x;touch" and one ending in "y", and
        // makes files of those names; a shell would have made "x" and "y".
        QTest::newRow("; is no command separator")
            << "touch \"%D/x\";touch \"%D/y\"" << QStringList { "x;touch", "y" }
            << QStringList { "x" } << false;
        // echo receives ">" and the path as words to print, so it starts without a failure and no
        // file is written.
        QTest::newRow("no redirection")
            << "echo hi > \"%D/w\"" << QStringList {} << QStringList { "w" } << false;
        // The first word, "$(touch", is looked up as the name of a program. There is none, so the
        // line fails and nothing runs.
        QTest::newRow("no substitution")
            << "$(touch \"%D/z\")" << QStringList {} << QStringList { "z" } << true;
        QTest::newRow("name with metacharacters")
            << "nosuch;touch \"%D/v\"" << QStringList {} << QStringList { "v" } << true;
        // Without its closing quote the line is refused as a whole, although touch itself exists.
        QTest::newRow("unclosed quote")
            << "touch \"%D/q" << QStringList {} << QStringList { "q" } << true;
    }
    void goToPathStartsPrograms()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, made);
        QFETCH(QStringList, notMade);
        QFETCH(bool, failed);
        QVERIFY(open());
        // The folder's name has a blank after "out", so an argument that lost its quoting would be
        // torn apart and its file would end up elsewhere.
        const QString dir = m_env.folder(QStringLiteral("out ") + QTest::currentDataTag());
        QString message;
        QCOMPARE(
            m_window->GoToPath(QString(line).replace(QStringLiteral("%D"), dir), message), failed);
        // A failure must come with a message, and a success must leave it empty.
        QCOMPARE(message.isEmpty(), !failed);
        for (const QString& name : made)
            QVERIFY2(appears(dir + QLatin1Char('/') + name), qPrintable(name));
        // Whatever was started has had its time.
        QVERIFY(!m_window->GoToPath(QStringLiteral("touch \"%1/done\"").arg(dir), message));
        // Programs run beside the test, so a missing file proves nothing straight after the start.
        // This second touch was started later than the row's own program; once its file is there
        // and another 200 ms have gone by, the absence of the notMade files is worth checking.
        QVERIFY(appears(dir + QStringLiteral("/done")));
        QTest::qWait(200);
        for (const QString& name : notMade)
            QVERIFY2(!QFileInfo::exists(dir + QLatin1Char('/') + name), qPrintable(name));
    }

    void goToPathOpensFiles()
    {
        QVERIFY(open());
        const QString dir = m_env.folder(QStringLiteral("files"));
        // A program file runs; a shortcut starts its program with its arguments.
        const QString script = dir + QStringLiteral("/make marker.sh");
        writeFile(script, "#!/bin/sh\ntouch \"$(dirname \"$0\")/from script\"\n");
        // The script needs its execute bit to be run as a program. Its path holds a blank and is
        // passed without quotes, so GoToPath() has to take the whole text as a file before it
        // splits it into words.
        QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString message;
        QVERIFY(!m_window->GoToPath(script, message));
        QVERIFY(appears(dir + QStringLiteral("/from script")));
        const QString shortcut = dir + QStringLiteral("/touch.desktop");
        writeFile(
            shortcut, desktopEntry(QStringLiteral("/usr/bin/touch \"%1/from shortcut\"").arg(dir)));
        QVERIFY(!m_window->GoToPath(shortcut, message));
        QVERIFY(appears(dir + QStringLiteral("/from shortcut")));
        // A link that leads back to itself ends with an error.
        const QString loop = dir + QStringLiteral("/loop.desktop");
        // The entry's URL is the entry itself, so following links without a limit would never end.
        writeFile(loop, "[Desktop Entry]\nType=Link\nURL=file://" + loop.toUtf8() + "\n");
        QVERIFY(m_window->GoToPath(loop, message));
        QVERIFY(!message.isEmpty());
        message.clear();
        QVERIFY(m_window->GoToPath(QStringLiteral("no-such-program-here"), message));
        // The message is the program's name followed by "Not Found". For a longer line only the
        // first word is named, as failedCommandLineShowsWhy() checks.
        QCOMPARE(message, QStringLiteral("no-such-program-here Not Found"));
    }

    // A bare program name is looked up on PATH, never in the working folder.
    void goToPathIgnoresTheWorkingFolder()
    {
        QVERIFY(open());
        const QString dir = m_env.folder(QStringLiteral("cwd"));
        // A program of the same name as the real one, put in the folder that becomes the working
        // folder. It would leave "impostor ran" beside itself if it were started.
        writeFile(dir + QStringLiteral("/touch"),
            "#!/bin/sh\ntouch \"$(dirname \"$0\")/impostor ran\"\n");
        QFile(dir + QStringLiteral("/touch"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir));
        QString message;
        const bool failed
            = m_window->GoToPath(QStringLiteral("touch \"%1/real\"").arg(dir), message);
        // The old working folder comes back before the result is checked, so a failed check cannot
        // leave the later tests in this one.
        QDir::setCurrent(before);
        QVERIFY2(!failed, qPrintable(message));
        QVERIFY(appears(dir + QStringLiteral("/real")));
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/impostor ran")));
    }

    // Addresses, and Link entries that hold one, go to the desktop's handler.
    void goToPathOpensAddresses()
    {
        QVERIFY(open());
        UrlRecorder handler;
        // While the handlers are set, addresses of these schemes go to the recorder, so no browser
        // or mail program is started.
        for (const char* scheme : { "http", "https", "mailto" })
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &handler, "open");
        const QString dir = m_env.folder(QStringLiteral("links"));
        const QString mail = dir + QStringLiteral("/mail.desktop");
        writeFile(mail, "[Desktop Entry]\nType=Link\nName=Mail\nURL=mailto:someone@example.org\n");
        const QString tool = m_env.workingFolder() + QStringLiteral("/Toolbar/Web.desktop");
        writeFile(tool, "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org/tool\n");
        QString message;
        QVERIFY(!m_window->GoToPath(QStringLiteral("http://example.org/page"), message));
        QVERIFY(!m_window->GoToPath(mail, message));
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // The Toolbar folder is read while a window loads, and Web.desktop was written after the
        // first load. A second window is needed to get its button.
        cleanupWindow();
        QVERIFY(open());
        QAction* button = m_window->tbToolbar[0]->actions().last();
        // For an entry that links to a web address the Tag holds the entry's own path. An entry
        // that links to a folder has the folder itself as Tag, as
        // userButtonsFromTheToolbarFolder() checks.
        QCOMPARE(button->property("Tag").toString(), tool);
        button->trigger();
        for (const char* scheme : { "http", "https", "mailto" })
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        QCOMPARE(handler.opened,
            (QList<QUrl> { QUrl(QStringLiteral("http://example.org/page")),
                QUrl(QStringLiteral("mailto:someone@example.org")),
                QUrl(QStringLiteral("https://example.org/tool")) }));
    }

    // Explore opens the folder of the path box's text in the file manager;
    // what is typed there never runs.
    void exploreOpensTheFolder_data()
    {
        QTest::addColumn<QString>("text"); // %R: the tree
        QTest::addColumn<QString>("opened"); // empty: nothing opens
        QTest::newRow("a folder") << "%R/my dir"
                                  << "%R/my dir";
        QTest::newRow("a file's folder") << "%R/other/f.txt"
                                         << "%R/other/";
        // With no text in the box the active panel's folder is used, which exploreOpensTheFolder()
        // sets to /a in the tree.
        QTest::newRow("empty: the panel's folder") << ""
                                                   << "%R/a";
        QTest::newRow("a command line") << "touch %R/ran" << QString();
    }
    void exploreOpensTheFolder()
    {
        QFETCH(QString, text);
        QFETCH(QString, opened);
        text.replace(QStringLiteral("%R"), m_root);
        opened.replace(QStringLiteral("%R"), m_root);
        writeFile(m_root + QStringLiteral("/other/f.txt"), "x");
        QVERIFY(open());
        QVERIFY(activeList()->Folder()->setPathName(m_root + QStringLiteral("/a")));
        UrlRecorder handler;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
        // Both Explore buttons must do the same, so each is tried from the same starting text.
        // This is why the expected list names the folder twice.
        for (const char* tag : { "e", "ex" }) {
            m_window->cboPath->setEditText(text);
            // The caption is emptied first, so text in it after the click can only come from that
            // click. It must still be empty exactly when a folder was opened.
            m_window->setWindowTitle(QString());
            for (QAction* a : m_window->tbToolbar[1]->actions()) {
                if (a->property("Tag").toString() == QLatin1String(tag))
                    a->trigger();
            }
            QCOMPARE(m_window->windowTitle().isEmpty(), !opened.isEmpty());
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QStringList got;
        for (const QUrl& url : std::as_const(handler.opened))
            got << url.toLocalFile();
        const QStringList expected
            = opened.isEmpty() ? QStringList() : QStringList { opened, opened };
        QCOMPARE(got, expected);
        // Gives a program that was wrongly started time to make its file before its absence is
        // checked.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/ran")));
    }

    // A command line that cannot start says so in the caption.
    void failedCommandLineShowsWhy()
    {
        QVERIFY(open());
        m_window->show();
        m_window->cboPath->setFocus();
        m_window->cboPath->lineEdit()->setText(QStringLiteral("qwertyzzz garbage"));
        QTest::keyClick(m_window->cboPath, Qt::Key_Return);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("qwertyzzz Not Found"));
    }

    // The failure stays in the caption past the memory line's next tick, for
    // 2 s at least; then the memory line comes back.
    void failureOutlastsTheMemoryLine()
    {
        QVERIFY(open());
        m_window->show();
        m_window->mnuConfigureGlobalMemoryCaption->setChecked(true);
        m_window->cboPath->setFocus();
        m_window->cboPath->lineEdit()->setText(QStringLiteral("qwertyzzz garbage"));
        QElapsedTimer shown;
        shown.start();
        QTest::keyClick(m_window->cboPath, Qt::Key_Return);
        const QString failure = QStringLiteral("qwertyzzz Not Found");
        QCOMPARE(m_window->windowTitle(), failure);
        // One tick is made by hand, straight after the failure, and must not replace it.
        m_window->tmrMS_Timer();
        QCOMPARE(m_window->windowTitle(), failure);
        QVERIFY(m_window->tmrMS);
        // With a tick every second the return of the memory line is seen soon after the failure
        // has had its time; the 30 s below are only an upper limit.
        m_window->tmrMS->setInterval(1000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->windowTitle() != failure, 30'000);
        QVERIFY(shown.elapsed() >= 2'000);
        QVERIFY2(m_window->windowTitle().contains(QStringLiteral("% MemoryLoad")),
            qPrintable(m_window->windowTitle()));
    }

    // ------------------------------------------------------------ path box

    void pathListAfterEnter_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("new path") << QStringList { "/a" } << "/b" << true
                                  << QStringList { "/b", "/a" };
        // The list is full at 20 entries, /p0 to /p19. Entering /new puts it on top and keeps /p0
        // to /p18, so /p19 drops out and the length stays 20.
        QStringList full;
        for (int i = 0; i < 20; ++i)
            full << QStringLiteral("/p%1").arg(i);
        QStringList pushed = full.mid(0, 19);
        pushed.prepend(QStringLiteral("/new"));
        QTest::newRow("21st pushes the oldest out") << full << "/new" << true << pushed;
        QTest::newRow("moves to the top")
            << QStringList { "/a", "/b", "/c" } << "/c" << true << QStringList { "/c", "/a", "/b" };
        // A path that failed is taken out, but not when it is the top entry, as the next row
        // shows.
        QTest::newRow("failed leaves the list")
            << QStringList { "/a", "/b", "/c" } << "/b" << false << QStringList { "/a", "/c" };
        QTest::newRow("failed never removes the top")
            << QStringList { "/a", "/b" } << "/a" << false << QStringList { "/a", "/b" };
        QTest::newRow("case matters")
            << QStringList { "/a", "/B" } << "/b" << false << QStringList { "/a", "/B" };
        // Only the first match is removed, so of two equal entries one remains.
        QTest::newRow("one copy only")
            << QStringList { "/a", "/x", "/x" } << "/x" << false << QStringList { "/a", "/x" };
    }
    void pathListAfterEnter()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, typed);
        QFETCH(bool, succeeded);
        QFETCH(QStringList, after);
        QCOMPARE(PathListAfterEnter(list, typed, succeeded), after);
    }

    void completion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        const QStringList list { "/usr/share", "/home/Projects", "/home/pictures" };
        Q_UNUSED(list);
        // The typed text has 7 characters and the match has 14, so the selection starts at 7 and
        // covers the 7 that were added. Typing on then replaces just that part.
        QTest::newRow("first match") << "/home/P"
                                     << "/home/Projects" << 7 << 7;
        QTest::newRow("case-sensitive") << "/home/p"
                                        << "/home/pictures" << 7 << 7;
        // Without a match the text comes back as typed, with start and length 0; completion()
        // takes a start above 0 as the sign that an entry was found.
        QTest::newRow("no match") << "/opt"
                                  << "/opt" << 0 << 0;
        // The entry is typed in full, so it counts as found, but the selection starts at its end,
        // 10, and is empty.
        QTest::newRow("whole entry") << "/usr/share"
                                     << "/usr/share" << 10 << 0;
    }
    void completion()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        const PathCompletion c
            = CompletePath({ "/usr/share", "/home/Projects", "/home/pictures" }, typed);
        QCOMPARE(c.text, text);
        QCOMPARE(c.found, start > 0);
        QCOMPARE(c.selectionStart, start);
        QCOMPARE(c.selectionLength, length);
    }

    void enterInThePathBox()
    {
        for (int i = 0; i < 6; ++i)
            store(QStringLiteral("ADDRMRU%1").arg(i), QStringLiteral("/old%1").arg(i), false);
        // The empty value at 6 ends the list, so the entry stored at 7 is not read and the box
        // starts with the six entries /old0 to /old5.
        store(QStringLiteral("ADDRMRU6"), QString(), false);
        store(QStringLiteral("ADDRMRU7"), QStringLiteral("/after-a-gap"), false);
        QVERIFY(open());
        QComboBox* box = m_window->cboPath;
        // The list stops at the first empty value.
        QCOMPARE(box->count(), 6);
        m_window->show();
        QLineEdit* edit = box->lineEdit();
        box->setFocus();

        const QString b = m_root + QStringLiteral("/a/b");
        edit->setText(b);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(activeFolder(), b);
        QCOMPARE(box->itemText(0), b);
        QCOMPARE(box->count(), 7);
        QCOMPARE(storedText(QStringLiteral("ADDRMRU0")), b);
        // The new path took place 0 and moved the others down by one, so /old5 went from 5 to 6,
        // over the empty value that had been there.
        QCOMPARE(storedText(QStringLiteral("ADDRMRU6")), QStringLiteral("/old5"));
        QCOMPARE(box->currentText(), b);

        // A failed Enter says why, and takes the path out of the list only.
        edit->setText(QStringLiteral("/old3"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("/old3 Not Found"));
        QCOMPARE(box->findText(QStringLiteral("/old3")), -1);
        // The failed path left the box but not the registry: /old3, moved from 3 to 4 by the
        // successful Enter before, is still stored there.
        QCOMPARE(storedText(QStringLiteral("ADDRMRU4")), QStringLiteral("/old3"));
        QCOMPARE(activeFolder(), b);
    }

    void typingCompletesAndEscapeRestores()
    {
        store(QStringLiteral("ADDRMRU0"), m_root + QStringLiteral("/my dir"), false);
        QVERIFY(open());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QComboBox* box = m_window->cboPath;
        QLineEdit* edit = box->lineEdit();
        box->setEditText(QStringLiteral("/start"));
        // The focus is moved away first, so that setFocus() below really brings it back and the
        // box's focus handling runs.
        activeList()->setFocus();
        QTRY_VERIFY(!box->hasFocus());
        m_now = m_now.addSecs(5); // the focus is handled once a second at most
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // On gaining the focus the box keeps its text in Tag; Escape puts that text back.
        QCOMPARE(box->property("Tag").toString(), QStringLiteral("/start"));
        edit->clear();
        // The text is typed key by key, as completion acts on typing. After the final "m" the
        // stored entry is filled in and the added "y dir" is selected.
        QTest::keyClicks(box, m_root + QStringLiteral("/m"));
        QCOMPARE(edit->text(), m_root + QStringLiteral("/my dir"));
        QCOMPARE(edit->selectedText(), QStringLiteral("y dir"));
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(edit->text(), QStringLiteral("/start"));
        QCOMPARE(edit->selectedText(), QStringLiteral("/start"));
    }

    // --------------------------------------------------------- menu captions

    void captions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("image");
        QTest::addColumn<bool>("column");
        QTest::addColumn<bool>("right");
        // The rows describe one order of reading: a single leading mark, "|" for a new column or
        // ">" for right-justified, then a number of up to three digits as the image, and the rest
        // as the text.
        QTest::newRow("column and image") << "|36Fonts"
                                          << "Fonts" << 36 << true << false;
        QTest::newRow("column only") << "|Menu Add Delay"
                                     << "Menu Add Delay" << 0 << true << false;
        QTest::newRow("right-justified") << ">9Help"
                                         << "Help" << 9 << false << true;
        // A blank in front keeps the digits out of the image number: the blank is dropped, "10
        // sec" stays as text and the image is 0.
        QTest::newRow("lone blank") << " 10 sec"
                                    << "10 sec" << 0 << false << false;
        QTest::newRow("blank after the number") << "4 .. for type(s)"
                                                << " .. for type(s)" << 4 << false << false;
        QTest::newRow("key text") << "4Propert&ies\tAlt-Enter"
                                  << "Propert&ies\tAlt-Enter" << 4 << false << false;
        // A number does not begin with 0, so the caption stays whole and, being unchanged, must
        // report changed as false.
        QTest::newRow("leading zero") << "0abc"
                                      << "0abc" << 0 << false << false;
        // Only three digits are taken, so 1234x gives image 123 and the text "4x".
        QTest::newRow("four digits") << "1234x"
                                     << "4x" << 123 << false << false;
        QTest::newRow("second mark stays") << "|>x"
                                           << ">x" << 0 << true << false;
        QTest::newRow("number only") << "46"
                                     << "" << 46 << false << false;
        // The decoder does not check the number against the image list;
        // toolsMenuFromTheToolsFolder() shows that such an item just has no picture.
        QTest::newRow("beyond the list") << "999Far"
                                         << "Far" << 999 << false << false;
    }
    void captions()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, image);
        QFETCH(bool, column);
        QFETCH(bool, right);
        const MenuCaption c = DecodeMenuCaption(caption);
        QCOMPARE(c.text, text);
        QCOMPARE(c.image, image);
        QCOMPARE(c.columnBreak, column);
        QCOMPARE(c.rightJustify, right);
        QCOMPARE(c.changed, caption != text);
    }

    void menusShowTheirImages()
    {
        QVERIFY(open());
        ImageList* small = m_window->imlImageList[0];
        QAction* fonts = m_window->mnuConfigureFonts->menuAction();
        QCOMPARE(fonts->text(), QStringLiteral("Fonts"));
        QCOMPARE(fonts->icon().cacheKey(), small->Icon(36).cacheKey());
        // The new column begins after a separator.
        const QList<QAction*> items = m_window->mnuConfigure->actions();
        const qsizetype at = items.indexOf(fonts);
        // The position must be above 0 before the item in front of it may be looked at.
        QVERIFY(at > 0 && items.at(at - 1)->isSeparator());
        QCOMPARE(m_window->mnuFileProperties->text(), QStringLiteral("Propert&ies\tAlt-Enter"));
        // A checked item with an image shows the check-mark image instead.
        QAction* tile = m_window->mnuViewTileViewerVertically;
        // Shown in three steps: unchecked the item has its own image 10, checked it has image 21,
        // the check mark, and unchecked again it gets 10 back.
        tile->setChecked(false);
        QCOMPARE(tile->icon().cacheKey(), small->Icon(10).cacheKey());
        tile->setChecked(true);
        QCOMPARE(tile->icon().cacheKey(), small->Icon(21).cacheKey());
        tile->setChecked(false);
        QCOMPARE(tile->icon().cacheKey(), small->Icon(10).cacheKey());
        // A click whose handler keeps the item checked keeps the check mark.
        QAction* maximize = m_window->mnuWindowMaximize;
        // The item's own number is read from its property, which stays the same while the icon
        // shows the check mark, and is used at the end to check that the picture has returned.
        const int own = maximize->property("ImageNumber").toInt();
        QVERIFY(own > 0);
        // Triggering a checkable action flips its check, so the second click would clear it if the
        // handler did not set it again. The picture must follow the final state, not the flip in
        // between.
        for (int click = 0; click < 2; ++click) {
            maximize->trigger();
            QVERIFY(maximize->isChecked());
            QCOMPARE(maximize->icon().cacheKey(), small->Icon(21).cacheKey());
        }
        m_window->mnuWindowRestore->trigger();
        QCOMPARE(maximize->icon().cacheKey(), small->Icon(own).cacheKey());
    }

    // ----------------------------------------------------- shortcut folders

    void toolsMenuFromTheToolsFolder()
    {
        const QString tools = m_env.workingFolder() + QStringLiteral("/tools");
        const QByteArray run = desktopEntry(QStringLiteral("/bin/true"));
        writeFile(tools + QStringLiteral("/7Zip.desktop"), run);
        writeFile(tools + QStringLiteral("/999Beyond.desktop"), run);
        writeFile(tools + QStringLiteral("/a.b.desktop"), run);
        writeFile(tools + QStringLiteral("/no dot"), run);
        writeFile(tools + QStringLiteral("/plain.txt"), "not a shortcut");
        // cmd.scf gets an item by its ending alone, whatever its content. The ending is compared
        // with case, so upper.SCF gets none, and neither do plain.txt or the file without a dot.
        writeFile(tools + QStringLiteral("/cmd.scf"), "not a shortcut either");
        writeFile(tools + QStringLiteral("/upper.SCF"), "nor this");
        writeFile(tools + QStringLiteral("/docs.desktop"),
            "[Desktop Entry]\nType=Link\nURL=file://" + m_root.toUtf8() + "\n");
        // Five items come before these, so only z0 to z3 fit into the nine places and z4 and z5
        // are left out.
        for (int i = 0; i < 6; ++i)
            writeFile(tools + QStringLiteral("/z%1.desktop").arg(i), run);
        QVERIFY(open());
        QStringList captions;
        // The menu's custom items exist whether they are used or not, so only the visible ones are
        // counted.
        for (QAction* item : m_window->mnuToolsCustom) {
            if (item->isVisible())
                captions << item->text();
        }
        // Name order, nine at most, captions through the decoder.
        QCOMPARE(captions,
            QStringList({ "Zip", "Beyond", "a.b", "cmd", "docs", "z0", "z1", "z2", "z3" }));
        ImageList* small = m_window->imlImageList[0];
        QCOMPARE(m_window->mnuToolsCustom[0]->icon().cacheKey(), small->Icon(7).cacheKey());
        // A number past the list gives no picture, and the items after it still decode.
        QVERIFY(m_window->mnuToolsCustom[1]->icon().isNull());
        // A link to a folder has the folder itself as its tag, while the other items keep the path
        // of their shortcut file.
        QCOMPARE(MenuTag(m_window->mnuToolsCustom[4]), m_root);
        QCOMPARE(MenuTag(m_window->mnuToolsCustom[0]), tools + QStringLiteral("/7Zip.desktop"));
        // Index 9 is the tenth item, which must stay hidden although more shortcuts exist than
        // there are places.
        QVERIFY(!m_window->mnuToolsCustom[9]->isVisible());
    }

    void userButtonsFromTheToolbarFolder()
    {
        const QString folder = m_env.workingFolder() + QStringLiteral("/Toolbar");
        const QString made = m_root + QStringLiteral("/my dir");
        writeFile(folder + QStringLiteral("/Mark.desktop"),
            desktopEntry(QStringLiteral("/usr/bin/touch %P/marked"), QStringLiteral("Mark it")));
        writeFile(
            folder + QStringLiteral("/Plain.desktop"), desktopEntry(QStringLiteral("/bin/true")));
        writeFile(folder + QStringLiteral("/tree.desktop"),
            "[Desktop Entry]\nType=Link\nURL=file://" + m_root.toUtf8() + "/other\n");
        writeFile(folder + QStringLiteral("/junk"), "no dot");
        QVERIFY(open());
        const QList<QAction*> all = m_window->tbToolbar[0]->actions();
        // The side panel button is the last fixed one, so whatever follows it comes from the
        // Toolbar folder.
        const qsizetype side
            = all.indexOf(m_window->ToolbarButton(0, QStringLiteral("mnuViewSidePanel")));
        const QList<QAction*> user = all.mid(side + 1);
        // One separator and three buttons, in name order: Mark, Plain, tree. The file junk has no
        // dot in its name and gives no button.
        QCOMPARE(user.size(), 4);
        QVERIFY(user.at(0)->isSeparator());
        QCOMPARE(user.at(1)->toolTip(), QStringLiteral("Mark it"));
        // Without a Comment the tip is the file's name less its ending, not the entry's Name,
        // which is x.
        QCOMPARE(user.at(2)->toolTip(), QStringLiteral("Plain"));
        QCOMPARE(user.at(3)->property("Tag").toString(), m_root + QStringLiteral("/other"));
        QCOMPARE(user.at(2)->property("Tag").toString(), folder + QStringLiteral("/Plain.desktop"));
        QVERIFY(!user.at(1)->icon().isNull());

        // A placeholder is filled in with the active folder, blanks and all.
        QVERIFY(activeList()->Folder()->setPathName(made));
        // %P stands without quotes in the entry and the active folder is "my dir". The file still
        // appears inside that folder, so the filled-in path stays one argument despite its blank.
        user.at(1)->trigger();
        QVERIFY(appears(made + QStringLiteral("/marked")));
        QVERIFY(QFileInfo::exists(m_env.workingFolder() + QStringLiteral("/Tmp/~tmp.lnk")));
        // A folder button shows its folder.
        user.at(3)->trigger();
        QCOMPARE(activeFolder(), m_root + QStringLiteral("/other"));
    }

    // An Icon that names a pipe gets no picture of its own, and the load goes
    // on (in a child: a load that waits on the pipe fails by its time-out).
    void toolbarIconThatIsAPipe()
    {
        const QString folder = m_env.workingFolder() + QStringLiteral("/Toolbar");
        const QByteArray pipe = QFile::encodeName(m_env.filePath(QStringLiteral("icon-pipe")));
        // Opening a pipe for reading waits until someone opens it for writing, and here nobody
        // does, so a load that tried to read the icon would hang.
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        writeFile(folder + QStringLiteral("/Piped.desktop"),
            desktopEntry(QStringLiteral("/bin/true")) + "Icon=" + pipe + "\n");
        const ChildOutcome outcome = RunInChild([&] {
            if (!open())
                return false;
            const QList<QAction*> all = m_window->tbToolbar[0]->actions();
            // The button must be there, last and behind its separator, even though its icon cannot
            // be used. The size is checked first because the last two actions are looked at.
            return all.size() >= 2 && all.at(all.size() - 2)->isSeparator()
                && all.last()->property("Tag").toString()
                == folder + QStringLiteral("/Piped.desktop");
        });
        QCOMPARE(outcome, ChildOutcome::Passed);
    }

    // A button whose entry names its program by a relative path says so in
    // the caption, and the working folder's program never runs.
    void toolbarRefusesRelativePrograms()
    {
        const QString dir = m_env.folder(QStringLiteral("relative"));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/bin")));
        writeFile(dir + QStringLiteral("/bin/tool"),
            "#!/bin/sh\ntouch \"$(dirname \"$0\")/../tool ran\"\n");
        QFile(dir + QStringLiteral("/bin/tool"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(m_env.workingFolder() + QStringLiteral("/Toolbar/Rel.desktop"),
            desktopEntry(QStringLiteral("bin/tool x")));
        QVERIFY(open());
        const QString before = QDir::currentPath();
        // From here on bin/tool does exist relative to the working folder. The start has to be
        // refused because the path is relative, not because the file is missing.
        QVERIFY(QDir::setCurrent(dir));
        m_window->tbToolbar[0]->actions().last()->trigger();
        // The working folder is put back before the checks, so a failure among them does not carry
        // it into later tests.
        QDir::setCurrent(before);
        QVERIFY2(m_window->windowTitle().startsWith(
                     QStringLiteral("bin/tool was not started: a desktop entry names its program")),
            qPrintable(m_window->windowTitle()));
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/tool ran")));
    }

    void onlyUnusableFilesStillGetTheSeparator()
    {
        writeFile(m_env.workingFolder() + QStringLiteral("/Toolbar/junk"), "no dot");
        QVERIFY(open());
        // The separator comes as soon as the folder holds a file, even if none of them becomes a
        // button, so here it is the last action on the bar.
        QVERIFY(m_window->tbToolbar[0]->actions().last()->isSeparator());
    }

    // Only with CORVANE_TOOLBARS_SCREENSHOT=<file.png>: the menus and both
    // toolbars with the path box, for the docs.
    void screenshot()
    {
        const QString file = qEnvironmentVariable("CORVANE_TOOLBARS_SCREENSHOT");
        if (file.isEmpty())
            QSKIP("CORVANE_TOOLBARS_SCREENSHOT not set");
        writeFile(m_env.workingFolder() + QStringLiteral("/Toolbar/Terminal.desktop"),
            "[Desktop Entry]\nType=Application\nName=Terminal\nExec=x-terminal-emulator\n"
            "Icon=utilities-terminal\nComment=Terminal\n");
        store(QStringLiteral("ADDRMRU0"), m_root + QStringLiteral("/a/b"), false);
        QVERIFY(open());
        m_window->resize(1100, 500);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->resize(1100, 500);
        QVERIFY(activeList()->Folder()->setPathName(m_root + QStringLiteral("/a/b")));
        // Gives the folder's list and the icons time to be painted before the picture is taken.
        QTest::qWait(300);
        const QRect bars
            = m_window->tbToolbar[0]->geometry().united(m_window->tbToolbar[1]->geometry());
        // The picture takes the window's full width, from its top edge to 2 pixels below the lower
        // toolbar. The toolbars' positions are relative to the central widget, so their bottom
        // edge is converted to window coordinates first.
        const QRect area(QPoint(0, 0),
            QSize(m_window->width(),
                m_window->centralWidget()->mapTo(m_window, bars.bottomLeft()).y() + 2));
        QVERIFY(m_window->grab(area).save(file));
    }
};

// The tests use real widgets, so they need the QApplication that this macro creates, and with it a
// display platform.
QTEST_MAIN(tst_Toolbars)
#include "tst_toolbars.moc"
