// Folder history on real folders: dead entries, the 20-entry cap, back then
// a new folder.
#include <QtTest>

#include "panel/FolderHistory.h"

// The tests compare whole histories as short strings: build turns letters into entries and letters
// turns the entries back, so "ABCE" at index 3 stands for four folders with C as the current one.
// Positions count from 1, and index 0 means an empty history.
class tst_FolderHistory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void push();
    void stepping_data();
    void stepping();
    void cap();
    void backThenNewFolder();
    void shortPathsNeverTested();

private:
    // Letters name folders under the temp dir; the history holds their paths.
    QString path(QChar c) const { return m_dir->path() + u'/' + c; }
    // For a non-empty history, index must be at least 1: back stays at the first entry, so the
    // loop that steps down to a lower index would not end.
    FolderHistory build(const QString& letters, int index);
    QString letters(const FolderHistory& h) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_FolderHistory::init()
{
    // Runs before every test and every data row. Replacing the pointer deletes the previous
    // directory with its contents, so folders removed by one row are there again for the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (char c = 'A'; c <= 'Z'; ++c)
        QVERIFY(QDir(m_dir->path()).mkdir(QString(QChar(c))));
}

FolderHistory tst_FolderHistory::build(const QString& ls, int index)
{
    FolderHistory h;
    for (QChar c : ls)
        h.push(path(c), QString(c) + QStringLiteral(" name"));
    // The predicate answers whether a path still exists; true for all means that stepping back
    // drops no entry.
    auto never = [](const QString&) { return true; };
    while (h.index() > index)
        h.back(never);
    return h;
}

QString tst_FolderHistory::letters(const FolderHistory& h) const
{
    QString out;
    // Goes up to last(), not index(), so entries ahead of the current one are included.
    for (int i = 1; i <= h.last(); ++i)
        out += h.entry(i).path.right(1);
    return out;
}

void tst_FolderHistory::push()
{
    FolderHistory h;
    QCOMPARE(h.index(), 0);
    QVERIFY(!h.canGoBack() && !h.canGoForward());
    QVERIFY(h.push(path('A'), "A"));
    QCOMPARE(h.index(), 1);
    QVERIFY(!h.canGoBack());
    QCOMPARE(h.backToolTip(), QString());
    QCOMPARE(h.forwardToolTip(), QString());
    QVERIFY(!h.push(path('A'), "A")); // same path again adds nothing
    // Lower-cases the whole path, temp dir included; the folder need not exist for push to take
    // it.
    QVERIFY(h.push(path('A').toLower(), "a")); // case differs: a new entry
    QCOMPARE(h.last(), 2);
    QCOMPARE(h.backToolTip(), QString("A"));
}

void tst_FolderHistory::stepping_data()
{
    QTest::addColumn<QString>("history");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("dead");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("shown"); // letter navigated to, "" for none
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("afterIndex");
    QTest::addColumn<QString>("forwardTip");

    // Back from E meets D, whose folder is gone, drops it and lands on C. Four entries remain, C
    // is the third, and E is still next going forward.
    QTest::newRow("back over dead D") << "ABCDE" << 5 << "D" << false << "C"
                                      << "ABCE" << 3 << "E name";
    QTest::newRow("back to first") << "ADE" << 3 << "D" << false << "A"
                                   << "AE" << 1 << "E name";
    // Both entries behind E are dropped, so E moves from position 3 to 1 though nothing is
    // navigated to.
    QTest::newRow("back, all dead") << "ADE" << 3 << "AD" << false << ""
                                    << "E" << 1 << "";
    QTest::newRow("forward over dead B") << "ABC" << 1 << "B" << true << "C"
                                         << "AC" << 2 << "";
    // The dropped entries lie after the current one, so the index stays at 1.
    QTest::newRow("forward, all dead") << "ABC" << 1 << "BC" << true << ""
                                       << "A" << 1 << "";
    QTest::newRow("back at first") << "AB" << 1 << "" << false << ""
                                   << "AB" << 1 << "B name";
    QTest::newRow("forward at last") << "AB" << 2 << "" << true << ""
                                     << "AB" << 2 << "";
}

void tst_FolderHistory::stepping()
{
    QFETCH(QString, history);
    QFETCH(QString, dead);
    QFETCH(QString, shown);
    QFETCH(int, index);
    QFETCH(bool, forward);
    QFETCH(QString, after);
    QFETCH(int, afterIndex);
    QFETCH(QString, forwardTip);
    FolderHistory h = build(history, index);
    for (QChar c : dead)
        QVERIFY(QDir(path(c)).removeRecursively());

    const auto target
        = forward ? h.forward(FolderHistory::pathExists) : h.back(FolderHistory::pathExists);
    QCOMPARE(target.has_value(), !shown.isEmpty());
    // The comparison above returns from the test on a mismatch, so a target here means that shown
    // has a first letter.
    if (target)
        QCOMPARE(*target, path(shown.at(0)));
    QCOMPARE(letters(h), after);
    QCOMPARE(h.index(), afterIndex);
    QCOMPARE(h.forwardToolTip(), forwardTip);
    QCOMPARE(h.canGoBack(), h.index() > 1);
}

void tst_FolderHistory::cap()
{
    const QString twenty = "ABCDEFGHIJKLMNOPQRST";
    FolderHistory h = build(twenty, 20);
    QCOMPARE(h.last(), 20);
    // The 21st folder pushes out the oldest, A: T moves from position 20 to 19 and U takes 20.
    QVERIFY(h.push(path('U'), "U"));
    QCOMPARE(h.last(), 20);
    QCOMPARE(h.index(), 20);
    QCOMPARE(letters(h), twenty.mid(1) + "U");
    QCOMPARE(h.entry(19).path, path('T'));

    // Full but stepped back: the later entries are dropped, nothing shifts.
    FolderHistory back = build(twenty, 18);
    // At 18 of 20, S and T go first, so U becomes the 19th entry and A stays.
    QVERIFY(back.push(path('U'), "U"));
    QCOMPARE(letters(back), twenty.left(18) + "U");
}

void tst_FolderHistory::backThenNewFolder()
{
    FolderHistory h = build("ABCDE", 3);
    QVERIFY(h.push(path('X'), "X"));
    QCOMPARE(letters(h), QString("ABCX"));
    QCOMPARE(h.index(), 4);
    QVERIFY(!h.canGoForward());
}

void tst_FolderHistory::shortPathsNeverTested()
{
    FolderHistory h;
    h.push("", "My Computer");
    h.push("/", "/");
    h.push(path('A'), "A");
    int tested = 0;
    // Calls every path gone and counts the questions, so an entry that was tested would be dropped
    // and would raise the count.
    auto gone = [&](const QString&) {
        ++tested;
        return false;
    };
    QCOMPARE(h.back(gone), std::optional<QString>("/"));
    QCOMPARE(tested, 0);
    // An optional holding an empty string is a real target, the "My Computer" entry, and differs
    // from the empty optional that means nowhere to go.
    QCOMPARE(h.back(gone), std::optional<QString>(""));
    QCOMPARE(tested, 0);
}

QTEST_APPLESS_MAIN(tst_FolderHistory)
#include "tst_folderhistory.moc"
