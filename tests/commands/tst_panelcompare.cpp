// The Compare menu over two real shell lists on temp folders.

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "commands/ComparePanels.h"
#include "commands/CrcFileCompare.h"
#include "platform/shell/PTxShItemSearch.h"
#include "platform/shell/PTxShList.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// Drives the Compare commands against two real folders and checks which names end up selected,
// which captions are set and which prompts are asked. FakeHost hands the two lists to
// ComparePanels and records its captions. initTestCase writes the files once; reset then points
// both lists at them again and installs a fresh host and prompt recorder, so the menu tests start
// from a known state. Qt Test runs the slots in the order they are declared, and the library test
// relies on that. The last two tests call CompareLists directly on folders of their own.
class FakeHost : public CompareHost {
public:
    int side = 0;
    bool maximized = false;
    // Borrowed pointers, index 0 for the left side and 1 for the right. The test class owns the
    // lists, so a null entry here plays a missing panel and destroys nothing.
    std::array<PTxShList*, 2> lists {};
    std::array<bool, 2> ftp {};
    QStringList captions;

    int activeSide() const override { return side; }
    bool panelsMaximized() const override { return maximized; }
    PTxShList* sideList(int s) const override { return lists.at(s); }
    bool sideIsFtp(int s) const override { return ftp.at(s); }
    void setCaption(const QString& text) override { captions << text; }
    QWidget* messageOwner() const override { return nullptr; }
};

// Sorting makes the result independent of the list's own order. It compares character codes, so
// capitals come first: Readme.TXT stands before asfolder.txt, and expected lists must be written
// in that order.
QStringList SelectedNames(PTxShList* list)
{
    QStringList names;
    const auto search = list->StartSearch();
    search->setSelectedOnly(true);
    for (PTxShListItem item = search->Next(); !item.isNull(); item = search->Next())
        names << item.Name();
    names.sort();
    return names;
}

// Marks folders along with files, which is why sub is still selected in the expectations of the
// deselect rows.
void SetAllSelected(PTxShList* list, bool on)
{
    for (int i = 0; i < list->Items().Count(); ++i)
        list->Items().Item(i).setSelected(on);
}

// A snapshot to compare before and after. The modification time in milliseconds is included so
// that a rewrite that keeps the size can still show.
QStringList Listing(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        out << QStringLiteral("%1 %2 %3")
                   .arg(fi.fileName())
                   .arg(fi.size())
                   .arg(fi.lastModified().toMSecsSinceEpoch());
    return out;
}

// Must match what initTestCase writes to the left folder, in the order SelectedNames sorts it,
// because the deselect rows get their expectations by removing names from it.
const QStringList kLeftAll { "Readme.TXT", "asfolder.txt", "diff.bin", "empty.dat", "onlyleft.txt",
    "same.bin", "sub" };

} // namespace

// Lets the switches be a column of a Qt Test data table. It specialises a Qt template, so it has
// to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(CompareSwitches)

class tst_panelcompare : public QObject {
    Q_OBJECT

    TestEnvironment m_env;
    QString m_left, m_right;
    std::unique_ptr<PTxShList> m_leftList, m_rightList;
    FakeHost m_host;
    // Not owned: Prompts holds the object, so the pointer is good only until the next
    // Prompts::set.
    RecordingPrompts* m_prompts = nullptr;

    // A failed QVERIFY returns from this helper alone, so the calling test carries on after it.
    // Only the left list has its selection set here.
    void reset(bool allSelected)
    {
        QVERIFY(m_leftList->Folder()->setPathName(m_left));
        QVERIFY(m_rightList->Folder()->setPathName(m_right));
        SetAllSelected(m_leftList.get(), allSelected);
        m_host = FakeHost();
        m_host.lists = { m_leftList.get(), m_rightList.get() };
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        m_left = m_env.folder(QStringLiteral("left"));
        m_right = m_env.folder(QStringLiteral("right"));
        const QByteArray same(70000, 'x');
        QByteArray other = same;
        // Writing to the copy detaches it, so same keeps its bytes. Only the last of 70000 bytes
        // differs, beyond the first 65536, so a compare that stopped after 64 KiB would find the
        // pair equal.
        other[69999] = 'y';
        // The pairs cover names that differ only in case, equal bytes, a late difference, an empty
        // file against 4096 zero bytes, and names found on one side only.
        const QList<std::tuple<QString, const char*, QByteArray>> files {
            { m_left, "Readme.TXT", "abc" },
            { m_right, "README.txt", "abc" },
            { m_left, "same.bin", same },
            { m_right, "same.bin", same },
            { m_left, "diff.bin", same },
            { m_right, "diff.bin", other },
            { m_left, "empty.dat", QByteArray() },
            { m_right, "empty.dat", QByteArray(4096, '\0') },
            { m_left, "onlyleft.txt", "l" },
            { m_right, "onlyright.txt", "r" },
            { m_left, "asfolder.txt", "f" },
        };
        for (const auto& [dir, name, bytes] : files)
            QVERIFY(writeFile(dir + QLatin1Char('/') + QLatin1String(name), bytes));
        QVERIFY(QDir(m_left).mkdir(QStringLiteral("sub")));
        QVERIFY(QDir(m_right).mkdir(QStringLiteral("sub")));
        // A file whose counterpart is a folder exists there, but cannot be read.
        QVERIFY(QDir(m_right).mkdir(QStringLiteral("asfolder.txt")));
        m_leftList = std::make_unique<PTxShList>();
        m_rightList = std::make_unique<PTxShList>();
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    // First, before any CRC compare of this process.
    void existenceNeverLoadsTheLibrary()
    {
        reset(false);
        // The first call marks the names that exist on the other side, the second unmarks those
        // that do not. That something is still selected afterwards proves the calls did their work
        // and did not just return early.
        ComparePanels(m_host, { true, true, true });
        ComparePanels(m_host, { true, false, false });
        QVERIFY(!SelectedNames(m_leftList.get()).isEmpty());
        QVERIFY(!CrcLibraryLoaded());
    }

    // The three switches are, in order: test existence instead of CRC32, act on the positive
    // result (exists or matches), and select instead of deselect. So { false, false, true }
    // selects the files whose CRC32 differs.
    void menuItems_data()
    {
        QTest::addColumn<CompareSwitches>("switches");
        QTest::addColumn<bool>("allSelected");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("caption");
        const QString finished = QStringLiteral("Finished");
        const QString oneUnread = QStringLiteral("Finished (1 pair could not be read)");
        auto without = [](QStringList names) {
            QStringList all = kLeftAll;
            for (const QString& n : names)
                all.removeAll(n);
            return all;
        };
        QTest::newRow("select files that exist")
            << CompareSwitches { true, true, true } << false
            << QStringList { "Readme.TXT", "asfolder.txt", "diff.bin", "empty.dat", "same.bin" }
            << finished;
        QTest::newRow("select do not exist") << CompareSwitches { true, false, true } << false
                                             << QStringList { "onlyleft.txt" } << finished;
        // asfolder.txt meets a folder of that name, so it counts as neither matching nor
        // differing. It keeps its earlier mark in the four CRC32 rows and is the one unread pair
        // in their caption.
        QTest::newRow("select matching CRC32")
            << CompareSwitches { false, true, true } << false
            << QStringList { "Readme.TXT", "same.bin" } << oneUnread;
        QTest::newRow("select differing CRC32")
            << CompareSwitches { false, false, true } << false
            << QStringList { "diff.bin", "empty.dat" } << oneUnread;
        QTest::newRow("deselect files that exist")
            << CompareSwitches { true, true, false } << true
            << QStringList { "onlyleft.txt", "sub" } << finished;
        QTest::newRow("deselect do not exist") << CompareSwitches { true, false, false } << true
                                               << without({ "onlyleft.txt" }) << finished;
        QTest::newRow("deselect matching CRC32")
            << CompareSwitches { false, true, false } << true
            << without({ "Readme.TXT", "same.bin" }) << oneUnread;
        QTest::newRow("deselect differing CRC32")
            << CompareSwitches { false, false, false } << true
            << without({ "diff.bin", "empty.dat" }) << oneUnread;
    }
    void menuItems()
    {
        QFETCH(CompareSwitches, switches);
        QFETCH(bool, allSelected);
        QFETCH(QStringList, selected);
        QFETCH(QString, caption);
        const QStringList leftBefore = Listing(m_left), rightBefore = Listing(m_right);
        reset(allSelected);
        ComparePanels(m_host, switches);
        QCOMPARE(SelectedNames(m_leftList.get()), selected);
        QCOMPARE(m_host.captions, QStringList { caption });
        QCOMPARE(m_prompts->asked.size(), 0);
        // The other list is only read, and no folder changes.
        QVERIFY(SelectedNames(m_rightList.get()).isEmpty());
        QCOMPARE(Listing(m_left), leftBefore);
        QCOMPARE(Listing(m_right), rightBefore);
    }

    // With side 1 the roles swap: the right list gets the marks and the left is only read.
    // README.txt stays unmarked because its partner Readme.TXT is found without regard to case.
    void activeOnTheRight()
    {
        reset(false);
        m_host.side = 1;
        ComparePanels(m_host, { true, false, true });
        QCOMPARE(SelectedNames(m_rightList.get()), QStringList { "onlyright.txt" });
        QVERIFY(SelectedNames(m_leftList.get()).isEmpty());
    }

    void alreadySelectedFilesAreNotRead()
    {
        reset(false);
        // Were it read, the pair with a folder on the other side would count as unread.
        m_leftList->ItemByPath(m_left + QStringLiteral("/asfolder.txt")).setSelected(true);
        ComparePanels(m_host, { false, true, true });
        QCOMPARE(m_host.captions, QStringList { "Finished" });
        QCOMPARE(SelectedNames(m_leftList.get()),
            (QStringList { "Readme.TXT", "asfolder.txt", "same.bin" }));
    }

    // The maximized case still ends with the Finished caption, while the FTP and missing-panel
    // cases set none.
    void refusals_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("otherFtp");
        QTest::addColumn<bool>("noOther");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("maximized")
            << true << false << false << "Please Tile Panels." << QStringList { "Finished" };
        QTest::newRow("FTP on the other side")
            << false << true << false
            << "Compare works on two file panels; an FTP panel cannot be compared."
            << QStringList();
        QTest::newRow("nothing on the other side")
            << false << false << true << "There is no panel on the other side to compare with."
            << QStringList();
    }
    void refusals()
    {
        QFETCH(bool, maximized);
        QFETCH(bool, otherFtp);
        QFETCH(bool, noOther);
        QFETCH(QString, message);
        QFETCH(QStringList, captions);
        reset(false);
        m_host.maximized = maximized;
        m_host.ftp[1] = otherFtp;
        if (noOther)
            m_host.lists[1] = nullptr;
        ComparePanels(m_host, { true, true, true });
        QCOMPARE(m_prompts->asked.size(), 1);
        QCOMPARE(m_prompts->asked.at(0).text, message);
        QCOMPARE(m_host.captions, captions);
        QVERIFY(SelectedNames(m_leftList.get()).isEmpty());
    }

    // Each file is read by its own bytes: "\xff.txt" differs between the
    // sides while its U+FFFD twin, which Qt's file classes would read, is equal.
    void crcReadsNamesByTheirBytes()
    {
        QTemporaryDir a, b;
        // Qt cannot remove names that are no UTF-8; the bytes can.
        const struct RemoveByBytes {
            QByteArray path;
            // Locals are destroyed in reverse order, so this runs before the QTemporaryDir
            // destructors, which then find the folders already gone.
            ~RemoveByBytes() { std::filesystem::remove_all(path.toStdString()); }
        } removeA { QFile::encodeName(a.path()) }, removeB { QFile::encodeName(b.path()) };
        const QString ff = DecodeFileName("\xff.txt");
        const QString twin = QStringLiteral("\uFFFD.txt");
        QVERIFY(writeFileNamed(a.filePath(ff), "left"));
        QVERIFY(writeFileNamed(b.filePath(ff), "right"));
        QVERIFY(writeFile(a.filePath(twin), "same"));
        QVERIFY(writeFile(b.filePath(twin), "same"));
        PTxShList active, other;
        QVERIFY(active.Folder()->setPathName(a.path()));
        QVERIFY(other.Folder()->setPathName(b.path()));
        QString error;
        CompareLists(&active, &other, { false, true, true }, &error, 1000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(SelectedNames(&active), QStringList { twin });
        // Clears the twin's mark, which would otherwise stay and turn up in the second result.
        SetAllSelected(&active, false);
        CompareLists(&active, &other, { false, false, true }, &error, 1000);
        QCOMPARE(SelectedNames(&active), QStringList { DisplayFileName(ff) });
    }

    // Events run between blocks; a list closed meanwhile ends the compare.
    void windowWorksWhileFilesAreRead()
    {
        QTemporaryDir a, b;
        const QByteArray big(3 << 20, 'z');
        QVERIFY(writeFile(a.filePath(QStringLiteral("big")), big));
        QVERIFY(writeFile(b.filePath(QStringLiteral("big")), big));
        PTxShList active;
        auto other = std::make_unique<PTxShList>();
        QVERIFY(active.Folder()->setPathName(a.path()));
        QVERIFY(other->Folder()->setPathName(b.path()));

        int ticks = 0;
        QTimer ticker;
        QObject scope; // the timers' handlers end before the locals they use
        connect(&ticker, &QTimer::timeout, &scope, [&] { ++ticks; });
        ticker.start(0);
        QString error;
        CompareOutcome outcome
            = CompareLists(&active, other.get(), { false, true, true }, &error, 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Nothing in the test itself has run the event loop since start(0), so a tick can only
        // come from inside CompareLists.
        QVERIFY(ticks > 0);
        QCOMPARE(outcome.changed, 1);

        // A file that is already selected is not read, so without this the second compare would
        // have nothing to do.
        active.Items().Item(0).setSelected(false);
        QPointer<PTxShList> closing(other.get());
        // Fires when events first run, which is inside the second compare, and deletes the list
        // being compared. The QPointer turns null with it, and the file must stay unmarked.
        QTimer::singleShot(0, &scope, [&] { other.reset(); });
        outcome = CompareLists(&active, closing, { false, true, true }, &error, 0);
        QVERIFY(outcome.stopped);
        QVERIFY(closing.isNull());
        QVERIFY(SelectedNames(&active).isEmpty());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below;
// without it the program would not link.
QTEST_MAIN(tst_panelcompare)
#include "tst_panelcompare.moc"
