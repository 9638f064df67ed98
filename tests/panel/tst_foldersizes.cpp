// Folder sizes of a local panel against a recording host: the cells, the
// totals and the caches a fill leaves, what it reads and what it leaves
// alone, and a panel closed while its fill lets events run.
#include <QtTest>

#include <QLabel>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "panel/FolderSizeReader.h"
#include "panel/FolderSizes.h"
#include "panel/fPanel.h"
#include "platform/files/NativeName.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

Q_DECLARE_METATYPE(PieDiskSpace)

class tst_FolderSizes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sizesExample();
    void cacheLookups();
    void sizeCellNumbers_data();
    void sizeCellNumbers();
    void volumeRootTotals_data();
    void volumeRootTotals();
    void walkKeepsToItsTree();
    void walkInStepsFindsTheSameBytes();
    void unreadableFolderKeepsAnEmptyCell();
    void folderNamedInRawBytes();
    void optionOffReadsNoFolder();
    void closingThePanelDuringAFill();
    void mountPointBelowTheListedFolder();
    void deepTree();

private:
    fPanel* newPanel(const QString& folder);
    bool listed(fPanel* panel, const QString& folder);
    QString cell(fPanel* panel, const QString& name) const;

    std::unique_ptr<TestEnvironment> m_env;
    QString m_sizes; // the sizes example
    RecordingPanelHost m_host;
    std::unique_ptr<QWidget> m_window;
    fPanel* m_panel = nullptr;
};

void tst_FolderSizes::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_sizes = m_env->folder("sizes");
    QVERIFY(writeFile(m_env->folder("sizes/one") + "/f", QByteArray(1'000'000, 'x')));
    // 2,048 bytes spread over a nested folder.
    QVERIFY(writeFile(m_env->folder("sizes/two") + "/f", QByteArray(1'024, 'x')));
    QVERIFY(writeFile(m_env->folder("sizes/two/deeper") + "/g", QByteArray(1'024, 'x')));
    m_env->folder("sizes/zero");
    // Shown as 1,234 KB and 10 KB.
    QVERIFY(writeFile(m_sizes + "/file1", QByteArray(1'234 * 1'024, 'x')));
    QVERIFY(writeFile(m_sizes + "/file2", QByteArray(10 * 1'024, 'x')));
}

void tst_FolderSizes::init()
{
    m_host = RecordingPanelHost();
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 600);
    ResetFolderSizeCaches();
}

void tst_FolderSizes::cleanup()
{
    if (m_panel)
        m_panel->Form_Unload();
    m_window.reset();
    m_panel = nullptr;
}

fPanel* tst_FolderSizes::newPanel(const QString& folder)
{
    RegWriteValue(
        HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders1", folder, false);
    auto* panel = new fPanel(&m_host, m_window.get());
    panel->setTag("1");
    return panel;
}

// Waits for the listing of the folder and the fill after it.
bool tst_FolderSizes::listed(fPanel* panel, const QString& folder)
{
    QSignalSpy done(panel->PTxShList1, &PTxShList::OnListingDone);
    if (!panel->bFtp() && panel->sFolderPath.isEmpty())
        panel->setbFtp(false);
    if (panel->sFolderPath != folder && !panel->PTxShList1->Folder()->setPathName(folder))
        return false;
    return (done.count() > 0 || done.wait(20'000)) && gFolderScanDepth == 0;
}

QString tst_FolderSizes::cell(fPanel* panel, const QString& name) const
{
    PTxShList* list = panel->PTxShList1;
    for (int pos = 0; pos < list->Items().Count(); ++pos) {
        if (list->Items().Item(pos).DisplayName() == name)
            return list->GetItemText(pos, 1);
    }
    return "(not listed)";
}

void tst_FolderSizes::sizesExample()
{
    m_host.dirSizeRead = true;
    m_panel = newPanel(m_sizes);
    QVERIFY(listed(m_panel, m_sizes));
    QCOMPARE(cell(m_panel, "one"), QString("977KB"));
    QCOMPARE(cell(m_panel, "two"), QString("2KB"));
    QCOMPARE(cell(m_panel, "zero"), QString("0KB"));
    QCOMPARE(cell(m_panel, "file1"), QString("1,234 KB"));
    QCOMPARE(cell(m_panel, "file2"), QString("10 KB"));
    QCOMPARE(m_panel->lPieTotalKB, qint64(2223));
    QCOMPARE(m_panel->lSlackKB, qint64(0));
    // The title shows the folder again, not the reading message.
    QCOMPARE(m_panel->lblHdr[0]->text(), m_sizes);
    QCOMPARE(FolderSizeLookup(m_sizes + "/one"), qint64(977));
    QCOMPARE(FileSizeLookup(m_sizes + "/file1"), qint64(1234));
}

void tst_FolderSizes::cacheLookups()
{
    FolderSizeStore("/x/a", 1023.6);
    QCOMPARE(FolderSizeLookup("/x/a"), qint64(1024));
    QCOMPARE(FolderSizeLookup("/x/b"), qint64(-2));
    // 8 TiB in KB does not fit 32 bits.
    FolderSizeStore("/x/huge", 8.0 * 1024 * 1024 * 1024);
    QCOMPARE(FolderSizeLookup("/x/huge"), qint64(8) << 30);
    FileSizeStore("/x/f", 7);
    FileSizeStore("/x/f", 9); // an entry that exists is kept
    QCOMPARE(FileSizeLookup("/x/f"), qint64(7));
    QCOMPARE(FileSizeLookup("/x/g"), qint64(0));
    // Paths compare exactly.
    QCOMPARE(FileSizeLookup("/X/f"), qint64(0));
    ResetFolderSizeCaches();
    QCOMPARE(FolderSizeLookup("/x/a"), qint64(-2));
    QCOMPARE(FileSizeLookup("/x/f"), qint64(0));
}

void tst_FolderSizes::sizeCellNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("list's own") << "1,234 KB" << 1234.0;
    QTest::newRow("fill's own") << "12,345KB" << 12345.0;
    QTest::newRow("zero") << "0 KB" << 0.0;
    QTest::newRow("blanks inside") << " 1 2 3 KB" << 123.0;
    QTest::newRow("no number") << "KB" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("decimal") << "1.5 MB" << 1.5;
}

void tst_FolderSizes::sizeCellNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(SizeCellNumber(text), value);
}

void tst_FolderSizes::volumeRootTotals_data()
{
    QTest::addColumn<qint64>("apparent");
    QTest::addColumn<qint64>("allocated");
    QTest::addColumn<PieDiskSpace>("disk"); // free, used, total
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("slack");
    QTest::addColumn<bool>("byAllocated");
    const PieDiskSpace disk { 600, 400, 1'000 };
    QTest::newRow("items within the used space")
        << qint64(300) << qint64(320) << disk << qint64(1'000) << qint64(100) << false;
    QTest::newRow("items fill the used space")
        << qint64(400) << qint64(410) << disk << qint64(1'000) << qint64(0) << false;
    // A sparse file of 4 times the volume: what the items take on it.
    QTest::newRow("sparse files beyond the volume")
        << qint64(4'170) << qint64(350) << disk << qint64(1'000) << qint64(50) << true;
    QTest::newRow("beyond the used space, not the volume")
        << qint64(700) << qint64(390) << disk << qint64(1'000) << qint64(10) << true;
    // Hard links count twice either way: the circle holds the items and the free space.
    QTest::newRow("allocated beyond the used space too")
        << qint64(900) << qint64(500) << disk << qint64(1'100) << qint64(0) << true;
    QTest::newRow("volume not ready")
        << qint64(10) << qint64(10) << PieDiskSpace {} << qint64(10) << qint64(0) << true;
}

void tst_FolderSizes::volumeRootTotals()
{
    QFETCH(qint64, apparent);
    QFETCH(qint64, allocated);
    QFETCH(PieDiskSpace, disk);
    QFETCH(qint64, total);
    QFETCH(qint64, slack);
    QFETCH(bool, byAllocated);
    const VolumeRootTotals t = VolumeRootPieTotals(apparent, allocated, disk);
    QCOMPARE(t.totalKB, total);
    QCOMPARE(t.slackKB, slack);
    QCOMPARE(t.allocated, byAllocated);
    // The items, the slack and the free space never claim more than the circle.
    QVERIFY((byAllocated ? allocated : apparent) + t.slackKB + disk.TotalFreeKB <= t.totalKB);
}

void tst_FolderSizes::walkKeepsToItsTree()
{
    const QString root = m_env->folder("walk");
    QVERIFY(writeFile(m_env->folder("walk/a") + "/f", QByteArray(3'000, 'x')));
    QVERIFY(writeFile(m_env->folder("outside") + "/big", QByteArray(500'000, 'x')));
    // Links, to a folder and to a file, are not followed.
    QVERIFY(QFile::link(m_env->filePath("outside"), root + "/a/dirlink"));
    QVERIFY(QFile::link(m_env->filePath("outside/big"), root + "/a/filelink"));
    QCOMPARE(FolderSizeBytes(root), std::optional<qint64>(3'000));
    QCOMPARE(FolderSizeBytes(root + "/missing"), std::nullopt);
    QCOMPARE(FolderSizeBytes(root + "/a/dirlink"), std::nullopt);
    QVERIFY(IsMountRoot("/"));
    QVERIFY(!IsMountRoot(root));
}

void tst_FolderSizes::walkInStepsFindsTheSameBytes()
{
    // Steps whose time is up at once: each reads a few entries or one folder,
    // and together they find what one whole walk finds.
    const QString root = m_env->folder("steps");
    for (int f = 0; f < 3; ++f) {
        const QString sub = m_env->folder(QString("steps/d%1/e").arg(f));
        for (int i = 0; i < 150; ++i)
            QVERIFY(writeFile(sub + QString("/f%1").arg(i), QByteArray(f * 100 + i, 'x')));
    }
    QVERIFY(writeFile(root + "/top", QByteArray(5'000, 'x')));
    FolderSizeWalk whole(root);
    QVERIFY(whole.Step(QDeadlineTimer(QDeadlineTimer::Forever)));
    const std::optional<TreeBytes> expected = whole.Result();
    QVERIFY(expected);
    QCOMPARE(expected->apparent, qint64(5'000 + 3 * 150 * 149 / 2 + 150 * (0 + 100 + 200)));
    QVERIFY(expected->allocated > 0);
    FolderSizeWalk steps(root);
    int count = 1;
    while (!steps.Step(QDeadlineTimer(0)))
        ++count;
    QVERIFY(count > 10);
    const std::optional<TreeBytes> got = steps.Result();
    QVERIFY(got);
    QCOMPARE(got->apparent, expected->apparent);
    QCOMPARE(got->allocated, expected->allocated);
}

void tst_FolderSizes::unreadableFolderKeepsAnEmptyCell()
{
    // A listed folder that the walk cannot read (here a link to a folder,
    // which it never follows) adds nothing and stays out of the cache.
    const QString root = m_env->folder("unreadable");
    QVERIFY(writeFile(m_env->folder("unreadable/plain") + "/f", QByteArray(4'096, 'x')));
    QVERIFY(QFile::link(m_sizes, root + "/link"));
    m_host.dirSizeRead = true;
    m_panel = newPanel(root);
    QVERIFY(listed(m_panel, root));
    QCOMPARE(cell(m_panel, "plain"), QString("4KB"));
    QCOMPARE(cell(m_panel, "link"), QString());
    QCOMPARE(FolderSizeLookup(root + "/link"), qint64(-2));
    QCOMPARE(m_panel->lPieTotalKB, qint64(4));
}

void tst_FolderSizes::folderNamedInRawBytes()
{
    // A name that is not UTF-8 is read through its own bytes, not another file's.
    const QString root = m_env->folder("raw");
    const QByteArray folder = QFile::encodeName(root) + "/caf\xe9";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const int fd = ::open(QByteArray(folder + "/f").constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, QByteArray(2'048, 'x').constData(), 2'048), ssize_t(2'048));
    ::close(fd);
    m_host.dirSizeRead = true;
    m_panel = newPanel(root);
    QVERIFY(listed(m_panel, root));
    QCOMPARE(m_panel->PTxShList1->Items().Count(), 1);
    QCOMPARE(m_panel->PTxShList1->GetItemText(0, 1), QString("2KB"));
    QCOMPARE(FolderSizeLookup(DecodeFileName(folder)), qint64(2));
}

void tst_FolderSizes::optionOffReadsNoFolder()
{
    // Neither the pie nor the option: the listing fills nothing; a fill that
    // finds both switched off stores only the files' numbers.
    m_panel = newPanel(m_sizes);
    QVERIFY(listed(m_panel, m_sizes));
    QCOMPARE(cell(m_panel, "one"), QString());
    gFolderScanDepth = 1;
    m_panel->FillFolderSizes();
    gFolderScanDepth = 0;
    QCOMPARE(cell(m_panel, "one"), QString());
    QCOMPARE(m_panel->lPieTotalKB, qint64(1244));
    QCOMPARE(FolderSizeLookup(m_sizes + "/one"), qint64(-2));
    QCOMPARE(FileSizeLookup(m_sizes + "/file2"), qint64(10));
}

void tst_FolderSizes::closingThePanelDuringAFill()
{
    // The panel is closed, as the main window closes one (unload, then
    // deleteLater), from an event that runs while its fill yields after the
    // first folder.
    m_host.dirSizeRead = true;
    m_panel = newPanel(m_env->folder("empty"));
    m_panel->setbFtp(false);
    QPointer<fPanel> panel(m_panel);
    bool closing = false;
    // The connections end with the locals they use, also where a check fails.
    QObject scope;
    connect(m_panel->PTxShList1->model(), &QAbstractItemModel::dataChanged, &scope,
        [&](const QModelIndex& from) {
            if (from.column() != 1 || closing)
                return;
            closing = true;
            QTimer::singleShot(0, &scope, [&] {
                panel->Form_Unload();
                panel->deleteLater();
            });
        });
    QVERIFY(panel->PTxShList1->Folder()->setPathName(m_sizes));
    QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), 20'000);
    m_panel = nullptr;
    QCOMPARE(gFolderScanDepth, 0);
    // The fill stopped with the first folder.
    QCOMPARE(FolderSizeLookup(m_sizes + "/two"), qint64(-2));
}

void tst_FolderSizes::mountPointBelowTheListedFolder()
{
    // Listing "/": a folder there on another file system (as /proc and /sys
    // are) gets no size, and its pseudo-files are never walked.
    struct stat root, sub;
    QVERIFY(::stat("/", &root) == 0);
    QString mount;
    for (const char* candidate : { "/proc", "/sys", "/dev" }) {
        if (::stat(candidate, &sub) == 0 && sub.st_dev != root.st_dev) {
            mount = QString::fromLatin1(candidate);
            break;
        }
    }
    if (mount.isEmpty())
        QSKIP("no folder below / on another file system here");
    QCOMPARE(FolderSizeBytes(mount, "/"), std::nullopt);
    // A folder on the listed folder's own file system is read.
    const QString root2 = m_env->folder("same");
    QVERIFY(writeFile(m_env->folder("same/a") + "/f", QByteArray(100, 'x')));
    QCOMPARE(FolderSizeBytes(root2 + "/a", root2), std::optional<qint64>(100));
}

namespace {

// A chain of folders "d" below fd, `levels` deep, through descriptors (the
// path is far longer than a path may be); a 1,000,000-byte sparse file "f"
// at each of the given levels.
bool makeDeepTree(int fd, int levels, const QList<int>& withFile)
{
    int current = ::dup(fd);
    for (int level = 1; level <= levels && current >= 0; ++level) {
        if (::mkdirat(current, "d", 0755) != 0)
            break;
        const int next = ::openat(current, "d", O_RDONLY | O_DIRECTORY);
        ::close(current);
        current = next;
        if (current >= 0 && withFile.contains(level)) {
            const int f = ::openat(current, "f", O_CREAT | O_WRONLY, 0644);
            const bool ok = f >= 0 && ::ftruncate(f, 1'000'000) == 0;
            if (f >= 0)
                ::close(f);
            if (!ok)
                break;
        }
        if (level == levels) {
            ::close(current);
            return true;
        }
    }
    if (current >= 0)
        ::close(current);
    return false;
}

// Takes the chain down from its deepest level up, each folder through its
// child's "..".
void removeDeepTree(int fd)
{
    int current = ::dup(fd);
    for (int next; current >= 0 && (next = ::openat(current, "d", O_RDONLY | O_DIRECTORY)) >= 0;) {
        ::close(current);
        current = next;
    }
    struct stat top, here;
    if (current < 0 || ::fstat(fd, &top) != 0)
        return;
    while (::fstat(current, &here) == 0 && here.st_ino != top.st_ino) {
        const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY);
        ::unlinkat(current, "f", 0);
        ::close(current);
        current = parent;
        if (current < 0 || ::unlinkat(current, "d", AT_REMOVEDIR) != 0)
            break;
    }
    if (current >= 0)
        ::close(current);
}

} // namespace

void tst_FolderSizes::deepTree()
{
    // 10,000 levels, files at 10, 300 and 9,999; with few descriptors to spare.
    // Memory-backed where there is such a place: 10,000 folders are taken
    // away slowly from a disk that discards each freed block.
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir memory(shm ? QStringLiteral("/dev/shm/corvane-deep-XXXXXX") : QString());
    const QString root = shm && memory.isValid() ? memory.path() : m_env->folder("deep");
    QVERIFY(QDir().mkpath(root + "/tree"));
    const QString tree = root + "/tree";
    const int fd = ::open(EncodeFileName(tree).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    const bool made = makeDeepTree(fd, 10'000, { 10, 300, 9'999 });
    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    struct rlimit few = saved;
    few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &few);
    const std::optional<qint64> bytes = made ? FolderSizeBytes(tree) : std::nullopt;
    ::setrlimit(RLIMIT_NOFILE, &saved);
    if (made) {
        m_host.dirSizeRead = true;
        m_panel = newPanel(root);
        QVERIFY(listed(m_panel, root));
        QCOMPARE(cell(m_panel, "tree"), QString("2,930KB"));
    }
    removeDeepTree(fd);
    ::close(fd);
    QVERIFY(made);
    QCOMPARE(bytes, std::optional<qint64>(3'000'000));
}

QTEST_MAIN(tst_FolderSizes)
#include "tst_foldersizes.moc"
