// View > Refresh on the main window with an FTP panel active: the View menu
// stays open for it, and the panel's remote list is listed again (F5), not
// the hidden local list, whichever way the user picks the item.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <functional>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "panel/fPanel.h"
#include "platform/com/ComObjects.h"
#include "platform/shell/PTxShList.h"
#include "shell/MainFormFactory.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/ftppanel/RemoteViewProbe.h"
#include "tests/support/FtpServerFixture.h"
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

    // As the user does it, against a real server: the remote list has the
    // focus, and View > Refresh by a click, by a press dragged onto the item,
    // by Alt+V, R, and F5 on the list each list the folder again. The clicks
    // go to the windows, so the menu opens as a real popup.
    void refreshByMouseAndByKeyOnAConnectedPanel()
    {
        QTemporaryDir served;
        QVERIFY(served.isValid());
        const auto serve = [&served](const QString& name) {
            QFile file(served.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write("x\n") == 2;
        };
        QVERIFY(serve(QStringLiteral("first.txt")));
        FtpServerFixture server;
        QVERIFY2(ServeWorkHome(server, served.path()), qPrintable(server.errorText()));
        platform::com::RegisterServerLibrary(QStringLiteral(CORVANE_SKELVO_LIBRARY));

        gLoadingMain = true;
        QPointer<fCorvane> w = qobject_cast<fCorvane*>(CreateMainForm());
        gLoadingMain = false;
        QVERIFY(w);
        w->show();
        w->resize(1000, 700);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->mnuWindowNewFtpPanel->trigger();
        fPanel* p = w->ActivePanel();
        QVERIFY(p && p->bFtp());

        // Connect: a click on the site, Enter on its first row.
        QTreeView* tree = p->tvFTP;
        QStandardItemModel* bookmarks = Items(tree);
        QVERIFY(bookmarks);
        QVERIFY(ClickSite(tree, QStringLiteral("Work"), QStringLiteral("Home")));
        QTreeView* list = p->lvArray[0];
        QTRY_VERIFY(list->model()->rowCount() > 1);
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(p->bConnected, 30000);
        RemoteListModel& rows = RemoteList(*p);
        QTRY_VERIFY_WITH_TIMEOUT(rows.rowNamed(QStringLiteral("first.txt")) >= 0, 30000);
        const auto listings = [&server] {
            return server.transcript().filter(QRegularExpression(QStringLiteral("^LIST"))).size();
        };

        // The local panel beside it had the focus first; then a click on a
        // row of the remote list, as the user reaches for the menu from there.
        fPanel* local = w->VisiblePanel(1 - p->FMts());
        QVERIFY(local && !local->bFtp());
        QWidget* localView = local->PTxShList1->ViewWidget();
        QTest::mouseClick(localView, Qt::LeftButton, {}, localView->rect().center());
        QTRY_COMPARE(w->ActivePanel(), local);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(rows.index(rows.rowNamed(QStringLiteral("first.txt")), 0)).center());
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(w->ActivePanel(), p);

        QMenuBar* bar = w->menuBar();
        QWindow* window = w->windowHandle();
        const QPoint onView = bar->mapTo(w, bar->actionGeometry(w->mnuView->menuAction()).center());
        const auto openView = [&] {
            QTest::mouseMove(window, onView);
            QTest::mousePress(window, Qt::LeftButton, {}, onView);
            QTRY_VERIFY(w->mnuView->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(w->mnuView->windowHandle()));
            // The item stays on while the list has lost the focus to the menu.
            QVERIFY(w->mnuViewRefresh->isEnabled());
            QCOMPARE(w->ActivePanel(), p);
        };
        const auto onRefresh
            = [&] { return w->mnuView->actionGeometry(w->mnuViewRefresh).center(); };
        const QList<std::pair<const char*, std::function<void()>>> ways = {
            { "click",
                [&] {
                    openView();
                    QTest::mouseRelease(window, Qt::LeftButton, {}, onView);
                    QTest::mouseMove(w->mnuView->windowHandle(), onRefresh());
                    QTest::mouseClick(w->mnuView->windowHandle(), Qt::LeftButton, {}, onRefresh());
                } },
            { "press dragged onto the item",
                [&] {
                    openView();
                    QTest::mouseMove(w->mnuView->windowHandle(), onRefresh());
                    QTest::mouseRelease(
                        w->mnuView->windowHandle(), Qt::LeftButton, {}, onRefresh());
                } },
            { "Alt+V, R",
                [&] {
                    QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
                    QTRY_VERIFY(w->mnuView->isVisible());
                    QTest::keyClick(w->mnuView->windowHandle(), Qt::Key_R);
                } },
            { "F5 on the list", [&] { QTest::keyClick(list, Qt::Key_F5); } },
        };
        int n = 0;
        for (const auto& [way, refresh] : ways) {
            const QString added = QStringLiteral("added%1.txt").arg(++n);
            QVERIFY(serve(added));
            const qsizetype before = listings();
            refresh();
            QVERIFY2(QTest::qWaitFor([&] { return listings() > before; }, 30000), way);
            QTRY_VERIFY2_WITH_TIMEOUT(rows.rowNamed(added) >= 0, way, 30000);
            QTRY_VERIFY2(!w->mnuView->isVisible(), way);
            QCOMPARE(w->ActivePanel(), p);
        }

        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.stop();
    }
};

QTEST_MAIN(tst_FtpViewRefresh)
#include "tst_ftpviewrefresh.moc"
