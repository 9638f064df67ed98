// The recent folders: the move-to-front table, and a panel that adds the
// folder it keeps showing once its delay has passed.
#include <QtTest>

#include "panel/RecentFolders.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The table as "1:path 2:path ..." for the entries that hold one.
QString shown(const RecentFolderTable& t)
{
    QStringList out;
    // Slots count from 1, and an empty one is skipped without renumbering, so a gap in the table
    // shows up as a missing number.
    for (int i = 1; i <= 9; ++i) {
        if (!t[size_t(i)].path.isEmpty())
            out << QString("%1:%2").arg(i).arg(t[size_t(i)].path);
    }
    return out.join(' ');
}

// Puts paths[0] in slot 1 and ignores a tenth path and beyond. The caption is the uncut path,
// which is enough because shown() reads paths only.
RecentFolderTable tableOf(const QStringList& paths)
{
    RecentFolderTable t;
    for (int i = 0; i < paths.size() && i < 9; ++i)
        t[size_t(i + 1)] = { paths[i], paths[i] };
    return t;
}

} // namespace

// Qt Test runs each _data slot first, then its namesake once per row.
class tst_RecentFolders : public QObject {
    Q_OBJECT
private slots:
    void moveToFront_data();
    void moveToFront();
    void captions_data();
    void captions();
    void panelAddsAfterItsDelay();
};

void tst_RecentFolders::moveToFront_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("after");
    const QStringList nine { "a", "b", "c", "d", "e", "f", "g", "h", "i" };
    QTest::newRow("first into an empty list") << QStringList() << "/x"
                                              << "1:/x";
    // Only the entries above the old place shift: a to d go from 1-4 to 2-5, and f to i keep 6-9.
    QTest::newRow("entry 5 moves up, 6 to 9 stay") << nine << "e"
                                                   << "1:e 2:a 3:b 4:c 5:d 6:f 7:g 8:h 9:i";
    QTest::newRow("a tenth folder drops the ninth") << nine << "j"
                                                    << "1:j 2:a 3:b 4:c 5:d 6:e 7:f 8:g 9:h";
    QTest::newRow("the ninth again is listed once") << nine << "i"
                                                    << "1:i 2:a 3:b 4:c 5:d 6:e 7:f 8:g 9:h";
    QTest::newRow("entry 1 again changes nothing") << nine.mid(0, 3) << "a"
                                                   << "1:a 2:b 3:c";
    QTest::newRow("another letter case is another folder")
        << QStringList { "/Data", "/x" } << "/data"
        << "1:/data 2:/Data 3:/x";
    QTest::newRow("no path, no entry") << QStringList { "/x" } << ""
                                       << "1:/x";
}

void tst_RecentFolders::moveToFront()
{
    QFETCH(QStringList, before);
    QFETCH(QString, add);
    QFETCH(QString, after);
    RecentFolderTable t = tableOf(before);
    AddRecentFolder(t, add);
    QCOMPARE(shown(t), after);
}

void tst_RecentFolders::captions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    QTest::newRow("20 characters whole") << "/home/anna/music/ab1"
                                         << "/home/anna/music/ab1";
    // The last 20 characters stay behind two dots, so this caption is 22 long: the leading slash
    // is what gets cut.
    QTest::newRow("21 characters cut") << "/home/anna/music/abc1"
                                       << "..home/anna/music/abc1";
}

void tst_RecentFolders::captions()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    RecentFolderTable t;
    AddRecentFolder(t, path);
    QCOMPARE(t[1].caption, caption);
}

void tst_RecentFolders::panelAddsAfterItsDelay()
{
    TestEnvironment env;
    const QString a = env.folder("A");
    const QString b = env.folder("B");
    RecordingPanelHost host;
    host.mruAddDelay = 500;
    // An entry already in slot 1 makes the shift visible: one addition must push it to slot 2, a
    // second one to slot 3.
    host.recent[1] = "/older";
    // Has to be written before the panel loads its folder, as this is how the panel comes to start
    // in A.
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders1", a, false);
    // Declared after the host, so it is destroyed first and takes the panel along while the host
    // still exists.
    QWidget window;
    auto* panel = new fPanel(&host, &window);
    panel->setTag("1");
    panel->setbFtp(false);
    // B replaces A before A's delay ends: only B is added.
    QCOMPARE(panel->sFolderPath, a);
    QVERIFY(panel->PTxShList1->Folder()->setPathName(b));
    // Polls with the event loop running, which lets the panel's timer tick.
    QTRY_COMPARE(host.recent[1], b);
    QCOMPARE(host.recent[2], QString("/older"));
    QCOMPARE(host.recentCaption[1], b.size() > 20 ? ".." + b.right(20) : b);
    // Waits longer than the delay of 500: a late addition of A would move /older to slot 3, which
    // must stay empty.
    QTest::qWait(700);
    QCOMPARE(host.recent[3], QString());
    QCOMPARE(panel->tmrMRU->Interval(), 0);

    // My Computer has no path: it never enters the list.
    QVERIFY(panel->PTxShList1->Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    // Calls the tick directly, so the check needs no wait.
    panel->tmrMRU_Timer();
    QCOMPARE(host.recent[1], b);
    panel->Form_Unload();
}

QTEST_MAIN(tst_RecentFolders)
#include "tst_recentfolders.moc"
