// Shell and system helpers against real files, real processes and real
// widgets (offscreen).

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <unistd.h>

#include "shell/mAPI.h"
#include "tests/support/RecordingPrompts.h"

namespace {

// Permissions are set after the contents are written and the file closed, so a mode without owner
// read, as shellOpenFileUnreadable() needs, can still be given. Returns false when the open fails,
// the write comes up short or the mode is refused; an existing file is overwritten.
bool WriteFile(const QString& path, const QByteArray& contents,
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

// The read bit matters as much as the execute bit: the interpreter named in a script's first line
// has to read the script.
constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A program that writes its working folder and each argument, one a line,
// into `out`, then renames it into place so a reader never sees half of it.
QByteArray RecorderScript(const QString& out)
{
    // The braces send both outputs through one redirection, and the quoted "$@" keeps an argument
    // with blanks on one line. The mv runs only if the writing succeeded. The path stands between
    // single quotes, so `out` must not contain one itself.
    return "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out.toUtf8()
        + ".part' && mv '" + out.toUtf8() + ".part' '" + out.toUtf8() + "'\n";
}

// Waits for the final name, which RecorderScript() creates by renaming, so a file that exists is
// complete. A timeout or a failed open gives a one-line marker list, which makes the caller's
// QCOMPARE fail with a readable text. Empty lines are dropped: the trailing newline adds no entry,
// but an empty argument would vanish too.
QStringList WaitForLines(const QString& path)
{
    if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 30000))
        return { QStringLiteral("<no output>") };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("<unreadable>") };
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Receives the URLs the helpers hand to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, which shellOpenFileDocuments() compares; init() empties it.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "open" given in initTestCase(), so it has to stay a
    // slot taking one QUrl.
    void open(const QUrl& url) { urls << url; }
};

class tst_mapi : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    UrlRecorder m_urls;
    // Borrowed: init() hands the object itself to Prompts, so the pointer is good only until the
    // next Prompts::set().
    RecordingPrompts* m_prompts = nullptr;

    // Only builds the name and creates nothing, so it also serves for files meant to be missing.
    // The test functions share one root, so a name used as missing must not be created elsewhere.
    QString path(const QString& name) const { return m_root.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Documents and web addresses stop here instead of reaching a desktop.
        for (const char* scheme : { "file", "https", "mailto" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urls, "open");
    }
    // QtTest runs this before each test function and each data row, so counts of URLs and prompts
    // cover that one run alone.
    void init()
    {
        m_urls.urls.clear();
        auto prompts = std::make_unique<RecordingPrompts>();
        // Taken before the move, which leaves the unique_ptr empty.
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
    }
    // Undoes the process-wide state that initTestCase() and init() put in place, while m_urls
    // still exists.
    void cleanupTestCase()
    {
        for (const char* scheme : { "file", "https", "mailto" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        Prompts::set(nullptr);
    }

    // The codes follow ShellExecute, where an answer above 32 means success, so 33 is the first
    // that gives no text. The file and editor wordings differ only for 2 and 3.
    void shellOpenErrorText_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("editorText");
        QTest::newRow("success") << 33 << ""
                                 << "";
        QTest::newRow("2") << 2 << "/x/a.txt Not Found"
                           << "Editor not found";
        QTest::newRow("3") << 3 << "/x/a.txt : Path not found"
                           << "Editor Path not found";
        QTest::newRow("5") << 5 << "Access denied"
                           << "Access denied";
        QTest::newRow("8") << 8 << "Out of memory"
                           << "Out of memory";
        QTest::newRow("11") << 11 << "Invalid EXE file or error in EXE image"
                            << "Invalid EXE file or error in EXE image";
        QTest::newRow("26") << 26 << "A sharing violation occurred"
                            << "A sharing violation occurred";
        QTest::newRow("27") << 27 << "Incomplete or invalid file association"
                            << "Incomplete or invalid file association";
        QTest::newRow("28") << 28 << "DDE Time out"
                            << "DDE Time out";
        QTest::newRow("29") << 29 << "DDE transaction failed"
                            << "DDE transaction failed";
        QTest::newRow("30") << 30 << "DDE busy"
                            << "DDE busy";
        QTest::newRow("31") << 31 << "No association for file extension"
                            << "No association for file extension";
        QTest::newRow("32") << 32 << "DLL not found"
                            << "DLL not found";
        // 0, 4 and 25 are answers without a wording of their own; they share one general text
        // instead of giving an empty one, which would read as success.
        QTest::newRow("0") << 0 << "Unknown error"
                           << "Unknown error";
        QTest::newRow("4") << 4 << "Unknown error"
                           << "Unknown error";
        QTest::newRow("25") << 25 << "Unknown error"
                            << "Unknown error";
    }
    void shellOpenErrorText()
    {
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(QString, editorText);
        QCOMPARE(ShellOpenErrorText(answer, QStringLiteral("/x/a.txt")), text);
        QCOMPARE(EditorErrorText(answer), editorText);
    }

    // A missing file and a missing folder are told apart: the first gives "Not Found", the second
    // "Path not found", each after the path that was asked for.
    void shellOpenFileMissing()
    {
        const QString missing = path(QStringLiteral("missing.wav"));
        QCOMPARE(ShellOpenFile(missing, QString()), missing + QStringLiteral(" Not Found"));
        const QString noFolder = path(QStringLiteral("no-such-folder/a.txt"));
        QCOMPARE(
            ShellOpenFile(noFolder, QString()), noFolder + QStringLiteral(" : Path not found"));
        // With an empty path nothing stands before the message, hence the leading blank.
        QCOMPARE(ShellOpenFile(QString(), QString()), QStringLiteral(" Not Found"));
        QCOMPARE(ShellOpenFile(QStringLiteral("corvane-no-such-program"), QString()),
            QStringLiteral("corvane-no-such-program Not Found"));
        // A failed open must not reach the desktop either; the handlers would have recorded it.
        QVERIFY(m_urls.urls.isEmpty());
    }

    void shellOpenFileDocuments()
    {
        const QString doc = path(QStringLiteral("song one.wav"));
        QVERIFY(WriteFile(doc, "RIFF"));
        // A document has no use for parameters: the text is dropped and the open still succeeds,
        // shown by the empty answer.
        QCOMPARE(ShellOpenFile(doc, QStringLiteral("ignored")), QString());
        // Volumes without Unix modes mark everything executable: still a document.
        const QString markedExe = path(QStringLiteral("photo.jpg"));
        QVERIFY(WriteFile(markedExe, "\xff\xd8\xff\xe0", kExecutable));
        QCOMPARE(ShellOpenFile(markedExe, QString()), QString());
        QCOMPARE(ShellOpenFile(m_root.path(), QString()), QString());
        QCOMPARE(
            ShellOpenFile(QStringLiteral("https://example.invalid/a?b=c"), QString()), QString());
        QCOMPARE(
            ShellOpenFile(QStringLiteral("mailto:someone@example.invalid"), QString()), QString());
        // Five opens give five URLs in the same order. Local paths, the folder included, arrive as
        // file URLs, while the web and mail addresses pass through unchanged.
        QCOMPARE(m_urls.urls,
            QList<QUrl>({ QUrl::fromLocalFile(doc), QUrl::fromLocalFile(markedExe),
                QUrl::fromLocalFile(m_root.path()),
                QUrl(QStringLiteral("https://example.invalid/a?b=c")),
                QUrl(QStringLiteral("mailto:someone@example.invalid")) }));
    }

    void shellOpenFileUnreadable()
    {
        if (geteuid() == 0)
            QSKIP("root reads every file");
        const QString doc = path(QStringLiteral("secret.txt"));
        // Owner write without read: the file is found, since its folder is open to us, but cannot
        // be read, which separates "Access denied" from "Not Found".
        QVERIFY(WriteFile(doc, "x", QFile::WriteOwner));
        QCOMPARE(ShellOpenFile(doc, QString()), QStringLiteral("Access denied"));
    }

    // Programs get an argument list split from the parameter text, never a
    // shell: nothing in it is expanded or run.
    void shellOpenFileStartsProgram()
    {
        // The blank in the folder name shows that the program path itself is not split, only the
        // parameter text.
        const QString folder = path(QStringLiteral("prog dir"));
        QVERIFY(QDir().mkpath(folder));
        const QString out = path(QStringLiteral("prog.out"));
        const QString program = folder + QStringLiteral("/recorder");
        QVERIFY(WriteFile(program, RecorderScript(out), kExecutable));
        const QString pwned = path(QStringLiteral("pwned"));
        // Blanks separate and double quotes group, so this becomes four arguments: one, two words,
        // $(touch, and the pwned path followed by );x. A shell would have run the touch instead.
        const QString parameters = QStringLiteral("one \"two words\" $(touch %1);x").arg(pwned);
        QCOMPARE(ShellOpenFile(program, parameters), QString());
        // The first line comes from pwd: the program is started in its own folder.
        QCOMPARE(WaitForLines(out),
            QStringList({ folder, QStringLiteral("one"), QStringLiteral("two words"),
                QStringLiteral("$(touch"), pwned + QStringLiteral(");x") }));
        // Checked after WaitForLines(), when the program has already handled its arguments; any
        // earlier and a file still to come could be missed.
        QVERIFY(!QFile::exists(pwned));
        QVERIFY(m_urls.urls.isEmpty());

        // A bare name is looked up on PATH, as a typed command line.
        QCOMPARE(ShellOpenFile(QStringLiteral("true"), QStringLiteral("ignored")), QString());

        // A program that cannot run.
        const QString broken = path(QStringLiteral("broken"));
        // The file exists and is executable, so the lookup succeeds and only the start itself
        // fails, on the interpreter that is not there.
        QVERIFY(WriteFile(broken, "#!/no/such/interpreter\n", kExecutable));
        QCOMPARE(ShellOpenFile(broken, QString()),
            QStringLiteral("Invalid EXE file or error in EXE image"));
    }

    // An editor value is empty, a name below the test root, or, after "=", a bare name to be
    // looked up on PATH. A missing file, a missing folder and something that cannot be run each
    // have their own answer.
    void shellOpenWithEditor_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::newRow("no editor") << ""
                                   << "Editor not found";
        QTest::newRow("missing editor") << "missing-editor"
                                        << "Editor not found";
        QTest::newRow("missing folder") << "no-such-folder/editor"
                                        << "Editor Path not found";
        QTest::newRow("not a program") << "plain.txt"
                                       << "Access denied";
        QTest::newRow("a folder") << "."
                                  << "Access denied";
        QTest::newRow("not on PATH") << "=corvane-no-such-editor"
                                     << "Editor not found";
    }
    void shellOpenWithEditor()
    {
        QFETCH(QString, editor);
        QFETCH(QString, text);
        // Also the editor of the "not a program" row: written without the execute bit, it is
        // refused with "Access denied".
        QVERIFY(WriteFile(path(QStringLiteral("plain.txt")), "text"));
        // "=corvane-no-such-editor" loses its mark and stays without a folder. The other names are
        // joined to the root and cleaned, so "." becomes the root folder itself.
        if (editor.startsWith(QLatin1Char('=')))
            editor = editor.mid(1);
        else if (!editor.isEmpty())
            editor = QDir::cleanPath(path(editor));
        QCOMPARE(ShellOpenWithEditor(editor, path(QStringLiteral("plain.txt"))), text);
    }

    // The file is one argument, blanks and quotes included, and the editor
    // starts in the file's folder.
    void shellOpenWithEditorStarts()
    {
        const QString out = path(QStringLiteral("editor.out"));
        const QString editor = path(QStringLiteral("editor"));
        QVERIFY(WriteFile(editor, RecorderScript(out), kExecutable));
        const QString folder = path(QStringLiteral("docs"));
        QVERIFY(QDir().mkpath(folder));
        // Blanks, quotes and $(id) in the name would each change the argument if a shell or a
        // splitter saw it.
        const QString file = folder + QStringLiteral("/my \"notes\" $(id).txt");
        QVERIFY(WriteFile(file, "x"));
        QCOMPARE(ShellOpenWithEditor(editor, file), QString());
        // Exactly two lines, the folder and the whole path, prove that the name arrived as a
        // single argument.
        QCOMPARE(WaitForLines(out), QStringList({ folder, file }));
    }

    // Bytes are divided by 1024 and halves go to the even neighbour: 2560 is 2.5 and gives 2, 3584
    // is 3.5 and gives 4. The result stays within 0 and INT_MAX.
    void bytesToKB_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("kb");
        QTest::newRow("0") << qint64(0) << 0;
        QTest::newRow("511") << qint64(511) << 0;
        QTest::newRow("half to even 0") << qint64(512) << 0;
        QTest::newRow("513") << qint64(513) << 1;
        QTest::newRow("half to even 2") << qint64(1536) << 2;
        QTest::newRow("2.5 to 2") << qint64(2560) << 2;
        QTest::newRow("3.5 to 4") << qint64(3584) << 4;
        QTest::newRow("1 TiB") << (qint64(1) << 40) << (1 << 30);
        // Widened to qint64 before multiplying, as the product does not fit an int. This is the
        // largest size whose KB count is still exact.
        QTest::newRow("largest field") << qint64(INT_MAX) * 1024 << INT_MAX;
        // 2^43 / 2^10 = 2^33 KB is more than an int holds, so the result stops at INT_MAX instead
        // of wrapping.
        QTest::newRow("8 TiB holds the largest") << (qint64(8) << 40) << INT_MAX;
        // A negative size gives 0, not -4.
        QTest::newRow("negative") << qint64(-4096) << 0;
    }
    void bytesToKB()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, kb);
        QCOMPARE(BytesToKB(bytes), kb);
    }

    void diskSpaceFields()
    {
        // Used space is subtracted in bytes, then rounded: 1536 - 512 = 1 KB,
        // not 2 KB - 0 KB.
        const DiskSpaceKB small = DiskSpaceFromBytes(256, 1536, 512);
        // 256 bytes are a quarter KB and 512 a half, so both free fields round to 0, while the
        // total of 1.5 KB rounds to 2. Used and free together thus make 1 against a total of 2.
        QCOMPARE(small.FreeToCallerKB, 0);
        QCOMPARE(small.TotalFreeKB, 0);
        QCOMPARE(small.UsedKB, 1);
        QCOMPARE(small.TotalKB, 2);
    }

    void getDiskSpaceKB()
    {
        // The real figures are unknown here, so only their relations are checked. Quotas or
        // reserved blocks can leave the caller less than the total free space.
        const DiskSpaceKB here = GetDiskSpaceKB(m_root.path());
        QVERIFY(here.TotalKB > 0);
        QVERIFY(here.FreeToCallerKB <= here.TotalFreeKB);
        QVERIFY(here.TotalFreeKB <= here.TotalKB);
        // Each field is rounded by itself, by at most half a KB, so the whole-number sum can be
        // off by 1 but not more. With the total held at INT_MAX the relation need not hold.
        if (here.TotalKB < INT_MAX)
            QVERIFY(qAbs(here.UsedKB + here.TotalFreeKB - here.TotalKB) <= 1);

        // An empty path and a missing folder both give zeros in the four fields.
        for (const QString& bad : { QString(), path(QStringLiteral("no-such-folder")) }) {
            const DiskSpaceKB none = GetDiskSpaceKB(bad);
            QCOMPARE(none.FreeToCallerKB, 0);
            QCOMPARE(none.TotalFreeKB, 0);
            QCOMPARE(none.UsedKB, 0);
            QCOMPARE(none.TotalKB, 0);
        }
    }

    // What the main window's close passes: the working folders, some absent.
    void shellDeleteFileWorkingFolders()
    {
        // Set by main() to a folder inside its temporary one, so the deletes below work on test
        // data.
        const QString home = qEnvironmentVariable("CORVANE_HOME");
        const QString outside = path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Tmp/deep/er")));
        QVERIFY(WriteFile(home + QStringLiteral("/Tmp/deep/er/f.txt"), "x"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/FtpTmpB")));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(WriteFile(outside + QStringLiteral("/keep.txt"), "keep"));
        // A link inside goes; what it points to stays.
        QVERIFY(QFile::link(outside, home + QStringLiteral("/Tmp/link")));
        // Not in the list passed below, so it has to survive next to the folders that go.
        QVERIFY(QDir().mkpath(home + QStringLiteral("/tools")));

        // FtpTmpC and FtpCache are not created here: absent entries must be passed over without a
        // message.
        const QStringList folders
            = { home + QStringLiteral("/Tmp"), home + QStringLiteral("/FtpTmpB"),
                  home + QStringLiteral("/FtpTmpC"), home + QStringLiteral("/FtpCache") };
        // The list is one string with NUL between the paths. NUL cannot occur in a Unix path, so
        // blanks or other characters in a name need no quoting.
        ShellDeleteFile(folders.join(QChar(0)));
        for (const QString& folder : folders)
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
        QVERIFY(QFileInfo(home + QStringLiteral("/tools")).isDir());
        QCOMPARE(m_prompts->asked.size(), 0);

        // A single file.
        const QString file = path(QStringLiteral("single.txt"));
        QVERIFY(WriteFile(file, "x"));
        // Without a separator the string is a list of one.
        ShellDeleteFile(file);
        QVERIFY(!QFile::exists(file));
    }

    // The guard on its own: "/" and its kind are never handed to a real
    // delete, even in a test.
    void deleteRefusal_data()
    {
        // An empty reason means that the target may be deleted. DeleteRefusal() only judges, so
        // the rows can name "/" without risk to the machine running them.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("reason");
        const QString root = QStringLiteral("/srv/u/.local/share/corvane");
        QTest::newRow("working folder") << root + "/Tmp" << root << "";
        QTest::newRow("elsewhere") << QStringLiteral("/srv/other") << root << "";
        // Paths are compared by whole names: ".../corvanex" starts with the same characters as the
        // root but neither is nor holds it.
        QTest::newRow("sibling with same prefix") << root + "x" << root << "";
        QTest::newRow("empty") << QString() << root << "empty path";
        QTest::newRow("relative") << QStringLiteral("Tmp") << root << "relative path";
        QTest::newRow("root") << QStringLiteral("/") << root << "file system root";
        // ".." is resolved before the judgement: /srv/.. is "/" however it is spelled.
        QTest::newRow("root by climbing")
            << QStringLiteral("/srv/..") << root << "file system root";
        QTest::newRow("double slash") << QStringLiteral("//") << root << "file system root";
        QTest::newRow("the working folder") << root << root << "holds the working folder";
        QTest::newRow("with a trailing slash") << root + "/" << root << "holds the working folder";
        QTest::newRow("by climbing") << root + "/Tmp/.." << root << "holds the working folder";
        // Deleting a folder above the working folder would take the working folder along, so
        // parents are refused too.
        QTest::newRow("a parent") << QStringLiteral("/srv/u") << root << "holds the working folder";
        // Without a known working folder nothing can show that the target does not hold it, so
        // even a harmless-looking path is refused.
        QTest::newRow("unresolved")
            << QStringLiteral("/Tmp") << QString() << "working folder unresolved";
    }
    void deleteRefusal()
    {
        QFETCH(QString, target);
        QFETCH(QString, root);
        QFETCH(QString, reason);
        QCOMPARE(DeleteRefusal(target, root), reason);
    }

    // The same guard reached through symlinks and through the real call.
    void shellDeleteFileRefuses()
    {
        const QString home = qEnvironmentVariable("CORVANE_HOME");
        // Lies directly in the working folder; its survival shows that none of the refused paths
        // got through.
        const QString canary = home + QStringLiteral("/canary.txt");
        QVERIFY(WriteFile(canary, "alive"));
        const QString alias = path(QStringLiteral("alias"));
        // The alias leads to the parent of the working folder, so alias/home is the working folder
        // under a second name.
        QVERIFY(QFile::link(QFileInfo(home).path(), alias));
        QCOMPARE(DeleteRefusal(alias + QStringLiteral("/home"), home),
            QStringLiteral("holds the working folder"));
        // A link to a folder is removed as a link: allowed.
        QCOMPARE(DeleteRefusal(alias, home), QString());

        // ".." after a link climbs from where the link leads, not from where it stands.
        const QString tmp = home + QStringLiteral("/Tmp");
        QVERIFY(QDir().mkpath(tmp));
        QVERIFY(WriteFile(tmp + QStringLiteral("/kept.txt"), "kept"));
        const QString elsewhere = path(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(tmp, elsewhere + QStringLiteral("/toTmp")));
        // Cleaned as text, toTmp/.. would be "elsewhere", which may go. Followed through the link
        // it is the working folder's Tmp and then its parent, the working folder itself.
        QCOMPARE(DeleteRefusal(elsewhere + QStringLiteral("/toTmp/.."), home),
            QStringLiteral("holds the working folder"));

        const QStringList refused = { home, home + QStringLiteral("/."), QFileInfo(home).path(),
            alias + QStringLiteral("/home"), QStringLiteral("relative"),
            elsewhere + QStringLiteral("/toTmp/.."), elsewhere + QStringLiteral("/toTmp/../") };
        // The seven paths go in one call through the real delete; each has to be refused for
        // itself.
        ShellDeleteFile(refused.join(QChar(0)));
        QVERIFY(QFile::exists(canary));
        QVERIFY(QFile::exists(tmp + QStringLiteral("/kept.txt")));
        // Through the link, Tmp itself may still go, and only it.
        ShellDeleteFile(elsewhere + QStringLiteral("/toTmp/../Tmp"));
        // toTmp/../Tmp resolves to Tmp inside the working folder, and a folder inside may be
        // deleted.
        QVERIFY(!QFileInfo::exists(tmp));
        QVERIFY(QFile::exists(canary));
        // Asked with isSymLink() because the link now leads nowhere, and exists() would follow it
        // and say no.
        QVERIFY(QFileInfo(elsewhere + QStringLiteral("/toTmp")).isSymLink());
        // A refusal is silent: no message is shown for any of the paths above.
        QCOMPARE(m_prompts->asked.size(), 0);
    }

    // Failures are reported, and the other paths of the list still go.
    void shellDeleteFileReportsFailure()
    {
        // procfs refuses every unlink, even root's.
        const QString undeletable = QStringLiteral("/proc/self/comm");
        if (!QFile::exists(undeletable))
            QSKIP("no procfs");
        const QString file = path(QStringLiteral("after.txt"));
        QVERIFY(WriteFile(file, "x"));
        // The failing path comes first, so the loss of the second file proves that the list is
        // worked through after a failure.
        ShellDeleteFile(undeletable + QChar(0) + file);
        QVERIFY(!QFile::exists(file));
        // One message for the one failure; the file that went causes none.
        QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
        QCOMPARE(m_prompts->asked.at(0).title, QStringLiteral("Error Deleting File or Folder"));
        // Only the beginning is fixed; the text after the path may vary.
        QVERIFY(
            m_prompts->asked.at(0).text.startsWith(QStringLiteral("Cannot delete ") + undeletable));
    }

    void tabHitTest()
    {
        QTabBar bar;
        for (const char* caption : { "Left", "Middle", "Right" })
            bar.addTab(QString::fromLatin1(caption));
        // Away from the screen's corner, so that global and local coordinates differ and a mix-up
        // of the two would give a wrong tab.
        bar.move(40, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // TabHitTest() takes the position from the cursor, so the pointer is put on the middle of
        // each tab; the answer is the zero-based index.
        for (int i = 0; i < bar.count(); ++i) {
            QCursor::setPos(bar.mapToGlobal(bar.tabRect(i).center()));
            QCOMPARE(TabHitTest(&bar), i);
        }
        // 50 pixels beyond both edges there is no tab, which gives -1, as does a null bar.
        QCursor::setPos(bar.mapToGlobal(QPoint(bar.width() + 50, bar.height() + 50)));
        QCOMPARE(TabHitTest(&bar), -1);
        QCOMPARE(TabHitTest(nullptr), -1);
    }

    // Points times dpi is rounded to a whole number, halves to even, and then divided by 72 with
    // the remainder cut off. 8 pt at 96 dpi: 768 / 72 = 10.67 gives 10, not 11.
    void pointsToPixels_data()
    {
        QTest::addColumn<float>("points");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("8 pt") << 8.0f << 96 << 10;
        QTest::newRow("6 pt") << 6.0f << 96 << 8;
        QTest::newRow("0 pt") << 0.0f << 96 << 0;
        QTest::newRow("7.5 pt") << 7.5f << 96 << 10;
        QTest::newRow("10 pt at 120 dpi") << 10.0f << 120 << 16;
        // 143.5 rounds to 144, and 144 / 72 = 2. In the next row 142.5 rounds to 142, and 142 / 72
        // leaves 1.
        QTest::newRow("half to even, up") << 143.5f << 1 << 2;
        QTest::newRow("half to even, down") << 142.5f << 1 << 1;
        // -672 / 72 = -9.33 is cut toward zero, to -9 and not -10.
        QTest::newRow("negative toward zero") << -7.0f << 96 << -9;
        QTest::newRow("no resolution") << 8.0f << 0 << 0;
        // The product is far beyond an int; it is held at INT_MAX before the division, hence
        // INT_MAX / 72.
        QTest::newRow("huge") << 1e30f << 96 << INT_MAX / 72;
    }
    void pointsToPixels()
    {
        QFETCH(float, points);
        QFETCH(int, dpi);
        QFETCH(int, pixels);
        QCOMPARE(PointsToPixelsAtDpi(points, dpi), pixels);
    }

    void pointsToPixelsOfScreen()
    {
        QCOMPARE(PointsToPixels(0.0f), 0);
        // 72 points make one inch, so the result has to equal the screen's vertical dots per inch.
        const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        QCOMPARE(PointsToPixels(72.0f), dpi);
    }
};

// The variables are set before QApplication exists, so code that reads them at start-up already
// sees the temporary paths. `env` is declared first and therefore destroyed last: its folder
// outlives the application and the test object.
int main(int argc, char** argv)
{
    // Our own folders before anything reads them.
    QTemporaryDir env;
    if (!env.isValid())
        return 1;
    qputenv("CORVANE_HOME", QFile::encodeName(env.filePath(QStringLiteral("home"))));
    qputenv("CORVANE_REGISTRY", QFile::encodeName(env.filePath(QStringLiteral("registry.db"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(env.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(env.filePath(QStringLiteral("data"))));
    // Only this folder is created; for the others the path is enough here. The delete tests write
    // straight into it.
    QDir().mkpath(env.filePath(QStringLiteral("home")));
    QApplication app(argc, argv);
    tst_mapi test;
    // qExec() returns the number of failed tests, so the exit code is 0 only when they pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapi.moc"
