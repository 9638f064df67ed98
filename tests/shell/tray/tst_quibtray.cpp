/*
 * Drives the tray form through its click handlers and menu actions and checks what follows for the
 * main window, shutdown requests, player and settings. CreateMainForm() is defined here, so the
 * tray builds a StandInMain, which counts its creations and close events in globals that init()
 * resets. A tray test gets its form from loadTray(), usually opens the window with openMain(), and
 * reads what the recording prompts or a recording shutdown service noted. Windows delete
 * themselves through posted events, so flushDeletes() must run before a test expects MainForm() to
 * be null.
 */
#include <QAction>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "platform/registry/SettingsStore.h"
#include "shell/MainFormFactory.h"
#include "shell/ShutdownService.h"
#include "shell/fQuibTray.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/RecordingShutdownService.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The stand-in main window: counts what happens to it.
int gCreated = 0;
// Counts close events, not deletions; hiding the window leaves it unchanged.
int gClosed = 0;
bool gLoadingSeen = false;
std::function<void()> gDuringLoad;

class StandInMain : public QWidget {
public:
    StandInMain()
    {
        // Closing only posts the deletion: the object lives on, hidden, until flushDeletes() or an
        // event loop delivers it.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Corvane"));
        resize(640, 480);
        ++gCreated;
        // Sampled before the hook runs, so calls the hook makes into the tray cannot change the
        // value recorded.
        gLoadingSeen = gLoadingMain;
        if (gDuringLoad)
            gDuringLoad();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++gClosed;
        QWidget::closeEvent(event);
    }
};

} // namespace

// The tray's source of main windows. The window has no parent; closing it is what frees it.
QWidget* CreateMainForm()
{
    return new StandInMain;
}

namespace {

// Records each request and whether a main window was still open then.
class ProbeShutdown : public ShutdownService {
public:
    // requests and mainOpen grow together: entry i of one belongs to entry i of the other.
    QList<Action> requests;
    QList<bool> mainOpen;
    // Not owned. It must be set before the first request, as request() uses it without a check.
    fQuibTray* tray = nullptr;
    bool request(Action action) override
    {
        requests.append(action);
        // A window that is closed but still waiting for its deletion is not visible, so it counts
        // as not open.
        mainOpen.append(tray->MainForm() && tray->MainForm()->isVisible());
        return false; // refused: the program stays in the tray
    }
};

// Delivers the pending deferred deletions of all objects, then the other events. processEvents()
// alone is not enough: it leaves a deletion posted at the same event loop level undelivered.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class tst_QuibTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuHoldsTheTrayCommands();
    void shutdownCommandsCloseTheMainWindowFirst_data();
    void shutdownCommandsCloseTheMainWindowFirst();
    void restartWindowsReportsItsProgramMissing();
    void leftClicksCreateRaiseAndHide();
    void secondStartOpensAClosedMainWindow();
    void clicksWhileLoadingAreIgnored();
    void rightClickEnablesRollUpOnlyWithAMainWindow();
    void rollUpStripRect_data();
    void rollUpStripRect();
    void rollUpAndRestore_data();
    void rollUpAndRestore();
    void closeUnloadsEverything();
    void withoutATrayTheMainWindowOpensAtOnce();
    void playerShowsInTheTray();
    void playWithNoMp3SaysNoneWasFound();

private:
    std::unique_ptr<fQuibTray> loadTray(bool trayAvailable = true);
    QWidget* openMain(fQuibTray& tray);

    TestEnvironment m_root;
    // Borrowed: Prompts holds the object. Valid from init() until cleanup() sets the prompts to
    // null.
    RecordingPrompts* m_prompts = nullptr;
};

void tst_QuibTray::initTestCase()
{
    QVERIFY(m_root.isValid());
    // An empty base folder: Play Next only beeps.
    QDir().mkpath(m_root.path() + "/music");
    // Written once for the whole run. playerShowsInTheTray() points the setting elsewhere and puts
    // this folder back at its end.
    RegWriteValue(
        HKEY_CURRENT_USER, kCorvaneSettingsKey, "TrayMP3Base", m_root.path() + "/music", false);
}

void tst_QuibTray::init()
{
    auto prompts = std::make_unique<RecordingPrompts>();
    // Taken before the move, which leaves the local pointer empty.
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    gDuringLoad = nullptr;
    gCreated = gClosed = 0;
}

// QTest runs this after a failed check too, so state that must not reach the next test is undone
// here and not at the end of each test.
void tst_QuibTray::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (dynamic_cast<StandInMain*>(w))
            w->close();
    }
    flushDeletes();
    Prompts::set(nullptr);
    ShutdownService::set(nullptr);
    // The flag is a global that outlives the tray, so a value left by one test would be seen by
    // the next.
    gLoadingMain = false;
}

// Builds a tray and loads it as the program would. The output is muted before Form_Load(), so
// nothing played from there on can be heard. With trayAvailable false, the main window is already
// open on return.
std::unique_ptr<fQuibTray> tst_QuibTray::loadTray(bool trayAvailable)
{
    auto tray = std::make_unique<fQuibTray>(QStringList(), trayAvailable);
    tray->Player().AudioOutput()->setMuted(true);
    tray->Form_Load();
    return tray;
}

// Opens the main window by a left click and waits for it to become active. Call it only while no
// window is open: a click with the window in front hides it. The result of the wait is dropped, so
// a test that depends on activation has to check it itself.
QWidget* tst_QuibTray::openMain(fQuibTray& tray)
{
    tray.TrayIcon_LeftButtonUp();
    QWidget* main = tray.MainForm();
    if (main)
        (void)QTest::qWaitForWindowActive(main);
    return main;
}

void tst_QuibTray::menuHoldsTheTrayCommands()
{
    auto tray = loadTray();
    // One string per entry, "name=caption" or "name=-" for a separator, so a single comparison
    // covers names, captions and order, and a failure shows the entry that differs.
    QStringList items;
    for (QAction* action : tray->mP()->actions())
        items << action->objectName() + "=" + (action->isSeparator() ? "-" : action->text());
    const QStringList expected = { "mSc=ShutDown PC", "mRC=Restart PC", "mRW=Restart Windows",
        "m1=-", "mRU=Roll Up", "m2=-", "mPlayer=Player Settings", "mNMp3=Play (Next Mp3)",
        "mBack=Back", "mStop=Stop Player", "m3=-", "mC=Close" };
    QCOMPARE(items, expected);
    QMenu* player = tray->findChild<QMenu*>("mPlayer");
    QVERIFY(player);
    QCOMPARE(player->actions().size(), 2);
    QCOMPARE(player->actions().at(0)->text(), QString("AutoPlay At Startup"));
    QVERIFY(player->actions().at(0)->isCheckable());
    QCOMPARE(player->actions().at(1)->text(), QString("Base Folder"));
    QCOMPARE(tray->mP()->defaultAction()->objectName(), QString("mC"));
    QVERIFY(tray->mP()->defaultAction()->font().bold());
    QCOMPARE(tray->windowTitle(), QString("QuibTray"));
    QCOMPARE(tray->TrayIcon().toolTip(), QString("QuibTray"));
    QVERIFY(!tray->TrayIcon().icon().pixmap(16, 16).isNull()); // the program's icon
    // The form serves as owner of icon and menu and stays hidden after loading;
    // playerShowsInTheTray() covers the one time it shows.
    QVERIFY(!tray->isVisible());
}

void tst_QuibTray::shutdownCommandsCloseTheMainWindowFirst_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("withMain");
    QTest::addColumn<int>("action");
    const int off = int(ShutdownService::Action::PowerOff);
    const int reboot = int(ShutdownService::Action::Reboot);
    QTest::newRow("ShutDown PC, main window open") << "mSc" << true << off;
    QTest::newRow("Restart PC, main window open") << "mRC" << true << reboot;
    QTest::newRow("ShutDown PC, no main window") << "mSc" << false << off;
    QTest::newRow("Restart PC, no main window") << "mRC" << false << reboot;
}

// Triggers the menu action and lets ProbeShutdown note, at the moment of the request, whether the
// window was still open. Checking after the trigger would not tell whether the closing came before
// the request or after it.
void tst_QuibTray::shutdownCommandsCloseTheMainWindowFirst()
{
    QFETCH(QString, item);
    QFETCH(bool, withMain);
    QFETCH(int, action);
    auto tray = loadTray();
    auto probe = std::make_unique<ProbeShutdown>();
    ProbeShutdown* recorder = probe.get();
    // Set before the service is installed, since a request reads it at once.
    recorder->tray = tray.get();
    ShutdownService::set(std::move(probe));
    if (withMain)
        QVERIFY(openMain(*tray));

    tray->findChild<QAction*>(item)->trigger();
    QCOMPARE(recorder->requests.size(), 1);
    QCOMPARE(int(recorder->requests.at(0)), action);
    QCOMPARE(recorder->mainOpen.at(0), false);
    QCOMPARE(gClosed, withMain ? 1 : 0);
    // Refused: the tray lives on and builds a fresh window on the next click.
    flushDeletes();
    QVERIFY(!tray->IsUnloaded());
    QVERIFY(tray->MainForm() == nullptr);
    QVERIFY(openMain(*tray));
    // With a window at the start, the first opening and this one make 2; without, this is the
    // first and the count is 1.
    QCOMPARE(gCreated, withMain ? 2 : 1);
}

void tst_QuibTray::restartWindowsReportsItsProgramMissing()
{
    auto tray = loadTray();
    QVERIFY(openMain(*tray));
    auto recorder = std::make_unique<RecordingShutdownService>();
    RecordingShutdownService* shutdown = recorder.get();
    ShutdownService::set(std::move(recorder));
    tray->findChild<QAction*>("mRW")->trigger();
    QCOMPARE(m_prompts->count("message"), 1);
    QCOMPARE(m_prompts->asked.at(0).text, QString("\"Exit To Dos.pif\" not found.."));
    // With its program missing the command ends at the message: no request reaches the service,
    // and the window is not closed beforehand.
    QVERIFY(shutdown->requests.isEmpty());
    QCOMPARE(gClosed, 0); // the main window stays
    QVERIFY(tray->MainForm()->isVisible());
}

void tst_QuibTray::leftClicksCreateRaiseAndHide()
{
    auto tray = loadTray();
    QWidget* main = openMain(*tray);
    QVERIFY(main);
    QCOMPARE(gCreated, 1);
    QVERIFY(gLoadingSeen); // set while the window loads...
    QVERIFY(!gLoadingMain); // ...and cleared after
    QVERIFY(main->isVisible());
    QVERIFY(main->isActiveWindow());

    tray->TrayIcon_LeftButtonUp(); // in front: hide
    QVERIFY(!main->isVisible());

    tray->TrayIcon_LeftButtonUp(); // back, restored and in front
    QVERIFY(main->isVisible());
    QVERIFY(!(main->windowState() & Qt::WindowMinimized));
    QVERIFY(QTest::qWaitForWindowActive(main));
    // Still 1: hiding and showing reuse the same window. Only closing leads to a new one.
    QCOMPARE(gCreated, 1);

    // Minimised but visible: one click restores it.
    main->showMinimized();
    QVERIFY(main->isMinimized());
    tray->TrayIcon_LeftButtonUp();
    QVERIFY(main->isVisible());
    QVERIFY(!main->isMinimized());

    // A second start of the program brings a hidden window back too.
    main->hide();
    tray->ActivateMainForm();
    QVERIFY(main->isVisible());

    // Closed, it is gone; the next click builds a fresh one.
    main->close();
    // From here on main points to a deleted window and must not be used.
    flushDeletes();
    QVERIFY(tray->MainForm() == nullptr);
    QVERIFY(openMain(*tray));
    QCOMPARE(gCreated, 2);
}

void tst_QuibTray::secondStartOpensAClosedMainWindow()
{
    // Only the tray icon is left: a second start brings up a fresh main window.
    auto tray = loadTray();
    // Called directly and not through openMain(), because a second start takes this path and not
    // that of a click.
    tray->ActivateMainForm();
    QWidget* main = tray->MainForm();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QCOMPARE(gCreated, 1);
    main->close();
    flushDeletes();
    QVERIFY(tray->MainForm() == nullptr);
    tray->ActivateMainForm();
    QVERIFY(tray->MainForm());
    QVERIFY(tray->MainForm()->isVisible());
    QCOMPARE(gCreated, 2);
}

void tst_QuibTray::clicksWhileLoadingAreIgnored()
{
    auto tray = loadTray();
    // Starts as true so that the check below also fails if the hook never runs.
    bool menuShown = true;
    // Captures locals of this test by reference. init() empties the hook before another test can
    // build a window with it.
    gDuringLoad = [&] {
        tray->TrayIcon_LeftButtonUp();
        tray->TrayIcon_RightButtonUp();
        menuShown = tray->mP()->isVisible();
        tray->ActivateMainForm();
        tray->TrayIcon_MiddleButtonUp(); // not guarded: Play Next runs
    };
    QVERIFY(openMain(*tray));
    // The click, the right click and the activation made during loading built no second window.
    QCOMPARE(gCreated, 1);
    QVERIFY(!menuShown);
    QCOMPARE(m_prompts->count("beep"), 1); // the empty base folder
}

void tst_QuibTray::rightClickEnablesRollUpOnlyWithAMainWindow()
{
    auto tray = loadTray();
    QAction* mRU = tray->findChild<QAction*>("mRU");
    tray->TrayIcon_RightButtonUp();
    QVERIFY(tray->mP()->isVisible());
    QVERIFY(!mRU->isEnabled());
    // Closed again, so that the next visibility check can only be met by the second click.
    tray->mP()->hide();

    QVERIFY(openMain(*tray));
    tray->TrayIcon_RightButtonUp();
    QVERIFY(tray->mP()->isVisible());
    QVERIFY(mRU->isEnabled());
    tray->mP()->hide();
}

// The rows agree with a strip 1250 twips from the left, 10000 wide and 600 high, with fractions of
// a pixel dropped. At 15 twips per pixel, 1250 / 15 = 83.3 gives 83, 10000 / 15 = 666.7 gives 666,
// and 600 / 15 gives 40. The top stays at -1 pixel at each scale.
void tst_QuibTray::rollUpStripRect_data()
{
    QTest::addColumn<int>("twipsPerPixel");
    QTest::addColumn<QRect>("strip");
    QTest::newRow("96 dpi") << 15 << QRect(83, -1, 666, 40);
    QTest::newRow("120 dpi") << 12 << QRect(104, -1, 833, 50);
    QTest::newRow("144 dpi") << 10 << QRect(125, -1, 1000, 60);
}

void tst_QuibTray::rollUpStripRect()
{
    QFETCH(int, twipsPerPixel);
    QFETCH(QRect, strip);
    QCOMPARE(RollUpStripRect(twipsPerPixel, twipsPerPixel), strip);
}

void tst_QuibTray::rollUpAndRestore_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal window") << false;
    QTest::newRow("maximised window") << true;
}

void tst_QuibTray::rollUpAndRestore()
{
    QFETCH(bool, maximized);
    auto tray = loadTray();
    QWidget* main = openMain(*tray);
    QVERIFY(main);
    main->setGeometry(200, 150, 500, 400);
    // Read before maximising: this is the geometry that both rows must still have after the
    // restore.
    const QRect normal = main->geometry();
    if (maximized) {
        main->showMaximized();
        // The window system may answer later, so state and position are polled here and below, not
        // read once.
        QTRY_VERIFY(main->isMaximized());
    }
    QAction* mRU = tray->findChild<QAction*>("mRU");

    mRU->trigger();
    QCOMPARE(mRU->text(), QString("Restore"));
    QVERIFY(!main->isMaximized());
    // An inch has 1440 twips, so a 96 dpi screen gives 1440 / 96 = 15 and the strip of the first
    // row above.
    const QRect strip = RollUpStripRect(1440 / main->logicalDpiX(), 1440 / main->logicalDpiY());
    QTRY_COMPARE(main->frameGeometry().topLeft(), strip.topLeft());
    QCOMPARE(main->frameGeometry().width(), strip.width());

    mRU->trigger();
    QCOMPARE(mRU->text(), QString("Roll Up"));
    QTRY_COMPARE(main->isMaximized(), maximized);
    if (!maximized)
        QTRY_COMPARE(main->geometry(), normal);
    // For the maximised row this is the size the window would return to; it shows that the strip
    // has not replaced it.
    QCOMPARE(main->normalGeometry(), normal);
}

void tst_QuibTray::closeUnloadsEverything()
{
    auto tray = loadTray();
    QVERIFY(openMain(*tray));
    // Attached before the trigger, so that an early signal would be counted and fail the next
    // check.
    QSignalSpy unloaded(tray.get(), &fQuibTray::unloaded);
    tray->findChild<QAction*>("mC")->trigger();
    QCOMPARE(unloaded.size(), 0); // posted, after the menu has closed
    QTRY_COMPARE(unloaded.size(), 1);
    QCOMPARE(gClosed, 1);
    QVERIFY(!tray->TrayIcon().isVisible());
    QCOMPARE(tray->Player().tmrTray().Interval(), 0);
    flushDeletes();
    QVERIFY(tray->MainForm() == nullptr);
    tray.reset(); // unloading twice does nothing
    // The spy is an object of its own, so its count can be read after the tray is destroyed.
    QCOMPARE(unloaded.size(), 1);
}

void tst_QuibTray::withoutATrayTheMainWindowOpensAtOnce()
{
    auto tray = loadTray(false);
    QWidget* main = tray->MainForm();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QCOMPARE(main->windowTitle(), "Corvane" + fQuibTray::kNoTrayCaption);
    // The window's own caption changes keep the reason.
    main->setWindowTitle("Corvane - /home");
    // The suffix is put on again after each caption change, and only once.
    QCOMPARE(main->windowTitle(), "Corvane - /home" + fQuibTray::kNoTrayCaption);

    QSignalSpy unloaded(tray.get(), &fQuibTray::unloaded);
    main->close();
    flushDeletes();
    // With no tray icon there would be no way back to the program, so closing its window unloads
    // the tray as well.
    QTRY_COMPARE(unloaded.size(), 1);
}

void tst_QuibTray::playerShowsInTheTray()
{
    const QString music = m_root.path() + "/tiptest";
    QDir().mkpath(music);
    QFile file(music + "/song.mp3");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are no MP3 audio. The file has to be found and shown, not heard.
    file.write(QByteArray(20000, 'x'));
    file.close();
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "TrayMP3Base", music, false);

    auto tray = loadTray();
    QStringList captions;
    QList<bool> shown;
    QObject scope; // the connection ends before the lists it fills
    // Samples the form during the signal, because the scan caption and the visible form are gone
    // again when trigger() returns, as the checks below show.
    connect(&tray->Player(), &CTrayPlayer::ScanStarted, &scope, [&] {
        captions << tray->windowTitle();
        shown << tray->isVisible();
    });
    tray->findChild<QAction*>("mNMp3")->trigger();
    QCOMPARE(captions, QStringList { "Scanning Drive For Mp3's (Please Wait)" });
    QCOMPARE(shown, QList<bool> { true });
    QCOMPARE(tray->windowTitle(), QString("QuibTray"));
    QVERIFY(!tray->isVisible());
    // File number and file count, then the last 40 characters of the path: a path of 60 characters
    // loses its first 20.
    QCOMPARE(tray->TrayIcon().toolTip(), "1/1.." + (music + "/song.mp3").right(40));

    QAction* aPlay = tray->findChild<QAction*>("aPlay");
    aPlay->trigger();
    QVERIFY(aPlay->isChecked());
    QCOMPARE(
        RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "TrayMP3Auto", 0, true).toInt(), 1);
    // Toggled back, so that autoplay is not left on for the trays of later tests.
    aPlay->trigger();
    QVERIFY(!aPlay->isChecked());
    tray->findChild<QAction*>("mStop")->trigger();
    RegWriteValue(
        HKEY_CURRENT_USER, kCorvaneSettingsKey, "TrayMP3Base", m_root.path() + "/music", false);
}

void tst_QuibTray::playWithNoMp3SaysNoneWasFound()
{
    // The base folder holds no MP3: Play Next from the tray menu, clicked.
    auto tray = loadTray();
    tray->TrayIcon_RightButtonUp();
    QMenu* menu = tray->mP();
    QTRY_VERIFY(menu->isVisible());
    // Mouse events sent to the menu's window need it to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(menu->windowHandle()));
    QAction* next = tray->findChild<QAction*>("mNMp3");
    // The menu is its own window, so its coordinates serve as window coordinates unchanged.
    const QPoint at = menu->actionGeometry(next).center();
    QTest::mouseMove(menu->windowHandle(), at);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
    // Polled, since the message may come only once the event loop has run after the click.
    QTRY_COMPARE(m_prompts->count("message"), 1);
    QCOMPARE(m_prompts->count("beep"), 1);
    const QString said = m_prompts->asked.last().text;
    QVERIFY2(said.startsWith("No MP3 file was found under " + m_root.path() + "/music."),
        qPrintable(said));
    QVERIFY(tray->Player().CurrentFile().isEmpty());

    // The middle button is Play Next too: said again, once per press.
    tray->TrayIcon_MiddleButtonUp();
    QTRY_COMPARE(m_prompts->count("message"), 2);
    QCOMPARE(m_prompts->count("beep"), 2);
}

// The Q_OBJECT class is declared in this source file and not in a header, so its moc file has to
// be included after it.
QTEST_MAIN(tst_QuibTray)
#include "tst_quibtray.moc"
