#include "ShellTestEnv.h"

#include "platform/shell/PTxShFindDialog.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShPropertiesDialog.h"
#include "platform/shell/ShellVerbs.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>
#include <memory>

class tst_ShVerbs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void copyPasteCopiesBytesAndAsksBeforeReplacing();
    void cutPasteMoves();
    void moveKeepsSourceWhenReplaceRefused();
    void pasteFromAnotherFileManager_data();
    void pasteFromAnotherFileManager();
    void copyIntoSameFolderMakesACopy();
    void folderIntoItselfIsRefused();
    void cancelledCopyLeavesNoPartialFile();
    void symlinkedFoldersAreNotFollowed();
    void deleteMovesToTrashAfterConfirmation();
    void shiftDeleteDeletesForGood();
    void propertiesAndFind();

private:
    PTxShList* makeList(const QString& folder);
    std::unique_ptr<ShellTestEnv> m_env;
    RecordingPrompts* m_prompts = nullptr;
    QString m_src, m_dst;
    std::vector<std::unique_ptr<PTxShList>> m_lists;
};

void tst_ShVerbs::init()
{
    m_env = std::make_unique<ShellTestEnv>();
    m_prompts = installPrompts();
    m_src = m_env->path(QStringLiteral("home/src"));
    m_dst = m_env->path(QStringLiteral("home/dst"));
    writeFile(m_src + QStringLiteral("/a.txt"), "alpha");
    writeFile(m_src + QStringLiteral("/tree/inner/deep.bin"), QByteArray(70000, 'd'));
    QDir().mkpath(m_dst);
    QGuiApplication::clipboard()->clear();
}

void tst_ShVerbs::cleanup()
{
    m_lists.clear();
    Prompts::set(nullptr);
    m_env.reset();
}

PTxShList* tst_ShVerbs::makeList(const QString& folder)
{
    m_lists.push_back(std::make_unique<PTxShList>());
    PTxShList* list = m_lists.back().get();
    if (!list->Folder()->setPathName(folder))
        qWarning() << list->Folder()->LastError();
    return list;
}

void tst_ShVerbs::copyPasteCopiesBytesAndAsksBeforeReplacing()
{
    PTxShList* src = makeList(m_src);
    PTxShList* dst = makeList(m_dst);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    src->ItemByPath(m_src + QStringLiteral("/tree")).setSelected(true);
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("copy")));
    // Other file managers read both formats.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clip->hasUrls());
    QCOMPARE(clip->urls().size(), 2);
    QVERIFY(QString::fromUtf8(clip->data(QStringLiteral("x-special/gnome-copied-files")))
                .startsWith(QLatin1String("copy\nfile://")));

    QSignalSpy added(dst, &PTxShList::OnItemAdded);
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/tree/inner/deep.bin")), QByteArray(70000, 'd'));
    QCOMPARE(added.count(), 2); // shown at once
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);

    // Pasting again asks for each clash; No keeps the file as it is.
    writeFile(m_dst + QStringLiteral("/a.txt"), "changed");
    m_prompts->buttonAnswers << QMessageBox::No << QMessageBox::No;
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 2);
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("changed"));
    // Yes replaces it (folders come first: the question for deep.bin is the first).
    m_prompts->buttonAnswers << QMessageBox::No << QMessageBox::Yes;
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QVERIFY(!QFile::exists(m_dst + QStringLiteral("/a.txt.corvane-part")));
    // Cancel stops without touching the rest.
    writeFile(m_dst + QStringLiteral("/a.txt"), "again");
    m_prompts->buttonAnswers << QMessageBox::Cancel;
    QVERIFY(!dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("again"));
}

void tst_ShVerbs::cutPasteMoves()
{
    PTxShList* src = makeList(m_src);
    PTxShList* dst = makeList(m_dst);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    src->ItemByPath(m_src + QStringLiteral("/tree")).setSelected(true);
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("cut")));
    QVERIFY(QFile::exists(m_src + QStringLiteral("/a.txt"))); // nothing moves before the paste
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QVERIFY(!QFile::exists(m_src + QStringLiteral("/a.txt")));
    QVERIFY(!QFileInfo::exists(m_src + QStringLiteral("/tree")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/tree/inner/deep.bin")).size(), 70000);
    // The cut files have left their place: a second paste has nothing to move.
    QVERIFY(!ShellVerbs::ClipboardHasFiles());
}

void tst_ShVerbs::moveKeepsSourceWhenReplaceRefused()
{
    writeFile(m_dst + QStringLiteral("/tree/inner/deep.bin"), "theirs");
    QString error;
    m_prompts->buttonAnswers << QMessageBox::No;
    // A move that has to copy (the target folder exists) keeps the source
    // when the user keeps the target's file.
    QVERIFY(
        ShellVerbs::CopyOrMove(nullptr, { m_src + QStringLiteral("/tree") }, m_dst, true, &error));
    QCOMPARE(readFile(m_dst + QStringLiteral("/tree/inner/deep.bin")), QByteArray("theirs"));
    QCOMPARE(readFile(m_src + QStringLiteral("/tree/inner/deep.bin")).size(), 70000);
}

void tst_ShVerbs::pasteFromAnotherFileManager_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("moves");
    QTest::newRow("gnome copy") << "gnome-copy" << false;
    QTest::newRow("gnome cut") << "gnome-cut" << true;
    QTest::newRow("plain uri-list") << "uri" << false;
    QTest::newRow("uri-list with kde cut mark") << "kde-cut" << true;
}

void tst_ShVerbs::pasteFromAnotherFileManager()
{
    QFETCH(QString, format);
    QFETCH(bool, moves);
    const QUrl url = QUrl::fromLocalFile(m_src + QStringLiteral("/a.txt"));
    auto* data = new QMimeData; // the clipboard takes it
    if (format.startsWith(QLatin1String("gnome")))
        data->setData(QStringLiteral("x-special/gnome-copied-files"),
            (format == QLatin1String("gnome-cut") ? "cut\n" : "copy\n") + url.toEncoded());
    else
        data->setUrls({ url });
    if (format == QLatin1String("kde-cut"))
        data->setData(QStringLiteral("application/x-kde-cutselection"), "1");
    QGuiApplication::clipboard()->setMimeData(data);
    PTxShList* dst = makeList(m_dst);
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QCOMPARE(QFile::exists(m_src + QStringLiteral("/a.txt")), !moves);
}

void tst_ShVerbs::copyIntoSameFolderMakesACopy()
{
    PTxShList* src = makeList(m_src);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("copy")));
    QVERIFY(src->DoCommandForFolder(QStringLiteral("paste")));
    QVERIFY(src->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_src + QStringLiteral("/a (copy).txt")), QByteArray("alpha"));
    QCOMPARE(readFile(m_src + QStringLiteral("/a (copy 2).txt")), QByteArray("alpha"));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
    // Cut and paste into the same folder changes nothing.
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("cut")));
    QVERIFY(src->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_src + QStringLiteral("/a.txt")), QByteArray("alpha"));
}

void tst_ShVerbs::folderIntoItselfIsRefused()
{
    QString error;
    QVERIFY(!ShellVerbs::CopyOrMove(nullptr, { m_src + QStringLiteral("/tree") },
        m_src + QStringLiteral("/tree/inner"), false, &error));
    QVERIFY(error.contains(QLatin1String("into itself")));
    QVERIFY(!QFileInfo::exists(m_src + QStringLiteral("/tree/inner/tree")));
    QVERIFY(!ShellVerbs::CopyOrMove(nullptr, { m_src + QStringLiteral("/tree") },
        m_src + QStringLiteral("/tree"), true, &error));
    QVERIFY(QFileInfo::exists(m_src + QStringLiteral("/tree/inner/deep.bin")));
}

void tst_ShVerbs::cancelledCopyLeavesNoPartialFile()
{
    const QByteArray big(ShellVerbs::kProgressBytes * 3, 'b');
    writeFile(m_src + QStringLiteral("/big.bin"), big);
    writeFile(m_dst + QStringLiteral("/big.bin"), "old");
    PTxShList* dst = makeList(m_dst);
    ShellVerbs::SetClipboardFiles({ m_src + QStringLiteral("/big.bin") }, true);
    m_prompts->buttonAnswers << QMessageBox::Yes; // replace the old one
    // Cancel as soon as the progress shows.
    QTimer canceller;
    int shown = 0;
    connect(&canceller, &QTimer::timeout, dst, [&] {
        if (auto* p = dst->findChild<QProgressDialog*>()) {
            ++shown;
            p->cancel();
        }
    });
    canceller.start(0);
    QVERIFY(!dst->DoCommandForFolder(QStringLiteral("paste")));
    canceller.stop();
    QVERIFY(shown > 0);
    // The old file is still whole, no piece of the new one is left, and the
    // source of the cancelled move stays.
    QCOMPARE(readFile(m_dst + QStringLiteral("/big.bin")), QByteArray("old"));
    QVERIFY(!QFile::exists(m_dst + QStringLiteral("/big.bin.corvane-part")));
    QCOMPARE(QFileInfo(m_src + QStringLiteral("/big.bin")).size(), big.size());
    QVERIFY(!dst->findChild<QProgressDialog*>());
}

void tst_ShVerbs::symlinkedFoldersAreNotFollowed()
{
    const QString outside = m_env->path(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/big.bin"), QByteArray(50000, 'o'));
    QVERIFY(QFile::link(outside, m_src + QStringLiteral("/tree/link")));
    // Sizes do not count what a link points to.
    qint64 files = 0, folders = 0;
    QCOMPARE(
        ShellVerbs::TreeSize(m_src + QStringLiteral("/tree"), &files, &folders), qint64(70000));
    QCOMPARE(files, qint64(2)); // deep.bin and the link itself
    QCOMPARE(folders, qint64(1));
    // A copy carries the link, not the folder behind it.
    QString error;
    QVERIFY(
        ShellVerbs::CopyOrMove(nullptr, { m_src + QStringLiteral("/tree") }, m_dst, false, &error));
    const QFileInfo copied(m_dst + QStringLiteral("/tree/link"));
    QVERIFY(copied.isSymLink());
    QCOMPARE(copied.symLinkTarget(), outside);
    // Deleting for good removes the link and leaves its target alone.
    m_prompts->buttonAnswers << QMessageBox::Yes;
    QVERIFY(ShellVerbs::DeletePaths(nullptr, { m_dst + QStringLiteral("/tree") }, true, &error));
    QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/tree")));
    QCOMPARE(readFile(outside + QStringLiteral("/big.bin")).size(), 50000);
}

void tst_ShVerbs::deleteMovesToTrashAfterConfirmation()
{
    PTxShList* src = makeList(m_src);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    m_prompts->buttonAnswers << QMessageBox::No;
    QVERIFY(!src->DoCommandForAllSelected(QStringLiteral("Delete")));
    QVERIFY(QFile::exists(m_src + QStringLiteral("/a.txt")));
    QSignalSpy deleted(src, &PTxShList::OnItemDeleted);
    QSignalSpy command(src, &PTxShList::OnItemsCommand);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("Delete")));
    QVERIFY(!QFile::exists(m_src + QStringLiteral("/a.txt")));
    const QString trashed = m_env->path(QStringLiteral("data/Trash/files/a.txt"));
    QCOMPARE(readFile(trashed), QByteArray("alpha"));
    QVERIFY(QFile::exists(m_env->path(QStringLiteral("data/Trash/info/a.txt.trashinfo"))));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(command.count(), 1);
    QVERIFY(src->ItemByPath(m_src + QStringLiteral("/a.txt")).isNull());
}

void tst_ShVerbs::shiftDeleteDeletesForGood()
{
    PTxShList* src = makeList(m_src);
    src->show();
    src->ItemByPath(m_src + QStringLiteral("/tree")).setSelected(true);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    QTest::keyClick(src->ViewWidget(), Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QVERIFY(m_prompts->asked.first().text.contains(QLatin1String("for good")));
    QVERIFY(!QFileInfo::exists(m_src + QStringLiteral("/tree")));
    QVERIFY(!QFileInfo::exists(m_env->path(QStringLiteral("data/Trash/files/tree"))));
}

void tst_ShVerbs::propertiesAndFind()
{
    PTxShList* src = makeList(m_src);
    src->ItemByPath(m_src + QStringLiteral("/tree")).setSelected(true);
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("Properties")));
    auto* props = src->findChild<PTxShPropertiesDialog*>();
    QVERIFY(props);
    QCOMPARE(props->fieldText(QStringLiteral("Type")), QStringLiteral("File Folder"));
    QVERIFY(props->fieldText(QStringLiteral("Size")).contains(QLatin1String("70,000 bytes")));
    QCOMPARE(props->fieldText(QStringLiteral("Contains")), QStringLiteral("1 Files, 1 Folders"));
    QCOMPARE(PTxShPropertiesDialog::PermissionText(0754), QStringLiteral("rwxr-xr--"));
    delete props;

    const QString outside = m_env->path(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/deep-too.bin"), "x");
    QVERIFY(QFile::link(outside, m_src + QStringLiteral("/linked")));
    QVERIFY(src->DoCommandForFolder(QStringLiteral("FIND")));
    auto* find = src->findChild<PTxShFindDialog*>();
    QVERIFY(find);
    QCOMPARE(find->root(), m_src);
    find->setPattern(QStringLiteral("deep"));
    find->StartFind();
    // Found under the folder, but not through the symlinked folder.
    QCOMPARE(find->results(), QStringList { m_src + QStringLiteral("/tree/inner/deep.bin") });
    find->setPattern(QStringLiteral("*.TXT"));
    find->StartFind();
    QCOMPARE(find->results(), QStringList { m_src + QStringLiteral("/a.txt") });
    delete find;
}

QTEST_MAIN(tst_ShVerbs)
#include "tst_shverbs.moc"
