// The bookmark tree and the site settings list of a real panel, against a
// registry of the test's own: what the user sees and what the store holds
// after clicks, keys and label edits.
#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpBookmarks.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "panel/fPanel.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsStore.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <memory>

namespace {

QString Text(const QString& key, const QString& name)
{
    return RegReadValue(HKEY_CURRENT_USER, key, name, "<none>", false).toString();
}

void Write(const QString& key, const QString& name, const QString& text)
{
    RegWriteValue(HKEY_CURRENT_USER, key, name, text, false);
}

QStringList ChildTexts(const QStandardItem* node)
{
    QStringList texts;
    for (int i = 0; i < node->rowCount(); ++i)
        texts << node->child(i)->text();
    return texts;
}

// The settings row (its value item) of that label.
QStandardItem* RowLabelled(QTreeView* list, const QString& label)
{
    const auto* rows = qobject_cast<QStandardItemModel*>(list->model());
    for (int i = 0; rows && i < rows->rowCount(); ++i)
        if (rows->item(i, 1)->text() == label)
            return rows->item(i);
    return nullptr;
}

QString HeaderText(QTreeView* list, int column)
{
    return list->model()->headerData(column, Qt::Horizontal).toString();
}

QLineEdit* OpenEditor(QTreeView* view)
{
    return qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
}

// Types the text into the open label editor and ends the edit with Enter.
void FinishEdit(QTreeView* view, const QString& text)
{
    QLineEdit* editor = OpenEditor(view);
    QVERIFY2(editor, "no label edit is open");
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

void EditLabel(QTreeView* view, const QModelIndex& index, const QString& text)
{
    view->setCurrentIndex(index);
    view->edit(index);
    FinishEdit(view, text);
}

void EditLabel(QTreeView* view, const QStandardItem* item, const QString& text)
{
    EditLabel(view, item->index(), text);
}

RemotePath Path(const char* key)
{
    return RemotePath::Normalised(QString::fromLatin1(key));
}

} // namespace

class tst_BookmarkTree : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    RecordingPrompts* m_prompts = nullptr;
    RecordingPanelHost m_host;
    std::unique_ptr<QWidget> m_window;
    fPanel* m_panel = nullptr;
    FtpBookmarks* m_bookmarks = nullptr;
    QStringList m_commands;
    QStringList m_purged;
    int m_connects = 0;

    QTreeView* tree() const { return m_panel->tvFTP; }
    QTreeView* list() const { return m_panel->lvArray[0]; }
    QStandardItemModel& nodes() const { return m_bookmarks->bookmarkTree(); }
    QStandardItem* root() const { return nodes().item(0); }
    QStandardItem* current() const { return CurrentItem(tree()); }
    void select(const QStandardItem* node) { tree()->setCurrentIndex(node->index()); }

    QStandardItem* folder(const QString& name)
    {
        tree()->expand(root()->index());
        for (int i = 0; i < root()->rowCount(); ++i)
            if (root()->child(i)->text() == name)
                return root()->child(i);
        return nullptr;
    }
    QStandardItem* site(const QString& folderName, const QString& name)
    {
        QStandardItem* f = folder(folderName);
        if (!f)
            return nullptr;
        tree()->expand(f->index());
        for (int i = 0; i < f->rowCount(); ++i)
            if (f->child(i)->text() == name)
                return f->child(i);
        return nullptr;
    }
    void click(const QStandardItem* node)
    {
        select(node);
        m_bookmarks->tvFTP_NodeClick(node->index());
    }
    void rightClick(const QStandardItem* node)
    {
        const QRect r = tree()->visualRect(node->index());
        QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, r.center());
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
        const QString def = DefaultSiteKey();
        Write(def, "", "ftp.default.org");
        Write(def, "1USER", "anonymous");
        Write(def, "2PASS", platform::ProtectText("guest@"));
        Write(def, "43Maximum Workers", "3");
        Write(def, "44PASV Mode", "1");
        Write(def, "81PORT", "21");
        QApplication::clipboard()->clear();

        m_host = RecordingPanelHost();
        m_commands.clear();
        m_purged.clear();
        m_connects = 0;
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        m_panel = new fPanel(&m_host, m_window.get());
        m_panel->setTag("1");
        m_panel->fraFTP[1]->setGeometry(0, 0, 300, 600);
        tree()->setGeometry(0, 0, 300, 600);
        FtpBookmarks::Hooks hooks;
        hooks.tvFTP_DblClick = [this] { ++m_connects; };
        hooks.AddCommand = [this](FtpCommand command, const QString& argument, int worker) {
            m_commands << QStringLiteral("%1 %2 %3").arg(int(command)).arg(argument).arg(worker);
        };
        hooks.PurgeFtpCache = [this](const QString& key, bool) { m_purged << key; };
        m_bookmarks = new FtpBookmarks(*m_panel, hooks);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_panel = nullptr;
        Prompts::set(nullptr);
        m_env.reset();
    }

    void firstRunShowsTheRootAndTheDefaultSite()
    {
        m_bookmarks->ShowBookmarkTree();
        QCOMPARE(nodes().rowCount(), 1);
        QCOMPARE(root()->text(), QStringLiteral("Ftp Settings"));
        QCOMPARE(root()->rowCount(), 0);
        QCOMPARE(current(), root());

        QCOMPARE(HeaderText(list(), 1), QStringLiteral("Default Ftp Site"));
        QCOMPARE(list()->model()->rowCount(), 6);
        QCOMPARE(list()->model()->index(0, 1).data().toString(), QStringLiteral("HOST"));
        QCOMPARE(RowLabelled(list(), "PASS")->text(), kPasswordMask);
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            QCOMPARE(ItemImage(m_bookmarks->settingsList().item(i)), 59);
        QCOMPARE(list()->header()->visualIndex(1), 0);
        QCOMPARE(m_host.last("caption "), QStringLiteral("caption Ftp Bookmarks"));
        QCOMPARE(m_host.last("tab caption "), QStringLiteral("tab caption Skelvo"));
        QCOMPARE(m_panel->lblHdr[1]->text(), QStringLiteral("6"));

        // Shown already: the store is not read again.
        Write(BookmarkKey("Ftp Settings\\Work"), "", "Work");
        m_bookmarks->ShowBookmarkTree();
        QCOMPARE(root()->rowCount(), 0);
    }

    void rightClicksOnTheRootMakeNumberedFolders()
    {
        m_bookmarks->ShowBookmarkTree();
        for (int i = 0; i < 3; ++i) {
            rightClick(root());
            QVERIFY(OpenEditor(tree()));
        }
        QCOMPARE(ChildTexts(root()),
            (QStringList { "New Site Folder", "New Site Folder 1", "New Site Folder 2" }));
        for (const QString& name : ChildTexts(root()))
            QCOMPARE(Text(BookmarkKey("Ftp Settings\\" + name), ""), name);

        // The label edit that follows gives the folder its name.
        FinishEdit(tree(), "Work");
        QCOMPARE(
            ChildTexts(root()), (QStringList { "New Site Folder", "New Site Folder 1", "Work" }));
        QCOMPARE(BookmarkChildren(kBookmarkRootText),
            (QStringList { "New Site Folder", "New Site Folder 1", "Work" }));
        QCOMPARE(Text(BookmarkKey("Ftp Settings\\Work"), ""), QStringLiteral("Work"));
    }

    void newSiteFromAnAddressShowsItsSettings()
    {
        Write(BookmarkKey("Ftp Settings\\Work"), "", "Work");
        m_bookmarks->ShowBookmarkTree();
        QApplication::clipboard()->setText("Mirror: ftp://jo:s3cret@ftp.label.org/pub/file.zip");
        rightClick(folder("Work"));
        QStandardItem* node = site("Work", "label.org/pub/file");
        QVERIFY(node);
        QCOMPARE(current(), node);
        QVERIFY(!OpenEditor(tree()));
        const QString key = BookmarkKey("Ftp Settings\\Work\\label.org/pub/file");
        QCOMPARE(Text(key, ""), QStringLiteral("ftp.label.org"));
        QCOMPARE(Text(key, "4Initial Dir"), QStringLiteral("/pub"));
        QCOMPARE(Text(key, "1USER"), QStringLiteral("jo"));
        QCOMPARE(platform::UnprotectText(Text(key, "2PASS")), QStringLiteral("s3cret"));
        // Its settings at once: the address's user, the password masked.
        QCOMPARE(HeaderText(list(), 1), QStringLiteral("ftp.label.org"));
        QCOMPARE(RowLabelled(list(), "USER")->text(), QStringLiteral("jo"));
        QCOMPARE(RowLabelled(list(), "PASS")->text(), kPasswordMask);
        QCOMPARE(ItemImage(RowLabelled(list(), "PASS")), 1);
    }

    // Text without an address goes unsaid; an address that cannot be used
    // (a blank in the password) is told, without the text, which may hold it.
    void newSiteWithoutAnAddressIsNamedByTheUser_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("told");
        QTest::newRow("no address") << "no address here." << false;
        QTest::newRow("blank in the password") << "ftp://bob:b0b pass@127.0.0.1:2121/" << true;
    }
    void newSiteWithoutAnAddressIsNamedByTheUser()
    {
        QFETCH(QString, clipboard);
        QFETCH(bool, told);
        Write(BookmarkKey("Ftp Settings\\Work"), "", "Work");
        m_bookmarks->ShowBookmarkTree();
        QApplication::clipboard()->setText(clipboard);
        rightClick(folder("Work"));
        QCoreApplication::processEvents();
        QCOMPARE(m_prompts->count(QStringLiteral("message")), told ? 1 : 0);
        if (told) {
            const QString text = m_prompts->asked.last().text;
            QVERIFY2(text.startsWith(
                         QStringLiteral("The clipboard holds no FTP address that can be used")),
                qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("b0b")));
        }
        QVERIFY(OpenEditor(tree()));
        QTest::keyClick(OpenEditor(tree()), Qt::Key_Escape);
        rightClick(folder("Work"));
        QVERIFY(OpenEditor(tree()));
        QCOMPARE(ChildTexts(folder("Work")), (QStringList { "New Site", "New Site 1" }));
        for (const QString name : { "New Site", "New Site 1" }) {
            const RegValueList values
                = RegListValues(HKEY_CURRENT_USER, BookmarkKey("Ftp Settings\\Work\\" + name));
            QCOMPARE(values, (RegValueList { { "", "ftp.default.org" } }));
        }
    }

    void deleteAsksForEveryFolder()
    {
        Write(BookmarkKey("Ftp Settings\\Empty"), "", "Empty");
        Write(BookmarkKey("Ftp Settings\\Work\\Mirror"), "", "ftp.a.org");
        Write(BookmarkKey("Ftp Settings\\Work\\Docs"), "", "ftp.b.org");
        m_bookmarks->ShowBookmarkTree();

        select(folder("Work"));
        m_prompts->buttonAnswers = { QMessageBox::No };
        m_bookmarks->tvFTP_KeyUp(46);
        QCOMPARE(m_prompts->asked.size(), 1);
        QCOMPARE(m_prompts->asked[0].text, QStringLiteral("Delete :Ftp Settings\\Work ?"));
        QCOMPARE(m_prompts->asked[0].title, QString());
        QCOMPARE(BookmarkChildren("Ftp Settings\\Work").size(), 2);

        // A site goes at once; the node added before it is selected.
        select(site("Work", "Mirror"));
        m_bookmarks->tvFTP_KeyUp(46);
        QCOMPARE(m_prompts->asked.size(), 1);
        QCOMPARE(BookmarkChildren("Ftp Settings\\Work"), QStringList { "Docs" });
        QCOMPARE(current(), site("Work", "Docs"));

        select(folder("Work"));
        m_prompts->buttonAnswers = { QMessageBox::Yes };
        m_bookmarks->tvFTP_KeyUp(46);
        QCOMPARE(BookmarkChildren(kBookmarkRootText), QStringList { "Empty" });
        QCOMPARE(Text(BookmarkKey("Ftp Settings\\Work\\Docs"), ""), QStringLiteral("<none>"));

        // An empty folder is asked about too.
        select(folder("Empty"));
        m_prompts->buttonAnswers = { QMessageBox::Yes };
        m_bookmarks->tvFTP_KeyUp(46);
        QCOMPARE(m_prompts->asked.size(), 3);
        QCOMPARE(m_prompts->asked[2].text, QStringLiteral("Delete :Ftp Settings\\Empty ?"));
        QVERIFY(BookmarkChildren(kBookmarkRootText).isEmpty());

        select(root());
        m_bookmarks->tvFTP_KeyUp(46);
        QCOMPARE(nodes().rowCount(), 1);
    }

    void renamesThroughLabelEdits_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("new name moves the sites") << "Home"
                                                  << "Home" << QStringList { "Home", "Other" };
        QTest::newRow("other letter case keeps them") << "WORK"
                                                      << "WORK" << QStringList { "Other", "WORK" };
        QTest::newRow("empty keeps the old name") << ""
                                                  << "Work" << QStringList { "Other", "Work" };
        QTest::newRow("taken name keeps the old name") << "other"
                                                       << "Work" << QStringList { "Other", "Work" };
        QTest::newRow("backslash keeps the old name") << "a\\b"
                                                      << "Work" << QStringList { "Other", "Work" };
    }

    void renamesThroughLabelEdits()
    {
        QFETCH(QString, newName);
        QFETCH(QString, shown);
        QFETCH(QStringList, folders);
        Write(BookmarkKey("Ftp Settings\\Work"), "", "Work");
        Write(BookmarkKey("Ftp Settings\\Work\\Mirror"), "", "ftp.a.org");
        Write(BookmarkKey("Ftp Settings\\Work\\Mirror"), "81PORT", "2121");
        Write(BookmarkKey("Ftp Settings\\Other"), "", "Other");
        m_bookmarks->ShowBookmarkTree();

        QStandardItem* node = folder("Work");
        select(node);
        m_bookmarks->tvFTP_KeyUp(113);
        FinishEdit(tree(), newName);
        QCOMPARE(node->text(), shown);
        QCOMPARE(BookmarkChildren(kBookmarkRootText), folders);
        const QString moved = BookmarkKey("Ftp Settings\\" + shown);
        QCOMPARE(Text(moved, ""), shown);
        QCOMPARE(Text(moved + "\\Mirror", "81PORT"), QStringLiteral("2121"));
        QCOMPARE(Text(moved + "\\Mirror", ""), QStringLiteral("ftp.a.org"));
    }

    void siteRowsAndFolders()
    {
        const QString key = BookmarkKey("Ftp Settings\\Work\\Mirror");
        Write(key, "", "ftp.mirror.org");
        Write(key, "43Maximum Workers", "2");
        Write(key, "99Extra", "x");
        m_bookmarks->ShowBookmarkTree();

        click(site("Work", "Mirror"));
        QCOMPARE(tree()->property("Tag").toString(), QStringLiteral("Ftp Settings\\Work\\Mirror"));
        QCOMPARE(HeaderText(list(), 1), QStringLiteral("ftp.mirror.org"));
        QCOMPARE(list()->model()->rowCount(), 6);
        QCOMPARE(ItemImage(RowLabelled(list(), "HOST")), 40);
        QCOMPARE(RowLabelled(list(), "Maximum Workers")->text(), QStringLiteral("2"));
        QCOMPARE(ItemImage(RowLabelled(list(), "Maximum Workers")), 1);
        QCOMPARE(ItemImage(RowLabelled(list(), "PORT")), 59);
        QVERIFY(!RowLabelled(list(), "Extra"));

        m_panel->lvArray[1]->show();
        click(folder("Work"));
        QCOMPARE(list()->model()->rowCount(), 0);
        QCOMPARE(HeaderText(list(), 1), QStringLiteral("Site Folder"));
        QVERIFY(m_panel->lvArray[1]->isHidden());

        // A rebuild opens the remembered site again.
        nodes().clear();
        m_bookmarks->ShowBookmarkTree();
        QCOMPARE(FtpBookmarks::FullPath(current()), QStringLiteral("Ftp Settings\\Work\\Mirror"));
        QCOMPARE(HeaderText(list(), 1), QStringLiteral("ftp.mirror.org"));
    }

    void editsStoreTheNormalisedValue_data()
    {
        QTest::addColumn<QString>("node"); // "" the root, else a site
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<QString>("stored");
        QTest::newRow("workers with blanks") << "Mirror"
                                             << "Maximum Workers"
                                             << " 4 "
                                             << "43Maximum Workers"
                                             << "4";
        QTest::newRow("port with leading zeros") << "Mirror"
                                                 << "PORT"
                                                 << "02121"
                                                 << "81PORT"
                                                 << "2121";
        QTest::newRow("pasv") << "Mirror"
                              << "PASV Mode"
                              << "0"
                              << "44PASV Mode"
                              << "0";
        QTest::newRow("equal to the default") << "Mirror"
                                              << "PORT"
                                              << "21"
                                              << "81PORT"
                                              << "21";
        QTest::newRow("site host") << "Mirror"
                                   << "HOST"
                                   << "ftp.new.org"
                                   << ""
                                   << "ftp.new.org";
        QTest::newRow("default site") << ""
                                      << "Maximum Workers"
                                      << "5"
                                      << "43Maximum Workers"
                                      << "5";
        QTest::newRow("default host") << ""
                                      << "HOST"
                                      << "ftp.other.org"
                                      << ""
                                      << "ftp.other.org";
    }

    void editsStoreTheNormalisedValue()
    {
        QFETCH(QString, node);
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, valueName);
        QFETCH(QString, stored);
        const QString siteKey = BookmarkKey("Ftp Settings\\Work\\Mirror");
        Write(siteKey, "", "ftp.mirror.org");
        m_bookmarks->ShowBookmarkTree();
        click(node.isEmpty() ? root() : site("Work", node));

        QStandardItem* row = RowLabelled(list(), label);
        QVERIFY(row);
        EditLabel(list(), row, typed);
        const QString key = node.isEmpty() ? DefaultSiteKey() : siteKey;
        QCOMPARE(Text(key, valueName), stored);
        QCOMPARE(row->text(), stored);
        QCOMPARE(ItemImage(row), 1);
        if (!node.isEmpty())
            QCOMPARE(Text(DefaultSiteKey(), "43Maximum Workers"), QStringLiteral("3"));
        // A site's header names the host it has now; the root's stays.
        QCOMPARE(HeaderText(list(), 1),
            node.isEmpty()                       ? QStringLiteral("Default Ftp Site")
                : label == QLatin1String("HOST") ? stored
                                                 : QStringLiteral("ftp.mirror.org"));
    }

    void passwordIsMaskedAndStoredProtected()
    {
        const QString siteKey = BookmarkKey("Ftp Settings\\Work\\Mirror");
        Write(siteKey, "", "ftp.mirror.org");
        m_bookmarks->ShowBookmarkTree();
        click(site("Work", "Mirror"));
        QStandardItem* row = RowLabelled(list(), "PASS");
        QCOMPARE(row->text(), kPasswordMask);

        // Ending the edit with the mask unchanged writes nothing.
        EditLabel(list(), row, kPasswordMask);
        QCOMPARE(Text(siteKey, "2PASS"), QStringLiteral("<none>"));

        EditLabel(list(), row, "s3cret");
        QCOMPARE(row->text(), kPasswordMask);
        const QString stored = Text(siteKey, "2PASS");
        QVERIFY(platform::IsProtectedText(stored));
        QVERIFY(!stored.contains("s3cret"));
        bool ok = false;
        QCOMPARE(platform::UnprotectText(stored, &ok), QStringLiteral("s3cret"));
        QVERIFY(ok);
        click(site("Work", "Mirror"));
        QCOMPARE(RowLabelled(list(), "PASS")->text(), kPasswordMask);
    }

    void connectedRenameAndKeys()
    {
        m_bookmarks->ShowBookmarkTree();
        m_panel->bConnected = true;
        RemoteTreeModel remoteTree;
        RemoteListModel remoteList;
        SetViewModel(tree(), &remoteTree);
        SetViewModel(list(), &remoteList);
        const QModelIndex remoteRoot = remoteTree.root();
        const QPersistentModelIndex pub
            = remoteTree.addFolder(remoteRoot, Path("/pub"), "pub", FtpImage::RemoteFolder);
        const QPersistentModelIndex docs
            = remoteTree.addFolder(pub, Path("/pub/docs"), "docs", FtpImage::RemoteFolder);
        const QPersistentModelIndex www
            = remoteTree.addFolder(pub, Path("/pub/www"), "www", FtpImage::RemoteLink);

        remoteList.setFolder(Path("/pub"));
        const auto addRow = [&remoteList](const QString& text, RemoteListModel::Kind kind) {
            RemoteListModel::Row row;
            row.text = text;
            row.kind = kind;
            if (kind == RemoteListModel::Kind::Link)
                row.linkName = text.section(QStringLiteral(" -> "), 0, 0);
            remoteList.append(row);
            remoteList.setEditable(remoteList.rowCount() - 1);
            return remoteList.index(remoteList.rowCount() - 1, 0);
        };
        const QModelIndex folderRow = addRow("docs", RemoteListModel::Kind::Folder);
        const QModelIndex linkRow = addRow("www -> htdocs", RemoteListModel::Kind::Link);
        const QModelIndex fileRow = addRow("a.txt", RemoteListModel::Kind::File);

        EditLabel(list(), folderRow, "papers");
        EditLabel(list(), linkRow, "site -> htdocs");
        EditLabel(list(), fileRow, "b.txt");
        EditLabel(list(), fileRow, "x/y");
        QCOMPARE(m_commands,
            (QStringList { "22 /pub/docs 0", "23 /pub/papers 0", "22 /pub/www 0", "23 /pub/site 0",
                "22 /pub/a.txt 0", "23 /pub/b.txt 0" }));
        QCOMPARE(remoteList.row(0).text, QStringLiteral("papers"));
        QCOMPARE(remoteList.tag(0), QStringLiteral("/papers"));
        QCOMPARE(remoteTree.path(docs).key(), QStringLiteral("/pub/papers"));
        QCOMPARE(docs.data().toString(), QStringLiteral("papers"));
        QCOMPARE(remoteList.tag(1), QStringLiteral("/site"));
        QCOMPARE(www.data().toString(), QStringLiteral("site"));
        QCOMPARE(remoteList.row(2).text, QStringLiteral("b.txt"));

        m_commands.clear();
        tree()->setCurrentIndex(pub);
        m_bookmarks->tvFTP_KeyUp(116);
        m_bookmarks->tvFTP_KeyUp(8);
        QCOMPARE(m_purged, QStringList { "/pub" });
        QCOMPARE(remoteTree.rowCount(pub), 0);
        QCOMPARE(remoteList.rowCount(), 0);
        QCOMPARE(m_commands, (QStringList { "19  0", "5  0" }));
    }

    // Only with CORVANE_BOOKMARKS_SCREENSHOT=<file.png> (for the docs).
    void screenshot()
    {
        const QString file = qEnvironmentVariable("CORVANE_BOOKMARKS_SCREENSHOT");
        if (file.isEmpty())
            QSKIP("CORVANE_BOOKMARKS_SCREENSHOT not set");
        const QString mirror = BookmarkKey("Ftp Settings\\Work\\Mirror");
        Write(mirror, "", "ftp.mirror.example.org");
        Write(mirror, "43Maximum Workers", "2");
        Write(mirror, "1USER", "jo");
        Write(BookmarkKey("Ftp Settings\\Work\\Docs"), "", "ftp.docs.example.org");
        Write(BookmarkKey("Ftp Settings\\Home\\Music"), "", "ftp.music.example.org");
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        m_window->resize(640, 320);
        m_panel->setGeometry(0, 0, 640, 320);
        m_panel->txtLog->hide();
        // The local form's controls stay out of the picture.
        for (QWidget* w : m_panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != m_panel->fraFTP[0] && w != m_panel->fraFTP[1])
                w->hide();
        m_panel->lvArray[1]->hide();
        m_panel->fraFTP[1]->setGeometry(0, 20, 220, 300);
        tree()->setGeometry(0, 0, 220, 300);
        m_panel->fraFTP[0]->setGeometry(222, 20, 418, 300);
        list()->setGeometry(0, 0, 418, 300);
        m_bookmarks->ShowBookmarkTree();
        tree()->expand(folder("Home")->index());
        click(site("Work", "Mirror"));
        list()->setColumnWidth(0, 200);
        list()->header()->resizeSection(1, 150);
        QTest::qWait(200);
        QVERIFY(m_panel->grab(QRect(0, 0, 640, 320)).save(file));
    }
};

QTEST_MAIN(tst_BookmarkTree)
#include "tst_bookmarktree.moc"
