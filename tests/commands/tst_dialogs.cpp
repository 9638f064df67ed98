// The dialogs of the commands: the file filter, the about screen and the
// update window (against an HTTP server of the test's own on 127.0.0.1).

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/ProgramVersion.h"
#include "commands/fColours.h"
#include "commands/fFilter.h"
#include "commands/fSplash.h"
#include "commands/fwb.h"
#include "commands/mWinDiagColor.h"
#include "panel/PieAppearance.h"
#include "panel/viewers/HtmlBounds.h"
#include "panel/viewers/HtmlDocument.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/timer/CIntervalTimer.h"
#include "tests/support/FileAccesses.h"
#include "tests/support/LayoutBounds.h"
#include "tests/support/LayoutPages.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/StallWatchdog.h"
#include "tests/support/TestEnvironment.h"

// Needed for the outcome column of updateOutcomes, whose values travel in a QVariant.
Q_DECLARE_METATYPE(fwb::Outcome)

namespace {

// The main window's side of the filter dialog: the filter box and one list.
class TestFilterHost : public FilterHost {
public:
    // Stands for the filter text the main window keeps: a new dialog reads it, and each change is
    // written back here.
    QString text;
    QString box;
    PTxShList list;
    int applied = 0; // filters handed to the list
    QString FileFilterText() const override { return text; }
    void SetFileFilterText(const QString& t) override { text = t; }
    void SetFilterBoxText(const QString& t) override { box = t; }
    PTxShList* ActiveList() const override
    {
        // Counts each request for the list, because the dialog asks for it when it applies a
        // filter. The method is const in the interface, hence the cast; the hosts in these tests
        // are not const objects, so writing through it is allowed.
        ++const_cast<TestFilterHost*>(this)->applied;
        return const_cast<PTxShList*>(&list);
    }
};

// The main window's side of the colours dialog: a tree and a path box, no panels.
class TestColoursHost : public ColoursHost {
public:
    // Indexed by ColourSetting. The numbers have red in the lowest byte, so 255 is pure red and
    // 0xF4FFFF has its blue part at F4.
    std::array<qint64, 7> colours { 0, 0xFFFFFF, 0, 0xF4FFFF, 0, 255, 0xFFFFFF };
    QWidget tree;
    QWidget box;
    qint64 Colour(ColourSetting which) const override { return colours[int(which)]; }
    void SetColour(ColourSetting which, qint64 c) override { colours[int(which)] = c; }
    QWidget* FolderTree() const override { return const_cast<QWidget*>(&tree); }
    QWidget* PathBox() const override { return const_cast<QWidget*>(&box); }
    // With no panels and no active panel, the dialog can only act on the tree and the path box.
    QList<fPanel*> Panels() const override { return {}; }
    fPanel* ActivePanel() const override { return nullptr; }
};

// Answers every request by its path: "/updates/<page>" from the table, a
// redirect where the answer starts with "->", 404 for anything else.
class UpdateServer : public QObject {
public:
    // Keyed by the full request path, such as /updates/20507.htm.
    QHash<QString, QByteArray> pages;
    // Filled for each complete request, also for those answered with 404.
    QStringList requested;

    UpdateServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop takes them all.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Port 0 lets the system choose a free port; base() therefore gives a usable address only
    // after this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString base() const
    {
        return QStringLiteral("http://127.0.0.1:%1/updates/").arg(m_server.serverPort());
    }

private:
    void answer(QTcpSocket* s)
    {
        // A request may arrive in pieces. They are collected per socket until the blank line that
        // ends the headers is there.
        m_buffer[s] += s->readAll();
        if (!m_buffer[s].contains("\r\n\r\n"))
            return;
        // A first line such as GET /updates/20507.htm HTTP/1.1 is split at its blanks, and the
        // second part is the path. For a malformed line value() gives an empty path, which ends in
        // a 404.
        const QList<QByteArray> line = m_buffer[s].left(m_buffer[s].indexOf("\r\n")).split(' ');
        // The socket's entry goes as soon as it is used, since a later socket could get the same
        // address and would inherit the old bytes.
        m_buffer.remove(s);
        const QString path = line.value(1);
        requested << path;
        QByteArray reply;
        const QByteArray page = pages.value(path);
        if (page.startsWith("->")) {
            // The entry ->/updates/error.htm sends the client on to /updates/error.htm. The blank
            // line that ends the headers is still missing here and is added below.
            reply = "HTTP/1.1 302 Found\r\nLocation: " + page.mid(2) + "\r\nContent-Length: 0\r\n";
        } else if (pages.contains(path)) {
            // The length is counted in bytes, so the client can tell a complete page from one that
            // was cut short.
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                + QByteArray::number(page.size()) + "\r\n\r\n" + page;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: "
                    "9\r\n\r\nnot found";
        }
        // The redirect is the one reply without an end to its headers yet; the other two already
        // contain it along with their body.
        if (!reply.contains("\r\n\r\n"))
            reply += "\r\n";
        s->write(reply);
        // Qt closes the connection only after the pending bytes have been written, so the reply is
        // not cut off.
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffer;
};

} // namespace

class tst_dialogs : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Borrowed: Prompts owns the object once initTestCase has handed it over. The tests queue
    // answers through this pointer and read back what was asked.
    RecordingPrompts* m_prompts = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        auto prompts = std::make_unique<RecordingPrompts>();
        // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    void filterJoinsCheckedGroupsInIndexOrder()
    {
        TestFilterHost host;
        auto* dialog = new fFilter(&host, nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("File Filter"));
        // Box 22 is clicked before box 0, yet the expected text begins with the patterns of box 0:
        // the order of the boxes counts, not that of the clicks.
        dialog->chkF[22]->click();
        dialog->chkF[0]->click();
        QCOMPARE(host.text, QStringLiteral("*.txt;*.mid;*.psd"));
        QCOMPARE(dialog->txtF->text(), host.text);
        QCOMPARE(host.box, host.text);
        // By now the same text must stand in four places: the host's setting, the dialog's field,
        // the filter box and the list.
        QCOMPARE(host.list.FileFilter(), host.text);
        // Unchecking the last ones empties the filter.
        dialog->chkF[0]->click();
        dialog->chkF[22]->click();
        QCOMPARE(host.text, QString());
        QCOMPARE(host.list.FileFilter(), QString());
        delete dialog;
    }

    void filterGroupsHaveRoomForTheirCaptions()
    {
        TestFilterHost host;
        auto* filter = new fFilter(&host, nullptr);
        for (int i = 0; i < kFilterGroups; ++i) {
            QCheckBox* box = filter->chkF[i];
            // A box narrower than its size hint would cut off its caption.
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
            QVERIFY(filter->rect().contains(box->geometry()));
            // The boxes stand in columns of seven, so box i + 7 is the right-hand neighbour of box
            // i. The last column has no neighbour, which the index check allows for.
            if (i + 7 < kFilterGroups)
                QVERIFY2(box->geometry().right() < filter->chkF[i + 7]->geometry().left(),
                    qPrintable(box->text()));
        }
        delete filter;
    }

    void allBoxAppliesOnce()
    {
        TestFilterHost host;
        auto* dialog = new fFilter(&host, nullptr);
        // Box 8 belongs to the column of the second All box and is checked by hand first, so that
        // the column is already partly checked.
        dialog->chkF[8]->click();
        // The click on box 8 has already applied a filter; without the reset it would be counted
        // below.
        host.applied = 0;
        dialog->chkAll[1]->click();
        // Checking a whole column must hand over one finished filter and not one for each box that
        // changes.
        QCOMPARE(host.applied, 1);
        QCOMPARE(host.text,
            QStringLiteral("*.exe;*.com;*.bat;*.sys;*.ini;*.inf;*.reg;*.drv;*.ocx;*.dll"));
        // Unchecked, the whole column goes, also the box checked by hand.
        dialog->chkAll[1]->click();
        QVERIFY(!dialog->chkF[8]->isChecked());
        QCOMPARE(host.text, QString());
        delete dialog;
    }

    void typedFilterWaitsTwoSeconds()
    {
        TestFilterHost host;
        host.text = QStringLiteral("old");
        auto* dialog = new fFilter(&host, nullptr);
        QCOMPARE(dialog->txtF->text(), QStringLiteral("old"));
        // The timer already has its two seconds before the first key is typed.
        QCOMPARE(dialog->tmrF->Interval(), 2000);
        // The keys land behind the text taken from the host, so old becomes older.
        QTest::keyClicks(dialog->txtF, QStringLiteral("er"));
        QCOMPARE(host.box, QStringLiteral("older")); // the filter box follows at once
        QCOMPARE(host.list.FileFilter(), QString()); // the list only after the wait
        // Text without wildcards reaches the list with an asterisk on both sides. The long limit
        // only leaves room for slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(host.list.FileFilter(), QStringLiteral("*older*"), 15000);
        // Interval 0 stops the timer, so the same filter is not applied again every two seconds.
        QCOMPARE(dialog->tmrF->Interval(), 0);
        // Enter closes the dialog.
        QPointer<fFilter> guard(dialog);
        QTest::keyClick(dialog, Qt::Key_Return);
        // Closing only schedules the deletion. No event loop runs at this point, so the deferred
        // deletes have to be sent by hand before the guard can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
    }

    void editedCaptionIsStored()
    {
        TestFilterHost host;
        auto* dialog = new fFilter(&host, nullptr);
        dialog->chkF[3]->click();
        // Queued before the click, because the prompt takes its answer from here while the click
        // is still being handled.
        m_prompts->textAnswers = { QStringLiteral("*.csv;*.ods") };
        QTest::mouseClick(dialog->chkF[3], Qt::RightButton);
        QCOMPARE(m_prompts->asked.last().title, QStringLiteral("Edit Filter"));
        QCOMPARE(m_prompts->asked.last().text, QStringLiteral("Enter the desired Filter String"));
        QCOMPARE(dialog->chkF[3]->text(), QStringLiteral("*.csv;*.ods"));
        QCOMPARE(
            ReadSettingText(QStringLiteral("chkF3"), QString()), QStringLiteral("*.csv;*.ods"));
        // The host still has the pattern of the old caption; the edit changes only the caption and
        // its stored setting.
        QCOMPARE(host.text, QStringLiteral("*.xls")); // not rebuilt until the next click
        m_prompts->textAnswers = { QString() }; // an empty answer changes nothing
        QTest::mouseClick(dialog->chkF[3], Qt::RightButton);
        QCOMPARE(dialog->chkF[3]->text(), QStringLiteral("*.csv;*.ods"));
        delete dialog;

        // A new dialog must take the edited caption from the settings, while group 4, which was
        // not edited, still shows its built-in one.
        dialog = new fFilter(&host, nullptr);
        QCOMPARE(dialog->chkF[3]->text(), QStringLiteral("*.csv;*.ods"));
        QCOMPARE(dialog->chkF[4]->text(), QStringLiteral("*.nfo;*.me"));
        delete dialog;
    }

    void versionTexts_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("page");
        // Minor and revision are padded to two digits and the major number is not. Without the
        // dots, 7.03.05 gives the page 70305.htm.
        QTest::newRow("7.3.5") << 7 << 3 << 5 << "7.03.05"
                               << "70305.htm";
        QTest::newRow("10.12.3") << 10 << 12 << 3 << "10.12.03"
                                 << "101203.htm";
        QTest::newRow("2.5.7") << 2 << 5 << 7 << "2.05.07"
                               << "20507.htm";
        // Two digits are the least and not the most: 345 keeps all three, which gives 102345.htm.
        QTest::newRow("long revision") << 1 << 2 << 345 << "1.02.345"
                                       << "102345.htm";
    }
    void versionTexts()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, text);
        QFETCH(QString, page);
        const ProgramVersion v { major, minor, revision };
        QCOMPARE(VersionText(v), text);
        QCOMPARE(UpdatePageUrl(QStringLiteral("http://h/updates/"), VersionDigits(v)).toString(),
            QStringLiteral("http://h/updates/") + page);
        // The about screen must show the same text as VersionText, here in its third label.
        auto* about = new fSplash(nullptr, v, SystemFacts {});
        QCOMPARE(about->lblAbout[2]->text(), text);
        delete about;
    }

    void bannerCycles()
    {
        const SystemFacts linux { false, false, false, 6.4f, QStringLiteral("6.4.2") };
        QCOMPARE(BannerLine(0, QString(), linux), QString());
        // With neither Windows flag set, step 0 has nothing of its own to say and leaves the
        // present line standing.
        QCOMPARE(BannerLine(0, QStringLiteral("kept"), linux), QStringLiteral("kept"));
        QCOMPARE(BannerLine(0, QString(), SystemFacts { false, true, false, 6.4f, QString() }),
            QStringLiteral("Operating system is WinNT+"));
        // When both flags are set, the Win95+ line wins over the WinNT+ line.
        QCOMPARE(BannerLine(0, QString(), SystemFacts { true, true, false, 6.4f, QString() }),
            QStringLiteral("Operating system is Win95+"));

        auto* about = new fSplash(nullptr, { 1, 0, 0 }, linux);
        QCOMPARE(about->tmrBanner->Interval(), 500);
        QCOMPARE(about->lblAbout[3]->text(), QString());
        QStringList seen;
        for (int tick = 0; tick < 6; ++tick) {
            // The timer's handler is called directly, so the test runs through the steps without
            // waiting for real ticks.
            about->tmrBanner_Timer();
            seen << about->lblAbout[3]->text();
        }
        // The six ticks are one full cycle. The first leaves the label empty, the next three each
        // bring a new line, and the last two keep the Qt version.
        QCOMPARE(seen,
            QStringList({ "", "Is OSR2+: False",
                QStringLiteral("Requires Qt version %1.%2+")
                    .arg(QT_VERSION_MAJOR)
                    .arg(QT_VERSION_MINOR),
                "You have Qt version 6.4.2", "You have Qt version 6.4.2",
                "You have Qt version 6.4.2" }));
        // One cycle at 500 ms, every later one at 2,000 ms from step 0.
        QCOMPARE(about->tmrBanner->Interval(), 2000);
        QCOMPARE(about->bannerStep(), 0);
        // This is step 0 of the second cycle. Because step 0 keeps the present text on this
        // system, the Qt version stays instead of an empty line.
        about->tmrBanner_Timer();
        QCOMPARE(about->lblAbout[3]->text(), QStringLiteral("You have Qt version 6.4.2"));
        QCOMPARE(about->bannerStep(), 1);
        delete about;
    }

    void aboutClosesOnARealKeyRelease()
    {
        QPointer<fSplash> about = new fSplash(nullptr, { 1, 0, 0 }, SystemFacts {});
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // The last argument marks the event as an automatic repeat, as a key that is held down
        // sends them. Such a release must not close the window.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(about, &repeat);
        QVERIFY(about->isVisible());
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(about, &release);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!about);

        about = new fSplash(nullptr, { 1, 0, 0 }, SystemFacts {});
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // The click lands on a label and not on the window itself, and must close the window all
        // the same.
        QTest::mouseClick(about->lblAbout[1], Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!about);
    }

    // An empty page means that the server has no entry for the version and answers 404. Each row
    // is run twice by updateOutcomes, as a manual and as an automatic check.
    void updateOutcomes_data()
    {
        QTest::addColumn<QByteArray>("page"); // what the server answers for the version's page
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<fwb::Outcome>("outcome");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shows");
        QTest::newRow("updates") << QByteArray(
            "<html><head><title>Corvane Updates 2.1</title></head>"
            "<body><p>Version 2.1 is out.</p></body></html>")
                                 << true << fwb::Outcome::UpdatesReady
                                 << "Corvane Updates Are Ready To Download"
                                 << "Version 2.1 is out.";
        QTest::newRow("no page") << QByteArray() << true << fwb::Outcome::NoUpdates
                                 << "Corvane Updater"
                                 << "No Updates Are Available.";
        // The redirect ends at a page that is delivered with status 200, so a successful transfer
        // alone must not count as updates.
        QTest::newRow("error page") << QByteArray("->/updates/error.htm") << true
                                    << fwb::Outcome::NoUpdates << "Corvane Updater"
                                    << "No Updates Are Available.";
        // A page that came whole, but larger than an update page can be.
        QTest::newRow("too large")
            << "<html><body>" + QByteArray(1024 * 1024, 'x') + "</body></html>" << true
            << fwb::Outcome::TooLarge << "Corvane Updater"
            << "The update page is too large to show.";
        QTest::newRow("offline") << QByteArray() << false << fwb::Outcome::Offline
                                 << "Corvane Updater"
                                 << "Hmmmmmm... my best guess is....You are not connected to the "
                                    "internet or a firewall has blocked port 80.";
    }
    void updateOutcomes()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, serverUp);
        QFETCH(fwb::Outcome, outcome);
        QFETCH(QString, caption);
        QFETCH(QString, shows);
        UpdateServer server;
        QVERIFY(server.listen());
        if (!page.isEmpty())
            server.pages.insert(QStringLiteral("/updates/20507.htm"), page);
        // Present in every row, so that the redirect has a real page to arrive at.
        server.pages.insert(QStringLiteral("/updates/error.htm"), "<html>error</html>");
        QString base = server.base();
        if (!serverUp) {
            // A port that was just free: nothing answers there.
            QTcpServer probe;
            // The probe only finds out a free port. It closes at the end of this block, before the
            // window connects, and the connection is then refused.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1/updates/").arg(probe.serverPort());
        }

        // The same answer is tried in both modes, as they differ in what stays on the screen.
        for (bool automatic : { false, true }) {
            QPointer<fwb> window
                = new fwb(UpdatePageUrl(base, QStringLiteral("20507")), automatic, nullptr);
            // The spy keeps its count after the window is gone, so it can still be read once the
            // guard is null.
            QSignalSpy unloaded(window.data(), &fwb::unloaded);
            window->show();
            QCOMPARE(window->windowTitle(),
                automatic ? QStringLiteral("Auto checking for updates")
                          : QStringLiteral("Corvane Updater"));
            // An automatic window may close and delete itself during the wait, so the pointer has
            // to be tested before the outcome is read.
            QTRY_VERIFY_WITH_TIMEOUT(!window || window->outcome() != fwb::Outcome::Waiting, 30000);
            // An automatic check stays open only when there are updates; with any other outcome it
            // goes without bothering the user.
            const bool closes = automatic && outcome != fwb::Outcome::UpdatesReady;
            if (closes) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QVERIFY(!window);
                // The signal must come exactly once, also when the window closes by itself.
                QCOMPARE(unloaded.count(), 1);
                continue;
            }
            QCOMPARE(window->outcome(), outcome);
            // The captions in the table are those of the manual check, so the automatic window
            // that stays open is not held to them.
            if (!automatic)
                QCOMPARE(window->windowTitle(), caption);
            QVERIFY2(window->objwb->toPlainText().contains(shows),
                qPrintable(window->objwb->toPlainText()));
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!window);
            QCOMPARE(unloaded.count(), 1);
        }
        // Without this check, a window that asked for a wrong page would pass the rows that expect
        // no updates, because it would get a 404 too.
        if (serverUp)
            QVERIFY(server.requested.contains(QStringLiteral("/updates/20507.htm")));
    }

    // A server that sends its page one byte a second: the check still ends
    // at its deadline, though every byte restarts the transfer's time-out.
    void updateCheckHasOneDeadline()
    {
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
        QTimer drip;
        // A QPointer turns null when its socket is deleted, so the timer below skips sockets that
        // are gone.
        QList<QPointer<QTcpSocket>> clients;
        QObject scope; // the connections end before the locals they use
        connect(&slow, &QTcpServer::newConnection, &scope, [&] {
            while (QTcpSocket* s = slow.nextPendingConnection()) {
                clients << s;
                // At one byte a second the promised 100,000 bytes would take more than a day, so
                // the transfer cannot finish within the test.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                         "100000\r\n\r\n");
            }
        });
        connect(&drip, &QTimer::timeout, &scope, [&] {
            for (const QPointer<QTcpSocket>& s : clients) {
                if (s)
                    s->write("x");
            }
        });
        drip.start(1000);
        const QUrl url(
            QStringLiteral("http://127.0.0.1:%1/updates/20507.htm").arg(slow.serverPort()));
        // The last argument is the deadline in milliseconds. Bytes arrive every 1,000 ms, so the
        // connection is still active when the 3,000 ms are over.
        QPointer<fwb> window = new fwb(url, false, nullptr, 3000);
        window->show();
        // A manual window does not close by itself, so the pointer can be used here without a null
        // check.
        QTRY_VERIFY_WITH_TIMEOUT(window->outcome() != fwb::Outcome::Waiting, 30000);
        // A page that was only partly received counts as offline; the piece that came is not shown
        // as a result.
        QCOMPARE(window->outcome(), fwb::Outcome::Offline);
        // Shows that the window did connect, so the outcome came from the deadline and not from a
        // refused connection.
        QVERIFY(!clients.isEmpty());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What a page from the network names on this machine is never read:
    // every picture is the placeholder, so that Qt never goes and loads the
    // path itself, and its nesting reaches Qt bounded.
    void updatePageGetsNoLocalFile()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Held open for writing with bytes in it, so that an open of it
        // returns at once and a read finds something but never an end.
        const int writer
            = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(writer >= 0);
        // A Linux pipe holds 64 KiB by default. 60,000 bytes fit in, so the write, which does not
        // block, takes them all at once.
        const QByteArray junk(60000, 'j');
        QCOMPARE(::write(writer, junk.constData(), size_t(junk.size())), ssize_t(junk.size()));
        const QString own = dir.filePath(QStringLiteral("own.png"));
        // A valid picture that would load without trouble, and whose red pixels would show up as
        // different from the placeholder.
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(own));
        // The watch begins after the test has made both files itself and before the window exists,
        // so the opens counted come from showing the page.
        FileAccesses files;
        QVERIFY(files.watch(fifo));
        QVERIFY(files.watch(own));
        // Each file is named once as a file address and once as a bare path, as both forms could
        // lead to a local read. /dev/zero has no end, so reading it whole would not finish.
        const QStringList named { QStringLiteral("file:///dev/zero"), QStringLiteral("/dev/zero"),
            QStringLiteral("file://") + fifo, fifo, QStringLiteral("file://") + own, own };
        QByteArray page = "<html><head><title>Corvane Updates</title>"
                          "<link rel=stylesheet href=\"file:///dev/zero\"></head><body>";
        for (const QString& name : named)
            page += "<img src=\"" + QFile::encodeName(name) + "\">";
        // The 40 tables are left open, so each lies inside the one before, and the text news
        // stands at the innermost level.
        for (int i = 0; i < 40; ++i)
            page += "<table><tr><td>";
        page += "news</body></html>";
        UpdateServer server;
        QVERIFY(server.listen());
        server.pages.insert(QStringLiteral("/updates/20507.htm"), page);
        const StallWatchdog hangGuard(60000); // a read of the pipe would wait for good
        QPointer<fwb> window
            = new fwb(UpdatePageUrl(server.base(), QStringLiteral("20507")), false, nullptr);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window->outcome() != fwb::Outcome::Waiting, 30000);
        QCOMPARE(window->outcome(), fwb::Outcome::UpdatesReady);
        // Drawing the window forces the layout and with it the requests for the pictures; without
        // it the checks below could pass before anything was asked for.
        window->objwb->grab();
        // Bounding the nesting must not lose the text inside the tables.
        QVERIFY(window->objwb->toPlainText().contains(QStringLiteral("news")));
        QTextDocument* doc = window->objwb->document();
        for (const QString& name : named) {
            // The document is asked under the very names the page used. The answer has to be a
            // finished image, equal to the placeholder.
            const QVariant r = doc->resource(QTextDocument::ImageResource, QUrl(name));
            QVERIFY2(r.userType() == QMetaType::QImage, qPrintable(name));
            QVERIFY2(r.value<QImage>() == PicturePlaceholder(), qPrintable(name));
        }
        // The counts are read last, so that they also cover the drawing and the resource requests
        // above.
        QCOMPARE(files.opens(fifo), 0);
        QCOMPARE(files.opens(own), 0);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::close(writer);
    }

    // Pages from the update server that held the window for good reach their
    // outcome, are shown within the layout's bounds, whole or cut with the
    // line that says so, and their layout ends.
    void updatePagesWithinBounds_data()
    {
        using namespace LayoutPages;
        QTest::addColumn<QByteArray>("page");
        // Tells whether the page is too much for the layout's bounds: true expects it cut, with
        // the line that says so, and false expects it whole.
        QTest::addColumn<bool>("cut");
        QTest::newRow("a word of 600 KiB") << longWord(600 * 1024) << false;
        QTest::newRow("30 rows spanning 300") << spanningRows(30, 300) << false;
        QTest::newRow("30,000 rows") << manyRows(30000) << true;
        QTest::newRow("60,000 nested tables") << nestedTables(60000) << true;
        QTest::newRow("a picture 8,389,000 high") << pictures(1, "10", "8389000") << false;
        QTest::newRow("2,000 style rules over 30,000 elements") << manyRules(2000, 30000) << true;
    }
    void updatePagesWithinBounds()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, cut);
        UpdateServer server;
        QVERIFY(server.listen());
        server.pages.insert(QStringLiteral("/updates/20507.htm"), page);
        // A layout that does not end would block the event loop, and the time-out of the wait
        // below could then not fire. The watchdog does not depend on that loop.
        const StallWatchdog hangGuard(120000);
        QPointer<fwb> window
            = new fwb(UpdatePageUrl(server.base(), QStringLiteral("20507")), false, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!window || window->outcome() != fwb::Outcome::Waiting, 60000);
        QVERIFY(window);
        // A page that was cut has the same outcome as one shown whole; only the document tells
        // them apart.
        QCOMPARE(window->outcome(), fwb::Outcome::PageShown);
        // Lays out and draws the page although the window was not shown, so that the check below
        // looks at a finished layout.
        window->objwb->grab();
        // An empty string means that no fault was found; otherwise the text becomes the failure
        // message.
        const QString fault = ShownPageFault(window->objwb->document(), cut);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void updateBaseIsASetting()
    {
        // A value set on the machine that runs the test would win over the built-in address
        // checked next.
        qunsetenv("CORVANE_UPDATE_BASE");
        QCOMPARE(UpdatePageBase(), QStringLiteral("https://www.bellwick.example/updates/"));
        // The three sources are added from the weakest to the strongest: built-in address, stored
        // setting, environment variable. The setting is still stored when the variable is set, so
        // the last check shows which one wins.
        WriteSettingText(QStringLiteral("UpdatePageBase"), QStringLiteral("http://127.0.0.1:1/u/"));
        QCOMPARE(UpdatePageBase(), QStringLiteral("http://127.0.0.1:1/u/"));
        qputenv("CORVANE_UPDATE_BASE", "http://127.0.0.1:9/updates/");
        QCOMPARE(UpdatePageBase(), QStringLiteral("http://127.0.0.1:9/updates/"));
    }

    // The selector decides where a colour shows while the user is still choosing: on the text, on
    // the background, on all characters, on a pie colour or nowhere.
    void colourPreviews_data()
    {
        QTest::addColumn<int>("selector");
        QTest::addColumn<QString>("expect");
        QTest::newRow("1: text colour") << 1 << "fore";
        QTest::newRow("2: background") << 2 << "back";
        QTest::newRow("5: whole text, modified flag kept") << 5 << "text";
        QTest::newRow("13: pie colour 3") << 13 << "pie";
        QTest::newRow("7: nothing") << 7 << "none";
    }
    void colourPreviews()
    {
        QFETCH(int, selector);
        QFETCH(QString, expect);
        QTextEdit viewer;
        viewer.setPlainText(QStringLiteral("some text"));
        // Set beforehand, because recolouring the text must not change whether the document counts
        // as modified.
        viewer.document()->setModified(true);
        const QColor base = viewer.palette().color(QPalette::Base);
        const QColor text = viewer.palette().color(QPalette::Text);
        gPieColours = kPieDefaultColours;
        const QColor seen(10, 200, 30);
        // Two colours are tried in the dialog, then an invalid one stands for Cancel. The last
        // colour tried is the one looked for below.
        m_prompts->colourAnswers = { { { QColor(1, 2, 3), seen }, QColor() } };
        // Cancel gives -1, but the preview stays on the viewer; putting the old colour back is
        // left to the caller. The starting colour 0x0000FF has red in its low byte, so the dialog
        // is offered pure red.
        QCOMPARE(ShowColorDialog(0x0000FF, &viewer, quint8(selector), nullptr, {}), -1);
        QCOMPARE(m_prompts->lastColourOffered, QColor(255, 0, 0));
        QCOMPARE(m_prompts->lastCustomColours.size(), 16);
        QCOMPARE(m_prompts->lastCustomColours.at(15), QColor(0xF0, 0xF0, 0xF0));
        // The format read at a cursor is that of the character before it, so position 2 looks at a
        // letter inside the text.
        QTextCursor c(viewer.document());
        c.setPosition(2);
        // Each target is checked in every row, so a preview that also reached a wrong place would
        // be noticed.
        QCOMPARE(viewer.palette().color(QPalette::Base), expect == "back" ? seen : base);
        QCOMPARE(viewer.palette().color(QPalette::Text), expect == "fore" ? seen : text);
        QCOMPARE(c.charFormat().foreground().color() == seen, expect == "text");
        QVERIFY(viewer.document()->isModified());
        // Selectors for the pie are the colour's number plus 10, so 13 may change colour 3 only
        // and the other ten must keep their defaults.
        for (int n = 1; n <= 11; ++n)
            QCOMPARE(gPieColours[n],
                n == 3 && expect == "pie" ? QColorToOleColor(seen) : kPieDefaultColours[n]);
    }

    void colourDialogAnswer()
    {
        m_prompts->colourAnswers = { { {}, QColor(0x11, 0x22, 0x33) } };
        // The chosen red 11, green 22 and blue 33 come back as 0x332211, with red in the lowest
        // byte.
        QCOMPARE(ShowColorDialog(0, nullptr, 7, nullptr, {}), qint32(0x332211));
        m_prompts->colourAnswers.clear();
        // With no answer queued, the dialog counts as cancelled.
        QCOMPARE(ShowColorDialog(0, nullptr, 7, nullptr, {}), -1);
    }

    // A point in the dialog's drawing gives the number of the colour area it hits, or -1 for none.
    // Areas 11 to 21 are the pie colours 1 to 11.
    void coloursHitTest_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("area");
        QTest::newRow("tree") << 500 << 2500 << 2;
        QTest::newRow("text viewer") << 4000 << 400 << 3;
        // At this height the viewer and the read-only text overlap, so the viewer has to be tested
        // first.
        QTest::newRow("shared band counts for the viewer") << 4000 << 850 << 3;
        QTest::newRow("read only text") << 4000 << 1000 << 5;
        QTest::newRow("file panel") << 2000 << 2500 << 4;
        // The right edge does not belong to the area; a point exactly on it hits nothing.
        QTest::newRow("tree edge is outside") << 975 << 2500 << -1;
        QTest::newRow("pie background") << 500 << 400 << 11;
        QTest::newRow("pie files") << 500 << 1400 << 15;
        QTest::newRow("pie slack") << 2000 << 100 << 16;
        QTest::newRow("pie text") << 2000 << 1400 << 21;
        // The rows of the legend do not touch: 360 lies above the row that 400 hits, and belongs
        // to none.
        QTest::newRow("between rows' edges") << 500 << 360 << -1;
        QTest::newRow("beyond the drawing") << 4800 << 100 << -1;
        QTest::newRow("frame below") << 2000 << 3600 << -1;
    }
    void coloursHitTest()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, area);
        QCOMPARE(ColoursHitTest(x, y), area);
    }

    void coloursDialogPieSettings()
    {
        // The chart has not read its settings in this run: the dialog shows
        // the stored values, not the built-in ones.
        gPieGradients = kPieDefaultGradients;
        // These globals are shared by the whole test program, so they are set to known values that
        // differ from the stored ones written below.
        gPieDecline = kPieDefaultDecline;
        gPieLineStyle = 0;
        gPieColours = kPieDefaultColours;
        WriteSettingText(QStringLiteral("PieGradients"), QStringLiteral("10"));
        WriteSettingText(QStringLiteral("PieDecline"), QStringLiteral("0.05"));
        WriteSettingText(QStringLiteral("PieLineStyle"), QStringLiteral("3"));
        WriteSettingText(QStringLiteral("PieColours2"), QStringLiteral("255"));
        TestColoursHost host;
        auto* dialog = new fColours(&host, nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Colour and Appearance"));
        QCOMPARE(dialog->cboGr[0]->currentText(), QStringLiteral("10"));
        // The list counts in thousandths, so the stored 0.05 appears as 50.
        QCOMPARE(dialog->cboGr[1]->currentText(), QStringLiteral("50"));
        QCOMPARE(dialog->ListLineStyle->currentItem()->text(), QStringLiteral("DashDott"));
        // A pie colour pick starts from the stored colour.
        m_prompts->colourAnswers = { { {}, QColor() } };
        // This point lies on the second row of the legend. The stored text 255 is red, while a
        // dialog that skipped the settings would offer the built-in colour.
        dialog->Form_MouseUp(Qt::LeftButton, 500, 640);
        QCOMPARE(m_prompts->lastColourOffered, QColor(255, 0, 0));
        // A style chosen with the keyboard is stored as a click is.
        dialog->show();
        dialog->ListLineStyle->setFocus();
        // Starts from the stored row 3, so one step down gives 4, which must reach both the
        // settings and the global used for drawing.
        QTest::keyClick(dialog->ListLineStyle, Qt::Key_Down);
        QCOMPARE(dialog->ListLineStyle->currentRow(), 4);
        QCOMPARE(ReadSettingText(QStringLiteral("PieLineStyle"), QString()), QStringLiteral("4"));
        QCOMPARE(gPieLineStyle, 4);
        // Every caption of the frame has its whole text's room, and none overlaps another.
        for (QWidget* w :
            { static_cast<QWidget*>(dialog->lbl[1]), static_cast<QWidget*>(dialog->lbl[0]),
                static_cast<QWidget*>(dialog->ListLineStyle) })
            QVERIFY2(dialog->fra1->rect().contains(w->geometry()), qPrintable(w->objectName()));
        for (QLabel* l : dialog->lbl)
            QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
        QVERIFY(dialog->lbl[1]->geometry().right() < dialog->lbl[0]->geometry().left());
        QVERIFY(dialog->lbl[0]->geometry().right() < dialog->ListLineStyle->geometry().left());
        delete dialog;

        dialog = new fColours(&host, nullptr);
        // Index 0 is the first thousandth, 0.001, and index 199 is 200 thousandths, 0.2. The
        // handler is called by hand after each change, so the check does not depend on which
        // signal the list sends.
        dialog->cboGr[1]->setCurrentIndex(0);
        dialog->cboGr_Click(1);
        QCOMPARE(ReadSettingText(QStringLiteral("PieDecline"), QString()), QStringLiteral("0.001"));
        dialog->cboGr[1]->setCurrentIndex(199);
        dialog->cboGr_Click(1);
        QCOMPARE(ReadSettingText(QStringLiteral("PieDecline"), QString()), QStringLiteral("0.2"));
        QCOMPARE(gPieDecline, 0.2f);
        // The list starts at 1, so index 24 means 25 gradients.
        dialog->cboGr[0]->setCurrentIndex(24);
        dialog->cboGr_Click(0);
        QCOMPARE(gPieGradients, 25);
        QCOMPARE(ReadSettingText(QStringLiteral("PieGradients"), QString()), QStringLiteral("25"));
        dialog->ListLineStyle->setCurrentRow(5);
        dialog->ListLineStyle_Click();
        QCOMPARE(ReadSettingText(QStringLiteral("PieLineStyle"), QString()), QStringLiteral("5"));
        delete dialog;

        // A freshly built dialog must show what the previous one stored: 25 gradients, 0.2 as 200,
        // and line style 5.
        dialog = new fColours(&host, nullptr);
        QCOMPARE(dialog->cboGr[0]->currentText(), QStringLiteral("25"));
        QCOMPARE(dialog->cboGr[1]->currentText(), QStringLiteral("200"));
        QCOMPARE(dialog->ListLineStyle->currentRow(), 5);
        delete dialog;
    }

    void coloursDialogPicksAndCancels()
    {
        TestColoursHost host;
        auto* dialog = new fColours(&host, nullptr);
        // Cancel: nothing stored, the tree keeps the colour that counts.
        m_prompts->colourAnswers = { { { QColor(9, 9, 9) }, QColor() } };
        // On the tree the right button picks the background colour and the left one the text
        // colour.
        dialog->Form_MouseUp(Qt::RightButton, 500, 2500);
        // The default is an invalid QVariant, so an invalid result means that no value has been
        // stored.
        QVERIFY(!RegReadValue(
            HKEY_CURRENT_USER, kCorvaneSettingsKey, QStringLiteral("mnuCCCSHTb"), QVariant(), true)
                     .isValid());
        // The tried colour must be gone and the host's white back, because the colour dialog
        // itself leaves its last preview in place.
        QCOMPARE(host.tree.palette().color(QPalette::Base), QColor(255, 255, 255));
        QVERIFY(dialog->isEnabled());
        // A chosen colour is kept, stored and put on the tree and the path box.
        m_prompts->colourAnswers = { { {}, QColor(0x10, 0x20, 0x30) } };
        dialog->Form_MouseUp(Qt::RightButton, 500, 2500);
        // The chosen red 10, green 20 and blue 30 are kept as 0x302010, and the same number goes
        // to the settings.
        QCOMPARE(host.colours[int(ColourSetting::TreeBack)], qint64(0x302010));
        QCOMPARE(ReadSettingNumber(QStringLiteral("mnuCCCSHTb"), -1), qint64(0x302010));
        QCOMPARE(host.box.palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
        // The middle button counts as the left one, but not on the read-only area.
        m_prompts->colourAnswers = { { {}, QColor(0x40, 0, 0) } };
        dialog->Form_MouseUp(Qt::MiddleButton, 500, 2500);
        QCOMPARE(host.colours[int(ColourSetting::TreeFore)], qint64(0x40));
        // Remembers how many colour dialogs have been opened, so that the two clicks below can be
        // shown to open none.
        const int asked = m_prompts->count(QStringLiteral("colour"));
        dialog->Form_MouseUp(Qt::MiddleButton, 4000, 1000);
        // This point lies beyond the right side of the drawing, where no area answers.
        dialog->Form_MouseUp(Qt::LeftButton, 4800, 100);
        QCOMPARE(m_prompts->count(QStringLiteral("colour")), asked);
        // A legend row: the pie colour as text.
        m_prompts->colourAnswers = { { {}, QColor(0, 0, 0x80) } };
        dialog->Form_MouseUp(Qt::LeftButton, 500, 880);
        // Blue 80 alone is 0x800000, which is stored as the decimal text 8388608.
        QCOMPARE(gPieColours[3], qint64(0x800000));
        QCOMPARE(
            ReadSettingText(QStringLiteral("PieColours3"), QString()), QStringLiteral("8388608"));
        delete dialog;
    }

    // Only with CORVANE_DIALOG_SCREENSHOTS=<folder> (for the docs).
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("CORVANE_DIALOG_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("CORVANE_DIALOG_SCREENSHOTS not set");
        TestFilterHost host;
        auto* filter = new fFilter(&host, nullptr);
        filter->chkF[0]->click();
        filter->chkF[22]->click();
        filter->show();
        QVERIFY(QTest::qWaitForWindowExposed(filter));
        QVERIFY(filter->grab().save(dir + QStringLiteral("/file-filter.png")));
        delete filter;

        auto* about = new fSplash(nullptr);
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // The fourth tick is the one that brings up the Qt version, so the picture shows the
        // banner with a full line instead of an empty label.
        for (int tick = 0; tick < 4; ++tick)
            about->tmrBanner_Timer();
        QVERIFY(about->grab().save(dir + QStringLiteral("/about.png")));
        delete about;

        TestColoursHost coloursHost;
        gPieGradients = 40;
        gPieDecline = 0.12f;
        auto* colours = new fColours(&coloursHost, nullptr);
        colours->show();
        QVERIFY(QTest::qWaitForWindowExposed(colours));
        QVERIFY(colours->grab().save(dir + QStringLiteral("/colours.png")));
        delete colours;
    }
};

// The tests open real windows, so they need a QApplication and not just a QCoreApplication.
QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
