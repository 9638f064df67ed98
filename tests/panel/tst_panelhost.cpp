// A local panel on its own, in a plain window, against a recording host: what
// it shows on its window and what it reads from it.
#include <QtTest>

#include <QLineEdit>

#include "panel/PanelTexts.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/TestEnvironment.h"

// Drives one fPanel in a plain window and compares what the recording host logged, as strings,
// with what each step should report. The two folders are made once; before each test init makes
// the host record anew, stores the first folder as the remembered one and builds window and panel,
// so each test starts in m_a. After it, cleanup unloads the panel while its window still exists.
// The tests steer the panel through the host's fields, such as loading or tabSelected, and clear
// the log where older entries would blur a check.
class tst_PanelHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setUpAndFolderChanges();
    void activationAndHistory();
    void deactivationAndUnload();

private:
    void go(const QString& path);

    std::unique_ptr<TestEnvironment> m_env;
    QString m_a;
    QString m_b;
    // init assigns a new value to this member instead of creating another object, so the address
    // given to the panel stays valid. It stands before m_window, hence it is destroyed after the
    // window.
    RecordingPanelHost m_host;
    std::unique_ptr<QWidget> m_window;
    fPanel* m_panel = nullptr;
};

void tst_PanelHost::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_a = m_env->folder("files/a");
    m_b = m_env->folder("files/b");
}

void tst_PanelHost::init()
{
    m_host = RecordingPanelHost();
    // Two panels open: the start folder is the remembered one, not the clipboard's.
    m_host.panelCount = 2;
    // This must be stored before the panel is built, because the last check in init expects the
    // panel to have opened m_a from it.
    RegWriteValue(
        HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders2", m_a, false);
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_panel = new fPanel(&m_host, m_window.get());
    m_panel->setTag("1");
    m_panel->setbFtp(false);
    QCOMPARE(m_panel->sFolderPath, m_a);
}

void tst_PanelHost::cleanup()
{
    // After deactivationAndUnload this is already the third call, so unloading has to tolerate
    // repetition.
    m_panel->Form_Unload();
    m_window.reset();
    m_panel = nullptr;
}

void tst_PanelHost::go(const QString& path)
{
    // A failed check here leaves go() but not the test that called it. The folder is compared
    // right after the call, so the change has to be complete when setPathName returns.
    QVERIFY(m_panel->PTxShList1->Folder()->setPathName(path));
    QCOMPARE(m_panel->sFolderPath, path);
}

void tst_PanelHost::setUpAndFolderChanges()
{
    // This looks through the whole log, since the loading caption has already been replaced by
    // "Dir Loaded" as the latest one.
    QVERIFY(m_host.calls.contains("caption Loading:" + m_a));
    QCOMPARE(m_host.last("caption "), QString("caption Dir Loaded"));
    QCOMPARE(m_host.last("path "), "path " + m_a);
    QCOMPARE(m_host.last("tab caption "), QString("tab caption a"));
    QCOMPARE(m_host.last("tab icon "), QString("tab icon 7"));
    QCOMPARE(m_host.last("last "), "last " + m_a + " | " + LastFolderCaption(m_a));

    go(m_b);
    QCOMPARE(m_host.last("caption "), "caption " + m_b);
    QCOMPARE(m_host.last("path "), "path " + m_b);
    QCOMPARE(m_host.last("tab caption "), QString("tab caption b"));
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders2",
                 QString(), false)
                 .toString(),
        m_b);

    // While the window restores its panels, neither the remembered folder nor
    // the last-folder items change.
    m_host.loading = true;
    m_host.calls.clear();
    go(m_a);
    QVERIFY(m_host.callsStarting("last ").isEmpty());
    // The panel now stands in m_a, yet the stored folder is still m_b from the previous change.
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders2",
                 QString(), false)
                 .toString(),
        m_b);
    QCOMPARE(m_host.last("caption "), "caption " + m_a);

    // A disabled path box keeps its text.
    m_host.pathBoxEnabled = false;
    m_host.calls.clear();
    go(m_b);
    QVERIFY(m_host.callsStarting("path ").isEmpty());
}

void tst_PanelHost::activationAndHistory()
{
    auto* outside = new QLineEdit(m_window.get());
    outside->move(0, 580);
    m_window->show();
    // Keyboard focus goes to a widget only in an active window, so the wait has to come before the
    // focus checks.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    outside->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), outside);
    m_host.calls.clear();
    // Without the focus inside the panel, activation does nothing.
    m_panel->Form_Activate();
    QVERIFY(!m_panel->bActive());
    QVERIFY(m_host.calls.isEmpty());

    m_panel->PTxShList1->ViewWidget()->setFocus();
    QTRY_VERIFY(m_panel->isAncestorOf(QApplication::focusWidget()));
    m_panel->Form_Activate();
    QVERIFY(m_panel->bActive());
    // The log was last cleared before the focus moved, so these nine entries, in this order, are
    // all that the focus change and the activation together may report.
    QCOMPARE(m_host.calls,
        QStringList({ "side 0", "html 0", "caption " + m_a, "tree", "path " + m_a, "local 1",
            "history 0 0", "select tab", "arrange" }));

    go(m_b);
    // The first figure stands for a way back and the second for a way forward: 1 0 after one
    // folder change, 0 1 after going back.
    QCOMPARE(m_host.last("history "), QString("history 1 0"));
    m_panel->GoBack();
    QCOMPARE(m_panel->sFolderPath, m_a);
    QCOMPARE(m_host.last("history "), QString("history 0 1"));
}

void tst_PanelHost::deactivationAndUnload()
{
    m_panel->move(0, 0);
    m_host.tabSelected = true;
    m_panel->Form_Deactivate();
    QCOMPARE(m_panel->x(), 0);
    QCOMPARE(m_host.last("last "), "last " + m_a + " | " + LastFolderCaption(m_a));

    // A panel whose tab is not the selected one leaves the visible area.
    m_host.tabSelected = false;
    // During loading a folder change reports no last folder at all, but deactivation still does,
    // with "(kept)" in place of the caption.
    m_host.loading = true;
    m_panel->Form_Deactivate();
    QVERIFY(m_panel->x() < 0);
    QCOMPARE(m_host.last("last "), "last " + m_a + " | (kept)");

    m_panel->Form_Unload();
    // The second call must not reach the host again, so its count stays at 1.
    m_panel->Form_Unload();
    QCOMPARE(m_host.unloaded, 1);
}

QTEST_MAIN(tst_PanelHost)
#include "tst_panelhost.moc"
