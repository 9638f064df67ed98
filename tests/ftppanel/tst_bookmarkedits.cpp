// Edits and keys on the bookmark view of a whole FTP panel (its form, with a
// stand-in engine that records Connect): what an edit ends in, what the
// panel says when it keeps the old text, which key a node deletes, and the
// site a clipboard address makes.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>
#include <sqlite3.h>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpBookmarks.h"
#include "ftppanel/FtpClipboardAddress.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/ftppanel/RemoteViewProbe.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The engine object as the panel reaches it: Connect is recorded.
class ConnectRecorder : public QObject {
    Q_OBJECT
public:
    QStringList connects;
    Q_INVOKABLE void Connect(const QString& siteKey) { connects << siteKey; }
    Q_INVOKABLE QObject* Worker(qint16) { return nullptr; }
};

QString Text(const QString& path, const QString& name)
{
    return RegReadValue(HKEY_CURRENT_USER, BookmarkKey(path), name, "<none>", false).toString();
}

void Write(const QString& path, const QString& name, const QString& text)
{
    RegWriteValue(HKEY_CURRENT_USER, BookmarkKey(path), name, text, false);
}

QStringList ChildTexts(QTreeView* tree, QStandardItem* parent)
{
    tree->expand(parent->index());
    QStringList texts;
    for (int i = 0; i < parent->rowCount(); ++i)
        texts << parent->child(i)->text();
    return texts;
}

QStandardItemModel* Items(const QTreeView* view)
{
    return qobject_cast<QStandardItemModel*>(view->model());
}

// A key written by another program straight into the store's file, with a
// name the program's own paths cannot make.
void InsertRawKey(const QString& parentPath, const QByteArray& name)
{
    HKEY parent = 0;
    QCOMPARE(platform::RegistryStore::current().createKey(
                 HKEY_CURRENT_USER, BookmarkKey(parentPath), &parent),
        0);
    sqlite3* db = nullptr;
    QCOMPARE(
        sqlite3_open(platform::RegistryStore::defaultPath().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO keys(parent, name, fold) VALUES (?, ?, ?)", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, parent);
    sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const QByteArray fold = name.toLower();
    sqlite3_bind_text(st, 3, fold.constData(), int(fold.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

} // namespace

class tst_BookmarkEdits : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    RecordingPrompts* m_prompts = nullptr;
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;
    ConnectRecorder m_engine;

    QTreeView* tree() const { return m_panel->tvFTP; }
    QTreeView* list() const { return m_panel->lvArray[0]; }
    FtpPanel* form() const { return FtpPanel::Of(*m_panel); }
    QStandardItem* root() const { return Items(tree())->item(0); }
    QStandardItem* firstRow() const { return Items(list())->item(0); }

    std::unique_ptr<fPanel> makePanel(const QString& tag)
    {
        auto p = MakeFtpPanel(m_host, false, tag);
        FtpPanel::Of(*p)->workers().attach(&m_engine);
        m_host.panels[tag.toInt()] = p.get();
        p->show();
        return p;
    }
    QStandardItem* site(const QString& folder, const QString& name)
    {
        QStandardItem* f = Child(tree(), root(), folder);
        return f ? Child(tree(), f, name) : nullptr;
    }
    void click(const QStandardItem* node)
    {
        tree()->scrollTo(node->index());
        QTest::mouseClick(
            tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(node->index()).center());
        QCoreApplication::processEvents();
    }
    // The settings row (its value item) of that label.
    QStandardItem* row(const QString& label) const
    {
        const QStandardItemModel* rows = Items(list());
        for (int i = 0; rows && i < rows->rowCount(); ++i)
            if (rows->item(i, 1)->text() == label)
                return rows->item(i);
        return nullptr;
    }
    // Right-click on a settings row opens its editor.
    QLineEdit* rightClickEdit(const QStandardItem* r)
    {
        list()->setCurrentIndex(r->index());
        QTest::mouseClick(
            list()->viewport(), Qt::RightButton, {}, list()->visualRect(r->index()).center());
        QCoreApplication::processEvents();
        return qobject_cast<QLineEdit*>(list()->indexWidget(r->index()));
    }
    // Ends an edit with Enter the way a user does: the press in the editor,
    // the release on the view it closed into.
    static void enterInto(QLineEdit* editor, QWidget* view, const QString& text)
    {
        editor->setText(text);
        QTest::keyPress(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QTest::keyRelease(view, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    int messages() const { return m_prompts->count(QStringLiteral("message")); }
    QString lastMessage() const
    {
        return m_prompts->asked.isEmpty() ? QString() : m_prompts->asked.last().text;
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
        m_engine.connects.clear();
        QApplication::clipboard()->clear();
        Write("Ftp Settings\\Work", "", "Work");
        Write("Ftp Settings\\Work\\Prod", "", "prod.example.org");
        Write("Ftp Settings\\Work2", "", "Work2");
        Write("Ftp Settings\\Work2\\Mirror", "", "mirror.example.org");
        m_panel = makePanel(QStringLiteral("1"));
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }
    void cleanup()
    {
        m_panel.reset();
        Prompts::set(nullptr);
        m_env.reset();
    }

    // After a disconnect the remembered site is selected again, not a site of
    // a folder whose name only begins the same.
    void reselectsTheSiteOfItsOwnFolder()
    {
        SetControlTag(tree(), QStringLiteral("Ftp Settings\\Work2\\Mirror"));
        Items(tree())->clear();
        form()->mWorkers_Closed(0);
        QStandardItem* current = CurrentItem(tree());
        QVERIFY(current);
        QCOMPARE(current->text(), QStringLiteral("Mirror"));
        QCOMPARE(current->parent()->text(), QStringLiteral("Work2"));
        QCOMPARE(list()->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("mirror.example.org"));
    }

    // The Enter that ends a right-click edit of the HOST row stores the host
    // and connects nowhere; the double click of a site in use elsewhere
    // says so once, also when the box is closed with Enter.
    void enterEndsAnEditOnly()
    {
        click(site("Work2", "Mirror"));
        QLineEdit* editor = rightClickEdit(firstRow());
        QVERIFY2(editor, "no editor on the HOST row");
        enterInto(editor, list(), QStringLiteral("mirror2.example.org"));
        QCOMPARE(Text("Ftp Settings\\Work2\\Mirror", ""), QStringLiteral("mirror2.example.org"));
        QCOMPARE(m_engine.connects, QStringList());

        // A plain Enter on the row still connects.
        auto other = makePanel(QStringLiteral("2"));
        QTest::keyClick(list(), Qt::Key_Down);
        QTest::keyClick(list(), Qt::Key_Up);
        list()->setCurrentIndex(firstRow()->index());
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(m_engine.connects, QStringList { QStringLiteral("Work2\\Mirror") });

        // The other panel shows the same site: the box comes once.
        std::swap(m_panel, other);
        click(site("Work2", "Mirror"));
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {},
            tree()->visualRect(tree()->currentIndex()).center());
        QCoreApplication::processEvents();
        QCOMPARE(messages(), 1);
        QVERIFY2(
            lastMessage().contains(QStringLiteral("in use on tab : 1")), qPrintable(lastMessage()));
        // The release of the Enter that closed the box.
        QTest::keyRelease(tree(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(messages(), 1);
        QCOMPARE(m_engine.connects.size(), 1);
        std::swap(m_panel, other);
    }

    void passwordIsEditedHidden()
    {
        click(site("Work", "Prod"));
        QLineEdit* editor = rightClickEdit(row(QStringLiteral("PASS")));
        QVERIFY(editor);
        QCOMPARE(editor->echoMode(), QLineEdit::Password);
        editor->setText(QStringLiteral("s3cret"));
        QVERIFY(!editor->displayText().contains(QStringLiteral("s3cret")));
        enterInto(editor, list(), QStringLiteral("s3cret"));
        QCOMPARE(row(QStringLiteral("PASS"))->text(), kPasswordMask);
        // Another row is edited in clear.
        QLineEdit* user = rightClickEdit(row(QStringLiteral("USER")));
        QVERIFY(user);
        QCOMPARE(user->echoMode(), QLineEdit::Normal);
    }

    void refusedRenamesSayWhy_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("said");
        QTest::newRow("site with a backslash") << "Work"
                                               << "Prod"
                                               << "a\\b"
                                               << "\\";
        QTest::newRow("site taking a sibling's name") << "Work2"
                                                      << "Mirror"
                                                      << "MIRROR2"
                                                      << "is taken";
        QTest::newRow("folder taking a sibling's name") << "Work2"
                                                        << ""
                                                        << "work"
                                                        << "is taken";
    }
    void refusedRenamesSayWhy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, node);
        QFETCH(QString, newName);
        QFETCH(QString, said);
        Write("Ftp Settings\\Work2\\Mirror2", "", "m2.example.org");
        QStandardItem* n = node.isEmpty() ? Child(tree(), root(), folder) : site(folder, node);
        QVERIFY(n);
        const QString before = n->text();
        tree()->setCurrentIndex(n->index());
        tree()->edit(n->index());
        auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(n->index()));
        QVERIFY(editor);
        enterInto(editor, tree(), newName);
        QTRY_COMPARE(messages(), 1);
        QVERIFY2(lastMessage().contains(said), qPrintable(lastMessage()));
        QCOMPARE(n->text(), before);
        QCOMPARE(Text("Ftp Settings\\Work\\Prod", ""), QStringLiteral("prod.example.org"));
        QCOMPARE(Text("Ftp Settings\\Work2\\Mirror", ""), QStringLiteral("mirror.example.org"));
    }

    // A value its setting does not take is refused, with the rule and the
    // old value in the message; the store and the row keep the old value.
    void refusedSettingsSayWhy_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rule");
        QTest::newRow("switch") << "PASV Mode"
                                << "yes"
                                << "takes 0 (off) or 1 (on)";
        QTest::newRow("switch 5") << "PASV Mode"
                                  << "5"
                                  << "takes 0 (off) or 1 (on)";
        QTest::newRow("workers over six") << "Maximum Workers"
                                          << "9"
                                          << "takes a whole number from 0 to 6";
        QTest::newRow("port with a fraction") << "PORT"
                                              << "-4.7"
                                              << "takes a whole number from 1 to 65535";
        QTest::newRow("port abc") << "PORT"
                                  << "abc"
                                  << "takes a whole number from 1 to 65535";
        QTest::newRow("port 70000") << "PORT"
                                    << "70000"
                                    << "takes a whole number from 1 to 65535";
        QTest::newRow("retries not whole") << "Connect Retries"
                                           << "2.5"
                                           << "takes a whole number";
        QTest::newRow("kept as typed") << "PORT"
                                       << "2121"
                                       << "";
        QTest::newRow("any text") << "Initial Dir"
                                  << "/pub/x y"
                                  << "";
    }
    void refusedSettingsSayWhy()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, rule);
        click(root());
        const QString name = ItemTag(row(label)) + label;
        const QString before
            = RegReadValue(HKEY_CURRENT_USER, DefaultSiteKey(), name, "", false).toString();
        const QString shownBefore = row(label)->text();
        QLineEdit* editor = rightClickEdit(row(label));
        QVERIFY(editor);
        enterInto(editor, list(), typed);
        const QString stored
            = RegReadValue(HKEY_CURRENT_USER, DefaultSiteKey(), name, "", false).toString();
        QCoreApplication::processEvents();
        if (rule.isEmpty()) {
            QCOMPARE(stored, typed);
            QCOMPARE(row(label)->text(), typed);
            QCOMPARE(messages(), 0);
            return;
        }
        QCOMPARE(stored, before);
        QCOMPARE(row(label)->text(), shownBefore);
        QTRY_COMPARE(messages(), 1);
        QCOMPARE(lastMessage(),
            QStringLiteral("%1 %2: \"%3\" is not stored; it stays \"%4\".")
                .arg(label, rule, typed, shownBefore));
    }

    // Keys another program made, named empty or with the separator, are not
    // shown and no delete reaches another key through them; deleting a
    // folder always asks.
    void nodesAddressOnlyTheirOwnKeys()
    {
        InsertRawKey(QStringLiteral("Ftp Settings"), QByteArray());
        InsertRawKey(QStringLiteral("Ftp Settings"), QByteArray("Work\\Prod"));
        InsertRawKey(QStringLiteral("Ftp Settings\\Work"), QByteArray("x\\y"));
        // Names that would break the tree's lines or turn its text around.
        InsertRawKey(QStringLiteral("Ftp Settings"), QByteArray("next\xC2\x85line"));
        InsertRawKey(QStringLiteral("Ftp Settings\\Work"), QByteArray("line\xE2\x80\xA8sep"));
        InsertRawKey(QStringLiteral("Ftp Settings\\Work"), QByteArray("\xE2\x80\xAEtxt.exe"));
        InsertRawKey(QStringLiteral("Ftp Settings\\Work"), QByteArray("\xE2\x81\xA7isolate"));
        m_panel.reset();
        m_panel = makePanel(QStringLiteral("1"));
        QCOMPARE(ChildTexts(tree(), root()), (QStringList { "Work", "Work2" }));
        QCOMPARE(ChildTexts(tree(), Child(tree(), root(), "Work")), QStringList { "Prod" });

        // The store refuses paths that name another key.
        QVERIFY(!DeleteBookmark(QStringLiteral("Ftp Settings\\")));
        QVERIFY(!DeleteBookmark(QStringLiteral("Ftp Settings\\\\Work")));
        QVERIFY(!IsBookmarkPath(QStringLiteral("Ftp Settings")));
        QVERIFY(!RenameBookmark(QStringLiteral("Ftp Settings\\Work\\"), "New", false));
        QCOMPARE(Text("Ftp Settings\\Work\\Prod", ""), QStringLiteral("prod.example.org"));

        // An empty folder asks too; No keeps it.
        Write("Ftp Settings\\Empty", "", "Empty");
        m_panel.reset();
        m_panel = makePanel(QStringLiteral("1"));
        QStandardItem* empty = Child(tree(), root(), "Empty");
        QVERIFY(empty);
        tree()->setCurrentIndex(empty->index());
        m_prompts->buttonAnswers = { QMessageBox::No };
        QTest::keyClick(tree(), Qt::Key_Delete);
        QCOMPARE(messages(), 1);
        QCOMPARE(lastMessage(), QStringLiteral("Delete :Ftp Settings\\Empty ?"));
        QCOMPARE(Text("Ftp Settings\\Empty", ""), QStringLiteral("Empty"));

        // Yes deletes that folder and nothing else.
        QStandardItem* work = Child(tree(), root(), "Work");
        tree()->setCurrentIndex(work->index());
        m_prompts->buttonAnswers = { QMessageBox::Yes };
        QTest::keyClick(tree(), Qt::Key_Delete);
        QCOMPARE(messages(), 2);
        QCOMPARE(Text("Ftp Settings\\Work\\Prod", ""), QStringLiteral("<none>"));
        QCOMPARE(Text("Ftp Settings\\Work2\\Mirror", ""), QStringLiteral("mirror.example.org"));
        QVERIFY(RegListSubKeys(HKEY_CURRENT_USER, BookmarkKey("Ftp Settings"))
                    .contains(QStringLiteral("Work\\Prod")));

        // A renamed folder's sites keep addressing their keys.
        QStandardItem* work2 = Child(tree(), root(), "Work2");
        QVERIFY(Child(tree(), work2, "Mirror"));
        tree()->setCurrentIndex(work2->index());
        tree()->edit(work2->index());
        enterInto(qobject_cast<QLineEdit*>(tree()->indexWidget(work2->index())), tree(), "Mirrors");
        QCOMPARE(work2->text(), QStringLiteral("Mirrors"));
        QStandardItem* mirror = work2->rowCount() ? work2->child(0) : nullptr;
        QVERIFY(mirror);
        QCOMPARE(FtpBookmarks::FullPath(mirror), QStringLiteral("Ftp Settings\\Mirrors\\Mirror"));
    }

    void clipboardAddressPorts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isAddress");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::newRow("numeric host and port")
            << "ftp://alice:secret99@127.0.0.1:33143/" << true << "127.0.0.1"
            << "127.0.0.1"
            << "33143"
            << "alice";
        QTest::newRow("named host and port")
            << "ftp://ftp.example.org:2121/pub/" << true << "example"
            << "ftp.example.org"
            << "2121"
            << "";
        QTest::newRow("bracketed v6 host") << "ftp://[::1]:2121/" << true << "::1"
                                           << "::1"
                                           << "2121"
                                           << "";
        QTest::newRow("empty port") << "ftp://10.0.0.2:/" << true << "10.0.0.2"
                                    << "10.0.0.2"
                                    << ""
                                    << "";
        QTest::newRow("no port, colon in the user part")
            << "ftp://bob:pw@ftp.example.org/" << true << "example"
            << "ftp.example.org"
            << ""
            << "bob";
        QTest::newRow("port out of range") << "ftp://127.0.0.1:99999/" << false << ""
                                           << ""
                                           << ""
                                           << "";
        QTest::newRow("port not a number") << "ftp://127.0.0.1:2x/" << false << ""
                                           << ""
                                           << ""
                                           << "";
        // More than one ":" outside brackets names no host and no port.
        QTest::newRow("two ports") << "ftp://ftp.example.com:21:22/" << false << ""
                                   << ""
                                   << ""
                                   << "";
        QTest::newRow("two ports, no scheme") << "ftp.example.com:21:22" << false << ""
                                              << ""
                                              << ""
                                              << "";
        QTest::newRow("unbracketed v6 host") << "ftp://::1/" << false << ""
                                             << ""
                                             << ""
                                             << "";
    }
    void clipboardAddressPorts()
    {
        QFETCH(QString, text);
        QFETCH(bool, isAddress);
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, user);
        const FtpClipboardAddress a = ReadFtpClipboardAddress(text);
        QCOMPARE(a.isAddress, isAddress);
        QCOMPARE(a.name, name);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(a.user, user);
    }
};

QTEST_MAIN(tst_BookmarkEdits)
#include "tst_bookmarkedits.moc"
