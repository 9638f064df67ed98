/*
 * Runs the file verbs of a folder list (copy, cut, paste, delete, rename, properties, find)
 * against real files in a throwaway folder tree and checks both the disk and the questions the
 * user would have seen. Each test queues button answers in a recorder that stands in for message
 * boxes, runs a verb through a list or through ShellVerbs directly, then compares file contents,
 * leftover names and recorded texts. Answers are used in the order they are queued, so a test must
 * know the order in which the questions come. Cases that depend on missing permissions cannot be
 * shown as root, so they start a probe as an unprivileged user; main recognises the probe's
 * arguments and runs it in place of the tests.
 */
#include "ShellTestEnv.h"

#include "platform/files/FolderNames.h"
#include "platform/shell/PTxShFindDialog.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/PTxShPropertiesDialog.h"
#include "platform/shell/ShellVerbs.h"
#include "tests/support/NobodyProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files named by bytes that need not be UTF-8.
void writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    // Goes straight to the system call with the bytes as given: a path that passes through QString
    // can lose bytes that are not valid UTF-8. An existing file is emptied first, so it ends up
    // holding exactly the given bytes.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// Returns the marker "<missing>" when the file cannot be opened, so that a test table can tell an
// absent file from an empty one with a plain comparison.
QByteArray readRaw(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buf[256];
    // Each read gives at most 256 bytes and the loop appends just the n bytes received; 0 at the
    // end of the file or a negative result on an error ends it.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// Names in a folder other than those expected: leftovers of a copy.
QStringList strayNames(const QString& folder, const QStringList& expected)
{
    // Hidden and System are part of the filter so that dot files, broken links and pipes are
    // reported as well; without them a hidden temporary file would go unnoticed. An empty result
    // means that nothing unexpected is there, but not that the expected names exist.
    QStringList out;
    for (const QString& n : QDir(folder).entryList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!expected.contains(n))
            out << n;
    return out;
}

} // namespace

// Qt Test calls init and cleanup around every test function, and for a function with a _data
// partner around every row, so no row sees the files, answers or clipboard content of another. The
// private slots run in the order in which they are declared.
class tst_ShVerbs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void verbNames_data();
    void verbNames();
    void copyPasteCopiesBytesAndAsksBeforeReplacing();
    void cutPasteMoves();
    void moveKeepsSourceWhenReplaceRefused();
    void pasteFromAnotherFileManager_data();
    void pasteFromAnotherFileManager();
    void copyIntoSameFolderMakesACopy();
    void pasteIntoAFolderShownThroughALink_data();
    void pasteIntoAFolderShownThroughALink();
    void folderIntoItselfIsRefused();
    void cancelledCopyLeavesNoPartialFile();
    void symlinkedFoldersAreNotFollowed();
    void deleteMovesToTrashAfterConfirmation();
    void folderDeleteDeclinedSaysNothing_data();
    void folderDeleteDeclinedSaysNothing();
    void shiftDeleteDeletesForGood();
    void propertiesAndFind();
    void rawNamesReachTheirOwnItem_data();
    void rawNamesReachTheirOwnItem();
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void copyWritesAFreshPrivatePartFile();
    void trashRefusalSaysWhy();
    void secondDeleteWaitsForTheFirst();
    void moveKeepsEverySourceNotCopiedWhole();
    void copyNamesEveryItemNotCopied_data();
    void copyNamesEveryItemNotCopied();
    void deleteInAFolderOfRootsSaysWhyOnce_data();
    void deleteInAFolderOfRootsSaysWhyOnce();
    void deleteTakesFoldersItCannotSearch();

private:
    // The returned list belongs to m_lists and is valid until cleanup; callers must not delete it.
    PTxShList* makeList(const QString& folder);
    // Owns the folder tree the tests work in. It is built anew by init, so paths taken from it
    // hold for one row only.
    std::unique_ptr<ShellTestEnv> m_env;
    // Points to the recorder that init installs. Tests push answers into buttonAnswers and read
    // back what was asked; the pointer must not be used once cleanup has taken the recorder out.
    RecordingPrompts* m_prompts = nullptr;
    QString m_src, m_dst;
    // Holds pointers rather than lists, so a list stays at its address when a second makeList call
    // makes the vector grow.
    std::vector<std::unique_ptr<PTxShList>> m_lists;
};

void tst_ShVerbs::init()
{
    // Comes first, because the paths below are taken from the new environment.
    m_env = std::make_unique<ShellTestEnv>();
    m_prompts = installPrompts();
    m_src = m_env->path(QStringLiteral("home/src"));
    m_dst = m_env->path(QStringLiteral("home/dst"));
    // The fixture shared by the tests: one small file, and a tree of one folder in a folder with a
    // single file of 70000 bytes. Several expectations below depend on exactly these counts and
    // sizes.
    writeFile(m_src + QStringLiteral("/a.txt"), "alpha");
    writeFile(m_src + QStringLiteral("/tree/inner/deep.bin"), QByteArray(70000, 'd'));
    QDir().mkpath(m_dst);
    // The clipboard belongs to the application and outlives a test, so files left there by an
    // earlier row could otherwise be pasted by this one.
    QGuiApplication::clipboard()->clear();
}

void tst_ShVerbs::cleanup()
{
    // Undoes init from the end: the lists go while the recorder and their folders still exist, and
    // the folders go last.
    m_lists.clear();
    Prompts::set(nullptr);
    m_env.reset();
}

PTxShList* tst_ShVerbs::makeList(const QString& folder)
{
    m_lists.push_back(std::make_unique<PTxShList>());
    PTxShList* list = m_lists.back().get();
    // A folder that cannot be opened is only reported as a warning and the list is returned all
    // the same; the test then fails at its own check on the items, with the reason in the log.
    if (!list->Folder()->setPathName(folder))
        qWarning() << list->Folder()->LastError();
    return list;
}

// The rows fix how a typed verb is matched: case and surrounding blanks do not matter, some verbs
// have more than one spelling, and the whole word must match, so "del" is not taken for "delete".
void tst_ShVerbs::verbNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ShellVerb>("verb");
    QTest::newRow("lower case") << "paste" << ShellVerb::Paste;
    QTest::newRow("as the menus spell it") << "Properties" << ShellVerb::Properties;
    QTest::newRow("upper case") << "FIND" << ShellVerb::Find;
    QTest::newRow("blanks around") << " Cut " << ShellVerb::Cut;
    QTest::newRow("for good") << "DeleteForGood" << ShellVerb::DeleteForGood;
    QTest::newRow("for good, in words") << "delete permanently" << ShellVerb::DeleteForGood;
    QTest::newRow("the list's own") << "rename" << ShellVerb::Rename;
    QTest::newRow("unknown") << "format" << ShellVerb::Unknown;
    QTest::newRow("a part is not the verb") << "del" << ShellVerb::Unknown;
}

void tst_ShVerbs::verbNames()
{
    QFETCH(QString, text);
    QFETCH(ShellVerb, verb);
    QCOMPARE(ShellVerbs::VerbNamed(text), verb);
}

// Pastes the same two items four times: into an empty folder, then with the clash refused, then
// accepted, then cancelled. The clipboard is filled once, so this also shows that copied files
// remain available after a paste.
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
    // Two entries for the two selected items: the folder is passed as one URL and its content is
    // not listed.
    QCOMPARE(clip->urls().size(), 2);
    QVERIFY(QString::fromUtf8(clip->data(QStringLiteral("x-special/gnome-copied-files")))
                .startsWith(QLatin1String("copy\nfile://")));

    // Set up before the paste, as a spy counts only the signals sent after its creation.
    QSignalSpy added(dst, &PTxShList::OnItemAdded);
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/tree/inner/deep.bin")), QByteArray(70000, 'd'));
    // Two signals for a.txt and tree; what lies deeper, such as tree/inner/deep.bin, is not an
    // item of this list.
    QCOMPARE(added.count(), 2); // shown at once
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);

    // Pasting again asks once to merge the folder, then for each clash; No
    // keeps the file as it is.
    writeFile(m_dst + QStringLiteral("/a.txt"), "changed");
    // Used in the order asked: Yes merges tree, No keeps the existing deep.bin, No keeps the
    // changed a.txt. The first paste asked nothing, so the total is 3.
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::No << QMessageBox::No;
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 3);
    QVERIFY2(m_prompts->asked.at(0).text.startsWith(
                 QLatin1String("The folder already holds a folder named \"tree\".")),
        qPrintable(m_prompts->asked.at(0).text));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("changed"));
    // Yes replaces it (folders come first: the question for deep.bin is the first).
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::No << QMessageBox::Yes;
    // The answers now run Yes to merge tree, No for deep.bin, Yes for a.txt, which turns "changed"
    // back into "alpha".
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    // A replaced file must not leave a temporary or a backup copy beside it.
    QCOMPARE(strayNames(m_dst, { QStringLiteral("a.txt"), QStringLiteral("tree") }), QStringList());
    // Cancel stops without touching the rest.
    writeFile(m_dst + QStringLiteral("/a.txt"), "again");
    // Goes to the first question, the one about merging tree, so the paste ends before a.txt is
    // reached and "again" survives. A cancelled paste returns false, whereas one with refused
    // files returned true above.
    m_prompts->buttonAnswers << QMessageBox::Cancel;
    QVERIFY(!dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("again"));
}

// Cut only marks the files; the paste moves them. The test therefore looks at the source both
// before and after the paste.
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
    // The content is checked as well as the names, down to the nested file, so that a move which
    // brought over only empty folders would fail.
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/tree/inner/deep.bin")).size(), 70000);
    // The cut files have left their place: a second paste has nothing to move.
    QVERIFY(!ShellVerbs::ClipboardHasFiles());
}

void tst_ShVerbs::moveKeepsSourceWhenReplaceRefused()
{
    // Builds tree/inner in the target beforehand, so the source folder cannot simply be renamed
    // into place.
    writeFile(m_dst + QStringLiteral("/tree/inner/deep.bin"), "theirs");
    m_prompts->buttonAnswers << QMessageBox::No;
    // A move that has to copy (the target folder exists) keeps the source
    // when the user keeps the target's file.
    QVERIFY(ShellVerbs::CopyOrMove(nullptr, { m_src + QStringLiteral("/tree") }, m_dst, true).ok());
    // Refusing is the user's choice and not a failure: the result is ok, yet both sides keep what
    // they had, "theirs" in the target and the 70000 bytes in the source.
    QCOMPARE(readFile(m_dst + QStringLiteral("/tree/inner/deep.bin")), QByteArray("theirs"));
    QCOMPARE(readFile(m_src + QStringLiteral("/tree/inner/deep.bin")).size(), 70000);
}

// Each row is one way in which another program may mark files as copied or cut; the moves column
// says whether the source must be gone after the paste.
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
    // The gnome rows set this format alone, without a URL list, so the paste has to read the files
    // and the verb from it: a first line "copy" or "cut", then the encoded URL.
    if (format.startsWith(QLatin1String("gnome")))
        data->setData(QStringLiteral("x-special/gnome-copied-files"),
            (format == QLatin1String("gnome-cut") ? "cut\n" : "copy\n") + url.toEncoded());
    else
        data->setUrls({ url });
    // The mark is added to the URL list set just above; the list by itself says nothing about
    // moving and is taken as a copy.
    if (format == QLatin1String("kde-cut"))
        data->setData(QStringLiteral("application/x-kde-cutselection"), "1");
    QGuiApplication::clipboard()->setMimeData(data);
    PTxShList* dst = makeList(m_dst);
    QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.txt")), QByteArray("alpha"));
    // The target holds the file in each row, so only the presence of the source tells a copy from
    // a move.
    QCOMPARE(QFile::exists(m_src + QStringLiteral("/a.txt")), !moves);
}

// A paste into the folder the files came from must not clash with the originals: it picks a free
// name and asks nothing.
void tst_ShVerbs::copyIntoSameFolderMakesACopy()
{
    PTxShList* src = makeList(m_src);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("copy")));
    QVERIFY(src->DoCommandForFolder(QStringLiteral("paste")));
    QVERIFY(src->DoCommandForFolder(QStringLiteral("paste")));
    // The mark goes before the suffix, so the file keeps its type. The first paste takes "a
    // (copy).txt"; the second finds that name in use and takes "a (copy 2).txt".
    QCOMPARE(readFile(m_src + QStringLiteral("/a (copy).txt")), QByteArray("alpha"));
    QCOMPARE(readFile(m_src + QStringLiteral("/a (copy 2).txt")), QByteArray("alpha"));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
    // Cut and paste into the same folder changes nothing.
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("cut")));
    // Nothing has to be moved here, and that counts as success: the paste returns true and a.txt
    // stays under its own name.
    QVERIFY(src->DoCommandForFolder(QStringLiteral("paste")));
    QCOMPARE(readFile(m_src + QStringLiteral("/a.txt")), QByteArray("alpha"));
}

// A panel may show a folder through a link to it: Paste goes into the
// folder the link leads to, and a paste into the folder the items came from
// (spelt another way) is a paste into the same folder.
void tst_ShVerbs::pasteIntoAFolderShownThroughALink_data()
{
    QTest::addColumn<QString>("into"); // "source" or "another", reached through a link
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QStringList>("inSource");
    QTest::addColumn<QStringList>("inTarget"); // the other folder
    // In the order QDir::entryList gives by default, by name, since the test compares whole lists:
    // the blank in "a (copy).txt" sorts before the dot in "a.txt".
    const QStringList both { "a (copy).txt", "a.txt", "tree", "tree (copy)" };
    QTest::newRow("copy into its own folder") << "source"
                                              << "copy" << both << QStringList();
    // The link leads back to the source, so the cut is a move onto itself: no copies appear and
    // nothing is lost.
    QTest::newRow("move into its own folder")
        << "source"
        << "cut" << QStringList { "a.txt", "tree" } << QStringList();
    QTest::newRow("copy into another folder")
        << "another"
        << "copy" << QStringList { "a.txt", "tree" } << QStringList { "a.txt", "tree" };
    QTest::newRow("move into another folder")
        << "another"
        << "cut" << QStringList() << QStringList { "a.txt", "tree" };
}

void tst_ShVerbs::pasteIntoAFolderShownThroughALink()
{
    QFETCH(QString, into);
    QFETCH(QString, verb);
    QFETCH(QStringList, inSource);
    QFETCH(QStringList, inTarget);
    // The link lies beside src and dst and not in either, so it does not show up in the listings
    // compared at the end.
    const QString link = m_env->path(QStringLiteral("home/link"));
    QVERIFY(QFile::link(into == QLatin1String("source") ? m_src : m_dst, link));
    PTxShList* src = makeList(m_src);
    // Same folder as src or dst, but under another path; a comparison of path strings would take
    // it for a different one.
    PTxShList* shown = makeList(link);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    src->ItemByPath(m_src + QStringLiteral("/tree")).setSelected(true);
    QVERIFY(src->DoCommandForAllSelected(verb));
    QVERIFY(shown->DoCommandForFolder(QStringLiteral("paste")));
    // Without seeing through the link, a paste into the source would meet its own items as clashes
    // and ask about them.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 0);
    // Lists hidden names too, so that a leftover part file makes the comparison fail.
    const auto names = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    QCOMPARE(names(m_src), inSource);
    QCOMPARE(names(m_dst), inTarget);
    // Reads every item on both sides. Names beginning with "a" are a.txt and its copy; the others
    // are tree and its copy, whose nested file must have its full 70000 bytes.
    for (const QString& folder : { m_src, m_dst }) {
        for (const QString& name : names(folder)) {
            if (name.startsWith(QLatin1String("a")))
                QCOMPARE(readFile(folder + QLatin1Char('/') + name), QByteArray("alpha"));
            else
                QCOMPARE(
                    readFile(folder + QLatin1Char('/') + name + QStringLiteral("/inner/deep.bin"))
                        .size(),
                    70000);
        }
    }
}

// Copying a folder into its own subtree would keep finding what it has just written, and moving it
// there would cut the subtree off. Both must be refused before anything is touched.
void tst_ShVerbs::folderIntoItselfIsRefused()
{
    // The last argument chooses the operation: false copies, true moves.
    VerbResult result = ShellVerbs::CopyOrMove(
        nullptr, { m_src + QStringLiteral("/tree") }, m_src + QStringLiteral("/tree/inner"), false);
    QVERIFY(!result.ok());
    QVERIFY(result.error().contains(QLatin1String("into itself")));
    QVERIFY(!QFileInfo::exists(m_src + QStringLiteral("/tree/inner/tree")));
    // The target may also be the folder itself and not only something below it.
    QVERIFY(!ShellVerbs::CopyOrMove(
        nullptr, { m_src + QStringLiteral("/tree") }, m_src + QStringLiteral("/tree"), true)
                 .ok());
    QVERIFY(QFileInfo::exists(m_src + QStringLiteral("/tree/inner/deep.bin")));
    // Reached through a link to the folder itself: decided on the disk, not the spelling.
    QVERIFY(QFile::link(m_src + QStringLiteral("/tree"), m_dst + QStringLiteral("/link")));
    // The link in dst leads to tree, so "link/inner" is really tree/inner although the path begins
    // with another folder. Copy and move are both tried.
    for (const bool move : { false, true }) {
        result = ShellVerbs::CopyOrMove(nullptr, { m_src + QStringLiteral("/tree") },
            m_dst + QStringLiteral("/link/inner"), move);
        QVERIFY(!result.ok());
        QVERIFY(result.error().contains(QLatin1String("into itself")));
        // Looks under the real path, where a folder created through the link would appear.
        QVERIFY(!QFileInfo::exists(m_src + QStringLiteral("/tree/inner/tree")));
        QVERIFY(QFileInfo::exists(m_src + QStringLiteral("/tree/inner/deep.bin")));
    }
}

void tst_ShVerbs::cancelledCopyLeavesNoPartialFile()
{
    // Sized from kProgressBytes so that the copy is large enough to show its progress dialog,
    // which the test needs in order to press Cancel.
    const QByteArray big(ShellVerbs::kProgressBytes * 3, 'b');
    writeFile(m_src + QStringLiteral("/big.bin"), big);
    writeFile(m_dst + QStringLiteral("/big.bin"), "old");
    PTxShList* dst = makeList(m_dst);
    // The true marks the file as cut, so the paste is a move and the source is at stake too.
    ShellVerbs::SetClipboardFiles({ m_src + QStringLiteral("/big.bin") }, true);
    m_prompts->buttonAnswers << QMessageBox::Yes; // replace the old one
    // Cancel as soon as the progress shows.
    QTimer canceller;
    int shown = 0;
    QObject scope; // the timer's handler ends before the count it writes
    // Runs from inside the paste, whenever the copy lets events be handled. The dialog is looked
    // up as a child of the list each time, because it does not exist until the progress shows.
    connect(&canceller, &QTimer::timeout, &scope, [&] {
        if (auto* p = dst->findChild<QProgressDialog*>()) {
            ++shown;
            p->cancel();
        }
    });
    // An interval of 0 fires each time the event loop has nothing else to do, so the dialog is
    // caught soon after it appears. The timer must be running before the paste, which does not
    // return until it is over.
    canceller.start(0);
    QVERIFY(!dst->DoCommandForFolder(QStringLiteral("paste")));
    canceller.stop();
    // Proves that the dialog was really seen and cancelled; otherwise a paste that failed for
    // another reason could pass the checks that follow.
    QVERIFY(shown > 0);
    // The old file is still whole, no piece of the new one is left, and the
    // source of the cancelled move stays.
    QCOMPARE(readFile(m_dst + QStringLiteral("/big.bin")), QByteArray("old"));
    QCOMPARE(strayNames(m_dst, { QStringLiteral("big.bin") }), QStringList());
    QCOMPARE(QFileInfo(m_src + QStringLiteral("/big.bin")).size(), big.size());
    // The dialog must be gone as well, and not just hidden, since later lookups by type would find
    // it again.
    QVERIFY(!dst->findChild<QProgressDialog*>());
}

// Puts a link to a folder outside the tree into the tree and checks that sizing, copying and
// deleting treat it as an item of its own.
void tst_ShVerbs::symlinkedFoldersAreNotFollowed()
{
    const QString outside = m_env->path(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/big.bin"), QByteArray(50000, 'o'));
    QVERIFY(QFile::link(outside, m_src + QStringLiteral("/tree/link")));
    // Sizes do not count what a link points to.
    qint64 files = 0, folders = 0;
    // The total is deep.bin alone: neither the 50000 bytes behind the link nor the length of the
    // link itself is added.
    QCOMPARE(
        ShellVerbs::TreeSize(m_src + QStringLiteral("/tree"), &files, &folders), qint64(70000));
    QCOMPARE(files, qint64(2)); // deep.bin and the link itself
    // Only "inner" counts; the folder the question was asked about is not included.
    QCOMPARE(folders, qint64(1));
    // A copy carries the link, not the folder behind it.
    QVERIFY(
        ShellVerbs::CopyOrMove(nullptr, { m_src + QStringLiteral("/tree") }, m_dst, false).ok());
    const QFileInfo copied(m_dst + QStringLiteral("/tree/link"));
    QVERIFY(copied.isSymLink());
    // The copied link still leads to the same outside folder, so it was recreated and not resolved
    // into a folder of files.
    QCOMPARE(copied.symLinkTarget(), outside);
    // Deleting for good removes the link and leaves its target alone; a No
    // to the question first is a cancel, with nothing to tell.
    m_prompts->buttonAnswers << QMessageBox::No << QMessageBox::Yes;
    // With true as the last argument the paths are deleted for good instead of going to the trash.
    // The queued No answers this call and the Yes the next one.
    const VerbResult declined
        = ShellVerbs::DeletePaths(nullptr, { m_dst + QStringLiteral("/tree") }, true);
    // A refusal is told apart from a failure: cancelled is set and the error text is empty, so the
    // caller has nothing to show.
    QVERIFY(declined.cancelled());
    QVERIFY(declined.error().isEmpty());
    QVERIFY(ShellVerbs::DeletePaths(nullptr, { m_dst + QStringLiteral("/tree") }, true).ok());
    QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/tree")));
    // The decisive check: a delete that walked through the link would have emptied the outside
    // folder.
    QCOMPARE(readFile(outside + QStringLiteral("/big.bin")).size(), 50000);
}

void tst_ShVerbs::deleteMovesToTrashAfterConfirmation()
{
    PTxShList* src = makeList(m_src);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    m_prompts->buttonAnswers << QMessageBox::No;
    // Declining makes the command return false, the same as a failure would; the message count
    // below shows that it was not reported as one.
    QVERIFY(!src->DoCommandForAllSelected(QStringLiteral("Delete")));
    QVERIFY(QFile::exists(m_src + QStringLiteral("/a.txt")));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1); // the question; the No says nothing
    // The spies start after the declined attempt, so the counts of 1 belong to the confirmed
    // delete alone.
    QSignalSpy deleted(src, &PTxShList::OnItemDeleted);
    QSignalSpy command(src, &PTxShList::OnItemsCommand);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("Delete")));
    QVERIFY(!QFile::exists(m_src + QStringLiteral("/a.txt")));
    // The trash lies under the environment's own data folder, so the test does not touch the trash
    // of the user running it. A trashed file has two parts, the content in "files" and a record in
    // "info".
    const QString trashed = m_env->path(QStringLiteral("data/Trash/files/a.txt"));
    QCOMPARE(readFile(trashed), QByteArray("alpha"));
    QVERIFY(QFile::exists(m_env->path(QStringLiteral("data/Trash/info/a.txt.trashinfo"))));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(command.count(), 1);
    // The list drops the item as part of the command; no refresh is asked for here.
    QVERIFY(src->ItemByPath(m_src + QStringLiteral("/a.txt")).isNull());
}

void tst_ShVerbs::folderDeleteDeclinedSaysNothing_data()
{
    QTest::addColumn<QString>("verb");
    QTest::newRow("to the trash") << "Delete";
    QTest::newRow("for good") << "deleteforgood";
    QTest::newRow("for good, in words") << "delete permanently";
}

// The listed folder itself: a No to the question leaves it and tells nothing more.
void tst_ShVerbs::folderDeleteDeclinedSaysNothing()
{
    QFETCH(QString, verb);
    const QString folder = m_src + QStringLiteral("/tree");
    PTxShList* list = makeList(folder);
    m_prompts->buttonAnswers << QMessageBox::No;
    // DoCommandForFolder acts on the folder being shown and not on a selection, so this verb is
    // about to remove the list's own folder.
    QVERIFY(!list->DoCommandForFolder(verb));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/inner/deep.bin")));
    // The list must go on showing the folder; leaving it before the answer is known would strand
    // the user elsewhere.
    QCOMPARE(list->Folder()->PathName(), folder);
}

void tst_ShVerbs::shiftDeleteDeletesForGood()
{
    PTxShList* src = makeList(m_src);
    src->show();
    src->ItemByPath(m_src + QStringLiteral("/tree")).setSelected(true);
    m_prompts->buttonAnswers << QMessageBox::Yes;
    // Sends the key to the view itself, so the shortcut is tested along with the delete, which the
    // verb text alone would not do.
    QTest::keyClick(src->ViewWidget(), Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QVERIFY(m_prompts->asked.first().text.contains(QLatin1String("for good")));
    QVERIFY(!QFileInfo::exists(m_src + QStringLiteral("/tree")));
    // The folder is gone in either kind of delete; only its absence from the trash shows that this
    // one was final.
    QVERIFY(!QFileInfo::exists(m_env->path(QStringLiteral("data/Trash/files/tree"))));
}

// Both verbs open a dialog that is a child of the list and return while it is still open, which is
// why the test can look it up with findChild.
void tst_ShVerbs::propertiesAndFind()
{
    PTxShList* src = makeList(m_src);
    src->ItemByPath(m_src + QStringLiteral("/tree")).setSelected(true);
    QVERIFY(src->DoCommandForAllSelected(QStringLiteral("Properties")));
    auto* props = src->findChild<PTxShPropertiesDialog*>();
    QVERIFY(props);
    QCOMPARE(props->fieldText(QStringLiteral("Type")), QStringLiteral("File Folder"));
    QVERIFY(props->fieldText(QStringLiteral("Size")).contains(QLatin1String("70,000 bytes")));
    // Counted below tree: deep.bin is the one file and "inner" the one folder.
    QCOMPARE(props->fieldText(QStringLiteral("Contains")), QStringLiteral("1 Files, 1 Folders"));
    // One octal digit each for owner, group and others: 7 gives rwx, 5 gives r-x and 4 gives r--.
    QCOMPARE(PTxShPropertiesDialog::PermissionText(0754), QStringLiteral("rwxr-xr--"));
    delete props;

    const QString outside = m_env->path(QStringLiteral("outside"));
    // The name contains "deep" on purpose: a search that followed the link would report this file
    // as a second result.
    writeFile(outside + QStringLiteral("/deep-too.bin"), "x");
    QVERIFY(QFile::link(outside, m_src + QStringLiteral("/linked")));
    QVERIFY(src->DoCommandForFolder(QStringLiteral("FIND")));
    auto* find = src->findChild<PTxShFindDialog*>();
    QVERIFY(find);
    QCOMPARE(find->root(), m_src);
    find->setPattern(QStringLiteral("deep"));
    // The search is complete when this returns, so the results can be read on the next line.
    find->StartFind();
    // Found under the folder, but not through the symlinked folder.
    QCOMPARE(find->results(), QStringList { m_src + QStringLiteral("/tree/inner/deep.bin") });
    // A pattern with a wildcard is matched against the name without regard to case, so "*.TXT"
    // finds a.txt, while the plain "deep" above matched a part of the name.
    find->setPattern(QStringLiteral("*.TXT"));
    find->StartFind();
    QCOMPARE(find->results(), QStringList { m_src + QStringLiteral("/a.txt") });
    delete find;
}

// Beside "\xef\xbf\xbd.txt" (the bytes of U+FFFD), "\xff.txt" must be the one
// every verb reaches when its item is chosen.
void tst_ShVerbs::rawNamesReachTheirOwnItem_data()
{
    // The yesAnswers column is the number of confirmations a verb asks for: one for either delete
    // and none for the rest.
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("yesAnswers");
    QTest::addColumn<QByteArray>("leftInSource"); // what "\xff.txt" holds afterwards
    QTest::addColumn<QByteArray>("landed"); // what the target folder's "\xff.txt" holds
    QTest::newRow("delete for good")
        << "deleteforgood" << 1 << QByteArray("<missing>") << QByteArray("<missing>");
    QTest::newRow("delete to the trash")
        << "Delete" << 1 << QByteArray("<missing>") << QByteArray("<missing>");
    QTest::newRow("copy") << "copy" << 0 << QByteArray("raw") << QByteArray("raw");
    QTest::newRow("move") << "cut" << 0 << QByteArray("<missing>") << QByteArray("raw");
    // The file leaves its old name without going to the target folder, so both columns are
    // "<missing>"; the test checks the new name separately.
    QTest::newRow("rename") << "rename" << 0 << QByteArray("<missing>") << QByteArray("<missing>");
    QTest::newRow("properties") << "properties" << 0 << QByteArray("raw")
                                << QByteArray("<missing>");
}

void tst_ShVerbs::rawNamesReachTheirOwnItem()
{
    QFETCH(QString, verb);
    QFETCH(int, yesAnswers);
    QFETCH(QByteArray, leftInSource);
    QFETCH(QByteArray, landed);
    // The byte FF cannot occur in UTF-8, so decoding this name gives U+FFFD, which is also what
    // the second name decodes to. As QString paths the two files are the same, and a verb that
    // works from such a path would hit the wrong one.
    const QByteArray raw = QFile::encodeName(m_src) + "/\xff.txt";
    const QByteArray other = QFile::encodeName(m_src) + "/\xef\xbf\xbd.txt";
    writeRaw(raw, "raw");
    writeRaw(other, "other");
    PTxShList* src = makeList(m_src);
    PTxShList* dst = makeList(m_dst);
    PTxShListItem item;
    // Picks the item by the name it shows, as the path cannot tell the two apart. The byte FF read
    // as Windows-1252 is U+00FF, written in UTF-8 as C3 BF.
    for (int i = 0; i < src->Items().Count(); ++i)
        if (src->Items().Item(i).DisplayName()
            == QString::fromUtf8("\xc3\xbf.txt")) // shown as 1252
            item = src->Items().Item(i);
    // Stays null if no item shows that name, so a change in how names are displayed fails here and
    // not in a later verb.
    QVERIFY(item);
    // The text path with U+FFFD must still lead to an item, as a file with exactly that name
    // exists.
    QVERIFY(src->ItemByPath(m_src + QStringLiteral("/\uFFFD.txt")));
    item.setSelected(true);
    for (int i = 0; i < yesAnswers; ++i)
        m_prompts->buttonAnswers << QMessageBox::Yes;

    if (verb == QLatin1String("rename")) {
        QString error;
        // The item is named by its id, since its path would be ambiguous; only the new name is
        // given as text.
        QVERIFY2(src->model()->renameEntry(item.id(), QStringLiteral("renamed.txt"), &error),
            qPrintable(error));
        QCOMPARE(readFile(m_src + QStringLiteral("/renamed.txt")), QByteArray("raw"));
    } else if (verb == QLatin1String("properties")) {
        QVERIFY(item.DoCommand(verb));
        auto* props = src->findChild<PTxShPropertiesDialog*>();
        QVERIFY(props);
        QCOMPARE(props->fieldText(QStringLiteral("Name")), QString::fromUtf8("\xc3\xbf.txt"));
        // The size shows which file was opened: "raw" has 3 bytes, while "other" has 5.
        QVERIFY(props->fieldText(QStringLiteral("Size")).contains(QLatin1String("(3 bytes)")));
        delete props;
    } else {
        QVERIFY(item.DoCommand(verb));
        // Copy and cut only fill the clipboard, so the bytes of the name have to survive that step
        // too before the paste uses them.
        if (verb == QLatin1String("copy") || verb == QLatin1String("cut"))
            QVERIFY(dst->DoCommandForFolder(QStringLiteral("paste")));
    }
    QCOMPARE(readRaw(raw), leftInSource);
    QCOMPARE(readRaw(QFile::encodeName(m_dst) + "/\xff.txt"), landed);
    // Holds for every verb: the neighbour whose name decodes to the same text is neither changed
    // nor carried along.
    QCOMPARE(readRaw(other), QByteArray("other"));
    QCOMPARE(readRaw(QFile::encodeName(m_dst) + "/\xef\xbf\xbd.txt"), QByteArray("<missing>"));
    if (verb == QLatin1String("Delete")) {
        // The trash keeps the very bytes, and the info names them.
        const QByteArray trash = QFile::encodeName(m_env->path(QStringLiteral("data/Trash")));
        QCOMPARE(readRaw(trash + "/files/\xff.txt"), QByteArray("raw"));
        // The record stores the path percent-encoded, so the byte FF appears as %FF and the file
        // can be restored under its exact name.
        QVERIFY(readRaw(trash + "/info/\xff.txt.trashinfo")
                    .contains("\nPath=" + QFile::encodeName(m_src) + "/%FF.txt\n"));
        QCOMPARE(m_prompts->count(QStringLiteral("message")), 1); // the question, nothing more
    }
}

// Covers target names that are taken, taken by a hard link of the same file, or free. A rename
// that only changes the case deserves its own rows, because it is easily mistaken for a rename
// onto itself.
void tst_ShVerbs::renameNeverReplaces_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("linked"); // `to` is a hard link of `from`, not another file
    QTest::addColumn<bool>("renamed");
    QTest::newRow("case only, onto another item") << "readme"
                                                  << "README" << false << false;
    QTest::newRow("onto another item") << "readme"
                                       << "other" << false << false;
    QTest::newRow("case only, onto a link of itself") << "readme"
                                                      << "README" << true << false;
    // Blanks are part of a file name and must not be trimmed.
    QTest::newRow("blanks at both ends are kept") << "readme"
                                                  << "  readme 2 " << false << true;
    QTest::newRow("case only, free") << "readme"
                                     << "ReadMe" << false << true;
}

void tst_ShVerbs::renameNeverReplaces()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, linked);
    QFETCH(bool, renamed);
    const QString dir = m_env->path(QStringLiteral("home/names"));
    writeFile(dir + QLatin1Char('/') + from, "mine");
    // For these two names the target is left free, as the rename is meant to succeed; in the other
    // rows the name is taken first.
    if (to != QLatin1String("  readme 2 ") && to != QLatin1String("ReadMe")) {
        // A hard link makes both names the same file on disk, so a test for "same file" alone
        // would let the rename through and one of the two names would vanish.
        if (linked)
            QCOMPARE(::link(QFile::encodeName(dir + QLatin1Char('/') + from).constData(),
                         QFile::encodeName(dir + QLatin1Char('/') + to).constData()),
                0);
        else
            writeFile(dir + QLatin1Char('/') + to, "theirs");
    }
    PTxShList* list = makeList(dir);
    const PTxShListItem item = list->ItemByPath(dir + QLatin1Char('/') + from);
    QVERIFY(item);
    QString error;
    QCOMPARE(list->model()->renameEntry(item.id(), to, &error), renamed);
    // After a successful rename the target holds "mine". It also does when it is a hard link of
    // the source; in the remaining rows it must still hold "theirs".
    QCOMPARE(
        readFile(dir + QLatin1Char('/') + to), QByteArray(renamed || linked ? "mine" : "theirs"));
    QCOMPARE(QFile::exists(dir + QLatin1Char('/') + from), !renamed);
    if (!renamed)
        QVERIFY(error.contains(QLatin1String("already exists")));
    // Checks that no intermediate name used for the rename is left behind.
    QCOMPARE(strayNames(dir, { from, to }), QStringList());
}

// The copy of a file is written where nobody sees it (a planted link under
// a likely part name stays untouched, nothing shows in the folder until the
// copy is whole), and it is as private as its source.
void tst_ShVerbs::copyWritesAFreshPrivatePartFile()
{
    const QString secret = m_src + QStringLiteral("/secret.bin");
    // Large enough for the copy to let events run, which is when the watcher below gets its chance
    // to look.
    const QByteArray big(ShellVerbs::kProgressBytes * 2, 's');
    writeFile(secret, big);
    // Readable and writable by the owner alone; the copy is checked for the same rights at the
    // end.
    QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    const QString outside = m_env->path(QStringLiteral("outside.txt"));
    writeFile(outside, "untouched");
    // A copy that opened this name for writing would follow the link and overwrite the file
    // outside the folder.
    QVERIFY(QFile::link(outside, m_dst + QStringLiteral("/secret.bin.corvane-part")));

    // Look at the target folder whenever the copy lets events run.
    QStringList seen;
    QTimer watcher;
    // Only the planted link is expected, so even the final name secret.bin would be recorded if it
    // appeared while the copy was still running. The watcher is declared after the list it fills
    // and is therefore destroyed before it.
    connect(&watcher, &QTimer::timeout, this,
        [&] { seen << strayNames(m_dst, { QStringLiteral("secret.bin.corvane-part") }); });
    watcher.start(0);
    VerbResult result = ShellVerbs::CopyOrMove(nullptr, { secret }, m_dst, false);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    watcher.stop();
    QCOMPARE(seen, QStringList());
    QCOMPARE(readFile(outside), QByteArray("untouched"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/secret.bin")), big);
    // Qt reports the rights of the current user beside those of the owner, and here they are the
    // same person, so both pairs of flags are expected for a file with mode 0600.
    QCOMPARE(QFileInfo(m_dst + QStringLiteral("/secret.bin")).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // 250 letters and ".txt" make 254 characters, one short of the usual limit of 255 bytes for a
    // name. A temporary name made by adding a suffix to it would be too long and the copy would
    // fail.
    const QString longName = QString(250, QLatin1Char('n')) + QStringLiteral(".txt");
    writeFile(m_src + QLatin1Char('/') + longName, "long");
    result = ShellVerbs::CopyOrMove(nullptr, { m_src + QLatin1Char('/') + longName }, m_dst, false);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(readFile(m_dst + QLatin1Char('/') + longName), QByteArray("long"));
    // The planted link is expected to be there still; anything beyond it and the two copies is a
    // leftover.
    QCOMPARE(
        strayNames(m_dst,
            { QStringLiteral("secret.bin"), QStringLiteral("secret.bin.corvane-part"), longName }),
        QStringList());
}

void tst_ShVerbs::trashRefusalSaysWhy()
{
    // Where the trash should be there is a file: no trash can be made.
    const QString blocker = m_env->path(QStringLiteral("blocker"));
    writeFile(blocker, "a file, not a folder");
    // The trash would have to be created below a regular file, which the system refuses with
    // ENOTDIR. Permissions would not do for this, as root passes them.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));
    PTxShList* src = makeList(m_src);
    src->ItemByPath(m_src + QStringLiteral("/a.txt")).setSelected(true);
    // Yes confirms the move to the trash; No turns down the offer to delete for good that follows
    // its failure.
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::No;
    QVERIFY(!src->DoCommandForAllSelected(QStringLiteral("Delete")));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 2);
    const QString offer = m_prompts->asked.last().text;
    QVERIFY2(offer.startsWith(QLatin1String("\"a.txt\" cannot be moved to the trash: the trash ")),
        qPrintable(offer));
    // The message must name the place that failed, give the system's own reason and end with the
    // offer. The reason is built with strerror so that it matches in whatever language the system
    // uses.
    QVERIFY2(offer.contains(QLatin1String("blocker/share/Trash"))
            && offer.contains(QString::fromLocal8Bit(strerror(ENOTDIR)))
            && offer.endsWith(QLatin1String("Delete it for good?")),
        qPrintable(offer));
    // "No" keeps it, in the folder and in the list.
    QCOMPARE(readFile(m_src + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QVERIFY(src->ItemByPath(m_src + QStringLiteral("/a.txt")));
}

// A delete lets events run while it works; a second one started from them
// is refused with a beep, and the first one ends whole.
void tst_ShVerbs::secondDeleteWaitsForTheFirst()
{
    const QString many = m_env->path(QStringLiteral("many"));
    // Enough files to keep the delete busy while events run, so that the second one starts in the
    // middle of it.
    for (int i = 0; i < 2000; ++i)
        writeFile(many + QStringLiteral("/f%1.txt").arg(i), "x");
    PTxShList* list = makeList(many);
    QList<PTxShListItem> all;
    for (int i = 0; i < list->Items().Count(); ++i)
        all << list->Items().Item(i);
    list->SetItemsSelected(all, true);
    // One answer would do. The spare Yes lets a second question be answered if one is asked, and
    // the message count then gives it away.
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::Yes;
    // Keeps three outcomes apart: -1 means the second command did not run, 0 that it was refused
    // and 1 that it was accepted. Comparing with 0 below therefore also proves that it ran.
    int second = -1;
    QObject scope; // the timer's handler ends before the locals it uses
    // Queued before the first delete starts, it fires as soon as that delete lets events run.
    QTimer::singleShot(
        0, &scope, [&] { second = list->DoCommandForAllSelected(QStringLiteral("Delete")); });
    QVERIFY(list->DoCommandForAllSelected(QStringLiteral("Delete")));
    QCOMPARE(second, 0);
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), 1);
    QCOMPARE(list->Items().Count(), 0);
    // Every file arrived in the trash, so the refused command neither stopped the first one nor
    // took items from it.
    QCOMPARE(FolderNames(m_env->path(QStringLiteral("data/Trash/files"))).size(), 2000);
}

// A move into folders of the same names merges by copying; what was copied
// leaves, and a folder that still holds an item not copied stays.
void tst_ShVerbs::moveKeepsEverySourceNotCopiedWhole()
{
    QStringList sources;
    for (const QString& name : { QStringLiteral("one"), QStringLiteral("two") }) {
        const QString folder = m_src + QLatin1Char('/') + name;
        writeFile(folder + QStringLiteral("/kept.txt"), "kept");
        // A pipe is no regular file, so the copy must refuse it, and the move then has to leave it
        // where it is.
        QVERIFY(
            ::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0644) == 0);
        // With a folder of the same name in the target, a plain rename is impossible and the
        // contents have to be merged item by item.
        QVERIFY(QDir().mkpath(m_dst + QLatin1Char('/') + name));
        sources << folder;
    }
    // Merge, go on after the first pipe, merge.
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::Yes << QMessageBox::Yes;
    // The three answers cover merging "one", going on after one/pipe and merging "two". After
    // two/pipe nothing is left to go on with, so no fourth question is needed.
    const VerbResult result = ShellVerbs::CopyOrMove(nullptr, sources, m_dst, true);
    QVERIFY(!result.ok());
    // Item by item: what was copied has left, the pipe (and so its folder) stays.
    for (const QString& folder : std::as_const(sources)) {
        // One unmoved item must not hold back its neighbours: kept.txt has left the source folder
        // while the pipe remains in it.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/pipe")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/kept.txt")));
        QCOMPARE(readFile(m_dst + QLatin1Char('/') + QFileInfo(folder).fileName()
                     + QStringLiteral("/kept.txt")),
            QByteArray("kept"));
    }
    // Failures from separate sources are gathered into one text, in the order they occurred, and
    // named from the dragged folder down, so that the two pipes can be told apart.
    QCOMPARE(result.error(),
        QStringLiteral("These 2 items were not moved:\n"
                       "\"one/pipe\" is not a regular file and is not copied.\n"
                       "\"two/pipe\" is not a regular file and is not copied."));
}

// Copy and paste as an ordinary user (the tests run as root): a folder
// that cannot be read, a file that can, one that cannot and one that may
// only be written. The answers go to the question after each failure.
void tst_ShVerbs::copyNamesEveryItemNotCopied_data()
{
    QTest::addColumn<QString>("answers");
    // What the probe must report, in order, one "title|text" record per message: questions during
    // the copy are titled "Copy" and the closing summary "Paste".
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<int>("lockedMode");
    // Taken from the system instead of being written out, so the expected text is the one the
    // failing call produces.
    const QString denied = QString::fromLocal8Bit(strerror(EACCES));
    const QString locked
        = QStringLiteral("The content of \"locked\" cannot be read: %1; its copy is empty.")
              .arg(denied);
    const QString unreadable = QStringLiteral("\"unreadable.txt\" cannot be read: %1").arg(denied);
    const QString writeOnly = QStringLiteral("\"writeonly.txt\" cannot be read: %1").arg(denied);
    const QString goOn = QStringLiteral("\n\nGo on with the other items?");
    // The summary repeats the failures in the order in which the items were tried: the folder
    // first, then the files.
    const QString all = QStringList { QStringLiteral("These 3 items were not copied:"), locked,
        unreadable, writeOnly }
                            .join(QLatin1Char('\n'));
    // Three items fail but two answers are enough: writeonly.txt is the last item, so there is
    // nothing to go on with and its failure appears only in the summary.
    QTest::newRow("go on after each")
        << "yes,yes"
        << QStringList { "Copy|" + locked + goOn, "Copy|" + unreadable + goOn, "Paste|" + all }
        << QStringList { "locked", "readable.txt" } << 0;
    // One answer settles the later failures as well, so unreadable.txt raises no question and is
    // named only at the end.
    QTest::newRow("go on with all")
        << "yestoall" << QStringList { "Copy|" + locked + goOn, "Paste|" + all }
        << QStringList { "locked", "readable.txt" } << 0;
    // Its names can be read, but none of its items reached: told once, as
    // the folder that cannot be read, and not item by item.
    QTest::newRow("a folder that cannot be searched")
        << "yestoall" << QStringList { "Copy|" + locked + goOn, "Paste|" + all }
        << QStringList { "locked", "readable.txt" } << 0444;
    // Stopping leaves the empty copy of "locked" in place. The summary separates the item that
    // failed from those that were not tried, so readable.txt is listed although nothing is wrong
    // with it.
    QTest::newRow("stop at the first")
        << "cancel"
        << QStringList { "Copy|" + locked + goOn,
               "Paste|"
                   + QStringList { QStringLiteral("The copy stopped."),
                       QStringLiteral("This item was not copied:"), locked,
                       QStringLiteral("Not copied, as it stopped before them:"),
                       QStringLiteral("\"readable.txt\""), QStringLiteral("\"unreadable.txt\""),
                       QStringLiteral("\"writeonly.txt\"") }
                         .join(QLatin1Char('\n')) }
        << QStringList { "locked" } << 0;
}

void tst_ShVerbs::copyNamesEveryItemNotCopied()
{
    QFETCH(QString, answers);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, copied);
    QFETCH(int, lockedMode);
    // Reached by the ordinary user; the source folder stays root's.
    QVERIFY(::chmod(QFile::encodeName(m_env->TestEnvironment::path()).constData(), 0755) == 0);
    const QString from = m_env->path(QStringLiteral("rootfiles"));
    const QString into = m_env->path(QStringLiteral("mine"));
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(into));
    // Written before the modes are set below; the folder's mode is what will keep the ordinary
    // user away from this file.
    writeFile(from + QStringLiteral("/locked/inside.txt"), "inside");
    writeFile(from + QStringLiteral("/readable.txt"), "readable");
    writeFile(from + QStringLiteral("/unreadable.txt"), "unreadable");
    writeFile(from + QStringLiteral("/writeonly.txt"), "writeonly");
    // 0 forbids everything, 0222 allows writing but not reading, and 0644 is the one file that can
    // be copied. The mode of the folder comes from the row.
    for (const auto& [name, mode] :
        { std::pair { "/locked", lockedMode }, std::pair { "/unreadable.txt", 0 },
            std::pair { "/writeonly.txt", 0222 }, std::pair { "/readable.txt", 0644 } })
        QVERIFY(::chmod(QFile::encodeName(from + QLatin1String(name)).constData(), mode) == 0);
    QVERIFY(::chmod(QFile::encodeName(from).constData(), 0755) == 0);
    // The target must belong to the user the probe runs as, since a folder made by root could not
    // be written to and each item would fail for the wrong reason.
    QVERIFY(::chown(QFile::encodeName(into).constData(), 65534, 65534) == 0);

    // The permissions above mean nothing to root, so the copy has to run in a process of another
    // user. Its messages come back as records.
    const NobodyRun probe = RunAsNobody({ QStringLiteral("--probe-copy"), from, into, answers },
        { { QStringLiteral("HOME"), into } });
    // Two separate checks: whether the probe came to an end at all, and whether it reported
    // success, with its error output shown if not.
    QVERIFY(probe.finished);
    QVERIFY2(probe.passed, probe.errors.constData());
    QCOMPARE(probe.asked, asked);
    QCOMPARE(strayNames(into, copied), QStringList());
    // In the row that stops at the first failure readable.txt is not copied, and reading the
    // absent file is expected to give empty bytes.
    QCOMPARE(readFile(into + QStringLiteral("/readable.txt")),
        copied.contains(QStringLiteral("readable.txt")) ? QByteArray("readable") : QByteArray());
    // The folder that could not be read came over empty.
    QVERIFY(QDir(into + QStringLiteral("/locked")).isEmpty());
}

// As an ordinary user in a folder of root's (755, or sticky with a file of
// root's): neither the trash nor a delete for good can take the item out.
// One message says so and why, and no delete for good is offered.
void tst_ShVerbs::deleteInAFolderOfRootsSaysWhyOnce_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("why"); // errno
    // Removing a name needs write permission on the folder holding it. With 0755 only root has
    // that, so the system answers EACCES whatever the rights of the file are.
    QTest::newRow("to the trash") << "Delete" << 0755 << EACCES;
    QTest::newRow("for good") << "DeleteForGood" << 0755 << EACCES;
    // Anyone may add to a sticky folder, but only take away what is theirs.
    QTest::newRow("sticky, to the trash") << "Delete" << 01777 << EPERM;
    // With the sticky bit the folder is writable for all, but a name may be removed only by the
    // owner of the file or of the folder, and the answer is EPERM.
    QTest::newRow("sticky, for good") << "DeleteForGood" << 01777 << EPERM;
}

void tst_ShVerbs::deleteInAFolderOfRootsSaysWhyOnce()
{
    QFETCH(QString, verb);
    QFETCH(int, folderMode);
    QFETCH(int, why);
    QVERIFY(::chmod(QFile::encodeName(m_env->TestEnvironment::path()).constData(), 0755) == 0);
    const QString folder = m_env->path(QStringLiteral("rootfolder"));
    const QString mine = m_env->path(QStringLiteral("mine"));
    writeFile(folder + QStringLiteral("/a.txt"), "root's");
    QVERIFY(QDir().mkpath(mine));
    // Set after a.txt has been written, which leaves both the folder and the file in root's hands.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
    QVERIFY(::chown(QFile::encodeName(mine).constData(), 65534, 65534) == 0);

    // Home and data folder are ones the user owns, so a trash can be made there and the refusal
    // must come from the source folder alone.
    const NobodyRun probe = RunAsNobody({ QStringLiteral("--probe-delete"), folder, verb },
        { { QStringLiteral("HOME"), mine },
            { QStringLiteral("XDG_DATA_HOME"), mine + QStringLiteral("/data") } });
    QVERIFY(probe.finished);
    QVERIFY2(probe.passed, probe.errors.constData());
    // The whole record is this one message: no "are you sure" comes before it, since the delete
    // could not succeed whatever the answer.
    QCOMPARE(probe.asked,
        QStringList { QStringLiteral("Delete|\"a.txt\" cannot be removed from the folder "
                                     "\"%1\": %2")
                          .arg(folder, QString::fromLocal8Bit(strerror(why))) });
    QCOMPARE(readFile(folder + QStringLiteral("/a.txt")), QByteArray("root's"));
}

// As an ordinary user, for good, a folder of the user's own whose names may
// be read but whose items may not be reached: empty, it goes; with an item
// in it, it stays and the item's removal is what fails.
void tst_ShVerbs::deleteTakesFoldersItCannotSearch()
{
    QVERIFY(::chmod(QFile::encodeName(m_env->TestEnvironment::path()).constData(), 0755) == 0);
    const QString folder = m_env->path(QStringLiteral("mine"));
    const QString home = m_env->path(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/empty")) && QDir().mkpath(home));
    writeFile(folder + QStringLiteral("/full/a.txt"), "mine");
    // Everything belongs to the ordinary user, so ownership is not the obstacle; only the missing
    // search permission set below is.
    for (const QString& p : { folder, home, folder + QStringLiteral("/empty"),
             folder + QStringLiteral("/full"), folder + QStringLiteral("/full/a.txt") })
        QVERIFY(::chown(QFile::encodeName(p).constData(), 65534, 65534) == 0);
    // 0600 on a folder lets its names be read but nothing in it be reached. Removing the empty
    // folder still works, since that needs rights on the parent and not on the folder itself.
    for (const char* name : { "/empty", "/full" })
        QVERIFY(::chmod(QFile::encodeName(folder + QLatin1String(name)).constData(), 0600) == 0);

    const NobodyRun probe
        = RunAsNobody({ QStringLiteral("--probe-delete"), folder, QStringLiteral("DeleteForGood") },
            { { QStringLiteral("HOME"), home },
                { QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data") } });
    QVERIFY(probe.finished);
    QVERIFY2(probe.passed, probe.errors.constData());
    // One question for both items, then one message for "full" alone; "empty" is gone without a
    // word.
    QCOMPARE(probe.asked,
        (QStringList { QStringLiteral("Delete|Are you sure you want to delete these 2 items for "
                                      "good?"),
            QStringLiteral("Delete|\"full\" cannot be deleted: %1")
                .arg(QString::fromLocal8Bit(strerror(EACCES))) }));
    QCOMPARE(strayNames(folder, { QStringLiteral("full") }), QStringList());
    // Gives the folder its search permission back before the file inside is read.
    QVERIFY(::chmod(QFile::encodeName(folder + QStringLiteral("/full")).constData(), 0755) == 0);
    QCOMPARE(readFile(folder + QStringLiteral("/full/a.txt")), QByteArray("mine"));
}

namespace {

// The probe behind deleteInAFolderOfRootsSaysWhyOnce: every item of the
// folder selected and the verb run, each question printed as "title|text".
int deleteProbe(const QString& folder, const QString& verb)
{
    // Prompts takes over the recorder, so a plain pointer is kept for reading it later. It holds
    // only until Prompts::set(nullptr).
    auto prompts = std::make_unique<RecordingPrompts>();
    RecordingPrompts* recorded = prompts.get();
    // More answers than should be needed, so that an unexpected further question is accepted and
    // shows up in the records.
    recorded->buttonAnswers << QMessageBox::Yes << QMessageBox::Yes << QMessageBox::Yes;
    Prompts::set(std::move(prompts));
    {
        // The inner block ends the list before the records are printed and the recorder is
        // released, so nothing the list does on its way out can meet a recorder that is gone.
        PTxShList list;
        // Exit code 2 tells the test that the folder could not even be opened; otherwise the probe
        // returns 0.
        if (!list.Folder()->setPathName(folder))
            return 2;
        QList<PTxShListItem> items;
        for (int i = 0; i < list.Items().Count(); ++i)
            items << list.Items().Item(i);
        list.SetItemsSelected(items, true);
        // The result is not looked at: failure is the expected case here, and the test judges by
        // the messages and the disk.
        list.DoCommandForAllSelected(verb);
    }
    // Must come before Prompts::set(nullptr), which ends the life of the recorder being read.
    PrintAsked(*recorded);
    Prompts::set(nullptr);
    return 0;
}

// The probe behind copyNamesEveryItemNotCopied, run as the ordinary user:
// select everything in one folder, Copy, Paste into the other; each
// question is printed as "title|text", one record each.
int copyProbe(const QString& from, const QString& into, const QString& answers)
{
    auto prompts = std::make_unique<RecordingPrompts>();
    RecordingPrompts* recorded = prompts.get();
    // Turns the row's text into buttons, in order: "yes,yes" gives two Yes answers, "yestoall" one
    // YesToAll, and any other word counts as Cancel.
    for (const QString& a : answers.split(QLatin1Char(',')))
        recorded->buttonAnswers << (a == QLatin1String("yes") ? QMessageBox::Yes
                : a == QLatin1String("yestoall")              ? QMessageBox::YesToAll
                                                              : QMessageBox::Cancel);
    Prompts::set(std::move(prompts));
    {
        // Both lists live in one process, so the files pass from copy to paste over the clipboard
        // of this application.
        PTxShList src, dst;
        if (!src.Folder()->setPathName(from) || !dst.Folder()->setPathName(into))
            return 2;
        QList<PTxShListItem> items;
        for (int i = 0; i < src.Items().Count(); ++i)
            items << src.Items().Item(i);
        src.SetItemsSelected(items, true);
        // Neither this result nor that of the paste changes the exit code, because failing items
        // are what the probe is there to record.
        src.DoCommandForAllSelected(QStringLiteral("copy"));
        dst.DoCommandForFolder(QStringLiteral("paste"));
    }
    PrintAsked(*recorded);
    Prompts::set(nullptr);
    return 0;
}

} // namespace

// One program with two roles, which is why it has its own main: the probe arguments have to be
// handled before Qt Test reads the command line.
int main(int argc, char** argv)
{
    // Needed by the probes as well as by the tests, as both create widgets and the copy uses the
    // clipboard.
    QApplication app(argc, argv);
    // Five arguments with the program name: the flag, the source folder, the target folder and the
    // answers. With any other count the flag is not recognised and the call falls through to the
    // tests.
    if (argc == 5 && qstrcmp(argv[1], "--probe-copy") == 0)
        return copyProbe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]));
    // Four arguments here: the program name, the flag, the folder and the verb.
    if (argc == 4 && qstrcmp(argv[1], "--probe-delete") == 0)
        return deleteProbe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_ShVerbs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shverbs.moc"
