// Folder sizes of a large tree in a real main window: the walk lets events
// run while it reads one folder, and leaving the folder, closing the panel
// or closing the window meanwhile ends it, with no size written for the
// folder it was reading.
#include <QtTest>

#include <QLabel>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "panel/FolderSizes.h"
#include "panel/fPanel.h"
#include "platform/files/NativeName.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

TestEnvironment* gEnv = nullptr;

// Before QApplication exists: everything the program reads lives in the temp dir.
void prepareEnvironment()
{
    gEnv = new TestEnvironment;
    QDir(gEnv->homeFolder()).mkpath("Desktop");
}
Q_CONSTRUCTOR_FUNCTION(prepareEnvironment)

// Enough files that reading them takes many times one frame, even on a fast
// machine; each of 4 KiB, held sparse.
constexpr int kSubFolders = 10;
constexpr int kFilesEach = 6'000;
constexpr qint64 kFileBytes = 4'096;

bool makeSizedFile(const QByteArray& path, qint64 bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::ftruncate(fd, bytes) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Watches the event loop from start() on: the longest time between two ticks
// of a 1 ms timer, the ticks that came while the title showed the walk of
// one folder, and what is done at the first tick once that walk has begun
// (during it, or after it at the latest, when its size shows).
class WalkWatch : public QObject {
public:
    WalkWatch(fPanel* panel, const QString& folder, std::function<void()> act = {})
        : m_panel(panel)
        , m_folder(folder)
        , m_reading(QStringLiteral("(Reading Folder Size)") + folder)
        , m_act(std::move(act))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    int ticksDuringWalk = 0;
    bool acted = false;
    qint64 longestGapMs = 0;

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        longestGapMs = std::max(longestGapMs, now - m_last);
        m_last = now;
        if (!m_panel)
            return;
        const bool walking = m_panel->lblHdr[0]->text() == m_reading;
        if (walking)
            ++ticksDuringWalk;
        PTxShList* list = m_panel->PTxShList1;
        const PTxShListItem item = list->ItemByPath(m_folder);
        if (!walking && (!item || list->GetItemText(item.Position(), 1).isEmpty()))
            return;
        if (m_act && !acted) {
            acted = true;
            m_act();
        }
    }

    QPointer<fPanel> m_panel;
    QString m_folder;
    QString m_reading;
    std::function<void()> m_act;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

// Shows the folder in the panel as a user's action does: from an event the
// event loop delivers.
bool showFromTheLoop(fPanel* panel, const QString& path)
{
    PTxShFolder* folder = panel->PTxShList1->Folder();
    bool shown = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        shown = folder->setPathName(path);
        loop.quit();
    });
    loop.exec();
    return shown;
}

} // namespace

class tst_FolderSizeWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void walkLetsEventsRun();
    void leavingTheFolderEndsTheWalk();
    void closingThePanelEndsTheWalk();
    void closingTheWindowEndsTheWalk();

private:
    fPanel* activePanel() const { return m_main ? m_main->ActivePanel() : nullptr; }
    QString cell(fPanel* panel, const QString& name) const;

    std::unique_ptr<QTemporaryDir> m_memory;
    QString m_tree; // "a", "big" and "c", read in this order
    QString m_other;
    QPointer<fCorvane> m_main;
};

void tst_FolderSizeWalk::initTestCase()
{
    QVERIFY(gEnv && gEnv->isValid());
    Prompts::set(std::make_unique<RecordingPrompts>());
    PTxShList::setFileOpener([](const QString&) { return true; });
    // Memory-backed where there is such a place: 60,000 files come and go fast.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        m_memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/corvane-walk-XXXXXX"));
        QVERIFY(m_memory->isValid());
        m_tree = m_memory->path() + "/tree";
        QVERIFY(QDir().mkpath(m_tree));
    } else {
        m_tree = gEnv->folder("tree");
    }
    QVERIFY(QDir().mkpath(m_tree + "/a"));
    QVERIFY(writeFile(m_tree + "/a/f", QByteArray(1'000, 'x')));
    QVERIFY(QDir().mkpath(m_tree + "/c"));
    QVERIFY(writeFile(m_tree + "/c/f", QByteArray(2'048, 'x')));
    for (int s = 0; s < kSubFolders; ++s) {
        const QByteArray sub = EncodeFileName(m_tree + QStringLiteral("/big/s%1").arg(s));
        QVERIFY(QDir().mkpath(DecodeFileName(sub)));
        for (int f = 0; f < kFilesEach; ++f)
            QVERIFY(makeSizedFile(sub + "/f" + QByteArray::number(f), kFileBytes));
    }
    m_other = gEnv->folder("other");
    QVERIFY(writeFile(m_other + "/f", QByteArray(3 * 1'024, 'x')));
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders1",
        gEnv->folder("left"), false);
    RegWriteValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders2",
        gEnv->folder("right"), false);
}

void tst_FolderSizeWalk::cleanupTestCase()
{
    Prompts::set(nullptr);
    m_memory.reset();
    delete gEnv;
    gEnv = nullptr;
}

void tst_FolderSizeWalk::init()
{
    gDirSizeRead = true;
    m_main = new fCorvane;
    m_main->resize(1000, 700);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QVERIFY(activePanel());
    QCOMPARE(gFolderScanDepth, 0);
}

void tst_FolderSizeWalk::cleanup()
{
    if (m_main)
        m_main->close();
    QTRY_VERIFY_WITH_TIMEOUT(m_main.isNull(), 20'000);
    gDirSizeRead = false;
    // Every fill has ended, whatever ended it.
    QCOMPARE(gFolderScanDepth, 0);
}

QString tst_FolderSizeWalk::cell(fPanel* panel, const QString& name) const
{
    PTxShList* list = panel->PTxShList1;
    for (int pos = 0; pos < list->Items().Count(); ++pos) {
        if (list->Items().Item(pos).DisplayName() == name)
            return list->GetItemText(pos, 1);
    }
    return "(not listed)";
}

void tst_FolderSizeWalk::walkLetsEventsRun()
{
    fPanel* panel = activePanel();
    WalkWatch watch(panel, m_tree + "/big");
    watch.start();
    QVERIFY(showFromTheLoop(panel, m_tree));
    watch.stop();
    QVERIFY2(watch.ticksDuringWalk > 0, "no event ran while the large folder was read");
    // A watchdog against a walk that holds the window.
    QVERIFY2(watch.longestGapMs < 2'000, qPrintable(QString::number(watch.longestGapMs)));
    QCOMPARE(cell(panel, "a"), QString("1KB"));
    QCOMPARE(cell(panel, "big"), QString("240,000KB"));
    QCOMPARE(cell(panel, "c"), QString("2KB"));
    QCOMPARE(panel->lPieTotalKB, qint64(1 + 240'000 + 2));
    QCOMPARE(panel->lblHdr[0]->text(), m_tree);
}

void tst_FolderSizeWalk::leavingTheFolderEndsTheWalk()
{
    fPanel* panel = activePanel();
    WalkWatch watch(panel, m_tree + "/big",
        [&] { QVERIFY(panel->PTxShList1->Folder()->setPathName(m_other)); });
    watch.start();
    QVERIFY(showFromTheLoop(panel, m_tree));
    watch.stop();
    QVERIFY(watch.acted);
    QCOMPARE(panel->sFolderPath, m_other);
    // The folder read before stays; the one being read and the rest get nothing.
    QCOMPARE(FolderSizeLookup(m_tree + "/a"), qint64(1));
    QCOMPARE(FolderSizeLookup(m_tree + "/big"), qint64(-2));
    QCOMPARE(FolderSizeLookup(m_tree + "/c"), qint64(-2));
    // The new folder's numbers stand, and its title.
    QCOMPARE(panel->lPieTotalKB, qint64(3));
    QCOMPARE(panel->lblHdr[0]->text(), m_other);
}

void tst_FolderSizeWalk::closingThePanelEndsTheWalk()
{
    m_main->mnuTabStripRightMouseNewPanel_Click();
    QPointer<fPanel> panel = activePanel();
    QVERIFY(panel);
    QCOMPARE(panel->FMts(), 0);
    QVERIFY(m_main->ts[0]->Count() > 1);
    // Deleted objects go at once, as in a message box's loop during the close.
    WalkWatch watch(panel, m_tree + "/big", [&] {
        m_main->mnuWindowCloseActivePanel_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    watch.start();
    QVERIFY(showFromTheLoop(panel, m_tree));
    watch.stop();
    QVERIFY(watch.acted);
    QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), 20'000);
    QCOMPARE(FolderSizeLookup(m_tree + "/big"), qint64(-2));
    QCOMPARE(FolderSizeLookup(m_tree + "/c"), qint64(-2));
    QCOMPARE(gFolderScanDepth, 0);
}

void tst_FolderSizeWalk::closingTheWindowEndsTheWalk()
{
    QPointer<fPanel> panel = activePanel();
    WalkWatch watch(panel, m_tree + "/big", [&] {
        m_main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    watch.start();
    QVERIFY(showFromTheLoop(panel, m_tree));
    watch.stop();
    QVERIFY(watch.acted);
    QTRY_VERIFY_WITH_TIMEOUT(m_main.isNull(), 20'000);
    QVERIFY(panel.isNull());
    QCOMPARE(FolderSizeLookup(m_tree + "/big"), qint64(-2));
    QCOMPARE(gFolderScanDepth, 0);
}

QTEST_MAIN(tst_FolderSizeWalk)
#include "tst_foldersizewalk.moc"
