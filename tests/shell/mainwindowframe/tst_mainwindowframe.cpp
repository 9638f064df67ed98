// The main window as the window manager frames it: its place across a close
// and a reopen, and where a first open puts it. Runs on an X server of its
// own with a window manager (see tests/support/run-with-wm.sh).

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "shell/MainFormFactory.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/fQuibTray.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"

class tst_MainWindowFrame : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // As the tray opens it; back once the window manager has framed it.
    static fCorvane* open()
    {
        gLoadingMain = true;
        auto* w = qobject_cast<fCorvane*>(CreateMainForm());
        gLoadingMain = false;
        if (!w)
            return nullptr;
        w->show();
        w->raise();
        w->activateWindow();
        if (!QTest::qWaitFor([w] { return w->windowHandle()->frameMargins().top() > 0; }, 30000))
            qWarning("the window manager framed no window");
        // Let the window manager's answers to the first placement arrive.
        QTest::qWait(300);
        return w;
    }
    static void closeAndReap(fCorvane* w)
    {
        if (w)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("CORVANE_HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        Prompts::set(std::make_unique<RecordingPrompts>());
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    }
    void init()
    {
        qputenv("CORVANE_REGISTRY",
            m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".db").toUtf8());
    }
    void cleanup()
    {
        closeAndReap(gMainForm);
        QVERIFY(!gMainForm);
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    void firstOpenStandsWhollyOnScreen()
    {
        fCorvane* w = open();
        QVERIFY(w);
        const QRect screen = w->screen()->availableGeometry();
        QTRY_VERIFY2(screen.contains(w->frameGeometry()),
            qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                           .arg(w->frameGeometry().x())
                           .arg(w->frameGeometry().y())
                           .arg(w->frameGeometry().width())
                           .arg(w->frameGeometry().height())));
    }

    void placeSurvivesCloseAndReopen()
    {
        fCorvane* w = open();
        QVERIFY(w);
        const QRect place(180, 140, 720, 480);
        w->setGeometry(place);
        QTRY_COMPARE(w->geometry(), place);
        const QRect frame = w->windowHandle()->frameGeometry();
        // Twice: a place that creeps shows by the second reopening at the latest.
        for (int round = 0; round < 2; ++round) {
            closeAndReap(w);
            w = open();
            QVERIFY(w);
            QTRY_COMPARE(w->geometry(), place);
            QTRY_COMPARE(w->windowHandle()->frameGeometry(), frame);
        }
    }

    void everyTrayClickShowsOrHides()
    {
        fQuibTray tray(QStringList(), true);
        tray.Form_Load();
        tray.TrayIcon_LeftButtonUp();
        QWidget* w = tray.MainForm();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w, 30000));
        for (int round = 0; round < 8; ++round) {
            tray.TrayIcon_LeftButtonUp(); // in front: away
            QTRY_VERIFY2(!w->isVisible(), qPrintable(QString::number(round)));
            QTest::qWait(200); // the window manager's answers arrive
            tray.TrayIcon_LeftButtonUp(); // back and in front
            QTRY_VERIFY(w->isVisible());
            QTRY_VERIFY2(w->isActiveWindow(), qPrintable(QString::number(round)));
            QTRY_VERIFY(!(w->windowHandle()->windowStates() & Qt::WindowMinimized));
            QTest::qWait(200);
        }
        tray.Form_Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Without a tray every title carries the tray's mark; a failure in the
    // caption still outlasts the memory line's next tick.
    void failureHoldsWithoutATray()
    {
        fQuibTray tray(QStringList(), false);
        tray.Form_Load();
        auto* w = qobject_cast<fCorvane*>(tray.MainForm());
        QVERIFY(w);
        w->mnuConfigureGlobalMemoryCaption->setChecked(true);
        w->cboPath->setFocus();
        w->cboPath->lineEdit()->setText(QStringLiteral("qwertyzzz garbage"));
        QTest::keyClick(w->cboPath, Qt::Key_Return);
        const QString failure = QStringLiteral("qwertyzzz Not Found") + fQuibTray::kNoTrayCaption;
        QCOMPARE(w->windowTitle(), failure);
        w->tmrMS_Timer();
        QCOMPARE(w->windowTitle(), failure);
        QTRY_VERIFY_WITH_TIMEOUT(w->windowTitle().contains(QStringLiteral("% MemoryLoad")), 30'000);
        QVERIFY(w->windowTitle().endsWith(fQuibTray::kNoTrayCaption));
        tray.Form_Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Only with CORVANE_MAINWINDOW_SCREENSHOT=<file.png>: the screen with the
    // main window on it, for the docs.
    void screenshot()
    {
        const QString file = qEnvironmentVariable("CORVANE_MAINWINDOW_SCREENSHOT");
        if (file.isEmpty())
            QSKIP("CORVANE_MAINWINDOW_SCREENSHOT not set");
        const QString root = m_dir.filePath(QStringLiteral("files"));
        for (const char* f :
            { "Projects/corvane/docs/", "Projects/corvane/panel/", "Projects/README.md",
                "Projects/notes.txt", "Projects/plan.odt", "Projects/budget-2026.ods",
                "Music/albums/", "Music/track01.mp3", "Music/track02.mp3", "Music/cover.png" }) {
            const QString path = root + QLatin1Char('/') + QString::fromLatin1(f);
            if (path.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path));
                continue;
            }
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(int(qHash(path) % 90000), 'x'));
        }
        RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey,
            QStringLiteral("mnuConfigureRememberFolders1"), root + QStringLiteral("/Projects"),
            false);
        RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey,
            QStringLiteral("mnuConfigureRememberFolders2"), root + QStringLiteral("/Music"), false);
        // One panel above the other, so that every column has room.
        const QList<QPair<const char*, const char*>> place = { { "MainLeft", "600" },
            { "MainTop", "600" }, { "MainWidth", "18300" }, { "MainHeight", "10800" } };
        for (const auto& [name, value] : place)
            RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, QString::fromLatin1(name),
                QString::fromLatin1(value), false);
        RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, QStringLiteral("lArrange"), 1, true);
        fCorvane* w = open();
        QVERIFY(w);
        w->CreatePanel(false, 0);
        w->activatePanel(gPanels[1]);
        QTest::qWait(1000);
        // The window with its frame, and a little of the screen around it.
        const QRect around = w->frameGeometry().adjusted(-6, -6, 6, 6);
        const QPixmap shot = w->screen()->grabWindow(0).copy(around);
        QVERIFY(shot.save(file));
    }
};

QTEST_MAIN(tst_MainWindowFrame)
#include "tst_mainwindowframe.moc"
