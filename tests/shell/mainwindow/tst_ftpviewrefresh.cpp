// View > Refresh on the main window with an FTP panel active: the View menu
// stays open for it, and the panel's remote list is listed again (F5), not
// the hidden local list.
#include <QAction>
#include <QMenu>
#include <QTest>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "panel/fPanel.h"
#include "shell/MainFormFactory.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The engine object as the panel reaches it: queued commands are recorded.
class CommandRecorder : public QObject {
    Q_OBJECT
public:
    QStringList commands;
    Q_INVOKABLE void AddCommand(qint32 lCommand, const QString& sCommand, qint16 WorkerIndex)
    {
        commands << QStringLiteral("%1 %2 %3").arg(lCommand).arg(sCommand).arg(WorkerIndex);
    }
};

} // namespace

class tst_FtpViewRefresh : public QObject {
    Q_OBJECT
    TestEnvironment m_dir;

private slots:
    void initTestCase()
    {
        InstallFtpPanelForm();
        Prompts::set(std::make_unique<RecordingPrompts>());
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    void refreshListsTheRemoteFolderAgain()
    {
        gLoadingMain = true;
        auto* w = qobject_cast<fCorvane*>(CreateMainForm());
        gLoadingMain = false;
        QVERIFY(w);
        w->mnuWindowNewFtpPanel->trigger();
        fPanel* p = gPanels[3];
        QVERIFY(p);
        w->activatePanel(p);
        QCOMPARE(w->ActivePanel(), p);
        QVERIFY(p && p->bFtp());
        FtpPanel* f = FtpPanel::Of(*p);
        QVERIFY(f);
        // View stays open with Refresh; the items for local lists go.
        QVERIFY(w->mnuView->menuAction()->isEnabled());
        QVERIFY(w->mnuView->isEnabled());
        QVERIFY(w->mnuViewRefresh->isEnabled());
        QVERIFY(!w->mnuViewPieChart->isEnabled());
        QVERIFY(!w->mnuViewView[3]->isEnabled());
        QVERIFY(!w->mnuEdit->menuAction()->isEnabled());
        CommandRecorder engine;
        f->workers().attach(&engine);

        // Not connected: nothing is sent.
        w->mnuViewRefresh->trigger();
        QVERIFY(engine.commands.isEmpty());
        p->bConnected = true;
        w->mnuViewRefresh->trigger();
        QCOMPARE(engine.commands, QStringList { QStringLiteral("19  0") });
        p->bConnected = false;
        f->workers().attach(nullptr);

        // A local panel gets every item back.
        w->activatePanel(gPanels[1]);
        QVERIFY(!gPanels[1]->bFtp());
        QVERIFY(w->mnuViewPieChart->isEnabled());
        QVERIFY(w->mnuViewView[3]->isEnabled());
        QVERIFY(w->mnuEdit->menuAction()->isEnabled());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(tst_FtpViewRefresh)
#include "tst_ftpviewrefresh.moc"
