// The file list over folders too large to list in one call: the rest comes
// in between other events, sorted, while the user sorts, filters, selects,
// refreshes or leaves; and selections of many rows stay ranges.
#include "ShellTestEnv.h"

#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"

#include <QDir>
#include <QHeaderView>
#include <QTreeView>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files "f00000.a" ... of two extensions, made as fast as the disk allows.
void makeFiles(const QString& dir, int count)
{
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(
            dir + QStringLiteral("/f%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(i % 2 ? 'b' : 'a'));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
}

QStringList shownNames(PTxShList& list)
{
    QStringList names;
    for (int i = 0; i < list.Items().Count(); ++i)
        names << list.Items().Item(i).DisplayName();
    return names;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

int selectedRows(PTxShList& list)
{
    int rows = 0;
    for (const QItemSelectionRange& r : list.findChild<QTreeView*>()->selectionModel()->selection())
        rows += r.height();
    return rows;
}

} // namespace

class tst_ShListLarge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void comesInSortedWhatTheUserDoesMeanwhile_data();
    void comesInSortedWhatTheUserDoesMeanwhile();
    void leavingEndsTheRead();
    void reReadKeepsSelectionAndChecks();
    void watcherChangesDuringTheReadShowAfterIt();
    void manySelectedRowsAreOneRange();
    void reReadSelectsTheKeptRowsBetweenEvents_data();
    void reReadSelectsTheKeptRowsBetweenEvents();

private:
    std::unique_ptr<ShellTestEnv> m_env;
    QString m_big; // 20,000 files
    QString m_many; // 100,000 files
    QString m_small;
    static constexpr int kBig = 20000;
    static constexpr int kMany = 100000;
};

void tst_ShListLarge::initTestCase()
{
    m_env = std::make_unique<ShellTestEnv>();
    installPrompts();
    m_big = m_env->path(QStringLiteral("big"));
    m_many = m_env->path(QStringLiteral("many"));
    m_small = m_env->path(QStringLiteral("small"));
    makeFiles(m_big, kBig);
    makeFiles(m_many, kMany);
    makeFiles(m_small, 3);
}

void tst_ShListLarge::comesInSortedWhatTheUserDoesMeanwhile_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << "";
    QTest::newRow("sorts by name, descending") << "sort";
    QTest::newRow("filters") << "filter";
    QTest::newRow("sorts by size") << "size";
}

void tst_ShListLarge::comesInSortedWhatTheUserDoesMeanwhile()
{
    QFETCH(QString, meanwhile);
    PTxShList list;
    list.resize(600, 400);
    list.show();
    QStringList events;
    QList<int> countsAtDone;
    connect(&list, &PTxShList::OnFolderChanged, &list, [&] { events << "folder"; });
    connect(&list, &PTxShList::OnListingStarted, &list, [&] { events << "started"; });
    connect(&list, &PTxShList::OnListingDone, &list, [&] {
        events << "done";
        countsAtDone << list.Items().Count();
    });
    QSignalSpy counts(&list, &PTxShList::CountChanged);
    QVERIFY(list.Folder()->setPathName(m_big));
    // The first rows are shown at once, the rest is still to come.
    QVERIFY(list.Listing());
    QVERIFY(list.Items().Count() > 0 && list.Items().Count() < kBig);
    QCOMPARE(events, (QStringList { "folder", "started" }));
    if (meanwhile == "sort")
        list.SortByColumn(0, false);
    else if (meanwhile == "filter")
        list.setFileFilter(QStringLiteral("*.b"));
    else if (meanwhile == "size")
        list.SortByColumn(PTxShListModel::FolderColumn(ListColumn::Size), true);
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    QCOMPARE(events, (QStringList { "folder", "started", "done" }));

    QStringList expected;
    for (int i = 0; i < kBig; ++i) {
        if (meanwhile != "filter" || i % 2)
            expected
                << QStringLiteral("f%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(i % 2 ? 'b' : 'a');
    }
    if (meanwhile == "sort")
        std::reverse(expected.begin(), expected.end());
    QCOMPARE(shownNames(list), expected);
    QCOMPARE(countsAtDone, QList<int> { int(expected.size()) });
    QCOMPARE(counts.last().first().toInt(), int(expected.size()));
    // Every row is found where it stands.
    for (int i = 0; i < list.Items().Count(); i += 997)
        QCOMPARE(list.Items().Item(i).Position(), i);
}

void tst_ShListLarge::leavingEndsTheRead()
{
    const int before = openDescriptors();
    PTxShList list;
    QSignalSpy done(&list, &PTxShList::OnListingDone);
    QVERIFY(list.Folder()->setPathName(m_big));
    QVERIFY(list.Listing());
    QVERIFY(openDescriptors() > before); // the folder is open for the read
    QVERIFY(list.Folder()->setPathName(m_small));
    QVERIFY(!list.Listing());
    QCOMPARE(done.count(), 1); // the small folder's
    QCOMPARE(list.Items().Count(), 3);
    QTest::qWait(200);
    QCOMPARE(done.count(), 1);
    QCOMPARE(list.Items().Count(), 3);
    QCOMPARE(list.Folder()->PathName(), m_small);

    // A list closed during a read leaves nothing open behind it.
    QTest::qWait(200); // a large folder's watch comes late
    const int listed = openDescriptors();
    auto* closed = new PTxShList;
    QVERIFY(closed->Folder()->setPathName(m_big));
    QVERIFY(closed->Listing());
    QVERIFY(openDescriptors() > listed);
    delete closed;
    QTest::qWait(200);
    QCOMPARE(openDescriptors(), listed);
}

void tst_ShListLarge::reReadKeepsSelectionAndChecks()
{
    PTxShList list;
    list.setCheckBoxes(true);
    QVERIFY(list.Folder()->setPathName(m_big));
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    const QString first = m_big + QStringLiteral("/f000010.a");
    const QString last = m_big + QStringLiteral("/f019990.a");
    list.SetItemsSelected({ list.ItemByPath(first), list.ItemByPath(last) }, true);
    list.ItemByPath(last).setChecked(true);
    QSignalSpy done(&list, &PTxShList::OnListingDone);
    list.Refresh();
    QVERIFY(list.Listing());
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    QCOMPARE(done.count(), 1);
    QCOMPARE(list.Items().Count(), kBig);
    QVERIFY(list.ItemByPath(first).Selected());
    QVERIFY(list.ItemByPath(last).Selected());
    QVERIFY(list.ItemByPath(last).Checked());
    QVERIFY(!list.ItemByPath(first).Checked());
    QCOMPARE(selectedRows(list), 2);
}

void tst_ShListLarge::watcherChangesDuringTheReadShowAfterIt()
{
    const QString dir = m_env->path(QStringLiteral("watched"));
    makeFiles(dir, 10000);
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(dir));
    QVERIFY(list.Listing());
    writeFile(dir + QStringLiteral("/new.txt"), "new");
    QVERIFY(QFile::remove(dir + QStringLiteral("/f009999.b")));
    QVERIFY(QFile::remove(dir + QStringLiteral("/f000000.a")));
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!list.ItemByPath(dir + QStringLiteral("/new.txt")).isNull()
            && list.ItemByPath(dir + QStringLiteral("/f009999.b")).isNull()
            && list.ItemByPath(dir + QStringLiteral("/f000000.a")).isNull(),
        30000);
    QCOMPARE(list.Items().Count(), 10000 - 2 + 1);
}

// Whatever the selection holds, a selection command sets it in one change
// of ranges: all of 100,000 rows is one range, and the header, which keeps
// no selection, paints without asking the rows.
void tst_ShListLarge::manySelectedRowsAreOneRange()
{
    PTxShList list;
    QVERIFY(list.Folder()->setPathName(m_many));
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    auto* view = list.findChild<QTreeView*>();
    QItemSelectionModel* selection = view->selectionModel();
    std::vector<bool> marks(100000, true);
    list.SetSelectionMarks(marks);
    QCOMPARE(selection->selection().size(), 1);
    QCOMPARE(selectedRows(list), 100000);
    QVERIFY(!view->header()->selectionModel()->hasSelection());
    // Every other row: 50,000 ranges; then all again, from that many.
    for (size_t i = 0; i < marks.size(); i += 2)
        marks[i] = false;
    list.SetSelectionMarks(marks);
    QCOMPARE(selection->selection().size(), 50000);
    std::vector<bool> inverted = list.SelectionMarks();
    QCOMPARE(inverted, marks);
    inverted.flip();
    list.SetSelectionMarks(inverted);
    QCOMPARE(selectedRows(list), 50000);
    QVERIFY(list.Items().Item(0).Selected() && !list.Items().Item(1).Selected());
    list.SetSelectionMarks(std::vector<bool>(100000, true));
    QCOMPARE(selection->selection().size(), 1);
    // A re-read keeps the selection as runs too: a range per row would make
    // every paint of a cell ask them all.
    list.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    QCOMPARE(selectedRows(list), 100000);
    QCOMPARE(selection->selection().size(), 1);
}

void tst_ShListLarge::reReadSelectsTheKeptRowsBetweenEvents_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << "";
    QTest::newRow("a click") << "click";
    QTest::newRow("a sort") << "sort";
    QTest::newRow("another re-read") << "refresh";
    QTest::newRow("leaving") << "leave";
}

// A re-read of many selected rows selects them again after the listing's
// end, between other events: the selection comes back whole, what the user
// selects meanwhile stays, and leaving ends it without a trace.
void tst_ShListLarge::reReadSelectsTheKeptRowsBetweenEvents()
{
    QFETCH(QString, meanwhile);
    constexpr int kKept = kMany / 2;
    PTxShList list;
    list.resize(600, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.Folder()->setPathName(m_many));
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    auto* view = list.findChild<QTreeView*>();
    // The second half is selected, the current item in it.
    std::vector<bool> marks(kMany, false);
    std::fill(marks.begin() + kKept, marks.end(), true);
    list.SetSelectionMarks(marks);
    view->selectionModel()->setCurrentIndex(
        list.model()->index(kKept + 10, 0), QItemSelectionModel::NoUpdate);
    const QString current = list.CurrentItem().PathName();
    const QString clicked = list.Items().Item(1).PathName();

    int done = 0;
    int selectedAtDone = -1;
    connect(&list, &PTxShList::OnListingDone, &list, [&] {
        if (++done > 1)
            return;
        selectedAtDone = selectedRows(list);
        if (meanwhile == "click") {
            view->scrollToTop();
            const QRect row = view->visualRect(list.model()->index(1, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, row.center());
        } else if (meanwhile == "sort") {
            list.SortByColumn(0, false);
        } else if (meanwhile == "refresh") {
            list.Refresh();
        } else if (meanwhile == "leave") {
            list.Folder()->setPathName(m_small);
        }
    });
    list.Refresh();
    QVERIFY(list.Listing());
    QTRY_VERIFY_WITH_TIMEOUT(done > 0, 120000);
    // The rows were all in before the kept ones were selected again.
    QCOMPARE(selectedAtDone, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!list.Listing(), 120000);
    if (meanwhile == "leave") {
        QTest::qWait(200);
        QCOMPARE(list.Folder()->PathName(), m_small);
        QCOMPARE(list.Items().Count(), 3);
        QCOMPARE(selectedRows(list), 0);
        QCOMPARE(done, 2);
        return;
    }
    QCOMPARE(done, meanwhile == "refresh" ? 2 : 1);
    QCOMPARE(list.Items().Count(), kMany);
    const int extra = meanwhile == "click" ? 1 : 0;
    QCOMPARE(selectedRows(list), kKept + extra);
    QCOMPARE(view->selectionModel()->selection().size(), 1 + extra);
    for (const int i : { kKept - 1, kKept, kMany - 1 }) {
        const QString path = m_many
            + QStringLiteral("/f%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(i % 2 ? 'b' : 'a');
        QCOMPARE(list.ItemByPath(path).Selected(), i >= kKept);
    }
    QCOMPARE(list.ItemByPath(clicked).Selected(), meanwhile == "click");
    QCOMPARE(list.CurrentItem().PathName(), meanwhile == "click" ? clicked : current);
}

QTEST_MAIN(tst_ShListLarge)
#include "tst_shlistlarge.moc"
