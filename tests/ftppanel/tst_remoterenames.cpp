// An FTP panel with the built engine against a loopback server: renames on
// the remote list (letter case only, refused, folders with nodes below
// them), drops of local files on the tree, View > Refresh, the header count
// and the tab caption as folders change, and a site made from a pasted
// address with a port.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/FtpPanelHooks.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineSite.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/ftppanel/RemoteViewProbe.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr int kWait = 30000;

} // namespace

class tst_RemoteRenames : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    RecordingPrompts* m_prompts = nullptr;
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;
    QTemporaryDir m_served;

    QTreeView* tree() const { return m_panel->tvFTP; }
    QTreeView* list() const { return m_panel->lvArray[0]; }
    FtpPanel* form() const { return FtpPanel::Of(*m_panel); }
    QStandardItem* bookmarkRoot() const { return Items(tree())->item(0); }
    RemoteListModel& rows() const { return RemoteList(*m_panel); }
    QModelIndex node(const QString& key) const { return NodeOf(RemoteTree(*m_panel), key); }
    // The first remote row of exactly that text; invalid when none.
    QModelIndex row(const QString& text) const
    {
        for (int i = 0; i < rows().rowCount(); ++i)
            if (rows().row(i).text == text)
                return rows().index(i, 0);
        return QModelIndex();
    }
    QString log() const { return m_panel->txtLog->toPlainText(); }

    // The served tree: README, a.txt, docs/sub/deep.txt.
    void serve(FtpServerFixture& server)
    {
        const QDir root(m_served.path());
        QVERIFY(root.mkpath(QStringLiteral("docs/sub")));
        WriteFile(m_served.filePath(QStringLiteral("README")), "read me\n");
        WriteFile(m_served.filePath(QStringLiteral("a.txt")), "a\n");
        WriteFile(m_served.filePath(QStringLiteral("docs/sub/deep.txt")), "deep\n");
        server.setRoot(m_served.path());
        server.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        QVERIFY2(server.start(), qPrintable(server.errorText()));
    }
    void openPanel()
    {
        m_panel = MakeFtpPanel(m_host, true, QStringLiteral("1"));
        m_host.panels[1] = m_panel.get();
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }
    void clickNode(const QModelIndex& node)
    {
        tree()->scrollTo(node);
        QTest::mouseClick(
            tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(node).center());
        QCoreApplication::processEvents();
    }
    // Connects to the site Work\Home and waits for the root's listing.
    void connectToServer(FtpServerFixture& server)
    {
        SeedEngineSite(QStringLiteral("Work\\Home"), server.port(), QStringLiteral("anna"),
            QStringLiteral("secret"));
        openPanel();
        QStandardItem* folder = Child(tree(), bookmarkRoot(), QStringLiteral("Work"));
        QVERIFY(folder);
        QStandardItem* site = Child(tree(), folder, QStringLiteral("Home"));
        QVERIFY(site);
        clickNode(site->index());
        form()->tvFTP_DblClick();
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("a.txt")).isValid(), kWait);
    }
    // Opens a folder by its node and waits until its listing is shown.
    void openFolder(const QString& key, const QString& shownRow)
    {
        const QModelIndex at = node(key);
        QVERIFY2(at.isValid(), qPrintable(key));
        clickNode(at);
        QTRY_VERIFY_WITH_TIMEOUT(
            rows().folder().tag() == (key == "/" ? QString() : key) && row(shownRow).isValid(),
            kWait);
    }
    void rename(const QString& from, const QString& to)
    {
        const QModelIndex r = row(from);
        QVERIFY2(r.isValid(), qPrintable(from));
        list()->clearSelection();
        list()->setCurrentIndex(r);
        QTest::keyClick(list(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(list()->indexWidget(r));
        QVERIFY(editor);
        editor->setText(to);
        QTest::keyPress(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QTest::keyRelease(list(), Qt::Key_Return);
    }
    int replies(const QString& text) const { return int(log().count(text)); }

private slots:
    void initTestCase() { InstallFtpPanelForm(); }
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
        m_host = RecordingPanelHost();
        QVERIFY(m_served.isValid());
    }
    void cleanup()
    {
        m_panel.reset();
        Prompts::set(nullptr);
        m_env.reset();
        QDir(m_served.path()).removeRecursively();
        QDir().mkpath(m_served.path());
    }

    // A rename that changes only the letter case keeps the row; a renamed
    // folder's nodes below it open the folders under their new path.
    void renamesKeepRowsAndNodes()
    {
        FtpServerFixture server;
        serve(server);
        connectToServer(server);

        rename(QStringLiteral("README"), QStringLiteral("readme"));
        QVERIFY(server.waitForTranscriptLine(QStringLiteral("RNTO /readme"), kWait));
        QTRY_VERIFY_WITH_TIMEOUT(replies(QStringLiteral("250 Renaming ok.")) == 1, kWait);
        QVERIFY(QFile::exists(m_served.filePath(QStringLiteral("readme"))));
        QVERIFY(row(QStringLiteral("readme")).isValid());
        QVERIFY(!row(QStringLiteral("README")).isValid());

        // The node of docs/sub exists once docs was opened.
        openFolder(QStringLiteral("/docs"), QStringLiteral("sub"));
        QVERIFY(node(QStringLiteral("/docs/sub")).isValid());
        openFolder(QStringLiteral("/"), QStringLiteral("docs"));
        rename(QStringLiteral("docs"), QStringLiteral("papers"));
        QTRY_VERIFY_WITH_TIMEOUT(replies(QStringLiteral("250 Renaming ok.")) == 2, kWait);
        const QModelIndex papers = node(QStringLiteral("/papers"));
        QVERIFY(papers.isValid());
        QCOMPARE(papers.data().toString(), QStringLiteral("papers"));
        QVERIFY(!node(QStringLiteral("/docs/sub")).isValid());
        QVERIFY(node(QStringLiteral("/papers/sub")).isValid());
        openFolder(QStringLiteral("/papers/sub"), QStringLiteral("deep.txt"));
        QVERIFY(server.transcript().contains(QStringLiteral("CWD /papers/sub")));
        // Every folder change names the tab, going up as well as down.
        QCOMPARE(m_host.last("tab caption "), QStringLiteral("tab caption sub"));
        form()->GoUp();
        QTRY_VERIFY_WITH_TIMEOUT(rows().folder().tag() == QStringLiteral("/papers"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_host.last("tab caption "), QStringLiteral("tab caption papers"), kWait);
    }

    // A refused rename puts the old name back in the list and the tree.
    void refusedRenamesComeBack()
    {
        FtpServerFixture server;
        server.addArguments({ QStringLiteral("--refuse-rnto"), QStringLiteral("553") });
        serve(server);
        connectToServer(server);
        openFolder(QStringLiteral("/docs"), QStringLiteral("sub"));
        openFolder(QStringLiteral("/"), QStringLiteral("docs"));

        rename(QStringLiteral("a.txt"), QStringLiteral("b.txt"));
        QVERIFY(row(QStringLiteral("b.txt")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("a.txt")).isValid(), kWait);
        QVERIFY(!row(QStringLiteral("b.txt")).isValid());

        rename(QStringLiteral("docs"), QStringLiteral("papers"));
        QVERIFY(node(QStringLiteral("/papers/sub")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("docs")).isValid(), kWait);
        QCOMPARE(rows().tag(row(QStringLiteral("docs")).row()), QStringLiteral("/docs"));
        const QModelIndex docs = node(QStringLiteral("/docs"));
        QVERIFY(docs.isValid());
        QCOMPARE(docs.data().toString(), QStringLiteral("docs"));
        QVERIFY(node(QStringLiteral("/docs/sub")).isValid());
        QVERIFY(QFile::exists(m_served.filePath(QStringLiteral("a.txt"))));
    }

    // Local files dropped on a node go into its folder; View > Refresh
    // lists again; the header counts follow Mkd and Delete.
    void treeDropsRefreshAndCounts()
    {
        FtpServerFixture server;
        serve(server);
        connectToServer(server);
        openFolder(QStringLiteral("/docs"), QStringLiteral("sub"));
        openFolder(QStringLiteral("/"), QStringLiteral("docs"));
        QCOMPARE(m_panel->lblHdr[1]->text(), QString::number(rows().rowCount()));

        QTemporaryDir local;
        QVERIFY(QDir(local.path()).mkpath(QStringLiteral("photos")));
        WriteFile(local.filePath(QStringLiteral("photos/p1.jpg")), "jpeg");
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(local.filePath(QStringLiteral("photos"))) });
        const QModelIndex sub = node(QStringLiteral("/docs/sub"));
        QVERIFY(sub.isValid());
        tree()->scrollTo(sub);
        const QPoint at = tree()->visualRect(sub).center();
        int effect = 3;
        form()->tvFTP_OLEDragOver(&data, effect, 1, 0, at, 0);
        effect = 3;
        form()->tvFTP_OLEDragOver(&data, effect, 1, 0, at, 2);
        QCOMPARE(effect, 1);
        form()->tvFTP_OLEDragDrop(&data, effect, 1, 0, at);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(m_served.filePath(QStringLiteral("docs/sub/photos/p1.jpg"))), 60000);

        const auto listings = [&server] {
            return server.transcript().filter(QRegularExpression(QStringLiteral("^LIST"))).size();
        };
        const qsizetype before = listings();
        fPanel::ftpHooks()->refresh(*m_panel);
        QTRY_VERIFY_WITH_TIMEOUT(listings() > before, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("a.txt")).isValid(), kWait);

        m_prompts->textAnswers = { QStringLiteral("/fresh") };
        tree()->setCurrentIndex(node(QStringLiteral("/")));
        form()->cmdFTP_Click(1);
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("fresh")).isValid(), kWait);
        QCOMPARE(m_panel->lblHdr[1]->text(), QString::number(rows().rowCount()));
        list()->clearSelection();
        list()->setCurrentIndex(row(QStringLiteral("a.txt")));
        QTest::keyClick(list(), Qt::Key_Delete);
        QTRY_VERIFY_WITH_TIMEOUT(!row(QStringLiteral("a.txt")).isValid(), kWait);
        QCOMPARE(m_panel->lblHdr[1]->text(), QString::number(rows().rowCount()));
    }

    // Only with FTPPANEL_TRANSFERS_SCREENSHOT=<file.png> (for the docs): a
    // download and an upload running side by side on a slow server.
    void transfersScreenshot()
    {
        const QString shot = qEnvironmentVariable("FTPPANEL_TRANSFERS_SCREENSHOT");
        if (shot.isEmpty())
            QSKIP("FTPPANEL_TRANSFERS_SCREENSHOT not set");
        FtpServerFixture server;
        server.setThrottle(96 * 1024);
        WriteFile(m_served.filePath(QStringLiteral("video.mp4")), QByteArray(3 << 20, 'v'));
        serve(server);
        connectToServer(server);
        m_panel->resize(1000, 640);
        m_panel->Form_Resize();
        const QModelIndex big = row(QStringLiteral("video.mp4"));
        QVERIFY(big.isValid());
        list()->scrollTo(big);
        QTest::mouseDClick(
            list()->viewport(), Qt::LeftButton, {}, list()->visualRect(big).center());
        QTemporaryDir local;
        WriteFile(local.filePath(QStringLiteral("backup.tar")), QByteArray(3 << 20, 'b'));
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(local.filePath(QStringLiteral("backup.tar"))) });
        const QModelIndex docs = node(QStringLiteral("/docs"));
        QVERIFY(docs.isValid());
        const QPoint at = tree()->visualRect(docs).center();
        int effect = 3;
        form()->tvFTP_OLEDragOver(&data, effect, 1, 0, at, 0);
        effect = 3;
        form()->tvFTP_OLEDragOver(&data, effect, 1, 0, at, 2);
        form()->tvFTP_OLEDragDrop(&data, effect, 1, 0, at);
        const auto running = [this] {
            int bars = 0;
            for (int i = 1; i < FtpPanel::kWorkerFrames; ++i)
                if (!form()->lblProgress[size_t(i)]->isHidden()
                    && form()->lblProgress[size_t(i)]->width() > 20)
                    ++bars;
            return bars;
        };
        QTRY_VERIFY_WITH_TIMEOUT(running() >= 2, 60000);
        QTest::qWait(300);
        QVERIFY(m_panel->grab().save(shot));
    }

    // An address with a port pasted as a new site connects to that port.
    void pastedAddressWithPortConnects()
    {
        FtpServerFixture server;
        serve(server);
        SeedEngineSite(QStringLiteral("Work\\Home"), server.port(), QStringLiteral("anna"),
            QStringLiteral("secret"));
        QApplication::clipboard()->setText(
            QStringLiteral("ftp://anna:secret@127.0.0.1:%1/").arg(server.port()));
        openPanel();
        QStandardItem* folder = Child(tree(), bookmarkRoot(), QStringLiteral("Work"));
        QVERIFY(folder);
        tree()->setCurrentIndex(folder->index());
        QTest::mouseClick(
            tree()->viewport(), Qt::RightButton, {}, tree()->visualRect(folder->index()).center());
        QTRY_VERIFY(CurrentItem(tree()) && CurrentItem(tree())->text() == "127.0.0.1");
        const QString key = BookmarkKey(QStringLiteral("Ftp Settings\\Work\\127.0.0.1"));
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, key, QString(), "", false).toString(),
            QStringLiteral("127.0.0.1"));
        QCOMPARE(
            RegReadValue(HKEY_CURRENT_USER, key, QStringLiteral("81PORT"), "", false).toString(),
            QString::number(server.port()));
        form()->tvFTP_DblClick();
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("a.txt")).isValid(), kWait);
    }
};

QTEST_MAIN(tst_RemoteRenames)
#include "tst_remoterenames.moc"
