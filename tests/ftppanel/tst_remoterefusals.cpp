// An FTP panel with the built engine against both fixture servers, driven
// by mouse and keys: a plain click on one row of a whole selection, then
// Delete, deletes that file alone; every command the server refuses (a
// read-only folder, a mode-000 folder) shows one red line with the server's
// words, a refused new folder a message too; a session the server drops
// shows one red line before the reconnection; a connect that fails leaves
// the bookmarks' name on the tab.
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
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
const QString kSite = QStringLiteral("Work\\Home");

// What the refused command was, for the table below.
enum class Refused { MkdReadOnly, MkdLocked, Rmd, Dele, Rename };

// How the server drops the browsing session.
enum class Drop {
    NoReply, // closed without a reply to the CWD into a folder
    SessionKilled, // the process serving the session killed by its id
    ServerStopped, // the whole server killed by its id
};

} // namespace

Q_DECLARE_METATYPE(Refused)
Q_DECLARE_METATYPE(Drop)

class tst_RemoteRefusals : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    RecordingPrompts* m_prompts = nullptr;
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;
    std::unique_ptr<QTemporaryDir> m_served;
    std::unique_ptr<FtpServerFixture> m_server;

    QTreeView* tree() const { return m_panel->tvFTP; }
    QTreeView* list() const { return m_panel->lvArray[0]; }
    FtpPanel* form() const { return FtpPanel::Of(*m_panel); }
    RemoteListModel& rows() const { return RemoteList(*m_panel); }
    QString served(const QString& name) const { return m_served->filePath(name); }

    // The log's lines drawn in that colour.
    QStringList logLines(const QColor& colour) const
    {
        QStringList out;
        for (QTextBlock b = m_panel->txtLog->document()->begin(); b.isValid(); b = b.next()) {
            if (!b.text().isEmpty()
                && b.begin().fragment().charFormat().foreground().color() == colour)
                out << b.text();
        }
        return out;
    }

    // Starts the row's server on the served folder, serving as nobody, so
    // that permissions refuse what they would refuse a user.
    // `setUp` sets the server's fault switches.
    bool startServer(const std::function<void(FtpServerFixture&)>& setUp = nullptr)
    {
        QFETCH(FtpServerFixture::Kind, kind);
        if (const QString why = FtpServerFixture::unavailable(kind); !why.isEmpty()) {
            qWarning("%s", qPrintable(why));
            return false;
        }
        m_server = std::make_unique<FtpServerFixture>(kind);
        if (setUp)
            setUp(*m_server);
        m_server->setRoot(m_served->path());
        m_server->addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        if (kind == FtpServerFixture::Pyftpdlib)
            m_server->setServeAsNobody(true);
        return m_server->start();
    }

    // Opens the panel on the site's settings and double-clicks the site.
    void connectPanel(const QString& port)
    {
        SeedEngineSite(kSite, 1, QStringLiteral("anna"), QStringLiteral("secret"));
        RegWriteValue(
            HKEY_CURRENT_USER, EngineSiteKeyPath(kSite), SiteSettingName(SlotPort), port, false);
        m_panel = MakeFtpPanel(m_host, true, QStringLiteral("1"));
        m_host.panels[1] = m_panel.get();
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        QVERIFY(ClickSite(tree(), QStringLiteral("Work"), QStringLiteral("Home")));
        form()->tvFTP_DblClick();
    }

    void openFolder(const QString& key, const QString& shownRow)
    {
        const QModelIndex node = NodeOf(RemoteTree(*m_panel), key);
        QVERIFY2(node.isValid(), qPrintable(key));
        tree()->scrollTo(node);
        QTest::mouseClick(
            tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(node).center());
        QTRY_VERIFY_WITH_TIMEOUT(
            rows().folder().tag() == key && rows().rowNamed(shownRow) >= 0, kWait);
    }

    void clickRow(int r)
    {
        const QModelIndex at = rows().index(r, 0);
        list()->scrollTo(at);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(at).center());
    }

    // Renames a row in place as the user does: F2, the new name, Return.
    void renameRow(const QString& name, const QString& newName)
    {
        clickRow(rows().rowNamed(name));
        QTest::keyClick(list(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(list()->indexWidget(list()->currentIndex()));
        QVERIFY(editor);
        editor->setText(newName);
        QTest::keyPress(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QTest::keyRelease(list(), Qt::Key_Return);
    }

    // F5 lists the folder again; once the list is back, every command queued
    // before it has been answered.
    void listAgain(const QString& shownRow)
    {
        QTest::keyClick(list(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(rows().rowNamed(shownRow) >= 0, kWait);
    }

private slots:
    void initTestCase() { InstallFtpPanelForm(); }
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
        m_host = RecordingPanelHost();
        m_served = std::make_unique<QTemporaryDir>();
        QVERIFY(m_served->isValid());
    }
    void cleanup()
    {
        m_panel.reset();
        m_server.reset();
        Prompts::set(nullptr);
        // Modes the test took away, so that the folder can go.
        for (const char* name : { "ro", "locked" })
            ::chmod(QFile::encodeName(served(QString::fromLatin1(name))).constData(), 0755);
        m_served.reset();
        m_env.reset();
    }

    void plainClickDeletesOnlyThatFile_data()
    {
        QTest::addColumn<FtpServerFixture::Kind>("kind");
        QTest::newRow("pyftpdlib") << FtpServerFixture::Pyftpdlib;
        QTest::newRow("pure-ftpd") << FtpServerFixture::PureFtpd;
    }
    // Ctrl+A, a click on the third row (no movement), Delete: the click
    // made that row the selection, and only its file goes.
    void plainClickDeletesOnlyThatFile()
    {
        const QStringList names { "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt" };
        for (const QString& name : names)
            WriteFile(served(name), name.toLatin1());
        if (!startServer())
            QSKIP("server unavailable");
        connectPanel(QString::number(m_server->port()));
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rows().rowCount(), 5, kWait);
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(SelectedRows(list()).size(), 5);
        const QString clicked = rows().row(2).text;
        clickRow(2);
        QCOMPARE(SelectedRows(list()), QList<int> { 2 });
        QTest::keyClick(list(), Qt::Key_Delete);
        QTRY_VERIFY_WITH_TIMEOUT(rows().rowNamed(clicked) < 0, kWait);
        QVERIFY(!QFile::exists(served(clicked)));
        listAgain(names.first() == clicked ? names.last() : names.first());
        QTRY_COMPARE_WITH_TIMEOUT(rows().rowCount(), 4, kWait);
        for (const QString& name : names)
            QCOMPARE(QFile::exists(served(name)), name != clicked);
        if (m_server->kind() == FtpServerFixture::Pyftpdlib)
            QCOMPARE(m_server->transcript().filter(QRegularExpression(QStringLiteral("^DELE "))),
                QStringList { QStringLiteral("DELE /") + clicked });
    }

    void refusalsAreSeen_data()
    {
        QTest::addColumn<FtpServerFixture::Kind>("kind");
        QTest::addColumn<Refused>("refused");
        QTest::addColumn<QString>("what");
        const struct {
            const char* name;
            Refused refused;
            const char* what;
        } cases[] = {
            { "MKD in a read-only folder", Refused::MkdReadOnly, "make the folder /ro/new" },
            { "MKD in a mode-000 folder", Refused::MkdLocked, "make the folder /locked/new" },
            { "RMD in a read-only folder", Refused::Rmd, "remove the folder /ro/sub" },
            { "DELE in a read-only folder", Refused::Dele, "delete /ro/file.txt" },
            { "RNFR/RNTO in a read-only folder", Refused::Rename,
                "rename /ro/file.txt to /ro/other.txt" },
        };
        for (const auto kind : { FtpServerFixture::Pyftpdlib, FtpServerFixture::PureFtpd }) {
            for (const auto& c : cases) {
                QTest::addRow("%s, %s",
                    kind == FtpServerFixture::Pyftpdlib ? "pyftpdlib" : "pure-ftpd", c.name)
                    << kind << c.refused << QString::fromLatin1(c.what);
            }
        }
    }
    // One red line names what was refused and gives the server's words; the
    // list keeps the row; a refused new folder is answered in a message.
    void refusalsAreSeen()
    {
        QFETCH(Refused, refused);
        QFETCH(QString, what);
        QVERIFY(QDir(m_served->path()).mkpath(QStringLiteral("ro/sub")));
        QVERIFY(QDir(m_served->path()).mkpath(QStringLiteral("locked")));
        WriteFile(served(QStringLiteral("ro/file.txt")), "kept\n");
        QCOMPARE(::chmod(QFile::encodeName(served(QStringLiteral("ro"))).constData(), 0555), 0);
        QCOMPARE(::chmod(QFile::encodeName(served(QStringLiteral("locked"))).constData(), 0), 0);
        if (!startServer())
            QSKIP("server unavailable");
        connectPanel(QString::number(m_server->port()));
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rows().rowNamed(QStringLiteral("ro")) >= 0, kWait);
        QCOMPARE(logLines(Qt::red), QStringList());

        switch (refused) {
        case Refused::MkdReadOnly:
        case Refused::MkdLocked:
            m_prompts->textAnswers << (refused == Refused::MkdLocked ? QStringLiteral("/locked/new")
                                                                     : QStringLiteral("/ro/new"));
            form()->cmdFTP_Click(1); // Mkd
            break;
        case Refused::Rmd:
        case Refused::Dele: {
            openFolder(QStringLiteral("/ro"), QStringLiteral("file.txt"));
            const int r = rows().rowNamed(
                refused == Refused::Rmd ? QStringLiteral("sub") : QStringLiteral("file.txt"));
            clickRow(r);
            QTest::keyClick(list(), Qt::Key_Delete);
            break;
        }
        case Refused::Rename: {
            openFolder(QStringLiteral("/ro"), QStringLiteral("file.txt"));
            renameRow(QStringLiteral("file.txt"), QStringLiteral("other.txt"));
            break;
        }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(Qt::red).isEmpty(), kWait);
        const QString prefix
            = QStringLiteral("w0.the server refused to ") + what + QStringLiteral(": ");
        // The server's own words: its reply line, code and text.
        const QRegularExpression line(QLatin1Char('^') + QRegularExpression::escape(prefix)
            + QStringLiteral("[45]\\d\\d .+"));
        QVERIFY2(line.match(logLines(Qt::red).first()).hasMatch(),
            qPrintable(logLines(Qt::red).first()));
        const QString words = logLines(Qt::red).first().mid(prefix.size());
        QVERIFY2(
            m_panel->txtLog->toPlainText().contains(QLatin1Char('.') + words + QLatin1Char('\n')),
            qPrintable(m_panel->txtLog->toPlainText()));

        if (refused == Refused::MkdReadOnly || refused == Refused::MkdLocked) {
            QTRY_COMPARE(m_prompts->count(QStringLiteral("message")), 1);
            const QString path = refused == Refused::MkdLocked ? QStringLiteral("/locked/new")
                                                               : QStringLiteral("/ro/new");
            QCOMPARE(m_prompts->asked.last().text,
                QStringLiteral("The folder \"") + path
                    + QStringLiteral("\" was not made. The server said: ") + words);
            QCOMPARE(rows().rowNamed(QStringLiteral("new")), -1);
        } else {
            QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
            listAgain(QStringLiteral("file.txt"));
            QVERIFY(rows().rowNamed(QStringLiteral("sub")) >= 0);
            QCOMPARE(rows().rowNamed(QStringLiteral("other.txt")), -1);
        }
        // One line for the one refusal, also once the folder was listed again.
        QCOMPARE(logLines(Qt::red).size(), 1);
        QVERIFY(QFile::exists(served(QStringLiteral("ro/file.txt"))));
        QVERIFY(QFileInfo(served(QStringLiteral("ro/sub"))).isDir());
    }

    void lostConnectionIsOneRedLine_data()
    {
        QTest::addColumn<FtpServerFixture::Kind>("kind");
        QTest::addColumn<Drop>("drop");
        QTest::newRow("pyftpdlib, no reply to CWD") << FtpServerFixture::Pyftpdlib << Drop::NoReply;
        QTest::newRow("pure-ftpd, session killed")
            << FtpServerFixture::PureFtpd << Drop::SessionKilled;
        QTest::newRow("pyftpdlib, server stopped")
            << FtpServerFixture::Pyftpdlib << Drop::ServerStopped;
        QTest::newRow("pure-ftpd, server stopped")
            << FtpServerFixture::PureFtpd << Drop::ServerStopped;
    }
    // The server drops the session while the panel browses: one red line
    // says so, then the panel is connected and lists again; or, the server
    // being gone, the refused reconnection is the only other red line and
    // the panel is disconnected.
    void lostConnectionIsOneRedLine()
    {
        QFETCH(Drop, drop);
        QVERIFY(QDir(m_served->path()).mkpath(QStringLiteral("sub")));
        WriteFile(served(QStringLiteral("top.txt")), "top\n");
        const bool started = startServer([drop](FtpServerFixture& server) {
            if (drop == Drop::NoReply)
                server.setCloseOn(QStringLiteral("CWD"));
        });
        if (!started)
            QSKIP("server unavailable");
        const QString port = QString::number(m_server->port());
        connectPanel(port);
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rows().rowNamed(QStringLiteral("top.txt")) >= 0, kWait);
        QSignalSpy events(&form()->workers(), &SkelvoClient::FtpEvent);
        switch (drop) {
        case Drop::NoReply: {
            const QModelIndex node = NodeOf(RemoteTree(*m_panel), QStringLiteral("/sub"));
            QVERIFY(node.isValid());
            tree()->scrollTo(node);
            QTest::mouseClick(
                tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(node).center());
            break;
        }
        case Drop::SessionKilled:
            QVERIFY(m_server->killSessionProcesses());
            break;
        case Drop::ServerStopped:
            m_server->stop();
            break;
        }
        const QRegularExpression lost(QStringLiteral("^w0\\.Connection lost: 127\\.0\\.0\\.1:")
            + port + QStringLiteral(": the server closed the connection$"));
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(Qt::red).filter(lost).isEmpty(), kWait);
        if (drop == Drop::ServerStopped) {
            QTRY_VERIFY_WITH_TIMEOUT(!form()->workers().Worker(0), kWait);
            QVERIFY(!m_panel->bConnected);
            const QStringList red = logLines(Qt::red);
            QCOMPARE(red.size(), 2);
            QVERIFY2(red.last().startsWith(QStringLiteral("w0.the connection was refused: ")),
                qPrintable(red.last()));
        } else {
            const auto connectedAgain = [&events] {
                return std::any_of(events.cbegin(), events.cend(),
                    [](const QList<QVariant>& e) { return e.at(1).toInt() == FtpEventConnected; });
            };
            QTRY_VERIFY_WITH_TIMEOUT(connectedAgain(), kWait);
            QVERIFY(m_panel->bConnected);
            listAgain(QStringLiteral("top.txt"));
            QCOMPARE(logLines(Qt::red).size(), 1);
        }
        QCOMPARE(logLines(Qt::red).filter(lost).size(), 1);
    }

    // A connect refused (nothing listens) or impossible at once (port 0 in
    // the store, from an older version): the tab names the bookmarks again.
    void failedConnectNamesTheBookmarks_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("nothing listens") << QString::number(FtpServerFixture::unusedPort());
        QTest::newRow("port 0 stored") << QStringLiteral("0");
    }
    void failedConnectNamesTheBookmarks()
    {
        QFETCH(QString, port);
        m_host.calls.clear();
        connectPanel(port);
        QTRY_VERIFY_WITH_TIMEOUT(!form()->workers().Worker(0), kWait);
        const QStringList captions
            = m_host.calls.filter(QRegularExpression(QStringLiteral("^tab caption ")));
        QVERIFY(captions.contains(QStringLiteral("tab caption Home")));
        QCOMPARE(captions.last(), QStringLiteral("tab caption ") + kBookmarksTabCaption);
        QVERIFY(!m_panel->bConnected);
    }

    // Only with FTPPANEL_REFUSAL_SCREENSHOT=<file.png> (for the docs): a
    // refused delete and a refused rename in the log.
    void refusalScreenshot_data()
    {
        QTest::addColumn<FtpServerFixture::Kind>("kind");
        QTest::newRow("pure-ftpd") << FtpServerFixture::PureFtpd;
    }
    void refusalScreenshot()
    {
        const QString shot = qEnvironmentVariable("FTPPANEL_REFUSAL_SCREENSHOT");
        if (shot.isEmpty())
            QSKIP("FTPPANEL_REFUSAL_SCREENSHOT not set");
        QVERIFY(QDir(m_served->path()).mkpath(QStringLiteral("ro")));
        WriteFile(served(QStringLiteral("ro/file.txt")), "kept\n");
        WriteFile(served(QStringLiteral("ro/notes.txt")), "kept too\n");
        QCOMPARE(::chmod(QFile::encodeName(served(QStringLiteral("ro"))).constData(), 0555), 0);
        if (!startServer())
            QSKIP("server unavailable");
        connectPanel(QString::number(m_server->port()));
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->bConnected, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rows().rowNamed(QStringLiteral("ro")) >= 0, kWait);
        m_panel->resize(900, 560);
        m_panel->Form_Resize();
        openFolder(QStringLiteral("/ro"), QStringLiteral("file.txt"));
        clickRow(rows().rowNamed(QStringLiteral("notes.txt")));
        QTest::keyClick(list(), Qt::Key_Delete);
        QTRY_VERIFY_WITH_TIMEOUT(logLines(Qt::red).size() == 1, kWait);
        renameRow(QStringLiteral("file.txt"), QStringLiteral("other.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(logLines(Qt::red).size() == 2, kWait);
        QVERIFY(m_panel->grab().save(shot));
    }
};

QTEST_MAIN(tst_RemoteRefusals)
#include "tst_remoterefusals.moc"
