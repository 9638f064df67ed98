// The pie chart on a local panel against a recording host: the chart built
// after a listing, the clicks on its slices and outside it.
#include <QtTest>

#include <cmath>

#include "panel/FolderSizes.h"
#include "panel/fPanel.h"
#include "platform/files/MountRoot.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

class tst_PiePanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chartFollowsTheListing();
    void smallSliceThreshold();
    void slicesClicks();
    void sliceOfAGoneItemRefreshes();
    void deleteAsksAndMovesToTheTrash();
    void outsideGoesUp();
    void volumeRootWithASparseFile();
    void screenshot();
    void sparseFolderScreenshot();

private:
    void showPie(const QString& folder);
    // A click at the middle of the slice with the key.
    void clickSlice(const QString& key, int button);

    std::unique_ptr<TestEnvironment> m_env;
    QString m_folder;
    RecordingPanelHost m_host;
    RecordingPrompts* m_prompts = nullptr;
    QStringList m_opened; // files opened in their program
    std::unique_ptr<QWidget> m_window;
    fPanel* m_panel = nullptr;
};

void tst_PiePanel::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    auto prompts = std::make_unique<RecordingPrompts>();
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    PTxShList::setFileOpener([this](const QString& path) {
        m_opened << path;
        return true;
    });
}

void tst_PiePanel::init()
{
    // A folder of its own for each test.
    static int n = 0;
    const QString name = QString("f%1").arg(++n);
    m_folder = m_env->folder(name);
    QVERIFY(writeFile(m_env->folder(name + "/docs") + "/a", QByteArray(60 * 1024, 'x')));
    QVERIFY(writeFile(m_folder + "/notes.txt", QByteArray(30 * 1024, 'x')));
    QVERIFY(writeFile(m_folder + "/tiny.txt", QByteArray(100, 'x')));
    QVERIFY(writeFile(m_folder + "/other.txt", QByteArray(10 * 1024, 'x')));
    m_host = RecordingPanelHost();
    m_prompts->asked.clear();
    m_prompts->buttonAnswers.clear();
    m_opened.clear();
    RegWriteValue(
        HKEY_CURRENT_USER, kCorvaneSettingsKey, "mnuConfigureRememberFolders1", m_folder, false);
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 600);
    m_panel = new fPanel(&m_host, m_window.get());
    m_panel->setTag("1");
    m_panel->resize(1000, 600);
    ResetFolderSizeCaches();
}

void tst_PiePanel::cleanup()
{
    m_panel->Form_Unload();
    m_window.reset();
    m_panel = nullptr;
}

void tst_PiePanel::showPie(const QString& folder)
{
    m_panel->setbFtp(false);
    m_panel->picViewer->setProperty("Tag", "Pie");
    m_panel->picViewer->setVisible(true);
    m_panel->Form_Resize();
    QSignalSpy done(m_panel->PTxShList1, &PTxShList::OnListingDone);
    if (m_panel->sFolderPath == folder)
        m_panel->PTxShList1->Refresh();
    else
        QVERIFY(m_panel->PTxShList1->Folder()->setPathName(folder));
    QVERIFY(done.count() > 0 || done.wait(20'000));
    // The fill arms the pie timer; its tick builds the chart.
    QTRY_VERIFY(!m_panel->pieChart.slices.isEmpty());
}

void tst_PiePanel::clickSlice(const QString& key, int button)
{
    const PieChart& c = m_panel->pieChart;
    for (const PieSlice& s : c.slices) {
        if (s.key != key)
            continue;
        const double mid = (double(s.start) + double(s.end)) / 2;
        const double r = c.sngPieRadius / 2;
        m_panel->picViewer_MouseDown(button, 0, float(c.sngPieCenterX + r * std::cos(mid)),
            float(c.sngPieCenterY - r * std::sin(mid)));
        return;
    }
    QFAIL(qPrintable("no slice " + key));
}

void tst_PiePanel::chartFollowsTheListing()
{
    m_host.pieSmallPercent = "0.05";
    m_host.pieLabelFormat = "1";
    showPie(m_folder);
    QStringList labels;
    for (const PieSlice& s : m_panel->pieChart.slices)
        labels << s.label;
    // The folder first (list order), the tiny file in the Small slice.
    QCOMPARE(labels,
        QStringList({ "docs [60KB]", "notes.txt [30KB]", "other.txt [10KB]", "<5.0% [1KB]" }));
    QCOMPARE(m_panel->pieChart.slices[0].colour, 3);
    QCOMPARE(m_panel->lPieTotalKB, qint64(101));
    QVERIFY(!m_panel->pieImage.isNull());
    QCOMPARE(m_panel->pieImage.size(), m_panel->picViewer->size());
    QCOMPARE(m_panel->pieChart.folderText, m_folder);

    // Only a shown chart is drawn again on an option's request.
    m_panel->pieChart.slices.clear();
    m_panel->picViewer->setVisible(false);
    m_panel->RedrawPie();
    QVERIFY(m_panel->pieChart.slices.isEmpty());
    m_panel->picViewer->setVisible(true);
    m_panel->RedrawPie();
    QCOMPARE(m_panel->pieChart.slices.size(), 4);
}

void tst_PiePanel::smallSliceThreshold()
{
    m_host.pieSmallPercent = "0.05";
    showPie(m_folder);
    m_host.pieSmallPercent = "0.002";
    clickSlice("Small", PTxShList::LeftButton);
    QCOMPARE(m_host.pieSmallPercent, QString("0.001"));
    QCOMPARE(m_panel->tmrPie->Interval(), 1);
    // At 0.001 and below the next click goes back to 1 % without a redraw
    // (clicked on the same chart, before the redraw).
    m_panel->tmrPie->setInterval(0);
    clickSlice("Small", PTxShList::LeftButton);
    QCOMPARE(m_host.pieSmallPercent, QString("0.01"));
    QCOMPARE(m_panel->tmrPie->Interval(), 0);
    clickSlice("Small", PTxShList::RightButton);
    QCOMPARE(m_host.pieSmallPercent, QString("0.011"));
    QCOMPARE(m_panel->tmrPie->Interval(), 1);
}

void tst_PiePanel::slicesClicks()
{
    showPie(m_folder);
    const QString notes = m_folder + "/notes.txt";
    // Left click, "View's": shown while the button is held.
    clickSlice(notes, PTxShList::LeftButton);
    QCOMPARE(m_panel->sViewedFile, notes);
    QVERIFY(m_panel->PTxShList1->Selected());
    QCOMPARE(m_panel->PTxShList1->Selected().PathName(), notes);
    m_panel->picViewer_MouseUp(PTxShList::LeftButton, 0, 0, 0);
    QCOMPARE(m_panel->sViewedFile, QString());
    // "Does Nothing" but select it; "Open's File".
    const QString other = m_folder + "/other.txt";
    m_host.pieLeftClick = "0";
    clickSlice(other, PTxShList::LeftButton);
    QCOMPARE(m_panel->PTxShList1->Selected().PathName(), other);
    QVERIFY(m_opened.isEmpty());
    m_host.pieLeftClick = "2";
    clickSlice(other, PTxShList::LeftButton);
    QCOMPARE(m_opened, QStringList({ other }));
    m_panel->picViewer_MouseUp(PTxShList::LeftButton, 0, 0, 0);
    // Right click, "View's".
    m_host.pieRightClick = "0";
    clickSlice(notes, PTxShList::RightButton);
    QCOMPARE(m_panel->sViewedFile, notes);
    // A folder's slice opens the folder.
    clickSlice(m_folder + "/docs", PTxShList::LeftButton);
    QCOMPARE(m_panel->sFolderPath, m_folder + "/docs");
}

void tst_PiePanel::sliceOfAGoneItemRefreshes()
{
    showPie(m_folder);
    QVERIFY(QFile::remove(m_folder + "/notes.txt"));
    QSignalSpy done(m_panel->PTxShList1, &PTxShList::OnListingDone);
    m_host.pieLeftClick = "2"; // would open it
    clickSlice(m_folder + "/notes.txt", PTxShList::LeftButton);
    QVERIFY(done.count() > 0 || done.wait(20'000));
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(m_panel->sViewedFile, QString());
    QTRY_VERIFY(!m_panel->pieChart.colPieKeys.contains(m_folder + "/notes.txt"));
}

void tst_PiePanel::deleteAsksAndMovesToTheTrash()
{
    showPie(m_folder);
    m_host.pieRightClick = "2";
    const QString notes = m_folder + "/notes.txt";
    // Refused: nothing happens to the file.
    m_prompts->buttonAnswers = { QMessageBox::No };
    clickSlice(notes, PTxShList::RightButton);
    QVERIFY(QFile::exists(notes));
    QCOMPARE(m_prompts->count("message"), 1);
    m_prompts->buttonAnswers = { QMessageBox::Yes };
    clickSlice(notes, PTxShList::RightButton);
    QVERIFY(!QFile::exists(notes));
    QCOMPARE(m_prompts->asked.last().title, QString("Move to Trash"));
    QVERIFY(!QDir(m_env->filePath("data/Trash/files")).entryList({ "notes*" }).isEmpty());
    QTRY_VERIFY(!m_panel->pieChart.colPieKeys.contains(notes));
}

void tst_PiePanel::outsideGoesUp()
{
    showPie(m_folder + "/docs");
    const PieChart& c = m_panel->pieChart;
    const float x = c.sngPieCenterX + c.sngPieRadius * 1.2f;
    m_panel->picViewer_MouseDown(PTxShList::RightButton, 0, x, c.sngPieCenterY);
    QCOMPARE(m_panel->sFolderPath, m_folder + "/docs");
    m_panel->picViewer_MouseDown(PTxShList::LeftButton, 0, x, c.sngPieCenterY);
    QCOMPARE(m_panel->sFolderPath, m_folder);
}

void tst_PiePanel::volumeRootWithASparseFile()
{
    // /dev/shm is the root of a memory volume the test may write: a sparse
    // file there claims 1 TiB, far beyond the volume, and takes 64 KiB of it.
    const QString root = QStringLiteral("/dev/shm");
    if (!IsMountRoot(root) || !QFileInfo(root).isWritable())
        QSKIP("no writable volume root at /dev/shm");
    QTemporaryDir holder(root + "/corvane-pie-XXXXXX");
    QVERIFY(holder.isValid());
    QVERIFY(writeFile(holder.filePath("data"), QByteArray(64 * 1024, 'x')));
    QFile sparse(holder.filePath("sparse.img"));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    QVERIFY(sparse.resize(qint64(1) << 40));
    sparse.close();
    m_host.pieLabelFormat = "0";
    showPie(root);
    // Every slice's share in percent, the slack's and the free space's among
    // them: none above 100, together 100 (each one rounded).
    static const QRegularExpression percent(QStringLiteral("\\[(\\d+)%\\]$"));
    int sum = 0;
    QStringList labels;
    for (const PieSlice& slice : m_panel->pieChart.slices) {
        labels << slice.label;
        const QRegularExpressionMatch m = percent.match(slice.label);
        QVERIFY2(m.hasMatch(), qPrintable(slice.label));
        QVERIFY2(m.captured(1).toInt() <= 100, qPrintable(labels.join(" | ")));
        sum += m.captured(1).toInt();
    }
    QVERIFY2(std::abs(sum - 100) <= labels.size(), qPrintable(labels.join(" | ")));
    QVERIFY2(labels.filter(QRegularExpression(QStringLiteral("^Free Space \\["))).size() == 1,
        qPrintable(labels.join(" | ")));
}

// Only with CORVANE_PIE_SCREENSHOT=<file.png> (for the docs): a chart of
// CORVANE_PIE_FOLDER, else of the project's own source tree.
void tst_PiePanel::screenshot()
{
    const QString file = qEnvironmentVariable("CORVANE_PIE_SCREENSHOT");
    if (file.isEmpty())
        QSKIP("CORVANE_PIE_SCREENSHOT not set");
    m_host.pieLabelFormat = "2";
    m_host.dirSizeRead = true;
    m_window->resize(1100, 620);
    m_panel->resize(1100, 620);
    m_window->show();
    const QString folder = qEnvironmentVariable("CORVANE_PIE_FOLDER", CORVANE_SOURCE_DIR);
    showPie(folder);
    QTest::qWait(300);
    QVERIFY(m_panel->grab().save(file));
}

// Only with CORVANE_PIE_SPARSE_SCREENSHOT=<file.png> (for the docs): a
// folder holding a sparse disk image beside folders and files of many sizes,
// one of them with a 240-character name.
void tst_PiePanel::sparseFolderScreenshot()
{
    const QString file = qEnvironmentVariable("CORVANE_PIE_SPARSE_SCREENSHOT");
    if (file.isEmpty())
        QSKIP("CORVANE_PIE_SPARSE_SCREENSHOT not set");
    const QString folder = m_env->folder("machines");
    const auto sized = [](const QString& path, qint64 bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(bytes);
    };
    constexpr qint64 kMiB = 1024 * 1024;
    QVERIFY(sized(folder + "/disk.img", 3 * 1024 * kMiB)); // sparse: nothing written
    QVERIFY(sized(m_env->folder("machines/snapshots") + "/base.qcow2", 900 * kMiB));
    QVERIFY(sized(m_env->folder("machines/iso") + "/installer.iso", 620 * kMiB));
    QString longName;
    while (longName.size() < 240)
        longName += QStringLiteral("photos and films of the long summer by the sea ");
    longName.truncate(240);
    QVERIFY(sized(m_env->folder("machines/" + longName) + "/f", 450 * kMiB));
    QVERIFY(sized(folder + "/notes.txt", 310 * kMiB));
    QVERIFY(sized(folder + "/config.xml", 240 * kMiB));
    QVERIFY(sized(folder + "/log.txt", 180 * kMiB));
    QVERIFY(sized(folder + "/swap.img", 150 * kMiB));
    m_host.pieLabelFormat = "2";
    m_host.dirSizeRead = true;
    m_window->resize(1100, 620);
    m_panel->resize(1100, 620);
    m_window->show();
    showPie(folder);
    QTest::qWait(300);
    QVERIFY(m_panel->grab().save(file));
}

QTEST_MAIN(tst_PiePanel)
#include "tst_piepanel.moc"
